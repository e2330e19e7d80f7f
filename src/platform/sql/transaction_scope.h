#pragma once

#include <cstdint>

namespace kel::sql {

class Connection;
class Transaction;

// A read-only transaction reads committed rows, writes nothing and holds back no garbage
// collection however long it stays open. A snapshot writes nothing either and sees the database
// as it was when it began, so that several reads agree (a count and the rows counted); it holds
// back garbage collection while it lasts.
enum class TransactionAccess { ReadWrite, ReadOnly, Snapshot };

// Work that commits all or nothing. A scope starts the connection's explicit transaction (read
// committed, record versions, wait on locks, no commit-retaining), so every statement, query
// and lookup on that connection runs inside it while it lives; commit() ends it for good, and a
// scope destroyed without commit() rolls everything back (an error unwinding past it included).
// One scope per connection at a time ("Transaction is already active"). Move-only: the scope
// that was moved from owns nothing.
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
    // Whether the scope's transaction is still the connection's open one (not committed, rolled
    // back, or lost with the connection).
    bool active() const;
    void commit();    // "No active transaction" once the scope has ended
    void rollback();  // ends the scope; nothing happens when it has already ended

private:
    void release() noexcept;

    Connection* connection_;
    // Which transaction is ours: the explicit transaction of this attachment. A connection that
    // reconnects, or a transaction ended by other means, is no longer the scope's.
    const Transaction* transaction_ = nullptr;
    uint64_t attachmentSerial_ = 0;
};

}  // namespace kel::sql
