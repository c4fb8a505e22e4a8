/*
 * Delays audio through a ring of segments. process primes the fill value, sizes an empty ring,
 * then calls the run variant that selectRoutine picked. Each run step copies one contiguous
 * stretch per read and write. Setters either change a tap at once, start a crossfade, or leave the
 * request pending for advanceCrossfade to take when the fade ends. fitToTaps then resizes the
 * ring, keeping every sample's distance behind the write position.
 */
#include "Audio/CDSPModDelay.h"

#include "Audio/CAudioBlockPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace tal {

CDSPModDelay::CDSPModDelay(CAudioBlockPool* pool, int segmentLength, int crossfadeLength, int minCapacity,
                           bool primeWithFirst)
    : CDSPModDelayBase(pool, std::max(segmentLength, kMaxStep)), mCrossfadeLength(std::max(crossfadeLength, 1)),
      mPrimeWithFirst(primeWithFirst), mMinCapacity(std::max(minCapacity, 0)) {}

CDSPModDelay::~CDSPModDelay() = default;

// A segment is made on first touch. Reads fill it with the fill value, so history that was never
// written reads as that value; the write path passes fill = false.
double* CDSPModDelay::segment(int index, bool fill) noexcept {
    double*& s = mRing[index];
    if (s == nullptr) {
        s = mPool->allocBlock(mSegmentLength * int(sizeof(double)));
        if (fill)
            std::fill(s, s + mSegmentLength, mFillValue);
    }
    return s;
}

// The write position carries one extra ring length, so p stays non-negative for any d up to the
// ring length. Example: segment 1024, three segments, write segment 0 at offset 100 gives position
// 3172; d = 200 gives p = 2972, which is segment 2, offset 924.
double* CDSPModDelay::readAt(int d, int& offset) noexcept {
    const int p = mWritePosition - d;
    offset = p % mSegmentLength;
    return segment((p / mSegmentLength) % mRing.count(), true);
}

void CDSPModDelay::primeWith(const double* in, int n) noexcept {
    // Priming happens once per creation or clear; without primeWithFirst the fill value stays as
    // it is.
    if (!mNeedsPriming)
        return;
    if (mPrimeWithFirst && n > 0)
        mFillValue = in[0];
    mNeedsPriming = false;
}

void CDSPModDelay::process(const double* in, double* out, int n) noexcept {
    primeWith(in, n);
    if (mRing.isEmpty())
        fitToTaps();
    (this->*mRoutine)(in, out, n);
}

void CDSPModDelay::mulAdd(const double* a, const double* b, double* out, int n, double g) noexcept {
    for (int i = 0; i < n; ++i)
        out[i] = a[i] + b[i] * g;
}

void CDSPModDelay::addInto(const double* src, double* dst, int n) noexcept {
    for (int i = 0; i < n; ++i)
        dst[i] += src[i];
}

namespace {

// Mixes the raised-cosine crossfade of a tap: out[i] = (h + 0.5) * oldGain * old[i] +
// (0.5 - h) * gain * cur[i], h running on; returns the state after m samples in h and ph.
void crossfadeMix(const double* old, const double* cur, double* out, int m, double oldGain, double gain,
                  double& h, double& ph, double c) noexcept {
    // h follows h[k+1] = c*h[k] - h[k-1], which from startCrossfade's seeds traces
    // 0.5*cos(k*pi/n). The old weight falls from 1 to 0 and the new one rises from 0 to 1; with n
    // = 4, h runs 0.5, 0.354, 0, -0.354, -0.5.
    for (int i = 0; i < m; ++i) {
        out[i] = (h + 0.5) * oldGain * old[i] + (0.5 - h) * gain * cur[i];
        const double next = c * h - ph;
        ph = h;
        h = next;
    }
}

} // namespace

