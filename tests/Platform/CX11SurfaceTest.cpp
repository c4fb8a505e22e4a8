#include "Platform/CX11Surface.h"

#include "Platform/CX11Window.h"

#include "support/X11TestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace tal;

namespace {

using Rect = CX11Surface::Rect;

std::int64_t areaOf(const std::vector<Rect>& rects) {
    std::int64_t a = 0;
    for (const Rect& r : rects)
        a += std::int64_t(r.w) * r.h;
    return a;
}

bool inside(const Rect& a, const Rect& b) {
    return a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h;
}

bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The host's top-level window on its own connection; reads a window's pixels as 0xRRGGBB.
struct CSurfaceHost {
    Display* d = nullptr;
    Window window = 0;
    explicit CSurfaceHost(const std::string& name) {
        d = XOpenDisplay(name.c_str());
        if (!d)
            return;
        window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(d, window);
        XSync(d, False);
    }
    ~CSurfaceHost() {
        if (d)
            XCloseDisplay(d);
    }
    std::vector<std::uint32_t> readPixels(Window w, int width, int height) const {
        XSync(d, False);
        std::vector<std::uint32_t> out;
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

// R, G, B, X rows of a width x height frame; `salt` tells two frames apart.
std::vector<std::uint8_t> rgbxFrame(int width, int height, int salt) {
    std::vector<std::uint8_t> rows(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rows[std::size_t((y * width + x) * 4)];
            p[0] = std::uint8_t(x * 5 + salt), p[1] = std::uint8_t(y * 3), p[2] = std::uint8_t(salt), p[3] = 0x5a;
        }
    return rows;
}

std::uint32_t rgbOf(const std::vector<std::uint8_t>& rows, int width, int x, int y) {
    const std::uint8_t* p = &rows[std::size_t((y * width + x) * 4)];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

} // namespace

// Red and blue trade places and the fourth byte becomes opaque, for every length: the vector body
// and the pixels left over after it.
TEST(CX11Surface, SwapRedBlueMatchesThePlainPerPixelCopy) {
    for (const int n : {0, 1, 3, 4, 5, 8, 17, 64}) {
        SCOPED_TRACE(n);
        std::vector<std::uint8_t> from(std::size_t(n) * 4);
        std::uint32_t seed = 7;
        for (std::uint8_t& b : from) {
            seed = seed * 1664525u + 1013904223u;
            b = std::uint8_t(seed >> 24);
        }
        std::vector<std::uint32_t> to(std::size_t(n) + 1, 0x12345678u);   // one guard word past the end
        CX11Surface::swapRedBlue(from.data(), to.data(), n);
        for (int i = 0; i < n; ++i) {
            const std::uint8_t* p = &from[std::size_t(i) * 4];
            const std::uint8_t word[4] = {p[2], p[1], p[0], 0xff};   // bytes B, G, R, A of the result
            std::uint32_t expected = 0;
            for (int k = 3; k >= 0; --k)
                expected = expected << 8 | word[k];
            EXPECT_EQ(to[std::size_t(i)], expected) << "pixel " << i;
        }
        EXPECT_EQ(to[std::size_t(n)], 0x12345678u) << "written past the end";
    }
}

// Rectangles that meet edge to edge become one where their rows or columns match; the area stays
// the same, nothing overlaps, and every rectangle lies inside one of the joined ones.
TEST(CX11Surface, JoinRectsJoinsTilesThatMeetEdgeToEdge) {
    struct Case {
        const char* what;
        std::vector<Rect> rects;
        std::size_t joined;
    };
    const std::vector<Case> cases = {
        {"a 3 x 2 block of tiles, the last column narrower",
         {{0, 0, 240, 144}, {240, 0, 240, 144}, {480, 0, 70, 144}, {0, 144, 240, 144}, {240, 144, 240, 144},
          {480, 144, 70, 144}},
         1},
        {"a row of three and one tile below the first", {{240, 0, 240, 144}, {0, 0, 240, 144}, {480, 0, 240, 144}, {0, 144, 240, 144}}, 2},
        {"two tiles with a gap", {{0, 0, 240, 144}, {250, 0, 240, 144}}, 2},
        {"side by side but of other heights", {{0, 0, 240, 144}, {240, 0, 240, 100}}, 2},
        {"a column of two", {{480, 144, 240, 144}, {480, 0, 240, 144}}, 1},
        {"one", {{10, 20, 30, 40}}, 1},
        {"none", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Rect> joined = c.rects;
        CX11Surface::joinRects(joined);
        EXPECT_EQ(joined.size(), c.joined);
        EXPECT_EQ(areaOf(joined), areaOf(c.rects));
        for (std::size_t i = 0; i < joined.size(); ++i)
            for (std::size_t j = i + 1; j < joined.size(); ++j)
                EXPECT_FALSE(overlap(joined[i], joined[j])) << i << " and " << j;
        for (const Rect& r : c.rects)
            EXPECT_TRUE(std::any_of(joined.begin(), joined.end(), [&r](const Rect& j) { return inside(r, j); }))
                << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
}

struct SurfaceModeCase {
    CX11Surface::Mode mode;
    const char* name;
};
class X11Staging : public ::testing::TestWithParam<SurfaceModeCase> {};

// Staged tiles change nothing on the screen until the flush; the flush sends them joined, and only
// their pixels change (the rest of the window keeps the frame before).
TEST_P(X11Staging, StagedTilesReachTheScreenTogetherAtTheFlush) {
    TAL_REQUIRE_XVFB(name);
    CSurfaceHost host(name);
    ASSERT_NE(host.d, nullptr);
    CX11Display display;
    std::string error;
    ASSERT_TRUE(display.open(name, error)) << error;
    CX11Window child;
    constexpr int kW = 96, kH = 64;
    ASSERT_TRUE(child.createChild(display, host.window, kW, kH, error)) << error;
    child.setSurfaceMode(GetParam().mode);
    const std::vector<std::uint8_t> before = rgbxFrame(kW, kH, 0x11), after = rgbxFrame(kW, kH, 0xc4);
    ASSERT_TRUE(child.presentRgbx(before.data(), kW * 4, 0, 0, kW, kH, 0, 0));
    const Rect staged[] = {{0, 0, 32, 24}, {32, 0, 32, 24}, {8, 40, 16, 16}};
    for (const Rect& r : staged)
        ASSERT_TRUE(child.stageRgbx(after.data(), kW * 4, r.x, r.y, r.w, r.h, r.x, r.y));
    EXPECT_FALSE(child.stageRgbx(after.data(), kW * 4, 0, 0, 8, 8, kW, 0));   // wholly outside: nothing staged
    EXPECT_TRUE(child.hasStagedPresents());
    std::vector<std::uint32_t> screen = host.readPixels(Window(child.id()), kW, kH);
    ASSERT_EQ(screen.size(), std::size_t(kW * kH));
    EXPECT_EQ(screen[0], rgbOf(before, kW, 0, 0)) << "a staged tile showed before the flush";

    ASSERT_TRUE(child.flushPresents());
    EXPECT_FALSE(child.hasStagedPresents());
    EXPECT_EQ(child.surface().lastSent().size(), 2u);   // the two tiles side by side went as one
    EXPECT_FALSE(child.flushPresents());                // nothing left to send
    screen = host.readPixels(Window(child.id()), kW, kH);
    ASSERT_EQ(screen.size(), std::size_t(kW * kH));
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool isStaged = std::any_of(std::begin(staged), std::end(staged), [x, y](const Rect& r) {
                return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
            });
            const std::uint32_t expected = rgbOf(isStaged ? after : before, kW, x, y);
            if (screen[std::size_t(y * kW + x)] != expected && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << screen[std::size_t(y * kW + x)]
                              << " instead of " << expected;
        }
    EXPECT_EQ(wrong, 0);
}
INSTANTIATE_TEST_SUITE_P(Modes, X11Staging, ::testing::Values(
    SurfaceModeCase{CX11Surface::Mode::Auto, "Auto"}, SurfaceModeCase{CX11Surface::Mode::PutImage, "PutImage"}),
    [](const auto& info) { return std::string(info.param.name); });
