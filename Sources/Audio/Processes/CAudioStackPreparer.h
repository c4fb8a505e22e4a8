#pragma once

#include "Audio/CAudioParamListener.h"
#include "Core/CArray.h"

#include <cstdint>

namespace tal {

class CAudioParam;
class CAudioParamCollector;
class CAudioProcessStack;

// Makes the copies of an instance's stacked processes (CAudioProcessStack) that the state set on
// the instance calls for, on the main thread and before the audio thread needs them: for every
// channel group of the instance's input, every stack that serves the group gets the copies its
// count parameter asks for (one without a count parameter), each prepared with the modules,
// connection memory and pool blocks its first blocks take. A stack takes them at a block instead of
// making them, so the audio thread never makes a process; and nothing is made for a count or a
// group that the state does not call for. A count that rises is prepared when it is set (the
// count parameter's change runs a deferred call); the shell prepares the groups before it hands a
// new grouping to the audio thread.
//
// Stacks register themselves when they are made (CAudioProcessStack::init) and leave when they are
// destroyed; a stack made inside a copy of another stack (a stacked composite's inner stack) serves
// that copy's group only.
//
// One per instance, owned by the plug-in shell; it outlives the instance's graph and detaches from
// the parameters before the collector goes (detach). Main thread, except the count parameters'
// listener calls, which come on the changing thread and only post the deferred call.
class CAudioStackPreparer : public CAudioParamDeferred {
public:
    static constexpr int kMaxGroups = 32;

    CAudioStackPreparer() = default;
    CAudioStackPreparer(const CAudioStackPreparer&) = delete;
    CAudioStackPreparer& operator=(const CAudioStackPreparer&) = delete;
    ~CAudioStackPreparer() override;

    // --- set-up: main thread ---
    // The collector whose deferred calls run the preparation after a count parameter's change.
    void setCollector(CAudioParamCollector* collector) noexcept { mCollector = collector; }
    // Stops listening to the count parameters, drops waiting deferred calls and forgets the
    // collector; the stacks stay registered. Before the collector and its parameters go.
    void detach();

    // --- the plan: main thread ---
    // The instance's input: channel i (of `channels`, at most 16) is in group (groups >> 4i) & 15.
    void setInput(std::uint64_t groups, int channels) noexcept;
    bool isGroupPlanned(int group) const noexcept;
    // The channels of the input: the most channels one group can hold, which every prepared
    // terminal copy has modules for.
    int inputChannels() const noexcept { return mChannels; }
    // Makes every copy that the plan and the count parameters' current values call for and that no
    // stack has yet. Returns how many copies were made.
    int prepare();

    // --- stacks: main thread ---
    // A stack made while a group's copy is made (see CGroupScope) serves that group only.
    void addStack(CAudioProcessStack* stack);
    void removeStack(CAudioProcessStack* stack) noexcept;
    int stackCount() const noexcept { return mStacks.count(); }
    // While it lives, the stacks made on this thread belong to a copy of the group.
    class CGroupScope {
    public:
        CGroupScope(CAudioStackPreparer* preparer, std::int32_t group) noexcept;
        ~CGroupScope();
        CGroupScope(const CGroupScope&) = delete;
        CGroupScope& operator=(const CGroupScope&) = delete;

    private:
        CAudioStackPreparer* mPreparer;
        std::int32_t mOuter;
    };

    // --- the deferred preparation ---
    void onDeferred(int key, double value) override;

private:
    struct CEntry {
        CAudioProcessStack* stack;
        std::int32_t group;   // -1: every planned group
    };
    // Posts the deferred preparation when a count parameter changes.
    class CCountListener : public CAudioParamListener {
    public:
        CCountListener(CAudioStackPreparer& owner, CAudioParam* param);
        ~CCountListener() override;
        void onParamChange(const CAudioParamUpdateInfo& info) override;
        CAudioParam* param() const noexcept { return mParam; }

    private:
        CAudioStackPreparer& mOwner;
        CAudioParam* mParam;
    };

    void listenTo(CAudioParam* param);
    int channelsOf(int group) const noexcept;

    CAudioParamCollector* mCollector = nullptr;   // not owned
    CArray<CEntry> mStacks;
    CArray<CCountListener*> mListeners;           // owned
    std::int32_t mScopeGroup = -1;
    std::uint64_t mGroups = 0;
    int mChannels = 0;
};

} // namespace tal
