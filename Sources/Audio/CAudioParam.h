#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "Audio/CAudioParamContext.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CRecursiveMutex.h"
#include "Core/CString.h"
#include "Core/CUpdateNotifier.h"

namespace tal {

class CAudioParamCollector;
class CAudioParamFilter;
class CAudioParamInfo;
class CAudioParamListener;
class CAudioParamLock;
class CAudioParamOwner;
class CAudioParamSelector;
class CAudioParamUndoRecord;
class CByteBuffer;
class CError;
class CInputStream;
struct CAudioParamChange;
struct CAudioParamRealtimeSlot;
struct CAudioParamRemapPair;
struct CAudioParamWatch;

// The runtime parameter of one plug-in instance, one per full parameter name. Created and owned
// by its CAudioParamCollector, alive as long as the collector. Values change only through
// applyChange, on any thread, under the parameter's recursive lock: store (with undo capture), hand
// to the audio side, let a selecting registry react, notify listeners, run the filters. The
// audio-side storage is written only by the collector's hand-off and read by processes through
// change watches.
//
// Every operation takes an optional outer lock holder (the caller's, when it already holds this
// parameter or is inside another parameter's change); without one it locks for its duration.
//
// The parameter is the update notifier of its own changes (key 0, record CAudioParamUpdateInfo):
// its notifier lock is taken only under its own lock, so a listener that reports to its owner
// cannot make changes of two parameters on two threads wait for each other.
class CAudioParam : public CUpdateNotifier {
public:
    CAudioParam(CAudioParamCollector* collector, const CString& name);
    ~CAudioParam() override;
    CAudioParam(const CAudioParam&) = delete;
    CAudioParam& operator=(const CAudioParam&) = delete;

    // --- the change path: any thread ---
    void applyChange(const CAudioParamChange& change, CAudioParamLock* outer, const CAudioParamContext& context);
    // Sets element 0 of a float group and truncates the group after it (no undo, no list; with an
    // audio-side context the audio-side storage is written at once, without a change node).
    void setValue(int group, const void* sender, CAudioParamLock* outer, double value,
                  const CAudioParamContext& context = {});
    // Sets component 0 of one element of a float group (its other components keep theirs; an
    // element beyond the group's end comes after defaults), truncating the group after it when
    // truncate is set. Nothing for a parameter without float format or a negative group or element.
    void setElementValue(int group, int element, double value, bool truncate, const void* sender,
                         CAudioParamLock* outer, const CAudioParamContext& context);
    // Sets one element of a string parameter.
    void setString(int group, int element, const CString& text, const void* sender, CAudioParamLock* outer,
                   const CAudioParamContext& context);
    // Sets one element of a raw parameter; the block is taken over (left empty).
    void setRaw(int group, int element, CByteBuffer& block, const void* sender, CAudioParamLock* outer,
                const CAudioParamContext& context);
    // Back to the per-group defaults of the default storage: every group (group -1), one whole group
    // (element -1) or one element (the first default when useFirstDefault). Needs a definition.
    void resetValues(int group, int element, CAudioParamLock* outer, const CAudioParamContext& context,
                     bool useFirstDefault);
    // Back to the default row: every group (group -1; group 0 gets the row, the others are
    // emptied), one group, one element, or the format and defaults from the definition (group 9999;
    // element -1 all, 0 one, e a row grown by element e). Needs a definition.
    void setToDefaults(int group, int element, bool truncate, CAudioParamLock* outer,
                       const CAudioParamContext& context);
    // Binds a definition: format and defaults of the current and default storages, and the same
    // format change for the audio side. The same definition twice changes nothing.
    void setInfo(const CAudioParamInfo* info, CAudioParamLock* outer, const CAudioParamContext& context);
    // Binds the first "audio:param" definition that a remapped name finds from the shared root: each
    // pair whose orig prefix begins this name gives the name with the prefix replaced. True when a
    // definition is (or already was) bound.
    bool bindDefinition(std::span<const CAudioParamRemapPair> remaps, CAudioParamLock* outer,
                        const CAudioParamContext& context);
    // Sets the preset-name parameter of every owner that stores this parameter to "User", as part
    // of the given undo record. holder is this parameter's lock holder.
    void markOwnerPresetsUser(CAudioParamLock* holder, int group, CAudioParamUndoRecord* undo);

