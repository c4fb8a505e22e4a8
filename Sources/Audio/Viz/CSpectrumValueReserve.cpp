#include "Audio/Viz/CSpectrumValueReserve.h"

#include "Core/CMemPool.h"
#include "Platform/CSpinLock.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace tal {

namespace {

// The free blocks of one order, linked through their first 8 bytes. A real-time thread only tries
// the lock: when the try fails, a block it gives back waits in `returned` and a change of the
// target in `targetDelta`, and the next holder of the lock takes them in.
struct COrderList {
    CSpinLock lock;
    void* free = nullptr;          // under lock
    std::int32_t freeCount = 0;    // under lock
    std::int32_t existing = 0;     // under lock
    std::int32_t target = 0;       // under lock
    std::int64_t allocated = 0;    // under lock
    std::atomic<void*> returned{nullptr};    // pushed by any thread, taken whole under lock
    std::atomic<std::int32_t> targetDelta{0};
    static_assert(std::atomic<void*>::is_always_lock_free && std::atomic<std::int32_t>::is_always_lock_free);
};

constexpr std::int32_t kOrders = CSpectrumValueReserve::kMaxOrder - CSpectrumValueReserve::kMinOrder + 1;
COrderList gLists[kOrders];

COrderList* listOf(std::int32_t order) noexcept {
    if (order < CSpectrumValueReserve::kMinOrder || order > CSpectrumValueReserve::kMaxOrder)
        return nullptr;
    return &gLists[order - CSpectrumValueReserve::kMinOrder];
}

void pushLocked(COrderList& list, void* block) noexcept;

// Holds an order's lock: off a real-time thread it waits for it, on one it only tries (held() is
// false when the try failed). Once held, what real-time threads left beside the lock is taken in.
class CListHold {
public:
    explicit CListHold(COrderList& list) noexcept : mList(list) {
        if (!poolRealtimeThread)
            list.lock.lock();
        else if (!list.lock.tryLock())
            return;
        mHeld = true;
        void* chain = list.returned.exchange(nullptr, std::memory_order_acquire);
        while (chain != nullptr) {
            void* next = nullptr;
            std::memcpy(&next, chain, sizeof(void*));
            pushLocked(list, chain);
            chain = next;
        }
        if (const std::int32_t delta = list.targetDelta.exchange(0, std::memory_order_relaxed))
            list.target = std::max(list.target + delta, 0);
    }
    ~CListHold() {
        if (mHeld)
            mList.lock.unlock();
    }
    CListHold(const CListHold&) = delete;
    CListHold& operator=(const CListHold&) = delete;
    bool held() const noexcept { return mHeld; }

private:
    COrderList& mList;
    bool mHeld = false;
};

// One counter of an order's list, read under its lock; 0 for an order outside the reserve (or on a
// real-time thread while another holds the lock).
template <class T>
T countOf(std::int32_t order, T COrderList::*counter) noexcept {
    COrderList* list = listOf(order);
    if (list == nullptr)
        return 0;
    CListHold hold(*list);
    return hold.held() ? list->*counter : T(0);
}

std::uint64_t blockBytes(std::int32_t order) noexcept {
    return CSpectrumValueReserve::kFrameBytes + ((std::uint64_t(1) << (order - 1)) + 1) * sizeof(double);
}

void* popLocked(COrderList& list) noexcept {
    void* block = list.free;
    if (block != nullptr) {
        std::memcpy(&list.free, block, sizeof(void*));
        --list.freeCount;
    }
    return block;
}

void pushLocked(COrderList& list, void* block) noexcept {
    std::memcpy(block, &list.free, sizeof(void*));
    list.free = block;
    ++list.freeCount;
}

// Takes free blocks off the list while more exist than the target asks for; returns them
// chained, to be freed after the lock.
void* takeSurplusLocked(COrderList& list) noexcept {
    void* surplus = nullptr;
    while (list.existing > list.target) {
        void* block = popLocked(list);
        if (block == nullptr)
            break;
        --list.existing;
        std::memcpy(block, &surplus, sizeof(void*));
        surplus = block;
    }
    return surplus;
}

void freeChain(void* chain) noexcept {
    while (chain != nullptr) {
        void* next = nullptr;
        std::memcpy(&next, chain, sizeof(void*));
        poolFree(chain);
        chain = next;
    }
}

// Allocates blocks until as many exist as the list's target asks for, or frees free blocks above
// it. Never on a real-time thread.
void settleList(COrderList& list, std::int32_t order) {
    std::int32_t missing = 0;
    void* surplus = nullptr;
    {
        CListHold hold(list);
        missing = list.target - list.existing;
        if (missing > 0)
            list.existing += missing;   // counted now, so a concurrent settle does not add them too
        else
            surplus = takeSurplusLocked(list);   // blocks that came back after the target fell
    }
    freeChain(surplus);
    // Allocate outside the lock: the audio threads of other instances may be taking blocks.
    for (std::int32_t i = 0; i < missing; ++i) {
        void* block = poolAlloc(blockBytes(order));
        std::memset(block, 0, blockBytes(order));   // mapped now, not when a frame first fills it
        CListHold hold(list);
        pushLocked(list, block);
        ++list.allocated;
    }
}

} // namespace

