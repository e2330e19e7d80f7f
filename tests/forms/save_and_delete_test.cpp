// Saving, the accounting link and deleting in the returned-cheque window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include "data/schema.h"
#include "forms/returned_cheques/FrmChkPayBk.h"
#include "platform/dbcontrols/db_grid.h"
#include "platform/sql/lookup.h"
#include "platform/sql/query.h"
#include "platform/sql/transaction_scope.h"
#include "platform/ui/application.h"
#include "platform/ui/dispatcher.h"
#include "support/fixtures.h"
#include "support/settings_files.h"
#include "support/test_doubles.h"
#include "support/window_fixture.h"

namespace kel::forms {
namespace {

using dataset::DatasetState;
using ui::DialogButton;

// First line of a failed save's message. The reason follows after a line break and differs by
// cause, so a test either compares just the beginning or appends the text it expects.
constexpr const char* kSaveFailed = "交易失敗..!";
// The three questions are compared with the whole text of a box, so the wording, dots and spaces
// here must equal the window's own.
constexpr const char* kTransferAgain = "傳票已拋轉是否確定重拋. now?";
constexpr const char* kConfirmDelete = "確定刪除該筆資料.  Exit now?";
constexpr const char* kDeleteVoucherToo = "該單已轉傳票是否一並刪除傳票";

// Department D01; issued cheques C100 and C200 (not cashed); returned cheque B001 of issued cheque
// B001 with voucher V001 (two lines and a header); the accounting link on; message boxes and
// program starts answered by the test doubles.
class SaveAndDelete : public test::WindowFixture<TFormChkPayBk> {
protected:
    SaveAndDelete() : WindowFixture("FormChkPayBk", "ID") {}

    void SetUp() override {
        WindowFixture::SetUp();
        doubles.clock.fix({2007, 11, 1, 9, 5, 7, 45});
        insert("ACC_KIND", {{"ACC_NO", "1101"}, {"ACC_NAME", "現金"}});
        insert("ACC_DEPART", {{"DEP_NO", "D01"}, {"DEP_NAME", "財務部"}});
        insert("BANK_ACCOUNT", {{"ACNT_ID", "A01"}, {"ACNT_NO", "012-345"}});
        for (const char* id : {"C100", "C200", "B001"})
            insert("CHKPAY", {{"ID", id},
                              {"ACNT_ID", "A01"},
                              {"AMOUNT", 100.0},
                              {"RATE", 1.0},
                              {"CURRAMT", 100.0},
                              {"CHK_TYPE", "0"},
                              {"RCVDATE", "2007/10/01"},
                              {"EXPDATE", "2007/12/31"},
                              {"ADVDATE", "2007/12/25"},
                              {"KEYINTIME", std::string("2007100108000000") + id}});
        insert("CHKPAYBK", {{"ID", "B001"},
                            {"KEYINTIME", "2007010100000000"},
                            {"CHK_TYPE", "0"},
                            {"ACCDESC", "舊摘要"},
                            {"RCVDATE", "2007/01/02"},
                            {"EXPDATE", "2007/02/03"},
                            {"ADVDATE", "2007/03/04"},
                            {"CHG_DATE", "2007/01/02"}});
        addVoucher("B001", "V001");
        folder.writeFile("Kelmora.ini", "[privite]\r\nUSERID=U01\r\n");
        test::writeUserFile(folder.path() / "Kelmora.dat", {{"D01", "Y", "1101"}});
        linkSwitch(true);
    }

    void addVoucher(const char* cheque, const char* voucher) {
        for (const char* line : {"1", "2"})
            insert("ACC_MAIN", {{"MASTERBILLID", voucher},
                                {"SOURCE_ID", cheque},
                                {"SOURCE_FLAG", "Y"},
                                {"REMARK", std::string("退票 ") + cheque + " " + line}});
        insert("ACC_MAST", {{"MASTERBILLID", voucher}});
    }
    void linkSwitch(bool on) {
        folder.writeFile("Bill.ini",
                         std::string("[FormChkPayBk]\r\nacc_check=") + (on ? "1" : "0") + "\r\n");
    }
    std::string query(const std::string& statement) {
        sql::Query q(*connection);
        q.setSql(statement);
        q.open(connection->readTransaction());
        return q.eof() ? "<none>" : q.text(0);
    }
    std::string count(const std::string& table, const std::string& where = "") {
        return query("select count(*) from " + table + (where.empty() ? "" : " where " + where));
    }

    std::unique_ptr<TFormChkPayBk> open() {
        auto window = WindowFixture::open();
        boxes.clear();
        return window;
    }
    // Runs a dataset operation as a button of the window does: errors shown, the silent abort
    // dropped.
    static void run(TFormChkPayBk& w, const std::function<void()>& operation) {
        ui::dispatch(&w, operation);
    }
    static void set(TFormChkPayBk& w, const char* field, const std::string& text) {
        run(w, [&] { w.CDS_ChkPay.fieldByName(field).setAsString(text); });
    }
    static void newRecord(TFormChkPayBk& w, const char* id) {
        run(w, [&] { w.CDS_ChkPay.append(); });
        set(w, "ID", id);  // copies the issued cheque
    }
    static void save(TFormChkPayBk& w) {
        run(w, [&] { w.CDS_ChkPay.post(); });
    }
    static void edit(TFormChkPayBk& w, const char* id) {
        ASSERT_TRUE(w.CDS_ChkPay.locate("ID", Value{std::string(id)}));
        run(w, [&] { w.CDS_ChkPay.edit(); });
    }
    static void remove(TFormChkPayBk& w, const char* id) {
        ASSERT_TRUE(w.CDS_ChkPay.locate("ID", Value{std::string(id)}));
        run(w, [&] { w.CDS_ChkPay.deleteRecord(); });
    }
    std::vector<std::string> idsInWindow(TFormChkPayBk& w) {
        std::vector<std::string> ids;
        for (int row = 0; row < w.CDS_ChkPay.recordCount(); ++row)
            ids.push_back(w.CDS_ChkPay.textAt(row, w.CDS_ChkPay.fieldByName("ID").index()));
        return ids;
    }

    std::vector<std::string> idsInDatabase() {
        std::vector<std::string> ids;
        sql::Query q(*connection);
        q.setSql("select ID from CHKPAYBK order by ID");
        for (q.open(connection->readTransaction()); !q.eof(); q.next()) ids.push_back(q.text(0));
        return ids;
    }

