#include "voucher_transfer.h"

#include <cctype>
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

// Cents::fromAmount rounds the shortest decimal text of the double by its third decimal, so
// what counts is M, the thousandths of that text cut after the third decimal. A decimal k/1000
// is that text's start exactly when its nearest double, one IEEE division of k, is the amount.
// Below 2^43 at most one k does so, and M is the largest number of thousandths whose double is
// not above the amount: that k, or else the thousandths below the exact double. Above, a
// double is a whole number N of 2^-9 that two numbers of thousandths may both read back as;
// the shortest text is the nearer one (ties to even), and only ...4 and ...5 round apart, which
// whole numbers decide. No double of 2^52 or more is turned into a bigint: the engine converts
// by adding a half, which loses the last bit there.
const char* const kCentsFunction =
    "declare function CENTS_OF(AMOUNT double precision, MOST bigint) returns bigint\n"
    "as\n"
    "declare A double precision;\n"
    "declare W bigint;\n"
    "declare F double precision;\n"
    "declare N bigint;\n"
    "declare M bigint;\n"
    "begin\n"
    "A = abs(AMOUNT);\n"
    // The engine finds NaN below every number, and equal to none.
    "if (AMOUNT is null or A is distinct from A\n"
    "or not A < cast(MOST + 1 as double precision) / 100e0) then return null;\n"
    "W = floor(A);\n"
    "F = A - W;\n"
    "if (A < 8796093022208e0) then\n"
    "begin\n"
    "M = W * 1000 + cast(floor(F * 1000e0) as bigint);\n"
    "if (cast(M + 1 as double precision) / 1000e0 <= A) then M = M + 1;\n"
    "else if (cast(M as double precision) / 1000e0 > A) then M = M - 1;\n"
    "end\n"
    "else\n"
    "begin\n"
    "N = W * 512 + cast(F * 512e0 as bigint);\n"
    "M = (125 * (2 * N + 1) - mod(N, 2)) / 128;\n"
    "if (mod(M, 10) = 5 and 125 * N <= 32 * (2 * M - 1)) then M = M - 1;\n"
    "end\n"
    "return sign(AMOUNT) * ((M + 5) / 10);\n"
    "end\n";

