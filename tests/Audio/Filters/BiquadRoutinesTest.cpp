/*
 * Tests the biquad process routines of the RBJ routine table. Each runner built by biquad() owns a
 * CBiquadState-sized state block, holds the stage coefficients from rbj(), and is fed blocks of
 * samples; update() starts a coefficient morph, and the tests read the state's q, n and remaining
 * fields. ReferenceBiquad and TwoWeightMorph recompute the steady recursion and the crossfaded
 * morph sample by sample for comparison. Other tests check that shaped routines match the general
 * one, that block splits and channel pairing leave the output bit-identical, that updates arriving
 * mid-morph wait, and that a NaN or infinity is cleared by the next block.
 */
#include "Audio/Filters/BiquadRoutines.h"

#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CDCDAWContext.h"
#include "Audio/Filters/FilterRoutineTables.h"
#include "support/BadSampleRuns.h"
#include "support/FilterTestSupport.h"
#include "support/RoutineRunner.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace tal {
namespace {

using test::RoutineRunner;
using test::kFs;
// RBJ table entries.
constexpr int kBiquadCommon = 2, kBiquadLowPass = 3, kBiquadHighPass = 4, kBiquadBandPass = 5, kBiquadNotch = 6;

// Sizes the vector from coefficientCount and copies the coefficients out. The tests below take the
// first three as the numerator and the remaining two as the denominator.
std::vector<double> stageCoefficients(const CAudioFilterStage& s) {
    std::vector<double> c(static_cast<std::size_t>(s.coefficientCount()));
    s.copyCoefficients(c.data());
    return c;
}

// Designs a single section of the given RBJ type at kFs and returns its five coefficients. The
// non-fatal checks report a failed configure or a design that is not exactly one stage.
std::vector<double> rbj(int type, double freq, double gain, double q) {
    CAudioFilterRBJGen gen;
    EXPECT_TRUE(gen.configure(type, {true, false, false, false}));
    const CAudioFilterStageList s = test::design(gen, freq, gain, q);
    EXPECT_EQ(s.count(), 1);
    return stageCoefficients(s[0]);
}

// Wraps table entry `process` with a CBiquadState-sized state, initial coefficients c and the
// given sample rate. The rate decides the morph length n, as the
// MorphLengthIsQuarterOfHundredthSecond rows show.
RoutineRunner biquad(CDCDAWContext& context, const std::vector<double>& c, int process = kBiquadCommon,
                     double rate = kFs) {
    return RoutineRunner(context, kRBJRoutineTable, process, sizeof(CBiquadState), c, rate);
}

// The specified morph written out plainly, with the crossfade weights taken from the cosine
// itself instead of the oscillator: a reference for the general-shape routine.
struct ReferenceBiquad {
    // q holds the current coefficients in the routine's sign convention and t the target. w1/w2
    // are the delay line of the crossfaded filter, and u1/u2 that of the old filter, which keeps
    // running during a morph.
    double q[5], t[5] = {}, w1 = 0, w2 = 0, u1 = 0, u2 = 0;
    // k is -1 while steady; otherwise it counts samples into the n-sample morph.
    int n, k = -1;
    ReferenceBiquad(const std::vector<double>& c, int length) : n(length) { load(q, c); }
    static void load(double* to, const std::vector<double>& c) {
        // The denominator terms are negated so that the recursion adds them: w = x + q3 w1 + q4
        // w2. This matches the q values the routine stores (see the expect array in
        // MorphEndsExactlyAfterItsLengthAndLandsOnTarget).
        to[0] = c[0]; to[1] = c[1]; to[2] = c[2]; to[3] = -c[3]; to[4] = -c[4];
    }
    // Starts the morph at once; there is no pending slot, so a second update during a morph would
    // restart it. The old-filter line copies the current history so both branches begin from the
    // same past.
    void update(const std::vector<double>& c) {
        load(t, c);
        k = 0;
        u1 = w1;
        u2 = w2;
    }
    double step(double x) {
        if (k < 0)
            return steadySample(q, x, w1, w2);
        // The half-weight h = 0.5 cos(pi k / n) falls from 0.5 at k = 0 to just above -0.5. With n
        // = 1200 it is exactly 0 at k = 600, where the old and new parts weigh 0.5 each.
        const double y = twoWeightSample(q, t, 0.5 * std::cos(std::numbers::pi * k / n), x, w1, w2, u1, u2);
        // After sample n - 1 the target becomes current and later samples take the steady path.
        // The endpoint h = -0.5 is never computed inside the morph.
        if (++k == n) {
            std::copy(t, t + 5, q);
            k = -1;
        }
        return y;
    }
    // The steady recursion.
    static double steadySample(const double* q, double x, double& w1, double& w2) {
        // Direct form II: the feedback runs first into w, and the output is then taken from w and
        // the two older w values.
        const double w = x + q[3] * w1 + q[4] * w2;
        const double y = q[0] * w + q[1] * w1 + q[2] * w2;
        w2 = w1;
        w1 = w;
        return y;
    }
    // A morph sample as specified: weights a = 0.5 + h (old) and b = 0.5 - h (new), each value
    // i_j = a q_j + b t_j, the output a yb + b ya.
    static double twoWeightSample(const double* q, const double* t, double h, double x, double& w1, double& w2,
                                  double& u1, double& u2) {
        // At k = 0, a = 1 and b = 0: the interpolated coefficients equal q and the output is
        // exactly the old filter's yb. Weight then moves to ya as b grows.
        const double a = 0.5 + h, b = 0.5 - h;
        double i[5];
        for (int j = 0; j < 5; ++j)
            i[j] = a * q[j] + b * t[j];
        // ya runs the interpolated coefficients on the w line, which becomes the filter's history
        // after the morph.
        const double wa = x + i[3] * w1 + i[4] * w2, ya = i[0] * wa + i[1] * w1 + i[2] * w2;
        // yb runs the unchanged old coefficients on the separate u line.
        const double wb = x + q[3] * u1 + q[4] * u2, yb = q[0] * wb + q[1] * u1 + q[2] * u2;
        w2 = w1; w1 = wa; u2 = u1; u1 = wb;
        return a * yb + b * ya;
    }
};

// Drives each shape's own routine with a sine and compares the measured amplitude with the stage's
// analytic magnitude. Peaking has no dedicated entry and uses the common routine.
TEST(BiquadRoutines, SteadyResponseMatchesStageMagnitude) {
    const struct { int type, process; } rows[] = {
        {CAudioFilterRBJGen::kLowPass, kBiquadLowPass}, {CAudioFilterRBJGen::kHighPass, kBiquadHighPass},
        {CAudioFilterRBJGen::kBandPassPeakQ, kBiquadBandPass}, {CAudioFilterRBJGen::kNotch, kBiquadNotch},
        {CAudioFilterRBJGen::kPeaking, kBiquadCommon}};
    CDCDAWContext context;
    for (const auto& row : rows) {
        const std::vector<double> c = rbj(row.type, 2000, 3.0, 1.5);
        CAudioFilterStage stage;
        // A stage is rebuilt by hand from the same five coefficients so that magnitudeAt can give
        // the expected gain.
        stage.numeratorCount = 3;
        stage.denominatorCount = 2;
        std::copy(c.begin(), c.begin() + 3, stage.numerator);
        std::copy(c.begin() + 3, c.end(), stage.denominator);
        for (double probe : {300.0, 2000.0, 6000.0}) {
            SCOPED_TRACE(::testing::Message() << "type " << row.type << " probe " << probe);
            // A fresh runner for each probe frequency keeps earlier tones out of the state.
            RoutineRunner r = biquad(context, c, row.process);
            // Of 9600 samples, amplitude is measured from sample 4800 on, after the start-up
            // transient.
            const std::vector<double> out = r.run(test::testSine(9600, probe, kFs));
            EXPECT_NEAR(test::sineAmplitude(out, 4800, probe, kFs), stage.magnitudeAt(probe, kFs), 1e-6);
        }
    }
}

// Each dedicated routine must track the common routine to 1e-11, first steady for 3000 noise
// samples and then through a morph to very different coefficients.
TEST(BiquadRoutines, ShapedRoutinesMatchGeneralForm) {
    const struct { int type, process; } rows[] = {
        {CAudioFilterRBJGen::kLowPass, kBiquadLowPass}, {CAudioFilterRBJGen::kHighPass, kBiquadHighPass},
        {CAudioFilterRBJGen::kBandPass, kBiquadBandPass}, {CAudioFilterRBJGen::kNotch, kBiquadNotch}};
    CDCDAWContext context;
    const std::vector<double> in = test::testNoise(3000, 11);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        const std::vector<double> c1 = rbj(row.type, 700, 2.0, 0.9), c2 = rbj(row.type, 5000, 0.5, 3.0);
        // Both runners start from the same coefficients and see the same input, so any difference
        // comes from the routine's arithmetic.
        RoutineRunner shaped = biquad(context, c1, row.process), general = biquad(context, c1, kBiquadCommon);
        std::vector<double> a = shaped.run(in), b = general.run(in);
        shaped.update(c2);            // and through a morph
        general.update(c2);
        const std::vector<double> a2 = shaped.run(in), b2 = general.run(in);
        a.insert(a.end(), a2.begin(), a2.end());
        b.insert(b.end(), b2.begin(), b2.end());
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(a[i], b[i], 1e-11) << "sample " << i;
    }
}

