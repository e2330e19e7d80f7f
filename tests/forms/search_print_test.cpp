#include "cheque_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <utility>

#include "forms/returned_cheques/FrmChkPayBk.h"
#include "forms/search/Getdata.h"
#include "platform/core/window_lookup.h"
#include "platform/dbcontrols/db_grid.h"
#include "platform/sql/query.h"
#include "platform/ui/speed_button.h"
#include "support/settings_files.h"
#include "support/test_doubles.h"
#include "support/virtual_display.h"

namespace kel::forms {
namespace {

using dataset::DatasetState;
using Kind = test::ScriptedMessageBoxes::Kind;
using Arguments = std::vector<std::string>;

// The window's fixture with a second supplier; every right unless a test takes one away;
// program starts and the window lookup go to test doubles.
class SearchAndPrint : public test::ChequeWindow {
protected:
    void SetUp() override {
        ChequeWindow::SetUp();
        insert("PROVIDER", {{"PROVIDER_ID", "P02"}, {"PROVIDER_NAME", "永豐紙業"}});
    }

    Arguments startedArguments() const {
        return programs.started().empty() ? Arguments{} : programs.started().back().arguments;
    }

    test::RecordingProcessStarter& programs = doubles.programs;
};

// ---- Search (F1) ----

TEST_F(SearchAndPrint, F1WithoutTheBrowseRightOpensNoDialog) {
    writePower({{"S_BROWSE", 0}});
    auto window = open();
    whenDialogShows([](TFrmgetdata& dialog) { dialog.BDCMDNOT->click(); });
    QTest::keyClick(window.get(), Qt::Key_F1);
    EXPECT_EQ(dialogsShown, 0);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"權限不足...!"});
}

// While the dialog shows the register, moving in it moves the window's record; cancelling
// leaves the window there.
TEST_F(SearchAndPrint, F1CancelledLeavesTheWindowOnTheRowLastShown) {
    auto window = open();
    whenDialogShows([&](TFrmgetdata& dialog) {
        EXPECT_EQ(window->DS_Search.dataset(), &window->CDS_ChkPay);
        dialog.dbSBtnNext->performClick();
        EXPECT_EQ(window->bsSkinDBEdit4->text(), "B002");  // the window's display follows
        dialog.BDCMDNOT->click();
    });
    QTest::keyClick(window.get(), Qt::Key_F1);
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(value(*window, "ID"), "B002");
}

// A search reads the table afresh: a cheque the register holds is located; one that another
// user returned since the window opened is not in the window's list, and nothing moves.
TEST_F(SearchAndPrint, F1SearchLocatesTheChosenChequeInTheRegister) {
    auto window = open();
    insert("CHKPAYBK", {{"ID", "B003"}, {"KEYINTIME", "2007010300000000"}});
    for (const auto& [id, expected] : {std::pair{"B002", "B002"}, std::pair{"B003", "B002"}}) {
        whenDialogShows([&, id = id](TFrmgetdata& dialog) {
            search(dialog, "支票號碼", 1, id);
            ASSERT_EQ(window->DS_Search.dataset()->fieldByName("ID").asString(), id);
            dialog.BTCMDOK->click();
        });
        window->SpeedButton1->performClick();
        EXPECT_EQ(value(*window, "ID"), expected) << id;
    }
    EXPECT_TRUE(boxes.shown().empty());
}

