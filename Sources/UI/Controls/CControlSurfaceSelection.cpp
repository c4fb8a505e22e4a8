/*
 * Keeps the curve surface's point selection: a list of selected point references, a subset of them
 * marked explicit, and the surface's current and pending current point. Every method reads or
 * writes state held in the owner surface (layer records, point display records, segments, and
 * current, pending and saved points), and most do nothing when there is no owner. Selection
 * changes go out through writeSelParam as a 1-based point number in a layer's selection parameter,
 * while setCurrentPoint writes the 0-based number to the surface's "curpos-band-sel" attribute. A
 * point given to setPendingCurrent only takes effect when applyPendingCurrent runs, and
 * restoreAtPress returns to whatever saveAtPress recorded.
 */
#include "UI/Controls/CControlSurfaceSelection.h"

#include "Core/CError.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/Controls/CControlSurfaceBase.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tal {

// A reference is valid only while the owner resolves it to a point record, so references to
// removed points turn invalid and purgeInvalid drops them.
bool CControlSurfaceSelection::isValid(const CControlPointRef& ref) const {
    return mOwner != nullptr && mOwner->getPoint(ref) != nullptr;
}

bool CControlSurfaceSelection::isPointSelected(const CUIParam* param, std::int32_t point) const {
    // An empty selection counts every point as selected.
    if (selected.empty())
        return true;
    if (mOwner == nullptr || param == nullptr)
        return false;
    // One parameter can back several layers, as their XY or Y parameter; the point counts as
    // selected if its reference in any of those layers is selected.
    for (std::int32_t i = 0; i < mOwner->layerCount(); ++i) {
        const CLayerRecord* record = mOwner->layer(i);
        if ((record->paramXy == param || record->paramY == param) && isPointSelected({i, point}))
            return true;
    }
    return false;
}

bool CControlSurfaceSelection::isPointSelected(const CControlPointRef& ref) const noexcept {
    return std::find(selected.begin(), selected.end(), ref) != selected.end();
}

// Every display record whose hit box contains (x, y) is checked, so with overlapping points the
// answer is true if any one of the hit points is selected.
bool CControlSurfaceSelection::isSelectedPointAt(double x, double y) const {
    if (mOwner == nullptr)
        return false;
    for (const CPointDisplay& record : mOwner->mPointDisplay)
        if (record.hits(x, y) && isPointSelected({record.layer, record.point}))
            return true;
    return false;
}

void CControlSurfaceSelection::addPoint(const CControlPointRef& ref, bool isExplicit) {
    if (!isValid(ref))
        return;
    const CLayerRecord* record = mOwner->layer(ref.layer);
    // Points of inactive layers, freeform layers and layers with hidden points never enter the
    // selection.
    if (record->isInactive || record->isFreeformOn || record->arePointsHidden)
        return;
    // Re-adding a point already selected leaves a single entry; only its explicit mark follows the
    // latest call, so a later non-explicit add removes the mark.
    if (!isPointSelected(ref))
        selected.push_back(ref);
    const auto found = std::find(explicitPoints.begin(), explicitPoints.end(), ref);
    if (isExplicit && found == explicitPoints.end())
        explicitPoints.push_back(ref);
    else if (!isExplicit && found != explicitPoints.end())
        explicitPoints.erase(found);
}

// Both lists are searched independently; a reference that is in neither is ignored, and one erase
// each is enough because addPoint never stores duplicates.
void CControlSurfaceSelection::removePoint(const CControlPointRef& ref) {
    if (auto found = std::find(selected.begin(), selected.end(), ref); found != selected.end())
        selected.erase(found);
    if (auto found = std::find(explicitPoints.begin(), explicitPoints.end(), ref); found != explicitPoints.end())
        explicitPoints.erase(found);
}

void CControlSurfaceSelection::clear(bool writeNone) {
    selected.clear();
    explicitPoints.clear();
    // An empty reference clears the current layer's selection parameter and writes nothing new.
    if (writeNone)
        writeSelParam({});
    if (mOwner != nullptr)
        mOwner->refreshReadouts();
}

