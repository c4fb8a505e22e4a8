/*
 * Checks the binary record format of visualization frames by writing them with writeRecord and
 * reading them back with CAudioVizData::readFromStream. Each record begins with a 32-bit type and
 * a 32-bit payload length. Every payload starts with the same 24-byte common block, and the
 * type-specific fields follow it. The tests cover exact byte layouts, round trips, cloning, the
 * scope grid layout, skipping by length, rejection of damaged input and release through the use
 * count.
 */
#include "Audio/Viz/CAudioVizData.h"

#include "Audio/Viz/CAudioVizDataInfo.h"
#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Audio/Viz/CAudioVizDataBins.h"
#include "Audio/Viz/CAudioVizDataVScope.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/LeBytes.h"
#include "support/StreamTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tal {
namespace {

using test::Bytes;

// Serializes one frame into a byte vector and fails the test if writeRecord reports an error.
Bytes frameRecord(const CAudioVizData& frame) {
    return test::written([&](COutputStream& out) {
        // writeRecord needs a scratch buffer, and a fresh one per call keeps records independent
        // of each other.
        CWriteSeqBuffer scratch;
        ASSERT_EQ(frame.writeRecord(out, scratch), nullptr);
    });
}

// Owns the pointer that readFromStream fills in and deletes it when the test scope ends, even if
// an ASSERT returns early.
struct FrameHolder {
    CAudioVizData* frame = nullptr;
    ~FrameHolder() { delete frame; }
};

// Fills every common field and both meter fields with distinct values so that a swapped field
// changes the bytes.
CAudioVizDataMeter* makeMeter() {
    auto* m = new CAudioVizDataMeter;
    m->channel = -1;
    m->group = 7;
    m->position = 2;
    m->time = 1.25;
    m->level = 0.5;
    m->peak = 0.75;
    return m;
}

// The values run 0.125, 0.25, ... so n=2 gives exactly the two f64s expected in the n=2 layout
// row.
CAudioVizDataSpectrum* makeSpectrum(int n) {
    auto* s = new CAudioVizDataSpectrum;
    s->channel = 1;
    s->group = 3;
    s->time = 2.5;
    s->values.resize(n);
    for (int k = 0; k < n; ++k)
        s->values[k] = 0.125 * (k + 1);
    s->sampleRate = 48000.0;
    s->fftSize = 2048;
    s->averagingType = 4;
    s->averagingTime = 0.3;
    s->window = 2;
    return s;
}

// Grids of size 3 and 2 need 3*3 + 2*2 = 13 floats. The fill with i*0.5 makes every slot distinct.
CAudioVizDataVScope* makeScope() {
    auto* s = new CAudioVizDataVScope;
    s->gridSizes.add(3);
    s->gridSizes.add(2);
    s->updateLayout(true);
    for (int i = 0; i < s->data.count(); ++i)
        s->data[i] = float(i) * 0.5f;
    return s;
}

// Appends the 24-byte common block: three i32s, one f64 and the export slot as an i32.
LeBytes& common(LeBytes& b, int channel, int group, int position, double time, int slot) {
    return b.i32(channel).i32(group).i32(position).f64(time).i32(slot);
}

TEST(CAudioVizData, RecordsHaveTheDocumentedLayout) {
    std::unique_ptr<CAudioVizDataMeter> meter(makeMeter());
    LeBytes meterBytes;
    // Type 0 with length 40: 24 common bytes plus the level and peak f64s. A slot of -1 is what a
    // frame writes when exportSlot is left at its default.
    common(meterBytes.i32(0).i32(40), -1, 7, 2, 1.25, -1).f64(0.5).f64(0.75);

    auto info = std::make_unique<CAudioVizDataInfo>();
    info->text = CString("abc");
    info->value = -9;
    LeBytes infoBytes;
    // Length 35 is 24 + 7 + 4. The string "abc" takes 7 bytes, a 4-byte length followed by its 3
    // characters, and the value i32 follows it.
    common(infoBytes.i32(1).i32(35), 0, 0, 0, 0.0, -1).str("abc").i32(-9);

    std::unique_ptr<CAudioVizDataSpectrum> empty(makeSpectrum(0));
    LeBytes emptyBytes;
    // With no bins the payload is 24 + count(4) + sampleRate(8) + fftSize(4) + averagingType(4) +
    // averagingTime(8) + window(4) = 56.
    common(emptyBytes.i32(3).i32(56), 1, 3, 0, 2.5, -1).i32(0).f64(48000.0).i32(2048).i32(4).f64(0.3).i32(2);

    std::unique_ptr<CAudioVizDataSpectrum> two(makeSpectrum(2));
    LeBytes twoBytes;
    // Each bin adds one f64, so two bins give 56 + 16 = 72.
    common(twoBytes.i32(3).i32(72), 1, 3, 0, 2.5, -1).i32(2).f64(0.125).f64(0.25).f64(48000.0).i32(2048).i32(4).f64(0.3).i32(2);

    auto scope = std::make_unique<CAudioVizDataVScope>();
    scope->gridSizes.add(1);
    scope->updateLayout(true);
    scope->data[0] = 1.0f;
    LeBytes scopeBytes;
    // The scope payload is the float count, the raw float bits (0x3F800000 is 1.0f), the grid
    // count and each grid size: 24 + 16 = 40.
    common(scopeBytes.i32(4).i32(40), 0, 0, 0, 0.0, -1).i32(1).i32(0x3F800000).i32(1).i32(1);

    CAudioVizData bare;
    bare.exportSlot = 5;
    LeBytes bareBytes;
    // A frame of the base class has only the common block (length 24), and the test sets its slot
    // explicitly.
    common(bareBytes.i32(2).i32(24), 0, 0, 0, 0.0, 5);

    const struct {
        const char* name;
        const CAudioVizData* frame;
        const LeBytes* expected;
    } rows[] = {{"meter", meter.get(), &meterBytes}, {"info", info.get(), &infoBytes},
                {"spectrum n=0", empty.get(), &emptyBytes}, {"spectrum n=2", two.get(), &twoBytes},
                {"scope 1x1", scope.get(), &scopeBytes}, {"bare", &bare, &bareBytes}};
    // SCOPED_TRACE names the failing row, because all rows share one EXPECT.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(frameRecord(*row.frame), row.expected->bytes());
    }
}

