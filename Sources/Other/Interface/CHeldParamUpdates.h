#pragma once
#include "Core/CArray.h"
#include "Platform/CSpinLock.h"

#include <atomic>
#include <cstdint>

namespace tal {

struct CAudioParamChange;

// The changes of one parameter that an editor has not been sent yet, folded to what the editor
// needs: the latest value of every element changed, not every step on the way. The audio thread
// holds its changes here instead of building messages (which would allocate); the editor's thread
// takes them when it fetches its replies and sends one "update-param" per run of changed elements.
//
// What is held: float elements 0 to kElements - 1 of one group, with the element size given to
// prepare. A change that does not fit (another group while elements wait, an element beyond that
// range, another element size or data type, a change that ends its group) marks its group to be
// sent whole, from the parameter's current values; a format change marks the whole state (info,
// defaults and every group) to be sent again, as listening does.
//
// Threads: hold on the changing thread; prepare, take and finishTake on the editor's thread. The
// lock is a spin lock held for a small copy. A real-time holder (mayPass false) never waits for it:
// when the editor's thread holds it, the change is not copied and the next take sends its group
// whole instead, from the parameter's current values, which are newer (the whole state for a format
// change).
class CHeldParamUpdates {
public:
    static constexpr int kElements = 64;

    // What take hands over.
    struct CTaken {
        bool wholeState = false;          // info, defaults and every group
        std::uint32_t wholeGroups = 0;    // groups 0 to 30 by bit; bit 31: every group
        std::int32_t group = 0;           // the group of the held elements
        std::uint64_t elements = 0;       // held elements of that group, by bit
        std::int32_t elementSize = 1;
        bool singleGroup = false;
        bool singleElement = false;
        CArray<double> values;            // kElements x elementSize components, element-major
    };
    static constexpr std::uint32_t kEveryGroup = 1u << 31;

    CHeldParamUpdates() = default;
    CHeldParamUpdates(const CHeldParamUpdates&) = delete;
    CHeldParamUpdates& operator=(const CHeldParamUpdates&) = delete;

    // Editor's thread, before any change can be held: room for elements of elementSize components.
    void prepare(std::int32_t elementSize);

    // Folds a change in. With mayPass (a thread that may build its message itself), nothing is held
    // when nothing waits and no take is under way: false then, and the caller sends the change
    // directly (it is newer than every message sent before). True when the change was held.
    bool hold(const CAudioParamChange& change, bool mayPass) noexcept;

    // Moves what waits into out and marks a take under way (changes held meanwhile wait for the
    // next take). False, and no take under way, when nothing waits.
    bool take(CTaken& out);
    // The messages of the last take are sent: changes may pass directly again.
    void finishTake() noexcept;

    bool isEmpty() noexcept;

private:
    void markGroup(std::int32_t group) noexcept;
    bool hasMissed() const noexcept;

    CSpinLock mLock;
    // What real-time holders that found the lock taken could not hold: groups by bit (as
    // mWholeGroups), and whether a format change was among it.
    std::atomic<std::uint32_t> mMissedGroups{0};
    std::atomic<bool> mMissedState{false};
    bool mEmpty = true;                  // under mLock
    bool mTaking = false;                // under mLock
    bool mWholeState = false;            // under mLock
    std::uint32_t mWholeGroups = 0;      // under mLock
    std::int32_t mGroup = 0;             // under mLock
    std::uint64_t mElements = 0;         // under mLock
    std::int32_t mElementSize = 1;       // set by prepare
    bool mSingleGroup = false;           // under mLock
    bool mSingleElement = false;         // under mLock
    CArray<double> mValues;              // kElements x mElementSize, sized by prepare
};

} // namespace tal
