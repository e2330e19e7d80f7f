/*
 * Runs one statement per call on a Query local to that call, so callers never hold an open one.
 * The lookups bind named parameters, open the query and copy its first row into a LookupRow, which
 * answers by column name after the query is gone; an empty result gives nullopt, and later rows
 * are ignored. The other functions bind the same way but hand back no row. Unprepared variants
 * call setUnprepared between setting the text and binding.
 */
#include "platform/sql/lookup.h"

#include "platform/core/error.h"
#include "platform/sql/named_parameters.h"
#include "platform/sql/query.h"

namespace kel::sql {
namespace {

void prepare(Query& query, const std::string& sqlText, const Parameters& parameters) {
    query.setSql(sqlText);
    for (const auto& [name, value] : parameters) query.bind(name, value);
}

}  // namespace

// The query must stand on a row, so callers test eof() first. The three vectors grow in step: one
// index fits them all.
LookupRow::LookupRow(const Query& query) {
    const auto& columns = query.columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        names_.push_back(upperAscii(columns[i].name));
        values_.push_back(query.value(static_cast<int>(i)));
        texts_.push_back(query.text(static_cast<int>(i)));
    }
}

// With columns ID, NAME, ID, asking for "id" gives 0: the first of duplicate names wins, and the
// later one cannot be reached by name.
size_t LookupRow::indexOf(std::string_view name) const {
    const auto upper = upperAscii(name);
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == upper) return i;
    throw Error(format("Field '%s' not found", std::string(name)));
}

// The reference points into this row, so keep the LookupRow alive while using it.
const Value& LookupRow::value(std::string_view name) const {
    return values_[indexOf(name)];
}

const std::string& LookupRow::text(std::string_view name) const {
    return texts_[indexOf(name)];
}

bool LookupRow::isNull(std::string_view name) const {
    // Without the qualifier, this member would hide the free function. An unknown name throws
    // rather than counting as null.
    return kel::isNull(value(name));
}

std::optional<LookupRow> lookupFirst(Connection& connection, const std::string& sqlText,
                                     const Parameters& parameters) {
    Query query(connection);
    prepare(query, sqlText, parameters);
    query.open();
    if (query.eof()) return std::nullopt;
    LookupRow row(query);
    query.close();
    return row;
}

namespace {

// Both unprepared lookups end here, differing only in onlyReads.
std::optional<LookupRow> firstUnprepared(Connection& connection, const std::string& sqlText,
                                         std::vector<ColumnInfo> row, const Parameters& parameters,
                                         bool onlyReads) {
    Query query(connection);
    query.setSql(sqlText);
    query.setUnprepared(std::move(row), onlyReads);
    for (const auto& [name, value] : parameters) query.bind(name, value);
    query.open();
    if (query.eof()) return std::nullopt;
    LookupRow found(query);
    query.close();
    return found;
}

}  // namespace

std::optional<LookupRow> lookupUnprepared(Connection& connection, const std::string& sqlText,
                                          std::vector<ColumnInfo> row,
                                          const Parameters& parameters) {
    return firstUnprepared(connection, sqlText, std::move(row), parameters, false);
}

std::optional<LookupRow> readUnprepared(Connection& connection, const std::string& sqlText,
                                        std::vector<ColumnInfo> row, const Parameters& parameters) {
    return firstUnprepared(connection, sqlText, std::move(row), parameters, true);
}

int64_t execute(Connection& connection, const std::string& sqlText, const Parameters& parameters) {
    Query query(connection);
    prepare(query, sqlText, parameters);
    return query.execute();
}

void run(Connection& connection, const std::string& sqlText, const Parameters& parameters) {
    Query query(connection);
    prepare(query, sqlText, parameters);
    query.run();
}

void runUnprepared(Connection& connection, const std::string& sqlText,
                   const Parameters& parameters) {
    Query query(connection);
    query.setSql(sqlText);
    query.setUnprepared();
    for (const auto& [name, value] : parameters) query.bind(name, value);
    query.run();
}

}  // namespace kel::sql
