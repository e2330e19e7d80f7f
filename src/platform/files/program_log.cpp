/*
 * Builds one cleaned, timestamped line per event and delivers it in a fixed order, the log file
 * last. The public calls only choose the kind; keep does the work and returns true only once the
 * append has succeeded.
 */
#include "platform/files/program_log.h"

#include <cstdio>
#include <exception>

#include "platform/files/log_file.h"

namespace kel::files {

ProgramLog::ProgramLog(std::filesystem::path file, std::string window, SystemLog& systemLog,
                       const Clock& clock)
    : file_(std::move(file)), window_(std::move(window)), systemLog_(systemLog), clock_(clock) {}

bool ProgramLog::change(const std::string& user, std::string_view text) const noexcept {
    return keep(SystemLog::Kind::Change, user, text);
}

bool ProgramLog::failure(const std::string& user, std::string_view text) const noexcept {
    return keep(SystemLog::Kind::Failure, user, text);
}

bool ProgramLog::keep(SystemLog::Kind kind, const std::string& user,
                      std::string_view text) const noexcept {
    try {
        const LocalTime now = clock_.now();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", now.year, now.month,
                      now.day, now.hour, now.minute, now.second);
        // The joined line is cleaned, not just the text, so a line break in a user or window name
        // cannot split the entry. An empty user becomes "-", which keeps the later fields in
        // place.
        const std::string line = logLineText(stamp + (user.empty() ? "-" : user) + " " + window_ +
                                             " " + std::string(text));
        systemLog_.write(kind, line);
        if (kind == SystemLog::Kind::Failure) std::fprintf(stderr, "%s\n", line.c_str());
        try {
            appendLogLine(file_, line);
            return true;
        } catch (const std::exception& e) {
            const std::string why = logLineText(stamp + window_ + ": " + e.what());
            systemLog_.write(SystemLog::Kind::Failure, why);
            std::fprintf(stderr, "%s\n", why.c_str());
            // A failure was already printed before the append, so only a change still has to reach
            // standard error here.
            if (kind == SystemLog::Kind::Change) std::fprintf(stderr, "%s\n", line.c_str());
        }
    } catch (...) {
        // Out of memory: nothing more can be kept.
    }
    return false;
}

}  // namespace kel::files
