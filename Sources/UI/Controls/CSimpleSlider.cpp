/*
 * Draws and drives a one-axis slider bound to a UI parameter. It has a three-piece pit, an
 * optional shadow, and a thumb whose position along the pit follows the parameter's normalized
 * value. handleViewAreaUpdate computes the layout, prepareDraw computes the thumb position and
 * draw lists, and paint only places the prepared lists. A press on the thumb starts a drag run by
 * the controller, with an optional multi-change display while alt is held; on release, the pointer
 * is put back on the moved thumb.
 */
#include "UI/Controls/CSimpleSlider.h"

#include "Core/AttrArgs.h"
#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/Log.h"
#include "Core/Numeric.h"
#include "UI/CGlobalSettings.h"
#include "UI/CParamBridge.h"
#include "UI/CSector.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamController.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorTable.h"
#include "UI/CViewDrawHelpers.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/SchemeThunks.h"

#include <cmath>

namespace tal {

namespace {




// The slider's colour names: the pit, the shadow, the thumb and the thumb in its hover state.
enum { kColorPit = 0, kColorShadow, kColorBar, kColorBarHover };

} // namespace

CObject* CSimpleSlider::create() { return new CSimpleSlider(); }

void CSimpleSlider::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    addAttrOf<CSimpleSlider, &CSimpleSlider::attrUiStyleShadowHidden>(scheme, "ui-style-shadow-hidden");
}

CSimpleSlider::~CSimpleSlider() {
    mMultiChangeDisplay.reset();
    mGlobalSettings.reset();
}

// Resets the hover and shadow flags and the value before any parameter update. One draw item is
// added per pit piece; each is sized on every area update.
CError* CSimpleSlider::init() {
    if (CError* error = CView::init())
        return traceError(error, getFullName());
    mGlobalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    mGlobalSettings.isRequired = true;
    mIsHover = mIsShadowHidden = false;
    mIsVertical = getBoolAttr("is-vertical");
    mValue = 0.0;
    for (std::int32_t& item : mPitItems)
        item = addDrawItem();
    // Colour names are set only when the view owns its colour table, not when it shares one.
    if (CViewColorTable* table = colorTable(); table != nullptr && !sharesColorTable()) {
        table->setColorName(kColorPit, CString("/CSSliderBarPit"));
        table->setColorName(kColorShadow, CString("/Shadow"));
        table->setColorName(kColorBar, CString("/CSSliderBar"));
        table->setColorName(kColorBarHover, CString("/CSSliderBar_Hover"));
    }
    return nullptr;
}

CError* CSimpleSlider::initChilds() {
    if (CError* error = CView::initChilds())
        return traceError(error, getFullName());
    if (CError* error = bindControllerChildren(*this, mController, mMultiChangeDisplay))
        return traceError(error, getFullName());
    return nullptr;
}

// Repaints with or without the shadow when ui-style-shadow-hidden changes.
CError* CSimpleSlider::attrUiStyleShadowHidden() {
    mIsShadowHidden = getBoolAttr("ui-style-shadow-hidden");
    invalidate();
    return nullptr;
}

// On activation, the view returns to its own is-disabled setting. Errors cannot be returned from
// here, so they are logged and deleted.
void CSimpleSlider::onUIParamActivated(CUIParam*) {
    if (CError* error = setDisabled(getBoolAttr("is-disabled"))) {
        logError(error);
        delete error;
    }
}

// A deactivated parameter always disables the slider.
void CSimpleSlider::onUIParamDeactivated(CUIParam*) {
    if (CError* error = setDisabled(true)) {
        logError(error);
        delete error;
    }
}

CError* CSimpleSlider::onUIParamChanged(CUIParam* param, std::int32_t, std::int32_t) {
    if (param == nullptr)
        return nullptr;
    CUIParamValue v;
    param->getNormalizedValue(v, 0, -1);
    // Repaints only on a relative change larger than kRelativeEpsilon, so repeated notifications
    // of the same value cost nothing.
    if (std::fabs(v[0] - mValue) > (std::fabs(v[0]) + std::fabs(mValue)) * kRelativeEpsilon) {
        mValue = v[0];
        invalidate();
    }
    return nullptr;
}

