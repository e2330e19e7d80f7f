#include "platform/sql/query.h"

#include <algorithm>
#include <functional>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/sql/attachment.h"
#include "platform/sql/connection.h"
#include "platform/sql/named_parameters.h"
#include "platform/sql/statement.h"
#include "platform/sql/status.h"
#include "platform/sql/transaction.h"
#include "platform/sql/transaction_scope.h"

namespace kel::sql {

struct Query::Impl {
    explicit Impl(Connection& c) : connection(c) {}

    Connection& connection;
    NamedParameters parsed;
    std::vector<std::string> names;           // distinct parameter names
    std::vector<std::optional<Value>> bound;  // per distinct name; text in CP950
    std::vector<size_t> nameOfSlot;           // per "?": index into names
    std::vector<Value> slotValues;            // reused between executions
    std::unique_ptr<Statement> statement;
    std::unique_ptr<Transaction> own;  // the statement's own transaction, if any
    bool active = false;
    bool eof = true;
    std::optional<std::vector<ColumnInfo>> unpreparedRow;  // set for an unprepared statement

    Statement& prepared(Attachment& attachment) {
        if (!statement || statement->attachmentSerial() != attachment.serial()) {
            statement.reset();  // of an earlier attachment
            statement = unpreparedRow
                            ? std::make_unique<Statement>(attachment, parsed.text,
                                                          nameOfSlot.size(), *unpreparedRow)
                            : attachment.takeStatement(parsed.text);
        }
        return *statement;
    }

    // Hands the statement back to its attachment for the next query of the same text; one of a
    // closed or reopened connection just goes.
    void releaseStatement() noexcept {
        if (statement && !statement->unprepared() && connection.connected() &&
            connection.attachment().serial() == statement->attachmentSerial())
            connection.attachment().giveBack(parsed.text, std::move(statement));
        statement.reset();
    }

    const std::vector<Value>& values() {
        slotValues.resize(nameOfSlot.size());
        for (size_t i = 0; i < nameOfSlot.size(); ++i) {
            const auto& value = bound[nameOfSlot[i]];
            if (!value) throw Error(format("No value for parameter '%s'", names[nameOfSlot[i]]));
            slotValues[i] = *value;
        }
        return slotValues;
    }

    // The caller's transaction; outside one, the attachment's read transaction for a read, else
    // a new one of the statement's own.
    Transaction& transaction(Attachment& attachment, const Statement& statement,
                             const TransactionRef& in) {
        if (const TransactionScope* scope = in.scope()) return scope->transaction();
        if (in.onlyReads() || statement.onlyReads()) return attachment.readTransaction();
        own = std::make_unique<Transaction>(attachment, attachment.transactionOptions());
        return *own;
    }

    // Runs the statement, prepared on the connection's attachment, in the transaction given.
    // A connection found broken meanwhile is attached again and the statement run once more
    // (Connection::beginWork): outside a caller's transaction nothing of the first run was
    // committed, and within one there is no second run.
    void run(const TransactionRef& in, const std::function<void(Statement&, Transaction&)>& work) {
        if (&in.connection() != &connection)
            throw Error("The transaction belongs to another connection");
        connection.beginWork([&](Attachment& attachment) {
            auto& statement = prepared(attachment);
            try {
                work(statement, transaction(attachment, statement, in));
            } catch (...) {
                own.reset();  // rolls back
                throw;
            }
        });
    }

    void commitOwn() {
        if (!own) return;
        auto ending = std::move(own);
        // A transaction rolled back when its connection closed has nothing left to commit.
        if (ending->active()) ending->commit();
    }

