// Built only into the AddressSanitizer tree (Sources/Core/Foundation.cmake): the checks are its reports.
#include "Core/CMemPool.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace tal;

namespace {

// Reads one byte through a volatile pointer, so that the read is not left out.
int readFreedByte(const void* block, std::uint64_t offset) {
    return *(static_cast<const volatile unsigned char*>(block) + offset);
}

} // namespace

// A pooled block read after it was freed is reported, at its first byte past the free list's link
// word and at its last, for the smallest class, a middle one and the largest; the block the next
// allocation of the class hands out is usable whole again.
TEST(CMemPoolPoisonDeathTest, AReadOfAFreedPoolBlockIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const std::uint64_t size : {std::uint64_t(16), std::uint64_t(200), kPoolMaxBlockSize}) {
        SCOPED_TRACE(size);
        for (const std::uint64_t offset : {std::uint64_t(8), size - 1}) {
            EXPECT_DEATH(
                {
                    auto* block = static_cast<unsigned char*>(poolAlloc(size));
                    block[offset] = 1;
                    poolFree(block);
                    (void)readFreedByte(block, offset);
                },
                "AddressSanitizer: (use-after-poison|heap-use-after-free)");
        }
        auto* block = static_cast<unsigned char*>(poolAlloc(size));
        poolFree(block);
        auto* again = static_cast<unsigned char*>(poolAlloc(size));
        ASSERT_EQ(again, block);   // the thread's cache hands the block it just took back
        for (std::uint64_t i = 0; i < size; ++i)
            again[i] = static_cast<unsigned char>(i);
        EXPECT_EQ(readFreedByte(again, size - 1), static_cast<int>((size - 1) & 0xFF));
        poolFree(again);
    }
}
