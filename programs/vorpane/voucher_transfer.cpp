#include "voucher_transfer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "data/columns.h"
#include "data/schema.h"
#include "platform/core/clock.h"
#include "platform/core/codepage.h"
#include "platform/core/money.h"
#include "platform/sql/connection.h"
#include "platform/sql/lookup.h"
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

// A column of a block's one row: an integer, or of the type of a table's column.
struct BlockOutput {
    const char* name;
    const char* table = nullptr;
    const char* column = nullptr;
};

// Runs a block that gives one row, unprepared: each runs once per transfer, and so its text,
// its run and its row cost one round trip. The row's columns are declared once, for the
// block's text and for the row it gives.
std::optional<sql::LookupRow> runBlock(sql::TransactionScope& transaction, const char* inputs,
                                       std::span<const BlockOutput> outputs, const char* body,
                                       const sql::Parameters& parameters) {
    std::string returns;
    std::vector<sql::ColumnInfo> row;
    for (const BlockOutput& output : outputs) {
        returns += returns.empty() ? "returns (" : ",\n";
        returns += output.name;
        if (!output.table) {
            returns += " integer";
            row.push_back({output.name, sql::ColumnType::Integer});
            continue;
        }
        returns += std::string(" type of column ") + output.table + "." + output.column;
        row.push_back(data::resultColumn(output.table, output.column, output.name));
    }
    return sql::lookupUnprepared(transaction, inputs + returns + ")\n" + body, std::move(row),
                                 parameters);
}

// The cheque's row locked and read with everything the transfer checks, in one statement: the
// row's lock comes first, so that two transfers of one cheque run one after the other and the
// second finds and replaces the first one's voucher. The vouchers are the cheque's by number,
// lowest first; the first one that also books another document is named. The block's own
// variables are written :"NAME"; :NAME are its parameters.
constexpr const char* kReadChequeInputs = "execute block (ID type of column CHKPAYBK.ID = :ID)\n";
constexpr BlockOutput kReadChequeRow[] = {{"LOCKED"},
                                          {"FOUND"},
                                          {"CURRAMT", "CHKPAYBK", "CURRAMT"},
                                          {"TAR_ACCNO", "CHKPAYBK", "TAR_ACCNO"},
                                          {"ACNT_ID", "CHKPAYBK", "ACNT_ID"},
                                          {"BANK_ROW", "BANK_ACCOUNT", "ACNT_ID"},
                                          {"BANKSUB", "BANK_ACCOUNT", "BANKSUB"},
                                          {"DEP_NO", "CHKPAYBK", "DEP_NO"},
                                          {"CHG_DATE", "CHKPAYBK", "CHG_DATE"},
                                          {"EMPLOYEE_ID", "CHKPAYBK", "EMPLOYEE_ID"},
                                          {"PROVIDER_SNAME", "PROVIDER", "PROVIDER_SNAME"},
                                          {"CONTRA_KNOWN"},
                                          {"LEDGER_KNOWN"},
                                          {"FIRST_NUMBER", "ACC_MAIN", "MASTERBILLID"},
                                          {"OTHER_NUMBER", "ACC_MAIN", "MASTERBILLID"},
                                          {"OTHER_SOURCE_ID", "ACC_MAIN", "SOURCE_ID"},
                                          {"OTHER_SOURCE_FLAG", "ACC_MAIN", "SOURCE_FLAG"},
                                          {"FORMER_DATE", "ACC_MAST", "BILL_DATE"}};
