/*
 * Keeps the points of an XY layer ordered by x, and adds or removes points on it, writing the
 * results back to the layer's parameters. sortXYPoints gathers the positions, orders them by x,
 * rewrites the layer's point records and its XY parameter, and remaps the point references that
 * the drag, hover and selection state hold. addPoint and removePoint first resend the layer when
 * the surface is bridged. addPoint inserts the new point through sortXYPoints, while removePoint
 * drops one entry from every parameter of the layer in each given group, or resets an end point
 * instead.
 */
#include "UI/Controls/CControlSurfaceXYPoints.h"

#include "Core/CError.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/Controls/CControlSurfaceBase.h"
#include "UI/Controls/CControlSurfaceEvents.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tal {

namespace {

// New points are kept this far (normalised display units) inside the end points.
constexpr double kEndMargin = 0.001;

// One point in normalised value units, remembering its old index so that references to it can be
// remapped after sorting.
struct CEntry {
    double x, y;
    std::int32_t old;   // the element's index before sorting, -1 for a new point
};

// Sends the whole layer first while its points still come from the parameter's defaults.
CError* resendDefaults(CControlSurfaceBase& s, std::int32_t index, bool isBridged) {
    // Without bridging this does nothing and returns no error.
    if (!isBridged)
        return nullptr;
    s.markLayerChanged(index);
    return s.flushPointChanges();
}

} // namespace

CError* CControlSurfaceXYPoints::sortXYPoints(CControlSurfaceBase& s, std::int32_t index, bool enable,
                                              std::int32_t group, const CNewPoint* newPoint) {
    CLayerRecord* record = s.layer(index);
    // Without simple XY mode, a layer with an XY parameter and enable, this returns no error and
    // changes nothing.
    if (!s.mIsSimpleXyParamMode || record == nullptr || record->paramXy == nullptr || !enable)
        return nullptr;
    std::int32_t n = 0, maximum = 0;
    if (CError* error = s.getPointCount(index, n, maximum, group))
        return traceError(error, s.getFullName());
    // Keyed by x in steps of 1/10000; a taken key passes to the next one, so equal x keep their order.
    std::map<std::int64_t, CEntry> sorted;
    auto enter = [&sorted](const CEntry& entry) {
        // For example, x = 0.25 gives key 2500, and a later x = 0.25004 finds 2500 taken and gets
        // 2501. The clamp keeps the product within range for llround.
        std::int64_t key = std::llround(std::clamp(entry.x * 10000.0, -1e15, 1e15));
        while (sorted.count(key) != 0)
            ++key;
        sorted.emplace(key, entry);
    };
    for (std::int32_t i = 0; i < n; ++i) {
        // The raw display positions are converted to value units so that they sort together with
        // parameter values.
        if (s.mIsPointDragActive) {   // the dragged positions are newer than the parameter
            const CControlPoint* p = record->pointRecord(i);
            enter({s.displayToValue(false, index, p->rawX), s.displayToValue(true, index, p->rawY), i});
        } else {
            CUIParamValue v;
            record->paramXy->getNormalizedValue(v, i, group);
            enter({v[0], v[1], i});
        }
    }
    // The new point has old = -1, so it gets no slot in newIndex.
    if (newPoint != nullptr)
        enter({newPoint->x, newPoint->y, -1});

    // Maps each old index to its sorted position. With a new point, k also counts that point, so
    // the points after it shift up by one.
    std::vector<std::int32_t> newIndex(static_cast<std::size_t>(n), -1);
    std::vector<CUIParamValue> values;
    bool moved = false;
    for (const auto& [key, entry] : sorted) {
        const auto k = static_cast<std::int32_t>(values.size());
        if (entry.old >= 0) {
            newIndex[static_cast<std::size_t>(entry.old)] = k;
            moved = moved || entry.old != k;
        }
        // The point records are rewritten in sorted order, both filtered and raw coordinates, even
        // when the early return below is taken.
        CControlPoint* p = record->pointRecord(k);
        p->x = p->rawX = s.valueToDisplay(false, index, entry.x);
        p->y = p->rawY = s.valueToDisplay(true, index, entry.y);
        CUIParamValue& v = values.emplace_back();
        v[0] = entry.x;
        v[1] = entry.y;
    }
    // The parameter is written and references are remapped only when some point changed place or a
    // point was added.
    if (!moved && newPoint == nullptr)
        return nullptr;
    auto remap = [&](CControlPointRef& ref) {
        // References to other layers, out-of-range points and the new point itself are left as
        // they are.
        if (ref.layer == index && ref.point >= 0 && ref.point < n && newIndex[static_cast<std::size_t>(ref.point)] >= 0)
            ref.point = newIndex[static_cast<std::size_t>(ref.point)];
    };
    // The drag and hover references are remapped only while a point drag is active.
    if (s.mIsPointDragActive) {
        remap(s.mDragPoint);
        remap(s.mHoverPoint);
    }
    for (CControlPointRef& ref : s.mDraggedPoints)
        remap(ref);
    if (CControlSurfaceSelection* selection = s.selection()) {
        for (CControlPointRef& ref : selection->selected)
            remap(ref);
        for (CControlPointRef& ref : selection->grabbedEnds)
            remap(ref);
    }
    // A grabbed segment whose ends were reordered: whether the grabbed pair still runs as it does.
    if (auto* events = dynamic_cast<CControlSurfaceEvents*>(&s)) {
        CControlSurfaceDrag& drag = events->drag();
        const CControlSurfaceSelection* selection = s.selection();
        if (drag.dragSegment >= 0 && drag.dragSegment < static_cast<std::int32_t>(s.mSegments.size()) &&
            selection != nullptr && selection->grabbedEnds.size() == 2) {
            const CSegmentDisplay& segment = s.mSegments[static_cast<std::size_t>(drag.dragSegment)];
            // The flag is set when the segment's start and end, after remapping, no longer equal
            // the grabbed ends in the same order.
            drag.isSegmentPairChanged =
                !(segment.start == selection->grabbedEnds[0] && segment.end == selection->grabbedEnds[1]);
        }
    }
    // All sorted values are written starting at index 0 in the given group.
    record->paramXy->setNormalizedValues(0, static_cast<std::int32_t>(values.size()), values.data(), true, group);
    return nullptr;
}

