#include "Audio/Viz/CAudioVizCollector.h"

#include "Core/CMemPool.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/Viz/CAudioVizData.h"
#include "Audio/Viz/CAudioVizDataBins.h"
#include "Audio/Viz/CAudioVizSlotManager.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/Numeric.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace tal {

namespace {

// No editor of this instance wants the item's frames (requests through export slots only, or none).
bool onlyExported(const CAudioVizItem* item) noexcept { return item->totalRequests <= item->exportRequests; }

// Moves a queue's frames onto a chain (through their link field) for deleting outside the lock.
void chainFrames(CArray<CAudioVizData*>& frames, CAudioVizData*& chain) noexcept {
    for (CAudioVizData* waiting : frames) {
        waiting->link = chain;
        chain = waiting;
    }
    frames.clear();
}

// Appends an entry to a list of parked ones, oldest first (audio thread); a full list deletes its
// oldest entry's frame first.
template <class Parked, int N>
void parkDroppingOldest(Parked (&parked)[N], int& count, const Parked& entry) noexcept {
    if (count == N) {
        delete parked[0].frame;
        std::memmove(parked, parked + 1, sizeof(Parked) * (N - 1));
        --count;
    }
    parked[count++] = entry;
}

// Deletes the frames of a list of parked entries and empties it.
template <class Parked, int N>
void deleteParked(Parked (&parked)[N], int& count) noexcept {
    for (int i = 0; i < count; ++i)
        delete parked[i].frame;
    count = 0;
}

} // namespace

CAudioVizCollector::~CAudioVizCollector() {
    closeNotifier();
    detachExportListeners();
    deleteParkedFrames();
    deleteFrames(mFrames);
    while (mSpareFrames != nullptr) {
        CFrameMap* next = mSpareFrames->nextSpare;
        deleteFrames(mSpareFrames);
        mSpareFrames = next;
    }
    delete mPending;
    delete mPendingSlotRequests;
}

CError* CAudioVizCollector::init() {
    if (CError* err = CObject::init())
        return traceError(err, getFullName());
    const CAudioParamDef* enableDef = nullptr;
    if (CError* err = findObjectChecked(enableDef, CString("shared::audio.param-enable-viz")))
        return traceError(err, getFullName());
    mEnableInfo = &enableDef->getInfo();
    if (CError* err = findObjectByAttr(mEnv, CString("env"), true))
        return traceError(err, getFullName());
    if (CError* err = findObjectByAttr(mParams, CString("param-collector"), true))
        return traceError(err, getFullName());
    if (!getTextAttr("export-slot-param").isEmpty())
        setupExport();
    return nullptr;
}

void CAudioVizCollector::setContext(CAudioEnv* env, CAudioParamCollector* params,
                                    const CAudioParamInfo* enableInfo) noexcept {
    mEnv = env;
    mParams = params;
    mEnableInfo = enableInfo;
}

CAudioVizItem* CAudioVizCollector::getVizItem(const CString& name) {
    CAudioVizItem* item = nullptr;
    bool added = false;
    {
        CSpinLockGuard guard(mItemLock);
        auto* node = mItems.findOrAdd(name, &added);
        item = &node->value;
        if (added)
            item->index = mItems.count() - 1;
        if (item->collector == nullptr) {
            item->collector = this;
            item->name = &node->key;
        }
    }
    // Other instances may ask for it through an export slot at any block: its switch is made now,
    // and reaches the audio thread with the empty request below.
    if (added && mSlotManager != nullptr)
        queueItemRequest(item, 0);
    return item;
}

void CAudioVizCollector::queueItemRequest(CAudioVizItem* item, std::int32_t delta) {
    // The request below publishes the switch's slot to the audio thread (updateRequests).
    prepareSwitch(item);
    if (delta > 0)
        prepareFrameMaps(item);
    // The list and its growth come from the pool allocator, so the lock stays short.
    CSpinLockGuard guard(mEnv->processingLock);
    if (mPending == nullptr)
        mPending = new CRequestList;
    for (CAudioVizItemRequest& entry : mPending->entries) {
        if (entry.item == item) {
            entry.delta += delta;
            return;
        }
    }
    mPending->entries.add({item, delta});
}

