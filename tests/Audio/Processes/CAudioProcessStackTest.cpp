#include "Audio/Processes/CAudioProcessStack.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioProcessConnection.h"
#include "Audio/CAudioProcessPort.h"
#include "Audio/Processes/CAudioStackPreparer.h"
#include "Core/CMemPool.h"
#include "support/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace tal {
namespace {

using test::CProcessTestGraph;
using Signal = std::vector<std::vector<double>>;

// A stacked gain definition: each copy doubles its input; "count" (per group) sets the copies.
struct GainStack {
    CProcessTestGraph graph;
    CAudioProcessStack* stack = nullptr;
    CAudioProcessConnection* input = nullptr;

    GainStack(const char* counts, bool channelStack, const char* mostCopies = "100000",
              CAudioStackPreparer* preparer = nullptr) {
        if (preparer != nullptr) {
            graph.context.preparer = preparer;
            preparer->setCollector(&graph.collector);
        }
        CAudioProcessDefBase* def = graph.define(
            "audio:modGain", "g",
            {{"is-stacked", "true"}, {"stack-param", "count"}, {"is-channel-stack", channelStack ? "true" : "0"}});
        graph.alloc(def, 0, "gain");
        graph.param(def, "gain", "2");
        graph.param(def, "count", counts, {{"max-values", mostCopies}});
        graph.finish(def);
        stack = dynamic_cast<CAudioProcessStack*>(graph.make(def, "plugin.g"));
    }
    // A preparer outlives the stack (the stack leaves it when destroyed) but leaves the collector
    // before the collector goes.
    ~GainStack() {
        if (graph.context.preparer != nullptr)
            graph.context.preparer->detach();
    }
    Signal run(int channels, const std::vector<int>& groups, double value = 1.0) {
        if (input == nullptr)
            input = graph.host.attach(*stack, channels, 48000.0, 0, 0, groups);
        return graph.run(*stack, input, Signal(std::size_t(channels), std::vector<double>(8, value)));
    }
    // A block with the input's channels in these groups.
    Signal runGroups(const std::vector<int>& groups) {
        CAudioChannelDesc d[kMaxChannels];
        for (std::size_t i = 0; i < groups.size(); ++i) {
            d[i].key = std::int32_t(i);
            d[i].group = groups[i];
        }
        CAudioProcessBase::setConnectionFormat(input, d, int(groups.size()), 48000.0);
        return graph.run(*stack, input, Signal(groups.size(), std::vector<double>(8, 1.0)));
    }
    static constexpr int kMaxChannels = 16;
};

// The id of a thread that is not this one (it has ended), for a collector whose main thread is
// elsewhere: deferred calls then wait for runDeferredCalls on this thread once it is made main.
std::thread::id otherThreadId() {
    std::thread::id id;
    std::thread t([&id] { id = std::this_thread::get_id(); });
    t.join();
    return id;
}

TEST(CAudioProcessStack, StereoGroupRunsOneChainOfCopies) {
    GainStack s("3", false);
    ASSERT_NE(s.stack, nullptr);
    const Signal o = s.run(2, {0, 0});
    ASSERT_EQ(s.stack->groupCount(), 1);
    EXPECT_EQ(s.stack->slotCount(0), 1);
    EXPECT_EQ(s.stack->levelCount(0), 3);
    EXPECT_EQ(s.stack->runCount(), 3);
    // The first copy takes both channels on one connection.
    CAudioProcessBase* first = s.stack->copy(0, 0, 0);
    ASSERT_EQ(first->getPort(0)->connections.count(), 1);
    EXPECT_EQ(first->getPort(0)->connections[0]->channelCount, 2);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0], std::vector<double>(8, 8.0));   // 2 x 2 x 2
    EXPECT_EQ(o[1], std::vector<double>(8, 8.0));
}

