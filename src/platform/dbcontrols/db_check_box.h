#pragma once

#include <QCheckBox>
#include <optional>

#include "platform/dbcontrols/data_link.h"

namespace kel::dbcontrols {

// A data-aware check box: checked when the field holds the checked value ("Y"), and a click
// stores "Y" or "N" at once, after starting the edit through the data source.
class DBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget* parent = nullptr);

    void setDataSource(dataset::DataSource* source, const std::string& fieldName);
    DataLink& link() { return link_; }
    void setValues(QString checked, QString unchecked);
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool isReadOnly() const { return readOnly_; }
    void setColor(const QColor& background);

protected:
    void nextCheckState() override;

private:
    void load();

    DataLink link_;
    QString checkedValue_ = QStringLiteral("Y");
    QString uncheckedValue_ = QStringLiteral("N");
    bool readOnly_ = false;
};

}  // namespace kel::dbcontrols
