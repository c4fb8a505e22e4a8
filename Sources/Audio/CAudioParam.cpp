/*
 * Keeps one parameter's values in three storages: the current values (mCurrent), the defaults from
 * its bound definition (mDefaults), and an audio-side copy (mAudioSide) that watches read. Every
 * main-side write is built as a CAudioParamChange and goes through applyChange: limit check, the
 * parameter's lock, gap fill, optional undo capture, the storage write, then passOn. passOn stamps
 * the realtime slots, queues or posts the change to the collector, and notifies the selector,
 * listeners and filters. The audio side takes changes through applyAudioSide and raises matching
 * watches from per-element buckets. Realtime slots, linked lock-free, carry stamps that order
 * main-side writes against audio-thread writes.
 */
#include "Audio/CAudioParam.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamFilter.h"
#include "Audio/CAudioParamOwner.h"
#include "Audio/CAudioParamRemapPair.h"
#include "Audio/CAudioParamSelector.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/Log.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamListener.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRealtimeSlot.h"
#include "Audio/CAudioParamUndoRecord.h"
#include "Audio/CAudioParamWatch.h"

#include <algorithm>
#include <cstdio>

namespace tal {

namespace {

// Short name for the change builder, which the value paths below call many times.
constexpr auto makeChange = &CAudioParamChange::make;

// Float storages hold getElementSize() doubles per element; every other type holds one item id per
// element. Example: a float storage with element size 3 gives 3, a string storage gives 1.
int componentsOfStorage(const CAudioParamStorage& s) { return s.getDataType() == CAudioParamStorage::kTypeFloat ? s.getElementSize() : 1; }

// Elements of a storage's default row.
int defaultElements(const CAudioParamStorage& s) {
    const int comps = componentsOfStorage(s);
    // getDefaultCount() counts doubles, so dividing by the component count gives elements; a count
    // of 0 components yields 0 instead of dividing by zero. Example: 6 defaults at 3 components
    // give 2 elements.
    return comps > 0 ? s.getDefaultCount() / comps : 0;
}

// The components of (group, element) of a float storage with component 0 replaced by value: the
// other components keep theirs, or take their defaults where the group does not reach the element.
void elementWithValue(const CAudioParamStorage& s, int group, int element, double value, CArray<double>& out) {
    const int es = s.getElementSize();
    out.setCount(es);
    out[0] = value;
    // An element at or past the group's count has nothing stored, so its other components come
    // from the default row for that element index.
    const bool stored = element < s.getElementCount(group);
    for (int c = 1; c < es; ++c)
        out[c] = stored ? s.getValue(group, element, c) : s.getDefault(element, c);
}

// The value setters here only handle float storages with a set format and non-negative indices;
// the callers return without any change otherwise.
bool isFloatElement(const CAudioParamStorage& s, int group, int element) {
    return s.isFormatSet() && s.getDataType() == CAudioParamStorage::kTypeFloat && group >= 0 && element >= 0;
}

// The bucket of a watch's element: 0 for every element, element + 1 for one.
int watchBucket(int element) { return element >= 0 ? element + 1 : 0; }

} // namespace

CAudioParam::CAudioParam(CAudioParamCollector* collector, const CString& name) : mCollector(collector), mName(name) {}

CAudioParam::~CAudioParam() {
    closeNotifier();
}

// Single entry point for main-side changes; the other setters, the loaders and the gap fill all
// end here. The undo record, the audio side and the listeners each see one change per call.
void CAudioParam::applyChange(const CAudioParamChange& change, CAudioParamLock* outer,
                              const CAudioParamContext& context) {
    // A change beyond what any storage holds (a damaged message or state) goes no further: it would
    // size the gap fill below and reach the audio side and the listeners.
    if (!CAudioParamStorage::isWithinLimits(change)) return;
    // The holder is passed down to every nested call, the gap fill's recursion and the listeners,
    // so work started here stays under this lock scope.
    CAudioParamLock holder(this, outer);

    // The gap fill is only for a real group whose format matches the change. Example: a group
    // holds 3 elements and the change starts at element 5, so elements 3 and 4 are filled first. A
    // change starting at element 3 only appends and is applied directly.
    if (change.group != CAudioParamChange::kFormatGroup && change.group >= 0 && mCurrent.isFormatSet() &&
        change.dataType == mCurrent.getDataType() && change.elementSize == mCurrent.getElementSize()) {
        const int n = mCurrent.getElementCount(change.group);
        if (change.firstElement > n) {
            applyGapFilled(change, n, &holder, context);
            return;
        }
    }

    // Undo captures the group around the storage write, and only for definitions that are storable
    // or persistent. Unbound parameters and plain runtime values write without a record.
    if (context.undo != nullptr && mInfo != nullptr && (mInfo->isStorable() || mInfo->isPersistent())) {
        context.undo->captureBefore(mName, change.group, mCurrent, false);
        mCurrent.applyChange(change);
        context.undo->captureAfter(mName, change.group, mCurrent, false);
    } else {
        mCurrent.applyChange(change);
    }
    // passOn runs after the storage write, so listeners and filters that read mCurrent see the new
    // values.
    passOn(change, &holder, context, true);
}

// Hands a change that is already in mCurrent to everyone downstream. loadWhole calls it directly
// because it swaps the storage instead of applying changes.
void CAudioParam::passOn(const CAudioParamChange& change, CAudioParamLock* holder, const CAudioParamContext& context,
                         bool selectorHook) {
    // A change that brings an audio-thread value of this parameter back is marked with its slot.
    const CAudioParamRealtimeSlot* origin =
        context.origin != nullptr && context.origin->param == this ? context.origin : nullptr;
    // The stamp is 0 when the parameter has no realtime slots; otherwise it travels with the
    // change so the audio thread can tell older model values from its own later writes.
    const std::uint64_t stamp = stampChange(change, origin);
    // With a pending list the change is collected for later hand-over; without one it is posted to
    // the collector at once, tagged with the context's audio-side flag.
    if (context.pending != nullptr)
        context.pending->addChange(this, change, origin, stamp);
    else
        mCollector->postChange(this, change, context.audioSide, origin, stamp);

    // loadWhole turns this off for the empty changes of removed groups.
    if (selectorHook && mSelector != nullptr)
        mSelector->onSelectorChange(change, context);

    // The holder rides along in the info so listeners can change parameters under the same lock
    // scope.
    CAudioParamUpdateInfo info;
    info.sender = change.sender;
    info.param = this;
    info.change = &change;
    info.holder = holder;
    info.context = context;
    notifyUpdate(&info);

    // By index: a filter may attach or detach filters of this parameter while it runs.
    for (int i = 0; i < mFilters.count(); ++i)
        mFilters[i]->onSourceChange(holder, change, context);
}

// Rewrites a change that starts past the group's end into one that starts at the end. The missing
// elements take their defaults, then the change's own elements follow. Example: n = 2,
// firstElement = 4, count = 1, element size 2 gives gap = 2, count = 3 and 6 doubles, with
// elements 2 and 3 from the default row and element 4 from the change.
void CAudioParam::applyGapFilled(const CAudioParamChange& change, int n, CAudioParamLock* holder,
                                 const CAudioParamContext& context) {
    const bool items = change.dataType != CAudioParamStorage::kTypeFloat;
    const int es = items ? 1 : change.elementSize;
    const int gap = change.firstElement - n;
    const int count = change.count + gap;

    CArray<double> values;  // 8 doubles inline
    values.setCount(count * es);
    CAudioParamData table;
    // Items are ids into a table. The change's table is copied first so its ids stay valid, and
    // each default item is copied from mCurrent's table into the copy, which yields a new id for
    // the filled change.
    if (items) {
        if (change.table != nullptr)
            table.assign(*change.table);
        for (int i = 0; i < gap; ++i)
            values[i] = table.copyItem(int(mCurrent.getDefault(n + i, 0)), mCurrent.getData(), change.dataType);
        for (int i = 0; i < change.count; ++i)
            values[gap + i] = change.values[i];
    } else {
        for (int i = 0; i < gap; ++i)
            for (int c = 0; c < es; ++c)
                values[i * es + c] = mCurrent.getDefault(n + i, c);
        for (int i = 0; i < change.count * es; ++i)
            values[gap * es + i] = change.values[i];
    }
    CAudioParamChange filled = change;
    filled.firstElement = n;
    filled.count = count;
    filled.values = values.data();
    filled.table = items ? &table : change.table;
    // firstElement now equals the group's count, so this call does not gap-fill again; undo and
    // passOn see the whole filled range once.
    applyChange(filled, holder, context);
}

void CAudioParam::setValue(int group, const void* sender, CAudioParamLock* outer, double value,
                           const CAudioParamContext& context) {
    // Writes element 0 with truncation set, keeping the element's other components.
    setElementValue(group, 0, value, true, sender, outer, context);
}

// Writes component 0 of one float element; the other components keep their stored values, or their
// defaults past the group's end. A null sender becomes this parameter.
void CAudioParam::setElementValue(int group, int element, double value, bool truncate, const void* sender,
                                  CAudioParamLock* outer, const CAudioParamContext& context) {
    CAudioParamLock holder(this, outer);
    if (!isFloatElement(mCurrent, group, element))
        return;
    CArray<double> values;   // 8 components inline
    elementWithValue(mCurrent, group, element, value, values);
    // An element beyond the group's end is reached through the gap fill of applyChange.
    applyChange(makeChange(group, element, 1, truncate, sender != nullptr ? sender : this, mCurrent, values.data(),
                           &mCurrent.getData()),
                &holder, context);
}

// Builds a one-element item change by hand from the bound definition's format, so mInfo must not
// be null; the callers check it first. The value is the id of the item in the caller's local
// table.
void CAudioParam::applyItemChange(int group, int element, double id, const CAudioParamData& table, const void* sender,
                                  CAudioParamLock& holder, const CAudioParamContext& context) {
    CAudioParamChange change;
    change.group = group;
    change.firstElement = element;
    change.count = 1;
    change.sender = sender != nullptr ? sender : this;
    change.elementSize = mInfo->getElementSize();
    change.dataType = mInfo->getDataType();
    change.singleGroup = mInfo->isSingleGroup();
    change.singleElement = mInfo->isSingleElement();
    change.values = &id;
    change.table = &table;
    applyChange(change, &holder, context);
}

void CAudioParam::setString(int group, int element, const CString& text, const void* sender, CAudioParamLock* outer,
                            const CAudioParamContext& context) {
    CAudioParamLock holder(this, outer);
    if (mInfo == nullptr || mInfo->getDataType() != CAudioParamStorage::kTypeString)
        return;
    CAudioParamData table;
    // The local table holds just this string; its id is what the change stores.
    const double id = table.addString(text);
    applyItemChange(group, element, id, table, sender, holder, context);
}

CString CAudioParam::getString(int group, int element) const {
    if (!mCurrent.isFormatSet() || mCurrent.getDataType() != CAudioParamStorage::kTypeString || element < 0)
        return CString();
    // Past the stored elements the id comes from the default row at that element index; a negative
    // element returns an empty string.
    const double id = element < mCurrent.getElementCount(group) ? mCurrent.getValues(group)[element]
                                                                 : mCurrent.getDefault(element, 0);
    return mCurrent.getData().getString(int(id));
}

// Binds a definition and resets the values to its defaults. A definition with the same name and
// format as the bound one changes nothing, so the current values survive a rebind.
void CAudioParam::setInfo(const CAudioParamInfo* info, CAudioParamLock* outer, const CAudioParamContext& context) {
    CAudioParamLock holder(this, outer);
    if (info == nullptr)
        return;
    if (mInfo != nullptr && mInfo->getName() == info->getName() && mInfo->getElementSize() == info->getElementSize() &&
        mInfo->getDataType() == info->getDataType() && mInfo->isSingleGroup() == info->isSingleGroup() &&
        mInfo->isSingleElement() == info->isSingleElement())
        return;
    mInfo = info;
    mSelector = nullptr;
    // A selector is looked up only for single-component float parameters whose definition names a
    // registry; a failed cast leaves it null.
    if (!info->getParamRegistry().isEmpty() && info->getElementSize() == 1 &&
        info->getDataType() == CAudioParamStorage::kTypeFloat)
        mSelector = dynamic_cast<CAudioParamSelector*>(mCollector->findObject(info->getParamRegistry()));
    const CAudioParamStorage& defs = info->getDefaultValues();
    // Resetting to defaults is not an undoable step: undo is dropped, while the pending list and
    // audio-side flag are kept.
    const CAudioParamContext noUndo{nullptr, context.pending, context.audioSide};
    for (int g = 0; g < defs.getGroupCount(); ++g) {
        CAudioParamChange change;
        // Group 0 goes as the format group, which carries the format and default row from the
        // definition. Each change is also applied to mDefaults, so mDefaults mirrors the
        // definition's default values.
        change.group = g == 0 ? CAudioParamChange::kFormatGroup : g;
        change.firstElement = 0;
        change.count = defs.getElementCount(g);
        change.truncate = true;
        change.sender = this;
        change.takeFormat(defs);
        change.values = defs.getValues(g);
        change.table = &defs.getData();
        applyChange(change, &holder, noUndo);
        mDefaults.applyChange(change);
    }
}

void CAudioParam::setRaw(int group, int element, CByteBuffer& block, const void* sender, CAudioParamLock* outer,
                         const CAudioParamContext& context) {
    CAudioParamLock holder(this, outer);
    CAudioParamData table;
    // The raw block becomes an item of a local table; the parameter only takes it when its
    // definition is of raw type.
    const double id = table.addRaw(block);
    if (mInfo == nullptr || mInfo->getDataType() != CAudioParamStorage::kTypeRaw)
        return;
    applyItemChange(group, element, id, table, sender, holder, context);
}

// Rewrites values from mDefaults. A group at or past the current group count changes nothing.
void CAudioParam::resetValues(int group, int element, CAudioParamLock* outer, const CAudioParamContext& context,
                              bool useFirstDefault) {
    CAudioParamLock holder(this, outer);
    if (mInfo == nullptr || group >= mCurrent.getGroupCount())
        return;
    const int comps = componentsOfStorage(mCurrent);
    // Truncates group g to exactly the defaults' elements; a group with no defaults ends up empty.
    auto resetGroup = [&](int g) {
        const int n = mDefaults.getElementCount(g);
        applyChange(makeChange(g, 0, n, true, this, mDefaults, mDefaults.getValues(g), &mDefaults.getData()), &holder,
                    context);
    };
    if (group < 0) {
        // Covers groups that exist on either side, so groups beyond the defaults are emptied and
        // missing ones are created.
        const int groups = std::max(mCurrent.getGroupCount(), mDefaults.getGroupCount());
        for (int g = 0; g < groups; ++g)
            resetGroup(g);
        return;
    }
    if (element < 0) {
        resetGroup(group);
        return;
    }
    CArray<double> value;
    value.setCount(comps);
    // Elements between the group's end and the target are appended one at a time from the default
    // row. Example: a group of 2 and element 4 writes elements 2 and 3 here, then element 4 below.
    for (int i = mCurrent.getElementCount(group); i < element; ++i) {
        for (int c = 0; c < comps; ++c)
            value[c] = mCurrent.getDefault(i, c);
        applyChange(makeChange(group, i, 1, false, this, mCurrent, value.data(), &mCurrent.getData()), &holder, context);
    }
    // With useFirstDefault the value is the defaults' element 0 of group 0 for any target.
    const int sourceGroup = useFirstDefault ? 0 : group;
    const int sourceElement = useFirstDefault ? 0 : element;
    if (sourceElement < mDefaults.getElementCount(sourceGroup)) {
        const double* v = mDefaults.getValues(sourceGroup) + std::size_t(sourceElement) * componentsOfStorage(mDefaults);
        applyChange(makeChange(group, element, 1, false, this, mDefaults, v, &mDefaults.getData()), &holder, context);
        return;
    }
    // The defaults do not reach the source element, so the current storage's default row supplies
    // it.
    for (int c = 0; c < comps; ++c)
        value[c] = mCurrent.getDefault(sourceElement, c);
    applyChange(makeChange(group, element, 1, false, this, mCurrent, value.data(), &mCurrent.getData()), &holder,
                context);
}

// Resets to the default row of the current format, or for the format group to the definition's
// defaults.
void CAudioParam::setToDefaults(int group, int element, bool truncate, CAudioParamLock* outer,
                                const CAudioParamContext& context) {
    CAudioParamLock holder(this, outer);
    if (mInfo == nullptr)
        return;
    const int rowElements = defaultElements(mCurrent);
    // The default row is copied first: a change of group 0 may rewrite the storage it lives in.
    CArray<double> row;
    row.setCount(mCurrent.getDefaultCount());
    for (int i = 0; i < row.count(); ++i)
        row[i] = mCurrent.getDefaultRow()[i];
    // For the format group: a negative element sets the definition's whole row 0, and element 0
    // sets at most its first element. An element equal to the current row length grows the row by
    // one, taking the definition's element at that index or its element 0 when the definition is
    // shorter. Any other element is only logged.
    if (group == CAudioParamChange::kFormatGroup) {
        const CAudioParamStorage& defs = mInfo->getDefaultValues();
        const int defElements = defs.getElementCount(0);
        if (element < 0) {
            applyChange(makeChange(group, 0, defElements, true, this, defs, defs.getValues(0), &defs.getData()),
                        &holder, context);
        } else if (element == 0) {
            applyChange(makeChange(group, 0, std::min(defElements, 1), true, this, defs, defs.getValues(0),
                                   &defs.getData()),
                        &holder, context);
        } else if (element == rowElements && defElements > 0) {
            const int source = element < defElements ? element : 0;
            applyGrownFormat(defs, defs.getValues(0) + std::size_t(source) * componentsOfStorage(defs), &holder, context);
        } else {
            logUnexpected("Unexpected Element %i (expected %i), param '%s'.", element, rowElements);
        }
        return;
    }
    if (group < 0) {
        // Group 0 is truncated to the default row; every other group is emptied. At least group 0
        // is written, even when no group exists yet.
        const int groups = std::max(mCurrent.getGroupCount(), 1);
        for (int g = 0; g < groups; ++g)
            applyChange(makeChange(g, 0, g == 0 ? rowElements : 0, true, this, mCurrent, row.data(), &mCurrent.getData()),
                        &holder, context);
        return;
    }
    if (element < 0) {
        applyChange(makeChange(group, 0, group == 0 ? rowElements : 0, true, this, mCurrent, row.data(),
                               &mCurrent.getData()),
                    &holder, context);
        return;
    }
    // A single element takes the default row's first element, whatever its index; an empty row
    // writes nothing.
    if (rowElements > 0)
        applyChange(makeChange(group, element, 1, truncate, this, mCurrent, row.data(), &mCurrent.getData()), &holder,
                    context);
}

// Makes the format change that appends one element to the default row: the existing row is copied,
// then the new element is added. Example: a row of 2 float elements with 3 components gives 9
// values, the last 3 taken from element.
void CAudioParam::applyGrownFormat(const CAudioParamStorage& source, const double* element, CAudioParamLock* holder,
                                   const CAudioParamContext& context) {
    const int comps = componentsOfStorage(mCurrent);
    const int rowElements = defaultElements(mCurrent);
    CArray<double> values;
    values.setCount((rowElements + 1) * comps);
    for (int i = 0; i < rowElements * comps; ++i)
        values[i] = mCurrent.getDefaultRow()[i];
    // A format change clears the storage's own table before it reads the row: items go through a copy.
    CAudioParamData table;
    table.assign(mCurrent.getData());
    // Items keep their ids, which are valid in the copied table, and the new item is copied from
    // the source's table into it.
    if (mCurrent.getDataType() != CAudioParamStorage::kTypeFloat)
        values[rowElements] = table.copyItem(int(element[0]), source.getData(), mCurrent.getDataType());
    else
        for (int c = 0; c < comps; ++c)
            values[rowElements * comps + c] = element[c];
    applyChange(makeChange(CAudioParamChange::kFormatGroup, 0, rowElements + 1, true, this, mCurrent, values.data(),
                           &table),
                holder, context);
}

// The pattern receives element, expected and the name, in that order. A named parameter's line
// also ends with " // name"; snprintf cuts the message to fit the buffers.
void CAudioParam::logUnexpected(const char* pattern, int element, int expected) const {
    char message[1024];
    std::snprintf(message, sizeof message, pattern, element, expected, mName.narrowed().chars8());
    if (mName.isEmpty()) {
        writeLog(message, true);
        return;
    }
    char line[1280];
    std::snprintf(line, sizeof line, "%s // %s", message, mName.narrowed().chars8());
    writeLog(line, true);
}

// Binds a definition by name once. An already bound parameter returns true; no shared object, no
// matching pair or no definition found returns false.
bool CAudioParam::bindDefinition(std::span<const CAudioParamRemapPair> remaps, CAudioParamLock* outer,
                                 const CAudioParamContext& context) {
    CAudioParamLock holder(this, outer);
    if (mInfo != nullptr)
        return true;
    CObject* shared = CObject::sharedObject();
    if (shared == nullptr)
        return false;
    for (const CAudioParamRemapPair& pair : remaps) {
        // Only pairs whose orig is a prefix of the name apply; the prefix is replaced. Example:
        // name "A.gain" with orig "A." and replacement "B." looks up "B.gain". The first
        // definition found wins.
        if (pair.orig.length() > mName.length() || CString(mName, 0, pair.orig.length()) != pair.orig)
            continue;
        CString name(pair.replacement);
        name.appendSub(mName, pair.orig.length(), -1);
        if (auto* def = dynamic_cast<CAudioParamDef*>(shared->findObject(name))) {
            setInfo(&def->getInfo(), &holder, context);
            return true;
        }
    }
    return false;
}

// Sets the preset name of each owner that stores this parameter to "User".
void CAudioParam::markOwnerPresetsUser(CAudioParamLock* holder, int group, CAudioParamUndoRecord* undo) {
    CAudioParamLock own(this, holder);
    if (mInfo == nullptr)
        return;
    CArray<CAudioParamOwner*> owners;
    {
        // The owner list is copied under its mutex, so the loop runs without it while it takes
        // other parameters' locks.
        std::lock_guard<CRecursiveMutex> guard(mOwnerMutex);
        owners = mOwners;
    }
    for (CAudioParamOwner* owner : owners) {
        // Owners skip non-storable parameters unless the owner stores global parameters and this
        // one is global.
        if (!mInfo->isStorable() && !(owner->isGlobalParamStorable() && mInfo->isGlobal()))
            continue;
        CAudioParam* nameParam = owner->getPresetNameParam();
        if (nameParam == nullptr)
            continue;
        // When the name parameter is this one, the outer holder is reused.
        CAudioParamLock nameLock(nameParam, nameParam == this ? &own : nullptr);
        const CAudioParamStorage& current = nameParam->mCurrent;
        if (!current.isFormatSet() || current.getDataType() != CAudioParamStorage::kTypeString)
            continue;
        // A name already reading "User" is left alone, so there is no redundant change or undo
        // entry.
        if (nameParam->getString(group, 0) == CString("User"))
            continue;
        CAudioParamData table;
        const double id = table.addString(CString("User"));
        nameParam->applyChange(makeChange(group, 0, 1, false, this, current, &id, &table), &nameLock,
                               CAudioParamContext{undo, nullptr, false});
    }
}

// Writes the definition name, then the storage (one group or all, as save decides).
void CAudioParam::saveState(CByteBuffer& out, CAudioParamLock* outer, int group) {
    CAudioParamLock holder(this, outer);
    if (mInfo == nullptr)
        return;
    CWriteSeqBuffer buffer;
    CError* err = buffer.writeString(mInfo->getName());
    if (err == nullptr)
        err = mCurrent.save(buffer, group);
    // An error is logged with the parameter name and freed; whatever was written before it still
    // goes to out.
    if (err != nullptr) {
        err = traceError(err, mName);
        logError(err);
        delete err;
    }
    buffer.moveTo(out);
}

// Reads the definition name first; it is only read, never compared with the bound definition.
// Unbound parameters load nothing and report no error.
CError* CAudioParam::loadState(const void* data, int size, CAudioParamLock* outer, bool asDefaults,
                               const CAudioParamContext& context, int group, int element, bool truncate) {
    CAudioParamLock holder(this, outer);
    if (mInfo == nullptr)
        return nullptr;
    CMemoryReader reader(data, size);
    CString definitionName;
    if (CError* err = reader.readString(definitionName)) return traceError(err, mName);
    // Defaults are loaded and clamped into mDefaults without any change going out.
    if (asDefaults) {
        if (CError* err = mDefaults.load(reader)) return traceError(err, mName);
        mDefaults.clampToRange(*mInfo);
        return nullptr;
    }
    if (group < 0)
        return loadWhole(reader, &holder, context);
    return loadPart(reader, &holder, context, group, element, truncate);
}

// Replaces every group with the loaded record.
CError* CAudioParam::loadWhole(CInputStream& in, CAudioParamLock* holder, const CAudioParamContext& context) {
    // Loaded beside the current values and swapped in only on success, so that a damaged record
    // leaves the values, the audio side, the listeners and the undo record as they were.
    CAudioParamStorage loaded;
    // loaded starts as a copy of mCurrent, so its format is set before the record is read.
    loaded.assign(mCurrent);
    if (CError* err = loaded.load(in)) return traceError(err, mName);
    loaded.clampToRange(*mInfo);

    const int oldCount = mCurrent.getGroupCount();
    const int newCount = loaded.getGroupCount();
    CAudioParamUndoRecord* undo = context.undo;
    // Groups present on only one side of the swap are captured with the flag set: new groups
    // before, removed ones after.
    if (undo != nullptr)
        for (int g = 0; g < oldCount; ++g)
            undo->captureBefore(mName, g, mCurrent, false);
    mCurrent.swap(loaded);
    if (undo != nullptr) {
        for (int g = oldCount; g < newCount; ++g)
            undo->captureBefore(mName, g, mCurrent, true);
        for (int g = 0; g < newCount; ++g)
            undo->captureAfter(mName, g, mCurrent, false);
        for (int g = newCount; g < oldCount; ++g)
            undo->captureAfter(mName, g, mCurrent, true);
    }
    // Each loaded group goes out as a full truncating change. Removed groups go out as empty
    // changes with the selector hook off.
    for (int g = 0; g < newCount; ++g)
        passOn(makeChange(g, 0, mCurrent.getElementCount(g), true, this, mCurrent, mCurrent.getValues(g),
                          &mCurrent.getData()),
               holder, context, true);
    for (int g = newCount; g < oldCount; ++g)
        passOn(makeChange(g, 0, 0, true, this, mCurrent, nullptr, &mCurrent.getData()), holder, context, false);
    return nullptr;
}

// Loads a record holding one group into the target group and element. A record with no elements
// resets the target to defaults instead.
CError* CAudioParam::loadPart(CInputStream& in, CAudioParamLock* holder, const CAudioParamContext& context, int group,
                              int element, bool truncate) {
    CAudioParamStorage loaded;
    // The record takes the definition's format, so its group 0 is read as the values to apply.
    loaded.setFormat(mInfo->getElementSize(), mInfo->getDataType(), mInfo->isSingleGroup(), mInfo->isSingleElement());
    if (CError* err = loaded.load(in)) return traceError(err, mName);
    loaded.clampToRange(*mInfo);
    const int count = loaded.getElementCount(0);
    if (count < 1) {
        setToDefaults(group, element, truncate, holder, context);
        return nullptr;
    }
    const double* values = loaded.getValues(0);
    const CAudioParamData* table = &loaded.getData();
    // A negative element writes the whole record; a plain group takes the record's first element
    // at element. The format group accepts element 0, or the current row length to grow the row;
    // anything else is only logged.
    if (element < 0) {
        applyChange(makeChange(group, 0, count, true, this, loaded, values, table), holder, context);
    } else if (group != CAudioParamChange::kFormatGroup) {
        applyChange(makeChange(group, element, 1, truncate, this, loaded, values, table), holder, context);
    } else if (element == 0) {
        applyChange(makeChange(group, 0, 1, true, this, loaded, values, table), holder, context);
    } else if (element == defaultElements(mCurrent)) {
        applyGrownFormat(loaded, values, holder, context);
    } else {
        logUnexpected("Unexpected LoadElement %i (expected %i).", element, defaultElements(mCurrent));
    }
    return nullptr;
}

// A new filter is caught up at once: first the format change with the default row, then each
// group's full values, all in an audio-side context with no undo and no pending list. Unbound
// parameters only add it.
void CAudioParam::addFilter(CAudioParamFilter* filter, CAudioParamLock* outer) {
    CAudioParamLock holder(this, outer);
    mFilters.add(filter);
    if (mInfo == nullptr)
        return;
    const CAudioParamContext audio{nullptr, nullptr, true};
    const CAudioParamChange format = makeChange(CAudioParamChange::kFormatGroup, 0, defaultElements(mCurrent), true,
                                                this, mCurrent, mCurrent.getDefaultRow(), &mCurrent.getData());
    filter->onSourceChange(&holder, format, audio);
    for (int g = 0; g < mCurrent.getGroupCount(); ++g)
        filter->onSourceChange(&holder,
                               makeChange(g, 0, mCurrent.getElementCount(g), true, this, mCurrent,
                                          mCurrent.getValues(g), &mCurrent.getData()),
                               audio);
}

void CAudioParam::removeFilter(CAudioParamFilter* filter, CAudioParamLock* outer) {
    CAudioParamLock holder(this, outer);
    mFilters.remove(filter);
}

void CAudioParam::addOwner(CAudioParamOwner* owner) {
    std::lock_guard<CRecursiveMutex> guard(mOwnerMutex);
    // Adding the same owner twice keeps one entry.
    if (mOwners.indexOf(owner) < 0)
        mOwners.add(owner);
}

void CAudioParam::removeOwner(CAudioParamOwner* owner) {
    std::lock_guard<CRecursiveMutex> guard(mOwnerMutex);
    mOwners.remove(owner);
}

void CAudioParam::addListener(CAudioParamListener* listener) {
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    listener->setNotifier(this, 0);
}

void CAudioParam::removeListener(CAudioParamListener* listener) {
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    CUpdateListener* base = listener;
    // A listener is detached only when it is attached to this parameter.
    if (base->notifier() == this)
        base->detach();
}

// Registers a watch on the audio-side values and points storage at mAudioSide for the caller to
// read. The watch goes at the tail of its element's bucket; the bucket array grows as needed.
CAudioParamWatch* CAudioParam::addChangeWatch(const CAudioParamStorage*& storage, bool* changed,
                                              std::uint32_t* groupMask, int group, int element) {
    CSpinLockGuard guard(mCollector->watchLock());
    CAudioParamWatch* w = mCollector->allocWatch();
    w->param = this;
    w->changed = changed;
    w->groupMask = groupMask;
    w->group = group;
    w->element = element;
    const int b = watchBucket(element);
    if (b >= mWatchBuckets.count())
        mWatchBuckets.setCount(b + 1);
    CWatchBucket& bucket = mWatchBuckets[b];
    w->prev = bucket.tail;
    w->next = nullptr;
    if (bucket.tail != nullptr)
        bucket.tail->next = w;
    else
        bucket.head = w;
    bucket.tail = w;
    // The initial mask marks the groups the watch covers on the audio side. group -1 takes every
    // group, capped at 32 bits; an out-of-range group or an unset format gives 0. Example: 3
    // groups and group -1 give 0b111.
    if (groupMask != nullptr) {
        std::uint32_t mask = 0;
        if (mAudioSide.isFormatSet()) {
            const int n = mAudioSide.getGroupCount();
            if (group == -1)
                mask = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
            else if (group >= 0 && group < n)
                mask = 1u << (unsigned(group) % 32u);
        }
        *groupMask = mask;
    }
    storage = &mAudioSide;
    return w;
}

// Unlinks the watch from its element's bucket and returns it to the collector's pool; the watch
// must belong to this parameter.
void CAudioParam::removeChangeWatch(CAudioParamWatch* watch) {
    CSpinLockGuard guard(mCollector->watchLock());
    CWatchBucket& bucket = mWatchBuckets[watchBucket(watch->element)];
    if (watch->prev != nullptr)
        watch->prev->next = watch->next;
    else
        bucket.head = watch->next;
    if (watch->next != nullptr)
        watch->next->prev = watch->prev;
    else
        bucket.tail = watch->prev;
    mCollector->freeWatch(watch);
}

// The storage write happens before the watch lock, so the values change even when the watches are
// raised later.
void CAudioParam::applyAudioSide(const CAudioParamChange& change) {
    mAudioSide.applyChange(change);
    mCollector->countAudioSideChange();
    // The main thread and the preparers hold the watch lock while they add and remove watches:
    // the audio thread does not wait for them, and raises the watches at its next hand-over.
    CSpinLock& watchLock = mCollector->watchLock();
    // On the realtime pool thread the lock is only tried; when it is busy, the collector records a
    // raise owed to this parameter instead.
    if (!poolRealtimeThread) {
        watchLock.lock();
    } else if (!watchLock.tryLock()) {
        mCollector->oweWatchRaise(*this);
        return;
    }
    std::lock_guard<CSpinLock> guard(watchLock, std::adopt_lock);
    // Only the buckets that can hold a matching watch are looked at: the watches of every element,
    // and those of the elements the change writes (every element from its first on when it
    // truncates; all of them for a format change, or a single-element change of element 0).
    const int buckets = mWatchBuckets.count();
    if (buckets == 0)
        return;
    // Example: firstElement 2, count 3, no truncation and 10 buckets give first 3 and end 6, so
    // buckets 3 to 5 (elements 2 to 4) are scanned. With truncation end stays 10. 64-bit clamping
    // keeps huge counts from overflowing.
    std::int64_t first = 1, end = buckets;
    if (change.group != CAudioParamChange::kFormatGroup && !(change.singleElement && change.firstElement == 0)) {
        first = std::clamp<std::int64_t>(std::int64_t(change.firstElement) + 1, 1, buckets);
        if (!change.truncate)
            end = std::clamp<std::int64_t>(std::int64_t(change.firstElement) + 1 + std::max(change.count, 0), first,
                                           buckets);
    }
    const auto raiseMatching = [&change](const CWatchBucket& bucket) {
        for (CAudioParamWatch* w = bucket.head; w != nullptr; w = w->next)
            if (w->matches(change))
                w->raise(change);
    };
    // Bucket 0 holds the watches of every element and is always scanned.
    raiseMatching(mWatchBuckets[0]);
    for (std::int64_t b = first; b < end; ++b)
        raiseMatching(mWatchBuckets[int(b)]);
}

// Used for an owed raise, with the watch lock held by the caller. A format-group change matches
// every watch, so each one is raised for all groups.
void CAudioParam::raiseAllWatchesLocked() noexcept {
    CAudioParamChange every;
    every.group = CAudioParamChange::kFormatGroup;   // matches every watch and raises every group
    for (int b = 0; b < mWatchBuckets.count(); ++b)
        for (CAudioParamWatch* w = mWatchBuckets[b].head; w != nullptr; w = w->next)
            w->raise(every);
    mRaiseOwed = false;
}

// Audio-side counterpart of setElementValue: no parameter lock and no listeners. It keeps the
// element's other components and goes straight to applyAudioSide.
void CAudioParam::applyAudioSideValue(int group, int element, double value, bool truncate) noexcept {
    if (!isFloatElement(mAudioSide, group, element))
        return;
    CArray<double> values;
    elementWithValue(mAudioSide, group, element, value, values);
    applyAudioSide(makeChange(group, element, 1, truncate, this, mAudioSide, values.data(), &mAudioSide.getData()));
}

// Lock-free push to the front of the slot list. Release ordering publishes nextOfParam before the
// slot becomes reachable. Slots are never removed here.
void CAudioParam::addRealtimeSlot(CAudioParamRealtimeSlot* slot) noexcept {
    CAudioParamRealtimeSlot* head = mSlots.load(std::memory_order_relaxed);
    do {
        slot->nextOfParam = head;
    } while (!mSlots.compare_exchange_weak(head, slot, std::memory_order_release, std::memory_order_relaxed));
}

// A change that brings an audio value back reuses its slot's model stamp; any other change takes a
// fresh write stamp. Each covering slot's modelAt only moves forward.
std::uint64_t CAudioParam::stampChange(const CAudioParamChange& change, const CAudioParamRealtimeSlot* origin) noexcept {
    CAudioParamRealtimeSlot* first = firstRealtimeSlot();
    if (first == nullptr)
        return 0;
    const std::uint64_t stamp =
        origin != nullptr ? origin->modelAt.load(std::memory_order_relaxed) : mCollector->stampWrite();
    for (CAudioParamRealtimeSlot* s = first; s != nullptr; s = s->nextOfParam)
        if (s->covers(change) && s->modelAt.load(std::memory_order_relaxed) < stamp)
            s->modelAt.store(stamp, std::memory_order_relaxed);
    return stamp;
}

// A slot written by the audio thread after stamp holds a newer value than the change. That value
// is put back on the audio side unless the element already holds it; a missing element is always
// written.
void CAudioParam::keepNewerAudioValues(const CAudioParamChange& change, std::uint64_t stamp) noexcept {
    for (CAudioParamRealtimeSlot* s = firstRealtimeSlot(); s != nullptr; s = s->nextOfParam) {
        if (s->setAt.load(std::memory_order_relaxed) <= stamp || !s->covers(change))
            continue;
        const double value = s->value.load(std::memory_order_relaxed);
        if (!isFloatElement(mAudioSide, s->group, s->element) || s->element >= mAudioSide.getElementCount(s->group) ||
            mAudioSide.getValue(s->group, s->element, 0) != value)
            applyAudioSideValue(s->group, s->element, value, s->truncate);
    }
}

// True when any slot was written after stamp; false when there are no slots.
bool CAudioParam::hasAudioValueAfter(std::uint64_t stamp) const noexcept {
    for (CAudioParamRealtimeSlot* s = firstRealtimeSlot(); s != nullptr; s = s->nextOfParam)
        if (s->setAt.load(std::memory_order_relaxed) > stamp)
            return true;
    return false;
}

// True when the audio side already holds exactly the change's values, with the same format, the
// range inside the group, and a truncating change ending at the group's end. Values are compared
// with exact double equality.
bool CAudioParam::holdsOnAudioSide(const CAudioParamChange& change) const noexcept {
    if (!isFloatElement(mAudioSide, change.group, change.firstElement) || change.dataType != mAudioSide.getDataType() ||
        change.elementSize != mAudioSide.getElementSize() || change.singleGroup != mAudioSide.isSingleGroup() ||
        change.singleElement != mAudioSide.isSingleElement() ||
        change.count < 0 || (change.count > 0 && change.values == nullptr))
        return false;
    const int n = mAudioSide.getElementCount(change.group);
    const int end = change.firstElement + change.count;
    // Example: a group of 4 with firstElement 1 and count 3 passes even when truncating; count 2
    // passes only without truncation.
    if (end > n || (change.truncate && end != n))
        return false;
    const int es = change.elementSize;
    for (int i = 0; i < change.count; ++i)
        for (int c = 0; c < es; ++c)
            if (mAudioSide.getValue(change.group, change.firstElement + i, c) != change.values[i * es + c])
                return false;
    return true;
}

} // namespace tal
