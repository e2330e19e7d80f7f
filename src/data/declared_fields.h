#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "data/columns.h"
#include "platform/dataset/field.h"

namespace kel::data {

// The field a client dataset declares for a column: name, type, size, required flag, display
// width and visibility.
dataset::FieldDef fieldDef(const ColumnDef& column);

// The fields a client dataset on the table declares, in order, titled by the view's `labels`:
// declaredFields("CHKPAY") gives CHKPAY's 34 columns without MEMO. An Error for a table that is
// not one of the nine, and for a label of a column the table does not have, naming it.
std::vector<dataset::FieldDef> declaredFields(std::string_view tableName,
                                              std::span<const ColumnLabel> labels = {});

}  // namespace kel::data
