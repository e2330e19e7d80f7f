#include "platform/sql/transaction.h"

#include "platform/core/error.h"
#include "platform/sql/attachment.h"
#include "platform/sql/client_library.h"
#include "platform/sql/status.h"

namespace kel::sql {

Transaction::Transaction(Attachment& attachment, const TransactionOptions& options)
    : library_(attachment.library()), attachment_(&attachment) {
    Status status(attachment.library());
    auto* tpb = attachment.library().util()->getXpbBuilder(status.get(), Firebird::IXpbBuilder::TPB,
                                                           nullptr, 0);
    status.check();
    tpb->insertTag(status.get(), isc_tpb_read_committed);
    tpb->insertTag(status.get(), isc_tpb_rec_version);
    tpb->insertTag(status.get(), options.readOnly ? isc_tpb_read : isc_tpb_write);
    tpb->insertTag(status.get(), options.waitOnLocks ? isc_tpb_wait : isc_tpb_nowait);
    if (options.waitOnLocks && options.lockTimeoutSeconds > 0)
        tpb->insertInt(status.get(), isc_tpb_lock_timeout, options.lockTimeoutSeconds);
    if (status.failed()) {
        tpb->dispose();
        status.check();
    }
    handle_ = attachment.handle()->startTransaction(
        status.get(), tpb->getBufferLength(status.get()), tpb->getBuffer(status.get()));
    tpb->dispose();
    status.check();
    attachment.enlist(this);
}

Transaction::~Transaction() {
    abandon();
}

void Transaction::abandon() noexcept {
    if (attachment_) attachment_->delist(this);
    attachment_ = nullptr;
    if (!handle_) return;
    Status status(library_);
    handle_->rollback(status.get());
    // A transaction of a broken connection cannot roll back; the handle is released anyway.
    if (status.failed()) handle_->release();
    handle_ = nullptr;
}

Firebird::ITransaction* Transaction::handle() const {
    if (!handle_) throw Error("The transaction has ended");
    return handle_;
}

void Transaction::commit() {
    if (!handle_) throw Error("The transaction has ended");
    Status status(library_);
    handle_->commit(status.get());
    status.check();
    handle_ = nullptr;  // commit released the interface
}

void Transaction::rollback() {
    if (!handle_) return;
    Status status(library_);
    handle_->rollback(status.get());
    if (status.failed()) {
        handle_->release();
        handle_ = nullptr;
        status.check();
    }
    handle_ = nullptr;
}

}  // namespace kel::sql
