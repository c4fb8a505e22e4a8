/*
 * Tests for CImageLayer's run-length encoding, its tone rule and its scaled copies. Raw layers are
 * built with makeRaw and then either encoded in place with encodeRuns or resampled through
 * getScaled, which caches one copy per scale. The resulting block bytes are compared with literal
 * layouts, or decoded with decodeRuns and checked against expectedPixel. The literal blocks show
 * the layout: a two-byte little-endian row count, then a four-byte offset per row, with 0 for a
 * row that has no runs. After that come run headers: the pixel count shifted left by 3, the run
 * kind in the low two bits, and bit 2 marking a two-byte little-endian header.
 */
#include "Other/CImageLayer.h"

#include "support/RunDecoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace tal {
namespace {

// Copies the layer's block into a vector so that whole encodings can be compared with EXPECT_EQ.
std::vector<std::uint8_t> blockOf(const CImageLayerData& layer) {
    return std::vector<std::uint8_t>(layer.block(), layer.block() + layer.blockSize());
}

// A raw layer (not prepared) of the given pixels.
void makeRaw(CImageLayer& layer, std::int32_t w, std::int32_t h, std::int32_t channels,
             const std::vector<std::uint8_t>& pixels, double scale = 2.0, std::int32_t offsetX = 0,
             std::int32_t offsetY = 0, std::int32_t anchor = 0, std::int32_t tone = 100) {
    // The first argument is the colour index, which the copy test later expects back as 1; the
    // last is bits per pixel, eight per channel.
    layer.init(1, w, h, offsetX, offsetY, scale, 0.0, 0, 0, anchor, channels, tone, pixels.data(), channels * 8);
    // The block holds the raw pixel bytes themselves until encodeRuns replaces them with runs.
    layer.assignBlock(pixels.data(), std::int32_t(pixels.size()), false);
}

TEST(CImageLayer, EncodesTheTwoPixelExample) {
    // Alpha 3 (transparent) then alpha 254 (opaque), stored B, G, R, A.
    const std::vector<std::uint8_t> raw = {9, 9, 9, 3, 0, 1, 2, 254};
    CImageLayer layer;
    makeRaw(layer, 2, 1, 4, raw);
    layer.encodeRuns(raw.data(), 32);
    EXPECT_TRUE(layer.isPrepared());
    // Row count 1 and row 0 at offset 6. Then 0x08 is one transparent pixel (1 << 3, kind 0) with
    // no bytes. Then 0x0B is one opaque pixel (1 << 3 | 3), whose colour follows as R, G, B with
    // the alpha written as 255 rather than 254.
    EXPECT_EQ(blockOf(layer), (std::vector<std::uint8_t>{1, 0, 6, 0, 0, 0, 0x08, 0x0B, 2, 1, 0, 255}));
    EXPECT_EQ(layer.checkBlock(), nullptr);
}

TEST(CImageLayer, LongRunsUseTwoByteHeaders) {
    struct Case {
        const char* name;
        bool oneDiffers;
        std::vector<std::uint8_t> expectedHead;
    };
    // Forty pixels need more than the five count bits of a one-byte header. 40 << 3 = 0x140, and
    // the two-byte flag 4 makes 0x144. Kind 3 (one colour, stored once) then gives 0x0147, and
    // kind 2 (opaque, each pixel stored) gives 0x0146.
    for (const Case& c : {Case{"equal", false, {0x47, 0x01}}, Case{"one differs", true, {0x46, 0x01}}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> raw(40 * 4);
        for (int i = 0; i < 40; ++i) {
            raw[std::size_t(i) * 4] = 10, raw[std::size_t(i) * 4 + 1] = 20, raw[std::size_t(i) * 4 + 2] = 30;
            raw[std::size_t(i) * 4 + 3] = 255;
        }
        if (c.oneDiffers)
            raw[17 * 4 + 1] = 21;
        CImageLayer layer;
        makeRaw(layer, 40, 1, 4, raw);
        layer.encodeRuns(raw.data(), 32);
        const std::vector<std::uint8_t> block = blockOf(layer);
        ASSERT_GE(block.size(), 8u);
        EXPECT_EQ(block[6], c.expectedHead[0]);
        EXPECT_EQ(block[7], c.expectedHead[1]);
        // A single-colour run stores one four-byte pixel. Once one pixel differs, the row becomes
        // a single per-pixel run of 40 × 4 bytes rather than being split.
        EXPECT_EQ(block.size(), c.oneDiffers ? 8u + 40 * 4 : 8u + 4);
        // The input is stored B = 10, G = 20, R = 30, so block[8] being 30 shows the channel order
        // is reversed.
        EXPECT_EQ(block[8], 30);   // red first
    }
}

TEST(CImageLayer, TransparentRowsCostOneTableEntryUpTo8191Pixels) {
    // 8191 fits the 13 count bits of a two-byte header; 8192 and 20000 need several runs, so those
    // rows get a real offset.
    for (std::int32_t width : {1, 8191, 8192, 20000}) {
        SCOPED_TRACE(width);
        const std::vector<std::uint8_t> raw(std::size_t(width), 0);   // 1 channel, coverage 0
        CImageLayer layer;
        makeRaw(layer, width, 1, 1, raw);
        layer.encodeRuns(raw.data(), 8);
        EXPECT_EQ(layer.checkBlock(), nullptr);
        const std::vector<std::uint8_t> block = blockOf(layer);
        if (width <= 8191) {
            // Only the row count and offset table remain, and offset 0 stands for the
            // all-transparent row.
            EXPECT_EQ(block.size(), 6u);
            EXPECT_EQ(layer.rowOffset(0), 0);
        } else {
            EXPECT_EQ(layer.rowOffset(0), 6);
            // Runs of at most 8191 pixels: 8191 << 3 = 0xFFF8, plus the two-byte flag.
            EXPECT_EQ(block[6], 0xFC);
            EXPECT_EQ(block[7], 0xFF);
        }
        // Both forms must decode to default pixels everywhere.
        EXPECT_EQ(decodeRuns(layer.block(), width, 1, 1), std::vector<DecodedPixel>(std::size_t(width)));
    }
}

TEST(CImageLayer, AlphaThresholdsAndOneChannelOpaqueRunsWithoutBytes) {
    // 1 channel: coverage is the alpha. 0..3 transparent, 4..253 kept, 254/255 opaque with no bytes.
    const std::vector<std::uint8_t> raw = {1, 3, 4, 253, 254, 255, 255};
    CImageLayer layer;
    makeRaw(layer, 7, 1, 1, raw);
    layer.encodeRuns(raw.data(), 8);
    // Traced: 1 and 3 form a transparent run of 2 (0x10). 4 and 253 form a kept run of 2 (0x11)
    // carrying their bytes. 254, 255 and 255 form an opaque run of 3 (0x1B) with no bytes, since
    // one channel holds only alpha.
    EXPECT_EQ(blockOf(layer), (std::vector<std::uint8_t>{1, 0, 6, 0, 0, 0, (2 << 3) | 0, (2 << 3) | 1, 4, 253,
                                                         (3 << 3) | 3}));
}

TEST(CImageLayer, EncodedRowsDecodeToTheClassifiedPixels) {
    std::mt19937 rng(21);
    for (std::int32_t channels : {1, 2, 4}) {
        SCOPED_TRACE(channels);
        const std::int32_t w = 37, h = 9;
        std::vector<std::uint8_t> raw(std::size_t(w * h * channels));
        // Runs of random length and class so every run type and boundary occurs.
        std::size_t i = 0;
        while (i < raw.size() / std::size_t(channels)) {
            const int len = int(rng() % 12) + 1;
            // Kind 0 draws alpha 0..3, kind 1 draws 4..253, and kinds 2 and 3 draw 254 or 255.
            // Kind 3 also sets every channel of the run to one tone, so equal-colour runs occur.
            const int kind = int(rng() % 4);
            const std::uint8_t alpha = kind == 0 ? std::uint8_t(rng() % 4) : kind == 1 ? std::uint8_t(4 + rng() % 250)
                                                                                       : std::uint8_t(254 + rng() % 2);
            const std::uint8_t tone = std::uint8_t(rng());
            for (int k = 0; k < len && i < raw.size() / std::size_t(channels); ++k, ++i) {
                std::uint8_t* p = &raw[i * std::size_t(channels)];
                for (int c = 0; c < channels; ++c)
                    p[c] = kind == 3 ? tone : std::uint8_t(rng());
                // Alpha sits in the last channel (index 0, 1 or 3) and is written after the
                // colour, so it overrides it.
                p[channels == 1 ? 0 : channels == 2 ? 1 : 3] = alpha;
            }
        }
        CImageLayer layer;
        makeRaw(layer, w, h, channels, raw);
        layer.encodeRuns(raw.data(), channels * 8);
        ASSERT_EQ(layer.checkBlock(), nullptr);
        const std::vector<DecodedPixel> decoded = decodeRuns(layer.block(), w, h, channels);
        // Any wrongly split or misclassified run shows up as the first mismatching pixel index.
        for (std::size_t p = 0; p < decoded.size(); ++p)
            ASSERT_EQ(decoded[p], expectedPixel(&raw[p * std::size_t(channels)], channels)) << "pixel " << p;
    }
}

TEST(CImageLayer, ToneRule) {
    std::vector<std::uint8_t> small(1 * 5 * 4, 7);
    // A 1 × 5 image gets the default tone 255, as does zero width below.
    EXPECT_EQ(CImageLayer::toneOf(small.data(), 1, 5, 4), 255);
    std::vector<std::uint8_t> big(10 * 10 * 4, 0);
    int sum = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const int v = (x * 13 + y * 29) % 256;
            big[std::size_t(y * 10 + x) * 4] = std::uint8_t(v);
            if (x >= 1 && x <= 6 && y >= 1 && y <= 6)
                sum += v;
        }
    // For 10 × 10, the tone is the first channel averaged over the 6 × 6 square with x and y in
    // 1..6, rounded half up.
    EXPECT_EQ(CImageLayer::toneOf(big.data(), 10, 10, 4), int(std::floor(sum / 36.0 + 0.5)));
    const std::vector<std::uint8_t> pair = {77, 200, 5, 5};
    // Two channels at 2 × 1: the tone is the first byte, 77.
    EXPECT_EQ(CImageLayer::toneOf(pair.data(), 2, 1, 2), 77);
    EXPECT_EQ(CImageLayer::toneOf(pair.data(), 0, 1, 1), 255);
}

TEST(CImageLayer, InitDerivesANegativeToneFromThePixels) {
    std::vector<std::uint8_t> raw(3 * 3 * 4, 0);
    raw[(1 * 3 + 1) * 4] = 90;
    raw[(1 * 3 + 2) * 4] = 91;
    raw[(2 * 3 + 1) * 4] = 92;
    raw[(2 * 3 + 2) * 4] = 93;
    CImageLayer layer;
    // Tone -1 asks init to compute it. Only the 2 × 2 square at x, y in 1..2 can enter the
    // average, since any zero pixel counted would pull it below 91.5.
    layer.init(2, 3, 3, 0, 0, 2.0, 0.0, 0, 0, 0, 4, -1, raw.data(), 32);
    EXPECT_EQ(layer.tone(), 92);   // 91.5 rounds up
    EXPECT_EQ(layer.colorIndex(), 2);
}

// --- scaled copies ---

// A prepared layer is drawn as it is at its own scale; at another scale it is resampled from its
// pixels, exactly as the raw layer it was encoded from would be.
TEST(CImageLayer, PreparedLayerIsItsOwnCopyAtItsScaleAndResampledAtOthers) {
    for (const std::int32_t channels : {1, 2, 4}) {
        SCOPED_TRACE(channels);
        constexpr std::int32_t w = 9, h = 7;
        // Transparent (alpha 0, no colour), translucent and opaque pixels, which the run-length
        // form keeps exactly.
        std::vector<std::uint8_t> raw(std::size_t(w * h * channels));
        for (std::int32_t i = 0; i < w * h; ++i) {
            const std::uint8_t alpha = i % 5 == 0 ? 0 : i % 3 == 0 ? std::uint8_t(40 + 7 * i) : 255;
            std::uint8_t* p = &raw[std::size_t(i * channels)];
            for (std::int32_t c = 0; c < channels; ++c)
                p[c] = alpha == 0 ? 0 : std::uint8_t(30 + 11 * i + 50 * c);
            p[channels == 4 ? 3 : channels - 1] = alpha;
        }
        CImageLayer plain, prepared;
        makeRaw(plain, w, h, channels, raw, 2.0, 3, -2);
        makeRaw(prepared, w, h, channels, raw, 2.0, 3, -2);
        prepared.encodeRuns(raw.data(), channels * 8);
        // At its own scale a prepared layer returns itself and makes no copy.
        EXPECT_EQ(prepared.getScaled(2.0), &prepared);
        EXPECT_EQ(prepared.copyCount(), 0);
        for (const double scale : {1.0, 3.7}) {
            CImageLayer* expected = plain.getScaled(scale);
            CImageLayer* copy = prepared.getScaled(scale);
            ASSERT_NE(copy, &prepared);
            EXPECT_EQ(copy->scale(), scale);
            EXPECT_EQ(copy->width(), expected->width());
            EXPECT_EQ(copy->height(), expected->height());
            EXPECT_EQ(copy->offsetX(), expected->offsetX());
            EXPECT_EQ(copy->offsetY(), expected->offsetY());
            EXPECT_EQ(blockOf(*copy), blockOf(*expected));
            // A repeated request for the same scale returns the cached copy.
            EXPECT_EQ(prepared.getScaled(scale), copy);
        }
        // One cached copy exists for each of the two other scales.
        EXPECT_EQ(prepared.copyCount(), 2);
    }
}

TEST(CImageLayer, SameScaleCopyKeepsGeometryAndPixels) {
    std::vector<std::uint8_t> raw(5 * 4 * 2);
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = std::uint8_t(i * 37 % 256);
    CImageLayer layer;
    makeRaw(layer, 5, 4, 2, raw, 2.0, -3, 6, 5, 77);
    layer.setAdvance(12.5);
    // Unlike the prepared case, a raw layer at its own scale gets a distinct, prepared copy.
    CImageLayer* copy = layer.getScaled(2.0);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, &layer);
    EXPECT_TRUE(copy->isPrepared());
    EXPECT_EQ(copy->width(), 5);
    EXPECT_EQ(copy->height(), 4);
    EXPECT_EQ(copy->offsetX(), -3);
    EXPECT_EQ(copy->offsetY(), 6);
    EXPECT_EQ(copy->anchor(), 5);
    EXPECT_EQ(copy->tone(), 77);
    // The copy does not take the advance set on the source.
    EXPECT_EQ(copy->advance(), 0.0);
    EXPECT_EQ(copy->colorIndex(), 1);
    const std::vector<DecodedPixel> decoded = decodeRuns(copy->block(), 5, 4, 2);
    for (std::size_t p = 0; p < decoded.size(); ++p)
        EXPECT_EQ(decoded[p], expectedPixel(&raw[p * 2], 2)) << p;
    // The same-scale copy is cached like any other.
    EXPECT_EQ(layer.getScaled(2.0), copy);
    EXPECT_EQ(layer.copyCount(), 1);
}

