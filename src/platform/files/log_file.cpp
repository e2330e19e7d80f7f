#include "platform/files/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/error.h"
#include "platform/core/utf8.h"
#include "platform/files/regular_file.h"

namespace kel::files {
namespace {

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& why) {
    throw Error(file.string() + ": " + why);
}

void requireRegular(const std::filesystem::path& file, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) fail(file, "not written: it is not a regular file");
}

int openForAppending(const std::filesystem::path& file) {
    struct stat info;
    // Refused before opening: opening a device can have effects of its own.
    if (::stat(file.c_str(), &info) == 0) requireRegular(file, info);
    constexpr int kAppend = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(file.c_str(), kAppend);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(file.c_str(), kAppend | O_CREAT | O_EXCL, 0660);
        if (fd >= 0)
            ::fchmod(fd, 0660);  // whatever the umask: every clerk of the group appends to it
        else if (errno == EEXIST)
            fd = ::open(file.c_str(), kAppend);  // made by another program meanwhile
    }
    if (fd < 0) fail(file, std::string("cannot open: ") + std::strerror(errno));
    return fd;
}

// A log file open for appending, under an exclusive lock that closing it releases, and its
// state once locked.
struct LockedLog {
    explicit LockedLog(const std::filesystem::path& file) : descriptor{openForAppending(file)} {
        const int fd = descriptor.fd;
        // Checked again once open, in case the name was replaced in between.
        if (::fstat(fd, &info) != 0)
            fail(file, std::string("cannot open: ") + std::strerror(errno));
        requireRegular(file, info);
        while (::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) fail(file, std::string("cannot lock: ") + std::strerror(errno));
        if (::fstat(fd, &info) != 0)
            fail(file, std::string("cannot open: ") + std::strerror(errno));
    }

    struct Descriptor {
        explicit Descriptor(int fd) : fd(fd) {}
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor() { ::close(fd); }
        int fd;
    } descriptor;
    struct stat info;
};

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
    const std::filesystem::path target = writtenAt(file);
    const std::string text = logLineText(line) + '\n';
    // Another program may rename the file while this one waits for its lock: a few turns find
    // the file now under the name.
    for (int turn = 0;; ++turn) {
        const LockedLog log(target);
        struct stat named;
        const bool renamed = ::stat(target.c_str(), &named) != 0 ||
                             named.st_ino != log.info.st_ino || named.st_dev != log.info.st_dev;
        if (renamed && turn < 3) continue;
        if (log.info.st_size > 0 && log.info.st_size + off_t(text.size()) > kMaxLogFile) {
            std::filesystem::path older = target;
            older += ".1";
            if (::rename(target.c_str(), older.c_str()) != 0)
                fail(file, std::string("full, and cannot be renamed to ") +
                               older.filename().string() + ": " + std::strerror(errno));
            continue;
        }
        // One write under the lock; a file opened for appending takes it at its end.
        const ssize_t written = ::write(log.descriptor.fd, text.data(), text.size());
        if (written == static_cast<ssize_t>(text.size())) return;
        const int why = written < 0 ? errno : ENOSPC;
        if (written > 0 && ::ftruncate(log.descriptor.fd, log.info.st_size) != 0)
            fail(file, std::string("write failed, and a part of the line is left: ") +
                           std::strerror(why));
        fail(file, std::string("write failed: ") + std::strerror(why));
    }
}

}  // namespace kel::files
