/*
 * Runs biquad sections over sample blocks, one channel or two side by side, with each coefficient
 * change crossfaded over a morph whose length comes from kMorphSeconds and call.real.
 * DCDAW_fltbiqi builds a CBiquadState inside its block, and DCDAW_fltbiqu starts a morph toward
 * new coefficients or queues them while a morph runs. processSingle and processPair cut a block
 * into steady and morphing stretches at each morph end and run the same templated loops on scalars
 * and on two-lane Pair vectors. runBiquadSectionFrames and finishBiquadMorphSteps make these loops
 * and the morph bookkeeping available outside this file.
 */
#include "Audio/Filters/BiquadRoutines.h"

#include "Audio/Filters/BiquadShape.h"
#include "Audio/Filters/CDCDAWCall.h"
#include "Audio/Filters/MorphLength.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace tal {

namespace {

// morphLengthSamples turns this duration into the morph's sample count n.
constexpr double kMorphSeconds = 0.025;

// Two channels side by side in one SSE2 register. Every lane computes exactly what the scalar
// code computes, so the paired routines match two single calls bit for bit.
using Pair = double __attribute__((vector_size(16)));

using Shape = BiquadShape;

// The registers of one or two stage states while a loop runs.
template <class V>
struct Regs {
    // q holds the running coefficients and t the morph's targets. w1 and w2 are the main history,
    // and u1 and u2 a second history used while morphing. h and hp are the last two values of the
    // recursion h' = f * h - hp, which runMorph steps once per sample.
    V q[5], t[5];
    V w1, w2, u1, u2, h, hp, f;
};

// Where the samples of one channel come from and go to.
struct SingleIO {
    const double* in;
    double* out;
    double load(int k) const { return in[k]; }
    void store(int k, double y) const { out[k] = y; }
};

// Every other sample of a run of interleaved frames, in place.
struct StridedIO {
    double* at;
    double load(int k) const { return at[2 * k]; }
    void store(int k, double y) const { at[2 * k] = y; }
};

// Two channels in blocks of their own.
struct PairIO {
    const double* in0;
    const double* in1;
    double* out0;
    double* out1;
    Pair load(int k) const { return Pair{in0[k], in1[k]}; }
    void store(int k, Pair y) const {
        out0[k] = y[0];
        out1[k] = y[1];
    }
    SingleIO first() const { return {in0, out0}; }
    SingleIO second() const { return {in1, out1}; }
};

// Two channels as interleaved frames (first channel, second channel), in place.
struct FramesIO {
    double* frames;
    Pair load(int k) const { return Pair{frames[2 * k], frames[2 * k + 1]}; }
    void store(int k, Pair y) const {
        frames[2 * k] = y[0];
        frames[2 * k + 1] = y[1];
    }
    StridedIO first() const { return {frames}; }
    StridedIO second() const { return {frames + 1}; }
};

void loadRegs(Regs<double>& r, const CBiquadState& s) {
    for (int j = 0; j < 5; ++j) {
        r.q[j] = s.q[j];
        r.t[j] = s.t[j];
    }
    r.w1 = s.w1; r.w2 = s.w2; r.u1 = s.u1; r.u2 = s.u2;
    r.h = s.h; r.hp = s.hp; r.f = s.f;
}

// Only histories and oscillator values are written back, because the loops never change q, t or f.
void storeRegs(const Regs<double>& r, CBiquadState& s) {
    s.w1 = r.w1; s.w2 = r.w2; s.u1 = r.u1; s.u2 = r.u2;
    s.h = r.h; s.hp = r.hp;
}

void loadRegs(Regs<Pair>& r, const CBiquadState& a, const CBiquadState& b) {
    for (int j = 0; j < 5; ++j) {
        r.q[j] = Pair{a.q[j], b.q[j]};
        r.t[j] = Pair{a.t[j], b.t[j]};
    }
    r.w1 = Pair{a.w1, b.w1}; r.w2 = Pair{a.w2, b.w2};
    r.u1 = Pair{a.u1, b.u1}; r.u2 = Pair{a.u2, b.u2};
    r.h = Pair{a.h, b.h}; r.hp = Pair{a.hp, b.hp}; r.f = Pair{a.f, b.f};
}

void storeRegs(const Regs<Pair>& r, CBiquadState& a, CBiquadState& b) {
    a.w1 = r.w1[0]; a.w2 = r.w2[0]; a.u1 = r.u1[0]; a.u2 = r.u2[0]; a.h = r.h[0]; a.hp = r.hp[0];
    b.w1 = r.w1[1]; b.w2 = r.w2[1]; b.u1 = r.u1[1]; b.u2 = r.u2[1]; b.h = r.h[1]; b.hp = r.hp[1];
}

// Samples [begin, end) without a morph.
template <Shape S, class V, class IO>
inline void runSteadyRange(Regs<V>& r, const IO& io, int begin, int end) {
    const V q[5] = {r.q[0], r.q[1], r.q[2], r.q[3], r.q[4]};
    V w1 = r.w1, w2 = r.w2;
    for (int k = begin; k < end; ++k) {
        const V x = io.load(k);
        // The a1 and a2 terms are added because loadCoefficients stored them negated.
        const V w = x + q[3] * w1 + q[4] * w2;
        const V y = numerator<S>(q, w, w1, w2);
        w2 = w1;
        w1 = w;
        io.store(k, y);
    }
    r.w1 = w1;
    r.w2 = w2;
}

// Samples [begin, end) of a running morph; the caller keeps end - begin within the morph.
template <Shape S, class V, class IO>
inline void runMorph(Regs<V>& r, const IO& io, int begin, int end) {
    const V q[5] = {r.q[0], r.q[1], r.q[2], r.q[3], r.q[4]};
    V d[5];
    // d is computed once per call from q and t; interpolateCoefficients then blends with the
    // weight b on each sample.
    morphDistances(q, r.t, d);
    const V f = r.f;
    V w1 = r.w1, w2 = r.w2, u1 = r.u1, u2 = r.u2, h = r.h, hp = r.hp;
    for (int k = begin; k < end; ++k) {
        const V x = io.load(k);
        // startMorph sets h = 0.5, hp = 0.5 cos theta and f = 2 cos theta, so h at sample k is 0.5
        // cos(k theta). b = 0.5 - h therefore starts at 0, is 0.5 halfway and reaches 1 after the
        // n samples of the morph.
        const V b = 0.5 - h;
        V i[5];
        interpolateCoefficients<S>(q, d, b, i);
        io.store(k, morphSample<S>(i, q, x, b, w1, w2, u1, u2));
        const V hn = f * h - hp;
        hp = h;
        h = hn;
    }
    r.w1 = w1; r.w2 = w2; r.u1 = u1; r.u2 = u2; r.h = h; r.hp = hp;
}

void startMorph(CBiquadState& s) noexcept {
    // This restarts the oscillator at its first value (b = 0) from the hpStart and fStart
    // precomputed by DCDAW_fltbiqi.
    s.h = 0.5;
    s.hp = s.hpStart;
    s.f = s.fStart;
    s.remaining = s.n;
    s.u1 = s.w1;
    s.u2 = s.w2;
}

// The main filter carries on with the targets; pending coefficients start the next morph at once.
void finishMorph(CBiquadState& s) noexcept {
    // When remaining reaches 0, the targets become the running coefficients.
    std::copy(s.t, s.t + 5, s.q);
    if (s.pending) {
        // Only one pending set is kept, since DCDAW_fltbiqu overwrites p while a morph runs;
        // several updates during one morph collapse into the last one.
        std::copy(s.p, s.p + 5, s.t);
        s.pending = 0;
        startMorph(s);
    }
}

// Samples [i, n) of one channel.
template <Shape S, class IO>
void processSingle(CBiquadState& s, const IO& io, int i, int n) noexcept {
    Regs<double> r;
    while (i < n) {
        // Registers are reloaded on each pass because finishMorph may have changed q, t and the
        // oscillator.
        loadRegs(r, s);
        if (s.remaining <= 0) {
            runSteadyRange<S>(r, io, i, n);
            storeRegs(r, s);
            return;
        }
        // For example, with 300 samples left and remaining 100, 100 samples morph, finishMorph
        // runs, and the next pass takes the other 200, either steady or in a queued morph.
        const int m = std::min(n - i, static_cast<int>(s.remaining));
        runMorph<S>(r, io, i, i + m);
        storeRegs(r, s);
        i += m;
        s.remaining -= m;
        if (s.remaining == 0)
            finishMorph(s);
    }
}

// Samples [0, n) of two channels.
template <Shape S, class IO>
void processPair(CBiquadState& a, CBiquadState& b, const IO& io, int n) noexcept {
    Regs<Pair> r;
    int i = 0;
    while (i < n) {
        const bool morphA = a.remaining > 0;
        const bool morphB = b.remaining > 0;
        if (!morphA && !morphB) {
            loadRegs(r, a, b);
            runSteadyRange<S>(r, io, i, n);
            storeRegs(r, a, b);
            return;
        }
        if (morphA && morphB) {
            // Both lanes run until the nearer morph end or the block end, so a morph that ends is
            // finished before the next pass decides again.
            const int m = std::min({n - i, static_cast<int>(a.remaining), static_cast<int>(b.remaining)});
            loadRegs(r, a, b);
            runMorph<S>(r, io, i, i + m);
            storeRegs(r, a, b);
            i += m;
            a.remaining -= m;
            b.remaining -= m;
            if (a.remaining == 0)
                finishMorph(a);
            if (b.remaining == 0)
                finishMorph(b);
            continue;
        }
        // One channel morphs and the other does not: run them apart until that morph ends.
        const int m = std::min(n - i, static_cast<int>(morphA ? a.remaining : b.remaining));
        processSingle<S>(a, io.first(), i, i + m);
        processSingle<S>(b, io.second(), i, i + m);
        i += m;
    }
}

// The state lives inside a call's double block, where DCDAW_fltbiqi constructs it with placement
// new.
CBiquadState& biquadStateOf(double* block) { return *reinterpret_cast<CBiquadState*>(block); }

template <Shape S>
void processBiquadCall(CDCDAWCall& call) noexcept {
    if (call.count <= 0)
        return;
    // Block 0 is the output, block 1 the state and block 2 the input. The loops load each sample
    // before storing it, so output and input may be the same block.
    CBiquadState& s = biquadStateOf(call.blocks[1]);
    processSingle<S>(s, SingleIO{call.blocks[2], call.blocks[0]}, 0, call.count);
    // This is called once, after the whole block, not on every sample.
    restartNonFiniteHistory(s);
}

template <Shape S>
void processPairCall(CDCDAWCall& call) noexcept {
    if (call.count <= 0)
        return;
    // Blocks 0 to 2 serve the first channel (output, state, input) and blocks 3 to 5 the second.
    CBiquadState& a = biquadStateOf(call.blocks[1]);
    CBiquadState& b = biquadStateOf(call.blocks[4]);
    processPair<S>(a, b, PairIO{call.blocks[2], call.blocks[5], call.blocks[0], call.blocks[3]}, call.count);
    restartNonFiniteHistory(a);
    restartNonFiniteHistory(b);
}

// b0, b1, b2, a1, a2 of a coefficient block in the state's sign convention.
void loadCoefficients(double* to, const double* block) {
    // The feedback pair is negated so that the loops can add q[3] * w1 and q[4] * w2.
    to[0] = block[0];
    to[1] = block[1];
    to[2] = block[2];
    to[3] = -block[3];
    to[4] = -block[4];
}

} // namespace

