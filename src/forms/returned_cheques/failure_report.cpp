#include "forms/returned_cheques/failure_report.h"

#include <cstdio>

#include "forms/returned_cheques/FrmChkPayBk.h"
#include "platform/core/error.h"
#include "platform/files/log_file.h"
#include "platform/sql/status.h"

namespace kel::forms {

void TFormChkPayBk::logFailure(const char* action, const std::string& cheque,
                               const std::exception& failure) const {
    files::appendLogLine(
        context().programFolder / kFailureLog,
        UserContext.UserID + " FormChkPayBk " + action + " " + cheque + ": " + failure.what());
}

std::string clerkReason(const std::exception& failure) {
    if (const auto* stale = dynamic_cast<const StaleRecord*>(&failure))
        return stale->deleted() ? "此筆資料已被其他使用者刪除，請按「更新」讀取最新資料"
                                : "此筆資料已被其他使用者修改，請按「更新」讀取最新資料";
    const auto* database = dynamic_cast<const sql::DatabaseError*>(&failure);
    if (database && (database->isLockTimeout() || database->isUpdateConflict()))
        return "此支票正由其他使用者修改，請稍後再試";
    if (database && database->isConnectionLost()) return "與資料庫伺服器的連線中斷，請稍後再試";
    return std::string("原因已記錄於 ") + kFailureLog + "，請洽系統管理員";
}

}  // namespace kel::forms
