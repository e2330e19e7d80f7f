/*
 * Drives the returned-cheque window, FormChkPayBk, through its buttons, keys, editors and
 * datasets, and checks what it displays, which message boxes it raises and which rows reach the
 * database. The tests share the program folder, database connection, scripted boxes and clock of
 * the ChequeWindow fixture. Settings files are prepared before open(), because the window reads
 * the user and the accounting switch while it is created. Rows written behind an open window count
 * as another user's work and show up in the register after a refresh. Answers to message boxes are
 * queued before the action that raises the box, and boxes.clear() restarts the record of what was
 * shown.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <functional>
#include <ranges>
#include <string_view>
#include <tuple>

#include "cheque_window.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/files/ini_file.h"
#include "platform/sql/query.h"
#include "platform/ui/dispatcher.h"

namespace kel::forms {
namespace {

using dataset::DatasetState;
using Kind = test::ScriptedMessageBoxes::Kind;
using test::ChequeWindow;

// ---- Creation and user context ----

TEST_F(ChequeWindow, CreationReadsTheUserAndRegistersTheWindowOnce) {
    {
        // The braces destroy this first window before the second one opens, so the row count at
        // the end tells whether another creation adds a second registration.
        auto window = open();
        // A message streamed into a GoogleTest assertion is evaluated on failure alone, so front()
        // is not called on the empty list when the check passes.
        EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().front();
        EXPECT_EQ(window->UserContext.UserID, "U01");
        EXPECT_EQ(window->UserContext.DepNo, "D01");
        EXPECT_EQ(window->UserContext.AccLink, "Y");
        EXPECT_EQ(window->UserContext.AccID1, "1101");
        EXPECT_TRUE(window->CDS_ChkPay.active());
        EXPECT_FALSE(window->CDS_ChkPaySearch.active());  // opened by the cheque lookup
        EXPECT_TRUE(window->CDS_Fac.active());
        EXPECT_TRUE(window->CDS_AccDep.active());
        EXPECT_FALSE(window->CDS_BankAccount.active());
        EXPECT_FALSE(window->CDS_AccKind.active());
        // The save's connection is attached at opening, beside the window's own.
        window->SQLConnection2.waitForBackgroundConnect();
        // The filter drops Firebird's system attachments and the connection that runs this query,
        // which leaves the window's own connection and SQLConnection2. Without the wait above, the
        // background connect might still be under way and the count could come out as 1.
        EXPECT_EQ(count("select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0 and "
                        "MON$ATTACHMENT_ID <> current_connection"),
                  2);
    }
    auto again = open();
    sql::Query row(*connection);
    row.setSql("select Form_name, Form_caption, master_table from SYS_FORMDATA");
    row.open(connection->readTransaction());
    EXPECT_EQ(row.text(0), "FormChkPayBk");
    EXPECT_EQ(row.text(1), "應付票據退票維護");
    EXPECT_EQ(row.text(2), "PROVIDER");
    // Two windows have been created by now. A creation that inserted its row without looking for
    // an existing one would give 2 here.
    EXPECT_EQ(count("select count(*) from SYS_FORMDATA"), 1);
}

TEST_F(ChequeWindow, OpensOnTheRegisterInEntryOrderAndTheToolbarBrowsesIt) {
    // Entered last, but first by its entry time.
    insert("CHKPAYBK", {{"ID", "B003"}, {"KEYINTIME", "2006123100000000"}});
    // B003 has to be in the table before the window opens, because the register is read at
    // opening. Its entry time of 31 December 2006 sorts ahead of the others, so the order is B003,
    // B001, B002.
    auto window = open();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(window->objectName(), "FormChkPayBk");
    EXPECT_EQ(window->windowTitle(), "應付票據退票維護");
    EXPECT_EQ(window->client()->size(), QSize(793, 487));
    EXPECT_EQ(window->CDS_ChkPay.fieldCount(), 35);
    EXPECT_EQ(window->DataSource1.dataset(), &window->CDS_ChkPay);
    EXPECT_EQ(window->bsSkinStatusPanel1->caption(), "資料檢視狀態...");

    EXPECT_EQ(value(*window, "ID"), "B003");
    // The first button is off on the first record, and next and last go off on the last one. The
    // walk B003, B001, B002 and back to B001 passes both ends, so a stale button state would show.
    EXPECT_FALSE(window->dbSBtnFirst->isEnabled());
    window->dbSBtnNext->performClick();
    EXPECT_EQ(value(*window, "ID"), "B001");
    window->dbSBtnLast->performClick();
    EXPECT_EQ(value(*window, "ID"), "B002");
    EXPECT_FALSE(window->dbSBtnNext->isEnabled());
    EXPECT_FALSE(window->dbSBtnLast->isEnabled());
    window->dbSBtnPrior->performClick();
    EXPECT_EQ(value(*window, "ID"), "B001");

    // Refresh needs no right and reloads what another user added.
    database.execute("insert into CHKPAYBK (ID, KEYINTIME) values ('B004', '2007010300000000');\n");
    // B004 went into the table past the window's dataset, so the count goes from 3 to 4 through
    // the reread and not through an edit of the window.
    window->dbSBtnRefresh->performClick();
    EXPECT_EQ(window->CDS_ChkPay.recordCount(), 4);
    EXPECT_TRUE(boxes.shown().empty());
    window->close();
}

TEST_F(ChequeWindow, MissingConnectionsFileStopsTheBuilding) {
    std::filesystem::remove(folder.path() / "dbxconnections.ini");
    try {
        open();
        // FAIL returns from the test body, so a window that was built after all ends the test here
        // as a failure. The handler below takes Error alone, so an exception of an unrelated type
        // also fails the test.
        FAIL() << "the window was built without a database";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("dbxconnections.ini"), std::string::npos)
            << error.what();
    }
}

// The switch is enabled for an ACC_LINK of exactly "Y"; neither "y" nor "Y " counts. Once enabled,
// it is checked for a non-zero number, with "0x1" read as hexadecimal, and unchecked for "0", for
// the unreadable "x" and for a file that is not there.
TEST_F(ChequeWindow, SwitchFollowsAccLinkAndBillIni) {
    struct Case {
        const char* accLink;
        const char* accCheck;  // nullptr: no Bill.ini
        bool enabled, checked;
    };
    const Case cases[] = {
        {"Y", nullptr, true, false}, {"Y", "1", true, true},    {"Y", "2", true, true},
        {"Y", "0x1", true, true},    {"Y", "0", true, false},   {"Y", "x", true, false},
        {"y", "1", false, false},    {"Y ", "1", false, false}, {"", "1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("ACC_LINK '") + c.accLink + "' acc_check " +
                     (c.accCheck ? c.accCheck : "none"));
        // Closing the window in the previous pass wrote a Bill.ini. Left in place, it would feed
        // the nullptr case, which needs to start with no file.
        std::filesystem::remove(folder.path() / "Bill.ini");
        if (c.accCheck)
            folder.writeFile("Bill.ini",
                             std::string("[FormChkPayBk]\r\nacc_check=") + c.accCheck + "\r\n");
        writeUser({{"D01", c.accLink, "1101"}});
        auto window = open();
        EXPECT_EQ(window->CheckBox1->isEnabled(), c.enabled);
        EXPECT_EQ(window->CheckBox1->isChecked(), c.checked);
        window->close();
        // Closing stores the state of the switch and not the text that was read: "2" comes back as
        // "1", and a "1" under a disabled switch comes back as "0". The file is also created when
        // there was none, as the first case shows.
        EXPECT_EQ(
            files::IniFile(folder.path() / "Bill.ini").readString("FormChkPayBk", "acc_check"),
            c.checked ? "1" : "0");
    }
}

// Takes the switch through a full round trip: the click changes the control, the close writes
// Bill.ini, and the creation of the next window reads it back. The first window must be closed
// before the second opens, or there would be nothing stored to read.
TEST_F(ChequeWindow, SwitchTurnedOnIsStoredForTheNextWindow) {
    {
        auto window = open();
        EXPECT_FALSE(window->CheckBox1->isChecked());
        window->CheckBox1->click();
        window->close();
    }
    auto next = open();
    EXPECT_TRUE(next->CheckBox1->isEnabled());
    EXPECT_TRUE(next->CheckBox1->isChecked());
}

TEST_F(ChequeWindow, UnwritableBillIniIsReportedAndTheWindowStillCloses) {
    writeUser({{"D01", "N", "1101"}});
    // A directory under the name Bill.ini makes the write at closing fail, while reading the
    // setting at opening raises no box. The failure is reported once and must not hold the window
    // open.
    std::filesystem::create_directory(folder.path() / "Bill.ini");
    auto window = open();
    EXPECT_TRUE(boxes.shown().empty());
    window->close();
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].kind, Kind::Error);
}

// A user file that exists but has no rows is not an error: the context stays empty and no box
// appears. The stored acc_check=1 then has no effect, because an empty AccLink keeps the switch
// disabled and unchecked.
TEST_F(ChequeWindow, UserFileWithoutRowsAndNoHostSettingsGiveAnEmptyContext) {
    writeUser({});
    std::filesystem::remove(folder.path() / "Kelmora.ini");
    folder.writeFile("Bill.ini", "[FormChkPayBk]\r\nacc_check=1\r\n");
    auto window = open();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(window->UserContext.UserID, "");
    EXPECT_EQ(window->UserContext.DepNo, "");
    EXPECT_EQ(window->UserContext.AccLink, "");
    EXPECT_EQ(window->UserContext.AccID1, "");
    EXPECT_FALSE(window->CheckBox1->isEnabled());
    EXPECT_FALSE(window->CheckBox1->isChecked());
}

TEST_F(ChequeWindow, TwoWindowsOfOneProcessKeepTheirOwnUserRightsAndBoxes) {
    // A second clerk's program folder: another user and department, and no right to edit.
    test::TempProgramFolder otherFolder;
    // Both program folders lead to the same database, so a difference between the two windows can
    // come from their settings files alone.
    otherFolder.writeConnections(database.path().string());
    test::writePowerFile(otherFolder.path() / "Power.dat",
                         {test::powerRow("FormChkPayBk", {{"S_EDIT", 0}})});
    otherFolder.writeFile("Kelmora.ini", "[privite]\r\nUSERID=U02\r\n");
    test::writeUserFile(otherFolder.path() / "Kelmora.dat", {{"D02", "N", "2101"}});
    test::TestContext other{otherFolder.path()};

    auto first = open();
    auto second = ui::createForm<Window>(other.context);
    // The first window's context is read after the second was created. If the user were kept in
    // state shared by the process, U02 would appear here.
    EXPECT_EQ(first->UserContext.UserID, "U01");
    EXPECT_EQ(first->UserContext.AccLink, "Y");
    EXPECT_EQ(second->UserContext.UserID, "U02");
    EXPECT_EQ(second->UserContext.AccLink, "N");
    EXPECT_TRUE(first->CheckBox1->isEnabled());
    EXPECT_FALSE(second->CheckBox1->isEnabled());

    first->CDS_ChkPay.insert();
    EXPECT_EQ(value(*first, "EMPLOYEE_ID"), "U01");
    EXPECT_EQ(value(*first, "DEP_NO"), "D01");
    first->CDS_ChkPay.cancel();
    EXPECT_NO_THROW(first->checkRight("S_EDIT"));
    // The refusal shows its message first and then throws SilentAbort, which adds no box of its
    // own. The text must land in the second context's boxes, and the first window's list must stay
    // empty.
    EXPECT_THROW(second->checkRight("S_EDIT"), SilentAbort);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(other.boxes.texts(), std::vector<std::string>{"權限不足...!"});
}

// Creation reads the user's number before it opens Kelmora.dat, so with that file gone UserID is
// already U01 while DepNo is still empty. The failure is reported in one box and does not undo the
// window: the register is open and the switch stays off.
TEST_F(ChequeWindow, FailedCreationLeavesTheSwitchOffAndTheWindowOpen) {
    std::filesystem::remove(folder.path() / "Kelmora.dat");
    auto window = open();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].kind, Kind::Error);
    EXPECT_NE(boxes.shown()[0].text.find("Kelmora.dat"), std::string::npos);
    EXPECT_EQ(window->UserContext.UserID, "U01");  // read before the failing step
    EXPECT_EQ(window->UserContext.DepNo, "");
    EXPECT_FALSE(window->CheckBox1->isEnabled());
    EXPECT_FALSE(window->CheckBox1->isChecked());
    EXPECT_TRUE(window->CDS_ChkPay.active());
}

// A window that could not work out its switch at creation must not write it at closing. Otherwise
// the unchecked control would replace a stored 1 with 0, and one unreadable file would lose the
// user's setting.
TEST_F(ChequeWindow, SwitchNotSetUpFromTheSettingsLeavesBillIniAsItIs) {
    struct Case {
        const char* broken;
        std::function<void()> breakIt;
    };
    const Case cases[] = {
        {"Kelmora.dat missing", [&] { std::filesystem::remove(folder.path() / "Kelmora.dat"); }},
        {"Kelmora.ini unreadable",
         [&] { folder.writeFile("Kelmora.ini", "[privite]\r\nUSERID=\xFF\r\n"); }},
        {"acc_check unreadable",
         [&] {
             // The literal is split because a hexadecimal escape in C++ takes in as many
             // hexadecimal digits as follow it. Written together, the digit 1 would become part of
             // the escape instead of a character after the byte FF.
             folder.writeFile("Bill.ini",
                              "[FormChkPayBk]\r\nacc_check=\xFF"
                              "1\r\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broken);
        // The three files are put back in working order before one is broken, so each pass has a
        // single fault and nothing carries over from the pass before.
        folder.writeFile("Kelmora.ini", "[privite]\r\nUSERID=U01\r\n");
        writeUser({{"D01", "Y", "1101"}});
        folder.writeFile("Bill.ini", "[FormChkPayBk]\r\nacc_check=1\r\n");
        c.breakIt();
        // The bytes are taken after the damage is done, so in the last case the comparison is
        // against the damaged file. Closing may not repair that one either.
        const std::string stored = test::readBytes(folder.path() / "Bill.ini");
        boxes.clear();
        auto window = open();
        EXPECT_EQ(boxes.shown().size(), 1u);
        window->close();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(test::readBytes(folder.path() / "Bill.ini"), stored);
    }
}

TEST_F(ChequeWindow, MissingDeclaredColumnStopsTheBuilding) {
    database.execute("alter table ACC_DEPART drop DEP_ENAME;\n");
    // The inner handler checks the exact message and then rethrows, so that EXPECT_THROW can still
    // confirm the type. Without the rethrow the exception would end there, and the outer check
    // would fail for want of one.
    EXPECT_THROW(
        {
            try {
                open();
            } catch (const Error& error) {
                EXPECT_STREQ(error.what(), "Field 'DEP_ENAME' not found");
                throw;
            }
        },
        Error);
}

TEST_F(ChequeWindow, EnterAndEscMoveThroughTheTabStopsAndWrapAround) {
    auto window = open();
    // The keyboard focus sits in the line edit inside the mask editor, not on the editor itself,
    // so the comparisons need this inner widget.
    QWidget* first = window->MaskRCVDATE->lineEdit();
    window->MaskRCVDATE->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), first);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(window->MaskEXPDATE->isAncestorOf(QApplication::focusWidget()));
    // Shift does not reverse Enter: from MaskEXPDATE the focus goes on to wwDBLookupCombo1. Esc is
    // the key that goes back, as the next two steps show on the way to MaskEXPDATE and then to the
    // first stop.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
    // The focus may be on the combo itself or on a child within it, and both count as having
    // arrived.
    EXPECT_TRUE(window->wwDBLookupCombo1->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == window->wwDBLookupCombo1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(window->MaskEXPDATE->isAncestorOf(QApplication::focusWidget()));

    QTest::keyClick(window->MaskEXPDATE->lineEdit(), Qt::Key_Escape);
    ASSERT_EQ(QApplication::focusWidget(), first);
    QTest::keyClick(first, Qt::Key_Escape);  // from the first to the last: the status group
    EXPECT_TRUE(window->DBRadioGroup1->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_TRUE(window->isVisible());  // Esc does not close the window
}

// Enter moves the focus on, and leaving the box stores the typed number. PROVIDER_ID turning into
// P01 shows that storing it ran the cheque lookup too, so the key was not simply swallowed by the
// navigation.
TEST_F(ChequeWindow, EnterStillReachesTheControlThatHadTheFocus) {
    auto window = open();
    window->CDS_ChkPay.insert();
    window->bsSkinDBEdit4->setFocus();
    QTest::keyClicks(window->bsSkinDBEdit4, "C100");
    QTest::keyClick(window->bsSkinDBEdit4, Qt::Key_Return);
    EXPECT_FALSE(window->bsSkinDBEdit4->hasFocus());
    EXPECT_EQ(value(*window, "ID"), "C100");
    EXPECT_EQ(value(*window, "PROVIDER_ID"), "P01");
}

TEST_F(ChequeWindow, EnterInTheMemoMovesOnAndChangesNothing) {
    auto window = open();
    move(*window, "B001");
    window->DBMemo1->setFocus();
    QTest::keyClick(window->DBMemo1, Qt::Key_Return);  // on a browsed record: no edit either
    EXPECT_FALSE(window->DBMemo1->hasFocus());
    EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Browse);

    window->DBMemo1->setFocus();
    QTest::keyClicks(window->DBMemo1, "AB");
    // Key_Enter is the keypad's key, where the step above used Key_Return. The text must stay
    // "AB": a line break added by the memo would reach the MEMO column as well.
    QTest::keyClick(window->DBMemo1, Qt::Key_Enter);
    EXPECT_FALSE(window->DBMemo1->hasFocus());
    EXPECT_EQ(window->DBMemo1->text(), "AB");
    EXPECT_EQ(value(*window, "MEMO"), "AB");
}

// ---- Layout and display ----

// The titles the window gives its datasets' columns (grids, drop-downs, the search's column
// chooser, messages), one column a line, written out so that a wrong or misplaced title shows.
// A column without a title of its own is titled by its name.
constexpr std::string_view kReturnedChequeTitles = R"(EXPDATE 到期日期
ADVDATE 預兌日期
PROVIDER_ID 廠商代號
PROVIDER_NAME 廠商名稱
CHKTITLE 支票抬頭
RCVDATE 開票日期
ID 支票號碼
ACNT_ID 開立帳戶
ACNT_NO 帳戶號碼
BANK_NAME 銀行名稱
MONEY_ID 幣別
RATE 匯率
AMOUNT 票面金額
CURRAMT 本幣金額
KIND 支票種類
TITLE 是否抬頭
BACK 是否背書
DRAW 是否畫線
MEMO 備註
EMPLOYEE_ID 製單
AGREE 覆核
ACCCNT 產生傳票
DPTNO 會計部門
ACCDESC 科目摘要
SRCBASNO 傳票編號
CHK_TYPE 支票現況
CHG_DATE 異動日期
PRNIMMED 是否列印
PRNONCE 列印次數
ACCNO 會計科目
ACCGEN ACCGEN
KEYINTIME 輸入時間
DEP_NO 會計部門
SOURCEID 來源單號
TAR_ACCNO 對方科目)";
constexpr std::string_view kSupplierTitles = R"(PROVIDER_ID 廠商代號
PROVIDER_NAME 廠商名稱
PROVIDER_SNAME 公司簡稱
INVO_HEAD 發票抬頭
BUSINESS_NUM 統一編號
PROVIDER_BOSS 負責人
E_MAIL 電子信箱
LIAISON 聯絡人
CON_PHONE 聯絡電話
CON_ADD 聯絡地址
LIAISON_B 聯絡人二
CON_PHONEB 聯絡電話二
PROVIDER_PHONE 公司電話
PROVIDER_FAX 公司傳真
MAIL_NUM 郵遞區號
TAX_KIND 稅別
PROVIDER_ADD 公司地址
FACTORY_ADD 工廠地址
FAC_PHONE 工廠電話
BANK_ID 銀行代號
BANK_NAME 銀行名稱
BANK_TITLE 戶名
BANK_ACCID 帳號
REMARK 備註
STATE 停止往來
CR_DATE 建檔日期
CONTRACT_SDATE 合約起始日
CONTRACT_EDATE 合約終止日
PS_NAME 代理商
PS_ADD 代理商地址
PS_PHONE 代理商電話
PS_FAX 代理商傳真
PROVIDER_CLASSID 廠商類別
PROVIDER_CLASSNAME 類別名稱
ORDER_FLAG 訂單方式
ORDER_RECNAME 受理人員
ORDER_RECADD 受理地址
ORDER_FAX 訂購傳真
ACC_FLAG 帳款方式
ACC_RECNAME 接收人員
ACC_RECADD 寄帳地址
ACC_UPPER 帳款額度
BEFORE_NOTPAY 期初未付
BEFORE_ADVPAY 期初預付
NOTPAY 未付帳款
ADVPAY 預付帳款
CLOSE_ACCDATE 月結帳日
PRICE_FLAG 取用價格
CHG_DATE 異動日期
CHG_USER 異動人員
IDISCOUNT 現金折扣
MONTHCASH_DIS MONTHCASH_DIS
PAYLIST_ID PAYLIST_ID)";
constexpr std::string_view kDepartmentTitles = R"(DEP_NO 部門代號
DEP_NAME 部門名稱
DEP_ENAME 英文名稱)";
constexpr std::string_view kLedgerAccountTitles = R"(ACC_NO 會計科目
ACC_NAME 科目名稱
KIND_CODE 類別
KIND_CODE_NAME 類別名稱)";

// Builds the same "NAME title" lines as the constants above, in the order of the dataset's fields,
// so that one comparison covers name, title and position.
std::vector<std::string> titles(const dataset::ClientDataset& dataset) {
    std::vector<std::string> lines;
    for (const auto& field : dataset.fields())
        lines.push_back(field->name() + " " + field->displayLabel());
    return lines;
}

// Splitting at line breaks yields one entry more than there are breaks. The raw strings therefore
// close right after their last title; a break before the closing delimiter would add an empty
// entry that matches no field.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> result;
    for (const auto part : std::views::split(text, '\n'))
        result.emplace_back(part.begin(), part.end());
    return result;
}

TEST_F(ChequeWindow, DatasetsTitleTheirColumnsAsTheDesignWrites) {
    auto window = open();
    std::vector<std::string> issued = lines(kReturnedChequeTitles);
    // The search dataset has the register's columns without MEMO, 34 instead of 35. std::erase
    // compares whole strings, so if the wording of that line in the constant changes, this one
    // must change with it or nothing is removed.
    std::erase(issued, "MEMO 備註");
    std::vector<std::string> bankAccounts;
    // These expected lines are built from the dataset's own fields, so this case proves just that
    // every title equals its column's name. It cannot notice an added or dropped column; the count
    // of 17 at the end of the test does that.
    for (const auto& field : window->CDS_BankAccount.fields())
        bankAccounts.push_back(field->name() + " " + field->name());
    const std::pair<const dataset::ClientDataset*, std::vector<std::string>> cases[] = {
        {&window->CDS_ChkPay, lines(kReturnedChequeTitles)},
        {&window->CDS_ChkPaySearch, issued},
        {&window->CDS_Fac, lines(kSupplierTitles)},
        {&window->CDS_AccDep, lines(kDepartmentTitles)},
        {&window->CDS_AccKind, lines(kLedgerAccountTitles)},
        {&window->CDS_BankAccount, bankAccounts},
    };
    for (const auto& [dataset, expected] : cases) {
        SCOPED_TRACE(dataset->name());
        EXPECT_THAT(titles(*dataset), ::testing::ElementsAreArray(expected));
        for (const auto& field : dataset->fields())
            EXPECT_NO_THROW(fromUtf8(field->displayLabel())) << "a title is CP950 text";
    }
    EXPECT_EQ(window->CDS_BankAccount.fields().size(), 17u);
}

TEST_F(ChequeWindow, WorkAreaPanelsDockInsideTheirBorders) {
    auto window = open();
    // The rectangles give x, y, width and height, and they fit together. bsSkinPanel6 starts at 1
    // and is 290 high, so bsSkinPanel7 starts at 291; 290 and 121 plus a border of 1 on both sides
    // make the 413 checked for bsSkinPanel4. Likewise 769 plus two borders makes its width of 771.
    const std::pair<QWidget*, QRect> places[] = {
        {window->bsSkinPanel6, {1, 1, 769, 290}},  {window->bsSkinPanel7, {1, 291, 769, 121}},
        {window->bsSkinPanel8, {8, 8, 457, 245}},  {window->bsSkinPanel9, {472, 8, 289, 275}},
        {window->bsSkinPanel10, {1, 1, 464, 119}}, {window->bsSkinPanel11, {465, 1, 303, 119}},
        {window->DBComboBox1, {80, 261, 345, 21}}, {window->DBRadioGroup1, {73, 6, 168, 36}},
        {window->bsSkinDBEdit4, {63, 7, 121, 20}}, {window->CheckBox1, {3, 100, 94, 17}},
    };
    for (const auto& [widget, rect] : places) {
        SCOPED_TRACE(widget->objectName().toStdString());
        QWidget* designParent = widget->parentWidget();
        QPoint origin = widget->pos();
        // Docked panels sit in an inner area of their parent panel; places are the parent's.
        if (designParent->objectName().isEmpty()) origin = designParent->mapToParent(origin);
        EXPECT_EQ(QRect(origin, widget->size()), rect);
    }
    EXPECT_EQ(window->bsSkinPanel4->size(), QSize(771, 413));
    EXPECT_EQ(window->bsSkinGroupBox1->title(), "票面資料");
    EXPECT_EQ(window->DBCheckBox2->text(), "抬    頭");
    EXPECT_EQ(window->CheckBox1->text(), "會計系統連結");
    EXPECT_EQ(window->MaskRCVDATE->editMask(), "!0000/99/99;1;_");
    EXPECT_TRUE(window->bsSkinDBEdit5->isReadOnly());
    EXPECT_FALSE(window->bsSkinDBEdit4->isReadOnly());
    EXPECT_EQ(window->bsSkinDBEdit2->focusPolicy(), Qt::ClickFocus);
    // The focus policy is a set of bits, and a control that takes both Tab and clicks has more
    // than this one set. Masking keeps the check to the Tab stop, while ClickFocus on the line
    // above means that Tab passes bsSkinDBEdit2 by.
    EXPECT_EQ(window->DBEdit3->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

TEST_F(ChequeWindow, DisplayShowsTheRecordAndItsLookups) {
    auto window = open();
    move(*window, "B001");
    // An empty date shows as the bare mask, with four, two and two blanks around the slashes, and
    // not as an empty string.
    EXPECT_EQ(window->MaskRCVDATE->text(), "    /  /  ");
    EXPECT_EQ(window->MaskEXPDATE->text(), "    /  /  ");
    EXPECT_EQ(window->MaskADVDATE->text(), "    /  /  ");
    EXPECT_EQ(window->Edit1->text(), "財務部");
    EXPECT_EQ(window->Edit2->text(), "現金");
    EXPECT_EQ(window->ED_SourceID->text(), "V001");
    EXPECT_EQ(window->ED_SourceMark->text(), "退票傳票");
    EXPECT_EQ(window->DBRadioGroup1->itemIndex(), 2);
    EXPECT_EQ(window->bsSkinDBEdit4->text(), "B001");

    move(*window, "B002");
    EXPECT_EQ(window->MaskRCVDATE->text(), "2007/01/02");
    EXPECT_EQ(window->MaskEXPDATE->text(), "2007/02/03");
    EXPECT_EQ(window->MaskADVDATE->text(), "2007/03/04");
    // B002 has nothing to look up, and B001 was on display just before. The boxes must be emptied
    // on the move, or they would go on showing the previous record's department, account and
    // voucher.
    EXPECT_EQ(window->Edit1->text(), "");
    EXPECT_EQ(window->Edit2->text(), "");
    EXPECT_EQ(window->ED_SourceID->text(), "");
    EXPECT_EQ(window->ED_SourceMark->text(), "");
    EXPECT_EQ(window->DBRadioGroup1->itemIndex(), -1);

    window->Edit1->setText("typed");  // not stored; the next notification replaces it
    const int before = window->displayQueryCount();
    move(*window, "B001");
    EXPECT_EQ(window->Edit1->text(), "財務部");
    EXPECT_EQ(window->Edit2->text(), "現金");
    EXPECT_EQ(window->ED_SourceID->text(), "V001");
    // The department, the account and the voucher all came back, yet the count rose by one: a
    // single query serves the lookups of a move.
    EXPECT_EQ(window->displayQueryCount(), before + 1) << "a move looks its displays up at once";
}

TEST_F(ChequeWindow, TextThatIsNotCp950ShowsReplacedAndIsNamedWhenTheRecordIsEdited) {
    struct Case {
        const char* column;
        const char* bytes;  // as a hex literal
        const char* label;
        std::function<QString(Window&)> shown;
        const char* expected;
    };
    // In the first case the bytes 41 FF 42 are A, a byte that CP950 does not define, and B, so the
    // text reads A, U+FFFD, B. In the second, A4A4 is a valid pair for 中 and the FF after it is
    // replaced. The damage stays local, and the readable characters around it survive.
    const Case cases[] = {
        {"MEMO", "41FF42", "備註", [](Window& w) { return w.DBMemo1->text(); }, "A\uFFFDB"},
        {"PROVIDER_NAME", "A4A4FF", "廠商名稱", [](Window& w) { return w.bsSkinDBEdit7->text(); },
         "中\uFFFD"},
        {"DEP_NO", "FF", "會計部門", [](Window& w) { return w.wwDBLookupCombo2->text(); },
         "\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // The row is built anew in each pass, since the previous case left "D01" in the column it
        // had damaged.
        database.execute("delete from CHKPAYBK where ID = 'B003';\n");
        insert("CHKPAYBK", {{"ID", "B003"},
                            {"KEYINTIME", "2007010300000000"},
                            {"RCVDATE", "2007/05/06"},
                            {"EXPDATE", "2007/06/06"},
                            {"ADVDATE", "2007/06/06"},
                            {"DEP_NO", "D02"},
                            {"TAR_ACCNO", "2101"}});
        // The hexadecimal literal puts the raw bytes into the column. Sent as ordinary text, bytes
        // that are not valid CP950 could not be written down here as they are meant to be stored.
        const std::string stored = std::string("update CHKPAYBK set ") + c.column + " = x'" +
                                   c.bytes + "' where ID = 'B003'";
        database.execute(stored + ";\n");
        auto window = open();
        boxes.clear();
        // Visiting B001 first fills the screen with another record's values, so a control that
        // failed to follow to B003 would still show them in the checks below.
        move(*window, "B001");
        move(*window, "B003");
        EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().front();
        EXPECT_EQ(c.shown(*window), QString::fromUtf8(c.expected));
        // Every other value is B003's own.
        EXPECT_EQ(window->bsSkinDBEdit4->text(), "B003");
        EXPECT_EQ(window->MaskRCVDATE->text(), "2007/05/06");
        // The damaged department code matches no department, so its name stays empty. The other
        // two cases leave D02 intact and show its name.
        EXPECT_EQ(window->Edit1->text(), std::string(c.column) == "DEP_NO" ? "" : "業務部");
        EXPECT_EQ(window->Edit2->text(), "應付票據");

        // Two answers are queued for two boxes: one as the edit starts, one as the save is
        // refused. The refused save leaves the dataset in Edit and, as the count below shows, the
        // damaged bytes in the table untouched.
        boxes.answer(ui::DialogButton::Ok);
        boxes.answer(ui::DialogButton::Ok);
        window->dbSBtnEdit->performClick();
        window->dbSBtnSave->performClick();
        ASSERT_EQ(boxes.shown().size(), 2u) << "one when the edit starts, one at the save";
        for (const std::string& text : boxes.texts()) {
            EXPECT_NE(text.find("B003"), std::string::npos) << text;
            EXPECT_NE(text.find(c.label), std::string::npos) << text;
        }
        EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Edit);
        EXPECT_EQ(count("select count(*) from CHKPAYBK where " + std::string(c.column) + " = x'" +
                        c.bytes + "'"),
                  1);

        // Corrected, the record saves.
        boxes.clear();
        // "D01" serves all three columns: it is plain text for the memo and the supplier's name,
        // and an existing code for the department, where an unknown one would be refused.
        ui::dispatch(window.get(),
                     [&] { window->CDS_ChkPay.fieldByName(c.column).setAsString("D01"); });
        window->dbSBtnSave->performClick();
        EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().front();
        EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Browse);
        EXPECT_EQ(count("select count(*) from CHKPAYBK where ID = 'B003' and " +
                        std::string(c.column) + " = 'D01'"),
                  1);
    }
}

TEST_F(ChequeWindow, ARecordHoldingTextThatIsNotCp950CanBeDeleted) {
    insert("CHKPAYBK", {{"ID", "B003"}, {"KEYINTIME", "2007010300000000"}, {"CHK_TYPE", "0"}});
    database.execute("update CHKPAYBK set MEMO = x'41FF42' where ID = 'B003';\n");
    auto window = open();
    boxes.clear();
    move(*window, "B003");
    // Starting an edit or saving names the damaged column in a box, but a deletion must get by
    // without one. Otherwise a record that cannot be read in full could not be removed either. The
    // register goes from three records to two.
    window->dbSBtnDelete1->performClick();
    EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().front();
    EXPECT_EQ(count("select count(*) from CHKPAYBK where ID = 'B003'"), 0);
    EXPECT_EQ(window->CDS_ChkPay.recordCount(), 2);
}

TEST_F(ChequeWindow, ADeletionShowsTheFollowingRecordsDisplaysAtOnce) {
    // The entry time places B000 ahead of B001, so deleting it makes B001 the current record,
    // whose department, account and voucher are known from the other tests.
    insert("CHKPAYBK", {{"ID", "B000"}, {"KEYINTIME", "2007010000000000"}, {"CHK_TYPE", "0"}});
    auto window = open();
    move(*window, "B000");
    // Taken after the move to B000, so that the move's own lookup is not counted against the
    // deletion.
    const int before = window->displayQueryCount();
    window->dbSBtnDelete1->performClick();
    EXPECT_EQ(count("select count(*) from CHKPAYBK where ID = 'B000'"), 0);
    EXPECT_EQ(window->bsSkinDBEdit4->text(), "B001");
    EXPECT_EQ(window->Edit1->text(), "財務部");
    EXPECT_EQ(window->Edit2->text(), "現金");
    EXPECT_EQ(window->ED_SourceID->text(), "V001");
    EXPECT_EQ(window->displayQueryCount(), before) << "the deletion read them itself";
}

TEST_F(ChequeWindow, DisplayLooksUpAgainOnlyForAMovedKeyOrAReread) {
    auto window = open();
    move(*window, "B002");
    auto& data = window->CDS_ChkPay;
    const int before = window->displayQueryCount();
    // B002 comes from another document: its save runs no accounting link either.
    data.edit();
    data.fieldByName("KIND").setAsString("01");
    data.post();
    EXPECT_EQ(window->displayQueryCount(), before) << "an edit and save of the same keys";

    data.edit();
    data.fieldByName("DEP_NO").setAsString("D01");
    EXPECT_EQ(window->Edit1->text(), "財務部");
    data.cancel();
    EXPECT_EQ(window->Edit1->text(), "");
    // One lookup is for the changed department and one for the cancel that puts the old one back.
    // Both change the key, and the edit of KIND above shows that other columns cost nothing.
    EXPECT_EQ(window->displayQueryCount(), before + 2);

    // Another user's voucher for the same record shows once the register is reread.
    insert("ACC_MAIN", {{"MASTERBILLID", "V002"},
                        {"SOURCE_ID", "B002"},
                        {"SOURCE_FLAG", "Y"},
                        {"REMARK", "他人傳票"}});
    // The voucher belongs to a record whose own keys have not changed, so nothing but the reread
    // can bring it up. The refresh also stays on B002 instead of returning to the first record.
    window->dbSBtnRefresh->performClick();
    EXPECT_EQ(value(*window, "ID"), "B002");
    EXPECT_EQ(window->ED_SourceID->text(), "V002");
    EXPECT_EQ(window->ED_SourceMark->text(), "他人傳票");
}

TEST_F(ChequeWindow, EditorsFollowTheRecordOnlyWhileBrowsing) {
    auto window = open();
    move(*window, "B002");
    window->CDS_ChkPay.edit();
    window->CDS_ChkPay.fieldByName("RCVDATE").setAsString("2000/01/01");
    // While a record is edited the editors hold the clerk's dates, so a value written to the field
    // does not reach them. At the post the editor's text wins: 2001/02/03 is stored, and the
    // 2000/01/01 written to the field is gone.
    EXPECT_EQ(window->MaskRCVDATE->text(), "2007/01/02");
    window->MaskRCVDATE->setText("2001/02/03");
    window->CDS_ChkPay.post();
    EXPECT_EQ(window->MaskRCVDATE->text(), "2001/02/03");
    EXPECT_EQ(value(*window, "RCVDATE"), "2001/02/03");
}

TEST_F(ChequeWindow, PickingADepartmentShowsItsNameAtOnce) {
    auto window = open();
    move(*window, "B001");
    // Opening the popup fills the list, and hiding it again leaves the entries in place. The pick
    // is then made by emitting activated(1), the signal a user's choice sends; index 1 is D02, and
    // the pick itself puts the browsed record into Edit.
    window->wwDBLookupCombo2->showPopup();
    window->wwDBLookupCombo2->hidePopup();
    ASSERT_EQ(window->wwDBLookupCombo2->count(), 2);
    emit window->wwDBLookupCombo2->activated(1);
    EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Edit);
    EXPECT_EQ(value(*window, "DEP_NO"), "D02");
    EXPECT_EQ(window->Edit1->text(), "業務部");
}

TEST_F(ChequeWindow, ContraAccountListOpensAtTheFirstDropDownOnly) {
    auto window = open();
    EXPECT_FALSE(window->CDS_AccKind.active());
    // The account dataset stays closed until this first drop-down opens it. The list is not read
    // again afterwards: 3101 is added to the table between the two drop-downs, and the count stays
    // at 3.
    window->wwDBLookupCombo4->showPopup();
    window->wwDBLookupCombo4->hidePopup();
    EXPECT_TRUE(window->CDS_AccKind.active());
    EXPECT_EQ(window->wwDBLookupCombo4->count(), 3);
    insert("ACC_KIND", {{"ACC_NO", "3101"}, {"ACC_NAME", "股本"}});
    window->wwDBLookupCombo4->showPopup();
    window->wwDBLookupCombo4->hidePopup();
    EXPECT_EQ(window->wwDBLookupCombo4->count(), 3);

    window->wwDBLookupCombo1->showPopup();  // read-only, but its list opens all the same
    window->wwDBLookupCombo1->hidePopup();
    EXPECT_TRUE(window->CDS_BankAccount.active());
    EXPECT_EQ(window->wwDBLookupCombo1->listColumns().size(), 17u);
}

// The list opens on the record's account, so Down and Enter pick the next one.
TEST_F(ChequeWindow, ContraAccountListOpensOnTheRecordsValue) {
    auto window = open();
    move(*window, "B001");
    ASSERT_EQ(value(*window, "TAR_ACCNO"), "1101");
    window->wwDBLookupCombo4->setFocus();
    QTest::keyClick(window->wwDBLookupCombo4, Qt::Key_F4);
    QAbstractItemView* list = window->wwDBLookupCombo4->view();
    ASSERT_TRUE(list->isVisible());
    // Row 0 is 1101, the record's own account. Opening the list must not start an edit, so the
    // state is still Browse; Down then reaches row 1, and Enter stores 2101.
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(window->wwDBLookupCombo4->text(), "1101");
    EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Browse);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(value(*window, "TAR_ACCNO"), "2101");
    EXPECT_EQ(window->Edit2->text(), "應付票據");
}

TEST_F(ChequeWindow, LeavingTheDateEditorsCopiesTheirTextOnlyWhileInserting) {
    auto window = open();
    auto leave = [&](dbcontrols::MaskEdit* editor, const char* text) {
        editor->setFocus();
        editor->setText(text);
        // Moving the focus to the memo is what makes the editor lose it, and the copying happens
        // on leaving. Setting the text alone would trigger nothing.
        window->DBMemo1->setFocus();
    };
    move(*window, "B002");
    window->CDS_ChkPay.edit();
    leave(window->MaskRCVDATE, "2007/05/06");
    EXPECT_EQ(window->MaskEXPDATE->text(), "2007/02/03");
    EXPECT_EQ(window->MaskADVDATE->text(), "2007/03/04");
    window->CDS_ChkPay.cancel();

    window->CDS_ChkPay.insert();
    // While inserting, dates are copied forward only. The issue date goes to both later editors,
    // the due date goes to MaskADVDATE alone, and MaskADVDATE goes nowhere, so 2007/05/06 stays in
    // MaskRCVDATE when 2007/07/08 is entered below it.
    leave(window->MaskRCVDATE, "2007/05/06");
    EXPECT_EQ(window->MaskEXPDATE->text(), "2007/05/06");
    EXPECT_EQ(window->MaskADVDATE->text(), "2007/05/06");
    leave(window->MaskEXPDATE, "2007/07/08");
    EXPECT_EQ(window->MaskRCVDATE->text(), "2007/05/06");
    EXPECT_EQ(window->MaskADVDATE->text(), "2007/07/08");
    leave(window->MaskADVDATE, "2007/09/10");  // no handler of its own
    EXPECT_EQ(window->MaskEXPDATE->text(), "2007/07/08");
}

// The editors show the accepted cheque's dates; a focus passing through the issue date, by
// Enter or by clicks, changes none of them, and the save stores the cheque's due dates.
TEST_F(ChequeWindow, AFocusPassingThroughTheIssueDateChangesNoDate) {
    auto window = open();
    // F5 starts a new record with the focus in the cheque number's box, so the keys sent to the
    // focused widget form the number. Tab leaves the box, which stores the number and copies the
    // cheque.
    QTest::keyClick(window.get(), Qt::Key_F5);
    QTest::keyClicks(QApplication::focusWidget(), "C100");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(value(*window, "ID"), "C100");
    auto shown = [&] {
        return window->MaskRCVDATE->text() + "|" + window->MaskEXPDATE->text() + "|" +
               window->MaskADVDATE->text();
    };
    EXPECT_EQ(shown(), "2007/10/01|2007/12/31|2007/12/25");
    // The record is still being inserted, the state in which leaving the issue date hands it on to
    // the later dates. With its text untouched nothing may be copied, or the due date of
    // 2007/12/31 would become 2007/10/01 just because the focus went by.
    window->MaskRCVDATE->setFocus();
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::mouseClick(window->MaskRCVDATE->lineEdit(), Qt::LeftButton);
    QTest::mouseClick(window->MaskEXPDATE->lineEdit(), Qt::LeftButton);
    QTest::mouseClick(window->DBMemo1->viewport(), Qt::LeftButton);
    EXPECT_EQ(shown(), "2007/10/01|2007/12/31|2007/12/25");
    boxes.answer(ui::DialogButton::Ok);
    QTest::keyClick(window.get(), Qt::Key_F8);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    sql::Query row(*connection);
    // Reads the stored row instead of the screen, since the editors could look right while the
    // save wrote something else. In SQL a null in a concatenation makes the whole result null, so
    // one lost date would fail the comparison too.
    row.setSql(
        "select RCVDATE || '|' || EXPDATE || '|' || ADVDATE from CHKPAYBK where ID = 'C100'");
    row.open(connection->readTransaction());
    EXPECT_EQ(row.text(0), "2007/10/01|2007/12/31|2007/12/25");
}

// ---- New record and the cheque number ----

TEST_F(ChequeWindow, NewRecordTakesTheDefaults) {
    auto window = open();
    const int before = window->displayQueryCount();
    window->dbSBtnNew1->performClick();
    ASSERT_EQ(window->CDS_ChkPay.state(), DatasetState::Insert);
    // The clock's date and time take fourteen digits, 20071101090507, and the milliseconds follow
    // as 45.
    EXPECT_EQ(value(*window, "KEYINTIME"), "2007110109050745");
    EXPECT_EQ(value(*window, "MONEY_ID"), "$NTD");
    EXPECT_EQ(window->CDS_ChkPay.fieldByName("RATE").asFloat(), 1.0);
    EXPECT_EQ(window->CDS_ChkPay.fieldByName("AMOUNT").asFloat(), 0.0);
    EXPECT_EQ(window->CDS_ChkPay.fieldByName("CURRAMT").asFloat(), 0.0);
    EXPECT_EQ(value(*window, "EMPLOYEE_ID"), "U01");
    EXPECT_EQ(value(*window, "DRAW"), "Y");
    EXPECT_EQ(value(*window, "BACK"), "N");
    EXPECT_EQ(value(*window, "TITLE"), "Y");
    EXPECT_EQ(value(*window, "CHK_TYPE"), "0");
    EXPECT_EQ(value(*window, "TAR_ACCNO"), "1101");
    EXPECT_EQ(value(*window, "DEP_NO"), "D01");
    for (const char* empty :
         {"ID", "EXPDATE", "PROVIDER_ID", "ACNT_ID", "MEMO", "SOURCEID", "CHG_DATE", "PRNONCE"})
        EXPECT_TRUE(window->CDS_ChkPay.fieldByName(empty).isNull()) << empty;
    // The three editors show today while the record's EXPDATE is still null, as checked above.
    // Until the post, the date exists in the editor alone.
    for (auto* editor : {window->MaskRCVDATE, window->MaskEXPDATE, window->MaskADVDATE})
        EXPECT_EQ(editor->text(), "2007/11/01");
    EXPECT_EQ(window->Edit1->text(), "財務部");
    EXPECT_EQ(window->Edit2->text(), "現金");
    EXPECT_EQ(window->ED_SourceID->text(), "");
    EXPECT_EQ(window->displayQueryCount(), before) << "the defaults' names came with the opening";
    EXPECT_TRUE(boxes.shown().empty());
}

// Typing into an empty register starts a new record in the control typed into; the new button
// starts it at the cheque number.
TEST_F(ChequeWindow, NewRecordStartedByTypingKeepsTheFocusAndTheKeys) {
    sql::executeDirect(connection->autocommit(), "delete from CHKPAYBK");
    auto window = open();
    ASSERT_TRUE(window->CDS_ChkPay.isEmpty());
    window->DBMemo1->setFocus();
    // The first key finds no record and starts one. If that moved the focus to the cheque number
    // as the new button does, the B and C would land there, which is why the number's box is
    // checked to be empty.
    QTest::keyClicks(window->DBMemo1, "ABC");
    ASSERT_EQ(window->CDS_ChkPay.state(), DatasetState::Insert);
    EXPECT_TRUE(window->DBMemo1->hasFocus());
    EXPECT_EQ(window->DBMemo1->text(), "ABC");
    EXPECT_EQ(window->bsSkinDBEdit4->text(), "");
    EXPECT_EQ(value(*window, "DRAW"), "Y");  // the new record's defaults all the same

    window->CDS_ChkPay.cancel();
    window->DBMemo1->setFocus();
    window->dbSBtnNew1->performClick();
    EXPECT_TRUE(window->bsSkinDBEdit4->hasFocus());
}

// Milliseconds are written with at least two digits: 123 gives seventeen characters in all, and 5
// becomes 05 and gives sixteen. The first record is cancelled before the clock is set again, so
// that the second insert takes a fresh time.
TEST_F(ChequeWindow, EntryTimeHasSeventeenCharactersFromAHundredMilliseconds) {
    auto window = open();
    doubles.clock.fix({2007, 11, 1, 9, 5, 7, 123});
    window->CDS_ChkPay.insert();
    EXPECT_EQ(value(*window, "KEYINTIME"), "20071101090507123");
    window->CDS_ChkPay.cancel();
    doubles.clock.fix({2007, 11, 1, 9, 5, 7, 5});
    window->CDS_ChkPay.insert();
    EXPECT_EQ(value(*window, "KEYINTIME"), "2007110109050705");
}

TEST_F(ChequeWindow, RefusedDefaultContraAccountAbandonsTheNewRecord) {
    // None of the three is accepted as a default contra account, the empty one included. The
    // refusal comes while the new record is being filled, so the insert is given up as a whole:
    // two records remain and B002 is current again.
    for (const char* account : {"", "7777", "9999"}) {
        SCOPED_TRACE(account);
        writeUser({{"D01", "Y", account}});
        auto window = open();
        boxes.clear();
        move(*window, "B002");
        boxes.answer(ui::DialogButton::Ok);
        window->dbSBtnNew1->performClick();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].kind, Kind::Standard);
        EXPECT_EQ(boxes.shown()[0].text, "對方科目代號錯誤..!");
        EXPECT_EQ(boxes.shown()[0].type, ui::DialogType::Warning);
        EXPECT_EQ(boxes.shown()[0].buttons, ui::DialogButtons{ui::DialogButton::Ok});
        EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Browse);
        EXPECT_EQ(window->CDS_ChkPay.recordCount(), 2);
        EXPECT_EQ(value(*window, "ID"), "B002");
    }
}

TEST_F(ChequeWindow, UnknownChequeNumberIsRefusedAndChangesNothing) {
    auto window = open();
    window->CDS_ChkPay.insert();
    boxes.clear();
    boxes.answer(ui::DialogButton::Ok);
    // The assignment itself throws, after the warning has been shown and answered. The number is
    // put back to null, the change date is not stamped, and the defaults the new record already
    // had, such as the currency, stay.
    EXPECT_THROW(window->CDS_ChkPay.fieldByName("ID").setAsString("C999"), SilentAbort);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].kind, Kind::Skinned);
    EXPECT_EQ(boxes.shown()[0].text, "支票號碼不存在..!");
    EXPECT_EQ(boxes.shown()[0].type, ui::DialogType::Warning);
    EXPECT_EQ(boxes.shown()[0].buttons, ui::DialogButtons{ui::DialogButton::Ok});
    EXPECT_TRUE(window->CDS_ChkPay.fieldByName("ID").isNull());
    EXPECT_TRUE(window->CDS_ChkPay.fieldByName("CHG_DATE").isNull());
    EXPECT_EQ(value(*window, "MONEY_ID"), "$NTD");
}

TEST_F(ChequeWindow, AcceptedNumberCopiesTheCheque) {
    auto window = open();
    window->dbSBtnNew1->performClick();
    const int before = window->displayQueryCount();
    window->CDS_ChkPay.fieldByName("ID").setAsString("C100");
    // The cheque's own statement read the department's and the voucher's names.
    EXPECT_EQ(window->displayQueryCount(), before);

    // Every column of the issued cheque is copied but those the window fills itself: the clerk,
    // today's change date, the clerk's contra account and no voucher yet.
    const std::map<std::string, Value> ownValues = {{"EMPLOYEE_ID", Value("U01")},
                                                    {"CHG_DATE", Value("2007/11/01")},
                                                    {"TAR_ACCNO", Value("1101")}};
    // Walks through the cheque's columns and expects the issued value unless ownValues names
    // another. A column added to the cheque is thus covered without a change here, and one that
    // the window should fill itself must be entered in ownValues.
    for (const auto& [field, issued] : kChequeC100) {
        const auto own = ownValues.find(field);
        EXPECT_EQ(window->CDS_ChkPay.fieldByName(field).value(),
                  own == ownValues.end() ? issued : own->second)
            << field;
    }
    EXPECT_EQ(value(*window, "SOURCEID"), "");
    // The editors and the payee titles follow the accepted cheque.
    EXPECT_EQ(window->MaskRCVDATE->text(), "2007/10/01");
    EXPECT_EQ(window->MaskEXPDATE->text(), "2007/12/31");
    EXPECT_EQ(window->MaskADVDATE->text(), "2007/12/25");
    EXPECT_EQ(window->DBComboBox1->items(), (QStringList{"大同五金股份有限公司", "大同五金行"}));
    EXPECT_EQ(window->Edit1->text(), "業務部");
    EXPECT_TRUE(boxes.shown().empty());

    // The post stores the cheque's dates, not today's.
    window->CDS_ChkPay.post();
    // The post writes the editors' dates into the fields, so this holds only because accepting the
    // number had moved the editors off today's date.
    EXPECT_EQ(value(*window, "RCVDATE"), "2007/10/01");
    EXPECT_EQ(value(*window, "EXPDATE"), "2007/12/31");
    EXPECT_EQ(value(*window, "ADVDATE"), "2007/12/25");
}

// The cheque already has a voucher, V009, when its number is accepted. Its number and remark must
// appear at once, although the accepted record has no stored row of its own yet.
TEST_F(ChequeWindow, AcceptedNumberShowsTheVoucherAndDepartmentItHasNow) {
    insert("ACC_MAIN", {{"MASTERBILLID", "V009"},
                        {"SOURCE_ID", "C100"},
                        {"SOURCE_FLAG", "Y"},
                        {"REMARK", "舊傳票"}});
    auto window = open();
    window->dbSBtnNew1->performClick();
    window->CDS_ChkPay.fieldByName("ID").setAsString("C100");
    EXPECT_EQ(window->ED_SourceID->text(), "V009");
    EXPECT_EQ(window->ED_SourceMark->text(), "舊傳票");
    EXPECT_EQ(window->Edit1->text(), "業務部");
    EXPECT_EQ(window->Edit2->text(), "現金");
}

TEST_F(ChequeWindow, NullColumnsOfTheChequeGiveEmptyTextAndZero) {
    auto window = open();
    window->CDS_ChkPay.insert();
    window->CDS_ChkPay.fieldByName("ID").setAsString("C200");
    // The new record began with a rate of 1, a currency of $NTD and DRAW set to Y. The cheque's
    // null columns replace these with zero or empty text, so an accepted cheque is taken over
    // whole and does not mix with the defaults.
    EXPECT_EQ(window->CDS_ChkPay.fieldByName("AMOUNT").asFloat(), 0.0);
    EXPECT_EQ(window->CDS_ChkPay.fieldByName("RATE").asFloat(), 0.0);
    EXPECT_EQ(window->CDS_ChkPay.fieldByName("PRNONCE").asInteger(), 0);
    EXPECT_EQ(value(*window, "MONEY_ID"), "");
    EXPECT_EQ(value(*window, "DRAW"), "");
    EXPECT_EQ(value(*window, "ACNT_NO"), "");  // the cheque's own, empty, over the bank's
    EXPECT_EQ(value(*window, "KEYINTIME"), "20071002080000000");
    EXPECT_EQ(window->MaskRCVDATE->text(), "    /  /  ");
    EXPECT_EQ(window->DBComboBox1->items(), (QStringList{"", ""}));
}

TEST_F(ChequeWindow, RefusedAccountRefusesTheNumberAndRestoresEveryColumn) {
    auto window = open();
    window->CDS_ChkPay.insert();
    window->CDS_ChkPay.fieldByName("ID").setAsString("C100");
    boxes.clear();
    boxes.answer(ui::DialogButton::Ok);
    // The screen shows nothing of the refused cheque, not even while the warning is up.
    auto screen = [&] {
        std::vector<std::string> texts;
        const QLineEdit* edits[] = {window->bsSkinDBEdit4, window->bsSkinDBEdit7, window->DBEdit3,
                                    window->Edit1};
        for (const QLineEdit* edit : edits) texts.push_back(edit->text().toStdString());
        texts.push_back(window->DBComboBox1->currentText().toStdString());
        return texts;
    };
    const std::vector<std::string> before = screen();
    std::vector<std::string> behindTheWarning;
    // The callback runs while the warning is open and captures the screen at that moment. A check
    // after the throw would miss values of C300 that appeared briefly and were then taken back.
    boxes.whileShown([&](const auto&) { behindTheWarning = screen(); });
    EXPECT_THROW(window->CDS_ChkPay.fieldByName("ID").setAsString("C300"), SilentAbort);
    EXPECT_EQ(behindTheWarning, before);
    EXPECT_EQ(screen(), before);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].kind, Kind::Skinned);
    EXPECT_EQ(boxes.shown()[0].text, "帳號輸入錯誤..!");
    EXPECT_EQ(value(*window, "ID"), "C100");
    EXPECT_EQ(value(*window, "EXPDATE"), "2007/12/31");
    EXPECT_EQ(value(*window, "PROVIDER_ID"), "P01");
    EXPECT_EQ(value(*window, "ACNT_ID"), "A01");
    // This is the entry time copied from C100, not the one the new record was given at first. The
    // refusal goes back to the state just before C300 was typed, not to the start of the record.
    EXPECT_EQ(value(*window, "KEYINTIME"), "20071001080000123");
    EXPECT_EQ(window->MaskRCVDATE->text(), "2007/10/01");
}

TEST_F(ChequeWindow, CodesHoldingAQuoteAreLookedUpAsValues) {
    // An apostrophe ends a string literal in SQL, so these codes would break a statement that was
    // put together from text. They match their rows because they are passed as values.
    insert("BANK_ACCOUNT", {{"ACNT_ID", "A'1"}, {"ACNT_NO", "111-1"}, {"BANK_NAME", "合作銀行"}});
    insert("ACC_DEPART", {{"DEP_NO", "D'1"}, {"DEP_NAME", "總務部"}});
    insert("ACC_KIND", {{"ACC_NO", "2'01"}, {"ACC_NAME", "其他應付"}});
    insert("PROVIDER",
           {{"PROVIDER_ID", "P'1"}, {"PAGE_TITLE1", "O'Brien 公司"}, {"PAGE_TITLE2", "O'Brien"}});
    insert("CHKPAY", {{"ID", "C9'9"},
                      {"ACNT_ID", "A'1"},
                      {"PROVIDER_ID", "P'1"},
                      {"DEP_NO", "D'1"},
                      {"KEYINTIME", "20071004080000000"}});
    insert("CHKPAY", {{"ID", "C8'8"}, {"ACNT_ID", "A'2"}, {"KEYINTIME", "20071005080000000"}});
    auto window = open();
    window->dbSBtnNew1->performClick();
    auto set = [&](const char* field, const char* code) {
        window->CDS_ChkPay.fieldByName(field).setAsString(code);
    };

    // Unknown codes are refused, each with its own message.
    const std::tuple<const char*, const char*, const char*> refusals[] = {
        {"ID", "C7'7", "支票號碼不存在..!"},
        {"ID", "C8'8", "帳號輸入錯誤..!"},  // the cheque's bank account is unknown
        {"TAR_ACCNO", "9'9", "對方科目代號錯誤..!"},
    };
    // The refusals run one after another on the same new record, which must still be usable after
    // each of them: the accepted codes further down go into it as well.
    for (const auto& [field, code, message] : refusals) {
        SCOPED_TRACE(code);
        boxes.clear();
        boxes.answer(ui::DialogButton::Ok);
        EXPECT_THROW(set(field, code), SilentAbort);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{message});
    }

    // Known ones are accepted, and the cheque's supplier and department are found.
    boxes.clear();
    set("ID", "C9'9");
    set("TAR_ACCNO", "2'01");
    EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().front();
    EXPECT_EQ(value(*window, "ID"), "C9'9");
    EXPECT_EQ(value(*window, "ACNT_ID"), "A'1");
    EXPECT_EQ(value(*window, "PROVIDER_ID"), "P'1");
    EXPECT_EQ(window->Edit1->text(), "總務部");
    EXPECT_EQ(window->Edit2->text(), "其他應付");
    EXPECT_EQ(window->DBComboBox1->items(), (QStringList{"O'Brien 公司", "O'Brien"}));
}

TEST_F(ChequeWindow, AmountTimesRate) {
    auto window = open();
    window->CDS_ChkPay.insert();
    auto& rate = window->CDS_ChkPay.fieldByName("RATE");
    auto& amount = window->CDS_ChkPay.fieldByName("AMOUNT");
    auto& local = window->CDS_ChkPay.fieldByName("CURRAMT");
    rate.setAsFloat(32.5);
    amount.setAsFloat(100);
    EXPECT_EQ(local.asFloat(), 3250.0);
    // The amount's change is what triggers the calculation: 100 at 32.5 gives 3250, and setting
    // the rate to 2 leaves that figure standing. The cases below therefore set the rate first. A
    // cleared rate counts as zero.
    rate.setAsFloat(2);  // the rate alone does not recompute
    EXPECT_EQ(local.asFloat(), 3250.0);
    rate.clear();
    amount.setAsFloat(100);
    EXPECT_EQ(local.asFloat(), 0.0);

    // Kept to the cent: the product's floating-point noise never reaches the record.
    struct Case {
        double rate, amount, local;
    } cases[] = {{3, 0.1, 0.3}, {1, 1.005, 1.01}, {32.123, 10, 321.23}, {0.5, -0.01, -0.01}};
    // The product 3 x 0.1 is slightly more than 0.3 in binary and must be stored as exactly 0.3.
    // 1.005 is held slightly below its written value, yet gives 1.01, and -0.005 gives -0.01, so
    // halves go away from zero by their decimal value. The comparison is exact on purpose.
    for (const auto& c : cases) {
        rate.setAsFloat(c.rate);
        amount.setAsFloat(c.amount);
        EXPECT_EQ(local.asFloat(), c.local) << c.rate << " x " << c.amount;
    }
    // Out of range: an error, never a wrong figure.
    rate.setAsFloat(1);
    try {
        amount.setAsFloat(1e100);
        // ADD_FAILURE records the failure and lets the test go on, so the check after the handler
        // still runs. It expects -0.01, the result of the last case: a failed calculation leaves
        // the earlier figure alone.
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(),
                    ::testing::HasSubstr("的本幣金額 (票面金額 × 匯率) 無法計算：金額 1e+100"));
    }
    EXPECT_EQ(local.asFloat(), -0.01);
}

TEST_F(ChequeWindow, ContraAccountWithoutNameIsRefused) {
    auto window = open();
    move(*window, "B001");
    window->CDS_ChkPay.edit();
    boxes.clear();
    boxes.answer(ui::DialogButton::Ok);
    // The refused account leaves the old one in the field and the record still in Edit, so the
    // clerk can go on; 2101 is accepted right after it and its name appears.
    EXPECT_THROW(window->CDS_ChkPay.fieldByName("TAR_ACCNO").setAsString("9999"), SilentAbort);
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{"對方科目代號錯誤..!"});
    EXPECT_EQ(value(*window, "TAR_ACCNO"), "1101");
    window->CDS_ChkPay.fieldByName("TAR_ACCNO").setAsString("2101");
    EXPECT_EQ(window->Edit2->text(), "應付票據");
}

TEST_F(ChequeWindow, TypedUnknownContraAccountIsRefusedAndTheComboShowsTheRecord) {
    auto window = open();
    move(*window, "B001");
    window->wwDBLookupCombo4->setFocus();
    // With the old text selected, the typed digits replace it. Without this they would be added to
    // 1101 and a different code would be tested.
    window->wwDBLookupCombo4->lineEdit()->selectAll();
    QTest::keyClicks(window->wwDBLookupCombo4, "7777");
    EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Edit);
    boxes.answer(ui::DialogButton::Ok);
    QTest::keyClick(window->wwDBLookupCombo4, Qt::Key_Return);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"對方科目代號錯誤..!"});
    EXPECT_EQ(value(*window, "TAR_ACCNO"), "1101");
    // The field kept 1101, but the combo still held the typed 7777. It has to be set back to the
    // record's value, or the screen would show an account that was refused.
    EXPECT_EQ(window->wwDBLookupCombo4->text(), "1101");
    EXPECT_EQ(window->Edit2->text(), "現金");
}

// A department that ACC_DEPART does not hold is refused as an unknown contra account is,
// wherever it comes from: typed, the user's default of a new record, an accepted cheque's.
TEST_F(ChequeWindow, UnknownDepartmentIsRefusedAndNeverStored) {
    auto window = open();
    move(*window, "B001");
    // F7 starts the edit, F8 saves and F9 cancels, as the toolbar's buttons do.
    QTest::keyClick(window.get(), Qt::Key_F7);
    window->wwDBLookupCombo2->setFocus();
    window->wwDBLookupCombo2->lineEdit()->selectAll();
    QTest::keyClicks(window->wwDBLookupCombo2, "Z99");
    boxes.answer(ui::DialogButton::Ok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].kind, Kind::Standard);
    EXPECT_EQ(boxes.shown()[0].text, "部門代號錯誤..!");
    EXPECT_EQ(value(*window, "DEP_NO"), "D01");
    EXPECT_EQ(window->wwDBLookupCombo2->text(), "D01");
    EXPECT_EQ(window->Edit1->text(), "財務部");
    // An empty department is no department: the record books none.
    window->CDS_ChkPay.fieldByName("DEP_NO").clear();
    EXPECT_EQ(window->Edit1->text(), "");
    window->CDS_ChkPay.fieldByName("DEP_NO").setAsString("D02");
    QTest::keyClick(window.get(), Qt::Key_F8);
    EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Browse);
    EXPECT_EQ(count("select count(*) from CHKPAYBK where ID = 'B001' and DEP_NO = 'D02'"), 1);

    // An accepted cheque of an unknown department is refused as one of an unknown account is.
    database.execute("update CHKPAY set DEP_NO = 'Z99' where ID = 'C100';\n");
    boxes.clear();
    boxes.answer(ui::DialogButton::Ok);
    QTest::keyClick(window.get(), Qt::Key_F5);
    QTest::keyClicks(QApplication::focusWidget(), "C100");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"部門代號錯誤..!"});
    // The refused cheque takes its number back out, and the department returns to D01, the user's
    // default, rather than staying at the cheque's Z99.
    EXPECT_EQ(value(*window, "ID"), "");
    EXPECT_EQ(value(*window, "DEP_NO"), "D01");
    // Ends the unfinished record of the first window before the user file is changed and the
    // second window opens.
    QTest::keyClick(window.get(), Qt::Key_F9);

    // A user's department that ACC_DEPART does not hold abandons the new record.
    writeUser({{"Z99", "Y", "1101"}});
    auto other = open();
    boxes.clear();
    boxes.answer(ui::DialogButton::Ok);
    QTest::keyClick(other.get(), Qt::Key_F5);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"部門代號錯誤..!"});
    EXPECT_EQ(other->CDS_ChkPay.state(), DatasetState::Browse);
    EXPECT_EQ(count("select count(*) from CHKPAYBK where DEP_NO = 'Z99'"), 0);
}

// ---- Edit mode, panels and payee titles ----

TEST_F(ChequeWindow, EditLocksRecordsFromOtherDocumentsAndFillsPayeeTitles) {
    auto window = open();
    move(*window, "B001");
    window->dbSBtnEdit->performClick();
    EXPECT_TRUE(window->bsSkinPanel8->isEnabled());
    EXPECT_TRUE(window->bsSkinPanel9->isEnabled());
    EXPECT_EQ(window->DBComboBox1->items(), (QStringList{"大同五金股份有限公司", "大同五金行"}));
    window->dbSBtnCancel->performClick();

    move(*window, "B002");
    window->dbSBtnEdit->performClick();
    // B002 comes from another document, so the panels with the cheque's own data are locked, while
    // the payee combo and bsSkinPanel10 remain open for changes.
    EXPECT_FALSE(window->bsSkinPanel8->isEnabled());
    EXPECT_FALSE(window->bsSkinPanel9->isEnabled());
    EXPECT_TRUE(window->DBComboBox1->isEnabled());
    EXPECT_TRUE(window->bsSkinPanel10->isEnabled());
    // Editing a record from another document does not refill the payee list, so it still holds the
    // titles loaded for B001. With the source cleared, the same record gives two empty titles, as
    // the next test shows.
    EXPECT_EQ(window->DBComboBox1->items(), (QStringList{"大同五金股份有限公司", "大同五金行"}));
    window->dbSBtnCancel->performClick();

    // New enables the entry panels again, so that a number can be typed.
    window->dbSBtnNew1->performClick();
    EXPECT_TRUE(window->bsSkinPanel8->isEnabled());
    EXPECT_TRUE(window->bsSkinPanel9->isEnabled());
}

TEST_F(ChequeWindow, UnknownSupplierGivesTwoEmptyTitles) {
    auto window = open();
    move(*window, "B002");  // no supplier; SOURCEID set, so clear it first
    window->CDS_ChkPay.edit();
    window->CDS_ChkPay.fieldByName("SOURCEID").clear();
    // The cleared source is saved first, because the list is filled as an edit starts. It takes a
    // second edit(), now of a record without a source, to load the titles.
    window->CDS_ChkPay.post();
    window->CDS_ChkPay.edit();
    EXPECT_EQ(window->DBComboBox1->items(), (QStringList{"", ""}));
}

// Only the edit of a record from another document locks the entry panels: cancelled, saved or
// left, every record browses with them open again.
TEST_F(ChequeWindow, EntryPanelsAreLockedOnlyWhileARecordFromAnotherDocumentIsEdited) {
    auto window = open();
    // Checks that both panels are in the same state and returns that state, so a panel left locked
    // on its own is noticed at every call.
    auto unlocked = [&] {
        EXPECT_EQ(window->bsSkinPanel8->isEnabled(), window->bsSkinPanel9->isEnabled());
        return window->bsSkinPanel8->isEnabled();
    };
    move(*window, "B002");
    EXPECT_TRUE(unlocked());
    QTest::keyClick(window.get(), Qt::Key_F7);
    EXPECT_FALSE(unlocked());
    QTest::keyClick(window.get(), Qt::Key_F9);
    EXPECT_TRUE(unlocked());
    QTest::keyClick(window.get(), Qt::Key_F7);
    window->DBComboBox1->setFocus();
    // The payee combo is open even on a locked record, so this gives the save a real change to
    // store before the panels are checked again.
    QTest::keyClicks(window->DBComboBox1, "x");
    QTest::keyClick(window.get(), Qt::Key_F8);
    EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Browse);
    EXPECT_TRUE(unlocked());
    QTest::keyClick(window.get(), Qt::Key_F7);
    window->dbSBtnCancel->performClick();
    window->dbSBtnPrior->performClick();
    EXPECT_EQ(value(*window, "ID"), "B001");
    EXPECT_TRUE(unlocked());
    window->DBMemo1->setFocus();
    QTest::keyClicks(window->DBMemo1, "x");
    EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Edit);
    EXPECT_EQ(window->DBMemo1->text(), "x");
}

TEST_F(ChequeWindow, TypingIntoABrowsedRecordNeedsTheEditRight) {
    writePower({{"S_EDIT", 0}});
    auto window = open();
    move(*window, "B001");
    window->DBMemo1->setFocus();
    // The right is checked when the key would start an edit. The refused character must not stay
    // in the memo, or the screen would differ from the record. A click on the check box takes the
    // same path and is undone as well.
    QTest::keyClicks(window->DBMemo1, "x");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"權限不足...!"});
    EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Browse);
    EXPECT_EQ(window->DBMemo1->text(), "");
    window->DBCheckBox1->click();
    EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Browse);
    EXPECT_FALSE(window->DBCheckBox1->isChecked());
}

// ---- Post ----

// An editor without a date saves a null date. Text that is no date (another program stored
// it) is named to the clerk, and nothing is stored; the cheque's number typed again brings the
// cheque's dates, and the record saves.
TEST_F(ChequeWindow, PostTakesTheEditorsDatesAndNamesTextThatIsNoDate) {
    auto window = open();
    move(*window, "B001");  // no dates
    QTest::keyClick(window.get(), Qt::Key_F7);
    window->DBMemo1->setFocus();
    QTest::keyClicks(window->DBMemo1, "x");
    QTest::keyClick(window.get(), Qt::Key_F8);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Browse);
    EXPECT_EQ(value(*window, "CHG_DATE"), "2007/11/01");
    // Three blank masks must arrive as null. Stored as the mask's text, blanks and slashes, they
    // would later be taken for dates that cannot be read.
    EXPECT_EQ(count("select count(*) from CHKPAYBK where ID = 'B001' and MEMO = 'x' and RCVDATE "
                    "is null and EXPDATE is null and ADVDATE is null"),
              1);

    struct Case {
        const char* column;
        const char* stored;
        const char* named;
    };
    // The dates fail in different ways: a month 13, a 30 February and a month left blank. All
    // three have the right shape, so checking the pattern alone would let the first two through.
    const Case cases[] = {{"RCVDATE", "2007/13/01", "開票日期格式錯誤"},
                          {"EXPDATE", "2007/02/30", "到期日期格式錯誤"},
                          {"ADVDATE", "2007/  /01", "預兌日期格式錯誤"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // The faulty text is written straight into the table, and the refresh and move then bring
        // it into the editors.
        sql::executeDirect(connection->autocommit(), "update CHKPAYBK set " +
                                                         std::string(c.column) + " = '" + c.stored +
                                                         "' where ID = 'B001'");
        window->dbSBtnRefresh->performClick();
        move(*window, "B001");
        boxes.clear();
        QTest::keyClick(window.get(), Qt::Key_F7);
        window->DBMemo1->setFocus();
        QTest::keyClicks(window->DBMemo1, "y");
        boxes.answer(ui::DialogButton::Ok);
        QTest::keyClick(window.get(), Qt::Key_F8);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].kind, Kind::Skinned);
        EXPECT_TRUE(boxes.shown()[0].text.starts_with(std::string(c.named) + "\n"))
            << boxes.shown()[0].text;
        EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Edit);
        // MEMO still holds the x of the earlier save and not the y typed now, so the refused save
        // stored no part of the record.
        EXPECT_EQ(count("select count(*) from CHKPAYBK where ID = 'B001' and MEMO = 'x'"), 1);
        QTest::keyClick(window.get(), Qt::Key_F9);
        // Clears the faulty date again. The next case must fail on its own column, and one left
        // over from this pass could be named instead.
        sql::executeDirect(
            connection->autocommit(),
            "update CHKPAYBK set " + std::string(c.column) + " = null where ID = 'B001'");
    }

    sql::executeDirect(connection->autocommit(),
                       "update CHKPAYBK set RCVDATE = '2007/13/01' where ID = 'B001'");
    window->dbSBtnRefresh->performClick();
    move(*window, "B001");
    boxes.clear();
    QTest::keyClick(window.get(), Qt::Key_F7);
    window->bsSkinDBEdit4->setFocus();
    window->bsSkinDBEdit4->selectAll();
    // The number replaces B001 in the same record, so the save turns that row into C100. Accepting
    // the number puts the cheque's dates into the editors, which removes the month 13 without the
    // clerk touching it.
    QTest::keyClicks(window->bsSkinDBEdit4, "C100");
    QTest::keyClick(window->bsSkinDBEdit4, Qt::Key_Tab);
    QTest::keyClick(window.get(), Qt::Key_F8);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    EXPECT_EQ(count("select count(*) from CHKPAYBK where ID = 'C100' and RCVDATE = '2007/10/01' "
                    "and EXPDATE = '2007/12/31'"),
              1);
}

TEST_F(ChequeWindow, PostWithoutNumberIsRefusedNamingItsLabel) {
    auto window = open();
    window->dbSBtnNew1->performClick();
    boxes.clear();
    window->dbSBtnSave->performClick();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].kind, Kind::Error);
    EXPECT_EQ(boxes.shown()[0].text, "Field '支票號碼' must have a value");
    EXPECT_EQ(window->CDS_ChkPay.state(), DatasetState::Insert);
    // A new record has no change date, yet here it is set although the save was refused. The date
    // is stamped before the check for required columns runs, and the record stays in Insert with
    // it.
    EXPECT_EQ(value(*window, "CHG_DATE"), "2007/11/01");
}

TEST_F(ChequeWindow, TypingANumberIntoANewRecordCopiesTheCheque) {
    auto window = open();
    window->dbSBtnNew1->performClick();
    window->bsSkinDBEdit4->setFocus();
    QTest::keyClicks(window->bsSkinDBEdit4, "C100");
    // The typed text is still only in the box at this point. Moving the focus to the memo stores
    // it, and that change copies the supplier, the amount and the status shown below.
    window->DBMemo1->setFocus();  // leaving the number's box stores it
    EXPECT_EQ(value(*window, "ID"), "C100");
    EXPECT_EQ(window->bsSkinDBEdit7->text(), "大同五金");
    EXPECT_EQ(window->DBEdit4->text(), "3200");
    EXPECT_EQ(window->DBRadioGroup1->itemIndex(), 1);
}

}  // namespace
}  // namespace kel::forms
