#include "platform/dbcontrols/db_memo.h"

#include <QKeyEvent>

#include "platform/dbcontrols/db_edit.h"

namespace kel::dbcontrols {

DBMemo::DBMemo(QWidget* parent)
    : QPlainTextEdit(parent),
      link_({[this] { load(); },
             [this] {
                 if (modified_)
                     link_.assignOrThrow([this](dataset::Field& field) {
                         field.setAsString(text().toStdString());
                     });
             }}) {
    setTabChangesFocus(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!link_.loading()) modified_ = true;
    });
    dbcontrols::applyLook(this, look_, color_);
}

void DBMemo::setDataSource(dataset::DataSource* source, const std::string& fieldName) {
    link_.bind(source, fieldName);
}

void DBMemo::setLook(Look look) {
    look_ = look;
    dbcontrols::applyLook(this, look_, color_);
}

void DBMemo::setColor(const QColor& background) {
    color_ = background;
    dbcontrols::applyLook(this, look_, color_);
}

void DBMemo::load() {
    const dataset::Field* field = link_.field();
    const QString value = field ? QString::fromStdString(field->asString()) : QString();
    // The same text is left alone so that the selection and the cursor survive an edit start.
    if (value != text()) setPlainText(value);
    modified_ = false;
}

bool DBMemo::commit() {
    if (!modified_) return true;
    return link_.assign([this](dataset::Field& field) { field.setAsString(text().toStdString()); });
}

void DBMemo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (modified_) link_.reload();
        event->ignore();
        return;
    }
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!isReadOnly() && (newLine || isEditingKey(event)) && !link_.beginEdit()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DBMemo::insertFromMimeData(const QMimeData* source) {
    if (!isReadOnly() && !link_.beginEdit()) return;
    QPlainTextEdit::insertFromMimeData(source);
}

void DBMemo::focusOutEvent(QFocusEvent* event) {
    commit();
    QPlainTextEdit::focusOutEvent(event);
}

}  // namespace kel::dbcontrols
