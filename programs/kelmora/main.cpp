// kelmora: the suite's main program in its smallest form. Loads the module, calls one of its
// entries on this (the user-interface) thread and prints the entry's result.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QCommandLineParser>

#include "platform/core/termination.h"
#include "programs/common/command_line.h"

namespace {

// Ends in a newline, as the messages below print it last, after their own line.
constexpr const char* kUsage = "usage: kelmora [--entry ShowForm|ShowForm2] [MODULE]\n";

// The link names the running executable, so the module is found whatever the current directory is:
// /opt/a/kelmora gives /opt/a/libchkpaybk.so. An unreadable link throws.
std::filesystem::path defaultModule() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libchkpaybk.so";
}

}  // namespace

// Exits with the usage status for bad arguments, 1 when the module or its entry cannot be found,
// and 0 once the entry has returned, whatever its result.
int main(int argc, char** argv) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Opens the returned-cheque window of the module (by default "
        "libchkpaybk.so beside this program) and prints its result.");
    const QCommandLineOption entryOption("entry", "The entry to call: ShowForm or ShowForm2.",
                                         "ENTRY", "ShowForm");
    parser.addOption(entryOption);
    parser.addPositionalArgument("MODULE", "The module to load.", "[MODULE]");
    using kel::programs::ArgumentsRead;
    switch (kel::programs::readArguments(parser, kel::programs::commandLineArguments(argc, argv))) {
        case ArgumentsRead::Answered:
            return 0;
        case ArgumentsRead::Invalid:
            std::fprintf(stderr, "kelmora: %s\n%s",
                         kel::programs::bytesOf(parser.errorText()).c_str(), kUsage);
            return kel::programs::kUsageErrorStatus;
        case ArgumentsRead::Run:
            break;
    }
    const std::string entry = kel::programs::bytesOf(parser.value(entryOption));
    // Checked before loading, so a misspelt entry is reported as a usage error and no module code
    // runs.
    if (entry != "ShowForm" && entry != "ShowForm2") {
        std::fprintf(stderr, "kelmora: unknown entry '%s' (ShowForm or ShowForm2)\n%s",
                     entry.c_str(), kUsage);
        return kel::programs::kUsageErrorStatus;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        std::fprintf(stderr, "kelmora: extra argument '%s'\n%s",
                     kel::programs::bytesOf(positional[1]).c_str(), kUsage);
        return kel::programs::kUsageErrorStatus;
    }
    std::filesystem::path module =
        positional.isEmpty() ? defaultModule()
                             : std::filesystem::path(kel::programs::bytesOf(positional[0]));
    // A name without a slash would make dlopen search the library path, not the given file.
    if (module.native().find('/') == std::string::npos)
        module = std::filesystem::path(".") / module;

    // Comes before dlopen, so that it is already in place when the module's initialisers run.
    kel::endOnTerminationSignals("kelmora");
    // RTLD_NOW makes an unresolved function fail here, with a message, rather than at its first
    // call while the window is open. The handle is not closed, so the module's code stays mapped
    // for whatever runs at exit.
    void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "kelmora: cannot load the module %s: %s\n", module.c_str(), dlerror());
        return 1;
    }
    using Entry = int32_t (*)();
    // dlsym knows nothing of types: the module must export the entry under this plain, unmangled
    // name, taking no arguments and returning int32_t. A change of signature there must be
    // repeated in `Entry`, as no compiler checks it.
    auto function = reinterpret_cast<Entry>(dlsym(library, entry.c_str()));
    if (function == nullptr) {
        std::fprintf(stderr, "kelmora: the module %s has no entry %s\n", module.c_str(),
                     entry.c_str());
        return 1;
    }
    // Blocks until the entry returns. Its result goes to standard output alone, so a caller must
    // read it there and not from the exit status.
    const int32_t result = function();
    std::printf("%d\n", static_cast<int>(result));
    // Output to a pipe or file is buffered; flushing now delivers the result before the exit-time
    // clean-up of the loaded libraries begins.
    std::fflush(stdout);
    return 0;
}
