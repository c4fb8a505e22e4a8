/*
 * Keeps the control surface's layers of band points and the link between them and their
 * parameters. onLayerParamChanged reads parameter values into point records through
 * valueToDisplay. addPoint, removePoint, toggleBand and flushPointChanges write parameters back
 * and gather undo steps in mUndoCollector. Hit testing finds the display record, segment or label
 * under the pointer, while updateGluedPoints and updateCurveHoverPoint follow the response curve
 * of the graph. Drag edits are queued with queueMove, markPointChanged and markLayerChanged, then
 * sent by flushPointChanges as runs of consecutive elements. Selection records are kept per key
 * and switched by activateSelection. A layer index that does not resolve is ignored almost
 * everywhere.
 */
#include "UI/Controls/CControlSurfaceBase.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/CError.h"
#include "Core/CStringList.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "Core/Numeric.h"
#include "Core/Utf8.h"
#include "Other/CColorSwatch.h"
#include "UI/CGraph.h"
#include "UI/CMinMax.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceXYPoints.h"

#include "Core/CAttrMap.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tal {
namespace {

// Reads the whole element's plain value, passing -1 as the third argument, and returns only the
// requested component.
double plainValue(CUIParam* param, std::int32_t element, std::int32_t component) {
    CUIParamValue value;
    param->getPlainValue(value, element, -1);
    return value[component];
}

} // namespace

CControlSurfaceBase::~CControlSurfaceBase() { mGraph.reset(); }

// --- CControlSurfaceExtern ---

double CControlSurfaceBase::getBandHue(std::int32_t index) {
    // Returns the band's x position on the current layer, clamped to 0..1. It returns 0 without a
    // current layer or for an index outside the point records. This bound is the size of the
    // records list, not pointCount.
    const CLayerRecord* record = currentLayerRecord();
    if (record == nullptr || index < 0 || index >= static_cast<std::int32_t>(record->points.size()))
        return 0.0;
    return std::clamp(record->points[static_cast<std::size_t>(index)]->x, 0.0, 1.0);
}

// Builds the selected points of the current layer, skipping bands whose filter mode reads zero,
// then appends index unless it is already there. It returns false when the list equals current.
// Otherwise previous gets the old list and current the new one. Example: selected {1,3}, band 3
// switched off, index 2 gives {1,2}.
bool CControlSurfaceBase::updateActiveBands(std::int32_t index, std::vector<std::int32_t>& current,
                                            std::vector<std::int32_t>& previous) {
    CLayerRecord* record = currentLayerRecord();
    if (mSelection == nullptr || record == nullptr)
        return false;
    std::vector<std::int32_t> active;
    bool hasIndex = false;
    for (const CControlPointRef& ref : mSelection->selected) {
        if (ref.layer != mCurrentLayer)
            continue;
        if (record->paramFilterMode != nullptr && nearlyZero(plainValue(record->paramFilterMode, ref.point, 0)))
            continue;
        active.push_back(ref.point);
        hasIndex = hasIndex || ref.point == index;
    }
    // index is appended at the end, so the result follows the selection's order and is not sorted.
    if (index >= 0 && !hasIndex)
        active.push_back(index);
    if (active == current)
        return false;
    previous = current;
    current = std::move(active);
    return true;
}

CError* CControlSurfaceBase::updateHover() {
    // Glued positions are refreshed before the curve hover point, because the hover test looks for
    // existing points at their current positions.
    if (CError* error = updateGluedPoints())
        return traceError(error, getFullName());
    updateCurveHoverPoint();
    return nullptr;
}

bool CControlSurfaceBase::isPointSelected(const CUIParam* param, std::int32_t point) {
    return mSelection != nullptr && mSelection->isPointSelected(param, point);
}

// --- layers and points ---

std::int32_t CControlSurfaceBase::registerLayer(const CString& name) {
    // Returns the new layer's index, which is the count minus one. Names are not checked for
    // uniqueness, so findLayerByName returns the first match.
    auto record = std::make_unique<CLayerRecord>();
    record->name = name;
    mLayers.push_back(std::move(record));
    return layerCount() - 1;
}

CLayerRecord* CControlSurfaceBase::layer(std::int32_t i) noexcept {
    return i >= 0 && i < layerCount() ? mLayers[static_cast<std::size_t>(i)].get() : nullptr;
}

// The index is checked against pointCount, not the size of the records list, so records beyond the
// count are never returned.
CControlPoint* CControlSurfaceBase::getPoint(const CControlPointRef& ref) {
    CLayerRecord* record = layer(ref.layer);
    if (record == nullptr || ref.point < 0 || ref.point >= record->pointCount)
        return nullptr;
    return record->pointRecord(ref.point);
}

std::int32_t CControlSurfaceBase::findLayerByName(const CString& name) const {
    for (std::int32_t i = 0; i < layerCount(); ++i)
        if (mLayers[static_cast<std::size_t>(i)]->name == name)
            return i;
    return -1;
}

// --- mapping ---

CUIParam* CControlSurfaceBase::axisParam(const CLayerRecord& record, bool isY,
                                         std::int32_t& component) const noexcept {
    // A combined xy parameter takes precedence. It uses component 0 for x and 1 for y, while
    // separate x and y parameters always use component 0.
    component = 0;
    if (record.paramXy != nullptr) {
        component = isY ? 1 : 0;
        return record.paramXy;
    }
    return isY ? record.paramY : record.paramX;
}

// Maps a normalized parameter value to a display position. The value is turned into a plain value
// between the parameter's display values at 0 and 1, linearly or geometrically when the range is
// logarithmic, then normalized by the range. Example: log range, lo 20, hi 20000, v 0.5 gives
// exp(ln(1000)·0.5 + ln 20) ≈ 632.5, which is passed to toNormal. With a non-positive bound on a
// log range, the plain value stays lo.
double CControlSurfaceBase::valueToDisplay(bool isY, std::int32_t index, double v) {
    if (mIsSimpleXyParamMode && mIsSimpleXyIgnoreMinmax)
        return v;
    CLayerRecord* record = layer(index);
    if (record == nullptr)
        return v;
    CMinMax* range = (isY ? record->minMaxY : record->minMaxX).resolve();
    std::int32_t component = 0;
    CUIParam* param = axisParam(*record, isY, component);
    if (range == nullptr || param == nullptr)
        return v;
    const double lo = param->toDisplay(component, 0.0);
    const double hi = param->toDisplay(component, 1.0);
    double plain = lo;
    if (!range->isLog())
        plain = lo + (hi - lo) * v;
    else if (lo > 0.0 && hi > 0.0)
        plain = std::exp(std::log(hi / lo) * v + std::log(lo));
    return range->toNormal(plain);
}

// This is the inverse of valueToDisplay. On a log range it returns ln(plain/lo)/ln(hi/lo), so
// 632.5 between 20 and 20000 gives back 0.5. A degenerate linear range or a non-positive log bound
// gives 0.
double CControlSurfaceBase::displayToValue(bool isY, std::int32_t index, double d) {
    if (mIsSimpleXyParamMode && mIsSimpleXyIgnoreMinmax)
        return d;
    CLayerRecord* record = layer(index);
    if (record == nullptr)
        return d;
    CMinMax* range = (isY ? record->minMaxY : record->minMaxX).resolve();
    std::int32_t component = 0;
    CUIParam* param = axisParam(*record, isY, component);
    if (range == nullptr || param == nullptr)
        return d;
    const double lo = param->toDisplay(component, 0.0);
    const double hi = param->toDisplay(component, 1.0);
    const double plain = range->fromNormal(d);
    if (range->isLog())
        return lo > 0.0 && hi > 0.0 ? std::log(plain / lo) / std::log(hi / lo) : 0.0;
    return nearlyZero(hi - lo) ? 0.0 : (plain - lo) / (hi - lo);
}

// While glued positions are valid, positions may leave 0..1 and are not clamped.
double CControlSurfaceBase::clampPosition(double v) const noexcept {
    return mIsGluedStateValid ? v : std::clamp(v, 0.0, 1.0);
}

