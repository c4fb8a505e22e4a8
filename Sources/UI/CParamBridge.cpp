/*
 * Connects a UI object to one audio parameter through the "interface-client" target: the "param"
 * attribute names the parameter to listen to, onParamInfo loads its description (mInfo), and
 * onParamUpdate applies incoming changes to mStore and fires "param-change". Reads look up stored
 * values and fall back to default rows, converting through the component's converter from mInfo.
 * Writes turn normalized or text input into plain values, fill any gap before the first written
 * element with defaults, send one change to the client with the current undo step, optionally
 * apply it locally, then poll the client's replies. Undo steps live in mUndoId, shared by
 * openUndo, attachUndo, submitUndo and resetValue, and releaseLinks drops both the listen handle
 * and any pending step.
 */
#include "UI/CParamBridge.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/AttrArgs.h"
#include "Core/CAttrMap.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "Other/Interface/CParamInterfaceClientConnector.h"

#include <algorithm>

namespace tal {

namespace {

// The attribute value passed in is ignored; onParamChanged rereads the "param" text itself, and
// any error is traced with this object's full name.
CError* paramThunk(CObject* object, CAttrValue*) {
    return traceError(static_cast<CParamBridge*>(object)->onParamChanged(), object->getFullName());
}

// The scheme registers "reset" with arguments, so args comes from the event and is handed on to
// onReset by reference.
CError* resetThunk(CObject* object, CAttrMap* args) {
    return traceError(static_cast<CParamBridge*>(object)->onReset(*args), object->getFullName());
}

// A function-local static, so getDataItem can return a reference that stays valid when there is no
// item to return.
const CByteBuffer& emptyBlock() {
    static const CByteBuffer empty;
    return empty;
}

} // namespace

CObject* CParamBridge::create() { return new CParamBridge(); }

void CParamBridge::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    scheme->addAttrHandler(CString("param")) = &paramThunk;
    CEventHandler& reset = scheme->addEventHandler(CString("reset"));
    reset.withArgs = &resetThunk;
    reset.hasArgs = true;
}

// mInfo is owned by this object; onParamChanged and onParamInfo also drop it.
CParamBridge::~CParamBridge() { delete mInfo; }

// --- life cycle ---

CError* CParamBridge::init() {
    if (CError* error = CObject::init())
        return traceError(error, getFullName());
    // The target is marked required and resolved lazily through client().
    mInterfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    mInterfaceClient.isRequired = true;
    return nullptr;
}

// Only a target that has an owner is resolved; the handle and undo id are reset even when
// resolution fails, so nothing later acts on them.
void CParamBridge::releaseLinks() {
    if (mInterfaceClient.owner != nullptr) {
        if (CAudioInterfaceClient* c = mInterfaceClient.resolve()) {
            if (mListenHandle != -1)
                c->unlistenParam(mListenHandle);
            if (mUndoId != -1)
                c->removeUndoData(mUndoId);
        }
        mListenHandle = -1;
        mUndoId = -1;
    }
    CObject::releaseLinks();
}

CAudioInterfaceClient* CParamBridge::client() { return mInterfaceClient.resolve(); }

// --- handlers ---

CError* CParamBridge::onParamChanged() {
    // Any earlier subscription is dropped first, together with its info, which belongs to that
    // parameter. An empty path or no client leaves the handle at -1, and reads find no info until
    // a new onParamInfo arrives.
    CAudioInterfaceClient* c = client();
    if (mListenHandle != -1) {
        if (c != nullptr)
            c->unlistenParam(mListenHandle);
        mListenHandle = -1;
        delete mInfo;
        mInfo = nullptr;
    }
    const CString& path = getTextAttr("param");
    if (!path.isEmpty() && c != nullptr)
        mListenHandle = c->listenParam(path, this);
    return nullptr;
}

