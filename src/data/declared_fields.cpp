#include "data/declared_fields.h"

#include <algorithm>
#include <string>

#include "platform/core/error.h"

namespace kel::data {

dataset::FieldDef fieldDef(const ColumnDef& column) {
    dataset::FieldDef field;
    field.name = std::string(column.name);
    field.type = column.type;
    field.size = column.size;
    field.required = column.required;
    field.displayWidth = column.displayWidth;
    field.visible = !column.hidden;
    return field;
}

std::vector<dataset::FieldDef> declaredFields(std::string_view tableName,
                                              std::span<const ColumnLabel> labels) {
    std::vector<dataset::FieldDef> fields;
    for (const ColumnDef& column : declaredColumns(tableName)) fields.push_back(fieldDef(column));
    for (const ColumnLabel& label : labels) {
        if (!table(tableName).find(label.column))
            throw Error("A label names the column '" + std::string(label.column) + "', which " +
                        std::string(tableName) + " does not have");
        auto field = std::ranges::find(fields, label.column, &dataset::FieldDef::name);
        if (field != fields.end()) field->label = std::string(label.label);
    }
    return fields;
}

}  // namespace kel::data
