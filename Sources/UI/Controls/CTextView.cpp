/*
 * Shows a list of text paragraphs through a CTextWrapper and adds selection, hover, in-place
 * editing, tab groups, a remove glyph and sub-list popups on top of it. initScheme routes the
 * view's attributes and events to its members. init builds the wrapper and its draw items.
 * initChilds fills the paragraphs from a title, a dynamic list, a value list or the view's own
 * paragraph items. handleViewAreaUpdate passes margins and sizes to the wrapper and opens any
 * deferred edit box or keyboard. prepareDraw turns the visible lines into glyph runs and colours,
 * which paint then draws, so prepareDraw must run before each paint.
 */
#include "UI/Controls/CTextView.h"

#include "Core/AttrArgs.h"
#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CError.h"
#include "Core/CObjectScheme.h"
#include "Core/Log.h"
#include "Core/Numeric.h"
#include "Other/CImage.h"
#include "Other/CImageDraw.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Platform/ClipboardText.h"
#include "UI/CDynList.h"
#include "UI/CDynamicPalette.h"
#include "UI/CGlobalSettings.h"
#include "UI/CLayoutSolver.h"
#include "UI/CSector.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorTable.h"
#include "UI/CViewDrawHelpers.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/Controls/VirtualKeyboardPopup.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tal {

namespace {

using TextViewAttrOp = CError* (CTextView::*)(CAttrValue&);
using TextViewPlainOp = CError* (CTextView::*)();
using TextViewArgsOp = CError* (CTextView::*)(CAttrMap&);

// Adapts a CTextView member to the scheme's free-function attribute handler. A null value is
// replaced by a default CAttrValue, so the member always gets a reference. Any error it returns is
// traced before it is passed on.
template <TextViewAttrOp Op>
CError* textAttrThunk(CObject* object, CAttrValue* value) {
    CAttrValue none;
    if (CError* err = (static_cast<CTextView*>(object)->*Op)(value != nullptr ? *value : none)) return traceError(err);
    return nullptr;
}

// Same adapter for events that take no arguments; the object is assumed to be a CTextView, as
// every entry in kTextEvents uses it only for this class.
template <TextViewPlainOp Op>
CError* textPlainThunk(CObject* object) {
    if (CError* err = (static_cast<CTextView*>(object)->*Op)()) return traceError(err);
    return nullptr;
}

// Adapter for events with arguments; a null map becomes an empty local map, so handlers read
// arguments through argInt/argText without checking for null.
template <TextViewArgsOp Op>
CError* textArgsThunk(CObject* object, CAttrMap* args) {
    CAttrMap none;
    if (CError* err = (static_cast<CTextView*>(object)->*Op)(args != nullptr ? *args : none)) return traceError(err);
    return nullptr;
}

// One row of the attribute table that initScheme walks; the name is the attribute key and the
// handler is one textAttrThunk instantiation.
struct CTextAttrEntry {
    const char* name;
    CAttrHandler handler;
};

// Each attribute name here is bound to a member with the CError*(CAttrValue&) signature. A new
// attribute needs both such a member and a row here, because initScheme registers only what this
// table lists.
const CTextAttrEntry kTextAttrs[] = {
    {"font-name", &textAttrThunk<&CTextView::attrFontName>},
    {"is-paragraph-hoverable", &textAttrThunk<&CTextView::attrIsParagraphHoverable>},
    {"is-paragraph-selectable", &textAttrThunk<&CTextView::attrIsParagraphSelectable>},
    {"is-text-wrapped", &textAttrThunk<&CTextView::attrIsTextWrapped>},
    {"line-height-modifier", &textAttrThunk<&CTextView::attrLineHeightModifier>},
    {"max-text-height", &textAttrThunk<&CTextView::attrMaxTextHeight>},
    {"paragraph-hover-color", &textAttrThunk<&CTextView::attrParagraphHoverColor>},
    {"paragraph-select-color", &textAttrThunk<&CTextView::attrParagraphSelectColor>},
    {"paragraph-select-text-color", &textAttrThunk<&CTextView::attrParagraphSelectTextColor>},
    {"paragraph-spacing", &textAttrThunk<&CTextView::attrParagraphSpacing>},
    {"text-alignment", &textAttrThunk<&CTextView::attrTextAlignment>},
    {"text-alignment-v", &textAttrThunk<&CTextView::attrTextAlignmentV>},
    {"text-color", &textAttrThunk<&CTextView::attrTextColor>},
    {"text-color1", &textAttrThunk<&CTextView::attrTextColor1>},
    {"text-color2", &textAttrThunk<&CTextView::attrTextColor2>},
    {"title", &textAttrThunk<&CTextView::attrTitle>},
};

// In the table below each row sets exactly one of plain and withArgs; initScheme derives hasArgs
// from whether withArgs is set.
struct CTextEventEntry {
    const char* name;
    CError* (*plain)(CObject*);
    CError* (*withArgs)(CObject*, CAttrMap*);
};

// These names are also the handler names other code listens with: "text-source-update" in
// initChilds, "cursor-timer" in onFocus, "editbox-timer" in onMouseRelease and
// "editbox-text-changed" in openEditBox. Renaming one here means renaming it there too.
const CTextEventEntry kTextEvents[] = {
    {"auto-click", nullptr, &textArgsThunk<&CTextView::onAutoClick>},
    {"copy", &textPlainThunk<&CTextView::onCopy>, nullptr},
    {"cursor-timer", &textPlainThunk<&CTextView::onCursorTimer>, nullptr},
    {"editbox-text-changed", nullptr, &textArgsThunk<&CTextView::onEditboxTextChanged>},
    {"editbox-timer", &textPlainThunk<&CTextView::onEditboxTimer>, nullptr},
    {"paste", &textPlainThunk<&CTextView::onPaste>, nullptr},
    {"text-source-update", &textPlainThunk<&CTextView::onTextSourceUpdate>, nullptr},
    {"virtual-keyboard-press", nullptr, &textArgsThunk<&CTextView::onVirtualKeyboardPress>},
};

// A number written with exactly four decimals.
CString fixed4(double value) {
    // Scales to ten-thousandths and rounds, e.g. -1.23456 gives n = -12346. The sign is printed
    // separately and the magnitude is split, so -0.5 (n = -5000) prints as "-0.5000" and does not
    // lose its sign to integer division giving 0.
    const long long n = static_cast<long long>(roundHalfAway(value * 10000.0));
    char text[64];
    // The fraction is zero-padded to four digits: 0.05 gives n = 500, which prints as "0.0500".
    std::snprintf(text, sizeof text, "%s%lld.%04lld", n < 0 ? "-" : "", (n < 0 ? -n : n) / 10000, (n < 0 ? -n : n) % 10000);
    return CString(text);
}

// The text cut before the last occurrence of the separator (unchanged without one).
CString cutAtSeparator(const CString& text, const CString& separator) {
    // An empty separator would match everywhere, so the text is returned whole.
    if (separator.isEmpty()) return text;
    // The cut is at the last match: with separator "|", "Name|42" gives "Name" and "a|b|c" gives
    // "a|b". The text without a separator is shown unchanged.
    const int at = text.findLast(separator);
    return at >= 0 ? CString(text, 0, at) : text;
}

// Every occurrence of pattern replaced by replacement.
CString replaceEvery(const CString& text, const CString& pattern, const CString& replacement) {
    CString out = text;
    // Callers here pass the non-empty patterns "." and "#".
    int at = out.find(pattern);
    while (at >= 0) {
        out.replace(at, pattern.length(), replacement);
        // The search resumes after the inserted replacement, so a replacement that contains the
        // pattern is not matched again; "a.b.c" with "." to "--" gives "a--b--c".
        at = out.find(pattern, at + replacement.length());
    }
    return out;
}

} // namespace

// Tells an absent attribute, or one with empty text, apart from an explicit value: both give the
// fallback, so "selected-paragraph" unset reads as -1 while "0" selects the first paragraph.
std::int32_t CTextView::intAttrOr(const char* name, std::int32_t fallback) {
    CAttrValue* value = attrs().findValue(name);
    return value != nullptr && !value->asText().isEmpty() ? value->asInt() : fallback;
}

CObject* CTextView::create() { return new CTextView; }

// Base attributes and events are registered first, and then this class's rows are added from the
// two tables.
void CTextView::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    for (const CTextAttrEntry& entry : kTextAttrs) scheme->addAttrHandler(CString(entry.name)) = entry.handler;
    for (const CTextEventEntry& entry : kTextEvents) {
        CEventHandler& h = scheme->addEventHandler(CString(entry.name));
        h.plain = entry.plain;
        h.withArgs = entry.withArgs;
        // The scheme uses hasArgs to choose which of the two function pointers to call.
        h.hasArgs = entry.withArgs != nullptr;
    }
}

CTextView::CTextView() = default;

// The glyph runs are raw pointers created in prepareDraw and owned by the view, so they are
// deleted here one by one.
CTextView::~CTextView() {
    mGlobalSettings.reset();
    for (int i = 0; i < mGlyphRuns.count(); ++i) delete mGlyphRuns[i];
}

// --- life cycle ---

