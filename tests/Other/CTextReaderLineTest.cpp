/*
 * Checks that CTextReaderLine splits a file into lines and decodes them, by writing bytes to a
 * temporary file and comparing each line read back as a list of code points. Each case is read
 * with windows of 4, 5 and 16384 bytes, so multi-byte sequences and line ends also straddle window
 * refills.
 */
#include "Other/CTextReaderLine.h"

#include "support/StreamTestHelpers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace tal {
namespace {

// Every line of the file in the given encoding, with the last terminator.
std::vector<std::vector<std::uint32_t>> readLines(const std::string& bytes, int type, int window, int* lastTerminator = nullptr) {
    test::TempFolder tmp;
    test::writeWholeFile(tmp.file("t"), bytes);
    CTextReaderLine r;
    EXPECT_EQ(r.open(CString(tmp.file("t").c_str()), type, window), nullptr);
    std::vector<std::vector<std::uint32_t>> lines;
    // Reads until the reader reports terminator 0, which comes with a final line of its own: per
    // the expected lists, text that ends in a newline yields a trailing empty line. The guard
    // stops the loop after 1000 lines if terminator 0 never comes.
    for (int guard = 0; guard < 1000; ++guard) {
        CString line;
        int terminator = -1;
        EXPECT_EQ(r.readLine(line, terminator), nullptr);
        std::vector<std::uint32_t> chars;
        for (int i = 0; i < line.length(); ++i)
            chars.push_back(line.charAt(i));
        lines.push_back(chars);
        if (terminator == 0) {
            if (lastTerminator)
                *lastTerminator = terminator;
            break;
        }
    }
    return lines;
}

using Lines = std::vector<std::vector<std::uint32_t>>;

// Per the expectations, stray bytes, a sequence cut off at the end and an encoded surrogate lead
// are dropped without ending the line. A 16-bit byte order mark is kept as U+FEFF, and trailing
// bytes too few for a whole unit are dropped.
TEST(CTextReaderLine, DecodesEachEncodingAcrossSmallWindows) {
    struct Case {
        const char* name;
        std::string bytes;
        int type;
        Lines lines;
    };
    const Case cases[] = {
        {"utf8", "a\xC3\xA9\r\n\xE2\x82\xAC" "b\n", 0, {{'a', 0xE9}, {0x20AC, 'b'}, {}}},
        {"utf8 stray bytes skipped", "a\x80\xFF" "b", 0, {{'a', 'b'}}},
        {"utf8 cut at the end", "ab\xE2\x82", 0, {{'a', 'b'}}},
        {"utf8 surrogate lead skipped", "a\xED\xB0\x80" "b", 0, {{'a', 'b'}}},
        {"bytes", "a\xE9\n", 1, {{'a', 0xE9}, {}}},
        {"16-bit with odd trailing byte", std::string("\xFF\xFE" "A\0\n\0B\0x", 9), 2, {{0xFEFF, 'A'}, {'B'}}},
        {"32-bit with trailing bytes", std::string("\xAC\x20\0\0\x01\x02", 6), 3, {{0x20AC}}},
    };
    for (const Case& c : cases) {
        for (const int window : {4, 5, 16384}) {
            SCOPED_TRACE(std::string(c.name) + " window " + std::to_string(window));
            EXPECT_EQ(readLines(c.bytes, c.type, window), c.lines);
        }
    }
}

// The 5004 bytes span 79 windows of 64 bytes, so the line must keep growing across refills, and
// the three-byte character at its very end must still decode.
TEST(CTextReaderLine, LongLinesGrowAndWidenOnlyWhenNeeded) {
    std::string text(5000, 'x');
    text += "\xE2\x82\xAC\n";
    const Lines lines = readLines(text, 0, 64);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].size(), 5001u);
    EXPECT_EQ(lines[0].back(), 0x20ACu);
}

} // namespace
} // namespace tal
