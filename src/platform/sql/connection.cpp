#include "platform/sql/connection.h"

#include "platform/core/error.h"
#include "platform/sql/attachment.h"

namespace kel::sql {

Connection::Connection(std::string connectionName) : name_(std::move(connectionName)) {}

Connection::~Connection() = default;

void Connection::connect() {
    if (!name_.empty()) return connect(loadNamedConnection(name_));
    if (!lastParams_) throw Error("Connection has no name to load its parameters from");
    disconnect();
    attachment_ = Attachment::attach(*lastParams_);
}

void Connection::connect(const ConnectionParams& params) {
    disconnect();
    attachment_ = Attachment::attach(params);
    if (name_.empty()) lastParams_ = std::make_unique<ConnectionParams>(params);
}

void Connection::disconnect() {
    attachment_.reset();
}

bool Connection::connected() const {
    return attachment_ != nullptr;
}

void Connection::startTransaction() {
    attachment().startTransaction();
}

void Connection::commit() {
    if (!inTransaction()) throw Error("No active transaction");
    attachment_->commit();
}

void Connection::rollback() {
    if (!inTransaction()) throw Error("No active transaction");
    attachment_->rollback();
}

bool Connection::inTransaction() const {
    return attachment_ && attachment_->explicitTransaction() != nullptr;
}

void Connection::executeDirect(const std::string& sqlText) {
    attachment().executeDirect(sqlText);
}

Attachment& Connection::attachment() {
    if (!attachment_) connect();
    return *attachment_;
}

}  // namespace kel::sql
