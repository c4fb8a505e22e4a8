/*
 * Turns pointer motion into new control point values while the user drags. startPointDrag picks
 * what is grabbed and calls setupDragLimits, which records each selected point's start and the
 * limits that keep the selection's box in the plot. Each move then goes through applyPointDrag,
 * which rebuilds every selected point from its recorded start plus the offset pointDrag reports;
 * the first move that passes one pixel runs beginMove. The bandwidth and dyn drags share
 * startFieldDrag and dragField, each with its own CDragInfo and start list. drawFreehand sets
 * values where the pointer's path crosses points. The state lives in these fields and in the
 * owner's members, and dragStarts is indexed like the selection, so startPointDrag must come
 * before applyPointDrag.
 */
#include "UI/Controls/CControlSurfaceDrag.h"

#include "Core/CError.h"
#include "Core/Numeric.h"
#include "UI/CInputState.h"
#include "UI/CMinMax.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceBase.h"

#include <algorithm>
#include <cmath>

namespace tal {

namespace {

// Two values are equal within this relative tolerance.
constexpr double kFar = 1e10;

// A reference counts as set only when both its layer and its point differ from -1.
bool isSet(const CControlPointRef& ref) noexcept { return ref.layer != -1 && ref.point != -1; }

// v clamped to 0..1 and then into [lo, hi] (below lo gives lo, else the smaller of v and hi).
double clampToRange(double v, double lo, double hi) noexcept {
    // Example: v = 1.3, lo = 0.2, hi = 0.8 gives 1.0, then 0.8. v = -0.5 gives 0.0, which is below
    // lo, so 0.2. When lo > hi the result is lo.
    v = std::clamp(v, 0.0, 1.0);
    return v < lo ? lo : std::min(v, hi);
}

} // namespace

// pointDrag.start reads its origin from the input state's drag mouse position. The position is
// moved to the press for the call and then put back, so a drag that begins after the pointer has
// already moved still measures from the press.
CError* CControlSurfaceDrag::startPointDrag(const CControlPointRef* ref, double x, double y, double pressX,
                                            double pressY) {
    CControlSurfaceBase& s = *mOwner;
    pressPos[0] = pressX;
    pressPos[1] = pressY;
    // The drag's origin is the press position: the stored mouse position is moved there for the start.
    CInputState* input = s.getInputState();
    // The press-minus-pointer difference is in surface pixels and is divided into the input's
    // units. For example, a 4 px difference at ratio 2 moves the stored position by 2. A missing
    // area or a ratio that is not positive counts as 1.
    const double pixelRatio = s.area() != nullptr && s.area()->pixelRatio() > 0.0 ? s.area()->pixelRatio() : 1.0;
    // The values are saved before the shift, so the restore below undoes it even though start has
    // read the shifted position.
    const double saved[2] = {input != nullptr ? input->dragMouseX : 0.0, input != nullptr ? input->dragMouseY : 0.0};
    if (input != nullptr) {
        input->dragMouseX += (pressX - x) / pixelRatio;
        input->dragMouseY += (pressY - y) / pixelRatio;
    }
    const CLayerRecord* current = s.currentLayerRecord();
    // The third argument is 1 only when the current layer is vertical.
    CError* error = pointDrag.start(&s, nullptr, current != nullptr && current->isVertical ? 1 : 0, true, false);
    if (input != nullptr) {
        input->dragMouseX = saved[0];
        input->dragMouseY = saved[1];
    }
    // On failure the input position is already restored, and no grab or selection state has been
    // touched.
    if (error != nullptr)
        return traceError(error, s.getFullName());
    isSegmentPairChanged = false;
    isDragMoving = false;

    // The grab is chosen in priority order: the running sweep's point, then the given ref, then a
    // point under the pointer, then a segment. Each point grab clears dragSegment.
    if (s.mIsSweepRunning) {
        s.mDragPoint = s.mSweepPoint;
        dragSegment = -1;
    } else if (ref != nullptr) {
        s.mDragPoint = *ref;
        dragSegment = -1;
    } else if (const std::int32_t i = s.findPointAt(true, false, false, x, y, kFar); i >= 0) {
        const CPointDisplay& d = s.mPointDisplay[static_cast<std::size_t>(i)];
        s.mDragPoint = {d.layer, d.point};
        dragSegment = -1;
    } else {
        s.mDragPoint = {};
        dragSegment = s.findSegmentAt(true, x, y);
        // A miss or an index outside mSegments leaves no segment grabbed and the fraction at 0.
        if (dragSegment < 0 || dragSegment >= static_cast<std::int32_t>(s.mSegments.size())) {
            dragSegment = -1;
            dragSegmentFraction = 0.0;
        } else {
            double out[2];
            double length = 0.0;
            // Only the fraction along the segment is kept. out and length are filled but not used.
            dragSegmentFraction = s.projectOnSegment(s.mSegments[static_cast<std::size_t>(dragSegment)], out, x, y, length);
        }
    }

    // The pointer offset from the focus point is kept only when the grab came from the press
    // itself. A given ref or a running sweep gets a zero offset.
    setupDragLimits(ref == nullptr && !s.mIsSweepRunning);

    // Scale mode: the selected point farthest from the middle line anchors the scaling; the
    // direction says whether moving towards the line shrinks or grows the distances.
    scaleAnchor = {};
    const std::vector<CControlPointRef>* selected = s.mSelection != nullptr ? &s.mSelection->selected : nullptr;
    // Example: starts with y 0.7, 0.2 and 0.55 lie 0.2, 0.3 and 0.05 from the middle, so the
    // second point anchors and below is true. A point exactly on 0.5 can never anchor because its
    // distance is not above 0.
    if (isScaleMultiplePoints && !s.mIsSimpleXyParamMode && selected != nullptr && selected->size() >= 2) {
        double farthest = -1.0;
        std::size_t anchorAt = 0;
        for (std::size_t k = 0; k < selected->size() && k < dragStarts.size(); ++k) {
            const double d = std::fabs(dragStarts[k].second - 0.5);
            if (d > 0.0 && d > farthest) {
                farthest = d;
                anchorAt = k;
                scaleAnchor = (*selected)[k];
            }
        }
        const bool below = isSet(scaleAnchor) && dragStarts[anchorAt].second < 0.5;
        // The side compared with the anchor's is that of the pending current point when it is set,
        // else that of the current point.
        const CControlPointRef reference = isSet(s.mPendingCurrentPoint) ? s.mPendingCurrentPoint : s.mCurrentPoint;
        bool same = false;
        for (std::size_t k = 0; k < selected->size() && k < dragStarts.size(); ++k)
            if ((*selected)[k] == reference) {
                const double b = dragStarts[k].second;
                // A reference point on the middle line, within the relative epsilon, takes the
                // anchor's side.
                same = std::fabs(b - 0.5) <= kDoubleEpsilon * (std::fabs(b) + 0.5) ? below : b < 0.5;
                break;
            }
        // The direction is 1 when the reference lies on the anchor's side of the line, else -1. If
        // the reference is not in the selection, same stays false, so the direction depends only
        // on below.
        scaleDirection = same == below ? 1.0 : -1.0;
    }

    // The dragged points are a copy of the selection at the start, and an empty list when there is
    // no selection.
    s.mDraggedPoints = selected != nullptr ? *selected : std::vector<CControlPointRef>{};
    // A point drag is marked active only when an area drag is not under way.
    s.mIsPointDragActive = !s.mIsAreaDragActive;
    return nullptr;
}

// The selection's box is turned into pixel limits. Every point's dragSlot is rewritten, so this
// must run again whenever a selected point's start changes, as beginMove does.
void CControlSurfaceDrag::setupDragLimits(bool withOffset) {
    CControlSurfaceBase& s = *mOwner;
    double focus[2];
    // The offset is press minus focus pixel position; the release adds it back so the pointer
    // returns beside the point.
    if (withOffset && getFocusPointPosition(focus)) {
        pressOffset[0] = pressPos[0] - focus[0];
        pressOffset[1] = pressPos[1] - focus[1];
    } else {
        pressOffset[0] = pressOffset[1] = 0.0;
    }
    dragStarts.clear();
    // All slots go to 0 first, so points outside the selection never keep an index from an earlier
    // drag.
    for (const auto& record : s.mLayers)
        for (const auto& point : record->points)
            point->dragSlot = 0;

    double minX = 1.0, maxX = 0.0, minY = 1.0, maxY = 0.0;   // y here is 1 - y: downwards
    if (s.mSelection != nullptr)
        for (const CControlPointRef& ref : s.mSelection->selected) {
            // An entry is added even when the point is missing, so dragStarts[i] stays matched to
            // selection index i. No drag point is added for a missing point, which is why each
            // point stores its own slot.
            dragStarts.emplace_back(0.0, 0.0);
            CControlPoint* p = s.getPoint(ref);
            if (p == nullptr)
                continue;
            auto& start = dragStarts.back();
            start.first = std::clamp(p->x, 0.0, 1.0);
            // In glued mode the start comes from rawY, which may lie outside the visible range.
            start.second = s.mIsGluedStateValid ? s.clampPosition(p->rawY) : s.clampPosition(p->y);
            pointDrag.addPoint();
            // The slot is the index of the drag point just added.
            p->dragSlot = pointDrag.pointCount() - 1;
            minX = std::min(minX, start.first);
            maxX = std::max(maxX, start.first);
            // The y range is taken as 1 - y, because plot pixel y grows downward.
            minY = std::min(minY, 1.0 - start.second);
            maxY = std::max(maxY, 1.0 - start.second);
        }
    const CAreaRect& plot = s.mPlotRect;
    // Example: points with x 0.2 to 0.5 in a plot 200 px wide at x 10 give a box at x 50 that is
    // 60 px wide.
    const CAreaRect item{minX * plot.width + plot.x, minY * plot.height + plot.y, (maxX - minX) * plot.width,
                         (maxY - minY) * plot.height};
    CAreaRect bounds = plot;
    if (s.mIsGluedStateValid) {
        // In glued mode the points may leave the visible range up to the ends of the parameter's.
        const CLayerRecord* current = s.currentLayerRecord();
        CMinMax* range = current != nullptr && current->minMaxY.owner != nullptr
                             ? const_cast<CLayerRecord*>(current)->minMaxY.resolve()
                             : nullptr;
        // An empty range (max equal to min) is skipped, since the span would divide by zero.
        if (range != nullptr && current->paramY != nullptr && range->max() != range->min()) {
            const double lo = range->min(), span = range->max() - lo;
            // The parameter's display values at normalized 0 and 1 are placed as fractions of the
            // range. Example: a range 0..2 with display values -1 and 3 gives d0 = -0.5 and d1 =
            // 1.5, so the bounds are twice the plot's height and start half a height above it.
            const double d0 = (current->paramY->toDisplay(0, 0.0) - lo) / span;
            const double d1 = (current->paramY->toDisplay(0, 1.0) - lo) / span;
            bounds.y = d0 * plot.height;
            bounds.height = (d1 - d0) * plot.height;
        }
    }
    // The drag state's four limits are written for a single item: the selection's box is passed as
    // its top-left corner inside bounds shrunk by the box's size, so the whole box stays inside.
    const CAreaRect room{bounds.x, bounds.y, std::max(0.0, bounds.width - item.width),
                         std::max(0.0, bounds.height - item.height)};
    const CAreaRect corner{item.x, item.y, 0.0, 0.0};
    pointDrag.setLimitsFromRects(room, corner);
}

// Bounds v by minDistance from the previous and the next point on the chosen axis. The upper bound
// is applied last, so it wins when the neighbours are too close for both. Example: before 0.3,
// after 0.5, minDistance 0.05 and v 0.32 give 0.35.
double CControlSurfaceDrag::keepNeighbourDistance(double v, const CLayerRecord& layer, std::int32_t p, bool isY) {
    if (p > 0 && p - 1 < static_cast<std::int32_t>(layer.points.size())) {
        const CControlPoint& before = *layer.points[static_cast<std::size_t>(p - 1)];
        v = std::max(v, (isY ? before.y : before.x) + layer.minDistance);
    }
    // pointCount and the points vector are both checked, so a point index past either has no upper
    // neighbour.
    if (p + 1 < layer.pointCount && p + 1 < static_cast<std::int32_t>(layer.points.size())) {
        const CControlPoint& after = *layer.points[static_cast<std::size_t>(p + 1)];
        v = std::min(v, (isY ? after.y : after.x) - layer.minDistance);
    }
    return v;
}

CError* CControlSurfaceDrag::beginMove(bool& isLayerValid) {
    // isDragMoving is set before any check, so a move that finds no layer still keeps
    // applyPointDrag from calling this again during the gesture.
    isLayerValid = false;
    CControlSurfaceBase& s = *mOwner;
    isDragMoving = true;
    std::vector<CControlPointRef> selected = s.mSelection != nullptr ? s.mSelection->selected
                                                                       : std::vector<CControlPointRef>{};
    // Unset references are dropped so that toggleBand only sees real points. Its third argument is
    // true only for the last one.
    std::erase_if(selected, [](const CControlPointRef& ref) { return !isSet(ref); });
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const CControlPointRef& ref = selected[i];
        bool gluedOn = false;
        if (CError* error = s.toggleBand(ref, true, i + 1 == selected.size(), gluedOn))
            return traceError(error, s.getFullName());
        CLayerRecord* record = s.layer(ref.layer);
        CControlPoint* p = s.getPoint(ref);
        if (gluedOn && s.mIsGluedStateValid && record != nullptr && record->paramY != nullptr && p != nullptr) {
            // A band switched back on in glued mode starts again from the middle of its range.
            s.mUndoCollector.addParam(record->paramY);
            CUIParamValue middle;
            middle[0] = 0.5;
            record->paramY->setNormalizedValue(ref.point, -1, middle);
            p->y = p->rawY = 0.5;
            // The limits and starts are recorded again because this point now starts from 0.5.
            setupDragLimits(true);
            s.markPointChanged(ref);
        }
    }
    // The layer whose bindings are collected is the grabbed segment's start layer, or else the
    // drag point's layer.
    std::int32_t grabbedLayer = -1;
    if (dragSegment >= 0 && dragSegment < static_cast<std::int32_t>(s.mSegments.size()))
        grabbedLayer = s.mSegments[static_cast<std::size_t>(dragSegment)].start.layer;
    else
        grabbedLayer = s.mDragPoint.layer;
    CLayerRecord* record = s.layer(grabbedLayer);
    // isLayerValid stays false with no layer, and applyPointDrag then moves nothing this time.
    if (record == nullptr)
        return nullptr;
    isLayerValid = true;
    gestureParams.clear();
    // Each existing binding of the grabbed layer is listed for the gesture and added to the undo
    // collector, so the release's commit takes them in.
    for (CUIParam* param : {record->paramXy, record->paramX, record->paramY, record->paramBw, record->paramDyn})
        if (param != nullptr) {
            gestureParams.push_back(param);
            s.mUndoCollector.addParam(param);
        }
    return nullptr;
}

