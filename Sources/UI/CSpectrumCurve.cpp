#include "UI/CSpectrumCurve.h"

#include "Audio/Viz/CAudioVizDataBins.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tal {

namespace {

constexpr CSpectrumCurve::CSmoothing kSmoothing[CSpectrumCurve::kSmoothingCount] = {
    {0.0, 1.0},          // off
    {1.0 / 6.0, 1.0},    {1.0 / 5.0, 1.0},  {1.0 / 4.0, 1.0}, {1.0 / 3.0, 1.01}, {1.0 / 2.0, 1.04},
    {2.0 / 3.0, 1.06},   {3.0 / 4.0, 1.09}, {1.0, 1.13},      {1.5, 1.19},       {2.0, 1.22},
    {2.5, 1.27},         {1.0 / 9.0, 1.0},  {1.0 / 12.0, 1.0}, {1.0 / 24.0, 1.0}, {1.0 / 48.0, 1.0},
};

constexpr double kSilenceDb = -300.0;

// The Hann weights 0.5 - 0.5 cos(q pi / 6) of the interpolated samples q = 0 .. 12 of a narrow window.
constexpr int kSampleWeightCount = 13;
constexpr double kSampleWeights[kSampleWeightCount] = {
    0.0,  0.0669872981077807, 0.25, 0.5, 0.75, 0.9330127018922193, 1.0, 0.9330127018922194, 0.75, 0.5, 0.25,
    0.0669872981077807, 0.0};

// The most a monotone cubic of interpolate() rises above the higher of the two samples it joins, as
// a share of the range of the samples it reads: each tangent is at most half the range, and the
// cubic Hermite weights of the tangents are at most 4/27 on [0, 1].
constexpr double kOvershootShare = 4.0 / 27.0;

// Decibels by log10, which rounds differently from amplitudeToDb.
double amplitudeToDbLog10(double v) noexcept { return 20.0 * std::log10(std::fabs(v) + 1e-15); }

// The lowest value and the highest magnitude of n values, folded into low and high; false when one
// of them is not a number.
bool foldExtremes(const double* v, std::int32_t n, double& low, double& high) noexcept {
    const __m128d signBit = _mm_set1_pd(-0.0);
    __m128d lows = _mm_set1_pd(low), highs = _mm_set1_pd(high), unordered = _mm_setzero_pd();
    std::int32_t k = 0;
    for (; k + 2 <= n; k += 2) {
        const __m128d x = _mm_loadu_pd(v + k);
        unordered = _mm_or_pd(unordered, _mm_cmpunord_pd(x, x));
        lows = _mm_min_pd(lows, x);
        highs = _mm_max_pd(highs, _mm_andnot_pd(signBit, x));
    }
    double l[2], h[2], u[2];
    _mm_storeu_pd(l, lows);
    _mm_storeu_pd(h, highs);
    _mm_storeu_pd(u, unordered);
    bool isNumber = u[0] == 0.0 && u[1] == 0.0;
    low = std::min(l[0], l[1]);
    high = std::max(h[0], h[1]);
    for (; k < n; ++k) {
        isNumber = isNumber && !std::isnan(v[k]);
        low = std::min(low, v[k]);
        high = std::max(high, std::fabs(v[k]));
    }
    return isNumber;
}

double signOf(double z) noexcept { return z < 0.0 ? -1.0 : 1.0; }

} // namespace

CSpectrumCurve::CSpectrumCurve() = default;
CSpectrumCurve::~CSpectrumCurve() = default;

const CSpectrumCurve::CSmoothing& CSpectrumCurve::smoothingOf(std::int32_t index) noexcept {
    return kSmoothing[index > 0 && index < kSmoothingCount ? index : 0];
}

// --- channel slots ---

void CSpectrumCurve::setSlotCount(std::int32_t n) {
    n = std::max(n, 0);
    mSpectra.resize(std::size_t(n));
    mPresent.resize(std::size_t(n), 0);
}

