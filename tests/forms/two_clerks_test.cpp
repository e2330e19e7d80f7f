// Two clerks, each with a window of their own, on one register served by the loopback server:
// neither can silently undo the other's work.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/schema.h"
#include "forms/returned_cheques/FrmChkPayBk.h"
#include "forms/returned_cheques/cheque_rows.h"
#include "platform/core/error.h"
#include "platform/sql/lookup.h"
#include "platform/sql/query.h"
#include "platform/sql/transaction_scope.h"
#include "platform/ui/application.h"
#include "platform/ui/dispatcher.h"
#include "support/fixtures.h"
#include "support/settings_files.h"
#include "support/test_doubles.h"

namespace kel::test {
namespace {

using dataset::DatasetState;
using forms::TFormChkPayBk;
using ui::DialogButton;

// One clerk: a program folder of their own (user, link switch) reaching the shared database,
// and their window.
struct Clerk {
    Clerk(const TempDatabase& database, const std::string& user, bool link,
          std::vector<std::string> connectionSettings = {}) {
        connectionSettings.push_back("Password=" + database.password());
        folder.writeConnections(database.database(), connectionSettings);
        writePowerFile(folder.path() / "Power.dat", {powerRow("FormChkPayBk")});
        folder.writeFile("Kelmora.ini", "[privite]\r\nUSERID=" + user + "\r\n");
        writeUserFile(folder.path() / "Kelmora.dat", {{"D01", "Y", "1101"}});
        folder.writeFile("Bill.ini",
                         std::string("[FormChkPayBk]\r\nacc_check=") + (link ? "1" : "0") + "\r\n");
        window = ui::createForm<TFormChkPayBk>(doubles.context);
        window->show();
    }

    // Runs an operation as a button of the window does: errors shown, the silent abort dropped.
    void run(const std::function<void()>& operation) { ui::dispatch(window.get(), operation); }
    void edit(const char* id) {
        ASSERT_TRUE(data().locate("ID", Value{std::string(id)}));
        run([&] { data().edit(); });
    }
    void set(const char* field, const std::string& text) {
        run([&] { data().fieldByName(field).setAsString(text); });
    }
    void save() {
        run([&] { data().post(); });
    }
    void remove(const char* id) {
        ASSERT_TRUE(data().locate("ID", Value{std::string(id)}));
        run([&] { data().deleteRecord(); });
    }
    dataset::ClientDataset& data() { return window->CDS_ChkPay; }
    std::string value(const char* field) { return data().fieldByName(field).asString(); }
    std::vector<std::string> texts() const { return doubles.boxes.texts(); }

    TempProgramFolder folder;
    TestContext doubles{folder.path()};
    std::unique_ptr<TFormChkPayBk> window;
};

// Returned cheque B001 with voucher V001 (two lines and a header), issued cheques B001 and C200;
// clerk A with the accounting link on, clerk B with it off, both showing B001.
class TwoClerks : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        ui::ensureApplication();
        database.execute(
            "insert into SYS_FORMDATA (FORM_NAME, MASTER_TABLE) values ('FormChkPayBk', "
            "'PROVIDER');\n"
            "insert into ACC_KIND (ACC_NO, ACC_NAME) values ('1101', 'cash');\n"
            "insert into ACC_DEPART (DEP_NO, DEP_NAME) values ('D01', 'finance');\n"
            "insert into ACC_DEPART (DEP_NO, DEP_NAME) values ('D02', 'sales');\n"
            "insert into BANK_ACCOUNT (ACNT_ID, ACNT_NO) values ('A01', '012-345');\n"
            "insert into CHKPAY (ID, ACNT_ID, CHK_TYPE, KEYINTIME) values ('B001', 'A01', '5', "
            "'1');\n"
            "insert into CHKPAY (ID, ACNT_ID, CHK_TYPE, KEYINTIME, RCVDATE, EXPDATE, ADVDATE) "
            "values ('C200', 'A01', '0', '2', '2007/10/01', '2007/12/31', '2007/12/25');\n"
            "insert into CHKPAYBK (ID, KEYINTIME, CHK_TYPE, DEP_NO, MEMO, RCVDATE, EXPDATE, "
            "ADVDATE, CHG_DATE) values ('B001', '2007010100000000', '0', 'D01', 'as read', "
            "'2007/01/02', '2007/02/03', '2007/03/04', '2007/01/02');\n"
            "insert into ACC_MAST (MASTERBILLID) values ('V001');\n"
            "insert into ACC_MAIN (MASTERBILLID, ITEM_NO, SOURCE_ID, SOURCE_FLAG) values ('V001', "
            "1, 'B001', 'Y');\n"
            "insert into ACC_MAIN (MASTERBILLID, ITEM_NO, SOURCE_ID, SOURCE_FLAG) values ('V001', "
            "2, 'B001', 'Y');");
        a = std::make_unique<Clerk>(database, "U01", true);
        b = std::make_unique<Clerk>(database, "U02", false);
    }

