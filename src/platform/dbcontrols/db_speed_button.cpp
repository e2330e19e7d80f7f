/*
 * Ties a tool button to the dataset behind a data source. Changes reported by the subscription
 * lead to updateEnabled, which applies the result of computeEnabled while runtime enabling is on.
 * A click runs the handler first, then asks for confirmation if the action is a delete, and last
 * applies the action. The subscription is also where the button keeps its data source.
 */
#include "platform/dbcontrols/db_speed_button.h"

#include "platform/ui/message_boxes.h"

namespace kel::dbcontrols {

DBSpeedButton::DBSpeedButton(QWidget* parent) : SpeedButton(parent) {
    // With no source bound yet, the button starts disabled.
    updateEnabled();
}

void DBSpeedButton::setDataSource(dataset::DataSource* source) {
    // The old subscription ends before a new one starts, so only one source drives the button. A
    // null source leaves it unbound, and the update below then disables it if runtime enabling is
    // on.
    subscription_.reset();
    if (source != nullptr) {
        subscription_ =
            source->subscribe([this](dataset::DataSource&, const dataset::Change& change) {
                using Kind = dataset::Change::Kind;
                if (change.kind == Kind::State || change.kind == Kind::Record ||
                    change.kind == Kind::Field)
                    updateEnabled();
            });
    }
    updateEnabled();
}

void DBSpeedButton::setDisableReasons(DisableReasons reasons) {
    reasons_ = reasons;
    updateEnabled();
}

// Switching on recomputes the state at once; switching off leaves the button as it last was.
void DBSpeedButton::setRuntimeEnabled(bool on) {
    runtimeEnabled_ = on;
    updateEnabled();
}

// Without an open dataset the answer is false whatever the reasons are. Otherwise one reason that
// holds is enough: drBOF with drEditing (1 | 16 = 17) disables at the beginning and also during an
// edit anywhere else.
bool DBSpeedButton::computeEnabled() const {
    const dataset::DataSource* source = dataSource();
    const dataset::ClientDataset* dataset = source ? source->dataset() : nullptr;
    if (dataset == nullptr || !dataset->active()) return false;
    const bool editing = dataset->editing();
    if ((reasons_ & drBOF) && dataset->bof()) return false;
    if ((reasons_ & drEOF) && dataset->eof()) return false;
    if ((reasons_ & drReadonly) && !dataset->canModify()) return false;
    if ((reasons_ & drNotEditing) && !editing) return false;
    if ((reasons_ & drEditing) && editing) return false;
    if ((reasons_ & drEmpty) && dataset->bof() && dataset->eof()) return false;
    return true;
}

void DBSpeedButton::updateEnabled() {
    if (runtimeEnabled_) setEnabled(computeEnabled());
}

// The handler has already run when the question appears, so an answer other than Yes stops only
// the data action. Source and dataset are fetched after both, because the handler may have bound
// another source or closed the dataset.
void DBSpeedButton::clickSteps() {
    runOnClick();
    if (action_ == DataAction::Delete && confirmDelete_ &&
        ui::messageBoxesOf(this).standard("Delete record?", ui::DialogType::Confirmation,
                                          {ui::DialogButton::Yes, ui::DialogButton::No},
                                          0) != ui::DialogButton::Yes)
        return;
    dataset::DataSource* source = dataSource();
    dataset::ClientDataset* dataset = source ? source->dataset() : nullptr;
    if (dataset != nullptr && dataset->active()) applyDataAction(*dataset);
}

// Expects an active dataset, which clickSteps has checked. The disable reasons are not consulted
// here, so with runtime enabling off a click acts whatever they say.
void DBSpeedButton::applyDataAction(dataset::ClientDataset& dataset) {
    switch (action_) {
        case DataAction::None:
            break;
        case DataAction::First:
            dataset.first();
            break;
        case DataAction::Prior:
            dataset.prior();
            break;
        case DataAction::Next:
            dataset.next();
            break;
        case DataAction::Last:
            dataset.last();
            break;
        case DataAction::Insert:
            dataset.insert();
            break;
        case DataAction::Append:
            dataset.append();
            break;
        case DataAction::Delete:
            dataset.deleteRecord();
            break;
        case DataAction::Edit:
            dataset.edit();
            break;
        case DataAction::Post:
            dataset.post();
            break;
        case DataAction::Cancel:
            dataset.cancel();
            break;
        case DataAction::Refresh:
            dataset.refresh();
            break;
    }
}

}  // namespace kel::dbcontrols