CAudioVizDataSpectrum* CSpectrumCurve::spectrum(std::int32_t i) const noexcept {
    return i >= 0 && i < slotCount() ? mSpectra[std::size_t(i)].get() : nullptr;
}

void CSpectrumCurve::setSpectrum(std::int32_t i, const CAudioVizDataSpectrum& frame) {
    if (i < 0 || i >= slotCount())
        return;
    // A slot's frame is copied over, its storage kept: a new frame of a long spectrum would map
    // fresh memory every time.
    if (CAudioVizDataSpectrum* held = mSpectra[std::size_t(i)].get())
        held->copySpectrum(frame);
    else
        mSpectra[std::size_t(i)].reset(frame.cloneSpectrum());
    mPresent[std::size_t(i)] = 1;
}

bool CSpectrumCurve::isPresent(std::int32_t i) const noexcept {
    return i >= 0 && i < std::int32_t(mPresent.size()) && mPresent[std::size_t(i)] != 0;
}

void CSpectrumCurve::setPresent(std::int32_t i, bool isPresent) noexcept {
    if (i >= 0 && i < std::int32_t(mPresent.size()))
        mPresent[std::size_t(i)] = isPresent ? 1 : 0;
}

void CSpectrumCurve::setPointCount(std::int32_t count) { mPoints.assign(std::size_t(std::max(count, 0)), CPoint()); }

double CSpectrumCurve::levelCeiling() const {
    if (offsetMode == 1 || offsetMode == 2)
        return std::numeric_limits<double>::infinity();
    // The slots combineChannels joins: the present ones of the first present one's bins and rate.
    const std::size_t m = std::min(mSpectra.size(), mPresent.size());
    const CAudioVizDataSpectrum* first = nullptr;
    for (std::size_t i = 0; i < m && first == nullptr; ++i)
        if (mPresent[i] != 0 && mSpectra[i])
            first = mSpectra[i].get();
    if (first == nullptr || first->binCount() <= 1)
        return std::numeric_limits<double>::infinity();
    const std::int32_t n = first->binCount();
    // A mean or a maximum of magnitudes lies between their extremes (a negative value: down to 0).
    double low = std::numeric_limits<double>::infinity(), high = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        const CAudioVizDataSpectrum* s = mSpectra[i].get();
        if (mPresent[i] == 0 || s == nullptr || s->binCount() != n || s->sampleRate != first->sampleRate)
            continue;
        if (!foldExtremes(s->values.data(), n, low, high))
            return std::numeric_limits<double>::infinity();   // the points would not be numbers either
    }
    low = std::max(low, 0.0);
    const double highDb = amplitudeToDbLog10(high), lowDb = amplitudeToDbLog10(low);
    // Columns interpolate their source or take its highest sample.
    double ceiling = highDb + kOvershootShare * (highDb - lowDb);
    if (smoothingIndex >= 1 && smoothingIndex < kSmoothingCount) {
        // A smoothed level is a weighted mean of magnitudes, the extrapolated ones at most twice the
        // highest, or a mean of interpolated levels, or the silence floor; the columns then
        // interpolate these.
        const double smoothedHigh = std::max({amplitudeToDbLog10(2.0 * high), ceiling, kSilenceDb});
        const double smoothedLow = std::min(kSilenceDb, lowDb - kOvershootShare * (highDb - lowDb));
        ceiling = smoothedHigh + kOvershootShare * (smoothedHigh - smoothedLow);
    }
    // The tilt is linear in the column: highest at one end.
    const std::int32_t fft = first->fftSize;
    const double z = isAlign0db ? 3.01 : fft > 0 ? 10.0 * std::log10(fft / 2048.0) : 0.0;
    const double tilt = std::max(slope * std::log2(freqLow / 1000.0), slope * std::log2(freqHigh / 1000.0)) + z;
    if (!std::isfinite(tilt))
        return std::numeric_limits<double>::infinity();
    ceiling += tilt + gainShift;
    // Room for the rounding of the sums that build the points.
    return ceiling + 1e-6 * (1.0 + std::fabs(ceiling));
}