    std::vector<std::string> stored(const std::string& statement) {
        return rows(*connection, statement);
    }
    TempDatabase database{data::schemaDdl(), Engine::Server};
    std::unique_ptr<sql::Connection> connection = database.connect();
    std::unique_ptr<Clerk> a, b;
};

constexpr const char* kChangedMeanwhile =
    "交易失敗..!\n此筆資料已被其他使用者修改，請按「還原」再按「更新」讀取最新資料後重新輸入";
constexpr const char* kDeletedMeanwhile =
    "交易失敗..!\n此筆資料已被其他使用者刪除，請按「還原」再按「更新」讀取最新資料";

// A and B edit the same record; A saves first. B's save writes nothing (no unlink with B's
// switch off), and B's typing stays in the window to be entered again.
TEST_F(TwoClerks, ASaveOverAnotherClerksSaveIsRefused) {
    a->edit("B001");
    b->edit("B001");
    a->set("MEMO", "A's memo");
    a->doubles.boxes.answer(DialogButton::No);  // not transferred again
    a->save();
    ASSERT_EQ(a->texts(), std::vector<std::string>{"傳票已拋轉是否確定重拋. now?"});
    b->set("MEMO", "B's memo");
    b->set("DEP_NO", "D02");
    b->doubles.boxes.answer(DialogButton::Ok);
    b->save();

    EXPECT_EQ(b->texts(), std::vector<std::string>{kChangedMeanwhile});
    EXPECT_EQ(b->data().state(), DatasetState::Edit);
    EXPECT_EQ(b->value("MEMO"), "B's memo");
    EXPECT_EQ(b->value("DEP_NO"), "D02");
    EXPECT_EQ(stored("select MEMO, DEP_NO from CHKPAYBK"),
              std::vector<std::string>{"A's memo|D01"});
    EXPECT_EQ(stored("select count(*) from ACC_MAIN where MASTERBILLID = 'V001'"),
              std::vector<std::string>{"2"});
    EXPECT_NE(readBytes(b->folder.path() / "ChkPayBk.log")
                  .find("U02 FormChkPayBk save B001: 此筆資料已被其他使用者修改，請按「更新」讀取"
                        "最新資料 (Record not found or changed by another user)"),
              std::string::npos);

    // Once B has read A's save, B's own save goes through.
    b->run([&] { b->data().cancel(); });
    b->run([&] { b->data().refresh(); });
    b->edit("B001");
    EXPECT_EQ(b->value("MEMO"), "A's memo");
    b->set("DEP_NO", "D02");
    b->save();
    EXPECT_EQ(b->data().state(), DatasetState::Browse);
    EXPECT_EQ(stored("select MEMO, DEP_NO from CHKPAYBK"),
              std::vector<std::string>{"A's memo|D02"});
}

// B deletes the record with its voucher and issued cheque; A, still showing it, edits and
// saves: nothing comes back, and no transfer starts for it.
TEST_F(TwoClerks, ASaveOfARecordAnotherClerkDeletedBringsNothingBack) {
    b->doubles.boxes.answer(DialogButton::Yes);
    b->doubles.boxes.answer(DialogButton::Yes);
    b->remove("B001");
    ASSERT_EQ(b->texts().size(), 2u);
    a->edit("B001");
    a->set("MEMO", "A's memo");
    a->doubles.boxes.answer(DialogButton::Ok);
    a->save();

    EXPECT_EQ(a->texts(), std::vector<std::string>{kDeletedMeanwhile});
    EXPECT_EQ(a->data().state(), DatasetState::Edit);
    EXPECT_EQ(a->value("MEMO"), "A's memo");
    EXPECT_TRUE(a->doubles.programs.started().empty());
    EXPECT_EQ(stored("select count(*) from CHKPAYBK"), std::vector<std::string>{"0"});
    EXPECT_EQ(stored("select ID from CHKPAY"), std::vector<std::string>{"C200"});
    EXPECT_EQ(stored("select count(*) from ACC_MAIN"), std::vector<std::string>{"0"});
}

