#pragma once

namespace kel::sql {

class Connection;
class TransactionScope;

// Which transaction a statement runs in, named at each call: a transaction the caller began (a
// TransactionScope), or one of the two its connection offers for work outside any:
// - autocommit(): each statement runs in a transaction of its own that commits as soon as it is
//   done; a select reads in the read transaction instead, which sees the same committed rows
//   and costs no start or commit on the way to a server;
// - readTransaction(): the connection's read-only read-committed transaction, kept while it is
//   attached. It writes nothing and holds back no garbage collection however long a cursor in
//   it stays open.
// A statement run in a scope sees the scope's uncommitted work; no other does.
class TransactionRef {
public:
    // Implicit: a scope is passed where its statements run.
    TransactionRef(TransactionScope& scope);

    Connection& connection() const { return *connection_; }
    TransactionScope* scope() const { return scope_; }  // nullptr outside a caller's transaction
    bool onlyReads() const { return kind_ == Kind::Read; }

private:
    friend class Connection;
    enum class Kind { Scope, Autocommit, Read };
    TransactionRef(Connection& connection, Kind kind) : connection_(&connection), kind_(kind) {}

    Connection* connection_;
    Kind kind_;
    TransactionScope* scope_ = nullptr;
};

}  // namespace kel::sql
