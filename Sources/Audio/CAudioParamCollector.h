#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamRealtimeSlot.h"
#include "Core/CObject.h"
#include "Core/CArray.h"
#include "Core/CRecursiveMutex.h"
#include "Core/CString.h"
#include "Platform/CSpinLock.h"

namespace tal {

class CAudioParam;
class CAudioParamDeferred;
class CAudioParamRegistry;
class CAudioParamSharedParam;
class CAppData;
struct CAudioParamChange;
struct CAudioParamWatch;

// The parameters of one plug-in instance by full name, and the hand-off of their changes to the
// audio thread: changes wait in the pending list, which the block loop takes once per block under
// the processing lock. While processing is stopped the list merges changes so it stays bounded.
// Also counts update nesting and keeps deferred calls, which run when the outermost update ends on
// the main thread, or at the main thread's next drain (runDeferredCalls) when the update ended on
// another thread: the audio thread only posts them. The deferred list has a fixed capacity,
// reserved off the audio thread; a call posted again for the same target and key replaces the
// waiting one's value, so the list holds one entry per target and key.
//
// Values the audio thread sets (host automation, host state, visualisation switches) go the other
// way: the audio thread writes them into the audio-side storage itself and leaves them in slots
// (setRealtime); any other thread applies the waiting slots to the parameters' current values
// (applyRealtimeChanges), so that the audio thread takes no lock and waits for nobody. Every
// outermost parameter lock taken off the audio thread applies them first when it can.
//
// The later write wins on every side, whoever applies what when: every write of an element the
// audio thread sets is stamped from one counter (stampWrite; CAudioParamRealtimeSlot), a waiting
// value is not applied over a later change of its element, and a change handed to the audio side
// leaves a later value of the audio thread in place there. The changes of a parameter reach the
// audio side in the order of its lock: while an edit of many changes is open (a preset, a state, an
// undo step: beginEdit/endEdit), the changes of every thread wait in one held list, handed over in
// one piece when the last open edit ends, so that the audio thread takes the whole edit in one
// block and a change made beside it keeps its place.
//
// Locks: the collector mutex guards the name map; the held lock (the held list, then the pending
// list under the processing lock inside it), the processing lock (the pending list), the update
// lock (nesting counts, deferred list) and the watch lock are taken for a few instructions. The apply lock is waited for only by a thread that holds no parameter lock (an
// edit's start, a save), after a registry's preset lock and the undo lock and before a registry's
// map lock and the parameter locks; a thread that holds parameter locks only tries it. Deferred
// calls run with none of them held.
class CAudioParamCollector : public CObject {
public:
    CAudioParamCollector();
    ~CAudioParamCollector() override;

    // --- life cycle ---
    // Finds the audio environment named by attribute env (required) and uses its processing lock
    // and flag.
    [[nodiscard]] CError* init() override;
    // Uses an audio environment's processing lock and flag instead of the collector's own.
    void setProcessingState(CSpinLock* lock, const bool* processing);

    // --- parameters: any thread ---
    // The parameter of that name, created when absent.
    CAudioParam* acquireParam(const CString& name);
    CAudioParam* findParam(const CString& name);
    // The parameter that serves a name: the remap map is followed from name to new name until the
    // name is not remapped, then acquireParam. A chain longer than kMaxRemapHops (a cycle) is cut
    // there and logged.
    CAudioParam* acquireParamRemapped(const CString& name);
    // The parameter that serves a name as acquireParamRemapped finds it; null when it does not
    // exist (nothing is created).
    CAudioParam* findParamRemapped(const CString& name);
    // Whether the name is remapped to another name.
    bool isParamRemapped(const CString& name);
    // Enters a remapping (the process graph, from "audio:param-remap"); entering it again counts a
    // further use. A pair that would close a cycle is refused (false) and logged.
    bool addRemap(const CString& orig, const CString& replacement);
    // Drops one use of a remapping; the last use removes it.
    void removeRemap(const CString& orig);
    static constexpr int kMaxRemapHops = 64;

