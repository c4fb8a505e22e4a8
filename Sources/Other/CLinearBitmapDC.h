#pragma once

#include "Other/CLinearBitmap.h"
#include "Platform/CWindowBackend.h"

#include <cstdint>

namespace tal {

// A bitmap that shows a rectangle of a window: the window renderer paints a tile (or the whole
// window) into it and then blits the finished part with drawToView. Pixels are the window's own
// pixels (R, G, B, X, stride width x 4); scale is the window's pixels per point and cell the grid in
// pixels to which blits are widened so that they cover whole points. The pixels of a newly sized
// DC are zero: nothing uninitialised can reach the screen. Painted by one thread at a time;
// drawToView, setSize and releaseImage run on the UI thread.
class CLinearBitmapDC : public CLinearBitmap {
public:
    CLinearBitmapDC() = default;
    ~CLinearBitmapDC() override;

    // Same size: nothing. Otherwise the old pixels go; a zero or negative width or height leaves
    // the DC empty, else new pixels, always zeroed (clear is ignored). Returns null.
    [[nodiscard]] CError* setSize(std::int32_t width, std::int32_t height, bool clear) override;
    // Drops the pixels: the DC is empty.
    void releaseImage();

    // --- placement (set by the window renderer) ---
    void setScale(double scale) noexcept { mScale = scale; }
    // Cells below 1 count as 1.
    void setCell(std::int32_t cell) noexcept { mCell = cell; }
    // The window rectangle (window pixels) that the DC shows; its pixel (0, 0) is the area's top-left.
    void setArea(const CPixelRect& area) noexcept { mArea = area; }
    double scale() const noexcept { return mScale; }
    std::int32_t cell() const noexcept { return mCell; }
    const CPixelRect& area() const noexcept { return mArea; }

    // Blits the part of the DC that lies in a window rectangle (window pixels) to the window: the
    // rectangle is cut to the area, widened to whole cells of the window grid, cut to the area and
    // the DC's pixels again, and copied to the same place of the window. The backend's windows are
    // addressed in pixels at the window's scale, so the copy is one to one at every scale. Returns
    // the window rectangle copied; empty (nothing sent) when it is empty or the DC has no pixels.
    CPixelRect drawToView(CWindowBackend& view, CWindowBackend::WindowId window, const CPixelRect& rect) const;

private:
    double mScale = 1.0;
    std::int32_t mCell = 1;
    CPixelRect mArea;
};

} // namespace tal