struct GeometryCase {
    std::int32_t offsetX, anchor;
    double scale;
    std::int32_t width, offsetOut;
    double startX;
};

class CImageLayerGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(CImageLayerGeometry, CopyEdgesAndStarts) {
    const GeometryCase& c = GetParam();
    CImageLayerData layer;
    layer.setScale(2.0);
    layer.setGeometry(40, 48, c.offsetX, 0, 0, 0, c.anchor);
    CScaledGeometry g;
    ASSERT_TRUE(CImageLayer::getScaledGeometry(layer, c.scale, g));
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.offsetX, c.offsetOut);
    EXPECT_NEAR(g.startX, c.startX, 1e-12);
    // The step is source pixels per copy pixel: the layer's scale 2.0 divided by the target scale.
    EXPECT_DOUBLE_EQ(g.step, 2.0 / c.scale);
}

// The values match the source edges multiplied by scale / 2. Offset 33 and width 40 give edges
// 16.5 and 36.5, widened to 16 and 37, so width 21. The half pixel of slack then moves startX by
// anchor to -0.5, 0.0 or 0.5. At scale 3, 34 × 1.5 = 51 and 40 × 1.5 = 60.
INSTANTIATE_TEST_SUITE_P(Layers, CImageLayerGeometry,
                         ::testing::Values(GeometryCase{34, 0, 1.0, 20, 17, 0.5},    // aligned: half-pixel start
                                           GeometryCase{33, 0, 1.0, 21, 16, -0.5},   // starts half a pixel early
                                           GeometryCase{33, 1, 1.0, 21, 16, 0.0},    // centred slack
                                           GeometryCase{33, 2, 1.0, 21, 16, 0.5},    // right-anchored slack
                                           GeometryCase{34, 0, 3.0, 60, 51, -1.0 / 6.0}));

