/*
 * Tests CX11Window, CX11Display and CX11EventTranslator against a test X server, with X11TestHost
 * as a second connection owning a top-level window the way a plug-in host does. Windows are made
 * as children of the host's window or as top-level popups and tool windows, and their effect on
 * the server is read back through the host's connection: the window tree, attributes, properties,
 * shapes and pixels. Input is faked with XTEST on the window's own connection and read from a
 * CRecordingX11Listener after dispatchUntil has pumped the display. The presentation tests run
 * once per surface mode, Auto and forced XPutImage, and compare every pixel the host reads with
 * the expected frame.
 */
#include "Platform/CX11Window.h"

#include "Platform/CX11EventTranslator.h"

#include "support/X11TestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <X11/XKBlib.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

using namespace tal;

namespace {

// A host's side: its own connection and a top-level window, as a plug-in host has.
struct X11TestHost {
    // Null when the server could not be reached; tests assert on it before using the host.
    Display* d = nullptr;
    Window window = 0;
    // The window is mapped and synced before the constructor returns, so another connection can
    // use it as a parent at once.
    explicit X11TestHost(const std::string& name, int width = 1000, int height = 700) {
        d = XOpenDisplay(name.c_str());
        if (!d)
            return;
        window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
        XMapWindow(d, window);
        XSync(d, False);
    }
    ~X11TestHost() {
        if (d)
            XCloseDisplay(d);
    }
    // Syncs first so the tree reflects requests already sent on this connection; empty when
    // XQueryTree fails.
    std::vector<Window> children() const {
        Window root = 0, parent = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        std::vector<Window> out;
        XSync(d, False);
        if (XQueryTree(d, window, &root, &parent, &list, &count)) {
            out.assign(list, list + count);
            if (list)
                XFree(list);
        }
        return out;
    }
    // The window's pixels as 0xRRGGBB words, read by the host's own connection.
    std::vector<std::uint32_t> readPixels(Window w, int width, int height) const {
        XSync(d, False);
        std::vector<std::uint32_t> out;
        // Returns an empty vector when XGetImage fails, which callers take as a failed read.
        XImage* image = XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!image)
            return out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.push_back(std::uint32_t(XGetPixel(image, x, y)) & 0xffffff);
        XDestroyImage(image);
        return out;
    }
};

// A popup of 160 x 120 at (300, 200) shown and painted once, its events recorded.
bool showPopup(CX11Display& display, CX11Window& popup, CRecordingX11Listener& listener, std::string& error) {
    // A popup at (300, 200) with no owner (0) and an empty title.
    if (!popup.createTopLevel(display, CX11Window::Kind::Popup, 300, 200, 160, 120, 0, "", error))
        return false;
    popup.setListener(&listener);
    popup.show();
    // Returns after the first Paint, so callers start with the popup shown and its first exposure
    // handled.
    return dispatchUntil(display, [&] { return listener.find(CX11Event::Kind::Paint) != nullptr; });
}

// Alpha is forced to 0xff; red is x times 7, green y times 3, blue the salt, each kept to 8 bits:
// (10, 20) with salt 0x11 gives 0xff463c11.
std::uint32_t patternPixel(int x, int y, std::uint32_t salt) {
    return 0xff000000u | ((std::uint32_t(x * 7) & 0xff) << 16) | ((std::uint32_t(y * 3) & 0xff) << 8) | (salt & 0xff);
}

// R, G, B, X rows of a width x height frame; `salt` tells two frames apart.
std::vector<std::uint8_t> rgbxFrame(int width, int height, int salt) {
    // The fourth byte 0x5a is never shown, so the comparisons also check that it is ignored; red
    // wraps through the uint8_t cast.
    std::vector<std::uint8_t> rows(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rows[std::size_t((y * width + x) * 4)];
            p[0] = std::uint8_t(x * 5 + salt), p[1] = std::uint8_t(y * 3), p[2] = std::uint8_t(salt), p[3] = 0x5a;
        }
    return rows;
}

// Packs the R, G, B bytes as 0xRRGGBB, the form readPixels returns.
std::uint32_t rgbOf(const std::vector<std::uint8_t>& rows, int width, int x, int y) {
    const std::uint8_t* p = &rows[std::size_t((y * width + x) * 4)];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

} // namespace

