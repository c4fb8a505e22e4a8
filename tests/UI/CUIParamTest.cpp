/*
 * Tests CUIParam in three modes: simple parameters that keep their value locally, bridged
 * parameters that read and write elements through a CParamBridge, and parameters bound to a shared
 * attribute. The recording tree logs owner events as text such as "changed p 2 1" (name, first
 * element, count), and the connector logs outgoing commands as text lines. Tests drain both with
 * takeEvents and connector->take before acting, so each assertion sees only what its own step
 * produced. The shared-attribute fixture points the user preferences folder at a temporary folder
 * and resets the data scopes around each test.
 */
#include "UI/CUIParam.h"

#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CSharedAttribute.h"
#include "Core/CSystem.h"
#include "support/AppDataFolder.h"
#include "support/BindingTestTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tal {
namespace {

class CUIParamTest : public CRecordingBindingTree {
protected:
    // Raises the bridge's "param-change" as a reply would.
    void raiseParamChange(CParamBridge* bridge, int group, int offset, int count, bool replacing) {
        // The arguments carry the four keys the bridge's "param-change" event reads, with the
        // replacing flag as the integer 1 or 0.
        CAttrMap args;
        args.findOrAdd("group")->value.setInt(group);
        args.findOrAdd("element-offset")->value.setInt(offset);
        args.findOrAdd("element-count")->value.setInt(count);
        args.findOrAdd("is-replacing")->value.setInt(replacing ? 1 : 0);
        // An ASSERT inside a void helper only leaves the helper, so a failure here is reported but
        // the calling test goes on.
        ASSERT_EQ(takeMessage(bridge->fireEvent(CString("param-change"), &args, false)), "");
    }
};

// The parameter is built under "ui" rather than "owner", and "ui" has no handler for it, so
// building fails with this message and no object.
TEST_F(CUIParamTest, AParentWithoutHandlerRefusesTheParameter) {
    CObject* object = nullptr;
    const std::string message =
        takeMessage(CParamTestTree::build(object, ui, "ui:ui-param", "orphan", {{"is-simple-attr", "true"}}));
    EXPECT_EQ(message, "Parent object does not support ui-param.");
}

// The path names an attribute that does not exist, and the error message quotes that path back.
TEST_F(CUIParamTest, AMissingSharedAttributeIsAnError) {
    CObject* object = nullptr;
    const std::string message = takeMessage(
        CParamTestTree::build(object, owner, "ui:ui-param", "p", {{"shared-attribute", "ui.nothing-here"}}));
    EXPECT_EQ(message, "Invalid parameter shared attribute 'ui.nothing-here'.");
}

TEST_F(CUIParamTest, ASimpleParameterMapsItsRangeToFourDecimalTexts) {
    CUIParam* param = addUIParam(owner, "p", {{"is-simple-attr", "true"}, {"simple-min-value", "0.4"},
                                               {"simple-max-value", "1"}});
    // The range 0.4 to 1 spans 0.6. Writing 0.5 gives 0.4 + 0.5 x 0.6 = 0.7. Writing 2 and -1
    // clamp to the ends. Writing 0.123456 gives 0.4740736, stored as "0.4741", which reads back as
    // (0.4741 - 0.4) / 0.6 = 0.1235, so only the normalized check needs the 1e-3 tolerance.
    const struct { double written; const char* text; double normalised, plain; } cases[] = {
        {0.5, "0.7000", 0.5, 0.7}, {2.0, "1.0000", 1.0, 1.0}, {-1.0, "0.4000", 0.0, 0.4}, {0.123456, "0.4741", 0.1235, 0.4741},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        param->setNormalizedValue(0, -1, value(c.written));
        EXPECT_EQ(text(param->valueText()), c.text);
        EXPECT_EQ(text(param->getTextAttr("shared-attribute-value")), c.text);
        CUIParamValue out;
        param->getNormalizedValue(out, 0, -1);
        EXPECT_NEAR(out[0], c.normalised, 1e-3);
        param->getPlainValue(out, 0, -1);
        EXPECT_NEAR(out[0], c.plain, 1e-12);
    }
    EXPECT_TRUE(param->isActive());
    EXPECT_EQ(param->getElementCount(0), 1);
    // The maximum reported for a simple parameter is the configured simple maximum.
    EXPECT_EQ(param->getMaxValue(0), 1.0);
}

// A simple parameter given a bridge still keeps its value to itself: nothing reaches the
// connector, and the text follows the default 0 to 1 range.
TEST_F(CUIParamTest, ASimpleParameterNamingABridgeStaysLocal) {
    const auto info = makeInfo("Gain", 1, -30, 30, "0");
    bridgeWith("bridge", *info);
    CUIParam* param = addUIParam(owner, "p", {{"is-simple-attr", "true"}, {"bridge", "ui.bridge"}});
    param->setNormalizedValue(0, -1, value(0.5));
    EXPECT_TRUE(connector->take().empty());
    EXPECT_EQ(text(param->valueText()), "0.5000");
    EXPECT_EQ(param->getComponentCount(), 1);
}

// With minimum equal to maximum the normalized value is 0, not the result of dividing by a zero
// span.
TEST_F(CUIParamTest, ASimpleParameterWithAnEmptyRangeReadsZero) {
    CUIParam* param = addUIParam(owner, "p", {{"is-simple-attr", "true"}, {"simple-min-value", "3"},
                                               {"simple-max-value", "3"}, {"shared-attribute-value", "3"}});
    CUIParamValue out;
    param->getNormalizedValue(out, 0, -1);
    EXPECT_EQ(out[0], 0.0);
}

TEST_F(CUIParamTest, BooleanTextsBecomeNumbersOnlyInLowerCase) {
    CUIParam* param = addUIParam(owner, "p", {{"is-simple-attr", "true"}});
    // Only the exact lowercase "true" turns into 1. "TRUE" stays as text and reads as plain 0, and
    // a number text is kept as written, without the four-decimal form.
    const struct { const char* set; const char* text; double plain; } cases[] = {
        {"true", "1", 1.0}, {"TRUE", "TRUE", 0.0}, {"0.25", "0.25", 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_EQ(takeMessage(param->setAttr(CString("shared-attribute-value"), CString(c.set), true)), "");
        EXPECT_EQ(text(param->valueText()), c.text);
        CUIParamValue out;
        param->getPlainValue(out, 0, -1);
        EXPECT_EQ(out[0], c.plain);
    }
}

TEST_F(CUIParamTest, ABridgedParameterReadsAndWritesItsElementThroughTheBridge) {
    // The info string holds two groups of three elements, with ";" between groups and "," between
    // elements.
    const auto info = makeInfo("Gain", 1, -30, 30, "0,0,0;0,0,0");
    CParamBridge* bridge = bridgeWith("bridge", *info);
    std::vector<double> group1 = {0, 0, 0};
    // The group 1 update is delivered before the parameter exists, so the parameter activates with
    // values already there.
    connector->replyParamUpdate(bridge->listenHandle(), floatChange(1, 0, group1));
    // "group-selector" set to "1" fixes the current group at 1, which is why the write below goes
    // out with g1.
    CUIParam* param = addUIParam(owner, "p", {{"bridge", "ui.bridge"}, {"element", "1"}, {"group-selector", "1"}});
    EXPECT_TRUE(param->isActive());
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"registered p", "activated p", "changed p 0 0"}));
    param->setPlainValue(1, -1, value(6));
    // The undo id is -1 because no gesture is open, and no undo step is created for a lone write.
    EXPECT_EQ(connector->take(), (std::vector<std::string>{"change-param u-1 g1 f2 n1 r0: 6"}));
    // The bridge applied the change and raised "param-change" before the write returned.
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"changed p 2 1"}));
    CUIParamValue out;
    param->getNormalizedValue(out, 1, -1);
    // The expected value comes from the bridge's own mapping, so this check does not depend on the
    // range formula.
    EXPECT_DOUBLE_EQ(out[0], bridge->toNormalized(0, 6));
    CString shown;
    param->getValueText(1, shown, 0, -1, 0);
    EXPECT_EQ(text(shown), "6.00");
    // An element of -1 asks for the element count of one group, here three.
    EXPECT_EQ(param->getElementCount(-1), 3);
    EXPECT_EQ(param->getMinValue(0), -30);
}

