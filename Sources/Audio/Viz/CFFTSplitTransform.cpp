#include "Audio/Viz/CFFTSplitTransform.h"

#include "Audio/Viz/CFFTPlanCache.h"
#include "fft/FftDispatch.h"

#include <algorithm>

namespace tal {

namespace {

// Butterfly items of one joining stage that makes spectra of 2P points: per pair of half spectra
// the item of bins 0 and P/2, then one item per bin j = 1 .. P/4 (with its partner P/2 - j).
std::int64_t stageItems(std::int64_t n, std::int64_t p) noexcept { return n / (2 * p) * (p / 4 + 1); }

std::int32_t reversedBits(std::int32_t value, std::int32_t bits) noexcept {
    std::int32_t out = 0;
    for (std::int32_t b = 0; b < bits; ++b)
        out |= ((value >> b) & 1) << (bits - 1 - b);
    return out;
}

} // namespace

std::int32_t CFFTSplitTransform::stepCount(const CFFTPlan& plan) noexcept {
    const std::int32_t bits = plan.order - kFFTSplitPartOrder;
    const std::int64_t n = plan.size;
    std::int64_t steps = std::int64_t(1) << bits;
    for (std::int32_t s = 1; s <= bits; ++s) {
        const std::int64_t p = (n >> bits) << (s - 1);
        steps += (stageItems(n, p) + kItemsPerStep - 1) / kItemsPerStep;
    }
    return std::int32_t(steps);
}

void CFFTSplitTransform::start(const CFFTPlan& plan, const double* input) noexcept {
    mPlan = &plan;
    mInput = input;
    mPartBits = plan.order - kFFTSplitPartOrder;
    mParts = std::int32_t(1) << mPartBits;
    mNextPart = 0;
    mStage = 1;
    mNextItem = 0;
    mStepsLeft = stepCount(plan);
}

const double* CFFTSplitTransform::spectrum() const noexcept { return mPlan != nullptr ? mPlan->splitMemory : nullptr; }

void CFFTSplitTransform::step() noexcept {
    if (mPlan == nullptr || mStepsLeft == 0)
        return;
    --mStepsLeft;
    if (mNextPart < mParts) {
        runPart(mNextPart++);
        return;
    }
    const std::int64_t n = mPlan->size;
    const std::int64_t p = (n >> mPartBits) << (mStage - 1);
    const std::int64_t items = stageItems(n, p);
    const std::int64_t end = std::min(items, mNextItem + kItemsPerStep);
    runStage(mStage, mNextItem, end);
    mNextItem = end;
    if (mNextItem == items) {
        ++mStage;
        mNextItem = 0;
    }
}

void CFFTSplitTransform::runPart(std::int32_t part) noexcept {
    // Position `part` holds the sequence of the bit-reversed residue, so that each joining stage
    // finds the even and odd halves of its sequences side by side.
    const std::int32_t residue = reversedBits(part, mPartBits);
    const std::int64_t length = std::int64_t(mPlan->size) >> mPartBits;
    const double* __restrict in = mInput + residue;
    double* __restrict out = mPlan->splitMemory + length * part;
    const std::int32_t stride = mParts;
    for (std::int64_t i = 0; i < length; ++i)
        out[i] = in[i * stride];
    realFFTForward(out, out, mPlan->partPlan->spec, mPlan->partPlan->workMemory);
}

void CFFTSplitTransform::runStage(std::int32_t stage, std::int64_t firstItem, std::int64_t endItem) noexcept {
    // Joins the half spectra E (even samples) and O (odd samples) of P points, packed as the real
    // transform packs them, into the half spectrum X of 2P points, in place:
    //   X_j = E_j + W^j O_j,  X_(P-j) = conj(E_j - W^j O_j),  W = e^(-2 pi i / 2P), j = 0 .. P/2.
    // Bin j and bin P/2 - j read and write the same four places, so each item handles both.
    const std::int64_t n = mPlan->size;
    const std::int64_t p = (n >> mPartBits) << (stage - 1);
    const std::int64_t perBlock = p / 4 + 1;
    const std::int64_t stride = n / (2 * p);   // twiddle k of the stage is factor k * stride of the table
    const double* __restrict w = mPlan->twiddles;
    double* const data = mPlan->splitMemory;
    std::int64_t item = firstItem;
    while (item < endItem) {
        const std::int64_t block = item / perBlock;
        double* __restrict x = data + block * 2 * p;
        std::int64_t j = item % perBlock;
        const std::int64_t last = std::min(perBlock, j + (endItem - item));
        item += last - j;
        if (j == 0) {
            // Bins 0 and P/2: E and O are real there.
            const double e0 = x[0], eh = x[1], o0 = x[p], oh = x[p + 1];
            x[0] = e0 + o0;
            x[1] = e0 - o0;
            x[p] = eh;
            x[p + 1] = -oh;
            j = 1;
        }
        for (; j < last; ++j) {
            const std::int64_t k = p / 2 - j;
            const double wr = w[2 * j * stride], wi = w[2 * j * stride + 1];
            const double er = x[2 * j], ei = x[2 * j + 1], orr = x[p + 2 * j], oi = x[p + 2 * j + 1];
            const double tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
            if (k == j) {
                x[2 * j] = er + tr;
                x[2 * j + 1] = ei + ti;
                x[2 * p - 2 * j] = er - tr;
                x[2 * p - 2 * j + 1] = ti - ei;
                continue;
            }
            // W^(P/2 - j) = -i conj(W^j).
            const double vr = -wi, vi = -wr;
            const double fr = x[2 * k], fi = x[2 * k + 1], gr = x[p + 2 * k], gi = x[p + 2 * k + 1];
            const double ur = vr * gr - vi * gi, ui = vr * gi + vi * gr;
            x[2 * j] = er + tr;
            x[2 * j + 1] = ei + ti;
            x[2 * p - 2 * j] = er - tr;
            x[2 * p - 2 * j + 1] = ti - ei;
            x[2 * k] = fr + ur;
            x[2 * k + 1] = fi + ui;
            x[2 * p - 2 * k] = fr - ur;
            x[2 * p - 2 * k + 1] = ui - fi;
        }
    }
}

} // namespace tal
