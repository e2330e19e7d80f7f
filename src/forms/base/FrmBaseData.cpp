#include "forms/base/FrmBaseData.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "platform/core/error.h"
#include "platform/ui/align_layout.h"
#include "platform/ui/message_boxes.h"
#include "platform/ui/pictures.h"
#include "platform/ui/window_design.h"

namespace kel::forms {
namespace {

using dbcontrols::DataAction;
using ui::Align;
using ui::ToolbarPicture;
using Border = ui::SkinPanel::Border;
using Self = TFormBaseData;
using D = ui::Design<Self>;

// The design of the window, one row per component.

// The window's frame: the toolbar band on top, margins left and right, the work area between
// and the status line below; "" is the window's client area.
// clang-format off
constexpr D::Panel kPanels[] = {
    {D::panel<&Self::bsSkinPanel1>, "bsSkinPanel1", "", Align::Top, {0, 0, 0, 53}, Border::None},
    {D::panel<&Self::bsSkinPanel5>, "bsSkinPanel5", "bsSkinPanel1", Align::None, {12, 4, 637, 47}, Border::Framed},
    {D::panel<&Self::bsSkinPanel2>, "bsSkinPanel2", "", Align::Left, {0, 0, 11, 0}, Border::None},
    {D::panel<&Self::bsSkinPanel3>, "bsSkinPanel3", "", Align::Right, {0, 0, 11, 0}, Border::None},
    {D::panel<&Self::bsSkinPanel4>, "bsSkinPanel4", "", Align::Client, {0, 0, 0, 0}, Border::Raised},
    {D::panel<&Self::bsSkinStatusPanel1>, "bsSkinStatusPanel1", "", Align::Bottom, {0, 0, 0, 21}, Border::None},
};
// clang-format on

struct DataButtonDesign {
    dbcontrols::DBSpeedButton* Self::*field;
    const char* name;
    const char* caption;
    int left, width;
    ToolbarPicture picture;
    DataAction action;
    dbcontrols::DisableReasons reasons;
    const char* hint;
    void (Self::*onClick)();  // nullptr: no handler and so no rights check
};

constexpr DataButtonDesign kDataButtons[] = {
    {&Self::dbSBtnNew1, "dbSBtnNew1", "新增F5", 3, 45, ToolbarPicture::New, DataAction::Insert,
     dbcontrols::drReadonly | dbcontrols::drEditing, "", &Self::dbSBtnNew1Click},
    {&Self::dbSBtnDelete1, "dbSBtnDelete1", "刪除F6", 48, 45, ToolbarPicture::Delete,
     DataAction::Delete, dbcontrols::drReadonly | dbcontrols::drEditing | dbcontrols::drEmpty, "",
     &Self::dbSBtnDelete1Click},
    {&Self::dbSBtnEdit, "dbSBtnEdit", "修改F7", 93, 45, ToolbarPicture::Edit, DataAction::Edit,
     dbcontrols::drReadonly | dbcontrols::drEditing | dbcontrols::drEmpty, "",
     &Self::dbSBtnEditClick},
    {&Self::dbSBtnSave, "dbSBtnSave", "儲存F8", 138, 45, ToolbarPicture::Save, DataAction::Post,
     dbcontrols::drNotEditing, "", &Self::dbSBtnSaveClick},
    {&Self::dbSBtnCancel, "dbSBtnCancel", "還原F9", 183, 45, ToolbarPicture::Cancel,
     DataAction::Cancel, dbcontrols::drNotEditing, "", nullptr},
    {&Self::dbSBtnRefresh, "dbSBtnRefresh", "更新", 228, 45, ToolbarPicture::Refresh,
     DataAction::Refresh, dbcontrols::drEditing, "", nullptr},
    {&Self::dbSBtnFirst, "dbSBtnFirst", "首筆", 273, 45, ToolbarPicture::First, DataAction::First,
     dbcontrols::drBOF | dbcontrols::drEditing | dbcontrols::drEmpty, "首筆記錄",
     &Self::dbSBtnFirstClick},
    {&Self::dbSBtnPrior, "dbSBtnPrior", "前筆", 318, 45, ToolbarPicture::Prior, DataAction::Prior,
     dbcontrols::drBOF | dbcontrols::drEditing | dbcontrols::drEmpty, "前筆記錄",
     &Self::dbSBtnPriorClick},
    {&Self::dbSBtnNext, "dbSBtnNext", "次筆", 361, 47, ToolbarPicture::Next, DataAction::Next,
     dbcontrols::drEOF | dbcontrols::drEditing | dbcontrols::drEmpty, "次筆記錄",
     &Self::dbSBtnNextClick},
    {&Self::dbSBtnLast, "dbSBtnLast", "末筆", 408, 45, ToolbarPicture::Last, DataAction::Last,
     dbcontrols::drEOF | dbcontrols::drEditing | dbcontrols::drEmpty, "末筆記錄",
     &Self::dbSBtnLastClick},
};

struct PlainButtonDesign {
    ui::SpeedButton* Self::*field;
    const char* name;
    const char* caption;
    int left, top, height;
    ToolbarPicture picture;
    void (Self::*onClick)();
};

constexpr PlainButtonDesign kPlainButtons[] = {
    {&Self::SpeedButton1, "SpeedButton1", "查詢F1", 453, 0, 45, ToolbarPicture::Search,
     &Self::SpeedButton1Click},
    {&Self::SpeedButton2, "SpeedButton2", "列印F2", 499, 0, 45, ToolbarPicture::Print,
     &Self::SpeedButton2Click},
    {&Self::SpeedButtonA, "SpeedButtonA", "覆核", 545, 1, 43, ToolbarPicture::Approve,
     &Self::SpeedButtonAClick},
    {&Self::SpeedButtonN, "SpeedButtonN", "關閉", 589, -1, 45, ToolbarPicture::Close,
     &Self::SpeedButtonNClick},
};

constexpr D::WindowAction kActions[] = {
    {&Self::ActionNew, "ActionNew", "新增F5", 116, &Self::ActionNewExecute},
    {&Self::ActionDelete, "ActionDelete", "刪除F6", 117, &Self::ActionDeleteExecute},
    {&Self::ActionEdit, "ActionEdit", "修改F7", 118, &Self::ActionEditExecute},
    {&Self::ActionPost, "ActionPost", "儲存F8", 119, &Self::ActionPostExecute},
    {&Self::ActionCancel, "ActionCancel", "還原F9", 120, &Self::ActionCancelExecute},
    {&Self::ActionSearch, "ActionSearch", "查詢F1", 112, &Self::ActionSearchExecute},
    {&Self::ActionPrint, "ActionPrint", "列印F2", 113, &Self::ActionPrintExecute},
};

constexpr int kButtonSize = 45;

// Runs a button's click operation, as an action does, only while the button is enabled.
void clickIfEnabled(ui::SpeedButton* button) {
    if (button->isEnabled()) button->performClick();
}

}  // namespace

TFormBaseData::TFormBaseData(const ui::ModuleContext& context, QWidget* parent)
    : ui::Form(context.messageBoxes, parent), context_(context) {
    setObjectName("FormBaseData");
    setCaptionText("FormBaseData");
    setClientSize(792, 487);
    buildDesign();
}

TFormBaseData::~TFormBaseData() = default;

void TFormBaseData::buildDesign() {
    ui::DesignBuilder builder("", client());
    D::buildPanels(*this, kPanels, builder);

    for (const auto& design : kDataButtons) {
        auto* button = new dbcontrols::DBSpeedButton(bsSkinPanel5);
        button->setFont(font());  // the window's font, not the panel's
        button->setObjectName(design.name);
        button->setText(design.caption);
        button->setToolTip(design.hint);
        button->setIcon(ui::toolbarPicture(design.picture));
        button->setGeometry(design.left, 0, design.width, kButtonSize);
        button->setDataAction(design.action);
        button->setDisableReasons(design.reasons);
        button->setConfirmDelete(false);
        button->setRuntimeEnabled(true);
        button->setDataSource(&DataSource1);
        if (design.onClick)
            button->setOnClick([this, handler = design.onClick] { (this->*handler)(); });
        this->*design.field = button;
    }
    for (const auto& design : kPlainButtons) {
        auto* button = new ui::SpeedButton(bsSkinPanel5);
        button->setFont(font());
        button->setObjectName(design.name);
        button->setText(design.caption);
        button->setIcon(ui::toolbarPicture(design.picture));
        button->setGeometry(design.left, design.top, kButtonSize, design.height);
        button->setOnClick([this, handler = design.onClick] { (this->*handler)(); });
        this->*design.field = button;
    }
    D::buildActions(*this, kActions);

    Timer1 = new ui::WindowTimer(this, [this] { Timer1Timer(); });
    Timer1->setEnabled(false);

    dataset::DataSource::Observer statusObserver;
    statusObserver.stateChanged = [this](dataset::DataSource&) { DataSource1StateChange(); };
    statusSubscription_ = DataSource1.subscribe(std::move(statusObserver));
    // Typing into a data-aware control starts an edit (an insert on an empty dataset): it takes
    // the same right as the edit (or new) button.
    DataSource1.setEditGuard([this](dataset::DataSource&, bool datasetEmpty) {
        checkRight(datasetEmpty ? "S_INSERT" : "S_EDIT");
    });
}

int TFormBaseData::GetPower(const std::string& formName, const std::string& rightName) {
    if (!CDS_Power.locate("Form_name", Value{formName})) return 0;
    const dataset::Field& right = CDS_Power.fieldByName(rightName);
    if (right.isNull()) return 0;
    // Clamped, so that no value beyond 32 bits wraps round to 1.
    return static_cast<int>(std::clamp<int64_t>(right.asInteger(), INT_MIN, INT_MAX));
}

void TFormBaseData::checkRight(const std::string& rightName) {
    if (GetPower(objectName().toStdString(), rightName) == 1) return;
    messageBoxes().plain("權限不足...!");
    throw SilentAbort();
}

void TFormBaseData::FormCreate() {
    CDS_Power.loadFromFile(context_.programFolder / "Power.dat");
}

void TFormBaseData::FormShow() {
    if (GetPower(objectName().toStdString(), "S_BROWSE") != 1) Timer1->setEnabled(true);
}

void TFormBaseData::Timer1Timer() {
    Timer1->setEnabled(false);
    messageBoxes().plain("權限不足");
    minimizeWindow();
    close();
}

void TFormBaseData::DataSource1StateChange() {
    switch (DataSource1.state()) {
        case dataset::DatasetState::Browse:
            bsSkinStatusPanel1->setCaption("資料檢視狀態...");
            break;
        case dataset::DatasetState::Edit:
            bsSkinStatusPanel1->setCaption("資料編輯狀態...");
            break;
        case dataset::DatasetState::Insert:
            bsSkinStatusPanel1->setCaption("資料新增狀態...");
            break;
        default:
            break;
    }
}

void TFormBaseData::dbSBtnNew1Click() {
    checkRight("S_INSERT");
}
void TFormBaseData::dbSBtnDelete1Click() {
    checkRight("S_DELETE");
}
void TFormBaseData::dbSBtnEditClick() {
    checkRight("S_EDIT");
}
void TFormBaseData::dbSBtnSaveClick() {
    checkRight("S_POST");
}
void TFormBaseData::dbSBtnFirstClick() {
    checkRight("S_BROWSE");
}
void TFormBaseData::dbSBtnPriorClick() {
    checkRight("S_BROWSE");
}
void TFormBaseData::dbSBtnNextClick() {
    checkRight("S_BROWSE");
}
void TFormBaseData::dbSBtnLastClick() {
    checkRight("S_BROWSE");
}
void TFormBaseData::SpeedButton1Click() {
    checkRight("S_BROWSE");
}
void TFormBaseData::SpeedButton2Click() {
    checkRight("S_PRINT");
}
void TFormBaseData::SpeedButtonAClick() {
    checkRight("S_AGREE");
}
void TFormBaseData::SpeedButtonNClick() {
    close();
}

void TFormBaseData::ActionNewExecute() {
    clickIfEnabled(dbSBtnNew1);
}
void TFormBaseData::ActionDeleteExecute() {
    clickIfEnabled(dbSBtnDelete1);
}
void TFormBaseData::ActionEditExecute() {
    clickIfEnabled(dbSBtnEdit);
}
void TFormBaseData::ActionPostExecute() {
    clickIfEnabled(dbSBtnSave);
}
void TFormBaseData::ActionCancelExecute() {
    clickIfEnabled(dbSBtnCancel);
}
void TFormBaseData::ActionSearchExecute() {
    clickIfEnabled(SpeedButton1);
}
void TFormBaseData::ActionPrintExecute() {
    clickIfEnabled(SpeedButton2);
}

}  // namespace kel::forms
