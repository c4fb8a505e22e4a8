/*
 * CButton is a frame view that works as a push button, a checkbox, a picture button or the opener
 * of an item-list popup, depending on flags it reads once in init. Mouse handlers run the
 * template's command first and then show the "pushed" and "hover" states and the shadow, checking
 * through a CViewWatch that the command did not destroy the view. "is-active" is kept in step with
 * an optional UI parameter in both directions. The mouse wheel, extra buttons and the popup-toggle
 * checks step through the bound item list by sending "popup-result" events. In picture mode,
 * drawing, layout and compact size come from an image set instead of the frame.
 */
#include "UI/Controls/CButton.h"

#include "Core/AttrArgs.h"
#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStringList.h"
#include "Core/Numeric.h"
#include "UI/CDynListObject.h"
#include "UI/CDynListValueList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewDrawHelpers.h"
#include "UI/SchemeThunks.h"

#include <cmath>

namespace tal {

namespace {

// Maps an alignment word to 0 for the centre word, 1 for the end word and -1 for anything else;
// for example "left" or an empty text gives -1.
std::int32_t alignmentOf(const CString& text, const char* centre, const char* end) {
    if (text == CString(centre))
        return 0;
    return text == CString(end) ? 1 : -1;
}

} // namespace

CObject* CButton::create() { return new CButton(); }

// The frame's attributes and events are registered first, then each button attribute and event
// name is tied to its handler below.
void CButton::initScheme(CObjectScheme* scheme) {
    CFrame::initScheme(scheme);
    addValueAttrOf<CButton, &CButton::attrImageSetIndex>(scheme, "image-set-index");
    addValueAttrOf<CButton, &CButton::attrIsActive>(scheme, "is-active");
    addValueAttrOf<CButton, &CButton::attrIsItemListEmpty>(scheme, "is-item-list-empty");
    addValueAttrOf<CButton, &CButton::attrIsTempPushed>(scheme, "is-temp-pushed");
    addValueAttrOf<CButton, &CButton::attrSelectedItem>(scheme, "selected-item");
    addValueAttrOf<CButton, &CButton::attrTitle>(scheme, "title");
    addValueAttrOf<CButton, &CButton::attrUiStyleShadowHidden>(scheme, "ui-style-shadow-hidden");
    addPlainEventOf<CButton, &CButton::onItemListUpdated>(scheme, "item-list-updated");
    addArgsEventOf<CButton, &CButton::onPopupToggleCheckPress>(scheme, "popup-toggle-check-press");
    addPlainEventOf<CButton, &CButton::onPopupToggleCheckRelease>(scheme, "popup-toggle-check-release");
    addPlainEventOf<CButton, &CButton::onSharedAttrToggle>(scheme, "shared-attr-toggle");
}

// These references are reset in the destructor body, so they are released before the CFrame base
// destructor runs.
CButton::~CButton() {
    mSharedAttribute.reset();
    mItemList.reset();
    mGlobalSettings.reset();
}

// The flags below are read once here; picture alignments are read only in picture mode and
// otherwise keep their defaults. updateValueFlags runs last, after the item list is bound, so
// "is-item-list-empty" reflects that list.
CError* CButton::init() {
    if (CError* error = CFrame::init())
        return traceError(error, getFullName());
    mSharedAttribute.init(this, CString(), CString(), this, CString("shared-attribute"));
    mGlobalSettings.init(this, CString("ui.global-settings"), CString(), this, CString());
    mGlobalSettings.isRequired = true;
    mActivitySlot = registerUIParam(CString(".ui-param-activity"), false);
    mIsMouseWheelDisabled = getBoolAttr("is-mouse-wheel-disabled");
    mIsPicture = getBoolAttr("is-picture");
    mIsXButtonAllowed = getBoolAttr("is-x-button-allowed");
    if (mIsPicture) {
        mPicAlignH = alignmentOf(getTextAttr("pic-alignment-h"), "center", "right");
        mPicAlignV = alignmentOf(getTextAttr("pic-alignment-v"), "center", "bottom");
    }
    mIsInverse = getBoolAttr("is-inverse");
    mIsCheckbox = getBoolAttr("is-checkbox");
    mIsRightClickAllowed = getBoolAttr("is-right-click-allowed");
    if (CError* error = CDynListValueList::bindDynList(this, mItemList, CString("item-list"),
                                                       CString("item-list-updated"), false))
        return traceError(error, getFullName());
    return traceError(updateValueFlags(), getFullName());
}

CError* CButton::initChilds() {
    if (CError* error = CFrame::initChilds())
        return traceError(error, getFullName());
    // The "active" state is shown when activity differs from "is-inverse", so an inactive inverse
    // button starts in the "active" state.
    if (mIsActive == mIsInverse)
        return nullptr;
    return traceError(setState(CString("active"), true), getFullName());
}

// Returns null, leaving out untouched, when no list resolves, so callers can tell "no list" apart
// from "empty list".
CDynListObject* CButton::listEntries(CStringList& out) {
    CDynListObject* list = mItemList.resolve();
    if (list != nullptr)
        list->getItems(0, out);
    return list;
}

// With no list the button never counts as empty. A list counts as empty with no entries, or with a
// single entry that is "---" or when "is-single-item-disabled" is set. A title that is empty,
// "---" or "?" marks the value undefined.
CError* CButton::updateValueFlags() {
    bool empty = false;
    CStringList items;
    if (listEntries(items) != nullptr)
        empty = items.count() == 0 ||
                (items.count() == 1 && (items[0] == CString("---") || getBoolAttr("is-single-item-disabled")));
    const CString& title = getTextAttr("title");
    const bool undefined = title.isEmpty() || title == CString("---") || title == CString("?");
    if (CError* error = setIntAttr(CString("is-value-undefined"), undefined ? 1 : 0, true))
        return traceError(error, getFullName());
    return traceError(setIntAttr(CString("is-item-list-empty"), empty ? 1 : 0, true), getFullName());
}

CError* CButton::applyDisabled(bool requested) { return traceError(setDisabled(requested), getFullName()); }

CError* CButton::setDisabled(bool requested) {
    // Every request, the view's and the parameter handler's alike, keeps the empty-list and the
    // inactive-parameter conditions, so that neither re-enables a button the other disabled.
    bool disabled = requested;
    // For example, requested false with an active parameter and an empty list still ends disabled.
    if (CUIParam* param = getActiveUIParam(mActivitySlot); param != nullptr && !param->updateActive())
        disabled = true;
    if (!disabled)
        disabled = getBoolAttr("is-item-list-empty");
    return traceError(CFrame::setDisabled(disabled), getFullName());
}

CError* CButton::attrIsDisabled(CAttrValue& value) { return applyDisabled(convertedBool(value)); }

// Re-applies the current "is-disabled" so the new empty-list value is folded in.
CError* CButton::attrIsItemListEmpty(CAttrValue&) { return applyDisabled(getBoolAttr("is-disabled")); }

// Same value: nothing happens. writeParam is false when the change comes from the parameter, so it
// is not written back. The parameter receives 1.0 or 0.0 inside a begin/end edit pair, and
// "state-changed" fires after the state update.
CError* CButton::setActive(bool value, bool writeParam) {
    if (value == mIsActive)
        return nullptr;
    mIsActive = value;
    if (CError* error = updateShadow(mIsPushed))
        return traceError(error, getFullName());
    if (CUIParam* param = writeParam ? getActiveUIParam(mActivitySlot) : nullptr) {
        param->beginEdit(false, -1, nullptr, false);
        CUIParamValue plain;
        plain[0] = mIsActive ? 1.0 : 0.0;
        param->setPlainValue(0, -1, plain);
        param->endEdit(false);
    }
    CError* error = mIsActive != mIsInverse ? setState(CString("active"), false) : unsetState(CString("active"), false);
    if (error != nullptr)
        return traceError(error, getFullName());
    return traceError(fireEvent(CString("state-changed"), false), getFullName());
}

CError* CButton::attrIsActive(CAttrValue& value) { return setActive(convertedBool(value), true); }

// The parameter's value is rounded half away from zero, so 0.5 counts as active and 0.4 as
// inactive. The attribute is written and then setActive runs without a parameter write, so the
// change does not loop back.
CError* CButton::onRegisteredUIParamChanged(const CUIParamChangeInfo& info) {
    if (info.slotId != mActivitySlot || info.param == nullptr)
        return nullptr;
    CUIParamValue plain;
    info.param->getPlainValue(plain, 0, -1);
    const bool active = roundHalfAway(plain[0]) != 0.0;
    if (active == mIsActive)
        return nullptr;
    if (CError* error = setIntAttr(CString("is-active"), active ? 1 : 0, false))
        return traceError(error, getFullName());
    return traceError(setActive(active, false), getFullName());
}

CError* CButton::updateShadow(bool pushed) {
    // A checkbox keeps its shadow while active; other buttons hide it while active, while pushed,
    // or when the style says so.
    const bool hidden = getBoolAttr("ui-style-shadow-hidden") || pushed || (mIsActive && !mIsCheckbox);
    return traceError(setIntAttr(CString("is-shadow-hidden"), hidden ? 1 : 0, true), getFullName());
}

CError* CButton::attrUiStyleShadowHidden(CAttrValue&) { return updateShadow(mIsPushed); }

// The temporary push only toggles the "temp-pushed" state; it is kept apart from mIsPushed, the
// shadow and highlight.
CError* CButton::attrIsTempPushed(CAttrValue& value) {
    const bool pushed = convertedBool(value);
    if (pushed == mIsTempPushed)
        return nullptr;
    mIsTempPushed = pushed;
    CError* error = pushed ? setState(CString("temp-pushed"), false) : unsetState(CString("temp-pushed"), false);
    return traceError(error, getFullName());
}

CError* CButton::attrImageSetIndex(CAttrValue& value) {
    // A value that cannot convert to an integer selects image 0.
    mImageIndex = value.convert(CAttrValue::kInt) ? value.asInt() : 0;
    if (mIsPicture)
        invalidate();
    return nullptr;
}

CError* CButton::attrSelectedItem(CAttrValue&) { return updateValueFlags(); }
CError* CButton::attrTitle(CAttrValue&) { return updateValueFlags(); }
CError* CButton::onItemListUpdated() { return updateValueFlags(); }

// --- drawing ---

bool CButton::prepareDraw() {
    // In picture mode the image set frame replaces the frame's preparation, and drawing always
    // proceeds.
    if (!mIsPicture)
        return CFrame::prepareDraw();
    drawImageSetFrame(*this, mPictureImage, mImageIndex, true, false, nullptr, 1.0);
    return true;
}

void CButton::paint(CSector& sector) {
    if (!mIsPicture) {
        CFrame::paint(sector);
        return;
    }
    // mPicturePos is computed in handleViewAreaUpdate from the alignments.
    drawImageSetItem(*this, sector, mPictureImage, mPicturePos[0], mPicturePos[1], 1, false, false);
}

CError* CButton::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) {
    if (CError* error = CFrame::handleViewAreaUpdate(total, clip))
        return traceError(error, getFullName());
    if (mIsPicture)
        getAlignedImageCoords(mImageIndex, true, mPicAlignH, mPicAlignV, 1, mPicturePos);
    return nullptr;
}

