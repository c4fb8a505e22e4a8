// The button: its value flags, enabling, activity parameter, shadow and pointer states, item-list
// stepping with the wheel and the extra buttons, the small-list drop-down and the popups.
#include "UI/Controls/CButton.h"

#include "Core/CAppData.h"
#include "Core/AppDataText.h"
#include "UI/CUIParam.h"
#include "UI/Controls/ButtonTestTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tal {
namespace {

class CButtonTest : public CButtonTestTree {
protected:
    // A button under the window; children (commands, parameters) may be added before finishing it.
    CButton* beginButton(const char* name, const std::vector<std::pair<const char*, const char*>>& attrs) {
        CObject* made = nullptr;
        EXPECT_EQ(test::takeMessage(window->addChild(made, CString("ui:button-base"), CString(name), false)), "");
        auto* button = dynamic_cast<CButton*>(made);
        EXPECT_NE(button, nullptr);
        if (button == nullptr) return nullptr;
        // States are recorded even without state children, so that the tests can read them.
        EXPECT_EQ(test::takeMessage(button->setAttr(CString("has-view-states"), CString("true"), false)), "");
        for (const auto& [key, value] : attrs) EXPECT_EQ(test::takeMessage(button->setAttr(CString(key), CString(value), false)), "");
        CError* err = button->init();
        if (err == nullptr) err = button->createChilds();
        EXPECT_EQ(test::takeMessage(err), "");
        return button;
    }
    CButton* button(const char* name, const std::vector<std::pair<const char*, const char*>>& attrs) {
        CButton* b = beginButton(name, attrs);
        finish(b);
        EXPECT_EQ(takeError(), "");
        return b;
    }
    // A button over a list of items, its results sent to the sink.
    CButton* listButton(const char* name, const List& items, const char* selected, Attrs more = {}) {
        const std::string listName = std::string(name) + "-list";
        valueList(listName.c_str(), items);
        const std::string path = "^" + listName;
        // path and listName must live until beginButton returns, because attrs holds only their
        // c_str pointers; beginButton reads them all while setting attributes.
        std::vector<std::pair<const char*, const char*>> attrs = {{"item-list", path.c_str()},
            {"dynlist-value-list-tag", "ui:dynlist-value-list"}, {"popup-result-target", "ui.sink"}, {"selected-item", selected}};
        // The extra attributes go after the defaults, so they are set later than item-list,
        // popup-result-target and selected-item.
        attrs.insert(attrs.end(), more.begin(), more.end());
        CButton* b = beginButton(name, attrs);
        finish(b);
        EXPECT_EQ(takeError(), "");
        return b;
    }
    // A command of the button: on event, run "on" of a listener recording "<listener>:<event>".
    void recordOn(CButton* b, const char* event) {
        // Each call adds the listener "rec" under ui again. Every command made here runs "on" of
        // ui.rec, and tests count those runs through CEventTestObject::journal().
        addListener(ui, "rec");
        // The command is named "cmd-" plus its event, so one button can carry one recording
        // command per event.
        object(b, "ui:view-command", (std::string("cmd-") + event).c_str(),
               {{"on-event", event}, {"run-event", "on"}, {"run-event-target", "ui.rec"}});
    }
    std::vector<std::string> takeResults() {
        // The swap empties sink->results, so each check sees only the results sent since the
        // previous takeResults.
        std::vector<std::string> r;
        r.swap(sink->results);
        return r;
    }
    // This reads states even on buttons without state children, because beginButton sets
    // has-view-states before init.
    bool hasState(CButton* b, const char* name) { return b->isStateSet(CString(name)); }
};

// Per the cases, only "---", "?" and the empty title set is-value-undefined. A trailing space, a
// single dash or a real word leaves it at 0.
TEST_F(CButtonTest, TitlesThatShowNoValueSetTheUndefinedFlag) {
    struct Case { const char* title; const char* undefined; };
    int n = 0;
    // Each case builds a new two-entry list button with item 0 selected, then only sets its title.
    for (const Case& c : {Case{"---", "1"}, Case{"?", "1"}, Case{"", "1"}, Case{"--- ", "0"}, Case{"-", "0"}, Case{"Low", "0"}}) {
        SCOPED_TRACE(c.title);
        // Every case gets its own name, b0, b1, ..., because all buttons live in one window and
        // each list is named after its button.
        CButton* b = listButton(("b" + std::to_string(n++)).c_str(), {"A", "B"}, "0");
        ASSERT_EQ(set(b, "title", c.title), "");
        EXPECT_EQ(attr(b, "is-value-undefined"), c.undefined);
        EXPECT_EQ(attr(b, "is-item-list-empty"), "0");   // a full list does not change it
    }
}

// With "is-single-item-disabled" a list of one choice counts as empty as well: there is nothing to
// choose.
TEST_F(CButtonTest, AnEmptyItemListDisablesTheButton) {
    // singleDisabled defaults to false, so only the last three cases set is-single-item-disabled.
    struct Case { List items; const char* empty; bool singleDisabled = false; };
    int n = 0;
    // Per the cases, a list holding only "---" counts as empty, while "----" does not. {"---",
    // "A"} has a usable entry and stays enabled. With the single-item flag, {"A"} is empty but
    // {"A", "B"} is not.
    for (const Case& c : {Case{{}, "1"}, Case{{"---"}, "1"}, Case{{"---", "A"}, "0"}, Case{{"A"}, "0"}, Case{{"----"}, "0"},
                          Case{{"A"}, "1", true}, Case{{"A", "B"}, "0", true}, Case{{}, "1", true}}) {
        SCOPED_TRACE(n);
        const Attrs single = {{"is-single-item-disabled", "true"}};
        CButton* b = listButton(("b" + std::to_string(n++)).c_str(), c.items, "0", c.singleDisabled ? single : Attrs{});
        EXPECT_EQ(attr(b, "is-item-list-empty"), c.empty);
        // In every case, disabled matches is-item-list-empty exactly.
        EXPECT_EQ(b->isDisabled(), std::string(c.empty) == "1");
    }
    // A button without item-list never reports an empty list and stays enabled.
    CButton* plain = button("plain", {{"title", "Go"}});
    EXPECT_EQ(attr(plain, "is-item-list-empty"), "0");
    EXPECT_FALSE(plain->isDisabled());
}

// The button starts disabled because its list is empty. Filling the list enables it, and an
// explicit is-disabled is then set and cleared on top of that.
TEST_F(CButtonTest, TheListFollowsItsItemsAndIsDisabledSettingStacks) {
    CButton* b = listButton("b", {}, "0");
    ASSERT_TRUE(b->isDisabled());
    // The list is found by the name listButton derives, "b" plus "-list".
    setItems(static_cast<CValueList*>(window->findChild(CString("b-list"))), {"One", "Two"});
    EXPECT_EQ(attr(b, "is-item-list-empty"), "0");
    EXPECT_FALSE(b->isDisabled());
    ASSERT_EQ(set(b, "is-disabled", "true"), "");
    EXPECT_TRUE(b->isDisabled());
    ASSERT_EQ(set(b, "is-disabled", "false"), "");
    EXPECT_FALSE(b->isDisabled());
}

// A value change of the activity parameter re-checks the handler's activity, which must not enable
// a button whose item list is empty.
TEST_F(CButtonTest, AParameterChangeDoesNotEnableAButtonWithAnEmptyList) {
    // The empty list must exist before the button, so that item-list can name it when the button
    // inits.
    valueList("empty", {});
    CButton* b = beginButton("b", {{"item-list", "^empty"}, {"dynlist-value-list-tag", "ui:dynlist-value-list"}});
    // The activity parameter is a child added before finish and starts at 0.
    CObject* param = object(b, "ui:ui-param", "ui-param-activity", {{"is-simple-attr", "true"}, {"shared-attribute-value", "0"}});
    finish(b);
    ASSERT_EQ(takeError(), "");
    ASSERT_TRUE(b->isDisabled());
    // Setting 1 makes the button active, but the empty list keeps it disabled; active and disabled
    // are tracked separately.
    ASSERT_EQ(set(param, "shared-attribute-value", "1"), "");
    EXPECT_TRUE(b->isActive());
    EXPECT_TRUE(b->isDisabled());
}

// Per the cases, 0.4 and -0.4 give inactive, while 0.5, -0.5 and 1 give active. So the value is
// rounded half away from zero, and any nonzero result counts as active.
TEST_F(CButtonTest, TheActivityParameterRoundsHalfAwayFromZero) {
    struct Case { const char* value; bool active; };
    int n = 0;
    for (const Case& c : {Case{"0.4", false}, Case{"0.5", true}, Case{"-0.5", true}, Case{"-0.4", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.value);
        // No item list here, so only the parameter decides activity.
        CButton* b = beginButton(("b" + std::to_string(n++)).c_str(), {});
        CObject* param = object(b, "ui:ui-param", "ui-param-activity", {{"is-simple-attr", "true"}, {"shared-attribute-value", "0"}});
        finish(b);
        ASSERT_EQ(set(param, "shared-attribute-value", c.value), "");
        EXPECT_EQ(b->isActive(), c.active);
        EXPECT_EQ(hasState(b, "active"), c.active);
        // An inactive button may hold "0" or no is-active at all, so only "not 1" is checked.
        if (c.active) EXPECT_EQ(attr(b, "is-active"), "1");
        else EXPECT_NE(attr(b, "is-active"), "1");
        EXPECT_EQ(attr(param, "shared-attribute-value"), c.value);   // following it writes nothing back
    }
}

// The starting value 0.5 rounds to active. Each press and release pair runs the toggle, which
// writes the parameter back as 0.0000 or 1.0000.
TEST_F(CButtonTest, TogglingIsActiveWritesTheParameterOnce) {
    CButton* b = beginButton("b", {});
    CObject* param = object(b, "ui:ui-param", "ui-param-activity", {{"is-simple-attr", "true"}, {"shared-attribute-value", "0.5"}});
    // toggle-attr-target "." points the command at the button itself.
    object(b, "ui:view-command", "toggle", {{"on-event", "mouse-release"}, {"toggle-attr", "is-active"}, {"toggle-attr-target", "."}});
    finish(b);
    ASSERT_TRUE(b->isActive());
    CAttrMap none;
    // The press must come first, because the toggle is bound to mouse-release and a release
    // without a press may not count as a click.
    ASSERT_EQ(test::takeMessage(b->onMousePress(none)), "");
    ASSERT_EQ(test::takeMessage(b->onMouseRelease(none)), "");
    EXPECT_FALSE(b->isActive());
    EXPECT_EQ(attr(param, "shared-attribute-value"), "0.0000");
    ASSERT_EQ(test::takeMessage(b->onMousePress(none)), "");
    ASSERT_EQ(test::takeMessage(b->onMouseRelease(none)), "");
    EXPECT_TRUE(b->isActive());
    EXPECT_EQ(attr(param, "shared-attribute-value"), "1.0000");
}

// Per the cases, is-inverse flips the shown active state. The shadow hides whenever is-active is
// 1, even when is-inverse shows the state off, but not for a checkbox. ui-style-shadow-hidden
// hides it even when inactive.
TEST_F(CButtonTest, ActiveStateAndShadowFollowTheFlags) {
    struct Case { Attrs attrs; bool active; bool stateActive; const char* shadowHidden; };
    const Case cases[] = {
        {{}, false, false, "0"},
        {{}, true, true, "1"},
        {{{"is-checkbox", "true"}}, true, true, "0"},
        {{{"is-inverse", "true"}}, false, true, "0"},
        {{{"is-inverse", "true"}}, true, false, "1"},
        {{{"ui-style-shadow-hidden", "true"}}, false, false, "1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        CButton* b = button(("b" + std::to_string(n++)).c_str(), c.attrs);
        ASSERT_EQ(set(b, "is-active", c.active ? "1" : "0"), "");
        EXPECT_EQ(hasState(b, "active"), c.stateActive);
        // Only the first character of the expectation is compared; an unhidden shadow may be "0"
        // or absent.
        if (*c.shadowHidden == '1') EXPECT_EQ(attr(b, "is-shadow-hidden"), "1");
        else EXPECT_NE(attr(b, "is-shadow-hidden"), "1");
    }
}

// The second "1" equals the current value and fires nothing. Each real change fires one
// state-changed, so the journal holds exactly two entries.
TEST_F(CButtonTest, SettingTheSameActiveValueFiresNothing) {
    CButton* b = button("b", {});
    CEventTestObject* listener = addListener(ui, "l");
    listener->listenObject(b->getFullName(), CString("state-changed"), CString("on"));
    ASSERT_EQ(set(b, "is-active", "1"), "");
    ASSERT_EQ(set(b, "is-active", "1"), "");
    ASSERT_EQ(set(b, "is-active", "0"), "");
    EXPECT_EQ(CEventTestObject::journal(), (std::vector<std::string>{"l:state-changed", "l:state-changed"}));
}

// Pressing, dragging off and back on: "pushed" and "hover" go and come together, and the shadow with
// them; the release leaves the hover.
TEST_F(CButtonTest, PressDragOffAndBackShowsThePushedLookOnlyOverTheButton) {
    CButton* b = button("b", {});
    CAttrMap none;
    ASSERT_EQ(test::takeMessage(b->onMouseEnterTop()), "");
    EXPECT_TRUE(hasState(b, "hover"));
    ASSERT_EQ(test::takeMessage(b->onMousePress(none)), "");
    EXPECT_TRUE(b->isPushed());
    EXPECT_TRUE(hasState(b, "pushed"));
    EXPECT_EQ(attr(b, "is-shadow-hidden"), "1");
    ASSERT_EQ(test::takeMessage(b->onMouseExitTop()), "");
    // isPushed stays true while the pointer is off the button; only the shown pushed and hover
    // states and the shadow drop.
    EXPECT_TRUE(b->isPushed());
    EXPECT_FALSE(hasState(b, "pushed"));
    EXPECT_FALSE(hasState(b, "hover"));
    EXPECT_EQ(attr(b, "is-shadow-hidden"), "0");
    ASSERT_EQ(test::takeMessage(b->onMouseEnterTop()), "");
    EXPECT_TRUE(hasState(b, "pushed"));
    EXPECT_TRUE(hasState(b, "hover"));
    EXPECT_EQ(attr(b, "is-shadow-hidden"), "1");
    // Releasing over the button ends the push but keeps hover, and the shadow shows again.
    ASSERT_EQ(test::takeMessage(b->onMouseRelease(none)), "");
    EXPECT_FALSE(b->isPushed());
    EXPECT_FALSE(hasState(b, "pushed"));
    EXPECT_TRUE(hasState(b, "hover"));
    EXPECT_EQ(attr(b, "is-shadow-hidden"), "0");
}

// For each flag value, a fresh button records right-button press and release commands. When not
// allowed, the press neither pushes nor runs either command, so the journal stays empty.
TEST_F(CButtonTest, TheRightButtonActsOnlyWhenAllowed) {
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        // The journal is shared across the loop, so it is cleared before each run.
        CEventTestObject::journal().clear();
        // Not allowed is given as "0" and allowed as "true", so both text forms are exercised.
        CButton* b = beginButton(allowed ? "yes" : "no", {{"is-right-click-allowed", allowed ? "true" : "0"}});
        recordOn(b, "mouse-press-r");
        recordOn(b, "mouse-release-r");
        finish(b);
        CAttrMap none;
        ASSERT_EQ(test::takeMessage(b->onMousePressR(none)), "");
        EXPECT_EQ(b->isPushed(), allowed);
        EXPECT_EQ(hasState(b, "pushed"), allowed);
        ASSERT_EQ(test::takeMessage(b->onMouseReleaseR(none)), "");
        EXPECT_EQ(CEventTestObject::journal().size(), allowed ? 2u : 0u);
    }
}

// The box has view states of its own; disabling only the box blocks hover on the child button.
TEST_F(CButtonTest, HoverIsIgnoredWhileAParentIsDisabled) {
    CView* box = begin(window, "box", {{"placement", "left"}, {"width", "100"}, {"height", "50"}, {"has-view-states", "true"}});
    // begin with tag "ui:button-base" builds the button directly inside box, not under window as
    // beginButton would.
    auto* b = dynamic_cast<CButton*>(begin(box, "b", {{"has-view-states", "true"}}, "ui:button-base"));
    // The child is finished before its parent.
    finish(b);
    finish(box);
    ASSERT_EQ(takeError(), "");
    ASSERT_EQ(set(box, "is-disabled", "true"), "");
    ASSERT_EQ(test::takeMessage(b->onMouseEnterTop()), "");
    EXPECT_FALSE(hasState(b, "hover"));
}

// is-temp-pushed shows its own state, unlike a real press, and leaves the shadow visible.
TEST_F(CButtonTest, TempPushedShowsItsStateWithoutTouchingTheShadow) {
    CButton* b = button("b", {});
    ASSERT_EQ(set(b, "is-temp-pushed", "true"), "");
    EXPECT_TRUE(hasState(b, "temp-pushed"));
    EXPECT_NE(attr(b, "is-shadow-hidden"), "1");
    ASSERT_EQ(set(b, "is-temp-pushed", "false"), "");
    EXPECT_FALSE(hasState(b, "temp-pushed"));
}

// Stepping over five entries: disabled ("[N/A]") and separator entries are skipped, both ends wrap,
// and nothing is sent when no other entry is usable.
TEST_F(CButtonTest, SteppingSkipsUnusableEntriesAndWraps) {
    // The separator text comes from CValueList, so the cases use whatever the list treats as a
    // separator entry.
    const std::string sep = text(CValueList::separatorItem());
    struct Case { List items; const char* selected; std::int32_t step; const char* result; };
    // Case by case: from index 0, +1 skips disabled B and the separator and lands on D. From C, +1
    // passes disabled D and E and wraps to A. Selected -1 with +1 gives index 0. In the last two
    // cases B is the only usable entry, so neither direction sends anything.
    const Case cases[] = {
        {{"A", "B", "C", "D", "E"}, "2", 1, "index=3 text=D combine-changes=1"},
        {{"A", "B", "C", "D", "E"}, "4", 1, "index=0 text=A combine-changes=1"},
        {{"A", "B", "C", "D", "E"}, "0", -1, "index=4 text=E combine-changes=1"},
        {{"A", "B", "C", "D", "E"}, "-1", 1, "index=0 text=A combine-changes=1"},
        {{"A", "[N/A]B", sep, "D", "E"}, "0", 1, "index=3 text=D combine-changes=1"},
        {{"A", "B", "C", "[N/A]D", "[N/A]E"}, "2", 1, "index=0 text=A combine-changes=1"},
        {{"[N/A]A", "B", sep, "[N/A]D", "[N/A]E"}, "1", 1, ""},
        {{"[N/A]A", "B", sep, "[N/A]D", "[N/A]E"}, "1", -1, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        CButton* b = listButton(("b" + std::to_string(n++)).c_str(), c.items, c.selected);
        // selectNextItem sends its pick to the sink as index, text and combine-changes=1. It does
        // not move selected-item itself, as the check below shows.
        ASSERT_EQ(test::takeMessage(b->selectNextItem(c.step, true)), "");
        const std::vector<std::string> results = takeResults();
        if (*c.result == '\0') EXPECT_TRUE(results.empty());
        else EXPECT_EQ(results, std::vector<std::string>{c.result});
        EXPECT_EQ(attr(b, "selected-item"), c.selected);   // the receiver sets it, not the button
    }
}

// The wheel steps only with "is-mouse-wheel-on-lists": a negative delta the next entry, anything
// else the previous one; "is-mouse-wheel-disabled" blocks the wheel and the extra buttons, their
// commands included.
TEST_F(CButtonTest, TheWheelStepsListsOnlyWhenTheSettingAllowsIt) {
    // D (index 3) is selected. Delta -1 gives E (index 4). Delta 0, 3, a missing delta or a
    // non-numeric one all give C (index 2).
    const List five = {"A", "B", "C", "D", "E"};
    struct Case { bool onLists; Attrs args; const char* result; };
    const Case cases[] = {
        {true, {{"delta", "-1"}}, "index=4 text=E combine-changes=1"},
        {true, {{"delta", "0"}}, "index=2 text=C combine-changes=1"},
        {true, {{"delta", "3"}}, "index=2 text=C combine-changes=1"},
        {true, {}, "index=2 text=C combine-changes=1"},
        {true, {{"delta", "down"}}, "index=2 text=C combine-changes=1"},
        {false, {{"delta", "-1"}}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // The setting is read from the shared settings, so it is set before each button is built
        // and used.
        settings->isMouseWheelOnLists = c.onLists;
        // is-x-button-allowed is on in every case. With wheel-on-lists off, the wheel still sends
        // nothing.
        CButton* b = listButton(("b" + std::to_string(n++)).c_str(), five, "3", {{"is-x-button-allowed", "true"}});
        ASSERT_EQ(run(b, "mouse-wheel", c.args), "");
        const std::vector<std::string> results = takeResults();
        if (*c.result == '\0') EXPECT_TRUE(results.empty());
        else EXPECT_EQ(results, std::vector<std::string>{c.result});
    }
}

TEST_F(CButtonTest, ExtraButtonsRunTheirCommandsAndStepWhenAllowed) {
    // Wheel-on-lists is on for every case, so only the button's own attributes decide.
    settings->isMouseWheelOnLists = true;
    struct Case { Attrs attrs; const char* xbutton; std::size_t commands; const char* result; };
    // From B (index 1), extra button 1 steps to C and button 2 to A. Button 3 only runs the
    // command. Without is-x-button-allowed the command runs but nothing steps.
    // is-mouse-wheel-disabled blocks both the command and the step.
    const Case cases[] = {
        {{{"is-x-button-allowed", "true"}}, "1", 1, "index=2 text=C combine-changes=1"},
        {{{"is-x-button-allowed", "true"}}, "2", 1, "index=0 text=A combine-changes=1"},
        {{{"is-x-button-allowed", "true"}}, "3", 1, ""},
        {{}, "1", 1, ""},
        {{{"is-x-button-allowed", "true"}, {"is-mouse-wheel-disabled", "true"}}, "1", 0, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        CEventTestObject::journal().clear();
        // Each case has its own list l0, l1, ..., built like listButton's but inline, so a command
        // can be added before finish.
        valueList(("l" + std::to_string(n)).c_str(), {"A", "B", "C"});
        const std::string listPath = "^l" + std::to_string(n);
        // listPath must outlive attrs, which holds only its c_str pointer.
        std::vector<std::pair<const char*, const char*>> attrs = {{"item-list", listPath.c_str()},
            {"dynlist-value-list-tag", "ui:dynlist-value-list"}, {"popup-result-target", "ui.sink"}, {"selected-item", "1"}};
        attrs.insert(attrs.end(), c.attrs.begin(), c.attrs.end());
        CButton* b = beginButton(("b" + std::to_string(n++)).c_str(), attrs);
        recordOn(b, "mouse-xbutton-release");
        finish(b);
        ASSERT_EQ(run(b, "mouse-xbutton-release", {{"xbutton", c.xbutton}}), "");
        EXPECT_EQ(CEventTestObject::journal().size(), c.commands);
        const std::vector<std::string> results = takeResults();
        if (*c.result == '\0') EXPECT_TRUE(results.empty());
        else EXPECT_EQ(results, std::vector<std::string>{c.result});
    }
}

// A list of at most two entries steps on release instead of opening a popup; an index that names no
// entry sends nothing.
TEST_F(CButtonTest, ASmallDropDownStepsOnRelease) {
    struct Case { List items; const char* selected; const char* result; };
    // Two usable entries toggle: 1 goes to 0, 0 goes to 1, and -1 goes to 0. A single entry
    // re-sends 0. A disabled second entry, an empty list, an out-of-range index such as -3, or
    // three entries send nothing.
    const Case cases[] = {
        {{"Left", "Right"}, "1", "index=0"},
        {{"Left", "Right"}, "0", "index=1"},
        {{"Left", "Right"}, "-1", "index=0"},
        {{"Only"}, "0", "index=0"},
        {{"Left", "[N/A]Right"}, "0", ""},
        {{}, "0", ""},
        {{"Left", "Right"}, "-3", ""},
        {{"A", "B", "C"}, "0", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        renderer->events.clear();
        CButton* b = listButton(("b" + std::to_string(n++)).c_str(), c.items, c.selected);
        // The press only checks and sends nothing; any step comes from the release.
        ASSERT_EQ(run(b, "popup-toggle-check-press", {{"popup-tag", ""}}), "");
        EXPECT_EQ(takeResults(), std::vector<std::string>{});
        ASSERT_EQ(run(b, "popup-toggle-check-release"), "");
        const std::vector<std::string> results = takeResults();
        if (*c.result == '\0') EXPECT_TRUE(results.empty());
        else EXPECT_EQ(results, std::vector<std::string>{c.result});
    }
}

// The press side opens the popup unless the list is small or its local popup window still exists.
TEST_F(CButtonTest, ThePressOpensNoSecondPopup) {
    // Three entries, so the list is not small and the press side would open a popup.
    CButton* b = listButton("b", {"A", "B", "C"}, "0");
    CView* other = beginWindow("popup-1", {{"width", "50"}, {"height", "50"}});
    finish(other);
    // renderer is read right after building popup-1 and kept as that window's event recorder.
    CRecordingWindowRenderer* popupWindow = renderer;
    popupWindow->events.clear();
    // popup-created with is-local-popup 1 records popup-1 as the button's open local popup.
    ASSERT_EQ(run(b, "popup-created", {{"is-local-popup", "1"}, {"window", text(popupWindow->getFullName()).c_str()}}), "");
    ASSERT_EQ(run(b, "popup-toggle-check-press", {{"popup-tag", "ui:list-popup"}}), "");
    // The press found that popup still present and opened nothing, so its window saw no event.
    EXPECT_TRUE(popupWindow->events.empty());
    // Without the check the toggle closes the open popup.
    ASSERT_EQ(run(b, "popup-toggle", {{"popup-tag", "ui:list-popup"}}), "");
    EXPECT_EQ(popupWindow->events, std::vector<std::string>{"close-window"});
}

// A popup that is open after the toggle ends the gesture and shows the button active until it
// closes, whatever the button showed before.
TEST_F(CButtonTest, AnOpenPopupShowsTheButtonActiveUntilItCloses) {
    CButton* b = beginButton("b", {});
    // The command runs popup-toggle on the button itself when the mouse is pressed.
    object(b, "ui:view-command", "open", {{"on-event", "mouse-press"}, {"run-event", "popup-toggle"}, {"run-event-target", "."}});
    finish(b);
    ASSERT_EQ(set(b, "is-active", "1"), "");
    // The popup machinery reports the local popup before the toggle returns (here: before it runs).
    ASSERT_EQ(run(b, "popup-created", {{"is-local-popup", "1"}, {"window", ""}}), "");
    // Clearing is-active here means the 1 seen after the press comes from the open popup, not from
    // the earlier setting.
    ASSERT_EQ(set(b, "is-active", "0"), "");
    CAttrMap none;
    ASSERT_EQ(test::takeMessage(b->onMousePress(none)), "");
    // The open popup ends the press gesture, so the button is not left pushed.
    EXPECT_FALSE(b->isPushed());
    EXPECT_FALSE(hasState(b, "pushed"));
    EXPECT_TRUE(b->isActive());
    EXPECT_EQ(attr(b, "is-active"), "1");
    // Closing the popup returns is-active to the value from before the popup, 0.
    ASSERT_EQ(run(b, "popup-closed"), "");
    EXPECT_FALSE(b->isActive());
    EXPECT_EQ(attr(b, "is-active"), "0");
}

// Per the cases, only "true" and "1" toggle to "false"; any other stored text, "maybe" included,
// becomes "true".
TEST_F(CButtonTest, SharedAttrToggleStoresTheOppositeText) {
    struct Case { const char* stored; const char* result; };
    int n = 0;
    for (const Case& c : {Case{"true", "false"}, Case{"false", "true"}, Case{"maybe", "true"}, Case{"1", "false"}}) {
        SCOPED_TRACE(c.stored);
        const std::string name = "flag" + std::to_string(n++);
        // Each case gets a fresh global shared attribute named flagN, which the button names as
        // "ui.flagN".
        CSharedAttribute* shared = sharedAttribute(name.c_str(), "global", c.stored);
        CButton* b = button(("b" + name).c_str(), {{"shared-attribute", ("ui." + name).c_str()}});
        ASSERT_EQ(run(b, "shared-attr-toggle"), "");
        EXPECT_EQ(text(readAppDataString(shared->scope(), shared->dataName(), CString("<none>"))), c.result);
    }
    // A button bound to no shared attribute still runs the toggle without error.
    CButton* unbound = button("unbound", {});
    EXPECT_EQ(run(unbound, "shared-attr-toggle"), "");
}

} // namespace
} // namespace tal
