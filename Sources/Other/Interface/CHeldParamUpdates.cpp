/*
 * Buffers parameter changes from a producer that must not block and hands them to a taker as one
 * snapshot. Float changes of a single group that fall inside the first kElements elements are
 * copied into a value buffer, with one bit per element in mElements. Any other change falls back
 * to flags that ask for a whole group, or for the whole state. A producer that may not wait and
 * finds the lock busy records the change in atomic missed flags instead, and take folds those in.
 * take and finishTake bracket a send: until finishTake, hold keeps holding rather than letting
 * changes pass.
 */
#include "Other/Interface/CHeldParamUpdates.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamStorage.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tal {

void CHeldParamUpdates::prepare(std::int32_t elementSize) {
    CSpinLockGuard guard(mLock);
    // A size of 0 or less becomes 1. Resetting mElements drops any values already held, because
    // the buffer may have been resized.
    mElementSize = std::max<std::int32_t>(1, elementSize);
    mValues.setCount(kElements * mElementSize);
    mElements = 0;
}

namespace {

// The bit of a group in a set of whole groups (the last bit: every group).
std::uint32_t groupBit(std::int32_t group) noexcept {
    // Groups 0..30 get their own bit. A negative group or one of 31 and above maps to kEveryGroup.
    return group >= 0 && group < 31 ? 1u << group : CHeldParamUpdates::kEveryGroup;
}

} // namespace

void CHeldParamUpdates::markGroup(std::int32_t group) noexcept { mWholeGroups |= groupBit(group); }

bool CHeldParamUpdates::hasMissed() const noexcept {
    return mMissedState.load(std::memory_order_acquire) || mMissedGroups.load(std::memory_order_acquire) != 0;
}

bool CHeldParamUpdates::hold(const CAudioParamChange& change, bool mayPass) noexcept {
    // A return of true means the change is accounted for, either held or flagged; false means
    // nothing was held. Example: a group-3 change that finds the lock busy sets bit 8 in
    // mMissedGroups.
    if (!mayPass && !mLock.tryLock()) {
        if (change.group == CAudioParamChange::kFormatGroup)
            mMissedState.store(true, std::memory_order_release);
        else
            mMissedGroups.fetch_or(groupBit(change.group), std::memory_order_acq_rel);
        return true;
    }
    if (mayPass)
        mLock.lock();
    std::lock_guard<CSpinLock> guard(mLock, std::adopt_lock);
    // A change may pass only when nothing is held, no take is in progress and nothing was missed,
    // so it cannot overtake earlier held changes.
    if (mayPass && mEmpty && !mTaking && !hasMissed())
        return false;
    mEmpty = false;
    if (change.group == CAudioParamChange::kFormatGroup) {
        mWholeState = true;   // sends everything again, these elements included
        return true;
    }
    // Example: firstElement 2 with count 3 sets bits 2, 3 and 4. A change from another group while
    // values are held does not fit, and its whole group is marked instead.
    const bool fits = change.dataType == CAudioParamStorage::kTypeFloat && change.elementSize == mElementSize &&
                      !change.truncate && change.values != nullptr && change.firstElement >= 0 &&
                      change.count >= 0 && change.firstElement + std::int64_t(change.count) <= kElements &&
                      mValues.count() == kElements * mElementSize && (mElements == 0 || change.group == mGroup);
    if (!fits) {
        markGroup(change.group);
        return true;
    }
    mGroup = change.group;
    mSingleGroup = change.singleGroup;
    mSingleElement = change.singleElement;
    std::memcpy(mValues.data() + std::int64_t(change.firstElement) * mElementSize, change.values,
                std::size_t(change.count) * std::size_t(mElementSize) * sizeof(double));
    for (std::int32_t e = change.firstElement; e < change.firstElement + change.count; ++e)
        mElements |= std::uint64_t(1) << e;
    return true;
}

bool CHeldParamUpdates::take(CTaken& out) {
    // The copy is made outside the lock, in memory sized before it: the holder never waits for an
    // allocation.
    out.values.setCount(mValues.count());
    CSpinLockGuard guard(mLock);
    if (const std::uint32_t missed = mMissedGroups.exchange(0, std::memory_order_acq_rel)) {
        mEmpty = false;
        mWholeGroups |= missed;
    }
    if (mMissedState.exchange(false, std::memory_order_acq_rel)) {
        mEmpty = false;
        mWholeState = true;
    }
    if (mEmpty)
        return false;
    out.wholeState = mWholeState;
    out.wholeGroups = mWholeGroups;
    out.group = mGroup;
    out.elements = mElements;
    out.elementSize = mElementSize;
    out.singleGroup = mSingleGroup;
    out.singleElement = mSingleElement;
    // Values are copied only when some elements are held; otherwise out.values keeps its earlier
    // contents.
    if (mElements != 0)
        std::memcpy(out.values.data(), mValues.data(), std::size_t(mValues.count()) * sizeof(double));
    mEmpty = true;
    mWholeState = false;
    mWholeGroups = 0;
    mElements = 0;
    // mTaking stays set until finishTake, so hold with mayPass keeps holding while the snapshot is
    // being sent.
    mTaking = true;
    return true;
}

void CHeldParamUpdates::finishTake() noexcept {
    CSpinLockGuard guard(mLock);
    mTaking = false;
}

bool CHeldParamUpdates::isEmpty() noexcept {
    CSpinLockGuard guard(mLock);
    // Missed changes count as content even while mEmpty is set, because take will fold them in.
    return mEmpty && !hasMissed();
}

} // namespace tal
