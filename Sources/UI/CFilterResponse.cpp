/*
 * Turns the parameters of a filter bank into frequency-response curves for display, one slot per
 * curve: the spline slots named by "spline-filters" come first, then one slot per band. Parameter
 * registration, activation and change, the range set by the view, the sample rate and level-meter
 * values only mark slots stale and fire "update". The getters do the work lazily: ensureEvaluated
 * calls evaluateFilter, which designs the band's stages with a generator from the gen array and
 * evaluates them on a log-spaced grid. IIR stages run on the calling thread; FIR stages are split
 * into chunks shared with pool workers. The sum curve and the level-weighted curves are derived
 * from the per-slot dB and power arrays.
 */
#include "UI/CFilterResponse.h"

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterStageList.h"
#include "Core/CError.h"
#include "Core/CStringList.h"
#include "Core/CWorkerThread.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/Log.h"
#include "Platform/CProcessorCount.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CSampleRateMonitor.h"
#include "UI/CUIParam.h"
#include "UI/CWindowSharedData.h"
#include "UI/SchemeThunks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

namespace tal {

namespace {

// Both constants turn a natural log into decibels: 10·log10(p) = ln(p)·kTenOverLn10 for power, and
// 20·log10(a) = ln(a)·kTwentyOverLn10 for amplitude.
constexpr double kTenOverLn10 = 4.3429448190325175;
constexpr double kTwentyOverLn10 = 8.685889638065035;
// Floor for IIR power, so the log taken in evaluateStages stays finite even at an exact zero of
// the numerator.
constexpr double kMinPower = 1e-200;

// The power of a first- or second-order stage at one angle, from cos w, sin w, cos 2w, sin 2w.
inline double iirPower(const CAudioFilterStage& s, double c1, double s1, double c2, double s2) noexcept {
    // The squared magnitude of numerator over denominator. The denominator's leading coefficient
    // is fixed at 1, and a[0] and a[1] weigh the one- and two-sample delays. The sign of the
    // imaginary parts does not change the squared magnitude.
    const double* b = s.numerator;
    const double* a = s.denominator;
    double nr, ni, dr, di;
    // evaluateStage sends only denominator counts 1 and 2 here; a count of 2 reads three numerator
    // taps, a count of 1 reads two.
    if (s.denominatorCount == 2) {
        nr = b[0] + b[1] * c1 + b[2] * c2;
        ni = b[1] * s1 + b[2] * s2;
        dr = 1.0 + a[0] * c1 + a[1] * c2;
        di = a[0] * s1 + a[1] * s2;
    } else {
        nr = b[0] + b[1] * c1;
        ni = b[1] * s1;
        dr = 1.0 + a[0] * c1;
        di = a[0] * s1;
    }
    return std::max((nr * nr + ni * ni) / (dr * dr + di * di), kMinPower);
}

// The power of an FIR stage (taps = numerator, at most three) at one angle; no lower bound.
inline double firPower(const CAudioFilterStage& s, double c1, double s1, double c2, double s2) noexcept {
    // h[0] is always read. With one tap the power is the constant h0², and an exact zero passes
    // through unfloored.
    const double* h = s.numerator;
    double re = h[0], im = 0.0;
    if (s.numeratorCount > 1) {
        re += h[1] * c1;
        im += h[1] * s1;
    }
    if (s.numeratorCount > 2) {
        re += h[2] * c2;
        im += h[2] * s2;
    }
    return re * re + im * im;
}

// The first stage overwrites the point and later stages multiply into it, so after all stages the
// point holds the product of the stage powers.
inline void storePower(double* power, int k, double p, bool first) noexcept {
    power[k] = first ? p : power[k] * p;
}

// One FIR evaluation shared by the caller and the pool workers: chunks are claimed from an atomic
// counter and each writes only its own range of points.
struct CFIRJob {
    // fetch_add hands each chunk index to exactly one thread; indices at or past kFIRChunks mean
    // the work is gone.
    std::atomic<int> nextChunk{0};
    const CAudioFilterStage* stage = nullptr;
    double* power = nullptr;
    const double* cos1 = nullptr;
    const double* sin1 = nullptr;
    const double* cos2 = nullptr;
    const double* sin2 = nullptr;
    int count = 0;
    bool first = false;

