#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/value.h"
#include "platform/sql/lookup.h"

namespace kel::sql {
class Block;
}

namespace kel::forms {

// The names of a record's keys, in one statement: one row of DEP_NAME (the department DEP_NO),
// MASTERBILLID and REMARK (the first voucher line of the cheque SOURCE_ID) and ACC_NAME (the
// ledger account ACC_NO). A null key finds nothing, so a caller asks only for what it needs.
sql::LookupRow lookUpKeys(const sql::TransactionRef& transaction, const Value& depNo,
                          const Value& sourceId, const Value& accNo);

// What the window reads as it opens, in one statement with what `opening` holds already: the
// names of the first record's keys as lookUpKeys gives them, and the same names prefixed "NEW_"
// for the keys a new record takes (`newDepNo`, no cheque, `newAccNo`).
sql::LookupRow lookUpOpening(sql::Block& opening, const sql::TransactionRef& transaction,
                             const Value& depNo, const Value& sourceId, const Value& accNo,
                             const Value& newDepNo, const Value& newAccNo);

// The same names as outputs of `block` (DEP_NAME, MASTERBILLID, REMARK, ACC_NAME, each after
// `prefix`), read where the block stands, for an action that shows them after what it wrote.
void addKeyNames(sql::Block& block, const Value& depNo, const Value& sourceId, const Value& accNo,
                 const std::string& prefix = {});

// A cheque number as the database compares it, without trailing blanks; whether two numbers are
// one number to the database.
std::string_view chequeNumberAsCompared(std::string_view number);
bool sameChequeNumber(std::string_view a, std::string_view b);

// What the window's save, unlink and delete write about one cheque's rows, in the transaction
// given.

// A record's CHKPAYBK row as the window read it: each column with the value read. Work that
// replaces or unlinks the record finds its row by all of them, a null matching a null, as the
// provider finds a row it changes, so that nothing another user saved or deleted since is
// overwritten or brought back.
using RowAsRead = std::vector<std::pair<std::string, Value>>;
// The condition on CHKPAYBK's columns that holds for that row alone, reading each value as
// :"<prefix><COLUMN>", the block input of that name.
std::string rowAsReadCondition(const RowAsRead& row, const std::string& prefix);
// What a block whose statement found no row as read says about it, in its output STALE
// (integer): 1 the cheque's row :"<idInput>" is there with other values, 2 it is gone.
std::string staleRowCheck(const std::string& idInput);

// What removeChequeRows does, in this order.
struct ChequeRemoval {
    // Lock the cheque's CHKPAYBK row until the transaction ends, as the voucher transfer does
    // before it reads or writes the voucher: a transfer of the same cheque then runs wholly
    // before or wholly after. The block's output CHEQUE_LOCKED (integer) is 0 when there is no
    // row to lock.
    bool lock = false;
    bool vouchers = false;      // remove every voucher of the cheque
    bool issuedCheque = false;  // delete the issued cheque (CHKPAY)
};

// Adds the removal to `block`. Every voucher goes by its number: the numbers are read once, then
// the cheque's lines and, once no line is left, the header of each number go (a delete by
// subquery would scan the whole header table).
void addChequeRemoval(sql::Block& block, const Value& id, ChequeRemoval removal);
// Runs the removal on its own, as one statement on the server.
void removeChequeRows(const sql::TransactionRef& transaction, const Value& id,
                      ChequeRemoval removal);

// In one statement: locks the cheque's row as the window read it `row`, then removes the
// cheque's lines of one voucher number, and its header once no line is left (lines that another
// document keeps under the same number keep their header). Returns the block's STALE: 0 when
// the voucher went, else what staleRowCheck says, and nothing was removed.
int unlinkVoucher(const sql::TransactionRef& transaction, const RowAsRead& row,
                  const Value& number);

}  // namespace kel::forms
