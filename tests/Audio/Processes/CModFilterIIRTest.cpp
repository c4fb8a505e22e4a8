#include "Audio/Processes/CModFilterIIR.h"

#include "Audio/Filters/CAudioFilterBypassGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterMagnusGen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Audio/Filters/FilterCreators.h"
#include "Audio/Processes/CAudioProcessStack.h"
#include "support/BiquadLevels.h"
#include "support/FilterTestSupport.h"
#include "support/ParamChangeHelpers.h"
#include "support/TerminalTestSupport.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace tal {
namespace {

using Signal = std::vector<std::vector<double>>;
using test::kFs;

// Frames [at, at + n) of a signal channel.
std::vector<double> framesOf(const std::vector<double>& x, int at, int n) {
    return std::vector<double>(x.begin() + at, x.begin() + at + n);
}

// Appends a block's channels to the channels of a signal.
void append(Signal& to, const Signal& block) {
    for (std::size_t c = 0; c < block.size() && c < to.size(); ++c)
        to[c].insert(to[c].end(), block[c].begin(), block[c].end());
}

// The parameter defaults of a band definition ("," separates the elements of stacked copies) and
// the copy count of a stacked definition (null: not stacked).
struct BandValues {
    const char* index = "1";
    const char* freq = "1000";
    const char* gain = "2";
    const char* stackCount = nullptr;
};

// Hands every design to another designer and counts the designs.
class CCountingGen final : public CAudioFilterGen {
public:
    explicit CCountingGen(const CAudioFilterGen& inner) : mInner(inner) {}
    void designStage(CAudioFilterStageList& stages, const CAudioFilterValues& values, CDCDAWContext* context,
                     double sampleRate) const noexcept override {
        ++designs;
        mInner.designStage(stages, values, context, sampleRate);
    }
    mutable int designs = 0;

private:
    const CAudioFilterGen& mInner;
};

// One equaliser band as the product describes it: mode 1 is the corrected peaking filter.
struct Band {
    CAudioFilterBypassGen bypass;
    CAudioFilterMagnusGen magnus;
    CAudioFilterSerialGen peak;
    CCountingGen countedPeak{peak};
    test::CProcessTestGraph graph;
    CAudioProcessBase* band = nullptr;
    CAudioProcessConnection* input = nullptr;

