// bench-report [--data DIR] [--rows N,N,...] [--lisquet PATH]: the register's PDF as the report
// program writes it (`Lisquet.exe --pdf OUT FormChkPayBk`), against a streaming QPdfWriter loop
// that reads the same rows through the same client and draws each cell's text at a point, one
// page after another, holding nothing. Registers of 1k, 10k and 100k returned cheques by
// default, each a demo folder DIR/register-N made when missing (without --data in a temporary
// folder, removed afterwards). Each run is a process of its own: its time is the median of 3 and
// its memory its peak resident set. --lisquet measures another build of the report program.
// Last line: "report 1k R1 10k R2 100k R3 memory 1k A MB 100k B MB growth G memory/loop M", with
// R the report's time over the loop's, G the report's peak at the largest register over its peak
// at the smallest, M the report's peak over the loop's at the largest.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/money.h"
#include "platform/sql/connection.h"
#include "platform/sql/connection_params.h"
#include "platform/sql/query.h"
#include "platform/ui/application.h"
#include "platform/ui/skin.h"
#include "programs/kelmora-demo/demo_builder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;

struct Run {
    double seconds = 0;
    double peakMegabytes = 0;
};

// Runs `argv` with `environment` added to this process's, waiting for it: its time and peak
// resident set.
Run measure(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    std::vector<char*> args, env;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    for (const auto& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
    for (char** entry = environ; *entry; ++entry) env.push_back(*entry);
    env.push_back(nullptr);
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, args[0], nullptr, nullptr, args.data(), env.data()) != 0)
        throw kel::Error("Cannot start " + argv[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw kel::Error(argv[0] + " failed");
    return {std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss / 1024.0};
}

// The median time and the highest peak of kRounds runs.
Run measured(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    std::vector<double> times;
    double peak = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Run run = measure(argv, environment);
        times.push_back(run.seconds);
        peak = std::max(peak, run.peakMegabytes);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], peak};
}

std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The loop: the register's rows, read and drawn a page at a time, in the report's font, size and
// page, each cell's text at its place with no eliding; the count and the total at the end.
int streamingLoop(const fs::path& database, const QString& output) {
    kel::ui::ensureApplication();
    kel::sql::ConnectionParams params;
    params.database = database.string();
    kel::sql::Connection connection;
    connection.connect(params);
    kel::sql::Query lines(connection);
    lines.setSql(
        "select ID, RCVDATE, EXPDATE, PROVIDER_ID, PROVIDER_NAME, ACNT_ID, CURRAMT, CHK_TYPE "
        "from CHKPAYBK order by KEYINTIME");

    QPdfWriter writer(output);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    QPainter painter(&writer);
    const double scale = writer.logicalDpiX() / 72.0;
    painter.scale(scale, scale);
    const double width = writer.width() / scale, height = writer.height() / scale;
    const QFont font = kel::ui::designFont("新細明體", 9);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double rowHeight = metrics.height() * 1.4;
    const double shares[] = {1.1, 1.0, 1.0, 0.9, 2.2, 1.2, 1.3, 0.9};
    const double shareSum = 9.6;

    kel::Cents total;
    size_t rows = 0;
    double top = 0;
    for (lines.open(connection.readTransaction()); !lines.eof(); lines.next(), ++rows) {
        if (top + rowHeight > height) {
            writer.newPage();
            top = 0;
        }
        double left = 0;
        for (int column = 0; column < 8; ++column) {
            std::string text = trimmed(lines.text(column));
            if (column == 6 && !lines.isNull(6)) {
                const kel::Cents amount = kel::Cents::fromAmount(lines.real(6));
                total += amount;
                text = amount.text();
            }
            painter.drawText(QPointF(left + 4, top + metrics.ascent() + rowHeight * 0.2),
                             QString::fromStdString(text));
            left += width * shares[column] / shareSum;
        }
        top += rowHeight;
    }
    painter.drawText(QPointF(0, top + rowHeight),
                     QString("%1 %2").arg(rows).arg(QString::fromStdString(total.text())));
    return painter.end() ? 0 : 1;
}

std::string sizeLabel(int cheques) {
    if (cheques >= 1000 && cheques % 1000 == 0) return std::to_string(cheques / 1000) + "k";
    return std::to_string(cheques);
}

