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
    int routed = 0;
    while (routed < n && tables.inRouting[routed] == routed + 1)
        ++routed;
    int runFirst = 0, runCount = 0;
    if (sidechain) {
        while (runFirst < n && tables.sidechainMute[runFirst] == 0)
            ++runFirst;
        while (runFirst + runCount < n && tables.sidechainMute[runFirst + runCount] != 0)
            ++runCount;
        if (runCount > 0 && (!labelsKnown || runFirst >= routed))
            return false;
    }
    // The host configuration the tables would come from: the routed channels, of which the muted
    // run the side chain's.
    const int main = runCount > 0 ? runFirst : routed;
    const CRoutingTables expected = automaticRouting(n, main, routed - main, runCount > 0);
    for (int j = 0; j < n; ++j) {
        if (tables.inRouting[j] != expected.inRouting[j] || tables.outRouting[j] != expected.outRouting[j] ||
            tables.grouping[j] != expected.grouping[j])
            return false;
        if (sidechain && (tables.sidechain[j] != expected.sidechain[j] ||
                          tables.sidechainMute[j] != expected.sidechainMute[j]))
            return false;
    }
    return true;
}

} // namespace tal