// --- combination ---

void CSpectrumCurve::combineChannels() {
    if (!mCombined)
        mCombined = std::make_unique<CAudioVizDataSpectrum>();
    mSampleRate = 0.0;
    mBinCount = 0;
    const std::size_t m = std::min(mSpectra.size(), mPresent.size());
    const CAudioVizDataSpectrum* first = nullptr;
    for (std::size_t i = 0; i < m && first == nullptr; ++i)
        if (mPresent[i] != 0 && mSpectra[i])
            first = mSpectra[i].get();
    const std::int32_t n = first != nullptr ? first->binCount() : 0;
    if (first != nullptr) {
        mCombined->sampleRate = first->sampleRate;
        mCombined->fftSize = first->fftSize;
        mCombined->averagingType = first->averagingType;
        mCombined->window = first->window;
        mCombined->averagingTime = first->averagingTime;
        mSampleRate = first->sampleRate;
        mBinCount = n;
    }
    if (n <= 1) {
        mCombined->values.resize(0);
        mDbCount = 0;
        mLinear.clear();
        return;
    }
    const bool isMax = (first->averagingType & ~2) == 1;
    mLinear.assign(std::size_t(n), 0.0);
    double* out = mLinear.data();
    int joined = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const CAudioVizDataSpectrum* s = mSpectra[i].get();
        if (mPresent[i] == 0 || s == nullptr || s->binCount() != n || s->sampleRate != first->sampleRate)
            continue;
        const double* v = &s->values[0];
        if (joined == 0)
            std::copy_n(v, n, out);
        else if (isMax)
            for (std::int32_t k = 0; k < n; ++k)
                out[k] = std::max(out[k], v[k]);
        else
            for (std::int32_t k = 0; k < n; ++k)
                out[k] += v[k];
        ++joined;
    }
    if (!isMax && joined > 1) {
        const double scale = 1.0 / joined;
        for (std::int32_t k = 0; k < n; ++k)
            out[k] *= scale;
    }
    // The dB values are converted when read (a smoothed curve reads only the lowest bins of them).
    if (mCombined->values.count() != n)
        mCombined->values.resize(n);   // the values are written before they are read
    mDbCount = 0;
}

const double* CSpectrumCurve::combinedDb(std::int32_t count) const {
    double* db = mCombined->values.data();
    const std::int32_t n = std::min(count, mCombined->values.count());
    for (std::int32_t k = mDbCount; k < n; ++k)
        db[k] = amplitudeToDbLog10(mLinear[std::size_t(k)]);
    mDbCount = std::max(mDbCount, n);
    return db;
}

const CAudioVizDataSpectrum* CSpectrumCurve::combined() const {
    if (mCombined)
        combinedDb(mCombined->values.count());
    return mCombined.get();
}

// --- interpolation and smoothing ---