CError* CControlSurfaceDrag::applyPointDrag(bool mirror, bool fine) {
    CControlSurfaceBase& s = *mOwner;
    const CAreaRect& plot = s.mPlotRect;
    // A plot under one pixel in either direction is skipped, since every offset below is divided
    // by its size.
    if (plot.width < 1.0 || plot.height < 1.0)
        return nullptr;
    const std::vector<CControlPointRef> selected = s.mSelection != nullptr ? s.mSelection->selected
                                                                             : std::vector<CControlPointRef>{};
    // Glued mode slows horizontal motion down where the curve is steep.
    if (s.mIsGluedStateValid)
        if (const CControlPoint* current = s.getPoint(s.mCurrentPoint))
            for (const CControlPointRef& ref : selected)
                if (const CControlPoint* p = s.getPoint(ref); p != nullptr && p->dragSlot < pointDrag.pointCount()) {
                    // The gains are set before update on every move, so update applies them to
                    // this step.
                    pointDrag.point(p->dragSlot)->gainX = current->gluedWeight;
                    pointDrag.point(p->dragSlot)->gainY = 1.0;
                }
    pointDrag.update(fine, false);
    // Until the pointer is a pixel from the origin nothing moves. A plain click therefore changes
    // no value and does not run beginMove.
    if (pointDrag.getDistanceFromOrigin() < 1.0)
        return nullptr;
    pointDrag.wrapCursor();

    if (!isDragMoving && (isSet(s.mDragPoint) || dragSegment >= 0)) {
        bool isLayerValid = false;
        if (CError* error = beginMove(isLayerValid))
            return traceError(error, s.getFullName());
        if (!isLayerValid)
            return nullptr;
    }

    const double scale = pointDrag.valueScale;
    const CDragPoint& first = *pointDrag.point(0);
    // One vertical step, from the first drag point and in plot fractions, applies to every point.
    // It is subtracted below because plot y grows downward while values grow upward.
    const double dy = scale * first.positionY / plot.height;
    const bool isScaleMode = isScaleMultiplePoints && !s.mIsSimpleXyParamMode && selected.size() > 1;
    double g = 1.0;
    if (isScaleMode)
        for (std::size_t k = 0; k < selected.size() && k < dragStarts.size(); ++k)
            if (selected[k] == scaleAnchor && s.getPoint(scaleAnchor) != nullptr) {
                const double h = dragStarts[k].second - 0.5;
                if (std::fabs(h) > kDoubleEpsilon * std::fabs(h))
                    g = (h - first.freeTotalY * scale / plot.height * scaleDirection) / h;
                break;
            }

    std::vector<std::int32_t> segmentLayers;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const CControlPointRef& ref = selected[i];
        CControlPoint* p = s.getPoint(ref);
        CLayerRecord* record = s.layer(ref.layer);
        if (p == nullptr || record == nullptr)
            continue;
        const bool isSweepLayer = s.mIsSweepRunning && ref.layer == s.mSweepPoint.layer;
        bool fixedX = p->isFixedX;
        // In simple xy mode the first and last points keep their x unless they belong to the
        // sweep's layer.
        if (s.mIsSimpleXyParamMode && !isSweepLayer && (ref.point == 0 || ref.point + 1 == record->pointCount))
            fixedX = true;
        if (!fixedX) {
            // Only glued mode reads each point's own slot, which carries its gain. Other modes all
            // follow slot 0, and the slot is capped at the last drag point.
            const std::int32_t slot = s.mIsGluedStateValid ? p->dragSlot : 0;
            double x = i < dragStarts.size()
                           ? scale * pointDrag.point(std::min(slot, pointDrag.pointCount() - 1))->positionX / plot.width +
                                 dragStarts[i].first
                           : p->x;
            if (s.mIsSimpleXyParamMode && !s.mIsSweepRunning && record->pointCount > 0) {
                // Inner points stay 0.001 inside the first and last points' x, so they cannot
                // reach or pass the fixed ends.
                x = std::max(x, record->pointRecord(0)->x + 0.001);
                x = std::min(x, record->pointRecord(record->pointCount - 1)->x - 0.001);
            }
            if (record->minDistance > 0.0 && !record->isVertical)
                x = keepNeighbourDistance(x, *record, ref.point, false);
            // x is held inside the layer's display range for the normalized values 0 and 1.
            x = clampToRange(x, s.valueToDisplay(false, ref.layer, 0.0), s.valueToDisplay(false, ref.layer, 1.0));
            p->x = p->rawX = x;
            // Glued points are updated after every x change, before the next selected point is
            // handled.
            if (CError* error = s.updateGluedPoints())
                return traceError(error, s.getFullName());
            s.markPointChanged(ref);
        }
        if (!p->isFixedY) {
            double y = p->y;
            if (i < dragStarts.size())
                y = isScaleMode ? (dragStarts[i].second - 0.5) * g + 0.5 : dragStarts[i].second - dy;
            if (record->minDistance > 0.0 && record->isVertical)
                y = keepNeighbourDistance(y, *record, ref.point, true);
            // Only outside glued mode is y clamped, which lets glued points use the wider bounds
            // set up in setupDragLimits.
            if (!s.mIsGluedStateValid)
                y = clampToRange(s.clampPosition(y), s.valueToDisplay(true, ref.layer, 0.0),
                                 s.valueToDisplay(true, ref.layer, 1.0));
            p->y = p->rawY = y;
            s.markPointChanged(ref);
        }
        if (mirror) {
            // The same point of the linked layer moves by the opposite amount.
            const std::int32_t linked = s.findLayerByName(record->linkedLayerName);
            // The mirror uses slot 0's per-move step, not the total offset. The linked layer's
            // point with the same index is queued to move by its negation.
            const CDragPoint& slot = *pointDrag.point(0);
            if (linked >= 0)
                s.queueMove({linked, ref.point}, -slot.stepX * scale / plot.width, -(scale * slot.stepY / plot.height),
                        !p->isFixedX, !p->isFixedY);
        }
        // Each layer that drags segments is listed once, however many of its points are selected.
        if (record->isDragSegments &&
            std::find(segmentLayers.begin(), segmentLayers.end(), ref.layer) == segmentLayers.end())
            segmentLayers.push_back(ref.layer);
    }

    // The layers to reorder are the resend layers, then any layer in mResendPoints that is not yet
    // listed, so each is reordered only once.
    std::vector<std::int32_t> ordered = s.mResendLayers;
    for (const auto& [index, points] : s.mResendPoints)
        if (std::find(ordered.begin(), ordered.end(), index) == ordered.end())
            ordered.push_back(index);
    for (std::int32_t index : ordered)
        s.updatePointOrder(index);
    s.syncScrollTargets();
    // Simple xy segment layers are sent at once, not on the next update timer tick.
    if (s.mIsSimpleXyParamMode && !segmentLayers.empty())
        if (CError* error = s.flushPointChanges())
            return traceError(error, s.getFullName());
    return nullptr;
}

