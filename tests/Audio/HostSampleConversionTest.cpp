/*
 * Checks the routines that move samples between a host channel buffer of float or double values,
 * chosen by a 64-bit flag, and a block of doubles. Reading adds bounded noise when a
 * CDenormNoiseGen is given and gives noise or zeros for a missing buffer; writing rounds to float
 * and skips a missing buffer; clearing zeroes a range. passHostChannel is compared bit for bit
 * with a read followed by a write, using two generators with the same seed, which must also end up
 * having drawn the same noise.
 */
#include "Audio/HostSampleConversion.h"

#include "Audio/CDenormNoiseGen.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <vector>

namespace {

using namespace tal;

// Noise added to a sample must stay within 2^-42 in magnitude; the factor 1.0000001 allows for
// rounding in the subtraction that measures it.
const double kNoiseBound = std::ldexp(1.0, -42);

TEST(HostSampleConversion, ReadsEitherSampleSizeFromTheOffsetWithOrWithoutNoise) {
    const std::vector<float> f = {9.0f, 0.25f, -0.5f, 1.0f / 3.0f, 7.0f};
    const std::vector<double> d = {9.0, 0.25, -0.5, 1.0 / 3.0, 7.0};
    for (bool is64 : {false, true}) {
        for (bool withNoise : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "64-bit " << is64 << ", noise " << withNoise);
            CDenormNoiseGen gen;
            gen.seed(12345);
            double out[3];
            // Offset 1 and count 3: out[i] must come from source element 1 + i, so the 9 at
            // element 0 and the 7 at element 4 must never appear.
            readHostChannel(is64 ? static_cast<const void*>(d.data()) : f.data(), is64, 1, 3,
                            withNoise ? &gen : nullptr, out);
            for (int i = 0; i < 3; ++i) {
                // A float widens to double exactly, so without noise the values must match with no
                // tolerance.
                const double expected = is64 ? d[1 + i] : double(f[1 + i]);
                if (withNoise) {
                    // Noise changes every value here, and only by up to the bound.
                    EXPECT_NE(out[i], expected);
                    EXPECT_LE(std::fabs(out[i] - expected), kNoiseBound * 1.0000001);
                } else {
                    EXPECT_EQ(out[i], expected);
                }
            }
        }
    }
}

TEST(HostSampleConversion, MissingBufferGivesNoiseOrSilence) {
    CDenormNoiseGen gen;
    gen.seed(99);
    double noisy[37], quiet[37];
    // With no source buffer the 64-bit flag does not matter: a generator gives noise, and no
    // generator gives zeros.
    readHostChannel(nullptr, false, 0, 37, &gen, noisy);
    readHostChannel(nullptr, true, 0, 37, nullptr, quiet);
    int exactZeros = 0;
    for (int i = 0; i < 37; ++i) {
        EXPECT_LT(std::fabs(noisy[i]), kNoiseBound * 1.0000001);
        exactZeros += noisy[i] == 0.0;
        EXPECT_EQ(quiet[i], 0.0);
    }
    // Allows at most two exact zeros drawn by chance, which a silent block of 37 would exceed.
    EXPECT_LT(exactZeros, 3);   // noise, not silence
}

TEST(HostSampleConversion, WritesRoundToFloatAndClearsTheRest) {
    // 1e300 overflows float to infinity, and 0.1 rounds to the float nearest it.
    const double in[3] = {0.1, -1.0 / 3.0, 1e300};
    std::vector<float> f(6, 5.0f);
    std::vector<double> d(6, 5.0);
    writeHostChannel(in, f.data(), false, 2, 3);
    writeHostChannel(in, d.data(), true, 2, 3);
    // The write starts at offset 2, so element 1 keeps its 5.
    EXPECT_EQ(f[1], 5.0f);
    EXPECT_EQ(f[2], 0.1f);
    EXPECT_EQ(f[3], float(-1.0 / 3.0));
    EXPECT_TRUE(std::isinf(f[4]));
    EXPECT_EQ(d[3], -1.0 / 3.0);
    // Here the last two arguments bound a range: (5, 6) clears only f[5], and (0, 2) clears d[0]
    // and d[1] but leaves d[2]; for writes they are offset and count.
    clearHostChannel(f.data(), false, 5, 6);
    clearHostChannel(d.data(), true, 0, 2);
    EXPECT_EQ(f[5], 0.0f);
    EXPECT_EQ(d[0], 0.0);
    EXPECT_EQ(d[1], 0.0);
    EXPECT_EQ(d[2], 0.1);
    writeHostChannel(in, nullptr, false, 0, 3);   // a missing host buffer is skipped
    clearHostChannel(nullptr, true, 0, 3);
}

