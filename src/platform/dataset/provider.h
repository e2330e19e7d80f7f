#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/value.h"

namespace kel::sql {
class Block;
class Connection;
class LookupRow;
class Query;
class TransactionScope;
}  // namespace kel::sql

namespace kel::dataset {

// One logged change of a client dataset, as the provider writes it back: values in the order
// of the column names handed to apply(); text as the dataset stores it (see Field::storedValue).
struct RowChange {
    enum class Kind { Insert, Modify, Delete };
    Kind kind = Kind::Insert;
    std::vector<Value> oldValues;  // Modify, Delete: the values the row was read with
    std::vector<Value> newValues;  // Insert, Modify: the values to write
};

// What applying a set of changes did: how many failed, which ones reached the database (and
// were committed), and the first failure as it was thrown (a database error with its codes, or
// StaleRecord for a change that found no row), for a caller to rethrow with its kind.
struct ApplyResult {
    int errorCount = 0;
    std::vector<bool> applied;  // parallel to the changes
    std::exception_ptr firstError;
};

// Reads a statement's rows for a client dataset and writes the dataset's changes back to one
// table, both on one connection. The statement and the table name come from the program only;
// values always travel as bound parameters.
class Provider {
public:
    Provider(sql::Connection& connection, std::string sqlText, std::string tableName);
    ~Provider();

    sql::Connection& connection() const { return *connection_; }
    const std::string& sql() const { return sql_; }
    void setSql(std::string sqlText);  // also drops the parameters bound so far
    const std::string& tableName() const { return tableName_; }
    void setTableName(std::string tableName) { tableName_ = std::move(tableName); }

    // A value for a :NAME parameter of the statement, used at every open until setSql().
    void bind(std::string name, Value value);

    // Runs the statement and returns the query positioned on its first row. Every read of the
    // provider runs in its connection's read transaction (sql::Connection::readTransaction):
    // committed rows, however long the reading takes, holding back no garbage collection.
    std::unique_ptr<sql::Query> open() const;

    // The column the statement orders its rows by, ascending, with an ascending and a
    // descending index on it. A list read on demand may then read the rows from a key on, or
    // those just before a key, without reading the rows ahead of them. Only a statement of the
    // form "select * from <table> order by <column>" can say so; others are refused.
    void setOrderKey(std::string column);
    const std::string& orderKey() const { return orderKey_; }
    // With an order key: the statement's rows whose key is at least `from`.
    std::unique_ptr<sql::Query> openFrom(const Value& from) const;
    // The rows whose key lies below `below` and at least `from`; with no `from`, every row
    // before `below`, rows without a key among them (they come first).
    std::unique_ptr<sql::Query> openBefore(const std::optional<Value>& from,
                                           const Value& below) const;
    // The key of the row `rows` rows back from `below` (from the last row without it); nothing
    // when fewer rows with a key lie there. The rows from that key up to `below` are then at
    // least `rows`, more when several share that key.
    std::optional<Value> keyBack(const std::optional<Value>& below, int rows) const;
    // The last rows: those whose key is at least the key of the row `rows` rows back from the
    // last, in one statement that finds that key itself; none when fewer rows have a key.
    std::unique_ptr<sql::Query> openLast(int rows) const;
    // The key and the column of every row whose column equals value as the server compares it
    // (through the column's own index, whatever the key's order).
    std::unique_ptr<sql::Query> openKeysWhere(const std::string& column, const Value& value) const;

    // Decides, on the row a query stands on, whether the dataset keeps it; rows it refuses are
    // skipped as they are read (for conditions the server cannot test exactly). None: all.
    using RowFilter = std::function<bool(const sql::Query&)>;
    void setRowFilter(RowFilter filter) { rowFilter_ = std::move(filter); }
    const RowFilter& rowFilter() const { return rowFilter_; }

    // Writes the changes in one transaction of the connection, in order. Each row is found by
    // all its old values (a null matches a null), except text read with the replacement
    // character, which no stored value equals. A change that fails or touches no row (a
    // StaleRecord) is an error; once the errors exceed maxErrors (-1: no limit) everything is
    // rolled back and nothing counts as applied. Otherwise the successful changes are committed.
    //
    // Given the caller's scope (on this provider's connection), the changes are written in the
    // caller's transaction and nothing is committed: the caller commits them together with its
    // own work, or rolls all of it back. Errors beyond maxErrors then undo only this apply's
    // changes (to a savepoint), and the scope stays open. Without a scope, a connection with
    // a transaction open is refused.
    ApplyResult apply(std::span<const std::string> columns, std::span<const RowChange> changes,
                      int maxErrors, sql::TransactionScope* scope = nullptr);

    // The same changes as statements of `block`, for a caller that runs them with work of its own
    // in one round trip, all or nothing (its transaction undoes everything on any error). Once the
    // block has run, checkChanges() on its row throws the error apply() would have counted for
    // the first change that did not touch exactly its one row.
    void addChanges(sql::Block& block, std::span<const std::string> columns,
                    std::span<const RowChange> changes) const;
    void checkChanges(const sql::LookupRow& row, size_t changes) const;

private:
    // The rows from the key `from`, or with none from the key `rowsBack` rows back from the last.
    std::unique_ptr<sql::Query> openFromKeyOrLast(const Value& from, int rowsBack) const;

    sql::Connection* connection_;
    std::string sql_;
    std::string tableName_;
    std::string orderKey_;
    std::vector<std::pair<std::string, Value>> params_;
    RowFilter rowFilter_;
};

}  // namespace kel::dataset