TEST(CX11Window, ChildWindowLivesInsideTheHostsWindowUntilDestroyed) {
    TAL_REQUIRE_XVFB(name);
    X11TestHost host(name);
    ASSERT_NE(host.d, nullptr);
    CX11Display display;
    std::string error;
    ASSERT_TRUE(display.open(name, error)) << error;
    CX11Window child;
    // createChild maps the window itself: the host sees it viewable with no show call.
    ASSERT_TRUE(child.createChild(display, host.window, 790, 500, error)) << error;
    // The child's connection is synced before the host, on its own connection, queries the tree.
    display.sync();

    const std::vector<Window> children = host.children();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0], Window(child.id()));
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(host.d, children[0], &attributes));
    EXPECT_EQ(attributes.width, 790);
    EXPECT_EQ(attributes.height, 500);
    EXPECT_EQ(attributes.map_state, IsViewable);
    // _XEMBED_INFO: version 0, mapped.
    const Atom xembed = XInternAtom(host.d, "_XEMBED_INFO", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Two values of type _XEMBED_INFO; Xlib returns 32-bit format data as long.
    ASSERT_EQ(XGetWindowProperty(host.d, children[0], xembed, 0, 2, False, xembed, &type, &format, &count, &after, &data),
              Success);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(reinterpret_cast<long*>(data)[0], 0);
    EXPECT_EQ(reinterpret_cast<long*>(data)[1], 1);
    XFree(data);

    // resize takes pixels, checked through the host's attributes.
    child.resize(400, 300);
    display.sync();
    ASSERT_TRUE(XGetWindowAttributes(host.d, children[0], &attributes));
    EXPECT_EQ(attributes.width, 400);
    EXPECT_EQ(attributes.height, 300);

    child.destroy();
    display.sync();
    EXPECT_TRUE(host.children().empty());
    EXPECT_TRUE(XGetWindowAttributes(host.d, host.window, &attributes));   // the host's window stays
    // Destroying the child leaves the host's window alone and causes no X error.
    EXPECT_EQ(display.errorCount(), 0);
}

