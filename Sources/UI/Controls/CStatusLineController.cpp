/*
 * Moves the status strip to the opposite edge each time the mouse enters it, but only after the
 * base frame has handled the entry without error.
 */
#include "UI/Controls/CStatusLineController.h"

#include "Core/CError.h"

namespace tal {

CObject* CStatusLineController::create() { return new CStatusLineController(); }

CStatusLineController::~CStatusLineController() = default;

CError* CStatusLineController::onMouseEnter() {
    if (CError* error = CFrame::onMouseEnter()) return traceError(error, getFullName());
    const bool atBottom = getTextAttr("placement").equals("bottom");
    return traceError(setAttr(CString("placement"), CString(atBottom ? "top" : "bottom"), true), getFullName());
}

} // namespace tal
