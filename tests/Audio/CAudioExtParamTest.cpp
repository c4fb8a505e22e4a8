/*
 * Tests an exported parameter element, which shows one element of group 0 of a collector parameter
 * to a host as a value from 0 to 1 over the definition's range. HostCalls plays the host's end: it
 * records what the element reports and finds elements by their host index. ChangeRecorder records
 * the changes the parameter passes to its listeners. The fixture builds elements below "plugin"
 * through the test tree and binds "plugin.level" with kLevelDef. Together they check name limits,
 * normalisation and clamping, gap filling, reports that reach the host only after the outermost
 * lock and are not echoed back, automation set on the audio thread, converter texts, and the
 * ordered export list.
 */
#include "Audio/CAudioExtParam.h"

#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamLock.h"
#include "Core/CMemPool.h"
#include "support/ParamChangeHelpers.h"
#include "support/RegistryTestTree.h"

#include <gtest/gtest.h>

#include <map>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace tal;

namespace {

// A real-valued parameter from 0 to 10 with the default row 1, 2 (group 0 starts as 1, 2).
const AttrList kLevelDef = {{"element-size", "1"},
                            {"converter", "shared::audio.paramcvt.real"},
                            {"min-values", "0"},
                            {"max-values", "10"},
                            {"def-values", "1,2"}};

// The host's end: what it is told, as (index, the value the parameter holds when it is told).
struct HostCalls : CAudioExtParamHostBridge {
    std::vector<std::pair<int, double>> calls;
    std::map<int, CAudioExtParam*> params;
    // The normalised value is read when the call arrives, so each record holds what the element
    // showed at that moment.
    void setHostParamValue(CAudioExtParam& p) override { calls.emplace_back(p.getIndex(), p.getNormalized()); }
    CAudioExtParam* findExportedParam(int index) override {
        const auto at = params.find(index);
        // An index that was never registered gives null.
        return at != params.end() ? at->second : nullptr;
    }
};

struct ChangeRecorder : CAudioParamListener {
    std::vector<std::pair<int, std::vector<double>>> changes;   // first element, values
    void onParamChange(const CAudioParamUpdateInfo& info) override {
        const CAudioParamChange& c = *info.change;
        // The values are copied out, so the record does not depend on the change's array after the
        // call.
        changes.emplace_back(c.firstElement, std::vector<double>(c.values, c.values + c.count));
    }
};

std::vector<double> group0(const CAudioParam& param) {
    std::vector<double> out;
    // This reads index 0 of each element's value for every element the group currently holds.
    for (int e = 0; e < param.getCurrent().getElementCount(0); ++e) out.push_back(param.getCurrent().getValue(0, e, 0));
    return out;
}

class CAudioExtParamFixture : public ::testing::Test {
protected:
    CAudioExtParam* exported(const char* name, const char* element, const char* param = "plugin.level") {
        CObject* object = nullptr;
        // The element is built with group 0; param-name defaults to "plugin.level", so most tests
        // bind to the fixture's parameter.
        CError* err = CParamTestTree::build(object, tree.plugin(), "audio:ext-param", name,
                                            {{"param-collector", CRegistryTestTree::kCollectorPath},
                                             {"ext-name", name},
                                             {"element-index", element},
                                             {"group", "0"},
                                             {"param-name", param}});
        // "" means the build succeeded; on failure the cast below may yield null.
        EXPECT_EQ(takeMessage(err), "") << name;
        return dynamic_cast<CAudioExtParam*>(object);
    }
    // An exported element numbered index that reports to host.
    CAudioExtParam* reporting(const char* name, const char* element, int index, HostCalls& host) {
        CAudioExtParam* ext = exported(name, element);
        ext->setIndex(index);
        ext->setHostBridge(&host);
        // The element is registered by its index so that findExportedParam can return it.
        host.params[index] = ext;
        return ext;
    }
    CRegistryTestTree tree;
    // The parameter is bound in the member initialiser; tree is declared first, so it already
    // exists here.
    CAudioParam* level = tree.boundParam("level", kLevelDef);
};

} // namespace

