/*
 * Tests CString's two storage modes, 8-bit and 32-bit ("wide") characters, each kept inline when
 * short and otherwise in a heap block whose byte capacity the tests read back. The helpers flatten
 * a string or a CStringList into plain vectors so gtest can compare whole results. Several tests
 * run each case with an 8-bit source and again with a widened one, so results must agree across
 * modes. The capacity tests trace the growth rule with numbers; the rest cover comparing,
 * splitting, trimming, searching, editing and moving.
 */
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "support/WideText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tal;

namespace {

// Reads each character through charAt, so an 8-bit and a wide string with the same text give the
// same vector.
std::vector<std::uint32_t> codePoints(const CString& s) {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < s.length(); ++i)
        out.push_back(s.charAt(i));
    return out;
}

// Casts every character to char, so this is only meaningful for pieces whose characters fit in 8
// bits, as all split cases here do.
std::vector<std::string> pieces(const CStringList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) {
        std::string piece;
        for (int k = 0; k < list[i].length(); ++k)
            piece += char(list[i].charAt(k));
        out.push_back(piece);
    }
    return out;
}

// Reduces a compare result to -1, 0 or 1, because the tests check only the sign of compareStrings.
int sign(int x) { return (x > 0) - (x < 0); }

} // namespace

TEST(CString, DefaultIsEmptyInline8Bit) {
    const CString s;
    EXPECT_EQ(s.length(), 0);
    EXPECT_TRUE(s.isInline());
    EXPECT_FALSE(s.isWide());
    // Even with no allocation, chars8 points at a terminating zero, so it can be read as an empty
    // C string.
    EXPECT_EQ(s.chars8()[0], 0);
    EXPECT_TRUE(CString::emptyString.isEmpty());
}

TEST(CString, InlineUpTo27BytesThenExactHeapBlock) {
    const CString s26(std::string(26, 'a').c_str()), s27(std::string(27, 'a').c_str());
    // heapCapacity counts bytes: 26 narrow characters stay inline, and 27 plus the terminator need
    // exactly 28.
    EXPECT_TRUE(s26.isInline());
    EXPECT_FALSE(s27.isInline());
    EXPECT_EQ(s27.heapCapacity(), 28);
    EXPECT_TRUE(widened("abcde").isInline());
    const CString w6 = widened("abcdef");
    // Six wide characters plus the terminator need 7 × 4 = 28 bytes, the same block size as 27
    // narrow ones.
    EXPECT_FALSE(w6.isInline());
    EXPECT_EQ(w6.heapCapacity(), 28);
    // A copy is exact-size: no growth slack is carried.
    CString grown(std::string(27, 'b').c_str());
    grown.setLength(29, true);
    EXPECT_EQ(grown.heapCapacity(), 45);
    // The copy allocates just 29 characters plus the terminator, 30 bytes, rather than the 45 the
    // original grew to.
    EXPECT_EQ(CString(grown).heapCapacity(), 30);
}

TEST(CString, SetLengthGrowsByAQuarterPlusAConstant) {
    CString s(std::string(27, 'x').c_str());                  // 8-bit heap, capacity 28
    s.setLength(29, true);
    EXPECT_EQ(s.heapCapacity(), 30 + 28 / 4 + 8);             // 45
    // 44 characters plus the terminator need 45 bytes, exactly the current capacity.
    s.setLength(44, true);
    EXPECT_EQ(s.heapCapacity(), 45);                          // fits: nothing allocated
    EXPECT_EQ(s.chars8()[26], 'x');
    // keep=true preserved the old characters, and index 44, the new length, holds the terminator.
    EXPECT_EQ(s.chars8()[44], 0);

    CString w = widened("abcdef");                               // 32-bit heap, capacity 28
    // Eight wide slots need 32 bytes; the old 28 / 4 = 7 is rounded down to a multiple of 4,
    // giving 4, and the wide constant is 32 instead of 8.
    w.setLength(7, true);
    EXPECT_EQ(w.heapCapacity(), 32 + (28 / 4 / 4 * 4) + 32);  // 68
    EXPECT_EQ(w.charAt(5), U'f');
    EXPECT_EQ(w.charAt(7), 0u);
}