// The bare frame is left out here because type 2 reads back as no frame at all (see the skip
// test).
TEST(CAudioVizData, RecordsReadBackToTheSameFrame) {
    std::unique_ptr<CAudioVizData> frames[] = {std::unique_ptr<CAudioVizData>(makeMeter()),
                                               std::unique_ptr<CAudioVizData>(makeSpectrum(0)),
                                               std::unique_ptr<CAudioVizData>(makeSpectrum(9)),
                                               std::unique_ptr<CAudioVizData>(makeScope())};
    auto info = std::make_unique<CAudioVizDataInfo>();
    info->text = CString("band 3");
    info->value = 42;
    for (CAudioVizData* frame : {frames[0].get(), frames[1].get(), frames[2].get(), frames[3].get(),
                                 static_cast<CAudioVizData*>(info.get())}) {
        SCOPED_TRACE(frame->type);
        const Bytes bytes = frameRecord(*frame);
        CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
        FrameHolder holder;
        ASSERT_EQ(CAudioVizData::readFromStream(in, holder.frame), nullptr);
        ASSERT_NE(holder.frame, nullptr);
        EXPECT_EQ(holder.frame->type, frame->type);
        // A frame created by the reader starts with a single use.
        EXPECT_EQ(holder.frame->useCount, 1);
        // The reader must consume exactly the record, neither more nor less.
        EXPECT_EQ(in.getRemainingSize(), 0);
        // Comparing re-serialized bytes checks every field without a per-type comparison.
        EXPECT_EQ(frameRecord(*holder.frame), bytes);
    }
}

TEST(CAudioVizData, ReloadedMeterKeepsItsFields) {
    std::unique_ptr<CAudioVizDataMeter> meter(makeMeter());
    const Bytes bytes = frameRecord(*meter);
    CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
    FrameHolder holder;
    ASSERT_EQ(CAudioVizData::readFromStream(in, holder.frame), nullptr);
    auto* back = dynamic_cast<CAudioVizDataMeter*>(holder.frame);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->channel, -1);
    EXPECT_EQ(back->group, 7);
    EXPECT_EQ(back->position, 2);
    EXPECT_EQ(back->time, 1.25);
    EXPECT_EQ(back->level, 0.5);
    EXPECT_EQ(back->peak, 0.75);
    // Reading never restores a link; it comes back null.
    EXPECT_EQ(back->link, nullptr);
}

