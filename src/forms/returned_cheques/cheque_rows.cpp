#include "forms/returned_cheques/cheque_rows.h"

#include <vector>

#include "platform/sql/lookup.h"
#include "platform/sql/query.h"

namespace kel::forms {

void lockReturnedCheque(sql::Connection& connection, const Value& id) {
    sql::run(connection, "update CHKPAYBK set ID = ID where ID = :ID", {{"ID", id}});
}

void removeVouchersOf(sql::Connection& connection, const Value& id) {
    std::vector<Value> numbers;
    sql::Query voucherNumbers(connection);
    voucherNumbers.setSql(
        "select distinct MASTERBILLID from ACC_MAIN where SOURCE_ID = :ID and SOURCE_FLAG = 'Y' "
        "and MASTERBILLID is not null");
    voucherNumbers.bind("ID", id);
    for (voucherNumbers.open(); !voucherNumbers.eof(); voucherNumbers.next())
        numbers.push_back(voucherNumbers.value(0));
    voucherNumbers.close();
    for (const Value& number : numbers) removeVoucher(connection, number, id);
}

void removeVoucher(sql::Connection& connection, const Value& number, const Value& id) {
    sql::run(connection,
             "delete from ACC_MAIN where MASTERBILLID = :MASTERBILLID and SOURCE_ID = :ID and "
             "SOURCE_FLAG = 'Y'",
             {{"MASTERBILLID", number}, {"ID", id}});
    sql::run(connection,
             "delete from ACC_MAST where MASTERBILLID = :MASTERBILLID and not exists (select 1 "
             "from ACC_MAIN where MASTERBILLID = :MASTERBILLID)",
             {{"MASTERBILLID", number}});
}

}  // namespace kel::forms
