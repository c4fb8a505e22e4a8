// The window renderer's input routing on the headless backend: injected sequences and the view events
// they give, keys and their mapping, the key-focus holder, the pointer services.
#include "UI/CWindowRenderer.h"

#include "Core/CCreatorRegistry.h"
#include "Platform/CNativeEvent.h"
#include "UI/CHIDInfoUpdateHandler.h"
#include "UI/CInputState.h"
#include "UI/KeyFocusHolder.h"
#include "support/RendererTestTree.h"
#include "support/StreamTestHelpers.h"
#include "support/WindowTestTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace tal {
namespace {

using test::takeMessage;

// Points at the running test's journal from SetUp until TearDown. While it is null, add writes
// nothing, so views that get events outside a test record nothing.
std::vector<std::string>* gJournal = nullptr;

// "test:input-view": a rect view that writes every input event it receives to the journal as
// "<name> <event>" plus the parameters that matter for the event.
class CInputRecordingView : public CRectTestView {
public:
    // Only the left press passes true, so only "mouse-press" lines ever carry a position, and only
    // while withPositions is set.
    CError* onMousePress(CAttrMap& a) override { return note("mouse-press", a, true); }
    CError* onMousePressR(CAttrMap& a) override { return note("mouse-press-r", a, false); }
    CError* onMouseRelease(CAttrMap& a) override { return note("mouse-release", a, false); }
    CError* onMouseReleaseR(CAttrMap& a) override { return note("mouse-release-r", a, false); }
    CError* onMouseXbuttonPress(CAttrMap& a) override { return note("mouse-xbutton-press", a, false); }
    CError* onMouseXbuttonRelease(CAttrMap& a) override { return note("mouse-xbutton-release", a, false); }
    // Cancels come without parameters, so they are journaled by name alone.
    CError* onMouseCancel() override { return plain("mouse-cancel"); }
    CError* onMouseCancelR() override { return plain("mouse-cancel-r"); }
    CError* onMouseMove(CAttrMap& a) override { return note("mouse-move", a, false); }
    // The delta is noted as an integer. The wheel test expects native steps of -3 and 2 to arrive
    // here as -1 and 1.
    CError* onMouseWheel(CAttrMap& a) override {
        return add("mouse-wheel delta=" + std::to_string(a.findValue("delta")->asInt()));
    }
    CError* onKeyPress(CAttrMap& a) override { return key("key-press", a); }
    CError* onKeyRelease(CAttrMap& a) override { return key("key-release", a); }
    // The popup's root is itself a recording view, so a close request reaching it shows up as
    // "popup close-window".
    CError* onCloseWindow() override { return plain("close-window"); }

