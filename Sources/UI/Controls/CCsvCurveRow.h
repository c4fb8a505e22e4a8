#pragma once
#include "Core/CString.h"

namespace tal {

// One row of a curve file read by the curve editor: format 1 (a sampled curve) uses frequency and
// the value text, format 2 (bands) frequency, gain, bandwidth, dyn and the band type's name. The
// numbers are display values (Hz, dB, octaves); the texts are read by the parameters' converters.
struct CCsvCurveRow {
    double frequency = 0.0;
    CString valueText;
    double gain = 0.0;
    double bandwidth = 0.0;
    double dyn = 0.0;
    CString typeText;
};

} // namespace tal