CError* CButton::updateContent() { return traceError(updateCompactSize(), getFullName()); }

// Only a picture button reports a compact size: the size of its image set frame.
CError* CButton::updateCompactSize() {
    if (!mIsPicture)
        return nullptr;
    std::int32_t width = 0, height = 0;
    getImageSetFrameSize(*this, mImageIndex, true, false, width, height);
    if (CError* error = setDoubleAttr(CString("compact-width"), width, true))
        return traceError(error, getFullName());
    return traceError(setDoubleAttr(CString("compact-height"), height, true), getFullName());
}

// --- pointer input ---

CError* CButton::showPushed(const char* states, bool pushed) {
    CError* error = pushed ? setState(CString(states), false) : unsetState(CString(states), false);
    if (error == nullptr)
        error = onHighlightChanged(pushed);
    if (error == nullptr)
        error = updateShadow(pushed);
    return traceError(error, getFullName());
}

CError* CButton::pressWith(const char* event) {
    // Set before the command runs, so the command can clear it (endWith, onPopupToggle) and the
    // check below then skips the pushed look.
    mIsPushed = true;
    CViewWatch watch(this);
    if (CError* error = runCommand(CString(event), nullptr))
        return traceError(error, getFullName());
    // A command may have ended the gesture (a popup opened) or released the button.
    if (watch.isViewGone() || !mIsPushed)
        return nullptr;
    return showPushed("pushed", true);
}

