#include "platform/ui/speed_button.h"

#include <QPainter>

#include "platform/ui/dispatcher.h"
#include "platform/ui/message_boxes.h"
#include "platform/ui/skin.h"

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

void SpeedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool down = isDown();
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    if (isEnabled() && (down || underMouse())) {
        painter.setPen(down ? skin::shadow : skin::light);
        painter.drawLine(frame.topLeft(), frame.topRight());
        painter.drawLine(frame.topLeft(), frame.bottomLeft());
        painter.setPen(down ? skin::light : skin::shadow);
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
        painter.drawLine(frame.topRight(), frame.bottomRight());
    }
    const int shift = down ? 1 : 0;
    const QSize picture = iconSize();
    const int textHeight = fontMetrics().height();
    const int top = (height() - picture.height() - 1 - textHeight) / 2 + shift;
    painter.drawPixmap((width() - picture.width()) / 2 + shift, top,
                       icon().pixmap(picture, isEnabled() ? QIcon::Normal : QIcon::Disabled));
    const QRect caption(shift, top + picture.height() + 1, width(), textHeight);
    if (!isEnabled()) {
        // Embossed, as disabled captions of the designs are drawn.
        painter.setPen(skin::light);
        painter.drawText(caption.translated(1, 1), Qt::AlignHCenter | Qt::AlignTop, text());
        painter.setPen(skin::shadow);
    } else {
        painter.setPen(palette().color(QPalette::ButtonText));
    }
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, text());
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

void DBSpeedButton::setDataSource(dataset::DataSource* source) {
    subscription_.reset();
    if (source != nullptr) {
        dataset::DataSource::Observer observer;
        observer.stateChanged = [this](dataset::DataSource&) { updateEnabled(); };
        observer.dataChanged = [this](dataset::DataSource&, dataset::Field*) { updateEnabled(); };
        subscription_ = source->subscribe(std::move(observer));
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

void DBSpeedButton::clickSteps() {
    runOnClick();
    if (action_ == DataAction::Delete && confirmDelete_ &&
        messageBoxes().standard("Delete record?", DialogType::Confirmation,
                                {DialogButton::Yes, DialogButton::No}, 0) != DialogButton::Yes)
        return;
    dataset::DataSource* source = dataSource();
    dataset::ClientDataset* dataset = source ? source->dataset() : nullptr;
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
