/*
 * Keeps a bank's presets as owned heap objects in one array, and writes or reads them as one
 * record: the name, a 32-bit count, then each preset's own record. Every method that drops a
 * preset also deletes it, and every add makes a new one. load builds the new contents in a scratch
 * bank and swaps them in only after every preset has been read, so a failure leaves the bank
 * untouched. The compressed and resource forms wrap that same record in a compressed block under
 * kTagBank.
 */
#include "Audio/CAudioPresetBank.h"

#include "Audio/CAudioPreset.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CResourceReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/RecordTags.h"

#include <algorithm>
#include <utility>

namespace tal {

namespace {

// The fewest bytes a preset record takes: its name's byte count and its entry count.
constexpr std::int64_t kMinPresetBytes = 8;

} // namespace

CAudioPresetBank::~CAudioPresetBank() {
    deletePresets();
}

void CAudioPresetBank::deletePresets() noexcept {
    // Walks from the last index down, so presets are deleted in the reverse of their order; clear
    // then drops the pointers that now dangle.
    for (int i = mPresets.count() - 1; i >= 0; --i) delete mPresets[i];
    mPresets.clear();
}

CAudioPreset* CAudioPresetBank::getPreset(int i) const noexcept {
    return i >= 0 && i < mPresets.count() ? mPresets[i] : nullptr;
}

void CAudioPresetBank::resize(int count) {
    if (count < 0) count = 0;
    // Deletes the last preset before lowering the count, so the array never holds a deleted
    // pointer; shrinking from 5 to 3 deletes preset 4 and then preset 3.
    while (mPresets.count() > count) {
        delete mPresets.last();
        mPresets.setCount(mPresets.count() - 1);
    }
    mPresets.reserve(count);
    while (mPresets.count() < count) mPresets.add(new CAudioPreset());
}

CAudioPreset* CAudioPresetBank::addPreset() {
    CAudioPreset* preset = new CAudioPreset();
    mPresets.add(preset);
    return preset;
}

CAudioPreset* CAudioPresetBank::insertPreset(int index) {
    CAudioPreset* preset = new CAudioPreset();
    mPresets.insertAt(index, preset);
    return preset;
}

void CAudioPresetBank::removePreset(int index) noexcept {
    if (index < 0 || index >= mPresets.count()) return;
    delete mPresets[index];
    mPresets.removeAt(index);
}

CAudioPreset* CAudioPresetBank::appendCopy(const CAudioPreset& preset) {
    CAudioPreset* copy = new CAudioPreset();
    copy->copyFrom(preset);
    mPresets.add(copy);
    return copy;
}

void CAudioPresetBank::copyPresets(const CAudioPresetBank& from) {
    // Copying a bank onto itself would delete the very presets it is about to read, so that case
    // returns at once.
    if (&from == this) return;
    deletePresets();
    mPresets.reserve(from.getCount());
    for (const CAudioPreset* preset : from.mPresets) appendCopy(*preset);
}

void CAudioPresetBank::copySorted(CAudioPresetBank& to) const {
    if (&to == this) return;
    // Sorts a list of borrowed pointers rather than the presets themselves, so this bank's own
    // order stays as it was.
    CArray<const CAudioPreset*> order;
    order.reserve(mPresets.count());
    for (const CAudioPreset* preset : mPresets) order.add(preset);
    // stable_sort keeps presets whose lowercased names compare equal, such as "Pad" and "pad", in
    // their bank order.
    std::stable_sort(order.begin(), order.end(), [](const CAudioPreset* a, const CAudioPreset* b) {
        return compareStrings(a->getName().toLower(), b->getName().toLower()) < 0;
    });
    // to is cleared only after the order list is built; because to is not this bank, the pointers
    // in order stay valid while the copies are appended.
    to.deletePresets();
    to.mName = mName;
    for (const CAudioPreset* preset : order) to.appendCopy(*preset);
}

void CAudioPresetBank::swap(CAudioPresetBank& other) noexcept {
    std::swap(mName, other.mName);
    std::swap(mPresets, other.mPresets);
}

CError* CAudioPresetBank::save(COutputStream& out) const {
    // Every failure is wrapped with the bank name before it returns, so the error chain shows
    // which bank failed.
    if (CError* err = out.writeString(mName)) return traceError(err, mName);
    // load reads these same 32 bits into a signed value and rejects a negative count.
    if (CError* err = out.write32(static_cast<std::uint32_t>(mPresets.count()))) return traceError(err, mName);
    for (const CAudioPreset* preset : mPresets)
        if (CError* err = preset->save(out)) return traceError(err, mName);
    return nullptr;
}

CError* CAudioPresetBank::load(CInputStream& in) {
    // Reading into a local bank keeps this one as it was on any failure; the scratch bank's
    // destructor deletes whatever presets were read before the error.
    CAudioPresetBank scratch;
    if (CError* err = in.readString(scratch.mName)) return traceError(err);
    std::int32_t count = 0;
    if (CError* err = in.read32(count)) return traceError(err, scratch.mName);
    // A negative remaining size skips the check. Otherwise each announced preset must have
    // kMinPresetBytes left: 100 bytes left allows at most 12 presets, so a count of 13 fails
    // before anything is reserved.
    const std::int64_t left = in.getRemainingSize();
    if (count < 0 || (left >= 0 && count > left / kMinPresetBytes))
        return newError("@talstr_CAudioPresetBank_load_BadCount Damaged bank: %1 presets announced, %2 bytes left.",
                        scratch.mName, CString(count), CString(left));
    scratch.mPresets.reserve(count);
    // The traced label adds " #" and the index of the preset that failed to the bank name.
    for (std::int32_t i = 0; i < count; ++i)
        if (CError* err = scratch.addPreset()->load(in))
            return traceError(err, scratch.mName + CString(" #") + CString(int(i)));
    // The swap hands the old presets to scratch, which deletes them when this method returns.
    swap(scratch);
    return nullptr;
}

CError* CAudioPresetBank::saveCompressed(COutputStream& out) const {
    // The whole bank record is first built in memory, and its bytes are then moved into one buffer
    // that writeCompressedData stores under kTagBank.
    CWriteSeqBuffer record;
    if (CError* err = save(record)) return traceError(err, mName);
    CByteBuffer bytes;
    record.moveTo(bytes);
    if (CError* err = out.writeCompressedData(bytes, kTagBank)) return traceError(err, mName);
    return nullptr;
}

CError* CAudioPresetBank::loadCompressed(CInputStream& in) {
    CByteBuffer bytes;
    if (CError* err = in.readCompressedData(bytes, kTagBank)) return traceError(err);
    // load reads the bank record from the decompressed bytes; bytes outlives reader because both
    // are locals of this call.
    CMemoryReader reader(bytes.data(), bytes.size());
    if (CError* err = load(reader)) return traceError(err);
    return nullptr;
}

CError* CAudioPresetBank::loadResource(const CString& name) {
    CResourceReader reader;
    // Both failures are traced with the resource name, so the error shows which bank could not be
    // opened or read.
    if (CError* err = reader.open(name)) return traceError(err, name);
    if (CError* err = loadCompressed(reader)) return traceError(err, name);
    return nullptr;
}

} // namespace tal
