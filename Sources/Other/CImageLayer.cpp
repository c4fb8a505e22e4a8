/*
 * Encodes a layer's raw pixels as run-length rows and makes scaled copies of a layer on request.
 * getScaled looks a copy up by exact scale under one process-wide spin lock and borrows a
 * resampler workspace from a shared pool. It then builds the copy outside the lock through
 * makeCopy, and takes the lock again to return the workspace, recheck, and append. makeCopy sizes
 * the copy with getScaledGeometry, turns a prepared layer's runs back into raw pixels with
 * unpackRuns, resamples, and passes the result to encodeRuns. encodeRuns groups pixels into runs
 * with CRunWriter behind a table holding a row count and one 4-byte offset per row.
 */
#include "Other/CImageLayer.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CImageResampler.h"
#include "Platform/CSpinLock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tal {

namespace {

// Guards every layer's copy list and the workspace pool: held for list searches, appends and pool
// pushes and pops only, never while pixels are resampled or encoded.
CSpinLock& copyLock() {
    // A function-local static, so it is built on first use, and that first construction is
    // thread-safe.
    static CSpinLock lock;
    return lock;
}

// Resampler workspaces, reused from copy to copy with their cached weights; freed at exit.
struct CWorkspacePool {
    // Top of a singly linked stack threaded through CImageResampler::next; pushed and popped only
    // under copyLock.
    CImageResampler* head = nullptr;
    // Runs at static destruction and deletes every workspace still on the stack.
    ~CWorkspacePool() {
        while (head != nullptr) {
            CImageResampler* next = head->next;
            delete head;
            head = next;
        }
    }
};

CWorkspacePool& workspacePool() {
    static CWorkspacePool pool;
    return pool;
}

// The longest run a header can give.
constexpr std::int32_t kMaxRun = 8191;

// Pixel classes as encodeRuns picks them: alpha below 4 is transparent, 4 to 253 translucent, 254
// and up opaque.
enum : int { kTransparent = 0, kTranslucent = 1, kOpaque = 2 };

// Collects the runs of one row and writes them with their headers.
class CRunWriter {
public:
    // An opaque pixel keeps 4 bytes at 4 channels, otherwise channels - 1 bytes: the tone at 2
    // channels and nothing at 1. mBytes fits kMaxRun pixels of the widest class, for example 2 x
    // 8191 bytes at 2 channels.
    CRunWriter(CWriteSeqBuffer& out, std::int32_t channels)
        : mOut(out), mChannels(channels), mOpaqueSize(channels == 4 ? 4 : channels - 1),
          mBytes(std::size_t(channels) * kMaxRun) {}

    // Adds one pixel of a class with its stored bytes (translucent: channels bytes; opaque: the
    // opaque size; transparent: none).
    void add(int cls, const std::uint8_t* bytes) {
        // Closing on a class change or at kMaxRun keeps every run to one class and to the 13
        // length bits of a header.
        if (cls != mClass || mLength == kMaxRun)
            close();
        // First pixel of a new run: it takes this class, and an opaque run starts out as repeated.
        if (mLength == 0) {
            mClass = cls;
            mRepeated = true;
        }
        const std::int32_t n = cls == kTranslucent ? mChannels : cls == kOpaque ? mOpaqueSize : 0;
        std::uint8_t* to = mBytes.data() + std::size_t(mLength) * std::size_t(n);
        // An opaque run stays repeated only while each pixel's first up to three bytes match the
        // run's first pixel. At 1 channel nothing is compared, so those runs always stay repeated.
        if (cls == kOpaque && mLength > 0 && std::memcmp(bytes, mBytes.data(), std::size_t(std::min(n, 3))) != 0)
            mRepeated = false;
        std::memcpy(to, bytes, std::size_t(n));
        ++mLength;
        // Any visible pixel marks the row, so that endRow keeps it.
        if (cls != kTransparent)
            mRowDrawn = true;
    }
    // Ends the row; false when nothing was written because the whole row was one transparent run.
    bool endRow(std::int32_t width) {
        // Only a row that is one pending transparent run is dropped, and its header is never
        // written. A transparent row wider than kMaxRun was already split and is written out.
        if (!mRowDrawn && mLength == width && mClass == kTransparent) {
            mLength = 0;
            return false;
        }
        close();
        // Class and repeat flag need no reset: the next add sees mLength 0 and restarts them.
        mRowDrawn = false;
        return true;
    }

private:
    void close() {
        if (mLength == 0)
            return;
        // Type codes: 0 transparent, 1 translucent, 2 opaque with bytes per pixel, 3 opaque with
        // one shared pixel.
        const int type = mClass == kTransparent ? 0 : mClass == kTranslucent ? 1 : mRepeated ? 3 : 2;
        // Length goes in bits 3 and up, bit 2 flags a second byte, bits 0 to 1 hold the type.
        // Example: length 40, type 2 gives 322 (0x142), written as 0x46 then 0x01. One byte is
        // enough up to length 31, since 31 << 3 | 3 is 251.
        const std::uint32_t header = std::uint32_t(mLength) << 3 | std::uint32_t(type);
        std::uint8_t head[2];
        std::int32_t headBytes = 1;
        if (mLength <= 31) {
            head[0] = std::uint8_t(header);
        } else {
            head[0] = std::uint8_t(header | 4);
            head[1] = std::uint8_t(header >> 8);
            headBytes = 2;
        }
        discard(mOut.write(head, headBytes));
        // Payload size: every pixel's bytes for types 1 and 2, a single pixel's bytes for type 3,
        // none for type 0.
        std::int32_t bytes = 0;
        if (type == 1)
            bytes = mLength * mChannels;
        else if (type == 2)
            bytes = mLength * mOpaqueSize;
        else if (type == 3)
            bytes = mOpaqueSize;
        discard(mOut.write(mBytes.data(), bytes));
        mLength = 0;
    }
    static void discard(CError* err) { delete err; }   // writing into memory cannot fail