CError* CTextView::init() {
    // The wrapper comes first, so that a later failing step leaves a view every handler can use.
    mTextWrapper = std::make_unique<CTextWrapper>(this);
    // Attributes are read only after the base init has succeeded.
    if (CError* err = CView::init()) return traceError(err, getFullName());
    mDisabledParagraphOpacity = getDoubleAttr("disabled-paragraph-opacity");
    mSeparatorChar = getTextAttr("separator-char");
    // paint clips against this draw item's context before it draws anything.
    mContentItem = 1;
    mAcceptEnter = getBoolAttr("is-accept-enter");
    mEditOnDblClick = getBoolAttr("is-editbox-on-dblclick");
    mEditOnSingleClick = false;
    mEditOnClick = false;
    // Double-click editing excludes the other two modes: when is-editbox-on-dblclick is set,
    // single-click and click editing stay false whatever their attributes say.
    if (!mEditOnDblClick) {
        mEditOnSingleClick = getBoolAttr("is-editbox-on-singleclick");
        mEditOnClick = getBoolAttr("is-editbox-on-click");
    }
    mSelectAllOnFocus = getBoolAttr("is-select-all-on-focus");
    mVirtualKeyboardAllowed = getBoolAttr("is-virtual-keyboard-allowed");
    mSendSameResult = getBoolAttr("do-send-same-result");
    mUpdateWhenFocused = getBoolAttr("do-update-when-focused");
    mMaxParagraphLength = getIntAttr("max-paragraph-length");

    // The indices come from addDrawItem in this order: cursor, hover, selected, then three
    // selection items. updateDrawItems gives them their rectangles, and setItemRect ignores any
    // index below 2.
    mCursorItem = addDrawItem();
    mHoverItem = addDrawItem();
    mSelectedItem = addDrawItem();
    for (std::int32_t& item : mSelectionItems) item = addDrawItem();

    // The wrapper takes its behaviour from the view's attributes. mTextWrapped mirrors the
    // wrapper's setting so attrIsTextWrapped and updateCompactSize can read it without asking the
    // wrapper.
    CTextWrapper& w = *mTextWrapper;
    w.isPassword = getBoolAttr("is-password");
    w.isReadOnly = getBoolAttr("is-read-only");
    w.allowNoParagraphs = getBoolAttr("allow-no-paragraphs");
    w.setAcceptChars(getTextAttr("accept-chars"));
    w.activeParagraphPrefix = getTextAttr("active-paragraph-prefix");
    w.inactiveParagraphPrefix = getTextAttr("inactive-paragraph-prefix");
    mTextWrapped = getBoolAttr("is-text-wrapped");
    w.setTextWrapped(mTextWrapped);
    w.maxParagraphLength = mMaxParagraphLength;

    // The settings link is resolved later, in onFocus and onBlur, to read showVirtualKeyboard.
    mGlobalSettings.init(this, CString("ui.global-settings"), CString(), this, CString());
    mGlobalSettings.isRequired = true;

    // A removable list needs both the image set and the named glyph, or init fails. Otherwise
    // mRemoveGlyph stays null, which placeRemoveGlyph and updateRemoveGlyphHover treat as having
    // no remove glyph.
    if (getBoolAttr("is-paragraph-removable")) {
        CImageSetObject* set = nullptr;
        if (CError* err = findObjectByAttr(set, CString("remove-paragraph-image-set"), false))
            return traceError(err, getFullName());
        if (set == nullptr || set->imageSet() == nullptr)
            return newError("@talstr_CTextView_init_BadRemoveParagraphImageSet Image set not found", getFullName());
        CImageSet& images = *set->imageSet();
        mRemoveGlyph = images.image(images.getRangeIndex(getTextAttr("remove-paragraph-glyph")));
        if (mRemoveGlyph == nullptr) return newError("@talstr_CTextView_init_BadRemoveGlyph Glyph not found", getFullName());
    }

    // The tab group is joined last, once the view is otherwise set up.
    const CString tabGroupName = getTextAttr("tab-group");
    if (!tabGroupName.isEmpty())
        if (CError* err = joinTabGroup(tabGroupName)) return traceError(err, getFullName());
    return nullptr;
}

CError* CTextView::joinTabGroup(const CString& name) {
    // Both "." and "#" become "--", so "form.main#1" gives the object
    // ".tab-group-value-list-form--main--1", whose key contains neither character.
    const CString key = replaceEvery(replaceEvery(name, CString("."), CString("--")), CString("#"), CString("--"));
    mTabGroup = CString(".tab-group-value-list-") + key;
    CView* root = rootView();
    // Without a root view, mTabGroup is still set but no list is joined; moveInTabGroup and
    // leaveTabGroup then find nothing and do nothing.
    if (root == nullptr) return nullptr;
    auto* list = dynamic_cast<CValueList*>(root->findObject(mTabGroup));
    if (list == nullptr) {
        CObject* created = nullptr;
        // The list is created under the root view with the name minus its leading ".", so a later
        // findObject(mTabGroup) from the root finds it.
        if (CError* err = root->createChild(created, getTextAttr("value-list-manual-tag"), CString(mTabGroup, 1, -1),
                                            true, nullptr, nullptr))
            return traceError(err, getFullName());
        list = dynamic_cast<CValueList*>(created);
        if (list == nullptr)
            return newError("@talstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list",
                            getFullName());
    }
    // This view's full name is appended, so the list order is the join order, which moveInTabGroup
    // walks as tab order.
    CStringList items(list->itemTexts());
    items.add(getFullName());
    return list->setItems(items);
}

// Only the first entry with this view's full name is removed. An error from setItems is reported
// rather than returned, as the method returns nothing.
void CTextView::leaveTabGroup() {
    if (mTabGroup.isEmpty() || rootView() == nullptr) return;
    auto* list = dynamic_cast<CValueList*>(rootView()->findObject(mTabGroup));
    if (list == nullptr) return;
    CStringList items(list->itemTexts());
    const int at = items.indexOf(getFullName());
    if (at < 0) return;
    items.remove(at);
    reportError(list->setItems(items));
}

void CTextView::detachFromParent() {
    // The group is left before the base detach runs, while rootView() is still looked up from the
    // attached view.
    leaveTabGroup();
    CView::detachFromParent();
}

CError* CTextView::initChilds() {
    // Children are initialised before the colour slots and paragraphs, so the paragraph items
    // collected below exist.
    if (CError* err = CView::initChilds()) return traceError(err, getFullName());
    static const char* const kColorAttrs[3] = {"text-color", "text-color1", "text-color2"};
    for (int i = 0; i < 3; ++i) {
        const CAttrValue* value = attrs().findValue(kColorAttrs[i]);
        // The slots take the attribute's stored text and do not invalidate, since nothing has been
        // drawn yet. The attribute handlers pass asText() and do invalidate.
        if (CError* err = setColorSlot(kTextSlot + i, value != nullptr ? value->storedText() : CString(), false))
            return traceError(err, getFullName());
    }
    if (CError* err = setColorSlot(kTextSelectionSlot, CString("/Selection"), false)) return traceError(err, getFullName());
    CTextWrapper& w = *mTextWrapper;
    // Paragraphs come from a source only when there is no title. The order of precedence is a
    // dynamic list, then a value list, then the paragraph items gathered from the view itself.
    if (getTextAttr("title").isEmpty()) {
        w.clearParagraphs();
        // The same "text-source" attribute is tried first as a dynamic list and, if that does not
        // resolve, as a value list.
        mDynListSource.init(this, CString(), CString(), this, CString("text-source"));
        if (mDynListSource.resolve() != nullptr) {
            // Without the attribute the view shows the root list.
            mDynListParentId = intAttrOr("dynamic-list-parent-id", -1);
            mDynListParentItem = getIntAttr("dynamic-list-parent-item");
            // The list's update event is routed to onTextSourceUpdate, which refills the
            // paragraphs.
            mDynListSource.listenEvent(CString("dynamic-list-updated"), CString("text-source-update"));
            mSubListArrow = CImageSetObject::findImage(CString("is.button"), CString("DynListArrow"), false);
            if (CError* err = fillFromTextSource()) return traceError(err, getFullName());
        } else {
            mValueListSource.init(this, CString(), CString(), this, CString("text-source"));
            // is-text-source-forced makes the value-list link required.
            mValueListSource.isRequired = getBoolAttr("is-text-source-forced");
            mValueListSource.listenEvent(CString("values-changed"), CString("text-source-update"));
            if (mValueListSource.resolve() != nullptr) {
                if (CError* err = fillFromTextSource()) return traceError(err, getFullName());
            } else {
                CStringList items;
                // The fallback reads paragraph items from this view and sizes it to them at once,
                // since no source event will do so later.
                CValueList::collectParagraphItems(this, items);
                for (int i = 0; i < items.count(); ++i) w.addParagraph(items[i]);
                if (CError* err = updateCompactSize()) return traceError(err, getFullName());
            }
        }
    }
    // Sets a height cap from a line count: room for maxItems+1 lines and maxItems spacings, in
    // layout units. For example, maxItems 3, ascent+descent 20, spacing 4 and scale 2 give (4*20 +
    // 3*4)/2 = 46.
    const std::int32_t maxItems = getIntAttr("max-item-count");
    if (maxItems > 0) {
        w.updateLayout();
        const double spacing = getDoubleAttr("paragraph-spacing");
        const double height = ((maxItems + 1) * (w.ascent + w.descent) + maxItems * spacing) / textWindowScale();
        if (CError* err = setDoubleAttr(CString("max-text-height"), height, true)) return traceError(err, getFullName());
    }
    // An absent "selected-paragraph" leaves no selection (-1).
    w.setSelectedParagraph(intAttrOr("selected-paragraph", -1));
    // A list whose source names no active entry (a value list) may be told it: a drop-down's popup
    // marks the opener's current entry with the active prefix.
    if (const std::int32_t active = intAttrOr("active-paragraph", -1); active >= 0 && w.activeParagraph < 0)
        w.setActiveParagraph(active);
    // Scrolls the selection into view during the next layouts.
    revealSelectedParagraph();
    return nullptr;
}

// --- text sources ---

CDynList* CTextView::dynList() { return mDynListSource.owner != nullptr ? mDynListSource.resolve() : nullptr; }

// Like dynList, this resolves only after initChilds has set the link's owner; before that it
// returns null.
CValueList* CTextView::valueList() {
    return mValueListSource.owner != nullptr ? mValueListSource.resolve() : nullptr;
}

CError* CTextView::onTextSourceUpdate() {
    if (CError* err = fillFromTextSource()) return traceError(err, getFullName());
    return nullptr;
}

// Rebuilds the paragraphs from whichever source resolves. mSourceItems keeps the raw source texts,
// separator part included, for the popup-result that onMouseRelease sends. The shown texts are cut
// at the separator.
CError* CTextView::fillFromTextSource() {
    mShowsNoItems = false;
    CStringList items;
    std::int32_t active = -1;
    if (CDynList* list = dynList()) {
        // The sub-list to show is chosen by the parent id and item from initChilds; -1 means the
        // root list.
        mDynListId = list->getSubListId(mDynListParentId, mDynListParentItem);
        mSourceItems.clear();
        list->clearCache(mDynListId);
        list->setDisplayFlag(false);
        list->getItems(mDynListId, mSourceItems);
        for (int i = 0; i < mSourceItems.count(); ++i) {
            CString text = cutAtSeparator(mSourceItems[i], mSeparatorChar);
            // Disabled items are reformatted through CValueList so the wrapper shows them as
            // disabled.
            if (list->isItemDisabled(mDynListId, i)) text = CValueList::formatItemEnabled(text, false);
            items.add(text);
        }
        // Only the dynamic list gives an active entry; the value-list path leaves active at -1.
        active = list->getSelectedIndex(mDynListId);
    } else if (CValueList* values = valueList()) {
        mSourceItems.assign(values->itemTexts());
        // Without the attribute every item is shown.
        const std::int32_t single = intAttrOr("text-source-single-value", -1);
        if (single < 0) {
            for (int i = 0; i < mSourceItems.count(); ++i) items.add(cutAtSeparator(mSourceItems[i], mSeparatorChar));
        } else {
            // An index past the end shows one empty paragraph: single 5 with 3 items gives a
            // single "".
            items.add(single < mSourceItems.count() ? cutAtSeparator(mSourceItems[single], mSeparatorChar) : CString());
        }
    }
    CTextWrapper& w = *mTextWrapper;
    const bool empty = items.count() == 0;
    // An empty source disables the view, and a non-empty one enables it again.
    if (CError* err = setIntAttr(CString("is-disabled"), empty ? 1 : 0, true)) return traceError(err, getFullName());
    if (empty) {
        w.clearParagraphs();
        mShowsNoItems = true;
    }
    // Paragraphs go only from the end and are rewritten only when their text as set differs, so
    // the layout, hover and selection of the unchanged ones survive.
    while (w.paragraphCount() > items.count() && w.paragraphCount() > 0) {
        const std::int32_t before = w.paragraphCount();
        w.removeParagraph(before - 1);
        if (w.paragraphCount() == before) break;   // the wrapper keeps its last paragraph
    }
    // Existing paragraphs are updated in place and any extra items are appended.
    const std::int32_t oldCount = w.paragraphCount();
    for (int j = 0; j < items.count(); ++j) {
        if (j < oldCount) {
            if (!(w.paragraph(j).sourceText == items[j])) w.setParagraphText(j, items[j]);
        } else {
            w.addParagraph(items[j]);
        }
    }
    // The no-items title goes into paragraph 0 whether or not clearParagraphs left a paragraph
    // behind.
    if (mShowsNoItems) {
        const CString& title = getTextAttr("no-items-title");
        if (w.paragraphCount() == 0) w.addParagraph(title);
        else w.setParagraphText(0, title);
    }
    // The active entry is set only when the source gave one, so an "active-paragraph" applied in
    // initChilds is not overwritten from a value list.
    if (active >= 0) w.setActiveParagraph(active);
    if (CError* err = updateCompactSize()) return traceError(err, getFullName());
    updateDrawItems();
    invalidate();
    // "text-source-updated" is fired after the size, draw items and redraw are updated, so
    // listeners see the new layout.
    if (CError* err = fireEvent(CString("text-source-updated"), false)) return traceError(err, getFullName());
    return nullptr;
}