// Compares both coordinates with CMinMax::isSameReal instead of exact equality.
bool CControlSurfaceBase::isPositionDifferent(const double a[2], const double b[2]) noexcept {
    return !CMinMax::isSameReal(a[0], b[0]) || !CMinMax::isSameReal(a[1], b[1]);
}

// Returns -1 when the layer or its filter-mode parameter is missing, otherwise the band's mode
// rounded half away from zero.
std::int32_t CControlSurfaceBase::getFilterMode(const CControlPointRef& ref) {
    CLayerRecord* record = layer(ref.layer);
    if (record == nullptr || record->paramFilterMode == nullptr)
        return -1;
    return roundHalfAwayToInt(plainValue(record->paramFilterMode, ref.point, 0));
}

// --- glued mode and curve hover ---

double CControlSurfaceBase::hitScale() const noexcept { return area() != nullptr ? area()->windowScale() : 1.0; }

// Returns an empty rectangle when there is no area, and the area's total rectangle otherwise.
CAreaRect CControlSurfaceBase::surfaceRect() const noexcept {
    return area() != nullptr ? area()->totalRect() : CAreaRect{};
}

// Does nothing outside glued mode, in simple xy mode, without a current layer or without a graph.
// For each point it sets gluedY from the whole curve (index -1) at rawX. Its weight comes from the
// band curve's values one pixel left and right. Example: height 200, values 0.50 and 0.51 give
// slope 1 and weight √(1/√2) ≈ 0.841. A flat curve gives 1, and the cap of 3 gives about 0.562. If
// either sample is missing, the weight stays 1.
CError* CControlSurfaceBase::updateGluedPoints() {
    CLayerRecord* record = currentLayerRecord();
    if (!mIsGluedMode || mIsSimpleXyParamMode || record == nullptr)
        return nullptr;
    auto* graph = dynamic_cast<CGraph*>(mGraph.resolve());
    if (graph == nullptr)
        return nullptr;
    const CAreaRect rect = surfaceRect();
    const double w = rect.width;
    const double h = rect.height;
    for (std::int32_t i = 0; i < record->pointCount; ++i) {
        CControlPoint* p = record->pointRecord(i);
        p->gluedY = graph->getCurveValueAt(-1, nullptr, p->rawX, p->rawY);
        double weight = 1.0;
        bool found = false;
        const double y1 = graph->getCurveValueAt(i, &found, p->rawX - 1.0 / w, p->rawY);
        if (found) {
            const double y2 = graph->getCurveValueAt(i, &found, p->rawX + 1.0 / w, p->rawY);
            if (found) {
                // The band curve's slope in pixels per pixel over two pixels, capped at 3.
                const double s = std::min(std::fabs((y2 * h - y1 * h) * 0.5), 3.0);
                weight = std::sqrt(1.0 / std::sqrt(s * s + 1.0));
            }
        }
        p->gluedWeight = weight;
    }
    // Setting this lifts the 0..1 clamp in clampPosition and makes point display use gluedY.
    mIsGluedStateValid = true;
    if (CError* error = updatePointDisplay())
        return traceError(error, getFullName());
    if (CError* error = updateLayout())
        return traceError(error, getFullName());
    return nullptr;
}

void CControlSurfaceBase::updateCurveHoverPoint() {
    const CAreaRect rect = surfaceRect();
    const CLayerRecord* record = currentLayerRecord();
    auto* graph = dynamic_cast<CGraph*>(mGraph.resolve());
    // With any of these conditions the hover point is (0,0), which means no band would be added
    // from the curve.
    if (!mIsCurveDragAddingPoints || !mIsSnapAddBand || rect.width < 1.0 || rect.height < 1.0 ||
        !mDraggedPoints.empty() || !mDragPoint.isNone() || graph == nullptr || mIsMouseOutside || mIsPanning ||
        record == nullptr || record->arePointsHidden) {
        mCurveHoverPoint[0] = mCurveHoverPoint[1] = 0.0;
        return;
    }
    double mouse[2] = {0.0, 0.0};
    getMousePosition(mouse, false, true);
    const double old[2] = {mCurveHoverPoint[0], mCurveHoverPoint[1]};
    // The search radius of 12 pixels is passed unscaled. Coordinates come back in surface pixels,
    // or as (0,0) when no curve point is near.
    graph->findNearestCurvePoint(mouse, mCurveHoverPoint, mIsSnapAddBandToCurrent, 12.0);
    if (mCurveHoverPoint[0] != 0.0 || mCurveHoverPoint[1] != 0.0) {
        // A spot already covered by a point within 12 pixels is cleared, so adding from the curve
        // never doubles a point.
        if (findPointAt(true, false, true, mCurveHoverPoint[0], mCurveHoverPoint[1], 12.0) >= 0) {
            mCurveHoverPoint[0] = mCurveHoverPoint[1] = 0.0;
        } else {
            // Converts to 0..1 with y measured up. Example: rect 400 × 200 and found (100, 50)
            // gives (0.25, 0.75).
            mCurveHoverPoint[0] /= rect.width;
            mCurveHoverPoint[1] = 1.0 - mCurveHoverPoint[1] / rect.height;
        }
    }
    // Repaints only when the hover point moved.
    if (isPositionDifferent(mCurveHoverPoint, old))
        invalidate();
}

// --- hit testing ---

std::int32_t CControlSurfaceBase::findPointAt(bool editableOnly, bool xOnly, bool ignoreRects, double x, double y,
                                              double maxDistance) {
    // Returns the index of the nearest display record, not a point index, or -1 when none lies
    // within maxDistance times the window scale. With xOnly, only the horizontal distance counts
    // and hit rectangles are ignored. With ignoreRects, records outside their hit rectangle still
    // count. The scan runs from the last record down and replaces only on a strictly smaller
    // distance, so ties go to the later record.
    std::int32_t result = -1;
    double best = maxDistance * hitScale();
    for (std::int32_t i = static_cast<std::int32_t>(mPointDisplay.size()) - 1; i >= 0; --i) {
        const CPointDisplay& record = mPointDisplay[static_cast<std::size_t>(i)];
        if (editableOnly) {
            const CLayerRecord* owner = layer(record.layer);
            if (owner == nullptr || !owner->isHitTestable())
                continue;
        }
        double distance = 0.0;
        if (xOnly) {
            distance = std::fabs(record.x - x);
        } else {
            if (!ignoreRects && !record.hits(x, y))
                continue;
            distance = std::hypot(record.x - x, record.y - y);
        }
        if (distance < best) {
            best = distance;
            result = i;
        }
    }
    return result;
}

CError* CControlSurfaceBase::updateHoverAt(double x, double y) {
    mHoverSegment = -1;
    std::int32_t hit = -1;
    // No distance limit applies here: any hit-testable record whose rectangle contains the point
    // qualifies, and the nearest centre wins.
    double best = hitScale() * 1e10;
    for (std::int32_t i = static_cast<std::int32_t>(mPointDisplay.size()) - 1; i >= 0; --i) {
        const CPointDisplay& record = mPointDisplay[static_cast<std::size_t>(i)];
        const CLayerRecord* owner = layer(record.layer);
        if (owner == nullptr || !owner->isHitTestable() || !record.hits(x, y))
            continue;
        const double distance = std::hypot(record.x - x, record.y - y);
        if (distance < best) {
            best = distance;
            hit = i;
        }
    }
    // The hovered point becomes the only dragged point, so a press that follows drags it.
    mDraggedPoints.clear();
    mHoverPoint = {};
    if (hit >= 0) {
        const CPointDisplay& record = mPointDisplay[static_cast<std::size_t>(hit)];
        mHoverPoint = {record.layer, record.point};
        mDraggedPoints.push_back(mHoverPoint);
    }
    mAreReadoutsDirty = true;
    invalidate();
    // Segments are searched only when no point is hit, so points take priority over segments.
    if (hit < 0)
        mHoverSegment = findSegmentAt(true, x, y);
    mHoverLabel = {};
    for (const CLabelArea& label : mLabelAreas) {
        if (label.x <= x && label.y <= y && x < label.x + label.width && y < label.y + label.height) {
            mHoverLabel = label.point;
            break;
        }
    }
    // Any hovered point, segment or label clears the curve hover point, so a curve add is offered
    // only over empty space.
    if (hit >= 0 || mHoverSegment >= 0 || (mHoverLabel.layer != -1 && mHoverLabel.point != -1)) {
        mCurveHoverPoint[0] = mCurveHoverPoint[1] = 0.0;
        return nullptr;
    }
    updateCurveHoverPoint();
    return nullptr;
}

