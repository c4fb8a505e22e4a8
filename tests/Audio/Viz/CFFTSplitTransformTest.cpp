#include "Audio/Viz/CFFTSplitTransform.h"

#include "Audio/Viz/CFFTPlanCache.h"
#include "fft/FftDispatch.h"
#include "support/ScopedFftLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tal {
namespace {

// n samples of noise in [-0.5, 0.5) from a linear congruential generator.
std::vector<double> lcgNoise(std::int32_t n, std::uint32_t seed) {
    std::vector<double> x(static_cast<std::size_t>(n));
    for (double& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = double(std::int32_t(seed)) * (0.5 / 2147483648.0);
    }
    return x;
}

// A plan of the order with the parts of a split transform, at the current FFT level.
struct CSplitPlan {
    explicit CSplitPlan(std::int32_t order) : plan(new CFFTPlan) {
        initFFTPlan(plan, order);
        addFFTSplitParts(plan);
    }
    ~CSplitPlan() { destroyFFTPlan(plan); }
    CSplitPlan(const CSplitPlan&) = delete;
    CSplitPlan& operator=(const CSplitPlan&) = delete;
    CFFTPlan* plan;
};

// At every FFT level and every order that is split, the parts give the packed spectrum of the
// whole transform within rounding (1e-13 of the largest bin), step by step.
TEST(CFFTSplitTransform, GivesTheWholeTransformsSpectrumAtEveryLevel) {
    for (int level = 0; level <= fftNativeLevel(); ++level) {
        test::ScopedFftLevel scoped(level);
        ASSERT_TRUE(scoped.ok());
        for (std::int32_t order = kFFTSplitFromOrder; order <= 16; ++order) {
            SCOPED_TRACE(::testing::Message() << "level " << level << " order " << order);
            CSplitPlan split(order);
            ASSERT_NE(split.plan->spec, nullptr);
            ASSERT_NE(split.plan->partPlan->spec, nullptr);
            const std::int32_t n = split.plan->size;
            std::vector<double> input = lcgNoise(n, std::uint32_t(order * 7 + level));
            input[5] += 3.0;   // an impulse over the noise: every bin carries it
            std::vector<double> whole = input;
            ASSERT_EQ(realFFTForward(whole.data(), whole.data(), split.plan->spec, split.plan->workMemory), 0);

            CFFTSplitTransform transform;
            transform.start(*split.plan, input.data());
            const std::int32_t steps = CFFTSplitTransform::stepCount(*split.plan);
            EXPECT_EQ(transform.stepsLeft(), steps);
            int taken = 0;
            while (transform.isRunning()) {
                transform.step();
                ++taken;
            }
            EXPECT_EQ(taken, steps);
            ASSERT_TRUE(transform.isDone());
            double largest = 0.0, worst = 0.0;
            for (std::int32_t i = 0; i < n; ++i) {
                largest = std::max(largest, std::fabs(whole[std::size_t(i)]));
                worst = std::max(worst, std::fabs(transform.spectrum()[i] - whole[std::size_t(i)]));
            }
            EXPECT_LT(worst, 1e-13 * largest) << "largest bin " << largest;
        }
    }
}

// The known spectrum of a cosine at bin k (amplitude A): N A / 2 in bin k, nothing elsewhere; and
// a constant reads in DC alone. These hold however the parts are joined.
TEST(CFFTSplitTransform, CosineAndConstantLandInTheirBins) {
    CSplitPlan split(14);
    const std::int32_t n = split.plan->size;
    const int bin = 1234;
    std::vector<double> input(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        input[std::size_t(i)] = 0.5 + 2.0 * std::cos(6.283185307179586 * bin * i / n);
    CFFTSplitTransform transform;
    transform.start(*split.plan, input.data());
    while (transform.isRunning())
        transform.step();
    const double* x = transform.spectrum();
    EXPECT_NEAR(x[0], 0.5 * n, 1e-8 * n);   // DC
    EXPECT_NEAR(x[1], 0.0, 1e-8 * n);       // Nyquist
    for (std::int32_t k = 1; k < n / 2; ++k) {
        const double expected = k == bin ? double(n) : 0.0;
        ASSERT_NEAR(x[2 * k], expected, 1e-8 * n) << "bin " << k;
        ASSERT_NEAR(x[2 * k + 1], 0.0, 1e-8 * n) << "bin " << k;
    }
}

} // namespace
} // namespace tal
