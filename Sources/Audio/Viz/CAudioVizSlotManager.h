#pragma once
#include "Core/CArray.h"
#include "Core/CPoolAllocated.h"
#include "Core/CRecursiveMutex.h"
#include "Core/CSortedMap.h"
#include "Core/CString.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tal {

class CAudioVizData;
class CError;
class COutputStream;

// One frame waiting in an export slot for the importing instances. The entry holds one use of
// the frame. Guarded by its slot's data lock. Entries are made and freed off the audio thread; an
// owner's audio thread only takes spare entries and gives them back.
struct CAudioVizQueueEntry : CPoolAllocated {
    double time = 0.0;                  // the exporter's running time at the push
    CAudioVizData* frame = nullptr;
    CArray<std::int32_t> readers;       // instances that have read this entry
    std::int32_t expectedReaders = 0;   // requests for the item through the slot at the push
    CAudioVizQueueEntry* next = nullptr;      // newer (spare entries: the next spare)
    CAudioVizQueueEntry* previous = nullptr;  // older
};

// The frames of one item name waiting in a slot, oldest to newest.
struct CAudioVizQueue {
    CAudioVizQueueEntry* oldest = nullptr;
    CAudioVizQueueEntry* newest = nullptr;
};

struct CAudioVizQueueMap : CPoolAllocated {
    CSortedMap<CString, CAudioVizQueue> queues;
};

struct CAudioVizSlotNameEntry : CPoolAllocated {
    std::int32_t instanceId = 0;
    CString text;
};

// One of the process's export slots: at most one exporting owner, any number of importers.
struct CAudioVizSlot {
    CRecursiveMutex dataLock;            // owner, queues, entries, spares, use counts of queued frames
    CRecursiveMutex requestLock;         // request counts
    // Per item name, the importers' current requests for it (never 0); the owner switches its items
    // to match them (CAudioVizCollector). Under requestLock.
    CSortedMap<CString, std::int32_t> requests;
    std::int32_t owner = -1;                  // exporting instance id, -1 when free
    CArray<CAudioVizSlotNameEntry*> names;    // under the manager mutex; the first is shown
    // A queue per requested item name, made and removed with the requests (off the audio thread).
    CAudioVizQueueMap* queues = nullptr;      // under dataLock
    CAudioVizQueueEntry* spare = nullptr;     // under dataLock: entries for pushes, linked through next
    std::int32_t spareCount = 0;              // under dataLock
};

// The process-wide export slots through which one plug-in instance's editor shows visualisation
// data of another instance in the same host process. 48 slots; each instance that names a slot
// gives it a display name (the first one given is shown); an exporting owner pushes frames of the
// requested items, importers read them.
//
// Made once by the first collector that needs it (instance()) and kept until the process ends.
// Threads: an owner's audio thread claims and gives up slots, pushes frames and prunes queues; it
// only tries a slot's locks, allocates nothing and frees nothing but frames (the spectrum frames
// of the product give their block back to the value reserve): an operation that finds the lock
// taken does nothing and says so, and the caller tries again later. The importers' main threads
// change requests and read queues; they make the queues and the spare entries that pushes take, and
// free what pushes and pruning leave. Locks: per slot a data lock and a request lock (a thread that
// holds both took the request lock first), one manager mutex for the names; no operation holds a
// slot's data lock and the manager mutex together. The names version is read without a lock. Every
// slot index is checked: an index outside 0 to 47 is refused (it may come from a protocol request).
class CAudioVizSlotManager {
public:
    static constexpr int kSlotCount = 48;
    static constexpr double kMaxQueueAge = 0.75;   // seconds an unread entry waits
    static constexpr int kSpareEntries = 64;       // spare entries a requested slot keeps for pushes

    CAudioVizSlotManager() = default;
    ~CAudioVizSlotManager();
    CAudioVizSlotManager(const CAudioVizSlotManager&) = delete;
    CAudioVizSlotManager& operator=(const CAudioVizSlotManager&) = delete;

    // --- the process's manager ---
    // The manager, made on the first call. Any thread.
    static CAudioVizSlotManager& instance();
    // The next instance id (1 for the first collector); ids are never reused.
    std::int32_t newInstanceId();
    static bool isValidSlot(std::int32_t slot) noexcept { return slot >= 0 && slot < kSlotCount; }

