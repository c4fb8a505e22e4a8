/*
 * Handles the control surface's attribute changes, commands, timers and mouse events, and passes
 * drags to CControlSurfaceDrag. A left press sets the selection, holds notifications, starts the
 * point drag and binds the update timer. Each move then goes to one of a dyn or bandwidth drag,
 * freehand drawing, a pending add-on-drag, an area drag, the point drag or hover tracking. While
 * bound, the update timer's tick flushes point changes, so parameters follow at the timer's rate.
 * The release finishes selection, stops the drags, flushes, commits or discards the undo step,
 * unbinds the timer and starts the unhold timer, whose tick releases the held notifications.
 */
#include "UI/Controls/CControlSurfaceEvents.h"

#include "Core/AttrArgs.h"
#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/Log.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "UI/CMinMax.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CValueList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CInputState.h"
#include "UI/CViewArea.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CControlSurfaceCsv.h"
#include "UI/Controls/CControlSurfaceFreeform.h"
#include "UI/Controls/CControlSurfaceXYPoints.h"

#include <algorithm>
#include <cmath>

#include <string>

namespace tal {
// The timer references are reset, and then the interface client's.
CControlSurfaceEvents::~CControlSurfaceEvents() {
    mUnholdTimer.reset();
    mUpdateTimer.reset();
    mInterfaceClient.reset();
}

CError* CControlSurfaceEvents::fireColorizedChanged() {
    // Below life stage 3 no event is fired.
    if (lifeStage() < 3)
        return nullptr;
    return traceError(fireEvent(CString("colorized-bands-enable-changed"), nullptr, false), getFullName());
}

CError* CControlSurfaceEvents::attrColorizedBandsEnable() {
    // Simple xy curves have no bands to colour.
    const bool value = !mIsSimpleXyParamMode && getBoolAttr("colorized-bands-enable");
    // Only a change to the stored flag goes on to update the readouts, fire the event and repaint.
    if (!store(mIsColorizedBandsEnabled, value))
        return nullptr;
    // The hover block's colour is a readout: it follows the bands' colours.
    if (!mIsSimpleXyParamMode)
        requestExportedReadoutsUpdate();
    if (CError* error = fireColorizedChanged())
        return traceError(error, getFullName());
    invalidate();
    return nullptr;
}

CError* CControlSurfaceEvents::attrIsBandHidingEnabled() {
    if (store(mIsBandHidingEnabled, getBoolAttr("is-band-hiding-enabled")))
        invalidate();
    return nullptr;
}

CError* CControlSurfaceEvents::attrIsCrosshairShown() {
    if (store(mIsCrosshairShown, getBoolAttr("is-crosshair-shown")))
        invalidate();
    return nullptr;
}

CError* CControlSurfaceEvents::attrIsGluedMode() {
    if (!store(mIsGluedMode, getBoolAttr("is-glued-mode")))
        return nullptr;
    // Leaving glued mode clears the glued state; entering it leaves that to the next layout pass.
    if (!mIsGluedMode)
        mIsGluedStateValid = false;
    mIsPointLayoutDirty = true;
    markLayoutChanged();
    return nullptr;
}

CError* CControlSurfaceEvents::attrIsSliderMode() {
    if (store(mIsSliderMode, getBoolAttr("is-slider-mode"))) {
        mIsPointLayoutDirty = true;
        markLayoutChanged();
        // The plot keeps room for the handles only in slider mode: the next layout pass lays it
        // out again, with the sliders' hairlines and the rulers.
        if (area() != nullptr && area()->solver() != nullptr)
            area()->requestReport();
    }
    return nullptr;
}

CError* CControlSurfaceEvents::attrUiStyleShadowHidden() {
    mIsShadowHidden = getBoolAttr("ui-style-shadow-hidden");
    invalidate();
    return nullptr;
}

CError* CControlSurfaceEvents::attrUpdateFps() {
    // An fps of 0 or less removes any timer. With a timer already in place only its fps changes.
    // Otherwise a child timer is created with the fps and bound.
    const std::int32_t fps = getIntAttr("update-fps");
    CObject* timer = mUpdateTimer.owner != nullptr ? mUpdateTimer.resolve() : nullptr;
    if (fps <= 0) {
        if (timer != nullptr) {
            mUpdateTimer.reset();
            timer->release();
        }
        return nullptr;
    }
    if (timer != nullptr)
        return traceError(timer->setIntAttr(CString("fps"), fps, true), getFullName());
    CAttrMap attrs;
    attrs.findOrAdd("fps")->value.setInt(fps);
    CObject* child = nullptr;
    if (CError* error = createChild(child, getTextAttr("timer-tag"), CString("update-timer"), false, &attrs, nullptr))
        return traceError(error, getFullName());
    mUpdateTimer.init(this, child->getFullName(), CString(), this, CString());
    mUpdateTimer.isRequired = true;
    return nullptr;
}

CError* CControlSurfaceEvents::onMinMaxUpdate(CAttrMap& args) {
    CAttrValue* sender = args.findValue(CString("sender"));
    const CString name = sender != nullptr ? sender->asText() : CString();
    // An unknown sender is logged and no error is returned.
    CMinMax* range = dynamic_cast<CMinMax*>(findObject(name));
    if (range == nullptr) {
        std::string line = "Unable to find min/max object: " + std::string(name.narrowed().chars8());
        if (!getFullName().isEmpty())
            line += " // " + std::string(getFullName().narrowed().chars8());
        writeLog(line.c_str(), true);
        return nullptr;
    }
    for (std::int32_t i = 0; i < layerCount(); ++i) {
        CLayerRecord& record = *layer(i);
        // A layer can use this range for x, y or both. Its xy binding is refreshed when either
        // matches, and each axis binding only for its own axis.
        const bool isX = record.minMaxX.owner != nullptr && record.minMaxX.resolve() == range;
        const bool isY = record.minMaxY.owner != nullptr && record.minMaxY.resolve() == range;
        CUIParam* params[3] = {(isX || isY) ? record.paramXy : nullptr, isX ? record.paramX : nullptr,
                               isY ? record.paramY : nullptr};
        for (CUIParam* param : params)
            if (param != nullptr)
                if (CError* error = onLayerParamChanged(i, param, 0, 0))
                    return traceError(error, getFullName());
    }
    return nullptr;
}

CError* CControlSurfaceEvents::onCopyGroup(CAttrMap& args) {
    CAttrValue* text = args.findValue(CString("text"));
    if (text == nullptr || text->asText().isEmpty())
        return nullptr;
    // The text is a 1-based group number, so "2" targets group index 1. Numbers outside the
    // client's groups are ignored.
    const std::int32_t target = text->asInt() - 1;
    auto* client = dynamic_cast<CAudioInterfaceClient*>(mInterfaceClient.owner != nullptr ? mInterfaceClient.resolve()
                                                                                          : nullptr);
    if (client == nullptr || target < 0 || target >= client->groupCount())
        return nullptr;
    // Every band parameter goes (not only the count), all in one step.
    const std::int32_t id = client->createUndoData(CString("Copy group"), false, -1);
    for (const auto& record : mLayers) {
        if (!record->isEditable || record->isInactive)
            continue;
        for (CUIParam* param : {record->paramCount, record->paramXy, record->paramX, record->paramY, record->paramBw,
                                record->paramDyn, record->paramFilterMode, record->paramPrevFilterMode})
            if (param != nullptr)
                param->copyGroupValuesTo(target, id);
    }
    client->submitUndoData(id, CString());
    return nullptr;
}

// --- commands ---

CError* CControlSurfaceEvents::onPopupResult(CAttrMap& args) {
    // The base handler runs first, and its error stops the rest.
    if (CError* error = CControlSurfaceBase::onPopupResult(args))
        return traceError(error, getFullName());
    if (mSelection == nullptr)
        return nullptr;
    CAttrValue* indexValue = args.findValue(CString("index"));
    const std::int32_t index = indexValue != nullptr ? indexValue->asInt() : -1;
    const std::vector<CControlPointRef> selected = mSelection->selected;
    for (const CControlPointRef& ref : selected) {
        CLayerRecord* record = layer(ref.layer);
        if (getPoint(ref) == nullptr || record == nullptr)
            continue;
        auto* list = dynamic_cast<CValueList*>(findObject(record->filterModeValueList));
        if (list == nullptr)
            continue;
        // The chosen index counts from the list's fixed items. Example: with 3 fixed items, index
        // 1 gives d = -2, which removes a band outside simple xy mode; with index 2, d = -1
        // removes a point in simple xy mode. A removal returns at once, so the later selected
        // points are not changed.
        const std::int32_t d = index - list->fixedItemCount();
        if ((!mIsSimpleXyParamMode && d == -2) || (mIsSimpleXyParamMode && d == -1))
            return traceError(removePoint(ref, false, -1, true, nullptr), getFullName());
        // A band type is set with its own undo step for each point.
        if (d >= 0 && record->paramFilterMode != nullptr) {
            mUndoCollector.addParam(record->paramFilterMode);
            CUIParamValue value;
            value[0] = d;
            record->paramFilterMode->setPlainValue(ref.point, -1, value);
            mUndoCollector.commit(CString());
        }
    }
    return nullptr;
}

CError* CControlSurfaceEvents::onReset(CAttrMap& args) {
    auto* client = dynamic_cast<CParamInterfaceClient*>(mInterfaceClient.owner != nullptr ? mInterfaceClient.resolve()
                                                                                           : nullptr);
    if (client == nullptr)
        return nullptr;
    CAttrValue* title = args.findValue(CString("title"));
    CAttrValue* group = args.findValue(CString("group"));
    CString name("Control surface reset");
    // A title gives the name "title (group) reset", where the group comes from the audio client
    // and is empty with any other client.
    if (title != nullptr && !title->asText().isEmpty()) {
        auto* audio = dynamic_cast<CAudioInterfaceClient*>(client);
        const CString groupName = audio != nullptr ? audio->getGroupName(group != nullptr ? group->asInt() : 0)
                                                   : CString();
        name = title->asText() + CString(" (") + groupName + CString(") reset");
    }
    const std::int32_t id = client->createUndoData(name, false, -1);
    for (const auto& record : mLayers)
        if (!record->isInactive && record->isEditable)
            resetLayerPoint(*record, -1, id);
    client->submitUndoData(id, CString());
    return nullptr;
}

CError* CControlSurfaceEvents::onSelNext() {
    if (!mIsSimpleXyParamMode && mSelection != nullptr)
        mSelection->selectNeighbour(1);
    return nullptr;
}

CError* CControlSurfaceEvents::onSelPrev() {
    if (!mIsSimpleXyParamMode && mSelection != nullptr)
        mSelection->selectNeighbour(-1);
    return nullptr;
}


CError* CControlSurfaceEvents::onCsvLoad() {
    return traceError(CControlSurfaceCsv::openDialog(*this, false), getFullName());
}

CError* CControlSurfaceEvents::onCsvSave() { return traceError(CControlSurfaceCsv::openDialog(*this, true), getFullName()); }

CError* CControlSurfaceEvents::onPerformCsvLoad(CAttrMap& args) {
    return traceError(CControlSurfaceCsv::load(*this, args), getFullName());
}

CError* CControlSurfaceEvents::onPerformCsvSave(CAttrMap& args) {
    return traceError(CControlSurfaceCsv::save(*this, args), getFullName());
}

// The toggle follows the current layer's state; with no current layer, drawing is turned on.
CError* CControlSurfaceEvents::onToggleFreeformDrawing(CAttrMap&) {
    const CLayerRecord* current = currentLayerRecord();
    const bool on = current == nullptr || !current->isFreeformOn;
    return traceError(CControlSurfaceFreeform::setFreeformDrawing(*this, mCurrentLayer, on), getFullName());
}

CError* CControlSurfaceEvents::onDisableFreeformDrawing() {
    return traceError(CControlSurfaceFreeform::setFreeformDrawing(*this, mCurrentLayer, false), getFullName());
}

CError* CControlSurfaceEvents::onAutoScrollTimer() {
    const CAreaRect total = surfaceRect();
    // Auto-scroll is skipped in slider mode, during field drags and freehand drawing, and for a
    // surface under 0.1 px.
    if (mIsSliderMode || mDrag.isBandwidthDragActive || mDrag.isDynDragActive || mIsFreehandDrawing ||
        total.width < 0.1 || total.height < 0.1)
        return nullptr;
    if (mIsAreaDragActive) {
        double mouse[2] = {0.0, 0.0};
        getMousePosition(mouse, false, true);
        syncScrollTargets();
        // The pointer is passed as surface fractions, with y flipped so that up is larger.
        mZoom.scrollToShow(true, mouse[0] / total.width, 1.0 - mouse[1] / total.height);
        if (CError* error = mZoom.applyScrollTargets())
            return traceError(error, getFullName());
        return traceError(updateAreaRect(mouse[0], mouse[1]), getFullName());
    }
    // Outside an area drag the view scrolls only when it follows. It then shows every selected
    // point and the current point, with the first call starting a new target.
    if (!mZoom.isFollowingScroll)
        return nullptr;
    bool first = true;
    std::vector<CControlPointRef> shown = mSelection != nullptr ? mSelection->selected : std::vector<CControlPointRef>{};
    shown.push_back(mCurrentPoint);
    for (const CControlPointRef& ref : shown)
        if (const CControlPoint* p = getPoint(ref)) {
            mZoom.scrollToShow(first, p->x, p->y);
            first = false;
        }
    return traceError(mZoom.applyScrollTargets(), getFullName());
}

void CControlSurfaceEvents::syncScrollTargets() {
    // Scroll targets are synced only after life stage 3.
    if (lifeStage() > 3)
        mZoom.syncScrollTargets();
}

CError* CControlSurfaceEvents::onFreqNotifyTimer() { return traceError(mZoom.onFreqNotifyTimer(), getFullName()); }

CError* CControlSurfaceEvents::onUpdateTimer() { return traceError(flushPointChanges(), getFullName()); }

CError* CControlSurfaceEvents::onDynamicPaletteUpdated() {
    requestExportedReadoutsUpdate();
    return nullptr;
}

// A point counts as added by the sweep when any group's added point equals it.
bool CControlSurfaceEvents::isSweepAddedPoint(const CControlPointRef& ref) {
    for (const auto& [group, added] : mSweep.addedPoints())
        if (added == ref)
            return true;
    return false;
}

// --- mouse ---

namespace {

bool isPointRef(const CControlPointRef& ref) noexcept { return ref.layer != -1 && ref.point != -1; }

} // namespace

void CControlSurfaceEvents::bindUpdateTimer(bool bind) {
    CObject* timer = mUpdateTimer.owner != nullptr ? mUpdateTimer.resolve() : nullptr;
    if (timer == nullptr)
        return;
    // The surface listens to the timer's tick only while a gesture runs, so the update timer
    // flushes nothing between gestures.
    if (bind)
        listenObject(timer->getFullName(), CString("tick"), CString("update-timer"));
    else
        unlistenObject(timer->getFullName(), CString("tick"));
}

CError* CControlSurfaceEvents::startUnholdTimer() {
    // A hold still pending is ended first, so two unhold timers never run at once and no held
    // notification is kept past a new gesture.
    if (CObject* timer = mUnholdTimer.owner != nullptr ? mUnholdTimer.resolve() : nullptr) {
        // A hold still running ends now: its timer goes and its notifications are delivered.
        mUnholdTimer.reset();
        timer->releaseBridged();
        if (CError* error = releaseHeldNotifications())
            return traceError(error, getFullName());
    }
    CAttrMap attrs;
    // The interval is the unhold-time attribute.
    attrs.findOrAdd("interval")->value.setReal(getDoubleAttr("unhold-time"));
    CObject* child = nullptr;
    if (CError* error = createChild(child, getTextAttr("interval-timer-tag"), CString("unhold-timer"), false, &attrs,
                                   nullptr))
        return traceError(error, getFullName());
    mUnholdTimer.init(this, child->getFullName(), CString(), this, CString());
    mUnholdTimer.isRequired = true;
    mUnholdTimer.listenEvent(CString("tick"), CString("unhold-timer"));
    return nullptr;
}

CError* CControlSurfaceEvents::onUnholdTimer() {
    if (CObject* timer = mUnholdTimer.owner != nullptr ? mUnholdTimer.resolve() : nullptr) {
        mUnholdTimer.reset();
        timer->releaseBridged();   // released after its own tick has been delivered
    }
    return traceError(releaseHeldNotifications(), getFullName());
}

// Example: anchor (10, 10) and pointer (20, 5) give cx = 21 and cy = 5, so the rect is at (10, 5)
// with size 11 × 5.
CError* CControlSurfaceEvents::updateAreaRect(double x, double y) {
    // The corner takes in the pixel under the pointer.
    const double cx = x > mAreaAnchor[0] ? x + 1.0 : x, cy = y > mAreaAnchor[1] ? y + 1.0 : y;
    mAreaRect = {std::min(mAreaAnchor[0], cx), std::min(mAreaAnchor[1], cy), std::fabs(cx - mAreaAnchor[0]),
                 std::fabs(cy - mAreaAnchor[1])};
    invalidate();
    if (mIsZoomDragActive)
        return traceError(mZoom.placeZoomInLabel(mAreaRect), getFullName());
    return nullptr;
}

CError* CControlSurfaceEvents::beginFreehand(bool ctrl, double x, double y) {
    // The path starts at zero length, so outside slider mode this first step draws nothing.
    mDrag.startFreehand(x, y);
    mDraggedPoints.clear();
    mHoverPoint = {};
    mAreReadoutsDirty = true;
    invalidate();
    mIsFreehandDrawing = true;
    // The gesture's binding list is emptied here, so the first binding drawn is the one registered
    // for undo.
    mDrag.gestureParams.clear();
    return traceError(mDrag.drawFreehand(ctrl, x, y), getFullName());
}

CError* CControlSurfaceEvents::onMouseEnter() {
    mIsMouseOutside = false;
    requestReadouts();
    return nullptr;
}

CError* CControlSurfaceEvents::onMouseExit() {
    mDraggedPoints.clear();
    mHoverPoint = {};
    mAreReadoutsDirty = true;
    invalidate();
    // A zero hover point on the curve means none, and the press and move handlers test it that
    // way.
    mCurveHoverPoint[0] = mCurveHoverPoint[1] = 0.0;
    mHoverSegment = -1;
    mIsMouseOutside = true;
    requestReadouts();
    invalidateChangedSliders();
    return nullptr;
}

CError* CControlSurfaceEvents::onMouseMove(CAttrMap& args) {
    // The mouse-move command runs before the surface reacts, and its error stops the handling.
    if (CError* error = runCommand(CString("mouse-move"), &args))
        return traceError(error, getFullName());
    const std::int32_t button = argInt(args, "button");
    const bool isL = argBool(args, "is-button-l"), isR = argBool(args, "is-button-r");
    const bool alt = argBool(args, "is-alt"), ctrl = argBool(args, "is-ctrl"), shift = argBool(args, "is-shift");
    const double x = argReal(args, "x"), y = argReal(args, "y");
    // The move is fine with shift, or in slider mode with the right button held during a left
    // drag.
    const bool fine = shift || (mIsSliderMode && button == 'L' && isR);
    const bool sweepActive = !mSweep.addedPoints().empty();
    CControlSurfaceDrag& d = mDrag;
    if (mIsPanning) {
        d.pointDrag.update(fine, false);
        d.pointDrag.wrapCursor();
        return traceError(mZoom.panByLastStep(), getFullName());
    }
    // Ctrl freezes x; ctrl with alt freezes y instead.
    bool lockX = d.pointDrag.lockX, lockY = d.pointDrag.lockY;
    // Keys set the locks only outside slider mode and while no sweep has added points. Otherwise
    // the drag's present locks stay.
    if (!mIsSliderMode && !sweepActive) {
        lockX = ctrl && !alt;
        lockY = ctrl && alt;
    }
    bool zeroX = false, zeroY = false;
    // A grabbed segment moves only vertically: x is locked unless ctrl is held, with its saved
    // offset zeroed.
    if (d.pointDrag.isActive() && d.dragSegment >= 0) {
        lockX = !ctrl;
        zeroX = true;
    } else if (d.pointDrag.isActive() && isSegmentRunDrag()) {
        lockY = !ctrl;   // the run of selected curve points moves sideways only
        zeroY = true;
    }
    d.setAxisLocks(lockX, lockY, zeroX, zeroY);

    // Band gestures need bands, which exist outside simple xy mode or during a sweep.
    const bool bandMoves = !mIsSimpleXyParamMode || sweepActive;
    const bool bothLeft = bandMoves && isL && isR && button == 'L';
    const bool altLeft = bandMoves && isL && button == 'L' && !isR && alt && !ctrl;
    const bool bothCtrl = bandMoves && isL && isR && ctrl;
    // A field drag ends as soon as its button chord is no longer held, and the point drag's cursor
    // is parked.
    if (d.isBandwidthDragActive && !bothLeft && !altLeft) {
        d.stopBandwidthDrag();
        d.pointDrag.parkCursor();
    }
    if (d.isDynDragActive && !bothCtrl) {
        d.stopDynDrag();
        d.pointDrag.parkCursor();
    }
    bool gesture = mIsPressGestureActive;
    // Dispatch order: the dyn chord, then the bandwidth chord, then a field drag still on, then
    // freehand, add-on-drag, area drag, point drag and finally hover.
    if (!mIsSliderMode && bothCtrl && !mDraggedPoints.empty()) {
        if (CError* error = d.dragDyn(fine))
            return traceError(error, getFullName());
    } else if (!mIsSliderMode && (bothLeft || altLeft) && !mDraggedPoints.empty()) {
        if (CError* error = d.dragBandwidth(fine))
            return traceError(error, getFullName());
    } else if (d.isBandwidthDragActive || d.isDynDragActive) {
    } else if (mIsFreehandDrawing) {
        if (CError* error = d.drawFreehand(ctrl, x, y))
            return traceError(error, getFullName());
        gesture = true;
    } else if (mIsAddOnDragPending && std::hypot(x - d.pressPos[0], y - d.pressPos[1]) > 1.0) {
        mIsAddOnDragPending = false;
        const CLayerRecord* current = currentLayerRecord();
        if (current != nullptr && !current->arePointsHidden) {
            // The drag adds a band on the curve (at the middle height) and drags it on at once.
            d.gestureParams.clear();
            d.pointDrag.stop();
            mIsPointDragActive = false;
            mDragPoint = {};
            d.dragSegment = -1;
            const CAreaRect total = surfaceRect();
            // In simple xy mode the point is added at the curve's hover height; otherwise it is
            // added at half the surface height.
            const double addY = mIsSimpleXyParamMode ? (1.0 - mCurveHoverPoint[1]) * total.height : total.height * 0.5;
            if (CError* error = addPoint(mCurrentLayer, false, -1, mCurveHoverPoint[0] * total.width, addY))
                return traceError(error, getFullName());
            mCurveHoverPoint[0] = mCurveHoverPoint[1] = 0.0;
            // addPoint leaves the new point in mLastAddedPoint, and an unset value means nothing
            // was added.
            const CControlPointRef added = mLastAddedPoint;
            if (!isPointRef(added)) {   // a full layer takes no band: nothing to drag
                requestReadouts();
                return nullptr;
            }
            if (mSelection != nullptr) {
                mSelection->clear(true);
                mSelection->addPoint(added, true);
            }
            mDraggedPoints = {added};
            mHoverPoint = added;
            // The drag starts from the press, so the motion made before the add already counts on
            // this move.
            if (CError* error = d.startPointDrag(&added, x, y, d.pressPos[0], d.pressPos[1]))
                return traceError(error, getFullName());
            if (CError* error = d.applyPointDrag(mIsSliderMode && ctrl, fine))
                return traceError(error, getFullName());
        }
    } else if (mIsAreaDragActive) {
        if (CError* error = updateAreaRect(x, y))
            return traceError(error, getFullName());
    } else if (mIsPressGestureActive) {
        if (CError* error = d.applyPointDrag(mIsSliderMode && ctrl, fine))
            return traceError(error, getFullName());
    } else {
        if (CError* error = updateHoverAt(x, y))
            return traceError(error, getFullName());
    }
    // Sliders are repainted only while a press gesture or freehand drawing runs.
    if (gesture)
        invalidateChangedSliders();
    requestReadouts();
    return nullptr;
}

CError* CControlSurfaceEvents::onMousePress(CAttrMap& args) {
    if (CError* error = runCommand(CString("mouse-press"), &args))
        return traceError(error, getFullName());
    const bool alt = argBool(args, "is-alt"), ctrl = argBool(args, "is-ctrl"), shift = argBool(args, "is-shift");
    const double x = argReal(args, "x"), y = argReal(args, "y");
    CControlSurfaceDrag& d = mDrag;
    // The press position is stored first; the add-on-drag, the click test and the release's
    // shift-add read it.
    d.pressPos[0] = x;
    d.pressPos[1] = y;
    // The press acts on what lies under the pointer now: the window reports the pointer's arrival
    // ("mouse-enter") after the first move over the surface, so that move found no curve point, and
    // a press may follow it without a second one.
    mIsMouseOutside = false;
    if (CError* error = updateHoverAt(x, y))
        return traceError(error, getFullName());
    mIsDoubleClickPress = argBool(args, "is-double-click");
    const bool zooming = getBoolAttr("is-zooming-enabled");
    // An alt double-click resets the zoom and does nothing else.
    if (alt && zooming && mIsDoubleClickPress) {
        mIsZoomDragActive = false;
        return traceError(mZoom.resetZoom(), getFullName());
    }
    const CLayerRecord* current = currentLayerRecord();
    // In simple xy mode with freeform on, a plain press draws freehand instead of selecting.
    if (mIsSimpleXyParamMode && current != nullptr && current->isFreeformOn && !ctrl && !shift) {
        if (CError* error = beginFreehand(false, x, y))
            return traceError(error, getFullName());
        bindUpdateTimer(true);
        return nullptr;
    }
    if (mIsDoubleClickPress) {
        bool handled = false;
        if (CError* error = handleDoubleClick(ctrl, x, y, handled))
            return traceError(error, getFullName());
        if (handled)
            return nullptr;
    }
    if (mSelection == nullptr)
        if (CError* error = activateSelection())
            return traceError(error, getFullName());
    // The selection at the press is saved so a sweep's release can put it back.
    mSelection->saveAtPress();
    mWasSelectionNonEmptyAtPress = !mSelection->selected.empty();
    mIsAreaDragActive = false;
    if (mSelection->isSelectedPointAt(x, y)) {
        // A plain press on a selected point, with at most one selected, clears the selection first
        // and then selects by click.
        if (!shift && mSelection->selected.size() < 2)
            mSelection->clear(editablePointAt(x, y) < 0);
        if (CError* error = mSelection->clickSelect(shift, true, true, x, y))
            return traceError(error, getFullName());
    } else if (CError* error = selectAtPress(shift, x, y)) {
        return traceError(error, getFullName());
    }
    // Notifications are held from here until the unhold timer fires after the release.
    holdNotifications();
    mIsPressGestureActive = true;
    mWasShiftAtPress = shift;
    if (mSelection->selected.empty()) {
        // With nothing selected, a press on the curve's hover point waits to add a band on drag.
        // Otherwise it starts an area drag, or a sweep with ctrl when sweeping is allowed.
        if (mIsSnapAddBand && (mCurveHoverPoint[0] != 0.0 || mCurveHoverPoint[1] != 0.0)) {
            mIsAddOnDragPending = true;
        } else {
            mIsAreaDragActive = true;
            if (ctrl && getBoolAttr("is-sweeping-enabled") && !mIsSliderMode &&
                (!mIsSimpleXyParamMode || mTempFilterMode != -1)) {
                mIsAreaDragActive = false;
                if (CError* error = mSweep.start(x, y))
                    return traceError(error, getFullName());
            }
        }
    }
    mAreaRect = {};
    mAreaAnchor[0] = x;
    mAreaAnchor[1] = y;
    // An area drag that neither selection nor alt-zoom allows ends here, without a point drag; the
    // press gesture flag stays on until release.
    if (mIsAreaDragActive && !getBoolAttr("is-selection-area-enabled") && !(zooming && alt)) {
        mIsAreaDragActive = false;
        return nullptr;
    }
    // The press point is both origin and pointer, so the drag starts with no offset.
    if (CError* error = d.startPointDrag(nullptr, x, y, x, y))
        return traceError(error, getFullName());
    if (mIsAreaDragActive && alt && zooming) {
        mIsZoomDragActive = true;
        mZoom.setZoomStart(x, y);
    }
    bindUpdateTimer(true);
    requestReadouts();
    return nullptr;
}

CError* CControlSurfaceEvents::handleDoubleClick(bool ctrl, double x, double y, bool& handled) {
    handled = false;
    // Slider mode resets the slider under the pointer; ctrl also resets its linked twin.
    if (mIsSliderMode) {
        resetPointAt(ctrl, x, y);
        handled = true;
        return nullptr;
    }
    if (ctrl) {
        // The gains of the selected bands back to their defaults, as one step.
        const std::vector<CControlPointRef> selected =
            mSelection != nullptr ? mSelection->selected : std::vector<CControlPointRef>{};
        for (const CControlPointRef& ref : selected) {
            CLayerRecord* record = layer(ref.layer);
            if (mIsSimpleXyParamMode) {
                if (CError* error = CControlSurfaceXYPoints::resetEndPoint(*this, ref))
                    return traceError(error, getFullName());
            } else if (record != nullptr && record->paramY != nullptr && ref.point >= 0) {
                mUndoCollector.addParam(record->paramY);
                record->paramY->resetValue(ref.point, false, false, -1, -1);
            }
        }
        // One commit covers every reset made in the loop.
        mUndoCollector.commit(CString());
        // The release of this press is skipped, so it cannot reselect or start anything.
        mIsReleaseConsumed = true;
        handled = true;
        return nullptr;
    }
    const std::int32_t i = editablePointAt(x, y);
    if (i >= 0 && mIsSimpleXyParamMode) {
        // Every selected point goes, highest first so the lower indices stay valid, as one step.
        std::vector<CControlPointRef> selected =
            mSelection != nullptr ? mSelection->selected : std::vector<CControlPointRef>{};
        std::sort(selected.begin(), selected.end(), [](const CControlPointRef& a, const CControlPointRef& b) {
            // The key puts layer before point. Example: (0, 3), (1, 0) and (0, 5) sort to (1, 0),
            // (0, 5), (0, 3).
            return a.layer * 10000 + a.point > b.layer * 10000 + b.point;
        });
        for (std::size_t k = 0; k < selected.size(); ++k)
            if (CError* error = removePoint(selected[k], false, -1, k + 1 == selected.size(), nullptr))
                return traceError(error, getFullName());
        handled = true;
        return nullptr;
    }
    if (i >= 0 && !mIsSimpleXyParamMode) {
        const CPointDisplay& hit = mPointDisplay[static_cast<std::size_t>(i)];
        const CControlPointRef clicked{hit.layer, hit.point};
        if (getPoint(clicked) != nullptr && mSelection != nullptr) {
            // Every selected band in the clicked band's state flips; the release commits it.
            const bool clickedOff = getFilterMode(clicked) == 0;
            const std::vector<CControlPointRef> selected = mSelection->selected;
            for (const CControlPointRef& ref : selected) {
                // Only the selected bands whose off state matches the clicked band's are toggled,
                // so a mixed selection moves as one.
                if ((getFilterMode(ref) == 0) != clickedOff)
                    continue;
                bool gluedOn = false;
                if (CError* error = toggleBand(ref, false, false, gluedOn))
                    return traceError(error, getFullName());
            }
            if (mIsGluedMode)
                if (CControlPoint* p = getPoint(clicked)) {
                    // In glued mode the clicked point asks for the pointer to be moved to it.
                    p->cursorWarpPending = true;
                    markPointChanged(clicked);
                }
            handled = true;
        }
        return nullptr;
    }
    if (i < 0 && getBoolAttr("is-dblclick-add-point") && layerCount() > 0) {
        const CLayerRecord* current = currentLayerRecord();
        if (current == nullptr || current->arePointsHidden) {
            handled = true;
            return nullptr;
        }
        std::int32_t count = 0, maximum = 0;
        if (CError* error = getPointCount(mCurrentLayer, count, maximum, -1))
            return traceError(error, getFullName());
        // A layer already at its maximum takes no point, but the double click still counts as
        // handled.
        if (count >= maximum) {
            handled = true;
            return nullptr;
        }
        // In glued mode the new point goes at half the surface height rather than at the pointer.
        const double addY = mIsGluedStateValid ? surfaceRect().height * 0.5 : y;
        if (CError* error = addPoint(mCurrentLayer, false, -1, x, addY))
            return traceError(error, getFullName());
        // The double click is handled only if a point was actually added.
        handled = isPointRef(mLastAddedPoint);
    }
    return nullptr;
}

CError* CControlSurfaceEvents::selectAtPress(bool shift, double x, double y) {
    const std::size_t n = mSelection->selected.size();
    const std::int32_t i = editablePointAt(x, y);
    const bool onSegment = findSegmentAt(true, x, y) >= 0;
    if (!shift) {
        // The selection before the grab is saved so that the release can restore it after a
        // segment drag.
        mSelection->beforeSegmentGrab = mSelection->selected;
        if (!onSegment)
            mSelection->clear(i < 0);
    }
    // A press on a segment while exactly one point is selected clears that point first.
    if (onSegment && mSelection->selected.size() == 1)
        mSelection->clear(true);
    if (CError* error = mSelection->clickSelect(shift, true, true, x, y))
        return traceError(error, getFullName());
    // A shift press beside every point starts a rubber band that adds to the selection.
    if (shift && mSelection->selected.size() == n)
        mIsAreaDragActive = true;
    return nullptr;
}

CError* CControlSurfaceEvents::onMouseRelease(CAttrMap& args) {
    const double x = argReal(args, "x"), y = argReal(args, "y");
    const bool alt = argBool(args, "is-alt"), shift = argBool(args, "is-shift");
    CControlSurfaceDrag& d = mDrag;
    mIsFreehandDrawing = false;
    // A release whose press already did its work, such as a ctrl double-click, only clears the
    // flag.
    if (mIsReleaseConsumed) {
        mIsReleaseConsumed = false;
        return nullptr;
    }
    // The pointer goes back beside the dragged point, at the offset it had at the press.
    bool warp = false;
    double warpAt[2] = {0.0, 0.0};
    auto* settings = dynamic_cast<CGlobalSettings*>(findObject(CString("ui.global-settings")));
    const bool tablet = settings != nullptr && settings->tabletMode;
    // The pointer is moved back only outside tablet mode and while the cursor is hidden, and only
    // when there is a focus point.
    if (!tablet && mWindowSharedData != nullptr && mWindowSharedData->cursorHideCount() > 0 &&
        d.getFocusPointPosition(warpAt)) {
        warpAt[0] += d.pressOffset[0];
        warpAt[1] += d.pressOffset[1];
        warp = true;
    }
    // The sweep state is read before stop, since stop may clear it, and it decides below between
    // discarding and committing.
    const bool sweeping = !mSweep.addedPoints().empty() || mSweep.isStarted();
    if (sweeping)
        if (CError* error = mSweep.stop())
            return traceError(error, getFullName());
    if (mSelection == nullptr)
        if (CError* error = activateSelection())
            return traceError(error, getFullName());
    const CDragPoint& first = *d.pointDrag.point(0);
    // A release counts as a click when shift was not held at the press, no field drag ran, and the
    // drag moved under one pixel after valueScale.
    const bool isClick = !mWasShiftAtPress && !d.isBandwidthDragActive && !d.isDynDragActive &&
                         std::hypot(first.positionX, first.positionY) * d.pointDrag.valueScale < 1.0;
    if (isClick) {
        const std::int32_t i = editablePointAt(x, y);
        const bool inSelection =
            i >= 0 && mSelection->isPointSelected(CControlPointRef{mPointDisplay[static_cast<std::size_t>(i)].layer,
                                                                   mPointDisplay[static_cast<std::size_t>(i)].point});
        if (!inSelection)
            mSelection->clear(true);
        // In simple xy mode a point just added by this press keeps its selection.
        if (!mIsSimpleXyParamMode || !isPointRef(mLastAddedPoint))
            if (CError* error = mSelection->clickSelect(false, true, false, x, y))
                return traceError(error, getFullName());
        // A plain click on empty space, with nothing selected at the press and no area drawn, sets
        // the current layer's reset binding to plain 0.
        if (!alt && !mIsDoubleClickPress && !mWasSelectionNonEmptyAtPress && !mIsAddOnDragPending &&
            (mAreaRect.width < 1e-5 || mAreaRect.height < 1e-5) && mSelection->selected.empty() && layerCount() > 0)
            if (CUIParam* reset = currentLayerRecord() != nullptr ? currentLayerRecord()->paramReset : nullptr) {
                CUIParamValue zero;
                reset->setPlainValue(0, -1, zero);
            }
    }
    mWasSelectionNonEmptyAtPress = false;
    if (mIsAreaDragActive) {
        if (mIsZoomDragActive) {
            // The zoom rect is applied with the pointer as plot fractions.
            if (CError* error = mZoom.applyZoomRect(x / mPlotRect.width, y / mPlotRect.height))
                return traceError(error, getFullName());
        } else {
            for (const CPointDisplay& record : mPointDisplay) {
                const CLayerRecord* owner = layer(record.layer);
                if (owner != nullptr && owner->isEditable && isInAreaRect(record.x, record.y))
                    mSelection->addPoint({record.layer, record.point}, true);
            }
            // A single point picked by the area, with no current point, is written as the
            // selection parameter.
            if (mSelection->selected.size() == 1 && getPoint(mCurrentPoint) == nullptr)
                mSelection->writeSelParam(mSelection->selected.front());
        }
    } else {
        mSelection->restoreAfterSegmentGrab();
    }
    // A shift click beside the points adds a band there.
    if (getBoolAttr("is-dblclick-add-point") && !mIsSliderMode && shift && editablePointAt(x, y) < 0 &&
        std::hypot(x - d.pressPos[0], y - d.pressPos[1]) < 1.0 && layerCount() > 0) {
        std::int32_t count = 0, maximum = 0;
        if (CError* error = getPointCount(mCurrentLayer, count, maximum, -1))
            return traceError(error, getFullName());
        if (count < maximum)
            if (CError* error = addPoint(mCurrentLayer, false, -1, x, y))
                return traceError(error, getFullName());
    }
    // The count is taken before slider mode clears the selection, and it picks the undo step's
    // name.
    const std::size_t n = mSelection->selected.size();
    if (mIsSliderMode)
        mSelection->clear(true);
    // The pointer is moved only when a point drag actually ran.
    if (mIsPointDragActive && warp)
        moveMouseCursor(warpAt[0], warpAt[1]);
    d.gestureParams.clear();
    d.pointDrag.stop();
    if (mIsPointDragActive) {
        mIsPointDragActive = false;
        mDragPoint = {};
        d.dragSegment = -1;
    }
    if (d.isBandwidthDragActive) {
        d.stopBandwidthDrag();
        d.pointDrag.parkCursor();
    }
    mIsPressGestureActive = false;
    mWasShiftAtPress = false;
    mIsAreaDragActive = false;
    d.isSegmentPairChanged = false;
    mIsAddOnDragPending = false;
    mCurveHoverPoint[0] = mCurveHoverPoint[1] = 0.0;
    if (mIsZoomDragActive) {
        mIsZoomDragActive = false;
        if (CError* error = mZoom.hideZoomInLabel())
            return traceError(error, getFullName());
    }
    if (warp)
        if (CError* error = updateHoverAt(warpAt[0], warpAt[1]))
            return traceError(error, getFullName());
    if (CError* error = dropWindowFocus())
        return traceError(error, getFullName());
    // Changes are flushed before the commit so the undo step holds the final values.
    if (CError* error = flushPointChanges())
        return traceError(error, getFullName());
    // A sweep's changes are discarded, not committed.
    if (sweeping)
        mUndoCollector.discard();
    else
        mUndoCollector.commit(CString(n >= 2 ? "Control points group position change" : "Control point position change"));
    // The update timer is unbound and the unhold timer is started; its tick releases the
    // notifications held since the press.
    bindUpdateTimer(false);
    if (CError* error = startUnholdTimer())
        return traceError(error, getFullName());
    requestReadouts();
    // In simple xy mode each layer's points are sorted again after the drag.
    if (mIsSimpleXyParamMode)
        for (std::int32_t i = 0; i < layerCount(); ++i)
            if (CError* error = CControlSurfaceXYPoints::sortXYPoints(*this, i, true, -1, nullptr))
                return traceError(error, getFullName());
    invalidateChangedSliders();
    mLastAddedPoint = {};
    // After a sweep, the selection saved at the press comes back.
    if (sweeping)
        mSelection->restoreAtPress();
    // The mouse-release command runs last, after the surface has settled.
    return traceError(runCommand(CString("mouse-release"), &args), getFullName());
}

CError* CControlSurfaceEvents::onMousePressR(CAttrMap& args) {
    const double x = argReal(args, "x"), y = argReal(args, "y");
    // With copy-freq-to-clipboard set, a right press only copies a frequency.
    if (getBoolAttr("copy-freq-to-clipboard")) {
        // The frequency where the pointer is now, which may have moved since the press was sent.
        double mouse[2] = {0.0, 0.0};
        getMousePosition(mouse, false, true);
        return traceError(mZoom.copyFrequencyAt(mouse[0]), getFullName());
    }
    if (CError* error = runCommand(CString("mouse-press-r"), &args))
        return traceError(error, getFullName());
    // Alt with zooming enabled pans, with no hold and no timer.
    if (argBool(args, "is-alt") && getBoolAttr("is-zooming-enabled")) {
        if (CError* error = mZoom.startPan())
            return traceError(error, getFullName());
        mIsPanning = true;
        return nullptr;
    }
    holdNotifications();
    if (getBoolAttr("is-freehand-mode-allowed")) {
        // A right press either draws freehand, with ctrl for the default heights, or opens the
        // band type popup.
        if (CError* error = beginFreehand(argBool(args, "is-ctrl"), x, y))
            return traceError(error, getFullName());
    } else {
        // The popup takes the following mouse events, not the surface.
        if (mWindowSharedData != nullptr)
            mWindowSharedData->pressState().pressedViewPath = CString();
        if (CError* error = startUnholdTimer())
            return traceError(error, getFullName());
        if (CError* error = openBandTypePopup(x, y))
            return traceError(error, getFullName());
    }
    bindUpdateTimer(true);
    invalidate();
    return nullptr;
}

CError* CControlSurfaceEvents::onMouseReleaseR(CAttrMap& args) {
    if (getBoolAttr("copy-freq-to-clipboard"))
        return nullptr;
    const double x = argReal(args, "x"), y = argReal(args, "y");
    if (mIsPanning) {
        mDrag.pointDrag.stop();
        mIsPanning = false;
        return nullptr;
    }
    // Flushing and committing end freehand drawing as one undo step.
    if (CError* error = flushPointChanges())
        return traceError(error, getFullName());
    mUndoCollector.commit(CString("Control point position change"));
    mDrag.gestureParams.clear();
    mIsFreehandDrawing = false;
    invalidate();
    bindUpdateTimer(false);
    if (CError* error = startUnholdTimer())
        return traceError(error, getFullName());
    mDrag.stopBandwidthDrag();
    // A right click beside the selected points selects every point of the current layer.
    if (mSelection != nullptr && !mSelection->isSelectedPointAt(x, y) && !mIsSliderMode &&
        (!getBoolAttr("is-freehand-mode-allowed") || mDrag.freehandPathLength < mDrag.freehandRightButtonDelta)) {
        mSelection->clear(false);
        const CLayerRecord* current = currentLayerRecord();
        if (current != nullptr && current->isEditable)
            for (const CPointDisplay& record : mPointDisplay)
                if (record.layer == mCurrentLayer)
                    mSelection->addPoint({record.layer, record.point}, true);
    }
    return traceError(runCommand(CString("mouse-release-r"), &args), getFullName());
}

CError* CControlSurfaceEvents::onMouseWheel(CAttrMap& args) {
    auto* settings = dynamic_cast<CGlobalSettings*>(findObject(CString("ui.global-settings")));
    const double fineFactor = settings != nullptr ? settings->shiftKeyPrecisionFactor : 1.0;
    const double wheel = settings != nullptr ? settings->mouseWheelPrecisionFactor : 1.0;
    // Example: shift with a fine factor of 0.1, delta 0.5 and a wheel factor of 1 gives a step of
    // 0.05.
    const double step = (argBool(args, "is-shift") ? fineFactor : 1.0) * argReal(args, "delta") * wheel;
    const bool sweepActive = !mSweep.addedPoints().empty();
    // Slider mode, and simple xy mode without a sweep, move the point's position instead of its
    // width.
    if (mIsSliderMode || (mIsSimpleXyParamMode && !sweepActive))
        return traceError(wheelPoint(step, argReal(args, "x"), argReal(args, "y")), getFullName());
    const bool ctrl = argBool(args, "is-ctrl");
    // Outside a press gesture each wheel step is its own undo step, opened here and committed
    // below.
    if (!mIsPressGestureActive)
        mUndoCollector.commitAndReopen();
    std::vector<CControlPointRef> targets;
    // During a press the selection is changed; otherwise only the hovered point is.
    if (mIsPressGestureActive) {
        if (mSelection != nullptr)
            targets = mSelection->selected;
    } else {
        targets.push_back(mHoverPoint);
    }
    const bool dyn = ctrl && !sweepActive;
    bool madeCurrent = false;
    for (const CControlPointRef& ref : targets) {
        CControlPoint* p = getPoint(ref);
        CLayerRecord* record = layer(ref.layer);
        if (p == nullptr || record == nullptr)
            continue;
        // ctrl changes dyn when the layer has a dyn binding; otherwise bandwidth, clamped to 0..1.
        double& field = dyn && record->paramDyn != nullptr ? p->dyn : p->bandwidth;
        field = std::clamp(field + step, 0.0, 1.0);
        markPointChanged(ref);
        // Each point is sent at once, not on the update timer.
        if (CError* error = flushPointChanges())
            return traceError(error, getFullName());
        // The first point wheeled outside a gesture becomes the current one, once per wheel event.
        if (!madeCurrent && !mIsPressGestureActive && !(mCurrentPoint == ref) && mSelection != nullptr) {
            madeCurrent = true;
            mSelection->clear(false);
            mSelection->writeSelParam(ref);
        }
    }
    if (!mIsPressGestureActive)
        mUndoCollector.commit(CString());
    if (isPointRef(mHoverPoint))
        requestReadouts();
    return nullptr;
}

CError* CControlSurfaceEvents::wheelPoint(double step, double x, double y) {
    // During a press gesture the wheel moves nothing here.
    if (mIsPressGestureActive)
        return nullptr;
    // Simple xy mode: the point nearest in x; slider mode: the slider under the pointer.
    CControlPointRef ref = mHoverLabel;
    if (!mIsSliderMode) {
        const std::int32_t i = findPointAt(true, true, false, x, y, 1e10);
        if (i < 0)
            return nullptr;
        ref = {mPointDisplay[static_cast<std::size_t>(i)].layer, mPointDisplay[static_cast<std::size_t>(i)].point};
    }
    const CLayerRecord* record = layer(ref.layer);
    CControlPoint* p = getPoint(ref);
    if (record != nullptr && p != nullptr && record->isEditable && !record->isInactive && !record->arePointsHidden) {
        mUndoCollector.commitAndReopen();
        // Points fixed in x, and every point in simple xy mode, move in y; the rest move in x.
        if (p->isFixedX || mIsSimpleXyParamMode) {
            p->rawY = p->y + step;
            p->y = std::clamp(p->rawY, 0.0, 1.0);
        } else {
            p->rawX = p->x + step;
            p->x = std::clamp(p->rawX, 0.0, 1.0);
        }
        markPointChanged(ref);
        if (CError* error = flushPointChanges())
            return traceError(error, getFullName());
        mUndoCollector.commit(CString());
    }
    if (isPointRef(mHoverPoint))
        requestReadouts();
    return nullptr;
}

void CControlSurfaceEvents::resetPointAt(bool withLinked, double x, double y) {
    if (!mIsSliderMode)
        return;
    const CPointDisplay* hit = nullptr;
    double best = 0.0;
    // The list is walked from the back, and the nearest hit wins; on equal distance, the one found
    // first from the back wins.
    for (auto it = mPointDisplay.rbegin(); it != mPointDisplay.rend(); ++it) {
        const CLayerRecord* owner = layer(it->layer);
        if (owner == nullptr || !owner->isHitTestable() || !it->hits(x, y))
            continue;
        const double distance = std::hypot(it->x - x, it->y - y);
        if (hit == nullptr || distance < best) {
            best = distance;
            hit = &*it;
        }
    }
    if (hit != nullptr) {
        resetPoint({hit->layer, hit->point});
        // The twin on the linked layer goes back with it.
        const std::int32_t linked = withLinked ? findLayerByName(layer(hit->layer)->linkedLayerName) : -1;
        if (linked >= 0 && linked != hit->layer)
            resetPoint({linked, hit->point});
    }
    mHoverPoint = {};
    invalidate();
}

bool CControlSurfaceEvents::isSegmentRunDrag() {
    if (!mIsSimpleXyParamMode || !mIsDrawSegments || mSelection == nullptr || mSelection->selected.size() < 2)
        return false;
    const std::int32_t runLayer = mSelection->selected.front().layer;
    const auto drawn = std::count_if(mPointDisplay.begin(), mPointDisplay.end(),
                                     [&](const CPointDisplay& record) { return record.layer == runLayer; });
    // A run drag needs simple xy segments, at least two selected points, and more than two drawn
    // points on the first selected point's layer.
    return drawn > 2;
}

CError* CControlSurfaceEvents::onMouseXbuttonRelease(CAttrMap& args) {
    CLayerRecord* record = layer(mHoverPoint.layer);
    if (getPoint(mHoverPoint) == nullptr || record == nullptr || record->paramFilterMode == nullptr)
        return nullptr;
    auto* list = dynamic_cast<CValueList*>(findObject(record->filterModeValueList));
    if (list == nullptr)
        return nullptr;
    const std::int32_t t = getFilterMode(mHoverPoint);
    // xbutton 1 steps forward and any other value back. The index wraps, so with 8 items and 3
    // fixed, last is 4, and forward from 4 gives 0.
    std::int32_t next = argInt(args, "xbutton") == 1 ? t + 1 : t - 1;
    const std::int32_t last = list->itemCount() - list->fixedItemCount() - 1;
    if (next < 0)
        next = last;
    else if (next > last)
        next = 0;
    // The change is its own undo step, committing any pending one first.
    mUndoCollector.commitAndReopen();
    mUndoCollector.addParam(record->paramFilterMode);
    CUIParamValue value;
    value[0] = next;
    record->paramFilterMode->setPlainValue(mHoverPoint.point, -1, value);
    mUndoCollector.commit(CString());
    return nullptr;
}

CError* CControlSurfaceEvents::openBandTypePopup(double x, double y) {
    if (mIsSliderMode || mIsSimpleXyParamMode)
        return nullptr;
    const CPointDisplay* hit = nullptr;
    // The nearest hit point wins, and a hitScale of 0 would leave no hit.
    double best = 1e10 * hitScale();
    for (auto it = mPointDisplay.rbegin(); it != mPointDisplay.rend(); ++it) {
        const CLayerRecord* owner = layer(it->layer);
        if (owner == nullptr || !owner->isHitTestable() || !it->hits(x, y))
            continue;
        const double distance = std::hypot(it->x - x, it->y - y);
        if (distance < best) {
            best = distance;
            hit = &*it;
        }
    }
    if (hit == nullptr)
        return nullptr;
    const CLayerRecord* record = layer(hit->layer);
    if (record->filterModeValueList.isEmpty() || mSelection == nullptr)
        return nullptr;
    // The hit point becomes the only selection before the popup opens.
    mSelection->clear(false);
    if (CError* error = mSelection->clickSelect(false, true, true, x, y))
        return traceError(error, getFullName());
    mIsBandPopupOpened = true;
    const CAreaRect total = surfaceRect();
    // The popup's coordinates are divided by the hit scale, which counts as 1 when it is not
    // positive.
    const double scale = hitScale() > 0.0 ? hitScale() : 1.0;
    CAttrMap popup;
    popup.findOrAdd("popup-tag")->value.setText(getTextAttr("popup-list-tag"));
    popup.findOrAdd("is-manual-coords")->value.setInt(1);
    popup.findOrAdd("is-popup-toggle-always-create")->value.setInt(1);
    popup.findOrAdd("shift-x")->value.setReal((total.x + x) / scale);
    popup.findOrAdd("shift-y")->value.setReal((total.y + y) / scale);
    popup.findOrAdd("popup-inner-border")->value.setText(CString("LR6"));
    // A context list: its top left corner at the press (above it where the screen ends below), not
    // centred on the surface as a list of a button is.
    popup.findOrAdd("window-alignment")->value.setText(CString("bottom"));
    // The list sends the chosen entry back here.
    popup.findOrAdd("original-opener")->value.setText(getFullName());
    popup.findOrAdd("popup-text-source")->value.setText(record->filterModeValueList);
    auto* list = dynamic_cast<CValueList*>(findObject(record->filterModeValueList));
    if (mSelection->selected.size() == 1 && list != nullptr && record->paramFilterMode != nullptr)
        popup.findOrAdd("selected-item")->value.setInt(list->fixedItemCount() + getFilterMode(mSelection->selected.front()));
    return traceError(runEvent(CString("popup-toggle"), &popup), getFullName());
}

} // namespace tal
