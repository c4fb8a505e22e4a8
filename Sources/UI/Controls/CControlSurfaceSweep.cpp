/*
 * Runs a sweep on the curve surface, where temporary bands are added under the pointer and removed
 * again at release. init reads the surface's attributes once; start gathers the channel groups,
 * has the surface add one point per group while the temporary filter mode and last bandwidth are
 * set on it, selects the current group's point and swaps the unit titles and graph flags. stop
 * removes the points, one removePoint call per distinct point, keeps the sweep point's bandwidth,
 * and restores titles, layer and flags. The surface's mCurrentLayer, mTempFilterMode,
 * mTempBandwidth, mSweepPoint and mIsSweepRunning are shared state, and start must come before
 * stop for the restoring part to run.
 */
#include "UI/Controls/CControlSurfaceSweep.h"

#include "Core/CError.h"
#include "Core/NumberText.h"
#include "UI/CGraph.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CValueList.h"
#include "UI/Controls/CControlSurfaceBase.h"

#include <algorithm>

namespace tal {

CError* CControlSurfaceSweep::init(CControlSurfaceBase* surface) {
    mOwner = surface;
    // The group list is bound only when the filter mode is not -1; otherwise collectGroups finds
    // no list and the sweep uses just the current layer's group.
    mTempFilterMode = surface->getIntAttr("temp-point-filter-mode");
    if (mTempFilterMode != -1)
        mGroupList.init(surface, CString(), CString(), surface, CString("temp-point-audio-groups"));
    const std::int32_t found = surface->findLayerByName(surface->getTextAttr("temp-point-layer-name"));
    // An unknown layer name keeps the previous temporary layer, 0 by default.
    if (found >= 0)
        mTempLayer = found;
    return nullptr;
}

void CControlSurfaceSweep::collectGroups() {
    mGroups.clear();
    CValueList* list = mGroupList.owner != nullptr ? mGroupList.resolve() : nullptr;
    if (list == nullptr)
        return;
    // Groups keep the order they are first found in, without duplicates.
    auto addGroup = [&](std::int32_t g) {
        if (std::find(mGroups.begin(), mGroups.end(), g) == mGroups.end())
            mGroups.push_back(g);
    };
    for (int i = 0; i < list->itemCount(); ++i) {
        const CString& text = list->itemText(i);
        const int semicolon = text.findLast(CString(";"));
        // Items without ';' are skipped; the number after the last ';' is 1-based, so an item
        // ending in ";3" gives group 2.
        if (semicolon < 0)
            continue;
        addGroup(parseInt(CString(text, semicolon + 1, -1), 0) - 1);
    }
    const CLayerRecord* record = mOwner->currentLayerRecord();
    // Without a current layer record or its count parameter the current group is not added, and
    // start then selects no sweep point.
    if (record == nullptr || record->paramCount == nullptr)
        return;
    // Bands kept once for all channel groups take one temporary band, in the current group: one
    // per routed group would stack copies in the same bands, and only the current one would follow
    // the pointer.
    const CParamBridge* bridge = record->paramCount->bridge();
    if (bridge != nullptr && bridge->isSingleGroup())
        mGroups.clear();
    addGroup(record->paramCount->currentGroup());
}

CError* CControlSurfaceSweep::setGraphFlags(std::int32_t value) {
    // Nothing is set unless the surface's graph target resolves to a CGraph.
    auto* graph = dynamic_cast<CGraph*>(mOwner->mGraph.owner != nullptr ? mOwner->mGraph.resolve() : nullptr);
    if (graph == nullptr)
        return nullptr;
    if (CError* error = graph->setIntAttr(CString("is-sum-ignores-current-graph"), value, true))
        return traceError(error, mOwner->getFullName());
    // The sweep-mode flag is set only in simple XY mode; the sum flag is set every time.
    if (mOwner->mIsSimpleXyParamMode)
        return traceError(graph->setIntAttr(CString("is-sweep-mode"), value, true), mOwner->getFullName());
    return nullptr;
}

CError* CControlSurfaceSweep::findLabels(CObject*& labelX, CObject*& labelY) {
    // A surface without unit labels sweeps all the same; a label named but missing is an error.
    if (CError* error = mOwner->findObjectByAttr(labelX, CString("label-units-x"), false))
        return error;
    return mOwner->findObjectByAttr(labelY, CString("label-units-y"), false);
}

CError* CControlSurfaceSweep::setTitle(CObject* label, const CString& title) {
    if (label == nullptr)
        return nullptr;
    return label->setAttr(CString("title"), title, true);
}

CError* CControlSurfaceSweep::start(double x, double y) {
    CControlSurfaceBase& s = *mOwner;
    // In simple XY mode the sweep runs in the temporary layer; the old current layer is saved so
    // stop can put it back.
    if (s.mIsSimpleXyParamMode) {
        mSavedLayer = s.mCurrentLayer;
        s.mCurrentLayer = mTempLayer;
    }
    mAddedPoints.clear();
    mSweepPoint = {};
    collectGroups();
    // The current group is read after the layer switch, so in simple XY mode it is the temporary
    // layer's group.
    const std::int32_t current = s.getLayerGroup(s.mCurrentLayer);
    // The temporary filter mode and bandwidth are on the surface only for the addPoint calls below
    // and reset to -1 afterwards.
    s.mTempFilterMode = mTempFilterMode;
    s.mTempBandwidth = mLastBandwidth;
    auto add = [&](std::int32_t group) -> CError* {
        if (CError* error = s.addPoint(s.mCurrentLayer, true, group, x, y))
            return error;
        // A full group gets no band (and loses none at the release).
        if (!s.lastAddedPoint().isNone())
            mAddedPoints[group] = s.lastAddedPoint();
        return nullptr;
    };
    // mIsStarted is set before any point is added.
    mIsStarted = true;
    // The current group is added last, so lastAddedPoint after it is the current group's point,
    // which becomes the sweep point and the only selected point.
    for (std::int32_t group : mGroups)
        if (group != current)
            if (CError* error = add(group))
                return traceError(error, s.getFullName());
    if (std::find(mGroups.begin(), mGroups.end(), current) != mGroups.end()) {
        if (CError* error = add(current))
            return traceError(error, s.getFullName());
        if (!s.lastAddedPoint().isNone()) {
            mSweepPoint = s.lastAddedPoint();
            if (s.mSelection != nullptr) {
                s.mSelection->clear(true);
                s.mSelection->addPoint(mSweepPoint, true);
            }
        }
    }
    s.mTempFilterMode = -1;
    s.mTempBandwidth = -1.0;
    s.mSweepPoint = mSweepPoint;
    s.mIsSweepRunning = true;
    CObject* labelX = nullptr;
    CObject* labelY = nullptr;
    if (CError* error = findLabels(labelX, labelY))
        return traceError(error, s.getFullName());
    // The existing titles are saved before "Hz" and "dB" replace them; a missing label saves an
    // empty title.
    mSavedTitleX = labelX != nullptr ? labelX->getTextAttr("title") : CString();
    mSavedTitleY = labelY != nullptr ? labelY->getTextAttr("title") : CString();
    if (CError* error = setTitle(labelX, CString("Hz")))
        return traceError(error, s.getFullName());
    if (CError* error = setTitle(labelY, CString("dB")))
        return traceError(error, s.getFullName());
    return traceError(setGraphFlags(1), s.getFullName());
}

CError* CControlSurfaceSweep::stop() {
    CControlSurfaceBase& s = *mOwner;
    // The groups holding each temporary point, so one removal serves them all.
    std::vector<std::pair<CControlPointRef, std::vector<std::int32_t>>> removals;
    // A point held by several groups appears in mAddedPoints once per group; its groups are
    // collected so it is removed in a single call.
    for (const auto& [group, ref] : mAddedPoints) {
        const CLayerRecord* record = s.layer(ref.layer);
        if (record == nullptr)
            continue;
        // The sweep point's bandwidth is read from its bandwidth parameter before removal and
        // becomes the default for the next start.
        if (ref == mSweepPoint && record->paramBw != nullptr) {
            CUIParamValue bw;
            record->paramBw->getPlainValue(bw, ref.point, -1);
            mLastBandwidth = bw[0];
        }
        auto found = std::find_if(removals.begin(), removals.end(), [&](const auto& r) { return r.first == ref; });
        if (found == removals.end())
            removals.push_back({ref, {group}});
        else
            found->second.push_back(group);
    }
    for (const auto& [ref, groups] : removals)
        if (CError* error = s.removePoint(ref, true, -1, false, &groups))
            return traceError(error, s.getFullName());
    // The point records and the surface's sweep state are cleared even when start never ran; only
    // the titles, layer and flags depend on mIsStarted.
    mAddedPoints.clear();
    mSweepPoint = {};
    s.mSweepPoint = {};
    s.mIsSweepRunning = false;
    if (!mIsStarted)
        return nullptr;
    mIsStarted = false;
    CObject* labelX = nullptr;
    CObject* labelY = nullptr;
    if (CError* error = findLabels(labelX, labelY))
        return traceError(error, s.getFullName());
    if (CError* error = setTitle(labelX, mSavedTitleX))
        return traceError(error, s.getFullName());
    if (CError* error = setTitle(labelY, mSavedTitleY))
        return traceError(error, s.getFullName());
    // The layer saved by start is restored only once, as mSavedLayer is reset to -1 afterwards.
    if (s.mIsSimpleXyParamMode && mSavedLayer >= 0) {
        s.mCurrentLayer = mSavedLayer;
        mSavedLayer = -1;
    }
    return traceError(setGraphFlags(0), s.getFullName());
}

} // namespace tal
