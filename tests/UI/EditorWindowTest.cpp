// The product editor's window machinery on a real instance: the window opener's poll timer runs at
// the frame rate although the opener lies in no window, the windows' render timers follow the frame
// rate chosen in the settings, the window resizer keeps the window within
// its limits without writing them back into the window-size parameter, an idle editor paints and
// presents nothing, a band drag repaints only the sectors of what it changes, and the hover follows
// a resting pointer when a popup closes and when the editor opens; an editor out of sight rests.
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamStorage.h"
#include "Platform/CMonotonicClock.h"
#include "UI/CIntervalTimer.h"
#include "Other/Interface/CAudioInterfaceBase.h"
#include "UI/CSectorMap.h"
#include "UI/CSpectrum.h"
#include "UI/CSpectrumContainer.h"
#include "UI/CUIParam.h"
#include "UI/CUpdateTimer.h"
#include "UI/CVizExchange.h"
#include "UI/CViewArea.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CSelectorFPS.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/Controls/ProductEditorTree.h"
#include "support/ProductDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tal {
namespace {

using test::takeMessage;
using test::display::columnOf;
using test::display::rowOf;
namespace display = test::display;

class EditorWindowTest : public CProductEditorTree {
protected:
    CWindowRenderer* renderer() { return find<CWindowRenderer>("window-renderer"); }
    const CHeadlessWindowBackend::Window& nativeWindow() {
        const CHeadlessWindowBackend::Window* w = screen.window(renderer()->windowId());
        EXPECT_NE(w, nullptr);
        static const CHeadlessWindowBackend::Window none;
        return w != nullptr ? *w : none;
    }
    int presents() { return nativeWindow().presentCount; }
    // The editor built again at another visual scale (nothing happens at the current one).
    void useScale(double scale) {
        if (scale == visualScale)
            return;
        TearDown();
        visualScale = scale;
        SetUp();
    }
    // Frames until the editor has settled: the first paints and replies take frames, and the views'
    // fades and animations run on the frame clock, which reads the real clock, so at least half a
    // second of it passes too (a loaded machine only takes longer).
    void settle() {
        const auto start = std::chrono::steady_clock::now();
        int frames = 0;
        while (frames < 40 || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) {
            run(1);
            ++frames;
        }
    }

