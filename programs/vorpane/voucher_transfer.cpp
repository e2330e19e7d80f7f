#include "voucher_transfer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "data/columns.h"
#include "platform/core/clock.h"
#include "platform/core/codepage.h"
#include "platform/core/money.h"
#include "platform/sql/connection.h"
#include "platform/sql/lookup.h"
#include "platform/sql/query.h"
#include "platform/sql/status.h"
#include "platform/sql/transaction_scope.h"

namespace kel::vorpane {
namespace {

// Enough rounds for every transfer running at once to take its number before this one gives up.
constexpr int kNumberAttempts = 100;

// A value's text without its leading and trailing blanks; "" for a null or a non-text value.
std::string trimmedText(const Value& value) {
    const auto* text = std::get_if<std::string>(&value);
    if (!text) return {};
    auto first = text->find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text->substr(first, text->find_last_not_of(' ') - first + 1);
}

// A date text "YYYY/MM/DD" of a day that exists, in a year the books can hold.
bool isVoucherDate(const std::string& text) {
    auto digitsAt = [&](size_t from, size_t count) {
        return std::all_of(text.begin() + from, text.begin() + from + count,
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    if (text.size() != 10 || text[4] != '/' || text[7] != '/' || !digitsAt(0, 4) ||
        !digitsAt(5, 2) || !digitsAt(8, 2))
        return false;
    auto number = [&](size_t from, size_t count) { return std::stoi(text.substr(from, count)); };
    const int year = number(0, 4);
    return year >= 1900 && year <= 2999 &&
           std::chrono::year_month_day{std::chrono::year(year),
                                       std::chrono::month(unsigned(number(5, 2))),
                                       std::chrono::day(unsigned(number(8, 2)))}
               .ok();
}

// A number that cannot be a returned cheque's is refused before the database sees it: one
// that is too long or not CP950 would fail there with the server's text instead.
void requireChequeNumberForm(const std::string& id) {
    const auto size = static_cast<size_t>(data::table("CHKPAYBK").find("ID")->size);
    std::string bytes;
    try {
        bytes = fromUtf8(id);
    } catch (const Error&) {
        throw TransferRefused("支票號碼含有無法存入資料庫的字元，請更正支票號碼後再拋轉");
    }
    if (bytes.size() > size)
        throw TransferRefused("支票號碼過長 (" + std::to_string(bytes.size()) + " 個位元組，最多 " +
                              std::to_string(size) + ")，請更正支票號碼後再拋轉");
    auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    if (id.empty() || isBlank(id.front()) || isBlank(id.back()))
        throw TransferRefused("支票號碼 \"" + id + "\" 前後有空白或是空的，請更正支票號碼後再拋轉");
}

// What the voucher is made of, read from the returned cheque and the rows it refers to.
struct Cheque {
    std::string id;
    Cents amount;
    std::string bankLedger;     // BANKSUB of the issuing bank account: debited
    std::string contraAccount;  // TAR_ACCNO: credited
    Value department;           // DEP_NO
    std::string date;           // CHG_DATE, the date of a first voucher
    Value employee;             // EMPLOYEE_ID
    std::string remark;         // the voucher's summary
};

// The voucher the cheque has now, which a transfer replaces under its number and date.
struct FormerVoucher {
    std::string number;
    std::string date;
};

void requireLedgerAccount(sql::Connection& connection, const std::string& account,
                          const std::string& whose) {
    if (!sql::lookupFirst(connection, "select 1 from ACC_KIND where ACC_NO = :ACC_NO",
                          {{"ACC_NO", account}}))
        throw TransferRefused(whose + " " + account +
                              " 不在會計科目資料中，請更正科目或先建立該會計科目");
}

Cents amountOf(const sql::LookupRow& row, const std::string& id) {
    const auto* amount = std::get_if<double>(&row.value("CURRAMT"));
    if (!amount) throw TransferRefused("支票 " + id + " 沒有本幣金額 (CURRAMT)，請補上金額");
    Cents cents;
    try {
        cents = Cents::fromAmount(*amount);
    } catch (const MoneyRangeError& e) {
        throw TransferRefused("支票 " + id + " 的本幣金額 (CURRAMT) 無法入帳：" + e.what() +
                              "，請更正金額");
    }
    if (cents.cents() <= 0)
        throw TransferRefused("支票 " + id + " 的本幣金額 (CURRAMT) 為 " + cents.text() +
                              "，須大於零，請更正金額");
    return cents;
}

Cheque readCheque(sql::Connection& connection, const std::string& id) {
    const std::string notFound = "退票資料中沒有支票 " + id + "，請先存檔或確認支票號碼";
    // Locking the cheque's row first makes two transfers of one cheque run one after the other,
    // so that the second finds and replaces the first one's voucher.
    if (sql::execute(connection, "update CHKPAYBK set ID = ID where ID = :ID", {{"ID", id}}) == 0)
        throw TransferRefused(notFound);

    auto row = sql::lookupFirst(
        connection,
        "select b.CURRAMT, b.TAR_ACCNO, b.ACNT_ID, a.ACNT_ID as BANK_ROW, a.BANKSUB, b.DEP_NO, "
        "b.CHG_DATE, b.EMPLOYEE_ID, p.PROVIDER_SNAME from CHKPAYBK b "
        "left join BANK_ACCOUNT a on a.ACNT_ID = b.ACNT_ID "
        "left join PROVIDER p on p.PROVIDER_ID = b.PROVIDER_ID where b.ID = :ID",
        {{"ID", id}});
    if (!row) throw TransferRefused(notFound);
    auto text = [&row](const char* column) { return trimmedText(row->value(column)); };
    Cheque cheque{.id = id,
                  .amount = amountOf(*row, id),
                  .bankLedger = text("BANKSUB"),
                  .contraAccount = text("TAR_ACCNO"),
                  .department = row->value("DEP_NO"),
                  .date = text("CHG_DATE"),
                  .employee = row->value("EMPLOYEE_ID"),
                  .remark = "退票 " + id + " " + text("PROVIDER_SNAME")};
    const std::string ofCheque = "支票 " + id + " ";
    if (cheque.contraAccount.empty())
        throw TransferRefused(ofCheque + "未設定對方科目 (TAR_ACCNO)，請選擇對方科目");
    const std::string bankAccount = text("ACNT_ID");
    if (bankAccount.empty())
        throw TransferRefused(ofCheque + "未設定開立帳戶 (ACNT_ID)，請確認開立帳戶");
    if (row->isNull("BANK_ROW"))
        throw TransferRefused(ofCheque + "的開立帳戶 " + bankAccount +
                              " 不在銀行帳戶資料中，請確認開立帳戶");
    if (cheque.bankLedger.empty())
        throw TransferRefused("銀行帳戶 " + bankAccount +
                              " 未設定會計科目 (BANKSUB)，請在銀行帳戶資料中設定");
    if (!isVoucherDate(cheque.date))
        throw TransferRefused(ofCheque + "的異動日期 (CHG_DATE) \"" + cheque.date +
                              "\" 不是 1900 至 2999 年間的有效日期，請更正日期");
    requireLedgerAccount(connection, cheque.contraAccount, ofCheque + "的對方科目");
    requireLedgerAccount(connection, cheque.bankLedger, "銀行帳戶 " + bankAccount + " 的會計科目");
    return cheque;
}

// The numbers of the cheque's vouchers, lowest first.
std::vector<std::string> voucherNumbers(sql::Connection& connection, const std::string& id) {
    sql::Query numbers(connection);
    numbers.setSql(
        "select distinct MASTERBILLID from ACC_MAIN where SOURCE_ID = :ID and SOURCE_FLAG = 'Y' "
        "and MASTERBILLID is not null order by 1");
    numbers.bind("ID", id);
    std::vector<std::string> found;
    for (numbers.open(); !numbers.eof(); numbers.next()) found.push_back(numbers.text(0));
    return found;
}

// A voucher that also books another document cannot be rewritten for this cheque alone.
void requireOwnVoucher(sql::Connection& connection, const std::string& number,
                       const std::string& id) {
    auto other = sql::lookupFirst(
        connection,
        "select first 1 SOURCE_ID, SOURCE_FLAG from ACC_MAIN where MASTERBILLID = :NUMBER and "
        "(SOURCE_ID is distinct from :ID or SOURCE_FLAG is distinct from 'Y')",
        {{"NUMBER", number}, {"ID", id}});
    if (other)
        throw TransferRefused("傳票 " + number + " 還有其他單據 (" +
                              trimmedText(other->value("SOURCE_ID")) + " " +
                              trimmedText(other->value("SOURCE_FLAG")) + ") 的分錄，不能為支票 " +
                              id + " 重新拋轉；請先在會計系統中處理該傳票");
}

std::string formerDate(sql::Connection& connection, const std::string& number,
                       const std::string& id) {
    // A voucher whose header is missing still has the date on its lines.
    auto row = sql::lookupFirst(
        connection,
        "select coalesce((select BILL_DATE from ACC_MAST where MASTERBILLID = :NUMBER), "
        "(select min(BILL_DATE) from ACC_MAIN where MASTERBILLID = :NUMBER)) from RDB$DATABASE",
        {{"NUMBER", number}});
    const std::string date = trimmedText(row->at(0));
    if (!isVoucherDate(date))
        throw TransferRefused("傳票 " + number + " 的日期 (BILL_DATE) \"" + date +
                              "\" 不是有效日期，不能為支票 " + id +
                              " 重新拋轉；請先在會計系統中更正該傳票");
    return date;
}

// Removes the cheque's vouchers and returns the number and date to write it under again: those
// of its lowest-numbered voucher, or none when it had no voucher. Each voucher is removed by its
// number, looked up first: a delete by a subquery would scan the whole table.
std::optional<FormerVoucher> removeVouchers(sql::Connection& connection, const std::string& id) {
    const auto numbers = voucherNumbers(connection, id);
    if (numbers.empty()) return std::nullopt;
    for (const auto& number : numbers) requireOwnVoucher(connection, number, id);
    FormerVoucher former{numbers.front(), formerDate(connection, numbers.front(), id)};
    for (const auto& number : numbers) {
        sql::run(connection, "delete from ACC_MAST where MASTERBILLID = :NUMBER",
                 {{"NUMBER", number}});
        sql::run(connection, "delete from ACC_MAIN where MASTERBILLID = :NUMBER",
                 {{"NUMBER", number}});
    }
    return former;
}

class HeaderWriter {
public:
    HeaderWriter(sql::Connection& connection, const Cheque& cheque, const std::string& date)
        : insert_(connection) {
        insert_.setSql(
            "insert into ACC_MAST (MASTERBILLID, BILL_DATE, DEP_NO, DEBIT_TOTAL, CREDIT_TOTAL, "
            "EMPLOYEE_ID, KEYINTIME) values (:MASTERBILLID, :BILL_DATE, :DEP_NO, :AMOUNT, "
            ":AMOUNT, :EMPLOYEE_ID, :KEYINTIME)");
        insert_.bind("BILL_DATE", date);
        insert_.bind("DEP_NO", cheque.department);
        insert_.bind("AMOUNT", cheque.amount.amount());
        insert_.bind("EMPLOYEE_ID", cheque.employee);
        insert_.bind("KEYINTIME", entryTimeText(SystemClock().now()));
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
    const std::string month = cheque.date.substr(0, 7);
    for (int attempt = 0; attempt < kNumberAttempts; ++attempt) {
        auto last = sql::lookupFirst(connection,
                                     "select max(MASTERBILLID) from ACC_MAST where MASTERBILLID "
                                     "starting with :PREFIX and MASTERBILLID similar to "
                                     "'V[0-9]{10}'",
                                     {{"PREFIX", prefix}});
        int next = 1;
        if (last && !isNull(last->at(0))) next += std::stoi(trimmedText(last->at(0)).substr(7));
        if (next > 9999)
            throw TransferRefused(month + " 的傳票號碼 " + prefix + "0001 至 " + prefix +
                                  "9999 已用完，支票 " + cheque.id + " 無法拋轉；請通知會計人員");
        char number[16];
        std::snprintf(number, sizeof number, "%s%04d", prefix.c_str(), next);
        try {
            header.write(number);
            return number;
        } catch (const sql::DatabaseError& e) {
            if (!isDuplicateKey(e)) throw;
        }
    }
    throw TransferRefused("同時拋轉的傳票太多，支票 " + cheque.id + " 取不到 " + month +
                          " 的傳票號碼，請稍後再拋轉一次");
}

// A returned payable cheque reverses its payment: the bank account's ledger account takes the
// amount back (debit) and the contra account owes it again (credit).
void writeLines(sql::Connection& connection, const Cheque& cheque, const std::string& number,
                const std::string& date) {
    sql::Query insert(connection);
    insert.setSql(
        "insert into ACC_MAIN (MASTERBILLID, ITEM_NO, BILL_DATE, ACC_NO, DEP_NO, DEBIT_AMT, "
        "CREDIT_AMT, REMARK, SOURCE_ID, SOURCE_FLAG) values (:MASTERBILLID, :ITEM_NO, "
        ":BILL_DATE, :ACC_NO, :DEP_NO, :DEBIT_AMT, :CREDIT_AMT, :REMARK, :SOURCE_ID, 'Y')");
    insert.bind("MASTERBILLID", number);
    insert.bind("BILL_DATE", date);
    insert.bind("DEP_NO", cheque.department);
    insert.bind("REMARK", cheque.remark);
    insert.bind("SOURCE_ID", cheque.id);
    const double amount = cheque.amount.amount();
    struct Line {
        int64_t item;
        const std::string& account;
        double debit, credit;
    };
    for (const Line& line :
         {Line{1, cheque.bankLedger, amount, 0.0}, Line{2, cheque.contraAccount, 0.0, amount}}) {
        insert.bind("ITEM_NO", line.item);
        insert.bind("ACC_NO", line.account);
        insert.bind("DEBIT_AMT", line.debit);
        insert.bind("CREDIT_AMT", line.credit);
        insert.run();
    }
}

Voucher writeVoucher(sql::Connection& connection, const std::string& chequeId) {
    const Cheque cheque = readCheque(connection, chequeId);
    const auto former = removeVouchers(connection, chequeId);
    const std::string date = former ? former->date : cheque.date;
    HeaderWriter header(connection, cheque, date);
    Voucher voucher{.number = {}, .date = date, .replaced = former.has_value()};
    if (former) {
        header.write(former->number);
        voucher.number = former->number;
    } else {
        voucher.number = writeUnderNewNumber(connection, cheque, header);
    }
    writeLines(connection, cheque, voucher.number, date);
    return voucher;
}

}  // namespace

Voucher transferVoucher(sql::Connection& connection, const std::string& chequeId) {
    requireChequeNumberForm(chequeId);
    sql::TransactionScope transaction(connection);
    Voucher voucher = writeVoucher(connection, chequeId);
    transaction.commit();
    return voucher;
}

}  // namespace kel::vorpane