std::int32_t CSpectrumValueReserve::orderOfBins(std::int32_t bins) noexcept {
    for (std::int32_t order = kMinOrder; order <= kMaxOrder; ++order)
        if (bins == (std::int32_t(1) << (order - 1)) + 1)
            return order;
    return -1;
}

void CSpectrumValueReserve::reserve(std::int32_t order, std::int32_t count) {
    COrderList* list = listOf(order);
    if (list == nullptr || count <= 0)
        return;
    raiseTarget(order, count);
    if (!poolRealtimeThread)
        settleList(*list, order);
}

void CSpectrumValueReserve::unreserve(std::int32_t order, std::int32_t count) noexcept {
    COrderList* list = listOf(order);
    if (list == nullptr || count <= 0)
        return;
    {
        CListHold hold(*list);
        if (!hold.held()) {
            list->targetDelta.fetch_sub(count, std::memory_order_relaxed);
            return;
        }
        list->target = std::max(list->target - count, 0);
    }
    if (!poolRealtimeThread)
        settleList(*list, order);
}

void CSpectrumValueReserve::raiseTarget(std::int32_t order, std::int32_t count) noexcept {
    COrderList* list = listOf(order);
    if (list == nullptr || count <= 0)
        return;
    CListHold hold(*list);
    if (!hold.held()) {
        list->targetDelta.fetch_add(count, std::memory_order_relaxed);
        return;
    }
    list->target += count;
}

void CSpectrumValueReserve::settle() {
    for (std::int32_t order = kMinOrder; order <= kMaxOrder; ++order)
        settleList(*listOf(order), order);
}

bool CSpectrumValueReserve::isSettled() noexcept {
    for (COrderList& list : gLists) {
        CListHold hold(list);
        if (!hold.held() || list.existing < list.target || (list.existing > list.target && list.freeCount > 0))
            return false;
    }
    return true;
}

void* CSpectrumValueReserve::take(std::int32_t order) noexcept {
    COrderList* list = listOf(order);
    if (list == nullptr)
        return nullptr;
    CListHold hold(*list);
    return hold.held() ? popLocked(*list) : nullptr;   // a real-time taker finds the lock held: as if none were free
}

void CSpectrumValueReserve::give(std::int32_t order, void* block) noexcept {
    COrderList* list = listOf(order);
    if (list == nullptr || block == nullptr)
        return;
    CListHold hold(*list);
    if (hold.held()) {
        pushLocked(*list, block);
        return;
    }
    void* head = list->returned.load(std::memory_order_relaxed);
    do {
        std::memcpy(block, &head, sizeof(void*));
    } while (!list->returned.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_relaxed));
}

std::int32_t CSpectrumValueReserve::existingCount(std::int32_t order) noexcept {
    return countOf(order, &COrderList::existing);
}

std::int32_t CSpectrumValueReserve::freeCount(std::int32_t order) noexcept {
    return countOf(order, &COrderList::freeCount);
}

std::int64_t CSpectrumValueReserve::allocatedTotal(std::int32_t order) noexcept {
    return countOf(order, &COrderList::allocated);
}

} // namespace tal
