/*
 * Ties a transaction to the lifetime of a scope object and keeps the connection's open_ pointing
 * at that scope. The constructor starts the transaction inside beginWork() and then registers
 * itself; commit() and rollback() give up transaction_, and release() clears open_ on destruction
 * or before a move assignment. A move carries both the transaction and the registration to the new
 * owner.
 */
#include "platform/sql/transaction_scope.h"

#include "platform/core/error.h"
#include "platform/sql/attachment.h"
#include "platform/sql/connection.h"
#include "platform/sql/transaction.h"

namespace kel::sql {

TransactionRef::TransactionRef(TransactionScope& scope)
    : connection_(&scope.connection()), kind_(Kind::Scope), scope_(&scope) {}

TransactionScope::TransactionScope(Connection& connection, TransactionAccess access)
    : connection_(&connection) {
    if (connection.inTransaction()) throw Error("Transaction is already active");
    connection.beginWork([&](Attachment& attachment) {
        auto options = attachment.transactionOptions();
        // ReadOnly gives readOnly alone, Snapshot gives readOnly and snapshot together, and
        // ReadWrite gives neither.
        options.readOnly = access != TransactionAccess::ReadWrite;
        options.snapshot = access == TransactionAccess::Snapshot;
        transaction_ = std::make_unique<Transaction>(attachment, options);
    });
    // Set only after beginWork() has returned, so a start that throws never leaves the connection
    // pointing at a scope that was not built.
    connection.open_ = this;
}

TransactionScope::~TransactionScope() {
    release();
}

void TransactionScope::takeOver(TransactionScope& other) noexcept {
    connection_ = other.connection_;
    transaction_ = std::move(other.transaction_);
    // Without this the connection would keep the address of the moved-from scope. That scope's own
    // release() then finds no transaction and an open_ that is not its own, and changes nothing.
    if (connection_->open_ == &other) connection_->open_ = this;
}

TransactionScope::TransactionScope(TransactionScope&& other) noexcept {
    takeOver(other);
}

TransactionScope& TransactionScope::operator=(TransactionScope&& other) noexcept {
    if (this != &other) {
        // Work still open in this scope is rolled back, and its connection's open_ cleared, before
        // both members are overwritten.
        release();
        takeOver(other);
    }
    return *this;
}

Connection& TransactionScope::connection() const {
    return *connection_;
}

bool TransactionScope::active() const {
    // A transaction of an attachment that has ended was rolled back with it.
    return transaction_ && transaction_->active();
}

Transaction& TransactionScope::transaction() const {
    if (!active()) throw Error("No active transaction");
    return *transaction_;
}

void TransactionScope::commit() {
    // A commit that fails leaves the transaction open, for the destructor to roll back.
    transaction().commit();
    transaction_.reset();
}

void TransactionScope::rollback() {
    // Moved out first, so that the scope has ended even when the rollback throws.
    auto ending = std::move(transaction_);
    if (ending) ending->rollback();
}

void TransactionScope::release() noexcept {
    try {
        rollback();
    } catch (const Error&) {
        // A rollback that fails (a broken connection) has released the transaction anyway.
    }
    if (connection_ && connection_->open_ == this) connection_->open_ = nullptr;
}

}  // namespace kel::sql
