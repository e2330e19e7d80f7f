#pragma once

#include <string>

#include "platform/core/value.h"
#include "platform/sql/lookup.h"

namespace kel::sql {
class Block;
}

namespace kel::forms {

// The names of a record's keys, in one statement: one row of DEP_NAME (the department DEP_NO),
// MASTERBILLID and REMARK (the first voucher line of the cheque SOURCE_ID) and ACC_NAME (the
// ledger account ACC_NO). A null key finds nothing, so a caller asks only for what it needs.
sql::LookupRow lookUpKeys(sql::Connection& connection, const Value& depNo, const Value& sourceId,
                          const Value& accNo);

// What the window reads as it opens, in one statement: the names of the first record's keys as
// lookUpKeys gives them, the same names prefixed "NEW_" for the keys a new record takes
// (`newDepNo`, no cheque, `newAccNo`), and FORM_NAME when the window `formName` is registered in
// SYS_FORMDATA.
sql::LookupRow lookUpOpening(sql::Connection& connection, const Value& depNo, const Value& sourceId,
                             const Value& accNo, const Value& newDepNo, const Value& newAccNo,
                             const Value& formName);

// The same names as outputs of `block` (DEP_NAME, MASTERBILLID, REMARK, ACC_NAME, each after
// `prefix`), read where the block stands, for an action that shows them after what it wrote.
void addKeyNames(sql::Block& block, const Value& depNo, const Value& sourceId, const Value& accNo,
                 const std::string& prefix = {});

// What the window's save, unlink and delete write about one cheque's rows, inside the
// transaction open on the connection.

// Locks the cheque's CHKPAYBK row until the transaction ends, as the voucher transfer does
// before it reads or writes the voucher: a transfer of the same cheque then runs wholly before
// or wholly after.
void lockReturnedCheque(sql::Connection& connection, const Value& id);

// What removeChequeRows does, in this order.
struct ChequeRemoval {
    bool lock = false;          // lock the cheque's CHKPAYBK row, as lockReturnedCheque does
    bool vouchers = false;      // remove every voucher of the cheque
    bool issuedCheque = false;  // delete the issued cheque (CHKPAY)
};

// Adds the removal to `block`. Every voucher goes by its number: the numbers are read once, then
// the cheque's lines and, once no line is left, the header of each number go (a delete by
// subquery would scan the whole header table).
void addChequeRemoval(sql::Block& block, const Value& id, ChequeRemoval removal);
// Runs the removal on its own, as one statement on the server.
void removeChequeRows(sql::Connection& connection, const Value& id, ChequeRemoval removal);

// Removes the cheque's lines of one voucher number, and its header once no line is left: lines
// that another document keeps under the same number keep their header.
void removeVoucher(sql::Connection& connection, const Value& number, const Value& id);

}  // namespace kel::forms
