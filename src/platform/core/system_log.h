#pragma once

#include <string>

namespace kel {

// The machine's log (syslog(3), which the journal keeps), where an administrator finds every
// program's lines in one place even when a log file beside the program cannot be written. Tests
// give a double that keeps the lines.
class SystemLog {
public:
    enum class Kind {
        Change,   // work that succeeded and changed the books: priority notice
        Failure,  // work that failed: priority err
    };
    virtual ~SystemLog() = default;
    virtual void write(Kind kind, const std::string& line) = 0;
};

// syslog(3) of the user facility, under the running program's name (the ident is never set here:
// a module must not change its host's).
class Syslog : public SystemLog {
public:
    void write(Kind kind, const std::string& line) override;
};

}  // namespace kel
