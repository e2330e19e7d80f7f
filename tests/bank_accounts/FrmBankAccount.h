#pragma once

#include "forms/base/FrmBaseData.h"
#include "platform/dataset/provider.h"
#include "platform/dbcontrols/db_edit.h"
#include "platform/dbcontrols/db_lookup_combo.h"
#include "platform/dbcontrols/db_memo.h"
#include "platform/sql/connection.h"

namespace kel::forms {

// A register of the company's bank accounts: the base window over BANK_ACCOUNT, each account's
// ledger account picked from ACC_KIND.
class TFormBankAccount : public TFormBaseData {
public:
    explicit TFormBankAccount(const ui::ModuleContext& context);

    sql::Connection SQLConnection1{"Tavrel", context().programFolder};
    dataset::Provider DSP_BankAccount{SQLConnection1, "select * from BANK_ACCOUNT", "BANK_ACCOUNT"};
    dataset::Provider DSP_AccKind{SQLConnection1, "select * from ACC_KIND", "ACC_KIND"};
    dataset::ClientDataset CDS_BankAccount{"CDS_BankAccount"};
    dataset::ClientDataset CDS_AccKind{"CDS_AccKind"};

    dbcontrols::DBEdit* bsSkinDBEdit1;            // ACNT_ID
    dbcontrols::DBEdit* bsSkinDBEdit2;            // BANK_NAME
    dbcontrols::DBEdit* bsSkinDBEdit3;            // ACNT_NO
    dbcontrols::DBLookupCombo* wwDBLookupCombo1;  // BANKSUB: the ledger account
    dbcontrols::DBMemo* DBMemo1;                  // NOTE

    void Loaded() override;
    void CDS_BankAccountNewRecord();
};

}  // namespace kel::forms
