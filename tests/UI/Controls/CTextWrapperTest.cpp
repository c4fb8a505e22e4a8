/*
 * Exercises CTextWrapper's layout, markup parsing, hit testing, selection, key editing, undo and
 * clipboard handling against stub fonts whose advances make every pixel position predictable. Each
 * test runs on a fresh fixture that gives every style the regular stub font except bold, aligns
 * left on a 200-pixel width and talks to a RecordingHost standing in for the view. Texts go in
 * through setTexts, which clears the wrapper, adds paragraphs and lays them out once. Editing
 * tests place the cursor with placeCursor before sending key codes through keyPress. Most
 * expectations are derived by hand from 7-pixel glyph advances and 13-pixel lines.
 */
#include "UI/Controls/CTextWrapper.h"

#include "Core/CError.h"
#include "Core/CStringList.h"
#include "UI/Controls/CTextWrapperHost.h"
#include "UI/Resources/CFontObject.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "support/StubTextFont.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

using namespace tal;

namespace {

// The text with each character cut to its low byte.
std::string lowBytes(const CString& s) {
    // Keeps only the low byte of each character so results compare against plain ASCII
    // std::strings; a character above 255 would be cut by the char conversion.
    std::string out;
    for (int i = 0; i < s.length(); ++i)
        out += char(s.charAt(i));
    return out;
}

// A view stand-in: a window scale, the repaint requests it received and a clipboard.
class RecordingHost : public CTextWrapperHost {
public:
    // Read by the wrapper as the window scale; tests set 2.0 to check that advances and line
    // heights double.
    double textWindowScale() const override { return scale; }
    // Every repaint rectangle is kept in order, so tests clear the vector right before the action
    // whose rectangles they count.
    void textUpdateRect(const CAreaRect& rect) override { rects.push_back(rect); }
    void textRedraw() override { ++redraws; }
    // Counted so a test can tell a real change of the active paragraph (one request) from setting
    // the same one again (none).
    void textLayoutChanged() override { ++layoutRequests; }
    // Copy and paste go through this one field, so a test can seed it before pasteText and read it
    // after copyText.
    CString getClipboardText() override { return clipboard; }
    void setClipboardText(const CString& text) override { clipboard = text; }

    // Starts at 1.0 so layouts match the unscaled numbers used throughout.
    double scale = 1.0;
    std::vector<CAreaRect> rects;
    int redraws = 0;
    int layoutRequests = 0;
    CString clipboard;
};

// Inline images: "is.button#HR" (the rule, 5 high) and "set#tall" (12 x 20); nothing else.
CImage* findTestImage(const CString& setPath, const CString& name) {
    // Each image is built on its first request and the same pointer is returned afterwards.
    static CImage* rule = nullptr;
    static CImage* tall = nullptr;
    auto make = [](int width, int height) {
        auto* layer = new CImageLayer;
        // Only width and height differ between the two images; tests read the width as the inline
        // item's width and the height as the line or rule height.
        layer->init(0, width, height, 0, 0, 1.0, 0.0, 0, 0, 0, 1, 128, nullptr, 8);
        auto* image = new CImage;
        image->addLayer(layer);
        return image;
    };
    // Both the set path and the name must match exactly.
    if (setPath.equals("is.button") && name.equals("HR"))
        return rule ? rule : (rule = make(100, 5));
    if (setPath.equals("set") && name.equals("tall"))
        return tall ? tall : (tall = make(12, 20));
    // Any other image yields null, and the wrapper then shows the whole tag as ordinary
    // characters.
    return nullptr;
}

class TextWrapperTest : public ::testing::Test {
protected:
    // Runs before every test, so each one starts with these fonts, alignment and width whatever
    // the previous test changed.
    void SetUp() override {
        // The '~' given here comes out as the font's fallback glyph, 9 pixels wide, as the
        // fallback test checks.
        fillStubFont(regular, 7.5, 9.0, {'~'});
        fillStubFont(bold, 8.5, 9.0);
        // Filling every style with the regular font first leaves bold as the only style that
        // differs.
        for (int style = 0; style < CFontObject::kStyleCount; ++style)
            wrapper.setFont(style, &regular);
        wrapper.setFont(CFontObject::kBold, &bold);
        // Alignment 1 puts a line's x at the left margin, which is 0 unless a test sets margins,
        // so item positions start at 0.
        wrapper.setTextAlignment(1);
        // Full-line selection rectangles and hover bounds below come out as this 200-pixel width.
        wrapper.setAvailableWidth(200.0);
    }

    // Layout only happens in updateLayout; tests that change paragraphs later call it themselves
    // before reading lines.
    void setTexts(std::initializer_list<const char*> texts) {
        wrapper.clearParagraphs();
        for (const char* t : texts)
            wrapper.addParagraph(CString(t));
        wrapper.updateLayout();
    }
    // Reads each paragraph's text, which lacks the list prefix but keeps inline tags, unlike
    // sourceText.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (int i = 0; i < wrapper.paragraphCount(); ++i)
            out.push_back(lowBytes(wrapper.paragraph(i).text));
        return out;
    }
    // Collapsing the selection onto the new cursor makes a following key press start from an empty
    // selection, as the key tests expect.
    void placeCursor(int p, int i) {
        wrapper.setPositionFromIndex(p, i, wrapper.cursor, false, true, false);
        wrapper.collapseSelection(false);
    }
    // The endEdit flag is discarded; tests that care about it call keyPress directly.
    void press(std::int32_t key, bool ctrl = false, bool shift = false) {
        bool endEdit = false;
        wrapper.keyPress(key, ctrl, shift, endEdit);
    }
    // Casting through unsigned char keeps bytes above 127 positive as key codes.
    void type(const char* text) {
        for (const char* c = text; *c; ++c)
            press(std::int32_t(static_cast<unsigned char>(*c)));
    }
    // Lists the text index of each item on a line; tags produce no item, so gaps in the indices
    // show where markup was consumed.
    std::vector<int> charIndices(const CTextLine& line) {
        std::vector<int> out;
        for (const CTextItem& item : line.items)
            out.push_back(item.charIndex);
        return out;
    }

    CFont regular, bold;
    RecordingHost host;
    CTextWrapper wrapper{&host};
};

