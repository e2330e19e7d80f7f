/*
 * Runs each text through wholeNumber as int64_t and as double, expecting a value when the entire
 * text is a number of that type and nullopt otherwise.
 */
#include "platform/core/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kel {
namespace {

TEST(NumberText, OnlyAWholeTextIsANumber) {
    struct Case {
        std::string text;
        std::optional<int64_t> integer;
        std::optional<double> real;
    };
    // The two columns differ where a text is a number to double alone: 100.25 has a fraction, 1e3
    // an exponent, and twenty nines exceed int64_t, so the integer is refused rather than clamped.
    const Case cases[] = {
        {"42", 42, 42.0},
        {"-7", -7, -7.0},
        {"100.25", std::nullopt, 100.25},
        {"1e3", std::nullopt, 1000.0},
        {"", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},  // blanks are the caller's to trim
        {"1 ", std::nullopt, std::nullopt},
        {"+1", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
        {"1,000", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, 1e20},  // beyond 64 bits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wholeNumber<int64_t>(c.text), c.integer) << '"' << c.text << '"';
        EXPECT_EQ(wholeNumber<double>(c.text), c.real) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace kel
