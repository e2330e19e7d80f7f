#include "forms/returned_cheques/FrmChkPayBk.h"

#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <type_traits>

#include "platform/ui/align_layout.h"

// The design of the returned-cheque window's work area: its panels, controls and labels, one
// table row per component, and the tab order they make.

namespace kel::forms {
namespace {

using Self = TFormChkPayBk;
using dbcontrols::Look;
using ui::Align;

constexpr const char* kDateMask = "!0000/99/99;1;_";

// Colours of the design, as the window system numbers them (0x00BBGGRR); a control without one
// keeps the colour of its look.
using Colour = std::optional<unsigned>;
constexpr Colour kReadOnlyColour = 15133401;
constexpr Colour kNameColour = 12505014;
constexpr Colour kFlagColour = 16767449;
constexpr Colour kWhite = 0x00FFFFFF;
constexpr Colour kLookColour = std::nullopt;

// The widget type of a window member that holds a pointer to it.
template <auto Member>
using MemberWidget =
    std::remove_pointer_t<std::remove_reference_t<decltype(std::declval<Self&>().*Member)>>;

// The work area's panels: docked ones (Align other than None) take their extent, placed ones
// their rectangle. Every panel is raised and shows no caption.
using PanelMaker = QWidget* (*)(Self&, QWidget* parent);
struct PanelDesign {
    PanelMaker make;
    const char* name;
    const char* parent;
    Align align;
    int left, top, width, height;
    int tab;
};

template <auto Member>
QWidget* makePanel(Self& self, QWidget* parent) {
    using Panel = MemberWidget<Member>;
    Panel* panel;
    if constexpr (std::is_same_v<Panel, ui::SkinPanel>)
        panel = new ui::SkinPanel(parent, ui::SkinPanel::Border::Raised);
    else
        panel = new Panel(parent);
    self.*Member = panel;
    return panel;
}
// The maker of a panel row, its type chosen by the member the row names.
template <auto Member>
constexpr PanelMaker panel = &makePanel<Member>;

// clang-format off
constexpr PanelDesign kPanels[] = {
    {panel<&Self::bsSkinPanel6>, "bsSkinPanel6", "bsSkinPanel4", Align::Top, 1, 1, 769, 290, 0},
    {panel<&Self::bsSkinPanel7>, "bsSkinPanel7", "bsSkinPanel4", Align::Client, 1, 291, 769, 121, 1},
    {panel<&Self::bsSkinPanel8>, "bsSkinPanel8", "bsSkinPanel6", Align::None, 8, 8, 457, 245, 0},
    {panel<&Self::bsSkinPanel9>, "bsSkinPanel9", "bsSkinPanel6", Align::None, 472, 8, 289, 275, 1},
    {panel<&Self::bsSkinPanel10>, "bsSkinPanel10", "bsSkinPanel7", Align::Left, 1, 1, 464, 119, 0},
    {panel<&Self::bsSkinPanel11>, "bsSkinPanel11", "bsSkinPanel7", Align::Client, 465, 1, 303, 119, 1},
    {panel<&Self::bsSkinGroupBox1>, "bsSkinGroupBox1", "bsSkinPanel9", Align::None, 8, 8, 273, 129, 0},
};
// clang-format on

// The controls of the work area. `tab` is the position in the parent's tab order; a control
// without a stop is skipped by Tab, Enter and Esc. `field`, `readOnly`, `colour`, `look` and
// `caption` count only for the kinds of control that have them.
struct ControlDesign;
using ControlMaker = QWidget* (*)(Self&, QWidget* parent, const ControlDesign&);
struct ControlDesign {
    ControlMaker make;
    const char* name;
    const char* parent;
    int left, top, width, height;
    const char* field;  // "" when not bound
    bool readOnly;
    Colour colour;
    Look look;
    int tab;
    bool tabStop;
    const char* caption;
};

std::optional<QColor> background(const ControlDesign& design) {
    if (!design.colour) return std::nullopt;
    return ui::colorFromNumber(*design.colour);
}

// The platform's own controls take the window's font; the skinned ones bring their own.
QFont windowFont() {
    return ui::designFont("MS Sans Serif", 11);
}

// Each kind of control set up from its row: the overload is chosen by the control's type.
void setUp(Self& self, dbcontrols::DBEdit& edit, const ControlDesign& design) {
    edit.setLook(design.look);
    if (auto colour = background(design)) edit.setColor(*colour);
    edit.setReadOnly(design.readOnly);
    edit.setDataSource(&self.DataSource1, design.field);
}

void setUp(Self&, dbcontrols::MaskEdit& mask, const ControlDesign& design) {
    mask.setEditMask(kDateMask);
    mask.setReadOnly(design.readOnly);
    dbcontrols::applyLook(mask.lineEdit(), design.look, background(design));
}

void setUp(Self& self, dbcontrols::DBLookupCombo& combo, const ControlDesign& design) {
    combo.setLook(design.look);
    if (auto colour = background(design)) combo.setColor(*colour);
    combo.setReadOnly(design.readOnly);
    combo.setDataSource(&self.DataSource1, design.field);
}

void setUp(Self& self, dbcontrols::DBCheckBox& box, const ControlDesign& design) {
    box.setFont(windowFont());
    box.setText(design.caption);
    box.setValues("Y", "N");
    if (auto colour = background(design)) box.setColor(*colour);
    box.setDataSource(&self.DataSource1, design.field);
}

void setUp(Self& self, dbcontrols::DBMemo& memo, const ControlDesign& design) {
    memo.setLook(design.look);
    // Enter moves to the next control here, as everywhere in the window.
    memo.setWantReturns(false);
    memo.setDataSource(&self.DataSource1, design.field);
}

void setUp(Self& self, dbcontrols::DBComboBox& combo, const ControlDesign& design) {
    combo.setLook(design.look);
    combo.setDataSource(&self.DataSource1, design.field);
}

void setUp(Self& self, dbcontrols::DBRadioGroup& group, const ControlDesign& design) {
    group.setFont(windowFont());
    group.setItems({"未兌", "已兌", "退票"}, {"0", "2", "5"});
    group.setColumns(3);
    group.setReadOnly(design.readOnly);
    if (auto colour = background(design)) group.setColor(*colour);
    group.setDataSource(&self.DataSource1, design.field);
}

// Plain edits, bound to nothing.
void setUp(Self&, QLineEdit& edit, const ControlDesign& design) {
    dbcontrols::applyLook(&edit, design.look, background(design));
}

// The plain check box of a switch, bound to nothing.
void setUp(Self&, QCheckBox& box, const ControlDesign& design) {
    box.setFont(windowFont());
    box.setText(design.caption);
    if (auto colour = background(design)) {
        box.setBackgroundRole(QPalette::Window);
        box.setAutoFillBackground(true);
        QPalette palette = box.palette();
        palette.setColor(QPalette::Window, *colour);
        box.setPalette(palette);
    }
}

template <auto Member>
QWidget* makeControl(Self& self, QWidget* parent, const ControlDesign& design) {
    auto* control = new MemberWidget<Member>(parent);
    self.*Member = control;
    setUp(self, *control, design);
    return control;
}
// The maker of a control row, its type chosen by the member the row names.
template <auto Member>
constexpr ControlMaker control = &makeControl<Member>;

// clang-format off
constexpr ControlDesign kControls[] = {
    // Cheque panel.
    {control<&Self::bsSkinDBEdit4>, "bsSkinDBEdit4", "bsSkinPanel8", 63, 7, 121, 20, "ID", false, kLookColour, Look::Skinned, 9, true, ""},
    {control<&Self::MaskRCVDATE>, "MaskRCVDATE", "bsSkinPanel8", 63, 45, 119, 21, "", true, kReadOnlyColour, Look::Plain, 0, true, ""},
    {control<&Self::MaskEXPDATE>, "MaskEXPDATE", "bsSkinPanel8", 288, 6, 120, 21, "", true, kReadOnlyColour, Look::Plain, 1, true, ""},
    {control<&Self::MaskADVDATE>, "MaskADVDATE", "bsSkinPanel8", 288, 40, 120, 21, "", true, kReadOnlyColour, Look::Plain, 3, true, ""},
    {control<&Self::wwDBLookupCombo1>, "wwDBLookupCombo1", "bsSkinPanel8", 64, 80, 121, 21, "ACNT_ID", true, kReadOnlyColour, Look::Plain, 2, true, ""},
    {control<&Self::bsSkinDBEdit2>, "bsSkinDBEdit2", "bsSkinPanel8", 64, 116, 121, 20, "ACNT_NO", true, kReadOnlyColour, Look::Skinned, 4, false, ""},
    {control<&Self::bsSkinDBEdit3>, "bsSkinDBEdit3", "bsSkinPanel8", 64, 149, 121, 20, "BANK_NAME", true, kReadOnlyColour, Look::Skinned, 7, false, ""},
    {control<&Self::DBEdit1>, "DBEdit1", "bsSkinPanel8", 288, 76, 49, 21, "MONEY_ID", true, kReadOnlyColour, Look::Plain, 5, false, ""},
    {control<&Self::DBEdit2>, "DBEdit2", "bsSkinPanel8", 336, 76, 73, 21, "RATE", true, kReadOnlyColour, Look::Plain, 6, false, ""},
    {control<&Self::DBEdit3>, "DBEdit3", "bsSkinPanel8", 287, 111, 123, 21, "AMOUNT", true, kReadOnlyColour, Look::Plain, 8, true, ""},
    {control<&Self::DBEdit4>, "DBEdit4", "bsSkinPanel8", 287, 144, 123, 21, "CURRAMT", true, kReadOnlyColour, Look::Plain, 10, false, ""},
    {control<&Self::bsSkinDBEdit5>, "bsSkinDBEdit5", "bsSkinPanel8", 64, 182, 121, 20, "PROVIDER_ID", true, kReadOnlyColour, Look::Skinned, 11, true, ""},
    {control<&Self::bsSkinDBEdit6>, "bsSkinDBEdit6", "bsSkinPanel8", 288, 182, 121, 20, "EMPLOYEE_ID", true, kReadOnlyColour, Look::Skinned, 12, false, ""},
    {control<&Self::bsSkinDBEdit7>, "bsSkinDBEdit7", "bsSkinPanel8", 64, 218, 153, 20, "PROVIDER_NAME", true, kReadOnlyColour, Look::Skinned, 13, false, ""},
    {control<&Self::bsSkinDBEdit8>, "bsSkinDBEdit8", "bsSkinPanel8", 288, 217, 121, 20, "AGREE", true, kReadOnlyColour, Look::Skinned, 14, false, ""},
    // Face-data panel.
    {control<&Self::DBCheckBox1>, "DBCheckBox1", "bsSkinGroupBox1", 16, 32, 97, 17, "DRAW", false, kFlagColour, Look::Plain, 0, true, "平行線"},
    {control<&Self::DBCheckBox2>, "DBCheckBox2", "bsSkinGroupBox1", 16, 60, 97, 17, "TITLE", false, kFlagColour, Look::Plain, 1, true, "抬    頭"},
    {control<&Self::DBCheckBox3>, "DBCheckBox3", "bsSkinGroupBox1", 16, 88, 97, 17, "BACK", false, kFlagColour, Look::Plain, 2, true, "背    書"},
    {control<&Self::DBMemo1>, "DBMemo1", "bsSkinPanel9", 8, 168, 272, 97, "MEMO", false, kLookColour, Look::Plain, 1, true, ""},
    // On the upper band, below the cheque panel.
    {control<&Self::DBComboBox1>, "DBComboBox1", "bsSkinPanel6", 80, 261, 345, 21, "CHKTITLE", false, kLookColour, Look::Plain, 2, true, ""},
    // Accounting panel.
    {control<&Self::wwDBLookupCombo2>, "wwDBLookupCombo2", "bsSkinPanel10", 75, 4, 121, 21, "DEP_NO", false, kLookColour, Look::Plain, 0, true, ""},
    {control<&Self::Edit1>, "Edit1", "bsSkinPanel10", 195, 4, 137, 21, "", false, kNameColour, Look::Plain, 1, true, ""},
    {control<&Self::wwDBLookupCombo4>, "wwDBLookupCombo4", "bsSkinPanel10", 75, 28, 121, 21, "TAR_ACCNO", false, kLookColour, Look::Plain, 5, true, ""},
    {control<&Self::Edit2>, "Edit2", "bsSkinPanel10", 195, 28, 137, 21, "", false, kNameColour, Look::Plain, 6, true, ""},
    {control<&Self::ED_SourceID>, "ED_SourceID", "bsSkinPanel10", 75, 52, 121, 20, "", false, kLookColour, Look::Skinned, 2, true, ""},
    {control<&Self::ED_SourceMark>, "ED_SourceMark", "bsSkinPanel10", 75, 76, 256, 20, "", false, kLookColour, Look::Skinned, 3, true, ""},
    {control<&Self::CheckBox1>, "CheckBox1", "bsSkinPanel10", 3, 100, 94, 17, "", false, kWhite, Look::Plain, 4, true, "會計系統連結"},
    // Status panel.
    {control<&Self::DBRadioGroup1>, "DBRadioGroup1", "bsSkinPanel11", 73, 6, 168, 36, "CHK_TYPE", true, kFlagColour, Look::Plain, 1, true, ""},
    {control<&Self::bsSkinDBEdit10>, "bsSkinDBEdit10", "bsSkinPanel11", 73, 52, 121, 20, "CHG_DATE", true, kLookColour, Look::Skinned, 0, true, ""},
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

}  // namespace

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
            panel = design.make(*this, parent);
            panel->setGeometry(design.left, design.top, design.width, design.height);
        } else {
            ui::AlignLayout* dock = dockOf(parent);
            panel = design.make(*this, dock->parentWidget());
            const bool vertical = design.align == Align::Top || design.align == Align::Bottom;
            dock->addAligned(panel, design.align, vertical ? design.height : design.width);
        }
        panel->setObjectName(design.name);
        containers[design.name] = panel;
        tabs.push_back({parent, design.tab, panel});
    }
    bsSkinGroupBox1->setTitle("票面資料");

    for (const ControlDesign& design : kControls) {
        QWidget* parent = containers.at(design.parent);
        QWidget* widget = design.make(*this, parent, design);
        widget->setObjectName(design.name);
        widget->setGeometry(design.left, design.top, design.width, design.height);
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

}  // namespace kel::forms
