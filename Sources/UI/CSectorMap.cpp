/*
 * Splits a window into a row-major grid of fixed-size sectors, records which views overlap each
 * sector, and tracks which sectors and which window area need painting again. rebuild sets the
 * grid from the window size and scale, reuses sector records while the sector size stays the same,
 * and registers the view tree. The view notifications then add and remove registrations, drop
 * sector draw caches and grow the dirty rectangles. Every change marks its sectors in the dirty
 * set by a packed column and row key, which the renderer reads with the dirty rectangle. hitTest
 * reads the same per-sector registrations to find the view under a point.
 */
#include "UI/CSectorMap.h"

#include "Core/Log.h"
#include "Core/Numeric.h"
#include "Other/CLinearBitmapDC.h"
#include "UI/CSector.h"
#include "UI/CView.h"
#include "UI/CViewBasePlacement.h"

#include <algorithm>
#include <cmath>

namespace tal {

namespace {

// Base sector size as long side by short side: rebuild swaps the two for a window taller than
// wide, then rounds each up to the alignment.
constexpr int kBaseLongSide = 240;
constexpr int kBaseShortSide = 144;

// Rounds up to a multiple of step, which must be positive: (145, 15) gives 159 / 15 * 15 = 150.
// rebuild never passes an alignment below 1.
int roundUpTo(int value, int step) noexcept { return (value + step - 1) / step * step; }

// Clamps both negative and past-the-end indices, so a rectangle that sticks out of the window
// still maps to the edge sectors.
int clampIndex(int i, int count) noexcept { return i < 1 ? 0 : i >= count ? count - 1 : i; }

void removeFromList(CArray<CViewBasePlacement*>& list, CViewBasePlacement* view) { list.remove(view); }

} // namespace

CSectorMap::~CSectorMap() = default;

// --- what views call ---

void CSectorMap::invalidateSectors(const CAreaRect& rect, CView* view) {
    // The CView entry points only forward to the placement overloads. The static_cast relies on
    // every view passed here also being a CViewBasePlacement.
    invalidateSectors(rect, static_cast<CViewBasePlacement*>(view));
}

void CSectorMap::moveView(CView* view, const CAreaRect& oldRect, const CAreaRect& newRect) {
    moveView(static_cast<CViewBasePlacement*>(view), oldRect, newRect);
}

void CSectorMap::removeView(CView* view, const CAreaRect& rect) {
    removeView(static_cast<CViewBasePlacement*>(view), rect);
}

// --- rectangles ---

void CSectorMap::addRect(CAreaRect& d, const CAreaRect& r) noexcept {
    // Grows d to the bounding box of both rectangles. For example, d {0, 0, 10, 10} and r {20, 5,
    // 5, 10} give {0, 0, 25, 15}.
    if (r.isEmpty())
        return;
    if (d.isEmpty()) {
        d = r;
        return;
    }
    const double x0 = std::min(d.x, r.x), y0 = std::min(d.y, r.y);
    const double x1 = std::max(d.x + d.width, r.x + r.width), y1 = std::max(d.y + d.height, r.y + r.height);
    d = {x0, y0, x1 - x0, y1 - y0};
}

void CSectorMap::getSectorRange(const CAreaRect& rect, int& firstColumn, int& lastColumn, int& firstRow,
                                int& lastRow) const {
    // The defaults make the callers' loops run zero times for an empty rectangle or an unsized
    // grid.
    firstColumn = 0, lastColumn = -1, firstRow = 0, lastRow = -1;
    if (rect.isEmpty() || mColumns == 0 || mRows == 0)
        return;
    // With 240-pixel sectors, x 100 and width 300 give columns 100 / 240 = 0 to (400 - 1) / 240 =
    // 1. The minus one keeps a right edge on a boundary, such as 480, out of the next column. A
    // negative start such as floor(-5.3) = -6 divides to 0 by truncation and is clamped anyway.
    firstColumn = clampIndex(int(std::floor(rect.x)) / mSectorWidth, mColumns);
    lastColumn = clampIndex((int(std::ceil(rect.x + rect.width)) - 1) / mSectorWidth, mColumns);
    firstRow = clampIndex(int(std::floor(rect.y)) / mSectorHeight, mRows);
    lastRow = clampIndex((int(std::ceil(rect.y + rect.height)) - 1) / mSectorHeight, mRows);
}

// Counts height times stride for each bitmap. The back buffer is counted only when a sector has
// one.
CSectorMap::BitmapBytes CSectorMap::bitmapBytes() const noexcept {
    auto bytesOf = [](const CLinearBitmap& b) { return std::int64_t(b.height()) * b.stride(); };
    BitmapBytes bytes;
    for (const auto& s : mSectors) {
        if (s->backBuffer != nullptr)
            bytes.back += bytesOf(*s->backBuffer);
        bytes.cache += bytesOf(s->cacheBitmap);
        for (const CLinearBitmap& side : s->sideBitmaps)
            bytes.side += bytesOf(side);
    }
    return bytes;
}

CSector* CSectorMap::sector(int column, int row) const noexcept {
    if (column < 0 || row < 0 || column >= mColumns || row >= mRows)
        return nullptr;
    // Sectors are stored row-major, so (2, 1) in a 5-column grid is index 7.
    return mSectors[std::size_t(column + row * mColumns)].get();
}

// --- notifications ---

void CSectorMap::invalidateSectors(const CAreaRect& rect, CViewBasePlacement* view) {
    // Only marks sectors and drops caches: neither the overall dirty rectangle nor the sectors'
    // dirty rectangles grow here. A null view skips the cache check.
    int c0, c1, r0, r1;
    getSectorRange(rect, c0, c1, r0, r1);
    for (int c = c0; c <= c1; ++c)
        for (int r = r0; r <= r1; ++r) {
            CSector& s = *sector(c, r);
            if (view != nullptr && s.isCached(view))
                s.cachedViews.clear();
            markDirty(s);
        }
}

// view must not be null. A dynamic view never drops a sector cache, because it is not part of the
// cached list.
void CSectorMap::invalidateViewRect(const CAreaRect& rect, CViewBasePlacement* view) {
    if (rect.isEmpty())
        return;
    addRect(mDirtyRect, rect);
    int c0, c1, r0, r1;
    getSectorRange(rect, c0, c1, r0, r1);
    for (int c = c0; c <= c1; ++c)
        for (int r = r0; r <= r1; ++r) {
            CSector& s = *sector(c, r);
            if (!view->isDynamic() && s.isCached(view))
                s.cachedViews.clear();
            addRect(s.dirtyRect, rect);
            markDirty(s);
        }
}

// Looks up the view under its current z, so the view must not have changed z since it was
// registered. Sectors with no list for that z are skipped without being marked.
void CSectorMap::removeView(CViewBasePlacement* view, const CAreaRect& rect) {
    addRect(mDirtyRect, rect);
    int c0, c1, r0, r1;
    getSectorRange(rect, c0, c1, r0, r1);
    for (int c = c0; c <= c1; ++c)
        for (int r = r0; r <= r1; ++r) {
            CSector& s = *sector(c, r);
            auto entry = s.viewMap.find(view->z());
            if (entry == s.viewMap.end())
                continue;
            // A cached sector is painted again in full, so its dirty rectangle needs no growth.
            if (!view->isDynamic() && s.isCached(view))
                s.cachedViews.clear();   // the whole sector is drawn again
            else
                addRect(s.dirtyRect, rect);
            markDirty(s);
            removeFromList(entry->second, view);
        }
}

// Works in two passes: first it registers the view in the new-range sectors outside the old range,
// then it marks every old-range sector and unregisters the view from those outside the new range.
// Moving from columns 0..1 to 1..2 adds column 2 and removes column 0, while column 1 keeps its
// registration.
void CSectorMap::moveView(CViewBasePlacement* view, const CAreaRect& oldRect, const CAreaRect& newRect) {
    addRect(mDirtyRect, oldRect);
    addRect(mDirtyRect, newRect);
    int oc0, oc1, or0, or1, nc0, nc1, nr0, nr1;
    getSectorRange(oldRect, oc0, oc1, or0, or1);
    getSectorRange(newRect, nc0, nc1, nr0, nr1);
    const bool newEmpty = nc1 < nc0 || nr1 < nr0;
    const bool oldEmpty = oc1 < oc0 || or1 < or0;
    // When the new range lies inside the old one, no sector is newly covered and only the second
    // pass runs.
    if (!newEmpty && (oldEmpty || nc0 < oc0 || nc1 > oc1 || nr0 < or0 || nr1 > or1)) {
        for (int r = nr0; r <= nr1; ++r)
            for (int c = nc0; c <= nc1; ++c) {
                CSector& s = *sector(c, r);
                if (inRange(s, oc0, oc1, or0, or1))
                    continue;
                addRect(s.dirtyRect, newRect);
                CArray<CViewBasePlacement*>& list = s.viewMap[view->z()];
                // The duplicate check keeps a view that is already registered from being listed
                // twice.
                if (list.indexOf(view) < 0) {
                    list.add(view);
                    // A view that now lies in the cached prefix would be painted over the cached
                    // views above it: the cache is rebuilt instead.
                    if (!view->isDynamic())
                        s.cachedViews.clear();
                }
                markDirty(s);
            }
    }
    for (int r = or0; r <= or1; ++r)
        for (int c = oc0; c <= oc1; ++c) {
            CSector& s = *sector(c, r);
            // Every old-range sector repaints the old area, including those that stay covered.
            addRect(s.dirtyRect, oldRect);
            markDirty(s);
            if (!newEmpty && inRange(s, nc0, nc1, nr0, nr1))
                continue;
            if (!view->isDynamic() && s.isCached(view))
                s.cachedViews.clear();
            auto entry = s.viewMap.find(view->z());
            if (entry != s.viewMap.end())
                removeFromList(entry->second, view);
        }
}

bool CSectorMap::isViewCached(const CSector& sector, const CViewBasePlacement* view) {
    return !view->isDynamic() && sector.isCached(view);
}

// --- rebuilding ---

void CSectorMap::registerViews(CSector& sector, CViewBasePlacement* view) {
    // Only shown views with an area are registered, under their current z.
    if (view->area() != nullptr && view->area()->isShown()) {
        int c0, c1, r0, r1;
        // By the clip rectangle, as the views' own move and removal notices give it, so that a
        // removal always finds every registration.
        getSectorRange(view->area()->clipRect(), c0, c1, r0, r1);
        if (inRange(sector, c0, c1, r0, r1))
            sector.viewMap[view->z()].add(view);
    }
    // A child that is the root of a window of its own (a popup hangs under the view that opened it)
    // is drawn by that window's renderer and reports its moves and removal there: it and its views
    // stay out of this map.
    for (int i = 0; i < view->childCount(); ++i)
        if (auto* child = dynamic_cast<CViewBasePlacement*>(view->child(i)); child != nullptr && child->rootPlacement() != child)
            registerViews(sector, child);
}

// windowRect always spans a whole sector, while localRect holds the part inside the window, which
// is smaller in the last column and row.
void CSectorMap::setUpSector(CSector& s, int column, int row, int activeWidth, int activeHeight) {
    s.column = column;
    s.row = row;
    s.localRect = {0, 0, activeWidth, activeHeight};
    s.windowRect = {column * mSectorWidth, row * mSectorHeight, mSectorWidth, mSectorHeight};
}

// For example, wp 1000 with 240-pixel sectors gives a last column 1000 - 4 * 240 = 40 wide. Each
// edge is touched only when its stored size differs from the new one.
void CSectorMap::resizeEdgeSectors(int wp, int hp) {
    const int lastWidth = wp - (mColumns - 1) * mSectorWidth;
    const int lastHeight = hp - (mRows - 1) * mSectorHeight;
    // After the size is changed, each touched sector drops its cache, grows the overall dirty
    // rectangle by its new active area and is marked dirty.
    auto touch = [this](CSector& s) {
        s.cachedViews.clear();
        if (s.localRect.width > 0 && s.localRect.height > 0)
            addRect(mDirtyRect, {double(s.windowRect.x), double(s.windowRect.y), double(s.localRect.width),
                                 double(s.localRect.height)});
        markDirty(s);
    };
    if (sector(mColumns - 1, 0)->localRect.width != lastWidth)
        for (int r = 0; r < mRows; ++r) {
            CSector& s = *sector(mColumns - 1, r);
            s.localRect.width = lastWidth;
            touch(s);
        }
    if (sector(0, mRows - 1)->localRect.height != lastHeight)
        for (int c = 0; c < mColumns; ++c) {
            CSector& s = *sector(c, mRows - 1);
            s.localRect.height = lastHeight;
            touch(s);
        }
}

void CSectorMap::rebuild(CViewBasePlacement* root, double width, double height, double scale) {
    mScale = scale;
    // Alignment from the scale in hundredths: 2.0 gives 200 and then 2, 1.5 gives 150 and then 15,
    // and 1.25 stays 125. Sector sides are then rounded up to it, so 144 becomes 150 at scale 1.5.
    const int n = roundHalfAwayToInt(100.0 * scale);
    mAlignment = n <= 0 ? 1 : n % 100 == 0 ? n / 100 : n % 10 == 0 ? n / 10 : n;
    int sw = kBaseLongSide, sh = kBaseShortSide;
    if (height > width)
        std::swap(sw, sh);
    sw = roundUpTo(sw, mAlignment);
    sh = roundUpTo(sh, mAlignment);
    const int wp = std::max(roundHalfAwayToInt(width), 0), hp = std::max(roundHalfAwayToInt(height), 0);
    // The column count is rounded up, so a window 1000 wide with 240-wide sectors gets 5 columns.
    const int columns = (wp + sw - 1) / sw, rows = (hp + sh - 1) / sh;
    mWindowArea = {0, 0, roundUpTo(wp, mAlignment), roundUpTo(hp, mAlignment)};

    // The same grid keeps every record, its registrations and its caches, and only the edge
    // sectors are resized.
    if (sw == mSectorWidth && sh == mSectorHeight && columns == mColumns && rows == mRows) {
        if (mColumns > 0 && mRows > 0)
            resizeEdgeSectors(wp, hp);
        return;
    }
    std::vector<std::unique_ptr<CSector>> old;
    const int oldColumns = mColumns;
    old.swap(mSectors);
    // With a new sector size, no old record is reused, so every sector gets a back buffer of the
    // new size.
    if (sw != mSectorWidth || sh != mSectorHeight)
        old.clear();   // no record of another size is reused
    mSectorWidth = sw;
    mSectorHeight = sh;
    mColumns = columns;
    mRows = rows;
    mDirtyRect = {0.0, 0.0, width, height};
    mDirtySet.clear();
    mSectors.resize(std::size_t(columns) * std::size_t(rows));
    // The old row count comes from the record count, because mRows has already been overwritten
    // below.
    const int oldRows = oldColumns > 0 ? int(old.size()) / oldColumns : 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            std::unique_ptr<CSector> s;
            // A record is reused only at the same column and row. Every record, reused or new, has
            // its registrations and cache cleared and is registered and marked again.
            if (c < oldColumns && r < oldRows)
                s = std::move(old[std::size_t(c + r * oldColumns)]);
            if (s == nullptr) {
                s = std::make_unique<CSector>();
                s->backBuffer = std::make_unique<CLinearBitmapDC>();
                // The back buffer is a full sector even for edge sectors. A sizing error is
                // reported and the sector is kept.
                reportError(s->backBuffer->setSize(sw, sh, true));
            }
            setUpSector(*s, c, r, c == columns - 1 ? wp - c * sw : sw, r == rows - 1 ? hp - r * sh : sh);
            s->cachedViews.clear();
            s->viewMap.clear();
            s->dirtyRect = {};
            if (root != nullptr)
                registerViews(*s, root);
            markDirty(*s);
            mSectors[std::size_t(c + r * columns)] = std::move(s);
        }
    // Records outside the new grid go with `old`.
}

