#pragma once

#include <cstdint>
#include <string>

namespace kel::sql {
class Connection;
}

namespace kel::vorpane {

// An amount in whole cents, rounded half away from zero as its shortest decimal text reads
// (1.005 is 101 cents, though the double is a little below 1.005).
int64_t toCents(double amount);

// The voucher a transfer wrote.
struct Voucher {
    std::string number;  // MASTERBILLID
    bool replaced;       // the cheque had a voucher, now rewritten under its number
};

// Writes the voucher of the returned cheque `chequeId` in one transaction: a header in ACC_MAST
// and two balanced lines in ACC_MAIN (debit the cheque's contra account, credit the ledger
// account of its issuing bank account). A cheque that has a voucher keeps its number and gets
// its rows replaced; otherwise the number is "V" + year and month of the change date + four
// digits, the next free one. Any failure writes nothing and throws kel::Error with the reason.
Voucher transferVoucher(sql::Connection& connection, const std::string& chequeId);

}  // namespace kel::vorpane
