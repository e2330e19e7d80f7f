#pragma once

#include <QGroupBox>

#include "platform/dbcontrols/data_link.h"

class QButtonGroup;
class QGridLayout;
class QRadioButton;

namespace kel::dbcontrols {

// A data-aware radio group: one button per value, laid out in columns. The button whose value
// the field holds is selected; with any other value none is. A click stores the button's value
// after starting the edit through the data source; a read-only group only shows.
class DBRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit DBRadioGroup(QWidget* parent = nullptr);

    void setDataSource(dataset::DataSource* source, const std::string& fieldName);
    DataLink& link() { return link_; }
    // captions[i] stands for values[i].
    void setItems(const QStringList& captions, const QStringList& values);
    void setColumns(int columns);
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool isReadOnly() const { return readOnly_; }
    void setColor(const QColor& background);

    // The selected button's index, or -1.
    int itemIndex() const;
    QRadioButton* button(int index) const;

private:
    void load();
    void rebuild();
    void clicked(int index);

    DataLink link_;
    QButtonGroup* group_;
    QGridLayout* layout_;
    QStringList captions_;
    QStringList values_;
    int columns_ = 1;
    bool readOnly_ = false;
};

}  // namespace kel::dbcontrols
