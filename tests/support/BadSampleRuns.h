#pragma once
// Runs of a filter over input with one bad sample (a NaN or an infinity) in one block, and the
// check that the filter recovers: the blocks before the bad one are those of a clean run bit for
// bit, every later sample is finite, and once the filter has settled the output is the clean run's.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tal::test {

struct CBadSample {
    const char* name;
    double value;
};
inline const CBadSample kBadSamples[] = {{"NaN", std::numeric_limits<double>::quiet_NaN()},
                                         {"+inf", std::numeric_limits<double>::infinity()},
                                         {"-inf", -std::numeric_limits<double>::infinity()}};

// The runs' blocks: 200 blocks of 64 frames; the bad sample at frame 17 of block 4; from block 100
// on (over 6000 frames later, hundreds of the test filters' time constants) the filter has settled.
inline constexpr int kBadRunBlock = 64;
inline constexpr int kBadRunBlocks = 200;
inline constexpr int kBadRunFrames = kBadRunBlock * kBadRunBlocks;
inline constexpr int kBadBlock = 4;
inline constexpr int kBadFrame = kBadBlock * kBadRunBlock + 17;
inline constexpr int kSettledBlock = 100;

// x with the bad value at kBadFrame.
inline std::vector<double> withBadSample(std::vector<double> x, double bad) {
    x[std::size_t(kBadFrame)] = bad;
    return x;
}

// The recovery check of a run's output against the clean run's (same length, blocks of
// kBadRunBlock frames). tolerance: the largest difference allowed once settled.
inline void expectRecovered(const std::vector<double>& out, const std::vector<double>& clean, double tolerance) {
    ASSERT_EQ(out.size(), clean.size());
    int changedBefore = 0, nonFinite = 0, firstNonFinite = -1, unsettled = 0, firstUnsettled = -1;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const int block = int(k) / kBadRunBlock;
        if (block < kBadBlock) {
            changedBefore += std::memcmp(&out[k], &clean[k], sizeof(double)) != 0;
        } else if (block > kBadBlock && !std::isfinite(out[k])) {
            firstNonFinite = nonFinite++ == 0 ? int(k) : firstNonFinite;
        } else if (block >= kSettledBlock && !(std::fabs(out[k] - clean[k]) <= tolerance)) {
            firstUnsettled = unsettled++ == 0 ? int(k) : firstUnsettled;
        }
    }
    EXPECT_EQ(changedBefore, 0) << "samples before the bad block differ from the clean run";
    EXPECT_EQ(nonFinite, 0) << "non-finite samples after the bad block, the first at frame " << firstNonFinite;
    EXPECT_EQ(unsettled, 0) << "settled samples that differ from the clean run, the first at frame " << firstUnsettled;
}

} // namespace tal::test