// Pulls the selection into range: with no paragraphs it becomes -1, with none selected it becomes
// 0, and otherwise it is capped at the last index. For example, s=7 and n=5 give 4, and s=-1 and
// n=3 give 0.
CError* CTextView::clampSelection(bool notify) {
    CTextWrapper& w = *mTextWrapper;
    w.updateLayout();
    const std::int32_t s = w.selectedParagraph;
    const std::int32_t n = w.paragraphCount();
    const std::int32_t t = n == 0 ? -1 : (s < 0 ? 0 : std::min(s, n - 1));
    // A valid, enabled selection is left alone. A disabled one still goes through
    // setSelectedParagraph with the same index.
    if (t == s && (t < 0 || !w.paragraph(t).disabled)) return nullptr;
    // The event is fired before the change, so listeners still see the old selectedParagraph.
    if (notify)
        if (CError* err = fireEvent(CString("selected-paragraph-changed"), false)) return traceError(err, getFullName());
    w.setSelectedParagraph(t);
    return nullptr;
}

void CTextView::revealSelectedParagraph() {
    mScrollTarget = mTextWrapper->selectedParagraph;
    // updateCompactSize keeps scrolling this paragraph into view for one second, so relayouts in
    // that time do not push it out of sight.
    mScrollTargetUntil = getTime() + 1.0;
    requestContent();
}

void CTextView::requestContent() {
    if (area() != nullptr && area()->solver() != nullptr) area()->solver()->requestContentUpdate(area());
}

// --- attributes ---

CError* CTextView::setColorSlot(std::int32_t slot, const CString& name, bool invalidateView) {
    CViewColorTable* table = colorTable();
    if (table != nullptr && !sharesColorTable()) {
        const CStringList& names = table->colorNames();
        if (slot >= names.count() || !(names[slot] == name)) table->setColorName(slot, name);
    }
    if (invalidateView) invalidate();
    return nullptr;
}

CError* CTextView::attrParagraphHoverColor(CAttrValue& value) { return setColorSlot(kHoverSlot, value.asText(), true); }
CError* CTextView::attrParagraphSelectColor(CAttrValue& value) { return setColorSlot(kSelectSlot, value.asText(), true); }
CError* CTextView::attrParagraphSelectTextColor(CAttrValue& value) {
    return setColorSlot(kSelectTextSlot, value.asText(), true);
}
CError* CTextView::attrTextColor(CAttrValue& value) { return setColorSlot(kTextSlot, value.asText(), true); }
CError* CTextView::attrTextColor1(CAttrValue& value) { return setColorSlot(kTextSlot + 1, value.asText(), true); }
CError* CTextView::attrTextColor2(CAttrValue& value) { return setColorSlot(kTextSlot + 2, value.asText(), true); }

CError* CTextView::attrIsParagraphHoverable(CAttrValue& value) {
    mTextWrapper->isParagraphHoverable = convertedBool(value);
    return nullptr;
}

CError* CTextView::attrIsParagraphSelectable(CAttrValue& value) {
    mTextWrapper->isParagraphSelectable = convertedBool(value);
    return nullptr;
}

// The wrapper is told only when the value actually changes, and mTextWrapped is kept equal to its
// setting.
CError* CTextView::attrIsTextWrapped(CAttrValue& value) {
    const bool wrapped = convertedBool(value);
    if (wrapped != mTextWrapped) {
        mTextWrapped = wrapped;
        mTextWrapper->setTextWrapped(wrapped);
    }
    return nullptr;
}

CError* CTextView::attrLineHeightModifier(CAttrValue& value) {
    mTextWrapper->setLineHeightModifier(value.asReal());
    return nullptr;
}

CError* CTextView::attrParagraphSpacing(CAttrValue& value) {
    mTextWrapper->setParagraphSpacing(value.asReal());
    return nullptr;
}

CError* CTextView::attrMaxTextHeight(CAttrValue& value) {
    // Marking the area changed makes the solver run handleViewAreaUpdate again, which is where the
    // cap is applied.
    mMaxTextHeight = value.asReal();
    if (area() != nullptr && area()->solver() != nullptr) area()->solver()->markChanged(area());
    return nullptr;
}

CError* CTextView::attrTextAlignment(CAttrValue& value) {
    const CString& text = value.asText();
    // "left" gives 1, "right" gives 2 and "justify" gives 3. Any other text, including an empty
    // one, gives 0.
    const std::int32_t alignment = text.equals("left") ? 1 : text.equals("right") ? 2 : text.equals("justify") ? 3 : 0;
    if (alignment != mTextWrapper->textAlignment) {
        mTextWrapper->setTextAlignment(alignment);
        invalidate();
    }
    return nullptr;
}

CError* CTextView::attrTextAlignmentV(CAttrValue& value) {
    // "top" gives 1; any other text gives 0.
    const std::int32_t alignment = value.asText().equals("top") ? 1 : 0;
    if (alignment != mTextWrapper->verticalAlignment) {
        mTextWrapper->setVerticalAlignment(alignment);
        invalidate();
    }
    return nullptr;
}

CError* CTextView::attrTitle(CAttrValue& value) {
    CTextWrapper& w = *mTextWrapper;
    // A focused view keeps what is being typed; until something is, it shows the new title (a value
    // dragged on a readout it was pressed on).
    const bool untyped = w.paragraphCount() == 1 && w.paragraph(0).text == mFocusText;
    // A focused view whose text has been edited ignores the new title unless
    // do-update-when-focused is set.
    if (mHasKeyFocus && !mUpdateWhenFocused && !untyped) return nullptr;
    const CString text = value.asText();
    // While untyped, the new title becomes the baseline, both for this check next time and for the
    // restore that onBlur does on escape.
    if (mHasKeyFocus && untyped) mFocusText = text;
    // The same single text changes nothing and fires no event.
    if (w.paragraphCount() == 1 && (w.paragraph(0).text == text)) return nullptr;
    mTitleText = text;
    w.clearParagraphs();
    // clearParagraphs may leave one paragraph behind, so both cases are handled.
    if (w.paragraphCount() == 0) w.addParagraph(mTitleText);
    else w.setParagraphText(0, mTitleText);
    if (CError* err = updateCompactSize()) return traceError(err, getFullName());
    invalidate();
    // A focused view selects everything, so the next key typed replaces the new title.
    if (mHasKeyFocus) w.selectAll(true);
    if (CError* err = fireEvent(CString("title-changed"), false)) return traceError(err, getFullName());
    return nullptr;
}

CError* CTextView::attrFontName(CAttrValue& value) {
    const CString path = value.asText();
    // An empty path is an error. A path equal to the current one returns before any lookup.
    if (path.isEmpty())
        return newError("@talstr_CTextView_attrFontName_FontNameEmpty Attribute 'font-name' is empty", getFullName());
    if ((path == mFontName)) return nullptr;
    mFontName = path;
    auto* font = dynamic_cast<CFontObject*>(findObject(path));
    if (font == nullptr) return newError("@talstr_CTextView_attrFontName_NoFont Font '%1' not found.", getFullName(), path);
    // Once the wrapper has the new font, the compact size is recomputed from the new metrics.
    if (CError* err = mTextWrapper->setFontObject(font)) return traceError(err, getFullName());
    if (CError* err = updateCompactSize()) return traceError(err, getFullName());
    return nullptr;
}

// --- clipboard ---

CError* CTextView::onCopy() {
    // The whole text, whatever was selected, and no selection afterwards.
    mTextWrapper->selectAll(false);
    mTextWrapper->copyText();
    mTextWrapper->collapseSelection(true);
    return nullptr;
}

CError* CTextView::onPaste() {
    CTextWrapper& w = *mTextWrapper;
    // Paste replaces the whole text. An editable wrapper selects it all and pastes over the
    // selection (one undo step); a read-only one (a readout) cannot select, so it is replaced.
    if (w.isReadOnly) {
        w.replaceWithClipboardText(getClipboardText());
    } else {
        w.showCursor(true, true);
        w.deleteSelection(true);
        w.pasteText();
    }
    // The cursor is removed after both paths, and the change is announced through "text-changed".
    w.removeCursor();
    if (CError* err = notifyTextChanged()) return traceError(err, getFullName());
    return nullptr;
}

CError* CTextView::notifyTextChanged() {
    if (CError* err = fireEvent(CString("text-changed"), false)) return traceError(err, getFullName());
    return nullptr;
}

// --- size and scrolling ---

CError* CTextView::updateCompactSize() {
    // Does nothing until init has created the wrapper.
    if (!mTextWrapper) return nullptr;
    CTextWrapper& w = *mTextWrapper;
    double width = 0.0, height = 0.0;
    w.getTextSize(width, height);
    const double scale = textWindowScale();
    if (!mTextWrapped) {
        // Unwrapped text sets its own width; an editable one gets 2 more pixels, the width of the
        // caret rectangle that updateDrawItems draws.
        if (!w.isReadOnly) width += 2.0;
        if (CError* err = setDoubleAttr(CString("compact-width"), width / scale, true)) return traceError(err, getFullName());
    }
    // The height is rounded up in pixels and then turned into layout units: 37.2 at scale 1.5
    // gives 38/1.5, about 25.33.
    if (CError* err = setDoubleAttr(CString("compact-height"), std::ceil(height) / scale, true))
        return traceError(err, getFullName());
    if (CError* err = updateScrollRatios()) return traceError(err, getFullName());
    w.updateCursorPosition();
    // This is where revealSelectedParagraph's one-second window takes effect.
    if (getTime() < mScrollTargetUntil)
        if (CError* err = scrollParagraphIntoView(1.0)) return traceError(err, getFullName());
    return nullptr;
}

