// kelmora-demo DIR [--cheques N] [--returned M] [--replace]: makes a program folder with a demo
// database and every file the module reads, then prints what it made.
#include <unistd.h>
#include <QCommandLineParser>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "platform/core/number_text.h"
#include "programs/common/command_line.h"
#include "programs/kelmora-demo/demo_builder.h"

namespace {

// Prints the synopsis after the caller's own message and hands back the exit status, so that a bad
// argument ends in a single "return usage()".
int usage() {
    std::fprintf(stderr, "usage: kelmora-demo DIR [--cheques N] [--returned M] [--replace]\n");
    return kel::programs::kUsageErrorStatus;
}

}  // namespace

// Exits with 0 when the folder is made or the parser has answered, the usage status for bad
// arguments and 1 when the builder throws. Arguments are checked in full before the builder runs,
// so a mistyped command changes nothing on disk.
int main(int argc, char** argv) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Makes DIR a program folder with a demo database and every file the module reads.");
    const QCommandLineOption cheques("cheques", "How many issued cheques the database holds.", "N");
    parser.addOption(cheques);
    const QCommandLineOption returned(
        "returned", "How many of the issued cheques came back (spread evenly).", "N");
    parser.addOption(returned);
    const QCommandLineOption replace(
        "replace", "Replaces the database and settings files a folder already holds.");
    parser.addOption(replace);
    parser.addPositionalArgument("DIR", "The program folder to make.");
    using kel::programs::ArgumentsRead;
    switch (kel::programs::readArguments(parser, kel::programs::commandLineArguments(argc, argv))) {
        case ArgumentsRead::Answered:
            return 0;
        case ArgumentsRead::Invalid:
            std::fprintf(stderr, "kelmora-demo: %s\n",
                         kel::programs::bytesOf(parser.errorText()).c_str());
            return usage();
        case ArgumentsRead::Run:
            break;
    }
    kel::demo::DemoOptions options;
    // Each option is paired with the field it sets, so both numbers pass the same check; `value`
    // points into `options`.
    for (auto [option, value] :
         {std::pair{&cheques, &options.cheques}, {&returned, &options.returned}}) {
        // An absent option keeps the field's default: 200 cheques, and -1 for returned, which lets
        // the builder pick the share itself.
        if (!parser.isSet(*option)) continue;
        const std::string text = kel::programs::bytesOf(parser.value(*option));
        const auto number = kel::wholeNumber<int>(text);
        // Zero passes, so "--returned 0" asks for no returned cheques, unlike leaving the option
        // out. A negative number is refused, so the builder's -1 cannot be given here.
        if (!number || *number < 0) {
            std::fprintf(stderr, "kelmora-demo: --%s needs a whole number, not '%s'\n",
                         kel::programs::bytesOf(option->names().front()).c_str(), text.c_str());
            return usage();
        }
        *value = *number;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        std::fprintf(stderr, "kelmora-demo: extra argument '%s'\n",
                     kel::programs::bytesOf(positional[1]).c_str());
        return usage();
    }
    // A quoted shell variable that is unset arrives as an empty argument; it counts as no DIR
    // rather than as an empty path.
    if (positional.isEmpty() || positional[0].isEmpty()) {
        std::fprintf(stderr, "kelmora-demo: no DIR given\n");
        return usage();
    }
    options.folder = kel::programs::bytesOf(positional[0]);
    options.replace = parser.isSet(replace);
    // A million cheques take minutes: show how far it is, to someone watching standard error.
    if (isatty(STDERR_FILENO)) {
        // `lastPercent` lives in the closure between calls and starts at -1, so that 0% is shown
        // too. With 200 cheques, the first gives 0%, the second 1%, and the third is 1% again and
        // prints nothing.
        options.progress = [lastPercent = -1](int written, int cheques) mutable {
            // The product is taken in 64 bits, because written * 100 would overflow an int beyond
            // 21,474,836 cheques.
            const int percent = static_cast<int>(int64_t(written) * 100 / cheques);
            if (percent == lastPercent) return;
            lastPercent = percent;
            // The carriage return redraws the same line; the newline comes only with the last
            // cheque, so that what follows starts on a line of its own.
            std::fprintf(stderr, "\rkelmora-demo: 寫入支票 %3d%% (%d/%d)%s", percent, written,
                         cheques, written == cheques ? "\n" : "");
        };
    }

    try {
        kel::demo::DemoReport report = kel::demo::buildDemoFolder(options);
        std::printf("Database %s\n", report.database.c_str());
        // The map is ordered by table name, so the summary lists tables in the same order on every
        // run.
        for (const auto& [table, rows] : report.rowsPerTable)
            std::printf("  %-13s %d rows\n", table.c_str(), rows);
        std::printf("Issued cheques by status:");
        for (const auto& [status, count] : report.chequesPerStatus)
            std::printf(" \"%s\" %d", status.c_str(), count);
        std::printf("\n");
        for (const auto& file : report.files) std::printf("File %s\n", file.c_str());
        return 0;
    } catch (const std::exception& e) {
        // A refused folder ends up here too; the arguments were well formed, so no synopsis is
        // printed.
        std::fprintf(stderr, "kelmora-demo: %s\n", e.what());
        return 1;
    }
}
