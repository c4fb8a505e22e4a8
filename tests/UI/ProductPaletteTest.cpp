// The product palette as the editor loads it: the compiled editor description with the default
// palette item applied. Its colour names, legibility, hover and band colours, the colour list, and
// its sheets against the reference pictures; and every shipped colour scheme's palette as the build
// captured it: what the editor draws stands out from what it lies on.

#include "Core/CByteBuffer.h"
#include "Core/CObject.h"
#include "Other/CColor.h"
#include "PaletteSheet.h"
#include "Platform/CMainLoopTimers.h"
#include "Platform/CWindowBackend.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicColorData.h"
#include "UI/CDynamicPalette.h"
#include "UI/CValueList.h"
#include "support/AppDataFolder.h"
#include "support/CEventTestTree.h"
#include "support/Contrast.h"
#include "support/ShippedSchemes.h"
#include "support/PaletteItemBytes.h"
#include "support/ParamTestTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace tal {
namespace {

using delmaro_tool::RgbImage;
using test::CShippedScheme;
using test::readShippedSchemes;

// WCAG relative luminance of the colour itself (ramp entry 255).
double luminance(const CColor* color) { return test::relativeLuminance(color->tone(255)); }

double contrast(const CColor* a, const CColor* b) { return test::contrastRatio(luminance(a), luminance(b)); }

// The contrast of a colour drawn over another as the editor draws it: the colour itself at its
// opacity over the background's own colour.
double contrastOver(const CColor* top, const CColor* back) {
    double over[3], under[3];
    for (int c = 0; c < 3; ++c) {
        under[c] = back->tone(255)[c];
        over[c] = top->tone(255)[c] * top->opacity() + under[c] * (1.0 - top->opacity());
    }
    return test::contrastRatio(test::relativeLuminance(over[0], over[1], over[2]),
                               test::relativeLuminance(under[0], under[1], under[2]));
}

// loadPalette keeps the shared object, timers and screen it sets up for the rest of the process,
// as the tool wants; a test gives them back, so that the tests after it in the same program (the
// product description's, which load a shared object of their own) start from a clean process.
class LoadedPaletteProcess {
public:
    LoadedPaletteProcess() = default;
    LoadedPaletteProcess(const LoadedPaletteProcess&) = delete;
    LoadedPaletteProcess& operator=(const LoadedPaletteProcess&) = delete;
    ~LoadedPaletteProcess() {
        if (CObject* shared = CObject::sharedObject(); shared != mShared) {
            shared->release();
            CObject::setSharedObject(mShared);
        }
        CMainLoopTimers::setCurrent(mTimers);
        CWindowBackend::setCurrent(mScreen);
    }

private:
    CObject* mShared = CObject::sharedObject();
    CMainLoopTimers* mTimers = CMainLoopTimers::current();
    CWindowBackend* mScreen = CWindowBackend::current();
};

class ProductPaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        CByteBuffer item;
        ASSERT_EQ(takeMessage(delmaro_tool::readDefaultPaletteItem(CString(TAL_DEFAULT_PALETTE_ITEM), item)), "");
        ASSERT_GT(item.size(), 0);
        ASSERT_EQ(takeMessage(delmaro_tool::loadPalette(CString(TAL_DEFAULT_UI_DESCRIPTION), item, root, palette)), "");
        ASSERT_NE(palette, nullptr);
    }
    void TearDown() override {
        if (root != nullptr)
            root->release();
    }
    const CColor* color(const char* name) { return palette->getColor(CString(name), 0.0); }

    LoadedPaletteProcess process;
    test::AppDataFolder appData;   // the palette's cache goes to a temporary folder
    CObject* root = nullptr;
    CDynamicPalette* palette = nullptr;
};

