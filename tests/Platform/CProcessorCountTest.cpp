#include "Platform/CProcessorCount.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>
#include <vector>

namespace {

using tal::countProcessors;
using tal::processorCount;

// Binds the calling thread to some of the processors it may run on, and gives it back its own set
// when it goes.
class CBoundThread {
public:
    CBoundThread() { mHasOwnSet = ::sched_getaffinity(0, sizeof mOwnSet, &mOwnSet) == 0; }
    ~CBoundThread() {
        if (mHasOwnSet)
            ::sched_setaffinity(0, sizeof mOwnSet, &mOwnSet);
    }
    CBoundThread(const CBoundThread&) = delete;
    CBoundThread& operator=(const CBoundThread&) = delete;

    // The processors of the thread's own set, in order.
    std::vector<int> ownProcessors() const {
        std::vector<int> found;
        for (int cpu = 0; mHasOwnSet && cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &mOwnSet))
                found.push_back(cpu);
        return found;
    }
    bool bindTo(const std::vector<int>& cpus) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const int cpu : cpus)
            CPU_SET(cpu, &set);
        return ::sched_setaffinity(0, sizeof set, &set) == 0;
    }

private:
    cpu_set_t mOwnSet;
    bool mHasOwnSet = false;
};

TEST(CProcessorCount, CountsOnlyTheProcessorsTheThreadMayRunOn) {
    CBoundThread thread;
    const std::vector<int> own = thread.ownProcessors();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(countProcessors(), int(own.size()));
    // The start-up count is the set the program was started with, which this thread still has.
    EXPECT_EQ(processorCount(), int(own.size()));
    EXPECT_LE(processorCount(), int(std::thread::hardware_concurrency()));

    ASSERT_TRUE(thread.bindTo({own.front()}));
    EXPECT_EQ(countProcessors(), 1);
    if (own.size() >= 2) {
        ASSERT_TRUE(thread.bindTo({own.front(), own.back()}));
        EXPECT_EQ(countProcessors(), 2);
    }
    // What sizes the worker threads was counted once, and stays.
    EXPECT_EQ(processorCount(), int(own.size()));
}

} // namespace
