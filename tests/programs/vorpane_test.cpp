#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "data/schema.h"
#include "platform/core/error.h"
#include "platform/core/window_lookup.h"
#include "platform/sql/connection.h"
#include "support/virtual_display.h"
#include "vorpane_support.h"
#include "voucher_transfer.h"

namespace kel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

TEST(VoucherAmount, RoundsToCentsHalfAwayFromZeroAsTheDecimalReads) {
    struct Case {
        double amount;
        int64_t cents;
    } cases[] = {
        {1234.565, 123457},
        {1.005, 101},
        {2.675, 268},
        {-1.005, -101},
        {-0.004, 0},
        {0.1 + 0.2, 30},
        {100, 10000},
        {0.125, 13},
        {1e-300, 0},
        {99999999.995, 10000000000},
        {99999999.994, 9999999999},
    };
    for (const auto& c : cases) EXPECT_EQ(vorpane::toCents(c.amount), c.cents) << c.amount;
    EXPECT_THROW(vorpane::toCents(std::numeric_limits<double>::quiet_NaN()), Error);
    EXPECT_THROW(vorpane::toCents(1e300), Error);
}

class Vorpane : public ::testing::Test {
protected:
    Vorpane() : connection_(database_.connect()), folder_(database_.path().string()) {
        addAccounts(*connection_);
        addReturnedCheque(*connection_, "A0001", 1234.565);
    }

    std::vector<std::string> vouchers() {
        return rows(*connection_,
                    "select MASTERBILLID, BILL_DATE, DEP_NO, DEBIT_TOTAL, CREDIT_TOTAL, "
                    "EMPLOYEE_ID from ACC_MAST order by 1");
    }
    std::vector<std::string> lines() {
        return rows(*connection_,
                    "select MASTERBILLID, ITEM_NO, ACC_NO, DEBIT_AMT, CREDIT_AMT, BILL_DATE, "
                    "DEP_NO, SOURCE_ID, SOURCE_FLAG, REMARK from ACC_MAIN order by 1, 2");
    }
    void addVoucher(const std::string& number, const std::string& cheque) {
        connection_->executeDirect("insert into ACC_MAST (MASTERBILLID, DEBIT_TOTAL) values ('" +
                                   number + "', 5)");
        connection_->executeDirect(
            "insert into ACC_MAIN (MASTERBILLID, ITEM_NO, SOURCE_ID, SOURCE_FLAG, DEBIT_AMT) "
            "values ('" +
            number + "', 1, '" + cheque + "', 'Y', 5)");
    }

    TempDatabase database_{data::schemaDdl()};
    std::unique_ptr<sql::Connection> connection_;
    VorpaneFolder folder_;
};

TEST_F(Vorpane, WritesOneBalancedVoucherOfTheRoundedAmount) {
    auto run = folder_.run("A0001 Y");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("V2026120001"));
    EXPECT_THAT(vouchers(), ElementsAre("V2026120001|2026/12/05|D1|1234.57|1234.57|U01"));
    EXPECT_THAT(lines(),
                ElementsAre("V2026120001|1|2143|1234.57|0|2026/12/05|D1|A0001|Y|退票 A0001 大同",
                            "V2026120001|2|2141|0|1234.57|2026/12/05|D1|A0001|Y|退票 A0001 大同"));
    EXPECT_THAT(rows(*connection_, "select sum(DEBIT_AMT) - sum(CREDIT_AMT) from ACC_MAIN"),
                ElementsAre("0"));
    EXPECT_THAT(folder_.log(), IsEmpty());
}

TEST_F(Vorpane, TakesTheNextNumberOfTheChangeDatesMonth) {
    // Other months and numbers of other forms do not count.
    for (const char* number : {"V2026120007", "V2026110042", "V20261200099", "V202612ABCD"})
        connection_->executeDirect(std::string("insert into ACC_MAST (MASTERBILLID) values ('") +
                                   number + "')");
    addReturnedCheque(*connection_, "A0002", 10, "2027/01/31");
    ASSERT_EQ(folder_.run("A0001 Y").exitCode, 0);
    ASSERT_EQ(folder_.run("A0002 Y").exitCode, 0);
    EXPECT_THAT(rows(*connection_, "select distinct MASTERBILLID, SOURCE_ID from ACC_MAIN"),
                ElementsAre("V2026120008|A0001", "V2027010001|A0002"));
}

