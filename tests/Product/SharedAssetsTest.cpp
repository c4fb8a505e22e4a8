// Loads the product's shared description with its embedded fonts and image sets as the plug-in
// does: every font family and image set of the description loads, with the styles it declares.
#include "Core/CApplication.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "support/ProductStart.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

extern const tal::CResourceEntry productTestResources[];

namespace tal {
namespace {

class SharedAssets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::vector<std::string> lines;
        sStartError = startProductApplication(productTestResources, lines);
        // Other suites of this program may have registered the tables already: those refusals are
        // not faults of the assets.
        for (const std::string& line : lines)
            if (line.find("registered") == std::string::npos &&
                (line.find("font") != std::string::npos || line.find("image") != std::string::npos ||
                 line.find("Gfx") != std::string::npos))
                sLogErrors.push_back(line);
    }
    static void TearDownTestSuite() { CApplication::finishApplication(); }

    static CObject* find(const std::string& path) {
        const CObject* shared = CApplication::sharedObject();
        return shared != nullptr ? shared->findObject(CString(path.c_str())) : nullptr;
    }

    static inline bool sStartError = false;
    static inline std::vector<std::string> sLogErrors;
};

TEST_F(SharedAssets, EveryFamilyLoadsTheStylesItDeclares) {
    EXPECT_FALSE(sStartError);
    for (const std::string& line : sLogErrors)
        ADD_FAILURE() << line;
    const std::map<std::string, std::vector<int>> families = {
        {"base", {CFontObject::kBold, CFontObject::kRegular, CFontObject::kSuperscript}},
        {"micro", {CFontObject::kRegular}},
        {"micro-sm", {CFontObject::kRegular}},
        {"micro-sm2", {CFontObject::kRegular}},
        {"small", {CFontObject::kRegular}},
        {"title", {CFontObject::kRegular}},
        {"compact", {CFontObject::kRegular, CFontObject::kSuperscript}},
    };
    const CObject* fonts = find("font");
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(fonts->childCount(), int(families.size()));
    for (const auto& [name, styles] : families) {
        SCOPED_TRACE(name);
        const auto* family = dynamic_cast<const CFontObject*>(find("font." + name));
        ASSERT_NE(family, nullptr);
        for (int slot = 0; slot < CFontObject::kStyleCount; ++slot) {
            const bool declared = std::find(styles.begin(), styles.end(), slot) != styles.end();
            const CFont* font = family->font(slot);
            ASSERT_EQ(font != nullptr, declared) << slot;
            if (declared) {
                EXPECT_GT(font->ascent(), 0.0);
                ASSERT_NE(font->image(CFont::kFallbackGlyph), nullptr);
                ASSERT_NE(font->image('A'), nullptr);
                EXPECT_EQ(font->image('A')->layer(0)->channels(), 1);
            }
        }
    }
    EXPECT_EQ(dynamic_cast<const CFontObject*>(find("font.base"))->font(CFontObject::kRegular)->ascent(), 14.5);
    EXPECT_EQ(dynamic_cast<const CFontObject*>(find("font.title"))->font(CFontObject::kRegular)->ascent(), 16.625);
}