void CAudioVizCollector::prepareSwitch(CAudioVizItem* item) {
    // The "-enable" parameter is looked up here, off the audio thread, its definition bound and
    // its slot made, so that the audio thread switches it without a lock: its definition's format
    // reaches the audio side with the changes handed over before the request that publishes it.
    std::lock_guard<CRecursiveMutex> guard(mPrepareMutex);
    CAudioParam* param = enableParamOf(item);
    if (param == nullptr || item->enableSlot != nullptr)
        return;
    {
        CAudioParamLock lock(param);
        if (param->getInfo() == nullptr && mEnableInfo != nullptr)
            param->setInfo(mEnableInfo, &lock, CAudioParamContext{});
    }
    item->enableSlot = mParams->addRealtimeSlot(param, 0, 0, true, this);
}

void CAudioVizCollector::prepareFrameMaps(const CAudioVizItem* item) {
    // The spares are taken out, completed without the lock and put back.
    CFrameMap* spares = nullptr;
    {
        CSpinLockGuard guard(mFrameLock);
        spares = mSpareFrames;
        mSpareFrames = nullptr;
    }
    int count = 0;
    for (CFrameMap* m = spares; m != nullptr; m = m->nextSpare)
        ++count;
    for (; count < kSpareFrameMaps; ++count) {
        auto* map = new CFrameMap;
        map->nextSpare = spares;
        spares = map;
    }
    CFrameMap* last = nullptr;
    for (CFrameMap* m = spares; m != nullptr; m = m->nextSpare) {
        auto* node = m->items.findOrAdd(item->index);
        node->value.item = const_cast<CAudioVizItem*>(item);
        node->value.frames.reserve(kMaxQueuedFrames);
        last = m;
    }
    CSpinLockGuard guard(mFrameLock);
    last->nextSpare = mSpareFrames;   // spares recycled meanwhile stay too
    mSpareFrames = spares;
}

void CAudioVizCollector::recycleFrames(CFrameMap* map) noexcept {
    if (map == nullptr)
        return;
    for (auto* node = map->items.first(); node != nullptr; node = map->items.next(node)) {
        for (CAudioVizData* frame : node->value.frames)
            delete frame;
        node->value.frames.clear();
    }
    {
        CSpinLockGuard guard(mFrameLock);
        int count = 0;
        for (CFrameMap* m = mSpareFrames; m != nullptr; m = m->nextSpare)
            ++count;
        if (count < kSpareFrameMaps) {
            map->nextSpare = mSpareFrames;
            mSpareFrames = map;
            map = nullptr;
        }
    }
    delete map;
}

CAudioVizCollector::CRequestList* CAudioVizCollector::takePendingRequestsLocked() noexcept {
    CRequestList* taken = mPending;
    mPending = nullptr;
    return taken;
}

void CAudioVizCollector::runHostBlockRequests() {
    CHostBlockRequests taken;
    {
        CSpinLockGuard guard(mEnv->processingLock);
        taken = takeHostBlockRequestsLocked();
    }
    applyHostBlockRequests(taken);
}

CAudioVizCollector::CHostBlockRequests CAudioVizCollector::takeHostBlockRequestsLocked() noexcept {
    CHostBlockRequests taken;
    taken.list = takePendingRequestsLocked();
    if (mSlotManager != nullptr)
        taken.exportParamsChanged = takeExportParamsChangedLocked();
    return taken;
}

void CAudioVizCollector::applyHostBlockRequests(const CHostBlockRequests& taken) {
    updateRequests(taken.list, taken.exportParamsChanged);
    delete taken.list;
    handOverParkedFrames();
    handOverParkedExports();
}

bool CAudioVizCollector::takeExportParamsChangedLocked() noexcept {
    const bool changed = mExportParamsChanged;
    mExportParamsChanged = false;
    return changed;
}