CError* CTextView::updateScrollRatios() {
    CViewArea* a = area();
    // Runs only for a scrollable area with a clip at least one pixel high.
    if (a == nullptr || !a->isScrollable() || a->clipRect().height < 1.0) return nullptr;
    CTextWrapper& w = *mTextWrapper;
    double width = 0.0, height = 0.0;
    w.getTextSize(width, height);
    const double contentW = roundHalfAway(w.marginLeft + w.marginRight + width);
    const double contentH = roundHalfAway(w.marginTop + w.marginBottom + height);
    const double clipW = a->clipRect().width, clipH = a->clipRect().height;
    // The ratio is the visible fraction of the content, clamped to [0,1]. Content of 1 pixel or
    // less, or a ratio above 0.99, counts as fully visible (1.0). For example, clip 200 over
    // content 500 gives 0.4.
    const auto ratioOf = [](double clip, double content) {
        double r = content > 1.0 ? std::clamp(clip / content, 0.0, 1.0) : 1.0;
        return r > 0.99 ? 1.0 : r;
    };
    const double rx = ratioOf(clipW, contentW), ry = ratioOf(clipH, contentH);
    // An offset beyond the new range is pulled back first: with ry 0.4 the largest offset-y is
    // 0.6.
    if (getDoubleAttr("offset-x") > 1.0 - rx)
        if (CError* err = setDoubleAttr(CString("offset-x"), 1.0 - rx, true)) return traceError(err, getFullName());
    if (CError* err = setDoubleAttr(CString("ratio-x"), rx, true)) return traceError(err, getFullName());
    if (getDoubleAttr("offset-y") > 1.0 - ry)
        if (CError* err = setDoubleAttr(CString("offset-y"), 1.0 - ry, true)) return traceError(err, getFullName());
    if (CError* err = setDoubleAttr(CString("ratio-y"), ry, true)) return traceError(err, getFullName());
    if (CView* bar = getScrollerBar()) {
        // One line per step.
        const double line = 2.0 * roundHalfAway(w.lineHeightModifier * 0.5 * textWindowScale()) +
                            std::ceil(w.ascent + w.descent);
        if (CError* err = bar->setDoubleAttr(CString("scroll-step-size"), line / clipH, true))
            return traceError(err, getFullName());
    }
    if (CError* err = fireUpdateScroller()) return traceError(err, getFullName());
    return nullptr;
}

CView* CTextView::getScrollerBar() {
    if (area() == nullptr || !area()->isScrollable()) return nullptr;
    // The bar is looked up by its path under this view, and only for a scrollable area.
    return dynamic_cast<CView*>(findObject(getFullName() + CString(".scroller-v.bar")));
}

// Centres mScrollTarget in the clip by setting offset-y. A target past the last paragraph scrolls
// to the bottom (1 - ratio). A non-zero mode skips paragraphs whose top is at most 1, the first
// one, while mode 0 from openEditBox always scrolls.
CError* CTextView::scrollParagraphIntoView(double mode) {
    const std::int32_t i = mScrollTarget;
    CViewArea* a = area();
    if (i < 0 || a == nullptr || a->totalRect().height < 1.0) return nullptr;
    CTextWrapper& w = *mTextWrapper;
    w.updateLayout();
    const double ratio = a->isScrollable() ? getDoubleAttr("ratio-y") : 1.0;
    double offset = 0.0;
    if (i >= w.paragraphCount()) {
        offset = 1.0 - ratio;
    } else {
        const double top = w.paragraph(i).top;
        const double next = i + 1 < w.paragraphCount() ? w.paragraph(i + 1).top : 0.0;
        if (mode != 0.0 && top <= 1.0) return nullptr;
        // Without a font the text has no height: nothing to scroll by.
        if (w.textHeight <= 0.0) return nullptr;
        // The paragraph runs from its top to the next one's top; the last paragraph has no next,
        // so its end is its top.
        const double end = next >= 1.0 ? next : top;
        // Example: top 300, next 320, clip 200, textHeight 1000 and ratio 0.2 give (310 -
        // 100)/1000 = 0.21, which lies within [0, 0.8].
        offset = std::clamp(((top + end) * 0.5 - a->clipRect().height * 0.5) / w.textHeight, 0.0,
                            std::max(0.0, 1.0 - ratio));
    }
    if (CError* err = setDoubleAttr(CString("offset-y"), offset, true)) return traceError(err, getFullName());
    if (CError* err = fireUpdateScroller()) return traceError(err, getFullName());
    return nullptr;
}

CError* CTextView::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) {
    if (CError* err = CView::handleViewAreaUpdate(total, clip)) return traceError(err, getFullName());
    CViewArea* a = area();
    if (a == nullptr || !mTextWrapper) return nullptr;
    CTextWrapper& w = *mTextWrapper;
    const double left = a->value(CViewArea::vInnerLeft), right = a->value(CViewArea::vInnerRight);
    const double top = a->value(CViewArea::vInnerTop), bottom = a->value(CViewArea::vInnerBottom);
    // Margins come from the area's inner edges, and a full relayout is asked for only when one of
    // them changes.
    if (differs(left, w.marginLeft) || differs(right, w.marginRight) || differs(top, w.marginTop) ||
        differs(bottom, w.marginBottom)) {
        w.marginLeft = left;
        w.marginRight = right;
        w.marginTop = top;
        w.marginBottom = bottom;
        w.requestFullLayout();
    }
    double width = 0.0, height = 0.0;
    w.getTextSize(width, height);
    // Applies max-text-height once for each change in text height. Text that fits within the cap
    // plus 8 units gets its own height plus 0.3; taller text gets the cap. With cap 100, 60 gives
    // 60.3, 105 gives 105.3 and 150 gives 100.
    if (mMaxTextHeight > 1.0 && differs(height, mAppliedTextHeight)) {
        mAppliedTextHeight = height;
        const double m = height / textWindowScale();
        const double h = mMaxTextHeight + 8.0 > m ? m + 0.3 : mMaxTextHeight;
        if (CError* err = setDoubleAttr(CString("height"), h, true)) return traceError(err, getFullName());
        requestContent();
    }
    if (differs(total.width, w.availableWidth)) {
        w.setAvailableWidth(total.width);
        requestContent();
    }
    if (differs(total.height, w.availableHeight)) {
        w.setAvailableHeight(total.height);
        requestContent();
    }
    updateDrawItems();
    // The edit box and the keyboard asked for in beginEditParagraph and onFocus open here, after
    // the margins, sizes and draw items are current.
    if (mEditBoxPending) {
        mEditBoxPending = false;
        if (CError* err = openEditBox()) return traceError(err, getFullName());
    }
    if (mVirtualKeyboardPending) {
        mVirtualKeyboardPending = false;
        if (CError* err = openVirtualKeyboard()) return traceError(err, getFullName());
    }
    return nullptr;
}

// --- draw items ---

void CTextView::paragraphRect(std::int32_t index, CAreaRect& out) {
    // The row spans the whole view width at the paragraph's top and height.
    const CTextParagraph& p = mTextWrapper->paragraph(index);
    out = CAreaRect{0.0, p.top, lastTotalRect().width, p.height};
}

void CTextView::setItemRect(std::int32_t item, const CAreaRect& rect) {
    if (item < 2) return;
    // A rectangle with no width or height clears the item instead of giving it an empty rectangle.
    if (rect.width <= 0.0 || rect.height <= 0.0) clearDrawItemRect(*this, item);
    else setDrawItemRect(*this, item, rect.x, rect.y, rect.width, rect.height);
}

void CTextView::updateDrawItems() {
    if (!mTextWrapper || mHoverItem < 0) return;
    CTextWrapper& w = *mTextWrapper;
    w.updateLayout();
    CAreaRect rect;
    // The hover rectangle is emptied when the hover and the selection are the same paragraph, so
    // only the selection fill shows there.
    if (w.hoverParagraph != w.selectedParagraph) paragraphRect(w.hoverParagraph, rect);
    else rect = CAreaRect{};
    setItemRect(mHoverItem, rect);
    paragraphRect(w.selectedParagraph, rect);
    setItemRect(mSelectedItem, rect);
    for (int i = 0; i < 3; ++i) setItemRect(mSelectionItems[i], w.selectionRects[i]);
    CAreaRect cursor{};
    // The caret is a 2-pixel-wide bar on the line holding the cursor, or empty when the cursor is
    // hidden.
    if (w.cursorVisible)
        if (CTextLine* line = w.lineAtPosition(w.cursor)) cursor = CAreaRect{w.cursor.x, line->y, 2.0, line->height};
    setItemRect(mCursorItem, cursor);
    // Once any caret or selection rectangle has had a size, mSelectionVisible stays true; nothing
    // in this class sets it back to false.
    if (!mSelectionVisible) {
        const auto shown = [](const CAreaRect& r) { return r.width >= 1e-5 && r.height >= 1e-5; };
        mSelectionVisible = shown(cursor) || shown(w.selectionRects[0]) || shown(w.selectionRects[1]) ||
                            shown(w.selectionRects[2]);
    }
}

// --- drawing ---

const CColor* CTextView::slotColor(std::int32_t slot) {
    CViewColorTable* table = colorTable();
    if (table == nullptr || slot >= table->colorNames().count() || table->colorNames()[slot].isEmpty()) return nullptr;
    table->refresh();
    return table->getColor(slot);
}

