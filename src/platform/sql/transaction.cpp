/*
 * Starts and ends one Firebird transaction. The constructor turns the options into a transaction
 * parameter block, starts the transaction from it and enlists with the attachment, so that an
 * attachment that ends first can have it rolled back through abandon(). From then on handle_
 * carries the state: while it is set the transaction is active, and once it is empty commit() and
 * handle() throw while rollback() does nothing.
 */
#include "platform/sql/transaction.h"

#include "platform/core/error.h"
#include "platform/sql/attachment.h"
#include "platform/sql/client_library.h"
#include "platform/sql/status.h"

namespace kel::sql {

Transaction::Transaction(Attachment& attachment, const TransactionOptions& options)
    : library_(attachment.library()), options_(options), attachment_(&attachment) {
    Status status(library_);
    Ref tpb(library_.util()->getXpbBuilder(status.get(), Firebird::IXpbBuilder::TPB, nullptr, 0));
    status.check();
    if (options.snapshot) {
        tpb->insertTag(status.get(), isc_tpb_concurrency);
    } else {
        tpb->insertTag(status.get(), isc_tpb_read_committed);
        tpb->insertTag(status.get(), isc_tpb_rec_version);
    }
    tpb->insertTag(status.get(), options.readOnly ? isc_tpb_read : isc_tpb_write);
    tpb->insertTag(status.get(), options.waitOnLocks ? isc_tpb_wait : isc_tpb_nowait);
    // The server gets the one-second slice, not the whole timeout: with lockTimeoutSeconds = 10 it
    // gives up a wait after about 1 s, and runRetryingAfterLockWait() repeats the statement within
    // the deadline of start + 10 s.
    if (options.waitOnLocks && options.lockTimeoutSeconds > 0)
        tpb->insertInt(status.get(), isc_tpb_lock_timeout, kLockWaitSlice.count());
    status.check();
    const unsigned length = tpb->getBufferLength(status.get());
    const unsigned char* block = tpb->getBuffer(status.get());
    status.check();
    handle_ = Ref(attachment.handle()->startTransaction(status.get(), length, block));
    status.check();
    // Enlisting comes last because a constructor that throws runs no destructor: enlisted earlier,
    // a failed start would leave the attachment pointing at a dead object.
    attachment.enlist(this);
}

Transaction::~Transaction() {
    abandon();
}

void Transaction::abandon() noexcept {
    // Clearing attachment_ makes a second call harmless: when the destructor runs after the
    // attachment has ended, there is nothing left to delist from.
    if (attachment_) attachment_->delist(this);
    attachment_ = nullptr;
    try {
        rollback();
    } catch (const Error&) {
        // A transaction of a broken connection cannot roll back; its interface is released.
    }
}

std::optional<std::chrono::steady_clock::time_point> Transaction::lockWaitDeadline() const {
    if (!options_.waitOnLocks || options_.lockTimeoutSeconds <= 0) return std::nullopt;
    return started_ + std::chrono::seconds(options_.lockTimeoutSeconds);
}

const Ref<Firebird::ITransaction>& Transaction::handle() const {
    if (!handle_) throw Error("The transaction has ended");
    return handle_;
}

void Transaction::commit() {
    if (!handle_) throw Error("The transaction has ended");
    Status status(library_);
    handle_.end([](auto* transaction, auto* s) { transaction->commit(s); }, status.get());
    status.check();
}

void Transaction::rollback() {
    if (!handle_) return;
    Status status(library_);
    handle_.end([](auto* transaction, auto* s) { transaction->rollback(s); }, status.get());
    handle_.reset();  // a failed rollback ends the transaction all the same
    status.check();
}

}  // namespace kel::sql
