#include "Audio/Viz/CFFTAnalyser.h"

#include "Audio/Viz/CAnalysisPreparer.h"
#include "Audio/Viz/CAudioVizDataBins.h"
#include "Audio/Viz/CFFTPlanCache.h"
#include "Audio/Viz/CFFTFrameSink.h"
#include "Audio/Viz/SpectrumWindow.h"
#include "Core/CMemPool.h"
#include "Audio/Viz/CSpectrumValueReserve.h"
#include "fft/FftDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tal {

namespace {

constexpr double kDefaultFrameRate = 30.0;
// Frames the reserve keeps per averaging: half a second of emission, plus two, within these bounds.
constexpr double kReserveSeconds = 0.5;
constexpr std::int32_t kMinReservedFrames = 4;
constexpr std::int32_t kMaxReservedFrames = 32;

// A stored parameter value as an integer in [lo, hi]: nearest, halves away from zero; NaN gives lo.
std::int32_t toInt(double x, std::int32_t lo, std::int32_t hi) noexcept {
    if (!(x == x))
        return lo;
    const double r = std::round(x);
    return r < lo ? lo : r > hi ? hi : std::int32_t(r);
}

} // namespace

CFFTAnalyser::~CFFTAnalyser() {
    CSpectrumValueReserve::unreserve(mReservedOrder, mReservedCount);
    if (mRequestedOrder >= 0)
        withdrawFFTAnalysisPlanRequest(mRequestedOrder);
    releaseFFTPlan(mPlan);
}

void CFFTAnalyser::prepareResources() {
    if (poolRealtimeThread)
        return;   // called where a real-time thread may pass: it makes nothing
    CAnalysisPreparer::wake();
}

std::int32_t CFFTAnalyser::prepareAnalysers(double blockSize, double window, int analysers) {
    if (poolRealtimeThread || analysers <= 0)
        return -1;
    const std::int32_t order = toInt(blockSize + kMinOrder, kMinOrder, kMaxOrder);
    requestFFTAnalysisPlanStock(order, analysers);
    requestSpectrumWindowTable(order, toInt(window, kWindowHann, kWindowDome));
    CSpectrumValueReserve::raiseTarget(order, analysers * kMinReservedFrames);
    prepareResources();
    return order;
}

void CFFTAnalyser::finishAnalysers(std::int32_t order, int analysers) noexcept {
    if (order >= 0 && analysers > 0)
        CSpectrumValueReserve::unreserve(order, analysers * kMinReservedFrames);
}

void CFFTAnalyser::setup(CFFTFrameSink* sink, std::int32_t channel, std::int32_t group) noexcept {
    mSink = sink;
    mChannel = channel;
    mGroup = group;
}

void CFFTAnalyser::update(const CSettings& settings, std::uint32_t changed, bool inputsChanged,
                               double sampleRate, double vizFrameRate, double runningTime) {
    bool restart = (changed & kChangedReset) != 0 || inputsChanged;
    if (sampleRate > 0.0 && std::isfinite(sampleRate) && sampleRate != mSampleRate) {
        mSampleRate = sampleRate;
        restart = true;
    }
    if (changed & kChangedBlockSize) {
        // The description offers 64 to 65536 samples; other values are held to that range.
        mOrder = toInt(settings.blockSize + kMinOrder, kMinOrder, kMaxOrder);
        mSize = std::int32_t(1) << mOrder;
        mBins = mSize / 2 + 1;
        restart = true;
    }
    if (changed & kChangedWindow) {
        mWindowType = toInt(settings.window, kWindowHann, kWindowDome);
        restart = true;
    }
    if (changed & kChangedOverlap)
        mHopFraction = 1.0 - settings.overlap;
    if (changed & kChangedType) {
        mPrimaryType = toInt(settings.type, kRTAvg, kRTSigma);
        restart = true;
    }
    if (changed & kChangedSecEnable) {
        mSecondaryEnabled = settings.secEnable >= 0.5;
        restart = true;
    }
    if (changed & kChangedSecType) {
        mSecondaryType = toInt(settings.secType, kRTAvg, kRTSigma);
        restart = restart || mSecondaryEnabled;
    }
    if (changed & kChangedAvgTime)
        mAvgTime = settings.avgTime;
    if ((changed & (kChangedAvgTime | kChangedOverlap)) != 0 || restart) {
        // At least one new sample per analysis, at most a whole block: an overlap of 1 or more
        // would otherwise never consume input.
        const double hop = std::floor(double(mSize) * mHopFraction);
        mHop = hop >= 1.0 ? std::int32_t(std::min(hop, double(mSize))) : 1;
        const double span = mAvgTime * mSampleRate;
        if (span > 0.0 && std::isfinite(span)) {
            const double h = double(mHop) / span;
            mAlpha1 = 1.0 - std::exp2(-h * 3.321928094887362);
            mAlpha2 = 1.0 - std::exp2(-h * 6.643856189774724);
        } else {
            mAlpha1 = 1.0;   // no averaging time: every analysis replaces the average
            mAlpha2 = 1.0;
        }
        computeCadence(vizFrameRate);
        if (restart) {
            reset(runningTime);
            mFrameCounter = 0;
            mToNextAnalysis = mHop;
        }
        updateReserve();
    }
    mAnalysisTime = runningTime;
}

