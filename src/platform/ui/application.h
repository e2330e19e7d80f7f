#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/program_folder.h"

namespace kel::ui {

// The module's own application object. A host without Qt gets one made here; a host that
// already runs a QApplication keeps its own.

// Why no window can be shown in this process, or nothing when a display is available.
std::optional<std::string> missingDisplay();

// Makes sure a QApplication exists. Creating it keeps the host's C locale (Qt would switch it
// to the environment's) and points the fonts at the fonts file of the program folder.
// With no display it throws kel::Error instead of letting Qt abort the process.
void ensureApplication(const std::filesystem::path& programFolder = executableFolder());

// The fonts file that maps the design's font names to installed fonts.
inline constexpr const char* kFontsFileName = "kelmora-fonts.conf";

}  // namespace kel::ui
