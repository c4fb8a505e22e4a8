/*
 * Checks that a text manifest plus SVG art packs into a CImageSet, and that font faces pack into a
 * CFont of glyph images. Each image-set test writes its art and manifest into a temporary folder,
 * calls packImageSet, and reads the pixels of the packed layers back through pixelOf. Grey layers
 * hold two bytes per pixel (tone, alpha) and colour layers four (blue, green, red, alpha). The
 * font tests pack the same faces twice with different options and compare the two fonts glyph by
 * glyph.
 */
#include "FontPacker.h"
#include "ImageSetPacker.h"

#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace tal {
namespace {

// The stream is a temporary, so it is closed and flushed at the end of this statement, before any
// packer reads the file.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Rows are taken as width times channels bytes with no padding. In an 8-wide two-channel layer,
// (6, 2) starts at byte (2 * 8 + 6) * 2 = 44. The size_t casts keep the product out of int
// arithmetic.
const std::uint8_t* pixelOf(const CImageLayer& layer, int x, int y) {
    return layer.block() + (std::size_t(y) * std::size_t(layer.width()) + std::size_t(x)) * std::size_t(layer.channels());
}

TEST(ImageSetPacker, GreyArtKeepsToneAndAlphaAndColourArtItsChannels) {
    test::TempFolder folder;
    // Left half: white at half opacity; right half: opaque mid grey. A red square for colour.
    writeText(folder.file("grey.svg"),
              "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='2' viewBox='0 0 4 2'>"
              "<rect id='a' x='0' y='0' width='2' height='2' fill='#ffffff' fill-opacity='0.5'/>"
              "<rect id='b' x='2' y='0' width='2' height='2' fill='#808080'/></svg>");
    writeText(folder.file("red.svg"), "<svg xmlns='http://www.w3.org/2000/svg' width='2' height='2' viewBox='0 0 2 2'>"
                                      "<rect width='2' height='2' fill='#ff0000'/></svg>");
    // At scale 2 the 4 x 2 drawing becomes an 8 x 4 layer. "grey.svg#b" takes only the element
    // with id b, and the third image draws its layer instead of reading art.
    writeText(folder.file("set.set"), "# test\nscale 2\nrange \"\" 3 4\nrange Red 4 4\n"
                                      "image 3 4 2\nlayer 0 svg grey.svg grey\nlayer 1 svg grey.svg#b grey\n"
                                      "image 4 2 2\nlayer 2 svg red.svg colour\n"
                                      "image 5 8 2\nlayer 0 draw rule\n");
    CImageSet set;
    std::string error;
    ASSERT_TRUE(delmaro_tool::packImageSet(folder.file("set.set"), set, error)) << error;
    EXPECT_EQ(set.getRangeIndex(CString("")), 3);
    EXPECT_EQ(set.getRangeIndex(CString("Red")), 4);
    // Images sit at indices 3 to 5, so the count is the highest index plus one, as indices 10 to
    // 12 give 13 in the next test.
    ASSERT_EQ(set.imageCount(), 6);

    const CImage& grey = *set.image(3);
    ASSERT_EQ(grey.layerCount(), 2);
    const CImageLayer& both = *grey.layer(0);
    EXPECT_EQ(both.width(), 8);
    EXPECT_EQ(both.height(), 4);
    EXPECT_EQ(both.scale(), 2.0);
    EXPECT_EQ(both.channels(), 2);
    // (1, 1) falls in the left half. Its tone stays 255 while alpha is about 0.5 * 255 = 128, so
    // the tone is not scaled by the opacity.
    EXPECT_EQ(pixelOf(both, 1, 1)[0], 255);   // white stays the full tone at any opacity
    EXPECT_NEAR(pixelOf(both, 1, 1)[1], 128, 1);
    // (6, 2) falls in the right half: tone 0x80 = 128, fully opaque.
    EXPECT_NEAR(pixelOf(both, 6, 2)[0], 128, 1);
    EXPECT_EQ(pixelOf(both, 6, 2)[1], 255);
    const CImageLayer& onlyB = *grey.layer(1);   // the element "b" alone
    EXPECT_EQ(onlyB.colorIndex(), 1);
    // Element a is left out, so the left half has no alpha at all.
    EXPECT_EQ(pixelOf(onlyB, 1, 1)[1], 0);
    EXPECT_EQ(pixelOf(onlyB, 6, 2)[1], 255);

    const CImageLayer& red = *set.image(4)->layer(0);
    EXPECT_EQ(red.channels(), 4);
    EXPECT_EQ(red.colorIndex(), 2);
    const std::uint8_t* p = pixelOf(red, 1, 1);
    // The bytes run blue, green, red, alpha, so pure red reads 0 at byte 0 and 255 at byte 2.
    EXPECT_EQ(p[0], 0);     // blue
    EXPECT_EQ(p[2], 255);   // red
    EXPECT_EQ(p[3], 255);

    // The rule: opaque across the middle, fading to nothing at both ends.
    const CImageLayer& rule = *set.image(5)->layer(0);
    // The rule layer is 16 pixels wide. Column 8 is its middle, and columns 0 and 15 mirror each
    // other.
    EXPECT_EQ(pixelOf(rule, 8, 1)[1], 255);
    EXPECT_LT(pixelOf(rule, 0, 1)[1], 64);
    EXPECT_LT(pixelOf(rule, 0, 1)[1], pixelOf(rule, 2, 1)[1]);
    EXPECT_LT(pixelOf(rule, 2, 1)[1], pixelOf(rule, 8, 1)[1]);
    EXPECT_EQ(pixelOf(rule, 15, 1)[1], pixelOf(rule, 0, 1)[1]);
}

TEST(ImageSetPacker, ImageRunsTurnTheirArtInEvenSteps) {
    test::TempFolder folder;
    // A pointer from the centre of an 8 x 8 frame straight up.
    writeText(folder.file("pointer.svg"), "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8' viewBox='0 0 8 8'>"
                                          "<rect x='3' y='0' width='2' height='4' fill='#ffffff'/></svg>");
    // "images 10 12 8 8" makes three 8 x 8 images. "turn 0 180 4 4" turns the art about (4, 4)
    // from 0 to 180 degrees in even steps: 0, 90 and 180.
    writeText(folder.file("set.set"), "scale 1\nrange Pointer 10 12\nimages 10 12 8 8\n"
                                      "layer 1 svg pointer.svg grey turn 0 180 4 4\n");
    CImageSet set;
    std::string error;
    ASSERT_TRUE(delmaro_tool::packImageSet(folder.file("set.set"), set, error)) << error;
    ASSERT_EQ(set.imageCount(), 13);
    // (column, row) of a pixel on the pointer and of one off it, per image: up, right, down.
    const int on[3][2] = {{4, 1}, {6, 4}, {4, 6}};
    const int off[3][2] = {{4, 6}, {1, 4}, {4, 1}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(set.image(10 + i), nullptr);
        ASSERT_EQ(set.image(10 + i)->layerCount(), 1);
        const CImageLayer& layer = *set.image(10 + i)->layer(0);
        EXPECT_EQ(layer.colorIndex(), 1);
        EXPECT_EQ(pixelOf(layer, on[i][0], on[i][1])[1], 255);
        EXPECT_EQ(pixelOf(layer, off[i][0], off[i][1])[1], 0);
    }
}

TEST(ImageSetPacker, WedgesKeepTheArtFromTheStartToAnEndThatRunsOverTheImages) {
    test::TempFolder folder;
    // A filled 16 x 16 square; the wedge about its centre keeps 0, 90 and 180 degrees clockwise from up.
    writeText(folder.file("square.svg"), "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>"
                                         "<rect width='16' height='16' fill='#ffffff'/></svg>");
    // The table below shows the kept wedge widening over images 0 to 2: nothing, then the
    // top-right quadrant, then the right half.
    writeText(folder.file("set.set"), "scale 1\nimages 0 2 16 16\nlayer 0 svg square.svg grey wedge 0 0 180 8 8\n");
    CImageSet set;
    std::string error;
    ASSERT_TRUE(delmaro_tool::packImageSet(folder.file("set.set"), set, error)) << error;
    // Alpha at (column, row): top right, bottom right, bottom left, top left quadrants.
    const int probes[4][2] = {{12, 3}, {12, 12}, {3, 12}, {3, 3}};
    // Rows are images 0 to 2 and columns are the four probes. 255 marks a quadrant kept opaque,
    // and 0 marks one cut away.
    const int expected[3][4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {255, 255, 0, 0}};
    for (int i = 0; i < 3; ++i)
        for (int q = 0; q < 4; ++q)
            EXPECT_EQ(pixelOf(*set.image(i)->layer(0), probes[q][0], probes[q][1])[1], expected[i][q]) << i << " " << q;
}

TEST(ImageSetPacker, PiecesAreCutFromTheArtAtItsOwnSize) {
    test::TempFolder folder;
    // A 6 x 6 drawing: opaque white at the left two columns, mid grey at the right two.
    writeText(folder.file("frame.svg"), "<svg xmlns='http://www.w3.org/2000/svg' width='6' height='6' viewBox='0 0 6 6'>"
                                        "<rect x='0' y='0' width='2' height='6' fill='#ffffff'/>"
                                        "<rect x='4' y='0' width='2' height='6' fill='#808080'/></svg>");
    // Each piece is cut from the 6 x 6 drawing at the given art offset, at the image's own size.
    // At "2 0" the piece covers the empty middle columns 2 to 4, and at "4 3" it covers the grey
    // strip.
    writeText(folder.file("set.set"), "scale 2\nimage 0 2 6\nlayer 0 svg frame.svg grey at 0 0\n"
                                      "image 1 2 6\nlayer 0 svg frame.svg grey at 2 0\n"
                                      "image 2 2 2\nlayer 0 svg frame.svg grey at 4 3\n");
    CImageSet set;
    std::string error;
    ASSERT_TRUE(delmaro_tool::packImageSet(folder.file("set.set"), set, error)) << error;
    const CImageLayer& left = *set.image(0)->layer(0);
    const CImageLayer& middle = *set.image(1)->layer(0);
    const CImageLayer& right = *set.image(2)->layer(0);
    ASSERT_EQ(left.width(), 4);
    ASSERT_EQ(right.height(), 4);
    // Only the first 4 x 4 pixels are compared, the size of the smallest layer, the 2 x 2 image at
    // scale 2.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(pixelOf(left, x, y)[0], 255);
            EXPECT_EQ(pixelOf(left, x, y)[1], 255);
            EXPECT_EQ(pixelOf(middle, x, y)[1], 0);
            EXPECT_NEAR(pixelOf(right, x, y)[0], 128, 1);
            EXPECT_EQ(pixelOf(right, x, y)[1], 255);
        }
}