// Resets are ignored until info is known. A missing or unparsable "undo-id" becomes -1; group and
// element default to 0.
CError* CParamBridge::onReset(CAttrMap& args) {
    if (mInfo == nullptr)
        return nullptr;
    std::int32_t undo = -1;
    if (CAttrValue* value = args.findValue("undo-id"))
        undo = parseInt(value->asText(), -1);
    resetValue(argInt(args, "group", 0), argInt(args, "element", 0), undo, argBool(args, "do-create-undo"),
               argBool(args, "use-first-element"));
    return nullptr;
}

// The stream starts with a 32-bit flag: nonzero loads new info from the rest of the stream, zero
// drops the info and the stored values.
CError* CParamBridge::onParamInfo(CInputStream& in) {
    std::int32_t hasInfo = 0;
    if (CError* error = in.read32(hasInfo))
        return traceError(error, getFullName());
    if (hasInfo != 0)
        return traceError(CAudioParamInfo::loadNew(mInfo, in), getFullName());
    delete mInfo;
    mInfo = nullptr;
    mStore.clear();
    return nullptr;
}

// Only changes whose element size, data type and single-group and single-element flags match the
// current info are stored; others are dropped silently. Listener errors from "param-change" are
// reported here, not returned.
void CParamBridge::onParamUpdate(const CAudioParamChange& change) {
    if (mInfo == nullptr || change.elementSize != mInfo->getElementSize() ||
        change.dataType != mInfo->getDataType() || change.singleGroup != mInfo->isSingleGroup() ||
        change.singleElement != mInfo->isSingleElement())
        return;
    mStore.applyChange(change);
    CAttrMap args;
    args.findOrAdd("group")->value.setInt(change.group);
    args.findOrAdd("element-offset")->value.setInt(change.firstElement);
    args.findOrAdd("element-count")->value.setInt(change.count);
    args.findOrAdd("is-replacing")->value.setInt(change.truncate ? 1 : 0);
    CError* error = fireEvent(CString("param-change"), &args, false);
    reportError(&error);
}

// --- conversions ---

CString CParamBridge::unitLabel(int component) const {
    // Without info or a converter for the component, the label is empty and the conversions below
    // return 0.0.
    const CAudioParamConverter* cvt = converterOf(component);
    return cvt != nullptr ? cvt->getLabel() : CString();
}

const CAudioParamConverter* CParamBridge::converterOf(int component) const {
    return mInfo != nullptr ? mInfo->getConverter(component) : nullptr;
}

double CParamBridge::toPlain(int component, double normalized) const {
    const CAudioParamConverter* cvt = converterOf(component);
    return cvt != nullptr ? cvt->toPlain(*mInfo, component, normalized) : 0.0;
}

double CParamBridge::toNormalized(int component, double plain) const {
    const CAudioParamConverter* cvt = converterOf(component);
    return cvt != nullptr ? cvt->toNormalized(*mInfo, component, plain) : 0.0;
}

double CParamBridge::toDisplay(int component, double normalized) const {
    const CAudioParamConverter* cvt = converterOf(component);
    return cvt != nullptr ? cvt->toDisplay(*mInfo, component, normalized) : 0.0;
}

double CParamBridge::fromDisplay(int component, double display) const {
    const CAudioParamConverter* cvt = converterOf(component);
    return cvt != nullptr ? cvt->fromDisplay(*mInfo, component, display) : 0.0;
}

// A failed parse sets ok to false and returns the component's minimum; with no converter it
// returns 0.0.
double CParamBridge::parseText(const CString& text, int component, bool* ok) const {
    const CAudioParamConverter* cvt = converterOf(component);
    if (cvt == nullptr) {
        CAudioParamConverter::setOk(ok, false);
        return 0.0;
    }
    bool parsed = false;
    const double value = cvt->parseText(*mInfo, component, text, &parsed);
    CAudioParamConverter::setOk(ok, parsed);
    return parsed ? value : CAudioParamConverter::minimumOf(*mInfo, component);
}