    // Evaluates one chunk; false when none was left.
    bool runChunk() noexcept {
        const int c = nextChunk.fetch_add(1, std::memory_order_relaxed);
        if (c >= CFilterResponse::kFIRChunks)
            return false;
        // The 64-bit product keeps count·c from overflowing. Consecutive chunks share their
        // boundary, so the ranges cover 0..count-1 with no gap or overlap; for example, 1000
        // points in 8 chunks give chunk 3 the points 375..499.
        const int start = int(std::int64_t(count) * c / CFilterResponse::kFIRChunks);
        const int end = int(std::int64_t(count) * (c + 1) / CFilterResponse::kFIRChunks);
        for (int k = start; k < end; ++k)
            storePower(power, k, firPower(*stage, cos1[k], sin1[k], cos2[k], sin2[k]), first);
        return true;
    }
};

class CFIRThread : public CWorkerThread {
public:
    explicit CFIRThread(CFIRJob* job) : mJob(job) {}
    CError* run() override {
        // Drains chunks until none is left and never reports an error.
        while (mJob->runChunk()) {
        }
        return nullptr;
    }

private:
    // Each worker only reads the shared tables and writes its own chunk ranges of power.
    CFIRJob* mJob;  // not owned: lives on the caller's stack until waitAll returns
};

// Reads one element of a parameter's plain value and rounds it, for counts and type indices.
std::int32_t roundedPlain(CUIParam* param, std::int32_t element) {
    CUIParamValue value;
    param->getPlainValue(value, element, -1);
    return std::int32_t(CAudioParamConverter::roundToInt(value[0]));
}

} // namespace

CObject* CFilterResponse::create() { return new CFilterResponse(); }

void CFilterResponse::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    // The monitor's "update" is routed to this event in init, so any change of the sample rate
    // marks every slot stale.
    addPlainEventOf<CFilterResponse, &CFilterResponse::onSampleRateChange>(scheme, "sample-rate-change");
}

CFilterResponse::~CFilterResponse() {
    mMonitor.reset();
    mWindowData.reset();
    mGenArray.reset();
    mGenArrayPoints.reset();
}

CError* CFilterResponse::init() {
    if (CError* error = CObject::init())
        return traceError(error, getFullName());
    // The window data supplies the frame clock for level timeouts; the monitor supplies the sample
    // rate; the gen array supplies the filter designers.
    mWindowData.init(this, CString("ui.window-shared-data"), CString(), this, CString());
    mWindowData.isRequired = true;
    mMonitor.init(this, CString(), CString(), this, CString("sample-rate-monitor"));
    mMonitor.isRequired = true;
    mMonitor.listenEvent(CString("update"), CString("sample-rate-change"));
    mGenArray.init(this, CString(), CString(), this, CString("gen-array"));
    mGenArray.isRequired = true;
    mGenArrayPoints.init(this, CString(), CString(), this, CString("gen-array-points"));
    mInactiveTimeout = getDoubleAttr("inactive-timeout");
    // At least one band, even when the attribute is missing or zero.
    mFilterCount = std::max<std::int32_t>(getIntAttr("filter-count"), 1);
    // Zero points until setRange makes evaluateFilter clear every slot, so nothing is drawn before
    // the view has a range.
    mHighFrequency = 1.0;
    mLowFrequency = 0.1;
    mPointCount = 0;
    mIsSumStale = true;
    CStringList words;
    // Each word names one spline slot; these slots precede all band slots.
    getTextAttr("spline-filters").split(words, ' ', true, true);
    mSplineNames.clear();
    for (int i = 0; i < words.count(); ++i)
        mSplineNames.push_back(words[i]);
    // Without spline names, the slots are built as the parameters register.
    if (!mSplineNames.empty())
        updateFilterCount();
    return nullptr;
}

CError* CFilterResponse::initChilds() {
    if (CError* error = CObject::initChilds())
        return traceError(error, getFullName());
    // Registers as the owner of the level-meter listeners once the children exist, so
    // onLevelMeterValue can reach this object.
    if (CError* error = CLevelMeterListenerOwner::init(this))
        return traceError(error, getFullName());
    return nullptr;
}

CError* CFilterResponse::onSampleRateChange() {
    markAllStale();
    return nullptr;
}

// --- parameters ---

