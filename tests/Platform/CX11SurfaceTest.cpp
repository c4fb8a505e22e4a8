#include "Platform/CX11Surface.h"

#include <gtest/gtest.h>

#include <algorithm>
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