CError* CControlSurfaceDrag::startFieldDrag(Field field) {
    CControlSurfaceBase& s = *mOwner;
    // The drag is started only once: later calls during the same drag return here until the stop
    // resets the flag.
    bool& active = field == Field::kBandwidth ? isBandwidthDragActive : isDynDragActive;
    if (active)
        return nullptr;
    active = true;
    CDragInfo& drag = field == Field::kBandwidth ? bandwidthDrag : dynDrag;
    if (CError* error = drag.start(&s, nullptr, 0, true, false))
        return traceError(error, s.getFullName());
    std::vector<double>& starts = field == Field::kBandwidth ? bandwidthDragStarts : dynDragStarts;
    starts.clear();
    if (s.mSelection != nullptr)
        for (const CControlPointRef& ref : s.mSelection->selected) {
            const CControlPoint* p = s.getPoint(ref);
            // One entry per selected reference keeps each point's start value at its position.
            starts.push_back(p == nullptr ? 0.0 : field == Field::kBandwidth ? p->bandwidth : p->dyn);
        }
    return nullptr;
}

CError* CControlSurfaceDrag::dragField(Field field, bool fine) {
    CControlSurfaceBase& s = *mOwner;
    // This is called on every move, but only the first move of a drag starts it.
    if (CError* error = startFieldDrag(field))
        return traceError(error, s.getFullName());
    CDragInfo& drag = field == Field::kBandwidth ? bandwidthDrag : dynDrag;
    const std::vector<double>& starts = field == Field::kBandwidth ? bandwidthDragStarts : dynDragStarts;
    drag.update(fine, true);
    drag.wrapCursor();
    if (s.mPlotRect.width <= 0.0 || s.mSelection == nullptr)
        return nullptr;
    // Example: a 50 px X offset with valueScale 1 in a 200 px plot gives +0.25, so a start of 0.9
    // reaches 1.15.
    const double delta = drag.valueScale * drag.point(0)->positionX / s.mPlotRect.width;
    const std::vector<CControlPointRef>& selected = s.mSelection->selected;
    for (std::size_t i = 0; i < selected.size() && i < starts.size(); ++i) {
        CControlPoint* p = s.getPoint(selected[i]);
        if (p == nullptr)
            continue;
        const double v = starts[i] + delta;
        // Motion past an end is absorbed, so turning back changes the value at once.
        if (v < -0.0001 || v > 1.0001)
            drag.limitAtCurrent();
        (field == Field::kBandwidth ? p->bandwidth : p->dyn) = std::clamp(v, 0.0, 1.0);
        s.markPointChanged(selected[i]);
    }
    return nullptr;
}