void CFFTAnalyser::updateReserve() {
    const std::int32_t order = CSpectrumValueReserve::orderOfBins(mBins);
    std::int32_t count = 0;
    if (order >= 0) {
        const double framesPerSecond = mSampleRate / (double(mHop) * double(mFramesPerOutput));
        const double wanted = std::ceil(framesPerSecond * kReserveSeconds) + 2.0;
        count = wanted >= kMaxReservedFrames ? kMaxReservedFrames
                                             : std::max(kMinReservedFrames, std::int32_t(wanted));
        if (mSecondaryEnabled)
            count *= 2;
    }
    if (order == mReservedOrder && count == mReservedCount)
        return;
    CSpectrumValueReserve::unreserve(mReservedOrder, mReservedCount);
    CSpectrumValueReserve::reserve(order, count);
    mReservedOrder = order;
    mReservedCount = count;
}

void CFFTAnalyser::computeCadence(double vizFrameRate) noexcept {
    const double fps = vizFrameRate > 0.0 && std::isfinite(vizFrameRate) ? vizFrameRate : kDefaultFrameRate;
    // Emit at least every analysis: with a large block and a high frame rate the quotient is below 1.
    const double perOutput = std::floor(mSampleRate / (double(mHop) * fps));
    mFramesPerOutput = perOutput >= 1.0 ? std::int32_t(std::min(perOutput, 1e9)) : 1;
}

void CFFTAnalyser::reset(double runningTime) {
    mResetTime = runningTime;
    // An analysis under way belongs to the settings before the restart.
    mSpread.active = false;
    mSplit.stop();
    mMostSteps = 0;
    if (mPlan != nullptr && mPlan->order != mOrder) {
        releaseFFTPlan(mPlan);
        mPlan = nullptr;
    }
    mWindow = nullptr;   // size or type may have changed: the table is looked up again
    obtainResources();
}

void CFFTAnalyser::obtainResources() {
    if (mPlan == nullptr)
        mPlan = acquireFFTAnalysisPlan(mOrder);
    if (mWindow == nullptr)
        mWindow = acquireSpectrumWindowTable(mOrder, mWindowType);
    if (mPlan == nullptr) {
        // None at hand on the audio thread: the preparer makes one; a request for another size is
        // no longer wanted.
        if (mRequestedOrder != mOrder) {
            if (mRequestedOrder >= 0)
                withdrawFFTAnalysisPlanRequest(mRequestedOrder);
            requestFFTAnalysisPlan(mOrder);
            mRequestedOrder = mOrder;
        }
    } else if (mRequestedOrder >= 0) {
        withdrawFFTAnalysisPlanRequest(mRequestedOrder);
        mRequestedOrder = -1;
    }
    mIsWaiting = mPlan == nullptr || mWindow == nullptr;
    if (mIsWaiting) {
        mRing = nullptr;
        return;
    }
    startFresh();
}

void CFFTAnalyser::startFresh() noexcept {
    mFFTBuffer = fftAnalysisArray(mPlan, 0);
    mRing = fftAnalysisArray(mPlan, 1);
    mPrimary.accumulator = fftAnalysisArray(mPlan, 2);
    mPrimary.mean = fftAnalysisArray(mPlan, 3);
    mSecondary.accumulator = fftAnalysisArray(mPlan, 4);
    mSecondary.mean = fftAnalysisArray(mPlan, 5);
    mScratch = fftAnalysisArray(mPlan, 6);
    // Nothing is cleared: what the arrays hold from their last use is never read (see
    // applyWindow and accumulate).
    mRingPosition = 0;
    mRingFilled = 0;
    mPrimary.counter = 0;
    mPrimary.isFresh = true;
    mSecondary.counter = 0;
    mSecondary.isFresh = true;
}

