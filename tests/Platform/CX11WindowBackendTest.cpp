/*
 * Drives CX11WindowBackend against a test X server, with a second Xlib connection playing the host
 * that owns the parent window. Each test opens the harness, makes a main window as a child of the
 * host's window, shows it, and pumps the backend's events until a first paint arrives before going
 * on. Sizes go in as points and are checked as pixels through the host's connection, so a window's
 * scale shows up as the factor between the two. Input is faked with XTEST and read back as
 * CNativeEvent values that a recording sink keeps, while the host's own X calls stand in for a
 * host hiding, moving or destroying its windows.
 */
#include "Platform/CX11WindowBackend.h"

#include "Core/CError.h"
#include "Platform/CNativeWindowSink.h"
#include "Platform/CRunLoopMainLoopTimers.h"
#include "support/CTestRunLoop.h"
#include "support/X11TestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// Xlib's event-type macros would replace the backend's event names.
#undef KeyPress
#undef KeyRelease

#include <gtest/gtest.h>

using namespace tal;

namespace {

// Records the events of one window; can destroy its window on the first button press.
struct CRecordingNativeSink final : CNativeWindowSink {
    // Every event in arrival order; find returns the first of a type, so tests that repeat a step
    // clear this vector first.
    std::vector<CNativeEvent> events;
    // When set, the first press destroys the window from inside the backend's own event delivery,
    // which is the case WindowDestroyedByItsSinkGetsNoMoreEvents checks.
    CWindowBackend* destroyOnPress = nullptr;
    // Filled in by makeMain after creation, because the destroy on press needs it.
    CWindowBackend::WindowId id = 0;
    void onNativeEvent(const CNativeEvent& event) override {
        events.push_back(event);
        // Only a press triggers the destroy; the release and any motion after it must then never
        // reach this sink.
        if (destroyOnPress && event.type == CNativeEvent::Type::MouseButton && event.down)
            destroyOnPress->destroyWindow(id);
    }
    // The pointer points into events and is invalidated by the next push_back or clear.
    const CNativeEvent* find(CNativeEvent::Type type) const {
        for (const CNativeEvent& e : events)
            if (e.type == type)
                return &e;
        return nullptr;
    }
    // Counts matching events; tests use it to wait for a known number of events, e.g. a press and
    // a release.
    int count(CNativeEvent::Type type) const {
        return int(std::count_if(events.begin(), events.end(), [type](const CNativeEvent& e) { return e.type == type; }));
    }
};

// A host's window on its own connection, and the backend on another.
struct X11BackendHarness {
    // The host's connection, separate from the backend's, so reads through it show only what has
    // reached the server.
    Display* host = nullptr;
    Window hostWindow = 0;
    // Constructed before the body runs but opened only after the host window exists and is mapped.
    CX11WindowBackend backend;
    // False when either connection failed; every test asserts it before using the backend.
    bool ready = false;

    explicit X11BackendHarness(const std::string& name) {
        host = XOpenDisplay(name.c_str());
        if (!host)
            return;
        // 1200 x 800 pixels is larger than every main window these tests make, so none is clipped
        // by it.
        hostWindow = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 1200, 800, 0, 0, 0);
        XMapWindow(host, hostWindow);
        // The sync makes the server know the window before the backend, on another connection, is
        // told to use it as a parent.
        XSync(host, False);
        std::string error;
        ready = backend.open(name, error);
    }
    ~X11BackendHarness() {
        if (host)
            XCloseDisplay(host);
    }
    // The main window in the host's window, or in `parent`.
    CWindowBackend::WindowId makeMain(CRecordingNativeSink& sink, double width, double height, double scale,
                                      Window parent = 0) {
        CWindowBackend::WindowParams params;
        params.width = width;
        params.height = height;
        params.scale = scale;
        // Zero picks the host's top-level; tests pass a window of their own to nest the main
        // window one level deeper.
        params.hostParent = parent != 0 ? parent : hostWindow;
        params.mainWindow = true;
        CWindowBackend::WindowId id = 0;
        // A failure comes back as an owned CError pointer, deleted here whether or not it is null.
        CError* error = backend.createWindow(params, &sink, id);
        EXPECT_EQ(error, nullptr);
        delete error;
        sink.id = id;
        return id;
    }
    // Calls processEvents on each turn before testing done, so the condition sees what that turn
    // delivered; false when dispatchUntil gives up.
    bool processUntil(const std::function<bool()>& done) {
        return dispatchUntil(backend.display(), [&] {
            backend.processEvents();
            return done();
        });
    }
    std::uint32_t hostPixel(Window w, int x, int y) {
        XSync(host, False);
        // A one-pixel read through the host's connection after its XSync, so the value is what the
        // server holds.
        XImage* image = XGetImage(host, w, x, y, 1, 1, AllPlanes, ZPixmap);
        // The mask keeps the 24 colour bits; the fallback is above 0xffffff, so a failed read
        // never equals any colour these tests expect.
        const std::uint32_t v = image ? std::uint32_t(XGetPixel(image, 0, 0)) & 0xffffff : 0xdeadbeef;
        if (image)
            XDestroyImage(image);
        return v;
    }
};

} // namespace

