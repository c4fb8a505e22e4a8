#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CCoverageBuffer.h"
#include "Other/CCurveDraw.h"
#include "Other/CLinearBitmap.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tal {
namespace {

struct RasterCanvas {
    CLinearBitmap bitmap;
    CColor white;
    explicit RasterCanvas(int w = 48, int h = 32) {
        EXPECT_EQ(bitmap.setSize(w, h, true), nullptr);
        white.buildLinearRamp(255, 255, 255);
    }
    CCurveDraw record(const std::vector<double>& points, double diameter) const {
        CCurveDraw r;
        r.points = points.data();
        r.count = std::int32_t(points.size() / 2);
        r.color = &white;
        r.brush = CBrushCache::getBrush(diameter);
        return r;
    }
    CPixelRect all() const { return CPixelRect{0, 0, bitmap.width(), bitmap.height()}; }
    std::vector<std::uint8_t> bytes() const {
        return std::vector<std::uint8_t>(bitmap.pixels(), bitmap.pixels() + bitmap.stride() * bitmap.height());
    }
};

TEST(CCurveRaster, OnePointDrawsNothingTwoEqualPointsDrawOneDot) {
    RasterCanvas c;
    const std::vector<double> one{10, 10};
    c.bitmap.drawCurveAA(c.record(one, 3.0), 0, 0, c.all());
    for (std::uint8_t b : c.bytes())
        ASSERT_EQ(b, 0);
    const std::vector<double> dot{10, 10, 10, 10};
    c.bitmap.drawCurveAA(c.record(dot, 3.0), 0, 0, c.all());
    // The dot is centred on pixel (10, 10): the mask of phase (0, 0) at its top-left.
    const CBrush* brush = CBrushCache::getBrush(3.0);
    const CCoverageBuffer* cov = c.bitmap.coverageBuffer();
    ASSERT_NE(cov, nullptr);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(cov->coverage(9 + k, 9 + r), brush->maskByte(0, 0, k, r)) << k << "," << r;
    EXPECT_EQ(c.bitmap.pixel(10, 10)[0], 254);   // coverage 255 blends at 32640: black becomes 254
    EXPECT_EQ(c.bitmap.pixel(20, 20)[0], 0);
}

// Coverage is the maximum of the stamps: repeating every point stamps some positions twice and
// changes no pixel (a sum would darken them).
TEST(CCurveRaster, RepeatedStampsTakeTheMaximum) {
    RasterCanvas once, twice;
    const std::vector<double> path{4, 6, 30, 14, 40, 8};
    std::vector<double> repeated;
    for (std::size_t i = 0; i < path.size(); i += 2)
        repeated.insert(repeated.end(), {path[i], path[i + 1], path[i], path[i + 1]});
    once.bitmap.drawCurveAA(once.record(path, 2.5), 0, 0, once.all());
    twice.bitmap.drawCurveAA(twice.record(repeated, 2.5), 0, 0, twice.all());
    EXPECT_EQ(once.bytes(), twice.bytes());
    int covered = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            covered += once.bitmap.pixel(x, y)[1] > 0;
    EXPECT_GT(covered, 40);
}

// A horizontal stroke covers its rows evenly and nothing beyond the brush radius.
TEST(CCurveRaster, HorizontalStrokeIsEvenAndBounded) {
    RasterCanvas c;
    const std::vector<double> line{5, 12, 40, 12};
    c.bitmap.drawCurveAA(c.record(line, 3.0), 0, 0, c.all());
    const int centre = c.bitmap.pixel(20, 12)[0];
    EXPECT_GE(centre, 250);
    for (int x = 8; x <= 37; ++x) {
        EXPECT_EQ(c.bitmap.pixel(x, 12)[0], centre) << x;
        EXPECT_EQ(c.bitmap.pixel(x, 11)[0], c.bitmap.pixel(x, 13)[0]) << x;   // symmetric about the line
        EXPECT_EQ(c.bitmap.pixel(x, 9)[0], 0) << x;
        EXPECT_EQ(c.bitmap.pixel(x, 15)[0], 0) << x;
    }
    // The clip limits the written pixels.
    RasterCanvas clipped;
    clipped.bitmap.drawCurveAA(clipped.record(line, 3.0), 0, 0, CPixelRect{10, 0, 5, 32});
    for (int x = 0; x < 48; ++x)
        EXPECT_EQ(clipped.bitmap.pixel(x, 12)[0] != 0, x >= 10 && x < 15) << x;
}

// Strokes leaving the bitmap are clipped within the margin; the origin moves the points.
TEST(CCurveRaster, StrokesBeyondTheEdgesAndOrigins) {
    RasterCanvas c(20, 20);
    const std::vector<double> wild{-500, -300, 10, 10, 900, 40, 1e9, 1e9, std::nan(""), 3};
    c.bitmap.drawCurveAA(c.record(wild, 6.0), 0, 0, c.all());
    EXPECT_GT(c.bitmap.pixel(10, 10)[0], 200);
    RasterCanvas moved(20, 20);
    const std::vector<double> dot{30, 25, 30, 25};
    moved.bitmap.drawCurveAA(moved.record(dot, 3.0), -20, -15, moved.all());
    EXPECT_EQ(moved.bitmap.pixel(10, 10)[0], 254);
}

// Dropping the points a column curve cannot show changes no pixel.
TEST(CCurveRaster, ColumnCurveCullingKeepsThePicture) {
    std::vector<double> points;
    for (int i = 0; i < 400; ++i)
        points.insert(points.end(), {-150.0 + i, 16.0 + 10.0 * std::sin(i * 0.05)});
    for (const CPixelRect clip : {CPixelRect{0, 0, 48, 32}, CPixelRect{10, 0, 20, 32}}) {
        for (int originX : {0, 7, -60}) {
            SCOPED_TRACE(clip.x * 1000 + originX);
            RasterCanvas full, culled;
            full.bitmap.drawCurveAA(full.record(points, 2.0), originX, 0, clip);
            culled.bitmap.drawColumnCurveAA(culled.record(points, 2.0), originX, 0, clip);
            EXPECT_EQ(full.bytes(), culled.bytes());
        }
    }
}

// An origin at either end of the integer range is added in floating point: points that bring the
// stroke back into the bitmap draw it where the sum lies, exactly as the same stroke without the
// origin does.
TEST(CCurveRaster, OriginsAtTheEndsOfTheIntegerRangeAddWithoutOverflow) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const std::vector<double> line{5, 12, 40, 12};
    RasterCanvas plain;
    plain.bitmap.drawCurveAA(plain.record(line, 3.0), 0, 0, plain.all());
    ASSERT_GT(plain.bitmap.pixel(20, 12)[0], 200);
    struct Case {
        std::int32_t originX, originY;
    };
    for (const Case c : {Case{kMax, 0}, Case{0, kMax}, Case{kMax, kMax}, Case{kMin, 0}, Case{kMin, kMin}}) {
        SCOPED_TRACE(testing::Message() << c.originX << ", " << c.originY);
        std::vector<double> shifted = line;
        for (std::size_t i = 0; i < shifted.size(); i += 2) {
            shifted[i] -= double(c.originX);
            shifted[i + 1] -= double(c.originY);
        }
        RasterCanvas moved;
        moved.bitmap.drawCurveAA(moved.record(shifted, 3.0), c.originX, c.originY, moved.all());
        EXPECT_EQ(moved.bytes(), plain.bytes());
    }
}

