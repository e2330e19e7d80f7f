#pragma once

#include <sys/types.h>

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

// A log file is at most this long: the line that would take it further first renames it to
// "NAME.1" (replacing the older one), and a new file begins. A log thus keeps at most twice as
// much, the latest lines always.
inline constexpr off_t kMaxLogFile = 1 << 20;

// Appends one line to a log file, creating the file (group-readable and group-writable for the
// clerks, never world-readable) when it is missing. A link is written at its target
// (writtenAt). Programs that log at once take turns under a lock on the file, so lines never
// interleave and only one of them renames a full log. The line is written whole or not at all:
// a short write (a full disk) is taken back. Only a regular file is written: a FIFO in its
// place would block the program for good and a device would take the text elsewhere, so the
// file is opened without blocking and checked before and after opening. An Error names the file
// and why it was not written.
void appendLogLine(const std::filesystem::path& file, std::string_view line);

}  // namespace kel::files
