/*
 * A layer element of the curve editor that feeds its description into the surface's layer record.
 * init finds the parent surface and registers the layer to obtain its index, and every later
 * access goes through that index. initChilds marks the layer as built and builds the point list.
 * Attributes that change the default point rebuild the points only after that. Bound UI parameters
 * are matched by short name into the record's fields. A change of the count parameter rewrites
 * "point-count" and rebuilds before the change is forwarded to the surface.
 */
#include "UI/Controls/CControlSurfaceLayer.h"

#include "Core/CError.h"
#include "Core/CObjectLookups.h"
#include "Other/CColorSwatch.h"
#include "UI/CMinMax.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/Controls/CControlSurfaceBase.h"
#include "UI/SchemeThunks.h"

#include <cmath>
#include <memory>
#include <vector>

namespace tal {

CObject* CControlSurfaceLayer::create() { return new CControlSurfaceLayer; }

void CControlSurfaceLayer::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    using L = CControlSurfaceLayer;
    addAttrOf<L, &L::attrBasePointNum>(scheme, "base-point-num");
    addAttrOf<L, &L::attrColor>(scheme, "color");
    addAttrOf<L, &L::attrColorSwatch>(scheme, "color-swatch");
    addAttrOf<L, &L::attrFreeformDrawingDistanceThreshold>(scheme, "freeform-drawing-distance-threshold");
    addAttrOf<L, &L::attrFreeformDrawingPointCount>(scheme, "freeform-drawing-point-count");
    addAttrOf<L, &L::attrIsBalanced>(scheme, "is-balanced");
    addAttrOf<L, &L::attrIsDragSegments>(scheme, "is-drag-segments");
    addAttrOf<L, &L::attrIsEditable>(scheme, "is-editable");
    addAttrOf<L, &L::attrIsFixedX>(scheme, "is-fixed-x");
    addAttrOf<L, &L::attrIsFixedY>(scheme, "is-fixed-y");
    addAttrOf<L, &L::attrIsSorted>(scheme, "is-sorted");
    addAttrOf<L, &L::attrIsVertical>(scheme, "is-vertical");
    addAttrOf<L, &L::attrIsHidden>(scheme, "is-hidden");
    addAttrOf<L, &L::attrLinkedLayer>(scheme, "linked-layer");
    addAttrOf<L, &L::attrKind>(scheme, "kind");
    addAttrOf<L, &L::attrMinDistance>(scheme, "min-distance");
    addAttrOf<L, &L::attrMinMaxX>(scheme, "min-max-x");
    addAttrOf<L, &L::attrMinMaxY>(scheme, "min-max-y");
    addAttrOf<L, &L::attrMinMaxYAlt>(scheme, "min-max-y-alt");
}

CControlSurfaceLayer::~CControlSurfaceLayer() = default;

// The surface is the object at path "^". A failed lookup fails init, and mSurface stays null,
// which every later handler checks.
CError* CControlSurfaceLayer::init() {
    if (CError* error = CObject::init())
        return traceError(error, getFullName());
    if (CError* error = findObjectChecked(mSurface, CString("^")))
        return traceError(error, getFullName());
    // The returned index is the key used for every later layer(), set*() and record access.
    mLayerIndex = mSurface->registerLayer(getShortName());
    mSurface->layer(mLayerIndex)->filterModeValueList = resolvePath(getTextAttr("filter-mode-value-list"));
    return nullptr;
}

// Children are initialised first so the ui:cs-point children exist when the points are built.
// mIsBuilt is set before the build so later attribute changes rebuild.
CError* CControlSurfaceLayer::initChilds() {
    if (CError* error = CObject::initChilds())
        return traceError(error, getFullName());
    mIsBuilt = true;
    return traceError(buildPoints(), getFullName());
}

