/*
 * Reads and writes PCM sound files. openFile recognises RIFF or RF64 WAVE, Wave64, and AIFF or
 * AIFC by their first bytes and walks the chunks with walkChunks. Each chunk reader gets a byte
 * budget `left`, which checkDataLeft debits before every read; the readers fill the format, the
 * data position, the markers, and the sampler, broadcast and text fields. After a successful open,
 * setSamplePos, readSamples and skipSamples stream frames through a buffer and decode each channel
 * into doubles. Writing is create, then writeSamples any number of times, then finishWriting,
 * which appends the metadata chunks and patches the sizes.
 */
#include "Other/CWaveFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Core/ByteOrder.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CSeedCounter.h"
#include "Core/CTextReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/Log.h"

namespace tal {

namespace {

using Loc = std::source_location;

constexpr std::int64_t kMaxChunkTextBytes = 131072;   // longest text chunk or item accepted
constexpr std::uint64_t kMaxLoops = 8192;
constexpr std::uint64_t kMaxSamplerData = 1048576;
// 2^62 keeps every accepted size, and the sum of any two of them, inside int64_t.
constexpr std::uint64_t kMaxSize64 = 1ull << 62;        // 64-bit sizes at or above this are rejected
constexpr std::int32_t kDecodeTile = 256;               // frames decoded per channel at a time

// A four-character code as the little-endian number of its bytes in file order.
constexpr std::uint32_t fourCC(const char (&s)[5]) {
    // Equal to loadLE32 of the same four bytes read from a file, which is how the walks match
    // chunk ids against these constants.
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[3])) << 24;
}

// A Wave64 file begins with a GUID whose first four bytes are these; openFile then reads the whole
// GUID to confirm.
constexpr std::uint32_t kRIFF = fourCC("RIFF"), kRF64 = fourCC("RF64"), kFORM = fourCC("FORM"), kW64 = fourCC("riff");
constexpr std::uint32_t kWAVE = fourCC("WAVE"), kFmt = fourCC("fmt "), kDs64 = fourCC("ds64"), kLIST = fourCC("LIST");
constexpr std::uint32_t kData = fourCC("data"), kSmpl = fourCC("smpl"), kBext = fourCC("bext"), kCue = fourCC("cue ");
constexpr std::uint32_t kINFO = fourCC("INFO"), kAdtl = fourCC("adtl"), kLabl = fourCC("labl"), kLtxt = fourCC("ltxt");
constexpr std::uint32_t kRgn = fourCC("rgn ");
constexpr std::uint32_t kAIFF = fourCC("AIFF"), kAIFC = fourCC("AIFC"), kCOMM = fourCC("COMM"), kSSND = fourCC("SSND");
constexpr std::uint32_t kNAME = fourCC("NAME"), kAUTH = fourCC("AUTH"), kCopyright = fourCC("(c) "), kANNO = fourCC("ANNO");
constexpr std::uint32_t kNONE = fourCC("NONE"), kSowt = fourCC("sowt"), kFl32 = fourCC("fl32"), kFL32 = fourCC("FL32");
constexpr std::uint32_t kFl64 = fourCC("fl64");
// The Wave64 header reader maps the summary and marker GUIDs to these numbers so that one switch
// in readWAVE serves both containers.
constexpr std::uint32_t kW64SummaryId = 1, kW64MarkerId = 2;   // walk ids of the two Wave64-only chunks

// --- errors: every error of this class passes through these two ---

CError* fail(const Loc& loc, const char* message, const CString& a1 = CString::emptyString,
             const CString& a2 = CString::emptyString, const CString& a3 = CString::emptyString,
             const CString& a4 = CString::emptyString) {
    // a1 to a4 are the texts for the message's %1 to %4; the location names the caller, because
    // each helper passes its own Loc through.
    return newError(CErrorSite(message, loc), CString::emptyString, a1, a2, a3, a4);
}

CError* trace(CError* err, const Loc& loc = Loc::current()) { return traceError(err, CString::emptyString, loc); }

CString num(std::int64_t v) { return CString(v); }

// Digits are produced least significant first and appended in reverse; the do loop yields "0" for
// 0. It covers values past int64_t, such as 64-bit sizes read from files.
CString unum(std::uint64_t v) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    CString text;
    for (int i = n - 1; i >= 0; --i) text.appendChar(digits[i]);
    return text;
}

// --- texts ---

// An 8-bit text from file bytes, cut at the first NUL.
void setText8(CString& out, const std::uint8_t* bytes, std::uint32_t count) {
    // strnlen stops at count, so a field without a NUL keeps all its bytes; null bytes give an
    // empty text.
    const std::size_t n = bytes ? strnlen(reinterpret_cast<const char*>(bytes), count) : 0;
    out = CString(reinterpret_cast<const char*>(bytes), static_cast<int>(n));
}

// The four bytes of a code in file order as text.
CString fourCCText(std::uint32_t code) {
    const char s[4] = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8 & 0xFF), static_cast<char>(code >> 16 & 0xFF),
                       static_cast<char>(code >> 24)};
    return CString(s, 4);
}

// A code read from a file for a message: its four characters when all are printable ASCII, else
// its value as a decimal number.
CString printableOr(std::uint32_t code) {
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t c = code >> (8 * i) & 0xFF;
        if (c < 0x20 || c > 0x7E) return unum(code);
    }
    return fourCCText(code);
}

// The 8-bit characters of a text for a file field; a character above 255 becomes '?'.
std::uint8_t byteOf(const CString& s, std::int32_t i) {
    const std::uint32_t c = s.charAt(i);
    return c > 255 ? '?' : static_cast<std::uint8_t>(c);
}

// Frame positions scaled to another sample rate, to the nearest integer (halves away from zero),
// limited to what the field can hold.
std::int64_t scaleSigned(std::int64_t v, double rate, double otherRate) {
    // Example: a marker at frame 22050 moved from a 44100 rate to 48000 becomes 22050 x 48000 /
    // 44100 = 24000.
    const double x = CWaveSampleCodec::roundHalfAway(static_cast<double>(v) * rate * (1.0 / otherRate));
    // The negated comparison also sends NaN to the minimum; 2^63 is the first double outside
    // int64_t.
    if (!(x > -9223372036854775808.0)) return std::numeric_limits<std::int64_t>::min();
    if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(x);
}

