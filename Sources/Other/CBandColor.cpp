/*
 * Rebuilds a band's linear tone ramp from an RGB input, optionally tinted by a base colour. With a
 * base, the result takes the base top tone's saturation and value, the base's opacity, and the sum
 * of both hues. The last inputs are kept, so a repeat call with the same base, base change count,
 * flag and channels returns at once.
 */
#include "Other/CBandColor.h"

#include "Core/Numeric.h"

#include <cmath>

namespace tal {

namespace {

int toChannel(double v) noexcept {
    const double scaled = v * 255.0;
    // Rounds half away from zero without clamping: 0.5 gives 127.5 and so 128, and -0.002 gives
    // -1.
    return int(scaled >= 0.0 ? std::floor(scaled + 0.5) : -std::floor(0.5 - scaled));
}

} // namespace

void CBandColor::update(const double rgb[3], const CColor* base, bool normaliseLumaFirst) {
    const std::int32_t baseCount = base != nullptr ? base->changeCount() : 0;
    if (base == mBase && baseCount == mBaseChangeCount && normaliseLumaFirst == mLuma && nearlyEqual(rgb[0], mInput[0])
        && nearlyEqual(rgb[1], mInput[1]) && nearlyEqual(rgb[2], mInput[2]))
        return;

    double in[3] = {rgb[0], rgb[1], rgb[2]};
    double luma = 1.0;
    if (normaliseLumaFirst)
        luma = normaliseLuma(in);
    double out[3] = {in[0], in[1], in[2]};
    double opacity = 1.0;
    if (base != nullptr) {
        double top[3] = {1.0, 1.0, 1.0};
        if (const std::uint8_t* t = base->tone(255))
            for (int c = 0; c < 3; ++c)
                top[c] = t[c] / 255.0;
        double baseHsv[3], inHsv[3];
        rgbToHSV(top, baseHsv);
        rgbToHSV(in, inHsv);
        // Black after normalisation has no hue, so only the base hue counts. Both hues lie in
        // 0..1, so one wrap is enough: 0.7 + 0.5 becomes 0.2.
        const double inputHue = luma > 0.0 ? inHsv[0] : 0.0;
        double hue = inputHue + baseHsv[0];
        if (hue > 1.0)
            hue -= 1.0;
        const double hsv[3] = {hue, baseHsv[1], baseHsv[2]};
        hsvToRGB(hsv, out);
        opacity = base->opacity();
    }
    mColor.buildLinearRamp(toChannel(out[0]), toChannel(out[1]), toChannel(out[2]));
    // Set after the ramp is built, because buildLinearRamp resets the opacity to 1.
    mColor.setOpacity(opacity);

    mBase = base;
    mBaseChangeCount = baseCount;
    mLuma = normaliseLumaFirst;
    for (int c = 0; c < 3; ++c)
        mInput[c] = rgb[c];
}

} // namespace tal