void CFFTAnalyser::setSpreading(bool on) noexcept {
    mSpreading = on;
    while (mSpread.active)
        runSpreadStep(0.0);
}

void CFFTAnalyser::process(const double* input, std::int32_t n, double vizFrameRate) {
    mLastSteps = 0;
    if (mRing == nullptr) {
        // Waiting for the plan the main thread makes: once it is there the analysis starts as
        // after a reset, one hop from now.
        if (!mIsWaiting)
            return;   // never prepared
        obtainResources();
        if (mRing == nullptr) {
            mAnalysisTime += double(n) / mSampleRate;   // the clock runs on: frames keep their times
            return;
        }
        mResetTime = mAnalysisTime;
        mFrameCounter = 0;
        mToNextAnalysis = mHop;
    }
    const double secondsPerSample = 1.0 / mSampleRate;
    while (n > 0) {
        const std::int32_t k = std::min(n, mToNextAnalysis);
        advanceSpread(k, vizFrameRate);
        const std::int32_t first = std::min(k, mSize - mRingPosition);
        std::memcpy(mRing + mRingPosition, input, std::size_t(first) * sizeof(double));
        std::memcpy(mRing, input + first, std::size_t(k - first) * sizeof(double));
        mRingPosition = (mRingPosition + k) % mSize;
        mRingFilled = std::min(mSize, mRingFilled + k);
        mAnalysisTime += double(k) * secondsPerSample;
        input += k;
        n -= k;
        mToNextAnalysis -= k;
        if (mToNextAnalysis != 0)
            continue;
        mToNextAnalysis = mHop;
        // A plan whose header could not be initialised transforms nothing: the analysis is
        // skipped.
        if (mPlan->spec == nullptr)
            continue;
        while (mSpread.active)   // done by now (its deadline is at most a hop); kept for safety
            runSpreadStep(vizFrameRate);
        const CFFTPlan* part = mPlan->partPlan;
        if (mSpreading && part != nullptr && part->spec != nullptr) {
            startSpread();
        } else {
            analyse(vizFrameRate);
        }
    }
    mMostSteps = std::max(mMostSteps, mLastSteps);
}

void CFFTAnalyser::applyWindow(std::int32_t start, std::int32_t first, std::int32_t end,
                               std::int32_t unwritten) noexcept {
    const double* __restrict window = mWindow;
    const double* __restrict ring = mRing;
    double* __restrict fft = mFFTBuffer;
    // Slots not written since the restart hold zeros in effect (the product keeps the sign of a
    // window coefficient, as a zeroed ring would).
    const std::int32_t zeros = std::min(end, unwritten);
    for (std::int32_t m = first; m < zeros; ++m)
        fft[m] = window[m] * 0.0;
    const std::int32_t from = std::max(first, zeros);
    const std::int32_t tail = std::min(end, mSize - start);   // positions before the ring wraps
    for (std::int32_t m = from; m < tail; ++m)
        fft[m] = window[m] * ring[start + m];
    for (std::int32_t m = std::max(from, tail); m < end; ++m)
        fft[m] = window[m] * ring[m - (mSize - start)];
}

void CFFTAnalyser::analyse(double vizFrameRate) {
    // Oldest sample first: the ring's write position is where the oldest sample sits.
    applyWindow(mRingPosition, 0, mSize, mSize - mRingFilled);
    realFFTForward(mFFTBuffer, mFFTBuffer, mPlan->spec, mPlan->workMemory);
    accumulateBins(mFFTBuffer, 0, mBins, mAlpha1, mAlpha2);
    finishAnalysis(mAnalysisTime, vizFrameRate);
}

void CFFTAnalyser::accumulateBins(const double* spectrum, std::int32_t first, std::int32_t end, double alpha1,
                                  double alpha2) noexcept {
    double* __restrict mag = mScratch;
    const std::int32_t last = mBins - 1;
    std::int32_t from = first, to = end;
    if (from == 0) {
        mag[0] = std::fabs(spectrum[0]);
        from = 1;
    }
    if (to == mBins) {
        mag[last] = std::fabs(spectrum[1]);
        to = last;
    }
    for (std::int32_t k = from; k < to; ++k) {
        const double re = spectrum[2 * k];
        const double im = spectrum[2 * k + 1];
        mag[k] = std::sqrt(re * re + im * im);
    }
    accumulate(mPrimary, mPrimaryType, first, end, alpha1, alpha2);
    if (mSecondaryEnabled)
        accumulate(mSecondary, mSecondaryType, first, end, alpha1, alpha2);
}

