#include "program_folder.h"

namespace kel {
namespace {
std::filesystem::path& overridden() {
    static std::filesystem::path p;
    return p;
}
}  // namespace

std::filesystem::path ProgramFolder::executableFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::filesystem::path ProgramFolder::path() {
    return overridden().empty() ? executableFolder() : overridden();
}

void ProgramFolder::override(std::filesystem::path folder) {
    overridden() = std::move(folder);
}

}  // namespace kel