CError* CSimpleSlider::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) {
    if (CError* error = CView::handleViewAreaUpdate(total, clip))
        return traceError(error, getFullName());
    std::int32_t w = 0, h = 0;
    // Frame 0 is the thumb. Travel is the axis length minus the thumb length, so a 200-pixel-wide
    // slider with a 20-pixel thumb has 180 pixels of travel.
    getImageSetFrameSize(*this, 0, false, true, w, h);
    mThumbWidth = w;
    mThumbHeight = h;
    const CAreaRect& area = lastTotalRect();
    mTravel = mIsVertical ? area.height - mThumbHeight : area.width - mThumbWidth;
    std::int32_t origin[2] = {0, 0};
    getAlignedImageCoords(0, false, -1, -1, 1, origin);
    mThumbOriginX = mThumbX = origin[0];
    mThumbOriginY = mThumbY = origin[1];
    // The thumb point is centred across the axis; prepareDraw sets its position along the axis on
    // each draw.
    if (mIsVertical)
        mThumbX += roundHalfAwayToInt(area.width / 2.0);
    else
        mThumbY += roundHalfAwayToInt(area.height / 2.0);
    std::int32_t aw = 0, ah = 0, bw = 0, bh = 0;
    // Frames 2 and 4 are the pit's start and end caps. Their sizes along the axis split the pit
    // into start, middle and end items.
    getImageSetFrameSize(*this, 2, false, true, aw, ah);
    getImageSetFrameSize(*this, 4, false, true, bw, bh);
    const double a = mIsVertical ? ah : aw, b = mIsVertical ? bh : bw;
    const double length = mIsVertical ? area.height : area.width;
    const double across = mIsVertical ? area.width : area.height;
    // With length 200 and 6-pixel caps, the items span 0 to 6, 6 to 194 and 194 to 200.
    const double starts[3] = {0.0, a, length - b};
    const double ends[3] = {a, length - b, length};
    for (int i = 0; i < 3; ++i) {
        if (mIsVertical)
            setDrawItemRect(*this, mPitItems[i], 0.0, starts[i], across, ends[i] - starts[i]);
        else
            setDrawItemRect(*this, mPitItems[i], starts[i], 0.0, ends[i] - starts[i], across);
        mPitPositions[i][0] = mThumbX;
        mPitPositions[i][1] = mThumbY;
    }
    const int axis = mIsVertical ? 1 : 0;
    // The caps are centred on their items: with the numbers above, the start cap's point moves 3
    // along the axis and the end cap's point moves 197. The middle keeps the thumb origin.
    mPitPositions[kPitStart][axis] += roundHalfAwayToInt(a / 2.0);
    mPitPositions[kPitEnd][axis] += roundHalfAwayToInt(length - b / 2.0);
    return nullptr;
}

bool CSimpleSlider::prepareDraw() {
    // The thumb centre is the origin plus half the thumb plus value times travel: origin 0, thumb
    // 20, travel 180 and value 0.5 give 100, so value 0 sits at the start and 1 at the end.
    if (mIsVertical)
        mThumbY = mThumbOriginY + roundHalfAwayToInt(mThumbHeight / 2.0 + mValue * mTravel);
    else
        mThumbX = mThumbOriginX + roundHalfAwayToInt(mThumbWidth / 2.0 + mValue * mTravel);
    CViewColorTable* table = colorTable();
    const auto colorOf = [table](int index) { return table != nullptr ? table->getColor(index) : nullptr; };
    for (int i = 0; i < 3; ++i)
        drawImageSetFrame(*this, mImageDraws[kDrawPit0 + i], 2 + i, false, false, colorOf(kColorPit), 1.0);
    // When the shadow is hidden, its draw list is also emptied.
    if (!mIsShadowHidden)
        drawImageSetFrame(*this, mImageDraws[kDrawShadow], 5, false, false, colorOf(kColorShadow), 1.0);
    else
        mImageDraws[kDrawShadow].records.clear();
    // Both thumb frames take the hover colour while the pointer is over the thumb.
    const CColor* bar = colorOf(mIsHover ? kColorBarHover : kColorBar);
    drawImageSetFrame(*this, mImageDraws[kDrawThumb], 0, false, false, bar, 1.0);
    drawImageSetFrame(*this, mImageDraws[kDrawThumbDragged], 1, false, false, bar, 1.0);
    return true;
}

// Frames are centred on their position point, as the curve editor centres its handles: the thumb
// and the caps on their centres, the pit's middle centred across the axis and repeated along it to
// fill its item between the caps.
void CSimpleSlider::paint(CSector& sector) {
    // Shifts each list by half its size so that its centre lands on the given point. Only the
    // middle pit is tiled, and only along the slider's axis.
    const auto centred = [&](const CImageDrawList& list, std::int32_t x, std::int32_t y, std::int32_t item, bool tile) {
        drawImageSetItem(*this, sector, list, x - list.width / 2, y - list.height / 2, item, tile && !mIsVertical,
                         tile && mIsVertical);
    };
    for (int i = 0; i < 3; ++i)
        centred(mImageDraws[kDrawPit0 + i], mPitPositions[i][0], mPitPositions[i][1], mPitItems[i], i == kPitMiddle);
    const bool dragging = isDragActive();
    // The shadow is left out while dragging, and the thumb switches to its dragged frame.
    if (!dragging && !mIsShadowHidden)
        centred(mImageDraws[kDrawShadow], mThumbX, mThumbY, 1, false);
    centred(mImageDraws[dragging ? kDrawThumbDragged : kDrawThumb], mThumbX, mThumbY, 1, false);
}

