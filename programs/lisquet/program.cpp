#include "programs/lisquet/program.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <QApplication>
#include <QCommandLineParser>
#include <QPrinter>
#include <QPrinterInfo>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/program_folder.h"
#include "platform/sql/connection.h"
#include "platform/ui/application.h"
#include "platform/ui/message_boxes.h"
#include "programs/common/command_line.h"
#include "programs/lisquet/report.h"
#include "programs/lisquet/report_painter.h"
#include "programs/lisquet/report_window.h"

namespace kel::lisquet {
namespace {

constexpr const char* kUsage =
    "usage: Lisquet.exe [--pdf OUT | --print [--printer NAME]] WINDOW [CHEQUE]";

// Arguments the program cannot use: the message names the one to mend.
struct UsageError : Error {
    using Error::Error;
};

struct Arguments {
    std::optional<std::string> pdfFile;  // "-": standard output
    bool print = false;
    std::optional<std::string> printerName;  // none: the default printer
    std::string windowName;
    std::string chequeNumber;  // empty: the whole register
};

// Whether the run would show a window, so that errors are also shown in a message box: no
// option before the window's name asks for a PDF or a printout.
bool showsWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--pdf") || argument.starts_with("--print")) return false;
        if (!argument.starts_with("-")) break;
    }
    return true;
}

// Reads the arguments; nullopt when --help or --version was answered.
std::optional<Arguments> parseArguments(int argc, char** argv) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Shows a window's record (with no CHEQUE: the register of returned cheques) as a print "
        "preview, writes it as PDF or prints it.");
    const QCommandLineOption pdf(
        "pdf", "Writes the report to OUT as PDF (- for standard output), with no window.", "OUT");
    const QCommandLineOption print(
        "print", "Prints the report on the default printer, or on --printer's, with no window.");
    const QCommandLineOption printer("printer", "The printer (CUPS queue) --print prints on.",
                                     "NAME");
    parser.addOptions({pdf, print, printer});
    parser.addPositionalArgument("WINDOW", "The window whose report it is: FormChkPayBk.");
    parser.addPositionalArgument("CHEQUE", "The returned cheque's number.", "[CHEQUE]");
    // A cheque number starting with "-" is still a cheque number.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    switch (programs::readArguments(parser, programs::commandLineArguments(argc, argv))) {
        case programs::ArgumentsRead::Answered:
            return std::nullopt;
        case programs::ArgumentsRead::Invalid:
            throw UsageError("參數有誤 (" + programs::bytesOf(parser.errorText()) + ")\n" + kUsage);
        case programs::ArgumentsRead::Run:
            break;
    }
    Arguments arguments;
    if (parser.isSet(pdf)) {
        if (parser.value(pdf).isEmpty())
            throw UsageError(std::string("--pdf 之後須指定 PDF 輸出檔名\n") + kUsage);
        arguments.pdfFile = programs::bytesOf(parser.value(pdf));
    }
    arguments.print = parser.isSet(print);
    if (arguments.print && arguments.pdfFile)
        throw UsageError(std::string("--pdf 與 --print 只能擇一，請去掉其中之一\n") + kUsage);
    if (parser.isSet(printer)) {
        if (!arguments.print)
            throw UsageError(std::string("--printer 須與 --print 一起使用\n") + kUsage);
        if (parser.value(printer).isEmpty())
            throw UsageError(std::string("--printer 之後須指定印表機名稱\n") + kUsage);
        arguments.printerName = programs::bytesOf(parser.value(printer));
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty() || positional[0].isEmpty())
        throw UsageError(std::string("未指定視窗名稱，請指定要列印的視窗 (FormChkPayBk)\n") +
                         kUsage);
    if (positional.size() > 2)
        throw UsageError(format("多餘的參數 '%s'，請去掉\n", programs::bytesOf(positional[2])) +
                         kUsage);
    arguments.windowName = programs::bytesOf(positional[0]);
    arguments.chequeNumber = programs::bytesOf(positional.value(1));
    if (!knowsWindow(arguments.windowName))
        throw UsageError(
            format("報表程式不認得視窗名稱 '%s'，只能列印 FormChkPayBk", arguments.windowName));
    return arguments;
}

std::string today() {
    const LocalTime now = SystemClock().now();
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", now.year, now.month, now.day);
    return text;
}

// Connects through the named connection "Tavrel"; the technical reason of a failure goes to
// standard error, for an administrator.
void connectToDatabase(sql::Connection& connection) {
    try {
        connection.connect();
    } catch (const Error& error) {
        std::fprintf(stderr, "Lisquet.exe: %s\n", error.what());
        throw Error("無法連接資料庫 (Tavrel)，報表未產生；請確認資料庫連線設定，或通知系統管理員");
    }
}