constexpr const char* kReadChequeBody =
    "as\n"
    "declare NUMBER type of column ACC_MAIN.MASTERBILLID;\n"
    "begin\n"
    "update CHKPAYBK set ID = ID where ID = :\"ID\";\n"
    "LOCKED = row_count;\n"
    "select first 1 b.CURRAMT, b.TAR_ACCNO, b.ACNT_ID, a.ACNT_ID, a.BANKSUB, b.DEP_NO,\n"
    "b.CHG_DATE, b.EMPLOYEE_ID, p.PROVIDER_SNAME from CHKPAYBK b\n"
    "left join BANK_ACCOUNT a on a.ACNT_ID = b.ACNT_ID\n"
    "left join PROVIDER p on p.PROVIDER_ID = b.PROVIDER_ID where b.ID = :\"ID\"\n"
    "into :\"CURRAMT\", :\"TAR_ACCNO\", :\"ACNT_ID\", :\"BANK_ROW\", :\"BANKSUB\", :\"DEP_NO\",\n"
    ":\"CHG_DATE\", :\"EMPLOYEE_ID\", :\"PROVIDER_SNAME\";\n"
    "FOUND = row_count;\n"
    "CONTRA_KNOWN = 0;\n"
    "if (exists (select 1 from ACC_KIND where ACC_NO = trim(:\"TAR_ACCNO\"))) then\n"
    "CONTRA_KNOWN = 1;\n"
    "LEDGER_KNOWN = 0;\n"
    "if (exists (select 1 from ACC_KIND where ACC_NO = trim(:\"BANKSUB\"))) then\n"
    "LEDGER_KNOWN = 1;\n"
    "for select distinct MASTERBILLID from ACC_MAIN where SOURCE_ID = :\"ID\"\n"
    "and SOURCE_FLAG = 'Y' and MASTERBILLID is not null order by 1 into :\"NUMBER\" do\n"
    "begin\n"
    "if (:\"FIRST_NUMBER\" is null) then FIRST_NUMBER = :\"NUMBER\";\n"
    "if (:\"OTHER_NUMBER\" is null) then\n"
    "begin\n"
    "select first 1 SOURCE_ID, SOURCE_FLAG from ACC_MAIN where MASTERBILLID = :\"NUMBER\"\n"
    "and (SOURCE_ID is distinct from :\"ID\" or SOURCE_FLAG is distinct from 'Y')\n"
    "into :\"OTHER_SOURCE_ID\", :\"OTHER_SOURCE_FLAG\";\n"
    "if (row_count > 0) then OTHER_NUMBER = :\"NUMBER\";\n"
    "end\n"
    "end\n"
    // A voucher whose header is missing still has the date on its lines.
    "if (:\"FIRST_NUMBER\" is not null) then\n"
    "FORMER_DATE = coalesce((select BILL_DATE from ACC_MAST\n"
    "where MASTERBILLID = :\"FIRST_NUMBER\"),\n"
    "(select min(BILL_DATE) from ACC_MAIN where MASTERBILLID = :\"FIRST_NUMBER\"));\n"
    "suspend;\n"
    "end";

// The cheque's vouchers removed by their numbers (a delete by a subquery would scan the whole
// table), then the header under the former number or the next free number of the month, and the
// two lines, in one statement. Two transfers may pick the same number at once: the key on
// ACC_MAST makes the later insert wait for the earlier transaction and fail once it commits, and
// the later transfer then takes the number after it. OUTCOME 1: the month's numbers are used up;
// 2: no number was free within the attempts.
constexpr const char* kWriteVoucherInputs =
    "execute block (ID type of column CHKPAYBK.ID = :ID,\n"
    "FORMER_NUMBER type of column ACC_MAST.MASTERBILLID = :FORMER_NUMBER,\n"
    "PREFIX varchar(7) = :PREFIX, ATTEMPTS integer = :ATTEMPTS,\n"
    "BILL_DATE type of column ACC_MAST.BILL_DATE = :BILL_DATE,\n"
    "DEP_NO type of column ACC_MAST.DEP_NO = :DEP_NO,\n"
    "AMOUNT type of column ACC_MAST.DEBIT_TOTAL = :AMOUNT,\n"
    "EMPLOYEE_ID type of column ACC_MAST.EMPLOYEE_ID = :EMPLOYEE_ID,\n"
    "KEYINTIME type of column ACC_MAST.KEYINTIME = :KEYINTIME,\n"
    "BANK_LEDGER type of column ACC_MAIN.ACC_NO = :BANK_LEDGER,\n"
    "CONTRA_ACCOUNT type of column ACC_MAIN.ACC_NO = :CONTRA_ACCOUNT,\n"
    "REMARK type of column ACC_MAIN.REMARK = :REMARK)\n";