// Glyph advances are in the font's own pixels: a font packed at twice the scale (twice the pixels)
// lays text out exactly as its one-times twin, at every window scale.
TEST_F(TextWrapperTest, AFontPackedAtTwiceTheScaleLaysOutAsItsOneTimesTwin) {
    // Every metric doubled and a packing scale of 2.0, so its advances divided back by the scale
    // should equal the regular font's.
    CFont twice;
    fillStubFont(twice, 15.0, 18.0, {'~'}, 2.0);
    // Tried at both window scales, since the font's own scale and the window scale must not
    // interact.
    for (double windowScale : {1.0, 2.0}) {
        SCOPED_TRACE(windowScale);
        host.scale = windowScale;
        std::vector<double> edges[2];
        // Pass 0 lays out with the regular font and pass 1 with the twin; fonts are swapped before
        // each relayout.
        for (int f = 0; f < 2; ++f) {
            for (int style = 0; style < CFontObject::kStyleCount; ++style)
                wrapper.setFont(style, f == 0 ? &regular : &twice);
            setTexts({"ab cd~"});
            const CTextLine& line = *wrapper.paragraph(0).lines[0];
            double x = 0.0;
            // Records each item's right edge as a running sum of widths, so any difference in a
            // single advance or in rounding shows up.
            for (const CTextItem& item : line.items)
                edges[f].push_back(x += item.width);
        }
        // Guards against both vectors being empty, which would make the equality pass vacuously.
        EXPECT_FALSE(edges[0].empty());
        EXPECT_EQ(edges[1], edges[0]);
    }
}

TEST_F(TextWrapperTest, DumpsTheLayoutOfTwoParagraphsExactly) {
    setTexts({"ab cd", "x[BR]y"});
    CStringList out;
    wrapper.dumpLayout(out);
    // Width 36 is four 7-pixel advances plus the last one rounded to 8; height 39 is three lines
    // of ceil(10 * 0.9998 + 3) = 13, the [BR] splitting the second paragraph in two; AlignOffsetY
    // is (0 - 39) * 0.5 with no available height set.
    const std::vector<std::string> expected = {
        "FontAscent 10.00",
        "FontDescent 3.00",
        "FontHeight 14.00",
        "LineHeightModifier 0.00 (original 0.00, winscale 1.00)",
        "TextSize 36.00 x 39.00",
        "AvailableHeight 0.00",
        "AlignOffsetY -19.50",
        "Paragraph[0].StartY 0.00",
        "Paragraph[0].Line[0].StartY 0.00",
        "Paragraph[0].Line[0].Height 13.00",
        "Paragraph[0].Line[0].Char[0].ShiftY 10.00",
        "Paragraph[0].Line[0].Char[1].ShiftY 10.00",
        "Paragraph[0].Line[0].Char[2].ShiftY 10.00",
        "Paragraph[0].Line[0].Char[3].ShiftY 10.00",
        "Paragraph[0].Line[0].Char[4].ShiftY 10.00",
        "Paragraph[1].StartY 13.00",
        "Paragraph[1].Line[0].StartY 13.00",
        "Paragraph[1].Line[0].Height 13.00",
        "Paragraph[1].Line[0].Char[0].ShiftY 10.00",
        "Paragraph[1].Line[1].StartY 26.00",
        "Paragraph[1].Line[1].Height 13.00",
        "Paragraph[1].Line[1].Char[0].ShiftY 10.00",
    };
    // Checking the count first keeps the indexed loop within both vectors.
    ASSERT_EQ(out.count(), int(expected.size()));
    for (int i = 0; i < out.count(); ++i)
        EXPECT_EQ(lowBytes(out[i]), expected[size_t(i)]) << "line " << i;
}

TEST_F(TextWrapperTest, DumpsNothingWithoutARegularFont) {
    // Built with no host and no fonts, so the dump has no regular font to report from and writes
    // no lines.
    CTextWrapper bare;
    bare.addParagraph(CString("ab"));
    CStringList out;
    bare.dumpLayout(out);
    EXPECT_EQ(out.count(), 0);
}

TEST_F(TextWrapperTest, WrapsAfterTheLastSpaceAndKeepsOverlongWordsWhole) {
    wrapper.setTextWrapped(true);
    // At 30 pixels "ab cd" (7 + 7 + 7 + 7 + 8 = 36) cannot fit, but "ab" (15) can.
    wrapper.setAvailableWidth(30.0);
    setTexts({"ab cd", "abcdefgh", "ab abcdefgh"});
    const CTextParagraph& first = wrapper.paragraph(0);
    ASSERT_EQ(first.lines.count(), 2);
    // The breaking space belongs to neither line: the first line holds indices 0 and 1 and the
    // second starts at 3.
    EXPECT_EQ(charIndices(*first.lines[0]), (std::vector<int>{0, 1}));
    EXPECT_EQ(first.lines[1]->firstChar, 3);
    EXPECT_EQ(charIndices(*first.lines[1]), (std::vector<int>{3, 4}));
    // The wrapped line ends one pixel after its last word; the last glyph's advance is rounded.
    EXPECT_DOUBLE_EQ(first.lines[0]->width, 15.0);
    EXPECT_DOUBLE_EQ(first.lines[1]->width, 15.0);

    // A word wider than the line is never split; its single line is allowed to exceed 30 pixels.
    const CTextParagraph& longWord = wrapper.paragraph(1);
    ASSERT_EQ(longWord.lines.count(), 1);
    EXPECT_EQ(longWord.lines[0]->items.count(), 8);
    EXPECT_GT(longWord.lines[0]->width, 30.0);

    // The short word stays on the first line and the long one moves whole to the second, starting
    // after the space at index 2.
    const CTextParagraph& mixed = wrapper.paragraph(2);
    ASSERT_EQ(mixed.lines.count(), 2);
    EXPECT_EQ(mixed.lines[1]->firstChar, 3);
    EXPECT_EQ(mixed.lines[1]->items.count(), 8);
}

TEST_F(TextWrapperTest, WrapsNothingBelowOnePixelOfWidth) {
    wrapper.setTextWrapped(true);
    wrapper.marginLeft = 2.0;
    wrapper.marginRight = 2.0;
    // Margins of 2 and 2 leave 0.5 pixels to wrap in, less than one, so the paragraph gets no
    // lines and no y hits anything.
    wrapper.setAvailableWidth(4.5);
    setTexts({"ab"});
    EXPECT_EQ(wrapper.paragraph(0).lines.count(), 0);
    EXPECT_EQ(wrapper.findLineAtY(false, 1.0), nullptr);
}

