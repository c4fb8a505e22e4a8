#include "Core/CMemPool.h"

#include "Core/Log.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace tal {

// Dormant blocks of a class: count blocks from first on, stride apart, whose pages went back to the
// system. Nodes come from the system heap, off the real-time threads only.
struct CPoolDormantRun {
    unsigned char* first = nullptr;
    std::uint64_t count = 0;
    CPoolDormantRun* next = nullptr;
};

CMemPool memPools[kPoolClassCount];
constinit thread_local CPoolThreadCache* poolThreadCachePtr __attribute__((tls_model("initial-exec"))) = nullptr;
constinit thread_local bool poolRealtimeThread __attribute__((tls_model("initial-exec"))) = false;

namespace {

std::atomic<bool> gSystemHeapFails{false};
std::atomic<bool> gSparesWanted{true};

void* systemAlloc(std::uint64_t bytes) {
    void* m = gSystemHeapFails.load(std::memory_order_relaxed) ? nullptr : std::malloc(bytes);
    if (m == nullptr)
        poolAllocationFailed(bytes);
    return m;
}

std::uintptr_t alignDown16(std::uintptr_t a) noexcept { return a & ~std::uintptr_t(15); }

unsigned char* tagOf(const void* block) noexcept {
    return const_cast<unsigned char*>(static_cast<const unsigned char*>(block)) - 1;
}

std::uint64_t largeLength(const void* block) noexcept {
    std::uint64_t n;
    std::memcpy(&n, static_cast<const unsigned char*>(block) - 9, sizeof n);
    return n;
}

std::uintptr_t pageSize() noexcept {
    static const std::uintptr_t page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? std::uintptr_t(size) : std::uintptr_t(4096);
    }();
    return page;
}

// Large blocks from this size on are mapped from the system and unmapped when freed. The system
// heap would keep such a block's memory once it is freed; and glibc, when a block it mapped itself
// is freed, raises the size from which it maps and the free top it keeps, for the whole process.
// Their pages are made in the mapping call rather than faulted in one by one: the blocks this
// size (unpacked image sets) are written whole at once, and one call costs about half the faults.
constexpr std::uint64_t kMappedBlockBytes = std::uint64_t(2) << 20;
// A mapped block starts this far into its mapping; its byte at -10, which a heap block uses for its
// offset from the start of the system block (0 to 15), holds the mark.
constexpr std::uint64_t kMappedHeader = 32;
constexpr unsigned char kMappedMark = 0xff;

std::uint64_t mappedLength(std::uint64_t n) noexcept { return (n + kMappedHeader + pageSize() - 1) & ~(pageSize() - 1); }

void* mappedAlloc(std::uint64_t n) {
    const std::uint64_t length = mappedLength(n);
    void* m = gSystemHeapFails.load(std::memory_order_relaxed)
                  ? MAP_FAILED
                  : mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (m == MAP_FAILED)
        poolAllocationFailed(length);
    unsigned char* p = static_cast<unsigned char*>(m) + kMappedHeader;
    p[-1] = kLargeBlockTag;
    std::memcpy(p - 9, &n, sizeof n);
    p[-10] = kMappedMark;
    return p;
}

int cacheLimit(unsigned tag) noexcept {
    const unsigned limit = 16384 / ((tag + 1) * 16);
    return int(limit < 4 ? 4 : limit > 64 ? 64 : limit);
}

// Moves the newest `count` blocks of a class's cache to the class's free list in one swap.
void spillCache(CPoolThreadCache& cache, unsigned tag, int count) noexcept {
    void* first = cache.top[tag];
    void* last = first;
    for (int i = 1; i < count; ++i)
        last = *static_cast<void**>(last);
    cache.top[tag] = *static_cast<void**>(last);
    cache.count[tag] = std::uint8_t(cache.count[tag] - count);
    memPools[tag].freeList.pushChain(first, last);
}

// Returns the thread's cached blocks when the thread ends; later frees on this thread (from
// destructors that run after this one) go straight to the free lists. The flush is a thread-key
// destructor rather than a thread_local object's: glibc keeps a module mapped after dlclose while
// any thread holds a thread_local destructor of it, whereas the key is deleted when the module
// unloads, after which no thread calls into it at its exit.
// The caches of the table and whether a thread holds each; a thread ending gives its entry back.
constexpr int kCacheTableSize = 256;
CPoolThreadCache gCacheTable[kCacheTableSize];
std::atomic<bool> gCacheTaken[kCacheTableSize];
// What an ended thread's later frees see: closed, and empty for its allocations.
constinit CPoolThreadCache gClosedCache{{}, {}, true, true};

