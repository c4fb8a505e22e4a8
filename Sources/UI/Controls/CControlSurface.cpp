/*
 * Registers the surface's attributes and events with its scheme, then sets the surface up in two
 * steps. init runs the visual base's init and activates the selection before anything else, binds
 * the links (graph, interface client, colour swatch, palette), reads the editing settings from
 * attributes, writes the readouts' starting attributes, creates three draw items and fills the
 * colour table. initChilds then runs the children's set-up, starts the sweep, refreshes the
 * readouts and fires the readiness events. Each step returns the first error, traced with the
 * surface's full name.
 */
#include "UI/Controls/CControlSurface.h"

#include "Core/CError.h"
#include "Other/CColorSwatch.h"
#include "Other/Interface/CParamInterfaceClient.h"
#include "UI/CViewColorTable.h"
#include "UI/SchemeThunks.h"

namespace tal {

CObject* CControlSurface::create() { return new CControlSurface; }

// The base scheme is registered first so that the view's own attributes exist before these. Each
// name binds a member of CControlSurfaceEvents, and the readouts add their own entries last.
void CControlSurface::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    using S = CControlSurfaceEvents;
    addAttrOf<S, &S::attrColorizedBandsEnable>(scheme, "colorized-bands-enable");
    addAttrOf<S, &S::attrIsBandHidingEnabled>(scheme, "is-band-hiding-enabled");
    addAttrOf<S, &S::attrIsCrosshairShown>(scheme, "is-crosshair-shown");
    addAttrOf<S, &S::attrIsGluedMode>(scheme, "is-glued-mode");
    addAttrOf<S, &S::attrIsSliderMode>(scheme, "is-slider-mode");
    addAttrOf<S, &S::attrUiStyleShadowHidden>(scheme, "ui-style-shadow-hidden");
    addAttrOf<S, &S::attrUpdateFps>(scheme, "update-fps");
    addPlainEventOf<S, &S::onAutoScrollTimer>(scheme, "auto-scroll-timer");
    addArgsEventOf<S, &S::onCopyGroup>(scheme, "copy-group");
    addPlainEventOf<S, &S::onCsvLoad>(scheme, "csv-load");
    addPlainEventOf<S, &S::onCsvSave>(scheme, "csv-save");
    addPlainEventOf<S, &S::onDisableFreeformDrawing>(scheme, "disable-freeform-drawing");
    addPlainEventOf<S, &S::onFreqNotifyTimer>(scheme, "freq-notify-timer");
    addArgsEventOf<S, &S::onMinMaxUpdate>(scheme, "min-max-update");
    addArgsEventOf<S, &S::onPerformCsvLoad>(scheme, "perform-csv-load");
    addArgsEventOf<S, &S::onPerformCsvSave>(scheme, "perform-csv-save");
    addArgsEventOf<S, &S::onReset>(scheme, "reset");
    addPlainEventOf<S, &S::onSelNext>(scheme, "sel-next");
    addPlainEventOf<S, &S::onSelPrev>(scheme, "sel-prev");
    addArgsEventOf<S, &S::onToggleFreeformDrawing>(scheme, "toggle-freeform-drawing");
    addPlainEventOf<S, &S::onUnholdTimer>(scheme, "unhold-timer");
    addPlainEventOf<S, &S::onUpdateTimer>(scheme, "update-timer");
    CControlSurfaceReadouts::initScheme(scheme);
}

CControlSurface::~CControlSurface() {
    // The palette link is released explicitly, before the members are destroyed.
    mPalette.reset();
}