CError* CControlSurfaceLayer::buildPoints() {
    if (mSurface == nullptr)
        return nullptr;
    // A nonzero point-count overrides the children. Zero means one point per ui:cs-point child. A
    // negative count builds no points.
    std::int32_t n = getIntAttr("point-count");
    const bool isCounted = n != 0;
    if (!isCounted)
        for (int i = 0; i < childCount(); ++i)
            if (child(i)->tag() == CString("ui:cs-point"))
                ++n;
    // A single point sits at 0.5. Otherwise positions run from 0 in equal steps, for example n = 3
    // gives 0, 0.5 and 1.
    double v = n < 2 ? 0.5 : 0.0;
    const double step = n > 1 ? 1.0 / (n - 1) : 0.0;
    std::vector<std::unique_ptr<CControlPoint>> built;
    if (isCounted) {
        for (std::int32_t i = 0; i < n; ++i, v += step) {
            auto p = std::make_unique<CControlPoint>(mDefaultPoint);
            // Balanced layers spread points along x when vertical and along y otherwise. The other
            // coordinate, and both for unbalanced layers, is 0.
            p->x = mIsVertical && mIsBalanced ? v : 0.0;
            p->y = !mIsVertical && mIsBalanced ? v : 0.0;
            p->rawX = p->x;
            p->rawY = p->y;
            built.push_back(std::move(p));
        }
    } else {
        for (int i = 0; i < childCount(); ++i) {
            CObject* c = child(i);
            if (c->tag() != CString("ui:cs-point"))
                continue;
            auto p = std::make_unique<CControlPoint>(mDefaultPoint);
            const bool hasColor = c->attrs().findValue(CString("color")) != nullptr;
            // A missing color reads as 0, and -1 selects the layer's default colour.
            const std::int32_t colour = hasColor ? c->getIntAttr("color") : 0;
            p->colour = colour == -1 ? mDefaultPoint.colour : colour;
            if (c->attrs().findValue(CString("is-fixed-x")) != nullptr)
                p->isFixedX = c->getBoolAttr("is-fixed-x");
            if (c->attrs().findValue(CString("is-fixed-y")) != nullptr)
                p->isFixedY = c->getBoolAttr("is-fixed-y");
            // Only "anchor" (3) and "point" (0) are recognised. Any other text keeps the default
            // point's kind.
            const CString& kind = c->getTextAttr("kind");
            if (kind == CString("anchor"))
                p->kind = 3;
            else if (kind == CString("point"))
                p->kind = 0;
            // An explicit x or y attribute wins over the spread position. v still advances, so
            // later unplaced points keep their slot in the spread.
            p->x = c->attrs().findValue(CString("x")) != nullptr ? c->getDoubleAttr("x")
                                                                  : (mIsVertical && mIsBalanced ? v : 0.0);
            p->y = c->attrs().findValue(CString("y")) != nullptr ? c->getDoubleAttr("y")
                                                                  : (!mIsVertical && mIsBalanced ? v : 0.0);
            p->rawX = p->x;
            p->rawY = p->y;
            built.push_back(std::move(p));
            v += step;
        }
    }
    CLayerRecord* record = mSurface->layer(mLayerIndex);
    // The record keeps a copy of the default point as it was at this build.
    record->defaultPoint = mDefaultPoint;
    // The new list first (existing points keep their positions), then the count, which reads the
    // added points from the parameters.
    mSurface->installPoints(mLayerIndex, built);
    return traceError(mSurface->setPointCount(mLayerIndex, static_cast<std::int32_t>(built.size())), getFullName());
}

// --- CUIParamUpdateHandler ---

void CControlSurfaceLayer::onUIParamRegistered(CUIParam* param) {
    CLayerRecord* record = mSurface != nullptr ? mSurface->layer(mLayerIndex) : nullptr;
    if (record == nullptr)
        return;
    const CString name = param->getShortName();
    struct Slot {
        const char* name;
        CUIParam* CLayerRecord::*field;
    };
    // The table maps parameter short names to layer record fields. A name not in the table is
    // ignored. The count parameter is also kept in mCountParam so onUIParamChanged can recognise
    // it.
    static const Slot slots[] = {
        {"ui-param-xy", &CLayerRecord::paramXy},
        {"ui-param-x", &CLayerRecord::paramX},
        {"ui-param-y", &CLayerRecord::paramY},
        {"ui-param-bw", &CLayerRecord::paramBw},
        {"ui-param-dyn", &CLayerRecord::paramDyn},
        {"ui-param-filter-mode", &CLayerRecord::paramFilterMode},
        {"ui-param-prev-filter-mode", &CLayerRecord::paramPrevFilterMode},
        {"ui-param-count", &CLayerRecord::paramCount},
        {"ui-param-sel", &CLayerRecord::paramSel},
        {"ui-param-hover", &CLayerRecord::paramHover},
        {"ui-param-reset", &CLayerRecord::paramReset},
        {"ui-param-freeform-drawing", &CLayerRecord::paramFreeformDrawing},
        {"ui-param-hide-points", &CLayerRecord::paramHidePoints},
    };
    for (const Slot& slot : slots) {
        if (name == CString(slot.name)) {
            record->*slot.field = param;
            if (slot.field == &CLayerRecord::paramCount)
                mCountParam = param;
            return;
        }
    }
}

