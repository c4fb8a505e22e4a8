/*
 * Tests three numeric helpers: roundHalfAway, which takes halves away from zero and keeps values
 * too large to have a fraction; roundHalfAwayToInt, which also clamps to the int32 range and maps
 * NaN to 0; and differs, a comparison with a relative tolerance, checked in both argument orders.
 */
#include "Core/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tal {
namespace {

TEST(Numeric, RoundHalfAwayTakesHalvesAwayFromZeroAndKeepsLargeValues) {
    const double cases[][2] = {
        {0.5, 1.0}, {-0.5, -1.0}, {2.5, 3.0}, {-2.5, -3.0}, {2.4999, 2.0}, {-2.5001, -3.0}, {0.0, 0.0},
        {0.49999999999999994, 0.0},        // the largest double below 1/2: adding 1/2 would give 1
        {-0.49999999999999994, -0.0},
        {4503599627370497.0, 4503599627370497.0},   // 2^52 + 1: adding 1/2 would round to even
        {1e300, 1e300}};
    for (const auto& c : cases)
        EXPECT_EQ(roundHalfAway(c[0]), c[1]) << c[0];
    // NaN and infinity come back unchanged.
    EXPECT_TRUE(std::isnan(roundHalfAway(std::nan(""))));
    EXPECT_EQ(roundHalfAway(-std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::infinity());
}

TEST(Numeric, RoundHalfAwayToIntClampsToTheIntegerRange) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const struct {
        double in;
        std::int32_t out;
    } cases[] = {{2.5, 3},           {-2.5, -3},          {1e10, kMax}, {-1e10, kMin}, {2147483646.5, kMax},
                 {-2147483648.4, kMin}, {-2147483647.5, kMin}, {std::nan(""), 0},
                 {std::numeric_limits<double>::infinity(), kMax}, {-std::numeric_limits<double>::infinity(), kMin}};
    for (const auto& c : cases)
        EXPECT_EQ(roundHalfAwayToInt(c.in), c.out) << c.in;
}

TEST(Numeric, DiffersBeyondARelativeTolerance) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double a, b;
        bool differ;
    } cases[] = {{1.0, 1.0, false},         {1.0, std::nextafter(1.0, 2.0), false}, {1.0, 1.000001, true},
                 {0.0, 0.0, false},         {0.0, 1e-300, true},                    {-1.0, 1.0, true},
                 {1e300, 1.0000000001e300, true}, {std::nan(""), 1.0, false},       {inf, inf, false},
                 {inf, 1.0, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(differs(c.a, c.b), c.differ) << c.a << " " << c.b;
        EXPECT_EQ(differs(c.b, c.a), c.differ) << c.b << " " << c.a;
    }
}

} // namespace
} // namespace tal
