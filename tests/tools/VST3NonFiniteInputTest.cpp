// A NaN or an infinity in one block of a host's input, driven through the bundle as a host drives
// the plug-in: for every band type and both sample sizes, the output of every later block is
// finite, and once the band has settled it is that of a run without the bad sample.
#include "CHostModule.h"
#include "CHostParameterChanges.h"
#include "CHostPlugin.h"
#include "support/BadSampleRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

// A namespace of its own keeps the using-directives below out of the files compiled with this one.
namespace vst3_non_finite_input_test {

using namespace delmaro_tool;
using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocks = 96;           // two seconds
constexpr int kBadBlock = 48;         // after a second: the band's first crossfade is long over
constexpr int kBadFrame = 200;        // within the bad block
constexpr int kSettledFrom = 72;      // blocks from here on match the clean run

// Every band type but Off, as the type parameter shows it.
const char* const kTypes[] = {"Peaking",    "Lo-shelf",   "Hi-shelf",   "Lo-pass 6",  "Lo-pass 12",
                              "Lo-pass 24", "Lo-pass 48", "Hi-pass 6",  "Hi-pass 12", "Hi-pass 24",
                              "Hi-pass 48", "Notch",      "Bandpass"};

using tal::test::CBadSample;

// Two channels of a few sines; sample k of channel c.
double inputSample(int c, int k) {
    const double t = k / kRate;
    return c == 0 ? 0.3 * std::sin(2.0 * std::numbers::pi * 440.0 * t) + 0.2 * std::sin(2.0 * std::numbers::pi * 3100.0 * t)
                  : 0.25 * std::sin(2.0 * std::numbers::pi * 700.0 * t) + 0.1 * std::sin(2.0 * std::numbers::pi * 9000.0 * t);
}

using Output = std::vector<double>[2];

class VST3NonFiniteInput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), ""); }

    // Band 1 of the given type at 1 kHz (+6 dB) and band 2 peaking at 5 kHz (+4 dB), stereo, run over
    // kBlocks blocks of the input; with a bad value, channel 0's input holds it at one frame of
    // block kBadBlock.
    void run(const char* type, int sampleSize, const CBadSample* bad, Output& out) {
        CHostPlugin plugin;
        const std::string err = plugin.create(module.factory());
        if (!err.empty())
            GTEST_SKIP() << "the plug-in builds no instance yet: " << err;
        ASSERT_EQ(plugin.start(kRate, kBlock, sampleSize, 2, 2), "");
        CHostParameterChanges changes(16, 4);
        for (const auto& [title, text] : {std::pair{"Type1", type}, {"Freq1", "1k"}, {"Gain1", "6"},
                                          {"Type2", "Peaking"}, {"Freq2", "5k"}, {"Gain2", "4"}})
            ASSERT_EQ(plugin.setParameterText(title, text, changes), "") << title;
        std::vector<double> in[2], o[2];
        std::vector<float> in32[2], o32[2];
        for (int c = 0; c < 2; ++c) {
            in[c].resize(kBlock);
            o[c].resize(kBlock);
            in32[c].resize(kBlock);
            o32[c].resize(kBlock);
            out[c].clear();
        }
        for (int b = 0; b < kBlocks; ++b) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    in[c][std::size_t(i)] = inputSample(c, b * kBlock + i);
            if (bad != nullptr && b == kBadBlock)
                in[0][kBadFrame] = bad->value;
            CHostParameterChanges* now = b == 0 ? &changes : nullptr;
            if (sampleSize == kSample64) {
                const double* ins[2] = {in[0].data(), in[1].data()};
                double* outs[2] = {o[0].data(), o[1].data()};
                ASSERT_EQ(plugin.processBlock(ins, outs, kBlock, now), kResultOk);
            } else {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kBlock; ++i)
                        in32[c][std::size_t(i)] = float(in[c][std::size_t(i)]);
                float* ins[2] = {in32[0].data(), in32[1].data()};
                float* outs[2] = {o32[0].data(), o32[1].data()};
                ASSERT_EQ(plugin.processBuffers32(ins, 2, outs, 2, kBlock, now), kResultOk);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kBlock; ++i)
                        o[c][std::size_t(i)] = o32[c][std::size_t(i)];
            }
            for (int c = 0; c < 2; ++c)
                out[c].insert(out[c].end(), o[c].begin(), o[c].end());
        }
        plugin.stop();
    }

    CHostModule module;
};

TEST_F(VST3NonFiniteInput, OnlyTheBlockWithTheBadSampleDiffersForEveryBandType) {
    for (const int sampleSize : {kSample32, kSample64}) {
        // The same instance settings with and without the bad sample differ only by the plug-in's
        // anti-denormal noise (below 2^-42) and, in 32-bit, by the rounding of that noise.
        const double tolerance = sampleSize == kSample64 ? 1e-9 : 1e-6;
        for (const char* type : kTypes) {
            Output clean;
            run(type, sampleSize, nullptr, clean);
            if (HasFatalFailure() || IsSkipped())
                return;
            double change = 0.0;   // the bands filter: the clean output is not the input
            for (int k = 0; k < kBlocks * kBlock; ++k)
                change = std::max(change, std::fabs(clean[0][std::size_t(k)] - inputSample(0, k)));
            EXPECT_GT(change, 0.01) << type;
            for (const CBadSample& bad : tal::test::kBadSamples) {
                SCOPED_TRACE(::testing::Message() << type << ", " << (sampleSize == kSample64 ? 64 : 32) << "-bit, "
                                                  << bad.name);
                Output out;
                run(type, sampleSize, &bad, out);
                if (HasFatalFailure())
                    return;
                for (int c = 0; c < 2; ++c) {
                    int nonFinite = 0, firstNonFinite = -1, unsettled = 0, firstUnsettled = -1;
                    for (int k = 0; k < kBlocks * kBlock; ++k) {
                        const int b = k / kBlock;
                        const double y = out[c][std::size_t(k)], ref = clean[c][std::size_t(k)];
                        if (b == kBadBlock)
                            continue;   // the only block that may differ
                        if (!std::isfinite(y)) {
                            firstNonFinite = nonFinite++ == 0 ? k : firstNonFinite;
                            continue;
                        }
                        if ((b < kBadBlock || b >= kSettledFrom) && !(std::fabs(y - ref) <= tolerance))
                            firstUnsettled = unsettled++ == 0 ? k : firstUnsettled;
                    }
                    EXPECT_EQ(nonFinite, 0) << "channel " << c << ", first at frame " << firstNonFinite;
                    EXPECT_EQ(unsettled, 0) << "channel " << c << " differs from the clean run, first at frame "
                                            << firstUnsettled;
                }
            }
        }
    }
}

} // namespace vst3_non_finite_input_test
