#pragma once

// Processes of save-worker against one database, and what the database must hold whatever
// happened to them: each cheque's record, issued cheque and vouchers whole or absent.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/schema.h"
#include "platform/core/program_folder.h"
#include "platform/sql/query.h"
#include "support/fixtures.h"
#include "support/settings_files.h"

namespace kel::test {

// The accounts and the department a worker's cheques and their vouchers need, the window registered
// (workers that register it at once would refuse all but one), and a program folder whose link
// switch is off.
inline void prepareForWorkers(const TempDatabase& database, const TempProgramFolder& folder) {
    database.execute(
        "insert into SYS_FORMDATA (FORM_NAME, MASTER_TABLE) values ('FormChkPayBk', "
        "'PROVIDER');\n"
        "insert into ACC_DEPART (DEP_NO, DEP_NAME) values ('D01', 'finance');\n"
        "insert into ACC_KIND (ACC_NO, ACC_NAME) values ('1101', 'cash');\n"
        "insert into ACC_KIND (ACC_NO, ACC_NAME) values ('2141', 'notes payable');\n"
        "insert into BANK_ACCOUNT (ACNT_ID, ACNT_NO, BANKSUB) values ('A01', '012-345', '2141');");
    if (database.password().empty())
        folder.writeConnections(database.database());
    else
        folder.writeConnections(database.database(), {"Password=" + database.password()});
    writePowerFile(folder.path() / "Power.dat", {powerRow("FormChkPayBk")});
    folder.writeFile("Kelmora.ini", "[privite]\r\nUSERID=U01\r\n");
    writeUserFile(folder.path() / "Kelmora.dat", {{"D01", "Y", "1101"}});
    folder.writeFile("Bill.ini", "[FormChkPayBk]\r\nacc_check=0\r\n");
}

// Starts a worker whose engine keeps its shared-memory files in `lockFolder`: a process killed
// while it holds one of the engine's shared mutexes would stall every process of the same
// folder, so a killed worker must share that folder with nobody (the database itself is on the
// server).
inline pid_t startWorker(const TempProgramFolder& folder, const std::filesystem::path& lockFolder,
                         const std::vector<std::string>& args,
                         const char* worker = "kel_save_worker") {
    std::filesystem::create_directories(lockFolder);
    const std::string program = (executableFolder() / worker).string();
    std::vector<std::string> all{program, folder.path().string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment{"FIREBIRD_LOCK=" + lockFolder.string()};
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("FIREBIRD_LOCK=")) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

inline int64_t countOf(sql::Connection& connection, const std::string& statement) {
    sql::Query query(connection);
    query.setSql(statement);
    query.open(connection.readTransaction());
    return query.integer(0);
}

// A way the books can be broken, and the statement that counts the rows broken that way.
using BrokenBooks = std::pair<const char*, const char*>;

// Broken books after any mix of saves, unlinks, deletions and transfers.
inline constexpr BrokenBooks kBrokenBooks[] = {
    {"record without its issued cheque marked returned",
     "select count(*) from CHKPAYBK b where not exists (select 1 from CHKPAY p where p.ID = "
     "b.ID and p.CHK_TYPE = '5')"},
    {"voucher header without both its lines",
     "select count(*) from ACC_MAST m where (select count(*) from ACC_MAIN a where "
     "a.MASTERBILLID = m.MASTERBILLID) <> 2"},
    {"voucher line without its header",
     "select count(*) from ACC_MAIN a where not exists (select 1 from ACC_MAST m where "
     "m.MASTERBILLID = a.MASTERBILLID)"},
};

// The books are broken in none of these ways.
inline void expectNone(sql::Connection& connection, std::span<const BrokenBooks> ways) {
    for (const auto& [what, statement] : ways) EXPECT_EQ(countOf(connection, statement), 0) << what;
}

// Every way the database could hold half of a save, an unlink or a deletion.
inline void expectWholeStates(sql::Connection& connection) {
    expectNone(connection, kBrokenBooks);
    const BrokenBooks halves[] = {
        {"issued cheque marked returned without its record",
         "select count(*) from CHKPAY p where p.CHK_TYPE = '5' and not exists (select 1 from "
         "CHKPAYBK b where b.ID = p.ID)"},
        {"cheque saved twice",
         "select count(*) from (select ID from CHKPAYBK group by ID having count(*) > 1)"},
    };
    expectNone(connection, halves);
}

}  // namespace kel::test