TEST(CAudioProcessStack, ChannelStackGivesEveryChannelItsChain) {
    GainStack s("3", true);
    const Signal o = s.run(2, {0, 0});
    ASSERT_EQ(s.stack->groupCount(), 1);
    EXPECT_EQ(s.stack->slotCount(0), 2);
    EXPECT_EQ(s.stack->runCount(), 6);
    for (int slot = 0; slot < 2; ++slot) {
        CAudioProcessBase* first = s.stack->copy(0, 0, slot);
        ASSERT_EQ(first->getPort(0)->connections.count(), 1);
        EXPECT_EQ(first->getPort(0)->connections[0]->channelCount, 1);
    }
    EXPECT_EQ(o[0], std::vector<double>(8, 8.0));
    EXPECT_EQ(o[1], std::vector<double>(8, 8.0));
}

TEST(CAudioProcessStack, GroupsGetCopiesOfTheirOwnAndTheirOwnCount) {
    GainStack s("2;5;0", false);   // group 0: 2 copies, group 2: none
    const Signal o = s.run(3, {0, 0, 2});
    ASSERT_EQ(s.stack->groupCount(), 2);
    EXPECT_EQ(s.stack->groupNumber(0), 0);
    EXPECT_EQ(s.stack->groupNumber(1), 2);
    EXPECT_EQ(s.stack->levelCount(0), 2);
    EXPECT_EQ(s.stack->levelCount(1), 0);
    EXPECT_EQ(s.stack->copy(0, 1, 0)->groupIndex(), 0);
    EXPECT_EQ(s.stack->copy(0, 1, 0)->elementIndex(), 1);
    // Group 2 yields no output; group 0 carries on.
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0], std::vector<double>(8, 4.0));
    EXPECT_EQ(o[1], std::vector<double>(8, 4.0));
}

TEST(CAudioProcessStack, LoweringTheCountDropsTheUpperCopies) {
    GainStack s("3", false);
    s.run(1, {0});
    ASSERT_EQ(s.stack->levelCount(0), 3);
    s.graph.set("plugin.g.count", 1.0);
    const Signal o = s.run(1, {0});
    EXPECT_EQ(s.stack->levelCount(0), 1);
    EXPECT_EQ(s.stack->runCount(), 1);
    EXPECT_EQ(o[0], std::vector<double>(8, 2.0));
    s.graph.set("plugin.g.count", 2.0);
    EXPECT_EQ(s.run(1, {0})[0], std::vector<double>(8, 4.0));
}

// Copies the count no longer calls for leave the wiring but are kept; when the count rises again
// they come back instead of new ones.
TEST(CAudioProcessStack, CopiesAboveTheCountAreKeptAndComeBack) {
    GainStack s("3", false);
    s.run(1, {0});
    CAudioProcessBase* third = s.stack->copy(0, 2, 0);
    s.graph.set("plugin.g.count", 1.0);
    EXPECT_EQ(s.run(1, {0})[0], std::vector<double>(8, 2.0));
    EXPECT_EQ(s.stack->levelCount(0), 1);
    EXPECT_EQ(s.stack->madeLevelCount(0), 3);
    EXPECT_EQ(s.stack->runCount(), 1);
    s.graph.set("plugin.g.count", 4.0);
    EXPECT_EQ(s.run(1, {0})[0], std::vector<double>(8, 16.0));
    EXPECT_EQ(s.stack->levelCount(0), 4);
    EXPECT_EQ(s.stack->madeLevelCount(0), 4);   // one new level above the three made
    EXPECT_EQ(s.stack->copy(0, 2, 0), third);
    s.graph.set("plugin.g.count", 0.0);
    s.run(1, {0});
    EXPECT_EQ(s.stack->levelCount(0), 0);
    EXPECT_EQ(s.stack->runCount(), 0);
    s.graph.set("plugin.g.count", 2.0);
    EXPECT_EQ(s.run(1, {0})[0], std::vector<double>(8, 4.0));
    EXPECT_EQ(s.stack->madeLevelCount(0), 4);
}

