#pragma once

#include <string>

namespace kel {

// Local wall-clock time with millisecond precision.
struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};

// The entry time stamp "yyyymmddhhnnsszz": milliseconds with at least two digits, so the text
// is 16 characters below 100 milliseconds and 17 from there on.
std::string entryTimeText(const LocalTime& time);

// Where the time stamps come from: the system clock in the programs, a fixed time in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() const = 0;
};

class SystemClock : public Clock {
public:
    LocalTime now() const override;
};

}  // namespace kel
