#include "programs/lisquet/report.h"

#include <cstdio>
#include <optional>

#include "data/schema.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/money.h"
#include "platform/sql/connection.h"
#include "platform/sql/lookup.h"
#include "platform/sql/query.h"
#include "platform/sql/transaction_scope.h"

namespace kel::lisquet {
namespace {

// Fixed-width text comes back padded with blanks.
std::string trimmed(std::string text) {
    // Text that is empty or all blanks gives npos, and npos + 1 wraps to 0, so everything is
    // erased. "AB  " is cut from position 2; leading blanks stay.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The exchange rate with its four decimals.
std::string rateText(const sql::LookupRow& row) {
    // A null rate holds no double and prints as empty text, not as 0.0000; 30.5 prints as 30.5000.
    const auto* rate = std::get_if<double>(&row.value("RATE"));
    if (!rate) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", *rate);
    return text;
}

// A cheque's amount to the cent; one out of range is an Error naming the cheque and `column`.
Cents chequeAmount(double amount, const std::string& cheque, const std::string& column) {
    // The range error alone does not say which cheque it came from, so it is rethrown with the
    // number and column the user has to correct.
    try {
        return Cents::fromAmount(amount);
    } catch (const MoneyRangeError& e) {
        throw Error("支票 " + cheque + " 的" + column + "無法列印：" + e.what() +
                    "，請更正該支票的金額");
    }
}

// A money column as text, empty for null; an amount that cannot be kept to the cent is an
// Error naming the cheque and the column.
std::string amountText(const Value& value, const std::string& cheque, const std::string& column) {
    const auto* amount = std::get_if<double>(&value);
    return amount ? chequeAmount(*amount, cheque, column).text() : std::string();
}

// "code name", or the code alone when the name is unknown.
std::string codeAndName(const std::string& code, const std::string& name) {
    return name.empty() ? code : code + " " + name;
}

}  // namespace

// Arguments are checked against this before the database is opened. The choice between the two
// reports depends on the cheque number alone, so a further name accepted here would still print
// returned cheques.
bool knowsWindow(const std::string& windowName) {
    return windowName == "FormChkPayBk";
}

// Expects a trimmed code: "5 " would match nothing. An unknown code is returned as it is, so it
// shows in the report instead of a blank.
std::string statusText(const std::string& code) {
    if (code == "0") return "未兌";
    if (code == "2") return "已兌";
    if (code == "5") return "退票";
    return code;
}

Report chequeReport(sql::Connection& connection, const std::string& chequeNumber,
                    const std::string& printDate) {
    const sql::ColumnInfo idColumn = data::resultColumn("CHKPAYBK", "ID");
    if (fromUtf8(chequeNumber).size() > static_cast<size_t>(idColumn.size))
        throw Error("支票號碼 '" + chequeNumber + "' 超過 " + std::to_string(idColumn.size) +
                    " 個位元組，不是退票資料的支票號碼；請確認支票號碼");
    // The cheque with its department's and contra account's names and the voucher the
    // accounting link made from it, if any (a voucher has a row per line: the first is shown):
    // one statement, one round trip.
    const char* const chequeColumns[] = {
        "ID",       "CHK_TYPE", "ACNT_ID", "ACNT_NO",   "BANK_NAME", "PROVIDER_ID", "PROVIDER_NAME",
        "CHKTITLE", "RCVDATE",  "EXPDATE", "ADVDATE",   "CHG_DATE",  "MONEY_ID",    "RATE",
        "AMOUNT",   "CURRAMT",  "DEP_NO",  "TAR_ACCNO", "SOURCEID",  "MEMO",        "EMPLOYEE_ID",
        "AGREE"};
    std::vector<sql::ColumnInfo> row;
    std::string select;
    auto add = [&](const char* alias, const char* table, const char* column) {
        row.push_back(data::resultColumn(table, column));
        select += (select.empty() ? "" : ", ") + std::string(alias) + "." + column;
    };
    for (const char* column : chequeColumns) add("C", "CHKPAYBK", column);
    add("D", "ACC_DEPART", "DEP_NAME");
    add("K", "ACC_KIND", "ACC_NAME");
    add("V", "ACC_MAIN", "MASTERBILLID");
    add("V", "ACC_MAIN", "REMARK");
    const auto cheque = sql::lookupUnprepared(
        connection.readTransaction(),
        "select first 1 " + select +
            " from CHKPAYBK C"
            " left join ACC_DEPART D on D.DEP_NO = C.DEP_NO"
            " left join ACC_KIND K on K.ACC_NO = C.TAR_ACCNO"
            " left join ACC_MAIN V on V.SOURCE_ID = C.ID and V.SOURCE_FLAG = 'Y'"
            " where C.ID = :ID",
        std::move(row), {{"ID", Value(chequeNumber)}});
    if (!cheque)
        throw Error("退票資料中沒有支票 " + chequeNumber + "，請確認支票號碼，或先存檔再列印");
    auto text = [&](std::string_view column) { return trimmed(cheque->text(column)); };

    const std::string id = text("ID");
    Report report;
    report.title = "應付票據退票單";
    report.documentName = "應付票據退票 " + id;
    report.printDate = printDate;
    report.fields = {
        {"支票號碼", id},
        {"支票現況", statusText(text("CHK_TYPE"))},
        {"開立帳戶", text("ACNT_ID")},
        {"帳戶號碼", text("ACNT_NO")},
        {"銀行名稱", text("BANK_NAME"), true},
        {"廠商代號", text("PROVIDER_ID")},
        {"廠商名稱", text("PROVIDER_NAME")},
        {"支票抬頭", text("CHKTITLE"), true},
        {"開票日期", text("RCVDATE")},
        {"到期日期", text("EXPDATE")},
        {"預兌日期", text("ADVDATE")},
        {"異動日期", text("CHG_DATE")},
        {"幣別", text("MONEY_ID")},
        {"匯率", rateText(*cheque)},
        {"票面金額", amountText(cheque->value("AMOUNT"), id, "票面金額 (AMOUNT)")},
        {"本幣金額", amountText(cheque->value("CURRAMT"), id, "本幣金額 (CURRAMT)")},
        {"會計部門", codeAndName(text("DEP_NO"), text("DEP_NAME"))},
        {"對方科目", codeAndName(text("TAR_ACCNO"), text("ACC_NAME"))},
        {"傳票編號", text("MASTERBILLID")},
        {"來源單號", text("SOURCEID")},
        {"傳票摘要", text("REMARK"), true},
        {"備註", text("MEMO"), true},
        {"製單", text("EMPLOYEE_ID")},
        {"覆核", text("AGREE")},
    };
    return report;
}

namespace {

// The register's lines, read in the order of entry in a snapshot that also counts them; the
// amounts summed in cents, so that many add up without drift.
class RegisterLines : public ReportLines {
public:
    explicit RegisterLines(sql::Connection& connection) : connection_(connection) {}