// A segment whose ends lie so far apart that both differences overflow is skipped; one that
// overflows along one axis only still clips to the bitmap and draws across it.
TEST(CCurveRaster, SegmentsTooLongToMeasureAreSkipped) {
    constexpr double kFar = 1e308;
    const std::vector<std::uint8_t> blank = RasterCanvas().bytes();
    for (const std::vector<double>& wild : {std::vector<double>{-kFar, -kFar, kFar, kFar},
                                            std::vector<double>{kFar, -kFar, -kFar, kFar}}) {
        RasterCanvas c;
        c.bitmap.drawCurveAA(c.record(wild, 3.0), 0, 0, c.all());
        EXPECT_EQ(c.bytes(), blank);
    }
    RasterCanvas across;
    const std::vector<double> horizontal{-kFar, 12, kFar, 12};
    across.bitmap.drawCurveAA(across.record(horizontal, 3.0), 0, 0, across.all());
    EXPECT_GT(across.bitmap.pixel(20, 12)[0], 200);
    EXPECT_EQ(across.bitmap.pixel(20, 20)[0], 0);
}

// A column curve that starts further left or right than any integer column draws nothing and
// converts no out-of-range position; one that starts just left of the clip still draws.
TEST(CCurveRaster, ColumnCurvesStartingBeyondTheIntegerRangeDrawNothing) {
    const auto columns = [](double start) {
        std::vector<double> points;
        for (int i = 0; i < 64; ++i)
            points.insert(points.end(), {start + i, 16.0});
        return points;
    };
    const std::vector<std::uint8_t> blank = RasterCanvas().bytes();
    for (const double start : {-4.38e111, -1e300, -9.3e18, -1e15, 9.3e18, 1e300}) {
        SCOPED_TRACE(start);
        const std::vector<double> points = columns(start);
        for (const std::int32_t originX : {0, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
            RasterCanvas c;
            c.bitmap.drawColumnCurveAA(c.record(points, 2.0), originX, 0, c.all());
            c.bitmap.drawColumnCurve(c.record(points, 2.0), originX, 0, c.all());
            c.bitmap.fillColumnArea(c.record(points, 2.0), originX, 0, c.all());
            EXPECT_EQ(c.bytes(), blank) << originX;
        }
    }
    RasterCanvas near;
    const std::vector<double> points = columns(-10.0);
    near.bitmap.drawColumnCurveAA(near.record(points, 2.0), 0, 0, near.all());
    EXPECT_GT(near.bitmap.pixel(20, 16)[0], 200);
}

TEST(CCurveRaster, ResizedBitmapGetsANewBuffer) {
    RasterCanvas c(16, 16);
    const std::vector<double> line{0, 0, 15, 15};
    c.bitmap.drawCurveAA(c.record(line, 2.0), 0, 0, c.all());
    ASSERT_EQ(c.bitmap.setSize(40, 30, true), nullptr);
    const std::vector<double> low{0, 29, 39, 29};
    c.bitmap.drawCurveAA(c.record(low, 2.0), 0, 0, CPixelRect{0, 0, 40, 30});
    RasterCanvas fresh(40, 30);
    fresh.bitmap.drawCurveAA(fresh.record(low, 2.0), 0, 0, fresh.all());
    EXPECT_EQ(c.bytes(), fresh.bytes());
}

// An equaliser-like response: two bells and a shelf over 600 columns, y in pixels.
std::vector<double> responseCurve(int width, int height) {
    std::vector<double> points;
    for (int x = 0; x < width; ++x) {
        const double u = double(x) / width;
        const double db = 9.0 * std::exp(-std::pow((u - 0.3) / 0.06, 2)) - 6.0 * std::exp(-std::pow((u - 0.62) / 0.1, 2)) +
                          4.0 / (1.0 + std::exp(-(u - 0.85) * 40.0));
        points.push_back(x);
        points.push_back(height / 2.0 - db * height / 30.0);
    }
    return points;
}

TEST(CCurveRaster, ResponseCurveStrokeFollowsThePathAndLeavesTheRestAlone) {
    const int w = 600, h = 300;
    CLinearBitmap bm;
    ASSERT_EQ(bm.setSize(w, h, true), nullptr);
    const std::vector<double> points = responseCurve(w, h);
    CColor fill, line;
    fill.buildLinearRamp(60, 140, 255);
    line.buildLinearRamp(255, 220, 90);
    CCurveDraw area;
    area.points = points.data();
    area.count = w;
    area.color = &fill;
    area.opacity = 0.5;
    area.areaTop = 0;
    area.areaHeight = h;
    area.edgeFactor = 0.2;
    area.peakFactor = 1.0;
    area.peakPosition = 0.5;
    area.alphaTableMode = true;
    bm.fillColumnArea(area, 0, 0, CPixelRect{0, 0, w, h});
    CCurveDraw stroke = area;
    stroke.color = &line;
    stroke.opacity = 1.0;
    stroke.brush = CBrushCache::getBrush(2.5);
    bm.drawColumnCurveAA(stroke, 0, 0, CPixelRect{0, 0, w, h});
    writePng("response-curve", bm);
    // Along the stroke the line colour dominates; far above it (where no fill is) nothing is drawn.
    for (int x = 4; x < w - 4; x += 7) {
        SCOPED_TRACE(x);
        const int y = int(std::floor(points[std::size_t(2 * x + 1)] + 0.5));
        EXPECT_GE(bm.pixel(x, y)[0], 200);
        EXPECT_GE(bm.pixel(x, y)[1], 170);
        for (int above = 0; above < std::min(y - 4, h / 2 - 2); ++above)
            ASSERT_EQ(bm.pixel(x, above)[0], 0) << above;
    }
}

// Direct stamping: one stamp moves each colour byte by floor((c - p) x weight x mask / 2^23) (mask
// / 2^8 at full opacity) at the mask phase of the stamp's fractional top-left; X stays.
TEST(CCurveRaster, StampCurveBlendsEachStampStraightIntoThePixels) {
    struct Case {
        double x, y, opacity;
        int left, top, px, py;
    };
    const Case cases[] = {
        {10.0, 10.0, 1.0, 9, 9, 0, 0},      // diameter 3: origin offset 1
        {10.5, 10.25, 1.0, 9, 9, 8, 4},
        {10.5, 10.25, 0.5, 9, 9, 8, 4},
        {7.9375, 20.0, 0.25, 6, 19, 15, 0},
    };
    const CBrush* brush = CBrushCache::getBrush(3.0);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y << " opacity " << k.opacity);
        RasterCanvas c;
        for (int i = 0; i < c.bitmap.stride() * c.bitmap.height(); i += 4)
            std::memcpy(c.bitmap.pixels() + i, "\x28\x50\x10\x07", 4);
        const std::vector<std::uint8_t> before = c.bytes();
        // A zero-length segment stamps its start once.
        const std::vector<double> dot{k.x, k.y, k.x, k.y};
        CCurveDraw r = c.record(dot, 3.0);
        r.opacity = k.opacity;
        c.bitmap.stampCurve(r, 0, 0, c.all());
        const std::int64_t w = std::llround(k.opacity * 32768);
        for (int y = 0; y < c.bitmap.height(); ++y)
            for (int x = 0; x < c.bitmap.width(); ++x) {
                const std::uint8_t* p = c.bitmap.pixel(x, y);
                const std::uint8_t* was = &before[std::size_t(y * c.bitmap.stride() + 4 * x)];
                const bool inside = x >= k.left && x < k.left + 4 && y >= k.top && y < k.top + 4;
                const int m = inside ? brush->maskByte(k.px, k.py, x - k.left, y - k.top) : 0;
                for (int i = 0; i < 3; ++i) {
                    const std::int64_t d = 255 - was[i];
                    const std::int64_t moved = w >= 32640 ? d * m / 256 : d * w * m / (std::int64_t(1) << 23);
                    ASSERT_EQ(p[i], was[i] + moved) << x << "," << y << " byte " << i;
                }
                ASSERT_EQ(p[3], 7);
            }
    }
}

