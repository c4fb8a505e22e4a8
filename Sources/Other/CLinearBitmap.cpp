/*
 * Keeps an image as 4 bytes per pixel in memory from poolAlloc, with rows mStride = width x 4
 * bytes apart, and draws into it with fills, lines, XOR, copies and blends between bitmaps of
 * equal size. Strength is a fixed-point weight made by weightOf, where 32768 means a fraction of
 * 1; at kOpaqueWeight and above pixels are copied, below it they are blended. Curves come from
 * CCurveDraw records by four paths: antialiased through a lazily made CCoverageBuffer, brush
 * stamping, pixel-exact Bresenham lines, and column curves where point i owns one column. Gradient
 * area fills under or between column curves first build a per-row table in mScratch, then hand it
 * to the span routines, which clip each column with clipSpan. Most routines return without drawing
 * when there is no pixel memory or nothing meets the clip.
 */
#include "Other/CLinearBitmap.h"

#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CCoverageBuffer.h"
#include "Other/CCurveDraw.h"
#include "Other/CImageDraw.h"
#include "Other/CImageLayer.h"
#include "Other/ImageSpans.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace tal {

// Pixel memory comes from poolAlloc, so it goes back through poolFree.
CLinearBitmap::~CLinearBitmap() {
    if (mPixels != nullptr)
        poolFree(mPixels);
}

CError* CLinearBitmap::setSize(std::int32_t width, std::int32_t height, bool clear) {
    // An unchanged size keeps the old pixels, so clear is ignored in that case.
    if (width == mWidth && height == mHeight)
        return nullptr;
    if (mPixels != nullptr)
        poolFree(mPixels);
    mPixels = nullptr;
    // The bitmap is left empty before the new size is checked, so a non-positive width or height
    // gives a bitmap with no pixels and zero stride.
    mWidth = mHeight = mStride = 0;
    if (width <= 0 || height <= 0)
        return nullptr;
    // The byte count is formed in 64 bits, so width x 4 x height cannot overflow 32-bit arithmetic
    // before allocation.
    const std::uint64_t bytes = std::uint64_t(width) * 4u * std::uint64_t(height);
    mPixels = static_cast<std::uint8_t*>(poolAlloc(bytes));
    if (clear)
        std::memset(mPixels, 0, bytes);
    mWidth = width;
    mHeight = height;
    mStride = width * 4;
    return nullptr;
}

std::int32_t CLinearBitmap::weightOf(double fraction) noexcept {
    // Rounds half away from zero after scaling, so 0.5 gives 16384, 1.0 gives 32768 and -0.25
    // gives -8192; NaN gives 0 and results clamp to the int32 range.
    const double v = fraction * 32768.0;
    if (!(v == v))
        return 0;
    const double r = v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
    return std::int32_t(std::clamp(r, -2147483647.0, 2147483647.0));
}

void CLinearBitmap::paintRun(std::uint8_t* p, std::int32_t n, std::int32_t step, const std::uint8_t color[4],
                             std::int32_t weight) noexcept {
    // At full weight pixels are copied. A step of 4 means a contiguous row, anything else (such as
    // mStride for a column) walks with that byte step.
    if (weight >= kOpaqueWeight) {
        if (step == 4) {   // a row: four pixels per 16-byte store
            std::int32_t value;
            std::memcpy(&value, color, 4);
            const __m128i four = _mm_set1_epi32(value);
            std::int32_t i = 0;
            for (; i + 4 <= n; i += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i), four);
            // Pixels left after the last whole group of four, at most three, are written one at a
            // time.
            for (; i < n; ++i)
                std::memcpy(p + 4 * i, &value, 4);
            return;
        }
        for (std::int32_t i = 0; i < n; ++i, p += step)
            std::memcpy(p, color, 4);
        return;
    }
    // Below full weight all four bytes, alpha included, go through blend15 toward the colour.
    for (std::int32_t i = 0; i < n; ++i, p += step)
        for (int c = 0; c < 4; ++c)
            p[c] = blend15(p[c], color[c], weight);
}

bool CLinearBitmap::clipToBitmap(CPixelRect& rect) const noexcept {
    // Ends are computed in 64 bits so x + width cannot overflow. Example: {-5, 2, 10, 4} in an 8 x
    // 8 bitmap becomes {0, 2, 5, 4}.
    const std::int64_t left = std::max<std::int64_t>(rect.x, 0), top = std::max<std::int64_t>(rect.y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t(rect.x) + rect.width, mWidth);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(rect.y) + rect.height, mHeight);
    // Returns false, leaving rect unchanged, when the intersection is empty or there are no
    // pixels.
    if (right <= left || bottom <= top || mPixels == nullptr)
        return false;
    rect = CPixelRect{std::int32_t(left), std::int32_t(top), std::int32_t(right - left), std::int32_t(bottom - top)};
    return true;
}

// y0 and y1 are a half-open row range. k0 is how many leading table entries the top clip skips, so
// y0 = -3 gives k0 = 3 and y0 = 0.
bool CLinearBitmap::clipSpan(std::int32_t x, std::int32_t& y0, std::int32_t& y1, std::int32_t& k0) const noexcept {
    if (mPixels == nullptr || x < 0 || x >= mWidth)
        return false;
    k0 = y0 < 0 ? -y0 : 0;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, mHeight);
    return y1 > y0;
}

void CLinearBitmap::fillRect(const CPixelRect& area, const CColor& color, int index, double opacity) {
    // Opacity is scaled by the colour's own opacity, so either at 0 skips the fill.
    const std::int32_t w = weightOf(opacity * color.opacity());
    if (w < kMinWeight)
        return;
    std::uint8_t c[4] = {255, 255, 255, 255};
    // The tone entry supplies R, G, B only when index lies in 0..255 and the colour has a tone
    // table; otherwise the fill is white. Alpha is always 255.
    if (index >= 0 && index <= 255 && color.toneTable() != nullptr) {
        std::memcpy(c, color.tone(index), 3);
        c[3] = 255;
    }
    CPixelRect rect = area;
    if (rect.width <= 0 || rect.height <= 0 || !clipToBitmap(rect))
        return;
    for (std::int32_t y = rect.y; y < rect.y + rect.height; ++y)
        paintRun(pixel(rect.x, y), rect.width, 4, c, w);
}