std::uint64_t scaleUnsigned(std::uint64_t v, double rate, double otherRate) {
    const double x = CWaveSampleCodec::roundHalfAway(static_cast<double>(v) * rate * (1.0 / otherRate));
    // NaN, zero and negative results all give 0.
    if (!(x > 0.0)) return 0;
    if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

// A sample rate as the whole number the file fields hold (0 for NaN, limited to 32 bits).
std::uint32_t wholeRate(double rate) {
    // Example: 44099.5 rounds to 44100; rates at or above 2^32 - 1 give the largest 32-bit value.
    const double r = CWaveSampleCodec::roundHalfAway(rate);
    if (!(r > 0.0)) return 0;
    return r >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(r);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Life cycle

CWaveFile::CWaveFile() = default;

CWaveFile::~CWaveFile() {
    // A file still being written is closed without its sizes fixed; a close error cannot be
    // returned from a destructor, so it goes to reportError.
    reportError(fileWriter.close());
    destroyBroadcastInfo();
    destroySamplerInfo();
    destroyMarkers();
}

// ---------------------------------------------------------------------------------------------
// Shared helpers of the chunk readers

CError* CWaveFile::checkDataLeft(std::int64_t& left, std::int64_t required, Loc loc) {
    // A negative requirement fails as well, so a bad size can never add to the budget. Example:
    // left 10 with required 8 leaves 2, while required 12 fails and reports both numbers.
    if (required >= 0 && left >= required) {
        left -= required;
        return nullptr;
    }
    return fail(loc, "@talstr_CWaveFile_checkDataLeft_DataError Data composition error (left %1, required %2).", num(left),
                num(required));
}

CError* CWaveFile::readBytes(void* dst, std::int64_t count, Loc loc) {
    if (CError* err = input->read(dst, static_cast<std::int32_t>(count))) return trace(err, loc);
    return nullptr;
}

CError* CWaveFile::readU16(std::uint32_t& v, bool bigEndian, Loc loc) {
    std::uint8_t b[2];
    if (CError* err = readBytes(b, 2, loc)) return err;
    // Big endian is used only for AIFF fields; WAVE and Wave64 are little endian.
    v = bigEndian ? (b[0] << 8 | b[1]) : (b[0] | b[1] << 8);
    return nullptr;
}

CError* CWaveFile::readU32(std::uint32_t& v, bool bigEndian, Loc loc) {
    std::uint8_t b[4];
    if (CError* err = readBytes(b, 4, loc)) return err;
    v = bigEndian ? (static_cast<std::uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]) : loadLE32(b);
    return nullptr;
}

CError* CWaveFile::readU64(std::uint64_t& v, Loc loc) {
    std::uint8_t b[8];
    if (CError* err = readBytes(b, 8, loc)) return err;
    // 64-bit fields occur only in Wave64 and ds64, which are always little endian.
    v = loadLE32(b) | static_cast<std::uint64_t>(loadLE32(b + 4)) << 32;
    return nullptr;
}

CError* CWaveFile::readGUID(CWaveGUID& out) {
    std::uint8_t b[16];
    if (CError* err = readBytes(b, 16)) return err;
    out.data1 = loadLE32(b);
    // The first three GUID fields are little endian and the last 8 bytes are kept in file order,
    // the same layout writeGUID produces.
    out.data2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
    out.data3 = static_cast<std::uint16_t>(b[6] | b[7] << 8);
    std::memcpy(out.data4, b + 8, 8);
    return nullptr;
}

CError* CWaveFile::seekTo(std::int64_t position, Loc loc) {
    if (CError* err = input->setPosition(static_cast<std::uint64_t>(position))) return trace(err, loc);
    return nullptr;
}

CError* CWaveFile::readText(CString& out, std::uint32_t size) {
    CByteBuffer bytes(static_cast<std::int32_t>(size));
    if (CError* err = readBytes(bytes.data(), size)) return err;
    setText8(out, bytes.data(), size);
    return nullptr;
}

CError* CWaveFile::readBWFString(CString& out, std::int64_t size, std::int64_t& left) {
    // A field of size 0 or less reads nothing and leaves out empty.
    if (size <= 0) {
        setText8(out, nullptr, 0);
        return nullptr;
    }
    // The length is checked before the budget, so an oversized field fails with its own message
    // even when the chunk is large enough.
    if (size > kMaxChunkTextBytes)
        return fail(Loc::current(), "@talstr_CWaveFile_readBWFString_StringTooLong Invalid or unsupported textual string detected (l=%1).",
                    num(size));
    if (CError* err = checkDataLeft(left, size)) return err;
    return readText(out, static_cast<std::uint32_t>(size));
}

CError* CWaveFile::readUnicodeString(CString& out, std::uint32_t byteCount, std::int64_t& left) {
    if (byteCount > kMaxChunkTextBytes)
        return fail(Loc::current(),
                    "@talstr_CWaveFile_readUnicodeString_StringTooLong Invalid or unsupported textual string detected (l=%1).",
                    unum(byteCount));
    if (CError* err = checkDataLeft(left, byteCount)) return err;
    CByteBuffer bytes(static_cast<std::int32_t>(byteCount));
    if (CError* err = readBytes(bytes.data(), byteCount)) return err;
    setText8(out, nullptr, 0);
    const std::uint8_t* p = bytes.data();
    // The bytes are read in pairs as little-endian 16-bit units until a zero unit, and each unit
    // goes to appendCodePoint on its own; an odd last byte is ignored.
    for (std::uint32_t i = 0; i + 1 < byteCount; i += 2) {
        const std::uint32_t unit = p[i] | p[i + 1] << 8;
        if (unit == 0) break;
        CTextReader::appendCodePoint(out, unit);
    }
    return nullptr;
}

CWaveFile::CMarker* CWaveFile::addMarker() {
    CMarker* marker = new CMarker();
    marker->chunkId = kData;   // the reader keeps only cue points in the data chunk
    markers.add(marker);
    return marker;
}

void CWaveFile::setInfoText(const CString& id, const CString& text) {
    const std::pair<const char*, CString*> fields[5] = {
        {"ISFT", &software}, {"ICMT", &comment}, {"ICOP", &copyright}, {"IENG", &author}, {"INAM", &title}};
    // The five known ids go to their own fields; every other id is stored in infoTexts keyed by
    // its text, a repeated id replacing the earlier value.
    for (const auto& [name, field] : fields) {
        if (id.length() == 4 && id.equals(name)) {
            *field = text;
            return;
        }
    }
    infoTexts.findOrAdd(id)->value = text;
}

// ---------------------------------------------------------------------------------------------
// Opening and the container walks

CError* CWaveFile::open(const CString& path) {
    if (CError* err = fileReader.open(path, false)) return trace(err);
    // The path form owns fileReader, and close later closes it only in this case.
    if (CError* err = openFile(&fileReader)) return trace(err);
    return nullptr;
}

CError* CWaveFile::openFile(CPosInputStream* stream) {
    input = stream;
    // All the format flags are reset, so a second open on the same object does not inherit the
    // last file's format; the file stays unreadable until every check below passes.
    mIsReadable = false;
    bufferFrames = bufferIndex = 0;
    isWave64 = hasFormat = hasData = isRF64 = usesDs64Sizes = false;
    isLittleEndian = isUnsigned8 = true;

    std::uint8_t idBytes[4];
    if (CError* err = readBytes(idBytes, 4)) return err;
    const std::uint32_t id = loadLE32(idBytes);
    if (id == kRIFF || id == kRF64) {
        std::uint32_t size = 0;
        if (CError* err = readU32(size)) return err;
        filePos = 8;
        isRF64 = id == kRF64;
        // An RF64 file writes 0xFFFFFFFF in the 32-bit size when its real sizes live in the ds64
        // chunk.
        usesDs64Sizes = isRF64 && size == 0xFFFFFFFFu;
        hasDs64 = false;
        // The 32-bit size is both the walk's byte budget and the value that a ds64 chunk's 64-bit
        // size replaces.
        if (CError* err = readWAVE(size, size)) return trace(err);
    } else if (id == kFORM) {
        std::uint32_t size = 0;
        if (CError* err = readU32(size, true)) return err;
        filePos = 8;
        isLittleEndian = isUnsigned8 = false;
        if (CError* err = readAIFF(size)) return trace(err);
    } else if (id == kW64) {
        CWaveGUID guid;
        // The four bytes already read are the start of the 16-byte GUID, so the stream goes back
        // to 0 to read it whole.
        if (CError* err = seekTo(0)) return err;
        if (CError* err = readGUID(guid)) return trace(err);
        if (guid == CWaveGUID::kW64Riff) {
            std::uint64_t size = 0;
            if (CError* err = readU64(size)) return err;
            // A size claim beyond any real file is read like a truncated file: the walk ends at
            // the stream's end.
            const std::int64_t claimed = static_cast<std::int64_t>(std::min(size, kMaxSize64));
            filePos = 24;
            isWave64 = true;
            // The Wave64 size counts the whole file including its 24-byte header (16-byte GUID
            // plus 8-byte size), hence the budget of size minus 24; a different GUID reads no
            // chunks, and the file fails below as lacking sound data.
            if (CError* err = readWAVE(claimed - 24, 0)) return trace(err);
        }
    } else {
        return fail(Loc::current(), "@talstr_CWaveFile_openFile_UnrecognizedFileType Unrecognized file type '%1'.",
                    printableOr(id));
    }

    if (!hasFormat || !hasData)
        return fail(Loc::current(), "@talstr_CWaveFile_openFile_InvalidFile File lacks recognized PCM sound data.");
    // Cue block starts and sample offsets are stored in bytes; dividing by the frame size turns
    // them into frames, and writeTrailingChunks multiplies them back.
    for (std::int32_t i = 0; i < markers.count(); ++i) {
        markers[i]->blockStart /= blockAlign;
        markers[i]->sampleOffset /= blockAlign;
    }
    // Example: 1003 data bytes with 4-byte frames give 250 frames; the trailing partial frame is
    // never read.
    frameCount = dataLength / blockAlign;
    mIsReadable = true;
    // setSamplePos needs mIsReadable, so the flag is set first and cleared again if the seek to
    // the data fails.
    if (CError* err = setSamplePos(0)) {
        mIsReadable = false;
        return trace(err);
    }
    return nullptr;
}

template <class OnChunk>
CError* CWaveFile::walkChunks(std::int64_t& left, ChunkHeaderReader readHeader, bool countPad, bool endOnBadHeader,
                              OnChunk onChunk) {
    // Fewer than 9 bytes left end the walk without reading another header.
    while (left >= 9) {
        std::uint32_t id = 0;
        std::int64_t size = 0, next = 0;
        // The header reader debits the header, the body and, when asked, the pad byte from left,
        // and it reports the body size and where the next chunk starts.
        if (CError* err = (this->*readHeader)(left, id, size, next, countPad)) {
            // Only AIFF asks for endOnBadHeader: the walk stops quietly and keeps what it has
            // read, and the error is deleted because it is not returned.
            if (!endOnBadHeader) return trace(err);
            delete err;
            return nullptr;
        }
        if (CError* err = onChunk(id, size)) return trace(err);
        // filePos follows the stream by arithmetic and handlers compute offsets from it, so it
        // moves to the next chunk whether or not the handler read the whole body.
        filePos = next;
        // The last chunk's end (its missing pad byte, or a data size beyond a truncated file) is
        // not sought: a file and a memory stream must give the same result for the same bytes.
        if (left < 9) break;
        if (CError* err = seekTo(next)) return err;
    }
    return nullptr;
}

CError* CWaveFile::readWAVE(std::int64_t left, std::uint32_t riffSize) {
    if (isWave64) {
        CWaveGUID form;
        // Wave64 names its form with a 16-byte GUID where RIFF uses the four bytes WAVE.
        if (CError* err = checkDataLeft(left, 16)) return trace(err);
        if (CError* err = readGUID(form)) return trace(err);
        if (!(form == CWaveGUID::kW64Wave)) return fail(Loc::current(), "@talstr_CWaveFile_readWAVE_InvalidHeader Invalid WAVE64 header.");
        filePos += 16;
    } else {
        std::uint32_t form = 0;
        if (CError* err = checkDataLeft(left, 4)) return trace(err);
        if (CError* err = readU32(form)) return err;
        if (form != kWAVE)
            return fail(Loc::current(), "@talstr_CWaveFile_readWAVE_InvalidHeader Invalid WAVE header ('%1').", printableOr(form));
        filePos += 4;
    }

    const auto onChunk = [&](std::uint32_t id, std::int64_t size) -> CError* {
        switch (id) {
            case kFmt: return readWAVEFormat(size);
            case kDs64: {
                std::int64_t riff64 = 0;
                if (CError* err = readWAVEds64(size, riff64)) return err;
                // Only the first "ds64" chunk resizes the walk, so repeated ones cannot grow it.
                if (usesDs64Sizes && !hasDs64) left += riff64 - riffSize;
                hasDs64 = true;
                return nullptr;
            }
            case kLIST: return readWAVELIST(size);
            case kData:
                // Only the start and size of the data are kept; the walk then seeks past the
                // sample bytes without reading them.
                dataOffset = filePos;
                dataLength = size;
                hasData = true;
                return nullptr;
            case kSmpl: return readWAVEsmpl(size);
            case kBext: return readWAVEbext(size);
            case kCue: return readWAVEcue(size);
            case kW64SummaryId: return readW64SummaryList(size);
            case kW64MarkerId: return readW64Markers(size);
            // Unknown chunks are skipped by the walk's seek to the next header.
            default: return nullptr;
        }
    };
    // countPad is false here: an odd top-level chunk's pad byte moves next but is not charged to
    // the budget.
    if (CError* err = walkChunks(left, &CWaveFile::readWAVE, false, false, onChunk)) return err;
    // An RF64 file that declared 64-bit sizes but had no ds64 chunk loses its format, so openFile
    // rejects it as lacking sound data.
    if (usesDs64Sizes && !hasDs64) hasFormat = false;
    return nullptr;
}

CError* CWaveFile::readWAVE(std::int64_t& left, std::uint32_t& id, std::int64_t& size, std::int64_t& next, bool countPad) {
    if (isWave64) {
        CWaveGUID guid;
        std::uint64_t size64 = 0;
        if (CError* err = checkDataLeft(left, 24)) return trace(err);
        if (CError* err = readGUID(guid)) return trace(err);
        if (CError* err = readU64(size64)) return err;
        // The size counts the 24-byte header itself: anything smaller (or beyond any real file)
        // cannot be a chunk and would make the walk go backwards or stand still.
        if (size64 < 24 || size64 >= kMaxSize64)
            return fail(Loc::current(), "@talstr_CWaveFile_checkDataLeft_DataError Data composition error (left %1, required %2).",
                        num(left), unum(size64));
        filePos += 24;
        // Example: a size64 of 40 gives a 16-byte body, and next points just past it.
        size = static_cast<std::int64_t>(size64) - 24;
        next = filePos + size;
        if (CError* err = checkDataLeft(left, size)) return trace(err);
        // Wave64 chunks are aligned to 8 bytes and the pad is always charged: a 13-byte body adds
        // 3 pad bytes.
        if (size % 8 != 0) {
            const std::int64_t pad = 8 - size % 8;
            if (CError* err = checkDataLeft(left, pad)) return trace(err);
            next += pad;
        }
        // GUIDs not listed map to 0, which readWAVE's switch ignores.
        id = guid == CWaveGUID::kW64Format    ? kFmt
             : guid == CWaveGUID::kW64Data    ? kData
             : guid == CWaveGUID::kW64Bext    ? kBext
             : guid == CWaveGUID::kW64Summary ? kW64SummaryId
             : guid == CWaveGUID::kW64Marker  ? kW64MarkerId
                                              : 0;
        return nullptr;
    }

    std::uint32_t size32 = 0;
    if (CError* err = checkDataLeft(left, 8)) return trace(err);
    if (CError* err = readU32(id)) return err;
    if (CError* err = readU32(size32)) return err;
    size = size32;
    // In RF64 the data chunk's 32-bit size is replaced by the 64-bit length from ds64, which must
    // therefore come earlier in the file.
    if (usesDs64Sizes && id == kData) {
        if (!hasDs64)
            return fail(Loc::current(),
                        "@talstr_CWaveFile_readWAVE_DS64ChunkNotFound The required 'ds64' chunk not found when loading sample data.");
        size = dataLength;
    }
    filePos += 8;
    next = filePos + size;
    if (CError* err = checkDataLeft(left, size)) return trace(err);
    // RIFF pads odd bodies to an even length; countPad decides whether the pad must fit in the
    // budget (list items) or only moves next (top-level chunks).
    if (size % 2 != 0) {
        next += 1;
        if (countPad) {
            if (CError* err = checkDataLeft(left, 1)) return trace(err);
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// RIFF, RF64 and Wave64 chunks

CError* CWaveFile::readWAVEFormat(std::int64_t size) {
    std::int64_t left = size;
    std::uint32_t tag = 0, channels = 0, rate = 0, byteRate = 0, align = 0, bits = 0;
    // 14 bytes: tag, channel count, sample rate, byte rate and block align; the bit depth follows
    // separately because its presence depends on the tag.
    if (CError* err = checkDataLeft(left, 14)) return trace(err);
    if (CError* err = readU16(tag)) return err;
    if (CError* err = readU16(channels)) return err;
    channelCount = static_cast<std::int32_t>(channels);
    if (channelCount < 1 || channelCount > 256)
        return fail(Loc::current(), "@talstr_CWaveFile_readWAVEFormat_ChannelCountError Unsupported channel count '%1'.",
                    num(channelCount));
    if (CError* err = readU32(rate)) return err;
    if (CError* err = readU32(byteRate)) return err;
    if (CError* err = readU16(align)) return err;
    sampleRate = rate;
    blockAlign = static_cast<std::int32_t>(align);
    // The container bits per sample follow from the frame size: stereo with a block align of 6
    // gives 24, and with 8 gives 32.
    physicalBits = blockAlign * 8 / channelCount;

    // Tags 1 (integer PCM) and 3 (IEEE float) carry only the bit depth.
    if (tag == 1 || tag == 3) {
        if (CError* err = checkDataLeft(left, 2)) return trace(err);
        if (CError* err = readU16(bits)) return err;
        isFloat = tag == 3;
        channelMask = 0;
        realBits = static_cast<std::int32_t>(bits);
    } else if (tag == 0xFFFE) {
        std::uint32_t extSize = 0, validBits = 0, mask = 0;
        CWaveGUID subFormat;
        if (CError* err = checkDataLeft(left, 2)) return trace(err);
        if (CError* err = readU16(bits)) return err;
        realBits = static_cast<std::int32_t>(bits);
        if (realBits == 0) return fail(Loc::current(), "@talstr_CWaveFile_readWAVEFormat_WaveExtError Unsupported extensible WAVE format.");
        if (CError* err = checkDataLeft(left, 2)) return trace(err);
        if (CError* err = readU16(extSize)) return err;
        // The extension must hold at least the 22 bytes read below: valid bits 2, mask 4 and GUID
        // 16.
        if (extSize <= 21)
            return fail(Loc::current(),
                        "@talstr_CWaveFile_readWAVEFormat_WaveExtErrorSize Unsupported extensible WAVE format (block size '%1').",
                        unum(extSize));
        if (CError* err = checkDataLeft(left, 22)) return trace(err);
        if (CError* err = readU16(validBits)) return err;
        if (CError* err = readU32(mask)) return err;
        if (CError* err = readGUID(subFormat)) return trace(err);
        // The valid bits replace the container bits as realBits; the container size was already
        // taken from the block align.
        realBits = static_cast<std::int32_t>(validBits);
        channelMask = mask;
        if (subFormat == CWaveGUID::kSubFormatPCM)
            isFloat = false;
        else if (subFormat == CWaveGUID::kSubFormatFloat)
            isFloat = true;
        else
            return fail(Loc::current(), "@talstr_CWaveFile_readWAVEFormat_WaveExtFmtError Unsupported extensible WAVE format.");
    } else {
        return fail(Loc::current(), "@talstr_CWaveFile_readWAVEFormat_TagError Unsupported format tag '%1'.", unum(tag));
    }
    // checkFormat is what sets hasFormat, so a format chunk that fails any check leaves the file
    // without a format.
    if (CError* err = checkFormat()) return trace(err);
    return nullptr;
}

CError* CWaveFile::readWAVEds64(std::int64_t size, std::int64_t& riffSize) {
    std::int64_t left = size;
    std::uint64_t riff64 = 0, data64 = 0;
    if (CError* err = checkDataLeft(left, 16)) return trace(err);
    if (CError* err = readU64(riff64)) return err;
    if (CError* err = readU64(data64)) return err;
    // Both sizes must stay under 2^62 so that filePos plus a size can never overflow.
    for (const std::uint64_t v : {riff64, data64}) {
        if (v >= kMaxSize64)
            return fail(Loc::current(), "@talstr_CWaveFile_checkDataLeft_DataError Data composition error (left %1, required %2).",
                        num(left), unum(v));
    }
    riffSize = static_cast<std::int64_t>(riff64);
    // The data chunk's header reader later takes this as the data size in place of its own 32-bit
    // field.
    dataLength = static_cast<std::int64_t>(data64);
    return nullptr;
}

CError* CWaveFile::readWAVEcue(std::int64_t size) {
    std::int64_t left = size;
    std::uint32_t count = 0;
    if (CError* err = checkDataLeft(left, 4)) return trace(err);
    if (CError* err = readU32(count)) return err;
    // Each cue point is 24 bytes: id, position, chunk id, chunk start, block start and sample
    // offset. Points in chunks other than data are skipped, but their bytes are still counted.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t b[24];
        if (CError* err = checkDataLeft(left, 24)) return trace(err);
        if (CError* err = readBytes(b, 24)) return err;
        if (loadLE32(b + 8) != kData) continue;
        CMarker* marker = addMarker();
        marker->id = loadLE32(b);
        marker->position = loadLE32(b + 4);
        marker->chunkId = kData;
        marker->blockStart = loadLE32(b + 16);
        marker->sampleOffset = loadLE32(b + 20);
    }
    return nullptr;
}

CError* CWaveFile::readWAVELIST(std::int64_t size) {
    std::int64_t left = size;
    std::uint32_t type = 0;
    if (CError* err = checkDataLeft(left, 4)) return trace(err);
    if (CError* err = readU32(type)) return err;
    // Only INFO and adtl lists are walked; any other list type is skipped whole by the outer walk.
    if (type != kINFO && type != kAdtl) return nullptr;
    filePos += 4;
    // Items in a list are RIFF sub-chunks, so the same header reader is used, with countPad true:
    // an odd item's pad byte must fit inside the list.
    return walkChunks(left, &CWaveFile::readWAVE, true, false, [&](std::uint32_t id, std::int64_t itemSize) -> CError* {
        if (type == kINFO) {
            if (itemSize > kMaxChunkTextBytes)
                return fail(Loc::current(),
                            "@talstr_CWaveFile_readWAVELIST_StringTooLong Invalid or unsupported textual string detected (l=%1).",
                            num(itemSize));
            CString text;
            if (CError* err = readText(text, static_cast<std::uint32_t>(itemSize))) return err;
            setInfoText(fourCCText(id), text);
        } else if (id == kLabl) {
            return readWAVEListADTLlabl(itemSize);
        } else if (id == kLtxt) {
            return readWAVEListADTLltxt(itemSize);
        }
        return nullptr;
    });
}

CError* CWaveFile::readWAVEListADTLlabl(std::int64_t size) {
    std::int64_t left = size;
    std::uint32_t cueId = 0;
    if (CError* err = checkDataLeft(left, 4)) return trace(err);
    // Items too short to hold more than their cue id are skipped without reading.
    if (left < 2) return nullptr;
    if (CError* err = readU32(cueId)) return err;
    CMarker* marker = nullptr;
    for (std::int32_t i = 0; i < markers.count() && !marker; ++i)
        if (markers[i]->id == cueId) marker = markers[i];
    if (!marker) return nullptr;
    if (left > kMaxChunkTextBytes)
        return fail(Loc::current(),
                    "@talstr_CWaveFile_readWAVEListADTLlabl_StringTooLong Invalid or unsupported textual string detected (l=%1).",
                    num(left));
    // The rest of the item after the 4-byte cue id is the label text.
    if (CError* err = readText(marker->label, static_cast<std::uint32_t>(left))) return trace(err);
    return nullptr;
}

CError* CWaveFile::readWAVEListADTLltxt(std::int64_t size) {
    std::int64_t left = size;
    std::uint32_t cueId = 0, length = 0, purpose = 0;
    if (CError* err = checkDataLeft(left, 12)) return trace(err);
    // Items too short for more than the fixed 12 bytes are skipped without reading.
    if (left < 2) return nullptr;
    if (CError* err = readU32(cueId)) return err;
    if (CError* err = readU32(length)) return err;
    if (CError* err = readU32(purpose)) return err;
    // Only items whose purpose is 'rgn ' set a length, on the first marker with that cue id; the
    // rest of the item is not read.
    if (purpose != kRgn) return nullptr;
    for (std::int32_t i = 0; i < markers.count(); ++i) {
        if (markers[i]->id == cueId) {
            markers[i]->length = length;
            break;
        }
    }
    return nullptr;
}

CError* CWaveFile::readWAVEsmpl(std::int64_t size) {
    std::int64_t left = size;
    if (CError* err = checkDataLeft(left, 36)) return trace(err);
    // A later smpl chunk replaces an earlier one; the new record exists even if a read below
    // fails.
    destroySamplerInfo();
    samplerInfo = new CSamplerInfo();
    std::uint32_t v[9];
    // Nine 32-bit header fields in order; the last two are the loop count and the size of the
    // trailing sampler data.
    for (std::uint32_t& x : v) {
        if (CError* err = readU32(x)) return err;
    }
    CSamplerInfo& info = *samplerInfo;
    info.manufacturer = v[0];
    info.product = v[1];
    info.samplePeriod = v[2];
    info.midiUnityNote = v[3];
    info.midiPitchFraction = v[4];
    info.smpteFormat = v[5];
    info.smpteOffset = v[6];
    const std::uint32_t loopCount = v[7], dataBytes = v[8];
    // Both counts are capped before anything is allocated or read.
    if (loopCount > kMaxLoops)
        return fail(Loc::current(),
                    "@talstr_CWaveFile_readWAVEsmpl_TooManyLoops Invalid or unsupported number of sample loops detected (c=%1).",
                    unum(loopCount));
    if (dataBytes > kMaxSamplerData)
        return fail(Loc::current(), "@talstr_CWaveFile_readWAVEsmpl_SamplerDataTooLong Invalid or unsupported sampler data detected (l=%1).",
                    unum(dataBytes));
    // 64-bit multiplication: up to 8192 loops of 24 bytes each are charged at once.
    if (CError* err = checkDataLeft(left, static_cast<std::int64_t>(loopCount) * 24)) return trace(err);
    for (std::uint32_t i = 0; i < loopCount; ++i) {
        std::uint8_t b[24];
        if (CError* err = readBytes(b, 24)) return err;
        CSampleLoop loop;
        loop.cuePointId = loadLE32(b);
        loop.type = loadLE32(b + 4);
        loop.start = loadLE32(b + 8);
        loop.end = loadLE32(b + 12);
        loop.fraction = loadLE32(b + 16);
        loop.playCount = loadLE32(b + 20);
        info.loops.add(loop);
    }
    if (dataBytes > 0) {
        if (CError* err = checkDataLeft(left, dataBytes)) return trace(err);
        // The sampler data is kept as raw bytes so it can be written back unchanged.
        info.samplerData.resize(static_cast<std::int32_t>(dataBytes));
        if (CError* err = readBytes(info.samplerData.data(), dataBytes)) return err;
    }
    return nullptr;
}

CError* CWaveFile::readWAVEbext(std::int64_t size) {
    std::int64_t left = size;
    // A later bext chunk replaces an earlier one.
    destroyBroadcastInfo();
    broadcastInfo = new CBroadcastInfo();
    CBroadcastInfo& info = *broadcastInfo;
    // Fixed-width text fields of 256, 32, 32, 10 and 8 bytes, each read in full and cut at its
    // first NUL.
    const std::pair<CString*, std::int64_t> fields[5] = {
        {&info.description, 256}, {&info.originator, 32}, {&info.originatorReference, 32}, {&info.originationDate, 10}, {&info.originationTime, 8}};
    for (const auto& [field, bytes] : fields) {
        if (CError* err = readBWFString(*field, bytes, left)) return trace(err);
    }
    std::uint32_t low = 0, high = 0, version = 0;
    if (CError* err = checkDataLeft(left, 8)) return trace(err);
    if (CError* err = readU32(low)) return err;
    if (CError* err = readU32(high)) return err;
    // The time reference is stored as two 32-bit halves, low half first.
    info.timeReference = low | static_cast<std::uint64_t>(high) << 32;
    if (CError* err = checkDataLeft(left, 2)) return trace(err);
    if (CError* err = readU16(version)) return err;
    info.version = version;
    if (CError* err = checkDataLeft(left, 64)) return trace(err);
    // The 64-byte UMID and the 190 reserved bytes are kept as they are.
    if (CError* err = readBytes(info.umid, 64)) return err;
    if (CError* err = checkDataLeft(left, 190)) return trace(err);
    if (CError* err = readBytes(info.reserved, 190)) return err;
    // Whatever remains of the chunk is the coding history; passing left as both size and budget
    // reads all of it and leaves the budget at 0.
    if (CError* err = readBWFString(info.codingHistory, left, left)) return trace(err);
    return nullptr;
}

CError* CWaveFile::readW64SummaryList(std::int64_t size) {
    std::int64_t left = size;
    std::uint32_t count = 0;
    if (CError* err = checkDataLeft(left, 4)) return trace(err);
    if (CError* err = readU32(count)) return err;
    // Each entry is a 32-bit id, a byte count and that many bytes of 16-bit text.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t id = 0, bytes = 0;
        CString text;
        if (CError* err = checkDataLeft(left, 8)) return trace(err);
        if (CError* err = readU32(id)) return err;
        if (CError* err = readU32(bytes)) return err;
        if (CError* err = readUnicodeString(text, bytes, left)) return trace(err);
        setInfoText(fourCCText(id), text);
    }
    return nullptr;
}

CError* CWaveFile::readW64Markers(std::int64_t size) {
    std::int64_t left = size;
    std::uint32_t count = 0;
    if (CError* err = checkDataLeft(left, 4)) return trace(err);
    if (CError* err = readU32(count)) return err;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A 32-byte record: id at 0, 64-bit position at 8, 64-bit length at 16 and the label's
        // byte count at 24, followed by the label itself.
        std::uint8_t b[32];
        if (CError* err = checkDataLeft(left, 32)) return trace(err);
        if (CError* err = readBytes(b, 32)) return err;
        const std::int64_t position = static_cast<std::int64_t>(loadLE32(b + 8) | static_cast<std::uint64_t>(loadLE32(b + 12)) << 32);
        const std::int64_t length = static_cast<std::int64_t>(loadLE32(b + 16) | static_cast<std::uint64_t>(loadLE32(b + 20)) << 32);
        CMarker* marker = addMarker();
        marker->id = loadLE32(b);
        marker->position = position;
        marker->chunkId = kData;
        // Negative lengths become 0.
        marker->length = length > 0 ? length : 0;
        if (CError* err = readUnicodeString(marker->label, loadLE32(b + 24), left)) return trace(err);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// AIFF and AIFC

CError* CWaveFile::readAIFF(std::int64_t left) {
    std::uint32_t formType = 0;
    if (CError* err = checkDataLeft(left, 4)) return trace(err);
    if (CError* err = readU32(formType)) return err;
    if (formType != kAIFF && formType != kAIFC)
        return fail(Loc::current(), "@talstr_CWaveFile_readAIFF_InvalidHeader Invalid AIFF header ('%1').", printableOr(formType));
    // After the form type, every AIFF chunk header is read by readAIFFChunkHeader, with sizes big
    // endian.
    filePos += 4;
    // A damaged chunk header ends the walk without an error: the file is usable when its format
    // and data came first.
    return walkChunks(left, &CWaveFile::readAIFFChunkHeader, false, true, [&](std::uint32_t id, std::int64_t size) -> CError* {
        CError* err = nullptr;
        if (id == kCOMM) {
            err = readAIFFFormat(size, formType);
        } else if (id == kSSND) {
            std::int64_t chunkLeft = size;
            std::uint32_t offset = 0;
            err = checkDataLeft(chunkLeft, 8);
            if (!err) err = readU32(offset, true);
            if (!err) {
                // SSND begins with an 8-byte offset and block size, and the samples start offset
                // bytes after them. Example: size 1000 with offset 0 gives 992 data bytes starting
                // 8 bytes into the body.
                dataOffset = filePos + 8 + offset;
                dataLength = size - 8 - offset;
                hasData = true;
            }
        } else if (id == kNAME || id == kAUTH || id == kCopyright || id == kANNO) {
            // The four AIFF text chunks map onto the same fields the WAVE INFO ids fill.
            CString* field = id == kNAME ? &title : id == kAUTH ? &author : id == kCopyright ? &copyright : &comment;
            if (size > kMaxChunkTextBytes)
                err = fail(Loc::current(), "@talstr_CWaveFile_readAIFF_StringTooLong Invalid or unsupported textual string detected (l=%1).",
                           num(size));
            else
                err = readText(*field, static_cast<std::uint32_t>(size));
        }
        return err;
    });
}

CError* CWaveFile::readAIFFChunkHeader(std::int64_t& left, std::uint32_t& id, std::int64_t& size, std::int64_t& next, bool countPad) {
    std::uint32_t size32 = 0;
    if (CError* err = checkDataLeft(left, 8)) return trace(err);
    // The id is read little endian so it matches fourCC; only the size field is big endian.
    if (CError* err = readU32(id)) return err;
    if (CError* err = readU32(size32, true)) return err;
    size = size32;
    filePos += 8;
    next = filePos + size;
    if (CError* err = checkDataLeft(left, size)) return trace(err);
    if (size % 2 != 0) {
        next += 1;
        if (countPad) {
            if (CError* err = checkDataLeft(left, 1)) return trace(err);
        }
    }
    return nullptr;
}

CError* CWaveFile::readAIFFFormat(std::int64_t size, std::uint32_t formType) {
    std::int64_t left = size;
    std::uint32_t channels = 0, frames = 0, bits = 0;
    // 18 bytes: channels 2, frames 4, bits 2 and the rate as a 10-byte extended float.
    if (CError* err = checkDataLeft(left, 18)) return trace(err);
    if (CError* err = readU16(channels, true)) return err;
    channelCount = static_cast<std::int32_t>(channels);
    if (channelCount < 1 || channelCount > 256)
        return fail(Loc::current(), "@talstr_CWaveFile_readAIFFFormat_ChannelCountError Unsupported channel count '%1'.",
                    num(channelCount));
    if (CError* err = readU32(frames, true)) return err;
    if (CError* err = readU16(bits, true)) return err;
    // openFile later replaces this count with the one derived from the SSND size.
    frameCount = frames;
    realBits = static_cast<std::int32_t>(bits);
    if (CError* err = input->readExtendedBE(sampleRate)) return trace(err);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64)
        return fail(Loc::current(), "@talstr_CWaveFile_readAIFFFormat_UnsupportedBitFormat Unsupported AIFF file format, bits %1.",
                    unum(bits));
    physicalBits = realBits;
    // Example: 16-bit stereo gives 4-byte frames.
    blockAlign = realBits * channelCount / 8;
    isFloat = false;
    channelMask = 0;
    if (formType == kAIFC) {
        std::uint32_t compression = 0;
        if (CError* err = checkDataLeft(left, 4)) return trace(err);
        if (CError* err = readU32(compression)) return err;
        // AIFC compression codes: sowt is little-endian integer, the float codes are IEEE, NONE is
        // plain big-endian integer, and any other code is rejected.
        if (compression == kSowt)
            isLittleEndian = true;
        else if (compression == kFl32 || compression == kFL32 || compression == kFl64)
            isFloat = true;
        else if (compression != kNONE)
            return fail(Loc::current(), "@talstr_CWaveFile_readAIFFFormat_UnsupportedFormat Unsupported AIFF file format.");
    }
    if (CError* err = checkFormat()) return trace(err);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Sample formats and reading

CError* CWaveFile::checkFormat() {
    // Floats must be 32 or 64 bits and fill their container; integers need an 8, 16, 24 or 32-bit
    // container and 1 to container bits of real depth. Example: 20 bits in 24 pass, while 24 bits
    // in 16 fail.
    if (isFloat) {
        if (realBits != 32 && realBits != 64)
            return fail(Loc::current(), "@talstr_CWaveFile_checkFormat_BitDepthIEEEError Unsupported IEEE floating point bit depth '%1'.",
                        num(realBits));
        if (realBits != physicalBits)
            return fail(Loc::current(),
                        "@talstr_CWaveFile_checkFormat_BitDepthMismatch Real bit depth '%1' is not equal to physical bit depth '%2'.",
                        num(realBits), num(physicalBits));
    } else {
        if (physicalBits != 8 && physicalBits != 16 && physicalBits != 24 && physicalBits != 32)
            return fail(Loc::current(), "@talstr_CWaveFile_checkFormat_BitDepthError Unsupported physical bit depth '%1'.",
                        num(physicalBits));
        if (realBits < 1 || realBits > 32 || realBits > physicalBits)
            return fail(Loc::current(), "@talstr_CWaveFile_checkFormat_RealBitDepthError Unsupported real bit depth '%1' (physical '%2').",
                        num(realBits), num(physicalBits));
    }
    hasFormat = true;
    return nullptr;
}

CError* CWaveFile::requireReadable(const char* operation, Loc loc) {
    if (mIsReadable) return nullptr;
    return fail(loc, "@talstr_CWaveFile_requireReadable_NotOpen No audio file is open for reading (%1).", CString(operation));
}

CError* CWaveFile::setSamplePos(std::int64_t frame) {
    if (CError* err = requireReadable("setSamplePos")) return err;
    // The frame count itself is allowed: it positions at the end, where the next read reports no
    // frames.
    if (frame < 0 || frame > frameCount)
        return fail(Loc::current(),
                    "@talstr_CWaveFile_setSamplePos_BeyondEndError Changing read position (%1) beyond available sample data (%2) is not allowed.",
                    num(frame), num(frameCount));
    sampleBuffer.resize(kBufferFrames * blockAlign);
    // The codec depends on flags set during the walk (float, byte order, unsigned 8-bit), so it is
    // chosen here rather than at each read.
    mSampleFormat = CWaveSampleCodec::select(isFloat, physicalBits, isLittleEndian, isUnsigned8);
    bufferFrames = bufferIndex = 0;
    fileFramePos = frame;
    // The position is 64-bit: frame times frame size can pass 2^32 in large files.
    if (CError* err = seekTo(dataOffset + frame * blockAlign)) return err;
    return nullptr;
}

// framesRead is -1 only when no frame is left at all; at the end, fewer frames than asked are
// returned. Even a request for 0 frames refills an empty buffer first, so at the end it also
// reports -1.
CError* CWaveFile::readSamples(double* const* channels, std::int32_t frames, std::int32_t& framesRead) {
    if (CError* err = requireReadable("readSamples")) return err;
    std::int32_t done = 0, want = std::max(frames, 0);
    const std::int32_t sampleBytes = physicalBits / 8;
    for (;;) {
        if (bufferIndex == bufferFrames) {
            bufferIndex = 0;
            // Near the end only the remaining frames are read: with 100 frames left, the buffer
            // holds 100 even if it could hold more.
            const std::int32_t k = static_cast<std::int32_t>(std::min<std::int64_t>(frameCount - fileFramePos, kBufferFrames));
            bufferFrames = 0;
            if (k <= 0) {
                framesRead = done > 0 ? done : -1;
                return nullptr;
            }
            if (CError* err = readBytes(sampleBuffer.data(), static_cast<std::int64_t>(k) * blockAlign)) return err;
            bufferFrames = k;
            fileFramePos += k;
        }
        if (want == 0) {
            framesRead = done;
            return nullptr;
        }
        const std::int32_t m = std::min(want, bufferFrames - bufferIndex);
        // Channel by channel over tiles of frames small enough to stay in the cache.
        for (std::int32_t tile = 0; tile < m; tile += kDecodeTile) {
            const std::int32_t n = std::min(kDecodeTile, m - tile);
            const std::uint8_t* frame0 = sampleBuffer.data() + static_cast<std::ptrdiff_t>(bufferIndex + tile) * blockAlign;
            for (std::int32_t ch = 0; ch < channelCount; ++ch)
                CWaveSampleCodec::decode(mSampleFormat, frame0 + ch * sampleBytes, blockAlign, channels[ch] + done + tile, n);
        }
        bufferIndex += m;
        done += m;
        want -= m;
    }
}

// First the frames still in the buffer are consumed; beyond them the stream seeks straight to the
// new frame without decoding, leaving the buffer empty so the next read refills from there.
CError* CWaveFile::skipSamples(std::int32_t frames, std::int32_t& framesSkipped) {
    if (CError* err = requireReadable("skipSamples")) return err;
    std::int32_t done = 0, want = std::max(frames, 0);
    if (bufferIndex < bufferFrames) {
        if (want == 0) {
            framesSkipped = 0;
            return nullptr;
        }
        const std::int32_t m = std::min(want, bufferFrames - bufferIndex);
        bufferIndex += m;
        done += m;
        want -= m;
        if (bufferIndex < bufferFrames) {
            framesSkipped = done;
            return nullptr;
        }
    }
    if (fileFramePos == frameCount) {
        // -1 means nothing could be skipped because the data was already exhausted.
        framesSkipped = done > 0 ? done : -1;
        return nullptr;
    }
    const std::int64_t k = std::min<std::int64_t>(want, frameCount - fileFramePos);
    if (k > 0) {
        if (CError* err = seekTo(dataOffset + (fileFramePos + k) * blockAlign)) return err;
    }
    fileFramePos += k;
    // At the end fewer frames than asked are reported.
    framesSkipped = done + static_cast<std::int32_t>(k);
    return nullptr;
}

CError* CWaveFile::close() {
    // Only a file opened by open is closed; a stream handed to openFile stays with its caller.
    if (input == &fileReader) {
        if (CError* err = fileReader.close()) return trace(err);
    }
    mIsReadable = false;
    for (CString* text : {&title, &author, &copyright, &comment, &software}) setText8(*text, nullptr, 0);
    infoTexts.clear();
    destroyMarkers();
    destroySamplerInfo();
    destroyBroadcastInfo();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Copying between files

void CWaveFile::copyFormat(const CWaveFile& other) {
    // Copies only the sample layout; texts and metadata go through copyTextInfo and copyMetadata.
    sampleRate = other.sampleRate;
    channelCount = other.channelCount;
    isFloat = other.isFloat;
    blockAlign = other.blockAlign;
    physicalBits = other.physicalBits;
    realBits = other.realBits;
    channelMask = other.channelMask;
}

void CWaveFile::copyTextInfo(const CWaveFile& other) {
    // Copying from itself would clear infoTexts before reading them.
    if (&other == this) return;
    title = other.title;
    author = other.author;
    copyright = other.copyright;
    comment = other.comment;
    software = other.software;
    infoTexts.clear();
    for (auto* node = other.infoTexts.first(); node; node = other.infoTexts.next(node)) infoTexts.findOrAdd(node->key)->value = node->value;
}

void CWaveFile::copyMetadata(const CWaveFile& other) {
    if (&other == this) return;
    // The positions are copied first, then rescaled below from the other file's rate to this
    // one's.
    copyMarkers(other);
    copySamplerInfo(other);
    copyBroadcastInfo(other);
    // Positions follow the sample rate; without two usable rates they are kept as they are.
    const double rate = sampleRate, otherRate = other.sampleRate;
    if (!(std::isfinite(rate) && rate > 0.0 && std::isfinite(otherRate) && otherRate > 0.0)) return;
    // Example: from 44100 to 48000, a marker at 22050 moves to 24000, and its length scales the
    // same way.
    for (std::int32_t i = 0; i < markers.count(); ++i) {
        CMarker& m = *markers[i];
        m.position = scaleSigned(m.position, rate, otherRate);
        m.blockStart = scaleSigned(m.blockStart, rate, otherRate);
        m.sampleOffset = scaleSigned(m.sampleOffset, rate, otherRate);
        m.length = scaleSigned(m.length, rate, otherRate);
    }
    // copySamplerInfo has just made this file's sampler record whenever the other file has one.
    if (other.samplerInfo) {
        for (std::int32_t i = 0; i < samplerInfo->loops.count(); ++i) {
            CSampleLoop& loop = samplerInfo->loops[i];
            loop.start = scaleUnsigned(loop.start, rate, otherRate);
            loop.end = scaleUnsigned(loop.end, rate, otherRate);
        }
    }
    if (other.broadcastInfo) broadcastInfo->timeReference = scaleUnsigned(broadcastInfo->timeReference, rate, otherRate);
}

void CWaveFile::copyMarkers(const CWaveFile& other) {
    destroyMarkers();
    // Each marker is copied, so the two files never share marker objects.
    for (std::int32_t i = 0; i < other.markers.count(); ++i) markers.add(new CMarker(*other.markers[i]));
}

void CWaveFile::copySamplerInfo(const CWaveFile& other) {
    if (!other.samplerInfo) return;
    // The copy is built completely before the old record is freed.
    CSamplerInfo* copy = new CSamplerInfo();
    const CSamplerInfo& from = *other.samplerInfo;
    copy->manufacturer = from.manufacturer;
    copy->product = from.product;
    copy->samplePeriod = from.samplePeriod;
    copy->midiUnityNote = from.midiUnityNote;
    copy->midiPitchFraction = from.midiPitchFraction;
    copy->smpteFormat = from.smpteFormat;
    copy->smpteOffset = from.smpteOffset;
    for (std::int32_t i = 0; i < from.loops.count(); ++i) copy->loops.add(from.loops[i]);
    copy->samplerData.resize(from.samplerData.size());
    if (from.samplerData.size() > 0) std::memcpy(copy->samplerData.data(), from.samplerData.data(), from.samplerData.size());
    destroySamplerInfo();
    samplerInfo = copy;
}

void CWaveFile::copyBroadcastInfo(const CWaveFile& other) {
    if (!other.broadcastInfo) return;
    CBroadcastInfo* copy = new CBroadcastInfo(*other.broadcastInfo);
    destroyBroadcastInfo();
    broadcastInfo = copy;
}

void CWaveFile::destroyMarkers() {
    for (std::int32_t i = markers.count() - 1; i >= 0; --i) delete markers[i];
    markers.clear();
}

void CWaveFile::destroySamplerInfo() {
    delete samplerInfo;
    samplerInfo = nullptr;
}

void CWaveFile::destroyBroadcastInfo() {
    delete broadcastInfo;
    broadcastInfo = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Writing

CError* CWaveFile::checkWriteFormat() {
    // The encoder writes every channel's sample inside its frame, so the layout must add up.
    hasFormat = false;
    // The frame must be exactly the channels times the whole bytes per sample: 2 channels of 24
    // bits need a block align of 6, and 8 is rejected. hasFormat is cleared first, so a failed
    // check leaves no format.
    if (channelCount < 1 || channelCount > 256 || physicalBits % 8 != 0 || blockAlign != channelCount * (physicalBits / 8))
        return fail(Loc::current(),
                    "@talstr_CWaveFile_create_FormatError Unsupported format for writing (channels %1, block align %2, bits %3).",
                    num(channelCount), num(blockAlign), num(physicalBits));
    if (CError* err = checkFormat()) return trace(err);
    return nullptr;
}

CError* CWaveFile::write(COutputStream& out, const void* data, std::int64_t count, Loc loc) {
    if (CError* err = out.write(data, static_cast<std::int32_t>(count))) return trace(err, loc);
    return nullptr;
}

CError* CWaveFile::writeU16(COutputStream& out, std::uint32_t v, Loc loc) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    return write(out, b, 2, loc);
}

// Only the low 32 bits are written, low byte first; the 64-bit parameter lets callers pass 64-bit
// values without casts.
CError* CWaveFile::writeU32(COutputStream& out, std::uint64_t v, Loc loc) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 24)};
    return write(out, b, 4, loc);
}

// Always 4 bytes: the id need not be NUL-terminated.
CError* CWaveFile::writeId(COutputStream& out, const char* id, Loc loc) { return write(out, id, 4, loc); }

CError* CWaveFile::writeZeros(COutputStream& out, std::int32_t count) {
    if (count <= 0) return nullptr;
    CByteBuffer zeros(count);
    std::memset(zeros.data(), 0, static_cast<std::size_t>(count));
    return write(out, zeros.data(), count);
}

// The same mixed order readGUID reads: three little-endian fields, then 8 bytes as stored.
CError* CWaveFile::writeGUID(const CWaveGUID& guid) {
    if (CError* err = writeU32(fileWriter, guid.data1)) return err;
    if (CError* err = writeU16(fileWriter, guid.data2)) return err;
    if (CError* err = writeU16(fileWriter, guid.data3)) return err;
    return write(fileWriter, guid.data4, 8);
}

// Fixed width: longer texts are cut to size, shorter ones padded with zeros, and characters above
// 255 become '?'.
CError* CWaveFile::writeBWFString(COutputStream& out, const CString& text, std::int32_t size) {
    const std::int32_t n = std::min(text.length(), size);
    CByteBuffer bytes(size);
    for (std::int32_t i = 0; i < n; ++i) bytes.data()[i] = byteOf(text, i);
    std::memset(bytes.data() + n, 0, static_cast<std::size_t>(size - n));
    return write(out, bytes.data(), size);
}

// Example: 44100 Hz 16-bit stereo gives "A=PCM,F=44100,W=16,M=stereo" plus ",T=" and the software
// text when there is one, ending in CR LF; each create appends another line to the object's own
// history.
void CWaveFile::appendCodingHistory(CBroadcastInfo& info) const {
    CString line("A=PCM,F=");
    line.append(unum(wholeRate(sampleRate)));
    line.append(CString(",W="));
    line.append(num(physicalBits));
    line.append(CString(channelCount == 1 ? ",M=mono" : channelCount == 2 ? ",M=stereo" : ",M=multi"));
    if (software.length() > 0) {
        line.append(CString(",T="));
        line.append(software);
    }
    line.append(CString("\r\n"));
    info.codingHistory.append(line);
}

CError* CWaveFile::writeWAVEbext(COutputStream& out, const CBroadcastInfo& info) {
    const std::pair<const CString*, std::int32_t> fields[5] = {
        {&info.description, 256}, {&info.originator, 32}, {&info.originatorReference, 32}, {&info.originationDate, 10}, {&info.originationTime, 8}};
    for (const auto& [field, size] : fields) {
        if (CError* err = writeBWFString(out, *field, size)) return err;
    }
    if (CError* err = writeU32(out, info.timeReference & 0xFFFFFFFFu)) return err;
    if (CError* err = writeU32(out, info.timeReference >> 32)) return err;
    // The version is always written as 1, whatever was read.
    if (CError* err = writeU16(out, 1)) return err;
    if (CError* err = write(out, info.umid, 64)) return err;
    // The 190 reserved bytes are written as zeros rather than the bytes read.
    if (CError* err = writeZeros(out, 190)) return err;
    const std::int32_t n = info.codingHistory.length();
    if (n > 0) {
        CByteBuffer bytes(n);
        // The coding history gets no terminating NUL; writeChunk adds the pad byte when the body
        // length is odd.
        for (std::int32_t i = 0; i < n; ++i) bytes.data()[i] = byteOf(info.codingHistory, i);
        if (CError* err = write(out, bytes.data(), n)) return err;
    }
    return nullptr;
}

CError* CWaveFile::writeWAVEFormat() {
    // A non-zero channel mask selects the extensible form.
    const bool extensible = channelMask != 0;
    const std::uint32_t rate = wholeRate(sampleRate);
    if (CError* err = writeId(fileWriter, "fmt ")) return err;
    // Every format but integer PCM carries the extension-size field (0 for plain float).
    const bool plainFloat = !extensible && isFloat;
    // Body sizes: 16 for integer PCM, 18 for plain float (with a zero extension size), 40 for
    // extensible (with a 22-byte extension).
    if (CError* err = writeU32(fileWriter, extensible ? 40 : plainFloat ? 18 : 16)) return err;
    if (CError* err = writeU16(fileWriter, extensible ? 0xFFFE : isFloat ? 3 : 1)) return err;
    if (CError* err = writeU16(fileWriter, static_cast<std::uint32_t>(channelCount))) return err;
    if (CError* err = writeU32(fileWriter, rate)) return err;
    // The byte rate is rate times frame size: 44100 x 4 = 176400.
    if (CError* err = writeU32(fileWriter, static_cast<std::uint64_t>(rate) * static_cast<std::uint32_t>(blockAlign))) return err;
    if (CError* err = writeU16(fileWriter, static_cast<std::uint32_t>(blockAlign))) return err;
    if (CError* err = writeU16(fileWriter, static_cast<std::uint32_t>(realBits))) return err;
    if (plainFloat) return writeU16(fileWriter, 0);
    if (!extensible) return nullptr;
    if (CError* err = writeU16(fileWriter, 22)) return err;
    if (CError* err = writeU16(fileWriter, static_cast<std::uint32_t>(realBits))) return err;
    if (CError* err = writeU32(fileWriter, channelMask & 0xFFFFFFFFu)) return err;
    if (CError* err = writeGUID(isFloat ? CWaveGUID::kSubFormatFloat : CWaveGUID::kSubFormatPCM)) return trace(err);
    return nullptr;
}

CError* CWaveFile::create(const CString& path) {
    // The format is checked before the file is opened, so a bad format leaves no file behind.
    if (CError* err = checkWriteFormat()) return err;
    mIsReadable = false;
    mIsWriting = false;
    if (CError* err = fileWriter.open(path, false)) return trace(err);
    isWave64 = false;
    isLittleEndian = isUnsigned8 = true;
    if (CError* err = writeId(fileWriter, "RIFF")) return err;
    // The RIFF size is a placeholder that fixSizes patches at the end.
    if (CError* err = writeU32(fileWriter, 0)) return err;
    if (CError* err = writeId(fileWriter, "WAVE")) return err;
    // A 36-byte junk chunk (8-byte header plus 28 bytes) reserves the space that fixSizes turns
    // into a ds64 chunk when the file outgrows RIFF.
    if (CError* err = writeId(fileWriter, "junk")) return err;
    if (CError* err = writeU32(fileWriter, 28)) return err;
    if (CError* err = writeZeros(fileWriter, 28)) return trace(err);
    // bext goes before fmt; its coding history gains this file's line first.
    if (broadcastInfo) {
        appendCodingHistory(*broadcastInfo);
        CWriteSeqBuffer body;
        if (CError* err = writeWAVEbext(body, *broadcastInfo)) return trace(err);
        if (CError* err = writeChunk("bext", body, false, nullptr)) return trace(err);
    }
    if (CError* err = writeWAVEFormat()) return trace(err);
    std::uint64_t position = 0;
    if (CError* err = fileWriter.getPosition(position)) return trace(err);
    // While writing, dataOffset is where the data chunk's header starts, so its size field sits 4
    // bytes later.
    dataOffset = static_cast<std::int64_t>(position);
    fileFramePos = 0;
    if (CError* err = writeId(fileWriter, "data")) return err;
    // Size placeholder patched by fixSizes.
    if (CError* err = writeU32(fileWriter, 0)) return err;
    sampleBuffer.resize(kBufferFrames * blockAlign);
    bufferIndex = 0;
    // Output is always little endian, with 8-bit samples unsigned as WAVE stores them.
    mSampleFormat = CWaveSampleCodec::select(isFloat, physicalBits, true, true);
    prepareDither();
    mIsWriting = true;
    return nullptr;
}

void CWaveFile::prepareDither() {
    if (isFloat) return;
    // Example: 16 real bits give a scale of 32768, and 20 bits in a 24-bit container give a shift
    // of 4.
    sampleScale = std::ldexp(1.0, realBits - 1);
    sampleShift = physicalBits - realBits;
    ditherStates.clear();
    // Each channel gets its own dither state from a fresh seed.
    for (std::int32_t ch = 0; ch < channelCount; ++ch) ditherStates.add(CDitherState::fromSeed(takeSeed()));
}

void CWaveFile::encodeChannel(std::int32_t channel, const double* src, std::int32_t frame, std::int32_t count) {
    // The channel's first sample sits after the earlier channels' samples within the frame.
    std::uint8_t* dst = sampleBuffer.data() + static_cast<std::ptrdiff_t>(frame) * blockAlign + channel * (physicalBits / 8);
    CDitherState scratch;
    // Float formats get a throwaway state, because ditherStates is filled only for integer
    // formats.
    CDitherState& dither = isFloat ? scratch : ditherStates[channel];
    CWaveSampleCodec::encode(mSampleFormat, realBits, src, dst, blockAlign, count, dither);
}

CError* CWaveFile::flushBuffer(std::int32_t frames) {
    // fileFramePos counts frames written to the file, and bufferIndex is reset only after a
    // successful write.
    if (CError* err = write(fileWriter, sampleBuffer.data(), static_cast<std::int64_t>(frames) * blockAlign)) return err;
    fileFramePos += frames;
    bufferIndex = 0;
    return nullptr;
}

CError* CWaveFile::writeSamples(const double* const* channels, std::int32_t frames) {
    if (!mIsWriting) return fail(Loc::current(), "@talstr_CWaveFile_writeSamples_NotCreated No audio file is being written.");
    std::int32_t s = 0;
    while (s < frames) {
        // A buffer that failed to go out before is written first, so a retry never stalls.
        if (bufferIndex == kBufferFrames) {
            if (CError* err = flushBuffer(kBufferFrames)) return err;
        }
        // Frames taken this round: what remains of the request, up to the buffer's free space.
        const std::int32_t m = std::min(frames - s, kBufferFrames - bufferIndex);
        for (std::int32_t ch = 0; ch < channelCount; ++ch) encodeChannel(ch, channels[ch] + s, bufferIndex, m);
        bufferIndex += m;
        s += m;
        // A full buffer goes out at once, so bufferIndex stays below kBufferFrames unless that
        // write failed.
        if (bufferIndex == kBufferFrames) {
            if (CError* err = flushBuffer(kBufferFrames)) return err;
        }
    }
    return nullptr;
}

// Positions are limited to the frames written and cut to 32 bits: with 1000 frames written, 5000
// becomes 999, and with none, everything becomes 0.
std::uint32_t CWaveFile::clampedFramePos(std::int64_t frame) const {
    const std::int64_t last = std::max<std::int64_t>(fileFramePos - 1, 0);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(frame, 0, last));
}

