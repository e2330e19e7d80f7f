#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sql/connection.h"
#include "support/fixtures.h"

namespace kel::test {

// Runs a copy of Vorpane.exe with the arguments (tests' own words, no quoting) and no display.
CommandRun runVorpane(const std::filesystem::path& program, const std::string& arguments);

// A program folder holding a copy of Vorpane.exe (it reads its connections file and writes its
// log beside itself) and a connections file whose entry "Tavrel" reaches `database`.
class VorpaneFolder {
public:
    VorpaneFolder(const std::string& database, const std::vector<std::string>& extra = {});
    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path program() const { return folder_.path() / "Vorpane.exe"; }
    CommandRun run(const std::string& arguments) const { return runVorpane(program(), arguments); }
    std::string log() const { return readBytes(folder_.path() / "Vorpane.log"); }

private:
    TempProgramFolder folder_;
};

// Ledger accounts 2141 and 2143, bank account B1 (ledger 2141), supplier P1 ("大同"), and the
// returned cheque `id` of `amount` on them, changed on `date`.
void addReturnedCheque(sql::Connection& connection, const std::string& id, double amount,
                       const std::string& date = "2026/12/05");
void addAccounts(sql::Connection& connection);

}  // namespace kel::test
