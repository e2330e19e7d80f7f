// Vorpane.exe: the voucher-transfer program that the returned-cheque window starts after a save.
// It writes the voucher of one returned cheque and reports a failure where a clerk sees it.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include <QCommandLineParser>

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/program_folder.h"
#include "platform/core/termination.h"
#include "platform/sql/connection.h"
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
  ACC_MAIN  two lines of the cheque's CURRAMT rounded to cents (half away from zero): debit
            its contra account TAR_ACCNO, credit the ledger account BANKSUB of its issuing
            bank account ACNT_ID; department DEP_NO, date CHG_DATE, SOURCE_ID CHEQUE,
            SOURCE_FLAG "Y", REMARK "退票 " + CHEQUE + " " + the supplier's short name
A cheque that already has a voucher gets it written again under the same number; a cheque
never has two vouchers.

When the cheque is missing, an account is missing or the database fails, nothing is written:
the reason goes to standard error and is appended to Vorpane.log beside the program, and with
a display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM set) it is shown in a message box too.

Exit status: 0 voucher written, 1 failed, 2 bad arguments.
)";

int usageError() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Line breaks of a database message would split the log's one line per failure.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

void appendToLog(const std::string& line) {
    const kel::LocalTime now = kel::Clock::now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", now.year, now.month,
                  now.day, now.hour, now.minute, now.second);
    const auto file = kel::ProgramFolder::path() / "Vorpane.log";
    std::ofstream log(file, std::ios::app);
    log << stamp << line << '\n';
    if (!log) std::fprintf(stderr, "Vorpane.exe: cannot write %s\n", file.c_str());
}

int fail(const std::string& reason) {
    const std::string line = "Vorpane.exe: " + oneLine(reason);
    std::fprintf(stderr, "%s\n", line.c_str());
    appendToLog(line);
    if (!kel::ui::missingDisplay()) {
        try {
            kel::ui::ensureApplication();
            kel::ui::messageBoxes().error(line);
        } catch (const kel::Error&) {
            // The reason is on standard error and in the log already.
        }
    }
    return 1;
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
            return usageError();
        case ArgumentsRead::Run:
            break;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2 || positional[0].isEmpty() || positional[1] != "Y")
        return usageError();
    const std::string cheque = positional[0].toLocal8Bit().toStdString();
    kel::endOnTerminationSignals("Vorpane.exe");
    try {
        kel::sql::Connection connection("Tavrel");
        connection.connect();
        const auto voucher = kel::vorpane::transferVoucher(connection, cheque);
        std::printf("Vorpane.exe: cheque %s: voucher %s %s\n", cheque.c_str(),
                    voucher.number.c_str(), voucher.replaced ? "written again" : "written");
        return 0;
    } catch (const std::exception& e) {
        return fail("cheque " + cheque + ": " + e.what());
    }
}
