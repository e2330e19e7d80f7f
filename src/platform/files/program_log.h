#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/clock.h"
#include "platform/core/system_log.h"

namespace kel::files {

// What a program keeps of its work, for an administrator or an auditor: each line, as
// "YYYY/MM/DD hh:mm:ss USER WINDOW TEXT", goes to the system log and to the program's log file
// (appendLogLine). A failure also goes to standard error. When the file cannot be written the
// line still reaches the other two, and standard error says why the file was not written: a
// failure is never lost with its log.
class ProgramLog {
public:
    ProgramLog(std::filesystem::path file, std::string window, SystemLog& systemLog,
               const Clock& clock);

    // Each returns whether the log file kept the line; neither throws.
    bool change(const std::string& user, std::string_view text) const noexcept;
    bool failure(const std::string& user, std::string_view text) const noexcept;

private:
    bool keep(SystemLog::Kind kind, const std::string& user, std::string_view text) const noexcept;

    std::filesystem::path file_;
    std::string window_;
    SystemLog& systemLog_;
    const Clock& clock_;
};

}  // namespace kel::files