// A number column in exact mode matches the number the grid shows; prefix and contains, and
// exact text that is no number, still compare the server's text of it.
TEST_F(SearchAndPrint, F1ExactSearchOnANumberColumnMatchesTheNumber) {
    insert("CHKPAYBK", {{"ID", "B003"},
                        {"KEYINTIME", "2007010300000000"},
                        {"AMOUNT", 46570.0},
                        {"RATE", 32.5},
                        {"PRNONCE", int64_t{3}}});
    insert("CHKPAYBK", {{"ID", "B004"}, {"KEYINTIME", "2007010400000000"}, {"AMOUNT", 465700.0}});
    struct Case {
        const char* label;
        int mode;
        const char* text;
        std::vector<std::string> found;  // empty: nothing found
    };
    const Case cases[] = {
        {"票面金額", 0, "46570", {"B003"}},
        {"票面金額", 0, " 46570.00 ", {"B003"}},
        {"票面金額", 0, "4657", {}},
        {"票面金額", 1, "46570", {"B003", "B004"}},
        {"票面金額", 2, "4657", {"B003", "B004"}},
        {"匯率", 0, "32.5", {"B003"}},
        {"列印次數", 0, "3", {"B003"}},
        {"列印次數", 0, "3.0", {"B003"}},
    };
    auto window = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " mode " + std::to_string(c.mode) + " '" + c.text +
                     "'");
        boxes.clear();
        std::vector<std::string> found;
        whenDialogShows([&](TFrmgetdata& dialog) {
            search(dialog, c.label, c.mode, c.text);
            dataset::ClientDataset* shown = window->DS_Search.dataset();
            if (shown != &window->CDS_ChkPay)
                for (shown->first(); !shown->eof(); shown->next())
                    found.push_back(shown->fieldByName("ID").asString());
            dialog.BDCMDNOT->click();
        });
        window->SpeedButton1->performClick();
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(boxes.texts(), c.found.empty() ? std::vector<std::string>{"找不到該條件資料!"}
                                                 : std::vector<std::string>{});
    }
}

// A register longer than the rows the window reads at opening: the last-record button, F1's
// grid scrolled to its top and F1's pick reach rows not read yet, in the register's order.
TEST_F(SearchAndPrint, ALongRegisterIsReadAsTheClerkMovesAndSearches) {
    constexpr int kCheques = 450;
    auto id = [](int i) { return "R" + std::to_string(1000 + i); };
    for (int i = 0; i < kCheques; ++i)
        insert("CHKPAYBK", {{"ID", id(i)}, {"KEYINTIME", "2008" + std::to_string(100000 + i)}});
    auto window = open();
    const dataset::ClientDataset& list = window->CDS_ChkPay;
    EXPECT_LT(list.recordCount(), kCheques) << "only the first rows at opening";

    window->dbSBtnLast->performClick();
    EXPECT_EQ(value(*window, "ID"), id(kCheques - 1));
    EXPECT_LT(list.recordCount(), kCheques) << "the last rows without those before them";

    whenDialogShows([&](TFrmgetdata& dialog) {
        auto* grid = dialog.DBGrid1;
        auto* model = grid->tableModel();
        int idColumn = 0;
        while (model->fieldAt(idColumn)->name() != "ID") ++idColumn;
        for (int round = 0; model->canFetchBefore() && round < 10; ++round) {
            grid->scrollToTop();
            QApplication::processEvents();
            EXPECT_GT(grid->rowAt(0), 0) << "the rows in sight stay in sight";
        }
        ASSERT_EQ(model->rowCount(), kCheques + 2) << "the whole register";
        std::vector<std::string> ids;
        for (int row = 0; row < model->rowCount(); ++row)
            ids.push_back(model->index(row, idColumn).data().toString().trimmed().toStdString());
        EXPECT_EQ(ids.front(), "B001");
        EXPECT_EQ(ids[2], id(0));
        EXPECT_EQ(ids.back(), id(kCheques - 1));
        EXPECT_EQ(value(*window, "ID"), id(kCheques - 1)) << "scrolling moves no record";

        dialog.dbSBtnFirst->performClick();
        search(dialog, "支票號碼", 1, id(300).c_str());
        dialog.BTCMDOK->click();
    });
    window->SpeedButton1->performClick();
    EXPECT_EQ(value(*window, "ID"), id(300));
    window->dbSBtnNext->performClick();
    EXPECT_EQ(value(*window, "ID"), id(301));
}