TEST_F(Vorpane, TransferAgainReplacesTheVoucherUnderItsNumber) {
    ASSERT_EQ(folder_.run("A0001 Y").exitCode, 0);
    connection_->executeDirect("update CHKPAYBK set CURRAMT = 99.999, DEP_NO = 'D2'");
    auto again = folder_.run("A0001 Y");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_THAT(vouchers(), ElementsAre("V2026120001|2026/12/05|D2|100|100|U01"));
    EXPECT_THAT(rows(*connection_, "select MASTERBILLID, DEBIT_AMT, CREDIT_AMT from ACC_MAIN"),
                ElementsAre("V2026120001|100|0", "V2026120001|0|100"));
}

TEST_F(Vorpane, ACheckWithTwoVouchersKeepsOneUnderTheLowerNumber) {
    addVoucher("V2026110003", "A0001");
    addVoucher("V2026120002", "A0001");
    addVoucher("V2026120001", "OTHER");
    ASSERT_EQ(folder_.run("A0001 Y").exitCode, 0);
    EXPECT_THAT(rows(*connection_, "select MASTERBILLID from ACC_MAST order by 1"),
                ElementsAre("V2026110003", "V2026120001"));
    EXPECT_THAT(rows(*connection_,
                     "select MASTERBILLID, SOURCE_ID, ITEM_NO from ACC_MAIN "
                     "order by 1, 3"),
                ElementsAre("V2026110003|A0001|1", "V2026110003|A0001|2", "V2026120001|OTHER|1"));
}

TEST_F(Vorpane, FailuresWriteNothingAndLogTheirReason) {
    struct Case {
        const char* change;  // a statement that breaks the cheque, or none
        const char* cheque;
        const char* reason;
    } cases[] = {
        {nullptr, "NOPE", "Returned cheque 'NOPE' not found"},
        {"update CHKPAYBK set ACNT_ID = 'B9'", "A0001", "Bank account 'B9' of returned cheque"},
        {"update CHKPAYBK set ACNT_ID = null", "A0001", "No issuing bank account (ACNT_ID)"},
        {"update BANK_ACCOUNT set BANKSUB = ''", "A0001", "has no ledger account (BANKSUB)"},
        {"update BANK_ACCOUNT set BANKSUB = '9999'", "A0001", "Ledger account '9999' not found"},
        {"update CHKPAYBK set TAR_ACCNO = null", "A0001", "No contra account (TAR_ACCNO)"},
        {"update CHKPAYBK set CURRAMT = null", "A0001", "No amount (CURRAMT)"},
        {"update CHKPAYBK set CHG_DATE = '2026/02/30'", "A0001", "No valid change date"},
        // Fails at the last insert, after the old voucher's rows are gone: all is rolled back.
        {"alter table ACC_MAIN add constraint CK_TEST check (CREDIT_AMT < 1000)", "A0001",
         "CK_TEST"},
    };
    addVoucher("V2026110003", "A0001");
    const auto before = lines();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        if (c.change) connection_->executeDirect(c.change);
        std::filesystem::remove(folder_.path() / "Vorpane.log");

        auto run = folder_.run(std::string(c.cheque) + " Y");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(run.err, StartsWith("Vorpane.exe: cheque " + std::string(c.cheque) + ": "));
        EXPECT_THAT(run.err, HasSubstr(c.reason));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
        const std::string log = folder_.log();
        EXPECT_THAT(log, HasSubstr(c.reason));
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
        EXPECT_EQ(lines(), before);
        EXPECT_THAT(vouchers(), ElementsAre("V2026110003|<null>|<null>|5|<null>|<null>"));

        // Put the cheque back for the next case.
        connection_->executeDirect("delete from CHKPAYBK");
        connection_->executeDirect("update BANK_ACCOUNT set BANKSUB = '2141'");
        addReturnedCheque(*connection_, "A0001", 1234.565);
    }
}

TEST_F(Vorpane, LogKeepsEveryFailureAndNamesADatabaseThatCannotBeReached) {
    VorpaneFolder unreachable((folder_.path() / "missing.fdb").string());
    ASSERT_EQ(unreachable.run("A0001 Y").exitCode, 1);
    ASSERT_EQ(unreachable.run("A0002 Y").exitCode, 1);
    const std::string log = unreachable.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
    EXPECT_THAT(log, HasSubstr("cheque A0001: "));
    EXPECT_THAT(log, HasSubstr("missing.fdb"));
    // "YYYY/MM/DD hh:mm:ss " before each line.
    EXPECT_THAT(log,
                ::testing::MatchesRegex("([0-9/]{10} [0-9:]{8} Vorpane.exe: cheque [^\n]*\n){2}"));
}

