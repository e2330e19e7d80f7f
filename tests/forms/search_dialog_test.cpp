#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "forms/search/Getdata.h"
#include "platform/core/codepage.h"
#include "platform/dbcontrols/db_grid.h"
#include "platform/dbcontrols/db_speed_button.h"
#include "platform/files/ini_file.h"
#include "platform/sql/connection.h"
#include "platform/sql/query.h"
#include "platform/ui/application.h"
#include "platform/ui/scripted_message_boxes.h"
#include "platform/ui/speed_button.h"
#include "support/fixtures.h"

namespace kel::forms {
namespace {

using dataset::FieldType;

constexpr const char* kSchema = R"(
create table ITEMS (ITEM_ID varchar(10) not null primary key, ITEM_NAME varchar(20), QTY integer);
create table ITEMS_BY_OTHER_ORDER (NOTE varchar(5), QTY integer, ITEM_NAME varchar(20),
  ITEM_ID varchar(10));
insert into ITEMS_BY_OTHER_ORDER values ('n', 7, 'name', 'X1');
)";

// "中限公司" holds the bytes of "五" across its first two characters (A4A4 ADAD).
const std::pair<const char*, Value> kItems[] = {
    {"I1", Value("大五金")}, {"I2", Value("中限公司")}, {"I3", Value("大五")},
    {"I4", Value("")},       {"I5", Value()},           {"I6", Value("大%折")},
};

// The search dialog over a list of items on a database with the items table, in a program
// folder of its own; message boxes answered by the test double.
class SearchDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        ui::ensureApplication();
        sql::Query insert(*connection);
        insert.setSql("insert into ITEMS values (:ID, :NAME, :QTY)");
        int quantity = 0;
        for (const auto& [id, name] : kItems) {
            insert.bind("ID", Value(id));
            insert.bind("NAME", name);
            insert.bind("QTY", Value(int64_t(++quantity)));
            insert.execute();
        }
        items.setFieldDefs({{"ITEM_ID", FieldType::Text, 10, "代號", true},
                            {"ITEM_NAME", FieldType::Text, 20, "名稱"},
                            {"QTY", FieldType::Integer, 0, "數量"}});
        items.setProvider(&provider);
        items.open();
    }

    // One use of the dialog on `table`: `steps` drive it while it shows (a dialog still open
    // afterwards is cancelled); `chosen` reads the outcome before the dialog is released.
    bool use(const std::function<void(TFrmgetdata&)>& steps,
             const std::function<void()>& chosen = {}, const std::string& table = "ITEMS") {
        TFrmgetdata* dialog = TFrmgetdata::CreateInstance(*connection);
        dialog->SearchSource = &DS_Search;
        dialog->SearchDataSet = &items;
        dialog->TableName = table;
        dialog->OrderClause = "ORDER BY ITEM_ID";
        QPointer<TFrmgetdata> alive(dialog);
        QTimer::singleShot(0, dialog, [&steps, dialog] {
            steps(*dialog);
            if (dialog->isVisible()) dialog->reject();
        });
        const bool confirmed = dialog->Execute();
        if (chosen) chosen();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull()) << "the dialog is released after it closes";
        return confirmed;
    }

    static void search(TFrmgetdata& dialog, int column, int mode, const QString& text) {
        dialog.ComboBox1->setCurrentIndex(column);
        dialog.RadioGroup1Items->button(mode)->setChecked(true);
        dialog.Edit1->setText(text);
        dialog.SpeedButton1->performClick();
    }

    // The ITEM_ID of every row the grid shows, read through its model.
    static std::vector<std::string> shownIds(TFrmgetdata& dialog) {
        auto* model = dialog.DBGrid1->tableModel();
        while (model->canFetchMore({})) model->fetchMore({});
        int idColumn = 0;
        while (model->fieldAt(idColumn)->name() != "ITEM_ID") ++idColumn;
        std::vector<std::string> ids;
        for (int row = 0; row < model->rowCount(); ++row)
            ids.push_back(model->index(row, idColumn).data().toString().toStdString());
        return ids;
    }

    static std::vector<QString> titles(TFrmgetdata& dialog) {
        std::vector<QString> result;
        auto* model = dialog.DBGrid1->tableModel();
        for (int c = 0; c < model->columnCount(); ++c)
            result.push_back(model->headerData(c, Qt::Horizontal).toString());
        return result;
    }

    files::IniFile settings() const { return files::IniFile(folder.path() / "Search.ini"); }

    test::TempProgramFolder folder;
    test::TempDatabase database{kSchema};
    std::unique_ptr<sql::Connection> connection = database.connect();
    dataset::Provider provider{*connection, "select * from ITEMS order by ITEM_ID", "ITEMS"};
    dataset::ClientDataset items{"items"};
    dataset::DataSource DS_Search;
    ui::ScriptedMessageBoxes boxes;
};