TEST(CAudioVizData, ClonesCarryTheSamePayload) {
    std::unique_ptr<CAudioVizData> frames[] = {std::unique_ptr<CAudioVizData>(makeMeter()),
                                               std::unique_ptr<CAudioVizData>(makeSpectrum(9)),
                                               std::unique_ptr<CAudioVizData>(makeScope())};
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame->type);
        // A raised use count on the source shows that clone resets it to 1 rather than copying it.
        frame->useCount = 3;
        std::unique_ptr<CAudioVizData> copy(CAudioVizData::clone(*frame));
        EXPECT_EQ(copy->useCount, 1);
        EXPECT_EQ(copy->link, nullptr);
        EXPECT_EQ(frameRecord(*copy), frameRecord(*frame));
    }
    auto* spectrum = dynamic_cast<CAudioVizDataSpectrum*>(frames[1].get());
    std::unique_ptr<CAudioVizData> copy(CAudioVizData::clone(*spectrum));
    auto* spectrumCopy = dynamic_cast<CAudioVizDataSpectrum*>(copy.get());
    ASSERT_NE(spectrumCopy, nullptr);
    // Nine values do not fit inline storage, so this checks that the clone got its own heap buffer
    // instead of sharing the source pointer.
    EXPECT_FALSE(spectrumCopy->values.isInline());
    EXPECT_NE(spectrumCopy->values.data(), spectrum->values.data());
}

// An unrecognised type still clones, keeping the common fields but falling back to kTypeBare.
TEST(CAudioVizData, CloneOfAnUnknownTypeIsABareFrame) {
    CAudioVizData odd;
    odd.type = 9;
    odd.group = 4;
    odd.time = 3.0;
    std::unique_ptr<CAudioVizData> copy(CAudioVizData::clone(odd));
    EXPECT_EQ(copy->type, CAudioVizData::kTypeBare);
    EXPECT_EQ(copy->group, 4);
    EXPECT_EQ(copy->time, 3.0);
}

TEST(CAudioVizData, ScopeGridsFollowEachOther) {
    std::unique_ptr<CAudioVizDataVScope> scope(makeScope());
    // Grids are stored square and back to back: 9 floats for size 3, then 4 floats for size 2.
    ASSERT_EQ(scope->data.count(), 13);
    ASSERT_EQ(scope->gridPointers.count(), 2);
    EXPECT_EQ(scope->gridPointers[0], scope->data.data());
    // The second grid starts right after the first grid's 3*3 floats.
    EXPECT_EQ(scope->gridPointers[1], scope->data.data() + 9);
    EXPECT_EQ(scope->gridSizesCopy[1], 2);
    // Running the layout again clears every float to zero, as the loop below checks.
    scope->updateLayout(true);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(scope->data[i], 0.0f) << i;
}

// Types 2 and 7 have no readable payload class, so the reader jumps over length bytes and yields a
// null frame.
TEST(CAudioVizData, TypesWithoutAClassAreSkippedByLength) {
    for (const int type : {2, 7}) {
        SCOPED_TRACE(type);
        std::unique_ptr<CAudioVizDataMeter> next(makeMeter());
        LeBytes bytes;
        // Filler of 100 bytes, then a valid meter record that must still be reachable afterwards.
        bytes.i32(type).i32(100).raw(Bytes(100, 0xAB)).raw(frameRecord(*next));
        CMemoryReader in(bytes.data(), bytes.size());
        FrameHolder holder;
        // A frame is already held before the read, so the test sees it replaced by null.
        holder.frame = makeSpectrum(1);
        ASSERT_EQ(CAudioVizData::readFromStream(in, holder.frame), nullptr);
        EXPECT_EQ(holder.frame, nullptr);
        // 108 bytes consumed: an 8-byte header plus the 100-byte payload.
        EXPECT_EQ(in.getRemainingSize(), bytes.size() - 108);
        ASSERT_EQ(CAudioVizData::readFromStream(in, holder.frame), nullptr);
        ASSERT_NE(holder.frame, nullptr);
        EXPECT_EQ(frameRecord(*holder.frame), frameRecord(*next));
    }
}