// With "is-unit-shown" the value texts carry the converter's unit ("3.00k" becomes "3.00 kHz"), and
// typed texts are read with or without it.
TEST_F(CUIParamTest, AParameterShowingItsUnitWritesAndReadsTextsWithIt) {
    // The extra arguments give the info a unit converter, whose unit the "is-unit-shown" parameter
    // adds to its texts.
    const auto info = makeInfo("Freq", 1, 10, 30000, "200", true, "shared::audio.paramcvt.freq");
    bridgeWith("bridge", *info);
    CUIParam* plain = addUIParam(owner, "plain", {{"bridge", "ui.bridge"}});
    CUIParam* unit = addUIParam(owner, "unit", {{"bridge", "ui.bridge"}, {"is-unit-shown", "true"}});
    // Building both parameters sends requests; draining them leaves only the writes below.
    connector->take();
    struct Shown {
        double hz;
        const char* plainText, *unitText;
    };
    for (const Shown& r : {Shown{200, "200", "200 Hz"}, Shown{3000, "3.00k", "3.00 kHz"}, Shown{55.5, "55.5", "55.5 Hz"}}) {
        SCOPED_TRACE(r.hz);
        plain->setPlainValue(0, -1, value(r.hz));
        // Each write sends a change-param line. Draining it keeps the typed-text loop's checks
        // exact.
        connector->take();
        CString a, b;
        plain->getValueText(0, a, 0, -1, 0);
        unit->getValueText(0, b, 0, -1, 0);
        EXPECT_EQ(text(a), r.plainText);
        EXPECT_EQ(text(b), r.unitText);
    }
    struct Typed {
        const char* typed;
        const char* sent;
    };
    // Typed units are matched in any case ("hz", "K"), surrounding spaces are trimmed, a bare
    // number is taken as hertz, and "k" scales by 1000, so "1.5 kHz" is sent as 1500.
    for (const Typed& r : {Typed{"1.5 kHz", "1500"}, Typed{"250 hz", "250"}, Typed{" 2k ", "2000"}, Typed{"800", "800"},
                           Typed{"4 K", "4000"}, Typed{"3.00 kHz", "3000"}}) {
        SCOPED_TRACE(r.typed);
        unit->setValueText(0, CString(r.typed), 0);
        EXPECT_EQ(connector->take(), (std::vector<std::string>{std::string("change-param u-1 g0 f0 n1 r0: ") + r.sent}));
    }
}

