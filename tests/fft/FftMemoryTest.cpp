/*
 * Checks the FFT memory helpers: the byte fills, the int32 fill, the swap-list bit-reversal
 * permutations, scaling, copying and 64-byte aligned allocation. Each case puts the target region
 * between guard bytes of a known pattern and checks that only that region changes. Every case runs
 * at several misalignments, with sizes chosen to cross block boundaries and leave odd tails. The
 * dispatch-level case saves and restores the level, and the allocation case swaps the allocation
 * hooks and puts them back.
 */
#include "fft/FftMemory.h"

#include "fft/FftDispatch.h"
#include "fft/FftPlan.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

namespace tal {
namespace {

// Every fill (the dispatching one, the two rules and the non-temporal stores themselves) clears
// exactly the given bytes at any alignment, across the non-temporal thresholds.
TEST(FftMemory, EveryFillClearsExactlyTheGivenBytes) {
    using Fill = void* (*)(void*, std::int32_t);
    // All three fills share a memset-like signature that returns the destination, so each must
    // hand back p unchanged.
    const Fill fills[] = {&fftZeroBytes, &fftZeroBytesStreaming, &fftZeroBytesNonTemporalForTesting};
    for (Fill fill : fills) {
        for (int offset : {0, 1, 8, 13}) {
            // Sizes one past a block size (17, 65, 524289, 3 MiB + 5) leave a tail after the whole
            // blocks, and 1 and 15 never reach a full block.
            for (std::int32_t bytes : {1, 15, 16, 17, 64, 65, 4099, 524289, 3 * 1048576 + 5}) {
                SCOPED_TRACE(std::to_string(offset) + " + " + std::to_string(bytes));
                // The 128 extra bytes give 64 guard bytes before p and 64 - offset after the
                // region, so at least 51 guard bytes follow it even at offset 13.
                std::vector<std::uint8_t> mem(static_cast<std::size_t>(bytes) + 128, 0xCD);
                std::uint8_t* p = mem.data() + 64 + offset;
                ASSERT_EQ(fill(p, bytes), p);
                // Returns the index of the first wrong byte, or -1, so a multi-megabyte region
                // fails with one assertion and a position instead of millions of checks.
                const auto firstWrong = [&] {
                    for (std::size_t i = 0; i < mem.size(); ++i) {
                        const bool inside = mem.data() + i >= p && mem.data() + i < p + bytes;
                        if (mem[i] != (inside ? 0 : 0xCD)) return static_cast<std::ptrdiff_t>(i);
                    }
                    return std::ptrdiff_t{-1};
                };
                ASSERT_EQ(firstWrong(), -1);
            }
        }
    }
}

// fillInt32 takes the value first, then the pointer and the count, and returns 0 on success.
TEST(FftMemory, FillInt32StoresIntoExactlyTheSlots) {
    std::vector<std::int32_t> slots(12, 5);
    ASSERT_EQ(fillInt32(-7, slots.data() + 2, 9), 0);
    // With 9 slots from index 2, indices 2 to 10 become -7 and indices 0, 1 and 11 keep 5.
    for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i], i >= 2 && i < 11 ? -7 : 5) << i;
    // A zero or negative count returns -6 and writes nothing, so slots[0] is still 5 afterwards.
    EXPECT_EQ(fillInt32(1, slots.data(), 0), -6);
    EXPECT_EQ(fillInt32(1, slots.data(), -1), -6);
    EXPECT_EQ(slots[0], 5);
    EXPECT_EQ(fillInt32(1, nullptr, 4), -8);
}

// Reference bit reversal over the low `bits` bits, for example v = 6 (110) with bits = 3 gives 3
// (011), and v = 1 gives 4.
std::uint32_t reversed(std::uint32_t v, int bits) {
    std::uint32_t r = 0;
    for (int b = 0; b < bits; ++b) r |= ((v >> b) & 1u) << (bits - 1 - b);
    return r;
}

