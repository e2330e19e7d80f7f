/*
 * Turns the outcome of an action into a log line and, for a failure, into the text the clerk sees.
 * reportFailure logs first, because its wording can depend on whether the log took the entry. It
 * and logFailure both ask clerkReason, which recognises by type the failures a clerk can act on
 * and returns an empty text for the rest.
 */
#include "forms/returned_cheques/failure_report.h"

#include "forms/returned_cheques/FrmChkPayBk.h"
#include "platform/files/program_log.h"
#include "platform/sql/attachment.h"
#include "platform/sql/status.h"

namespace kel::forms {

files::ProgramLog TFormChkPayBk::windowLog() const {
    return {context().programFolder / kWindowLog, objectName().toStdString(), context().systemLog,
            context().clock};
}

bool TFormChkPayBk::logFailure(const char* action, const std::string& cheque,
                               const std::string& headline, const std::exception& failure) const {
    // The headline stands in when there is no clerk's reason. The exception's own text follows in
    // brackets either way, so the log keeps the technical cause.
    const std::string reason = clerkReason(failure);
    return windowLog().failure(UserContext.UserID, std::string(action) + " " + cheque + ": " +
                                                       (reason.empty() ? headline : reason) + " (" +
                                                       failure.what() + ")");
}

std::string TFormChkPayBk::reportFailure(const char* action, const std::string& cheque,
                                         const std::string& headline,
                                         const std::exception& failure) const {
    const bool kept = logFailure(action, cheque, headline, failure);
    // A known reason tells the clerk enough, so this answer is the same whether or not the log was
    // written.
    if (const std::string reason = clerkReason(failure); !reason.empty())
        return headline + "\n" + reason;
    if (kept) return headline + "\n原因已記錄於 " + kWindowLog + "，請洽系統管理員";
    // The clerk is the only one left who can pass the reason on.
    return headline + "\n原因：" + failure.what() + "\n請將此訊息告知系統管理員（無法寫入 " +
           kWindowLog + "）";
}

void TFormChkPayBk::logChange(const char* action, const std::string& cheque,
                              const std::string& voucher) const {
    windowLog().change(UserContext.UserID, std::string(action) + " " + cheque + " voucher " +
                                               (voucher.empty() ? "-" : voucher));
}

std::string clerkReason(const std::exception& failure) {
    if (const auto* stale = dynamic_cast<const StaleRecord*>(&failure))
        return stale->deleted() ? "此筆資料已被其他使用者刪除，請按「更新」讀取最新資料"
                                : "此筆資料已被其他使用者修改，請按「更新」讀取最新資料";
    if (dynamic_cast<const sql::DatabaseFileChanged*>(&failure)) return failure.what();
    const auto* database = dynamic_cast<const sql::DatabaseError*>(&failure);
    // Both cases mean that another transaction got to the row first, so one advice, to try again
    // later, serves for both.
    if (database && (database->isLockTimeout() || database->isUpdateConflict()))
        return "此支票正由其他使用者修改，請稍後再試";
    if (database && database->isConnectionLost()) return database->clerkMessage();
    return {};
}

}  // namespace kel::forms
