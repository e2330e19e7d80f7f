#pragma once

#include <QPlainTextEdit>

#include "platform/dbcontrols/data_link.h"
#include "platform/dbcontrols/look.h"

namespace kel::dbcontrols {

// A data-aware memo: several lines of the field's text, with the edit rules of DBEdit (typing
// into a browsed record starts the edit; the text is written when the focus leaves and before
// a post). Tab moves the focus rather than inserting a tab; Enter starts a new line only when the
// memo wants returns (the default), else it is left to the window, which moves the focus.
class DBMemo : public QPlainTextEdit, public LookSettings {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);

    void setDataSource(dataset::DataSource* source, const std::string& fieldName);
    TextLink& link() { return link_; }
    QString text() const { return toPlainText(); }
    bool commit() { return link_.commit(); }
    void setWantReturns(bool wantReturns) { wantReturns_ = wantReturns; }
    bool wantReturns() const { return wantReturns_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    TextLink link_;
    bool wantReturns_ = true;
};

}  // namespace kel::dbcontrols