void CLinearBitmap::drawHLine(std::int32_t x0, std::int32_t x1, std::int32_t y, int r, int g, int b, std::int32_t weight) {
    // x0..x1 is inclusive, so a single pixel has x0 == x1.
    if (x1 < x0 || y < 0 || y >= mHeight || mPixels == nullptr)
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, mWidth - 1);
    if (x1 < x0)
        return;
    const std::uint8_t c[4] = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255};
    paintRun(pixel(x0, y), x1 - x0 + 1, 4, c, weight);
}

void CLinearBitmap::drawVLine(std::int32_t x, std::int32_t y0, std::int32_t y1, int r, int g, int b, std::int32_t weight) {
    if (y1 < y0 || x < 0 || x >= mWidth || mPixels == nullptr)
        return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, mHeight - 1);
    if (y1 < y0)
        return;
    const std::uint8_t c[4] = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255};
    // Stepping by mStride makes paintRun walk down one column.
    paintRun(pixel(x, y0), y1 - y0 + 1, mStride, c, weight);
}

void CLinearBitmap::xorRect(const CPixelRect& area, int a, int r, int g, int b) {
    CPixelRect rect = area;
    if (!clipToBitmap(rect))
        return;
    // Bytes are in pixel order R, G, B, A, matching i & 3 below; XOR with the same pattern twice
    // restores the original pixels.
    const std::uint8_t pattern[4] = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(a)};
    for (std::int32_t y = rect.y; y < rect.y + rect.height; ++y) {
        std::uint8_t* p = pixel(rect.x, y);
        for (std::int32_t i = 0; i < rect.width * 4; ++i)
            p[i] ^= pattern[i & 3];
    }
}

void CLinearBitmap::lighten() {
    for (std::int32_t y = 0; y < mHeight; ++y) {
        std::uint8_t* p = pixel(0, y);
        // Every byte, alpha included, gains 16 only when the result stays within 255: 239 becomes
        // 255, while 240..255 are left as they are.
        for (std::int32_t i = 0; i < mWidth * 4; ++i)
            if (p[i] <= 239)
                p[i] = std::uint8_t(p[i] + 16);
    }
}

bool CLinearBitmap::takeSizeOf(const CLinearBitmap& source) {
    if (source.mWidth != mWidth || source.mHeight != mHeight) {
        // Resizes without clearing, since the caller overwrites the pixels; any error object is
        // deleted and reported as failure.
        if (CError* err = setSize(source.mWidth, source.mHeight, false)) {
            delete err;
            return false;
        }
    }
    // True only when both bitmaps hold pixels, so callers can copy row for row at once.
    return mPixels != nullptr && source.mPixels != nullptr;
}

void CLinearBitmap::copyFrom(const CLinearBitmap& source) {
    if (!takeSizeOf(source))
        return;
    // Equal strides mean the rows are packed the same way, so the whole image moves in one memcpy.
    if (source.mStride == mStride) {
        std::memcpy(mPixels, source.mPixels, std::size_t(mStride) * std::size_t(mHeight));
        return;
    }
    for (std::int32_t y = 0; y < mHeight; ++y)
        std::memcpy(pixel(0, y), source.pixel(0, y), std::size_t(mWidth) * 4);
}

// The destination takes the source's size first, then only the clipped area is copied, at the same
// coordinates in both.
void CLinearBitmap::copyRect(const CLinearBitmap& source, const CPixelRect& area) {
    if (!takeSizeOf(source))
        return;
    CPixelRect rect = area;
    if (!clipToBitmap(rect))
        return;
    // A clip that covers the whole bitmap with equal strides is a single block copy.
    if (source.mStride == mStride && rect.width == mWidth && rect.height == mHeight) {
        std::memcpy(mPixels, source.mPixels, std::size_t(mStride) * std::size_t(mHeight));
        return;
    }
    if (rect.width <= 0)
        return;
    for (std::int32_t y = rect.y; y < rect.y + rect.height; ++y)
        std::memcpy(pixel(rect.x, y), source.pixel(rect.x, y), std::size_t(rect.width) * 4);
}

void CLinearBitmap::copyRectOffset(const CLinearBitmap& source, std::int32_t dx, std::int32_t dy, const CPixelRect& rect) {
    // The destination area is rect moved by (dx, dy), clipped to this bitmap; each row is read
    // from the source at the destination position minus (dx, dy).
    std::int64_t left = std::int64_t(rect.x) + dx, top = std::int64_t(rect.y) + dy;
    std::int64_t right = left + rect.width, bottom = top + rect.height;
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right, mWidth);
    bottom = std::min<std::int64_t>(bottom, mHeight);
    if (right <= left || bottom <= top || mPixels == nullptr || source.mPixels == nullptr)
        return;
    for (std::int64_t y = top; y < bottom; ++y)
        std::memcpy(pixel(std::int32_t(left), std::int32_t(y)),
                    source.pixel(std::int32_t(left - dx), std::int32_t(y - dy)), std::size_t(right - left) * 4);
}

namespace {

// p[i] becomes p[i] + (((s[i] - p[i]) x w + 16384) >> 15) for n bytes, w below 32640; the result
// lies between p[i] and s[i], so no clamp is needed. Sixteen bytes at a time: (d, 1) pairs times
// (w, 16384) pairs give d x w + 16384 in each 32-bit lane.
void blendBytes(std::uint8_t* p, const std::uint8_t* s, std::int32_t n, std::int32_t w) noexcept {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    // Each 32-bit lane holds w in its low half and 16384 in its high half, the partner of the (d,
    // 1) pairs below; both halves are signed 16-bit words for madd.
    const __m128i weights = _mm_set1_epi32(std::int32_t((16384u << 16) | std::uint32_t(w)));
    std::int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i pv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i pLow = _mm_unpacklo_epi8(pv, zero), pHigh = _mm_unpackhi_epi8(pv, zero);
        const __m128i dLow = _mm_sub_epi16(_mm_unpacklo_epi8(sv, zero), pLow);
        const __m128i dHigh = _mm_sub_epi16(_mm_unpackhi_epi8(sv, zero), pHigh);
        const __m128i q0 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(dLow, one), weights), 15);
        const __m128i q1 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(dLow, one), weights), 15);
        const __m128i q2 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(dHigh, one), weights), 15);
        const __m128i q3 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(dHigh, one), weights), 15);
        // Each q lies between -255 and 255, so packs keeps it exactly, and packus then saturates
        // the sums to bytes.
        const __m128i low = _mm_add_epi16(pLow, _mm_packs_epi32(q0, q1));
        const __m128i high = _mm_add_epi16(pHigh, _mm_packs_epi32(q2, q3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_packus_epi16(low, high));
    }
    for (; i < n; ++i) p[i] = CLinearBitmap::blend15(p[i], s[i], w);
}

} // namespace

