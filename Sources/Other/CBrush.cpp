/*
 * Computes, stores and caches round-brush coverage masks. build integrates a circle's coverage for
 * every sub-pixel phase into one row-major image. read and write move the same record through
 * streams, and read can point into a stream's own memory instead of copying. CBrushCache builds
 * each exact diameter once, under a mutex, and returns pointers that stay put.
 */
#include "Other/CBrush.h"

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

#include <algorithm>
#include <cmath>

namespace tal {

void CBrush::integrateMask(int size, std::uint8_t* out, std::ptrdiff_t rowStride, double radius, double centreX,
                           double centreY) noexcept {
    // Each pixel is cut into 40 horizontal slices; a slice inside the circle adds the length of its
    // chord within the pixel. 40 x 6.375 = 255.
    const double r2 = radius * radius;
    for (int r = 0; r < size; ++r) {
        for (int k = 0; k < size; ++k) {
            double sum = 0.0;
            // The 40 slice centres run 0.0125, 0.0375 ... 0.9875. A pixel fully inside the circle
            // sums to 40 and gives 255; a pixel cut down the middle sums to 20, and 127.5 rounds
            // to 128.
            for (double y = 0.0125; y < 1.0; y += 0.025) {
                const double dy = r + y - centreY;
                // Written as a negated less-than so that a NaN distance skips the slice.
                if (!(dy * dy < r2))
                    continue;
                const double h = std::sqrt(r2 - dy * dy);
                // The chord is clipped to the pixel's column k .. k + 1.
                const double lo = std::max(double(k), centreX - h), hi = std::min(double(k + 1), centreX + h);
                if (hi > lo)
                    sum += hi - lo;
            }
            out[r * rowStride + k] = std::uint8_t(std::floor(sum * 6.375 + 0.5));
        }
    }
}

void CBrush::buildPhaseMask(int size, std::uint8_t* out, std::ptrdiff_t rowStride, double diameter, double centreX,
                            double centreY) noexcept {
    if (out == nullptr || size < 1)
        return;
    // The negated test also turns a NaN diameter into 0.
    if (!(diameter >= 0.0) || !std::isfinite(diameter) || !std::isfinite(centreX) || !std::isfinite(centreY))
        diameter = 0.0;
    integrateMask(size, out, rowStride, diameter / 2.0, centreX, centreY);
}

// Example: diameter 3 gives b = 4, a size of 4 and radius 1.5. With 4 sub-pixel bits there are 16
// phases per axis, so side = 64 and there are 4096 mask bytes. A phase's centre is at most 1.5 +
// 15/16 = 2.4375, so the circle's right edge at 3.9375 stays inside the 4-pixel mask.
void CBrush::build(int subPixelBits, double diameter) {
    // Drops any in-place masks, so masks() returns the vector built below.
    mInPlace = nullptr;
    mInPlaceLength = 0;
    if (!(diameter >= 0.0) || !std::isfinite(diameter))
        diameter = 0.0;
    mDiameter = diameter;
    mSubPixelBits = subPixelBits;
    // Compared as a double: a huge diameter must not overflow the integer size.
    const double b = std::ceil(1.0 + diameter);
    mSize = b > 16.0 ? 16 : int(b);
    const double radius = b > 16.0 ? 7.5 : diameter / 2.0;
    const int n = 1 << subPixelBits;
    const int side = mSize * n;
    mMasks.assign(std::size_t(side) * std::size_t(side), 0);
    for (int py = 0; py < n; ++py)
        for (int px = 0; px < n; ++px)
            integrateMask(mSize, &mMasks[std::size_t(py * mSize * side + px * mSize)], side, radius,
                          radius + double(px) / n, radius + double(py) / n);
    mOriginOffset = radius - 0.5;
}

void CBrush::clear() {
    mOriginOffset = mDiameter = 0.0;
    mSize = mSubPixelBits = 0;
    mMasks.clear();
    mInPlace = nullptr;
    mInPlaceLength = 0;
}

// Every field is read into locals and checked before any member changes, so a failed read leaves
// the brush as it was.
CError* CBrush::read(CInputStream& in) {
    double origin = 0.0, diameter = 0.0;
    std::int32_t size = 0, bits = 0;
    if (CError* err = in.readDouble(origin))
        return traceError(err);
    if (CError* err = in.readDouble(diameter))
        return traceError(err);
    if (CError* err = in.read32(size))
        return traceError(err);
    if (CError* err = in.read32(bits))
        return traceError(err);
    if (!std::isfinite(origin) || !(diameter >= 0.0) || !std::isfinite(diameter) || size < 1 || size > 16 || bits < 0 ||
        bits > 8)
        return newError("@talstr_CBrush_read_Damaged Damaged brush record (size %1, sub-pixel bits %2).",
                        CString::emptyString, CString(size), CString(bits));
    // At most 16 << 8 = 4096, so side x side fits easily in 64 bits.
    const std::int64_t side = std::int64_t(size) << bits;
    const std::uint8_t* inPlace = in.getDataPtr();
    std::int32_t length = 0;
    CByteBuffer own;
    if (inPlace != nullptr) {
        if (CError* err = in.read32(length))
            return traceError(err);
        // A length that does not match is not skipped; the check below refuses it.
        if (length == side * side)
            if (CError* err = in.skip(length))
                return traceError(err);
        // The data pointer was taken before the 4-byte length word was read, so it moves past that
        // word to the first mask byte.
        inPlace += 4;
    } else {
        if (CError* err = in.readByteBuffer(own))
            return traceError(err);
        length = own.size();
    }
    if (length != side * side)
        return newError("@talstr_CBrush_read_BadMasks Brush masks of %1 bytes where %2 are needed.", CString::emptyString,
                        CString(length), CString(std::int64_t(side * side)));
    mOriginOffset = origin;
    mDiameter = diameter;
    mSize = size;
    mSubPixelBits = bits;
    // In-place masks are not copied: the memory they were read from must outlive this brush.
    if (inPlace != nullptr) {
        mMasks.clear();
        mInPlace = inPlace;
        mInPlaceLength = length;
    } else {
        mMasks.assign(own.data(), own.data() + own.size());
        mInPlace = nullptr;
        mInPlaceLength = 0;
    }
    return nullptr;
}

// Writes the layout that read expects, with the masks taken from whichever store is in use.
CError* CBrush::write(COutputStream& out) const {
    if (CError* err = out.writeDouble(mOriginOffset))
        return traceError(err);
    if (CError* err = out.writeDouble(mDiameter))
        return traceError(err);
    if (CError* err = out.write32(std::uint32_t(mSize)))
        return traceError(err);
    if (CError* err = out.write32(std::uint32_t(mSubPixelBits)))
        return traceError(err);
    if (CError* err = out.write32(std::uint32_t(maskLength())))
        return traceError(err);
    if (CError* err = out.write(masks(), maskLength()))
        return traceError(err);
    return nullptr;
}

// The map's nodes never move, so a returned pointer stays valid while other diameters are added.
// The brush is built under the lock, so a second thread asking for the same diameter waits instead
// of seeing it half-built. Keys are exact doubles: 3.0 and 3.0000001 give two brushes.
const CBrush* CBrushCache::getBrush(double diameter) {
    static CBrushCache cache;
    if (!(diameter >= 0.0) || !std::isfinite(diameter))
        diameter = 0.0;   // a NaN key would break the map's order
    std::lock_guard lock(cache.mMutex);
    auto [it, added] = cache.mBrushes.try_emplace(diameter);
    if (added)
        it->second.build(4, diameter);
    return &it->second;
}

} // namespace tal