    CWriteSeqBuffer& mOut;
    std::int32_t mChannels;
    std::int32_t mOpaqueSize;
    std::vector<std::uint8_t> mBytes;   // the current run's pixel bytes
    // Class of the pending run.
    int mClass = kTransparent;
    // Pixels in the pending run; 0 between runs.
    std::int32_t mLength = 0;
    // Whether every opaque pixel so far matches the run's first.
    bool mRepeated = true;
    // Whether the current row has any translucent or opaque pixel.
    bool mRowDrawn = false;
};

// The raw pixels (as encodeRuns takes them at channels x 8 bits per pixel: 4 channels B, G, R, A;
// 2 channels tone, alpha; 1 channel coverage) of a layer's valid run-length block. Transparent
// pixels come back as zeros.
void unpackRuns(const CImageLayerData& layer, std::vector<std::uint8_t>& raw) {
    const std::int32_t width = layer.width(), height = layer.height(), channels = layer.channels();
    // Must match CRunWriter's opaque size, or the read position drifts.
    const std::int32_t opaqueBytes = channels == 4 ? 4 : channels - 1;
    // Zero-filling first leaves skipped rows and transparent runs as zero pixels.
    raw.assign(std::size_t(width) * std::size_t(height) * std::size_t(channels), 0);
    const std::uint8_t* block = layer.block();
    for (std::int32_t r = 0; r < height; ++r) {
        const std::int32_t offset = layer.rowOffset(r);
        // A zero entry marks a dropped all-transparent row. Other offsets count from the start of
        // the block, table included.
        if (offset == 0)
            continue;
        const std::uint8_t* s = block + offset;
        std::uint8_t* row = raw.data() + std::size_t(r) * std::size_t(width) * std::size_t(channels);
        for (std::int32_t x = 0; x < width;) {
            // Reads the header exactly as CRunWriter::close writes it.
            std::uint32_t header = *s++;
            if (header & 4)
                header |= std::uint32_t(*s++) << 8;
            const std::int32_t length = std::int32_t(header >> 3), type = std::int32_t(header & 3);
            const std::uint8_t* repeated = s;
            // A type 3 run's single pixel comes right after its header; step past it once, and
            // keep `repeated` pointing at it.
            if (type == 3)
                s += opaqueBytes;
            for (std::int32_t i = 0; i < length; ++i, ++x) {
                std::uint8_t* p = row + std::size_t(x) * std::size_t(channels);
                if (type == 0)
                    continue;
                const std::uint8_t* from = type == 3 ? repeated : s;
                const bool opaque = type != 1;
                if (channels == 4) {
                    // Undoes the byte swap in encodeRuns. Opaque pixels get alpha 255, and at 1
                    // channel an opaque pixel stores no bytes, so it becomes coverage 255.
                    p[0] = from[2], p[1] = from[1], p[2] = from[0], p[3] = opaque ? 255 : from[3];
                } else if (channels == 2) {
                    p[0] = from[0], p[1] = opaque ? 255 : from[1];
                } else {
                    p[0] = opaque ? 255 : from[0];
                }
                // Only per-pixel runs move s forward at each pixel; type 3 already moved it once.
                if (type == 1)
                    s += channels;
                else if (type == 2)
                    s += opaqueBytes;
            }
        }
    }
}

} // namespace

