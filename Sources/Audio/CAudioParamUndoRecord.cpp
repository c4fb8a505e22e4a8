/*
 * Records, for each parameter name and group, the values before and after an undoable step, and
 * plays either side back. captureBefore keeps only the first capture for a (name, group) pair,
 * while captureAfter overwrites the after row on every call. A step therefore calls captureBefore
 * before it changes a storage and captureAfter once it is done; captureAfter does nothing for a
 * pair that has no before capture. mergeFrom folds a newer record of the same shape into this one
 * by taking its after rows. replay turns each snapshot into a truncating change and applies them
 * all through the collector within one edit.
 */
#include "Audio/CAudioParamUndoRecord.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamStorage.h"

namespace tal {

CAudioParamUndoRecord::CAudioParamUndoRecord(const CString& name, bool mergeable, std::int32_t mergeKey)
    : mName(name), mMergeable(mergeable), mMergeKey(mergeKey) {}

// Entries are held in the map as raw owned pointers and each one is deleted here; clone gives its
// copy entries of its own, so both records can be deleted separately.
CAudioParamUndoRecord::~CAudioParamUndoRecord() {
    for (EntryMap::Node* n = mEntries.first(); n != nullptr; n = EntryMap::next(n))
        delete n->value;
}

// Returns the entry for a name and creates an empty one the first time the name is used, filling a
// map node whose value is still null.
CAudioParamUndoEntry* CAudioParamUndoRecord::acquireEntry(const CString& paramName) {
    EntryMap::Node* node = mEntries.findOrAdd(paramName);
    if (node->value == nullptr)
        node->value = new CAudioParamUndoEntry;
    return node->value;
}

CAudioParamUndoEntry* CAudioParamUndoRecord::findEntry(const CString& paramName) const {
    EntryMap::Node* node = mEntries.find(paramName);
    return node != nullptr ? node->value : nullptr;
}

void CAudioParamUndoRecord::captureBefore(const CString& paramName, int group, const CAudioParamStorage& storage,
                                          bool empty) {
    CAudioParamUndoEntry* entry = acquireEntry(paramName);
    // Only the first capture per group is kept, so a step that touches the same group twice still
    // undoes to the state before its first change.
    if (entry->findSnapshot(group) != nullptr)
        return;
    auto* snapshot = new CAudioParamUndoSnapshot(group, storage);
    snapshot->beforeCount = snapshot->capture(snapshot->before, storage, empty);
    entry->addSnapshot(snapshot);
}

void CAudioParamUndoRecord::captureAfter(const CString& paramName, int group, const CAudioParamStorage& storage,
                                         bool empty) {
    CAudioParamUndoEntry* entry = findEntry(paramName);
    CAudioParamUndoSnapshot* snapshot = entry != nullptr ? entry->findSnapshot(group) : nullptr;
    // Nothing is recorded when no before capture exists or when the storage's layout no longer
    // matches the snapshot; the after row then keeps its previous content.
    if (snapshot == nullptr || !snapshot->sameLayout(storage))
        return;
    // The earlier after row is released first, so repeated calls leave only the latest state.
    snapshot->releaseRow(snapshot->after, snapshot->afterCount);
    snapshot->afterCount = snapshot->capture(snapshot->after, storage, empty);
}

bool CAudioParamUndoRecord::mergeFrom(const CAudioParamUndoRecord& newer) {
    // The first pass only checks, so a record that cannot merge is left untouched. Every entry
    // here must exist in newer with the same number of snapshots, paired by position, with equal
    // group, after count and format.
    int matched = 0;
    for (EntryMap::Node* n = mEntries.first(); n != nullptr; n = EntryMap::next(n), ++matched) {
        const CAudioParamUndoEntry* other = newer.findEntry(n->key);
        const CAudioParamUndoEntry* mine = n->value;
        if (other == nullptr || other->snapshotCount() != mine->snapshotCount())
            return false;
        for (int i = 0; i < mine->snapshotCount(); ++i) {
            const CAudioParamUndoSnapshot& a = *mine->snapshot(i);
            const CAudioParamUndoSnapshot& b = *other->snapshot(i);
            if (a.group != b.group || a.afterCount != b.afterCount || a.elementSize != b.elementSize ||
                a.dataType != b.dataType || a.singleGroup != b.singleGroup || a.singleElement != b.singleElement)
                return false;
        }
    }
    // matched counts this record's entries, and each of them was found in newer, so equal counts
    // mean newer has no entry this record lacks. For example, this {a,b} and newer {a,b,c} give 2
    // ≠ 3, so there is no merge.
    if (matched != newer.entryCount())
        return false;
    for (EntryMap::Node* n = mEntries.first(); n != nullptr; n = EntryMap::next(n)) {
        const CAudioParamUndoEntry* other = newer.findEntry(n->key);
        for (int i = 0; i < n->value->snapshotCount(); ++i) {
            CAudioParamUndoSnapshot& mine = *n->value->snapshot(i);
            const CAudioParamUndoSnapshot& theirs = *other->snapshot(i);
            // Only after rows are replaced and the before rows stay, so undo still returns to the
            // state before the older step while redo reaches the newer result.
            mine.copyRow(mine.after, mine.afterCount, theirs, theirs.after, theirs.afterCount);
        }
    }
    return true;
}

void CAudioParamUndoRecord::replay(CAudioParamCollector& collector, bool redo) const {
    // One edit: the values the audio thread set before the step apply first, and the step's
    // changes reach the audio side after them, in one piece.
    const bool held = collector.beginEdit();
    const CAudioParamContext context{};
    for (EntryMap::Node* n = mEntries.first(); n != nullptr; n = EntryMap::next(n)) {
        CAudioParam* param = collector.acquireParam(n->key);
        for (int i = 0; i < n->value->snapshotCount(); ++i) {
            const CAudioParamUndoSnapshot& s = *n->value->snapshot(i);
            CAudioParamChange change;
            change.group = s.group;
            change.firstElement = 0;
            // Redo writes the after row and undo the before row, starting at element 0 with
            // truncate set, so the group ends with exactly that many elements. A count of 0 with
            // null values leaves the group empty.
            change.count = redo ? s.afterCount : s.beforeCount;
            change.truncate = true;
            change.sender = this;
            change.elementSize = s.elementSize;
            change.dataType = s.dataType;
            change.singleGroup = s.singleGroup;
            change.singleElement = s.singleElement;
            change.values = change.count > 0 ? (redo ? s.after.data() : s.before.data()) : nullptr;
            change.table = &s.table;
            param->applyChange(change, nullptr, context);
        }
    }
    collector.endEdit(held);
}

int CAudioParamUndoRecord::snapshotCount() const {
    int total = 0;
    for (EntryMap::Node* n = mEntries.first(); n != nullptr; n = EntryMap::next(n))
        total += n->value->snapshotCount();
    return total;
}

void CAudioParamUndoRecord::getEntries(CArray<CAudioParamUndoEntry::TouchedSet*>& out) const {
    // The pointers are filled in map order and point into this record's entries, so they are only
    // usable while those entries live.
    out.setCount(mEntries.count());
    int i = 0;
    for (EntryMap::Node* n = mEntries.first(); n != nullptr; n = EntryMap::next(n))
        out[i++] = &n->value->touched();
}

CAudioParamUndoRecord* CAudioParamUndoRecord::clone() const {
    auto* copy = new CAudioParamUndoRecord(mName, mMergeable, mMergeKey);
    for (EntryMap::Node* n = mEntries.first(); n != nullptr; n = EntryMap::next(n))
        copy->mEntries.findOrAdd(n->key)->value = n->value->clone();
    return copy;
}

} // namespace tal
