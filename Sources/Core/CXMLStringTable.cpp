/*
 * Builds a table of strings from a description's string area, either borrowed from an in-memory
 * image or copied from a stream into a pool buffer the table owns. Both readers take a string
 * count and an area size, check the area against what is available, free any earlier owned buffer
 * and hand the area to decode. The area opens with count 32-bit little-endian offsets, each
 * pointing at a NUL-terminated UTF-8 string placed after that offset table. The object is
 * reference-counted and deletes itself in release once the count drops to zero or below.
 */
#include "Core/CXMLStringTable.h"

#include "Core/ByteOrder.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CMemPool.h"

#include <cstring>

namespace tal {

CXMLStringTable::~CXMLStringTable() { freeOwned(); }

void CXMLStringTable::release() noexcept {
    if (--mRefCount <= 0)
        delete this;
}

void CXMLStringTable::freeOwned() noexcept {
    if (mOwned != nullptr)
        poolFree(mOwned);
    mOwned = nullptr;
}

CError* CXMLStringTable::readImage(const std::uint8_t* image, std::int32_t size, std::int32_t& nodesOffset) {
    if (image == nullptr || size < 8)
        return newError("@talstr_CXMLStringTable_read_Truncated The description is too short for its header.");
    // The image starts with the string count and the area size, both little-endian, and the area
    // itself follows at byte 8.
    const std::uint32_t count = loadLE32(image), areaSize = loadLE32(image + 4);
    // Compared in 64 bits so a huge areaSize cannot wrap: a size of 100 allows an area of at most
    // 92 bytes.
    if (std::uint64_t(areaSize) > std::uint64_t(size) - 8)
        return newError("@talstr_CXMLStringTable_read_AreaSize The string area of the description (%1 bytes) runs "
                        "past its end.",
                        CString::emptyString, CString(std::int64_t(areaSize)));
    freeOwned();
    // decode leaves mData pointing into the caller's image, and nothing is copied into mOwned.
    mBorrowed = true;
    if (CError* err = decode(image + 8, count, areaSize))
        return traceError(err);
    // Tells the caller where the bytes after the string area begin.
    nodesOffset = std::int32_t(8 + areaSize);
    return nullptr;
}

CError* CXMLStringTable::read(CInputStream& stream) {
    std::uint32_t count = 0, areaSize = 0;
    if (CError* err = stream.read32(count))
        return traceError(err);
    if (CError* err = stream.read32(areaSize))
        return traceError(err);
    const std::int64_t left = stream.getRemainingSize();
    // left is negative when the stream cannot tell its remaining size, and then only the 31-bit
    // limit applies, which the int32 casts below need.
    if (areaSize > 0x7FFFFFFFu || (left >= 0 && std::int64_t(areaSize) > left))
        return newError("@talstr_CXMLStringTable_read_AreaSize The string area of the description (%1 bytes) runs "
                        "past its end.",
                        CString::emptyString, CString(std::int64_t(areaSize)));
    freeOwned();
    mBorrowed = false;
    mOwned = static_cast<std::uint8_t*>(poolAlloc(areaSize));
    // On a failed read mOwned stays allocated until the next freeOwned or the destructor.
    if (CError* err = stream.read(mOwned, std::int32_t(areaSize)))
        return traceError(err);
    if (CError* err = decode(mOwned, count, areaSize))
        return traceError(err);
    return nullptr;
}

CError* CXMLStringTable::decode(const std::uint8_t* data, std::uint32_t count, std::uint32_t areaSize) {
    mData = data;
    // mCount stays 0 on any failure, even though mStrings may already have been resized.
    mCount = 0;
    mStrings.clear();
    // Example: a count of 3 needs 12 bytes of offsets, so areaSize must be at least 12, and each
    // string must start at byte 12 or later.
    if (std::uint64_t(count) * 4 > areaSize)
        return newError("@talstr_CXMLStringTable_read_Count The description's %1 string offsets do not fit its "
                        "string area.",
                        CString::emptyString, CString(std::int64_t(count)));
    const std::uint32_t first = count * 4;   // the string bytes follow the offset table
    mStrings.resize(int(count));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = loadLE32(data + 4 * std::uint64_t(i));
        // A negative offset reads as a large unsigned one and fails the same test.
        if (offset < first || offset >= areaSize)
            return newError("@talstr_CXMLStringTable_read_Offset String %1 of the description lies outside its "
                            "string area.",
                            CString::emptyString, CString(std::int64_t(i)));
        // memchr searches only up to the area's end, and the stored length leaves out the NUL.
        const void* end = std::memchr(data + offset, 0, areaSize - offset);
        if (end == nullptr)
            return newError("@talstr_CXMLStringTable_read_Unterminated String %1 of the description has no end "
                            "within its string area.",
                            CString::emptyString, CString(std::int64_t(i)));
        const char* text = reinterpret_cast<const char*>(data + offset);
        mStrings[int(i)].setUTF8(text, int(static_cast<const char*>(end) - text));
    }
    mCount = std::int32_t(count);
    return nullptr;
}

} // namespace tal