// --- queries ---

CViewBasePlacement* CSectorMap::hitTest(bool hintMode, bool honourClickThrough, double x, double y) const {
    // The rounded point picks the sector, while the clip test below uses the unrounded
    // coordinates.
    const int rx = roundHalfAwayToInt(x), ry = roundHalfAwayToInt(y);
    if (rx < 0 || ry < 0)
        return nullptr;
    const CSector* s = sector(rx / mSectorWidth, ry / mSectorHeight);
    if (s == nullptr)
        return nullptr;
    // Walks the z keys from last to first and each list from its end, so later-registered views
    // win among equal z.
    for (auto key = s->viewMap.rbegin(); key != s->viewMap.rend(); ++key) {
        const CArray<CViewBasePlacement*>& list = key->second;
        for (int i = list.count() - 1; i >= 0; --i) {
            CViewBasePlacement* v = list[i];
            if (v->area() == nullptr || !v->area()->isShown() || v->cumulativeOpacity() == 0.0)
                continue;
            // Decorative views are skipped unless hint mode is on and they carry a hint.
            if (v->isDecorative() && !(hintMode && !v->getTextAttr("hint").isEmpty()))
                continue;
            if (honourClickThrough && v->getBoolAttr("is-click-through"))
                continue;
            // A view takes the pointer only where it is drawn: inside its clip rectangle, which its
            // unclip level has already widened past the ancestors it may overhang.
            const CAreaRect& k = v->area()->clipRect();
            if (!(k.x <= x && x < k.x + k.width && k.y <= y && y < k.y + k.height))
                continue;
            if (!hintMode)
                return v;
            // In hint mode, the hit view's nearest placement ancestor with a hint is returned. If
            // none has one, the search goes on with lower views.
            for (CViewBasePlacement* h = v; h != nullptr; h = h->parentPlacement())
                if (!h->getTextAttr("hint").isEmpty())
                    return h;
        }
    }
    return nullptr;
}

CPixelRect CSectorMap::getAlignedDirtyRect() const {
    const double s = mScale;
    const CAreaRect& d = mDirtyRect;
    // Snaps outward to multiples of the scale: at scale 1.5, d.x 10.2 gives floor(6.8) * 1.5 = 9.
    const std::int32_t x0 = roundHalfAwayToInt(std::floor(d.x / s) * s), y0 = roundHalfAwayToInt(std::floor(d.y / s) * s);
    const std::int32_t x1 = roundHalfAwayToInt(std::ceil((d.x + d.width) / s) * s);
    const std::int32_t y1 = roundHalfAwayToInt(std::ceil((d.y + d.height) / s) * s);
    const std::int32_t cx0 = std::max(x0, mWindowArea.x), cy0 = std::max(y0, mWindowArea.y);
    const std::int32_t cx1 = std::min(x1, mWindowArea.x + mWindowArea.width);
    const std::int32_t cy1 = std::min(y1, mWindowArea.y + mWindowArea.height);
    if (cx1 - cx0 > 0 && cy1 - cy0 > 0)
        return {cx0, cy0, cx1 - cx0, cy1 - cy0};
    // An empty clip keeps the snapped origin with zero size.
    return {x0, y0, 0, 0};
}

} // namespace tal
