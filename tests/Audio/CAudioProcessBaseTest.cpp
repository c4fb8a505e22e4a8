/*
 * These tests cover the input side of CAudioProcessBase. They check how connection formats are
 * stored and counted as changes, and how blocks from several connections are combined onto a
 * port's channels according to the combine mode. They check how early inputs are delayed to match
 * the latest one, with a crossfade when a latency changes, and how blocks go back to the pool.
 * CTestHost attaches connections and feeds them blocks. Each block runs renderInputs, then reads
 * the port's channelTable, then calls releaseInputs, which hands the blocks back. Further tests
 * cover port lifetime, deferred updates, channel lookup, parameter binding, composite pass-through
 * and fan-out to many outputs.
 */
#include "Audio/CAudioProcessBase.h"

#include "Audio/CAudioBlockPool.h"
#include "Audio/CAudioLatencyDelay.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessConnection.h"
#include "Audio/CAudioProcessPort.h"
#include "support/GraphTestProcesses.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tal {
namespace {

using test::CGainProcess;
using test::CTestHost;
using test::noiseSignal;
using Signal = std::vector<std::vector<double>>;

// A composite-like process: no signal of its own, forwards its ports to children.
class CForwarder : public CAudioProcessBase {
public:
    // The process is not a leaf. process only renders and releases its inputs, so its signal
    // reaches its outputs only through port links.
    CForwarder() { setLeaf(false); }
    void process() override {
        renderInputs();
        releaseInputs();
    }
};

// Counts its updates; optionally raises a deferred update's flag.
class CUpdateCounter : public CAudioProcessBase {
public:
    // Counts every update call, so the tests can see when the base class triggers one.
    void update() override { ++updates; }
    int updates = 0;
};

TEST(CAudioProcessBase, SameFormatTwiceCountsOneChange) {
    CUpdateCounter p;
    CAudioProcessConnection* c = p.addInputConnection(0, 0);
    const int before = p.formatChangeCounter();
    CAudioChannelDesc d[2];
    d[0].key = 0;
    d[1].key = 1;
    d[1].group = 1;
    // Both calls pass an identical two-channel format, and only the first counts as a change.
    CAudioProcessBase::setConnectionFormat(c, d, 2, 48000.0);
    CAudioProcessBase::setConnectionFormat(c, d, 2, 48000.0);
    EXPECT_EQ(p.formatChangeCounter(), before + 1);
    d[1].latency = 5;   // any field of a channel counts
    CAudioProcessBase::setConnectionFormat(c, d, 2, 48000.0);
    EXPECT_EQ(p.formatChangeCounter(), before + 2);
}

TEST(CAudioProcessBase, FormatsBeyondThirtyTwoKeysAreDroppedNotWrittenPastTheConnection) {
    CUpdateCounter p;
    CAudioProcessConnection* c = p.addInputConnection(0, 0);
    std::vector<CAudioChannelDesc> d(40);
    for (int i = 0; i < 40; ++i)
        d[std::size_t(i)].key = i;
    // The 40 descriptors carry keys 0 to 39. Only the first 32 are stored, each key k at
    // channels[k], and key 32 cannot be found.
    CAudioProcessBase::setConnectionFormat(c, d.data(), 40, 48000.0);
    EXPECT_EQ(c->channelCount, 32);
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(c->recordOfKey(k), &c->channels[k]) << k;
    EXPECT_EQ(c->recordOfKey(32), nullptr);
}

TEST(CAudioProcessBase, ChannelsOfAnotherSourcePortAreCarriedButNotRead) {
    CAudioBlockPool pool;
    CUpdateCounter p;
    p.setIdentity(nullptr, nullptr, nullptr, 0, 0, &pool);
    CAudioProcessConnection* c = p.addInputConnection(0, 0);
    CAudioChannelDesc d[3];
    d[0].key = 0;
    d[1].key = 16;   // source port 1, channel 0
    d[2].key = 17;
    CAudioProcessBase::setConnectionFormat(c, d, 3, 48000.0);
    CTestHost host(pool);
    for (int k = 0; k < 3; ++k) {
        double* b = pool.allocBlock(64);
        b[0] = k;
        // Each block's first sample holds its index, so a read shows which key reached the port.
        c->storeBlock(d[k].key, b);
    }
    // Only sample 0 is filled, so the block length is set to 1.
    c->blockLength = 1;
    p.renderInputs();
    // Port 0 sees just key 0. Keys 16 and 17 belong to source port 1 and are not read here.
    ASSERT_EQ(p.getPort(0)->channelCount, 1);
    EXPECT_EQ(p.getPort(0)->channelTable[0]->block[0], 0.0);
    p.releaseInputs();
    for (int k = 0; k < 3; ++k)   // all three blocks went back to the pool
        EXPECT_EQ(c->channels[k].block, nullptr);
    // The released blocks are back in the pool, where a free block is available again.
    EXPECT_NE(pool.firstFree(0), nullptr);
}

// Each case pairs a combine mode with the number of connections feeding the same two channels.
struct PortCombineCase {
    CombineMode mode;
    int sources;
};

class CAudioProcessBaseCombine : public ::testing::TestWithParam<PortCombineCase> {};

TEST_P(CAudioProcessBaseCombine, SourcesOnOneChannelAreCombined) {
    const PortCombineCase& cc = GetParam();
    CAudioBlockPool pool;
    CUpdateCounter p;
    p.setIdentity(nullptr, nullptr, nullptr, 0, 0, &pool);
    p.setCombineMode(cc.mode);
    CTestHost host(pool);
    const int n = 100;
    std::vector<CAudioProcessConnection*> conns;
    std::vector<Signal> inputs;
    for (int s = 0; s < cc.sources; ++s) {
        conns.push_back(host.attach(p, 2));
        // Each source and channel gets its own noise seed: source s uses 2s+1 and 2s+2.
        inputs.push_back({noiseSignal(n, unsigned(2 * s + 1)), noiseSignal(n, unsigned(2 * s + 2))});
        host.feed(conns.back(), inputs.back());
    }
    p.renderInputs();
    CAudioProcessPort* port = p.getPort(0);
    ASSERT_EQ(port->channelCount, 2);
    for (int ch = 0; ch < 2; ++ch) {
        // sourcePortOrCount records how many sources were combined onto the channel.
        EXPECT_EQ(port->format[ch].sourcePortOrCount, cc.sources);
        const double* got = port->channelTable[ch]->block;
        for (int k = 0; k < n; ++k) {
            // The reference starts at 0 for sum and average and at -1e300 for maximum, below any
            // noise sample. Average then divides the sum by the source count, for example by 5.
            double expect = cc.mode == CombineMode::kMaximum ? -1e300 : 0.0;
            for (int s = 0; s < cc.sources; ++s) {
                const double x = inputs[std::size_t(s)][std::size_t(ch)][std::size_t(k)];
                expect = cc.mode == CombineMode::kMaximum ? std::max(expect, x) : expect + x;
            }
            if (cc.mode == CombineMode::kAverage)
                expect /= cc.sources;
            ASSERT_NEAR(got[k], expect, 1e-12) << "channel " << ch << " sample " << k;
        }
    }
    for (CAudioProcessConnection* c : conns)   // the sources keep their use counts
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(CAudioBlockPool::useCount(c->channels[ch].block), 1);
    p.releaseInputs();
}

// Sum is run with 2 and with 7 sources, average with 5, and maximum with 3.
INSTANTIATE_TEST_SUITE_P(Modes, CAudioProcessBaseCombine,
                         ::testing::Values(PortCombineCase{CombineMode::kSum, 2},
                                           PortCombineCase{CombineMode::kAverage, 5},
                                           PortCombineCase{CombineMode::kMaximum, 3},
                                           PortCombineCase{CombineMode::kSum, 7}));

// Port 0 carries an early input (latency 0), port 1 a late one. Returns the early channel as the
// process sees it, block by block; `change` runs before the given block.
struct LatencyRig {
    CAudioBlockPool pool;
    CUpdateCounter p;
    CTestHost host{pool};
    CAudioProcessConnection* early = nullptr;
    CAudioProcessConnection* late = nullptr;