CError* CWaveFile::writeChunk(const char* id, CWriteSeqBuffer& body, bool listHeader, const char* listType) {
    // A list's size includes its 4-byte type; an odd size is followed by a pad byte that the size
    // does not count.
    const std::int64_t size = body.getSize() + (listHeader ? 4 : 0);
    if (CError* err = writeId(fileWriter, id)) return err;
    if (CError* err = writeU32(fileWriter, static_cast<std::uint64_t>(size))) return err;
    if (listHeader) {
        if (CError* err = writeId(fileWriter, listType)) return err;
    }
    if (CError* err = body.writeTo(fileWriter)) return trace(err);
    if (size % 2 != 0) return writeZeros(fileWriter, 1);
    return nullptr;
}

CError* CWaveFile::writeWAVEListString(COutputStream& out, const CString& id, const CString& text) {
    const std::int32_t n = text.length();
    // Empty texts, wide texts and ids that are not four narrow characters are skipped without an
    // error.
    if (n == 0 || text.isWide() || id.length() != 4 || id.isWide()) return nullptr;
    const char idBytes[4] = {static_cast<char>(id.charAt(0)), static_cast<char>(id.charAt(1)), static_cast<char>(id.charAt(2)),
                             static_cast<char>(id.charAt(3))};
    if (CError* err = writeId(out, idBytes)) return err;
    // The size counts a terminating NUL, and the bytes written are padded to even: n = 5 gives
    // size 6 and writes 6, while n = 4 gives size 5 and writes 6.
    if (CError* err = writeU32(out, static_cast<std::uint32_t>(n) + 1)) return err;
    CByteBuffer bytes(n + 2);
    for (std::int32_t i = 0; i < n; ++i) bytes.data()[i] = static_cast<std::uint8_t>(text.charAt(i));
    bytes.data()[n] = 0;
    bytes.data()[n + 1] = 0;
    return write(out, bytes.data(), n % 2 == 0 ? n + 2 : n + 1);
}