void CFilterResponse::rebuildValueMap() {
    // Rebuilt from scratch, so that generator name m maps to index m, which is the index of that
    // parameter's value in values[] in evaluateFilter.
    mValueMap = CAudioFilterValueMap();
    for (std::size_t m = 0; m < mGenNames.size(); ++m)
        mValueMap.add(mGenNames[m], int(m));
}

void CFilterResponse::onUIParamRegistered(CUIParam* param) {
    const CString name = param->getShortName();
    const CString& genName = param->getTextAttr("genname");
    if (name.equals("filter-count-param")) {
        mFilterCountParam = param;
    } else if (name.equals("filter-type-param")) {
        mFilterTypeParam = param;
    } else if (!genName.isEmpty()) {
        // The index this parameter takes in mFilterParams, mSplineFlags and mGenNames, which grow
        // together.
        const std::size_t m = mFilterParams.size();
        const bool isSpline = param->getBoolAttr("is-spline");
        mFilterParams.push_back(param);
        mSplineFlags.push_back(isSpline ? 1 : 0);
        mGenNames.emplace_back(genName.chars8());
        rebuildValueMap();
        // Spline parameters must register first: the m-th filter parameter is expected to be a
        // spline exactly when m is below the number of spline names. With two spline names, a
        // third parameter (m 2) flagged is-spline is logged but still kept.
        if (isSpline != (m < mSplineNames.size())) {
            CString line("Invalid filter '");
            line.append(genName.chars8());
            line.append("' precedence.");
            if (!getFullName().isEmpty()) {
                line.append(" // ");
                line.append(getFullName().chars8());
            }
            writeLog(line.chars8(), true);
        }
    }
    // Each registration, including ignored ones, rechecks the slot count, since the count
    // parameter or an inactive filter parameter may have arrived.
    updateFilterCount();
}

void CFilterResponse::onUIParamActivated(CUIParam*) { updateFilterCount(); }

void CFilterResponse::onUIParamDeactivated(CUIParam*) { updateFilterCount(); }

CError* CFilterResponse::onUIParamChanged(CUIParam* param, std::int32_t elementOffset, std::int32_t elementCount) {
    if (param == mFilterCountParam) {
        updateFilterCount();
        return nullptr;
    }
    const auto it = std::find(mFilterParams.begin(), mFilterParams.end(), param);
    // A spline parameter's index among the filter parameters is also its slot index, because
    // spline slots come first, so only that slot goes stale.
    if (it != mFilterParams.end() && mSplineFlags[std::size_t(it - mFilterParams.begin())] != 0) {
        const std::size_t m = std::size_t(it - mFilterParams.begin());
        if (m < mSlots.size())
            mSlots[m]->isStale = true;
    } else if (param == mFilterTypeParam || it != mFilterParams.end()) {
        // The changed elements are band indices of the type or band parameters.
        markBandsStale(elementOffset, elementCount);
    } else {
        // Parameters this object does not use neither mark anything nor fire an update.
        return nullptr;
    }
    mIsSumStale = true;
    fireUpdate();
    return nullptr;
}

void CFilterResponse::markBandsStale(std::int32_t offset, std::int32_t count) {
    // Band elements are shifted past the spline slots, and a count of 0 means every band slot.
    // Example: 2 splines, offset 3 and count 2 mark slots 5 and 6, clipped to the slot count.
    const std::int64_t first = std::int64_t(mSplineNames.size()) + (count == 0 ? 0 : offset);
    const std::int64_t end = count == 0 ? std::int64_t(mSlots.size())
                                        : std::min<std::int64_t>(first + count, std::int64_t(mSlots.size()));
    for (std::int64_t i = std::max<std::int64_t>(first, 0); i < end; ++i)
        mSlots[std::size_t(i)]->isStale = true;
}

void CFilterResponse::updateFilterCount() {
    // The band count comes from the attribute, or from the rounded count parameter while it is
    // active and has a group; a negative parameter value counts as 0.
    std::int64_t bands = mFilterCount;
    if (mFilterCountParam != nullptr && mFilterCountParam->updateActive() && mFilterCountParam->currentGroup() >= 0)
        bands = std::max(roundedPlain(mFilterCountParam, 0), 0);
    std::int64_t count = std::int64_t(mSplineNames.size()) + bands;
    bool allActive = true;
    for (CUIParam* param : mFilterParams)
        allActive = param->updateActive() && allActive;
    if (!allActive)
        count = 0;
    // An unchanged count returns without firing, so the evaluated curves are kept.
    if (count == std::int64_t(mSlots.size()))
        return;
    // Shrinking drops slots from the end and growing appends new items, so the surviving slots
    // keep their curves.
    while (std::int64_t(mSlots.size()) > count)
        mSlots.pop_back();
    while (std::int64_t(mSlots.size()) < count)
        mSlots.push_back(std::make_unique<Item>());
    mIsSumStale = true;
    fireUpdate();
}

