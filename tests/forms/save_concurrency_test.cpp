// Eight processes on overlapping cheques on the loopback server, saving, re-saving and deleting
// through the window or transferring vouchers: whatever they met of one another, the database
// holds whole states.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "forms/returned_cheques/FrmChkPayBk.h"
#include "platform/sql/lookup.h"
#include "platform/sql/transaction_scope.h"
#include "platform/ui/application.h"
#include "platform/ui/dispatcher.h"
#include "support/test_doubles.h"

#include "save_processes.h"

namespace kel::test {
namespace {

// KEL_SAVE_ROUNDS makes each process run longer (CI runs a few rounds); KEL_SAVE_SEED replays
// the rounds of a run, whose seed every run prints.
struct WorkerRun {
    std::string rounds;
    uint32_t seed;
};

WorkerRun runFromEnvironment() {
    const char* rounds = std::getenv("KEL_SAVE_ROUNDS");
    const char* seed = std::getenv("KEL_SAVE_SEED");
    WorkerRun run{rounds ? rounds : "4",
                  seed ? static_cast<uint32_t>(std::stoul(seed)) : std::random_device{}()};
    std::printf("KEL_SAVE_SEED=%u KEL_SAVE_ROUNDS=%s\n", run.seed, run.rounds.c_str());
    return run;
}

// Waits for each worker and expects it to have ended well.
void expectEndedWell(const std::vector<pid_t>& workers, const char* kind) {
    for (pid_t worker : workers) {
        if (worker <= 0) {
            ADD_FAILURE() << "a " << kind << " did not start";
            continue;
        }
        int status = 0;
        waitpid(worker, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << kind << " status " << status;
    }
}

// Worker processes racing on one server database prepared for them; every failure names the
// run's seed.
struct WorkerRace {
    WorkerRace() { prepareForWorkers(database, folder); }

    const WorkerRun run = runFromEnvironment();
    ::testing::ScopedTrace seedTrace{__FILE__, __LINE__,
                                     "KEL_SAVE_SEED=" + std::to_string(run.seed)};
    TempDatabase database{data::schemaDdl(), Engine::Server};
    TempProgramFolder folder;
    TempFolder locks;
};

TEST(SaveConcurrency, EightProcessesOnOverlappingChequesLeaveWholeStates) {
    WorkerRace race;
    std::vector<pid_t> workers;
    for (uint32_t i = 0; i < 8; ++i)
        workers.push_back(startWorker(race.folder, race.locks / std::to_string(i),
                                      {"4", race.run.rounds, std::to_string(race.run.seed + i)}));
    expectEndedWell(workers, "worker");
    auto connection = race.database.connect();
    expectWholeStates(*connection);
    // Every cheque the workers left saved is there once; a deleted one has gone with its
    // issued cheque, so no returned record lacks its issued cheque.
    EXPECT_EQ(countOf(*connection,
                      "select count(*) from CHKPAYBK b where not exists (select 1 "
                      "from CHKPAY p where p.ID = b.ID)"),
              0);
}

TEST(SaveConcurrency, DeletionsWithAVoucherAgainstTransfersOfTheSameChequesKeepVouchersWhole) {
    WorkerRace race;
    // Four windows save, transfer and delete a cheque each (W1 to W4); four other processes
    // transfer the same cheques again and again until the windows are done, so that the voucher
    // a deletion takes is rewritten while it runs. (A voucher gone before the deletion's first
    // look leaves the issued cheque as it is, by design; the test below times that case.)
    std::vector<pid_t> windows, transfers;
    for (uint32_t i = 0; i < 4; ++i)
        windows.push_back(startWorker(race.folder, race.locks / ("window" + std::to_string(i)),
                                      {"1", race.run.rounds, std::to_string(race.run.seed + i),
                                       "delete", std::to_string(i + 1)}));
    for (uint32_t i = 4; i < 8; ++i)
        transfers.push_back(
            startWorker(race.folder, race.locks / ("transfer" + std::to_string(i)),
                        {"4", "-1", std::to_string(race.run.seed + i), "transfer"}));
    expectEndedWell(windows, "window");
    race.folder.writeFile("stop", "");
    expectEndedWell(transfers, "transfer");
    auto connection = race.database.connect();
    expectWholeStates(*connection);
}

// The window over a register whose issued cheque C1 is not yet returned, with a new record of
// C1 typed in (its number, the three dates and `memo`) and not yet saved.
std::unique_ptr<forms::TFormChkPayBk> windowTypingC1(TempDatabase& database,
                                                     TempProgramFolder& folder,
                                                     const ui::ModuleContext& context,
                                                     const std::string& memo = {}) {
    prepareForWorkers(database, folder);
    database.execute(
        "insert into CHKPAY (ID, ACNT_ID, CHK_TYPE, KEYINTIME) values ('C1', 'A01', '0', '1');");
    auto window = ui::createForm<forms::TFormChkPayBk>(context);
    auto& data = window->CDS_ChkPay;
    ui::dispatch(window.get(), [&] {
        data.append();
        data.fieldByName("ID").setAsString("C1");
        if (!memo.empty()) data.fieldByName("MEMO").setAsString(memo);
    });
    for (auto* date : {window->MaskRCVDATE, window->MaskEXPDATE, window->MaskADVDATE})
        date->setText("2007/10/01");
    return window;
}

TEST(SaveConcurrency, ASaveMeetingALockedRowWaitsThenSucceeds) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::ensureApplication();
    TempDatabase database(data::schemaDdl(), Engine::Server);
    TempProgramFolder folder;
    TestContext doubles{folder.path()};
    auto window = windowTypingC1(database, folder, doubles.context);
    auto& data = window->CDS_ChkPay;

    // Another user holds the issued cheque's row for a while, then commits a change of its own.
    auto other = database.connect();
    sql::TransactionScope holding(*other);
    sql::execute(holding, "update CHKPAY set MEMO = 'held' where ID = 'C1'");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        holding.commit();
    });
    ui::dispatch(window.get(), [&] { data.post(); });
    release.join();

