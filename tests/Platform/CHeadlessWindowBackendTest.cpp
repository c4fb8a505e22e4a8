#include "Platform/CHeadlessWindowBackend.h"

#include "Core/CError.h"
#include "Platform/CNativeWindowSink.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tal;

namespace {

// Keeps every event it gets; optionally destroys a window when it gets its first event.
struct HeadlessSinkLog : CNativeWindowSink {
    std::vector<CNativeEvent> events;
    CWindowBackend* backend = nullptr;
    CWindowBackend::WindowId destroyOnEvent = 0;
    void onNativeEvent(const CNativeEvent& event) override {
        events.push_back(event);
        if (destroyOnEvent != 0) {
            backend->destroyWindow(destroyOnEvent);
            destroyOnEvent = 0;
        }
    }
};

CWindowBackend::WindowId makeHeadlessWindow(CHeadlessWindowBackend& backend, HeadlessSinkLog& sink, double w, double h,
                                            double scale) {
    CWindowBackend::WindowParams params;
    params.width = w;
    params.height = h;
    params.scale = scale;
    CWindowBackend::WindowId id = 0;
    CError* error = backend.createWindow(params, &sink, id);
    EXPECT_EQ(error, nullptr);
    delete error;
    EXPECT_NE(id, 0u);
    return id;
}

} // namespace

TEST(CHeadlessWindowBackend, PixelBufferFollowsSizeAndScale) {
    CHeadlessWindowBackend backend;
    HeadlessSinkLog sink;
    const auto id = makeHeadlessWindow(backend, sink, 395, 250, 2.0);
    ASSERT_NE(backend.window(id), nullptr);
    EXPECT_EQ(backend.window(id)->pixelWidth, 790);
    EXPECT_EQ(backend.window(id)->pixelHeight, 500);
    backend.setScale(id, 1.5);
    EXPECT_EQ(backend.window(id)->pixelWidth, 593);   // 592.5 rounds up
    EXPECT_EQ(backend.window(id)->pixels.size(), std::size_t(593 * 375 * 4));
}

TEST(CHeadlessWindowBackend, ShowingPaintsTheWholeWindowOnceAndRequestsMerge) {
    CHeadlessWindowBackend backend;
    HeadlessSinkLog sink;
    const auto id = makeHeadlessWindow(backend, sink, 300, 200, 1.0);
    backend.requestRedraw(id, 10, 10, 5, 5);
    EXPECT_EQ(backend.processEvents(), 0);   // hidden: nothing is painted
    backend.setVisible(id, true);
    backend.requestRedraw(id, 10, 10, 5, 5);
    EXPECT_EQ(backend.processEvents(), 1);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].type, CNativeEvent::Type::Paint);
    EXPECT_EQ(sink.events[0].width, 300);
    EXPECT_EQ(sink.events[0].height, 200);
    sink.events.clear();
    backend.requestRedraw(id, 10, 20, 5, 5);
    backend.requestRedraw(id, 40, 8, 10, 2);
    backend.requestRedraw(id, 0, 0, 0, 7);   // empty: ignored
    EXPECT_EQ(backend.processEvents(), 1);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].x, 10);
    EXPECT_EQ(sink.events[0].y, 8);
    EXPECT_EQ(sink.events[0].width, 40);
    EXPECT_EQ(sink.events[0].height, 17);
    EXPECT_EQ(backend.processEvents(), 0);
}

