/*
 * Sends a finished window-sized bitmap to the screen. The destructor and releaseImage drop the
 * pixels through the base setSize, and the override of setSize always asks the base for zeroed
 * pixels. drawToView turns a window rectangle into one copy request to the backend: it clips the
 * rectangle to what the DC holds, widens it outward to the cell grid, and clips it again. The copy
 * may therefore be larger than the rectangle asked for, but it never reaches past the DC's area or
 * its pixels.
 */
#include "Other/CLinearBitmapDC.h"

#include <algorithm>

namespace tal {

CLinearBitmapDC::~CLinearBitmapDC() {
    releaseImage();
}

CError* CLinearBitmapDC::setSize(std::int32_t width, std::int32_t height, bool /*clear*/) {
    return CLinearBitmap::setSize(width, height, true);
}

void CLinearBitmapDC::releaseImage() {
    (void)CLinearBitmap::setSize(0, 0, false);
}

namespace {

// The multiple of cell at or below v (floor division, also for negative v).
std::int64_t cellFloor(std::int64_t v, std::int64_t cell) {
    // % truncates toward zero, so a negative remainder is moved one more cell down: v = -5 with
    // cell 4 gives r = -1, then -5 + 1 - 4 = -8.
    const std::int64_t r = v % cell;
    return r < 0 ? v - r - cell : v - r;
}

} // namespace

CPixelRect CLinearBitmapDC::drawToView(CWindowBackend& view, CWindowBackend::WindowId window,
                                       const CPixelRect& rect) const {
    if (mPixels == nullptr || rect.width <= 0 || rect.height <= 0)
        return {};
    // The window pixels the DC holds: its area, no larger than its pixels.
    const std::int64_t ax0 = mArea.x, ay0 = mArea.y;
    // The held part ends at the area's origin plus the smaller of the area size and the pixel
    // size; 64-bit values keep these sums from overflowing.
    const std::int64_t ax1 = ax0 + std::min(mArea.width, mWidth), ay1 = ay0 + std::min(mArea.height, mHeight);
    std::int64_t x0 = std::max<std::int64_t>(rect.x, ax0), y0 = std::max<std::int64_t>(rect.y, ay0);
    std::int64_t x1 = std::min<std::int64_t>(std::int64_t(rect.x) + rect.width, ax1);
    std::int64_t y1 = std::min<std::int64_t>(std::int64_t(rect.y) + rect.height, ay1);
    if (x1 <= x0 || y1 <= y0)
        return {};
    // Example: rect x 5 to 10 with cell 4 inside an area from 0 to 100 becomes x 4 to 12, so whole
    // cells are always sent.
    const std::int64_t cell = std::max(mCell, 1);
    x0 = std::max(cellFloor(x0, cell), ax0);
    y0 = std::max(cellFloor(y0, cell), ay0);
    // Adding cell - 1 before flooring rounds the end up to the grid (10 becomes 12 with cell 4).
    x1 = std::min(cellFloor(x1 + cell - 1, cell), ax1);
    y1 = std::min(cellFloor(y1 + cell - 1, cell), ay1);
    const CPixelRect copied{std::int32_t(x0), std::int32_t(y0), std::int32_t(x1 - x0), std::int32_t(y1 - y0)};
    // The source offset is measured from the DC's pixel (0, 0), which is the area's top-left, so
    // the copy lands at the same window position it covers.
    view.present(window, mPixels, mStride, std::int32_t(x0 - ax0), std::int32_t(y0 - ay0), copied.width, copied.height,
                 copied.x, copied.y);
    return copied;
}

} // namespace tal