    // The database refuses a saved record of this kind, as a broken save would fail.
    // Before the window opens: its save statement, prepared as it opens, meets the table as it
    // was then, as any statement kept prepared does.
    void refuseKind(const char* kind) {
        database.execute(std::string("alter table CHKPAYBK add constraint REFUSED_KIND check (KIND "
                                     "is distinct from '") +
                         kind + "');\n");
    }

    // Streamed after an expectation, so that a failure prints the unexpected messages and not
    // merely that there were some.
    std::string shownTexts() const {
        std::string all;
        for (const auto& text : boxes.texts()) all += text + "\n";
        return all;
    }

    test::RecordingProcessStarter& starts = doubles.programs;
};

// ---- Saving ----

TEST_F(SaveAndDelete, NewRecordIsWrittenOnceMarksItsChequeAndStartsTheTransfer) {
    auto w = open();
    newRecord(*w, "C100");
    w->MaskRCVDATE->setText("2007/1 /5 ");  // one-digit month and day are written with two
    set(*w, "MEMO", "");
    save(*w);

    EXPECT_TRUE(boxes.texts().empty()) << shownTexts();
    EXPECT_EQ(w->CDS_ChkPay.state(), DatasetState::Browse);
    EXPECT_EQ(count("CHKPAYBK", "ID = 'C100'"), "1");
    // EXPDATE was copied from the issued cheque and CHG_DATE comes from the fixed clock. The
    // cleared MEMO must be stored as an empty string: in SQL a null part would make the whole
    // joined text null.
    EXPECT_EQ(query("select RCVDATE || '|' || EXPDATE || '|' || CHG_DATE || '|' || MEMO || '|' "
                    "|| CHK_TYPE from CHKPAYBK where ID = 'C100'"),
              "2007/01/05|2007/12/31|2007/11/01||0");
    // Two status fields are involved: the issued cheque goes from "0" to "5", while the returned
    // record itself keeps the "0" checked above.
    EXPECT_EQ(query("select CHK_TYPE from CHKPAY where ID = 'C100'"), "5");
    // Nothing stays pending: the record is the database's row now.
    EXPECT_EQ(w->CDS_ChkPay.changeCount(), 0);
    EXPECT_EQ(w->CDS_ChkPay.fieldByName("RCVDATE").asString(), "2007/01/05");
    // Switch on and no voucher: the transfer starts without a question, number and "Y" apart.
    ASSERT_EQ(starts.started().size(), 1u);
    EXPECT_EQ(starts.started()[0].program, folder.path() / "Vorpane.exe");
    EXPECT_EQ(starts.started()[0].arguments, (std::vector<std::string>{"C100", "Y"}));
}

TEST_F(SaveAndDelete, ResavingReplacesTheRowAndNullNumbersTakeTheirDefaults) {
    linkSwitch(false);
    auto w = open();
    edit(*w, "B001");
    // Clears the fields to null rather than to empty text or zero, the state in which the save has
    // to fill in 1 for RATE, 0 for the two amounts and an empty MEMO.
    run(*w, [&] {
        for (const char* name : {"RATE", "AMOUNT", "CURRAMT", "MEMO"})
            w->CDS_ChkPay.fieldByName(name).clear();
    });
    save(*w);
    // The second save works on the row the first one wrote. If the window still compared with the
    // values it read before the first save, it would miss the row or add another.
    edit(*w, "B001");
    save(*w);
    EXPECT_TRUE(boxes.texts().empty()) << shownTexts();
    EXPECT_EQ(count("CHKPAYBK", "ID = 'B001'"), "1");
    EXPECT_EQ(query("select RATE || '|' || AMOUNT || '|' || CURRAMT || '|' || MEMO || '|' || "
                    "coalesce(ACCDESC, 'null') from CHKPAYBK"),
              "1.000000000000000|0.000000000000000|0.000000000000000||null");
    // The reload the change log would refuse works after a save.
    run(*w, [&] { w->CDS_ChkPay.refresh(); });
    EXPECT_TRUE(boxes.texts().empty()) << shownTexts();
}

TEST_F(SaveAndDelete, RenumberingASavedRecordMovesItsRowAndRemovesTheOldNumbersVoucher) {
    addVoucher("C100", "V100");
    refuseKind("07");
    auto w = open();
    edit(*w, "B001");
    set(*w, "ID", "C200");
    // The voucher goes with the save's transaction: a save that fails keeps it.
    set(*w, "KIND", "07");
    boxes.answer(DialogButton::Ok);
    save(*w);
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_TRUE(boxes.texts()[0].starts_with(kSaveFailed)) << shownTexts();
    EXPECT_EQ(count("ACC_MAIN", "MASTERBILLID = 'V001'"), "2");
    EXPECT_EQ(count("ACC_MAST", "MASTERBILLID = 'V001'"), "1");
    EXPECT_EQ(query("select ID from CHKPAYBK"), "B001");

    boxes.clear();
    set(*w, "KIND", "01");
    save(*w);
    EXPECT_TRUE(boxes.texts().empty()) << shownTexts();
    EXPECT_EQ(query("select list(ID) from CHKPAYBK"), "C200");
    EXPECT_EQ(idsInWindow(*w), (std::vector<std::string>{"C200"}));
    EXPECT_EQ(count("ACC_MAIN", "MASTERBILLID = 'V001'"), "0");
    EXPECT_EQ(count("ACC_MAST", "MASTERBILLID = 'V001'"), "0");
    EXPECT_EQ(count("ACC_MAIN", "MASTERBILLID = 'V100'"), "2");  // another cheque's stays
    EXPECT_EQ(count("ACC_MAST", "MASTERBILLID = 'V100'"), "1");
    // The old issued cheque keeps its status, as a deletion leaves it.
    EXPECT_EQ(query("select list(ID || CHK_TYPE) from (select ID, CHK_TYPE from CHKPAY order "
                    "by ID)"),
              "B0010,C1000,C2005");
}

// One record per cheque: a number that another record holds is refused wherever it is typed,
// and the window's list and the register hold the same numbers, each once, after every step.
TEST_F(SaveAndDelete, ANumberAnotherRecordHoldsIsRefusedAndTheListFollowsTheRegister) {
    constexpr const char* kInRegister = "該支票已登錄退票..!";
    auto w = open();
    // Types a number that is taken and answers the warning. The field must fall back to what it
    // held before: "" in a new record, the old number in an edited one.
    auto refused = [&](const char* id, const char* kept) {
        boxes.answer(DialogButton::Ok);
        set(*w, "ID", id);
        EXPECT_EQ(value(*w, "ID"), kept);
    };
    // The field warned holds the exact box texts of the step, so an additional question fails it
    // too. The field ids is the register after the step, in sorted order.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> warned;
        std::vector<std::string> ids;
    };
    // The steps share one window and one database, and each starts from the ids its predecessor
    // left: C100 is free in the fifth step because the fourth renumbered it to C200. Moving or
    // removing a step changes what the later ones must expect.
    const Step steps[] = {
        {"new C100",
         [&] {
             newRecord(*w, "C100");
             save(*w);
         },
         {},
         {"B001", "C100"}},
        {"new record typed B001, cancelled",
         [&] {
             run(*w, [&] { w->CDS_ChkPay.append(); });
             refused("B001", "");
             run(*w, [&] { w->CDS_ChkPay.cancel(); });
         },
         {kInRegister},
         {"B001", "C100"}},
        {"C100 typed over with B001, saved as it was",
         [&] {
             edit(*w, "C100");
             set(*w, "MEMO", "kept");
             refused("B001", "C100");
             save(*w);
             EXPECT_EQ(query("select MEMO from CHKPAYBK where ID = 'C100'"), "kept");
         },
         {kInRegister},
         {"B001", "C100"}},
        {"C100 renumbered to the free C200",
         [&] {
             edit(*w, "C100");
             set(*w, "ID", "C200");
             save(*w);
         },
         {},
         {"B001", "C200"}},
        {"new record typed C200, then the free C100",
         [&] {
             // Not newRecord(), because the first number typed is to be refused and its warning
             // needs an answer queued beforehand, which refused() does. The record stays in Insert
             // and then takes C100.
             run(*w, [&] { w->CDS_ChkPay.append(); });
             refused("C200", "");
             set(*w, "ID", "C100");
             save(*w);
         },
         {kInRegister},
         {"B001", "C100", "C200"}},
        {"C200 deleted", [&] { remove(*w, "C200"); }, {}, {"B001", "C100"}},
        {"B001 typed over with C100, then the free C200",
         [&] {
             // B001 has the voucher V001, but saving under C200 asks nothing about a transfer: the
             // voucher belongs to the old number and C200 has none.
             edit(*w, "B001");
             refused("C100", "B001");
             set(*w, "ID", "C200");
             save(*w);
         },
         {kInRegister},
         {"C100", "C200"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        boxes.clear();
        step.act();
        EXPECT_EQ(boxes.texts(), step.warned);
        EXPECT_EQ(w->CDS_ChkPay.state(), DatasetState::Browse);
        // New and renumbered rows may stand anywhere in the window's list, so it is sorted before
        // the comparison; the register is already read in the order of ID.
        std::vector<std::string> listed = idsInWindow(*w);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, step.ids);
        EXPECT_EQ(idsInDatabase(), step.ids);
    }
}

TEST_F(SaveAndDelete, ANumberAnotherUserSavedMeanwhileIsRefusedAtTheSave) {
    auto w = open();
    newRecord(*w, "C100");
    // The row arrives over another connection after the number was typed and found free, so the
    // check at typing cannot have caught it. The save has to find it.
    insert("CHKPAYBK", {{"ID", "C100"}, {"KEYINTIME", "1"}, {"MEMO", "another user's"}});
    boxes.answer(DialogButton::Ok);
    save(*w);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"該支票已登錄退票..!"});
    EXPECT_EQ(w->CDS_ChkPay.state(), DatasetState::Insert);
    // One memo in the list shows both that the other user's row was not overwritten and that no
    // second C100 row was added.
    EXPECT_EQ(query("select list(MEMO) from CHKPAYBK where ID = 'C100'"), "another user's");
    EXPECT_EQ(query("select CHK_TYPE from CHKPAY where ID = 'C100'"), "0");
}

