#pragma once
#include "Audio/Viz/CFFTSplitTransform.h"

#include <cstdint>

namespace tal {

class CFFTFrameSink;
struct CFFTPlan;

// The analysis core of the spectrum analyser module: cuts one channel into overlapping blocks,
// windows each, takes its magnitude spectrum with the forward real FFT, averages the spectra by one
// of five rules and hands a spectrum frame to its sink at the editor's frame rate. An optional
// secondary averaging runs on the same FFTs.
//
// Audio thread only (one thread at a time). The plan and the working arrays it carries come from
// the process-wide plan cache when the analysis is (re)prepared, and stay while the size stays; the
// window is the process-wide read-only table of its size and type. On a real-time thread neither
// is ever made, and nothing is cleared or filled in bulk: a restart takes the two by pointer and
// starts a fresh analysis, whose ring slots not yet written since the restart and whose averages
// before their first accumulation count as zeros, whatever the arrays hold. When the plan or the
// window is not made yet the analyser asks for it, analyses nothing meanwhile, and takes it at the
// first block after the analysis preparer made it (prepareResources); the analysis then starts
// afresh. Frames live in blocks of the spectrum value reserve, whose size update sets and the
// preparer fills, so that emitting a frame never reaches the system heap.
// From kFFTSplitFromOrder on (8192 points and more) an analysis is spread over the blocks that
// follow it: the window in slices (each slice before the ring's new samples reach it), the
// transform in parts (CFFTSplitTransform), the magnitudes and averages in slices of bins, a share
// of the work with each block, so that the whole is done within min(hop, N/16) samples and no
// block carries a whole large transform. The spectra are those of the whole transform within
// rounding; the frame leaves when its last slice is done, with the time stamp of its analysis.
class CFFTAnalyser {
public:
    // Averaging types.
    enum : std::int32_t { kRTAvg = 0, kMax = 1, kAvg = 2, kRTMax = 3, kRTSigma = 4 };
    // Which settings changed, one bit per parameter key of the module.
    enum : std::uint32_t {
        kChangedBlockSize = 1u << 0,
        kChangedWindow = 1u << 1,
        kChangedOverlap = 1u << 2,
        kChangedAvgTime = 1u << 3,
        kChangedType = 1u << 4,
        kChangedReset = 1u << 5,
        kChangedSecType = 1u << 6,
        kChangedSecEnable = 1u << 7,
        kChangedAll = 0xFFu,
    };
    static constexpr std::int32_t kMinOrder = 6;
    static constexpr std::int32_t kMaxOrder = 16;

    // The parameter values as they are stored (before conversion), with the module's defaults.
    struct CSettings {
        double blockSize = 5.0;   // order - 6
        double window = 0.0;
        double overlap = 0.5;     // fraction of a block shared with the next one
        double avgTime = 0.3;     // seconds
        double type = 0.0;
        double secType = 0.0;
        double secEnable = 0.0;
    };

    CFFTAnalyser() = default;
    ~CFFTAnalyser();
    CFFTAnalyser(const CFFTAnalyser&) = delete;
    CFFTAnalyser& operator=(const CFFTAnalyser&) = delete;

    // --- set-up ---
    // The frames' destination and their channel and group.
    void setup(CFFTFrameSink* sink, std::int32_t channel, std::int32_t group) noexcept;

    // --- main thread (never a real-time one) ---
    // Has the analysis preparer make what analysers on real-time threads asked for: their plans and
    // windows, and the value blocks the reserve's targets call for (frees those above them). Returns
    // at once; cheap when nothing was asked for.
    static void prepareResources();
    // Before up to `analysers` analysers start with the stored "block-size" and "window" values:
    // has the preparer make their plans and window, and value blocks for their first frames (the
    // preparer fills their own shares only later), so that they find them when they start; then as
    // prepareResources. Returns the order of that reservation, which finishAnalysers gives back.
    static std::int32_t prepareAnalysers(double blockSize, double window, int analysers);
    static void finishAnalysers(std::int32_t order, int analysers) noexcept;