namespace {

// The cubic of interpolate() on the segment from sample k to k + 1 of a series of s samples (k in
// 0 .. s - 1): value(u) = b + t0 u + c2 u^2 + c3 u^3.
struct CSegment {
    double b, t0, c2, c3;
};

CSegment segmentOf(const double* v, std::int32_t s, std::int32_t k) noexcept {
    const double a = v[k > 0 ? k - 1 : 0];
    const double b = v[k];
    double d, e;
    if (k < s - 2) {
        d = v[k + 1];
        e = v[k + 2];
    } else {
        d = e = k + 1 < s ? v[k + 1] : v[k];
    }
    const double m0 = (signOf(b - a) + signOf(d - b)) *
                      std::min({std::fabs(b - a), std::fabs(d - b), std::fabs(d - a) / 4.0});
    const double t0 = (m0 + (d - 0.4 * b - 0.6 * a) / 2.0) / 2.0;
    const double m1 = (signOf(e - d) + signOf(d - b)) *
                      std::min({std::fabs(e - d), std::fabs(d - b), std::fabs(e - b) / 4.0});
    const double t1 = (m1 + (0.6 * e + 0.4 * d - b) / 2.0) / 2.0;
    return {b, t0, 3.0 * (d - b) - 2.0 * t0 - t1, 2.0 * (b - d) + t0 + t1};
}

// interpolate() over one series at many positions: the cubic of the segment read last is kept,
// so positions that fall into one segment (as the rising positions of the smoothing windows and
// the columns do) compute it once. The values are those of interpolate().
class CCubicReader {
public:
    CCubicReader(const double* v, std::int32_t s) noexcept : mV(v), mS(s) {}
    double at(double x) noexcept {
        if (mS <= 0)
            return kSilenceDb;
        std::int32_t k = std::int32_t(std::floor(x));
        double u = x - k;
        if (k < 0) {
            k = 0;
            u = 0.0;
        } else if (k > mS - 1) {
            k = mS - 1;
            u = 0.0;
        }
        if (k != mK) {
            mSegment = segmentOf(mV, mS, k);
            mK = k;
        }
        const CSegment& c = mSegment;
        return c.b + c.t0 * u + c.c2 * u * u + c.c3 * u * u * u;
    }

private:
    const double* mV;
    std::int32_t mS;
    std::int32_t mK = -1;
    CSegment mSegment{};
};

} // namespace

double CSpectrumCurve::interpolate(const double* v, std::int32_t s, double x) noexcept {
    return CCubicReader(v, s).at(x);
}

CSpectrumCurve::CHannWindow CSpectrumCurve::hannWindowExtent(double m, double L) const noexcept {
    const std::int32_t n = mBinCount;
    const std::int32_t k0 = std::int32_t(std::ceil(m));
    const double lastD = std::floor(L);
    CHannWindow window;
    window.first = k0;
    window.last = std::max(k0, std::int32_t(std::min(lastD, double(n - 1))));
    window.extrapolated = lastD >= n ? std::int32_t(lastD) - window.last : 0;
    return window;
}

template <class Pair, class Single, class Beyond>
double CSpectrumCurve::walkHannWindow(double m, double L, const CHannWindow& window, Pair&& pair, Single&& single,
                                      Beyond&& beyond) {
    const std::int32_t k0 = window.first, k1 = window.last;
    const double t = L - m;
    // Hann weights 0.5 - 0.5 cos(2 pi (k - m) / t) by the cosine recurrence, run as two
    // interleaved recurrences (even and odd bins, step 2 delta) so that neither waits on the
    // other: cos(a + 2d) = 2 cos(2d) cos(a) - cos(a - 2d).
    const double delta = 2.0 * std::numbers::pi / t;
    const double twoCos2 = 2.0 * std::cos(2.0 * delta);
    double cEven = std::cos(delta * (k0 - m)), cEvenPrev = std::cos(delta * (k0 - 2 - m));
    double cOdd = std::cos(delta * (k0 + 1 - m)), cOddPrev = std::cos(delta * (k0 - 1 - m));
    double weightsEven = 0.0, weightsOdd = 0.0;
    std::int32_t k = k0;
    for (; k + 1 <= k1; k += 2) {
        const double wEven = 0.5 - 0.5 * cEven, wOdd = 0.5 - 0.5 * cOdd;
        pair(k, wEven, wOdd);
        weightsEven += wEven;
        weightsOdd += wOdd;
        const double nextEven = twoCos2 * cEven - cEvenPrev;
        const double nextOdd = twoCos2 * cOdd - cOddPrev;
        cEvenPrev = cEven;
        cEven = nextEven;
        cOddPrev = cOdd;
        cOdd = nextOdd;
    }
    if (k <= k1) {
        const double w = 0.5 - 0.5 * cEven;
        single(k, w);
        weightsEven += w;
    }
    double sum = weightsEven + weightsOdd;
    if (window.extrapolated > 0) {
        const double twoCos = 2.0 * std::cos(delta);
        double c = std::cos(delta * (k1 + 1 - m));
        double cPrev = std::cos(delta * (k1 - m));
        for (std::int32_t j = 0; j < window.extrapolated; ++j) {
            const double w = 0.5 - 0.5 * c;
            beyond(j, w);
            sum += w;
            const double next = twoCos * c - cPrev;
            cPrev = c;
            c = next;
        }
    }
    return sum;
}