// The shell's rehearsal block makes the copies the count set calls for, not the count
// parameter's maximum: a higher count makes its copies when it is set.
TEST(CAudioProcessStack, TheRehearsalMakesTheCopiesOfTheCountSet) {
    GainStack s("2", false, "5");
    s.graph.env.rehearsal = true;
    EXPECT_EQ(s.run(1, {0})[0], std::vector<double>(8, 4.0));   // two copies ran
    s.graph.env.rehearsal = false;
    EXPECT_EQ(s.stack->madeLevelCount(0), 2);
    s.graph.set("plugin.g.count", 5.0);
    EXPECT_EQ(s.run(1, {0})[0], std::vector<double>(8, 32.0));
    EXPECT_EQ(s.stack->madeLevelCount(0), 5);
}

// With a preparer, a count that rises makes its copies on the main thread (the count parameter's
// deferred call); a real-time thread makes none: it runs the levels it has until the copies are
// handed over, then takes them.
TEST(CAudioProcessStack, ARealTimeThreadRunsThePreparedCopiesAndMakesNone) {
    CAudioStackPreparer preparer;
    GainStack s("2", false, "100000", &preparer);
    ASSERT_NE(s.stack, nullptr);
    preparer.setInput(0, 1);
    EXPECT_EQ(s.run(1, {0})[0], std::vector<double>(8, 4.0));   // made here: not a real-time thread
    s.graph.collector.setMainThread(otherThreadId());
    s.graph.set("plugin.g.count", 4.0);
    {
        CPoolRealtimeScope realtime;
        EXPECT_EQ(s.run(1, {0})[0], std::vector<double>(8, 4.0));
        EXPECT_EQ(s.run(1, {0})[0], std::vector<double>(8, 4.0));
    }
    EXPECT_TRUE(s.stack->isShort());
    EXPECT_EQ(s.stack->madeLevelCount(0), 2);
    s.graph.collector.setMainThread(std::this_thread::get_id());
    EXPECT_EQ(s.graph.collector.runDeferredCalls(), 1);   // the preparation, on the main thread
    {
        CPoolRealtimeScope realtime;
        EXPECT_EQ(s.run(1, {0})[0], std::vector<double>(8, 16.0));
    }
    EXPECT_FALSE(s.stack->isShort());
    ASSERT_EQ(s.stack->madeLevelCount(0), 4);
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(s.stack->copy(0, level, 0)->elementIndex(), level);
    // Lower and back: the copies kept aside serve; nothing more is prepared.
    s.graph.set("plugin.g.count", 1.0);
    EXPECT_EQ(preparer.prepare(), 0);
    s.graph.set("plugin.g.count", 4.0);
    EXPECT_EQ(preparer.prepare(), 0);
    CPoolRealtimeScope realtime;
    EXPECT_EQ(s.run(1, {0})[0], std::vector<double>(8, 16.0));
}

// A group new to the input has no copies on a real-time thread until the preparer made them for
// the groups planned (as the shell does before it hands a new grouping to the audio thread).
TEST(CAudioProcessStack, AGroupNewToTheInputRunsTheCopiesPreparedForIt) {
    CAudioStackPreparer preparer;
    GainStack s("1;2", false, "100000", &preparer);
    preparer.setInput(0, 2);
    ASSERT_EQ(s.run(2, {0, 0})[0], std::vector<double>(8, 2.0));
    {
        CPoolRealtimeScope realtime;
        const Signal o = s.runGroups({0, 1});
        ASSERT_EQ(o.size(), 1u);   // group 1 has no copy yet: it yields nothing
        EXPECT_EQ(o[0], std::vector<double>(8, 2.0));
    }
    EXPECT_EQ(s.stack->madeLevelCount(1), 0);
    EXPECT_TRUE(s.stack->isShort());
    preparer.setInput(std::uint64_t(1) << 4, 2);   // channel 0 in group 0, channel 1 in group 1
    EXPECT_EQ(preparer.prepare(), 2);
    EXPECT_EQ(preparer.prepare(), 0);   // made once
    CPoolRealtimeScope realtime;
    const Signal o = s.runGroups({0, 1});
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0], std::vector<double>(8, 2.0));
    EXPECT_EQ(o[1], std::vector<double>(8, 4.0));   // group 1: its two copies
    EXPECT_EQ(s.stack->levelCount(1), 2);
    EXPECT_FALSE(s.stack->isShort());
}

