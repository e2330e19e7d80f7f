#include "programs/lisquet/report.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/core/error.h"
#include "platform/sql/lookup.h"
#include "platform/sql/query.h"

namespace kel::lisquet {
namespace {

// Fixed-width text comes back padded with blanks.
std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string formatNumber(double value, int decimals) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.*f", decimals, std::fabs(value));
    std::string plain = digits;
    size_t point = plain.find('.');
    if (point == std::string::npos) point = plain.size();
    std::string grouped;
    for (size_t i = 0; i < point; ++i) {
        if (i > 0 && (point - i) % 3 == 0) grouped += ',';
        grouped += plain[i];
    }
    grouped += plain.substr(point);
    // "-0.00" would be a negative nothing.
    const bool negative =
        std::signbit(value) && grouped.find_first_not_of("0.,") != std::string::npos;
    return negative ? "-" + grouped : grouped;
}

// A float column as text, empty for null.
std::string numberText(const sql::LookupRow& row, std::string_view column, int decimals) {
    const Value& value = row.value(column);
    return std::holds_alternative<double>(value) ? formatNumber(std::get<double>(value), decimals)
                                                 : std::string();
}

// The NAME column of a one-row lookup by :KEY, or empty text when there is no such row.
std::string lookupText(sql::Connection& connection, const std::string& statement,
                       const std::string& key) {
    if (key.empty()) return {};
    auto row = sql::lookupFirst(connection, statement, {{"KEY", Value(key)}});
    return row ? trimmed(row->text("NAME")) : std::string();
}

// "code name", or the code alone when the name is unknown.
std::string codeAndName(const std::string& code, const std::string& name) {
    return name.empty() ? code : code + " " + name;
}

}  // namespace

bool knowsWindow(const std::string& windowName) {
    return windowName == "FormChkPayBk";
}

std::string formatAmount(double amount) {
    return formatNumber(amount, 2);
}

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
    if (!cheque) throw Error(format("No returned cheque with the number '%s'", chequeNumber));
    auto text = [&](std::string_view column) { return trimmed(cheque->text(column)); };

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
        {"匯率", numberText(*cheque, "RATE", 4)},
        {"票面金額", numberText(*cheque, "AMOUNT", 2)},
        {"本幣金額", numberText(*cheque, "CURRAMT", 2)},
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
    report.columns = {{"支票號碼", 1.1},       {"開票日期", 1.0}, {"到期日期", 1.0},
                      {"廠商代號", 0.9},       {"廠商名稱", 2.2}, {"開立帳戶", 1.2},
                      {"本幣金額", 1.3, true}, {"支票現況", 0.9}};

    sql::Query lines(connection);
    lines.setSql(
        "select ID, RCVDATE, EXPDATE, PROVIDER_ID, PROVIDER_NAME, ACNT_ID, CURRAMT, CHK_TYPE "
        "from CHKPAYBK order by KEYINTIME");
    // Summed in cents, so that many amounts add up without drift.
    long long totalCents = 0;
    for (lines.open(); !lines.eof(); lines.next()) {
        const bool noAmount = lines.isNull(6);
        const double amount = noAmount ? 0.0 : lines.real(6);
        totalCents += std::llround(amount * 100);
        report.rows.push_back(
            {trimmed(lines.text(0)), trimmed(lines.text(1)), trimmed(lines.text(2)),
             trimmed(lines.text(3)), trimmed(lines.text(4)), trimmed(lines.text(5)),
             noAmount ? std::string() : formatAmount(amount), statusText(trimmed(lines.text(7)))});
    }
    report.summary = {"筆數：" + std::to_string(report.rows.size()),
                      "本幣金額合計：" + formatAmount(static_cast<double>(totalCents) / 100)};
    return report;
}

}  // namespace kel::lisquet
