#include "Audio/CAudioProcess.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkStateDef.h"
#include "Audio/CAudioProcessPort.h"
#include "Audio/Processes/CAudioProcessStack.h"
#include "Audio/Processes/ProcessCreators.h"
#include "support/CLogCapture.h"
#include "support/GraphDefTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tal {
namespace {

using test::CCountedGainProcess;
using test::CGraphDefTree;
using test::CTestHost;
using CSink = test::CSinkProcess;

// Sets a parameter's audio-side value as the collector's hand-off does (a format change carrying
// the value), which raises the watches on it.
void setAudioValue(CGraphDefTree& tree, const char* name, double value) {
    CAudioParamChange change;
    change.group = CAudioParamChange::kFormatGroup;
    change.count = 1;
    change.singleGroup = true;
    change.singleElement = true;
    change.values = &value;
    tree.collector.acquireParam(CString(name))->applyAudioSide(change);
}

// A composite root made as the plug-in shell makes it, with one host channel in and an output
// process whose input is read back.
struct CompositeRig {
    explicit CompositeRig(CGraphDefTree& t) : tree(t), host(t.pool()) {}
    ~CompositeRig() {
        if (root != nullptr)
            root->disconnectAll();
        delete root;
    }
    std::string create(CObject* def) {
        CError* err = dynamic_cast<CAudioProcessDefBase*>(def)->createProcess(&root, prefix, tree.context, 0, 0,
                                                                             &tree.pool(), false, false);
        if (err != nullptr)
            return test::messageOf(err);
        in = host.attach(*root, 1);
        root->addOutput(&sink, 0, 0);
        return std::string();
    }
    // Runs one block of 4 samples of value x; returns the output's first sample (NaN for none).
    double run(double x) {
        host.feed(in, {std::vector<double>(4, x)});
        root->process();
        const std::vector<std::vector<double>> got = CTestHost::collect(sink);
        return got.empty() || got[0].empty() ? std::nan("") : got[0][0];
    }
    CAudioProcess& composite() { return *dynamic_cast<CAudioProcess*>(root); }
    std::vector<std::string> sequence() {
        std::vector<std::string> names;
        for (CAudioProcessBase* p : composite().processingSequence())
            names.emplace_back(p->namePrefix().narrowed().chars8());
        return names;
    }