constexpr BlockOutput kWriteVoucherRow[] = {{"NUMBER", "ACC_MAST", "MASTERBILLID"}, {"OUTCOME"}};
constexpr const char* kWriteVoucherBody =
    "as\n"
    "declare FORMER type of column ACC_MAIN.MASTERBILLID;\n"
    "declare LAST_NUMBER type of column ACC_MAST.MASTERBILLID;\n"
    "declare SERIAL integer;\n"
    "declare TRIED integer = 0;\n"
    "begin\n"
    "for select distinct MASTERBILLID from ACC_MAIN where SOURCE_ID = :\"ID\"\n"
    "and SOURCE_FLAG = 'Y' and MASTERBILLID is not null into :\"FORMER\" do\n"
    "begin\n"
    "delete from ACC_MAST where MASTERBILLID = :\"FORMER\";\n"
    "delete from ACC_MAIN where MASTERBILLID = :\"FORMER\";\n"
    "end\n"
    "OUTCOME = 0;\n"
    "if (:\"FORMER_NUMBER\" is not null) then\n"
    "begin\n"
    "NUMBER = :\"FORMER_NUMBER\";\n"
    "insert into ACC_MAST (MASTERBILLID, BILL_DATE, DEP_NO, DEBIT_TOTAL, CREDIT_TOTAL,\n"
    "EMPLOYEE_ID, KEYINTIME) values (:\"NUMBER\", :\"BILL_DATE\", :\"DEP_NO\", :\"AMOUNT\",\n"
    ":\"AMOUNT\", :\"EMPLOYEE_ID\", :\"KEYINTIME\");\n"
    "end\n"
    "else\n"
    "while (:\"NUMBER\" is null and :\"OUTCOME\" = 0) do\n"
    "begin\n"
    "if (:\"TRIED\" >= :\"ATTEMPTS\") then OUTCOME = 2;\n"
    "else\n"
    "begin\n"
    "TRIED = :\"TRIED\" + 1;\n"
    "select max(MASTERBILLID) from ACC_MAST where MASTERBILLID starting with :\"PREFIX\"\n"
    "and MASTERBILLID similar to 'V[0-9]{10}' into :\"LAST_NUMBER\";\n"
    "SERIAL = 1 + coalesce(cast(substring(trim(:\"LAST_NUMBER\") from 8) as integer), 0);\n"
    "if (:\"SERIAL\" > 9999) then OUTCOME = 1;\n"
    "else\n"
    "begin\n"
    "insert into ACC_MAST (MASTERBILLID, BILL_DATE, DEP_NO, DEBIT_TOTAL, CREDIT_TOTAL,\n"
    "EMPLOYEE_ID, KEYINTIME) values (:\"PREFIX\" || lpad(:\"SERIAL\", 4, '0'),\n"
    ":\"BILL_DATE\", :\"DEP_NO\", :\"AMOUNT\", :\"AMOUNT\", :\"EMPLOYEE_ID\", :\"KEYINTIME\");\n"
    "NUMBER = :\"PREFIX\" || lpad(:\"SERIAL\", 4, '0');\n"
    "when gdscode unique_key_violation, gdscode no_dup do\n"
    "begin\n"
    "end\n"
    "end\n"
    "end\n"
    "end\n"
    // A returned payable cheque reverses its payment: the bank account's ledger account takes
    // the amount back (debit) and the contra account owes it again (credit).
    "if (:\"OUTCOME\" = 0) then\n"
    "insert into ACC_MAIN (MASTERBILLID, ITEM_NO, BILL_DATE, ACC_NO, DEP_NO, DEBIT_AMT,\n"
    "CREDIT_AMT, REMARK, SOURCE_ID, SOURCE_FLAG)\n"
    "select :\"NUMBER\", ITEM_NO, :\"BILL_DATE\", ACC_NO, :\"DEP_NO\", DEBIT_AMT, CREDIT_AMT,\n"
    ":\"REMARK\", :\"ID\", 'Y' from (\n"
    "select 1 as ITEM_NO, :\"BANK_LEDGER\" as ACC_NO, :\"AMOUNT\" as DEBIT_AMT,\n"
    "0 as CREDIT_AMT from RDB$DATABASE union all\n"
    "select 2, :\"CONTRA_ACCOUNT\", 0, :\"AMOUNT\" from RDB$DATABASE);\n"
    "suspend;\n"
    "end";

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

// The cheque as the transfer writes it, and the voucher it replaces, if any.
struct Transfer {
    Cheque cheque;
    std::optional<FormerVoucher> former;
};