TEST_F(SharedAssets, EveryImageSetLoadsAndCaptionReferencesResolve) {
    const CObject* sets = find("is");
    ASSERT_NE(sets, nullptr);
    ASSERT_GT(sets->childCount(), 0);
    for (int i = 0; i < sets->childCount(); ++i) {
        const auto* object = dynamic_cast<const CImageSetObject*>(sets->child(i));
        ASSERT_NE(object, nullptr) << i;
        ASSERT_NE(object->imageSet(), nullptr) << object->getFullName().narrowed().chars8();
        EXPECT_GT(object->imageSet()->imageCount(), 0);
    }
    const auto* button = dynamic_cast<const CImageSetObject*>(find("is.button"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(CImageSetObject::findImage(CString("is.button"), CString("ArrowSm"), true), button->imageSet()->image(33));
    EXPECT_EQ(CImageSetObject::findImage(CString("is.button"), CString(""), true), button->imageSet()->image(1));
    for (const char* range : {"ListArrow", "HR", "IconRMB", "IconCMD", "Color"})
        EXPECT_NE(CImageSetObject::findImage(CString("is.button"), CString(range), false), nullptr) << range;
    // The loaded pixels are used in place inside the set's unpacked body.
    EXPECT_TRUE(button->imageSet()->image(1)->layer(0)->isInPlace());
}

// --- image sets against their users ---

const CImageSet* setNamed(const std::string& name) {
    const CObject* shared = CApplication::sharedObject();
    const auto* object =
        shared != nullptr ? dynamic_cast<const CImageSetObject*>(shared->findObject(CString(("is." + name).c_str())))
                          : nullptr;
    return object != nullptr ? object->imageSet() : nullptr;
}

// The first image index of a range, or -1 when the set does not hold it ("" is the base, 0 when
// the set has no range of that name).
std::int32_t rangeStart(const CImageSet& set, const std::string& range) {
    if (const auto* node = set.ranges().find(CString(range.c_str())))
        return node->value.first;
    return range.empty() ? 0 : -1;
}

bool hasImage(const CImageSet& set, std::int32_t index) {
    return index >= 0 && index < set.imageCount() && set.image(index) != nullptr && set.image(index)->layerCount() > 0;
}

// The frames a view of a tag draws, after its range shift: frames of nine pieces (only the fill of
// frame 5 without borders), the picture's frame 0, the scroll bar's five and the simple slider's six.
std::vector<std::int32_t> framesDrawnBy(const std::string& tag, const pugi::xml_node& node) {
    static const std::set<std::string> frames = {"ui:frame-base", "ui:shadow", "ui:button-base", "ui:multichange-display"};
    if (frames.count(tag) != 0) {
        if (tag == "ui:button-base" && node.attribute("is-picture").as_bool())
            return {std::int32_t(node.attribute("image-set-index").as_int())};
        if (std::string(node.attribute("has-borders").value()) == "0")
            return {5};
        return {0, 1, 2, 3, 4, 5, 6, 7};
    }
    if (tag == "ui:picture" || tag == "ui:knob-labels")
        return {0};
    if (tag == "ui:scroll-bar")
        return {0, 1, 2, 3, 4};
    if (tag == "ui:simple-slider")
        return {0, 1, 2, 3, 4, 5};
    if (tag == "ui:control-surface")
        return {0, 10, 20, 30, 40, 50, 60, 70, 300, 310, 320};
    return {0};
}

// Every image-set reference of the editor's description: the set its views name ("image-set",
// "button-image-set") with each range that the view or its states apply, and the inline images of
// texts ("[IMG=is.NAME#RANGE"), resolve, and each view finds the frames its class draws.
TEST_F(SharedAssets, EveryImageSetTheDescriptionNamesHasTheFramesItsViewsDraw) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(TAL_UI_DESCRIPTION_SOURCE)) << TAL_UI_DESCRIPTION_SOURCE;
    const std::regex inlineImage(R"(\[IMG=is\.([A-Za-z0-9_]+)#([A-Za-z0-9_]+))");
    int views = 0;
    for (const pugi::xpath_node& hit : document.select_nodes("//*")) {
        const pugi::xml_node node = hit.node();
        const std::string tag = node.name();
        for (const pugi::xml_attribute& attribute : node.attributes()) {
            const std::string text = attribute.value();
            for (auto m = std::sregex_iterator(text.begin(), text.end(), inlineImage); m != std::sregex_iterator(); ++m) {
                EXPECT_NE(CImageSetObject::findImage(CString(("is." + (*m)[1].str()).c_str()),
                                                     CString((*m)[2].str().c_str()), false),
                          nullptr)
                    << text;
            }
        }
        for (const char* attribute : {"image-set", "button-image-set"}) {
            const std::string path = node.attribute(attribute).value();
            if (path.empty() || path[0] == '{')
                continue;
            ++views;
            SCOPED_TRACE(tag + " " + node.attribute("_name").value() + " " + path);
            ASSERT_EQ(path.rfind("shared::is.", 0), 0u);
            const CImageSet* set = setNamed(path.substr(11));
            ASSERT_NE(set, nullptr);
            if (std::string(attribute) == "button-image-set") {
                for (const std::int32_t frame : {0, 1, 2, 3, 4, 5, 6, 7})
                    EXPECT_TRUE(hasImage(*set, rangeStart(*set, "") + frame)) << frame;
                continue;
            }
            std::vector<std::string> ranges = {node.attribute("image-set-range").value()};
            for (const pugi::xml_node& state : node.children("ui:view-state"))
                if (!state.attribute("image-set-range").empty())
                    ranges.push_back(state.attribute("image-set-range").value());
            for (const std::string& range : ranges) {
                const std::int32_t start = rangeStart(*set, range);
                ASSERT_GE(start, 0) << "range '" << range << "'";
                if (tag == "ui:knob")
                    continue;   // the knob's own ranges: see the next test
                for (const std::int32_t frame : framesDrawnBy(tag, node))
                    EXPECT_TRUE(hasImage(*set, start + frame)) << "range '" << range << "' frame " << frame;
            }
        }
    }
    EXPECT_GT(views, 0);
    // The texts the code builds itself: list separators and markers, colour swatches, step glyphs.
    for (const char* range : {"HR", "DynListCircle", "Color", "ArrowLeft", "ArrowRight", "DblArrowUp",
                              "GlyphDblArrowDown", "GlyphUndo", "GlyphRedo", "ArrowSm", "ListArrow", "IconRMB", "IconCMD"})
        EXPECT_NE(CImageSetObject::findImage(CString("is.button"), CString(range), false), nullptr) << range;
}

