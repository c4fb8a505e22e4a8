/*
 * Builds one child view per element of a multi-element value parameter and keeps each child's
 * title, value index, value title and "error" state in step with that parameter and its list of
 * choices. The element count comes from the title list, the count parameter or the "object-count"
 * attribute, and setObjectCount creates children from the "object-tag" template or hides and
 * releases the surplus ones. Changes to the registered count, selection and value parameters, to
 * the disabled state and to either list all lead to setObjectCount or updateValues. A popup choice
 * or a default toggle writes back into the value parameter inside one edit. setObjectCount relies
 * on the tag that init reads.
 */
#include "UI/CControlArray.h"

#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CObjectLookups.h"
#include "Core/CStringList.h"
#include "Core/Log.h"
#include "Core/Numeric.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "UI/CDynListObject.h"
#include "UI/CDynListValueList.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/SchemeThunks.h"

#include <cmath>
#include <string>

namespace tal {

namespace {

// Builds a value with only component 0 set to x and stores it as the plain value of the given
// element.
void writePlain(CUIParam* param, std::int32_t element, double x) {
    CUIParamValue value;
    value[0] = x;
    param->setPlainValue(element, -1, value);
}

// Element 0 of a count or index parameter, rounded.
std::int32_t roundedFirst(CUIParam* param) { return roundHalfAwayToInt(firstPlainComponent(param, 0)); }

} // namespace

CObject* CControlArray::create() { return new CControlArray(); }

// Registers two attribute handlers and four events on top of CView's scheme; markup reaches them
// by these names.
void CControlArray::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    addAttrOf<CControlArray, &CControlArray::attrElement>(scheme, "element");
    addAttrOf<CControlArray, &CControlArray::attrSelectedObject>(scheme, "selected-object");
    addPlainEventOf<CControlArray, &CControlArray::onObjectTitleListUpdate>(scheme, "object-title-list-update");
    addPlainEventOf<CControlArray, &CControlArray::onObjectValueListUpdate>(scheme, "object-value-list-update");
    addArgsEventOf<CControlArray, &CControlArray::onSetObjectValueByString>(scheme, "set-object-value-by-string");
    addArgsEventOf<CControlArray, &CControlArray::onToggleDefaultValue>(scheme, "toggle-default-value");
}

// Releases the value list, title list and interface client links in the reverse of the order in
// which they are bound.
CControlArray::~CControlArray() {
    mObjectValueList.reset();
    mObjectTitleList.reset();
    mInterfaceClient.reset();
}

// --- life cycle ---

CError* CControlArray::init() {
    if (CError* error = CView::init())
        return traceError(error, getFullName());
    // The undo collector is attached only when the client resolves, and onPopupResult checks this
    // before it combines changes.
    mInterfaceClient.init(this, CString(), CString(), this, CString("interface-client"));
    if (CAudioInterfaceClient* client = mInterfaceClient.resolve())
        mUndoCollector.attach(client);
    mIsAttrMode = getBoolAttr("is-attr-mode");
    mIsCallPopupResult = getBoolAttr("is-call-popup-result");
    mIsDisableValuesUpdate = getBoolAttr("is-disable-values-update");
    mIsIgnoreInactiveValues = getBoolAttr("is-ignore-inactive-values");
    mIsUniqueValuesOnly = getBoolAttr("is-unique-values-only");
    // This title stands in for any element whose value has no choice, and for titles past the end
    // of the title list.
    mMissingValueTitle = getTextAttr("unknown-value-char");
    mValueSeparatorChar = getTextAttr("value-separator-char");
    mObjectTag = getTextAttr("object-tag");
    // Without an object tag no child can be created, so init fails.
    if (mObjectTag.isEmpty())
        return newError("@talstr_CControlArray_init_NoObjectTag Object tag not defined.", getFullName());
    return nullptr;
}

CError* CControlArray::initChilds() {
    if (CError* error = CView::initChilds())
        return traceError(error, getFullName());
    mObjectTitleList.init(this, CString(), CString(), this, CString("object-title-list"));
    // The title list's "values-changed" is forwarded to onObjectTitleListUpdate.
    mObjectTitleList.listenEvent(CString("values-changed"), CString("object-title-list-update"));
    CError* error = nullptr;
    // A resolved title list sets the count. Otherwise the "object-count" attribute is used, but
    // only when no count parameter is registered, and -1 leaves the array empty. With a count
    // parameter, the count can arrive later through onUIParamChanged.
    if (CValueList* titles = mObjectTitleList.resolve()) {
        error = setObjectCount(titles->itemCount());
    } else if (mUIParamCount == nullptr) {
        const std::int32_t n = getIntAttr("object-count");
        if (n != -1)
            error = setObjectCount(n);
    }
    if (error != nullptr)
        return traceError(error, getFullName());
    return traceError(fireEvent(CString("control-array-ready"), false), getFullName());
}

