// The window renderer's input routing: mouse buttons, moves, wheel steps and keys from the native
// window (or the plug-in host) reach the view that is to receive them.
#include "UI/CWindowRenderer.h"

#include "Core/AttrArgs.h"
#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CObjectScheme.h"
#include "Core/Log.h"
#include "Platform/CNativeEvent.h"
#include "UI/CHIDInfoUpdateHandler.h"
#include "UI/CInputState.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CTextView.h"
#include "UI/KeyFocusHolder.h"
#include "UI/SchemeThunks.h"

#include <cmath>

namespace tal {

namespace {

// Button codes are the characters 'L' and 'R', the extra-button codes 3 and 4, or 2 for any other
// native button; '?' marks that no button is held in the shared press state.
constexpr int kNoButton = '?';
// Used by wrapAroundPoint on every edge: a pointer inside this band is moved to the opposite side,
// landing just inside the opposite band.
constexpr double kWrapBand = 70.0;   // points from a screen edge where the pointer wraps

// Options of CWindowSharedData::getViewUnderMouse.
constexpr int kHintMode = 1;
constexpr int kHonourClickThrough = 2;

// Always writes the key into the target map, normalised to 0 or 1; a missing or false source value
// becomes 0, so handlers can read the flag without checking that it exists.
void copyArg(CAttrMap& from, CAttrMap& to, const char* name) {
    CAttrValue* value = from.findValue(name);
    to.findOrAdd(name)->value.setInt(value != nullptr && value->asBool() ? 1 : 0);
}

void copyModifiers(CAttrMap& from, CAttrMap& to) {
    copyArg(from, to, "is-alt");
    copyArg(from, to, "is-ctrl");
    copyArg(from, to, "is-shift");
}

// Walks up to the first ancestor that is not click-through. The result is null when the view and
// all of its ancestors are click-through, or when the view is null.
CView* skipClickThrough(CView* view) {
    while (view != nullptr && view->isClickThrough())
        view = view->parentView();
    return view;
}

// Same walk as skipClickThrough, but for decorative views. Hover and move events therefore land on
// the nearest ancestor that can react to them.
CView* skipDecorative(CView* view) {
    while (view != nullptr && view->isDecorative())
        view = view->parentView();
    return view;
}

} // namespace

// --- scheme ---

void CWindowRenderer::initInputScheme(CObjectScheme* scheme) {
    using R = CWindowRenderer;
    // Each event name is bound to its handler: the args form passes the event's attribute map,
    // while the plain form calls a handler that takes no arguments.
    addArgsEventOf<R, &R::onMouseButton>(scheme, "mouse-button");
    addArgsEventOf<R, &R::onMouseXButton>(scheme, "mouse-xbutton");
    addArgsEventOf<R, &R::onMouseMove>(scheme, "mouse-move");
    addArgsEventOf<R, &R::onMouseWheel>(scheme, "mouse-wheel");
    addPlainEventOf<R, &R::onMouseExit>(scheme, "mouse-exit");
    addArgsEventOf<R, &R::onKeyPress>(scheme, "key-press");
    addArgsEventOf<R, &R::onKeyRelease>(scheme, "key-release");
    addPlainEventOf<R, &R::onFocusLost>(scheme, "focus-lost");
    addArgsEventOf<R, &R::onChangeKeyFocus>(scheme, "change-key-focus");
    addArgsEventOf<R, &R::onDropFiles>(scheme, "drop-files");
    addPlainEventOf<R, &R::onAutoClickTimer>(scheme, "auto-click-timer");
    addPlainEventOf<R, &R::onResetAutoClick>(scheme, "reset-auto-click");
    addArgsEventOf<R, &R::onMoveMouseCursor>(scheme, "move-mouse-cursor");
    addPlainEventOf<R, &R::onWrapAroundMouseCursor>(scheme, "wrap-around-mouse-cursor");
    addPlainEventOf<R, &R::onMinimizeWindow>(scheme, "minimize-window");
    addPlainEventOf<R, &R::onUpdateHoverFromPointer>(scheme, "update-hover-from-pointer");
}

// --- helpers ---

bool CWindowRenderer::isSameOrInside(const CObject* a, const CObject* b) {
    // A null on either side never counts as inside. Without this, the popup and opener checks in
    // the mouse handlers would treat a missing popup as containing everything.
    if (a == nullptr || b == nullptr)
        return false;
    return a == b || a->isAtOrBelow(b->getFullName());
}

// A view counts as disabled when it, or any placement above it, is disabled. Disabling a container
// therefore silences every view inside it.
bool CWindowRenderer::isViewDisabled(const CViewBasePlacement* view) noexcept {
    for (; view != nullptr; view = view->parentPlacement())
        if (view->isDisabled())
            return true;
    return false;
}

// Gives view-local coordinates. For example, a mouse at screen x 500 with the window origin at
// 100, scale 2 and a clip rect at x 40 yields (500 - 100) * 2 - 40 = 760.
void CWindowRenderer::addViewPosition(CView& view, CAttrMap& out) {
    double x = 0.0, y = 0.0, scale = 1.0;
    // Mouse points become window pixels with the window's pixel scale, as in the hit test.
    if (CWindowRenderer* window = view.getWindowRenderer()) {
        window->getWindowOrigin(x, y);
        scale = window->pixelScale();
    }
    // This is read without a null check, so callers must only use it while shared data exists. The
    // mouse handlers that call it return early when it does not.
    const CInputState& input = sharedData()->inputState();
    const CAreaRect clip = view.area() != nullptr ? view.area()->clipRect() : CAreaRect{};
    out.findOrAdd("x")->value.setReal((input.mouseX - x) * scale - clip.x);
    out.findOrAdd("y")->value.setReal((input.mouseY - y) * scale - clip.y);
}

// With Ctrl held, only the listed letters and codes survive (letters are remapped, and the six
// listed codes pass through unchanged); anything else becomes 0 and is dropped. For example,
// Ctrl+Shift+'z' becomes 0xE019, and Ctrl+'b' becomes 0.
int CWindowRenderer::mapKeyCode(int code, bool ctrl, bool shift) noexcept {
    if (ctrl) {
        switch (code) {
        case 'A': case 'a': code = 0xE014; break;
        case 'X': case 'x': code = 0xE015; break;
        case 'C': case 'c': code = 0xE016; break;
        case 'V': case 'v': code = 0xE017; break;
        case 'Y': case 'y': code = 0xE019; break;
        case 'Z': case 'z': code = shift ? 0xE019 : 0xE018; break;
        case 0xE002: code = 0xE016; break;
        case 0xE003: case 0xE004: case 0xE007: case 0xE008: case 0xE00B: case 0xE00C: break;
        default: code = 0; break;
        }
    }
    // A result of 0 means no view receives the key. keyTarget relies on this to refuse the key
    // before looking up the focus view.
    if (code == 0 || code == 0xE00F || code == 0xE010)
        return 0;
    // Shift is applied after the Ctrl mapping, so a Ctrl-derived 0xE018 can still become 0xE019
    // here.
    if (shift) {
        if (code == 0xE002)
            return 0xE017;
        if (code == 0xE018)
            return 0xE019;
    }
    return code;
}

// Horizontally, the second test checks the already shifted outX, so a pointer moved off the right
// edge is never pushed back. Vertically, a downward wrap is taken only if it lands at or below the
// top band. Example for a screen 1000 wide at x 0: px 950 becomes 90, and px 50 becomes 910.
bool CWindowRenderer::wrapAroundPoint(double px, double py, double x, double y, double width, double height,
                                      double& outX, double& outY) noexcept {
    bool moved = false;
    outX = px;
    if (px > x + width - kWrapBand) {
        outX = px - (width - 2 * kWrapBand);
        moved = true;
    }
    if (outX < x + kWrapBand) {
        outX += width - 2 * kWrapBand;
        moved = true;
    }
    outY = py;
    // Example for a screen 800 high at y 0: py 760 is above 730, so wrapped is 100. Because 100 is
    // at least 70, outY becomes 100.
    if (py > y + height - kWrapBand) {
        const double wrapped = py - (height - 2 * kWrapBand);
        if (wrapped >= y + kWrapBand) {
            outY = wrapped;
            moved = true;
        }
    } else if (py < y + kWrapBand) {
        outY = py + height - 2 * kWrapBand;
        moved = true;
    }
    return moved;
}

// --- native events ---

bool CWindowRenderer::routeNativeInput(const CNativeEvent& event) {
    using Type = CNativeEvent::Type;
    // These four event types are not input, so the method returns false for them. Every other type
    // yields true, whether it was dispatched or ignored.
    if (event.type == Type::Paint || event.type == Type::ScaleChanged || event.type == Type::Closed ||
        event.type == Type::Viewability)
        return false;
    // Focus loss is reported as handled but changes nothing. The key focus holder is left as it
    // is.
    if (event.type == Type::FocusLost)
        return true;   // the key focus stays until a view or a click moves it
    CAttrMap args;
    auto setInt = [&args](const char* key, std::int32_t v) { args.findOrAdd(key)->value.setInt(v); };
    const std::uint32_t m = event.modifiers;
    // Modifier flags are set for every remaining event type, so key handlers and mouse handlers
    // both find them.
    setInt("is-shift", (m & CNativeEvent::kShift) != 0);
    setInt("is-ctrl", (m & CNativeEvent::kCtrl) != 0);
    setInt("is-alt", (m & CNativeEvent::kAlt) != 0);
    // Keys skip this window's own handlers. When no window holds the key focus, the key is
    // swallowed.
    if (event.type == Type::KeyPress || event.type == Type::KeyRelease) {
        // Keys go to the window that holds the keyboard focus, in whichever window they arrived.
        CWindowRenderer* holder = getKeyFocusWindow();
        if (holder == nullptr)
            return true;
        setInt("keycode", event.keycode);
        holder->runNativeEvent(event.type == Type::KeyPress ? "key-press" : "key-release", args);   // errors logged
        return true;
    }
    // Mouse coordinates become screen coordinates by adding the window origin. Without a backend
    // or window id, the origin stays 0, 0 and the window-relative values pass through unchanged.
    double ox = 0.0, oy = 0.0;
    if (mBackend != nullptr && mWindowId != 0)
        mBackend->windowOrigin(mWindowId, ox, oy);
    args.findOrAdd("x")->value.setReal(ox + event.x);
    args.findOrAdd("y")->value.setReal(oy + event.y);
    setInt("is-button-l", (m & CNativeEvent::kLeftButton) != 0);
    setInt("is-button-r", (m & CNativeEvent::kRightButton) != 0);
    switch (event.type) {
    case Type::MouseMove:
        runNativeEvent("mouse-move", args);
        break;
    case Type::MouseButton:
        setInt("button", event.button == 0 ? 'L' : event.button == 1 ? 'R' : 2);
        setInt("is-button-down", event.down);
        setInt("is-double-click", event.doubleClick);
        runNativeEvent("mouse-button", args);
        break;
    case Type::MouseXButton: {
        // Forward is the extra button 1 (code 4), back the extra button 2 (code 3).
        const int xbutton = event.button == 2 ? 1 : 2;
        setInt("button", xbutton == 1 ? 4 : 3);
        setInt("xbutton", xbutton);
        setInt("is-xbutton1", xbutton == 1);
        setInt("is-xbutton2", xbutton == 2);
        setInt("is-button-down", event.down);
        setInt("is-double-click", 0);
        runNativeEvent("mouse-xbutton", args);
        break;
    }
    case Type::MouseWheel: {
        // Deltas under 0.01 are discarded. Larger ones are rounded to whole steps, but a fraction
        // that rounds to 0 still counts as one step in its direction: 2.6 gives 3, and -0.3 gives
        // -1.
        if (std::fabs(event.delta) < 0.01)
            break;
        const double steps = std::round(event.delta);
        setInt("delta", steps != 0.0 ? std::int32_t(steps) : event.delta > 0.0 ? 1 : -1);
        runNativeEvent("mouse-wheel", args);
        break;
    }
    case Type::MouseExit:
        runNativeEvent("mouse-exit", args);
        break;
    default:
        break;
    }
    return true;
}

// --- mouse ---

CError* CWindowRenderer::onMouseXButton(CAttrMap& args) { return traceError(onMouseButton(args), getFullName()); }

// Handles both press and release. Shared press state decides which button is tracked, capture
// sends events to the capturing view, and popup rules can close the popup or keep a release away
// from views.
CError* CWindowRenderer::onMouseButton(CAttrMap& args) {
    CWindowSharedData* data = sharedData();
    if (data == nullptr)
        return nullptr;
    CInputState& input = data->inputState();
    input.setFromEvent(args, false);
    std::int32_t button = argInt(args, "button");
    const bool down = argBool(args, "is-button-down");
    CWindowSharedData::PressState& press = data->pressState();
    // A press records whether it was a simulated right click. The matching left release is then
    // renamed to 'R', so it pairs with the 'R' press stored below.
    if (down)
        press.rightClickSimulated = argBool(args, "is-right-click-simulated");
    else if (button == 'L' && press.rightClickSimulated)
        button = 'R';
    if (CError* error = updateActualPosition(true))
        return traceError(error, getFullName());

    // One button at a time: the others are ignored until it is released.
    if (down) {
        // A second press of the held button means its release never arrived. The stale hold is
        // cleared and the new press is taken.
        if (press.button == button)
            press.button = kNoButton;   // a release went missing
        // While any other button is held, further presses are ignored.
        if (press.button != kNoButton)
            return nullptr;
        press.button = button;
        press.pressWindowPath = getFullName();
    } else if (press.button == button) {
        press.button = kNoButton;
    } else {
        if (press.button == kNoButton)
            press.capturePath = CString();
        return nullptr;
    }

    CView* under = data->getViewUnderMouse(this, kHonourClickThrough);
    CView* capture = viewAtPath(*this, press.capturePath);
    CView* pressed = viewAtPath(*this, press.pressedViewPath);
    CObject* opener = data->getPopupOpener();
    CView* popupRoot = data->getPopupRootView();

    CView* target = nullptr;
    if (capture != nullptr) {
        target = capture;
        // With allow-childs capture, a pointer inside the capturing view goes to the view under
        // it, a pointer elsewhere goes to the capturing view, and no view under the pointer yields
        // no target.
        if (capture->isInterceptingAllowChilds())
            target = under == nullptr ? nullptr : isSameOrInside(under, capture) ? under : capture;
        // Capture always ends with the release, even when the release itself lands elsewhere.
        if (!down)
            press.capturePath = CString();
    } else {
        // The screenshot lookup uses the unfiltered hit test, so a click-through view can still
        // name a screenshot object.
        if (down && argBool(args, "is-double-click"))
            if (CView* clicked = data->getViewUnderMouse(this, 0)) {
                const CString shotPath = clicked->getTextAttr("is-screenshot-on-double-click");
                if (!shotPath.isEmpty())
                    if (CObject* shooter = clicked->findObject(shotPath))
                        if (CError* error = shooter->runEvent(CString("take-screenshot")))
                            return traceError(error, getFullName());
            }
        target = skipClickThrough(under);
        // A press on empty space closes the open popup, and the press goes nowhere else.
        if (target == nullptr && down && popupRoot != nullptr)
            return traceError(popupRoot->runEvent(CString("close-window")), getFullName());
    }

    if (!down) {
        if (pressed != nullptr) {
            // The pressed view is told its press was cancelled unless the release lands on it. The
            // one exception is a press on the popup opener whose release lands inside the popup.
            // Disabled pressed views are not told.
            const bool stays = target == pressed ||
                               (static_cast<CObject*>(pressed) == opener && isSameOrInside(target, popupRoot));
            press.pressedViewPath = CString();
            if (!stays && !isViewDisabled(pressed))
                if (CError* error = pressed->runEvent(CString(button == 'L' ? "mouse-cancel" : "mouse-cancel-r")))
                    return traceError(error, getFullName());
        }
        // The release of the click that opened a drop-down stays with the open popup.
        if (popupRoot != nullptr && opener != nullptr && static_cast<CObject*>(target) == opener &&
            !opener->getBoolAttr("is-drop-down-behavior-disabled"))
            return nullptr;
    }
    if (target == nullptr)
        return nullptr;
    // Without a popup, a release over a descendant of the pressed view in the same window counts
    // as a release on the pressed view itself.
    if (!down && popupRoot == nullptr && pressed != nullptr && target != pressed &&
        target->isBelow(pressed->getFullName()) && target->getWindowRenderer() == pressed->getWindowRenderer())
        target = pressed;
    // A press outside the open popup closes it first. The press then still reaches its target
    // below.
    if (down && popupRoot != nullptr && opener != nullptr && !isSameOrInside(target, popupRoot))
        if (CError* error = popupRoot->runEvent(CString("close-window")))
            return traceError(error, getFullName());
    // A release only reaches the view that was pressed. The exception is the drag from the opener
    // into the popup, which is what lets a drop-down item be chosen with one press-and-release.
    if (!down && target != pressed &&
        !(popupRoot != nullptr && isSameOrInside(pressed, opener) && isSameOrInside(target, popupRoot)))
        return nullptr;
    CWindowRenderer* window = target->getWindowRenderer();
    if (window == nullptr || window->getBoolAttr("is-blocked"))
        return nullptr;

    CAttrMap params;
    addViewPosition(*target, params);
    copyModifiers(args, params);
    const char* name = nullptr;
    if (down) {
        // The pressed path and the focus change happen before the disabled check below. A disabled
        // target therefore still becomes the pressed view, but gets no press event.
        press.pressedViewPath = target->getFullName();
        // Left presses move the key focus to the target. Right presses do so only for views that
        // are not text views, and helper windows never move the focus.
        if ((button == 'L' || (button == 'R' && dynamic_cast<CTextView*>(target) == nullptr)) &&
            !mIsHelperWindow)
            if (CError* error = data->setKeyFocusView(target, false))
                return traceError(error, getFullName());
        if (target->isIntercepting())
            press.capturePath = target->getFullName();
        copyArg(args, params, "is-double-click");
        name = button == 'L' ? "mouse-press" : "mouse-press-r";
    } else {
        name = button == 'L' ? "mouse-release" : "mouse-release-r";
    }
    // Extra buttons replace the left/right event name with their own, keeping the down/up
    // distinction.
    if (const std::int32_t xbutton = argInt(args, "xbutton"); xbutton > 0) {
        params.findOrAdd("xbutton")->value.setInt(xbutton);
        copyArg(args, params, "is-xbutton1");
        copyArg(args, params, "is-xbutton2");
        name = down ? "mouse-xbutton-press" : "mouse-xbutton-release";
    }
    if (isViewDisabled(target))
        return nullptr;
    if (CError* error = target->runEvent(CString(name), &params))
        return traceError(error, getFullName());
    // The layout is updated after the event, so that the hover and hint queries below see any
    // change the handler made.
    if (CError* error = target->updateLayout())
        return traceError(error, getFullName());
    if (CView* hovered = data->getViewUnderMouse(this, 0); hovered != target)
        if (CError* error = data->updateHoverPath(hovered))
            return traceError(error, getFullName());
    // If the hint view has moved away from the target, the hint is updated and the target's window
    // is marked as no longer containing the mouse.
    if (CView* hinted = data->getViewUnderMouse(this, kHintMode); hinted != target) {
        if (CError* error = data->setHintSource(hinted, nullptr))
            return traceError(error, getFullName());
        window->mIsMouseInside = false;
    }
    return nullptr;
}

// Wheel steps share the move routing. A non-zero delta in the args is what makes onMouseMove send
// mouse-wheel instead of mouse-move.
CError* CWindowRenderer::onMouseWheel(CAttrMap& args) { return traceError(onMouseMove(args), getFullName()); }

CError* CWindowRenderer::onMouseMove(CAttrMap& args) {
    CWindowSharedData* data = sharedData();
    if (data == nullptr)
        return nullptr;
    mHasUserInteraction = true;
    data->inputState().setFromEvent(args, false);
    if (CError* error = updateActualPosition(true))
        return traceError(error, getFullName());
    CView* capture = viewAtPath(*this, data->pressState().capturePath);
    CView* under = data->getViewUnderMouse(this, 0);
    CView* hint = data->getViewUnderMouse(this, kHintMode);

    CView* target = nullptr;
    CView* hoverOther = nullptr;
    if (capture != nullptr) {
        // A capture that allows hover on other views also sends mouse-move to the non-decorative
        // view under the pointer.
        if (capture->isInterceptingHoverOther() && under != nullptr)
            hoverOther = skipDecorative(under);
        const bool allowChilds = capture->isInterceptingAllowChilds();
        // With allow-childs capture and nothing under the pointer, the move is treated as the
        // mouse leaving. onMouseExit then does nothing while the capture path still resolves to a
        // view.
        if (allowChilds && under == nullptr)
            return traceError(onMouseExit(), getFullName());
        target = allowChilds && isSameOrInside(under, capture) ? under : capture;
        // While the cursor is hidden and the pointer is outside what the capture allows, the hint
        // stays on the capturing view.
        if (data->cursorHideCount() > 0 && (!allowChilds || !isSameOrInside(under, capture)))
            hint = capture;
    } else {
        if (under == nullptr)
            return traceError(onMouseExit(), getFullName());
        target = under;
    }
    target = skipDecorative(target);
    if (target == nullptr)
        return nullptr;
    CWindowRenderer* window = target->getWindowRenderer();
    if (window != nullptr && window->getBoolAttr("is-blocked"))
        return nullptr;
    CWindowRenderer* popup = data->getPopup();
    // While a popup is open, a move in another window outside the opener updates the hover and
    // hint right away, before the move event runs.
    if (popup != nullptr && window != popup && !isSameOrInside(target, data->getPopupOpener())) {
        if (CError* error = data->updateHoverPath(hoverOther != nullptr ? hoverOther : target))
            return traceError(error, getFullName());
        if (CError* error = data->setHintSource(hint, nullptr))
            return traceError(error, getFullName());
    }
    if (window == nullptr)
        return nullptr;
    window->mIsMouseInside = true;
    if (!isViewDisabled(target)) {
        CAttrMap params;
        addViewPosition(*target, params);
        params.findOrAdd("button")->value.setInt(data->pressState().button);
        copyArg(args, params, "is-button-l");
        copyArg(args, params, "is-button-r");
        copyModifiers(args, params);
        if (const std::int32_t delta = argInt(args, "delta"); delta != 0) {
            // The event always carries a single step of -1 or 1, whatever the size of the incoming
            // delta.
            params.findOrAdd("delta")->value.setInt(delta < 0 ? -1 : 1);
            if (CError* error = target->runEvent(CString("mouse-wheel"), &params))
                return traceError(error, getFullName());
        } else {
            if (CError* error = target->runEvent(CString("mouse-move"), &params))
                return traceError(error, getFullName());
            if (hoverOther != nullptr && hoverOther != target)
                if (CError* error = hoverOther->runEvent(CString("mouse-move"), &params))
                    return traceError(error, getFullName());
        }
    }
    // Hover follows the pointer only while nothing captures it. A captured drag keeps the hover
    // where the press left it.
    if (capture == nullptr)
        if (CError* error = data->updateHoverPath(target))
            return traceError(error, getFullName());
    return traceError(data->setHintSource(hint, nullptr), getFullName());
}

CError* CWindowRenderer::onMouseExit() {
    CWindowSharedData* data = sharedData();
    // A leave is ignored when the window is not marked as containing the mouse, when it is
    // blocked, or while a capture is held, so that a drag can leave the window and keep its hover.
    if (data == nullptr || !mIsMouseInside || getBoolAttr("is-blocked") ||
        viewAtPath(*this, data->pressState().capturePath) != nullptr)
        return nullptr;
    mIsMouseInside = false;
    if (CError* error = data->updateHoverPath(nullptr))
        return traceError(error, getFullName());
    return traceError(data->setHintSource(nullptr, this), getFullName());
}

// The host gives only a direction. The position, buttons and modifiers are read from the system,
// and the event runs through this window's mouse-wheel handler. Errors are reported rather than
// returned, and the wheel always counts as taken.
bool CWindowRenderer::onHostWheel(bool negative) {
    CWindowSharedData* data = sharedData();
    if (data == nullptr)
        return true;
    CInputState& input = data->inputState();
    input.readSystemState(false, false);
    CAttrMap args;
    args.findOrAdd("delta")->value.setInt(negative ? -1 : 1);
    args.findOrAdd("x")->value.setReal(input.mouseX);
    args.findOrAdd("y")->value.setReal(input.mouseY);
    args.findOrAdd("is-button-l")->value.setInt(input.buttonL);
    args.findOrAdd("is-button-r")->value.setInt(input.buttonR);
    args.findOrAdd("is-alt")->value.setInt(input.alt);
    args.findOrAdd("is-ctrl")->value.setInt(input.ctrl);
    args.findOrAdd("is-shift")->value.setInt(input.shift);
    reportError(runEvent(CString("mouse-wheel"), &args));
    return true;
}

// --- keys and focus ---

bool CWindowRenderer::onHostKey(const CNativeEvent& event) {
    CWindowRenderer* holder = getKeyFocusWindow();
    // Whether the key is taken is decided before it is dispatched, using the same key mapping and
    // focus checks that dispatchKey applies.
    const bool taken = holder != nullptr && holder->keyTarget(event.keycode, (event.modifiers & CNativeEvent::kCtrl) != 0,
                                                              (event.modifiers & CNativeEvent::kShift) != 0) != nullptr;
    onNativeEvent(event);
    return taken;
}

CError* CWindowRenderer::onKeyPress(CAttrMap& args) {
    if (CWindowSharedData* data = sharedData())
        data->inputState().setModifiersFromEvent(args);
    return traceError(dispatchKey(args, true), getFullName());
}

CError* CWindowRenderer::onKeyRelease(CAttrMap& args) {
    if (CWindowSharedData* data = sharedData())
        data->inputState().setModifiersFromEvent(args);
    return traceError(dispatchKey(args, false), getFullName());
}

CView* CWindowRenderer::keyTarget(int keycode, bool ctrl, bool shift) {
    // No view gets a key while the window is blocked, or when the key maps to 0. A missing or
    // disabled focus view also yields null.
    if (getBoolAttr("is-blocked") || mapKeyCode(keycode, ctrl, shift) == 0)
        return nullptr;
    CWindowSharedData* data = sharedData();
    CView* target = data != nullptr ? data->getKeyFocusView() : nullptr;
    return target == nullptr || isViewDisabled(target) ? nullptr : target;
}

CError* CWindowRenderer::dispatchKey(CAttrMap& args, bool press) {
    const bool alt = argBool(args, "is-alt"), ctrl = argBool(args, "is-ctrl"), shift = argBool(args, "is-shift");
    CView* target = keyTarget(argInt(args, "keycode"), ctrl, shift);
    if (target == nullptr)
        return nullptr;
    // The view receives the mapped code, not the raw one. Alt takes no part in the mapping and is
    // only passed along.
    const int code = mapKeyCode(argInt(args, "keycode"), ctrl, shift);
    CAttrMap params;
    params.findOrAdd("is-alt")->value.setInt(alt);
    params.findOrAdd("is-ctrl")->value.setInt(ctrl);
    params.findOrAdd("is-shift")->value.setInt(shift);
    params.findOrAdd("keycode")->value.setInt(code);
    return traceError(target->runEvent(CString(press ? "key-press" : "key-release"), &params), getFullName());
}

CError* CWindowRenderer::onFocusLost() {
    CWindowSharedData* data = sharedData();
    // mFocusLossGuard is a frame-clock time: a focus loss before it is ignored, and a guard of 0
    // means it never blocks.
    if (data == nullptr || (mFocusLossGuard > 0.0 && data->frameClock() < mFocusLossGuard))
        return nullptr;
    return traceError(data->setKeyFocusView(nullptr, false), getFullName());
}

CError* CWindowRenderer::onChangeKeyFocus(CAttrMap& args) {
    CWindowSharedData* data = sharedData();
    if (data == nullptr)
        return nullptr;
    CAttrValue* path = args.findValue("key-focus-view");
    // A missing path, or one that finds no view, clears the key focus.
    CView* view = path != nullptr ? viewAtPath(*this, path->asText()) : nullptr;
    return traceError(data->setKeyFocusView(view, argBool(args, "is-tab")), getFullName());
}

// --- dropped files, automatic clicks ---

CError* CWindowRenderer::onDropFiles(CAttrMap& args) {
    CWindowSharedData* data = sharedData();
    if (data == nullptr)
        return nullptr;
    data->inputState().setFromEvent(args, true);
    if (CError* error = updateActualPosition(true))
        return traceError(error, getFullName());
    CView* view = data->getViewUnderMouse(this, 0);
    // The drop goes to the nearest view at or above the pointer that has file dropping enabled.
    // The original args are forwarded unchanged.
    while (view != nullptr && !view->getBoolAttr("is-drop-files-enabled"))
        view = view->parentView();
    if (view == nullptr)
        return nullptr;
    return traceError(view->runEvent(CString("drop-files"), &args), getFullName());
}

CError* CWindowRenderer::onAutoClickTimer() {
    CWindowSharedData* data = sharedData();
    if (data == nullptr || mRootView == nullptr)
        return nullptr;
    const double now = data->frameClock();
    const double timeout = mRootView->getDoubleAttr("auto-click-timeout");
    // A deadline below 1 means the timer is not armed yet. The first tick only arms it, so the
    // first automatic click comes one full timeout later.
    if (mAutoClickDeadline < 1.0) {
        mAutoClickDeadline = now + timeout;
        return nullptr;
    }
    if (now < mAutoClickDeadline)
        return nullptr;
    // Each firing re-arms the timer. For example, with a timeout of 0.5 and a deadline of 10.5, a
    // tick at 10.6 clicks and sets the next deadline to 11.1.
    mAutoClickDeadline = now + timeout;
    CView* view = skipClickThrough(data->getViewUnderMouse(this, 0));
    // Only enabled text views of this window, found after skipping click-through views, receive
    // automatic clicks.
    if (dynamic_cast<CTextView*>(view) == nullptr || isViewDisabled(view) || view->getWindowRenderer() != this ||
        getBoolAttr("is-blocked"))
        return nullptr;
    CAttrMap params;
    addViewPosition(*view, params);
    return traceError(view->runEvent(CString("auto-click"), &params), getFullName());
}

CError* CWindowRenderer::onResetAutoClick() {
    if (CWindowSharedData* data = sharedData(); data != nullptr && mRootView != nullptr)
        mAutoClickDeadline = data->frameClock() + mRootView->getDoubleAttr("auto-click-timeout");
    return nullptr;
}

// --- the pointer ---

CError* CWindowRenderer::onMoveMouseCursor(CAttrMap& args) {
    CAttrValue* xv = args.findValue("x");
    CAttrValue* yv = args.findValue("y");
    // A missing coordinate means 0.
    const double x = xv != nullptr ? xv->asReal() : 0.0, y = yv != nullptr ? yv->asReal() : 0.0;
    if (CWindowSharedData* data = sharedData()) {
        CInputState& input = data->inputState();
        // The mouse position and the drag position are set together, so an active drag does not
        // see the jump as movement.
        input.mouseX = input.dragMouseX = x;
        input.mouseY = input.dragMouseY = y;
        // A drag may stop (and leave the list) while it is told.
        const CArray<CHIDInfoUpdateHandler*> drags(input.activeDrags);
        for (CHIDInfoUpdateHandler* drag : drags)
            drag->onMouseUpdate();
    }
    // The move also works for a window without its own backend, by falling back to the current
    // backend.
    if (CWindowBackend* backend = mBackend != nullptr ? mBackend : CWindowBackend::current())
        backend->warpPointer(x, y);
    return nullptr;
}

CError* CWindowRenderer::onWrapAroundMouseCursor() {
    CWindowSharedData* data = sharedData();
    CWindowBackend* backend = mBackend != nullptr ? mBackend : CWindowBackend::current();
    if (data == nullptr || backend == nullptr)
        return nullptr;
    const double px = data->inputState().mouseX, py = data->inputState().mouseY;
    CAreaRect screen;
    // The screen rect is the one containing the pointer; when the pointer is on no screen, nothing
    // moves.
    if (!getScreenRectAt(px, py, screen))
        return nullptr;   // on no screen
    double x = 0.0, y = 0.0;
    if (!wrapAroundPoint(px, py, screen.x, screen.y, screen.width, screen.height, x, y))
        return nullptr;
    CAttrMap params;
    params.findOrAdd("x")->value.setReal(x);
    params.findOrAdd("y")->value.setReal(y);
    params.findOrAdd("is-skip-update")->value.setInt(1);
    params.findOrAdd("is-wrap-around")->value.setInt(1);
    return traceError(runEvent(CString("move-mouse-cursor"), &params), getFullName());
}

CError* CWindowRenderer::onUpdateHoverFromPointer() {
    CWindowSharedData* data = sharedData();
    CWindowBackend* backend = mBackend != nullptr ? mBackend : CWindowBackend::current();
    if (data == nullptr || backend == nullptr)
        return nullptr;
    // While a button is held or a view captures the mouse, the window system's next move says
    // where the pointer is.
    const std::uint32_t state = backend->pointerState();
    // The hover is only resynced when no button is held and nothing captures the pointer.
    if ((state & (CNativeEvent::kLeftButton | CNativeEvent::kRightButton | CNativeEvent::kMiddleButton)) != 0 ||
        viewAtPath(*this, data->pressState().capturePath) != nullptr)
        return nullptr;
    CInputState& input = data->inputState();
    input.readSystemState(true, false);
    // The topmost open window of the editor under the pointer: windows listed later lie above.
    CWindowRenderer* under = nullptr;
    const CStringList& windows = data->windowList();
    for (int i = windows.count() - 1; i >= 0 && under == nullptr; --i) {
        auto* window = dynamic_cast<CWindowRenderer*>(findObject(windows[i]));
        if (window == nullptr || !window->isOpened() || window->isClosing() || window->mIsClosed)
            continue;
        double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
        window->getWindowRect(x, y, w, h);
        // The rectangle test is half-open, so a pointer on the right or bottom edge belongs to the
        // next window, not this one.
        if (x <= input.mouseX && input.mouseX < x + w && y <= input.mouseY && input.mouseY < y + h)
            under = window;
    }
    // With no window under the pointer, every listed window is marked as not containing the mouse,
    // and the hover is cleared.
    if (under == nullptr) {
        for (int i = 0; i < windows.count(); ++i)
            if (auto* window = dynamic_cast<CWindowRenderer*>(findObject(windows[i])))
                window->mIsMouseInside = false;
        if (CError* error = data->updateHoverPath(nullptr))
            return traceError(error, getFullName());
        return traceError(data->setHintSource(nullptr, this), getFullName());
    }
    // The synthetic move reports no buttons held, which matches the check above. It goes straight
    // to the window's handler without a native event.
    CAttrMap args;
    args.findOrAdd("x")->value.setReal(input.mouseX);
    args.findOrAdd("y")->value.setReal(input.mouseY);
    args.findOrAdd("is-button-l")->value.setInt(0);
    args.findOrAdd("is-button-r")->value.setInt(0);
    args.findOrAdd("is-alt")->value.setInt(input.alt ? 1 : 0);
    args.findOrAdd("is-ctrl")->value.setInt(input.ctrl ? 1 : 0);
    args.findOrAdd("is-shift")->value.setInt(input.shift ? 1 : 0);
    return traceError(under->onMouseMove(args), getFullName());
}

CError* CWindowRenderer::onMinimizeWindow() {
    // Embedded windows and windows without a native window are never iconified.
    if (mBackend != nullptr && mWindowId != 0 && !mIsEmbedded)
        mBackend->iconify(mWindowId);
    return nullptr;
}

} // namespace tal
