#pragma once
#include <cstdint>

namespace tal {

// The channel routing an instance writes into its io parameters while the user has not changed
// it: every host channel routed to the internal channel of its number, the side-chain channels
// (when the product uses a side chain and the host named them) after the main ones and kept from
// the outputs. The rebuild for a host configuration writes these tables; the check whether a
// routing is still an automatic one reads them. Plain values; any thread.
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

// Whether tables, for their first channels elements, still look as the rebuild leaves them, so
// that a new host configuration may rewrite them: in-routing 1, 2, ..., k and then 0; each
// out-routing equal to the channel's in-routing; grouping 0 for the routed channels and i / 2 from
// the first unrouted one on. With sidechain, the channels whose mute is set form one unbroken run,
// which needs labelsKnown: a channel of the run may also have out-routing 0, the run's channels
// listen to themselves, and the channels before the side chain (taken as the run's count of
// channels before the first unrouted one) listen to its channels in turn (all to the one of a
// one-channel run); without a run, every channel listens to itself. Nothing else is looked at: a
// routing the user edited elsewhere still counts as automatic. Any thread; allocates nothing.
bool isAutomaticRouting(const CRoutingTables& tables, int channels, bool sidechain, bool labelsKnown) noexcept;

} // namespace tal
