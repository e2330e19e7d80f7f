// Saving a returned cheque and its accounting link.
#include <chrono>
#include <optional>
#include <ranges>

#include "forms/base/failure_report.h"
#include "forms/returned_cheques/FrmChkPayBk.h"
#include "forms/returned_cheques/cheque_rows.h"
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
constexpr const char* kChangedMeanwhile =
    "此筆資料已被其他使用者修改，請按「還原」再按「更新」讀取最新資料後重新輸入";
constexpr const char* kDeletedMeanwhile =
    "此筆資料已被其他使用者刪除，請按「還原」再按「更新」讀取最新資料";
constexpr const char* kUnlinkFailed = "資料已存檔，但傳票刪除失敗..!";
constexpr auto kTransferPoll = std::chrono::milliseconds(200);

// The columns the save writes, as the record holds them.
constexpr const char* kSavedColumns[] = {
    "EXPDATE",  "ADVDATE",  "PROVIDER_ID", "PROVIDER_NAME", "CHKTITLE", "RCVDATE",     "ID",
    "ACNT_ID",  "ACNT_NO",  "BANK_NAME",   "MONEY_ID",      "RATE",     "AMOUNT",      "CURRAMT",
    "KIND",     "TITLE",    "BACK",        "DRAW",          "MEMO",     "EMPLOYEE_ID", "AGREE",
    "CHK_TYPE", "CHG_DATE", "KEYINTIME",   "DEP_NO",        "SOURCEID", "TAR_ACCNO"};

}  // namespace

std::string TFormChkPayBk::saveStatement() const {
    // One statement, one round trip to the server: the row the record was read with goes, the
    // record goes in and comes back as the database stored it (blank-padded text, the columns
    // it leaves out), to become the record's baseline, and the issued cheque is marked returned.
    // The row also carries the cheque's first voucher line (MASTERBILLID, REMARK), found as the
    // key-names lookup finds it, for what follows the save.
    // The row goes only as it was read: one that another user saved or deleted since is
    // neither overwritten nor brought back, and STALE says which (staleRowCheck); nothing else
    // is written then.
    // Inputs are :NAME parameters; the block's own variables are written :"NAME".
    std::string inputs = "LOADED_ID type of column CHKPAYBK.ID = :LOADED_ID";
    const RowAsRead read = rowAsRead();
    for (const auto& column : read | std::views::keys)
        inputs += ",\nREAD_" + column + " type of column CHKPAYBK." + column + " = :READ_" + column;
    std::string columns, values;
    for (const char* column : kSavedColumns) {
        inputs +=
            std::string(",\nIN_") + column + " type of column CHKPAYBK." + column + " = :" + column;
        columns += std::string(columns.empty() ? "" : ", ") + column;
        values += std::string(values.empty() ? "" : ", ") + ":\"IN_" + column + "\"";
    }
    std::string outputs, returning, into;
    for (const auto& field : CDS_ChkPay.fields()) {
        const std::string& name = field->name();
        const char* comma = field->index() ? ", " : "";
        outputs += comma + name + " type of column CHKPAYBK." + name;
        returning += comma + name;
        into += comma + (":\"" + name + "\"");
    }
    outputs +=
        ", MASTERBILLID type of column ACC_MAIN.MASTERBILLID"
        ", REMARK type of column ACC_MAIN.REMARK, STALE integer";
    return "execute block (" + inputs + ")\nreturns (" + outputs +
           ")\nas\nbegin\n"
           "if (:\"LOADED_ID\" is not null) then\n"
           "begin\n"
           "delete from CHKPAYBK where " +
           rowAsReadCondition(read, "READ_") +
           ";\n"
           "if (row_count = 0) then\n"
           "begin\n" +
           staleRowCheck("LOADED_ID") +
           "suspend;\n"
           "exit;\n"
           "end\n"
           "end\n"
           "insert into CHKPAYBK (" +
           columns + ")\nvalues (" + values + ")\nreturning " + returning + "\ninto " + into +
           ";\n"
           "update CHKPAY set CHK_TYPE = '5' where ID = :\"IN_ID\";\n"
           "select first 1 MASTERBILLID, REMARK from ACC_MAIN\n"
           "where SOURCE_ID = :\"IN_ID\" and SOURCE_FLAG = 'Y'\n"
           "into :\"MASTERBILLID\", :\"REMARK\";\n"
           "suspend;\n"
           "end";
}