TEST_F(CAudioExtParamFixture, HostNamesHaveOneToSevenCharacters) {
    struct Case {
        const char* name;
        const char* message;
    };
    // "Freq123" has 7 characters and passes; 8 characters and the empty name both fail with the
    // same message.
    for (const Case& c : {Case{"Freq123", ""}, Case{"Freq1234", "Externalized parameter name 'Freq1234' is too long"},
                          Case{"", "Externalized parameter name '' is too long"}}) {
        SCOPED_TRACE(c.name);
        CObject* object = nullptr;
        CError* err = CParamTestTree::build(object, tree.plugin(), "audio:ext-param", "x",
                                            {{"param-collector", CRegistryTestTree::kCollectorPath},
                                             {"ext-name", c.name},
                                             {"param-name", "plugin.level"}});
        EXPECT_EQ(takeMessage(err), c.message);
        // A failed build may still leave an object, which is released so it does not outlive the
        // case.
        if (object != nullptr) object->release();
    }
}

TEST_F(CAudioExtParamFixture, MissingCollectorFailsInit) {
    CObject* object = nullptr;
    // No param-collector attribute is given, so initialisation has to fail.
    CError* err = CParamTestTree::build(object, tree.plugin(), "audio:ext-param", "x",
                                        {{"ext-name", "X"}, {"param-name", "plugin.level"}});
    EXPECT_NE(takeMessage(err), "");
}

TEST_F(CAudioExtParamFixture, StartsAtTheElementsNormalisedValue) {
    // Element 1 holds 2 on a 0 to 10 range, which gives 0.2.
    EXPECT_DOUBLE_EQ(exported("Lvl1", "1")->getNormalized(), 0.2);   // element 1 holds 2 of 0..10
    EXPECT_DOUBLE_EQ(exported("Lvl6", "5")->getNormalized(), 0.1);   // beyond the group: row element 0
}

TEST_F(CAudioExtParamFixture, SetNormalizedClampsAndAppliesThePlainValue) {
    CAudioExtParam* ext = exported("Lvl1", "0");
    struct Case {
        double in, normalized, plain;
    };
    // Each case gives input, normalised result and plain value: 0.25 gives 2.5, 1.5 clamps to 1
    // and gives 10, while -1 and NaN both become 0.
    for (const Case& c : {Case{0.25, 0.25, 2.5}, Case{1.5, 1.0, 10.0}, Case{-1.0, 0.0, 0.0},
                          Case{std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0}}) {
        SCOPED_TRACE(c.in);
        ext->setNormalized(c.in);
        EXPECT_EQ(ext->getNormalized(), c.normalized);
        EXPECT_DOUBLE_EQ(level->getCurrent().getValue(0, 0, 0), c.plain);
        EXPECT_EQ(level->getCurrent().getElementCount(0), 2);   // no truncation
    }
}

TEST_F(CAudioExtParamFixture, ElementBeyondTheGroupEndIsReachedInOneGapFilledChange) {
    // Group 0 holds two elements, so element 5 lies three elements past the end.
    CAudioExtParam* ext = exported("Lvl6", "5");
    ChangeRecorder recorder;
    level->addListener(&recorder);
    // 0.5 of the 0 to 10 range is 5; the gap elements 2 to 4 are filled in the same change.
    ext->setNormalized(0.5);
    level->removeListener(&recorder);
    // Elements 2 to 4 take the default row's element 0 (the row has two elements), element 5 the value.
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].first, 2);
    EXPECT_EQ(recorder.changes[0].second, (std::vector<double>{1, 1, 1, 5}));
    EXPECT_EQ(group0(*level), (std::vector<double>{1, 2, 1, 1, 1, 5}));
}