TEST_F(SearchDialog, WithoutSearchIniStartsOnTheFirstColumnExactAndEmptyAndWritesTheFile) {
    use([&](TFrmgetdata& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "資料查詢擷取");
        EXPECT_EQ(dialog.ComboBox1->count(), 3);
        EXPECT_EQ(dialog.ComboBox1->currentText(), "代號");
        EXPECT_EQ(dialog.ComboBox2->itemText(1), "ITEM_NAME");
        EXPECT_EQ(dialog.matchMode(), 0);
        EXPECT_TRUE(dialog.Edit1->text().isEmpty());
        EXPECT_EQ(DS_Search.dataset(), &items);
        EXPECT_EQ(titles(dialog), (std::vector<QString>{"代號", "名稱", "數量"}));
        EXPECT_FALSE(dialog.DBGrid1->showGrid());
        EXPECT_TRUE(dialog.DBGrid1->alternatingRowColors());
        EXPECT_EQ(dialog.DBGrid1->palette().color(QPalette::AlternateBase), QColor(255, 255, 128));
        EXPECT_FALSE(dialog.dbSBtnFirst->isEnabled()) << "at the first row";
        EXPECT_TRUE(dialog.dbSBtnLast->isEnabled());
        EXPECT_EQ(dialog.BTCMDOK->text(), "確定&Y");
    });
    const auto file = settings();
    EXPECT_EQ(file.readString("Frmgetdata", "Combo"), "0");
    EXPECT_EQ(file.readString("Frmgetdata", "Radio"), "0");
    EXPECT_TRUE(file.valueExists("Frmgetdata", "Edit"));
}

TEST_F(SearchDialog, ReadsTheSavedColumnModeAndText) {
    struct Case {
        const char* radio;
        int mode;
    };
    for (const Case& c : {Case{"1", 1}, Case{"2", 2}, Case{"7", 2}, Case{"-1", -1}}) {
        folder.writeFile("Search.ini", fromUtf8(std::string("[Frmgetdata]\r\nCombo=1\r\nRadio=") +
                                                c.radio + "\r\nEdit=大五\r\n"));
        use([&](TFrmgetdata& dialog) {
            EXPECT_EQ(dialog.ComboBox1->currentText(), "名稱");
            EXPECT_EQ(dialog.matchMode(), c.mode) << "Radio=" << c.radio;
            EXPECT_EQ(dialog.Edit1->text(), "大五");
        });
    }
    EXPECT_EQ(settings().readString("Frmgetdata", "Radio"), "-1");
    EXPECT_EQ(settings().readString("Frmgetdata", "Edit"), "大五");
}

TEST_F(SearchDialog, ASavedIndexBeyondTheListSelectsNothingAndASearchAsksForAColumn) {
    folder.writeFile("Search.ini", "[Frmgetdata]\nCombo=5\n");
    use([&](TFrmgetdata& dialog) {
        EXPECT_EQ(dialog.ComboBox1->currentIndex(), -1);
        dialog.Edit1->setText("I1");
        dialog.SpeedButton1->performClick();
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{"請選擇查詢條件!"});
        EXPECT_EQ(dialog.ComboBox1->count(), 3) << "the message box adds no entries";
        EXPECT_EQ(dialog.ComboBox1->currentIndex(), -1);
        EXPECT_EQ(DS_Search.dataset(), &items);
    });
    EXPECT_EQ(settings().readString("Frmgetdata", "Combo"), "-1");
}

TEST_F(SearchDialog, MatchesByWholeCharactersWithTheWildcardsAsTyped) {
    struct Case {
        int mode;
        const char* text;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {0, "", {"I4"}},                          // exact: only the empty text
        {1, "", {"I1", "I2", "I3", "I4", "I6"}},  // every text that is not null
        {2, "", {"I1", "I2", "I3", "I4", "I6"}},
        {0, "大%", {"I1", "I3", "I6"}},
        {0, "大_", {"I3"}},       // "_" is one whole character
        {2, "五", {"I1", "I3"}},  // not "中限公司", whose bytes straddle "五"
        {1, "大_金", {"I1"}},
        {2, "%折", {"I6"}},
        {1, "五", {}},  // a prefix, not a text inside: found in I1 and I3 only by 其中有
    };
    use([&](TFrmgetdata& dialog) {
        for (const Case& c : cases) {
            SCOPED_TRACE("mode " + std::to_string(c.mode) + " text " + c.text);
            boxes.clear();
            search(dialog, 1, c.mode, QString::fromUtf8(c.text));
            const bool found = !c.ids.empty();
            EXPECT_EQ(boxes.texts(), found ? std::vector<std::string>{}
                                           : std::vector<std::string>{"找不到該條件資料!"});
            if (!found) continue;
            EXPECT_EQ(DS_Search.dataset(), &dialog.CDS_Query);
            EXPECT_EQ(shownIds(dialog), c.ids);
        }
    });
}

TEST_F(SearchDialog, NothingFoundReturnsToTheCallersList) {
    use([&](TFrmgetdata& dialog) {
        search(dialog, 1, 0, "大");
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{"找不到該條件資料!"});
        EXPECT_EQ(DS_Search.dataset(), &items);
        EXPECT_EQ(dialog.ComboBox1->currentIndex(), 1);
    });
}