    // --- registries ---
    // Registers a registry (its initChilds) or unregisters it (its releaseLinks). Registries are
    // offered parameters in order of their hierarchy's length, longest first; equal lengths in
    // order of registration.
    void addRegistry(CAudioParamRegistry* registry);
    void removeRegistry(CAudioParamRegistry* registry);
    // The registry whose full object name is exactly name, or null.
    CAudioParamRegistry* findRegistry(const CString& name);
    // The registries in the order they are offered parameters.
    std::vector<CAudioParamRegistry*> getRegistries();
    // Once per collector, after the instance's tree is built: offers every parameter, in name
    // order, to the registries, and from then on each new parameter as it is created; then lets
    // every registry finish its binding (the master applies its first program; shared parameters
    // then take their items' values again, and nothing is written to the items).
    void bindAllParams();
    bool isBound();

    // --- shared parameters: main thread ---
    // Creates, owns and initialises a parameter mirror of an application-data item. A parameter
    // has at most one mirror: for a parameter that has one already, that one is returned (a log
    // line tells when the item differs).
    CAudioParamSharedParam* addSharedParam(const CString& paramName, CAppData* scope,
                                           const CString& dataName);

    // --- the hand-off ---
    // Producer side, under the parameter's lock: one change, or (audioSide) written straight into
    // the audio-side storage. origin: the slot whose audio-thread value the change brings to the
    // model side (see CAudioParamContext), when the change is of that slot's parameter; stamp: the
    // change's place in the order of writes (CAudioParamChangeList::Node). Held while an edit is open.
    void postChange(CAudioParam* param, const CAudioParamChange& change, bool audioSide,
                    const CAudioParamRealtimeSlot* origin = nullptr, std::uint64_t stamp = 0);
    // Producer side: a whole list (held while an edit is open); the caller's list ends empty.
    void queueChanges(CAudioParamChangeList& list);
    // Main thread, before processing starts: takes, and gives back, the size-class blocks that
    // changes made on the audio thread take (a pending list; `nodes` nodes, as many as the host's
    // changes of two process calls can make; values up to the most any parameter holds), so that
    // they wait on the allocator's free lists, and its spares (poolPrepareSpares) cover those
    // classes, also in a process that has made no change yet.
    void warmChangePath(int nodes);
    // Audio thread: takes the pending list under the processing lock (swaps a pointer).
    void takePending(CAudioParamChangeList& into) noexcept;
    // The same for a caller that holds the processing lock (processingLock()) for other hand-overs.
    void takePendingLocked(CAudioParamChangeList& into) noexcept;
    CSpinLock& processingLock() const noexcept { return *mProcessingLock; }
    // Audio thread: applies a taken list in order to the audio-side storages. A node that brings a
    // slot's value back is skipped when the slot holds a newer value by now or when the audio side
    // holds it already; an element a node covers keeps a value the audio thread set after the node.
    static void applyPendingChanges(const CAudioParamChangeList& list) noexcept;
    // The number of queued nodes (tests and diagnostics).
    int pendingCount();