void CAudioVizCollector::updateRequests(const CRequestList* pending, bool exportParamsChanged) {
    // Every request was queued after its item's switch was made: the switch is the audio thread's
    // from this list on, for the export requests below too.
    if (pending != nullptr)
        for (const CAudioVizItemRequest& entry : pending->entries)
            entry.item->switchReady = true;
    if (mSlotManager != nullptr) {
        if (mClaimRetryPending) {
            const std::int32_t version = mSlotManager->namesVersion();
            if (version != mNamesSeenByClaims)
                exportParamsChanged = true;
            mNamesSeenByClaims = version;
        }
        if (mClaimAgain)
            exportParamsChanged = true;
        if (exportParamsChanged)
            updateExportSlots();
        if (mClaimCount > 0)
            updateExportRequests();
    }
    if (pending == nullptr)
        return;
    for (const CAudioVizItemRequest& entry : pending->entries)
        applyItemRequest(entry.item, entry.delta, -1);
}

void CAudioVizCollector::applyItemRequest(CAudioVizItem* item, std::int32_t delta, std::int32_t group) {
    // The item switches off whenever its total falls to 0, also when more removals arrive than
    // there were requests (the total is then held at 0): an item without requests must not keep
    // its producer running.
    const std::int32_t before = item->totalRequests;
    const bool switchesOn = delta >= 1 && before == 0;
    const bool switchesOff = delta < 0 && before > 0 && before + delta <= 0;
    item->totalRequests += delta;
    if (group >= 0 && group < CAudioVizItem::kGroups) {
        item->exportRequests += delta;
        item->exportRequestsPerGroup[group] += delta;
    }
    if (item->totalRequests < 0)
        item->totalRequests = 0;
    if (switchesOff) {
        // Take the item's frames out under the lock, chained through their link field, and delete
        // them after it. The item's entry stays, empty (replies leave it out), with its room: the
        // audio thread frees no list, and gets it back ready when the item is wanted again.
        // When the reader holds the frame lock, the next hand-over drops them.
        CAudioVizData* chain = nullptr;
        if (mFrameLock.tryLock()) {
            if (mFrames != nullptr) {
                if (auto* node = mFrames->items.find(item->index))
                    chainFrames(node->value.frames, chain);
            }
            mFrameLock.unlock();
        } else {
            mClearOwed = true;
        }
        CAudioVizData::deleteChain(chain);
    }
    if (switchesOn || switchesOff)
        setEnableParam(item, switchesOn);
}

CAudioParam* CAudioVizCollector::enableParamOf(CAudioVizItem* item) {
    if (item->enableParam == nullptr && mParams != nullptr)
        item->enableParam = mParams->acquireParam(CString(*item->name, "-enable"));
    return item->enableParam;
}

void CAudioVizCollector::setEnableParam(CAudioVizItem* item, bool on) noexcept {
    // The audio thread, after the block's hand-off, writes the switch's audio-side value itself:
    // the producer's bypass state reads it from this block on. Its current value follows.
    if (item->switchReady && item->enableSlot != nullptr)
        mParams->setRealtime(*item->enableSlot, on ? 1.0 : 0.0);
}

void CAudioVizCollector::postVizData(CAudioVizItem* item, CAudioVizData* frame) {
    // Export part: a frame of a group that owns a slot where importers want this item goes there
    // (a clone when this instance's editor wants it too). A frame of a group outside 0 to 7 has
    // no export slot and goes to the local queue only.
    const std::int32_t g = frame->group;
    if (mSlotManager != nullptr && g >= 0 && g < CAudioVizItem::kGroups && item->exportRequestsPerGroup[g] >= 1 &&
        mClaimed[g] != nullptr) {
        const bool onlyExport = onlyExported(item);
        if (CAudioVizData* goes = onlyExport ? frame : exportCopy(*frame)) {
            goes->exportSlot = mExportSlot[g];
            goes->time = 0.0;
            parkDroppingOldest(mParkedExports, mParkedExportCount,
                               CParkedExport{mExportSlot[g], item->name, goes, item->exportRequestsPerGroup[g],
                                             mEnv->runningTime});
        }
        handOverParkedExports();
        if (onlyExport)
            return;
    }
    if (onlyExported(item)) {
        delete frame;
        return;
    }
    frame->exportSlot = -1;
    frame->link = nullptr;
    // The frame joins the parked ones (after them, so that an item's frames keep their order) and
    // all go into the map unless the reader holds the lock. Parked frames are few: the reader holds
    // the lock for a pointer swap, unless its thread is preempted meanwhile.
    parkDroppingOldest(mParked, mParkedCount, CParkedFrame{item, frame});
    handOverParkedFrames();
}

