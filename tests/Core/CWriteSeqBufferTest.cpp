/*
 * Tests a sequential write buffer that appends bytes into a chain of blocks and can hand them on
 * in three ways: writeTo sends each block to an output stream as one write call, copyTo flattens
 * them, and moveTo transfers them into a CByteBuffer. RecordingStream is the target and logs the
 * count and bytes of each call, so the call list shows the block sizes the buffer chose. The tests
 * pin down the growth sequence (a 1024-byte inline block, five 2048-byte blocks, then 32768-byte
 * ones), how one large write is sized, and how encoded text can close a block short. They also
 * check that moveTo leaves the buffer empty and reusable, and that writeTo returns the stream's
 * first error.
 */
#include "Core/CWriteSeqBuffer.h"

#include "Core/CByteBuffer.h"
#include "support/SampleData.h"
#include "support/StreamTestHelpers.h"

#include <gtest/gtest.h>

namespace tal {
namespace {

using test::Bytes;

// Records every write call it receives.
class RecordingStream : public COutputStream {
public:
    // The count is logged before the bytes are copied, so a zero-length write still shows up as a
    // call; the unconditional nullptr makes every write succeed.
    CError* write(const void* source, std::int32_t count) override {
        calls.push_back(count);
        const auto* p = static_cast<const std::uint8_t*>(source);
        bytes.insert(bytes.end(), p, p + count);
        return nullptr;
    }
    std::vector<std::int32_t> calls;
    Bytes bytes;
};

// Sizes the vector from getSize, so copyTo must write no more than getSize bytes.
Bytes bufferBytes(const CWriteSeqBuffer& b) {
    Bytes out(std::size_t(b.getSize()));
    b.copyTo(out.data());
    return out;
}

TEST(CWriteSeqBuffer, NewBufferIsEmptyAndWritesOnceWithZeroBytes) {
    CWriteSeqBuffer b;
    EXPECT_EQ(b.getSize(), 0);
    RecordingStream target;
    ASSERT_EQ(b.writeTo(target), nullptr);
    // An empty buffer still makes exactly one write call, with a count of 0, rather than none.
    EXPECT_EQ(target.calls, (std::vector<std::int32_t>{0}));
    CByteBuffer out(500);
    b.moveTo(out);
    // Whatever the 500 passed to its constructor gave out, moving an empty buffer into it leaves
    // it at size 0 and inline.
    EXPECT_EQ(out.size(), 0);
    EXPECT_TRUE(out.isInline());
}

TEST(CWriteSeqBuffer, BlocksGrowFromInlineToSmallToLarge) {
    CWriteSeqBuffer b;
    const Bytes data = test::noiseBytes(1024, 1);
    ASSERT_EQ(b.write(data.data(), 1024), nullptr);
    EXPECT_EQ(b.segmentCount(), 1);
    // Exactly 1024 bytes fill the first block with nothing free; the next byte opens a 2048-byte
    // block, of which 2047 bytes remain free.
    EXPECT_EQ(b.blockFree(), 0);
    ASSERT_EQ(b.write(data.data(), 1), nullptr);
    EXPECT_EQ(b.segmentCount(), 2);
    EXPECT_EQ(b.blockFree(), 2047);
    EXPECT_EQ(b.getSize(), 1025);

    // One byte at a time: 1024, five blocks of 2048, then 32768-byte blocks.
    CWriteSeqBuffer bytewise;
    // 1024 + 5 * 2048 = 11264 bytes fill the inline and small blocks; the other 40000 fill one
    // 32768-byte block and leave 7232 bytes in the next.
    const Bytes big = test::noiseBytes(1024 + 5 * 2048 + 40000, 2);
    RecordingStream target;
    for (std::size_t i = 0; i < big.size(); ++i) {
        // Writing one byte at a time makes the buffer choose every block size itself, and getSize
        // must follow each write.
        ASSERT_EQ(bytewise.write(&big[i], 1), nullptr);
        ASSERT_EQ(bytewise.getSize(), std::int32_t(i + 1));
    }
    ASSERT_EQ(bytewise.writeTo(target), nullptr);
    EXPECT_EQ(target.calls, (std::vector<std::int32_t>{1024, 2048, 2048, 2048, 2048, 2048, 32768, 40000 - 32768}));
    EXPECT_TRUE(target.bytes == big);
    EXPECT_TRUE(bufferBytes(bytewise) == big);
}

TEST(CWriteSeqBuffer, OneLargeWriteGetsABlockOfItsOwnSize) {
    CWriteSeqBuffer b;
    const Bytes data = test::noiseBytes(5000, 3);
    ASSERT_EQ(b.write(data.data(), 5000), nullptr);
    RecordingStream target;
    ASSERT_EQ(b.writeTo(target), nullptr);
    // The 5000 bytes arrive in one call: 1024 go to the inline block and the other 3976 get one
    // block of exactly that size, so no space is left free.
    EXPECT_EQ(target.calls, (std::vector<std::int32_t>{1024, 3976}));
    EXPECT_EQ(b.blockFree(), 0);
    EXPECT_TRUE(bufferBytes(b) == data);
}

TEST(CWriteSeqBuffer, TextClosesBlocksEarlyWithoutGaps) {
    // 3000 characters 0xE9 (two UTF-8 bytes each), then 1000 euro signs (three bytes each).
    CString latin;
    latin.setLength(3000, false);
    // 0xE9 is above 0x7F, so each of these 3000 characters becomes the two UTF-8 bytes C3 A9.
    for (int i = 0; i < 3000; ++i)
        latin.chars8()[i] = char(0xE9);
    std::u32string euros(1000, U'\u20AC');
    CWriteSeqBuffer b;
    ASSERT_EQ(b.write("x", 1), nullptr);   // odd start: the 2-byte characters do not fill blocks evenly
    ASSERT_EQ(b.writeText8(latin.chars8(), false), nullptr);
    // Only writeText32 is passed true, and expect ends with a single 0 byte, so this flag adds the
    // terminating zero that writeText8 with false leaves out.
    ASSERT_EQ(b.writeText32(euros.c_str(), true), nullptr);
    Bytes expect = {'x'};
    for (int i = 0; i < 3000; ++i)
        expect.insert(expect.end(), {0xC3, 0xA9});
    for (int i = 0; i < 1000; ++i)
        expect.insert(expect.end(), {0xE2, 0x82, 0xAC});
    expect.push_back(0);
    // 1 + 3000 * 2 + 1000 * 3 + 1 = 9002 bytes.
    EXPECT_EQ(b.getSize(), std::int32_t(expect.size()));
    EXPECT_TRUE(bufferBytes(b) == expect);
    RecordingStream target;
    ASSERT_EQ(b.writeTo(target), nullptr);
    EXPECT_TRUE(target.bytes == expect);
    // After 'x' at offset 0, 511 two-byte characters fill offsets 1 to 1022; the next one would
    // need offsets 1023 and 1024, past the 1024-byte block, so the block ends at 1023 bytes.
    EXPECT_EQ(target.calls[0], 1023);   // the inline block closed one byte short
}

TEST(CWriteSeqBuffer, MoveToEmptiesTheBufferForReuse) {
    CWriteSeqBuffer b;
    const Bytes data = test::noiseBytes(70000, 4);
    ASSERT_EQ(b.write(data.data(), std::int32_t(data.size())), nullptr);
    CByteBuffer out;
    b.moveTo(out);
    EXPECT_TRUE(test::bytesOf(out) == data);
    // 70000 bytes span several blocks; after moveTo the buffer is back to size 0 with one segment
    // and takes new writes from the start.
    EXPECT_EQ(b.getSize(), 0);
    EXPECT_EQ(b.segmentCount(), 1);
    ASSERT_EQ(b.write("ab", 2), nullptr);
    EXPECT_EQ(bufferBytes(b), (Bytes{'a', 'b'}));
}

TEST(CWriteSeqBuffer, WriteToStopsAtTheFirstError) {
    class Failing : public COutputStream {
    public:
        CError* write(const void*, std::int32_t) override { return newError("@talstr_Test_write_Fail Refused."); }
    } target;
    CWriteSeqBuffer b;
    const Bytes data = test::noiseBytes(3000, 5);
    ASSERT_EQ(b.write(data.data(), 3000), nullptr);
    // The 3000 bytes need more than one block, and the target refuses every call.
    const std::vector<std::string> lines = test::takeLines(b.writeTo(target));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Refused.");
    // The error has three lines: the stream's message first, and a trace line for the buffer's
    // source file third.
    EXPECT_EQ(lines[2].rfind("Core/CWriteSeqBuffer( ", 0), 0u) << lines[2];
}

} // namespace
} // namespace tal