TEST(CAudioVizData, LongerPayloadIsSkippedToTheNextRecord) {
    std::unique_ptr<CAudioVizDataMeter> meter(makeMeter());
    LeBytes bytes;
    common(bytes.i32(0).i32(48), -1, 7, 2, 1.25, -1).f64(0.5).f64(0.75).f64(99.0);   // 8 bytes a reader does not know
    bytes.raw(frameRecord(*meter));
    CMemoryReader in(bytes.data(), bytes.size());
    FrameHolder holder;
    // The first read decodes the known 40 bytes and then skips the extra 8 given by the length of
    // 48.
    ASSERT_EQ(CAudioVizData::readFromStream(in, holder.frame), nullptr);
    EXPECT_EQ(frameRecord(*holder.frame), frameRecord(*meter));
    // The second read starts exactly at the following record, which it would not do if the extra
    // f64 had been left unread.
    ASSERT_EQ(CAudioVizData::readFromStream(in, holder.frame), nullptr);
    EXPECT_EQ(frameRecord(*holder.frame), frameRecord(*meter));
    EXPECT_EQ(in.getRemainingSize(), 0);
}

// On each damaged input the reader must return an error and leave the pointer it was handed
// unchanged.
TEST(CAudioVizData, DamagedRecordsFailAndKeepTheHeldFrame) {
    // 61441 characters exceed what the info reader accepts for text.
    const std::string longText(61441, 'x');
    LeBytes negativeLength, lengthBeyondData, negativeBins, hugeBins, binsBeyondLength, scopeMismatch,
        negativeGrid, negativeGridCount, textTooLong, truncated;
    negativeLength.i32(7).i32(-4);
    // The length claims 400 bytes while only 40 follow.
    common(lengthBeyondData.i32(0).i32(400), 0, 0, 0, 0.0, -1).f64(0).f64(0);
    common(negativeBins.i32(3).i32(56), 0, 0, 0, 0.0, -1).i32(-1).f64(48000).i32(64).i32(0).f64(0).i32(0);
    // A bin count of 0x10000000 is rejected rather than allocated.
    common(hugeBins.i32(3).i32(56), 0, 0, 0, 0.0, -1).i32(0x10000000).f64(48000).i32(64).i32(0).f64(0).i32(0);
    // Two values fit the record's bytes but not the payload length of 56, which the next record follows.
    common(binsBeyondLength.i32(3).i32(56), 0, 0, 0, 0.0, -1).i32(2).f64(1).f64(2).f64(48000).i32(64).i32(0).f64(0).i32(0);
    // One float is present but a grid of size 2 needs 2*2 = 4.
    common(scopeMismatch.i32(4).i32(40), 0, 0, 0, 0.0, -1).i32(1).i32(0).i32(1).i32(2);
    common(negativeGrid.i32(4).i32(40), 0, 0, 0, 0.0, -1).i32(1).i32(0).i32(1).i32(-1);
    // The grid count is negative, with a length that covers only the fields up to it.
    common(negativeGridCount.i32(4).i32(36), 0, 0, 0, 0.0, -1).i32(1).i32(0).i32(-3);
    // 32 + len is 24 common bytes + the 4-byte string length + len characters + the 4-byte value.
    common(textTooLong.i32(1).i32(32 + std::int32_t(longText.size())), 0, 0, 0, 0.0, -1).str(longText).i32(0);
    // The header promises 40 bytes, but the data ends after level, so peak is missing.
    common(truncated.i32(0).i32(40), 0, 0, 0, 0.0, -1).f64(0.5);
    const struct {
        const char* name;
        const LeBytes* bytes;
    } rows[] = {{"negative length", &negativeLength},   {"length beyond data", &lengthBeyondData},
                {"negative bins", &negativeBins},       {"huge bins", &hugeBins},
                {"bins beyond length", &binsBeyondLength}, {"scope count mismatch", &scopeMismatch},
                {"negative grid size", &negativeGrid},  {"negative grid count", &negativeGridCount},
                {"text too long", &textTooLong},        {"truncated", &truncated}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CMemoryReader in(row.bytes->data(), row.bytes->size());
        FrameHolder holder;
        holder.frame = makeMeter();
        CAudioVizData* before = holder.frame;
        // The caller owns the returned error and deletes it.
        CError* err = CAudioVizData::readFromStream(in, holder.frame);
        EXPECT_NE(err, nullptr);
        delete err;
        EXPECT_EQ(holder.frame, before);
    }
}

// releaseUse decrements useCount and deletes the frame when the count runs out.
TEST(CAudioVizData, ReleaseUseDeletesOnTheLastUse) {
    auto* frame = new CAudioVizDataSpectrum;
    frame->values.resize(20);   // out-of-line storage: a leak would show under the sanitizers
    // Two uses mean that the first release only decrements the count.
    frame->useCount = 2;
    frame->releaseUse();
    EXPECT_EQ(frame->useCount, 1);
    frame->releaseUse();   // deleted here
}

} // namespace
} // namespace tal
