/*
 * Tests for CLinearBitmapDC: drawToView copies its pixels into a headless window, and setSize and
 * releaseImage manage its buffer. DCFixture gives every DC pixel the bytes (x, y, 7, 255) and
 * every window pixel 0xEE. Each window pixel therefore shows whether it was copied, and from which
 * DC place.
 */
#include "Other/CLinearBitmapDC.h"

#include "Core/CError.h"
#include "Platform/CHeadlessWindowBackend.h"
#include "Platform/CNativeWindowSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tal {
namespace {

// A sink that ignores native events; createWindow is given one.
struct NoSink : CNativeWindowSink {
    void onNativeEvent(const CNativeEvent&) override {}
};

// A 100 x 60 pixel window whose pixels start as a sentinel, and a DC showing the window rectangle
// (40, 20, 30, 16) with a distinct value in every pixel.
struct DCFixture {
    CHeadlessWindowBackend backend;
    NoSink sink;
    CWindowBackend::WindowId id = 0;
    CLinearBitmapDC dc;

    DCFixture() {
        CWindowBackend::WindowParams params;
        params.width = 100;
        params.height = 60;
        // createWindow returns an error object, deleted here, and fills in id.
        delete backend.createWindow(params, &sink, id);
        window().pixels.assign(window().pixels.size(), 0xEE);
        EXPECT_EQ(dc.setSize(30, 16, false), nullptr);
        // The area places DC pixel (0, 0) at window pixel (40, 20).
        dc.setArea({40, 20, 30, 16});
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 30; ++x) {
                std::uint8_t* p = dc.pixel(x, y);
                p[0] = std::uint8_t(x);
                p[1] = std::uint8_t(y);
                p[2] = 7;
                p[3] = 255;
            }
    }
    CHeadlessWindowBackend::Window& window() {
        // backend.window gives a const window; the cast lets the tests reset its pixels and read
        // presentCount.
        return const_cast<CHeadlessWindowBackend::Window&>(*backend.window(id));
    }
    // Window bytes run four per pixel in rows of 100 pixels.
    const std::uint8_t* windowPixel(int x, int y) { return window().pixels.data() + (y * 100 + x) * 4; }
};

// The copied rectangle is the request cut to the area, widened to whole cells and cut again; every
// window pixel in it shows the DC's pixel at the same window place, every other keeps its value.
TEST(CLinearBitmapDC, DrawToViewCopiesTheCellAlignedPartOfTheArea) {
    struct Case {
        const char* name;
        int cell;
        CPixelRect rect;
        CPixelRect copied;
    };
    // Cells align to window coordinates, not to the area. For cell 3, pixel (69, 22) widens to x
    // 69..72 and y 21..24, then the area's right edge at 70 cuts x back to width 1.
    const Case cases[] = {
        {"inside", 1, {45, 22, 5, 3}, {45, 22, 5, 3}},
        {"past the area's corner", 1, {60, 30, 30, 30}, {60, 30, 10, 6}},
        {"over the whole window", 1, {0, 0, 100, 60}, {40, 20, 30, 16}},
        {"odd at cell 2", 2, {45, 23, 4, 4}, {44, 22, 6, 6}},
        {"one pixel at cell 2", 2, {47, 21, 1, 1}, {46, 20, 2, 2}},
        {"cell 4 leaving the area", 4, {41, 33, 2, 2}, {40, 32, 4, 4}},
        {"cell 3 widened beyond the right edge", 3, {69, 22, 1, 1}, {69, 21, 1, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DCFixture f;
        f.dc.setCell(k.cell);
        f.dc.setScale(double(k.cell));
        const CPixelRect got = f.dc.drawToView(f.backend, f.id, k.rect);
        EXPECT_EQ(got.x, k.copied.x);
        EXPECT_EQ(got.y, k.copied.y);
        EXPECT_EQ(got.width, k.copied.width);
        EXPECT_EQ(got.height, k.copied.height);
        // Each non-empty copy presents exactly once.
        EXPECT_EQ(f.window().presentCount, 1);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool in = x >= k.copied.x && x < k.copied.x + k.copied.width && y >= k.copied.y &&
                                y < k.copied.y + k.copied.height;
                const std::uint8_t* p = f.windowPixel(x, y);
                if (in) {
                    ASSERT_TRUE(p[0] == x - 40 && p[1] == y - 20 && p[2] == 7) << x << "," << y;
                } else {
                    ASSERT_TRUE(p[0] == 0xEE && p[1] == 0xEE && p[2] == 0xEE) << x << "," << y;
                }
            }
    }
}

TEST(CLinearBitmapDC, NothingIsSentForAnEmptyPartOrAnEmptyDC) {
    // Left of the area, right of it, zero width and negative height each give an empty part.
    const CPixelRect requests[] = {{0, 0, 40, 60}, {70, 20, 10, 10}, {45, 22, 0, 5}, {45, 22, 5, -1}};
    for (const CPixelRect& r : requests) {
        DCFixture f;
        const CPixelRect got = f.dc.drawToView(f.backend, f.id, r);
        EXPECT_EQ(got.width, 0);
        EXPECT_EQ(f.window().presentCount, 0) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
    DCFixture f;
    // After releaseImage the DC has no pixels, so drawToView sends nothing.
    f.dc.releaseImage();
    EXPECT_EQ(f.dc.pixels(), nullptr);
    EXPECT_EQ(f.dc.width(), 0);
    EXPECT_EQ(f.dc.drawToView(f.backend, f.id, {40, 20, 30, 16}).width, 0);
    EXPECT_EQ(f.window().presentCount, 0);
}

// A new size always comes zeroed (no old or uninitialised memory reaches the window); the same size
// keeps the pixels as they are.
TEST(CLinearBitmapDC, NewSizesAreZeroedAndTheSameSizeKeepsThePixels) {
    CLinearBitmapDC dc;
    for (int round = 0; round < 4; ++round) {
        const int w = 17 + round * 8, h = 9 + round;
        ASSERT_EQ(dc.setSize(w, h, false), nullptr);
        ASSERT_EQ(dc.stride(), w * 4);
        for (int i = 0; i < dc.stride() * h; ++i)
            ASSERT_EQ(dc.pixels()[i], 0) << "round " << round << " byte " << i;
        std::memset(dc.pixels(), 0x5A, std::size_t(dc.stride()) * std::size_t(h));
        const std::uint8_t* kept = dc.pixels();
        // Asking again for the current size keeps the same buffer with its bytes untouched.
        ASSERT_EQ(dc.setSize(w, h, true), nullptr);
        EXPECT_EQ(dc.pixels(), kept);
        EXPECT_EQ(dc.pixels()[dc.stride() * h - 1], 0x5A);
    }
    // A zero width gives no buffer, and the height also reads 0.
    ASSERT_EQ(dc.setSize(0, 5, false), nullptr);
    EXPECT_EQ(dc.pixels(), nullptr);
    EXPECT_EQ(dc.height(), 0);
}

} // namespace
} // namespace tal
