#pragma once
// WCAG relative luminance and contrast ratio of sRGB colours, for tests of what the editor draws.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tal::test {

// The relative luminance (0 black .. 1 white) of an sRGB colour, channels 0 to 255.
inline double relativeLuminance(double red, double green, double blue) {
    const double channels[3] = {red, green, blue}, weights[3] = {0.2126, 0.7152, 0.0722};
    double l = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double s = channels[c] / 255.0;
        l += weights[c] * (s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
    }
    return l;
}
inline double relativeLuminance(const std::uint8_t* rgb) { return relativeLuminance(rgb[0], rgb[1], rgb[2]); }

// The contrast ratio of two relative luminances, 1 to 21, whichever is the lighter.
inline double contrastRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

} // namespace tal::test
