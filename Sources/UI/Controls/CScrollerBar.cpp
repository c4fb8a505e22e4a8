/*
 * Keeps a scroll bar in step with one axis of another view's visible window, held as an offset and
 * a ratio, both fractions of the content. Reads from the view enter through
 * updateFromScrolledView, and user input enters through the mouse, wheel and timer handlers. Both
 * paths end in setOffset or setRatio, which clamp the values and, when asked, write them to the
 * view and the UI parameters. They then call updateGeometry, which lays out draw items and hit
 * rectangles from a separate thumb window (mThumbOffset, mThumbLength). That thumb window can be
 * longer than the true window, so the thumb keeps a minimum length. prepareDraw chooses colour
 * states and image lists, and paint only draws what they hold.
 */
#include "UI/Controls/CScrollerBar.h"

#include "Core/AttrArgs.h"
#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/Numeric.h"
#include "Platform/CMainLoopTimers.h"
#include "UI/CSector.h"
#include "UI/CUIParam.h"
#include "UI/CUpdateTimer.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorTable.h"
#include "UI/CViewDrawHelpers.h"
#include "UI/SchemeThunks.h"

#include <algorithm>
#include <cmath>

namespace tal {

namespace {

// Minimum thumb length in pixels before the window scale. setRatio turns it into a track fraction:
// a 400 px track at scale 1 gives 40/400 = 0.1.
constexpr double kMinThumbPixels = 40.0;

// To 1/128 pixel first, then to the pixel, both by roundAddHalf.
double snapToPixelAddHalf(double x) noexcept { return roundAddHalf(roundAddHalf(128.0 * x) / 128.0); }
// Half-open test: a point on the right or bottom edge belongs to the next rectangle, so adjacent
// part rectangles never both hit.
bool inside(const CAreaRect& r, double x, double y) noexcept {
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// The hit-test order of the parts.
constexpr int kPartOrder[3] = {CScrollerBar::PartThumb, CScrollerBar::PartEndHandle, CScrollerBar::PartStartHandle};

} // namespace

CObject* CScrollerBar::create() { return new CScrollerBar(); }

// The event names registered here are the ones wired up elsewhere: init listens for the view's
// "update-scroller", and initChilds routes the timer's "tick" to "scroll-timer".
void CScrollerBar::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    addAttrOf<CScrollerBar, &CScrollerBar::attrScrollStepSize>(scheme, "scroll-step-size");
    addArgsEventOf<CScrollerBar, &CScrollerBar::onChangeRatioBy>(scheme, "change-ratio-by");
    addArgsEventOf<CScrollerBar, &CScrollerBar::onScrollStart>(scheme, "scroll-start");
    addPlainEventOf<CScrollerBar, &CScrollerBar::onScrollStop>(scheme, "scroll-stop");
    addPlainEventOf<CScrollerBar, &CScrollerBar::onScrollTimer>(scheme, "scroll-timer");
    addPlainEventOf<CScrollerBar, &CScrollerBar::onScrolledViewChanged>(scheme, "scrolled-view-changed");
    addPlainEventOf<CScrollerBar, &CScrollerBar::onSwitchSnapshot>(scheme, "switch-snapshot");
    addPlainEventOf<CScrollerBar, &CScrollerBar::onUpdateScroller>(scheme, "update-scroller");
}

// Both targets are released before the drag is stopped, so nothing resolves the view or the timer
// during teardown.
CScrollerBar::~CScrollerBar() {
    mScrollTimer.reset();
    mScrolledView.reset();
    // A drag that is still running shows the cursor again.
    mDrag.stop();
}

// --- set-up ---

CError* CScrollerBar::init() {
    if (CError* error = CView::init())
        return traceError(error, getFullName());
    // Both parameters are optional: the bar stays enabled without them.
    mAllowAbsent = true;
    // The returned slot numbers are what writeParam and onRegisteredUIParamChanged use to find the
    // bound parameters.
    mOffsetSlot = registerUIParam(CString(".ui-param-offset"), true);
    mRatioSlot = registerUIParam(CString(".ui-param-ratio"), true);
    mIsResizeable = getBoolAttr("is-resizeable");
    mIsShowRealRange = getBoolAttr("is-show-real-range");
    mIsSnapshotsEnabled = getBoolAttr("is-snapshots-enabled");
    mIsVertical = getBoolAttr("is-vertical");
    mScrollFastFps = getDoubleAttr("scroll-fast-fps");
    mScrollFrameSize = getDoubleAttr("scroll-frame-size");
    mScrollHoldTime = getDoubleAttr("scroll-hold-time");
    mScrollScreensPerSecond = getDoubleAttr("scroll-screens-per-second");
    mScrollStepSize = getDoubleAttr("scroll-step-size");
    // setRatio compares against this time to pass true as the second argument of the shown-state
    // change during the first second.
    mCreatedTime = getTime();
    // One draw item per image frame, indexed by frame number (0 middle .. 4 start handle), so
    // mDrawItems[k] pairs with frame k everywhere.
    for (std::int32_t& item : mDrawItems)
        item = addDrawItem();
    if (mIsShowRealRange)
        mRealRangeItem = addDrawItem();
    // Only a table the bar does not share is renamed. Slot 0 is the colour paint uses for the
    // plain fill.
    if (CViewColorTable* table = colorTable(); table != nullptr && !sharesColorTable()) {
        table->setSlotName(0, CString());
        table->setSlotName(1, CString("Edge"));
    }
    // A resizeable bar keeps its container shown from the start; for other bars setRatio sets and
    // unsets "shown" by the ratio.
    if (mIsResizeable && mParentView != nullptr)
        if (CError* error = mParentView->setState(CString("shown"), true))
            return traceError(error, getFullName());
    CObject* owner = parent();
    // With no owner there is no "scrolled-view" to resolve. Init still succeeds, and every
    // operation that needs the view returns early.
    if (owner == nullptr)
        return nullptr;
    mScrolledView.init(owner, CString(), CString("scrolled-view-changed"), this, CString("scrolled-view"));
    // The path is resolved relative to the owner. The bar subscribes to that view's
    // "update-scroller", which reaches onUpdateScroller. An empty path subscribes to nothing.
    const CString viewName = owner->resolvePath(owner->getTextAttr("scrolled-view"));
    if (!viewName.isEmpty())
        listenObject(viewName, CString("update-scroller"), CString("update-scroller"));
    return nullptr;
}

CError* CScrollerBar::initChilds() {
    if (CError* error = CView::initChilds())
        return traceError(error, getFullName());
    // The timer target is set up after the children exist. Each tick is turned into the bar's
    // "scroll-timer" event, that is onScrollTimer.
    mScrollTimer.init(this, CString(), CString(), this, CString("scroll-timer"));
    mScrollTimer.isRequired = true;
    mScrollTimer.listenEvent(CString("tick"), CString("scroll-timer"));
    return nullptr;
}

// Re-read whenever the attribute changes, so the next startScrolling quantises with the new step.
CError* CScrollerBar::attrScrollStepSize() {
    mScrollStepSize = getDoubleAttr("scroll-step-size");
    return nullptr;
}

// --- the scrolled view ---

double CScrollerBar::trackLength() const noexcept { return mIsVertical ? mLastTotal.height : mLastTotal.width; }
double CScrollerBar::trackWidth() const noexcept { return mIsVertical ? mLastTotal.width : mLastTotal.height; }

// Defaults of 0 and 1 make a view that does not scroll look fully visible. For a bar that is not
// resizeable, setRatio then unsets "shown".
void CScrollerBar::readViewWindow(CView& view, double& offset, double& ratio) const {
    offset = 0.0;
    ratio = 1.0;
    CViewArea* a = view.area();
    if (a == nullptr || !a->isScrollable())
        return;
    offset = a->value(mIsVertical ? CViewArea::vOffsetY : CViewArea::vOffsetX);
    ratio = a->value(mIsVertical ? CViewArea::vRatioY : CViewArea::vRatioX);
}

CError* CScrollerBar::updateFromScrolledView() {
    CView* view = mScrolledView.resolve();
    if (view == nullptr)
        return nullptr;
    double offset = 0.0, ratio = 1.0;
    readViewWindow(*view, offset, ratio);
    // Offset first with the thumb following, then ratio. Example: bar at offset 0, ratio 0.5, and
    // the view reports 0.7 and 0.2. The first call clamps to 1 - 0.5 = 0.5. Centered then gives
    // 0.5 + 0.15 = 0.65. The third call reaches 0.7.
    if (CError* error = setOffset(offset, false, true))
        return traceError(error, getFullName());
    if (CError* error = setRatio(Centered, ratio, false))
        return traceError(error, getFullName());
    // Again, now that the new ratio no longer limits the offset.
    if (CError* error = setOffset(offset, false, true))
        return traceError(error, getFullName());
    // Called even when every setter returned early on an unchanged value, so a resized track is
    // still laid out.
    updateGeometry();
    return nullptr;
}

// The flag is raised only around the write, so onRegisteredUIParamChanged skips the echo of the
// bar's own value and does not feed it back into the view.
void CScrollerBar::writeParam(std::int32_t slot, double value) {
    CUIParam* param = getActiveUIParam(slot);
    if (param == nullptr)
        return;
    CUIParamValue v;
    v[0] = value;
    mIsWritingParams = true;
    param->setNormalizedValue(0, -1, v);
    mIsWritingParams = false;
}

void CScrollerBar::invalidateBarAndView() {
    invalidate();
    if (CView* view = mScrolledView.resolve())
        view->invalidate();
}

// Returns nothing on an unresolved view. The early return on an unchanged value skips the notify,
// the layout and the redraw alike.
CError* CScrollerBar::setOffset(double value, bool notify, bool moveThumb) {
    CView* view = mScrolledView.resolve();
    if (view == nullptr || !std::isfinite(value))
        return nullptr;
    // Clamped to 0 .. 1 - ratio: with ratio 0.25, a value of 0.9 becomes 0.75, and -0.2 becomes 0.
    const double next = value < 0.0 ? 0.0 : std::min(value, 1.0 - mRatio);
    if (nearlyEqual(next, mOffset))
        return nullptr;
    const double d = next - mOffset;
    mOffset = next;
    if (moveThumb) {
        mThumbOffset += d;
        // Example with ratio 0.05 and a thumb of 0.1 at 0.3, offset 0.32, moving by d = 0.1. The
        // thumb goes to 0.35, but the window end 0.47 passes the thumb end 0.45, so the thumb is
        // set to 0.37.
        if (mThumbLength > mRatio) {
            // A thumb held at its minimum length moves half as far, and never hides the true ends.
            mThumbOffset -= d / 2.0;
            if (d < 0.0 && mThumbOffset > next)
                mThumbOffset = next;
            else if (d > 0.0 && next + mRatio > mThumbOffset + mThumbLength)
                mThumbOffset = next + mRatio - mThumbLength;
        }
        // Whatever the path, the thumb stays inside the track: 0 .. 1 - thumb length.
        if (mThumbOffset < 0.0)
            mThumbOffset = 0.0;
        else if (mThumbOffset > 1.0 - mThumbLength)
            mThumbOffset = 1.0 - mThumbLength;
    }
    if (notify) {
        if (CError* error = view->setDoubleAttr(CString(offsetAttr()), mOffset, true))
            return traceError(error, getFullName());
        writeParam(mOffsetSlot, mOffset);
    }
    updateGeometry();
    invalidateBarAndView();
    return nullptr;
}

CError* CScrollerBar::setRatio(RatioMode mode, double value, bool notify) {
    CView* view = mScrolledView.resolve();
    const double length = trackLength();
    // A track under 0.1 px is skipped because minLength divides by its length.
    if (view == nullptr || length < 0.1 || !std::isfinite(value))
        return nullptr;
    // Used when the view has no area. Otherwise the view's own minimum along the bar's axis
    // applies.
    double minRatio = 1e-4;
    if (CViewArea* a = view->area())
        minRatio = mIsVertical ? a->minRatioY() : a->minRatioX();
    // Kept within minRatio .. 1.
    const double r = minRatio > value ? minRatio : std::min(value, 1.0);
    if (nearlyEqual(r, mRatio))
        return nullptr;
    const double scale = area() != nullptr ? area()->windowScale() : 1.0;
    // Minimum thumb length as a track fraction, never above 1. A 200 px track at scale 2 gives
    // min(200, 80) / 200 = 0.4, and a 30 px track gives 1.
    const double minLength = std::min(length, kMinThumbPixels * scale) / length;
    const double oldRatio = mRatio, oldOffset = mOffset;
    const double d = r - oldRatio;
    switch (mode) {
    // The offset stays and the window may not pass the end. At offset 0.7, a request of 0.5
    // becomes 0.3.
    case KeepStart:
        mRatio = r;
        if (mOffset > 1.0 - r)
            mRatio = 1.0 - mOffset;
        // A long enough window is drawn as it is. Otherwise the thumb gets the minimum length, and
        // on growth its end is pushed to cover the window end.
        if (mRatio > minLength) {
            mThumbOffset = mOffset;
            mThumbLength = mRatio;
        } else {
            mThumbLength = minLength;
            if (mRatio > oldRatio)
                mThumbOffset = std::max(mThumbOffset, mOffset + mRatio - minLength);
        }
        break;
    // The window end stays put; e is the change actually applied. Growth past the start is cut to
    // the offset: offset 0.1, ratio 0.3, r 0.6 gives e = 0.1, ratio 0.4, offset 0, end still 0.4.
    case KeepEnd: {
        const double e = mOffset - d < 0.0 ? mOffset : d;
        const double oldThumbOffset = mThumbOffset, oldThumbLength = mThumbLength;
        mRatio = oldRatio + e;
        if (mRatio > minLength) {
            mThumbLength = mRatio;
            mThumbOffset = std::max(0.0, std::min(mOffset - e, 1.0 - mRatio));
        } else {
            mThumbLength = minLength;
            // At minimum length the thumb's end normally stays fixed. The exception is growth
            // while the old thumb started after the window and reached past its new end: then it
            // starts at the old offset.
            if (mRatio > oldRatio && oldThumbOffset > oldOffset && oldThumbOffset + minLength > oldOffset + mRatio)
                mThumbOffset = oldOffset;
            else
                mThumbOffset = oldThumbOffset + oldThumbLength - minLength;
        }
        // The thumb was placed above, so the offset moves without moving the thumb again. notify
        // passes through to the view and the parameter.
        if (CError* error = setOffset(mOffset - e, notify, false))
            return traceError(error, getFullName());
        break;
    }
    case Centered:
        mRatio = r;
        // Half the change goes to each side. Offset 0.4, ratio 0.2 to 0.4 gives 0.3, with the
        // centre staying at 0.5. An offset more than 0.01 past the new limit 1 - r is pinned there
        // instead.
        if (CError* error = setOffset(mOffset > 0.01 + (1.0 - r) ? 1.0 - r : mOffset - d / 2.0, notify, false))
            return traceError(error, getFullName());
        // A short window gets a minimum-length thumb centred on it, clamped to the track.
        if (minLength > mRatio) {
            mThumbLength = minLength;
            mThumbOffset = std::max(0.0, std::min(mOffset + (mRatio - minLength) / 2.0, 1.0 - minLength));
        } else {
            mThumbOffset = mOffset;
            mThumbLength = mRatio;
        }
        break;
    }
    if (notify) {
        if (CError* error = view->setDoubleAttr(CString(ratioAttr()), mRatio, true))
            return traceError(error, getFullName());
        writeParam(mRatioSlot, mRatio);
    }
    // A ratio near 1 means nothing to scroll, so the container's "shown" is unset; any other ratio
    // sets it.
    if (!mIsResizeable && mParentView != nullptr) {
        const bool immediate = getTime() - mCreatedTime < 1.0;
        const CString shown("shown");
        CError* error = nearlyEqual(mRatio, 1.0) ? mParentView->unsetState(shown, immediate)
                                                : mParentView->setState(shown, immediate);
        if (error != nullptr)
            return traceError(error, getFullName());
    }
    updateGeometry();
    invalidateBarAndView();
    return nullptr;
}

CError* CScrollerBar::switchSnapshot() {
    CView* view = mScrolledView.resolve();
    if (!mIsSnapshotsEnabled || view == nullptr)
        return nullptr;
    // Saves the current window into the active slot before flipping. Both slots start at offset 0,
    // ratio 1.
    readViewWindow(*view, mSnapshots[mSnapshotIndex][0], mSnapshots[mSnapshotIndex][1]);
    mSnapshotIndex = 1 - mSnapshotIndex;
    const double o = mSnapshots[mSnapshotIndex][0], q = mSnapshots[mSnapshotIndex][1];
    if (CError* error = view->setDoubleAttr(CString(offsetAttr()), o, true))
        return traceError(error, getFullName());
    if (CError* error = view->setDoubleAttr(CString(ratioAttr()), q, true))
        return traceError(error, getFullName());
    // The bar's own offset and ratio are not set here; it listens for the view's "update-scroller"
    // (see init).
    if (CError* error = view->fireUpdateScroller())
        return traceError(error, getFullName());
    writeParam(mOffsetSlot, o);
    writeParam(mRatioSlot, q);
    mHoverPart = PartNone;
    invalidate();
    return nullptr;
}

CError* CScrollerBar::onSwitchSnapshot() { return traceError(switchSnapshot(), getFullName()); }

CError* CScrollerBar::onUpdateScroller() {
    // During a drag the view's updates are ignored, so they do not re-place the thumb the drag is
    // moving.
    if (mDragPart != PartNone)
        return nullptr;
    return traceError(updateFromScrolledView(), getFullName());
}

CError* CScrollerBar::onChangeRatioBy(CAttrMap& args) {
    if (!mIsResizeable)
        return nullptr;
    // Only a resizeable bar changes its ratio this way. It grows or shrinks about the centre by
    // the event's "delta".
    return traceError(setRatio(Centered, mRatio + argReal(args, "delta"), true), getFullName());
}

CError* CScrollerBar::onRegisteredUIParamChanged(const CUIParamChangeInfo& info) {
    // Runs only with an elementCount of 0, and never while writeParam is writing.
    if (info.elementCount != 0 || mIsWritingParams)
        return nullptr;
    CView* view = mScrolledView.resolve();
    CUIParam* offsetParam = getActiveUIParam(mOffsetSlot);
    CUIParam* ratioParam = getActiveUIParam(mRatioSlot);
    if (view == nullptr || offsetParam == nullptr || ratioParam == nullptr)
        return nullptr;
    CUIParamValue offset, ratio;
    offsetParam->getNormalizedValue(offset, 0, -1);
    ratioParam->getNormalizedValue(ratio, 0, -1);
    // Ratio is written before offset, in the same order as updateFromScrolledView, which then
    // reads both back.
    if (CError* error = view->setDoubleAttr(CString(ratioAttr()), ratio[0], true))
        return traceError(error, getFullName());
    if (CError* error = view->setDoubleAttr(CString(offsetAttr()), offset[0], true))
        return traceError(error, getFullName());
    return traceError(updateFromScrolledView(), getFullName());
}

CError* CScrollerBar::onScrolledViewChanged() {
    if (mScrolledView.resolve() == nullptr)
        return nullptr;
    // When both parameters are bound, their values are pushed into the newly resolved view.
    if (getActiveUIParam(mOffsetSlot) != nullptr && getActiveUIParam(mRatioSlot) != nullptr) {
        CUIParamChangeInfo info;
        if (CError* error = onRegisteredUIParamChanged(info))
            return traceError(error, getFullName());
    }
    if (CViewArea* a = area())
        a->requestReport();
    return nullptr;
}

// --- geometry and drawing ---

CError* CScrollerBar::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) {
    if (CError* error = CView::handleViewAreaUpdate(total, clip))
        return traceError(error, getFullName());
    // A new track size changes every pixel position, though the fractions stay the same.
    updateGeometry();
    return nullptr;
}