// The main window is a hidden child of the host's window at its pixel size; shown, it asks for one
// paint of its whole area in points.
TEST(CX11WindowBackend, MainWindowIsAChildAtItsPixelSizeAndPaintsOnceShown) {
    TAL_REQUIRE_XVFB(name);
    X11BackendHarness h(name);
    ASSERT_TRUE(h.ready);
    // Points times scale give pixels: 395 x 250 at 2.0 is 790 x 500, and 400 x 300 at 1.5 is 600 x
    // 450.
    struct Row { double width, height, scale; int pixelWidth, pixelHeight; };
    for (const Row& r : {Row{790, 500, 1.0, 790, 500}, Row{395, 250, 2.0, 790, 500}, Row{400, 300, 1.5, 600, 450}}) {
        SCOPED_TRACE(r.scale);
        CRecordingNativeSink sink;
        const CWindowBackend::WindowId id = h.makeMain(sink, r.width, r.height, r.scale);
        ASSERT_NE(id, 0u);
        const Window xw = Window(h.backend.xWindowOf(id));
        // Syncing the backend's connection first makes the host's query see the window just
        // created.
        h.backend.display().sync();
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(h.host, xw, &attributes));
        EXPECT_EQ(attributes.width, r.pixelWidth);
        EXPECT_EQ(attributes.height, r.pixelHeight);
        // Created but not shown, the window stays unmapped, and processing events must give the
        // sink nothing.
        EXPECT_EQ(attributes.map_state, IsUnmapped);
        h.backend.processEvents();
        EXPECT_TRUE(sink.events.empty());
        h.backend.setVisible(id, true);
        // The first paint covers the window in points, (0, 0, width, height), whatever the scale.
        ASSERT_TRUE(h.processUntil([&] { return sink.find(CNativeEvent::Type::Paint) != nullptr; }));
        const CNativeEvent* paint = sink.find(CNativeEvent::Type::Paint);
        EXPECT_DOUBLE_EQ(paint->x, 0.0);
        EXPECT_DOUBLE_EQ(paint->y, 0.0);
        EXPECT_DOUBLE_EQ(paint->width, r.width);
        EXPECT_DOUBLE_EQ(paint->height, r.height);
        h.backend.destroyWindow(id);
        h.backend.display().sync();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        // After destroyWindow the host's window must have no children left, so each row starts
        // with an empty parent.
        ASSERT_TRUE(XQueryTree(h.host, h.hostWindow, &root, &parent, &children, &count));
        EXPECT_EQ(count, 0u);
        if (children)
            XFree(children);
    }
}