void CAudioVizCollector::queueFrameLocked(CAudioVizItem* item, CAudioVizData* frame, CAudioVizData*& dropped) {
    if (mFrames == nullptr && mSpareFrames != nullptr) {
        mFrames = mSpareFrames;
        mSpareFrames = mFrames->nextSpare;
        mFrames->nextSpare = nullptr;
    }
    if (mFrames == nullptr)
        mFrames = new CFrameMap;   // only before any item was requested from the main thread
    auto* node = mFrames->items.findOrAdd(item->index);
    node->value.item = item;
    CArray<CAudioVizData*>& frames = node->value.frames;
    // A full queue drops its oldest frame. A list whose room the main thread reserved never
    // grows here; any other list grows only while it fits a block of the size classes.
    const bool atLargeGrowth =
        frames.count() == frames.capacity() &&
        std::uint64_t(CArray<CAudioVizData*>::growCapacity(frames.capacity())) * sizeof(void*) > kPoolMaxBlockSize;
    if (frames.count() >= kMaxQueuedFrames || atLargeGrowth) {
        frames[0]->link = dropped;
        dropped = frames[0];
        frames.removeAt(0);
    }
    frames.add(frame);
}

void CAudioVizCollector::handOverParkedFrames() noexcept {
    if ((mParkedCount == 0 && !mClearOwed) || !mFrameLock.tryLock())
        return;
    CAudioVizData* dropped = nullptr;   // deleted after the lock
    if (mClearOwed && mFrames != nullptr) {
        for (auto* node = mFrames->items.first(); node != nullptr; node = mFrames->items.next(node))
            if (node->value.item != nullptr && onlyExported(node->value.item))
                chainFrames(node->value.frames, dropped);
    }
    mClearOwed = false;
    for (int i = 0; i < mParkedCount; ++i) {
        const CParkedFrame parked = mParked[i];
        if (onlyExported(parked.item)) {
            parked.frame->link = dropped;
            dropped = parked.frame;
        } else {
            queueFrameLocked(parked.item, parked.frame, dropped);
        }
    }
    mParkedCount = 0;
    mFrameLock.unlock();
    CAudioVizData::deleteChain(dropped);
}

void CAudioVizCollector::deleteParkedFrames() noexcept {
    deleteParked(mParked, mParkedCount);
    mClearOwed = false;
    deleteParked(mParkedExports, mParkedExportCount);
}

CAudioVizData* CAudioVizCollector::exportCopy(const CAudioVizData& frame) noexcept {
    if (const auto* spectrum = dynamic_cast<const CAudioVizDataSpectrum*>(&frame);
        spectrum != nullptr && spectrum->hasReservedValues())
        return CAudioVizDataSpectrum::newReservedCopy(*spectrum);
    return CAudioVizData::clone(frame);
}

void CAudioVizCollector::handOverParkedExports() noexcept {
    // A slot found taken keeps all its later frames too, so that each slot's frames keep their order.
    static_assert(CAudioVizSlotManager::kSlotCount <= 64);
    std::uint64_t taken = 0;
    int kept = 0;
    for (int i = 0; i < mParkedExportCount; ++i) {
        const CParkedExport parked = mParkedExports[i];
        const std::uint64_t bit = std::uint64_t(1) << parked.slot;
        if ((taken & bit) != 0 ||
            !mSlotManager->pushFrame(parked.slot, *parked.name, parked.frame, parked.expectedReaders, parked.time)) {
            taken |= bit;
            mParkedExports[kept++] = parked;
        }
    }
    mParkedExportCount = kept;
}

void CAudioVizCollector::dropParkedExports(std::int32_t slot) noexcept {
    int kept = 0;
    for (int i = 0; i < mParkedExportCount; ++i) {
        if (mParkedExports[i].slot == slot)
            delete mParkedExports[i].frame;
        else
            mParkedExports[kept++] = mParkedExports[i];
    }
    mParkedExportCount = kept;
}

