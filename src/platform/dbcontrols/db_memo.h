#pragma once

#include <QPlainTextEdit>
#include <optional>

#include "platform/dbcontrols/data_link.h"
#include "platform/dbcontrols/look.h"

namespace kel::dbcontrols {

// A data-aware memo: several lines of the field's text, with the edit rules of DBEdit (typing
// into a browsed record starts the edit; the text is written when the focus leaves and before
// a post). Tab moves the focus rather than inserting a tab.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);

    void setDataSource(dataset::DataSource* source, const std::string& fieldName);
    DataLink& link() { return link_; }
    void setLook(Look look);
    void setColor(const QColor& background);
    QString text() const { return toPlainText(); }
    bool commit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void load();

    DataLink link_;
    Look look_ = Look::Plain;
    std::optional<QColor> color_;
    bool modified_ = false;
};

}  // namespace kel::dbcontrols