fs::path registerFolder(const fs::path& data, int cheques) {
    const fs::path folder = data / ("register-" + std::to_string(cheques));
    if (!fs::exists(folder / kel::demo::kDemoDatabaseName)) {
        std::printf("Making a register of %d returned cheques in %s ...\n", cheques,
                    folder.c_str());
        std::fflush(stdout);
        kel::demo::DemoOptions options;
        options.folder = folder;
        options.cheques = options.returned = cheques;
        kel::demo::buildDemoFolder(options);
    }
    return folder;
}

int run(fs::path data, std::vector<int> registers, std::string lisquet, const char* self) {
    const bool madeHere = data.empty();
    if (madeHere) {
        char pattern[] = "/tmp/bench-report-XXXXXX";
        if (!mkdtemp(pattern)) throw kel::Error("Cannot make a temporary folder");
        data = pattern;
    }
    std::sort(registers.begin(), registers.end());
    const fs::path output = data / "bench-report.pdf";
    std::printf("%-8s %12s %12s %8s %12s %12s %8s\n", "register", "report", "loop", "ratio",
                "report peak", "loop peak", "ratio");
    std::vector<Run> reports, loops;
    for (int cheques : registers) {
        const fs::path folder = registerFolder(data, cheques);
        const std::vector<std::string> environment = {
            "DBXCONNECTIONS=" + (folder / "dbxconnections.ini").string(),
            "QT_QPA_PLATFORM=offscreen"};
        reports.push_back(
            measured({lisquet, "--pdf", output.string(), "FormChkPayBk"}, environment));
        loops.push_back(measured(
            {self, "--loop", (folder / kel::demo::kDemoDatabaseName).string(), output.string()},
            environment));
        std::printf("%-8s %11.3fs %11.3fs %8.2f %9.1f MB %9.1f MB %8.2f\n",
                    sizeLabel(cheques).c_str(), reports.back().seconds, loops.back().seconds,
                    reports.back().seconds / loops.back().seconds, reports.back().peakMegabytes,
                    loops.back().peakMegabytes,
                    reports.back().peakMegabytes / loops.back().peakMegabytes);
        std::fflush(stdout);
    }
    std::string line = "report";
    char part[96];
    for (size_t i = 0; i < registers.size(); ++i) {
        std::snprintf(part, sizeof part, " %s %.2f", sizeLabel(registers[i]).c_str(),
                      reports[i].seconds / loops[i].seconds);
        line += part;
    }
    std::snprintf(part, sizeof part, " memory %s %.1f MB %s %.1f MB growth %.2f memory/loop %.2f",
                  sizeLabel(registers.front()).c_str(), reports.front().peakMegabytes,
                  sizeLabel(registers.back()).c_str(), reports.back().peakMegabytes,
                  reports.back().peakMegabytes / reports.front().peakMegabytes,
                  reports.back().peakMegabytes / loops.back().peakMegabytes);
    std::printf("%s\n", (line + part).c_str());
    if (madeHere) fs::remove_all(data);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--loop") {
        try {
            return streamingLoop(argv[2], QString::fromLocal8Bit(argv[3]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench-report: %s\n", e.what());
            return 1;
        }
    }
    fs::path data;
    std::vector<int> registers{1000, 10'000, 100'000};
    std::string lisquet = (fs::path(argv[0]).parent_path() / "Lisquet.exe").string();
    auto usage = [] {
        std::fprintf(stderr,
                     "usage: bench-report [--data DIR] [--rows N,N,...] [--lisquet PATH]\n");
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return usage();
        if (arg == "--data") {
            data = argv[++i];
        } else if (arg == "--lisquet") {
            lisquet = argv[++i];
        } else if (arg == "--rows") {
            registers.clear();
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');) {
                int cheques = 0;
                auto [end, error] =
                    std::from_chars(item.data(), item.data() + item.size(), cheques);
                if (error != std::errc() || end != item.data() + item.size() || cheques < 1)
                    return usage();
                registers.push_back(cheques);
            }
            if (registers.empty()) return usage();
        } else {
            return usage();
        }
    }
    try {
        return run(data, registers, lisquet, argv[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-report: %s\n", e.what());
        return 1;
    }
}
