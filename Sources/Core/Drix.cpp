/*
 * Compresses a byte buffer into a format-2 block of literal runs and back-references, and decodes
 * format-1 and format-2 blocks into a caller's buffer of known length. drixCompress sizes a hash
 * table, lets DrixEncoder fill it and write items after the one header byte, then frees the table
 * through allocator hooks that tests can replace. Each item starts with a header byte whose bits
 * 4-5 tell a literal run (0) from a reference with 1 to 3 offset bytes. Distance bits are spread
 * over neighbouring items, so the encoder's emit and the decoders must agree on that carry. The
 * public decoders run checkArguments first, and the header's low nibble gives the minimum
 * reference length.
 */
#include "Core/Drix.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tal {

namespace {

// Each hook is used only when it is non-null, so allocation and release fall back to the standard
// functions independently.
DrixTableAlloc gTableAlloc = nullptr;   // null: std::malloc
DrixTableFree gTableFree = nullptr;     // null: std::free

constexpr std::uint8_t kFormat2Header = 0x25;   // format 2, minimum reference length 5
// The longest length the reference encoding holds: 20 + 255 + 254 through its two extra length
// bytes.
constexpr std::int32_t kMaxMatch = 529;
// 2^23 - 1: decode2 keeps 23 bits from a reference's offset field and its header's top two bits.
constexpr std::int32_t kMaxDistance = 8388607;
constexpr std::int32_t kFarDistance = 262144;   // from here a match needs 6 bytes
constexpr std::uint32_t kMinTableBytes = 8192;
constexpr std::uint32_t kMaxTableBytes = 8388608;

inline std::uint32_t loadNative32(const std::uint8_t* p) noexcept {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline std::uint64_t loadNative64(const std::uint8_t* p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

struct Match {
    std::int32_t start = 0;
    std::int32_t length = 0;
    std::int32_t distance = 0;
    // The reference covers bytes [start, end()) and repeats the bytes distance positions earlier.
    std::int32_t end() const noexcept { return start + length; }
};

// One format-2 encoding run. The hash table has 64-byte buckets of sixteen 32-bit words: seven
// entries (input word, position) at word indices 0, 2, ..., 12 and the newest entry's index at 15.
class DrixEncoder {
public:
    // drixCompress passes a power of two, so the mask turns hash bits into a 64-byte-aligned byte
    // offset that can reach every bucket in the table.
    DrixEncoder(const std::uint8_t* src, std::int32_t n, std::uint8_t* dst, std::uint32_t* table,
                std::uint32_t tableBytes) noexcept
        : mSrc(src), mN(n), mOut(dst), mTable(table), mOffsetMask((tableBytes - 1) & ~63u) {}

    std::uint8_t* run() noexcept {
        // Every entry starts as the first input word at position 0, so a hit on an unused entry is
        // a real match at position 0 and never a garbage position from the uninitialised
        // allocation.
        const std::uint32_t first = loadNative32(mSrc);
        const std::uint32_t words = (mOffsetMask + 64) / 4;
        for (std::uint32_t i = 0; i < words; i += 16) {
            for (int e = 0; e < 14; e += 2) {
                mTable[i + e] = first;
                mTable[i + e + 1] = 0;
            }
            mTable[i + 14] = 0;
            mTable[i + 15] = 0;
        }

        std::int32_t a = 0;   // first byte not yet emitted
        bool hasPending = false;
        Match pending;
        std::int32_t p = 0;
        // The scan stops 15 bytes before the end, and limit keeps every match out of the last 6
        // bytes, which leaves the final literal run at least 6 bytes long.
        while (p < mN - 15) {
            const std::int32_t limit = std::min(mN - 6 - p, kMaxMatch);
            const std::uint32_t w = loadNative32(mSrc + p);
            std::uint32_t* bucket = bucketOf(p, w);
            Match m{p, 1, 0};
            // bucket[15] names the newest entry; stepping by 2 and wrapping from 12 to 0 visits
            // all seven entries from newest to oldest.
            std::uint32_t idx = bucket[15];
            for (int k = 0; k < 7; ++k) {
                if (bucket[idx] == w) {
                    const std::int32_t d = p - std::int32_t(bucket[idx + 1]);
                    // Capping the length at the distance keeps every reference no longer than its
                    // distance, which both decoders require.
                    const std::int32_t len = matchLength(p, p - d, std::min(d, limit));
                    if (len > m.length) {
                        m.length = len;
                        m.distance = d;
                    }
                }
                idx = idx == 12 ? 0 : idx + 2;
            }
            if (m.distance != m.length)
                insert(bucket, w, p);

            // Example: a distance of 300000 is past kFarDistance, so a match of length 5 there is
            // dropped and p moves on by one byte.
            const bool usable = m.distance >= 8 && m.distance <= kMaxDistance &&
                                m.length >= (m.distance < kFarDistance ? 5 : 6);
            if (!usable) {
                ++p;
                continue;
            }
            if (p > a) {
                // most holds three bounds: the length stays within min(distance, limit), start
                // never goes before a so no emitted byte is covered again, and start - 1 -
                // distance stays at least 0.
                const std::int32_t most =
                    std::min({std::min(m.distance, limit) - m.length, p - a, p - m.distance});
                for (std::int32_t ext = 0; ext < most && mSrc[m.start - 1] == mSrc[m.start - 1 - m.distance];
                     ++ext) {
                    --m.start;
                    ++m.length;
                }
            }
            // The first usable match is held back so that the match at a later position can
            // compete with it.
            if (!hasPending) {
                pending = m;
                hasPending = true;
                ++p;
                continue;
            }
            const std::int64_t costPending = cost(pending.start - a, pending.distance);
            const std::int64_t costNew = cost(m.start - a, m.distance);
            // Compares the estimated cost per matched byte, cross-multiplied in 64 bits. Example:
            // pending 10 bytes for 4 against new 6 bytes for 3 gives 3 x 10 = 30 > 4 x 6 = 24, so
            // the new match costs more per byte and pending is emitted.
            if (costNew * pending.length > costPending * m.length) {
                emit(pending, a);
                a = pending.end();
                // A new match starting inside the emitted one cannot follow it, so scanning
                // resumes at a, or at p + 1 if that is further.
                if (a <= m.start) {
                    pending = m;
                    ++p;
                } else {
                    hasPending = false;
                    p = std::max(p + 1, a);
                }
            } else {
                // The new match is cheaper per byte, so pending is dropped and emit sends the
                // bytes from a up to m.start as literals.
                hasPending = false;
                emit(m, a);
                // The scan jumps past the match without inserting its positions, so one position
                // inside it is recorded here.
                const std::int32_t q = m.start + 4;
                insert(bucketOf(q, loadNative32(mSrc + q)), loadNative32(mSrc + q), q);
                a = m.end();
                p = a;
            }
        }
        // A match still pending at the end goes out before the trailing literal run.
        if (hasPending) {
            emit(pending, a);
            a = pending.end();
        }
        const std::int32_t rest = mN - a;   // at least 6: no match reaches into the last 6 bytes
        // The trailing run's header has 0 in its top bits, so it carries no distance bits; runs of
        // 16 or more use a 0 header followed by a varint of rest - 16.
        if (rest < 16) {
            *mOut++ = std::uint8_t(rest);
        } else {
            *mOut++ = 0;
            writeVarint(std::uint32_t(rest - 16));
        }
        std::memcpy(mOut, mSrc + a, std::size_t(rest));
        return mOut + rest;
    }

private:
    std::uint32_t* bucketOf(std::int32_t p, std::uint32_t w) const noexcept {
        // The hash mixes the four-byte word with the fifth byte, and >> 8 drops the low product
        // bits before masking.
        const std::uint32_t h = (w ^ 0x243F6A88u) * (std::uint32_t(mSrc[p + 4]) ^ 0x85A308D3u);
        return mTable + (((h >> 8) & mOffsetMask) >> 2);
    }

    static void insert(std::uint32_t* bucket, std::uint32_t w, std::int32_t p) noexcept {
        // Entries fill backwards from 12 to 0 and then wrap to 12, overwriting the oldest; the
        // initial bucket[15] of 0 sends the first insert to 12.
        const std::uint32_t idx = bucket[15] == 0 ? 12 : bucket[15] - 2;
        bucket[idx] = w;
        bucket[idx + 1] = std::uint32_t(p);
        bucket[15] = idx;
    }

    // Equal bytes at p and q (the first 4 are known equal), at most maxLength.
    std::int32_t matchLength(std::int32_t p, std::int32_t q, std::int32_t maxLength) const noexcept {
        std::int32_t len = 4;
        while (len + 8 <= maxLength) {
            const std::uint64_t diff = loadNative64(mSrc + p + len) ^ loadNative64(mSrc + q + len);
            if (diff != 0)
                return len + std::int32_t(__builtin_ctzll(diff) >> 3);
            len += 8;
        }
        while (len < maxLength && mSrc[p + len] == mSrc[q + len])
            ++len;
        // The min also covers a maxLength under 4: a distance of 3 gives 3.
        return std::min(len, maxLength);
    }

    // Estimated bytes for a match with lit literals before it.
    std::int32_t cost(std::int32_t lit, std::int32_t distance) const noexcept {
        // Mirrors emit: v loses the bits carried into the previous reference and, when there are
        // literals, the 2 bits the literal header holds. The terms count the literals, the literal
        // header, one varint byte for long runs, the reference header and 1 to 3 offset bytes.
        std::uint32_t v = std::uint32_t(distance) >> mCarryBits;
        if (lit > 0)
            v >>= 2;
        return lit + (lit > 0) + (lit >= 16) + (v >= 1024) + (v >= 262144) + 2;
    }

    void writeVarint(std::uint32_t v) noexcept {
        // Seven bits per byte, low group first, with the high bit set on every byte but the last,
        // as decode2 reads it.
        while (v >= 0x80) {
            *mOut++ = std::uint8_t(v | 0x80);
            v >>= 7;
        }
        *mOut++ = std::uint8_t(v);
    }

    void emit(const Match& m, std::int32_t a) noexcept {
        const std::uint32_t d = std::uint32_t(m.distance);
        if (mCarry != nullptr)   // the low carried bits of d go into the top bits of the carry byte
            *mCarry |= std::uint8_t(((d << 8) >> mCarryBits) & 255);
        // Example without carry: distance 1000 after 3 literals puts 1000 & 3 = 0 in the literal
        // header, leaving v at 250 and k at 1. The reference header gets 250 & 3 = 2 and the
        // offset byte 62, and decode2 rebuilds ((62 << 2 | 2) << 2) | 0 = 1000.
        std::uint32_t v = d >> mCarryBits;
        const std::int32_t lit = m.start - a;
        if (lit > 0) {
            const std::uint8_t h = std::uint8_t((v & 3) << 6);
            if (lit < 16) {
                *mOut++ = std::uint8_t(h | lit);
            } else {
                *mOut++ = h;
                writeVarint(std::uint32_t(lit - 16));
            }
            std::memcpy(mOut, mSrc + a, std::size_t(lit));
            mOut += lit;
            v >>= 2;
        }
        // Below 1024 the field takes one byte, below 262144 two, otherwise three; k is never 0
        // here, which tells a reference header from a literal run's.
        const std::uint32_t k = 1 + (v >= 1024) + (v >= 262144);
        const std::int32_t lengthCode = m.length - 4;
        *mOut++ = std::uint8_t(k << 4 | (v & 3) << 6 | (lengthCode <= 15 ? std::uint32_t(lengthCode) : 0));
        const std::uint32_t field = v >> 2;
        for (std::uint32_t i = 0; i < k; ++i)
            *mOut++ = std::uint8_t(field >> (8 * i));
        // The next emit ORs its low distance bits into this byte. Only a three-byte field, which
        // stays below 2^21, leaves its top 3 bits free, so mCarryBits becomes 3 only then.
        mCarry = mOut - 1;
        if (lengthCode > 15) {
            // Example: length 30 writes 10 (30 - 20), and length 400 writes 255 and then 125 (400
            // - 275).
            if (m.length <= 274) {
                *mOut++ = std::uint8_t(m.length - 20);
            } else {
                *mOut++ = 255;
                *mOut++ = std::uint8_t(m.length - 275);
            }
        }
        mCarryBits = k == 3 ? 3 : 0;
    }

    const std::uint8_t* mSrc;
    std::int32_t mN;
    std::uint8_t* mOut;
    std::uint32_t* mTable;
    std::uint32_t mOffsetMask;
    std::uint8_t* mCarry = nullptr;   // last offset byte of the previous reference
    // How many low distance bits the next emit stores through mCarry instead of in its own bytes:
    // 0 or 3.
    std::uint32_t mCarryBits = 0;
};

// Shared argument checks of the decoders; 1 means "go on decoding".
std::int32_t checkArguments(const std::uint8_t* block, std::uint8_t* out, std::int32_t packed,
                            std::int32_t raw) noexcept {
    if (packed < 0)
        return kDrixBadArguments;
    // An empty block is valid only for an empty output, and then the result is 0.
    if (packed == 0)
        return raw == 0 ? 0 : kDrixBadArguments;
    if (block == nullptr || out == nullptr || raw <= 0)
        return kDrixBadArguments;
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t o = reinterpret_cast<std::uintptr_t>(out);
    // Overlapping byte ranges are refused because the decoders read the block while they write
    // out.
    if (b < o + std::uintptr_t(raw) && o < b + std::uintptr_t(packed))
        return kDrixBadArguments;
    return 1;
}

// Copies a reference; the caller has checked 1 <= distance <= op and length <= distance, so source
// and destination never overlap.
inline void copyReference(std::uint8_t* out, std::int64_t op, std::int64_t distance, std::int64_t length) noexcept {
    std::memcpy(out + op, out + op - distance, std::size_t(length));
}

// Copies n bytes (n >= 1) in 32-byte steps, writing up to 31 bytes beyond n and reading as far
// beyond the source: the caller makes sure both areas have that room. The n bytes needed lie wholly
// before the destination (a reference is never longer than its distance), so this copy never
// overwrites them; what it reads beyond them lands beyond n, where later items write over it.
// Close references overlap a step's source and destination: memmove, which loads before it stores
// (inlined as two 16-byte moves all the same).
inline void wideCopy(std::uint8_t* d, const std::uint8_t* s, std::int64_t n) noexcept {
    do {
        std::memmove(d, s, 16);
        std::memmove(d + 16, s + 16, 16);
        d += 32;
        s += 32;
        n -= 32;
    } while (n > 0);
}

// Reads items while at least 7 bytes remain. The encoder's final literal run of 6 or more bytes
// keeps every item start below that bound, and the result is raw only when the output is filled
// exactly.
std::int32_t decode2(const std::uint8_t* block, std::uint8_t* out, std::int32_t packed, std::int32_t raw) noexcept {
    if (packed < 8)
        return kDrixBlockTooShort;
    // The minimum reference length: a nibble l means a length of l + minRef - 1, so with 5 a
    // nibble of 1 means 5.
    const std::int64_t minRef = block[0] & 15;
    const std::int64_t end = packed;
    std::int64_t ip = 1;
    std::int64_t op = 0;
    std::uint64_t carried = 0;
    std::uint32_t carriedBits = 0;
    while (ip < end - 6) {
        const std::uint32_t h = block[ip++];
        // Header bits 0-3 hold the length or run code, bits 4-5 the offset byte count k (0 for a
        // literal run), and bits 6-7 two distance bits.
        const std::uint32_t l = h & 15, k = (h >> 4) & 3, hb = h >> 6;
        if (k == 0) {
            std::int64_t run = l;
            if (l == 0) {
                std::uint64_t v = 0;
                for (int i = 0; i < 5; ++i) {
                    if (ip >= end)
                        return kDrixBlockTooShort;
                    const std::uint32_t b = block[ip++];
                    v |= std::uint64_t(b & 0x7F) << (7 * i);
                    if ((b & 0x80) == 0)
                        break;
                }
                // Up to five 7-bit groups are read, and the mask keeps the run within 31 bits
                // before 16 is added.
                run = 16 + std::int64_t(v & 0x7FFFFFFF);
            }
            if (run > end - ip)
                return kDrixBlockTooShort;
            if (run > raw - op)
                return kDrixOutputOverrun;
            // Away from the ends of the block and the output the copy may run over.
            if (run + 32 <= end - ip && run + 32 <= raw - op)
                wideCopy(out + op, block + ip, run);
            else
                std::memcpy(out + op, block + ip, std::size_t(run));
            op += run;
            ip += run;
            // Two literal runs never follow each other in a valid block; the cap only keeps the
            // shifts defined on damaged input, whose distances then fail the checks below.
            carried |= std::uint64_t(hb) << carriedBits;
            carriedBits = std::min(carriedBits + 2, 40u);
            continue;
        }
        if (std::int64_t(k) > end - ip)
            return kDrixBlockTooShort;
        std::uint32_t field = 0;
        for (std::uint32_t i = 0; i < k; ++i)
            field |= std::uint32_t(block[ip++]) << (8 * i);
        // The mask keeps 23 bits of field and header, dropping the top 3 bits of a three-byte
        // field, which carry the next reference's low bits; bits from earlier literal headers and
        // an earlier three-byte field fill the low end.
        const std::int64_t distance =
            std::int64_t(((((std::uint64_t(field) << 2) | hb) & 0x7FFFFF) << carriedBits) | carried);
        std::int64_t length = l + minRef - 1;
        if (l == 0) {
            if (ip >= end)
                return kDrixBlockTooShort;
            const std::uint32_t b = block[ip++];
            length = minRef + 15 + b;
            if (b == 255) {
                if (ip >= end)
                    return kDrixBlockTooShort;
                length += block[ip++];
            }
        }
        // carried is replaced only after this distance is built, so this field's top 3 bits go to
        // the next reference.
        if (k == 3) {
            carried = field >> 21;
            carriedBits = 3;
        } else {
            carried = 0;
            carriedBits = 0;
        }
        if (distance < 4 || distance > op || length > distance)
            return kDrixBadDistance;
        if (length > raw - op)
            return kDrixOutputOverrun;
        // wideCopy is used only with 32 bytes of output room after the copy; near the end memcpy
        // does the copy, and the length-within-distance rule keeps it from overlapping.
        if (length + 32 <= raw - op)
            wideCopy(out + op, out + op - distance, length);
        else
            copyReference(out, op, distance, length);
        op += length;
    }
    return op == raw ? raw : kDrixLengthMismatch;
}

// Format 1 uses one or two length bytes for literal runs instead of a varint, carries 2 header
// bits instead of 3 field bits, allows distances down to 1 and copies only with memcpy.
std::int32_t decode1(const std::uint8_t* block, std::uint8_t* out, std::int32_t packed, std::int32_t raw) noexcept {
    if (packed < 7)
        return kDrixBlockTooShort;
    const std::int64_t minRef = block[0] & 15;
    const std::int64_t end = packed;
    std::int64_t ip = 1;
    std::int64_t op = 0;
    std::uint64_t carried = 0;
    std::uint32_t carriedBits = 0;
    while (ip < end - 5) {
        const std::uint32_t h = block[ip++];
        const std::uint32_t l = h & 15, k = (h >> 4) & 3, hb = h >> 6;
        if (k == 0) {
            std::int64_t run = l;
            if (l == 0) {
                if (ip >= end)
                    return kDrixBlockTooShort;
                const std::uint32_t b1 = block[ip++];
                run = 16 + b1;
                if (b1 == 255) {
                    if (ip >= end)
                        return kDrixBlockTooShort;
                    run += block[ip++];
                }
            }
            if (run > end - ip)
                return kDrixBlockTooShort;
            if (run > raw - op)
                return kDrixOutputOverrun;
            std::memcpy(out + op, block + ip, std::size_t(run));
            op += run;
            ip += run;
            // Each literal run replaces carried, so only the latest run's two bits reach the next
            // reference.
            carried = hb;
            carriedBits = 2;
            continue;
        }
        if (std::int64_t(k) > end - ip)
            return kDrixBlockTooShort;
        std::uint64_t field = 0;
        for (std::uint32_t i = 0; i < k; ++i)
            field |= std::uint64_t(block[ip++]) << (8 * i);
        std::int64_t distance;
        // A three-byte field holds its distance whole above any carried bits, and its own header
        // bits become the next reference's low 2 bits. Example: field 5000 with a carried 1 in 2
        // bits gives 20001.
        if (k == 3) {
            distance = std::int64_t((field << carriedBits) | carried);
            carried = hb;
            carriedBits = 2;
        } else {
            distance = std::int64_t((((field << 2) | hb) << carriedBits) | carried);
            carried = 0;
            carriedBits = 0;
        }
        std::int64_t length = l + minRef - 1;
        if (l == 0) {
            if (ip >= end)
                return kDrixBlockTooShort;
            // Unlike format 2, a byte of 255 brings no second length byte.
            length = minRef + 15 + block[ip++];
        }
        if (distance < 1 || distance > op || length > distance)
            return kDrixBadDistance;
        if (length > raw - op)
            return kDrixOutputOverrun;
        copyReference(out, op, distance, length);
        op += length;
    }
    return op == raw ? raw : kDrixLengthMismatch;
}

} // namespace

// The largest block drixCompress may write for n input bytes: n = 16 gives 16 + 2 x 1 - 0 + 16 =
// 34.
std::int32_t drixCompressBound(std::int32_t n) noexcept {
    if (n <= 0)
        return 16;
    return n + 2 * ((n - 5 * (n / 21) + 15) / 16) - n / 21 + 16;
}

std::int32_t drixCompress(const std::uint8_t* src, std::uint8_t* dst, std::int32_t n, std::int32_t capacity) noexcept {
    // A result of 0 means bad arguments, a capacity below the bound or a failed table allocation.
    if (n <= 0 || src == nullptr || dst == nullptr || capacity < drixCompressBound(n))
        return 0;
    dst[0] = kFormat2Header;
    // Inputs under 16 bytes go out as one literal run, and below 6 bytes the run is padded with
    // zeros to 8 bytes, the shortest block decode2 accepts; n = 3 gives the header, 3, the three
    // bytes and three zeros.
    if (n < 16) {
        dst[1] = std::uint8_t(n);
        std::memcpy(dst + 2, src, std::size_t(n));
        if (n < 6) {
            std::memset(dst + 2 + n, 0, std::size_t(6 - n));
            return 8;
        }
        return n + 2;
    }
    std::uint32_t tableBytes = kMinTableBytes;
    // The table doubles until it has a 32-bit word per input byte, staying between 8 KiB and 8
    // MiB: n = 100000 gives 512 KiB.
    while (tableBytes / 4 < std::uint32_t(n) && tableBytes < kMaxTableBytes)
        tableBytes *= 2;
    void* table = gTableAlloc ? gTableAlloc(tableBytes) : std::malloc(tableBytes);
    if (table == nullptr)
        return 0;
    // Items start after the header byte, and run returns the end pointer, so the result counts the
    // header too.
    DrixEncoder encoder(src, n, dst + 1, static_cast<std::uint32_t*>(table), tableBytes);
    const std::uint8_t* end = encoder.run();
    if (gTableFree)
        gTableFree(table);
    else
        std::free(table);
    return std::int32_t(end - dst);
}

std::int32_t drixDecompress(const std::uint8_t* block, std::uint8_t* out, std::int32_t packedLength,
                            std::int32_t rawLength) noexcept {
    const std::int32_t check = checkArguments(block, out, packedLength, rawLength);
    if (check != 1)
        return check;
    // The high nibble picks the format; drixDecompress1 and drixDecompress2 skip this test and
    // take the header's low nibble as it stands.
    switch (block[0] >> 4) {
    case 1: return decode1(block, out, packedLength, rawLength);
    case 2: return decode2(block, out, packedLength, rawLength);
    default: return kDrixUnknownFormat;
    }
}

std::int32_t drixDecompress1(const std::uint8_t* block, std::uint8_t* out, std::int32_t packedLength,
                             std::int32_t rawLength) noexcept {
    const std::int32_t check = checkArguments(block, out, packedLength, rawLength);
    return check != 1 ? check : decode1(block, out, packedLength, rawLength);
}

std::int32_t drixDecompress2(const std::uint8_t* block, std::uint8_t* out, std::int32_t packedLength,
                             std::int32_t rawLength) noexcept {
    const std::int32_t check = checkArguments(block, out, packedLength, rawLength);
    return check != 1 ? check : decode2(block, out, packedLength, rawLength);
}

// A null hook brings back std::malloc or std::free for that side.
void setDrixTableAllocatorForTest(DrixTableAlloc alloc, DrixTableFree release) noexcept {
    gTableAlloc = alloc;
    gTableFree = release;
}

} // namespace tal