    // Element e of the instance's "main-window-size".
    double storedWindowSize(int element) {
        auto* collector = dynamic_cast<CAudioParamCollector*>(audioRoot->findObject(CString("plugin.param-collector")));
        CAudioParam* param =
            collector != nullptr ? collector->findParam(CString("plugin.modMain.main-window-size")) : nullptr;
        if (param == nullptr) {
            ADD_FAILURE() << "no window-size parameter";
            return -1.0;
        }
        CAudioParamLock lock(param);
        return param->getCurrent().getValue(0, element, 0, -1.0);
    }
};

TEST_F(EditorWindowTest, TheOpenerPollsWaitingRequestsAtTheFrameRate) {
    auto* opener = dynamic_cast<CWindowOpener*>(root->findObject(CString("ui.window-shared-data.window-opener")));
    ASSERT_NE(opener, nullptr);
    CObject* ui = root->findObject(CString("ui"));
    CObject* old = nullptr;
    ASSERT_EQ(takeMessage(ui->addChild(old, CString("core:object"), CString("closing-popup"), false)), "");
    CView* view = find<CView>("background");
    ASSERT_NE(view, nullptr);
    CAttrMap attrs;
    ASSERT_EQ(takeMessage(opener->requestOpen(view->getFullName(), CString("ui:spectrum-container-readout"),
                                              CString("late-caption"), attrs, old->getFullName(), false)),
              "");
    ASSERT_TRUE(opener->hasPollTimer());
    auto* poll = dynamic_cast<CUpdateTimer*>(opener->findChild(CString("update-timer")));
    ASSERT_NE(poll, nullptr);
    EXPECT_EQ(poll->period(), CUpdateTimer::periodOfRate(40.0));   // the default frame rate
    // A new frame rate moves the poll timer with it.
    CObject* rate = root->findObject(CString("ui.global-data.frames-per-second"));
    ASSERT_NE(rate, nullptr);
    ASSERT_EQ(takeMessage(rate->setAttr(CString("value"), CString("60"), true)), "");
    EXPECT_EQ(poll->period(), CUpdateTimer::periodOfRate(60.0));
    ASSERT_EQ(takeMessage(rate->setAttr(CString("value"), CString("40"), true)), "");   // a setting of the suite
    run(4);
    EXPECT_EQ(view->findChild(CString("late-caption")), nullptr);
    EXPECT_EQ(opener->pendingCount(), 1);
    // Once the window waited for is gone, the next frames carry the request out and drop the timer.
    old->release();
    run(4);
    EXPECT_NE(view->findChild(CString("late-caption")), nullptr);
    EXPECT_EQ(opener->pendingCount(), 0);
    EXPECT_FALSE(opener->hasPollTimer());
}

// The frame rate chosen in the settings popup moves the render timers of the open windows (the main
// window's and the popup's own) to its period at once, and choosing the default again brings them back.
TEST_F(EditorWindowTest, TheFrameRateChosenInTheSettingsMovesTheWindowsRenderTimers) {
    auto* mainTimer = find<CUpdateTimer>("window-renderer.render-timer");
    ASSERT_NE(mainTimer, nullptr);
    EXPECT_EQ(mainTimer->period(), CUpdateTimer::periodOfRate(40.0));   // the default frame rate
    // The settings button at the top bar's right end opens the popup on a press.
    mouse(CNativeEvent::Type::MouseMove, 767, 17);
    run(1);
    mouse(CNativeEvent::Type::MouseButton, 767, 17, true, CNativeEvent::kLeftButton);
    mouse(CNativeEvent::Type::MouseButton, 767, 17, false);
    CView* popup = nullptr;
    for (int frame = 0; frame < 40 && popup == nullptr; ++frame) {
        run(1);
        CObject* button = root->findObject(CString("ui.main-window.top-bar.settings"));
        ASSERT_NE(button, nullptr);
        for (int i = 0; i < button->childCount() && popup == nullptr; ++i)
            if (auto* view = dynamic_cast<CView*>(button->child(i)); view != nullptr && view->getBoolAttr("is-root-view"))
                popup = view;
    }
    ASSERT_NE(popup, nullptr) << "the settings popup did not open";
    auto* popupTimer = dynamic_cast<CUpdateTimer*>(popup->findObject(CString(".window-renderer.render-timer")));
    ASSERT_NE(popupTimer, nullptr);
    EXPECT_EQ(popupTimer->period(), CUpdateTimer::periodOfRate(40.0));
    auto* rates = dynamic_cast<CSelectorFPS*>(popup->findObject(CString(".fps.selector")));
    ASSERT_NE(rates, nullptr);
    // The buttons' titles: 20, 30, 40, 50, 60, 72.
    struct Choice { int button; double rate; };
    for (const Choice c : {Choice{4, 60.0}, Choice{0, 20.0}, Choice{2, 40.0}}) {
        SCOPED_TRACE(c.rate);
        pressAndRelease(rates->button(c.button));
        run(2);   // the stored setting comes back through the event bridge
        EXPECT_EQ(mainTimer->period(), CUpdateTimer::periodOfRate(c.rate));
        EXPECT_EQ(popupTimer->period(), CUpdateTimer::periodOfRate(c.rate));
    }
}

// The window size through the real two-element parameter: 600 x 200 lies below the main window's
// minimum, so the window gets 658 x 230 (times the scale) while the parameter keeps 600 x 200.
TEST_F(EditorWindowTest, ASizeBelowTheMinimumIsClampedAndTheParameterKeepsIt) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        useScale(scale);
        CUIParam* size = find<CUIParam>("window-renderer.window-resizer.ui-param-winsize");
        ASSERT_NE(size, nullptr);
        // The resizer's throttling timer reads the clock the frames advance.
        auto* throttle = find<CIntervalTimer>("window-renderer.window-resizer.update-timer");
        ASSERT_NE(throttle, nullptr);
        throttle->setClock([](void* context) { return static_cast<CPumpedMainLoopTimers*>(context)->nowNanos(); },
                           &loop);
        CUIParamValue value;
        value[0] = 600;
        size->setPlainValue(0, -1, value);
        value[0] = 200;
        size->setPlainValue(1, -1, value);
        run(4);
        const CView* main = renderer()->rootView();
        EXPECT_EQ(main->area()->totalRect().width, 658 * scale);
        EXPECT_EQ(main->area()->totalRect().height, 230 * scale);
        EXPECT_EQ(nativeWindow().pixelWidth, int(658 * scale));
        EXPECT_EQ(nativeWindow().pixelHeight, int(230 * scale));
        CUIParamValue width, height;
        size->getPlainValue(width, 0, -1);
        size->getPlainValue(height, 1, -1);
        EXPECT_EQ(width[0], 600);
        EXPECT_EQ(height[0], 200);
        EXPECT_EQ(storedWindowSize(0), 600);
        EXPECT_EQ(storedWindowSize(1), 200);
    }
}