// R, G, B, X rows reach the screen in the right colours at the right place.
TEST(CX11WindowBackend, PresentedRowsReachTheScreen) {
    TAL_REQUIRE_XVFB(name);
    X11BackendHarness h(name);
    ASSERT_TRUE(h.ready);
    CRecordingNativeSink sink;
    const CWindowBackend::WindowId id = h.makeMain(sink, 40, 30, 1.0);
    h.backend.setVisible(id, true);
    ASSERT_TRUE(h.processUntil([&] { return sink.find(CNativeEvent::Type::Paint) != nullptr; }));
    // A 10 x 10 source: red grows along x, green along y.
    std::vector<std::uint8_t> rows(10 * 10 * 4);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // The source stride is 10 pixels x 4 bytes = 40, the third argument of present below.
            std::uint8_t* p = &rows[std::size_t((y * 10 + x) * 4)];
            p[0] = std::uint8_t(20 * x), p[1] = std::uint8_t(20 * y), p[2] = 0x33, p[3] = 0;
        }
    // Its lower-right 6 x 6 part lands at (35, 27): 5 x 3 of it are inside the window.
    h.backend.present(id, rows.data(), 40, 4, 4, 6, 6, 35, 27);
    // present is followed by no sync of the backend here; hostPixel relies on the server having
    // received it by the time the host's XSync returns.
    const Window xw = Window(h.backend.xWindowOf(id));
    struct Probe { int x, y; std::uint32_t rgb; };
    // Window pixel (35, 27) comes from source (4, 4): red and green 20 x 4 = 80. Window (39, 29)
    // comes from source (8, 6): red 160, green 120. Blue is 0x33 in both, and the fourth source
    // byte is not shown.
    for (const Probe& p : {Probe{35, 27, (80u << 16) | (80u << 8) | 0x33}, Probe{39, 29, (160u << 16) | (120u << 8) | 0x33}}) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(h.hostPixel(xw, p.x, p.y), p.rgb);
    }
}

// The presents a paint makes (one per tile, as the window renderer makes them) reach the screen in
// one flush when the paint's delivery ends, joined into the rectangles they cover.
TEST(CX11WindowBackend, PresentsOfOnePaintGoOutTogether) {
    TAL_REQUIRE_XVFB(name);
    X11BackendHarness h(name);
    ASSERT_TRUE(h.ready);
    // 80 x 60 pixels at scale 1 splits into four 40 x 30 tiles.
    constexpr int kW = 80, kH = 60;
    std::vector<std::uint8_t> rows(kW * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            std::uint8_t* p = &rows[std::size_t((y * kW + x) * 4)];
            p[0] = std::uint8_t(3 * x), p[1] = std::uint8_t(4 * y), p[2] = 0x77, p[3] = 0;
        }
    struct CTileSink final : CNativeWindowSink {
        CWindowBackend* backend = nullptr;
        CWindowBackend::WindowId id = 0;
        const std::vector<std::uint8_t>* rows = nullptr;
        // flushedDuringPaint counts paints after which the surface had nothing staged; zero means
        // the tiles waited until the paint's delivery returned.
        int paints = 0, flushedDuringPaint = 0;
        void onNativeEvent(const CNativeEvent& event) override {
            if (event.type != CNativeEvent::Type::Paint)
                return;
            ++paints;
            // Tiles at (0, 0), (40, 0), (0, 30) and (40, 30), each copied from the same place in
            // the source.
            for (int y = 0; y < kH; y += 30)
                for (int x = 0; x < kW; x += 40)
                    backend->present(id, rows->data(), kW * 4, x, y, 40, 30, x, y);
            const CX11Surface* surface = static_cast<CX11WindowBackend*>(backend)->surfaceOf(id);
            // hasStaged still true here means none of the four tiles was sent yet.
            flushedDuringPaint += surface != nullptr && !surface->hasStaged() ? 1 : 0;
        }
    } sink;
    CWindowBackend::WindowParams params;
    params.width = kW;
    params.height = kH;
    params.hostParent = h.hostWindow;
    params.mainWindow = true;
    // backend and rows are set before the window is shown, because the paint handler uses both and
    // the first paint comes only after setVisible.
    CError* error = h.backend.createWindow(params, &sink, sink.id);
    ASSERT_EQ(error, nullptr);
    sink.backend = &h.backend;
    sink.rows = &rows;
    h.backend.setVisible(sink.id, true);
    ASSERT_TRUE(h.processUntil([&] { return sink.paints > 0; }));
    EXPECT_EQ(sink.flushedDuringPaint, 0) << "the tiles went out one by one inside the paint";
    const CX11Surface* surface = h.backend.surfaceOf(sink.id);
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->hasStaged());
    // After the flush the four tiles went out joined as one 80 x 60 rectangle.
    ASSERT_EQ(surface->lastSent().size(), 1u);
    EXPECT_EQ(surface->lastSent()[0].w, kW);
    EXPECT_EQ(surface->lastSent()[0].h, kH);
    const Window xw = Window(h.backend.xWindowOf(sink.id));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{41, 31}, std::pair{79, 59}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        // At (41, 31) the expected colour is red 3 x 41 = 123, green 4 x 31 = 124, blue 0x77,
        // taken from the lower-right tile.
        EXPECT_EQ(h.hostPixel(xw, x, y), std::uint32_t(3 * x) << 16 | std::uint32_t(4 * y) << 8 | 0x77);
    }
    h.backend.destroyWindow(sink.id);
}

