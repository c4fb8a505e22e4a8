// The product's knob art ("is.knob4", composite layout) drawn by the knob at 1x and 2x: the lit
// arc ends where the pointer points at every value, and reference pictures of a knob at rest,
// hovered and disabled.
#include "UI/Controls/CKnob.h"

#include "Core/CAttrMap.h"
#include "UI/CUIParam.h"
#include "UI/Controls/KnobTestTree.h"
#include "support/PngWriter.h"
#include "support/ReferenceImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

namespace tal {
namespace {

class CKnobArtTest : public CKnobTestTree {
protected:
    void SetUp() override {
        CKnobTestTree::SetUp();
        CObject* object = nullptr;
        ASSERT_EQ(test::takeMessage(sets->addChild(object, CString("imageset"), CString("knob4"), false)), "");
        const std::string file = std::string(TAL_ASSET_DIR) + "/Gfx/Imagesets/knob4.is";
        ASSERT_EQ(test::takeMessage(object->setAttr(CString("file"), CString(file.c_str()), true)), "");
    }
    // A knob of the product's art at scale s, 74 x 74 points or as narrow as the bottom bar's (68).
    CKnob* artKnob(double s, const char* width = "74") {
        return knob({{"image-set", "shared::is.knob4"}, {"is-knob-labels", "false"}, {"center-x", "0.5"},
                     {"center-y", "0.4527027027027027"}},
                    width, "74", s);
    }
    std::unique_ptr<CSector> paint(CKnob* k, double s) {
        EXPECT_TRUE(k->prepareDraw());
        sharedData->prepareImages(0);
        const std::int32_t n = std::int32_t(std::lround(74 * s));
        auto sector = filledSector(0, 0, std::int32_t(k->lastTotalRect().width), n, 0, 0, 0);
        k->paint(*sector);
        return sector;
    }
    // Bilinear sample of the green channel at (x, y): the light ("KnobIndicator", light grey) is
    // brighter than the track under it, the orange pointer lies further in.
    static double light(CSector& s, double x, double y) {
        const std::int32_t x0 = std::int32_t(std::floor(x - 0.5)), y0 = std::int32_t(std::floor(y - 0.5));
        const double fx = x - 0.5 - x0, fy = y - 0.5 - y0;
        const auto at = [&](std::int32_t px, std::int32_t py) {
            const std::uint8_t* p = pixelAt(s, px, py);
            return double(p[1]);
        };
        return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
               fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
    }
};

// Degrees clockwise from straight up, about the art's centre (37, 33.5) points.
double angleOf(double dx, double dy) { return std::atan2(dx, -dy) * 180.0 / M_PI; }

TEST_F(CKnobArtTest, TheLitArcEndsWhereThePointerPointsAtBothScales) {
    addColor("Custom1", "ff4000");   // the pointer (swatch colour 0)
    for (const auto& [s, width] : {std::pair{1.0, "74"}, std::pair{2.0, "74"}, std::pair{1.0, "68"}, std::pair{2.0, "68"}}) {
        CKnob* k = artKnob(s, width);
        ASSERT_NE(k, nullptr);
        k->selectColorStates();
        const double cx = k->lastTotalRect().width / 2.0, cy = 33.5 * s;
        for (const double v : {0.1, 0.25, 0.4, 0.5, 0.625, 0.75, 0.9}) {
            SCOPED_TRACE("scale " + std::to_string(s) + " width " + width + " value " + std::to_string(v));
            setValue(k, v);
            auto sector = paint(k, s);
            // The frame shown: the value in whole degrees, then the nearest of the 2-degree frames.
            const double expected = -135.0 + 2.0 * std::lround(135.0 * std::lround(270.0 * v) / 270.0);
            // The pointer: the orange ink's weighted direction from the centre.
            double sx = 0.0, sy = 0.0;
            const std::int32_t n = std::int32_t(std::lround(74 * s));
            for (std::int32_t y = 0; y < n; ++y)
                for (std::int32_t x = 0; x < std::int32_t(k->lastTotalRect().width); ++x) {
                    const std::uint8_t* p = pixelAt(*sector, x, y);
                    const double w = std::max(0, int(p[0]) - int(p[1]) - 64);
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                    const double r = std::hypot(dx, dy);
                    if (w > 0 && r > 2.0 * s) sx += w * dx / r, sy += w * dy / r;
                }
            const double pointer = angleOf(sx, sy);
            // The arc: walking along the light's radius, where the light falls to half.
            const double radius = 28.5 * s;
            const auto along = [&](double a) {
                const double t = a * M_PI / 180.0;
                return light(*sector, cx + radius * std::sin(t), cy - radius * std::cos(t));
            };
            const double lit = along(-125.0), dark = along(130.0);
            ASSERT_GT(lit - dark, 60.0);
            double end = -135.0;
            for (double a = -125.0; a <= 135.0; a += 0.05)
                if (along(a) < 0.5 * (lit + dark)) {
                    end = a;
                    break;
                }
            EXPECT_NEAR(pointer, expected, 0.5);
            EXPECT_NEAR(end, expected, 0.5);
            EXPECT_NEAR(pointer, end, 0.5);
        }
    }
}

// Reference pictures of the product's knob at 0.3: at rest, hovered (the glow at full level after
// its fade) and disabled, at 1x and 2x.
TEST_F(CKnobArtTest, ReferencePictures) {
    addColor("Custom1", "e0e0e0");
    addColor("KnobHoverGlow", "40c0ff");
    addColor("Disabled", "303030");
    for (const double s : {1.0, 2.0}) {
        const std::string suffix = s == 1.0 ? "-1x" : "-2x";
        CKnob* k = artKnob(s);
        ASSERT_NE(k, nullptr);
        k->selectColorStates();
        setValue(k, 0.3);
        EXPECT_TRUE(matchesReference(*paint(k, s)->backBuffer, "knobs/knob-rest" + suffix, 2, 10));
        sharedData->setFrameClock(10.0);
        CAttrMap at;
        at.findOrAdd("x")->value.setReal(37.0 * s);
        at.findOrAdd("y")->value.setReal(33.5 * s);
        ASSERT_EQ(test::takeMessage(k->onMouseMove(at)), "");
        sharedData->setFrameClock(10.5);   // past the 0.15 s fade
        ASSERT_EQ(test::takeMessage(k->runEvent(CString("window-render"))), "");
        EXPECT_DOUBLE_EQ(k->glowLevel(), 1.0);
        EXPECT_TRUE(matchesReference(*paint(k, s)->backBuffer, "knobs/knob-hover" + suffix, 2, 10));
        ASSERT_EQ(test::takeMessage(k->onMouseExit()), "");
        k->setEffectivelyDisabled(true);
        k->selectColorStates();
        sharedData->setFrameClock(20.0);
        ASSERT_EQ(test::takeMessage(k->runEvent(CString("window-render"))), "");
        EXPECT_TRUE(matchesReference(*paint(k, s)->backBuffer, "knobs/knob-disabled" + suffix, 2, 10));
    }
}

} // namespace
} // namespace tal
