/*
 * Runs a poll()-based Linux run loop that keeps one entry and one reference per registered timer
 * or descriptor handler until it is unregistered or the loop is destroyed. runFor repeats passes
 * until its deadline. Each pass waits in poll() until the earliest timer or the deadline, calls
 * the handlers whose descriptors became readable, then fires the due timers. Each callback goes
 * through timed, which keeps wall and thread processor time statistics until resetCallbackTimes
 * clears them.
 */
#include "CPollRunLoop.h"

#include "Platform/CMonotonicClock.h"

#include <algorithm>
#include <poll.h>
#include <time.h>

namespace delmaro_tool {

using namespace Steinberg;

namespace {
// Milliseconds of the monotonic clock, the unit of every timer's dueMs.
std::uint64_t nowMs() { return tal::getMonotonicNanos() / 1000000u; }
std::uint64_t threadCpuNanos() {
    timespec t{};
    // Processor time of the calling thread only, so waiting in a callback adds nothing.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::uint64_t(t.tv_sec) * 1000000000u + std::uint64_t(t.tv_nsec);
}
} // namespace

// Gives back the references taken at registration for handlers never unregistered.
CPollRunLoop::~CPollRunLoop() {
    for (const Timer& t : mTimers)
        t.handler->release();
    for (const Fd& f : mFds)
        f.handler->release();
}

bool CPollRunLoop::hasFd(Linux::IEventHandler* handler) const {
    return std::any_of(mFds.begin(), mFds.end(), [handler](const Fd& f) { return f.handler == handler; });
}

bool CPollRunLoop::hasTimer(Linux::ITimerHandler* handler) const {
    return std::any_of(mTimers.begin(), mTimers.end(), [handler](const Timer& t) { return t.handler == handler; });
}

tresult PLUGIN_API CPollRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    if (handler == nullptr || fd < 0 || hasFd(handler))
        return kInvalidArgument;
    handler->addRef();
    mFds.push_back(Fd{handler, fd});
    return kResultTrue;
}

tresult PLUGIN_API CPollRunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
    const auto it = std::find_if(mFds.begin(), mFds.end(), [handler](const Fd& f) { return f.handler == handler; });
    if (it == mFds.end())
        return kInvalidArgument;
    mFds.erase(it);
    handler->release();
    return kResultTrue;
}

tresult PLUGIN_API CPollRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
    if (handler == nullptr || milliseconds == 0 || hasTimer(handler))
        return kInvalidArgument;
    handler->addRef();
    // The first call comes one interval after registration: registered at 1000 with 50, due at
    // 1050.
    mTimers.push_back(Timer{handler, milliseconds, nowMs() + milliseconds});
    return kResultTrue;
}

tresult PLUGIN_API CPollRunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    const auto it =
        std::find_if(mTimers.begin(), mTimers.end(), [handler](const Timer& t) { return t.handler == handler; });
    if (it == mTimers.end())
        return kInvalidArgument;
    mTimers.erase(it);
    handler->release();
    return kResultTrue;
}

tresult PLUGIN_API CPollRunLoop::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void CPollRunLoop::resetCallbackTimes() noexcept {
    // The bound set by setCpuBoundNanos is kept, so it must be set before this reset.
    mLongestNanos = 0;
    mLongestCpuNanos = 0;
    mCallbacks = 0;
    mCallbacksOverCpuBound = 0;
}

template <class Call>
void CPollRunLoop::timed(Call&& call) {
    const std::uint64_t wall = tal::getMonotonicNanos();
    const std::uint64_t cpu = threadCpuNanos();
    call();
    const std::uint64_t cpuNanos = threadCpuNanos() - cpu;
    mLongestCpuNanos = std::max(mLongestCpuNanos, cpuNanos);
    // Only strictly larger times count, so the default bound of UINT64_MAX counts none.
    mCallbacksOverCpuBound += cpuNanos > mCpuBoundNanos ? 1 : 0;
    mLongestNanos = std::max(mLongestNanos, tal::getMonotonicNanos() - wall);
    ++mCallbacks;
}

void CPollRunLoop::runFor(int milliseconds) {
    // A negative duration becomes 0, which still gives one pass with a zero poll timeout.
    const std::uint64_t end = nowMs() + std::uint64_t(std::max(0, milliseconds));
    for (;;) {
        std::uint64_t now = nowMs();
        std::uint64_t wakeAt = end;
        for (const Timer& t : mTimers)
            wakeAt = std::min(wakeAt, t.dueMs);
        // A copy, because a callback may register or unregister handlers while this list is
        // walked; hasFd skips any entry already unregistered.
        std::vector<Fd> fds = mFds;
        std::vector<pollfd> polled;
        for (const Fd& f : fds)
            polled.push_back(pollfd{f.fd, POLLIN, 0});
        // At 1000 with a timer due at 1020 this waits 20 ms; a timer already due gives 0.
        poll(polled.data(), polled.size(), wakeAt > now ? int(wakeAt - now) : 0);
        for (std::size_t i = 0; i < fds.size(); ++i)
            if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) && hasFd(fds[i].handler)) {
                // Keeps the handler alive if its callback unregisters it.
                fds[i].handler->addRef();
                timed([&] { fds[i].handler->onFDIsSet(fds[i].fd); });
                fds[i].handler->release();
            }
        now = nowMs();
        std::vector<Timer> due;
        for (Timer& t : mTimers)
            if (t.dueMs <= now) {
                due.push_back(t);
                // The next due time counts from now, not from the old due time: interval 50, due
                // 1050, seen at 1070, next due 1120. A late timer fires once, not in a burst.
                t.dueMs = now + t.intervalMs;
            }
        for (const Timer& t : due)
            if (hasTimer(t.handler)) {
                t.handler->addRef();
                timed([&] { t.handler->onTimer(); });
                t.handler->release();
            }
        // Checked after a full pass, so every call runs at least one pass.
        if (nowMs() >= end)
            return;
    }
}

} // namespace delmaro_tool