// An image set exists when frame 0 resolves to an index of 0 or more.
bool CScrollerBar::hasImages() { return imageSetFrameIndex(*this, 0, true) >= 0; }

void CScrollerBar::updateGeometry() {
    const double length = trackLength();
    if (length < 0.1)
        return;
    const double across = trackWidth();
    // s[k] is the along-axis size of frame k's image; s[0] stays 0 because the middle is
    // stretched.
    double s[5] = {};
    for (int k = 1; k <= 4; ++k) {
        std::int32_t w = 0, h = 0;
        getImageSetFrameSize(*this, k, true, true, w, h);
        s[k] = mIsVertical ? h : w;
    }
    double hs = 0.0, he = 0.0, gs = 0.0, ge = 0.0;
    // Handles exist only on a resizeable bar. Their grab zones cover 60% of the handle image,
    // rounded: a 20 px image gives 12 px.
    if (mIsResizeable) {
        hs = s[4];
        he = s[3];
        gs = roundAddHalf(0.6 * s[4]);
        ge = roundAddHalf(0.6 * s[3]);
    }
    const double pos = mThumbOffset * length, len = mThumbLength * length, end = pos + len;
    const auto place = [this](std::int32_t item, double start, double extent, double crossStart, double crossExtent) {
        if (mIsVertical)
            setDrawItemRect(*this, item, crossStart, start, crossExtent, extent);
        else
            setDrawItemRect(*this, item, start, crossStart, extent, crossExtent);
    };
    // The true window is drawn as a thin strip covering the middle 20% across the bar.
    if (mIsShowRealRange)
        place(mRealRangeItem, mOffset * length, mRatio * length, 0.4 * across, 0.2 * across);
    // The caps are snapped to pixels and the middle fills the gap. With pos 100.3, length 60 and 6
    // px caps, p = 100 and q = 154.3 → 154, so the middle starts at 106 with length 48.
    const double p = snapToPixelAddHalf(pos), q = snapToPixelAddHalf(end - s[1]);
    place(mDrawItems[2], p, s[2], 0.0, across);
    place(mDrawItems[1], q, s[1], 0.0, across);
    place(mDrawItems[0], roundAddHalf(128.0 * (p + s[2])) / 128.0, roundAddHalf(q - (p + s[2])), 0.0, across);
    place(mDrawItems[4], pos, hs, 0.0, across);
    place(mDrawItems[3], end - he, he, 0.0, across);
    const auto rect = [this, across](double start, double extent) {
        return mIsVertical ? CAreaRect{0.0, start, across, extent} : CAreaRect{start, 0.0, extent, across};
    };
    // Without handles gs and ge are 0, so both handle rectangles are empty and the thumb rectangle
    // covers the whole thumb.
    mPartRects[PartStartHandle] = rect(pos, gs);
    mPartRects[PartThumb] = rect(pos + gs, len - ge - gs);
    mPartRects[PartEndHandle] = rect(end - ge, ge);
    // Frame 3, the end handle, is aligned to the far end along the axis; the other frames are
    // aligned to the near end.
    for (int frame = 0; frame < 5; ++frame) {
        const std::int32_t along = frame == 3 ? 1 : -1;
        getAlignedImageCoords(frame, true, mIsVertical ? 0 : along, mIsVertical ? along : 0, mDrawItems[frame],
                              mImageCoords[frame]);
    }
}

