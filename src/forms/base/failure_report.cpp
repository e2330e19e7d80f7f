#include "forms/base/failure_report.h"

#include "forms/base/FrmBaseData.h"
#include "platform/core/error.h"
#include "platform/sql/attachment.h"
#include "platform/sql/status.h"

namespace kel::forms {

std::string TFormBaseData::windowLogName() const {
    const std::string name = objectName().toStdString();
    return (name.starts_with("Form") ? name.substr(4) : name) + ".log";
}

files::ProgramLog TFormBaseData::windowLog() const {
    return {context().programFolder / windowLogName(), objectName().toStdString(),
            context().systemLog, context().clock};
}

bool TFormBaseData::logFailure(const char* action, const std::string& record,
                               const std::string& headline, const std::exception& failure) const {
    const std::string reason = clerkReason(failure, recordNoun_);
    return windowLog().failure(logUser(), std::string(action) + " " + record + ": " +
                                              (reason.empty() ? headline : reason) + " (" +
                                              failure.what() + ")");
}

std::string TFormBaseData::reportFailure(const char* action, const std::string& record,
                                         const std::string& headline,
                                         const std::exception& failure) const {
    const bool kept = logFailure(action, record, headline, failure);
    if (const std::string reason = clerkReason(failure, recordNoun_); !reason.empty())
        return headline + "\n" + reason;
    if (kept) return headline + "\n原因已記錄於 " + windowLogName() + "，請洽系統管理員";
    // The clerk is the only one left who can pass the reason on.
    return headline + "\n原因：" + failure.what() + "\n請將此訊息告知系統管理員（無法寫入 " +
           windowLogName() + "）";
}

void TFormBaseData::logChange(const char* action, const std::string& record,
                              const std::string& detail) const {
    windowLog().change(logUser(),
                       std::string(action) + " " + record + (detail.empty() ? "" : " " + detail));
}

std::string clerkReason(const std::exception& failure, const std::string& noun) {
    if (const auto* stale = dynamic_cast<const StaleRecord*>(&failure)) {
        switch (stale->meanwhile()) {
            case StaleRecord::Meanwhile::Changed:
                return "此筆資料已被其他使用者修改，請按「更新」讀取最新資料";
            case StaleRecord::Meanwhile::Deleted:
                return "此筆資料已被其他使用者刪除，請按「更新」讀取最新資料";
            case StaleRecord::Meanwhile::ChangedOrDeleted:
                return "此筆資料已被其他使用者修改或刪除，請按「更新」讀取最新資料";
        }
    }
    if (dynamic_cast<const sql::DatabaseFileChanged*>(&failure)) return failure.what();
    const auto* database = dynamic_cast<const sql::DatabaseError*>(&failure);
    if (!database) return {};
    if (database->isLockTimeout() || database->isUpdateConflict())
        return "此" + noun + "正由其他使用者修改，請稍後再試";
    if (database->isDuplicateKey()) return "此代號已有其他" + noun + "使用，請改用其他代號";
    if (database->isConnectionLost()) return database->clerkMessage();
    return {};
}

}  // namespace kel::forms
