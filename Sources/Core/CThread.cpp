/*
 * Runs a named POSIX thread that executes the object's run() body, and keeps a process-wide map
 * from thread handle to name. runThread marks the object running, builds joinable thread
 * attributes (round-robin real-time scheduling at the highest priority when asked, falling back to
 * inherited scheduling when that is refused), creates the thread and registers its name. The body
 * can block in waitSignal until signal() or requestStop() wakes it. stopThread requests a stop,
 * wakes the body, joins the thread and unregisters the name. The name map is guarded by a spin
 * lock, is created on first use and is freed only by releaseThreadNames.
 */
#include "Core/CThread.h"

#include "Core/CError.h"
#include "Core/Log.h"
#include "Platform/CSpinLock.h"

#include <cerrno>
#include <map>
#include <sched.h>

namespace tal {

namespace {

CSpinLock gThreadNamesLock;
// Every running thread with a non-empty name, by handle (compared as an unsigned number). Made on
// first use and kept past the other static objects, since threads may outlive them; freed by
// releaseThreadNames when the library is unloaded. Guarded by gThreadNamesLock.
using ThreadNameMap = std::map<unsigned long, CString>;
ThreadNameMap* gThreadNames = nullptr;

// Creates the map on the first call; callers must already hold gThreadNamesLock.
ThreadNameMap& threadNames() {
    if (!gThreadNames) gThreadNames = new ThreadNameMap();
    return *gThreadNames;
}
// When set, runThread treats creation as failed with EAGAIN and never calls pthread_create, so the
// failure path can be exercised.
std::atomic<bool> gCreateFails{false};

} // namespace

CThread::CThread(const CString& name) : mName(name) {}

CThread::~CThread() { stopThread(); }

CError* CThread::runThread(bool highPriority) {
    if (mRunning)
        return newError("@talstr_CThread_runThread_AlreadyRunning Thread is already running.");
    mRunning = true;
    // Cleared before the thread starts, so a stop requested during an earlier run does not end the
    // new body at once.
    mStopPending.store(false, std::memory_order_release);
    if (pthread_attr_init(&mAttrs) != 0) {
        mRunning = false;
        return newError("@talstr_CThread_runThread_createThreadAttrsError Error creating thread attributes.");
    }
    // Joinable so that stopThread can wait for the body with pthread_join.
    pthread_attr_setdetachstate(&mAttrs, PTHREAD_CREATE_JOINABLE);
    if (highPriority) {
        pthread_attr_setinheritsched(&mAttrs, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&mAttrs, SCHED_RR);
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_RR);
        pthread_attr_setschedparam(&mAttrs, &param);
        pthread_attr_setscope(&mAttrs, PTHREAD_SCOPE_SYSTEM);
    }
    int result = gCreateFails.load(std::memory_order_relaxed) ? EAGAIN
                                                              : pthread_create(&mThread, &mAttrs, &threadEntry, this);
    if (result == EPERM && highPriority) {
        // Without real-time rights Linux refuses explicit scheduling outright; run at normal priority.
        pthread_attr_setinheritsched(&mAttrs, PTHREAD_INHERIT_SCHED);
        result = pthread_create(&mThread, &mAttrs, &threadEntry, this);
    }
    // Every failure after pthread_attr_init destroys the attributes and clears mRunning, so
    // runThread can be called again.
    if (result != 0) {
        mRunning = false;
        pthread_attr_destroy(&mAttrs);
        return newError("@talstr_CThread_runThread_createThreadError Error creating thread.");
    }
    // The map keeps the full name, while the kernel copy is cut to 15 bytes of the 8-bit text; for
    // example, "AudioWorkerThread01" becomes "AudioWorkerThre".
    if (!mName.isEmpty()) {
        setThreadName(mThread, mName);
        char shortName[16] = {};          // the system keeps at most 15 characters
        const CString narrow = mName.narrowed();
        for (int i = 0; i < 15 && i < narrow.length(); ++i)
            shortName[i] = narrow.chars8()[i];
        pthread_setname_np(mThread, shortName);
    }
    return nullptr;
}

void CThread::stopThread() {
    // Nothing to do when not running, so the destructor and repeated calls are harmless.
    if (!mRunning)
        return;
    requestStop();
    // Blocks until run() returns, so the body must check isStopPending or the result of waitSignal
    // in order to end.
    pthread_join(mThread, nullptr);
    pthread_attr_destroy(&mAttrs);
    if (!mName.isEmpty())
        removeThreadName(mThread);
    mRunning = false;
}

void CThread::requestStop() {
    mStopPending.store(true, std::memory_order_release);
    signal();
}

void CThread::signal() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The flag latches, so a signal sent before the body waits is not lost, and several
        // signals made before one wait collapse into a single wake-up.
        mSignalled = true;
    }
    // Notified after the unlock: a body woken under the lock would at once block again on the mutex.
    mCond.notify_one();
}

// Waits until signalled, consumes the signal, and returns false once a stop has been requested; a
// body can therefore loop while waitSignal() returns true.
bool CThread::waitSignal() {
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mCond.wait(lock, [this] { return mSignalled; });
        mSignalled = false;
    }
    return !isStopPending();
}

// Runs on the new thread. An error returned by the body is handed to reportError, because
// pthread_join discards the thread's result.
void* CThread::threadEntry(void* self) {
    CError* error = static_cast<CThread*>(self)->run();
    if (error != nullptr)
        reportError(&error);
    return nullptr;
}

void CThread::setThreadName(pthread_t thread, const CString& name) {
    CSpinLockGuard guard(gThreadNamesLock);
    // Keyed by the handle as an unsigned number; a second call for the same handle replaces the
    // name.
    threadNames()[static_cast<unsigned long>(thread)] = name;
}

void CThread::removeThreadName(pthread_t thread) {
    CSpinLockGuard guard(gThreadNamesLock);
    if (gThreadNames) gThreadNames->erase(static_cast<unsigned long>(thread));
}

// The pointer is taken out under the lock and deleted outside it; a later setThreadName creates a
// fresh map.
void CThread::releaseThreadNames() {
    ThreadNameMap* names = nullptr;
    {
        CSpinLockGuard guard(gThreadNamesLock);
        names = gThreadNames;
        gThreadNames = nullptr;
    }
    delete names;
}

CString CThread::getThreadName(pthread_t thread) {
    CSpinLockGuard guard(gThreadNamesLock);
    // Empty both for an unknown handle and after releaseThreadNames.
    if (!gThreadNames) return CString();
    const auto it = gThreadNames->find(static_cast<unsigned long>(thread));
    return it == gThreadNames->end() ? CString() : it->second;
}

void CThread::setCreateFailsForTesting(bool fails) noexcept { gCreateFails.store(fails, std::memory_order_relaxed); }

} // namespace tal