void CSpectrumCurve::fillHannWindow(double m, double L, CHannWindow& window, double* weights) const {
    double* w = weights + window.offset - window.first;   // indexed by bin
    const std::int32_t beyond = window.last + 1;
    window.weightSum = walkHannWindow(
        m, L, window,
        [w](std::int32_t k, double wEven, double wOdd) {
            w[k] = wEven;
            w[k + 1] = wOdd;
        },
        [w](std::int32_t k, double weight) { w[k] = weight; },
        [w, beyond](std::int32_t j, double weight) { w[beyond + j] = weight; });
}

double CSpectrumCurve::extrapolatedBin(std::int32_t last) const noexcept {
    // Bins beyond the spectrum take a value extrapolated from its last eight.
    const double* v = mLinear.data();
    auto at = [v](std::int32_t i) { return v[std::max(i, 0)]; };
    return (2.0 * (at(last - 3) + at(last - 2) + at(last - 1) + at(last)) -
            (at(last - 7) + at(last - 6) + at(last - 5) + at(last - 4))) /
           4.0;
}

double CSpectrumCurve::applyHannWindow(const CHannWindow& window, const double* weights) const {
    const double* v = mLinear.data();
    const double* w = weights + window.offset;
    const std::int32_t k1 = window.last;
    // Even and odd bins in two sums, each in bin order.
    double sumEven = 0.0, sumOdd = 0.0;
    std::int32_t k = window.first;
    for (; k + 1 <= k1; k += 2, w += 2) {
        sumEven += w[0] * v[k];
        sumOdd += w[1] * v[k + 1];
    }
    if (k <= k1)
        sumEven += *w++ * v[k];
    double sum = sumEven + sumOdd;
    if (window.extrapolated > 0) {
        const double e = extrapolatedBin(k1);
        for (std::int32_t j = 0; j < window.extrapolated; ++j)
            sum += w[j] * e;
    }
    return amplitudeToDbLog10(sum / (1e-300 + window.weightSum));
}

double CSpectrumCurve::weighHannWindow(double m, double L) const {
    // The weights as they are made, summed as applyHannWindow sums kept ones: the same values.
    const CHannWindow window = hannWindowExtent(m, L);
    const double* v = mLinear.data();
    const double e = window.extrapolated > 0 ? extrapolatedBin(window.last) : 0.0;
    double sumEven = 0.0, sumOdd = 0.0, beyond = 0.0;
    bool isBeyond = false;
    const double weightSum = walkHannWindow(
        m, L, window,
        [&](std::int32_t k, double wEven, double wOdd) {
            sumEven += wEven * v[k];
            sumOdd += wOdd * v[k + 1];
        },
        [&](std::int32_t k, double weight) { sumEven += weight * v[k]; },
        [&](std::int32_t, double weight) {
            if (!isBeyond) {
                beyond = sumEven + sumOdd;
                isBeyond = true;
            }
            beyond += weight * e;
        });
    const double sum = isBeyond ? beyond : sumEven + sumOdd;
    return amplitudeToDbLog10(sum / (1e-300 + weightSum));
}