bool CScrollerBar::prepareDraw() {
    CViewColorTable* table = colorTable();
    const auto state = [table](const char* name) {
        if (table != nullptr) {
            table->selectState(CString(name));
            table->refresh();
        }
    };
    // The colour state is chosen before each frame group is drawn: thumb frames use "Hilite" while
    // hovered, and handles use "Hover".
    state(mHoverPart == PartThumb ? "Hilite" : "");
    mIsPlain = !hasImages();
    if (mIsPlain) {
        // The lists are emptied so paint cannot draw images left over from an earlier image set.
        for (CImageDrawList& list : mFrameImages)
            list.records.clear();
        return true;
    }
    for (int frame = 0; frame < 3; ++frame)
        drawImageSetFrame(*this, mFrameImages[frame], frame, true, false, nullptr, 1.0);
    if (mIsResizeable) {
        state(mHoverPart == PartEndHandle ? "Hover" : "");
        drawImageSetFrame(*this, mFrameImages[3], 3, true, false, nullptr, 1.0);
        state(mHoverPart == PartStartHandle ? "Hover" : "");
        drawImageSetFrame(*this, mFrameImages[4], 4, true, false, nullptr, 1.0);
    }
    return true;
}

void CScrollerBar::paint(CSector& sector) {
    // Only state prepared by prepareDraw and updateGeometry is read here; the hovered thumb passes
    // the larger value to fillDrawItem.
    if (mIsPlain) {
        // No image set: the thumb is a fill in the view's colour, lighter while hovered.
        if (const CColor* color = mColorTable != nullptr ? mColorTable->slotColorInState(0, sector.colorState) : nullptr)
            fillDrawItem(*this, sector, mDrawItems[0], *color, mHoverPart == PartThumb ? 200 : 160);
    } else {
        drawImageSetItem(*this, sector, mFrameImages[0], mImageCoords[0][0], mImageCoords[0][1], mDrawItems[0],
                         !mIsVertical, mIsVertical);
        // Frames 3 and 4, the handles, are drawn only on a resizeable bar.
        for (int frame = 1; frame < (mIsResizeable ? 5 : 3); ++frame)
            drawImageSetItem(*this, sector, mFrameImages[frame], mImageCoords[frame][0], mImageCoords[frame][1],
                             mDrawItems[frame], false, false);
    }
    if (mIsShowRealRange)
        drawDebugHighlight(sector, mRealRangeItem);
}