// Real input (XTEST) arrives in points; a click takes the keyboard focus, so keys follow.
TEST(CX11WindowBackend, InputArrivesInPointsAndAClickTakesTheKeyboard) {
    TAL_REQUIRE_XVFB(name);
    X11BackendHarness h(name);
    ASSERT_TRUE(h.ready);
    // Events are faked on the backend's own connection; the server sends them to the window under
    // the pointer.
    Display* d = h.backend.display().xdisplay();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor));
    CRecordingNativeSink sink;
    // At scale 2.0 the window is 400 x 200 pixels, so every pixel offset below halves into points.
    const CWindowBackend::WindowId id = h.makeMain(sink, 200, 100, 2.0);
    h.backend.setVisible(id, true);
    ASSERT_TRUE(h.processUntil([&] { return sink.find(CNativeEvent::Type::Paint) != nullptr; }));
    EXPECT_FALSE(h.backend.hasKeyboardFocus(id));
    double ox = 0, oy = 0;
    h.backend.windowOrigin(id, ox, oy);
    // The fake motions are absolute screen positions, so they are offset from the window's origin.
    const int x0 = int(ox), y0 = int(oy);
    // Pixel offset (100, 60) is (50, 30) in points, checked on the press.
    XTestFakeMotionEvent(d, -1, x0 + 100, y0 + 60, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    // Moving to pixel offset 140 while button 1 is down gives a move at 70 points carrying the
    // left-button modifier.
    XTestFakeMotionEvent(d, -1, x0 + 140, y0 + 60, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    // Button 5 becomes a wheel step of -1 and button 8 an extra button numbered 1; since events
    // arrive in order, waiting for its press and release means every earlier event has been
    // delivered too.
    XTestFakeButtonEvent(d, 5, True, CurrentTime);
    XTestFakeButtonEvent(d, 5, False, CurrentTime);
    XTestFakeButtonEvent(d, 8, True, CurrentTime);
    XTestFakeButtonEvent(d, 8, False, CurrentTime);
    ASSERT_TRUE(h.processUntil([&] { return sink.count(CNativeEvent::Type::MouseXButton) == 2; }));
    const CNativeEvent* press = sink.find(CNativeEvent::Type::MouseButton);
    ASSERT_NE(press, nullptr);
    EXPECT_TRUE(press->down);
    // X button 1 arrives as button 0.
    EXPECT_EQ(press->button, 0);
    EXPECT_DOUBLE_EQ(press->x, 50.0);
    EXPECT_DOUBLE_EQ(press->y, 30.0);
    bool draggedWithLeft = false;
    for (const CNativeEvent& e : sink.events)
        draggedWithLeft |= e.type == CNativeEvent::Type::MouseMove && e.x == 70.0 && (e.modifiers & CNativeEvent::kLeftButton);
    EXPECT_TRUE(draggedWithLeft);
    EXPECT_EQ(sink.find(CNativeEvent::Type::MouseWheel)->delta, -1.0);
    EXPECT_EQ(sink.find(CNativeEvent::Type::MouseXButton)->button, 1);   // back

    // No focus call is made: the click above is what gave the window the keyboard, checked after
    // the keys.
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, CurrentTime);
    ASSERT_TRUE(h.processUntil([&] { return sink.find(CNativeEvent::Type::KeyRelease) != nullptr; }));
    // 0xE001 is the key code the backend reports for Escape.
    EXPECT_EQ(sink.find(CNativeEvent::Type::KeyPress)->keycode, 0xE001);
    EXPECT_TRUE(h.backend.hasKeyboardFocus(id));
    // Far outside the 400 x 200 window, so the server sends a leave, reported as MouseExit.
    XTestFakeMotionEvent(d, -1, x0 + 1000, y0 + 700, CurrentTime);
    ASSERT_TRUE(h.processUntil([&] { return sink.find(CNativeEvent::Type::MouseExit) != nullptr; }));
}