void CControlSurfaceSelection::writeSelParam(const CControlPointRef& ref) {
    if (mOwner == nullptr)
        return;
    const CLayerRecord* currentLayer = mOwner->layer(mOwner->mCurrentPoint.layer);
    const CLayerRecord* refLayer = mOwner->layer(ref.layer);
    CUIParam* first = currentLayer != nullptr ? currentLayer->paramSel : nullptr;
    CUIParam* second = refLayer != nullptr ? refLayer->paramSel : nullptr;
    // The current layer's parameter is reset to an empty value unless it shares a bridge with the
    // target layer's parameter, in which case the write below replaces it anyway. Example: current
    // point on layer 0, target on layer 1 with another bridge: layer 0's parameter is emptied,
    // then layer 1's is set.
    if (first != nullptr && first->bridge() != nullptr && (second == nullptr || first->bridge() != second->bridge()))
        first->setPlainValue(0, -1, CUIParamValue{});
    if (second != nullptr) {
        CUIParamValue value;
        // The parameter is 1-based: point 0 is written as 1.
        value[0] = ref.point + 1;
        second->setPlainValue(0, -1, value);
    }
}

CError* CControlSurfaceSelection::setCurrentPoint(const CControlPointRef& ref, bool clearPending) {
    if (mOwner == nullptr)
        return nullptr;
    // A pending current point is dropped before the simple XY check, so it goes even when the
    // current point itself cannot change.
    if (clearPending)
        mOwner->mPendingCurrentPoint = {};
    if (mOwner->mIsSimpleXyParamMode)
        return nullptr;
    const CControlPointRef old = mOwner->mCurrentPoint;
    // An invalid reference sets the attribute to -1 and empties the current point; a valid one
    // stores the reference first and then writes its 0-based point number, and also joins the
    // selection without an explicit mark.
    if (!isValid(ref)) {
        if (CError* error = mOwner->setIntAttr(CString("curpos-band-sel"), -1, true))
            return traceError(error, CString("CControlSurfaceSelection"));
        mOwner->mCurrentPoint = {};
    } else {
        mOwner->mCurrentPoint = ref;
        if (CError* error = mOwner->setIntAttr(CString("curpos-band-sel"), ref.point, true))
            return traceError(error, CString("CControlSurfaceSelection"));
        addPoint(ref, false);
    }
    // The layout is marked changed only when the current point really moved.
    if (mOwner->mCurrentPoint != old)
        mOwner->markLayoutChanged();
    return nullptr;
}

void CControlSurfaceSelection::applyPendingCurrent() {
    // Both the layer and the point must be set; a half-set pending point is ignored and kept.
    if (mOwner == nullptr || mOwner->mPendingCurrentPoint.layer == -1 || mOwner->mPendingCurrentPoint.point == -1)
        return;
    // Errors are logged rather than returned, and the pending point is passed with clearPending
    // false and only emptied once the readouts and graph point have been updated.
    logError(setCurrentPoint(mOwner->mPendingCurrentPoint, false));
    // The readouts follow the new current band (its place, which shows the hover block, and colour)
    // also while the pointer is away from the surface, as after the editor opened.
    mOwner->refreshReadouts();
    logError(mOwner->updateCurrentGraphPoint(false));
    mOwner->mPendingCurrentPoint = {};
}

void CControlSurfaceSelection::setPendingCurrent(const CControlPointRef& ref) {
    if (mOwner != nullptr)
        mOwner->mPendingCurrentPoint = ref;
}

void CControlSurfaceSelection::selectSingle(const CControlPointRef& ref) {
    // The readouts are refreshed between emptying the lists and adding the point, and the
    // selection parameter is written last.
    selected.clear();
    explicitPoints.clear();
    if (mOwner != nullptr)
        mOwner->refreshReadouts();
    addPoint(ref, false);
    writeSelParam(ref);
}