CError* CControlSurfaceDrag::startBandwidthDrag() { return startFieldDrag(Field::kBandwidth); }
CError* CControlSurfaceDrag::startDynDrag() { return startFieldDrag(Field::kDyn); }
CError* CControlSurfaceDrag::dragBandwidth(bool fine) { return dragField(Field::kBandwidth, fine); }
CError* CControlSurfaceDrag::dragDyn(bool fine) { return dragField(Field::kDyn, fine); }

void CControlSurfaceDrag::stopBandwidthDrag() {
    isBandwidthDragActive = false;
    bandwidthDrag.stop();
}

void CControlSurfaceDrag::stopDynDrag() {
    isDynDragActive = false;
    dynDrag.stop();
}

// The saved positions are rewritten only for an axis whose lock actually changes, so repeated
// calls with the same locks keep them.
void CControlSurfaceDrag::setAxisLocks(bool lockX, bool lockY, bool zeroX, bool zeroY) {
    // A lock keeps the axis where it is when the lock comes on (or at 0 when asked).
    for (int i = 0; i < pointDrag.pointCount(); ++i) {
        CDragPoint& p = *pointDrag.point(i);
        if (lockX != pointDrag.lockX) {
            p.savedPositionX = zeroX ? 0.0 : p.positionX;
            p.savedFreeTotalX = zeroX ? 0.0 : p.freeTotalX;
        }
        if (lockY != pointDrag.lockY) {
            p.savedPositionY = zeroY ? 0.0 : p.positionY;
            p.savedFreeTotalY = zeroY ? 0.0 : p.freeTotalY;
        }
    }
    pointDrag.lockX = lockX;
    pointDrag.lockY = lockY;
}