void DCDAW_fltbiqi(CDCDAWCall& call) noexcept {
    // A count below 5 returns without building a state.
    if (call.count < 5)
        return;
    // Placement new value-initializes every field before the settings below.
    CBiquadState& s = *new (call.blocks[0]) CBiquadState{};
    loadCoefficients(s.q, call.blocks[1]);
    s.n = morphLengthSamples(kMorphSeconds, call.real);
    // theta = pi / n makes b rise from 0 to 1 over exactly n samples; for example, n = 1200 gives
    // theta of about 0.0026.
    const double theta = std::numbers::pi / s.n;
    s.hpStart = 0.5 * std::sin(std::numbers::pi / 2.0 - theta);
    s.fStart = 2.0 * std::cos(theta);
    s.remaining = 0;
    s.pending = 0;
}

void DCDAW_fltbiqu(CDCDAWCall& call) noexcept {
    if (call.count < 5)
        return;
    CBiquadState& s = biquadStateOf(call.blocks[0]);
    // While a morph runs, new coefficients wait in p and start when that morph ends; a later
    // update before then replaces them.
    if (s.remaining != 0) {
        loadCoefficients(s.p, call.blocks[1]);
        s.pending = 1;
        return;
    }
    // Otherwise the morph toward the new targets starts at once from the current q.
    loadCoefficients(s.t, call.blocks[1]);
    startMorph(s);
}

