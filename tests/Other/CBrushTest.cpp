/*
 * Checks a brush that stores precomputed anti-aliased circle masks, one for each sub-pixel phase.
 * build(bits, diameter) fills 2^bits × 2^bits phase masks of size × size bytes. maskByte(px, py,
 * k, r) reads column k and row r of the mask at phase (px, py), and buildPhaseMask computes one
 * such mask for any centre. The tests also cover the shared per-diameter cache, the little-endian
 * stream form read back either by copy or in place, the refusal of damaged streams, and clear().
 */
#include "Other/CBrush.h"

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/LeBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>
#include <numbers>

namespace tal {
namespace {

TEST(CBrush, SizesAndOrigins) {
    struct Case {
        double diameter;
        int size;
        double origin;
    };
    // The rows fit size = ceil(d) + 1 and origin = (d − 1) / 2, with d held to 0..15. For example,
    // 2.5 gives 4 and 0.75, and 15.5 is held to 15, giving 16 and 7.0. Zero, negative and NaN all
    // give a one-pixel mask with origin −0.5.
    const Case cases[] = {{2.0, 3, 0.5}, {2.5, 4, 0.75}, {3.0, 4, 1.0}, {15.0, 16, 7.0}, {15.5, 16, 7.0}, {40.0, 16, 7.0},
                          {0.0, 1, -0.5}, {-1.0, 1, -0.5}, {std::nan(""), 1, -0.5},
                          // Beyond the range of a 32-bit size: still a 16-pixel mask of a 15-pixel circle.
                          {3e9, 16, 7.0}, {1e300, 16, 7.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diameter);
        CBrush b;
        b.build(4, c.diameter);
        EXPECT_EQ(b.size(), c.size);
        EXPECT_EQ(b.originOffset(), c.origin);
        // diameter() keeps the requested value, even 3e9 or 1e300, although the mask is capped;
        // NaN and negative inputs are not compared.
        if (std::isfinite(c.diameter) && c.diameter >= 0) {
            EXPECT_EQ(b.diameter(), c.diameter);
        }
    }
    // A zero diameter covers nothing; this is checked at the mask's single pixel across the
    // diagonal of phases.
    CBrush zero;
    zero.build(4, 0.0);
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(zero.maskByte(p, p, 0, 0), 0);
}

// Every phase's mask holds the circle's area (bytes of 255 per pixel), and stays inside its size.
TEST(CBrush, MasksIntegrateTheCircle) {
    for (double d : {1.5, 3.0, 6.25, 12.0}) {
        SCOPED_TRACE(d);
        CBrush b;
        b.build(4, d);
        // For d = 3 the expected area is about 7.07 pixels, and the allowed error is 2% of the
        // area plus 0.05.
        const double area = std::numbers::pi * d * d / 4.0;
        // Steps of 5 and 3 sample phases 0, 5, 10, 15 by 0, 3, …, 15 rather than all 256.
        for (int py = 0; py < 16; py += 5)
            for (int px = 0; px < 16; px += 3) {
                double sum = 0.0;
                for (int r = 0; r < b.size(); ++r)
                    for (int k = 0; k < b.size(); ++k)
                        sum += b.maskByte(px, py, k, r) / 255.0;
                EXPECT_NEAR(sum, area, 0.02 * area + 0.05) << px << "," << py;
            }
    }
}

TEST(CBrush, DiameterThreeCentredMask) {
    CBrush b;
    b.build(4, 3.0);
    ASSERT_EQ(b.size(), 4);
    // At phase (0, 0), a diameter-3 circle with origin 1.0 covers pixel (1, 1) fully and the
    // pixels to its left and right equally.
    EXPECT_EQ(b.maskByte(0, 0, 1, 1), 255);
    EXPECT_EQ(b.maskByte(0, 0, 0, 1), b.maskByte(0, 0, 2, 1));
    EXPECT_GT(b.maskByte(0, 0, 0, 1), 0);
    // Row 3 and column 3 stay empty at phase 0; the fourth pixel is only reached by phases that
    // shift the circle right or down.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.maskByte(0, 0, i, 3), 0);
        EXPECT_EQ(b.maskByte(0, 0, 3, i), 0);
    }
}

TEST(CBrush, CacheReturnsOneBrushPerExactDiameter) {
    // The cache returns one shared brush per exact diameter, so the next representable double
    // already gets its own brush. NaN shares the zero-diameter brush, and 3e9 gets a capped
    // 16-pixel mask that is full at its centre.
    const CBrush* a = CBrushCache::getBrush(3.0);
    EXPECT_EQ(CBrushCache::getBrush(3.0), a);
    const CBrush* b = CBrushCache::getBrush(std::nextafter(3.0, 4.0));
    EXPECT_NE(b, a);
    EXPECT_EQ(a->diameter(), 3.0);
    EXPECT_EQ(CBrushCache::getBrush(std::nan("")), CBrushCache::getBrush(0.0));
    const CBrush* huge = CBrushCache::getBrush(3e9);
    EXPECT_EQ(huge->size(), 16);
    EXPECT_EQ(huge->diameter(), 3e9);
    EXPECT_EQ(huge->maskByte(0, 0, 8, 8), 255);
}

// Serialises a brush through its stream form and returns the bytes; a non-null error from write()
// fails the calling test.
std::vector<std::uint8_t> written(const CBrush& brush) {
    CWriteSeqBuffer out;
    EXPECT_EQ(brush.write(out), nullptr);
    CByteBuffer bytes;
    out.moveTo(bytes);
    return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

TEST(CBrush, StreamFormRoundTripsInPlaceAndCopied) {
    CBrush built;
    built.build(2, 3.0);
    const std::vector<std::uint8_t> bytes = written(built);
    // origin f64, diameter f64, size, bits, length, then (4 x 4)^2 mask bytes.
    ASSERT_EQ(bytes.size(), 8u + 8 + 4 + 4 + 4 + 256);
    // Bits 2 give 4 × 4 phases of 4 × 4 bytes, hence the 256-byte length at the end of the 28-byte
    // little-endian header.
    LeBytes head;
    head.f64(1.0).f64(3.0).i32(4).i32(2).i32(256);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 28), head.bytes());
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace);
        // With a CMemoryReaderStatic, read() points the masks into the given bytes instead of
        // copying them, which isInPlace() then reports.
        std::unique_ptr<CMemoryReader> in = inPlace
            ? std::make_unique<CMemoryReaderStatic>(bytes.data(), std::int32_t(bytes.size()))
            : std::make_unique<CMemoryReader>(bytes.data(), std::int32_t(bytes.size()));
        CBrush read;
        ASSERT_EQ(read.read(*in), nullptr);
        EXPECT_EQ(read.isInPlace(), inPlace);
        if (inPlace) {
            EXPECT_EQ(read.masks(), bytes.data() + 28);
        }
        EXPECT_EQ(read.size(), 4);
        EXPECT_EQ(read.subPixelBits(), 2);
        EXPECT_EQ(read.diameter(), 3.0);
        EXPECT_EQ(read.originOffset(), 1.0);
        for (int py = 0; py < 4; ++py)
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(read.maskByte(1, py, k, r), built.maskByte(1, py, k, r));
        // Writing the read brush must reproduce the original stream byte for byte, whether it was
        // read in place or copied.
        EXPECT_EQ(written(read), bytes);
    }
}