    // --- audio thread ---
    // Reads the changed settings. Size, window, type and secondary changes, a reset or changed
    // inputs restart the analysis; averaging time and overlap alone keep the accumulated spectra.
    // vizFrameRate: frames per second the editor wants; runningTime: the audio clock in seconds.
    void update(const CSettings& settings, std::uint32_t changed, bool inputsChanged, double sampleRate,
                double vizFrameRate, double runningTime);
    // Restarts the analysis: plan and window for the current size and type, ring and averages
    // fresh (zeros); without the plan or the window at hand, the restart waits for them.
    void reset(double runningTime);
    // Analyses n samples of the channel. An analysis whose frame holds a NaN or an infinity emits
    // nothing and restarts the averages (they would keep it for good); the frames resume with the
    // first analysis after that sample has left the frame.
    void process(const double* input, std::int32_t n, double vizFrameRate);
    // Whether large analyses are spread over blocks (the default); off, every analysis is done in
    // the block where it falls, with one whole transform (tests compare the two).
    void setSpreading(bool on) noexcept;

    // --- queries ---
    std::int32_t fftSize() const noexcept { return mSize; }
    std::int32_t binCount() const noexcept { return mBins; }
    std::int32_t hop() const noexcept { return mHop; }
    std::int32_t framesPerOutput() const noexcept { return mFramesPerOutput; }
    std::int32_t windowType() const noexcept { return mWindowType; }
    std::int32_t primaryType() const noexcept { return mPrimaryType; }
    double alpha1() const noexcept { return mAlpha1; }
    double alpha2() const noexcept { return mAlpha2; }
    bool hasPlan() const noexcept { return mPlan != nullptr; }
    // The window table in use (null while the analysis waits for it).
    const double* window() const noexcept { return mWindow; }
    // Whether the analysis waits for the preparer to make its plan or its window.
    bool isWaitingForResources() const noexcept { return mIsWaiting; }
    // Frame blocks this analyser holds in the spectrum value reserve, and frames lost because the
    // editor had not fetched them: a newer frame replaced the oldest unread one once the analyser's
    // share of blocks waited unread, or every block was out and the new frame was left out.
    std::int32_t reservedValueBlocks() const noexcept { return mReservedCount; }
    std::int64_t droppedFrames() const noexcept { return mDroppedFrames; }
    // The steps of spread analyses the last process call ran (a part of the transform or a slice of
    // bins each; 0 when no analysis was under way), and the largest such count since the last reset.
    std::int32_t lastProcessSteps() const noexcept { return mLastSteps; }
    std::int32_t mostProcessSteps() const noexcept { return mMostSteps; }
    // Whether a spread analysis is under way.
    bool isSpreading() const noexcept { return mSpread.active; }

private:
    struct CAverage {
        double* accumulator = nullptr;
        double* mean = nullptr;
        std::int32_t counter = 0;
        bool isFresh = true;   // no analysis accumulated since the restart: the arrays count as zeros
    };
    // An analysis spread over blocks: what it took from the moment it fell, and how far it got.
    struct CSpread {
        bool active = false;
        std::int32_t ringStart = 0;       // the ring position of the frame's oldest sample
        std::int32_t unwritten = 0;       // the frame's oldest positions not written since the restart
        std::int32_t windowed = 0;        // the window is applied below it
        std::int64_t consumed = 0;        // samples written into the ring since the analysis
        std::int32_t nextBin = 0;         // the magnitudes and averages are done below it
        std::int64_t samplesLeft = 0;     // until the analysis must be done
        double time = 0.0;                // the analysis time when it fell
        double alpha1 = 1.0;
        double alpha2 = 1.0;
    };
    static constexpr std::int32_t kBinsPerStep = 4096;
    static constexpr std::int32_t kWindowPerStep = 8192;