void flushAtThreadExit(void*) noexcept {
    CPoolThreadCache* cache = poolThreadCachePtr;
    if (cache == nullptr || cache == &gClosedCache)
        return;
    poolFlushThreadCache();
    poolThreadCachePtr = &gClosedCache;
    const std::ptrdiff_t index = cache - gCacheTable;
    if (index >= 0 && index < kCacheTableSize) {
        gCacheTaken[index].store(false, std::memory_order_release);
    } else {
        std::free(cache);
    }
}

struct CacheFlushKey {
    pthread_key_t key{};
    bool made = pthread_key_create(&key, &flushAtThreadExit) == 0;
    ~CacheFlushKey() {
        if (made)
            pthread_key_delete(key);
        made = false;
    }
};

void armCache(CPoolThreadCache& cache) noexcept {
    static CacheFlushKey flushKey;
    cache.armed = true;
    if (flushKey.made)
        pthread_setspecific(flushKey.key, &cache);   // any non-null value: the destructor runs
}

// A chunk keeps its block count behind its link (bytes 8 to 11, in front of the first block's tag),
// for giving its free pages back.
void setChunkBlocks(void* chunk, std::uint64_t count) noexcept {
    const std::uint32_t n = std::uint32_t(count);
    std::memcpy(static_cast<unsigned char*>(chunk) + 8, &n, sizeof n);
}

std::uint64_t chunkBlocks(const void* chunk) noexcept {
    std::uint32_t n = 0;
    std::memcpy(&n, static_cast<const unsigned char*>(chunk) + 8, sizeof n);
    return n;
}

unsigned char* firstBlockOf(void* chunk) noexcept {
    return reinterpret_cast<unsigned char*>(alignDown16(reinterpret_cast<std::uintptr_t>(chunk) + 25));
}

// Tags count blocks from first on; the first goes to the caller, the others on the free list as one
// chain, the highest address on top. The blocks of a dormant run were free blocks: the first is
// made usable again under AddressSanitizer, as an allocation from the free list is.
void* carveBlocks(CMemPool* pool, unsigned char* first, std::uint64_t count) noexcept {
    const std::uint64_t blockSize = (std::uint64_t(pool->classIndex) + 1) * 16;
    first[-1] = pool->classIndex;
    poolUnpoison(first, blockSize);
    unsigned char* below = nullptr;
    for (std::uint64_t k = 1; k < count; ++k) {
        unsigned char* block = first + k * pool->stride;
        block[-1] = pool->classIndex;
        std::memcpy(block, &below, sizeof below);
        poolPoisonFree(block, blockSize);
        below = block;
    }
    if (count > 1)
        pool->freeList.pushChain(first + (count - 1) * pool->stride, first + pool->stride);
    return first;
}

// Takes a block from the free list, polling it while another thread holds the refill lock.
void* popOrLock(CMemPool* pool) noexcept {
    int spins = 0;
    while (!pool->lock.tryLock()) {
        if (void* block = pool->freeList.pop())
            return block;
        if (++spins == 64) {
            sched_yield();
            spins = 0;
        }
    }
    return nullptr;
}

} // namespace

void initMemPool(CMemPool* pool, std::uint64_t blockSize, std::uint8_t classIndex) noexcept {
    pool->classIndex = classIndex;
    pool->chunkBlocks = 4;
    const std::uint64_t rounded = blockSize & ~std::uint64_t(15);
    pool->stride = (rounded > 16 ? rounded : 16) + 16;
    pool->maxChunkBlocks = pool->stride < 256 ? 512 : pool->stride < 512 ? 256 : pool->stride < 1024 ? 64 : 48;
}

void* poolAllocRefill(CMemPool* pool) {
    if (void* block = popOrLock(pool)) {
        poolUnpoison(block, poolBlockSize(block));
        return block;
    }
    if (pool->stride == 0) {   // a record of the global table on its first refill
        const std::uint64_t classIndex = std::uint64_t(pool - memPools);
        initMemPool(pool, (classIndex + 1) * 16, std::uint8_t(classIndex));
    }
    if (pool->dormant != nullptr && !poolRealtimeThread) {
        // Blocks whose pages went back to the system serve before a new chunk is taken.
        CPoolDormantRun* run = pool->dormant;
        pool->dormant = run->next;
        void* block = carveBlocks(pool, run->first, run->count);
        std::free(run);
        pool->lock.unlock();
        return block;
    }
    std::uint64_t count = pool->chunkBlocks;
    void* chunk = nullptr;
    if (poolRealtimeThread) {
        chunk = pool->spareChunk.exchange(nullptr, std::memory_order_acquire);
        if (chunk != nullptr) {
            std::memcpy(&count, chunk, sizeof count);
            gSparesWanted.store(true, std::memory_order_relaxed);
        }
    }
    if (chunk == nullptr)
        chunk = gSystemHeapFails.load(std::memory_order_relaxed) ? nullptr : std::malloc(pool->stride * count + 24);
    if (chunk == nullptr) {
        pool->lock.unlock();
        poolAllocationFailed(pool->stride * count + 24);
    }
    std::memcpy(chunk, &pool->chunks, sizeof(void*));
    setChunkBlocks(chunk, count);
    pool->chunks = chunk;
    void* block = carveBlocks(pool, firstBlockOf(chunk), count);
    if (pool->chunkBlocks < pool->maxChunkBlocks)
        pool->chunkBlocks += pool->chunkBlocks * 10 / 16;
    pool->lock.unlock();
    return block;
}

