#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

#include "data/schema.h"
#include "platform/sql/connection.h"
#include "platform/sql/lookup.h"
#include "platform/sql/transaction_scope.h"
#include "vorpane_support.h"

namespace kel::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class VorpaneOnServer : public ::testing::Test {
protected:
    VorpaneOnServer() : connection_(database_.connect()) { addAccounts(*connection_); }

    std::vector<std::string> connectionLines() const {
        return {"Password=" + database_.password()};
    }

    TempDatabase database_{data::schemaDdl(), Engine::Server};
    std::unique_ptr<sql::Connection> connection_;
};

TEST_F(VorpaneOnServer, TransfersRunningAtOnceTakeDistinctNumbersAndOneVoucherPerCheque) {
    const std::vector<std::string> cheques = {"C1", "C2", "C3", "C4"};
    for (const auto& id : cheques) addReturnedCheque(*connection_, id, 10);
    // Every cheque twice, all eight programs at once, each from a folder of its own. The
    // folders are all made first: a program copied while another thread starts one cannot run
    // ("Text file busy").
    std::vector<std::unique_ptr<VorpaneFolder>> folders;
    std::vector<CommandRun> runs(2 * cheques.size());
    for (size_t i = 0; i < runs.size(); ++i)
        folders.push_back(std::make_unique<VorpaneFolder>(database_.database(), connectionLines()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < runs.size(); ++i)
        threads.emplace_back(
            [&, i] { runs[i] = folders[i]->run(cheques[i % cheques.size()] + " Y"); });
    for (auto& t : threads) t.join();
    for (const auto& run : runs) EXPECT_EQ(run.exitCode, 0) << run.err;

    auto numbers = rows(*connection_, "select MASTERBILLID from ACC_MAST order by 1");
    EXPECT_THAT(numbers, ElementsAre("V2026120001", "V2026120002", "V2026120003", "V2026120004"));
    // One voucher per cheque, each with its two lines under a header.
    EXPECT_THAT(rows(*connection_,
                     "select count(distinct m.MASTERBILLID), count(*), count(h.MASTERBILLID) "
                     "from ACC_MAIN m left join ACC_MAST h on h.MASTERBILLID = m.MASTERBILLID "
                     "group by m.SOURCE_ID"),
                Each("1|2|2"));
    EXPECT_EQ(rows(*connection_, "select distinct SOURCE_ID from ACC_MAIN").size(), 4u);
}

TEST_F(VorpaneOnServer, ANumberTakenByAnUncommittedTransferMakesTheNextOneWaitAndMoveOn) {
    addReturnedCheque(*connection_, "C1", 10);
    // Another transfer holds V2026120001 in its open transaction.
    auto other = database_.connect();
    sql::TransactionScope holding(*other);
    sql::executeDirect(holding, "insert into ACC_MAST (MASTERBILLID) values ('V2026120001')");

    VorpaneFolder folder(database_.database(), connectionLines());
    CommandRun run;
    std::thread program([&] { run = folder.run("C1 Y"); });
    // Give the program time to meet the lock; were it later, it sees the number committed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    holding.commit();
    program.join();

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("V2026120002"));
    EXPECT_THAT(rows(*connection_, "select distinct MASTERBILLID from ACC_MAIN"),
                ElementsAre("V2026120002"));
}

