#include "Core/CDeferredRelease.h"

#include "Core/CThread.h"
#include "support/ThreadMarks.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tal;

namespace {

// What the jobs of a test did, in the order they did it.
class CJobLog {
public:
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> lock(mMutex);
        mEntries.push_back(entry);
    }
    std::vector<std::string> entries() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntries;
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mEntries;
};

// Every test starts and ends with no release thread, so that its thread counts are its own.
class CDeferredReleaseTest : public ::testing::Test {
protected:
    void SetUp() override { CDeferredRelease::finish(); }
    void TearDown() override { CDeferredRelease::finish(); }

    // Waits until the thread has run out of work (it ends then, unjoined until the next post or
    // finish).
    static void waitUntilIdle() {
        while (CDeferredRelease::isBusy())
            std::this_thread::yield();
    }
};

} // namespace

// Jobs handed over run later, in order, on one thread named "deferred-release" that is not the
// caller's; post returns while the first job still waits, and finish returns once all have run and
// the thread is gone, a round (with its heap trim) counted.
TEST_F(CDeferredReleaseTest, ConcurrentJobsRunInOrderOnAThreadOfTheirOwnThatFinishJoins) {
    const int before = test::liveMarkedThreads();
    const std::int64_t rounds = CDeferredRelease::finishedRounds();
    test::CGate gate;
    CJobLog log;
    pthread_t ranOn[3] = {};
    std::atomic<bool> started{false};
    CDeferredRelease::post([&] {
        test::markLiveThread();
        ranOn[0] = pthread_self();
        started.store(true);
        gate.wait();
        log.add("a");
    });
    for (int i = 1; i < 3; ++i)
        CDeferredRelease::post([&, i] {
            ranOn[i] = pthread_self();
            log.add(std::string(1, char('a' + i)));
        });
    while (!started.load())
        std::this_thread::yield();
    EXPECT_TRUE(CDeferredRelease::isBusy());
    EXPECT_EQ(log.entries(), std::vector<std::string>{});   // the first job waits at the gate
    EXPECT_STREQ(CThread::getThreadName(ranOn[0]).chars8(), "deferred-release");
    gate.open();
    CDeferredRelease::finish();
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(pthread_equal(ranOn[0], pthread_self()));
    EXPECT_TRUE(pthread_equal(ranOn[1], ranOn[0]));
    EXPECT_TRUE(pthread_equal(ranOn[2], ranOn[0]));
    EXPECT_FALSE(CDeferredRelease::isBusy());
    EXPECT_GT(CDeferredRelease::finishedRounds(), rounds);
    EXPECT_EQ(test::liveMarkedThreads(), before);   // joined: it does not outlive finish
}

// Once out of work the thread ends; the next job starts a thread again, after joining the one that
// ended, so that never more than one release thread lives.
TEST_F(CDeferredReleaseTest, ConcurrentAJobAfterTheThreadRanOutOfWorkStartsAnotherInItsPlace) {
    const int before = test::liveMarkedThreads();
    pthread_t first{}, second{};
    std::atomic<int> liveDuringSecond{-1};
    CDeferredRelease::post([&] {
        test::markLiveThread();
        first = pthread_self();
    });
    waitUntilIdle();
    CDeferredRelease::post([&] {
        liveDuringSecond.store(test::liveMarkedThreads());
        test::markLiveThread();
        second = pthread_self();
    });
    CDeferredRelease::finish();
    EXPECT_EQ(liveDuringSecond.load(), before);   // the first thread was joined before the second ran
    EXPECT_FALSE(pthread_equal(second, pthread_self()));
    EXPECT_FALSE(pthread_equal(first, pthread_self()));
    EXPECT_EQ(test::liveMarkedThreads(), before);
}

// finish waits for a job under way on another thread: it returns only after the job has ended.
TEST_F(CDeferredReleaseTest, ConcurrentFinishWaitsForTheJobUnderWay) {
    test::CGate gate;
    std::atomic<bool> ended{false}, endedWhenFinished{false};
    CDeferredRelease::post([&] {
        gate.wait();
        ended.store(true);
    });
    std::thread finisher([&] {
        CDeferredRelease::finish();
        endedWhenFinished.store(ended.load());
    });
    gate.open();
    finisher.join();
    EXPECT_TRUE(endedWhenFinished.load());
}

// Jobs handed over from several threads at once all run, once each, each thread's in its order.
TEST_F(CDeferredReleaseTest, ConcurrentPostsFromSeveralThreadsRunOnceEachInTheirOrder) {
    constexpr int kThreads = 4, kJobs = 50;
    std::vector<std::vector<int>> ran(kThreads);   // each written by the release thread only
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int j = 0; j < kJobs; ++j)
                CDeferredRelease::post([&, t, j] { ran[std::size_t(t)].push_back(j); });
        });
    for (std::thread& poster : posters)
        poster.join();
    CDeferredRelease::finish();
    std::vector<int> expected;
    for (int j = 0; j < kJobs; ++j)
        expected.push_back(j);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(ran[std::size_t(t)], expected) << "poster " << t;
}

// Where no thread can start, the job runs on the calling thread before post returns.
TEST_F(CDeferredReleaseTest, WithoutAThreadTheJobRunsOnTheCallersThread) {
    const std::int64_t rounds = CDeferredRelease::finishedRounds();
    pthread_t ranOn{};
    bool ran = false;
    CThread::setCreateFailsForTesting(true);
    CDeferredRelease::post([&] {
        ran = true;
        ranOn = pthread_self();
    });
    CThread::setCreateFailsForTesting(false);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(pthread_equal(ranOn, pthread_self()));
    EXPECT_FALSE(CDeferredRelease::isBusy());
    EXPECT_EQ(CDeferredRelease::finishedRounds(), rounds + 1);
}

// A job may hand over more work, which runs after it: on the release thread, and where no thread
// can start on the caller's, which runs the rounds itself and takes the new job in the next one.
TEST_F(CDeferredReleaseTest, AJobHandsOverAnotherThatRunsAfterIt) {
    for (const bool threadStarts : {true, false}) {
        SCOPED_TRACE(threadStarts ? "on the release thread" : "on the caller's thread");
        CJobLog log;
        CThread::setCreateFailsForTesting(!threadStarts);
        CDeferredRelease::post([&] {
            CDeferredRelease::post([&] { log.add("handed over"); });
            log.add("first");
        });
        CThread::setCreateFailsForTesting(false);
        CDeferredRelease::finish();
        EXPECT_EQ(log.entries(), (std::vector<std::string>{"first", "handed over"}));
    }
}