    // --- owners: the exporting audio threads ---
    // The slot when it was free and is now owned by id; null when it is owned (also by id), invalid,
    // or (with *busy set) while another thread holds its lock.
    CAudioVizSlot* claimSlot(std::int32_t slot, std::int32_t id, bool* busy = nullptr) noexcept;
    // Gives the slot up when id owns it: its waiting frames are dropped (the entries kept as spares)
    // and the names version grows, so that an instance waiting to claim it tries again. False, and
    // nothing changed, while another thread holds the lock.
    bool tryReleaseSlot(std::int32_t slot, std::int32_t id) noexcept;
    // Appends a frame to the queue of its item name (the frame's one use passes to the queue), in a
    // spare entry, or else in the queue's oldest entry, whose frame use is dropped. A name without a
    // queue (nobody requests it), an invalid slot or a slot without any entry deletes the frame.
    // False, the frame left with the caller, while another thread holds the lock.
    bool pushFrame(std::int32_t slot, const CString& name, CAudioVizData* frame, std::int32_t expectedReaders,
                   double time) noexcept;
    // Drops entries pushed more than 0.75 s before now (kept as spares); nothing while another
    // thread holds the lock.
    void pruneQueues(std::int32_t slot, double now) noexcept;

    // --- any thread but an audio thread ---
    // Frees the slot when id owns it as tryReleaseSlot does, waiting for the lock, and removes id's
    // name entry.
    void releaseSlot(std::int32_t slot, std::int32_t id);
    // Drops every waiting frame of the slot (processing stopped); the queues stay for the requests.
    void dropFrames(std::int32_t slot);

    // --- importers (main threads) ---
    // Adds or removes a request for an item of the slot; false for an invalid slot. A removal of a
    // request that does not exist changes nothing. The first request for a name makes its queue,
    // the last one's removal drops it with its frames.
    bool addRequest(std::int32_t slot, const CString& name) { return changeRequest(slot, name, +1); }
    bool removeRequest(std::int32_t slot, const CString& name) { return changeRequest(slot, name, -1); }
    // Appends to frames the entries of the item newer than reader's last read, newest first, each
    // with one added use. An entry whose expected readers have all read it leaves the queue.
    void readQueue(std::int32_t slot, const CString& name, std::int32_t reader, CArray<CAudioVizData*>& frames);
    // Releases the uses readQueue added; frames whose last use this was are deleted after the
    // data lock is left.
    void releaseFrames(std::int32_t slot, const CArray<CAudioVizData*>& frames);

    // --- names ---
    // Sets the display names of one instance: map of slot index to text. Slots not in the map
    // lose the instance's entry.
    void setInstanceSlotNames(const CSortedMap<std::int32_t, CString>& names, std::int32_t id);
    // The "export-slot-names" payload: i32 count K, then K times (i32 slot, shown name).
    [[nodiscard]] CError* writeSlotNames(COutputStream& out);
    // Grows whenever the shown name of a slot may have changed or a slot was given up. Any thread,
    // the audio thread too.
    std::int32_t namesVersion() const noexcept { return mNamesVersion.load(std::memory_order_acquire); }

    // --- queries (tests and diagnostics) ---
    std::int32_t ownerOf(std::int32_t slot);
    int queuedEntryCount(std::int32_t slot, const CString& name);
    int spareEntryCount(std::int32_t slot);
    std::int32_t requestCount(std::int32_t slot, const CString& name);
    CString shownName(std::int32_t slot);
    // The lock an importer holds while it reads a valid slot (tests hold it to stand in for a reader
    // that the owner's audio thread finds holding it).
    CRecursiveMutex& dataLock(std::int32_t slot) noexcept { return mSlots[slot].dataLock; }

private:
    bool changeRequest(std::int32_t slot, const CString& name, std::int32_t delta);
    // Releases one use under the data lock; a frame whose last use it was is chained onto doomed
    // (through its link), for deleting after the lock.
    static void dropUse(CAudioVizData* frame, CAudioVizData*& doomed) noexcept;
    // Under the data lock: drops the entry's frame use (a frame whose last use it was is chained
    // onto doomed through its link) and keeps the entry as a spare.
    static void recycleEntry(CAudioVizSlot& slot, CAudioVizQueueEntry* entry, CAudioVizData*& doomed) noexcept;
    // Under the data lock: recycles every entry of every queue; the queues stay, empty.
    static void recycleQueues(CAudioVizSlot& slot, CAudioVizData*& doomed) noexcept;
    // Under the data lock: frees the owner and drops its frames.
    void releaseLocked(CAudioVizSlot& slot, CAudioVizData*& doomed) noexcept;
    // Gives the slot spare entries up to kSpareEntries (made outside its data lock) and frees those
    // above twice as many.
    static void keepSpares(CAudioVizSlot& slot);
    static void freeEntries(CAudioVizQueueEntry* chain) noexcept;
    // Removes id's entry of a slot; whether the shown name may have changed. Under the manager mutex.
    bool removeNameEntry(CAudioVizSlot& slot, std::int32_t id);

    CRecursiveMutex mMutex;         // names of every slot
    std::atomic<std::int32_t> mNamesVersion{0};
    CAudioVizSlot mSlots[kSlotCount];
    std::int32_t mInstanceCounter = 0;   // under the creation mutex
};

} // namespace tal
