#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tal {

class CAudioVizDataSpectrum;

// The working record behind one drawn spectrum curve: the latest spectrum frame of every channel
// slot, their combination into one spectrum, and its display points, one per visible pixel column,
// with a spectral tilt, optional fractional-octave smoothing, interpolation where bins are sparse,
// peak binning where they are dense, a level-to-pixel mapping and an offset mode.
// Owned by its spectrum view, which fills the settings and geometry; editor thread only.
class CSpectrumCurve {
public:
    struct CPoint {
        double x = 0.0;
        double y = 0.0;
    };
    // One row of the smoothing table: width in octaves and window factor.
    struct CSmoothing {
        double octaves;
        double factor;
    };
    static constexpr std::int32_t kSmoothingCount = 16;   // index 0 is off

    CSpectrumCurve();
    ~CSpectrumCurve();
    CSpectrumCurve(const CSpectrumCurve&) = delete;
    CSpectrumCurve& operator=(const CSpectrumCurve&) = delete;

    // --- channel slots ---
    std::int32_t slotCount() const noexcept { return std::int32_t(mSpectra.size()); }
    // Grows or shrinks to n slots; new slots are empty and not present.
    void setSlotCount(std::int32_t n);
    // The frame of slot i (null when empty); the curve owns it.
    CAudioVizDataSpectrum* spectrum(std::int32_t i) const noexcept;
    // Replaces slot i's frame (i within the slot count) with a copy of frame and marks it present.
    void setSpectrum(std::int32_t i, const CAudioVizDataSpectrum& frame);
    bool isPresent(std::int32_t i) const noexcept;
    void setPresent(std::int32_t i, bool isPresent) noexcept;

    // --- operations ---
    // Combines the present slots that match the first present one in bin count and sample rate:
    // the per-bin maximum for the "Max" types, else the mean. Afterwards combined() holds dB values.
    void combineChannels();
    // Recomputes the points from the slots and the settings; no points for impossible geometry
    // (frequency low above half the sample rate, fewer than 2 columns or bins, empty range).
    void buildPoints();
    // Sets the point count, points zeroed.
    void setPointCount(std::int32_t count);
    // A level (dB, tilt and gain shift included) that no point of the next buildPoints exceeds,
    // found from the extremes of the slots' bins alone, without building anything: never below the
    // highest point, and close to it when the bins span a narrow range (silence at the noise floor).
    // +infinity when no bound holds: offset modes that move the curve, or no slot to combine.
    double levelCeiling() const;

    // --- results ---
    const std::vector<CPoint>& points() const noexcept { return mPoints; }
    // The combined spectrum (dB values after combineChannels); null before the first combination.
    const CAudioVizDataSpectrum* combined() const;
    // The combined values before the dB conversion.
    const std::vector<double>& linearValues() const noexcept { return mLinear; }
    double sampleRate() const noexcept { return mSampleRate; }
    std::int32_t binCount() const noexcept { return mBinCount; }
    // The weights of the smoothing windows kept from frame to frame (0 while the points are weighed
    // as they are made), and the storage mapped for kept weights so far (never given back).
    std::size_t keptWindowWeights() const noexcept { return mIsWindowsKept ? mWindowWeightCount : 0; }
    std::size_t mappedWindowWeights() const noexcept { return mWindowWeights.size(); }

    static const CSmoothing& smoothingOf(std::int32_t index) noexcept;
    // Monotone cubic interpolation of count samples at position x (0 .. count - 1).
    static double interpolate(const double* v, std::int32_t count, double x) noexcept;

    // --- settings, written by the owning view ---
    double slope = 0.0;               // tilt, dB per octave around 1 kHz
    std::int32_t smoothingIndex = 0;  // 0 off, 1 .. 15 the smoothing table
    std::int32_t offsetMode = 0;      // 1 normalise (top at the top edge), 2 centre, else none
    bool isAlign0db = false;          // fixed 3.01 dB correction instead of the FFT-size one
    double freqLow = 0.0;             // Hz at column 0
    double freqHigh = 0.0;            // Hz at column width - 1
    std::int32_t width = 0;           // visible columns
    double levelLow = 0.0;            // dB at the bottom
    double levelHigh = 0.0;           // dB at the top
    double gainShift = 0.0;           // dB added to the curve
    double left = 0.0;                // window x of column 0
    double top = 0.0;                 // window y of levelHigh
    double bottom = 0.0;              // window y of levelLow

private:
    struct CTiltKey {
        std::int32_t width = -1;
        double slope = 0.0;
        double freqLow = 0.0;
        double freqHigh = 0.0;
        std::int32_t fftSize = 0;
        bool isAlign0db = false;
        bool operator==(const CTiltKey&) const = default;
    };