// A paint made of redraw requests alone says so; one that showing, resizing or rescaling the window
// caused (the headless counterparts of an exposure) does not, also when requests joined it.
TEST(CHeadlessWindowBackend, APaintOfRequestsAloneSaysSo) {
    struct Case {
        const char* what;
        void (*cause)(CHeadlessWindowBackend&, CWindowBackend::WindowId);
        bool isRequestedOnly;
    };
    const Case cases[] = {
        {"requests", [](CHeadlessWindowBackend& b, CWindowBackend::WindowId id) { b.requestRedraw(id, 1, 2, 3, 4); }, true},
        {"a request and a new size",
         [](CHeadlessWindowBackend& b, CWindowBackend::WindowId id) {
             b.requestRedraw(id, 1, 2, 3, 4);
             b.setFrame(id, 0, 0, 320, 200);
         },
         false},
        {"a new scale, then a request",
         [](CHeadlessWindowBackend& b, CWindowBackend::WindowId id) {
             b.setScale(id, 2.0);
             b.requestRedraw(id, 1, 2, 3, 4);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHeadlessWindowBackend backend;
        HeadlessSinkLog sink;
        const auto id = makeHeadlessWindow(backend, sink, 300, 200, 1.0);
        backend.setVisible(id, true);
        ASSERT_EQ(backend.processEvents(), 1);
        EXPECT_FALSE(sink.events[0].isRequestedOnly) << "the first paint of a shown window";
        sink.events.clear();
        c.cause(backend, id);
        ASSERT_EQ(backend.processEvents(), 1);
        ASSERT_EQ(sink.events.size(), 1u);
        EXPECT_EQ(sink.events[0].isRequestedOnly, c.isRequestedOnly);
    }
}

TEST(CHeadlessWindowBackend, PresentCopiesAndClipsToTheWindow) {
    CHeadlessWindowBackend backend;
    HeadlessSinkLog sink;
    const auto id = makeHeadlessWindow(backend, sink, 4, 3, 1.0);
    // A 3 x 2 source whose pixels carry their own coordinates.
    std::vector<std::uint8_t> source(3 * 2 * 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            source[std::size_t(y * 12 + x * 4)] = std::uint8_t(10 + x);
            source[std::size_t(y * 12 + x * 4 + 1)] = std::uint8_t(20 + y);
        }
    backend.present(id, source.data(), 12, 0, 0, 3, 2, 2, 2);   // only (0,0)-(1,0) land inside
    const auto& px = backend.window(id)->pixels;
    auto at = [&](int x, int y) { return &px[std::size_t((y * 4 + x) * 4)]; };
    EXPECT_EQ(at(2, 2)[0], 10);
    EXPECT_EQ(at(3, 2)[0], 11);
    EXPECT_EQ(at(3, 2)[1], 20);
    EXPECT_EQ(at(1, 2)[0], 0);   // untouched
    backend.present(id, source.data(), 12, 0, 0, 3, 2, -1, -1);   // source (1,1) lands at (0,0)
    EXPECT_EQ(at(0, 0)[0], 11);
    EXPECT_EQ(at(0, 0)[1], 21);
    EXPECT_EQ(backend.window(id)->presentCount, 2);
}

TEST(CHeadlessWindowBackend, InjectedEventsArriveInOrderAndMovesMoveThePointer) {
    CHeadlessWindowBackend backend;
    HeadlessSinkLog sink;
    CWindowBackend::WindowParams params;
    params.x = 100, params.y = 50, params.width = 200, params.height = 100;
    CWindowBackend::WindowId id = 0;
    ASSERT_EQ(backend.createWindow(params, &sink, id), nullptr);
    CNativeEvent move;
    move.type = CNativeEvent::Type::MouseMove;
    move.x = 7, move.y = 9;
    CNativeEvent press;
    press.type = CNativeEvent::Type::MouseButton;
    press.down = true;
    backend.injectEvent(id, move);
    backend.injectEvent(id, press);
    backend.injectEvent(id + 99, press);   // unknown window: dropped
    double px = 0, py = 0;
    backend.pointerPosition(px, py);
    EXPECT_EQ(px, 107);
    EXPECT_EQ(py, 59);
    EXPECT_EQ(backend.pendingEventCount(), 2);
    EXPECT_EQ(backend.processEvents(), 2);
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[0].type, CNativeEvent::Type::MouseMove);
    EXPECT_EQ(sink.events[1].type, CNativeEvent::Type::MouseButton);
}

// The held buttons are what a button event leaves: down after a press, up after a release, whether
// its modifiers tell the state before it (as X11's do) or after it.
TEST(CHeadlessWindowBackend, AButtonIsHeldFromItsPressToItsRelease) {
    CHeadlessWindowBackend backend;
    HeadlessSinkLog sink;
    const auto id = makeHeadlessWindow(backend, sink, 100, 100, 1.0);
    CNativeEvent e;
    e.type = CNativeEvent::Type::MouseButton;
    e.button = 0;
    e.down = true;
    e.modifiers = CNativeEvent::kShift;
    backend.injectEvent(id, e);
    EXPECT_EQ(backend.pointerState(), CNativeEvent::kShift | CNativeEvent::kLeftButton);
    e.down = false;
    e.modifiers = CNativeEvent::kShift | CNativeEvent::kLeftButton;
    backend.injectEvent(id, e);
    EXPECT_EQ(backend.pointerState(), CNativeEvent::kShift);
    e.button = 1;
    e.down = true;
    e.modifiers = 0;
    backend.injectEvent(id, e);
    EXPECT_EQ(backend.pointerState(), CNativeEvent::kRightButton);
}

TEST(CHeadlessWindowBackend, ADestroyedWindowGetsNoQueuedEvents) {
    CHeadlessWindowBackend backend;
    HeadlessSinkLog first, second;
    first.backend = &backend;
    const auto a = makeHeadlessWindow(backend, first, 10, 10, 1.0);
    const auto b = makeHeadlessWindow(backend, second, 10, 10, 1.0);
    backend.setVisible(b, true);
    CNativeEvent exit;
    exit.type = CNativeEvent::Type::MouseExit;
    backend.injectEvent(a, exit);
    backend.injectEvent(b, exit);
    first.destroyOnEvent = b;   // the first delivery takes b away, with its event and its paint
    EXPECT_EQ(backend.processEvents(), 1);
    EXPECT_TRUE(second.events.empty());
    EXPECT_EQ(backend.window(b), nullptr);
    EXPECT_EQ(backend.windowIds(), std::vector<CWindowBackend::WindowId>{a});
}

// A pointer event goes to the topmost visible window under it, as a window system gives it: the
// window created last wins where two overlap, a hidden one is passed over, and outside all is 0.
TEST(CHeadlessWindowBackend, ThePointerIsOverTheTopmostVisibleWindowThatHoldsIt) {
    CHeadlessWindowBackend backend;
    HeadlessSinkLog sink;
    const auto below = makeHeadlessWindow(backend, sink, 200, 100, 1.0);
    const auto above = makeHeadlessWindow(backend, sink, 50, 50, 2.0);
    const auto hidden = makeHeadlessWindow(backend, sink, 400, 400, 1.0);
    backend.setFrame(below, 100, 100, 200, 100);
    backend.setFrame(above, 250, 80, 50, 50);
    backend.setVisible(below, true);
    backend.setVisible(above, true);
    struct Case {
        double x, y;
        CWindowBackend::WindowId expected;
    };
    for (const Case& c : {Case{100, 100, below}, Case{299.5, 199.5, below}, Case{249, 120, below},
                          Case{250, 120, above}, Case{270, 85, above}, Case{300, 150, 0}, Case{99, 150, 0},
                          Case{10, 10, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(backend.windowAt(c.x, c.y), c.expected);
    }
    backend.setVisible(above, false);
    EXPECT_EQ(backend.windowAt(270, 120), below);
    EXPECT_NE(hidden, 0u);
}

// A shaped window (a popup with rounded corners) is a whole rectangle until its first present;
// then it shows, and takes the pointer at, only the pixels presented with an alpha of 128 or
// more: elsewhere the window beneath has the pointer. An unshaped window ignores the alpha.
TEST(CHeadlessWindowBackend, AShapedWindowShowsAndTakesThePointerOnlyWhereItsPixelsAreOpaque) {
    CHeadlessWindowBackend backend;
    HeadlessSinkLog sink;
    const auto below = makeHeadlessWindow(backend, sink, 400, 300, 1.0);
    CWindowBackend::WindowParams params;
    params.x = 100, params.y = 100, params.width = 20, params.height = 10, params.scale = 2.0;
    params.popup = params.shaped = true;
    CWindowBackend::WindowId shaped = 0;
    ASSERT_EQ(backend.createWindow(params, &sink, shaped), nullptr);
    backend.setVisible(below, true);
    backend.setVisible(shaped, true);
    const CHeadlessWindowBackend::Window* window = backend.window(shaped);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(CHeadlessWindowBackend::isShownAt(*window, 0, 0));   // nothing presented yet
    EXPECT_EQ(backend.windowAt(100.2, 100.2), shaped);

    // 40 x 20 pixels, opaque but for the top-left 4 x 4 (alpha 0) and one pixel at alpha 127.
    std::vector<std::uint8_t> pixels(40 * 20 * 4, 200);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            pixels[std::size_t((y * 40 + x) * 4 + 3)] = x < 4 && y < 4 ? 0 : 255;
    pixels[std::size_t((10 * 40 + 20) * 4 + 3)] = 127;
    backend.present(shaped, pixels.data(), 40 * 4, 0, 0, 40, 20, 0, 0);
    struct Case {
        int x, y;
        bool shown;
    };
    for (const Case& c : {Case{0, 0, false}, Case{3, 3, false}, Case{4, 0, true}, Case{0, 4, true}, Case{20, 10, false},
                          Case{21, 10, true}, Case{39, 19, true}, Case{40, 0, false}, Case{-1, 5, false}}) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(CHeadlessWindowBackend::isShownAt(*window, c.x, c.y), c.shown);
    }
    EXPECT_EQ(backend.windowAt(100.5, 100.5), below);   // pixel (1, 1): the window beneath
    EXPECT_EQ(backend.windowAt(102.5, 100.5), shaped);  // pixel (5, 1)
    EXPECT_EQ(backend.windowAt(110.2, 105.2), below);   // pixel (20, 10), alpha 127

    const auto plain = makeHeadlessWindow(backend, sink, 20, 10, 1.0);
    backend.present(plain, pixels.data(), 40 * 4, 0, 0, 20, 10, 0, 0);
    EXPECT_TRUE(CHeadlessWindowBackend::isShownAt(*backend.window(plain), 0, 0));
}

// Pointer events at screen points reach the window a window system gives them to, with positions
// relative to where that window lies when they arrive: the window under the point, the window a
// button went down in until its release (also when it moves meanwhile), the fallback over none.
TEST(CHeadlessWindowBackend, PointerEventsOnTheScreenReachTheWindowUnderThemOrTheGrab) {
    CHeadlessWindowBackend backend;
    HeadlessSinkLog mainSink, popupSink;
    const auto main = makeHeadlessWindow(backend, mainSink, 200, 100, 1.0);
    const auto popup = makeHeadlessWindow(backend, popupSink, 50, 50, 1.0);
    backend.setFrame(main, 100, 100, 200, 100);
    backend.setFrame(popup, 250, 80, 50, 50);
    backend.setVisible(main, true);
    backend.setVisible(popup, true);
    backend.processEvents();   // the first paints
    mainSink.events.clear();
    popupSink.events.clear();
    auto pointer = [&](CNativeEvent::Type type, double x, double y, bool down = false) {
        CNativeEvent e;
        e.type = type;
        e.x = x, e.y = y, e.down = down;
        backend.injectPointerEvent(main, e);
    };
    pointer(CNativeEvent::Type::MouseMove, 150, 150);                 // over the main window
    pointer(CNativeEvent::Type::MouseButton, 260, 90, true);          // pressed on the popup
    backend.processEvents();
    backend.setFrame(popup, 200, 80, 50, 50);                          // the popup moves meanwhile
    pointer(CNativeEvent::Type::MouseMove, 150, 150);                  // still the popup's
    pointer(CNativeEvent::Type::MouseButton, 150, 150, false);        // the release ends the grab
    pointer(CNativeEvent::Type::MouseMove, 160, 160);                  // the main window's again
    pointer(CNativeEvent::Type::MouseMove, 10, 10);                    // over none: the fallback's
    backend.processEvents();
    ASSERT_EQ(mainSink.events.size(), 3u);
    ASSERT_EQ(popupSink.events.size(), 3u);
    EXPECT_EQ(mainSink.events[0].x, 50);
    EXPECT_EQ(mainSink.events[0].y, 50);
    EXPECT_EQ(popupSink.events[0].type, CNativeEvent::Type::MouseButton);
    EXPECT_EQ(popupSink.events[0].x, 10);
    EXPECT_EQ(popupSink.events[0].y, 10);
    EXPECT_EQ(popupSink.events[1].x, -50);   // relative to where the popup lies now
    EXPECT_EQ(popupSink.events[1].y, 70);
    EXPECT_EQ(popupSink.events[2].type, CNativeEvent::Type::MouseButton);
    EXPECT_EQ(mainSink.events[1].x, 60);
    EXPECT_EQ(mainSink.events[2].x, -90);
    double px = 0, py = 0;
    backend.pointerPosition(px, py);
    EXPECT_EQ(px, 10);
    EXPECT_EQ(py, 10);
}

TEST(CHeadlessWindowBackend, TheVirtualScreenIsSettable) {
    CHeadlessWindowBackend backend;
    double x = -1, y = -1, w = 0, h = 0;
    backend.screenRect(5, 5, x, y, w, h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    backend.setScreenSize(2560, 1440);
    backend.setScreenScale(2.0);
    backend.screenRect(5, 5, x, y, w, h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(w, 2560);
    EXPECT_EQ(h, 1440);
    EXPECT_EQ(backend.screenScale(), 2.0);
}
