#pragma once
// Numeric helpers the framework shares: rounding half away from zero, and the relative comparison
// of doubles that tells a change from rounding noise.
#include <cmath>
#include <cstdint>
#include <limits>

namespace tal {

// The nearest whole number, halves rounded away from zero (2.5 gives 3, -2.5 gives -3); NaN and
// infinities come back unchanged.
[[nodiscard]] inline double roundHalfAway(double v) noexcept { return std::round(v); }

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

// Whether two values differ by more than (|a| + |b|) x 2.2204461e-16. A NaN or an infinity never
// differs from anything (the comparison fails).
[[nodiscard]] inline bool differs(double a, double b) noexcept {
    return std::fabs(a - b) > (std::fabs(a) + std::fabs(b)) * 2.2204461e-16;
}

} // namespace tal