// In F1's grid over a long register, Ctrl+End and Ctrl+Home reach the last and first record
// as the last and first buttons do, and one drag of the scroll bar to its bottom reaches the
// end, reading the last rows without those before them.
TEST_F(SearchAndPrint, F1GridReachesTheEndOfALongRegisterAtOnce) {
    constexpr int kCheques = 1000;
    auto id = [](int i) { return "R" + std::to_string(1000 + i); };
    for (int i = 0; i < kCheques; ++i)
        insert("CHKPAYBK", {{"ID", id(i)}, {"KEYINTIME", "2008" + std::to_string(100000 + i)}});
    auto window = open();
    const dataset::ClientDataset& list = window->CDS_ChkPay;
    auto shownId = [&](dbcontrols::DBGrid* grid) {
        auto* model = grid->tableModel();
        int idColumn = 0;
        while (model->fieldAt(idColumn)->name() != "ID") ++idColumn;
        return model->index(grid->currentIndex().row(), idColumn)
            .data()
            .toString()
            .trimmed()
            .toStdString();
    };
    whenDialogShows([&](TFrmgetdata& dialog) {
        dbcontrols::DBGrid* grid = dialog.DBGrid1;
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(value(*window, "ID"), id(kCheques - 1));
        EXPECT_EQ(shownId(grid), id(kCheques - 1));
        EXPECT_LT(list.recordCount(), kCheques) << "the last rows without those before them";
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(value(*window, "ID"), "B001");
        EXPECT_EQ(shownId(grid), "B001");

        QScrollBar* bar = grid->verticalScrollBar();
        ASSERT_LT(bar->maximum(), kCheques) << "only the first rows are read";
        bar->setSliderDown(true);
        bar->setValue(bar->maximum());
        bar->setSliderDown(false);
        QApplication::processEvents();
        EXPECT_EQ(value(*window, "ID"), id(kCheques - 1));
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_EQ(grid->rowAt(grid->viewport()->height() - 1), grid->tableModel()->rowCount() - 1)
            << "the last row in sight";
        EXPECT_LT(list.recordCount(), kCheques) << "no full read";
        dialog.BDCMDNOT->click();
    });
    window->SpeedButton1->performClick();
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(value(*window, "ID"), id(kCheques - 1));
    EXPECT_TRUE(boxes.shown().empty());
}

// Moving the register's record while it is edited would post it past the post right and the
// save; F1 waits, as the navigation buttons do, until the record is saved or cancelled, says
// so, and the record stays as typed.
TEST_F(SearchAndPrint, F1WhileARecordIsEditedOrInsertedLeavesItAsItIs) {
    auto window = open();
    for (auto key : {Qt::Key_F7, Qt::Key_F5}) {
        QTest::keyClick(window.get(), key);
        const DatasetState state = window->CDS_ChkPay.state();
        ASSERT_NE(state, DatasetState::Browse);
        window->DBMemo1->setFocus();
        QTest::keyClicks(window->DBMemo1, "x");
        boxes.clear();
        boxes.answer(ui::DialogButton::Ok);
        whenDialogShows([](TFrmgetdata& dialog) { dialog.BTCMDOK->click(); });
        QTest::keyClick(window.get(), Qt::Key_F1);
        EXPECT_EQ(dialogsShown, 0);
        ASSERT_EQ(boxes.texts(), std::vector<std::string>{"資料編輯中，請先儲存或還原"});
        EXPECT_EQ(boxes.shown().front().kind, Kind::Skinned);
        EXPECT_EQ(window->CDS_ChkPay.state(), state);
        EXPECT_EQ(window->DBMemo1->text(), "x");
        QTest::keyClick(window.get(), Qt::Key_F9);
    }
    EXPECT_EQ(count("select count(*) from CHKPAYBK"), 2);
}

// ---- Cheque-number lookup ----

