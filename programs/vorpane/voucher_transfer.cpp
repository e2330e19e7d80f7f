#include "voucher_transfer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/sql/connection.h"
#include "platform/sql/lookup.h"
#include "platform/sql/query.h"
#include "platform/sql/status.h"
#include "platform/sql/transaction_scope.h"

namespace kel::vorpane {
namespace {

// Enough rounds for every transfer running at once to take its number before this one gives up.
constexpr int kNumberAttempts = 100;

std::string textOf(const Value& value) {
    const auto* text = std::get_if<std::string>(&value);
    if (!text) return {};
    auto first = text->find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text->substr(first, text->find_last_not_of(' ') - first + 1);
}

// A date text "YYYY/MM/DD" of a day that exists.
bool isDate(const std::string& text) {
    auto digitsAt = [&](size_t from, size_t count) {
        return std::all_of(text.begin() + from, text.begin() + from + count,
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    if (text.size() != 10 || text[4] != '/' || text[7] != '/' || !digitsAt(0, 4) ||
        !digitsAt(5, 2) || !digitsAt(8, 2))
        return false;
    auto number = [&](size_t from, size_t count) { return std::stoi(text.substr(from, count)); };
    return std::chrono::year_month_day{std::chrono::year(number(0, 4)),
                                       std::chrono::month(unsigned(number(5, 2))),
                                       std::chrono::day(unsigned(number(8, 2)))}
        .ok();
}

// What the voucher is made of, read from the returned cheque and the rows it refers to.
struct Cheque {
    std::string id;
    double amount = 0;
    std::string contraAccount;  // TAR_ACCNO: debited
    std::string bankLedger;     // BANKSUB of the issuing bank account: credited
    Value department;           // DEP_NO
    std::string date;           // CHG_DATE, the voucher's date
    Value employee;             // EMPLOYEE_ID
    std::string remark;         // the voucher's summary
};

void requireLedgerAccount(sql::Connection& connection, const std::string& account) {
    if (!sql::lookupFirst(connection, "select 1 from ACC_KIND where ACC_NO = :ACC_NO",
                          {{"ACC_NO", account}}))
        throw Error("Ledger account '" + account + "' not found");
}

Cheque readCheque(sql::Connection& connection, const std::string& id) {
    // Locking the cheque's row first makes two transfers of one cheque run one after the other,
    // so that the second finds and replaces the first one's voucher.
    if (sql::execute(connection, "update CHKPAYBK set ID = ID where ID = :ID", {{"ID", id}}) == 0)
        throw Error("Returned cheque '" + id + "' not found");

    auto row = sql::lookupFirst(
        connection,
        "select b.CURRAMT, b.TAR_ACCNO, b.ACNT_ID, a.ACNT_ID as BANK_ROW, a.BANKSUB, b.DEP_NO, "
        "b.CHG_DATE, b.EMPLOYEE_ID, p.PROVIDER_SNAME from CHKPAYBK b "
        "left join BANK_ACCOUNT a on a.ACNT_ID = b.ACNT_ID "
        "left join PROVIDER p on p.PROVIDER_ID = b.PROVIDER_ID where b.ID = :ID",
        {{"ID", id}});
    if (!row) throw Error("Returned cheque '" + id + "' not found");
    auto text = [&row](const char* column) { return textOf(row->value(column)); };
    Cheque cheque{.id = id,
                  .contraAccount = text("TAR_ACCNO"),
                  .bankLedger = text("BANKSUB"),
                  .department = row->value("DEP_NO"),
                  .date = text("CHG_DATE"),
                  .employee = row->value("EMPLOYEE_ID"),
                  .remark = "退票 " + id + " " + text("PROVIDER_SNAME")};
    const std::string of = " of returned cheque '" + id + "'";
    const auto* amount = std::get_if<double>(&row->value("CURRAMT"));
    if (!amount) throw Error("No amount (CURRAMT)" + of);
    cheque.amount = *amount;
    if (cheque.contraAccount.empty()) throw Error("No contra account (TAR_ACCNO)" + of);
    const std::string bankAccount = text("ACNT_ID");
    if (bankAccount.empty()) throw Error("No issuing bank account (ACNT_ID)" + of);
    if (row->isNull("BANK_ROW"))
        throw Error("Bank account '" + bankAccount + "'" + of + " not found");
    if (cheque.bankLedger.empty())
        throw Error("Bank account '" + bankAccount + "' has no ledger account (BANKSUB)");
    if (!isDate(cheque.date)) throw Error("No valid change date (CHG_DATE)" + of);
    requireLedgerAccount(connection, cheque.contraAccount);
    requireLedgerAccount(connection, cheque.bankLedger);
    return cheque;
}

// Removes the cheque's voucher rows and returns the number to write the voucher under again:
// the lowest of its voucher numbers, or none when it had no voucher.
std::optional<std::string> removeVoucher(sql::Connection& connection, const std::string& id) {
    auto number = sql::lookupFirst(connection,
                                   "select min(MASTERBILLID) from ACC_MAIN "
                                   "where SOURCE_ID = :ID and SOURCE_FLAG = 'Y'",
                                   {{"ID", id}});
    sql::run(connection,
             "delete from ACC_MAST where MASTERBILLID in (select MASTERBILLID from ACC_MAIN "
             "where SOURCE_ID = :ID and SOURCE_FLAG = 'Y')",
             {{"ID", id}});
    sql::run(connection, "delete from ACC_MAIN where SOURCE_ID = :ID and SOURCE_FLAG = 'Y'",
             {{"ID", id}});
    if (!number || isNull(number->at(0))) return std::nullopt;
    return textOf(number->at(0));
}

class HeaderWriter {
public:
    HeaderWriter(sql::Connection& connection, const Cheque& cheque, double amount)
        : insert_(connection) {
        insert_.setSql(
            "insert into ACC_MAST (MASTERBILLID, BILL_DATE, DEP_NO, DEBIT_TOTAL, CREDIT_TOTAL, "
            "EMPLOYEE_ID, KEYINTIME) values (:MASTERBILLID, :BILL_DATE, :DEP_NO, :AMOUNT, "
            ":AMOUNT, :EMPLOYEE_ID, :KEYINTIME)");
        insert_.bind("BILL_DATE", cheque.date);
        insert_.bind("DEP_NO", cheque.department);
        insert_.bind("AMOUNT", amount);
        insert_.bind("EMPLOYEE_ID", cheque.employee);
        insert_.bind("KEYINTIME", entryTimeText(Clock::now()));
    }

    void write(const std::string& number) {
        insert_.bind("MASTERBILLID", number);
        insert_.run();
    }

private:
    sql::Query insert_;
};

bool isDuplicateKey(const sql::DatabaseError& e) {
    return e.hasCode(isc_unique_key_violation) || e.hasCode(isc_no_dup);
}

// Writes the header under the next free number of the month. Two transfers may pick the same
// number at once: the key on ACC_MAST makes the later insert wait for the earlier transaction
// and fail once it commits, and the later transfer then takes the number after it.
std::string writeUnderNewNumber(sql::Connection& connection, const Cheque& cheque,
                                HeaderWriter& header) {
    const std::string prefix = "V" + cheque.date.substr(0, 4) + cheque.date.substr(5, 2);
    for (int attempt = 0; attempt < kNumberAttempts; ++attempt) {
        auto last = sql::lookupFirst(connection,
                                     "select max(MASTERBILLID) from ACC_MAST where MASTERBILLID "
                                     "starting with :PREFIX and MASTERBILLID similar to "
                                     "'V[0-9]{10}'",
                                     {{"PREFIX", prefix}});
        int next = 1;
        if (last && !isNull(last->at(0))) next += std::stoi(textOf(last->at(0)).substr(7));
        if (next > 9999) throw Error("No voucher numbers left for " + cheque.date.substr(0, 7));
        char number[16];
        std::snprintf(number, sizeof number, "%s%04d", prefix.c_str(), next);
        try {
            header.write(number);
            return number;
        } catch (const sql::DatabaseError& e) {
            if (!isDuplicateKey(e)) throw;
        }
    }
    throw Error("No free voucher number for " + cheque.date.substr(0, 7) + " after " +
                std::to_string(kNumberAttempts) + " attempts");
}

void writeLines(sql::Connection& connection, const Cheque& cheque, const std::string& number,
                double amount) {
    sql::Query insert(connection);
    insert.setSql(
        "insert into ACC_MAIN (MASTERBILLID, ITEM_NO, BILL_DATE, ACC_NO, DEP_NO, DEBIT_AMT, "
        "CREDIT_AMT, REMARK, SOURCE_ID, SOURCE_FLAG) values (:MASTERBILLID, :ITEM_NO, "
        ":BILL_DATE, :ACC_NO, :DEP_NO, :DEBIT_AMT, :CREDIT_AMT, :REMARK, :SOURCE_ID, 'Y')");
    insert.bind("MASTERBILLID", number);
    insert.bind("BILL_DATE", cheque.date);
    insert.bind("DEP_NO", cheque.department);
    insert.bind("REMARK", cheque.remark);
    insert.bind("SOURCE_ID", cheque.id);
    struct Line {
        int64_t item;
        const std::string& account;
        double debit, credit;
    };
    for (const Line& line :
         {Line{1, cheque.contraAccount, amount, 0.0}, Line{2, cheque.bankLedger, 0.0, amount}}) {
        insert.bind("ITEM_NO", line.item);
        insert.bind("ACC_NO", line.account);
        insert.bind("DEBIT_AMT", line.debit);
        insert.bind("CREDIT_AMT", line.credit);
        insert.run();
    }
}

Voucher writeVoucher(sql::Connection& connection, const std::string& chequeId) {
    const Cheque cheque = readCheque(connection, chequeId);
    // Both lines carry the same rounded amount, so the voucher balances to the cent.
    const double amount = static_cast<double>(toCents(cheque.amount)) / 100;
    HeaderWriter header(connection, cheque, amount);
    Voucher voucher{.number = {}, .replaced = false};
    if (auto kept = removeVoucher(connection, chequeId)) {
        header.write(*kept);
        voucher = {*kept, true};
    } else {
        voucher.number = writeUnderNewNumber(connection, cheque, header);
    }
    writeLines(connection, cheque, voucher.number, amount);
    return voucher;
}

}  // namespace

int64_t toCents(double amount) {
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e15)
        throw Error("Amount out of range: " + std::to_string(amount));
    // The fixed form of a tiny amount runs to hundreds of digits.
    char text[400];
    auto written =
        std::to_chars(text, text + sizeof text, std::fabs(amount), std::chars_format::fixed);
    if (written.ec != std::errc()) throw Error("Amount out of range: " + std::to_string(amount));
    std::string_view digits(text, written.ptr - text);
    auto point = digits.find('.');
    int64_t whole = 0;
    std::from_chars(digits.data(), digits.data() + std::min(point, digits.size()), whole);
    std::string_view fraction = point == std::string_view::npos ? "" : digits.substr(point + 1);
    auto digit = [&](size_t i) { return i < fraction.size() ? fraction[i] - '0' : 0; };
    int64_t cents = whole * 100 + digit(0) * 10 + digit(1) + (digit(2) >= 5 ? 1 : 0);
    return amount < 0 ? -cents : cents;
}

Voucher transferVoucher(sql::Connection& connection, const std::string& chequeId) {
    sql::TransactionScope transaction(connection);
    Voucher voucher = writeVoucher(connection, chequeId);
    transaction.commit();
    return voucher;
}

}  // namespace kel::vorpane
