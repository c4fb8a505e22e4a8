#pragma once

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamData.h"
#include "Core/CArray.h"
#include "Core/CPoolAllocated.h"

#include <cstdint>

namespace tal {

class CAudioParam;
struct CAudioParamRealtimeSlot;

// A list of queued change copies for the audio side. Each node owns its values (up to 8 inline)
// and the items of its string and raw ids. Not locked: the collector guards its pending list with
// the environment's processing lock; other lists belong to one thread.
class CAudioParamChangeList {
public:
    struct Node : CPoolAllocated {
        CAudioParam* param = nullptr;
        Node* next = nullptr;
        CAudioParamChange change;  // values and table point into this node
        CArray<double> values;
        CAudioParamData table;
        // The slot whose audio-thread value this node brings back to the audio side (none for every
        // other change): it is skipped there when the slot holds another value by then, or when the
        // audio side holds this one already. Merging another change into the node clears it.
        const CAudioParamRealtimeSlot* origin = nullptr;
        // The change's place in the order of the parameter's writes (CAudioParamRealtimeSlot); 0 for
        // a parameter whose elements the audio thread never sets. A merged node has the later stamp.
        std::uint64_t stamp = 0;

        // Repoints change.values and change.table at this node's own data.
        void refresh() noexcept;
        bool hasItems() const noexcept { return change.dataType != 0; }
    };

    CAudioParamChangeList() = default;
    ~CAudioParamChangeList();
    CAudioParamChangeList(const CAudioParamChangeList&) = delete;
    CAudioParamChangeList& operator=(const CAudioParamChangeList&) = delete;

    // --- building ---
    // A node holding a copy of the change (items copied into the node's table).
    static Node* makeNode(CAudioParam* param, const CAudioParamChange& change);
    void appendNode(Node* node) noexcept;
    // Copies the change to the tail, without merging; origin and stamp: see Node.
    void addChange(CAudioParam* param, const CAudioParamChange& change,
                   const CAudioParamRealtimeSlot* origin = nullptr, std::uint64_t stamp = 0) {
        Node* node = makeNode(param, change);
        node->origin = origin;
        node->stamp = stamp;
        appendNode(node);
    }
    // Merges the change (stamped `stamp`) into the last node of the same parameter and group (since
    // that parameter's last format change); true when it merged. Format changes never merge, nor a
    // change into a node older than a value the audio thread set since (the value lies between the
    // two in the order of writes).
    bool mergeChange(CAudioParam* param, const CAudioParamChange& change, std::uint64_t stamp = 0);
    // Merges a change into one node when the formats agree and the element ranges touch.
    static bool mergeInto(Node& node, const CAudioParamChange& change);
    // Moves all nodes of src to the tail unchanged; src ends empty.
    void append(CAudioParamChangeList& src) noexcept;
    // Moves the nodes of src to the tail, merging each where mergeChange would; src ends empty.
    void appendMerging(CAudioParamChangeList& src);
    void clear() noexcept;

    // --- queries ---
    Node* head() const noexcept { return mHead; }
    int count() const noexcept { return mCount; }
    bool isEmpty() const noexcept { return mHead == nullptr; }

private:
    Node* mHead = nullptr;
    Node* mTail = nullptr;
    int mCount = 0;
};

} // namespace tal