TEST_F(CAudioExtParamFixture, OtherChangesReachTheHostAfterTheUpdateAndHostChangesAreNotEchoed) {
    HostCalls host;
    // Element 0 is exported at host index 0 and element 3 at host index 3; the change below
    // touches element 3 only.
    reporting("Lvl1", "0", 0, host);
    CAudioExtParam* fourth = reporting("Lvl4", "3", 3, host);

    // An editor change of elements 2..3 reports element 3 only, once the outermost lock is released.
    const double values[] = {4.0, 7.5};
    CAudioParamChange change;
    change.group = 0;
    change.firstElement = 2;
    change.count = 2;
    change.sender = &tree;
    // The sender is the tree, not the element, so the host counts as someone to be told.
    change.values = values;
    {
        CAudioParamLock outer(level);
        level->applyChange(change, &outer, {});
        // Reports wait while the outermost lock is held.
        EXPECT_TRUE(host.calls.empty());
    }
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].first, 3);
    // Element 3 now holds 7.5 of 10, which the host sees as 0.75.
    EXPECT_DOUBLE_EQ(host.calls[0].second, 0.75);
    EXPECT_DOUBLE_EQ(fourth->getNormalized(), 0.75);

    // A change from the host through element 3 goes back to nobody.
    host.calls.clear();
    // 0.1 of 10 is 1.0; the host is not called because the change came through this element.
    fourth->setNormalized(0.1);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_DOUBLE_EQ(level->getCurrent().getValue(0, 3, 0), 1.0);

    // A change of another group is not this parameter's business.
    change.group = 1;
    level->applyChange(change, nullptr, {});
    EXPECT_TRUE(host.calls.empty());
}

// The host's automation inside the process call: the element's audio-side value changes at once,
// without a lock, a listener call or a host call; its current value follows at the next parameter
// lock taken off the audio thread, as a change of the exported parameter (reported to the others
// that show the element, not echoed to the host).
TEST_F(CAudioExtParamFixture, AutomationOnTheAudioThreadReachesTheModelAfterwards) {
    HostCalls host;
    CAudioExtParam* ext = reporting("Lvl2", "1", 1, host);
    CAudioExtParam* other = reporting("Lvl2b", "1", 7, host);
    // The hand-off gives the audio side the definition's format before the real-time scope writes
    // a value into it.
    handOff(tree.collector());   // the definition's format reaches the audio side
    ChangeRecorder recorder;
    level->addListener(&recorder);
    {
        CPoolRealtimeScope realtime;
        // Inside the real-time scope the write goes to the audio side only; the model side still
        // holds 2.
        ext->setNormalized(0.75);
        EXPECT_EQ(ext->getNormalized(), 0.75);
    }
    EXPECT_DOUBLE_EQ(level->getAudioSide().getValue(0, 1, 0), 7.5);
    EXPECT_EQ(level->getCurrent().getValue(0, 1, 0), 2.0);
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_EQ(tree.collector().pendingCount(), 0);

    EXPECT_DOUBLE_EQ(other->getNormalized(), 0.75);   // its lock applies the waiting value first
    EXPECT_DOUBLE_EQ(level->getCurrent().getValue(0, 1, 0), 7.5);
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0], (std::pair<int, std::vector<double>>{1, {7.5}}));
    tree.collector().runDeferredCalls();
    // Only host index 7 is told; index 1 made the change, so nothing is echoed back to it.
    EXPECT_EQ(host.calls, (std::vector<std::pair<int, double>>{{7, 0.75}}));
    level->removeListener(&recorder);
}

