#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kel::files {

// The longest line a log takes, its line break included.
inline constexpr size_t kMaxLogLine = 1024;

// A line as the log keeps it: line breaks and other control characters become blanks, bytes
// that are not UTF-8 become "\xHH", and a line longer than kMaxLogLine bytes (with its line
// break) is cut at a character boundary and ends in "…". No newline is added.
std::string logLineText(std::string_view line);

// Appends one line to a log file, creating the file when it is missing. Only a regular file is
// written: a FIFO in its place would block the program for good and a device would take the
// text elsewhere, so the file is opened without blocking and checked before and after opening.
// An Error names the file and why it was not written.
void appendLogLine(const std::filesystem::path& file, std::string_view line);

}  // namespace kel::files