// Once the editor has settled, frames with nothing changing paint and present nothing, at 1x and 2x.
TEST_F(EditorWindowTest, AnIdleEditorPaintsAndPresentsNothing) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        useScale(scale);
        setPeakAt200();
        settle();
        const int paints = renderer()->paintCounter(), shown = presents();
        ASSERT_GT(shown, 0);
        run(40);
        EXPECT_EQ(renderer()->paintCounter(), paints);
        EXPECT_EQ(presents(), shown);
    }
}

// An editor whose window the host hides (the window system reports it out of sight) rests while the
// noise plays on: no render-timer tick (the frame clock stands still), no paint, no request for
// frames, no subscription left on the audio side (its analysers stop), and the live spectrum is
// cleared. Seen again, the spectrum is back within a few frames of fresh analysis.
TEST_F(EditorWindowTest, AnEditorOutOfSightRestsUntilItIsSeenAgain) {
    isNoise = true;
    settle();
    auto* container = find<CSpectrumContainer>("display.switched-view");
    ASSERT_NE(container, nullptr);
    CSpectrum* live = container->liveSlot().primary;
    ASSERT_NE(live, nullptr);
    for (int frame = 0; frame < 200 && !live->hasSpectrumData(); ++frame)
        run(1);
    ASSERT_TRUE(live->hasSpectrumData());
    auto* exchange = dynamic_cast<CVizExchange*>(root->findObject(CString("ui.viz-exchange")));
    auto* base = dynamic_cast<CAudioInterfaceBase*>(audioRoot->findObject(CString("plugin.interface-base")));
    auto* data = dynamic_cast<CWindowSharedData*>(root->findObject(CString("ui.window-shared-data")));
    ASSERT_NE(exchange, nullptr);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_GT(base->vizListenerCount(), 0);

    screen.setViewable(renderer()->windowId(), false);
    run(1);
    ASSERT_TRUE(renderer()->isOutOfSight());
    const double clock = data->frameClock();
    const int paints = renderer()->paintCounter();
    const std::uint64_t requests = exchange->requestCount();
    run(40);
    EXPECT_EQ(data->frameClock(), clock) << "a render-timer tick while out of sight";
    EXPECT_EQ(renderer()->paintCounter(), paints);
    EXPECT_EQ(exchange->requestCount(), requests);
    EXPECT_EQ(base->vizListenerCount(), 0);
    EXPECT_FALSE(live->hasSpectrumData());

    screen.setViewable(renderer()->windowId(), true);
    int frames = 0;
    while (frames < 40 && !(live->hasSpectrumData() && renderer()->paintCounter() > paints)) {
        run(1);
        ++frames;
    }
    EXPECT_FALSE(renderer()->isOutOfSight());
    EXPECT_TRUE(live->hasSpectrumData());
    EXPECT_GT(renderer()->paintCounter(), paints);
    EXPECT_GT(exchange->requestCount(), requests);
    // The analysis of 4096 samples needs 7 blocks of this tree's 600; a few frames more pass on the
    // way to the editor.
    EXPECT_LE(frames, 12);
}