    CGraphDefTree& tree;
    CTestHost host;
    const CString prefix{"plugin.modMain"};
    CAudioProcessBase* root = nullptr;
    CAudioProcessConnection* in = nullptr;
    CSink sink;
};

void linkDef(CGraphDefTree& tree, CObject* def, const char* name, const char* src, const char* dst,
          const char* state = "") {
    tree.leaf(def, "audio:process-link", name, {{"src", src}, {"dst", dst}, {"state-id", state}});
}

// A composite child of parent whose own child "f" (a gain) is wired from its input to its output;
// null when the definition does not finish.
CObject* addGainComposite(CGraphDefTree& tree, CObject* parent, const char* name, const char* gain,
                          test::DefAttrs attrs = {}) {
    CObject* def = tree.add(parent, "audio:process-def", name, attrs);
    tree.leaf(def, "test:gain-def", "f", {{"gain", gain}});
    linkDef(tree, def, "in", "*", "f");
    linkDef(tree, def, "out", "f", "*");
    return CGraphDefTree::finish(def).empty() ? def : nullptr;
}

TEST(CAudioProcess, ExplicitLinksWireAndOrderTheChildren) {
    CGraphDefTree tree;
    CObject* def = tree.add(tree.root(), "audio:process-def", "main");
    tree.leaf(def, "test:gain-def", "b", {{"gain", "3"}});
    tree.leaf(def, "test:gain-def", "a", {{"gain", "2"}});
    tree.leaf(def, "test:gain-def", "unused", {{"gain", "5"}});
    linkDef(tree, def, "l1", "*", "a");
    linkDef(tree, def, "l2", "a", "b");
    linkDef(tree, def, "l3", "b", "*");
    ASSERT_EQ(CGraphDefTree::finish(def), "");
    CompositeRig rig(tree);
    ASSERT_EQ(rig.create(def), "");
    EXPECT_EQ(rig.composite().processingSequence().count(), 0);   // built at the first block
    EXPECT_EQ(rig.run(1.5), 9.0);
    EXPECT_EQ(rig.sequence(), (std::vector<std::string>{"plugin.modMain.a", "plugin.modMain.b"}));
    EXPECT_EQ(rig.composite().childProcess(CString("unused")), nullptr);
    EXPECT_EQ(rig.run(-1.0), -6.0);
}

TEST(CAudioProcess, AutoLinksChainTheChildrenAndSkipOutOfOrderOnes) {
    CGraphDefTree tree;
    CObject* def = tree.add(tree.root(), "audio:process-def", "main", {{"is-auto-links", "true"}});
    tree.leaf(def, "test:gain-def", "a", {{"gain", "2"}});
    tree.leaf(def, "test:gain-def", "aside", {{"gain", "7"}, {"is-outoforder", "true"}});
    tree.leaf(def, "test:gain-def", "b", {{"gain", "5"}});
    tree.leaf(def, "test:gain-def", "proto", {{"gain", "11"}, {"is-prototype", "true"}});
    ASSERT_EQ(CGraphDefTree::finish(def), "");
    CompositeRig rig(tree);
    ASSERT_EQ(rig.create(def), "");
    EXPECT_EQ(rig.composite().childCount(), 3);   // the prototype gets no entry
    EXPECT_EQ(rig.run(1.0), 10.0);
    EXPECT_EQ(rig.composite().childProcess(CString("aside")), nullptr);
}

TEST(CAudioProcess, InitErrors) {
    CGraphDefTree tree;
    CObject* def = tree.add(tree.root(), "audio:process-def", "main");
    tree.leaf(def, "test:gain-def", "a");
    ASSERT_EQ(CGraphDefTree::finish(def), "");
    CompositeRig rig(tree);
    ASSERT_EQ(rig.create(def), "");
    auto* gain = dynamic_cast<CAudioProcessDefBase*>(def->findChild(CString("a")));
    CError* err = rig.composite().addProcess(gain, CString("a"));
    ASSERT_NE(err, nullptr);
    EXPECT_TRUE(err->line(0) == CString("Duplicate audio process name 'a'."));
    delete err;

    CAudioProcess wrong;   // made from a definition that is not a composite one
    wrong.setIdentity(&rig.prefix, gain, &tree.context, 0, 0, &tree.pool());
    EXPECT_EQ(test::messageOf(wrong.init()), "Audio process def of invalid class supplied.");
}

// Children a (gain 2) and b (gain 3) in a chain; bypass state 7 ("bp" at 1.0) takes b out. With
// compositeB, b is a composite whose child "f" holds the gain.
CObject* defineBypassedChain(CGraphDefTree& tree, bool compositeB = false) {
    CObject* def = tree.add(tree.root(), "audio:process-def", "main", {{"is-auto-links", "true"}});
    tree.leaf(def, "test:gain-def", "a", {{"gain", "2"}});
    if (compositeB) {
        if (addGainComposite(tree, def, "b", "3", {{"bypass-state-id", "7"}}) == nullptr)
            return nullptr;
    } else {
        tree.leaf(def, "test:gain-def", "b", {{"gain", "3"}, {"bypass-state-id", "7"}});
    }
    tree.leaf(def, "audio:process-bypass-state", "s7", {{"id", "7"}, {"param", "bp"}, {"value", "1.0"}});
    return CGraphDefTree::finish(def).empty() ? def : nullptr;
}

TEST(CAudioProcess, BypassStateRemovesAndRestoresItsChild) {
    CGraphDefTree tree;
    CObject* def = defineBypassedChain(tree);
    ASSERT_NE(def, nullptr);
    CompositeRig rig(tree);
    ASSERT_EQ(rig.create(def), "");
    EXPECT_EQ(rig.run(1.0), 6.0);   // no value yet: reads 0, the state is off
    const int made = CCountedGainProcess::made;
    const int alive = CCountedGainProcess::alive;

    // b leaves the graph; its process is kept aside, not destroyed (the audio thread does this).
    setAudioValue(tree, "plugin.modMain.bp", 0.95);
    EXPECT_EQ(rig.run(1.0), 2.0);
    EXPECT_EQ(rig.composite().childProcess(CString("b")), nullptr);
    EXPECT_EQ(CCountedGainProcess::alive, alive);

    // b comes back: the kept process, not a new one.
    setAudioValue(tree, "plugin.modMain.bp", 0.0);
    EXPECT_EQ(rig.run(1.0), 6.0);
    EXPECT_NE(rig.composite().childProcess(CString("b")), nullptr);
    EXPECT_EQ(CCountedGainProcess::made, made);
    EXPECT_EQ(CCountedGainProcess::alive, alive);

    // A change that leaves every state as it was rebuilds to the same graph: nothing made.
    setAudioValue(tree, "plugin.modMain.bp", 0.5);
    EXPECT_EQ(rig.run(1.0), 6.0);
    EXPECT_EQ(CCountedGainProcess::made, made);
    EXPECT_EQ(rig.sequence(), (std::vector<std::string>{"plugin.modMain.a", "plugin.modMain.b"}));
}

// In the shell's rehearsal block no bypass state holds: every child is made and run once, and the
// states apply again from the next block on (the children they switch off are kept aside).
TEST(CAudioProcess, TheRehearsalRunsEveryChildThenTheStatesApply) {
    CGraphDefTree tree;
    CObject* def = defineBypassedChain(tree);
    ASSERT_NE(def, nullptr);
    CAudioEnv env;
    tree.context.env = &env;
    CompositeRig rig(tree);
    ASSERT_EQ(rig.create(def), "");
    setAudioValue(tree, "plugin.modMain.bp", 0.95);   // b is switched off from the start
    const int made = CCountedGainProcess::made;
    env.rehearsal = true;
    EXPECT_EQ(rig.run(1.0), 6.0);   // b ran too
    env.rehearsal = false;
    EXPECT_EQ(CCountedGainProcess::made, made + 2);
    EXPECT_EQ(rig.run(1.0), 2.0);
    EXPECT_EQ(rig.composite().childProcess(CString("b")), nullptr);
    setAudioValue(tree, "plugin.modMain.bp", 0.0);
    EXPECT_EQ(rig.run(1.0), 6.0);
    EXPECT_EQ(CCountedGainProcess::made, made + 2);   // b came back as it was made
}

// A composite child kept aside keeps what it wires inside: back in the graph, its children run
// again as before.
TEST(CAudioProcess, AKeptCompositeChildComesBackWithItsInsideWired) {
    CGraphDefTree tree;
    CObject* def = defineBypassedChain(tree, true);
    ASSERT_NE(def, nullptr);
    CompositeRig rig(tree);
    ASSERT_EQ(rig.create(def), "");
    EXPECT_EQ(rig.run(1.0), 6.0);
    CAudioProcessBase* b = rig.composite().childProcess(CString("b"));
    ASSERT_NE(b, nullptr);
    setAudioValue(tree, "plugin.modMain.bp", 1.0);
    EXPECT_EQ(rig.run(1.0), 2.0);
    setAudioValue(tree, "plugin.modMain.bp", 0.0);
    EXPECT_EQ(rig.run(1.0), 6.0);
    EXPECT_EQ(rig.composite().childProcess(CString("b")), b);
}

// A stacked composite's copy for a channel group that leaves the input is kept with its inside
// wired: when the group returns, the same copy runs its children again.
TEST(CAudioProcess, AStackedCompositeCopyComesBackWithItsGroup) {
    installProcessFactories();   // stacked definitions make stacks
    CGraphDefTree tree;
    CObject* def = tree.add(tree.root(), "audio:process-def", "main", {{"is-auto-links", "true"}});
    tree.leaf(def, "test:gain-def", "a", {{"gain", "2"}});
    ASSERT_NE(addGainComposite(tree, def, "st", "3", {{"is-stacked", "true"}}), nullptr);
    ASSERT_EQ(CGraphDefTree::finish(def), "");
    CompositeRig rig(tree);
    ASSERT_EQ(rig.create(def), "");
    const auto inGroup = [&rig](std::int32_t group) {
        CAudioChannelDesc d;
        d.key = 0;
        d.group = group;
        CAudioProcessBase::setConnectionFormat(rig.in, &d, 1, 48000.0);
        return rig.run(1.0);
    };
    EXPECT_EQ(inGroup(0), 6.0);
    auto* stack = dynamic_cast<CAudioProcessStack*>(rig.composite().childProcess(CString("st")));
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->groupCount(), 1);
    CAudioProcessBase* first = stack->copy(0, 0, 0);
    EXPECT_EQ(inGroup(3), 6.0);
    ASSERT_EQ(stack->groupCount(), 2);
    EXPECT_FALSE(stack->isGroupPresent(0));
    EXPECT_EQ(inGroup(0), 6.0);
    EXPECT_TRUE(stack->isGroupPresent(0));
    EXPECT_EQ(stack->copy(0, 0, 0), first);
    EXPECT_EQ(stack->runCount(), 1);
}