// --- choices ---

CError* CControlArray::bindValueList() {
    // An already resolved value list is kept. Otherwise "object-value-list" is bound through
    // bindDynList with "object-value-list-update" as its handler and not required, so a missing
    // list is no error.
    if (mObjectValueList.resolve() != nullptr)
        return nullptr;
    return traceError(CDynListValueList::bindDynList(this, mObjectValueList, CString("object-value-list"),
                                                     CString("object-value-list-update"), false),
                      getFullName());
}

// Clears and rebuilds list 0's cache before reading, so the items and their cached values match
// the current list. With no list bound, out stays empty and null is returned.
CDynListObject* CControlArray::readChoices(CStringList& out, bool displayFlag) {
    out.clear();
    CDynListObject* list = mObjectValueList.resolve();
    if (list == nullptr)
        return nullptr;
    list->clearCache(0);
    list->setDisplayFlag(displayFlag);
    list->getItems(0, out);
    return list;
}

// Choice values are offsets from this rounded minimum; callers must have a value parameter.
std::int32_t CControlArray::roundedMinimum() const { return roundHalfAwayToInt(mUIParamValues->getMinValue(0)); }

// In attribute mode every element reads the same "object-value". Without a value parameter the
// result is -1, which counts as missing. Otherwise it is the rounded plain value less the rounded
// minimum, mapped through getItemIndex when a list is bound. Example: plain 5.4 and minimum 2 give
// 5 - 2 = 3.
std::int32_t CControlArray::getObjectValue(std::int32_t i) {
    if (mIsAttrMode)
        return getIntAttr("object-value");
    if (mUIParamValues == nullptr)
        return -1;
    const std::int32_t v = roundHalfAwayToInt(firstPlainComponent(mUIParamValues, i)) - roundedMinimum();
    CDynListObject* list = mObjectValueList.resolve();
    return list != nullptr ? list->getItemIndex(0, v) : v;
}

// Any index outside choices, including -1, counts as missing.
bool CControlArray::isMissing(const CStringList& choices, std::int32_t idx) {
    // A separator names no value.
    return idx < 0 || idx >= choices.count() || choices[idx] == CValueList::separatorItem();
}

// Missing choices get the missing title. Otherwise the item text loses its disabled prefix and,
// when a separator is set, everything from its last occurrence on. Example: separator ";" and
// "Saw;2" give "Saw".
CString CControlArray::valueTitleOf(const CStringList& choices, std::int32_t idx) const {
    if (isMissing(choices, idx))
        return mMissingValueTitle;
    CString text = choices[idx];
    // Only a real "[N/A]" prefix is removed.
    if (!CValueList::isListItemEnabled(text))
        text = CValueList::formatItemEnabled(text, true);
    if (!mValueSeparatorChar.isEmpty()) {
        const int at = text.findLast(mValueSeparatorChar);
        if (at >= 0)
            text = CString(text, 0, at);
    }
    return text;
}

// Disabled when this view or any placement up its parent chain is disabled.
bool CControlArray::isDisabledHere() const {
    for (const CViewBasePlacement* view = this; view != nullptr; view = view->parentPlacement())
        if (view->isDisabled())
            return true;
    return false;
}

// Prefers the object named by the child's "object-state-path" when that object is a view state.
// Otherwise it uses the child itself, and returns null if neither is a view state.
CViewBaseState* CControlArray::stateViewOf(CObject* object) {
    const CString& path = object->getTextAttr("object-state-path");
    if (!path.isEmpty())
        if (auto* view = dynamic_cast<CViewBaseState*>(object->findObject(path)))
            return view;
    return dynamic_cast<CViewBaseState*>(object);
}

// --- objects ---

