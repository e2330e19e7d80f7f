#pragma once

#include "forms/base/FrmBaseData.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/provider.h"
#include "platform/sql/connection.h"
#include "platform/ui/message_boxes.h"

namespace kel::forms {

// The returned-cheque maintenance window: the base maintenance window over the register of
// returned payable cheques (table CHKPAYBK), read through the named connection "Tavrel" and
// kept in CDS_ChkPay, which DataSource1 shows. Building it connects and opens the register.
class TFormChkPayBk : public TFormBaseData {
public:
    explicit TFormChkPayBk(QWidget* parent = nullptr);
    ~TFormChkPayBk() override;

    sql::Connection SQLConnection1{"Tavrel"};
    // The provider chain of the register: the source statement runs inside DSP_ChkPay.
    dataset::Provider DSP_ChkPay;
    dataset::ClientDataset CDS_ChkPay{"CDS_ChkPay"};
    // The window's skinned message box.
    ui::SkinMessage bsSkinMessage1;
};

}  // namespace kel::forms
