/*
 * Describes the work area as compile-time tables and turns them into live widgets in one call.
 * buildChequeWorkArea hands the panel, control, label and lookup tables to the shared
 * buildWorkArea, then sets what the rows have no place for: the group box title, the radio choices
 * and the starting state of the accounting-link switch. A row reaches its component through a
 * member pointer but names its parent by a string, so a renamed panel has to be followed by hand
 * in the rows that sit on it. columnLabels is separate from that path: it searches the title
 * tables by database table name and touches no window state.
 */
#include "forms/returned_cheques/FrmChkPayBk.h"

#include <span>
#include <string_view>

#include "data/columns.h"
#include "platform/dbcontrols/control_design.h"
#include "platform/ui/window_design.h"

// The design of the returned-cheque window's work area: its panels, controls and labels, one
// table row per component, the tab order they make, and the titles of its datasets' columns.

namespace kel::forms {
namespace {

using Self = TFormChkPayBk;
using D = dbcontrols::Design<Self>;
using dbcontrols::Colour;
using dbcontrols::Look;
using ui::Align;

// Shared by the three date boxes of the cheque panel, so that they show a date in the same shape:
// four positions, a slash, two, a slash, two. Their rows give an empty field name, which is why
// the mask comes from here and not from a column.
constexpr const char* kDateMask = "!0000/99/99;1;_";
// Used by each row of kPanels, the group box included, so the border style changes in one place.
constexpr auto kRaised = ui::SkinPanel::Border::Raised;

// Colours of the design; a control without one keeps the colour of its look.
constexpr Colour kReadOnlyColour = 15133401;
// Marks Edit1 and Edit2, the boxes that show the name beside a key. Neither is bound to a field,
// and the colour sets them apart from the key boxes on their left.
constexpr Colour kNameColour = 12505014;
// Shared by the three face-data check boxes and the status radio group, so a change here recolours
// controls on both bands.
constexpr Colour kFlagColour = 16767449;
// Used by the accounting-link check box alone.
constexpr Colour kWhite = 0x00FFFFFF;
// An empty optional and not 0, because 0 is itself a colour, black.
constexpr Colour kLookColour = std::nullopt;

// The work area's panels: docked ones (Align other than None) take their extent, placed ones
// their rectangle. Every panel is raised and shows no caption.
// clang-format off
constexpr D::Panel kPanels[] = {
    {D::panel<&Self::bsSkinPanel6>, "bsSkinPanel6", "bsSkinPanel4", Align::Top, {1, 1, 769, 290}, kRaised, 0},
    {D::panel<&Self::bsSkinPanel7>, "bsSkinPanel7", "bsSkinPanel4", Align::Client, {1, 291, 769, 121}, kRaised, 1},
    {D::panel<&Self::bsSkinPanel8>, "bsSkinPanel8", "bsSkinPanel6", Align::None, {8, 8, 457, 245}, kRaised, 0},
    {D::panel<&Self::bsSkinPanel9>, "bsSkinPanel9", "bsSkinPanel6", Align::None, {472, 8, 289, 275}, kRaised, 1},
    {D::panel<&Self::bsSkinPanel10>, "bsSkinPanel10", "bsSkinPanel7", Align::Left, {1, 1, 464, 119}, kRaised, 0},
    {D::panel<&Self::bsSkinPanel11>, "bsSkinPanel11", "bsSkinPanel7", Align::Client, {465, 1, 303, 119}, kRaised, 1},
    {D::panel<&Self::bsSkinGroupBox1>, "bsSkinGroupBox1", "bsSkinPanel9", Align::None, {8, 8, 273, 129}, kRaised, 0},
};
// clang-format on

// The controls of the work area; `tab` is the position in the parent's tab order and whether
// Tab, Enter and Esc stop there.
// clang-format off
constexpr D::Control kControls[] = {
    // Cheque panel.
    {D::control<&Self::bsSkinDBEdit4>, "bsSkinDBEdit4", "bsSkinPanel8", {63, 7, 121, 20}, {"ID", false, kLookColour, Look::Skinned}, {9, true}},
    {D::control<&Self::MaskRCVDATE>, "MaskRCVDATE", "bsSkinPanel8", {63, 45, 119, 21}, {"", true, kReadOnlyColour, Look::Plain, kDateMask}, {0, true}},
    {D::control<&Self::MaskEXPDATE>, "MaskEXPDATE", "bsSkinPanel8", {288, 6, 120, 21}, {"", true, kReadOnlyColour, Look::Plain, kDateMask}, {1, true}},
    {D::control<&Self::MaskADVDATE>, "MaskADVDATE", "bsSkinPanel8", {288, 40, 120, 21}, {"", true, kReadOnlyColour, Look::Plain, kDateMask}, {3, true}},
    {D::control<&Self::wwDBLookupCombo1>, "wwDBLookupCombo1", "bsSkinPanel8", {64, 80, 121, 21}, {"ACNT_ID", true, kReadOnlyColour, Look::Plain}, {2, true}},
    {D::control<&Self::bsSkinDBEdit2>, "bsSkinDBEdit2", "bsSkinPanel8", {64, 116, 121, 20}, {"ACNT_NO", true, kReadOnlyColour, Look::Skinned}, {4, false}},
    {D::control<&Self::bsSkinDBEdit3>, "bsSkinDBEdit3", "bsSkinPanel8", {64, 149, 121, 20}, {"BANK_NAME", true, kReadOnlyColour, Look::Skinned}, {7, false}},
    {D::control<&Self::DBEdit1>, "DBEdit1", "bsSkinPanel8", {288, 76, 49, 21}, {"MONEY_ID", true, kReadOnlyColour, Look::Plain}, {5, false}},
    {D::control<&Self::DBEdit2>, "DBEdit2", "bsSkinPanel8", {336, 76, 73, 21}, {"RATE", true, kReadOnlyColour, Look::Plain}, {6, false}},
    {D::control<&Self::DBEdit3>, "DBEdit3", "bsSkinPanel8", {287, 111, 123, 21}, {"AMOUNT", true, kReadOnlyColour, Look::Plain}, {8, true}},
    {D::control<&Self::DBEdit4>, "DBEdit4", "bsSkinPanel8", {287, 144, 123, 21}, {"CURRAMT", true, kReadOnlyColour, Look::Plain}, {10, false}},
    {D::control<&Self::bsSkinDBEdit5>, "bsSkinDBEdit5", "bsSkinPanel8", {64, 182, 121, 20}, {"PROVIDER_ID", true, kReadOnlyColour, Look::Skinned}, {11, true}},
    {D::control<&Self::bsSkinDBEdit6>, "bsSkinDBEdit6", "bsSkinPanel8", {288, 182, 121, 20}, {"EMPLOYEE_ID", true, kReadOnlyColour, Look::Skinned}, {12, false}},
    {D::control<&Self::bsSkinDBEdit7>, "bsSkinDBEdit7", "bsSkinPanel8", {64, 218, 153, 20}, {"PROVIDER_NAME", true, kReadOnlyColour, Look::Skinned}, {13, false}},
    {D::control<&Self::bsSkinDBEdit8>, "bsSkinDBEdit8", "bsSkinPanel8", {288, 217, 121, 20}, {"AGREE", true, kReadOnlyColour, Look::Skinned}, {14, false}},
    // Face-data panel.
    {D::control<&Self::DBCheckBox1>, "DBCheckBox1", "bsSkinGroupBox1", {16, 32, 97, 17}, {"DRAW", false, kFlagColour, Look::Plain, "平行線"}, {0, true}},
    {D::control<&Self::DBCheckBox2>, "DBCheckBox2", "bsSkinGroupBox1", {16, 60, 97, 17}, {"TITLE", false, kFlagColour, Look::Plain, "抬    頭"}, {1, true}},
    {D::control<&Self::DBCheckBox3>, "DBCheckBox3", "bsSkinGroupBox1", {16, 88, 97, 17}, {"BACK", false, kFlagColour, Look::Plain, "背    書"}, {2, true}},
    {D::control<&Self::DBMemo1>, "DBMemo1", "bsSkinPanel9", {8, 168, 272, 97}, {"MEMO", false, kLookColour, Look::Plain}, {1, true}},
    // On the upper band, below the cheque panel.
    {D::control<&Self::DBComboBox1>, "DBComboBox1", "bsSkinPanel6", {80, 261, 345, 21}, {"CHKTITLE", false, kLookColour, Look::Plain}, {2, true}},
    // Accounting panel.
    {D::control<&Self::wwDBLookupCombo2>, "wwDBLookupCombo2", "bsSkinPanel10", {75, 4, 121, 21}, {"DEP_NO", false, kLookColour, Look::Plain}, {0, true}},
    {D::control<&Self::Edit1>, "Edit1", "bsSkinPanel10", {195, 4, 137, 21}, {"", false, kNameColour, Look::Plain}, {1, true}},
    {D::control<&Self::wwDBLookupCombo4>, "wwDBLookupCombo4", "bsSkinPanel10", {75, 28, 121, 21}, {"TAR_ACCNO", false, kLookColour, Look::Plain}, {5, true}},
    {D::control<&Self::Edit2>, "Edit2", "bsSkinPanel10", {195, 28, 137, 21}, {"", false, kNameColour, Look::Plain}, {6, true}},
    {D::control<&Self::ED_SourceID>, "ED_SourceID", "bsSkinPanel10", {75, 52, 121, 20}, {"", false, kLookColour, Look::Skinned}, {2, true}},
    {D::control<&Self::ED_SourceMark>, "ED_SourceMark", "bsSkinPanel10", {75, 76, 256, 20}, {"", false, kLookColour, Look::Skinned}, {3, true}},
    {D::control<&Self::CheckBox1>, "CheckBox1", "bsSkinPanel10", {3, 100, 94, 17}, {"", false, kWhite, Look::Plain, "會計系統連結"}, {4, true}},
    // Status panel.
    {D::control<&Self::DBRadioGroup1>, "DBRadioGroup1", "bsSkinPanel11", {73, 6, 168, 36}, {"CHK_TYPE", true, kFlagColour, Look::Plain}, {1, true}},
    {D::control<&Self::bsSkinDBEdit10>, "bsSkinDBEdit10", "bsSkinPanel11", {73, 52, 121, 20}, {"CHG_DATE", true, kLookColour, Look::Skinned}, {0, true}},
};
// clang-format on

// Labels: the entry panels' are 48 × 13, the accounting panel's 63 × 13 in "細明體" 13 pixels.
constexpr ui::LabelRow entryLabel(const char* parent, const char* caption, int left, int top) {
    // The caller gives only the corner: 支票號碼 at 8, 10 becomes the rectangle {8, 10, 48, 13}.
    // Two-character captions carry spaces in the middle to spread them to about the width of a
    // four-character one.
    return {parent, caption, {left, top, 48, 13}, "MS Sans Serif", 11};
}
// The wider box goes with the larger font: four full-width characters take about 4 × 13 = 52
// pixels here, which would not fit the 48 of an entry label, while 4 × 11 = 44 does.
constexpr ui::LabelRow accountingLabel(const char* parent, const char* caption, int left, int top) {
    return {parent, caption, {left, top, 63, 13}, "細明體", 13};
}
// For the labels on the upper band and the status panel. The row carries width 0, so it fixes only
// the position and the height: the payee title gets {17, 265, 0, 13}.
constexpr ui::LabelRow plainLabel(const char* parent, const char* caption, int left, int top) {
    return {parent, caption, {left, top, 0, 13}, "MS Sans Serif", 11};
}

// A label row has no member pointer, so the window keeps no handle to change a caption later. The
// tops are set by hand to centre the text on the control beside it: the cheque number box starts
// at 7 and is 20 high, so a 13-high label belongs at about 7 + 7 / 2, which gives 10. Moving a
// control means moving its label here too.
constexpr ui::LabelRow kLabels[] = {
    entryLabel("bsSkinPanel8", "支票號碼", 8, 10),
    entryLabel("bsSkinPanel8", "開票日期", 9, 49),
    entryLabel("bsSkinPanel8", "到期日期", 233, 9),
    entryLabel("bsSkinPanel8", "預兌日期", 233, 44),
    entryLabel("bsSkinPanel8", "開立帳戶", 9, 84),
    entryLabel("bsSkinPanel8", "帳        號", 9, 119),
    entryLabel("bsSkinPanel8", "銀行名稱", 9, 152),
    entryLabel("bsSkinPanel8", "幣        別", 233, 80),
    entryLabel("bsSkinPanel8", "票面金額", 233, 115),
    entryLabel("bsSkinPanel8", "本幣金額", 233, 151),
    entryLabel("bsSkinPanel8", "廠商編號", 9, 186),
    entryLabel("bsSkinPanel8", "製        單", 233, 186),
    entryLabel("bsSkinPanel8", "廠商簡稱", 9, 221),
    entryLabel("bsSkinPanel8", "覆        核", 233, 222),
    entryLabel("bsSkinPanel9", "備        註", 9, 150),
    plainLabel("bsSkinPanel6", "支票抬頭", 17, 265),
    accountingLabel("bsSkinPanel10", "傳輸部門", 15, 8),
    accountingLabel("bsSkinPanel10", "對方科目", 15, 32),
    accountingLabel("bsSkinPanel10", "傳票編號", 17, 56),
    accountingLabel("bsSkinPanel10", "傳票摘要", 17, 80),
    plainLabel("bsSkinPanel11", "支票狀況", 17, 19),
    plainLabel("bsSkinPanel11", "異動日期", 17, 55),
};

// The titles of the columns of the window's datasets, in its grids, drop-downs, search dialog
// and messages. The issued cheques share the returned cheques' titles; the bank accounts'
// drop-down shows the column names.
constexpr data::ColumnLabel kChequeLabels[] = {
    {"MEMO", "備註"},
    {"EXPDATE", "到期日期"},
    {"ADVDATE", "預兌日期"},
    {"PROVIDER_ID", "廠商代號"},
    {"PROVIDER_NAME", "廠商名稱"},
    {"CHKTITLE", "支票抬頭"},
    {"RCVDATE", "開票日期"},
    {"ID", "支票號碼"},
    {"ACNT_ID", "開立帳戶"},
    {"ACNT_NO", "帳戶號碼"},
    {"BANK_NAME", "銀行名稱"},
    {"MONEY_ID", "幣別"},
    {"RATE", "匯率"},
    {"AMOUNT", "票面金額"},
    {"CURRAMT", "本幣金額"},
    {"KIND", "支票種類"},
    {"TITLE", "是否抬頭"},
    {"BACK", "是否背書"},
    {"DRAW", "是否畫線"},
    {"EMPLOYEE_ID", "製單"},
    {"AGREE", "覆核"},
    {"ACCCNT", "產生傳票"},
    {"DPTNO", "會計部門"},
    {"ACCDESC", "科目摘要"},
    {"SRCBASNO", "傳票編號"},
    {"CHK_TYPE", "支票現況"},
    {"CHG_DATE", "異動日期"},
    {"PRNIMMED", "是否列印"},
    {"PRNONCE", "列印次數"},
    {"ACCNO", "會計科目"},
    {"KEYINTIME", "輸入時間"},
    {"DEP_NO", "會計部門"},
    {"SOURCEID", "來源單號"},
    {"TAR_ACCNO", "對方科目"},
};
// Columns such as PROVIDER_ID, BANK_NAME and CHG_DATE appear here and in kChequeLabels, because
// columnLabels returns one list and never merges two. A title that should stay the same in both
// has to be changed in both.
constexpr data::ColumnLabel kSupplierLabels[] = {
    {"PROVIDER_ID", "廠商代號"},
    {"PROVIDER_NAME", "廠商名稱"},
    {"PROVIDER_SNAME", "公司簡稱"},
    {"INVO_HEAD", "發票抬頭"},
    {"BUSINESS_NUM", "統一編號"},
    {"PROVIDER_BOSS", "負責人"},
    {"E_MAIL", "電子信箱"},
    {"LIAISON", "聯絡人"},
    {"CON_PHONE", "聯絡電話"},
    {"CON_ADD", "聯絡地址"},
    {"LIAISON_B", "聯絡人二"},
    {"CON_PHONEB", "聯絡電話二"},
    {"PROVIDER_PHONE", "公司電話"},
    {"PROVIDER_FAX", "公司傳真"},
    {"MAIL_NUM", "郵遞區號"},
    {"TAX_KIND", "稅別"},
    {"PROVIDER_ADD", "公司地址"},
    {"FACTORY_ADD", "工廠地址"},
    {"FAC_PHONE", "工廠電話"},
    {"BANK_ID", "銀行代號"},
    {"BANK_NAME", "銀行名稱"},
    {"BANK_TITLE", "戶名"},
    {"BANK_ACCID", "帳號"},
    {"REMARK", "備註"},
    {"STATE", "停止往來"},
    {"CR_DATE", "建檔日期"},
    {"CONTRACT_SDATE", "合約起始日"},
    {"CONTRACT_EDATE", "合約終止日"},
    {"PS_NAME", "代理商"},
    {"PS_ADD", "代理商地址"},
    {"PS_PHONE", "代理商電話"},
    {"PS_FAX", "代理商傳真"},
    {"PROVIDER_CLASSID", "廠商類別"},
    {"PROVIDER_CLASSNAME", "類別名稱"},
    {"ORDER_FLAG", "訂單方式"},
    {"ORDER_RECNAME", "受理人員"},
    {"ORDER_RECADD", "受理地址"},
    {"ORDER_FAX", "訂購傳真"},
    {"ACC_FLAG", "帳款方式"},
    {"ACC_RECNAME", "接收人員"},
    {"ACC_RECADD", "寄帳地址"},
    {"ACC_UPPER", "帳款額度"},
    {"BEFORE_NOTPAY", "期初未付"},
    {"BEFORE_ADVPAY", "期初預付"},
    {"NOTPAY", "未付帳款"},
    {"ADVPAY", "預付帳款"},
    {"CLOSE_ACCDATE", "月結帳日"},
    {"PRICE_FLAG", "取用價格"},
    {"CHG_DATE", "異動日期"},
    {"CHG_USER", "異動人員"},
    {"IDISCOUNT", "現金折扣"},
};
// DEP_NO is titled 部門代號 here but 會計部門 on a cheque: the title depends on the table as well as on
// the column.
constexpr data::ColumnLabel kDepartmentLabels[] = {
    {"DEP_NO", "部門代號"},
    {"DEP_NAME", "部門名稱"},
    {"DEP_ENAME", "英文名稱"},
};
// ACC_NO is the column the contra account combo looks up in its list, while the combo itself is
// bound to the cheque's TAR_ACCNO. The cheque's ACCNO, spelled without the underscore, is another
// column again.
constexpr data::ColumnLabel kLedgerAccountLabels[] = {
    {"ACC_NO", "會計科目"},
    {"ACC_NAME", "科目名稱"},
    {"KIND_CODE", "類別"},
    {"KIND_CODE_NAME", "類別名稱"},
};

// Owns nothing: both members view constants with static storage, so a row can be copied or
// returned from without a lifetime to watch.
struct DatasetLabels {
    std::string_view table;
    std::span<const data::ColumnLabel> labels;
};
// BANK_ACCOUNT has no row on purpose of the fallback in columnLabels, which gives it an empty
// list. The order of the rows does not matter as long as each table name appears once.
constexpr DatasetLabels kDatasetLabels[] = {
    {"CHKPAYBK", kChequeLabels},        {"CHKPAY", kChequeLabels},
    {"PROVIDER", kSupplierLabels},      {"ACC_DEPART", kDepartmentLabels},
    {"ACC_KIND", kLedgerAccountLabels},
};

// The lists of the three lookup combos, in the columns a grid would show. The department list
// opens with the window as well; the others wait for their first drop-down.
constexpr D::Lookup kLookups[] = {
    {&Self::wwDBLookupCombo1, &Self::CDS_BankAccount, "ACNT_ID", D::ListOpening::AtDropDown},
    {&Self::wwDBLookupCombo2, &Self::CDS_AccDep, "DEP_NO", D::ListOpening::AtDropDown},
    {&Self::wwDBLookupCombo4, &Self::CDS_AccKind, "ACC_NO", D::ListOpening::AtDropDown},
};

}  // namespace

// Compares the table name exactly, case included. The result views static data, so a caller may
// keep it, and since no member is read the function can be called while the window's own members
// are still being initialised.
std::span<const data::ColumnLabel> TFormChkPayBk::columnLabels(std::string_view table) {
    // The first match wins, so a second row for the same table would never be reached.
    for (const DatasetLabels& dataset : kDatasetLabels)
        if (dataset.table == table) return dataset.labels;
    // An unknown table is not an error. A misspelled name ends here too and shows only as missing
    // titles.
    return {};
}

// The header declares the control pointers without initialisers, so this has to run before any
// code that touches a control.
void TFormChkPayBk::buildChequeWorkArea() {
    // Must come first, since the lines below use members that it fills in. The docked rectangles
    // in the tables meet exactly, so a change to one extent moves its neighbour: the upper band
    // ends at 1 + 290 = 291, where the lower band starts, and the accounting panel at 1 + 464 =
    // 465, where the status panel starts.
    buildWorkArea(
        *this, {.panels = kPanels, .controls = kControls, .labels = kLabels, .lookups = kLookups});
    bsSkinGroupBox1->setTitle("票面資料");
    // Captions and stored values pair by position, and the values are not the button indexes: 退票
    // is the third button, index 2, but stands for CHK_TYPE "5", while "2" shows as 已兌. Both lists
    // must keep the same length and order.
    DBRadioGroup1->setItems({"未兌", "已兌", "退票"}, {"0", "2", "5"});
    // As many columns as choices, which puts the buttons side by side in a group only 36 pixels
    // high. A fourth choice would start a second row unless this number grows with it.
    DBRadioGroup1->setColumns(3);
    // The switch starts disabled and off: only a user context that allows the accounting link
    // turns it on, so a failed creation can never leave it usable.
    CheckBox1->setEnabled(false);
    // Disabling a check box does not clear it, and isChecked would still report a mark on a
    // disabled one, so the two states are set separately.
    CheckBox1->setChecked(false);
}

}  // namespace kel::forms