TEST(CAudioProcess, LinkStatesSelectTheActiveGroupOfLinks) {
    CGraphDefTree tree;
    CObject* def = tree.add(tree.root(), "audio:process-def", "main");
    tree.leaf(def, "test:gain-def", "a", {{"gain", "2"}});
    tree.leaf(def, "test:gain-def", "b", {{"gain", "3"}});
    linkDef(tree, def, "l1", "*", "a", "1");
    linkDef(tree, def, "l2", "a", "*", "1");
    linkDef(tree, def, "l3", "*", "b", "2");
    linkDef(tree, def, "l4", "b", "*", "2");
    ASSERT_EQ(CGraphDefTree::finish(def), "");
    // No tag makes a link state: one is made in code.
    auto* linkState = new CAudioProcessLinkStateDef;
    linkState->initRoot(nullptr);
    ASSERT_EQ(test::messageOf(linkState->setAttr(CString("param"), CString("plugin.sel"), false)), "");
    ASSERT_EQ(test::messageOf(linkState->init()), "");
    dynamic_cast<CAudioProcessDef*>(def)->addLinkState(linkState);

    setAudioValue(tree, "plugin.sel", 1.0);
    CompositeRig rig(tree);
    ASSERT_EQ(rig.create(def), "");
    EXPECT_EQ(rig.run(1.0), 2.0);
    setAudioValue(tree, "plugin.sel", 2.4);
    EXPECT_EQ(rig.run(1.0), 3.0);
    setAudioValue(tree, "plugin.sel", 2.6);   // state 3: no links, the input passes straight through
    EXPECT_EQ(rig.run(1.0), 1.0);
    EXPECT_EQ(rig.composite().processingSequence().count(), 0);
    rig.root->disconnectAll();
    delete rig.root;
    rig.root = nullptr;
    linkState->release();
}

