#include "Audio/Viz/CSpectrumValueReserve.h"

#include "Audio/Viz/CAudioVizDataBins.h"
#include "Core/CMemPool.h"
#include "Core/CMemoryReader.h"
#include "support/Residency.h"
#include "support/StreamTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tal {
namespace {

TEST(CSpectrumValueReserve, HoldsTheBinCountsOfEveryAnalysisSize) {
    const struct { std::int32_t bins, order; } cases[] = {
        {510, -1}, {33, 6}, {17, -1}, {257, 9}, {513, 10}, {514, -1}, {1025, 11}, {2049, 12}, {32769, 16}, {65537, -1}, {0, -1}, {-1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bins);
        EXPECT_EQ(CSpectrumValueReserve::orderOfBins(c.bins), c.order);
    }
}

TEST(CSpectrumValueReserve, ReservedBlocksAreTakenGivenBackAndTrimmed) {
    constexpr std::int32_t kOrder = 13;   // no other test analyses 8192-point blocks
    const std::int32_t existing = CSpectrumValueReserve::existingCount(kOrder);
    const std::int64_t allocated = CSpectrumValueReserve::allocatedTotal(kOrder);
    const std::int32_t free = CSpectrumValueReserve::freeCount(kOrder);
    CSpectrumValueReserve::reserve(kOrder, 3);
    EXPECT_EQ(CSpectrumValueReserve::freeCount(kOrder), free + 3);
    std::vector<void*> taken;
    while (void* block = CSpectrumValueReserve::take(kOrder))
        taken.push_back(block);
    EXPECT_EQ(taken.size(), std::size_t(free + 3));
    // The whole block can be written: the frame's room and 4097 values.
    for (void* block : taken)
        reinterpret_cast<double*>(static_cast<char*>(block) + CSpectrumValueReserve::kFrameBytes)[4096] = 1.0;
    // Taking the reservation back while blocks are out frees none of them; they are trimmed once
    // they are back and the target changes again.
    CSpectrumValueReserve::unreserve(kOrder, 3);
    EXPECT_EQ(CSpectrumValueReserve::existingCount(kOrder), existing + 3);
    for (void* block : taken)
        CSpectrumValueReserve::give(kOrder, block);
    CSpectrumValueReserve::reserve(kOrder, 1);
    EXPECT_EQ(CSpectrumValueReserve::existingCount(kOrder), existing + 1);
    CSpectrumValueReserve::unreserve(kOrder, 1);
    EXPECT_EQ(CSpectrumValueReserve::existingCount(kOrder), existing);
    EXPECT_EQ(CSpectrumValueReserve::allocatedTotal(kOrder), allocated + 3);
}

// A raised target is met by the next settle, whose blocks are written in full there: a frame that
// fills one on the audio thread meets no unmapped page.
TEST(CSpectrumValueReserve, BlocksAreMappedWhereTheyAreMade) {
    constexpr std::int32_t kOrder = 16;   // blocks of 32769 values: fresh memory from the system
    const std::int32_t existing = CSpectrumValueReserve::existingCount(kOrder);
    CSpectrumValueReserve::raiseTarget(kOrder, 2);
    EXPECT_FALSE(CSpectrumValueReserve::isSettled());
    EXPECT_EQ(CSpectrumValueReserve::existingCount(kOrder), existing);
    CSpectrumValueReserve::settle();
    EXPECT_TRUE(CSpectrumValueReserve::isSettled());
    EXPECT_EQ(CSpectrumValueReserve::existingCount(kOrder), existing + 2);
    std::vector<void*> taken;
    while (void* block = CSpectrumValueReserve::take(kOrder))
        taken.push_back(block);
    ASSERT_GE(taken.size(), 2u);
    for (void* block : taken)
        EXPECT_TRUE(test::isResident(block, CSpectrumValueReserve::kFrameBytes + 32769 * sizeof(double)));
    for (void* block : taken)
        CSpectrumValueReserve::give(kOrder, block);
    CSpectrumValueReserve::unreserve(kOrder, 2);
    EXPECT_EQ(CSpectrumValueReserve::existingCount(kOrder), existing);
}

// Two audio threads take and give back blocks of one order while another thread moves the target
// and reads the counts. The audio threads only try the order's lock: a take that meets it held
// gets no block, a block given back meanwhile waits beside the list. Afterwards every block is back
// in the list and the counts are those of before.
TEST(CSpectrumValueReserve, ConcurrentRealtimeTakersAndTheMainThreadLoseNoBlock) {
    constexpr std::int32_t kOrder = 7;   // no other test analyses 128-point blocks
    const std::int32_t existing = CSpectrumValueReserve::existingCount(kOrder);
    const std::int32_t free = CSpectrumValueReserve::freeCount(kOrder);
    CSpectrumValueReserve::reserve(kOrder, 8);
    const auto taker = [] {
        std::vector<void*> held;
        held.reserve(8);
        CPoolRealtimeScope realtime;
        for (int i = 0; i < 20000; ++i) {
            if (void* block = CSpectrumValueReserve::take(kOrder))
                held.push_back(block);
            if (held.size() > 2 || (i % 3 == 0 && !held.empty())) {
                CSpectrumValueReserve::give(kOrder, held.back());
                held.pop_back();
            }
        }
        for (void* block : held)
            CSpectrumValueReserve::give(kOrder, block);
    };
    std::thread first(taker), second(taker);
    for (int i = 0; i < 2000; ++i) {
        CSpectrumValueReserve::raiseTarget(kOrder, 1);
        CSpectrumValueReserve::unreserve(kOrder, 1);
        EXPECT_LE(CSpectrumValueReserve::freeCount(kOrder), free + 8);
    }
    first.join();
    second.join();
    EXPECT_EQ(CSpectrumValueReserve::freeCount(kOrder), free + 8);   // the blocks left beside the list too
    CSpectrumValueReserve::unreserve(kOrder, 8);
    EXPECT_EQ(CSpectrumValueReserve::existingCount(kOrder), existing);
    EXPECT_EQ(CSpectrumValueReserve::freeCount(kOrder), free);
}

TEST(CSpectrumValueReserve, FrameReturnsItsBlockWhenDeletedOrReloaded) {
    constexpr std::int32_t kOrder = 10;
    CSpectrumValueReserve::reserve(kOrder, 1);
    const std::int32_t free = CSpectrumValueReserve::freeCount(kOrder);
    EXPECT_EQ(CAudioVizDataSpectrum::newReserved(510), nullptr);   // no analysis gives 510 bins
    EXPECT_EQ(CSpectrumValueReserve::freeCount(kOrder), free);
    CAudioVizDataSpectrum* frame = CAudioVizDataSpectrum::newReserved(513);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->hasReservedValues());
    EXPECT_EQ(frame->binCount(), 513);
    EXPECT_EQ(frame->type, CAudioVizData::kTypeSpectrum);
    for (std::int32_t k = 0; k < 513; ++k)
        frame->values[k] = double(k);
    EXPECT_EQ(CSpectrumValueReserve::freeCount(kOrder), free - 1);
    CAudioVizDataSpectrum* copy = frame->cloneSpectrum();   // a clone owns ordinary storage
    EXPECT_FALSE(copy->hasReservedValues());
    EXPECT_EQ(copy->values[512], 512.0);
    delete copy;
    EXPECT_EQ(CSpectrumValueReserve::freeCount(kOrder), free - 1);
    delete static_cast<CAudioVizData*>(frame);   // as a holder deletes it, through the base
    EXPECT_EQ(CSpectrumValueReserve::freeCount(kOrder), free);
    // The block serves the next frame; a frame read into afterwards keeps its block until deleted.
    frame = CAudioVizDataSpectrum::newReserved(513);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(CSpectrumValueReserve::freeCount(kOrder), free - 1);
    copy = frame->cloneSpectrum();
    const test::Bytes saved = test::written([&](COutputStream& out) { ASSERT_EQ(copy->save(out), nullptr); });
    delete copy;
    CMemoryReader in(saved.data(), std::int32_t(saved.size()));
    ASSERT_EQ(frame->load(in), nullptr);
    EXPECT_EQ(frame->binCount(), 513);
    EXPECT_EQ(CSpectrumValueReserve::freeCount(kOrder), free - 1);
    delete frame;
    EXPECT_EQ(CSpectrumValueReserve::freeCount(kOrder), free);
    CSpectrumValueReserve::unreserve(kOrder, 1);
}

} // namespace
} // namespace tal
