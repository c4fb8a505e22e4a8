// The owner's push of a frame into an export slot, alone and beside an importer that reads the
// slot's queue without pause (its reads hold the slot's lock and allocate under it): the mean and
// the longest push, and the share of pushes that found the lock taken and left their frame with
// the caller (the collector parks it for a later frame or block). The reference beside the same
// reader waits for the lock before it pushes, as a push that locks the slot does.
#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Audio/Viz/CAudioVizSlotManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

using namespace tal;

// Argument: 0 alone, 1 beside the reading importer, 2 beside it waiting for the lock (reference).
void BM_ExportSlotPush(benchmark::State& state) {
    // One frame pushed again and again: its uses never run out, so no push deletes it.
    CAudioVizDataMeter frame;
    frame.useCount = INT32_MAX / 2;
    CAudioVizSlotManager manager;
    const CString name("plugin.modMain.modSpectrum");
    manager.claimSlot(0, 1);
    manager.addRequest(0, name);
    std::atomic<bool> stop{false};
    std::thread reader;
    if (state.range(0) != 0) {
        reader = std::thread([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                CArray<CAudioVizData*> frames;
                manager.readQueue(0, name, 2, frames);
                manager.releaseFrames(0, frames);
            }
        });
    }
    std::int64_t taken = 0, pushes = 0;
    std::chrono::nanoseconds longest{0};
    double time = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bool pushed = false;
        if (state.range(0) == 2) {
            std::lock_guard<CRecursiveMutex> waited(manager.dataLock(0));
            pushed = manager.pushFrame(0, name, &frame, 2, time);
        } else {
            pushed = manager.pushFrame(0, name, &frame, 2, time);
        }
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        taken += pushed ? 0 : 1;
        ++pushes;
        time += 0.001;
        if (pushes % 64 == 0)
            manager.pruneQueues(0, time);
    }
    stop.store(true);
    if (reader.joinable())
        reader.join();
    manager.releaseSlot(0, 1);
    state.counters["longest_us"] = double(longest.count()) * 1e-3;
    state.counters["taken_share"] = pushes > 0 ? double(taken) / double(pushes) : 0.0;
}
BENCHMARK(BM_ExportSlotPush)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();

} // namespace