CError* CControlArray::setObjectCount(std::int32_t n) {
    // An unchanged count returns early and leaves the layout untouched.
    const std::int32_t count = mObjects.count();
    if (n == count)
        return nullptr;
    // Children i = count..n-1 are named "object<i>" and get their index, their 1-based index, a
    // title from the title list, their value index, their value title and the value list's full
    // name as attributes.
    if (n > count) {
        CValueList* titleList = mObjectTitleList.resolve();
        if (CError* error = bindValueList())
            return traceError(error, getFullName());
        CStringList choices;
        CDynListObject* list = readChoices(choices, true);
        // While disabled, value titles stay empty and no new child is put into the "error" state.
        const bool disabled = isDisabledHere();
        for (std::int32_t i = count; i < n; ++i) {
            const std::int32_t idx = getObjectValue(i);
            const CString title = disabled ? CString() : valueTitleOf(choices, idx);
            const bool matched = !disabled && !isMissing(choices, idx);
            CAttrMap attrs;
            attrs.findOrAdd("object-index")->value.setInt(i);
            attrs.findOrAdd("object-index-incr")->value.setInt(i + 1);
            attrs.findOrAdd("object-title")
                ->value.setText(titleList != nullptr && i < titleList->itemCount() ? titleList->itemText(i)
                                                                                   : mMissingValueTitle);
            attrs.findOrAdd("object-value")->value.setInt(idx);
            attrs.findOrAdd("object-value-title")
                ->value.setText(title);
            if (list != nullptr)
                attrs.findOrAdd("object-value-list")->value.setText(list->getFullName());
            CView* object = nullptr;
            const std::string name = "object" + std::to_string(i);
            // Creation stops at the first failure, and children created before it stay in
            // mObjects.
            if (CError* error = createChild(object, mObjectTag, CString(name.c_str()), true, &attrs, nullptr))
                return traceError(error, getFullName());
            mObjects.add(object);
            // A new child whose value is missing starts in the "error" state.
            if (!matched)
                if (CViewBaseState* stateView = stateViewOf(object))
                    if (CError* error = stateView->setState(CString("error"), true))
                        return traceError(error, getFullName());
        }
    } else {
        // All surplus children are hidden before any of them is released.
        for (std::int32_t i = n; i < count; ++i)
            if (CError* error = mObjects[i]->setIntAttr(CString("is-hidden"), 1, true))
                return traceError(error, getFullName());
        // Released from the last one down, so removeAt never shifts an index still to be visited.
        for (std::int32_t j = count - 1; j >= n; --j) {
            mObjects[j]->releaseBridged();
            mObjects.removeAt(j);
        }
    }
    // The layout solver is told of the change after both growth and shrinking.
    if (CViewArea* own = area())
        if (CLayoutSolver* solver = own->solver())
            solver->markChanged(own);
    return nullptr;
}

CError* CControlArray::updateValues() {
    // Does nothing before life stage 4.
    if (lifeStage() < 4)
        return nullptr;
    if (CError* error = bindValueList())
        return traceError(error, getFullName());
    // With "is-ignore-inactive-values", the children are left as they are while the value
    // parameter is missing or inactive.
    if (mIsIgnoreInactiveValues && (mUIParamValues == nullptr || !mUIParamValues->isActive()))
        return nullptr;
    const bool disabled = isDisabledHere();
    CStringList choices;
    readChoices(choices, true);
    for (std::int32_t i = 0; i < mObjects.count(); ++i) {
        CObject* object = mObjects[i];
        // Each child's value index is rewritten first, then its value title.
        const std::int32_t idx = getObjectValue(i);
        if (CError* error = object->setIntAttr(CString("object-value"), idx, true))
            return traceError(error, getFullName());
        CString text = valueTitleOf(choices, idx);
        // When disabled, the title is emptied and the "error" state is not touched. Otherwise
        // "error" is set when the title equals the missing title and cleared when it does not.
        if (disabled) {
            text = CString();
        } else if (CViewBaseState* stateView = stateViewOf(object)) {
            CError* error = text == mMissingValueTitle ? stateView->setState(CString("error"), false)
                                                       : stateView->unsetState(CString("error"), false);
            if (error != nullptr)
                return traceError(error, getFullName());
        }
        if (CError* error = object->setAttr(CString("object-value-title"), text, true))
            return traceError(error, getFullName());
    }
    return nullptr;
}

// --- disabled state ---

CError* CControlArray::setDisabled(bool disabled) {
    // Re-derives the children's value titles after the base class changes the state, so disabled
    // children show empty titles.
    if (CError* error = CView::setDisabled(disabled))
        return traceError(error, getFullName());
    return traceError(updateValues(), getFullName());
}

CError* CControlArray::attrIsDisabled(CAttrValue& value) {
    // The attribute goes through refreshDisabled, so an inactive parameter can still force the
    // disabled state.
    return traceError(refreshDisabled(value.asBool()), getFullName());
}

