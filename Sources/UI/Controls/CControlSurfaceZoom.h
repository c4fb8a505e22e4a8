#pragma once
#include "Core/CTarget.h"
#include "UI/CAreaRect.h"

namespace tal {

class CControlSurfaceBase;
class CDragInfo;
class CError;
class CView;

// The curve editor's view of the display's scroll state: zooming to a dragged rectangle, the zoom
// reset, panning by pointer motion, following the selection (auto-scroll), and copying the
// frequency under the pointer to the clipboard with a short-lived notification. The zoom lives in
// the scroll state (offset and visible ratio) of views that contain the surface: the horizontal
// one named by the surface's attribute "scroller-base-view-x", the vertical one of zoom and pan
// by "scroller-base-view-y-alt" and that of the auto-scroll by "scroller-base-view-y"; a view that
// does not resolve leaves its axis alone. Embedded in the surface, which it points at without
// owning. UI thread only.
class CControlSurfaceZoom {
public:
    CControlSurfaceZoom() = default;
    CControlSurfaceZoom(const CControlSurfaceZoom&) = delete;
    CControlSurfaceZoom& operator=(const CControlSurfaceZoom&) = delete;
    ~CControlSurfaceZoom();

    // The surface and the drag that carries a pan; neither is owned.
    void setOwner(CControlSurfaceBase* owner, CDragInfo* pointDrag) noexcept {
        mOwner = owner;
        mPointDrag = pointDrag;
    }
    // Binds the two scroll views to the surface's attributes (looked up at each use).
    void bindScrollers();
    // Binds the label shown beside a zoom rectangle (attribute "zoom-in-label"; required).
    void bindZoomInLabel();

    // --- zoom ---
    // Remembers the corner where a zoom rectangle starts (surface pixels).
    void setZoomStart(double x, double y) noexcept;
    // Zooms both axes to the rectangle from the start to (ex, ey), both given as fractions of the
    // plot (clamped to 0..1). A rectangle whose diagonal is below 10 pixels does nothing; one
    // narrower than a view's minimum ratio grows about its centre; one reaching past an end is
    // shifted inside. The first failing attribute write is returned.
    [[nodiscard]] CError* applyZoomRect(double ex, double ey);
    // Shows the whole content on both axes and stops following the selection.
    [[nodiscard]] CError* resetZoom();
    // The zoom label beside the rectangle being dragged (surface pixels): hidden while the
    // rectangle is too small to zoom, else placed at its top-left corner.
    [[nodiscard]] CError* placeZoomInLabel(const CAreaRect& rect);
    [[nodiscard]] CError* hideZoomInLabel();

    // --- pan ---
    // Starts the pan drag on the surface (cursor hidden and put back at the end).
    [[nodiscard]] CError* startPan();
    // Moves both scroll positions by (dx, dy) fractions of the plot, kept inside the content.
    [[nodiscard]] CError* panBy(double dx, double dy);
    // One pan move: the drag's last step divided by the plot size.
    [[nodiscard]] CError* panByLastStep();

    // --- following the selection ---
    // The scroll targets start at the views' present offsets and the views follow them.
    void syncScrollTargets();
    // Moves the targets so that the normalised position (x, y) lies at least 20 pixels inside the
    // visible part of the views; isFirst starts from the views' present offsets.
    void scrollToShow(bool isFirst, double x, double y);
    // Moves each view 15 % of the way to its target; once neither moves, the following stops.
    [[nodiscard]] CError* applyScrollTargets();
    double scrollTarget(bool isX) const noexcept { return isX ? mScrollTargetX : mScrollTargetY; }

    // --- frequency copy ---
    // The frequency at pixel x of the surface through the current layer's x range (not clamped to
    // it); 1.0 without a range.
    double frequencyAtPixel(double x);
    // Copies the frequency at pixel x of the surface as text with two decimals to the clipboard and shows
    // the notification "freq-notify" (tag: attribute "freq-notify-tag", under the object named by
    // "freq-notify-parent"), replacing an earlier one; its child "timer" removes it. A frequency
    // that is not a finite number copies and shows nothing.
    [[nodiscard]] CError* copyFrequencyAt(double x);
    // The notification's timer ran out: the notification goes.
    [[nodiscard]] CError* onFreqNotifyTimer();

    // --- state ---
    CView* scrollerX() { return mScrollerX.owner != nullptr ? mScrollerX.resolve() : nullptr; }
    CView* scrollerYAlt() { return mScrollerYAlt.owner != nullptr ? mScrollerYAlt.resolve() : nullptr; }
    CView* scrollerY() { return mScrollerY.owner != nullptr ? mScrollerY.resolve() : nullptr; }
    CObject* freqNotify() const noexcept { return mFreqNotify; }
    const double* zoomStart() const noexcept { return mZoomStart; }
    // The auto-scroll follows the selection while set.
    bool isFollowingScroll = false;

private:
    // Zooms one axis of view to the span from a to b (fractions of the plot).
    [[nodiscard]] CError* zoomAxis(CView* view, bool isX, double a, double b);
    // Moves one axis of view by d, kept inside the content.
    [[nodiscard]] CError* panAxis(CView* view, bool isX, double d);

    CControlSurfaceBase* mOwner = nullptr;   // not owned: the surface embeds this record
    CDragInfo* mPointDrag = nullptr;         // not owned: the surface's point drag
    CTarget<CView> mScrollerX;
    CTarget<CView> mScrollerYAlt;
    CTarget<CView> mScrollerY;
    CTarget<CView> mZoomInLabel;
    CTarget<CObject> mFreqNotifyTimer;
    CObject* mFreqNotify = nullptr;          // not owned: a child of the notification parent
    double mZoomStart[2] = {0.0, 0.0};
    double mScrollTargetX = 0.0;
    double mScrollTargetY = 0.0;
};

} // namespace tal
