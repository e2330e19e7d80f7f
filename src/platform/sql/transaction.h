#pragma once

#include <firebird/Interface.h>

namespace kel::sql {

class Attachment;
class ClientLibrary;

// How a transaction meets locks: wait for them (optionally at most lockTimeoutSeconds), or fail
// at once.
struct TransactionOptions {
    bool waitOnLocks = true;
    int lockTimeoutSeconds = 0;  // 0: wait as long as it takes
};

// One Firebird transaction: read committed, record versions, no commit-retaining. Destroying an
// active transaction rolls it back.
class Transaction {
public:
    Transaction(Attachment& attachment, const TransactionOptions& options);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool active() const { return handle_ != nullptr; }
    Firebird::ITransaction* handle() const { return handle_; }

private:
    ClientLibrary& library_;  // not the attachment: a transaction may outlive it
    Firebird::ITransaction* handle_ = nullptr;
};

}  // namespace kel::sql
