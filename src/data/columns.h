#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"

namespace kel::data {

// One column of a table of the suite's database, as the module sees it. Declared once here and
// rendered into the DDL and into the field lists of the client datasets. What a column is titled
// is each view's own (ColumnLabel).
struct ColumnDef {
    std::string_view name;
    ColumnType type;
    int size = 0;           // characters (CP950 bytes) for text; 0 for numbers
    bool required = false;  // a record without it cannot be posted
    int displayWidth = 0;   // characters a grid gives the column
    bool hidden = false;    // not shown in grids
    bool declared = true;   // part of the client dataset's declared fields
};

// A view's title of a column (UTF-8): what a window's grids, drop-downs, search dialog and
// messages call it. A window's design gives one list per dataset; a column it leaves out is
// titled by its name.
struct ColumnLabel {
    std::string_view column;
    std::string_view label;
};

// A table with its columns in the order the module declares them; undeclared columns follow.
struct TableDef {
    std::string_view name;
    std::span<const ColumnDef> columns;
    std::string_view primaryKey;                // column name; empty when the table has none
    std::span<const std::string_view> indexed;  // columns with an ascending index of their own
    // Columns also indexed descending, so that a list's last rows are found without a sort.
    std::span<const std::string_view> descending = {};

    // The column named `column` (case-insensitive) or nullptr.
    const ColumnDef* find(std::string_view column) const;
};

// The nine tables, in a fixed order: CHKPAYBK, CHKPAY, BANK_ACCOUNT, PROVIDER, ACC_DEPART,
// ACC_KIND, ACC_MAIN, ACC_MAST, SYS_FORMDATA.
std::span<const TableDef> tables();

// The table named `name`, matched without regard to case ("ChkPay" is CHKPAY); an Error
// naming the table when there is none.
const TableDef& table(std::string_view name);

// The columns a client dataset on the table declares, in order (CHKPAY: all but MEMO;
// PROVIDER: without the payee titles). Empty for tables the module only reads by statement.
std::vector<ColumnDef> declaredColumns(std::string_view tableName);

}  // namespace kel::data
