/*
 * Binds a UI widget's value to one of three sources: an element of a CParamBridge within a
 * parameter group, a CSharedAttribute, or the object's own "shared-attribute-value" text, which in
 * simple mode maps min..max to 0..1. The parent must be a CUIParamUpdateHandler: init resolves the
 * source and group, registers with that handler and reports activation, then initChilds subscribes
 * to the bridge's param-change events and asks for a first full update. Changes arrive through
 * attribute handlers and group-change/param-change events and go to handleUIParam, or are
 * collected while notifications are held and sent as runs by flushPendingChanges. beginEdit
 * records undo settings, the first write opens the bridge's undo step, and the outermost endEdit
 * submits it.
 */
#include "UI/CUIParam.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/CAttrMap.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CSharedAttribute.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSource.h"
#include "UI/CUIParamUpdateHandler.h"

#include <algorithm>
#include <cmath>

namespace tal {

namespace {

// A value text with its unit: "200 Hz", "-6.0 dB"; a kilo text "3.00k" becomes "3.00 kHz".
CString textWithUnit(const CString& text, const CString& unit) {
    // An empty text or unit leaves the text as it is.
    if (text.isEmpty() || unit.isEmpty())
        return text;
    const int n = text.length();
    if (text.charAt(n - 1) == 'k')
        return CString(text, 0, n - 1).append(CString(" k")).append(unit);
    return CString(text).append(CString(" ")).append(unit);
}

// A typed text without the unit it may end with ("1.5 kHz" -> "1.5k", "3 dB" -> "3"), so that the
// converter reads the number as it reads it without a unit.
CString textWithoutUnit(const CString& text, const CString& unit) {
    CString rest = text.trim();
    const int n = rest.length(), u = unit.length();
    // The unit is matched case-insensitively at the end: "1.5 kHz" with unit "Hz" leaves "1.5 k",
    // which the next step closes up to "1.5k"; a 'K' is written as 'k'.
    if (u > 0 && n >= u && CString(rest, n - u, u).toLower() == unit.toLower())
        rest = CString(rest, 0, n - u).trim();
    const int m = rest.length();
    // m >= 2 keeps a lone "k" as it is.
    if (m >= 2 && (rest.charAt(m - 1) == 'k' || rest.charAt(m - 1) == 'K'))
        rest = CString(rest, 0, m - 1).trim().append(CString("k"));
    return rest;
}

// Adapts a CUIParam member to the attribute handler signature; the attribute value is ignored and
// the member reads the attribute itself. The object is cast without a check, as the handler is
// registered only in CUIParam's scheme.
template <CError* (CUIParam::*Operation)()>
CError* paramAttrThunk(CObject* object, CAttrValue*) {
    return traceError((static_cast<CUIParam*>(object)->*Operation)(), object->getFullName());
}

template <CError* (CUIParam::*Operation)(CAttrMap&)>
CError* eventThunk(CObject* object, CAttrMap* args) {
    return traceError((static_cast<CUIParam*>(object)->*Operation)(*args), object->getFullName());
}

template <CError* (CUIParam::*Operation)(CAttrMap&)>
void addEvent(CObjectScheme* scheme, const char* name) {
    CEventHandler& handler = scheme->addEventHandler(CString(name));
    handler.withArgs = &eventThunk<Operation>;
    handler.hasArgs = true;
}

// The real value of an attribute, or fallback when the object does not carry it.
double doubleAttrOr(CObject& object, const char* name, double fallback) {
    CAttrValue* value = object.attrs().findValue(name);
    return value != nullptr ? value->asReal() : fallback;
}

// The normalised position of x in min..max, clamped; 0 for an empty range.
double normalizeIn(double x, double min, double max) {
    // Example: x = 15 in 10..20 gives 0.5, and 25 gives 1. A reversed range works too, as span is
    // then negative: 15 in 20..10 gives 0.5.
    const double span = max - min;
    return span == 0.0 ? 0.0 : std::clamp((x - min) / span, 0.0, 1.0);
}

} // namespace

CObject* CUIParam::create() { return new CUIParam(); }

void CUIParam::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    // These handlers take no value argument; each reads the attribute's current text itself.
    scheme->addAttrHandler(CString("bridge")) = &paramAttrThunk<&CUIParam::onBridgeChanged>;
    scheme->addAttrHandler(CString("element")) = &paramAttrThunk<&CUIParam::onElementChanged>;
    scheme->addAttrHandler(CString("shared-attribute-value")) = &paramAttrThunk<&CUIParam::onSharedAttributeValueChanged>;
    // Events the param follows on its group selector and its bridge.
    addEvent<&CUIParam::onGroupChange>(scheme, "group-change");
    addEvent<&CUIParam::onParamChange>(scheme, "param-change");
}

