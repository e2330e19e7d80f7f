/*
 * Drives the bank account window through its buttons and fields, then checks the stored rows with
 * count queries of its own. The tests start from the rows SetUp inserts, open the window and act
 * on it, and look at the table, the dataset's state or the messages collected in boxes.
 */
#include <QTest>

#include "FrmBankAccount.h"
#include "support/window_fixture.h"

namespace kel::forms {
namespace {

using dataset::DatasetState;

// Bank accounts A01 and A02, ledger account 1102.
class BankAccounts : public test::WindowFixture<TFormBankAccount> {
protected:
    BankAccounts() : WindowFixture("FormBankAccount", "ACNT_ID") {}
    void SetUp() override {
        // The base set-up runs first, and the rows go in before a test calls open(), so the window
        // loads with them.
        WindowFixture::SetUp();
        insert("ACC_KIND", {{"ACC_NO", "1102"}, {"ACC_NAME", "銀行存款"}});
        insert("BANK_ACCOUNT", {{"ACNT_ID", "A01"}, {"BANK_NAME", "臺灣銀行"}});
        insert("BANK_ACCOUNT", {{"ACNT_ID", "A02"}, {"BANK_NAME", "第一銀行"}});
    }
    // The condition is pasted into the statement as it stands, so text values bring their own SQL
    // quotes.
    int64_t accounts(const std::string& where) {
        return count("select count(*) from BANK_ACCOUNT where " + where);
    }
};

TEST_F(BankAccounts, NewAndEditedAccountsAreSaved) {
    auto w = open();
    w->dbSBtnNew1->performClick();
    typeInto(w->bsSkinDBEdit1, "A03");
    typeInto(w->bsSkinDBEdit2, "Hua Nan");
    w->dbSBtnSave->performClick();
    EXPECT_EQ(w->CDS_BankAccount.state(), DatasetState::Browse);
    EXPECT_EQ(accounts("ACNT_ID = 'A03' and BANK_NAME = 'Hua Nan' and MONEY_CLASS = '$NTD'"), 1)
        << "with its default";

    move(*w, "A01");
    w->dbSBtnEdit->performClick();
    typeInto(w->bsSkinDBEdit3, "012-345");
    w->dbSBtnSave->performClick();
    EXPECT_EQ(accounts("ACNT_ID = 'A01' and ACNT_NO = '012-345'"), 1);
    EXPECT_TRUE(boxes.texts().empty());
    // One opening and two saves leave a single row for this window.
    EXPECT_EQ(count("select count(*) from SYS_FORMDATA where FORM_NAME = 'FormBankAccount'"), 1);
}

TEST_F(BankAccounts, FailedSaveKeepsTheRecordInEdit) {
    auto w = open();
    w->dbSBtnNew1->performClick();
    typeInto(w->bsSkinDBEdit1, "A01");  // another account's key
    // The answer is set before the click, because the message comes up during the save.
    boxes.answer(ui::DialogButton::Ok);
    w->dbSBtnSave->performClick();
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_TRUE(boxes.texts()[0].starts_with("交易失敗..!")) << boxes.texts()[0];
    EXPECT_EQ(w->CDS_BankAccount.state(), DatasetState::Insert);
    // Still one row: the refused insert neither added a second A01 nor removed the first.
    EXPECT_EQ(accounts("ACNT_ID = 'A01'"), 1);

    // Only the key is retyped and New is not pressed again, which works because the record is
    // still being inserted.
    typeInto(w->bsSkinDBEdit1, "A04");
    w->dbSBtnSave->performClick();
    EXPECT_EQ(accounts("ACNT_ID = 'A04'"), 1) << "the typing was kept";
}

TEST_F(BankAccounts, DeletedAccountLeavesTheTable) {
    auto w = open();
    move(*w, "A02");
    w->dbSBtnDelete1->performClick();
    EXPECT_EQ(accounts("ACNT_ID = 'A02'"), 0);
    EXPECT_EQ(accounts("ACNT_ID = 'A01'"), 1);
}

TEST_F(BankAccounts, RightsAreTheWindowsOwn) {
    // Only S_INSERT is withdrawn, and before the window opens.
    writePower({{"S_INSERT", 0}});
    auto w = open();
    w->dbSBtnNew1->performClick();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"權限不足...!"});
    EXPECT_EQ(w->CDS_BankAccount.state(), DatasetState::Browse);
    w->dbSBtnEdit->performClick();  // granted in the window's own row
    EXPECT_EQ(w->CDS_BankAccount.state(), DatasetState::Edit);
}

TEST_F(BankAccounts, F1FindsAnAccountByItsBankAndMovesToIt) {
    auto w = open();
    // The choice is arranged before F1 is pressed; 第一 fits only 第一銀行, which is A02.
    pickFromNextSearch("銀行名稱", 1, "第一");
    QTest::keyClick(w.get(), Qt::Key_F1);
    EXPECT_EQ(value(*w, "ACNT_ID"), "A02");
}

TEST_F(BankAccounts, LedgerAccountIsPickedFromItsList) {
    auto w = open();
    move(*w, "A01");
    w->dbSBtnEdit->performClick();
    typeInto(w->wwDBLookupCombo1, "1102");
    w->dbSBtnSave->performClick();
    EXPECT_EQ(accounts("ACNT_ID = 'A01' and BANKSUB = '1102'"), 1);
    // Column 1 is ACC_NAME, the second entry of the window's ledger labels.
    EXPECT_EQ(w->wwDBLookupCombo1->listColumns()[1].title, "科目名稱") << "titled by this window";
}

}  // namespace
}  // namespace kel::forms
