/*
 * Drives a panel through four states (hidden, peeking, sliding up, up) and places it over a
 * surface view whenever the state, the layout or a render tick changes. A negative "element" hides
 * it. A new "pos-x" while it is hidden, with a non-negative element, makes it peek. The pointer
 * entering a peeking block starts the slide. onUpdateTimer measures the slide against the time
 * setState stored and switches to up once "slide-up-duration" has passed. placeHorizontally picks
 * the left or right margin from the band's x, placeVertically lifts the block by the slide
 * fraction, and setState mirrors the state into "is-hidden" and "is-hoverblock-up".
 */
#include "UI/Controls/CHoverblockFullController.h"

#include "Core/CError.h"
#include "Platform/CMainLoopTimers.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/SchemeThunks.h"

#include <algorithm>
#include <cmath>

namespace tal {

namespace {

// The distance (unscaled pixels) within which the current band pushes the block to the other side.
constexpr double kSideDistance = 25.0;

} // namespace

CObject* CHoverblockFullController::create() { return new CHoverblockFullController; }

void CHoverblockFullController::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    using S = CHoverblockFullController;
    addAttrOf<S, &S::attrElement>(scheme, "element");
    addAttrOf<S, &S::attrPosX>(scheme, "pos-x");
    addPlainEventOf<S, &S::onCloseButton>(scheme, "close-button");
    addPlainEventOf<S, &S::onUpdateTimer>(scheme, "update-timer");
}

CHoverblockFullController::CHoverblockFullController() = default;

CHoverblockFullController::~CHoverblockFullController() {
    mSurface.reset();
}

// The margins, offsets and duration are read only here; nothing else in this file reads those
// attributes again.
CError* CHoverblockFullController::initChilds() {
    if (CError* error = CView::initChilds())
        return traceError(error, getFullName());
    listenRenderEvent(CString("update-timer"));
    // The surface is resolved anew at each placement, so both placement methods quietly do nothing
    // until it can be found.
    mSurface.init(this, CString(), CString(), this, CString("control-surface"));
    mSurface.isRequired = true;
    mTopOffset = getDoubleAttr("hoverblock-top-offset");
    mIsReadoutPositionFixed = getBoolAttr("is-readout-position-fixed");
    mMarginBottom = getDoubleAttr("margin-bottom");
    mMarginLeft = getDoubleAttr("margin-left");
    mMarginRight = getDoubleAttr("margin-right");
    mSlideUpDuration = getDoubleAttr("slide-up-duration");
    return nullptr;
}

// Only a negative value changes the state. Switching from one band to another keeps the block as
// it is, and showing it again from hidden waits for the next "pos-x".
CError* CHoverblockFullController::attrElement() {
    const std::int32_t v = getIntAttr("element");
    if (v == mElement)
        return nullptr;
    mElement = v;
    if (v < 0)
        return setState(kHidden);
    return nullptr;
}

CError* CHoverblockFullController::attrPosX() {
    mPosX = getDoubleAttr("pos-x");
    // With no band, or with the block already showing, a new x only moves it sideways.
    if (mElement < 0 || mState != kHidden) {
        placeHorizontally();
        return nullptr;
    }
    return setState(kPeeking);
}

// The base handler runs first. Only a peeking block reacts; a block that is sliding or up ignores
// further entries.
CError* CHoverblockFullController::onMouseEnter() {
    if (CError* error = CView::onMouseEnter())
        return traceError(error, getFullName());
    if (mState == kPeeking)
        return setState(kSlidingUp);
    return nullptr;
}

// This goes to peeking from any state, and setState stamps a new state time.
CError* CHoverblockFullController::onCloseButton() { return setState(kPeeking); }

CError* CHoverblockFullController::onUpdateTimer() {
    if (mState == kSlidingUp && CMainLoopTimers::clockSeconds() > mStateTime + mSlideUpDuration)
        return setState(kUp);
    // Hover follows the pointer's moves only: a block that peeks up where the pointer already rests
    // (it got there before the block showed, or the host or another panel made a band current) is
    // entered here, and slides up.
    if (mState == kPeeking)
        if (CView* under = viewUnderStillPointer())
            if (CError* error = windowSharedData()->updateHoverPath(under))
                return traceError(error, getFullName());
    // Placing the block on every tick is what advances the slide animation frame by frame.
    placeHorizontally();
    placeVertically();
    return nullptr;
}

