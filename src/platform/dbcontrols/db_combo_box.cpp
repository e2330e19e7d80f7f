#include "platform/dbcontrols/db_combo_box.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "platform/dbcontrols/db_edit.h"

namespace kel::dbcontrols {

DBComboBox::DBComboBox(QWidget* parent)
    : QComboBox(parent),
      link_({[this] { load(); },
             [this] {
                 if (modified_)
                     link_.assignOrThrow([this](dataset::Field& field) {
                         field.setAsString(text().toStdString());
                     });
             }}) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    lineEdit()->installEventFilter(this);
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!link_.datasetEditing() && !link_.beginEdit()) {
            link_.reload();
            return;
        }
        modified_ = true;
    });
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString picked = pickedValue(index);
        if (readOnly_ || !link_.beginEdit()) {
            link_.reload();
            return;
        }
        link_.assign([&](dataset::Field& field) { field.setAsString(picked.toStdString()); });
        link_.reload();
    });
    dbcontrols::applyLook(this, look_, color_);
}

void DBComboBox::setDataSource(dataset::DataSource* source, const std::string& fieldName) {
    link_.bind(source, fieldName);
}

void DBComboBox::setItems(const QStringList& items) {
    // Replacing the items moves the current index, which would rewrite the edit text.
    const QString shown = currentText();
    const bool wasModified = modified_;
    const QSignalBlocker blocker(this);
    clear();
    addItems(items);
    setCurrentIndex(-1);
    setEditText(shown);
    modified_ = wasModified;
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

void DBComboBox::setLook(Look look) {
    look_ = look;
    dbcontrols::applyLook(this, look_, color_);
}

void DBComboBox::setColor(const QColor& background) {
    color_ = background;
    dbcontrols::applyLook(this, look_, color_);
}

void DBComboBox::load() {
    const dataset::Field* field = link_.field();
    const QSignalBlocker blocker(this);
    const QString value = field ? QString::fromStdString(field->asString()) : QString();
    if (value != currentText()) {
        setCurrentIndex(findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
        setEditText(value);
        lineEdit()->setCursorPosition(0);
    }
    modified_ = false;
}

bool DBComboBox::commit() {
    if (!modified_) return true;
    return link_.assign([this](dataset::Field& field) { field.setAsString(text().toStdString()); });
}

void DBComboBox::showPopup() {
    if (readOnly_) return;
    QComboBox::showPopup();
}

bool DBComboBox::handleKey(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        commit();
        event->ignore();
        return true;
    }
    if (event->key() == Qt::Key_Escape && modified_) {
        link_.reload();
        event->ignore();
        return true;
    }
    // Arrow keys step through the items, which would store them without the rules above.
    const bool stepsItems = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                            event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    if (readOnly_ && stepsItems) {
        event->accept();
        return true;
    }
    if (!readOnly_ && isEditingKey(event) && !link_.beginEdit()) {
        event->accept();
        return true;
    }
    return false;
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
