#pragma once

#include <filesystem>

namespace kel {

// The folder of the running executable (the host's, never a library's): by default the program
// folder, where the settings files, the connections file and the sibling programs lie.
std::filesystem::path executableFolder();

}  // namespace kel
