#pragma once

#include <atomic>
#include <cstdint>

namespace tal {

class CAudioParam;

// One element that the audio thread sets (a host parameter's element, a host-state parameter, a
// visualisation switch), made by the parameter collector on the main thread before the audio
// thread uses it and kept as long as the collector. The audio thread writes the value into the
// parameter's audio-side storage at once and leaves it here; another thread applies the waiting
// value to the parameter's current values (its listeners, the editor and the host follow) through
// the change path with this slot as the change's origin.
//
// Threads: the audio thread writes value and waiting and links the slot; the applying thread
// unlinks it and clears waiting. A slot is linked at most once at a time (while waiting), so the
// list of waiting slots needs no room of its own and cannot overflow.
struct CAudioParamRealtimeSlot {
    CAudioParam* param = nullptr;   // owned by the collector
    std::int32_t group = 0;
    std::int32_t element = 0;
    bool truncate = false;          // the change ends the group after the element
    const void* sender = nullptr;   // the change's sender on the model side

    // The last value the audio thread set (component 0 of the element, plain).
    std::atomic<double> value{0.0};
    // Linked into the collector's waiting list and not yet applied.
    std::atomic<bool> waiting{false};
    CAudioParamRealtimeSlot* next = nullptr;   // the waiting list's link, while waiting

    static_assert(std::atomic<double>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
};

} // namespace tal
