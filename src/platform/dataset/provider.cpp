/*
 * Builds the SQL that reads a dataset's rows and writes its logged changes back to one table.
 * Reads pass through openRows, which opens a fresh query in the connection's read transaction;
 * once setOrderKey has accepted a column, the key-based reads build their own select from the
 * table name and that column. For writes, checkShapes and changeStatement serve two paths: apply
 * runs each change as its own statement and counts failures, while addChanges puts the statements
 * into a block, whose result row checkChanges examines afterwards.
 */
#include "platform/dataset/provider.h"

#include <cctype>
#include <functional>
#include <optional>

#include "platform/core/error.h"
#include "platform/sql/block.h"
#include "platform/sql/connection.h"
#include "platform/sql/lookup.h"
#include "platform/sql/query.h"
#include "platform/sql/transaction_scope.h"

namespace kel::dataset {

namespace {

constexpr const char* kApplySavepoint = "KEL_APPLY";

// Table and column names go into statement text, so only plain identifiers are accepted.
const std::string& checkedIdentifier(const std::string& name) {
    // An empty name or a leading digit fails here; the loop then allows ASCII characters of a few
    // kinds alone, so no quote, blank or CP950 byte reaches the statement text.
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name)
        plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '$');
    if (!plain) throw Error("'" + name + "' is not a plain table or column name");
    return name;
}

// One change as a statement: its text, reading each value it needs as reference(name), and
// those values by name. No text when there is nothing to write.
struct ChangeStatement {
    struct Read {
        std::string name;
        size_t column;
        const Value* value;
    };
    std::string text;
    std::vector<Read> values;
};

// With columns A and B, old values 1 and 2 and new values 1 and 3, a Modify becomes "update T set
// B = :NEW_1 where A is not distinct from :OLD_0 and B is not distinct from :OLD_1" when reference
// puts a colon before the name. The entries in values point into change, which has to outlive the
// statement.
ChangeStatement changeStatement(const std::string& table, std::span<const std::string> columns,
                                const RowChange& change,
                                const std::function<std::string(const std::string&)>& reference) {
    ChangeStatement statement;
    // Records the value and returns its placeholder in one step, so the two cannot get out of
    // step. The text is made first because name is then moved away.
    auto use = [&](const char* prefix, size_t column, const Value& value) {
        std::string name = prefix + std::to_string(column);
        std::string text = reference(name);
        statement.values.push_back({std::move(name), column, &value});
        return text;
    };
    // Each row is found by all its old values; "is not distinct from" lets a null match a null
    // and keeps the value typed by the column it is compared with.
    auto whereAllColumns = [&] {
        std::string where;
        for (size_t i = 0; i < columns.size(); ++i) {
            where += (where.empty() ? " where " : " and ") + columns[i] + " is not distinct from " +
                     use("OLD_", i, change.oldValues[i]);
        }
        return where;
    };
    switch (change.kind) {
        case RowChange::Kind::Insert: {
            std::string names, values;
            for (size_t i = 0; i < columns.size(); ++i) {
                names += (i > 0 ? ", " : "") + columns[i];
                values += (i > 0 ? ", " : "") + use("NEW_", i, change.newValues[i]);
            }
            statement.text = "insert into " + table + " (" + names + ") values (" + values + ")";
            break;
        }
        case RowChange::Kind::Modify: {
            std::string assignments;
            for (size_t i = 0; i < columns.size(); ++i) {
                // An unchanged column stays out of the "set" list but is still compared in the
                // where clause, so another user's change to it makes the row stale.
                if (change.newValues[i] == change.oldValues[i]) continue;
                assignments += (assignments.empty() ? "" : ", ") + columns[i] + " = " +
                               use("NEW_", i, change.newValues[i]);
            }
            // Nothing differs: the empty text tells runChange and addChanges to count the change
            // as done without touching the row.
            if (assignments.empty()) return {};
            statement.text = "update " + table + " set " + assignments + whereAllColumns();
            break;
        }
        case RowChange::Kind::Delete:
            statement.text = "delete from " + table + whereAllColumns();
            break;
    }
    return statement;
}

