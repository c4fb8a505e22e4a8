#pragma once
#include <random>
#include <vector>

// Signals for audio tests, shared by the test files so that they can share a unity batch.
namespace tal::test {

// The sample rate of the tests that do not vary it, in Hz.
inline constexpr double kFs = 48000.0;

// n samples of uniform noise in [-1, 1) from a fixed seed (the same seed gives the same samples).
inline std::vector<double> noiseSignal(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v)
        x = dist(rng);
    return v;
}

} // namespace tal::test