bool CTextView::prepareDraw() {
    CTextWrapper& w = *mTextWrapper;
    // Replays a pointer position that removeHoveredParagraph stored in window coordinates, made
    // relative to the view, so the row now under the pointer is hovered.
    if (mPendingMouseX != 0.0 || mPendingMouseY != 0.0) {
        w.mouseMove(false, mPendingMouseX - lastTotalRect().x, mPendingMouseY - lastTotalRect().y);
        mPendingMouseX = mPendingMouseY = 0.0;
    }
    // The colours are cached here for paint and for the glyph choice below.
    mHoverColor = slotColor(kHoverSlot);
    mSelectColor = slotColor(kSelectSlot);
    mSelectTextColor = slotColor(kSelectTextSlot);
    for (int i = 0; i < 3; ++i) mTextColors[i] = slotColor(kTextSlot + i);
    mTextSelectionColor = slotColor(kTextSelectionSlot);
    w.updateLayout();

    const CAreaRect& total = lastTotalRect();
    const CAreaRect& clip = lastClipRect();
    const double top = clip.y - total.y, bottom = top + clip.height;
    const CArray<CTextWrapper::LineMapEntry>& map = w.lines();
    // Finds the visible lines: it skips lines whose successor starts at or above the clip top,
    // then counts lines starting above the clip bottom. With line tops 0, 20, 40, 60, top 25 and
    // bottom 55, first is 1 and count is 2.
    int first = 0;
    while (first + 1 < map.count() && map[first + 1].y <= top) ++first;
    int count = 0;
    while (first + count < map.count() && map[first + count].y < bottom) ++count;
    // There is one owned run per visible line; surplus runs are deleted and missing ones created.
    while (mGlyphRuns.count() > count) {
        delete mGlyphRuns[mGlyphRuns.count() - 1];
        mGlyphRuns.setCount(mGlyphRuns.count() - 1);
    }
    while (mGlyphRuns.count() < count) mGlyphRuns.add(new CTextLineDraw);

    const double totalY = roundHalfAway(total.y);
    const double clipRight = clip.x + clip.width;
    for (int l = 0; l < count; ++l) {
        const CTextLine& line = *map[first + l].line;
        const CTextParagraph& p = w.paragraph(line.paragraph);
        CTextLineDraw& run = *mGlyphRuns[l];
        run.top = map[first + l].y;
        run.hasRule = false;
        run.showArrow = false;
        const double opacity = p.disabled ? mDisabledParagraphOpacity : 1.0;
        const bool selected = line.paragraph == w.selectedParagraph;
        if (mSubListArrow != nullptr)
            if (CDynList* list = dynList()) run.showArrow = list->getSubListId(mDynListId, line.paragraph) != -1;
        // x is in window coordinates: the view's left edge, plus the line's offset, plus mShiftX.
        double x = total.x + line.x + mShiftX;
        int used = 0;
        bool visible = false;
        const CColor* arrowColor = nullptr;
        // Items are laid out until x passes the clip's right edge. Leading items that end left of
        // the clip are skipped, but a rule makes the line visible from its first item.
        for (int i = 0; i < line.items.count() && x < clipRight; ++i) {
            const CTextItem& item = line.items[i];
            if (item.isRule) run.hasRule = true;
            if (!visible) visible = item.isRule || x + item.width >= clip.x;
            if (visible) {
                if (used == run.items.count()) run.items.addNew();
                CTextItemDraw& d = run.items[used++];
                // left and right stay unsnapped so paint can cull items against the context; x and
                // y are snapped to whole pixels for drawing.
                d.left = x;
                d.right = x + item.width;
                d.x = snapToPixelInt(x);
                d.y = snapToPixelInt(item.offsetY + line.y + totalY + line.imageRaise);
                d.layerCount = item.image != nullptr ? std::min(item.image->layerCount(), CTextItemDraw::kMaxLayers) : 0;
                for (int k = 0; k < d.layerCount; ++k) {
                    CImageLayer* layer = item.image->layer(k);
                    const CColor* color = nullptr;
                    // In a selected paragraph, plain text and glyphs take the select-text colour.
                    // Items without a caption use the text colour at their index, clamped to 0..2.
                    // Captioned items look up their caption in the palette, with a "[n]" suffix
                    // when the layer has a colour index: caption "Warn" on layer index 2 looks up
                    // "Warn[2]".
                    if (selected && mSelectTextColor != nullptr && (item.plain || item.isGlyph)) {
                        color = mSelectTextColor;
                        arrowColor = color;
                    } else if (item.caption < 0) {
                        color = mTextColors[std::clamp(item.colorIndex, 0, 2)];
                        if (item.colorIndex == 0) arrowColor = color;
                    } else {
                        CString name = item.caption < p.captions.count() ? p.captions[item.caption] : CString();
                        const int n = layer->colorIndex();
                        if (n != 0) name = name + CString("[") + CString(n) + CString("]");
                        CViewColorTable* table = colorTable();
                        CDynamicPalette* palette = table != nullptr ? table->palette() : nullptr;
                        // When the table has no palette of its own, the root colours' palette is
                        // used.
                        if (palette == nullptr && table != nullptr && table->rootColors() != nullptr)
                            palette = table->rootColors()->palette();
                        color = palette != nullptr ? palette->getColor(name, 0.0) : nullptr;
                    }
                    // A layer with no colour gets no image draw, and paint skips null layers.
                    d.layers[k] = color != nullptr ? requestImageDraw(*this, layer, color, true, false, opacity) : nullptr;
                }
            }
            x += item.width;
            // Spaces on justified lines get extra width.
            if (item.isSpace) x += line.justifyExtra;
        }
        run.items.setCount(used);
        run.arrowDraw = nullptr;
        // The arrow sits against the view's right edge, centred on the line. It takes the colour
        // of the line's text (selected or index 0), or the hover colour when there is none.
        if (run.showArrow && mSubListArrow->layerCount() > 0) {
            CImageLayer* layer = mSubListArrow->layer(0);
            const double scale = textWindowScale() * layer->inverseScale();
            const double aw = std::trunc((layer->width() + layer->offsetX()) * scale);
            const double ah = std::trunc((layer->height() + layer->offsetY()) * scale);
            run.arrowX = snapToPixelInt(total.x + total.width - aw);
            run.arrowY = snapToPixelInt((line.height - ah) * 0.5 + line.y + totalY + line.imageRaise);
            const CColor* color = arrowColor != nullptr ? arrowColor : mHoverColor;
            if (color != nullptr) run.arrowDraw = requestImageDraw(*this, layer, color, true, false, 1.0);
        }
    }
    // The remove glyph is placed after the runs, so paint can keep text from being drawn under it.
    placeRemoveGlyph(true);
    return true;
}

// Places the glyph at the right end of the hovered row, using the selected row's draw item when
// that row is hovered. With row x 10, width 300, glyph width 16 and scale 1, x = 10 + 300 - 16 - 4
// = 290. With draw false only the rectangle is computed, for hit testing.
void CTextView::placeRemoveGlyph(bool draw) {
    CTextWrapper& w = *mTextWrapper;
    mRemoveGlyphDraw = nullptr;
    const std::int32_t hovered = w.hoverParagraph;
    if (mRemoveGlyph == nullptr || mRemoveGlyph->layerCount() == 0 || hovered < 0 || hovered >= w.paragraphCount()) {
        mRemoveGlyphRect = CPixelRect{};
        return;
    }
    const bool onSelected = hovered == w.selectedParagraph;
    const CPixelRect& row = drawItem(onSelected ? mSelectedItem : mHoverItem)->fullRect;
    CImageLayer* layer = mRemoveGlyph->layer(0);
    const double scale = textWindowScale();
    const double gw = std::trunc((layer->width() + layer->offsetX()) * scale * layer->inverseScale());
    const double gh = std::trunc((layer->height() + layer->offsetY()) * scale * layer->inverseScale());
    const CTextParagraph& p = w.paragraph(hovered);
    // The paragraph top is snapped to 1/128 of a pixel and then truncated, and the glyph is
    // centred on the paragraph's truncated height.
    const double top = std::trunc(roundHalfAway((p.top + lastTotalRect().y) * 128.0) / 128.0);
    mRemoveGlyphRect.x = static_cast<std::int32_t>(std::trunc(row.x + row.width - gw - 4.0 * scale));
    mRemoveGlyphRect.y = snapToPixelInt((std::trunc(p.height) - gh) * 0.5 + top);
    mRemoveGlyphRect.width = static_cast<std::int32_t>(gw);
    mRemoveGlyphRect.height = static_cast<std::int32_t>(gh);
    if (draw) {
        const CColor* color = onSelected ? mSelectTextColor : mTextColors[0];
        if (color != nullptr) mRemoveGlyphDraw = requestImageDraw(*this, layer, color, true, false, 1.0);
    }
}

void CTextView::updateRemoveGlyphHover(double x, double y) {
    if (mRemoveGlyph == nullptr) {
        mOverRemoveGlyph = mPressOnRemoveGlyph = false;
        return;
    }
    placeRemoveGlyph(false);
    const CPixelRect& g = mRemoveGlyphRect;
    const double px = roundHalfAway(x + lastTotalRect().x), py = roundHalfAway(y + lastTotalRect().y);
    // The hit area is widened on every side by round(4 * scale) pixels.
    const double m = roundHalfAway(4.0 * textWindowScale());
    const bool over = g.width > 0 && g.x - m <= px && px < g.x + g.width + m && g.y - m <= py && py < g.y + g.height + m;
    // Only a change of state redraws the hovered paragraph.
    if (over != mOverRemoveGlyph) {
        mOverRemoveGlyph = over;
        mTextWrapper->invalidateParagraph(mTextWrapper->hoverParagraph);
    }
}

// Draws in this order: the selected-row fill (not while disabled), the hover fill, the
// text-selection fill, the glyph runs with their arrows, the caret, and last the remove glyph.
void CTextView::paint(CSector& sector) {
    CPixelRect context;
    if (!drawItem(mContentItem)->intersectContext(sector, context)) return;
    const CTextWrapper& w = *mTextWrapper;
    if (w.selectedParagraph >= 0 && mSelectColor != nullptr && !isEffectivelyDisabled())
        fillDrawItem(*this, sector, mSelectedItem, *mSelectColor, 255);
    if (mHoverColor != nullptr) fillDrawItem(*this, sector, mHoverItem, *mHoverColor, 255);
    // The selected text lies on the selection colour, as a selected row does; the caret goes over
    // the text in the text's colour.
    if (mSelectionVisible && mTextSelectionColor != nullptr)
        for (std::int32_t item : mSelectionItems) fillDrawItem(*this, sector, item, *mTextSelectionColor, 255);

    const std::int32_t originX = sector.windowRect.x, originY = sector.windowRect.y;
    // t and b are the context's top and bottom in text coordinates, matching run.top, so the same
    // line-skipping rule as prepareDraw applies.
    const double t = originY + context.y - lastTotalRect().y;
    const double b = t + context.height;
    const double contextLeft = originX + context.x, contextRight = contextLeft + context.width;
    for (int l = 0; l < mGlyphRuns.count(); ++l) {
        const CTextLineDraw& run = *mGlyphRuns[l];
        if (l + 1 < mGlyphRuns.count() && mGlyphRuns[l + 1]->top <= t) continue;
        if (run.top >= b) break;
        for (int i = 0; i < run.items.count(); ++i) {
            const CTextItemDraw& d = run.items[i];
            // Items entirely left of the context are skipped, except on lines with a rule.
            if (contextLeft > d.right && !run.hasRule) continue;
            if (d.left >= contextRight) break;
            // Text under the remove glyph, or just left of it, gives way to the glyph.
            const CPixelRect& g = mRemoveGlyphRect;
            if (g.width > 0 && d.y > g.y && d.y < g.y + g.height && d.x > g.x - 16.0 * textWindowScale()) continue;
            for (int k = 0; k < d.layerCount; ++k)
                if (d.layers[k] != nullptr) sector.target->drawImage(*d.layers[k], d.x - originX, d.y - originY, context);
        }
        if (run.showArrow && run.arrowDraw != nullptr)
            sector.target->drawImage(*run.arrowDraw, run.arrowX - originX, run.arrowY - originY, context);
    }
    // The caret is drawn in the first text colour, only after updateDrawItems has once found a
    // caret or selection to show.
    if (mSelectionVisible && mTextColors[0] != nullptr) fillDrawItem(*this, sector, mCursorItem, *mTextColors[0], 255);
    if (mRemoveGlyphRect.width > 0 && mRemoveGlyphDraw != nullptr)
        sector.target->drawImage(*mRemoveGlyphDraw, mRemoveGlyphRect.x - originX, mRemoveGlyphRect.y - originY, context);
}