// The element is -1, so the parameter is inactive. Reads give zero, the text is cleared even
// though it starts as "x", the count is 0, and both kinds of write send nothing.
TEST_F(CUIParamTest, AParameterAtElementMinusOneIsInactiveAndIgnoresWrites) {
    const auto info = makeInfo("Gain", 1, -30, 30, "5,5");
    bridgeWith("bridge", *info);
    CUIParam* param = addUIParam(owner, "p", {{"bridge", "ui.bridge"}, {"element", "-1"}});
    CUIParamValue out;
    param->getPlainValue(out, 1, -1);
    EXPECT_FALSE(param->isActive());
    EXPECT_EQ(out[0], 0.0);
    CString shown("x");
    param->getValueText(1, shown, 0, -1, 0);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(param->getElementCount(-1), 0);
    param->setPlainValue(1, -1, value(1));
    param->setValueText(1, CString("2"), 0);
    EXPECT_TRUE(connector->take().empty());
}

TEST_F(CUIParamTest, ChangesOfOtherGroupsReachTheOwnerOnlyWhenAsked) {
    // "Solo" is a single-group info. Its parameter takes group 0 changes even though its selector
    // says group 1.
    const auto grouped = makeInfo("Gain", 1, -30, 30, "0;0;0");
    const auto single = makeInfo("Solo", 1, 0, 1, "0", true);
    CParamBridge* groupedBridge = bridgeWith("grouped", *grouped);
    CParamBridge* singleBridge = bridgeWith("single", *single);
    addUIParam(owner, "current", {{"bridge", "ui.grouped"}, {"group-selector", "1"}});
    addUIParam(owner, "any", {{"bridge", "ui.grouped"}, {"group-selector", "1"}, {"is-update-on-any-group", "true"}});
    addUIParam(owner, "solo", {{"bridge", "ui.single"}, {"group-selector", "1"}});
    takeEvents();
    raiseParamChange(groupedBridge, 2, 0, 1, false);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"changed any 0 1"}));
    // A change reported for group 9999 reaches the parameter that follows only its own group as
    // well as the one that follows any group.
    raiseParamChange(groupedBridge, 9999, 0, 1, false);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"changed current 0 1", "changed any 0 1"}));
    raiseParamChange(singleBridge, 0, 0, 1, false);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"changed solo 0 1"}));
    raiseParamChange(groupedBridge, 1, 0, 5, true);  // replacing: all elements
    // A replacing change is reported as "0 0", the same form used below for a group switch and a
    // rebind, rather than as the reported five elements.
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"changed current 0 0", "changed any 0 0"}));
}

