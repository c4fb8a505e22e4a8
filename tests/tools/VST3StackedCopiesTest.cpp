// What a state calls for is made when the state is set, on the main thread, and the audio thread
// runs it from its first block: the copies of bands and channel groups an instance did not have are
// no longer made ahead for the most bands and every group, so these tests check that loading such
// a state while processing filters with all of it at once, making no heap call on the audio thread.
#include "CHostModule.h"
#include "RealtimeHost.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace delmaro_test;

constexpr int kFrames = 512;
const std::string kEq = "audio.modMain.modDelmaro.eq-params.";

// 32 bands: every band off but the last, a 48 dB low-pass at 100 Hz.
std::vector<std::uint8_t> withLastOfThirtyTwoBandsALowPass(const std::vector<std::uint8_t>& state) {
    std::vector<double> mode(32, 0.0), freq(32, 1000.0), gain(32, 1.0), bw(32, 1.0);
    mode[31] = 7.0;   // Lo-pass 48
    freq[31] = 100.0;
    std::vector<std::uint8_t> out = withStoredValues(state, kEq + "band-count", {32.0});
    for (const auto& [name, values] : {std::pair{"mode", &mode}, {"freq", &freq}, {"gain", &gain}, {"bw", &bw}})
        out = withStoredValues(out, kEq + name, *values);
    return out;
}

// One block of noise on the audio thread: the heap calls it made and each channel's output level
// against the input's (root mean square).
struct CBlockLevels {
    long heapCalls = 0;
    double ratio[2] = {0.0, 0.0};
};
CBlockLevels runNoiseBlock(CAudioThread& audio, CHostPlugin& plugin, std::uint32_t& seed) {
    std::vector<double> in(kFrames), outL(kFrames), outR(kFrames);
    for (double& x : in) {
        seed = seed * 1664525u + 1013904223u;
        x = double(std::int32_t(seed)) / 4294967296.0;
    }
    const double* ins[2] = {in.data(), in.data()};
    double* outs[2] = {outL.data(), outR.data()};
    const CBlockProbe probe = processProbed(audio, plugin, ins, outs, kFrames, nullptr);
    CBlockLevels levels;
    levels.heapCalls = probe.accepted ? probe.counts.heapCalls : -1;
    const auto rms = [](const std::vector<double>& v) {
        double sum = 0.0;
        for (double x : v)
            sum += x * x;
        return std::sqrt(sum / double(v.size()));
    };
    levels.ratio[0] = rms(outL) / rms(in);
    levels.ratio[1] = rms(outR) / rms(in);
    return levels;
}

// Started with the shipped eight bands (all off), the instance loads a state of 32 bands whose last
// one is a steep low-pass: the first block after the load is filtered by it on both channels; then
// a state that puts the second channel in a channel group of its own, never used before: that
// group's chain of 32 bands filters from the first block too.
TEST(VST3StackedCopies, AStateWithMoreBandsOrANewGroupRunsWhollyFromTheFirstBlock) {
    loadUnwinder();
    CHostModule module;
    ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
    CAudioThread audio;
    CHostPlugin plugin;
    ASSERT_EQ(plugin.create(module.factory()), "");
    ASSERT_EQ(plugin.start(48000.0, kFrames, kSample64, 2, 2), "");
    std::vector<std::uint8_t> state;
    ASSERT_EQ(plugin.saveState(state), kResultOk);
    std::uint32_t seed = 7;
    for (int b = 0; b < 4; ++b) {
        const CBlockLevels open = runNoiseBlock(audio, plugin, seed);
        EXPECT_NEAR(open.ratio[0], 1.0, 1e-6);   // every band off: the input passes
    }
    state = withLastOfThirtyTwoBandsALowPass(state);
    ASSERT_FALSE(state.empty());
    ASSERT_EQ(plugin.loadState(state), kResultOk);
    CBlockLevels first = runNoiseBlock(audio, plugin, seed);
    EXPECT_EQ(first.heapCalls, 0);
    EXPECT_LT(first.ratio[0], 0.2);
    EXPECT_LT(first.ratio[1], 0.2);
    state = withStoredValues(state, "audio.modMain.io-params.grouping", {0, 5, 1, 1, 2, 2, 3, 3});
    ASSERT_FALSE(state.empty());
    ASSERT_EQ(plugin.loadState(state), kResultOk);
    first = runNoiseBlock(audio, plugin, seed);
    EXPECT_EQ(first.heapCalls, 0);
    EXPECT_LT(first.ratio[0], 0.2);
    EXPECT_LT(first.ratio[1], 0.2);   // group 5's own copies of the 32 bands
    plugin.stop();
}

} // namespace
