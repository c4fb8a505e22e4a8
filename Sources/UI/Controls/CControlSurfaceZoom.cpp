/*
 * Turns pointer gestures on the curve editor into writes of the offset and ratio attributes of the
 * scroll views found through the surface's attributes, and reads those views' scroll state back
 * through axisState. Zoom and pan use the horizontal view and the alternate vertical view.
 * Following the selection uses the horizontal view and the plain vertical one: scrollToShow moves
 * the targets, and applyScrollTargets eases the views towards them on each call. Zoom, pan and
 * follow writes keep offset plus ratio at most 1. The frequency copy maps a pixel through the
 * current layer's x range, puts the result on the clipboard and replaces any earlier notification
 * and its timer link.
 */
#include "UI/Controls/CControlSurfaceZoom.h"

#include "Core/CError.h"
#include "Core/NumberText.h"
#include "Core/Numeric.h"
#include "Platform/ClipboardText.h"
#include "UI/CDragInfo.h"
#include "UI/CMinMax.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceBase.h"

#include <algorithm>
#include <cmath>

namespace tal {

namespace {

// A zoom rectangle needs a diagonal of this many pixels.
constexpr double kMinZoomDiagonal = 10.0;

// The scroll state of one axis of a view: a view whose area does not scroll shows all of it.
struct CAxisState {
    // offset is the fraction of the content before the visible part and ratio the visible
    // fraction; a minRatio of 0 puts no lower bound on a zoom.
    double offset = 0.0;
    double ratio = 1.0;
    double minRatio = 0.0;
};

CAxisState axisState(const CView& view, bool isX) {
    CAxisState state;
    const CViewArea* area = view.area();
    // Without an area, or with one that does not scroll, the defaults stand: offset 0 and ratio 1,
    // which pin any pan at offset 0.
    if (area == nullptr || !area->isScrollable())
        return state;
    state.offset = area->value(isX ? CViewArea::vOffsetX : CViewArea::vOffsetY);
    state.ratio = area->value(isX ? CViewArea::vRatioX : CViewArea::vRatioY);
    state.minRatio = isX ? area->minRatioX() : area->minRatioY();
    return state;
}

} // namespace

CControlSurfaceZoom::~CControlSurfaceZoom() {
    // The notification belongs to its parent and may outlive the surface; only the link goes.
    mFreqNotifyTimer.reset();
    mZoomInLabel.reset();
    mScrollerY.reset();
    mScrollerYAlt.reset();
    mScrollerX.reset();
}

void CControlSurfaceZoom::bindScrollers() {
    // The X view and the alternate Y view serve zoom and pan; the plain Y view serves only the
    // selection following.
    mScrollerX.init(mOwner, CString(), CString(), mOwner, CString("scroller-base-view-x"));
    mScrollerYAlt.init(mOwner, CString(), CString(), mOwner, CString("scroller-base-view-y-alt"));
    mScrollerY.init(mOwner, CString(), CString(), mOwner, CString("scroller-base-view-y"));
}

void CControlSurfaceZoom::bindZoomInLabel() {
    mZoomInLabel.init(mOwner, CString(), CString(), mOwner, CString("zoom-in-label"));
    mZoomInLabel.isRequired = true;
}

CError* CControlSurfaceZoom::placeZoomInLabel(const CAreaRect& rect) {
    CView* label = mZoomInLabel.owner != nullptr ? mZoomInLabel.resolve() : nullptr;
    if (label == nullptr)
        return nullptr;
    // Only the width is measured, as the diagonal of a square: width 7 gives about 9.9 and hides
    // the label, while width 7.1 gives about 10.04 and shows it.
    const bool hidden = std::sqrt(2.0 * rect.width * rect.width) < kMinZoomDiagonal;
    if (CError* error = label->setIntAttr(CString("is-hidden"), hidden ? 1 : 0, true))
        return traceError(error, mOwner->getFullName());
    if (!hidden && label->area() != nullptr) {
        // The label sits 4 scaled pixels right of the corner and 1 scaled pixel below it, e.g. 8
        // and 2 pixels at window scale 2.
        const double scale = label->area()->windowScale();
        label->area()->setOuterBorderLeft(rect.x + 4.0 * scale);
        label->area()->setOuterBorderTop(rect.y + scale);
    }
    return nullptr;
}

CError* CControlSurfaceZoom::hideZoomInLabel() {
    CView* label = mZoomInLabel.owner != nullptr ? mZoomInLabel.resolve() : nullptr;
    if (label == nullptr)
        return nullptr;
    return traceError(label->setIntAttr(CString("is-hidden"), 1, true), mOwner->getFullName());
}

void CControlSurfaceZoom::setZoomStart(double x, double y) noexcept {
    const CAreaRect& plot = mOwner->mPlotRect;
    // Stored as fractions of the plot so that applyZoomRect can compare it with an end given in
    // fractions; the clamping waits until then.
    mZoomStart[0] = x / plot.width;
    mZoomStart[1] = y / plot.height;
}

CError* CControlSurfaceZoom::applyZoomRect(double ex, double ey) {
    const double sx = std::clamp(mZoomStart[0], 0.0, 1.0), sy = std::clamp(mZoomStart[1], 0.0, 1.0);
    ex = std::clamp(ex, 0.0, 1.0);
    ey = std::clamp(ey, 0.0, 1.0);
    const CAreaRect& plot = mOwner->mPlotRect;
    // A rectangle of exactly the minimum counts, whatever the rounding of its fractions.
    if (std::hypot((ex - sx) * plot.width, (ey - sy) * plot.height) < kMinZoomDiagonal - 1e-9)
        return nullptr;
    // X is written before Y; a failing X write returns at once and leaves the Y view unchanged.
    if (CView* view = scrollerX())
        if (CError* error = zoomAxis(view, true, sx, ex))
            return traceError(error, mOwner->getFullName());
    if (CView* view = scrollerYAlt())
        if (CError* error = zoomAxis(view, false, sy, ey))
            return traceError(error, mOwner->getFullName());
    return nullptr;
}

CError* CControlSurfaceZoom::zoomAxis(CView* view, bool isX, double a, double b) {
    // Example: a 0.45 and b 0.4 give left 0.4 and width 0.05; with minRatio 0.1, left becomes
    // 0.375 and width 0.1, so the centre stays at 0.425.
    double left = std::min(a, b), width = std::abs(b - a);
    const CAxisState state = axisState(*view, isX);
    if (state.minRatio > width) {   // grows about its centre to the smallest span the view shows
        left += (width - state.minRatio) / 2.0;
        width = state.minRatio;
    }
    // The ratio is written before the offset, and a failing ratio write leaves the offset as it
    // was.
    if (CError* error = view->setDoubleAttr(CString(isX ? "ratio-x" : "ratio-y"), width, true))
        return error;
    // The offset is then kept inside the content: left 0.95 with width 0.1 becomes 0.9, and a
    // negative left becomes 0.
    double offset = std::max(0.0, left);
    if (offset + width > 1.0)
        offset = 1.0 - width;
    return view->setDoubleAttr(CString(isX ? "offset-x" : "offset-y"), offset, true);
}

CError* CControlSurfaceZoom::resetZoom() {
    for (const bool isX : {true, false}) {
        CView* view = isX ? scrollerX() : scrollerYAlt();
        if (view == nullptr)
            continue;
        if (CError* error = view->setDoubleAttr(CString(isX ? "offset-x" : "offset-y"), 0.0, true))
            return traceError(error, mOwner->getFullName());
        if (CError* error = view->setDoubleAttr(CString(isX ? "ratio-x" : "ratio-y"), 1.0, true))
            return traceError(error, mOwner->getFullName());
    }
    // Reached only when every write succeeded; an early error leaves the following flag as it was.
    isFollowingScroll = false;
    return nullptr;
}

CError* CControlSurfaceZoom::startPan() {
    const CLayerRecord* current = mOwner->currentLayerRecord();
    // Axis 1 is passed for a vertical current layer and 0 otherwise, including when there is no
    // current layer.
    const std::uint8_t axis = current != nullptr && current->isVertical ? 1 : 0;
    return traceError(mPointDrag->start(mOwner, nullptr, axis, true, true), mOwner->getFullName());
}

CError* CControlSurfaceZoom::panBy(double dx, double dy) {
    if (CView* view = scrollerX())
        if (CError* error = panAxis(view, true, dx))
            return traceError(error, mOwner->getFullName());
    if (CView* view = scrollerYAlt())
        if (CError* error = panAxis(view, false, dy))
            return traceError(error, mOwner->getFullName());
    return nullptr;
}

CError* CControlSurfaceZoom::panByLastStep() {
    // Point 0 of the drag must exist. Example: stepX 5 with valueScale 2 on a 500-pixel plot pans
    // x by 0.02.
    const CDragPoint& first = *mPointDrag->point(0);
    const CAreaRect& plot = mOwner->mPlotRect;
    const double scale = mPointDrag->valueScale;
    return panBy(first.stepX * scale / plot.width, first.stepY * scale / plot.height);
}

CError* CControlSurfaceZoom::panAxis(CView* view, bool isX, double d) {
    const CAxisState state = axisState(*view, isX);
    // With ratio 0.3 and offset 0.65, a d of 0.1 would give 0.75 and is cut to 0.7, the last
    // offset that still shows the end.
    double offset = std::max(0.0, state.offset + d);
    if (offset + state.ratio > 1.0)
        offset = 1.0 - state.ratio;
    return view->setDoubleAttr(CString(isX ? "offset-x" : "offset-y"), offset, true);
}

void CControlSurfaceZoom::syncScrollTargets() {
    CView* x = scrollerX();
    // Y follows the plain vertical view, not the alternate one that zoom and pan move; a missing
    // view starts its target at 0.
    CView* y = scrollerY();
    mScrollTargetX = x != nullptr ? axisState(*x, true).offset : 0.0;
    mScrollTargetY = y != nullptr ? axisState(*y, false).offset : 0.0;
    isFollowingScroll = true;
}

void CControlSurfaceZoom::scrollToShow(bool isFirst, double x, double y) {
    // Kept this many pixels inside the visible part.
    constexpr double kMargin = 20.0;
    for (const bool isX : {true, false}) {
        CView* view = isX ? scrollerX() : scrollerY();
        if (view == nullptr || view->area() == nullptr)
            continue;
        const CAxisState state = axisState(*view, isX);
        double& target = isX ? mScrollTargetX : mScrollTargetY;
        // Later calls continue from the stored target, so several moves build on each other rather
        // than on the view, which applyScrollTargets moves only gradually.
        double current = isFirst ? state.offset : target;
        const CAreaRect& rect = view->area()->totalRect();
        const double size = isX ? rect.width : rect.height;
        if (size < 0.1)
            continue;
        // y is flipped, so y = 1 lies at the start of the view. Example: size 1000, ratio 0.5,
        // current 0 and x 0.6 give pos 600, beyond 480, so current becomes 620 / 1000 - 0.5 =
        // 0.12.
        const double pos = (isX ? x : 1.0 - y) * size;
        if (pos > (current + state.ratio) * size - kMargin)
            current = (pos + kMargin) / size - state.ratio;
        else if (pos < current * size + kMargin)
            current = (pos - kMargin) / size;
        else
            continue;
        // A position already 20 pixels inside leaves the target untouched; a moved target is
        // clamped to 0 .. 1 - ratio.
        current = std::max(0.0, current);
        if (current + state.ratio > 1.0)
            current = 1.0 - state.ratio;
        target = current;
    }
}

CError* CControlSurfaceZoom::applyScrollTargets() {
    bool changed = false;
    for (const bool isX : {true, false}) {
        CView* view = isX ? scrollerX() : scrollerY();
        if (view == nullptr)
            continue;
        const CAxisState state = axisState(*view, isX);
        // Eases 15 % of the remaining distance per call: offset 0 towards target 0.12 gives 0.018,
        // then 0.0333, and so on.
        double offset = 0.85 * state.offset + 0.15 * (isX ? mScrollTargetX : mScrollTargetY);
        if (offset + state.ratio > 1.0)
            offset = 1.0 - state.ratio;
        const char* name = isX ? "offset-x" : "offset-y";
        const double present = isX ? view->getDoubleAttr("offset-x") : view->getDoubleAttr("offset-y");
        // An offset that nearly equals the present one is not written and counts as no move; once
        // neither axis moves, the following flag drops.
        if (nearlyEqualTight(offset, present))
            continue;
        if (CError* error = view->setDoubleAttr(CString(name), offset, true))
            return traceError(error, mOwner->getFullName());
        changed = true;
    }
    if (!changed)
        isFollowingScroll = false;
    return nullptr;
}

double CControlSurfaceZoom::frequencyAtPixel(double x) {
    CLayerRecord* current = mOwner->currentLayerRecord();
    CMinMax* range = current != nullptr && current->minMaxX.owner != nullptr ? current->minMaxX.resolve() : nullptr;
    if (range == nullptr)
        return 1.0;
    const double lo = range->min(), hi = range->max(), power = range->power();
    // A log range needs positive bounds; otherwise the low bound is returned for every pixel.
    if (range->isLog() && (lo <= 0.0 || hi <= 0.0))
        return lo;
    const CAreaRect& plot = mOwner->mPlotRect;
    // Pixel plot.x maps to t = 0 and plot.x + width - 1 maps to t = 1; a plot narrower than 1.1
    // divides by 0.1. Pixels outside the plot give a t outside 0..1.
    double t = (x - plot.x) / (std::max(1.1, plot.width) - 1.0);
    if (std::abs(power - 1.0) > kDoubleEpsilon * (std::abs(power) + 1.0))
        t = std::pow(t, 1.0 / power);
    // A log range interpolates the logarithm: lo 20, hi 20000 and t 0.5 give 20 * sqrt(1000),
    // about 632.5.
    return range->isLog() ? std::exp(std::log(lo) + std::log(hi / lo) * t) : lo + (hi - lo) * t;
}

CError* CControlSurfaceZoom::copyFrequencyAt(double x) {
    CControlSurfaceBase& s = *mOwner;
    const double hundredths = frequencyAtPixel(x) * 100.0;
    // A pointer beside the plot on a range with a power can give no number: nothing to copy.
    if (!std::isfinite(hundredths) || std::abs(hundredths) > 9.0e18)
        return nullptr;
    CString text;
    // The 9e18 limit keeps llround inside the 64-bit range. For example, 632.456 Hz gives 63246
    // hundredths, formatted with two decimals.
    formatFixedPoint(text, std::llround(hundredths), 2);
    // The clipboard is written before the notification, so a failure below still leaves the text
    // copied.
    setClipboardText(text);

    CObject* parent = nullptr;
    if (CError* error = s.findObjectByAttr(parent, CString("freq-notify-parent"), true))
        return traceError(error, s.getFullName());
    // An earlier notification is released and the timer link dropped before the new one is made,
    // so a quick second copy replaces the first rather than adding another.
    if (mFreqNotify != nullptr) {
        mFreqNotify->releaseBridged();
        mFreqNotify = nullptr;
    }
    mFreqNotifyTimer.reset();
    if (CError* error =
            parent->createChild(mFreqNotify, s.getTextAttr("freq-notify-tag"), CString("freq-notify"), true, nullptr,
                                nullptr))
        return traceError(error, s.getFullName());
    CString timerPath = mFreqNotify->getFullName();
    timerPath.append(".timer");
    // The timer is found by path as the new notification's child "timer", and its tick event is
    // passed on as freq-notify-timer.
    mFreqNotifyTimer.init(&s, timerPath, CString(), &s, CString());
    mFreqNotifyTimer.isRequired = true;
    mFreqNotifyTimer.listenEvent(CString("tick"), CString("freq-notify-timer"));
    return nullptr;
}

CError* CControlSurfaceZoom::onFreqNotifyTimer() {
    if (mFreqNotify != nullptr) {
        // Only the notification goes; the timer link stays until the next copy or the destructor
        // resets it.
        mFreqNotify->releaseBridged();
        mFreqNotify = nullptr;
    }
    return nullptr;
}

} // namespace tal