TEST_F(TextWrapperTest, ReadsMarkupAndListPrefixes) {
    // The uppercase "[N/A]" prefix disables its paragraph, while the lowercase form is not
    // recognised.
    setTexts({"[N/A]word", "[n/a]word", "x", "[X] [ a[B]", "[B]ab[/B] [C2]cd", "a\nb", "a[BR]"});
    // Set after the first layout, so the limit only cuts text given later through
    // setParagraphText.
    wrapper.maxParagraphLength = 7;
    wrapper.setParagraphText(2, CString("1234567890"));
    EXPECT_TRUE(wrapper.paragraph(0).disabled);
    EXPECT_EQ(lowBytes(wrapper.paragraph(0).text), "word");
    EXPECT_EQ(lowBytes(wrapper.paragraph(0).sourceText), "[N/A]word");
    EXPECT_FALSE(wrapper.paragraph(1).disabled);
    // The shown text is cut to 7 characters while sourceText keeps all 10.
    EXPECT_EQ(lowBytes(wrapper.paragraph(2).text), "1234567");
    EXPECT_EQ(lowBytes(wrapper.paragraph(2).sourceText), "1234567890");

    // An unknown tag and a lone "[" show as text; the last "[B]" is a tag.
    wrapper.maxParagraphLength = 0;
    wrapper.setParagraphText(3, CString("[X] [ a[B]"));
    wrapper.updateLayout();
    // "[X]" fills indices 0 to 2, the space 3, "[" 4, the space 5 and "a" 6, while the trailing
    // "[B]" at 7 to 9 gives no item.
    EXPECT_EQ(charIndices(*wrapper.paragraph(3).lines[0]), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    // "[B]ab[/B] [C2]cd": "a" and "b" use the bold font, the space and "cd" the regular one, and
    // "[C2]" sets colour index 2 for what follows.
    const CTextLine& styled = *wrapper.paragraph(4).lines[0];
    ASSERT_EQ(styled.items.count(), 5);
    EXPECT_EQ(styled.items[0].image, bold.image('a'));
    EXPECT_EQ(styled.items[1].image, bold.image('b'));
    EXPECT_EQ(styled.items[2].image, regular.image(' '));
    EXPECT_EQ(styled.items[3].image, regular.image('c'));
    EXPECT_EQ(styled.items[3].colorIndex, 2);
    EXPECT_EQ(styled.items[0].colorIndex, 0);
    EXPECT_TRUE(styled.items[2].isSpace);

    // A raw line feed breaks the line inside a single paragraph.
    EXPECT_EQ(wrapper.paragraph(5).lines.count(), 2);
    const CTextParagraph& trailingBreak = wrapper.paragraph(6);
    ASSERT_EQ(trailingBreak.lines.count(), 2);
    EXPECT_EQ(trailingBreak.lines[1]->items.count(), 0);
    // A trailing [BR] leaves an empty last line whose natural height is still 10 * 0.9998 + 3 =
    // 12.9994.
    EXPECT_DOUBLE_EQ(trailingBreak.lines[1]->naturalHeight, 10.0 * 0.9998 + 3.0);
}

TEST_F(TextWrapperTest, PlacesInlineImagesAndShowsMissingOnesAsText) {
    wrapper.setImageFinder(&findTestImage);
    // The second paragraph names an image the finder does not know.
    setTexts({"a[IMG=set#tall:Red]b", "[IMG=nothing#here]"});
    const CTextLine& line = *wrapper.paragraph(0).lines[0];
    ASSERT_EQ(line.items.count(), 3);
    const CTextItem& image = line.items[1];
    EXPECT_FALSE(image.isGlyph);
    EXPECT_EQ(image.charIndex, 1);
    EXPECT_DOUBLE_EQ(image.width, 12.0);
    EXPECT_EQ(image.caption, 0);
    // The image is raised by half the text line height less the ascent: 12.9994 * 0.5 - 10 =
    // -3.5003.
    EXPECT_DOUBLE_EQ(image.offsetY, (10.0 * 0.9998 + 3.0) * 0.5 - 10.0);
    // The 20-pixel image is taller than a text line, so it sets the line's natural height.
    EXPECT_DOUBLE_EQ(line.naturalHeight, 20.0);
    // Worked through: 7 + 10 - 9.998 = 7.002 pixels.
    EXPECT_DOUBLE_EQ(line.imageRaise, 14.0 * 0.5 + 10.0 - 10.0 * 0.9998);
    // The tag "[IMG=set#tall:Red]" is 18 characters from index 1, so "b" sits at 19.
    EXPECT_EQ(line.items[2].charIndex, 19);
    // An unknown image leaves all 18 characters of its tag as visible items.
    EXPECT_EQ(wrapper.paragraph(1).lines[0]->items.count(), 18);
}

TEST_F(TextWrapperTest, FallsBackToGlyph164AndRoundsOnlyTheLastAdvance) {
    // "\xC8" is code 200, beyond the images the stub font holds.
    setTexts({"a~b", std::string("a\xC8").c_str()});
    const CTextLine& line = *wrapper.paragraph(0).lines[0];
    ASSERT_EQ(line.items.count(), 3);
    EXPECT_EQ(line.items[1].image, regular.image(CFont::kFallbackGlyph));
    // The 7.5-pixel advance is 7 for the first glyph but 8 for the last one.
    EXPECT_DOUBLE_EQ(line.items[0].width, 7.0);
    EXPECT_DOUBLE_EQ(line.items[1].width, 9.0);
    EXPECT_DOUBLE_EQ(line.items[2].width, 8.0);
    // Code 200 lies beyond the font's images.
    const CTextLine& beyond = *wrapper.paragraph(1).lines[0];
    ASSERT_EQ(beyond.items.count(), 2);
    EXPECT_EQ(beyond.items[1].image, regular.image(CFont::kFallbackGlyph));
}

TEST_F(TextWrapperTest, ClearingTheListPrefixReenablesTheParagraph) {
    setTexts({"[N/A]Foo"});
    ASSERT_TRUE(wrapper.paragraph(0).disabled);
    // Dropping the prefix changes the paragraph, so the call reports a change and the paragraph is
    // enabled again.
    EXPECT_TRUE(wrapper.setParagraphText(0, CString("Foo")));
    EXPECT_FALSE(wrapper.paragraph(0).disabled);
    // The same text again reports no change, and an index past the last paragraph is refused the
    // same way.
    EXPECT_FALSE(wrapper.setParagraphText(0, CString("Foo")));
    EXPECT_FALSE(wrapper.setParagraphText(5, CString("x")));
}

TEST_F(TextWrapperTest, AlignsLinesFourWays) {
    wrapper.setTextWrapped(true);
    wrapper.marginLeft = 3.0;
    wrapper.marginRight = 5.0;
    // Each row is an alignment value with the first line's expected x and extra width per space.
    struct Row {
        int alignment;
        double firstX;
        double firstJustify;
    };
    // "ab cd ef" at width 40 (wrapping width 32): "ab cd" wraps before "ef"; first line width 36?
    // No: "ab cd" is 7+7+7+7+7 = 35 > 32, so the first line is "ab" (width 15), then "cd ef".
    const Row rows[] = {
        {0, (40.0 - 15.0) * 0.5, 0.0},
        {1, 3.0, 0.0},
        {2, 40.0 - 15.0 - 2.0 - 5.0, 0.0},
        {3, 3.0, 0.0},
    };
    // With a 32-pixel wrap width each word ends on its own line, so all four alignments see three
    // lines and a first line "ab" of width 15.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.alignment);
        wrapper.setTextAlignment(row.alignment);
        wrapper.setAvailableWidth(40.0);
        setTexts({"ab cd ef"});
        const CTextParagraph& p = wrapper.paragraph(0);
        // Alignment 0 centres across the full 40 pixels, 1 and 3 start at the left margin, and 3
        // adds nothing to the first line because "ab" holds no space.
        ASSERT_EQ(p.lines.count(), 3);
        EXPECT_DOUBLE_EQ(p.lines[0]->x, row.firstX);
        EXPECT_DOUBLE_EQ(p.lines[0]->justifyExtra, row.firstJustify);
    }
    // Justified: a wrapped line with spaces spreads the rest of the width over them; the last line
    // of the paragraph is not spread.
    wrapper.setTextAlignment(3);
    // A wider line, so the first line holds several words with spaces between them.
    wrapper.setAvailableWidth(60.0);
    setTexts({"a b c d e f g"});
    const CTextParagraph& p = wrapper.paragraph(0);
    ASSERT_GE(p.lines.count(), 2);
    const CTextLine& first = *p.lines[0];
    int spaces = 0;
    for (const CTextItem& item : first.items)
        spaces += item.isSpace ? 1 : 0;
    ASSERT_GT(spaces, 0);
    // The spread is the width left after both margins (3 + 5 = 8) and the line's own width,
    // divided over its spaces.
    EXPECT_DOUBLE_EQ(first.justifyExtra, (60.0 - 8.0 - first.width) / spaces);
    EXPECT_DOUBLE_EQ(p.lines[p.lines.count() - 1]->justifyExtra, 0.0);
}