void CFilterResponse::setRange(std::int32_t pointCount, double fLo, double fHi) {
    // An exact repeat of the range changes nothing and keeps the curves evaluated.
    if (pointCount == mPointCount && fLo == mLowFrequency && fHi == mHighFrequency)
        return;
    mPointCount = std::max(pointCount, 0);
    mLowFrequency = fLo;
    mHighFrequency = fHi;
    markAllStale();
}

void CFilterResponse::markAllStale() {
    for (auto& item : mSlots)
        item->isStale = true;
    mIsSumStale = true;
    fireUpdate();
}

void CFilterResponse::fireUpdate() {
    // Fires "update", which CGraph listens to; an error is reported, not returned.
    CError* error = fireEvent(CString("update"), false);
    reportError(&error);
}

// --- evaluation ---

void CFilterResponse::ensureEvaluated(Item& item, std::int32_t slot) {
    // Only stale items are evaluated, and the level curve is flagged because it is derived from
    // the new power.
    if (!item.isStale)
        return;
    item.isStale = false;
    item.isLevelStale = true;
    evaluateFilter(item, slot);
}

void CFilterResponse::evaluateFilter(Item& item, std::int32_t slot) {
    auto clear = [&item] {
        item.power.clear();
        item.dB.clear();
    };
    // A range of zero points or a spline slot leaves empty arrays, for which the getters return
    // null.
    if (mPointCount == 0 || slot < std::int32_t(mSplineNames.size())) {
        // Point designers take the stored points of a parameter, which the designers on this side
        // do not read yet: a spline slot stays empty.
        clear();
        return;
    }
    const std::int32_t band = slot - std::int32_t(mSplineNames.size());
    if (mFilterTypeParam == nullptr || !mFilterTypeParam->updateActive()) {
        clear();
        return;
    }
    // values[j] is filter parameter j's plain value for this band, with at most the value map's
    // capacity taken.
    double values[CAudioFilterValueMap::kCapacity] = {};
    const std::size_t valueCount = std::min<std::size_t>(mFilterParams.size(), CAudioFilterValueMap::kCapacity);
    for (std::size_t j = 0; j < valueCount; ++j) {
        CUIParamValue value;
        mFilterParams[j]->getPlainValue(value, band, -1);
        values[j] = value[0];
    }
    CAudioFilterGenArray* gens = mGenArray.resolve();
    if (gens == nullptr) {
        CString line("CFilterResponse :: GenArray is NULL // ");
        line.append(getFullName().chars8());
        writeLog(line.chars8(), true);
        return;
    }
    // The band's rounded type value picks the generator; a null one empties the curves below.
    const CAudioFilterGen* gen = gens->getGen(int(roundedPlain(mFilterTypeParam, band)));
    CSampleRateMonitor* monitor = mMonitor.resolve();
    double fs = monitor != nullptr ? monitor->effectiveRate() : -1.0;
    // A negative rate (no monitor, or none known) falls back to 44100 Hz.
    if (fs < 0.0)
        fs = 44100.0;
    // When the low edge lies at or above half the sample rate, no grid point is below Nyquist.
    if (gen == nullptr || fs < 2.0 * mLowFrequency) {
        clear();
        return;
    }
    CAudioFilterStageList stages;
    const CAudioFilterValues input{&mValueMap, int(valueCount), values, nullptr};
    gen->designStage(stages, input, nullptr, fs);

    const int n = mPointCount;
    // Point k lies at fLo·exp(k·logStep), which spaces n points logarithmically from fLo to fHi.
    const double w0 = 2.0 * std::numbers::pi * mLowFrequency / fs;
    const double logStep = n > 1 ? std::log(mHighFrequency / mLowFrequency) / (n - 1) : 0.0;
    // u counts the points below Nyquist, capped at n. Example: fs 32000, 20..20000 Hz, n 100 gives
    // logStep 0.0698 and ln(π/w0) = ln(800) = 6.685, so u = ceil(95.8) = 96.
    const int u = n > 1 ? int(std::min<double>(n, std::ceil(std::log(std::numbers::pi / w0) / logStep))) : 0;
    // The curves hold u points, not n, so curves of different sample rates or ranges can differ in
    // length; getSumCurve trims them to the shortest.
    item.power.assign(std::size_t(std::max(u, 0)), 1.0);
    item.dB.assign(std::size_t(std::max(u, 0)), 0.0);
    // Without stages the band is flat: power 1 and 0 dB at every point.
    if (stages.isEmpty() || u <= 0)
        return;
    evaluateStages(stages, item.power.data(), item.dB.data(), u, w0, logStep);

    // The point nearest the band's own frequency shows the exact peak (or notch depth).
    const int x = mValueMap.find("freq");
    if (x < 0 || x >= int(valueCount))
        return;
    const double f = values[x];
    if (!(f > 0.0) || !std::isfinite(f))
        return;
    // Inverts the grid mapping. Example: 20..20000 Hz, n 100, f 1000 gives 99·ln(50)/ln(1000) =
    // 56.07, so point 56.
    const double kReal = (n - 1) * std::log(f / mLowFrequency) / std::log(mHighFrequency / mLowFrequency);
    // The −0.5 lets a frequency just below fLo round onto point 0.
    if (!std::isfinite(kReal) || kReal < -0.5 || kReal >= double(u))
        return;
    const std::int64_t k = CAudioParamConverter::roundToInt(kReal);
    if (k < 0 || k >= u)
        return;
    double p = 1.0, d = 0.0;
    // One point goes through evaluateStage's single-angle path, which leaves the shared trig table
    // untouched.
    evaluateStages(stages, &p, &d, 1, 2.0 * std::numbers::pi * f / fs, 0.0);
    item.power[std::size_t(k)] = p;
    item.dB[std::size_t(k)] = d;
}