// Another clerk's deletion is under way as A saves: A's save waits for it, then finds the record
// gone and brings nothing back.
TEST_F(TwoClerks, ASaveWaitingOnAnotherClerksDeletionFindsTheRecordGone) {
    a->edit("B001");
    a->set("MEMO", "A's memo");
    auto other = database.connect();
    sql::TransactionScope deleting(*other);
    sql::executeDirect(deleting, "delete from CHKPAYBK where ID = 'B001'");
    std::thread commit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        deleting.commit();
    });
    a->doubles.boxes.answer(DialogButton::Ok);
    a->save();
    commit.join();

    EXPECT_EQ(a->texts(), std::vector<std::string>{kDeletedMeanwhile});
    EXPECT_EQ(stored("select count(*) from CHKPAYBK"), std::vector<std::string>{"0"});
    EXPECT_EQ(stored("select CHK_TYPE from CHKPAY where ID = 'B001'"),
              std::vector<std::string>{"5"});
}

// A renumbers the record to C200 while B saves it: A's save neither moves B's row nor marks
// C200 returned.
TEST_F(TwoClerks, ARenumberingOverAnotherClerksSaveIsRefused) {
    a->edit("B001");
    b->edit("B001");
    b->set("MEMO", "B's memo");
    b->save();
    a->set("ID", "C200");
    a->doubles.boxes.answer(DialogButton::Ok);
    a->save();

    EXPECT_EQ(a->texts(), std::vector<std::string>{kChangedMeanwhile});
    EXPECT_EQ(a->data().state(), DatasetState::Edit);
    EXPECT_EQ(stored("select ID, MEMO from CHKPAYBK"), std::vector<std::string>{"B001|B's memo"});
    EXPECT_EQ(stored("select ID, CHK_TYPE from CHKPAY order by ID"),
              (std::vector<std::string>{"B001|5", "C200|0"}));
}

// The unlink after a save with the switch off removes the voucher only while the record's row
// is the one that save wrote.
TEST_F(TwoClerks, TheUnlinkLeavesTheVoucherOfARowAnotherClerkChangedOrDeleted) {
    ASSERT_TRUE(b->data().locate("ID", Value{std::string("B001")}));
    const forms::RowAsRead read = b->window->rowAsRead();
    auto unlink = [&] {
        return forms::unlinkVoucher(connection->autocommit(), read, Value{"V001"});
    };

    sql::executeDirect(connection->autocommit(),
                       "update CHKPAYBK set MEMO = 'changed' where ID = 'B001'");
    EXPECT_EQ(unlink(), 1);
    sql::executeDirect(connection->autocommit(),
                       "update CHKPAYBK set MEMO = 'as read' where ID = 'B001'");
    sql::executeDirect(connection->autocommit(), "delete from CHKPAYBK");
    EXPECT_EQ(unlink(), 2);
    EXPECT_EQ(stored("select count(*) from ACC_MAIN"), std::vector<std::string>{"2"});
    EXPECT_EQ(stored("select count(*) from ACC_MAST"), std::vector<std::string>{"1"});
}

// A deletion of what another clerk changed says so and keeps the record; it writes nothing.
TEST_F(TwoClerks, ADeletionOfWhatAnotherClerkChangedKeepsTheRecord) {
    b->edit("B001");
    b->set("MEMO", "B's memo");  // B's switch is off: the voucher goes with B's save
    b->save();
    a->remove("B001");
    EXPECT_EQ(a->texts(), std::vector<std::string>{
                              "刪除失敗..!\n此筆資料已被其他使用者修改，請按「更新」讀取最新資料"});
    EXPECT_EQ(a->value("ID"), "B001");
    EXPECT_EQ(stored("select ID, MEMO from CHKPAYBK"), std::vector<std::string>{"B001|B's memo"});
    EXPECT_EQ(stored("select ID from CHKPAY order by ID"),
              (std::vector<std::string>{"B001", "C200"}));
}