void CControlSurfaceDrag::startFreehand(double x, double y) noexcept {
    freehandPathLength = 0.0;
    freehandLastPos[0] = x;
    freehandLastPos[1] = y;
}

CError* CControlSurfaceDrag::drawFreehand(bool ctrl, double x, double y) {
    CControlSurfaceBase& s = *mOwner;
    // The path length sums every step, and the previous position is kept as the start of the
    // segment drawn this step.
    freehandPathLength += std::hypot(x - freehandLastPos[0], y - freehandLastPos[1]);
    const double px = freehandLastPos[0], py = freehandLastPos[1];
    freehandLastPos[0] = x;
    freehandLastPos[1] = y;
    // Outside slider mode nothing is drawn until the path reaches freehandRightButtonDelta (3 px
    // by default), so a short right click is left to the release.
    if (!s.mIsSliderMode && freehandPathLength < freehandRightButtonDelta)
        return nullptr;
    const CAreaRect& plot = s.mPlotRect;
    if (plot.width <= 0.0 || plot.height <= 0.0)
        return nullptr;

    struct Candidate {
        const CPointDisplay* display;
        CLayerRecord* layer;
    };
    std::vector<Candidate> candidates;
    // Only points of editable, active layers that still exist can be drawn over.
    for (const CPointDisplay& d : s.mPointDisplay) {
        CLayerRecord* record = s.layer(d.layer);
        if (record != nullptr && record->isEditable && !record->isInactive && s.getPoint({d.layer, d.point}) != nullptr)
            candidates.push_back({&d, record});
    }
    for (const Candidate& c : candidates) {
        const bool vertical = c.layer->isVertical;
        // The coordinate along which the layer's points lie.
        auto along = [vertical](double ax, double ay) { return vertical ? ax : ay; };
        const double l = along(c.display->x, c.display->y);
        const double u = along(px, py), v = along(x, y);
        double m = kFar, o = kFar;
        // m is the gap to the nearest other point below on this axis and o the gap to the nearest
        // above. Each stays kFar when there is none.
        for (const Candidate& other : candidates) {
            if (&other == &c)
                continue;
            const double k = along(other.display->x, other.display->y);
            if (l - k > 0.0)
                m = std::min(m, l - k);
            if (k - l > 0.0)
                o = std::min(o, k - l);
        }
        double w = 0.0;
        // w is how far along this step's segment the point's value is taken. Example: point l =
        // 100, a neighbour at 104 (o = 4) and a step from 90 to 110: 110 is not below 102, but the
        // step crosses 100, so w = 10 / 20 = 0.5.
        if (l - m / 2.0 < v && v < l + o / 2.0)
            w = 1.0;
        else if (std::min(u, v) < l && l < std::max(u, v))
            w = std::fabs(v - u) == 0.0 ? 1.0 : std::fabs((l - u) / (v - u));
        else
            continue;

        const CControlPointRef ref{c.display->layer, c.display->point};
        CControlPoint* p = s.getPoint(ref);
        // A vertical layer takes its value from the interpolated y, flipped so that up is larger.
        // A horizontal one takes it from the interpolated x. Both are fractions of the plot.
        double value = vertical ? 1.0 - (w * (y - py) + py - plot.y) / plot.height
                                : (w * (x - px) + px - plot.x) / plot.width;
        CUIParam* binding = c.layer->paramXy != nullptr ? c.layer->paramXy
                                                         : vertical ? c.layer->paramY : c.layer->paramX;
        if (isSet(ref)) {
            bool gluedOn = false;
            if (CError* error = s.toggleBand(ref, true, true, gluedOn))
                return traceError(error, s.getFullName());
        }
        // With ctrl the value becomes the y binding's default instead of the drawn one.
        if (ctrl && c.layer->paramY != nullptr)
            value = c.layer->paramY->getDefaultNormalized(ref.point, 0);
        if (vertical) {
            // The raw value keeps any overshoot, while the shown value is clamped to 0..1.
            p->rawY = value;
            p->y = std::clamp(value, 0.0, 1.0);
        } else {
            p->rawX = value;
            p->x = std::clamp(value, 0.0, 1.0);
        }
        s.markPointChanged(ref);
        // Only the first binding drawn in a gesture is registered for undo; beginFreehand empties
        // the list at the start.
        if (gestureParams.empty() && binding != nullptr) {
            s.mUndoCollector.addParam(binding);
            gestureParams.push_back(binding);
        }
    }
    return nullptr;
}

