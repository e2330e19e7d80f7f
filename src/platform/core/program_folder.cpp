/*
 * Finds the running executable's folder through the Linux /proc/self/exe link.
 */
#include "program_folder.h"

namespace kel {

std::filesystem::path executableFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace kel