template <bool Crossfade, bool Feedback>
void CDSPModDelay::run(const double* in, double* out, int n) noexcept {
    int done = 0;
    while (done < n) {
        int readOffset = 0;
        const double* src = readAt(mTap.delay, readOffset);
        // m stops at every segment edge and at kMaxStep, so each copy is contiguous and a mix fits
        // the stack buffer.
        int m = std::min({n - done, mSegmentLength - mWriteOffset, mSegmentLength - readOffset, kMaxStep});
        const double* old = nullptr;
        // The tap's own flag is re-read each step, because a fade can end part-way through a block
        // while this variant keeps running.
        if (Crossfade && mTap.crossfading) {
            int oldOffset = 0;
            old = readAt(mTap.previousDelay, oldOffset);
            // Capping by remaining makes a fade end exactly on a step boundary.
            m = std::min({m, mTap.remaining, mSegmentLength - oldOffset});
            old += oldOffset;
        }
        const double* fed = nullptr;
        const double* fedOld = nullptr;
        if constexpr (Feedback) {
            // A step never reaches past the feedback delay, so what it feeds back is already written.
            int fedOffset = 0;
            fed = readAt(mFeedbackTap.delay, fedOffset);
            // Example: a feedback delay of 1 gives one-sample steps, since each sample feeds the
            // next.
            m = std::min({m, mSegmentLength - fedOffset, mFeedbackTap.delay});
            fed += fedOffset;
            if (Crossfade && mFeedbackTap.crossfading) {
                int oldOffset = 0;
                fedOld = readAt(mFeedbackTap.previousDelay, oldOffset);
                m = std::min({m, mFeedbackTap.remaining, mSegmentLength - oldOffset, mFeedbackTap.previousDelay});
                fedOld += oldOffset;
            }
        }
        // Write first, so that a delay of 0 passes the input through (also in place).
        double* w = segment(mWriteSegment, false) + mWriteOffset;
        // The ring receives the input plus a fade between the old feedback read at previousGain
        // and the new one at gain.
        if (Feedback && fedOld != nullptr) {
            double mix[kMaxStep];
            crossfadeMix(fedOld, fed, mix, m, mFeedbackTap.previousGain, mFeedbackTap.gain, mFeedbackTap.h,
                         mFeedbackTap.previousH, mFeedbackTap.coefficient);
            std::memmove(w, in + done, sizeof(double) * std::size_t(m));
            addInto(mix, w, m);
        } else if (Feedback) {
            mulAdd(in + done, fed, w, m, mFeedbackTap.gain);
        } else {
            std::memmove(w, in + done, sizeof(double) * std::size_t(m));
        }
        src += readOffset;
        double* o = out + done;
        if (old == nullptr)
            std::memmove(o, src, sizeof(double) * std::size_t(m));
        else
            crossfadeMix(old, src, o, m, 1.0, 1.0, mTap.h, mTap.previousH, mTap.coefficient);
        mWritePosition += m;
        mWriteOffset += m;
        // When the write segment wraps to 0, the position returns to the ring length, its value
        // for segment 0 at offset 0, so it stays below two ring lengths.
        if (mWriteOffset == mSegmentLength) {
            mWriteOffset = 0;
            if (++mWriteSegment == mRing.count()) {
                mWriteSegment = 0;
                mWritePosition = mRingLength;
            }
        }
        // Fades advance only after this step's reads, because advanceCrossfade may swap delays and
        // resize the ring for the next step.
        if (old != nullptr)
            advanceCrossfade(mTap, m);
        if (fedOld != nullptr)
            advanceCrossfade(mFeedbackTap, m);
        done += m;
    }
}

void CDSPModDelay::selectRoutine() noexcept {
    if (!mFeedback)
        mRoutine = mTap.crossfading ? &CDSPModDelay::run<true, false> : &CDSPModDelay::run<false, false>;
    else
        mRoutine = mTap.crossfading || mFeedbackTap.crossfading ? &CDSPModDelay::run<true, true>
                                                                : &CDSPModDelay::run<false, true>;
}

void CDSPModDelay::startCrossfade(CTap& tap) noexcept {
    const double n = double(mCrossfadeLength);
    tap.crossfading = true;
    tap.remaining = mCrossfadeLength;
    tap.h = 0.5;
    // previousH is h one step before the start: 0.5*cos(pi/n), which seeds the recurrence in
    // crossfadeMix.
    tap.previousH = 0.5 * std::sin(std::numbers::pi / 2 - std::numbers::pi / n);
    tap.coefficient = 2.0 * std::cos(std::numbers::pi / n);
    selectRoutine();
}

void CDSPModDelay::advanceCrossfade(CTap& tap, int m) noexcept {
    // run never steps past remaining, so reaching here means the fade has just ended.
    if (m < tap.remaining) {
        tap.remaining -= m;
        return;
    }
    // If nothing waits, the tap settles, the routine drops its fade path, and the ring may shrink
    // now that the previous delay is no longer read.
    if (tap.pendingDelay < 0 && tap.pendingGain < 0.0) {
        tap.crossfading = false;
        selectRoutine();
        fitToTaps();
        return;
    }
    // A waiting request chains a new fade from the values just reached. A field left at -1 keeps
    // its value, so a gain-only change fades between two reads of one delay.
    tap.previousDelay = tap.delay;
    if (tap.pendingDelay >= 0) {
        tap.delay = tap.pendingDelay;
        tap.pendingDelay = -1;
    }
    tap.previousGain = tap.gain;
    if (tap.pendingGain >= 0.0) {
        tap.gain = tap.pendingGain;
        tap.pendingGain = -1.0;
    }
    startCrossfade(tap);
    fitToTaps();
}