// Unlike the coverage path, stamps accumulate, and the polyline's last point gets no stamp.
TEST(CCurveRaster, StampCurveAccumulatesAndLeavesTheLastPointOut) {
    RasterCanvas once, twice;
    const std::vector<double> dot{10, 10, 10, 10};
    const std::vector<double> dot2{10, 10, 10, 10, 10, 10};
    CCurveDraw r1 = once.record(dot, 3.0), r2 = twice.record(dot2, 3.0);
    r1.opacity = r2.opacity = 0.5;
    once.bitmap.stampCurve(r1, 0, 0, once.all());
    twice.bitmap.stampCurve(r2, 0, 0, twice.all());
    EXPECT_GT(twice.bitmap.pixel(10, 10)[0], once.bitmap.pixel(10, 10)[0]);
    EXPECT_GT(once.bitmap.pixel(10, 10)[0], 0);

    // 10 pixels with diameter 3: 10 stamps at x = 10 .. 19, none at 20. The mask of phase 0 is empty
    // in its last column, so column 21 stays black; the coverage path's end stamp reaches it.
    RasterCanvas stamped, covered;
    const std::vector<double> line{10, 10, 20, 10};
    stamped.bitmap.stampCurve(stamped.record(line, 3.0), 0, 0, stamped.all());
    covered.bitmap.drawCurveAA(covered.record(line, 3.0), 0, 0, covered.all());
    EXPECT_GT(stamped.bitmap.pixel(20, 10)[0], 0);
    EXPECT_EQ(stamped.bitmap.pixel(21, 10)[0], 0);
    EXPECT_GT(covered.bitmap.pixel(21, 10)[0], 0);
    EXPECT_EQ(stamped.bitmap.pixel(8, 10)[0], 0);
    EXPECT_GT(stamped.bitmap.pixel(9, 10)[0], 0);
}