CError* CButton::endWith(const char* event) {
    // Cleared before the command; the pushed look is removed only while the view still exists.
    mIsPushed = false;
    CViewWatch watch(this);
    if (CError* error = runCommand(CString(event), nullptr))
        return traceError(error, getFullName());
    return watch.isViewGone() ? nullptr : showPushed("pushed", false);
}

CError* CButton::onMousePress(CAttrMap&) { return pressWith("mouse-press"); }
CError* CButton::onMouseRelease(CAttrMap&) { return endWith("mouse-release"); }
CError* CButton::onMouseCancel() { return endWith("mouse-cancel"); }
// The right-button handlers ignore events unless "is-right-click-allowed" was set at init.
CError* CButton::onMousePressR(CAttrMap&) { return mIsRightClickAllowed ? pressWith("mouse-press-r") : nullptr; }
CError* CButton::onMouseReleaseR(CAttrMap&) { return mIsRightClickAllowed ? endWith("mouse-release-r") : nullptr; }
CError* CButton::onMouseCancelR() { return mIsRightClickAllowed ? endWith("mouse-cancel-r") : nullptr; }

bool CButton::isDisabledInChain() const {
    // Walks this view and every parent; any disabled one suppresses hover handling.
    for (const CView* view = this; view != nullptr; view = view->parentView())
        if (view->isDisabled())
            return true;
    return false;
}

