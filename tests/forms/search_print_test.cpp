#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

#include "data/schema.h"
#include "forms/returned_cheques/FrmChkPayBk.h"
#include "platform/core/process_start.h"
#include "platform/core/window_lookup.h"
#include "platform/sql/query.h"
#include "platform/ui/application.h"
#include "platform/ui/scripted_message_boxes.h"
#include "platform/ui/speed_button.h"
#include "support/fixtures.h"
#include "support/settings_files.h"
#include "support/virtual_display.h"

namespace kel::forms {
namespace {

using dataset::DatasetState;
using Kind = ui::ScriptedMessageBoxes::Kind;
using Row = std::initializer_list<std::pair<const char*, Value>>;
using Arguments = std::vector<std::string>;

// The returned-cheque window over two returned cheques, three issued ones and two suppliers,
// with every right unless a test takes one away; message boxes and program starts go to test
// doubles.
class SearchAndPrint : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        ui::ensureApplication();
        insert("ACC_DEPART", {{"DEP_NO", "D01"}, {"DEP_NAME", "財務部"}});
        insert("ACC_KIND", {{"ACC_NO", "1101"}, {"ACC_NAME", "現金"}});
        insert("BANK_ACCOUNT",
               {{"ACNT_ID", "A01"}, {"ACNT_NO", "012-345"}, {"BANK_NAME", "臺灣銀行"}});
        insert("PROVIDER", {{"PROVIDER_ID", "P01"},
                            {"PROVIDER_NAME", "大同五金"},
                            {"PAGE_TITLE1", "大同五金股份有限公司"},
                            {"PAGE_TITLE2", "大同五金行"}});
        insert("PROVIDER", {{"PROVIDER_ID", "P02"},
                            {"PROVIDER_NAME", "永豐紙業"},
                            {"PAGE_TITLE1", "永豐紙業股份有限公司"},
                            {"PAGE_TITLE2", "林永豐"}});
        for (const char* id : {"C100", "C200", "C300"})
            insert("CHKPAY", {{"ID", id},
                              {"ACNT_ID", "A01"},
                              {"PROVIDER_ID", "P01"},
                              {"PROVIDER_NAME", "大同五金"},
                              {"AMOUNT", 100.0},
                              {"KEYINTIME", std::string("2007100108") + (id + 1)}});
        insert("CHKPAYBK", {{"ID", "B001"},
                            {"KEYINTIME", "2007010100000000"},
                            {"PROVIDER_ID", "P01"},
                            {"DEP_NO", "D01"},
                            {"TAR_ACCNO", "1101"}});
        insert("CHKPAYBK", {{"ID", "B002"},
                            {"KEYINTIME", "2007010200000000"},
                            {"DEP_NO", "D01"},
                            {"TAR_ACCNO", "1101"}});
        folder.writeConnections(database.path().string());
        writeRights({});
        folder.writeFile("Kelmora.ini", "[privite]\r\nUSERID=U01\r\n");
        test::writeUserFile(folder.path() / "Kelmora.dat", {{"D01", "N", "1101"}});
    }

    void insert(const char* table, Row values) {
        std::string columns, parameters;
        for (const auto& [name, value] : values) {
            columns += std::string(columns.empty() ? "" : ", ") + name;
            parameters += std::string(parameters.empty() ? ":" : ", :") + name;
        }
        sql::Query query(*connection);
        query.setSql("insert into " + std::string(table) + " (" + columns + ") values (" +
                     parameters + ")");
        for (const auto& [name, value] : values) query.bind(name, value);
        query.execute();
    }

    void writeRights(std::vector<std::pair<std::string, std::optional<int>>> denied) {
        test::writePowerFile(folder.path() / "Power.dat",
                             {test::powerRow("FormChkPayBk", std::move(denied))});
    }

    std::unique_ptr<TFormChkPayBk> open() {
        auto window = ui::createForm<TFormChkPayBk>();
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        return window;
    }

    static std::string value(TFormChkPayBk& window, const char* field) {
        return window.CDS_ChkPay.fieldByName(field).asString();
    }

    int64_t count(const std::string& statement) {
        sql::Query query(*connection);
        query.setSql(statement);
        query.open();
        return query.integer(0);
    }

    Arguments startedArguments() const {
        return programs.started().empty() ? Arguments{} : programs.started().back().arguments;
    }

    test::TempDatabase database{data::schemaDdl()};
    std::unique_ptr<sql::Connection> connection = database.connect();
    test::TempProgramFolder folder;
    ui::ScriptedMessageBoxes boxes;
    RecordingProcessStarter programs;
    ListedWindows windows;
};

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
    writeRights({{"S_PRINT", 0}});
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
    setWindowLookup(nullptr);
    auto window = open();
    const xcb_window_t report = display.openWindow("TFormLisquet");
    display.openWindow("Lisquet");
    window->SpeedButton2->performClick();
    EXPECT_TRUE(programs.started().empty());
    EXPECT_TRUE(boxes.shown().empty());

    display.closeWindow(report);
    window->SpeedButton2->performClick();
    EXPECT_EQ(startedArguments(), (Arguments{"FormChkPayBk", "B001"}));
    setWindowLookup(&windows);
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