// The sets whose frames code picks by number: the knob's composite ranges (and not the layered
// one), body frames for every degree of its 10 degree repeat and pointer frames at least every
// 3 degrees of its 270; the curve editor's handles, marks and slider frames; the scroll bars' five
// frames each; frames of nine pieces for buttons, panels and shadows.
TEST_F(SharedAssets, FramesPickedByNumberExist) {
    const CImageSet* knob = setNamed("knob4");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->ranges().find(CString("KnobTeeth")), nullptr);
    std::map<std::string, std::int32_t> lengths;
    for (const char* range : {"BG", "Base", "Indicator", "LED", "Color", "ColorHover", "Hairlines", "HairlineZero",
                              "Shadow", "LabelBG"}) {
        const auto* node = knob->ranges().find(CString(range));
        ASSERT_NE(node, nullptr) << range;
        ASSERT_LE(node->value.first, node->value.last) << range;
        lengths[range] = node->value.last - node->value.first + 1;
        for (std::int32_t i = node->value.first; i <= node->value.last; ++i) {
            ASSERT_TRUE(hasImage(*knob, i)) << range << " " << i;
            for (int layer = 0; layer < knob->image(i)->layerCount(); ++layer)
                EXPECT_LT(knob->image(i)->layer(layer)->colorIndex(), 5) << range << " " << i;
        }
    }
    EXPECT_TRUE(hasImage(*knob, 0));
    EXPECT_EQ(lengths["Base"], 10);
    EXPECT_GE(lengths["Indicator"], 91);
    EXPECT_EQ(lengths["LED"], lengths["Indicator"]);

    const CImageSet* surface = setNamed("csurface");
    ASSERT_NE(surface, nullptr);
    for (const std::int32_t frame : {0, 1, 2, 3, 4, 5, 10, 20, 30, 40, 50, 60, 70, 300, 310, 320, 400, 410, 420})
        EXPECT_TRUE(hasImage(*surface, frame)) << frame;
    for (const std::int32_t base : {100, 200})
        for (std::int32_t frame = 0; frame <= 5; ++frame)
            EXPECT_TRUE(hasImage(*surface, base + frame)) << base + frame;

    const CImageSet* scroller = setNamed("scroller");
    ASSERT_NE(scroller, nullptr);
    for (const char* range : {"HBar", "VBar"})
        for (std::int32_t frame = 0; frame <= 4; ++frame)
            EXPECT_TRUE(hasImage(*scroller, rangeStart(*scroller, range) + frame)) << range << " " << frame;

    const std::map<std::string, std::vector<std::string>> ninePieces = {
        {"button", {"", "Pressed", "Flat"}}, {"frame", {"", "Popup", "Inset"}}, {"shadow", {""}}};
    for (const auto& [name, ranges] : ninePieces) {
        const CImageSet* set = setNamed(name);
        ASSERT_NE(set, nullptr) << name;
        for (const std::string& range : ranges) {
            const std::int32_t start = rangeStart(*set, range);
            ASSERT_GE(start, 0) << name << " '" << range << "'";
            for (std::int32_t frame = 0; frame <= 8; ++frame)
                ASSERT_TRUE(hasImage(*set, start + frame)) << name << " '" << range << "' " << frame;
            // Edges tile: the top and bottom edges share the corners' heights, the side edges
            // their widths, so that the pieces join.
            const auto size = [&](std::int32_t frame, bool height) {
                const CImageLayer& layer = *set->image(start + frame)->layer(0);
                return height ? layer.height() : layer.width();
            };
            EXPECT_EQ(size(3, true), size(6, true)) << name << " '" << range << "'";
            EXPECT_EQ(size(0, true), size(4, true)) << name << " '" << range << "'";
            EXPECT_EQ(size(1, false), size(6, false)) << name << " '" << range << "'";
            EXPECT_EQ(size(2, false), size(7, false)) << name << " '" << range << "'";
            // The centre is filled with the tone of frame 5's first pixel: it lies in the body and
            // has the tone of the centre piece.
            const CImageLayer& corner = *set->image(start + 5)->layer(0);
            const CImageLayer& centre = *set->image(start + 8)->layer(0);
            const std::uint8_t* middle =
                centre.block() + 2 * (std::size_t(centre.height() / 2) * std::size_t(centre.width()) + std::size_t(centre.width() / 2));
            EXPECT_GE(corner.block()[1], 250) << name << " '" << range << "'";
            EXPECT_EQ(corner.block()[0], middle[0]) << name << " '" << range << "'";
        }
    }
}

} // namespace
} // namespace tal