void CFFTAnalyser::finishAnalysis(double time, double vizFrameRate) {
    // The DC bin sums every windowed sample of the frame: it is non-finite exactly when a NaN or an
    // infinity is among them (short of an overflow of finite ones), and then other bins are too.
    // Averaged in, such values would stay in the averages for good (Max keeps an infinity, the
    // others a NaN): the analysis is dropped instead, no frame leaves, and the averages start
    // again as after a reset. Once the sample has left the ring the frames come back.
    const double dc = mScratch[0];
    if (dc - dc != 0.0) [[unlikely]] {
        mResetTime = time;
        mFrameCounter = 0;
        mPrimary.counter = 0;
        mPrimary.isFresh = true;
        mSecondary.counter = 0;
        mSecondary.isFresh = true;
        return;
    }
    mPrimary.isFresh = false;
    if (mSecondaryEnabled)
        mSecondary.isFresh = false;
    if (mPrimaryType == kAvg)
        ++mPrimary.counter;
    if (mSecondaryEnabled && mSecondaryType == kAvg)
        ++mSecondary.counter;
    if (++mFrameCounter >= mFramesPerOutput) {
        emit(mPrimary, mPrimaryType, false, time);
        if (mSecondaryEnabled)
            emit(mSecondary, mSecondaryType, true, time);
        mFrameCounter = 0;
        computeCadence(vizFrameRate);
    }
}

void CFFTAnalyser::startSpread() {
    mSplit.stop();
    mSpread.active = true;
    mSpread.ringStart = mRingPosition;
    mSpread.unwritten = mSize - mRingFilled;
    mSpread.windowed = 0;
    mSpread.consumed = 0;
    mSpread.nextBin = 0;
    mSpread.samplesLeft = std::min<std::int64_t>(mHop, mSize / 16);
    mSpread.time = mAnalysisTime;
    mSpread.alpha1 = mAlpha1;
    mSpread.alpha2 = mAlpha2;
}

std::int32_t CFFTAnalyser::spreadStepsLeft() const noexcept {
    if (!mSpread.active)
        return 0;
    const std::int32_t window = (mSize - mSpread.windowed + kWindowPerStep - 1) / kWindowPerStep;
    const std::int32_t transform = mSpread.windowed < mSize ? CFFTSplitTransform::stepCount(*mPlan) : mSplit.stepsLeft();
    return window + transform + (mBins - mSpread.nextBin + kBinsPerStep - 1) / kBinsPerStep + 1;
}

void CFFTAnalyser::runSpreadStep(double vizFrameRate) {
    ++mLastSteps;
    if (mSpread.windowed < mSize) {
        const std::int32_t end = std::min(mSize, mSpread.windowed + kWindowPerStep);
        applyWindow(mSpread.ringStart, mSpread.windowed, end, mSpread.unwritten);
        mSpread.windowed = end;
        if (end == mSize)
            mSplit.start(*mPlan, mFFTBuffer);
    } else if (mSplit.stepsLeft() > 0) {
        mSplit.step();
    } else if (mSpread.nextBin < mBins) {
        const std::int32_t end = std::min(mBins, mSpread.nextBin + kBinsPerStep);
        accumulateBins(mSplit.spectrum(), mSpread.nextBin, end, mSpread.alpha1, mSpread.alpha2);
        mSpread.nextBin = end;
    } else {
        mSpread.active = false;
        mSplit.stop();
        finishAnalysis(mSpread.time, vizFrameRate);
    }
}

void CFFTAnalyser::advanceSpread(std::int64_t n, double vizFrameRate) {
    if (!mSpread.active)
        return;
    const std::int64_t left = spreadStepsLeft();
    std::int64_t due = n >= mSpread.samplesLeft ? left : (left * n + mSpread.samplesLeft - 1) / mSpread.samplesLeft;
    mSpread.samplesLeft = std::max<std::int64_t>(0, mSpread.samplesLeft - n);
    // The n samples overwrite the frame's oldest n not yet overwritten: those are windowed first
    // (the window steps come first anyway).
    mSpread.consumed += n;
    const std::int64_t unwindowed = std::min<std::int64_t>(mSize, mSpread.consumed) - mSpread.windowed;
    if (unwindowed > 0)
        due = std::max(due, (unwindowed + kWindowPerStep - 1) / kWindowPerStep);
    for (std::int64_t i = 0; i < due && mSpread.active; ++i)
        runSpreadStep(vizFrameRate);
}

