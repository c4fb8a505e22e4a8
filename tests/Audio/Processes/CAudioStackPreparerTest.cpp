#include "Audio/Processes/CAudioStackPreparer.h"

#include "Audio/CAudioProcessConnection.h"
#include "Audio/Processes/CAudioProcessStack.h"
#include "Audio/Processes/ProcessCreators.h"
#include "Core/CMemPool.h"
#include "support/GraphDefTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace tal {
namespace {

using test::CCountedGainProcess;
using test::CGraphDefTree;
using test::CTestHost;
using CSink = test::CSinkProcess;

// A composite stacked per channel group, as the product's equaliser, whose child is a stack of its
// own (one gain of 3 per group): made as the shell makes its graph, with a preparer.
struct NestedStacks {
    CGraphDefTree tree;
    CAudioStackPreparer preparer;
    CTestHost host{tree.pool()};
    const CString prefix{"plugin.eq"};
    CAudioProcessBase* root = nullptr;   // the outer stack
    CAudioProcessConnection* input = nullptr;
    CSink sink;

    NestedStacks() {
        installProcessFactories();
        tree.context.preparer = &preparer;
        CObject* def = tree.add(tree.root(), "audio:process-def", "eq", {{"is-stacked", "true"}});
        tree.leaf(def, "test:gain-def", "f", {{"gain", "3"}, {"is-stacked", "true"}});
        tree.leaf(def, "audio:process-link", "in", {{"src", "*"}, {"dst", "f"}});
        tree.leaf(def, "audio:process-link", "out", {{"src", "f"}, {"dst", "*"}});
        EXPECT_EQ(CGraphDefTree::finish(def), "");
        EXPECT_EQ(test::messageOf(dynamic_cast<CAudioProcessDefBase*>(def)->createProcess(
                      &root, prefix, tree.context, 0, 0, &tree.pool(), false, false)),
                  "");
        if (root != nullptr)
            root->addOutput(&sink, 0, 0);
    }
    ~NestedStacks() {
        if (root != nullptr)
            root->disconnectAll();
        delete root;
        sink.disconnectAll();
    }
    // One block of 1.0 on each channel, channel i in groups[i]; the outputs' first samples.
    std::vector<double> run(const std::vector<int>& groups) {
        if (input == nullptr)
            input = host.attach(*root, int(groups.size()), 48000.0, 0, 0, groups);
        CAudioChannelDesc d[16];
        for (std::size_t i = 0; i < groups.size(); ++i) {
            d[i].key = std::int32_t(i);
            d[i].group = groups[i];
        }
        CAudioProcessBase::setConnectionFormat(input, d, int(groups.size()), 48000.0);
        host.feed(input, std::vector<std::vector<double>>(groups.size(), std::vector<double>(4, 1.0)));
        root->process();
        std::vector<double> first;
        for (const std::vector<double>& channel : CTestHost::collect(sink))
            first.push_back(channel.empty() ? 0.0 : channel[0]);
        return first;
    }
};

// A stack made inside one group's copy serves that group only: a group new to the plan gets its
// composite copy and, inside it, its own gain; the other group's inner stack makes nothing for it.
// On a real-time thread the new group then runs with what was prepared, and nothing is made.
TEST(CAudioStackPreparer, AStackInsideAGroupsCopyIsPreparedForThatGroupOnly) {
    NestedStacks n;
    ASSERT_NE(n.root, nullptr);
    n.preparer.setInput(0, 2);   // both channels in group 0
    EXPECT_EQ(n.run({0, 0}), (std::vector<double>{3.0, 3.0}));
    EXPECT_EQ(n.preparer.stackCount(), 2);   // the outer stack and group 0's inner one
    const int made = CCountedGainProcess::made;
    n.preparer.setInput(std::uint64_t(1) << 4, 2);   // channel 1 in group 1
    EXPECT_EQ(n.preparer.prepare(), 2);             // group 1's composite and its gain
    EXPECT_EQ(CCountedGainProcess::made - made, 1);
    EXPECT_EQ(n.preparer.stackCount(), 3);
    EXPECT_EQ(n.preparer.prepare(), 0);
    CPoolRealtimeScope realtime;
    EXPECT_EQ(n.run({0, 1}), (std::vector<double>{3.0, 3.0}));
    EXPECT_EQ(CCountedGainProcess::made - made, 1);
    EXPECT_FALSE(dynamic_cast<CAudioProcessStack*>(n.root)->isShort());
}

// Groups that the plan does not hold get nothing, and a preparer without stacks makes nothing.
TEST(CAudioStackPreparer, OnlyThePlannedGroupsArePrepared) {
    CAudioStackPreparer empty;
    empty.setInput(0x3210, 4);
    EXPECT_EQ(empty.prepare(), 0);
    for (int g = 0; g < 4; ++g)
        EXPECT_TRUE(empty.isGroupPlanned(g)) << g;
    EXPECT_FALSE(empty.isGroupPlanned(4));
    empty.setInput(0x3210, 2);   // only the first two channels are inputs
    EXPECT_FALSE(empty.isGroupPlanned(2));
    NestedStacks n;
    n.preparer.setInput(0, 1);
    n.run({0});
    const int made = CCountedGainProcess::made;
    n.preparer.setInput(0x5, 1);   // channel 0 now in group 5; channel 1 is no input
    EXPECT_EQ(n.preparer.prepare(), 2);
    EXPECT_EQ(CCountedGainProcess::made - made, 1);
}

} // namespace
} // namespace tal