void CLinearBitmap::blendRect(const CLinearBitmap& source, const CPixelRect& area, double opacity) {
    // Blending needs bitmaps of equal size, since source and destination are read at the same
    // coordinates.
    if (area.width <= 0 || source.mWidth != mWidth || source.mHeight != mHeight)
        return;
    CPixelRect rect = area;
    if (source.mPixels == nullptr || !clipToBitmap(rect))
        return;
    const std::int32_t w = weightOf(opacity);
    if (w < kMinWeight)
        return;
    // At full weight a plain copy gives the same result faster.
    if (w >= kOpaqueWeight) {
        copyRect(source, rect);
        return;
    }
    // Each row is width x 4 bytes, so blendBytes treats colour and alpha bytes alike.
    for (std::int32_t y = rect.y; y < rect.y + rect.height; ++y)
        blendBytes(pixel(rect.x, y), source.pixel(rect.x, y), rect.width * 4, w);
}

void CLinearBitmap::blendFrom(const CLinearBitmap& source, double opacity) {
    // Whole-bitmap form of blendRect, with the full-weight case going to copyFrom.
    if (source.mWidth != mWidth || source.mHeight != mHeight || mWidth <= 0)
        return;
    const std::int32_t w = weightOf(opacity);
    if (w < kMinWeight)
        return;
    if (w >= kOpaqueWeight) {
        copyFrom(source);
        return;
    }
    blendRect(source, CPixelRect{0, 0, mWidth, mHeight}, opacity);
}

void CLinearBitmap::rasterise(const CCurveDraw& record, const double* points, std::int32_t count, std::int32_t originX,
                              std::int32_t originY, const CPixelRect& clip) {
    if (record.brush == nullptr || record.color == nullptr || count < 2 || mPixels == nullptr)
        return;
    // The coverage buffer is created on first use and kept in mCoverage for later curves.
    if (!mCoverage)
        mCoverage = std::make_unique<CCoverageBuffer>();
    // Resizing to this bitmap comes first, so the polyline is accumulated at the bitmap's size
    // before fillPixels writes coverage into this bitmap.
    mCoverage->resize(mWidth, mHeight);
    mCoverage->addPolyline(points, count, *record.brush, originX, originY);
    mCoverage->fillPixels(*this, clip, *record.color, record.rampIndex, record.opacity);
}

void CLinearBitmap::drawCurveAA(const CCurveDraw& record, std::int32_t originX, std::int32_t originY,
                                const CPixelRect& clip) {
    rasterise(record, record.points, record.count, originX, originY, clip);
}

namespace {

// The points of a one-point-per-column polyline that can reach the clip: at most margin columns
// left of it and margin beyond. Returns false when fewer than 2 points remain. The first column is
// compared as a double before it becomes an integer, so a start anywhere (however far off) is safe.
bool cullColumns(const CCurveDraw& record, std::int32_t originX, const CPixelRect& clip, std::int64_t margin,
                 std::int64_t& first, std::int64_t& count) {
    if (record.points == nullptr || record.count < 2 || !std::isfinite(record.points[0]))
        return false;
    // Both bounds are in curve columns (before originX is added), widened by margin. Example:
    // clip.x 100, width 50, originX 10, margin 2 give limit 142 and leftmost 88.
    const std::int64_t limit = std::int64_t(clip.x) + clip.width - originX + margin;
    const std::int64_t leftmost = std::int64_t(clip.x) - originX - margin;
    first = 0;
    count = record.count;
    const double start = std::floor(record.points[0]);
    // Right of the clip, or so far left that fewer than two points would remain.
    if (start >= double(limit) || start < double(leftmost - count + 2))
        return false;
    const std::int64_t f = std::int64_t(start);
    // Continuing the example with start 80 and 100 points: first = 8, count = 92; 88 + 92 passes
    // 142, so count = 50 + 4 = 54, columns 88..141.
    if (f < leftmost) {
        first = leftmost - f;
        count -= first;
        if (leftmost + count > limit)
            count = clip.width + 2 * margin;
    } else if (f + count > limit) {
        count = limit - f;
    }
    return count >= 2;
}

} // namespace

void CLinearBitmap::drawColumnCurveAA(const CCurveDraw& record, std::int32_t originX, std::int32_t originY,
                                      const CPixelRect& clip) {
    std::int64_t first = 0, count = 0;
    // The brush size is the margin, so points whose stroke could still reach the clip are kept.
    if (record.brush == nullptr || !cullColumns(record, originX, clip, record.brush->size(), first, count))
        return;
    // Points are (x, y) pairs, so skipping first points moves the pointer by 2 x first doubles.
    rasterise(record, record.points + 2 * first, std::int32_t(count), originX, originY, clip);
}