// --- pointer input ---

void CScrollerBar::endDrag() {
    mDrag.stop();
    mDragPart = PartNone;
}

CError* CScrollerBar::pressAt(bool isRight, bool isPan, bool allowPaging, double x, double y) {
    const double length = trackLength();
    // A pan always takes the thumb. A part already being dragged is skipped, so a repeated press
    // does not restart its drag.
    for (int part : kPartOrder) {
        const bool hit = isPan ? part == PartThumb : inside(mPartRects[part], x, y);
        if (!hit || part == mDragPart)
            continue;
        // Never two drags at once: a drag still running is ended first.
        if (mDrag.isActive())
            mDrag.stop();
        mDragPart = part;
        // The pointer is parked for handles, right button, pan, or a minimum-length thumb, because
        // that thumb moves at a different rate than the pointer. Parking never happens during a
        // drag-over.
        const bool park = part != PartThumb || isRight || isPan || mThumbLength > mRatio;
        mIsCursorParking = park && !mIsDragOver;
        mPanMoveCount = 0;
        if (CError* error = mDrag.start(this, nullptr, mIsVertical ? 1 : 0, mIsCursorParking, false))
            return traceError(error, getFullName());
        // Pixel travel is limited to the room left: length 300, offset 0.2, ratio 0.5 allows -60
        // .. 90 px.
        if (!mIsResizeable)
            mDrag.setLimits(-mOffset * length, (1.0 - mRatio) * length - mOffset * length);
    }
    // A left press that hit no part pages toward the pointer, with the pointer position as the
    // target track fraction.
    if (allowPaging && mDragPart == PartNone && !isRight) {
        const double p = mIsVertical ? y : x;
        const double thumbStart = mIsVertical ? mPartRects[PartThumb].y : mPartRects[PartThumb].x;
        const double direction = thumbStart > p ? -1.0 : 1.0;
        if (CError* error = startScrolling(true, direction, length > 0.0 ? p / length : 0.0))
            return traceError(error, getFullName());
    }
    return nullptr;
}

