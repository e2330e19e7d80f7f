#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/value.h"
#include "platform/sql/query.h"
#include "platform/sql/transaction_ref.h"

namespace kel::sql {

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

// The one way to look up a single row: runs the statement with its :NAME parameters bound in
// `transaction` and returns its first row, or none when there is no row. Each call has a
// statement of its own, so lookups share no state with one another or with a query component.
// In a TransactionScope, the lookup sees the scope's uncommitted work.
std::optional<LookupRow> lookupFirst(const TransactionRef& transaction, const std::string& sqlText,
                                     const Parameters& parameters = {});

// The same unprepared (Query::setUnprepared): one round trip, for a statement that runs once
// per piece of work and gives at most one row, whose columns are `row`. One that only reads
// runs, outside a caller's transaction, in the connection's readTransaction().
std::optional<LookupRow> lookupUnprepared(const TransactionRef& transaction,
                                          const std::string& sqlText, std::vector<ColumnInfo> row,
                                          const Parameters& parameters = {});

// Runs one statement that returns no rows with its parameters bound, the same way; returns the
// number of rows it changed.
int64_t execute(const TransactionRef& transaction, const std::string& sqlText,
                const Parameters& parameters = {});
// The same without the count (Query::run).
void run(const TransactionRef& transaction, const std::string& sqlText,
         const Parameters& parameters = {});
// The same unprepared (Query::setUnprepared): one round trip, for a statement that runs once
// per piece of work.
void runUnprepared(const TransactionRef& transaction, const std::string& sqlText,
                   const Parameters& parameters = {});
// Runs one statement with no parameters and no result (DDL, simple writes), never prepared.
void executeDirect(const TransactionRef& transaction, const std::string& sqlText);

}  // namespace kel::sql