    explicit Band(int channels, BandValues values = {}) {
        static const int registered = CCreatorRegistry::instance().registerTable(kFilterCreatorTable);
        (void)registered;
        magnus.configure(1);
        peak.addItem({&magnus, {1.0, 1.0, 0.924825}, {}});
        CObject* filters = nullptr;
        EXPECT_EQ(takeMessage(graph.tree.audio()->addChild(filters, CString("audio:fltgen-array"), CString("filters"),
                                                           false)),
                  "");
        auto* array = dynamic_cast<CAudioFilterGenArray*>(filters);
        array->setGen(0, &bypass);
        array->setGen(1, &countedPeak);
        CAudioProcessDefBase* def =
            values.stackCount == nullptr
                ? graph.define("audio:modFilterIIR", "modFilter", {{"gen-array", "^filters"}, {"xfade-length", "0.015"}})
                : graph.define("audio:modFilterIIR", "modFilter",
                               {{"gen-array", "^filters"},
                                {"xfade-length", "0.015"},
                                {"is-stacked", "true"},
                                {"stack-param", "count"}});
        graph.alloc(def, 0, "index", {{"is-smooth-update", "true"}});
        graph.alloc(def, 1, "freq");
        graph.alloc(def, 2, "gain");
        graph.alloc(def, 3, "bw");
        graph.param(def, "index", values.index);
        graph.param(def, "freq", values.freq);
        graph.param(def, "gain", values.gain);
        graph.param(def, "bw", "1");
        if (values.stackCount != nullptr)
            graph.param(def, "count", values.stackCount);
        graph.finish(def);
        band = graph.make(def, "plugin.modFilter");
        if (band != nullptr)
            input = graph.host.attach(*band, channels, kFs);
    }
};

TEST(CModFilterIIR, PeakingBandDoublesItsCentreAndKeepsDC) {
    Band b(2);
    ASSERT_NE(b.band, nullptr);
    const Signal o = b.graph.runBlocks(*b.band, b.input,
                                      {test::testSine(24000, 1000.0, kFs), std::vector<double>(24000, 1.0)}, 512);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_NEAR(test::sineAmplitude(o[0], 12000, 1000.0, kFs), 2.0, 1e-6);
    EXPECT_NEAR(o[1].back(), 1.0, 1e-9);
}

TEST(CModFilterIIR, StereoPairsGiveTheChannelsResultsOneByOne) {
    // Both channels of one band run side by side; a band of one channel runs alone.
    Band stereo(2), left(1), right(1);
    const std::vector<double> l = test::testNoise(6000, 1), r = test::testNoise(6000, 2);
    const Signal both = stereo.graph.runBlocks(*stereo.band, stereo.input, {l, r}, 500);
    EXPECT_EQ(both[0], left.graph.runBlocks(*left.band, left.input, {l}, 500)[0]);
    EXPECT_EQ(both[1], right.graph.runBlocks(*right.band, right.input, {r}, 500)[0]);
}

// The two channels of a band read the same values: each change designs once for both, through
// frequency moves every few blocks (chains of morphs) and a switch of type away and back (the
// fresh modules of the crossfade design too), and each channel's output stays bit for bit that of
// a band of one channel.
TEST(CModFilterIIR, ChannelsOfABandShareEachDesignAndMatchTheChannelsRunApart) {
    Band stereo(2), left(1), right(1);
    const int total = 12800, block = 64;
    const std::vector<double> l = test::testNoise(total, 21), r = test::testNoise(total, 22);
    Signal out(2), refL(1), refR(1);
    for (int at = 0, k = 0; at < total; at += block, ++k) {
        int changes = 0;
        if (k % 4 == 1 && k < 120) {
            for (Band* b : {&stereo, &left, &right})
                b->graph.set("plugin.modFilter.freq", 400.0 * std::pow(2.0, k / 40.0));
            changes = 1;
        }
        if (k == 150 || k == 170) {   // away to the bypass designer and back to the peak
            for (Band* b : {&stereo, &left, &right})
                b->graph.set("plugin.modFilter.index", k == 150 ? 0.0 : 1.0);
            changes = k == 170 ? 1 : 0;
        }
        const int before[3] = {stereo.countedPeak.designs, left.countedPeak.designs, right.countedPeak.designs};
        auto part = [&](const std::vector<double>& x) {
            return std::vector<double>(x.begin() + at, x.begin() + at + block);
        };
        const Signal o = stereo.graph.run(*stereo.band, stereo.input, {part(l), part(r)});
        const Signal ol = left.graph.run(*left.band, left.input, {part(l)});
        const Signal orr = right.graph.run(*right.band, right.input, {part(r)});
        if (k > 0) {
            EXPECT_EQ(stereo.countedPeak.designs - before[0], changes) << "block " << k;
            EXPECT_EQ(left.countedPeak.designs - before[1], changes) << "block " << k;
            EXPECT_EQ(right.countedPeak.designs - before[2], changes) << "block " << k;
        }
        out[0].insert(out[0].end(), o[0].begin(), o[0].end());
        out[1].insert(out[1].end(), o[1].begin(), o[1].end());
        refL[0].insert(refL[0].end(), ol[0].begin(), ol[0].end());
        refR[0].insert(refR[0].end(), orr[0].begin(), orr[0].end());
    }
    EXPECT_EQ(std::memcmp(out[0].data(), refL[0].data(), out[0].size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(out[1].data(), refR[0].data(), out[1].size() * sizeof(double)), 0);
    EXPECT_NE(out[0], l);
}

TEST(CModFilterIIR, ModeChangeCrossfadesToThePassThrough) {
    Band b(1);
    const std::vector<double> in = test::testNoise(4096, 4);
    b.graph.runBlocks(*b.band, b.input, {in}, 512);
    b.graph.set("plugin.modFilter.index", 0.0);   // bypass designer, smooth: 15 ms crossfade
    const Signal o = b.graph.runBlocks(*b.band, b.input, {in}, 512);
    // After the fade the band passes its input untouched.
    for (std::size_t k = 720; k < in.size(); ++k)
        ASSERT_EQ(o[0][k], in[k]) << k;
    EXPECT_NE(o[0][100], in[100]);
}

// A band switched off hands its input blocks on without running its modules, and switching it on
// and off again mid-stream (crossfades) runs the modules again while they have work. Every block
// of the stereo band equals the channels run apart, the switched-off stretches equal the input
// bit for bit, and steady blocks of the switched-off band take no new blocks from the pool (the
// blocks' uses are handed on as the modules would hand them on).
TEST(CModFilterIIR, BandSwitchedOffHandsItsBlocksOnAndSwitchesBackMidStream) {
    Band stereo(2, {"0"}), left(1, {"0"}), right(1, {"0"});
    const int total = 30000;
    const std::vector<double> l = test::testNoise(total, 31), r = test::testNoise(total, 32);
    Signal out(2), refL(1), refR(1);
    std::vector<bool> passing;
    std::vector<int> starts;
    for (int at = 0, k = 0; at < total; ++k) {
        const int n = std::min(total - at, k % 3 == 0 ? 512 : k % 3 == 1 ? 7 : 1);
        if (k == 20 || k == 90) {   // on (a crossfade to the peak), then off again
            for (Band* b : {&stereo, &left, &right})
                b->graph.set("plugin.modFilter.index", k == 20 ? 1.0 : 0.0);
        }
        const std::int64_t made = stereo.graph.daw.blockPool().madeBlocks();
        append(out, stereo.graph.run(*stereo.band, stereo.input, {framesOf(l, at, n), framesOf(r, at, n)}));
        append(refL, left.graph.run(*left.band, left.input, {framesOf(l, at, n)}));
        append(refR, right.graph.run(*right.band, right.input, {framesOf(r, at, n)}));
        const bool passes = dynamic_cast<CModFilterIIR*>(stereo.band)->passesInputsOn();
        if (passes && k > 2) {
            EXPECT_EQ(stereo.graph.daw.blockPool().madeBlocks(), made) << "block " << k;
        }
        passing.push_back(passes);
        starts.push_back(at);
        at += n;
    }
    EXPECT_EQ(std::memcmp(out[0].data(), refL[0].data(), out[0].size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(out[1].data(), refR[0].data(), out[1].size() * sizeof(double)), 0);
    // Off from the start, filtering from block 20 (crossfade first), off again after block 90's
    // 15 ms crossfade.
    EXPECT_TRUE(passing[5]);
    EXPECT_FALSE(passing[21]);
    EXPECT_FALSE(passing[60]);
    EXPECT_FALSE(passing[91]);
    EXPECT_TRUE(passing.back());
    for (int i = 0; i < starts[20]; ++i)
        ASSERT_EQ(out[0][std::size_t(i)], l[std::size_t(i)]) << i;
    for (std::size_t i = std::size_t(starts[90]) + 720 + 1024; i < out[0].size(); ++i)
        ASSERT_EQ(out[1][i], r[i]) << i;
    bool filtered = false;
    for (int i = starts[21]; i < starts[90]; ++i)
        filtered = filtered || out[0][std::size_t(i)] != l[std::size_t(i)];
    EXPECT_TRUE(filtered);
}

// Four bands in series, stacked as the product stacks its bands: band 0 peaks at 300 Hz, band 1
// at 1 kHz, band 2 is off (bypass designer), band 3 peaks at 9 kHz.
struct BandStack : Band {
    CAudioProcessStack* stack = nullptr;

    explicit BandStack(int channels, const char* modes = "1,1,0,1")
        : Band(channels, {modes, "300,1000,3000,9000", "2,0.5,2,3", "4"}) {
        stack = dynamic_cast<CAudioProcessStack*>(band);
    }
    CModFilterIIR* level(int l) const { return dynamic_cast<CModFilterIIR*>(stack->copy(0, l, 0)); }
    // Every band's value of a parameter at once (one element per band), as host automation of
    // several bands delivers it within one block.
    void setBands(const char* fullName, const std::vector<double>& values) {
        CAudioParam* param = graph.collector.findParam(CString(fullName));
        ASSERT_NE(param, nullptr) << fullName;
        param->applyChange(floatChange(0, 0, values), nullptr, CAudioParamContext{});
        graph.deliver();
    }
};

// A stereo stack of bands and the same stack for each channel alone, fed the same noise: the
// stereo stack's channels must equal the channels run apart.
struct StacksApart {
    BandStack stereo, left, right;
    std::vector<double> l, r;
    Signal out = Signal(2), refL = Signal(1), refR = Signal(1);

    StacksApart(const char* modes, int total, int seed)
        : stereo(2, modes), left(1, modes), right(1, modes), l(test::testNoise(total, seed)),
          r(test::testNoise(total, seed + 1)) {}
    // Frames [at, at + n) through the three stacks.
    void run(int at, int n) {
        append(out, stereo.graph.run(*stereo.stack, stereo.input, {framesOf(l, at, n), framesOf(r, at, n)}));
        append(refL, left.graph.run(*left.stack, left.input, {framesOf(l, at, n)}));
        append(refR, right.graph.run(*right.stack, right.input, {framesOf(r, at, n)}));
    }
    void set(const char* fullName, double value) {
        for (BandStack* s : {&stereo, &left, &right})
            s->graph.set(fullName, value);
    }
    void setBands(const char* fullName, const std::vector<double>& values) {
        for (BandStack* s : {&stereo, &left, &right})
            s->setBands(fullName, values);
    }
    void expectChannelsRunApart() const {
        ASSERT_EQ(out[0].size(), refL[0].size());
        EXPECT_EQ(std::memcmp(out[0].data(), refL[0].data(), out[0].size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(out[1].data(), refR[0].data(), out[1].size() * sizeof(double)), 0);
    }
};

// The stereo bands of a stack run as one side-by-side cascade, steady or morphing; a band that
// crossfades runs alone and the rest chain around it. Every block equals the channels run apart
// (one channel never chains), bit for bit, through blocks of 512, 7 and 1 frames, frequency moves
// of the first band, of every band at once and of the last band alone (morphs, the later bands'
// updates run when the chain reaches them), the first band's switch to bypass and the second
// band's switch of type (crossfades). On every instruction-set level of the cascade this
// processor has.
class CModFilterIIRChain : public test::CBiquadLevelTest {};

TEST_P(CModFilterIIRChain, BandsInSeriesChainAndMatchTheChannelsRunApart) {
    BandStack stereo(2), left(1), right(1);
    ASSERT_NE(stereo.stack, nullptr);
    const int total = 60000;
    const std::vector<double> l = test::testNoise(total, 11), r = test::testNoise(total, 12);
    Signal out(2), refL(1), refR(1);
    int at = 0, block = 0;
    std::vector<bool> chained;       // per block: bands 1 to 3 took chained blocks
    std::vector<bool> tailChained;   // per block: bands 2 and 3 took chained blocks
    while (at < total) {
        const int n = std::min(total - at, block < 6 ? 512 : block < 60 ? 7 : block < 100 ? 1 : 512);
        if (block == 8 || block == 130) {   // band 0 moves: a 25 ms morph
            for (BandStack* s : {&stereo, &left, &right})
                s->graph.set("plugin.modFilter.freq", block == 8 ? 500.0 : 250.0);
        }
        if (block == 20 || block == 105) {   // every band moves, then the last band alone
            const std::vector<double> freqs = {520.0, 1100.0, 3000.0, block == 20 ? 9500.0 : 8000.0};
            for (BandStack* s : {&stereo, &left, &right})
                s->setBands("plugin.modFilter.freq", freqs);
        }
        if (block == 140) {   // band 0 switches to bypass: a 15 ms crossfade
            for (BandStack* s : {&stereo, &left, &right})
                s->graph.set("plugin.modFilter.index", 0.0);
        }
        if (block == 160) {   // band 1 switches to bypass too: its crossfade breaks the chain
            for (BandStack* s : {&stereo, &left, &right})
                s->setBands("plugin.modFilter.index", {0.0, 0.0, 0.0, 1.0});
        }
        auto part = [&](const std::vector<double>& x) {
            return std::vector<double>(x.begin() + at, x.begin() + at + n);
        };
        const Signal o = stereo.graph.run(*stereo.stack, stereo.input, {part(l), part(r)});
        const Signal ol = left.graph.run(*left.stack, left.input, {part(l)});
        const Signal orr = right.graph.run(*right.stack, right.input, {part(r)});
        ASSERT_EQ(stereo.stack->levelCount(0), 4);
        out[0].insert(out[0].end(), o[0].begin(), o[0].end());
        out[1].insert(out[1].end(), o[1].begin(), o[1].end());
        refL[0].insert(refL[0].end(), ol[0].begin(), ol[0].end());
        refR[0].insert(refR[0].end(), orr[0].begin(), orr[0].end());
        chained.push_back(stereo.level(1)->ranInChain() && stereo.level(2)->ranInChain() && stereo.level(3)->ranInChain());
        tailChained.push_back(stereo.level(2)->ranInChain() && stereo.level(3)->ranInChain());
        EXPECT_FALSE(stereo.level(0)->ranInChain());
        EXPECT_FALSE(left.level(3)->ranInChain());
        at += n;
        ++block;
    }
    ASSERT_EQ(out[0].size(), refL[0].size());
    EXPECT_EQ(std::memcmp(out[0].data(), refL[0].data(), out[0].size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(out[1].data(), refR[0].data(), out[1].size() * sizeof(double)), 0);
    EXPECT_NE(out[0], l);
    // Steady or morphing, the whole stack is one chain: while band 0 morphs (from block 8), while
    // every band morphs (from block 20) and in the block where band 3's change arrives (105).
    // While band 0 crossfades to bypass (from block 140) nothing chains; afterwards band 0 has no
    // stage and passes its input on, and band 1 heads the chain of the rest, until band 1
    // crossfades (from block 160; afterwards band 3 alone has a stage, and one stage gains nothing
    // from a chain).
    ASSERT_GT(chained.size(), 200u);
    EXPECT_TRUE(chained[2]);
    EXPECT_TRUE(chained[10]);
    EXPECT_TRUE(chained[20]);
    EXPECT_TRUE(chained[21]);
    EXPECT_TRUE(chained[105]);
    EXPECT_FALSE(chained[141]);
    EXPECT_FALSE(chained[150]);
    EXPECT_TRUE(tailChained[150]);
    EXPECT_FALSE(chained[160]);
    EXPECT_FALSE(tailChained[160]);
}

// The first band keeps the chain it found while nothing changes; bands removed from and added to
// the stack mid-stream (four, three, four, two, four: a band made anew may take a removed band's
// address) make it find the chain again. Every block equals the channels run apart, bit for bit,
// and after each change the remaining bands chain again.
TEST_P(CModFilterIIRChain, ChainsFollowBandsAddedAndRemovedMidStream) {
    StacksApart s("1,1,1,1", 40000, 61);
    ASSERT_NE(s.stereo.stack, nullptr);
    struct Count {
        int block;
        double count;
    };
    const Count counts[] = {{12, 3.0}, {30, 4.0}, {48, 2.0}, {66, 4.0}};
    std::vector<int> chainedBands;   // per block: the bands after the first that took chained blocks
    for (int at = 0, k = 0; at < int(s.l.size()); ++k) {
        const int n = std::min(int(s.l.size()) - at, k % 3 == 0 ? 512 : k % 3 == 1 ? 7 : 1);
        for (const Count& c : counts)
            if (c.block == k)
                s.set("plugin.modFilter.count", c.count);
        s.run(at, n);
        int chained = 0;
        for (int b = 1; b < s.stereo.stack->levelCount(0); ++b)
            chained += s.stereo.level(b)->ranInChain();
        chainedBands.push_back(chained);
        at += n;
    }
    s.expectChannelsRunApart();
    EXPECT_NE(s.out[0], s.l);
    // Chained: three bands after the first, then two, three, one and three again (a band added
    // crossfades in from silence first, and runs alone meanwhile).
    ASSERT_GT(chainedBands.size(), 90u);
    EXPECT_EQ(chainedBands[10], 3);
    EXPECT_EQ(chainedBands[28], 2);
    EXPECT_EQ(chainedBands[46], 3);
    EXPECT_EQ(chainedBands[64], 1);
    EXPECT_EQ(chainedBands.back(), 3);
}

INSTANTIATE_TEST_SUITE_P(Levels, CModFilterIIRChain, ::testing::Values(0, 1, 2), test::biquadLevelName);

// Switched-off bands of a stack are handed past: the band before them (switched off itself, or
// filtering) stores its blocks straight into the connection after the last of them, and their
// turns do nothing; a chain's first band hands its blocks past the chain's other bands. Bands switching
// on and off mid-stream (band 2 alone, then bands 0 and 3 around it, then all off) through blocks
// of 512, 7 and 1 frames: the stereo stack equals the channels run apart bit for bit, equals the
// input while every band is off, and takes no new blocks from the pool in steady blocks.
TEST(CModFilterIIR, SwitchedOffBandsOfAStackHandTheirBlocksPastEachOther) {
    StacksApart s("0,0,0,0", 40000, 41);
    ASSERT_NE(s.stereo.stack, nullptr);
    std::vector<int> starts;
    std::vector<std::vector<bool>> handedPast;   // per block: levels 0 to 3
    bool poolSteady = true;
    for (int at = 0, k = 0; at < int(s.l.size()); ++k) {
        const int n = std::min(int(s.l.size()) - at, k % 3 == 0 ? 512 : k % 3 == 1 ? 7 : 1);
        const char* modes = nullptr;
        if (k == 15)
            modes = "0,0,1,0";
        else if (k == 60)
            modes = "1,0,1,1";
        else if (k == 110)
            modes = "0,0,0,0";
        if (modes != nullptr) {
            std::vector<double> values;
            for (const char* c = modes; *c != 0; ++c)
                if (*c != ',')
                    values.push_back(*c == '1' ? 1.0 : 0.0);
            s.setBands("plugin.modFilter.index", values);
        }
        const std::int64_t made = s.stereo.graph.daw.blockPool().madeBlocks();
        s.run(at, n);
        if (k > 2 && (k < 15 || k > 150))
            poolSteady = poolSteady && s.stereo.graph.daw.blockPool().madeBlocks() == made;
        const BandStack& st = s.stereo;
        handedPast.push_back({st.level(0)->wasHandedPast(), st.level(1)->wasHandedPast(),
                              st.level(2)->wasHandedPast(), st.level(3)->wasHandedPast()});
        starts.push_back(at);
        at += n;
    }
    ASSERT_GT(starts.size(), 160u);
    EXPECT_TRUE(poolSteady);
    // All off: band 0 hands the blocks past the rest. Band 2 on: band 0 hands them past band 1
    // to band 2, which hands its output past band 3. Bands 0, 2 and 3 on: band 0 heads a chain of
    // all four (band 1, without stages, passes in it) and hands the result past the others.
    const std::vector<bool> allOff = {false, true, true, true}, twoOn = {false, true, false, true},
                            threeOn = {false, true, true, true};
    EXPECT_EQ(handedPast[5], allOff);
    EXPECT_EQ(handedPast[40], twoOn);
    EXPECT_EQ(handedPast[100], threeOn);
    EXPECT_EQ(handedPast.back(), allOff);
    for (int level = 0; level < 4; ++level)
        EXPECT_TRUE(s.stereo.level(level)->passesInputsOnPlainly()) << level;
    s.expectChannelsRunApart();
    for (int i = 0; i < starts[15]; ++i)
        ASSERT_EQ(s.out[0][std::size_t(i)], s.l[std::size_t(i)]) << i;
    for (std::size_t i = std::size_t(starts[150]); i < s.out[0].size(); ++i)
        ASSERT_EQ(s.out[1][i], s.r[i]) << i;
    bool filtered = false, moreFiltered = false;
    for (int i = starts[16]; i < starts[60]; ++i)
        filtered = filtered || s.out[0][std::size_t(i)] != s.l[std::size_t(i)];
    for (int i = starts[100]; i < starts[110]; ++i)
        moreFiltered = moreFiltered || s.out[1][std::size_t(i)] != s.r[std::size_t(i)];
    EXPECT_TRUE(filtered);
    EXPECT_TRUE(moreFiltered);
}

// A reset leaves a stack of bands as a fresh one with the same values: a band switched off hands
// its blocks past the next, the last two chain, and the third morphs to a new frequency when the
// reset comes. Afterwards the used stack gives the fresh stack's output bit for bit, and from the
// second block on its bands report the same hand-past and chain state, through blocks of 512, 7
// and 1 frames.
TEST(CModFilterIIR, ResetStackStartsAsAFreshOne) {
    const char* modes = "0,0,1,1";
    const char* gains = "2,0.5,2,3";
    Band used(2, {modes, "300,1000,3000,9000", gains, "4"}), fresh(2, {modes, "300,1000,5000,9000", gains, "4"});
    auto* usedStack = dynamic_cast<CAudioProcessStack*>(used.band);
    auto* freshStack = dynamic_cast<CAudioProcessStack*>(fresh.band);
    ASSERT_NE(usedStack, nullptr);
    ASSERT_NE(freshStack, nullptr);
    auto level = [](CAudioProcessStack* stack, int l) { return dynamic_cast<CModFilterIIR*>(stack->copy(0, l, 0)); };

    const std::vector<double> l0 = test::testNoise(20000, 51), r0 = test::testNoise(20000, 52);
    int at = 0;
    auto feed = [&](int n) {
        used.graph.run(*usedStack, used.input, {framesOf(l0, at, n), framesOf(r0, at, n)});
        at += n;
    };
    for (int k = 0; k < 30; ++k)
        feed(k % 3 == 0 ? 512 : k % 3 == 1 ? 7 : 1);
    CAudioParam* freq = used.graph.collector.findParam(CString("plugin.modFilter.freq"));
    ASSERT_NE(freq, nullptr);
    freq->applyChange(floatChange(0, 0, {300.0, 1000.0, 5000.0, 9000.0}), nullptr, CAudioParamContext{});
    used.graph.deliver();
    for (int k = 0; k < 4; ++k)   // 5 ms of the 25 ms morph
        feed(60);
    ASSERT_TRUE(level(usedStack, 1)->wasHandedPast());
    ASSERT_TRUE(level(usedStack, 3)->ranInChain());
    usedStack->reset();

    const int total = 12000;
    const std::vector<double> l = test::testNoise(total, 53), r = test::testNoise(total, 54);
    Signal outUsed(2), outFresh(2);
    for (int pos = 0, k = 0; pos < total; ++k) {
        const int n = std::min(total - pos, k % 3 == 0 ? 512 : k % 3 == 1 ? 7 : 1);
        append(outUsed, used.graph.run(*usedStack, used.input, {framesOf(l, pos, n), framesOf(r, pos, n)}));
        append(outFresh, fresh.graph.run(*freshStack, fresh.input, {framesOf(l, pos, n), framesOf(r, pos, n)}));
        // A fresh band's first turn runs its first update, so nothing hands blocks past it yet.
        for (int b = 0; b < 4 && k > 0; ++b) {
            ASSERT_EQ(level(usedStack, b)->wasHandedPast(), level(freshStack, b)->wasHandedPast()) << k << " " << b;
            ASSERT_EQ(level(usedStack, b)->ranInChain(), level(freshStack, b)->ranInChain()) << k << " " << b;
        }
        pos += n;
    }
    ASSERT_EQ(outUsed[0].size(), std::size_t(total));
    EXPECT_EQ(std::memcmp(outUsed[0].data(), outFresh[0].data(), std::size_t(total) * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(outUsed[1].data(), outFresh[1].data(), std::size_t(total) * sizeof(double)), 0);
    EXPECT_NE(outFresh[0], l);
}

} // namespace
} // namespace tal