CError* CScrollerBar::startScrolling(bool isPage, double direction, double target) {
    CUpdateTimer* timer = mScrollTimer.resolve();
    if (timer == nullptr)
        return nullptr;
    const double s = mScrollStepSize;
    // A page step is one frame size. A line step is measured in screens per tick: a 20 ms period
    // at 2 screens per second gives 0.04. Both are multiplied by the ratio to become offset
    // fractions.
    const double perTick = isPage ? mScrollFrameSize : timer->period() * 0.001 * mScrollScreensPerSecond;
    const double first = isPage ? mScrollFrameSize : s;
    // A step size of 0 or less quantises nothing (it would divide by 0).
    const auto quantised = [s](double amount) { return s > 0.0 ? roundAddHalf(amount / s) * s : amount; };
    // The first step is taken at once. With s = 0.25, an amount of 0.6 is quantised to 0.5.
    if (CError* error = setOffset(mOffset + quantised(first) * mRatio * direction, true, true))
        return traceError(error, getFullName());
    mStepRate = isPage ? mScrollFastFps : 9999.0;
    mStepDelta = quantised(perTick) * direction * mRatio;
    // Repeats wait this hold time after the first step.
    mNextStepTime = CMainLoopTimers::clockSeconds() + mScrollHoldTime;
    mTargetPosition = target;
    mIsScrolling = true;
    return nullptr;
}