// A translucent wave stamped directly darkens where stamps overlap more (steep parts, joints), while
// the coverage path draws it evenly; both follow the same path.
TEST(CCurveRaster, StampedWaveFollowsThePathOfTheCoveredOne) {
    RasterCanvas stamped(160, 64), covered(160, 64);
    std::vector<double> wave;
    for (int i = 0; i <= 30; ++i)
        wave.insert(wave.end(), {5.0 + i * 5.0, 32.0 + 22.0 * std::sin(i * 0.45)});
    CCurveDraw a = stamped.record(wave, 3.0), b = covered.record(wave, 3.0);
    a.opacity = b.opacity = 0.3;
    stamped.bitmap.stampCurve(a, 0, 0, stamped.all());
    covered.bitmap.drawCurveAA(b, 0, 0, covered.all());
    writePng("stamped-wave", stamped.bitmap);
    writePng("covered-wave", covered.bitmap);
    int both = 0, onlyOne = 0, darker = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 150; ++x) {
            const int s = stamped.bitmap.pixel(x, y)[0], c = covered.bitmap.pixel(x, y)[0];
            both += s > 40 && c > 40;
            onlyOne += (s > 40) != (c > 40);
            darker += s > c + 10;
        }
    EXPECT_GT(both, 300);
    EXPECT_LT(onlyOne, both / 4);
    EXPECT_GT(darker, both / 4);   // overlapping translucent stamps add up
}