// The list is read when the lookup first needs it and again at every use, so that cheques
// issued since are offered; picking one brings the register into editing (with the right of
// the edit or new-record button) and copies the cheque, which reaches the database only when
// the record is saved.
TEST_F(SearchAndPrint, ChequeLookupEditsOrStartsARecordWithItsRight) {
    struct Case {
        const char* description;
        bool emptyRegister;
        std::vector<std::pair<std::string, std::optional<int>>> denied;
        DatasetState state;
        std::string id;
        bool refused;
    };
    const Case cases[] = {
        {"browsed, edit right", false, {}, DatasetState::Edit, "C400", false},
        {"browsed, no edit right", false, {{"S_EDIT", 0}}, DatasetState::Browse, "B001", true},
        {"empty, insert right", true, {{"S_EDIT", 0}}, DatasetState::Insert, "C400", false},
        {"empty, no insert right", true, {{"S_INSERT", 0}}, DatasetState::Browse, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        if (c.emptyRegister) database.execute("delete from CHKPAYBK");
        writePower(c.denied);
        boxes.clear();
        auto window = open();
        EXPECT_FALSE(window->CDS_ChkPaySearch.active());
        insert("CHKPAY", {{"ID", "C400"},
                          {"ACNT_ID", "A01"},
                          {"PROVIDER_ID", "P02"},
                          {"PROVIDER_NAME", "永豐紙業"},
                          {"KEYINTIME", "20071001084000"}});
        whenDialogShows([&](TFrmgetdata& dialog) {
            EXPECT_EQ(window->DS_Search.dataset(), &window->CDS_ChkPaySearch);
            ASSERT_TRUE(window->CDS_ChkPaySearch.locate("ID", Value{std::string("C400")}));
            dialog.BTCMDOK->click();
        });
        window->bsSkinDBEdit4->button()->click();
        EXPECT_EQ(window->CDS_ChkPay.state(), c.state);
        EXPECT_EQ(value(*window, "ID"), c.id);
        EXPECT_EQ(boxes.texts(), c.refused ? std::vector<std::string>{"權限不足...!"}
                                           : std::vector<std::string>{});
        if (!c.refused) {
            EXPECT_EQ(value(*window, "PROVIDER_NAME"), "永豐紙業");
            EXPECT_EQ(value(*window, "EMPLOYEE_ID"), "U01");
            EXPECT_EQ(value(*window, "TAR_ACCNO"), "1101");
        }
        EXPECT_EQ(count("select count(*) from CHKPAYBK where ID = 'C400'"), 0);
        database.execute("delete from CHKPAY where ID = 'C400'");
    }
}

TEST_F(SearchAndPrint, ChequeLookupCancelledOrRefusedKeepsTheRecord) {
    auto window = open();
    whenDialogShows([](TFrmgetdata& dialog) { dialog.BDCMDNOT->click(); });
    window->bsSkinDBEdit4->button()->click();
    EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Browse);

    // C300's bank account is unknown: the number's check refuses it, and the record stays in
    // editing with its number.
    boxes.answer(ui::DialogButton::Ok);
    whenDialogShows([&](TFrmgetdata& dialog) {
        ASSERT_TRUE(window->CDS_ChkPaySearch.locate("ID", Value{std::string("C300")}));
        dialog.BTCMDOK->click();
    });
    window->bsSkinDBEdit4->button()->click();
    EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Edit);
    EXPECT_EQ(value(*window, "ID"), "B001");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"帳號輸入錯誤..!"});

    // B002 is another record's cheque: one record per cheque.
    insert("CHKPAY", {{"ID", "B002"}, {"ACNT_ID", "A01"}, {"KEYINTIME", "20071004080000000"}});
    boxes.clear();
    boxes.answer(ui::DialogButton::Ok);
    whenDialogShows([&](TFrmgetdata& dialog) {
        ASSERT_TRUE(window->CDS_ChkPaySearch.locate("ID", Value{std::string("B002")}));
        dialog.BTCMDOK->click();
    });
    window->bsSkinDBEdit4->button()->click();
    EXPECT_EQ(value(*window, "ID"), "B001");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"該支票已登錄退票..!"});
}

// ---- Supplier lookup ----

