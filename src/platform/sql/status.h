#pragma once

#include <firebird/Interface.h>

#include <chrono>
#include <cstdint>
#include <optional>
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
    // A row would take a key, or a value of a unique index, that another row holds.
    bool isDuplicateKey() const;
    // The connection to the server broke (the server stopped, the network failed): the
    // attachment is of no further use.
    bool isConnectionLost() const;
    // A lost connection in the clerk's words; any other failure as the server put it.
    std::string clerkMessage() const override;

private:
    std::vector<intptr_t> codes_;
};

// How long the server lets one run of a statement wait for a row that another transaction holds
// (isc_tpb_lock_timeout) in a transaction with a lock timeout.
constexpr std::chrono::seconds kLockWaitSlice{1};

// Runs a statement of a transaction that waits on locks, and runs it again after each update
// conflict until the transaction's lock-wait deadline (none: no limit). Firebird reports a row
// that a committed transaction changed or deleted while the statement waited for its lock as an
// update conflict (a deletion as "cannot update erased record"); once the lock is gone, the
// statement succeeds when run again in the same transaction, finding the row as it is now. A
// row still held when a run's slice of waiting (kLockWaitSlice) ends is reported the same way,
// or as a lock time-out: the statement waits again. A run waits for up to two slices (the
// server counts whole seconds), so none starts within a slice of the deadline: every wait of
// the transaction ends within its lock timeout and one slice from its start, and the failure
// that ends it is a lock time-out.
template <typename Run>
void runRetryingAfterLockWait(bool waitOnLocks,
                              std::optional<std::chrono::steady_clock::time_point> deadline,
                              Run run) {
    for (;;) {
        try {
            run();
            return;
        } catch (const DatabaseError& e) {
            if (!waitOnLocks || !(e.isUpdateConflict() || e.isLockTimeout())) throw;
            if (deadline && std::chrono::steady_clock::now() + kLockWaitSlice > *deadline)
                throw e.isLockTimeout() ? e : e.asLockTimeout();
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