    // Attaches one channel at 48 kHz to port 0 with latency 0 and one to port 1 with lateLatency.
    explicit LatencyRig(int lateLatency) {
        p.setIdentity(nullptr, nullptr, nullptr, 0, 0, &pool);
        early = host.attach(p, 1, 48000.0, 0, 0);
        late = host.attach(p, 1, 48000.0, 1, lateLatency);
    }
    // Replaces the connection's format with a single key-0 channel at the given latency and rate,
    // which counts as a format change.
    static void setFormat(CAudioProcessConnection* c, int latency, double rate) {
        CAudioChannelDesc d;
        d.key = 0;
        d.latency = latency;
        CAudioProcessBase::setConnectionFormat(c, &d, 1, rate);
    }
    std::vector<double> block(const std::vector<double>& x) {
        host.feed(early, {x});
        // The late input gets silence of the same length, so both connections deliver a block
        // every time.
        host.feed(late, {std::vector<double>(x.size(), 0.0)});
        p.renderInputs();
        const double* b = p.getPort(0)->channelTable[0]->block;
        // The samples are copied before releaseInputs, because the release returns the block to
        // the pool.
        std::vector<double> out(b, b + x.size());
        p.releaseInputs();
        return out;
    }
};

TEST(CAudioProcessBase, EarlyChannelsAreDelayedToTheLatestInput) {
    LatencyRig rig(64);
    const std::vector<double> x = noiseSignal(512, 3);
    std::vector<double> out;
    // The 512 samples go through in four blocks of 128. With a delay of 64, output t equals
    // x[t-64], and the first 64 outputs are zero.
    for (int b = 0; b < 4; ++b) {
        const std::vector<double> part(x.begin() + b * 128, x.begin() + (b + 1) * 128);
        const std::vector<double> o = rig.block(part);
        out.insert(out.end(), o.begin(), o.end());
    }
    for (int t = 0; t < 512; ++t)
        ASSERT_EQ(out[std::size_t(t)], t < 64 ? 0.0 : x[std::size_t(t - 64)]) << t;
    // The process latency becomes the largest input latency, and both ports report it.
    EXPECT_EQ(rig.p.inputLatency(), 64);
    EXPECT_EQ(rig.p.getPort(0)->format[0].latency, 64);
    EXPECT_EQ(rig.p.getPort(1)->format[0].latency, 64);
    EXPECT_EQ(rig.p.delayList().count(), 1);   // only the early channel needs a line
}

TEST(CAudioProcessBase, ImpulseThroughALatencyChangeFollowsTheRaisedCosine) {
    LatencyRig rig(64);
    const int total = 2560;
    const int change = 512;   // the late input's latency goes from 64 to 96 before this sample
    // The crossfade lasts n = round(0.015 × 48000) = 720 samples.
    const int n = int(std::lround(0.015 * 48000.0));
    // The impulse at 100 arrives at 164 before the change. The one at 600 lands inside the
    // crossfade at both 664 and 696. The one at 2000 lands at 2096 only, because 2064 is 1552
    // samples past the change, beyond n.
    const std::vector<int> impulses = {100, 600, 2000};
    std::vector<double> x(std::size_t(total), 0.0);
    for (int t : impulses)
        x[std::size_t(t)] = 1.0;
    std::vector<double> out;
    for (int start = 0; start < total; start += 128) {
        if (start == change)
            LatencyRig::setFormat(rig.late, 96, 48000.0);
        const std::vector<double> o = rig.block(std::vector<double>(x.begin() + start, x.begin() + start + 128));
        out.insert(out.end(), o.begin(), o.end());
    }
    // Before the change the impulse arrives 64 samples late with full weight; during the crossfade
    // (k = t - change < n) the old path weighs 0.5 + 0.5 cos(pi k / n), the new one the rest; after
    // it, 96 samples late with full weight.
    std::vector<double> expect(std::size_t(total), 0.0);
    auto weightOld = [&](int t) {
        const int k = t - change;
        return k < 0 ? 1.0 : k >= n ? 0.0 : 0.5 + 0.5 * std::cos(std::numbers::pi * k / n);
    };
    for (int t : impulses) {
        // The impulse at 600 gives k = 152 at 664, so the old weight is about 0.894. At 696, k =
        // 184, the old weight is about 0.847 and the new path gets about 0.153.
        expect[std::size_t(t + 64)] += weightOld(t + 64);
        expect[std::size_t(t + 96)] += 1.0 - weightOld(t + 96);
    }
    for (int t = 0; t < total; ++t)
        ASSERT_NEAR(out[std::size_t(t)], expect[std::size_t(t)], 1e-9) << "sample " << t;
    EXPECT_GT(expect[664], 0.1);   // the impulse at 600 really is split between the two paths
    EXPECT_GT(expect[696], 0.1);
}

TEST(CAudioProcessBase, SampleRateChangeRecreatesTheDelayLines) {
    LatencyRig rig(64);
    const std::vector<double> ones(128, 1.0);
    // Two blocks of ones fill the old delay line.
    rig.block(ones);
    rig.block(ones);
    // Both connections move to 44100 Hz, and the late one also moves to latency 96.
    LatencyRig::setFormat(rig.early, 0, 44100.0);
    LatencyRig::setFormat(rig.late, 96, 44100.0);
    std::vector<double> x(128, 0.0);
    x[10] = 1.0;
    const std::vector<double> out = rig.block(x);
    // A fresh line: silence (not the old ones) until the new delay, no crossfade.
    for (int t = 0; t < 128; ++t)
        ASSERT_EQ(out[std::size_t(t)], t == 106 ? 1.0 : 0.0) << t;
    EXPECT_EQ(rig.p.inputSampleRate(), 44100.0);
}

TEST(CAudioProcessBase, CompensationInputRepeatsTheFirstSampleUntilTheDelayIsFilled) {
    LatencyRig rig(64);
    // In compensation mode the delay line is filled with the first input sample instead of zeros.
    rig.p.setCompensationInput(true);
    std::vector<double> x(128);
    for (int t = 0; t < 128; ++t)
        x[std::size_t(t)] = 0.25 + t;
    const std::vector<double> out = rig.block(x);
    for (int t = 0; t < 128; ++t)
        ASSERT_EQ(out[std::size_t(t)], t < 64 ? 0.25 : x[std::size_t(t - 64)]) << t;
}

TEST(CAudioProcessBase, PortWithoutConnectionsDisappearsAtTheNextEvaluation) {
    CAudioBlockPool pool;
    CGainProcess src;
    src.setIdentity(nullptr, nullptr, nullptr, 0, 0, &pool);
    CUpdateCounter p;
    p.setIdentity(nullptr, nullptr, nullptr, 0, 0, &pool);
    CTestHost host(pool);
    // The host gives port 0 a connection, and src then adds a connection to port 3.
    host.attach(p, 1);
    src.addOutput(&p, 3, 0);
    ASSERT_NE(p.findPort(3), nullptr);
    host.feed(p.connections()[0], {{1.0}});
    p.renderInputs();
    p.releaseInputs();
    EXPECT_NE(p.findPort(3), nullptr);
    // The removal records a format change, but port 3 only disappears at the next renderInputs.
    src.removeOutput(&p, 3, 0);
    EXPECT_GT(p.formatChangeCounter(), 0);
    host.feed(p.connections()[0], {{1.0}});
    p.renderInputs();
    p.releaseInputs();
    EXPECT_EQ(p.findPort(3), nullptr);
    EXPECT_NE(p.findPort(0), nullptr);   // port 0 always stays
}

TEST(CAudioProcessBase, DeferredUpdateFiresAtTheFifthBlockAfter) {
    CAudioBlockPool pool;
    CUpdateCounter p;
    p.setIdentity(nullptr, nullptr, nullptr, 0, 0, &pool);
    CTestHost host(pool);
    CAudioProcessConnection* c = host.attach(p, 1);
    const std::vector<double> block(128, 0.0);
    host.feed(c, {block});
    p.renderInputs();
    p.releaseInputs();
    bool fired = false;
    // While the update is pending, every block calls update. The flag is set at block 5, and the
    // pending state is cleared then.
    p.addDeferredUpdate(0.01, &fired);
    for (int b = 1; b <= 5; ++b) {
        const int updatesBefore = p.updates;
        host.feed(c, {block});
        p.renderInputs();
        p.releaseInputs();
        EXPECT_EQ(p.updates, updatesBefore + 1) << "block " << b;   // updated every block while waiting
        EXPECT_EQ(fired, b == 5) << "block " << b;
        if (b == 5) {
            EXPECT_FALSE(p.isUpdatePending());
        }
    }
}

TEST(CAudioProcessBase, FindInputChannelsFallsBackToTheLastChannelOfTheGroup) {
    CAudioBlockPool pool;
    CUpdateCounter p;
    p.setIdentity(nullptr, nullptr, nullptr, 0, 0, &pool);
    CTestHost host(pool);
    // The channel keys 0 to 2 are in groups 1, 1 and 2.
    CAudioProcessConnection* c = host.attach(p, 3, 48000.0, 0, 0, {1, 1, 2});
    host.feed(c, {{0.0}, {0.0}, {0.0}});
    p.renderInputs();
    CAudioChannelDesc want;
    want.key = 3;
    want.group = 1;
    const CAudioChannelDesc* requested[] = {&want};
    CAudioProcessBase::CChannelSlot out[1] = {};
    // The single request for key 3 in group 1 has no exact match, so it falls back to the group's
    // last channel, key 1.
    p.findInputChannels(out, requested, 1, 0);
    EXPECT_EQ(out[0], &p.getPort(0)->channelTable[1]);   // (1, group 1)
    // With several requests only exact matches count.
    CAudioChannelDesc exact;
    exact.key = 2;
    exact.group = 2;
    const CAudioChannelDesc* two[] = {&want, &exact};
    CAudioProcessBase::CChannelSlot outs[2] = {};
    // With two requests, key 3 gets null, while key 2 in group 2 matches exactly.
    p.findInputChannels(outs, two, 2, 0);
    EXPECT_EQ(outs[0], nullptr);
    EXPECT_EQ(outs[1], &p.getPort(0)->channelTable[2]);
    // A port index that does not exist clears every slot.
    p.findInputChannels(outs, two, 2, 7);   // no such port
    EXPECT_EQ(outs[1], nullptr);
    p.releaseInputs();
}

TEST(CAudioProcessBase, UnboundBindingReadsNoValuesAndSeesFormatChanges) {
    CAudioBlockPool pool;
    CUpdateCounter p;
    p.setIdentity(nullptr, nullptr, nullptr, 0, 0, &pool);
    const CAudioParamStorage* values = nullptr;
    std::uint32_t changed = 0;
    // No storage provides "gain", yet values comes back non-null, and readParamValue returns the
    // default passed in.
    p.bindParam(CString("gain"), false, false, values, &changed);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(CAudioProcessBase::readParamValue(values, 0, 0, -7.0), -7.0);

    struct Probe : CAudioProcessBase {
        std::uint32_t* word = nullptr;
        std::uint32_t seen = 0;
        void update() override { seen = *word; }
    } probe;
    probe.setIdentity(nullptr, nullptr, nullptr, 0, 0, &pool);
    // The probe binds the same name to the same changed word, and its update copies that word.
    probe.bindParam(CString("gain"), false, false, values, &changed);
    probe.word = &changed;
    CTestHost host(pool);
    CAudioProcessConnection* c = host.attach(probe, 1);
    host.feed(c, {{0.0}});
    probe.renderInputs();
    probe.releaseInputs();
    EXPECT_EQ(probe.seen, 0xFFFFFFFFu);   // all bits during the update after a format change
    EXPECT_EQ(changed, 0u);               // cleared after it
}

TEST(CAudioProcessBase, ReadParamValueFollowsGroupsElementsAndDefaults) {
    CAudioParamStorage s;
    // The default row is 10, 20, and a change fills group 1 with 1.5, 2.5 and 3.5.
    s.setFormat(1, CAudioParamStorage::kTypeFloat, false, false);
    const double defaults[] = {10.0, 20.0};
    s.setDefaultRow(defaults, 2, nullptr);
    s.setGroupCount(2);
    CAudioParamChange change;
    const double g1[] = {1.5, 2.5, 3.5};
    change.group = 1;
    change.count = 3;
    change.values = g1;
    s.applyChange(change);
    struct Row {
        int group, element;
        double expect;
    } rows[] = {{1, 2, 3.5}, {1, 0, 1.5}, {1, 3, 10.0}, {0, 1, 20.0}, {5, 0, 10.0}, {0, 7, 10.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.group << "/" << r.element);
        EXPECT_EQ(CAudioProcessBase::readParamValue(&s, r.group, r.element, -1.0), r.expect);
    }
}

TEST(CAudioProcessBase, CompositeWithoutOutputSourcePassesPortZeroThrough) {
    CAudioBlockPool pool;
    CForwarder composite;
    composite.setIdentity(nullptr, nullptr, nullptr, 0, 0, &pool);
    CGainProcess child(2.0);
    child.setIdentity(nullptr, nullptr, nullptr, 0, 0, &pool);
    CUpdateCounter sink;
    sink.setIdentity(nullptr, nullptr, nullptr, 0, 0, &pool);
    CTestHost host(pool);
    CAudioProcessConnection* in = host.attach(composite, 1);
    // The composite's output feeds the sink's port 0, and its input port 0 is linked to the child.
    composite.addOutput(&sink, 0, 0);
    composite.addInputLink(0, &child, 0);

    // run feeds two samples of x, processes the composite and then the child if it has
    // connections, and returns the sink's second sample, or -1 if nothing arrived.
    auto run = [&](double x) {
        host.feed(in, {{x, x}});
        composite.process();
        if (child.connections().count() > 0)
            child.process();
        const Signal got = CTestHost::collect(sink);
        return got.empty() || got[0].empty() ? -1.0 : got[0][1];
    };
    EXPECT_EQ(run(3.0), 3.0);   // straight through
    // Making the child the output source sends the signal through its gain of 2.
    composite.addOutputSource(&child);
    EXPECT_EQ(run(3.0), 6.0);   // through the child
    EXPECT_EQ(sink.getPort(0)->connections.count(), 1);   // the pass-through link is gone
    composite.removeOutputSource(&child);
    EXPECT_EQ(run(4.0), 4.0);   // straight through again
    // disconnectAll removes the links on both the sink's side and the child's side.
    composite.disconnectAll();
    EXPECT_EQ(sink.getPort(0)->connections.count(), 0);
    EXPECT_EQ(child.getPort(0)->connections.count(), 0);
}

TEST(CAudioProcessBase, LeafFeedsMoreThanSeventeenOutputLinks) {
    CAudioBlockPool pool;
    CGainProcess source(0.5);
    source.setIdentity(nullptr, nullptr, nullptr, 0, 0, &pool);
    std::vector<std::unique_ptr<CUpdateCounter>> targets;
    for (int i = 0; i < 20; ++i) {
        targets.push_back(std::make_unique<CUpdateCounter>());
        targets.back()->setIdentity(nullptr, nullptr, nullptr, 0, 0, &pool);
        // Twenty targets share one source, more than the seventeen output links named in the test.
        source.addOutput(targets.back().get(), 0, 0);
    }
    CTestHost host(pool);
    CAudioProcessConnection* in = host.attach(source, 1);
    host.feed(in, {{8.0}});
    source.process();
    for (auto& t : targets) {
        const Signal got = CTestHost::collect(*t);
        ASSERT_EQ(got.size(), 1u);
        // Each target receives 8.0 × 0.5 = 4.0.
        EXPECT_EQ(got[0], std::vector<double>{4.0});
    }
    // Every holder released its use: the one output block is back on its list.
    EXPECT_NE(pool.firstFree(0), nullptr);
    for (auto& t : targets)
        source.removeOutput(t.get(), 0, 0);
    // Removing every target brings the output count back to zero.
    EXPECT_EQ(source.outputCount(), 0);
}

TEST(CAudioProcessBase, ProcessWithoutInputsRunsAnEmptyBlock) {
    CAudioBlockPool pool;
    CUpdateCounter p;
    p.setIdentity(nullptr, nullptr, nullptr, 0, 0, &pool);
    // With no connections, renderInputs produces a block of length 0 and leaves port 0 with no
    // channels.
    p.renderInputs();
    EXPECT_EQ(p.blockLength(), 0);
    EXPECT_EQ(p.getPort(0)->channelCount, 0);
    p.releaseInputs();
}

} // namespace
} // namespace tal
