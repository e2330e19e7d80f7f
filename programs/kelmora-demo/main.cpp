// kelmora-demo DIR [--cheques N]: makes a program folder with a demo database and every file
// the module reads, then prints what it made.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "platform/core/number_text.h"
#include "programs/kelmora-demo/demo_builder.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: kelmora-demo DIR [--cheques N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    kel::demo::DemoOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--cheques" && i + 1 < argc) {
            const auto number = kel::wholeNumber<int>(argv[++i]);
            if (!number || *number < 0) {
                std::fprintf(stderr, "kelmora-demo: --cheques needs a whole number, not '%s'\n",
                             argv[i]);
                return 2;
            }
            options.cheques = *number;
        } else if (options.folder.empty() && !arg.starts_with("-")) {
            options.folder = arg;
        } else {
            return usage();
        }
    }
    if (options.folder.empty()) return usage();

    try {
        kel::demo::DemoReport report = kel::demo::buildDemoFolder(options);
        std::printf("Database %s\n", report.database.c_str());
        for (const auto& [table, rows] : report.rowsPerTable)
            std::printf("  %-13s %d rows\n", table.c_str(), rows);
        std::printf("Issued cheques by status:");
        for (const auto& [status, count] : report.chequesPerStatus)
            std::printf(" \"%s\" %d", status.c_str(), count);
        std::printf("\n");
        for (const auto& file : report.files) std::printf("File %s\n", file.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelmora-demo: %s\n", e.what());
        return 1;
    }
}