// The rows expect the rate divided by 40, rounded (44100 gives 1102.5, so 1103; 48000 gives 1200),
// with a floor of one sample. That floor also applies to 20, 10, zero and NaN.
TEST(BiquadRoutines, MorphLengthIsQuarterOfHundredthSecond) {
    const struct { double rate; int n; } rows[] = {{44100, 1103}, {48000, 1200}, {96000, 2400}, {20, 1},
                                                   {10, 1}, {0, 1}, {std::numeric_limits<double>::quiet_NaN(), 1}};
    CDCDAWContext context;
    // One design serves every row; only the rate handed to the runner changes.
    const std::vector<double> c = rbj(CAudioFilterRBJGen::kPeaking, 5, 2.0, 1.0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        RoutineRunner r = biquad(context, c, kBiquadCommon, row.rate);
        EXPECT_EQ(r.state<CBiquadState>().n, row.n);
    }
}

// Checks the whole morph against the cosine-weighted reference; 1e-9 allows for the routine's
// oscillator drifting from cos.
TEST(BiquadRoutines, MorphFollowsRaisedCosineFromOldToNewFilter) {
    CDCDAWContext context;
    const std::vector<double> c1 = rbj(CAudioFilterRBJGen::kPeaking, 1000, 4.0, 1.0);
    const std::vector<double> c2 = rbj(CAudioFilterRBJGen::kPeaking, 3000, 0.3, 2.0);
    const std::vector<double> in = test::testNoise(4000, 3);
    RoutineRunner r = biquad(context, c1);
    // 1200 must equal the routine's morph length at kFs, as
    // MorphEndsExactlyAfterItsLengthAndLandsOnTarget requires.
    ReferenceBiquad ref(c1, 1200);
    const std::vector<double> head(in.begin(), in.begin() + 500);
    const std::vector<double> tail(in.begin() + 500, in.end());
    std::vector<double> out = r.run(head);
    r.update(c2);
    const std::vector<double> out2 = r.run(tail);
    out.insert(out.end(), out2.begin(), out2.end());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The reference switches at the same sample where r.update took effect, between the
        // 500-sample head and the tail.
        if (i == 500)
            ref.update(c2);
        ASSERT_NEAR(out[i], ref.step(in[i]), 1e-9) << "sample " << i;
    }
}