CError* CButton::onMouseEnterTop() {
    if (isDisabledInChain())
        return nullptr;
    // A pushed button re-entered by the mouse shows both hover and pushed; otherwise only hover.
    CError* error = mIsPushed ? showPushed("hover pushed", true) : setState(CString("hover"), false);
    if (error != nullptr)
        return traceError(error, getFullName());
    return traceError(runCommand(CString("mouse-enter"), nullptr), getFullName());
}

CError* CButton::onMouseExitTop() {
    if (isDisabledInChain())
        return nullptr;
    CError* error = mIsPushed ? showPushed("hover pushed", false) : unsetState(CString("hover"), false);
    if (error != nullptr)
        return traceError(error, getFullName());
    return traceError(runCommand(CString("mouse-exit"), nullptr), getFullName());
}

// The wheel acts as an extra-button release. A negative delta sends xbutton 1 (next item); zero,
// positive or missing delta sends 2 (previous). This needs the global setting isMouseWheelOnLists.
CError* CButton::onMouseWheel(CAttrMap& args) {
    if (mIsMouseWheelDisabled)
        return nullptr;
    CGlobalSettings* settings = mGlobalSettings.get();
    if (settings == nullptr || !settings->isMouseWheelOnLists)
        return nullptr;
    CAttrValue* delta = args.findValue("delta");
    const bool down = delta != nullptr && delta->convert(CAttrValue::kReal) && delta->asReal() < 0.0;
    CAttrMap xbutton;
    xbutton.findOrAdd("xbutton")->value.setInt(down ? 1 : 2);
    return traceError(onMouseXbuttonRelease(xbutton), getFullName());
}

CError* CButton::onMouseXbuttonRelease(CAttrMap& args) {
    if (mIsMouseWheelDisabled)
        return nullptr;
    CViewWatch watch(this);
    // The command runs with the caller's args before any stepping. Stepping then needs
    // "is-x-button-allowed" and a live view; button 1 steps forward, 2 back, and others do
    // nothing.
    if (CError* error = runCommand(CString("mouse-xbutton-release"), &args))
        return traceError(error, getFullName());
    if (watch.isViewGone() || !mIsXButtonAllowed)
        return nullptr;
    CAttrValue* value = args.findValue("xbutton");
    const std::int32_t button = value != nullptr && value->convert(CAttrValue::kInt) ? value->asInt() : 0;
    if (button == 1)
        return traceError(selectNextItem(1, true), getFullName());
    if (button == 2)
        return traceError(selectNextItem(-1, true), getFullName());
    return nullptr;
}

