/*
 * Drives the search dialog through its own widgets against a real database and checks what the
 * clerk would see: the grid's rows and titles, the message boxes, and the condition kept in
 * Search.ini. Each test passes its steps to the fixture's `use`, which opens the dialog modally,
 * runs the steps inside its event loop, and closes and releases it. The data source is the state
 * shared with the dialog: it shows the caller's list until a search finds rows, then the dialog's
 * own query, and goes back when a search finds nothing or is cleared.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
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
#include "platform/sql/transaction_scope.h"
#include "platform/ui/application.h"
#include "platform/ui/speed_button.h"
#include "support/fixtures.h"
#include "support/test_doubles.h"

namespace kel::forms {
namespace {

using kel::ColumnType;

// The primary key on ITEM_ID is the one index here, which the plan checks rely on. The second
// table holds the same fields in another order, plus NOTE, which the caller's list does not
// define, so titles matched by position would come out wrong.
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
    // Runs after the members below are built, so the tables already exist when the rows go in. A
    // platform chosen in the environment is kept; otherwise Qt runs without a display.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        ui::ensureApplication();
        sql::Query insert(*connection);
        insert.setSql("insert into ITEMS values (:ID, :NAME, :QTY)");
        // Counted up before each bind, so I1 gets 1 and I6 gets 6.
        int quantity = 0;
        for (const auto& [id, name] : kItems) {
            insert.bind("ID", Value(id));
            insert.bind("NAME", name);
            insert.bind("QTY", Value(int64_t(++quantity)));
            insert.execute(connection->autocommit());
        }
        // These titles are what the dialog offers as search columns and what it puts over result
        // columns of the same name.
        items.setFieldDefs({{"ITEM_ID", ColumnType::Text, 10, "代號", true},
                            {"ITEM_NAME", ColumnType::Text, 20, "名稱"},
                            {"QTY", ColumnType::Integer, 0, "數量"}});
        items.setProvider(&provider);
        // Opened after the rows are inserted and committed, so the caller's list holds all six
        // items.
        items.open();
    }

    // One use of the dialog on `table`: `steps` drive it while it shows (a dialog still open
    // afterwards is cancelled); `chosen` reads the outcome before the dialog is released.
    bool use(const std::function<void(TFrmgetdata&)>& steps,
             const std::function<void()>& chosen = {}, const std::string& table = "ITEMS",
             const std::string& order = "ORDER BY ITEM_ID") {
        // The dialog is held by a plain pointer because it releases itself after closing; the
        // guarded pointer below shows whether it did.
        TFrmgetdata* dialog = TFrmgetdata::CreateInstance(*connection, doubles.context);
        dialog->SearchSource = &DS_Search;
        dialog->SearchDataSet = &items;
        dialog->TableName = table;
        dialog->OrderClause = order;
        QPointer<TFrmgetdata> alive(dialog);
        // The timer fires once Execute runs its event loop, so the steps meet a visible dialog.
        // Capturing `steps` by reference holds because this method does not return before Execute
        // does.
        QTimer::singleShot(0, dialog, [&steps, dialog] {
            steps(*dialog);
            // Without this, steps that neither confirm nor cancel would leave Execute waiting and
            // the test would hang.
            if (dialog->isVisible()) dialog->reject();
        });
        const bool confirmed = dialog->Execute();
        // Must come before the deferred deletion: after a search the data source points at the
        // query inside the dialog, which goes with it.
        if (chosen) chosen();
        // No event loop is running here to carry out a deferred deletion, so it is forced before
        // the guarded pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull()) << "the dialog is released after it closes";
        return confirmed;
    }

    // `column` is the position in the column list (0 is ITEM_ID, 1 is ITEM_NAME, 2 is QTY). `mode`
    // is the button's id: 0 matches the whole text, 1 its beginning, 2 a text anywhere inside.
    static void search(TFrmgetdata& dialog, int column, int mode, const QString& text) {
        dialog.ComboBox1->setCurrentIndex(column);
        dialog.RadioGroup1Items->button(mode)->setChecked(true);
        dialog.Edit1->setText(text);
        dialog.SpeedButton1->performClick();
    }

    // The ITEM_ID of every row the grid shows, read through its model.
    static std::vector<std::string> shownIds(TFrmgetdata& dialog) {
        // The model reads rows in batches, so it is fetched to the end first; otherwise a long
        // result would give just its first rows.
        auto* model = dialog.DBGrid1->tableModel();
        while (model->canFetchMore({})) model->fetchMore({});
        // Found by name, since a result's columns may come in another order than the caller's. The
        // grid must show an ITEM_ID column, or the loop has no end to stop at.
        int idColumn = 0;
        while (model->fieldAt(idColumn)->name() != "ITEM_ID") ++idColumn;
        std::vector<std::string> ids;
        for (int row = 0; row < model->rowCount(); ++row)
            ids.push_back(model->index(row, idColumn).data().toString().toStdString());
        return ids;
    }

    // The grid's column headings from left to right.
    static std::vector<QString> titles(TFrmgetdata& dialog) {
        std::vector<QString> result;
        auto* model = dialog.DBGrid1->tableModel();
        for (int c = 0; c < model->columnCount(); ++c)
            result.push_back(model->headerData(c, Qt::Horizontal).toString());
        return result;
    }

    // Opens the file anew at each call, so a test that asks after `use` reads what the dialog
    // wrote on closing.
    files::IniFile settings() const { return files::IniFile(folder.path() / "Search.ini"); }

    // The order of the members matters: the connection needs the database, the provider needs the
    // connection, and the test double needs the folder. They are destroyed the other way round, so
    // the dataset goes before the provider it reads from.
    test::TempProgramFolder folder;
    test::TempDatabase database{kSchema};
    std::unique_ptr<sql::Connection> connection = database.connect();
    dataset::Provider provider{*connection, "select * from ITEMS order by ITEM_ID", "ITEMS"};
    dataset::ClientDataset items{"items"};
    dataset::DataSource DS_Search;
    test::TestContext doubles{folder.path()};
    test::ScriptedMessageBoxes& boxes = doubles.boxes;
};

// The steps leave the dialog open, so `use` cancels it: the settings are written on a cancelled
// use as well.
TEST_F(SearchDialog, WithoutSearchIniStartsOnTheFirstColumnExactAndEmptyAndWritesTheFile) {
    use([&](TFrmgetdata& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "資料查詢擷取");
        EXPECT_EQ(dialog.ComboBox1->count(), 3);
        EXPECT_EQ(dialog.ComboBox1->currentText(), "代號");
        // The second list runs parallel to the first and holds the field name behind each title:
        // entry 1 is ITEM_NAME where the clerk sees 名稱.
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
    // The saved text is empty, so what is checked is that the key is there at all.
    EXPECT_TRUE(file.valueExists("Frmgetdata", "Edit"));
}

TEST_F(SearchDialog, ReadsTheSavedColumnModeAndText) {
    struct Case {
        const char* radio;
        int mode;
    };
    // The modes run from 0 to 2. A saved 7 is brought down to 2, while -1 is kept and leaves no
    // mode chosen.
    for (const Case& c : {Case{"1", 1}, Case{"2", 2}, Case{"7", 2}, Case{"-1", -1}}) {
        folder.writeFile("Search.ini", fromUtf8(std::string("[Frmgetdata]\r\nCombo=1\r\nRadio=") +
                                                c.radio + "\r\nEdit=大五\r\n"));
        use([&](TFrmgetdata& dialog) {
            EXPECT_EQ(dialog.ComboBox1->currentText(), "名稱");
            EXPECT_EQ(dialog.matchMode(), c.mode) << "Radio=" << c.radio;
            EXPECT_EQ(dialog.Edit1->text(), "大五");
        });
    }
    // The file now holds what the last case wrote on closing: its -1 survives the round trip
    // unchanged.
    EXPECT_EQ(settings().readString("Frmgetdata", "Radio"), "-1");
    EXPECT_EQ(settings().readString("Frmgetdata", "Edit"), "大五");
}

// Whatever stops the settings from being read, the dialog opens with its defaults and tells the
// clerk once, naming the file. On closing, a regular file is replaced, but a FIFO or a folder in
// its place is left alone.
TEST_F(SearchDialog, UnreadableSettingsStartWithTheDefaultsAndOnlyAFileIsWrittenAfresh) {
    const std::filesystem::path file = folder.path() / "Search.ini";
    struct Case {
        const char* what;
        std::function<void()> make;
        bool writtenAfresh;
    };
    // The first two cases save column 1, so finding column 0 selected shows that nothing was taken
    // from a file that could be read in part. The long one is 17 << 20, or 17,825,792, semicolons.
    const Case cases[] = {
        {"a byte that is not CP950 in Edit",
         [&] {
             folder.writeFile("Search.ini", "[Frmgetdata]\r\nCombo=1\r\nRadio=2\r\nEdit=\xFF\r\n");
         },
         true},
        {"a file over the size limit",
         [&] {
             folder.writeFile("Search.ini",
                              "[Frmgetdata]\r\nCombo=1\r\n" + std::string(17 << 20, ';'));
         },
         true},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, false},
        {"a folder", [&] { std::filesystem::create_directory(file); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears away what the case before left, be it a file, a FIFO or a folder, so that the
        // next one can be made under the same name.
        std::filesystem::remove_all(file);
        c.make();
        boxes.clear();
        use([&](TFrmgetdata& dialog) {
            EXPECT_EQ(dialog.ComboBox1->currentIndex(), 0);
            EXPECT_EQ(dialog.matchMode(), 0);
            EXPECT_TRUE(dialog.Edit1->text().isEmpty());
            // Column 2 is neither the default 0 nor the 1 in the bad files, so a 2 read back below
            // can only come from this use.
            dialog.ComboBox1->setCurrentIndex(2);
        });
        // One box for the whole use: where the file cannot be replaced, closing the dialog adds no
        // second one.
        ASSERT_EQ(boxes.texts().size(), 1u);
        EXPECT_NE(boxes.texts()[0].find(file.string()), std::string::npos) << boxes.texts()[0];
        EXPECT_NE(boxes.texts()[0].find("無法讀取"), std::string::npos) << boxes.texts()[0];
        EXPECT_EQ(std::filesystem::is_regular_file(file), c.writtenAfresh);
        if (c.writtenAfresh) {
            EXPECT_EQ(settings().readString("Frmgetdata", "Combo"), "2");
            // A small file shows that the unreadable content was dropped, not carried over.
            EXPECT_LT(std::filesystem::file_size(file), 100u);
        }
    }
}

// The saved text begins and ends with a quote, and both are part of what the clerk searches for:
// they must survive loading, editing and saving.
TEST_F(SearchDialog, TheSearchTextKeepsItsQuotesAndRefusesWhatCp950CannotHold) {
    folder.writeFile("Search.ini", "[Frmgetdata]\r\nEdit=\"x\"\r\n");
    use([&](TFrmgetdata& dialog) {
        EXPECT_EQ(dialog.Edit1->text(), "\"x\"");
        dialog.Edit1->setFocus();
        dialog.Edit1->setCursorPosition(1);
        // Typed after the opening quote, at position 1. 大 goes in and moves the cursor to 2; 한 has
        // no CP950 form, so it is refused with a box that names it and the text stays as it was.
        for (const QChar ch : QString::fromUtf8("大한"))  // as an input method sends them
            QTest::sendKeyEvent(QTest::Click, dialog.Edit1, Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
        EXPECT_EQ(dialog.Edit1->text(), QString::fromUtf8("\"大x\""));
        EXPECT_EQ(dialog.Edit1->cursorPosition(), 2);
        ASSERT_EQ(boxes.texts().size(), 1u);
        EXPECT_NE(boxes.texts()[0].find("한"), std::string::npos) << boxes.texts()[0];
    });
    EXPECT_EQ(settings().readStringAsWritten("Frmgetdata", "Edit"), "\"大x\"");
}

// The list has entries 0 to 2, so a saved 5 selects nothing instead of falling back to the first
// column. The search then stops at the question, leaves the caller's list in place, and -1 is what
// gets saved.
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
    // The typed text becomes a pattern: mode 1 adds "%" at its end and mode 2 at both ends, while
    // wildcards the clerk typed keep their meaning. So 大_金 in mode 1 finds 大五金. I5 has a null
    // name, which no pattern matches, so it is in none of the results.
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
            // A search without a result puts the caller's list back, so there is no result grid to
            // compare.
            if (!found) continue;
            EXPECT_EQ(DS_Search.dataset(), &dialog.CDS_Query);
            EXPECT_EQ(shownIds(dialog), c.ids);
        }
    });
}

// "北" is A45F and "功" A55C in CP950: their second bytes are "_" and "\" to the server, and
// "中" (A4A4) matches "北" byte by byte when "_" is a wildcard. The literal start of an exact or
// prefix pattern is looked up through the primary key's index and finds the same rows. (Ordered
// by that index, the server walks it from the prefix on, which the plan does not show.)
TEST_F(SearchDialog, TheLiteralStartOfAPatternIsFoundThroughTheIndexWithTheSameRows) {
    sql::Query insert(*connection);
    // The same value goes into both columns, so a search by name can be checked against the same
    // search by number. QTY stays null.
    insert.setSql("insert into ITEMS (ITEM_ID, ITEM_NAME) values (:ID, :ID)");
    for (const char* id : {"北門", "中門", "功\\", "功\\折", "功折"}) {
        insert.bind("ID", Value(id));
        insert.execute(connection->autocommit());
    }
    struct Case {
        int column, mode;
        const char* text;
        std::vector<std::string> ids;
        bool indexed;
    };
    // In "功\%" the literal start is "功\" and the rest is a wildcard, so it finds "功\" and "功\折"
    // but not 功折. "功_折" needs one whole character between the two: it finds "功\折", not 功折. A
    // pattern that starts with a wildcard has no literal start, so the index is no help.
    const Case cases[] = {
        {0, 0, "北門", {"北門"}, true},
        {0, 1, "北", {"北門"}, true},
        {0, 1, "功\\", {"功\\", "功\\折"}, true},  // "\" escapes nothing
        {0, 0, "功\\%", {"功\\", "功\\折"}, true},
        {0, 0, "功_折", {"功\\折"}, true},
        {0, 0, "I_", {"I1", "I2", "I3", "I4", "I5", "I6"}, true},
        {0, 2, "門", {"中門", "北門"}, false},  // the index cannot serve a text inside
        {0, 1, "%門", {"中門", "北門"}, false},
        {1, 0, "北門", {"北門"}, false},  // no index on the names: the same rows all the same
    };
    use(
        [&](TFrmgetdata& dialog) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::to_string(c.column) + " mode " + std::to_string(c.mode) + " " +
                             c.text);
                boxes.clear();
                search(dialog, c.column, c.mode, QString::fromUtf8(c.text));
                ASSERT_TRUE(boxes.texts().empty()) << boxes.texts().front();
                auto ids = shownIds(dialog);
                // This test passes an empty order clause, so the server may give the rows in any
                // order; both sides are sorted before they are compared.
                std::sort(ids.begin(), ids.end());
                auto expected = c.ids;
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(ids, expected);
                if (c.column != 0) continue;
                // Prepares the statement the dialog has just run and reads the server's plan for
                // it. "INDEX (" appears there when the rows are looked up through an index; a
                // plain read of the table lacks it.
                sql::Query statement(*connection);
                statement.setSql(dialog.DataSetProvider1.sql());
                const std::string plan = statement.plan();
                EXPECT_EQ(plan.find("INDEX (") != std::string::npos, c.indexed) << plan;
            }
        },
        {}, "ITEMS", "");
}

TEST_F(SearchDialog, PatternsLongerThanTheirColumnFindWhatMatches) {
    sql::Query insert(*connection);
    insert.setSql("insert into ITEMS (ITEM_ID, ITEM_NAME) values ('I123456789', :NAME)");
    insert.bind("NAME", Value("長"));
    insert.execute(connection->autocommit());
    // Seventeen thousand characters, to show that even a text no column could hold gives an answer
    // and not a database error.
    const std::string longName(17000, 'x');  // more CP950 bytes than any column can hold
    struct Case {
        int column, mode;
        QString text;
        std::vector<std::string> ids;  // none: nothing found
    };
    // A pattern may be longer than its column and still match, since "%" can stand for nothing: 長
    // followed by many "%" finds the name 長. The last case is made of "%" alone and finds every
    // name that is not null, so I5 is missing. The rows come in text order, which puts I123456789
    // between I1 and I2.
    const Case cases[] = {
        {0, 2, "I123456789", {"I123456789"}},  // "%I123456789%" on a ten-byte column
        {0, 1, "I123456789", {"I123456789"}},
        {0, 0, "I1234567890", {}},
        {1, 2, "長長長長長長長長長長長", {}},
        {1, 1, "長%%%%%%%%%%%%%%%%%%%", {"I123456789"}},
        {1, 2, QString::fromStdString(longName), {}},
        {1,
         2,
         QString::fromStdString("%" + longName).replace('x', '%'),
         {"I1", "I123456789", "I2", "I3", "I4", "I6"}},
    };
    use([&](TFrmgetdata& dialog) {
        for (const Case& c : cases) {
            // The trace shows at most 20 characters, as the longest texts here would swamp the
            // output.
            SCOPED_TRACE(c.text.left(20).toStdString());
            boxes.clear();
            search(dialog, c.column, c.mode, c.text);
            if (c.ids.empty()) {
                EXPECT_EQ(boxes.texts(), std::vector<std::string>{"找不到該條件資料!"});
            } else {
                EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
                EXPECT_EQ(shownIds(dialog), c.ids);
            }
        }
    });
}

// 大 alone equals none of the names in exact mode. The clerk gets the box and the caller's list
// again, with the chosen column kept.
TEST_F(SearchDialog, NothingFoundReturnsToTheCallersList) {
    use([&](TFrmgetdata& dialog) {
        search(dialog, 1, 0, "大");
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{"找不到該條件資料!"});
        EXPECT_EQ(DS_Search.dataset(), &items);
        EXPECT_EQ(dialog.ComboBox1->currentIndex(), 1);
    });
}

// Enter on an empty text must do nothing: an exact search for an empty number would find no row
// and show a box. The second button then clears the text and brings back the caller's list.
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

TEST_F(SearchDialog, TabGoesFromTheColumnToTheTextTheMatchModeAndTheGrid) {
    use([&](TFrmgetdata& dialog) {
        // Qt gives keyboard focus to widgets of the active window, so the tests that follow the
        // focus activate the dialog first.
        QApplication::setActiveWindow(&dialog);
        dialog.ComboBox1->setFocus();
        std::vector<QWidget*> reached;
        // Each Tab goes to whichever widget has the focus by then. The match modes count as one
        // stop, at the checked button, so the third Tab already reaches the grid.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.push_back(QApplication::focusWidget());
        }
        const std::vector<QWidget*> expected = {dialog.Edit1, dialog.RadioGroup1Items->button(0),
                                                dialog.DBGrid1};
        EXPECT_EQ(reached, expected);
    });
}

TEST_F(SearchDialog, ClickingAMatchModeWaitsUntilTheFocusLeavesTheGroup) {
    use([&](TFrmgetdata& dialog) {
        QApplication::setActiveWindow(&dialog);
        dialog.ComboBox1->setCurrentIndex(0);
        dialog.Edit1->setText("I");
        dialog.Edit1->setFocus();
        // The dialog opens in mode 0, so this order makes every click a real change: 0 to 2, 2 to
        // 0, 0 to 1.
        for (int mode : {2, 0, 1}) {
            QTest::mouseClick(dialog.RadioGroup1Items->button(mode), Qt::LeftButton);
            EXPECT_EQ(dialog.matchMode(), mode);
            EXPECT_EQ(DS_Search.dataset(), &items) << "searched at the click on mode " << mode;
            // Between the choices, on the group itself.
            QTest::mouseClick(dialog.RadioGroup1, Qt::LeftButton, {},
                              QPoint(dialog.RadioGroup1->width() - 2, 2));
            EXPECT_EQ(DS_Search.dataset(), &items) << "searched at a click on the group";
        }
        // Another window takes the focus for a moment, as a window manager may around a click.
        QWidget other;
        other.show();
        // The focus leaves the group because the window lost it, not because the clerk moved on,
        // so this must not count as leaving. When the dialog is active again, the last clicked
        // button, mode 1, has the focus back.
        QApplication::setActiveWindow(&other);
        QApplication::setActiveWindow(&dialog);
        EXPECT_EQ(DS_Search.dataset(), &items) << "searched as the dialog lost the focus";
        EXPECT_TRUE(dialog.RadioGroup1Items->button(1)->hasFocus());
        dialog.Edit1->setFocus();  // the clerk goes on to type the new text
        EXPECT_EQ(DS_Search.dataset(), &items) << "searched on the way to the text";
    });
}

// The clerk's slip: the dialog opens with the last text, which finds nothing now; a click on
// another mode, then into the text, searches nothing, so no box takes the keys typed next.
TEST_F(SearchDialog, GoingFromTheMatchModeToTheTextSearchesNothing) {
    // No item number begins with ZZ, so a search at either click would show the box for nothing
    // found.
    folder.writeFile("Search.ini", "[Frmgetdata]\r\nCombo=0\r\nRadio=0\r\nEdit=ZZ\r\n");
    use([&](TFrmgetdata& dialog) {
        QApplication::setActiveWindow(&dialog);
        QTest::mouseClick(dialog.RadioGroup1Items->button(1), Qt::LeftButton);
        QTest::mouseClick(dialog.Edit1, Qt::LeftButton);
        EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().front();
        EXPECT_TRUE(dialog.Edit1->hasFocus());
        // Selected so that the typed I2 replaces ZZ. Enter then searches with the mode clicked
        // above, and I2 is the one number that begins so.
        dialog.Edit1->selectAll();
        QTest::keyClicks(dialog.Edit1, "I2");
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        EXPECT_EQ(shownIds(dialog), std::vector<std::string>{"I2"});
        EXPECT_TRUE(boxes.shown().empty());
    });
}

// Leaving the match mode searches a condition that changed since the last search, or since
// the dialog opened: the same condition again shows no second box.
TEST_F(SearchDialog, LeavingTheMatchModeSearchesOnlyAChangedCondition) {
    folder.writeFile("Search.ini", "[Frmgetdata]\r\nCombo=0\r\nRadio=0\r\nEdit=ZZ\r\n");
    use([&](TFrmgetdata& dialog) {
        QApplication::setActiveWindow(&dialog);
        // Enters the group, chooses the mode and leaves for the grid, the move that starts a
        // search. The focus has to be in the group first, or there would be nothing to leave.
        auto leaveMode = [&](int mode) {
            dialog.RadioGroup1Items->button(mode)->setFocus();
            dialog.RadioGroup1Items->button(mode)->setChecked(true);
            dialog.DBGrid1->setFocus();
        };
        leaveMode(0);
        EXPECT_TRUE(boxes.shown().empty()) << "the condition the dialog opened with";
        leaveMode(2);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{"找不到該條件資料!"});
        leaveMode(2);
        EXPECT_EQ(boxes.shown().size(), 1u) << "searched the same condition again";
        // The mode stays at 2 and the text alone changes, which is enough to make a new condition.
        dialog.Edit1->setText("I3");
        leaveMode(2);
        EXPECT_EQ(shownIds(dialog), std::vector<std::string>{"I3"});
        EXPECT_EQ(boxes.shown().size(), 1u);
    });
}

TEST_F(SearchDialog, LeavingTheMatchModeSearchesWhenTheConditionIsSet) {
    use([&](TFrmgetdata& dialog) {
        QApplication::setActiveWindow(&dialog);
        dialog.ComboBox1->setCurrentIndex(0);
        // The dialog opened with an empty text, so this makes the condition a changed one, and
        // leaving the group will search.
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
    // In exact mode 大_ matches 大五 alone, so the confirmed row is I3. It is read in the second
    // callback because the query holding it is released with the dialog.
    EXPECT_TRUE(use(
        [&](TFrmgetdata& dialog) {
            search(dialog, 1, 0, "大_");
            dialog.BTCMDOK->click();
        },
        [&] { chosen = DS_Search.dataset()->fieldByName("ITEM_ID").asString(); }));
    EXPECT_EQ(chosen, "I3");

    // Without a search the caller's own list is at the row the grid shows.
    EXPECT_TRUE(use([&](TFrmgetdata& dialog) {
        // Row 2 counts from 0, so it is the third item, I3. The grid moves the caller's own
        // dataset here, which outlives the dialog and can be read after `use` returns.
        dialog.DBGrid1->setCurrentIndex(dialog.DBGrid1->model()->index(2, 0));
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Return);
    }));
    EXPECT_EQ(items.fieldByName("ITEM_ID").asString(), "I3");

    // The uses before this one were confirmed; their result must not linger when the clerk leaves
    // with Esc or, below, closes the window.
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
            // Titles follow the field names, not the positions: QTY is second here and still gets
            // 數量. NOTE is unknown to the caller's list and keeps its own name. Going back to that
            // list restores its titles and order.
            EXPECT_EQ(titles(dialog), (std::vector<QString>{"NOTE", "數量", "名稱", "代號"}));
            dialog.SpeedButton2->performClick();
            EXPECT_EQ(titles(dialog), (std::vector<QString>{"代號", "名稱", "數量"}));
        },
        {}, "ITEMS_BY_OTHER_ORDER");
}

// The missing table is not noticed when the dialog opens, only when it searches. The error is
// shown in a box, and the dialog stays usable with the caller's list still in the grid.
TEST_F(SearchDialog, ADatabaseErrorIsShownAndTheDialogStaysOpen) {
    use(
        [&](TFrmgetdata& dialog) {
            search(dialog, 0, 0, "I1");
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].kind, test::ScriptedMessageBoxes::Kind::Error);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(DS_Search.dataset(), &items);
        },
        {}, "NO_SUCH_TABLE");
}

TEST_F(SearchDialog, ALongResultIsReadAsTheGridScrollsAndMovesFollowEachOther) {
    // One transaction for the thousand rows, committed before the dialog searches so that its
    // query sees them.
    sql::TransactionScope inserting(*connection);
    sql::Query insert(*connection);
    insert.setSql("insert into ITEMS values (:ID, :NAME, :QTY)");
    for (int i = 1; i <= 1000; ++i) {
        // Padded to four digits so that text order is number order: B0900 is the 900th row of the
        // result.
        insert.bind("ID", Value(QString::asprintf("B%04d", i).toStdString()));
        insert.bind("NAME", Value("五金"));
        insert.bind("QTY", Value(int64_t(i)));
        insert.execute(inserting);
    }
    inserting.commit();
    use([&](TFrmgetdata& dialog) {
        // An exact match on 五金 leaves out 大五金, so the result is the thousand new rows and nothing
        // else.
        search(dialog, 1, 0, "五金");
        auto* model = dialog.DBGrid1->tableModel();
        const int first = model->rowCount();
        EXPECT_LT(first, 1000);
        // Watched from after the search on, since showing a new result may reset the model; from
        // here rows may only be added.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
        // A small grid, so that the rows read so far do not fit and scrolling to the end asks for
        // more.
        dialog.DBGrid1->resize(400, 300);
        dialog.DBGrid1->scrollToBottom();
        QScrollBar* bar = dialog.DBGrid1->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        EXPECT_GT(model->rowCount(), first);
        EXPECT_GE(inserts.count(), 1);

        ASSERT_TRUE(dialog.CDS_Query.locate("ITEM_ID", Value("B0900")));
        // Grid rows count from 0 and record numbers from 1: record 900 is row 899, and row 5 below
        // is record 6. The move is checked both ways, from dataset to grid and from grid to
        // dataset.
        EXPECT_EQ(dialog.DBGrid1->currentIndex().row(), 899);
        dialog.DBGrid1->setCurrentIndex(model->index(5, 0));
        EXPECT_EQ(dialog.CDS_Query.recNo(), 6);
        EXPECT_EQ(resets.count(), 0) << "the grid never resets while rows arrive";
    });
}

}  // namespace
}  // namespace kel::forms
