#include "platform/sql/connection.h"

#include "platform/core/error.h"
#include "platform/sql/attachment.h"
#include "platform/sql/client_library.h"
#include "platform/sql/named_parameters.h"
#include "platform/sql/statement.h"
#include "platform/sql/status.h"
#include "platform/sql/transaction_scope.h"

namespace kel::sql {

Connection::Connection(std::string connectionName, std::filesystem::path programFolder)
    : name_(std::move(connectionName)), programFolder_(std::move(programFolder)) {}

Connection::Connection() = default;

Connection::~Connection() = default;

ConnectionParams Connection::paramsToConnect() const {
    if (!name_.empty()) return loadNamedConnection(name_, programFolder_);
    if (!lastParams_) throw Error("Connection has no name to load its parameters from");
    return *lastParams_;
}

void Connection::connect() {
    connect(paramsToConnect());
}

void Connection::connectInBackground(std::vector<std::string> statements) {
    disconnect();
    try {
        // The entry is read here, and the client library loaded, which may set the engine's
        // environment: the attach's thread touches nothing but its own copies and the library.
        ConnectionParams params = paramsToConnect();
        ClientLibrary::load(params.clientLibrary);
        background_ = std::async(
            std::launch::async, [params = std::move(params), statements = std::move(statements)] {
                auto attachment = Attachment::attach(params);
                for (const std::string& statement : statements) {
                    const std::string serverText = parseNamedParameters(statement).text;
                    try {
                        attachment->giveBack(serverText, attachment->takeStatement(serverText));
                    } catch (const Error&) {
                        // Its query prepares it again and meets the error there.
                    }
                }
                return attachment;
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
    if (!background_.valid()) return;
    try {
        attachment_ = background_.get();
    } catch (const DatabaseError& e) {
        // A server that was restarting then may answer now: the use attaches itself, as it
        // would have without the background attach, and meets that attach's outcome.
        if (!e.isConnectionLost()) throw;
    }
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
    return open_ && open_->active();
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
    const bool inScope = inTransaction();
    if (attachment_) attachment_->requireSameDatabaseFile();
    try {
        start(attachment());
    } catch (const DatabaseError& e) {
        if (firstAttach || inScope || !e.isConnectionLost()) throw;
        connect();
        start(*attachment_);
    }
}

}  // namespace kel::sql