// A change must touch exactly its one row.
void checkRowsChanged(int64_t rows, const std::string& table) {
    // For a Modify or Delete, no row means that it is gone or that a value no longer equals the
    // old one; several mean that rows are identical in these columns, so the old values cannot
    // tell them apart.
    if (rows == 0) throw StaleRecord();
    if (rows > 1) throw Error("More than one record found for a change of table " + table);
}

// Runs one change; returns false when there was nothing to write.
bool runChange(sql::Query& query, sql::TransactionScope& transaction, const std::string& table,
               std::span<const std::string> columns, const RowChange& change) {
    const ChangeStatement statement =
        changeStatement(table, columns, change, [](const std::string& name) { return ":" + name; });
    if (statement.text.empty()) return false;
    query.setSql(statement.text);
    for (const auto& read : statement.values) query.bind(read.name, *read.value);
    checkRowsChanged(query.execute(transaction), table);
    return true;
}

// Has to run before a statement is built, since changeStatement indexes the values by column
// without a check of its own. An Insert may lack old values, a Delete new ones.
void checkShapes(const std::string& table, std::span<const std::string> columns,
                 std::span<const RowChange> changes) {
    for (const std::string& column : columns) checkedIdentifier(column);
    for (const RowChange& change : changes) {
        bool needsOld = change.kind != RowChange::Kind::Insert;
        bool needsNew = change.kind != RowChange::Kind::Delete;
        if ((needsOld && change.oldValues.size() != columns.size()) ||
            (needsNew && change.newValues.size() != columns.size()))
            throw Error("A change of table " + table + " does not match its columns");
    }
}

// The rows of a statement, read in the connection's read transaction: committed rows only,
// however long the clerk takes to read them.
std::unique_ptr<sql::Query> openRows(sql::Connection& connection, const std::string& text,
                                     const sql::Parameters& params) {
    auto query = std::make_unique<sql::Query>(connection);
    query->setSql(text);
    for (const auto& [name, value] : params) query->bind(name, value);
    query->open(connection.readTransaction());
    return query;
}

// The block's names of a change's values and of its count of rows changed.
std::string blockName(size_t change, const std::string& name) {
    return "CHANGE" + std::to_string(change) + "_" + name;
}

}  // namespace

Provider::Provider(sql::Connection& connection, std::string sqlText, std::string tableName)
    : connection_(&connection), sql_(std::move(sqlText)), tableName_(std::move(tableName)) {}

Provider::~Provider() = default;

void Provider::setSql(std::string sqlText) {
    sql_ = std::move(sqlText);
    params_.clear();
}

void Provider::bind(std::string name, Value value) {
    for (auto& param : params_)
        if (param.first == name) {
            param.second = std::move(value);
            return;
        }
    params_.emplace_back(std::move(name), std::move(value));
}

std::unique_ptr<sql::Query> Provider::open() const {
    if (sql_.empty()) throw Error("The provider has no statement to run");
    return openRows(*connection_, sql_, params_);
}