TEST(CAudioProcess, ACycleIsLoggedAndTheRestStillRuns) {
    CGraphDefTree tree;
    CObject* def = tree.add(tree.root(), "audio:process-def", "main");
    tree.leaf(def, "test:gain-def", "a", {{"gain", "2"}});
    tree.leaf(def, "test:gain-def", "b", {{"gain", "3"}});
    tree.leaf(def, "test:gain-def", "c", {{"gain", "5"}});
    // a and b both reach the input on port 0 but feed each other, so neither can go first.
    linkDef(tree, def, "l1", "*", "a");
    linkDef(tree, def, "l2", "b", "a/1");
    linkDef(tree, def, "l3", "a", "b");
    linkDef(tree, def, "l4", "*", "c");
    linkDef(tree, def, "l5", "c", "*");
    ASSERT_EQ(CGraphDefTree::finish(def), "");
    CLogCapture log;
    CompositeRig rig(tree);
    ASSERT_EQ(rig.create(def), "");
    EXPECT_EQ(rig.run(1.0), 5.0);
    EXPECT_EQ(rig.sequence(), (std::vector<std::string>{"plugin.modMain.c"}));
    const std::vector<std::string> lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "process seq err // plugin.modMain"), lines.end());
    EXPECT_EQ(rig.run(2.0), 10.0);   // later blocks run the stored sequence
}