void runBiquadSectionFrames(CBiquadState& a, CBiquadState& b, BiquadShape shape, double* frames, int n) noexcept {
    if (n <= 0)
        return;
    const FramesIO io{frames};
    // Each shape gets its own instantiation, so the numerator formula is chosen at compile time.
    switch (shape) {
        case Shape::Common: processPair<Shape::Common>(a, b, io, n); break;
        case Shape::LowPass: processPair<Shape::LowPass>(a, b, io, n); break;
        case Shape::HighPass: processPair<Shape::HighPass>(a, b, io, n); break;
        case Shape::BandPass: processPair<Shape::BandPass>(a, b, io, n); break;
        case Shape::Notch: processPair<Shape::Notch>(a, b, io, n); break;
    }
}

// Morph bookkeeping for samples that a kernel ran itself. The morph finishes only when remaining
// lands exactly on 0.
void finishBiquadMorphSteps(CBiquadState& state, int steps) noexcept {
    state.remaining -= steps;
    if (state.remaining == 0)
        finishMorph(state);
}

// These are the five single-channel routines that biquadShapeOf recognizes, one per shape.
void DCDAW_fltbiqcommon(CDCDAWCall& call) noexcept { processBiquadCall<Shape::Common>(call); }
void DCDAW_fltbiqlp(CDCDAWCall& call) noexcept { processBiquadCall<Shape::LowPass>(call); }
void DCDAW_fltbiqhp(CDCDAWCall& call) noexcept { processBiquadCall<Shape::HighPass>(call); }
void DCDAW_fltbiqbp(CDCDAWCall& call) noexcept { processBiquadCall<Shape::BandPass>(call); }
void DCDAW_fltbiqnotch(CDCDAWCall& call) noexcept { processBiquadCall<Shape::Notch>(call); }
// In the paired forms, each lane keeps its own state and morph, and both are checked for
// non-finite history after the block.
void DCDAW_fltbiqcommon_pair(CDCDAWCall& call) noexcept { processPairCall<Shape::Common>(call); }
void DCDAW_fltbiqlp_pair(CDCDAWCall& call) noexcept { processPairCall<Shape::LowPass>(call); }
void DCDAW_fltbiqhp_pair(CDCDAWCall& call) noexcept { processPairCall<Shape::HighPass>(call); }
void DCDAW_fltbiqbp_pair(CDCDAWCall& call) noexcept { processPairCall<Shape::BandPass>(call); }
void DCDAW_fltbiqnotch_pair(CDCDAWCall& call) noexcept { processPairCall<Shape::Notch>(call); }

} // namespace tal
