#pragma once
#include <atomic>
#include <sched.h>

extern "C" {
// The test hook of contended waits: a program that defines this function (a real-time probe) is
// told of every lock() that found the lock held, on the thread that waits, before it spins. A
// program without it (a host) has a null address here and is told nothing.
__attribute__((weak, visibility("default"))) void tal_spin_lock_waited() noexcept;
}

namespace tal {

// A short lock for hand-offs between threads, taken by spinning. Test-and-test-and-set on one
// atomic flag; after a bounded number of pauses the waiter yields its time slice so that a
// preempted holder can finish. Not recursive. Sections under it stay short: pointer swaps and
// small copies, never allocation or I/O. Where other threads hold a lock for longer or often (the
// parameter watch lock, the spectrum reserve's lists), the audio thread only tries it and does
// without until the next block when the try fails; the real-time tests count every wait of lock()
// on the audio thread through tal_spin_lock_waited.
class CSpinLock {
public:
    CSpinLock() = default;
    CSpinLock(const CSpinLock&) = delete;
    CSpinLock& operator=(const CSpinLock&) = delete;

    // --- any thread ---
    bool tryLock() noexcept {
        return !mLocked.load(std::memory_order_relaxed) && !mLocked.exchange(true, std::memory_order_acquire);
    }
    void lock() noexcept {
        if (!tryLock())
            lockContended();
    }
    void unlock() noexcept { mLocked.store(false, std::memory_order_release); }
    bool isLocked() const noexcept { return mLocked.load(std::memory_order_relaxed); }

    // std::lock_guard / std::scoped_lock compatibility.
    bool try_lock() noexcept { return tryLock(); }

private:
    // Reports the wait to the test hook, then spins (and yields) until the lock is taken.
    void lockContended() noexcept;

    static constexpr int kSpinsBeforeYield = 64;
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> mLocked{false};
};

// Holds a CSpinLock for the lifetime of the guard.
class CSpinLockGuard {
public:
    explicit CSpinLockGuard(CSpinLock& lock) noexcept : mLock(lock) { mLock.lock(); }
    ~CSpinLockGuard() { mLock.unlock(); }
    CSpinLockGuard(const CSpinLockGuard&) = delete;
    CSpinLockGuard& operator=(const CSpinLockGuard&) = delete;

private:
    CSpinLock& mLock;
};

} // namespace tal