TEST_F(VorpaneOnServer, AKillEndsATransferWaitingOnALockAndWritesNothing) {
    addReturnedCheque(*connection_, "C1", 10);
    auto other = database_.connect();
    sql::TransactionScope holding(*other);
    sql::executeDirect(holding, "update CHKPAYBK set MEMO = 'held' where ID = 'C1'");

    VorpaneFolder folder(database_.database(), connectionLines());
    CommandRun run;
    std::thread program([&] { run = folder.run("C1 Y & echo $! >pid; wait $!"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string pid = readBytes(folder.path() / "pid");
    ASSERT_FALSE(pid.empty());
    kill(std::stoi(pid), SIGTERM);
    program.join();
    holding.rollback();

    EXPECT_EQ(run.exitCode, 128 + SIGTERM);
    EXPECT_THAT(run.err, HasSubstr("Vorpane.exe: ended by a signal"));
    EXPECT_THAT(rows(*connection_, "select count(*) from ACC_MAIN"), ElementsAre("0"));
}

// Another clerk deletes the cheque's record while the transfer waits for its row: the transfer
// writes nothing and says the record is gone, not that something failed.
TEST_F(VorpaneOnServer, ATransferOfAChequeDeletedWhileItWaitsSaysItIsGone) {
    addReturnedCheque(*connection_, "C1", 10);
    auto other = database_.connect();
    sql::TransactionScope deleting(*other);
    sql::executeDirect(deleting, "delete from CHKPAYBK where ID = 'C1'");
    VorpaneFolder folder(database_.database(), connectionLines());
    CommandRun run;
    std::thread program([&] { run = folder.run("C1 Y"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    deleting.commit();
    program.join();

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.err, HasSubstr("退票資料中沒有支票 C1 (尚未存檔，或已被其他使用者刪除)"));
    EXPECT_THAT(folder.log(), Not(HasSubstr("系統管理員")));
    EXPECT_THAT(rows(*connection_, "select count(*) from ACC_MAIN"), ElementsAre("0"));
}

// The month's last numbers: with V…9998 taken the transfer takes V…9999; with V…9999 taken it
// refuses, saying the month's numbers are used up, and writes nothing.
TEST_F(VorpaneOnServer, TheMonthsLastNumberIsTakenAndThenTheTransferIsRefused) {
    addReturnedCheque(*connection_, "C1", 10);
    addReturnedCheque(*connection_, "C2", 10);
    sql::executeDirect(connection_->autocommit(),
                       "insert into ACC_MAST (MASTERBILLID) values ('V2026129998')");
    VorpaneFolder folder(database_.database(), connectionLines());
    const CommandRun last = folder.run("C1 Y");
    ASSERT_EQ(last.exitCode, 0) << last.err;
    EXPECT_THAT(rows(*connection_, "select distinct MASTERBILLID from ACC_MAIN"),
                ElementsAre("V2026129999"));

    const CommandRun refused = folder.run("C2 Y");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(
        refused.err,
        HasSubstr("2026/12 的傳票號碼 V2026120001 至 V2026129999 已用完，支票 C2 無法拋轉"));
    EXPECT_THAT(rows(*connection_, "select count(*) from ACC_MAIN where SOURCE_ID = 'C2'"),
                ElementsAre("0"));
    EXPECT_THAT(rows(*connection_, "select MASTERBILLID from ACC_MAST order by 1"),
                ElementsAre("V2026129998", "V2026129999"));
}

// Three transfers of one cheque at once queue on the cheque's row: each waits out the conflicts
// with those ahead of it, so all succeed one after another and the cheque keeps one voucher.
// KEL_TRANSFER_ROUNDS raises the number of rounds for a long run; CI runs a few.
TEST_F(VorpaneOnServer, TransfersOfOneChequeAtOnceAllSucceedAndLeaveOneVoucher) {
    const char* wanted = std::getenv("KEL_TRANSFER_ROUNDS");
    const int rounds = wanted ? std::atoi(wanted) : 3;
    addReturnedCheque(*connection_, "C1", 10);
    std::vector<std::unique_ptr<VorpaneFolder>> folders;
    for (int i = 0; i < 3; ++i)
        folders.push_back(std::make_unique<VorpaneFolder>(database_.database(), connectionLines()));
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        std::vector<CommandRun> runs(folders.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < folders.size(); ++i)
            threads.emplace_back([&, i] { runs[i] = folders[i]->run("C1 Y"); });
        for (auto& t : threads) t.join();
        for (const auto& run : runs) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            failures += run.exitCode != 0;
        }
        EXPECT_THAT(rows(*connection_,
                         "select count(distinct m.MASTERBILLID), count(*), count(h.MASTERBILLID) "
                         "from ACC_MAIN m left join ACC_MAST h on h.MASTERBILLID = m.MASTERBILLID"),
                    ElementsAre("1|2|2"));
        if (HasFailure()) break;
    }
    std::printf("%d rounds of three transfers of one cheque, %d failed\n", rounds, failures);
}

}  // namespace
}  // namespace kel::test
