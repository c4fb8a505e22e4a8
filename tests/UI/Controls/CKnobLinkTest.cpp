// Knobs over a recording editor: linked knobs engaged and released by Ctrl mid-drag inside the
// master's single undo step, the right-button inversion table, a Ctrl wheel step on every linked
// knob, and a knob disabled during its drag.
#include "UI/Controls/CKnob.h"

#include "Core/CAttrMap.h"
#include "UI/CGlobalSettings.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamController.h"
#include "UI/CValueList.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/ControlCreators.h"
#include "support/ControllerTestTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tal {
namespace {

// Three panels "a", "b", "c" in the window, each with a knob "knob-base" on element 0, 1 and 2 of
// the parameter ui.p (range 0..1, group 0 at 0.3 everywhere); knob a links b and c.
class CKnobLinkTest : public CControllerTestTree {
protected:
    void SetUp() override {
        CControllerTestTree::SetUp();
        static const bool registered = [] {
            CCreatorRegistry::instance().registerTable(kControlCreatorTable);   // may be registered already
            return CCreatorRegistry::instance().find(CString("ui:knob")) != nullptr;
        }();
        ASSERT_TRUE(registered);
        CObject* object = nullptr;
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, ui, "ui:param-group-selector", "sel",
                                                    {{"interface-client", "^client"}, {"group-index", "0"}})),
                  "");
        connector->take();
    }
    // Active groups for the group selector "sel": a manual list "ui.groups" of "name;n" items.
    void setActiveGroups(std::initializer_list<const char*> names) {
        CObject* object = nullptr;
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, ui, "ui:value-list-manual", "groups", {})), "");
        CStringList items;
        for (const char* item : names) items.add(CString(item));
        ASSERT_EQ(takeMessage(static_cast<CValueList*>(object)->setItems(items)), "");
        ASSERT_EQ(takeMessage(ui->findChild(CString("sel"))->setAttr(CString("active-groups-list"), CString("ui.groups"), true)), "");
    }
    CKnob* addKnob(const char* panel, int element, AttrList attrs) {
        CObject* holder = nullptr;
        EXPECT_EQ(takeMessage(CParamTestTree::build(holder, window, "ui:view", panel, {})), "");
        CObject* object = nullptr;
        EXPECT_EQ(takeMessage(holder->addChild(object, CString("ui:knob"), CString("knob-base"), false)), "");
        auto* k = dynamic_cast<CKnob*>(object);
        if (k == nullptr) return nullptr;
        std::vector<std::pair<const char*, const char*>> all = {
            {"center-x", "0.5"}, {"center-y", "0.5"}, {"inner-radius", "0.27"}, {"outer-radius", "0.44"},
            {"zone-start", "0.89"}, {"zone-end", "0.60"}, {"is-knob-labels", "false"}, {"element", std::to_string(element).c_str()},
            {"multichange-display", ".multichange-display"}};
        const std::string elementText = std::to_string(element);
        all[7].second = elementText.c_str();
        all.insert(all.end(), attrs.begin(), attrs.end());
        for (const auto& [key, value] : all) EXPECT_EQ(takeMessage(k->setAttr(CString(key), CString(value), false)), "");
        EXPECT_EQ(takeMessage(k->init()), "");
        EXPECT_EQ(takeMessage(k->createChilds()), "");
        CObject* child = nullptr;
        EXPECT_EQ(takeMessage(CParamTestTree::build(child, k, "ui:ui-param", "ui-param", {{"bridge", "ui.p"}, {"group-selector", "ui.sel"}})), "");
        EXPECT_EQ(takeMessage(CParamTestTree::build(child, k, "ui:ui-param-controller", "ui-param-controller",
                                                    {{"interface-client", "ui.client"}, {"is-vertical", "true"},
                                                     {"sensitivity", "1.0"}, {"timer-tag", "test:tick"},
                                                     {"ui-param", "^ui-param"}})),
                  "");
        EXPECT_EQ(takeMessage(k->initChilds()), "");
        const CAreaRect rect{0.0, 0.0, 100.0, 100.0};
        EXPECT_EQ(takeMessage(k->handleViewAreaUpdate(rect, rect)), "");
        connector->take();
        return k;
    }
    void makeKnobs(const char* linkInversed = "false") {
        a = addKnob("a", 0, {{"linked-knob", "^b ^c"}, {"is-link-inversed", linkInversed}});
        b = addKnob("b", 1, {});
        c = addKnob("c", 2, {});
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(c, nullptr);
    }
    static CAttrMap& args(CAttrMap& m, std::vector<std::pair<const char*, double>> values) {
        for (const auto& [key, value] : values) m.findOrAdd(key)->value.setReal(value);
        return m;
    }
    // One pointer step of dy points on knob k with the given button and Ctrl.
    void step(CKnob* k, double dy, char button, bool ctrl) {
        moveMouseTo(input().dragMouseX, input().dragMouseY + dy);
        CAttrMap m;
        args(m, {{"x", 50}, {"y", 50 + dy}});
        m.findOrAdd("button")->value.setInt(button);
        m.findOrAdd("is-ctrl")->value.setBool(ctrl);
        ASSERT_EQ(takeMessage(k->onMouseMove(m)), "");
    }
    void pressCentre(CKnob* k, bool right, bool ctrl, bool alt = false) {
        moveMouseTo(50, 50);
        CAttrMap m;
        args(m, {{"x", 50}, {"y", 50}});
        m.findOrAdd("is-ctrl")->value.setBool(ctrl);
        m.findOrAdd("is-alt")->value.setBool(alt);
        ASSERT_EQ(takeMessage(right ? k->onMousePressR(m) : k->onMousePress(m)), "");
    }
    void release(CKnob* k) {
        CAttrMap none;
        ASSERT_EQ(takeMessage(k->onMouseRelease(none)), "");
    }

    CKnob* a = nullptr;
    CKnob* b = nullptr;
    CKnob* c = nullptr;
    std::vector<std::unique_ptr<CAudioParamInfo>> infos;
};

