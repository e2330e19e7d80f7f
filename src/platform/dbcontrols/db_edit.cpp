/*
 * Ties a line edit to one field through a TextLink, which reads and sets the text and the cursor
 * by three callbacks. Typing is reported to the link, and each key press goes to it first;
 * QLineEdit gets only what the link leaves. Losing the focus commits the text. DBButtonEdit lays a
 * tool button over the edit's right end.
 */
#include "platform/dbcontrols/db_edit.h"

#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>

#include "platform/ui/dispatcher.h"

namespace kel::dbcontrols {

DBEdit::DBEdit(QWidget* parent)
    : QLineEdit(parent),
      LookSettings(this),
      link_(this, {[this] { return text(); },
                   [this](const QString& value) {
                       setText(value);
                       setCursorPosition(0);
                   },
                   [this](int position) { setCursorPosition(position); }}) {
    // textEdited fires for the user's changes but not for setText, so showing a field's value does
    // not count as typing.
    connect(this, &QLineEdit::textEdited, this, [this] { link_.typed(); });
    setContextMenuPolicy(Qt::NoContextMenu);
}

void DBEdit::setDataSource(dataset::DataSource* source, const std::string& fieldName) {
    link_.bind(source, fieldName);
}

void DBEdit::keyPressEvent(QKeyEvent* event) {
    if (!link_.handleKey(event, isReadOnly())) QLineEdit::keyPressEvent(event);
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
        if (onButtonClick_) ui::dispatch(this, onButtonClick_);
    });
}

void DBButtonEdit::resizeEvent(QResizeEvent* event) {
    DBEdit::resizeEvent(event);
    // An edit 24 high gets a 22-pixel square button, one pixel in from the edges; the equal text
    // margin keeps text from running under it.
    const int side = height() - 2;
    button_->setGeometry(width() - side - 1, 1, side, side);
    setTextMargins(0, 0, side, 0);
}

}  // namespace kel::dbcontrols