    // --- state records ---
    // The definition name and the storage record of all groups (group -1) or of one group. Errors
    // of the writes are logged. Needs a definition.
    void saveState(CByteBuffer& out, CAudioParamLock* outer, int group);
    // Loads a state record as the default values (asDefaults), as the whole current state (group
    // -1), into one group (element -1) or element, or as a format change (group 9999). A failed
    // load changes nothing and records no undo data. Needs a definition.
    [[nodiscard]] CError* loadState(const void* data, int size, CAudioParamLock* outer, bool asDefaults,
                                    const CAudioParamContext& context, int group, int element, bool truncate);

    // --- listeners, filters and owners: any thread ---
    // Attaches a listener to this parameter's notifier (leaving any other notifier it was on), or
    // detaches it when it listens here. Listeners are called synchronously under the parameter
    // lock, in attachment order; a detach waits for a running notification.
    void addListener(CAudioParamListener* listener);
    void removeListener(CAudioParamListener* listener);
    // Appends a filter and, when bound, replays the current state into it with an audio-side context.
    void addFilter(CAudioParamFilter* filter, CAudioParamLock* outer);
    // Removes the first occurrence of a filter.
    void removeFilter(CAudioParamFilter* filter, CAudioParamLock* outer);
    void addOwner(CAudioParamOwner* owner);
    void removeOwner(CAudioParamOwner* owner);

    // --- queries: under the parameter lock ---
    CString getString(int group, int element) const;
    const CString& getName() const { return mName; }
    CAudioParamCollector* getCollector() const { return mCollector; }
    const CAudioParamInfo* getInfo() const { return mInfo; }
    CAudioParamSelector* getSelector() const { return mSelector; }
    const CAudioParamStorage& getCurrent() const { return mCurrent; }
    const CAudioParamStorage& getDefaults() const { return mDefaults; }
    // The default storage, for a registry that replaces it (default preset); under the lock.
    CAudioParamStorage& defaults() { return mDefaults; }
    CRecursiveMutex& getMutex() { return mMutex; }

    // --- the audio side ---
    // A watch on group (-1 every group) and element (-1 every element): sets *groupMask once from
    // the audio-side storage and hands that storage back.
    CAudioParamWatch* addChangeWatch(const CAudioParamStorage*& storage, bool* changed, std::uint32_t* groupMask,
                                     int group, int element);
    void removeChangeWatch(CAudioParamWatch* watch);
    // Applies a change to the audio-side storage and raises the matching watches (the collector's
    // hand-off, or a direct audio-side change). On a real-time thread the watch lock is only tried:
    // when another thread holds it, the parameter owes its watches a raise, which the collector
    // pays at the audio thread's next hand-over (raiseOwedWatches).
    void applyAudioSide(const CAudioParamChange& change);
    // Audio thread, under the collector's watch lock: raises every watch of the parameter, for
    // every group, and clears what it owed.
    void raiseAllWatchesLocked() noexcept;
    // The audio thread's own value of an element (setElementValue's change, on the audio-side
    // storage): nothing without a float format there.
    void applyAudioSideValue(int group, int element, double value, bool truncate) noexcept;
    // Whether the audio-side storage holds a float change's values already (and, for a truncating
    // change, ends where it ends).
    bool holdsOnAudioSide(const CAudioParamChange& change) const noexcept;
    const CAudioParamStorage& getAudioSide() const { return mAudioSide; }

