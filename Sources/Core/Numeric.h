#pragma once
// Numeric helpers the framework shares: rounding half away from zero (two ways), the snapping of
// positions to pixels, the relative comparisons of doubles that tell a change from rounding noise,
// and decibels of an amplitude.
#include <cmath>
#include <cstdint>
#include <limits>

namespace tal {

// The tolerance of the relative comparisons below: 2.2204461e-16, the double epsilon written to
// eight digits (a little above 2^-52).
inline constexpr double kRelativeEpsilon = 2.2204461e-16;
// The double epsilon itself, 2^-52.
inline constexpr double kDoubleEpsilon = std::numeric_limits<double>::epsilon();

// The nearest whole number, halves rounded away from zero (2.5 gives 3, -2.5 gives -3); NaN and
// infinities come back unchanged.
[[nodiscard]] inline double roundHalfAway(double v) noexcept { return std::round(v); }

// Halves away from zero by adding 1/2 to the magnitude and taking the floor. The addition rounds,
// so this is not roundHalfAway: 0.49999999999999994 gives 1 and odd values above 2^52 move by one.
[[nodiscard]] inline double roundAddHalf(double v) noexcept {
    return v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
}
// roundAddHalf as a 32-bit integer; v must lie within the 32-bit range.
[[nodiscard]] inline std::int32_t roundAddHalfToInt(double v) noexcept { return std::int32_t(roundAddHalf(v)); }

// A position rounded to 1/128 pixel first, then to the whole pixel, halves away from zero both
// times (roundHalfAway).
[[nodiscard]] inline double snapToPixel(double v) noexcept { return roundHalfAway(roundHalfAway(v * 128.0) / 128.0); }
// snapToPixel as a 32-bit integer; v must lie within the 32-bit range.
[[nodiscard]] inline std::int32_t snapToPixelInt(double v) noexcept { return std::int32_t(snapToPixel(v)); }

// roundHalfAway as a 32-bit integer: values beyond the 32-bit range give its ends, NaN gives 0.
[[nodiscard]] inline std::int32_t roundHalfAwayToInt(double v) noexcept {
    const double r = std::round(v);
    if (!(r == r))
        return 0;
    if (r <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (r >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(r);
}

// Whether two values differ by more than (|a| + |b|) x kRelativeEpsilon. A NaN or an infinity never
// differs from anything (the comparison fails).
[[nodiscard]] inline bool differs(double a, double b) noexcept {
    return std::fabs(a - b) > (std::fabs(a) + std::fabs(b)) * kRelativeEpsilon;
}

// Whether two values are equal within (|a| + |b|) x kRelativeEpsilon: the opposite of differs,
// except where the comparison is unordered (a NaN, or two infinities of one sign), where neither holds.
[[nodiscard]] inline bool nearlyEqual(double a, double b) noexcept {
    return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * kRelativeEpsilon;
}

// nearlyEqual with the tighter tolerance (|a| + |b|) x kDoubleEpsilon.
[[nodiscard]] inline bool nearlyEqualTight(double a, double b) noexcept {
    return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * kDoubleEpsilon;
}

// nearlyEqual(v, 0): true for both zeros and both infinities, false for a NaN and every other value.
[[nodiscard]] inline bool nearlyZero(double v) noexcept { return std::fabs(v) <= std::fabs(v) * kRelativeEpsilon; }

// The level of an amplitude in decibels, ln(|x| + 1e-15) x 8.685889638065037 (20 / ln 10): 0 gives
// -300 dB.
[[nodiscard]] inline double amplitudeToDb(double x) noexcept {
    return std::log(std::fabs(x) + 1e-15) * 8.685889638065037;
}

} // namespace tal
