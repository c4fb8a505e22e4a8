#pragma once
#include "UI/Controls/CControlSurfaceBase.h"
#include "UI/Controls/CControlSurfaceDrag.h"
#include "UI/Controls/CControlSurfaceSweep.h"
#include "UI/Controls/CControlSurfaceZoom.h"

namespace tal {

// The curve editor's handlers of its own attributes and events: the display switches the
// description binds to the settings (colorized bands, band hiding, crosshair, glued mode, slider
// mode, shadows), the update timer child that paces parameter writes during gestures, and the
// range updates that re-read the points. Part of the surface; UI thread only.
class CControlSurfaceEvents : public CControlSurfaceBase {
public:
    CControlSurfaceEvents() {
        mDrag.setOwner(this);
        mZoom.setOwner(this, &mDrag.pointDrag);
    }
    ~CControlSurfaceEvents() override;

    // --- attribute handlers ---
    // Colorized bands on or off (always off in simple xy mode); fires "colorized-bands-enable-changed"
    // once the surface is live.
    [[nodiscard]] virtual CError* attrColorizedBandsEnable();
    [[nodiscard]] virtual CError* attrIsBandHidingEnabled();
    [[nodiscard]] virtual CError* attrIsCrosshairShown();
    // Glued mode; turning it off drops the glued values.
    [[nodiscard]] virtual CError* attrIsGluedMode();
    [[nodiscard]] virtual CError* attrIsSliderMode();
    [[nodiscard]] virtual CError* attrUiStyleShadowHidden();
    // Creates, retunes or (fps <= 0) releases the child "update-timer".
    [[nodiscard]] virtual CError* attrUpdateFps();

    // --- commands ---
    // The band-type popup's choice for every selected band: a type (each its own undo step), or
    // the list's remove item, which removes the first selected band as one step.
    [[nodiscard]] CError* onPopupResult(CAttrMap& args) override;
    // Resets every band of the active editable layers as one undo step named after "title" and
    // "group" ("Control surface reset" without a title). Nothing without an interface client.
    [[nodiscard]] virtual CError* onReset(CAttrMap& args);
    // Makes the next / previous band in screen order current (nothing in simple xy mode).
    [[nodiscard]] virtual CError* onSelNext();
    [[nodiscard]] virtual CError* onSelPrev();
    // Curve files: "csv-load" and "csv-save" open the file dialog, whose answer runs the perform
    // handlers with "path" and "filename".
    [[nodiscard]] virtual CError* onCsvLoad();
    [[nodiscard]] virtual CError* onCsvSave();
    [[nodiscard]] virtual CError* onPerformCsvLoad(CAttrMap& args);
    [[nodiscard]] virtual CError* onPerformCsvSave(CAttrMap& args);
    // Switches freeform drawing of the current layer to the other state, or off.
    [[nodiscard]] virtual CError* onToggleFreeformDrawing(CAttrMap& args);
    [[nodiscard]] virtual CError* onDisableFreeformDrawing();
    // Delivers the parameter notifications held during a gesture.
    [[nodiscard]] virtual CError* onUnholdTimer();
    // Sends the pending point changes to the parameters.
    [[nodiscard]] virtual CError* onUpdateTimer();