    const Statement& row() const {
        if (!active || eof) throw Error("No current record");
        return *statement;
    }
};

Query::Query(Connection& connection) : impl_(std::make_unique<Impl>(connection)) {}

Query::~Query() {
    try {
        close();
    } catch (const Error&) {
        // A failed commit of a finished read changes nothing; the transaction ends regardless.
    }
    impl_->releaseStatement();
}

void Query::setSql(std::string text) {
    close();
    // The same text again keeps its prepared statement; only the bound values start afresh.
    if (impl_->statement && text == sql_) {
        impl_->bound.assign(impl_->names.size(), std::nullopt);
        return;
    }
    impl_->releaseStatement();
    impl_->unpreparedRow.reset();
    sql_ = std::move(text);
    impl_->parsed = parseNamedParameters(sql_);
    impl_->names.clear();
    impl_->nameOfSlot.clear();
    for (const auto& name : impl_->parsed.names) {
        auto it = std::find(impl_->names.begin(), impl_->names.end(), name);
        if (it == impl_->names.end()) it = impl_->names.insert(impl_->names.end(), name);
        impl_->nameOfSlot.push_back(static_cast<size_t>(it - impl_->names.begin()));
    }
    impl_->bound.assign(impl_->names.size(), std::nullopt);
}

void Query::setUnprepared(std::vector<ColumnInfo> row) {
    close();
    impl_->releaseStatement();
    impl_->unpreparedRow = std::move(row);
}

void Query::bind(std::string_view name, const Value& value) {
    auto upper = upperAscii(name);
    auto it = std::find(impl_->names.begin(), impl_->names.end(), upper);
    if (it == impl_->names.end())
        throw Error(format("Parameter '%s' not found", std::string(name)));
    auto& slot = impl_->bound[it - impl_->names.begin()];
    if (auto* text = std::get_if<std::string>(&value))
        slot = Value(isAscii(*text) ? *text : fromUtf8(*text));
    else if (auto* bytes = std::get_if<Cp950Text>(&value))
        slot = Value(bytes->bytes);
    else
        slot = value;
}

void Query::open(const TransactionRef& in) {
    close();
    const auto& values = impl_->values();
    try {
        // The first row is part of the retried work: a server sees a deferred execution only
        // when the first rows are fetched.
        impl_->run(in, [&](Statement& statement, Transaction& transaction) {
            // A block that writes and returns its row runs at the first fetch: it meets locks
            // there, as a write does at its execution.
            runRetryingAfterLockWait(transaction.waitsOnLocks(), transaction.lockWaitDeadline(),
                                     [&] {
                                         statement.open(transaction, values);
                                         impl_->active = true;
                                         impl_->eof = false;
                                         next();
                                     });
        });
    } catch (...) {
        impl_->active = false;
        impl_->eof = true;
        impl_->own.reset();  // rolls back
        throw;
    }
}

bool Query::active() const {
    return impl_->active;
}

bool Query::eof() const {
    return impl_->eof;
}

void Query::next() {
    if (!impl_->active) throw Error("Query is not open");
    if (impl_->eof) return;
    // The rows of a connection that was closed (or reopened) since are gone.
    auto& connection = impl_->connection;
    if (!connection.connected() ||
        connection.attachment().serial() != impl_->statement->attachmentSerial()) {
        impl_->eof = true;
        impl_->statement->closeCursor();
        impl_->own.reset();
        throw Error("The connection of the query was closed");
    }
    bool row;
    try {
        row = impl_->statement->fetch();
    } catch (...) {
        impl_->eof = true;
        impl_->own.reset();
        throw;
    }
    if (!row) {
        impl_->eof = true;
        // The rows are all read: end the statement's own transaction now rather than holding it
        // as long as the query stays open.
        impl_->commitOwn();
    }
}

void Query::close() {
    if (!impl_->active) return;
    impl_->active = false;
    impl_->eof = true;
    if (impl_->statement) impl_->statement->closeCursor();
    impl_->commitOwn();
}

int64_t Query::execute(const TransactionRef& in) {
    close();
    const auto& values = impl_->values();
    int64_t changed = 0;
    impl_->run(in, [&](Statement& statement, Transaction& transaction) {
        statement.execute(transaction, values);
        changed = statement.affectedRecords();
    });
    impl_->commitOwn();
    return changed;
}

void Query::run(const TransactionRef& in) {
    close();
    const auto& values = impl_->values();
    impl_->run(in, [&](Statement& statement, Transaction& transaction) {
        statement.execute(transaction, values);
    });
    impl_->commitOwn();
}

std::string Query::plan() {
    std::string plan;
    impl_->connection.beginWork(
        [&](Attachment& attachment) { plan = impl_->prepared(attachment).plan(); });
    return plan;
}

const std::vector<ColumnInfo>& Query::columns() const {
    static const std::vector<ColumnInfo> none;
    return impl_->statement ? impl_->statement->columns() : none;
}

int Query::columnIndex(std::string_view name) const {
    // Compared in place: a dataset maps each of its fields to a column at every open.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    auto sameName = [&](std::string_view column) {
        return std::ranges::equal(column, name,
                                  [&](char a, char b) { return upper(a) == upper(b); });
    };
    const auto& all = columns();
    for (size_t i = 0; i < all.size(); ++i)
        if (sameName(all[i].name)) return static_cast<int>(i);
    return -1;
}

bool Query::isNull(int column) const {
    return impl_->row().isNull(column);
}

std::string_view Query::rawText(int column) const {
    return impl_->row().rawText(column);
}

std::string Query::text(int column) const {
    return impl_->row().text(column);
}

int64_t Query::integer(int column) const {
    return impl_->row().integer(column);
}

double Query::real(int column) const {
    return impl_->row().real(column);
}

Value Query::value(int column) const {
    return impl_->row().value(column);
}

Value Query::value(std::string_view name) const {
    int index = columnIndex(name);
    if (index < 0) throw Error(format("Field '%s' not found", std::string(name)));
    return value(index);
}

std::string Query::text(std::string_view name) const {
    int index = columnIndex(name);
    if (index < 0) throw Error(format("Field '%s' not found", std::string(name)));
    return text(index);
}

}  // namespace kel::sql
