#include "Audio/CDenormNoiseGen.h"

#include "Audio/CFloatModeGuard.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tal {
namespace {

// Reference words worked out separately from the recurrence (state (s0, s1, s2) = (1, 0, 0), no
// warm-up).
TEST(CDenormNoiseGen, StepsFollowTheRecurrence) {
    CDenormNoiseGen gen{1, 0, 0};
    const std::uint64_t expected[] = {0x5555555455555556ull, 0xb6db6db4b6db6daaull, 0x9249246b9249248dull,
                                      0x546e33459570ab10ull};
    for (std::uint64_t word : expected)
        EXPECT_EQ(gen.step(), word);
}

// The seed is the first word of the state, the other two start at 0: seeding 1 and stepping five
// times leaves the state whose next word (the sixth step from (1, 0, 0), worked out separately)
// is 0x14a8e390e8213189.
TEST(CDenormNoiseGen, SeedIsTheFirstStateWordFollowedByFiveSteps) {
    CDenormNoiseGen gen;
    gen.seed(1);
    EXPECT_EQ(gen.step(), 0x14a8e390e8213189ull);
    CDenormNoiseGen twin{1, 0, 0};
    for (int i = 0; i < 5; ++i)
        twin.step();
    CDenormNoiseGen seeded;
    seeded.seed(1);
    EXPECT_EQ(seeded.s0, twin.s0);
    EXPECT_EQ(seeded.s1, twin.s1);
    EXPECT_EQ(seeded.s2, twin.s2);
}

TEST(CDenormNoiseGen, SeedStepsFiveTimesAndFillTakesSixteenBitPieces) {
    CDenormNoiseGen gen;
    gen.seed(7);
    double out[6] = {};
    gen.fill(out, 6);
    // The sixth word after seed 7 is 0x18173bc79d5339cb: pieces 14795, 40275, 15303, 6167.
    const double pieces[] = {14795, 40275, 15303, 6167};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], pieces[i] * std::ldexp(1.0, -57) - std::ldexp(1.0, -42)) << i;
}

