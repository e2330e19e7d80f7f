#pragma once

#include <memory>

#include "platform/sql/transaction_ref.h"

namespace kel::sql {

class Connection;
class Transaction;

// A read-only transaction reads committed rows, writes nothing and holds back no garbage
// collection however long it stays open. A snapshot writes nothing either and sees the database
// as it was when it began, so that several reads agree (a count and the rows counted); it holds
// back garbage collection while it lasts.
enum class TransactionAccess { ReadWrite, ReadOnly, Snapshot };

// Work that commits all or nothing: a transaction on the connection (read committed, record
// versions, wait on locks, no commit-retaining) that the statements given it run in. commit()
// ends it for good, and a scope destroyed without commit() rolls everything back (an error
// unwinding past it included). One scope per connection at a time ("Transaction is already
// active"), so that a connection found broken is attached again only between pieces of work.
// Move-only: the scope that was moved from owns nothing.
//
// Code that takes a TransactionScope* (Provider::apply) runs its statements in the caller's
// transaction and leaves commit and rollback to the caller.
class TransactionScope {
public:
    explicit TransactionScope(Connection& connection,
                              TransactionAccess access = TransactionAccess::ReadWrite);
    ~TransactionScope();
    TransactionScope(TransactionScope&& other) noexcept;
    TransactionScope& operator=(TransactionScope&& other) noexcept;
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

    Connection& connection() const;
    // Whether the transaction is still open (not committed, rolled back, or lost with the
    // connection).
    bool active() const;
    void commit();    // "No active transaction" once the scope has ended
    void rollback();  // ends the scope; nothing happens when it has already ended

    // The open transaction, for a statement to run in; "No active transaction" once ended.
    Transaction& transaction() const;

private:
    void release() noexcept;
    void takeOver(TransactionScope& other) noexcept;

    Connection* connection_;
    std::unique_ptr<Transaction> transaction_;
};

}  // namespace kel::sql
