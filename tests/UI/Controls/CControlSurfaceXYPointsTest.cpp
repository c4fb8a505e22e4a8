// The points of a simple xy curve on a recording editor: sorting by x with references following
// their points, adding between the end points, removing (end points only reset), and the double
// clicks and the wheel that lead there.
#include "UI/Controls/CControlSurfaceXYPoints.h"

#include "UI/CGlobalSettings.h"
#include "UI/CInputState.h"
#include "UI/Controls/SurfaceLayerTestTree.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tal {
namespace {

using XY = std::pair<double, double>;

// An editable layer "group-main" whose points are the elements of an xy parameter (0..1 each, the
// defaults (0, 0.5), (0.3, 0.2), (0.6, 0.8), (1, 0.5)), in simple xy mode without ranges, so
// display positions are the normalised values. The plot is 1000 x 100 pixels at the origin.
class CControlSurfaceXYPointsTest : public CControlSurfaceLayerTest {
protected:
    void SetUp() override {
        CControlSurfaceLayerTest::SetUp();
        bridgeWith("xy-bridge", *makeInfo("xy", 2, 0, 1, "0 0.5,0.3 0.2,0.6 0.8,1 0.5"));
        surface->mIsSimpleXyParamMode = true;
        surface->mPlotRect = {0, 0, 1000, 100};
        surface->mWindowSharedData = shared;
        surface->undoCollector().attach(client);
        makeLayerWith("group-main", {{"is-editable", "true"}}, {{"ui-param-xy", "ui.xy-bridge"}});
        ASSERT_EQ(test::takeMessage(surface->activateSelection()), "");
        sync();
        connector->take();
    }
    CUIParam* xy() { return dynamic_cast<CUIParam*>(ui->findObject(CString("ui.surface.group-main.ui-param-xy"))); }
    // The points read the parameter as its values arrive from the audio side, and are drawn.
    void sync() {
        ASSERT_EQ(test::takeMessage(surface->onLayerParamChanged(0, xy(), 0, 0)), "");
        surface->mPointDisplay.clear();
        for (int i = 0; i < record().pointCount; ++i) {
            const CControlPoint& p = *record().points[static_cast<std::size_t>(i)];
            const double x = p.x * 1000, y = (1 - p.y) * 100;
            surface->mPointDisplay.push_back(CPointDisplay::at(x, y, 0, i, x - 5, y - 5, 10, 10));
        }
    }
    std::vector<XY> values() {
        std::vector<XY> out;
        for (int i = 0; i < xy()->getElementCount(-1); ++i) {
            CUIParamValue v;
            xy()->getNormalizedValue(v, i, -1);
            out.push_back({v[0], v[1]});
        }
        return out;
    }
    void setValues(const std::vector<XY>& points) {
        std::vector<CUIParamValue> v(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            v[i][0] = points[i].first;
            v[i][1] = points[i].second;
        }
        xy()->setNormalizedValues(0, static_cast<std::int32_t>(v.size()), v.data(), true, -1);
        sync();
        connector->take();
    }
    void expectValues(const std::vector<XY>& expected) {
        const std::vector<XY> got = values();
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, expected[i].first, 1e-12) << i;
            EXPECT_NEAR(got[i].second, expected[i].second, 1e-12) << i;
        }
    }
    static void event(CAttrMap& args, double x, double y, bool ctrl, bool doubleClick) {
        args.findOrAdd("x")->value.setReal(x);
        args.findOrAdd("y")->value.setReal(y);
        args.findOrAdd("is-ctrl")->value.setInt(ctrl);
        args.findOrAdd("is-double-click")->value.setInt(doubleClick);
        args.findOrAdd("is-button-l")->value.setInt(1);
        args.findOrAdd("button")->value.setInt('L');
    }
    void doubleClick(double x, double y, bool ctrl) {
        CAttrMap args;
        event(args, x, y, ctrl, true);
        ASSERT_EQ(test::takeMessage(surface->onMousePress(args)), "");
    }
};

