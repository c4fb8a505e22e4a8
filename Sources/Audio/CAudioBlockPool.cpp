/*
 * Carves audio blocks out of raw allocations, with a header placed just before the first sample,
 * and recycles them through last-in first-out free lists indexed by size class. A free block links
 * to the next one through its first 8 bytes. Blocks offered from another thread wait on a
 * lock-free stack until takeOffered splices them onto their lists. Each block's header names the
 * pool row it returns to, so releaseBlock needs no pool argument. Rows are further pools made and
 * owned by row 0.
 */
#include "Audio/CAudioBlockPool.h"

#include "Core/CMemPool.h"

#include <algorithm>
#include <cstring>

namespace tal {

namespace {

// memcpy reads the stored link without treating the double storage as a pointer object.
double* nextFree(double* block) noexcept {
    double* next = nullptr;
    std::memcpy(&next, block, sizeof(next));
    return next;
}

void setNextFree(double* block, double* next) noexcept { std::memcpy(block, &next, sizeof(next)); }

// The free list of blocks of `bytes` (at least 1).
int listFor(int bytes) noexcept {
    // Example: 1 to 512 bytes give list 0, 513 gives list 1, and 65536 gives list 127; anything
    // larger goes to the large list.
    return bytes <= CAudioBlockPool::kLargestSmallBytes ? (std::max(bytes, 1) - 1) / CAudioBlockPool::kGranuleBytes
                                                        : CAudioBlockPool::kLargeList;
}

} // namespace

CAudioBlockPool::~CAudioBlockPool() { reset(); }

void CAudioBlockPool::freeBlocks() noexcept {
    // Offered blocks are moved onto the lists first, so they are freed too.
    takeOffered();
    for (double*& head : mHeads) {
        while (head != nullptr) {
            double* block = head;
            head = nextFree(block);
            // The raw allocation goes back to the allocator, not the aligned block address.
            poolFree(header(block)->rawAllocation);
        }
    }
}

CAudioBlockPool* CAudioBlockPool::getRow(int row) {
    if (row < 0)
        return nullptr;
    // Growing the row list puts this pool at index 0 and nulls after it; for example, getRow(3) on
    // a new pool gives [this, null, null, new pool].
    while (mRows.count() <= row)
        mRows.add(mRows.isEmpty() ? this : nullptr);
    if (mRows[row] == nullptr)
        mRows[row] = new CAudioBlockPool();
    return mRows[row];
}

void CAudioBlockPool::reset() noexcept {
    // The loop stops before row 0, which is this pool itself.
    for (int row = mRows.count() - 1; row > 0; --row)
        delete mRows[row];
    mRows.clear();
    freeBlocks();
}

double* CAudioBlockPool::makeBlock(int listIndex, int capacity) noexcept {
    void* raw = poolAlloc(static_cast<std::uint64_t>(capacity) + kHeaderBytes);
    // The count is atomic because offerFree may make blocks on another thread.
    mMade.fetch_add(1, std::memory_order_relaxed);
    // The largest multiple of 16 not above raw + 32, plus 16: room for the header, 16-byte aligned.
    const std::uintptr_t samples = ((reinterpret_cast<std::uintptr_t>(raw) + 32) & ~std::uintptr_t{15}) + 16;
    // Example: raw 0x1008 plus 32 is 0x1028; masked, that gives 0x1020, and adding 16 gives
    // samples at 0x1030. The header fills 0x1010 to 0x1030, inside the 48 extra bytes.
    double* block = reinterpret_cast<double*>(samples);
    CAudioBlockHeader* h = header(block);
    h->rawAllocation = raw;
    h->pool = this;
    h->listIndex = listIndex;
    h->capacity = capacity;
    h->useCount = 1;
    return block;
}

double* CAudioBlockPool::allocBlock(int bytes) noexcept {
    if (bytes < 1)
        bytes = 1;
    if (bytes <= kLargestSmallBytes) {
        const int list = (bytes - 1) / kGranuleBytes;
        // Searching upward from the exact class lets a larger free block serve a shorter request;
        // for example, 600 bytes maps to list 1 but may take a block from list 5.
        for (int l = list; l < kLargeList; ++l) {
            if (double* block = mHeads[l]) {
                mHeads[l] = nextFree(block);
                return block;
            }
        }
        // Offered blocks are pulled in only when every small list from here up is empty; if any
        // arrived, the search runs again.
        if (takeOffered())
            return allocBlock(bytes);
        // A new small block gets the full capacity of its class, so a request for 600 bytes gets
        // 1024.
        return makeBlock(list, kGranuleBytes * (list + 1));
    }
    // Only the head of the large list is tried. A head that is too small is freed, and a new block
    // of exactly the requested size is made.
    if (double* block = mHeads[kLargeList]) {
        mHeads[kLargeList] = nextFree(block);
        if (header(block)->capacity >= bytes)
            return block;
        poolFree(header(block)->rawAllocation);   // too small: it leaves the pool for good
    }
    return makeBlock(kLargeList, bytes);
}

void CAudioBlockPool::reserve(int bytes, int count) {
    takeOffered();
    int available = 0;
    // Only the list this size maps to is counted; a shortfall of zero or less makes nothing,
    // because makeChain's loop does not run.
    for (double* b = mHeads[listFor(bytes)]; b != nullptr; b = nextFree(b))
        ++available;
    addFree(bytes, count - available);
}

double* CAudioBlockPool::makeChain(int bytes, int count, double*& last) noexcept {
    const int list = listFor(bytes);
    const int capacity = list == kLargeList ? std::max(bytes, 1) : kGranuleBytes * (list + 1);
    double* first = nullptr;
    last = nullptr;
    for (int i = 0; i < count; ++i) {
        double* block = makeBlock(list, capacity);
        // Each new block is pushed in front, so the first one made ends up last, with a null link
        // until the chain is spliced in.
        setNextFree(block, first);
        first = block;
        if (last == nullptr)
            last = block;
    }
    return first;
}

void CAudioBlockPool::addFree(int bytes, int count) {
    double* last = nullptr;
    if (double* first = makeChain(bytes, count, last)) {
        // The list index comes from the header of the first block, which makeChain set from
        // listFor(bytes).
        double*& head = mHeads[header(first)->listIndex];
        setNextFree(last, head);
        head = first;
    }
}

// The blocks are made on the calling thread; only the push onto the lock-free stack is shared with
// the pool's user.
void CAudioBlockPool::offerFree(int bytes, int count) {
    double* last = nullptr;
    if (double* first = makeChain(bytes, count, last))
        mOffered.pushChain(first, last);
}

bool CAudioBlockPool::takeOffered() noexcept {
    if (mOffered.isEmpty())
        return false;
    // The whole stack is taken in one step, so pushes that come later wait for the next call.
    double* block = static_cast<double*>(mOffered.takeAll());
    const bool any = block != nullptr;
    while (block != nullptr) {
        double* next = nextFree(block);
        const int list = header(block)->listIndex;
        setNextFree(block, mHeads[list]);
        mHeads[list] = block;
        block = next;
    }
    return any;
}

void CAudioBlockPool::releaseBlock(double* block) noexcept {
    CAudioBlockHeader* h = header(block);
    // With one holder left, the block goes to the free list of the pool named in its header, which
    // may be another row. Its use count stays 1, ready for the next allocBlock.
    if (h->useCount == 1) {
        CAudioBlockPool* pool = h->pool;
        setNextFree(block, pool->mHeads[h->listIndex]);
        pool->mHeads[h->listIndex] = block;
        return;
    }
    h->useCount--;
}

} // namespace tal
