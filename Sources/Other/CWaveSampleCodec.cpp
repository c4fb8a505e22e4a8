/*
 * Converts wave sample bytes to and from doubles, with integer full scale at 2^(bits-1). `select`
 * turns a float flag, a container width, a byte order and the 8-bit signedness into a format.
 * `decode` dispatches on that format to a templated reader that steps through the source by a byte
 * stride, so one channel of interleaved frames can be read into a contiguous array. `encode`
 * handles only the unsigned 8-bit and little-endian layouts. Integer output goes through
 * `quantise` with a dither state that each call advances and hands back, so the sequence continues
 * from call to call.
 */
#include "Other/CWaveSampleCodec.h"

#include "Core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tal {

namespace {

// Raw integer of `Bytes` bytes in the given byte order, sign-extended from its top bit.
template <int Bytes, bool Little>
inline std::int32_t loadSigned(const std::uint8_t* s) noexcept {
    // The bytes are placed least significant first whatever the source order: for big-endian, i =
    // 0 reads the last byte, so {0x12, 0x34} gives 0x1234.
    std::uint32_t v = 0;
    for (int i = 0; i < Bytes; ++i) {
        const std::uint32_t b = Little ? s[i] : s[Bytes - 1 - i];
        v |= b << (8 * i);
    }
    // Example with 24 bits: bytes FF FF FF give v = 0x00FFFFFF, then 0xFFFFFF00 after the left
    // shift; the arithmetic right shift by 8 gives -1.
    v <<= 8 * (4 - Bytes);                            // the sign bit to bit 31
    return static_cast<std::int32_t>(v) >> (8 * (4 - Bytes));
}

template <int Bytes, bool Little>
void decodeInt(const std::uint8_t* __restrict src, std::int32_t stride, double* __restrict dst, std::int32_t count) noexcept {
    // Full scale is 2^(8*Bytes-1). For 16 bits the scale is 1/32768, so -32768 maps to -1.0 and
    // 32767 maps to about 0.99997.
    constexpr double scale = 1.0 / static_cast<double>(1ull << (8 * Bytes - 1));
    for (std::int32_t i = 0; i < count; ++i) dst[i] = loadSigned<Bytes, Little>(src + static_cast<std::ptrdiff_t>(i) * stride) * scale;
}

void decodeU8(const std::uint8_t* __restrict src, std::int32_t stride, double* __restrict dst, std::int32_t count) noexcept {
    // Unsigned 8-bit has its zero at 128: byte 0 gives -1.0, byte 128 gives 0.0 and byte 255 gives
    // 127/128.
    for (std::int32_t i = 0; i < count; ++i) dst[i] = (static_cast<int>(src[static_cast<std::ptrdiff_t>(i) * stride]) - 128) * (1.0 / 128.0);
}

template <typename Float, typename Bits, bool Little>
void decodeFloat(const std::uint8_t* __restrict src, std::int32_t stride, double* __restrict dst, std::int32_t count) noexcept {
    for (std::int32_t i = 0; i < count; ++i) {
        Bits bits;
        // The memcpy reads a possibly unaligned, strided source without breaking aliasing rules.
        // The little-endian layout is then taken as the host's own byte order, and only the
        // big-endian layouts are swapped as whole words.
        std::memcpy(&bits, src + static_cast<std::ptrdiff_t>(i) * stride, sizeof bits);
        if constexpr (!Little) bits = static_cast<Bits>(sizeof(Bits) == 4 ? __builtin_bswap32(static_cast<std::uint32_t>(bits))
                                                                          : __builtin_bswap64(static_cast<std::uint64_t>(bits)));
        Float f;
        std::memcpy(&f, &bits, sizeof f);
        dst[i] = static_cast<double>(f);
    }
}

// One integer sample, dithered, rounded and limited in the double domain so that the conversion
// to an integer is always defined.
inline std::int32_t quantise(double v, double scale, double lo, double hi, CWaveDitherState& dither) noexcept {
    // NaN becomes silence. Without this line, clamping would pass NaN through to the cast. An
    // input of 2.0 at 16 bits gives 65536, which the clamp limits to hi = 32767.
    if (std::isnan(v)) v = 0.0;
    const double r = CWaveSampleCodec::roundHalfAway(v * scale + dither.nextDither());
    return static_cast<std::int32_t>(std::clamp(r, lo, hi));
}

template <int Bytes>
void encodeInt(int realBits, const double* __restrict src, std::uint8_t* __restrict dst, std::int32_t stride, std::int32_t count,
               CWaveDitherState& dither) noexcept {
    // realBits may be narrower than the container. Example: 20 bits in 3 bytes gives scale 2^19, a
    // range of -524288..524287, and a shift of 4, which puts the sample in the top bits of the
    // 24-bit word.
    const double scale = std::ldexp(1.0, realBits - 1);
    const double lo = -scale, hi = scale - 1.0;
    const int shift = 8 * Bytes - realBits;
    // The local state advances once per sample and is written back after the loop, so the next
    // call continues the same dither sequence.
    CWaveDitherState state = dither;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t n = static_cast<std::uint32_t>(quantise(src[i], scale, lo, hi, state)) << shift;
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(i) * stride;
        if constexpr (Bytes == 1) {
            // Offset binary for 8-bit: a quantised -128 is stored as byte 0, 0 as 128, and 127 as
            // 255.
            d[0] = static_cast<std::uint8_t>(n + 128);
        } else {
            // Bytes are written least significant first, which is the little-endian layout for 2,
            // 3 and 4 bytes.
            for (int b = 0; b < Bytes; ++b) d[b] = static_cast<std::uint8_t>(n >> (8 * b));
        }
    }
    dither = state;
}