bool CAudioVizCollector::dropOldestFrame(const CAudioVizItem* item, std::int32_t channel, std::int32_t group,
                                         std::int32_t keep) noexcept {
    // Parked frames count as waiting; while the reader holds the lock, nothing is dropped (the
    // queue's own limit still holds).
    handOverParkedFrames();
    if (mParkedCount > 0 || !mFrameLock.tryLock())
        return false;
    CAudioVizData* dropped = nullptr;
    {
        std::lock_guard<CSpinLock> guard(mFrameLock, std::adopt_lock);
        if (mFrames != nullptr) {
            if (auto* node = mFrames->items.find(item->index); node != nullptr) {
                CArray<CAudioVizData*>& frames = node->value.frames;
                int oldest = -1, waiting = 0;
                for (int i = 0; i < frames.count(); ++i) {
                    if (frames[i]->channel == channel && frames[i]->group == group) {
                        oldest = oldest < 0 ? i : oldest;
                        ++waiting;
                    }
                }
                if (oldest >= 0 && waiting >= keep) {
                    dropped = frames[oldest];
                    frames.removeAt(oldest);
                }
            }
        }
    }
    delete dropped;
    return dropped != nullptr;
}

int CAudioVizCollector::queuedFrameCount(const CAudioVizItem* item) {
    CSpinLockGuard guard(mFrameLock);
    if (mFrames == nullptr)
        return 0;
    const auto* node = mFrames->items.find(item->index);
    return node == nullptr ? 0 : node->value.frames.count();
}

CError* CAudioVizCollector::writeVizItem(COutputStream& out, const CItemFrames& entry) {
    CError* err = out.write32(std::uint32_t(entry.frames.count()));
    if (err == nullptr) err = out.writeString(*entry.item->name);
    CWriteSeqBuffer scratch;
    for (int i = 0; err == nullptr && i < entry.frames.count(); ++i)
        err = entry.frames[i]->writeRecord(out, scratch);
    return traceError(err);
}

CError* CAudioVizCollector::writeVizData(COutputStream& out, double requestedFrameRate) {
    double vizTime = 0.0;
    {
        CSpinLockGuard guard(mEnv->processingLock);
        vizTime = mEnv->vizTime;
        if (std::isfinite(requestedFrameRate) && requestedFrameRate > 0.0)
            mEnv->requestedVizFrameRate = requestedFrameRate;
    }
    CFrameMap* taken = nullptr;
    {
        CSpinLockGuard guard(mFrameLock);
        taken = mFrames;
        mFrames = nullptr;
    }
    CError* err = out.writeDouble(vizTime);
    if (taken != nullptr) {
        for (auto* node = taken->items.first(); err == nullptr && node != nullptr; node = taken->items.next(node)) {
            if (!node->value.frames.isEmpty())
                err = writeVizItem(out, node->value);
        }
    }
    recycleFrames(taken);
    bool namesChanged = false;
    if (err == nullptr && mSlotManager != nullptr) {
        std::lock_guard<CRecursiveMutex> guard(mWriteMutex);
        const std::int32_t version = mSlotManager->namesVersion();
        namesChanged = version != mNamesSeenByWriter;
        mNamesSeenByWriter = version;
        err = writeImportedFrames(out);
    }
    if (err == nullptr)
        err = out.write32(0);
    if (err == nullptr && namesChanged) {
        notifyUpdate(nullptr);
        if (mNamesListener != nullptr)
            mNamesListener->exportSlotNamesChanged(*this);
    }
    return traceError(err, getFullName());
}

void CAudioVizCollector::releaseExportSlots() {
    deleteParkedFrames();
    CFrameMap* taken = nullptr;
    {
        CSpinLockGuard guard(mFrameLock);
        taken = mFrames;
        mFrames = nullptr;
    }
    recycleFrames(taken);
    if (mSlotManager == nullptr)
        return;
    for (int g = 0; g < CAudioVizItem::kGroups; ++g)
        if (mClaimed[g] != nullptr)
            mSlotManager->dropFrames(mExportSlot[g]);
}

void CAudioVizCollector::deleteFrames(CFrameMap* map) noexcept {
    if (map == nullptr)
        return;
    for (auto* node = map->items.first(); node != nullptr; node = map->items.next(node))
        for (CAudioVizData* frame : node->value.frames)
            delete frame;
    delete map;
}

} // namespace tal