TEST_F(SearchDialog, EnterSearchesOnlyWithText) {
    use([&](TFrmgetdata& dialog) {
        dialog.ComboBox1->setCurrentIndex(0);
        dialog.Edit1->clear();
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        EXPECT_EQ(DS_Search.dataset(), &items);
        EXPECT_TRUE(boxes.texts().empty());
        dialog.Edit1->setText("I2");
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        EXPECT_EQ(shownIds(dialog), std::vector<std::string>{"I2"});
        dialog.SpeedButton2->performClick();
        EXPECT_TRUE(dialog.Edit1->text().isEmpty());
        EXPECT_EQ(DS_Search.dataset(), &items);
    });
}

TEST_F(SearchDialog, LeavingTheMatchModeSearchesWhenTheConditionIsSet) {
    use([&](TFrmgetdata& dialog) {
        QApplication::setActiveWindow(&dialog);
        dialog.ComboBox1->setCurrentIndex(0);
        dialog.Edit1->setText("I2");
        QAbstractButton* contains = dialog.RadioGroup1Items->button(2);
        contains->setFocus();
        dialog.RadioGroup1Items->button(1)->setFocus();  // within the group: no search
        EXPECT_EQ(DS_Search.dataset(), &items);
        dialog.DBGrid1->setFocus();
        EXPECT_EQ(shownIds(dialog), std::vector<std::string>{"I2"});
    });
}

TEST_F(SearchDialog, ConfirmingGivesTheRowAndEscAfterAConfirmedUseGivesFalse) {
    std::string chosen;
    EXPECT_TRUE(use(
        [&](TFrmgetdata& dialog) {
            search(dialog, 1, 0, "大_");
            dialog.BTCMDOK->click();
        },
        [&] { chosen = DS_Search.dataset()->fieldByName("ITEM_ID").asString(); }));
    EXPECT_EQ(chosen, "I3");

    // Without a search the caller's own list is at the row the grid shows.
    EXPECT_TRUE(use([&](TFrmgetdata& dialog) {
        dialog.DBGrid1->setCurrentIndex(dialog.DBGrid1->model()->index(2, 0));
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Return);
    }));
    EXPECT_EQ(items.fieldByName("ITEM_ID").asString(), "I3");

    EXPECT_FALSE(use([&](TFrmgetdata& dialog) {
        QTest::keyClick(dialog.ComboBox1->lineEdit(), Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    }));
    EXPECT_FALSE(use([&](TFrmgetdata& dialog) { dialog.close(); }));
}

TEST_F(SearchDialog, ResultColumnsAreTitledByFieldName) {
    use(
        [&](TFrmgetdata& dialog) {
            search(dialog, 0, 1, "X");
            EXPECT_EQ(titles(dialog), (std::vector<QString>{"NOTE", "數量", "名稱", "代號"}));
            dialog.SpeedButton2->performClick();
            EXPECT_EQ(titles(dialog), (std::vector<QString>{"代號", "名稱", "數量"}));
        },
        {}, "ITEMS_BY_OTHER_ORDER");
}

TEST_F(SearchDialog, ADatabaseErrorIsShownAndTheDialogStaysOpen) {
    use(
        [&](TFrmgetdata& dialog) {
            search(dialog, 0, 0, "I1");
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].kind, ui::ScriptedMessageBoxes::Kind::Error);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(DS_Search.dataset(), &items);
        },
        {}, "NO_SUCH_TABLE");
}

TEST_F(SearchDialog, ALongResultIsReadAsTheGridScrollsAndMovesFollowEachOther) {
    connection->startTransaction();
    sql::Query insert(*connection);
    insert.setSql("insert into ITEMS values (:ID, :NAME, :QTY)");
    for (int i = 1; i <= 1000; ++i) {
        insert.bind("ID", Value(QString::asprintf("B%04d", i).toStdString()));
        insert.bind("NAME", Value("五金"));
        insert.bind("QTY", Value(int64_t(i)));
        insert.execute();
    }
    connection->commit();
    use([&](TFrmgetdata& dialog) {
        search(dialog, 1, 0, "五金");
        auto* model = dialog.DBGrid1->tableModel();
        const int first = model->rowCount();
        EXPECT_LT(first, 1000);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
        dialog.DBGrid1->resize(400, 300);
        dialog.DBGrid1->scrollToBottom();
        QScrollBar* bar = dialog.DBGrid1->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        EXPECT_GT(model->rowCount(), first);
        EXPECT_GE(inserts.count(), 1);

        ASSERT_TRUE(dialog.CDS_Query.locate("ITEM_ID", Value("B0900")));
        EXPECT_EQ(dialog.DBGrid1->currentIndex().row(), 899);
        dialog.DBGrid1->setCurrentIndex(model->index(5, 0));
        EXPECT_EQ(dialog.CDS_Query.recNo(), 6);
        EXPECT_EQ(resets.count(), 0) << "the grid never resets while rows arrive";
    });
}

}  // namespace
}  // namespace kel::forms
