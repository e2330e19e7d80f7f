#pragma once

#include <QLineEdit>
#include <functional>
#include <optional>

#include "platform/dbcontrols/data_link.h"
#include "platform/dbcontrols/look.h"

class QKeyEvent;
class QToolButton;

namespace kel::dbcontrols {

// Whether a key changes the text of an edit (typing, deleting, pasting, cutting).
bool isEditingKey(const QKeyEvent* event);

// A data-aware edit: shows the field of the current record, starts the edit through the data
// source when the user types into a browsed record (a refused start drops the key), writes the
// typed text to the field when the focus leaves, on Enter and before a post; Esc restores the
// field's value. A value the field refuses is replaced by the field's value, and leaving the
// edit with it brings the focus back.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

    void setDataSource(dataset::DataSource* source, const std::string& fieldName);
    DataLink& link() { return link_; }
    void setLook(Look look);
    void setColor(const QColor& background);
    // True while the text holds typing not yet written to the field.
    bool isModifiedByUser() const { return modified_; }
    // Writes pending typing to the field; false when the field refused it.
    bool commit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void load();
    void applyLook();

    DataLink link_;
    Look look_ = Look::Plain;
    std::optional<QColor> color_;
    bool modified_ = false;
};

// A data-aware edit with a lookup button at its right edge. The button works while the edit is
// read-only and is disabled with it.
class DBButtonEdit : public DBEdit {
    Q_OBJECT
public:
    explicit DBButtonEdit(QWidget* parent = nullptr);

    // Runs through the dispatcher on each click of the button.
    void setOnButtonClick(std::function<void()> handler) { onButtonClick_ = std::move(handler); }
    QToolButton* button() const { return button_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* button_;
    std::function<void()> onButtonClick_;
};

}  // namespace kel::dbcontrols