bool CControlSurfaceDrag::getFocusPointPosition(double out[2]) {
    CControlSurfaceBase& s = *mOwner;
    double x = 0.0, y = 0.0;
    const std::vector<CControlPointRef>* ends = s.mSelection != nullptr ? &s.mSelection->grabbedEnds : nullptr;
    // The segment case is used only when a valid segment is grabbed and exactly two ends are
    // recorded. Otherwise the drag point is used, and its absence returns false.
    if (dragSegment < 0 || ends == nullptr || ends->size() != 2 ||
        dragSegment >= static_cast<std::int32_t>(s.mSegments.size())) {
        const CControlPoint* p = s.getPoint(s.mDragPoint);
        if (p == nullptr)
            return false;
        x = std::clamp(p->x, 0.0, 1.0);
        y = s.mIsGluedStateValid ? p->gluedY : p->y;
    } else {
        const CControlPoint* a = s.getPoint((*ends)[0]);
        const CControlPoint* b = s.getPoint((*ends)[1]);
        if (a == nullptr || b == nullptr)
            return false;
        const CSegmentDisplay& segment = s.mSegments[static_cast<std::size_t>(dragSegment)];
        double g = dragSegmentFraction;
        // When neither end matches the recorded ends, the ends are taken as reversed and the
        // fraction is measured from the other side.
        if (!(segment.start == (*ends)[0]) && !(segment.end == (*ends)[1]))
            g = 1.0 - g;
        x = std::clamp(a->x + (b->x - a->x) * g, 0.0, 1.0);
        y = a->y + (b->y - a->y) * g;
    }
    const CAreaRect& plot = s.mPlotRect;
    out[0] = x * plot.width + plot.x;
    // y is clamped and flipped into pixels, because plot y grows downward.
    out[1] = (1.0 - std::clamp(y, 0.0, 1.0)) * plot.height + plot.y;
    return true;
}

} // namespace tal
