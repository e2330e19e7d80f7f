#include "platform/dbcontrols/db_edit.h"

#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>

#include "platform/ui/dispatcher.h"

namespace kel::dbcontrols {

bool isEditingKey(const QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        return true;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) return true;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

DBEdit::DBEdit(QWidget* parent)
    : QLineEdit(parent),
      link_({[this] { load(); },
             [this] {
                 if (modified_)
                     link_.assignOrThrow([this](dataset::Field& field) {
                         field.setAsString(text().toStdString());
                     });
             }}) {
    connect(this, &QLineEdit::textEdited, this, [this] {
        // Text that reached the edit some other way than a key (a drop, a menu) must not
        // change a browsed record either.
        if (!link_.datasetEditing() && !link_.beginEdit()) {
            link_.reload();
            return;
        }
        modified_ = true;
    });
    setContextMenuPolicy(Qt::NoContextMenu);
    applyLook();
}

void DBEdit::setDataSource(dataset::DataSource* source, const std::string& fieldName) {
    link_.bind(source, fieldName);
}

void DBEdit::setLook(Look look) {
    look_ = look;
    applyLook();
}

void DBEdit::setColor(const QColor& background) {
    color_ = background;
    applyLook();
}

void DBEdit::applyLook() {
    dbcontrols::applyLook(this, look_, color_);
}

void DBEdit::load() {
    const dataset::Field* field = link_.field();
    const QString value = field ? QString::fromStdString(field->asString()) : QString();
    // The same text is left alone so that the selection and the cursor survive an edit start.
    if (value != text()) {
        setText(value);
        setCursorPosition(0);
    }
    modified_ = false;
}

bool DBEdit::commit() {
    if (!modified_) return true;
    return link_.assign([this](dataset::Field& field) { field.setAsString(text().toStdString()); });
}

void DBEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && modified_) {
        link_.reload();
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        commit();
        event->ignore();
        return;
    }
    if (!isReadOnly() && isEditingKey(event) && !link_.beginEdit()) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A refused value sends the user back to the edit to type it again.
    if (!commit() && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason)
        QTimer::singleShot(0, this, [this] {
            setFocus(Qt::OtherFocusReason);
            selectAll();
        });
}

DBButtonEdit::DBButtonEdit(QWidget* parent) : DBEdit(parent), button_(new QToolButton(this)) {
    button_->setText(QStringLiteral("…"));
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setCursor(Qt::ArrowCursor);
    button_->setAutoRaise(false);
    connect(button_, &QToolButton::clicked, this, [this] {
        if (onButtonClick_) ui::dispatch(onButtonClick_);
    });
}

void DBButtonEdit::resizeEvent(QResizeEvent* event) {
    DBEdit::resizeEvent(event);
    const int side = height() - 2;
    button_->setGeometry(width() - side - 1, 1, side, side);
    setTextMargins(0, 0, side, 0);
}

}  // namespace kel::dbcontrols