TEST_F(SaveAndDelete, FailedSaveKeepsTheRecordBeingEditedAndRunsNoLink) {
    linkSwitch(false);
    refuseKind("07");
    auto w = open();
    edit(*w, "B001");
    set(*w, "KIND", "07");
    boxes.answer(DialogButton::Ok);
    save(*w);
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{std::string(kSaveFailed) +
                                       "\n原因已記錄於 ChkPayBk.log，請洽系統管理員"});
    EXPECT_EQ(w->CDS_ChkPay.state(), DatasetState::Edit);
    EXPECT_EQ(w->CDS_ChkPay.fieldByName("KIND").asString(), "07");
    // The database is as before, voucher included (the switch is off and would remove it).
    EXPECT_EQ(query("select coalesce(KIND, 'null') || ACCDESC from CHKPAYBK"), "null舊摘要");
    EXPECT_EQ(count("ACC_MAIN"), "2");
    EXPECT_FALSE(w->SQLConnection2.inTransaction());

    // Cancelled, the record shows what the database holds.
    run(*w, [&] { w->CDS_ChkPay.cancel(); });
    EXPECT_EQ(w->CDS_ChkPay.fieldByName("KIND").asString(), "");
    EXPECT_TRUE(starts.started().empty());
}

TEST_F(SaveAndDelete, SaveOfANumberWithoutIssuedChequeSucceeds) {
    auto w = open();
    edit(*w, "B001");
    run(*w, [&] { w->CDS_ChkPay.fieldByName("ID").setAsString("B001"); });
    sql::executeDirect(connection->autocommit(), "delete from CHKPAY where ID = 'B001'");
    save(*w);
    EXPECT_EQ(count("CHKPAYBK", "ID = 'B001'"), "1");
}

// ---- Cheque numbers as the clerk types them ----