// B deletes the record alone: its voucher and issued cheque stay, which A's deletion would have
// removed. A's deletion says so, removes nothing, and the record leaves A's list.
TEST_F(TwoClerks, ADeletionOfWhatAnotherClerkDeletedTakesItOffTheList) {
    b->doubles.boxes.answer(DialogButton::Yes);
    b->doubles.boxes.answer(DialogButton::No);
    b->remove("B001");
    ASSERT_EQ(b->texts().size(), 2u);
    a->doubles.boxes.answer(DialogButton::Yes);
    a->doubles.boxes.answer(DialogButton::Yes);
    a->doubles.boxes.answer(DialogButton::Ok);
    a->remove("B001");

    ASSERT_EQ(a->texts().size(), 3u);
    EXPECT_EQ(a->texts()[2], "此筆資料已被其他使用者刪除");
    EXPECT_TRUE(a->data().isEmpty());
    EXPECT_EQ(a->data().changeCount(), 0);
    EXPECT_EQ(stored("select ID, CHK_TYPE from CHKPAY order by ID"),
              (std::vector<std::string>{"B001|5", "C200|0"}));
    EXPECT_EQ(stored("select count(*) from ACC_MAIN"), std::vector<std::string>{"2"});
    EXPECT_NE(
        readBytes(a->folder.path() / "ChkPayBk.log")
            .find("U01 FormChkPayBk delete B001: 此筆資料已被其他使用者刪除，請按「更新」讀取最新"
                  "資料 (Record deleted by another user)"),
        std::string::npos);
}

// Another user holds the record's row (and its issued cheque's) in an open transaction. The save,
// the deletion and the transfer each give up within the lock timeout and a second of the key
// press (the transfer: of its start, once the program is up), saying why; entering a cheque
// number reads the held rows without waiting.
TEST_F(TwoClerks, EveryWaitForAHeldRowEndsWithinTheLockTimeout) {
    constexpr int kLockTimeout = 2;
    a = std::make_unique<Clerk>(
        database, "U01", false,
        std::vector<std::string>{"LockTimeout=" + std::to_string(kLockTimeout)});
    std::filesystem::copy_file(KEL_VORPANE, a->folder.path() / "Vorpane.exe");
    auto transfer = [&](const char* cheque) {
        return runCommand(a->folder.path(),
                          std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
                                      "./Vorpane.exe ") +
                              cheque + " Y");
    };
    // What the program takes to start, connect and refuse a cheque it does not find.
    const auto programStart = std::chrono::steady_clock::now();
    ASSERT_EQ(transfer("NONE").exitCode, 1);
    const auto startingTheProgram = std::chrono::steady_clock::now() - programStart;
    const std::string held = "此支票正由其他使用者修改，請稍後再試";
    struct Case {
        const char* action;
        std::function<void()> attempt;
        std::string shown;  // the clerk's message; none for a lookup
        std::chrono::steady_clock::duration beforeWaiting{};
    };
    const Case cases[] = {
        {"save",
         [&] {
             a->edit("B001");
             a->set("MEMO", "A's memo");
             a->save();
         },
         "交易失敗..!\n" + held},
        {"delete", [&] { a->remove("B001"); }, "刪除失敗..!\n" + held},
        {"transfer",
         [&] {
             const auto run = transfer("B001");
             EXPECT_EQ(run.exitCode, 1);
             EXPECT_NE(run.err.find("正由其他使用者修改"), std::string::npos) << run.err;
         },
         "", startingTheProgram},
        {"lookup",
         [&] {
             a->run([&] { a->data().append(); });
             a->set("ID", "C200");
             EXPECT_EQ(a->value("ACNT_ID"), "A01");
         },
         ""},
    };
    for (const auto& [action, attempt, shown, beforeWaiting] : cases) {
        SCOPED_TRACE(action);
        a->doubles.boxes.clear();
        a->doubles.boxes.clearAnswers();
        for (int i = 0; i < 3; ++i) a->doubles.boxes.answer(DialogButton::Yes);
        auto other = database.connect();
        sql::TransactionScope holding(*other);
        sql::executeDirect(holding, "update CHKPAYBK set MEMO = 'held' where ID = 'B001'");
        sql::executeDirect(holding, "update CHKPAY set MEMO = 'held'");
        const auto start = std::chrono::steady_clock::now();
        attempt();
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_LE(waited - beforeWaiting, std::chrono::seconds(kLockTimeout + 1));
        if (!shown.empty()) {
            ASSERT_FALSE(a->texts().empty());
            EXPECT_EQ(a->texts().back(), shown);
            EXPECT_GE(waited, std::chrono::seconds(kLockTimeout - 1));
        }
        a->run([&] {
            if (a->data().editing()) a->data().cancel();
        });
        holding.rollback();
        EXPECT_EQ(stored("select MEMO from CHKPAYBK"), std::vector<std::string>{"as read"});
        EXPECT_EQ(stored("select count(*) from ACC_MAIN"), std::vector<std::string>{"2"});
    }
}