bool overlaps(const CPixelRect& a, const CAreaRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Dragging a band's handle repaints, frame by frame, only the sectors of what changes: the response
// display, whose curves move, and the band's readouts in the bottom bar, which follow the band; no
// sector of the top bar or of the rest of the bottom bar, at 1x and 2x. After the release the editor
// settles and is idle again.
TEST_F(EditorWindowTest, ABandDragRepaintsOnlyTheSectorsOfWhatItChanges) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        useScale(scale);
        setPeakAt200();
        settle();
        CSectorMap& map = *renderer()->sectorMap();
        const CView* display = find<CView>("display");
        const CView* readouts = find<CView>("bottom-bar.band-controls");
        ASSERT_NE(display, nullptr);
        ASSERT_NE(readouts, nullptr);
        const CAreaRect shown = display->area()->totalRect(), band = readouts->area()->totalRect();
        double x = columnOf(200.0), y = rowOf(6.0);
        mouse(CNativeEvent::Type::MouseMove, x, y);
        run(8);
        mouse(CNativeEvent::Type::MouseButton, x, y, true, CNativeEvent::kLeftButton);
        run(1);
        takeDrawnSectors(map);
        int painted = 0, displayPainted = 0;
        for (int step = 0; step < 10; ++step) {
            x += 12.0;
            y += 6.0;
            mouse(CNativeEvent::Type::MouseMove, x, y, false, CNativeEvent::kLeftButton);
            run(1);
            const std::vector<CDrawnSector> drawn = takeDrawnSectors(map);
            painted += drawn.empty() ? 0 : 1;
            for (const CDrawnSector& sector : drawn) {
                displayPainted += overlaps(sector.rect, shown) ? 1 : 0;
                EXPECT_TRUE(overlaps(sector.rect, shown) || overlaps(sector.rect, band))
                    << "step " << step << ": " << sector.rect.x << "," << sector.rect.y << " " << sector.rect.width
                    << "x" << sector.rect.height << ": " << sector.views;
            }
        }
        EXPECT_GE(painted, 8);
        EXPECT_GT(displayPainted, 0);
        mouse(CNativeEvent::Type::MouseButton, x, y, false, 0);
        settle();
        const int shownCount = presents();
        run(20);
        EXPECT_EQ(presents(), shownCount);
    }
}

// The pixels of a rectangle of the window (window pixels), R, G, B, X row by row.
std::vector<std::uint8_t> pixelsIn(const CHeadlessWindowBackend::Window& w, const CAreaRect& r) {
    std::vector<std::uint8_t> out;
    const int x0 = std::max(0, int(r.x)), x1 = std::min(w.pixelWidth, int(r.x + r.width));
    const int y0 = std::max(0, int(r.y)), y1 = std::min(w.pixelHeight, int(r.y + r.height));
    for (int y = y0; y < y1; ++y)
        out.insert(out.end(), w.pixels.begin() + (std::size_t(y) * std::size_t(w.pixelWidth) + std::size_t(x0)) * 4,
                   w.pixels.begin() + (std::size_t(y) * std::size_t(w.pixelWidth) + std::size_t(x1)) * 4);
    return out;
}

// A value typed into a band's readout shows a blinking caret: the window's "cursor-timer" (0.3 s)
// ticks on the first frame at least its interval after its last tick (its clock is moved by hand
// here), and each tick but the first after a key turns the caret off or on, which the next frame
// draws; frames between ticks leave the readout as it is.
TEST_F(EditorWindowTest, ATypedReadoutsCaretBlinksOnTheWindowsCursorTimer) {
    auto* timer = dynamic_cast<CIntervalTimer*>(renderer()->findChild(CString("cursor-timer")));
    ASSERT_NE(timer, nullptr);
    EXPECT_DOUBLE_EQ(timer->interval(), 0.3);
    static std::uint64_t clockNanos = 0;
    clockNanos = getMonotonicNanos() + 1000000000u;   // past the interval: the next frame ticks
    timer->setClock([](void*) { return clockNanos; }, nullptr);
    auto* readout = find<CReadOut>("bottom-bar.band-controls.freq.text.value");
    ASSERT_NE(readout, nullptr);
    settle();
    CAttrMap focus;
    focus.findOrAdd("key-focus-view")->value.setText(readout->getFullName());
    focus.findOrAdd("is-tab")->value.setInt(0);
    ASSERT_EQ(takeMessage(renderer()->runEvent(CString("change-key-focus"), &focus)), "");
    ASSERT_TRUE(readout->hasKeyFocus());
    CNativeEvent key;
    key.keycode = '5';
    for (const CNativeEvent::Type type : {CNativeEvent::Type::KeyPress, CNativeEvent::Type::KeyRelease}) {
        key.type = type;
        inject(key);
    }
    run(2);
    EXPECT_EQ(std::string(readout->textWrapper()->paragraph(0).text.narrowed().chars8()), "5");
    const CAreaRect box = readout->area()->totalRect();
    bool shown = readout->textWrapper()->cursorVisible;
    EXPECT_TRUE(shown);
    std::vector<std::uint8_t> drawn = pixelsIn(nativeWindow(), box);
    for (int tick = 0; tick < 5; ++tick) {
        SCOPED_TRACE(tick);
        run(3);   // no tick: the caret and the readout's pixels stay
        EXPECT_EQ(readout->textWrapper()->cursorVisible, shown);
        EXPECT_EQ(pixelsIn(nativeWindow(), box), drawn);
        clockNanos += 300000000u;
        run(2);
        // The first tick after the key only ends the key's hold.
        const bool blinks = tick > 0;
        EXPECT_EQ(readout->textWrapper()->cursorVisible, blinks ? !shown : shown);
        const std::vector<std::uint8_t> now = pixelsIn(nativeWindow(), box);
        EXPECT_EQ(now != drawn, blinks);
        shown = readout->textWrapper()->cursorVisible;
        drawn = now;
    }
}

