#pragma once

#include <firebird/Interface.h>

#include <chrono>
#include <optional>

#include "platform/sql/ref.h"

namespace kel::sql {

class Attachment;
class ClientLibrary;

// How a transaction meets locks: wait for them (optionally at most lockTimeoutSeconds in all,
// counted from its start), or fail at once.
struct TransactionOptions {
    bool waitOnLocks = true;
    int lockTimeoutSeconds = 0;  // 0: wait as long as it takes
    // A read-only read-committed transaction starts pre-committed: it holds back no garbage
    // collection however long it stays open.
    bool readOnly = false;
    // Sees the database as it was when the transaction started, so that its reads agree with one
    // another; meant for reading only.
    bool snapshot = false;
};

// One Firebird transaction: read committed, record versions, no commit-retaining; read-write
// unless the options say read-only. Destroying an active transaction rolls it back. A transaction
// may outlive its attachment (a query's own transaction when the connection closes): the attachment
// rolls it back as it ends.
class Transaction {
public:
    Transaction(Attachment& attachment, const TransactionOptions& options);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool active() const { return static_cast<bool>(handle_); }
    bool waitsOnLocks() const { return options_.waitOnLocks; }
    // When every wait of the transaction for a row that another holds has to be over: its
    // start plus the lock timeout; none without one. The server gives up each wait after a
    // second (kLockWaitSlice), so that the statement, run again meanwhile, never waits past it.
    std::optional<std::chrono::steady_clock::time_point> lockWaitDeadline() const;
    // "The transaction has ended" once committed or rolled back. A copy of the handle keeps the
    // interface, never the transaction, alive: a call through it after the end fails.
    const Ref<Firebird::ITransaction>& handle() const;

private:
    friend class Attachment;
    // Called by the attachment that is ending: rolls back and forgets the attachment.
    void abandon() noexcept;

    ClientLibrary& library_;
    TransactionOptions options_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    Attachment* attachment_;  // nullptr once the attachment has ended
    Ref<Firebird::ITransaction> handle_;
};

}  // namespace kel::sql