TEST(CBrush, DamagedStreamFormIsRefusedAndTheBrushKept) {
    struct Case {
        const char* name;
        double origin, diameter;
        std::int32_t size, bits, length, actual;
    };
    // Each case breaks one rule of the stream. The rules cover size (0 and 17 fail), bits (−1 and
    // 31 fail) and a length equal to size² × 4^bits (64 for size 4 and bits 1). They also require
    // the mask bytes to be present, a finite non-negative diameter and a finite origin.
    const Case cases[] = {
        {"size 0", 0.0, 0.0, 0, 0, 0, 0},
        {"size 17", 0.0, 3.0, 17, 0, 289, 289},
        {"negative bits", 0.0, 3.0, 4, -1, 16, 16},
        {"bits 31", 0.0, 3.0, 4, 31, 16, 16},
        {"short masks", 1.0, 3.0, 4, 1, 63, 63},
        {"long masks", 1.0, 3.0, 4, 1, 65, 65},
        {"length past the end", 1.0, 3.0, 4, 1, 64, 10},
        {"NaN diameter", 1.0, std::nan(""), 4, 1, 64, 64},
        {"negative diameter", 1.0, -2.0, 4, 1, 64, 64},
        {"infinite origin", INFINITY, 3.0, 4, 1, 64, 64},
    };
    for (const Case& c : cases) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (inPlace ? " in place" : ""));
            LeBytes b;
            b.f64(c.origin).f64(c.diameter).i32(c.size).i32(c.bits).i32(c.length);
            // The mask bytes are filled with 7; actual differs from length only to cut the stream
            // short.
            b.raw(std::vector<std::uint8_t>(std::size_t(c.actual), 7));
            std::unique_ptr<CMemoryReader> in = inPlace ? std::make_unique<CMemoryReaderStatic>(b.data(), b.size())
                                                        : std::make_unique<CMemoryReader>(b.data(), b.size());
            CBrush brush;
            // This brush (size 3 for diameter 2) must come through a refused read unchanged and
            // still be a copying brush.
            brush.build(0, 2.0);
            CError* err = brush.read(*in);
            ASSERT_NE(err, nullptr);
            // The caller owns the returned error and must delete it.
            delete err;
            EXPECT_EQ(brush.size(), 3);
            EXPECT_EQ(brush.diameter(), 2.0);
            EXPECT_FALSE(brush.isInPlace());
        }
    }
}