TEST_F(SearchAndPrint, SupplierLookupNeedsARecordInEditing) {
    auto window = open();
    whenDialogShows([](TFrmgetdata& dialog) {
        dialog.dbSBtnNext->performClick();
        dialog.BTCMDOK->click();
    });
    window->bsSkinDBEdit5->button()->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].kind, Kind::Error);
    EXPECT_EQ(boxes.shown()[0].text, "Dataset not in edit or insert mode");
    EXPECT_EQ(value(*window, "PROVIDER_ID"), "P01");
    EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Browse);
}

// The record's supplier name and payee titles follow the chosen supplier; the payee title
// itself stays. A search in the dialog reads the table afresh, so it finds a supplier added
// after the window loaded its list.
TEST_F(SearchAndPrint, SupplierLookupSetsTheSupplierWithItsNameAndTitles) {
    auto window = open();
    QTest::keyClick(window.get(), Qt::Key_F7);
    window->CDS_ChkPay.fieldByName("CHKTITLE").setAsString("大同五金行");
    insert("PROVIDER", {{"PROVIDER_ID", "P03"},
                        {"PROVIDER_NAME", "長春化工"},
                        {"PAGE_TITLE1", "長春化工股份有限公司"}});
    whenDialogShows([&](TFrmgetdata& dialog) {
        EXPECT_EQ(window->DS_Search.dataset(), &window->CDS_Fac);
        search(dialog, "廠商代號", 1, "P03");
        dialog.BTCMDOK->click();
    });
    window->bsSkinDBEdit5->button()->click();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(value(*window, "PROVIDER_ID"), "P03");
    EXPECT_EQ(value(*window, "PROVIDER_NAME"), "長春化工");
    EXPECT_EQ(value(*window, "CHKTITLE"), "大同五金行");
    ASSERT_EQ(window->DBComboBox1->count(), 2);
    EXPECT_EQ(window->DBComboBox1->itemText(0), "長春化工股份有限公司");
    EXPECT_EQ(window->DBComboBox1->itemText(1), "");

    whenDialogShows([](TFrmgetdata& dialog) { dialog.BDCMDNOT->click(); });
    window->bsSkinDBEdit5->button()->click();
    EXPECT_EQ(value(*window, "PROVIDER_ID"), "P03");
}

// ---- Printing ----

TEST_F(SearchAndPrint, F2StartsTheReportProgramOnTheCurrentCheque) {
    auto window = open();
    window->CDS_ChkPay.last();
    QTest::keyClick(window.get(), Qt::Key_F2);
    ASSERT_EQ(programs.started().size(), 1u);
    EXPECT_EQ(programs.started()[0].program, folder.path() / "Lisquet.exe");
    EXPECT_EQ(startedArguments(), (Arguments{"FormChkPayBk", "B002"}));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(SearchAndPrint, F2OnAnEmptyRegisterHandsAnEmptyChequeNumber) {
    database.execute("delete from CHKPAYBK");
    auto window = open();
    window->SpeedButton2->performClick();
    EXPECT_EQ(startedArguments(), (Arguments{"FormChkPayBk", ""}));
}

TEST_F(SearchAndPrint, F2WithoutThePrintRightStartsNothing) {
    writePower({{"S_PRINT", 0}});
    auto window = open();
    QTest::keyClick(window.get(), Qt::Key_F2);
    EXPECT_TRUE(programs.started().empty());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].kind, Kind::Plain);
    EXPECT_EQ(boxes.shown()[0].text, "權限不足...!");
}

TEST_F(SearchAndPrint, ReportProgramThatCannotStartGoesUnnoticed) {
    auto window = open();
    programs.failNextStart("Lisquet.exe cannot be started");
    window->SpeedButton2->performClick();
    EXPECT_TRUE(boxes.shown().empty());
    window->SpeedButton2->performClick();
    EXPECT_EQ(programs.started().size(), 1u);
}

