/*
 * Drives a real window over a temporary database and compares what a save, a deletion or a search
 * leaves in the dataset, in the NOTE table and in the message boxes. The window connects through
 * the settings files in the program folder, while the fixture's own connection plays the other
 * user and reads the table back. The parameterized part runs one edit against a row that was
 * changed, deleted or locked meanwhile, or whose new text is refused. In the save tests the answer
 * to a box is queued before the action, because the box opens inside it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "forms/search/Getdata.h"
#include "note_window.h"
#include "platform/sql/lookup.h"
#include "platform/sql/transaction_scope.h"
#include "support/fixtures.h"
#include "support/settings_files.h"
#include "support/test_application.h"
#include "support/test_doubles.h"

// What a window gets from the base window alone: its posts saved and its deletions written
// through its provider, a failure keeping the record as it was.

namespace kel::forms {
namespace {

using dataset::DatasetState;
using Kind = test::ScriptedMessageBoxes::Kind;

// The table starts as N1|first and N2|second, the rows that the expected lists below build on.
class BaseWindowRecords : public ::testing::Test {
protected:
    // The connection settings and the rights file must be in the folder before the form is
    // created, because creation already uses them.
    void SetUp() override {
        test::ensureTestApplication();
        // A row another user holds is given up on after a second.
        folder.writeConnections(database.path().string(), {"LockTimeout=1"});
        test::writePowerFile(folder.path() / "Power.dat", {test::powerRow("FormNote")});
        window = ui::createForm<NoteWindow>(doubles.context);
    }

    std::vector<std::string> notes() {
        return test::rows(*connection, "select * from NOTE order by ID");
    }
    // Sets the field in the dataset and not through a control, so the tests first put the window
    // into insert or edit with its own action.
    void type(const char* field, const char* text) {
        window->CDS_Note.fieldByName(field).setAsString(text);
    }

    test::TempDatabase database{kNotes};
    std::unique_ptr<sql::Connection> connection = database.connect();
    test::TempProgramFolder folder;
    test::TestContext doubles{folder.path()};
    // Declared last and so destroyed first, while the context, folder and database it was built on
    // still exist.
    std::unique_ptr<NoteWindow> window;
};

TEST_F(BaseWindowRecords, TheWindowRegistersUnderItsOwnNameOncePerDatabase) {
    const std::vector<std::string> registered{"FormNote|便條維護|NOTE"};
    EXPECT_EQ(test::rows(*connection, "select * from SYS_FORMDATA"), registered);
    // The second window is built before the assignment destroys the first, so for a moment both
    // exist; the table still holds a single row for the name.
    window = ui::createForm<NoteWindow>(doubles.context);
    EXPECT_EQ(test::rows(*connection, "select * from SYS_FORMDATA"), registered);
}

TEST_F(BaseWindowRecords, APostIsSavedAndAnEditReplacesTheRowItWasReadWith) {
    window->ActionNewExecute();
    type("ID", "N3");
    type("CONTENT", "third");
    window->ActionPostExecute();
    EXPECT_EQ(window->CDS_Note.state(), DatasetState::Browse);
    EXPECT_EQ(window->CDS_Note.changeCount(), 0);

    // The record just inserted is still the current one, so this edits N3 and not N1. It also
    // shows that a row saved by this window can be saved again without reading it anew.
    window->ActionEditExecute();
    type("CONTENT", "changed");
    window->ActionPostExecute();
    EXPECT_EQ(window->CDS_Note.changeCount(), 0);
    EXPECT_EQ(notes(), (std::vector<std::string>{"N1|first", "N2|second", "N3|changed"}));
    EXPECT_TRUE(doubles.boxes.shown().empty());
}

// A key another row holds: the clerk is told to choose another.
TEST_F(BaseWindowRecords, AFailedSaveRefusesThePostAndKeepsTheTyping) {
    window->ActionNewExecute();
    type("ID", "N1");
    type("CONTENT", "again");
    doubles.boxes.answer(ui::DialogButton::Ok);
    window->ActionPostExecute();

    // Still an insert, not a browse: the correction further down retypes the ID alone and the
    // content "again" is saved with it.
    EXPECT_EQ(window->CDS_Note.state(), DatasetState::Insert);
    EXPECT_EQ(window->CDS_Note.fieldByName("CONTENT").asString(), "again");
    ASSERT_EQ(doubles.boxes.shown().size(), 1u);
    EXPECT_EQ(doubles.boxes.shown()[0].kind, Kind::Skinned);
    EXPECT_EQ(doubles.boxes.shown()[0].text, "交易失敗..!\n此代號已有其他資料使用，請改用其他代號");
    // The log names the key of the refused record, N1, next to the reason, without the heading
    // that the box puts above it.
    EXPECT_NE(test::readBytes(folder.path() / "Note.log").find("save N1: 此代號已有其他資料使用"),
              std::string::npos);
    EXPECT_EQ(notes(), (std::vector<std::string>{"N1|first", "N2|second"}));

    // Corrected, the same record saves.
    type("ID", "N4");
    window->ActionPostExecute();
    EXPECT_EQ(window->CDS_Note.state(), DatasetState::Browse);
    EXPECT_EQ(notes(), (std::vector<std::string>{"N1|first", "N2|second", "N4|again"}));
}

// An edit that meets another user's work on its row: nothing is written, the record stays in
// edit as typed, and the clerk is told what happened and what to do; a refusal the clerk can do
// nothing about names the log that holds its reason.
struct MetSave {
    // Also the suffix of the test's name, which GoogleTest requires to be unique and made of
    // letters, digits or underscores.
    const char* what;
    const char* typed;      // the note's new content
    const char* meanwhile;  // another user's statement on N1, committed or (held) not
    bool held;
    // The box's text below its fixed heading.
    const char* reason;
    // The rows of NOTE once the other user's transaction, if there was one, has ended.
    std::vector<std::string> stored;
};

// GoogleTest finds this by its name and the argument's type, and prints the case's word instead of
// the bytes of the struct.
void PrintTo(const MetSave& met, std::ostream* out) {
    *out << met.what;
}

class BaseWindowSaves : public BaseWindowRecords, public ::testing::WithParamInterface<MetSave> {};

TEST_P(BaseWindowSaves, AnEditThatCannotBeWrittenStaysInEditAndSaysWhy) {
    const MetSave& met = GetParam();
    window->ActionEditExecute();  // N1
    type("CONTENT", met.typed);
    std::optional<sql::TransactionScope> other;
    if (met.held) {
        // The scope lives in the optional outside this block, so the row is still locked while the
        // post runs; the post gives up after the one second set by LockTimeout.
        sql::executeDirect(other.emplace(*connection), met.meanwhile);
    } else if (*met.meanwhile) {
        // Committed at once. An empty statement skips this: in the "refused" case no other user
        // takes part, and the typed text alone causes the failure.
        sql::executeDirect(connection->autocommit(), met.meanwhile);
    }
    doubles.boxes.answer(ui::DialogButton::Ok);
    window->ActionPostExecute();
    // Ends the held transaction without a commit, which undoes its update; that is why the "held"
    // case expects N1|first and not N1|theirs.
    other.reset();

    EXPECT_EQ(window->CDS_Note.state(), DatasetState::Edit);
    EXPECT_EQ(window->CDS_Note.fieldByName("CONTENT").asString(), met.typed);
    EXPECT_EQ(doubles.boxes.texts(),
              std::vector<std::string>{std::string("交易失敗..!\n") + met.reason});
    EXPECT_EQ(notes(), met.stored);
}

// "changed" and "deleted" share one message, as in both the row is no longer the N1|first that the
// window read.
INSTANTIATE_TEST_SUITE_P(
    MetSaves, BaseWindowSaves,
    ::testing::Values(MetSave{"changed",
                              "mine",
                              "update NOTE set CONTENT = 'theirs' where ID = 'N1'",
                              false,
                              "此筆資料已被其他使用者修改或刪除，請按「更新」讀取最新資料",
                              {"N1|theirs", "N2|second"}},
                      MetSave{"deleted",
                              "mine",
                              "delete from NOTE where ID = 'N1'",
                              false,
                              "此筆資料已被其他使用者修改或刪除，請按「更新」讀取最新資料",
                              {"N2|second"}},
                      MetSave{"held",
                              "mine",
                              "update NOTE set CONTENT = 'theirs' where ID = 'N1'",
                              true,
                              "此資料正由其他使用者修改，請稍後再試",
                              {"N1|first", "N2|second"}},
                      MetSave{"refused",
                              "refused",
                              "",
                              false,
                              "原因已記錄於 Note.log，請洽系統管理員",
                              {"N1|first", "N2|second"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(BaseWindowRecords, ADeletionIsWrittenAndOneThatFailsKeepsTheRecord) {
    window->ActionDeleteExecute();
    EXPECT_EQ(notes(), (std::vector<std::string>{"N2|second"}));
    EXPECT_EQ(window->CDS_Note.changeCount(), 0);

    // Another user changed the row since it was read: it stays, and so does the record.
    sql::executeDirect(connection->autocommit(),
                       "update NOTE set CONTENT = 'theirs' where ID = 'N2'");
    // With N1 gone the window stands on N2, the row just changed behind its back.
    window->ActionDeleteExecute();
    EXPECT_EQ(window->CDS_Note.recordCount(), 1);
    EXPECT_EQ(window->CDS_Note.fieldByName("ID").asString(), "N2");
    // Zero here means that the failed deletion was taken back and not left pending in the dataset.
    EXPECT_EQ(window->CDS_Note.changeCount(), 0);
    ASSERT_EQ(doubles.boxes.shown().size(), 1u);
    EXPECT_EQ(doubles.boxes.shown()[0].kind, Kind::Error);
    EXPECT_EQ(doubles.boxes.shown()[0].text,
              "刪除失敗..!\n此筆資料已被其他使用者修改或刪除，請按「更新」讀取最新資料");
    EXPECT_EQ(notes(), (std::vector<std::string>{"N2|theirs"}));
}

// F1 searches the window's table and moves to the row picked.
TEST_F(BaseWindowRecords, F1SearchesTheTableAndLocatesThePickedRow) {
    // The click below does not return until the search dialog closes, so the dialog has to be
    // worked from inside its own event loop. An interval of 0 fires whenever that loop is idle,
    // and the callback returns at once until the dialog is the active modal window.
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<TFrmgetdata*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Stopped before the clicks, so that the callback cannot run a second time on a dialog
        // that is closing.
        watch.stop();
        dialog->ComboBox1->setCurrentIndex(dialog->ComboBox1->findText("內容"));
        dialog->RadioGroup1Items->button(1)->setChecked(true);
        // Part of a content is enough with the option chosen above: "sec" finds "second", the row
        // N2.
        dialog->Edit1->setText("sec");
        dialog->SpeedButton1->performClick();
        dialog->BTCMDOK->click();
    });
    watch.start();
    EXPECT_EQ(window->CDS_Note.fieldByName("ID").asString(), "N1");
    window->SpeedButton1Click();
    EXPECT_EQ(window->CDS_Note.fieldByName("ID").asString(), "N2");
}

}  // namespace
}  // namespace kel::forms