TEST(CAudioProcess, AChildWhoseProcessFailsIsLoggedAndLeftOut) {
    CGraphDefTree tree;
    CObject* def = tree.add(tree.root(), "audio:process-def", "main", {{"is-auto-links", "true"}});
    tree.leaf(def, "test:gain-def", "a", {{"gain", "2"}});
    tree.leaf(def, "test:gain-def", "broken", {{"fail-init", "true"}});
    ASSERT_EQ(CGraphDefTree::finish(def), "");
    CLogCapture log;
    CompositeRig rig(tree);
    ASSERT_EQ(rig.create(def), "");
    rig.run(1.0);
    EXPECT_EQ(rig.composite().childProcess(CString("broken")), nullptr);
    EXPECT_EQ(rig.sequence(), (std::vector<std::string>{"plugin.modMain.a"}));
    const std::vector<std::string> lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Test process init failed."), lines.end());
}

TEST(CAudioProcess, NestedCompositeForwardsThroughItsChildren) {
    CGraphDefTree tree;
    CObject* def = tree.add(tree.root(), "audio:process-def", "main", {{"is-auto-links", "true"}});
    tree.leaf(def, "test:gain-def", "pre", {{"gain", "2"}});
    ASSERT_NE(addGainComposite(tree, def, "inner", "7"), nullptr);
    ASSERT_EQ(CGraphDefTree::finish(def), "");
    CompositeRig rig(tree);
    ASSERT_EQ(rig.create(def), "");
    EXPECT_EQ(rig.run(1.0), 14.0);
    auto* innerProcess = dynamic_cast<CAudioProcess*>(rig.composite().childProcess(CString("inner")));
    ASSERT_NE(innerProcess, nullptr);
    ASSERT_NE(innerProcess->childProcess(CString("f")), nullptr);
    EXPECT_TRUE(innerProcess->childProcess(CString("f"))->namePrefix() == CString("plugin.modMain.inner.f"));
}