TEST_F(CControlSurfaceXYPointsTest, SortingOrdersByXKeepsEqualsInOrderAndMovesTheReferences) {
    setValues({{0, 0.1}, {0.7, 0.2}, {0.3, 0.3}, {0.3, 0.4}, {1, 0.5}});
    surface->selection()->addPoint({0, 1}, true);   // the point at x 0.7
    ASSERT_EQ(test::takeMessage(CControlSurfaceXYPoints::sortXYPoints(*surface, 0, true, -1, nullptr)), "");
    expectValues({{0, 0.1}, {0.3, 0.3}, {0.3, 0.4}, {0.7, 0.2}, {1, 0.5}});
    EXPECT_EQ(surface->selection()->selected, std::vector<CControlPointRef>({{0, 3}}));
    EXPECT_NEAR(record().points[3]->x, 0.7, 1e-12);
    EXPECT_NEAR(record().points[3]->rawY, 0.2, 1e-12);
    EXPECT_EQ(connector->take().size(), 1u);   // one replacing change
    // Sorted already: nothing is written; disabled or outside simple xy mode: nothing happens.
    ASSERT_EQ(test::takeMessage(CControlSurfaceXYPoints::sortXYPoints(*surface, 0, true, -1, nullptr)), "");
    setValues({{0, 0.1}, {0.7, 0.2}, {0.3, 0.3}});
    ASSERT_EQ(test::takeMessage(CControlSurfaceXYPoints::sortXYPoints(*surface, 0, false, -1, nullptr)), "");
    surface->mIsSimpleXyParamMode = false;
    ASSERT_EQ(test::takeMessage(CControlSurfaceXYPoints::sortXYPoints(*surface, 0, true, -1, nullptr)), "");
    EXPECT_TRUE(connector->take().empty());
}

// A drag that holds a segment by its two ends: when sorting swaps the ends' places, the grabbed pair
// no longer runs as the segment does, and the drag knows it; ends held the other way round run as
// the segment after the swap.
TEST_F(CControlSurfaceXYPointsTest, SortingTellsTheDragWhetherTheGrabbedPairStillRunsAsItsSegment) {
    CSegmentDisplay segment;
    segment.start = {0, 1};
    segment.end = {0, 2};
    surface->mSegments = {segment};
    surface->drag().dragSegment = 0;
    surface->selection()->grabbedEnds = {{0, 1}, {0, 2}};
    // Point 1 (x 0.3) was dragged past point 2 (x 0.6): they change places, and so do the references.
    setValues({{0, 0.5}, {0.65, 0.2}, {0.6, 0.8}, {1, 0.5}});
    ASSERT_EQ(test::takeMessage(CControlSurfaceXYPoints::sortXYPoints(*surface, 0, true, -1, nullptr)), "");
    EXPECT_EQ(surface->selection()->grabbedEnds, std::vector<CControlPointRef>({{0, 2}, {0, 1}}));
    EXPECT_TRUE(surface->drag().isSegmentPairChanged);
    // Ends held the other way round: after the same swap they run as the segment does.
    surface->selection()->grabbedEnds = {{0, 2}, {0, 1}};
    setValues({{0, 0.5}, {0.65, 0.2}, {0.6, 0.8}, {1, 0.5}});
    ASSERT_EQ(test::takeMessage(CControlSurfaceXYPoints::sortXYPoints(*surface, 0, true, -1, nullptr)), "");
    EXPECT_EQ(surface->selection()->grabbedEnds, std::vector<CControlPointRef>({{0, 1}, {0, 2}}));
    EXPECT_FALSE(surface->drag().isSegmentPairChanged);
}

TEST_F(CControlSurfaceXYPointsTest, APointIsAddedInXOrderOnlyBetweenTheEnds) {
    ASSERT_EQ(test::takeMessage(surface->addPoint(0, false, -1, 450, 30)), "");
    expectValues({{0, 0.5}, {0.3, 0.2}, {0.45, 0.7}, {0.6, 0.8}, {1, 0.5}});
    EXPECT_EQ(surface->lastAddedPoint(), (CControlPointRef{0, 2}));
    EXPECT_TRUE(submittedSteps().empty());   // the gesture's release commits it
    surface->undoCollector().commit(CString("Control point add"));
    // One step; the collector names a step that changed one parameter after that parameter.
    EXPECT_EQ(submittedSteps(), std::vector<std::string>({"xy change"}));
    sync();
    for (const double px : {0.5, 999.5}) {   // within 0.001 of an end point
        ASSERT_EQ(test::takeMessage(surface->addPoint(0, false, -1, px, 30)), "");
        EXPECT_EQ(values().size(), 5u) << px;
    }
}

TEST_F(CControlSurfaceXYPointsTest, RemovingAnInnerPointIsOneStepAndAnEndPointOnlyGetsItsDefaultHeight) {
    ASSERT_EQ(test::takeMessage(surface->removePoint({0, 2}, false, -1, true, nullptr)), "");
    expectValues({{0, 0.5}, {0.3, 0.2}, {1, 0.5}});
    EXPECT_EQ(submittedSteps(), std::vector<std::string>({"xy change"}));
    sync();
    setValues({{0, 0.9}, {0.3, 0.2}, {1, 0.1}});
    for (const int end : {0, 2}) {
        ASSERT_EQ(test::takeMessage(surface->removePoint({0, end}, false, -1, true, nullptr)), "");
        sync();
    }
    // The defaults of elements 0 and 2 are (0, 0.5) and (0.6, 0.8): only their heights come back.
    expectValues({{0, 0.5}, {0.3, 0.2}, {1, 0.8}});
}