// Negative precision counts as 0; the store's data goes along so string and raw item ids can be
// formatted.
void CParamBridge::formatValue(CString& out, int component, int precision, double plain) const {
    const CAudioParamConverter* cvt = converterOf(component);
    out = cvt != nullptr ? cvt->formatValue(*mInfo, component, &mStore.getData(), std::max(precision, 0), plain)
                         : CString();
}

void CParamBridge::formatNormalizedValue(CString& out, int component, int precision, double normalized) const {
    formatValue(out, component, precision, toPlain(component, normalized));
}

// --- reading ---

bool CParamBridge::isSingleGroup() const noexcept { return mInfo != nullptr && mInfo->isSingleGroup(); }

// Zero without info; the writers treat a size of 0 or less as nothing to do, which also keeps them
// from touching a null mInfo.
int CParamBridge::elementSize() const noexcept { return mInfo != nullptr ? mInfo->getElementSize() : 0; }

// A single-group parameter maps every group to 0, e.g. group 3 reads group 0.
int CParamBridge::effectiveGroup(int group) const noexcept { return isSingleGroup() ? 0 : group; }

// The store's default row comes first, its element count being doubles divided by size (12 doubles
// at size 3 gives 4). Before that arrives, group 0 of the info's defaults is used. An out-of-range
// element gets the first element's row, e.g. element 7 of 4 reads element 0.
const double* CParamBridge::defaultsOf(int element) const {
    const int size = elementSize();
    if (size <= 0)
        return nullptr;
    const double* row = mStore.getDefaultRow();
    int count = mStore.getDefaultCount() / size;
    if (row == nullptr || count == 0) {
        // Before the format change arrives: the defaults of the info.
        const CAudioParamStorage& defaults = mInfo->getDefaultValues();
        row = defaults.getValues(0);
        count = defaults.getElementCount(0);
        if (row == nullptr || count == 0)
            return nullptr;
    }
    return element >= 0 && element < count ? row + std::size_t(element) * size : row;
}

// Stored values are used only once the store's format is set and group and element are in range;
// otherwise the element's default row is returned, so elements past the end read as defaults.
const double* CParamBridge::lookup(int group, int element) const {
    if (mInfo == nullptr)
        return nullptr;
    group = effectiveGroup(group);
    if (mStore.isFormatSet() && group >= 0 && group < mStore.getGroupCount() && element >= 0 &&
        mStore.getElementCount(group) > element)
        return mStore.getValues(group) + std::size_t(element) * mStore.getElementSize();
    return defaultsOf(element);
}

// out is cleared first so a missing element reads as an empty value; at most kComponents
// components are copied.
void CParamBridge::getPlainValues(int group, int element, CUIParamValue& out) const {
    out = CUIParamValue();
    const double* values = lookup(group, element);
    if (values == nullptr)
        return;
    const int n = std::min(elementSize(), CUIParamValue::kComponents);
    for (int c = 0; c < n; ++c)
        out[c] = values[c];
}

void CParamBridge::getNormalizedValues(int group, int element, CUIParamValue& out) const {
    getPlainValues(group, element, out);
    const int n = std::min(elementSize(), CUIParamValue::kComponents);
    for (int c = 0; c < n; ++c)
        out[c] = toNormalized(c, out[c]);
}

// Missing values or a component outside the element give empty text.
void CParamBridge::getValueText(int group, int element, int component, CString& out, int precision) const {
    const double* values = lookup(group, element);
    if (values == nullptr || component < 0 || component >= elementSize()) {
        out = CString();
        return;
    }
    formatValue(out, component, precision, values[component]);
}

// Negative groups count as 0 elements.
int CParamBridge::getElementCount(int group) const {
    if (mInfo == nullptr)
        return 0;
    group = effectiveGroup(group);
    return group < 0 ? 0 : mStore.getElementCount(group);
}

double CParamBridge::getDefaultNormalized(int element, int component) const {
    if (mInfo == nullptr)
        return 0.5;
    return toNormalized(component, getDefaultPlain(element, component));
}

