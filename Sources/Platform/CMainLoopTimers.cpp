#include "Platform/CMainLoopTimers.h"

#include "Core/CApplication.h"
#include "Platform/CMonotonicClock.h"

#include <atomic>

namespace tal {

namespace {

std::atomic<CMainLoopTimers*> gCurrentService{nullptr};

std::uint64_t programNanos() noexcept {
    // The start is read first: recorded by this call when nothing recorded it before, it never lies
    // after the reading.
    const std::uint64_t start = CApplication::startTimeNs();
    return getMonotonicNanos() - start;
}

} // namespace

CMainLoopTimers* CMainLoopTimers::current() noexcept { return gCurrentService.load(std::memory_order_acquire); }

std::uint64_t CMainLoopTimers::nowNanos() const noexcept { return programNanos(); }

std::uint64_t CMainLoopTimers::clockNanos() noexcept {
    const CMainLoopTimers* service = current();
    return service != nullptr ? service->nowNanos() : programNanos();
}

bool CMainLoopTimers::postCall(PostedCall, void*, std::int64_t) { return false; }

void CMainLoopTimers::setCurrent(CMainLoopTimers* service) noexcept {
    gCurrentService.store(service, std::memory_order_release);
}

} // namespace tal
