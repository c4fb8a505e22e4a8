#pragma once
#include <cstdint>

namespace tal {

struct CFFTPlan;

// The forward real FFT of one analysis frame taken in parts, so that the audio thread can spread a
// large transform over several blocks: the frame's N samples are read as M = N / 2^kFFTSplitPartOrder
// interleaved sequences (sample M n + r of the frame is sample n of sequence r), each sequence gets
// its own real FFT of the part order, and log2(M) stages of radix-2 decimation in time join the
// half spectra into the frame's. Each step is one part (a gather and a part transform) or a bounded
// slice of one joining stage. The result is the packed spectrum realFFTForward gives for the frame
// ([0] DC, [1] Nyquist, then (re, im) of bins 1 .. N/2 - 1), equal to it within rounding.
//
// Works on an analysis plan of kFFTSplitFromOrder or more (its part plan, twiddles and working
// array). One thread; allocates nothing.
class CFFTSplitTransform {
public:
    // Butterfly items (four outputs each) of a joining stage per step.
    static constexpr std::int32_t kItemsPerStep = 1024;

    // Steps a transform of the plan takes in all.
    static std::int32_t stepCount(const CFFTPlan& plan) noexcept;

    // Starts the transform of the N samples at input, which must stay unchanged until the last part
    // step has read them (the first M steps).
    void start(const CFFTPlan& plan, const double* input) noexcept;
    // Runs the next step; nothing once done.
    void step() noexcept;
    // Drops a transform under way.
    void stop() noexcept { mPlan = nullptr; }

    bool isRunning() const noexcept { return mPlan != nullptr && !isDone(); }
    bool isDone() const noexcept { return mPlan != nullptr && mStepsLeft == 0; }
    std::int32_t stepsLeft() const noexcept { return mPlan != nullptr ? mStepsLeft : 0; }
    // The packed spectrum, in the plan's working array, once done.
    const double* spectrum() const noexcept;

private:
    void runPart(std::int32_t part) noexcept;
    void runStage(std::int32_t stage, std::int64_t firstItem, std::int64_t endItem) noexcept;

    const CFFTPlan* mPlan = nullptr;
    const double* mInput = nullptr;
    std::int32_t mStepsLeft = 0;
    std::int32_t mParts = 0;       // M
    std::int32_t mPartBits = 0;    // log2(M): the joining stages
    std::int32_t mNextPart = 0;
    std::int32_t mStage = 1;       // the stage under way, 1 .. mPartBits
    std::int64_t mNextItem = 0;    // the next butterfly item of that stage
};

} // namespace tal
