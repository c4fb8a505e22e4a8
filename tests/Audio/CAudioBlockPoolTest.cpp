#include "Audio/CAudioBlockPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace tal {
namespace {

TEST(CAudioBlockPool, SmallRequestsRoundUpToGranules) {
    const struct { int bytes, list, capacity; } rows[] = {
        {1, 0, 512}, {8, 0, 512}, {512, 0, 512}, {513, 1, 1024}, {4096, 7, 4096}, {65536, 127, 65536}};
    CAudioBlockPool pool;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        double* b = pool.allocBlock(row.bytes);
        EXPECT_EQ(CAudioBlockPool::listIndex(b), row.list);
        EXPECT_EQ(CAudioBlockPool::capacity(b), row.capacity);
        EXPECT_EQ(CAudioBlockPool::useCount(b), 1);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 16, 0u);
        std::memset(b, 0x5a, static_cast<std::size_t>(row.capacity));   // the whole capacity is usable
        CAudioBlockPool::releaseBlock(b);
    }
}

TEST(CAudioBlockPool, LargeRequestsKeepTheirSize) {
    CAudioBlockPool pool;
    double* b = pool.allocBlock(65537);
    EXPECT_EQ(CAudioBlockPool::listIndex(b), CAudioBlockPool::kLargeList);
    EXPECT_EQ(CAudioBlockPool::capacity(b), 65537);
    CAudioBlockPool::releaseBlock(b);
}

// Blocks reserved at the longest sub-block's size serve every shorter request, so that a graph
// whose block lengths vary makes no block after the reserve; a request finding every list empty
// still makes one of its own size.
TEST(CAudioBlockPool, ReservedLongBlocksServeShorterRequestsWithoutMakingMore) {
    CAudioBlockPool pool;
    pool.reserve(4096, 6);
    pool.reserve(4000, 6);   // the same list: already enough
    EXPECT_EQ(pool.madeBlocks(), 6);
    const int requests[] = {8, 296, 3064, 513, 4096, 1};
    double* out[6] = {};
    for (int i = 0; i < 6; ++i) {
        out[i] = pool.allocBlock(requests[i]);
        EXPECT_GE(CAudioBlockPool::capacity(out[i]), requests[i]);
    }
    EXPECT_EQ(pool.madeBlocks(), 6);
    double* extra = pool.allocBlock(100);
    EXPECT_EQ(pool.madeBlocks(), 7);
    EXPECT_EQ(CAudioBlockPool::listIndex(extra), 0);
    CAudioBlockPool::releaseBlock(extra);
    for (double* b : out) {
        EXPECT_EQ(CAudioBlockPool::listIndex(b), 7);   // back to the list it was made for
        CAudioBlockPool::releaseBlock(b);
    }
    int free7 = 0;
    for (double* b = pool.firstFree(7); b != nullptr; b = *reinterpret_cast<double**>(b))
        ++free7;
    EXPECT_EQ(free7, 6);
}

// addFree makes blocks on top of those already free (reserve only tops a list up): parts of the
// graph that will hold blocks later add their share without counting what others keep free.
TEST(CAudioBlockPool, AddedFreeBlocksComeOnTopOfTheFreeOnes) {
    CAudioBlockPool pool;
    pool.reserve(512, 4);
    pool.addFree(300, 3);   // the same list
    pool.reserve(512, 4);   // already more than enough
    EXPECT_EQ(pool.madeBlocks(), 7);
    std::vector<double*> taken;
    for (int i = 0; i < 7; ++i)
        taken.push_back(pool.allocBlock(64 * 8));
    EXPECT_EQ(pool.madeBlocks(), 7);
    for (double* b : taken)
        CAudioBlockPool::releaseBlock(b);
}

TEST(CAudioBlockPool, ReleasedBlockIsHandedOutNext) {
    CAudioBlockPool pool;
    double* a = pool.allocBlock(100);
    double* b = pool.allocBlock(200);
    CAudioBlockPool::releaseBlock(a);
    CAudioBlockPool::releaseBlock(b);
    EXPECT_EQ(pool.allocBlock(300), b);   // last in, first out
    EXPECT_EQ(pool.allocBlock(8), a);
    EXPECT_EQ(pool.firstFree(0), nullptr);
    double* c = pool.allocBlock(600);      // another list: a new block
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    for (double* x : {a, b, c})
        CAudioBlockPool::releaseBlock(x);
}

TEST(CAudioBlockPool, BlockReturnsOnlyWithItsLastUse) {
    CAudioBlockPool pool;
    double* b = pool.allocBlock(64);
    CAudioBlockPool::addUse(b);
    CAudioBlockPool::addUse(b);
    EXPECT_EQ(CAudioBlockPool::useCount(b), 3);
    CAudioBlockPool::releaseBlock(b);
    CAudioBlockPool::releaseBlock(b);
    EXPECT_EQ(pool.firstFree(0), nullptr);
    CAudioBlockPool::releaseBlock(b);
    EXPECT_EQ(pool.firstFree(0), b);
    EXPECT_EQ(CAudioBlockPool::useCount(b), 1);
}

TEST(CAudioBlockPool, CachedLargeBlockIsReusedOnlyWhenBigEnough) {
    CAudioBlockPool pool;
    double* big = pool.allocBlock(100000);
    CAudioBlockPool::releaseBlock(big);
    double* again = pool.allocBlock(80000);
    EXPECT_EQ(again, big);
    EXPECT_EQ(CAudioBlockPool::capacity(again), 100000);
    CAudioBlockPool::releaseBlock(again);
    double* bigger = pool.allocBlock(120000);   // the cached block is too small and is freed
    EXPECT_EQ(CAudioBlockPool::capacity(bigger), 120000);
    EXPECT_EQ(pool.firstFree(CAudioBlockPool::kLargeList), nullptr);
    CAudioBlockPool::releaseBlock(bigger);
}

