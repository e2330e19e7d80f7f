#include "data/declared_fields.h"

namespace kel::data {

dataset::FieldDef fieldDef(const ColumnDef& column) {
    dataset::FieldDef field;
    field.name = std::string(column.name);
    field.type = column.type;
    field.size = column.size;
    field.label = std::string(column.label);
    field.required = column.required;
    field.displayWidth = column.displayWidth;
    field.visible = !column.hidden;
    return field;
}

std::vector<dataset::FieldDef> declaredFields(std::string_view tableName) {
    std::vector<dataset::FieldDef> fields;
    for (const ColumnDef& column : declaredColumns(tableName)) fields.push_back(fieldDef(column));
    return fields;
}

}  // namespace kel::data
