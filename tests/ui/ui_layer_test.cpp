/*
 * Tests how windows report errors, enable and run their data buttons, take shortcuts, close,
 * collapse and show message boxes, and which fonts and translations they get. The UiLayer tests
 * share a form wired to scripted boxes, so an answer is queued before the click that asks for it
 * and the recorded boxes are read afterwards. The tests of the real Qt boxes and of modal windows
 * block inside the call they test. They therefore set a timer first, and it acts from within the
 * nested event loop.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "platform/core/error.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_source.h"
#include "platform/dbcontrols/db_speed_button.h"
#include "platform/ui/action.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/form.h"
#include "platform/ui/skin.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/window_timer.h"
#include "support/test_application.h"
#include "support/test_doubles.h"

namespace kel::ui {
namespace {

using dataset::ClientDataset;
using namespace dbcontrols;  // the data-aware button and its actions
using dataset::DataSource;
using kel::ColumnType;

using test::ScriptedMessageBoxes;

// Each test gets a new form and a new record of boxes. The application object is made once for the
// suite, because a QWidget cannot be constructed without one.
class UiLayer : public ::testing::Test {
protected:
    // Before the fixture's window is made.
    static void SetUpTestSuite() { test::ensureTestApplication(); }
    // Declared before the form, which is constructed with it. Members are destroyed in reverse
    // order, so the boxes also outlive the form.
    ScriptedMessageBoxes boxes;
    Form form{boxes};
};

// Covers the three outcomes of a dispatch: true when the work ends normally, false without a box
// for SilentAbort, and false with an error box for anything else thrown.
TEST_F(UiLayer, DispatcherDropsTheSilentAbortAndShowsOtherErrors) {
    EXPECT_TRUE(dispatch(&form, [] {}));
    EXPECT_FALSE(dispatch(&form, [] { throw SilentAbort(); }));
    EXPECT_TRUE(boxes.shown().empty());

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(dispatch(&form, [] { throw Error("Field 'ID' not found"); }));
    // A thrown int is no exception class and carries no text, so the fixed words "Unknown error"
    // stand in for it.
    EXPECT_FALSE(dispatch(&form, [] { throw 42; }));
    // Standard error has them too, for the session's log.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Field 'ID' not found\nUnknown error\n");
    // An ASSERT rather than an EXPECT, because the indexing below would run out of range with
    // fewer boxes.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].kind, ScriptedMessageBoxes::Kind::Error);
    EXPECT_EQ(boxes.shown()[0].text, "Field 'ID' not found");
    EXPECT_EQ(boxes.shown()[1].text, "Unknown error");
}

// An error with words of its own for the clerk shows them; standard error keeps the technical text.
TEST_F(UiLayer, DispatcherShowsAnErrorInTheClerksWords) {
    // The override is reached only while the dispatcher catches by reference; a copy sliced down
    // to Error would show the technical text in the box.
    struct Unreachable : Error {
        Unreachable() : Error("Unable to complete network request to host") {}
        std::string clerkMessage() const override { return "與資料庫伺服器的連線中斷"; }
    };
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(dispatch(&form, [] { throw Unreachable(); }));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Unable to complete network request to host\n");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"與資料庫伺服器的連線中斷"});
}

// Each window shows the errors of the controls inside it, however deep, in its own boxes; a
// control in no window still has its error dropped rather than thrown.
TEST_F(UiLayer, ErrorsGoToTheBoxesOfTheWindowTheControlSitsIn) {
    ScriptedMessageBoxes otherBoxes;
    Form other(otherBoxes);
    // Two levels below the form's client area, so the window must be found by walking up the
    // parents. Each widget belongs to its parent and goes with the other form.
    auto* deep = new SpeedButton(new QWidget(other.client()));
    deep->setOnClick([] { throw Error("in the other window"); });
    EXPECT_FALSE(deep->performClick());
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(otherBoxes.texts(), std::vector<std::string>{"in the other window"});

    SpeedButton alone(nullptr);
    alone.setOnClick([] { throw Error("nowhere to show it"); });
    EXPECT_FALSE(alone.performClick());
    // Still the one box from the first click: the error of the parentless button was added to no
    // window's record here.
    EXPECT_EQ(otherBoxes.shown().size(), 1u);
}

// A dataset of one text column with the given rows, open and browsing.
void fill(ClientDataset& data, std::initializer_list<const char*> ids) {
    // The label, not the name "ID", is what a refused post quotes, as in "Field '支票號碼' must have a
    // value".
    data.setFieldDefs({{"ID", ColumnType::Text, 10, "支票號碼", true}});
    data.createDataset();
    // An empty list skips the loop and leaves the dataset open with no records, which the "empty"
    // checks use.
    for (const char* id : ids) {
        data.append();
        data.fieldByName("ID").setAsString(id);
        data.post();
    }
    // The tests count on starting at the first record: the drBOF check right after a fill expects
    // the button to be disabled.
    data.first();
}

// A set of reasons and the button state expected under it. Reasons are flags joined with |, and 0
// stands for none.
struct EnablingCase {
    const char* situation;
    DisableReasons reasons;
    bool enabled;
};

// Takes one button through the life of a dataset: none, closed, empty, browsing, editing,
// read-only, closed again, none. Some steps change the reasons and others change the data, since
// the button has to follow both.
TEST_F(UiLayer, DataButtonEnablesItselfFromTheDatasetStateAndPosition) {
    ClientDataset data;
    DataSource source;
    // The form is the parent, but the button lives on the stack. It is destroyed when the test
    // body ends, before the fixture's form, and so takes itself off the parent's list of children.
    DBSpeedButton button(&form);
    button.setDataSource(&source);

    EXPECT_FALSE(button.isEnabled()) << "no dataset";
    source.setDataset(&data);
    EXPECT_FALSE(button.isEnabled()) << "closed dataset";

    auto check = [&](const char* situation, std::initializer_list<EnablingCase> cases) {
        for (const auto& c : cases) {
            // The new reasons count at once, with no dataset event in between. The last reasons of
            // a check stay set on the button afterwards.
            button.setDisableReasons(c.reasons);
            EXPECT_EQ(button.isEnabled(), c.enabled) << situation << ", reasons " << int(c.reasons);
        }
    };
    fill(data, {});
    // An empty dataset is at both ends at once, so drBOF and drEOF each disable the button just as
    // drEmpty does. It is browsing and writable, so drNotEditing disables it while drEditing and
    // drReadonly do not.
    check("empty", {{"", 0, true},
                    {"", drBOF, false},
                    {"", drEOF, false},
                    {"", drEmpty, false},
                    {"", drEditing, true},
                    {"", drNotEditing, false},
                    {"", drReadonly, true}});

    // fill() defines the fields and creates the dataset anew, so the open one is closed first.
    data.close();
    fill(data, {"A1", "A2", "A3"});
    button.setDisableReasons(drBOF);
    EXPECT_FALSE(button.isEnabled()) << "at the first record";
    data.next();  // the button follows the record change without being asked
    EXPECT_TRUE(button.isEnabled());
    // The reason is set while A2 is current and the move to A3 comes after it, so the move itself
    // has to disable the button.
    button.setDisableReasons(drEOF);
    data.last();
    EXPECT_FALSE(button.isEnabled()) << "at the last record";
    // Back from A3 to A2, which is at neither end. The editing check below relies on this for its
    // drBOF | drEOF case.
    data.prior();
    check("middle", {{"", drEmpty, true}, {"", drEditing, true}, {"", drNotEditing, false}});

    // Editing swaps the two results of the "middle" check: drEditing now disables the button and
    // drNotEditing no longer does.
    data.edit();
    check("editing", {{"", drEditing, false}, {"", drNotEditing, true}, {"", drBOF | drEOF, true}});
    data.cancel();
    data.setReadOnly(true);
    button.setDisableReasons(drReadonly);
    EXPECT_FALSE(button.isEnabled());

    data.close();
    EXPECT_FALSE(button.isEnabled()) << "closed again";
    // Even with no reason to disable it, a button whose source has no dataset stays disabled.
    button.setDisableReasons(0);
    source.setDataset(nullptr);
    EXPECT_FALSE(button.isEnabled());
}

// The click runs in three stages, and each can end it: the handler by throwing, the question by a
// No, and then the deletion. `steps` records the first and last stages in order, and the scripted
// boxes record the question.
TEST_F(UiLayer, DataButtonClickRunsHandlerThenConfirmationThenDataAction) {
    ClientDataset data;
    DataSource source(&data);
    fill(data, {"A1", "A2"});
    std::vector<std::string> steps;
    // Runs only once a record has been deleted, so "delete" in `steps` means that the data action
    // was carried out.
    data.afterDelete.add([&](ClientDataset&) { steps.push_back("delete"); });
    DBSpeedButton button(&form);
    button.setDataSource(&source);
    button.setDataAction(DataAction::Delete);
    bool refuse = true;
    button.setOnClick([&] {
        steps.push_back("handler");
        if (refuse) throw SilentAbort();
    });

    EXPECT_FALSE(button.performClick());
    EXPECT_EQ(steps, (std::vector<std::string>{"handler"}));
    EXPECT_TRUE(boxes.shown().empty()) << "the silent abort ends the click before the question";

    refuse = false;
    steps.clear();
    // Queued before the click, because the question is asked and answered inside it.
    boxes.answer(DialogButton::No);
    // click() returns nothing, unlike performClick(), so the refusal is read from the steps and
    // from the record count, still 2.
    button.click();  // the mouse's way in
    EXPECT_EQ(steps, (std::vector<std::string>{"handler"}));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].kind, ScriptedMessageBoxes::Kind::Standard);
    EXPECT_EQ(boxes.shown()[0].buttons, (DialogButtons{DialogButton::Yes, DialogButton::No}));
    EXPECT_EQ(data.recordCount(), 2);

    steps.clear();
    boxes.answer(DialogButton::Yes);
    EXPECT_TRUE(button.performClick());
    EXPECT_EQ(steps, (std::vector<std::string>{"handler", "delete"}));
    EXPECT_EQ(data.recordCount(), 1);

    steps.clear();
    // The two questions asked so far are still recorded; without this the check for no box below
    // would fail.
    boxes.clear();
    button.setConfirmDelete(false);
    EXPECT_TRUE(button.performClick());
    EXPECT_EQ(steps, (std::vector<std::string>{"handler", "delete"}));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(data.recordCount(), 0);
}

// Insert opens a new record with its required field empty, and Post then fails on it. The dataset
// has to stay in the Insert state, so that what was entered is not lost and the post can be tried
// again.
TEST_F(UiLayer, ErrorOfTheDataActionIsReportedAndTheDatasetKeepsItsState) {
    ClientDataset data;
    DataSource source(&data);
    fill(data, {"A1"});
    DBSpeedButton insert(&form), post(&form);
    insert.setDataSource(&source);
    insert.setDataAction(DataAction::Insert);
    post.setDataSource(&source);
    post.setDataAction(DataAction::Post);

    EXPECT_TRUE(insert.performClick());
    EXPECT_EQ(data.state(), dataset::DatasetState::Insert);
    EXPECT_FALSE(post.performClick());
    ASSERT_EQ(boxes.texts(), (std::vector<std::string>{"Field '支票號碼' must have a value"}));
    EXPECT_EQ(data.state(), dataset::DatasetState::Insert);
}

// Function keys run on from 112 for F1, so 116 is F5 and 120 is F9. The bit 0x4000 adds Ctrl to a
// letter's code, and 0 gives an empty sequence, meaning no shortcut.
TEST_F(UiLayer, ShortcutValuesBecomeBareKeys) {
    EXPECT_EQ(shortcutFromValue(116), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(shortcutFromValue(112), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(shortcutFromValue(120), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(shortcutFromValue(0x4000 | 'S'), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_TRUE(shortcutFromValue(0).isEmpty());
}

TEST_F(UiLayer, ActionShortcutFiresInItsActiveWindow) {
    int executed = 0;
    new Action(&form, "ActionNew", "新增F5", 116, [&] { ++executed; });
    test::showActive(&form);
    QTest::keyClick(&form, Qt::Key_F5);
    EXPECT_EQ(executed, 1);
    // A key the action does not have leaves the count at 1.
    QTest::keyClick(&form, Qt::Key_F6);
    EXPECT_EQ(executed, 1);
    form.close();
}

// Runs steps inside the window's modal loop and returns the modal result.
int runModal(Form& form, std::function<void()> steps) {
    // Queued before showModal() blocks, the steps run as soon as its event loop turns. They must
    // close the form or set a modal result, or showModal() does not return.
    QTimer::singleShot(0, &form, std::move(steps));
    return form.showModal();
}

// The same form is shown modally four times, so a result left from one run must not leak into the
// next. The three ways of closing give mrCancel; only a result set explicitly comes back as
// itself.
TEST_F(UiLayer, ClosingTheWindowEndsItWithTheCancelResult) {
    EXPECT_EQ(runModal(form, [&] { form.close(); }), mrCancel);
    EXPECT_EQ(runModal(form, [&] { form.caption()->closeButton()->click(); }), mrCancel);
    EXPECT_EQ(runModal(form,
                       [&] {
                           // The menu entry is found by its object name, so the test does not
                           // depend on the caption shown.
                           for (QAction* action : form.caption()->systemMenu()->actions())
                               if (action->objectName() == "close") action->trigger();
                       }),
              mrCancel);
    EXPECT_EQ(runModal(form, [&] { form.setModalResult(mrOk); }), mrOk);
}

TEST_F(UiLayer, EscapeDoesNotCloseTheWindow) {
    bool stillOpen = false;
    runModal(form, [&] {
        test::showActive(&form);
        QTest::keyClick(&form, Qt::Key_Escape);
        // Read before the close below, which is there only to end the modal loop.
        stillOpen = form.isVisible();
        form.close();
    });
    EXPECT_TRUE(stillOpen);
}

// Each caption button is a toggle, and the second click must bring back exactly the geometry taken
// after the first show. Minimising moves the window to the bottom of the screen, while rolling up
// keeps its top left corner.
TEST_F(UiLayer, MinimiseCollapsesToTheCaptionAndRestoreBringsTheWindowBack) {
    form.setCaptionText("應付票據退票維護");
    form.show();
    const QRect normal = form.geometry();
    const QRect screen = form.screen()->availableGeometry();

    form.caption()->minimizeButton()->click();
    EXPECT_TRUE(form.isMinimizedToCaption());
    EXPECT_TRUE(form.isVisible()) << "a minimised window must stay reachable";
    EXPECT_FALSE(form.client()->isVisible());
    EXPECT_EQ(form.geometry().bottom(), screen.bottom());
    // Less than 40 pixels leaves room for little more than the caption.
    EXPECT_LT(form.height(), 40);

    form.caption()->minimizeButton()->click();  // now the restore button
    EXPECT_FALSE(form.isCollapsedToCaption());
    EXPECT_EQ(form.geometry(), normal);
    EXPECT_TRUE(form.client()->isVisible());

    form.caption()->rollUpButton()->click();
    EXPECT_TRUE(form.isRolledUp());
    EXPECT_EQ(form.geometry().topLeft(), normal.topLeft());
    EXPECT_LT(form.height(), 40);
    form.caption()->rollUpButton()->click();
    EXPECT_EQ(form.geometry(), normal);

    form.caption()->maximizeButton()->click();
    EXPECT_EQ(form.geometry(), screen);
    form.caption()->maximizeButton()->click();
    EXPECT_EQ(form.geometry(), normal);
    form.close();
}

// Presses the button with this caption on the message box that is about to open.
void pressOnNextBox(const QString& caption) {
    // Called before the box opens, since opening it blocks the test; the timer then fires in the
    // box's own event loop. The caption is compared with the button's whole text, mnemonic
    // included, as in "否(&N)". An empty caption closes the box without pressing a button.
    QTimer::singleShot(50, [caption] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (caption.isEmpty()) {
            box->close();
            return;
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == caption) button->click();
    });
}

TEST(RealMessageBoxes, ReturnTheButtonPressed) {
    test::ensureTestApplication();
    QtMessageBoxes real;
    pressOnNextBox("否(&N)");
    EXPECT_EQ(real.skinned("刪除此筆資料?", DialogType::Confirmation,
                           {DialogButton::Yes, DialogButton::No}, 0),
              DialogButton::No);
    pressOnNextBox("是(&Y)");
    EXPECT_EQ(
        real.standard("確定?", DialogType::Confirmation, {DialogButton::Yes, DialogButton::No}, 0),
        DialogButton::Yes);
    pressOnNextBox("");  // closed without a button: the cancelling one
    EXPECT_EQ(real.skinned("?", DialogType::Warning,
                           {DialogButton::Yes, DialogButton::No, DialogButton::Cancel}, 0),
              DialogButton::Cancel);
    // These two kinds return nothing, so the test is that they offer a 確定 button and come back
    // once it is pressed.
    pressOnNextBox("確定");
    real.plain("權限不足...!");
    pressOnNextBox("確定");
    real.error("Field 'ID' not found");
}

// Keys the clerk typed while the window waited on the database are still queued when a box
// follows: they never answer it, and the box says they were not taken. The release of the key
// that led to the box alone is no such typing. Timers wait for the box too, as they did for the
// operation that shows it.
TEST(RealMessageBoxes, AreAnsweredOnlyAfterTheyShow) {
    test::ensureTestApplication();
    QWidget window;
    auto* memo = new QPlainTextEdit(&window);
    test::showActive(&window);
    // The memo has the focus, so keys that got through to the window would appear in it; the check
    // at the end of the loop expects it to be empty.
    memo->setFocus();
    const std::string note = "等候期間所按的鍵未被接受，請重新輸入。";
    struct Case {
        std::vector<std::pair<QEvent::Type, Qt::Key>> queued;
        bool noted;
    };
    // In the first case the Return would press a box's default button if it were delivered there.
    // In the second only the release of F8 is queued, so no note is expected.
    for (const Case& c : {Case{{{QEvent::KeyPress, Qt::Key_A},
                                {QEvent::KeyRelease, Qt::Key_A},
                                {QEvent::KeyPress, Qt::Key_Return}},
                               true},
                          Case{{{QEvent::KeyRelease, Qt::Key_F8}}, false}}) {
        // As the platform queues them for the window the clerk typed in.
        for (const auto& [type, key] : c.queued)
            QCoreApplication::postEvent(
                window.windowHandle(),
                new QKeyEvent(type, key, Qt::NoModifier, key == Qt::Key_A ? "a" : ""));
        QString shownText;
        bool ranBeforeTheBox = false;
        // Due during the wait, the timer runs only once the box shows.
        QTimer answer;
        answer.setInterval(1);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A tick before the box is only noted and the timer goes on, so a later tick still
            // answers the box and the test does not hang.
            if (!box) {
                ranBeforeTheBox = true;
                return;
            }
            answer.stop();
            shownText = box->text();
            for (QAbstractButton* button : box->buttons())
                if (button->text() == "否(&N)") button->click();
        });
        answer.start();
        // Sleeps without processing events, so when the box is asked for, the keys are still
        // queued and the 1 ms timer is long overdue.
        QTest::qSleep(20);
        QtMessageBoxes real;
        EXPECT_EQ(real.skinned("交易失敗..!", DialogType::Confirmation,
                               {DialogButton::Yes, DialogButton::No}, 0),
                  DialogButton::No);
        EXPECT_FALSE(ranBeforeTheBox);
        EXPECT_EQ(shownText.contains(QString::fromStdString(note)), c.noted)
            << shownText.toStdString();
        // The box's own text comes first, and the note, if there is one, follows it.
        EXPECT_TRUE(shownText.startsWith("交易失敗..!"));
        EXPECT_EQ(memo->toPlainText(), "");
    }
}

// A box is titled with the caption of the window it is shown over, whatever its kind, and so
// is the next one, shown at once.
TEST_F(UiLayer, RealBoxesAreTitledWithTheWindowsCaption) {
    form.setCaptionText("應付票據退票維護");
    QStringList titles;
    auto closeNextBox = [&] {
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            titles << box->windowTitle();
            box->close();
        });
    };
    // The boxes are shown from inside the form's modal loop, so the form is the window they appear
    // over.
    runModal(form, [&] {
        QtMessageBoxes real;
        closeNextBox();
        real.plain("找不到該條件資料!");
        closeNextBox();
        real.skinned("?", DialogType::Warning, {DialogButton::Ok}, 0);
        closeNextBox();
        real.standard("?", DialogType::Confirmation, {DialogButton::Yes, DialogButton::No}, 0);
        closeNextBox();
        real.error("Field 'ID' not found");
        form.close();
    });
    EXPECT_EQ(titles, QStringList(4, "應付票據退票維護"));
}

// Qt's own dialogs (print, file chooser) are in Traditional Chinese.
TEST(QtDialogs, SpeakTraditionalChinese) {
    test::ensureTestApplication();
    // translate() gives back the source text when it finds no translation, so a different result
    // shows that one is loaded. Context and text together are the lookup key and must match Qt's
    // own exactly.
    for (const auto& [context, text] :
         {std::pair{"QPrintDialog", "Print"}, std::pair{"QFileDialog", "Save As"},
          std::pair{"QFileDialog", "File &name:"},
          std::pair{"QPrintPreviewDialog", "Page setup"}}) {
        const QString translated = QCoreApplication::translate(context, text);
        EXPECT_NE(translated, QString::fromUtf8(text)) << context << " " << text;
    }
}

TEST_F(UiLayer, DesignFontsMapToTheInstalledFonts) {
    struct Case {
        const char* design;
        const char* installed;
    };
    for (const Case& c :
         {Case{"新細明體", "AR PL UMing TW"}, Case{"細明體", "AR PL UMing TW"},
          Case{"MS Sans Serif", "Liberation Sans"}, Case{"Arial", "Liberation Sans"}}) {
        // QFontInfo tells the face really used, whereas the QFont would only repeat the family
        // asked for.
        const QString family = QFontInfo(designFont(c.design, 12)).family();
        EXPECT_TRUE(family.startsWith(c.installed))
            << c.design << " became " << family.toStdString();
    }
}

TEST_F(UiLayer, WindowTimerIsOffWithOneSecondUntilEnabled) {
    int fired = 0;
    // The count goes up before the throw, so the wait below ends even though every run of the
    // handler fails.
    WindowTimer timer(&form, [&] {
        ++fired;
        throw Error("handler error");
    });
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(timer.interval(), 1000);
    timer.setInterval(5);
    timer.setEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 2000));
    timer.setEnabled(false);
    EXPECT_GE(fired, 1);
    // Only the first box is compared, because at 5 ms the timer may fire more than once before it
    // is turned off, and each failure shows a box.
    EXPECT_EQ(boxes.texts().front(), "handler error") << "handler errors go to the error box";
}

}  // namespace
}  // namespace kel::ui