    // --- the order of writes: the elements the audio thread sets (CAudioParamRealtimeSlot) ---
    // Any thread (the collector, when it makes a slot): the slot joins the parameter's slots, which
    // are kept as long as the parameter. Lock-free: the audio thread may be reading them.
    void addRealtimeSlot(CAudioParamRealtimeSlot* slot) noexcept;
    CAudioParamRealtimeSlot* firstRealtimeSlot() const noexcept { return mSlots.load(std::memory_order_acquire); }
    // Audio thread, after a change with stamp `stamp` reached the audio side: each element the change
    // covered whose audio-thread value is newer than the change gets that value back.
    void keepNewerAudioValues(const CAudioParamChange& change, std::uint64_t stamp) noexcept;
    // Whether the audio thread set a value of one of the parameter's elements after stamp.
    bool hasAudioValueAfter(std::uint64_t stamp) const noexcept;

private:
    // Applies a change of one string or raw item (id valid in table) at (group, element).
    void applyItemChange(int group, int element, double id, const CAudioParamData& table, const void* sender,
                         CAudioParamLock& holder, const CAudioParamContext& context);
    // Replaces a change that starts beyond the group's end by one that fills the gap from the
    // default row, and applies it.
    void applyGapFilled(const CAudioParamChange& change, int n, CAudioParamLock* holder,
                        const CAudioParamContext& context);
    // The steps after storing: hand-off, the selecting registry (when selectorHook), listeners, filters.
    void passOn(const CAudioParamChange& change, CAudioParamLock* holder, const CAudioParamContext& context,
                bool selectorHook);
    // A change of group 9999 from a default row and the definition's element e (setToDefaults and
    // loadState grow the row by one element this way).
    void applyGrownFormat(const CAudioParamStorage& source, const double* element, CAudioParamLock* holder,
                          const CAudioParamContext& context);
    [[nodiscard]] CError* loadWhole(CInputStream& in, CAudioParamLock* holder, const CAudioParamContext& context);
    [[nodiscard]] CError* loadPart(CInputStream& in, CAudioParamLock* holder, const CAudioParamContext& context,
                                   int group, int element, bool truncate);
    // Logs "Unexpected ..." for an element that a format change cannot take.
    void logUnexpected(const char* pattern, int element, int expected) const;

    CRecursiveMutex mMutex;
    CAudioParamCollector* mCollector = nullptr;
    const CAudioParamInfo* mInfo = nullptr;
    CString mName;
    CAudioParamStorage mCurrent;
    CAudioParamStorage mDefaults;
    CArray<CAudioParamFilter*> mFilters;      // under mMutex, attachment order; not owned
    // The change watches by the element they watch, each bucket a list in the order the watches
    // came: bucket 0 holds the watches of every element, bucket e + 1 those of element e. A change
    // looks only at the buckets of the elements it writes. Under the collector's watch lock.
    struct CWatchBucket {
        CAudioParamWatch* head = nullptr;
        CAudioParamWatch* tail = nullptr;
    };
    CArray<CWatchBucket> mWatchBuckets;
    // The audio thread's list of parameters that owe their watches a raise (its collector's head),
    // and whether this one is in it; touched by the audio thread only.
    CAudioParam* mOwedNext = nullptr;
    bool mRaiseOwed = false;
    friend class CAudioParamCollector;   // links mOwedNext
    CAudioParamStorage mAudioSide;
    CAudioParamSelector* mSelector = nullptr;  // under mMutex
    CRecursiveMutex mOwnerMutex;
    CArray<CAudioParamOwner*> mOwners;         // under mOwnerMutex
    // The slots of this parameter's elements that the audio thread sets, linked through nextOfParam.
    std::atomic<CAudioParamRealtimeSlot*> mSlots{nullptr};
    // Under the lock: stamps a change (none, 0, for a parameter without slots) and makes it the
    // latest write of every slot element it covers. A change that brings a slot's value back
    // (origin) keeps the stamp of that value.
    std::uint64_t stampChange(const CAudioParamChange& change, const CAudioParamRealtimeSlot* origin) noexcept;
};

} // namespace tal