double CSpectrumCurve::smoothedLevel(double g, const CSmoothing& smoothing, double lowerShare,
                                     const CHannWindow* window) {
    const std::int32_t n = mBinCount;
    const double m = g * lowerShare;
    const double L = g + smoothing.factor * (g - m);
    const double t = L - m;
    const double k0d = std::ceil(m);
    if (k0d >= n)
        return kSilenceDb;
    double a = 0.0, b = 0.0;
    if (t > 5.0)
        a = window != nullptr ? applyHannWindow(*window, mWindowWeights.data()) : weighHannWindow(m, L);
    if (t < 10.0) {
        // The samples read lie below L; the cubic reads two bins beyond its segment.
        CCubicReader db(combinedDb(std::int32_t(std::min(std::floor(L) + 3.0, double(n)))), n);
        double sum = 0.0, weights = 0.0;
        for (int q = 0;; ++q) {
            const double x = m + q * t / 12.0;
            if (!(x < L) || std::floor(x) >= n)
                break;
            const double w = q < kSampleWeightCount ? kSampleWeights[q] : 0.5 - 0.5 * std::cos(q * std::numbers::pi / 6.0);
            sum += w * db.at(x);
            weights += w;
        }
        b = sum / (1e-300 + weights);
    }
    if (t <= 5.0)
        return b;
    if (t >= 10.0)
        return a;
    return a * (t / 5.0 - 1.0) + b * (2.0 - t / 5.0);
}

bool CSpectrumCurve::growWindowWeights() {
    if (mWindowWeights.size() >= mWindowWeightCount)
        return true;
    // Room for the most that are kept, taken once (the storage never moves, so what was touched
    // stays touched); then mapped a bounded share per frame.
    if (mWindowWeights.capacity() < kMaxWindowWeights)
        mWindowWeights.reserve(kMaxWindowWeights);
    mWindowWeights.resize(std::min(mWindowWeightCount, mWindowWeights.size() + kWindowWeightsPerFrame));
    return mWindowWeights.size() >= mWindowWeightCount;
}

// --- points ---

void CSpectrumCurve::updateTilt(double ratio) {
    const CTiltKey key{width, slope, freqLow, freqHigh, mCombined->fftSize, isAlign0db};
    if (key == mTiltKey && std::int32_t(mTilt.size()) == width)
        return;
    mTiltKey = key;
    const std::int32_t fft = mCombined->fftSize;
    const double z = isAlign0db ? 3.01 : fft > 0 ? 10.0 * std::log10(fft / 2048.0) : 0.0;
    const double base = std::log2(freqLow / 1000.0), step = std::log2(ratio);
    mTilt.resize(std::size_t(width));
    for (std::int32_t i = 0; i < width; ++i)
        mTilt[std::size_t(i)] = slope * (base + i * step) + z;
}