CError* CScrollerBar::onScrollTimer() {
    if (!mIsScrolling)
        return nullptr;
    const double now = CMainLoopTimers::clockSeconds();
    if (now <= mNextStepTime)
        return nullptr;
    // A target of -1 keeps the first test true, so stepping repeats until scroll-stop or release.
    // Paging stops once the window covers the target.
    if (mOffset > mTargetPosition || mTargetPosition > mOffset + mRatio) {
        if (CError* error = setOffset(mOffset + mStepDelta, true, true))
            return traceError(error, getFullName());
        // Later steps are paced by the step rate; a rate of 0 or less leaves no gap between steps.
        mNextStepTime = now + (mStepRate > 0.0 ? 1.0 / mStepRate : 0.0);
    }
    return nullptr;
}

CError* CScrollerBar::onScrollStart(CAttrMap& args) {
    // Only the sign of "delta" is used.
    const double direction = argReal(args, "delta") > 0.0 ? 1.0 : -1.0;
    return traceError(startScrolling(false, direction, -1.0), getFullName());
}

CError* CScrollerBar::onScrollStop() {
    mIsScrolling = false;
    return nullptr;
}

CError* CScrollerBar::onMousePress(CAttrMap& args) {
    if (CError* error = runCommand(CString("mouse-press"), &args))
        return traceError(error, getFullName());
    // A drag-over drag ends at a real press, and the view is redrawn.
    if (mIsDragOver) {
        endDrag();
        if (CView* view = mScrolledView.resolve())
            view->invalidate();
        mIsDragOver = false;
    } else if (mDragPart != PartNone) {
        // The release of the last press never came: that drag ends here.
        endDrag();
    }
    mIsPressed = true;
    if (mScrolledView.resolve() == nullptr)
        return nullptr;
    const bool isPan = argBool(args, "is-pan");
    // A double click (not a pan) swaps snapshots instead of pressing.
    if (argBool(args, "is-double-click") && !isPan && mIsSnapshotsEnabled)
        return traceError(switchSnapshot(), getFullName());
    if (CError* error = pressAt(false, isPan, true, argReal(args, "x"), argReal(args, "y")))
        return traceError(error, getFullName());
    if (isPan) {
        mHoverPart = PartThumb;
        invalidate();
    }
    return nullptr;
}