TEST_F(CAudioExtParamFixture, TextsAndDefaultsGoThroughTheConverter) {
    CAudioExtParam* ext = exported("Lvl2", "1");
    // The default of element 1 is 2 of 10.
    EXPECT_DOUBLE_EQ(ext->getDefaultNormalized(), 0.2);
    EXPECT_EQ(textOf(ext->normalizedToText(0.25)), "2.50");
    // Out-of-range input clamps to the maximum before it is turned into text.
    EXPECT_EQ(textOf(ext->normalizedToText(3.0)), "10.00");
    EXPECT_DOUBLE_EQ(ext->textToNormalized("7.5"), 0.75);
    EXPECT_DOUBLE_EQ(ext->textToNormalized("loud"), 0.2);   // unparsable: the element's default
    // The flag tells a value read (also one clamped to the range) from a text refused.
    const struct { const char* text; bool read; double value; } reads[] = {
        {"7.5", true, 0.75}, {"40", true, 1.0}, {"loud", false, 0.2}, {"nan", false, 0.2}, {"", false, 0.2}};
    for (const auto& r : reads) {
        // ok starts out opposite to the expected result, so the test shows that the call wrote it.
        bool ok = !r.read;
        EXPECT_DOUBLE_EQ(ext->textToNormalized(r.text, &ok), r.value) << r.text;
        EXPECT_EQ(ok, r.read) << r.text;
    }
    EXPECT_EQ(textOf(ext->getUnitLabel()), "");

    tree.boundParam("gain", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.percent"},
                             {"min-values", "0"}, {"max-values", "100"}, {"def-values", "50"}});
    // The percent converter gives the unit "%", while the real converter gives no unit.
    EXPECT_EQ(textOf(exported("Gain", "0", "plugin.gain")->getUnitLabel()), "%");
}

TEST_F(CAudioExtParamFixture, WithoutDefinitionConversionsAreNeutral) {
    CAudioExtParam* ext = exported("Free", "0", "plugin.unbound");
    CAudioParam* unbound = tree.collector().findParam("plugin.unbound");
    ASSERT_NE(unbound, nullptr);
    // With no definition there is no range, so the default is the midpoint 0.5.
    EXPECT_EQ(ext->getDefaultNormalized(), 0.5);
    bool ok = true;
    EXPECT_EQ(ext->textToNormalized("3", &ok), 0.5);
    EXPECT_FALSE(ok);   // nothing reads a text without a definition
    EXPECT_EQ(textOf(ext->normalizedToText(0.3)), "");
    ext->setNormalized(1.7);
    EXPECT_EQ(ext->getNormalized(), 1.0);
    // Setting the value clamps 1.7 to 1 but writes nothing, since the unbound parameter has no
    // groups.
    EXPECT_EQ(unbound->getCurrent().getGroupCount(), 0);
}

TEST_F(CAudioExtParamFixture, ListKeepsExportedChildrenInOrder) {
    CObject* object = nullptr;
    ASSERT_EQ(takeMessage(CParamTestTree::build(object, tree.plugin(), "audio:ext-param-list", "ext-param-list", {})),
              "");
    CAudioExtParamList* list = dynamic_cast<CAudioExtParamList*>(object);
    ASSERT_NE(list, nullptr);
    std::vector<CObject*> made;
    for (const char* name : {"A", "B", "C"}) {
        CObject* child = nullptr;
        EXPECT_EQ(takeMessage(CParamTestTree::build(child, list, "audio:ext-param", name,
                                                    {{"param-collector", CRegistryTestTree::kCollectorPath},
                                                     {"ext-name", name},
                                                     {"param-name", "plugin.level"}})),
                  "");
        made.push_back(child);
    }
    // A plain child is not an exported element, so the list still counts three.
    CParamTestTree::plain(list, "not-exported");
    ASSERT_EQ(list->getCount(), 3);
    // Releasing the middle child removes it, and the remaining children keep their order.
    made[1]->release();
    ASSERT_EQ(list->getCount(), 2);
    EXPECT_EQ(list->getParam(0), made[0]);
    EXPECT_EQ(list->getParam(1), made[2]);
    // An index past the end gives null.
    EXPECT_EQ(list->getParam(2), nullptr);
}