// A number typed with blanks around it is the issued cheque's number, byte for byte, in the
// register and for the transfer. Its record deleted, the issued cheque stays returned; entered
// again, the cheque makes a record not cashed, as at its first return, which can be deleted.
TEST_F(SaveAndDelete, ATypedNumberIsTakenWithoutBlanksAndItsChequeCanBeReturnedAgain) {
    auto w = open();
    QApplication::setActiveWindow(w.get());
    for (const char* typed : {"C100 ", " C100", " C100  "}) {
        SCOPED_TRACE(std::string("typed '") + typed + "'");
        QTest::keyClick(w.get(), Qt::Key_F5);
        ASSERT_TRUE(w->bsSkinDBEdit4->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(value(*w, "ID"), "C100");
        EXPECT_EQ(value(*w, "CHK_TYPE"), "0");
        QTest::keyClick(w.get(), Qt::Key_F8);
        EXPECT_TRUE(boxes.texts().empty()) << shownTexts();
        EXPECT_EQ(query("select list('[' || ID || ']' || CHK_TYPE) from CHKPAYBK where ID "
                        "starting with 'C'"),
                  "[C100]0");
        EXPECT_EQ(query("select CHK_TYPE from CHKPAY where ID = 'C100'"), "5");
        EXPECT_EQ(starts.started().back().arguments, (std::vector<std::string>{"C100", "Y"}));

        QTest::keyClick(w.get(), Qt::Key_F6);
        EXPECT_TRUE(boxes.texts().empty()) << shownTexts();
        EXPECT_EQ(count("CHKPAYBK", "ID starting with 'C'"), "0");
        EXPECT_EQ(query("select CHK_TYPE from CHKPAY where ID = 'C100'"), "5");
    }
}

// Rows an earlier version stored with blanks around the number. Saved, one with a trailing
// blank is stored and transferred without it: the server finds the two equal. Renumbered to the
// issued cheque's number, the record keeps the cheque's voucher; each is deleted as any other.
TEST_F(SaveAndDelete, ARowStoredWithBlanksAroundItsNumberCanBeSavedRenumberedAndDeleted) {
    insert("CHKPAY", {{"ID", "C300"}, {"ACNT_ID", "A01"}, {"KEYINTIME", "2007100108000000C300"}});
    sql::executeDirect(connection->autocommit(),
                       "update CHKPAY set CHK_TYPE = '5' where ID starting with 'C'");
    insert("CHKPAYBK", {{"ID", "C100 "}, {"KEYINTIME", "2007010200000000"}, {"CHK_TYPE", "0"}});
    insert("CHKPAYBK", {{"ID", " C200"}, {"KEYINTIME", "2007010300000000"}, {"CHK_TYPE", "0"}});
    insert("CHKPAYBK", {{"ID", "C300 "}, {"KEYINTIME", "2007010400000000"}, {"CHK_TYPE", "0"}});
    addVoucher("C100", "V100");
    auto w = open();
    QApplication::setActiveWindow(w.get());

    ASSERT_TRUE(w->CDS_ChkPay.locate("ID", Value{std::string("C300 ")}));
    QTest::keyClick(w.get(), Qt::Key_F7);
    w->DBMemo1->setFocus();
    QTest::keyClicks(w->DBMemo1, "x");
    QTest::keyClick(w.get(), Qt::Key_F8);
    EXPECT_TRUE(boxes.texts().empty()) << shownTexts();
    EXPECT_EQ(query("select list('[' || ID || ']' || MEMO) from CHKPAYBK where ID containing "
                    "'C300'"),
              "[C300]x");
    EXPECT_EQ(value(*w, "ID"), "C300");
    EXPECT_EQ(starts.started().back().arguments, (std::vector<std::string>{"C300", "Y"}));

    ASSERT_TRUE(w->CDS_ChkPay.locate("ID", Value{std::string("C100 ")}));
    QTest::keyClick(w.get(), Qt::Key_F7);
    w->bsSkinDBEdit4->setFocus();
    w->bsSkinDBEdit4->selectAll();
    QTest::keyClicks(w->bsSkinDBEdit4, "C100");
    QTest::keyClick(w->bsSkinDBEdit4, Qt::Key_Tab);
    EXPECT_TRUE(boxes.texts().empty()) << shownTexts();
    boxes.answer(DialogButton::No);  // not transferred again
    QTest::keyClick(w.get(), Qt::Key_F8);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{kTransferAgain});
    EXPECT_EQ(query("select list('[' || ID || ']' || CHK_TYPE) from CHKPAYBK where ID "
                    "containing 'C100'"),
              "[C100]0");
    EXPECT_EQ(count("ACC_MAIN", "MASTERBILLID = 'V100'"), "2");

    boxes.clear();
    boxes.answer(DialogButton::Yes);  // delete the record
    boxes.answer(DialogButton::No);   // and keep the voucher
    QTest::keyClick(w.get(), Qt::Key_F6);
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{kConfirmDelete, kDeleteVoucherToo}));
    EXPECT_EQ(count("CHKPAYBK", "ID containing 'C100'"), "0");
    EXPECT_EQ(count("ACC_MAIN", "MASTERBILLID = 'V100'"), "2");

    boxes.clear();
    ASSERT_TRUE(w->CDS_ChkPay.locate("ID", Value{std::string(" C200")}));
    QTest::keyClick(w.get(), Qt::Key_F6);
    EXPECT_TRUE(boxes.texts().empty()) << shownTexts();
    EXPECT_EQ(idsInDatabase(), (std::vector<std::string>{"B001", "C300"}));
}

// ---- Accounting link ----

TEST_F(SaveAndDelete, SwitchOnWithAVoucherAsksBeforeTransferringAgain) {
    // Answering No comes first, and the voucher remains after it, so the second round meets the
    // same situation in a fresh window. One start in total after both rounds means that No started
    // nothing.
    for (DialogButton answer : {DialogButton::No, DialogButton::Yes}) {
        auto w = open();
        edit(*w, "B001");
        boxes.answer(answer);
        save(*w);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{kTransferAgain});
        EXPECT_EQ(w->ED_SourceID->text(), "V001");
    }
    ASSERT_EQ(starts.started().size(), 1u);
    EXPECT_EQ(starts.started()[0].arguments, (std::vector<std::string>{"B001", "Y"}));
}

TEST_F(SaveAndDelete, TheVoucherDisplayFollowsTheTransferOnceItEnds) {
    auto w = open();
    newRecord(*w, "C100");
    save(*w);
    EXPECT_EQ(w->ED_SourceID->text(), "");
    addVoucher("C100", "V200711");  // what the transfer program writes
    // Waiting this way keeps Qt's events running, so a display that refreshed too early, on a
    // timer for instance, would have had time to do so.
    QTest::qWait(300);
    EXPECT_EQ(w->ED_SourceID->text(), "") << "shown before the program ended";
    // The end of the program reaches the window through the event loop, so the next check repeats
    // until the text appears or its time runs out.
    starts.endAll();
    QTRY_COMPARE(w->ED_SourceID->text(), QString("V200711"));
    EXPECT_EQ(w->ED_SourceMark->text(), "退票 C100 1");
}