// Accepts the one statement form that the key-based reads rebuild for themselves. "SELECT  * from
// t order by k" passes for table T and column K, while a where clause or a second order column is
// refused. An empty column skips the check and clears the key.
void Provider::setOrderKey(std::string column) {
    // Compared without regard to letter case or spacing, as the server reads it.
    auto words = [](std::string_view text) {
        std::string normal;
        for (char c : text) {
            const bool blank = std::isspace(static_cast<unsigned char>(c));
            if (blank && (normal.empty() || normal.back() == ' ')) continue;
            normal += blank ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (!normal.empty() && normal.back() == ' ') normal.pop_back();
        return normal;
    };
    if (!column.empty() && words(sql_) != words("select * from " + checkedIdentifier(tableName_) +
                                                " order by " + checkedIdentifier(column)))
        throw Error("The statement is not ordered by " + column + " alone: " + sql_);
    orderKey_ = std::move(column);
}

// From a key, or from the key a number of rows back from the last: one statement for both, so
// that either finds it prepared after the other ran.
std::unique_ptr<sql::Query> Provider::openFromKeyOrLast(const Value& from, int rowsBack) const {
    // A null FROM_KEY makes coalesce fall back to the subquery, which walks the keys downwards:
    // rowsBack 3 skips two rows and yields the third key from the end. With fewer rows the
    // subquery is null, the comparison holds for no row and the result is empty.
    return openRows(*connection_,
                    "select * from " + tableName_ + " where " + orderKey_ +
                        " >= coalesce(:FROM_KEY, (select first 1 skip :SKIPPED " + orderKey_ +
                        " from " + tableName_ + " where " + orderKey_ + " is not null order by " +
                        orderKey_ + " desc)) order by " + orderKey_,
                    {{"FROM_KEY", from}, {"SKIPPED", Value(int64_t(rowsBack - 1))}});
}

std::unique_ptr<sql::Query> Provider::openFrom(const Value& from) const {
    return openFromKeyOrLast(from, 1);
}

std::unique_ptr<sql::Query> Provider::openBefore(const std::optional<Value>& from,
                                                 const Value& below) const {
    // A null key satisfies no comparison, so the read without a lower bound has to ask for such
    // rows explicitly; the bounded read leaves them out.
    if (!from)
        return openRows(*connection_,
                        "select * from " + tableName_ + " where " + orderKey_ +
                            " < :BELOW_KEY or " + orderKey_ + " is null order by " + orderKey_,
                        {{"BELOW_KEY", below}});
    return openRows(*connection_,
                    "select * from " + tableName_ + " where " + orderKey_ + " >= :FROM_KEY and " +
                        orderKey_ + " < :BELOW_KEY order by " + orderKey_,
                    {{"FROM_KEY", *from}, {"BELOW_KEY", below}});
}

// Walks the keys downwards. With keys 10, 20, 20, 30 and below 30, rows 1 skips nothing and gives
// 20, for which openBefore(20, 30) returns both rows; rows 3 gives 10 and rows 4 gives nothing.
std::optional<Value> Provider::keyBack(const std::optional<Value>& below, int rows) const {
    sql::Parameters params{{"SKIPPED", Value(int64_t(rows - 1))}};
    std::string text =
        "select first 1 skip :SKIPPED " + orderKey_ + " from " + tableName_ + " where " + orderKey_;
    if (below) {
        text += " < :BELOW_KEY";
        params.push_back({"BELOW_KEY", *below});
    } else {
        text += " is not null";
    }
    auto query = openRows(*connection_, text + " order by " + orderKey_ + " desc", params);
    if (query->eof()) return std::nullopt;
    return query->value(0);
}

std::unique_ptr<sql::Query> Provider::openLast(int rows) const {
    return openFromKeyOrLast(Value{}, rows);
}

std::unique_ptr<sql::Query> Provider::openKeysWhere(const std::string& column,
                                                    const Value& value) const {
    const std::string& name = checkedIdentifier(column);
    // In SQL "= null" is true for no row, so a null needs its own test, and the text then has no
    // WANTED parameter to bind.
    const bool null = isNull(value);
    return openRows(*connection_,
                    "select " + orderKey_ + ", " + name + " from " + tableName_ + " where " + name +
                        (null ? " is null" : " = :WANTED"),
                    null ? sql::Parameters{} : sql::Parameters{{"WANTED", value}});
}

ApplyResult Provider::apply(std::span<const std::string> columns,
                            std::span<const RowChange> changes, int maxErrors,
                            sql::TransactionScope* scope) {
    ApplyResult result;
    result.applied.assign(changes.size(), false);
    if (changes.empty()) return result;
    const std::string& table = checkedIdentifier(tableName_);
    // A bad column name or a change of the wrong shape throws out of apply before anything is
    // written; it is not counted in errorCount.
    checkShapes(table, columns, changes);
    if (scope) {
        if (&scope->connection() != connection_)
            throw Error("The transaction scope belongs to another connection");
        if (!scope->active()) throw Error("No active transaction");
    } else if (connection_->inTransaction()) {
        throw Error("Cannot apply updates while the connection has a transaction open");
    }

    // Our own transaction, or in the caller's a savepoint to undo this apply alone when errors
    // exceed a limit; the savepoint is released once the apply is done, so the caller's
    // transaction carries nothing of it to its end.
    std::optional<sql::TransactionScope> own;
    if (!scope) scope = &own.emplace(*connection_);
    // Needed only where a limit may force an undo inside the caller's transaction: with -1 nothing
    // is undone, and our own transaction rolls back whole.
    const bool savepoint = !own && maxErrors >= 0;
    if (savepoint) sql::executeDirect(*scope, "savepoint " + std::string(kApplySavepoint));
    sql::Query query(*connection_);
    bool undone = false;
    for (size_t i = 0; i < changes.size() && !undone; ++i) {
        // An Error is counted and the loop goes on; another exception leaves apply without a
        // result. The flag is set only after runChange has checked the row count.
        try {
            runChange(query, *scope, table, columns, changes[i]);
            result.applied[i] = true;
        } catch (const Error&) {
            if (result.errorCount++ == 0) result.firstError = std::current_exception();
            // The count already includes this failure, so maxErrors 0 undoes at the first error
            // and maxErrors 2 at the third.
            undone = maxErrors >= 0 && result.errorCount > maxErrors;
        }
    }
    query.close();
    if (undone) {
        // The changes that had succeeded are undone too, so their flags are cleared; errorCount
        // and firstError stay for the caller.
        result.applied.assign(changes.size(), false);
        if (savepoint)
            sql::executeDirect(*scope, "rollback to savepoint " + std::string(kApplySavepoint));
    }
    // Rolling back to a savepoint leaves the savepoint itself in place, so the release follows in
    // both cases.
    if (savepoint) sql::executeDirect(*scope, "release savepoint " + std::string(kApplySavepoint));
    // Undone without a scope, our own transaction rolls back as it goes.
    if (own && !undone) own->commit();
    return result;
}

// Placeholders are quoted and numbered by change, as in :"CHANGE0_NEW_1". Numbering starts at 0 on
// each call, so a second call on the same block would repeat the names.
void Provider::addChanges(sql::Block& block, std::span<const std::string> columns,
                          std::span<const RowChange> changes) const {
    const std::string& table = checkedIdentifier(tableName_);
    checkShapes(table, columns, changes);
    for (size_t i = 0; i < changes.size(); ++i) {
        const ChangeStatement statement = changeStatement(
            table, columns, changes[i],
            [&](const std::string& name) { return ":\"" + blockName(i, name) + "\""; });
        const std::string rows = blockName(i, "ROWS");
        // Declared even for a change that writes nothing, so that checkChanges finds a count under
        // each number.
        block.output({rows, ColumnType::Integer}, "integer");
        // A change with nothing to write counts as its one row.
        if (statement.text.empty()) {
            block.add(":\"" + rows + "\" = 1;");
            continue;
        }
        for (const auto& read : statement.values)
            block.input(blockName(i, read.name),
                        "type of column " + table + "." + columns[read.column], *read.value);
        // row_count tells of the statement just executed, so it has to be read directly after it,
        // before the next change's statement replaces it.
        block.add(statement.text + ";\n:\"" + rows + "\" = row_count;");
    }
}

// changes has to be the number of changes given to addChanges, because each count is fetched by
// name. The check goes in order and throws at the first count other than 1.
void Provider::checkChanges(const sql::LookupRow& row, size_t changes) const {
    for (size_t i = 0; i < changes; ++i)
        checkRowsChanged(std::get<int64_t>(row.value(blockName(i, "ROWS"))), tableName_);
}

}  // namespace kel::dataset