TEST_F(TextWrapperTest, RewrapsOnlyChangedParagraphsAndFollowsRemovals) {
    setTexts({"one", "two", "three"});
    // The line pointer is kept to prove later that paragraph 0 was not laid out again.
    const CTextLine* firstLine = wrapper.paragraph(0).lines[0];
    wrapper.setParagraphText(2, CString("three changed"));
    wrapper.updateLayout();
    // The unchanged paragraph keeps the very same line object.
    EXPECT_EQ(wrapper.paragraph(0).lines[0], firstLine);
    EXPECT_EQ(wrapper.paragraph(2).lines[0]->items.count(), 13);

    // A pending rewrap follows its paragraph when one before it goes.
    wrapper.setParagraphText(2, CString("3"));
    wrapper.removeParagraph(0);
    wrapper.updateLayout();
    ASSERT_EQ(wrapper.paragraphCount(), 2);
    EXPECT_EQ(wrapper.paragraph(1).lines[0]->items.count(), 1);
    // The line's paragraph number is renumbered along with the move.
    EXPECT_EQ(wrapper.paragraph(1).lines[0]->paragraph, 1);
    // And when one is inserted before it.
    wrapper.setParagraphText(1, CString("33"));
    // Here the pending "33" moves up to index 2 because of the insertion.
    wrapper.insertParagraph(0, CString("new"));
    wrapper.updateLayout();
    EXPECT_EQ(wrapper.paragraph(2).lines[0]->items.count(), 2);
    EXPECT_EQ(wrapper.paragraph(0).lines[0]->items.count(), 3);

    // A scale change lays everything out again.
    host.scale = 2.0;
    // Only the scale changed, with no paragraph marked, yet the first advance grows to 7.5 * 2 =
    // 15.
    wrapper.updateLayout();
    EXPECT_DOUBLE_EQ(wrapper.paragraph(0).lines[0]->items[0].width, 15.0);
}

TEST_F(TextWrapperTest, MapsYToLines) {
    setTexts({"single"});
    // With one 13-pixel line a point far above still finds it, while a point below the line finds
    // nothing.
    ASSERT_NE(wrapper.findLineAtY(false, -50.0), nullptr);
    EXPECT_EQ(wrapper.findLineAtY(false, 13.5), nullptr);

    wrapper.setImageFinder(&findTestImage);
    // A paragraph holding only the HR image from the "is.button" set becomes a separator rule line
    // between two text paragraphs.
    setTexts({"a", "[IMG=is.button#HR:Action]", "c"});
    EXPECT_EQ(wrapper.findLineAtY(false, -1.0), nullptr);
    ASSERT_NE(wrapper.findLineAtY(false, 5.0), nullptr);
    EXPECT_EQ(wrapper.findLineAtY(false, 5.0)->paragraph, 0);
    // The separator line is as tall as its rule image and never hit without includeSeparator.
    const CTextLine& rule = *wrapper.paragraph(1).lines[0];
    // The rule line takes the 5-pixel height of its image and starts at x 0.
    EXPECT_DOUBLE_EQ(rule.height, 5.0);
    EXPECT_DOUBLE_EQ(rule.x, 0.0);
    ASSERT_EQ(rule.items.count(), 1);
    EXPECT_TRUE(rule.items[0].isRule);
    EXPECT_FALSE(rule.items[0].plain);
    // The text after ':' in the tag becomes the paragraph's first caption.
    EXPECT_EQ(lowBytes(wrapper.paragraph(1).captions[0]), "Action");
    // One pixel below the rule's top is inside the 5-pixel rule.
    const double sepY = rule.y + 1.0;
    EXPECT_EQ(wrapper.findLineAtY(false, sepY), nullptr);
    ASSERT_NE(wrapper.findLineAtY(true, sepY), nullptr);
    // A y below the rule reaches the third paragraph, and a y past all lines finds nothing.
    ASSERT_NE(wrapper.findLineAtY(false, 20.0), nullptr);
    EXPECT_EQ(wrapper.findLineAtY(false, 20.0)->paragraph, 2);
    EXPECT_EQ(wrapper.findLineAtY(false, 40.0), nullptr);
}