// The save reads the cheque's voucher itself: a line without a voucher number is no voucher
// (no question, the transfer starts), yet its summary shows, as a lookup would show it.
TEST_F(SaveAndDelete, TheSaveShowsTheVoucherItReadWithoutLookingItUp) {
    for (bool linked : {true, false}) {
        SCOPED_TRACE(linked);
        linkSwitch(linked);
        sql::executeDirect(connection->autocommit(), "delete from CHKPAYBK where ID = 'C100'");
        sql::executeDirect(connection->autocommit(),
                           "delete from ACC_MAIN where SOURCE_ID = 'C100'");
        insert("ACC_MAIN", {{"SOURCE_ID", "C100"}, {"SOURCE_FLAG", "Y"}, {"REMARK", "待轉"}});
        auto w = open();
        newRecord(*w, "C100");
        const int before = w->displayQueryCount();
        save(*w);
        EXPECT_TRUE(boxes.texts().empty()) << shownTexts();
        EXPECT_EQ(w->ED_SourceID->text(), "");
        EXPECT_EQ(w->ED_SourceMark->text(), "待轉");
        EXPECT_EQ(w->displayQueryCount(), before);
        EXPECT_EQ(count("ACC_MAIN", "SOURCE_ID = 'C100'"), "1");
    }
    EXPECT_EQ(starts.started().size(), 1u);
}

TEST_F(SaveAndDelete, SwitchOffRemovesTheVoucherLinesAndHeaderTogether) {
    linkSwitch(false);
    addVoucher("C200", "V002");
    // The header of the voucher V003, made below, refuses to go. The window keeps its statements
    // prepared, and a statement sees the triggers there were when it was prepared.
    sql::executeDirect(connection->autocommit(), "create exception HEADER_KEPT 'header kept'");
    sql::executeDirect(connection->autocommit(),
                       "create trigger KEEP_HEADER for ACC_MAST before delete as begin "
                       "if (old.MASTERBILLID = 'V003') then exception HEADER_KEPT; end");
    auto w = open();
    edit(*w, "B001");
    save(*w);
    ASSERT_TRUE(boxes.texts().empty()) << shownTexts();
    EXPECT_EQ(count("ACC_MAIN", "MASTERBILLID = 'V001'"), "0");
    EXPECT_EQ(count("ACC_MAST", "MASTERBILLID = 'V001'"), "0");
    EXPECT_EQ(count("ACC_MAIN"), "2");  // another cheque's voucher stays
    EXPECT_EQ(w->ED_SourceID->text(), "");
    EXPECT_TRUE(starts.started().empty());

    // Lines without their header: the lines' delete is undone with the failed header's. The
    // record is saved; the clerk reads that the voucher stays, and the log keeps the reason.
    addVoucher("B001", "V003");
    edit(*w, "B001");
    boxes.answer(DialogButton::Ok);
    save(*w);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"資料已存檔，但傳票刪除失敗..!\n原因已記錄於 "
                                                      "ChkPayBk.log，請洽系統管理員"});
    EXPECT_EQ(w->CDS_ChkPay.state(), DatasetState::Browse);
    EXPECT_NE(test::readBytes(folder.path() / "ChkPayBk.log")
                  .find("U01 FormChkPayBk voucher-removal B001: "),
              std::string::npos);
    EXPECT_NE(test::readBytes(folder.path() / "ChkPayBk.log").find("header kept"),
              std::string::npos);
    EXPECT_EQ(count("ACC_MAIN", "MASTERBILLID = 'V003'"), "2");
    EXPECT_FALSE(w->SQLConnection1.inTransaction());
}

TEST_F(SaveAndDelete, RecordFromAnotherDocumentRunsNoLink) {
    linkSwitch(false);
    auto w = open();
    edit(*w, "B001");
    set(*w, "SOURCEID", "X1");
    save(*w);
    // With the switch off a normal save would have removed V001. A filled SOURCEID alone turns the
    // link off for this record, while the record itself is still saved.
    EXPECT_EQ(count("ACC_MAIN", "MASTERBILLID = 'V001'"), "2");
    EXPECT_EQ(query("select SOURCEID from CHKPAYBK"), "X1");
}

// ---- Deleting ----

