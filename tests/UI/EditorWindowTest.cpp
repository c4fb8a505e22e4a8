// The product editor's window machinery on a real instance: the window opener's poll timer runs at
// the frame rate although the opener lies in no window, the windows' render timers follow the frame
// rate chosen in the settings, the window resizer keeps the window within
// its limits without writing them back into the window-size parameter, an idle editor paints and
// presents nothing, a band drag repaints only the sectors of what it changes, and the hover follows
// a resting pointer when a popup closes, when the editor opens and when it is resized, every
// switch of the settings popup changes what it names, and an editor out of sight rests.
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CSharedAttribute.h"
#include "UI/CGraph.h"
#include "UI/CIntervalTimer.h"
#include "Other/Interface/CAudioInterfaceBase.h"
#include "Other/Interface/CParamInterfaceBaseConnectorUni.h"
#include "Other/Interface/CParamInterfaceClientConnectorUni.h"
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
#include "support/DifferingPixels.h"
#include "support/ProductDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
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
    ASSERT_EQ(takeMessage(rate->setAttr(CString("frames-per-second"), CString("60"), true)), "");
    EXPECT_EQ(poll->period(), CUpdateTimer::periodOfRate(60.0));
    ASSERT_EQ(takeMessage(rate->setAttr(CString("frames-per-second"), CString("40"), true)), "");   // a setting of the suite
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
        setWindowSize(600, 200);
        run(4);
        CUIParam* size = find<CUIParam>("window-renderer.window-resizer.ui-param-winsize");
        ASSERT_NE(size, nullptr);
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

