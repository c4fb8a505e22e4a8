#pragma once
#include <cstdint>

namespace tal {

// The channel routing an instance writes into its io parameters while the user has not changed
// it: every host channel routed to the internal channel of its number, the side-chain channels
// (when the product uses a side chain and the host named them) after the main ones and kept from
// the outputs. One computation serves both the rebuild for a host configuration and the check
// whether a routing is still an automatic one. Plain values; any thread.
struct CRoutingTables {
    static constexpr int kMaxChannels = 16;
    // Element i of each parameter, for internal channel i below the internal channel count (0
    // beyond it).
    std::int32_t inRouting[kMaxChannels] = {};       // host input feeding channel i, from 1; 0: none
    std::int32_t outRouting[kMaxChannels] = {};      // host output channel i feeds, from 1; 0: none
    std::int32_t grouping[kMaxChannels] = {};        // channel group of channel i
    std::int32_t sidechain[kMaxChannels] = {};       // side-chain channel that channel i listens to
    std::int32_t sidechainMute[kMaxChannels] = {};   // 1: channel i is a side-chain input, not output
};

// The automatic routing of channels internal channels (1 to 16) for a host with main channels
// followed by sidechain channels (together at most 16; channels beyond the internal ones are not
// routed). With sidechainRun (the product uses a side chain and the host named its channels) the
// side-chain channels that fit become a muted run after the main ones, which every main channel
// listens to; otherwise every channel listens to itself and nothing is muted.
CRoutingTables automaticRouting(int channels, int main, int sidechain, bool sidechainRun) noexcept;

// Whether tables hold, for their first channels elements, the automatic routing of some host
// configuration: in-routing 1, 2, ..., k and then 0, and everything else as automaticRouting
// gives it for k host channels (with sidechain, also the side-chain parameters, where a muted run
// counts only when labelsKnown). A routing the user edited is not automatic.
bool isAutomaticRouting(const CRoutingTables& tables, int channels, bool sidechain, bool labelsKnown) noexcept;

} // namespace tal