double CParamBridge::getDefaultPlain(int element, int component) const {
    if (mInfo == nullptr || component < 0 || component >= elementSize())
        return 0.0;
    const double* defaults = defaultsOf(element);
    return defaults != nullptr ? defaults[component] : 0.0;
}

// Values of string and raw types are item ids: the value is rounded to an int and looked up in the
// store's data table.
const CByteBuffer& CParamBridge::getDataItem(int group, int element, int component) const {
    const double* values = lookup(group, element);
    if (values == nullptr || component < 0 || component >= elementSize())
        return emptyBlock();
    return mStore.getData().getRaw(int(CAudioParamConverter::roundToInt(values[component])));
}

// --- writing ---

void CParamBridge::setNormalizedValue(int group, int element, const CUIParamValue& value) {
    setNormalizedValues(group, element, 1, &value, false);
}

// Each normalized input is clamped to [0, 1] before conversion, and components beyond kComponents
// count as normalized 0. Element e, component c lands at e * size + c, e.g. size 2, element 1,
// component 0 at index 2.
void CParamBridge::setNormalizedValues(int group, int first, int count, const CUIParamValue* values,
                                       bool isReplacing) {
    const int size = elementSize();
    if (size <= 0 || count < 0)
        return;
    CArray<double> plain;
    plain.setCount(count * size);
    for (int e = 0; e < count; ++e)
        for (int c = 0; c < size; ++c) {
            const double x = c < CUIParamValue::kComponents ? values[e][c] : 0.0;
            plain[e * size + c] = toPlain(c, std::clamp(x, 0.0, 1.0));
        }
    setValues(group, first, count, plain.data(), isReplacing, true);
}

// No clamping here; setValues clamps float values to their ranges.
void CParamBridge::setPlainValue(int group, int element, const CUIParamValue& value) {
    const int size = elementSize();
    if (size <= 0)
        return;
    CArray<double> plain;
    plain.setCount(size);
    for (int c = 0; c < size; ++c)
        plain[c] = c < CUIParamValue::kComponents ? value[c] : 0.0;
    setValues(group, element, 1, plain.data(), false, true);
}

// The size check comes before any use of mInfo. The element's other components keep their current
// values.
void CParamBridge::setValueText(int group, int element, int component, const CString& text) {
    const int size = elementSize();
    const double* current = lookup(group, element);
    if (size <= 0 || component < 0 || component >= size)
        return;
    CArray<double> values;
    values.setCount(size);
    for (int c = 0; c < size && current != nullptr; ++c)
        values[c] = current[c];
    const int type = mInfo->getDataType();
    // For strings, every other component's id is copied into a fresh table along with the new
    // text, so the whole element refers to one table passed to setValues.
    if (type == CAudioParamStorage::kTypeString) {
        CAudioParamData items;
        for (int c = 0; c < size; ++c)
            if (c != component)
                values[c] = items.copyItem(int(CAudioParamConverter::roundToInt(values[c])), mStore.getData(), type);
        values[component] = items.addString(text);
        setValues(group, element, 1, values.data(), false, true, &items);
    } else if (type == CAudioParamStorage::kTypeFloat) {
        // Text that does not parse leaves the parameter unchanged. Types other than string and
        // float are not written here.
        bool ok = false;
        const double plain = parseText(text, component, &ok);
        if (!ok)
            return;
        values[component] = plain;
        setValues(group, element, 1, values.data(), false, true);
    }
}

// Only raw parameters are written; like the string case of setValueText, the other components'
// items are copied into a new table with the new buffer.
void CParamBridge::setDataItem(int group, int element, int component, CByteBuffer& item) {
    const int size = elementSize();
    const double* current = lookup(group, element);
    if (size <= 0 || component < 0 || component >= size || mInfo->getDataType() != CAudioParamStorage::kTypeRaw)
        return;
    CAudioParamData items;
    CArray<double> values;
    values.setCount(size);
    for (int c = 0; c < size; ++c)
        if (c != component && current != nullptr)
            values[c] = items.copyItem(int(CAudioParamConverter::roundToInt(current[c])), mStore.getData(),
                                       CAudioParamStorage::kTypeRaw);
    values[component] = items.addRaw(item);
    setValues(group, element, 1, values.data(), false, true, &items);
}