CUIParam::~CUIParam() = default;

// --- life cycle ---

CError* CUIParam::init() {
    if (CError* error = CObject::init())
        return traceError(error, getFullName());
    // These settings are read only here; no handler follows later changes of them.
    mIsUpdateOnAnyGroup = getBoolAttr("is-update-on-any-group");
    mIsUnitShown = getBoolAttr("is-unit-shown");
    mIsSimple = getBoolAttr("is-simple-attr");
    // Simple min and max default to 0 and 1, so without them a simple value is stored already
    // normalised.
    mSimpleMin = mIsSimple ? doubleAttrOr(*this, "simple-min-value", 0.0) : 0.0;
    mSimpleMax = mIsSimple ? doubleAttrOr(*this, "simple-max-value", 1.0) : 1.0;
    // The parent must implement the update interface; every change report goes to it.
    mHandler = dynamic_cast<CUIParamUpdateHandler*>(parent());
    if (mHandler == nullptr)
        return newError("@talstr_CUIParam_init_NoHandler Parent object does not support ui-param.", getFullName());

    const CString& sharedPath = getTextAttr("shared-attribute");
    // A shared attribute takes precedence: bridge, element and group selector are not read at all.
    if (!sharedPath.isEmpty()) {
        mSharedAttribute = dynamic_cast<CSharedAttribute*>(findObject(sharedPath));
        if (mSharedAttribute == nullptr)
            return newError("@talstr_CUIParam_init_BadSharedAttribute Invalid parameter shared attribute '%1'.",
                            getFullName(), sharedPath);
        mIsActive = true;
    } else {
        // The bridge may resolve to null; the param is then inactive unless simple.
        if (CError* error = findObjectByAttr(mBridge, CString("bridge"), false))
            return traceError(error, getFullName());
        mElement = getIntAttr("element");
        mIsActive = mBridge != nullptr;

        const CString& selectorText = getTextAttr("group-selector");
        // "group-selector" is either a number, used as a fixed group, or a path to a
        // CParamGroupSource whose current group is taken and whose group-change events are
        // followed; with neither, group 0.
        bool isNumber = false;
        const int number = parseInt(selectorText, 0, &isNumber);
        if (isNumber) {
            mGroup = number;
        } else {
            CObject* selector = nullptr;
            if (CError* error = findObjectByAttr(selector, CString("group-selector"), false))
                return traceError(error, getFullName());
            if (selector != nullptr) {
                mGroupSelector = dynamic_cast<CParamGroupSource*>(selector);
                if (mGroupSelector == nullptr)
                    return newError("@talstr_CUIParam_init_BadGroupSelector Invalid group selector '%1'.",
                                    getFullName(), selectorText);
                mGroup = mGroupSelector->getCurrentGroup();
                listenObject(selector->getFullName(), CString("group-change"), CString("group-change"));
            } else {
                mGroup = 0;
            }
        }
    }

    // Registration comes before the activation report, so the handler already knows the param when
    // told.
    if (CError* error = mHandler->registerUIParam(this))
        return traceError(error, getFullName());
    // A bridged param is active only when bridgeUsable holds, a shared-attribute param is reported
    // active, and a simple param with neither gets no report here.
    if (isBridged()) {
        mIsActive = bridgeUsable();
        CError* error = mIsActive ? mHandler->notifyUIParamActivated(this) : mHandler->notifyUIParamDeactivated(this);
        if (error != nullptr)
            return traceError(error, getFullName());
    } else if (mSharedAttribute != nullptr) {
        if (CError* error = mHandler->notifyUIParamActivated(this))
            return traceError(error, getFullName());
    }
    return nullptr;
}