// The wrapper's layout lines follow any extra lines from the caller and are passed to the base
// dump.
CError* CTextView::dumpTree(CObject* object, std::int32_t level, const CStringList* extraLines) {
    CStringList lines;
    if (extraLines != nullptr) lines.assign(*extraLines);
    if (mTextWrapper) mTextWrapper->dumpLayout(lines);
    if (CError* err = CView::dumpTree(object, level, &lines)) return traceError(err, getFullName());
    return nullptr;
}

// --- focus and in-place editing ---

void CTextView::markAreaChanged() {
    // A report even when the rectangles stay: a requested edit box opens from it.
    if (area() != nullptr && area()->solver() != nullptr) area()->requestReport();
}

CObject* CTextView::windowObject() { return rootWindowObject(*this); }

// Updates the layout first, so the paragraph's top and height are current.
const CTextParagraph& CTextView::shownParagraph(std::int32_t index) {
    mTextWrapper->updateLayout();
    return mTextWrapper->paragraph(index);
}

// With check false, or no rename event set, the box is scheduled: openEditBox runs in the next
// handleViewAreaUpdate, which markAreaChanged brings about. Otherwise only the rename event runs
// on its target, and a missing target does nothing. Index -1 means the selected paragraph.
CError* CTextView::beginEditParagraph(std::int32_t index, bool check) {
    const CString event = getTextAttr("editbox-can-rename-event");
    if (!check || event.isEmpty()) {
        mPendingEditParagraph = index;
        mEditBoxPending = true;
        markAreaChanged();
        return nullptr;
    }
    CObject* target = findObject(getTextAttr("editbox-can-rename-target"));
    if (target == nullptr) return nullptr;
    if (CError* err = target->runEvent(event)) return traceError(err, getFullName());
    return nullptr;
}

// "editbox-hidden" fires even when no box was open, and its error is reported rather than
// returned.
void CTextView::closeEditBox() {
    if (!mEditBoxPath.isEmpty()) {
        if (CObject* box = findObject(mEditBoxPath)) {
            unlistenObject(mEditBoxPath + CString(".readout"), CString("editbox-text-changed"));
            box->releaseBridged();
        }
    }
    mEditBoxPath = CString();
    mEditedParagraph = -1;
    invalidate();
    reportError(fireEvent(CString("editbox-hidden"), false));
}

// The window handles the focus change; onKeyPress passes an empty view name when Enter is
// accepted.
CError* CTextView::changeKeyFocus(const CString& viewName, bool isTab) {
    CObject* window = windowObject();
    if (window == nullptr) return nullptr;
    CAttrMap args;
    putText(args, "key-focus-view", viewName);
    putInt(args, "is-tab", isTab ? 1 : 0);
    if (CError* err = window->runEvent(CString("change-key-focus"), &args)) return traceError(err, getFullName());
    return nullptr;
}

CError* CTextView::onFocus(CAttrMap& args) {
    mHasKeyFocus = true;
    // The text at focus time is kept for attrTitle's untyped check and for the restore on escape
    // in onBlur.
    mFocusText = shownParagraph(0).text;
    // The window's caret timer, a child of the root view's renderer.
    if (rootView() != nullptr)
        listenObject(rootView()->resolvePath(CString(".window-renderer.cursor-timer")), CString("tick"),
                     CString("cursor-timer"));
    if (CError* err = updateLayout()) return traceError(err, getFullName());
    // A Tab arrival selects all; only is-select-all-on-focus also reaches the wrapper's second
    // flag.
    const bool selectAll = mSelectAllOnFocus || argBool(args, "is-tab");
    mTextWrapper->showCursor(selectAll, mSelectAllOnFocus);
    updateDrawItems();
    CGlobalSettings* settings = mGlobalSettings.resolve();
    // The keyboard is deferred to the next area update, like the edit box.
    if (mVirtualKeyboardAllowed && settings != nullptr && settings->showVirtualKeyboard) {
        mVirtualKeyboardPending = true;
        guardFocusWhileTheKeyboardOpens(true);
        markAreaChanged();
    }
    if (CError* err = runCommand(CString("focus"), &args)) return traceError(err, getFullName());
    return nullptr;
}

CError* CTextView::onBlur() {
    // A keyboard that fails to close is reported after the blur has finished, so that the edit is
    // still committed or cancelled and the view does not keep a focus it lost.
    CError* keyboardError = nullptr;
    CGlobalSettings* settings = mGlobalSettings.resolve();
    if (mVirtualKeyboardAllowed && settings != nullptr && settings->showVirtualKeyboard) {
        keyboardError = runEvent(CString("popup-toggle"));
        if (keyboardError != nullptr) logError(keyboardError);
    }
    // An error from the blur steps replaces the keyboard error, which is then deleted so it is not
    // leaked.
    const auto finish = [&](CError* err) { delete keyboardError; return traceError(err, getFullName()); };
    mHasKeyFocus = false;
    CTextWrapper& w = *mTextWrapper;
    w.removeCursor();
    updateDrawItems();
    if (rootView() != nullptr)
        unlistenObject(rootView()->resolvePath(CString(".window-renderer.cursor-timer")), CString("tick"));
    // Escape is read from the wrapper before the blur command runs.
    const bool cancelled = w.escapePressed;
    if (CError* err = runCommand(CString("blur"), nullptr)) return finish(err);
    if (cancelled) {
        // A cancelled edit restores the text from focus time through the title attribute;
        // otherwise the change is announced.
        if (CError* err = setAttr(CString("title"), mFocusText, true)) return finish(err);
    } else {
        if (CError* err = notifyTextChanged()) return finish(err);
    }
    CAttrMap args;
    putText(args, "text", shownParagraph(0).text);
    putInt(args, "paragraph-index", getIntAttr("paragraph-index"));
    putInt(args, "is-cancelled", cancelled ? 1 : 0);
    // This is the event that openEditBox listens for on a box's readout. paragraph-index is the
    // value openEditBox passed in when it created the box.
    if (CError* err = fireEvent(CString("editbox-text-changed"), &args, false)) return finish(err);
    return keyboardError != nullptr ? traceError(keyboardError, getFullName()) : nullptr;
}

CError* CTextView::onEditboxTextChanged(CAttrMap& args) {
    // Set so the mouse release that ended the edit does not start another edit delay.
    mSkipEditDelay = true;
    closeEditBox();
    if (argBool(args, "is-cancelled")) return nullptr;
    CString text = argText(args, "text");
    // Empty text is replaced by editbox-empty-value before the comparison.
    if (text.isEmpty()) text = getTextAttr("editbox-empty-value");
    // Views that edit on a click or double-click hold one paragraph, so they always write to
    // paragraph 0. Lists take the index from the event.
    const std::int32_t p = mEditOnDblClick || mEditOnSingleClick ? 0 : argInt(args, "paragraph-index");
    if (text == shownParagraph(p).text) return nullptr;
    mTextWrapper->setParagraphText(p, text);
    if (CError* err = updateCompactSize()) return traceError(err, getFullName());
    if (CError* err = notifyTextChanged()) return traceError(err, getFullName());
    invalidate();
    if (CError* err = fireUpdateScroller()) return traceError(err, getFullName());
    CAttrMap changed;
    putInt(changed, "paragraph-index", p);
    if (CError* err = fireEvent(CString("paragraph-text-changed"), &changed, false)) return traceError(err, getFullName());
    return nullptr;
}

// Stops listening to the timer and releases it; it is safe to call when no timer is running.
void CTextView::cancelEditDelay() {
    if (mEditDelayTimer == nullptr) return;
    unlistenObject(mEditDelayTimer->getFullName(), CString("tick"));
    mEditDelayTimer->releaseBridged();
    mEditDelayTimer = nullptr;
}

CError* CTextView::onEditboxTimer() {
    // A tick that arrives after the timer was cancelled is ignored.
    if (mEditDelayTimer == nullptr) return nullptr;
    cancelEditDelay();
    if (CError* err = beginEditParagraph(-1, true)) return traceError(err, getFullName());
    return nullptr;
}

CError* CTextView::onCursorTimer() {
    mTextWrapper->blinkCursor();
    updateDrawItems();
    return nullptr;
}

CError* CTextView::openEditBox() {
    closeEditBox();
    CTextWrapper& w = *mTextWrapper;
    // A pending index of -1 edits the selected paragraph.
    const std::int32_t i = mPendingEditParagraph >= 0 ? mPendingEditParagraph : w.selectedParagraph;
    mScrollTarget = i;
    // Mode 0 scrolls even for the first paragraph, so the box never opens over a hidden row.
    if (CError* err = scrollParagraphIntoView(0.0)) return traceError(err, getFullName());
    mEditedParagraph = i;
    const CTextParagraph& p = shownParagraph(i);
    const double scale = textWindowScale();

    CAttrMap args;
    putText(args, "accept-chars", getTextAttr("accept-chars"));
    const CString keyboard = getTextAttr("virtual-keyboard-tag");
    putText(args, "virtual-keyboard-tag", keyboard.isEmpty() ? CString("ui:virtual-keyboard") : keyboard);
    putInt(args, "max-paragraph-length", mMaxParagraphLength);
    putInt(args, "paragraph-index", i);
    putText(args, "placement", getTextAttr("editbox-placement"));
    putText(args, "placement-match", getFullName());
    putText(args, "readout-placement", getTextAttr("editbox-readout-placement"));
    putText(args, "readout-placement-match", getFullName());
    putText(args, "tab-group", getTextAttr("tab-group"));
    const CString alignH = getTextAttr("editbox-text-alignment");
    putText(args, "text-alignment", alignH == CString("inherit") ? getTextAttr("text-alignment") : alignH);
    const CString alignV = getTextAttr("editbox-text-alignment-v");
    putText(args, "text-alignment-v", alignV == CString("inherit") ? getTextAttr("text-alignment-v") : alignV);
    putText(args, "temp-editbox-owner", getFullName());
    putText(args, "title", p.text);
    // The box is raised 10000 above this view's z-index so it draws on top.
    putInt(args, "z-index", getIntAttr("z-index") + 10000);
    const bool full = getBoolAttr("is-editbox-full");
    putText(args, "width", CString(full ? "100%" : "compact"));
    putText(args, "height", CString(full ? "100%" : "compact"));
    if (!full) {
        // Both in layout units, so that the box sits on its paragraph at every window scale.
        const double left = area() != nullptr ? area()->value(CViewArea::vInnerLeft) / scale : 0.0;
        // For example, an inner left of 12 at scale 1.5 and a paragraph top of 30 give "L8.0000
        // T20.0000".
        putText(args, "outer-border", CString("L") + fixed4(left) + CString(" T") + fixed4(p.top / scale));
    }
    CObject* box = nullptr;
    if (CError* err = createChild(box, getTextAttr("editbox-popup-tag"), CString("temp-editbox"), true, &args, nullptr))
        return traceError(err, getFullName());
    // When the popup tag creates nothing, the method returns without an error and without moving
    // the focus.
    if (box == nullptr) return nullptr;
    mEditBoxPath = box->getFullName();
    const CString field = mEditBoxPath + CString(".readout");
    listenObject(field, CString("editbox-text-changed"), CString("editbox-text-changed"));
    if (CError* err = changeKeyFocus(field, true)) return traceError(err, getFullName());
    // Clears the hover, since the box now covers the row.
    w.mouseMove(false, -1.0, -1.0);
    invalidate();
    if (CError* err = fireEvent(CString("editbox-shown"), false)) return traceError(err, getFullName());
    return nullptr;
}

