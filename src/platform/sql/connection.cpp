#include "platform/sql/connection.h"

#include "platform/core/error.h"
#include "platform/sql/attachment.h"
#include "platform/sql/status.h"

namespace kel::sql {

Connection::Connection(std::string connectionName, std::filesystem::path programFolder)
    : name_(std::move(connectionName)), programFolder_(std::move(programFolder)) {}

Connection::Connection() = default;

Connection::~Connection() = default;

void Connection::connect() {
    if (!name_.empty()) return connect(loadNamedConnection(name_, programFolder_));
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

bool Connection::inTransaction() const {
    return attachment_ && attachment_->explicitTransaction() != nullptr;
}

void Connection::executeDirect(const std::string& sqlText) {
    if (inTransaction()) return attachment_->executeDirect(sqlText);
    std::unique_ptr<Transaction> own;
    beginWork([&own](Attachment& attachment) {
        own = std::make_unique<Transaction>(attachment, attachment.transactionOptions());
    });
    attachment_->executeDirect(*own, sqlText);
    own->commit();
}

Attachment& Connection::attachment() {
    if (!attachment_) connect();
    return *attachment_;
}

void Connection::beginWork(const std::function<void(Attachment&)>& start) {
    const bool firstAttach = !attachment_;
    const bool inExplicitTransaction = inTransaction();
    try {
        start(attachment());
    } catch (const DatabaseError& e) {
        if (firstAttach || inExplicitTransaction || !e.isConnectionLost()) throw;
        connect();
        start(*attachment_);
    }
}

}  // namespace kel::sql