CError* CControlSurfaceXYPoints::resetEndPoint(CControlSurfaceBase& s, const CControlPointRef& ref) {
    CLayerRecord* record = s.layer(ref.layer);
    CControlPoint* p = s.getPoint(ref);
    if (!s.mIsSimpleXyParamMode || record == nullptr || p == nullptr || record->paramXy == nullptr)
        return nullptr;
    // The default normalised y (coordinate 1) of this point is taken in display units and clamped
    // to [0, 1].
    const double y = s.valueToDisplay(true, ref.layer, record->paramXy->getDefaultNormalized(ref.point, 1));
    p->y = p->rawY = std::clamp(y, 0.0, 1.0);
    s.markPointChanged(ref);
    if (CError* error = s.flushPointChanges())
        return traceError(error, s.getFullName());
    // After the reset, the selection, the dragged list and the hover are cleared, and the readouts
    // are marked for a redraw.
    if (CControlSurfaceSelection* selection = s.selection())
        selection->clear(false);
    s.mDraggedPoints.clear();
    s.mHoverPoint = {};
    s.mAreReadoutsDirty = true;
    s.invalidate();
    return nullptr;
}

CError* CControlSurfaceXYPoints::addPoint(CControlSurfaceBase& s, std::int32_t index, std::int32_t group, double x,
                                          double y) {
    CLayerRecord* record = s.layer(index);
    if (record == nullptr || record->paramXy == nullptr)
        return nullptr;
    if (CError* error = resendDefaults(s, index, s.mIsXyBridged))
        return traceError(error, s.getFullName());
    std::int32_t n = 0, maximum = 0;
    if (CError* error = s.getPointCount(index, n, maximum, group))
        return traceError(error, s.getFullName());
    // Only between the end points.
    if (n < 2 || x < record->pointRecord(0)->x + kEndMargin || x > record->pointRecord(n - 1)->x - kEndMargin)
        return nullptr;
    // The new point is converted to value units because sortXYPoints sorts in value units.
    const CNewPoint added{s.displayToValue(false, index, x), s.displayToValue(true, index, y)};
    // The XY parameter is registered with the undo collector before sortXYPoints changes it.
    s.undoCollector().addParam(record->paramXy);
    if (CError* error = sortXYPoints(s, index, true, group, &added))
        return traceError(error, s.getFullName());
    s.refreshLayer(index);
    // The new point is the one drawn nearest to where it was put.
    const double px = std::clamp(s.valueToDisplay(false, index, added.x), 0.0, 1.0);
    const double py = std::clamp(s.valueToDisplay(true, index, added.y), 0.0, 1.0);
    std::int32_t best = 0;
    double bestDistance = 0.0;
    // After the insertion there are n + 1 points, so i runs up to n. On a tie the lower index
    // wins, because the comparison is strict.
    for (std::int32_t i = 0; i <= n; ++i) {
        const CControlPoint* p = record->pointRecord(i);
        const double d = std::hypot(p->x - px, p->y - py);
        if (i == 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    if (CError* error = s.updatePointDisplay())
        return traceError(error, s.getFullName());
    s.mLastAddedPoint = {index, best};
    return nullptr;
}

CError* CControlSurfaceXYPoints::removePoint(CControlSurfaceBase& s, const CControlPointRef& ref,
                                             const std::vector<std::int32_t>& groups, bool commitUndo) {
    CLayerRecord* record = s.layer(ref.layer);
    // A negative point index is ignored without an error.
    if (record == nullptr || ref.point < 0)
        return nullptr;
    if (CError* error = resendDefaults(s, ref.layer, s.mIsXyBridged))
        return traceError(error, s.getFullName());
    // The end points stay; removing one puts it back to its default height.
    if (ref.point == 0 || ref.point + 1 == record->pointCount)
        return traceError(resetEndPoint(s, ref), s.getFullName());
    // Point counts are taken per group. A group whose count does not reach ref.point is skipped
    // below.
    std::vector<std::int32_t> counts;
    for (const std::int32_t g : groups) {
        std::int32_t count = 0, maximum = 0;
        if (CError* error = s.getPointCount(ref.layer, count, maximum, g))
            return traceError(error, s.getFullName());
        counts.push_back(count);
    }
    // For each parameter present, all other entries are read in order and written back from index
    // 0. For example, removing point 2 of 5 writes the old values 0, 1, 3 and 4 to indices 0 to 3.
    for (CUIParam* param : {record->paramXy, record->paramX, record->paramY, record->paramBw, record->paramDyn,
                            record->paramFilterMode, record->paramPrevFilterMode}) {
        if (param == nullptr)
            continue;
        s.undoCollector().addParam(param);
        for (std::size_t k = 0; k < groups.size(); ++k) {
            if (ref.point >= counts[k])
                continue;
            std::vector<CUIParamValue> kept;
            for (std::int32_t i = 0; i < counts[k]; ++i) {
                if (i == ref.point)
                    continue;
                param->getNormalizedValue(kept.emplace_back(), i, groups[k]);
            }
            param->setNormalizedValues(0, static_cast<std::int32_t>(kept.size()), kept.data(), true, groups[k]);
        }
    }
    // The commit is made only when commitUndo is set. Otherwise the parameters registered above
    // are left in the collector uncommitted.
    if (commitUndo)
        s.undoCollector().commit(CString("Control point remove"));
    s.refreshLayer(ref.layer);
    return nullptr;
}

} // namespace tal