// The swap-list permutation reverses the index bits for every size, at 4- and 8-byte alignment,
// and a second application restores the array.
TEST(FftMemory, SwapListPermutationReversesTheIndexBits) {
    // Sizes from 4 to 4096 elements.
    for (int bits = 2; bits <= 12; ++bits) {
        SCOPED_TRACE(bits);
        const std::size_t n = std::size_t{1} << bits;
        std::vector<std::int32_t> list(n + 64);
        fft::buildSwapList(bits, list.data());
        for (int offset : {0, 1}) {
            std::vector<std::uint32_t> store(n + 2);
            std::uint32_t* a = store.data() + offset;
            // Filling with 0..n-1 makes each value its own original index, so a[e] == reversed(e)
            // proves the whole permutation.
            std::iota(a, a + n, 0u);
            bitReverseSwap32(a, static_cast<std::int64_t>(n), list.data());
            for (std::uint32_t e = 0; e < n; ++e) ASSERT_EQ(a[e], reversed(e, bits)) << e;
            // Bit reversal is its own inverse, so applying the same list twice must give back the
            // identity.
            bitReverseSwap32(a, static_cast<std::int64_t>(n), list.data());
            for (std::uint32_t e = 0; e < n; ++e) ASSERT_EQ(a[e], e);
        }
    }
    std::uint32_t small[2] = {1, 2};
    const std::int32_t empty[2] = {0, 0};
    // The case expects a zero-filled swap list to leave small[1] where it is.
    bitReverseSwap32(small, 2, empty);
    EXPECT_EQ(small[1], 2u);
}

// bitReverseTile moves interleaved (real, imaginary) pairs. Each imaginary part is the negated
// index, so a swap that split a pair would show up as a mismatch.
TEST(FftMemory, TilePermutationReversesComplexValues) {
    for (int bits : {10, 12}) {
        const std::size_t n = std::size_t{1} << bits;
        std::vector<std::int32_t> list(n + 64);
        fft::buildSwapList(bits, list.data());
        std::vector<double> tile(2 * n);
        for (std::size_t e = 0; e < n; ++e) {
            tile[2 * e] = static_cast<double>(e);
            tile[2 * e + 1] = -static_cast<double>(e);
        }
        bitReverseTile(tile.data(), static_cast<std::int64_t>(n), list.data());
        for (std::uint32_t e = 0; e < n; ++e) {
            ASSERT_EQ(tile[2 * e], static_cast<double>(reversed(e, bits))) << e;
            ASSERT_EQ(tile[2 * e + 1], -static_cast<double>(reversed(e, bits))) << e;
        }
    }
}

// Unlike the fills, fftZero returns 0 on success rather than the pointer.
TEST(FftMemory, ZeroClearsExactlyTheGivenBytes) {
    for (int offset : {0, 1, 7, 15}) {
        for (std::int32_t bytes : {1, 3, 8, 15, 16, 63, 64, 136, 1000, 600 * 1024}) {
            SCOPED_TRACE(std::to_string(offset) + " + " + std::to_string(bytes));
            std::vector<std::uint8_t> mem(static_cast<std::size_t>(bytes) + 128, 0xCD);
            std::uint8_t* p = mem.data() + 64 + offset;
            ASSERT_EQ(fftZero(p, bytes), 0);
            for (std::size_t i = 0; i < mem.size(); ++i) {
                const bool inside = mem.data() + i >= p && mem.data() + i < p + bytes;
                ASSERT_EQ(mem[i], inside ? 0 : 0xCD) << i;
            }
        }
    }
    std::uint8_t b = 7;
    // A zero or negative byte count returns -6 and leaves b at 7.
    EXPECT_EQ(fftZero(&b, 0), -6);
    EXPECT_EQ(fftZero(&b, -3), -6);
    EXPECT_EQ(b, 7);
    // A null pointer with a zero count gives -8, not -6, so the null check comes before the count
    // check.
    EXPECT_EQ(fftZero(nullptr, 0), -8);
    EXPECT_EQ(fftZeroDoubles(nullptr, 4), -8);
    EXPECT_EQ(fftZeroDoubles(reinterpret_cast<double*>(&b), 0), -6);
}

TEST(FftMemory, ScaleOneIsBitIdenticalAndZeroClearsNonFinites) {
    const double nanPayload = std::bit_cast<double>(std::uint64_t{0x7FF4000000000123});
    std::vector<double> v = {1.5, -0.0, nanPayload, std::numeric_limits<double>::infinity(), 3e-310};
    const std::vector<double> orig = v;
    // memcmp compares bits, so -0.0, the NaN's payload, the infinity and the subnormal 3e-310 must
    // all survive a factor of 1.0, which == could not show.
    ASSERT_EQ(fftScale(v.data(), static_cast<std::int32_t>(v.size()), 1.0), 0);
    EXPECT_EQ(std::memcmp(v.data(), orig.data(), v.size() * sizeof(double)), 0);
    // A factor of 0.0 is not a plain multiply: inf * 0 would give NaN and -0.0 * 0 would give
    // -0.0, but every element must come out +0.0.
    ASSERT_EQ(fftScale(v.data(), static_cast<std::int32_t>(v.size()), 0.0), 0);
    for (double x : v) EXPECT_EQ(std::bit_cast<std::uint64_t>(x), 0u) << "+0.0";
    EXPECT_EQ(fftScale(nullptr, 3, 2.0), -8);
    EXPECT_EQ(fftScale(v.data(), 0, 2.0), -6);
}

