#pragma once
// Where the product's response display lies in the default 790 x 500 editor window, in points, and
// the frequencies and gains of its columns and rows, for shot tests that point at bands.
#include <cmath>
#include <sstream>
#include <string>

namespace tal::test::display {

// Inside the 1-point border, below the 34-point top bar, between the 24-point strip of the gain
// axis (left) and the 22-point strip of the spectrum axis (right) and above the 13-point strip of
// the frequency axis over the 80-point bottom bar; 20 Hz .. 20 kHz across its width less one point,
// the +-12 dB gain range down its height.
constexpr double kLeft = 25.0, kWidth = 742.0, kTop = 35.0, kHeight = 371.0;
inline double columnOf(double hz) { return kLeft + (kWidth - 1.0) * std::log10(hz / 20.0) / 3.0; }
inline double rowOf(double dB) { return kTop + kHeight * (12.0 - dB) / 24.0; }
inline double hzAt(double x) { return 20.0 * std::pow(10.0, 3.0 * (x - kLeft) / (kWidth - 1.0)); }
inline double dBAt(double y) { return 12.0 - 24.0 * (y - kTop) / kHeight; }

// A place as an event script's "x y".
inline std::string point(double x, double y) {
    std::ostringstream text;
    text << std::lround(x) << ' ' << std::lround(y);
    return text.str();
}

} // namespace tal::test::display