CImageLayer::~CImageLayer() {
    for (CImageLayer* copy : mCopies)
        delete copy;
}

// The index is read into a local and stored only after the layer data has also been read.
CError* CImageLayer::read(CInputStream& in) {
    std::uint16_t index = 0;
    if (CError* err = in.read16(index))
        return traceError(err);
    if (CError* err = CImageLayerData::read(in))
        return err;
    mColorIndex = std::int16_t(index);
    return nullptr;
}

CError* CImageLayer::write(COutputStream& out) const {
    // Written as 16 bits; the cast of the int16 field keeps negative indices intact.
    if (CError* err = out.write16(std::uint16_t(mColorIndex)))
        return traceError(err);
    return CImageLayerData::write(out);
}

void CImageLayer::init(std::int32_t colorIndex, std::int32_t width, std::int32_t height, std::int32_t offsetX,
                       std::int32_t offsetY, double scale, double advance, std::int32_t extraWidth,
                       std::int32_t extraHeight, std::int32_t anchor, std::int32_t channels, std::int32_t tone,
                       const std::uint8_t* pixels, std::int32_t bitsPerPixel) {
    // The index is truncated to 16 bits.
    mColorIndex = std::int16_t(colorIndex);
    setGeometry(width, height, offsetX, offsetY, extraWidth, extraHeight, anchor);
    setScale(scale);
    mAdvance = advance;
    mChannels = channels;
    // Not prepared, so getScaled never returns this layer itself, and makeCopy reads block() as
    // raw pixels.
    mPrepared = false;
    // Tone is derived here only when it is negative and pixels are given; 32 bits per pixel are
    // measured as 4 channels whatever mChannels is. A tone left negative is worked out later by
    // makeCopy.
    if (tone < 0 && pixels != nullptr)
        tone = toneOf(pixels, width, height, bitsPerPixel == 32 ? 4 : channels);
    mTone = tone;
}

std::int32_t CImageLayer::toneOf(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                 std::int32_t channels) noexcept {
    if (channels == 4) {
        // Row 0 and column 0 are skipped. Byte 0 is averaged over columns 1 to min(w - 1, 6) and
        // rows 1 to min(h - 1, 6).
        if (width < 2 || height < 2)
            return 255;
        const std::int32_t cols = std::min(width - 1, 6), rows = std::min(height - 1, 6);
        std::int64_t sum = 0;
        for (std::int32_t y = 1; y <= rows; ++y)
            for (std::int32_t x = 1; x <= cols; ++x)
                sum += pixels[(std::int64_t(y) * width + x) * 4];
        const std::int64_t n = std::int64_t(cols) * rows;
        // Rounds halves up: sum 510 over n = 4 gives (1020 + 4) / 8 = 128.
        return std::int32_t((2 * sum + n) / (2 * n));
    }
    if (width <= 0 || height <= 0)
        return 255;
    return pixels[0];
}

