/*
 * Holds the built ramps of one colour: a fixed number of gradient entries, an optional hover
 * colour, and the parameters they were built from. setParams rebuilds them only when a parameter
 * changed, blending tone to tone2 (or tone to tone2 to tone3) across the entries. read and write
 * store the same fields in the same order for the palette's cache.
 */
#include "UI/CDynamicColorData.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/Numeric.h"

#include <cmath>

namespace tal {

namespace {

// Takes one 8-bit channel. A negative tone such as -1 gives 255 in every channel.
int channel(std::int32_t tone, int shift) noexcept { return (tone >> shift) & 255; }

} // namespace

// A count of 0 leaves the entries empty, to be sized later by read.
CDynamicColorData::CDynamicColorData(std::int32_t n, bool hoverable) {
    for (std::int32_t i = 0; i < n; ++i)
        mEntries.push_back(std::make_unique<CColor>());
    if (hoverable)
        mHover = std::make_unique<CColor>();
}

bool CDynamicColorData::setParams(std::int32_t newTone, std::int32_t newTone2, std::int32_t newTone3,
                                  double newBrightness, double newContrast, double newOpacity,
                                  double newHoverBrightness) {
    if (nearlyEqual(brightness, newBrightness) && nearlyEqual(contrast, newContrast) &&
        nearlyEqual(hoverBrightness, newHoverBrightness) && nearlyEqual(opacity, newOpacity) && tone == newTone &&
        tone2 == newTone2 && tone3 == newTone3)
        return false;
    brightness = newBrightness;
    contrast = newContrast;
    hoverBrightness = newHoverBrightness;
    opacity = newOpacity;
    tone = newTone;
    tone2 = newTone2;
    tone3 = newTone3;
    const std::size_t n = mEntries.size();
    // A single entry shows tone alone; tone2 and tone3 are not used.
    if (n == 1) {
        mEntries[0]->buildToneRamp(channel(tone, 16), channel(tone, 8), channel(tone, 0), contrast, opacity,
                                   brightness);
    } else if (n >= 2) {
        // Entries are evenly spaced from v 0 to 1. With 5 entries and tone3 set, v is 0, 0.25,
        // 0.5, 0.75 and 1, so entry 2 is exactly tone2 and entry 4 is tone3. Without tone3, 3
        // entries with channels 0 and 200 give 0, 100 and 200.
        const double step = 1.0 / double(n - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const double v = double(i) * step;
            int rgb[3];
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                const double x1 = channel(tone, shift);
                const double x2 = channel(tone2, shift);
                double x;
                if (tone3 == -1)
                    x = x1 + (x2 - x1) * v;
                else if (v < 0.5)
                    x = x1 + (x2 - x1) * 2.0 * v;
                else
                    x = x2 + (channel(tone3, shift) - x2) * 2.0 * (v - 0.5);
                rgb[c] = roundHalfAwayToInt(x);
            }
            mEntries[i]->buildToneRamp(rgb[0], rgb[1], rgb[2], contrast, opacity, brightness);
        }
    }
    // The hover colour is always a brighter first tone, also on a gradient.
    if (mHover != nullptr)
        mHover->buildToneRamp(channel(tone, 16), channel(tone, 8), channel(tone, 0), contrast, opacity,
                              brightness + hoverBrightness);
    return true;
}

// Reads the fields in the order write stores them. An error midway leaves whatever was read so far
// in place, and the palette then drops all its records.
CError* CDynamicColorData::read(CInputStream& in) {
    if (CError* error = in.readDouble(brightness))
        return traceError(error);
    if (CError* error = in.readDouble(contrast))
        return traceError(error);
    if (CError* error = in.readDouble(hoverBrightness))
        return traceError(error);
    if (CError* error = in.readDouble(opacity))
        return traceError(error);
    for (std::int32_t* field : {&tone, &tone2, &tone3})
        if (CError* error = in.read32(*field))
            return traceError(error);
    std::int32_t n = 0;
    if (CError* error = in.read32(n))
        return traceError(error);
    // The count comes from a file the user's machine keeps: a damaged one must not size memory.
    if (n < 1 || n > kMaxEntries)
        return newError("@talstr_CDynamicColorData_read_BadCount Damaged colour record: %1 entries.",
                        CString::emptyString, CString(std::to_string(n).c_str()));
    mEntries.resize(std::size_t(n));
    for (auto& entry : mEntries) {
        entry = std::make_unique<CColor>();
        if (CError* error = entry->read(in))
            return traceError(error);
    }
    std::uint8_t hasHover = 0;
    if (CError* error = in.read8(hasHover))
        return traceError(error);
    // Any nonzero flag byte means a hover colour follows.
    if (hasHover == 0) {
        mHover.reset();
        return nullptr;
    }
    mHover = std::make_unique<CColor>();
    return traceError(mHover->read(in));
}

CError* CDynamicColorData::write(COutputStream& out) const {
    for (double value : {brightness, contrast, hoverBrightness, opacity})
        if (CError* error = out.writeDouble(value))
            return traceError(error);
    // Tones go out as their 32-bit pattern, so -1 is stored as 0xFFFFFFFF and read back into the
    // signed field as -1.
    for (std::int32_t value : {tone, tone2, tone3, std::int32_t(mEntries.size())})
        if (CError* error = out.write32(std::uint32_t(value)))
            return traceError(error);
    for (const auto& entry : mEntries)
        if (CError* error = entry->write(out))
            return traceError(error);
    if (CError* error = out.write8(mHover != nullptr ? 1 : 0))
        return traceError(error);
    return mHover != nullptr ? traceError(mHover->write(out)) : nullptr;
}

} // namespace tal