// Filling in calls of any length gives the values taken piece by piece from the words of a twin
// generator; a call that ends one to three samples into a word still uses up that word. The long
// call meets every 16-bit piece value.
TEST(CDenormNoiseGen, FillGivesThePiecesOfSuccessiveWordsForAnyCallLength) {
    CDenormNoiseGen gen, twin;
    gen.seed(99);
    twin.seed(99);
    const double scale = std::ldexp(1.0, -57), offset = std::ldexp(1.0, -42);
    std::vector<bool> seen(65536);
    for (int length : {1, 2, 3, 4, 5, 7, 8, 512, 13, 1, 1 << 21}) {
        std::vector<double> out(static_cast<std::size_t>(length));
        gen.fill(out.data(), length);
        std::uint64_t word = 0;
        for (int i = 0; i < length; ++i) {
            if (i % 4 == 0)
                word = twin.step();
            const std::uint64_t piece = (word >> (16 * (i % 4))) & 0xFFFF;
            const double expected = double(piece) * scale - offset;
            ASSERT_EQ(std::memcmp(&out[std::size_t(i)], &expected, sizeof expected), 0) << length << " " << i;
            seen[piece] = true;
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 65536);
}

// Adding the noise to 64-bit or 32-bit input in one pass gives input + the values fill() gives
// (rounded to floats for float output), for every length (a final run of one to three samples
// still takes a whole word).
TEST(CDenormNoiseGen, AddingMatchesInputPlusFilledNoise) {
    CDenormNoiseGen a, b, c, twin;
    for (CDenormNoiseGen* g : {&a, &b, &c, &twin})
        g->seed(5);
    for (int length : {1, 3, 4, 6, 512, 9, 2, 7, 8, 5}) {
        std::vector<double> in64(static_cast<std::size_t>(length)), out64(in64.size()), out32(in64.size()),
            noise(in64.size());
        std::vector<float> in32(in64.size()), rounded(in64.size());
        for (int i = 0; i < length; ++i) {
            in32[std::size_t(i)] = float(0.001 * (i - 3));
            in64[std::size_t(i)] = 0.37 * (i - 200);
        }
        a.addToDouble(in64.data(), out64.data(), length);
        b.addToFloat(in32.data(), out32.data(), length);
        c.addToFloatRounded(in32.data(), rounded.data(), length);
        twin.fill(noise.data(), length);
        for (int i = 0; i < length; ++i) {
            const std::size_t k = std::size_t(i);
            const double e64 = in64[k] + noise[k], e32 = double(in32[k]) + noise[k];
            const float er = float(e32);
            ASSERT_EQ(std::memcmp(&out64[k], &e64, sizeof e64), 0) << length << " " << i;
            ASSERT_EQ(std::memcmp(&out32[k], &e32, sizeof e32), 0) << length << " " << i;
            ASSERT_EQ(std::memcmp(&rounded[k], &er, sizeof er), 0) << length << " " << i;
        }
    }
}

// The flushed additions give, whatever this thread's flush-to-zero and denormals-are-zero modes,
// what the plain additions give with both set: a denormal input reads as 0 there, which matters
// where the noise value is exactly 0 (the input would otherwise come out as it is). Inputs:
// denormals of both signs at every place where the noise is 0 and at others, signed zeros, the
// smallest normals and ordinary values. A long run meets zero noise values in each of the four
// places of a word; runs of 1 to 9 values start at the word of each of them.
TEST(CDenormNoiseGen, FlushedAddingGivesWhatTheFlushModesGiveInAnyMode) {
    constexpr unsigned kFtz = 0x8000, kDaz = 0x0040;
    const unsigned original = _mm_getcsr();
    constexpr int kLong = 1 << 20;
    CDenormNoiseGen start;
    start.seed(790);
    std::vector<double> noise(kLong);
    CDenormNoiseGen twin = start;
    twin.fill(noise.data(), kLong);
    std::vector<float> in32(kLong);
    std::vector<double> in64(kLong);
    std::vector<int> zeros;   // the places of the zero noise values
    bool placesSeen[4] = {};
    for (int i = 0; i < kLong; ++i) {
        const std::size_t k = std::size_t(i);
        const bool negative = i % 2 != 0;
        if (noise[k] == 0.0) {
            zeros.push_back(i);
            placesSeen[i % 4] = true;
        }
        if (noise[k] == 0.0 || i % 5 == 0) {
            in32[k] = negative ? -1e-40f : std::numeric_limits<float>::denorm_min();
            in64[k] = negative ? -1e-310 : std::numeric_limits<double>::denorm_min();
        } else if (i % 5 == 1) {
            in32[k] = negative ? -0.0f : std::numeric_limits<float>::min();
            in64[k] = negative ? -0.0 : std::numeric_limits<double>::min();
        } else {
            in32[k] = float(0.001 * (i % 97 - 48));
            in64[k] = 0.37 * (i % 89 - 44);
        }
    }
    ASSERT_TRUE(placesSeen[0] && placesSeen[1] && placesSeen[2] && placesSeen[3]);
    struct Run {
        int first, length;
    };
    std::vector<Run> runs{{0, kLong}};
    for (const int zero : zeros)
        for (int length = 1; length <= 9 && zero / 4 * 4 + length <= kLong; ++length)
            runs.push_back({zero / 4 * 4, length});
    for (const unsigned modes : {0u, kFtz, kDaz, kFtz | kDaz}) {
        for (const Run& run : runs) {
            SCOPED_TRACE(::testing::Message() << "modes " << modes << ", " << run.length << " from " << run.first);
            std::vector<float> want32(std::size_t(run.length), 7.0f), got32 = want32;
            std::vector<double> want64(std::size_t(run.length), 7.0), got64 = want64;
            CDenormNoiseGen at = start;
            at.skip(run.first);
            CDenormNoiseGen a = at, b = at, c = at, d = at;
            {
                CFloatModeGuard both;
                a.addToFloatRounded(in32.data() + run.first, want32.data(), run.length);
                b.addToDouble(in64.data() + run.first, want64.data(), run.length);
            }
            _mm_setcsr((original & ~(kFtz | kDaz)) | modes);
            c.addToFloatRoundedFlushed(in32.data() + run.first, got32.data(), run.length);
            d.addToDoubleFlushed(in64.data() + run.first, got64.data(), run.length);
            _mm_setcsr(original);
            ASSERT_EQ(std::memcmp(got32.data(), want32.data(), got32.size() * sizeof(float)), 0);
            ASSERT_EQ(std::memcmp(got64.data(), want64.data(), got64.size() * sizeof(double)), 0);
            EXPECT_EQ(c.s0, a.s0);
            EXPECT_EQ(d.s0, b.s0);
        }
    }
}

TEST(CDenormNoiseGen, ValuesStayBelowTwoToTheMinus42AndAreNeverDenormal) {
    CDenormNoiseGen gen;
    gen.seed(12345);
    std::vector<double> out(10001);
    gen.fill(out.data(), int(out.size()));
    const double bound = std::ldexp(1.0, -42);
    double sum = 0.0;
    for (double v : out) {
        ASSERT_GE(v, -bound);
        ASSERT_LT(v, bound);
        ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
        sum += v;
    }
    EXPECT_LT(std::fabs(sum / double(out.size())), bound / 20);   // centred near zero
}

TEST(CDenormNoiseGen, SeedsFromTheCounterDiffer) {
    CDenormNoiseGen a, b;
    a.seedFromCounter();
    b.seedFromCounter();
    double x[8], y[8];
    a.fill(x, 8);
    b.fill(y, 8);
    EXPECT_NE(std::vector<double>(x, x + 8), std::vector<double>(y, y + 8));
}

} // namespace
} // namespace tal
