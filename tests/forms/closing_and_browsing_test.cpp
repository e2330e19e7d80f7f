// The returned-cheque window: typing kept from a close, and browsing by keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "cheque_window.h"
#include "platform/ui/form.h"

namespace kel::forms {
namespace {

using dataset::DatasetState;
using ui::DialogButton;

constexpr const char* kDiscardQuestion = "資料尚未儲存，確定放棄並關閉?";

class ClosingAndBrowsing : public test::ChequeWindow {
protected:
    // The register B001 to B005, browsed from its first record.
    void addCheques() {
        insert("CHKPAYBK", {{"ID", "B003"}, {"KEYINTIME", "2007010300000000"}});
        insert("CHKPAYBK", {{"ID", "B004"}, {"KEYINTIME", "2007010400000000"}});
        insert("CHKPAYBK", {{"ID", "B005"}, {"KEYINTIME", "2007010500000000"}});
    }
    static void press(Window& w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, key,
                        modifiers);
    }
};

// Every way a clerk closes the window asks first while typing is unsaved: No keeps the window
// and the typing, Yes closes with nothing stored.
TEST_F(ClosingAndBrowsing, ClosingWithUnsavedTypingAsksFirst) {
    const std::pair<const char*, std::function<void(Window&)>> closes[] = {
        {"關閉", [](Window& w) { w.SpeedButtonN->performClick(); }},
        {"the caption's close", [](Window& w) { w.caption()->closeButton()->click(); }},
        {"Alt+F4", [](Window& w) { QTest::keyClick(w.DBMemo1, Qt::Key_F4, Qt::AltModifier); }},
    };
    for (const auto& [how, closeWindow] : closes) {
        SCOPED_TRACE(how);
        boxes.clear();
        auto window = open();
        move(*window, "B001");
        QTest::keyClick(window.get(), Qt::Key_F7);
        window->DBMemo1->setFocus();
        QTest::keyClicks(window->DBMemo1, "typed");

        boxes.answer(DialogButton::No);
        closeWindow(*window);
        ASSERT_EQ(boxes.texts(), std::vector<std::string>{kDiscardQuestion});
        EXPECT_EQ(boxes.shown().back().buttons,
                  (ui::DialogButtons{DialogButton::Yes, DialogButton::No}));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->modalResult(), ui::mrNone);
        EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Edit);
        EXPECT_EQ(window->DBMemo1->text(), "typed");

        boxes.answer(DialogButton::Yes);
        closeWindow(*window);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->modalResult(), ui::mrCancel);
        EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Browse);
        EXPECT_EQ(count("select count(*) from CHKPAYBK where MEMO is not null"), 0);
    }
    // A browsed record closes without a word.
    boxes.clear();
    auto window = open();
    window->SpeedButtonN->performClick();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(boxes.shown().empty());
}

// A new record counts as unsaved typing too.
TEST_F(ClosingAndBrowsing, ClosingDuringANewRecordAsks) {
    auto window = open();
    QTest::keyClick(window.get(), Qt::Key_F5);
    ASSERT_EQ(window->CDS_ChkPay.state(), DatasetState::Insert);
    boxes.answer(DialogButton::No);
    window->SpeedButtonN->performClick();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{kDiscardQuestion});
    EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Insert);
    EXPECT_TRUE(window->isVisible());
}

// PgUp, PgDn, Ctrl+Home and Ctrl+End browse as the navigation buttons do, from whichever
// control has the focus, and only while the record is browsed.
TEST_F(ClosingAndBrowsing, PageKeysAndCtrlHomeEndBrowseTheRecords) {
    addCheques();
    auto window = open();
    window->DBMemo1->setFocus();
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* expected;
    };
    const Step steps[] = {
        {Qt::Key_PageDown, Qt::NoModifier, "B002"}, {Qt::Key_PageDown, Qt::NoModifier, "B003"},
        {Qt::Key_PageUp, Qt::NoModifier, "B002"},   {Qt::Key_End, Qt::ControlModifier, "B005"},
        {Qt::Key_PageDown, Qt::NoModifier, "B005"}, {Qt::Key_Home, Qt::ControlModifier, "B001"},
        {Qt::Key_PageUp, Qt::NoModifier, "B001"},   {Qt::Key_PageDown, Qt::KeypadModifier, "B002"},
        {Qt::Key_End, Qt::ShiftModifier, "B002"},  // not a browsing key
    };
    for (const Step& step : steps) {
        press(*window, step.key, step.modifiers);
        EXPECT_EQ(value(*window, "ID"), step.expected) << QTest::toString(step.key);
    }
    window->bsSkinDBEdit4->setFocus();
    press(*window, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(value(*window, "ID"), "B005") << "from the cheque number too";
    EXPECT_TRUE(boxes.shown().empty());

    // In an edit the keys stay with the control: the record neither moves nor posts.
    press(*window, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_F7);
    window->DBMemo1->setFocus();
    QTest::keyClicks(window->DBMemo1, "ab");
    for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp}) press(*window, key);
    press(*window, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Edit);
    EXPECT_EQ(value(*window, "ID"), "B001");
    EXPECT_EQ(window->DBMemo1->text(), "ab");
    EXPECT_EQ(count("select count(*) from CHKPAYBK where MEMO is not null"), 0);
}

TEST_F(ClosingAndBrowsing, BrowsingKeysTakeTheBrowseRight) {
    addCheques();
    test::writePowerFile(folder.path() / "Power.dat",
                         {test::powerRow("FormChkPayBk", {{"S_BROWSE", 0}})});
    auto window = open();
    window->DBMemo1->setFocus();
    for (auto [key, modifiers] :
         {std::pair{Qt::Key_PageDown, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_End, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        boxes.clear();
        press(*window, key, modifiers);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{"權限不足...!"});
        EXPECT_EQ(value(*window, "ID"), "B001");
    }
}

}  // namespace
}  // namespace kel::forms