// Ctrl pressed in the middle of a left-button drag moves the linked knobs by the travel after it;
// letting Ctrl go stops them; everything lands in one undo step.
TEST_F(CKnobLinkTest, CtrlMidDragLinksOnlyTheTravelAfterIt) {
    makeKnobs();
    connector->take();
    pressCentre(a, false, false);
    ASSERT_EQ(a->dragMode(), KnobDragLinear);
    step(a, -20, 'L', false);
    const double afterFirst = valueOf(0, 0);
    EXPECT_GT(afterFirst, 0.3);
    EXPECT_DOUBLE_EQ(valueOf(0, 1), 0.3);
    EXPECT_DOUBLE_EQ(valueOf(0, 2), 0.3);
    step(a, -20, 'L', true);
    const double linkedTravel = valueOf(0, 0) - afterFirst;
    EXPECT_GT(linkedTravel, 0.0);
    EXPECT_TRUE(a->isLinkedDragActive());
    EXPECT_NEAR(valueOf(0, 1), 0.3 + linkedTravel, 1e-9);
    EXPECT_NEAR(valueOf(0, 2), 0.3 + linkedTravel, 1e-9);
    step(a, -10, 'L', false);
    EXPECT_FALSE(a->isLinkedDragActive());
    EXPECT_GT(valueOf(0, 0), afterFirst + linkedTravel);
    EXPECT_NEAR(valueOf(0, 1), 0.3 + linkedTravel, 1e-9);
    release(a);
    EXPECT_EQ(lines("create-undo-data").size(), 1u);
    EXPECT_EQ(lines("submit-undo-data").size(), 1u);
    EXPECT_FALSE(a->controller()->isDragActive());
    EXPECT_FALSE(b->controller()->isDragActive());
}

// Right-button drags bring the linked knobs along; they move against the master when Ctrl at the
// press differs from "is-link-inversed". Left-button drags never invert.
TEST_F(CKnobLinkTest, RightButtonInversionTable) {
    struct Case { const char* inversed; bool right, ctrl; double sign; };
    const Case cases[] = {{"false", true, false, 1.0}, {"false", true, true, -1.0}, {"true", true, false, -1.0},
                          {"true", true, true, 1.0}, {"true", false, true, 1.0}};
    int panel = 0;
    for (const Case& cs : cases) {
        SCOPED_TRACE(std::string(cs.inversed) + (cs.right ? " right" : " left") + (cs.ctrl ? " ctrl" : ""));
        setValues(0, {0.5, 0.5, 0.5, 0.5});
        // Fresh panels for each case, since the links are resolved once per knob.
        const std::string pa = "a" + std::to_string(panel), pb = "b" + std::to_string(panel);
        ++panel;
        const std::string link = "^" + pb;
        CKnob* master = addKnob(pa.c_str(), 0, {{"linked-knob", link.c_str()}, {"is-link-inversed", cs.inversed}});
        CKnob* linked = addKnob(pb.c_str(), 1, {});
        ASSERT_NE(master, nullptr);
        ASSERT_NE(linked, nullptr);
        pressCentre(master, cs.right, cs.ctrl);
        step(master, -20, cs.right ? 'R' : 'L', cs.ctrl);
        const double moved = valueOf(0, 0) - 0.5;
        ASSERT_GT(moved, 0.0);
        EXPECT_NEAR(valueOf(0, 1) - 0.5, cs.sign * moved, 1e-9);
        release(master);
    }
}

