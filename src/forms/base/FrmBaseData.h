#pragma once

#include <string>

class QKeyEvent;

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_source.h"
#include "platform/dbcontrols/db_speed_button.h"
#include "platform/ui/action.h"
#include "platform/ui/form.h"
#include "platform/ui/module_context.h"
#include "platform/ui/skin.h"
#include "platform/ui/window_timer.h"

namespace kel::forms {

// The suite's base data-maintenance window: skinned frame, a toolbar of ten data-aware buttons
// acting on DataSource1's dataset and four plain buttons (search, print, approve, close),
// function-key shortcuts, a status line naming the dataset's state, and per-window user rights
// read from "Power.dat". A descendant puts its dataset on DataSource1 and its controls on the
// work area bsSkinPanel4.
//
// Components and handlers carry the design's names; they are public as the design's published
// members are, so that descendants and tests reach them. What the window reaches outside
// itself (message boxes, program folder, ...) comes from the module context it is given.
class TFormBaseData : public ui::Form {
public:
    explicit TFormBaseData(const ui::ModuleContext& context, QWidget* parent = nullptr);
    ~TFormBaseData() override;

    ui::SkinPanel* bsSkinPanel1;
    ui::SkinPanel* bsSkinPanel5;
    ui::SkinPanel* bsSkinPanel2;
    ui::SkinPanel* bsSkinPanel3;
    ui::SkinPanel* bsSkinPanel4;
    ui::SkinStatusPanel* bsSkinStatusPanel1;

    dbcontrols::DBSpeedButton* dbSBtnNew1;
    dbcontrols::DBSpeedButton* dbSBtnDelete1;
    dbcontrols::DBSpeedButton* dbSBtnEdit;
    dbcontrols::DBSpeedButton* dbSBtnSave;
    dbcontrols::DBSpeedButton* dbSBtnCancel;
    dbcontrols::DBSpeedButton* dbSBtnRefresh;
    dbcontrols::DBSpeedButton* dbSBtnFirst;
    dbcontrols::DBSpeedButton* dbSBtnPrior;
    dbcontrols::DBSpeedButton* dbSBtnNext;
    dbcontrols::DBSpeedButton* dbSBtnLast;
    ui::SpeedButton* SpeedButton1;
    ui::SpeedButton* SpeedButton2;
    ui::SpeedButton* SpeedButtonA;
    ui::SpeedButton* SpeedButtonN;

    ui::Action* ActionNew;
    ui::Action* ActionDelete;
    ui::Action* ActionEdit;
    ui::Action* ActionPost;
    ui::Action* ActionCancel;
    ui::Action* ActionSearch;
    ui::Action* ActionPrint;

    ui::WindowTimer* Timer1;
    dataset::DataSource DataSource1;
    dataset::ClientDataset CDS_Power{"CDS_Power"};

    // Handlers. A descendant extending FormCreate, SpeedButton1Click or SpeedButton2Click runs
    // the base handler first; a refused right ends it with the silent abort.
    virtual void FormCreate();
    void FormShow();
    void Timer1Timer();
    void DataSource1StateChange();
    void dbSBtnNew1Click();
    void dbSBtnDelete1Click();
    void dbSBtnEditClick();
    void dbSBtnSaveClick();
    void dbSBtnFirstClick();
    void dbSBtnPriorClick();
    void dbSBtnNextClick();
    void dbSBtnLastClick();
    virtual void SpeedButton1Click();
    virtual void SpeedButton2Click();
    void SpeedButtonAClick();
    void SpeedButtonNClick();
    void ActionNewExecute();
    void ActionDeleteExecute();
    void ActionEditExecute();
    void ActionPostExecute();
    void ActionCancelExecute();
    void ActionSearchExecute();
    void ActionPrintExecute();

    // The rights check of a toolbar click: "權限不足...!" in the plain message box and the
    // silent abort unless the window's row grants the right with the value 1.
    void checkRight(const std::string& rightName);

    const ui::ModuleContext& context() const { return context_; }

protected:
    void formCreate() override { FormCreate(); }
    void formShow() override { FormShow(); }
    // A record being edited or inserted is given up only when the clerk says so.
    bool formCloseQuery() override;
    // The window sees every key before its controls (key preview): PgUp, PgDn, Ctrl+Home and
    // Ctrl+End browse the records as the navigation buttons do.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Whether `event` is a key typed in this window, at its first delivery: a key the focused
    // control leaves travels on to its parents through the filter again.
    bool isKeyTypedHere(QObject* watched, QEvent* event) const;

private:
    // The value of a right in the first row of "Power.dat" whose Form_name is formName exactly;
    // 0 without such a row or for a null.
    int GetPower(const std::string& formName, const std::string& rightName);
    void buildDesign();
    // The navigation button a browsing key stands for; nullptr for any other key.
    dbcontrols::DBSpeedButton* navigationButtonFor(const QKeyEvent& key) const;

    const ui::ModuleContext& context_;
    dataset::Subscription statusSubscription_;
};

}  // namespace kel::forms