void CControlSurfaceSelection::selectNeighbour(std::int32_t step) {
    if (mOwner == nullptr || mOwner->layerCount() == 0)
        return;
    CControlPointRef target;
    const CControlPointRef current = mOwner->mCurrentPoint;
    // With no current point the step is ignored and point 0 of the current layer is chosen.
    if (current.layer == -1 || current.point == -1) {
        // A layer without points has no point 0 to select.
        const CLayerRecord* record = mOwner->layer(mOwner->mCurrentLayer);
        if (record == nullptr || record->pointCount <= 0)
            return;
        target = {mOwner->mCurrentLayer, 0};
    } else {
        const auto& records = mOwner->mPointDisplay;
        if (records.empty())
            return;
        // Left to right; records at the same whole-pixel x keep their list order.
        std::map<std::int64_t, CControlPointRef> ordered;
        for (const CPointDisplay& record : records) {
            // Key = truncated x times 1000, bumped by one while taken, so records at the same
            // whole pixel keep list order. Example: x 10.2 and then 10.7 get keys 10000 and 10001.
            std::int64_t key = static_cast<std::int64_t>(record.x) * 1000;
            while (ordered.count(key) != 0)
                ++key;
            ordered[key] = {record.layer, record.point};
        }
        std::vector<CControlPointRef> order;
        for (const auto& [key, ref] : ordered)
            order.push_back(ref);
        const auto found = std::find(order.begin(), order.end(), current);
        // A current point that has no display record gives position -1, so step +1 picks the first
        // point and step -1 gives -2, which wraps to the last.
        const std::int32_t b = found == order.end() ? -1 : static_cast<std::int32_t>(found - order.begin());
        std::int32_t i = b + step;
        const auto n = static_cast<std::int32_t>(order.size());
        // The step wraps at both ends: with 3 points, stepping +1 from position 2 gives 3, which
        // becomes 0.
        if (i < 0)
            i = n - 1;
        else if (i >= n)
            i = 0;
        target = order[static_cast<std::size_t>(i)];
    }
    // Clearing without writing leaves the selection parameters to writeSelParam, which clears the
    // old layer's parameter and sets the target's.
    clear(false);
    addPoint(target, false);
    writeSelParam(target);
}

CError* CControlSurfaceSelection::clickSelect(bool toggle, bool editableOnly, bool allowSegment, double x, double y) {
    if (mOwner == nullptr)
        return nullptr;
    // The readouts are refreshed before the display records are read.
    mOwner->refreshReadouts();
    const auto& records = mOwner->mPointDisplay;
    if (records.empty())
        return nullptr;
    CControlPointRef hit;
    double best = 0.0;
    // Records are scanned back to front; the nearest hit to (x, y) wins, and only a strictly
    // smaller distance replaces it, so on a tie the record later in the list stays.
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (!record->hits(x, y))
            continue;
        if (editableOnly) {
            const CLayerRecord* owner = mOwner->layer(record->layer);
            if (owner == nullptr || !owner->isHitTestable())
                continue;
        }
        const double distance = std::hypot(record->x - x, record->y - y);
        if (hit.isNone() || distance < best) {
            best = distance;
            hit = {record->layer, record->point};
        }
    }
    if (!hit.isNone()) {
        // A toggle click on a selected point only deselects it, emptying the selection parameter
        // first if it was the current point; the point stays current.
        if (toggle && isPointSelected(hit)) {
            if (hit == mOwner->mCurrentPoint)
                writeSelParam({});
            removePoint(hit);
            mOwner->markLayoutChanged();
            return nullptr;
        }
        // A plain click writes the parameter before adding the point with its explicit mark.
        writeSelParam(hit);
        addPoint(hit, true);
    } else if (allowSegment) {
        // A click that misses every point may grab a segment; its two ends join the selection
        // without explicit marks and are remembered in grabbedEnds.
        grabbedSegment = mOwner->findSegmentAt(editableOnly, x, y);
        if (grabbedSegment >= 0) {
            const CSegmentDisplay& segment = mOwner->mSegments[static_cast<std::size_t>(grabbedSegment)];
            addPoint(segment.start, false);
            addPoint(segment.end, false);
            grabbedEnds = {segment.start, segment.end};
        }
    }
    mOwner->markLayoutChanged();
    return nullptr;
}

void CControlSurfaceSelection::saveAtPress() {
    if (mOwner != nullptr)
        mOwner->mSavedCurrentPoint = mOwner->mCurrentPoint;
    // The selection is copied as it is at the press; restoreAtPress empties the copy again, so
    // each save serves one restore.
    atPress = selected;
}

void CControlSurfaceSelection::restoreAtPress() {
    selected = atPress;
    atPress.clear();
    if (mOwner != nullptr)
        writeSelParam(mOwner->mSavedCurrentPoint);
}

void CControlSurfaceSelection::restoreAfterSegmentGrab() {
    // grabbedSegment -1 means no segment is grabbed, and then nothing is restored.
    if (grabbedSegment == -1)
        return;
    selected = beforeSegmentGrab;
    grabbedSegment = -1;
    grabbedEnds.clear();
}

void CControlSurfaceSelection::purgeInvalid() {
    // Both lists are filtered with the same validity test, so neither keeps references to removed
    // points.
    std::erase_if(selected, [&](const CControlPointRef& ref) { return !isValid(ref); });
    std::erase_if(explicitPoints, [&](const CControlPointRef& ref) { return !isValid(ref); });
}

} // namespace tal
