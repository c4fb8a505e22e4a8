/*
 * Checks the first-order filter routines of kFirstOrderRoutineTable by running them through
 * RoutineRunner with coefficients from CAudioFilterLPHP1Gen. lphp1 designs one stage and copies
 * out its three coefficients, and firstOrder wires them to a routine entry with a CFirstOrderState
 * that tests read back. update queues new coefficients, which the routine reaches by a
 * raised-cosine glide. Tests cover DC, steady sine amplitude against the stage's magnitude, glide
 * shape and length, which pending updates apply, and recovery after a NaN or an infinity.
 */
#include "Audio/Filters/FirstOrderRoutines.h"

#include "Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Audio/Filters/CDCDAWContext.h"
#include "Audio/Filters/FilterRoutineTables.h"
#include "support/BadSampleRuns.h"
#include "support/FilterTestSupport.h"
#include "support/RoutineRunner.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tal {
namespace {

using test::RoutineRunner;
using test::kFs;
// First-order table entries.
constexpr int kFirstOrderLowPass = 2, kFirstOrderHighPass = 3, kFirstOrderHighPassGain = 4;

// Designs at gain and bandwidth 1 and expects exactly one stage; the glide test derives the
// smoother coefficient k = c[2] + 1 and the output gain g = c[1] / c[2] from these three values.
std::vector<double> lphp1(int type, double freq) {
    CAudioFilterLPHP1Gen gen;
    EXPECT_TRUE(gen.configure(type));
    const CAudioFilterStageList s = test::design(gen, freq, 1.0, 1.0);
    EXPECT_EQ(s.count(), 1);
    std::vector<double> c(3);
    s[0].copyCoefficients(c.data());
    return c;
}

// Sizing the state as CFirstOrderState lets tests read n, remaining, k and g back through state.
RoutineRunner firstOrder(CDCDAWContext& context, const std::vector<double>& c, int process, double rate = kFs) {
    return RoutineRunner(context, kFirstOrderRoutineTable, process, sizeof(CFirstOrderState), c, rate);
}

TEST(FirstOrderRoutines, LowPassFollowsDcAndHighPassRejectsIt) {
    CDCDAWContext context;
    const std::vector<double> dc(20000, 0.75);
    // Designer types 0, 1 and 2 go to routine entries 2, 3 and 4; the steady test uses
    // kFirstOrderLowPass + type for the same mapping.
    RoutineRunner lp = firstOrder(context, lphp1(0, 100), kFirstOrderLowPass);
    RoutineRunner hp = firstOrder(context, lphp1(1, 100), kFirstOrderHighPass);
    RoutineRunner hpg = firstOrder(context, lphp1(2, 100), kFirstOrderHighPassGain);
    // 20000 samples are enough for the 100 Hz filters to settle within 1e-12: the low-pass to the
    // DC value and both high-passes to zero.
    EXPECT_NEAR(lp.run(dc).back(), 0.75, 1e-12);
    EXPECT_NEAR(hp.run(dc).back(), 0.0, 1e-12);
    EXPECT_NEAR(hpg.run(dc).back(), 0.0, 1e-12);
}

TEST(FirstOrderRoutines, SteadyResponseMatchesStageMagnitude) {
    CDCDAWContext context;
    for (int type : {0, 1, 2}) {
        CAudioFilterLPHP1Gen gen;
        ASSERT_TRUE(gen.configure(type));
        const CAudioFilterStageList s = test::design(gen, 1000, 1.0, 1.0);
        for (double probe : {200.0, 1000.0, 7000.0}) {
            SCOPED_TRACE(::testing::Message() << "type " << type << " probe " << probe);
            // A fresh runner each time, with coefficients equal to those of s, so no state carries
            // over between probes.
            RoutineRunner r = firstOrder(context, lphp1(type, 1000), kFirstOrderLowPass + type);
            const std::vector<double> out = r.run(test::testSine(9600, probe, kFs));
            // The amplitude is measured from sample 4800 of 9600, after the start-up transient has
            // died away.
            EXPECT_NEAR(test::sineAmplitude(out, 4800, probe, kFs), s[0].magnitudeAt(probe, kFs), 1e-6);
        }
    }
}

TEST(FirstOrderRoutines, GlideFollowsRaisedCosineAndLandsExactly) {
    CDCDAWContext context;
    const std::vector<double> c1 = lphp1(2, 200), c2 = lphp1(2, 5000);
    const double k1 = c1[2] + 1.0, k2 = c2[2] + 1.0, g1 = c1[1] / c1[2], g2 = c2[1] / c2[2];
    const std::vector<double> in = test::testNoise(1000, 4);
    for (int chunk : {1, 7, 512}) {
        SCOPED_TRACE(chunk);
        RoutineRunner r = firstOrder(context, c1, kFirstOrderHighPassGain);
        // Updating before the first run starts the glide from c1 to c2 at the first frame.
        r.update(c2);
        // Chunks of 1, 7 and 512 must give identical output, so the glide position must not depend
        // on how the input is split into blocks.
        const std::vector<double> out = r.run(in, {chunk});
        // Reference: the smoother with coefficients interpolated along 0.5 cos(pi j / n).
        const int n = 720;
        double s = 0.0;
        for (int j = 0; j < static_cast<int>(in.size()); ++j) {
            double k = k2, g = g2;
            if (j < n) {
                // h falls from 0.5 at j = 0 towards -0.5 at j = n, moving the weights from the old
                // coefficients to the new; at j = 360, h = 0.5 * cos(pi / 2) = 0, an even mix.
                const double h = 0.5 * std::cos(std::numbers::pi * j / n);
                k = (0.5 + h) * k1 + (0.5 - h) * k2;
                g = (0.5 + h) * g1 + (0.5 - h) * g2;
            }
            // A one-pole smoother, s += k * (x - s); the output is g times the input minus the
            // smoothed value.
            s = k * (in[static_cast<std::size_t>(j)] - s) + s;
            ASSERT_NEAR(out[static_cast<std::size_t>(j)], g * (in[static_cast<std::size_t>(j)] - s), 1e-9) << "sample " << j;
        }
        const CFirstOrderState& st = r.state<CFirstOrderState>();
        // Exact equality: after the glide the state holds the target values themselves, not
        // interpolated ones close to them.
        EXPECT_EQ(st.remaining, 0);
        EXPECT_EQ(st.k, k2);
        EXPECT_EQ(st.g, g2);
    }
}

TEST(FirstOrderRoutines, GlideLengthIsFifteenMilliseconds) {
    CDCDAWContext context;
    // 44100 * 0.015 = 661.5 rounds to 662 and 48000 * 0.015 = 720; at 30 Hz the product is 0.45
    // and at rate 0 it is 0, yet both give a glide of at least one frame.
    const struct { double rate; int n; } rows[] = {{44100, 662}, {48000, 720}, {30, 1}, {0, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        RoutineRunner r = firstOrder(context, lphp1(0, 5), kFirstOrderLowPass, row.rate);
        EXPECT_EQ(r.state<CFirstOrderState>().n, row.n);
        r.update(lphp1(0, 1));
        // Even a glide at rate 0 must give finite output.
        for (double y : r.run(test::testNoise(4, 8)))
            EXPECT_TRUE(std::isfinite(y));
    }
}

// Of the values queued during a glide only the newest applies after it: skipped is dropped and c3
// starts when the glide to c2 ends.
TEST(FirstOrderRoutines, OnlyNewestPendingValuesApply) {
    CDCDAWContext context;
    const std::vector<double> c1 = lphp1(0, 100), c2 = lphp1(0, 1000), skipped = lphp1(0, 9000), c3 = lphp1(0, 50);
    const std::vector<double> in = test::testNoise(2000, 6);
    RoutineRunner chained = firstOrder(context, c1, kFirstOrderLowPass);
    chained.update(c2);
    chained.update(skipped);
    chained.update(c3);
    const std::vector<double> out = chained.run(in);

    RoutineRunner direct = firstOrder(context, c1, kFirstOrderLowPass);
    direct.update(c2);
    // Runs exactly the 720-frame glide to c2 before the update to c3 is made, which the chained
    // runner must match bit for bit.
    std::vector<double> expect = direct.run(std::vector<double>(in.begin(), in.begin() + 720));
    direct.update(c3);
    const std::vector<double> rest = direct.run(std::vector<double>(in.begin() + 720, in.end()));
    expect.insert(expect.end(), rest.begin(), rest.end());
    EXPECT_EQ(out, expect);
    // The remaining 1280 frames are longer than a glide, so the glide to c3 has finished and k
    // equals its target exactly.
    EXPECT_EQ(chained.state<CFirstOrderState>().k, c3[2] + 1.0);
}

// Each output of the first-order stage, steady or gliding across the bad block (a glide from the
// first frame lasts 720 frames): finite again from the block after a NaN or an infinity, and
// settled on the output of a run without it.
TEST(FirstOrderRoutines, ANaNOrAnInfinityInOneBlockLeavesTheNextBlocksFinite) {
    CDCDAWContext context;
    const std::vector<double> in = test::testNoise(test::kBadRunFrames, 44);
    for (int type : {0, 1, 2}) {
        for (const bool glide : {false, true}) {
            // Each run builds a fresh runner, so a bad sample cannot affect later runs; blocks of
            // kBadRunBlock let recovery be judged per block.
            const auto run = [&](const std::vector<double>& x) {
                RoutineRunner r = firstOrder(context, lphp1(type, 500), kFirstOrderLowPass + type);
                if (glide)
                    r.update(lphp1(type, 2000));
                return r.run(x, {test::kBadRunBlock});
            };
            const std::vector<double> clean = run(in);
            for (const test::CBadSample& bad : test::kBadSamples) {
                SCOPED_TRACE(::testing::Message() << "type " << type << (glide ? ", gliding, " : ", steady, ")
                                                  << bad.name);
                // After the bad block the output must be finite and must settle within 1e-12 of
                // the run without the bad sample.
                test::expectRecovered(run(test::withBadSample(in, bad.value)), clean, 1e-12);
            }
        }
    }
}

} // namespace
} // namespace tal
