/*
 * Opens the base window over an in-memory dataset, with a rights file written for the case at
 * hand, and checks which actions the rights let through. The fixture writes Power.dat, creates the
 * window, fills its dataset and collects the message boxes; a test then clicks, presses keys or
 * runs the window modally and compares dataset state, record position and boxes. The rights are
 * looked up by the window's object name, so the rows have to carry that name exactly. Timers
 * queued before a modal run act on the window while it is shown. Layout, status line and disabled
 * buttons are covered as well.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "forms/base/FrmBaseData.h"
#include "platform/core/error.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dbcontrols/db_edit.h"
#include "platform/ui/dispatcher.h"
#include "support/fixtures.h"
#include "support/settings_files.h"
#include "support/test_application.h"
#include "support/test_doubles.h"

namespace kel::forms {
namespace {

using dataset::ClientDataset;
using dataset::DatasetState;
using kel::ColumnType;
using test::powerRow;
using test::PowerRow;
using Kind = test::ScriptedMessageBoxes::Kind;

// What a refused action shows. The close for want of the browse right has a text of its own,
// "權限不足", without the dots.
const std::string kRefused = "權限不足...!";

// The base window as the returned-cheque window names itself, over an in-memory dataset.
class TestWindow : public TFormBaseData {
public:
    // The object name is the key into the rights file, so it has to match the "FormChkPayBk" rows
    // of the tests. The fields are only defined here; open() creates the dataset.
    explicit TestWindow(const ui::ModuleContext& context) : TFormBaseData(context) {
        setObjectName("FormChkPayBk");
        data.setFieldDefs({{"ID", ColumnType::Text, 10, "支票號碼", true}});
        DataSource1.setDataset(&data);
    }
    // The dataset is a member of this class and is destroyed before the base class, where the data
    // source lives. Detaching it here keeps the source from pointing at a dead dataset.
    ~TestWindow() override { DataSource1.setDataset(nullptr); }
    ClientDataset data{"CDS_Test"};
};

class BaseWindow : public ::testing::Test {
protected:
    void SetUp() override { test::ensureTestApplication(); }

    // Returns a window on the first of the given records. The rights file is written anew on each
    // call and before the window is created, so a test can call this in a loop with other rights.
    // The records go straight into the dataset, past the buttons and their rights checks. An empty
    // list of ids gives an open dataset without records.
    std::unique_ptr<TestWindow> open(const std::vector<PowerRow>& rows,
                                     std::initializer_list<const char*> ids = {"A1", "A2", "A3"},
                                     const std::vector<std::string>& columns = test::kAllRights) {
        test::writePowerFile(folder.path() / "Power.dat", rows, columns);
        auto window = ui::createForm<TestWindow>(context);
        window->data.createDataset();
        for (const char* id : ids) {
            window->data.append();
            window->data.fieldByName("ID").setAsString(id);
            window->data.post();
        }
        // Appending leaves the last record current; the tests count their moves from the first.
        window->data.first();
        return window;
    }

    // Refusals for want of a right are plain boxes. Error boxes are left out, so tests that expect
    // nothing at all look at boxes.shown() instead.
    std::vector<std::string> plainTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes.shown())
            if (box.kind == Kind::Plain) texts.push_back(box.text);
        return texts;
    }

    test::TempProgramFolder folder;
    test::TestContext doubles{folder.path()};
    // This and the next member are references into the doubles, so they must stay declared after
    // them.
    const ui::ModuleContext& context = doubles.context;
    test::ScriptedMessageBoxes& boxes = doubles.boxes;
};

TEST_F(BaseWindow, DesignPlacesTheToolbarAndPanels) {
    auto window = open({powerRow("FormChkPayBk")});
    window->show();
    EXPECT_EQ(window->client()->size(), QSize(792, 487));
    EXPECT_EQ(window->bsSkinPanel1->geometry(), QRect(0, 0, 792, 53));
    EXPECT_EQ(window->bsSkinPanel5->geometry(), QRect(12, 4, 637, 47));
    // The side panels fill the height between the toolbar (53) and the status line (21): 487 - 53
    // - 21 = 413. The middle panel takes the width between them, 792 - 11 - 11 = 770.
    EXPECT_EQ(window->bsSkinPanel2->geometry(), QRect(0, 53, 11, 487 - 53 - 21));
    EXPECT_EQ(window->bsSkinPanel3->geometry(), QRect(781, 53, 11, 487 - 53 - 21));
    EXPECT_EQ(window->bsSkinPanel4->geometry(), QRect(11, 53, 770, 487 - 53 - 21));
    EXPECT_EQ(window->bsSkinStatusPanel1->geometry(), QRect(0, 466, 792, 21));
    EXPECT_EQ(window->dbSBtnNext->geometry(), QRect(361, 0, 47, 45));
    EXPECT_EQ(window->SpeedButtonA->geometry(), QRect(545, 1, 45, 43));
    EXPECT_EQ(window->SpeedButtonN->geometry(), QRect(589, -1, 45, 45));
    EXPECT_EQ(window->dbSBtnSave->text(), "儲存F8");
    EXPECT_EQ(window->dbSBtnFirst->toolTip(), "首筆記錄");
    EXPECT_EQ(window->dbSBtnLast->toolTip(), "末筆記錄");
    EXPECT_TRUE(window->dbSBtnNew1->toolTip().isEmpty());
    EXPECT_EQ(window->ActionPrint->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(window->Timer1->interval(), 1000);
    // The window is shown with the browse right, so the timer that would close it has not been
    // started.
    EXPECT_FALSE(window->Timer1->enabled());
    window->close();
}

struct RightCase {
    const char* description;
    std::vector<PowerRow> rows;
    // Whether SpeedButtonA, which takes S_AGREE, is let through.
    bool granted;
};

// A row from powerRow grants its rights unless a value is overridden. With two rows of the
// window's name the first decides alone: 0 before 1 refuses, 1 before 0 grants. A name that
// differs in case or matches only in part counts as no row, and no row refuses.
TEST_F(BaseWindow, OnlyTheValueOneInTheWindowsFirstRowGrantsARight) {
    const std::vector<RightCase> cases{
        {"1", {powerRow("FormChkPayBk", {{"S_AGREE", 1}})}, true},
        {"0", {powerRow("FormChkPayBk", {{"S_AGREE", 0}})}, false},
        {"2", {powerRow("FormChkPayBk", {{"S_AGREE", 2}})}, false},
        {"null", {powerRow("FormChkPayBk", {{"S_AGREE", std::nullopt}})}, false},
        {"no row", {powerRow("FormOther")}, false},
        {"first of two grants",
         {powerRow("FormChkPayBk"), powerRow("FormChkPayBk", {{"S_AGREE", 0}})},
         true},
        {"first of two refuses",
         {powerRow("FormChkPayBk", {{"S_AGREE", 0}}), powerRow("FormChkPayBk")},
         false},
        {"letter case", {powerRow("formchkpaybk"), powerRow("FORMCHKPAYBK")}, false},
        {"whole value", {powerRow("FormChkPayBk2"), powerRow("FormChk")}, false},
    };
    for (const auto& c : cases) {
        // The boxes belong to the fixture and outlive the window, so those of the case before have
        // to go.
        boxes.clear();
        auto window = open(c.rows);
        EXPECT_EQ(window->SpeedButtonA->performClick(), c.granted) << c.description;
        EXPECT_EQ(plainTexts(),
                  c.granted ? std::vector<std::string>{} : std::vector<std::string>{kRefused})
            << c.description;
    }
}

TEST_F(BaseWindow, EachButtonChecksItsRightBeforeItsDataAction) {
    // button, right it takes, state to start from, what the granted click leaves
    struct Case {
        const char* button;
        const char* right;
        bool startEditing;
        // Counted from 1, like recNo(): 2 is the record A2 of A1, A2 and A3.
        int startRecord;
        DatasetState stateAfter;
        int recordAfter;
        // A new record counts once it is posted, so the insert case still expects 3. After the
        // deletion of A2 the count is 2 and record 2 is A3.
        int countAfter;
    };
    // Starting in the middle lets all four moves show: first and prior end on 1, next and last on
    // 3. From either end two of them would change nothing.
    const std::vector<Case> cases{
        {"dbSBtnNew1", "S_INSERT", false, 2, DatasetState::Insert, 2, 3},
        {"dbSBtnDelete1", "S_DELETE", false, 2, DatasetState::Browse, 2, 2},
        {"dbSBtnEdit", "S_EDIT", false, 2, DatasetState::Edit, 2, 3},
        {"dbSBtnSave", "S_POST", true, 2, DatasetState::Browse, 2, 3},
        {"dbSBtnFirst", "S_BROWSE", false, 2, DatasetState::Browse, 1, 3},
        {"dbSBtnPrior", "S_BROWSE", false, 2, DatasetState::Browse, 1, 3},
        {"dbSBtnNext", "S_BROWSE", false, 2, DatasetState::Browse, 3, 3},
        {"dbSBtnLast", "S_BROWSE", false, 2, DatasetState::Browse, 3, 3},
        {"SpeedButton1", "S_BROWSE", false, 2, DatasetState::Browse, 2, 3},
        {"SpeedButton2", "S_PRINT", false, 2, DatasetState::Browse, 2, 3},
    };
    for (const auto& c : cases) {
        for (bool granted : {false, true}) {
            boxes.clear();
            // One right is overridden at a time and the others stay granted, so a refusal can come
            // from no right but the one named in the case.
            auto window = open({powerRow("FormChkPayBk", {{c.right, granted ? 1 : 0}})});
            window->data.first();
            for (int i = 1; i < c.startRecord; ++i) window->data.next();
            // Save is disabled while browsing, so its case needs an edit under way. It is begun on
            // the dataset itself, which leaves the edit button and its check out of the case.
            if (c.startEditing) window->data.edit();
            auto* button = window->findChild<ui::SpeedButton*>(c.button);
            const std::string what =
                button->objectName().toStdString() + (granted ? " granted" : " refused");

            button->performClick();
            if (granted) {
                EXPECT_TRUE(plainTexts().empty()) << what;
                EXPECT_EQ(window->data.state(), c.stateAfter) << what;
                EXPECT_EQ(window->data.recNo(), c.recordAfter) << what;
                EXPECT_EQ(window->data.recordCount(), c.countAfter) << what;
            } else {
                // Exactly one box, and state, position and count as before the click: the check
                // comes before the data is touched.
                EXPECT_EQ(plainTexts(), std::vector<std::string>{kRefused}) << what;
                EXPECT_EQ(window->data.state(),
                          c.startEditing ? DatasetState::Edit : DatasetState::Browse)
                    << what;
                EXPECT_EQ(window->data.recNo(), c.startRecord) << what;
                EXPECT_EQ(window->data.recordCount(), 3) << what;
            }
        }
    }
}

TEST_F(BaseWindow, CancelAndCloseNeedNoRight) {
    // S_BROWSE is left granted on purpose, because without it the window would show a message and
    // close by itself.
    auto window = open({powerRow("FormChkPayBk", {{"S_INSERT", 0},
                                                  {"S_DELETE", 0},
                                                  {"S_EDIT", 0},
                                                  {"S_POST", 0},
                                                  {"S_PRINT", 0},
                                                  {"S_AGREE", 0}})});
    window->data.edit();
    window->dbSBtnCancel->performClick();
    EXPECT_EQ(window->data.state(), DatasetState::Browse);

    // Queued before showModal() because that call blocks; the click then runs in the modal loop
    // and ends it with mrCancel.
    QTimer::singleShot(0, window.get(), [&] { window->SpeedButtonN->click(); });
    EXPECT_EQ(window->showModal(), ui::mrCancel);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(BaseWindow, StatusLineNamesTheDatasetState) {
    auto window = open({powerRow("FormChkPayBk")});
    // Qt delivers shortcuts only to the active window, so the tests that press keys activate it
    // first.
    test::showActive(window.get());
    EXPECT_EQ(window->bsSkinStatusPanel1->caption(), "資料檢視狀態...");
    QTest::keyClick(window.get(), Qt::Key_F7);
    EXPECT_EQ(window->bsSkinStatusPanel1->caption(), "資料編輯狀態...");
    QTest::keyClick(window.get(), Qt::Key_F9);
    EXPECT_EQ(window->bsSkinStatusPanel1->caption(), "資料檢視狀態...");
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_EQ(window->bsSkinStatusPanel1->caption(), "資料新增狀態...");
    // Cancelling the insert brings the browse text back. Closing the dataset then gives a state
    // without a text of its own, and the line keeps what it had.
    window->data.cancel();
    window->data.close();
    EXPECT_EQ(window->bsSkinStatusPanel1->caption(), "資料檢視狀態...") << "other states leave it";
    window->close();
}

TEST_F(BaseWindow, F8WhileEditingChecksThePostRightThenPosts) {
    auto window = open({powerRow("FormChkPayBk")});
    test::showActive(window.get());
    QTest::keyClick(window.get(), Qt::Key_F7);
    // The post right is checked on F8, not when the value changes, and the new value is still
    // there after the post.
    window->data.fieldByName("ID").setAsString("B9");
    QTest::keyClick(window.get(), Qt::Key_F8);
    EXPECT_EQ(window->data.state(), DatasetState::Browse);
    EXPECT_EQ(window->data.fieldByName("ID").asString(), "B9");
    EXPECT_TRUE(boxes.shown().empty());
    window->close();
}

TEST_F(BaseWindow, ShortcutsDoNothingWhileTheirButtonIsDisabled) {
    // No row for the window: any rights check that ran would show its message.
    auto window = open({powerRow("FormOther")});
    test::showActive(window.get());
    // Save and cancel are disabled while nothing is being edited.
    for (auto key : {Qt::Key_F8, Qt::Key_F9}) QTest::keyClick(window.get(), key);
    EXPECT_EQ(window->data.state(), DatasetState::Browse);

    window->data.edit();
    // New, delete and edit are disabled during an edit. Had one of them run, the state or the
    // count of 3 would differ, or a refusal would be on record.
    for (auto key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7}) QTest::keyClick(window.get(), key);
    EXPECT_EQ(window->data.state(), DatasetState::Edit);
    EXPECT_EQ(window->data.recordCount(), 3);
    window->data.cancel();

    while (!window->data.isEmpty()) window->data.deleteRecord();
    // With no record left there is nothing to delete or edit, so both buttons are disabled while
    // browsing too.
    for (auto key : {Qt::Key_F6, Qt::Key_F7}) QTest::keyClick(window.get(), key);
    EXPECT_EQ(window->data.state(), DatasetState::Browse);
    EXPECT_TRUE(boxes.shown().empty());

    // F1 and F2 act in every state, the rights check first.
    QTest::keyClick(window.get(), Qt::Key_F1);
    QTest::keyClick(window.get(), Qt::Key_F2);
    window->data.insert();
    QTest::keyClick(window.get(), Qt::Key_F1);
    // One refusal each for F1 and F2 while browsing and one for F1 during the insert. The keys
    // pressed before added none.
    EXPECT_EQ(plainTexts(), std::vector<std::string>(3, kRefused));
    window->close();
}

TEST_F(BaseWindow, TypingStartsAnEditOnlyWithTheEditRight) {
    for (bool granted : {false, true}) {
        boxes.clear();
        auto window = open({powerRow("FormChkPayBk", {{"S_EDIT", granted ? 1 : 0}})});
        // The panel is the parent and deletes the control with the window.
        auto* edit = new dbcontrols::DBEdit(window->bsSkinPanel4);
        edit->setDataSource(&window->DataSource1, "ID");
        test::showActive(window.get());
        edit->setFocus();
        // Puts the cursor behind the text without selecting it; with the text selected, the key
        // would replace "A1" instead of making "A1x".
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_X);
        if (granted) {
            EXPECT_EQ(window->data.state(), DatasetState::Edit);
            EXPECT_EQ(edit->text().trimmed(), "A1x");
            EXPECT_TRUE(boxes.shown().empty());
        } else {
            EXPECT_EQ(window->data.state(), DatasetState::Browse);
            EXPECT_EQ(edit->text().trimmed(), "A1") << "the key changes nothing";
            EXPECT_EQ(window->data.fieldByName("ID").asString(), "A1");
            EXPECT_EQ(plainTexts(), std::vector<std::string>{kRefused});
        }
        window->close();
    }
}

TEST_F(BaseWindow, TypingIntoAnEmptyDatasetTakesTheInsertRight) {
    for (bool granted : {false, true}) {
        boxes.clear();
        auto window = open({powerRow("FormChkPayBk", {{"S_INSERT", granted ? 1 : 0}})}, {});
        // Starts as false, so it also reads as refused if the call inside the dispatch does not
        // get as far as the assignment.
        bool editing = false;
        ui::dispatch(window.get(), [&] { editing = window->DataSource1.edit(); });
        EXPECT_EQ(editing, granted);
        // With no record to edit, the same request starts an insert, which is why S_INSERT decides
        // here and not S_EDIT.
        EXPECT_EQ(window->data.state(), granted ? DatasetState::Insert : DatasetState::Browse);
        EXPECT_EQ(plainTexts().size(), granted ? 0u : 1u);
    }
}

TEST_F(BaseWindow, WithoutTheBrowseRightTheWindowClosesItselfAfterASecond) {
    auto window = open({powerRow("FormChkPayBk", {{"S_BROWSE", 0}})});
    bool shownAtFirst = false;
    // 300 ms lies well inside the one second of the timer: the window must be up, with its status
    // text, before it closes.
    QTimer::singleShot(300, window.get(), [&] {
        shownAtFirst =
            window->isVisible() && window->bsSkinStatusPanel1->caption() == "資料檢視狀態...";
    });
    // Nothing in the test closes the window; the call returns because the window's own timer does.
    EXPECT_EQ(window->showModal(), ui::mrCancel);
    EXPECT_TRUE(shownAtFirst);
    EXPECT_EQ(plainTexts(), std::vector<std::string>{"權限不足"});
    EXPECT_TRUE(window->isMinimizedToCaption());
    // The timer is off again, so it cannot fire a second time on the closed window.
    EXPECT_FALSE(window->Timer1->enabled());
}

// The close for want of the browse right asks nothing: an edit begun meanwhile is given up.
TEST_F(BaseWindow, WithoutTheBrowseRightAnEditBegunMeanwhileDoesNotHoldTheWindow) {
    auto window = open({powerRow("FormChkPayBk", {{"S_BROWSE", 0}})});
    QTimer::singleShot(300, window.get(), [&] {
        // The edit right is granted here, so the click begins a real edit that the close then has
        // to deal with.
        window->dbSBtnEdit->performClick();
        window->data.fieldByName("ID").setAsString("typed");
    });
    bool stillOpen = false;
    // A way out for a window that fails to close: after 3 seconds it ends the modal run, so the
    // test fails and does not hang. The edit is cancelled first, leaving nothing for the close to
    // ask about.
    QTimer::singleShot(3000, window.get(), [&] {
        stillOpen = true;
        window->data.cancel();
        window->close();
    });
    EXPECT_EQ(window->showModal(), ui::mrCancel);
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(plainTexts(), std::vector<std::string>{"權限不足"});
    EXPECT_EQ(boxes.shown().size(), 1u) << "asked before the close";
    // The edit was cancelled, not posted: the ID is "A1" again and "typed" is gone.
    EXPECT_EQ(window->data.state(), DatasetState::Browse);
    EXPECT_EQ(window->data.fieldByName("ID").asString(), "A1");
}

TEST_F(BaseWindow, WithTheBrowseRightTheWindowStaysOpen) {
    auto window = open({powerRow("FormChkPayBk", {{"S_INSERT", 0}})});
    bool open = false;
    // 1300 ms is past the one second after which a window without the browse right closes. The
    // missing insert right must not have that effect.
    QTimer::singleShot(1300, window.get(), [&] {
        open = window->isVisible();
        window->close();
    });
    EXPECT_EQ(window->showModal(), ui::mrCancel);
    EXPECT_TRUE(open);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(BaseWindow, MissingRightsFileIsReportedAndEveryRightsLookupFails) {
    // Created without open(), which would write the rights file; for the same reason the record is
    // put in by hand below.
    auto window = ui::createForm<TestWindow>(context);
    ASSERT_EQ(boxes.shown().size(), 1u) << "the window opens after reporting the error";
    EXPECT_EQ(boxes.shown()[0].kind, Kind::Error);
    EXPECT_NE(boxes.shown()[0].text.find("Power.dat"), std::string::npos) << boxes.shown()[0].text;

    window->data.createDataset();
    window->data.append();
    window->data.fieldByName("ID").setAsString("A1");
    window->data.post();
    boxes.clear();
    // The lookup fails inside the click, so the window reports it in an error box, and the edit
    // does not begin.
    window->dbSBtnEdit->performClick();
    EXPECT_EQ(window->data.state(), DatasetState::Browse) << "the click does nothing further";
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].kind, Kind::Error);

    // The same failure during showing is not turned into a box: it reaches the caller of
    // showModal() as an exception.
    EXPECT_THROW(window->showModal(), Error) << "the lookup at showing leaves the window";
    EXPECT_FALSE(window->isVisible());
}

TEST_F(BaseWindow, MissingRightColumnIsAFieldNotFoundError) {
    // The window's row is there but the S_AGREE column is not. That is an error naming the field,
    // unlike a null value, which is an ordinary refusal.
    auto window = open({powerRow("FormChkPayBk")}, {"A1"},
                       {"S_INSERT", "S_DELETE", "S_EDIT", "S_POST", "S_BROWSE", "S_PRINT"});
    window->SpeedButtonA->performClick();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Field 'S_AGREE' not found"});
}

TEST_F(BaseWindow, WithoutADatasetAllDataButtonsAreDisabled) {
    // The plain base window goes by the name "FormBaseData", and its row grants the rights, so the
    // disabled buttons come from the missing dataset alone.
    test::writePowerFile(folder.path() / "Power.dat", {powerRow("FormBaseData")});
    auto window = ui::createForm<TFormBaseData>(context);
    for (const char* name :
         {"dbSBtnNew1", "dbSBtnDelete1", "dbSBtnEdit", "dbSBtnSave", "dbSBtnCancel",
          "dbSBtnRefresh", "dbSBtnFirst", "dbSBtnPrior", "dbSBtnNext", "dbSBtnLast"}) {
        auto* button = window->findChild<dbcontrols::DBSpeedButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->isEnabled()) << name;
    }
    // Search and close do not depend on the dataset and stay usable.
    EXPECT_TRUE(window->SpeedButton1->isEnabled());
    EXPECT_TRUE(window->SpeedButtonN->isEnabled());
}

}  // namespace
}  // namespace kel::forms
