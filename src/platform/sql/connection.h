#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/sql/connection_params.h"
#include "platform/sql/transaction_ref.h"

namespace kel::sql {

class Attachment;  // the Firebird attachment behind a connection (implementation detail)

// A database connection in the manner of the suite's named connections: connect() reloads its
// parameters from the entry connectionName of the connections file found by the program folder
// (never a login dialog).
// Every statement is given the transaction it runs in (TransactionRef): a TransactionScope the
// caller began on the connection, or one of the two the connection offers outside any.
class Connection {
public:
    Connection();
    Connection(std::string connectionName, std::filesystem::path programFolder);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& connectionName() const { return name_; }

    // Reads the named entry afresh and connects. Without a name, uses the given parameters;
    // connect() of a nameless connection reconnects with the parameters given last.
    void connect();
    void connect(const ConnectionParams& params);
    // Attaches on a thread of its own, off the caller's path, and prepares the `statements`
    // (texts with :NAME parameters) there for the queries that will run them. The connection's
    // first use waits for it and meets its failure, if any, as it would meet a failed attach of
    // its own; a server that could not be reached then is tried again by that use. A statement
    // that cannot be prepared is left to its query, which meets the error itself.
    void connectInBackground(std::vector<std::string> statements = {});
    // Waits until a background attach has ended; its outcome stays for the first use.
    void waitForBackgroundConnect() const;
    void disconnect();
    bool connected() const;

    // For statements outside any transaction of the caller's (see TransactionRef).
    TransactionRef autocommit() { return {*this, TransactionRef::Kind::Autocommit}; }
    TransactionRef readTransaction() { return {*this, TransactionRef::Kind::Read}; }

    // Whether a TransactionScope on the connection is open.
    bool inTransaction() const;

    Attachment& attachment();  // connects first when not connected

    // Begins a piece of work: `start` starts its transaction on the attachment. A connection
    // found broken there (the server was restarted) is attached again, once, and `start` runs on
    // the new attachment; nothing had been done on the broken one, so nothing is done twice.
    // While a TransactionScope is open its work would be lost unseen: no second attempt.
    void beginWork(const std::function<void(Attachment&)>& start);

private:
    friend class TransactionScope;
    ConnectionParams paramsToConnect() const;
    void takeBackgroundAttachment();

    std::string name_;
    std::filesystem::path programFolder_;
    std::unique_ptr<ConnectionParams> lastParams_;  // of a nameless connection
    std::unique_ptr<Attachment> attachment_;
    std::future<std::unique_ptr<Attachment>> background_;
    const TransactionScope* open_ = nullptr;  // the scope begun last, until it goes
};

}  // namespace kel::sql