TEST_F(Vorpane, WithADisplayTheReasonIsShownInAnErrorBoxToo) {
    VirtualDisplay display;  // DISPLAY names it while it lives
    CommandRun run;
    std::thread program([&] {
        run = runCommand(folder_.path(),
                         "env -u QT_QPA_PLATFORM ./Vorpane.exe NOPE Y & "
                         "echo $! >pid; wait $!");
    });
    X11WindowLookup windows;
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shown = windows.exists("錯誤");
    }
    // The box waits for a clerk; the test ends the program instead.
    kill(std::stoi(readBytes(folder_.path() / "pid")), SIGTERM);
    program.join();
    EXPECT_TRUE(shown);
    EXPECT_THAT(run.err, HasSubstr("Returned cheque 'NOPE' not found"));
    EXPECT_THAT(folder_.log(), HasSubstr("Returned cheque 'NOPE' not found"));
}

TEST_F(Vorpane, BadArgumentsAreAUsageErrorAndTouchNothing) {
    for (const char* arguments : {"", "A0001", "A0001 N", "A0001 Y more", "--bogus", "'' Y"}) {
        SCOPED_TRACE(arguments);
        auto run = folder_.run(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_THAT(run.err, StartsWith("usage: Vorpane.exe CHEQUE Y"));
    }
    EXPECT_THAT(folder_.log(), IsEmpty());
    EXPECT_THAT(lines(), IsEmpty());

    auto help = folder_.run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, StartsWith("Usage: Vorpane.exe [options] CHEQUE Y"));
    EXPECT_THAT(help.out, HasSubstr("Vorpane.log"));
    EXPECT_THAT(help.out, HasSubstr("\"Tavrel\""));
    auto version = folder_.run("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_THAT(version.out, StartsWith("Vorpane.exe 1."));

    // Two arguments ending in Y are a cheque number and Y, even a number that looks like an
    // option: the window passes its number as it stands.
    for (const char* cheque : {"--help", "-A0001"}) {
        auto run = folder_.run(std::string(cheque) + " Y");
        EXPECT_EQ(run.exitCode, 1) << cheque;
        EXPECT_THAT(run.err, HasSubstr("Returned cheque '" + std::string(cheque) + "' not found"));
    }
}

TEST(VorpaneInDemoFolder, TransfersEveryReturnedChequeOfTheDemo) {
    TempFolder demo;
    ASSERT_EQ(runCommand(demo.path(), "'" KEL_DEMO_BUILDER "' . --cheques 96").exitCode, 0);
    std::filesystem::copy_file(KEL_VORPANE, demo / "Vorpane.exe");
    sql::Connection connection;
    sql::ConnectionParams params;
    params.database = (demo / "KELMORA.FDB").string();
    connection.connect(params);
    // Those from another document get no voucher in the window, but the program takes them too.
    const auto cheques = rows(connection, "select ID from CHKPAYBK");
    ASSERT_FALSE(cheques.empty());
    for (const auto& id : cheques) {
        auto run = runVorpane(demo / "Vorpane.exe", id + " Y");
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    EXPECT_THAT(rows(connection,
                     "select count(distinct m.MASTERBILLID), count(*), sum(DEBIT_AMT) - "
                     "sum(CREDIT_AMT), count(h.MASTERBILLID) from CHKPAYBK b join ACC_MAIN m on "
                     "m.SOURCE_ID = b.ID and m.SOURCE_FLAG = 'Y' left join ACC_MAST h on "
                     "h.MASTERBILLID = m.MASTERBILLID group by b.ID"),
                ::testing::AllOf(::testing::SizeIs(cheques.size()), ::testing::Each("1|2|0|2")));
    // The demo's own vouchers and the new ones share one numbering.
    EXPECT_THAT(rows(connection,
                     "select count(*) from ACC_MAST "
                     "where MASTERBILLID not similar to 'V[0-9]{10}'"),
                ElementsAre("0"));
}

}  // namespace
}  // namespace kel::test
