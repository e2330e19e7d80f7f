#pragma once

#include <string>

#include "platform/core/error.h"

namespace kel::sql {
class Connection;
}

namespace kel::vorpane {

// The voucher a transfer wrote.
struct Voucher {
    std::string number;  // MASTERBILLID
    std::string date;    // BILL_DATE of the header and the lines
    bool replaced;       // the cheque had a voucher, now rewritten under its number and date
};

// A transfer refused because of the cheque or the books, before anything is written. The text
// is for the clerk: Traditional Chinese, naming the cheque or voucher and what to fix.
class TransferRefused : public Error {
public:
    using Error::Error;
};

// Writes the voucher of the returned cheque `chequeId` in one transaction: a header in ACC_MAST
// and two balanced lines in ACC_MAIN reversing the cheque's payment (debit the ledger account of
// its issuing bank account, credit its contra account) for its local amount to the cent.
// A cheque that has a voucher keeps that voucher's number and date and gets its rows replaced;
// otherwise the number is "V" + year and month of the change date + four digits, the next free
// one, and the date is the change date. A voucher that also books another document is left
// alone. Any failure writes nothing: TransferRefused for what the clerk can fix, another
// kel::Error for what the database reported.
Voucher transferVoucher(sql::Connection& connection, const std::string& chequeId);

// The transfer's rounding of an amount to cents, Cents::fromAmount's, as the PSQL sub-function
// "CENTS_OF(AMOUNT double precision, MOST bigint) returns bigint" of its block: null for an
// amount that is not a number or reaches (MOST + 1) / 100, otherwise the cents, which only the
// rounding may take past MOST.
extern const char* const kCentsFunction;

}  // namespace kel::vorpane