void CImageLayer::encodeRuns(const std::uint8_t* pixels, std::int32_t bitsPerPixel) {
    // -1 means no alpha byte, so every pixel reads as alpha 255 and is opaque.
    const int alphaByte = bitsPerPixel == 8 ? 0 : bitsPerPixel == 16 ? 1 : bitsPerPixel == 32 ? 3 : -1;
    const std::int64_t pixelBytes = bitsPerPixel / 8;
    const std::int32_t channels = mChannels;
    // Table: the row count as two little-endian bytes, then one 4-byte row offset per row.
    const std::int64_t tableSize = 2 + 4 * std::int64_t(mHeight);
    CByteBuffer block{std::int32_t(tableSize)};
    std::uint8_t* table = block.data();
    std::memset(table, 0, std::size_t(tableSize));
    table[0] = std::uint8_t(mHeight);
    table[1] = std::uint8_t(mHeight >> 8);
    mPrepared = true;
    mInPlace = nullptr;
    mInPlaceSize = 0;
    CWriteSeqBuffer runs;
    // With zero width or null pixels the table stays all zero, so every row reads as empty.
    if (mWidth > 0 && pixels != nullptr) {
        CRunWriter writer(runs, channels);
        for (std::int32_t r = 0; r < mHeight; ++r) {
            // Each offset is taken before its row's runs and counted from the start of the block,
            // table included.
            const std::int32_t offset = std::int32_t(tableSize) + runs.getSize();
            const std::uint8_t* s = pixels + std::int64_t(r) * mWidth * pixelBytes;
            for (std::int32_t x = 0; x < mWidth; ++x, s += pixelBytes) {
                const int a = alphaByte >= 0 ? s[alphaByte] : 255;
                std::uint8_t bytes[4];
                int cls = kTransparent;
                // At alpha 254 a pixel counts as opaque and is stored with alpha 255. Below 4 its
                // colour is dropped.
                if (a >= 254) {
                    cls = kOpaque;
                    if (channels == 4) {
                        // Bytes 0 and 2 are swapped on storage; unpackRuns swaps them back.
                        bytes[0] = s[2], bytes[1] = s[1], bytes[2] = s[0], bytes[3] = 255;
                    } else {
                        bytes[0] = s[0];
                    }
                } else if (a >= 4) {
                    cls = kTranslucent;
                    if (channels == 4)
                        bytes[0] = s[2], bytes[1] = s[1], bytes[2] = s[0], bytes[3] = std::uint8_t(a);
                    else if (channels == 2)
                        bytes[0] = s[0], bytes[1] = std::uint8_t(a);
                    else
                        bytes[0] = std::uint8_t(a);
                }
                writer.add(cls, bytes);
            }
            // Entries are copied in the machine's own byte order.
            const std::int32_t entry = writer.endRow(mWidth) ? offset : 0;
            std::memcpy(table + 2 + 4 * std::int64_t(r), &entry, 4);
        }
    }
    CByteBuffer body;
    runs.moveTo(body);
    block.resize(std::int32_t(tableSize) + body.size());
    // The runs go straight after the table, so offsets worked out as tableSize plus run bytes stay
    // valid.
    std::memcpy(block.data() + tableSize, body.data(), std::size_t(body.size()));
    mBlock = std::move(block);
}

bool CImageLayer::getScaledGeometry(const CImageLayerData& layer, double scale, CScaledGeometry& g) {
    if (scale == layer.scale()) {
        // At the layer's own scale: same size and offsets, step 1, no shift.
        g = CScaledGeometry{layer.width(), layer.height(), layer.offsetX(), layer.offsetY(), 0.0, 0.0, 1.0};
        return true;
    }
    // Ratio of the requested scale to the layer's own; q is source pixels per copy pixel.
    const double r = scale * layer.inverseScale();
    // A copy at less than 1/256 of the layer's resolution would need an enormous window.
    if (!(r > 1.0 / 256.0) || !std::isfinite(r))
        return false;
    const double q = 1.0 / r;
    struct Axis {
        std::int32_t size, offset;
        int anchor;
        std::int32_t outSize = 0, outOffset = 0;
        double start = 0.0;
    };
    // The anchor's low two bits belong to x and the next two to y.
    Axis axes[2] = {{layer.width(), layer.offsetX(), layer.anchor() & 3},
                    {layer.height(), layer.offsetY(), (layer.anchor() >> 2) & 3}};
    for (Axis& a : axes) {
        // The copy's origin is floored, so its edge lies at or before the scaled edge. Example:
        // offset 3, r 0.5, q 2 gives offset 1 and f -1. Size 10 then gives extent 5.5 and size 6.
        const double offset = std::floor(double(a.offset) * r);
        const double f = offset * q - a.offset;   // in (-q, 0]: where the copy's edge lies in the source
        const double extent = (double(a.size) - f) * r;
        // Truncating to 1/128 first stops a tiny excess, such as 5.0000001, from adding a whole
        // pixel.
        const double size = std::ceil(std::trunc(extent * 128.0) / 128.0);
        if (!(size >= 0.0 && size <= kMaxCopySide) || std::fabs(offset) > 1e9)
            return false;
        a.outSize = std::int32_t(size);
        a.outOffset = std::int32_t(offset);
        // Source position of the first copy pixel's centre; -0.5 in the example.
        a.start = f + q / 2.0 - 0.5;
        const double slack = size - extent;
        // Anchor 2 shifts by the whole unused width, anchor 1 by half of it. In the example anchor
        // 1 adds 0.5 x 2 / 2, which makes start 0.
        if (a.anchor == 2)
            a.start += slack * q;
        else if (a.anchor == 1)
            a.start += slack * q / 2.0;
    }
    g = CScaledGeometry{axes[0].outSize, axes[1].outSize, axes[0].outOffset, axes[1].outOffset,
                        axes[0].start,   axes[1].start,   q};
    return true;
}

// Keys are compared for exact double equality; the caller must hold copyLock.
CImageLayer* CImageLayer::findCopy(double scale) const noexcept {
    for (CImageLayer* copy : mCopies)
        if (copy->mScale == scale)
            return copy;
    return nullptr;
}

