#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/query.h"

namespace kel::sql {
class Connection;
}

namespace kel::data {

// The CREATE TABLE and CREATE INDEX statements of the nine tables, rendered from the column
// definitions: text as VARCHAR(n) without a character set (n CP950 bytes), floats as DOUBLE
// PRECISION, integers as INTEGER; primary keys on the identity columns; ascending indexes where
// the module reads in order or looks up by a column.
std::vector<std::string> schemaStatements();

// The same statements as one DDL text, each ending with ";" and a line break (no ";" inside a
// statement), as the test fixtures and isql take it.
std::string schemaDdl();

// A table's column as a statement's result carries it, for a statement that names its result
// itself (Query::setUnprepared): ("CHKPAYBK", "AMOUNT") is a Float. Named `as` when given. An
// Error for an unknown column.
sql::ColumnInfo resultColumn(std::string_view table, std::string_view column,
                             std::string_view as = {});

// Runs the statements on a connected database, each committing on its own.
void createSchema(sql::Connection& connection);

}  // namespace kel::data
