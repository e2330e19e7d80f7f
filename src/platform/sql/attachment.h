#pragma once

#include <firebird/Interface.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/sql/connection_params.h"
#include "platform/sql/ref.h"
#include "platform/sql/transaction.h"

namespace kel::sql {

class ClientLibrary;
class Statement;

// The embedded engine's database file is no longer at its path, or another file is there now:
// work on the attachment would go to a file no other program sees, and be lost with it. The
// text is the clerk's.
class DatabaseFileChanged : public Error {
public:
    using Error::Error;
};

// One Firebird attachment to a database: through the embedded engine for a plain path, through
// a server for "host[/port]:path". The connection declares no character set, so text travels
// as the bytes stored (CP950).
class Attachment {
public:
    static std::unique_ptr<Attachment> attach(const ConnectionParams& params);
    // Creates the database file (dialect 3, no default character set) and attaches to it.
    static std::unique_ptr<Attachment> create(const ConnectionParams& params);
    // Attaches once to store params.forcedWrites in the database's header, which only the
    // database's owner may change.
    static void storeForcedWrites(const ConnectionParams& params);
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // Drops the database; the attachment ends with it.
    void dropDatabase();

    ClientLibrary& library() const { return library_; }
    const Ref<Firebird::IAttachment>& handle() const { return handle_; }
    int dialect() const { return dialect_; }
    // Distinguishes attachments over time, so that prepared statements of an earlier one are
    // never used with a later one.
    uint64_t serial() const { return serial_; }
    TransactionOptions transactionOptions() const {
        return {.waitOnLocks = waitOnLocks_, .lockTimeoutSeconds = lockTimeoutSeconds_};
    }

    // A DatabaseFileChanged when the embedded engine's file at the database's path is not the
    // one attached (removed, or replaced by a copy); nothing for a server's database.
    void requireSameDatabaseFile() const;

    // The transaction that reads outside the caller's: read-only read committed, started at
    // the first read and kept while the attachment lives. It holds back no garbage collection,
    // and a read in it costs no start or commit on the way to a server.
    Transaction& readTransaction();

    // Prepared statements kept by text for the attachment's life, so that running one again
    // costs no prepare (nor free) on the way to a server. A statement taken is the taker's
    // alone until given back; a text whose statement is taken gets a new one.
    std::unique_ptr<Statement> takeStatement(const std::string& serverText);
    void giveBack(const std::string& serverText, std::unique_ptr<Statement> statement) noexcept;

    // Runs a statement without parameters or result in the given transaction.
    void executeDirect(Transaction& transaction, const std::string& sqlText);

private:
    friend class Transaction;
    Attachment(ClientLibrary& library, Ref<Firebird::IAttachment> handle,
               const ConnectionParams& p);
    // Firebird refuses to detach while transactions are open, so the attachment knows its
    // live transactions and rolls them back when it ends.
    void enlist(Transaction* transaction) { live_.push_back(transaction); }
    void delist(Transaction* transaction) { std::erase(live_, transaction); }
    void abandonTransactions() noexcept;
    void releaseStatements() noexcept;

    ClientLibrary& library_;
    Ref<Firebird::IAttachment> handle_;
    int dialect_;
    bool waitOnLocks_;
    int lockTimeoutSeconds_;
    uint64_t serial_;
    // The embedded engine's file as attached: its path, device and inode (empty path: a server's
    // database, or a name the engine resolves itself).
    std::string file_;
    uint64_t fileDevice_ = 0, fileInode_ = 0;
    std::unique_ptr<Transaction> read_;
    std::multimap<std::string, std::unique_ptr<Statement>> statements_;
    std::vector<Transaction*> live_;
};

// Whether a database name reaches a server ("host[/port]:path") rather than a local file.
bool isServerDatabase(const std::string& database);

}  // namespace kel::sql
