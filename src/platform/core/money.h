#pragma once

#include <cstdint>
#include <string>

#include "platform/core/error.h"

namespace kel {

// Money as whole cents in a 64-bit integer. Every amount the programs round, add up and print
// goes through here, so a figure is either right to the cent or an error, never a number that
// wrapped around or lost its last digits in a double.
class Cents {
public:
    // The largest amount: 9,999,999,999,999.99. Its cents still convert to and from a double
    // exactly, and a sum of two never leaves 64 bits before it is checked.
    static constexpr int64_t kMax = 999'999'999'999'999;

    // An amount read from the database or computed in floating point, rounded half away from
    // zero as its shortest decimal text reads (1.005 is 101 cents, though the double is a little
    // below 1.005). NaN, infinities and amounts beyond kMax are a MoneyRangeError. Vorpane.exe's
    // block rounds the same way in PSQL (kel::vorpane::kCentsFunction); a test holds them equal.
    static Cents fromAmount(double amount);
    static Cents fromCents(int64_t cents);  // kMax checked
    Cents() = default;                      // zero

    int64_t cents() const { return cents_; }
    double amount() const { return static_cast<double>(cents_) / 100; }
    // "1,234,567.50", "-0.05".
    std::string text() const;

    Cents operator+(Cents other) const;  // the sum's range checked
    Cents& operator+=(Cents other) { return *this = *this + other; }
    bool operator==(const Cents&) const = default;
    auto operator<=>(const Cents&) const = default;

private:
    explicit Cents(int64_t cents) : cents_(cents) {}
    int64_t cents_ = 0;
};

// An amount too large (or not a number) to be kept to the cent. The text says so in the clerk's
// language; callers add which cheque and column it came from.
class MoneyRangeError : public Error {
public:
    using Error::Error;
    // The error of an amount read as a double ("金額 1e+100 超出…") or as cents.
    static MoneyRangeError ofAmount(double amount);
    static MoneyRangeError ofCents(int64_t cents);
};

}  // namespace kel
