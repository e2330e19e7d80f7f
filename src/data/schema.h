#pragma once

#include <string>
#include <vector>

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

// Runs the statements on a connected database, each committing on its own.
void createSchema(sql::Connection& connection);

}  // namespace kel::data
