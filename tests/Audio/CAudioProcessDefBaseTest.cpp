/*
 * Tests the base class of audio process definitions. Each test builds definitions in a
 * CGraphDefTree and finishes them. It then either reads the parsed attributes back or calls
 * createProcess into a Holder and checks the process, the collector's parameters, the app-data
 * scopes or the returned CError. The createProcess arguments are the holder's pointer, the name
 * prefix, the context, a group index, a stack index, the block pool, and two flags. The tests name
 * the flags noStack and noMultiband, and passing true for the first makes a copy that registers
 * nothing.
 */
#include "Audio/CAudioProcessDefBase.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioProcessPort.h"
#include "Core/AppDataText.h"
#include "Core/CAppData.h"
#include "support/AppDataFolder.h"
#include "support/GraphDefTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tal {
namespace {

using test::CCountedGainProcess;
using test::CGraphDefTree;
using test::AppDataFolder;

// Adds a leaf under the root and casts it to the base class. Names must differ between calls in
// one tree, which is why the loops below number them.
CAudioProcessDefBase* gainDef(CGraphDefTree& tree, const char* name, test::DefAttrs attrs = {}) {
    return dynamic_cast<CAudioProcessDefBase*>(tree.leaf(tree.root(), "test:gain-def", name, attrs));
}

// Owns a process made into a holder and destroys it at the end of a test.
struct Holder {
    // Stays null when createProcess fails, so the destructor then has nothing to disconnect or
    // delete.
    CAudioProcessBase* process = nullptr;
    // Disconnects before deleting, so any process this one links to, like the target in the
    // replacement test, loses its connection entry first.
    ~Holder() {
        if (process != nullptr)
            process->disconnectAll();
        delete process;
    }
};

// The mode is matched case-sensitively against whole words. Only "avg" gives 1 and only "max"
// gives 2, while "AVG", "Max", "sum" and the empty string all fall back to 0.
TEST(CAudioProcessDefBase, InputComboModeTakesExactWordsOnly) {
    CGraphDefTree tree;
    const struct {
        const char* text;
        int mode;
    } rows[] = {{"avg", 1}, {"max", 2}, {"AVG", 0}, {"Max", 0}, {"sum", 0}, {"", 0}};
    int i = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // Produces d0, d1 and so on, one distinct child name per row.
        const std::string name = "d" + std::to_string(i++);
        EXPECT_EQ(gainDef(tree, name.c_str(), {{"input-combo-mode", r.text}})->inputComboMode(), r.mode);
    }
}

// A missing attribute yields 0, while -1 and 31 are kept exactly as written.
TEST(CAudioProcessDefBase, BypassStateIdDefaultsToZeroAndMinusOneMeansNone) {
    CGraphDefTree tree;
    EXPECT_EQ(gainDef(tree, "a")->bypassStateId(), 0);
    EXPECT_EQ(gainDef(tree, "b", {{"bypass-state-id", "-1"}})->bypassStateId(), -1);
    EXPECT_EQ(gainDef(tree, "c", {{"bypass-state-id", "31"}})->bypassStateId(), 31);
}

// add still returns the object when its init fails, and the tree keeps the failure text in
// lastInitError.
TEST(CAudioProcessDefBase, NegativeStackIndexShiftFailsInit) {
    CGraphDefTree tree;
    CObject* d = tree.add(tree.root(), "test:gain-def", "shifted", {{"stack-index-shift", "-1"}, {"is-outoforder", "true"}});
    EXPECT_EQ(tree.lastInitError, "Invalid stack index shift value '-1' specified.");
    // Every attribute was read before the check.
    EXPECT_TRUE(dynamic_cast<CAudioProcessDefBase*>(d)->isOutOfOrder());
}