bool TFormChkPayBk::SaveBounceRecord() {
    if (SQLConnection2.inTransaction()) return false;
    auto field = [this](const char* name) -> const dataset::Field& {
        return CDS_ChkPay.fieldByName(name);
    };
    auto number = [&](const char* name, double whenNull) {
        return field(name).isNull() ? whenNull : field(name).asFloat();
    };
    // Text goes as the bytes the record holds; a null as an empty text.
    auto text = [&](const char* name) {
        return field(name).isNull() ? Value{Cp950Text{}} : field(name).storedValue();
    };
    std::optional<sql::TransactionScope> transaction;
    try {
        const ui::BusyCursor waiting;
        transaction.emplace(SQLConnection2);

        // The record replaces the row it was read with; a new record replaces nothing. Another
        // record's row of the same number stays, and its key then refuses the insert.
        const std::string id = field("ID").asString();
        const std::optional<std::string> loaded = loadedId();
        // The same text at every save keeps its prepared statement, which the connection
        // prepared as it attached: a save costs one round trip, and the server no prepare.
        SQL_Master.setSql(saveStatement());
        SQL_Master.bind("LOADED_ID", loaded ? Value{*loaded} : Value{});
        for (const auto& [column, value] : rowAsRead()) SQL_Master.bind("READ_" + column, value);
        // The dates are the editors', as the post took them (a date the editor lacks is null).
        for (const char* name : {"EXPDATE", "ADVDATE"})
            SQL_Master.bind(name, field(name).storedValue());
        for (const char* name : {"PROVIDER_ID", "PROVIDER_NAME", "CHKTITLE"})
            SQL_Master.bind(name, text(name));
        SQL_Master.bind("RCVDATE", field("RCVDATE").storedValue());
        // A number an earlier version stored with a trailing blank is the same number without
        // it, as the transfer takes it.
        SQL_Master.bind("ID", std::string(chequeNumberAsCompared(id)));
        for (const char* name : {"ACNT_ID", "ACNT_NO", "BANK_NAME", "MONEY_ID"})
            SQL_Master.bind(name, text(name));
        SQL_Master.bind("RATE", number("RATE", 1));
        SQL_Master.bind("AMOUNT", number("AMOUNT", 0));
        SQL_Master.bind("CURRAMT", number("CURRAMT", 0));
        for (const char* name :
             {"KIND", "TITLE", "BACK", "DRAW", "MEMO", "EMPLOYEE_ID", "AGREE", "CHK_TYPE"})
            SQL_Master.bind(name, text(name));
        for (const char* name : {"CHG_DATE", "KEYINTIME", "DEP_NO", "SOURCEID", "TAR_ACCNO"})
            SQL_Master.bind(name, text(name));
        SQL_Master.open(*transaction);
        if (const Value stale = SQL_Master.value("STALE"); !isNull(stale))
            throw StaleRecord(std::get<int64_t>(stale) == 2);
        // A renumbered record leaves its old number's voucher with no cheque behind it.
        if (loaded && !sameChequeNumber(*loaded, id))
            removeChequeRows(*transaction, *loaded, {.vouchers = true});

        transaction->commit();
        return true;
    } catch (const std::exception& e) {
        // Rolled back before the message, so no lock is held while it is shown.
        SQL_Master.close();
        if (transaction) transaction->rollback();
        const std::string failed = reportFailure("save", field("ID").asString(), kSaveFailed, e);
        // Another record took the number since it was accepted: the clerk picks another one.
        const auto* database = dynamic_cast<const sql::DatabaseError*>(&e);
        const bool numberTaken = database && database->isDuplicateKey();
        // The clerk's typing stays on the screen, to be entered again over what is stored now.
        const auto* stale = dynamic_cast<const StaleRecord*>(&e);
        warn(bsSkinMessage1, numberTaken ? std::string(kChequeInRegister)
                             : stale     ? std::string(kSaveFailed) + "\n" +
                                           (stale->meanwhile() == StaleRecord::Meanwhile::Deleted
                                                ? kDeletedMeanwhile
                                                : kChangedMeanwhile)
                                     : failed);
        return false;
    }
}

void TFormChkPayBk::CDS_ChkPayAfterPost() {
    // The save ran as the post's last check, so the record is in the database as it stands.
    // Its row holds the cheque's voucher as read inside the save: that transaction held the
    // cheque's row, which a transfer locks before it writes, and the renumber's removal touches
    // only the old number, so a look now would find the same.
    const sql::LookupRow saved(SQL_Master);
    CDS_ChkPay.acceptRecord(SQL_Master);
    SQL_Master.close();
    const std::string id = CDS_ChkPay.fieldByName("ID").asString();
    logChange("save", id, voucherNote(saved.text("MASTERBILLID")));
    if (fromOtherDocument()) return;

    const bool hasVoucher = !saved.isNull("MASTERBILLID");
    if (CheckBox1->isChecked()) {
        if (!hasVoucher || confirmed(bsSkinMessage1, kTransferAgain)) startVoucherTransfer(id);
    } else if (hasVoucher) {
        // Lines and header go together or not at all, and a transfer of the cheque running at
        // once (it keeps the number) waits or is waited for. A row another user saved or deleted
        // since this save keeps what its voucher is.
        try {
            const ui::BusyCursor waiting;
            if (const int stale = unlinkVoucher(SQLConnection1.autocommit(), rowAsRead(),
                                                saved.value("MASTERBILLID")))
                throw StaleRecord(stale == 2);
            logChange("voucher-removal", id, voucherNote(saved.text("MASTERBILLID")));
        } catch (const std::exception& e) {
            warn(bsSkinMessage1, reportFailure("voucher-removal", id, kUnlinkFailed, e));
        }
    }
    // After a question or a removal the voucher may differ from the one the save read.
    showDisplays(RecordDisplay::kVoucher, hasVoucher ? nullptr : &saved);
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