// A report window of any cheque, open on the desktop, keeps a second report from starting;
// here a real top-level window on a display of the test's own, with the real window lookup.
TEST_F(SearchAndPrint, F2StartsNothingWhileAReportWindowIsOpen) {
    test::VirtualDisplay display;
    X11WindowLookup desktop;
    const ui::ModuleContext onDesktop{boxes,         programs,          desktop,
                                      doubles.clock, doubles.systemLog, folder.path()};
    auto window = open(onDesktop);
    const xcb_window_t report = display.openWindow("TFormLisquet");
    display.openWindow("Lisquet");
    window->SpeedButton2->performClick();
    EXPECT_TRUE(programs.started().empty());
    EXPECT_TRUE(boxes.shown().empty());

    display.closeWindow(report);
    window->SpeedButton2->performClick();
    EXPECT_EQ(startedArguments(), (Arguments{"FormChkPayBk", "B001"}));
}

// ---- Drop-downs ----

// Each list opens at its first drop-down, shows the design's columns, and is not reloaded by
// later drop-downs; the department list is open from the start.
TEST_F(SearchAndPrint, DropDownsOpenTheirListsOnceWithTheirColumns) {
    auto window = open();
    struct Case {
        dbcontrols::DBLookupCombo* combo;
        dataset::ClientDataset* rows;
        bool openAtStart;
        const char* table;
        std::vector<dbcontrols::LookupColumn> columns;
    };
    const std::vector<Case> cases = {
        {window->wwDBLookupCombo1, &window->CDS_BankAccount, false, "BANK_ACCOUNT", {}},
        {window->wwDBLookupCombo2,
         &window->CDS_AccDep,
         true,
         "ACC_DEPART",
         {{"DEP_NO", 10, "部門代號"}, {"DEP_NAME", 20, "部門名稱"}}},
        {window->wwDBLookupCombo4,
         &window->CDS_AccKind,
         false,
         "ACC_KIND",
         {{"ACC_NO", 9, "會計科目"},
          {"ACC_NAME", 25, "科目名稱"},
          {"KIND_CODE", 1, "類別"},
          {"KIND_CODE_NAME", 10, "類別名稱"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(c.rows->active(), c.openAtStart);
        c.combo->showPopup();
        c.combo->hidePopup();
        EXPECT_TRUE(c.rows->active());
        EXPECT_EQ(c.combo->lookupDataset(), c.rows);
        if (!c.columns.empty()) {
            ASSERT_EQ(c.combo->listColumns().size(), c.columns.size());
            for (size_t i = 0; i < c.columns.size(); ++i) {
                EXPECT_EQ(c.combo->listColumns()[i].field, c.columns[i].field);
                EXPECT_EQ(c.combo->listColumns()[i].widthChars, c.columns[i].widthChars);
                EXPECT_EQ(c.combo->listColumns()[i].title, c.columns[i].title);
            }
        }
        const int rows = c.combo->count();
        insert(c.table, {{c.rows == &window->CDS_BankAccount ? "ACNT_ID"
                          : c.rows == &window->CDS_AccDep    ? "DEP_NO"
                                                             : "ACC_NO",
                          "NEW"}});
        c.combo->showPopup();
        c.combo->hidePopup();
        EXPECT_EQ(c.combo->count(), rows) << "a list is not reloaded by later drop-downs";
    }
    // The issuing-account list: all seventeen columns, each titled with its own name.
    const int widths[] = {20, 10, 50, 20, 20, 20, 20, 100, 10, 10, 5, 10, 10, 10, 20, 20, 200};
    const auto& bank = window->wwDBLookupCombo1->listColumns();
    ASSERT_EQ(bank.size(), std::size(widths));
    for (size_t i = 0; i < bank.size(); ++i) {
        EXPECT_EQ(bank[i].field, window->CDS_BankAccount.field(static_cast<int>(i)).name());
        EXPECT_EQ(bank[i].title.toStdString(), bank[i].field);
        EXPECT_EQ(bank[i].widthChars, widths[i]);
    }
}

}  // namespace
}  // namespace kel::forms
