/*
 * Gives the module base its flag-slot table, its key binding and its value helpers. The table
 * lives in eight inline entries and is taken from the pool beyond that. bindKey records a changed
 * byte and looks up the key's value store in the host's binding list, logging a line when none
 * matches. The remaining helpers read values for the module's group and element, round them to
 * integers and hand out pool blocks.
 */
#include "Audio/Processes/CAudioModule.h"

#include "Audio/CAudioBlockPool.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/Processes/CAudioModuleHost.h"
#include "Audio/Processes/CAudioTerminalBinding.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "Core/Log.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tal {

CAudioModule::~CAudioModule() {
    // Only a pool-allocated table is freed; the inline array is a member.
    if (flagSlots != mInlineFlagSlots)
        poolFree(flagSlots);
}

void CAudioModule::setFlagSlotCount(int count) {
    if (count < 0)
        count = 0;
    if (flagSlots != mInlineFlagSlots)
        poolFree(flagSlots);
    // A count of 10 takes a pool table of 10 pointers, and 3 uses the inline table. The memset
    // covers at least the 8 inline entries, so no pointer from an earlier sizing survives.
    flagSlots = count > kInlineFlagSlots ? static_cast<std::uint8_t**>(poolAlloc(sizeof(std::uint8_t*) * count))
                                         : mInlineFlagSlots;
    std::memset(static_cast<void*>(flagSlots), 0, sizeof(std::uint8_t*) * (count > kInlineFlagSlots ? count : kInlineFlagSlots));
    flagSlotCount = count;
}

void CAudioModule::setAllChangedBytes(std::uint8_t value) noexcept {
    // A key that this module does not use has no slot: nothing to write for it.
    for (int k = 0; k < flagSlotCount; ++k)
        if (flagSlots[k] != nullptr)
            *flagSlots[k] = value;
}

void CAudioModule::bindKey(int key, std::uint8_t* changed, const CAudioParamStorage** store) {
    // A key outside the table still gets its store bound, but no changed byte is recorded for it.
    if (key >= 0 && key < flagSlotCount)
        flagSlots[key] = changed;
    regModuleParam(owner, key, store);
}

void CAudioModule::regModuleParam(const CAudioModuleHost* host, int key, const CAudioParamStorage** out) {
    if (host != nullptr) {
        int count = 0;
        const CAudioTerminalBinding* bindings = host->moduleBindings(count);
        // A linear search; the first binding with the key wins.
        for (int i = 0; i < count; ++i) {
            if (bindings[i].key == key) {
                *out = bindings[i].store;
                return;
            }
        }
    }
    char message[1024];
    std::snprintf(message, sizeof message, "regModuleParam error %i", key);
    // With a host name, the logged line reads "regModuleParam error 7 // name"; without one, only
    // the message is logged.
    const CString name = host != nullptr ? host->moduleHostName().narrowed() : CString();
    if (name.isEmpty()) {
        writeLog(message, true);
        return;
    }
    char line[1280];
    std::snprintf(line, sizeof line, "%s // %s", message, name.chars8());
    writeLog(line, true);
}

bool CAudioModule::hasValues(const CAudioParamStorage* store) noexcept {
    return store != nullptr && store->isFormatSet();
}

double CAudioModule::read(const CAudioParamStorage* store, double fallback) const noexcept {
    return CAudioProcessBase::readParamValue(store, std::int32_t(group), std::int32_t(element), fallback);
}

// Examples: 2.5 gives t = 3.0 and so 3; -2.5 gives t = 3.0 and so -3; -0.4 gives t = 0.9 and so 0.
std::int64_t CAudioModule::toInteger(double value) noexcept {
    // Halves away from zero: the magnitude plus one half, floored. That sum is at least one half,
    // so the conversion's truncation floors it (without a library call).
    const double t = value < 0.0 ? 0.5 - value : value + 0.5;
    // Values beyond the integer range (and NaN) clamp instead of overflowing the conversion.
    if (t != t)
        return 0;
    // The 9.2e18 limit lies below 2^63 (about 9.223e18), so the cast never leaves the int64 range.
    if (value < 0.0)
        return t >= 9.2e18 ? INT64_MIN : -static_cast<std::int64_t>(t);
    return t > 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(t);
}

double* CAudioModule::newBlock() const noexcept {
    // The pool is asked for bytes: 8 per sample times blockLength.
    return blockPool->allocBlock(int(sizeof(double)) * blockLength);
}

void CAudioModule::passInput(int i) noexcept {
    double* block = inputBlock(i);
    // The extra use lets the input and the output each release the same block.
    CAudioBlockPool::addUse(block);
    outputs[i].block = block;
}

} // namespace tal