TEST(CBrush, ClearEmptiesTheBrush) {
    CBrush brush;
    brush.build(4, 6.0);
    // After clear(), all five accessors read zero, not just the mask length.
    brush.clear();
    EXPECT_EQ(brush.size(), 0);
    EXPECT_EQ(brush.subPixelBits(), 0);
    EXPECT_EQ(brush.diameter(), 0.0);
    EXPECT_EQ(brush.originOffset(), 0.0);
    EXPECT_EQ(brush.maskLength(), 0);
}

// One mask for any centre: the circle's area lands where the centre says, rows keep their stride,
// and the brush's phase masks are this mask at the phase centres.
TEST(CBrush, PhaseMaskPlacesTheCircleAtItsCentre) {
    constexpr int size = 9, stride = 13;
    std::vector<std::uint8_t> out(size * stride, 0xAB);
    // A diameter-5 circle is centred at (4.3, 3.7) in a 9-pixel mask whose rows are 13 bytes
    // apart. The 0xAB fill exposes any byte written into the 4-byte gap at the end of each row.
    CBrush::buildPhaseMask(size, out.data(), stride, 5.0, 4.3, 3.7);
    double sum = 0.0, mx = 0.0, my = 0.0;
    for (int r = 0; r < size; ++r) {
        for (int k = 0; k < size; ++k) {
            const double v = out[std::size_t(r * stride + k)] / 255.0;
            sum += v;
            // Pixel k spans k to k + 1, so weighting by its centre k + 0.5 makes the mean land on
            // the requested centre coordinate.
            mx += v * (k + 0.5);
            my += v * (r + 0.5);
        }
        for (int k = size; k < stride; ++k)
            ASSERT_EQ(out[std::size_t(r * stride + k)], 0xAB) << "gap byte of row " << r;
    }
    EXPECT_NEAR(sum, std::numbers::pi * 6.25, 0.1);
    EXPECT_NEAR(mx / sum, 4.3, 0.02);
    EXPECT_NEAR(my / sum, 3.7, 0.02);
    EXPECT_EQ(out[4 * stride + 4], 255);   // pixel (4, 4) lies wholly inside
    EXPECT_EQ(out[0], 0);                  // the corner lies wholly outside

    for (double d : {2.0, 3.0, 7.5}) {
        CBrush b;
        b.build(4, d);
        const double radius = d / 2.0;
        for (int py = 0; py < 16; py += 5)
            for (int px = 0; px < 16; px += 7) {
                std::vector<std::uint8_t> m(std::size_t(b.size() * b.size()));
                // Phase px places the centre px/16 of a pixel past the radius, so a 4-bit brush's
                // phase masks must equal these masks byte for byte.
                CBrush::buildPhaseMask(b.size(), m.data(), b.size(), d, radius + px / 16.0, radius + py / 16.0);
                for (int r = 0; r < b.size(); ++r)
                    for (int k = 0; k < b.size(); ++k)
                        ASSERT_EQ(m[std::size_t(r * b.size() + k)], b.maskByte(px, py, k, r))
                            << d << " phase " << px << "," << py << " pixel " << k << "," << r;
            }
    }
}

TEST(CBrush, PhaseMaskOfBadInputIsEmptyOrNothing) {
    // A NaN, negative or infinite diameter zeroes all size × size bytes, and so does a NaN centre
    // coordinate below.
    for (double d : {std::nan(""), -2.0, double(INFINITY)}) {
        std::vector<std::uint8_t> out(16, 0xAB);
        CBrush::buildPhaseMask(4, out.data(), 4, d, 2.0, 2.0);
        for (std::uint8_t b : out)
            ASSERT_EQ(b, 0) << d;
    }
    std::vector<std::uint8_t> out(16, 0xAB);
    CBrush::buildPhaseMask(4, out.data(), 4, 3.0, std::nan(""), 2.0);
    for (std::uint8_t b : out)
        ASSERT_EQ(b, 0);
    // Size 0 or a null buffer writes nothing, so the zeros left by the previous call remain.
    CBrush::buildPhaseMask(0, out.data(), 4, 3.0, 2.0, 2.0);
    CBrush::buildPhaseMask(4, nullptr, 4, 3.0, 2.0, 2.0);
    for (std::uint8_t b : out)
        ASSERT_EQ(b, 0);
}

} // namespace
} // namespace tal