TEST(CImageLayer, HalfScaleCopyHasTheGivenGeometryAndTone) {
    std::vector<std::uint8_t> raw(40 * 48 * 4, 0);
    for (std::size_t i = 0; i < raw.size(); i += 4)
        raw[i] = 200, raw[i + 1] = 100, raw[i + 2] = 50, raw[i + 3] = 255;
    CImageLayer layer;
    // Tone -1 leaves the copy's tone to be derived.
    makeRaw(layer, 40, 48, 4, raw, 2.0, 34, 0, 0, -1);
    CImageLayer* copy = layer.getScaled(1.0);
    EXPECT_EQ(copy->width(), 20);
    EXPECT_EQ(copy->height(), 24);
    EXPECT_EQ(copy->offsetX(), 17);
    EXPECT_EQ(copy->scale(), 1.0);
    EXPECT_EQ(copy->tone(), 200);   // from the copy's pixels: a uniform source stays uniform
    const std::vector<DecodedPixel> decoded = decodeRuns(copy->block(), 20, 24, 4);
    // The stored B = 200, G = 100, R = 50 decode in R, G, B, A order.
    for (const DecodedPixel& p : decoded)
        ASSERT_EQ(p, (DecodedPixel{2, {50, 100, 200, 255}}));
}

TEST(CImageLayer, UnusableScalesShareOneEmptyCopy) {
    std::vector<std::uint8_t> raw(4 * 4, 255);
    CImageLayer layer;
    makeRaw(layer, 4, 4, 1, raw, 2.0, 0, 0, 0, -1);
    CImageLayer* empty = layer.getScaled(std::nan(""));
    // NaN, negative, zero and infinity all map to the one shared empty copy. 1e-6 and 1e9 are
    // accepted but give zero-area copies cached under their own scales.
    for (double s : {std::nan(""), -1.0, 0.0, double(INFINITY), 1e-6, 1e9}) {
        SCOPED_TRACE(s);
        CImageLayer* copy = layer.getScaled(s);
        EXPECT_EQ(copy->width() * copy->height(), 0);
        EXPECT_EQ(copy->blockSize(), 2);   // the row count alone
        EXPECT_TRUE(copy->isPrepared());
        if (!(s > 0.0) || !std::isfinite(s)) {
            EXPECT_EQ(copy, empty);
        }
    }
    EXPECT_EQ(empty->tone(), 255);
    EXPECT_EQ(layer.copyCount(), 3);   // the shared empty one, 1e-6 and 1e9
}

TEST(CImageLayer, ConcurrentRequestsForOneScaleGetOneCopy) {
    std::vector<std::uint8_t> raw(64 * 64 * 4);
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = std::uint8_t(i * 7 % 253);
    CImageLayer layer;
    makeRaw(layer, 64, 64, 4, raw);
    constexpr int kThreads = 4;
    std::atomic<int> ready{0};
    CImageLayer* got[kThreads][3] = {};
    const double scales[3] = {1.0, 1.5, 3.0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            for (int k = 0; k < 3; ++k)
                got[t][(k + t) % 3] = layer.getScaled(scales[(k + t) % 3]);
        });
    for (std::thread& th : threads)
        th.join();
    for (int k = 0; k < 3; ++k)
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(got[t][k], got[0][k]) << scales[k];
    // Three copies in all: the racing requests for one scale built no duplicate.
    EXPECT_EQ(layer.copyCount(), 3);
}

} // namespace
} // namespace tal
