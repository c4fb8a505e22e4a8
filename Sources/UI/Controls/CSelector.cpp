/*
 * Builds a row of buttons from a title list, or from a fixed count, and tracks which button is
 * active. A title may carry a key after the last separator. The part before the separator is
 * shown, and the part after it is compared when the row is rebuilt. After a rebuild the active
 * index is kept only if the button at that index still has the same key; otherwise the selection
 * falls back to the first button. Each button gets a params child holding its index, plus view
 * commands that forward its mouse events to this selector's events, where a release selects that
 * index.
 */
#include "UI/Controls/CSelector.h"

#include "Core/AttrArgs.h"
#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CStringList.h"
#include "Core/NumberText.h"
#include "UI/CValueList.h"
#include "UI/SchemeThunks.h"

#include <iterator>

namespace tal {

namespace {

// Links one button event to one selector event: name is the command child's name, onEvent is the
// event the button raises, and runEvent is the selector event it triggers.
struct CGeneratedCommand {
    const char* name;
    const char* onEvent;
    const char* runEvent;
};

// The view commands that wire each button back to the selector, in creation order.
const CGeneratedCommand kCommands[] = {
    {"cmd-release", "mouse-release", "button-released"},
    {"cmd-cancel", "mouse-cancel-r", "button-cancelled-r"},
    {"cmd-press-r", "mouse-press-r", "button-pressed-r"},
    {"cmd-release-r", "mouse-release-r", "button-released-r"},
    {"cmd-enter", "mouse-enter", "button-enter"},
    {"cmd-exit", "mouse-exit", "button-exit"},
    {"cmd-xbutton", "mouse-xbutton-release", "button-xbutton"},
};

} // namespace

// Registers the active-button attribute, one args event for each forwarded button event, and the
// plain rebuild-buttons event that the title list's values-changed notification is routed to.
void CSelector::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    addValueAttrOf<CSelector, &CSelector::attrActiveButton>(scheme, "active-button");
    addArgsEventOf<CSelector, &CSelector::onButtonReleased>(scheme, "button-released");
    addArgsEventOf<CSelector, &CSelector::onButtonEnter>(scheme, "button-enter");
    addArgsEventOf<CSelector, &CSelector::onButtonExit>(scheme, "button-exit");
    addArgsEventOf<CSelector, &CSelector::onButtonCancelledR>(scheme, "button-cancelled-r");
    addArgsEventOf<CSelector, &CSelector::onButtonPressedR>(scheme, "button-pressed-r");
    addArgsEventOf<CSelector, &CSelector::onButtonReleasedR>(scheme, "button-released-r");
    addArgsEventOf<CSelector, &CSelector::onButtonXbutton>(scheme, "button-xbutton");
    addPlainEventOf<CSelector, &CSelector::onRebuildButtons>(scheme, "rebuild-buttons");
}

CSelector::~CSelector() { mTitleList.reset(); }

CError* CSelector::initChilds() {
    if (CError* error = CView::initChilds())
        return traceError(error, getFullName());
    // The separator is read before the title list is bound and the buttons are built, because both
    // the shown title and the key are split on it.
    mSeparator = getTextAttr("separator-char");
    mTitleList.init(this, CString(), CString(), this, CString("button-title-list"));
    // Every change to the list's values fires rebuild-buttons on this selector, which rebuilds the
    // whole row.
    mTitleList.listenEvent(CString("values-changed"), CString("rebuild-buttons"));
    if (CError* error = rebuildButtons())
        return traceError(error, getFullName());
    // This is applied last, once the buttons exist, because setActiveButton only touches buttons
    // already in mButtons.
    return traceError(setActiveButton(getIntAttr("active-button"), false), getFullName());
}

// Returns the text after the last separator, or the whole title when no separator is set or none
// is found; with separator ";", the key of "Large;L" is "L".
CString CSelector::keyOf(const CString& title) const {
    const int at = mSeparator.isEmpty() ? -1 : title.findLast(mSeparator);
    return at < 0 ? title : CString(title, at + mSeparator.length(), -1);
}