// --- export slots ---

namespace tal {

void CAudioVizCollector::CExportParamListener::onParamChange(const CAudioParamUpdateInfo&) {
    if (mIsSlotParam) {
        CSpinLockGuard guard(mOwner->mEnv->processingLock);
        mOwner->mExportParamsChanged = true;
    }
    mOwner->mNamesRebuild.request();
}

void CAudioVizCollector::CNamesRebuild::request() {
    if (!mPending.exchange(true))
        mOwner->mParams->deferNotify(this, 0, 0.0);
}

void CAudioVizCollector::CNamesRebuild::onDeferred(int, double) {
    mPending.store(false);
    mOwner->rebuildSlotNames();
}

void CAudioVizCollector::setupExport() {
    CAudioVizSlotManager& manager = CAudioVizSlotManager::instance();
    mSlotManager = &manager;
    mInstanceId = manager.newInstanceId();
    mNamesSeenByWriter = -1;
    mNamesSeenByClaims = -1;
    const CString names[kExportParamCount] = {getTextAttr("export-slot-param"),
                                              CString("plugin.modMain.io-params.group-names"),
                                              CString("plugin.modMain.instance-name"),
                                              CString("plugin.modMain.host-track-name"),
                                              getTextAttr("export-opt-param1"),
                                              getTextAttr("export-opt-param2")};
    detachExportListeners();
    for (int i = 0; i < kExportParamCount; ++i) {
        if (names[i].isEmpty())
            continue;
        mExportParams[i] = mParams->acquireParam(names[i]);
        mExportListeners[i] = new CExportParamListener(this, i == kExportSlotParam);
        CAudioParamLock lock(mExportParams[i]);
        mExportParams[i]->addListener(mExportListeners[i]);
    }
    rebuildSlotNames();
    // The items registered so far get their switches, as getVizItem gives them to later ones.
    CArray<CAudioVizItem*> items;
    {
        CSpinLockGuard guard(mItemLock);
        for (auto* node = mItems.first(); node != nullptr; node = mItems.next(node))
            items.add(&node->value);
    }
    for (CAudioVizItem* item : items)
        queueItemRequest(item, 0);
}

void CAudioVizCollector::detachExportListeners() {
    for (int i = 0; i < kExportParamCount; ++i) {
        if (mExportListeners[i] == nullptr)
            continue;
        {
            CAudioParamLock lock(mExportParams[i]);
            mExportParams[i]->removeListener(mExportListeners[i]);
        }
        delete mExportListeners[i];
        mExportListeners[i] = nullptr;
    }
}

void CAudioVizCollector::releaseLinks() {
    detachExportListeners();
    if (mSlotManager != nullptr) {
        for (int g = 0; g < CAudioVizItem::kGroups; ++g) {
            if (mClaimed[g] != nullptr) {
                mSlotManager->releaseSlot(mExportSlot[g], mInstanceId);
                dropParkedExports(mExportSlot[g]);
                mClaimed[g] = nullptr;
            }
        }
        mClaimCount = 0;
        // An instance that goes away takes its slot names with it; otherwise other editors would
        // list a slot under the name of an instance that no longer exists.
        mSlotManager->setInstanceSlotNames(CSortedMap<std::int32_t, CString>(), mInstanceId);
    }
    CObject::releaseLinks();
}

double CAudioVizCollector::audioSideValue(const CAudioParam* param, int group) noexcept {
    return param != nullptr ? param->getAudioSide().getValueOr(group, 0, 0.0) : 0.0;
}

double CAudioVizCollector::groupValue(CAudioParam* param, int group) {
    if (param == nullptr)
        return 0.0;
    CAudioParamLock lock(param);
    if (param->getInfo() == nullptr)
        return 0.0;
    const CAudioParamStorage& current = param->getCurrent();
    return current.getValue(group, 0, 0, current.getDefault(0, 0));
}

std::int32_t CAudioVizCollector::slotOfValue(double value) noexcept {
    // Checked before the shift to an index: a value at the smallest int would overflow it.
    const std::int32_t number = roundHalfAwayToInt(value);
    return number >= 1 && number <= CAudioVizSlotManager::kSlotCount ? number - 1 : -1;
}

void CAudioVizCollector::rebuildSlotNames() {
    if (mSlotManager == nullptr)
        return;
    std::int32_t slots[CAudioVizItem::kGroups];
    std::int32_t option1[CAudioVizItem::kGroups];
    std::int32_t option2[CAudioVizItem::kGroups];
    for (int g = 0; g < CAudioVizItem::kGroups; ++g) {
        slots[g] = slotOfValue(groupValue(mExportParams[kExportSlotParam], g));
        option1[g] = roundHalfAwayToInt(groupValue(mExportParams[kOption1], g));
        option2[g] = roundHalfAwayToInt(groupValue(mExportParams[kOption2], g));
    }
    CString instanceName;
    if (CAudioParam* p = mExportParams[kInstanceName]) {
        CAudioParamLock lock(p);
        instanceName = p->getString(0, 0);
    }
    if (instanceName.isEmpty()) {
        if (CAudioParam* p = mExportParams[kHostTrackName]) {
            CAudioParamLock lock(p);
            instanceName = p->getString(0, 0);
        }
        // The editor splits names at grave accents; a track name must not add pieces.
        for (int i = instanceName.findChar(0x60); i >= 0; i = instanceName.findChar(0x60, i + 1))
            instanceName.replace(i, 1, CString("'"));
    }
    CSortedMap<std::int32_t, CString> names;
    for (int g = 0; g < CAudioVizItem::kGroups; ++g) {
        if (slots[g] == -1)
            continue;
        CString groupName;
        if (CAudioParam* p = mExportParams[kGroupNames]) {
            CAudioParamLock lock(p);
            groupName = p->getString(0, g);
        }
        CString text(slots[g] + 1);
        text.append(": ").append(instanceName).append(" (").append(groupName).append(")`opt1=");
        text.append(CString(option1[g])).append("`opt2=").append(CString(option2[g]));
        names.findOrAdd(slots[g])->value = text;
    }
    mSlotManager->setInstanceSlotNames(names, mInstanceId);
}

void CAudioVizCollector::updateExportSlots() {
    std::int32_t wanted[CAudioVizItem::kGroups];
    for (int g = 0; g < CAudioVizItem::kGroups; ++g)
        wanted[g] = slotOfValue(audioSideValue(mExportParams[kExportSlotParam], g));
    mClaimRetryPending = false;
    mClaimAgain = false;
    for (int g = 0; g < CAudioVizItem::kGroups; ++g) {
        if (wanted[g] == mExportSlot[g] && (mClaimed[g] != nullptr || mExportSlot[g] == -1))
            continue;
        if (mClaimed[g] != nullptr && !giveUpClaim(g)) {
            mClaimAgain = true;
            continue;
        }
        mExportSlot[g] = wanted[g];
        if (wanted[g] == -1)
            continue;
        bool busy = false;
        CAudioVizSlot* slot = mSlotManager->claimSlot(wanted[g], mInstanceId, &busy);
        if (slot == nullptr) {
            // Owned by another instance: tried again when the names version changes.
            mClaimAgain = mClaimAgain || busy;
            mClaimRetryPending = mClaimRetryPending || !busy;
            continue;
        }
        // The slot's requests switch the items on in updateExportRequests.
        mClaimed[g] = slot;
        ++mClaimCount;
    }
}

bool CAudioVizCollector::giveUpClaim(int g) noexcept {
    if (!mItemLock.tryLock())
        return false;
    std::lock_guard<CSpinLock> items(mItemLock, std::adopt_lock);
    if (!mSlotManager->tryReleaseSlot(mExportSlot[g], mInstanceId))
        return false;
    dropParkedExports(mExportSlot[g]);
    mClaimed[g] = nullptr;
    --mClaimCount;
    // The items the slot's requests switched on switch off with the claim.
    for (auto* node = mItems.first(); node != nullptr; node = mItems.next(node))
        if (node->value.exportRequestsPerGroup[g] != 0)
            applyItemRequest(&node->value, -node->value.exportRequestsPerGroup[g], g);
    return true;
}

void CAudioVizCollector::updateExportRequests() {
    for (int g = 0; g < CAudioVizItem::kGroups; ++g) {
        CAudioVizSlot* slot = mClaimed[g];
        if (slot == nullptr)
            continue;
        mSlotManager->pruneQueues(mExportSlot[g], mEnv->runningTime);
        // Each item follows the importers' current requests for its name; while a lock is taken
        // they wait for the next block, and so do the requests for an item whose switch is not
        // the audio thread's yet.
        std::unique_lock<CRecursiveMutex> requests(slot->requestLock, std::try_to_lock);
        if (!requests.owns_lock() || !mItemLock.tryLock())
            continue;
        std::lock_guard<CSpinLock> items(mItemLock, std::adopt_lock);
        for (auto* node = mItems.first(); node != nullptr; node = mItems.next(node)) {
            CAudioVizItem& item = node->value;
            if (!item.switchReady)
                continue;
            const auto* wanted = slot->requests.find(node->key);
            const std::int32_t delta = (wanted != nullptr ? wanted->value : 0) - item.exportRequestsPerGroup[g];
            if (delta != 0)
                applyItemRequest(&item, delta, g);
        }
    }
}

bool CAudioVizCollector::changeSlotRequest(std::int32_t slot, const CString& name, std::int32_t delta) {
    if (mSlotManager == nullptr || !CAudioVizSlotManager::isValidSlot(slot))
        return false;
    if (delta > 0)
        mSlotManager->addRequest(slot, name);
    else
        mSlotManager->removeRequest(slot, name);
    CSpinLockGuard guard(mSlotRequestLock);
    if (mPendingSlotRequests == nullptr)
        mPendingSlotRequests = new CSlotRequestMap;
    CSlotRequests& list = mPendingSlotRequests->names.findOrAdd(name)->value;
    for (CAudioVizSlotRequest& entry : list) {
        if (entry.slot == slot) {
            entry.count += delta;
            return true;
        }
    }
    list.add({slot, delta});
    return true;
}

CError* CAudioVizCollector::writeSlotFrame(COutputStream& out, const CString& name, const CAudioVizData& frame) {
    CError* err = out.write32(1);
    if (err == nullptr) err = out.writeString(name);
    CWriteSeqBuffer scratch;
    if (err == nullptr) err = frame.writeRecord(out, scratch);
    return traceError(err);
}

CError* CAudioVizCollector::writeImportedFrames(COutputStream& out) {
    CSlotRequestMap* taken = nullptr;
    {
        CSpinLockGuard guard(mSlotRequestLock);
        taken = mPendingSlotRequests;
        mPendingSlotRequests = nullptr;
    }
    if (taken != nullptr) {
        for (auto* node = taken->names.first(); node != nullptr; node = taken->names.next(node)) {
            CSlotRequests& current = mCurrentSlotRequests.findOrAdd(node->key)->value;
            for (const CAudioVizSlotRequest& change : node->value) {
                if (change.count == 0)
                    continue;
                int at = -1;
                for (int i = 0; i < current.count(); ++i)
                    if (current[i].slot == change.slot) at = i;
                if (at >= 0) {
                    current[at].count += change.count;
                    if (current[at].count <= 0)
                        current.removeAt(at);
                } else if (change.count > 0) {
                    current.add(change);
                }
            }
            if (current.isEmpty())
                mCurrentSlotRequests.remove(node->key);
        }
        delete taken;
    }
    CError* err = nullptr;
    for (auto* node = mCurrentSlotRequests.first(); err == nullptr && node != nullptr;
         node = mCurrentSlotRequests.next(node)) {
        for (const CAudioVizSlotRequest& request : node->value) {
            CArray<CAudioVizData*> frames;
            mSlotManager->readQueue(request.slot, node->key, mInstanceId, frames);
            // A failed write leaves a partial record: stop and report it rather than go on
            // writing records the reader can no longer find.
            for (int i = 0; err == nullptr && i < frames.count(); ++i)
                err = writeSlotFrame(out, node->key, *frames[i]);
            mSlotManager->releaseFrames(request.slot, frames);
        }
    }
    return traceError(err);
}

CError* CAudioVizCollector::writeExportSlotNames(COutputStream& out) {
    CError* err = mSlotManager != nullptr ? mSlotManager->writeSlotNames(out) : out.write32(0);
    return traceError(err, getFullName());
}

} // namespace tal