TEST_F(CUIParamTest, HeldNotificationsFlushAsRunsOfElements) {
    const auto info = makeInfo("Gain", 1, -30, 30, "0");
    CParamBridge* bridge = bridgeWith("bridge", *info);
    CUIParam* param = addUIParam(owner, "p", {{"bridge", "ui.bridge"}});
    takeEvents();
    param->holdNotifications();
    raiseParamChange(bridge, 0, 5, 2, false);
    raiseParamChange(bridge, 0, 9, 1, false);
    // Element 6 lies inside the held run 5 to 6, so it merges into that run. The flush reports
    // runs in ascending order, "5 2" then "9 1".
    raiseParamChange(bridge, 0, 6, 1, false);
    EXPECT_TRUE(takeEvents().empty());
    ASSERT_EQ(takeMessage(param->flushPendingChanges()), "");
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"changed p 5 2", "changed p 9 1"}));
    param->holdNotifications();
    raiseParamChange(bridge, 0, 3, 1, false);
    CAttrMap args;
    args.findOrAdd("index")->value.setText(CString("4"));
    // The group index arrives as text. A group change while held replaces the pending element run
    // with a single whole-parameter notification at flush.
    ASSERT_EQ(takeMessage(param->onGroupChange(args)), "");
    EXPECT_EQ(param->currentGroup(), 4);
    ASSERT_EQ(takeMessage(param->flushPendingChanges()), "");
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"changed p 0 0"}));
    // Flushing again without a new hold reports nothing.
    ASSERT_EQ(takeMessage(param->flushPendingChanges()), "");  // not held: nothing
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(CUIParamTest, NestedGesturesOpenOneStepAtTheFirstWriteAndSubmitItAtTheOutermostEnd) {
    const auto info = makeInfo("Output gain", 1, -30, 30, "0;0");
    CParamBridge* bridge = bridgeWith("bridge", *info);
    CUIParam* param = addUIParam(owner, "p", {{"bridge", "ui.bridge"}});
    // The outer gesture starts without writes, so nothing is sent yet. The step is only created by
    // the first write.
    param->beginEdit(false, -1, nullptr, false);
    param->beginEdit(true, 5, nullptr, false);  // inner: records nothing
    EXPECT_TRUE(connector->take().empty());
    param->setPlainValue(0, -1, value(2));
    // The id is read after the write, because that write is what opened the step.
    const std::string id = std::to_string(bridge->undoId());
    param->endEdit(false);
    EXPECT_EQ(bridge->undoId(), std::stoi(id));  // still open
    param->endEdit(false);
    // The step is created, used by the write, and submitted only when the outermost gesture ends,
    // all under the same id.
    EXPECT_EQ(connector->take(), (std::vector<std::string>{"create-undo-data " + id + " 'Output gain change (1)' m0 k-1",
                                                           "change-param u" + id + " g0 f0 n1 r0: 2",
                                                           "submit-undo-data " + id + " ''"}));
}

// A gesture with no write leaves undoId at -1, so the later write is sent with u-1 and leaves no
// unsubmitted step behind.
TEST_F(CUIParamTest, AGestureWithoutWritesLeavesNoStepForALaterWrite) {
    const auto info = makeInfo("Filter gain", 1, -30, 30, "0", true);
    CParamBridge* bridge = bridgeWith("bridge", *info);
    CUIParam* param = addUIParam(owner, "p", {{"bridge", "ui.bridge"}});
    param->beginEdit(true, 3, nullptr, false);
    param->endEdit(false);
    // A write outside any gesture must not open a step that nobody would submit.
    param->setPlainValue(0, -1, value(1));
    EXPECT_EQ(connector->take(), (std::vector<std::string>{"change-param u-1 g0 f0 n1 r0: 1"}));
    EXPECT_EQ(bridge->undoId(), -1);
}