CError* CUIParam::initChilds() {
    if (CError* error = CObject::initChilds())
        return traceError(error, getFullName());
    // The bridge's param-change events are subscribed only now, after the children exist.
    if (isBridged())
        listenObject(mBridge->getFullName(), CString("param-change"), CString("param-change"));
    // Offset 0 and count 0 ask for a full update, the same call flushPendingChanges makes for a
    // whole-param change.
    if (CError* error = mHandler->handleUIParam(this, 0, 0))
        return traceError(error, getFullName());
    // "ui-param-ready" fires last, once the first update has been handled.
    return traceError(fireEvent(CString("ui-param-ready"), false), getFullName());
}

// --- activity ---

bool CUIParam::bridgeUsable() const {
    // A value record holds four components: a parameter with more stays inactive.
    return mBridge != nullptr && mBridge->hasInfo() && mBridge->elementSize() <= CUIParamValue::kComponents;
}

void CUIParam::setActive(bool active) {
    // Without a change, or before init when there is no handler, nothing is reported; a failed
    // report goes to reportError instead of being returned.
    if (active == mIsActive || mHandler == nullptr)
        return;
    mIsActive = active;
    reportError(active ? mHandler->notifyUIParamActivated(this) : mHandler->notifyUIParamDeactivated(this));
}

bool CUIParam::updateActive() {
    // A param with no bridge, shared attribute or simple mode is inactive, so its getters return
    // empty values; a negative element also deactivates a bridged param.
    setActive(mSharedAttribute != nullptr || mIsSimple || (mElement >= 0 && bridgeUsable()));
    return mIsActive;
}

// --- handlers ---

CError* CUIParam::onBridgeChanged() {
    if (lifeStage() < 3)
        return nullptr;  // init resolves the first binding
    // The old bridge is unsubscribed first, so its param-change events stop reaching this param.
    if (mBridge != nullptr)
        unlistenObject(mBridge->getFullName(), CString("param-change"));
    mBridge = nullptr;
    if (CError* error = findObjectByAttr(mBridge, CString("bridge"), false))
        return traceError(error, getFullName());
    // Activity, the handler report and a full update follow the new binding; the new bridge is
    // subscribed only when all of them succeed.
    mIsActive = bridgeUsable();
    CError* error = mIsActive ? mHandler->notifyUIParamActivated(this) : mHandler->notifyUIParamDeactivated(this);
    if (error == nullptr)
        error = mHandler->handleUIParam(this, 0, 0);
    if (error != nullptr)
        return traceError(error, getFullName());
    if (mBridge != nullptr)
        listenObject(mBridge->getFullName(), CString("param-change"), CString("param-change"));
    return nullptr;
}

CError* CUIParam::onElementChanged() {
    const std::int32_t element = getIntAttr("element");
    // An unchanged element triggers nothing.
    if (element == mElement)
        return nullptr;
    mElement = element;
    if (mHandler == nullptr)
        return nullptr;  // before init: init reads the element
    return traceError(mHandler->handleUIParam(this, 0, 0), getFullName());
}

CError* CUIParam::onSharedAttributeValueChanged() {
    const CString& text = getTextAttr("shared-attribute-value");
    // "false" and "true" become "0" and "1", so attrNumber can read a boolean attribute as a
    // number.
    mValueText = text.equals("false") ? CString("0") : text.equals("true") ? CString("1") : text;
    // While notifications are held, -1 marks the whole param for the flush.
    if (mIsHeld) {
        addPending(-1, 0);
        return nullptr;
    }
    if (mHandler == nullptr)
        return nullptr;
    return traceError(mHandler->handleUIParam(this, 0, 0), getFullName());
}