// Publishes the thumb frame's size as the compact size.
CError* CSimpleSlider::updateContent() {
    std::int32_t width = 0, height = 0;
    getImageSetFrameSize(*this, 0, false, false, width, height);
    if (CError* error = setDoubleAttr(CString("compact-width"), width, true))
        return traceError(error, getFullName());
    return traceError(setDoubleAttr(CString("compact-height"), height, true), getFullName());
}

bool CSimpleSlider::hitTestThumb(double x, double y) const noexcept {
    // The hit box is 80% of the thumb around its centre, measured relative to the view's last
    // total rect: a 20-pixel thumb accepts points within 8 pixels of its centre.
    const double cx = mThumbX - lastTotalRect().x, cy = mThumbY - lastTotalRect().y;
    return cx - 0.4 * mThumbWidth <= x && x <= cx + 0.4 * mThumbWidth && cy - 0.4 * mThumbHeight <= y &&
           y <= cy + 0.4 * mThumbHeight;
}

// A drag is active only while a controller exists and reports one.
bool CSimpleSlider::isDragActive() const noexcept { return mController != nullptr && mController->isDragActive(); }

CError* CSimpleSlider::onMouseExit() {
    if (mIsHover) {
        mIsHover = false;
        invalidate();
    }
    return nullptr;
}

CError* CSimpleSlider::onMouseMove(CAttrMap& args) {
    // Repaints only when hover changes; the controller and the multi-change display are updated on
    // every move.
    const bool hover = hitTestThumb(argReal(args, "x"), argReal(args, "y"));
    if (hover != mIsHover) {
        mIsHover = hover;
        invalidate();
    }
    if (mController != nullptr)
        mController->handleMouseMove(argBool(args, "is-shift"), false, true);
    if (CMultiChangeDisplay* display = mMultiChangeDisplay.resolve())
        return traceError(display->refreshItems(), getFullName());
    return nullptr;
}

CError* CSimpleSlider::onMousePress(CAttrMap& args) {
    const double x = argReal(args, "x"), y = argReal(args, "y");
    // Alt asks for the multi-change display. The request is dropped when the bound parameter has a
    // bridge, is not simple, updates as active, and its bridge is single-group.
    bool multi = argBool(args, "is-alt");
    if (multi && mController != nullptr)
        if (CUIParam* param = mController->boundUIParam())
            if (param->bridge() != nullptr && !param->isSimple() && param->updateActive() && param->bridge()->isSingleGroup())
                multi = false;
    // A press off the thumb, or one with no controller, does nothing.
    if (!hitTestThumb(x, y) || mController == nullptr)
        return nullptr;
    // A double click resets the value instead of starting a drag.
    if (argBool(args, "is-double-click")) {
        mController->resetElements(0, 1);
        return nullptr;
    }
    // The offset from the thumb centre is kept so that release can put the pointer back at the
    // same spot on the thumb.
    mGrabOffsetX = x - (mThumbX - lastTotalRect().x);
    mGrabOffsetY = y - (mThumbY - lastTotalRect().y);
    mController->handleMousePress(CUIParamController::DragShift, 0, 1, nullptr, false, false);
    // Twice the knob's speed at sensitivity 1, whatever the controller's own sensitivity.
    CGlobalSettings* settings = mGlobalSettings.resolve();
    const double precision = settings != nullptr ? settings->dragPrecisionFactor : 1.0;
    const double pixelScale = area() != nullptr && area()->pixelRatio() > 0.0 ? area()->pixelRatio() : 1.0;
    // Precision 1 on a display with pixel ratio 2 gives a value scale of 1. A missing area or a
    // non-positive ratio counts as 1.
    mController->drag.valueScale = 2.0 * precision * (1.0 / pixelScale);
    if (CMultiChangeDisplay* display = mMultiChangeDisplay.resolve()) {
        if (CError* error = display->setShown(multi))
            return traceError(error, getFullName());
        if (CError* error = display->refreshItems())
            return traceError(error, getFullName());
    }
    invalidate();
    return nullptr;
}

CError* CSimpleSlider::onMouseRelease(CAttrMap&) {
    if (!isDragActive())
        return nullptr;
    mController->handleMouseRelease();
    if (CMultiChangeDisplay* display = mMultiChangeDisplay.resolve())
        if (CError* error = display->setShown(false))
            return traceError(error, getFullName());
    // The pointer comes back on the thumb where it grabbed it, although the thumb moved.
    (void)prepareDraw();
    const double x = mThumbX + mGrabOffsetX - lastTotalRect().x, y = mThumbY + mGrabOffsetY - lastTotalRect().y;
    moveMouseCursor(x, y);
    mIsHover = hitTestThumb(x, y);
    invalidate();
    return nullptr;
}

CError* CSimpleSlider::onMouseWheel(CAttrMap& args) {
    // Wheel steps go to the controller with the shift flag and the delta; they are ignored when
    // there is no controller.
    if (mController != nullptr)
        mController->handleMouseWheel(0, 1, argBool(args, "is-shift"), argReal(args, "delta"));
    return nullptr;
}

} // namespace tal