CError* CSelector::rebuildButtons() {
    // Holds the title of the active button before the rebuild, so checkActiveTitle can tell
    // whether the same entry is still there.
    CString previousTitle;
    for (std::int32_t i = 0; i < mButtons.count(); ++i) {
        CObject* old = mButtons[i];
        if (i == mActiveIndex)
            previousTitle = old->getTextAttr("real-title");
        // Old buttons are hidden and released before the list is cleared. mActiveIndex is left
        // unchanged, so the new buttons start with the same index active.
        if (CError* error = old->setIntAttr(CString("is-hidden"), 1, true))
            return traceError(error, getFullName());
        old->releaseBridged();
    }
    mButtons.clear();

    // A resolved title list overrides button-count and gives one button per item. Without a list,
    // button-count buttons are made and each is titled "?".
    std::int32_t count = getIntAttr("button-count");
    CStringList titles;
    if (CValueList* list = mTitleList.resolve()) {
        for (int i = 0; i < list->itemCount(); ++i)
            titles.add(list->itemText(i));
        count = titles.count();
    }
    // One attribute map is reused for every button, so per-button entries overwrite the previous
    // button's values; optional entries are added only when their attribute is non-empty.
    CAttrMap attrs;
    if (const CString& border = getTextAttr("button-inner-border"); !border.isEmpty())
        putText(attrs, "inner-border", border);
    attrs.findOrAdd("is-right-click-allowed")->value.setInt(getBoolAttr("is-right-click-allowed") ? 1 : 0);
    putText(attrs, "placement", CString("left"));
    putText(attrs, "width", getTextAttr("button-width"));
    if (const CString& height = getTextAttr("button-height"); !height.isEmpty())
        putText(attrs, "height", height);
    if (const CString& color = getTextAttr("button-color"); !color.isEmpty())
        putText(attrs, "color", color);
    const CString tag = getTextAttr("button-tag");
    const CString paramsTag = getTextAttr("run-event-params-tag");
    const CString paramTag = getTextAttr("param-data-tag");
    const CString commandTag = getTextAttr("view-command-tag");

    for (std::int32_t i = 0; i < count; ++i) {
        attrs.findOrAdd("is-active")->value.setInt(i == mActiveIndex ? 1 : 0);
        if (i < titles.count()) {
            const CString& title = titles[i];
            // The shown title is the part before the last separator, so "Large;L" shows "Large".
            // real-title keeps the whole text for the later key check.
            const int at = mSeparator.isEmpty() ? -1 : title.findLast(mSeparator);
            putText(attrs, "real-title", title);
            putText(attrs, "title", at < 0 ? title : CString(title, 0, at));
        } else {
            putText(attrs, "real-title", CString("?"));
            putText(attrs, "title", CString("?"));
        }
        CObject* button = nullptr;
        // Buttons are named button0, button1 and so on, after their index.
        if (CError* error = createChild(button, tag, CString("button") + CString(int(i)), true, &attrs, nullptr))
            return traceError(error, getFullName());
        CObject* holder = nullptr;
        if (CError* error = button->createChild(holder, paramsTag, CString("run-event-params"), true, nullptr, nullptr))
            return traceError(error, getFullName());
        // The param child sets attribute index to i; the commands pass its holder as
        // run-event-params, so onButtonReleased learns which button fired.
        CAttrMap paramAttrs;
        putText(paramAttrs, "attr", CString("index"));
        paramAttrs.findOrAdd("value")->value.setInt(i);
        CObject* param = nullptr;
        if (CError* error = holder->createChild(param, paramTag, CString("param"), true, &paramAttrs, nullptr))
            return traceError(error, getFullName());
        // A fresh command map is made per button; on-event and run-event are overwritten for each
        // command.
        CAttrMap command;
        putText(command, "run-event-target", getFullName());
        putText(command, "run-event-params", holder->getFullName());
        for (const CGeneratedCommand& generated : kCommands) {
            putText(command, "on-event", CString(generated.onEvent));
            putText(command, "run-event", CString(generated.runEvent));
            // Only the last entry forwards the xbutton parameter. This works because it is added
            // after all other commands and the map is not reused. Moving that entry off the end of
            // kCommands would leak the parameter into every command after it.
            if (&generated == &kCommands[std::size(kCommands) - 1])
                putText(command, "run-event-forward-params", CString("xbutton"));
            CObject* made = nullptr;
            if (CError* error = button->createChild(made, commandTag, CString(generated.name), true, &command, nullptr))
                return traceError(error, getFullName());
        }
        mButtons.add(button);
    }
    if (CError* error = updateLayout())
        return traceError(error, getFullName());
    if (CError* error = refreshActiveButton())
        return traceError(error, getFullName());
    // Resets the selection to the first button when the active entry's key changed or the entry
    // fell off the row.
    return traceError(checkActiveTitle(previousTitle), getFullName());
}