    // Shared by every recording view. SetUp sets it to false for each test, and only the positions
    // test turns it on.
    static bool withPositions;   // press events also note "x" and "y"

private:
    // Prefixes the view's short name, so A's press is "A mouse-press". Always returns no error, so
    // recording never makes an event fail.
    CError* add(const std::string& text) {
        if (gJournal != nullptr)
            gJournal->push_back(getShortName().narrowed().chars8() + std::string(" ") + text);
        return nullptr;
    }
    CError* plain(const char* event) { return add(event); }
    // For example, with withPositions set, a left press at view pixels (10, 6.5) on E gives "E
    // mouse-press x=10 y=6.5".
    CError* note(const char* event, CAttrMap& a, bool press) {
        std::string text = event;
        if (press && withPositions) {
            char xy[64];
            // %g drops trailing zeros, so 25.0 prints as "25". The positions test builds its
            // expected text with the same format, so both sides match.
            std::snprintf(xy, sizeof xy, " x=%g y=%g", a.findValue("x")->asReal(), a.findValue("y")->asReal());
            text += xy;
        }
        return add(text);
    }
    // Uppercase hex of the key code plus both flags. For example, 'q' with no modifiers becomes
    // "key-press 0x71 ctrl=0 shift=0".
    CError* key(const char* event, CAttrMap& a) {
        char line[96];
        std::snprintf(line, sizeof line, "%s 0x%X ctrl=%d shift=%d", event, unsigned(a.findValue("keycode")->asInt()),
                      a.findValue("is-ctrl")->asInt(), a.findValue("is-shift")->asInt());
        return add(line);
    }
};
bool CInputRecordingView::withPositions = false;

// One native or renderer event of a sequence, at window points of the main window (or of the popup
// for the steps marked so).
struct Step {
    // SimulatedRightPress never goes through the backend. run sends it to the renderer as a
    // "mouse-button" event instead.
    enum Kind { Move, Press, Release, Wheel, SimulatedRightPress } kind;
    // Copied into the native event's button for presses and releases; unused for moves and wheel
    // steps.
    int button;     // 0 left, 1 right
    double x, y;
    // The defaults let a step be written as {kind, button, x, y}, leaving delta at 0 and the step
    // in the main window.
    double delta = 0.0;
    bool inPopup = false;
};

class CWindowRendererInputTest : public CRendererTestTree {
protected:
    void SetUp() override {
        CRendererTestTree::SetUp();
        // The static local runs the registration once per process. Every test's SetUp still
        // asserts that it happened.
        static const bool registered = [] {
            // Static, so the table's storage lasts for the whole run. It ends with an empty entry,
            // as the other tables in these tests do.
            static const CCreatorTableEntry table[] = {
                {"test:input-view", [] { return static_cast<CObject*>(new CInputRecordingView); }, &CView::initScheme},
                {"", nullptr, nullptr},
            };
            CCreatorRegistry::instance().registerTable(table);
            return true;
        }();
        ASSERT_TRUE(registered);
        sharedData->useWindows = true;
        // Recording views of this test now write into events.
        gJournal = &events;
        // A popup's position timer is made from the template its renderer's "timer-tag" names.
        CObject* placeholder = nullptr;
        // A template named "ui:update-timer" holding a 40 fps update timer. openPopup gives the
        // popup renderer this name as its "timer-tag".
        ASSERT_EQ(takeMessage(ui->root()->addChild(placeholder, CString("template"), CString("ui:update-timer"), false)), "");
        placeholder->setTemplateBody(new CAttrTemplateBody("ui:update-timer", {{"fps", "40"}}));
        ui->root()->addTemplate(CString("ui:update-timer"), placeholder);
        // The flag is static and outlives each test, so it is reset here.
        CInputRecordingView::withPositions = false;
    }
    void TearDown() override {
        // Cleared before the base teardown releases the views, so nothing they receive while going
        // away lands in events.
        gJournal = nullptr;
        CRendererTestTree::TearDown();
    }

    // Places a recording view by its outer border, for example x 10 and y 20 give "L10 T20".
    // border, ws and hs must outlive the setAttr loop, because attrs holds their c_str pointers.
    CView* recordingView(CObject* parent, const char* name, int x, int y, int w, int h,
                         std::vector<std::pair<const char*, const char*>> more = {}) {
        const std::string border = "L" + std::to_string(x) + " T" + std::to_string(y);
        const std::string ws = std::to_string(w), hs = std::to_string(h);
        std::vector<std::pair<const char*, const char*>> attrs = {
            {"placement", "overlay"}, {"outer-border", border.c_str()}, {"width", ws.c_str()},
            {"height", hs.c_str()}, {"fill", "606060"}};
        // Extra attributes are set after the defaults, in the order given.
        attrs.insert(attrs.end(), more.begin(), more.end());
        CObject* object = nullptr;
        EXPECT_EQ(takeMessage(parent->addChild(object, CString("test:input-view"), CString(name), false)), "");
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(takeMessage(object->setAttr(CString(key), CString(value), false)), "") << key;
        // The same init, createChilds, initChilds order that openPopup follows for the popup root
        // and its renderer.
        EXPECT_EQ(takeMessage(object->init()), "");
        EXPECT_EQ(takeMessage(object->createChilds()), "");
        EXPECT_EQ(takeMessage(object->initChilds()), "");
        return static_cast<CView*>(object);
    }

