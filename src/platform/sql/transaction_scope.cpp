#include "platform/sql/transaction_scope.h"

#include <utility>

#include "platform/core/error.h"
#include "platform/sql/attachment.h"
#include "platform/sql/connection.h"

namespace kel::sql {

TransactionScope::TransactionScope(Connection& connection, TransactionAccess access)
    : connection_(&connection) {
    connection.beginWork([&](Attachment& attachment) {
        attachment.startTransaction(access != TransactionAccess::ReadWrite,
                                    access == TransactionAccess::Snapshot);
        transaction_ = attachment.explicitTransaction();
        attachmentSerial_ = attachment.serial();
    });
}

TransactionScope::~TransactionScope() {
    release();
}

TransactionScope::TransactionScope(TransactionScope&& other) noexcept
    : connection_(other.connection_),
      transaction_(std::exchange(other.transaction_, nullptr)),
      attachmentSerial_(other.attachmentSerial_) {}

TransactionScope& TransactionScope::operator=(TransactionScope&& other) noexcept {
    if (this != &other) {
        release();
        connection_ = other.connection_;
        transaction_ = std::exchange(other.transaction_, nullptr);
        attachmentSerial_ = other.attachmentSerial_;
    }
    return *this;
}

Connection& TransactionScope::connection() const {
    return *connection_;
}

bool TransactionScope::active() const {
    if (!transaction_ || !connection_->connected()) return false;
    auto& attachment = connection_->attachment();
    return attachment.serial() == attachmentSerial_ &&
           attachment.explicitTransaction() == transaction_;
}

void TransactionScope::commit() {
    if (!active()) throw Error("No active transaction");
    // A commit that fails leaves the transaction open, for the destructor to roll back.
    connection_->attachment().commit();
    transaction_ = nullptr;
}

void TransactionScope::rollback() {
    if (!active()) {
        transaction_ = nullptr;
        return;
    }
    transaction_ = nullptr;
    connection_->attachment().rollback();
}

void TransactionScope::release() noexcept {
    try {
        rollback();
    } catch (const Error&) {
        // A rollback that fails (a broken connection) has released the transaction anyway.
    }
}

}  // namespace kel::sql