void CFilterResponse::updateTrigTable(int n, double w0, double logStep) {
    // The table is kept while n, w0 and logStep repeat exactly, so every stage and slot on the
    // same grid reuses it.
    if (n == mTrig.count && w0 == mTrig.w0 && logStep == mTrig.logStep)
        return;
    mTrig.count = n;
    mTrig.w0 = w0;
    mTrig.logStep = logStep;
    mTrig.cos1.resize(std::size_t(n));
    mTrig.sin1.resize(std::size_t(n));
    mTrig.cos2.resize(std::size_t(n));
    mTrig.sin2.resize(std::size_t(n));
    // Each angle from its own exponent, so no rounding accumulates along the grid.
    for (int k = 0; k < n; ++k) {
        const double w = w0 * std::exp(logStep * k);
        mTrig.cos1[std::size_t(k)] = std::cos(w);
        mTrig.sin1[std::size_t(k)] = std::sin(w);
        mTrig.cos2[std::size_t(k)] = std::cos(2.0 * w);
        mTrig.sin2[std::size_t(k)] = std::sin(2.0 * w);
    }
}

void CFilterResponse::evaluateStages(const CAudioFilterStageList& stages, double* power, double* dB, int n,
                                     double w0, double logStep) {
    if (n <= 0)
        return;
    // The 1.0 fill stands when the first stage is skipped, so that later stages multiply into it.
    std::fill(power, power + n, 1.0);
    for (int s = 0; s < stages.count(); ++s)
        evaluateStage(stages[s], power, n, s == 0, w0, logStep);
    // The stages' powers are multiplied first and converted once: 10·log10 of the product is the
    // sum of the stages' dB values. An exact zero (an FIR zero) gives minus infinity.
    for (int k = 0; k < n; ++k)
        dB[k] = std::log(power[k]) * kTenOverLn10;
}

