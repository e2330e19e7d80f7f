#pragma once

#include <QLineEdit>
#include <functional>

#include "platform/dbcontrols/data_link.h"
#include "platform/dbcontrols/look.h"

class QToolButton;

namespace kel::dbcontrols {

// A data-aware edit: shows the field of the current record, starts the edit through the data
// source when the user types into a browsed record (a refused start drops the key), writes the
// typed text to the field when the focus leaves, on Enter and before a post; Esc restores the
// field's value. A value the field refuses is replaced by the field's value, and leaving the
// edit with it brings the focus back.
class DBEdit : public QLineEdit, public LookSettings {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

    void setDataSource(dataset::DataSource* source, const std::string& fieldName);
    TextLink& link() { return link_; }
    // True while the text holds typing not yet written to the field.
    bool isModifiedByUser() const { return link_.modified(); }
    // Writes pending typing to the field; false when the field refused it.
    bool commit() { return link_.commit(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TextLink link_;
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