std::int32_t CControlSurfaceBase::findSegmentAt(bool onlyEditable, double x, double y) {
    const CAreaRect rect = surfaceRect();
    // Segment ends are stored with the total rectangle's origin included, so the local point is
    // shifted into that space before measuring.
    const double p[2] = {x + rect.x, y + rect.y};
    double best = mMaxDistToSegment * hitScale();
    std::int32_t result = -1;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(mSegments.size()); ++i) {
        const CSegmentDisplay& segment = mSegments[static_cast<std::size_t>(i)];
        if (onlyEditable) {
            const CLayerRecord* owner = layer(segment.start.layer);
            if (owner == nullptr || !owner->isHitTestable())
                continue;
        }
        const double a[2] = {segment.startX, segment.startY};
        const double b[2] = {segment.endX, segment.endY};
        double distance = 0.0;
        // excludeEnds makes points within mMinDistToSegmentVertex of either end report 1e10, so a
        // segment is never chosen near its vertices.
        distanceToSegment(p, a, b, nullptr, true, distance);
        if (distance < best) {
            best = distance;
            result = i;
        }
    }
    return result;
}

// Projects the local point onto the segment and writes the projection into out, in local
// coordinates. It returns the fraction of the length from start to projection, and sets length.
// Example: start (0,0), end (10,0), point (4,3) gives out (4,0), fraction 0.4 and length 10. A
// segment shorter than 0.001 returns 0.
double CControlSurfaceBase::projectOnSegment(const CSegmentDisplay& segment, double out[2], double x, double y,
                                             double& length) const {
    const CAreaRect rect = surfaceRect();
    const double a[2] = {segment.startX - rect.x, segment.startY - rect.y};
    const double b[2] = {segment.endX - rect.x, segment.endY - rect.y};
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    const double v = (x - a[0]) * dx + (y - a[1]) * dy;
    const double squared = dx * dx + dy * dy;
    if (v <= 0.0 || nearlyZero(v)) {
        out[0] = a[0];
        out[1] = a[1];
    } else if (v >= squared) {
        out[0] = b[0];
        out[1] = b[1];
    } else {
        out[0] = a[0] + v / squared * dx;
        out[1] = a[1] + v / squared * dy;
    }
    length = std::sqrt(squared);
    return length < 0.001 ? 0.0 : std::hypot(out[0] - a[0], out[1] - a[1]) / length;
}