void CLinearBitmap::stampCurve(const CCurveDraw& record, std::int32_t originX, std::int32_t originY,
                               const CPixelRect& clip) {
    const CBrush* brush = record.brush;
    if (brush == nullptr || record.color == nullptr || record.points == nullptr || record.count < 2 ||
        mPixels == nullptr || brush->size() < 1)
        return;
    std::uint8_t c[4] = {255, 255, 255, 255};
    // Only R, G, B are set from the ramp; the pixels' alpha bytes are never written by this
    // routine.
    if (record.rampIndex <= 255 && record.color->toneTable() != nullptr)
        std::memcpy(c, record.color->tone(int(record.rampIndex)), 3);
    // A negative opacity draws nothing rather than pushing pixels away from the colour.
    const std::int32_t weight = std::clamp(weightOf(record.opacity * record.color->opacity()), 0, 32768);
    if (weight == 0)
        return;
    // Pixels written: the clip, within the bitmap.
    CPixelRect visible = clip;
    if (!clipToBitmap(visible))
        return;
    const std::int32_t size = brush->size();
    const int s = brush->subPixelBits();
    const double phases = double(1 << s);
    const double side = 15.99999;
    // Segments are clipped to the clip widened by just under 16 pixels a side, so stamps whose
    // footprint reaches inside are kept.
    const double box[4] = {clip.x - side, clip.y - side, double(clip.x) + clip.width + side,
                           double(clip.y) + clip.height + side};
    // Points are shifted by the origin less the brush's originOffset, so a stamp's top-left corner
    // lands where the brush expects.
    const double ox = originX - brush->originOffset(), oy = originY - brush->originOffset();
    // Stamps are spaced diameter / 3 apart. Example: diameter 3 and a segment 10 long give 10
    // stamps one pixel apart.
    const double steps = 3.0 * (1.0 / brush->diameter());

    auto stamp = [&](double x, double y) {
        const double fx = std::floor(x), fy = std::floor(y);
        // The fractional position picks one of 2^s sub-pixel phases of the mask, capped at the
        // last phase.
        const int px = std::min(int((x - fx) * phases), (1 << s) - 1);
        const int py = std::min(int((y - fy) * phases), (1 << s) - 1);
        const std::int64_t left = std::int64_t(fx), top = std::int64_t(fy);
        const std::int64_t x0 = std::max<std::int64_t>(left, visible.x);
        // The size x size footprint at (floor x, floor y) is cut to the visible rectangle, with
        // 64-bit ends so far-off points cannot overflow.
        const std::int64_t x1 = std::min<std::int64_t>(left + size, std::int64_t(visible.x) + visible.width);
        const std::int64_t y0 = std::max<std::int64_t>(top, visible.y);
        const std::int64_t y1 = std::min<std::int64_t>(top + size, std::int64_t(visible.y) + visible.height);
        for (std::int64_t row = y0; row < y1; ++row)
            for (std::int64_t col = x0; col < x1; ++col) {
                const int m = brush->maskByte(px, py, int(col - left), int(row - top));
                std::uint8_t* p = pixel(std::int32_t(col), std::int32_t(row));
                for (int i = 0; i < 3; ++i) {
                    // p + floor((c - p) x multiplier / 2^shift); the product fits 64 bits.
                    const std::int64_t d = std::int64_t(c[i] - p[i]);
                    // The shift of 23 divides by 2^15 for the weight and 2^8 for the mask byte.
                    // Example: c 255, p 0, weight 16384, m 128 give v = 534773760, and v >> 23 =
                    // 63.
                    const std::int64_t v = weight < kOpaqueWeight ? d * weight * m : d * m * 32768;
                    // Negative products are rounded toward minus infinity like positive ones, so
                    // colour moves by floor in both directions.
                    p[i] = std::uint8_t(p[i] + std::int32_t(v >= 0 ? v >> 23 : -((-v + (1 << 23) - 1) >> 23)));
                }
            }
    };

    for (std::int32_t i = 0; i + 1 < record.count; ++i) {
        double x0 = record.points[2 * i] + ox, y0 = record.points[2 * i + 1] + oy;
        double x1 = record.points[2 * i + 2] + ox, y1 = record.points[2 * i + 3] + oy;
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
            continue;
        // clipSegment returning true means the segment misses the box and is skipped; otherwise
        // x0..y1 are trimmed to it.
        if (CCoverageBuffer::clipSegment(box, x0, y0, x1, y1))
            continue;
        const double dx = x1 - x0, dy = y1 - y0;
        const double count = std::floor(std::sqrt(dx * dx + dy * dy) * steps);
        // Many more stamps than pixels along the segment would add nothing but time.
        const std::int64_t n = std::max<std::int64_t>(1, std::int64_t(std::min(count, 1e7)));
        const double sx = dx / double(n), sy = dy / double(n);
        double x = x0, y = y0;
        // Stamps sit at x0 + k x sx for k below n, so the segment end is not stamped; the next
        // segment starts there.
        for (std::int64_t k = 0; k < n; ++k, x += sx, y += sy)
            stamp(x, y);
    }
}

namespace {

// R, G, B of a record's colour: its ramp entry when there is one, else white.
void recordColor(const CCurveDraw& record, std::uint8_t c[4]) {
    c[0] = c[1] = c[2] = c[3] = 255;
    if (record.color != nullptr && record.rampIndex <= 255 && record.color->toneTable() != nullptr)
        std::memcpy(c, record.color->tone(int(record.rampIndex)), 3);
}

// p + floor((s - p) x m / 2^15): the shift blend of the pixel-exact routines.
std::uint8_t shiftBlend15(int p, int s, std::int32_t m) noexcept {
    return std::uint8_t(p + int(std::floor(double(s - p) * m / 32768.0)));
}

} // namespace

// Bresenham walk calling draw for each in-bitmap pixel; the start is always plotted and the end
// only when its major-axis coordinate is the bitmap's first or last line.
template <class Plot>
void CLinearBitmap::walkLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Plot draw) {
    // Pixels outside the bitmap are dropped.
    auto plot = [&](std::int32_t x, std::int32_t y) {
        // The unsigned compare also rejects negative coordinates, since they become large values.
        if (std::uint32_t(x) < std::uint32_t(mWidth) && std::uint32_t(y) < std::uint32_t(mHeight))
            draw(x, y);
    };
    const std::int32_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
    const std::int32_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    std::int32_t x = x0, y = y0;
    plot(x, y);
    // Steps the major axis one pixel at a time; the error term decides the minor axis.
    const bool xMajor = dx > dy;
    const std::int32_t dMajor = xMajor ? dx : dy, dMinor = xMajor ? dy : dx;
    const std::int32_t sMajor = xMajor ? sx : sy, sMinor = xMajor ? sy : sx;
    std::int32_t& major = xMajor ? x : y;
    std::int32_t& minor = xMajor ? y : x;
    const std::int32_t end = xMajor ? x1 : y1, lastLine = (xMajor ? mWidth : mHeight) - 1;
    const bool endOnEdge = end == 0 || end == lastLine;
    std::int32_t e = 2 * dMinor - dMajor;
    for (std::int32_t k = 1; k <= dMajor; ++k) {
        if (e >= 0) {
            minor += sMinor;
            e -= 2 * dMajor;
        }
        e += 2 * dMinor;
        major += sMajor;
        // Example: (0, 0) to (5, 2) in a bitmap 10 wide plots (0,0), (1,0), (2,1), (3,1), (4,2);
        // the end (5,2) is skipped because 5 is neither 0 nor 9.
        if (k < dMajor || endOnEdge)
            plot(x, y);
    }
}

