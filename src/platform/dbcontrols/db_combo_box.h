#pragma once

#include <QComboBox>

#include "platform/dbcontrols/data_link.h"
#include "platform/dbcontrols/look.h"

namespace kel::dbcontrols {

// A data-aware combo box: free text with a drop-down list of suggestions. Picking an item
// stores it at once; typed text is stored when the focus leaves, on Enter and before a post.
// The item list is the program's; changing it never changes the field or the text shown.
class DBComboBox : public QComboBox, public LookSettings {
    Q_OBJECT
public:
    explicit DBComboBox(QWidget* parent = nullptr);

    void setDataSource(dataset::DataSource* source, const std::string& fieldName);
    TextLink& link() { return link_; }
    void setItems(const QStringList& items);
    QStringList items() const;
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }
    QString text() const { return currentText(); }
    bool commit() { return link_.commit(); }

protected:
    // The value picking the item at index stores.
    virtual QString pickedValue(int index) const { return itemText(index); }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showPopup() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    TextLink link_;

private:
    // The rules for a key meant for the edit part; true when the key is dealt with.
    bool handleKey(QKeyEvent* event);

    bool readOnly_ = false;
};

}  // namespace kel::dbcontrols
