#pragma once

#include "Core/CArray.h"
#include "Core/CPoolAllocated.h"
#include "Platform/CLockFreeStack.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tal {

class CAudioBlockPool;

// The header in front of the samples of every audio block. The samples start 4 bytes after the
// end of the use count, so the raw allocation pointer lies 32 bytes before the first sample.
struct CAudioBlockHeader {
    void* rawAllocation = nullptr;        // what is freed when the block leaves its pool
    CAudioBlockPool* pool = nullptr;      // the table (pool row) the block returns to
    std::int32_t listIndex = 0;           // 0..127 small size class, 128 large
    std::int32_t capacity = 0;            // usable bytes of the sample area
    std::int32_t useCount = 0;            // number of holders
    std::int32_t padding = 0;
};
static_assert(sizeof(CAudioBlockHeader) == 32);

// The per-instance pool of reference-counted audio blocks (buffers of 64-bit samples). A block is
// handled by the address of its first sample; it goes back onto a last-in first-out free list of
// its table when its last holder releases it, so that steady block processing never calls the
// general allocator.
//
// A pool is one table of free lists (row 0, the table the instance's processes allocate from) and
// may hold further rows, each a table of its own made on request (getRow); a block returns to the
// table it came from.
//
// Owned by the plug-in shell (one per instance), destroyed after every process, module and delay
// line of the instance; it owns its rows. One thread at a time uses a pool and its blocks (normally
// the audio thread); nothing here locks. The one exception is offerFree: another thread (the main
// thread preparing processes while the audio thread runs the graph) hands blocks over through a
// lock-free list that the pool's user takes in when a free list runs dry. Whoever stores a block it did not allocate adds a use
// (addUse), whoever drops one releases a use (releaseBlock); a block with use count 1 may be
// written in place.
class CAudioBlockPool : public CPoolAllocated {
public:
    static constexpr int kListCount = 129;          // 128 small lists of 512-byte granules, 1 large
    static constexpr int kLargeList = 128;
    static constexpr int kGranuleBytes = 512;
    static constexpr int kLargestSmallBytes = 65536;
    static constexpr int kHeaderBytes = 48;         // extra bytes of each raw allocation

    CAudioBlockPool() = default;                    // allocates nothing
    CAudioBlockPool(const CAudioBlockPool&) = delete;
    CAudioBlockPool& operator=(const CAudioBlockPool&) = delete;
    // Frees every block on the free lists of every row, the last row first, then the rows.
    ~CAudioBlockPool();

    // --- rows: main thread, while no block is processed ---
    // The table of a row (row >= 0), made (empty) when the row has none yet: row 0 is this pool
    // itself, every other row a table the pool owns. Valid until the pool is reset or destroyed.
    CAudioBlockPool* getRow(int row);
    // The rows the pool knows of: 1 + the highest row asked for (0 before the first getRow).
    int rowCount() const noexcept { return mRows.count(); }
    // Back to the state of a new pool: the blocks on every free list are freed, the rows other than
    // row 0 destroyed. Blocks still held return to this pool's lists when they are released.
    void reset() noexcept;

    // --- audio thread ---
    // A block of at least `bytes` bytes (a request below 1 counts as 1) with use count 1; its
    // samples hold whatever its previous user left. Raw blocks come from the size-class allocator
    // (which aborts the process when the system has no memory).
    double* allocBlock(int bytes) noexcept;
    // Main thread, while no block is processed: makes blocks of `bytes` until the list serving
    // them holds at least count free ones. A request whose own list is empty is served from the
    // nearest larger small list that has a free block, so blocks reserved at the largest
    // sub-block size serve every shorter one.
    void reserve(int bytes, int count);
    // Main thread, while no block is processed: makes count more free blocks of `bytes` (for parts of
    // the graph that may take them later, on top of what reserve keeps for the block flow).
    void addFree(int bytes, int count);
    // Any thread, also while another one processes blocks of this pool: makes count free blocks of
    // `bytes` and hands them over; the pool's user takes them in before it makes a block itself.
    void offerFree(int bytes, int count);
    // Blocks made from the allocator since the pool was made (tests and diagnostics).
    std::int64_t madeBlocks() const noexcept { return mMade.load(std::memory_order_relaxed); }
    // Drops one use; the last use returns the block to its pool's free list.
    static void releaseBlock(double* block) noexcept;
    static void addUse(double* block) noexcept { header(block)->useCount++; }

    // --- queries ---
    static CAudioBlockHeader* header(double* block) noexcept {
        return reinterpret_cast<CAudioBlockHeader*>(reinterpret_cast<std::byte*>(block) - sizeof(CAudioBlockHeader));
    }
    static int useCount(double* block) noexcept { return header(block)->useCount; }
    static int capacity(double* block) noexcept { return header(block)->capacity; }
    static int listIndex(double* block) noexcept { return header(block)->listIndex; }
    // The first free block of a list, null when the list is empty.
    double* firstFree(int list) const noexcept { return mHeads[list]; }

private:
    double* makeBlock(int listIndex, int capacity) noexcept;
    // count new free blocks of `bytes`, linked from the one returned (null for none) to last.
    double* makeChain(int bytes, int count, double*& last) noexcept;
    void freeBlocks() noexcept;
    // Moves the offered blocks onto their free lists; whether there were any.
    bool takeOffered() noexcept;

    double* mHeads[kListCount] = {};
    // Blocks offered by another thread, linked through their first 8 bytes.
    CLockFreeStack mOffered;
    std::atomic<std::int64_t> mMade{0};   // offerFree makes blocks on another thread
    CArray<CAudioBlockPool*> mRows;   // row 0 is this pool; the others are owned (null until asked)
};

} // namespace tal
