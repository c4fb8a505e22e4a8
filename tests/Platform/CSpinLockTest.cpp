#include "Platform/CSpinLock.h"
#include "Platform/CMonotonicClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tal;

namespace {
std::atomic<int> gContendedWaits{0};
std::atomic<CSpinLock*> gReleaseOnWait{nullptr};   // a lock the hook releases (a single-thread test)
} // namespace

// This program's hook of contended waits: counts them, and releases the lock a test asked for.
extern "C" void tal_spin_lock_waited() noexcept {
    gContendedWaits.fetch_add(1);
    if (CSpinLock* lock = gReleaseOnWait.exchange(nullptr))
        lock->unlock();
}

TEST(CSpinLock, TryLockFailsWhileHeldAndSucceedsAfterUnlock) {
    CSpinLock lock;
    ASSERT_TRUE(lock.tryLock());
    EXPECT_FALSE(lock.tryLock());
    lock.unlock();
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
}

// A lock() that finds the lock held tells the hook once, before it waits; a lock() that finds it
// free and a tryLock that fails tell nothing. (The hook releases the held lock, so that one thread
// shows the wait.)
TEST(CSpinLock, AContendedLockTellsTheTestHookOnce) {
    CSpinLock lock;
    const int before = gContendedWaits.load();
    lock.lock();
    EXPECT_FALSE(lock.tryLock());
    EXPECT_EQ(gContendedWaits.load(), before);
    gReleaseOnWait.store(&lock);
    lock.lock();   // held: the hook is told and releases it, and the wait ends
    EXPECT_EQ(gContendedWaits.load(), before + 1);
    EXPECT_TRUE(lock.isLocked());
    lock.unlock();
}

// Run under ThreadSanitizer too: a plain counter guarded only by the lock must not race.
TEST(CSpinLock, ConcurrentIncrementsAreNotLost) {
    CSpinLock lock;
    long counter = 0;
    constexpr int kThreads = 4, kPerThread = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                CSpinLockGuard guard(lock);
                ++counter;
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(counter, long(kThreads) * kPerThread);
}

TEST(CMonotonicClock, NeverGoesBackwards) {
    std::uint64_t last = getMonotonicNanos();
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t now = getMonotonicNanos();
        ASSERT_GE(now, last);
        last = now;
    }
}
