/*
 * Binds the control-event names and the "is-click-through" attribute of a view scheme to member
 * handlers. It does this through thunks that cast the object to CViewBaseCtlEvents and trace any
 * returned error with the object's full name. init reads five boolean flags after the base state
 * has initialised. The mouse cancel, move, press and release handlers run the commands bound to
 * the same event name. Enter and exit also set or clear the "hover" state, and the other handlers
 * return no error without doing anything. dropWindowFocus sends "focus-lost" to the object named
 * by the root view's "window" attribute.
 */
#include "UI/CViewBaseCtlEvents.h"

namespace tal {

namespace {

using CtlView = CViewBaseCtlEvents;
using CtlPlainOp = CError* (CtlView::*)();
using CtlArgsOp = CError* (CtlView::*)(CAttrMap&);

// Adapts a no-argument member handler to the scheme's plain signature. The static_cast assumes the
// object is a CViewBaseCtlEvents.
template <CtlPlainOp Op>
CError* ctlPlainThunk(CObject* object) {
    if (CError* err = (static_cast<CtlView*>(object)->*Op)()) return traceError(err, object->getFullName());
    return nullptr;
}

template <CtlArgsOp Op>
CError* ctlArgsThunk(CObject* object, CAttrMap* args) {
    // A missing argument map is replaced by an empty local one, so the handler always receives a
    // valid reference.
    CAttrMap none;
    if (CError* err = (static_cast<CtlView*>(object)->*Op)(args != nullptr ? *args : none))
        return traceError(err, object->getFullName());
    return nullptr;
}

CError* clickThroughThunk(CObject* object, CAttrValue* value) {
    // A missing value likewise becomes an empty local value before it reaches attrIsClickThrough.
    CAttrValue none;
    if (CError* err = static_cast<CtlView*>(object)->attrIsClickThrough(value != nullptr ? *value : none))
        return traceError(err, object->getFullName());
    return nullptr;
}

// In every row of kEvents exactly one of plain and withArgs is set; initScheme derives hasArgs
// from withArgs.
struct CEventEntry {
    const char* name;
    CError* (*plain)(CObject*);
    CError* (*withArgs)(CObject*, CAttrMap*);
};

const CEventEntry kEvents[] = {
    {"blur", &ctlPlainThunk<&CtlView::onBlur>, nullptr},
    {"focus", nullptr, &ctlArgsThunk<&CtlView::onFocus>},
    {"key-press", nullptr, &ctlArgsThunk<&CtlView::onKeyPress>},
    {"key-release", nullptr, &ctlArgsThunk<&CtlView::onKeyRelease>},
    {"mouse-cancel", &ctlPlainThunk<&CtlView::onMouseCancel>, nullptr},
    {"mouse-cancel-r", &ctlPlainThunk<&CtlView::onMouseCancelR>, nullptr},
    {"mouse-enter", &ctlPlainThunk<&CtlView::onMouseEnter>, nullptr},
    {"mouse-enter-top", &ctlPlainThunk<&CtlView::onMouseEnterTop>, nullptr},
    {"mouse-exit", &ctlPlainThunk<&CtlView::onMouseExit>, nullptr},
    {"mouse-exit-top", &ctlPlainThunk<&CtlView::onMouseExitTop>, nullptr},
    {"mouse-top-exit", &ctlPlainThunk<&CtlView::onMouseTopExit>, nullptr},
    {"mouse-move", nullptr, &ctlArgsThunk<&CtlView::onMouseMove>},
    {"mouse-press", nullptr, &ctlArgsThunk<&CtlView::onMousePress>},
    {"mouse-press-r", nullptr, &ctlArgsThunk<&CtlView::onMousePressR>},
    {"mouse-release", nullptr, &ctlArgsThunk<&CtlView::onMouseRelease>},
    {"mouse-release-r", nullptr, &ctlArgsThunk<&CtlView::onMouseReleaseR>},
    {"mouse-wheel", nullptr, &ctlArgsThunk<&CtlView::onMouseWheel>},
    {"mouse-xbutton-press", nullptr, &ctlArgsThunk<&CtlView::onMouseXbuttonPress>},
    {"mouse-xbutton-release", nullptr, &ctlArgsThunk<&CtlView::onMouseXbuttonRelease>},
};

// Gives false when the attribute is absent, otherwise the attribute's boolean reading.
bool flag(CObject& object, const char* name) {
    CAttrValue* value = object.attrs().findValue(name);
    return value != nullptr && value->asBool();
}

} // namespace

// The base scheme is set up first. Then come the click-through handler and one event handler per
// row of kEvents.
void CViewBaseCtlEvents::initScheme(CObjectScheme* scheme) {
    CViewBaseState::initScheme(scheme);
    scheme->addAttrHandler(CString("is-click-through")) = &clickThroughThunk;
    for (const CEventEntry& entry : kEvents) {
        CEventHandler& h = scheme->addEventHandler(CString(entry.name));
        h.plain = entry.plain;
        h.withArgs = entry.withArgs;
        h.hasArgs = entry.withArgs != nullptr;
    }
}

CError* CViewBaseCtlEvents::init() {
    if (CError* err = CViewBaseState::init()) return traceError(err, getFullName());
    // The flags are read only after the base init succeeded; a failed base init leaves them
    // unchanged.
    mIsClickThrough = flag(*this, "is-click-through");
    mIsFocusable = flag(*this, "is-focusable");
    mIsIntercepting = flag(*this, "is-intercepting");
    mIsInterceptingAllowChilds = flag(*this, "is-intercepting-allow-childs");
    mIsInterceptingHoverOther = flag(*this, "is-intercepting-hover-other");
    return nullptr;
}

// Returns no error, and sends nothing, when any step of the lookup comes up empty: no root view,
// no "window" attribute, an empty path, or no object at that path.
CError* CViewBaseCtlEvents::dropWindowFocus() {
    const CObject* rootView = rootPlacement();
    CAttrValue* window = rootView != nullptr ? rootView->attrs().findValue("window") : nullptr;
    const CString path = window != nullptr ? window->asText() : CString();
    CObject* target = path.isEmpty() ? nullptr : findObject(path);
    if (target == nullptr) return nullptr;
    if (CError* err = target->runEvent(CString("focus-lost"))) return traceError(err, getFullName());
    return nullptr;
}

CError* CViewBaseCtlEvents::attrIsClickThrough(CAttrValue& value) {
    // A value that does not convert to bool clears the flag instead of keeping the old one.
    mIsClickThrough = value.convert(CAttrValue::kBool) && value.asBool();
    return nullptr;
}

CError* CViewBaseCtlEvents::runCommands(const char* event, CAttrMap* args) {
    if (CError* err = runCommand(CString(event), args)) return traceError(err, getFullName());
    return nullptr;
}

CError* CViewBaseCtlEvents::hover(const char* event, bool enter) {
    // The commands may release the view: the hover state is set only on a view that is still there.
    CViewWatch watch(this);
    // An error from the commands is returned as is, since runCommands has already traced it.
    if (CError* err = runCommands(event, nullptr)) return err;
    if (watch.isViewGone()) return nullptr;
    CError* err = enter ? setState(CString("hover"), false) : unsetState(CString("hover"), false);
    return err != nullptr ? traceError(err, getFullName()) : nullptr;
}

// Blur, focus, key, wheel, X-button and the "top" enter and exit handlers do nothing here. The
// mouse cancel, move, press and release handlers forward to the commands of the same name.
CError* CViewBaseCtlEvents::onBlur() { return nullptr; }
CError* CViewBaseCtlEvents::onFocus(CAttrMap&) { return nullptr; }
CError* CViewBaseCtlEvents::onKeyPress(CAttrMap&) { return nullptr; }
CError* CViewBaseCtlEvents::onKeyRelease(CAttrMap&) { return nullptr; }
CError* CViewBaseCtlEvents::onMouseCancel() { return runCommands("mouse-cancel", nullptr); }
CError* CViewBaseCtlEvents::onMouseCancelR() { return runCommands("mouse-cancel-r", nullptr); }
CError* CViewBaseCtlEvents::onMouseEnter() { return hover("mouse-enter", true); }
CError* CViewBaseCtlEvents::onMouseEnterTop() { return nullptr; }
CError* CViewBaseCtlEvents::onMouseExit() { return hover("mouse-exit", false); }
CError* CViewBaseCtlEvents::onMouseExitTop() { return nullptr; }
CError* CViewBaseCtlEvents::onMouseTopExit() { return nullptr; }
CError* CViewBaseCtlEvents::onMouseMove(CAttrMap& args) { return runCommands("mouse-move", &args); }
CError* CViewBaseCtlEvents::onMousePress(CAttrMap& args) { return runCommands("mouse-press", &args); }
CError* CViewBaseCtlEvents::onMousePressR(CAttrMap& args) { return runCommands("mouse-press-r", &args); }
CError* CViewBaseCtlEvents::onMouseRelease(CAttrMap& args) { return runCommands("mouse-release", &args); }
CError* CViewBaseCtlEvents::onMouseReleaseR(CAttrMap& args) { return runCommands("mouse-release-r", &args); }
CError* CViewBaseCtlEvents::onMouseWheel(CAttrMap&) { return nullptr; }
CError* CViewBaseCtlEvents::onMouseXbuttonPress(CAttrMap&) { return nullptr; }
CError* CViewBaseCtlEvents::onMouseXbuttonRelease(CAttrMap&) { return nullptr; }

} // namespace tal
