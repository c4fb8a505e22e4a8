/*
 * Moves a window by dragging a view. A press records where the window and the pointer stood, each
 * move sets the window's "x" and "y" to that start plus the pointer's offset, and a release ends
 * the drag and asks the window to keep itself on screen. The window is resolved through a required
 * target named "window", looked up from the root view.
 */
#include "UI/Controls/CWinDrag.h"

#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/Log.h"
#include "UI/CInputState.h"
#include "UI/CWindowRenderer.h"

namespace tal {

CObject* CWinDrag::create() { return new CWinDrag(); }

CWinDrag::~CWinDrag() { mWindowTarget.reset(); }

CError* CWinDrag::init() {
    if (CError* error = CFrame::init()) return traceError(error, getFullName());
    CObject* root = rootView() != nullptr ? static_cast<CObject*>(rootView()) : this;
    mWindowTarget.init(root, CString(), CString(), nullptr, CString("window"));
    mWindowTarget.isRequired = true;
    // Read only here, so a later change to the attribute does not turn dragging on or off.
    mIsWindowDraggable = root->getBoolAttr("is-window-draggable");
    return nullptr;
}

CError* CWinDrag::onMousePress(CAttrMap& args) {
    // The view's own "mouse-press" command runs first, whether or not the view is draggable, and
    // its error stops the drag from starting.
    if (CError* error = runCommand(CString("mouse-press"), &args)) return traceError(error, getFullName());
    CObject* window = mIsWindowDraggable ? mWindowTarget.resolve() : nullptr;
    CInputState* input = getInputState();
    if (window == nullptr || input == nullptr) return nullptr;
    // The window's position as the window system has it now: "actual-x" and "actual-y" are
    // otherwise refreshed only now and then, and a stale start would make the window jump.
    if (auto* renderer = dynamic_cast<CWindowRenderer*>(window)) reportError(renderer->updateActualPosition(true));
    mIsDragging = true;
    mStartX = window->getDoubleAttr("actual-x");
    mStartY = window->getDoubleAttr("actual-y");
    mPressPos[0] = input->mouseX;
    mPressPos[1] = input->mouseY;
    return nullptr;
}

CError* CWinDrag::onMouseMove(CAttrMap& args) {
    if (!mIsDragging || !mIsWindowDraggable) return nullptr;
    if (CError* error = runCommand(CString("mouse-move"), &args)) return traceError(error, getFullName());
    CObject* window = mWindowTarget.resolve();
    CInputState* input = getInputState();
    if (window == nullptr || input == nullptr) return nullptr;
    // Press at (100, 200) with the window at (50, 60), and the pointer now at (130, 190): the
    // window goes to (80, 50).
    const double dx = input->mouseX - mPressPos[0];
    const double dy = input->mouseY - mPressPos[1];
    // "x" waits for "y", whose handler moves the window once to both.
    if (CError* error = window->setDoubleAttr(CString("x"), mStartX + dx, false)) return traceError(error, getFullName());
    return traceError(window->setDoubleAttr(CString("y"), mStartY + dy, true), getFullName());
}

CError* CWinDrag::onMouseRelease(CAttrMap& args) {
    if (CError* error = runCommand(CString("mouse-release"), &args)) return traceError(error, getFullName());
    if (!mIsWindowDraggable) return nullptr;
    mIsDragging = false;
    CObject* window = mWindowTarget.resolve();
    if (window == nullptr) return nullptr;
    // Runs after every release of a draggable view, even when no drag was begun.
    return traceError(window->runEvent(CString("constrain-window")), getFullName());
}

} // namespace tal
