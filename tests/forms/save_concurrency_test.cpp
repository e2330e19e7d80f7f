// Eight processes saving, re-saving and deleting overlapping cheques through the window on the
// loopback server: whatever they met of one another, the database holds whole states.
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "forms/returned_cheques/FrmChkPayBk.h"
#include "platform/sql/lookup.h"
#include "platform/sql/transaction_scope.h"
#include "platform/ui/application.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/scripted_message_boxes.h"

#include "save_processes.h"

namespace kel::test {
namespace {

TEST(SaveConcurrency, EightProcessesOnOverlappingChequesLeaveWholeStates) {
    // KEL_SAVE_ROUNDS makes each process run longer; CI runs a few rounds.
    const char* wanted = std::getenv("KEL_SAVE_ROUNDS");
    const std::string rounds = wanted ? wanted : "4";
    TempDatabase database(data::schemaDdl(), Engine::Server);
    TempProgramFolder folder;
    prepareForWorkers(database, folder);
    TempFolder locks;
    std::vector<pid_t> workers;
    for (int i = 0; i < 8; ++i)
        workers.push_back(startWorker(folder, locks / std::to_string(i), {"4", rounds}));
    for (pid_t worker : workers) {
        ASSERT_GT(worker, 0);
        int status = 0;
        waitpid(worker, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker status " << status;
    }
    auto connection = database.connect();
    expectWholeStates(*connection);
    // Every cheque the workers left saved is there once; a deleted one has gone with its
    // issued cheque, so no returned record lacks its issued cheque.
    EXPECT_EQ(countOf(*connection,
                      "select count(*) from CHKPAYBK b where not exists (select 1 "
                      "from CHKPAY p where p.ID = b.ID)"),
              0);
}

TEST(SaveConcurrency, ASaveMeetingALockedRowWaitsThenSucceeds) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::ensureApplication();
    TempDatabase database(data::schemaDdl(), Engine::Server);
    TempProgramFolder folder;
    prepareForWorkers(database, folder);
    database.execute(
        "insert into CHKPAY (ID, ACNT_ID, CHK_TYPE, KEYINTIME) values ('C1', 'A01', '0', '1');");
    ui::ScriptedMessageBoxes boxes;
    auto window = ui::createForm<forms::TFormChkPayBk>();
    auto& data = window->CDS_ChkPay;
    ui::dispatch([&] {
        data.append();
        data.fieldByName("ID").setAsString("C1");
    });
    for (auto* date : {window->MaskRCVDATE, window->MaskEXPDATE, window->MaskADVDATE})
        date->setText("2007/10/01");

    // Another user holds the issued cheque's row for a while, then commits a change of its own.
    auto other = database.connect();
    sql::TransactionScope holding(*other);
    sql::execute(*other, "update CHKPAY set MEMO = 'held' where ID = 'C1'");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        holding.commit();
    });
    ui::dispatch([&] { data.post(); });
    release.join();

    for (const auto& text : boxes.texts()) ADD_FAILURE() << text;
    EXPECT_EQ(data.state(), dataset::DatasetState::Browse);
    auto check = database.connect();
    EXPECT_EQ(
        sql::lookupFirst(*check, "select CHK_TYPE || MEMO from CHKPAY")->text("CONCATENATION"),
        "5held");
    EXPECT_EQ(countOf(*check, "select count(*) from CHKPAYBK where ID = 'C1'"), 1);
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
    prepareForWorkers(database, folder);
    database.execute(
        "insert into CHKPAY (ID, ACNT_ID, CHK_TYPE, KEYINTIME) values ('C1', 'A01', '0', '1');");
    ui::ScriptedMessageBoxes boxes;
    auto window = ui::createForm<forms::TFormChkPayBk>();
    auto& data = window->CDS_ChkPay;
    ui::dispatch([&] {
        data.append();
        data.fieldByName("ID").setAsString("C1");
        data.fieldByName("MEMO").setAsString("typed before the restart");
    });
    for (auto* date : {window->MaskRCVDATE, window->MaskEXPDATE, window->MaskADVDATE})
        date->setText("2007/10/01");

    server.restart();
    ui::dispatch([&] { data.post(); });

    for (const auto& text : boxes.texts()) ADD_FAILURE() << text;
    EXPECT_EQ(data.state(), dataset::DatasetState::Browse);
    auto check = database.connect();
    EXPECT_EQ(rows(*check, "select ID, MEMO from CHKPAYBK"),
              std::vector<std::string>{"C1|typed before the restart"});
    EXPECT_EQ(rows(*check, "select CHK_TYPE from CHKPAY"), std::vector<std::string>{"5"});
}

}  // namespace
}  // namespace kel::test
