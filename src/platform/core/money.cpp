#include "platform/core/money.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace kel {
namespace {

// "1,234,567.50" for 123456750 cents.
std::string centsText(int64_t cents) {
    const uint64_t magnitude = cents < 0 ? 0 - uint64_t(cents) : uint64_t(cents);
    const std::string whole = std::to_string(magnitude / 100);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
        grouped += whole[i];
    }
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, ".%02d", int(magnitude % 100));
    return (cents < 0 ? "-" : "") + grouped + fraction;
}

MoneyRangeError outOfRange(const std::string& amount) {
    return MoneyRangeError("金額 " + amount + " 超出可處理的範圍 (最多 " + centsText(Cents::kMax) +
                           ")");
}

}  // namespace

MoneyRangeError MoneyRangeError::ofAmount(double amount) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", amount);
    return outOfRange(text);
}

MoneyRangeError MoneyRangeError::ofCents(int64_t cents) {
    return outOfRange(centsText(cents));
}

Cents Cents::fromAmount(double amount) {
    if (!std::isfinite(amount) || std::fabs(amount) >= double(kMax + 1) / 100)
        throw MoneyRangeError::ofAmount(amount);
    // The shortest text that reads back as the same double, in fixed form: what a clerk typed.
    // A tiny amount's fixed form runs to hundreds of digits.
    char text[400];
    const auto written =
        std::to_chars(text, text + sizeof text, std::fabs(amount), std::chars_format::fixed);
    const std::string_view digits(text, written.ptr - text);
    const size_t point = std::min(digits.find('.'), digits.size());
    int64_t whole = 0;
    std::from_chars(digits.data(), digits.data() + point, whole);
    const std::string_view fraction = digits.substr(std::min(point + 1, digits.size()));
    auto digit = [&](size_t i) { return i < fraction.size() ? fraction[i] - '0' : 0; };
    const int64_t cents = whole * 100 + digit(0) * 10 + digit(1) + (digit(2) >= 5 ? 1 : 0);
    return fromCents(amount < 0 ? -cents : cents);
}

Cents Cents::fromCents(int64_t cents) {
    if (cents > kMax || cents < -kMax) throw MoneyRangeError::ofCents(cents);
    return Cents(cents);
}

std::string Cents::text() const {
    return centsText(cents_);
}

Cents Cents::operator+(Cents other) const {
    // Both within kMax, so the sum fits in 64 bits before its range is checked.
    return fromCents(cents_ + other.cents_);
}

}  // namespace kel