    // The main window (300 x 200 points at scale): A, B (plain), C (intercepting), D (a drop-down
    // opener, optionally with its drop-down behaviour disabled) and F (focusable) on an empty root.
    void buildMain(double scale = 1.0, bool dropDownDisabled = false) {
        // The main window is 300 x 200 points. The scale is the zoom the positions test varies.
        beginRoot(300, 200, scale);
        a = recordingView(root, "A", 10, 10, 50, 50);
        // E is a child of A at (5, 5) inside it, so it covers (15..35, 15..35) in window points.
        recordingView(a, "E", 5, 5, 20, 20);
        b = recordingView(root, "B", 100, 10, 50, 50);
        c = recordingView(root, "C", 10, 100, 50, 50, {{"is-intercepting", "true"}});
        d = recordingView(root, "D", 200, 10, 60, 30,
                          {{"is-drop-down-behavior-disabled", dropDownDisabled ? "true" : "false"}});
        f = recordingView(root, "F", 100, 100, 50, 50, {{"is-focusable", "true"}});
        // Whatever the views heard while the window opened is dropped, so each case starts with an
        // empty journal.
        openWindow();
        events.clear();
    }

    // A popup window (120 x 80 points at screen (40, 700)) opened from D, with an item view.
    void openPopup() {
        CObject* object = nullptr;
        ASSERT_EQ(takeMessage(ui->addChild(object, CString("test:input-view"), CString("popup"), false)), "");
        popupRoot = static_cast<CView*>(object);
        // The values are std::string, because the opener path is a temporary narrowed string that
        // must live through the loop.
        for (const auto& [key, value] : std::vector<std::pair<const char*, std::string>>{
                 {"is-root-view", "true"}, {"width", "120"}, {"height", "80"}, {"fill", "202020"},
                 {"is-popup-window", "true"}, {"window-alignment", "bottom"}, {"window-x", "40"}, {"window-y", "700"},
                 {"opener", d->getFullName().narrowed().chars8()}})
            ASSERT_EQ(takeMessage(popupRoot->setAttr(CString(key), CString(value.c_str()), false)), "");
        ASSERT_EQ(takeMessage(popupRoot->init()), "");
        ASSERT_EQ(takeMessage(popupRoot->createChilds()), "");
        // The renderer is a child of the popup root. Its "timer-tag" is set before init.
        CObject* r = nullptr;
        ASSERT_EQ(takeMessage(popupRoot->addChild(r, CString("ui:window-renderer"), CString("window-renderer"), false)), "");
        popupRenderer = static_cast<CWindowRenderer*>(r);
        ASSERT_EQ(takeMessage(r->setAttr(CString("timer-tag"), CString("ui:update-timer"), false)), "");
        ASSERT_EQ(takeMessage(r->init()), "");
        ASSERT_EQ(takeMessage(r->createChilds()), "");
        // The render and deactivate timers share the 40 fps parameters, and the position timer
        // ticks every 0.3 s. timer is reused for each, since no test keeps them.
        CAttrMap renderAttrs, posAttrs;
        renderAttrs.findOrAdd("fps")->value.setText(CString("40"));
        posAttrs.findOrAdd("interval")->value.setText(CString("0.3"));
        CObject* timer = nullptr;
        ASSERT_EQ(takeMessage(r->createChild(timer, CString("ui:update-timer"), CString("render-timer"), false,
                                             &renderAttrs, nullptr)), "");
        ASSERT_EQ(takeMessage(r->createChild(timer, CString("ui:interval-timer"), CString("update-actual-pos-timer"),
                                             false, &posAttrs, nullptr)), "");
        ASSERT_EQ(takeMessage(r->createChild(timer, CString("ui:update-timer"), CString("deactivate-timer"), false,
                                             &renderAttrs, nullptr)), "");
        ASSERT_EQ(takeMessage(r->initChilds()), "");
        // The item covers popup points (10..110, 10..40), so the popup steps at (20, 20) hit it.
        // It is focusable, so a click there moves the keys to the popup.
        item = recordingView(popupRoot, "item", 10, 10, 100, 30, {{"is-focusable", "true"}});
        ASSERT_EQ(takeMessage(popupRoot->initChilds()), "");
        ASSERT_TRUE(popupRenderer->isOpened());
        // Pumps what opening the popup queued before the journal is cleared.
        backend.processEvents();
        events.clear();
    }

