/*
 * Builds the two reports on returned cheques from the table CHKPAYBK, as titles and ready-made
 * text. One shows a single cheque as labelled fields, with department, account and voucher details
 * looked up in other tables; the other lists every cheque with a count and a total. Both read
 * through the caller's connection, which must already be open. Text passes through the helpers
 * that trim it, name its status code or turn money into cents. A cheque that is not found or an
 * amount out of range throws an Error, so no half-filled report is returned.
 */
#include "programs/lisquet/report.h"

#include <cstdio>
#include <optional>

#include "platform/core/error.h"
#include "platform/core/money.h"
#include "platform/sql/lookup.h"
#include "platform/sql/query.h"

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

// The NAME column of a one-row lookup by :KEY, or empty text when there is no such row.
std::string lookupText(sql::Connection& connection, const std::string& statement,
                       const std::string& key) {
    // An empty code has nothing to look up, so no query is run.
    if (key.empty()) return {};
    auto row = sql::lookupFirst(connection, statement, {{"KEY", Value(key)}});
    return row ? trimmed(row->text("NAME")) : std::string();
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
    const auto cheque = sql::lookupFirst(connection, "select * from CHKPAYBK where ID = :ID",
                                         {{"ID", Value(chequeNumber)}});
    if (!cheque)
        throw Error("退票資料中沒有支票 " + chequeNumber + "，請確認支票號碼，或先存檔再列印");
    auto text = [&](std::string_view column) { return trimmed(cheque->text(column)); };

    // Taken from the row, trimmed, and used from here on for the voucher lookup and in error
    // messages.
    const std::string id = text("ID");
    const std::string depNo = text("DEP_NO");
    const std::string contraAccount = text("TAR_ACCNO");
    const std::string depName = lookupText(
        connection, "select DEP_NAME as NAME from ACC_DEPART where DEP_NO = :KEY", depNo);
    const std::string contraName = lookupText(
        connection, "select ACC_NAME as NAME from ACC_KIND where ACC_NO = :KEY", contraAccount);
    // The voucher the accounting link made from this cheque, if any.
    const auto voucher = sql::lookupFirst(connection,
                                          "select MASTERBILLID, REMARK from ACC_MAIN "
                                          "where SOURCE_ID = :SOURCE_ID and SOURCE_FLAG = 'Y'",
                                          {{"SOURCE_ID", Value(id)}});
    // A cheque without a voucher is no error; its two voucher fields stay in the report with empty
    // values.
    const std::string voucherNumber = voucher ? trimmed(voucher->text("MASTERBILLID")) : "";
    const std::string voucherSummary = voucher ? trimmed(voucher->text("REMARK")) : "";

    Report report;
    report.title = "應付票據退票單";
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
        {"會計部門", codeAndName(depNo, depName)},
        {"對方科目", codeAndName(contraAccount, contraName)},
        {"傳票編號", voucherNumber},
        {"來源單號", text("SOURCEID")},
        {"傳票摘要", voucherSummary, true},
        {"備註", text("MEMO"), true},
        {"製單", text("EMPLOYEE_ID")},
        {"覆核", text("AGREE")},
    };
    return report;
}

Report registerReport(sql::Connection& connection, const std::string& printDate) {
    Report report;
    report.title = "應付票據退票明細表";
    report.printDate = printDate;
    // These columns, the select list below and the cells of each row share one order, and the
    // query is read by position: 0 is the cheque number, 6 the amount, 7 the status. Change all
    // three together.
    report.columns = {{"支票號碼", 1.1},       {"開票日期", 1.0}, {"到期日期", 1.0},
                      {"廠商代號", 0.9},       {"廠商名稱", 2.2}, {"開立帳戶", 1.2},
                      {"本幣金額", 1.3, true}, {"支票現況", 0.9}};

    sql::Query lines(connection);
    lines.setSql(
        "select ID, RCVDATE, EXPDATE, PROVIDER_ID, PROVIDER_NAME, ACNT_ID, CURRAMT, CHK_TYPE "
        "from CHKPAYBK order by KEYINTIME");
    // Summed in cents, so that many amounts add up without drift.
    Cents total;
    for (lines.open(); !lines.eof(); lines.next()) {
        const std::string id = trimmed(lines.text(0));
        std::string amount;
        // A null amount leaves its cell empty and adds nothing to the total, but the row is still
        // listed and counted.
        if (!lines.isNull(6)) {
            const Cents cents = chequeAmount(lines.real(6), id, "本幣金額 (CURRAMT)");
            try {
                // The sum can leave the range though each amount fits. The cheque named is the one
                // at which that happened, not necessarily the one with the wrong amount.
                total += cents;
            } catch (const MoneyRangeError& e) {
                throw Error("本幣金額合計加到支票 " + id + " 時" + e.what() +
                            "，無法列印；請更正金額錯誤的支票");
            }
            amount = cents.text();
        }
        report.rows.push_back({id, trimmed(lines.text(1)), trimmed(lines.text(2)),
                               trimmed(lines.text(3)), trimmed(lines.text(4)),
                               trimmed(lines.text(5)), amount, statusText(trimmed(lines.text(7)))});
    }
    // With no returned cheques the loop is skipped, and the register has no rows, a count of 0 and
    // the total as it was initialised.
    report.summary = {"筆數：" + std::to_string(report.rows.size()),
                      "本幣金額合計：" + total.text()};
    return report;
}

}  // namespace kel::lisquet
