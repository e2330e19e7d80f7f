#include "forms/returned_cheques/FrmChkPayBk.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

#include "data/declared_fields.h"
#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/program_folder.h"
#include "platform/files/ini_file.h"
#include "platform/sql/lookup.h"
#include "platform/ui/align_layout.h"
#include "platform/ui/dispatcher.h"

namespace kel::forms {

TUserContext UserContext;

namespace {

using Self = TFormChkPayBk;
using dbcontrols::Look;
using ui::Align;

constexpr const char* kFormName = "FormChkPayBk";
constexpr const char* kCaption = "應付票據退票維護";
constexpr const char* kDateMask = "!0000/99/99;1;_";

// Colours of the design, as the window system numbers them (0x00BBGGRR).
constexpr unsigned kReadOnlyColour = 15133401;
constexpr unsigned kNameColour = 12505014;
constexpr unsigned kFlagColour = 16767449;
constexpr unsigned kWhite = 0x00FFFFFF;
constexpr unsigned kDefault = 0xFFFFFFFF;

// Makes the widget of a design row and stores it in the window's member of that name.
using Maker = QWidget* (*)(Self&, QWidget* parent);
template <auto Member>
QWidget* make(Self& self, QWidget* parent) {
    using Widget = std::remove_pointer_t<std::remove_reference_t<decltype(self.*Member)>>;
    auto* widget = new Widget(parent);
    self.*Member = widget;
    return widget;
}

// The work area's panels: docked ones (Align other than None) take their extent, placed ones
// their rectangle. Every panel is raised and shows no caption.
struct PanelDesign {
    Maker maker;
    const char* name;
    const char* parent;
    Align align;
    int left, top, width, height;
    int tab;
};

template <auto Member>
QWidget* makePanel(Self& self, QWidget* parent) {
    auto* panel = new ui::SkinPanel(parent, ui::SkinPanel::Border::Raised);
    self.*Member = panel;
    return panel;
}

// clang-format off
constexpr PanelDesign kPanels[] = {
    {&makePanel<&Self::bsSkinPanel6>, "bsSkinPanel6", "bsSkinPanel4", Align::Top, 1, 1, 769, 290, 0},
    {&makePanel<&Self::bsSkinPanel7>, "bsSkinPanel7", "bsSkinPanel4", Align::Client, 1, 291, 769, 121, 1},
    {&makePanel<&Self::bsSkinPanel8>, "bsSkinPanel8", "bsSkinPanel6", Align::None, 8, 8, 457, 245, 0},
    {&makePanel<&Self::bsSkinPanel9>, "bsSkinPanel9", "bsSkinPanel6", Align::None, 472, 8, 289, 275, 1},
    {&makePanel<&Self::bsSkinPanel10>, "bsSkinPanel10", "bsSkinPanel7", Align::Left, 1, 1, 464, 119, 0},
    {&makePanel<&Self::bsSkinPanel11>, "bsSkinPanel11", "bsSkinPanel7", Align::Client, 465, 1, 303, 119, 1},
    {&make<&Self::bsSkinGroupBox1>, "bsSkinGroupBox1", "bsSkinPanel9", Align::None, 8, 8, 273, 129, 0},
};
// clang-format on

// The controls of the work area, in the order of the design's tables. `tab` is the position in
// the parent's tab order; a control without a stop is skipped by Tab, Enter and Esc.
enum class Kind { Edit, ButtonEdit, Mask, Lookup, CheckBox, Memo, Combo, PlainEdit, Switch, Radio };
struct ControlDesign {
    Maker maker;
    const char* name;
    Kind kind;
    const char* parent;
    int left, top, width, height;
    const char* field;  // "" when not bound
    bool readOnly;
    unsigned colour;
    Look look;
    int tab;
    bool tabStop;
    const char* caption;
};

// clang-format off
constexpr ControlDesign kControls[] = {
    // Cheque panel.
    {&make<&Self::bsSkinDBEdit4>, "bsSkinDBEdit4", Kind::ButtonEdit, "bsSkinPanel8", 63, 7, 121, 20, "ID", false, kDefault, Look::Skinned, 9, true, ""},
    {&make<&Self::MaskRCVDATE>, "MaskRCVDATE", Kind::Mask, "bsSkinPanel8", 63, 45, 119, 21, "", true, kReadOnlyColour, Look::Plain, 0, true, ""},
    {&make<&Self::MaskEXPDATE>, "MaskEXPDATE", Kind::Mask, "bsSkinPanel8", 288, 6, 120, 21, "", true, kReadOnlyColour, Look::Plain, 1, true, ""},
    {&make<&Self::MaskADVDATE>, "MaskADVDATE", Kind::Mask, "bsSkinPanel8", 288, 40, 120, 21, "", true, kReadOnlyColour, Look::Plain, 3, true, ""},
    {&make<&Self::wwDBLookupCombo1>, "wwDBLookupCombo1", Kind::Lookup, "bsSkinPanel8", 64, 80, 121, 21, "ACNT_ID", true, kReadOnlyColour, Look::Plain, 2, true, ""},
    {&make<&Self::bsSkinDBEdit2>, "bsSkinDBEdit2", Kind::Edit, "bsSkinPanel8", 64, 116, 121, 20, "ACNT_NO", true, kReadOnlyColour, Look::Skinned, 4, false, ""},
    {&make<&Self::bsSkinDBEdit3>, "bsSkinDBEdit3", Kind::Edit, "bsSkinPanel8", 64, 149, 121, 20, "BANK_NAME", true, kReadOnlyColour, Look::Skinned, 7, false, ""},
    {&make<&Self::DBEdit1>, "DBEdit1", Kind::Edit, "bsSkinPanel8", 288, 76, 49, 21, "MONEY_ID", true, kReadOnlyColour, Look::Plain, 5, false, ""},
    {&make<&Self::DBEdit2>, "DBEdit2", Kind::Edit, "bsSkinPanel8", 336, 76, 73, 21, "RATE", true, kReadOnlyColour, Look::Plain, 6, false, ""},
    {&make<&Self::DBEdit3>, "DBEdit3", Kind::Edit, "bsSkinPanel8", 287, 111, 123, 21, "AMOUNT", true, kReadOnlyColour, Look::Plain, 8, true, ""},
    {&make<&Self::DBEdit4>, "DBEdit4", Kind::Edit, "bsSkinPanel8", 287, 144, 123, 21, "CURRAMT", true, kReadOnlyColour, Look::Plain, 10, false, ""},
    {&make<&Self::bsSkinDBEdit5>, "bsSkinDBEdit5", Kind::ButtonEdit, "bsSkinPanel8", 64, 182, 121, 20, "PROVIDER_ID", true, kReadOnlyColour, Look::Skinned, 11, true, ""},
    {&make<&Self::bsSkinDBEdit6>, "bsSkinDBEdit6", Kind::Edit, "bsSkinPanel8", 288, 182, 121, 20, "EMPLOYEE_ID", true, kReadOnlyColour, Look::Skinned, 12, false, ""},
    {&make<&Self::bsSkinDBEdit7>, "bsSkinDBEdit7", Kind::Edit, "bsSkinPanel8", 64, 218, 153, 20, "PROVIDER_NAME", true, kReadOnlyColour, Look::Skinned, 13, false, ""},
    {&make<&Self::bsSkinDBEdit8>, "bsSkinDBEdit8", Kind::Edit, "bsSkinPanel8", 288, 217, 121, 20, "AGREE", true, kReadOnlyColour, Look::Skinned, 14, false, ""},
    // Face-data panel.
    {&make<&Self::DBCheckBox1>, "DBCheckBox1", Kind::CheckBox, "bsSkinGroupBox1", 16, 32, 97, 17, "DRAW", false, kFlagColour, Look::Plain, 0, true, "平行線"},
    {&make<&Self::DBCheckBox2>, "DBCheckBox2", Kind::CheckBox, "bsSkinGroupBox1", 16, 60, 97, 17, "TITLE", false, kFlagColour, Look::Plain, 1, true, "抬    頭"},
    {&make<&Self::DBCheckBox3>, "DBCheckBox3", Kind::CheckBox, "bsSkinGroupBox1", 16, 88, 97, 17, "BACK", false, kFlagColour, Look::Plain, 2, true, "背    書"},
    {&make<&Self::DBMemo1>, "DBMemo1", Kind::Memo, "bsSkinPanel9", 8, 168, 272, 97, "MEMO", false, kDefault, Look::Plain, 1, true, ""},
    // On the upper band, below the cheque panel.
    {&make<&Self::DBComboBox1>, "DBComboBox1", Kind::Combo, "bsSkinPanel6", 80, 261, 345, 21, "CHKTITLE", false, kDefault, Look::Plain, 2, true, ""},
    // Accounting panel.
    {&make<&Self::wwDBLookupCombo2>, "wwDBLookupCombo2", Kind::Lookup, "bsSkinPanel10", 75, 4, 121, 21, "DEP_NO", false, kDefault, Look::Plain, 0, true, ""},
    {&make<&Self::Edit1>, "Edit1", Kind::PlainEdit, "bsSkinPanel10", 195, 4, 137, 21, "", false, kNameColour, Look::Plain, 1, true, ""},
    {&make<&Self::wwDBLookupCombo4>, "wwDBLookupCombo4", Kind::Lookup, "bsSkinPanel10", 75, 28, 121, 21, "TAR_ACCNO", false, kDefault, Look::Plain, 5, true, ""},
    {&make<&Self::Edit2>, "Edit2", Kind::PlainEdit, "bsSkinPanel10", 195, 28, 137, 21, "", false, kNameColour, Look::Plain, 6, true, ""},
    {&make<&Self::ED_SourceID>, "ED_SourceID", Kind::PlainEdit, "bsSkinPanel10", 75, 52, 121, 20, "", false, kDefault, Look::Skinned, 2, true, ""},
    {&make<&Self::ED_SourceMark>, "ED_SourceMark", Kind::PlainEdit, "bsSkinPanel10", 75, 76, 256, 20, "", false, kDefault, Look::Skinned, 3, true, ""},
    {&make<&Self::CheckBox1>, "CheckBox1", Kind::Switch, "bsSkinPanel10", 3, 100, 94, 17, "", false, kWhite, Look::Plain, 4, true, "會計系統連結"},
    // Status panel.
    {&make<&Self::DBRadioGroup1>, "DBRadioGroup1", Kind::Radio, "bsSkinPanel11", 73, 6, 168, 36, "CHK_TYPE", true, kFlagColour, Look::Plain, 1, true, ""},
    {&make<&Self::bsSkinDBEdit10>, "bsSkinDBEdit10", Kind::Edit, "bsSkinPanel11", 73, 52, 121, 20, "CHG_DATE", true, kDefault, Look::Skinned, 0, true, ""},
};
// clang-format on

// Labels: the entry panels' are 48 × 13, the accounting panel's 63 × 13 in "細明體" 13 pixels.
enum class LabelFont { Entry, Accounting, Plain };
struct LabelDesign {
    const char* parent;
    const char* caption;
    int left, top;
    LabelFont font;
};

constexpr LabelDesign kLabels[] = {
    {"bsSkinPanel8", "支票號碼", 8, 10, LabelFont::Entry},
    {"bsSkinPanel8", "開票日期", 9, 49, LabelFont::Entry},
    {"bsSkinPanel8", "到期日期", 233, 9, LabelFont::Entry},
    {"bsSkinPanel8", "預兌日期", 233, 44, LabelFont::Entry},
    {"bsSkinPanel8", "開立帳戶", 9, 84, LabelFont::Entry},
    {"bsSkinPanel8", "帳        號", 9, 119, LabelFont::Entry},
    {"bsSkinPanel8", "銀行名稱", 9, 152, LabelFont::Entry},
    {"bsSkinPanel8", "幣        別", 233, 80, LabelFont::Entry},
    {"bsSkinPanel8", "票面金額", 233, 115, LabelFont::Entry},
    {"bsSkinPanel8", "本幣金額", 233, 151, LabelFont::Entry},
    {"bsSkinPanel8", "廠商編號", 9, 186, LabelFont::Entry},
    {"bsSkinPanel8", "製        單", 233, 186, LabelFont::Entry},
    {"bsSkinPanel8", "廠商簡稱", 9, 221, LabelFont::Entry},
    {"bsSkinPanel8", "覆        核", 233, 222, LabelFont::Entry},
    {"bsSkinPanel9", "備        註", 9, 150, LabelFont::Entry},
    {"bsSkinPanel6", "支票抬頭", 17, 265, LabelFont::Plain},
    {"bsSkinPanel10", "傳輸部門", 15, 8, LabelFont::Accounting},
    {"bsSkinPanel10", "對方科目", 15, 32, LabelFont::Accounting},
    {"bsSkinPanel10", "傳票編號", 17, 56, LabelFont::Accounting},
    {"bsSkinPanel10", "傳票摘要", 17, 80, LabelFont::Accounting},
    {"bsSkinPanel11", "支票狀況", 17, 19, LabelFont::Plain},
    {"bsSkinPanel11", "異動日期", 17, 55, LabelFont::Plain},
};

// The lists of the lookup combos: list columns with their widths in characters and titles.
const std::vector<dbcontrols::LookupColumn>& bankAccountColumns() {
    static const std::vector<dbcontrols::LookupColumn> columns = [] {
        std::vector<dbcontrols::LookupColumn> list;
        const std::pair<const char*, int> widths[] = {
            {"ACNT_ID", 20},    {"BANK_ID", 10},   {"BANK_NAME", 50},  {"ACNT_NO", 20},
            {"ACCU_CLASS", 20}, {"CON_PHONE", 20}, {"CON_PEOPLE", 20}, {"BILL_RPT", 100},
            {"INI_DATE", 10},   {"TRNDATE", 10},   {"MONEY_CLASS", 5}, {"BEFORE_AMT", 10},
            {"SAFE_AMT", 10},   {"NOW_AMT", 10},   {"BANKSUB", 20},    {"BROWSUB", 20},
            {"NOTE", 200}};
        for (auto [name, width] : widths) list.push_back({name, width, QString::fromLatin1(name)});
        return list;
    }();
    return columns;
}

// Today as "YYYY/MM/DD".
std::string todayText() {
    const LocalTime now = Clock::now();
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", now.year, now.month, now.day);
    return text;
}

// A number from text as the copy reads it: the whole text, else 0.
template <typename Number>
Number numberOrZero(const std::string& text) {
    Number value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return Number{};
    return value;
}

// A column of a looked-up row as text, or "" when there is no row.
std::string textOf(const std::optional<sql::LookupRow>& row, std::string_view column) {
    return row ? row->text(column) : std::string();
}

void warn(const ui::SkinMessage& box, const char* text) {
    box.messageDlg(text, ui::DialogType::Warning, {ui::DialogButton::Ok}, 0);
}

}  // namespace

TFormChkPayBk::TFormChkPayBk(QWidget* parent)
    : TFormBaseData(parent),
      DSP_ChkPay(SQLConnection1, "select * from CHKPAYBK\norder by KEYINTIME", "CHKPAYBK"),
      DSP_ChkPaySearch(SQLConnection1, "select * from CHKPAY\norder by KEYINTIME", "CHKPAY"),
      DSP_BankAccount(SQLConnection1, "select * from BANK_ACCOUNT", "BANK_ACCOUNT"),
      DSP_Fac(SQLConnection1, "select * from PROVIDER order by PROVIDER_ID", "PROVIDER"),
      DSP_AccDep(SQLConnection1, "select * from ACC_DEPART", "ACC_DEPART"),
      DSP_AccKind(SQLConnection1, "select * from ACC_KIND", "ACC_KIND") {
    setObjectName(kFormName);
    setCaptionText(kCaption);
    setClientWidth(793);

    const std::pair<dataset::ClientDataset*, dataset::Provider*> chains[] = {
        {&CDS_ChkPay, &DSP_ChkPay},           {&CDS_ChkPaySearch, &DSP_ChkPaySearch},
        {&CDS_BankAccount, &DSP_BankAccount}, {&CDS_Fac, &DSP_Fac},
        {&CDS_AccDep, &DSP_AccDep},           {&CDS_AccKind, &DSP_AccKind}};
    const char* tables[] = {"CHKPAYBK", "CHKPAY",     "BANK_ACCOUNT",
                            "PROVIDER", "ACC_DEPART", "ACC_KIND"};
    for (size_t i = 0; i < std::size(chains); ++i) {
        chains[i].first->setFieldDefs(data::declaredFields(tables[i]));
        chains[i].first->setProvider(chains[i].second);
    }
    // The issued cheques are only browsed here, and they can run to millions: the list is read
    // as the lookup's grid needs its rows, and nothing may change them through it.
    CDS_ChkPaySearch.setFetchOnDemand(true);

    buildWorkArea();
    bindHandlers();
    DataSource1.setDataset(&CDS_ChkPay);

    try {
        SQLConnection1.connect();
        // The issued cheques can run to millions: their list opens at the cheque lookup's first
        // use, which reloads it at every use anyway.
        CDS_ChkPay.open();
        CDS_Fac.open();
        CDS_AccDep.open();
    } catch (...) {
        // No destructor runs for a window that was not built.
        detachWorkArea();
        throw;
    }
    QApplication::instance()->installEventFilter(this);
}

TFormChkPayBk::~TFormChkPayBk() {
    detachWorkArea();
}

void TFormChkPayBk::detachWorkArea() noexcept {
    // The controls watch DataSource1, which goes before Qt deletes the child widgets.
    DataSource1.removeObserver(displayObserver_);
    delete workArea_;
    workArea_ = nullptr;
    DataSource1.setDataset(nullptr);
}

void TFormChkPayBk::buildWorkArea() {
    std::map<std::string, QWidget*> containers{{"bsSkinPanel4", bsSkinPanel4}};
    // Docked panels fill their parent inside its 1-pixel raised border.
    std::map<QWidget*, ui::AlignLayout*> docks;
    auto dockOf = [&](QWidget* parent) {
        auto& dock = docks[parent];
        if (!dock) {
            auto* border = new QVBoxLayout(parent);
            border->setContentsMargins(1, 1, 1, 1);
            auto* inner = new QWidget(parent);
            border->addWidget(inner);
            dock = new ui::AlignLayout(inner);
            if (parent == bsSkinPanel4) workArea_ = inner;
        }
        return dock;
    };

    struct TabEntry {
        QWidget* parent;
        int tab;
        QWidget* widget;
    };
    std::vector<TabEntry> tabs;

    for (const PanelDesign& design : kPanels) {
        QWidget* parent = containers.at(design.parent);
        QWidget* panel;
        if (design.align == Align::None) {
            panel = design.maker(*this, parent);
            panel->setGeometry(design.left, design.top, design.width, design.height);
        } else {
            ui::AlignLayout* dock = dockOf(parent);
            panel = design.maker(*this, dock->parentWidget());
            const bool vertical = design.align == Align::Top || design.align == Align::Bottom;
            dock->addAligned(panel, design.align, vertical ? design.height : design.width);
        }
        panel->setObjectName(design.name);
        containers[design.name] = panel;
        tabs.push_back({parent, design.tab, panel});
    }
    bsSkinGroupBox1->setTitle("票面資料");

    // The platform's own controls take the window's font; the skinned ones bring their own.
    const QFont windowFont = ui::designFont("MS Sans Serif", 11);
    for (const ControlDesign& design : kControls) {
        QWidget* parent = containers.at(design.parent);
        QWidget* widget = design.maker(*this, parent);
        widget->setObjectName(design.name);
        widget->setGeometry(design.left, design.top, design.width, design.height);
        const std::optional<QColor> colour =
            design.colour == kDefault ? std::nullopt
                                      : std::optional<QColor>(ui::colorFromNumber(design.colour));
        switch (design.kind) {
            case Kind::Edit:
            case Kind::ButtonEdit: {
                auto* edit = static_cast<dbcontrols::DBEdit*>(widget);
                edit->setLook(design.look);
                if (colour) edit->setColor(*colour);
                edit->setReadOnly(design.readOnly);
                edit->setDataSource(&DataSource1, design.field);
                break;
            }
            case Kind::Mask: {
                auto* mask = static_cast<dbcontrols::MaskEdit*>(widget);
                mask->setEditMask(kDateMask);
                mask->setReadOnly(design.readOnly);
                dbcontrols::applyLook(mask->lineEdit(), design.look, colour);
                break;
            }
            case Kind::Lookup: {
                auto* combo = static_cast<dbcontrols::DBLookupCombo*>(widget);
                combo->setLook(design.look);
                if (colour) combo->setColor(*colour);
                combo->setReadOnly(design.readOnly);
                combo->setDataSource(&DataSource1, design.field);
                break;
            }
            case Kind::CheckBox: {
                auto* box = static_cast<dbcontrols::DBCheckBox*>(widget);
                box->setFont(windowFont);
                box->setText(design.caption);
                box->setValues("Y", "N");
                if (colour) box->setColor(*colour);
                box->setDataSource(&DataSource1, design.field);
                break;
            }
            case Kind::Memo: {
                auto* memo = static_cast<dbcontrols::DBMemo*>(widget);
                memo->setLook(design.look);
                memo->setDataSource(&DataSource1, design.field);
                break;
            }
            case Kind::Combo: {
                auto* combo = static_cast<dbcontrols::DBComboBox*>(widget);
                combo->setLook(design.look);
                combo->setDataSource(&DataSource1, design.field);
                break;
            }
            case Kind::PlainEdit:
                dbcontrols::applyLook(widget, design.look, colour);
                break;
            case Kind::Switch: {
                auto* box = static_cast<QCheckBox*>(widget);
                box->setFont(windowFont);
                box->setText(design.caption);
                box->setBackgroundRole(QPalette::Window);
                box->setAutoFillBackground(true);
                QPalette palette = box->palette();
                palette.setColor(QPalette::Window, *colour);
                box->setPalette(palette);
                break;
            }
            case Kind::Radio: {
                auto* group = static_cast<dbcontrols::DBRadioGroup*>(widget);
                group->setFont(windowFont);
                group->setItems({"未兌", "已兌", "退票"}, {"0", "2", "5"});
                group->setColumns(3);
                group->setReadOnly(design.readOnly);
                if (colour) group->setColor(*colour);
                group->setDataSource(&DataSource1, design.field);
                break;
            }
        }
        if (!design.tabStop) {
            widget->setFocusPolicy(Qt::ClickFocus);
            if (widget->focusProxy()) widget->focusProxy()->setFocusPolicy(Qt::ClickFocus);
        }
        tabs.push_back({parent, design.tab, widget});
    }

    for (const LabelDesign& design : kLabels) {
        auto* label = new QLabel(QString::fromUtf8(design.caption), containers.at(design.parent));
        switch (design.font) {
            case LabelFont::Entry:
                label->setFont(ui::designFont("MS Sans Serif", 11));
                label->setGeometry(design.left, design.top, 48, 13);
                break;
            case LabelFont::Accounting:
                label->setFont(ui::designFont("細明體", 13));
                label->setGeometry(design.left, design.top, 63, 13);
                break;
            case LabelFont::Plain:
                label->setFont(ui::designFont("MS Sans Serif", 11));
                label->move(design.left, design.top);
                label->adjustSize();
                break;
        }
    }

    wwDBLookupCombo1->setLookup(&CDS_BankAccount, "ACNT_ID", bankAccountColumns());
    wwDBLookupCombo2->setLookup(&CDS_AccDep, "DEP_NO",
                                {{"DEP_NO", 10, "部門代號"}, {"DEP_NAME", 20, "部門名稱"}});
    wwDBLookupCombo4->setLookup(&CDS_AccKind, "ACC_NO",
                                {{"ACC_NO", 9, "會計科目"},
                                 {"ACC_NAME", 25, "科目名稱"},
                                 {"KIND_CODE", 1, "類別"},
                                 {"KIND_CODE_NAME", 10, "類別名稱"}});
    wwDBLookupCombo1->setBeforeDropDown([this] { wwDBLookupCombo1BeforeDropDown(); });
    wwDBLookupCombo2->setBeforeDropDown([this] { wwDBLookupCombo2BeforeDropDown(); });
    wwDBLookupCombo4->setBeforeDropDown([this] { wwDBLookupCombo4BeforeDropDown(); });
    bsSkinDBEdit4->setOnButtonClick([this] { bsSkinDBEdit4ButtonClick(); });
    bsSkinDBEdit5->setOnButtonClick([this] { bsSkinDBEdit5ButtonClick(); });
    connect(MaskRCVDATE, &dbcontrols::MaskEdit::exited, this,
            [this] { ui::dispatch([this] { MaskRCVDATEExit(); }); });
    connect(MaskEXPDATE, &dbcontrols::MaskEdit::exited, this,
            [this] { ui::dispatch([this] { MaskEXPDATEExit(); }); });
    // The switch starts disabled and off: only a user context that allows the accounting link
    // turns it on, so a failed creation can never leave it usable.
    CheckBox1->setEnabled(false);
    CheckBox1->setChecked(false);

    // Tab order: each parent's children by their position, panels entered in place.
    std::function<void(QWidget*)> chain = [&](QWidget* parent) {
        std::vector<TabEntry> children;
        for (const TabEntry& entry : tabs)
            if (entry.parent == parent) children.push_back(entry);
        std::stable_sort(children.begin(), children.end(),
                         [](const TabEntry& a, const TabEntry& b) { return a.tab < b.tab; });
        for (const TabEntry& child : children) {
            if (containers.count(child.widget->objectName().toStdString()))
                chain(child.widget);
            else
                tabChain_.push_back(child.widget);
        }
    };
    chain(bsSkinPanel4);
    for (size_t i = 1; i < tabChain_.size(); ++i)
        QWidget::setTabOrder(tabChain_[i - 1], tabChain_[i]);
}

void TFormChkPayBk::bindHandlers() {
    CDS_ChkPay.onNewRecord = [this](dataset::ClientDataset&) { CDS_ChkPayNewRecord(); };
    CDS_ChkPay.afterEdit = [this](dataset::ClientDataset&) { CDS_ChkPayAfterEdit(); };
    CDS_ChkPay.beforePost = [this](dataset::ClientDataset&) { CDS_ChkPayBeforePost(); };
    const std::pair<const char*, void (Self::*)()> checks[] = {
        {"ID", &Self::CDS_ChkPayIDValidate},
        {"ACNT_ID", &Self::CDS_ChkPayACNT_IDValidate},
        {"PROVIDER_ID", &Self::CDS_ChkPayPROVIDER_IDValidate},
        {"AMOUNT", &Self::CDS_ChkPayAMOUNTValidate},
        {"TAR_ACCNO", &Self::CDS_ChkPayTAR_ACCNOValidate}};
    for (auto [field, handler] : checks)
        CDS_ChkPay.fieldByName(field).setOnValidate([this, handler = handler](dataset::Field&) {
            if (!restoringCopy_) (this->*handler)();
        });

    dataset::DataSource::Observer display;
    display.dataChanged = [this](dataset::DataSource&, dataset::Field* field) {
        DataSource1DataChange(field);
    };
    displayObserver_ = DataSource1.addObserver(std::move(display));
}

// ---- Creation, closing, keys ----

void TFormChkPayBk::FormCreate() {
    TFormBaseData::FormCreate();

    const auto registered =
        sql::lookupFirst(SQLConnection1, "select * from SYS_FORMDATA where Form_name = :Form_name",
                         {{"Form_name", std::string(kFormName)}});
    if (textOf(registered, "Form_name").empty())
        sql::execute(SQLConnection1,
                     "insert into SYS_FORMDATA (Form_name, Form_caption, master_table)\n"
                     "values (:Form_name, :Form_caption, :master_table)",
                     {{"Form_name", std::string(kFormName)},
                      {"Form_caption", std::string(kCaption)},
                      {"master_table", std::string("PROVIDER")}});

    const std::filesystem::path folder = ProgramFolder::path();
    UserContext.UserID = files::IniFile(folder / "Kelmora.ini").readString("privite", "USERID");

    aCDS.loadFromFile(folder / "Kelmora.dat");
    auto column = [this](const char* name) {
        const dataset::Field& field = aCDS.fieldByName(name);
        return aCDS.isEmpty() ? std::string() : field.asString();
    };
    UserContext.DepNo = column("DEP_NO");
    UserContext.AccLink = column("ACC_LINK");
    UserContext.AccID1 = column("ACC_ID1");

    const bool linkAvailable = UserContext.AccLink == "Y";
    CheckBox1->setEnabled(linkAvailable);
    CheckBox1->setChecked(linkAvailable);
    if (linkAvailable)
        CheckBox1->setChecked(
            files::IniFile(folder / "Bill.ini").readInteger(kFormName, "acc_check", 0) != 0);
    switchFromSettings_ = true;
}

void TFormChkPayBk::FormClose() {
    // A switch that the settings could not set up holds no choice of the user's to store.
    if (!switchFromSettings_) return;
    files::IniFile(ProgramFolder::path() / "Bill.ini")
        .writeString(kFormName, "acc_check", CheckBox1->isChecked() ? "1" : "0");
}

void TFormChkPayBk::FormKeyDown(int key) {
    if (key != 13 && key != 27) return;
    // The tab stop a key lands on: the control itself, or the selected button of a group.
    auto target = [](QWidget* control) -> QWidget* {
        if (auto* group = qobject_cast<dbcontrols::DBRadioGroup*>(control)) {
            const int index = std::max(0, group->itemIndex());
            return group->button(index);
        }
        return control;
    };
    auto canTakeFocus = [&](QWidget* control) {
        QWidget* widget = target(control);
        if (!widget || !widget->isVisible() || !widget->isEnabled()) return false;
        QWidget* focusTaker = widget->focusProxy() ? widget->focusProxy() : widget;
        return (focusTaker->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    };
    const int count = static_cast<int>(tabChain_.size());
    QWidget* focused = QApplication::focusWidget();
    int current = -1;
    for (int i = 0; i < count && focused; ++i)
        if (tabChain_[i] == focused || tabChain_[i]->isAncestorOf(focused)) current = i;
    const int step = key == 13 ? 1 : -1;
    int index = current < 0 ? (step > 0 ? -1 : count) : current;
    for (int tried = 0; tried < count; ++tried) {
        index = (index + step + count) % count;
        if (canTakeFocus(tabChain_[index])) {
            target(tabChain_[index])
                ->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void TFormChkPayBk::formShow() {
    TFormBaseData::formShow();
    // The first tab stop has the focus when the window opens, as in the design.
    if (!tabChain_.empty()) tabChain_.front()->setFocus();
}

bool TFormChkPayBk::eventFilter(QObject* watched, QEvent* event) {
    // The window sees every key before its controls (key preview). Only the first delivery
    // counts: a key the control leaves travels on to its parents through here again.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        watched == QApplication::focusWidget() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int virtualKey = key == Qt::Key_Return || key == Qt::Key_Enter ? 13
                               : key == Qt::Key_Escape                       ? 27
                                                                             : 0;
        if (virtualKey) ui::dispatch([&] { FormKeyDown(virtualKey); });
    }
    return TFormBaseData::eventFilter(watched, event);
}

// ---- Record display ----

bool TFormChkPayBk::keyMoved(ShownKey& shown, const std::string& key, bool recordChanged) {
    if (!recordChanged && shown.key == key) return false;
    shown.key = key;
    return true;
}

void TFormChkPayBk::DataSource1DataChange(dataset::Field* field) {
    if (!CDS_ChkPay.active()) return;
    const bool recordChanged = field == nullptr;
    if (CDS_ChkPay.state() == dataset::DatasetState::Browse) {
        MaskRCVDATE->setText(QString::fromStdString(CDS_ChkPay.fieldByName("RCVDATE").asString()));
        MaskEXPDATE->setText(QString::fromStdString(CDS_ChkPay.fieldByName("EXPDATE").asString()));
        MaskADVDATE->setText(QString::fromStdString(CDS_ChkPay.fieldByName("ADVDATE").asString()));
    }
    // Each display runs its query when the record changed or when its own key moved, so that
    // a cheque copy of thirty-odd assignments costs a query or two instead of a hundred.
    auto key = [this](const char* name) { return CDS_ChkPay.fieldByName(name).asString(); };
    if (keyMoved(shownDepartment_, key("DEP_NO"), recordChanged)) showDepartmentName();
    if (keyMoved(shownVoucher_, key("ID"), recordChanged)) showVoucher();
    if (keyMoved(shownContraAccount_, key("TAR_ACCNO"), recordChanged)) showContraAccountName();
}

void TFormChkPayBk::showDepartmentName() {
    ++displayQueries_;
    const auto department =
        sql::lookupFirst(SQLConnection1, "select DEP_NAME from ACC_DEPART where DEP_NO = :DEP_NO",
                         {{"DEP_NO", CDS_ChkPay.fieldByName("DEP_NO").value()}});
    Edit1->setText(QString::fromStdString(textOf(department, "DEP_NAME")));
}

void TFormChkPayBk::showVoucher() {
    ++displayQueries_;
    const auto voucher = sql::lookupFirst(
        SQLConnection1, "select * from ACC_MAIN where SOURCE_ID = :SOURCE_ID and SOURCE_FLAG = 'Y'",
        {{"SOURCE_ID", CDS_ChkPay.fieldByName("ID").value()}});
    ED_SourceID->setText(QString::fromStdString(textOf(voucher, "MASTERBILLID")));
    ED_SourceMark->setText(QString::fromStdString(textOf(voucher, "REMARK")));
}

void TFormChkPayBk::showContraAccountName() {
    ++displayQueries_;
    const auto account =
        sql::lookupFirst(SQLConnection2, "select ACC_NAME from ACC_KIND where ACC_NO = :ACC_NO",
                         {{"ACC_NO", CDS_ChkPay.fieldByName("TAR_ACCNO").value()}});
    Edit2->setText(QString::fromStdString(textOf(account, "ACC_NAME")));
}

void TFormChkPayBk::LockEntryPanels() {
    bsSkinPanel9->setEnabled(false);
    bsSkinPanel8->setEnabled(false);
}

void TFormChkPayBk::UnlockEntryPanels() {
    bsSkinPanel9->setEnabled(true);
    bsSkinPanel8->setEnabled(true);
}

void TFormChkPayBk::MaskRCVDATEExit() {
    if (CDS_ChkPay.state() != dataset::DatasetState::Insert) return;
    MaskEXPDATE->setText(MaskRCVDATE->text());
    MaskADVDATE->setText(MaskRCVDATE->text());
}

void TFormChkPayBk::MaskEXPDATEExit() {
    if (CDS_ChkPay.state() != dataset::DatasetState::Insert) return;
    MaskADVDATE->setText(MaskEXPDATE->text());
}

// ---- Record entry and validation ----

void TFormChkPayBk::CDS_ChkPayNewRecord() {
    auto field = [this](const char* name) -> dataset::Field& {
        return CDS_ChkPay.fieldByName(name);
    };
    field("KEYINTIME").setAsString(entryTimeText(Clock::now()));
    field("MONEY_ID").setAsString("$NTD");
    field("RATE").setAsFloat(1);
    field("AMOUNT").setAsFloat(0);
    field("CURRAMT").setAsFloat(0);
    field("EMPLOYEE_ID").setAsString(UserContext.UserID);
    field("DRAW").setAsString("Y");
    field("BACK").setAsString("N");
    field("TITLE").setAsString("Y");
    field("CHK_TYPE").setAsString("0");
    field("TAR_ACCNO").setAsString(UserContext.AccID1);
    field("DEP_NO").setAsString(UserContext.DepNo);
    const QString today = QString::fromStdString(todayText());
    MaskRCVDATE->setText(today);
    MaskEXPDATE->setText(today);
    MaskADVDATE->setText(today);
    // A new record is entered through the cheque panel, whatever the last edited record locked,
    // and starts at its number.
    UnlockEntryPanels();
    bsSkinDBEdit4->setFocus();
}

void TFormChkPayBk::CDS_ChkPayIDValidate() {
    dataset::Field& id = CDS_ChkPay.fieldByName("ID");
    const auto cheque = sql::lookupFirst(SQLConnection1, "select * from CHKPAY where ID = :ID",
                                         {{"ID", id.value()}});
    if (!cheque || cheque->isNull("ID")) {
        warn(bsSkinMessage1, "支票號碼不存在..!");
        throw SilentAbort();
    }

    struct Copy {
        dataset::Field* field;
        std::string text;
        Value before;
    };
    std::vector<Copy> copies;
    for (const auto& field : CDS_ChkPay.fields()) {
        if (field->name() == "ID" || field->name() == "TAR_ACCNO") continue;
        copies.push_back({field.get(), cheque->text(field->name()), field->value()});
    }
    try {
        for (const Copy& copy : copies) {
            switch (copy.field->type()) {
                case dataset::FieldType::Text:
                    copy.field->setAsString(copy.text);
                    break;
                case dataset::FieldType::Integer:
                    copy.field->setAsInteger(numberOrZero<int64_t>(copy.text));
                    break;
                case dataset::FieldType::Float:
                    copy.field->setAsFloat(numberOrZero<double>(copy.text));
                    break;
            }
        }
    } catch (...) {
        // A refused number changes no column: what the copy wrote so far is put back, without
        // running the column checks again.
        restoringCopy_ = true;
        try {
            for (const Copy& copy : copies) copy.field->setValue(copy.before);
        } catch (...) {
            restoringCopy_ = false;
            throw;
        }
        restoringCopy_ = false;
        throw;
    }
    CDS_ChkPay.fieldByName("CHG_DATE").setAsString(todayText());
    CDS_ChkPay.fieldByName("EMPLOYEE_ID").setAsString(UserContext.UserID);

    // The accepted cheque's dates and payee titles, which the post and the title list use.
    MaskRCVDATE->setText(QString::fromStdString(CDS_ChkPay.fieldByName("RCVDATE").asString()));
    MaskEXPDATE->setText(QString::fromStdString(CDS_ChkPay.fieldByName("EXPDATE").asString()));
    MaskADVDATE->setText(QString::fromStdString(CDS_ChkPay.fieldByName("ADVDATE").asString()));
    fillPayeeTitles();
}

void TFormChkPayBk::CDS_ChkPayACNT_IDValidate() {
    const auto account =
        sql::lookupFirst(SQLConnection1, "select * from BANK_ACCOUNT where ACNT_ID = :ACNT_ID",
                         {{"ACNT_ID", CDS_ChkPay.fieldByName("ACNT_ID").value()}});
    if (textOf(account, "ACNT_ID").empty()) {
        warn(bsSkinMessage1, "帳號輸入錯誤..!");
        throw SilentAbort();
    }
    CDS_ChkPay.fieldByName("ACNT_NO").setAsString(account->text("ACNT_NO"));
    CDS_ChkPay.fieldByName("BANK_NAME").setAsString(account->text("BANK_NAME"));
}

void TFormChkPayBk::CDS_ChkPayPROVIDER_IDValidate() {
    // The supplier code is taken as it is.
}

void TFormChkPayBk::CDS_ChkPayAMOUNTValidate() {
    const dataset::Field& rate = CDS_ChkPay.fieldByName("RATE");
    const double amount = CDS_ChkPay.fieldByName("AMOUNT").asFloat();
    CDS_ChkPay.fieldByName("CURRAMT").setAsFloat(amount * (rate.isNull() ? 0.0 : rate.asFloat()));
}

void TFormChkPayBk::CDS_ChkPayTAR_ACCNOValidate() {
    const auto account =
        sql::lookupFirst(SQLConnection1, "select ACC_NAME from ACC_KIND where ACC_NO = :ACC_NO",
                         {{"ACC_NO", CDS_ChkPay.fieldByName("TAR_ACCNO").value()}});
    if (textOf(account, "ACC_NAME").empty()) {
        ui::messageBoxes().standard("對方科目代號錯誤..!", ui::DialogType::Warning,
                                    {ui::DialogButton::Ok}, 0);
        throw SilentAbort();
    }
}

void TFormChkPayBk::CDS_ChkPayAfterEdit() {
    if (!CDS_ChkPay.fieldByName("SOURCEID").asString().empty()) {
        LockEntryPanels();
        return;
    }
    UnlockEntryPanels();
    fillPayeeTitles();
}

void TFormChkPayBk::fillPayeeTitles() {
    const auto supplier = sql::lookupFirst(
        SQLConnection1,
        "select PROVIDER_ID, PROVIDER_SNAME, PROVIDER_NAME, BANK_TITLE, PAGE_TITLE1, PAGE_TITLE2\n"
        "from PROVIDER where PROVIDER_ID = :PROVIDER_ID",
        {{"PROVIDER_ID", CDS_ChkPay.fieldByName("PROVIDER_ID").value()}});
    DBComboBox1->setItems({QString::fromStdString(textOf(supplier, "PAGE_TITLE1")),
                           QString::fromStdString(textOf(supplier, "PAGE_TITLE2"))});
}

void TFormChkPayBk::CDS_ChkPayBeforePost() {
    CDS_ChkPay.fieldByName("CHG_DATE").setAsString(todayText());
    CDS_ChkPay.fieldByName("RCVDATE").setAsString(MaskRCVDATE->text().toStdString());
    CDS_ChkPay.fieldByName("EXPDATE").setAsString(MaskEXPDATE->text().toStdString());
    CDS_ChkPay.fieldByName("ADVDATE").setAsString(MaskADVDATE->text().toStdString());
}

}  // namespace kel::forms