CError* CControlSurface::init() {
    if (CError* error = CControlSurfaceVisual::init())
        return traceError(error, getFullName());
    // This must come before the links are bound: it makes sure a selection record exists for the
    // wanted key, creating one if needed.
    if (CError* error = activateSelection())
        return traceError(error, getFullName());
    mGraph.init(this, CString(), CString(), this, CString("graph"));
    mInterfaceClient.init(this, CString(), CString(), this, CString("interface-client"));
    mColorSwatch.init(this, CString(), CString(), this, CString("color-swatch"));
    // The swatch is marked as required, unlike the graph and the interface client, which are
    // looked up by path without that flag.
    mColorSwatch.isRequired = true;
    // The palette is bound by the full name "ui.palette", not by a path below the surface, and its
    // "dynamic-palette-updated" event is forwarded to the surface's event of the same name.
    mPalette.init(this, CString("ui.palette"), CString(), this, CString());
    mPalette.listenEvent(CString("dynamic-palette-updated"), CString("dynamic-palette-updated"));
    // Without an interface client the gestures' undo steps go nowhere.
    if (auto* client = dynamic_cast<CParamInterfaceClient*>(mInterfaceClient.resolve()))
        mUndoCollector.attach(client);
    bindRulers(getTextAttr("ruler"));
    mBrushSizeHorizonSegment = getDoubleAttr("brush-size-horizon-segment");
    mBrushSizeHoveredSegment = getDoubleAttr("brush-size-hovered-segment");
    mBrushSizeSegment = getDoubleAttr("brush-size-segment");
    mIsDblclickAddPoint = getBoolAttr("is-dblclick-add-point");
    mIsDrawSegments = getBoolAttr("is-draw-segments");
    mIsFreehandModeAllowed = getBoolAttr("is-freehand-mode-allowed");
    mIsScaleMultiplePoints = getBoolAttr("is-scale-multiple-points");
    // The drag state keeps its own copy of this setting, so changing mIsScaleMultiplePoints later
    // does not reach it.
    mDrag.isScaleMultiplePoints = mIsScaleMultiplePoints;
    mDrag.freehandRightButtonDelta = getDoubleAttr("freehand-right-button-delta");
    mIsSelectionAreaEnabled = getBoolAttr("is-selection-area-enabled");
    mIsSimpleXyIgnoreMinmax = getBoolAttr("is-simple-xy-ignore-minmax");
    mIsSimpleXyParamMode = getBoolAttr("is-simple-xy-param-mode");
    mIsSnapAddBand = getBoolAttr("is-snap-add-band");
    mIsSnapAddBandToCurrent = getBoolAttr("is-snap-add-band-to-current");
    mIsSweepingEnabled = getBoolAttr("is-sweeping-enabled");
    mIsZoomingEnabled = getBoolAttr("is-zooming-enabled");
    mMaxDistToSegment = getDoubleAttr("max-dist-to-segment");
    mMaxPointNumberShown = getIntAttr("max-point-number-shown");
    mMaxPointNumberShownGroups = getIntAttr("max-point-number-shown-groups");
    mMinDistToSegmentVertex = getDoubleAttr("min-dist-to-segment-vertex");
    // In simple xy parameter mode, freehand drawing is allowed whatever "is-freehand-mode-allowed"
    // says.
    if (mIsSimpleXyParamMode)
        mIsFreehandModeAllowed = true;
    mAreReadoutsDirty = true;
    // The readout views bind to these; they start in a defined state whatever the description says.
    if (CError* error = setAttr(CString("curpos-active-color"), CString("Default"), true))
        return traceError(error, getFullName());
    if (CError* error = setAttr(CString("curpos-alignment"), CString("bottom"), true))
        return traceError(error, getFullName());
    const std::pair<const char*, std::int32_t> readouts[] = {
        {"curpos-band-sel", -1},    {"curpos-hide-labels", 1},   {"curpos-hide-spectrum", 1},
        {"curpos-hide-values", 1},  {"curpos-hide-td-values", 1},
    };
    for (const auto& [name, value] : readouts)
        if (CError* error = setIntAttr(CString(name), value, false))
            return traceError(error, getFullName());
    // The plot rectangle starts with a tiny nonzero size, so that mappings dividing by its width
    // or height have no zero divisor before the first layout.
    mPlotRect.width = mPlotRect.height = 0.001;
    // There are three draw items: one for the area and one for each crosshair line. The crosshair
    // starts hidden.
    mAreaDrawItem = addDrawItem();
    mCrosshairDrawItemH = addDrawItem();
    mCrosshairDrawItemV = addDrawItem();
    mIsCrosshairShown = false;
    mIsShowHairlines = getBoolAttr("is-show-hairlines");
    const CString colours[] = {CString("/CSSelectBG"),        CString("/CSSelectLine"),
                               CString("/CSSegment"),         getTextAttr("segment-underlay-color"),
                               CString("/CrosshairLine"),     CString("/GraphCurrentLines"),
                               getTextAttr("colorized-bands-color-modifier")};
    // The seven names fill colour-table slots 0 to 6 in array order, and slots 3 and 6 come from
    // attributes. The loop bound must match the array's length.
    for (int i = 0; i < 7; ++i)
        colorTable()->setColorName(i, colours[i]);
    // The list is cleared first because parseAddBandAutoTypes only appends.
    mAddBandAutoTypes.clear();
    parseAddBandAutoTypes(getTextAttr("add-band-auto-types"), mAddBandAutoTypes);
    mZoom.bindScrollers();
    mReadouts.bindSpectrumContainer(*this);
    // The file dialogs answer through the surface's own events.
    listenObject(getFullName(), CString("on-csv-load"), CString("perform-csv-load"));
    listenObject(getFullName(), CString("on-csv-save"), CString("perform-csv-save"));
    return nullptr;
}

CError* CControlSurface::initChilds() {
    if (CError* error = CControlSurfaceVisual::initChilds())
        return traceError(error, getFullName());
    listenRenderEvent(CString("auto-scroll-timer"));
    if (CError* error = mSweep.init(this))
        return traceError(error, getFullName());
    // The readouts are refreshed only after the sweep is set up, because the readouts depend on
    // the children's set-up done above.
    refreshReadouts();
    // The zoom-in label is bound only when zooming is enabled.
    if (mIsZoomingEnabled)
        mZoom.bindZoomInLabel();
    // "control-surface-ready" fires before "colorized-bands-enable-changed", so listeners see a
    // ready surface when they read the band colouring state.
    if (CError* error = fireEvent(CString("control-surface-ready"), nullptr, false))
        return traceError(error, getFullName());
    return traceError(fireEvent(CString("colorized-bands-enable-changed"), nullptr, false), getFullName());
}

} // namespace tal