TEST_F(SaveAndDelete, DeletionFollowsStatusVoucherAndAnswers) {
    struct Case {
        const char* name;
        const char* chkType;
        bool voucher;
        bool nullVoucherNumber;
        std::vector<DialogButton> answers;
        std::vector<std::string> asked;
        bool recordGone, voucherGone, chequeGone;
    };
    const Case cases[] = {
        {"cashed", "2", true, false, {}, {"支票已兌現不可刪除..!"}, false, false, false},
        {"returned", "5", false, false, {}, {"支票已兌現不可刪除..!"}, false, false, false},
        {"no status", "", false, false, {}, {"支票已兌現不可刪除..!"}, false, false, false},
        {"no voucher", "0", false, false, {}, {}, true, false, false},
        {"null voucher number", "0", false, true, {}, {}, true, false, false},
        {"voucher, no",
         "0",
         true,
         false,
         {DialogButton::No},
         {kConfirmDelete},
         false,
         false,
         false},
        {"voucher, yes, yes",
         "0",
         true,
         false,
         {DialogButton::Yes, DialogButton::Yes},
         {kConfirmDelete, kDeleteVoucherToo},
         true,
         true,
         true},
        {"voucher, yes, no",
         "0",
         true,
         false,
         {DialogButton::Yes, DialogButton::No},
         {kConfirmDelete, kDeleteVoucherToo},
         true,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql::executeDirect(connection->autocommit(), "delete from ACC_MAIN");
        sql::executeDirect(connection->autocommit(), "delete from ACC_MAST");
        sql::executeDirect(connection->autocommit(), "delete from CHKPAYBK");
        sql::executeDirect(connection->autocommit(), "delete from CHKPAY where ID = 'B001'");
        insert("CHKPAY", {{"ID", "B001"}, {"KEYINTIME", "1"}});
        insert("CHKPAYBK", {{"ID", "B001"}, {"KEYINTIME", "1"}, {"CHK_TYPE", c.chkType}});
        if (c.voucher) addVoucher("B001", "V001");
        if (c.nullVoucherNumber) insert("ACC_MAIN", {{"SOURCE_ID", "B001"}, {"SOURCE_FLAG", "Y"}});
        const std::string cheques = count("CHKPAY");
        auto w = open();
        for (DialogButton answer : c.answers) boxes.answer(answer);
        if (c.chkType != std::string("0")) boxes.answer(DialogButton::Ok);
        remove(*w, "B001");
        EXPECT_EQ(boxes.texts(), c.asked);
        EXPECT_EQ(count("CHKPAYBK"), c.recordGone ? "0" : "1");
        EXPECT_EQ(w->CDS_ChkPay.recordCount(), c.recordGone ? 0 : 1);
        if (c.voucher) {
            EXPECT_EQ(count("ACC_MAIN"), c.voucherGone ? "0" : "2");
            EXPECT_EQ(count("ACC_MAST"), c.voucherGone ? "0" : "1");
        }
        EXPECT_EQ(count("CHKPAY", "ID = 'B001'"), c.chequeGone ? "0" : "1");
        EXPECT_EQ(std::stoi(count("CHKPAY")), std::stoi(cheques) - (c.chequeGone ? 1 : 0));
    }
}

// A voucher number that another document also uses: the cheque's lines go, the other
// document's line and the header it still needs stay.
TEST_F(SaveAndDelete, RemovingTheVoucherOfASharedNumberKeepsTheOtherDocumentsLines) {
    // The switch-off unlink of a save, then the deletion.
    linkSwitch(false);
    const std::function<void(TFormChkPayBk&)> removals[] = {
        [](TFormChkPayBk& w) {
            edit(w, "B001");
            save(w);
        },
        [this](TFormChkPayBk& w) {
            boxes.answer(DialogButton::Yes);
            boxes.answer(DialogButton::Yes);
            remove(w, "B001");  // last: the record goes
        },
    };
    for (const auto& removal : removals) {
        sql::executeDirect(connection->autocommit(), "delete from ACC_MAIN");
        sql::executeDirect(connection->autocommit(), "delete from ACC_MAST");
        addVoucher("B001", "V001");
        insert("ACC_MAIN", {{"MASTERBILLID", "V001"}, {"SOURCE_ID", "X9"}, {"SOURCE_FLAG", "Z"}});
        auto w = open();
        removal(*w);
        EXPECT_EQ(query("select list(SOURCE_ID) from ACC_MAIN where MASTERBILLID = 'V001'"), "X9")
            << shownTexts();
        EXPECT_EQ(count("ACC_MAST", "MASTERBILLID = 'V001'"), "1");
    }
}

TEST_F(SaveAndDelete, FailedDeletionKeepsVoucherChequeAndRecordAndSaysWhy) {
    auto w = open();
    // Another user changed the row since it was read: the deletion cannot find it.
    sql::executeDirect(connection->autocommit(),
                       "update CHKPAYBK set KIND = '09' where ID = 'B001'");
    boxes.answer(DialogButton::Yes);
    boxes.answer(DialogButton::Yes);
    remove(*w, "B001");
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[2].kind, test::ScriptedMessageBoxes::Kind::Error);
    EXPECT_EQ(boxes.shown()[2].text,
              "刪除失敗..!\n此筆資料已被其他使用者修改，請按「更新」讀取最新資料");
    EXPECT_EQ(idsInWindow(*w), (std::vector<std::string>{"B001"}));
    EXPECT_EQ(w->CDS_ChkPay.fieldByName("ID").asString(), "B001");
    EXPECT_EQ(count("CHKPAYBK"), "1");
    EXPECT_EQ(count("ACC_MAIN"), "2");
    EXPECT_EQ(count("ACC_MAST"), "1");
    EXPECT_EQ(count("CHKPAY", "ID = 'B001'"), "1");
    EXPECT_FALSE(w->SQLConnection1.inTransaction());
}

TEST_F(SaveAndDelete, AnUndoneDeletionShowsTheRecordWhereItWas) {
    for (const char* id : {"C100", "C200"})
        insert(
            "CHKPAYBK",
            {{"ID", id}, {"KEYINTIME", std::string("2007020100000000") + id}, {"CHK_TYPE", "0"}});
    auto w = open();
    // The register's grid, as the search shows it.
    dbcontrols::DBGrid grid;
    grid.setDataSource(&w->DataSource1);
    auto* model = grid.tableModel();
    auto idAt = [&](int row) {
        int idColumn = 0;
        while (model->fieldAt(idColumn)->name() != "ID") ++idColumn;
        return model->index(row, idColumn).data().toString().toStdString();
    };
    auto shown = [&] {
        std::vector<std::string> ids;
        for (int row = 0; row < model->rowCount(); ++row) ids.push_back(idAt(row));
        return ids;
    };
    const std::vector<std::string> all{"B001", "C100", "C200"};
    ASSERT_EQ(shown(), all);
    // The rows the grid is told are new: the view keeps every other row where it was.
    std::vector<std::string> announced;
    QObject::connect(model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) {
                         for (int row = first; row <= last; ++row) announced.push_back(idAt(row));
                     });

    // Another user changed C100 since it was read: the deletion cannot find it and is undone.
    sql::executeDirect(connection->autocommit(),
                       "update CHKPAYBK set KIND = '09' where ID = 'C100'");
    ASSERT_TRUE(w->CDS_ChkPay.locate("ID", Value{std::string("C100")}));
    run(*w, [&] { w->CDS_ChkPay.deleteRecord(); });
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(shown(), all);
    for (const std::string& id : announced) EXPECT_EQ(id, "C100");
    EXPECT_EQ(idsInWindow(*w), all);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    EXPECT_EQ(value(*w, "ID"), "C100");
}

TEST_F(SaveAndDelete, AnySequenceOfSavesAndDeletionsLeavesTheWindowsRows) {
    linkSwitch(false);
    auto w = open();
    newRecord(*w, "C100");
    save(*w);
    newRecord(*w, "C200");
    save(*w);
    remove(*w, "C100");  // saved in this window, then deleted
    edit(*w, "C200");
    set(*w, "KIND", "03");
    save(*w);
    // Of the three records only B001 has a voucher, so its deletion alone brings the two
    // questions.
    boxes.answer(DialogButton::Yes);
    boxes.answer(DialogButton::Yes);
    remove(*w, "B001");
    boxes.clear();
    // C100 was deleted from this window a few steps earlier. Its number must be free again, and no
    // trace of the old row may disturb the new save.
    newRecord(*w, "C100");
    save(*w);
    EXPECT_TRUE(boxes.texts().empty()) << shownTexts();
    // Each entry is the number followed by KIND: C100 with none, then C200 with "03" gives
    // "C20003". B001 is missing because it was deleted.
    EXPECT_EQ(query("select list(ID || KIND, ',') from (select ID, coalesce(KIND, '') KIND from "
                    "CHKPAYBK order by ID)"),
              "C100,C20003");
    EXPECT_EQ(w->CDS_ChkPay.changeCount(), 0);
}