// Only the clip (within the bitmap) is written; bad segments are skipped, bad records draw nothing.
TEST(CCurveRaster, StampCurveKeepsToTheClipAndSkipsWhatItCannotDraw) {
    RasterCanvas c;
    const std::vector<double> path{-30, 5, 20, 16, 70, 28};
    const CPixelRect clip{12, 8, 20, 10};
    c.bitmap.stampCurve(c.record(path, 4.0), 3, -2, clip);
    int drawn = 0;
    for (int y = 0; y < c.bitmap.height(); ++y)
        for (int x = 0; x < c.bitmap.width(); ++x) {
            const bool in = x >= clip.x && x < clip.x + clip.width && y >= clip.y && y < clip.y + clip.height;
            if (!in) {
                ASSERT_EQ(c.bitmap.pixel(x, y)[0], 0) << x << "," << y;
            }
            drawn += c.bitmap.pixel(x, y)[0] > 0;
        }
    EXPECT_GT(drawn, 20);

    // A clip reaching past the bitmap, a NaN point between two good segments.
    RasterCanvas wide;
    const std::vector<double> holed{2, 2, 12, 2, std::nan(""), 9, 30, 30, 46, 30};
    wide.bitmap.stampCurve(wide.record(holed, 2.0), 0, 0, CPixelRect{-20, -20, 200, 200});
    EXPECT_GT(wide.bitmap.pixel(6, 2)[0], 0);
    EXPECT_GT(wide.bitmap.pixel(40, 30)[0], 0);
    EXPECT_EQ(wide.bitmap.pixel(20, 15)[0], 0);

    RasterCanvas none;
    const std::vector<double> line{5, 5, 30, 20};
    CCurveDraw r = none.record(line, 3.0);
    r.opacity = -1.0;
    none.bitmap.stampCurve(r, 0, 0, none.all());
    r.opacity = 1.0;
    r.brush = nullptr;
    none.bitmap.stampCurve(r, 0, 0, none.all());
    const std::vector<double> single{5, 5};
    CCurveDraw one = none.record(single, 3.0);
    none.bitmap.stampCurve(one, 0, 0, none.all());
    for (std::uint8_t b : none.bytes())
        ASSERT_EQ(b, 0);
}

} // namespace
} // namespace tal