    // --- values set on the audio thread ---
    // Main thread, before the audio thread uses it: a slot for element `element` of `group` of the
    // parameter (truncate: the value ends the group, as setValue does), whose model-side changes
    // carry `sender`. Lives as long as the collector.
    CAudioParamRealtimeSlot* addRealtimeSlot(CAudioParam* param, int group, int element, bool truncate,
                                             const void* sender);
    // Audio thread (one producer thread per collector): component 0 of the slot's element becomes
    // value on the audio side at once (its watches raised), and the value waits in the slot for the
    // model side, stamped as the element's latest write. No lock, no allocation; a value set again
    // before it was applied replaces it.
    void setRealtime(CAudioParamRealtimeSlot& slot, double value) noexcept;
    // Any thread: the next stamp of the order of writes (from 1). Lock-free, wait-free.
    std::uint64_t stampWrite() noexcept { return mWriteStamps.fetch_add(1, std::memory_order_acq_rel) + 1; }
    // Any thread but a real-time one, outside every parameter update: applies the waiting slots'
    // values, in the order they first waited, through the change path (no undo record; the change's
    // origin is its slot); a value older than its element's latest change is dropped. Returns how
    // many it applied; 0 while another thread applies them or an update is open. Runs no deferred
    // call (the update that follows, or runDeferredCalls, does).
    int applyRealtimeChanges();
    bool hasRealtimeChanges() const noexcept { return mRealtimeWaiting.load(std::memory_order_relaxed) != nullptr; }
    // Any thread but a real-time one: applies the waiting values as applyRealtimeChanges does, but
    // first waits for a thread that is applying values or making an edit (beginEdit) to finish, and
    // applies them while other threads hold parameter locks. A thread inside an update of its own
    // applies nothing (its outermost edit did). A save calls it before it captures the values.
    void flushRealtimeChanges();

    // --- edits handed over at their end ---
    // Any thread but a real-time one: opens an edit whose changes reach the audio side together
    // when it ends (a registry update): flushRealtimeChanges, then the update. Until endEdit no other
    // thread applies the audio thread's values, and every thread's changes are held. Returns whether
    // this call holds the apply lock (pass it to endEdit). Nested in another update of this thread,
    // only the update opens.
    [[nodiscard]] bool beginEdit();
    // Hands the held changes over when no other edit is open, lets values be applied again and ends
    // the update.
    void endEdit(bool held);

    // --- update nesting and deferred calls ---
    enum : int { kLockHolderUpdate = 0, kRegistryUpdate = 1 };
    void beginUpdate(int kind);
    // Leaves an update; when the outermost update of both kinds ends on the main thread, runs the
    // deferred calls.
    void endUpdate(int kind);
    // Posts a call (any thread, no allocation). A list that is full drops the call on any thread
    // but the main thread, which grows the list instead; drops are logged by the next drain.
    void deferNotify(CAudioParamDeferred* target, int key, double value);
    // The thread that runs deferred calls (the host's main thread). Until one is set, the thread
    // that ends the outermost update runs them.
    void setMainThread(std::thread::id id) noexcept { mMainThread.store(id); }
    bool isMainThread() const noexcept;
    // Main thread: runs the waiting deferred calls when no update is open. Returns how many ran.
    int runDeferredCalls();
    // Main thread: makes room for at least count waiting calls.
    void reserveDeferred(int count);
    int deferredCount();
    int deferredCapacity();
    // Drops every waiting call of a target (its owner is going away).
    void cancelDeferred(CAudioParamDeferred* target);
    static constexpr int kDeferredReserve = 256;

