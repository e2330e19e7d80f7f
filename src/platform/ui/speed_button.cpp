#include "platform/ui/speed_button.h"

#include "platform/ui/dispatcher.h"
#include "platform/ui/message_boxes.h"

namespace kel::ui {

SpeedButton::SpeedButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(24, 24));
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { performClick(); });
}

bool SpeedButton::performClick() {
    return dispatch([this] { clickSteps(); });
}

void SpeedButton::clickSteps() {
    runOnClick();
}

void SpeedButton::runOnClick() {
    if (onClick_) onClick_();
}

DBSpeedButton::DBSpeedButton(QWidget* parent) : SpeedButton(parent) {
    updateEnabled();
}

DBSpeedButton::~DBSpeedButton() {
    setDataSource(nullptr);
}

void DBSpeedButton::setDataSource(dataset::DataSource* source) {
    if (source_ != nullptr) source_->removeObserver(observer_);
    source_ = source;
    observer_ = 0;
    if (source_ != nullptr) {
        dataset::DataSource::Observer observer;
        observer.stateChanged = [this](dataset::DataSource&) { updateEnabled(); };
        observer.dataChanged = [this](dataset::DataSource&, dataset::Field*) { updateEnabled(); };
        observer_ = source_->addObserver(std::move(observer));
    }
    updateEnabled();
}

void DBSpeedButton::setDisableReasons(DisableReasons reasons) {
    reasons_ = reasons;
    updateEnabled();
}

void DBSpeedButton::setRuntimeEnabled(bool on) {
    runtimeEnabled_ = on;
    updateEnabled();
}

bool DBSpeedButton::computeEnabled() const {
    const dataset::ClientDataset* dataset = source_ ? source_->dataset() : nullptr;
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

void DBSpeedButton::clickSteps() {
    runOnClick();
    if (action_ == DataAction::Delete && confirmDelete_ &&
        messageBoxes().standard("Delete record?", DialogType::Confirmation,
                                {DialogButton::Yes, DialogButton::No}, 0) != DialogButton::Yes)
        return;
    dataset::ClientDataset* dataset = source_ ? source_->dataset() : nullptr;
    if (dataset != nullptr && dataset->active()) applyDataAction(*dataset);
}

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

}  // namespace kel::ui
