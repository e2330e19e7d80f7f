/*
 * Checks a masked editor from both sides: the text a program sets and reads back, and a user's
 * typing and focus changes. With literals saved, a set value is laid over the mask position by
 * position, and places it cannot fill read as spaces. The focus tests need a shown, active window;
 * the others drive the editor unshown.
 */
#include "platform/dbcontrols/mask_edit.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "platform/core/error.h"

using kel::dbcontrols::MaskEdit;

namespace {

// Ten positions with the two slashes. The 1 after the first semicolon keeps the slashes in the
// text, and the underscore is the blank shown while editing.
constexpr const char* kDateMask = "!0000/99/99;1;_";

struct MaskCase {
    const char* set;
    const char* text;
};

class DateMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(DateMask, TextKeepsEveryPositionWithBlanksAsSpaces) {
    MaskEdit edit;
    edit.setEditMask(kDateMask);
    edit.setText(QString::fromUtf8(GetParam().set));
    EXPECT_EQ(edit.text().toStdString(), GetParam().text);
}

// 20071101 shows the rule: its fifth character 1 falls on the slash and is lost, 1 and 0 fill the
// month, the last 1 falls on the second slash, so the day stays blank.
INSTANTIATE_TEST_SUITE_P(
    Values, DateMask,
    ::testing::Values(MaskCase{"2007/11/01", "2007/11/01"}, MaskCase{"", "    /  /  "},
                      MaskCase{"    /  /  ", "    /  /  "}, MaskCase{"2007/1 /01", "2007/1 /01"},
                      // position by position: a value that does not fit leaves blanks in place
                      MaskCase{"20071101", "2007/10/  "}, MaskCase{"ab", "    /  /  "},
                      MaskCase{"2007-11-01", "2007/11/01"}, MaskCase{"2007/11", "2007/11/  "}));

TEST(MaskEdit, EmptyEditorAndLength) {
    MaskEdit edit;
    edit.setEditMask(kDateMask);
    EXPECT_EQ(edit.text(), QStringLiteral("    /  /  "));
    EXPECT_EQ(edit.maxLength(), 10);
}

TEST(MaskEdit, BlankCharShowsOnlyWhileEditing) {
    QWidget window;
    auto* edit = new MaskEdit(&window);
    auto* other = new QLineEdit(&window);
    edit->setEditMask(kDateMask);
    edit->setText("2007/1");
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus();
    EXPECT_EQ(edit->lineEdit()->displayText(), QStringLiteral("2007/1 /  "));

    edit->setFocus();
    ASSERT_TRUE(edit->lineEdit()->hasFocus());
    EXPECT_EQ(edit->lineEdit()->displayText(), QStringLiteral("2007/1_/__"));
    EXPECT_EQ(edit->text(), QStringLiteral("2007/1 /  "));

    edit->setReadOnly(true);
    EXPECT_EQ(edit->lineEdit()->displayText(), QStringLiteral("2007/1 /  "));
    EXPECT_EQ(edit->text(), QStringLiteral("2007/1 /  "));
}

TEST(MaskEdit, TypingFillsDigitsAndLeavingSignalsExit) {
    QWidget window;
    auto* edit = new MaskEdit(&window);
    auto* other = new QLineEdit(&window);
    edit->setEditMask(kDateMask);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    edit->lineEdit()->home(false);
    int exits = 0;
    QObject::connect(edit, &MaskEdit::exited, [&] { ++exits; });
    // The x fits no digit position and is dropped without using one up, so the eight digits fill
    // the mask and the cursor passes the slashes by itself.
    QTest::keyClicks(edit->lineEdit(), "2007x1101");
    EXPECT_EQ(edit->text(), QStringLiteral("2007/11/01"));
    other->setFocus();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(edit->text(), QStringLiteral("2007/11/01"));
}

TEST(MaskEdit, ReadOnlyEditorTakesNoTyping) {
    MaskEdit edit;
    edit.setEditMask(kDateMask);
    edit.setReadOnly(true);
    edit.setText("2007/11/01");
    QTest::keyClicks(edit.lineEdit(), "1999");
    EXPECT_EQ(edit.text(), QStringLiteral("2007/11/01"));
}

TEST(MaskEdit, LiteralsLeftOutWhenNotSaved) {
    MaskEdit edit;
    edit.setEditMask("00:00;0;_");
    edit.setText("0930");
    EXPECT_EQ(edit.text(), QStringLiteral("0930"));
    EXPECT_EQ(edit.lineEdit()->displayText(), QStringLiteral("09:30"));
}

TEST(MaskEdit, DanglingEscapeIsAnError) {
    MaskEdit edit;
    // The C++ literal is 00 and a single backslash, which has no character left to escape.
    EXPECT_THROW(edit.setEditMask("00\\"), kel::Error);
}

}  // namespace