TEST(CString, SetLengthKeepPreservesAndNoKeepMayLose) {
    CString kept(std::string(30, 'k').c_str());
    // Growing to 200 characters with keep=true copies the first 30 into the new block.
    kept.setLength(200, true);
    EXPECT_EQ(std::string(kept.chars8(), 30), std::string(30, 'k'));
    // Shrinking never returns to the inline buffer or shrinks the block.
    kept.setLength(3, false);
    EXPECT_FALSE(kept.isInline());
    // At least 200 characters plus the terminator.
    EXPECT_GE(kept.heapCapacity(), 201);
    EXPECT_STREQ(kept.chars8(), "kkk");
}

TEST(CString, AssignmentTakesSourceModeAndKeepsStorage) {
    CString target(std::string(40, 't').c_str());
    const int capacity = target.heapCapacity();
    // The target switches to wide mode but keeps its block, since the capacity check below shows
    // no reallocation.
    target = widened("ab");
    EXPECT_TRUE(target.isWide());
    EXPECT_EQ(codePoints(target), (std::vector<std::uint32_t>{'a', 'b'}));
    EXPECT_EQ(target.heapCapacity(), capacity);
    target = CString("xyz");
    EXPECT_FALSE(target.isWide());
    EXPECT_STREQ(target.chars8(), "xyz");
    EXPECT_EQ(target.heapCapacity(), capacity);
}

TEST(CString, AppendWidensWhenEitherSideIsWide) {
    CString s("h\xE9");
    // Appending a wide string turns the 8-bit characters into code points 'h' and 0xE9.
    s.append(wideOf({0x141, 'x'}));
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(codePoints(s), (std::vector<std::uint32_t>{'h', 0xE9, 0x141, 'x'}));
    CString w = wideOf({0x3A9});
    // An 8-bit 0xFF appended via append arrives as code point 0xFF, unlike appendChar below.
    w.append(CString("\xFF"));
    EXPECT_EQ(codePoints(w), (std::vector<std::uint32_t>{0x3A9, 0xFF}));
    CString self("abc");
    // Source and target are the same object here, and the result must still be the text twice.
    self.append(self);
    EXPECT_STREQ(self.chars8(), "abcabc");
}

TEST(CString, ConcatenatingConstructorKeepsFirstMode) {
    // The result takes the first argument's mode, and the 8-bit tail is widened to fit.
    const CString w(wideOf({0x100}), "ab");
    EXPECT_TRUE(w.isWide());
    EXPECT_EQ(codePoints(w), (std::vector<std::uint32_t>{0x100, 'a', 'b'}));
    EXPECT_STREQ(CString(CString("x"), "yz").chars8(), "xyz");
}

TEST(CString, Substrings) {
    const CString abc("abc");
    // Arguments are start and count: -1 runs to the end, and a count past the end is clipped, as
    // "bc" from count 99 shows.
    EXPECT_STREQ(CString(abc, 2, -1).chars8(), "c");
    EXPECT_TRUE(CString(abc, 3, -1).isEmpty());
    EXPECT_STREQ(CString(abc, 1, 99).chars8(), "bc");
    const CString w = wideOf({0x141, 'b', 'c'});
    EXPECT_TRUE(CString(w, 0, 2).isWide());
    const CString empty(w, 3, -1);
    EXPECT_TRUE(empty.isEmpty());
    // An empty substring of a wide string comes back 8-bit.
    EXPECT_FALSE(empty.isWide());
}

TEST(CString, NarrowedKeepsLowByte) {
    // Each wide character is cut to its low byte, so 0x141 becomes 0x41.
    const CString n = wideOf({0x141, 'a'}).narrowed();
    EXPECT_FALSE(n.isWide());
    EXPECT_EQ(codePoints(n), (std::vector<std::uint32_t>{0x41, 'a'}));
}

