/*
 * Ties a multi-line text edit to one field through a TextLink. Keys and inserted text both ask the
 * link to start the edit before the text may change, each change is reported to the link, and
 * losing the focus commits it.
 */
#include "platform/dbcontrols/db_memo.h"

#include <QKeyEvent>
#include <QTextCursor>

namespace kel::dbcontrols {

DBMemo::DBMemo(QWidget* parent)
    : QPlainTextEdit(parent),
      LookSettings(this),
      link_(this, {[this] { return text(); }, [this](const QString& value) { setPlainText(value); },
                   [this](int position) {
                       QTextCursor cursor = textCursor();
                       cursor.setPosition(position);
                       setTextCursor(cursor);
                   }}) {
    setTabChangesFocus(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Unlike a line edit's textEdited, this signal also fires when the program sets the text.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { link_.typed(); });
}

void DBMemo::setDataSource(dataset::DataSource* source, const std::string& fieldName) {
    link_.bind(source, fieldName);
}

void DBMemo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (link_.modified()) link_.reload();
        // Ignored even after a restore, so the parent widget gets Esc too.
        event->ignore();
        return;
    }
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (newLine && !wantReturns_) {
        event->ignore();
        return;
    }
    // A refused start swallows the key: accepting it keeps it from the parent as well.
    if (!isReadOnly() && (newLine || isEditingKey(event)) && !link_.beginEdit()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Dropped text arrives here without any key press, so the edit has to be started here too.
void DBMemo::insertFromMimeData(const QMimeData* source) {
    if (!isReadOnly() && !link_.beginEdit()) return;
    QPlainTextEdit::insertFromMimeData(source);
}

void DBMemo::focusOutEvent(QFocusEvent* event) {
    commit();
    QPlainTextEdit::focusOutEvent(event);
}

}  // namespace kel::dbcontrols