void CControlSurfaceLayer::onUIParamActivated(CUIParam*) {
    if (mSurface != nullptr)
        mSurface->updateLayerActivity(mLayerIndex);
}

void CControlSurfaceLayer::onUIParamDeactivated(CUIParam*) {
    if (mSurface != nullptr)
        mSurface->setLayerInactive(mLayerIndex);
}

// A change of the count parameter is handled here first and then forwarded like any other change.
// If writing the attribute or rebuilding fails, the surface is not told.
CError* CControlSurfaceLayer::onUIParamChanged(CUIParam* param, std::int32_t elementOffset, std::int32_t elementCount) {
    if (mSurface == nullptr)
        return nullptr;
    if (param == mCountParam) {
        CUIParamValue value;
        param->getPlainValue(value, 0, -1);
        if (CError* error = setDoubleAttr(CString("point-count"), value[0], true))
            return traceError(error, getFullName());
        if (CError* error = rebuildPoints())
            return traceError(error, getFullName());
    }
    return traceError(mSurface->onLayerParamChanged(mLayerIndex, param, elementOffset, elementCount), getFullName());
}

// --- attribute handlers ---

namespace {

// Stores value; true when it changed.
template <class T>
bool storeChanged(T& field, T value) {
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

// Before initChilds this does nothing, so attribute handlers that run during setup never build the
// points early.
CError* CControlSurfaceLayer::rebuildPoints() { return mIsBuilt ? buildPoints() : nullptr; }

CError* CControlSurfaceLayer::attrBasePointNum() {
    const CString& text = getTextAttr("base-point-num");
    if (text.isEmpty())
        return nullptr;
    // Only the first byte of the narrowed text is used, for example "A" gives 65 in ASCII. Empty
    // text leaves the label base unchanged.
    const auto code = static_cast<std::int32_t>(static_cast<unsigned char>(text.narrowed().chars8()[0]));
    return storeChanged(mDefaultPoint.labelBase, code) ? rebuildPoints() : nullptr;
}

CError* CControlSurfaceLayer::attrColor() {
    return storeChanged(mDefaultPoint.colour, getIntAttr("color")) ? rebuildPoints() : nullptr;
}

// The surface is told only when the found swatch differs from the one the record resolves to. When
// the attribute finds no swatch, an empty name is passed.
CError* CControlSurfaceLayer::attrColorSwatch() {
    CLayerRecord* record = mSurface != nullptr ? mSurface->layer(mLayerIndex) : nullptr;
    if (record == nullptr)
        return nullptr;
    CColorSwatch* swatch = nullptr;
    if (CError* error = findObjectByAttr(swatch, CString("color-swatch"), false))
        return traceError(error, getFullName());
    CColorSwatch* bound = record->colorSwatch.owner != nullptr ? record->colorSwatch.resolve() : nullptr;
    if (swatch != bound)
        mSurface->setLayerColorSwatch(mLayerIndex, swatch != nullptr ? swatch->getFullName() : CString());
    return nullptr;
}

// This value is read by CControlSurfaceFreeform::thinOut when freeform drawing is switched off.
CError* CControlSurfaceLayer::attrFreeformDrawingDistanceThreshold() {
    if (CLayerRecord* record = mSurface != nullptr ? mSurface->layer(mLayerIndex) : nullptr)
        record->freeformDistanceThreshold = getDoubleAttr("freeform-drawing-distance-threshold");
    return nullptr;
}

// CControlSurfaceFreeform checks this count against 2 and against the layer's maximum when
// freeform drawing is switched on.
CError* CControlSurfaceLayer::attrFreeformDrawingPointCount() {
    if (CLayerRecord* record = mSurface != nullptr ? mSurface->layer(mLayerIndex) : nullptr)
        record->freeformPointCount = getIntAttr("freeform-drawing-point-count");
    return nullptr;
}

CError* CControlSurfaceLayer::attrIsBalanced() {
    return storeChanged(mIsBalanced, getBoolAttr("is-balanced")) ? rebuildPoints() : nullptr;
}

CError* CControlSurfaceLayer::attrIsDragSegments() {
    if (mSurface != nullptr)
        mSurface->setLayerDragSegments(mLayerIndex, getBoolAttr("is-drag-segments"));
    return nullptr;
}

CError* CControlSurfaceLayer::attrIsEditable() {
    if (mSurface != nullptr)
        mSurface->setLayerEditable(mLayerIndex, getBoolAttr("is-editable"));
    return nullptr;
}

CError* CControlSurfaceLayer::attrIsFixedX() {
    return storeChanged(mDefaultPoint.isFixedX, getBoolAttr("is-fixed-x")) ? rebuildPoints() : nullptr;
}

CError* CControlSurfaceLayer::attrIsFixedY() {
    return storeChanged(mDefaultPoint.isFixedY, getBoolAttr("is-fixed-y")) ? rebuildPoints() : nullptr;
}

CError* CControlSurfaceLayer::attrIsSorted() {
    if (mSurface != nullptr)
        mSurface->setLayerSorted(mLayerIndex, getBoolAttr("is-sorted"));
    return nullptr;
}

// The flag is kept for buildPoints' spread positions as well as passed to the surface. This
// handler does not rebuild the points.
CError* CControlSurfaceLayer::attrIsVertical() {
    mIsVertical = getBoolAttr("is-vertical");
    if (mSurface != nullptr)
        mSurface->setLayerVertical(mLayerIndex, mIsVertical);
    return nullptr;
}

CError* CControlSurfaceLayer::attrIsHidden() {
    if (mSurface != nullptr)
        mSurface->setLayerVisible(mLayerIndex, !getBoolAttr("is-hidden"));
    return nullptr;
}

// Only the name is stored here.
CError* CControlSurfaceLayer::attrLinkedLayer() {
    if (CLayerRecord* record = mSurface != nullptr ? mSurface->layer(mLayerIndex) : nullptr)
        record->linkedLayerName = getTextAttr("linked-layer");
    return nullptr;
}

// Unrecognised text keeps the current kind, so no rebuild follows.
CError* CControlSurfaceLayer::attrKind() {
    const CString& kind = getTextAttr("kind");
    std::int32_t value = mDefaultPoint.kind;
    if (kind == CString("anchor"))
        value = 3;
    else if (kind == CString("point"))
        value = 0;
    return storeChanged(mDefaultPoint.kind, value) ? rebuildPoints() : nullptr;
}

CError* CControlSurfaceLayer::attrMinDistance() {
    if (CLayerRecord* record = mSurface != nullptr ? mSurface->layer(mLayerIndex) : nullptr)
        record->minDistance = getDoubleAttr("min-distance");
    return nullptr;
}

// The path must resolve to a CMinMax, otherwise the lookup error is returned. On success the
// range's full name is passed back for the surface to bind by name.
CError* CControlSurfaceLayer::findRange(const CString& path, CString& fullName) {
    CMinMax* range = nullptr;
    if (CError* error = findObjectChecked(range, path))
        return traceError(error, getFullName());
    fullName = range->getFullName();
    return nullptr;
}

CError* CControlSurfaceLayer::attrMinMaxX() {
    CString fullName;
    if (mSurface == nullptr)
        return nullptr;
    // The error already carries this layer's trace from findRange, so it is returned as is.
    if (CError* error = findRange(getTextAttr("min-max-x"), fullName))
        return error;
    mSurface->setLayerMinMaxX(mLayerIndex, fullName);
    return nullptr;
}

CError* CControlSurfaceLayer::attrMinMaxY() {
    CString fullName;
    if (mSurface == nullptr)
        return nullptr;
    if (CError* error = findRange(getTextAttr("min-max-y"), fullName))
        return error;
    mSurface->setLayerMinMaxY(mLayerIndex, fullName);
    return nullptr;
}

CError* CControlSurfaceLayer::attrMinMaxYAlt() {
    CString fullName;
    CLayerRecord* record = mSurface != nullptr ? mSurface->layer(mLayerIndex) : nullptr;
    if (record == nullptr)
        return nullptr;
    if (CError* error = findRange(getTextAttr("min-max-y-alt"), fullName))
        return error;
    // The alternate y range is bound on the record directly, with no surface setter.
    record->minMaxYAlt.init(mSurface, fullName, CString(), mSurface, CString());
    return nullptr;
}

} // namespace tal
