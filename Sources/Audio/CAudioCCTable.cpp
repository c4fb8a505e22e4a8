/*
 * Maps controller numbers to parameters using a byte item named "ccmap" in the local app-data
 * scope. Init registers a listener on that scope and loads the item. The load, under a recursive
 * lock, clears every slot, reads an entry count, then reads a controller number and an object path
 * for each entry. getSlot reads one slot under the same lock.
 */
#include "Audio/CAudioCCTable.h"

#include "Audio/CAudioParam.h"
#include "Core/CAppData.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/Log.h"
#include "Core/RecordTags.h"

#include <mutex>

namespace tal {

namespace {
// The same name is the app-data key, and its address serves as the listener's tag.
const CString kItemName("ccmap");
// The smallest entry: the controller number and an empty path's byte count.
constexpr std::int64_t kMinCCEntryBytes = 8;
} // namespace

CAudioCCTable::~CAudioCCTable() {
    mListener.detach();
}

CError* CAudioCCTable::initChilds() {
    if (CError* err = CObject::initChilds()) return traceError(err, getFullName());
    mListener.setNotifier(&CAppData::localScope(), reinterpret_cast<std::intptr_t>(&kItemName));
    // A failed load is reported but does not fail init; slots filled before the failure stay
    // filled.
    reportError(load());
    return nullptr;
}

void CAudioCCTable::releaseLinks() {
    mListener.detach();
    CObject::releaseLinks();
}

CError* CAudioCCTable::load() {
    std::lock_guard<CRecursiveMutex> guard(mTableLock);
    // Clearing first means a missing item leaves no mapping from an earlier load.
    for (CAudioParam*& slot : mSlots) slot = nullptr;

    CByteBuffer item;
    CAppData::localScope().read(kItemName, item, kTagAppData, false);
    if (item.isEmpty()) return nullptr;

    CMemoryReader in(item.data(), std::int32_t(item.size()));
    std::int32_t count = 0;
    if (CError* err = in.read32(count)) return traceError(err, getFullName());
    // Bounding the count by the remaining bytes divided by 8 rejects a corrupt count before the
    // loop; for example, 100 bytes left allow at most 12 entries.
    if (count < 0 || count > in.getRemainingSize() / kMinCCEntryBytes)
        return newError("@talstr_CAudioCCTable_load_BadCount Controller map entry count %1 does not fit the %2 bytes "
                        "left.",
                        getFullName(), CString(count), CString(std::int64_t(in.getRemainingSize())));
    // A controller listed twice keeps the later entry, and a path that finds no parameter leaves
    // its slot null.
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t controller = 0;
        CString path;
        if (CError* err = in.read32(controller)) return traceError(err, getFullName());
        if (CError* err = in.readString(path)) return traceError(err, getFullName());
        // The path has already been read, so skipping an out-of-range controller keeps the reader
        // aligned on the next entry.
        if (controller < 0 || controller >= kSlotCount) {
            CString line("Controller map entry for controller ");
            line.append(CString(controller)).append(" ('").append(path).append("') is out of range; skipped.");
            writeLog(line.narrowed().chars8(), true);
            continue;
        }
        // Only a parameter can take a slot; objects of the tree never are one.
        mSlots[controller] = dynamic_cast<CAudioParam*>(findObject(path));
    }
    return nullptr;
}

CAudioParam* CAudioCCTable::getSlot(int controller) {
    // Checking the range before locking means an out-of-range controller returns null without
    // taking the lock.
    if (controller < 0 || controller >= kSlotCount) return nullptr;
    std::lock_guard<CRecursiveMutex> guard(mTableLock);
    return mSlots[controller];
}

} // namespace tal