CError* CUIParam::onGroupChange(CAttrMap& args) {
    CAttrValue* value = args.findValue("index");
    // A missing or unparsable index becomes -1.
    const std::int32_t index = value != nullptr ? parseInt(value->asText(), -1) : -1;
    if (index == mGroup)
        return nullptr;
    mGroup = index;
    // A group change can change activity, so it is re-checked before the update.
    updateActive();
    if (mIsHeld) {
        addPending(-1, 0);
        return nullptr;
    }
    return traceError(mHandler->handleUIParam(this, 0, 0), getFullName());
}

CError* CUIParam::onParamChange(CAttrMap& args) {
    CAttrValue* groupValue = args.findValue("group");
    const std::int32_t group = groupValue != nullptr ? groupValue->asInt() : 0;
    const bool singleGroup = mBridge != nullptr && mBridge->isSingleGroup();
    // Events for another group are dropped unless the group is 9999, the param updates on any
    // group, or the bridge has a single group; a missing group counts as 0.
    if (group != 9999 && group != mGroup && !mIsUpdateOnAnyGroup && !singleGroup)
        return nullptr;
    updateActive();
    CAttrValue* replacing = args.findValue("is-replacing");
    CAttrValue* offset = args.findValue("element-offset");
    CAttrValue* count = args.findValue("element-count");
    const std::int32_t first = offset != nullptr ? offset->asInt() : 0;
    // A replacing change, or one without a count, gives count 0, a full update; otherwise offset 4
    // with count 3 updates elements 4 to 6.
    const std::int32_t n = (replacing != nullptr && replacing->asBool()) ? 0 : (count != nullptr ? count->asInt() : 0);
    if (mIsHeld) {
        addPending(first, n);
        return nullptr;
    }
    return traceError(mHandler->handleUIParam(this, first, n), getFullName());
}

// --- reading ---

double CUIParam::attrNumber() const {
    bool valid = false;
    // Text that does not parse reads as 0.
    const double x = parseDouble(mValueText, &valid);
    return valid ? x : 0.0;
}

void CUIParam::getNormalizedValue(CUIParamValue& out, std::int32_t elementOffset, std::int32_t group) {
    // out is reset first, so an inactive param returns a default-constructed record.
    out = CUIParamValue();
    if (!updateActive())
        return;
    // Bridged reads use element mElement + elementOffset; otherwise a simple param normalises its
    // number into min..max and a shared attribute returns it unchanged. Example: simple 20..20000
    // with text "10010" gives 0.5.
    if (isBridged())
        mBridge->getNormalizedValues(groupOf(group), mElement + elementOffset, out);
    else
        out[0] = mIsSimple ? normalizeIn(attrNumber(), mSimpleMin, mSimpleMax) : attrNumber();
}

void CUIParam::getPlainValue(CUIParamValue& out, std::int32_t elementOffset, std::int32_t group) {
    out = CUIParamValue();
    if (!updateActive())
        return;
    if (isBridged())
        mBridge->getPlainValues(groupOf(group), mElement + elementOffset, out);
    else
        out[0] = attrNumber();
}

void CUIParam::getValueText(std::int32_t elementOffset, CString& out, std::int32_t precision, std::int32_t group,
                            std::int32_t component) {
    out = CString();
    if (!updateActive())
        return;
    if (isBridged()) {
        // With is-unit-shown the bridge's unit label for the component is appended, as in "3.00
        // kHz".
        mBridge->getValueText(groupOf(group), mElement + elementOffset, component, out, precision);
        if (mIsUnitShown)
            out = textWithUnit(out, mBridge->unitLabel(component));
    } else {
        // Without a bridge the stored text is returned as it is, without unit or precision.
        out = mValueText;
    }
}

double CUIParam::getDefaultNormalized(std::int32_t elementOffset, std::int32_t component) {
    // Defaults exist only for bridged params; others report 0.
    return isBridged() ? mBridge->getDefaultNormalized(mElement + elementOffset, component) : 0.0;
}

double CUIParam::getDefaultPlainValue(std::int32_t elementOffset, std::int32_t component) {
    return isBridged() ? mBridge->getDefaultPlain(mElement + elementOffset, component) : 0.0;
}