TEST(CX11Window, ChildOfAMissingParentIsRefusedWithAMessage) {
    TAL_REQUIRE_XVFB(name);
    CX11Display display;
    std::string error;
    ASSERT_TRUE(display.open(name, error)) << error;
    CX11Window child;
    // An id the test takes to name no window: creation must fail with a message and leave id 0.
    EXPECT_FALSE(child.createChild(display, 0x3fffff1, 100, 100, error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    EXPECT_EQ(child.id(), 0u);
}

// The host destroys its window first (the usual order when an editor closes): the child goes with it,
// the display reports it, and destroying ours afterwards neither ends the process nor touches the host.
TEST(CX11Window, HostDestroyingItsWindowFirstIsSurvived) {
    TAL_REQUIRE_XVFB(name);
    X11TestHost host(name);
    ASSERT_NE(host.d, nullptr);
    CX11Display display;
    std::string error;
    ASSERT_TRUE(display.open(name, error)) << error;
    // In both rows the child is already gone on the server when destroy runs.
    for (const bool markGone : {true, false}) {
        SCOPED_TRACE(markGone ? "told it is gone" : "not told");
        const Window parent = XCreateSimpleWindow(host.d, host.window, 0, 0, 200, 200, 0, 0, 0);
        XMapWindow(host.d, parent);
        XSync(host.d, False);
        CX11Window child;
        CRecordingX11Listener listener;
        ASSERT_TRUE(child.createChild(display, parent, 100, 100, error)) << error;
        child.setListener(&listener);
        display.sync();
        XDestroyWindow(host.d, parent);
        XSync(host.d, False);
        // The display delivers Destroyed for the child once the host's destroy takes it down.
        ASSERT_TRUE(dispatchUntil(display, [&] { return listener.find(CX11Event::Kind::Destroyed) != nullptr; }));
        // Counted from here, so each row's errors are measured alone.
        const int errorsBefore = display.errorCount();
        if (markGone)
            child.markGone();
        child.destroy();
        display.sync();
        // Told it is gone, destroy sends nothing; not told, its request fails with exactly one
        // counted error, and the process goes on.
        EXPECT_EQ(display.errorCount(), errorsBefore + (markGone ? 0 : 1));
    }
}

// The mode under test and the name that suffixes the test's name at instantiation.
struct X11PresentCase { CX11Surface::Mode mode; const char* name; };
class X11Presentation : public ::testing::TestWithParam<X11PresentCase> {
protected:
    // A child of width x height in the host's window on the test server, presenting the way of the
    // parameter; false with the failure added when it cannot be made.
    bool openChild(const std::string& name, int width, int height) {
        // Made here rather than in the constructor so each test can first get the server name.
        host = std::make_unique<X11TestHost>(name);
        std::string error;
        if (host->d == nullptr || !display.open(name, error) ||
            !child.createChild(display, host->window, width, height, error)) {
            ADD_FAILURE() << "no child window: " << error;
            return false;
        }
        // Set before any present, so even the first present uses the mode.
        child.setSurfaceMode(GetParam().mode);
        mWidth = width;
        mHeight = height;
        return true;
    }
    // What the host reads of the child against expected(x, y) (0xRRGGBB): the pixels that differ
    // (the first three are reported).
    int wrongPixels(const std::function<std::uint32_t(int, int)>& expected) {
        const std::vector<std::uint32_t> screen = host->readPixels(Window(child.id()), mWidth, mHeight);
        // -1 marks a failed read; it never equals the 0 the tests expect.
        if (screen.size() != std::size_t(mWidth * mHeight))
            return -1;
        int wrong = 0;
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x)
                if (screen[std::size_t(y * mWidth + x)] != expected(x, y) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << screen[std::size_t(y * mWidth + x)]
                                  << " instead of " << expected(x, y);
        return wrong;
    }

    std::unique_ptr<X11TestHost> host;
    CX11Display display;
    CX11Window child;

private:
    int mWidth = 0, mHeight = 0;
};

// What a blit sends is what another client reads back, and only the blitted rectangle changes.
TEST_P(X11Presentation, BlittedRectangleReachesTheScreen) {
    TAL_REQUIRE_XVFB(name);
    constexpr int kW = 64, kH = 48;
    ASSERT_TRUE(openChild(name, kW, kH));
    // Pixels are 32-bit words with alpha 0xff; only the low 24 bits reach the comparison.
    std::vector<std::uint32_t> first(kW * kH), second(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            first[std::size_t(y * kW + x)] = patternPixel(x, y, 0x11);
            second[std::size_t(y * kW + x)] = patternPixel(x, y, 0xee);
        }
    // Here the second argument is the row length in pixels, where presentRgbx takes bytes.
    ASSERT_TRUE(child.present(first.data(), kW, 0, 0, kW, kH));
    // PutImage mode never uses shared memory; Auto uses it exactly when the display has it.
    if (GetParam().mode == CX11Surface::Mode::PutImage)
        EXPECT_FALSE(child.usesShm());
    else
        EXPECT_EQ(child.usesShm(), display.hasShm());
    // A rectangle partly outside the window is clipped.
    ASSERT_TRUE(child.present(second.data(), kW, 40, 30, 100, 100));
    // Only the 24 x 18 part from (40, 30) to the corner shows the second frame; the rest keeps the
    // first.
    EXPECT_EQ(wrongPixels([&](int x, int y) {
                  return (x >= 40 && y >= 30 ? second : first)[std::size_t(y * kW + x)] & 0xffffff;
              }),
              0);
    // x = kW is just past the right edge, so nothing is drawn and present returns false.
    EXPECT_FALSE(child.present(first.data(), kW, kW, 0, 10, 10));    // entirely outside
}
// Staged tiles change nothing on the screen until the flush; the flush sends them joined, and only
// their pixels change (the rest of the window keeps the frame before).
TEST_P(X11Presentation, StagedTilesReachTheScreenTogetherAtTheFlush) {
    TAL_REQUIRE_XVFB(name);
    constexpr int kW = 96, kH = 64;
    ASSERT_TRUE(openChild(name, kW, kH));
    // The two frames differ by salt, which changes red and blue.
    const std::vector<std::uint8_t> before = rgbxFrame(kW, kH, 0x11), after = rgbxFrame(kW, kH, 0xc4);
    // presentRgbx sends the whole first frame at once, giving a known screen before staging.
    ASSERT_TRUE(child.presentRgbx(before.data(), kW * 4, 0, 0, kW, kH, 0, 0));
    const CX11Surface::Rect staged[] = {{0, 0, 32, 24}, {32, 0, 32, 24}, {8, 40, 16, 16}};
    for (const CX11Surface::Rect& r : staged)
        ASSERT_TRUE(child.stageRgbx(after.data(), kW * 4, r.x, r.y, r.w, r.h, r.x, r.y));
    // Destination x = kW is just past the edge: false, and nothing is added to the three staged
    // tiles.
    EXPECT_FALSE(child.stageRgbx(after.data(), kW * 4, 0, 0, 8, 8, kW, 0));   // wholly outside: nothing staged
    EXPECT_TRUE(child.hasStagedPresents());
    EXPECT_EQ(wrongPixels([&](int x, int y) { return rgbOf(before, kW, x, y); }), 0) << "shown before the flush";

    // flushPresents returns true when it sent something.
    ASSERT_TRUE(child.flushPresents());
    EXPECT_FALSE(child.hasStagedPresents());
    // (0, 0, 32, 24) and (32, 0, 32, 24) join into (0, 0, 64, 24); (8, 40, 16, 16) stays apart,
    // giving two rectangles.
    EXPECT_EQ(child.surface().lastSent().size(), 2u);   // the two tiles side by side went as one
    // With nothing staged, a second flush sends nothing and returns false.
    EXPECT_FALSE(child.flushPresents());                // nothing left to send
    EXPECT_EQ(wrongPixels([&](int x, int y) {
                  const bool isStaged = std::any_of(std::begin(staged), std::end(staged), [x, y](const CX11Surface::Rect& r) {
                      return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
                  });
                  return rgbOf(isStaged ? after : before, kW, x, y);
              }),
              0);
}
// Each presentation test runs once per mode, its name suffixed with the mode's name.
INSTANTIATE_TEST_SUITE_P(Modes, X11Presentation, ::testing::Values(
    X11PresentCase{CX11Surface::Mode::Auto, "Auto"}, X11PresentCase{CX11Surface::Mode::PutImage, "PutImage"}),
    [](const auto& info) { return std::string(info.param.name); });

// A shaped popup shows what lies beneath (the host's black window) where its pixels' alpha is
// below 128, and its own pixels elsewhere, as another client reads the screen; after a resize it
// is a whole rectangle again until its next present. Unshaped, it shows every pixel.
TEST(CX11Window, AShapedPopupShowsWhatLiesBeneathItsTransparentPixels) {
    TAL_REQUIRE_XVFB(name);
    X11TestHost host(name);
    ASSERT_NE(host.d, nullptr);
    CX11Display display;
    std::string error;
    ASSERT_TRUE(display.open(name, error)) << error;
    int eventBase = 0, errorBase = 0;
    // The test needs the shape extension on the server.
    ASSERT_TRUE(XShapeQueryExtension(host.d, &eventBase, &errorBase));
    constexpr int kW = 160, kH = 120, kCorner = 12;
    // Red, transparent in a corner square at the top left.
    std::vector<std::uint8_t> frame(std::size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            std::uint8_t* p = &frame[std::size_t((y * kW + x) * 4)];
            // Bytes R 0xe0, G 0x10, B 0x20 show as 0xe01020; alpha is 0 only inside the 12 x 12
            // corner.
            p[0] = 0xe0, p[1] = 0x10, p[2] = 0x20, p[3] = x < kCorner && y < kCorner ? 0 : 255;
        }
    // The screen under the popup at (300, 200): the corner's pixel and one beside the corner.
    const auto onScreen = [&](int x, int y) {
        XSync(host.d, False);
        XImage* image = XGetImage(host.d, DefaultRootWindow(host.d), 300 + x, 200 + y, 1, 1, AllPlanes, ZPixmap);
        const std::uint32_t pixel = image != nullptr ? std::uint32_t(XGetPixel(image, 0, 0)) & 0xffffff : 0xdeadu;
        if (image != nullptr)
            XDestroyImage(image);
        return pixel;
    };
    // A fresh popup per run, so the unshaped run inherits nothing from the shaped one.
    for (const bool shaped : {true, false}) {
        SCOPED_TRACE(shaped ? "shaped" : "unshaped");
        CX11Window popup;
        CRecordingX11Listener listener;
        ASSERT_TRUE(showPopup(display, popup, listener, error)) << error;
        // The shape is taken from alpha when the frame is presented, so it is turned on before
        // presentRgbx.
        popup.setShaped(shaped);
        ASSERT_TRUE(popup.presentRgbx(frame.data(), kW * 4, 0, 0, kW, kH, 0, 0));
        display.sync();
        // Beneath the corner lies the host's black window, which covers (0, 0) to (1000, 700).
        EXPECT_EQ(onScreen(3, 3), shaped ? 0x000000u : 0xe01020u);
        // (12, 3) and (3, 12) lie just outside the 12 x 12 corner, so both show the popup's red.
        EXPECT_EQ(onScreen(kCorner, 3), 0xe01020u);
        EXPECT_EQ(onScreen(3, kCorner), 0xe01020u);
        if (shaped) {
            // Widening by 10 pixels resets the bounding shape to one 170 x 120 rectangle until the
            // next present.
            popup.resize(kW + 10, kH);
            display.sync();
            int count = 0, ordering = 0;
            XRectangle* rects = XShapeGetRectangles(host.d, Window(popup.id()), ShapeBounding, &count, &ordering);
            ASSERT_EQ(count, 1);
            EXPECT_EQ(rects[0].width, kW + 10);
            XFree(rects);
        }
        popup.destroy();
    }
    EXPECT_EQ(display.errorCount(), 0);
}

// Real input from the server (XTEST) arrives translated, in window pixels.
TEST(CX11Window, PointerAndKeysFromTheServerArriveTranslated) {
    TAL_REQUIRE_XVFB(name);
    CX11Display display;
    std::string error;
    ASSERT_TRUE(display.open(name, error)) << error;
    // Faked input goes through the window's own connection.
    Display* d = display.xdisplay();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor));
    CX11Window popup;
    CRecordingX11Listener listener;
    ASSERT_TRUE(showPopup(display, popup, listener, error)) << error;
    int sx = 0, sy = 0;
    // The popup sits where createTopLevel placed it.
    ASSERT_TRUE(popup.screenPosition(sx, sy));
    EXPECT_EQ(sx, 300);
    EXPECT_EQ(sy, 200);

    // Screen (310, 220) is (10, 20) in the popup at (300, 200).
    XTestFakeMotionEvent(d, -1, 310, 220, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    // Moving to (330, 225) with the button held gives a move at (30, 25) with buttonL set.
    XTestFakeMotionEvent(d, -1, 330, 225, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    // Button 4 gives a wheel delta of 1.
    XTestFakeButtonEvent(d, 4, True, CurrentTime);
    XTestFakeButtonEvent(d, 4, False, CurrentTime);
    // The wheel comes last, and events arrive in order, so waiting for it means all earlier events
    // were delivered.
    ASSERT_TRUE(dispatchUntil(display, [&] { return listener.find(CX11Event::Kind::Wheel) != nullptr; }));
    const CX11Event* down = listener.find(CX11Event::Kind::MouseDown);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->button, 'L');
    EXPECT_EQ(down->x, 10.0);
    EXPECT_EQ(down->y, 20.0);
    EXPECT_EQ(down->rootX, 310.0);
    // The press's index; later finds start there so they pick the drag and release that follow it.
    const std::size_t downAt = std::size_t(down - listener.events.data());
    const CX11Event* drag = listener.find(CX11Event::Kind::MouseMove, downAt);
    ASSERT_NE(drag, nullptr);
    EXPECT_TRUE(drag->buttonL);
    EXPECT_EQ(drag->x, 30.0);
    EXPECT_EQ(drag->y, 25.0);
    const CX11Event* up = listener.find(CX11Event::Kind::MouseUp, downAt);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->button, 'L');
    EXPECT_EQ(listener.find(CX11Event::Kind::Wheel)->delta, 1);

    // The popup gets the keyboard only through takeFocus; waiting for FocusGained before typing
    // keeps the keys from going elsewhere.
    popup.takeFocus();
    ASSERT_TRUE(dispatchUntil(display, [&] { return listener.find(CX11Event::Kind::FocusGained) != nullptr; }));
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), True, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), False, CurrentTime);
    ASSERT_TRUE(dispatchUntil(display, [&] { return listener.find(CX11Event::Kind::KeyUp) != nullptr; }));
    // 0xE006 is the key code the translator gives Return.
    EXPECT_EQ(listener.find(CX11Event::Kind::KeyDown)->keyCode, 0xE006);

    // warpPointer takes window pixels, checked relative to the popup through XQueryPointer.
    popup.warpPointer(5, 7);
    display.sync();
    Window root = 0, childWindow = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    ASSERT_TRUE(XQueryPointer(d, Window(popup.id()), &root, &childWindow, &rootX, &rootY, &winX, &winY, &mask));
    EXPECT_EQ(winX, 5);
    EXPECT_EQ(winY, 7);
    // (900, 900) lies outside the popup's 300..460 by 200..320, so the pointer leaves.
    XTestFakeMotionEvent(d, -1, 900, 900, CurrentTime);
    ASSERT_TRUE(dispatchUntil(display, [&] { return listener.find(CX11Event::Kind::PointerLeave) != nullptr; }));
}