void CFFTAnalyser::accumulate(CAverage& average, std::int32_t type, std::int32_t first, std::int32_t end,
                              double alpha1, double alpha2) noexcept {
    if (average.isFresh)
        accumulateBy<true>(average, type, first, end, alpha1, alpha2);
    else
        accumulateBy<false>(average, type, first, end, alpha1, alpha2);
}

template <bool Fresh>
void CFFTAnalyser::accumulateBy(CAverage& average, std::int32_t type, std::int32_t first, std::int32_t end,
                                double alpha1, double alpha2) noexcept {
    const double* __restrict m = mScratch;
    double* __restrict a = average.accumulator;
    // The previous value of a bin: zero in the first analysis after a restart, whatever the array
    // holds; the same operations follow either way, so the results are those of a zeroed array.
    const auto previous = [](const double* __restrict v, std::int32_t k) { return Fresh ? 0.0 : v[k]; };
    switch (type) {
    case kMax:
        for (std::int32_t k = first; k < end; ++k) {
            const double ak = previous(a, k);
            a[k] = m[k] > ak ? m[k] : ak;
        }
        break;
    case kAvg:   // the counter grows when the analysis finishes
        for (std::int32_t k = first; k < end; ++k)
            a[k] = previous(a, k) + m[k];
        break;
    case kRTMax:
        for (std::int32_t k = first; k < end; ++k) {
            const double ak = previous(a, k);
            a[k] = ak < m[k] ? m[k] : ak + (m[k] - ak) * alpha1;
        }
        break;
    case kRTSigma: {
        double* __restrict q = average.mean;
        for (std::int32_t k = first; k < end; ++k) {
            const double qk = previous(q, k);
            q[k] = qk + (m[k] - qk) * alpha2;
        }
        for (std::int32_t k = first; k < end; ++k) {
            const double d = m[k] - q[k];
            const double ak = previous(a, k);
            a[k] = std::sqrt(std::fabs((d * d - ak * ak) * alpha2 + ak * ak));
        }
        break;
    }
    default: {
        for (std::int32_t k = first; k < end; ++k) {
            const double ak = previous(a, k);
            a[k] = ak + (m[k] - ak) * alpha1;
        }
        break;
    }
    }
}

void CFFTAnalyser::emit(const CAverage& average, std::int32_t type, bool secondary, double time) {
    if (mSink == nullptr)
        return;
    // The frame lives in a block of the value reserve, where this analyser holds its share of
    // blocks. An editor that lags keeps at most that share of this channel's frames unread: the
    // newest frame replaces the oldest unread one (the display needs only the latest). When every
    // block is out all the same (a reply being written holds some, or another analyser took them),
    // the oldest unread frame makes room, or this one is left out: nothing is allocated here.
    const std::int32_t share = mSecondaryEnabled ? mReservedCount / 2 : mReservedCount;
    if (share > 0 && mSink->dropOldest(secondary, mChannel, mGroup, share))
        ++mDroppedFrames;
    CAudioVizDataSpectrum* frame = CAudioVizDataSpectrum::newReserved(mBins);
    if (frame == nullptr && mSink->dropOldest(secondary, mChannel, mGroup, 1)) {
        ++mDroppedFrames;
        frame = CAudioVizDataSpectrum::newReserved(mBins);
    }
    if (frame == nullptr) {
        ++mDroppedFrames;
        return;
    }
    frame->channel = mChannel;
    frame->group = mGroup;
    frame->position = 0;
    frame->time = time - 0.5 * double(mSize) / mSampleRate;
    frame->sampleRate = mSampleRate;
    frame->fftSize = mSize;
    frame->averagingType = type;
    frame->averagingTime = (type == kMax || type == kAvg) ? time - mResetTime : mAvgTime;
    frame->window = mWindowType;
    double* out = frame->values.data();
    if (average.counter >= 1) {
        const double scale = 1.0 / double(average.counter);
        for (std::int32_t k = 0; k < mBins; ++k)
            out[k] = average.accumulator[k] * scale;
    } else {
        std::memcpy(out, average.accumulator, std::size_t(mBins) * sizeof(double));
    }
    mSink->postSpectrum(frame, secondary);
}

} // namespace tal