    // The Hann window of a smoothed point over whole bins: bins first .. last, then `extrapolated`
    // bins beyond the spectrum; where its kept weights start in the weight array (bin first's),
    // and their sum. last is -1 while the point has no window.
    struct CHannWindow {
        std::int32_t first = 0;
        std::int32_t last = -1;
        std::int32_t extrapolated = 0;
        std::size_t offset = 0;
        double weightSum = 0.0;
    };
    // What the windows of the smoothed points depend on.
    struct CWindowKey {
        std::int32_t binCount = -1;
        double sampleRate = 0.0;
        double freqLow = 0.0;
        double freqHigh = 0.0;
        std::int32_t smoothingIndex = 0;
        bool operator==(const CWindowKey&) const = default;
    };
    // Windows with more weights in all are weighed point by point in every frame instead of kept.
    static constexpr std::size_t kMaxWindowWeights = std::size_t(1) << 18;
    // The kept weights' storage is mapped at most this much further per frame (first touching
    // memory is what costs: a frame never maps more than 256 KB of it); until it holds them all,
    // the points are weighed as they are made, to the same values.
    static constexpr std::size_t kWindowWeightsPerFrame = std::size_t(1) << 15;

    void updateTilt(double ratio);
    // The extent of the window from bin k0 = ceil(m) to floor(L) (beyond the spectrum too).
    CHannWindow hannWindowExtent(double m, double L) const noexcept;
    // Runs the cosine recurrences of a window of that extent: pair(k, w_k, w_k+1) for the bins in
    // pairs, single(k, w_k) for an odd last bin, beyond(j, w) for the bins past the spectrum, in
    // that order; returns the weights' sum.
    template <class Pair, class Single, class Beyond>
    static double walkHannWindow(double m, double L, const CHannWindow& window, Pair&& pair, Single&& single,
                                 Beyond&& beyond);
    // Writes the weights of a window whose extent and offset are set into weights, and its sum.
    void fillHannWindow(double m, double L, CHannWindow& window, double* weights) const;
    // The kept window's weighted mean of the linear values, in dB.
    double applyHannWindow(const CHannWindow& window, const double* weights) const;
    // The same mean for the window from m to L, its weights made as they are used.
    double weighHannWindow(double m, double L) const;
    // The value taken for bins past the last one (last: the last bin of a window).
    double extrapolatedBin(std::int32_t last) const noexcept;
    // Maps the next share of the kept weights' storage; true once it holds the key's windows.
    bool growWindowWeights();
    // The smoothed level (dB) around bin position g; lowerShare = 2^(-1.5 x the octaves). window:
    // the point's kept window, null to weigh it now.
    double smoothedLevel(double g, const CSmoothing& smoothing, double lowerShare, const CHannWindow* window);
    // The combined values in dB, converted from the linear ones as far as bin count - 1 at least.
    const double* combinedDb(std::int32_t count) const;

    std::vector<std::unique_ptr<CAudioVizDataSpectrum>> mSpectra;
    std::vector<std::uint8_t> mPresent;
    std::vector<CPoint> mPoints;
    double mSampleRate = 0.0;
    std::int32_t mBinCount = 0;
    std::unique_ptr<CAudioVizDataSpectrum> mCombined;
    mutable std::int32_t mDbCount = 0;   // the combined bins converted to dB so far (from the linear ones)
    std::vector<double> mLinear;
    std::vector<double> mSmoothed;
    std::vector<double> mTilt;
    CTiltKey mTiltKey;
    std::vector<CHannWindow> mWindows;     // one per smoothed point of the key's geometry
    std::vector<double> mWindowWeights;    // storage mapped so far; holds the windows when kept
    std::size_t mWindowWeightCount = 0;    // the weights of the key's windows
    bool mIsWindowsKept = false;           // the weights of the key's windows are in the storage
    CWindowKey mWindowKey;
};

} // namespace tal
