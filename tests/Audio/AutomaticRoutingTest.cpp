#include "Audio/AutomaticRouting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tal;

using Row = std::vector<std::int32_t>;

Row take(const std::int32_t* elements, int n) { return Row(elements, elements + n); }

struct RoutingCase {
    const char* what;
    int channels, main, sidechain;
    bool run;
    Row in, out, grouping, map, mute;
};

// Host configurations of an instance with eight internal channels (and smaller and larger ones),
// with the routing each gets: which host input reaches which internal channel, which output it
// feeds, the channel groups, and the side chain's mapping and muting.
const RoutingCase kCases[] = {
    {"mono", 8, 1, 0, true, {1, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3},
     {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"stereo", 8, 2, 0, true, {1, 2, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3},
     {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"5.1", 8, 6, 0, true, {1, 2, 3, 4, 5, 6, 0, 0}, {1, 2, 3, 4, 5, 6, 0, 0}, {0, 0, 0, 0, 0, 0, 3, 3},
     {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"7.1", 8, 8, 0, true, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 0, 0, 0, 0, 0},
     {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
    // A stereo side chain after stereo: its channels are inputs only, L and R listen to them.
    {"stereo + stereo side chain", 8, 2, 2, true, {1, 2, 3, 4, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 2, 2, 3, 3}, {2, 3, 2, 3, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 0, 0}},
    // A mono side chain: both main channels listen to it.
    {"stereo + mono side chain", 8, 2, 1, true, {1, 2, 3, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 1, 2, 2, 3, 3}, {2, 2, 2, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0}},
    {"mono + three side-chain channels", 8, 1, 3, true, {1, 2, 3, 4, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 2, 2, 3, 3}, {1, 1, 2, 3, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 0, 0, 0}},
    {"5.1 + stereo side chain", 8, 6, 2, true, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0}, {6, 7, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 1, 1}},
    // More host channels than internal ones: the side chain keeps what fits.
    {"6 + 4 side-chain channels", 8, 6, 4, true, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0}, {6, 7, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 1, 1}},
    {"7.1 + stereo side chain (no room)", 8, 8, 2, true, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8},
     {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
    // Side-chain labels without a muted run (no side chain in the product, or unnamed): every host
    // channel is routed straight through.
    {"stereo + stereo, no run", 8, 2, 2, false, {1, 2, 3, 4, 0, 0, 0, 0}, {1, 2, 3, 4, 0, 0, 0, 0},
     {0, 0, 0, 0, 2, 2, 3, 3}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"stereo on two internal channels", 2, 2, 2, true, {1, 2}, {1, 2}, {0, 0}, {0, 1}, {0, 0}},
    {"mono on one internal channel", 1, 1, 0, true, {1}, {1}, {0}, {0}, {0}},
};

TEST(AutomaticRouting, EachHostConfigurationGetsItsRouting) {
    for (const RoutingCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const CRoutingTables t = automaticRouting(c.channels, c.main, c.sidechain, c.run);
        EXPECT_EQ(take(t.inRouting, c.channels), c.in);
        EXPECT_EQ(take(t.outRouting, c.channels), c.out);
        EXPECT_EQ(take(t.grouping, c.channels), c.grouping);
        EXPECT_EQ(take(t.sidechain, c.channels), c.map);
        EXPECT_EQ(take(t.sidechainMute, c.channels), c.mute);
        // Elements beyond the internal channels stay 0.
        for (int j = c.channels; j < CRoutingTables::kMaxChannels; ++j)
            EXPECT_EQ(t.inRouting[j] | t.outRouting[j] | t.grouping[j] | t.sidechain[j] | t.sidechainMute[j], 0)
                << j;
    }
}

// Every routing the rebuild writes is recognised as automatic again, whatever the configuration it
// was written for, so that the next host configuration rewrites it; with a side-chain run only while
// the labels are known, and without the side chain in the product only when nothing is muted.
TEST(AutomaticRouting, EveryRoutingTheRebuildWritesIsAutomatic) {
    for (int n = 1; n <= CRoutingTables::kMaxChannels; ++n)
        for (int m = 0; m <= n; ++m)
            for (int s = 0; s <= 4 && m + s <= CRoutingTables::kMaxChannels; ++s)
                for (bool run : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << n << " channels, " << m << " + " << s << (run ? " run" : ""));
                    const CRoutingTables t = automaticRouting(n, m, s, run);
                    const bool hasRun = run && s > 0 && m < n;
                    EXPECT_TRUE(isAutomaticRouting(t, n, true, true));
                    EXPECT_EQ(isAutomaticRouting(t, n, true, false), !hasRun);
                    EXPECT_EQ(isAutomaticRouting(t, n, false, false), !hasRun);
                }
}

// Tables of one channel count as they stand in the io parameters, each row with the rule that
// decides it. A row is written from the rules: in-routing reads 1, 2, ..., k and then 0; each
// out-routing equals the channel's in-routing, or is 0 on a channel of the muted run; grouping is 0
// before the first unrouted channel M and i / 2 from it on; with the side chain, the muted channels
// form one unbroken run, which needs the host's labels, its channels listen to themselves and the
// channels j before first = M - count listen to first (a one-channel run), else first + j for
// j < count, else j; without a run every channel listens to itself. Nothing else is looked at.
struct CheckCase {
    const char* rule;
    bool sidechain, labelsKnown;
    const char *in, *out, *grouping, *map, *mute;   // element i of each, blank-separated
    bool automatic;
};

const CheckCase kChecks[] = {
    // Without the side chain in the product: its two parameters are not looked at.
    {"the description's defaults", false, false, "1 2 0 0 0 0 0 0", "1 2 0 0 0 0 0 0", "0 0 1 1 2 2 3 3",
     "5 5 5 5 5 5 5 5", "1 0 1 0 1 0 1 0", true},
    {"every channel routed", false, false, "1 2 3 4", "1 2 3 4", "0 0 0 0", "0 1 2 3", "0 0 0 0", true},
    {"no channel routed: M = 0", false, false, "0 0 0 0", "0 0 0 0", "0 0 1 1", "0 1 2 3", "0 0 0 0", true},
    {"an odd M: grouping 3 / 2 = 1 after it", false, false, "1 2 3 0", "1 2 3 0", "0 0 0 1", "0 1 2 3",
     "0 0 0 0", true},
    {"in-routing starts at 1", false, false, "2 0 0 0", "2 0 0 0", "0 0 1 1", "0 1 2 3", "0 0 0 0", false},
    {"in-routing counts up by one", false, false, "1 3 0 0", "1 3 0 0", "0 0 1 1", "0 1 2 3", "0 0 0 0", false},
    {"nothing routed after the first 0", false, false, "1 0 3 0", "1 0 3 0", "0 0 1 1", "0 1 2 3", "0 0 0 0",
     false},
    {"out-routing equals in-routing", false, false, "1 2 0 0", "2 1 0 0", "0 0 1 1", "0 1 2 3", "0 0 0 0", false},
    {"out-routing 0 only inside a run", false, false, "1 2 0 0", "1 0 0 0", "0 0 1 1", "0 1 2 3", "0 0 0 0",
     false},
    {"an unrouted channel feeds no output", false, false, "1 2 0 0", "1 2 3 0", "0 0 1 1", "0 1 2 3", "0 0 0 0",
     false},
    {"routed channels in group 0", false, false, "1 2 0 0", "1 2 0 0", "0 1 1 1", "0 1 2 3", "0 0 0 0", false},
    {"unrouted channels grouped i / 2", false, false, "1 2 0 0", "1 2 0 0", "0 0 0 1", "0 1 2 3", "0 0 0 0",
     false},
    // With the side chain, without a muted run.
    {"no run: every channel listens to itself", true, false, "1 2 0 0", "1 2 0 0", "0 0 1 1", "0 1 2 3",
     "0 0 0 0", true},
    {"no run: a channel listening elsewhere", true, true, "1 2 0 0", "1 2 0 0", "0 0 1 1", "0 0 2 3", "0 0 0 0",
     false},
    // With a muted run: a stereo side chain after stereo.
    {"stereo and a stereo side chain", true, true, "1 2 3 4 0 0 0 0", "1 2 0 0 0 0 0 0", "0 0 0 0 2 2 3 3",
     "2 3 2 3 0 0 0 0", "0 0 1 1 0 0 0 0", true},
    {"a run needs the host's labels", true, false, "1 2 3 4 0 0 0 0", "1 2 0 0 0 0 0 0", "0 0 0 0 2 2 3 3",
     "2 3 2 3 0 0 0 0", "0 0 1 1 0 0 0 0", false},
    {"a run's channel may also feed its own output", true, true, "1 2 3 4 0 0 0 0", "1 2 3 4 0 0 0 0",
     "0 0 0 0 2 2 3 3", "2 3 2 3 0 0 0 0", "0 0 1 1 0 0 0 0", true},
    {"out-routing 0 outside the run", true, true, "1 2 3 4 0 0 0 0", "1 0 0 0 0 0 0 0", "0 0 0 0 2 2 3 3",
     "2 3 2 3 0 0 0 0", "0 0 1 1 0 0 0 0", false},
    {"a run's channel feeds no other output", true, true, "1 2 3 4 0 0 0 0", "1 2 4 0 0 0 0 0",
     "0 0 0 0 2 2 3 3", "2 3 2 3 0 0 0 0", "0 0 1 1 0 0 0 0", false},
    {"a one-channel run inside the routed channels", true, true, "1 2 0 0", "1 2 0 0", "0 0 1 1", "1 1 2 3",
     "0 1 0 0", true},
    {"the same with a second muted channel: a broken run", true, true, "1 2 0 0", "1 2 0 0", "0 0 1 1",
     "1 1 2 3", "0 1 0 1", false},
    {"a run's channel listens to itself", true, true, "1 2 3 4 0 0 0 0", "1 2 0 0 0 0 0 0", "0 0 0 0 2 2 3 3",
     "2 3 3 3 0 0 0 0", "0 0 1 1 0 0 0 0", false},
    {"main channel j listens to first + j", true, true, "1 2 3 4 0 0 0 0", "1 2 0 0 0 0 0 0",
     "0 0 0 0 2 2 3 3", "3 3 2 3 0 0 0 0", "0 0 1 1 0 0 0 0", false},
    {"channels after the run are not looked at", true, true, "1 2 3 4 0 0 0 0", "1 2 0 0 0 0 0 0",
     "0 0 0 0 2 2 3 3", "2 3 2 3 7 1 4 4", "0 0 1 1 0 0 0 0", true},
    // A one-channel run: every channel before it listens to it.
    {"a mono side chain after stereo", true, true, "1 2 3 0 0 0 0 0", "1 2 0 0 0 0 0 0", "0 0 0 1 2 2 3 3",
     "2 2 2 0 0 0 0 0", "0 0 1 0 0 0 0 0", true},
    {"a one-channel run is listened to by all", true, true, "1 2 3 0 0 0 0 0", "1 2 0 0 0 0 0 0",
     "0 0 0 1 2 2 3 3", "2 1 2 0 0 0 0 0", "0 0 1 0 0 0 0 0", false},
    // A longer run than the channels before it: j < count listens to first + j.
    {"three side-chain channels after mono", true, true, "1 2 3 4 0 0 0 0", "1 0 0 0 0 0 0 0", "0 0 0 0 2 2 3 3",
     "1 1 2 3 0 0 0 0", "0 1 1 1 0 0 0 0", true},
    // The run is not tied to the routed channels: first = M - count may be 0 or lie elsewhere.
    {"a muted first channel whose output is its input", true, true, "1 0 0 0", "1 0 0 0", "0 0 1 1", "0 1 2 3",
     "1 0 0 0", true},
    {"a muted first channel without output", true, true, "1 0 0 0", "0 0 0 0", "0 0 1 1", "0 1 2 3", "1 0 0 0",
     true},
    {"a run among the unrouted channels", true, true, "1 2 0 0", "1 2 0 0", "0 0 1 1", "0 1 2 3", "0 0 1 1",
     true},
    {"a run among the unrouted channels: first = 0, so no channel's map before it is looked at", true, true,
     "1 2 0 0", "1 2 0 0", "0 0 1 1", "1 1 2 3", "0 0 1 1", true},
    {"a run longer than the routed channels: first = 1 - 3 < 0", true, true, "1 0 0 0", "1 0 0 0", "0 0 1 1",
     "0 1 2 3", "0 1 1 1", true},
    {"a run among the unrouted channels: its channels listen to themselves", true, true, "1 2 0 0", "1 2 0 0",
     "0 0 1 1", "0 1 3 3", "0 0 1 1", false},
};

// The elements of a blank-separated row.
std::vector<std::int32_t> elements(const char* text) {
    std::vector<std::int32_t> out;
    std::istringstream in(text);
    for (std::int32_t v = 0; in >> v;)
        out.push_back(v);
    return out;
}

TEST(AutomaticRouting, TheCheckFollowsItsRules) {
    for (const CheckCase& c : kChecks) {
        SCOPED_TRACE(c.rule);
        const char* const texts[] = {c.in, c.out, c.grouping, c.map, c.mute};
        CRoutingTables t;
        std::int32_t* const rows[] = {t.inRouting, t.outRouting, t.grouping, t.sidechain, t.sidechainMute};
        const std::size_t n = elements(c.in).size();
        for (int r = 0; r < 5; ++r) {
            const std::vector<std::int32_t> row = elements(texts[r]);
            ASSERT_EQ(row.size(), n) << r;
            std::copy(row.begin(), row.end(), rows[r]);
        }
        EXPECT_EQ(isAutomaticRouting(t, int(n), c.sidechain, c.labelsKnown), c.automatic);
    }
}

} // namespace
