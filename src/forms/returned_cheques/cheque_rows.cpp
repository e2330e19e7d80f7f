#include "forms/returned_cheques/cheque_rows.h"

#include <utility>
#include <vector>

#include "platform/sql/lookup.h"
#include "platform/sql/query.h"

namespace kel::forms {

sql::LookupRow lookUpKeys(sql::Connection& connection, const Value& depNo, const Value& sourceId,
                          const Value& accNo) {
    // Each lookup is a derived table of its own first row, joined to the one row of
    // RDB$DATABASE: one round trip to the server for all three, and one text to keep prepared.
    auto row = sql::lookupFirst(
        connection,
        "select d.DEP_NAME, v.MASTERBILLID, v.REMARK, k.ACC_NAME from RDB$DATABASE\n"
        "left join (select first 1 DEP_NAME from ACC_DEPART where DEP_NO = :DEP_NO) d on 1 = 1\n"
        "left join (select first 1 MASTERBILLID, REMARK from ACC_MAIN\n"
        "where SOURCE_ID = :SOURCE_ID and SOURCE_FLAG = 'Y') v on 1 = 1\n"
        "left join (select first 1 ACC_NAME from ACC_KIND where ACC_NO = :ACC_NO) k on 1 = 1",
        {{"DEP_NO", depNo}, {"SOURCE_ID", sourceId}, {"ACC_NO", accNo}});
    return std::move(*row);
}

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
