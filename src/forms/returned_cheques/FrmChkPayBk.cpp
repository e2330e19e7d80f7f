#include "forms/returned_cheques/FrmChkPayBk.h"

#include "data/declared_fields.h"

namespace kel::forms {

TFormChkPayBk::TFormChkPayBk(QWidget* parent)
    : TFormBaseData(parent),
      DSP_ChkPay(SQLConnection1, "select * from CHKPAYBK\norder by KEYINTIME", "CHKPAYBK") {
    setObjectName("FormChkPayBk");
    setCaptionText("應付票據退票維護");
    setClientWidth(793);

    SQLConnection1.connect();
    CDS_ChkPay.setFieldDefs(data::declaredFields("CHKPAYBK"));
    CDS_ChkPay.setProvider(&DSP_ChkPay);
    DataSource1.setDataset(&CDS_ChkPay);
    CDS_ChkPay.open();
}

TFormChkPayBk::~TFormChkPayBk() {
    // The controls and buttons of the base window stop watching the register before it goes.
    DataSource1.setDataset(nullptr);
}

}  // namespace kel::forms