void CFilterResponse::evaluateStage(const CAudioFilterStage& stage, double* power, int n, bool first, double w0,
                                    double logStep) {
    if (n <= 0)
        return;
    // A denominator count of 0 means FIR, 1 or 2 means IIR, and any other stage is skipped
    // entirely.
    const bool isIIR = stage.denominatorCount == 1 || stage.denominatorCount == 2;
    if (stage.denominatorCount != 0 && !isIIR)
        return;
    // A single point computes its own cos and sin instead of using the table.
    if (n == 1) {
        const double c1 = std::cos(w0), s1 = std::sin(w0), c2 = std::cos(2.0 * w0), s2 = std::sin(2.0 * w0);
        storePower(power, 0, isIIR ? iirPower(stage, c1, s1, c2, s2) : firPower(stage, c1, s1, c2, s2), first);
        return;
    }
    updateTrigTable(n, w0, logStep);
    // FIR stages are split across threads; IIR stages run serially over the table.
    if (!isIIR) {
        evaluateFIR(stage, power, n, first);
        return;
    }
    const double* c1 = mTrig.cos1.data();
    const double* s1 = mTrig.sin1.data();
    const double* c2 = mTrig.cos2.data();
    const double* s2 = mTrig.sin2.data();
    for (int k = 0; k < n; ++k)
        storePower(power, k, iirPower(stage, c1[k], s1[k], c2[k], s2[k]), first);
}

// A positive mFIRThreadCount forces the count; otherwise ceil(0.37·processors) is used, both
// capped at 9. Example: 8 processors give ceil(2.96) = 3, and 1 processor gives 1, which means no
// workers.
int CFilterResponse::firThreads() const {
    if (mFIRThreadCount > 0)
        return std::min(mFIRThreadCount, 9);
    return std::min(int(std::ceil(processorCount() * 0.37)), 9);
}

void CFilterResponse::evaluateFIR(const CAudioFilterStage& stage, double* power, int n, bool first) {
    // The job lives on this stack frame and the workers point into it, so waitAll must return
    // before this function does.
    CFIRJob job;
    job.stage = &stage;
    job.power = power;
    job.cos1 = mTrig.cos1.data();
    job.sin1 = mTrig.sin1.data();
    job.cos2 = mTrig.cos2.data();
    job.sin2 = mTrig.sin2.data();
    job.count = n;
    job.first = first;
    CWorkerThreadPool pool;
    const int threads = firThreads();
    // The count includes the calling thread, so threads − 1 workers are added. A worker that
    // cannot be added is deleted and its error reported; the chunks it would have taken are still
    // claimed by the others.
    if (threads >= 2) {
        for (int t = 1; t < threads; ++t) {
            auto* worker = new CFIRThread(&job);
            if (CError* error = pool.addThread(worker)) {
                delete worker;
                reportError(&error);
            }
        }
        pool.wakeAll();
    }
    // The caller claims chunks too; with no workers it evaluates every chunk alone.
    while (job.runChunk()) {
    }
    CError* error = pool.waitAll(true);
    reportError(&error);
}

// --- getters ---

const std::vector<double>* CFilterResponse::getFilterCurve(std::int32_t slot) {
    if (slot < 0 || slot >= getFilterCount())
        return nullptr;
    Item& item = *mSlots[std::size_t(slot)];
    ensureEvaluated(item, slot);
    // An empty dB array (spline slot, no range, no generator) gives null.
    return item.dB.empty() ? nullptr : &item.dB;
}

const std::vector<double>* CFilterResponse::getPowerCurve(std::int32_t slot) {
    // The power array is handed out only when getFilterCurve has evaluated the slot and found a
    // curve.
    if (getFilterCurve(slot) == nullptr)
        return nullptr;
    return &mSlots[std::size_t(slot)]->power;
}

const std::vector<double>* CFilterResponse::getSumCurve(bool excludeLast) {
    if (mSlots.empty())
        return nullptr;
    // Every slot is evaluated before the cached sum is checked, so their stale marks are cleared
    // even when the sum is reused.
    for (std::size_t i = 0; i < mSlots.size(); ++i)
        ensureEvaluated(*mSlots[i], std::int32_t(i));
    // The cached sum is returned whatever excludeLast is, so a change of that flag needs the sum
    // marked stale first.
    if (!mIsSumStale)
        return &mSum;
    mIsSumStale = false;
    const std::size_t k = mSlots.size() - (excludeLast ? 1 : 0);
    // The length is the shortest non-empty curve among the summed slots, starting from slot 0's.
    // Example: 100, 96 and an empty curve give 96.
    std::size_t length = mSlots[0]->dB.size();
    for (std::size_t i = 1; i < k; ++i) {
        const std::size_t l = mSlots[i]->dB.size();
        if (l > 0 && l < length)
            length = l;
    }
    mSum.assign(mSlots[0]->dB.begin(), mSlots[0]->dB.begin() + std::ptrdiff_t(length));
    for (std::size_t i = 1; i < k; ++i) {
        const std::vector<double>& dB = mSlots[i]->dB;
        // Empty curves add nothing rather than zeroing the sum.
        if (dB.empty())
            continue;
        for (std::size_t p = 0; p < length; ++p)
            mSum[p] += dB[p];
    }
    return &mSum;
}

