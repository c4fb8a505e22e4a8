#pragma once
#include "Core/CString.h"

#include <cstdint>

namespace tal {

// The nearest note of frequency (equal temperament, A4 = 440 Hz) as its name ("A4", "C#3") and the
// deviation from it in cents (-50..50). A frequency that is not positive and finite has no note:
// an empty name and 0 cents.
void noteNameOfFrequency(CString& text, std::int32_t& cents, double frequency);

// The bytes 0..255 of an RGB triple: each component clamped to 0..1, times 255, to the nearest
// integer (halves away from zero).
void rgbToBytes(const double rgb[3], std::int32_t out[3]) noexcept;

// The colour text "#rrggbb" of an RGB triple of 0..1 components.
CString rgbToHexText(const double rgb[3]);

} // namespace tal