CError* CTextView::openVirtualKeyboard() { return tal::openVirtualKeyboard(*this, windowObject()); }

CError* CTextView::onVirtualKeyboardPress(CAttrMap& args) {
    const CString key = argText(args, "key");
    if (key.isEmpty()) return nullptr;
    CObject* caps = findObject(argText(args, "caps-button"));
    const bool active = caps != nullptr && caps->getBoolAttr("is-active");
    std::int32_t code = -1;
    // Named keys map to the wrapper's key codes. Any other key sends its first character,
    // lowercased unless caps is active: "Q" sends 'q' when caps is off.
    if (key == CString("OK")) code = CTextWrapper::kKeyReturn;
    else if (key == CString("Cancel")) code = CTextWrapper::kKeyEscape;
    else if (key == CString("Bkspace")) code = CTextWrapper::kKeyBackspace;
    else if (key == CString("Tab")) code = CTextWrapper::kKeyTab;
    else if (key == CString("CAPS")) {
        // CAPS toggles the caps button and sends no key; without a button the code stays -1 and -1
        // is sent.
        if (caps != nullptr) {
            if (CError* err = caps->setIntAttr(CString("is-active"), active ? 0 : 1, true)) return traceError(err, getFullName());
            return nullptr;
        }
    } else {
        code = static_cast<std::int32_t>(key.charAt(0));
        if (!active && code >= 'A' && code <= 'Z') code += 'a' - 'A';
    }
    CAttrMap press;
    putInt(press, "keycode", code);
    press.findOrAdd("is-ctrl")->value.setBool(false);
    press.findOrAdd("is-shift")->value.setBool(false);
    // The press goes through this view's own key-press event, the same path as a real key.
    if (CError* err = runEvent(CString("key-press"), &press)) return traceError(err, getFullName());
    return nullptr;
}

// --- keys and mouse ---

CError* CTextView::onKeyPress(CAttrMap& args) {
    const std::int32_t key = argInt(args, "keycode");
    const bool ctrl = argBool(args, "is-ctrl"), shift = argBool(args, "is-shift");
    // With is-accept-enter, Return gives up the focus through an empty view name instead of
    // reaching the wrapper.
    if (key == CTextWrapper::kKeyReturn && mAcceptEnter) {
        if (CError* err = changeKeyFocus(CString(), false)) return traceError(err, getFullName());
        return nullptr;
    }
    // Tab without Ctrl moves through the tab group, backwards when Shift is held.
    if (key == CTextWrapper::kKeyTab && !ctrl) {
        if (CError* err = moveInTabGroup(shift)) return traceError(err, getFullName());
        return nullptr;
    }
    bool endEdit = false;
    mTextWrapper->keyPress(key, ctrl, shift, endEdit);
    updateDrawItems();
    if (CError* err = updateCompactSize()) return traceError(err, getFullName());
    // When the wrapper reports the edit ended, the focus guard taken in onFocus is released before
    // the window focus is dropped.
    if (endEdit) {
        guardFocusWhileTheKeyboardOpens(false);
        if (CError* err = dropWindowFocus()) return traceError(err, getFullName());
    }
    return nullptr;
}

CError* CTextView::moveInTabGroup(bool backwards) {
    // An edit box created by openEditBox carries temp-editbox-owner, so it moves through the
    // owner's tab group.
    CTextView* owner = dynamic_cast<CTextView*>(findObject(getTextAttr("temp-editbox-owner")));
    if (owner == nullptr) owner = this;
    if (owner->rootView() == nullptr || owner->mTabGroup.isEmpty()) return nullptr;
    auto* list = dynamic_cast<CValueList*>(owner->rootView()->findObject(owner->mTabGroup));
    if (list == nullptr || list->itemCount() < 2) return nullptr;
    const int count = list->itemCount();
    int i = list->itemTexts().indexOf(owner->getFullName());
    if (i < 0) return nullptr;
    CView* target = nullptr;
    // Walks the ring at most twice over, wrapping at both ends: with 4 entries, forward from 3
    // goes to 0. It skips this view and the owner, hidden views, and views that are themselves
    // disabled or have a disabled ancestor.
    for (int step = 0; step < 2 * count && target == nullptr; ++step) {
        i = backwards ? (i == 0 ? count - 1 : i - 1) : (i + 1 == count ? 0 : i + 1);
        auto* view = dynamic_cast<CView*>(findObject(list->itemText(i)));
        if (view == nullptr || view == owner || view == this) continue;
        if (view->area() != nullptr && !view->area()->isVisible()) continue;
        bool disabled = false;
        for (CView* v = view; v != nullptr && !disabled; v = v->parentView()) disabled = v->getIntAttr("is-disabled") != 0;
        if (!disabled) target = view;
    }
    if (target == nullptr) return nullptr;
    auto* text = dynamic_cast<CTextView*>(target);
    // A target that edits on click opens its edit box on paragraph 0 instead of taking the focus.
    if (text != nullptr && (text->mEditOnDblClick || text->mEditOnSingleClick)) {
        if (CError* err = text->beginEditParagraph(0, true)) return traceError(err, getFullName());
        return nullptr;
    }
    if (CError* err = changeKeyFocus(target->getFullName(), true)) return traceError(err, getFullName());
    return nullptr;
}

CError* CTextView::onMouseEnter() {
    if (CError* err = CView::onMouseEnter()) return traceError(err, getFullName());
    return nullptr;
}

CError* CTextView::onMouseExit() {
    if (CError* err = CView::onMouseExit()) return traceError(err, getFullName());
    // Leaving the view clears the hover; -1,-1 lies outside any line.
    mTextWrapper->mouseMove(false, -1.0, -1.0);
    updateDrawItems();
    return nullptr;
}

CError* CTextView::onMouseTopExit() {
    mTextWrapper->mouseMove(false, -1.0, -1.0);
    updateDrawItems();
    return nullptr;
}

// The pointer's position in the text: the event gives it relative to the visible (clipped) part of
// the view, the text lies in the whole view, which a scrolled list moves up past its clip.
void CTextView::textPoint(CAttrMap& args, double& x, double& y) const {
    x = argReal(args, "x") + lastClipRect().x - lastTotalRect().x;
    // Example: a list scrolled by 50 has total.y = clip.y - 50, so an event at y 10 maps to text y
    // 60.
    y = argReal(args, "y") + lastClipRect().y - lastTotalRect().y;
}

CError* CTextView::onMouseMove(CAttrMap& args) {
    // A real move replaces any replay that removeHoveredParagraph stored.
    mPendingMouseX = mPendingMouseY = 0.0;
    CTextWrapper& w = *mTextWrapper;
    w.updateLayout();
    const std::int32_t before = w.hoverParagraph;
    double x = 0.0, y = 0.0;
    textPoint(args, x, y);
    // The wrapper drags a selection only while the left button is down after a press in this view.
    w.mouseMove(mPressed && argBool(args, "is-button-l"), x, y);
    updateDrawItems();
    // A change of hovered row restarts the window's auto-click.
    if (w.hoverParagraph != before)
        if (CObject* window = windowObject())
            if (CError* err = window->runEvent(CString("reset-auto-click"))) return traceError(err, getFullName());
    updateRemoveGlyphHover(x, y);
    if (CError* err = CView::onMouseMove(args)) return traceError(err, getFullName());
    return nullptr;
}

CError* CTextView::onMousePress(CAttrMap& args) {
    CTextWrapper& w = *mTextWrapper;
    bool dbl = argBool(args, "is-double-click");
    double x = 0.0, y = 0.0;
    textPoint(args, x, y);
    w.updateLayout();
    updateRemoveGlyphHover(x, y);
    // A double-click on the remove glyph or on a disabled paragraph is demoted to a single click,
    // and this is written back into args so the base handler sees it too.
    if (dbl && (mOverRemoveGlyph || w.isParagraphDisabledAtY(x, y))) {
        args.findOrAdd("is-double-click")->value.setBool(false);
        dbl = false;
    }
    mPressed = true;
    // A press on the glyph is not passed to the wrapper or the base handler; the release does the
    // removal.
    if (mOverRemoveGlyph) {
        mPressOnRemoveGlyph = true;
        w.invalidateParagraph(w.hoverParagraph);
        return nullptr;
    }
    if (w.isReadOnly) {
        // Read-only views may open the edit box instead. A double-click that opens no box fires
        // "paragraph-dbl-clicked" and suppresses the edit delay on release.
        if ((!dbl && mEditOnSingleClick) || (dbl && mEditOnDblClick)) {
            if (CError* err = beginEditParagraph(0, true)) return traceError(err, getFullName());
        } else if (dbl) {
            mSkipEditDelay = true;
            if (w.selectedParagraph >= 0)
                if (CError* err = fireEvent(CString("paragraph-dbl-clicked"), false)) return traceError(err, getFullName());
        }
    }
    w.mouseDown(dbl, x, y);
    updateDrawItems();
    if (CError* err = CView::onMousePress(args)) return traceError(err, getFullName());
    return nullptr;
}

