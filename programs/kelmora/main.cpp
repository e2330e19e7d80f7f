// kelmora: the suite's main program in its smallest form. Loads the module, calls one of its
// entries on this (the user-interface) thread and prints the entry's result.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/termination.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: kelmora [--entry ShowForm|ShowForm2] [MODULE]\n");
    return 1;
}

std::filesystem::path defaultModule() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libchkpaybk.so";
}

}  // namespace

int main(int argc, char** argv) {
    std::string entry = "ShowForm";
    std::filesystem::path module;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--entry") {
            if (++i >= argc) return usage();
            entry = argv[i];
            if (entry != "ShowForm" && entry != "ShowForm2") {
                std::fprintf(stderr, "kelmora: unknown entry '%s' (ShowForm or ShowForm2)\n",
                             entry.c_str());
                return 1;
            }
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else if (module.empty()) {
            module = std::string(arg);
        } else {
            return usage();
        }
    }
    if (module.empty()) module = defaultModule();
    // A name without a slash would make dlopen search the library path, not the given file.
    if (module.native().find('/') == std::string::npos)
        module = std::filesystem::path(".") / module;

    kel::endOnTerminationSignals("kelmora");
    void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "kelmora: cannot load the module %s: %s\n", module.c_str(), dlerror());
        return 1;
    }
    using Entry = int32_t (*)();
    auto function = reinterpret_cast<Entry>(dlsym(library, entry.c_str()));
    if (function == nullptr) {
        std::fprintf(stderr, "kelmora: the module %s has no entry %s\n", module.c_str(),
                     entry.c_str());
        return 1;
    }
    const int32_t result = function();
    std::printf("%d\n", static_cast<int>(result));
    std::fflush(stdout);
    return 0;
}
