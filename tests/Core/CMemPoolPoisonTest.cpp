// Built only into the AddressSanitizer tree (Sources/Core/Foundation.cmake): the checks are its reports.
#include "Core/CMemPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace tal;

namespace {

// Reads one byte through a volatile pointer, so that the read is not left out.
int readPoolByte(const void* block, std::uint64_t offset) {
    return *(static_cast<const volatile unsigned char*>(block) + offset);
}

// Adds symbolize=0 to AddressSanitizer's options for the processes the death tests start, for its
// life: the report's first line is all the checks need, and symbolising the dying processes'
// stacks takes seconds each.
class CUnsymbolisedDeaths {
public:
    CUnsymbolisedDeaths() {
        setenv("ASAN_OPTIONS", (mSaved.empty() ? "symbolize=0" : mSaved + ":symbolize=0").c_str(), 1);
    }
    ~CUnsymbolisedDeaths() {
        if (mHad)
            setenv("ASAN_OPTIONS", mSaved.c_str(), 1);
        else
            unsetenv("ASAN_OPTIONS");
    }
    CUnsymbolisedDeaths(const CUnsymbolisedDeaths&) = delete;
    CUnsymbolisedDeaths& operator=(const CUnsymbolisedDeaths&) = delete;

private:
    bool mHad = std::getenv("ASAN_OPTIONS") != nullptr;
    std::string mSaved = mHad ? std::getenv("ASAN_OPTIONS") : "";
};

} // namespace

// A pooled block read after it was freed is reported, at its first byte past the free list's link
// word and at its last, for the smallest class and the largest; the block the next allocation of
// the class hands out is usable whole again.
TEST(CMemPoolPoisonDeathTest, AReadOfAFreedPoolBlockIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const CUnsymbolisedDeaths unsymbolised;
    for (const std::uint64_t size : {std::uint64_t(16), kPoolMaxBlockSize}) {
        SCOPED_TRACE(size);
        for (const std::uint64_t offset : {std::uint64_t(8), size - 1}) {
            EXPECT_DEATH(
                {
                    auto* block = static_cast<unsigned char*>(poolAlloc(size));
                    block[offset] = 1;
                    poolFree(block);
                    (void)readPoolByte(block, offset);
                },
                "AddressSanitizer: (use-after-poison|heap-use-after-free)");
        }
        auto* block = static_cast<unsigned char*>(poolAlloc(size));
        poolFree(block);
        auto* again = static_cast<unsigned char*>(poolAlloc(size));
        ASSERT_EQ(again, block);   // the thread's cache hands the block it just took back
        for (std::uint64_t i = 0; i < size; ++i)
            again[i] = static_cast<unsigned char>(i);
        EXPECT_EQ(readPoolByte(again, size - 1), static_cast<int>((size - 1) & 0xFF));
        poolFree(again);
    }
}
