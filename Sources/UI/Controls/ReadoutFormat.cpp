/*
 * Formatting helpers that turn a frequency into its nearest equal-tempered note and cents, and
 * turn RGB components into bytes or hex text.
 */
#include "UI/Controls/ReadoutFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace tal {

namespace {

// Semitones per natural-log unit of frequency ratio: 12 / ln 2.
constexpr double kSemitonesPerLn = 17.312340490667562;

} // namespace

void noteNameOfFrequency(CString& text, std::int32_t& cents, double frequency) {
    text = CString();
    cents = 0;
    // The negated test also rejects NaN.
    if (!(frequency > 0.0) || !std::isfinite(frequency))
        return;
    // Logarithms taken apart: f / 440 underflows to 0 for the smallest frequencies.
    const double x = (std::log(frequency) - std::log(440.0)) * kSemitonesPerLn;
    const std::int32_t a = static_cast<std::int32_t>(std::round(x));   // semitones from A4
    // Gives an index of 0..11 even for negative a, where % keeps the sign: a = -1 gives 11, and a
    // = -12 gives 0.
    const std::int32_t k = a >= 0 ? a % 12 : ((a + 1) % 12) + 11;
    static const char kLetters[] = "AABCCDDEFFGG";
    static const char kAccidentals[] = " #  # #  # #";
    std::string name(1, kLetters[k]);
    if (kAccidentals[k] != ' ')
        name += kAccidentals[k];
    // Integer division truncates toward zero, so the octave steps between a = 2 and 3, and between
    // a = -9 and -10. 440 Hz gives octave 4.
    name += std::to_string(a >= 0 ? (a + 9) / 12 + 4 : (a - 2) / 12 + 4);
    text = CString(name.c_str());
    cents = static_cast<std::int32_t>(std::round((x - a) * 100.0));
}

void rgbToBytes(const double rgb[3], std::int32_t out[3]) noexcept {
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<std::int32_t>(std::round(std::clamp(std::isnan(rgb[i]) ? 0.0 : rgb[i], 0.0, 1.0) * 255.0));
}

CString rgbToHexText(const double rgb[3]) {
    std::int32_t bytes[3];
    rgbToBytes(rgb, bytes);
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", unsigned(bytes[0]), unsigned(bytes[1]), unsigned(bytes[2]));
    return CString(text);
}

} // namespace tal