    void run(const Step& s) {
        // paintRenderer is the main window's renderer. Steps marked inPopup go to the popup's.
        CWindowRenderer* window = s.inPopup ? popupRenderer : static_cast<CWindowRenderer*>(paintRenderer);
        // The renderer event takes screen points: the window origin plus the step's point. For
        // example, an origin of (100, 40) and step (50, 50) give (150, 90).
        if (s.kind == Step::SimulatedRightPress) {
            // What a Control-click is where the window system reports it as a right press.
            double ox = 0, oy = 0, w = 0, h = 0;
            window->getWindowRect(ox, oy, w, h);
            CAttrMap args;
            args.findOrAdd("button")->value.setInt('R');
            args.findOrAdd("is-button-down")->value.setInt(1);
            args.findOrAdd("is-right-click-simulated")->value.setInt(1);
            args.findOrAdd("x")->value.setReal(ox + s.x);
            args.findOrAdd("y")->value.setReal(oy + s.y);
            EXPECT_EQ(takeMessage(window->runEvent(CString("mouse-button"), &args)), "");
            return;
        }
        // Every other step is injected as a native event and pumped at once, so its view events
        // are journaled before the next step runs.
        CNativeEvent e;
        e.x = s.x;
        e.y = s.y;
        switch (s.kind) {
        case Step::Move: e.type = CNativeEvent::Type::MouseMove; break;
        case Step::Press:
        case Step::Release:
            e.type = CNativeEvent::Type::MouseButton;
            e.button = s.button;
            e.down = s.kind == Step::Press;
            break;
        case Step::Wheel:
            e.type = CNativeEvent::Type::MouseWheel;
            e.delta = s.delta;
            break;
        // Only SimulatedRightPress reaches here, and it has already returned.
        default: break;
        }
        backend.injectEvent(window->windowId(), e);
        backend.processEvents();
    }

    std::vector<std::string> events;
    CView *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *f = nullptr;
    CView* popupRoot = nullptr;
    CView* item = nullptr;
    CWindowRenderer* popupRenderer = nullptr;
};

// These helpers leave delta at 0 and the step in the main window.
Step move(double x, double y) { return {Step::Move, 0, x, y}; }
Step press(int button, double x, double y) { return {Step::Press, button, x, y}; }
Step release(int button, double x, double y) { return {Step::Release, button, x, y}; }
// The same step in the popup's window (its points).
Step inPopup(Step s) {
    s.inPopup = true;
    return s;
}

TEST_F(CWindowRendererInputTest, MouseSequencesGiveTheirViewEvents) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    // A at (10..60, 10..60) with E at (15..35, 15..35) in it, B at (100..150, 10..60), C (intercepting) at (10..60, 100..150); the
    // root has no drawing, so (280, 180) is on no view.
    const Case cases[] = {
        {"a Control-click (a simulated right press, released as left) is a right click",
         {{Step::SimulatedRightPress, 0, 50, 50}, release(0, 50, 50)},
         {"A mouse-press-r", "A mouse-release-r"}},
        {"a right press while the left is held is ignored, and so is its release",
         {press(0, 50, 50), press(1, 50, 50), release(1, 50, 50), release(0, 50, 50)},
         {"A mouse-press", "A mouse-release"}},
        {"press A, move, release over B: A is cancelled, B gets no button event",
         {press(0, 50, 50), move(120, 30), release(0, 120, 30)},
         {"A mouse-press", "B mouse-move", "A mouse-cancel"}},
        {"a right press cancelled elsewhere is cancelled as right",
         {press(1, 50, 50), release(1, 120, 30)},
         {"A mouse-press-r", "A mouse-cancel-r"}},
        {"an intercepting view gets the moves and the release anywhere",
         {press(0, 30, 120), move(120, 30), move(280, 180), release(0, 120, 30)},
         {"C mouse-press", "C mouse-move", "C mouse-move", "C mouse-release"}},
        {"a wheel step of -3 arrives as -1, of 2 as +1",
         {{Step::Wheel, 0, 50, 50, -3.0}, {Step::Wheel, 0, 120, 30, 2.0}},
         {"A mouse-wheel delta=-1", "B mouse-wheel delta=1"}},
        {"a release without a press goes nowhere", {release(0, 50, 50)}, {}},
    };
    // Each case builds a fresh main window and releases it at the end, so no press state carries
    // over.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        buildMain();
        for (const Step& s : k.steps)
            run(s);
        EXPECT_EQ(events, k.expected);
        // After every sequence no button is held and no view captures the pointer, including the
        // ignored right press and the stray release.
        EXPECT_EQ(sharedData->pressState().button, '?');
        EXPECT_TRUE(sharedData->pressState().capturePath.isEmpty());
        root->release();
        root = nullptr;
        backend.processEvents();
    }
}