CError* CControlArray::onDisabledChanged() {
    if (CError* error = CView::onDisabledChanged())
        return traceError(error, getFullName());
    return traceError(updateValues(), getFullName());
}

CError* CControlArray::refreshDisabled(bool isDisabledAttr) {
    // Disabled if the attribute says so or if any registered count, selection or value parameter
    // reports inactive from updateActive. Once disabled is true, the remaining parameters are not
    // queried.
    bool disabled = isDisabledAttr;
    for (CUIParam* param : {mUIParamCount, mUIParamSelectedObject, mUIParamValues})
        if (!disabled && param != nullptr && !param->updateActive())
            disabled = true;
    return traceError(setDisabled(disabled), getFullName());
}

// --- UI parameters ---

void CControlArray::onUIParamRegistered(CUIParam* param) {
    // Parameters are told apart by short name. Unknown names are ignored, and a later parameter
    // with the same name replaces the earlier one.
    const CString name = param->getShortName();
    if (name.equals("ui-param-count"))
        mUIParamCount = param;
    else if (name.equals("ui-param-selected-object"))
        mUIParamSelectedObject = param;
    else if (name.equals("ui-param-values"))
        mUIParamValues = param;
}

void CControlArray::onUIParamActivated(CUIParam*) {
    // The error cannot be returned from this notification, so it is logged and deleted.
    if (CError* error = refreshDisabled(getBoolAttr("is-disabled"))) {
        logError(error);
        delete error;
    }
}

void CControlArray::onUIParamDeactivated(CUIParam* param) { onUIParamActivated(param); }

// A count change resizes the array, a selection change stores the rounded element 0, and a value
// change refreshes the children. Null and unknown parameters are ignored.
CError* CControlArray::onUIParamChanged(CUIParam* param, std::int32_t, std::int32_t) {
    if (param == nullptr)
        return nullptr;
    if (param == mUIParamCount)
        return traceError(setObjectCount(roundedFirst(param)), getFullName());
    if (param == mUIParamSelectedObject) {
        mSelectedObject = roundedFirst(param);
        return nullptr;
    }
    if (param == mUIParamValues)
        return traceError(updateValues(), getFullName());
    return nullptr;
}

// --- handlers ---

CError* CControlArray::attrElement() {
    mElement = getIntAttr("element");
    return nullptr;
}

CError* CControlArray::attrSelectedObject() {
    // The attribute sets the selection only while no selection parameter is registered.
    if (mUIParamSelectedObject == nullptr)
        mSelectedObject = getIntAttr("selected-object");
    return nullptr;
}

CError* CControlArray::onObjectTitleListUpdate() {
    CValueList* titles = mObjectTitleList.resolve();
    if (titles == nullptr)
        return nullptr;
    // Resizes to the title list's count first, then rewrites every child's title.
    if (CError* error = setObjectCount(titles->itemCount()))
        return traceError(error, getFullName());
    for (std::int32_t i = 0; i < mObjects.count(); ++i) {
        const CString& title = i < titles->itemCount() ? titles->itemText(i) : mMissingValueTitle;
        if (CError* error = mObjects[i]->setAttr(CString("object-title"), title, true))
            return traceError(error, getFullName());
    }
    return nullptr;
}

CError* CControlArray::onObjectValueListUpdate() {
    // Refreshes only when values come from the attribute or from a value parameter.
    if (mIsAttrMode || mUIParamValues != nullptr)
        return traceError(updateValues(), getFullName());
    return nullptr;
}

// Stores the position of the first choice that exactly equals "string" in "object-value". Choices
// are read without the display flag. Without a match the attribute is unchanged but the refresh
// still runs; with no list bound, nothing happens.
CError* CControlArray::onSetObjectValueByString(CAttrMap& args) {
    CAttrValue* arg = args.findValue("string");
    const CString wanted = arg != nullptr ? arg->asText() : CString();
    if (mObjectValueList.resolve() == nullptr)
        if (CError* error = bindValueList())
            return traceError(error, getFullName());
    CStringList choices;
    if (readChoices(choices, false) == nullptr)
        return nullptr;
    for (std::int32_t i = 0; i < choices.count(); ++i)
        if (choices[i] == wanted) {
            if (CError* error = setIntAttr(CString("object-value"), i, true))
                return traceError(error, getFullName());
            break;
        }
    return traceError(updateValues(), getFullName());
}