void CUIParam::getDefaultValueText(CString& out, std::int32_t elementOffset, std::int32_t component,
                                   std::int32_t precision) {
    out = CString();
    // The default normalised value is formatted by the bridge with the given precision.
    if (isBridged())
        mBridge->formatNormalizedValue(out, component, precision,
                                       mBridge->getDefaultNormalized(mElement + elementOffset, component));
}

std::int32_t CUIParam::getElementCount(std::int32_t group) {
    // An unbridged simple or shared-attribute param counts as one element of one component.
    if (!isBridged() && (mIsSimple || mSharedAttribute != nullptr))
        return 1;
    return updateActive() ? mBridge->getElementCount(groupOf(group)) : 0;
}

std::int32_t CUIParam::getComponentCount() {
    if (!isBridged() && (mIsSimple || mSharedAttribute != nullptr))
        return 1;
    return updateActive() ? mBridge->elementSize() : 0;
}

double CUIParam::getMaxValue(std::int32_t component) {
    // Simple values are normalised, hence a maximum of 1; a shared attribute reports 0.
    if (!isBridged() && (mIsSimple || mSharedAttribute != nullptr))
        return mIsSimple ? 1.0 : 0.0;
    return updateActive() ? mBridge->info()->getMaximum(component) : 0.0;
}

double CUIParam::getMinValue(std::int32_t component) {
    if (!isBridged() && (mIsSimple || mSharedAttribute != nullptr))
        return 0.0;
    return updateActive() ? mBridge->info()->getMinimum(component) : 0.0;
}

const CByteBuffer* CUIParam::getDataItem(std::int32_t elementOffset, std::int32_t component) {
    // Data items exist only on bridged params and use the param's own group; an element at or
    // beyond the group's element count gives null.
    if (!updateActive() || !isBridged())
        return nullptr;
    const std::int32_t element = mElement + elementOffset;
    if (element >= mBridge->getElementCount(mGroup))
        return nullptr;
    return &mBridge->getDataItem(mGroup, element, component);
}

double CUIParam::toDisplay(std::int32_t component, double x) {
    // Display conversion goes through the bridge; unbridged params return 0.
    return isBridged() ? mBridge->toDisplay(component, x) : 0.0;
}

double CUIParam::fromDisplay(std::int32_t component, double x) {
    return isBridged() ? mBridge->fromDisplay(component, x) : 0.0;
}

// --- writing ---

void CUIParam::storeText(const CString& text) {
    // A shared attribute stores the text itself; otherwise the text goes into this object's own
    // attribute, then into mValueText, and "value-changed" fires. Errors are reported, not
    // returned.
    if (mSharedAttribute != nullptr) {
        reportError(traceError(mSharedAttribute->storeValue(text), getFullName()));
        return;
    }
    if (CError* error = setAttr(CString("shared-attribute-value"), text, true)) {
        reportError(traceError(error, getFullName()));
        return;
    }
    mValueText = text;
    reportError(traceError(fireEvent(CString("value-changed"), false), getFullName()));
}

void CUIParam::writeAttrValue(double x) {
    // A simple param takes a normalised x, clamped to 0..1 and scaled into min..max: 0.5 in
    // 20..20000 becomes 10010.
    if (mIsSimple)
        x = mSimpleMin + (mSimpleMax - mSimpleMin) * std::clamp(x, 0.0, 1.0);
    // Four decimals, the last one rounded half away from zero.
    const double y = x * 10000.0;
    // Example: 0.123456 gives y = 1234.56 and n = 1235; -0.00005 gives y = -0.5 and n = -1.
    const std::int64_t n = y < 0.0 ? -std::int64_t(std::floor(0.5 - y)) : std::int64_t(std::floor(y + 0.5));
    CString text;
    formatFixedPoint(text, n, 4);
    storeText(text);
}

void CUIParam::setNormalizedValue(std::int32_t elementOffset, std::int32_t group, CUIParamValue value) {
    // Comes before the activity check so the first write of a gesture opens its undo step; an
    // inactive param then drops the gesture's settings without opening one.
    openPendingUndo();
    if (!updateActive())
        return;
    if (isBridged())
        mBridge->setNormalizedValue(groupOf(group), mElement + elementOffset, value);
    else
        writeAttrValue(value[0]);
}

