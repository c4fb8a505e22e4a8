#pragma once

#include "Audio/CAudioProcessBase.h"
#include "Core/CArray.h"

#include <atomic>
#include <cstdint>

namespace tal {

class CAudioParam;
class CAudioProcessConnection;

// A stacked process ("is-stacked" definitions): for every channel group on its input port 0 it runs
// a chain of copies of its own definition in series, as many as the copy-count parameter
// ("stack-param") says for that group (one without it). With "is-channel-stack" each channel of a
// group gets a chain of its own. The group's channels reach the first copies by reference; the
// last copies' outputs are the stack's output.
//
// Copies that the count no longer calls for are taken out of the wiring and kept, not destroyed:
// when the count rises again they come back (restarted, as new copies would start) without being
// made again. A group that leaves the input is kept the same way (its copies out of the wiring, its
// record among the groups) and comes back with them when it returns; of a channel stack, the
// chains of channels that leave a group are destroyed.
//
// Copies are made off the real-time threads only. On the thread that builds, starts or stops the
// graph (no block runs elsewhere) a copy is made when it is called for. On a real-time thread
// (CPoolRealtimeScope) the stack takes copies that the instance's CAudioStackPreparer made ahead on
// the main thread (prepareCopies) for the group and level; until they are there, the group runs
// the levels it has and the stack looks again at every block.
//
// Threads: update runs from renderInputs on the thread that runs the graph; prepareCopies on the
// main thread, handing its copies over through a lock-free list. No locks.
class CAudioProcessStack final : public CAudioProcessBase {
public:
    static constexpr int kMaxChannels = 16;
    static constexpr int kMaxGroups = 32;

    CAudioProcessStack();
    ~CAudioProcessStack() override;

    [[nodiscard]] CError* init() override;
    void reset() override;
    void restart() override;
    void update() override;
    void process() override;
    // Quiet while nothing waits and every process its blocks run is quiet.
    bool appendQuiet(CArray<CAudioProcessBase*>& processes) noexcept override;
    void disconnectAll() override;

    // --- queries ---
    // The groups seen on the input so far, in the order they came; present are those on it now.
    int groupCount() const noexcept { return mGroups.count(); }
    std::int32_t groupNumber(int index) const noexcept;
    bool isGroupPresent(int index) const noexcept;
    // The levels in the wiring, and the levels made in all (those kept aside included).
    int levelCount(int group) const noexcept;
    int madeLevelCount(int group) const noexcept;
    int slotCount(int group) const noexcept;
    // The copy of a slot on a level, null when it could not be made.
    CAudioProcessBase* copy(int group, int level, int slot) const noexcept;
    int runCount() const noexcept { return mRunList.count(); }
    // Whether a group wanted more levels at the last update than it could take.
    bool isShort() const noexcept { return mShort; }

    // --- copies made ahead: main thread ---
    // Makes the copies of a group (0 to 31) that the count parameter's current value calls for
    // (one without a count parameter) and that this stack has neither made nor been handed yet,
    // `channels` of them per level for a channel stack; they wait until the stack takes them at a
    // block. Returns how many were made.
    int prepareCopies(std::int32_t group, int channels);
    // The copy-count parameter (where the remappings lead), null without one or before init.
    CAudioParam* countParam() const noexcept { return mCountParam; }

private:
    struct CPortRecord;
    struct CSlotEntry;
    struct CLevel;
    struct CGroupRecord;
    struct CForward {
        CAudioProcessConnection* connection;
        CAudioChannelDesc** entry;   // the stack port's channel-table slot
        std::int32_t key;
    };

    void updateGroups();
    void updatePorts(CGroupRecord& g);
    // The copy count the parameter asks of a group (1 without a parameter).
    int wantedCopies(const CGroupRecord& g) const noexcept;
    // Brings the group's wiring to `wanted` levels: levels kept aside come back, missing ones are
    // made (on a real-time thread, as far as copies were handed over), levels beyond are taken out
    // and kept.
    void updateCopies(CGroupRecord& g, int wanted);
    // Wires a kept or new level below the top of the group (its copies take the level below's output).
    void linkLevel(CGroupRecord& g, int level);
    void addChannel(CGroupRecord& g, int channel);
    void removeChannel(CGroupRecord& g, int channel);
    void addSlot(CGroupRecord& g, int channel);
    void removeSlot(CGroupRecord& g, int slot);
    // A copy for a slot on a level: one handed over for the group and level, else (off the
    // real-time threads) a new one; null when there is none.
    CAudioProcessBase* makeCopy(CGroupRecord& g, int level, CSlotEntry& entry);
    // Whether copies for every slot of the group's level can be had now.
    bool canMakeLevel(const CGroupRecord& g, int level) noexcept;
    // A new copy, made and prepared for its group (its inner stacks serve that group only).
    CAudioProcessBase* createCopy(std::int32_t group, int level);
    // Main thread: hands a copy over to the graph's thread.
    void handOver(CAudioProcessBase* copy, std::int32_t group, int level);
    // The graph's thread: moves the handed-over copies to mWaiting.
    void takeHandedOver();
    // A waiting copy of the group and level (taken), null when there is none; how many wait.
    CAudioProcessBase* takeWaiting(std::int32_t group, int level) noexcept;
    int waitingCount(std::int32_t group, int level) noexcept;
    // The count the parameter's current (main-thread) value asks of a group.
    int plannedCopies(std::int32_t group);
    void connectLevel0(CGroupRecord& g, CSlotEntry& entry);
    // Takes a copy out of the wiring (and out of the output sources when it is on the last level):
    // a copy to keep loses its output links only, one to destroy all its wiring.
    void detachEntry(CSlotEntry* entry, bool lastLevel, bool keep);
    void freeEntry(CSlotEntry* entry);
    void destroyGroup(CGroupRecord* g);
    void rebuildRunList();
    void rebuildForwards();

    struct CWaiting;

    const CAudioParamStorage* mCount = nullptr;
    std::uint32_t mCountChanged = 0;
    bool mHasCount = false;
    CAudioParam* mCountParam = nullptr;   // not owned: the collector's, which outlives the graph
    bool mShort = false;                  // a group waits for copies: update again next block
    CArray<CGroupRecord*> mGroups;   // owned
    CArray<CAudioProcessBase*> mRunList;
    CArray<CForward> mForwards;
    // Copies made ahead: pushed by the main thread, taken by the graph's thread into mWaiting.
    std::atomic<CWaiting*> mHandedOver{nullptr};
    static_assert(std::atomic<CWaiting*>::is_always_lock_free);
    CArray<CWaiting*> mWaiting;                   // owned, with their copies
    // Main thread: levels (and slots, of a channel stack) per group made or handed over so far.
    std::int32_t mPlannedLevels[kMaxGroups] = {};
    std::int32_t mPlannedSlots[kMaxGroups] = {};
};

} // namespace tal