// Equal texts compare equal in every mix of modes; the order is the code point order with a proper
// prefix first, over the stored lengths (embedded zeros included).
TEST(CString, CompareStringsAcrossModes) {
    struct Case { const char* a; const char* b; int expected; };
    const Case cases[] = {{"abc", "abc", 0}, {"ab", "abc", -1}, {"abd", "abc", 1},
                          {"", "a", -1},     {"\xE9", "z", 1},  {"B", "a", -1}};
    for (const Case& c : cases)
        for (int mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE(std::string(c.a) + " vs " + c.b + " mode " + std::to_string(mode));
            const CString a = (mode & 1) ? widened(c.a) : CString(c.a);
            const CString b = (mode & 2) ? widened(c.b) : CString(c.b);
            EXPECT_EQ(sign(compareStrings(a, b)), c.expected);
            // Swapping the arguments must flip the sign.
            EXPECT_EQ(sign(compareStrings(b, a)), -c.expected);
        }
    // Together with 0xE9 sorting after 'z', this shows 8-bit characters compare as unsigned values
    // below any larger wide code point.
    EXPECT_GT(compareStrings(wideOf({0x141}), CString("\xFF")), 0);
}

TEST(CString, CompareStringsIsAStrictOrderWithEmbeddedZeros) {
    // The length-taking constructor keeps the embedded zero, so ab and ac are three characters
    // long.
    const CString a("a"), ab(CString("a\0b", 3)), ac(CString("a\0c", 3));
    EXPECT_LT(compareStrings(a, ab), 0);    // a proper prefix first
    EXPECT_LT(compareStrings(ab, ac), 0);
    EXPECT_LT(compareStrings(a, ac), 0);
    const CString wab = wideOf({'a', 0, 'b'});
    // Equal stored contents compare equal across modes even with a zero inside.
    EXPECT_EQ(compareStrings(ab, wab), 0);
    EXPECT_LT(compareStrings(a, wab), 0);
}

TEST(CString, SplitTable) {
    struct Case { const char* text; bool skipEmpty; std::vector<std::string> expected; };
    const Case cases[] = {
        {"a,b", false, {"a", "b"}},   {"a,,b", false, {"a", "", "b"}}, {"a,", false, {"a", ""}},
        {",", false, {"", ""}},       {"abc", false, {"abc"}},         {"", false, {}},
        {"a,,b", true, {"a", "b"}},   {",", true, {}},                 {",a,", true, {"a"}},
    };
    for (const Case& c : cases)
        for (bool isWide : {false, true}) {
            SCOPED_TRACE(std::string(c.text) + (isWide ? " wide" : " 8-bit"));
            CStringList list;
            (isWide ? widened(c.text) : CString(c.text)).split(list, ',', c.skipEmpty, true);
            EXPECT_EQ(pieces(list), c.expected);
        }
}

TEST(CString, SplitAppendsUnlessClearFirstAndIgnoresWideSeparatorIn8Bit) {
    CStringList list;
    list.add("old");
    // clearFirst=false appends after what the list already holds.
    CString("x;y").split(list, ';', false, false);
    EXPECT_EQ(pieces(list), (std::vector<std::string>{"old", "x", "y"}));
    // A separator above 0xFF never equals an 8-bit character, so the text stays one piece;
    // clearFirst=true dropped the earlier entries.
    CString("a\x41" "b").split(list, 0x141, false, true);   // 0x141 is not an 8-bit character
    EXPECT_EQ(pieces(list), (std::vector<std::string>{"aAb"}));
    // In a wide string 0x141 does separate, giving two pieces in the cleared list.
    wideOf({'a', 0x141, 'b'}).split(list, 0x141, false, true);
    EXPECT_EQ(list.count(), 2);
}

