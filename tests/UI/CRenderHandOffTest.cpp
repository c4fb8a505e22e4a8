#include "UI/CRenderHandOff.h"

#include "Core/CError.h"
#include "Core/CPersistentThread.h"
#include "Core/CWorkerThread.h"
#include "Core/CWorkerThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tal {
namespace {

// What a render job does with the hand-off: wakes the next worker, waits at the gate, then reads
// what the owner wrote before it opened the gate.
class CGateJob : public CWorkerThread {
public:
    CGateJob(CRenderHandOff& handOff, const std::vector<int>& queue) : mHandOff(handOff), mQueue(queue) {}
    CError* run() override {
        mHandOff.wakeNext();
        mHandOff.waitUntilOpen();
        mSeen.store(int(mQueue.size()));   // a plain read: ordered after the owner's writes by the gate
        mRuns.fetch_add(1);
        return nullptr;
    }
    int runs() const { return mRuns.load(); }
    int seen() const { return mSeen.load(); }

private:
    CRenderHandOff& mHandOff;
    const std::vector<int>& mQueue;
    std::atomic<int> mRuns{0};
    std::atomic<int> mSeen{-1};
};

// Adds jobs to the pool and to the hand-off's chain; the pool owns them.
std::vector<CGateJob*> addJobs(CWorkerThreadPool& pool, CRenderHandOff& handOff, const std::vector<int>& queue,
                               int count) {
    std::vector<CGateJob*> jobs;
    for (int i = 0; i < count; ++i) {
        auto* job = new CGateJob(handOff, queue);
        if (CError* error = pool.addThread(job)) {
            delete error;
            delete job;
            ADD_FAILURE() << "no worker";
            break;
        }
        handOff.addWorker(job->getWorker());
        jobs.push_back(job);
    }
    return jobs;
}

// Each row: the jobs added before the first wake-up, then the jobs added while those already run
// (as the renderer adds them when the prepared cost grows), and how long the owner works before it
// opens the gate (0: at once; 20 ms: beyond the jobs' spin, so that they sleep).
struct ChainCase {
    int first, later, workMs;
};

class CRenderHandOffChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(CRenderHandOffChain, ConcurrentOneWakeUpStartsEveryJobAndTheGateOrdersTheQueue) {
    const ChainCase c = GetParam();
    CRenderHandOff handOff;
    std::vector<int> queue;
    for (int paint = 0; paint < 3; ++paint) {   // the hand-off and the workers are reused
        SCOPED_TRACE(paint);
        CWorkerThreadPool pool;
        handOff.begin(c.first + c.later);
        queue.clear();
        std::vector<CGateJob*> jobs = addJobs(pool, handOff, queue, c.first);
        EXPECT_TRUE(handOff.wakeNext());
        for (CGateJob* job : addJobs(pool, handOff, queue, c.later))
            jobs.push_back(job);
        handOff.wakeNext();   // the chain may have ended before the later jobs came
        if (c.workMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(c.workMs));
        for (int i = 0; i < 5 + paint; ++i)
            queue.push_back(i);
        handOff.open();
        // Each woken job wakes the next before it ends: once the wait returns, every job has run.
        ASSERT_EQ(pool.waitAll(true), nullptr);
        EXPECT_FALSE(handOff.wakeNext());
        ASSERT_EQ(int(jobs.size()), c.first + c.later);
        for (CGateJob* job : jobs) {
            EXPECT_EQ(job->runs(), 1);
            EXPECT_EQ(job->seen(), 5 + paint);
        }
    }
    CWorkerThreadPool::releaseIdleWorkers();
}

INSTANTIATE_TEST_SUITE_P(Jobs, CRenderHandOffChain,
                         ::testing::Values(ChainCase{1, 0, 0}, ChainCase{4, 0, 0}, ChainCase{1, 3, 0},
                                           ChainCase{4, 0, 20}, ChainCase{2, 2, 20}),
                         [](const ::testing::TestParamInfo<ChainCase>& info) {
                             const ChainCase& c = info.param;
                             return std::to_string(c.first) + "then" + std::to_string(c.later) + "after" +
                                    std::to_string(c.workMs) + "ms";
                         });

TEST(CRenderHandOff, ConcurrentClosedChainLeavesTheWorkersNobodyWokeAsleep) {
    CRenderHandOff handOff;
    std::vector<int> queue{1, 2};
    CWorkerThreadPool pool;
    handOff.begin(3);
    std::vector<CGateJob*> jobs = addJobs(pool, handOff, queue, 3);
    handOff.closeChain();
    EXPECT_FALSE(handOff.wakeNext());
    handOff.open();
    ASSERT_EQ(pool.waitAll(true), nullptr);   // returns without waiting for jobs that never ran
    for (CGateJob* job : jobs)
        EXPECT_EQ(job->runs(), 0);
    pool.releaseThreads();
    CWorkerThreadPool::releaseIdleWorkers();
}

TEST(CRenderHandOff, WorkersBeyondTheAnnouncedCountAreNotChained) {
    CRenderHandOff handOff;
    std::vector<int> queue;
    CWorkerThreadPool pool;
    handOff.begin(1);
    std::vector<CGateJob*> jobs = addJobs(pool, handOff, queue, 2);
    EXPECT_EQ(handOff.addedWorkers(), 1);
    handOff.open();
    EXPECT_TRUE(handOff.wakeNext());
    ASSERT_EQ(pool.waitAll(true), nullptr);
    EXPECT_EQ(jobs[0]->runs(), 1);
    EXPECT_EQ(jobs[1]->runs(), 0);
    pool.releaseThreads();
    CWorkerThreadPool::releaseIdleWorkers();
}

} // namespace
} // namespace tal