TEST(CX11Window, ToolWindowIsTransientForTheHostsTopLevelWindow) {
    TAL_REQUIRE_XVFB(name);
    X11TestHost host(name);
    ASSERT_NE(host.d, nullptr);
    // The editor's window sits two levels below the host's top-level window.
    const Window inner = XCreateSimpleWindow(host.d, host.window, 10, 10, 300, 300, 0, 0, 0);
    XSync(host.d, False);
    CX11Display display;
    std::string error;
    ASSERT_TRUE(display.open(name, error)) << error;
    CX11Window child;
    ASSERT_TRUE(child.createChild(display, inner, 100, 100, error)) << error;
    // From the child up through inner to host.window, the host's child of the root.
    EXPECT_EQ(CX11Window::topLevelOf(display, child.id()), std::uint64_t(host.window));
    CX11Window tool;
    // The owner passed is the child's id, yet the transient hint must name its top-level.
    ASSERT_TRUE(tool.createTopLevel(display, CX11Window::Kind::Tool, 50, 60, 200, 100, child.id(), "Tool", error))
        << error;
    display.sync();
    Window transientFor = 0;
    ASSERT_TRUE(XGetTransientForHint(host.d, Window(tool.id()), &transientFor));
    EXPECT_EQ(transientFor, host.window);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(host.d, Window(tool.id()), &attributes));
    // Tool windows stay under the window manager; popups bypass it, checked below.
    EXPECT_FALSE(attributes.override_redirect);
    CX11Window popup;
    ASSERT_TRUE(popup.createTopLevel(display, CX11Window::Kind::Popup, 0, 0, 10, 10, child.id(), "", error));
    display.sync();
    ASSERT_TRUE(XGetWindowAttributes(host.d, Window(popup.id()), &attributes));
    EXPECT_TRUE(attributes.override_redirect);
}