// The window's pixels as the window system shows them, R, G, B, X row by row.
std::vector<std::uint8_t> allPixels(const CHeadlessWindowBackend::Window& w) { return w.pixels; }

// Where two pictures of one window differ: the bounding box in window pixels, for failure messages.
std::string differenceBox(const CHeadlessWindowBackend::Window& w, const std::vector<std::uint8_t>& a,
                          const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size())
        return "pictures of different sizes";
    int x0 = w.pixelWidth, y0 = w.pixelHeight, x1 = -1, y1 = -1, count = 0;
    for (int y = 0; y < w.pixelHeight; ++y)
        for (int x = 0; x < w.pixelWidth; ++x) {
            const std::size_t at = (std::size_t(y) * std::size_t(w.pixelWidth) + std::size_t(x)) * 4;
            if (std::memcmp(&a[at], &b[at], 3) == 0)
                continue;
            ++count;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (count == 0)
        return "no difference";
    return std::to_string(count) + " pixels differ in (" + std::to_string(x0) + ", " + std::to_string(y0) + ") .. (" +
           std::to_string(x1) + ", " + std::to_string(y1) + ")";
}

class EditorWindowHoverTest : public EditorWindowTest {
protected:
    CView* surface() { return find<CView>("display.control-surface"); }
    std::string readoutsHidden() { return textOf(surface(), "curpos-hide-labels"); }
    // The main window's top-left corner on the screen, in points.
    void mainOrigin(double& x, double& y) { screen.windowOrigin(renderer()->windowId(), x, y); }
    // The first visible window other than the main window; 0 when there is none.
    CWindowBackend::WindowId otherWindow() {
        for (CWindowBackend::WindowId id : screen.windowIds())
            if (id != renderer()->windowId() && screen.window(id)->visible)
                return id;
        return 0;
    }
    // A left press and release on a view of the main window, at its centre.
    void clickOn(const CView* view) {
        ASSERT_NE(view, nullptr);
        const CAreaRect box = view->area()->totalRect();
        const double x = (box.x + box.width / 2) / visualScale, y = (box.y + box.height / 2) / visualScale;
        mouse(CNativeEvent::Type::MouseMove, x, y);
        run(2);
        mouse(CNativeEvent::Type::MouseButton, x, y, true, CNativeEvent::kLeftButton);
        run(1);
        mouse(CNativeEvent::Type::MouseButton, x, y, false, 0);
        run(4);
    }
    // The pixels once the pointer, where it rests, has also moved there as far as the window system
    // tells (the point in main window points).
    std::vector<std::uint8_t> pixelsAfterAMoveTo(double x, double y) {
        mouse(CNativeEvent::Type::MouseMove, x, y);
        settle();
        return allPixels(nativeWindow());
    }
};

