// Saving a returned cheque and its accounting link.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>

#include "forms/returned_cheques/FrmChkPayBk.h"
#include "forms/returned_cheques/cheque_rows.h"
#include "forms/returned_cheques/failure_report.h"
#include "forms/returned_cheques/skinned_prompts.h"
#include "platform/core/error.h"
#include "platform/sql/lookup.h"
#include "platform/sql/status.h"
#include "platform/sql/transaction_scope.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/dispatcher.h"

namespace kel::forms {
namespace {

constexpr const char* kSaveFailed = "交易失敗..!";
constexpr const char* kChequeInRegister = "該支票已登錄退票..!";
constexpr const char* kTransferAgain = "傳票已拋轉是否確定重拋. now?";
constexpr const char* kVoucherLookup =
    "select MASTERBILLID, SOURCE_ID from ACC_MAIN where SOURCE_ID = :SOURCE_ID and SOURCE_FLAG = "
    "'Y'";
constexpr auto kTransferPoll = std::chrono::milliseconds(200);

// The insert of the record; the row comes back as the database stored it (blank-padded text,
// the columns it leaves out), to become the record's baseline.
constexpr const char* kInsertLines =
    "INSERT INTO CHKPAYBK (EXPDATE,ADVDATE,PROVIDER_ID,PROVIDER_NAME,\n"
    "CHKTITLE,RCVDATE,ID,ACNT_ID,ACNT_NO,BANK_NAME,MONEY_ID,RATE,\n"
    "AMOUNT,CURRAMT,KIND,TITLE,BACK,DRAW,MEMO,EMPLOYEE_ID,\n"
    "AGREE,CHK_TYPE,CHG_DATE,\n"
    "KEYINTIME,DEP_NO,SOURCEID,TAR_ACCNO) VALUES \n"
    "(:EXPDATE,:ADVDATE,:PROVIDER_ID,:PROVIDER_NAME,\n"
    ":CHKTITLE,:RCVDATE,:ID,:ACNT_ID,:ACNT_NO,:BANK_NAME,:MONEY_ID,:RATE,\n"
    ":AMOUNT,:CURRAMT,:KIND,:TITLE,:BACK,:DRAW,:MEMO,:EMPLOYEE_ID,\n"
    ":AGREE,:CHK_TYPE,:CHG_DATE,\n"
    ":KEYINTIME,:DEP_NO,:SOURCEID,:TAR_ACCNO)";

// Text "YYYY/MM/DD" (a one-digit month or day, blank-padded as the editor leaves it, allowed) as a
// date written back with four, two and two digits; anything else, the empty editor's "    /  /  "
// included, is an error.
std::string dateText(const std::string& text) {
    int parts[3];
    const char* at = text.data();
    const char* end = text.data() + text.size();
    auto skipBlanks = [&](const char* p) {
        while (p != end && *p == ' ') ++p;
        return p;
    };
    for (int i = 0; i < 3; ++i) {
        at = skipBlanks(at);
        const auto [digitsEnd, ec] = std::from_chars(at, end, parts[i]);
        const char* next = skipBlanks(digitsEnd);
        const bool separated = i < 2 ? next != end && *next == '/' : next == end;
        if (ec != std::errc() || !separated) throw Error("'" + text + "' is not a valid date");
        at = next + 1;
    }
    const std::chrono::year_month_day date{std::chrono::year(parts[0]),
                                           std::chrono::month(unsigned(parts[1])),
                                           std::chrono::day(unsigned(parts[2]))};
    if (parts[0] < 1 || parts[0] > 9999 || parts[1] < 1 || parts[2] < 1 || !date.ok())
        throw Error("'" + text + "' is not a valid date");
    char written[32];
    std::snprintf(written, sizeof written, "%04d/%02d/%02d", parts[0], parts[1], parts[2]);
    return written;
}

// The voucher of a cheque: the first voucher line found, when it has a voucher number.
std::optional<sql::LookupRow> voucherOf(sql::Connection& connection, const std::string& id) {
    auto line = sql::lookupFirst(connection, kVoucherLookup, {{"SOURCE_ID", id}});
    if (line && line->isNull("MASTERBILLID")) line.reset();
    return line;
}

}  // namespace

std::string TFormChkPayBk::insertStatement() const {
    std::string text = std::string(kInsertLines) + "\nRETURNING ";
    for (const auto& field : CDS_ChkPay.fields())
        text += (field->index() ? "," : "") + field->name();
    return text;
}

bool TFormChkPayBk::SaveBounceRecord() {
    if (SQLConnection2.inTransaction()) return false;
    auto field = [this](const char* name) -> const dataset::Field& {
        return CDS_ChkPay.fieldByName(name);
    };
    auto number = [&](const char* name, double whenNull) {
        return field(name).isNull() ? whenNull : field(name).asFloat();
    };
    std::optional<sql::TransactionScope> transaction;
    try {
        const ui::BusyCursor waiting;
        transaction.emplace(SQLConnection2);

        // The record replaces the row it was read with; a new record replaces nothing. Another
        // record's row of the same number stays, and its key then refuses the insert.
        const std::string id = field("ID").asString();
        const std::optional<std::string> loaded = loadedId();
        if (loaded) {
            SQLQuery2.close();
            SQLQuery2.setSql("delete from CHKPAYBK where ID = :ID");
            SQLQuery2.bind("ID", *loaded);
            SQLQuery2.run();
            // A renumbered record leaves its old number's voucher with no cheque behind it.
            if (*loaded != id) removeVouchersOf(SQLConnection2, *loaded);
        }

        SQL_Master.close();
        SQL_Master.setSql(insertStatement());
        SQL_Master.bind("EXPDATE", dateText(MaskEXPDATE->text().toStdString()));
        SQL_Master.bind("ADVDATE", dateText(MaskADVDATE->text().toStdString()));
        for (const char* name : {"PROVIDER_ID", "PROVIDER_NAME", "CHKTITLE"})
            SQL_Master.bind(name, field(name).asString());
        SQL_Master.bind("RCVDATE", dateText(MaskRCVDATE->text().toStdString()));
        for (const char* name : {"ID", "ACNT_ID", "ACNT_NO", "BANK_NAME", "MONEY_ID"})
            SQL_Master.bind(name, field(name).asString());
        SQL_Master.bind("RATE", number("RATE", 1));
        SQL_Master.bind("AMOUNT", number("AMOUNT", 0));
        SQL_Master.bind("CURRAMT", number("CURRAMT", 0));
        for (const char* name :
             {"KIND", "TITLE", "BACK", "DRAW", "MEMO", "EMPLOYEE_ID", "AGREE", "CHK_TYPE"})
            SQL_Master.bind(name, field(name).asString());
        SQL_Master.bind("CHG_DATE", dateText(field("CHG_DATE").asString()));
        for (const char* name : {"KEYINTIME", "DEP_NO", "SOURCEID", "TAR_ACCNO"})
            SQL_Master.bind(name, field(name).asString());
        SQL_Master.open();

        SQL_Sub.close();
        SQL_Sub.setSql("update CHKPAY set CHK_TYPE = '5' where ID = :ID");
        SQL_Sub.bind("ID", id);
        SQL_Sub.run();

        transaction->commit();
        return true;
    } catch (const std::exception& e) {
        // Rolled back before the message, so no lock is held while it is shown.
        SQL_Master.close();
        if (transaction) transaction->rollback();
        logFailure("save", field("ID").asString(), e);
        // Another record took the number since it was accepted: the clerk picks another one.
        const auto* database = dynamic_cast<const sql::DatabaseError*>(&e);
        const bool numberTaken = database && (database->hasCode(isc_unique_key_violation) ||
                                              database->hasCode(isc_no_dup));
        warn(bsSkinMessage1, numberTaken ? std::string(kChequeInRegister)
                                         : std::string(kSaveFailed) + "\n" + clerkReason(e));
        return false;
    }
}

void TFormChkPayBk::CDS_ChkPayAfterPost() {
    // The save ran as the post's last check, so the record is in the database as it stands.
    CDS_ChkPay.acceptRecord(SQL_Master);
    SQL_Master.close();
    if (!CDS_ChkPay.fieldByName("SOURCEID").asString().empty()) return;

    const std::string id = CDS_ChkPay.fieldByName("ID").asString();
    if (CheckBox1->isChecked()) {
        if (!voucherOf(SQLConnection1, id) || confirmed(bsSkinMessage1, kTransferAgain))
            startVoucherTransfer(id);
    } else if (const auto voucher = voucherOf(SQLConnection1, id)) {
        // Lines and header go together or not at all, and a transfer of the cheque running at
        // once (it keeps the number) waits or is waited for.
        sql::TransactionScope transaction(SQLConnection1);
        lockReturnedCheque(SQLConnection1, id);
        removeVoucher(SQLConnection1, voucher->value("MASTERBILLID"), Value{id});
        transaction.commit();
    }
    showVoucher();
}

void TFormChkPayBk::startVoucherTransfer(const std::string& id) {
    try {
        transfers_.push_back(
            context().processStarter.start(context().programFolder / "Vorpane.exe", {id, "Y"}));
    } catch (const Error&) {
        // A transfer program that cannot be started shows as no new voucher.
        return;
    }
    transferWatch_.start(kTransferPoll);
}

void TFormChkPayBk::watchTransfers() {
    const auto running =
        std::erase_if(transfers_, [](const auto& program) { return program->hasEnded(); });
    if (transfers_.empty()) transferWatch_.stop();
    // A transfer that ended has written its voucher (or nothing): show what there is now.
    if (running > 0 && CDS_ChkPay.active()) showVoucher();
}

}  // namespace kel::forms