int CImageLayer::copyCount() const {
    CSpinLockGuard guard(copyLock());
    return mCopies.count();
}

CImageLayer* CImageLayer::getScaled(double scale) {
    // A prepared layer at its own scale needs no copy.
    if (mPrepared && scale == mScale)
        return this;
    if (!(scale > 0.0) || !std::isfinite(scale))
        scale = 0.0;   // one empty copy serves every unusable scale (a NaN would never match a key)
    CImageResampler* workspace = nullptr;
    {
        // First lock: look for an existing copy and pop a pooled workspace.
        CSpinLockGuard guard(copyLock());
        if (CImageLayer* copy = findCopy(scale))
            return copy;
        CWorkspacePool& pool = workspacePool();
        workspace = pool.head;
        if (workspace != nullptr)
            pool.head = workspace->next;
    }
    if (workspace == nullptr)
        workspace = new CImageResampler;
    // Built outside the lock; no other thread can see it until it is appended.
    CImageLayer* copy = new CImageLayer;
    copy->mScale = scale;
    // The empty copy at scale 0 gets inverse 0, not infinity.
    copy->mInverseScale = scale > 0.0 ? 1.0 / scale : 0.0;
    copy->mColorIndex = mColorIndex;
    copy->mAnchor = mAnchor;
    copy->mChannels = mChannels;
    makeCopy(*copy, *workspace);

    // Second lock: the workspace goes back to the pool before the recheck, so it is reused
    // whichever copy is kept.
    CSpinLockGuard guard(copyLock());
    CWorkspacePool& pool = workspacePool();
    workspace->next = pool.head;
    pool.head = workspace;
    if (CImageLayer* existing = findCopy(scale)) {
        delete copy;   // another thread made the same copy meanwhile
        return existing;
    }
    // Appended only after makeCopy has filled it completely.
    mCopies.add(copy);
    return copy;
}

void CImageLayer::makeCopy(CImageLayer& copy, CImageResampler& workspace) {
    const double scale = copy.mScale;
    CScaledGeometry g;
    // Scale 0, a failed geometry, or a block that fails checkBlock all give the empty copy.
    bool usable = scale > 0.0 && getScaledGeometry(*this, scale, g);
    if (usable) {
        if (CError* err = checkBlock()) {   // a layer set up by hand whose block does not match
            delete err;
            usable = false;
        }
    }
    if (!usable) {
        copy.mWidth = copy.mHeight = 0;
        copy.mTone = mTone >= 0 ? mTone : 255;
        // Height 0, so the block is only the two zero count bytes.
        copy.encodeRuns(nullptr, mChannels * 8);
        return;
    }
    copy.mWidth = g.width;
    copy.mHeight = g.height;
    copy.mOffsetX = g.offsetX;
    copy.mOffsetY = g.offsetY;
    // A prepared layer is resampled from its pixels as they were before encoding.
    std::vector<std::uint8_t> unpacked;
    // A raw layer's block is read directly as pixels, channels bytes each.
    const std::uint8_t* source = block();
    if (mPrepared) {
        unpackRuns(*this, unpacked);
        source = unpacked.data();
    }
    // makeCopy can reach this only for a raw layer, because getScaled returns a prepared layer at
    // its own scale before getting here. Its pixels are encoded without resampling.
    if (scale == mScale) {
        copy.mTone = mTone >= 0 ? mTone : toneOf(source, mWidth, mHeight, mChannels);
        copy.encodeRuns(source, mChannels * 8);
        return;
    }
    const std::int64_t bytes = std::int64_t(g.width) * g.height * mChannels;
    std::vector<std::uint8_t> pixels(std::size_t(bytes), 0);
    if (bytes > 0) {
        // Zero strides select packed rows. Negative steps make the resampler take g's starts as
        // the centres of the first samples. 3 lobes passes its range check.
        const CResampleParams params{0, 0, -g.step, -g.step, g.startX, g.startY, 3.0};
        // The resampler returns 0 when it rejects its input; the copy is then fully transparent.
        if (workspace.resample(source, mWidth, mHeight, pixels.data(), g.width, g.height, mChannels, &params) == 0)
            std::fill(pixels.begin(), pixels.end(), std::uint8_t(0));
    }
    // An unset tone is measured from the resampled pixels.
    copy.mTone = mTone >= 0 ? mTone : toneOf(pixels.data(), g.width, g.height, mChannels);
    copy.encodeRuns(pixels.data(), mChannels * 8);
}

} // namespace tal