TEST_F(ProductPaletteTest, EveryColourTheEditorNamesIsBuilt) {
    for (const char* name : {"Panel", "PanelText", "PanelBorder", "PanelGradient", "RealisticPanel",
                             "RealisticPanelGradient", "FlatPanels", "LargerPanelBorder", "MeterInnerBorder", "Action",
                             "Button", "Button_Active", "Button_ActiveHover", "ButtonABIndicator",
                             "ButtonABIndicator_Hover", "Selection", "Disabled", "DisabledText", "Border",
                             "LevelMeter", "Alarm", "Glyph", "Invisible"}) {
        EXPECT_NE(palette->findColor(CString(name)), nullptr) << name;
        EXPECT_NE(color(name), &palette->fallbackColor()) << name;
        EXPECT_TRUE(palette->findColor(CString(name))->isReady()) << name;
    }
    EXPECT_EQ(palette->findColor(CString("LevelMeter")), palette->findColor(CString("Border")));
    EXPECT_EQ(palette->findColor(CString("Alarm"))->colorData()->entryCount(), 16);
    EXPECT_TRUE(palette->findColor(CString("FlatPanels"))->isEnabled());
    EXPECT_FALSE(palette->findColor(CString("LargerPanelBorder"))->isEnabled());
}

// The live spectrum's colour was stored as "EqSpectrum" before it became the first of the sixteen
// spectrum colours: a state, preset or colour scheme of then still sets it, unless the item also
// names the colour by its current name.
TEST_F(ProductPaletteTest, AStoredColourOfItsFormerNameSetsTheRenamedColour) {
    const auto tone = [&] { return text(palette->findColor(CString("CustomSpec1"))->getTextAttr("tone")); };
    ASSERT_NE(tone(), "123456");
    ASSERT_EQ(takeMessage(palette->applyPaletteItem(test::paletteItem(1, {{"EqSpectrum", 0.0, 0.5, 0.6, 0x123456, -1, -1}}))), "");
    EXPECT_EQ(tone(), "123456");
    for (const auto& entries : {std::vector<test::CPaletteItemEntry>{{"CustomSpec1", 0.0, 0.5, 0.6, 0xabcdef, -1, -1},
                                                                     {"EqSpectrum", 0.0, 0.5, 0.6, 0x123456, -1, -1}},
                                std::vector<test::CPaletteItemEntry>{{"EqSpectrum", 0.0, 0.5, 0.6, 0x123456, -1, -1},
                                                                     {"CustomSpec1", 0.0, 0.5, 0.6, 0xabcdef, -1, -1}}}) {
        ASSERT_EQ(takeMessage(palette->applyPaletteItem(test::paletteItem(1, entries))), "");
        EXPECT_EQ(tone(), "abcdef");
    }
}

TEST_F(ProductPaletteTest, TextIsLegibleOnThePanel) {
    EXPECT_GE(contrast(color("PanelText"), color("Panel")), 4.5);
    EXPECT_GE(contrast(color("DisabledText"), color("Panel")), 3.0);
    EXPECT_GE(contrast(color("ButtonText"), color("Button")), 4.5);
    EXPECT_GE(contrast(color("PanelText"), color("Panel_Hover")), 4.5);
    EXPECT_LT(contrast(color("DisabledText"), color("Panel")), contrast(color("PanelText"), color("Panel")));
    // The knobs' scale texts on the panel; the A/B side not shown is dimmer than the shown one but
    // still readable.
    EXPECT_GE(contrast(color("RulerLabelText"), color("Panel")), 4.5);
    EXPECT_GE(contrast(color("ButtonABText"), color("ButtonAB")), 3.0);
    EXPECT_LT(contrast(color("ButtonABText"), color("ButtonAB")), contrast(color("SelectionText"), color("ButtonAB")));
}