TEST_F(CWindowRendererInputTest, WithAPopupOpenPressesElsewhereCloseItAndTheOpenersReleaseIsSwallowed) {
    struct Case {
        const char* name;
        bool dropDownDisabled;
        std::vector<Step> before;   // before the popup opens
        std::vector<Step> after;    // while it is open
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a press on empty space only closes the popup", false, {}, {press(0, 280, 180), release(0, 280, 180)},
         {"popup close-window"}},
        {"a press on another view closes the popup and presses the view", false, {},
         {press(0, 120, 30), release(0, 120, 30)},
         {"popup close-window", "B mouse-press", "B mouse-release"}},
        {"the release of the click that opened the drop-down is swallowed", false, {press(0, 220, 20)},
         {release(0, 220, 20)}, {"D mouse-press"}},
        {"unless the opener disables the drop-down behaviour", true, {press(0, 220, 20)}, {release(0, 220, 20)},
         {"D mouse-press", "D mouse-release"}},
        {"a drag from the opener released on the list reaches the list item, the opener is not cancelled", false,
         {press(0, 220, 20)}, {inPopup(release(0, 20, 20))}, {"D mouse-press", "item mouse-release"}},
        {"a click inside the popup goes to its view and closes nothing", false, {},
         {inPopup(press(0, 20, 20)), inPopup(release(0, 20, 20))}, {"item mouse-press", "item mouse-release"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        buildMain(1.0, k.dropDownDisabled);
        for (const Step& s : k.before)
            run(s);
        // openPopup clears the journal, so the presses made before it are saved and put back. That
        // is why the expected lists start with "D mouse-press".
        const std::vector<std::string> before = events;
        openPopup();
        events = before;
        for (const Step& s : k.after)
            run(s);
        EXPECT_EQ(events, k.expected);
        // The popup is released before the main window it was opened from.
        popupRoot->release();
        root->release();
        root = nullptr;
        backend.processEvents();
    }
}

TEST_F(CWindowRendererInputTest, ViewPositionsAreWindowPixelsFromTheClipOrigin) {
    CInputRecordingView::withPositions = true;
    struct Row {
        double visualScale, pixelScale;   // the editor's zoom, the screen's pixels per point
    };
    // Zoom and pixel scale each taken as 1 and 2, in all four pairings.
    for (const Row& r : {Row{1, 1}, Row{2, 1}, Row{1, 2}, Row{2, 2}}) {
        SCOPED_TRACE(testing::Message() << r.visualScale << " x " << r.pixelScale);
        // Set before buildMain, so the window opens at that pixel scale.
        backend.setScreenScale(r.pixelScale);
        buildMain(r.visualScale);
        // A layout point (25, 21.5) inside E, whose clip starts at (15, 15) layout points, is at
        // window points layout x zoom; the view gets (mouse - actual position) x pixel scale - clip
        // origin in window pixels.
        const double lx = 25.0, ly = 21.5;
        const double wx = lx * r.visualScale, wy = ly * r.visualScale;
        run(press(0, wx, wy));
        run(release(0, wx, wy));
        char expected[64];
        // Worked through for zoom 2 and pixel scale 2: wx = 50, wy = 43, clip = 60, so E gets x =
        // 100 - 60 = 40 and y = 86 - 60 = 26. At 1 x 1 it gets (10, 6.5).
        const double clip = 15.0 * r.visualScale * r.pixelScale;
        std::snprintf(expected, sizeof expected, "E mouse-press x=%g y=%g", wx * r.pixelScale - clip,
                      wy * r.pixelScale - clip);
        ASSERT_FALSE(events.empty());
        // Only the press carries a position, so only the first line is compared.
        EXPECT_EQ(events.front(), expected);
        root->release();
        root = nullptr;
        backend.processEvents();
        // Cleared so the next row's first line is its own press.
        events.clear();
    }
}

TEST_F(CWindowRendererInputTest, KeysGoToTheFocusedViewMappedWithControlAndShift) {
    buildMain();
    // Nothing has the keys before a click gives a view the focus.
    CNativeEvent key;
    key.type = CNativeEvent::Type::KeyPress;
    key.keycode = 'z';
    key.modifiers = CNativeEvent::kCtrl;
    backend.injectEvent(paintRenderer->windowId(), key);
    backend.processEvents();
    // With no focused view, even Ctrl+Z reaches no view.
    EXPECT_TRUE(events.empty());
    // (120, 120) lies inside F, the focusable view. The click makes this window the key-focus
    // holder and the backend's focus window.
    run(press(0, 120, 120));
    run(release(0, 120, 120));
    EXPECT_EQ(getKeyFocusWindow(), paintRenderer);
    EXPECT_EQ(backend.focusWindow(), paintRenderer->windowId());
    events.clear();
    struct Row {
        int code;
        std::uint32_t modifiers;
        const char* expected;   // null: dropped
    };
    // Each row is a code with its modifiers and the line F should journal. For example, Ctrl with
    // 'z' arrives as 0xE018, and 'q' alone arrives unchanged as 0x71. A null line means the key is
    // dropped, as Ctrl with 'q' is.
    const Row rows[] = {
        {'z', CNativeEvent::kCtrl, "F key-press 0xE018 ctrl=1 shift=0"},
        {'Z', CNativeEvent::kCtrl | CNativeEvent::kShift, "F key-press 0xE019 ctrl=1 shift=1"},
        {'y', CNativeEvent::kCtrl, "F key-press 0xE019 ctrl=1 shift=0"},
        {0xE002, CNativeEvent::kShift, "F key-press 0xE017 ctrl=0 shift=1"},
        {0xE002, CNativeEvent::kCtrl, "F key-press 0xE016 ctrl=1 shift=0"},
        {'a', CNativeEvent::kCtrl, "F key-press 0xE014 ctrl=1 shift=0"},
        {0xE00B, CNativeEvent::kCtrl, "F key-press 0xE00B ctrl=1 shift=0"},
        {'q', 0, "F key-press 0x71 ctrl=0 shift=0"},
        {0xE00D, CNativeEvent::kCtrl, nullptr},   // Ctrl+Up
        {'q', CNativeEvent::kCtrl, nullptr},
        {0xE00F, 0, nullptr},
        {0xE010, CNativeEvent::kShift, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        events.clear();
        key.keycode = r.code;
        key.modifiers = r.modifiers;
        backend.injectEvent(paintRenderer->windowId(), key);
        backend.processEvents();
        // Each key gives exactly one line, or none when dropped.
        EXPECT_EQ(events, r.expected ? std::vector<std::string>{r.expected} : std::vector<std::string>{});
    }
    // A blocked window takes no keys.
    events.clear();
    // Once the renderer is marked blocked, the same plain 'q' that reached F above gives nothing.
    ASSERT_EQ(takeMessage(paintRenderer->setIntAttr(CString("is-blocked"), 1, true)), "");
    key.keycode = 'q';
    key.modifiers = 0;
    backend.injectEvent(paintRenderer->windowId(), key);
    backend.processEvents();
    EXPECT_TRUE(events.empty());
}

// While a text field's on-screen keyboard opens, "focus-lost" keeps the focus until the frame clock
// passes the guard; a cleared guard lets it go at once.
TEST_F(CWindowRendererInputTest, FocusLossIsIgnoredUntilTheGuardPasses) {
    buildMain();
    run(press(0, 120, 120));
    run(release(0, 120, 120));
    CView* focused = sharedData->getKeyFocusView();
    ASSERT_NE(focused, nullptr);
    // With the frame clock at 10.0, starting the guard puts it at 10.2.
    sharedData->setFrameClock(10.0);
    focused->guardFocusWhileTheKeyboardOpens(true);
    EXPECT_DOUBLE_EQ(paintRenderer->focusLossGuard(), 10.2);
    // The clock is still before the guard, so the focus loss is ignored and F keeps the focus.
    ASSERT_EQ(takeMessage(paintRenderer->runEvent(CString("focus-lost"))), "");
    EXPECT_EQ(sharedData->getKeyFocusView(), focused);
    // 10.25 is past the 10.2 guard, so this loss takes the focus away.
    sharedData->setFrameClock(10.25);
    ASSERT_EQ(takeMessage(paintRenderer->runEvent(CString("focus-lost"))), "");
    EXPECT_EQ(sharedData->getKeyFocusView(), nullptr);

    run(press(0, 120, 120));
    run(release(0, 120, 120));
    ASSERT_EQ(sharedData->getKeyFocusView(), focused);
    focused->guardFocusWhileTheKeyboardOpens(true);
    // Ending the guard sets it back to 0, so the next loss counts at once.
    focused->guardFocusWhileTheKeyboardOpens(false);   // the field drops the focus itself
    EXPECT_EQ(paintRenderer->focusLossGuard(), 0.0);
    ASSERT_EQ(takeMessage(paintRenderer->runEvent(CString("focus-lost"))), "");
    EXPECT_EQ(sharedData->getKeyFocusView(), nullptr);
}

TEST_F(CWindowRendererInputTest, TheKeyFocusHolderIsReleasedWhenItsRendererGoes) {
    buildMain();
    setKeyFocusWindow(paintRenderer);
    // Setting the current holder again must not disturb it.
    setKeyFocusWindow(paintRenderer);   // the same window again changes nothing
    EXPECT_EQ(getKeyFocusWindow(), paintRenderer);
    openPopup();
    // Releasing a window that is not the holder leaves the holder as it is.
    releaseKeyFocusWindow(popupRenderer);   // not the holder: nothing
    EXPECT_EQ(getKeyFocusWindow(), paintRenderer);
    setKeyFocusWindow(popupRenderer);
    EXPECT_EQ(getKeyFocusWindow(), popupRenderer);
    setKeyFocusWindow(paintRenderer);
    // The popup goes while the main window holds the keys, so the holder stays.
    popupRoot->release();
    EXPECT_EQ(getKeyFocusWindow(), paintRenderer);
    // Releasing the root takes its renderer with it, and that clears the holder.
    root->release();   // the renderer goes with its root view
    root = nullptr;
    EXPECT_EQ(getKeyFocusWindow(), nullptr);
}

TEST_F(CWindowRendererInputTest, OpeningAndClosingPopupsManyTimesLeavesNoHolderOfAClosedWindow) {
    buildMain();
    // F's focus makes the main window the holder before the loop.
    run(press(0, 120, 120));   // F takes the focus in the main window
    run(release(0, 120, 120));
    for (int i = 0; i < 200; ++i) {
        openPopup();
        // A click on the list's item moves the keys to the popup; a press outside asks it to close.
        run(inPopup(press(0, 20, 20)));
        run(inPopup(release(0, 20, 20)));
        ASSERT_EQ(getKeyFocusWindow(), popupRenderer) << i;
        // (280, 180) is on no view. The press only asks the popup to close.
        run(press(0, 280, 180));
        run(release(0, 280, 180));
        // Alternates the pointer between B (120, 30) and A (50, 30) after each close.
        run(move(i % 2 == 0 ? 120 : 50, 30));
        // Released here in case the close request has not ended it yet. The pump then lets the
        // release finish before the checks.
        popupRoot->release();
        backend.processEvents();
        ASSERT_NE(getKeyFocusWindow(), popupRenderer) << i;
        ASSERT_EQ(sharedData->getPopup(), nullptr) << i;
    }
    EXPECT_EQ(sharedData->pressState().button, '?');
    root->release();
    root = nullptr;
    EXPECT_EQ(getKeyFocusWindow(), nullptr);
}

// Counts the position updates the window gives the active drags.
struct CountingDrag final : CHIDInfoUpdateHandler {
    void onMouseUpdate() override { ++updates; }
    int updates = 0;
};

TEST_F(CWindowRendererInputTest, MovingThePointerWarpsItAndTellsTheDrags) {
    buildMain();
    CountingDrag drag;
    // The fixture's input state holds a pointer to this local drag. It is removed again at the
    // end, before drag goes out of scope.
    sharedData->inputState().activeDrags.add(&drag);
    CAttrMap args;
    args.findOrAdd("x")->value.setReal(321.5);
    args.findOrAdd("y")->value.setReal(123.0);
    // One request both warps the pointer once and updates every active drag once. It also stores
    // the point as both pointer position and drag position.
    ASSERT_EQ(takeMessage(paintRenderer->runEvent(CString("move-mouse-cursor"), &args)), "");
    ASSERT_EQ(backend.warps().size(), 1u);
    EXPECT_EQ(backend.warps()[0], std::make_pair(321.5, 123.0));
    EXPECT_EQ(drag.updates, 1);
    EXPECT_EQ(sharedData->inputState().mouseX, 321.5);
    EXPECT_EQ(sharedData->inputState().dragMouseY, 123.0);
    sharedData->inputState().activeDrags.clear();
}

TEST_F(CWindowRendererInputTest, ThePointerWrapsAroundNearTheScreenEdges) {
    buildMain();
    // Every row is judged against a 1440 x 900 screen.
    backend.setScreenSize(1440, 900);
    struct Row {
        double x, y;
        bool wraps;
        double toX, toY;
    };
    // Bands of 70 points: the right band lands 70 points inside the left edge and so on.
    const Row rows[] = {
        {1430, 400, true, 130, 400},   // 1430 - (1440 - 140)
        {10, 400, true, 1310, 400},    // 10 + 1440 - 140
        {700, 880, true, 700, 120},    // 880 - (900 - 140)
        {700, 20, true, 700, 780},
        {700, 400, false, 0, 0},
        {1500, 400, false, 0, 0},      // on no screen
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
        const std::size_t before = backend.warps().size();
        sharedData->inputState().mouseX = r.x;
        sharedData->inputState().mouseY = r.y;
        ASSERT_EQ(takeMessage(paintRenderer->runEvent(CString("wrap-around-mouse-cursor"))), "");
        // A row that wraps adds exactly one warp. The others, including a point on no screen, add
        // none.
        ASSERT_EQ(backend.warps().size(), before + (r.wraps ? 1 : 0));
        if (r.wraps) {
            EXPECT_EQ(backend.warps().back(), std::make_pair(r.toX, r.toY));
        }
    }
}

TEST_F(CWindowRendererInputTest, TheInputStateReadsEventsAndTheSystem) {
    CInputState input;
    CAttrMap args;
    // Text and numbers are both read as values: "12.5" gives 12.5 and "true" sets ctrl.
    args.findOrAdd("x")->value.setText(CString("12.5"));
    args.findOrAdd("y")->value.setReal(7.0);
    args.findOrAdd("is-button-l")->value.setInt(1);
    args.findOrAdd("is-ctrl")->value.setText(CString("true"));
    // false: the whole event is read, buttons and modifiers as well as position.
    input.setFromEvent(args, false);
    EXPECT_EQ(input.mouseX, 12.5);
    EXPECT_EQ(input.dragMouseY, 7.0);
    EXPECT_TRUE(input.buttonL && input.ctrl);
    EXPECT_FALSE(input.buttonR || input.alt || input.shift);
    args.findOrAdd("x")->value.setReal(1.0);
    args.findOrAdd("is-ctrl")->value.setInt(0);
    // true: only x and y are taken, so ctrl stays set though the event now says 0.
    input.setFromEvent(args, true);   // position only: the modifiers stay
    EXPECT_EQ(input.mouseX, 1.0);
    EXPECT_TRUE(input.ctrl);
    // The backend reports Alt and the right button held, and the pointer at (50, 60).
    backend.setPointerState(CNativeEvent::kAlt | CNativeEvent::kRightButton);
    backend.warpPointer(50, 60);
    // Both false: buttons and modifiers are replaced from the system state, but the position is
    // left alone.
    input.readSystemState(false, false);
    EXPECT_TRUE(input.alt && input.buttonR);
    EXPECT_FALSE(input.ctrl || input.buttonL);
    EXPECT_EQ(input.mouseX, 1.0);   // the position was not asked for
    // Both true: the system position is also read, into both the pointer and the drag position.
    input.readSystemState(true, true);
    EXPECT_EQ(input.mouseX, 50.0);
    EXPECT_EQ(input.dragMouseX, 50.0);
}

TEST_F(CWindowRendererInputTest, AHostWheelStepIsRoutedAtThePointer) {
    buildMain();
    double ox = 0, oy = 0, w = 0, h = 0;
    paintRenderer->getWindowRect(ox, oy, w, h);
    // Window origin plus (120, 30) puts the pointer over B. The host step is routed at that
    // pointer, not at the focused view.
    sharedData->inputState().mouseX = ox + 120;
    sharedData->inputState().mouseY = oy + 30;
    // true arrives as delta -1 and false as +1, as the journal below shows.
    EXPECT_TRUE(paintRenderer->onHostWheel(true));
    EXPECT_TRUE(paintRenderer->onHostWheel(false));
    EXPECT_EQ(events, (std::vector<std::string>{"B mouse-wheel delta=-1", "B mouse-wheel delta=1"}));
}

} // namespace
} // namespace tal