TEST_F(CKnobLinkTest, ACtrlWheelStepMovesEveryLinkedKnobOnce) {
    makeKnobs();
    CAttrMap m;
    args(m, {{"delta", 1.0}});
    ASSERT_EQ(takeMessage(a->onMouseWheel(m)), "");
    const double stepSize = valueOf(0, 0) - 0.3;
    ASSERT_GT(stepSize, 0.0);
    EXPECT_DOUBLE_EQ(valueOf(0, 1), 0.3);
    m.findOrAdd("is-ctrl")->value.setBool(true);
    ASSERT_EQ(takeMessage(a->onMouseWheel(m)), "");
    EXPECT_NEAR(valueOf(0, 0), 0.3 + 2 * stepSize, 1e-9);
    EXPECT_NEAR(valueOf(0, 1), 0.3 + stepSize, 1e-9);
    EXPECT_NEAR(valueOf(0, 2), 0.3 + stepSize, 1e-9);
}

// A knob disabled during its drag ends the drag: the controller's drag (and the hidden pointer)
// ends, one undo step is committed, and the next press starts a clean drag.
TEST_F(CKnobLinkTest, AKnobDisabledMidDragEndsItsDrag) {
    makeKnobs();
    connector->take();
    pressCentre(a, false, false);
    step(a, -20, 'L', false);
    ASSERT_TRUE(a->controller()->isDragActive());
    ASSERT_EQ(takeMessage(a->setAttr(CString("element"), CString("-1"), true)), "");
    EXPECT_EQ(a->dragMode(), KnobDragNone);
    EXPECT_FALSE(a->controller()->isDragActive());
    EXPECT_FALSE(a->controller()->drag.isActive());
    EXPECT_FALSE(a->controller()->drag.isCursorHidden());
    EXPECT_FALSE(a->controller()->isMultiChange());
    EXPECT_EQ(lines("submit-undo-data").size(), 1u);
    // The release that arrives while disabled changes nothing more.
    release(a);
    EXPECT_EQ(lines("submit-undo-data").size(), 1u);
    ASSERT_EQ(takeMessage(a->setAttr(CString("element"), CString("0"), true)), "");
    connector->take();
    pressCentre(a, false, false);
    step(a, -20, 'L', false);
    EXPECT_TRUE(a->controller()->isDragActive());
    release(a);
    EXPECT_EQ(lines("create-undo-data").size(), 1u);
    EXPECT_EQ(lines("submit-undo-data").size(), 1u);
}

// With the show-all-channels switch on, an all-channel drag moves every active group by the
// current group's difference, each keeping its own offset; the snapshot is taken at the press.
TEST_F(CKnobLinkTest, AnAllChannelDragMovesEveryActiveGroupByTheSameDifference) {
    setActiveGroups({"A;1", "B;2", "C;3"});
    if (HasFatalFailure()) return;
    const auto showInfo = makeInfo("Show all", 1, 0, 1, "1");
    bridgeWith("show-all", *showInfo);
    setValues(0, {0.3, 0.3, 0.3, 0.3});
    setValues(1, {0.5, 0.5, 0.5, 0.5});
    setValues(2, {0.6, 0.6, 0.6, 0.6});
    CKnob* k = addKnob("solo", 0, {{"show-all-channels-bridge", "ui.show-all"}});
    ASSERT_NE(k, nullptr);
    pressCentre(k, false, false, true);
    k->controller()->setMultiChange(true);   // what the shown multi-change display does
    step(k, -20, 'L', false);
    step(k, -10, 'L', false);
    const double moved = valueOf(0, 0) - 0.3;
    ASSERT_GT(moved, 0.0);
    EXPECT_NEAR(valueOf(1, 0) - 0.5, moved, 1e-9);
    EXPECT_NEAR(valueOf(2, 0) - 0.6, moved, 1e-9);
    EXPECT_DOUBLE_EQ(valueOf(1, 1), 0.5);   // other elements stay
    release(k);
}

