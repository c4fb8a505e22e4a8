/*
 * Serves the editor protocol for parameters, undo records and preset registries, and sends the
 * replies each editor client needs. initScheme binds each incoming message name to its handler.
 * Most handlers read their arguments from messageReader, then work under the recursive undo lock
 * from getLock. Replies are built with a CParamInterfaceMessageWriter and go through sendMessage
 * to the base connector; a handle's upper 16 bits name the client that gets them. Parameter
 * changes made on the audio thread are held in each listener's CHeldParamUpdates, and
 * sendPostedMessages sends them on the editor's thread. Open undo records, parameter listeners and
 * registry listeners are kept in keyed maps, and a client id is found in a key's upper 16 bits.
 */
#include "Other/Interface/CParamInterfaceBase.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeBuffer.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamUndoRecord.h"
#include "Core/CArray.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CObjectScheme.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/Log.h"
#include "Other/Interface/CParamInterfaceBaseConnector.h"
#include "Other/Interface/CParamInterfaceMessageWriter.h"
#include "Other/Interface/ParamInterfaceScheme.h"

namespace tal {

// Factory used by the object scheme; the new object is set up by init before it receives any
// message.
CObject* CParamInterfaceBase::create() { return new CParamInterfaceBase(); }

void CParamInterfaceBase::initScheme(CObjectScheme* scheme) {
    using B = CParamInterfaceBase;
    CObject::initScheme(scheme);
    // Each protocol event name maps to one handler below; a name that is not registered here never
    // reaches this class.
    addProtocolEvent<B, &B::onCreateUndoData>(scheme, "create-undo-data");
    addProtocolEvent<B, &B::onRemoveUndoData>(scheme, "remove-undo-data");
    addProtocolEvent<B, &B::onSubmitUndoData>(scheme, "submit-undo-data");
    addProtocolEvent<B, &B::onRequestUndoHistory>(scheme, "request-undo-history");
    addProtocolEvent<B, &B::onSetUndoHistoryPos>(scheme, "set-undo-history-pos");
    addProtocolEvent<B, &B::onListenParam>(scheme, "listen-param");
    addProtocolEvent<B, &B::onUnlistenParam>(scheme, "unlisten-param");
    addProtocolEvent<B, &B::onChangeParam>(scheme, "change-param");
    addProtocolEvent<B, &B::onResetParam>(scheme, "reset-param");
    addProtocolEvent<B, &B::onListenRegistry>(scheme, "listen-registry");
    addProtocolEvent<B, &B::onUnlistenRegistry>(scheme, "unlisten-registry");
    addProtocolEvent<B, &B::onSetCurrentProgram>(scheme, "set-current-program");
    addProtocolEvent<B, &B::onRenamePreset>(scheme, "rename-preset");
    addProtocolEvent<B, &B::onActivateFactoryPreset>(scheme, "activate-factory-preset");
    addProtocolEvent<B, &B::onActivatePreset>(scheme, "activate-preset");
    addProtocolEvent<B, &B::onRequestPreset>(scheme, "request-preset");
    addProtocolEvent<B, &B::onRequestBank>(scheme, "request-bank");
    addProtocolEvent<B, &B::onSetDefaultPreset>(scheme, "set-default-preset");
    addProtocolEvent<B, &B::onActivateDefaultPreset>(scheme, "activate-default-preset");
    addProtocolEvent<B, &B::onExchangeShadowPreset>(scheme, "exchange-shadow-preset");
    addProtocolEvent<B, &B::onUpdateShadowPreset>(scheme, "update-shadow-preset");
}

// Registry listeners are owned through pointers and deleted here. Parameter listeners live in the
// map itself and detach when it destroys them. Open undo records are deleted without ending their
// gestures; releaseLinks is what ends them.
CParamInterfaceBase::~CParamInterfaceBase() {
    for (auto* node = mRegistryListeners.first(); node != nullptr; node = mRegistryListeners.next(node))
        delete node->value;
    mRegistryListeners.clear();
    mParamListeners.clear();
    for (auto* node = mOpenUndo.first(); node != nullptr; node = mOpenUndo.next(node))
        delete node->value;
}

// --- life cycle ---

CError* CParamInterfaceBase::init() {
    // The undo base is set up first. Both links are required (true), so a missing base connector
    // or collector fails init with the error traced to this object's full name.
    if (CError* error = CAudioParamUndo::init())
        return traceError(error, getFullName());
    if (CError* error = findObjectByAttr(mBaseConnector, CString("base-connector"), true))
        return traceError(error, getFullName());
    if (CError* error = findObjectByAttr(mCollector, CString("param-collector"), true))
        return traceError(error, getFullName());
    // setBase runs last, once the collector is set, so the connector never gets a base that has no
    // collector.
    setCollector(mCollector);
    mBaseConnector->setBase(this);
    return nullptr;
}

void CParamInterfaceBase::releaseLinks() {
    {
        // The host must see the end of every gesture it saw begin, also of records never submitted.
        std::lock_guard<CRecursiveMutex> guard(getLock());
        // -1 selects the open records of every client.
        discardOpenUndo(-1);
    }
    // Listeners detach from their parameters and registries before the connector link is cut, so
    // no notification can arrive after that.
    for (auto* node = mParamListeners.first(); node != nullptr; node = mParamListeners.next(node))
        node->value.detach();
    for (auto* node = mRegistryListeners.first(); node != nullptr; node = mRegistryListeners.next(node))
        node->value->detach();
    if (mBaseConnector != nullptr)
        mBaseConnector->setBase(nullptr);
    CAudioParamUndo::releaseLinks();
}

// --- undo history ---

void CParamInterfaceBase::onHistoryChanged() { sendUndoHistory(-1); }

// Does nothing here. onChangeParam calls it once per group and element when that element is first
// touched inside an open record.
void CParamInterfaceBase::beginParamGesture(CAudioParam*, std::int32_t, std::int32_t) {}

// Does nothing here. It is called once for each key a record touched when that record is
// submitted, removed, replaced or discarded.
void CParamInterfaceBase::endParamGesture(CAudioParam*, std::int32_t, std::int32_t) {}

bool CParamInterfaceBase::hasGestureKey(std::int32_t group, std::int32_t element) noexcept {
    // The group must fit in 8 bits and the element in 23, so a key packed as element times 256
    // plus group stays a positive int32. Elements outside this range get no gesture, but their
    // values still change.
    return group >= 0 && group < 256 && element >= 0 && element < (1 << 23);
}

// Ends the gesture of every key the record touched. Each key splits into low 8 bits for the group
// and the rest for the element, so key 2563 ends group 3, element 10. A parameter the collector no
// longer finds is skipped.
void CParamInterfaceBase::endUndoGestures(CAudioParamUndoRecord& record) {
    const auto& entries = record.entries();
    for (auto* entry = entries.first(); entry != nullptr; entry = entries.next(entry)) {
        const auto& keys = entry->value->touched();
        if (keys.isEmpty())
            continue;
        CAudioParam* param = mCollector->findParam(entry->key);
        for (auto* key = keys.first(); key != nullptr && param != nullptr; key = keys.next(key))
            endParamGesture(param, key->key & 255, key->key >> 8);
    }
}

// Removes the record from the open map and hands ownership to the caller, who must delete it or
// add it to the history. Returns null for an unknown id.
CAudioParamUndoRecord* CParamInterfaceBase::takeOpenUndo(std::int32_t id) {
    auto* node = mOpenUndo.find(id);
    if (node == nullptr)
        return nullptr;
    CAudioParamUndoRecord* record = node->value;
    mOpenUndo.removeNode(node);
    return record;
}

// The next node is read before the current one is removed, because the removal invalidates it. The
// record leaves the map before its gestures end and before it is deleted.
void CParamInterfaceBase::discardOpenUndo(std::int32_t clientId) {
    for (auto* node = mOpenUndo.first(); node != nullptr;) {
        auto* next = mOpenUndo.next(node);
        if (clientId == -1 || (node->key >> 16) == clientId) {
            CAudioParamUndoRecord* record = node->value;
            mOpenUndo.removeNode(node);
            endUndoGestures(*record);
            delete record;
        }
        node = next;
    }
}

// Registry listeners are only gathered under the lock and deleted afterwards. Parameter listeners
// are removed in place, and that detaches them.
void CParamInterfaceBase::onClientGone(std::int32_t clientId) {
    // Nothing of a client that went away can reach it any more: its open records end their
    // gestures, and its parameter and registry listenings end as if it had unlistened them.
    CArray<CRegistryListener*> gone;
    {
        std::lock_guard<CRecursiveMutex> guard(getLock());
        discardOpenUndo(clientId);
        for (auto* node = mParamListeners.first(); node != nullptr;) {
            auto* next = mParamListeners.next(node);
            if ((node->key >> 16) == clientId)
                mParamListeners.removeNode(node);
            node = next;
        }
        for (auto* node = mRegistryListeners.first(); node != nullptr;) {
            auto* next = mRegistryListeners.next(node);
            if ((node->key >> 16) == clientId) {
                gone.add(node->value);
                mRegistryListeners.removeNode(node);
            }
            node = next;
        }
    }
    for (CRegistryListener* listener : gone)
        delete listener;  // detaching waits for a running notification: not under the undo lock
}

// All four fields are read before anything changes, so a short message creates no record. The
// record is allocated before the lock is taken.
CError* CParamInterfaceBase::onCreateUndoData() {
    CMemoryReader& in = messageReader();
    std::int32_t id = 0, mergeable = 0, mergeKey = 0;
    CString name;
    CError* error = in.read32(id);
    if (error == nullptr) error = in.readString(name);
    if (error == nullptr) error = in.read32(mergeable);
    if (error == nullptr) error = in.read32(mergeKey);
    if (error != nullptr)
        return traceError(error, getFullName());
    auto* record = new CAudioParamUndoRecord(name, mergeable != 0, mergeKey);
    std::lock_guard<CRecursiveMutex> guard(getLock());
    // A record still open under the id is replaced; the gestures begun in it end first.
    if (CAudioParamUndoRecord* old = takeOpenUndo(id)) {
        endUndoGestures(*old);
        delete old;
    }
    // By now the id is free again, so findOrAdd adds a new node for it.
    mOpenUndo.findOrAdd(id)->value = record;
    return nullptr;
}

// Drops an open record without adding it to the history. An unknown id does nothing.
CError* CParamInterfaceBase::onRemoveUndoData() {
    std::int32_t id = 0;
    if (CError* error = messageReader().read32(id))
        return traceError(error, getFullName());
    std::lock_guard<CRecursiveMutex> guard(getLock());
    if (CAudioParamUndoRecord* record = takeOpenUndo(id)) {
        endUndoGestures(*record);
        delete record;
    }
    return nullptr;
}

// Ends the record's gestures and moves it into the undo history through addRecord, which takes
// over ownership. An empty name keeps the name given at creation. An unknown id submits nothing.
CError* CParamInterfaceBase::onSubmitUndoData() {
    CMemoryReader& in = messageReader();
    std::int32_t id = 0;
    CString name;
    CError* error = in.read32(id);
    if (error == nullptr) error = in.readString(name);
    if (error != nullptr)
        return traceError(error, getFullName());
    std::lock_guard<CRecursiveMutex> guard(getLock());
    if (CAudioParamUndoRecord* record = takeOpenUndo(id)) {
        endUndoGestures(*record);
        if (!name.isEmpty())
            record->setName(name);
        addRecord(record);
    }
    return nullptr;
}

// The history goes only to the client that asked for it.
CError* CParamInterfaceBase::onRequestUndoHistory() {
    std::int32_t clientId = 0;
    if (CError* error = messageReader().read32(clientId))
        return traceError(error, getFullName());
    sendUndoHistory(clientId);
    return nullptr;
}

CError* CParamInterfaceBase::onSetUndoHistoryPos() {
    std::int32_t target = 0;
    if (CError* error = messageReader().read32(target))
        return traceError(error, getFullName());
    // Moves the history to the target position; any change to the history comes back through
    // onHistoryChanged.
    setHistoryPosition(target, true);
    return nullptr;
}

// Message layout: the position, the count of names, then each name in history order.
void CParamInterfaceBase::sendUndoHistory(std::int32_t clientId) {
    CParamInterfaceMessageWriter writer("update-undo-history");
    CStringList names;
    std::int32_t position = 0;
    getHistory(names, position);
    writer.i32(position);
    writer.i32(names.count());
    for (int i = 0; i < names.count(); ++i)
        writer.string(names[i]);
    sendMessage(clientId, writer);
}

// --- parameters ---

void CParamInterfaceBase::CParamListener::onParamChange(const CAudioParamUpdateInfo& info) {
    // The audio thread builds no message (that would allocate): its change waits here for the
    // editor's next fetch. Another thread's change waits behind such changes, else it goes at once.
    if (mHeld.hold(*info.change, !poolRealtimeThread)) {
        // The release store pairs with the acquire exchange in sendPostedMessages, so the editor's
        // thread sees what was held before the flag was set.
        mBase->mHeldWaiting.store(true, std::memory_order_release);
        return;
    }
    // A format change is sent as new parameter info together with the change. Any other change is
    // sent as a value update.
    if (info.change->group == CAudioParamChange::kFormatGroup)
        mBase->sendParamInfo(mHandle, mParam->getInfo(), info.change);
    else
        mBase->sendParamUpdate(mHandle, *info.change);
}

// prepare must run before addListener, because held changes need the buffer sized for the current
// element size.
void CParamInterfaceBase::CParamListener::attach() {
    mHeld.prepare(mParam->getCurrent().getElementSize());
    mParam->addListener(this);
}

// Takes what this listener holds and sends it: element runs first, then whole groups or the whole
// state. finishTake closes the take. When take returns false no take is under way, so returning
// early is fine.
void CParamInterfaceBase::CParamListener::sendHeld(CHeldParamUpdates::CTaken& taken) {
    if (!mHeld.take(taken))
        return;
    // True when the group's state is sent whole anyway, either through the whole state, the
    // every-group bit 31, or the group's own bit. Only groups 0 to 30 have their own bit.
    const auto sentWhole = [&taken](std::int32_t group) {
        return taken.wholeState || (taken.wholeGroups & CHeldParamUpdates::kEveryGroup) != 0 ||
               (group >= 0 && group < 31 && (taken.wholeGroups >> group & 1u) != 0);
    };
    // One "update-param" per run of held elements, with their latest values.
    std::uint64_t bits = sentWhole(taken.group) ? 0 : taken.elements;
    while (bits != 0) {
        // Example: elements 0b11100110 give the run 1 to 2 (count 2), and after those bits are
        // cleared the run 5 to 7 (count 3).
        const int first = __builtin_ctzll(bits);
        int end = first;
        while (end < CHeldParamUpdates::kElements && (bits >> end & 1u) != 0)
            ++end;
        // Clears every bit below end. When a run reaches bit 63, end is 64; shifting by 64 is
        // undefined, so the bits become 0 directly.
        bits = end < 64 ? bits & ~((std::uint64_t(1) << end) - 1) : 0;
        CAudioParamChange change;
        change.group = taken.group;
        change.firstElement = first;
        change.count = end - first;
        change.sender = mBase;
        change.elementSize = taken.elementSize;
        change.dataType = CAudioParamStorage::kTypeFloat;
        change.singleGroup = taken.singleGroup;
        change.singleElement = taken.singleElement;
        // Values are stored element-major, so element first starts at first times elementSize
        // components.
        change.values = taken.values.data() + std::int64_t(first) * taken.elementSize;
        mBase->sendParamUpdate(mHandle, change);
    }
    if (taken.wholeState || taken.wholeGroups != 0) {
        // Changes that could not be held element by element: the parameter's current values, newer
        // than every change held, are sent instead.
        CAudioParamLock lock(mParam);
        if (taken.wholeState) {
            mBase->sendParamState(mHandle, *mParam);
        } else {
            // Only groups the parameter has now are sent; a marked group beyond getGroupCount is
            // skipped.
            for (std::int32_t g = 0; g < mParam->getCurrent().getGroupCount(); ++g)
                if (sentWhole(g))
                    mBase->sendGroupState(mHandle, *mParam, g);
        }
    }
    // Ends the take, so changes from other threads may go out directly again.
    mHeld.finishTake();
}

// Runs on the editor's thread when it fetches its replies.
void CParamInterfaceBase::sendPostedMessages() {
    // The values the audio thread set (the host's automation) reach the parameters now: their
    // changes come to the listeners here, on the editor's thread, and go out directly.
    if (mCollector != nullptr)
        mCollector->applyRealtimeChanges();
    // Clears the flag and checks it in one step. A change held after the exchange sets the flag
    // again and is sent by the next call.
    if (!mHeldWaiting.exchange(false, std::memory_order_acquire))
        return;
    std::lock_guard<CRecursiveMutex> guard(getLock());
    // All listeners share one scratch CTaken; this is safe only under the undo lock taken just
    // above.
    for (auto* node = mParamListeners.first(); node != nullptr; node = mParamListeners.next(node))
        node->value.sendHeld(mTakenScratch);
}

// Without info the editor only learns that the format is unset, and no groups are sent.
void CParamInterfaceBase::sendParamState(std::int32_t handle, const CAudioParam& param) {
    const CAudioParamInfo* info = param.getInfo();
    if (info == nullptr) {
        sendParamInfo(handle, nullptr, nullptr);
        return;
    }
    // The format and defaults first, then the values of every group.
    const CAudioParamStorage& current = param.getCurrent();
    const int elementSize = current.getElementSize();
    // The default count is in components, so 12 components with element size 3 give 4 default
    // elements. An element size of 0 gives 0 instead of dividing by zero.
    const int defaults = elementSize > 0 ? current.getDefaultCount() / elementSize : 0;
    const CAudioParamChange change = CAudioParamChange::make(CAudioParamChange::kFormatGroup, 0, defaults, true,
                                                             this, current, current.getDefaultRow(), &current.getData());
    sendParamInfo(handle, info, &change);
    for (int g = 0; g < current.getGroupCount(); ++g)
        sendGroupState(handle, param, g);
}

void CParamInterfaceBase::sendGroupState(std::int32_t handle, const CAudioParam& param, std::int32_t group) {
    const CAudioParamStorage& current = param.getCurrent();
    // A group is sent with values only when the format is set and the group has elements;
    // otherwise it is sent with no elements and null values.
    const bool hasValues = current.isFormatSet() && current.getElementCount(group) > 0;
    const CAudioParamChange change =
        CAudioParamChange::make(group, 0, hasValues ? current.getElementCount(group) : 0, true, this, current,
                                hasValues ? current.getValues(group) : nullptr, &current.getData());
    sendParamUpdate(handle, change);
}

CError* CParamInterfaceBase::onListenParam() {
    CMemoryReader& in = messageReader();
    CString name;
    std::int32_t handle = 0;
    CError* error = in.readString(name);
    if (error == nullptr) error = in.read32(handle);
    if (error != nullptr)
        return traceError(error, getFullName());

    std::lock_guard<CRecursiveMutex> guard(getLock());
    bool added = false;
    // A new listener is built with this base, the parameter the collector acquires by name, and
    // the handle. A handle that is already listened to leaves the first listener in place.
    auto* node = mParamListeners.findOrAddWith(handle, &added, this, mCollector->acquireParam(name), handle);
    if (!added)
        return nullptr;
    CAudioParam* param = node->value.param();
    // Attaching and sending the state both happen under the parameter lock, so no change can fall
    // between the state and the first notification.
    CAudioParamLock lock(param);
    node->value.attach();
    sendParamState(handle, *param);
    return nullptr;
}

CError* CParamInterfaceBase::onUnlistenParam() {
    std::int32_t handle = 0;
    if (CError* error = messageReader().read32(handle))
        return traceError(error, getFullName());
    std::lock_guard<CRecursiveMutex> guard(getLock());
    // An unknown handle does nothing.
    if (auto* node = mParamListeners.find(handle))
        mParamListeners.removeNode(node);  // the listener detaches itself
    return nullptr;
}

CError* CParamInterfaceBase::onChangeParam() {
    CMemoryReader& in = messageReader();
    std::int32_t handle = 0, undoId = 0;
    // The change points into the buffer, so the buffer must outlive every use of the change below.
    CAudioParamChangeBuffer buffer;  // owns what the change points to, on every path
    CAudioParamChange change;
    CError* error = in.read32(handle);
    if (error == nullptr) error = in.read32(undoId);
    if (error == nullptr) error = CAudioParamStorage::readChange(buffer, in, change, this);
    if (error != nullptr)
        return traceError(error, getFullName());

    std::lock_guard<CRecursiveMutex> guard(getLock());
    // A change for an unknown handle is dropped without error.
    auto* node = mParamListeners.find(handle);
    if (node == nullptr)
        return nullptr;
    CAudioParam* param = node->value.param();
    CAudioParamLock lock(param);
    const CAudioParamInfo* info = param->getInfo();
    // A change whose element size, data type or single-group/single-element flags differ from the
    // parameter's info is dropped without error. A parameter with no info takes no changes.
    if (info == nullptr || change.elementSize != info->getElementSize() || change.dataType != info->getDataType() ||
        change.singleGroup != info->isSingleGroup() || change.singleElement != info->isSingleElement())
        return nullptr;
    // The first change of an element inside an open undo record begins the element's edit gesture.
    CAudioParamUndoRecord* record = nullptr;
    // Without an open record under undoId the change still applies, but nothing captures it and no
    // gesture begins.
    if (auto* open = mOpenUndo.find(undoId)) {
        record = open->value;
        auto& keys = record->acquireEntry(param->getName())->touched();
        for (std::int32_t e = change.firstElement; e < change.firstElement + change.count; ++e) {
            if (!hasGestureKey(change.group, e))
                continue;
            bool added = false;
            // The value 1 is only a marker. added is true just the first time, so a drag that
            // sends many changes begins each element's gesture once.
            keys.findOrAddWith(gestureKey(change.group, e), &added, 1);
            if (added)
                beginParamGesture(param, change.group, e);
        }
    }
    // An edit of values makes the presets that hold the parameter read "User". A format change
    // (group 9999) edits no values of a group, and would turn the name parameter's own format into
    // that text.
    if (change.group >= 0 && change.group != CAudioParamChange::kFormatGroup)
        param->markOwnerPresetsUser(&lock, change.group, record);
    // The change applies under the parameter lock, with the record (or null) as its context, so
    // listeners report it and the record captures it.
    param->applyChange(change, &lock, CAudioParamContext{record, nullptr, false});
    return nullptr;
}

CError* CParamInterfaceBase::onResetParam() {
    CMemoryReader& in = messageReader();
    std::int32_t handle = 0, group = 0, element = 0, undoId = 0, firstElement = 0;
    // readInts fills the five values in order and stops at the first read that fails.
    if (CError* error = readInts(in, {&handle, &group, &element, &undoId, &firstElement}))
        return traceError(error, getFullName());

    // A reset of one element first fills the group up to it; an element far beyond any real
    // parameter would make that fill run for minutes and flood the editors.
    if (element > kMaxResetElement)
        return nullptr;
    std::lock_guard<CRecursiveMutex> guard(getLock());
    auto* node = mParamListeners.find(handle);
    if (node == nullptr)
        return nullptr;
    CAudioParam* param = node->value.param();
    CAudioParamLock lock(param);
    // A parameter whose format is unset has nothing to reset.
    if (param->getInfo() == nullptr)
        return nullptr;
    // Every step is an ordinary change: listeners report it and an open record captures it. No
    // gesture begins: a reset is one click, not a drag.
    auto* open = mOpenUndo.find(undoId);
    // A nonzero firstElement is passed on as the flag argument of resetValues.
    param->resetValues(group, element, &lock, CAudioParamContext{open != nullptr ? open->value : nullptr, nullptr, false},
                       firstElement != 0);
    return nullptr;
}

void CParamInterfaceBase::sendParamInfo(std::int32_t handle, const CAudioParamInfo* info,
                                        const CAudioParamChange* change) {
    // Message layout: the handle, a flag and the saved info when present, then a flag and the
    // written change when present. Write errors go to writer.check.
    CParamInterfaceMessageWriter writer("update-param-info");
    writer.i32(handle);
    writer.i32(info != nullptr ? 1 : 0);
    if (info != nullptr)
        writer.check(info->save(writer.stream()));
    writer.i32(change != nullptr ? 1 : 0);
    if (change != nullptr)
        writer.check(CAudioParamStorage::writeChange(*change, writer.stream()));
    // The client id is the handle's upper 16 bits.
    sendMessage(handle >> 16, writer);
}

void CParamInterfaceBase::sendParamUpdate(std::int32_t handle, const CAudioParamChange& change) {
    CParamInterfaceMessageWriter writer("update-param");
    writer.i32(handle);
    writer.check(CAudioParamStorage::writeChange(change, writer.stream()));
    sendMessage(handle >> 16, writer);
}

// The writer's bytes move into the message. With no connector, as after releaseLinks, the message
// is dropped.
void CParamInterfaceBase::sendMessage(std::int32_t clientId, CParamInterfaceMessageWriter& writer) {
    CByteBuffer message;
    writer.moveTo(message);
    if (mBaseConnector != nullptr)
        mBaseConnector->sendToClient(clientId, message);
}

// --- registries ---

void CParamInterfaceBase::CRegistryListener::onRegistryUpdate(CAudioParamRegistry*, const void*) {
    // Only the session names change after listening; the factory bank never does.
    mBase->sendRegistryNames(*mRegistry, mHandle, 0);
}

// A handle that matched no registry keeps a listener that is never attached.
void CParamInterfaceBase::CRegistryListener::attach() {
    if (mRegistry != nullptr)
        mRegistry->addListener(this);
}

// Searches from the top of this object's tree. The name must equal the found registry's full name,
// and the registry must sit in the same tree, so a name that resolves elsewhere gives null.
CAudioParamRegistry* CParamInterfaceBase::findRegistry(const CString& name) const {
    const CObject* top = root() != nullptr ? root() : this;
    auto* registry = dynamic_cast<CAudioParamRegistry*>(top->findObject(name));
    // Only a registry of this instance, named by its full name (not "shared::" or a relative path).
    if (registry == nullptr || registry->getFullName() != name)
        return nullptr;
    const CObject* registryTop = registry->root() != nullptr ? registry->root() : registry;
    return registryTop == top ? registry : nullptr;
}

// Errors when no listener has this handle, or when the handle's listener has no registry.
CError* CParamInterfaceBase::getRegistry(std::int32_t handle, CAudioParamRegistry*& registry) {
    registry = nullptr;
    std::lock_guard<CRecursiveMutex> guard(getLock());
    auto* node = mRegistryListeners.find(handle);
    if (node == nullptr)
        return newError("@talstr_CParamInterfaceBase_getRegistry_NoParamRegistry No param registry object '%1' found.",
                        getFullName(), CString(handle));
    registry = node->value->registry();
    if (registry == nullptr)
        return newError("@talstr_CParamInterfaceBase_getRegistry_ParamRegistryNULL Param registry object '%1' is NULL.",
                        getFullName(), CString(handle));
    return nullptr;
}

CError* CParamInterfaceBase::readRegistryHandle(std::int32_t& handle, CAudioParamRegistry*& registry) {
    registry = nullptr;
    if (CError* error = messageReader().read32(handle))
        return traceError(error, getFullName());
    if (CError* error = getRegistry(handle, registry))
        return traceError(error, getFullName());
    return nullptr;
}

// Reads the handle, then one int32 whose meaning depends on the command: a program index, a preset
// index or a group.
CError* CParamInterfaceBase::readRegistryCommand(CAudioParamRegistry*& registry, std::int32_t& value) {
    std::int32_t handle = 0;
    if (CError* error = readRegistryHandle(handle, registry))
        return traceError(error, getFullName());
    if (CError* error = messageReader().read32(value))
        return traceError(error, getFullName());
    return nullptr;
}

void CParamInterfaceBase::sendRegistryNames(CAudioParamRegistry& registry, std::int32_t handle, std::int32_t kind) {
    // Kind 1 is sent only for a master registry; other registries announce only kind 0.
    if (kind != 0 && !registry.isMaster())
        return;
    CStringList names;
    int current = -1;
    // current stays -1 when getPresetNames sets no current preset.
    registry.getPresetNames(kind != 0, names, current);
    CParamInterfaceMessageWriter writer("update-registry");
    writer.i32(handle);
    writer.i32(kind);
    writer.string(registry.getId());
    writer.i32(current);
    writer.i32(names.count());
    for (int i = 0; i < names.count(); ++i)
        writer.string(names[i]);
    sendMessage(handle >> 16, writer);
}

void CParamInterfaceBase::sendRegistryUpdate(std::int32_t handle, std::int32_t kind) {
    CAudioParamRegistry* registry = nullptr;
    if (CError* error = getRegistry(handle, registry)) {
        // The caller owns the returned error, so it is deleted here.
        delete error;  // a handle without registry has nothing to announce
        return;
    }
    sendRegistryNames(*registry, handle, kind);
}

CError* CParamInterfaceBase::onListenRegistry() {
    CMemoryReader& in = messageReader();
    CString name;
    std::int32_t handle = 0;
    CError* error = in.readString(name);
    if (error == nullptr) error = in.read32(handle);
    if (error != nullptr)
        return traceError(error, getFullName());
    // The registry is looked up before the undo lock is taken.
    CAudioParamRegistry* registry = findRegistry(name);
    {
        std::lock_guard<CRecursiveMutex> guard(getLock());
        bool added = false;
        auto* node = mRegistryListeners.findOrAdd(handle, &added);
        if (!added)
            return nullptr;  // a known handle: no second listening, no names
        // A name that matches no registry still takes the handle: its requests then fail.
        node->value = new CRegistryListener(this, registry, handle);
        node->value->attach();
    }
    // The names are read under the registry's preset lock, which must not be taken inside the undo
    // lock (the registry takes them the other way round).
    if (registry != nullptr) {
        // Kind 0, then kind 1; sendRegistryNames skips kind 1 unless the registry is master.
        sendRegistryNames(*registry, handle, 0);
        sendRegistryNames(*registry, handle, 1);
    }
    return nullptr;
}

CError* CParamInterfaceBase::onUnlistenRegistry() {
    std::int32_t handle = 0;
    if (CError* error = messageReader().read32(handle))
        return traceError(error, getFullName());
    CRegistryListener* listener = nullptr;
    {
        std::lock_guard<CRecursiveMutex> guard(getLock());
        if (auto* node = mRegistryListeners.find(handle)) {
            listener = node->value;
            mRegistryListeners.removeNode(node);
        }
    }
    // Deleting a null listener, for an unknown handle, does nothing.
    delete listener;  // detaching waits for a running notification: not under the undo lock
    return nullptr;
}

// Like every registry command, it fails when the handle has no registry, so registry is never null
// below.
CError* CParamInterfaceBase::onSetCurrentProgram() {
    CAudioParamRegistry* registry = nullptr;
    std::int32_t index = 0;
    if (CError* error = readRegistryCommand(registry, index))
        return traceError(error, getFullName());
    registry->setCurrentProgram(index, this);
    return nullptr;
}

CError* CParamInterfaceBase::onRenamePreset() {
    CAudioParamRegistry* registry = nullptr;
    std::int32_t index = 0;
    CString name;
    if (CError* error = readRegistryCommand(registry, index))
        return traceError(error, getFullName());
    if (CError* error = messageReader().readString(name))
        return traceError(error, getFullName());
    // The name is read after the index, so its string must follow the index in the message.
    registry->renamePreset(index, name, this);
    return nullptr;
}

CError* CParamInterfaceBase::onActivateFactoryPreset() {
    CAudioParamRegistry* registry = nullptr;
    std::int32_t index = 0;
    if (CError* error = readRegistryCommand(registry, index))
        return traceError(error, getFullName());
    registry->activateFactoryPreset(index);
    return nullptr;
}

CError* CParamInterfaceBase::onActivatePreset() {
    CAudioParamRegistry* registry = nullptr;
    std::int32_t group = 0;
    if (CError* error = readRegistryCommand(registry, group))
        return traceError(error, getFullName());
    // The registry reads the preset record from the rest of the same message; group is passed on
    // with it.
    if (CError* error = registry->activatePreset(messageReader(), false, group))
        return traceError(error, getFullName());
    return nullptr;
}

template <class Write>
void CParamInterfaceBase::sendRegistryData(std::int32_t handle, std::int32_t requestId, std::int32_t kind,
                                           Write&& write) {
    // The record is built apart, so that a registry that fails half-way leaves no partial record in
    // the reply: the client then sees a reply without record.
    CWriteSeqBuffer record;
    // bytes stays empty when write fails, so the reply then carries only the handle, request id
    // and kind.
    CByteBuffer bytes;
    if (CError* error = write(record)) {
        // The error is reported here rather than returned, so the client always gets a reply to
        // its request id.
        reportError(&error);
    } else {
        record.moveTo(bytes);
    }
    CParamInterfaceMessageWriter writer("registry-data");
    writer.i32(handle);
    writer.i32(requestId);
    writer.i32(kind);
    if (!bytes.isEmpty())
        writer.check(writer.stream().write(bytes.data(), bytes.size()));
    sendMessage(handle >> 16, writer);
}

CError* CParamInterfaceBase::onRequestPreset() {
    CMemoryReader& in = messageReader();
    std::int32_t handle = 0, requestId = 0, factory = 0, index = 0, group = 0;
    if (CError* error = readInts(in, {&handle, &requestId, &factory, &index, &group}))
        return traceError(error, getFullName());
    CAudioParamRegistry* registry = nullptr;
    if (CError* missing = getRegistry(handle, registry))
        return traceError(missing, getFullName());
    // Kind 1 marks a single preset reply; onRequestBank uses 0 for a whole bank.
    sendRegistryData(handle, requestId, 1, [&](COutputStream& out) {
        return registry->acquirePreset(factory != 0, index, group, out);
    });
    return nullptr;
}

CError* CParamInterfaceBase::onRequestBank() {
    CMemoryReader& in = messageReader();
    std::int32_t handle = 0, requestId = 0, factory = 0;
    if (CError* error = readInts(in, {&handle, &requestId, &factory}))
        return traceError(error, getFullName());
    CAudioParamRegistry* registry = nullptr;
    if (CError* missing = getRegistry(handle, registry))
        return traceError(missing, getFullName());
    sendRegistryData(handle, requestId, 0, [&](COutputStream& out) { return registry->acquireBank(factory != 0, out); });
    return nullptr;
}

template <class Operation>
CError* CParamInterfaceBase::runOnRegistry(Operation&& operation) {
    std::int32_t handle = 0;
    CAudioParamRegistry* registry = nullptr;
    if (CError* error = readRegistryHandle(handle, registry))
        return traceError(error, getFullName());
    operation(*registry);
    return nullptr;
}

CError* CParamInterfaceBase::onSetDefaultPreset() {
    // The registry reads the preset record that follows the handle; an unreadable one changes nothing.
    return runOnRegistry([&](CAudioParamRegistry& registry) { registry.setDefaultPreset(messageReader()); });
}

CError* CParamInterfaceBase::onActivateDefaultPreset() {
    return runOnRegistry([](CAudioParamRegistry& registry) { registry.resetToDefaults(); });
}

CError* CParamInterfaceBase::onExchangeShadowPreset() {
    return runOnRegistry([](CAudioParamRegistry& registry) { registry.exchangeShadowPreset(); });
}

CError* CParamInterfaceBase::onUpdateShadowPreset() {
    return runOnRegistry([](CAudioParamRegistry& registry) { registry.updateShadowPreset(); });
}

// --- queries ---

int CParamInterfaceBase::registryListenerCount() {
    // Each count is read under the same lock the handlers hold while they change the maps.
    std::lock_guard<CRecursiveMutex> guard(getLock());
    return mRegistryListeners.count();
}

int CParamInterfaceBase::openUndoCount() {
    std::lock_guard<CRecursiveMutex> guard(getLock());
    return mOpenUndo.count();
}

int CParamInterfaceBase::paramListenerCount() {
    std::lock_guard<CRecursiveMutex> guard(getLock());
    return mParamListeners.count();
}

} // namespace tal
