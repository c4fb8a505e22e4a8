/*
 * Reads a file as lines of code points through a sliding byte window. refill moves the unread tail
 * to the window's start and tops it up from the file. getChar decodes one character in the chosen
 * unit: single bytes, UTF-8, or 16-bit and 32-bit little-endian units. readLine collects
 * characters up to a line feed or the end of the data. open must run first, because it sets the
 * type, allocates the window and resets the positions; a character of 0 marks the end, so a NUL
 * byte in the file also ends a line, with terminator 0.
 */
#include "Other/CTextReaderLine.h"

#include "Core/ByteOrder.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/Utf8.h"

#include <algorithm>
#include <cstring>

namespace tal {

CError* CTextReaderLine::open(const CString& path, int type, int windowBytes) {
    mType = type;
    // At least 4 bytes, so after a refill one 32-bit unit or a full 4-byte UTF-8 sequence always
    // fits.
    mWindow.alloc(std::max(windowBytes, 4));
    mReadPos = mUnread = 0;
    mEnded = false;
    if (CError* err = mFile.open(path, false))
        return traceError(err);
    return nullptr;
}

CError* CTextReaderLine::refill() {
    if (mEnded)
        return nullptr;
    if (mUnread > 0)
        std::memmove(mWindow.data(), mWindow.data() + mReadPos, std::size_t(mUnread));
    mReadPos = 0;
    std::int32_t count = mWindow.size() - mUnread;
    if (CError* err = mFile.readUpTo(mWindow.data() + mUnread, count))
        return traceError(err);
    // A read of 0 bytes marks the end; from then on refill does nothing and only the bytes already
    // buffered remain.
    if (count == 0)
        mEnded = true;
    mUnread += count;
    return nullptr;
}

CError* CTextReaderLine::getChar(std::uint32_t& c) {
    // Bytes in the unit: 1 for single bytes and for UTF-8 lead bytes, 2 for 16-bit, 4 for any
    // other type.
    const std::int32_t unit = mType == kUTF8 || mType == kBytes ? 1 : mType == k16Bit ? 2 : 4;
    for (;;) {
        if (mUnread < unit) {
            if (CError* err = refill())
                return traceError(err);
            if (mUnread < unit) {   // nothing more, or a partial unit that is ignored
                c = 0;
                return nullptr;
            }
        }
        const std::uint8_t* p = mWindow.data() + mReadPos;
        if (mType == kBytes || (mType == kUTF8 && p[0] < 0x80)) {
            c = p[0];
            ++mReadPos;
            --mUnread;
            return nullptr;
        }
        if (mType == k16Bit) {
            // Low byte first; each 16-bit unit becomes one character on its own.
            c = std::uint32_t(p[0] | p[1] << 8);
            mReadPos += 2;
            mUnread -= 2;
            return nullptr;
        }
        if (mType != kUTF8) {
            c = loadLE32(p);
            mReadPos += 4;
            mUnread -= 4;
            return nullptr;
        }
        int extra;
        std::uint32_t v;
        // The lead byte's high bits give the number of continuation bytes and the payload bits it
        // contributes: 110xxxxx has 1, 1110xxxx has 2, 11110xxx has 3.
        if ((p[0] & 0xE0) == 0xC0) {
            extra = 1;
            v = p[0] & 0x1F;
        } else if ((p[0] & 0xF0) == 0xE0) {
            extra = 2;
            v = p[0] & 0x0F;
        } else if ((p[0] & 0xF8) == 0xF0) {
            extra = 3;
            v = p[0] & 0x07;
        } else {   // a stray continuation byte or 0xF8 to 0xFF: skipped
            ++mReadPos;
            --mUnread;
            continue;
        }
        // All extra continuation bytes must be buffered after the lead byte; if they are not, the
        // window is refilled and decoding restarts from the same lead.
        if (mUnread <= extra) {
            if (CError* err = refill())
                return traceError(err);
            if (mUnread <= extra) {   // cut off by the end of the data
                c = 0;
                return nullptr;
            }
            // The loop restarts because refill moved the bytes, so p must be taken again from
            // mReadPos.
            continue;
        }
        // Each continuation byte adds 6 bits: E2 82 AC gives 0x2 << 12 | 0x02 << 6 | 0x2C =
        // 0x20AC.
        for (int k = 1; k <= extra; ++k)
            v = (v << 6) | (p[k] & 0x3F);
        if (!isEncodableCodePoint(v)) {   // a surrogate or past U+10FFFF: the lead byte is skipped
            ++mReadPos;
            --mUnread;
            continue;
        }
        mReadPos += extra + 1;
        mUnread -= extra + 1;
        c = v;
        return nullptr;
    }
}

CError* CTextReaderLine::readLine(CString& line, int& terminator) {
    mLine.clear();
    bool wide = false;
    terminator = 0;
    for (;;) {
        std::uint32_t c = 0;
        if (CError* err = getChar(c))
            return traceError(err);
        // Carriage returns are dropped wherever they appear, so CR LF and a lone LF end a line the
        // same way.
        if (c == 13)
            continue;
        if (c == 10 || c == 0) {
            terminator = int(c);
            break;
        }
        wide = wide || c > 255;
        mLine.push_back(char32_t(c));
    }
    const int n = int(mLine.size());
    line = CString::emptyString;
    if (wide) {
        // The 32-bit form is chosen before the length is set, so chars32 points at storage of n
        // characters.
        line.widen(0);
        line.setLength(n, false);
        std::copy(mLine.begin(), mLine.end(), line.chars32());
    } else {
        line.setLength(n, false);
        for (int i = 0; i < n; ++i)
            line.chars8()[i] = char(mLine[std::size_t(i)]);
    }
    return nullptr;
}

} // namespace tal
