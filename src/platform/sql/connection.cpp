#include "platform/sql/connection.h"

#include "platform/core/error.h"
#include "platform/sql/attachment.h"
#include "platform/sql/status.h"

namespace kel::sql {

Connection::Connection(std::string connectionName) : name_(std::move(connectionName)) {}

Connection::~Connection() = default;

ConnectionParams Connection::paramsToConnect() const {
    if (!name_.empty()) return loadNamedConnection(name_);
    if (!lastParams_) throw Error("Connection has no name to load its parameters from");
    return *lastParams_;
}

void Connection::connect() {
    if (!name_.empty()) return connect(loadNamedConnection(name_));
    if (!lastParams_) throw Error("Connection has no name to load its parameters from");
    disconnect();
    attachment_ = Attachment::attach(*lastParams_);
}

void Connection::connectInBackground() {
    disconnect();
    try {
        // Read here: the connections file and the program's folder belong to this thread.
        background_ = std::async(std::launch::async, [params = paramsToConnect()] {
            return Attachment::attach(params);
        });
    } catch (...) {
        std::promise<std::unique_ptr<Attachment>> failed;
        failed.set_exception(std::current_exception());
        background_ = failed.get_future();
    }
}

void Connection::waitForBackgroundConnect() const {
    if (background_.valid()) background_.wait();
}

void Connection::takeBackgroundAttachment() {
    if (background_.valid()) attachment_ = background_.get();
}

void Connection::connect(const ConnectionParams& params) {
    disconnect();
    attachment_ = Attachment::attach(params);
    if (name_.empty()) lastParams_ = std::make_unique<ConnectionParams>(params);
}

void Connection::disconnect() {
    // An attach under way ends first; its attachment goes with it.
    if (background_.valid()) background_ = {};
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
    takeBackgroundAttachment();
    if (!attachment_) connect();
    return *attachment_;
}

void Connection::beginWork(const std::function<void(Attachment&)>& start) {
    // One made in the background may have broken since, like any earlier one.
    takeBackgroundAttachment();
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