// The product's root composite with gain leaves in place of its modules, and real nodes.
struct ProductRootDef {
    explicit ProductRootDef(CGraphDefTree& tree) {
        static const bool registered = (CCreatorRegistry::instance().registerTable(kProcessCreatorTable), true);
        (void)registered;
        def = tree.add(tree.root(), "audio:process-def", "modMain", {{"is-auto-links", "true"}});
        tree.leaf(def, "audio:modNode", "modInputNode");
        tree.leaf(def, "test:gain-def", "modMSEncoder", {{"gain", "2"}, {"bypass-state-id", "31"}});
        tree.leaf(def, "audio:modNode", "modPreUpsampler");
        tree.leaf(def, "audio:modNode", "modMainPre");
        tree.leaf(def, "test:gain-def", "modDelmaro", {{"gain", "3"}});
        tree.leaf(def, "test:gain-def", "modOutGain", {{"gain", "5"}});
        tree.leaf(def, "audio:modNode", "modPostDownsampler");
        tree.leaf(def, "test:gain-def", "modSpectrum", {{"gain", "17"}, {"is-outoforder", "true"}});
        tree.leaf(def, "test:gain-def", "modGroupSolo", {{"gain", "7"}, {"bypass-state-id", "35"}});
        tree.leaf(def, "test:gain-def", "modMSDecoder", {{"gain", "11"}, {"bypass-state-id", "31"}});
        tree.leaf(def, "test:gain-def", "modBypass", {{"gain", "13"}});
        tree.leaf(def, "audio:process-link", "dry", {{"src", "modInputNode"}, {"dst", "modBypass/1"}});
        tree.leaf(def, "audio:process-link", "analyser",
                  {{"src", "modPostDownsampler"}, {"dst", "modSpectrum"}, {"bypass-state-id", "30"}});
        tree.leaf(def, "audio:process-bypass-state", "ms", {{"id", "31"}, {"param", "mid-side-bypass"}, {"value", "1.0"}});
        tree.leaf(def, "audio:process-bypass-state", "solo", {{"id", "35"}, {"param", "group-solo-bypass"}, {"value", "1.0"}});
        tree.leaf(def, "audio:process-bypass-state", "viz",
                  {{"id", "30"}, {"param", "modSpectrum-enable"}, {"value", "1.0"}, {"and-param", "modSpectrum.disable"},
                   {"and-value", "0"}, {"is-inverted", "true"}});
        EXPECT_EQ(CGraphDefTree::finish(def), "");
    }
    CObject* def = nullptr;
};

TEST(CAudioProcess, ProductRootProcessesAndOrderForEachBypassState) {
    CGraphDefTree tree;
    ProductRootDef product(tree);
    CompositeRig rig(tree);
    ASSERT_EQ(rig.create(product.def), "");
    const std::string p = "plugin.modMain.";
    struct Row {
        double msBypass, soloBypass, vizEnable;
        double gain;   // the product of the gains on the chain
        std::vector<std::string> sequence;
    } rows[] = {
        // A complete mid/side pair, a soloed group, the analyser requested: every module runs.
        {0, 0, 1, 2 * 3 * 5 * 7 * 11 * 13,
         {"modMSEncoder", "modDelmaro", "modOutGain", "modSpectrum", "modGroupSolo", "modMSDecoder", "modBypass"}},
        // No mid/side pair: both coders leave the chain.
        {1, 0, 1, 3 * 5 * 7 * 13, {"modDelmaro", "modOutGain", "modSpectrum", "modGroupSolo", "modBypass"}},
        // No group soloed, the analyser not requested.
        {1, 1, 0, 3 * 5 * 13, {"modDelmaro", "modOutGain", "modBypass"}},
        // Back to everything: the coders and the analyser get fresh processes.
        {0, 0, 1, 2 * 3 * 5 * 7 * 11 * 13,
         {"modMSEncoder", "modDelmaro", "modOutGain", "modSpectrum", "modGroupSolo", "modMSDecoder", "modBypass"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.msBypass << " " << r.soloBypass << " " << r.vizEnable);
        setAudioValue(tree, "plugin.modMain.mid-side-bypass", r.msBypass);
        setAudioValue(tree, "plugin.modMain.group-solo-bypass", r.soloBypass);
        setAudioValue(tree, "plugin.modMain.modSpectrum-enable", r.vizEnable);
        EXPECT_EQ(rig.run(1.0), r.gain);
        std::vector<std::string> expect;
        for (const std::string& name : r.sequence)
            expect.push_back(p + name);
        EXPECT_EQ(rig.sequence(), expect);
        for (const char* node : {"modInputNode", "modPreUpsampler", "modMainPre", "modPostDownsampler"})
            EXPECT_EQ(rig.composite().childProcess(CString(node)), nullptr) << node;   // nodes never get one
    }
    // modBypass gets the dry input on port 1.
    CAudioProcessBase* bypass = rig.composite().childProcess(CString("modBypass"));
    ASSERT_NE(bypass, nullptr);
    ASSERT_NE(bypass->findPort(1), nullptr);
    EXPECT_EQ(bypass->findPort(1)->connections.count(), 1);
}

} // namespace
} // namespace tal
