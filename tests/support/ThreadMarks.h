#pragma once
// For tests of threads: a gate that threads wait at until the test opens it, and a count of the
// threads alive right now among those a test marked.
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tal::test {

// A gate that threads wait at until the test opens it; open for good once opened.
class CGate {
public:
    void open() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mOpen = true;
        }
        mChanged.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return mOpen; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mOpen = false;
};

inline std::atomic<int> gLiveMarkedThreads{0};

struct CLiveThreadMark {
    CLiveThreadMark() { gLiveMarkedThreads.fetch_add(1); }
    ~CLiveThreadMark() { gLiveMarkedThreads.fetch_sub(1); }
};

// Marks the calling thread (once; later calls on it change nothing). The mark goes when the thread
// ends, on the thread itself, before a join of it can return. The kernel's task list would not do:
// it may still list a joined thread for a moment, the longer the busier the machine, and sanitizer
// runtimes start threads of their own.
inline void markLiveThread() {
    thread_local CLiveThreadMark mark;   // made on the first call, destroyed as the thread ends
    (void)mark;
}

// The marked threads that have not ended.
inline int liveMarkedThreads() { return gLiveMarkedThreads.load(); }

} // namespace tal::test
