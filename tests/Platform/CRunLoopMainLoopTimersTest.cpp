/*
 * Tests CRunLoopMainLoopTimers against CTestRunLoop, a host loop whose clock is advanced by hand
 * in whole milliseconds and whose refuseTimers and refuseFds flags make it reject registrations.
 * Each test works through the service (installing timers, watching descriptors, posting calls,
 * moving to another loop) and then reads the loop's own counts (timerCount, fdCount, refs) to see
 * what the service left registered there. The callback structs record the loop's time or the bytes
 * read, and can remove their own timer or watch from inside the call, so removal during dispatch
 * is covered. Posted calls run only when the loop dispatches descriptors, because they travel
 * through a descriptor the service registers.
 */
#include "Platform/CRunLoopMainLoopTimers.h"

#include "support/CTestRunLoop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tal;

namespace {

// The run-loop clock time of every timer call.
struct RunLoopCallLog {
    CTestRunLoop* loop = nullptr;
    CRunLoopMainLoopTimers* service = nullptr;
    std::vector<std::pair<CMainLoopTimers::TimerId, std::uint64_t>> calls;
    // With the default of -1 the comparison never matches, because calls.size() is at least 1
    // after the push.
    int removeAfter = -1;          // removes the calling timer on this call number (1-based)
    static void record(CMainLoopTimers::TimerId id, void* user) {
        auto* log = static_cast<RunLoopCallLog*>(user);
        // Times come from whichever loop `loop` points at, so a test that moves the service must
        // repoint it to keep the clock right.
        log->calls.emplace_back(id, log->loop->nowMs());
        if (int(log->calls.size()) == log->removeAfter)
            log->service->removeTimer(id);
    }
};

} // namespace

// expectedMs lists every call time in the loop's milliseconds within spanMs; an empty list means
// no call at all.
struct RunLoopTimerCase { double delay, period; std::uint64_t spanMs; std::vector<std::uint64_t> expectedMs; };
class RunLoopTimerSchedule : public ::testing::TestWithParam<RunLoopTimerCase> {};

// The first call comes after the first delay and the next ones at the period, in whole milliseconds.
TEST_P(RunLoopTimerSchedule, CallsComeAtTheFirstDelayThenAtThePeriod) {
    const RunLoopTimerCase& c = GetParam();
    CTestRunLoop loop;
    CRunLoopMainLoopTimers service(&loop);
    RunLoopCallLog log{&loop, &service, {}};
    CMainLoopTimers::TimerId id = 0;
    ASSERT_EQ(service.installTimer(c.delay, c.period, &RunLoopCallLog::record, &log, id), CMainLoopTimers::kStatusOk);
    ASSERT_NE(id, 0u);
    loop.advance(c.spanMs);
    std::vector<std::uint64_t> times;
    for (const auto& [callId, ms] : log.calls) {
        EXPECT_EQ(callId, id);
        times.push_back(ms);
    }
    EXPECT_EQ(times, c.expectedMs);
    // One registration remains even in the not-yet-due case, because the periodic timer is never
    // removed here.
    ASSERT_EQ(loop.timerCount(), 1);
}
// For example delay 0.05 and period 0.02 over 100 ms give 50, 70 and 90; the next call, at 110,
// falls past the span.
INSTANTIATE_TEST_SUITE_P(Schedules, RunLoopTimerSchedule, ::testing::Values(
    RunLoopTimerCase{0.02, 0.02, 70, {20, 40, 60}},
    RunLoopTimerCase{0.05, 0.02, 100, {50, 70, 90}},       // a longer first delay, then the period
    RunLoopTimerCase{0.0, 0.03, 70, {1, 31, 61}},          // no delay: the loop's next millisecond
    RunLoopTimerCase{0.0164, 0.0166, 60, {16, 33, 50}},    // rounded to whole milliseconds
    RunLoopTimerCase{0.2, 0.1, 150, {}}));                 // not yet due