TEST_F(CControlSurfaceXYPointsTest, DoubleClicksRemoveTheSelectedPointsOrResetTheEndPoints) {
    surface->selection()->addPoint({0, 1}, true);
    surface->selection()->addPoint({0, 2}, true);
    doubleClick(300, 80, false);   // on point 1
    expectValues({{0, 0.5}, {1, 0.5}});
    EXPECT_EQ(submittedSteps(), std::vector<std::string>({"xy change"}));   // both in one step
    sync();
    setValues({{0, 0.9}, {0.5, 0.5}, {1, 0.1}});
    surface->selection()->addPoint({0, 0}, true);
    surface->selection()->addPoint({0, 2}, true);
    doubleClick(500, 50, true);
    expectValues({{0, 0.5}, {0.5, 0.5}, {1, 0.8}});
}

TEST_F(CControlSurfaceXYPointsTest, TheWheelMovesThePointNearestInXUpOrDownAsOneStep) {
    auto* settings = dynamic_cast<CGlobalSettings*>(ui->findObject(CString("ui.global-settings")));
    ASSERT_NE(settings, nullptr);
    settings->mouseWheelPrecisionFactor = 0.05;
    CAttrMap args;
    event(args, 580, 5, false, false);   // nearest in x to point 2 (0.6), far above it
    args.findOrAdd("delta")->value.setReal(1.0);
    ASSERT_EQ(test::takeMessage(surface->onMouseWheel(args)), "");
    expectValues({{0, 0.5}, {0.3, 0.2}, {0.6, 0.85}, {1, 0.5}});
    EXPECT_EQ(submittedSteps().size(), 1u);
    sync();
    for (int i = 0; i < 5; ++i)   // the top is the limit
        ASSERT_EQ(test::takeMessage(surface->onMouseWheel(args)), "");
    EXPECT_NEAR(values()[2].second, 1.0, 1e-12);
}

TEST_F(CControlSurfaceXYPointsTest, ACurveWithoutValuesShowsItsDefaultsAndTheFirstEditSendsThemAll) {
    setValues({});
    ASSERT_EQ(xy()->getElementCount(-1), 0);
    ASSERT_EQ(record().pointCount, 4);
    const XY defaults[4] = {{0, 0.5}, {0.3, 0.2}, {0.6, 0.8}, {1, 0.5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(record().points[static_cast<std::size_t>(i)]->x, defaults[i].first, 1e-12) << i;
        EXPECT_NEAR(record().points[static_cast<std::size_t>(i)]->y, defaults[i].second, 1e-12) << i;
    }
    auto* settings = dynamic_cast<CGlobalSettings*>(ui->findObject(CString("ui.global-settings")));
    settings->mouseWheelPrecisionFactor = 0.05;
    CAttrMap args;
    event(args, 580, 5, false, false);
    args.findOrAdd("delta")->value.setReal(1.0);
    ASSERT_EQ(test::takeMessage(surface->onMouseWheel(args)), "");
    expectValues({{0, 0.5}, {0.3, 0.2}, {0.6, 0.85}, {1, 0.5}});
}

TEST_F(CControlSurfaceXYPointsTest, ARunOfSelectedPointsDrawnWithSegmentsMovesSideways) {
    surface->mIsDrawSegments = true;
    setValues({{0, 0.5}, {0.3, 0.2}, {0.5, 0.4}, {0.8, 0.6}, {1, 0.5}});
    surface->selection()->addPoint({0, 1}, true);
    surface->selection()->addPoint({0, 2}, true);
    CInputState& input = shared->inputState();
    auto mouse = [&](CAttrMap& args, double x, double y) {
        input.mouseX = input.dragMouseX = x;
        input.mouseY = input.dragMouseY = y;
        event(args, x, y, false, false);
    };
    CAttrMap press;
    mouse(press, 300, 80);   // on point 1
    ASSERT_EQ(test::takeMessage(surface->onMousePress(press)), "");
    for (int i = 1; i <= 4; ++i) {
        CAttrMap move;
        mouse(move, 300 + 10 * i, 80 - 5 * i);
        ASSERT_EQ(test::takeMessage(surface->onMouseMove(move)), "");
    }
    CAttrMap release;
    mouse(release, 340, 60);
    ASSERT_EQ(test::takeMessage(surface->onMouseRelease(release)), "");
    // Both points moved 40 pixels of 1000 to the right and kept their heights.
    expectValues({{0, 0.5}, {0.34, 0.2}, {0.54, 0.4}, {0.8, 0.6}, {1, 0.5}});
}

} // namespace
} // namespace tal