TEST_F(TextWrapperTest, CentresVerticallyEvenWhenTheTextIsTaller) {
    // Alignment 0 centres vertically; 39 pixels of text in 13 available give a negative offset.
    wrapper.setVerticalAlignment(0);
    wrapper.setAvailableHeight(13.0);
    setTexts({"a", "b", "c"});
    // (13 - 39) * 0.5 = -13: the text is centred even though it overflows.
    const double d = (13.0 - 39.0) * 0.5;
    EXPECT_DOUBLE_EQ(wrapper.paragraph(0).top, d);
    EXPECT_NEAR(wrapper.paragraph(1).lines[0]->y, 13.0 + d, 0.001);
    // lines() runs across paragraphs, so index 2 is the third paragraph's only line.
    EXPECT_NEAR(wrapper.lines()[2].y, 26.0 + d, 1e-9);
    // Top alignment stores a new height without relayout.
    wrapper.setVerticalAlignment(1);
    wrapper.updateLayout();
    wrapper.setAvailableHeight(100.0);
    // Because of that, storing a new height marks nothing for relayout.
    EXPECT_FALSE(wrapper.rewrapAll);
}

TEST_F(TextWrapperTest, LineHeightModifierGrowsLinesAndShiftsItems) {
    // At scale 2 the ascent is 20 and the descent 6, and a modifier of 1.0 adds 2 pixels to the
    // line.
    host.scale = 2.0;
    wrapper.setLineHeightModifier(1.0);
    setTexts({"a"});
    const CTextLine& line = *wrapper.paragraph(0).lines[0];
    // ceil(20 * 0.9998 + 6 + 2) = ceil(27.9996) = 28.
    EXPECT_DOUBLE_EQ(line.height, std::ceil(20.0 * 0.9998 + 6.0 + 2.0));
    // Half the 2 extra pixels go above the text: 1 + ceil(25.9996) - 6 = 21.
    EXPECT_DOUBLE_EQ(line.items[0].offsetY, 1.0 + std::ceil(20.0 * 0.9998 + 6.0) - 6.0);
}

TEST_F(TextWrapperTest, PlacesTheCursorByClickAndIndex) {
    setTexts({"abc", ""});
    // "b" spans 7 to 14 with its middle at 10.5; a click at 10 falls before the middle, so the
    // cursor goes before "b" at index 1.
    wrapper.mouseDown(false, 10.0, 5.0);   // right half of "b" (7 .. 14)? 10 < 7 + 3.5: before "b"
    EXPECT_EQ(wrapper.cursor.charIndex, 1);
    wrapper.mouseDown(false, 11.0, 5.0);   // right half of "b": after it
    EXPECT_EQ(wrapper.cursor.charIndex, 2);
    EXPECT_DOUBLE_EQ(wrapper.cursor.x, 14.0);
    // A click past the end of the line puts the cursor after the last character.
    wrapper.mouseDown(false, 150.0, 5.0);
    EXPECT_EQ(wrapper.cursor.charIndex, 3);
    // y 20 lies in the empty second paragraph's line at 13 to 26, so the cursor goes to its index
    // 0.
    wrapper.mouseDown(false, 150.0, 20.0);   // the empty paragraph
    EXPECT_EQ(wrapper.cursor.charIndex, 0);
    EXPECT_DOUBLE_EQ(wrapper.cursor.lineY, wrapper.paragraph(1).lines[0]->y);

    // Normalising crosses paragraph breaks.
    int p = 0, i = 5;
    wrapper.normalizePosition(p, i);
    EXPECT_EQ(p, 1);
    EXPECT_EQ(i, 0);
    // Going back, one step from the start of paragraph 1 reaches the end of "abc" (3) and the
    // second step index 2, so the paragraph break counts as one position.
    p = 1, i = -2;
    wrapper.normalizePosition(p, i);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(i, 2);

    // An index inside a tag snaps to the next item, or back with preferBefore.
    setTexts({"a[B]b"});
    CTextPosition at;
    // Without preferBefore the position snaps forward to "b" at 4; with it, back to "a" at 0.
    wrapper.setPositionFromIndex(0, 2, at, false, false, false);
    EXPECT_EQ(at.charIndex, 4);
    wrapper.setPositionFromIndex(0, 2, at, false, false, true);
    EXPECT_EQ(at.charIndex, 0);

    // In read-only mode a click no longer moves the cursor.
    wrapper.isReadOnly = true;
    placeCursor(0, 0);
    wrapper.mouseDown(false, 150.0, 5.0);
    EXPECT_EQ(wrapper.cursor.charIndex, 0);
}

// A double click selects the whole text, and the pointer's jitter while its button is still down
// keeps it so (typing then replaces all of it); the next plain press and drag selects again.
TEST_F(TextWrapperTest, ADoubleClickKeepsTheWholeTextSelectedWhileItsButtonIsHeld) {
    setTexts({"1.00 kHz"});
    // The second press with the flag set acts as the double click and selects all 8 characters.
    wrapper.mouseDown(false, 10.0, 5.0);
    wrapper.mouseDown(true, 10.0, 5.0);
    wrapper.mouseMove(true, 10.0, 5.0);   // a drag to the pressed point would select "1"
    EXPECT_EQ(wrapper.selectionAnchor.charIndex, 0);
    EXPECT_EQ(wrapper.selectionEnd.charIndex, 8);
    // Typing over the full selection replaces the whole text.
    type("2k");
    EXPECT_EQ(texts(), std::vector<std::string>{"2k"});

    // A plain press followed by a drag selects afresh, here the whole "2k".
    wrapper.mouseDown(false, 0.0, 5.0);
    wrapper.mouseMove(true, 150.0, 5.0);
    EXPECT_EQ(wrapper.selectionAnchor.charIndex, 0);
    EXPECT_EQ(wrapper.selectionEnd.charIndex, 2);
}