TEST(CRunLoopMainLoopTimers, TimerRemovedInItsOwnCallbackIsNotCalledAgain) {
    CTestRunLoop loop;
    CRunLoopMainLoopTimers service(&loop);
    RunLoopCallLog log{&loop, &service, {}};
    // The call at 20 ms removes the timer; without that, 100 ms at a 10 ms period would give ten
    // calls.
    log.removeAfter = 2;
    CMainLoopTimers::TimerId id = 0;
    ASSERT_EQ(service.installTimer(0.01, 0.01, &RunLoopCallLog::record, &log, id), CMainLoopTimers::kStatusOk);
    loop.advance(100);
    EXPECT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(loop.timerCount(), 0);
    // Both counts must be zero: the service forgets the timer and the loop no longer holds its
    // registration.
    EXPECT_EQ(service.timerCount(), 0);
}

TEST(CRunLoopMainLoopTimers, RefusedOrInvalidTimersGiveAStatusAndNoId) {
    CTestRunLoop loop;
    CRunLoopMainLoopTimers service(&loop);
    RunLoopCallLog log{&loop, &service, {}};
    struct Row { double delay, period; bool refuse; int status; };
    for (const Row& r : {Row{0.1, 0.0, false, CMainLoopTimers::kStatusBadPeriod},
                         Row{-0.1, 0.1, false, CMainLoopTimers::kStatusBadPeriod},
                         Row{0.1, NAN, false, CMainLoopTimers::kStatusBadPeriod},
                         Row{0.1, 0.1, true, CRunLoopMainLoopTimers::kStatusHostRefused}}) {
        SCOPED_TRACE(testing::Message() << r.delay << ", " << r.period << ", refuse " << r.refuse);
        loop.refuseTimers = r.refuse;
        // The id starts nonzero so the test shows that every failure writes 0 into it rather than
        // leaving it untouched.
        CMainLoopTimers::TimerId id = 77;
        EXPECT_EQ(service.installTimer(r.delay, r.period, &RunLoopCallLog::record, &log, id), r.status);
        EXPECT_EQ(id, 0u);
    }
    EXPECT_EQ(service.timerCount(), 0);
    EXPECT_EQ(loop.timerCount(), 0);
}

// A host that refuses the second registration (after the first delay) still gets the first call.
TEST(CRunLoopMainLoopTimers, TimerWhosePeriodIsRefusedEndsAfterItsFirstCall) {
    CTestRunLoop loop;
    CRunLoopMainLoopTimers service(&loop);
    RunLoopCallLog log{&loop, &service, {}};
    CMainLoopTimers::TimerId id = 0;
    ASSERT_EQ(service.installTimer(0.05, 0.02, &RunLoopCallLog::record, &log, id), CMainLoopTimers::kStatusOk);
    // Refusing only after the install lets the first-delay registration through, so the call at 50
    // ms still happens; the registration for the period that follows is the one refused.
    loop.refuseTimers = true;
    loop.advance(200);
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(service.timerCount(), 0);
    EXPECT_EQ(loop.timerCount(), 0);
}