CError* CTextView::removeHoveredParagraph(double x, double y) {
    CTextWrapper& w = *mTextWrapper;
    CValueList* list = valueList();
    const std::int32_t l = w.hoverParagraph;
    // The hovered index may be stale after a text change: act only on a paragraph and an item that
    // both exist.
    if (list == nullptr || l < 0 || l >= w.paragraphCount() || l >= list->itemCount()) return nullptr;
    CViewArea* a = area();
    const bool scrollable = a != nullptr && a->isScrollable();
    w.updateLayout();
    // The scroll position is kept in pixels (offset times text height), so removing a row does not
    // change what is seen above it.
    const double kept = scrollable ? getDoubleAttr("offset-y") * w.textHeight : 0.0;
    CStringList items(list->itemTexts());
    items.remove(l);
    // The selection follows its paragraph: it is cleared if that paragraph is removed and shifted
    // up if it lies below. With selected 5 and removed 2, it becomes 4.
    const std::int32_t selected = w.selectedParagraph;
    if (selected == l) w.setSelectedParagraph(-1);
    w.removeParagraph(l);
    if (selected > l) w.setSelectedParagraph(selected - 1);
    w.hoverParagraph = -1;
    // The value list is updated after the wrapper.
    if (CError* err = list->setItems(items)) return traceError(err, getFullName());
    w.updateLayout();
    // Without text height (no font) there is no place to keep.
    if (w.textHeight > 0.0) {
        const double ratio = scrollable ? getDoubleAttr("ratio-y") : 1.0;
        const double offset = std::clamp(kept / w.textHeight, 0.0, std::max(0.0, 1.0 - ratio));
        if (CError* err = setDoubleAttr(CString("offset-y"), offset, true)) return traceError(err, getFullName());
    }
    if (CError* err = fireUpdateScroller()) return traceError(err, getFullName());
    // Stored in window coordinates for prepareDraw to replay, so the row that moves under the
    // pointer becomes hovered.
    mPendingMouseX = x + lastTotalRect().x;
    mPendingMouseY = y + lastTotalRect().y;
    updateDrawItems();
    return nullptr;
}

CError* CTextView::onMouseRelease(CAttrMap& args) {
    mPressed = false;
    const bool onGlyph = mPressOnRemoveGlyph;
    mPressOnRemoveGlyph = false;
    CTextWrapper& w = *mTextWrapper;
    double x = 0.0, y = 0.0;
    textPoint(args, x, y);
    w.updateLayout();
    // A release off the lines or on a disabled paragraph returns early, and the base release
    // handler is then skipped as well.
    if (w.findLineAtY(false, y) == nullptr || w.isParagraphDisabledAtY(x, y)) return nullptr;
    if (onGlyph) {
        if (CError* err = removeHoveredParagraph(x, y)) return traceError(err, getFullName());
        return nullptr;
    }
    const std::int32_t before = w.selectedParagraph;
    w.selectParagraphAtY(x, y);
    const std::int32_t k = w.selectedParagraph;
    // A reclick is a release on the already-selected, enabled paragraph.
    const bool reclick = k == before && k >= 0 && w.hoverParagraph >= 0 && w.hoverParagraph < w.paragraphCount() &&
                         !w.paragraph(w.hoverParagraph).disabled;
    updateDrawItems();
    // With do-send-same-result, a reclick also reports the selection.
    if (k != before || mSendSameResult) {
        if (CError* err = fireEvent(CString("selected-paragraph-changed"), false)) return traceError(err, getFullName());
        closeEditBox();
        CObject* target = findObject(getTextAttr("result-target"));
        bool opened = false;
        // An entry with a sub-list opens it in place of the result.
        if (CError* err = openSubListPopup(k, opened)) return traceError(err, getFullName());
        if (!opened && target != nullptr) {
            const CString indexAttr = getTextAttr("result-target-index-attr");
            if (!indexAttr.isEmpty())
                if (CError* err = target->setIntAttr(indexAttr, k, true)) return traceError(err, getFullName());
            const CString redirect = getTextAttr("result-target-redirect-attr");
            // The redirect attribute names an attribute on the target whose text is the receiver's
            // path. openSubListPopup sets it to "original-opener", so choices in nested lists
            // reach the first opener.
            CAttrValue* receiverPath = redirect.isEmpty() ? nullptr : target->attrs().findValue(redirect);
            CObject* receiver = receiverPath != nullptr ? target->findObject(receiverPath->asText()) : nullptr;
            if (receiver != nullptr) {
                CAttrMap result;
                CDynList* list = dynList();
                if (list != nullptr)
                    if (CError* err = list->getItemAttrs(mDynListId, k, result)) return traceError(err, getFullName());
                putInt(result, "list-id", list != nullptr ? mDynListId : -1);
                putInt(result, "index", k);
                // The result carries the raw source text, separator part included, when there is
                // one, and otherwise the shown paragraph text.
                putText(result, "text", k >= 0 && k < mSourceItems.count() ? mSourceItems[k] : w.paragraph(k).text);
                putText(result, "source-popup", rootView() != nullptr ? rootView()->getFullName() : CString());
                if (CError* err = receiver->runEvent(CString("popup-result"), &result)) return traceError(err, getFullName());
            }
        }
    }
    // With is-selected-paragraph-click-cancels, a reclick closes the window unless the entry opens
    // a sub-list.
    if (reclick && getBoolAttr("is-selected-paragraph-click-cancels")) {
        CDynList* list = dynList();
        if (list == nullptr || list->getSubListId(mDynListId, k) == -1)
            if (CError* err = runEvent(CString("close-window"))) return traceError(err, getFullName());
    }
    cancelEditDelay();
    if (mSkipEditDelay) {
        mSkipEditDelay = false;
    } else if (reclick && mEditOnClick) {
        CAttrMap timerAttrs;
        putReal(timerAttrs, "interval", getDoubleAttr("paragraph-click-edit-delay"));
        CObject* timer = nullptr;
        if (CError* err = createChild(timer, getTextAttr("interval-timer-tag"), CString("editbox-timer"), true,
                                      &timerAttrs, nullptr))
            return traceError(err, getFullName());
        mEditDelayTimer = timer;
        if (timer != nullptr) listenObject(timer->getFullName(), CString("tick"), CString("editbox-timer"));
    }
    if (CError* err = CView::onMouseRelease(args)) return traceError(err, getFullName());
    return nullptr;
}

CError* CTextView::onMouseReleaseR(CAttrMap& args) {
    // With is-right-click-selects, a right release selects as a left release does, before the base
    // handler runs.
    if (getBoolAttr("is-right-click-selects"))
        if (CError* err = onMouseRelease(args)) return traceError(err, getFullName());
    if (CError* err = CView::onMouseReleaseR(args)) return traceError(err, getFullName());
    return nullptr;
}

CError* CTextView::onMouseWheel(CAttrMap& args) {
    if (CError* err = dropWindowFocus()) return traceError(err, getFullName());
    if (CError* err = CView::onMouseWheel(args)) return traceError(err, getFullName());
    // A scrollable view scrolls through its scroller bar, then re-hovers the paragraph now under
    // the pointer; the selection stays.
    if (!getBoolAttr("is-scrollable") || mTextWrapper == nullptr) return nullptr;
    if (CError* err = forwardMouseWheel(args)) return traceError(err, getFullName());
    if (CError* err = updateLayout()) return traceError(err, getFullName());
    double mouse[2];
    if (getMousePosition(mouse, false, true)) {
        mTextWrapper->mouseMove(false, mouse[0], mouse[1]);
        updateDrawItems();
    }
    return nullptr;
}

CError* CTextView::onAutoClick(CAttrMap& args) {
    CTextWrapper& w = *mTextWrapper;
    const std::int32_t before = w.selectedParagraph;
    double x = 0.0, y = 0.0;
    textPoint(args, x, y);
    // An entry without a list behind it only closes a list open beside another entry: it is not
    // selected, so that a click on it still chooses it (a click on the selected entry cancels).
    const CTextLine* line = w.findLineAtY(false, y);
    if (CDynList* list = dynList(); line != nullptr && list != nullptr &&
                                    list->getSubListId(mDynListId, line->paragraph) == -1)
        return traceError(runEvent(CString("popup-toggle")), getFullName());
    w.selectParagraphAtY(x, y);
    updateDrawItems();
    if (w.selectedParagraph == before) return nullptr;
    bool opened = false;
    if (CError* err = openSubListPopup(w.selectedParagraph, opened)) return traceError(err, getFullName());
    return nullptr;
}

CError* CTextView::openSubListPopup(std::int32_t item, bool& opened) {
    // The first popup-toggle runs without arguments before the sub-list check. The check reads the
    // selected paragraph; both callers pass that index as item.
    opened = false;
    CDynList* list = dynList();
    if (list == nullptr) return nullptr;
    if (CError* err = runEvent(CString("popup-toggle"))) return traceError(err, getFullName());
    if (list->getSubListId(mDynListId, mTextWrapper->selectedParagraph) == -1) return nullptr;
    opened = true;
    CAttrMap args;
    putText(args, "popup-tag", CString("ui:window-app-popup-list"));
    putInt(args, "is-local-popup", 1);
    putInt(args, "is-popup-window", 0);
    putInt(args, "is-same-width", 0);
    putText(args, "original-opener", CString("{original-opener}"));
    // The popup's list view reads these as dynamic-list-parent-id and parent-item in initChilds,
    // and so shows the sub-list.
    putInt(args, "popup-dynamic-list-parent-id", mDynListId);
    putInt(args, "popup-dynamic-list-parent-item", item);
    putText(args, "popup-inner-border", CString("LR6"));
    putText(args, "popup-result-target-redirect-attr", CString("original-opener"));
    putText(args, "popup-text-alignment", CString("left"));
    putInt(args, "shift-x", -5);
    // The popup is offset down to the paragraph's top, in layout units.
    putReal(args, "shift-y", shownParagraph(item).top / textWindowScale());
    putText(args, "window-alignment", CString("right"));
    if (CError* err = runEvent(CString("popup-toggle"), &args)) return traceError(err, getFullName());
    return nullptr;
}

// --- wrapper host ---

double CTextView::textWindowScale() const {
    // A missing area or a non-positive scale counts as 1, so the divisions by the scale elsewhere
    // never divide by zero.
    const double scale = area() != nullptr ? area()->windowScale() : 1.0;
    return scale > 0.0 ? scale : 1.0;
}

void CTextView::textUpdateRect(const CAreaRect& rect) {
    // The wrapper gives the rectangle in text coordinates; it is shifted into window coordinates
    // before the sectors are invalidated.
    CAreaRect r = rect;
    r.x += lastTotalRect().x;
    r.y += lastTotalRect().y;
    invalidateSectors(r, this);
    updateDrawItems();
}

void CTextView::textRedraw() { invalidate(); }

void CTextView::textLayoutChanged() { requestContent(); }

CString CTextView::getClipboardText() {
    CString text;
    ::tal::getClipboardText(text);
    return text;
}

void CTextView::setClipboardText(const CString& text) { ::tal::setClipboardText(text); }

} // namespace tal