// A transfer of the cheque holds its row and, a moment later, rewrites its voucher, while a save
// with the switch off (B) and then a deletion with the voucher (A) start. Each takes the cheque's
// row before its voucher, so each waits for the transfer and the transfer never waits for them:
// no deadlock, and all of it ends well inside the lock timeout with nothing of the voucher left.
TEST_F(TwoClerks, ASaveAndADeletionWaitForATransferHoldingTheChequeWithoutDeadlock) {
    std::chrono::steady_clock::duration rewriting{};
    auto transferring = [&] {
        std::promise<void> holding;
        auto held = holding.get_future();
        std::thread transfer([&, holding = std::move(holding)]() mutable {
            auto own = database.connect();
            sql::TransactionScope scope(*own);
            sql::executeDirect(scope, "update CHKPAYBK set ID = ID where ID = 'B001'");
            holding.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            const auto start = std::chrono::steady_clock::now();
            for (const char* statement :
                 {"delete from ACC_MAIN where MASTERBILLID = 'V001'",
                  "delete from ACC_MAST where MASTERBILLID = 'V001'",
                  "insert into ACC_MAIN (MASTERBILLID, ITEM_NO, SOURCE_ID, SOURCE_FLAG) values "
                  "('V001', 1, 'B001', 'Y')",
                  "insert into ACC_MAIN (MASTERBILLID, ITEM_NO, SOURCE_ID, SOURCE_FLAG) values "
                  "('V001', 2, 'B001', 'Y')",
                  "insert into ACC_MAST (MASTERBILLID) values ('V001')"})
                sql::executeDirect(scope, statement);
            rewriting = std::chrono::steady_clock::now() - start;
            scope.commit();
        });
        held.wait();
        return transfer;
    };
    const auto start = std::chrono::steady_clock::now();
    b->edit("B001");
    b->set("KIND", "07");
    std::thread transfer = transferring();
    b->save();
    transfer.join();
    EXPECT_TRUE(b->texts().empty()) << b->texts().front();
    EXPECT_LT(rewriting, std::chrono::milliseconds(200));
    EXPECT_EQ(stored("select KIND from CHKPAYBK"), std::vector<std::string>{"07"});
    EXPECT_EQ(stored("select count(*) from ACC_MAIN"), std::vector<std::string>{"0"});
    EXPECT_EQ(stored("select count(*) from ACC_MAST"), std::vector<std::string>{"0"});

    // The voucher is back, and the transfer writes it again while A deletes the record with it.
    sql::executeDirect(
        connection->autocommit(),
        "insert into ACC_MAIN (MASTERBILLID, ITEM_NO, SOURCE_ID, SOURCE_FLAG) values ('V001', 1, "
        "'B001', 'Y')");
    sql::executeDirect(connection->autocommit(),
                       "insert into ACC_MAST (MASTERBILLID) values ('V001')");
    a->run([&] { a->data().refresh(); });
    a->doubles.boxes.answer(DialogButton::Yes);
    a->doubles.boxes.answer(DialogButton::Yes);
    a->doubles.boxes.whileShown([&](const ScriptedMessageBoxes::Shown& box) {
        if (box.text == "該單已轉傳票是否一並刪除傳票") transfer = transferring();
    });
    a->remove("B001");
    transfer.join();
    EXPECT_EQ(a->texts().size(), 2u) << a->texts().back();
    EXPECT_LT(rewriting, std::chrono::milliseconds(200));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    for (const char* table : {"CHKPAYBK", "CHKPAY where ID = 'B001'", "ACC_MAIN", "ACC_MAST"})
        EXPECT_EQ(stored(std::string("select count(*) from ") + table),
                  std::vector<std::string>{"0"})
            << table;
}

