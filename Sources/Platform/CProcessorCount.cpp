/*
 * Counts the processors in the calling thread's affinity set once, during static initialization,
 * and lets tests override that count through an atomic that processorCount prefers whenever it
 * holds a positive value.
 */
#include "Platform/CProcessorCount.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace tal {

int countProcessors() noexcept {
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        if (const int count = CPU_COUNT(&allowed); count > 0)
            return count;
    }
    // hardware_concurrency may report 0 when it cannot tell, so max keeps the result at 1 or more.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

namespace {
const int gCountedProcessors = countProcessors();
std::atomic<int> gForcedProcessors{0};
} // namespace

int processorCount() noexcept {
    const int forced = gForcedProcessors.load(std::memory_order_relaxed);
    return forced > 0 ? forced : gCountedProcessors;
}

void setProcessorCountForTests(int count) noexcept { gForcedProcessors.store(std::max(count, 0), std::memory_order_relaxed); }

} // namespace tal