    // --- watches ---
    CAudioParamWatch* allocWatch();
    void freeWatch(CAudioParamWatch* watch) noexcept;
    CSpinLock& watchLock() { return mWatchLock; }
    // Audio thread: a parameter whose watches it could not raise (the watch lock was held) owes
    // them a raise, paid by raiseOwedWatches. No lock, no allocation.
    void oweWatchRaise(CAudioParam& param) noexcept;
    // Audio thread, at each hand-over: tries the watch lock and raises the owed watches (every
    // watch of each such parameter, every group); when the try fails they wait for the next one.
    // Returns how many parameters were paid.
    int raiseOwedWatches() noexcept;
    // Counts the changes that reached the audio side of any parameter (the changes that can raise
    // watches): a reader that sees the same count again knows that no watch was raised meanwhile.
    void countAudioSideChange() noexcept { mAudioSideChanges.fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t audioSideChanges() const noexcept { return mAudioSideChanges.load(std::memory_order_relaxed); }

private:
    struct CAudioParamDeferredCall {
        CAudioParamDeferred* target = nullptr;
        int key = 0;
        double value = 0.0;
    };

    // Offers a parameter: to the enumerated registries until one claims it, else to every other
    // registry. Under mMutex.
    void offerParam(const CString& name, CAudioParam* param);
    void rebuildOfferOrder();  // under mMutex

    CRecursiveMutex mMutex;
    std::map<CString, std::unique_ptr<CAudioParam>> mParams;  // under mMutex
    bool mBound = false;                                      // under mMutex
    // Registries by the length of their hierarchy, longest first, each in registration order; a
    // length whose registries are gone keeps its empty entry.
    std::map<int, std::vector<CAudioParamRegistry*>, std::greater<int>> mRegistries;  // under mMutex
    std::vector<CAudioParamRegistry*> mOfferOrder;                                     // under mMutex

    CSpinLock mOwnProcessingLock;
    bool mOwnProcessing = false;
    CSpinLock* mProcessingLock = &mOwnProcessingLock;
    const bool* mProcessing = &mOwnProcessing;
    CAudioParamChangeList* mPending = nullptr;  // under *mProcessingLock
    // Appends a list to the pending one (merging while processing is stopped); under mHeldLock.
    void queuePendingLocked(CAudioParamChangeList& list);
    CSpinLock mHeldLock;
    int mOpenEdits = 0;                 // under mHeldLock
    CAudioParamChangeList mHeld;        // under mHeldLock: the changes made while an edit is open

    CSpinLock mUpdateLock;
    int mRegistryCount = 0;     // under mUpdateLock
    int mLockHolderCount = 0;   // under mUpdateLock
    // The waiting deferred calls: a fixed array, grown on the main thread only.
    CAudioParamDeferredCall* mDeferred = nullptr;   // under mUpdateLock
    int mDeferredCount = 0;           // under mUpdateLock
    int mDeferredCapacity = 0;        // under mUpdateLock
    std::atomic<int> mDeferredDropped{0};
    std::atomic<std::thread::id> mMainThread{};
    bool mIsDraining = false;         // under mUpdateLock: a thread is running a batch

    struct CRemap {
        CString replacement;
        int uses = 0;
    };
    // The name at the end of the remap chain from name; false when the chain is cut.
    bool resolveRemap(const CString& name, CString& out) const;  // under mMutex
    std::map<CString, CRemap> mRemaps;  // under mMutex

    std::vector<std::unique_ptr<CAudioParamSharedParam>> mSharedParams;  // main thread

    // The slots (under mMutex) and the waiting ones: a list linked through the slots, pushed by the
    // audio thread and taken whole by the applying thread.
    std::vector<std::unique_ptr<CAudioParamRealtimeSlot>> mRealtimeSlots;
    // A cache line of padding before and after the list head that the audio thread writes, so that
    // it shares no line with fields other threads write (the collector is made by the pool
    // allocator, which does not honour alignas beyond 16).
    [[maybe_unused]] char mPadBeforeWaiting[64] = {};
    std::atomic<CAudioParamRealtimeSlot*> mRealtimeWaiting{nullptr};
    static_assert(std::atomic<CAudioParamRealtimeSlot*>::is_always_lock_free);
    // One applying thread at a time, so that values keep their order; an edit holds it from its
    // first change to its hand-over (recursive: the edit's own parameter locks try it again).
    CRecursiveMutex mRealtimeApplyLock;
    // Applies the waiting slots; the caller holds mRealtimeApplyLock and is counted as an update.
    int applyWaitingSlots();

    [[maybe_unused]] char mPadBeforeStamps[64] = {};
    std::atomic<std::uint64_t> mWriteStamps{0};   // the last stamp given; every thread takes stamps
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

    [[maybe_unused]] char mPadAfterWaiting[64] = {};
    CSpinLock mWatchLock;
    std::atomic<std::uint64_t> mAudioSideChanges{0};
    CAudioParamWatch* mFreeWatches = nullptr;  // under mWatchLock
    CAudioParam* mOwedWatches = nullptr;       // audio thread only, linked through mOwedNext
    CArray<CAudioParamWatch*> mWatchBlocks;    // under mWatchLock
};

} // namespace tal
