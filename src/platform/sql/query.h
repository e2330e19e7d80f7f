#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"
#include "platform/sql/transaction_ref.h"

namespace kel::sql {

class Connection;

struct ColumnInfo {
    std::string name;  // as the server reports it (alias), upper case for unquoted names
    ColumnType type;
    int size = 0;  // bytes for text columns
    bool nullable = true;
};

// One statement at a time on a connection, as the suite's query objects are used: set the
// text with :NAME parameters, bind values, then open (rows) or execute (no rows) in the
// transaction given (TransactionRef, on the query's connection). The prepared statement stays
// with the query from one run to the next, whatever transaction each runs in.
// Values always travel as bound parameters; text is converted to CP950 on the way in and
// read back untrimmed, bytes that are not CP950 showing as the replacement character.
class Query {
public:
    explicit Query(Connection& connection);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Closes an open result first and clears bound values; the same text again is not
    // prepared again.
    void setSql(std::string text);
    const std::string& sql() const { return sql_; }

    // UTF-8 text (converted to CP950), text in the database's bytes (bound as they are), an
    // integer, a double or null.
    void bind(std::string_view name, const Value& value);

    // For a statement run once per piece of work: it is never prepared on its own, and travels
    // with each execution (one round trip with its one row, where prepare and run take two).
    // `row` gives the columns of the one row it returns, if any; the server converts to them.
    // Its execute() has no count of changed rows. Set after setSql(), which clears it.
    void setUnprepared(std::vector<ColumnInfo> row = {});

    // Runs the statement in `transaction` and positions on the first row (eof() when there is
    // none). Outside a caller's transaction, the rows of a select stay readable as long as the
    // query stays open.
    void open(const TransactionRef& transaction);
    bool active() const;
    bool eof() const;
    void next();
    void close();  // commits the statement's own transaction, if it has one

    // Runs a statement that returns no rows; returns the number of rows it changed.
    int64_t execute(const TransactionRef& transaction);
    // The same without the count, which a server answers in a round trip of its own.
    void run(const TransactionRef& transaction);

    // How the server will read the rows (prepared for it if need be), as isql's SET PLAN shows.
    std::string plan();

    // Result columns and the current row.
    const std::vector<ColumnInfo>& columns() const;
    int columnIndex(std::string_view name) const;  // case-insensitive; -1 when absent
    bool isNull(int column) const;
    std::string_view rawText(int column) const;  // CP950 bytes of a text column, untrimmed
    std::string text(int column) const;          // any column as UTF-8 text; "" for null
    int64_t integer(int column) const;
    double real(int column) const;
    Value value(int column) const;

    // By name; an absent column is "Field '%s' not found".
    Value value(std::string_view name) const;
    std::string text(std::string_view name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string sql_;
};

}  // namespace kel::sql
