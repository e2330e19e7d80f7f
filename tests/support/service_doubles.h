#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/system_log.h"

namespace kel::test {

// The system clock until a test fixes the time.
class TestClock : public Clock {
public:
    void fix(LocalTime time) { fixed_ = time; }
    LocalTime now() const override { return fixed_ ? *fixed_ : SystemClock().now(); }

private:
    std::optional<LocalTime> fixed_;
};

// Keeps the lines that reached the system log.
class RecordingSystemLog : public SystemLog {
public:
    struct Line {
        Kind kind;
        std::string text;
    };
    void write(Kind kind, const std::string& line) override { lines_.push_back({kind, line}); }
    const std::vector<Line>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

private:
    std::vector<Line> lines_;
};

}  // namespace kel::test