void requireLedgerAccount(bool known, const std::string& account, const std::string& whose) {
    if (!known)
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

// The voucher the transfer replaces: the cheque's lowest-numbered one, unless one of its
// vouchers also books another document, which cannot be rewritten for this cheque alone.
std::optional<FormerVoucher> formerVoucherOf(const sql::LookupRow& row, const std::string& id) {
    if (row.isNull("FIRST_NUMBER")) return std::nullopt;
    if (!row.isNull("OTHER_NUMBER"))
        throw TransferRefused("傳票 " + row.text("OTHER_NUMBER") + " 還有其他單據 (" +
                              trimmedText(row.value("OTHER_SOURCE_ID")) + " " +
                              trimmedText(row.value("OTHER_SOURCE_FLAG")) +
                              ") 的分錄，不能為支票 " + id +
                              " 重新拋轉；請先在會計系統中處理該傳票");
    const std::string number = row.text("FIRST_NUMBER");
    const std::string date = trimmedText(row.value("FORMER_DATE"));
    if (!isVoucherDate(date))
        throw TransferRefused("傳票 " + number + " 的日期 (BILL_DATE) \"" + date +
                              "\" 不是有效日期，不能為支票 " + id +
                              " 重新拋轉；請先在會計系統中更正該傳票");
    return FormerVoucher{number, date};
}

Transfer readTransfer(sql::TransactionScope& transaction, const std::string& id) {
    const std::string notFound = "退票資料中沒有支票 " + id +
                                 " (尚未存檔，或已被其他使用者刪除)，傳票未拋轉；請確認支票號碼，"
                                 "或先存檔再拋轉";
    const auto row =
        runBlock(transaction, kReadChequeInputs, kReadChequeRow, kReadChequeBody, {{"ID", id}});
    if (!row || row->text("LOCKED") == "0" || row->text("FOUND") == "0")
        throw TransferRefused(notFound);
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
    requireLedgerAccount(row->text("CONTRA_KNOWN") == "1", cheque.contraAccount,
                         ofCheque + "的對方科目");
    requireLedgerAccount(row->text("LEDGER_KNOWN") == "1", cheque.bankLedger,
                         "銀行帳戶 " + bankAccount + " 的會計科目");
    auto former = formerVoucherOf(*row, id);
    return {std::move(cheque), std::move(former)};
}

Voucher writeVoucher(sql::TransactionScope& transaction, const std::string& chequeId) {
    const auto [cheque, former] = readTransfer(transaction, chequeId);
    const std::string date = former ? former->date : cheque.date;
    const std::string prefix = "V" + cheque.date.substr(0, 4) + cheque.date.substr(5, 2);
    const auto written =
        runBlock(transaction, kWriteVoucherInputs, kWriteVoucherRow, kWriteVoucherBody,
                 {{"ID", cheque.id},
                  {"FORMER_NUMBER", former ? Value{former->number} : Value{}},
                  {"PREFIX", prefix},
                  {"ATTEMPTS", int64_t{kNumberAttempts}},
                  {"BILL_DATE", date},
                  {"DEP_NO", cheque.department},
                  {"AMOUNT", cheque.amount.amount()},
                  {"EMPLOYEE_ID", cheque.employee},
                  {"KEYINTIME", entryTimeText(SystemClock().now())},
                  {"BANK_LEDGER", cheque.bankLedger},
                  {"CONTRA_ACCOUNT", cheque.contraAccount},
                  {"REMARK", cheque.remark}});
    const std::string month = cheque.date.substr(0, 7);
    const std::string outcome = written->text("OUTCOME");
    if (outcome == "1")
        throw TransferRefused(month + " 的傳票號碼 " + prefix + "0001 至 " + prefix +
                              "9999 已用完，支票 " + cheque.id + " 無法拋轉；請通知會計人員");
    if (outcome == "2")
        throw TransferRefused("同時拋轉的傳票太多，支票 " + cheque.id + " 取不到 " + month +
                              " 的傳票號碼，請稍後再拋轉一次");
    return Voucher{.number = written->text("NUMBER"), .date = date, .replaced = former.has_value()};
}

}  // namespace

Voucher transferVoucher(sql::Connection& connection, const std::string& chequeId) {
    requireChequeNumberForm(chequeId);
    sql::TransactionScope transaction(connection);
    Voucher voucher = writeVoucher(transaction, chequeId);
    transaction.commit();
    return voucher;
}

}  // namespace kel::vorpane