TEST(CX11Window, CursorShapesAreSetWithoutErrors) {
    TAL_REQUIRE_XVFB(name);
    CX11Display display;
    std::string error;
    ASSERT_TRUE(display.open(name, error)) << error;
    CX11Window popup;
    ASSERT_TRUE(popup.createTopLevel(display, CX11Window::Kind::Popup, 0, 0, 50, 50, 0, "", error));
    // Hidden is set twice, the second time after another shape, and cursor() must report the last
    // one set each time.
    for (const CX11Window::Cursor c : {CX11Window::Cursor::Hidden, CX11Window::Cursor::Hand, CX11Window::Cursor::Text,
                                       CX11Window::Cursor::ResizeVertical, CX11Window::Cursor::Hidden,
                                       CX11Window::Cursor::Arrow}) {
        popup.setCursor(c);
        EXPECT_EQ(popup.cursor(), c);
    }
    display.sync();
    // No cursor change may cause an X error.
    EXPECT_EQ(display.errorCount(), 0);
}

TEST(CX11Display, ScreensWorkAreaAndScaleHint) {
    TAL_REQUIRE_XVFB(name);
    CX11Display display;
    std::string error;
    ASSERT_TRUE(display.open(name, error)) << error;
    const std::vector<CX11Display::ScreenArea> screens = display.screens();
    ASSERT_FALSE(screens.empty());
    // The test server's screen is 1920 x 1080.
    EXPECT_EQ(screens[0].width, 1920);
    EXPECT_EQ(screens[0].height, 1080);
    // No window manager publishes a work area: the whole screen.
    const CX11Display::ScreenArea area = display.workArea();
    EXPECT_EQ(area.width, 1920);
    EXPECT_EQ(area.height, 1080);

    // The resource database is read when a connection opens.
    Display* d = display.xdisplay();
    // The root window's RESOURCE_MANAGER property is where Xft.dpi is read from.
    const Atom resourceManager = XInternAtom(d, "RESOURCE_MANAGER", False);
    // Two desktops of four values each; _NET_CURRENT_DESKTOP 1 picks the second, (40, 30, 1800,
    // 1000).
    const long workArea[8] = {0, 0, 1920, 1080, 40, 30, 1800, 1000};
    const long desktop = 1;
    struct Row { const char* resources; double scale; };
    // 192 gives 2.0 and 144 gives 1.5, 96 per unit, with the order of resources not mattering;
    // 9000 gives 1.0.
    for (const Row& r : {Row{"Xft.dpi:\t192\nXft.antialias:\t1\n", 2.0}, Row{"Xft.antialias:\t1\nXft.dpi:\t144\n", 1.5},
                         Row{"Xft.dpi:\t9000\n", 1.0}}) {
        SCOPED_TRACE(r.resources);
        XChangeProperty(d, DefaultRootWindow(d), resourceManager, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(r.resources), int(std::strlen(r.resources)));
        XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(workArea), 8);
        XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&desktop), 1);
        display.sync();
        // A fresh connection each row, since the resources and work area are read when a
        // connection opens.
        CX11Display second;
        ASSERT_TRUE(second.open(name, error)) << error;
        EXPECT_DOUBLE_EQ(second.scaleHint(), r.scale);
        const CX11Display::ScreenArea desk = second.workArea();
        EXPECT_EQ(desk.x, 40);
        EXPECT_EQ(desk.y, 30);
        EXPECT_EQ(desk.width, 1800);
        EXPECT_EQ(desk.height, 1000);
    }
    // The properties are deleted so later tests on the same server see none.
    XDeleteProperty(d, DefaultRootWindow(d), resourceManager);
    XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False));
    XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CURRENT_DESKTOP", False));
    display.sync();
}