namespace {
// A spare serves a burst of new objects of one size, such as the modules of every band switched on
// in one block.
constexpr std::uint64_t kMinSpareBlocks = 24;
} // namespace

bool poolSparesWanted() noexcept { return gSparesWanted.load(std::memory_order_relaxed); }

void poolPrepareSpares(bool force, std::uint64_t minBytes) {
    if (!gSparesWanted.exchange(false, std::memory_order_relaxed) && !force)
        return;
    for (CMemPool& pool : memPools) {
        if (pool.spareChunk.load(std::memory_order_relaxed) != nullptr)
            continue;
        std::uint64_t stride = 0, count = 0;
        {
            CSpinLockGuard guard(pool.lock);
            stride = pool.stride;
            count = pool.chunkBlocks;
        }
        if (stride == 0)
            continue;   // a class nobody has used
        count = std::max({count, (minBytes + stride - 1) / stride, kMinSpareBlocks});
        void* chunk = systemAlloc(stride * count + 24);
        std::memcpy(chunk, &count, sizeof count);
        void* expected = nullptr;
        if (!pool.spareChunk.compare_exchange_strong(expected, chunk, std::memory_order_release))
            std::free(chunk);
    }
}

void* largeAlloc(std::uint64_t n) {
    if (n > UINT64_MAX - 25)
        poolAllocationFailed(n);
    if (n >= kMappedBlockBytes)
        return mappedAlloc(n);
    unsigned char* m = static_cast<unsigned char*>(systemAlloc(n + 25));
    for (unsigned char i = 0; i < 16; ++i)
        m[i] = i;
    unsigned char* p = reinterpret_cast<unsigned char*>(alignDown16(reinterpret_cast<std::uintptr_t>(m) + 25));
    p[-1] = kLargeBlockTag;
    std::memcpy(p - 9, &n, sizeof n);
    return p;
}

void poolFree(void* block) noexcept {
    const unsigned char tag = *tagOf(block);
    if (tag != kLargeBlockTag) {
        poolPoisonFree(block, (std::uint64_t(tag) + 1) * 16);
        CPoolThreadCache& cache = poolThreadCache();
        if (cache.closed) {
            memPools[tag].freeList.push(block);
            return;
        }
        if (!cache.armed)
            armCache(cache);
        const int limit = cacheLimit(tag);
        if (cache.count[tag] >= limit)
            spillCache(cache, tag, limit / 2);
        *static_cast<void**>(block) = cache.top[tag];
        cache.top[tag] = block;
        ++cache.count[tag];
        return;
    }
    unsigned char* p = static_cast<unsigned char*>(block);
    if (p[-10] == kMappedMark) {
        munmap(p - kMappedHeader, mappedLength(largeLength(block)));
        return;
    }
    std::free(p - 10 - p[-10]);
}

std::uint64_t poolBlockSize(const void* block) noexcept {
    const unsigned char tag = *tagOf(block);
    return tag == kLargeBlockTag ? largeLength(block) : (std::uint64_t(tag) + 1) * 16;
}

void* poolRealloc(void* block, std::uint64_t n) {
    if (block == nullptr)
        return poolAlloc(n);
    const std::uint64_t old = poolBlockSize(block);
    if (old == n)
        return block;
    void* fresh = poolAlloc(n);
    std::memcpy(fresh, block, old < n ? old : n);
    poolFree(block);
    return fresh;
}

void releaseMemPool(CMemPool* pool) noexcept {
    void* chunk = pool->chunks;
    while (chunk != nullptr) {
        void* next;
        std::memcpy(&next, chunk, sizeof next);
        std::free(chunk);
        chunk = next;
    }
    pool->chunks = nullptr;
    std::free(pool->spareChunk.exchange(nullptr));
    while (CPoolDormantRun* run = pool->dormant) {
        pool->dormant = run->next;
        std::free(run);
    }
}