TEST(FftMemory, ScaleMultipliesEveryElementAtAnyAlignment) {
    for (int offset = 0; offset < 4; ++offset) {
        // The last count takes the path that fetches ahead.
        for (std::int32_t count : {1, 2, 3, 4, 5, 17, 1000, 131072 + 13}) {
            // The 8 spare elements keep p + count inside store for offsets up to 3.
            std::vector<double> store(static_cast<std::size_t>(count) + 8);
            std::iota(store.begin(), store.end(), 1.0);
            double* p = store.data() + offset;
            ASSERT_EQ(fftScale(p, count, -0.5), 0);
            for (std::size_t i = 0; i < store.size(); ++i) {
                // iota from 1.0 means store[i] held i + 1 before the scale.
                const double orig = static_cast<double>(i) + 1.0;
                const bool inside = store.data() + i >= p && store.data() + i < p + count;
                // Exact equality holds because multiplying these integers by -0.5 only halves
                // them, with no rounding.
                ASSERT_EQ(store[i], inside ? orig * -0.5 : orig);
            }
        }
    }
    // A NaN factor multiplies.
    double x = 2.0;
    // Unlike 0.0, a NaN factor gets no special case: the value becomes NaN.
    ASSERT_EQ(fftScale(&x, 1, std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_TRUE(std::isnan(x));
}

// At every level this processor runs (level 4 has its own 256-bit code), scaling multiplies exactly
// the given values, at any byte offset, across the head, the 16-value steps and the tail.
TEST(FftMemory, ScaleAtEveryLevelMultipliesExactlyTheGivenValuesAtAnyByteOffset) {
    const int saved = fftDispatchLevel();
    for (int level : {0, 2, 3, 4}) {
        // Levels this processor cannot run are refused by the setter and skipped.
        if (!setFFTDispatchLevelForTesting(level)) continue;
        // Byte offsets that are not multiples of 8 (1, 4, 31) leave every double misaligned.
        for (int offset : {0, 1, 4, 8, 16, 24, 31}) {
            for (std::int32_t count : {1, 4, 15, 16, 17, 19, 20, 35, 36, 37, 1000, 131072 + 13}) {
                SCOPED_TRACE(testing::Message() << "level " << level << " offset " << offset << " count " << count);
                // The 64 spare bytes plus the 64 extra allocated keep the region and its trailing
                // guard inside the block for offsets up to 31.
                const std::size_t bytes = static_cast<std::size_t>(count) * 8 + 64;
                auto* base = reinterpret_cast<unsigned char*>(fftAlignedAlloc(static_cast<std::int32_t>(bytes + 64)));
                ASSERT_NE(base, nullptr);
                // A position-derived byte pattern makes a stray write outside the values differ
                // from the saved copy.
                for (std::size_t i = 0; i < bytes + 64; ++i) base[i] = static_cast<unsigned char>(i * 37 + 11);
                std::vector<unsigned char> before(base, base + bytes + 64);
                auto* p = reinterpret_cast<double*>(base + offset);
                ASSERT_EQ(fftScale(p, count, -0.75), 0);
                for (std::size_t b = 0; b < bytes + 64; ++b) {
                    // rel wraps around when b < offset, but that case is caught by the first test
                    // of the condition.
                    const std::size_t rel = b - static_cast<std::size_t>(offset);
                    if (b < static_cast<std::size_t>(offset) || rel >= static_cast<std::size_t>(count) * 8) {
                        ASSERT_EQ(base[b], before[b]) << "byte " << b << " outside the values";
                    } else if (rel % 8 == 0) {
                        double was, now;
                        std::memcpy(&was, before.data() + b, 8);
                        std::memcpy(&now, base + b, 8);
                        const double want = was * -0.75;
                        ASSERT_EQ(std::memcmp(&now, &want, 8), 0) << "value " << rel / 8;
                    }
                }
                // The block comes from fftAlignedAlloc, so it must go back through fftAlignedFree.
                fftAlignedFree(base);
            }
        }
    }
    setFFTDispatchLevelForTesting(saved);
}

// The dispatching copy and the non-temporal copy itself (whatever the processor's caches) move
// exactly the given bytes for every pair of alignments, across the 256 KiB pieces.
TEST(FftMemory, CopyMovesExactlyTheBytes) {
    using Copy = void (*)(const void*, void*, std::int32_t);
    // The lambdas give both copies one signature. fftCopy must return 0, and the non-temporal copy
    // must return the destination.
    const Copy copies[] = {[](const void* s, void* d, std::int32_t n) { ASSERT_EQ(fftCopy(s, d, n), 0); },
                           [](const void* s, void* d, std::int32_t n) { ASSERT_EQ(fftCopyNonTemporalForTesting(s, d, n), d); }};
    for (Copy copy : copies)
    for (int srcOff : {0, 1, 8}) {
        for (int dstOff : {0, 3, 16}) {
            // 1 MiB spans four 256 KiB pieces, and 1 MiB + 7 adds a tail after them.
            for (std::int32_t bytes : {1, 15, 63, 64, 65, 1048576, 1048576 + 7}) {
                std::vector<std::uint8_t> src(static_cast<std::size_t>(bytes) + 32), dst(src.size() + 32, 0xEE);
                for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 31 + 7);
                copy(src.data() + srcOff, dst.data() + dstOff, bytes);
                ASSERT_EQ(std::memcmp(src.data() + srcOff, dst.data() + dstOff, static_cast<std::size_t>(bytes)), 0);
                // The bytes just after and just before the destination range must keep the 0xEE
                // guard.
                ASSERT_EQ(dst[static_cast<std::size_t>(dstOff + bytes)], 0xEE);
                if (dstOff > 0) {
                    ASSERT_EQ(dst[static_cast<std::size_t>(dstOff - 1)], 0xEE);
                }
            }
        }
    }
    std::uint8_t a = 1, b = 2;
    EXPECT_EQ(fftCopy(nullptr, &b, 1), -8);
    EXPECT_EQ(fftCopy(&a, nullptr, 1), -8);
    // A zero count returns -6 and leaves b unchanged, and a null source or destination returns -8.
    EXPECT_EQ(fftCopy(&a, &b, 0), -6);
    EXPECT_EQ(b, 2);
}

// The hooks record the last raw block allocated and the last one released, so the aligned result
// can be compared against them.
void* gLastRaw = nullptr;
void* recordingAllocate(std::size_t n) { return gLastRaw = std::malloc(n); }
void* gFreed = nullptr;
void recordingRelease(void* p) {
    gFreed = p;
    std::free(p);
}

TEST(FftMemory, AlignedAllocationKeepsTheRawBlockBelowTheResult) {
    // Zero and negative sizes give null, and freeing null must be harmless.
    EXPECT_EQ(fftAlignedAlloc(0), nullptr);
    EXPECT_EQ(fftAlignedAlloc(-1), nullptr);
    fftAlignedFree(nullptr);
    // fftAllocHooks() returns a reference, so assigning its fields redirects allocation. The saved
    // copy is restored at the end.
    const FftAllocHooks saved = fftAllocHooks();
    fftAllocHooks().allocate = &recordingAllocate;
    fftAllocHooks().release = &recordingRelease;
    for (std::int32_t bytes : {1, 64, 1000, 100000}) {
        void* p = fftAlignedAlloc(bytes);
        ASSERT_NE(p, nullptr);
        const auto addr = reinterpret_cast<std::uintptr_t>(p);
        const auto raw = reinterpret_cast<std::uintptr_t>(gLastRaw);
        EXPECT_EQ(addr % 64, 0u);
        EXPECT_GE(addr, raw + 8);
        // The result may sit up to 72 bytes into the raw block, for example 64 bytes in when the
        // raw block is already 64-byte aligned, and the region must end within that slack.
        EXPECT_LE(addr + static_cast<std::uintptr_t>(bytes), raw + static_cast<std::uintptr_t>(bytes) + 72);
        // Writing every requested byte exercises the full extent of the block that was handed out.
        std::memset(p, 0x5A, static_cast<std::size_t>(bytes));
        fftAlignedFree(p);
        EXPECT_EQ(gFreed, gLastRaw);
    }
    fftAllocHooks() = saved;
}

}  // namespace
}  // namespace tal
