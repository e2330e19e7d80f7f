#include "programs/lisquet/program.h"

#include <unistd.h>
#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/sql/connection.h"
#include "platform/sql/transaction_scope.h"
#include "platform/ui/application.h"
#include "platform/ui/message_boxes.h"
#include "programs/lisquet/report.h"
#include "programs/lisquet/report_painter.h"
#include "programs/lisquet/report_window.h"

namespace kel::lisquet {
namespace {

constexpr const char* kUsage = "usage: Lisquet.exe [--pdf OUT] WINDOW [CHEQUE]";

struct Arguments {
    std::optional<std::string> pdfFile;
    std::string windowName;
    std::string chequeNumber;  // empty: the whole register
};

// Whether the run would show a window, so that errors are also shown in a message box.
bool showsWindow(int argc, char** argv) {
    return argc < 2 || std::string(argv[1]) != "--pdf";
}

Arguments parseArguments(int argc, char** argv) {
    Arguments arguments;
    int next = 1;
    if (next < argc && std::string(argv[next]) == "--pdf") {
        if (next + 1 >= argc || *argv[next + 1] == '\0')
            throw Error(std::string("--pdf 之後須指定 PDF 輸出檔名\n") + kUsage);
        arguments.pdfFile = argv[next + 1];
        next += 2;
    }
    if (next >= argc || *argv[next] == '\0')
        throw Error(std::string("未指定視窗名稱，請指定要列印的視窗 (FormChkPayBk)\n") + kUsage);
    arguments.windowName = argv[next++];
    if (next < argc) arguments.chequeNumber = argv[next++];
    if (next < argc) throw Error(format("多餘的參數 '%s'，請去掉\n", argv[next]) + kUsage);
    if (!knowsWindow(arguments.windowName))
        throw Error(
            format("報表程式不認得視窗名稱 '%s'，只能列印 FormChkPayBk", arguments.windowName));
    return arguments;
}

std::string today() {
    const LocalTime now = Clock::now();
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", now.year, now.month, now.day);
    return text;
}

// Reads the report through the named connection, in one read-only transaction.
Report readReport(const Arguments& arguments) {
    sql::Connection connection("Tavrel");
    try {
        connection.connect();
    } catch (const Error& error) {
        // The technical reason is for an administrator, on standard error.
        std::fprintf(stderr, "Lisquet.exe: %s\n", error.what());
        throw Error("無法連接資料庫 (Tavrel)，報表未產生；請確認資料庫連線設定，或通知系統管理員");
    }
    sql::TransactionScope reading(connection, sql::TransactionAccess::ReadOnly);
    auto report = arguments.chequeNumber.empty()
                      ? registerReport(connection, today())
                      : chequeReport(connection, arguments.chequeNumber, today());
    reading.commit();
    return report;
}

// Ctrl-C or a termination signal while a PDF is written stops it at the next page, so that the
// temporary file is removed rather than left behind.
volatile std::sig_atomic_t cancelRequested = 0;

void cancelOnTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = [](int) { cancelRequested = 1; };
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM}) sigaction(signalNumber, &action, nullptr);
}

// The share of pages written, on standard error when someone watches it there.
PageProgress pdfProgress() {
    const bool shown = isatty(STDERR_FILENO);
    return [shown, lastPercent = -1](size_t done, size_t count) mutable {
        const int percent = static_cast<int>(done * 100 / count);
        if (shown && percent != lastPercent) {
            std::fprintf(stderr, "\rLisquet.exe: 產生 PDF %3d%%%s", percent,
                         done == count ? "\n" : "");
            lastPercent = percent;
        }
        if (cancelRequested && shown) std::fputc('\n', stderr);
        return cancelRequested == 0;
    };
}

int fail(const std::string& message, bool showBox) {
    std::fprintf(stderr, "Lisquet.exe: %s\n", message.c_str());
    if (showBox && !ui::missingDisplay()) {
        try {
            ui::ensureApplication();
            ui::messageBoxes().error(message);
        } catch (const Error&) {
            // No window can be shown after all; standard error has the message.
        }
    }
    return 1;
}

}  // namespace

int runReportProgram(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("%s\n", kUsage);
        return 0;
    }
    const bool windowMode = showsWindow(argc, argv);
    try {
        const Arguments arguments = parseArguments(argc, argv);
        if (arguments.pdfFile) {
            requirePdfTarget(QString::fromStdString(*arguments.pdfFile));
            cancelOnTerminationSignals();
        }
        const Report report = readReport(arguments);
        // A PDF needs no display: without one, Qt paints offscreen.
        if (arguments.pdfFile && ui::missingDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ui::ensureApplication();
        if (arguments.pdfFile) {
            const bool written =
                writePdf(report, QString::fromStdString(*arguments.pdfFile), pdfProgress());
            if (!written) return fail("已取消，未寫入 PDF 檔", false);
            return 0;
        }
        const std::string name =
            arguments.chequeNumber.empty() ? "register" : arguments.chequeNumber;
        ReportWindow window(report, QString::fromStdString(name + ".pdf"));
        window.show();
        QApplication::setQuitOnLastWindowClosed(true);
        return QApplication::exec();
    } catch (const std::exception& error) {
        return fail(error.what(), windowMode);
    }
}

}  // namespace kel::lisquet