TEST_F(TextWrapperTest, SelectionRectanglesCoverOneOrThreeLines) {
    setTexts({"abcd", "efgh", "ijkl"});
    // Selects from index 1 to 3 within the first line.
    placeCursor(0, 1);
    CTextPosition end;
    wrapper.setPositionFromIndex(0, 3, end, false, false, false);
    wrapper.extendSelection(end);
    EXPECT_DOUBLE_EQ(wrapper.selectionRects[0].x, 7.0);
    // The rectangle runs from 7 to 21 plus one pixel; the unused second rectangle stays at width
    // 0.
    EXPECT_DOUBLE_EQ(wrapper.selectionRects[0].width, 21.0 - 7.0 + 1.0);
    EXPECT_DOUBLE_EQ(wrapper.selectionRects[1].width, 0.0);

    // The selection now spans three paragraphs, which take all three rectangles.
    wrapper.setPositionFromIndex(2, 2, end, false, false, false);
    wrapper.extendSelection(end);
    // The first rectangle runs from the start of the selection to the 200-pixel line end, the
    // middle one covers the whole second line, and the last ends one pixel after index 2 at 14.
    EXPECT_DOUBLE_EQ(wrapper.selectionRects[0].width, 200.0 - 7.0);
    EXPECT_NEAR(wrapper.selectionRects[1].y, 13.0, 0.01);
    EXPECT_DOUBLE_EQ(wrapper.selectionRects[1].width, 200.0);
    EXPECT_NEAR(wrapper.selectionRects[1].height, 13.0, 0.01);
    EXPECT_DOUBLE_EQ(wrapper.selectionRects[2].width, 14.0 + 1.0);
    // Paragraphs are joined with CR LF in the copied text.
    EXPECT_EQ(lowBytes(wrapper.selectionClipboardText()), "bcd\r\nefgh\r\nij");

    wrapper.isReadOnly = true;
    // Read-only mode drops the selection highlight.
    wrapper.updateSelectionRects();
    EXPECT_DOUBLE_EQ(wrapper.selectionRects[0].width, 0.0);
}

TEST_F(TextWrapperTest, HoversAndSelectsOnlyEnabledParagraphs) {
    wrapper.isParagraphHoverable = true;
    wrapper.isParagraphSelectable = true;
    setTexts({"a", "[N/A]b", "c"});
    // Hover follows the line under the pointer, but the disabled second paragraph and points
    // beyond the 200-pixel width clear it to -1.
    wrapper.mouseMove(false, 5.0, 5.0);
    EXPECT_EQ(wrapper.hoverParagraph, 0);
    wrapper.mouseMove(false, 5.0, 18.0);
    EXPECT_EQ(wrapper.hoverParagraph, -1);
    wrapper.mouseMove(false, 5.0, 30.0);
    EXPECT_EQ(wrapper.hoverParagraph, 2);
    wrapper.mouseMove(false, 201.0, 30.0);
    EXPECT_EQ(wrapper.hoverParagraph, -1);

    wrapper.selectParagraphAtY(0.0, 30.0);
    EXPECT_EQ(wrapper.selectedParagraph, 2);
    // A disabled paragraph cannot be selected; the previous selection stays.
    EXPECT_FALSE(wrapper.setSelectedParagraph(1));
    EXPECT_EQ(wrapper.selectedParagraph, 2);
    // -1 clears the selection and reports a change.
    EXPECT_TRUE(wrapper.setSelectedParagraph(-1));
    EXPECT_EQ(wrapper.selectedParagraph, -1);
    EXPECT_TRUE(wrapper.isParagraphDisabledAtY(0.0, 18.0));
}

TEST_F(TextWrapperTest, MovesTheCursorWithKeys) {
    setTexts({"ab cde fg", "hi jk"});
    struct Row {
        // Each row gives a start position, a key with its Ctrl flag and the paragraph and index
        // expected afterwards.
        int startP, startI;
        std::int32_t key;
        bool ctrl;
        int wantP, wantI;
    };
    const Row rows[] = {
        {0, 5, CTextWrapper::kKeyLeft, true, 0, 3},    // from a word's middle to after the space
        {0, 5, CTextWrapper::kKeyRight, true, 0, 6},   // before the next space
        {1, 0, CTextWrapper::kKeyLeft, true, 0, 7},    // into the previous paragraph
        {0, 5, CTextWrapper::kKeyLeft, false, 0, 4},
        {0, 9, CTextWrapper::kKeyRight, false, 1, 0},
        {0, 5, CTextWrapper::kKeyHome, false, 0, 0},
        {0, 5, CTextWrapper::kKeyEnd, false, 0, 9},
        {0, 2, CTextWrapper::kKeyEnd, true, 1, 5},
        {0, 2, CTextWrapper::kKeyDown, false, 1, 2},
        {0, 2, CTextWrapper::kKeyUp, false, 0, 0},    // first line: to its start
        {1, 2, CTextWrapper::kKeyDown, false, 1, 5},  // last line: to its end
    };
    // Each row starts from an empty selection, and a plain move must leave it empty.
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.key << " from " << row.startP << ":" << row.startI);
        placeCursor(row.startP, row.startI);
        press(row.key, row.ctrl);
        const CTextLine* line = wrapper.lineAtPosition(wrapper.cursor);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->paragraph, row.wantP);
        EXPECT_EQ(wrapper.cursor.charIndex, row.wantI);
        EXPECT_TRUE(wrapper.isSelectionEmpty());
    }
    // Shift extends the selection from the anchor; Down keeps the wanted x.
    placeCursor(0, 8);
    press(CTextWrapper::kKeyLeft, false, true);
    press(CTextWrapper::kKeyLeft, false, true);
    EXPECT_EQ(lowBytes(wrapper.selectionClipboardText()), " f");
    placeCursor(0, 8);
    // Index 8 is x 56, past the 35 pixels of "hi jk", so Down lands at its end (5), and Up then
    // returns to index 8 through the x it kept.
    press(CTextWrapper::kKeyDown);
    EXPECT_EQ(wrapper.cursor.charIndex, 5);
    press(CTextWrapper::kKeyUp);
    EXPECT_EQ(wrapper.cursor.charIndex, 8);
}

