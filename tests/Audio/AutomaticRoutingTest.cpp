#include "Audio/AutomaticRouting.h"

#include <gtest/gtest.h>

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

TEST(AutomaticRouting, TheDescriptionsDefaultsAreAutomatic) {
    CRoutingTables t;
    const std::int32_t in[8] = {1, 2, 0, 0, 0, 0, 0, 0}, grouping[8] = {0, 0, 1, 1, 2, 2, 3, 3};
    for (int j = 0; j < 8; ++j) {
        t.inRouting[j] = t.outRouting[j] = in[j];
        t.grouping[j] = grouping[j];
        t.sidechain[j] = j;
    }
    EXPECT_TRUE(isAutomaticRouting(t, 8, true, false));
    EXPECT_TRUE(isAutomaticRouting(t, 8, false, false));
}

// Edits a user makes to an automatic routing: none is automatic any more.
TEST(AutomaticRouting, AnEditedRoutingIsNotAutomatic) {
    struct Edit {
        const char* what;
        int main, sidechain;   // the host configuration of the routing edited
        void (*apply)(CRoutingTables&);
    };
    const Edit edits[] = {
        {"inputs swapped", 2, 0, [](CRoutingTables& t) { t.inRouting[0] = 2, t.inRouting[1] = 1; }},
        {"a gap in the inputs", 6, 0, [](CRoutingTables& t) { t.inRouting[1] = 0; }},
        {"an output switched off", 2, 0, [](CRoutingTables& t) { t.outRouting[1] = 0; }},
        {"an output moved", 2, 0, [](CRoutingTables& t) { t.outRouting[1] = 1; }},
        {"an unrouted channel fed to an output", 2, 0, [](CRoutingTables& t) { t.outRouting[2] = 3; }},
        {"a channel regrouped", 2, 0, [](CRoutingTables& t) { t.grouping[1] = 1; }},
        {"an unrouted channel regrouped", 2, 0, [](CRoutingTables& t) { t.grouping[5] = 0; }},
        {"a side-chain channel output", 2, 2, [](CRoutingTables& t) { t.outRouting[2] = 3; }},
        {"a side-chain channel unmuted", 2, 2, [](CRoutingTables& t) { t.sidechainMute[3] = 0; }},
        {"a gap in the muted run", 2, 2, [](CRoutingTables& t) { t.sidechainMute[4] = 1; }},
        {"a main channel listening elsewhere", 2, 2, [](CRoutingTables& t) { t.sidechain[0] = 3; }},
        {"a listening channel without side chain", 2, 0, [](CRoutingTables& t) { t.sidechain[1] = 0; }},
        {"a muted run that ends before the routed channels", 2, 2,
         [](CRoutingTables& t) { t.inRouting[4] = 5, t.grouping[4] = 0; }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        CRoutingTables t = automaticRouting(8, e.main, e.sidechain, true);
        ASSERT_TRUE(isAutomaticRouting(t, 8, true, true));
        e.apply(t);
        EXPECT_FALSE(isAutomaticRouting(t, 8, true, true));
    }
}

} // namespace