// An Alt press takes the snapshot of every active group only while the show-all-channels switch is
// on; with it off the snapshot holds the current group alone, and the knob moves only that group.
TEST_F(CKnobLinkTest, TheShowAllChannelsSwitchDecidesWhatAnAltPressSnapshots) {
    setActiveGroups({"A;1", "B;2"});
    if (HasFatalFailure()) return;
    const auto onInfo = makeInfo("Show all on", 1, 0, 1, "1");
    const auto offInfo = makeInfo("Show all off", 1, 0, 1, "0");
    bridgeWith("show-on", *onInfo);
    bridgeWith("show-off", *offInfo);
    struct Case {
        const char* panel;
        const char* bridge;
        int groups;
    };
    for (const Case& c : {Case{"on", "ui.show-on", 2}, Case{"off", "ui.show-off", 1}}) {
        SCOPED_TRACE(c.panel);
        setValues(0, {0.3, 0.3, 0.3, 0.3});
        setValues(1, {0.5, 0.5, 0.5, 0.5});
        CKnob* k = addKnob(c.panel, 0, {{"show-all-channels-bridge", c.bridge}});
        ASSERT_NE(k, nullptr);
        pressCentre(k, false, false, true);
        ASSERT_EQ(k->channelSnapshot().entryGroups.size(), c.groups);
        EXPECT_EQ(k->channelSnapshot().entryGroups[0], 0);   // the current group comes first
        k->controller()->setMultiChange(true);   // what the shown multi-change display does
        step(k, -20, 'L', false);
        ASSERT_GT(valueOf(0, 0), 0.3);
        if (c.groups == 2)
            EXPECT_NEAR(valueOf(1, 0) - 0.5, valueOf(0, 0) - 0.3, 1e-9);
        else
            EXPECT_DOUBLE_EQ(valueOf(1, 0), 0.5);   // the controller here follows no list of groups
        release(k);
    }
}

// The zero mark sits on the rim where display value 0 lies, at (225 - 270 e) degrees and 44 pixels
// out, unless e is near an end or the middle of the sweep: -24..24 (e 0.5), 0..100 (e 0) and
// -96..4 (e 0.96) get none; -12..24 (e 1/3) gets one at 135 degrees (R(cos x 44) = -31,
// -R(sin x 44) = -31), -90..10 (e 0.9) one at -18 degrees (42, 14).
TEST_F(CKnobLinkTest, TheZeroMarkFollowsTheDisplayRange) {
    struct Case {
        const char* name;
        double lo, hi;
        std::int32_t x, y;
    };
    for (const Case& c : {Case{"wide", -24, 24, 0, 0}, Case{"low", -12, 24, -31, -31}, Case{"pos", 0, 100, 0, 0},
                          Case{"tilt", -90, 10, 42, 14}, Case{"edge", -96, 4, 0, 0}}) {
        SCOPED_TRACE(c.name);
        infos.push_back(makeInfo(c.name, 1, c.lo, c.hi, "0,0,0,0"));
        bridgeWith(c.name, *infos.back());
        CKnob* k = addKnob((std::string("zero-") + c.name).c_str(), 0, {});
        ASSERT_NE(k, nullptr);
        ASSERT_EQ(takeMessage(k->findChild(CString("ui-param"))->setAttr(CString("bridge"), CString(("ui." + std::string(c.name)).c_str()), true)), "");
        const CAreaRect rect{0.0, 0.0, 100.0, 100.0};
        ASSERT_EQ(takeMessage(k->handleViewAreaUpdate(rect, rect)), "");
        EXPECT_EQ(k->zeroMarkX(), c.x);
        EXPECT_EQ(k->zeroMarkY(), c.y);
    }
}

