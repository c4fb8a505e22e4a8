// libFuzzer target: anti-aliased strokes of any geometry (points anywhere, NaN and infinities
// included, any brush diameter, origin and clip) on bitmaps up to 4200 pixels wide or 4096 tall and
// at most 2^17 pixels in all (larger ones take longer per input and reach no other code). Nothing
// may be written outside the bitmap (AddressSanitizer) or outside the clip.
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CCurveDraw.h"
#include "Other/CLinearBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    template <class T>
    T take() {
        T v {};
        const std::size_t n = size < sizeof(T) ? size : sizeof(T);
        std::memcpy(&v, data, n);
        data += n;
        size -= n;
        return v;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 24 || size > 4096)
        return 0;
    Bytes in{data, size};
    // Header: sizes, routine, brush, origin, clip; then the points as pairs of f64 or of small
    // integers (which reach the edges far more often than random doubles).
    constexpr int kMaxPixels = 1 << 17;
    const int width = 1 + in.take<std::uint16_t>() % 4200;
    const int height = std::min(1 + in.take<std::uint8_t>() % 64 * (width > 300 ? 1 : 64), kMaxPixels / width);
    const std::uint8_t flags = in.take<std::uint8_t>();
    double diameter = (flags & 1) ? in.take<double>() : in.take<std::uint8_t>() / 8.0;
    // The brush cache keeps a brush for every diameter it is asked for, and building one costs
    // more than most strokes: diameters on a 1/64 grid up to 64 and powers of two above (any
    // diameter of 15 or more draws with the same 16-pixel masks) keep it small. Negative, NaN and
    // infinite diameters go through as they are.
    if (std::isfinite(diameter) && diameter > 64.0)
        diameter = std::exp2(std::min(std::round(std::log2(diameter)), 1023.0));
    else if (std::isfinite(diameter) && diameter >= 0.0)
        diameter = std::round(diameter * 64.0) / 64.0;
    const std::int32_t originX = (flags & 2) ? in.take<std::int32_t>() : in.take<std::int8_t>();
    const std::int32_t originY = (flags & 2) ? in.take<std::int32_t>() : in.take<std::int8_t>();
    tal::CPixelRect clip{0, 0, width, height};
    if (flags & 4) {
        clip.x = in.take<std::int16_t>();
        clip.y = in.take<std::int16_t>();
        clip.width = in.take<std::int16_t>();
        clip.height = in.take<std::int16_t>();
    }
    std::vector<double> points;
    while (in.size > 0 && points.size() < 2 * 512) {
        if (flags & 8) {
            points.push_back(in.take<double>());
        } else {
            const std::int16_t v = in.take<std::int16_t>();
            points.push_back(v / 4.0);
        }
    }
    if (points.size() % 2 != 0)
        points.pop_back();

    tal::CLinearBitmap bitmap;
    if (bitmap.setSize(width, height, true) != nullptr)
        return 0;
    for (int y = 0; y < height; ++y)
        std::memset(bitmap.pixel(0, y), 0x11, std::size_t(width) * 4);
    tal::CColor colour;
    colour.buildLinearRamp(255, 255, 255);
    tal::CCurveDraw record;
    record.points = points.data();
    record.count = std::int32_t(points.size() / 2);
    record.color = &colour;
    record.brush = tal::CBrushCache::getBrush(diameter);
    if (flags & 16)
        bitmap.drawColumnCurveAA(record, originX, originY, clip);
    else
        bitmap.drawCurveAA(record, originX, originY, clip);

    // Every byte outside the clip is as it was: whole rows above and below it, the parts left and
    // right of it in the rows it spans.
    const std::vector<std::uint8_t> untouched(std::size_t(width) * 4, 0x11);
    const std::int64_t clipX0 = std::clamp<std::int64_t>(clip.x, 0, width);
    const std::int64_t clipX1 = std::clamp<std::int64_t>(std::int64_t(clip.x) + std::max(clip.width, 0), clipX0, width);
    for (int y = 0; y < height; ++y) {
        const bool inRows = y >= clip.y && std::int64_t(y) < std::int64_t(clip.y) + clip.height && clip.width > 0;
        const std::uint8_t* row = bitmap.pixel(0, y);
        if (!inRows) {
            if (std::memcmp(row, untouched.data(), untouched.size()) != 0)
                __builtin_trap();
            continue;
        }
        if (std::memcmp(row, untouched.data(), std::size_t(clipX0) * 4) != 0 ||
            std::memcmp(row + clipX1 * 4, untouched.data(), std::size_t(width - clipX1) * 4) != 0)
            __builtin_trap();
    }
    return 0;
}