namespace {

// Enough rounds for every transfer running at once to take its number before this one gives up.
constexpr int kNumberAttempts = 100;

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

// A column of a block's one row: of the type of a table's column, or else of a PSQL type that
// comes back as `type`.
struct BlockOutput {
    const char* name;
    const char* table = nullptr;
    const char* column = nullptr;
    const char* psqlType = nullptr;
    ColumnType type = ColumnType::Integer;
    int size = 0;
};

// Runs a block that gives one row, unprepared: it runs once per transfer, and so its text, its
// run and its row cost one round trip. The row's columns are declared once, for the block's
// text and for the row it gives.
std::optional<sql::LookupRow> runBlock(sql::TransactionScope& transaction, const char* inputs,
                                       std::span<const BlockOutput> outputs,
                                       const std::string& body, const sql::Parameters& parameters) {
    std::string returns;
    std::vector<sql::ColumnInfo> row;
    for (const BlockOutput& output : outputs) {
        returns += returns.empty() ? "returns (" : ",\n";
        returns += output.name;
        if (!output.table) {
            returns += std::string(" ") + output.psqlType;
            row.push_back({output.name, output.type, output.size});
            continue;
        }
        returns += std::string(" type of column ") + output.table + "." + output.column;
        row.push_back(data::resultColumn(output.table, output.column, output.name));
    }
    return sql::lookupUnprepared(transaction, inputs + returns + ")\n" + body, std::move(row),
                                 parameters);
}

// The whole transfer in one statement, which decides it: the cheque's row locked first, so that
// two transfers of one cheque run one after the other and the second finds and replaces the
// first one's voucher; then everything the transfer checks read, and the first check that fails
// named in REFUSAL, in the order the clerk is told of them; only a cheque that passes them all
// gets its voucher written. The vouchers are the cheque's by number, lowest first: the first one
// that also books another document is named, and refuses the transfer; otherwise the lowest is
// replaced under its number and date. They are removed by their numbers (a delete by a subquery
// would scan the whole table); then the header goes under the former number or the next free
// number of the change date's month, and the two lines follow. Two transfers may pick the same
// number at once: the key on ACC_MAST makes the later insert wait for the earlier transaction and
// fail once it commits, and the later transfer then takes the number after it. The block's own
// variables are written :"NAME"; :NAME are its parameters.
constexpr const char* kTransferInputs =
    "execute block (ID type of column CHKPAYBK.ID = :ID,\n"
    "MOST_CENTS bigint = :MOST_CENTS, ATTEMPTS integer = :ATTEMPTS,\n"
    "KEYINTIME type of column ACC_MAST.KEYINTIME = :KEYINTIME,\n"
    "REMARK_START type of column ACC_MAIN.REMARK = :REMARK_START)\n";
constexpr BlockOutput kTransferRow[] = {
    {"REFUSAL", nullptr, nullptr, "varchar(24)", ColumnType::Text, 24},
    {"CURRAMT", "CHKPAYBK", "CURRAMT"},
    {"CENTS", nullptr, nullptr, "bigint"},
    {"TAR_ACCNO", "CHKPAYBK", "TAR_ACCNO"},
    {"ACNT_ID", "CHKPAYBK", "ACNT_ID"},
    {"BANKSUB", "BANK_ACCOUNT", "BANKSUB"},
    {"CHG_DATE", "CHKPAYBK", "CHG_DATE"},
    {"OTHER_NUMBER", "ACC_MAIN", "MASTERBILLID"},
    {"OTHER_SOURCE_ID", "ACC_MAIN", "SOURCE_ID"},
    {"OTHER_SOURCE_FLAG", "ACC_MAIN", "SOURCE_FLAG"},
    {"FORMER_NUMBER", "ACC_MAIN", "MASTERBILLID"},
    {"FORMER_DATE", "ACC_MAST", "BILL_DATE"},
    {"PREFIX", "ACC_MAST", "MASTERBILLID"},
    {"NUMBER", "ACC_MAST", "MASTERBILLID"},
    {"BILL_DATE", "ACC_MAST", "BILL_DATE"}};

// A date text "YYYY/MM/DD" of a day that exists, in a year the books can hold.
constexpr const char* kVoucherDateFunction =
    "declare function VOUCHER_DATE(T varchar(10)) returns boolean\n"
    "as\n"
    "begin\n"
    "if (T is null or T not similar to '[0-9]{4}/[0-9]{2}/[0-9]{2}'\n"
    "or substring(T from 1 for 4) not between '1900' and '2999') then return false;\n"
    "return cast(replace(T, '/', '-') as date) is not null;\n"
    "when any do return false;\n"
    "end\n";

constexpr const char* kTransferBody =
    "declare LOCKED integer;\n"
    "declare FOUND integer;\n"
    "declare BANK_ROW type of column BANK_ACCOUNT.ACNT_ID;\n"
    "declare DEP_NO type of column CHKPAYBK.DEP_NO;\n"
    "declare EMPLOYEE_ID type of column CHKPAYBK.EMPLOYEE_ID;\n"
    "declare PROVIDER_SNAME type of column PROVIDER.PROVIDER_SNAME;\n"
    "declare CONTRA_KNOWN integer = 0;\n"
    "declare LEDGER_KNOWN integer = 0;\n"
    "declare FORMER type of column ACC_MAIN.MASTERBILLID;\n"
    "declare LAST_NUMBER type of column ACC_MAST.MASTERBILLID;\n"
    "declare AMOUNT type of column ACC_MAST.DEBIT_TOTAL;\n"
    "declare SERIAL integer;\n"
    "declare TRIED integer = 0;\n"
    "begin\n"
    "update CHKPAYBK set ID = ID where ID = :\"ID\";\n"
    "LOCKED = row_count;\n"
    "select first 1 b.CURRAMT, trim(b.TAR_ACCNO), trim(b.ACNT_ID), a.ACNT_ID, trim(a.BANKSUB),\n"
    "b.DEP_NO, trim(b.CHG_DATE), b.EMPLOYEE_ID, p.PROVIDER_SNAME from CHKPAYBK b\n"
    "left join BANK_ACCOUNT a on a.ACNT_ID = b.ACNT_ID\n"
    "left join PROVIDER p on p.PROVIDER_ID = b.PROVIDER_ID where b.ID = :\"ID\"\n"
    "into :\"CURRAMT\", :\"TAR_ACCNO\", :\"ACNT_ID\", :\"BANK_ROW\", :\"BANKSUB\", :\"DEP_NO\",\n"
    ":\"CHG_DATE\", :\"EMPLOYEE_ID\", :\"PROVIDER_SNAME\";\n"
    "FOUND = row_count;\n"
    "CENTS = CENTS_OF(:\"CURRAMT\", :\"MOST_CENTS\");\n"
    "if (exists (select 1 from ACC_KIND where ACC_NO = :\"TAR_ACCNO\")) then CONTRA_KNOWN = 1;\n"
    "if (exists (select 1 from ACC_KIND where ACC_NO = :\"BANKSUB\")) then LEDGER_KNOWN = 1;\n"
    "for select distinct MASTERBILLID from ACC_MAIN where SOURCE_ID = :\"ID\"\n"
    "and SOURCE_FLAG = 'Y' and MASTERBILLID is not null order by 1 into :\"FORMER\" do\n"
    "begin\n"
    "if (:\"FORMER_NUMBER\" is null) then FORMER_NUMBER = :\"FORMER\";\n"
    "if (:\"OTHER_NUMBER\" is null) then\n"
    "begin\n"
    "select first 1 trim(SOURCE_ID), trim(SOURCE_FLAG) from ACC_MAIN\n"
    "where MASTERBILLID = :\"FORMER\"\n"
    "and (SOURCE_ID is distinct from :\"ID\" or SOURCE_FLAG is distinct from 'Y')\n"
    "into :\"OTHER_SOURCE_ID\", :\"OTHER_SOURCE_FLAG\";\n"
    "if (row_count > 0) then OTHER_NUMBER = :\"FORMER\";\n"
    "end\n"
    "end\n"
    // A voucher whose header is missing still has the date on its lines.
    "if (:\"FORMER_NUMBER\" is not null) then\n"
    "FORMER_DATE = trim(coalesce((select BILL_DATE from ACC_MAST\n"
    "where MASTERBILLID = :\"FORMER_NUMBER\"),\n"
    "(select min(BILL_DATE) from ACC_MAIN where MASTERBILLID = :\"FORMER_NUMBER\")));\n"
    "if (:\"LOCKED\" = 0 or :\"FOUND\" = 0) then REFUSAL = 'NO_CHEQUE';\n"
    "else if (:\"CURRAMT\" is null) then REFUSAL = 'NO_AMOUNT';\n"
    "else if (:\"CENTS\" is null or abs(:\"CENTS\") > :\"MOST_CENTS\") then\n"
    "REFUSAL = 'AMOUNT_BEYOND_RANGE';\n"
    "else if (:\"CENTS\" <= 0) then REFUSAL = 'AMOUNT_NOT_ABOVE_ZERO';\n"
    "else if (coalesce(:\"TAR_ACCNO\", '') = '') then REFUSAL = 'NO_CONTRA_ACCOUNT';\n"
    "else if (coalesce(:\"ACNT_ID\", '') = '') then REFUSAL = 'NO_BANK_ACCOUNT';\n"
    "else if (:\"BANK_ROW\" is null) then REFUSAL = 'UNKNOWN_BANK_ACCOUNT';\n"
    "else if (coalesce(:\"BANKSUB\", '') = '') then REFUSAL = 'NO_BANK_LEDGER';\n"
    "else if (not VOUCHER_DATE(:\"CHG_DATE\")) then REFUSAL = 'BAD_CHANGE_DATE';\n"
    "else if (:\"CONTRA_KNOWN\" = 0) then REFUSAL = 'UNKNOWN_CONTRA_ACCOUNT';\n"
    "else if (:\"LEDGER_KNOWN\" = 0) then REFUSAL = 'UNKNOWN_BANK_LEDGER';\n"
    "else if (:\"OTHER_NUMBER\" is not null) then REFUSAL = 'VOUCHER_OF_OTHERS';\n"
    "else if (:\"FORMER_NUMBER\" is not null and not VOUCHER_DATE(:\"FORMER_DATE\")) then\n"
    "REFUSAL = 'BAD_VOUCHER_DATE';\n"
    "if (:\"REFUSAL\" is null) then\n"
    "begin\n"
    "PREFIX = 'V' || substring(:\"CHG_DATE\" from 1 for 4) || substring(:\"CHG_DATE\" from 6 for "
    "2);\n"
    "BILL_DATE = coalesce(:\"FORMER_DATE\", :\"CHG_DATE\");\n"
    "AMOUNT = cast(:\"CENTS\" as double precision) / 100e0;\n"
    "for select distinct MASTERBILLID from ACC_MAIN where SOURCE_ID = :\"ID\"\n"
    "and SOURCE_FLAG = 'Y' and MASTERBILLID is not null into :\"FORMER\" do\n"
    "begin\n"
    "delete from ACC_MAST where MASTERBILLID = :\"FORMER\";\n"
    "delete from ACC_MAIN where MASTERBILLID = :\"FORMER\";\n"
    "end\n"
    "if (:\"FORMER_NUMBER\" is not null) then\n"
    "begin\n"
    "NUMBER = :\"FORMER_NUMBER\";\n"
    "insert into ACC_MAST (MASTERBILLID, BILL_DATE, DEP_NO, DEBIT_TOTAL, CREDIT_TOTAL,\n"
    "EMPLOYEE_ID, KEYINTIME) values (:\"NUMBER\", :\"BILL_DATE\", :\"DEP_NO\", :\"AMOUNT\",\n"
    ":\"AMOUNT\", :\"EMPLOYEE_ID\", :\"KEYINTIME\");\n"
    "end\n"
    "else\n"
    "while (:\"NUMBER\" is null and :\"REFUSAL\" is null) do\n"
    "begin\n"
    "if (:\"TRIED\" >= :\"ATTEMPTS\") then REFUSAL = 'NO_FREE_NUMBER';\n"
    "else\n"
    "begin\n"
    "TRIED = :\"TRIED\" + 1;\n"
    "select max(MASTERBILLID) from ACC_MAST where MASTERBILLID starting with :\"PREFIX\"\n"
    "and MASTERBILLID similar to 'V[0-9]{10}' into :\"LAST_NUMBER\";\n"
    "SERIAL = 1 + coalesce(cast(substring(trim(:\"LAST_NUMBER\") from 8) as integer), 0);\n"
    "if (:\"SERIAL\" > 9999) then REFUSAL = 'NUMBERS_USED_UP';\n"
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
    "if (:\"REFUSAL\" is null) then\n"
    "insert into ACC_MAIN (MASTERBILLID, ITEM_NO, BILL_DATE, ACC_NO, DEP_NO, DEBIT_AMT,\n"
    "CREDIT_AMT, REMARK, SOURCE_ID, SOURCE_FLAG)\n"
    "select :\"NUMBER\", ITEM_NO, :\"BILL_DATE\", ACC_NO, :\"DEP_NO\", DEBIT_AMT, CREDIT_AMT,\n"
    ":\"REMARK_START\" || coalesce(trim(:\"PROVIDER_SNAME\"), ''), :\"ID\", 'Y' from (\n"
    "select 1 as ITEM_NO, :\"BANKSUB\" as ACC_NO, :\"AMOUNT\" as DEBIT_AMT,\n"
    "0 as CREDIT_AMT from RDB$DATABASE union all\n"
    "select 2, :\"TAR_ACCNO\", 0, :\"AMOUNT\" from RDB$DATABASE);\n"
    "end\n"
    "suspend;\n"
    "end";

// What the clerk reads of the block's refusal: the cheque or voucher, and what to fix.
[[noreturn]] void refuse(const std::string& refusal, const sql::LookupRow& row,
                         const std::string& id) {
    const std::string ofCheque = "支票 " + id + " ";
    const std::string bankAccount = row.text("ACNT_ID");
    auto unknownAccount = [](const std::string& whose, const std::string& account) {
        return TransferRefused(whose + " " + account +
                               " 不在會計科目資料中，請更正科目或先建立該會計科目");
    };
    if (refusal == "NO_CHEQUE")
        throw TransferRefused("退票資料中沒有支票 " + id +
                              " (尚未存檔，或已被其他使用者刪除)，傳票未拋轉；請確認支票號碼，"
                              "或先存檔再拋轉");
    if (refusal == "NO_AMOUNT")
        throw TransferRefused(ofCheque + "沒有本幣金額 (CURRAMT)，請補上金額");
    if (refusal == "AMOUNT_BEYOND_RANGE") {
        const auto beyond = row.isNull("CENTS")
                                ? MoneyRangeError::ofAmount(std::get<double>(row.value("CURRAMT")))
                                : MoneyRangeError::ofCents(std::get<int64_t>(row.value("CENTS")));
        throw TransferRefused(ofCheque + "的本幣金額 (CURRAMT) 無法入帳：" + beyond.what() +
                              "，請更正金額");
    }
    if (refusal == "AMOUNT_NOT_ABOVE_ZERO")
        throw TransferRefused(ofCheque + "的本幣金額 (CURRAMT) 為 " +
                              Cents::fromCents(std::get<int64_t>(row.value("CENTS"))).text() +
                              "，須大於零，請更正金額");
    if (refusal == "NO_CONTRA_ACCOUNT")
        throw TransferRefused(ofCheque + "未設定對方科目 (TAR_ACCNO)，請選擇對方科目");
    if (refusal == "NO_BANK_ACCOUNT")
        throw TransferRefused(ofCheque + "未設定開立帳戶 (ACNT_ID)，請確認開立帳戶");
    if (refusal == "UNKNOWN_BANK_ACCOUNT")
        throw TransferRefused(ofCheque + "的開立帳戶 " + bankAccount +
                              " 不在銀行帳戶資料中，請確認開立帳戶");
    if (refusal == "NO_BANK_LEDGER")
        throw TransferRefused("銀行帳戶 " + bankAccount +
                              " 未設定會計科目 (BANKSUB)，請在銀行帳戶資料中設定");
    if (refusal == "BAD_CHANGE_DATE")
        throw TransferRefused(ofCheque + "的異動日期 (CHG_DATE) \"" + row.text("CHG_DATE") +
                              "\" 不是 1900 至 2999 年間的有效日期，請更正日期");
    if (refusal == "UNKNOWN_CONTRA_ACCOUNT")
        throw unknownAccount(ofCheque + "的對方科目", row.text("TAR_ACCNO"));
    if (refusal == "UNKNOWN_BANK_LEDGER")
        throw unknownAccount("銀行帳戶 " + bankAccount + " 的會計科目", row.text("BANKSUB"));
    if (refusal == "VOUCHER_OF_OTHERS")
        throw TransferRefused("傳票 " + row.text("OTHER_NUMBER") + " 還有其他單據 (" +
                              row.text("OTHER_SOURCE_ID") + " " + row.text("OTHER_SOURCE_FLAG") +
                              ") 的分錄，不能為支票 " + id +
                              " 重新拋轉；請先在會計系統中處理該傳票");
    if (refusal == "BAD_VOUCHER_DATE")
        throw TransferRefused("傳票 " + row.text("FORMER_NUMBER") + " 的日期 (BILL_DATE) \"" +
                              row.text("FORMER_DATE") + "\" 不是有效日期，不能為支票 " + id +
                              " 重新拋轉；請先在會計系統中更正該傳票");
    const std::string prefix = row.text("PREFIX");
    const std::string month = row.text("CHG_DATE").substr(0, 7);
    if (refusal == "NUMBERS_USED_UP")
        throw TransferRefused(month + " 的傳票號碼 " + prefix + "0001 至 " + prefix +
                              "9999 已用完，支票 " + id + " 無法拋轉；請通知會計人員");
    if (refusal == "NO_FREE_NUMBER")
        throw TransferRefused("同時拋轉的傳票太多，支票 " + id + " 取不到 " + month +
                              " 的傳票號碼，請稍後再拋轉一次");
    throw Error("Unknown refusal of the transfer of " + id + ": " + refusal);
}

Voucher writeVoucher(sql::TransactionScope& transaction, const std::string& id) {
    const auto row =
        runBlock(transaction, kTransferInputs, kTransferRow,
                 std::string("as\n") + kCentsFunction + kVoucherDateFunction + kTransferBody,
                 {{"ID", id},
                  {"MOST_CENTS", Cents::kMax},
                  {"ATTEMPTS", int64_t{kNumberAttempts}},
                  {"KEYINTIME", entryTimeText(SystemClock().now())},
                  {"REMARK_START", "退票 " + id + " "}});
    if (!row) throw Error("The transfer of " + id + " gave no row");
    if (!row->isNull("REFUSAL")) refuse(row->text("REFUSAL"), *row, id);
    return Voucher{.number = row->text("NUMBER"),
                   .date = row->text("BILL_DATE"),
                   .replaced = !row->isNull("FORMER_NUMBER")};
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
