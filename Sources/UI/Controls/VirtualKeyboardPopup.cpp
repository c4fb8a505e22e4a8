/*
 * Finds the window object named by a view's root view. It opens an on-screen keyboard popup for a
 * view after closing the keyboard last recorded on that window. It then records the new popup's
 * path on the window, keeping one keyboard per window.
 */
#include "UI/Controls/VirtualKeyboardPopup.h"

#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "UI/CView.h"

namespace tal {

CObject* rootWindowObject(CView& view) {
    CView* root = view.rootView();
    CAttrValue* window = root != nullptr ? root->attrs().findValue("window") : nullptr;
    const CString path = window != nullptr ? window->asText() : CString();
    return path.isEmpty() ? nullptr : view.findObject(path);
}

CError* openVirtualKeyboard(CView& view, CObject* window) {
    if (window != nullptr) {
        const CString last = window->getTextAttr("last-virtual-keyboard");
        // A recorded path that no longer finds an object is skipped, so a keyboard already gone
        // does not block the new one.
        if (CObject* open = last.isEmpty() ? nullptr : view.findObject(last))
            if (CError* err = open->runEvent(CString("close-window"))) return traceError(err, view.getFullName());
    }
    CAttrMap args;
    args.findOrAdd("popup-tag")->value.setText(view.getTextAttr("virtual-keyboard-tag"));
    args.findOrAdd("is-popup-toggle-always-create")->value.setBool(true);
    args.findOrAdd("window-alignment")->value.setText(CString("bottom-local-center"));
    if (CError* err = view.runEvent(CString("popup-toggle"), &args)) return traceError(err, view.getFullName());
    if (window != nullptr) {
        const CString* popup = view.popups().localPopupPath();
        // Without a local popup path, an empty text is stored, which clears the window's record.
        if (CError* err = window->setAttr(CString("last-virtual-keyboard"), popup != nullptr ? *popup : CString(), true))
            return traceError(err, view.getFullName());
    }
    return nullptr;
}

} // namespace tal