    size_t start() override {
        finishReading();
        reading_.emplace(connection_, sql::TransactionAccess::Snapshot);
        const auto counted = sql::lookupFirst(*reading_, "select count(*) from CHKPAYBK");
        lines_.emplace(connection_);
        lines_->setSql(
            "select ID, RCVDATE, EXPDATE, PROVIDER_ID, PROVIDER_NAME, ACNT_ID, CURRAMT, CHK_TYPE "
            "from CHKPAYBK order by KEYINTIME");
        lines_->open(*reading_);
        read_ = 0;
        total_ = Cents();
        return static_cast<size_t>(std::get<int64_t>(counted->at(0)));
    }

    bool next(std::vector<std::string>& cells) override {
        if (!lines_ || lines_->eof()) return false;
        sql::Query& line = *lines_;
        const std::string id = trimmed(line.text(0));
        std::string amount;
        if (!line.isNull(6)) {
            const Cents cents = chequeAmount(line.real(6), id, "本幣金額 (CURRAMT)");
            try {
                total_ += cents;
            } catch (const MoneyRangeError& e) {
                throw Error("本幣金額合計加到支票 " + id + " 時" + e.what() +
                            "，無法列印；請更正金額錯誤的支票");
            }
            amount = cents.text();
        }
        cells = {id,
                 trimmed(line.text(1)),
                 trimmed(line.text(2)),
                 trimmed(line.text(3)),
                 trimmed(line.text(4)),
                 trimmed(line.text(5)),
                 amount,
                 statusText(trimmed(line.text(7)))};
        ++read_;
        line.next();
        if (line.eof()) finishReading();
        return true;
    }

    size_t summaryLineCount() const override { return 2; }

    std::vector<std::string> summary() const override {
        return {"筆數：" + std::to_string(read_), "本幣金額合計：" + total_.text()};
    }

    ~RegisterLines() override {
        try {
            finishReading();
        } catch (const Error&) {
            // A reading stopped half way ends with its connection all the same.
        }
    }

private:
    // The snapshot has nothing more to read.
    void finishReading() {
        lines_.reset();
        if (reading_) reading_->commit();
        reading_.reset();
    }

    sql::Connection& connection_;
    std::optional<sql::TransactionScope> reading_;
    std::optional<sql::Query> lines_;
    size_t read_ = 0;
    Cents total_;
};

}  // namespace

Report registerReport(sql::Connection& connection, const std::string& printDate) {
    Report report;
    report.title = "應付票據退票明細表";
    report.documentName = report.title;
    report.printDate = printDate;
    report.columns = {{"支票號碼", 1.1},       {"開票日期", 1.0}, {"到期日期", 1.0},
                      {"廠商代號", 0.9},       {"廠商名稱", 2.2}, {"開立帳戶", 1.2},
                      {"本幣金額", 1.3, true}, {"支票現況", 0.9}};
    report.lines = std::make_shared<RegisterLines>(connection);
    return report;
}

}  // namespace kel::lisquet