// "adjust-value" takes a display amount off the value as one undo step, in display units of a
// dB range; malformed or zero amounts, and a disabled knob, change nothing.
TEST_F(CKnobLinkTest, AdjustValueMovesTheDisplayValueAsOneStep) {
    infos.push_back(makeInfo("Band gain", 1, -24, 24, "6,6,6,6"));
    bridgeWith("db", *infos.back());
    CKnob* k = addKnob("adjust", 1, {});
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(takeMessage(k->findChild(CString("ui-param"))->setAttr(CString("bridge"), CString("ui.db"), true)), "");
    connector->take();
    CParamBridge* db = dynamic_cast<CParamBridge*>(ui->findChild(CString("db")));
    ASSERT_NE(db, nullptr);
    const auto plain = [&](int element) {
        CUIParamValue v;
        db->getPlainValues(0, element, v);
        return v[0];
    };
    ASSERT_DOUBLE_EQ(plain(1), 6.0);
    struct Case {
        const char* delta;
        double expected;
        std::size_t steps;
    };
    for (const Case& c : {Case{"3", 3.0, 1}, Case{"-1,5", 4.5, 1}, Case{"abc", 4.5, 0}, Case{"0", 4.5, 0},
                          Case{"", 4.5, 0}, Case{"10.5", -6.0, 1}}) {
        SCOPED_TRACE(c.delta);
        connector->lines.clear();
        CAttrMap m;
        m.findOrAdd("delta")->value.setText(CString(c.delta));
        ASSERT_EQ(takeMessage(k->runEvent(CString("adjust-value"), &m)), "");
        EXPECT_NEAR(plain(1), c.expected, 1e-9);
        EXPECT_DOUBLE_EQ(plain(0), 6.0);   // only the knob's element
        EXPECT_EQ(lines("submit-undo-data").size(), c.steps);
    }
    ASSERT_EQ(takeMessage(k->setDisabled(true)), "");
    connector->lines.clear();
    CAttrMap m;
    m.findOrAdd("delta")->value.setText(CString("1"));
    ASSERT_EQ(takeMessage(k->runEvent(CString("adjust-value"), &m)), "");
    EXPECT_NEAR(plain(1), -6.0, 1e-9);
    EXPECT_TRUE(lines("change-param").empty());
}

// A drag forwarded from a level meter starts anywhere on the knob (even outside its ring) and follows
// the meter's axis: a move up (vertical meter) or right (horizontal meter) raises the value, and
// lowers it when the meter is marked inverse; the linked knobs come along only while Ctrl is held.
TEST_F(CKnobLinkTest, ALevelMeterDragStartsAnywhereAndFollowsTheMetersDirection) {
    makeKnobs();
    struct Case {
        bool vertical, inverse, ctrl;
        int sign;   // of the value change for a move up and to the right
    };
    for (const Case& c : {Case{true, false, false, 1}, Case{false, false, false, 1}, Case{false, true, false, -1},
                          Case{true, true, false, -1}, Case{false, false, true, 1}}) {
        SCOPED_TRACE(std::string(c.vertical ? "vertical" : "horizontal") + (c.inverse ? " inverse" : "") +
                     (c.ctrl ? " ctrl" : ""));
        setValues(0, {0.5, 0.5, 0.5, 0.5});
        connector->take();
        // Outside the outer radius (44 px round (50, 50)): a plain press starts nothing.
        moveMouseTo(2, 2);
        CAttrMap plainPress;
        args(plainPress, {{"x", 2}, {"y", 2}});
        ASSERT_EQ(takeMessage(a->onMousePress(plainPress)), "");
        EXPECT_EQ(a->dragMode(), KnobDragNone);
        CAttrMap press;
        args(press, {{"x", 2}, {"y", 2}});
        press.findOrAdd("is-from-level-meter")->value.setBool(true);
        press.findOrAdd("is-level-meter-vertical")->value.setBool(c.vertical);
        ASSERT_EQ(takeMessage(a->onMousePress(press)), "");
        ASSERT_EQ(a->dragMode(), KnobDragLinear);
        moveMouseTo(2 + 30, 2 - 30);   // up and to the right: each meter reads its own axis
        CAttrMap move;
        args(move, {{"x", 2 + 30}, {"y", 2 - 30}});
        move.findOrAdd("button")->value.setInt('L');
        move.findOrAdd("is-ctrl")->value.setBool(c.ctrl);
        move.findOrAdd("is-from-level-meter")->value.setBool(true);
        move.findOrAdd("is-level-meter-vertical")->value.setBool(c.vertical);
        move.findOrAdd("is-level-meter-inverse")->value.setBool(c.inverse);
        ASSERT_EQ(takeMessage(a->onMouseMove(move)), "");
        const double moved = valueOf(0, 0) - 0.5;
        EXPECT_GT(c.sign * moved, 0.0);
        EXPECT_EQ(a->isLinkedDragActive(), c.ctrl);
        if (c.ctrl) {
            EXPECT_NEAR(valueOf(0, 1) - 0.5, moved, 1e-9);
        } else {
            EXPECT_DOUBLE_EQ(valueOf(0, 1), 0.5);
        }
        release(a);
        EXPECT_EQ(a->dragMode(), KnobDragNone);
    }
}

