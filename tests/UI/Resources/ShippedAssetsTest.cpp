// The shipped fonts and image sets as the build packs them: they read and write back byte for byte,
// hold what the editor relies on, and their specimen sheets match the reference images.
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/Log.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CLinearBitmap.h"
#include "SpecimenSheet.h"
#include "support/ReferenceImage.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tal {
namespace {

// The ten font names the font tests loop over; fontPath turns each into a .fnt file, so a name
// added here is covered by every font test at once.
const char* const kFonts[] = {"base",  "base-bold", "base-super", "micro",   "micro-sm",
                              "micro-sm2", "small", "title",      "compact", "compact-super"};
// Image set names, turned into .is files by setPath; the round-trip and specimen tests loop over
// this list.
const char* const kSets[] = {"button", "knob4", "csurface", "scroller", "frame", "shadow"};

// Paths are plain concatenations, so a name must be given without its extension.
std::string fontPath(const std::string& name) { return std::string(TAL_ASSET_DIR) + "/Gfx/Fonts/" + name + ".fnt"; }
std::string setPath(const std::string& name) { return std::string(TAL_ASSET_DIR) + "/Gfx/Imagesets/" + name + ".is"; }

// Each char of the file is converted to uint8_t, so bytes above 127 keep their values modulo 256
// and compare equal to what saveToBuffer writes.
std::vector<std::uint8_t> assetBytes(const std::string& path) {
    const std::string bytes = tal::test::readWholeFile(path);
    return {bytes.begin(), bytes.end()};
}

// Returns the object even when loading failed: the failure is a non-fatal expectation carrying the
// path and the error text, so callers go on with a possibly partly filled object. Set needs a
// default constructor and a load taking a CString that returns a CError pointer owned by the
// caller.
template <class Set>
std::unique_ptr<Set> loaded(const std::string& path) {
    auto set = std::make_unique<Set>();
    CError* err = set->load(CString(path.c_str()));
    EXPECT_EQ(err, nullptr) << path << ": " << joinErrorLines(err).narrowed().chars8();
    // The error is owned here and deleted once its text has been reported; when loading succeeded
    // err is null and the delete does nothing.
    delete err;
    return set;
}

// Fonts are passed here too, so CFont must bind to a const CImageSet reference; both are checked
// through the same saveToBuffer.
void expectWritesBack(const CImageSet& set, const std::string& path) {
    CByteBuffer written;
    // ASSERT inside a void helper returns only from the helper, so the caller's loop still goes on
    // to the next asset.
    ASSERT_EQ(set.saveToBuffer(written), nullptr);
    const std::vector<std::uint8_t> bytes = assetBytes(path);
    // Without this check an asset read as empty could match an empty save and pass.
    ASSERT_FALSE(bytes.empty()) << path;
    EXPECT_EQ(std::vector<std::uint8_t>(written.data(), written.data() + written.size()), bytes) << path;
}

// Loads each shipped font and set, saves it to memory and expects the exact bytes of the file it
// came from.
TEST(ShippedAssets, EverySetAndFontWritesBackByteForByte) {
    for (const char* name : kFonts)
        expectWritesBack(*loaded<CFont>(fontPath(name)), fontPath(name));
    for (const char* name : kSets)
        expectWritesBack(*loaded<CImageSet>(setPath(name)), setPath(name));
}

// Per font: ascent above a positive descent, glyphs for printable ASCII 32 to 126 and four further
// codes, and every present glyph a single one-channel layer at scale 2 with a positive advance.
TEST(ShippedAssets, FontsHoldTheirGlyphsAsCoverageLayersAtScaleTwo) {
    for (const char* name : kFonts) {
        // Tags every failure inside the loop with the font name.
        SCOPED_TRACE(name);
        const auto font = loaded<CFont>(fontPath(name));
        EXPECT_GT(font->ascent(), font->descent());
        EXPECT_GT(font->descent(), 0.0);
        for (int code = 32; code <= 126; ++code)
            ASSERT_NE(font->image(code), nullptr) << code;
        for (const int code : {CFont::kFallbackGlyph, 228, 8364, 8710})
            ASSERT_NE(font->image(code), nullptr) << code;
        // Codes without a glyph return null and are skipped; imageCount bounds the scan.
        for (std::int32_t code = 0; code < font->imageCount(); ++code) {
            const CImage* glyph = font->image(code);
            if (glyph == nullptr)
                continue;
            ASSERT_EQ(glyph->layerCount(), 1) << code;
            const CImageLayer& layer = *glyph->layer(0);
            EXPECT_EQ(layer.channels(), 1) << code;
            EXPECT_EQ(layer.scale(), 2.0) << code;
            EXPECT_GT(layer.advance(), 0.0) << code;
            // Glyphs stand on the baseline: nothing reaches further below it than the descent allows.
            EXPECT_LE((layer.offsetY() + layer.height()) * layer.inverseScale(), font->descent() + 1.0) << code;
        }
        // Letters are drawn: "H" covers some pixels fully.
        const CImageLayer& h = *font->image('H')->layer(0);
        // Counts fully covered pixels (value 255) in the coverage block of H; requiring more than
        // the layer height means more than one solid pixel per row on average, which a blank or
        // faint glyph fails.
        int full = 0;
        for (std::int32_t i = 0; i < h.blockSize(); ++i)
            full += h.block()[i] == 255 ? 1 : 0;
        EXPECT_GT(full, h.height());
    }
}

// Exact equality is sound here because every expected value is a binary fraction: quarters for
// base, eighths such as 16.625 for title.
TEST(ShippedAssets, BaseAndTitleKeepTheirFixedMetrics) {
    const auto base = loaded<CFont>(fontPath("base"));
    EXPECT_EQ(std::vector<double>(base->metrics(), base->metrics() + 4), (std::vector<double>{14.5, 3.25, 3.0, 10.5}));
    // With inverseScale 0.5 a glyph stored at scale 2 maps its pixels back to font units, in which
    // the advance of A is 19.75.
    EXPECT_EQ(base->image('A')->layer(0)->advance(), 19.75);
    EXPECT_EQ(base->image('A')->layer(0)->inverseScale(), 0.5);
    const auto title = loaded<CFont>(fontPath("title"));
    EXPECT_EQ(std::vector<double>(title->metrics(), title->metrics() + 4),
              (std::vector<double>{16.625, 4.75, 3.5, 12.5}));
}

TEST(ShippedAssets, ButtonSetHasItsNamedRanges) {
    const auto set = loaded<CImageSet>(setPath("button"));
    // The empty name is a valid range key; it and ArrowSm must start at the indices given.
    EXPECT_EQ(set->getRangeIndex(CString("")), 1);
    EXPECT_EQ(set->getRangeIndex(CString("ArrowSm")), 33);
    for (const char* range : {"", "Pressed", "Flat", "ArrowSm", "ListArrow", "HR", "IconRMB", "IconCMD", "Color",
                              "ArrowLeft", "ArrowRight", "DblArrowUp", "GlyphDblArrowDown", "GlyphUndo", "GlyphRedo",
                              "DynListCircle", "DynListArrow", "remove-paragraph-glyph"}) {
        // ranges() maps a name to a node whose value holds an inclusive first and last image
        // index.
        const auto* node = set->ranges().find(CString(range));
        ASSERT_NE(node, nullptr) << range;
        // Inclusive bounds: the image at last is checked as well.
        for (std::int32_t i = node->value.first; i <= node->value.last; ++i) {
            ASSERT_NE(set->image(i), nullptr) << range << " " << i;
            ASSERT_GT(set->image(i)->layerCount(), 0) << range << " " << i;
            EXPECT_EQ(set->image(i)->layer(0)->scale(), 2.0) << range << " " << i;
        }
    }
    // Index 0 holds no image, while the empty range starts at 1.
    EXPECT_EQ(set->image(0), nullptr);
}

// Specimen sheets through the framework's scaled copies and drawImage, against the stored PNGs.
// Small differences are allowed for a rasteriser or font update: a channel off by up to 16 in at
// most one pixel in 500.
void expectSheetMatches(const CLinearBitmap& sheet, const std::string& name) {
    // A render that produced nothing fails here instead of being compared with a zero pixel
    // allowance.
    ASSERT_GT(sheet.width(), 0);
    // Allowance example: a 1000 by 500 sheet gives 500000 / 500 = 1000 pixels; the product is
    // taken in int64 so large sheets cannot overflow int.
    EXPECT_TRUE(matchesReference(sheet, "specimens/" + name, 16, std::int64_t(sheet.width()) * sheet.height() / 500));
}

// Each font is rendered at scale 1 and 2 and compared with references named like base@1x and
// base@2x under specimens/.
TEST(ShippedAssets, FontSpecimensMatchTheirReferences) {
    for (const char* name : kFonts)
        for (const double scale : {1.0, 2.0}) {
            SCOPED_TRACE(name);
            CLinearBitmap sheet;
            delmaro_tool::renderFontSheet(*loaded<CFont>(fontPath(name)), scale, "", sheet);
            expectSheetMatches(sheet, std::string(name) + (scale == 1.0 ? "@1x" : "@2x"));
        }
}

// Same for the image sets, loading each set anew for every scale.
TEST(ShippedAssets, ImageSetSpecimensMatchTheirReferences) {
    for (const char* name : kSets)
        for (const double scale : {1.0, 2.0}) {
            CLinearBitmap sheet;
            delmaro_tool::renderImageSetSheet(*loaded<CImageSet>(setPath(name)), scale, sheet);
            expectSheetMatches(sheet, std::string(name) + (scale == 1.0 ? "@1x" : "@2x"));
        }
}

} // namespace
} // namespace tal