// A morph computed in the two-weight form, each value a q + b t and each output a yb + b ya with
// a = 0.5 + h, b = 0.5 - h from the same oscillator as the routine's, pending coefficients
// included: the routine's form q + b (t - q) and yb + b (ya - yb) equals it up to rounding.
struct TwoWeightMorph {
    // p holds coefficients waiting for the running morph to end. h and hp are the current and
    // previous half-weights, and f is the oscillator's factor 2 cos(theta).
    double q[5], t[5] = {}, p[5] = {}, w1 = 0, w2 = 0, u1 = 0, u2 = 0, h = 0, hp = 0, f = 0;
    int n, remaining = 0;
    bool pending = false;
    TwoWeightMorph(const std::vector<double>& c, int length) : n(length) { ReferenceBiquad::load(q, c); }
    void start() {
        // theta = pi / n, so n steps take the half-weight from cos 0 to cos pi.
        const double theta = std::numbers::pi / n;
        h = 0.5;
        // hp is the weight one step before the start, 0.5 cos(-theta) = 0.5 cos theta. The
        // recurrence h' = f h - hp then gives 0.5 cos theta at the first step (2 cos theta · 0.5 -
        // 0.5 cos theta).
        hp = 0.5 * std::sin(std::numbers::pi / 2.0 - theta);
        f = 2.0 * std::cos(theta);
        // The morph runs for n samples. The old-filter line starts from the current history.
        remaining = n;
        u1 = w1;
        u2 = w2;
    }
    void update(const std::vector<double>& c) {
        // During a morph the new set only replaces any earlier pending set, so only the newest set
        // survives.
        if (remaining != 0) {
            ReferenceBiquad::load(p, c);
            pending = true;
            return;
        }
        ReferenceBiquad::load(t, c);
        start();
    }
    double step(double x) {
        // No morph is running: plain recursion on the current q.
        if (remaining <= 0)
            return ReferenceBiquad::steadySample(q, x, w1, w2);
        const double y = ReferenceBiquad::twoWeightSample(q, t, h, x, w1, w2, u1, u2);
        // The weight for the next sample comes from the two-term cosine recurrence, not from
        // std::cos.
        const double hn = f * h - hp;
        hp = h;
        h = hn;
        // At the end the target becomes current. A pending set starts the next morph at once, from
        // the delay state the finished morph left behind.
        if (--remaining == 0) {
            std::copy(t, t + 5, q);
            if (pending) {
                std::copy(p, p + 5, t);
                pending = false;
                start();
            }
        }
        return y;
    }
};

