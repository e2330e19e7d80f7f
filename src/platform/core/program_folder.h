#pragma once

#include <filesystem>

namespace kel {

// The folder of the running executable (the host's, never a library's), where the settings
// files, the connections file and the sibling programs lie. Tests point it elsewhere.
class ProgramFolder {
public:
    static std::filesystem::path path();
    // Replaces the folder until reset with an empty path.
    static void override(std::filesystem::path folder);
    // The folder of /proc/self/exe, whatever the override says.
    static std::filesystem::path executableFolder();
};

}  // namespace kel