// A popup that closes while the pointer rests over the response display, where the popup lay,
// hands the hover to the display at once: the cursor readouts and the crosshair show the pointer's
// place as a move there would, with nothing moving (a window system sends nothing when a window
// goes from under a still pointer, or drops what it sends while a grab ends). A change of the
// curves afterwards keeps the crosshair whole. At 1x and 2x.
TEST_F(EditorWindowHoverTest, APopupClosingUnderARestingPointerHandsTheHoverToTheDisplay) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        useScale(scale);
        settle();
        ASSERT_EQ(readoutsHidden(), "1");
        clickOn(find<CView>("display.spectrum-tools.row.settings"));
        const CWindowBackend::WindowId popup = otherWindow();
        ASSERT_NE(popup, 0u);
        const CHeadlessWindowBackend::Window* shown = screen.window(popup);
        // Over the popup's middle, which lies over the display: the window system sends the move
        // to the popup, and the display is not hovered.
        CNativeEvent move;
        move.type = CNativeEvent::Type::MouseMove;
        move.x = shown->params.width / 2;
        move.y = shown->params.height / 2;
        screen.injectEvent(popup, move);
        run(4);
        EXPECT_EQ(readoutsHidden(), "1");
        double ox = 0.0, oy = 0.0, px = 0.0, py = 0.0;
        mainOrigin(ox, oy);
        screen.pointerPosition(px, py);
        const double x = (px - ox) / visualScale, y = (py - oy) / visualScale;   // main window points
        ASSERT_GT(y, display::kTop + 10);
        ASSERT_LT(y, display::kTop + display::kHeight - 10);
        auto* data = dynamic_cast<CWindowSharedData*>(root->findObject(CString("ui.window-shared-data")));
        ASSERT_NE(data, nullptr);
        ASSERT_NE(data->getPopup(), nullptr);
        ASSERT_EQ(takeMessage(data->getPopup()->runEvent(CString("close-window"))), "");
        settle();
        EXPECT_EQ(otherWindow(), 0u);
        EXPECT_EQ(readoutsHidden(), "0");
        const std::string readout = textOf(surface(), "curpos-x") + " " + textOf(surface(), "curpos-y");
        const std::vector<std::uint8_t> resting = allPixels(nativeWindow());
        const std::vector<std::uint8_t> moved = pixelsAfterAMoveTo(x, y);
        EXPECT_TRUE(resting == moved) << "the resting pointer's crosshair differs from a move's: "
                                      << differenceBox(nativeWindow(), resting, moved);
        EXPECT_EQ(textOf(surface(), "curpos-x") + " " + textOf(surface(), "curpos-y"), readout);
        // The curves change under the still pointer: every sector they repaint keeps its crosshair.
        setPeakAt200();
        settle();
        const std::vector<std::uint8_t> changed = allPixels(nativeWindow());
        const std::vector<std::uint8_t> again = pixelsAfterAMoveTo(x, y);
        EXPECT_TRUE(changed == again) << "the crosshair lost parts where the curves changed: "
                                      << differenceBox(nativeWindow(), changed, again);
        screen.warpPointer(0.0, 0.0);   // away from the editor at the next scale
    }
}

// The editor opens with the hover of where the pointer rests: over the response display the
// readouts and the crosshair show at once, as after a move there; elsewhere they stay hidden.
TEST_F(EditorWindowHoverTest, TheEditorOpensWithTheHoverOfWhereThePointerRests) {
    double ox = 0.0, oy = 0.0;
    mainOrigin(ox, oy);
    struct Case {
        const char* name;
        double x, y;   // main window points
        const char* hidden;
    };
    const double overX = display::columnOf(500.0), overY = display::rowOf(3.0);
    for (const Case& c : {Case{"over the display", overX, overY, "0"}, Case{"over the top bar", 300.0, 17.0, "1"},
                          Case{"beside the window", -40.0, 100.0, "1"}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        screen.warpPointer(ox + c.x, oy + c.y);
        SetUp();
        settle();
        double nx = 0.0, ny = 0.0;
        mainOrigin(nx, ny);
        ASSERT_EQ(nx, ox);
        ASSERT_EQ(ny, oy);
        EXPECT_EQ(readoutsHidden(), c.hidden);
        const std::vector<std::uint8_t> opened = allPixels(nativeWindow());
        const std::vector<std::uint8_t> moved = pixelsAfterAMoveTo(c.x, c.y);
        EXPECT_TRUE(opened == moved) << "the opened editor differs from one after a move: "
                                     << differenceBox(nativeWindow(), opened, moved);
    }
}

} // namespace
} // namespace tal