// ---- Edits start only from changed values ----

TEST_F(SaveAndDelete, FocusMovesThroughThePayeeTitleStartNoEdit) {
    // B001's payee title is one of its supplier's two titles, so the combo's text matches an item.
    insert("PROVIDER", {{"PROVIDER_ID", "P01"},
                        {"PAGE_TITLE1", "大同五金股份有限公司"},
                        {"PAGE_TITLE2", "大同五金行"}});
    sql::executeDirect(
        connection->autocommit(),
        "update CHKPAYBK set PROVIDER_ID = 'P01', CHKTITLE = (select PAGE_TITLE2 from PROVIDER)");
    constexpr const char* kBrowsing = "資料檢視狀態...";
    auto clickInto = [](QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); };
    // A box of the window takes the focus from the window while it shows, as a real one does.
    QWidget box;
    auto showBox = [&box](TFormChkPayBk& w) {
        box.show();
        QApplication::setActiveWindow(&box);
        QApplication::setActiveWindow(&w);
    };
    struct Case {
        const char* keys;
        Qt::Key endEdit;  // after F7
        bool comboFocusedWhileSaving;
    };
    const Case cases[] = {
        {"F7 F9", Qt::Key_F9, false},
        {"F7 F8", Qt::Key_F8, false},
        {"F7 F8, the question shown while the combo has the focus", Qt::Key_F8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        auto w = open();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(w->CDS_ChkPay.locate("ID", Value{std::string("B001")}));
        boxes.whileShown([&](const test::ScriptedMessageBoxes::Shown&) { showBox(*w); });
        if (c.endEdit == Qt::Key_F8) boxes.answer(DialogButton::No);  // not transferred again
        QTest::keyClick(w.get(), Qt::Key_F7);
        if (c.comboFocusedWhileSaving) clickInto(w->DBComboBox1->lineEdit());
        QTest::keyClick(w.get(), c.endEdit);
        EXPECT_EQ(w->bsSkinStatusPanel1->caption(), kBrowsing);
        clickInto(w->DBComboBox1->lineEdit());
        EXPECT_TRUE(w->DBComboBox1->lineEdit()->hasFocus());
        clickInto(w->DBMemo1->viewport());
        EXPECT_FALSE(w->DBComboBox1->lineEdit()->hasFocus());
        EXPECT_EQ(w->CDS_ChkPay.state(), DatasetState::Browse);
        EXPECT_EQ(w->bsSkinStatusPanel1->caption(), kBrowsing);
        EXPECT_EQ(w->CDS_ChkPay.fieldByName("CHKTITLE").asString(), "大同五金行");
        boxes.whileShown({});
        boxes.clear();
    }
}

// ---- Waiting for another user ----

// Another user holds the record's row in an open transaction. The save, the deletion and the
// transfer each wait at most the lock timeout, then fail saying why (in the clerk's box and in
// the log beside the program) and leave the database as it was; the window keeps the record.
TEST_F(SaveAndDelete, WorkMeetingARowAnotherUserHoldsEndsAtTheLockTimeout) {
    linkSwitch(false);
    insert("CHKPAYBK", {{"ID", "B003"},
                        {"KEYINTIME", "2007010300000000"},
                        {"CHK_TYPE", "0"},
                        {"RCVDATE", "2007/01/02"},
                        {"EXPDATE", "2007/02/03"},
                        {"ADVDATE", "2007/03/04"},
                        {"CHG_DATE", "2007/01/02"}});
    folder.writeConnections(database.path().string(), {"LockTimeout=1"});
    const std::string reason = "此支票正由其他使用者修改，請稍後再試";
    struct Case {
        const char* action;
        std::function<void(TFormChkPayBk&)> attempt;
        std::function<void(TFormChkPayBk&)> outcome;
    };
    const Case cases[] = {
        {"save",
         [](TFormChkPayBk& w) {
             edit(w, "B003");
             set(w, "KIND", "07");
             save(w);
         },
         [&](TFormChkPayBk& w) {
             EXPECT_EQ(boxes.texts(),
                       std::vector<std::string>{std::string(kSaveFailed) + "\n" + reason});
             EXPECT_EQ(w.CDS_ChkPay.state(), DatasetState::Edit);
             EXPECT_EQ(w.CDS_ChkPay.fieldByName("KIND").asString(), "07");
         }},
        {"delete", [](TFormChkPayBk& w) { remove(w, "B003"); },
         [&](TFormChkPayBk& w) {
             ASSERT_EQ(boxes.shown().size(), 1u);
             EXPECT_EQ(boxes.shown()[0].kind, test::ScriptedMessageBoxes::Kind::Error);
             EXPECT_EQ(boxes.shown()[0].text, "刪除失敗..!\n" + reason);
             EXPECT_EQ(w.CDS_ChkPay.fieldByName("ID").asString(), "B003");
         }},
        {"transfer",
         [&](TFormChkPayBk&) {
             std::filesystem::copy_file(KEL_VORPANE, folder.path() / "Vorpane.exe");
             const auto run =
                 test::runCommand(folder.path(),
                                  "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
                                  "./Vorpane.exe B003 Y");
             EXPECT_EQ(run.exitCode, 1);
             EXPECT_NE(run.err.find("正由其他使用者修改"), std::string::npos) << run.err;
         },
         [](TFormChkPayBk&) {}},
    };
    for (const auto& [action, attempt, outcome] : cases) {
        SCOPED_TRACE(action);
        auto w = open();
        auto other = database.connect();
        std::optional<sql::TransactionScope> holding(*other);
        sql::execute(*holding, "update CHKPAYBK set MEMO = 'held' where ID = 'B003'");
        boxes.answer(DialogButton::Ok);
        attempt(*w);
        outcome(*w);
        holding.reset();
        EXPECT_EQ(count("CHKPAYBK", "ID = 'B003' and KIND is null"), "1");
        EXPECT_EQ(count("ACC_MAIN", "SOURCE_ID = 'B003'"), "0");
        const std::string log = test::readBytes(
            folder.path() / (std::string(action) == "transfer" ? "Vorpane.log" : "ChkPayBk.log"));
        EXPECT_NE(log.find("B003"), std::string::npos) << log;
        EXPECT_NE(log.find("lock time-out"), std::string::npos) << log;
    }
    // Dated as the transfer's lines are, with the reason the clerk read and then the database's.
    EXPECT_THAT(test::readBytes(folder.path() / "ChkPayBk.log"),
                ::testing::ContainsRegex("\n[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{8} U01 FormChkPayBk "
                                         "delete B003: 此支票正由其他使用者修改，請稍後再試 "
                                         "\\(lock time-out"));
    EXPECT_NE(test::readBytes(folder.path() / "Vorpane.log").find("U01 Vorpane.exe transfer B003"),
              std::string::npos);
}

