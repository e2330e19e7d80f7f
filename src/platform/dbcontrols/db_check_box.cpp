#include "platform/dbcontrols/db_check_box.h"

namespace kel::dbcontrols {

DBCheckBox::DBCheckBox(QWidget* parent)
    : QCheckBox(parent), link_(this, {[this] { load(); }, {}}) {}

void DBCheckBox::setDataSource(dataset::DataSource* source, const std::string& fieldName) {
    link_.bind(source, fieldName);
}

void DBCheckBox::setValues(QString checked, QString unchecked) {
    checkedValue_ = std::move(checked);
    uncheckedValue_ = std::move(unchecked);
    link_.reload();
}

void DBCheckBox::setColor(const QColor& background) {
    // Buttons fill with the Button role by default; the design's colour is the window's.
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);
}

void DBCheckBox::load() {
    const dataset::Field* field = link_.field();
    setChecked(field && QString::fromStdString(field->asString()) == checkedValue_);
}

void DBCheckBox::nextCheckState() {
    // The box changes only through its field: the reload after the assignment shows it.
    if (readOnly_ || !link_.beginEdit()) return;
    const QString value = isChecked() ? uncheckedValue_ : checkedValue_;
    link_.assign([&](dataset::Field& field) { field.setAsString(value.toStdString()); });
}

}  // namespace kel::dbcontrols