void CUIParam::setNormalizedValues(std::int32_t elementOffset, std::int32_t count, const CUIParamValue* values,
                                   bool isReplacing, std::int32_t group) {
    openPendingUndo();
    if (!updateActive())
        return;
    if (isBridged())
        mBridge->setNormalizedValues(groupOf(group), mElement + elementOffset, count, values, isReplacing);
    else if (count > 0)
        writeAttrValue(values[0][0]);
}

void CUIParam::setPlainValue(std::int32_t elementOffset, std::int32_t group, CUIParamValue value) {
    openPendingUndo();
    if (!updateActive())
        return;
    if (isBridged())
        mBridge->setPlainValue(groupOf(group), mElement + elementOffset, value);
    else
        writeAttrValue(value[0]);
}

void CUIParam::setValueText(std::int32_t elementOffset, const CString& text, std::int32_t component) {
    openPendingUndo();
    if (!updateActive())
        return;
    if (isBridged())
        mBridge->setValueText(mGroup, mElement + elementOffset, component,
                              mIsUnitShown ? textWithoutUnit(text, mBridge->unitLabel(component)) : text);
    else
        storeText(text);
}

void CUIParam::setDataItem(std::int32_t elementOffset, std::int32_t component, CByteBuffer& item) {
    openPendingUndo();
    // Unbridged params have no data item, so the write is dropped.
    if (updateActive() && isBridged())
        mBridge->setDataItem(mGroup, mElement + elementOffset, component, item);
}

void CUIParam::resetValue(std::int32_t elementOffset, bool createUndo, bool useFirstElement, std::int32_t group,
                          std::int32_t undoId) {
    if (!updateActive())
        return;
    // A bridged param resets through the bridge, passing the undo id and flags on.
    if (isBridged()) {
        mBridge->resetValue(groupOf(group), mElement + elementOffset, undoId, createUndo, useFirstElement);
        return;
    }
    // Otherwise the default comes from the shared attribute's "def-value" or this object's
    // "simple-def-value", and unparsable text gives 0. A simple default is normalised here because
    // writeAttrValue scales it back: 5 in 0..10 becomes 0.5 and is stored as 5 again.
    const CString& defText = mSharedAttribute != nullptr ? mSharedAttribute->getTextAttr("def-value")
                                                         : getTextAttr("simple-def-value");
    bool valid = false;
    double x = parseDouble(defText, &valid);
    if (!valid)
        x = 0.0;
    writeAttrValue(mIsSimple ? normalizeIn(x, mSimpleMin, mSimpleMax) : x);
}

// --- edit gestures ---

void CUIParam::forgetEditSettings() {
    // Clears only the recorded gesture settings; edit depth and the open-step flag stay for
    // endEdit.
    mPendingBegin = false;
    mIsMergeable = false;
    mNoUndo = false;
    mMergeKey = -1;
    mUndoGroups.clear();
}

void CUIParam::openPendingUndo() {
    // Runs once per gesture: forgetEditSettings clears mPendingBegin, so later writes in the same
    // gesture open no further step.
    if (!mPendingBegin)
        return;
    // Unbridged or inactive params never open a step, but their settings are still dropped.
    if (isBridged() && updateActive()) {
        mBridge->openUndo(mGroup, mIsMergeable, mMergeKey, &mUndoGroups, mNoUndo);
        mUndoOpened = true;
    }
    forgetEditSettings();
}

void CUIParam::beginEdit(bool isMergeable, std::int32_t mergeKey, const CArray<std::int32_t>* undoGroups,
                         bool noUndo) {
    // Nested gestures only count depth; the settings passed to inner beginEdit calls are ignored.
    if (mEditDepth > 0) {
        ++mEditDepth;
        return;
    }
    mPendingBegin = true;
    mIsMergeable = isMergeable;
    mMergeKey = mergeKey;
    mNoUndo = noUndo;
    mUndoGroups.clear();
    if (undoGroups != nullptr)
        mUndoGroups = *undoGroups;
    mEditDepth = 1;
}