template <typename Float>
void encodeFloat(const double* __restrict src, std::uint8_t* __restrict dst, std::int32_t stride, std::int32_t count) noexcept {
    for (std::int32_t i = 0; i < count; ++i) {
        // Float samples are neither dithered nor limited; values beyond ±1 are stored as they are.
        const Float f = static_cast<Float>(src[i]);
        std::memcpy(dst + static_cast<std::ptrdiff_t>(i) * stride, &f, sizeof f);   // x86-64 is little-endian
    }
}

} // namespace

// Float formats accept only 32 or 64 bits. 8-bit integers ignore byte order. Any other width, such
// as 20, gives kInvalid.
EWaveSampleFormat CWaveSampleCodec::select(bool isFloat, int physicalBits, bool isLittleEndian, bool isUnsigned8) noexcept {
    using F = EWaveSampleFormat;
    if (isFloat) {
        if (physicalBits == 32) return isLittleEndian ? F::kF32LE : F::kF32BE;
        if (physicalBits == 64) return isLittleEndian ? F::kF64LE : F::kF64BE;
        return F::kInvalid;
    }
    switch (physicalBits) {
        case 8: return isUnsigned8 ? F::kU8 : F::kS8;
        case 16: return isLittleEndian ? F::kS16LE : F::kS16BE;
        case 24: return isLittleEndian ? F::kS24LE : F::kS24BE;
        case 32: return isLittleEndian ? F::kS32LE : F::kS32BE;
        default: return F::kInvalid;
    }
}

void CWaveSampleCodec::decode(EWaveSampleFormat format, const std::uint8_t* src, std::int32_t stride, double* dst,
                              std::int32_t count) noexcept {
    using F = EWaveSampleFormat;
    switch (format) {
        case F::kU8: decodeU8(src, stride, dst, count); break;
        case F::kS8: decodeInt<1, true>(src, stride, dst, count); break;
        case F::kS16LE: decodeInt<2, true>(src, stride, dst, count); break;
        case F::kS16BE: decodeInt<2, false>(src, stride, dst, count); break;
        case F::kS24LE: decodeInt<3, true>(src, stride, dst, count); break;
        case F::kS24BE: decodeInt<3, false>(src, stride, dst, count); break;
        case F::kS32LE: decodeInt<4, true>(src, stride, dst, count); break;
        case F::kS32BE: decodeInt<4, false>(src, stride, dst, count); break;
        case F::kF32LE: decodeFloat<float, std::uint32_t, true>(src, stride, dst, count); break;
        case F::kF32BE: decodeFloat<float, std::uint32_t, false>(src, stride, dst, count); break;
        case F::kF64LE: decodeFloat<double, std::uint64_t, true>(src, stride, dst, count); break;
        case F::kF64BE: decodeFloat<double, std::uint64_t, false>(src, stride, dst, count); break;
        // An invalid format still yields count zeros, so the caller gets silence rather than stale
        // data. A negative count fills nothing.
        case F::kInvalid: std::fill(dst, dst + std::max(count, 0), 0.0); break;
    }
}

void CWaveSampleCodec::encode(EWaveSampleFormat format, int realBits, const double* src, std::uint8_t* dst, std::int32_t stride,
                              std::int32_t count, CWaveDitherState& dither) noexcept {
    using F = EWaveSampleFormat;
    switch (format) {
        case F::kU8: encodeInt<1>(realBits, src, dst, stride, count, dither); break;
        case F::kS16LE: encodeInt<2>(realBits, src, dst, stride, count, dither); break;
        case F::kS24LE: encodeInt<3>(realBits, src, dst, stride, count, dither); break;
        case F::kS32LE: encodeInt<4>(realBits, src, dst, stride, count, dither); break;
        case F::kF32LE: encodeFloat<float>(src, dst, stride, count); break;
        case F::kF64LE: encodeFloat<double>(src, dst, stride, count); break;
        // kS8, the big-endian formats and kInvalid write no bytes and leave the dither state
        // unchanged.
        default: break;   // the writer only produces the little-endian layouts above
    }
}

double CWaveSampleCodec::roundHalfAway(double x) noexcept { return tal::roundHalfAway(x); }

} // namespace tal
