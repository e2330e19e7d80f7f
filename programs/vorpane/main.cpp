// Vorpane.exe: the voucher-transfer program that the returned-cheque window starts after a save.
// It writes the voucher of one returned cheque and reports a failure where a clerk sees it.
#include <cstdio>
#include <string>
#include <string_view>

#include <QCommandLineParser>

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/program_folder.h"
#include "platform/core/system_log.h"
#include "platform/core/termination.h"
#include "platform/files/ini_file.h"
#include "platform/files/program_log.h"
#include "platform/sql/connection.h"
#include "platform/sql/status.h"
#include "platform/ui/application.h"
#include "platform/ui/message_boxes.h"
#include "programs/common/command_line.h"
#include "voucher_transfer.h"

namespace {

constexpr const char* kUsage = "usage: Vorpane.exe CHEQUE Y\n";

constexpr const char* kHelp = R"(
Writes the voucher of the returned cheque CHEQUE (its CHKPAYBK row) through the named
connection "Tavrel" of dbxconnections.ini beside the program (or the file named by
DBXCONNECTIONS), in one transaction:
  ACC_MAST  one header under the voucher number: "V", the year and month of the cheque's
            change date CHG_DATE and four digits, the next free one
  ACC_MAIN  two lines of the cheque's CURRAMT rounded to cents (half away from zero), which
            reverse its payment: debit the ledger account BANKSUB of its issuing bank account
            ACNT_ID, credit its contra account TAR_ACCNO; department DEP_NO, date CHG_DATE,
            SOURCE_ID CHEQUE, SOURCE_FLAG "Y", REMARK "退票 " + CHEQUE + " " + the supplier's
            short name
A cheque that already has a voucher gets it written again under the same number and date; a
cheque never has two vouchers. A voucher that also holds lines of another document is never
rewritten.

When the cheque is missing or wrong (an amount that is not above zero, a date outside the
years 1900 to 2999, a number with blanks around it, a missing account) or the database fails,
nothing is written: the reason goes to standard error, to the system log and to Vorpane.log
beside the program, and with a display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM set) it is
shown in a message box too. A voucher written is one line in the system log and in Vorpane.log.

Exit status: 0 voucher written, 1 failed, 2 bad arguments.
)";

// What an administrator who starts the program by hand reads, before the usage line.
int usageError(const std::string& mistake) {
    std::fprintf(stderr, "Vorpane.exe: %s，傳票未拋轉；用法：Vorpane.exe 支票號碼 Y\n%s",
                 mistake.c_str(), kUsage);
    return kel::programs::kUsageErrorStatus;
}

// The clerk who started the transfer, as the window reads them from "Kelmora.ini" beside the
// program; "-" when that cannot be read.
std::string clerk() {
    try {
        const auto user = kel::files::IniFile(kel::executableFolder() / "Kelmora.ini")
                              .readString("privite", "USERID");
        if (!user.empty()) return user;
    } catch (const kel::Error&) {
    }
    return "-";
}

// Every line also reaches the system log; a failure, standard error too.
const kel::files::ProgramLog& programLog() {
    static kel::Syslog systemLog;
    static kel::SystemClock clock;
    static const kel::files::ProgramLog log(kel::executableFolder() / "Vorpane.log", "Vorpane.exe",
                                            systemLog, clock);
    return log;
}

// A cheque number is short; a long argument must not push the reason out of the line.
std::string shownNumber(const std::string& cheque) {
    const size_t kShownNumber = 32;
    return cheque.size() > kShownNumber ? cheque.substr(0, kShownNumber) + "…" : cheque;
}

// The clerk reads `message` (standard error and, with a display, a box); the log also keeps
// the technical detail behind it.
int fail(const std::string& cheque, const std::string& message, const std::string& detail = {}) {
    const std::string line = "transfer " + shownNumber(cheque) + ": " + message;
    programLog().failure(clerk(), detail.empty() ? line : line + " (" + detail + ")");
    if (!kel::ui::missingDisplay()) {
        try {
            kel::ui::ensureApplication();
            kel::ui::QtMessageBoxes().error(message);
        } catch (const kel::Error&) {
            // The reason is on standard error and in the logs already.
        }
    }
    return 1;
}

std::string failedTransfer(const std::string& cheque) {
    return "支票 " + cheque +
           " 的傳票拋轉失敗，資料庫未寫入任何資料；請稍後再拋轉一次，或將 Vorpane.log "
           "交給系統管理員";
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments = kel::programs::commandLineArguments(argc, argv);
    // The window passes its cheque number as it stands, so a number starting with "-" is still
    // a cheque number, never an option.
    if (argc == 3 && std::string_view(argv[2]) == "Y") arguments.insert(1, "--");
    QCommandLineParser parser;
    parser.setApplicationDescription("Writes the voucher of a returned cheque.");
    parser.addPositionalArgument("CHEQUE", "The returned cheque's number.");
    parser.addPositionalArgument("Y", "Always Y.");
    using kel::programs::ArgumentsRead;
    switch (kel::programs::readArguments(parser, arguments, QString::fromUtf8(kHelp))) {
        case ArgumentsRead::Answered:
            return 0;
        case ArgumentsRead::Invalid:
            return usageError("參數錯誤 (" + kel::programs::bytesOf(parser.errorText()) + ")");
        case ArgumentsRead::Run:
            break;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 2)
        return usageError("多餘的參數 '" + kel::programs::bytesOf(positional[2]) + "'");
    if (positional.size() < 2) return usageError("參數錯誤：須為支票號碼與 Y 兩個參數");
    if (positional[1] != "Y")
        return usageError("第二個參數須為 Y，不是 '" + kel::programs::bytesOf(positional[1]) + "'");
    if (positional[0].isEmpty()) return usageError("沒有支票號碼");
    const std::string cheque = kel::programs::bytesOf(positional[0]);
    kel::endOnTerminationSignals("Vorpane.exe");
    kel::sql::Connection connection("Tavrel", kel::executableFolder());
    try {
        connection.connect();
    } catch (const std::exception& e) {
        return fail(cheque,
                    "無法連接資料庫 (Tavrel)，支票 " + cheque +
                        " 的傳票未拋轉；請確認資料庫連線設定，或將 Vorpane.log 交給系統管理員",
                    e.what());
    }
    try {
        const auto voucher = kel::vorpane::transferVoucher(connection, cheque);
        std::printf("Vorpane.exe: cheque %s: voucher %s of %s %s\n", cheque.c_str(),
                    voucher.number.c_str(), voucher.date.c_str(),
                    voucher.replaced ? "written again" : "written");
        programLog().change(clerk(),
                            "transfer " + shownNumber(cheque) + " voucher " + voucher.number);
        return 0;
    } catch (const kel::vorpane::TransferRefused& e) {
        return fail(cheque, e.what());
    } catch (const kel::sql::DatabaseError& e) {
        if (!e.isLockTimeout()) return fail(cheque, failedTransfer(cheque), e.what());
        return fail(cheque,
                    "支票 " + cheque +
                        " 正由其他使用者修改，傳票未拋轉，資料庫未寫入任何資料；請稍後再拋轉一次",
                    e.what());
    } catch (const std::exception& e) {
        return fail(cheque, failedTransfer(cheque), e.what());
    }
}
