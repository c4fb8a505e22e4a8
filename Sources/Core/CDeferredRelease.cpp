#include "Core/CDeferredRelease.h"

#include "Core/CError.h"
#include "Core/CThread.h"

#include <malloc.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace tal {

namespace {

// A job handed over, in the list of those waiting.
struct CJobNode {
    std::function<void()> job;
    CJobNode* next = nullptr;
};

// Guards the jobs handed over and the busy flag. Plain pointers and flags, which nothing destroys
// at exit, so that a thread still at work while a process ends finds them as it left them.
constinit std::mutex gWorkLock;
constinit CJobNode* gFirst = nullptr;  // under gWorkLock: the waiting jobs, oldest first; owned
constinit CJobNode* gLast = nullptr;   // under gWorkLock
constinit bool gBusy = false;          // under gWorkLock: a thread has the work and takes what comes
constinit std::atomic<std::int64_t> gRounds{0};
// Whether this thread runs the rounds now (the release thread, or a caller where none could start):
// a job it runs that hands over more work finds the work taken.
constinit thread_local bool tRunsRounds = false;

// Takes the waiting jobs (a list, oldest first, owned by the caller); null, and the work given up,
// when there are none.
CJobNode* takeJobs() {
    std::lock_guard<std::mutex> lock(gWorkLock);
    CJobNode* jobs = gFirst;
    gFirst = gLast = nullptr;
    if (jobs == nullptr)
        gBusy = false;
    return jobs;
}

void runRounds() {
    tRunsRounds = true;
    while (CJobNode* jobs = takeJobs()) {
        while (jobs != nullptr) {
            jobs->job();
            delete std::exchange(jobs, jobs->next);
        }
        // What the jobs freed, and whatever else the heap holds free, goes back to the system.
        malloc_trim(0);
        gRounds.fetch_add(1, std::memory_order_release);
    }
    tRunsRounds = false;
}

// The release thread: rounds until no job is left, then it ends.
class CReleaseThread final : public CThread {
public:
    CReleaseThread() : CThread(CString("deferred-release")) {}
    ~CReleaseThread() override { stopThread(); }

protected:
    CError* run() override {
        runRounds();
        return nullptr;
    }
};

// Joins the thread as the process ends or the library unloads, before the records its rounds used
// (the allocator's, the thread names) go: it is made after the first thread, and so destroyed
// before whatever was made up to then.
struct CJoinAtExit {
    CJoinAtExit() = default;
    CJoinAtExit(const CJoinAtExit&) = delete;
    CJoinAtExit& operator=(const CJoinAtExit&) = delete;
    ~CJoinAtExit() { CDeferredRelease::finish(); }
};

// Serialises starting and joining the thread; taken before gWorkLock, never after it.
constinit std::mutex gControl;
constinit CReleaseThread* gThread = nullptr;   // owned; under gControl

} // namespace

void CDeferredRelease::post(std::function<void()> job) {
    // A job that hands over more only appends it, for the next round of its own runner: it must not
    // wait for the control lock, which that runner holds where no thread could start, and a finish
    // holds while it joins the job's thread.
    std::unique_lock<std::mutex> control(gControl, std::defer_lock);
    if (!tRunsRounds)
        control.lock();
    auto* node = new CJobNode{std::move(job)};
    {
        std::lock_guard<std::mutex> lock(gWorkLock);
        (gLast != nullptr ? gLast->next : gFirst) = node;
        gLast = node;
        if (gBusy)
            return;   // the thread at work takes it in its next round
        gBusy = true;
    }
    if (gThread == nullptr) {
        gThread = new CReleaseThread;
        static CJoinAtExit joinAtExit;
    }
    gThread->stopThread();   // joins a thread that found no job left (it has ended or is ending)
    if (CError* err = gThread->runThread()) {
        delete err;
        runRounds();   // no thread: the caller's
    }
}

void CDeferredRelease::finish() {
    std::lock_guard<std::mutex> control(gControl);
    delete gThread;   // joins it once no job is left
    gThread = nullptr;
}

bool CDeferredRelease::isBusy() {
    std::lock_guard<std::mutex> lock(gWorkLock);
    return gBusy;
}

std::int64_t CDeferredRelease::finishedRounds() noexcept { return gRounds.load(std::memory_order_acquire); }

} // namespace tal
