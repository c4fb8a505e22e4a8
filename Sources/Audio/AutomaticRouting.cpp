#include "Audio/AutomaticRouting.h"

#include <algorithm>

namespace tal {

CRoutingTables automaticRouting(int channels, int main, int sidechain, bool sidechainRun) noexcept {
    constexpr int kMax = CRoutingTables::kMaxChannels;
    CRoutingTables tables;
    const int n = std::clamp(channels, 0, kMax);
    main = std::clamp(main, 0, kMax);
    const int total = std::min(main + std::max(sidechain, 0), kMax);
    // The side-chain channels that fit, main to last - 1, are the muted run.
    const bool run = sidechainRun && total > main && main < n;
    const int last = run ? std::min(n, total) : main;
    for (int j = 0; j < n; ++j) {
        const bool routed = j < total;
        const bool muted = run && j >= main && j < last;
        tables.inRouting[j] = routed ? j + 1 : 0;
        tables.outRouting[j] = routed && !muted ? j + 1 : 0;
        tables.grouping[j] = routed ? 0 : j / 2;
        tables.sidechainMute[j] = muted ? 1 : 0;
        // Main channel j listens to side-chain channel j of the run while the run has one, to the
        // single channel of a one-channel run; the run's channels and the rest to themselves.
        if (!run || muted)
            tables.sidechain[j] = j;
        else if (j >= last)
            tables.sidechain[j] = 0;
        else if (last - 1 == main)
            tables.sidechain[j] = main;
        else
            tables.sidechain[j] = j <= last - 1 - main ? main + j : j;
    }
    return tables;
}

bool isAutomaticRouting(const CRoutingTables& tables, int channels, bool sidechain, bool labelsKnown) noexcept {
    const int n = std::clamp(channels, 0, CRoutingTables::kMaxChannels);
    // The muted channels: one unbroken run (the side-chain channels), named by the host; without
    // one, every channel listens to itself.
    int runFirst = 0, runCount = 0;
    if (sidechain) {
        while (runFirst < n && tables.sidechainMute[runFirst] == 0)
            ++runFirst;
        while (runFirst + runCount < n && tables.sidechainMute[runFirst + runCount] != 0)
            ++runCount;
        for (int i = runFirst + runCount; i < n; ++i)
            if (tables.sidechainMute[i] != 0)
                return false;
        if (runCount > 0 && !labelsKnown)
            return false;
        if (runCount == 0)
            for (int i = 0; i < n; ++i)
                if (tables.sidechain[i] != i)
                    return false;
    }
    const auto inRun = [&](int i) { return i >= runFirst && i < runFirst + runCount; };
    // In-routing 1, 2, ..., k, then 0; each channel's output is its input, or none for a channel of
    // the muted run.
    int expected = 1, firstUnrouted = n;
    for (int i = 0; i < n; ++i) {
        const std::int32_t r = tables.inRouting[i];
        if (expected > 0 && r == expected) {
            ++expected;
        } else if (r == 0) {
            if (expected > 0)
                firstUnrouted = i;
            expected = 0;
        } else {
            return false;
        }
        if (tables.outRouting[i] != r && !(tables.outRouting[i] == 0 && inRun(i)))
            return false;
    }
    // The routed channels in group 0, the rest in pairs.
    for (int i = 0; i < n; ++i)
        if (tables.grouping[i] != (i < firstUnrouted ? 0 : i / 2))
            return false;
    if (runCount > 0) {
        // The run's channels listen to themselves; the channels before the side chain (taken to end
        // at the first unrouted channel) listen to its channels in turn, or all to a single one.
        const int first = firstUnrouted - runCount;
        for (int j = runFirst; j < runFirst + runCount; ++j)
            if (tables.sidechain[j] != j)
                return false;
        for (int j = 0; j < first; ++j)
            if (tables.sidechain[j] != (runCount == 1 ? first : j < runCount ? first + j : j))
                return false;
    }
    return true;
}

} // namespace tal