void CLinearBitmap::drawLineSolid(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, int r, int g, int b) {
    const std::uint8_t c[4] = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255};
    // Writes all four bytes, so alpha becomes 255.
    walkLine(x0, y0, x1, y1, [&](std::int32_t x, std::int32_t y) { std::memcpy(pixel(x, y), c, 4); });
}

void CLinearBitmap::drawLineBlend(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, int r, int g, int b,
                                  std::int32_t weight) {
    const int c[3] = {r, g, b};
    // Only R, G, B are blended; alpha is left as it is.
    walkLine(x0, y0, x1, y1, [&](std::int32_t x, std::int32_t y) {
        std::uint8_t* p = pixel(x, y);
        for (int k = 0; k < 3; ++k)
            p[k] = shiftBlend15(p[k], c[k], weight);
    });
}

void CLinearBitmap::drawPixelCurve(const CCurveDraw& record, std::int32_t originX, std::int32_t originY,
                                   const CPixelRect& clip) {
    if (record.points == nullptr || record.count < 2 || mPixels == nullptr)
        return;
    // The box is inset by 1e-5 so clipped endpoints floor to pixels inside the clip.
    const double box[4] = {clip.x + 1e-5, clip.y + 1e-5, clip.x + clip.width - 1e-5, clip.y + clip.height - 1e-5};
    std::uint8_t c[4];
    recordColor(record, c);
    // Only the record's opacity is used here, not the colour's own opacity.
    const std::int32_t v = weightOf(record.opacity);
    bool accepted = false;
    std::int32_t endX = 0, endY = 0;
    for (std::int32_t i = 0; i + 1 < record.count; ++i) {
        double x0 = record.points[2 * i] + originX, y0 = record.points[2 * i + 1] + originY;
        double x1 = record.points[2 * i + 2] + originX, y1 = record.points[2 * i + 3] + originY;
        // accepted is reassigned for each segment, so after the loop it tells whether the last
        // segment was drawn.
        accepted = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)
                   && !CCoverageBuffer::clipSegment(box, x0, y0, x1, y1);
        if (!accepted)
            continue;
        const std::int32_t ax = std::int32_t(std::floor(x0)), ay = std::int32_t(std::floor(y0));
        endX = std::int32_t(std::floor(x1));
        endY = std::int32_t(std::floor(y1));
        if (v >= kOpaqueWeight)
            drawLineSolid(ax, ay, endX, endY, c[0], c[1], c[2]);
        else
            drawLineBlend(ax, ay, endX, endY, c[0], c[1], c[2], v);
    }
    // walkLine usually leaves out the end pixel, so the last accepted segment's end is drawn here
    // once.
    if (accepted && std::uint32_t(endX) < std::uint32_t(mWidth) && std::uint32_t(endY) < std::uint32_t(mHeight)) {
        std::uint8_t* p = pixel(endX, endY);
        for (int k = 0; k < 3; ++k)
            p[k] = v >= kOpaqueWeight ? c[k] : shiftBlend15(p[k], c[k], v);
    }
}

namespace {

// The vertical runs of a column curve: each column's run reaches halfway to its neighbours' rows.
class CColumnRuns {
public:
    // The handed range starts as the first point's own row, so point 0 receives nothing extra.
    CColumnRuns(const double* points, std::int64_t count, std::int32_t originY)
        : mPoints(points), mCount(count), mOriginY(originY) {
        mHandedTop = mHandedBottom = rowOf(0);
    }
    // The run of point i (called for i = 0, 1, ... in order): rows top..bottom, not clipped.
    void next(std::int64_t i, std::int64_t& top, std::int64_t& bottom) {
        // The last point has no successor and uses its own row, so it hands nothing on.
        const std::int64_t yi = rowOf(i);
        const std::int64_t yn = i + 1 < mCount ? rowOf(i + 1) : yi;
        std::int64_t partTop = yi, partBottom = yi, nextTop = yi, nextBottom = yi;
        if (yn > yi) {
            // Rising example: rows 10 then 15 give h = 3; this point keeps 10..12 and the next
            // point receives 13..15.
            const std::int64_t h = (yn - yi + 1) >> 1;
            partBottom = yi + h - 1;
            nextTop = yi + h;
            nextBottom = yn;
        } else if (yn < yi) {
            // Falling example: rows 10 then 5 give h = 3; this point keeps 8..10 and the next
            // point receives 5..7.
            const std::int64_t h = (yi - yn + 1) >> 1;
            partTop = yi - h + 1;
            nextTop = yn;
            nextBottom = yi - h;
        }
        // The run is this point's part joined with what the previous point handed on.
        top = std::min(partTop, mHandedTop);
        bottom = std::max(partBottom, mHandedBottom);
        mHandedTop = nextTop;
        mHandedBottom = nextBottom;
    }
    std::int64_t rowOf(std::int64_t i) const {
        const double y = mPoints[2 * i + 1] + 0.5;
        // y + 0.5 is truncated toward zero after clamping to plus or minus 1e9; a non-finite row
        // counts as 0 before originY is added.
        return std::int64_t(std::isfinite(y) ? std::trunc(std::clamp(y, -1e9, 1e9)) : 0.0) + mOriginY;
    }

private:
    const double* mPoints;
    std::int64_t mCount;
    std::int32_t mOriginY;
    std::int64_t mHandedTop = 0, mHandedBottom = 0;
};

std::int32_t nearestWeight(double v) noexcept {
    // Same rounding as weightOf, without the 32768 scale or the NaN check.
    const double r = v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
    return std::int32_t(std::clamp(r, -2147483647.0, 2147483647.0));
}

} // namespace