TEST_F(ProductPaletteTest, HoverColoursAreBrighterAndBandColoursDistinct) {
    int hoverable = 0;
    for (int i = 0; i < palette->childCount(); ++i) {
        auto* c = dynamic_cast<CDynamicColor*>(palette->child(i));
        if (c == nullptr || c->colorData() == nullptr || !c->colorData()->hasHover())
            continue;
        ++hoverable;
        EXPECT_GT(luminance(c->colorData()->hoverColor()), luminance(c->colorData()->entry(0))) << text(c->name());
    }
    EXPECT_GE(hoverable, 10);
    for (int a = 1; a <= 8; ++a) {
        const std::string na = "Band" + std::to_string(a);
        const std::uint8_t* x = color(na.c_str())->tone(255);
        EXPECT_NE(color(na.c_str()), &palette->fallbackColor()) << na;
        for (int b = a + 1; b <= 8; ++b) {
            const std::string nb = "Band" + std::to_string(b);
            const std::uint8_t* y = color(nb.c_str())->tone(255);
            const double distance = std::hypot(x[0] - y[0], x[1] - y[1], x[2] - y[2]);
            EXPECT_GT(distance, 60.0) << na << " " << nb;
        }
    }
}

TEST_F(ProductPaletteTest, TheColourListStartsWithTheBaseColours) {
    auto* list = dynamic_cast<CValueList*>(palette->findChild(CString("color-list")));
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->itemCount(), 2);
    EXPECT_EQ(text(list->itemText(0)),
              "[N/A][IMG=is.button#Color:Invisible] [B]Base colors[/B][IMG=is.button#IconCMD:Invisible]");
    EXPECT_EQ(text(list->itemText(1)), "[IMG=is.button#Color:Border] Window border;Border");
    int titles = 0;
    for (int i = 0; i < list->itemCount(); ++i)
        titles += CValueList::isListItemEnabled(list->itemText(i)) ? 0 : 1;
    EXPECT_EQ(titles, 9);
}

// The sheets at both scales against the pictures looked at by eye: at most 2 per channel apart,
// and at most 0.1 % of the pixels beyond that.
TEST_F(ProductPaletteTest, SheetsMatchTheirReferences) {
    for (int scale : {1, 2}) {
        const RgbImage sheet = delmaro_tool::renderPaletteSheet(*palette, scale);
        const std::string path = std::string(TAL_PALETTE_REFERENCES) + "/palette-" + std::to_string(scale) + "x.png";
        if (const char* folder = std::getenv("TAL_PNG_DIR"))
            delmaro_tool::writePngRgb(std::string(folder) + "/palette-" + std::to_string(scale) + "x.png", sheet);
        RgbImage reference;
        ASSERT_TRUE(delmaro_tool::readPngRgb(path, reference)) << path;
        ASSERT_EQ(sheet.width, reference.width) << scale;
        ASSERT_EQ(sheet.height, reference.height) << scale;
        int differing = 0;
        for (std::size_t i = 0; i < sheet.pixels.size(); i += 3) {
            int delta = 0;
            for (int c = 0; c < 3; ++c)
                delta = std::max(delta, std::abs(int(sheet.pixels[i + c]) - int(reference.pixels[i + c])));
            differing += delta > 2 ? 1 : 0;
        }
        EXPECT_LE(differing, int(sheet.pixels.size() / 3 / 1000)) << scale;
        // The sheet is not one flat colour: the swatches stand out from the panel.
        int off = 0;
        for (std::size_t i = 3; i < sheet.pixels.size(); i += 3)
            off += sheet.pixels[i] != sheet.pixels[0] ? 1 : 0;
        EXPECT_GT(off, int(sheet.pixels.size() / 3 / 20)) << scale;
    }
}