TEST_F(CUIParamTest, ACollectorGestureOpensNoStepOfItsOwnAndKeepsTheAttachedOne) {
    const auto info = makeInfo("Filter gain", 1, -30, 30, "0", true);
    CParamBridge* bridge = bridgeWith("bridge", *info);
    CUIParam* param = addUIParam(owner, "p", {{"bridge", "ui.bridge"}});
    // An undo step attached from outside, id 77, takes the collector gesture's write. No create or
    // submit line is sent, and the id stays attached afterwards.
    bridge->attachUndo(77);
    param->beginEdit(false, -1, nullptr, true);
    param->setPlainValue(0, -1, value(1));
    param->endEdit(true);
    EXPECT_EQ(connector->take(), (std::vector<std::string>{"change-param u77 g0 f0 n1 r0: 1"}));
    EXPECT_EQ(bridge->undoId(), 77);
    // The bridge records that it changed, so whoever attached step 77 can tell the step has
    // content.
    EXPECT_TRUE(bridge->isChanged());
}

TEST_F(CUIParamTest, CopyingAGroupIsOneStepOfTheTargetGroup) {
    const auto info = makeInfo("Output gain", 1, -30, 30, "1,2;0");
    CParamBridge* bridge = bridgeWith("bridge", *info);
    CUIParam* param = addUIParam(owner, "p", {{"bridge", "ui.bridge"}});
    // Copying the current group onto itself is a no-op and sends nothing.
    param->copyGroupValuesTo(0);  // the current group: nothing
    EXPECT_TRUE(connector->take().empty());
    param->copyGroupValuesTo(1);
    const std::vector<std::string> lines = connector->take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("'Output gain change (2)'"), std::string::npos) << lines[0];
    // Group 0's two values 1 and 2 go to group 1 in one write. Group 1 held one element before,
    // and afterwards it holds two.
    EXPECT_EQ(lines[1].substr(lines[1].find(" g")), " g1 f0 n2 r1: 1 2");
    EXPECT_EQ(lines[2].rfind("submit-undo-data", 0), 0u) << lines[2];
    EXPECT_EQ(bridge->getElementCount(1), 2);
}

TEST_F(CUIParamTest, ChangingTheBridgeRebindsTheParameter) {
    const auto first = makeInfo("Gain", 1, -30, 30, "1");
    const auto second = makeInfo("Freq", 1, 20, 20000, "1000");
    bridgeWith("a", *first);
    CParamBridge* b = addBridge("b", "plugin.q", "^client");
    CUIParam* param = addUIParam(owner, "p", {{"bridge", "ui.a"}});
    takeEvents();
    ASSERT_EQ(takeMessage(param->setAttr(CString("bridge"), CString("ui.b"), true)), "");
    EXPECT_EQ(param->bridge(), b);
    // Bridge "b" has no info yet, so rebinding deactivates the parameter and announces a
    // whole-parameter change.
    EXPECT_FALSE(param->isActive());  // b has no info yet
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"deactivated p", "changed p 0 0"}));
    // Once b's info arrives, updateActive reports the parameter active again, and it reads the
    // info's default 1000.
    connector->replyParamInfo(b->listenHandle(), *second);
    EXPECT_TRUE(param->updateActive());
    CUIParamValue out;
    param->getPlainValue(out, 0, -1);
    EXPECT_EQ(out[0], 1000);
}

TEST_F(CUIParamTest, AGroupSelectorGivesTheCurrentGroupAndAnnouncesItsChanges) {
    const auto info = makeInfo("Gain", 1, -30, 30, "1;2;3");
    CParamBridge* bridge = bridgeWith("bridge", *info);
    // The groups end as 1, 2 and 3: the loop writes g + 1 into groups 1 and 2 on top of the
    // initial "1;2;3".
    for (int g = 1; g < 3; ++g) {
        std::vector<double> values = {double(g + 1)};
        connector->replyParamUpdate(bridge->listenHandle(), floatChange(g, 0, values));
    }
    CObject* object = nullptr;
    ASSERT_EQ(takeMessage(CParamTestTree::build(object, ui, "test:group-source", "groups", {{"group", "1"}})), "");
    auto* groups = dynamic_cast<CTestGroupSource*>(object);
    CUIParam* param = addUIParam(owner, "p", {{"bridge", "ui.bridge"}, {"group-selector", "ui.groups"}});
    EXPECT_EQ(param->currentGroup(), 1);
    takeEvents();
    ASSERT_EQ(takeMessage(groups->setGroup(2)), "");
    EXPECT_EQ(param->currentGroup(), 2);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"changed p 0 0"}));
    // Selecting the group that is already current announces nothing.
    ASSERT_EQ(takeMessage(groups->setGroup(2)), "");  // the same group: nothing
    EXPECT_TRUE(takeEvents().empty());
    CUIParamValue out;
    param->getPlainValue(out, 0, -1);
    EXPECT_EQ(out[0], 3.0);
    // The last argument picks a group explicitly, while -1 reads the current one. So group 1 gives
    // 2 while the current group 2 gives 3.
    param->getPlainValue(out, 0, 1);
    EXPECT_EQ(out[0], 2.0);
}