TEST(CAudioBlockPool, NonPositiveRequestGivesSmallestBlock) {
    CAudioBlockPool pool;
    double* b = pool.allocBlock(0);
    EXPECT_EQ(CAudioBlockPool::capacity(b), 512);
    CAudioBlockPool::releaseBlock(b);
}

// Row 0 is the pool itself; a row asked for is a table of its own, made once (also beyond the
// row array's inline slots), with the rows between made only when asked for; a block made from a
// row returns to that row's lists.
TEST(CAudioBlockPool, RowsAreTablesOfTheirOwnMadeWhenAskedFor) {
    CAudioBlockPool pool;
    EXPECT_EQ(pool.rowCount(), 0);
    EXPECT_EQ(pool.getRow(-1), nullptr);
    EXPECT_EQ(pool.getRow(0), &pool);
    EXPECT_EQ(pool.rowCount(), 1);
    CAudioBlockPool* row3 = pool.getRow(3);
    ASSERT_NE(row3, nullptr);
    EXPECT_NE(row3, &pool);
    EXPECT_EQ(pool.rowCount(), 4);
    EXPECT_EQ(pool.getRow(3), row3);
    CAudioBlockPool* row20 = pool.getRow(20);
    EXPECT_EQ(pool.rowCount(), 21);
    CAudioBlockPool* row1 = pool.getRow(1);
    for (CAudioBlockPool* row : {row1, row20})
        EXPECT_TRUE(row != &pool && row != row3);
    EXPECT_NE(row1, row20);
    EXPECT_EQ(pool.getRow(3), row3);   // growing the row array kept the tables
    double* fromRow = row3->allocBlock(100);
    double* fromPool = pool.allocBlock(100);
    CAudioBlockPool::releaseBlock(fromRow);
    CAudioBlockPool::releaseBlock(fromPool);
    EXPECT_EQ(row3->firstFree(0), fromRow);
    EXPECT_EQ(pool.firstFree(0), fromPool);
    EXPECT_EQ(row3->madeBlocks(), 1);
    EXPECT_EQ(pool.madeBlocks(), 1);
}

// Reset empties every list and drops the other rows; a block still held when the pool was reset
// returns to the pool when it is released, and is handed out again.
TEST(CAudioBlockPool, ResetEmptiesTheListsAndDropsTheRows) {
    CAudioBlockPool pool;
    CAudioBlockPool* row2 = pool.getRow(2);
    double* held = pool.allocBlock(4096);
    double* cached[3] = {pool.allocBlock(100), pool.allocBlock(70000), row2->allocBlock(100)};
    for (double* b : cached)
        CAudioBlockPool::releaseBlock(b);
    ASSERT_NE(pool.firstFree(0), nullptr);
    ASSERT_NE(pool.firstFree(CAudioBlockPool::kLargeList), nullptr);
    pool.reset();
    EXPECT_EQ(pool.rowCount(), 0);
    for (int list = 0; list < CAudioBlockPool::kListCount; ++list)
        EXPECT_EQ(pool.firstFree(list), nullptr) << list;
    CAudioBlockPool::releaseBlock(held);
    EXPECT_EQ(pool.firstFree(7), held);
    EXPECT_EQ(pool.allocBlock(4096), held);
    CAudioBlockPool::releaseBlock(held);
    EXPECT_EQ(pool.getRow(0), &pool);
    EXPECT_NE(pool.getRow(2), nullptr);
    EXPECT_EQ(pool.getRow(2)->firstFree(0), nullptr);   // a new, empty table
}

// The free block after b on its list (the link in its first bytes).
double* nextFreeOf(double* b) {
    double* next = nullptr;
    std::memcpy(&next, static_cast<const void*>(b), sizeof next);
    return next;
}

// Blocks offered by another thread while the pool's user allocates and releases: each one joins
// the free lists once, and the user takes them before making blocks of its own.
TEST(CAudioBlockPool, ConcurrentOfferedBlocksJoinTheFreeListsOnce) {
    CAudioBlockPool pool;
    constexpr int kOffers = 500;
    constexpr int kMostHeld = 8;
    std::atomic<bool> done{false};
    std::thread user([&] {
        for (int round = 0; !done.load(); ++round) {
            double* held[kMostHeld];
            const int n = 1 + round % kMostHeld;
            for (int i = 0; i < n; ++i) {
                held[i] = pool.allocBlock(512);
                held[i][0] = double(i);
            }
            for (int i = 0; i < n; ++i)
                CAudioBlockPool::releaseBlock(held[i]);
        }
    });
    for (int i = 0; i < kOffers; ++i)
        pool.offerFree(512, 2);
    done.store(true);
    user.join();
    pool.reserve(512, 0);   // takes in what is still offered
    std::set<double*> free;
    int count = 0;
    for (int list = 0; list < CAudioBlockPool::kListCount; ++list)
        for (double* b = pool.firstFree(list); b != nullptr; b = nextFreeOf(b), ++count)
            free.insert(b);
    EXPECT_EQ(count, int(pool.madeBlocks()));
    EXPECT_EQ(int(free.size()), count);
    EXPECT_GE(count, 2 * kOffers);
    // The user makes a block only when no free or offered one is left: at most as many as it holds.
    EXPECT_LE(pool.madeBlocks(), 2 * kOffers + kMostHeld);
}

} // namespace
} // namespace tal