// Ctrl-C or a termination signal while a PDF is written or printed stops it at the next page,
// so that the temporary file is removed rather than left behind. The signals are held back, in
// every thread started afterwards too (the database engine's), and looked for between pages, so
// that no handler runs: the client library adds one at the attach that would shut the engine
// down from a thread of its own while the program goes on to exit, which shuts it down again at
// the same time (a crash).
void holdStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
}

bool stopRequested() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1;
}

// The share of pages done, on standard error when someone watches it there.
PageProgress pageProgress(const char* doing) {
    const bool shown = isatty(STDERR_FILENO);
    return [shown, doing, lastPercent = -1](size_t done, size_t count) mutable {
        const int percent = static_cast<int>(done * 100 / count);
        if (shown && percent != lastPercent) {
            std::fprintf(stderr, "\rLisquet.exe: %s %3d%%%s", doing, percent,
                         done == count ? "\n" : "");
            lastPercent = percent;
        }
        const bool stop = stopRequested();
        if (stop && shown) std::fputc('\n', stderr);
        return !stop;
    };
}

// Prints the report on the named printer or the default one, with no window; false when a
// termination signal stopped it.
bool printReport(const Report& report, const std::optional<std::string>& printerName) {
    const QPrinterInfo queue = printerName
                                   ? QPrinterInfo::printerInfo(QString::fromStdString(*printerName))
                                   : QPrinterInfo::defaultPrinter();
    if (queue.isNull())
        throw Error(printerName ? "找不到印表機 '" + *printerName +
                                      "'，請確認印表機名稱 (lpstat -p 列出可用的印表機)"
                                : std::string("沒有預設印表機，請以 --printer 指定印表機，或請系統"
                                              "管理員設定預設印表機 (lpoptions -d)"));
    QPrinter printer(queue, QPrinter::HighResolution);
    printer.setPageLayout(reportPageLayout());
    printer.setDocName(QString::fromStdString(report.documentName));
    switch (ReportPainter(report).paint(printer, pageProgress("列印"))) {
        case ReportPainter::Outcome::Cancelled:
            printer.abort();
            return false;
        case ReportPainter::Outcome::Failed:
            throw Error("無法列印到印表機 " + queue.printerName().toStdString() +
                        "，請確認印表機可以使用");
        case ReportPainter::Outcome::Painted:
            return true;
    }
    return true;
}

int fail(const std::string& message, ui::MessageBoxes* boxes) {
    std::fprintf(stderr, "Lisquet.exe: %s\n", message.c_str());
    if (boxes && !ui::missingDisplay()) {
        try {
            ui::ensureApplication();
            boxes->error(message);
        } catch (const Error&) {
            // No window can be shown after all; standard error has the message.
        }
    }
    return 1;
}

}  // namespace

int runReportProgram(int argc, char** argv, ui::MessageBoxes& boxes) {
    const bool windowMode = showsWindow(argc, argv);
    try {
        const std::optional<Arguments> parsed = parseArguments(argc, argv);
        if (!parsed) return 0;
        const Arguments& arguments = *parsed;
        if (arguments.pdfFile) requirePdfTarget(QString::fromStdString(*arguments.pdfFile));
        if (arguments.pdfFile || arguments.print) holdStopSignals();
        // The register's lines are read through the connection as they are painted.
        sql::Connection connection("Tavrel", executableFolder());
        connectToDatabase(connection);
        const Report report = arguments.chequeNumber.empty()
                                  ? registerReport(connection, today())
                                  : chequeReport(connection, arguments.chequeNumber, today());
        // A PDF or a printout needs no display: without one, Qt paints offscreen.
        if (!windowMode && ui::missingDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ui::ensureApplication();
        if (arguments.print) {
            if (!printReport(report, arguments.printerName))
                return fail("已取消，未送出列印", nullptr);
            return 0;
        }
        if (arguments.pdfFile) {
            const bool written = writePdf(report, QString::fromStdString(*arguments.pdfFile),
                                          pageProgress("產生 PDF"));
            if (!written) return fail("已取消，未寫入 PDF 檔", nullptr);
            return 0;
        }
        const std::string name =
            arguments.chequeNumber.empty() ? "register" : arguments.chequeNumber;
        ReportWindow window(report, QString::fromStdString(name + ".pdf"), boxes);
        window.show();
        QApplication::setQuitOnLastWindowClosed(true);
        const int code = QApplication::exec();
        return window.failure().empty() ? code : fail(window.failure(), nullptr);
    } catch (const UsageError& error) {
        fail(error.what(), windowMode ? &boxes : nullptr);
        return programs::kUsageErrorStatus;
    } catch (const std::exception& error) {
        return fail(error.what(), windowMode ? &boxes : nullptr);
    }
}

}  // namespace kel::lisquet