void CLinearBitmap::drawColumnCurve(const CCurveDraw& record, std::int32_t originX, std::int32_t originY,
                                    const CPixelRect& clip) {
    std::int64_t first = 0, count = 0;
    if (mPixels == nullptr || !cullColumns(record, originX, clip, 1, first, count))
        return;
    const double* points = record.points + 2 * first;
    std::uint8_t c[4];
    recordColor(record, c);
    const std::int32_t v = weightOf(record.opacity);
    CColumnRuns runs(points, count, originY);
    // Point i is assumed to lie in column floor(x) + originX, one column after another.
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t column = std::int64_t(std::floor(points[2 * i])) + originX;
        if (column >= std::int64_t(clip.x) + clip.width)
            break;
        std::int64_t top, bottom;
        // next runs before the visibility test, so runs stay linked across columns that are
        // skipped.
        runs.next(i, top, bottom);
        if (column < clip.x || column < 0 || column >= mWidth)
            continue;
        // The run is inclusive at both ends, clipped to the clip and the bitmap.
        top = std::max<std::int64_t>({top, clip.y, 0});
        bottom = std::min<std::int64_t>({bottom, std::int64_t(clip.y) + clip.height - 1, mHeight - 1});
        for (std::int64_t y = top; y <= bottom; ++y) {
            std::uint8_t* p = pixel(std::int32_t(column), std::int32_t(y));
            if (v >= kOpaqueWeight)
                std::memcpy(p, c, 4);
            else
                for (int k = 0; k < 4; ++k)
                    p[k] = blend15(p[k], c[k], v);
        }
    }
}

void CLinearBitmap::fillColumnArea(const CCurveDraw& record, std::int32_t originX, std::int32_t originY,
                                   const CPixelRect& clip) {
    std::int64_t first = 0, count = 0;
    if (mPixels == nullptr || clip.height <= 0 || !cullColumns(record, originX, clip, 1, first, count))
        return;
    // The lower curve is used only when the flag is set and its points exist.
    const bool lower = record.lowerCurve && record.lowerPoints != nullptr;
    const double* points = record.points + 2 * first;
    std::uint8_t c[4];
    recordColor(record, c);
    const std::int32_t v = weightOf(record.opacity);
    const std::int32_t ch = clip.height;
    const std::int64_t bottomEdge = std::int64_t(clip.y) + ch;   // O

    // The gradient profile: E at the area's top and bottom, K at the peak row.
    const double e = record.edgeFactor, kf = record.peakFactor, fp = record.peakPosition;
    const double ha = record.areaHeight;
    // slope1 is the factor change per row from the area top to the peak, slope2 from the peak to
    // the bottom. Example: E 0.2, K 1, position 0.5, height 100 give slope1 0.016 and slope2
    // -0.016.
    const double slope1 = fp > 0.0 ? (kf - e) / (ha * fp) : 0.0;
    const double slope2 = fp < 1.0 ? (e - kf) / ((1.0 - fp) * ha) : 0.0;
    // peak is the peak row counted from clip.y and may lie outside 0..ch.
    const std::int64_t peak = nearestWeight(double(originY - clip.y) + record.areaTop + ha * fp);
    const std::int64_t peakInClip = std::clamp<std::int64_t>(peak, 0, ch);
    // mScratch only grows and keeps one entry per clip row.
    mScratch.resize(std::max<std::size_t>(mScratch.size(), std::size_t(ch)));
    // Starting the factor at K - slope x peak makes it reach K at the peak row. Example: peak 20
    // with slope1 0.016 starts at 0.68; peak -10 uses slope2 because every clip row lies below the
    // peak.
    double factor = kf - (peak < 0 ? slope2 : slope1) * double(peak);
    const bool alphaMode = record.alphaTableMode;
    for (std::int32_t r = 0; r < ch; ++r) {
        if (alphaMode) {
            // In alpha mode entries are weights, factor x opacity x 32768 capped at 32767.
            mScratch[std::size_t(r)] = std::uint32_t(std::clamp(nearestWeight(factor * record.opacity * 32768.0), 0, 32767));
        } else {
            std::uint8_t px[4] = {255, 255, 255, 255};
            // In colour mode entries are R, G, B scaled by the factor, with alpha 255.
            for (int k = 0; k < 3; ++k)
                px[k] = std::uint8_t(std::clamp(nearestWeight(factor * c[k]), 0, 255));
            std::memcpy(&mScratch[std::size_t(r)], px, 4);
        }
        factor += r < peakInClip ? slope1 : slope2;
    }
    const std::int32_t fadeMax = alphaMode ? 32767 : std::clamp(v, 0, 32767);
    const std::int64_t peakRow = clip.y + peakInClip;   // Rp

    // The table entries from bitmap row y on.
    auto tableAt = [&](std::int64_t y) { return mScratch.data() + (y - clip.y); };

    CColumnRuns upper(points, count, originY);
    std::unique_ptr<CColumnRuns> lowerRuns;
    if (lower)
        lowerRuns = std::make_unique<CColumnRuns>(record.lowerPoints + 2 * first, count, originY);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t column64 = std::int64_t(std::floor(points[2 * i])) + originX;
        if (column64 >= std::int64_t(clip.x) + clip.width)
            break;
        std::int64_t top, bottom, lowTop = 0, lowBottom = 0;
        upper.next(i, top, bottom);
        // Both curves advance together so their runs belong to the same point i.
        if (lowerRuns)
            lowerRuns->next(i, lowTop, lowBottom);
        if (column64 < clip.x)
            continue;
        const std::int32_t column = std::int32_t(column64);
        std::int64_t p = top, q = bottom - top + 1;
        const std::int64_t el = lowTop, ll = lowBottom - lowTop + 1;
        // above tells whether this column's upper curve row lies over the peak row.
        const bool above = upper.rowOf(i) < peakRow;

        if (record.edgeFade) {
            // The fade covers the run plus one row, reaching one row up when the curve is above
            // the peak.
            q += 1;
            if (above)
                p -= 1;
            if (p < bottomEdge && p + q >= clip.y) {
                // The weight steps evenly over q rows. Example: q 4 and fadeMax 32767 give a
                // rising fade of 0, 8191, 16382, 24573.
                const std::int64_t step = fadeMax / q;
                const bool rising = p < peakRow;
                const std::int64_t from = std::max<std::int64_t>(p, clip.y);
                const std::int64_t to = std::min<std::int64_t>(p + q, bottomEdge);
                // Rows cut off at the clip top still count, so the ramp resumes at the right step.
                const std::int64_t start = rising ? step * (from - p) : fadeMax - step * (from - p);
                const std::int32_t delta = std::int32_t(rising ? step : -step);
                if (from < to) {
                    if (alphaMode)
                        spanAlphaTableRamp(tableAt(from), std::int32_t(start), delta, c[0], c[1], c[2], column,
                                           std::int32_t(from), std::int32_t(to));
                    else
                        spanColourTableRamp(tableAt(from), std::int32_t(start), delta, column, std::int32_t(from),
                                            std::int32_t(to));
                }
            }
        }

        if (alphaMode && !lower) {
            // Above the peak the fill runs from below the curve's run down to the peak row; below
            // it, from the peak row down to and including row p.
            const std::int64_t from = above ? std::max<std::int64_t>(p + q, clip.y) : peakRow;
            const std::int64_t to = above ? peakRow : std::min<std::int64_t>(p + 1, bottomEdge);
            if (from < to)
                spanAlphaTable(tableAt(from), c[0], c[1], c[2], column, std::int32_t(from), std::int32_t(to));
        } else if (alphaMode) {
            // The curve whose top is higher starts the gradient, which runs K to E when the upper
            // curve is on top and E to K otherwise.
            const bool curveFirst = p <= el;
            const std::int64_t start = curveFirst ? p + 1 : el + 1;
            const std::int64_t end = curveFirst ? el + ll : p + q;
            const double fromF = curveFirst ? kf : e, toF = curveFirst ? e : kf;
            // d is the number of steps between the span's ends, at least 1, so a short span does
            // not divide by zero.
            std::int64_t d = end - start - 1;
            if (d < 2)
                d = 1;
            const double s = (toF - fromF) / double(d);
            const std::int64_t m0 = std::max<std::int64_t>(start, clip.y), m1 = std::min(end, bottomEdge);
            if (start >= bottomEdge || m0 >= m1)
                continue;
            const double vc = std::clamp(v, 0, 32767);
            // Weights at the clipped ends are read off the full gradient, so clipping keeps the
            // slope.
            const std::int32_t w0 = std::clamp(nearestWeight((fromF + double(m0 - start) * s) * vc), 0, 32767);
            const std::int32_t w1 = std::clamp(nearestWeight((fromF + double(m1 - start) * s) * vc), 0, 32767);
            spanRamp(w0, w1, c[0], c[1], c[2], column, std::int32_t(m0), std::int32_t(m1));
        } else {
            std::int64_t from, to;
            if (!lower) {
                // Without a lower curve the fill runs from just below the curve's run to the
                // clip's bottom edge.
                from = p + q;
                to = bottomEdge;
            } else if (el < p) {
                from = el + 1;
                to = p + q;
            } else {
                from = p + 1;
                to = el + ll;
            }
            from = std::max<std::int64_t>(from, clip.y);
            to = std::min(to, bottomEdge);
            if (from < to)
                spanColourTable(tableAt(from), v >= kOpaqueWeight ? v : fadeMax, column, std::int32_t(from),
                                std::int32_t(to));
        }
    }
}

