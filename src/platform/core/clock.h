#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace kel {

// Local wall-clock time with millisecond precision; tests fix it.
struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};

// The entry time stamp "yyyymmddhhnnsszz": milliseconds with at least two digits, so the text
// is 16 characters below 100 milliseconds and 17 from there on.
std::string entryTimeText(const LocalTime& time);

class Clock {
public:
    static LocalTime now();
    // Replaces the clock until reset with an empty function.
    static void override(std::function<LocalTime()> source);
};

}  // namespace kel