TEST_F(TextWrapperTest, EditsWithKeys) {
    setTexts({""});
    placeCursor(0, 0);
    type("ab cd");
    EXPECT_EQ(texts(), (std::vector<std::string>{"ab cd"}));
    // Backspace leaves "ab c", Left puts the cursor at 3, and Return splits there into "ab " and
    // "c".
    press(CTextWrapper::kKeyBackspace);
    press(CTextWrapper::kKeyLeft);
    press(CTextWrapper::kKeyReturn);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ab ", "c"}));
    EXPECT_EQ(wrapper.cursor.charIndex, 0);
    // Backspace at the start of a paragraph joins it to the one before, leaving the cursor at the
    // joint.
    press(CTextWrapper::kKeyBackspace);   // joins the paragraphs again
    EXPECT_EQ(texts(), (std::vector<std::string>{"ab c"}));
    EXPECT_EQ(wrapper.cursor.charIndex, 3);
    // Ctrl+Return inserts a raw line feed instead of a new paragraph, so one paragraph gets two
    // lines.
    press(CTextWrapper::kKeyReturn, true);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ab \nc"}));
    EXPECT_EQ(wrapper.paragraph(0).lines.count(), 2);
    // Tab inserts four spaces, moving the cursor from 4 to 8.
    press(CTextWrapper::kKeyTab);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ab \n    c"}));
    EXPECT_EQ(wrapper.cursor.charIndex, 8);
    // Ctrl+Home goes to the start of the text and Ctrl+Delete removes the word "ab".
    press(CTextWrapper::kKeyHome, true);
    press(CTextWrapper::kKeyDelete, true);
    EXPECT_EQ(texts(), (std::vector<std::string>{" \n    c"}));
    press(CTextWrapper::kKeySelectAll);
    type("z");
    EXPECT_EQ(texts(), (std::vector<std::string>{"z"}));
    // Escape both ends editing and sets escapePressed.
    bool endEdit = false;
    wrapper.keyPress(CTextWrapper::kKeyEscape, false, false, endEdit);
    EXPECT_TRUE(endEdit);
    EXPECT_TRUE(wrapper.escapePressed);

    // With new paragraphs forbidden, Return ends editing instead of splitting.
    wrapper.allowNewParagraphs = false;
    wrapper.keyPress(CTextWrapper::kKeyReturn, false, false, endEdit);
    EXPECT_TRUE(endEdit);
    EXPECT_EQ(wrapper.paragraphCount(), 1);
}

TEST_F(TextWrapperTest, LimitsAndFiltersTypedAndPastedText) {
    wrapper.maxParagraphLength = 5;
    setTexts({"abcd"});
    placeCursor(0, 4);
    // With a limit of 5 only "x" of the pasted "xyz" fits after "abcd", and a typed character is
    // dropped.
    wrapper.pasteClipboardText(CString("xyz"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"abcdx"}));
    type("q");
    EXPECT_EQ(texts(), (std::vector<std::string>{"abcdx"}));

    wrapper.maxParagraphLength = 0;
    // Only digits and '.' pass: typing "1a.5" gives "1.5", and the pasted "2\n3x" adds "23", its
    // line feed filtered too, so no paragraph is made.
    wrapper.setAcceptChars(CString("0123456789."));
    setTexts({""});
    placeCursor(0, 0);
    type("1a.5");
    wrapper.pasteClipboardText(CString("2\n3x"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"1.523"}));
}

TEST_F(TextWrapperTest, ReadOnlyIgnoresKeysAndUnplacedCursorsEditNothing) {
    setTexts({"1.00 kHz"});
    // The cursor was never placed: typing must not land in front of the single line.
    type("2");
    EXPECT_EQ(texts(), (std::vector<std::string>{"1.00 kHz"}));
    // In read-only mode neither typing nor Backspace changes the text.
    wrapper.isReadOnly = true;
    placeCursor(0, 0);
    type("2");
    press(CTextWrapper::kKeyBackspace);
    EXPECT_EQ(texts(), (std::vector<std::string>{"1.00 kHz"}));
    // A paste into a read-only text replaces it whole.
    wrapper.replaceWithClipboardText(CString("2.5 kHz"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"2.5 kHz"}));
    EXPECT_EQ(wrapper.cursor.charIndex, 7);
}

TEST_F(TextWrapperTest, UndoAndRedoWalkTheSnapshots) {
    setTexts({""});
    placeCursor(0, 0);
    type("ab cd ef");   // snapshots before each space: "ab", "ab cd"
    // There is no snapshot of the empty start, so a third undo stays at "ab".
    press(CTextWrapper::kKeyUndo);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ab cd"}));
    press(CTextWrapper::kKeyUndo);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ab"}));
    press(CTextWrapper::kKeyUndo);   // nothing older
    EXPECT_EQ(texts(), (std::vector<std::string>{"ab"}));
    press(CTextWrapper::kKeyRedo);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ab cd"}));
    press(CTextWrapper::kKeyRedo);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ab cd ef"}));
    // Redo reaches the live text "ab cd ef" and stops there.
    press(CTextWrapper::kKeyRedo);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ab cd ef"}));
    EXPECT_EQ(wrapper.cursor.charIndex, 8);
    press(CTextWrapper::kKeyUndo);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ab cd"}));
    // A new edit drops the redo entries.
    type("!");
    press(CTextWrapper::kKeyBackspace);
    press(CTextWrapper::kKeyRedo);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ab cd"}));
}

TEST_F(TextWrapperTest, UndoRestoresListPrefixesAndKeepsAtMostAHundredSnapshots) {
    setTexts({"[N/A]off", "on"});
    placeCursor(1, 2);
    // Deleting "n" makes a snapshot of both paragraphs' source texts.
    press(CTextWrapper::kKeyBackspace);
    EXPECT_EQ(texts(), (std::vector<std::string>{"off", "o"}));
    // Undo brings back the "[N/A]" prefix as well, so paragraph 0 is disabled again.
    press(CTextWrapper::kKeyUndo);
    EXPECT_TRUE(wrapper.paragraph(0).disabled);
    EXPECT_EQ(texts(), (std::vector<std::string>{"off", "on"}));

    setTexts({""});
    placeCursor(0, 0);
    // 150 spaces each make a snapshot, more than the stack may hold.
    for (int i = 0; i < 150; ++i)
        type(" ");
    EXPECT_LE(wrapper.undoStack.count(), CTextWrapper::kMaxUndoStates);
    int undone = 0;
    // Undo is pressed more times than snapshots exist; only the presses that move undoPosition
    // count.
    for (int i = 0; i < 200; ++i) {
        const int before = wrapper.undoPosition;
        press(CTextWrapper::kKeyUndo);
        undone += wrapper.undoPosition != before ? 1 : 0;
    }
    // One fewer than the cap is reachable, so that many spaces are removed from 150.
    EXPECT_EQ(undone, CTextWrapper::kMaxUndoStates - 1);
    EXPECT_EQ(wrapper.paragraph(0).text.length(), 150 - (CTextWrapper::kMaxUndoStates - 1));
}