// A save that fails once it has replaced the record's row rolls back before the clerk reads why:
// while the box is on screen, another user changes the row without waiting. (A renumbering whose
// removal of the old number's voucher is refused, after the row went under the new number.)
TEST_F(TwoClerks, WhileAFailedSavesBoxIsShownTheRowIsFree) {
    sql::executeDirect(connection->autocommit(), "create exception VOUCHER_KEPT 'voucher kept'");
    sql::executeDirect(
        connection->autocommit(),
        "create trigger KEEP_VOUCHER for ACC_MAIN before delete as begin exception VOUCHER_KEPT; "
        "end");
    auto params = database.params();
    params.waitOnLocks = false;
    sql::Connection other;
    other.connect(params);
    std::string otherFailure = "the box was not shown";
    b->doubles.boxes.whileShown([&](const ScriptedMessageBoxes::Shown&) {
        try {
            sql::executeDirect(other.autocommit(),
                               "update CHKPAYBK set MEMO = 'other user' where ID = 'B001'");
            otherFailure.clear();
        } catch (const Error& e) {
            otherFailure = e.what();
        }
    });
    b->edit("B001");
    b->set("ID", "C200");
    b->doubles.boxes.answer(DialogButton::Ok);
    b->save();
    ASSERT_EQ(b->texts().size(), 1u);
    EXPECT_EQ(b->texts()[0].rfind("交易失敗..!", 0), 0u) << b->texts()[0];
    EXPECT_EQ(otherFailure, "");
    EXPECT_EQ(stored("select ID, MEMO from CHKPAYBK"), std::vector<std::string>{"B001|other user"});
}

// The server dies while the clerk browses: a move shows the record's own values with its names
// empty, not the names of the record before, and says once, in the clerk's words, what
// happened. With the server back, the next move shows the names again.
TEST(LostConnection, AMoveShowsTheRecordWithoutAnotherRecordsNames) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::ensureApplication();
    PrivateServer server;
    TempDatabase database(data::schemaDdl(), Engine::Server);
    database.execute(
        "insert into SYS_FORMDATA (FORM_NAME, MASTER_TABLE) values ('FormChkPayBk', "
        "'PROVIDER');\n"
        "insert into ACC_DEPART (DEP_NO, DEP_NAME) values ('D01', 'finance');\n"
        "insert into ACC_DEPART (DEP_NO, DEP_NAME) values ('D02', 'sales');\n"
        "insert into CHKPAYBK (ID, KEYINTIME, DEP_NO) values ('B001', '1', 'D01');\n"
        "insert into CHKPAYBK (ID, KEYINTIME, DEP_NO) values ('B002', '2', 'D02');\n"
        "insert into ACC_MAIN (MASTERBILLID, SOURCE_ID, SOURCE_FLAG, REMARK) values ('V002', "
        "'B002', 'Y', 'summary');");
    Clerk clerk(database, "U01", false);
    auto& w = *clerk.window;
    clerk.run([&] { clerk.data().last(); });
    ASSERT_EQ(w.Edit1->text(), "sales");
    ASSERT_EQ(w.ED_SourceID->text(), "V002");

    server.crash();
    clerk.run([&] { clerk.data().prior(); });
    EXPECT_EQ(clerk.value("ID"), "B001");
    EXPECT_EQ(clerk.value("DEP_NO"), "D01");
    EXPECT_EQ(w.Edit1->text(), "");
    EXPECT_EQ(w.ED_SourceID->text(), "");
    EXPECT_EQ(w.ED_SourceMark->text(), "");
    EXPECT_EQ(clerk.texts(),
              std::vector<std::string>{"資料讀取失敗..!\n與資料庫伺服器的連線中斷，請稍後再試"});
    const std::string log = readBytes(clerk.folder.path() / "ChkPayBk.log");
    EXPECT_NE(log.find("U01 FormChkPayBk display B001: "), std::string::npos) << log;

    // Any other handler that meets the lost connection says so in the clerk's words too.
    clerk.run([&] { clerk.data().edit(); });
    EXPECT_EQ(clerk.texts().back(), "與資料庫伺服器的連線中斷，請稍後再試");

    server.restart();
    clerk.run([&] { clerk.data().next(); });
    EXPECT_EQ(w.Edit1->text(), "sales");
    EXPECT_EQ(w.ED_SourceMark->text(), "summary");
}

}  // namespace
}  // namespace kel::test
