#pragma once

#include <chrono>
#include <functional>

namespace kel {

// Local wall-clock time with millisecond precision; tests fix it.
struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};

class Clock {
public:
    static LocalTime now();
    // Replaces the clock until reset with an empty function.
    static void override(std::function<LocalTime()> source);
};

}  // namespace kel
