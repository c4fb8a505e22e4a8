#pragma once

#include "Audio/CAudioParamChange.h"

#include <atomic>
#include <cstdint>

namespace tal {

class CAudioParam;

// One element that the audio thread sets (a host parameter's element, a host-state parameter, a
// visualisation switch), made by the parameter collector before the audio thread uses it and kept
// as long as the collector. The audio thread writes the value into the parameter's audio-side
// storage at once and leaves it here; another thread applies the waiting value to the parameter's
// current values (its listeners, the editor and the host follow) through the change path with this
// slot as the change's origin.
//
// Order: every write of the element is numbered from one counter of the collector (a stamp): each
// value the audio thread sets (setAt), and each change of the parameter that covers the element
// (modelAt, the latest). Whichever write has the larger stamp is the later one, on every side: a
// waiting value older than modelAt is not applied to the parameter, and a change handed to the audio
// side that is older than setAt leaves the audio thread's value in place there.
//
// Threads: the audio thread writes value, setAt and waiting and links the slot; the applying thread
// unlinks it and clears waiting; modelAt is written under the parameter's lock and read anywhere. A
// slot is linked at most once at a time (while waiting), so the list of waiting slots needs no room
// of its own and cannot overflow.
struct CAudioParamRealtimeSlot {
    CAudioParam* param = nullptr;   // owned by the collector
    std::int32_t group = 0;
    std::int32_t element = 0;
    bool truncate = false;          // the change ends the group after the element
    const void* sender = nullptr;   // the change's sender on the model side

    // The last value the audio thread set (component 0 of the element, plain), and its stamp (0
    // before the first). The value is stored before its stamp.
    std::atomic<double> value{0.0};
    std::atomic<std::uint64_t> setAt{0};
    // The stamp of the parameter's latest change that covers the element (0 before the first).
    std::atomic<std::uint64_t> modelAt{0};
    // Linked into the collector's waiting list and not yet applied.
    std::atomic<bool> waiting{false};
    CAudioParamRealtimeSlot* next = nullptr;        // the waiting list's link, while waiting
    CAudioParamRealtimeSlot* nextOfParam = nullptr; // the parameter's next slot; set before the slot is published

    // Whether a change writes (or removes) this slot's element.
    bool covers(const CAudioParamChange& change) const noexcept {
        if (change.group == CAudioParamChange::kFormatGroup || change.group < 0)
            return true;
        return change.group == group && element >= change.firstElement &&
               (change.truncate || element < change.firstElement + change.count);
    }

    static_assert(std::atomic<double>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<std::uint64_t>::is_always_lock_free);
};

} // namespace tal
