#include "platform/dbcontrols/db_combo_box.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace kel::dbcontrols {

DBComboBox::DBComboBox(QWidget* parent)
    : QComboBox(parent),
      LookSettings(this),
      link_(this, {[this] { return currentText(); },
                   [this](const QString& value) {
                       const QSignalBlocker blocker(this);
                       setCurrentIndex(findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
                       setEditText(value);
                       lineEdit()->setCursorPosition(0);
                   },
                   [this](int position) { lineEdit()->setCursorPosition(position); }}) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    lineEdit()->installEventFilter(this);
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { link_.typed(); });
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString picked = pickedValue(index);
        // The combo also activates the item matching its text when the focus leaves; only a
        // changed value starts an edit.
        const dataset::Field* field = link_.field();
        if (field && QString::fromStdString(field->asString()) == picked) {
            link_.reload();
            return;
        }
        if (readOnly_ || !link_.beginEdit()) {
            link_.reload();
            return;
        }
        link_.assign([&](dataset::Field& field) { field.setAsString(picked.toStdString()); });
        link_.reload();
    });
}

void DBComboBox::setDataSource(dataset::DataSource* source, const std::string& fieldName) {
    link_.bind(source, fieldName);
}

void DBComboBox::setItems(const QStringList& items) {
    // Replacing the items moves the current index, which would rewrite the edit text.
    const QString shown = currentText();
    const QSignalBlocker blocker(this);
    clear();
    addItems(items);
    setCurrentIndex(-1);
    setEditText(shown);
}

QStringList DBComboBox::items() const {
    QStringList result;
    for (int i = 0; i < count(); ++i) result << itemText(i);
    return result;
}

void DBComboBox::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    lineEdit()->setReadOnly(readOnly);
}

void DBComboBox::showPopup() {
    if (readOnly_) return;
    QComboBox::showPopup();
}

bool DBComboBox::handleKey(QKeyEvent* event) {
    // Arrow keys step through the items, which would store them past the edit rules.
    const bool stepsItems = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                            event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    if (readOnly_ && stepsItems) {
        event->accept();
        return true;
    }
    return link_.handleKey(event, readOnly_);
}

// The combo box holds the focus and passes keys and focus changes straight to its edit part,
// past any event filter; typing into the edit part itself comes through the filter.
void DBComboBox::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) QComboBox::keyPressEvent(event);
}

void DBComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    commit();
}

void DBComboBox::wheelEvent(QWheelEvent* event) {
    if (readOnly_) return;
    QComboBox::wheelEvent(event);
}

bool DBComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit()) {
        if (event->type() == QEvent::KeyPress) {
            if (handleKey(static_cast<QKeyEvent*>(event))) return true;
        } else if (event->type() == QEvent::FocusOut) {
            commit();
        }
    }
    return QComboBox::eventFilter(watched, event);
}

}  // namespace kel::dbcontrols