CError* CWaveFile::writeTrailingChunks() {
    if (markers.count() > 0) {
        CWriteSeqBuffer points;
        if (CError* err = writeU32(points, static_cast<std::uint32_t>(markers.count()))) return err;
        for (std::int32_t i = 0; i < markers.count(); ++i) {
            const CMarker& m = *markers[i];
            // Every marker points into the data chunk (the only chunk the reader accepts).
            const std::uint64_t values[6] = {m.id, clampedFramePos(m.position), kData, 0,
                                             static_cast<std::uint64_t>(m.blockStart * blockAlign),
                                             static_cast<std::uint64_t>(m.sampleOffset * blockAlign)};
            for (const std::uint64_t v : values) {
                if (CError* err = writeU32(points, v)) return err;
            }
        }
        if (CError* err = writeChunk("cue ", points, false, nullptr)) return trace(err);

        CWriteSeqBuffer items;
        for (std::int32_t i = 0; i < markers.count(); ++i) {
            const CMarker& m = *markers[i];
            // Only markers with a length get an ltxt region item: the 20-byte body is cue id,
            // length, purpose 'rgn ', and 8 zero bytes.
            if (m.length == 0) continue;
            const std::uint64_t values[] = {20, m.id, static_cast<std::uint64_t>(m.length)};
            if (CError* err = writeId(items, "ltxt")) return err;
            for (const std::uint64_t v : values) {
                if (CError* err = writeU32(items, v)) return err;
            }
            if (CError* err = writeId(items, "rgn ")) return err;
            if (CError* err = writeZeros(items, 8)) return err;
        }
        for (std::int32_t i = 0; i < markers.count(); ++i) {
            const CMarker& m = *markers[i];
            const std::int32_t n = m.label.length();
            if (CError* err = writeId(items, "labl")) return err;
            // The size is the 4-byte cue id plus the label and its NUL; when that is odd, one more
            // zero is written: a 4-character label gives size 9 and 6 text bytes.
            if (CError* err = writeU32(items, static_cast<std::uint32_t>(n) + 5)) return err;
            if (CError* err = writeU32(items, m.id)) return err;
            CByteBuffer bytes(n + 2);
            for (std::int32_t c = 0; c < n; ++c) bytes.data()[c] = byteOf(m.label, c);
            bytes.data()[n] = 0;
            bytes.data()[n + 1] = 0;
            if (CError* err = write(items, bytes.data(), n % 2 == 0 ? n + 2 : n + 1)) return err;
        }
        if (CError* err = writeChunk("LIST", items, true, "adtl")) return trace(err);
    }

    CWriteSeqBuffer texts;
    const std::pair<const char*, const CString*> fixed[5] = {
        {"INAM", &title}, {"IENG", &author}, {"ICOP", &copyright}, {"ICMT", &comment}, {"ISFT", &software}};
    // The five fixed ids come first, then the other stored ids in infoTexts' order.
    for (const auto& [id, text] : fixed) {
        if (CError* err = writeWAVEListString(texts, CString(id), *text)) return err;
    }
    for (auto* node = infoTexts.first(); node; node = infoTexts.next(node)) {
        if (CError* err = writeWAVEListString(texts, node->key, node->value)) return err;
    }
    // A file with no texts gets no INFO list at all.
    if (texts.getSize() > 0) {
        if (CError* err = writeChunk("LIST", texts, true, "INFO")) return trace(err);
    }

    if (samplerInfo) {
        const CSamplerInfo& info = *samplerInfo;
        const std::int32_t loopCount = info.loops.count(), dataBytes = info.samplerData.size();
        CWriteSeqBuffer body;
        // The same nine header fields the reader takes, with the counts taken from the data now
        // held.
        const std::uint64_t header[9] = {info.manufacturer, info.product, info.samplePeriod, info.midiUnityNote, info.midiPitchFraction,
                                         info.smpteFormat, info.smpteOffset, static_cast<std::uint64_t>(loopCount),
                                         static_cast<std::uint64_t>(dataBytes)};
        for (const std::uint64_t v : header) {
            if (CError* err = writeU32(body, v)) return err;
        }
        for (std::int32_t i = 0; i < loopCount; ++i) {
            const CSampleLoop& loop = info.loops[i];
            // Loop start and end are limited to the frames actually written.
            const std::uint64_t values[6] = {loop.cuePointId, loop.type, clampedFramePos(static_cast<std::int64_t>(loop.start)),
                                             clampedFramePos(static_cast<std::int64_t>(loop.end)), loop.fraction, loop.playCount};
            for (const std::uint64_t v : values) {
                if (CError* err = writeU32(body, v)) return err;
            }
        }
        if (dataBytes > 0) {
            if (CError* err = write(body, info.samplerData.data(), dataBytes)) return err;
        }
        if (CError* err = writeChunk("smpl", body, false, nullptr)) return trace(err);
    }
    return nullptr;
}