// An all-channel (Alt) drag ended by disabling the knob's panel: the multi-change mode ends with the
// drag, every group's change is in the one committed undo step, and nothing moves afterwards.
TEST_F(CKnobLinkTest, AnAllChannelDragEndedByDisablingLeavesOneStepAndNoMultiChange) {
    setActiveGroups({"A;1", "B;2"});
    if (HasFatalFailure()) return;
    const auto showInfo = makeInfo("Show all", 1, 0, 1, "1");
    bridgeWith("show-all", *showInfo);
    CKnob* k = addKnob("alt", 0, {{"show-all-channels-bridge", "ui.show-all"}});
    ASSERT_NE(k, nullptr);
    CObject* display = nullptr;
    ASSERT_EQ(takeMessage(CParamTestTree::build(display, k, "ui:multichange-display", "multichange-display",
                                                {{"owner-path", "^"}, {"ui-param-controller-path", "^ui-param-controller"},
                                                 {"active-audio-groups", "ui.groups"}, {"multichange-item-tag", "test:tick"},
                                                 {"has-view-states", "true"}, {"offset-y", "-50"}})),
              "");
    CObject* itemView = nullptr;
    ASSERT_EQ(takeMessage(CParamTestTree::build(itemView, display, "ui:view", "items", {})), "");
    connector->take();
    pressCentre(k, false, false, true);
    ASSERT_TRUE(k->controller()->isMultiChange());   // Alt showed the display
    step(k, -20, 'L', false);
    ASSERT_GT(valueOf(1, 0), 0.5);
    auto* panel = dynamic_cast<CView*>(k->parentView());
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(takeMessage(panel->setDisabled(true)), "");
    EXPECT_EQ(k->dragMode(), KnobDragNone);
    EXPECT_FALSE(k->controller()->isDragActive());
    EXPECT_FALSE(k->controller()->isMultiChange());
    EXPECT_FALSE(k->controller()->drag.isCursorHidden());
    EXPECT_EQ(lines("create-undo-data").size(), 1u);
    EXPECT_EQ(lines("submit-undo-data").size(), 1u);
    const double g0 = valueOf(0, 0), g1 = valueOf(1, 0);
    step(k, -20, 'L', false);
    release(k);
    EXPECT_DOUBLE_EQ(valueOf(0, 0), g0);
    EXPECT_DOUBLE_EQ(valueOf(1, 0), g1);
    EXPECT_EQ(lines("submit-undo-data").size(), 1u);
}

// A drag released over another view reaches the knob as a cancel (left or right button): the drag
// ends and its change is submitted as the step, as a release would; the next move changes nothing.
TEST_F(CKnobLinkTest, ACancelEndsTheDragAndSubmitsItsStep) {
    makeKnobs();
    for (const bool right : {false, true}) {
        SCOPED_TRACE(right);
        connector->take();
        const double before = valueOf(0, 0);
        pressCentre(a, right, false);
        step(a, -20, right ? 'R' : 'L', false);
        ASSERT_NE(valueOf(0, 0), before);
        ASSERT_TRUE(lines("submit-undo-data").empty());
        ASSERT_EQ(takeMessage(right ? a->onMouseCancelR() : a->onMouseCancel()), "");
        EXPECT_EQ(a->dragMode(), KnobDragNone);
        EXPECT_FALSE(a->controller()->isDragActive());
        EXPECT_EQ(lines("submit-undo-data").size(), 1u);
        const double ended = valueOf(0, 0);
        step(a, -20, right ? 'R' : 'L', false);
        EXPECT_DOUBLE_EQ(valueOf(0, 0), ended);
    }
}

} // namespace
} // namespace tal