// Worked example: the stack index 2 passed in plus the shift of 3 gives element index 5. The group
// index 1 is stored unchanged.
TEST(CAudioProcessDefBase, ElementIndexIsStackIndexPlusShift) {
    CGraphDefTree tree;
    CAudioProcessDefBase* d = gainDef(tree, "shifted", {{"stack-index-shift", "3"}});
    const CString prefix("plugin.shifted");
    Holder h;
    // The sixth and seventh arguments are both true, so this is a copy with no stacking or
    // multiband.
    ASSERT_EQ(test::messageOf(d->createProcess(&h.process, prefix, tree.context, 1, 2, &tree.pool(), true, true)), "");
    EXPECT_EQ(h.process->elementIndex(), 5);
    EXPECT_EQ(h.process->groupIndex(), 1);
    EXPECT_TRUE(h.process->namePrefix() == prefix);
    EXPECT_EQ(h.process->definition(), d);
    EXPECT_EQ(h.process->blockPool(), &tree.pool());
}

// Two allocations share index 1 and findAllocation returns the later one. Parameters are collected
// from the definition itself and from a direct child group, but not from a group nested inside
// that group.
TEST(CAudioProcessDefBase, TablesCollectAllocationsAndParametersOfGroups) {
    CGraphDefTree tree;
    CObject* d = tree.add(tree.root(), "test:gain-def", "def");
    tree.leaf(d, "audio:param-alloc", "first", {{"param-name", "freq"}, {"index", "1"}});
    tree.leaf(d, "audio:param-alloc", "second", {{"param-name", "gain"}, {"index", "1"}});
    tree.leaf(d, "audio:param", "direct", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"}});
    CObject* group = tree.add(d, "core:object", "grp");
    tree.leaf(group, "audio:param", "inner", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"}});
    CObject* nested = tree.add(group, "core:object", "deeper");
    tree.leaf(nested, "audio:param", "lost", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"}});
    // Groups are finished from the innermost outwards, so each group is complete before its parent
    // gathers from it.
    ASSERT_EQ(CGraphDefTree::finish(nested), "");
    ASSERT_EQ(CGraphDefTree::finish(group), "");
    ASSERT_EQ(CGraphDefTree::finish(d), "");

    auto* def = dynamic_cast<CAudioProcessDefBase*>(d);
    ASSERT_NE(def->findAllocation(1), nullptr);
    EXPECT_TRUE(def->findAllocation(1)->getParamName() == CString("gain"));   // the later one
    EXPECT_EQ(def->findAllocation(0), nullptr);
    ASSERT_EQ(def->paramCount(), 2);
    // A relative name starts with a dot and joins the group names on the way down, giving
    // ".grp.inner".
    EXPECT_TRUE(*def->param(0).relativeName == CString(".direct"));
    EXPECT_TRUE(*def->param(1).relativeName == CString(".grp.inner"));
}

// Only a process made with the copy flag false registers parameters. A parameter marked persistent
// is registered under prefix plus name, while one with neither persistent nor global set is not.
TEST(CAudioProcessDefBase, CreationRegistersGlobalParametersOnly) {
    CGraphDefTree tree;
    CObject* d = tree.add(tree.root(), "test:gain-def", "def");
    tree.leaf(d, "audio:param", "kept", {{"is-persistent", "true"}, {"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0.5"}});
    tree.leaf(d, "audio:param", "local", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"}});
    ASSERT_EQ(CGraphDefTree::finish(d), "");
    auto* def = dynamic_cast<CAudioProcessDefBase*>(d);
    const CString prefix("plugin.p");
    {
        // The copy is destroyed at the end of this block, before the registering process is made.
        Holder copy;   // copies made by stacked and multiband processes register nothing
        ASSERT_EQ(test::messageOf(def->createProcess(&copy.process, prefix, tree.context, 0, 0, &tree.pool(), true, false)), "");
        EXPECT_EQ(tree.collector.findParam(CString("plugin.p.kept")), nullptr);
    }
    Holder h;
    ASSERT_EQ(test::messageOf(def->createProcess(&h.process, prefix, tree.context, 0, 0, &tree.pool(), false, false)), "");
    CAudioParam* kept = tree.collector.findParam(CString("plugin.p.kept"));
    ASSERT_NE(kept, nullptr);
    // A registered parameter carries its info object.
    EXPECT_NE(kept->getInfo(), nullptr);
    EXPECT_EQ(tree.collector.findParam(CString("plugin.p.local")), nullptr);
}

// Checks shared storage in both scopes. A group-scope storage is read once at creation, so both
// instances start from the stored "25". A local-scope storage keeps two collectors in step and
// writes only to the local scope.
TEST(CAudioProcessDefBase, SharedStoragesMirrorTheirParametersIntoTheirScopes) {
    AppDataFolder folder;
    CGraphDefTree tree;
    CObject* d = tree.add(tree.root(), "test:gain-def", "def");
    const test::DefAttrs real = {{"is-persistent", "true"}, {"element-size", "1"},
                                 {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"},
                                 {"max-values", "100"}, {"def-values", "10"}};
    tree.leaf(d, "audio:param-shared-storage", "s-tone", {{"param", "tone"}, {"data-name", "test-tone"}, {"storage-type", "local"}});
    tree.leaf(d, "audio:param", "tone", real);
    CObject* group = tree.add(d, "core:object", "grp");
    tree.leaf(group, "audio:param-shared-storage", "s-level", {{"param", "level"}, {"data-name", "test-level"}, {"storage-type", "group"}});
    tree.leaf(group, "audio:param", "level", real);
    ASSERT_EQ(CGraphDefTree::finish(d), "");
    auto* def = dynamic_cast<CAudioProcessDefBase*>(d);
    ASSERT_EQ(def->sharedStorages().count(), 2);

    // Written before either process exists, since the group item is only read at creation.
    writeAppDataString(&CAppData::groupScope(), CString("test-level"), CString("25"), nullptr);
    const CString prefix("plugin.p");
    // A separate collector with a copied context stands for a second plug-in instance that shares
    // the same definition.
    CAudioParamCollector other;   // a second instance of the plug-in
    CAudioGraphContext otherContext = tree.context;
    otherContext.collector = &other;
    Holder a, b;
    ASSERT_EQ(test::messageOf(def->createProcess(&a.process, prefix, tree.context, 0, 0, &tree.pool(), false, false)), "");
    ASSERT_EQ(test::messageOf(def->createProcess(&b.process, prefix, otherContext, 0, 0, &tree.pool(), false, false)), "");
    const auto value = [](CAudioParamCollector& c, const char* name) {
        return c.findParam(CString(name))->getCurrent().getValue(0, 0, 0);
    };
    // The item of the group scope is read at creation; an absent item leaves the default.
    EXPECT_EQ(value(tree.collector, "plugin.p.grp.level"), 25.0);
    EXPECT_EQ(value(other, "plugin.p.grp.level"), 25.0);
    // No local item existed yet, so tone keeps its default of 10.
    EXPECT_EQ(value(tree.collector, "plugin.p.tone"), 10.0);
    // A change in one instance reaches the other through the local scope, and only that scope.
    tree.collector.findParam(CString("plugin.p.tone"))->setValue(0, nullptr, nullptr, 60.0);
    EXPECT_EQ(value(other, "plugin.p.tone"), 60.0);
    // The local scope now holds an item for test-tone, so the "none" fallback is not returned. The
    // group scope got nothing.
    EXPECT_NE(textOf(readAppDataString(&CAppData::localScope(), CString("test-tone"), CString("none"))), "none");
    EXPECT_EQ(textOf(readAppDataString(&CAppData::groupScope(), CString("test-tone"), CString("none"))), "none");
}

// bindDefParam looks slots up by allocation index. Indexes 0 and 1 have allocations, while 2 has
// none and returns false. A global parameter binds to the collector's audio-side storage; a
// non-global one binds to the definition's defaults and is never registered.
TEST(CAudioProcessDefBase, BindingWatchesGlobalParametersAndLeavesOthersOnDefaults) {
    CGraphDefTree tree;
    CObject* d = tree.add(tree.root(), "test:gain-def", "def");
    tree.leaf(d, "audio:param-alloc", "a0", {{"param-name", "level"}, {"index", "0"}});
    tree.leaf(d, "audio:param-alloc", "a1", {{"param-name", "trim"}, {"index", "1"}});
    tree.leaf(d, "audio:param", "level", {{"is-global", "true"}, {"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0.25"}});
    tree.leaf(d, "audio:param", "trim", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0.75"}});
    ASSERT_EQ(CGraphDefTree::finish(d), "");
    auto* def = dynamic_cast<CAudioProcessDefBase*>(d);
    const CString prefix("plugin.p");
    Holder h;
    ASSERT_EQ(test::messageOf(def->createProcess(&h.process, prefix, tree.context, 0, 0, &tree.pool(), false, false)), "");
    const CAudioParamStorage* level = nullptr;
    const CAudioParamStorage* trim = nullptr;
    std::uint32_t levelChanged = 0, trimChanged = 0;
    ASSERT_TRUE(h.process->bindDefParam(0, level, &levelChanged));
    ASSERT_TRUE(h.process->bindDefParam(1, trim, &trimChanged));
    EXPECT_FALSE(h.process->bindDefParam(2, trim, &trimChanged));
    // The global one reads the parameter's audio side, the other one the definition's defaults.
    EXPECT_EQ(level, &tree.collector.findParam(CString("plugin.p.level"))->getAudioSide());
    // With group and element 0, the -1.0 fallback is not used because the default 0.75 is present.
    EXPECT_EQ(CAudioProcessBase::readParamValue(trim, 0, 0, -1.0), 0.75);
    EXPECT_EQ(tree.collector.findParam(CString("plugin.p.trim")), nullptr);
}

// A failed init yields a three-line error, and the holder is left null. The live count returning
// to its earlier value shows the failed process was destroyed.
TEST(CAudioProcessDefBase, FailingInitLeavesTheHolderEmpty) {
    CGraphDefTree tree;
    CAudioProcessDefBase* def = gainDef(tree, "bad", {{"fail-init", "true"}});
    const CString prefix("plugin.bad");
    const int aliveBefore = CCountedGainProcess::alive;
    Holder h;
    CError* err = def->createProcess(&h.process, prefix, tree.context, 0, 0, &tree.pool(), false, false);
    ASSERT_NE(err, nullptr);
    ASSERT_EQ(err->lineCount(), 3);
    EXPECT_TRUE(err->line(0) == CString("Test process init failed."));
    // The trace line of the definition: "Audio/CAudioProcessDefBase( n ) // <full name>".
    const std::string trace(err->line(2).narrowed().chars8());
    // The expected suffix of the trace line, built from the definition's full name.
    const std::string tail = " ) // " + std::string(def->getFullName().narrowed().chars8());
    EXPECT_EQ(trace.rfind("Audio/CAudioProcessDefBase( ", 0), 0u) << trace;
    // Checks that the trace ends with the suffix, as a plain ends-with test on std::string.
    EXPECT_TRUE(trace.size() > tail.size() && trace.compare(trace.size() - tail.size(), tail.size(), tail) == 0) << trace;
    delete err;
    EXPECT_EQ(h.process, nullptr);
    EXPECT_EQ(CCountedGainProcess::alive, aliveBefore);
}

// createProcess into a holder that already has a process destroys the old one. Its outgoing link
// is gone from the target's port, and the net live count is unchanged.
TEST(CAudioProcessDefBase, ANewProcessReplacesTheOldOneDisconnectedBeforeItsInit) {
    CGraphDefTree tree;
    CAudioProcessDefBase* def = gainDef(tree, "g");
    const CString prefix("plugin.g");
    Holder h;
    ASSERT_EQ(test::messageOf(def->createProcess(&h.process, prefix, tree.context, 0, 0, &tree.pool(), false, false)), "");
    test::CGainProcess target;
    // Connects the first process's output 0 to the target's input port 0, so the target shows one
    // connection.
    h.process->addOutput(&target, 0, 0);
    ASSERT_EQ(target.getPort(0)->connections.count(), 1);
    const int aliveBefore = CCountedGainProcess::alive;
    CAudioProcessBase* old = h.process;
    ASSERT_EQ(test::messageOf(def->createProcess(&h.process, prefix, tree.context, 0, 0, &tree.pool(), false, false)), "");
    EXPECT_NE(h.process, nullptr);
    EXPECT_EQ(CCountedGainProcess::alive, aliveBefore);   // one destroyed, one made
    EXPECT_EQ(target.getPort(0)->connections.count(), 0); // the old one's link went with it
    (void)old;
}

// A remap is registered only by non-copy processes, and each such process adds one use. The remap
// stays while any of them lives and is withdrawn with the last one. A leading "^" in the new name
// resolves one level above the prefix: "plugin.main.coder" with "^io.ms-pairs" gives
// "plugin.main.io.ms-pairs".
TEST(CAudioProcessDefBase, RemappingsLeadBindingsToTheServingParameterUntilTheProcessGoes) {
    CGraphDefTree tree;
    CObject* d = tree.add(tree.root(), "test:gain-def", "coder");
    tree.leaf(d, "audio:param-remap", "r", {{"orig", "pairs"}, {"new", "^io.ms-pairs"}});
    tree.leaf(d, "audio:param", "pairs", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"}, {"is-global", "true"}});
    ASSERT_EQ(CGraphDefTree::finish(d), "");
    auto* def = dynamic_cast<CAudioProcessDefBase*>(d);
    const CString prefix("plugin.main.coder");
    const CString pairs("plugin.main.coder.pairs");
    {
        Holder copy;   // a stacked copy registers nothing
        // The first flag is true, so this copy registers no remap.
        ASSERT_EQ(test::messageOf(def->createProcess(&copy.process, prefix, tree.context, 0, 0, &tree.pool(), true, false)), "");
        EXPECT_FALSE(tree.collector.isParamRemapped(pairs));
    }
    {
        Holder h;
        ASSERT_EQ(test::messageOf(def->createProcess(&h.process, prefix, tree.context, 0, 0, &tree.pool(), false, false)), "");
        EXPECT_TRUE(tree.collector.isParamRemapped(pairs));
        // The global parameter is served elsewhere, so it is not created under its own name.
        EXPECT_EQ(tree.collector.findParam(pairs), nullptr);
        const CAudioParamStorage* values = nullptr;
        std::uint32_t changed = 0;
        // Binding by the short name follows the remap to the serving parameter's audio side.
        h.process->bindParam(CString("pairs"), false, false, values, &changed);
        EXPECT_EQ(values, &tree.collector.acquireParam(CString("plugin.main.io.ms-pairs"))->getAudioSide());
        {
            // Destroyed at the end of its block, which drops one use while h still holds the
            // other.
            Holder second;   // a second process of the same name counts one more use
            ASSERT_EQ(test::messageOf(def->createProcess(&second.process, prefix, tree.context, 0, 0, &tree.pool(), false, false)), "");
        }
        EXPECT_TRUE(tree.collector.isParamRemapped(pairs));
    }
    EXPECT_FALSE(tree.collector.isParamRemapped(pairs));   // withdrawn with the last process
}

// A filter resolves names relative to its group. Inside group "io", "ms-pairs" becomes
// "plugin.p.io.ms-pairs", while "^ms-bypass" goes one level up to "plugin.p.ms-bypass". Creation
// makes both parameters.
TEST(CAudioProcessDefBase, FiltersResolveTheirNamesInTheirGroup) {
    CGraphDefTree tree;
    CObject* d = tree.add(tree.root(), "test:gain-def", "def");
    CObject* group = tree.add(d, "core:object", "io");
    tree.leaf(group, "audio:param-filter-bypass-ms", "f", {{"src", "ms-pairs"}, {"dst", "^ms-bypass"}});
    ASSERT_EQ(CGraphDefTree::finish(group), "");
    ASSERT_EQ(CGraphDefTree::finish(d), "");
    auto* def = dynamic_cast<CAudioProcessDefBase*>(d);
    ASSERT_EQ(def->filters().count(), 1);
    const CString prefix("plugin.p");
    Holder h;
    ASSERT_EQ(test::messageOf(def->createProcess(&h.process, prefix, tree.context, 0, 0, &tree.pool(), false, false)), "");
    EXPECT_NE(tree.collector.findParam(CString("plugin.p.io.ms-pairs")), nullptr);
    EXPECT_NE(tree.collector.findParam(CString("plugin.p.ms-bypass")), nullptr);
}

// When a filter fails during creation, the error's first line is the filter's message and its last
// line is the definition's trace. No process survives, and the remap set up by the same definition
// is not left registered.
TEST(CAudioProcessDefBase, AFailingFilterFailsCreationAndLeavesNothingBehind) {
    CGraphDefTree tree;
    CObject* d = tree.add(tree.root(), "test:gain-def", "def");
    tree.leaf(d, "audio:param-remap", "r", {{"orig", "x"}, {"new", "y"}});
    // A filter takes at most nine sources: ten make its initialisation fail.
    tree.leaf(d, "audio:param-filter-bypass-ms", "f", {{"src", "a,b,c,d,e,f,g,h,i,j"}, {"dst", "k"}});
    ASSERT_EQ(CGraphDefTree::finish(d), "");
    auto* def = dynamic_cast<CAudioProcessDefBase*>(d);
    const CString prefix("plugin.p");
    const int alive = CCountedGainProcess::alive;
    Holder h;
    CError* err = def->createProcess(&h.process, prefix, tree.context, 0, 0, &tree.pool(), false, false);
    ASSERT_NE(err, nullptr);
    EXPECT_TRUE(err->line(0) == CString("Too many source parameters 10 defined in the param filter."));
    // The trace is read from the last line rather than a fixed index, since only its position at
    // the end is checked here.
    const std::string trace(err->line(err->lineCount() - 1).narrowed().chars8());
    EXPECT_EQ(trace.rfind("Audio/CAudioProcessDefBase( ", 0), 0u) << trace;
    delete err;
    EXPECT_EQ(h.process, nullptr);
    EXPECT_EQ(CCountedGainProcess::alive, alive);
    EXPECT_FALSE(tree.collector.isParamRemapped(CString("plugin.p.x")));
}

// A factory returns a plain CGainProcess, which the test tells apart from the definition's own
// counted process by its type.
CAudioProcessBase* makeMultiband() {
    return new test::CGainProcess(-1.0);
}
CAudioProcessBase* makeStack() {
    return new test::CGainProcess(-2.0);
}

// Without installed factories, a stacked definition fails with an error and makes nothing. With
// factories, multiband wins over stacking unless noMultiband is set, stacking applies unless
// noStack is set, and with both flags the definition makes its own counted process.
TEST(CAudioProcessDefBase, StackedAndMultibandDefinitionsUseTheirFactories) {
    CGraphDefTree tree;
    CAudioProcessDefBase* stacked = gainDef(tree, "s", {{"is-stacked", "true"}});
    CAudioProcessDefBase* both = gainDef(tree, "b", {{"is-stacked", "true"}, {"is-multiband", "true"}});
    const CString prefix("plugin.x");
    // A test before this one in the same program may have installed the product's factories.
    CAudioProcessDefBase::setProcessFactories(nullptr, nullptr);
    {
        Holder h;   // without factories: an error, nothing made
        EXPECT_EQ(test::messageOf(stacked->createProcess(&h.process, prefix, tree.context, 0, 0, &tree.pool(), false, false)),
                  "Stacked processes are not available.");
        EXPECT_EQ(h.process, nullptr);
    }
    // The multiband factory comes first, then the stack factory.
    CAudioProcessDefBase::setProcessFactories(&makeMultiband, &makeStack);
    struct Row {
        CAudioProcessDefBase* def;
        bool noStack, noMultiband;
        const char* kind;
    } rows[] = {{stacked, false, false, "stack"}, {stacked, true, false, "plain"}, {both, false, false, "multiband"},
                {both, false, true, "stack"}, {both, true, true, "plain"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.kind) + (r.noStack ? " noStack" : "") + (r.noMultiband ? " noMultiband" : ""));
        Holder h;
        ASSERT_EQ(test::messageOf(r.def->createProcess(&h.process, prefix, tree.context, 0, 0, &tree.pool(), r.noStack,
                                                       r.noMultiband)),
                  "");
        // Only the definition's own process is a CCountedGainProcess, while factory products are
        // plain gains.
        const bool counted = dynamic_cast<CCountedGainProcess*>(h.process) != nullptr;
        EXPECT_EQ(std::string(r.kind) == "plain", counted);
    }
    // Clears the factories again so later tests start without these two.
    CAudioProcessDefBase::setProcessFactories(nullptr, nullptr);
}

} // namespace
} // namespace tal