// Clipboard texts both ways: a selection copied from paragraphs, and the same clipboard text
// pasted into an empty text.
TEST_F(TextWrapperTest, ConvertsClipboardTextsBothWays) {
    struct Row {
        std::vector<const char*> paragraphs;
        int p1, i1, p2, i2;
        const char* clipboard;
        bool pastesBack;   // pasting the clipboard text gives the copied range again
    };
    // Within one paragraph a line feed is copied as is, but across paragraphs it becomes [BR];
    // paragraphs are joined by CR LF and tags are kept as written.
    const Row rows[] = {
        {{"hello world"}, 0, 6, 0, 11, "world", true},
        {{"a\nb"}, 0, 0, 0, 3, "a\nb", false},   // one paragraph: the raw line feed
        {{"ab", "c\nd", "ef"}, 0, 1, 2, 1, "b\r\nc[BR]d\r\ne", true},
        {{"x", "y"}, 0, 0, 1, 1, "x\r\ny", true},
        {{"x[B]y", "z"}, 0, 0, 1, 1, "x[B]y\r\nz", true},
        {{"same"}, 0, 2, 0, 2, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.clipboard);
        wrapper.clearParagraphs();
        for (const char* t : row.paragraphs)
            wrapper.addParagraph(CString(t));
        // Anchor, end and cursor are set directly to select the row's range without key presses.
        wrapper.setPositionFromIndex(row.p1, row.i1, wrapper.selectionAnchor, false, false, false);
        wrapper.setPositionFromIndex(row.p2, row.i2, wrapper.selectionEnd, false, false, false);
        wrapper.setPositionFromIndex(row.p2, row.i2, wrapper.cursor, false, false, false);
        host.clipboard = CString("untouched");
        wrapper.copyText();
        // An empty selection copies nothing and leaves the seeded clipboard text in place.
        EXPECT_EQ(lowBytes(host.clipboard), *row.clipboard ? row.clipboard : "untouched");

        setTexts({""});
        placeCursor(0, 0);
        host.clipboard = CString(row.clipboard);
        wrapper.pasteText();
        if (row.pastesBack) {
            std::vector<std::string> expected;
            std::string piece;
            const std::string raw(row.clipboard);
            // Builds the expected paragraphs by splitting at CR LF and turning [BR] back into a
            // line feed.
            for (size_t k = 0; k <= raw.size(); ++k) {
                if (k == raw.size() || raw.compare(k, 2, "\r\n") == 0) {
                    size_t at;
                    while ((at = piece.find("[BR]")) != std::string::npos)
                        piece.replace(at, 4, "\n");
                    expected.push_back(piece);
                    piece.clear();
                    // Skips the LF of the pair; at the end of the string it pushes k past the
                    // size, ending the loop.
                    ++k;
                } else {
                    piece += raw[k];
                }
            }
            EXPECT_EQ(texts(), expected);
        }
    }
    // CR LF and LF line ends alike; empty lines are skipped.
    setTexts({""});
    placeCursor(0, 0);
    // Both CR LF and LF end a line, and the empty lines between them make no paragraphs.
    wrapper.pasteClipboardText(CString("x\r\n\r\ny\n\nz"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"x", "y", "z"}));
}

TEST_F(TextWrapperTest, ReportsRepaintsToItsView) {
    setTexts({"ab", "cd"});
    wrapper.isParagraphSelectable = true;
    host.rects.clear();
    // Selecting paragraph 1 reports two rectangles.
    ASSERT_TRUE(wrapper.setSelectedParagraph(1));
    ASSERT_EQ(host.rects.size(), 2u);
    // The second one covers paragraph 1: 4 pixels beyond each side of the 200-pixel width, from
    // its line's y of 13 and one pixel taller than the 13-pixel line.
    EXPECT_DOUBLE_EQ(host.rects[1].x, -4.0);
    EXPECT_DOUBLE_EQ(host.rects[1].y, 13.0);
    EXPECT_DOUBLE_EQ(host.rects[1].width, 208.0);
    EXPECT_DOUBLE_EQ(host.rects[1].height, 14.0);

    // Only a real change of the active paragraph asks the host for a new layout.
    wrapper.setActiveParagraph(1);
    EXPECT_EQ(host.layoutRequests, 1);
    wrapper.setActiveParagraph(1);
    EXPECT_EQ(host.layoutRequests, 1);

    wrapper.showCursor(false, false);
    placeCursor(0, 1);
    host.rects.clear();
    // The tick right after showing leaves the cursor visible; the next one hides it and repaints
    // the 2-pixel cursor at x 7.
    wrapper.blinkCursor();   // the first tick after showing only clears the skip
    EXPECT_TRUE(wrapper.cursorVisible);
    wrapper.blinkCursor();
    EXPECT_FALSE(wrapper.cursorVisible);
    ASSERT_EQ(host.rects.size(), 1u);
    EXPECT_DOUBLE_EQ(host.rects[0].x, 7.0);
    EXPECT_DOUBLE_EQ(host.rects[0].width, 2.0);
}

TEST_F(TextWrapperTest, ShowsPasswordsMaskedAndTheActivePrefix) {
    wrapper.isPassword = true;
    wrapper.activeParagraphPrefix = CString("[B]>");
    // As a password the "[B]" tag is masked like text, giving four '*' items instead of one.
    setTexts({"a[B]"});
    EXPECT_EQ(wrapper.paragraph(0).lines[0]->items.count(), 4);
    EXPECT_EQ(wrapper.paragraph(0).lines[0]->items[1].image, regular.image('*'));
    wrapper.isPassword = false;
    // The active paragraph is shown with the prefix "[B]>", so a bold '>' comes before "a".
    wrapper.setActiveParagraph(0);
    wrapper.updateLayout();
    const CTextLine& line = *wrapper.paragraph(0).lines[0];
    ASSERT_EQ(line.items.count(), 2);
    EXPECT_EQ(line.items[0].image, bold.image('>'));
}

TEST_F(TextWrapperTest, FollowsFontChangesAfterALayout) {
    setTexts({"ab"});
    // A font set after a layout is used on the next updateLayout without any paragraph changing.
    wrapper.setFont(CFontObject::kRegular, &bold);
    wrapper.updateLayout();
    EXPECT_EQ(wrapper.paragraph(0).lines[0]->items[0].image, bold.image('a'));
    // Without a regular font the changed paragraph lays out with no items.
    wrapper.setFont(CFontObject::kRegular, nullptr);
    wrapper.setParagraphText(0, CString("cd"));
    wrapper.updateLayout();
    EXPECT_EQ(wrapper.paragraph(0).lines[0]->items.count(), 0);
}

TEST_F(TextWrapperTest, RejectsAMissingFontObject) {
    // The returned error belongs to the caller, and the fonts stay as they were.
    CError* error = wrapper.setFontObject(nullptr);
    ASSERT_NE(error, nullptr);
    delete error;
    EXPECT_EQ(wrapper.fonts[CFontObject::kRegular], &regular);
}

} // namespace
