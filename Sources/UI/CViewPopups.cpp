/*
 * Opens, closes and answers popup windows on behalf of a view. toggle first closes what the view
 * opened before: its local popup, else the window the main root registered for the tag. It then
 * builds the new window's attributes (opener, position under the view, width, tag and a numbered
 * name) and asks the window's shared data to open it. created records each opened window so that
 * the next toggle can find it. result hands a popup's answer to the view, passes it on along
 * "popup-result-target" with the chain of views already passed, and closes the view's window;
 * error popups and mouse-wheel forwarding reuse the same lookups.
 */
#include "UI/CViewPopups.h"

#include "Core/AttrArgs.h"
#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CStringList.h"
#include "Core/Log.h"
#include "UI/CScaleRecord.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

#include <memory>
#include <string>

namespace tal {

namespace {

// The arguments of "popup-toggle" that the new window does not receive.
const char* const kToggleOnlyArgs[] = {"do-showerror", "is-manual-coords", "is-same-width", "shift-x",
                                       "shift-y",      "tag",              "width-modif"};

// The list of views a popup result passed, one full name per line, carried with the result.
const char* const kResultChain = "popup-result-chain";

// Copies every attribute of from into to with its type; findOrAdd overwrites keys that to already
// has and keeps the rest.
void copyMap(const CAttrMap& from, CAttrMap& to) {
    for (auto* n = from.first(); n != nullptr; n = CAttrMap::next(n))
        to.findOrAdd(n->key.narrowed().chars8())->value.copyTyped(n->value);
}

// The template of a view's error window: its own "win-error-message-tag", else the nearest
// ancestor's, so that one on the main window's root view serves every view of the editor and of
// the popups opened from it.
CString errorMessageTag(CView& view) {
    // Walks from the view up through its parents; an empty or missing tag is skipped, so the first
    // ancestor with non-empty text wins.
    for (CObject* o = &view; o != nullptr; o = o->parent())
        if (CAttrValue* v = o->attrs().findValue("win-error-message-tag"); v != nullptr && !v->asText().isEmpty())
            return v->asText();
    return CString();
}

// Compares whole lines of the chain, so a name that only starts another listed name does not
// match.
bool chainHolds(const CString& chain, const CString& name) {
    CStringList names;
    chain.split(names, '\n', true, true);
    for (int i = 0; i < names.count(); ++i)
        if (names[i] == name)
            return true;
    return false;
}

} // namespace

// Used when the stored path no longer finds an object, or after a toggle closed the popup without
// opening a new one.
void CViewPopups::forgetLocalPopup() {
    mLocalPopupPath.reset();
    mIsLocalPopupOpen = false;
}

CError* CViewPopups::toggle(CView& view, CViewPopups* mainRoot, const CAttrMap& args) {
    const CString tag = argText(args, "popup-tag");
    const bool alwaysCreate = argBool(args, "is-popup-toggle-always-create");
    CString closing;
    bool hadLocal = false;
    // A stale local path (the object is gone) is forgotten, and hadLocal stays false so the
    // registry below is still consulted.
    if (mLocalPopupPath != nullptr) {
        CObject* local = view.findObject(*mLocalPopupPath);
        if (local == nullptr) {
            forgetLocalPopup();
        } else {
            hadLocal = true;
            closing = local->getFullName();
            if (CError* error = local->runEvent(CString("close-window")))
                return traceError(error, view.getFullName());
            // Without always-create a close ends the call, so a second toggle closes what the
            // first opened; with it, the closed window's name goes to openWindow as closing.
            if (!alwaysCreate) {
                forgetLocalPopup();
                return nullptr;
            }
        }
    }
    if (!hadLocal && mainRoot != nullptr) {
        if (const auto* entry = mainRoot->registry.find(tag)) {
            // Only a window renderer found at the registered path is closed; anything else falls
            // through to opening a new window.
            if (auto* window = dynamic_cast<CWindowRenderer*>(view.findObject(entry->value))) {
                closing = window->getFullName();
                if (CError* error = window->runEvent(CString("close-window")))
                    return traceError(error, view.getFullName());
                if (!alwaysCreate)
                    return nullptr;
            }
        }
    }
    CWindowRenderer* renderer = view.getWindowRenderer();
    CWindowSharedData* shared = view.windowSharedData();
    // Reached after any close, so a toggle with an empty tag or without renderer or shared data
    // may close a window and open nothing.
    if (tag.isEmpty() || renderer == nullptr || shared == nullptr)
        return nullptr;
    const bool showErrors = argBool(args, "do-showerror");
    CAttrMap attrs;
    copyMap(args, attrs);
    for (const char* key : kToggleOnlyArgs)
        attrs.remove(CString(key));
    attrs.findOrAdd("opener")->value.setText(view.getFullName());
    // Without an area the scale record keeps its defaults and total stays an empty rect.
    CScaleRecord scale;
    if (view.area() != nullptr) {
        scale.windowScale = view.area()->windowScale();
        scale.invPixelRatio = 1.0 / view.area()->pixelRatio();
    }
    const CAreaRect total = view.area() != nullptr ? view.area()->totalRect() : CAreaRect{};
    double x = argReal(args, "shift-x") * scale.windowScale;
    double y = argReal(args, "shift-y") * scale.windowScale;
    // The shifts are in window-scale units. Unless the coordinates are manual, the popup starts at
    // the view's bottom-left: total x 10, y 20, height 30 and no shift give x 10, y 50.
    if (argBool(args, "is-manual-coords")) {
        attrs.findOrAdd("is-manual-coords")->value.setInt(1);
    } else {
        x += total.x;
        y += total.y + total.height;
    }
    // A failed position update is only logged; the window position below then uses whatever
    // actual-x and actual-y the renderer holds.
    CError* positionError = renderer->updateActualPosition(true);
    if (positionError != nullptr) {
        logError(positionError);
        delete positionError;
    }
    // Converts to window units and adds the renderer's own position: pixel ratio 2 turns x 10 into
    // 5 + actual-x.
    attrs.findOrAdd("window-x")->value.setReal(x * scale.invPixelRatio + renderer->getDoubleAttr("actual-x"));
    attrs.findOrAdd("window-y")->value.setReal(y * scale.invPixelRatio + renderer->getDoubleAttr("actual-y"));
    // width-modif is in window-scale units and is added before dividing: window scale 2, view
    // width 200 and modif 10 give (20 + 200) / 2 = 110.
    if (argBool(args, "is-same-width"))
        attrs.findOrAdd("popup-width")->value.setReal(
            (argReal(args, "width-modif") * scale.windowScale + total.width) / scale.windowScale);
    else
        attrs.findOrAdd("popup-width")->value.setText(CString("compact"));
    attrs.findOrAdd("window-tag")->value.setText(tag);
    // Pre-increment: each toggle that gets this far takes a new counter value for the window name.
    const std::int32_t number = ++shared->popupCounter();
    CString name("popup-");
    name.append(CString(std::to_string(number).c_str()));
    CView* parent = &view;
    if (tag.equals("ui:spectrum-editor"))
        if (CView* main = view.getMainRootView())
            parent = main;
    if (CError* error = shared->openWindow(parent->getFullName(), tag, name, attrs, closing, showErrors))
        return traceError(error, view.getFullName());
    return nullptr;
}

// A local popup only stores its path (an empty window clears it) and skips the registry; any other
// window replaces the registry entry for its window-tag, and only when the view has a renderer.
void CViewPopups::created(CView& view, CViewPopups* mainRoot, const CAttrMap& args) {
    const CString window = argText(args, "window");
    if (argBool(args, "is-local-popup")) {
        if (window.isEmpty())
            mLocalPopupPath.reset();
        else
            mLocalPopupPath = std::make_unique<CString>(window);
        mIsLocalPopupOpen = true;
        return;
    }
    if (mainRoot != nullptr && view.getWindowRenderer() != nullptr)
        mainRoot->registry.findOrAdd(argText(args, "window-tag"))->value = window;
}

CError* CViewPopups::result(CView& view, CAttrMap& args) {
    const CString self = view.getFullName();
    // A result that comes back to a view it already passed (itself, or a longer cycle of targets)
    // ends there.
    if (argText(args, "source") == self || chainHolds(argText(args, kResultChain), self)) {
        std::string line = "Infinite loop caused by popup-result-target";
        if (!self.isEmpty())
            line += " // " + std::string(self.narrowed().chars8());
        writeLog(line.c_str(), true);
        return nullptr;
    }
    if (CError* error = view.runCommand(CString("popup-result"), &args))
        return traceError(error, self);
    const CString& targetPath = view.getTextAttr("popup-result-target");
    // The forwarded copy names this view as source and appends it to the chain: chain "a" and view
    // "b" give "a\nb", which the loop check above reads at the next hop.
    if (CObject* target = targetPath.isEmpty() ? nullptr : view.findObject(targetPath)) {
        CAttrMap forwarded;
        copyMap(args, forwarded);
        forwarded.findOrAdd("source")->value.setText(self);
        CString chain = argText(args, kResultChain);
        if (!chain.isEmpty())
            chain.append("\n");
        chain.append(self);
        forwarded.findOrAdd(kResultChain)->value.setText(chain);
        if (CError* error = target->runEvent(CString("popup-result"), &forwarded))
            return traceError(error, self);
    }
    // After the view and any target have handled the result, the view's own window is closed; its
    // error is traced.
    CWindowRenderer* renderer = view.getWindowRenderer();
    if (renderer == nullptr)
        return nullptr;
    return traceError(renderer->runEvent(CString("popup-close")), self);
}

bool CViewPopups::showErrorResult(CView& view, CViewPopups* mainRoot, CError* result, const CString& title,
                                  bool allowCopy) {
    // A null result shows nothing and returns false.
    if (result == nullptr)
        return false;
    CString message;
    fetchErrorText(result, message, isLogFileConfigured());
    showErrorPopup(view, mainRoot, message, title, allowCopy);
    return true;
}

// Always-create makes an open error window get replaced instead of merely closed by this toggle.
void CViewPopups::showErrorPopup(CView& view, CViewPopups* mainRoot, const CString& message, const CString& title,
                                 bool allowCopy) {
    CAttrMap args;
    args.findOrAdd("do-showerror")->value.setInt(0);
    args.findOrAdd("is-popup-toggle-always-create")->value.setInt(1);
    args.findOrAdd("popup-tag")->value.setText(errorMessageTag(view));
    const CString trimmedTitle = title.trim();
    // A title that is blank after trimming is left out, so the window template's own title
    // applies.
    if (!trimmedTitle.isEmpty())
        args.findOrAdd("title")->value.setText(trimmedTitle);
    args.findOrAdd("is-copy-to-clipboard-hidden")->value.setInt(allowCopy ? 0 : 1);
    args.findOrAdd("title-message")->value.setText(message.trim());
    args.findOrAdd("owner-window")->value.setText(view.rootView() != nullptr ? view.rootView()->getFullName()
                                                                              : view.getFullName());
    // Errors from opening the error window are logged and deleted, never returned.
    if (CError* error = toggle(view, mainRoot, args)) {
        logError(error);
        delete error;
    }
}

// Does nothing unless the view is scrollable and its ".scroller-v.bar" child is a view.
CError* CViewPopups::forwardMouseWheel(CView& view, CAttrMap& args) {
    if (!view.getBoolAttr("is-scrollable"))
        return nullptr;
    auto* bar = dynamic_cast<CView*>(view.findObject(CString(".scroller-v.bar")));
    if (bar == nullptr)
        return nullptr;
    return traceError(bar->runEvent(CString("mouse-wheel"), &args), view.getFullName());
}

} // namespace tal
