/*
 * Builds the bank account window from constant tables and connects it to its data. The tables
 * place the controls, labels and lookup, and the constructor passes them to buildWorkArea once
 * both datasets are set up and DataSource1 points at the accounts. Loaded then connects and opens
 * the datasets, and a handler on the accounts fills in each new record.
 */
#include "FrmBankAccount.h"

namespace kel::forms {
namespace {

using Self = TFormBankAccount;
using D = dbcontrols::Design<Self>;
using dbcontrols::Look;

// clang-format off
constexpr D::Control kControls[] = {
    {D::control<&Self::bsSkinDBEdit1>, "bsSkinDBEdit1", "bsSkinPanel4", {80, 10, 150, 20}, {"ACNT_ID", false, {}, Look::Skinned}, {0, true}},
    {D::control<&Self::bsSkinDBEdit2>, "bsSkinDBEdit2", "bsSkinPanel4", {80, 40, 300, 20}, {"BANK_NAME", false, {}, Look::Skinned}, {1, true}},
    {D::control<&Self::bsSkinDBEdit3>, "bsSkinDBEdit3", "bsSkinPanel4", {80, 70, 150, 20}, {"ACNT_NO", false, {}, Look::Skinned}, {2, true}},
    {D::control<&Self::wwDBLookupCombo1>, "wwDBLookupCombo1", "bsSkinPanel4", {80, 100, 150, 20}, {"BANKSUB", false, {}, Look::Plain}, {3, true}},
    {D::control<&Self::DBMemo1>, "DBMemo1", "bsSkinPanel4", {80, 130, 300, 80}, {"NOTE", false, {}, Look::Plain}, {4, true}},
};
// Each label's y is 2 more than its control's, 12 beside 10 and 132 beside 130, so the two must
// move together.
constexpr ui::LabelRow kLabels[] = {
    {"bsSkinPanel4", "帳戶代號", {10, 12, 60, 16}, "新細明體", 12},
    {"bsSkinPanel4", "銀行名稱", {10, 42, 60, 16}, "新細明體", 12},
    {"bsSkinPanel4", "帳戶號碼", {10, 72, 60, 16}, "新細明體", 12},
    {"bsSkinPanel4", "會計科目", {10, 102, 60, 16}, "新細明體", 12},
    {"bsSkinPanel4", "備註", {10, 132, 60, 16}, "新細明體", 12},
};
// The combo stores into BANKSUB of the account, while its list comes from CDS_AccKind, keyed by
// ACC_NO.
constexpr D::Lookup kLookups[] = {
    {&Self::wwDBLookupCombo1, &Self::CDS_AccKind, "ACC_NO", D::ListOpening::WithTheWindow},
};
// clang-format on

constexpr data::ColumnLabel kAccountLabels[] = {
    {"ACNT_ID", "帳戶代號"},
    {"BANK_NAME", "銀行名稱"},
    {"ACNT_NO", "帳戶號碼"},
    {"BANKSUB", "會計科目"},
};
constexpr data::ColumnLabel kLedgerLabels[] = {{"ACC_NO", "會計科目"}, {"ACC_NAME", "科目名稱"}};

}  // namespace

TFormBankAccount::TFormBankAccount(const ui::ModuleContext& context) : TFormBaseData(context) {
    setObjectName("FormBankAccount");
    setCaptionText("銀行帳戶維護");
    setRegistration(SQLConnection1, "BANK_ACCOUNT");
    setSearch({"BANK_ACCOUNT", "ORDER BY ACNT_ID", "ACNT_ID"});
    setUpDataset(CDS_BankAccount, DSP_BankAccount, kAccountLabels);
    setUpDataset(CDS_AccKind, DSP_AccKind, kLedgerLabels);
    CDS_BankAccount.onNewRecord.add(
        [this](dataset::ClientDataset&) { CDS_BankAccountNewRecord(); });
    DataSource1.setDataset(&CDS_BankAccount);
    buildWorkArea(*this, {.controls = kControls, .labels = kLabels, .lookups = kLookups});
}

void TFormBankAccount::Loaded() {
    TFormBaseData::Loaded();
    // Both providers read through this connection, so it is connected before either dataset opens.
    SQLConnection1.connect();
    CDS_BankAccount.open();
    CDS_AccKind.open();
}

// No control in kControls edits MONEY_CLASS, so a new account takes its value from here.
void TFormBankAccount::CDS_BankAccountNewRecord() {
    CDS_BankAccount.fieldByName("MONEY_CLASS").setAsString("$NTD");
}

}  // namespace kel::forms