TEST(CX11Display, OpeningWithoutAServerGivesAMessage) {
    CX11Display display;
    std::string error;
    // A display number the test expects no server on; the message names it, the display stays
    // closed and fd is -1.
    EXPECT_FALSE(display.open(":4095", error));
    EXPECT_NE(error.find(":4095"), std::string::npos) << error;
    EXPECT_FALSE(display.isOpen());
    EXPECT_EQ(display.fd(), -1);
}

// With a UTF-8 locale, a dead key and a letter typed through the server arrive as the one composed
// character (Xlib's own input method, its compose tables); a keyboard mapping changed while the
// window is open is seen by the next key.
TEST(CX11Window, DeadKeysComposeThroughTheInputMethod) {
    TAL_REQUIRE_XVFB(name);
    // The process's locale is its host's; this test plays a host with a UTF-8 locale and no input
    // method server.
    const std::string oldLocale = std::setlocale(LC_CTYPE, nullptr);
    // Saved, with whether it was set at all, for Restore to put back.
    const char* oldModifiers = std::getenv("XMODIFIERS");
    const std::string savedModifiers = oldModifiers ? oldModifiers : "";
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // @im=none keeps Xlib to its own input method rather than an input method server.
    setenv("XMODIFIERS", "@im=none", 1);
    // Its destructor runs on every exit, ASSERT returns included, so the locale and XMODIFIERS are
    // restored.
    struct Restore {
        std::string locale, modifiers;
        bool hadModifiers;
        ~Restore() {
            std::setlocale(LC_CTYPE, locale.c_str());
            if (hadModifiers)
                setenv("XMODIFIERS", modifiers.c_str(), 1);
            else
                unsetenv("XMODIFIERS");
        }
    } restore{oldLocale, savedModifiers, oldModifiers != nullptr};

    CX11Display display;
    std::string error;
    ASSERT_TRUE(display.open(name, error)) << error;
    // Composing needs the input method that open set up.
    ASSERT_TRUE(display.hasInputMethod());
    Display* d = display.xdisplay();
    CX11Window popup;
    CRecordingX11Listener listener;
    ASSERT_TRUE(showPopup(display, popup, listener, error)) << error;
    popup.takeFocus();
    ASSERT_TRUE(dispatchUntil(display, [&] { return listener.find(CX11Event::Kind::FocusGained) != nullptr; }));

    // A spare key becomes the dead acute, through a connection of its own.
    Display* other = XOpenDisplay(name.c_str());
    ASSERT_NE(other, nullptr);
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(other, &minCode, &maxCode);
    KeyCode dead = 0;
    // Searches from the highest keycode down for the first with no keysym in group 0, level 0.
    for (int code = maxCode; code >= minCode && dead == 0; --code)
        if (XkbKeycodeToKeysym(other, KeyCode(code), 0, 0) == NoSymbol)
            dead = KeyCode(code);
    ASSERT_NE(dead, 0);
    KeySym deadAcute = XK_dead_acute;
    // One keysym for one keycode.
    XChangeKeyboardMapping(other, dead, 1, &deadAcute, 1);
    XSync(other, False);
    // e and Return are looked up on the window's own connection, which types them.
    const KeyCode e = XKeysymToKeycode(d, XK_e), enter = XKeysymToKeycode(d, XK_Return);
    for (const KeyCode key : {dead, e, enter}) {
        XTestFakeKeyEvent(d, key, True, CurrentTime);
        XTestFakeKeyEvent(d, key, False, CurrentTime);
    }
    // Done when two KeyDown events have arrived: the composed character and then Return.
    const bool done = dispatchUntil(display, [&] {
        const CX11Event* down = listener.find(CX11Event::Kind::KeyDown);
        return down != nullptr && listener.find(CX11Event::Kind::KeyDown, std::size_t(down - listener.events.data()) + 1);
    });
    // The mapping is put back before the assertion, so a failure leaves the server's keyboard as
    // it was.
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(other, dead, 1, &none, 1);
    XCloseDisplay(other);
    ASSERT_TRUE(done);
    std::vector<int> typed;
    for (const CX11Event& event : listener.events)
        if (event.kind == CX11Event::Kind::KeyDown)
            typed.push_back(event.keyCode);
    // The dead key and e arrive as one KeyDown, 0xE9, then Return's 0xE006; neither the dead key
    // nor the plain e arrives alone.
    EXPECT_EQ(typed, (std::vector<int>{0xE9, 0xE006}));
}

// Committed text becomes one key code per character: UTF-16 units, control characters and broken
// bytes left out.
TEST(CX11EventTranslator, CommittedTextGivesOneCodePerCharacter) {
    // Each case pairs UTF-8 bytes with the key codes expected; the literal "\x80" "b" is split so
    // b is not read as a hex digit.
    const struct {
        const char* text;
        std::vector<int> codes;
    } cases[] = {
        {"a", {'a'}},
        {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x8E\xB5", {0xD83C, 0xDFB5}},        // beyond the first plane: a surrogate pair
        {"x\ty\r", {'x', 'y'}},
        {"\xC3", {}},                                   // a lead byte without its continuation
        {"\x80" "b", {'b'}},
        {"\xED\xA0\x80", {}},                           // an encoded surrogate is no character
    };
    for (const auto& c : cases)
        EXPECT_EQ(CX11EventTranslator::keyCodesOfText(c.text, int(std::strlen(c.text))), c.codes) << c.text;
}