void CUIParam::endEdit(bool keepOpen) {
    // Unbalanced endEdit calls are ignored; only the outermost one closes the gesture.
    if (mEditDepth <= 0)
        return;
    if (--mEditDepth > 0)
        return;
    // A gesture that wrote nothing forgets its settings, so that a later write outside any gesture
    // does not open a step that nobody submits.
    if (mUndoOpened) {
        // keepOpen skips the submit but still clears mUndoOpened, so this param never submits that
        // step.
        if (!keepOpen && isBridged() && updateActive())
            mBridge->submitUndo();
        mUndoOpened = false;
    }
    forgetEditSettings();
}

// --- notifications ---

void CUIParam::addPending(std::int32_t first, std::int32_t count) {
    // Count 0 or less marks the whole param with key -1; otherwise each element is added, so first
    // 4 with count 3 adds 4, 5 and 6, and repeated elements collapse into one key.
    if (count <= 0) {
        mPendingElements.findOrAdd(-1);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i)
        mPendingElements.findOrAdd(first + i);
}

void CUIParam::holdNotifications() {
    // A repeated hold does nothing; a new hold starts with no pending elements.
    if (mIsHeld)
        return;
    mIsHeld = true;
    mPendingElements.clear();
}

CError* CUIParam::flushPendingChanges() {
    if (!mIsHeld)
        return nullptr;
    mIsHeld = false;
    // A whole-param mark replaces all element updates with one full update.
    if (mPendingElements.contains(-1)) {
        if (CError* error = mHandler->handleUIParam(this, 0, 0))
            return traceError(error, getFullName());
    } else {
        // Keys that follow each other with consecutive values are merged into one call: visiting
        // 2, 3, 4, 7 gives updates (2, 3) and (7, 1). The merge relies on the map yielding its
        // keys in ascending order.
        auto* node = mPendingElements.first();
        while (node != nullptr) {
            const std::int32_t first = node->key;
            std::int32_t length = 1;
            node = mPendingElements.next(node);
            while (node != nullptr && node->key == first + length) {
                ++length;
                node = mPendingElements.next(node);
            }
            // On error the method returns before clearing, with notifications already released;
            // the leftover keys are dropped by the next holdNotifications.
            if (CError* error = mHandler->handleUIParam(this, first, length))
                return traceError(error, getFullName());
        }
    }
    mPendingElements.clear();
    return nullptr;
}

// --- group copies ---

void CUIParam::copyGroup(std::int32_t sourceGroup, std::int32_t targetGroup, std::int32_t undoId) {
    // Copying a group onto itself, or on an unbridged or inactive param, does nothing.
    if (sourceGroup == targetGroup || !isBridged() || !updateActive())
        return;
    // With an undo id the copy joins that step and detaches afterwards with -1; otherwise it opens
    // its own step on the target group and submits it.
    if (undoId != -1)
        mBridge->attachUndo(undoId);
    else
        mBridge->openUndo(targetGroup, false, -1, nullptr, false);
    // The whole source group is copied from element 0, whatever mElement is, as normalised values
    // that replace the target's elements.
    const int count = mBridge->getElementCount(sourceGroup);
    CArray<CUIParamValue> values;
    values.setCount(count);
    for (int e = 0; e < count; ++e)
        mBridge->getNormalizedValues(sourceGroup, e, values[e]);
    mBridge->setNormalizedValues(targetGroup, 0, count, values.data(), true);
    if (undoId != -1)
        mBridge->attachUndo(-1);
    else
        mBridge->submitUndo();
}

void CUIParam::copyGroupValuesTo(std::int32_t targetGroup, std::int32_t undoId) {
    copyGroup(mGroup, targetGroup, undoId);
}

void CUIParam::copyGroupValuesFrom(std::int32_t sourceGroup) { copyGroup(sourceGroup, mGroup); }

double firstPlainComponent(CUIParam* param, std::int32_t elementOffset, std::int32_t group) {
    // Component 0 of the plain value; an inactive param gives the first component of a
    // default-constructed record.
    CUIParamValue value;
    param->getPlainValue(value, elementOffset, group);
    return value[0];
}

} // namespace tal