TEST_F(CUIParamTest, AGroupSelectorOfAnotherClassIsAnError) {
    // The selector path names a plain object, which is not a group source, so building the
    // parameter fails.
    CParamTestTree::plain(ui, "not-a-selector");
    CObject* object = nullptr;
    const std::string message = takeMessage(
        CParamTestTree::build(object, owner, "ui:ui-param", "p", {{"group-selector", "ui.not-a-selector"}}));
    EXPECT_EQ(message, "Invalid group selector 'ui.not-a-selector'.");
}

// A UI parameter of a shared attribute, with the application-data scopes in a temporary folder.
class CUIParamSharedTest : public CRecordingBindingTree {
protected:
    void SetUp() override {
        CRecordingBindingTree::SetUp();
        // The bundle folder is cleared and the preferences go to the temporary folder, so local
        // storage reads and writes only this test's files. TearDown restores both after the base
        // teardown.
        mSavedBundleFolder = CSystem::bundleFolder;
        CSystem::bundleFolder = CString();
        CSystem::setUserPreferencesFolderForTest(CString(mTemp.path().c_str()));
        test::AppDataFolder::resetScopes();
        registerShared();
    }
    void TearDown() override {
        CRecordingBindingTree::TearDown();
        test::AppDataFolder::resetScopes();
        CSystem::setUserPreferencesFolderForTest(CString());
        CSystem::bundleFolder = mSavedBundleFolder;
    }
    static void registerShared() {
        // The table ends with an empty entry, and that entry stops the registry's walk over it.
        static const CCreatorTableEntry table[] = {
            {"core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::initScheme},
            {"", nullptr, nullptr},
        };
        CCreatorRegistry::instance().registerTable(table);  // may be registered already
    }

    // The temporary folder lives as long as the fixture and holds the local storage written during
    // the test.
    test::TempFolder mTemp;
    CString mSavedBundleFolder;
};

TEST_F(CUIParamSharedTest, WritesGoThroughTheSharedAttributeAndComeBackThroughItsBinding) {
    CObject* shared = nullptr;
    ASSERT_EQ(takeMessage(CParamTestTree::build(shared, ui, "core:shared-attribute", "drag-precision",
                                                {{"storage-type", "local"},
                                                 {"attribute", "drag-precision"},
                                                 {"def-value", "0.5"}})),
              "");
    CUIParam* param = addUIParam(owner, "p", {{"shared-attribute", "ui.drag-precision"},
                                              {"shared-attribute-value", "{*/ui.drag-precision drag-precision}"}});
    EXPECT_TRUE(param->isActive());
    EXPECT_EQ(text(param->valueText()), "0.5");
    takeEvents();
    // The write goes to the shared attribute, and the parameter's text only changes when the
    // binding delivers the new value back.
    param->setNormalizedValue(0, -1, value(0.25));
    EXPECT_EQ(text(param->valueText()), "0.5");  // the value comes back through the bridge
    // Pumping the fixture's binding bridge delivers the value. The text then shows the
    // four-decimal form and a whole-parameter change is announced.
    bridge->pump();
    EXPECT_EQ(text(param->valueText()), "0.2500");
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"changed p 0 0"}));
    CUIParamValue out;
    param->getPlainValue(out, 0, -1);
    EXPECT_EQ(out[0], 0.25);
    // Resetting brings back the shared attribute's default 0.5, which arrives, like every write,
    // only after a pump.
    param->resetValue(0, false, false, -1, -1);
    bridge->pump();
    EXPECT_EQ(text(param->valueText()), "0.5000");
    EXPECT_EQ(param->getMaxValue(0), 0.0);
    EXPECT_EQ(param->getElementCount(0), 1);
}

} // namespace
} // namespace tal
