#include "platform/files/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/error.h"
#include "platform/core/utf8.h"

namespace kel::files {
namespace {

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& why) {
    throw Error(file.string() + ": " + why);
}

void requireRegular(const std::filesystem::path& file, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) fail(file, "not written: it is not a regular file");
}

}  // namespace

std::string logLineText(std::string_view line) {
    const size_t room = kMaxLogLine - 1;  // the line break
    std::string text;
    for (size_t i = 0; i < line.size() && text.size() <= room;) {
        const size_t start = i;
        char32_t codePoint;
        if (!nextUtf8(line, i, codePoint)) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(line[i]));
            text += escaped;
            i = start + 1;
        } else if (codePoint < 0x20 || codePoint == 0x7F) {
            text += ' ';
        } else {
            text += line.substr(start, i - start);
        }
    }
    if (text.size() <= room) return text;
    // Cut at the start of a character (escapes are ASCII), leaving room for the mark.
    static constexpr std::string_view kCut = "…";
    size_t end = room - kCut.size();
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text += kCut;
}

void appendLogLine(const std::filesystem::path& file, std::string_view line) {
    struct stat info;
    // Refused before opening: opening a device can have effects of its own.
    if (::stat(file.c_str(), &info) == 0) requireRegular(file, info);
    const int fd = ::open(file.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) fail(file, std::string("cannot open: ") + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Checked again once open, in case the name was replaced in between.
    if (::fstat(fd, &info) != 0) fail(file, std::string("cannot open: ") + std::strerror(errno));
    requireRegular(file, info);
    const std::string text = logLineText(line) + '\n';
    // One write of at most a kilobyte to a file opened for appending: lines of programs that
    // fail at once do not interleave.
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written != static_cast<ssize_t>(text.size()))
        fail(file, std::string("write failed: ") +
                       (written < 0 ? std::strerror(errno) : "the disk is full"));
}

}  // namespace kel::files
