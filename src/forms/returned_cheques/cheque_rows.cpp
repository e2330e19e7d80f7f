/*
 * Builds and runs the server-side blocks that look up the names behind a cheque's keys and remove
 * its vouchers or its issued cheque. The functions that begin with add only append inputs, outputs
 * and statements to a caller's block, so their work can share one round trip with other
 * statements; the lookups and removals that take a transaction run the block at once. Both voucher
 * removals use the same pair of deletes, which needs VOUCHER_NUMBER and CHEQUE_ID declared in the
 * block under exactly those names.
 */
#include "forms/returned_cheques/cheque_rows.h"

#include <utility>
#include <vector>

#include "data/schema.h"
#include "platform/sql/block.h"
#include "platform/sql/lookup.h"
#include "platform/sql/query.h"

namespace kel::forms {
namespace {

// The removal of the voucher VOUCHER_NUMBER of the cheque CHEQUE_ID: the cheque's lines, then the
// header once no line is left (lines another document keeps under the number keep their header).
constexpr const char* kVoucherRemoval =
    "delete from ACC_MAIN where MASTERBILLID = :\"VOUCHER_NUMBER\"\n"
    "and SOURCE_ID = :\"CHEQUE_ID\" and SOURCE_FLAG = 'Y';\n"
    "delete from ACC_MAST where MASTERBILLID = :\"VOUCHER_NUMBER\"\n"
    "and not exists (select 1 from ACC_MAIN where MASTERBILLID = :\"VOUCHER_NUMBER\");\n";

}  // namespace

sql::LookupRow lookUpKeys(const sql::TransactionRef& transaction, const Value& depNo,
                          const Value& sourceId, const Value& accNo) {
    // One round trip to the server for all of them, the first time too (unprepared).
    sql::Block block;
    addKeyNames(block, depNo, sourceId, accNo);
    // The dereference relies on run returning a row, which this block declares outputs for.
    return std::move(*block.run(transaction));
}

sql::LookupRow lookUpOpening(sql::Block& opening, const sql::TransactionRef& transaction,
                             const Value& depNo, const Value& sourceId, const Value& accNo,
                             const Value& newDepNo, const Value& newAccNo) {
    addKeyNames(opening, depNo, sourceId, accNo);
    // The empty source id matches no voucher line, so only the new department and account names
    // can be found. The prefix keeps these inputs and outputs apart from the first set in the same
    // block.
    addKeyNames(opening, newDepNo, Value{}, newAccNo, "NEW_");
    return std::move(*opening.run(transaction));
}

std::string_view chequeNumberAsCompared(std::string_view number) {
    // For an empty or all-blank text the search gives npos, and npos + 1 wraps to 0, so the result
    // is empty. "AB12  " gives position 3, hence the first 4 characters. The view points into the
    // caller's text and must not outlive it.
    return number.substr(0, number.find_last_not_of(' ') + 1);
}

bool sameChequeNumber(std::string_view a, std::string_view b) {
    return chequeNumberAsCompared(a) == chequeNumberAsCompared(b);
}

std::string rowAsReadCondition(const RowAsRead& row, const std::string& prefix) {
    std::string condition;
    // With a plain = a column read as null would match no row, and an unchanged record would pass
    // for changed. The column ID with the prefix READ_ gives: ID is not distinct from :"READ_ID".
    // The row must hold at least one column, or the caller's where has no condition.
    for (const auto& [column, value] : row)
        condition += (condition.empty() ? "" : " and ") + column + " is not distinct from :\"" +
                     prefix + column + "\"";
    return condition;
}

std::string staleRowCheck(const std::string& idInput) {
    // This stays a single statement, because unlinkVoucher puts it between an if and its else
    // without begin and end.
    return "STALE = iif(exists (select 1 from CHKPAYBK where ID = :\"" + idInput + "\"), 1, 2);\n";
}

void addKeyNames(sql::Block& block, const Value& depNo, const Value& sourceId, const Value& accNo,
                 const std::string& prefix) {
    block.input(prefix + "KEY_DEP_NO", "type of column ACC_DEPART.DEP_NO", depNo);
    block.input(prefix + "KEY_SOURCE_ID", "type of column ACC_MAIN.SOURCE_ID", sourceId);
    block.input(prefix + "KEY_ACC_NO", "type of column ACC_KIND.ACC_NO", accNo);
    const std::pair<const char*, const char*> names[] = {{"ACC_DEPART", "DEP_NAME"},
                                                         {"ACC_MAIN", "MASTERBILLID"},
                                                         {"ACC_MAIN", "REMARK"},
                                                         {"ACC_KIND", "ACC_NAME"}};
    for (auto [table, column] : names)
        block.output(data::resultColumn(table, column, prefix + column),
                     std::string("type of column ") + table + "." + column);
    // The first row of each; a null key finds nothing.
    auto name = [&](const char* item) { return ":\"" + prefix + item + "\""; };
    // A select into that met several rows would fail the whole block, hence first 1. MASTERBILLID
    // and REMARK come from one select, so they belong to the same voucher line.
    block.add("select first 1 DEP_NAME from ACC_DEPART where DEP_NO = " + name("KEY_DEP_NO") +
              "\ninto " + name("DEP_NAME") +
              ";\n"
              "select first 1 MASTERBILLID, REMARK from ACC_MAIN\n"
              "where SOURCE_ID = " +
              name("KEY_SOURCE_ID") + " and SOURCE_FLAG = 'Y'\ninto " + name("MASTERBILLID") +
              ", " + name("REMARK") +
              ";\n"
              "select first 1 ACC_NAME from ACC_KIND where ACC_NO = " +
              name("KEY_ACC_NO") + "\ninto " + name("ACC_NAME") + ";");
}

// The names declared here are fixed, so a block can take one removal only, and the caller's own
// names must differ from them.
void addChequeRemoval(sql::Block& block, const Value& id, ChequeRemoval removal) {
    block.input("CHEQUE_ID", "type of column CHKPAYBK.ID", id);
    if (removal.lock) {
        block.output({"CHEQUE_LOCKED", ColumnType::Integer}, "integer");
        // Setting ID to itself changes no value but takes the row's write lock. row_count must be
        // read straight after the update, before another statement replaces it. The statements
        // that follow run even when it is 0.
        block.add(
            "update CHKPAYBK set ID = ID where ID = :\"CHEQUE_ID\";\n"
            "CHEQUE_LOCKED = row_count;");
    }
    if (removal.vouchers) {
        block.variable("VOUCHER_NUMBER", "type of column ACC_MAIN.MASTERBILLID");
        // Lines numbered 7, 7 and 9 run the loop twice, once for each number. A null number is
        // left out, since the deletes compare with = and could not match it.
        block.add(
            "for select distinct MASTERBILLID from ACC_MAIN\n"
            "where SOURCE_ID = :\"CHEQUE_ID\" and SOURCE_FLAG = 'Y' and MASTERBILLID is not null\n"
            "into :\"VOUCHER_NUMBER\" do\n"
            "begin\n" +
            std::string(kVoucherRemoval) + "end");
    }
    if (removal.issuedCheque) block.add("delete from CHKPAY where ID = :\"CHEQUE_ID\";");
}

void removeChequeRows(const sql::TransactionRef& transaction, const Value& id,
                      ChequeRemoval removal) {
    sql::Block block;
    addChequeRemoval(block, id, removal);
    // The outputs are dropped here; a caller that needs CHEQUE_LOCKED adds the removal to its own
    // block instead.
    block.run(transaction);
}

int unlinkVoucher(const sql::TransactionRef& transaction, const RowAsRead& row,
                  const Value& number) {
    sql::Block block;
    Value id;
    for (const auto& [column, value] : row) {
        block.input("READ_" + column, "type of column CHKPAYBK." + column, value);
        // The row must include ID, the only source of CHEQUE_ID for the deletes below.
        if (column == "ID") id = value;
    }
    block.input("CHEQUE_ID", "type of column CHKPAYBK.ID", id);
    block.input("VOUCHER_NUMBER", "type of column ACC_MAIN.MASTERBILLID", number);
    block.output({"STALE", ColumnType::Integer}, "integer");
    // STALE stays 0 when the update finds the row as read, and the else branch then removes the
    // voucher while the row is locked. When it finds none, staleRowCheck sets 1 or 2 and the
    // deletes are skipped.
    block.add("STALE = 0;\nupdate CHKPAYBK set ID = ID where " + rowAsReadCondition(row, "READ_") +
              ";\n"
              "if (row_count = 0) then\n" +
              staleRowCheck("CHEQUE_ID") +
              "else\n"
              "begin\n" +
              kVoucherRemoval + "end");
    return static_cast<int>(std::get<int64_t>(block.run(transaction)->value("STALE")));
}

}  // namespace kel::forms
