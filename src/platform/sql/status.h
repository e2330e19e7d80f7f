#pragma once

#include <firebird/Interface.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/core/error.h"
#include "platform/sql/ref.h"

namespace kel::sql {

class ClientLibrary;

// An error the database reported: its text as the server formats it, and its error codes so
// that callers can recognise the conditions they handle (update conflicts).
class DatabaseError : public Error {
public:
    DatabaseError(const std::string& text, std::vector<intptr_t> codes)
        : Error(text), codes_(std::move(codes)) {}
    bool hasCode(intptr_t code) const;
    // A row changed or deleted by a transaction that committed while this statement waited for
    // it.
    bool isUpdateConflict() const;
    // A row another transaction still held when the lock timeout ran out.
    bool isLockTimeout() const;
    // This failure, known to be a wait that ran out of time (the engine reports a row held past
    // the lock timeout as an update conflict).
    DatabaseError asLockTimeout() const;
    // The connection to the server broke (the server stopped, the network failed): the
    // attachment is of no further use.
    bool isConnectionLost() const;

private:
    std::vector<intptr_t> codes_;
};

// Runs a statement; when it waited on locks, runs it again after each update conflict, until
// the lock timeout has passed since the first attempt (0: no limit). Firebird reports a row that
// a committed transaction changed or deleted while the statement waited for its lock as an
// update conflict (a deletion as "cannot update erased record"); once the lock is gone, the
// statement succeeds when run again in the same transaction, finding the row as it is now. Writers
// queued on one row each meet one conflict per writer ahead of them. A row held past the lock
// timeout is reported the same way: the conflict that ends the last attempt is a lock time-out.
// The last attempt may start just before the limit, so the whole wait stays under twice the
// lock timeout.
template <typename Run>
void runRetryingAfterLockWait(bool waitOnLocks, int lockTimeoutSeconds, Run run) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(lockTimeoutSeconds);
    for (;;) {
        try {
            run();
            return;
        } catch (const DatabaseError& e) {
            if (!waitOnLocks || !e.isUpdateConflict()) throw;
            if (lockTimeoutSeconds > 0 && std::chrono::steady_clock::now() >= deadline)
                throw e.asLockTimeout();
        }
    }
}

// The status vector of Firebird calls, and the one place where a failed call becomes an
// exception: call the API with get(), then check().
class Status {
public:
    explicit Status(ClientLibrary& library);
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* get() { return &wrapper_; }
    // Throws DatabaseError with the server's text when the last call failed; clears the status.
    void check();
    // The failure as an exception without throwing it (for callers that must clean up first).
    DatabaseError error();
    bool failed() const { return wrapper_.getState() & Firebird::IStatus::STATE_ERRORS; }
    void clear() { wrapper_.init(); }

private:
    ClientLibrary& library_;
    Ref<Firebird::IStatus> status_;
    Firebird::CheckStatusWrapper wrapper_;
};

}  // namespace kel::sql