// The routine's morph arithmetic against the two-weight form, for the designs whose output is
// most sensitive to their coefficients (low and narrow with high gain, where the poles sit closest
// to the unit circle, and near half the rate) and a chain of two morphs: for noise of full scale 1
// the outputs differ by less than 1e-10 (-200 dB; the most sensitive row, 10 Hz at Q 20 and
// 192 kHz, measures about 2e-11, the others below 1e-11). A 32-bit float output resolves
// 2^-24 of full scale (-144 dB).
TEST(BiquadRoutines, MorphEqualsTheTwoWeightFormUpToRounding) {
    // Each row gives two designs (frequency, gain, Q) and the sample rate to run them at.
    struct Row {
        int type;
        double f1, g1, q1, f2, g2, q2, rate;
    };
    const Row rows[] = {
        {CAudioFilterRBJGen::kPeaking, 20, 15.8, 10, 25, 0.063, 12, 48000},       // +24 dB to -24 dB at 20 Hz
        {CAudioFilterRBJGen::kPeaking, 10, 31.6, 20, 12, 31.6, 20, 192000},       // 30 dB, Q 20 at 10 Hz
        {CAudioFilterRBJGen::kLowPass, 15, 1, 8, 40, 1, 0.5, 96000},
        {CAudioFilterRBJGen::kHighPass, 20000, 1, 6, 21000, 1, 10, 44100},
        {CAudioFilterRBJGen::kNotch, 50, 1, 30, 60, 1, 30, 48000},
        {CAudioFilterRBJGen::kPeaking, 1000, 2, 1, 1000, 2, 1, 48000},            // unchanged coefficients
    };
    CDCDAWContext context;
    // 320 parts of 64 samples make 20480 samples, enough for the longest pair of morphs. At 192000
    // the routine's n is 4800, so both end by sample 128 + 9600.
    const std::vector<double> in = test::testNoise(64 * 320, 41);
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "type " << row.type << " at " << row.f1 << " Hz, rate " << row.rate);
        const std::vector<double> c1 = rbj(row.type, row.f1, row.g1, row.q1), c2 = rbj(row.type, row.f2, row.g2, row.q2);
        RoutineRunner r = biquad(context, c1, kBiquadCommon, row.rate);
        // The reference takes the routine's own n, so the two morphs last equally long at every
        // rate.
        TwoWeightMorph ref(c1, r.state<CBiquadState>().n);
        double worst = 0.0, peak = 0.0;
        for (int at = 0; at < int(in.size()); at += 64) {
            // The update at 640 comes 512 samples after the one at 128. That is inside even the
            // shortest morph here (1103 samples at 44100), so it must wait as pending.
            if (at == 128 || at == 640) {   // the second arrives during the first morph and waits
                r.update(at == 128 ? c2 : c1);
                ref.update(at == 128 ? c2 : c1);
            }
            const std::vector<double> part(in.begin() + at, in.begin() + at + 64);
            // The chunk list {7} splits each part across routine calls, so call boundaries do not
            // match the 64-sample parts.
            const std::vector<double> out = r.run(part, {7});
            for (int k = 0; k < 64; ++k) {
                const double y = ref.step(part[std::size_t(k)]);
                worst = std::max(worst, std::fabs(out[std::size_t(k)] - y));
                peak = std::max(peak, std::fabs(y));
            }
        }
        // Both morphs, including the one started from the pending set, must have finished.
        EXPECT_EQ(r.state<CBiquadState>().remaining, 0);
        EXPECT_LT(worst, 1e-10) << "peak output " << peak;
    }
}

