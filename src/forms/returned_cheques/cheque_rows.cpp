/*
 * Reads the names behind a returned cheque's keys, and locks or deletes the rows that hang on it.
 * The functions keep no state and none commits, so their writes stand or fall with the caller's
 * transaction. Voucher deletions touch only lines with SOURCE_FLAG 'Y' and take a header only
 * after its last line.
 */
#include "forms/returned_cheques/cheque_rows.h"

#include <utility>
#include <vector>

#include "data/schema.h"
#include "platform/sql/lookup.h"
#include "platform/sql/query.h"

namespace kel::forms {

// The left joins on 1 = 1 keep the single base row even when a lookup finds nothing. With a null
// sourceId, for example, MASTERBILLID and REMARK come back null while DEP_NAME and ACC_NAME are
// still filled. The result columns must stay in the order of the select list.
sql::LookupRow lookUpKeys(sql::Connection& connection, const Value& depNo, const Value& sourceId,
                          const Value& accNo) {
    // Each lookup is a derived table of its own first row, joined to the one row of
    // RDB$DATABASE: one round trip to the server for all three, the first time too (unprepared).
    auto row = sql::readUnprepared(
        connection,
        "select d.DEP_NAME, v.MASTERBILLID, v.REMARK, k.ACC_NAME from RDB$DATABASE\n"
        "left join (select first 1 DEP_NAME from ACC_DEPART where DEP_NO = :DEP_NO) d on 1 = 1\n"
        "left join (select first 1 MASTERBILLID, REMARK from ACC_MAIN\n"
        "where SOURCE_ID = :SOURCE_ID and SOURCE_FLAG = 'Y') v on 1 = 1\n"
        "left join (select first 1 ACC_NAME from ACC_KIND where ACC_NO = :ACC_NO) k on 1 = 1",
        {data::resultColumn("ACC_DEPART", "DEP_NAME"),
         data::resultColumn("ACC_MAIN", "MASTERBILLID"), data::resultColumn("ACC_MAIN", "REMARK"),
         data::resultColumn("ACC_KIND", "ACC_NAME")},
        {{"DEP_NO", depNo}, {"SOURCE_ID", sourceId}, {"ACC_NO", accNo}});
    // Needs no check for a missing row, since RDB$DATABASE supplies one even when all three
    // lookups fail.
    return std::move(*row);
}

void lockReturnedCheque(sql::Connection& connection, const Value& id) {
    // Writing the ID back unchanged alters no data but makes the server hold the row against other
    // writers. An ID without a row locks nothing.
    sql::run(connection, "update CHKPAYBK set ID = ID where ID = :ID", {{"ID", id}});
}

// The lock comes first so that no transfer slips in before the vouchers are read. If cheques A and
// B both have lines under one number, removing A deletes only A's lines and the header stays for
// B.
void removeChequeRows(sql::Connection& connection, const Value& id, ChequeRemoval removal) {
    // The block's own variables are written :"NAME"; :NAME are its parameters. It runs once
    // per deletion or save: unprepared, it costs one round trip.
    sql::runUnprepared(
        connection,
        "execute block (ID type of column CHKPAYBK.ID = :ID, LOCK_ROW smallint = :LOCK_ROW,\n"
        "VOUCHERS smallint = :VOUCHERS, ISSUED_CHEQUE smallint = :ISSUED_CHEQUE)\n"
        "as\n"
        "declare NUMBER type of column ACC_MAIN.MASTERBILLID;\n"
        "begin\n"
        "if (:\"LOCK_ROW\" = 1) then\n"
        "update CHKPAYBK set ID = ID where ID = :\"ID\";\n"
        "if (:\"VOUCHERS\" = 1) then\n"
        "for select distinct MASTERBILLID from ACC_MAIN\n"
        "where SOURCE_ID = :\"ID\" and SOURCE_FLAG = 'Y' and MASTERBILLID is not null\n"
        "into :\"NUMBER\" do\n"
        "begin\n"
        "delete from ACC_MAIN where MASTERBILLID = :\"NUMBER\" and SOURCE_ID = :\"ID\"\n"
        "and SOURCE_FLAG = 'Y';\n"
        "delete from ACC_MAST where MASTERBILLID = :\"NUMBER\"\n"
        "and not exists (select 1 from ACC_MAIN where MASTERBILLID = :\"NUMBER\");\n"
        "end\n"
        "if (:\"ISSUED_CHEQUE\" = 1) then\n"
        "delete from CHKPAY where ID = :\"ID\";\n"
        "end",
        {{"ID", id},
         {"LOCK_ROW", int64_t{removal.lock}},
         {"VOUCHERS", int64_t{removal.vouchers}},
         {"ISSUED_CHEQUE", int64_t{removal.issuedCheque}}});
}

void removeVoucher(sql::Connection& connection, const Value& number, const Value& id) {
    sql::run(connection,
             "delete from ACC_MAIN where MASTERBILLID = :MASTERBILLID and SOURCE_ID = :ID and "
             "SOURCE_FLAG = 'Y'",
             {{"MASTERBILLID", number}, {"ID", id}});
    // Must follow the delete above: while the cheque's own lines exist, the header would be kept.
    sql::run(connection,
             "delete from ACC_MAST where MASTERBILLID = :MASTERBILLID and not exists (select 1 "
             "from ACC_MAIN where MASTERBILLID = :MASTERBILLID)",
             {{"MASTERBILLID", number}});
}

}  // namespace kel::forms