CError* CScrollerBar::onMousePressR(CAttrMap& args) {
    if (CError* error = runCommand(CString("mouse-press-r"), &args))
        return traceError(error, getFullName());
    // A right press does not end a drag-over drag.
    if (mDragPart != PartNone && !mIsDragOver)
        endDrag();
    const bool isPan = argBool(args, "is-pan");
    if (CError* error = pressAt(true, isPan, true, argReal(args, "x"), argReal(args, "y")))
        return traceError(error, getFullName());
    if (isPan) {
        mHoverPart = PartThumb;
        invalidate();
    }
    return nullptr;
}

CError* CScrollerBar::onMouseMove(CAttrMap& args) {
    if (CError* error = runCommand(CString("mouse-move"), &args))
        return traceError(error, getFullName());
    const double length = trackLength();
    if (length < 0.1)
        return nullptr;
    const double x = argReal(args, "x"), y = argReal(args, "y");
    const double p = mIsVertical ? y : x;
    const bool isPan = argBool(args, "is-pan");
    const std::int32_t button = argInt(args, "button");
    // For this button value, with no press held and inside a popup window, hovering alone starts a
    // drag, without paging, and marks it as drag-over.
    if (button == 76 && !mIsPressed && mRootView != nullptr && mRootView->getBoolAttr("is-popup-window")) {
        mIsDragOver = true;
        if (CError* error = pressAt(false, isPan, false, x, y))
            return traceError(error, getFullName());
    }
    bool redraw = false, overPart = false;
    for (int part : kPartOrder) {
        // Hover is tracked only while no drag runs; during a drag only the dragged part is
        // updated.
        if (mDragPart == PartNone) {
            if (!isPan && inside(mPartRects[part], x, y)) {
                overPart = true;
                if (mHoverPart != part) {
                    mHoverPart = part;
                    redraw = true;
                }
            }
        } else if (part == mDragPart) {
            mDrag.update(argBool(args, "is-shift"), false);
            // A pan parks the pointer on every 10th move; other drags park it only when the
            // pointer leaves the track.
            if (mIsCursorParking) {
                if (isPan) {
                    if (++mPanMoveCount % 10 == 0)
                        mDrag.parkCursor();
                } else if (p < 0.0 || p > length) {
                    mDrag.parkCursor();
                }
            }
            const CDragPoint* point = mDrag.point(0);
            // The pixel step becomes a track fraction: 6 px on a 300 px track gives 0.02.
            const double delta = (mIsVertical ? point->stepY : point->stepX) / length;
            CError* error = nullptr;
            // Dragging the start handle keeps the end, and dragging the end handle keeps the
            // start. On a resizeable bar, button 82 on the thumb resizes about the centre, with
            // the sign flipped on vertical bars. Any other thumb drag scrolls.
            if (part == PartStartHandle)
                error = setRatio(KeepEnd, mRatio - delta, true);
            else if (part == PartEndHandle)
                error = setRatio(KeepStart, mRatio + delta, true);
            else if (mIsResizeable && button == 82)
                error = setRatio(Centered, mRatio + (mIsVertical ? -delta : delta), true);
            else
                error = setOffset(mOffset + delta, true, true);
            if (error != nullptr)
                return traceError(error, getFullName());
        }
    }
    if (!overPart && mDragPart == PartNone && mHoverPart != PartNone) {
        mHoverPart = PartNone;
        redraw = true;
    }
    // While paging, the direction and the target follow the pointer, so the repeat heads toward
    // where it now is.
    if (mIsScrolling) {
        const double thumbStart = mIsVertical ? mPartRects[PartThumb].y : mPartRects[PartThumb].x;
        mStepDelta = std::fabs(mStepDelta) * (p < thumbStart ? -1.0 : 1.0);
        mTargetPosition = p / length;
    }
    if (redraw)
        invalidate();
    return nullptr;
}

