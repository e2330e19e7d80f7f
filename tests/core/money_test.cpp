/*
 * Checks how a double amount becomes whole cents and printed text, and that leaving the range of
 * plus or minus Cents::kMax throws MoneyRangeError, whether by conversion or by addition.
 */
#include "platform/core/money.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kel {
namespace {

// The digits as written decide, not the binary value: 1.005 is stored a little below itself, so
// scaling it by 100 and rounding could give 100, while 101 is required. An amount that rounds to
// zero loses its sign, so -0.004 prints as 0.00.
TEST(Money, RoundsToCentsHalfAwayFromZeroAsTheDecimalReads) {
    struct Case {
        double amount;
        int64_t cents;
        const char* text;
    } cases[] = {
        {1234.565, 123457, "1,234.57"},
        {1.005, 101, "1.01"},
        {2.675, 268, "2.68"},
        {-1.005, -101, "-1.01"},
        {-0.004, 0, "0.00"},
        {-0.05, -5, "-0.05"},
        {0.1 + 0.2, 30, "0.30"},
        {100, 10000, "100.00"},
        {0.125, 13, "0.13"},
        {1e-300, 0, "0.00"},
        {99999999.995, 10000000000, "100,000,000.00"},
        {1234567.5, 123456750, "1,234,567.50"},
        {9999999999999.99, Cents::kMax, "9,999,999,999,999.99"},
        {-9999999999999.99, -Cents::kMax, "-9,999,999,999,999.99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        const Cents money = Cents::fromAmount(c.amount);
        EXPECT_EQ(money.cents(), c.cents);
        EXPECT_EQ(money.text(), c.text);
    }
}

TEST(Money, AnAmountOrASumOutOfRangeIsAnErrorNeverAWrongFigure) {
    // 1e13 lies one cent above the largest amount, and 9.3e16 in cents would no longer fit an
    // int64_t.
    for (double amount : {1e100, -1e100, 1e13, 9.3e16, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(amount);
        EXPECT_THROW(Cents::fromAmount(amount), MoneyRangeError);
    }
    const Cents most = Cents::fromCents(Cents::kMax);
    EXPECT_THROW(most + Cents::fromCents(1), MoneyRangeError);
    EXPECT_THROW(Cents::fromCents(-Cents::kMax) + Cents::fromCents(-1), MoneyRangeError);
    // The smallest int64_t has no positive counterpart, so a range check that negates its input
    // first would overflow.
    EXPECT_THROW(Cents::fromCents(std::numeric_limits<int64_t>::min()), MoneyRangeError);
    EXPECT_EQ((most + Cents::fromCents(-1)).cents(), Cents::kMax - 1);
    // The loop above already proves that 1e100 throws; this part looks at the message alone.
    try {
        Cents::fromAmount(1e100);
    } catch (const MoneyRangeError& e) {
        EXPECT_STREQ(e.what(), "金額 1e+100 超出可處理的範圍 (最多 9,999,999,999,999.99)");
    }
}

}  // namespace
}  // namespace kel