TEST(ImageSetPacker, ErrorsNameTheLine) {
    test::TempFolder folder;
    // Each row pairs a manifest with a part of its message. ":N:" is the manifest line at fault. A
    // reversed range ("images 5 4") and a turn on a drawn layer both count as errors.
    const std::pair<const char*, const char*> cases[] = {
        {"image 1 4 4\nlayer 0 svg missing.svg grey\n", ":2: cannot read"},
        {"layer 0 draw rule\n", ":1: a layer needs an image before it"},
        {"image 1 4 4\nlayer 0 svg x.svg sepia\n", ":2: expected"},
        {"image 70000 4 4\n", ":1: image index out of range"},
        {"range A 1\n", ":1: not understood"},
        {"scale -1\n", ":1: the scale must be positive"},
        {"images 5 4 8 8\n", ":1: not understood"},
        {"images 1 2 8 8\nlayer 0 draw rule turn 0 90 4 4\n", ":2: expected"},
    };
    for (const auto& [manifest, expected] : cases) {
        // Each case overwrites the same file, so no earlier manifest is still read.
        writeText(folder.file("bad.set"), manifest);
        CImageSet set;
        std::string error;
        EXPECT_FALSE(delmaro_tool::packImageSet(folder.file("bad.set"), set, error)) << manifest;
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}

// Art that is a folder, a FIFO or no drawing fails the pack at once, in one line that names the
// manifest's line and the file.
TEST(ImageSetPacker, ArtThatIsNoFileOrNoDrawingFailsInOneLine) {
    test::TempFolder folder;
    std::filesystem::create_directory(folder.file("folder.svg"));
    // The expected message names the manifest line and the full art path, then ": " and a reason,
    // and holds no newline.
    ASSERT_EQ(mkfifo(folder.file("fifo.svg").c_str(), 0600), 0);
    writeText(folder.file("broken.svg"), "<svg");
    for (const std::string art : {"folder.svg", "fifo.svg", "broken.svg"}) {
        writeText(folder.file("bad.set"), "image 1 4 4\nlayer 0 svg " + art + " grey\n");
        CImageSet set;
        std::string error;
        EXPECT_FALSE(delmaro_tool::packImageSet(folder.file("bad.set"), set, error)) << art;
        EXPECT_NE(error.find(":2: cannot read '" + folder.file(art) + "': "), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(FontPacker, GlyphsGetFractionalAdvancesTrackingAndRaise) {
    delmaro_tool::FontPackOptions options;
    options.faces = {"/usr/share/fonts/opentype/inter/Inter-Regular.otf",
                     "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    options.size = 12.0;
    CFont plain;
    std::string error;
    ASSERT_TRUE(delmaro_tool::packFont(options, plain, error)) << error;
    // The checks below show glyphs packed at scale 2. Tracking 0.25 adds 0.5 pixel to each
    // advance, and raise 3 moves offsetY up by 6 pixels.
    options.tracking = 0.25;
    options.raise = 3.0;
    CFont moved;
    ASSERT_TRUE(delmaro_tool::packFont(options, moved, error)) << error;

    int fractional = 0;
    for (const int code : delmaro_tool::fontCharacterCodes()) {
        const CImage* a = plain.image(code);
        const CImage* b = moved.image(code);
        // Both fonts come from the same faces, so a glyph missing from one must be missing from
        // the other.
        ASSERT_EQ(a == nullptr, b == nullptr) << code;
        if (a == nullptr)
            continue;
        const CImageLayer& la = *a->layer(0);
        const CImageLayer& lb = *b->layer(0);
        // An advance times 64 is a whole number, so advances are kept to multiples of 1/64, such
        // as 417/64 = 6.515625.
        EXPECT_EQ(la.advance() * 64.0, std::floor(la.advance() * 64.0)) << code;   // kept to 1/64 pixel
        fractional += la.advance() != std::floor(la.advance()) ? 1 : 0;
        EXPECT_EQ(lb.advance(), la.advance() + 0.5) << code;   // tracking at scale 2
        EXPECT_EQ(lb.offsetY(), la.offsetY() - 6) << code;     // raised by 3 pixels at scale 2
        EXPECT_EQ(lb.width(), la.width()) << code;
    }
    // More than 50 glyphs have advances that are not whole pixels, so rounding every advance to
    // whole pixels fails this test.
    EXPECT_GT(fractional, 50);
    ASSERT_NE(plain.image(CFont::kFallbackGlyph), nullptr);
    // Metrics from the face, to 1/8 pixel.
    EXPECT_GT(plain.ascent(), 10.0);
    // The ascent is likewise a multiple of 1/8 pixel.
    EXPECT_EQ(plain.ascent() * 8.0, std::floor(plain.ascent() * 8.0));
}

TEST(FontPacker, MissingFaceOrBadSizeFails) {
    delmaro_tool::FontPackOptions options;
    options.faces = {"/nonexistent/face.otf"};
    CFont font;
    std::string error;
    EXPECT_FALSE(delmaro_tool::packFont(options, font, error));
    // The message must name the face that could not be read.
    EXPECT_NE(error.find("/nonexistent/face.otf"), std::string::npos);
    options.faces = {"/usr/share/fonts/opentype/inter/Inter-Regular.otf"};
    // The face now exists, so only the zero size can make this pack fail.
    options.size = 0.0;
    EXPECT_FALSE(delmaro_tool::packFont(options, font, error));
}

} // namespace
} // namespace tal