CError* CScrollerBar::onMouseRelease(CAttrMap& args) {
    if (CError* error = runCommand(CString("mouse-release"), &args))
        return traceError(error, getFullName());
    mIsPressed = false;
    // After an endless drag the pointer reappears on the part it dragged.
    if (mDrag.isCursorHidden() && mDragPart != PartNone)
        mDrag.setOriginAtRectCenter(mPartRects[mDragPart]);
    mDragPart = PartNone;
    if (argBool(args, "is-pan")) {
        mHoverPart = PartNone;
        invalidate();
    }
    mDrag.stop();
    // Releasing ends paging as well as the drag.
    mIsScrolling = false;
    return nullptr;
}

CError* CScrollerBar::onMouseReleaseR(CAttrMap& args) {
    if (CError* error = runCommand(CString("mouse-release-r"), &args))
        return traceError(error, getFullName());
    // Unlike the left release, this does not stop paging, and it sets the origin for every non-pan
    // drag.
    if (mDragPart != PartNone) {
        if (argBool(args, "is-pan")) {
            mHoverPart = PartNone;
            invalidate();
        } else {
            mDrag.setOriginAtRectCenter(mPartRects[mDragPart]);
        }
        mDragPart = PartNone;
    }
    mDrag.stop();
    return nullptr;
}

CError* CScrollerBar::onMouseExit() {
    if (mHoverPart != PartNone) {
        mHoverPart = PartNone;
        invalidate();
    }
    // Leaving the bar ends a drag-over drag, as a real press would.
    if (mIsDragOver) {
        endDrag();
        if (CView* view = mScrolledView.resolve())
            view->invalidate();
        mIsDragOver = false;
    }
    return nullptr;
}

CError* CScrollerBar::onMouseWheel(CAttrMap& args) {
    // The wheel is ignored during a drag.
    if (mDragPart != PartNone)
        return nullptr;
    if (mHoverPart != PartNone) {
        mHoverPart = PartNone;
        invalidate();
    }
    const double d = argReal(args, "delta");
    // On a resizeable bar the wheel zooms by 0.1 of the content per unit of delta.
    if (mIsResizeable) {
        if (CError* error = setRatio(Centered, mRatio + 0.1 * d, true))
            return traceError(error, getFullName());
    } else if (CView* view = mScrolledView.resolve()) {
        CViewArea* a = view->area();
        const double content = a != nullptr ? (mIsVertical ? a->totalRect().height : a->totalRect().width) : 0.0;
        // An empty content has nothing to scroll (and would divide by 0).
        if (content >= 0.1) {
            // A view that does not scroll counts as fully shown. Content 1000 with 250 shown and d
            // = 1 moves the offset by -0.125, half the visible window.
            double shown = content;
            if (a->isScrollable())
                shown = mIsVertical ? a->value(CViewArea::vHeight) - a->value(CViewArea::vScrollerHeight)
                                    : a->value(CViewArea::vWidth) - a->value(CViewArea::vScrollerWidth);
            if (CError* error = setOffset(mOffset - 0.5 * (shown / content) * d, true, true))
                return traceError(error, getFullName());
        }
    }
    // The move handler is run again so hover matches the new layout.
    return traceError(onMouseMove(args), getFullName());
}

} // namespace tal