void CDSPModDelay::finishCrossfade(CTap& tap) noexcept {
    if (!tap.crossfading)
        return;
    tap.crossfading = false;
    if (tap.pendingDelay >= 0) {
        tap.delay = tap.pendingDelay;
        tap.pendingDelay = -1;
    }
    if (tap.pendingGain >= 0.0) {
        tap.gain = tap.pendingGain;
        tap.pendingGain = -1.0;
    }
}

void CDSPModDelay::enableFeedback(bool enabled) noexcept {
    if (enabled == mFeedback)
        return;
    mFeedback = enabled;
    if (!enabled)
        finishCrossfade(mFeedbackTap);
    selectRoutine();
    fitToTaps();
}

void CDSPModDelay::setFeedback(int delay, double gain) noexcept {
    delay = std::max(delay, 1);
    gain = std::max(gain, 0.0);
    CTap& tap = mFeedbackTap;
    if (tap.crossfading) {
        // Only fields that differ from the target being faded to are kept, so a later request
        // replaces or clears what waits.
        tap.pendingDelay = delay == tap.delay ? -1 : delay;
        tap.pendingGain = gain == tap.gain ? -1.0 : gain;
        return;
    }
    if (delay == tap.delay && gain == tap.gain)
        return;
    // A line that has not run, or whose feedback is off, has nothing audible to fade, so the
    // change is taken at once.
    if (mNeedsPriming || !mFeedback) {
        tap.delay = delay;
        tap.gain = gain;
    } else {
        tap.previousDelay = tap.delay;
        tap.delay = delay;
        tap.pendingDelay = -1;
        tap.previousGain = tap.gain;
        tap.gain = gain;
        tap.pendingGain = -1.0;
        startCrossfade(tap);
    }
    fitToTaps();
}

void CDSPModDelay::setDelay(int d) noexcept {
    d = std::max(d, 0);
    if (!mTap.crossfading) {
        // The output gain is always reset to 0.5, so a differing gain also counts as a change.
        if (d != mTap.delay || mTap.gain != 0.5) {
            if (mNeedsPriming) {
                mTap.delay = d;
                mTap.gain = 0.5;
            } else {
                mTap.previousDelay = mTap.delay;
                mTap.delay = d;
                mTap.pendingDelay = -1;
                mTap.previousGain = mTap.gain;
                mTap.gain = 0.5;
                mTap.pendingGain = -1.0;
                startCrossfade(mTap);
            }
        }
        fitToTaps();
        return;
    }
    // The ring is fitted when advanceCrossfade starts this waiting fade.
    mTap.pendingDelay = d == mTap.delay ? -1 : d;
    mTap.pendingGain = mTap.gain == 0.5 ? -1.0 : 0.5;
}

void CDSPModDelay::clear() noexcept {
    releaseSegments();
    mWriteSegment = 0;
    mWriteOffset = 0;
    mWritePosition = mRingLength;
    // The next block takes a new fill value before the released segments are read and refilled.
    mNeedsPriming = true;
    finishCrossfade(mTap);
    if (mFeedback)
        finishCrossfade(mFeedbackTap);
    selectRoutine();
    fitToTaps();
}

void CDSPModDelay::fitToTaps() noexcept {
    int a = mTap.delay;
    if (mTap.crossfading)
        a = std::max(a, mTap.previousDelay);
    if (mFeedback) {
        a = std::max(a, mFeedbackTap.delay);
        if (mFeedbackTap.crossfading)
            a = std::max(a, mFeedbackTap.previousDelay);
    }
    resize(a);
}

void CDSPModDelay::resize(int a) noexcept {
    a = std::max({a, mMinCapacity, 0});
    // n = ceil((a + kMaxStep) / segment length), computed in 64 bits. This leaves room for the
    // largest delay plus one full step, so samples written before a step's reads never land where
    // it reads at delay a. Example: a = 2000, segment 1024 gives 3279 / 1024 = 3.
    const int n = int((std::int64_t(a) + mSegmentLength + kMaxStep - 1) / mSegmentLength);
    const int count = mRing.count();
    if (n == count)
        return;
    CArray<double*> ring;
    ring.setCount(n);   // null entries
    if (count > 0) {
        // The write segment becomes entry 0; the segments before it keep their distance to it.
        for (int j = 0; j < count; ++j) {
            // Walking back j segments from the old write segment: j = 0 goes to entry 0, j = 1 to
            // entry n - 1. The oldest beyond n go back to the pool, and new entries stay null
            // until a read fills them.
            double* s = mRing[(mWriteSegment - j + count) % count];
            if (j < n)
                ring[(n - j) % n] = s;
            else if (s != nullptr)
                CAudioBlockPool::releaseBlock(s);
        }
    }
    mRing = std::move(ring);
    mRingLength = n * mSegmentLength;
    mWriteSegment = 0;
    mWritePosition = mRingLength + mWriteOffset;
}

} // namespace tal
