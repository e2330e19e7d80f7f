#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/schema.h"
#include "forms/returned_cheques/FrmChkPayBk.h"
#include "platform/core/clock.h"
#include "platform/core/value.h"
#include "support/fixtures.h"
#include "support/settings_files.h"
#include "support/test_doubles.h"

namespace kel::test {

// The returned-cheque window's fixture, shared by every test file of the window: a database
// with departments, ledger accounts, a bank account, a supplier, three issued cheques (C100
// complete, C200 mostly null, C300 on an unknown bank account) and two returned ones (B001
// with a voucher, B002 from another document); a program folder with every settings file; a
// module context of doubles: the clock at 9:05:07.045 on 1 November 2007, message boxes
// answered by script, sibling programs recorded.
class ChequeWindow : public ::testing::Test {
protected:
    using Row = std::vector<std::pair<const char*, Value>>;
    using Window = forms::TFormChkPayBk;
    static constexpr LocalTime kNow{2007, 11, 1, 9, 5, 7, 45};

    void SetUp() override;

    // The issued cheque C100, every column filled.
    static const Row kChequeC100;

    // Inserts one row of the named columns, values bound as parameters.
    void insert(const char* table, const Row& values);
    // The first column of the statement's first row.
    int64_t count(const std::string& statement);
    // "Power.dat" granting every right, with S_EDIT as given.
    void writePower(int editRight = 1);
    void writeUser(const std::vector<UserRow>& rows);

    // Builds the window with the fixture's context, or another, shows it and makes it the
    // active one.
    std::unique_ptr<Window> open() { return open(context); }
    std::unique_ptr<Window> open(const ui::ModuleContext& windowContext);

    static std::string value(Window& w, const char* field);
    // Makes the record with this cheque number the current one.
    static void move(Window& w, const char* id);

    TempDatabase database{data::schemaDdl()};
    std::unique_ptr<sql::Connection> connection = database.connect();
    TempProgramFolder folder;
    TestContext doubles{folder.path()};
    const ui::ModuleContext& context = doubles.context;
    ScriptedMessageBoxes& boxes = doubles.boxes;
};

}  // namespace kel::test