TEST(CRunLoopMainLoopTimers, DestructionUnregistersEverythingAndGivesBackTheLoop) {
    CTestRunLoop loop;
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    {
        CRunLoopMainLoopTimers service(&loop);
        CMainLoopTimers::setCurrent(&service);
        ASSERT_TRUE(service.isValid());
        RunLoopCallLog log{&loop, &service, {}};
        CMainLoopTimers::TimerId a = 0, b = 0;
        ASSERT_EQ(service.installTimer(0.01, 0.01, &RunLoopCallLog::record, &log, a), 0);
        ASSERT_EQ(service.installTimer(0.5, 0.02, &RunLoopCallLog::record, &log, b), 0);
        ASSERT_NE(service.watchFd(pipeFds[0], [](int, void*) {}, nullptr), 0u);
        EXPECT_EQ(loop.timerCount(), 2);
        EXPECT_EQ(loop.fdCount(), 2);        // the watch and the posted-call eventfd
        EXPECT_GT(loop.refs, 0);
    }
    EXPECT_EQ(loop.timerCount(), 0);
    EXPECT_EQ(loop.fdCount(), 0);
    EXPECT_EQ(loop.refs, 0);
    // setCurrent was pointed at the service, so its destruction must also clear the current
    // service.
    EXPECT_EQ(CMainLoopTimers::current(), nullptr);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

namespace {

struct FdWatchLog {
    CRunLoopMainLoopTimers* service = nullptr;
    CRunLoopMainLoopTimers::WatchId id = 0;
    std::vector<char> bytes;
    static void onReadable(int fd, void* user) {
        auto* log = static_cast<FdWatchLog*>(user);
        char c = 0;
        if (read(fd, &c, 1) == 1)
            log->bytes.push_back(c);
        // If the read fails, c stays 0, so the watch ends only after an 'x' was actually read.
        if (c == 'x')
            log->service->unwatchFd(log->id);
    }
};

} // namespace

TEST(CRunLoopMainLoopTimers, WatchedFdIsServedUntilItsWatchEnds) {
    CTestRunLoop loop;
    CRunLoopMainLoopTimers service(&loop);
    int p[2];
    // A non-blocking pipe keeps a read on an empty pipe from stalling the dispatch.
    ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
    FdWatchLog log;
    log.service = &service;
    log.id = service.watchFd(p[0], &FdWatchLog::onReadable, &log);
    ASSERT_NE(log.id, 0u);
    EXPECT_EQ(loop.dispatchFds(0), 0);                 // nothing written yet
    ASSERT_EQ(write(p[1], "a", 1), 1);
    // The 5000 ms wait is only an upper bound: the byte is already written, so the descriptor is
    // ready at once.
    EXPECT_EQ(loop.dispatchFds(5000), 1);
    ASSERT_EQ(write(p[1], "xb", 2), 2);
    EXPECT_EQ(loop.dispatchFds(5000), 1);              // 'x' ends the watch inside its own call
    EXPECT_EQ(service.watchCount(), 0);
    EXPECT_EQ(loop.dispatchFds(0), 0);                 // 'b' stays unread
    EXPECT_EQ(log.bytes, (std::vector<char>{'a', 'x'}));
    close(p[0]);
    close(p[1]);
}

// Everything moves to the new loop: timers go on at their periods, a watched descriptor and a call
// posted before the move are served there, and the old loop keeps nothing, not even a reference. A
// loop that refuses the posted-call handler takes nothing.
TEST(CRunLoopMainLoopTimers, MovingToAnotherLoopTakesTimersDescriptorsAndPostedCalls) {
    CTestRunLoop oldLoop, newLoop, refusing;
    // This loop refuses descriptors, so the service cannot register its posted-call handler there
    // and the move must fail.
    refusing.refuseFds = true;
    int p[2];
    ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
    {
        CRunLoopMainLoopTimers service(&oldLoop);
        RunLoopCallLog timerLog{&oldLoop, &service, {}};
        CMainLoopTimers::TimerId id = 0;
        ASSERT_EQ(service.installTimer(0.01, 0.01, &RunLoopCallLog::record, &timerLog, id), CMainLoopTimers::kStatusOk);
        FdWatchLog watchLog;
        watchLog.service = &service;
        watchLog.id = service.watchFd(p[0], &FdWatchLog::onReadable, &watchLog);
        ASSERT_NE(watchLog.id, 0u);
        // At a 10 ms period, 25 ms gives calls at 10 and 20 ms.
        oldLoop.advance(25);
        ASSERT_EQ(timerLog.calls.size(), 2u);
        int posted = 0;
        ASSERT_TRUE(service.postCall([](void* count, std::int64_t) { ++*static_cast<int*>(count); }, &posted, 0));

        EXPECT_FALSE(service.moveToRunLoop(&refusing));
        EXPECT_FALSE(service.moveToRunLoop(nullptr));
        EXPECT_EQ(service.runLoop(), &oldLoop);
        EXPECT_EQ(oldLoop.timerCount(), 1);
        EXPECT_EQ(oldLoop.fdCount(), 2);
        // A refused move must also leave nothing behind on the refusing loop: no timer, descriptor
        // or reference.
        EXPECT_EQ(refusing.timerCount() + refusing.fdCount() + refusing.refs, 0);

        ASSERT_TRUE(service.moveToRunLoop(&newLoop));
        EXPECT_EQ(service.runLoop(), &newLoop);
        EXPECT_EQ(oldLoop.timerCount(), 0);
        EXPECT_EQ(oldLoop.fdCount(), 0);
        EXPECT_EQ(oldLoop.refs, 0);
        EXPECT_EQ(newLoop.timerCount(), 1);
        EXPECT_EQ(newLoop.fdCount(), 2);
        // After the move, times must be read from the new loop's clock.
        timerLog.loop = &newLoop;
        // 30 ms at the same period gives three more calls, for five in all.
        newLoop.advance(30);
        EXPECT_EQ(timerLog.calls.size(), 5u);
        ASSERT_EQ(write(p[1], "a", 1), 1);
        // Both the posted call and the pipe byte arrive through descriptors, so the test
        // dispatches in 50 ms turns until both are served, giving up after 100 turns.
        for (int turn = 0; turn < 100 && (posted == 0 || watchLog.bytes.empty()); ++turn)
            newLoop.dispatchFds(50);
        EXPECT_EQ(posted, 1);
        EXPECT_EQ(watchLog.bytes, std::vector<char>{'a'});
        // The old loop holds no timer any more, so advancing it calls nothing.
        EXPECT_EQ(oldLoop.advance(100), 0);
    }
    EXPECT_EQ(newLoop.timerCount() + newLoop.fdCount() + newLoop.refs, 0);
    close(p[0]);
    close(p[1]);
}

TEST(CRunLoopMainLoopTimers, WithoutAnEventHandlerNothingCanBePosted) {
    CTestRunLoop loop;
    // With descriptors refused, the handler for posted calls cannot be registered, which makes the
    // service invalid.
    loop.refuseFds = true;
    CRunLoopMainLoopTimers service(&loop);
    EXPECT_FALSE(service.isValid());
    EXPECT_FALSE(service.postCall([](void*, std::int64_t) {}, nullptr, 1));
    // A service with no loop reports the host status for any install, even one with valid values.
    CRunLoopMainLoopTimers detached(nullptr);
    EXPECT_FALSE(detached.isValid());
    CMainLoopTimers::TimerId id = 5;
    EXPECT_EQ(detached.installTimer(0.1, 0.1, [](CMainLoopTimers::TimerId, void*) {}, nullptr, id),
              CRunLoopMainLoopTimers::kStatusHostRefused);
    EXPECT_EQ(id, 0u);
}

namespace {

struct PostedByThreads {
    std::vector<std::vector<std::int64_t>> perThread;   // main thread only
    int total = 0;
    static void record(void* context, std::int64_t value) {
        auto* p = static_cast<PostedByThreads*>(context);
        // Each value packs the thread index into the high 32 bits and the call's sequence number
        // into the low 32; for example thread 2, call 5 is (2 << 32) | 5, which unpacks to index 2
        // and value 5.
        p->perThread[std::size_t(value >> 32)].push_back(value & 0xffffffff);
        ++p->total;
    }
};

} // namespace

// Calls posted from several threads all run on the loop's thread, each once, in each thread's order.
TEST(CRunLoopMainLoopTimers, ConcurrentPostedCallsRunOnTheLoopInPostingOrder) {
    CTestRunLoop loop;
    CRunLoopMainLoopTimers service(&loop);
    constexpr int kThreads = 3, kCalls = 2000;
    PostedByThreads posted;
    posted.perThread.resize(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&service, &posted, t] {
            for (int i = 0; i < kCalls; ++i)
                ASSERT_TRUE(service.postCall(&PostedByThreads::record, &posted, (std::int64_t(t) << 32) | i));
        });
    // Dispatches until every call ran; a wait without progress for a whole minute fails.
    int idleWaits = 0;
    // idleWaits resets on any dispatch that did work, so only 60 consecutive empty 1000 ms waits
    // end the loop.
    while (posted.total < kThreads * kCalls && idleWaits < 60)
        idleWaits = loop.dispatchFds(1000) == 0 ? idleWaits + 1 : 0;
    for (std::thread& t : threads)
        t.join();
    // One last dispatch after the joins serves anything posted after the final wait.
    loop.dispatchFds(0);
    ASSERT_EQ(posted.total, kThreads * kCalls);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(int(posted.perThread[std::size_t(t)].size()), kCalls);
        for (int i = 0; i < kCalls; ++i)
            ASSERT_EQ(posted.perThread[std::size_t(t)][std::size_t(i)], i);
    }
    // After every call has run, nothing is left queued on the service.
    EXPECT_EQ(service.postedCallCount(), 0);
}
