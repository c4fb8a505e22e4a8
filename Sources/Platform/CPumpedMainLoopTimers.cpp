/*
 * Implements the hand-driven timer service. Each timer is kept in an id-ordered map as its install
 * time, first delay, period and a due-time index, and every due time is recomputed from these.
 * advance steps a manual clock from one due time to the next through earliestDue and fire. pump
 * runs the calls that any thread queues under mPostedMutex, then calls each timer due at the
 * current time once. runFor repeats pump and sleeps in between. fire moves the index on, and when
 * the timer fell behind it jumps past now, so missed due times become one call.
 */
#include "Platform/CPumpedMainLoopTimers.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <time.h>
#include <utility>
#include <vector>

namespace tal {

CPumpedMainLoopTimers::CPumpedMainLoopTimers(Clock clock) : mClock(clock) {}

CPumpedMainLoopTimers::~CPumpedMainLoopTimers() {
    // Clears the process-wide pointer only when it points here, so clockNanos never reaches a
    // destroyed service.
    if (CMainLoopTimers::current() == this)
        CMainLoopTimers::setCurrent(nullptr);
}

int CPumpedMainLoopTimers::installTimer(double firstDelaySeconds, double periodSeconds, Callback callback,
                                        void* userData, TimerId& id) {
    id = 0;
    // The negated comparisons also reject NaN, which fails every comparison; isfinite rejects
    // infinities, so dueNanos never multiplies by them.
    if (!(firstDelaySeconds >= 0.0) || !(periodSeconds > 0.0) || !std::isfinite(firstDelaySeconds) ||
        !std::isfinite(periodSeconds) || callback == nullptr)
        return kStatusBadPeriod;
    // Ids count up from 1, leaving 0 as the "none" value of the failure path and earliestDue.
    id = mNextId++;
    mTimers.emplace(id, Timer{nowNanos(), firstDelaySeconds, periodSeconds, 0, callback, userData});
    return kStatusOk;
}

void CPumpedMainLoopTimers::removeTimer(TimerId id) { mTimers.erase(id); }

std::uint64_t CPumpedMainLoopTimers::nowNanos() const noexcept {
    // The manual clock is an atomic so other threads can read it; a monotonic clock uses the
    // base's reading from the program's start.
    return mClock == Clock::Manual ? mManualNanos.load(std::memory_order_relaxed) : CMainLoopTimers::nowNanos();
}

// Due times are computed from the start each time (not accumulated), so they never drift.
std::uint64_t CPumpedMainLoopTimers::dueNanos(const Timer& t) noexcept {
    // Example: first delay 0.5 s, period 0.25 s, nextIndex 2 gives (0.5 + 0.5) * 1e9, which is due
    // 1e9 ns after startNanos.
    const double offset = (t.firstDelaySeconds + double(t.nextIndex) * t.periodSeconds) * 1e9;
    // Offsets near the top of the uint64 range saturate to the maximum, read as never due, instead
    // of overflowing the conversion.
    if (offset >= 1.8e19)
        return std::numeric_limits<std::uint64_t>::max();
    return t.startNanos + std::uint64_t(std::llround(offset));
}

std::uint64_t CPumpedMainLoopTimers::nextDueNanos() const noexcept {
    std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
    for (const auto& [id, t] : mTimers)
        best = std::min(best, dueNanos(t));
    return best;
}

CMainLoopTimers::TimerId CPumpedMainLoopTimers::earliestDue(std::uint64_t limit) const noexcept {
    TimerId bestId = 0;
    std::uint64_t best = 0;
    for (const auto& [id, t] : mTimers) {
        const std::uint64_t due = dueNanos(t);
        // A strict less-than keeps the first timer seen on a tie, and the map iterates by
        // ascending id, so the earlier install wins.
        if (due <= limit && (bestId == 0 || due < best)) {
            bestId = id;
            best = due;
        }
    }
    return bestId;
}

void CPumpedMainLoopTimers::fire(TimerId id, std::uint64_t now) {
    auto it = mTimers.find(id);
    const Callback callback = it->second.callback;
    void* userData = it->second.userData;
    callback(id, userData);
    it = mTimers.find(id);                 // the callback may have removed it or installed others
    if (it == mTimers.end())
        return;
    Timer& t = it->second;
    ++t.nextIndex;
    if (dueNanos(t) <= now) {              // late pump: skip the missed due times
        // Example: start 0, first delay 1 s, period 0.5 s, now 2.3 s: elapsed 1.3, floor(1.3 /
        // 0.5) + 1 = 3, due at 2.5 s, after now.
        const double elapsed = double(now - t.startNanos) * 1e-9 - t.firstDelaySeconds;
        t.nextIndex = std::uint64_t(std::floor(elapsed / t.periodSeconds)) + 1;
        // Corrects a floor that floating-point rounding left one step short, so the timer ends
        // strictly after now.
        while (dueNanos(t) <= now)
            ++t.nextIndex;
    }
}

int CPumpedMainLoopTimers::advance(double seconds) {
    assert(mClock == Clock::Manual);
    // Repeats the assert's check so builds without asserts return 0; the negated comparison
    // rejects NaN.
    if (mClock != Clock::Manual || !(seconds >= 0.0))
        return 0;
    const std::uint64_t target = nowNanos() + std::uint64_t(std::llround(seconds * 1e9));
    int calls = 0;
    while (TimerId id = earliestDue(target)) {
        // max keeps the clock from moving back when a timer was already overdue as advance began,
        // such as after skip.
        const std::uint64_t at = std::max(nowNanos(), dueNanos(mTimers.at(id)));
        mManualNanos.store(at, std::memory_order_relaxed);
        fire(id, at);
        ++calls;
    }
    // The clock ends exactly at target, even when the last call came earlier.
    mManualNanos.store(target, std::memory_order_relaxed);
    return calls;
}

void CPumpedMainLoopTimers::skip(double seconds) {
    assert(mClock == Clock::Manual);
    if (mClock == Clock::Manual && seconds >= 0.0)
        mManualNanos.fetch_add(std::uint64_t(std::llround(seconds * 1e9)), std::memory_order_relaxed);
}

bool CPumpedMainLoopTimers::postCall(PostedCall call, void* context, std::int64_t value) {
    if (call == nullptr)
        return false;
    std::lock_guard lock(mPostedMutex);
    mPosted.push_back(Posted{call, context, value});
    return true;
}

int CPumpedMainLoopTimers::postedCallCount() const {
    std::lock_guard lock(mPostedMutex);
    return int(mPosted.size());
}

int CPumpedMainLoopTimers::runPostedCalls() {
    std::vector<Posted> batch;
    {
        std::lock_guard lock(mPostedMutex);
        // Swapping under the lock and calling outside it lets a call post again without deadlock;
        // that call waits in the emptied queue.
        batch.swap(mPosted);
    }
    for (const Posted& p : batch)
        p.call(p.context, p.value);
    return int(batch.size());
}

int CPumpedMainLoopTimers::pump() {
    const int posted = runPostedCalls();
    const std::uint64_t now = nowNanos();
    // Each timer due now is called once, earliest first; timers installed by a callback wait for the
    // next pump.
    std::vector<std::pair<std::uint64_t, TimerId>> due;
    for (const auto& [id, t] : mTimers)
        if (dueNanos(t) <= now)
            due.emplace_back(dueNanos(t), id);
    std::sort(due.begin(), due.end());
    int calls = 0;
    for (const auto& [dueAt, id] : due) {
        const auto it = mTimers.find(id);
        // An earlier callback in this pump may have removed this timer.
        if (it != mTimers.end() && dueNanos(it->second) <= now) {
            fire(id, now);
            ++calls;
        }
    }
    return posted + calls;
}

int CPumpedMainLoopTimers::runFor(double seconds) {
    assert(mClock == Clock::Monotonic);
    if (mClock != Clock::Monotonic || !(seconds >= 0.0))
        return 0;
    const std::uint64_t end = nowNanos() + std::uint64_t(std::llround(seconds * 1e9));
    int calls = 0;
    for (;;) {
        calls += pump();
        const std::uint64_t now = nowNanos();
        if (now >= end)
            return calls;
        // nextDueNanos is the maximum when no timer exists, so the wait is then until end.
        const std::uint64_t wakeAt = std::min(end, nextDueNanos());
        if (wakeAt > now) {
            const std::uint64_t wait = wakeAt - now;
            // An interrupted sleep only wakes the loop early; it pumps and computes the wait
            // again.
            timespec ts{time_t(wait / 1000000000u), long(wait % 1000000000u)};
            nanosleep(&ts, nullptr);
        }
    }
}

} // namespace tal
