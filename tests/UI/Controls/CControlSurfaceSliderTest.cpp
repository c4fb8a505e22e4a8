// The curve editor's slider mode driven by mouse events: a double click puts the band under the
// pointer back to its defaults, the wheel moves the slider under the pointer along its bar.
#include "UI/Controls/SurfaceMouseTestTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tal {
namespace {

// The mouse fixture's bands (100, 1000, 5000 Hz at 6, -9, 0 dB) shown as sliders.
class CControlSurfaceSliderTest : public CControlSurfaceMouseTest {
protected:
    void SetUp() override {
        CControlSurfaceMouseTest::SetUp();
        surface->mIsSliderMode = true;
    }
    void set(const char* param, int band, double plainValue) {
        CUIParamValue v;
        v[0] = plainValue;
        this->param(param)->setPlainValue(band, -1, v);
        connector->take();
    }
};

TEST_F(CControlSurfaceSliderTest, ADoubleClickPutsTheBandUnderThePointerBackToItsDefaults) {
    set("ui.surface.group-main.ui-param-x", 0, 400.0);
    // On band 0's marker as drawn before the change.
    mousePress(surface->mPointDisplay[0].x, surface->mPointDisplay[0].y, {.doubleClick = true});
    // Every parameter of band 0, and of no other band, is reset on the audio side, each as its
    // own undo step named after the parameter.
    std::vector<std::string> resets, steps;
    for (const std::string& line : connector->take()) {
        if (line.rfind("reset-param", 0) == 0)
            resets.push_back(line.substr(0, line.find(" u")));
        if (line.rfind("create-undo-data", 0) == 0)
            steps.push_back(line.substr(line.find('\'') + 1, line.find(" (") - line.find('\'') - 1));
    }
    EXPECT_EQ(resets, std::vector<std::string>(5, "reset-param g0 e0"));
    EXPECT_EQ(steps, (std::vector<std::string>{"freq reset", "gain reset", "bw reset", "type reset", "prev reset"}));
    // Beside every marker nothing is reset, and the press starts no gesture.
    mousePress(600, 95, {.doubleClick = true});
    EXPECT_TRUE(connector->take().empty());
    EXPECT_FALSE(param("ui.surface.group-main.ui-param-x")->isHeld());
}

TEST_F(CControlSurfaceSliderTest, TheWheelMovesTheSliderUnderThePointerAlongItsBar) {
    settings()->mouseWheelPrecisionFactor = 0.05;
    surface->mHoverLabel = {0, 2};
    CAttrMap args;
    event(args, 10, 10, {});
    args.findOrAdd("delta")->value.setReal(-1.0);
    ASSERT_EQ(test::takeMessage(surface->onMouseWheel(args)), "");
    // Band 2 is free in x: its frequency moves by 0.05 of the axis (a factor 1000^0.05 down).
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-x", 2), 5000.0 / std::pow(1000.0, 0.05), 1e-6);
    EXPECT_EQ(submittedSteps().size(), 1u);
    // A band fixed in x moves in y instead.
    point(2).isFixedX = true;
    ASSERT_EQ(test::takeMessage(surface->onMouseWheel(args)), "");
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-y", 2), -0.05 * 36.0, 1e-9);
    // No slider under the pointer: nothing.
    surface->mHoverLabel = {};
    connector->take();
    ASSERT_EQ(test::takeMessage(surface->onMouseWheel(args)), "");

    EXPECT_TRUE(connector->take().empty());
}

} // namespace
} // namespace tal