    void computeCadence(double vizFrameRate) noexcept;
    // Sizes this analyser's share of the spectrum value reserve for its bin count and cadence.
    void updateReserve();
    // Takes the plan and the window of the current size and type, or asks for what is missing; with
    // both at hand, starts a fresh analysis.
    void obtainResources();
    // A fresh analysis in the plan's arrays: ring empty, averages not yet accumulated.
    void startFresh() noexcept;
    // One whole analysis in the block where it falls.
    void analyse(double vizFrameRate);
    // Window times ring into the FFT buffer, for the frame positions [first, end) of a frame whose
    // oldest sample sits at ring position start; its oldest `unwritten` positions read zeros.
    void applyWindow(std::int32_t start, std::int32_t first, std::int32_t end, std::int32_t unwritten) noexcept;
    // Magnitudes of bins [first, end) of a packed spectrum into the scratch array, then both
    // averages of those bins.
    void accumulateBins(const double* spectrum, std::int32_t first, std::int32_t end, double alpha1,
                        double alpha2) noexcept;
    void accumulate(CAverage& average, std::int32_t type, std::int32_t first, std::int32_t end, double alpha1,
                    double alpha2) noexcept;
    // The rules of the averaging types; Fresh: the accumulator and mean count as zeros.
    template <bool Fresh>
    void accumulateBy(CAverage& average, std::int32_t type, std::int32_t first, std::int32_t end, double alpha1,
                      double alpha2) noexcept;
    // The end of an analysis: the "Avg" counters, and a frame when one is due.
    void finishAnalysis(double time, double vizFrameRate);
    void emit(const CAverage& average, std::int32_t type, bool secondary, double time);
    // Spread analyses.
    void startSpread();
    std::int32_t spreadStepsLeft() const noexcept;
    void runSpreadStep(double vizFrameRate);
    // The work owed before n samples more enter the ring: the window over the ring slots they
    // take, and the share of the rest that falls on them (all of it at the analysis's deadline).
    void advanceSpread(std::int64_t n, double vizFrameRate);
    CFFTFrameSink* mSink = nullptr;
    std::int32_t mChannel = 0;
    std::int32_t mGroup = 0;

    std::int32_t mOrder = 11;
    std::int32_t mSize = 2048;
    std::int32_t mBins = 1025;
    std::int32_t mWindowType = 0;
    double mHopFraction = 0.5;
    double mAvgTime = 0.3;
    double mSampleRate = 44100.0;
    double mAnalysisTime = 0.0;
    double mResetTime = 0.0;
    std::int32_t mFrameCounter = 0;
    std::int32_t mFramesPerOutput = 1;
    std::int32_t mPrimaryType = 0;
    bool mSecondaryEnabled = false;
    std::int32_t mSecondaryType = 0;
    CFFTPlan* mPlan = nullptr;
    const double* mWindow = nullptr;     // not owned: the shared table of the size and type
    std::int32_t mRequestedOrder = -1;   // the order of the plan asked for, -1 when none is
    bool mIsWaiting = false;             // prepared, but the plan or the window is missing
    std::int32_t mHop = 1024;
    std::int32_t mToNextAnalysis = 1024;
    std::int32_t mRingPosition = 0;
    std::int32_t mRingFilled = 0;        // samples written into the ring since the restart, at most N
    double mAlpha1 = 1.0;
    double mAlpha2 = 1.0;

    double* mFFTBuffer = nullptr;
    double* mRing = nullptr;             // null while no analysis is prepared
    double* mScratch = nullptr;
    CAverage mPrimary;
    CAverage mSecondary;
    std::int32_t mReservedOrder = -1;
    std::int32_t mReservedCount = 0;
    std::int64_t mDroppedFrames = 0;
    bool mSpreading = true;
    CSpread mSpread;
    CFFTSplitTransform mSplit;
    std::int32_t mLastSteps = 0;
    std::int32_t mMostSteps = 0;
};

} // namespace tal