CError* CWaveFile::fixSizes() {
    std::uint64_t fileSize = 0;
    if (CError* err = fileWriter.getSize(fileSize)) return trace(err);
    // The RIFF size is everything after its own 8-byte header.
    const std::uint64_t riffSize = fileSize - 8;
    // The data size comes from the frames written, without the pad byte: 1000 frames of 4 bytes
    // give 4000.
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(blockAlign) * static_cast<std::uint64_t>(fileFramePos);
    if (CError* err = fileWriter.setPosition(4)) return trace(err);
    // When the file fits, only the two 32-bit sizes are patched and the junk chunk stays.
    if (riffSize <= mMaxRiffSize) {
        if (CError* err = writeU32(fileWriter, riffSize)) return err;
        if (CError* err = fileWriter.setPosition(static_cast<std::uint64_t>(dataOffset) + 4)) return trace(err);
        return writeU32(fileWriter, dataBytes);
    }
    // Beyond the limit, both 32-bit sizes become 0xFFFFFFFF, the file id becomes RF64, and the
    // reserved junk chunk at offset 12 becomes ds64.
    if (CError* err = writeU32(fileWriter, 0xFFFFFFFFu)) return err;
    if (CError* err = fileWriter.setPosition(static_cast<std::uint64_t>(dataOffset) + 4)) return trace(err);
    if (CError* err = writeU32(fileWriter, 0xFFFFFFFFu)) return err;
    if (CError* err = fileWriter.setPosition(0)) return trace(err);
    if (CError* err = writeId(fileWriter, "RF64")) return err;
    if (CError* err = fileWriter.setPosition(12)) return trace(err);
    if (CError* err = writeId(fileWriter, "ds64")) return err;
    // The ds64 body: size 28, then the RIFF size, the data size and the frame count as 64-bit low
    // and high halves, then a table count of 0.
    const std::uint64_t values[8] = {28,
                                     riffSize & 0xFFFFFFFFu, riffSize >> 32,
                                     dataBytes & 0xFFFFFFFFu, dataBytes >> 32,
                                     static_cast<std::uint64_t>(fileFramePos) & 0xFFFFFFFFu, static_cast<std::uint64_t>(fileFramePos) >> 32,
                                     0};
    for (const std::uint64_t v : values) {
        if (CError* err = writeU32(fileWriter, v)) return err;
    }
    return nullptr;
}

CError* CWaveFile::finishWriting() {
    if (!mIsWriting) return fail(Loc::current(), "@talstr_CWaveFile_finishWriting_NotCreated No audio file is being written.");
    // The flag is cleared before any write, so writeSamples and a second finishWriting are refused
    // even when a step below fails.
    mIsWriting = false;
    if (bufferIndex >= 1) {
        if (CError* err = flushBuffer(bufferIndex)) return err;
    }
    // Odd data gets a pad byte: 3 mono 8-bit frames are 3 bytes, so one zero follows.
    if ((fileFramePos * blockAlign) % 2 != 0) {
        if (CError* err = writeZeros(fileWriter, 1)) return err;
    }
    // The trailing chunks are written before the sizes are fixed, so the RIFF size counts them.
    if (CError* err = writeTrailingChunks()) return trace(err);
    if (CError* err = fixSizes()) return trace(err);
    if (CError* err = fileWriter.close()) return trace(err);
    return nullptr;
}

} // namespace tal
