#include "Audio/Viz/CFFTPlanCache.h"

#include "Audio/Viz/CAnalysisPreparer.h"
#include "Audio/Viz/CFFTSplitTransform.h"
#include "Core/CMemPool.h"
#include "Platform/CLockFreeStack.h"
#include "fft/FftDispatch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace tal {

namespace {

// Flag 8: the forward transform is not scaled; the analyser's windows carry the scale.
constexpr std::int32_t kNoScaling = 8;

static_assert(offsetof(CFFTPlan, next) == 0, "the free lists link plans through their first word");

// The free plans of one order and kind. A plan record comes from the size-class allocator, whose
// memory stays mapped, as the lock-free stack needs.
struct CPlanList {
    CLockFreeStack plans;
    std::atomic<int> count{0};   // plans on the stack (diagnostics)

    CFFTPlan* pop() noexcept {
        auto* plan = static_cast<CFFTPlan*>(plans.pop());
        if (plan != nullptr) {
            count.fetch_sub(1, std::memory_order_relaxed);
            plan->next = nullptr;
        }
        return plan;
    }
    void push(CFFTPlan* plan) noexcept {
        count.fetch_add(1, std::memory_order_relaxed);
        plans.push(plan);
    }
};

struct CPlanCache {
    CPlanList display[kFFTPlanMaxOrder + 1];
    CPlanList analysis[kFFTPlanMaxOrder + 1];
    std::atomic<int> requested[kFFTPlanMaxOrder + 1] = {};   // analysers waiting for a plan of the order
    std::atomic<int> stock[kFFTPlanMaxOrder + 1] = {};       // plans asked to wait for analysers about to start
};

CPlanCache& planCache() {
    static CPlanCache cache;
    return cache;
}

bool isOrder(std::int32_t order) noexcept { return order >= 0 && order <= kFFTPlanMaxOrder; }

// A block of the size-class allocator, every byte written (zero), so that no holder of the plan
// meets an unmapped page of it: fresh large blocks come straight from the system, untouched.
std::uint8_t* allocBytes(std::int64_t bytes) {
    if (bytes <= 0)
        return nullptr;
    auto* block = static_cast<std::uint8_t*>(poolAlloc(std::uint64_t(bytes)));
    std::memset(block, 0, std::size_t(bytes));
    return block;
}

void freeBytes(void* block) noexcept {
    if (block != nullptr)
        poolFree(block);
}


// Doubles of array k of an analysis plan of N points, rounded up to whole 64-byte lines.
std::int64_t arrayStride(std::int32_t size, int k) noexcept {
    const std::int64_t count = k < 2 ? std::int64_t(size) : std::int64_t(size) / 2 + 1;
    return (count + 7) & ~std::int64_t(7);
}

} // namespace

void destroyFFTPlan(CFFTPlan* plan) noexcept {
    if (plan->partPlan != nullptr)
        destroyFFTPlan(plan->partPlan);
    freeBytes(plan->twiddles);
    freeBytes(plan->splitMemory);
    freeBytes(plan->analysisMemory);
    freeBytes(plan->workMemory);
    freeBytes(plan->specMemory);
    delete plan;
}

void addFFTSplitParts(CFFTPlan* plan) {
    plan->partPlan = new CFFTPlan;
    initFFTPlan(plan->partPlan, kFFTSplitPartOrder);
    const std::int64_t quarter = plan->size / 4;
    plan->twiddles = reinterpret_cast<double*>(allocBytes((quarter + 1) * 2 * std::int64_t(sizeof(double))));
    const double step = 6.283185307179586 / double(plan->size);
    for (std::int64_t k = 0; k <= quarter; ++k) {
        // cos and sin of the smaller angle each: k and N/4 - k give the same pair, swapped.
        const std::int64_t low = std::min(k, quarter - k);
        const double c = std::cos(step * double(low)), s = std::sin(step * double(low));
        plan->twiddles[2 * k] = low == k ? c : s;
        plan->twiddles[2 * k + 1] = -(low == k ? s : c);
    }
    plan->splitMemory = reinterpret_cast<double*>(allocBytes(std::int64_t(plan->size) * std::int64_t(sizeof(double))));
}

namespace {

// Runs the plan's transforms once, whole and in parts, on its zeroed FFT buffer (which stays
// zero): the code of this order's transforms is then mapped before the audio thread first runs
// it, where fetching it would fault.
void rehearseAnalysisPlan(CFFTPlan* plan) noexcept {
    if (plan->spec == nullptr)
        return;
    double* buffer = fftAnalysisArray(plan, 0);
    realFFTForward(buffer, buffer, plan->spec, plan->workMemory);
    if (plan->partPlan == nullptr || plan->partPlan->spec == nullptr)
        return;
    CFFTSplitTransform split;
    split.start(*plan, buffer);
    while (split.stepsLeft() > 0)
        split.step();
}

CFFTPlan* makeAnalysisPlan(std::int32_t order) {
    auto* plan = new CFFTPlan;
    initFFTPlan(plan, order);
    std::int64_t doubles = 0;
    for (int k = 0; k < kFFTAnalysisArrays; ++k)
        doubles += arrayStride(plan->size, k);
    plan->analysisMemory = reinterpret_cast<double*>(allocBytes(doubles * std::int64_t(sizeof(double))));
    if (order >= kFFTSplitFromOrder)
        addFFTSplitParts(plan);
    rehearseAnalysisPlan(plan);
    return plan;
}

} // namespace

