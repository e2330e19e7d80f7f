#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/value.h"
#include "platform/sql/query.h"

namespace kel::sql {

class Connection;
class Query;

using Parameters = std::vector<std::pair<std::string, Value>>;

// The row a lookup found, kept after its statement is gone: each column's value, and its text
// as Query::text() gives it, by position or by name (case-insensitive; an absent name is
// "Field '%s' not found").
class LookupRow {
public:
    explicit LookupRow(const Query& query);  // the row the query stands on

    size_t size() const { return values_.size(); }
    const Value& at(size_t column) const { return values_.at(column); }
    const Value& value(std::string_view name) const;
    const std::string& text(std::string_view name) const;  // "" for null
    bool isNull(std::string_view name) const;

private:
    size_t indexOf(std::string_view name) const;

    std::vector<std::string> names_;
    std::vector<Value> values_;
    std::vector<std::string> texts_;
};

// The one way to look up a single row: runs the statement with its :NAME parameters bound and
// returns its first row, or none when there is no row. Each call has a statement of its own,
// so lookups share no state with one another or with a query component. On a connection with a
// TransactionScope open, the lookup runs inside it and sees the scope's uncommitted work.
std::optional<LookupRow> lookupFirst(Connection& connection, const std::string& sqlText,
                                     const Parameters& parameters = {});

// The same unprepared (Query::setUnprepared): one round trip, for a statement that runs once
// per piece of work and gives at most one row, whose columns are `row`.
std::optional<LookupRow> lookupUnprepared(Connection& connection, const std::string& sqlText,
                                          std::vector<ColumnInfo> row,
                                          const Parameters& parameters = {});
// The same for a statement that only reads: outside a TransactionScope it runs in the
// attachment's read transaction.
std::optional<LookupRow> readUnprepared(Connection& connection, const std::string& sqlText,
                                        std::vector<ColumnInfo> row,
                                        const Parameters& parameters = {});

// Runs one statement that returns no rows with its parameters bound, the same way; returns the
// number of rows it changed.
int64_t execute(Connection& connection, const std::string& sqlText,
                const Parameters& parameters = {});
// The same without the count (Query::run).
void run(Connection& connection, const std::string& sqlText, const Parameters& parameters = {});
// The same unprepared (Query::setUnprepared): one round trip, for a statement that runs once
// per piece of work.
void runUnprepared(Connection& connection, const std::string& sqlText,
                   const Parameters& parameters = {});

}  // namespace kel::sql