// mChanged records that a write happened since the last openUndo or attachUndo.
void CParamBridge::setValues(int group, int first, int count, const double* values, bool isReplacing,
                             bool applyLocally, const CAudioParamData* table) {
    if (mInfo == nullptr)
        return;
    group = effectiveGroup(group);
    const int size = mInfo->getElementSize();
    if (group < 0 || first < 0 || count < 0 || size <= 0)
        return;
    CAudioInterfaceClient* c = client();
    if (c == nullptr)
        return;
    mChanged = true;

    // Values of up to eight doubles stay inline; larger writes use the size-class allocator.
    const int existing = mStore.getElementCount(group);
    // Writing past the stored elements starts the change at the current end and fills the gap with
    // defaults, e.g. 2 stored, first 5, count 1: start 2, total 4, elements 2 to 4 from defaults,
    // element 5 from values. When first is within the stored range there is no gap.
    const int start = std::min(first, existing);
    const int total = first + count - start;
    CArray<double> out;
    out.setCount(total * size);
    for (int e = start; e < first; ++e) {
        const double* defaults = defaultsOf(e);
        for (int k = 0; k < size; ++k)
            out[(e - start) * size + k] = defaults != nullptr ? defaults[k] : 0.0;
    }
    std::copy(values, values + std::size_t(count) * size, out.data() + std::size_t(first - start) * size);

    // Float values are clamped to their component's range; string and raw values are item ids, which
    // are copied into a table of this change.
    const int type = mInfo->getDataType();
    CAudioParamData items;
    for (int i = 0; i < total * size; ++i) {
        if (type == CAudioParamStorage::kTypeFloat) {
            out[i] = CAudioParamConverter::clampToRange(*mInfo, i % size, out[i]);
        } else {
            // Gap items and caller values without their own table resolve ids against the store; a
            // caller's table resolves only the caller's values.
            const bool isGap = i < (first - start) * size;
            const CAudioParamData& source = (isGap || table == nullptr) ? mStore.getData() : *table;
            out[i] = items.copyItem(int(CAudioParamConverter::roundToInt(out[i])), source, type);
        }
    }

    // The change points into the local out and items, so it is only valid during this call.
    // Applying locally goes through onParamUpdate's shape check and fires "param-change" at once.
    const CAudioParamChange change = makeChange(group, start, total, isReplacing, out.data(), &items);
    c->changeParam(mListenHandle, change, mUndoId);
    if (applyLocally)
        onParamUpdate(change);
    // The audio side has queued its replies: fetch them now, within the same user action.
    if (CParamInterfaceClientConnector* connector = c->clientConnector()) {
        CError* error = connector->pollBaseData();
        reportError(&error);
    }
}

// The shape fields are copied from mInfo so onParamUpdate accepts the change; values and table are
// borrowed, not copied.
CAudioParamChange CParamBridge::makeChange(int group, int first, int count, bool isReplacing, const double* values,
                                           const CAudioParamData* table) const {
    CAudioParamChange change;
    change.group = group;
    change.firstElement = first;
    change.count = count;
    change.truncate = isReplacing;
    change.sender = this;
    change.elementSize = mInfo->getElementSize();
    change.dataType = mInfo->getDataType();
    change.singleGroup = mInfo->isSingleGroup();
    change.singleElement = mInfo->isSingleElement();
    change.values = values;
    change.table = table;
    return change;
}

// --- undo steps, resets, copies ---

CString CParamBridge::getGroupName(int group) {
    if (CAudioInterfaceClient* c = client())
        return c->getGroupName(group);
    return CString(group + 1);
}