double CFilterResponse::frameClock() {
    CWindowSharedData* data = mWindowData.resolve();
    // Without window data the clock stays at 0.
    return data != nullptr ? data->frameClock() : 0.0;
}

void CFilterResponse::computeLevelCurve(Item& item) {
    // The level factor q blends the band's amplitude with unity gain before converting to dB.
    // Example: q 0.5 and power 4 (+6 dB) give 0.5·2 + 0.5 = 1.5, about +3.5 dB. A q of 0.99 or
    // more clears the curve, so the getter falls back to the plain dB curve.
    const double q = item.levelFactor;
    if (q < 0.99 && !item.power.empty()) {
        item.levelCurve.resize(item.power.size());
        for (std::size_t k = 0; k < item.power.size(); ++k)
            item.levelCurve[k] = std::log(q * std::sqrt(item.power[k]) + (1.0 - q)) * kTwentyOverLn10;
    } else {
        item.levelCurve.clear();
    }
}

const std::vector<double>* CFilterResponse::getLevelCurve(std::int32_t slot) {
    if (slot < 0 || slot >= getFilterCount())
        return nullptr;
    Item& item = *mSlots[std::size_t(slot)];
    // A band whose last level is older than the inactive timeout has no level curve.
    if (item.levelClock < frameClock() - mInactiveTimeout)
        return nullptr;
    ensureEvaluated(item, slot);
    if (item.isLevelStale) {
        item.isLevelStale = false;
        computeLevelCurve(item);
    }
    if (!item.levelCurve.empty())
        return &item.levelCurve;
    return item.dB.empty() ? nullptr : &item.dB;
}

void CFilterResponse::expireLevel(std::int32_t slot, double clock) noexcept {
    if (slot < 0 || slot >= getFilterCount())
        return;
    Item& item = *mSlots[std::size_t(slot)];
    // Backdating by the timeout makes getLevelCurve return null as soon as the frame clock passes
    // clock; the factor returns to 1.
    item.levelClock = clock - mInactiveTimeout;
    item.levelFactor = 1.0;
    item.isLevelStale = true;
}

void CFilterResponse::onLevelMeterValue(std::int32_t listenerIndex, std::int32_t band, double time) {
    const std::size_t s = mSplineNames.size();
    // Band −1 returns every band slot to no blend.
    if (band == -1) {
        for (std::size_t i = s; i < mSlots.size(); ++i) {
            mSlots[i]->levelFactor = 1.0;
            mSlots[i]->isLevelStale = true;
        }
        fireUpdate();
        return;
    }
    // The listener's band index is shifted past the spline slots; an out-of-range band still
    // refreshes the other factors.
    const std::int64_t t = std::int64_t(s) + band;
    const bool isSlot = t >= 0 && t < std::int64_t(mSlots.size());
    if (isSlot) {
        Item& item = *mSlots[std::size_t(t)];
        // A value older than the last one taken for this slot is ignored, so values arriving out
        // of order cannot move the level back.
        if (time < item.levelTime)
            return;
        item.levelTime = time;
        item.levelClock = frameClock();
    }
    const CLevelMeterListener* source = listener(listenerIndex);
    const std::int32_t n = source != nullptr ? source->bandCount() : 0;
    if (n == 0)
        return;
    // Band i of the listener drives slot s + i: its combined level while active, else no blend.
    for (std::size_t slot = s; slot < mSlots.size(); ++slot) {
        const std::int64_t i = std::int64_t(slot - s);
        // Slots past the listener's band count, and inactive bands, get 1, which means no blend.
        mSlots[slot]->levelFactor = i < n && source->isBandActive(std::int32_t(i)) ? source->bandLevel(std::int32_t(i)) : 1.0;
    }
    // Only the reporting band's level curve is marked for recomputation.
    if (isSlot)
        mSlots[std::size_t(t)]->isLevelStale = true;
    fireUpdate();
}

} // namespace tal
