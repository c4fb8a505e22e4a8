#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tal {

class CPersistentThread;

// The hand-off of one paint between the UI thread and its render jobs. The jobs are woken while
// the UI thread still prepares sectors, one after the other: each woken job wakes the next, so that
// the UI thread pays for few wake-ups and their latency overlaps the preparation. The woken jobs
// wait at a gate until the UI thread has completed the render queue.
// Owned by a window renderer and reused by each of its paints. Threads: begin, addWorker, open and
// closeChain on the UI thread (the owner of the paint's worker pool); wakeNext on the UI thread or a
// job of that pool; waitUntilOpen on the jobs. The workers added must belong to one pool, which
// outlives the paint's use of this object.
class CRenderHandOff {
public:
    CRenderHandOff() = default;   // allocates nothing
    CRenderHandOff(const CRenderHandOff&) = delete;
    CRenderHandOff& operator=(const CRenderHandOff&) = delete;

    // --- UI thread ---
    // Starts a paint: no workers, gate closed. maxWorkers (>= 0): the most addWorker calls of the
    // paint; storage for them is kept from paint to paint. Only after the previous paint's pool
    // waited for its jobs.
    void begin(int maxWorkers);
    // Appends a worker that its pool holds but has not woken (not owned); ignored beyond maxWorkers.
    void addWorker(CPersistentThread* worker);
    // Opens the gate: the jobs waiting at it, and every later one, go on. Opening twice is harmless.
    void open();
    // Ends the chain: the workers that nobody has woken yet stay asleep (their jobs do not run this
    // paint). Call before the pool's waitAll, which does not wait for workers that were not woken.
    void closeChain();
    int addedWorkers() const noexcept { return mAdded.load(std::memory_order_relaxed); }

    // --- the UI thread or a running job ---
    // Wakes the first worker added that nobody has woken yet; false when there is none. Each
    // worker is woken once in a paint, whoever calls.
    bool wakeNext();

    // --- jobs ---
    // Returns once the gate is open: spins for a short while (the preparation usually ends within
    // it), then sleeps until open().
    void waitUntilOpen();

    // --- any thread ---
    // One step of a spin-wait, the spins-th (from 1): a processor pause, every 64th a yield; after
    // 4096 steps (a few hundred microseconds) a sleep of 50 microseconds.
    static void pause(int spins) noexcept;

private:
    static constexpr int kSpinsBeforeYield = 64;
    static constexpr int kSpinsBeforeSleep = 4096;
    static constexpr long kSleepNanos = 50000;
    static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

    std::unique_ptr<CPersistentThread*[]> mWorkers;   // the pointers are not owned; [0, mAdded) valid
    int mCapacity = 0;
    std::atomic<int> mAdded{0};     // written by the UI thread only (release after the slot)
    std::atomic<int> mWoken{0};     // claimed by whoever wakes the next worker
    std::atomic<bool> mOpen{false};
    std::mutex mMutex;              // with mOpened: the sleep of jobs that spun in vain
    std::condition_variable mOpened;
};

} // namespace tal