// One run: update at sample 100, then a second update 300 samples into the morph.
std::vector<double> morphRun(CDCDAWContext& context, const std::vector<double>& in, const std::vector<int>& chunks,
                             std::vector<double>* qAfter = nullptr) {
    // Three clearly different peaking designs, so a wrong crossfade or a lost pending set changes
    // the output.
    const std::vector<double> c1 = rbj(CAudioFilterRBJGen::kPeaking, 200, 2.0, 1.0);
    const std::vector<double> c2 = rbj(CAudioFilterRBJGen::kPeaking, 8000, 0.5, 0.5);
    const std::vector<double> c3 = rbj(CAudioFilterRBJGen::kPeaking, 1000, 3.0, 4.0);
    RoutineRunner r = biquad(context, c1);
    // Runs a slice of the input with the given chunk list, sharing the one runner across all three
    // slices.
    auto part = [&](std::size_t from, std::size_t to) {
        return r.run(std::vector<double>(in.begin() + from, in.begin() + to), chunks);
    };
    std::vector<double> out = part(0, 100);
    r.update(c2);
    std::vector<double> more = part(100, 400);
    out.insert(out.end(), more.begin(), more.end());
    // This update arrives 300 samples into the c2 morph, so it becomes pending.
    r.update(c3);
    more = part(400, in.size());
    out.insert(out.end(), more.begin(), more.end());
    if (qAfter != nullptr)
        qAfter->assign(r.state<CBiquadState>().q, r.state<CBiquadState>().q + 5);
    return out;
}

TEST(BiquadRoutines, MorphDoesNotDependOnBlockSplit) {
    CDCDAWContext context;
    const std::vector<double> in = test::testNoise(4000, 5);
    // A chunk far longer than the input passes each slice in a single call, giving the reference
    // output.
    const std::vector<double> whole = morphRun(context, in, {1 << 30});
    // Single frames, an odd size, a power of two and an uneven repeating pattern must all match
    // bit for bit.
    for (const std::vector<int>& split : {std::vector<int>{1}, {7}, {512}, {511, 1, 513}}) {
        SCOPED_TRACE(::testing::PrintToString(split));
        EXPECT_EQ(morphRun(context, in, split), whole);
    }
}

// With 1200 input frames, remaining must be 1 after 1199 of them and 0 after the last. So the
// morph lasts exactly 1200 frames at kFs, whatever the chunk size.
TEST(BiquadRoutines, MorphEndsExactlyAfterItsLengthAndLandsOnTarget) {
    CDCDAWContext context;
    const std::vector<double> c1 = rbj(CAudioFilterRBJGen::kLowPass, 300, 0.7, 0.7);
    const std::vector<double> c2 = rbj(CAudioFilterRBJGen::kLowPass, 900, 2.0, 2.0);
    const std::vector<double> in = test::testNoise(1200, 9);
    for (int chunk : {1, 7, 512}) {
        SCOPED_TRACE(chunk);
        RoutineRunner r = biquad(context, c1, kBiquadLowPass);
        r.update(c2);
        r.run(std::vector<double>(in.begin(), in.end() - 1), {chunk});
        EXPECT_EQ(r.state<CBiquadState>().remaining, 1);
        r.run({in.back()});
        const CBiquadState& s = r.state<CBiquadState>();
        EXPECT_EQ(s.remaining, 0);
        // The routine stores the target in its own sign convention, with the feedback terms
        // negated.
        const double expect[5] = {c2[0], c2[1], c2[2], -c2[3], -c2[4]};
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(s.q[j], expect[j]);   // assigned, not accumulated
    }
}

// A morph between identical filters must match an unmorphed filter: bit-identical before the
// update, and within 1e-12 relative afterwards.
TEST(BiquadRoutines, UpdateWithUnchangedCoefficientsKeepsOutput) {
    CDCDAWContext context;
    const std::vector<double> c = rbj(CAudioFilterRBJGen::kPeaking, 1200, 3.0, 2.0);
    const std::vector<double> in = test::testNoise(3000, 21);
    RoutineRunner morphed = biquad(context, c), plain = biquad(context, c);
    const std::vector<double> head(in.begin(), in.begin() + 300), tail(in.begin() + 300, in.end());
    EXPECT_EQ(morphed.run(head), plain.run(head));
    morphed.update(c);
    const std::vector<double> a = morphed.run(tail), b = plain.run(tail);
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1e-12 * (1.0 + std::fabs(b[i]))) << "sample " << i;
}