// Out of sight the editor fetches no parameter replies either: a change the host makes meanwhile
// waits on the audio side, and reaches the editor's readout within a few frames of its being seen
// again. The client connector polls on the render timer's own system timer.
TEST_F(EditorWindowTest, AnEditorOutOfSightFetchesParameterRepliesOnlyWhenSeenAgain) {
    setHostParameter("Type1", "Peaking");
    setHostParameter("Gain1", "2");
    settle();
    auto* connector =
        dynamic_cast<CParamInterfaceClientConnectorUni*>(root->findObject(CString("ui.interface-client-connector")));
    ASSERT_NE(connector, nullptr);
    CParamInterfaceBaseConnectorUni* base = connector->baseConnector();
    ASSERT_NE(base, nullptr);
    auto* gain = find<CReadOut>("bottom-bar.band-controls.gain.text.value");
    ASSERT_NE(gain, nullptr);
    auto text = [gain] { return std::string(gain->valueText().narrowed().chars8()); };
    const std::string shown = text();
    const int systemTimers = loop.timerCount();

    screen.setViewable(renderer()->windowId(), false);
    run(1);
    ASSERT_TRUE(renderer()->isOutOfSight());
    EXPECT_LT(loop.timerCount(), systemTimers);
    setHostParameter("Gain1", "-4");
    run(20);
    EXPECT_GT(base->queuedCount(connector->clientId()), 0);
    EXPECT_EQ(text(), shown) << "a reply fetched while out of sight";

    screen.setViewable(renderer()->windowId(), true);
    int frames = 0;
    while (frames < 20 && text() == shown) {
        run(1);
        ++frames;
    }
    EXPECT_NE(text(), shown);
    EXPECT_NE(text().find("-4"), std::string::npos) << text();
    EXPECT_LE(frames, 3);
    EXPECT_EQ(loop.timerCount(), systemTimers);
    auto* poll = dynamic_cast<CUpdateTimer*>(connector->timer());
    auto* render = find<CUpdateTimer>("window-renderer.render-timer");
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(poll != nullptr ? poll->period() : -1, render->period());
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

// The editor painted with four render jobs per frame and on the UI thread alone gives the same
// picture, at 1x and at 2x; under ThreadSanitizer a race between the jobs fails the test.
// Anti-aliased curve edges cut by a sector border may round a few levels apart.
TEST_F(EditorWindowTest, ConcurrentRenderJobsPaintWhatOneThreadPaints) {
    struct ForcedJobs {
        explicit ForcedJobs(int jobs) { CWindowRenderer::setForcedRenderJobs(jobs); }
        ~ForcedJobs() { CWindowRenderer::setForcedRenderJobs(-1); }
    };
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        std::vector<std::uint8_t> alone, four;
        for (const int jobs : {0, 4}) {
            const ForcedJobs forced(jobs);
            TearDown();   // a new editor, painted whole with these jobs from its first frame
            visualScale = scale;
            SetUp();
            setPeakAt200();
            setHostParameter("Type2", "Peaking");
            setHostParameter("Gain2", "-6");
            setHostParameter("Freq2", "3000");
            setHostParameter("Type3", "Lo-shelf");
            setHostParameter("Gain3", "-4.5");
            setHostParameter("Freq3", "60");
            settle();
            (jobs == 0 ? alone : four) = nativeWindow().pixels;
        }
        ASSERT_EQ(alone.size(), four.size());
        ASSERT_GT(alone.size(), 0u);
        const test::CByteDifference difference = test::byteDifference(alone, four);
        EXPECT_LE(difference.worst, 3);
        EXPECT_LT(difference.differing, alone.size() / 1000);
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
// ticks on the first frame at least its interval after its last tick (the loop's clock is moved
// past it by hand here, between frames 25 ms apart), and each tick but the first after a key turns
// the caret off or on, which the next frame draws; frames between ticks leave the readout as it is.
TEST_F(EditorWindowTest, ATypedReadoutsCaretBlinksOnTheWindowsCursorTimer) {
    auto* timer = dynamic_cast<CIntervalTimer*>(renderer()->findChild(CString("cursor-timer")));
    ASSERT_NE(timer, nullptr);
    EXPECT_DOUBLE_EQ(timer->interval(), 0.3);
    auto* readout = find<CReadOut>("bottom-bar.band-controls.freq.text.value");
    ASSERT_NE(readout, nullptr);
    settle();
    loop.skip(0.3);   // the next frame ticks: the frames below stay within the interval after it
    run(1);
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
        loop.skip(0.3);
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
    // The point of the screen (in points) at the middle of a view of any of the editor's windows.
    void screenPointOf(const CView* view, double& x, double& y) {
        ASSERT_NE(view, nullptr);
        CWindowRenderer* window = view->getWindowRenderer();
        ASSERT_NE(window, nullptr);
        double ox = 0.0, oy = 0.0;
        screen.windowOrigin(window->windowId(), ox, oy);
        const CAreaRect box = view->area()->totalRect();
        x = ox + (box.x + box.width / 2) / visualScale;
        y = oy + (box.y + box.height / 2) / visualScale;
    }
    // A pointer event at a screen point, to the window the window system gives it.
    void pointer(CNativeEvent::Type type, double x, double y, bool down, std::uint32_t modifiers) {
        screen.injectPointerEvent(renderer()->windowId(), pointerEvent(type, x, y, down, modifiers));
    }
    // A left click (or, with byX/byY, a drag by that many points) from the middle of a view of any
    // window.
    void clickOn(const CView* view, double byX = 0.0, double byY = 0.0) {
        double x = 0.0, y = 0.0;
        screenPointOf(view, x, y);
        pointer(CNativeEvent::Type::MouseMove, x, y, false, 0);
        run(2);
        pointer(CNativeEvent::Type::MouseButton, x, y, true, CNativeEvent::kLeftButton);
        run(1);
        for (int step = 1; step <= 4 && (byX != 0.0 || byY != 0.0); ++step) {
            pointer(CNativeEvent::Type::MouseMove, x + byX * step / 4, y + byY * step / 4, false, CNativeEvent::kLeftButton);
            run(1);
        }
        pointer(CNativeEvent::Type::MouseButton, x + byX, y + byY, false, 0);
        run(4);
    }

    // Band 1 a peak at 200 Hz, made the current band with a click on its handle.
    void makeBandOneCurrent() {
        setPeakAt200();
        settle();
        mouse(CNativeEvent::Type::MouseMove, columnOf(200.0), rowOf(6.0));
        run(2);
        mouse(CNativeEvent::Type::MouseButton, columnOf(200.0), rowOf(6.0), true, CNativeEvent::kLeftButton);
        run(1);
        mouse(CNativeEvent::Type::MouseButton, columnOf(200.0), rowOf(6.0), false, 0);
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

// The window resized under a pointer resting over the response display, with a band current: the
// readouts, the crosshair (across the whole new width) and the hover block follow the new geometry
// at once, as a move of the pointer to where it rests would place them, pixel for pixel. At 1x and 2x.
TEST_F(EditorWindowHoverTest, AResizeUnderARestingPointerPlacesTheCrosshairAndHoverBlockAsAMoveWould) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        useScale(scale);
        makeBandOneCurrent();
        // What the curve editor shows of the resting pointer and the current band: the readouts, the
        // surface's draw items (the crosshair among them), the hover block's place and visibility.
        const auto picture = [&] {
            CView* s = surface();
            CView* block = find<CView>("display.hover-layer.layer-editable");
            std::string text = "x " + textOf(s, "curpos-x") + " y " + textOf(s, "curpos-y") + " hidden " +
                               textOf(s, "curpos-hide-labels") + "; items";
            for (std::int32_t i = 0; i < s->drawItemCount(); ++i) {
                const CPixelRect& r = s->drawItem(i)->fullRect;
                text += " " + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
                        std::to_string(r.height);
            }
            const CAreaRect& b = block->area()->totalRect();
            return text + "; block " + std::to_string(b.x) + "," + std::to_string(b.y) + " hidden " +
                   textOf(block, "is-hidden");
        };
        const double restX = columnOf(2000.0), restY = rowOf(-3.0);
        mouse(CNativeEvent::Type::MouseMove, restX, restY);
        settle();
        setWindowSize(900, 560);
        settle();
        const CAreaRect display = surface()->area()->totalRect();
        ASSERT_EQ(renderer()->rootView()->area()->totalRect().width, 900 * scale);
        const std::string resized = picture();
        const std::vector<std::uint8_t> resizedPixels = allPixels(nativeWindow());
        // The horizontal line of the crosshair spans the grown display.
        EXPECT_NE(resized.find(std::to_string(int(display.width)) + ",1 "), std::string::npos) << resized;
        const std::vector<std::uint8_t> movedPixels = pixelsAfterAMoveTo(restX, restY);
        EXPECT_EQ(picture(), resized);
        EXPECT_TRUE(movedPixels == resizedPixels)
            << "the resized editor differs from one after a move: " << differenceBox(nativeWindow(), resizedPixels, movedPixels);
        screen.warpPointer(0.0, 0.0);   // away from the editor at the next scale
    }
}

// The hover block takes the current band's colour from the readouts ("curpos-active-color"): the
// band's hue while colorized bands are on, its swatch colour while they are off. Switching the
// setting under a resting pointer recolours the block at once, not at the next move.
TEST_F(EditorWindowHoverTest, TheHoverBlocksColourFollowsTheColorizedBandsSettingAtOnce) {
    makeBandOneCurrent();
    mouse(CNativeEvent::Type::MouseMove, columnOf(2000.0), rowOf(-3.0));
    settle();
    auto* setting = dynamic_cast<CSharedAttribute*>(root->findObject(CString("ui.global-data.colorized-bands-enable")));
    ASSERT_NE(setting, nullptr);
    const std::string hue = textOf(surface(), "curpos-active-color");
    ASSERT_EQ(hue.size(), 7u) << hue;   // "#rrggbb"
    ASSERT_EQ(hue[0], '#');
    ASSERT_EQ(takeMessage(setting->storeValue(CString("false"))), "");
    settle();
    EXPECT_EQ(textOf(surface(), "curpos-active-color"), "CSPoint");
    ASSERT_EQ(takeMessage(setting->storeValue(CString("true"))), "");
    settle();
    EXPECT_EQ(textOf(surface(), "curpos-active-color"), hue);
}

// The settings popup used as a user uses it: its switches clicked where they are drawn, and what
// each names tried out before and after.
class EditorSettingsSwitchesTest : public EditorWindowHoverTest {
protected:
    CWindowSharedData* windows() { return dynamic_cast<CWindowSharedData*>(root->findObject(CString("ui.window-shared-data"))); }
    // The view of that short name in the open popup, null when there is none.
    CView* inPopup(const char* name) {
        CView* popup = windows() != nullptr ? windows()->getPopupRootView() : nullptr;
        if (popup == nullptr)
            return nullptr;
        std::function<CView*(CObject*)> search = [&](CObject* object) -> CView* {
            if (object->getShortName() == CString(name))
                if (auto* view = dynamic_cast<CView*>(object))
                    return view;
            for (int i = 0; i < object->childCount(); ++i)
                if (CView* found = search(object->child(i)))
                    return found;
            return nullptr;
        };
        return search(popup);
    }
    void openSettings() {
        clickOn(find<CView>("top-bar.settings"));
        settle();
        ASSERT_NE(inPopup("switches-1"), nullptr);
    }
    void closePopup() {
        if (CWindowRenderer* popup = windows() != nullptr ? windows()->getPopup() : nullptr) {
            ASSERT_EQ(takeMessage(popup->runEvent(CString("close-window"))), "");
        }
        settle();
    }
    // The switch clicked in the settings, which then close.
    void flip(const char* name) {
        openSettings();
        clickOn(inPopup(name));
        closePopup();
    }
    // Where a tool window opens, where it is dragged to, and where it opens again: the window that
    // open() opens, dragged on its title by (60, 40) points, closed and opened again. "moved" when it opens again where it was left, "aligned"
    // when it opens again at its first place.
    std::string reopenAfterADrag(const std::function<void()>& open) {
        open();
        const CWindowRenderer* window = windows()->getPopup();
        if (window == nullptr)
            return "not opened";
        double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
        screen.windowOrigin(window->windowId(), x0, y0);
        clickOn(inPopup("title"), 60.0, 40.0);
        screen.windowOrigin(window->windowId(), x1, y1);
        closePopup();
        open();
        window = windows()->getPopup();
        if (window == nullptr)
            return "not opened again";
        screen.windowOrigin(window->windowId(), x2, y2);
        closePopup();
        if (x1 != x0 + 60.0 || y1 != y0 + 40.0)
            return "not dragged";
        return x2 == x1 && y2 == y1 ? "moved" : x2 == x0 && y2 == y0 ? "aligned" : "elsewhere";
    }
};

// Each switch of the settings, clicked, changes what it names (and a second click changes it back,
// which the next row's set-up relies on):
// - the on-screen keyboard: a click into a band's frequency readout opens the frequency pad under it;
// - window positions: the colour editor and the preset manager, dragged away, open again where they
//   were left (on) or where they first opened (off);
// - all filter shapes: the curve of every band that is on, with none selected (off: none);
// - shadows, spotlight and textures: the style's matching attribute and the panels' pixels.
TEST_F(EditorSettingsSwitchesTest, EverySwitchChangesWhatItNames) {
    setHostParameter("Type1", "Peaking");
    setHostParameter("Gain1", "6");
    setHostParameter("Freq1", "200");
    setHostParameter("Type2", "Peaking");
    setHostParameter("Gain2", "-6");
    setHostParameter("Freq2", "3000");
    screen.warpPointer(0.0, 0.0);
    settle();
    const auto keyboard = [&]() -> std::string {
        CView* readout = find<CView>("bottom-bar.band-controls.freq.text.value");
        clickOn(readout);
        settle();
        // The window's last keyboard is named by its window renderer, whose parent is its root view.
        const CString path = renderer()->getTextAttr("last-virtual-keyboard");
        CObject* padWindow = path.isEmpty() ? nullptr : root->findObject(path);
        CObject* pad = padWindow != nullptr ? padWindow->parent() : nullptr;
        std::string seen = pad == nullptr ? "none" : pad->findObject(CString(".keys.row4.kilo")) != nullptr ? "frequency pad" : "another";
        if (pad != nullptr && otherWindow() == 0)
            seen += " without a window";
        // Escape leaves the edit, which closes the keyboard.
        CNativeEvent key;
        key.keycode = 0xE001;
        for (const CNativeEvent::Type type : {CNativeEvent::Type::KeyPress, CNativeEvent::Type::KeyRelease}) {
            key.type = type;
            inject(key);
        }
        settle();
        if (otherWindow() != 0)
            seen += ", left open";
        return seen;
    };
    const auto colourEditor = [&] {
        return reopenAfterADrag([&] {
            openSettings();
            clickOn(inPopup("colors"));
            settle();
        });
    };
    const auto presetManager = [&] {
        return reopenAfterADrag([&] {
            clickOn(find<CView>("top-bar.preset-selector.manager"));
            settle();
        });
    };
    // Whether both bands (both on) have their curve drawn; the current band, if any, always has.
    const auto bandCurves = [&] {
        auto* graph = find<CGraph>("display.graph");
        int drawn = 0;
        for (const auto& curve : graph->curves())
            drawn += curve->key >= 0 && curve->pointCount() >= 2 && !curve->isFlat ? 1 : 0;
        return std::string(drawn == 2 ? "every band's curve" : "not every band's curve");
    };
    const auto style = [&](const char* attr) {
        return [&, attr] {
            CObject* styleObject = root->findObject(CString("ui.style"));
            return std::string(attr) + "=" + textOf(styleObject, attr);
        };
    };
    struct Row {
        const char* name;
        std::function<std::string()> observe;
        std::string before, after;
        bool changesTheMainWindow;   // the switch alone: the panels (the others leave no trace that stays)
    };
    const Row rows[] = {
        {"virtual-keyboard", keyboard, "none", "frequency pad", false},
        {"window-positions", colourEditor, "moved", "aligned", false},
        {"window-positions", presetManager, "moved", "aligned", false},
        {"all-filter-shapes", bandCurves, "not every band's curve", "every band's curve", true},
        {"shadows", style("is-shadow-hidden"), "is-shadow-hidden=0", "is-shadow-hidden=1", true},
        {"spotlight", style("is-global-light-hidden"), "is-global-light-hidden=0", "is-global-light-hidden=1", true},
        {"textures", style("panel-gradient-color"), "panel-gradient-color=PanelGradient",
         "panel-gradient-color=RealisticPanelGradient", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.observe(), r.before);
        screen.warpPointer(0.0, 0.0);
        settle();
        const std::vector<std::uint8_t> before = allPixels(nativeWindow());
        flip(r.name);
        screen.warpPointer(0.0, 0.0);
        settle();
        if (r.changesTheMainWindow) {
            EXPECT_TRUE(allPixels(nativeWindow()) != before);
        }
        EXPECT_EQ(r.observe(), r.after);
        flip(r.name);
        EXPECT_EQ(r.observe(), r.before);
    }
}

} // namespace
} // namespace tal
