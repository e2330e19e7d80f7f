/*
 * Shows a field's value as the checked button of a group and stores the value of a clicked one. A
 * button's id is its index in both the captions and the values, which ties the two lists together.
 * Every path ends in a reload of the link, whose callback sets the buttons from the field, so the
 * field and not the click decides what is shown.
 */
#include "platform/dbcontrols/db_radio_group.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace kel::dbcontrols {

DBRadioGroup::DBRadioGroup(QWidget* parent)
    : QGroupBox(parent),
      link_(this, {[this] { load(); }, {}}),
      group_(new QButtonGroup(this)),
      layout_(new QGridLayout(this)) {
    layout_->setContentsMargins(6, 2, 4, 2);
    layout_->setSpacing(2);
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) { clicked(index); });
}

void DBRadioGroup::setDataSource(dataset::DataSource* source, const std::string& fieldName) {
    link_.bind(source, fieldName);
}

void DBRadioGroup::setItems(const QStringList& captions, const QStringList& values) {
    captions_ = captions;
    values_ = values;
    rebuild();
}

void DBRadioGroup::setColumns(int columns) {
    // At least one, as rebuild divides by it.
    columns_ = std::max(1, columns);
    rebuild();
}

void DBRadioGroup::setColor(const QColor& background) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);
}

void DBRadioGroup::rebuild() {
    for (QAbstractButton* old : group_->buttons()) {
        group_->removeButton(old);
        delete old;
    }
    for (int i = 0; i < captions_.size(); ++i) {
        auto* radio = new QRadioButton(captions_[i], this);
        group_->addButton(radio, i);
        // Fills row by row: with 3 columns, item 4 goes to row 1, column 1.
        layout_->addWidget(radio, i / columns_, i % columns_);
    }
    // The new buttons start unchecked; this selects the one for the field's value.
    link_.reload();
}

int DBRadioGroup::itemIndex() const {
    return group_->checkedId();
}

QRadioButton* DBRadioGroup::button(int index) const {
    return qobject_cast<QRadioButton*>(group_->button(index));
}

// Without a field, or with a value not in the list, the index is -1, which matches no button's id
// and so clears them all. Of duplicate values the first is selected.
void DBRadioGroup::load() {
    const dataset::Field* field = link_.field();
    const int index =
        field ? static_cast<int>(values_.indexOf(QString::fromStdString(field->asString()))) : -1;
    // An exclusive group cannot show no selection; it is lifted while the buttons are set.
    group_->setExclusive(false);
    for (QAbstractButton* radio : group_->buttons()) radio->setChecked(group_->id(radio) == index);
    group_->setExclusive(true);
}

void DBRadioGroup::clicked(int index) {
    // The clicked button is already checked when this runs, so a rejected click needs the reload
    // to bring the old selection back. A caption without a value is rejected here too.
    if (readOnly_ || index < 0 || index >= values_.size() || !link_.beginEdit()) {
        link_.reload();
        return;
    }
    const std::string value = values_[index].toStdString();
    link_.assign([&](dataset::Field& field) { field.setAsString(value); });
    link_.reload();
}

}  // namespace kel::dbcontrols