void CLinearBitmap::spanAlphaTableRamp(const std::uint32_t* table, std::int32_t start, std::int32_t step, int r, int g,
                                       int b, std::int32_t x, std::int32_t y0, std::int32_t y1) {
    std::int32_t k0 = 0;
    if (!clipSpan(x, y0, y1, k0))
        return;
    const std::uint8_t c[4] = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255};
    for (std::int32_t y = y0, k = k0; y < y1; ++y, ++k) {
        // The ramp is indexed by k, which starts at k0, so rows clipped at the bitmap top skip
        // their ramp steps.
        const std::int64_t a = std::clamp<std::int64_t>(std::int64_t(start) + std::int64_t(k) * step, 0, 32767);
        // The table weight is scaled by the ramp value over 32768.
        const std::int32_t w = std::int32_t((std::int64_t(table[k]) * a) >> 15);
        std::uint8_t* p = pixel(x, y);
        for (int i = 0; i < 4; ++i)
            p[i] = blend15(p[i], c[i], w);
    }
}

void CLinearBitmap::spanColourTableRamp(const std::uint32_t* table, std::int32_t start, std::int32_t step,
                                        std::int32_t x, std::int32_t y0, std::int32_t y1) {
    std::int32_t k0 = 0;
    if (!clipSpan(x, y0, y1, k0))
        return;
    for (std::int32_t y = y0, k = k0; y < y1; ++y, ++k) {
        const std::int32_t w = std::int32_t(std::clamp<std::int64_t>(std::int64_t(start) + std::int64_t(k) * step, 0, 32767));
        std::uint8_t c[4];
        // Each table entry is one pixel's four bytes; the ramp alone gives the weight.
        std::memcpy(c, &table[k], 4);
        std::uint8_t* p = pixel(x, y);
        for (int i = 0; i < 4; ++i)
            p[i] = blend15(p[i], c[i], w);
    }
}