// Who changed which returned cheque when: one line per piece of work that succeeded, in the
// window's log and in the system log, with the voucher it concerned.
TEST_F(SaveAndDelete, EverySaveDeletionAndVoucherRemovalLeavesALine) {
    linkSwitch(false);
    auto w = open();
    boxes.answer(DialogButton::Yes);
    boxes.answer(DialogButton::Yes);
    remove(*w, "B001");  // with its voucher
    newRecord(*w, "C100");
    addVoucher("C100", "V100");
    save(*w);  // the switch is off: the voucher goes
    remove(*w, "C100");
    EXPECT_EQ(count("ACC_MAIN"), "0");
    const std::vector<std::string> expected = {
        "2007/11/01 09:05:07 U01 FormChkPayBk delete B001 voucher V001",
        "2007/11/01 09:05:07 U01 FormChkPayBk save C100 voucher V100",
        "2007/11/01 09:05:07 U01 FormChkPayBk voucher-removal C100 voucher V100",
        "2007/11/01 09:05:07 U01 FormChkPayBk delete C100 voucher -",
    };
    std::string file;
    std::vector<std::string> systemLog;
    for (const auto& line : expected) file += line + "\n";
    for (const auto& line : doubles.systemLog.lines()) {
        EXPECT_EQ(line.kind, SystemLog::Kind::Change);
        systemLog.push_back(line.text);
    }
    EXPECT_EQ(test::readBytes(folder.path() / "ChkPayBk.log"), file);
    EXPECT_EQ(systemLog, expected);
}

// A log that cannot be written (here not a regular file) is never the failure the clerk reads:
// the box gives the failure's own reason, and the line reaches the system log.
TEST_F(SaveAndDelete, AFailureTheLogCannotKeepIsShownWithItsReasonAndReachesTheSystemLog) {
    std::filesystem::create_directory(folder.path() / "ChkPayBk.log");
    folder.writeConnections(database.path().string(), {"LockTimeout=1"});
    database.execute("alter table CHKPAYBK add constraint CK_NOT_07 check (KIND <> '07');");
    struct Case {
        const char* kind;
        std::string shown;
    } cases[] = {
        {"08", std::string(kSaveFailed) + "\n此支票正由其他使用者修改，請稍後再試"},
        {"07", std::string(kSaveFailed) + "\n原因："},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto w = open();
        auto other = database.connect();
        sql::TransactionScope holding(*other);
        sql::execute(holding, "update CHKPAYBK set MEMO = 'held' where ID = 'B001'");
        edit(*w, "B001");
        set(*w, "KIND", c.kind);
        boxes.answer(DialogButton::Ok);
        if (std::string(c.kind) == "07") holding.rollback();
        doubles.systemLog.clear();
        save(*w);
        ASSERT_EQ(boxes.texts().size(), 1u);
        const std::string shown = boxes.texts()[0];
        EXPECT_TRUE(shown.starts_with(c.shown)) << shown;
        EXPECT_EQ(shown.find("ChkPayBk.log: "), std::string::npos) << shown;
        ASSERT_FALSE(doubles.systemLog.lines().empty());
        EXPECT_THAT(doubles.systemLog.lines()[0].text,
                    ::testing::StartsWith("2007/11/01 09:05:07 U01 FormChkPayBk save B001: "));
        if (std::string(c.kind) == "07") {
            EXPECT_THAT(shown, ::testing::HasSubstr("CK_NOT_07"));
            EXPECT_THAT(shown,
                        ::testing::EndsWith("請將此訊息告知系統管理員（無法寫入 ChkPayBk.log）"));
            EXPECT_THAT(doubles.systemLog.lines()[0].text, ::testing::HasSubstr("CK_NOT_07"));
        } else {
            EXPECT_EQ(shown, c.shown);
        }
        EXPECT_EQ(count("CHKPAYBK", "KIND is not null"), "0");
    }
}

// The embedded engine's file taken away from under an open window, or put back as a copy: the
// engine would go on writing into a file nobody sees again. The next save says so and writes
// nothing, into either file; so does the next move.
TEST_F(SaveAndDelete, ADatabaseFileRemovedOrReplacedIsNoticedAtTheNextSaveAndNothingIsWritten) {
    const std::filesystem::path file = database.path(), aside = file.string() + ".aside";
    insert("CHKPAYBK", {{"ID", "B002"}, {"KEYINTIME", "2007010200000000"}, {"DEP_NO", "D01"}});
    struct Case {
        const char* what;
        std::function<void()> change, undo;
    } cases[] = {
        {"removed", [&] { std::filesystem::rename(file, aside); },
         [&] { std::filesystem::rename(aside, file); }},
        {"replaced by a copy",
         [&] {
             std::filesystem::copy_file(file, aside);
             std::filesystem::rename(aside, file);
         },
         [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = open();
        edit(*w, "B001");
        set(*w, "KIND", "07");
        w->SQLConnection2.waitForBackgroundConnect();
        c.change();
        boxes.answer(DialogButton::Ok);
        save(*w);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{
                                     std::string(kSaveFailed) + "\n資料庫檔案 " + file.string() +
                                     " 已被移除或取代，未寫入任何資料；請關閉視窗，請系統管理"
                                     "員確認資料庫檔案後再重新開啟"});
        EXPECT_EQ(w->CDS_ChkPay.state(), DatasetState::Edit);
        // A move that reads the next record's names says so too.
        boxes.clear();
        boxes.answer(DialogButton::Ok);
        run(*w, [&] {
            w->CDS_ChkPay.cancel();
            w->CDS_ChkPay.next();
        });
        ASSERT_EQ(boxes.texts().size(), 1u);
        EXPECT_THAT(boxes.texts()[0], ::testing::HasSubstr(" 已被移除或取代，未寫入任何資料"));
        c.undo();
        w.reset();
        const auto now = database.connect();
        EXPECT_EQ(test::rows(*now, "select count(*) from CHKPAYBK where KIND is not null"),
                  std::vector<std::string>{"0"});
    }
}

}  // namespace
}  // namespace kel::forms