// A nonempty area rectangle is grown by 7 pixels on each side. Example: (10, 10, 100, 50) accepts
// x from 3 up to, but not including, 117.
bool CControlSurfaceBase::isInAreaRect(double x, double y) const noexcept {
    CAreaRect r = mAreaRect;
    if (r.width >= 1e-5 && r.height >= 1e-5) {
        r.x -= 7.0;
        r.y -= 7.0;
        r.width += 14.0;
        r.height += 14.0;
    }
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// Returns the perpendicular distance from p to the infinite line through a and b: the cross
// product divided by the length of ab.
double CControlSurfaceBase::distanceToLine(const double p[2], const double a[2], const double b[2]) noexcept {
    return std::fabs((a[1] - p[1]) * (b[0] - a[0]) - (a[0] - p[0]) * (b[1] - a[1])) /
           std::hypot(b[0] - a[0], b[1] - a[1]);
}

// Always returns true and reports the distance in distance. Squared distances to the ends are
// compared against the squared radius, which avoids a square root. When a and b coincide, the
// nearest point stays a.
bool CControlSurfaceBase::distanceToSegment(const double p[2], const double a[2], const double b[2], double* out,
                                            bool excludeEnds, double& distance) const noexcept {
    const double r = mMinDistToSegmentVertex * hitScale();
    const double toA = (p[0] - a[0]) * (p[0] - a[0]) + (p[1] - a[1]) * (p[1] - a[1]);
    const double toB = (p[0] - b[0]) * (p[0] - b[0]) + (p[1] - b[1]) * (p[1] - b[1]);
    if (excludeEnds && (toA < r * r || toB < r * r)) {
        // Near an end the point there is hit, not the segment.
        distance = 1e10;
        return true;
    }
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    const double v = (p[0] - a[0]) * dx + (p[1] - a[1]) * dy;
    const double squared = dx * dx + dy * dy;
    double nearest[2] = {a[0], a[1]};
    // The projection is clamped to the end when it lies beyond b. It stays at a when it lies
    // before a (v ≤ 0).
    if (v >= squared && v > 0.0) {
        nearest[0] = b[0];
        nearest[1] = b[1];
    } else if (v > 0.0) {
        nearest[0] = a[0] + v / squared * dx;
        nearest[1] = a[1] + v / squared * dy;
    }
    if (out != nullptr) {
        out[0] = nearest[0];
        out[1] = nearest[1];
    }
    distance = std::hypot(p[0] - nearest[0], p[1] - nearest[1]);
    return true;
}

// --- selection records ---

CError* CControlSurfaceBase::activateSelection() {
    // Keeps one selection record per key, created on first use and never removed here. It returns
    // early when the wanted record is already active.
    if (mSelection != nullptr && mActiveSelectionKey == mWantedSelectionKey)
        return nullptr;
    auto found = std::find_if(mSelections.begin(), mSelections.end(),
                              [&](const auto& entry) { return entry.first == mWantedSelectionKey; });
    if (found == mSelections.end()) {
        mSelections.emplace_back(mWantedSelectionKey, std::make_unique<CControlSurfaceSelection>());
        found = mSelections.end() - 1;
        found->second->setOwner(this);
    }
    CControlSurfaceSelection* previous = mSelection;
    mActiveSelectionKey = mWantedSelectionKey;
    mSelection = found->second.get();
    // When the record really changes, each layer with an active, bridged, single-group selection
    // parameter gets the previous record's explicit picks in place of its own.
    if (previous != nullptr && previous != mSelection) {
        // A selection parameter with one value for every group carries the explicit choice across.
        for (std::int32_t i = 0; i < layerCount(); ++i) {
            CUIParam* sel = mLayers[static_cast<std::size_t>(i)]->paramSel;
            if (sel == nullptr || sel->bridge() == nullptr || !sel->updateActive() || !sel->bridge()->isSingleGroup())
                continue;
            // The list is copied because removePoint changes the list being iterated.
            const std::vector<CControlPointRef> selected = mSelection->selected;
            for (const CControlPointRef& ref : selected)
                if (ref.layer == i)
                    mSelection->removePoint(ref);
            for (const CControlPointRef& ref : previous->explicitPoints)
                if (ref.layer == i)
                    mSelection->addPoint(ref, true);
        }
    }
    // Purging runs on every switch, so a record reused after the point count shrank holds no stale
    // bands.
    mSelection->purgeInvalid();
    return nullptr;
}

// --- band state from the parameters ---

CError* CControlSurfaceBase::onLayerParamChanged(std::int32_t index, CUIParam* param, std::int32_t first,
                                                 std::int32_t count) {
    // Applies one changed parameter of a layer to the point records. The hover parameter is
    // ignored. Freeform and hide-points flags are read as "on" above 0.5. The count parameter
    // resizes the layer and the selection parameter sets the current point. Otherwise the given
    // elements are re-read and cursor warps are performed. On an editable current layer, the
    // wanted selection key becomes "Group=<group>,Bridge=<bridge name>"; activateSelection
    // switches to it later.
    CLayerRecord* record = layer(index);
    if (record == nullptr || param == nullptr || param == record->paramHover)
        return nullptr;
    if (param == record->paramFreeformDrawing) {
        record->isFreeformOn = plainValue(param, 0, 0) > 0.5;
        markLayoutChanged();
        return nullptr;
    }
    if (param == record->paramHidePoints) {
        record->arePointsHidden = plainValue(param, 0, 0) > 0.5;
        if (record->arePointsHidden && mSelection != nullptr) {
            // Hiding the points clears the whole selection.
            mSelection->clear(true);
        }
        markLayoutChanged();
        return nullptr;
    }
    if (record->isEditable && index == mCurrentLayer) {
        // Every group and bridge of the position parameter keeps a selection of its own.
        CUIParam* position = positionParam(*record);
        if (position != nullptr && position->bridge() != nullptr) {
            const std::string key = "Group=" + std::to_string(position->currentGroup()) + ",Bridge=" +
                                    position->bridge()->getFullName().narrowed().chars8();
            mWantedSelectionKey = CString(key.c_str());
        }
    }
    if (param == record->paramCount) {
        if (CError* error = setPointCount(index, roundHalfAwayToInt(plainValue(param, 0, 0))))
            return traceError(error, getFullName());
        // The selection is re-read after a count change, so a pending choice applies to the new
        // number of points.
        if (record->paramSel != nullptr)
            if (CError* error = onLayerParamChanged(index, record->paramSel, 0, 0))
                return traceError(error, getFullName());
        return nullptr;
    }
    if (mIsSimpleXyParamMode) {
        // Without a count parameter a simple xy layer has as many points as its parameter elements.
        std::int32_t points = 0, maximum = 0;
        if (CError* error = getPointCount(index, points, maximum, -1))
            return traceError(error, getFullName());
        if (CError* error = setPointCount(index, points))
            return traceError(error, getFullName());
    }
    if (param == record->paramSel) {
        const std::int32_t v = roundHalfAwayToInt(plainValue(param, 0, 0));
        if (mSelection == nullptr)
            return nullptr;
        // The selection parameter is 1-based and 0 means none. Example: 3 makes band 2 the pending
        // current point, while 0 clears the current point only if it lies on this layer.
        if (v != 0)
            mSelection->setPendingCurrent({index, v - 1});
        else if (mCurrentPoint.layer == index)
            if (CError* error = mSelection->setCurrentPoint({}, true))
                return traceError(error, getFullName());
        return nullptr;
    }
    // A valid range (first, count) is used as given. A range that overruns pointCount widens to
    // all points. With count 0, the range runs to the larger of pointCount and the parameter's
    // element count.
    std::int32_t end = 0;
    if (count >= 1) {
        if (first < 0 || first + count > record->pointCount) {
            first = 0;
            end = record->pointCount;
        } else {
            end = first + count;
        }
    } else {
        first = 0;
        end = std::max(record->pointCount, param->getElementCount(-1));
    }
    if (param == record->paramFilterMode) {
        if (CError* error = updateCurrentGraphPoint(false))
            return traceError(error, getFullName());
        for (std::int32_t i = first; i < end; ++i)
            record->pointRecord(i)->bandType = roundHalfAwayToInt(plainValue(param, i, 0));
    }
    if (first == 0 && end == 0 && mIsSimpleXyParamMode && record->paramXy != nullptr && record->paramXy->updateActive() &&
        record->paramXy->bridge() != nullptr && !record->paramXy->isSimple() &&
        record->paramXy->sharedAttribute() == nullptr) {
        // A curve without values yet shows its parameter's defaults; the first edit sends them all.
        mIsXyBridged = true;
        // The first group with defaults sets pointCount and every position, then the loop stops.
        // mIsXyBridged makes markPointChanged resend the whole layer.
        const CParamBridge* bridge = record->paramXy->bridge();
        const CAudioParamStorage* defaults = bridge->info() != nullptr ? &bridge->info()->defaultValues() : nullptr;
        for (std::int32_t g = 0; defaults != nullptr && g < defaults->getGroupCount(); ++g) {
            const std::int32_t n = defaults->getElementCount(g);
            if (n == 0)
                continue;
            record->pointCount = n;
            for (std::int32_t i = 0; i < n; ++i) {
                CControlPoint* p = record->pointRecord(i);
                p->x = p->rawX = bridge->toNormalized(0, defaults->getValue(g, i, 0));
                p->y = p->rawY = bridge->toNormalized(1, defaults->getValue(g, i, 1));
            }
            updatePointOrder(index);
            markLayoutChanged();
            break;
        }
        return nullptr;
    }
    bool xChanged = false;
    for (std::int32_t i = first; i < end; ++i) {
        // Any value read from the parameter means the points no longer come from defaults.
        mIsXyBridged = false;
        readPointFromBindings({index, i}, param, xChanged);
    }
    requestExportedReadoutsUpdate();
    invalidateChangedSliders();
    updatePointOrder(index);
    if (xChanged)
        if (CError* error = updateGluedPoints())
            return traceError(error, getFullName());
    // A point flagged for a cursor warp moves the mouse onto it, with y taken from gluedY while
    // glued positions are valid. Example: plot (10, 20, 401, 200), x 0.5, y 0.25 gives (210, 170).
    // The point then becomes the only selected one.
    for (std::int32_t i = first; i < end && i < static_cast<std::int32_t>(record->points.size()); ++i) {
        CControlPoint* p = record->pointRecord(i);
        if (!p->cursorWarpPending)
            continue;
        p->cursorWarpPending = false;
        const double v = mIsGluedStateValid ? p->gluedY : p->y;
        moveMouseCursor(mPlotRect.x + p->x * (mPlotRect.width - 1.0), mPlotRect.y + (1.0 - v) * mPlotRect.height);
        if (mSelection != nullptr)
            mSelection->selectSingle({index, i});
    }
    markLayoutChanged();
    syncScrollTargets();
    return nullptr;
}

// On growth, each value parameter's new elements are read, from old up to count. Example: 2 → 5
// calls onLayerParamChanged(index, param, 2, 3), which reads points 2 to 4. The order is rebuilt
// either way.
CError* CControlSurfaceBase::setPointCount(std::int32_t index, std::int32_t count) {
    CLayerRecord* record = layer(index);
    if (record == nullptr || count == record->pointCount)
        return nullptr;
    const std::int32_t old = record->pointCount;
    record->pointCount = count;
    if (count > old) {
        for (CUIParam* param : {record->paramXy, record->paramX, record->paramY, record->paramBw, record->paramDyn})
            if (param != nullptr)
                if (CError* error = onLayerParamChanged(index, param, old, count - old))
                    return traceError(error, getFullName());
    }
    // No band beyond the count stays selected.
    if (count < old && mSelection != nullptr)
        mSelection->purgeInvalid();
    updatePointOrder(index);
    markLayoutChanged();
    return nullptr;
}

// Replaces the records with copies of list. For the first min(old size, list size, pointCount)
// points, the old positions on axes that are not fixed are kept, along with the band type and drag
// slot. Hover and drag are reset. The current point is re-added to the selection if it still
// resolves, and refreshLayer then re-reads everything from the parameters.
void CControlSurfaceBase::installPoints(std::int32_t index, const std::vector<std::unique_ptr<CControlPoint>>& list) {
    CLayerRecord* record = layer(index);
    if (record == nullptr)
        return;
    std::vector<std::unique_ptr<CControlPoint>> old = std::move(record->points);
    record->points.clear();
    for (const auto& p : list)
        record->points.push_back(std::make_unique<CControlPoint>(*p));
    // Only points that existed keep their state; surplus records beyond the count are stale.
    const std::size_t kept =
        std::min({old.size(), list.size(), static_cast<std::size_t>(std::max(record->pointCount, 0))});
    for (std::size_t i = 0; i < kept; ++i) {
        CControlPoint& p = *record->points[i];
        const CControlPoint& before = *old[i];
        if (!p.isFixedX) {
            p.x = before.x;
            p.rawX = before.rawX;
        }
        if (!p.isFixedY) {
            p.y = before.y;
            p.rawY = before.rawY;
        }
        p.bandType = before.bandType;
        p.dragSlot = before.dragSlot;
    }
    mDraggedPoints.clear();
    mHoverPoint = {};
    mAreReadoutsDirty = true;
    invalidate();
    if (mSelection != nullptr && getPoint(mCurrentPoint) != nullptr)
        mSelection->addPoint(mCurrentPoint, false);
    refreshLayer(index);
}

// With param null every binding is read, otherwise only the matching one. Raw positions keep the
// unclamped mapping and x and y are clamped to 0..1. xChanged is only ever set to true, so the
// caller must start it false. Bandwidth and dyn are stored as normalized values without display
// mapping.
void CControlSurfaceBase::readPointFromBindings(const CControlPointRef& ref, const CUIParam* param, bool& xChanged) {
    CLayerRecord* record = layer(ref.layer);
    if (record == nullptr || ref.point < 0 || ref.point >= record->pointCount)
        return;
    CControlPoint* p = record->pointRecord(ref.point);
    auto applies = [&](const CUIParam* binding) { return binding != nullptr && (param == nullptr || param == binding); };
    auto normalized = [&](CUIParam* binding) {
        CUIParamValue value;
        binding->getNormalizedValue(value, ref.point, -1);
        return value;
    };
    if (applies(record->paramXy)) {
        const CUIParamValue value = normalized(record->paramXy);
        p->rawX = valueToDisplay(false, ref.layer, value[0]);
        p->x = std::clamp(p->rawX, 0.0, 1.0);
        p->rawY = valueToDisplay(true, ref.layer, value[1]);
        p->y = std::clamp(p->rawY, 0.0, 1.0);
        xChanged = true;
    }
    if (applies(record->paramX)) {
        p->rawX = valueToDisplay(false, ref.layer, normalized(record->paramX)[0]);
        p->x = std::clamp(p->rawX, 0.0, 1.0);
        xChanged = true;
    }
    if (applies(record->paramY)) {
        p->rawY = valueToDisplay(true, ref.layer, normalized(record->paramY)[0]);
        p->y = std::clamp(p->rawY, 0.0, 1.0);
    }
    if (applies(record->paramBw))
        p->bandwidth = normalized(record->paramBw)[0];
    if (applies(record->paramDyn))
        p->dyn = normalized(record->paramDyn)[0];
}

// The count is applied before the values, so reading the values sees the right number of points.
// Errors are reported instead of returned.
void CControlSurfaceBase::refreshLayer(std::int32_t index) {
    CLayerRecord* record = layer(index);
    if (record == nullptr)
        return;
    updatePointOrder(index);
    if (record->paramCount != nullptr)
        reportError(onLayerParamChanged(index, record->paramCount, 0, 0));
    for (CUIParam* param : record->valueParams())
        if (param != nullptr)
            reportError(onLayerParamChanged(index, param, 0, 0));
    markLayoutChanged();
}

// order lists point indices in display order: identity unless the layer is sorted, otherwise by x,
// or by y on a vertical layer. The stable sort keeps equal positions in index order. Example: x =
// [0.7, 0.2, 0.7] gives [1, 0, 2].
void CControlSurfaceBase::updatePointOrder(std::int32_t index) {
    CLayerRecord* record = layer(index);
    if (record == nullptr)
        return;
    record->order.resize(static_cast<std::size_t>(std::max(record->pointCount, 0)));
    for (std::int32_t i = 0; i < record->pointCount; ++i)
        record->order[static_cast<std::size_t>(i)] = i;
    if (!record->isSorted)
        return;
    const bool byY = record->isVertical;
    std::stable_sort(record->order.begin(), record->order.end(), [&](std::int32_t a, std::int32_t b) {
        const CControlPoint* pa = record->pointRecord(a);
        const CControlPoint* pb = record->pointRecord(b);
        return byY ? pa->y < pb->y : pa->x < pb->x;
    });
}

// Switches a band off or on, or does nothing when either filter-mode parameter is missing.
// Switching off saves the current type in the previous-mode parameter and writes a
// default-constructed value. Switching on restores the saved type, or picks an automatic type from
// x when none is saved. onlyOn leaves an active band alone. gluedOn is set only on a restore, and
// "band-mode-changed" carries the band index.
CError* CControlSurfaceBase::toggleBand(const CControlPointRef& ref, bool onlyOn, bool commit, bool& gluedOn) {
    gluedOn = false;
    CLayerRecord* record = layer(ref.layer);
    if (record == nullptr || ref.point < 0 || record->paramFilterMode == nullptr ||
        record->paramPrevFilterMode == nullptr)
        return nullptr;
    CUIParam* type = record->paramFilterMode;
    CUIParam* previous = record->paramPrevFilterMode;
    CUIParamValue typeValue;
    type->getPlainValue(typeValue, ref.point, -1);
    const std::int32_t t = roundHalfAwayToInt(typeValue[0]);
    const std::int32_t q = roundHalfAwayToInt(plainValue(previous, ref.point, 0));
    // The type parameter joins the undo step before any branch, and the previous-mode parameter
    // joins it only when switching off.
    mUndoCollector.addParam(type);
    if (t != 0) {
        if (onlyOn)
            return nullptr;
        mUndoCollector.addParam(previous);
        previous->setPlainValue(ref.point, -1, typeValue);
        CUIParamValue off;
        type->setPlainValue(ref.point, -1, off);
    } else if (q != 0) {
        CUIParamValue value;
        value[0] = q;
        type->setPlainValue(ref.point, -1, value);
        if (CError* error = updateCurrentGraphPoint(true))
            return traceError(error, getFullName());
        gluedOn = mIsGluedStateValid;
    } else {
        CUIParamValue value;
        const CControlPoint* p = getPoint(ref);
        value[0] = p != nullptr ? getAutoBandType(ref.layer, p->x) : 0;
        type->setPlainValue(ref.point, -1, value);
        if (CError* error = updateCurrentGraphPoint(true))
            return traceError(error, getFullName());
    }
    if (commit)
        mUndoCollector.commit(CString("Filter type change"));
    CAttrMap args;
    args.findOrAdd("index")->value.setInt(ref.point);
    return traceError(fireEvent(CString("band-mode-changed"), &args, false), getFullName());
}

// The hovered band takes precedence over the current one. Its index goes to "current-graph-point"
// only if its filter mode is above zero or force is set. Otherwise the attribute is -1.
CError* CControlSurfaceBase::updateCurrentGraphPoint(bool force) {
    CControlPointRef band = mHoverPoint;
    if (band.layer == -1 || band.point == -1)
        band = mCurrentPoint;
    const CLayerRecord* record = layer(band.layer);
    std::int32_t shown = -1;
    if (record != nullptr && band.point >= 0 && band.point < record->pointCount && record->paramFilterMode != nullptr) {
        if (roundHalfAwayToInt(plainValue(record->paramFilterMode, band.point, 0)) > 0 || force)
            shown = band.point;
    }
    return traceError(setIntAttr(CString("current-graph-point"), shown, true), getFullName());
}

// The layer counts as inactive if any value parameter is not update-active.
void CControlSurfaceBase::updateLayerActivity(std::int32_t index) {
    CLayerRecord* record = layer(index);
    if (record == nullptr)
        return;
    bool inactive = false;
    for (CUIParam* param : record->valueParams())
        if (param != nullptr && !param->updateActive())
            inactive = true;
    record->isInactive = inactive;
    markLayoutChanged();
}

void CControlSurfaceBase::setLayerInactive(std::int32_t index) {
    if (CLayerRecord* record = layer(index)) {
        record->isInactive = true;
        markLayoutChanged();
    }
}

// Returns whether the value changed, so the setters below relayout or re-sort only on a real
// change.
bool CControlSurfaceBase::store(bool& field, bool value) noexcept {
    if (field == value)
        return false;
    field = value;
    return true;
}

void CControlSurfaceBase::setLayerDragSegments(std::int32_t index, bool value) {
    if (CLayerRecord* record = layer(index); record != nullptr && store(record->isDragSegments, value))
        markLayoutChanged();
}

void CControlSurfaceBase::setLayerEditable(std::int32_t index, bool value) {
    if (CLayerRecord* record = layer(index); record != nullptr && store(record->isEditable, value))
        markLayoutChanged();
}

void CControlSurfaceBase::setLayerVisible(std::int32_t index, bool value) {
    if (CLayerRecord* record = layer(index); record != nullptr && store(record->isVisible, value))
        markLayoutChanged();
}

// Re-sorts only when sorting is switched on. Switching it off leaves the current order until the
// next updatePointOrder.
void CControlSurfaceBase::setLayerSorted(std::int32_t index, bool value) {
    if (CLayerRecord* record = layer(index); record != nullptr && store(record->isSorted, value) && value)
        updatePointOrder(index);
}

void CControlSurfaceBase::setLayerVertical(std::int32_t index, bool value) {
    if (CLayerRecord* record = layer(index); record != nullptr && store(record->isVertical, value) && record->isSorted)
        updatePointOrder(index);
}

// Binds the range by full name and forwards its "min-max-update" to the surface's event of that
// name. The Y variant below does the same.
void CControlSurfaceBase::setLayerMinMaxX(std::int32_t index, const CString& fullName) {
    if (CLayerRecord* record = layer(index)) {
        record->minMaxX.init(this, fullName, CString(), this, CString());
        record->minMaxX.listenEvent(CString("min-max-update"), CString("min-max-update"));
    }
}

void CControlSurfaceBase::setLayerMinMaxY(std::int32_t index, const CString& fullName) {
    if (CLayerRecord* record = layer(index)) {
        record->minMaxY.init(this, fullName, CString(), this, CString());
        record->minMaxY.listenEvent(CString("min-max-update"), CString("min-max-update"));
    }
}

// An empty name unbinds the layer's swatch, and a nonempty one binds it as required. Both cases
// relayout.
void CControlSurfaceBase::setLayerColorSwatch(std::int32_t index, const CString& fullName) {
    CLayerRecord* record = layer(index);
    if (record == nullptr)
        return;
    if (fullName.isEmpty())
        record->colorSwatch.reset();
    else {
        record->colorSwatch.init(this, fullName, CString(), this, CString());
        record->colorSwatch.isRequired = true;
    }
    markLayoutChanged();
}

// --- editing points ---

CError* CControlSurfaceBase::getPointCount(std::int32_t index, std::int32_t& count, std::int32_t& maximum,
                                           std::int32_t group) {
    // With a count parameter, the count is the group's value and the maximum is the parameter's
    // maximum, both rounded. Without one, only simple xy mode is allowed. The count is then the
    // element count of the first bound xy, x or y parameter, with a maximum of 999, and other
    // modes return an error. Both outputs are 0 when the layer is missing.
    count = 0;
    maximum = 0;
    CLayerRecord* record = layer(index);
    if (record == nullptr)
        return nullptr;
    if (record->paramCount != nullptr) {
        CUIParamValue value;
        record->paramCount->getPlainValue(value, 0, group);
        count = roundHalfAwayToInt(value[0]);
        maximum = roundHalfAwayToInt(record->paramCount->getMaxValue(0));
        return nullptr;
    }
    if (!mIsSimpleXyParamMode)
        return makeError(nullptr, CString(__FILE__), __LINE__, getFullName(),
                         CString("@talstr_CControlSurfaceBase_getPointCount_NoUIParamCount UIParamCount not defined."));
    for (CUIParam* param : {record->paramXy, record->paramX, record->paramY}) {
        if (param != nullptr) {
            count = param->getElementCount(group);
            maximum = 999;
            break;
        }
    }
    return nullptr;
}

CError* CControlSurfaceBase::addPoint(std::int32_t index, bool isTemporary, std::int32_t group, double px, double py) {
    CLayerRecord* record = layer(index);
    if (record == nullptr || (!mIsSimpleXyParamMode && record->paramCount == nullptr))
        return nullptr;
    mLastAddedPoint = {};
    mDraggedPoints.clear();
    mHoverPoint = {};
    mAreReadoutsDirty = true;
    invalidate();
    if (mSelection != nullptr)
        mSelection->clear(true);
    // Window pixels become 0..1 with y up. Example: plot (10, 20, 400, 200) and pointer (110, 70)
    // give (0.25, 0.75).
    const double x = (px - mPlotRect.x) / mPlotRect.width;
    const double y = 1.0 - (py - mPlotRect.y) / mPlotRect.height;
    if (mIsSimpleXyParamMode && !isTemporary)
        return traceError(CControlSurfaceXYPoints::addPoint(*this, index, group, x, y), getFullName());
    std::int32_t n = 0;
    std::int32_t maximum = 0;
    if (CError* error = getPointCount(index, n, maximum, group))
        return traceError(error, getFullName());
    // A full layer takes no band: writing element `maximum` would lie beyond the band array.
    if (n >= maximum)
        return nullptr;
    // Temporary points are written without undo steps.
    auto collect = [&](CUIParam* param) {
        if (!isTemporary)
            mUndoCollector.addParam(param);
    };
    // All values go to element n, the first one beyond the current count. The count rises only
    // after they are written.
    auto writePlain = [&](CUIParam* param, double v) {
        CUIParamValue value;
        value[0] = v;
        param->setPlainValue(n, group, value);
    };
    auto writeNormalized = [&](CUIParam* param, double v) {
        CUIParamValue value;
        value[0] = v;
        param->setNormalizedValue(n, group, value);
    };
    bool isBandwidthChosen = false;
    if (record->paramX != nullptr) {
        collect(record->paramX);
        writeNormalized(record->paramX, displayToValue(false, index, x));
    }
    if (record->paramY != nullptr) {
        collect(record->paramY);
        writeNormalized(record->paramY, displayToValue(true, index, y));
    }
    // The bandwidth is snapped to the nearest band when snapping adds a permanent point. A
    // temporary point uses mTempBandwidth when that is not negative. Otherwise the default is
    // used.
    if (record->paramBw != nullptr) {
        collect(record->paramBw);
        if (mIsSnapAddBand && !isTemporary) {
            writePlain(record->paramBw, snapBandwidth(index, x, 2.5));
            isBandwidthChosen = true;
        } else if (isTemporary && mTempBandwidth >= 0.0) {
            writePlain(record->paramBw, mTempBandwidth);
            isBandwidthChosen = true;
        } else {
            writeNormalized(record->paramBw, record->paramBw->getDefaultNormalized(n, 0));
        }
    }
    for (CUIParam* param : {record->paramDyn}) {
        if (param != nullptr) {
            collect(param);
            writeNormalized(param, param->getDefaultNormalized(n, 0));
        }
    }
    // A temporary point uses mTempFilterMode unless it is -1. Without an x parameter the default
    // is used, otherwise the automatic type for the point's frequency.
    if (record->paramFilterMode != nullptr) {
        collect(record->paramFilterMode);
        if (isTemporary && mTempFilterMode != -1)
            writePlain(record->paramFilterMode, mTempFilterMode);
        else if (record->paramX == nullptr)
            writeNormalized(record->paramFilterMode, record->paramFilterMode->getDefaultNormalized(n, 0));
        else
            writePlain(record->paramFilterMode, getAutoBandType(index, x));
    }
    if (record->paramPrevFilterMode != nullptr) {
        collect(record->paramPrevFilterMode);
        writeNormalized(record->paramPrevFilterMode, record->paramPrevFilterMode->getDefaultNormalized(n, 0));
    }
    collect(record->paramCount);
    {
        CUIParamValue count;
        record->paramCount->getPlainValue(count, 0, group);
        count[0] += 1.0;
        record->paramCount->setPlainValue(0, group, count);
    }
    if (!isTemporary)
        mUndoCollector.commit(CString("Control point add"));
    // Bandwidth and dyn are reset after the commit, so these resets are not part of the add step.
    if (!isBandwidthChosen && !isTemporary && record->paramBw != nullptr)
        record->paramBw->resetValue(n, false, false, -1, -1);
    if (record->paramDyn != nullptr)
        record->paramDyn->resetValue(n, false, false, -1, -1);
    refreshLayer(index);
    // The selection parameter is 1-based, so n + 1 selects the new band.
    if (record->paramSel != nullptr) {
        CUIParamValue sel;
        sel[0] = n + 1;
        record->paramSel->setPlainValue(0, -1, sel);
    }
    if (CError* error = updatePointDisplay())
        return traceError(error, getFullName());
    mLastAddedPoint = {index, n};
    return nullptr;
}

// Removes a band in each target group by copying the group's last band into its slot and lowering
// the count. Example: count 4, remove 1 copies element 3's values to 1, and the count becomes 3.
// The last band therefore takes the removed band's index. Temporary removals and simple xy mode
// without a temporary flag take other paths.
CError* CControlSurfaceBase::removePoint(const CControlPointRef& ref, bool isTemporary, std::int32_t group,
                                         bool commitUndo, const std::vector<std::int32_t>* groups) {
    CLayerRecord* record = layer(ref.layer);
    if (record == nullptr)
        return nullptr;
    const std::vector<std::int32_t> single = {group};
    const std::vector<std::int32_t>& targets = groups != nullptr ? *groups : single;
    mDraggedPoints.clear();
    mHoverPoint = {};
    mAreReadoutsDirty = true;
    invalidate();
    if (mSelection != nullptr)
        mSelection->clear(false);
    if (mIsSimpleXyParamMode && !isTemporary)
        return traceError(CControlSurfaceXYPoints::removePoint(*this, ref, targets, commitUndo), getFullName());
    if (mIsSimpleXyParamMode || record->paramCount == nullptr || ref.point < 0)
        return nullptr;
    // Counts are read once, before any parameter is written, so every parameter in the loop uses
    // the same old count.
    std::vector<std::int32_t> counts;
    for (std::int32_t g : targets) {
        CUIParamValue value;
        record->paramCount->getPlainValue(value, 0, g);
        counts.push_back(roundHalfAwayToInt(value[0]));
    }
    for (CUIParam* param : {record->paramXy, record->paramX, record->paramY, record->paramBw, record->paramDyn,
                            record->paramFilterMode, record->paramPrevFilterMode, record->paramCount}) {
        if (param == nullptr)
            continue;
        if (!isTemporary)
            mUndoCollector.addParam(param);
        for (std::size_t k = 0; k < targets.size(); ++k) {
            const std::int32_t count = counts[k];
            // A group without band ref.point has nothing to remove (and no element -1 to read).
            if (count <= 0 || count <= ref.point)
                continue;
            if (param == record->paramCount) {
                CUIParamValue value;
                value[0] = std::max(0, count - 1);
                param->setPlainValue(0, targets[k], value);
            } else {
                CUIParamValue last;
                param->getNormalizedValue(last, count - 1, targets[k]);
                param->setNormalizedValue(ref.point, targets[k], last);
            }
        }
    }
    if (commitUndo && !isTemporary)
        mUndoCollector.commit(CString("Control point remove"));
    refreshLayer(ref.layer);
    return nullptr;
}

// Queues one band for resending. A band already covered by a whole-layer resend is skipped, and
// duplicates are not queued.
void CControlSurfaceBase::markPointChanged(const CControlPointRef& ref) {
    if (mIsSimpleXyParamMode && mIsXyBridged) {   // the points still come from the defaults: send them all
        markLayerChanged(ref.layer);
        return;
    }
    if (std::find(mResendLayers.begin(), mResendLayers.end(), ref.layer) != mResendLayers.end())
        return;
    auto found = std::find_if(mResendPoints.begin(), mResendPoints.end(),
                              [&](const auto& entry) { return entry.first == ref.layer; });
    if (found == mResendPoints.end()) {
        mResendPoints.push_back({ref.layer, {}});
        found = mResendPoints.end() - 1;
    }
    if (std::find(found->second.begin(), found->second.end(), ref.point) == found->second.end())
        found->second.push_back(ref.point);
}

// A whole-layer resend replaces that layer's queued single bands.
void CControlSurfaceBase::markLayerChanged(std::int32_t index) {
    std::erase_if(mResendPoints, [&](const auto& entry) { return entry.first == index; });
    if (std::find(mResendLayers.begin(), mResendLayers.end(), index) == mResendLayers.end())
        mResendLayers.push_back(index);
}

// Deltas for a point already queued add up. The moveX and moveY flags of its first entry stay.
void CControlSurfaceBase::queueMove(const CControlPointRef& ref, double dx, double dy, bool moveX, bool moveY) {
    for (CQueuedMove& move : mQueuedMoves) {
        if (move.point == ref) {
            move.dx += dx;
            move.dy += dy;
            return;
        }
    }
    mQueuedMoves.push_back({dx, dy, moveX, moveY, ref});
}

// Sends every queued edit. Queued moves first add their deltas to the parameters' current
// normalized values, clamped to 0..1. Resent bands then put values mapped from their records, and
// these overwrite a move's value for the same parameter and band. Each parameter's elements are
// sorted and sent in runs of consecutive indices. Example: {4, 1, 2, 7} becomes three calls: [1,
// 2], [4], [7].
CError* CControlSurfaceBase::flushPointChanges() {
    // The values to send, per parameter and band.
    std::vector<std::pair<CUIParam*, std::vector<std::pair<std::int32_t, CUIParamValue>>>> pending;
    auto put = [&](CUIParam* param, std::int32_t point, const CUIParamValue& value) {
        auto entry = std::find_if(pending.begin(), pending.end(), [&](const auto& e) { return e.first == param; });
        if (entry == pending.end()) {
            pending.push_back({param, {}});
            entry = pending.end() - 1;
        }
        for (auto& [p, v] : entry->second)
            if (p == point) {
                v = value;
                return;
            }
        entry->second.push_back({point, value});
    };
    auto current = [](CUIParam* param, std::int32_t point) {
        CUIParamValue value;
        param->getNormalizedValue(value, point, -1);
        return value;
    };
    for (const CQueuedMove& move : mQueuedMoves) {
        CLayerRecord* record = layer(move.point.layer);
        if (record == nullptr || move.point.point < 0 || move.point.point >= record->pointCount)
            continue;
        const std::int32_t i = move.point.point;
        // A combined xy parameter takes both deltas whenever either axis moves.
        if ((move.moveX || move.moveY) && record->paramXy != nullptr) {
            CUIParamValue value = current(record->paramXy, i);
            value[0] = std::clamp(value[0] + move.dx, 0.0, 1.0);
            value[1] = std::clamp(value[1] + move.dy, 0.0, 1.0);
            put(record->paramXy, i, value);
        }
        if (move.moveX && record->paramX != nullptr) {
            CUIParamValue value = current(record->paramX, i);
            value[0] = std::clamp(value[0] + move.dx, 0.0, 1.0);
            put(record->paramX, i, value);
        }
        if (move.moveY && record->paramY != nullptr) {
            CUIParamValue value = current(record->paramY, i);
            value[0] = std::clamp(value[0] + move.dy, 0.0, 1.0);
            put(record->paramY, i, value);
        }
    }
    mQueuedMoves.clear();
    std::vector<std::int32_t> movedLayers;   // layers whose x values go out: sorted again in simple xy mode
    auto collectPoint = [&](std::int32_t index, std::int32_t i) {
        CLayerRecord* record = layer(index);
        if (record == nullptr || i < 0 || i >= record->pointCount)
            return;
        if ((record->paramXy != nullptr || record->paramX != nullptr) &&
            std::find(movedLayers.begin(), movedLayers.end(), index) == movedLayers.end())
            movedLayers.push_back(index);
        const CControlPoint* p = record->pointRecord(i);
        CUIParamValue xy;
        xy[0] = displayToValue(false, index, p->rawX);
        xy[1] = displayToValue(true, index, p->rawY);
        CUIParamValue single;
        if (record->paramXy != nullptr)
            put(record->paramXy, i, xy);
        single[0] = xy[0];
        if (record->paramX != nullptr)
            put(record->paramX, i, single);
        single[0] = xy[1];
        if (record->paramY != nullptr)
            put(record->paramY, i, single);
        single[0] = p->bandwidth;
        if (record->paramBw != nullptr)
            put(record->paramBw, i, single);
        single[0] = p->dyn;
        if (record->paramDyn != nullptr)
            put(record->paramDyn, i, single);
    };
    for (std::int32_t index : mResendLayers)
        if (const CLayerRecord* record = layer(index))
            for (std::int32_t i = 0; i < record->pointCount; ++i)
                collectPoint(index, i);
    for (const auto& [index, points] : mResendPoints)
        for (std::int32_t i : points)
            collectPoint(index, i);
    mResendLayers.clear();
    mResendPoints.clear();
    for (auto& [param, values] : pending) {
        std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::size_t start = 0;
        while (start < values.size()) {
            std::size_t end = start + 1;
            while (end < values.size() && values[end].first == values[end - 1].first + 1)
                ++end;
            std::vector<CUIParamValue> run;
            for (std::size_t k = start; k < end; ++k)
                run.push_back(values[k].second);
            mUndoCollector.addParam(param);
            param->setNormalizedValues(values[start].first, static_cast<std::int32_t>(run.size()), run.data(), false, -1);
            start = end;
        }
    }
    // In simple xy mode, layers whose positions were sent are sorted again after the values go
    // out.
    if (mIsSimpleXyParamMode)
        for (const std::int32_t index : movedLayers)
            if (CError* error = CControlSurfaceXYPoints::sortXYPoints(*this, index, true, -1, nullptr))
                return traceError(error, getFullName());
    return nullptr;
}

// Applies only to editable layers' value parameters. It pairs with releaseHeldNotifications, which
// flushes them and returns the first error.
void CControlSurfaceBase::holdNotifications() {
    for (const auto& record : mLayers) {
        if (!record->isEditable)
            continue;
        for (CUIParam* param : record->valueParams())
            if (param != nullptr)
                param->holdNotifications();
    }
}

CError* CControlSurfaceBase::releaseHeldNotifications() {
    for (const auto& record : mLayers) {
        if (!record->isEditable)
            continue;
        for (CUIParam* param : record->valueParams())
            if (param != nullptr)
                if (CError* error = param->flushPendingChanges())
                    return traceError(error, getFullName());
    }
    return nullptr;
}

// p = -1 resets the freeform flag, every element of each value parameter, and the count last. Any
// other p resets only that band's values. The second argument to resetValue is true only when no
// undo id is given.
void CControlSurfaceBase::resetLayerPoint(CLayerRecord& record, std::int32_t p, std::int32_t undoId) {
    const bool isAll = p == -1;
    auto reset = [&](CUIParam* param, std::int32_t element) {
        if (param == nullptr)
            return;
        const std::int32_t count = element == -1 ? param->getElementCount(-1) : 1;
        for (std::int32_t i = 0; i < count; ++i)
            param->resetValue(element == -1 ? i : element, undoId == -1, false, -1, undoId);
    };
    if (isAll)
        reset(record.paramFreeformDrawing, 0);
    for (CUIParam* param : record.valueParams())
        reset(param, p);
    if (isAll)
        reset(record.paramCount, 0);
}

// Bands beyond the count are not reset.
void CControlSurfaceBase::resetPoint(const CControlPointRef& ref) {
    if (getPoint(ref) != nullptr)
        resetLayerPoint(*layer(ref.layer), ref.point, -1);
}

// Sweep-added bands get no label, nor do groups outside 0..mMaxPointNumberShownGroups-1 or bands
// at or beyond mMaxPointNumberShown. Otherwise the label is the single code point labelBase + band
// index. The buffer holds up to four UTF-8 bytes plus a spare one.
CString CControlSurfaceBase::getPointLabel(const CControlPointRef& ref) {
    const CControlPoint* point = getPoint(ref);
    if (point == nullptr || isSweepAddedPoint(ref))
        return CString();
    const std::int32_t group = getLayerGroup(ref.layer);
    if (group < 0 || group >= mMaxPointNumberShownGroups || ref.point >= mMaxPointNumberShown)
        return CString();
    // One character, whatever its code: written as UTF-8 and read back.
    std::uint8_t bytes[5] = {};
    const int count = encodeUtf8(std::uint32_t(point->labelBase + ref.point), bytes);
    CString label;
    label.setUTF8(reinterpret_cast<const char*>(bytes), count);
    return label;
}

// Returns the current group of the first bound x, y or xy parameter, or -1.
std::int32_t CControlSurfaceBase::getLayerGroup(std::int32_t index) {
    const CLayerRecord* record = layer(index);
    if (record == nullptr)
        return -1;
    for (CUIParam* param : {record->paramX, record->paramY, record->paramXy})
        if (param != nullptr)
            return param->currentGroup();
    return -1;
}

// --- adding bands ---

CUIParam* CControlSurfaceBase::positionParam(const CLayerRecord& record) const noexcept {
    return mIsSimpleXyParamMode ? record.paramXy : record.paramX;
}

// The caller must make sure positionParam is not null.
double CControlSurfaceBase::plainAt(std::int32_t index, const CLayerRecord& record, double x) {
    CUIParam* param = positionParam(record);
    return param->toDisplay(0, displayToValue(false, index, x));
}

// Returns the absolute base-2 logarithm of the ratio between the nearest active band's display x
// and the new one, clamped to 0.25..2.5. Example: 1000 and 2000 give 1, and 1000 and 1100 give
// 0.1375, raised to 0.25. Either value below 1, no active band or no x parameter gives the
// default.
double CControlSurfaceBase::snapBandwidth(std::int32_t index, double x, double defaultBandwidth) {
    CLayerRecord* record = layer(index);
    if (record == nullptr || record->paramX == nullptr)
        return defaultBandwidth;
    const double fNew = record->paramX->toDisplay(0, displayToValue(false, index, x));
    if (fNew < 1.0)
        return defaultBandwidth;
    const CControlPoint* nearest = nullptr;
    double best = 0.0;
    for (std::int32_t i = 0; i < record->pointCount; ++i) {
        const CControlPoint* p = record->pointRecord(i);
        if (p->bandType == 0)
            continue;
        const double distance = std::fabs(x - p->x);
        if (nearest == nullptr || distance < best) {
            nearest = p;
            best = distance;
        }
    }
    if (nearest == nullptr)
        return defaultBandwidth;
    const double fNear = record->paramX->toDisplay(0, displayToValue(false, index, nearest->x));
    if (fNear < 1.0)
        return defaultBandwidth;
    return std::clamp(std::fabs(std::log(fNear / fNew)) / std::log(2.0), 0.25, 2.5);
}

std::int32_t CControlSurfaceBase::getAutoBandType(std::int32_t index, double x) {
    CLayerRecord* record = layer(index);
    if (record == nullptr || positionParam(*record) == nullptr)
        return 0;
    return autoTypeForFrequency(plainAt(index, *record, x));
}

// Returns the type of the first entry whose inclusive range holds the rounded frequency, or 0.
std::int32_t CControlSurfaceBase::autoTypeForFrequency(double frequency) const noexcept {
    const std::int32_t f = roundHalfAwayToInt(frequency);
    for (const CAddBandAutoType& entry : mAddBandAutoTypes)
        if (entry.lowHz <= f && f <= entry.highHz)
            return entry.type;
    return 0;
}

// Reads the pieces in groups of three and ignores an incomplete group at the end. Example: 7
// pieces make two entries. The third piece of each group is given first to the entry, then the
// first and second. Entries are appended, so the caller clears out beforehand.
void CControlSurfaceBase::parseAddBandAutoTypes(const CString& text, std::vector<CAddBandAutoType>& out) {
    CStringList pieces;
    text.split(pieces, ',', true, true);
    // A piece that is not a number reads 0.
    auto number = [&](int i) { return parseInt(pieces[i].trim(), 0); };
    for (int i = 2; i < pieces.count(); i += 3)
        out.push_back({number(i), number(i - 2), number(i - 1)});
}

} // namespace tal
