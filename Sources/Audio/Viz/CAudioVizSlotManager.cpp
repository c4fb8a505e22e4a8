/*
 * Keeps the process-wide export slots. Each slot holds per-name queues of frames that an owner
 * pushes and importers read, a free list of spare entries, and a list of display names. Claiming,
 * trying a release, pushing and pruning go through underTriedLock, so an owner's audio thread
 * never waits for a lock. Importer calls take the data lock fully, and keepSpares makes or frees
 * entries outside it. Frames are reference counted: each queued entry holds one use, and each read
 * adds one. dropUse chains a frame whose last use ends onto a doomed list, which is deleted only
 * after the data lock is left. Request changes take the request lock and then the data lock; name
 * changes take only the manager mutex and grow the names version.
 */
#include "Audio/Viz/CAudioVizSlotManager.h"

#include "Audio/Viz/CAudioVizData.h"
#include "Core/CError.h"
#include "Core/COutputStream.h"

namespace tal {

namespace {

// A function-local static, so the mutex exists before the first call to instance() or
// newInstanceId, whatever order the statics are initialised in.
CRecursiveMutex& creationMutex() {
    static CRecursiveMutex mutex;
    return mutex;
}

// Unlinks every entry of a queue map and chains them through `next`; the map's queues end empty.
CAudioVizQueueEntry* unlinkAll(CAudioVizQueueMap* map) noexcept {
    CAudioVizQueueEntry* chain = nullptr;
    if (map == nullptr)
        return chain;
    for (auto* node = map->queues.first(); node != nullptr; node = map->queues.next(node)) {
        CAudioVizQueueEntry* entry = node->value.oldest;
        while (entry != nullptr) {
            CAudioVizQueueEntry* newer = entry->next;
            entry->next = chain;
            chain = entry;
            entry = newer;
        }
        // Empties the queue so that its node no longer points at entries that now sit on the
        // chain; the node itself stays in the map.
        node->value = CAudioVizQueue{};
    }
    return chain;
}

// The owner's side: runs work(doomed) under the slot's data lock when a try gets it, then deletes
// the frames that work chained onto doomed; false, nothing run, while another thread holds it.
template <class Work>
bool underTriedLock(CAudioVizSlot& slot, Work&& work) noexcept {
    // try_lock followed by adopt_lock: the guard takes over the lock already held and unlocks it
    // when work returns. deleteChain runs after that, so frames are deleted outside the lock.
    if (!slot.dataLock.try_lock())
        return false;
    CAudioVizData* doomed = nullptr;
    {
        std::lock_guard<CRecursiveMutex> guard(slot.dataLock, std::adopt_lock);
        work(doomed);
    }
    CAudioVizData::deleteChain(doomed);
    return true;
}

// Handles an oldest, newest, middle or sole entry; a sole entry leaves both oldest and newest
// null. Both links are cleared so the entry can go onto the spare list.
void unlinkEntry(CAudioVizQueue& queue, CAudioVizQueueEntry* entry) noexcept {
    if (entry->previous != nullptr) entry->previous->next = entry->next;
    else queue.oldest = entry->next;
    if (entry->next != nullptr) entry->next->previous = entry->previous;
    else queue.newest = entry->previous;
    entry->next = nullptr;
    entry->previous = nullptr;
}

} // namespace

CAudioVizSlotManager& CAudioVizSlotManager::instance() {
    std::lock_guard<CRecursiveMutex> guard(creationMutex());
    // Allocated with new and never deleted, so no destructor runs at exit while other threads may
    // still use the slots.
    static CAudioVizSlotManager* manager = new CAudioVizSlotManager;   // lives until the process ends
    return *manager;
}

std::int32_t CAudioVizSlotManager::newInstanceId() {
    std::lock_guard<CRecursiveMutex> guard(creationMutex());
    // The counter is pre-incremented from 0, so ids start at 1 and never equal the free-owner mark
    // of -1.
    return ++mInstanceCounter;
}

CAudioVizSlotManager::~CAudioVizSlotManager() {
    // Takes no locks. For each slot it recycles the queued entries (dropping their frames) and
    // deletes the doomed frames, the queue map, every spare entry and the name entries.
    for (int s = kSlotCount - 1; s >= 0; --s) {
        CAudioVizSlot& slot = mSlots[s];
        CAudioVizData* doomed = nullptr;
        recycleQueues(slot, doomed);
        CAudioVizData::deleteChain(doomed);
        delete slot.queues;
        freeEntries(slot.spare);
        for (CAudioVizSlotNameEntry* entry : slot.names)
            delete entry;
    }
}

void CAudioVizSlotManager::dropUse(CAudioVizData* frame, CAudioVizData*& doomed) noexcept {
    // A useCount below 2 means this was the last use (or the frame was never counted). Deletion is
    // deferred through link; for example, a count of 3 becomes 2, while a count of 1 is chained
    // onto doomed.
    if (frame->useCount < 2) {
        frame->link = doomed;
        doomed = frame;
    } else {
        --frame->useCount;
    }
}

void CAudioVizSlotManager::recycleEntry(CAudioVizSlot& slot, CAudioVizQueueEntry* entry,
                                        CAudioVizData*& doomed) noexcept {
    dropUse(entry->frame, doomed);
    entry->frame = nullptr;
    entry->readers.clear();   // keeps its room
    entry->previous = nullptr;
    // The entry is pushed onto the head of the spare list; spareCount follows it so that
    // keepSpares can top up or trim.
    entry->next = slot.spare;
    slot.spare = entry;
    ++slot.spareCount;
}

void CAudioVizSlotManager::recycleQueues(CAudioVizSlot& slot, CAudioVizData*& doomed) noexcept {
    CAudioVizQueueEntry* chain = unlinkAll(slot.queues);
    while (chain != nullptr) {
        CAudioVizQueueEntry* next = chain->next;
        recycleEntry(slot, chain, doomed);
        chain = next;
    }
}

void CAudioVizSlotManager::freeEntries(CAudioVizQueueEntry* chain) noexcept {
    while (chain != nullptr) {
        CAudioVizQueueEntry* next = chain->next;
        delete chain;
        chain = next;
    }
}

// Works in three phases: count and trim under the lock, allocate without it, then link under it
// again. Pushes and reads in between can move the count away from kSpareEntries; the next call
// corrects it. Example with kSpareEntries 64: at 140 spares it frees 12 down to 128 and makes
// none; at 10 it makes 54.
void CAudioVizSlotManager::keepSpares(CAudioVizSlot& slot) {
    int missing = 0;
    CAudioVizQueueEntry* surplus = nullptr;
    {
        std::lock_guard<CRecursiveMutex> guard(slot.dataLock);
        missing = kSpareEntries - slot.spareCount;
        while (slot.spareCount > 2 * kSpareEntries) {
            CAudioVizQueueEntry* entry = slot.spare;
            slot.spare = entry->next;
            --slot.spareCount;
            entry->next = surplus;
            surplus = entry;
        }
    }
    freeEntries(surplus);
    if (missing <= 0)
        return;
    CAudioVizQueueEntry* made = nullptr;
    CAudioVizQueueEntry* last = nullptr;
    for (int i = 0; i < missing; ++i) {
        auto* entry = new CAudioVizQueueEntry;
        entry->next = made;
        made = entry;
        // last is the first entry allocated, which ends the new chain, so its next can be joined
        // to the existing spare list.
        last = last != nullptr ? last : entry;
    }
    std::lock_guard<CRecursiveMutex> guard(slot.dataLock);
    last->next = slot.spare;
    slot.spare = made;
    slot.spareCount += missing;
}

// busy is true only when the try failed. An invalid slot gives busy false, and a slot already
// owned (by id as well) returns null.
CAudioVizSlot* CAudioVizSlotManager::claimSlot(std::int32_t s, std::int32_t id, bool* busy) noexcept {
    if (!isValidSlot(s)) {
        if (busy != nullptr)
            *busy = false;
        return nullptr;
    }
    CAudioVizSlot& slot = mSlots[s];
    bool claimed = false;
    const bool tried = underTriedLock(slot, [&](CAudioVizData*&) {
        claimed = slot.owner == -1;
        if (claimed)
            slot.owner = id;
    });
    if (busy != nullptr)
        *busy = !tried;
    return claimed ? &slot : nullptr;
}

// Leaves the names alone; recycling keeps the entries as spares for a later owner.
void CAudioVizSlotManager::releaseLocked(CAudioVizSlot& slot, CAudioVizData*& doomed) noexcept {
    slot.owner = -1;
    recycleQueues(slot, doomed);
    // An instance that could not claim the slot looks again when the version changes.
    mNamesVersion.fetch_add(1, std::memory_order_acq_rel);
}

bool CAudioVizSlotManager::tryReleaseSlot(std::int32_t s, std::int32_t id) noexcept {
    // An invalid slot reports success, so the caller does not retry forever.
    if (!isValidSlot(s))
        return true;
    CAudioVizSlot& slot = mSlots[s];
    return underTriedLock(slot, [&](CAudioVizData*& doomed) {
        if (slot.owner == id)
            releaseLocked(slot, doomed);
    });
}

// A caller that is not the owner returns before anything is touched, its name entry included. The
// data lock is left before the manager mutex is taken, keeping the rule that the two are never
// held together.
void CAudioVizSlotManager::releaseSlot(std::int32_t s, std::int32_t id) {
    if (!isValidSlot(s))
        return;
    CAudioVizSlot& slot = mSlots[s];
    CAudioVizData* doomed = nullptr;
    {
        std::lock_guard<CRecursiveMutex> guard(slot.dataLock);
        if (slot.owner != id)
            return;
        releaseLocked(slot, doomed);
    }
    CAudioVizData::deleteChain(doomed);
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    if (removeNameEntry(slot, id))
        mNamesVersion.fetch_add(1, std::memory_order_acq_rel);
}

// Only entries are recycled; the queues stay, so later pushes for still-requested names are kept.
void CAudioVizSlotManager::dropFrames(std::int32_t s) {
    if (!isValidSlot(s))
        return;
    CAudioVizData* doomed = nullptr;
    {
        std::lock_guard<CRecursiveMutex> guard(mSlots[s].dataLock);
        recycleQueues(mSlots[s], doomed);
    }
    CAudioVizData::deleteChain(doomed);
}

// Returns whether the shown name may have changed. With names [A(id 3), B(id 5)], removing 5 gives
// false; removing 3 gives true, and B is now shown.
bool CAudioVizSlotManager::removeNameEntry(CAudioVizSlot& slot, std::int32_t id) {
    for (int i = 0; i < slot.names.count(); ++i) {
        if (slot.names[i]->instanceId == id) {
            delete slot.names[i];
            slot.names.removeAt(i);
            return i == 0 || slot.names.isEmpty();
        }
    }
    return false;
}

bool CAudioVizSlotManager::pushFrame(std::int32_t s, const CString& name, CAudioVizData* frame,
                                     std::int32_t expectedReaders, double time) noexcept {
    // An invalid slot deletes the frame directly and reports success, so the audio thread does not
    // retry.
    if (!isValidSlot(s)) {
        delete frame;
        return true;
    }
    CAudioVizSlot& slot = mSlots[s];
    return underTriedLock(slot, [&](CAudioVizData*& doomed) {
        auto* node = slot.queues != nullptr ? slot.queues->queues.find(name) : nullptr;
        if (node == nullptr) {   // nobody wants the frame
            dropUse(frame, doomed);
            return;
        }
        CAudioVizQueue& queue = node->value;
        // With no spare, the recycled oldest entry becomes the only spare and is taken just below.
        // An empty queue with no spare drops the frame instead.
        if (slot.spare == nullptr && queue.oldest != nullptr) {
            // No spare: the newest frame takes the place of the oldest, as a full local queue does.
            CAudioVizQueueEntry* oldest = queue.oldest;
            unlinkEntry(queue, oldest);
            recycleEntry(slot, oldest, doomed);
        }
        CAudioVizQueueEntry* entry = slot.spare;
        if (entry == nullptr) {   // the slot has no entry
            dropUse(frame, doomed);
            return;
        }
        slot.spare = entry->next;
        --slot.spareCount;
        entry->time = time;
        entry->frame = frame;
        entry->expectedReaders = expectedReaders;
        entry->next = nullptr;
        entry->previous = queue.newest;
        if (queue.newest != nullptr) queue.newest->next = entry;
        else queue.oldest = entry;
        queue.newest = entry;
    });
}

// Stops at the first oldest entry that is young enough, so an entry behind it is kept even if
// older. Example: now 10.0 drops entries stamped before 9.25 (9.2 goes, 9.3 stays).
void CAudioVizSlotManager::pruneQueues(std::int32_t s, double now) noexcept {
    if (!isValidSlot(s))
        return;
    CAudioVizSlot& slot = mSlots[s];
    underTriedLock(slot, [&](CAudioVizData*& doomed) {
        if (slot.queues == nullptr)
            return;
        for (auto* node = slot.queues->queues.first(); node != nullptr; node = slot.queues->queues.next(node)) {
            CAudioVizQueue& queue = node->value;
            while (queue.oldest != nullptr && queue.oldest->time < now - kMaxQueueAge) {
                CAudioVizQueueEntry* entry = queue.oldest;
                unlinkEntry(queue, entry);
                recycleEntry(slot, entry, doomed);
            }
        }
    });
}

// Lock order is request lock, then data lock. The count is clamped at 0. An unknown name with
// delta -1 is added as 0, stays 0, and is removed at once, so nothing changes. keepSpares runs
// after both locks are left, because it allocates and frees.
bool CAudioVizSlotManager::changeRequest(std::int32_t s, const CString& name, std::int32_t delta) {
    if (!isValidSlot(s))
        return false;
    CAudioVizSlot& slot = mSlots[s];
    CAudioVizData* doomed = nullptr;
    {
        std::lock_guard<CRecursiveMutex> requests(slot.requestLock);
        bool added = false;
        auto* node = slot.requests.findOrAdd(name, &added);
        if (added)
            node->value = 0;
        node->value = node->value + delta < 0 ? 0 : node->value + delta;
        const bool wanted = node->value > 0;
        if (!wanted)
            slot.requests.removeNode(node);
        // The queue follows the count under both locks, so that two importers changing the same
        // name leave it as their counts say.
        std::lock_guard<CRecursiveMutex> data(slot.dataLock);
        if (wanted) {
            if (slot.queues == nullptr)
                slot.queues = new CAudioVizQueueMap;
            slot.queues->queues.findOrAdd(name);
        } else if (auto* queue = slot.queues != nullptr ? slot.queues->queues.find(name) : nullptr) {
            while (CAudioVizQueueEntry* entry = queue->value.oldest) {
                unlinkEntry(queue->value, entry);
                recycleEntry(slot, entry, doomed);
            }
            slot.queues->queues.removeNode(queue);
        }
    }
    CAudioVizData::deleteChain(doomed);
    keepSpares(slot);
    return true;
}

void CAudioVizSlotManager::readQueue(std::int32_t s, const CString& name, std::int32_t reader,
                                     CArray<CAudioVizData*>& frames) {
    if (!isValidSlot(s))
        return;
    CAudioVizSlot& slot = mSlots[s];
    bool finished = false;
    CAudioVizData* doomed = nullptr;   // stays empty: the reader holds a use of every frame it took
    {
        std::lock_guard<CRecursiveMutex> guard(slot.dataLock);
        auto* node = slot.queues != nullptr ? slot.queues->queues.find(name) : nullptr;
        if (node == nullptr)
            return;
        CAudioVizQueue& queue = node->value;
        // Walks from newest to oldest. Frames are appended newest first, and the walk stops at the
        // first entry this reader already has.
        for (CAudioVizQueueEntry* entry = queue.newest; entry != nullptr;) {
            if (entry->readers.indexOf(reader) >= 0)
                break;   // read before, and so is everything older
            // Taken before the entry may be unlinked, since unlinkEntry clears previous.
            CAudioVizQueueEntry* older = entry->previous;
            ++entry->frame->useCount;
            frames.add(entry->frame);
            // With expectedReaders 2, the first reader is recorded (0+1 < 2). The second makes 1+1
            // < 2 false, so the entry is recycled. Its queue use goes away, but the use added
            // above keeps the frame alive.
            if (entry->readers.count() + 1 < entry->expectedReaders) {
                entry->readers.add(reader);
            } else {
                // The last expected reader: the entry leaves the queue with its own use.
                unlinkEntry(queue, entry);
                recycleEntry(slot, entry, doomed);
                finished = true;
            }
            entry = older;
        }
    }
    CAudioVizData::deleteChain(doomed);
    // Recycling only adds spares, so keepSpares is needed here only to free a surplus above twice
    // kSpareEntries.
    if (finished)
        keepSpares(slot);
}

// Each element gives back exactly one use, so a frame listed twice must have been read twice.
void CAudioVizSlotManager::releaseFrames(std::int32_t s, const CArray<CAudioVizData*>& frames) {
    if (!isValidSlot(s) || frames.isEmpty())
        return;
    CAudioVizData* doomed = nullptr;
    {
        std::lock_guard<CRecursiveMutex> guard(mSlots[s].dataLock);
        for (CAudioVizData* frame : frames)
            dropUse(frame, doomed);
    }
    CAudioVizData::deleteChain(doomed);
}

// First removes id's entry from slots missing in the map, then adds or updates the others; invalid
// keys are skipped. changed is set only when the shown name may differ.
void CAudioVizSlotManager::setInstanceSlotNames(const CSortedMap<std::int32_t, CString>& names, std::int32_t id) {
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    bool changed = false;
    for (int s = 0; s < kSlotCount; ++s)
        if (!names.contains(s) && removeNameEntry(mSlots[s], id))
            changed = true;
    for (auto* node = names.first(); node != nullptr; node = names.next(node)) {
        if (!isValidSlot(node->key))
            continue;
        CAudioVizSlot& slot = mSlots[node->key];
        int found = -1;
        for (int i = 0; i < slot.names.count(); ++i) {
            if (slot.names[i]->instanceId == id) {
                found = i;
                break;
            }
        }
        if (found >= 0) {
            if (compareStrings(slot.names[found]->text, node->value) != 0) {
                slot.names[found]->text = node->value;
                changed = changed || found == 0;
            }
        } else {
            auto* entry = new CAudioVizSlotNameEntry;
            entry->instanceId = id;
            entry->text = node->value;
            // A new entry is shown only if the list was empty; behind other entries it changes
            // nothing visible.
            changed = changed || slot.names.isEmpty();
            slot.names.add(entry);
        }
    }
    if (changed)
        mNamesVersion.fetch_add(1, std::memory_order_acq_rel);
}

CError* CAudioVizSlotManager::writeSlotNames(COutputStream& out) {
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    std::int32_t named = 0;
    for (const CAudioVizSlot& slot : mSlots)
        if (!slot.names.isEmpty())
            ++named;
    // The count is written first, under the same mutex as the entries, so it matches them. The
    // loop stops at the first write error.
    CError* err = out.write32(std::uint32_t(named));
    for (int s = 0; err == nullptr && s < kSlotCount; ++s) {
        if (mSlots[s].names.isEmpty())
            continue;
        err = out.write32(std::uint32_t(s));
        if (err == nullptr)
            err = out.writeString(mSlots[s].names[0]->text);
    }
    return traceError(err);
}

std::int32_t CAudioVizSlotManager::ownerOf(std::int32_t s) {
    if (!isValidSlot(s))
        return -1;
    std::lock_guard<CRecursiveMutex> guard(mSlots[s].dataLock);
    return mSlots[s].owner;
}

int CAudioVizSlotManager::queuedEntryCount(std::int32_t s, const CString& name) {
    if (!isValidSlot(s))
        return 0;
    std::lock_guard<CRecursiveMutex> guard(mSlots[s].dataLock);
    if (mSlots[s].queues == nullptr)
        return 0;
    const auto* node = mSlots[s].queues->queues.find(name);
    int count = 0;
    // Counts by following next from oldest; a name without a queue counts 0.
    for (const CAudioVizQueueEntry* e = node ? node->value.oldest : nullptr; e != nullptr; e = e->next)
        ++count;
    return count;
}

int CAudioVizSlotManager::spareEntryCount(std::int32_t s) {
    if (!isValidSlot(s))
        return 0;
    std::lock_guard<CRecursiveMutex> guard(mSlots[s].dataLock);
    return mSlots[s].spareCount;
}

std::int32_t CAudioVizSlotManager::requestCount(std::int32_t s, const CString& name) {
    if (!isValidSlot(s))
        return 0;
    std::lock_guard<CRecursiveMutex> guard(mSlots[s].requestLock);
    const auto* node = mSlots[s].requests.find(name);
    return node != nullptr ? node->value : 0;
}

CString CAudioVizSlotManager::shownName(std::int32_t s) {
    if (!isValidSlot(s))
        return CString();
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    // The first name entry is the one shown.
    return mSlots[s].names.isEmpty() ? CString() : mSlots[s].names[0]->text;
}

} // namespace tal