// c2 starts morphing at frame 0. Two updates arrive 200 frames in, and only the later one, c3, may
// run once the c2 morph ends.
TEST(BiquadRoutines, PendingCoefficientsWaitForMorphEndAndOnlyNewestApplies) {
    CDCDAWContext context;
    const std::vector<double> c1 = rbj(CAudioFilterRBJGen::kPeaking, 500, 2.0, 1.0);
    const std::vector<double> c2 = rbj(CAudioFilterRBJGen::kPeaking, 4000, 0.5, 1.0);
    const std::vector<double> skipped = rbj(CAudioFilterRBJGen::kPeaking, 9000, 8.0, 1.0);
    const std::vector<double> c3 = rbj(CAudioFilterRBJGen::kPeaking, 100, 0.2, 3.0);
    const std::vector<double> in = test::testNoise(3000, 13);
    auto slice = [&](int a, int b) { return std::vector<double>(in.begin() + a, in.begin() + b); };

    RoutineRunner chained = biquad(context, c1);
    chained.update(c2);
    std::vector<double> out = chained.run(slice(0, 200));
    chained.update(skipped);
    chained.update(c3);   // replaces the waiting coefficients
    std::vector<double> rest = chained.run(slice(200, 3000));
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(chained.state<CBiquadState>().remaining, 0);

    // The reference applies c3 at frame 1200, where the 1200-frame c2 morph ends. Exact equality
    // requires the pending start to match a plain update there.
    RoutineRunner direct = biquad(context, c1);   // the same morphs, each applied at its start
    direct.update(c2);
    std::vector<double> expect = direct.run(slice(0, 1200));
    direct.update(c3);
    rest = direct.run(slice(1200, 3000));
    expect.insert(expect.end(), rest.begin(), rest.end());
    EXPECT_EQ(out, expect);
}

// At rates 10 and 0 the morph lasts one sample. The output must stay finite and land on c2 after
// eight samples.
TEST(BiquadRoutines, OneSampleMorphAtVeryLowRatesStaysFinite) {
    CDCDAWContext context;
    const std::vector<double> c1 = rbj(CAudioFilterRBJGen::kPeaking, 2, 2.0, 1.0);
    const std::vector<double> c2 = rbj(CAudioFilterRBJGen::kPeaking, 4, 0.5, 1.0);
    for (double rate : {10.0, 0.0}) {
        SCOPED_TRACE(rate);
        RoutineRunner r = biquad(context, c1, kBiquadCommon, rate);
        r.update(c2);
        for (double y : r.run(test::testNoise(8, 1)))
            EXPECT_TRUE(std::isfinite(y));
        EXPECT_EQ(r.state<CBiquadState>().remaining, 0);
        EXPECT_EQ(r.state<CBiquadState>().q[0], c2[0]);
    }
}

// A zero-frame call in the middle of a morph (10 samples in) must leave every byte of the state
// unchanged.
TEST(BiquadRoutines, EmptyBlockChangesNothing) {
    CDCDAWContext context;
    RoutineRunner r = biquad(context, rbj(CAudioFilterRBJGen::kPeaking, 500, 2.0, 1.0));
    r.update(rbj(CAudioFilterRBJGen::kPeaking, 600, 2.0, 1.0));
    r.run(test::testNoise(10, 2));
    CBiquadState before;
    std::memcpy(&before, r.stateBlock(), sizeof before);
    // The block is sized like a one-frame block elsewhere (8 * n) and serves as both input and
    // output; the routine is told to process 0 frames.
    double* block = context.blockPool().allocBlock(8);
    context.runProcessRoutine(kRBJRoutineTable[kBiquadCommon], 0, block, r.stateBlock(), block);
    CAudioBlockPool::releaseBlock(block);
    EXPECT_EQ(std::memcmp(&before, r.stateBlock(), sizeof before), 0);
}

// --- paired channels ---

struct PairScenario {
    // Labels the scenario in the test name.
    const char* name;
    // Whether each channel gets the c2 update.
    bool updateLeft, updateRight;
    int rightDelay;   // samples into the block loop at which the right channel is updated
};

// Parameterised over PairScenario; each case compares the paired routine with two single calls.
class BiquadPair : public ::testing::TestWithParam<PairScenario> {};