    // --- mouse ---
    [[nodiscard]] CError* onMouseEnter() override;
    [[nodiscard]] CError* onMouseExit() override;
    // Drags (point, bandwidth, dyn, add-on-drag, rectangle, freehand) or the hover.
    [[nodiscard]] CError* onMouseMove(CAttrMap& args) override;
    // Left press: double clicks, selection, then a point drag, a rectangle, an add-on-drag or a sweep.
    [[nodiscard]] CError* onMousePress(CAttrMap& args) override;
    // Left release: a click's selection, the rectangle's points, the shift-click band, then the
    // changes sent and committed as one undo step (none after a sweep).
    [[nodiscard]] CError* onMouseRelease(CAttrMap& args) override;
    // Right press: freehand drawing when allowed, else the band-type popup.
    [[nodiscard]] CError* onMousePressR(CAttrMap& args) override;
    [[nodiscard]] CError* onMouseReleaseR(CAttrMap& args) override;
    // Bandwidth (dyn with ctrl) of the hovered band, or of the selection while the button is held.
    [[nodiscard]] CError* onMouseWheel(CAttrMap& args) override;
    // The next (button 1) or previous (button 2) band type of the hovered band, wrapping.
    [[nodiscard]] CError* onMouseXbuttonRelease(CAttrMap& args) override;
    // A double click: handled is set when it did its work and the press goes no further.
    [[nodiscard]] CError* handleDoubleClick(bool ctrl, double x, double y, bool& handled);
    // Click selection, segment grab or the start of a rubber band.
    [[nodiscard]] CError* selectAtPress(bool shift, double x, double y);
    // The rubber band from its anchor to the pixel under (x, y); the drawing places its edges.
    [[nodiscard]] virtual CError* updateAreaRect(double x, double y);
    // The wheel in simple xy mode (the point nearest in x to (x, y), up or down) and slider mode
    // (the slider under the pointer, along its bar) by step, as one undo step; nothing during a
    // press gesture.
    [[nodiscard]] CError* wheelPoint(double step, double x, double y);
    // Slider mode: the point whose marker is under (x, y) back to its defaults (each parameter its
    // own undo step), with withLinked also its twin on the linked layer.
    void resetPointAt(bool withLinked, double x, double y);
    // Whether a drag moves a run of selected curve points drawn with segments (simple xy mode,
    // two or more selected on a layer of more than two drawn points): their y is locked.
    bool isSegmentRunDrag();
    // Replaces the one-shot timer that ends the notification hold after unhold-time.
    [[nodiscard]] CError* startUnholdTimer();
    // Selects the band under (x, y) and opens the band-type popup there.
    [[nodiscard]] CError* openBandTypePopup(double x, double y);

    // --- event handlers ---
    // Every rendered frame: an area drag at an edge keeps scrolling and growing; otherwise, while
    // following, the scroll views move towards the selected points.
    [[nodiscard]] virtual CError* onAutoScrollTimer();
    // The scroll views' offsets become the targets to follow, once the surface is set up.
    void syncScrollTargets() override;
    // Copies every bound band parameter of the editable layers from the current group to group
    // "text" (1-based) as one undo step; a target that is not a group is ignored.
    [[nodiscard]] virtual CError* onCopyGroup(CAttrMap& args);
    // The frequency notification's timer ran out: the notification goes.
    [[nodiscard]] virtual CError* onFreqNotifyTimer();
    // Re-reads the points of every layer whose range is the sender; an unknown sender is logged.
    [[nodiscard]] virtual CError* onMinMaxUpdate(CAttrMap& args);
    [[nodiscard]] CError* onDynamicPaletteUpdated() override;
    bool isSweepAddedPoint(const CControlPointRef& ref) override;

    // --- queries ---
    CObject* updateTimer() { return mUpdateTimer.resolve(); }
    CControlSurfaceSweep& sweep() noexcept { return mSweep; }
    CControlSurfaceDrag& drag() noexcept { return mDrag; }
    CControlSurfaceZoom& zoom() noexcept { return mZoom; }

protected:
    // Fires "colorized-bands-enable-changed" once the surface is live (life stage 3 on).
    [[nodiscard]] CError* fireColorizedChanged();

    // Starts freehand drawing at (x, y) with its first step; the hover is cleared.
    [[nodiscard]] CError* beginFreehand(bool ctrl, double x, double y);
    // Listens to the update timer's ticks for the length of a gesture.
    void bindUpdateTimer(bool bind);
    // The readouts follow the pointer.
    void requestReadouts() { refreshReadouts(); }
    // The drawn point under (x, y) of an editable layer, -1 when none.
    std::int32_t editablePointAt(double x, double y) { return findPointAt(true, false, false, x, y, 1e10); }

    CTarget<CObject> mUpdateTimer;
    CTarget<CObject> mUnholdTimer;
    double mAreaAnchor[2] = {0.0, 0.0};
    bool mIsDoubleClickPress = false;
    bool mWasShiftAtPress = false;
    bool mWasSelectionNonEmptyAtPress = false;
    bool mIsReleaseConsumed = false;
    bool mIsFreehandDrawing = false;
    CTarget<CObject> mInterfaceClient;
    CControlSurfaceSweep mSweep;
    CControlSurfaceDrag mDrag;
    CControlSurfaceZoom mZoom;
};

} // namespace tal