// Every text and control of the editor against what it lies on, in every shipped scheme, at 3:1 at
// least: a text or glyph against its field, panel or button; a control by what shows it (the box
// of a switch, a scroll thumb, a knob's pointer on its cap and value light on its track, the
// curves and band handles on the display, the marks and focus frame of lists). The fill of a text
// button is told by its label; in "High contrast" the fills of buttons and knobs stand out from the
// panel as well.
TEST(ProductColourSchemes, EveryTextAndControlReaches3To1AgainstWhatItLiesOn) {
    struct Row {
        const char* over;
        const char* under;
        const char* scheme;   // null: every scheme
    };
    const Row rows[] = {
        {"PanelText", "Panel", nullptr},          {"PanelText", "Border", nullptr},
        {"PanelText", "EqBackground", nullptr},   {"PanelText", "Button", nullptr},
        {"DisabledText", "Panel", nullptr},       {"DisabledText", "EqBackground", nullptr},
        {"ButtonText", "Button", nullptr},        {"ButtonText", "Button_Hover", nullptr},
        {"ButtonText", "Button_Active", nullptr}, {"Glyph", "Button", nullptr},
        {"RulerText", "EqBackground", nullptr},   {"RulerLabelText", "Panel", nullptr},
        {"SelectionText", "Selection", nullptr},  {"ButtonABText", "ButtonAB", nullptr},
        {"Action", "Panel", nullptr},             {"Focus", "Panel", nullptr},
        {"Button_Active", "Panel", nullptr},      {"ScrollerBar", "Panel", nullptr},
        {"ScrollerBar", "Border", nullptr},       {"KnobIndicator", "KnobTrack", nullptr},
        {"Custom1", "Knob", nullptr},             {"EqCurve", "EqBackground", nullptr},
        {"CSPoint", "EqBackground", nullptr},     {"CSPointOff", "EqBackground", nullptr},
        {"Band1", "EqBackground", nullptr},       {"Band2", "EqBackground", nullptr},
        {"Band3", "EqBackground", nullptr},       {"Band4", "EqBackground", nullptr},
        {"Band5", "EqBackground", nullptr},       {"Band6", "EqBackground", nullptr},
        {"Band7", "EqBackground", nullptr},       {"Band8", "EqBackground", nullptr},
        {"Button", "Panel", "High contrast"},     {"ButtonAB", "Panel", "High contrast"},
        {"Knob", "Panel", "High contrast"},
    };
    LoadedPaletteProcess process;
    test::AppDataFolder appData;
    const std::vector<CShippedScheme> schemes = readShippedSchemes();
    ASSERT_EQ(schemes.size(), 3u);
    for (const CShippedScheme& scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        ASSERT_FALSE(scheme.item.empty());
        const CByteBuffer item(scheme.item.data(), std::int32_t(scheme.item.size()));
        CObject* root = nullptr;
        CDynamicPalette* palette = nullptr;
        ASSERT_EQ(takeMessage(delmaro_tool::loadPalette(CString(TAL_DEFAULT_UI_DESCRIPTION), item, root, palette)), "");
        for (const Row& r : rows) {
            if (r.scheme != nullptr && scheme.name != r.scheme)
                continue;
            const CColor* over = palette->getColor(CString(r.over), 0.0);
            const CColor* under = palette->getColor(CString(r.under), 0.0);
            ASSERT_NE(over, &palette->fallbackColor()) << r.over;
            ASSERT_NE(under, &palette->fallbackColor()) << r.under;
            EXPECT_GE(contrastOver(over, under), 3.0) << r.over << " on " << r.under;
        }
        root->release();
    }
}

// A knob's pointer and its value light take the same colour in every scheme, whichever the scheme
// sets.
TEST(ProductColourSchemes, AKnobsPointerFollowsItsValueLight) {
    LoadedPaletteProcess process;
    test::AppDataFolder appData;
    const std::vector<CShippedScheme> schemes = readShippedSchemes();
    ASSERT_FALSE(schemes.empty());
    for (const CShippedScheme& scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        const CByteBuffer item(scheme.item.data(), std::int32_t(scheme.item.size()));
        CObject* root = nullptr;
        CDynamicPalette* palette = nullptr;
        ASSERT_EQ(takeMessage(delmaro_tool::loadPalette(CString(TAL_DEFAULT_UI_DESCRIPTION), item, root, palette)), "");
        const std::uint8_t* pointer = palette->getColor(CString("Custom1"), 0.0)->tone(255);
        const std::uint8_t* light = palette->getColor(CString("KnobIndicator"), 0.0)->tone(255);
        EXPECT_EQ(std::vector<int>(pointer, pointer + 3), std::vector<int>(light, light + 3));
        root->release();
    }
}

} // namespace
} // namespace tal