TEST(CString, TrimRemovesOnlySpaceTabCrLf) {
    EXPECT_STREQ(CString("\tx \r\n").trim().chars8(), "x");
    EXPECT_STREQ(CString("\vx\f").trim().chars8(), "\vx\f");
    EXPECT_TRUE(CString(" \t ").trim().isEmpty());
    const CString w = wideOf({' ', 0x141, ' '}).trim();
    EXPECT_EQ(codePoints(w), (std::vector<std::uint32_t>{0x141}));
    // Trimming a wide string down to nothing gives an 8-bit empty string.
    EXPECT_FALSE(widened("  ").trim().isWide());
}

TEST(CString, ToLowerChangesOnlyAsciiLetters) {
    EXPECT_EQ(codePoints(CString("\xC4" "B@[Z").toLower()), (std::vector<std::uint32_t>{0xC4, 'b', '@', '[', 'z'}));
    const CString w = wideOf({'Q', 0xC4, 0x141, 0x10FFFF}).toLower();
    EXPECT_TRUE(w.isWide());
    EXPECT_EQ(codePoints(w), (std::vector<std::uint32_t>{'q', 0xC4, 0x141, 0x10FFFF}));
    // Unlike trim, toLower keeps wide mode even when the result is empty.
    EXPECT_TRUE(widened("").toLower().isWide());
}

TEST(CString, SplitAtColon) {
    // head starts non-empty to show that splitAtColon overwrites both outputs.
    CString head("keep"), tail;
    CString("a:b:c").splitAtColon(head, tail);
    EXPECT_STREQ(head.chars8(), "a");
    EXPECT_STREQ(tail.chars8(), "b:c");
    // Without a colon the whole text goes to tail and head is cleared.
    CString("none").splitAtColon(head, tail);
    EXPECT_TRUE(head.isEmpty());
    EXPECT_STREQ(tail.chars8(), "none");
    wideOf({0x141, ':', 'x'}).splitAtColon(head, tail);
    EXPECT_EQ(codePoints(head), (std::vector<std::uint32_t>{0x141}));
    EXPECT_EQ(codePoints(tail), (std::vector<std::uint32_t>{'x'}));
}

TEST(CString, FindAndFindLast) {
    const CString s("xaya");
    const CString a("a");
    // find's second argument is the first start index tried; findLast's is the last one, with -1
    // meaning the end.
    EXPECT_EQ(s.find(a, 2), 3);
    EXPECT_EQ(s.find(a, 4), -1);
    EXPECT_EQ(s.findLast(a, -1), 3);
    EXPECT_EQ(s.findLast(a, 2), 1);
    // An empty needle never matches.
    EXPECT_EQ(s.find(CString(), 0), -1);
    EXPECT_EQ(widened("xaya").find(CString("ya"), 0), 2);
    EXPECT_EQ(s.findLast(widened("xa"), -1), 0);
}

TEST(CString, ReplaceAppendSubAndAppendChar) {
    CString s("abcd");
    // Two characters are replaced by one; a start past the end appends, as the next call shows.
    s.replace(1, 2, CString("X"));
    EXPECT_STREQ(s.chars8(), "aXd");
    s.replace(10, 0, CString("!"));
    EXPECT_STREQ(s.chars8(), "aXd!");
    CString t("1");
    // Each appendSub returns the string, so calls chain; start 5 in a one-character source adds
    // nothing.
    t.appendSub(CString("2345"), 1, 2).appendSub(CString("6"), 5, 1).appendChar('7');
    EXPECT_STREQ(t.chars8(), "1347");
    CString w = wideOf({0x141});
    w.appendChar('\xFF');
    EXPECT_EQ(w.charAt(1), 0xFFFFFFFFu);   // a sign-extended 8-bit character
    EXPECT_STREQ((CString("ab") + CString("cd")).chars8(), "abcd");
}

TEST(CString, MoveLeavesAnEmptyUsableSource) {
    CString a(std::string(60, 'm').c_str());
    const char* block = a.chars8();
    CString b(static_cast<CString&&>(a));
    // The move hands over the heap block itself, not a copy of its characters.
    EXPECT_EQ(b.chars8(), block);
    EXPECT_TRUE(a.isEmpty());
    a.append(CString("again"));
    EXPECT_STREQ(a.chars8(), "again");
}