// On the host's run loop, redraw requests come back as one merged paint through the connection.
TEST(CX11WindowBackend, RedrawRequestsOnTheRunLoopBecomeOneMergedPaint) {
    TAL_REQUIRE_XVFB(name);
    X11BackendHarness h(name);
    ASSERT_TRUE(h.ready);
    // Here events come through the run loop's dispatchFds instead of processEvents; the checks at
    // the end expect no watch or descriptor left once detached.
    CTestRunLoop loop;
    {
        // Scoped to the inner block so the timers are gone before the loop's descriptor count is
        // checked.
        CRunLoopMainLoopTimers timers(&loop);
        ASSERT_TRUE(h.backend.attachRunLoop(timers));
        CRecordingNativeSink sink;
        const CWindowBackend::WindowId id = h.makeMain(sink, 300, 200, 1.0);
        h.backend.setVisible(id, true);
        // At most 400 turns of 50 each bound every wait in this test.
        for (int turn = 0; turn < 400 && !sink.find(CNativeEvent::Type::Paint); ++turn)
            loop.dispatchFds(50);
        ASSERT_NE(sink.find(CNativeEvent::Type::Paint), nullptr);
        sink.events.clear();
        // Two requests made before any dispatch merge into their bounding box: x from 10 to 110
        // and y from 20 to 160 give 100 x 140 at (10, 20).
        h.backend.requestRedraw(id, 10, 20, 30, 40);
        h.backend.requestRedraw(id, 100, 150, 10, 10);
        for (int turn = 0; turn < 400 && !sink.find(CNativeEvent::Type::Paint); ++turn)
            loop.dispatchFds(50);
        ASSERT_EQ(sink.count(CNativeEvent::Type::Paint), 1);
        const CNativeEvent* paint = sink.find(CNativeEvent::Type::Paint);
        EXPECT_DOUBLE_EQ(paint->x, 10.0);
        EXPECT_DOUBLE_EQ(paint->y, 20.0);
        EXPECT_DOUBLE_EQ(paint->width, 100.0);
        EXPECT_DOUBLE_EQ(paint->height, 140.0);
        // isRequestedOnly marks a paint that came only from requestRedraw.
        EXPECT_TRUE(paint->isRequestedOnly);
        // The server's exposure of the window (here made by the host's client) is no request.
        sink.events.clear();
        // With exposures on, XClearArea makes the server send an Expose of 20 x 10 at (50, 60); at
        // scale 1 that paint is 20 points wide.
        XClearArea(h.host, Window(h.backend.xWindowOf(id)), 50, 60, 20, 10, True);
        XFlush(h.host);
        for (int turn = 0; turn < 400 && !sink.find(CNativeEvent::Type::Paint); ++turn)
            loop.dispatchFds(50);
        ASSERT_NE(sink.find(CNativeEvent::Type::Paint), nullptr);
        EXPECT_FALSE(sink.find(CNativeEvent::Type::Paint)->isRequestedOnly);
        EXPECT_DOUBLE_EQ(sink.find(CNativeEvent::Type::Paint)->width, 20.0);
        h.backend.destroyWindow(id);
        // Detaching must remove every watch the backend added to the timers.
        h.backend.detachRunLoop();
        EXPECT_EQ(timers.watchCount(), 0);
    }
    EXPECT_EQ(loop.fdCount(), 0);
}

