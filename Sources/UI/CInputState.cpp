/*
 * Sets the pointer position, the alt/ctrl/shift keys and the left and right buttons in one of two
 * ways: from the current window backend, or from an event's parameter map. Both paths can also
 * move the drag origin (dragMouseX/Y) to the new position.
 */
#include "UI/CInputState.h"

#include "Core/AttrArgs.h"
#include "Core/CAttrMap.h"
#include "Platform/CNativeEvent.h"
#include "Platform/CWindowBackend.h"

namespace tal {

namespace {

// A parameter as a real or a bool; missing names read as 0 or false.

} // namespace

void CInputState::readSystemState(bool readPosition, bool copyToLast) {
    CWindowBackend* backend = CWindowBackend::current();
    // With no current backend, every field keeps its previous value.
    if (backend == nullptr)
        return;
    if (readPosition)
        backend->pointerPosition(mouseX, mouseY);
    const std::uint32_t state = backend->pointerState();
    alt = (state & CNativeEvent::kAlt) != 0;
    ctrl = (state & CNativeEvent::kCtrl) != 0;
    shift = (state & CNativeEvent::kShift) != 0;
    buttonL = (state & CNativeEvent::kLeftButton) != 0;
    buttonR = (state & CNativeEvent::kRightButton) != 0;
    // The drag origin is reset only when the position was read here, since otherwise mouseX/mouseY
    // may be stale.
    if (readPosition && copyToLast) {
        dragMouseX = mouseX;
        dragMouseY = mouseY;
    }
}

void CInputState::setFromEvent(CAttrMap& params, bool positionOnly) {
    mouseX = argReal(params, "x");
    mouseY = argReal(params, "y");
    // With positionOnly, buttons and modifiers keep their earlier values, but the drag origin
    // below is reset either way.
    if (!positionOnly) {
        buttonL = argBool(params, "is-button-l");
        buttonR = argBool(params, "is-button-r");
        setModifiersFromEvent(params);
    }
    dragMouseX = mouseX;
    dragMouseY = mouseY;
}

void CInputState::setModifiersFromEvent(CAttrMap& params) {
    alt = argBool(params, "is-alt");
    ctrl = argBool(params, "is-ctrl");
    shift = argBool(params, "is-shift");
}

} // namespace tal