// Longer runs go four at a time: every value rounds as one conversion does, and nothing beyond the
// run is written.
TEST(HostSampleConversion, LongRunsRoundEveryValueAndStopAtTheirEnd) {
    // Alternating signs and a small per-index offset give each value its own rounding; 1e300
    // overflows float to infinity and 1e-50 underflows to zero.
    std::vector<double> in(13);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = (i % 2 ? -1.0 : 1.0) / double(i + 3) + 1e-9 * double(i);
    in[5] = 1e300;
    in[6] = 1e-50;
    std::vector<float> out(20, 7.0f);
    writeHostChannel(in.data(), out.data(), false, 3, 13);
    for (int i = 0; i < 20; ++i) {
        // Offset 3 and count 13 fill out[3] to out[15]; out[16] onwards must keep 7.
        const float expected = i < 3 || i >= 16 ? 7.0f : float(in[std::size_t(i - 3)]);
        // memcmp compares bits, so infinities and the sign of a zero must match as well.
        EXPECT_EQ(std::memcmp(&out[std::size_t(i)], &expected, sizeof expected), 0) << i;
    }
}

// A host channel passed straight to a host channel gives what reading it into a block and writing
// the block gives, noise and rounding included: both sample sizes, with and without noise, a
// missing input, in place, runs of 0 to 9 values one after the other (so that runs end inside a
// noise word); a missing output writes nothing but draws the noise all the same.
TEST(HostSampleConversion, PassingAChannelEqualsReadingAndWritingIt) {
    for (bool is64 : {false, true}) {
        for (int kind = 0; kind < 4; ++kind) {   // noise, no noise, no input, in place
            SCOPED_TRACE(::testing::Message() << "64-bit " << is64 << ", kind " << kind);
            // Both generators start from seed 321, so they give the same noise only if they draw
            // the same amounts in the same order.
            CDenormNoiseGen passing, reading;
            passing.seed(321);
            reading.seed(321);
            const bool noise = kind != 1;
            for (int n = 0; n <= 9; ++n) {
                std::vector<double> d(std::size_t(n) + 2), block(std::size_t(n) + 1);
                std::vector<float> f(std::size_t(n) + 2);
                for (int i = 0; i < n + 2; ++i) {
                    // Every fourth value is of order 1e-41, below float's normal range, so its
                    // float copy is subnormal.
                    d[std::size_t(i)] = std::cos(0.7 * i + n) * (i % 4 == 1 ? 1e-41 : 0.25);
                    f[std::size_t(i)] = float(d[std::size_t(i)]);
                }
                // Filled with 3 so that any write outside elements 1 to n shows.
                std::vector<double> d2 = d, expected64(std::size_t(n) + 2, 3.0), got64 = expected64;
                std::vector<float> f2 = f, expected32(std::size_t(n) + 2, 3.0f), got32 = expected32;
                const void* source = kind == 2 ? nullptr : is64 ? static_cast<const void*>(d.data()) : f.data();
                void* target = is64 ? static_cast<void*>(got64.data()) : got32.data();
                if (kind == 3)
                    target = is64 ? static_cast<void*>(d2.data()) : f2.data();
                // The generators persist across n, so runs of different lengths leave the noise
                // state part way through a word, and both sides must stay in step.
                readHostChannel(source, is64, 1, n, noise ? &reading : nullptr, block.data());
                writeHostChannel(block.data(), is64 ? static_cast<void*>(expected64.data()) : expected32.data(), is64, 1,
                                 n);
                // For in place, the target buffer is also the source, holding the original
                // samples.
                passHostChannel(kind == 3 ? target : source, target, is64, 1, n, noise ? &passing : nullptr);
                // In place, the result is d2 or f2, whose border elements still hold original
                // data, not 3; copying the borders from the expected buffers leaves only elements
                // 1 to n compared.
                if (kind == 3) {
                    got64 = d2;
                    got32 = f2;
                    got64[0] = expected64[0];
                    got32[0] = expected32[0];
                    got64[std::size_t(n) + 1] = expected64[std::size_t(n) + 1];
                    got32[std::size_t(n) + 1] = expected32[std::size_t(n) + 1];
                }
                if (is64)
                    ASSERT_EQ(std::memcmp(got64.data(), expected64.data(), got64.size() * sizeof(double)), 0) << n;
                else
                    ASSERT_EQ(std::memcmp(got32.data(), expected32.data(), got32.size() * sizeof(float)), 0) << n;
            }
            // Equal next draws show that both generators consumed the same amount of noise.
            EXPECT_EQ(passing.step(), reading.step());
        }
    }
    CDenormNoiseGen skipped, drawn;
    skipped.seed(5);
    drawn.seed(5);
    std::vector<double> scratch(7);
    const std::vector<float> f(7, 0.5f);
    // With no target nothing is written, yet the noise must be drawn just as a read of 7 values
    // draws it.
    passHostChannel(f.data(), nullptr, false, 0, 7, &skipped);
    readHostChannel(f.data(), false, 0, 7, &drawn, scratch.data());
    EXPECT_EQ(skipped.step(), drawn.step());
}

} // namespace
