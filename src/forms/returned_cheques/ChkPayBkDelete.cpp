// Deleting a returned cheque, with its voucher and issued cheque when the user says so.
#include "forms/base/failure_report.h"
#include "forms/returned_cheques/FrmChkPayBk.h"
#include "forms/returned_cheques/cheque_rows.h"
#include "forms/returned_cheques/skinned_prompts.h"
#include "platform/core/error.h"
#include "platform/sql/block.h"
#include "platform/sql/transaction_scope.h"
#include "platform/ui/busy_cursor.h"

namespace kel::forms {
namespace {

constexpr const char* kCashed = "支票已兌現不可刪除..!";
constexpr const char* kConfirmDelete = "確定刪除該筆資料.  Exit now?";
constexpr const char* kDeleteVoucherToo = "該單已轉傳票是否一並刪除傳票";
constexpr const char* kDeleteFailed = "刪除失敗..!";
constexpr const char* kDeletedMeanwhile = "此筆資料已被其他使用者刪除";

// The cheque's voucher number, empty when it has none.
std::string voucherOf(sql::Connection& connection, const std::string& id) {
    return lookUpKeys(connection.readTransaction(), Value{}, Value{id}, Value{})
        .text("MASTERBILLID");
}

}  // namespace

void TFormChkPayBk::CDS_ChkPayBeforeDelete() {
    pendingDeletion_ = {};
    if (CDS_ChkPay.fieldByName("CHK_TYPE").asString() != "0") {
        warn(bsSkinMessage1, kCashed);
        throw SilentAbort();
    }
    const std::string id = CDS_ChkPay.fieldByName("ID").asString();
    pendingDeletion_.id = id;
    if (!voucherOf(SQLConnection1, id).empty()) {
        if (!confirmed(bsSkinMessage1, kConfirmDelete)) throw SilentAbort();
        // Another user may have removed the voucher since the first look.
        const std::string voucher = voucherOf(SQLConnection1, id);
        if (voucher.empty()) {
            pendingDeletion_.issuedCheque = true;
        } else if (confirmed(bsSkinMessage1, kDeleteVoucherToo)) {
            pendingDeletion_.voucher = voucher;
            pendingDeletion_.issuedCheque = true;
        }
    }
    // The record goes: the displays follow the record current after it once, as after a move.
    display_.recordChanging();
}

void TFormChkPayBk::CDS_ChkPayAfterDelete() {
    const PendingDeletion deletion = std::exchange(pendingDeletion_, {});
    // The voucher, the issued cheque and the record leave the database together or not at all.
    bool goneAlready = false;
    try {
        const ui::BusyCursor waiting;
        sql::TransactionScope transaction(SQLConnection1);
        // One statement on the server, in this order. The cheque's row lock first, as the
        // transfer takes it: a transfer of this cheque that commits meanwhile would leave its new
        // voucher half deleted; it runs before the deletion or after it, and then finds no
        // record. A row another user holds ends the wait at the lock timeout with a reason the
        // clerk can be told. Then the vouchers and the issued cheque, the register's own
        // deletion, and the names the displays show for the record that takes its place.
        sql::Block block;
        addChequeRemoval(block, Value{deletion.id},
                         {.lock = true,
                          .vouchers = !deletion.voucher.empty(),
                          .issuedCheque = deletion.issuedCheque});
        const auto updates = CDS_ChkPay.addUpdates(block);
        int lookedUp = 0;
        const DisplayKeys keys = displayKeys(RecordDisplay::kAll, lookedUp);
        addKeyNames(block, keys.depNo, keys.sourceId, keys.accNo);
        const sql::LookupRow row = *block.run(transaction);
        // Read inside the deletion, they equal a look now: it touched only the deleted cheque's
        // rows, and any other record's vouchers are written only under its own row lock.
        display_.readWithDeletion(row);
        // Another user deleted the record first: what it would remove is theirs to decide, so
        // nothing is written, and the record stays off the list.
        goneAlready = std::get<int64_t>(row.value("CHEQUE_LOCKED")) == 0;
        if (goneAlready) {
            transaction.rollback();
            CDS_ChkPay.dropUpdates(updates);
        } else {
            try {
                CDS_ChkPay.checkUpdates(updates, row);
            } catch (const Error&) {
                // The row is there, with values another user saved since it was read.
                throw StaleRecord(false);
            }
            transaction.commit();
            CDS_ChkPay.dropUpdates(updates);
        }
    } catch (const std::exception& e) {
        // Nothing was deleted: the record is shown again, and the error box gives the reason.
        CDS_ChkPay.restoreLastDeletion();
        throw Error(reportFailure("delete", deletion.id, kDeleteFailed, e));
    }
    if (goneAlready) {
        logFailure("delete", deletion.id, kDeletedMeanwhile, StaleRecord(true));
        warn(bsSkinMessage1, kDeletedMeanwhile);
        return;
    }
    logChange("delete", deletion.id, voucherNote(deletion.voucher));
}

}  // namespace kel::forms
