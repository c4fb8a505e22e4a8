#pragma once

#include "Audio/CAudioProcessBase.h"
#include "Core/CArray.h"

#include <cstdint>

namespace tal {

class CAudioProcessConnection;

// A stacked process ("is-stacked" definitions): for every channel group on its input port 0 it runs
// a chain of copies of its own definition in series, as many as the copy-count parameter
// ("stack-param") says for that group (one without it). With "is-channel-stack" each channel of a
// group gets a chain of its own. The group's channels reach the first copies by reference; the
// last copies' outputs are the stack's output.
//
// Copies that the count no longer calls for are taken out of the wiring and kept, not destroyed:
// when the count rises again they come back (restarted, as new copies would start) without being
// made again. In the shell's rehearsal block (CAudioEnv::rehearsal) every group runs as many copies as
// the count parameter's maximum allows; the next block's update takes the copies beyond the count
// out again and keeps them, so that the audio thread never makes or destroys a copy for a count
// change. A group that leaves the input is kept the same way (its copies out of the wiring, its
// record among the groups) and comes back with them when it returns; of a channel stack, the
// chains of channels that leave a group are destroyed.
//
// Threads: update runs from renderInputs on the thread that runs the graph; no locks.
class CAudioProcessStack final : public CAudioProcessBase {
public:
    static constexpr int kMaxChannels = 16;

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
    // made, levels beyond are taken out and kept.
    void updateCopies(CGroupRecord& g, int wanted);
    // Wires a kept or new level below the top of the group (its copies take the level below's output).
    void linkLevel(CGroupRecord& g, int level);
    void addChannel(CGroupRecord& g, int channel);
    void removeChannel(CGroupRecord& g, int channel);
    void addSlot(CGroupRecord& g, int channel);
    void removeSlot(CGroupRecord& g, int slot);
    // A new copy for a slot on a level, wired like its neighbours; null when creation failed.
    CAudioProcessBase* makeCopy(CGroupRecord& g, int level, CSlotEntry& entry);
    void connectLevel0(CGroupRecord& g, CSlotEntry& entry);
    // Takes a copy out of the wiring (and out of the output sources when it is on the last level):
    // a copy to keep loses its output links only, one to destroy all its wiring.
    void detachEntry(CSlotEntry* entry, bool lastLevel, bool keep);
    void freeEntry(CSlotEntry* entry);
    void destroyGroup(CGroupRecord* g);
    void rebuildRunList();
    void rebuildForwards();

    const CAudioParamStorage* mCount = nullptr;
    std::uint32_t mCountChanged = 0;
    bool mHasCount = false;
    int mMostCopies = 1;          // the count parameter's maximum (set when a rehearsal begins)
    bool mAtMost = false;         // the groups run up to mMostCopies levels (a rehearsal)
    CArray<CGroupRecord*> mGroups;   // owned
    CArray<CAudioProcessBase*> mRunList;
    CArray<CForward> mForwards;
};

} // namespace tal