void CLinearBitmap::spanRamp(std::int32_t from, std::int32_t to, int r, int g, int b, std::int32_t x, std::int32_t y0,
                             std::int32_t y1) {
    const std::int64_t rows = std::int64_t(y1) - y0;
    std::int32_t k0 = 0;
    if (!clipSpan(x, y0, y1, k0))
        return;
    // The step uses the unclipped row count, so a clipped span keeps its gradient. Example: 0 to
    // 30000 over 4 rows gives step 10000 and weights 0, 10000, 20000, 30000.
    const std::int64_t step = (std::int64_t(to) - from) / (rows > 1 ? rows - 1 : 1);
    const std::uint8_t c[4] = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255};
    for (std::int32_t y = y0, k = k0; y < y1; ++y, ++k) {
        const std::int32_t w = std::int32_t(std::clamp<std::int64_t>(from + std::int64_t(k) * step, 0, 32767));
        std::uint8_t* p = pixel(x, y);
        for (int i = 0; i < 4; ++i)
            p[i] = blend15(p[i], c[i], w);
    }
}

namespace {

// blend15 on all four bytes of two pixels at once, each with its own weight (0..32767), c16 the
// colour as 16-bit lanes twice. SSE2 has no rounding 16-bit multiply, so the product 2(c - p)w is
// taken as its high half plus the top bit of its low half: (2(c - p)w + 32768) >> 16, which is
// ((c - p)w + 16384) >> 15 exactly.
inline void blendTwo15(std::uint8_t* a, std::uint8_t* b, __m128i c16, std::int32_t wa, std::int32_t wb) noexcept {
    std::int32_t pa, pb;
    std::memcpy(&pa, a, 4);
    std::memcpy(&pb, b, 4);
    const __m128i px = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(pa), _mm_cvtsi32_si128(pb)),
                                         _mm_setzero_si128());
    // Doubling (c - p) keeps it within plus or minus 510, which still fits a signed 16-bit lane.
    const __m128i d2 = _mm_slli_epi16(_mm_sub_epi16(c16, px), 1);
    // The two weights share a signed 16-bit lane, so they must be at most 32767.
    const __m128i w = _mm_unpacklo_epi64(_mm_set1_epi16(std::int16_t(wa)), _mm_set1_epi16(std::int16_t(wb)));
    const __m128i step = _mm_add_epi16(_mm_mulhi_epi16(d2, w), _mm_srli_epi16(_mm_mullo_epi16(d2, w), 15));
    const __m128i packed = _mm_packus_epi16(_mm_add_epi16(px, step), _mm_setzero_si128());
    pa = _mm_cvtsi128_si32(packed);
    pb = _mm_cvtsi128_si32(_mm_srli_si128(packed, 4));
    std::memcpy(a, &pa, 4);
    std::memcpy(b, &pb, 4);
}

} // namespace

void CLinearBitmap::spanAlphaTable(const std::uint32_t* table, int r, int g, int b, std::int32_t x, std::int32_t y0,
                                   std::int32_t y1) {
    std::int32_t k0 = 0;
    if (!clipSpan(x, y0, y1, k0))
        return;
    const std::uint8_t c[4] = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255};
    // Two rows at a time; the last odd row on its own.
    const __m128i c16 = _mm_setr_epi16(std::int16_t(r), std::int16_t(g), std::int16_t(b), 255, std::int16_t(r),
                                       std::int16_t(g), std::int16_t(b), 255);
    std::uint8_t* p = pixel(x, y0);
    for (; y0 + 1 < y1; y0 += 2, k0 += 2, p += 2 * std::int64_t(mStride))
        blendTwo15(p, p + mStride, c16, std::int32_t(std::min<std::uint32_t>(table[k0], 32767)),
                   std::int32_t(std::min<std::uint32_t>(table[k0 + 1], 32767)));
    // Continues from the row the paired loop stopped at, which is at most one row.
    for (std::int32_t y = y0, k = k0; y < y1; ++y, ++k) {
        const std::int32_t w = std::int32_t(std::min<std::uint32_t>(table[k], 32767));
        std::uint8_t* p = pixel(x, y);
        for (int i = 0; i < 4; ++i)
            p[i] = blend15(p[i], c[i], w);
    }
}

void CLinearBitmap::spanColourTable(const std::uint32_t* table, std::int32_t weight, std::int32_t x, std::int32_t y0,
                                    std::int32_t y1) {
    std::int32_t k0 = 0;
    // A weight of zero or less draws nothing.
    if (!clipSpan(x, y0, y1, k0) || weight <= 0)
        return;
    for (std::int32_t y = y0, k = k0; y < y1; ++y, ++k) {
        std::uint8_t* p = pixel(x, y);
        if (weight >= kOpaqueWeight) {
            // A full-weight copy takes the entry's alpha byte too.
            std::memcpy(p, &table[k], 4);
            continue;
        }
        std::uint8_t c[4];
        std::memcpy(c, &table[k], 4);
        for (int i = 0; i < 4; ++i)
            p[i] = blend15(p[i], c[i], weight);
    }
}

void CLinearBitmap::drawImage(const CImageDraw& record, std::int32_t x, std::int32_t y, const CPixelRect& clip) {
    const CImageLayer* layer = record.layer;
    if (record.weight <= 0 || layer == nullptr || !layer->isPrepared() || layer->channels() != record.channels ||
        mPixels == nullptr)
        return;
    // Layers without four channels need a tint table to be drawn.
    if (record.channels != 4 && record.tintTable == nullptr)
        return;
    const std::int64_t left = std::int64_t(x) + record.offsetX, top = std::int64_t(y) + record.offsetY;
    // The drawn size is the smaller of the record's size and the layer's, so the layer is never
    // read past its edge.
    const std::int64_t width = std::min(record.width, layer->width()), height = std::min(record.height, layer->height());
    const std::int64_t x0 = std::max<std::int64_t>({left, clip.x, 0});
    const std::int64_t x1 = std::min<std::int64_t>({left + width, std::int64_t(clip.x) + clip.width, mWidth});
    const std::int64_t y0 = std::max<std::int64_t>({top, clip.y, 0});
    const std::int64_t y1 = std::min<std::int64_t>({top + height, std::int64_t(clip.y) + clip.height, mHeight});
    if (x0 >= x1 || y0 >= y1)
        return;
    // The unclipped left and top are passed along with the clipped bounds, so the spans can work
    // out where in the layer each clipped row starts.
    drawImageSpans(mPixels, mStride, record, left, top, std::int32_t(x0), std::int32_t(x1), std::int32_t(y0),
                   std::int32_t(y1));
}

} // namespace tal