// Runs two channels through the paired routine (or two single calls) with the scenario's updates.
std::vector<double> runChannels(const PairScenario& sc, int process, int chunk, bool paired) {
    // Each call builds its own context, so the paired and single runs start from identical state.
    CDCDAWContext context;
    CAudioBlockPool& pool = context.blockPool();
    const std::vector<double> c1 = rbj(CAudioFilterRBJGen::kLowPass, 800, 1.3, 1.3);
    const std::vector<double> c2 = rbj(CAudioFilterRBJGen::kLowPass, 3000, 0.6, 0.6);
    const std::vector<double> inL = test::testNoise(3000, 31), inR = test::testNoise(3000, 32);
    RoutineRunner left = biquad(context, c1, process), right = biquad(context, c1, process);
    // The left channel's update takes effect from frame 0.
    if (sc.updateLeft)
        left.update(c2);
    std::vector<double> out;
    for (int at = 0; at < 3000; at += chunk) {
        // The right update is applied before the block that contains rightDelay. With chunk 512, a
        // delay of 600 takes effect at frame 512, in both the paired and the single runs.
        if (sc.updateRight && at <= sc.rightDelay && sc.rightDelay < at + chunk)
            right.update(c2);
        // The last block may be short: 3000 = 5 · 512 + 440.
        const int n = std::min(chunk, 3000 - at);
        double *iL = pool.allocBlock(8 * n), *iR = pool.allocBlock(8 * n);
        double *oL = pool.allocBlock(8 * n), *oR = pool.allocBlock(8 * n);
        std::copy(inL.begin() + at, inL.begin() + at + n, iL);
        std::copy(inR.begin() + at, inR.begin() + at + n, iR);
        const CDCDAWRoutine& routine = kRBJRoutineTable[process];
        if (paired) {
            context.runProcessRoutinePair(routine, n, oL, left.stateBlock(), iL, oR, right.stateBlock(), iR);
        } else {
            context.runProcessRoutine(routine, n, oL, left.stateBlock(), iL);
            context.runProcessRoutine(routine, n, oR, right.stateBlock(), iR);
        }
        // The output interleaves each block's left frames and then its right frames, so the two
        // runs compare as one vector.
        out.insert(out.end(), oL, oL + n);
        out.insert(out.end(), oR, oR + n);
        for (double* b : {iL, iR, oL, oR})
            CAudioBlockPool::releaseBlock(b);
    }
    return out;
}

// Both the common and the low-pass routines, at three chunk sizes, must match bit for bit.
TEST_P(BiquadPair, MatchesTwoSingleCallsBitForBit) {
    for (int process : {kBiquadCommon, kBiquadLowPass}) {
        for (int chunk : {1, 7, 512}) {
            SCOPED_TRACE(::testing::Message() << "process " << process << " chunk " << chunk);
            EXPECT_EQ(runChannels(GetParam(), process, chunk, true), runChannels(GetParam(), process, chunk, false));
        }
    }
}