// A window that cannot be seen (unmapped itself, or a window it lies in is: the host's top-level,
// a frame between, or a new parent it was moved to) gets no paints; its sink hears Viewability when
// that changes, and seen again the window is painted whole by the server's exposure.
TEST(CX11WindowBackend, AWindowThatCannotBeSeenGetsNoPaintsAndItsSinkHearsSo) {
    TAL_REQUIRE_XVFB(name);
    X11BackendHarness h(name);
    ASSERT_TRUE(h.ready);
    // frame lies between the host's window and ours; elsewhere is a top-level that stays unmapped
    // until the third step shows it.
    const Window frame = XCreateSimpleWindow(h.host, h.hostWindow, 10, 10, 400, 300, 0, 0, 0);
    const Window elsewhere = XCreateSimpleWindow(h.host, DefaultRootWindow(h.host), 0, 0, 500, 400, 0, 0, 0);
    XMapWindow(h.host, frame);
    XSync(h.host, False);
    CRecordingNativeSink sink;
    const CWindowBackend::WindowId id = h.makeMain(sink, 100, 80, 1.0, frame);
    h.backend.setVisible(id, true);
    ASSERT_TRUE(h.processUntil([&] { return sink.find(CNativeEvent::Type::Paint) != nullptr; }));
    // No Viewability is sent at the start, before anything hides the window.
    EXPECT_EQ(sink.find(CNativeEvent::Type::Viewability), nullptr) << "a sink assumes its window can be seen";
    // 1 or 0 for the latest Viewability event, or -1 when none arrived since the last clear.
    auto lastViewability = [&sink]() -> int {
        for (auto e = sink.events.rbegin(); e != sink.events.rend(); ++e)
            if (e->type == CNativeEvent::Type::Viewability)
                return e->isViewable ? 1 : 0;
        return -1;
    };
    struct Step {
        const char* what;
        void (*hide)(Display*, Window host, Window frame, Window elsewhere);
        void (*show)(Display*, Window host, Window frame, Window elsewhere);
    };
    // Each step hides the window through one of its ancestors and then shows it again; the third
    // leaves frame inside elsewhere, now mapped.
    const Step steps[] = {
        {"the host's window unmapped", [](Display* d, Window host, Window, Window) { XUnmapWindow(d, host); },
         [](Display* d, Window host, Window, Window) { XMapWindow(d, host); }},
        {"the frame between unmapped", [](Display* d, Window, Window frame, Window) { XUnmapWindow(d, frame); },
         [](Display* d, Window, Window frame, Window) { XMapWindow(d, frame); }},
        {"the frame moved into an unmapped window",
         [](Display* d, Window, Window frame, Window elsewhere) { XReparentWindow(d, frame, elsewhere, 0, 0); },
         [](Display* d, Window, Window, Window elsewhere) { XMapWindow(d, elsewhere); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        sink.events.clear();
        step.hide(h.host, h.hostWindow, frame, elsewhere);
        // The host's calls go out on its own connection, so it syncs before the backend is polled.
        XSync(h.host, False);
        ASSERT_TRUE(h.processUntil([&] { return lastViewability() == 0; }));
        // A redraw asked for while the window cannot be seen must produce no paint.
        h.backend.requestRedraw(id, 0, 0, 20, 20);
        h.backend.processEvents();
        EXPECT_EQ(sink.find(CNativeEvent::Type::Paint), nullptr) << "painted while it cannot be seen";
        step.show(h.host, h.hostWindow, frame, elsewhere);
        XSync(h.host, False);
        // Seen again, the window must get a paint of its whole 100 x 80 from the server's
        // exposure, not the 20 x 20 asked for while hidden.
        ASSERT_TRUE(h.processUntil([&] { return lastViewability() == 1 && sink.find(CNativeEvent::Type::Paint) != nullptr; }));
        const CNativeEvent* paint = sink.find(CNativeEvent::Type::Paint);
        EXPECT_FALSE(paint->isRequestedOnly);
        EXPECT_DOUBLE_EQ(paint->width, 100.0);
        EXPECT_DOUBLE_EQ(paint->height, 80.0);
    }
    h.backend.destroyWindow(id);
    h.backend.display().sync();
    // errorCount counts X errors on the backend's connection; hiding, moving and showing its
    // ancestors must cause none.
    EXPECT_EQ(h.backend.display().errorCount(), 0);
}

// The host destroying its window takes ours away: the sink hears Closed once, the id ends.
TEST(CX11WindowBackend, HostDestroyingItsWindowClosesOurs) {
    TAL_REQUIRE_XVFB(name);
    X11BackendHarness h(name);
    ASSERT_TRUE(h.ready);
    const Window parent = XCreateSimpleWindow(h.host, h.hostWindow, 0, 0, 300, 300, 0, 0, 0);
    XMapWindow(h.host, parent);
    XSync(h.host, False);
    CRecordingNativeSink sink;
    const CWindowBackend::WindowId id = h.makeMain(sink, 100, 100, 1.0, parent);
    h.backend.setVisible(id, true);
    h.backend.display().sync();
    // Destroying the parent takes our child with it on the server, without the backend asking.
    XDestroyWindow(h.host, parent);
    XSync(h.host, False);
    ASSERT_TRUE(h.processUntil([&] { return sink.find(CNativeEvent::Type::Closed) != nullptr; }));
    EXPECT_EQ(sink.count(CNativeEvent::Type::Closed), 1);
    // The id no longer maps to an X window once Closed is delivered.
    EXPECT_EQ(h.backend.xWindowOf(id), 0u);
    h.backend.destroyWindow(id);                       // already gone: ignored
    h.backend.display().sync();
    // The later destroyWindow must send nothing that fails, so the count stays zero.
    EXPECT_EQ(h.backend.display().errorCount(), 0);
}

// A host that destroys its window and closes the editor in it before our connection heard of it
// leaves errors on their way for the requests about windows that are gone (our window, the
// windows it lay in). They belong to those requests, not to the next ones: a window made right
// after lies in the host's window as asked, and a window that presents for the first time right
// after shares its image with the server as any window does.
TEST(CX11WindowBackend, ErrorsLeftByAWindowThatWentWithItsHostsFailNoLaterWindow) {
    TAL_REQUIRE_XVFB(name);
    X11BackendHarness h(name);
    ASSERT_TRUE(h.ready);
    // This window presents only at the end, after the errors below may still be on their way.
    CRecordingNativeSink open;   // an editor that has not presented yet
    const CWindowBackend::WindowId openId = h.makeMain(open, 40, 30, 1.0);
    // An editor in a frame of the host's that the host destroys first, then closes the editor.
    auto closeAfterItsHost = [&h] {
        const Window frame = XCreateSimpleWindow(h.host, h.hostWindow, 0, 0, 300, 300, 0, 0, 0);
        XMapWindow(h.host, frame);
        XSync(h.host, False);
        CRecordingNativeSink closing;
        const CWindowBackend::WindowId id = h.makeMain(closing, 100, 100, 1.0, frame);
        // The sync makes our window exist before the host destroys frame on its own connection.
        h.backend.display().sync();
        XDestroyWindow(h.host, frame);
        XSync(h.host, False);
        // No events are processed in between, so the backend does not yet know its window is gone
        // when it destroys it.
        h.backend.destroyWindow(id);
    };
    closeAfterItsHost();
    CRecordingNativeSink next;
    const CWindowBackend::WindowId nextId = h.makeMain(next, 50, 40, 1.0);
    // A refused window would come back with id 0.
    EXPECT_NE(nextId, 0u) << "the next window was refused";
    closeAfterItsHost();
    const std::vector<std::uint8_t> rows(10 * 10 * 4, 0x40);
    h.backend.present(openId, rows.data(), 40, 0, 0, 10, 10, 0, 0);
    const CX11Surface* surface = h.backend.surfaceOf(openId);
    ASSERT_NE(surface, nullptr);
    // Shared memory must be used whenever the display offers it, even with errors from the closed
    // windows arriving meanwhile.
    EXPECT_EQ(surface->usesShm(), h.backend.display().hasShm()) << "the image fell back to XPutImage";
    h.backend.destroyWindow(nextId);
    h.backend.destroyWindow(openId);
}

// A sink that destroys its window while handling an event gets nothing more from it.
TEST(CX11WindowBackend, WindowDestroyedByItsSinkGetsNoMoreEvents) {
    TAL_REQUIRE_XVFB(name);
    X11BackendHarness h(name);
    ASSERT_TRUE(h.ready);
    Display* d = h.backend.display().xdisplay();
    CRecordingNativeSink sink;
    const CWindowBackend::WindowId id = h.makeMain(sink, 100, 100, 1.0);
    // Set after creation, so the sink already has its id.
    sink.destroyOnPress = &h.backend;
    h.backend.setVisible(id, true);
    ASSERT_TRUE(h.processUntil([&] { return sink.find(CNativeEvent::Type::Paint) != nullptr; }));
    double ox = 0, oy = 0;
    h.backend.windowOrigin(id, ox, oy);
    XTestFakeMotionEvent(d, -1, int(ox) + 10, int(oy) + 10, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    // The release and the second motion are queued behind the press and must be dropped.
    XTestFakeMotionEvent(d, -1, int(ox) + 20, int(oy) + 20, CurrentTime);
    // xWindowOf returning 0 shows the sink's handler destroyed the window.
    ASSERT_TRUE(h.processUntil([&] { return h.backend.xWindowOf(id) == 0; }));
    // Events still on their way are dropped.
    h.backend.display().sync();
    h.backend.processEvents();
    ASSERT_FALSE(sink.events.empty());
    // The press is the last event recorded: nothing followed the destroy.
    EXPECT_EQ(sink.events.back().type, CNativeEvent::Type::MouseButton);
    EXPECT_TRUE(sink.events.back().down);
}

// Popups and tool windows are top-level windows placed in screen points and owned through the main
// window; titles, screen size and pointer position are all in points too.
TEST(CX11WindowBackend, PopupsAndToolWindowsSitOnTheScreenAboveTheirOwner) {
    TAL_REQUIRE_XVFB(name);
    X11BackendHarness h(name);
    ASSERT_TRUE(h.ready);
    // At 2.0 the 1920-pixel-wide test screen is 960 points wide.
    h.backend.setScreenScale(2.0);
    CRecordingNativeSink mainSink, popupSink, toolSink;
    const CWindowBackend::WindowId main = h.makeMain(mainSink, 100, 100, 2.0);
    CWindowBackend::WindowParams params;
    params.x = 100;
    params.y = 50;
    params.width = 40;
    params.height = 30;
    params.scale = 2.0;
    // transientFor names the main window by id; the hint the tool window gets is the host's
    // top-level, checked below.
    params.transientFor = main;
    params.popup = true;
    CWindowBackend::WindowId popup = 0, tool = 0;
    ASSERT_EQ(h.backend.createWindow(params, &popupSink, popup), nullptr);
    // The same parameters without popup make a tool window.
    params.popup = false;
    ASSERT_EQ(h.backend.createWindow(params, &toolSink, tool), nullptr);
    // The title is UTF-8 and must read back byte for byte through XFetchName.
    h.backend.setTitle(tool, "Band \xE2\x80\x93 1");
    h.backend.setVisible(popup, true);
    ASSERT_TRUE(h.processUntil([&] { return popupSink.find(CNativeEvent::Type::Paint) != nullptr; }));
    double x = 0, y = 0;
    h.backend.windowOrigin(popup, x, y);
    EXPECT_DOUBLE_EQ(x, 100.0);
    EXPECT_DOUBLE_EQ(y, 50.0);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(h.host, Window(h.backend.xWindowOf(popup)), &attributes));
    // The popup bypasses the window manager, and its 40 points at 2.0 are 80 pixels.
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_EQ(attributes.width, 80);
    Window owner = 0;
    ASSERT_TRUE(XGetTransientForHint(h.host, Window(h.backend.xWindowOf(tool)), &owner));
    EXPECT_EQ(owner, h.hostWindow);
    char* title = nullptr;
    ASSERT_TRUE(XFetchName(h.host, Window(h.backend.xWindowOf(tool)), &title));
    EXPECT_STREQ(title, "Band \xE2\x80\x93 1");
    XFree(title);
    double sx = 0, sy = 0, sw = 0, sh = 0;
    // The rectangle of the screen containing the point (10, 10), in points.
    h.backend.screenRect(10, 10, sx, sy, sw, sh);
    EXPECT_DOUBLE_EQ(sw, 960.0);                        // 1920 pixels at 2 pixels per point
    EXPECT_DOUBLE_EQ(sh, 540.0);
    // warpPointer and pointerPosition both work in points, so the position reads back unchanged.
    h.backend.warpPointer(30, 40);
    h.backend.pointerPosition(x, y);
    EXPECT_DOUBLE_EQ(x, 30.0);
    EXPECT_DOUBLE_EQ(y, 40.0);
}

TEST(CX11WindowBackend, ScreensAreInPointsAtTheContentScale) {
    TAL_REQUIRE_XVFB(name);
    X11BackendHarness h(name);
    ASSERT_TRUE(h.ready);
    double x = 0, y = 0, w = 0, hgt = 0;
    // Measured once before any scale is set; the test expects screens() to report it divided by
    // each scale.
    h.backend.screenRect(0, 0, x, y, w, hgt);
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        h.backend.setScreenScale(scale);
        const std::vector<CWindowBackend::Screen> screens = h.backend.screens();
        ASSERT_FALSE(screens.empty());
        EXPECT_EQ(screens.front().width, w / scale);
        EXPECT_EQ(screens.front().height, hgt / scale);
        // The visible part lies inside the screen.
        EXPECT_GE(screens.front().visibleX, screens.front().x);
        EXPECT_LE(screens.front().visibleX + screens.front().visibleWidth, screens.front().x + screens.front().width);
        EXPECT_GT(screens.front().visibleWidth, 0.0);
    }
}