// The child named by "source" gives the element through its "object-index"; without a source the
// element is 0, and a negative index stops here. The "index" row becomes a value through
// getItemValue, where -1 falls back to the row itself.
CError* CControlArray::onPopupResult(CAttrMap& args) {
    CAttrValue* combineArg = args.findValue("combine-changes");
    const bool combine = combineArg != nullptr && combineArg->asBool();
    CAttrValue* sourceArg = args.findValue("source");
    CObject* source = sourceArg != nullptr ? findObject(sourceArg->asText()) : nullptr;
    const std::int32_t objIndex = source != nullptr ? source->getIntAttr("object-index") : 0;
    if (objIndex < 0)
        return nullptr;
    CAttrValue* indexArg = args.findValue("index");
    const std::int32_t index = indexArg != nullptr ? indexArg->asInt() : 0;
    CDynListObject* list = mObjectValueList.resolve();
    std::int32_t value = list != nullptr ? list->getItemValue(0, index) : -1;
    if (value == -1)
        value = index;

    // In attribute mode the value goes into "object-value", the children are refreshed, and
    // "popup-result" runs with the value and its plain text added to args.
    if (mIsAttrMode) {
        if (CError* error = setIntAttr(CString("object-value"), value, true))
            return traceError(error, getFullName());
        if (CError* error = updateValues())
            return traceError(error, getFullName());
        CString plain;
        if (list != nullptr)
            list->getItemText(plain, 0, value, false);
        args.findOrAdd("object-value")->value.setInt(value);
        args.findOrAdd("object-value-string")->value.setText(plain);
        if (CError* error = runCommand(CString("popup-result"), &args))
            return traceError(error, getFullName());
    }

    // Skipped when "is-disable-values-update" is set. The written value is the choice plus the
    // rounded minimum; for example, value 2 and minimum 1 write 3.0.
    if (mUIParamValues != nullptr && !mIsDisableValuesUpdate) {
        CUIParam* param = mUIParamValues;
        const double written = double(value + roundedMinimum());
        // Without an undo client to collect into, a combined choice still is one plain step.
        const bool collect = combine && mUndoCollector.isAttached();
        // For a combined change the collector is committed and reopened with this parameter added,
        // instead of opening a plain edit.
        if (collect) {
            mUndoCollector.commitAndReopen();
            mUndoCollector.addParam(param);
        } else {
            param->beginEdit(false, -1, nullptr, false);
        }
        writePlain(param, objIndex, written);
        // With "is-unique-values-only", every other element already at the written value is reset
        // to 0.0 within the same edit.
        if (mIsUniqueValuesOnly)
            for (std::int32_t i = 0; i < mObjects.count(); ++i)
                if (i != objIndex && nearlyEqual(firstPlainComponent(param, i), written))
                    writePlain(param, i, 0.0);
        if (collect)
            mUndoCollector.commit(CString());
        else
            param->endEdit(false);
    }

    // "popup-result" runs with args as they now stand, including any fields added in attribute
    // mode.
    if (mIsCallPopupResult)
        return traceError(runCommand(CString("popup-result"), &args), getFullName());
    return nullptr;
}

// Off the default, the current value is remembered and the default is written. At the default, the
// remembered value is written back. Memory is kept separately for each mElement.
CError* CControlArray::onToggleDefaultValue(CAttrMap& args) {
    CAttrValue* indexArg = args.findValue("object-index");
    const std::int32_t objIndex = indexArg != nullptr ? indexArg->asInt() : 0;
    // A negative index names no element.
    if (mUIParamValues == nullptr || objIndex < 0)
        return nullptr;
    CUIParam* param = mUIParamValues;
    const double cur = firstPlainComponent(param, objIndex);
    std::vector<double>& memory = mDefaultMemory[mElement];
    // Memory grows to cover objIndex, and each new slot is seeded with that element's default.
    // Toggling an untouched element that is at its default therefore writes the default again.
    while (std::int32_t(memory.size()) < objIndex + 1)
        memory.push_back(param->getDefaultPlainValue(std::int32_t(memory.size()), 0));
    const double def = param->getDefaultPlainValue(objIndex, 0);
    double next = def;
    if (nearlyEqual(cur, def)) {
        next = memory[std::size_t(objIndex)];
    } else {
        memory[std::size_t(objIndex)] = cur;
    }
    // One gesture, so the toggle is one undo step like a choice.
    param->beginEdit(false, -1, nullptr, false);
    writePlain(param, objIndex, next);
    param->endEdit(false);
    return nullptr;
}

} // namespace tal