// "right_after_left_ends" updates the right channel at 1500, after the left channel's 1200-frame
// morph from frame 0 has ended.
INSTANTIATE_TEST_SUITE_P(Scenarios, BiquadPair, ::testing::Values(
    PairScenario{"steady", false, false, 0},
    PairScenario{"both_morph", true, true, 0},
    PairScenario{"left_only", true, false, 0},
    PairScenario{"right_later", true, true, 600},
    PairScenario{"right_after_left_ends", true, true, 1500}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a NaN or an infinity in the input ---

// One section of each shape, steady or morphing across the bad block (a morph from the first frame
// lasts 1200 frames), run single or paired (the bad sample in the first channel only).
struct BadSampleRow {
    // Used in the trace message only.
    const char* name;
    // RBJ design type and the routine table entry that runs it.
    int type, process;
    // Design frequency; a morph goes to 1.5 times it.
    double freq;
};
const BadSampleRow kBadSampleRows[] = {{"common", CAudioFilterRBJGen::kPeaking, kBiquadCommon, 1000.0},
                                       {"lowpass", CAudioFilterRBJGen::kLowPass, kBiquadLowPass, 800.0},
                                       {"highpass", CAudioFilterRBJGen::kHighPass, kBiquadHighPass, 300.0},
                                       {"bandpass", CAudioFilterRBJGen::kBandPass, kBiquadBandPass, 2000.0},
                                       {"notch", CAudioFilterRBJGen::kNotch, kBiquadNotch, 1500.0}};

// Both channels' outputs of a run in blocks of test::kBadRunBlock frames; bad: the first channel's
// value at test::kBadFrame, or none.
std::vector<double> runWithBadSample(const BadSampleRow& row, bool morph, bool paired, const double* bad,
                                     std::vector<double>* second = nullptr) {
    // A fresh context for each run keeps clean and bad runs independent.
    CDCDAWContext context;
    CAudioBlockPool& pool = context.blockPool();
    RoutineRunner a = biquad(context, rbj(row.type, row.freq, 2.0, 1.3), row.process);
    RoutineRunner b = biquad(context, rbj(row.type, row.freq, 2.0, 1.3), row.process);
    // Both channels morph from frame 0, so the bad block falls inside the morph.
    if (morph) {
        a.update(rbj(row.type, row.freq * 1.5, 0.5, 0.8));
        b.update(rbj(row.type, row.freq * 1.5, 0.5, 0.8));
    }
    // Different seeds give the two channels unrelated noise.
    std::vector<double> in0 = test::testNoise(test::kBadRunFrames, 41), in1 = test::testNoise(test::kBadRunFrames, 42);
    if (bad != nullptr)
        in0 = test::withBadSample(in0, *bad);
    // The single path runs only the first channel and leaves *second as it was.
    if (!paired)
        return a.run(in0, {test::kBadRunBlock});
    std::vector<double> out0, out1;
    const int n = test::kBadRunBlock;
    // One table entry serves both channels in every paired call.
    const CDCDAWRoutine& routine = kRBJRoutineTable[row.process];
    for (int at = 0; at < test::kBadRunFrames; at += n) {
        double *i0 = pool.allocBlock(8 * n), *i1 = pool.allocBlock(8 * n);
        double *o0 = pool.allocBlock(8 * n), *o1 = pool.allocBlock(8 * n);
        std::copy(in0.begin() + at, in0.begin() + at + n, i0);
        std::copy(in1.begin() + at, in1.begin() + at + n, i1);
        context.runProcessRoutinePair(routine, n, o0, a.stateBlock(), i0, o1, b.stateBlock(), i1);
        out0.insert(out0.end(), o0, o0 + n);
        out1.insert(out1.end(), o1, o1 + n);
        for (double* block : {i0, i1, o0, o1})
            CAudioBlockPool::releaseBlock(block);
    }
    if (second != nullptr)
        *second = out1;
    return out0;
}

// The section that the bad sample reached is finite again from the next block on, steady or
// morphing, single or paired, and settles on the output of a run without it; the other channel of
// a pair is untouched.
TEST(BiquadRoutines, ANaNOrAnInfinityInOneBlockLeavesTheNextBlocksFinite) {
    for (const BadSampleRow& row : kBadSampleRows) {
        for (const bool morph : {false, true}) {
            for (const bool paired : {false, true}) {
                std::vector<double> clean1, out1;
                // The clean run also fills clean1, the second channel's reference.
                const std::vector<double> clean = runWithBadSample(row, morph, paired, nullptr, &clean1);
                for (const test::CBadSample& bad : test::kBadSamples) {
                    SCOPED_TRACE(::testing::Message() << row.name << (morph ? ", morphing" : ", steady")
                                                      << (paired ? ", paired, " : ", single, ") << bad.name);
                    // Frames after the bad block must be finite and approach the clean output, to
                    // within 1e-12 by the measure expectRecovered applies.
                    test::expectRecovered(runWithBadSample(row, morph, paired, &bad.value, &out1), clean, 1e-12);
                    if (paired) {
                        // The bad sample sits in the first channel only, so the second must match
                        // its clean run exactly.
                        EXPECT_EQ(out1, clean1);
                    }
                }
            }
        }
    }
}

// A steady section restarts exactly as a new one: from the block after the bad one, its output is
// that of a section initialised there.
TEST(BiquadRoutines, ASteadySectionRestartsFromSilenceAfterTheBadBlock) {
    CDCDAWContext context;
    const std::vector<double> c = rbj(CAudioFilterRBJGen::kPeaking, 1000, 2.0, 1.3);
    const std::vector<double> in = test::withBadSample(test::testNoise(test::kBadRunFrames, 43),
                                                         std::numeric_limits<double>::infinity());
    // fresh is built with the same design and never sees the bad block.
    RoutineRunner hit = biquad(context, c), fresh = biquad(context, c);
    const std::vector<double> out = hit.run(in, {test::kBadRunBlock});
    // The first frame of the block after the one that holds the bad sample.
    const std::size_t from = std::size_t(test::kBadBlock + 1) * test::kBadRunBlock;
    const std::vector<double> tail(in.begin() + std::ptrdiff_t(from), in.end());
    // Exact equality: from that block on, the hit section behaves like a new one fed only the
    // tail, with zeroed history.
    EXPECT_EQ(std::vector<double>(out.begin() + std::ptrdiff_t(from), out.end()), fresh.run(tail, {test::kBadRunBlock}));
}

} // namespace
} // namespace tal