// Sets is-active to 1 on the button at index and to 0 on all others. mActiveIndex becomes index
// only if a button with that index exists, and -1 otherwise. An index equal to the current one
// returns at once without touching any button.
CError* CSelector::setActiveButton(std::int32_t index, bool) {
    if (index == mActiveIndex)
        return nullptr;
    mActiveIndex = -1;
    for (std::int32_t i = 0; i < mButtons.count(); ++i) {
        if (i == index)
            mActiveIndex = i;
        if (CError* error = mButtons[i]->setIntAttr(CString("is-active"), i == index ? 1 : 0, true))
            return traceError(error, getFullName());
    }
    return nullptr;
}

CError* CSelector::refreshActiveButton() { return traceError(setActiveButton(mActiveIndex, false), getFullName()); }

CError* CSelector::checkActiveTitle(const CString& previousTitle) {
    // Does nothing when no button was active or the old title was empty.
    if (mActiveIndex < 0 || previousTitle.isEmpty())
        return nullptr;
    // An active entry that the shrunk row no longer has counts as changed, as a changed key does.
    const bool gone = mActiveIndex >= mButtons.count();
    if (!gone && keyOf(previousTitle) == keyOf(mButtons[mActiveIndex]->getTextAttr("real-title")))
        return nullptr;
    // -2 differs from 0, so the following setActiveButton(0) skips its early return and rewrites
    // every button's is-active; with no buttons, it leaves mActiveIndex at -1.
    mActiveIndex = -2;
    return traceError(setActiveButton(0, false), getFullName());
}

CError* CSelector::attrActiveButton(CAttrValue& value) {
    // A value that does not convert to an integer selects index 0.
    const std::int32_t index = value.convert(CAttrValue::kInt) ? value.asInt() : 0;
    return setActiveButton(index, false);
}

CError* CSelector::onButtonReleased(CAttrMap& args) {
    CAttrValue* value = args.findValue("index");
    // A missing or unparsable index gives -1, which clears is-active on every button.
    const std::int32_t index = value != nullptr ? parseInt(value->asText(), -1) : -1;
    return setActiveButton(index, true);
}

// The remaining forwarded events are accepted without any action.
CError* CSelector::onButtonEnter(CAttrMap&) { return nullptr; }
CError* CSelector::onButtonExit(CAttrMap&) { return nullptr; }
CError* CSelector::onButtonCancelledR(CAttrMap&) { return nullptr; }
CError* CSelector::onButtonPressedR(CAttrMap&) { return nullptr; }
CError* CSelector::onButtonReleasedR(CAttrMap&) { return nullptr; }
CError* CSelector::onButtonXbutton(CAttrMap&) { return nullptr; }
CError* CSelector::onRebuildButtons() { return rebuildButtons(); }

} // namespace tal
