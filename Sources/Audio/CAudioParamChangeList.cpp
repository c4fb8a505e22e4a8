/*
 * Holds queued copies of parameter changes as a singly linked list of nodes, each owning its
 * values and, for string or raw data, its own copies of the items whose ids it stores. makeNode
 * copies a change. mergeChange finds the last node of the same parameter and group and folds a
 * change into it through mergeInto, which extends, overwrites or replaces the node's element
 * range. append and appendMerging move another list's nodes to the tail. After each rewrite of a
 * node's values, refresh points the node's change at the node's own arrays again.
 */
#include "Audio/CAudioParamChangeList.h"

#include "Audio/CAudioParam.h"

#include <algorithm>

namespace tal {

namespace {

using ChangeNode = CAudioParamChangeList::Node;

// Item nodes store one id per element, so one component each whatever elementSize says.
int componentsOfNode(const ChangeNode& node) { return node.hasItems() ? 1 : node.change.elementSize; }

void releaseItems(ChangeNode& node, int first, int end) {
    if (!node.hasItems())
        return;
    // Ids in [first, end) are returned to the node's table before their slots are overwritten or
    // dropped.
    for (int i = first; i < end; ++i)
        node.table.removeItem(int(node.values[i]));
}

// Writes the change's k elements at element index `at` of the node (which must be large enough).
void writeValues(ChangeNode& node, int at, const CAudioParamChange& change) {
    const int es = componentsOfNode(node);
    for (int i = 0; i < change.count; ++i) {
        if (node.hasItems()) {
            const CAudioParamData empty;
            // A change without a table copies its items from an empty one.
            const CAudioParamData& source = change.table != nullptr ? *change.table : empty;
            node.values[at + i] = node.table.copyItem(int(change.values[i]), source, change.dataType);
        } else {
            for (int c = 0; c < es; ++c)
                node.values[(at + i) * es + c] = change.values[i * es + c];
        }
    }
}

// The node drops its values and takes the change's range and values.
void becomeChange(ChangeNode& node, const CAudioParamChange& change) {
    releaseItems(node, 0, node.change.count);
    node.values.setCount(change.count * componentsOfNode(node));
    node.change.firstElement = change.firstElement;
    node.change.count = change.count;
    writeValues(node, 0, change);
}

} // namespace

void CAudioParamChangeList::Node::refresh() noexcept {
    change.values = values.data();
    change.table = &table;
}

CAudioParamChangeList::~CAudioParamChangeList() { clear(); }

CAudioParamChangeList::Node* CAudioParamChangeList::makeNode(CAudioParam* param, const CAudioParamChange& change) {
    ChangeNode* node = new ChangeNode;
    node->param = param;
    node->change = change;
    node->change.count = 0;
    node->values.setCount(change.count * componentsOfNode(*node));
    node->change.count = change.count;
    writeValues(*node, 0, change);
    // The copied change still points at the caller's values and table; from here on it points into
    // the node.
    node->refresh();
    return node;
}

void CAudioParamChangeList::appendNode(ChangeNode* node) noexcept {
    node->next = nullptr;
    if (mTail != nullptr)
        mTail->next = node;
    else
        mHead = node;
    mTail = node;
    ++mCount;
}

bool CAudioParamChangeList::mergeChange(CAudioParam* param, const CAudioParamChange& change, std::uint64_t stamp) {
    if (change.group == CAudioParamChange::kFormatGroup)
        return false;
    ChangeNode* target = nullptr;
    for (ChangeNode* n = mHead; n != nullptr; n = n->next) {
        if (n->param != param)
            continue;
        // A format change of the parameter resets the search, so only a node after it can take the
        // merge; the last matching node wins.
        if (n->change.group == CAudioParamChange::kFormatGroup)
            target = nullptr;
        else if (n->change.group == change.group)
            target = n;
    }
    // With target stamp 5, an audio-thread value at 7 and a change at 9, merging would move the
    // change ahead of the value at 7, so it is refused.
    if (target == nullptr || (stamp != target->stamp && param->hasAudioValueAfter(target->stamp)) ||
        !mergeInto(*target, change))
        return false;
    target->stamp = std::max(target->stamp, stamp);
    return true;
}

bool CAudioParamChangeList::mergeInto(ChangeNode& node, const CAudioParamChange& change) {
    CAudioParamChange& nc = node.change;
    if (nc.elementSize != change.elementSize || nc.dataType != change.dataType ||
        nc.singleGroup != change.singleGroup || nc.singleElement != change.singleElement)
        return false;
    const int s = nc.firstElement, n = nc.count, t = change.firstElement, k = change.count;
    const int es = componentsOfNode(node);
    if (t > s) {
        // Node 2..4 (s 2, n 3) and change 4..6: off is 2, only element 4 is released, the node
        // grows to 5 elements and covers 2..6; a change starting at 6 leaves a gap.
        if (t > s + n)
            return false;  // a gap after the node
        const int off = t - s;
        releaseItems(node, off, std::min(off + k, n));
        if (off + k > n)
            node.values.setCount((off + k) * es);
        writeValues(node, off, change);
        nc.count = std::max(n, off + k);
        if (change.truncate) {
            releaseItems(node, off + k, nc.count);
            nc.count = off + k;
            node.values.setCount(nc.count * es);
            nc.truncate = true;
        }
    } else if (change.truncate) {
        // The change starts at or before the node and, truncating, drops everything after it, so
        // it replaces the node outright.
        becomeChange(node, change);
        nc.truncate = true;
    } else if (t + k < s) {
        return false;  // a gap before the node
    } else if (s + n > t + k) {
        // The change's elements followed by the node's elements from t + k on.
        const int keep = t + k - s;  // node elements overwritten by the change
        releaseItems(node, 0, keep);
        CArray<double> rest;
        rest.setCount((n - keep) * es);
        for (int i = 0; i < (n - keep) * es; ++i)
            rest[i] = node.values[keep * es + i];
        node.values.setCount((k + n - keep) * es);
        writeValues(node, 0, change);
        for (int i = 0; i < (n - keep) * es; ++i)
            node.values[k * es + i] = rest[i];
        nc.firstElement = t;
        nc.count = s + n - t;
    } else {
        // The change covers the whole node.
        becomeChange(node, change);
    }
    node.origin = nullptr;   // the node holds more than the slot's value now
    node.refresh();
    return true;
}

void CAudioParamChangeList::append(CAudioParamChangeList& src) noexcept {
    if (src.mHead == nullptr)
        return;
    if (mTail != nullptr)
        mTail->next = src.mHead;
    else
        mHead = src.mHead;
    mTail = src.mTail;
    mCount += src.mCount;
    src.mHead = src.mTail = nullptr;
    src.mCount = 0;
}

void CAudioParamChangeList::appendMerging(CAudioParamChangeList& src) {
    // Nothing to merge into: the whole list is spliced unchanged.
    if (mHead == nullptr) {
        append(src);
        return;
    }
    ChangeNode* n = src.mHead;
    src.mHead = src.mTail = nullptr;
    src.mCount = 0;
    while (n != nullptr) {
        ChangeNode* next = n->next;
        // Nodes already moved from src are merge targets too, so src's own changes fold together;
        // a merged node's data now lives in the target.
        if (mergeChange(n->param, n->change, n->stamp))
            delete n;
        else
            appendNode(n);
        n = next;
    }
}

void CAudioParamChangeList::clear() noexcept {
    for (ChangeNode* n = mHead; n != nullptr;) {
        ChangeNode* next = n->next;
        delete n;
        n = next;
    }
    mHead = mTail = nullptr;
    mCount = 0;
}

} // namespace tal