void CSpectrumCurve::buildPoints() {
    combineChannels();
    const double fL = freqLow, fH = freqHigh, R = mSampleRate;
    const std::int32_t W = width, n = mBinCount;
    if (!(2.0 * fL <= R) || !(fL > 0.0) || !(fH > fL) || W < 2 || n < 2) {
        mPoints.clear();
        return;
    }
    const double r = std::exp(std::log(fH / fL) / (W - 1));
    updateTilt(r);

    const CSmoothing& smoothing = smoothingOf(smoothingIndex);
    const bool isSmoothed = smoothingIndex >= 1 && smoothingIndex < kSmoothingCount;
    const double* source = isSmoothed ? nullptr : combinedDb(n);
    std::int32_t count = n;
    double cutOff = n;
    double h = 0.0;
    if (isSmoothed) {
        const double octaves = std::log2(fH / fL);
        const std::int32_t K = std::int32_t(std::ceil(16.0 * octaves / std::sqrt(smoothing.octaves) + 1.0));
        const double P = (K - 1) / octaves;
        const double binsPerHz = 2.0 * n / R;
        const double lowerShare = std::exp2(-1.5 * smoothing.octaves);
        // The windows depend on the geometry alone: their weights are kept from frame to frame.
        const CWindowKey key{n, R, fL, fH, smoothingIndex};
        if (!(key == mWindowKey)) {
            mWindowKey = key;
            mWindows.assign(std::size_t(K), CHannWindow{});
            mIsWindowsKept = false;
            std::size_t needed = 0;
            for (std::int32_t j = 0; j < K; ++j) {
                const double g = fL * std::exp2(j / P) * binsPerHz;
                const double m = g * lowerShare, L = g + smoothing.factor * (g - m);
                if (L - m > 5.0 && std::ceil(m) < n) {
                    CHannWindow& window = mWindows[std::size_t(j)];
                    window = hannWindowExtent(m, L);
                    window.offset = needed;
                    needed += std::size_t(window.last - window.first + 1 + window.extrapolated);
                }
            }
            mWindowWeightCount = needed;
        }
        if (!mIsWindowsKept && mWindowWeightCount <= kMaxWindowWeights && growWindowWeights()) {
            for (std::int32_t j = 0; j < K; ++j) {
                CHannWindow& window = mWindows[std::size_t(j)];
                if (window.last < 0)
                    continue;
                const double g = fL * std::exp2(j / P) * binsPerHz;
                const double m = g * lowerShare, L = g + smoothing.factor * (g - m);
                fillHannWindow(m, L, window, mWindowWeights.data());
            }
            mIsWindowsKept = true;
        }
        mSmoothed.resize(std::size_t(K));
        for (std::int32_t j = 0; j < K; ++j) {
            const CHannWindow* window =
                mIsWindowsKept && mWindows[std::size_t(j)].last >= 0 ? &mWindows[std::size_t(j)] : nullptr;
            mSmoothed[std::size_t(j)] = smoothedLevel(fL * std::exp2(j / P) * binsPerHz, smoothing, lowerShare, window);
        }
        source = mSmoothed.data();
        count = K;
        cutOff = P * std::log2(R / 2.0 / fL);
        h = double(K - 1) / (W - 1);
    }

    mPoints.resize(std::size_t(W));
    const double halfStep = std::sqrt(r);
    double position = fL * 2.0 * n / R;
    bool isDense = false;
    std::int32_t made = 0;
    CCubicReader sparse(source, count);
    for (std::int32_t i = 0; i < W; ++i) {
        double start, end;
        if (isSmoothed) {
            position = i * h;
            start = (i - 0.5) * h;
            end = (i + 0.5) * h;
        } else {
            if (i > 0)
                position *= r;
            start = position / halfStep;
            end = position * halfStep;
        }
        if (position >= cutOff)
            break;
        double value;
        if (!isDense && end - start < 1.0) {
            value = sparse.at(position);
        } else {
            isDense = true;
            const std::int32_t first = std::int32_t(std::clamp(std::round(start), 0.0, double(count - 1)));
            std::int32_t last = std::int32_t(std::clamp(std::round(end), 0.0, double(count)));
            last = std::max(last, first + 1);
            value = *std::max_element(source + first, source + last);
        }
        mPoints[std::size_t(i)].x = i + left;
        mPoints[std::size_t(i)].y = value + mTilt[std::size_t(i)];
        ++made;
    }
    mPoints.resize(std::size_t(made));

    const double span = levelHigh - levelLow != 0.0 ? levelHigh - levelLow : 1.0;
    const double pixels = bottom - top;
    for (CPoint& p : mPoints)
        p.y = bottom - (p.y - levelLow) / span * pixels;
    double shift = -gainShift * pixels / span;
    if (!mPoints.empty()) {
        if (offsetMode == 1) {
            double highest = mPoints[0].y;
            for (const CPoint& p : mPoints)
                highest = std::min(highest, p.y);
            shift += top - highest;
        } else if (offsetMode == 2) {
            double sum = 0.0;
            for (const CPoint& p : mPoints)
                sum += p.y;
            shift += (top + bottom) / 2.0 - sum / double(mPoints.size());
        }
    }
    if (shift != 0.0)
        for (CPoint& p : mPoints)
            p.y += shift;
}

} // namespace tal
