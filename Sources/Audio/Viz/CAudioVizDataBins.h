#pragma once
#include "Audio/Viz/CAudioVizData.h"
#include "Audio/Viz/CVizInlineArray.h"

namespace tal {

// A spectrum frame (type 3): linear magnitudes of bins 0 (DC) to n - 1, as the spectrum analyser
// accumulates them, with the settings they were measured with.
class CAudioVizDataSpectrum : public CAudioVizData {
public:
    CAudioVizDataSpectrum() noexcept : CAudioVizData(kTypeSpectrum) {}
    ~CAudioVizDataSpectrum() override = default;

    // --- the payload: common fields, i32 n, n f64 values, f64 sample rate, i32 FFT size,
    // i32 averaging type, f64 averaging time, i32 window (56 + 8n bytes) ---
    [[nodiscard]] CError* save(COutputStream& out) const override;
    [[nodiscard]] CError* load(CInputStream& in) override;
    std::int64_t savedLength() const noexcept override { return kCommonBytes + 32 + 8 * std::int64_t(values.count()); }
    CAudioVizDataSpectrum* cloneSpectrum() const;
    // Makes this frame a copy of `from` (common fields and payload); the value storage is kept
    // when it holds as many values already.
    void copySpectrum(const CAudioVizDataSpectrum& from);

    std::int32_t binCount() const noexcept { return values.count(); }

    // A frame of `bins` values made in a free block of the spectrum value reserve, which holds the
    // frame and its values (no allocation, any thread): null when no analysis gives that many bins
    // or every block of their size is out. Deleting the frame gives the block back.
    static CAudioVizDataSpectrum* newReserved(std::int32_t bins) noexcept;
    // A copy of `from` (common fields and payload) made as newReserved makes a frame: null when no
    // block of its size is free.
    static CAudioVizDataSpectrum* newReservedCopy(const CAudioVizDataSpectrum& from) noexcept;
    bool hasReservedValues() const noexcept { return mReserved; }

    CVizInlineArray<double, 8> values;
    double sampleRate = 0.0;
    std::int32_t fftSize = 0;       // analysis length N; the spectrum has N/2 + 1 bins
    std::int32_t averagingType = 0; // 0 RT Avg, 1 Max, 2 Avg, 3 RT Max, 4 RT Sigma
    double averagingTime = 0.0;     // seconds: elapsed since reset (Max, Avg) or the time constant
    std::int32_t window = 0;        // 0 Hann, 1 Blackman, 2 Hi-Res, 3 Dome

protected:
    // The payload's fields after the values.
    void copyAnalysisFields(const CAudioVizDataSpectrum& from) noexcept;

    bool mReserved = false;   // the frame lives in a block of the spectrum value reserve
};

} // namespace tal