// The main thread raises the count while another thread runs the stack on a real-time thread: the
// audio thread reaches every count with the copies handed over, each level's copy made once.
TEST(CAudioProcessStack, ConcurrentPreparationHandsEveryCopyOverOnce) {
    CAudioStackPreparer preparer;
    GainStack s("1", false, "100000", &preparer);
    preparer.setInput(0, 1);
    s.run(1, {0});
    s.graph.collector.setMainThread(std::this_thread::get_id());
    CAudioParam* count = s.graph.collector.findParam(CString("plugin.g.count"));
    ASSERT_NE(count, nullptr);
    constexpr int kMost = 12;
    std::atomic<int> levels{1};
    std::atomic<bool> done{false};
    std::thread audio([&] {
        CPoolRealtimeScope realtime;
        while (!done.load()) {
            s.graph.deliver();
            s.run(1, {0});
            levels.store(s.stack->levelCount(0));
        }
    });
    for (int n = 2; n <= kMost; ++n) {
        count->setValue(0, nullptr, nullptr, double(n));   // its deferred call prepares on this thread
        while (levels.load() != n)
            std::this_thread::yield();
    }
    done.store(true);
    audio.join();
    ASSERT_EQ(s.stack->madeLevelCount(0), kMost);
    std::set<CAudioProcessBase*> copies;
    for (int level = 0; level < kMost; ++level) {
        EXPECT_EQ(s.stack->copy(0, level, 0)->elementIndex(), level);
        copies.insert(s.stack->copy(0, level, 0));
    }
    EXPECT_EQ(int(copies.size()), kMost);
}

// A group that leaves the input takes its copies out of the wiring and keeps them: when the group
// returns (on another channel too) the same copies run again; nothing is made or destroyed.
TEST(CAudioProcessStack, AGroupThatLeavesIsKeptAsideAndComesBack) {
    GainStack s("1;2", false);
    s.run(2, {0, 1});
    ASSERT_EQ(s.stack->groupCount(), 2);
    CAudioProcessBase* const kept[2] = {s.stack->copy(1, 0, 0), s.stack->copy(1, 1, 0)};
    const auto runWith = [&s](const std::vector<int>& groups) {
        CAudioChannelDesc d[2];
        for (std::size_t i = 0; i < groups.size(); ++i) {
            d[i].key = std::int32_t(i);
            d[i].group = groups[i];
        }
        CAudioProcessBase::setConnectionFormat(s.input, d, int(groups.size()), 48000.0);
        return s.graph.run(*s.stack, s.input, Signal(groups.size(), std::vector<double>(8, 1.0)));
    };
    Signal o = runWith({0});
    EXPECT_EQ(s.stack->groupCount(), 2);
    EXPECT_TRUE(s.stack->isGroupPresent(0));
    EXPECT_FALSE(s.stack->isGroupPresent(1));
    EXPECT_EQ(s.stack->levelCount(1), 0);
    EXPECT_EQ(s.stack->madeLevelCount(1), 2);
    EXPECT_EQ(s.stack->runCount(), 1);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0], std::vector<double>(8, 2.0));
    // Back on channel 0 this time, channel 1 in group 0.
    o = runWith({1, 0});
    ASSERT_EQ(s.stack->groupCount(), 2);
    EXPECT_TRUE(s.stack->isGroupPresent(1));
    EXPECT_EQ(s.stack->levelCount(1), 2);
    EXPECT_EQ(s.stack->copy(1, 0, 0), kept[0]);
    EXPECT_EQ(s.stack->copy(1, 1, 0), kept[1]);
    EXPECT_EQ(s.stack->runCount(), 3);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0], std::vector<double>(8, 4.0));   // group 1: two copies
    EXPECT_EQ(o[1], std::vector<double>(8, 2.0));   // group 0: one
}

} // namespace
} // namespace tal