double* fftAnalysisArray(const CFFTPlan* plan, int k) noexcept {
    double* array = plan->analysisMemory;
    for (int i = 0; i < k; ++i)
        array += arrayStride(plan->size, i);
    return array;
}

void initFFTPlan(CFFTPlan* plan, std::int32_t order) {
    plan->order = order;
    plan->size = std::int32_t(1) << order;
    plan->inverseSize = 1.0 / double(plan->size);
    plan->spec = nullptr;
    plan->specMemory = nullptr;
    plan->workMemory = nullptr;
    std::int32_t specSize = 0;
    std::int32_t initSize = 0;
    std::int32_t workSize = 0;
    if (realFFTGetSize(order, kNoScaling, 1, &specSize, &initSize, &workSize) != 0)
        return;
    // Scratch for the initialisation only: not kept, so not written beforehand.
    auto* initBuffer = initSize > 0 ? static_cast<std::uint8_t*>(poolAlloc(std::uint64_t(initSize))) : nullptr;
    plan->specMemory = allocBytes(specSize);
    plan->workMemory = allocBytes(workSize);
    RealFFTSpec* spec = nullptr;
    if (realFFTInit(&spec, order, kNoScaling, 1, plan->specMemory, initBuffer) == 0)
        plan->spec = spec;
    freeBytes(initBuffer);
}

CFFTPlan* acquireFFTPlan(std::int32_t order) {
    if (!isOrder(order))
        return nullptr;
    if (CFFTPlan* plan = planCache().display[order].pop())
        return plan;
    auto* plan = new CFFTPlan;
    initFFTPlan(plan, order);
    return plan;
}

CFFTPlan* acquireFFTAnalysisPlan(std::int32_t order) {
    if (!isOrder(order))
        return nullptr;
    if (CFFTPlan* plan = planCache().analysis[order].pop())
        return plan;
    return poolRealtimeThread ? nullptr : makeAnalysisPlan(order);
}

void requestFFTAnalysisPlan(std::int32_t order) noexcept {
    if (isOrder(order))
        planCache().requested[order].fetch_add(1, std::memory_order_release);
}

void withdrawFFTAnalysisPlanRequest(std::int32_t order) noexcept {
    if (!isOrder(order))
        return;
    std::atomic<int>& requested = planCache().requested[order];
    int seen = requested.load(std::memory_order_relaxed);
    while (seen > 0 && !requested.compare_exchange_weak(seen, seen - 1, std::memory_order_relaxed)) {
    }
}

int prepareFFTAnalysisPlans() {
    CPlanCache& cache = planCache();
    int made = 0;
    for (std::int32_t order = 0; order <= kFFTPlanMaxOrder; ++order) {
        // As many free plans as analysers wait: one that another holder took in the meantime is
        // made again at the next call, and a plan made for a request withdrawn since waits for the
        // next holder of its order.
        CPlanList& list = cache.analysis[order];
        const int stock = cache.stock[order].exchange(0, std::memory_order_acquire);
        while (list.count.load(std::memory_order_relaxed) <
               std::max(stock, cache.requested[order].load(std::memory_order_acquire))) {
            list.push(makeAnalysisPlan(order));
            ++made;
        }
    }
    return made;
}

bool isFFTAnalysisPlanWanted() noexcept {
    CPlanCache& cache = planCache();
    for (std::int32_t order = 0; order <= kFFTPlanMaxOrder; ++order) {
        const int free = cache.analysis[order].count.load(std::memory_order_relaxed);
        if (free < cache.requested[order].load(std::memory_order_acquire) ||
            free < cache.stock[order].load(std::memory_order_acquire))
            return true;
    }
    return false;
}

void requestFFTAnalysisPlanStock(std::int32_t order, int count) noexcept {
    if (!isOrder(order) || count <= 0)
        return;
    std::atomic<int>& stock = planCache().stock[order];
    int seen = stock.load(std::memory_order_relaxed);
    while (seen < count && !stock.compare_exchange_weak(seen, count, std::memory_order_release)) {
    }
}

void releaseFFTPlan(CFFTPlan* plan) noexcept {
    if (plan == nullptr)
        return;
    CPlanCache& cache = planCache();
    (plan->analysisMemory != nullptr ? cache.analysis : cache.display)[plan->order].push(plan);
}

void releaseFFTPlanCache() noexcept {
    CAnalysisPreparer::stop();
    CPlanCache& cache = planCache();
    for (std::int32_t order = 0; order <= kFFTPlanMaxOrder; ++order) {
        cache.requested[order].store(0, std::memory_order_relaxed);
        cache.stock[order].store(0, std::memory_order_relaxed);
        for (CPlanList* list : {&cache.display[order], &cache.analysis[order]})
            while (CFFTPlan* plan = list->pop())
                destroyFFTPlan(plan);
    }
}

int cachedFFTPlanCount(std::int32_t order) noexcept {
    if (!isOrder(order))
        return 0;
    CPlanCache& cache = planCache();
    return cache.display[order].count.load(std::memory_order_relaxed) +
           cache.analysis[order].count.load(std::memory_order_relaxed);
}

int requestedFFTAnalysisPlanCount(std::int32_t order) noexcept {
    return isOrder(order) ? planCache().requested[order].load(std::memory_order_relaxed) : 0;
}

} // namespace tal