    for (const auto& text : doubles.boxes.texts()) ADD_FAILURE() << text;
    EXPECT_EQ(data.state(), dataset::DatasetState::Browse);
    auto check = database.connect();
    EXPECT_EQ(sql::lookupFirst(check->readTransaction(), "select CHK_TYPE || MEMO from CHKPAY")
                  ->text("CONCATENATION"),
              "5held");
    EXPECT_EQ(countOf(*check, "select count(*) from CHKPAYBK where ID = 'C1'"), 1);
}

TEST(SaveConcurrency, ADeletionWaitsForATransferOfItsChequeAndTakesItsVoucher) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::ensureApplication();
    TempDatabase database(data::schemaDdl(), Engine::Server);
    TempProgramFolder folder;
    prepareForWorkers(database, folder);
    database.execute(
        "insert into CHKPAY (ID, ACNT_ID, CHK_TYPE, KEYINTIME) values ('C1', 'A01', '5', '1');\n"
        "insert into CHKPAYBK (ID, CHK_TYPE, KEYINTIME) values ('C1', '0', '1');\n"
        "insert into ACC_MAST (MASTERBILLID) values ('V1');\n"
        "insert into ACC_MAIN (MASTERBILLID, ITEM_NO, SOURCE_ID, SOURCE_FLAG) values ('V1', 1, "
        "'C1', 'Y');\n"
        "insert into ACC_MAIN (MASTERBILLID, ITEM_NO, SOURCE_ID, SOURCE_FLAG) values ('V1', 2, "
        "'C1', 'Y');");
    TestContext doubles{folder.path()};
    auto& boxes = doubles.boxes;
    auto window = ui::createForm<forms::TFormChkPayBk>(doubles.context);

    // While the clerk answers, another clerk unlinks the voucher, and a transfer of the cheque
    // holds its row with a new voucher for a while before it commits.
    auto unlinking = database.connect();
    auto transferring = database.connect();
    std::optional<sql::TransactionScope> transfer;
    std::thread commit;
    boxes.whileShown([&](const ScriptedMessageBoxes::Shown& box) {
        if (box.text != "該單已轉傳票是否一並刪除傳票") return;
        sql::executeDirect(unlinking->autocommit(),
                           "delete from ACC_MAIN where MASTERBILLID = 'V1'");
        sql::executeDirect(unlinking->autocommit(),
                           "delete from ACC_MAST where MASTERBILLID = 'V1'");
        transfer.emplace(*transferring);
        sql::execute(*transfer, "update CHKPAYBK set ID = ID where ID = 'C1'");
        sql::execute(*transfer, "insert into ACC_MAST (MASTERBILLID) values ('V2')");
        for (const char* item : {"1", "2"})
            sql::execute(*transfer,
                         "insert into ACC_MAIN (MASTERBILLID, ITEM_NO, SOURCE_ID, SOURCE_FLAG) "
                         "values ('V2', :ITEM, 'C1', 'Y')",
                         {{"ITEM", std::string(item)}});
        commit = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            transfer->commit();
        });
    });
    boxes.answer(ui::DialogButton::Yes);
    boxes.answer(ui::DialogButton::Yes);
    ui::dispatch(window.get(), [&] { window->CDS_ChkPay.deleteRecord(); });
    if (commit.joinable()) commit.join();

    ASSERT_EQ(boxes.texts().size(), 2u) << boxes.texts().back();
    auto check = database.connect();
    // The deletion ran after the transfer and took the voucher it wrote: nothing of the cheque
    // is left.
    EXPECT_EQ(countOf(*check, "select count(*) from CHKPAYBK"), 0);
    EXPECT_EQ(countOf(*check, "select count(*) from ACC_MAIN"), 0);
    EXPECT_EQ(countOf(*check, "select count(*) from ACC_MAST"), 0);
    EXPECT_EQ(countOf(*check, "select count(*) from CHKPAY"), 0);
}

// The server dies and comes back while the clerk types: F8 saves what was typed, once. Both of
// the window's connections are found broken and attached again as the save and the work after
// it begin.
TEST(SaveConcurrency, AfterTheServerRestartsF8SavesWhatWasTyped) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::ensureApplication();
    PrivateServer server;
    TempDatabase database(data::schemaDdl(), Engine::Server);
    TempProgramFolder folder;
    TestContext doubles{folder.path()};
    auto window = windowTypingC1(database, folder, doubles.context, "typed before the restart");
    auto& data = window->CDS_ChkPay;

    server.restart();
    ui::dispatch(window.get(), [&] { data.post(); });

    for (const auto& text : doubles.boxes.texts()) ADD_FAILURE() << text;
    EXPECT_EQ(data.state(), dataset::DatasetState::Browse);
    auto check = database.connect();
    EXPECT_EQ(rows(*check, "select ID, MEMO from CHKPAYBK"),
              std::vector<std::string>{"C1|typed before the restart"});
    EXPECT_EQ(rows(*check, "select CHK_TYPE from CHKPAY"), std::vector<std::string>{"5"});
}

}  // namespace
}  // namespace kel::test
