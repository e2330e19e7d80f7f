#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kel::files {

// Reads a whole settings or data file. Only a regular file is read: a FIFO or a device in its
// place would block the program forever before any window appears, and a folder holds no text.
// Anything else, a file larger than `limit` or a read failure is an Error naming the file and
// what it is.
std::string readRegularFile(const std::filesystem::path& file, std::uintmax_t limit);
// As readRegularFile, but a missing file gives nothing.
std::optional<std::string> readRegularFileIfPresent(const std::filesystem::path& file,
                                                    std::uintmax_t limit);

// Where a write of `file` lands: the file itself, or the end of the symbolic links it is (each
// relative to its own folder). A file beside the program may be a link into a folder the clerks
// can write; a new file replaces the link's target there, never the link. More than 40 links in
// a row are an Error.
std::filesystem::path writtenAt(const std::filesystem::path& file);

}  // namespace kel::files