// A press that holds the pointer (non-empty capture path) or a pointer outside the window gives
// null. So does a hit view that is neither this block nor inside it.
CView* CHoverblockFullController::viewUnderStillPointer() const {
    CWindowSharedData* data = windowSharedData();
    CWindowRenderer* window = getWindowRenderer();
    if (data == nullptr || window == nullptr || !window->isMouseInside() || !data->pressState().capturePath.isEmpty())
        return nullptr;
    // The view the pointer's moves would hover: the one hit, or its nearest ancestor that is not
    // decorative.
    CView* under = data->getViewUnderMouse(window, 0);
    while (under != nullptr && under->isDecorative())
        under = under->parentView();
    for (CView* v = under; v != nullptr; v = v->parentView())
        if (v == this) {
            const CStringList& hovered = data->hoverPath();
            // Once the hover path holds this block's name this returns null, so updateHoverPath
            // runs once per entry and not on every tick.
            return hovered.indexOf(getFullName()) < 0 ? under : nullptr;
        }
    return nullptr;
}

CError* CHoverblockFullController::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) {
    if (CError* error = CView::handleViewAreaUpdate(total, clip))
        return traceError(error, getFullName());
    placeHorizontally();
    placeVertically();
    return nullptr;
}

// Setting the same state again returns before the timestamp, so a repeated entry does not restart
// a slide. The block is placed before the attributes change, so it already sits at its new
// position when they are written.
CError* CHoverblockFullController::setState(std::int32_t state) {
    if (state == mState)
        return nullptr;
    mState = state;
    mStateTime = CMainLoopTimers::clockSeconds();
    placeHorizontally();
    placeVertically();
    const CString hidden(state == kHidden ? "true" : "false");
    if (!(getTextAttr("is-hidden") == hidden))
        if (CError* error = setAttr(CString("is-hidden"), hidden, true))
            return traceError(error, getFullName());
    // The state >= kSlidingUp test relies on the enum order: both sliding up and up give 1.
    return traceError(setIntAttr(CString("is-hoverblock-up"), state >= kSlidingUp ? 1 : 0, true), getFullName());
}

// left and right are the two candidate x positions for the block's left edge, and bandX is the
// band's absolute x. Zero widths, as before the first layout, leave the position alone.
void CHoverblockFullController::placeHorizontally() {
    CView* surface = mSurface.resolve();
    if (surface == nullptr || mState == kHidden || area() == nullptr || surface->area() == nullptr)
        return;
    const CAreaRect& s = surface->area()->totalRect();
    const CAreaRect& b = area()->totalRect();
    if (s.width == 0.0 || b.width == 0.0)
        return;
    const double scale = area()->windowScale();
    const double left = s.x + mMarginLeft * scale;
    const double right = s.x + s.width - b.width - mMarginRight * scale;
    const double bandX = s.x + mPosX * s.width;
    // Example: a block at x 500 with width 200 counts as near for 475 < bandX < 725. The side
    // distance is added as is, without the window scale.
    auto isNear = [&](double x) { return bandX > x - kSideDistance && bandX < x + b.width + kSideDistance; };
    // A band near both sides keeps the block where it is: flipping would move it back at the next
    // placement, every frame.
    if (isNear(b.x) && !isNear(mIsOnRight ? left : right))
        mIsOnRight = !mIsOnRight;
    // The block flips only when the band is near its current spot and not near the other side's
    // spot.
    area()->setOuterBorderLeft(mIsOnRight ? right : left);
}

// fraction is 0 while peeking, 1 when up, and grows linearly with time while sliding. A
// non-positive duration jumps straight to 1.
void CHoverblockFullController::placeVertically() {
    CView* surface = mSurface.resolve();
    if (surface == nullptr || mState == kHidden || area() == nullptr || surface->area() == nullptr)
        return;
    double fraction = 1.0;
    if (mState == kPeeking)
        fraction = 0.0;
    else if (mState == kSlidingUp)
        fraction = mSlideUpDuration > 0.0 ? std::clamp((CMainLoopTimers::clockSeconds() - mStateTime) / mSlideUpDuration, 0.0, 1.0) : 1.0;
    const double scale = area()->windowScale();
    const double k = mIsReadoutPositionFixed ? -1.0 : 20.0;
    // Example: margin-bottom 10, k 20, scale 2, height 100 and fraction 0.5 give lift round((60 +
    // 100) * 0.5) = 80. A surface at y 0 with height 600 then puts the top at 520. A peeking block
    // has fraction 0 and so sits at the surface bottom plus the scaled top offset.
    const double lift = std::round(((mMarginBottom + k) * scale + area()->totalRect().height) * fraction);
    const CAreaRect& s = surface->area()->totalRect();
    double y = s.y + s.height - lift;
    if (mState == kPeeking)
        y += mTopOffset * scale;
    area()->setOuterBorderTop(y);
}

} // namespace tal