// --- item lists and popups ---

CError* CButton::selectNextItem(std::int32_t step, bool combineChanges) {
    CStringList items;
    CDynListObject* list = listEntries(items);
    if (list == nullptr)
        return nullptr;
    const std::int32_t count = items.count();
    const std::int32_t start = getIntAttr("selected-item");
    std::int32_t n = start;
    bool found = false;
    for (std::int32_t attempts = count; attempts > 0 && !found; --attempts) {
        n += step;
        if (n < 0)
            n = count - 1;
        else if (n >= count)
            n = 0;
        found = !list->isItemDisabled(0, n) && CValueList::isListItemEnabled(items[n]);
    }
    if (!found || n == start)
        return nullptr;
    CAttrMap result;
    result.findOrAdd("combine-changes")->value.setInt(combineChanges ? 1 : 0);
    result.findOrAdd("index")->value.setInt(n);
    result.findOrAdd("text")->value.setText(items[n]);
    // The chosen entry goes out as "popup-result" with its index and text, plus the
    // combine-changes flag.
    return traceError(runEvent(CString("popup-result"), &result), getFullName());
}

CError* CButton::onPopupToggle(CAttrMap& args) {
    if (CError* error = CFrame::onPopupToggle(args))
        return traceError(error, getFullName());
    // Opening the local popup ends the press gesture: the button turns active and loses its pushed
    // look, and because mIsPushed is false, pressWith does not restore that look.
    if (!popups().isLocalPopupOpen())
        return nullptr;
    if (CError* error = setIntAttr(CString("is-active"), 1, true))
        return traceError(error, getFullName());
    mIsPushed = false;
    return showPushed("pushed", false);
}

CError* CButton::onPopupClosed() {
    if (CError* error = CFrame::onPopupClosed())
        return traceError(error, getFullName());
    // Closing the popup makes the button inactive again.
    return traceError(setIntAttr(CString("is-active"), 0, true), getFullName());
}

CError* CButton::onPopupToggleCheckPress(CAttrMap& args) {
    CStringList items;
    // Lists with one or two entries are cycled on release instead. A popup whose path still
    // resolves to an object is treated as open and not toggled again. With no list the popup is
    // toggled.
    if (listEntries(items) != nullptr && items.count() < 3)
        return nullptr;
    if (const CString* path = popups().localPopupPath(); path != nullptr && findObject(*path) != nullptr)
        return nullptr;
    return traceError(runEvent(CString("popup-toggle"), &args), getFullName());
}

CError* CButton::onPopupToggleCheckRelease() {
    CStringList items;
    if (listEntries(items) == nullptr || items.count() > 2)
        return nullptr;
    // Cycles to the next entry; with two entries, selected 0 gives 1 and selected 1 wraps to 0.
    std::int32_t n = getIntAttr("selected-item") + 1;
    if (n >= items.count())
        n = 0;
    // An empty list, or a "selected-item" below -1, names no entry: nothing is sent.
    if (n < 0 || n >= items.count() || !CValueList::isListItemEnabled(items[n]))
        return nullptr;
    CAttrMap result;
    result.findOrAdd("index")->value.setInt(n);
    return traceError(runEvent(CString("popup-result"), &result), getFullName());
}

// Flips the shared attribute named by its "attribute" text: a missing or false value stores
// "true", anything true stores "false".
CError* CButton::onSharedAttrToggle() {
    CSharedAttribute* shared = mSharedAttribute.resolve();
    if (shared == nullptr)
        return nullptr;
    CAttrValue* value = shared->attrs().findValue(shared->getTextAttr("attribute"));
    const bool isOn = value != nullptr && convertedBool(*value);
    return traceError(shared->storeValue(CString(isOn ? "false" : "true")), getFullName());
}

// Does nothing here and reports no error.
CError* CButton::onHighlightChanged(bool) { return nullptr; }

} // namespace tal