// The visual name plus suffix, followed for multi-group parameters by the given groups or the
// single group, e.g. groups {0, 2} without a client give " change (1, 3)" after the name.
CString CParamBridge::stepName(const char* suffix, const CArray<std::int32_t>* groups, int group) {
    CString name(mInfo->getVisualName(), suffix);
    if (mInfo->isSingleGroup())
        return name;
    name.append(" (");
    if (groups != nullptr && !groups->isEmpty()) {
        for (int i = 0; i < groups->count(); ++i) {
            if (i > 0)
                name.append(", ");
            name.append(getGroupName((*groups)[i]));
        }
    } else {
        name.append(getGroupName(group));
    }
    name.append(")");
    return name;
}

// With noUndo only the changed flag is cleared. Otherwise a pending step of this object is removed
// before a new one is created under the step name.
void CParamBridge::openUndo(int group, bool isMergeable, int mergeKey, const CArray<std::int32_t>* undoGroups,
                            bool noUndo) {
    if (mInfo == nullptr)
        return;
    if (noUndo) {
        mChanged = false;
        return;
    }
    CAudioInterfaceClient* c = client();
    if (c == nullptr)
        return;
    if (mUndoId != -1)
        c->removeUndoData(mUndoId);
    mUndoId = c->createUndoData(stepName(" change", undoGroups, group), isMergeable, mergeKey);
    mChanged = false;
}

// Detaching with -1 forgets the step without removing it; adopting another id removes this
// object's pending step first.
void CParamBridge::attachUndo(int id) {
    if (id == mUndoId)
        return;
    if (id == -1) {
        mUndoId = -1;
        return;
    }
    if (mInfo == nullptr)
        return;
    if (mUndoId != -1)
        if (CAudioInterfaceClient* c = client())
            c->removeUndoData(mUndoId);
    mUndoId = id;
    mChanged = false;
}

// The step is submitted with an empty name and forgotten; without a step nothing happens.
void CParamBridge::submitUndo() {
    if (mUndoId == -1)
        return;
    if (CAudioInterfaceClient* c = client())
        c->submitUndoData(mUndoId, CString());
    mUndoId = -1;
}

// Group -1 is passed through unchanged. An outside undo id or no undo wanted resets directly;
// otherwise the reset joins an open step and marks it changed, or gets its own named step that is
// submitted right after.
void CParamBridge::resetValue(int group, int element, int undoId, bool createUndo, bool useFirstElement) {
    if (mInfo == nullptr)
        return;
    CAudioInterfaceClient* c = client();
    if (c == nullptr)
        return;
    const int g = group == -1 ? -1 : effectiveGroup(group);
    if (undoId != -1 || !createUndo) {
        c->resetParam(mListenHandle, g, element, undoId, useFirstElement);
        return;
    }
    int step = mUndoId;
    const bool ownStep = step == -1;
    if (ownStep) {
        const CString name = (g == -1 || mInfo->isSingleGroup())
                                 ? CString(mInfo->getVisualName(), " reset")
                                 : CString(mInfo->getVisualName(), " reset (") + getGroupName(g) + CString(")");
        step = c->createUndoData(name, false, -1);
    } else {
        mChanged = true;
    }
    c->resetParam(mListenHandle, g, element, step, useFirstElement);
    if (ownStep)
        c->submitUndoData(step, CString());
}

// The source group's stored elements replace the target group as one change, with item ids
// resolved against the store. It is sent to the client only, not applied to mStore here.
void CParamBridge::copyGroupValues(int sourceGroup, int targetGroup, int undoId) {
    if (mInfo == nullptr || mInfo->isSingleGroup() || sourceGroup < 0 || targetGroup < 0)
        return;
    CAudioInterfaceClient* c = client();
    if (c == nullptr)
        return;
    const int count = mStore.getElementCount(sourceGroup);
    const CAudioParamChange change = makeChange(targetGroup, 0, count, true,
                                                count > 0 ? mStore.getValues(sourceGroup) : nullptr, &mStore.getData());
    c->changeParam(mListenHandle, change, undoId);
}

} // namespace tal
