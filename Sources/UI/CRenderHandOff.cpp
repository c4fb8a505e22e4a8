#include "UI/CRenderHandOff.h"

#include "Core/CPersistentThread.h"
#include "Platform/CMonotonicClock.h"

#include <cstdint>
#include <immintrin.h>
#include <sched.h>
#include <time.h>

namespace tal {

namespace {
// How long a job spins at the closed gate before it sleeps: longer than the preparation of a
// large paint usually takes, short enough that a slow one (images being scaled) costs little.
constexpr std::uint64_t kSpinNanos = 500000;
} // namespace

void CRenderHandOff::pause(int spins) noexcept {
    if (spins > kSpinsBeforeSleep) {
        // The thread waited for is not running (a loaded machine): sleep instead of burning the
        // processor it needs.
        const timespec nap{0, kSleepNanos};
        nanosleep(&nap, nullptr);
    } else if (spins % kSpinsBeforeYield != 0) {
        _mm_pause();
    } else {
        sched_yield();   // leaves the processor to the thread waited for when they share one
    }
}

void CRenderHandOff::begin(int maxWorkers) {
    if (maxWorkers > mCapacity) {
        mWorkers = std::make_unique<CPersistentThread*[]>(std::size_t(maxWorkers));
        mCapacity = maxWorkers;
    }
    mAdded.store(0, std::memory_order_relaxed);
    mWoken.store(0, std::memory_order_relaxed);
    mOpen.store(false, std::memory_order_relaxed);
}

void CRenderHandOff::addWorker(CPersistentThread* worker) {
    const int n = mAdded.load(std::memory_order_relaxed);
    if (n >= mCapacity)
        return;
    mWorkers[std::size_t(n)] = worker;
    mAdded.store(n + 1, std::memory_order_release);
}

bool CRenderHandOff::wakeNext() {
    int next = mWoken.load(std::memory_order_relaxed);
    while (next < mAdded.load(std::memory_order_acquire)) {
        if (mWoken.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
            mWorkers[std::size_t(next)]->wake();
            return true;
        }
    }
    return false;
}

void CRenderHandOff::closeChain() {
    const int added = mAdded.load(std::memory_order_relaxed);
    int woken = mWoken.load(std::memory_order_relaxed);
    while (woken < added &&
           !mWoken.compare_exchange_weak(woken, added, std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
}

void CRenderHandOff::open() {
    mOpen.store(true, std::memory_order_release);
    // A job that saw the gate closed under the mutex is asleep in the wait once the mutex is free:
    // the notification after it cannot miss that job.
    { std::lock_guard<std::mutex> lock(mMutex); }
    mOpened.notify_all();
}

void CRenderHandOff::waitUntilOpen() {
    const std::uint64_t start = getMonotonicNanos();
    for (int spins = 1; !mOpen.load(std::memory_order_acquire); ++spins) {
        if (spins % kSpinsBeforeYield == 0 && getMonotonicNanos() - start > kSpinNanos)
            break;
        pause(spins);
    }
    std::unique_lock<std::mutex> lock(mMutex);
    mOpened.wait(lock, [this] { return mOpen.load(std::memory_order_acquire); });
}

} // namespace tal