std::uint64_t poolReleaseFreePages(CMemPool* pool) {
    const std::uintptr_t page = pageSize();
    CSpinLockGuard guard(pool->lock);
    const std::uint64_t stride = pool->stride;
    if (stride == 0)
        return 0;   // a class nobody has used
    // Every free block of the class: the free list's and the dormant ones (runs may grow together).
    std::vector<unsigned char*> blocks;
    for (void* b = pool->freeList.takeAll(); b != nullptr;) {
        blocks.push_back(static_cast<unsigned char*>(b));
        std::memcpy(&b, b, sizeof b);
    }
    while (CPoolDormantRun* run = pool->dormant) {
        pool->dormant = run->next;
        for (std::uint64_t k = 0; k < run->count; ++k)
            blocks.push_back(run->first + k * stride);
        std::free(run);
    }
    std::sort(blocks.begin(), blocks.end());
    std::vector<unsigned char*> chunks;
    for (void* c = pool->chunks; c != nullptr; std::memcpy(&c, c, sizeof c))
        chunks.push_back(static_cast<unsigned char*>(c));
    std::sort(chunks.begin(), chunks.end());

    const std::uint64_t blockSize = (std::uint64_t(pool->classIndex) + 1) * 16;
    void* keptTop = nullptr;
    void* keptBottom = nullptr;
    const auto keep = [&](unsigned char* block) {
        std::memcpy(block, &keptTop, sizeof keptTop);
        poolPoisonFree(block, blockSize);
        keptTop = block;
        if (keptBottom == nullptr)
            keptBottom = block;
    };
    std::uint64_t released = 0;
    std::size_t i = 0;
    for (unsigned char* chunk : chunks) {
        unsigned char* first = firstBlockOf(chunk);
        unsigned char* end = first + chunkBlocks(chunk) * stride;
        for (; i < blocks.size() && blocks[i] < first; ++i)
            keep(blocks[i]);
        while (i < blocks.size() && blocks[i] < end) {
            std::size_t j = i;
            while (j + 1 < blocks.size() && blocks[j + 1] < end && blocks[j + 1] == blocks[j] + stride)
                ++j;
            // The pages from the run's first block up to the next block's tag byte, which stays.
            const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(blocks[i]) + page - 1) & ~(page - 1);
            const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(blocks[j] + stride - 1)) & ~(page - 1);
            if (to > from && madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0) {
                released += to - from;
                auto* run = static_cast<CPoolDormantRun*>(std::malloc(sizeof(CPoolDormantRun)));
                if (run == nullptr)
                    poolAllocationFailed(sizeof(CPoolDormantRun));
                *run = CPoolDormantRun{blocks[i], std::uint64_t(j - i + 1), pool->dormant};
                pool->dormant = run;
            } else {
                for (std::size_t k = i; k <= j; ++k)
                    keep(blocks[k]);
            }
            i = j + 1;
        }
    }
    for (; i < blocks.size(); ++i)
        keep(blocks[i]);
    if (keptTop != nullptr)
        pool->freeList.pushChain(keptTop, keptBottom);
    return released;
}

std::uint64_t poolReleaseFreeMemory() {
    poolFlushThreadCache();
    std::uint64_t released = 0;
    for (CMemPool& pool : memPools) {
        released += poolReleaseFreePages(&pool);
        std::free(pool.spareChunk.exchange(nullptr, std::memory_order_acquire));
    }
    gSparesWanted.store(true, std::memory_order_relaxed);
    malloc_trim(0);
    return released;
}

void poolAllocationFailed(std::uint64_t bytes) noexcept {
    char text[160];
    std::snprintf(text, sizeof text, "Out of memory: the system heap refused %" PRIu64 " bytes; aborting.", bytes);
    // Standard error first: the log is silent in the shipped configuration.
    const std::size_t length = std::strlen(text);
    if (::write(STDERR_FILENO, text, length) >= 0)
        (void)!::write(STDERR_FILENO, "\n", 1);
    writeLog(text, true);
    std::abort();
}

CPoolThreadCache* poolAttachThreadCache() noexcept {
    CPoolThreadCache* cache = nullptr;
    for (int i = 0; i < kCacheTableSize && cache == nullptr; ++i)
        if (!gCacheTaken[i].load(std::memory_order_relaxed) && !gCacheTaken[i].exchange(true, std::memory_order_acquire))
            cache = &gCacheTable[i];
    if (cache == nullptr) {
        cache = static_cast<CPoolThreadCache*>(std::calloc(1, sizeof(CPoolThreadCache)));
        if (cache == nullptr)
            poolAllocationFailed(sizeof(CPoolThreadCache));
    }
    *cache = CPoolThreadCache{};   // a returned entry is empty already; a fresh one is zero
    poolThreadCachePtr = cache;
    armCache(*cache);              // the entry goes back when the thread ends
    return cache;
}

void poolFlushThreadCache() noexcept {
    CPoolThreadCache& cache = poolThreadCache();
    for (unsigned tag = 0; tag < kPoolClassCount; ++tag)
        if (cache.count[tag] > 0)
            spillCache(cache, tag, cache.count[tag]);
}

void setSystemHeapFailsForTesting(bool fails) noexcept { gSystemHeapFails.store(fails, std::memory_order_relaxed); }

} // namespace tal
