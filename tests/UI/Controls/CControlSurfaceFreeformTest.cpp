// Freeform drawing of a curve-editor layer in simple xy mode on a recording editor: switching on
// resamples the points into an even row, switching off thins it, each as one undo step; a switch
// that cannot be made changes nothing and says why. On the audio side's registry, undoing a switch
// gives back the points and the mode exactly.
#include "UI/Controls/CControlSurfaceFreeform.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamLock.h"

#include "UI/Controls/CCurveResampler.h"
#include "UI/Controls/SurfaceLayerTestTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tal {
namespace {

using CPointXY = CControlSurfaceFreeform::CPointXY;

// A layer "group-main" whose points are the elements of a two-component xy parameter (0..1 each,
// starting with (0, 0), (0.5, 1), (1, 0)), with a freeform-drawing parameter and 60 points per row.
class CControlSurfaceFreeformTest : public CControlSurfaceLayerTest {
protected:
    void SetUp() override {
        CControlSurfaceLayerTest::SetUp();
        bridgeWith("xy-bridge", *makeInfo("xy", 2, 0, 1, "0 0,0.5 1,1 0"));
        bridgeWith("ff-bridge", *makeInfo("ff", 1, 0, 1, "0"));
        surface->mIsSimpleXyParamMode = true;
        surface->undoCollector().attach(client);
        makeXyLayer(true);
        // The points follow the parameter as its values arrive from the audio side.
        ASSERT_EQ(test::takeMessage(surface->onLayerParamChanged(0, xy(), 0, 0)), "");
        ASSERT_EQ(record().pointCount, 3);
        ASSERT_EQ(test::takeMessage(surface->activateSelection()), "");
        connector->take();
    }
    void makeXyLayer(bool withFreeform, const char* name = "group-main") {
        std::vector<std::pair<const char*, const char*>> params = {{"ui-param-xy", "ui.xy-bridge"}};
        if (withFreeform)
            params.push_back({"ui-param-freeform-drawing", "ui.ff-bridge"});
        makeLayerWith(name, {{"freeform-drawing-point-count", "60"}}, params);
    }
    CUIParam* xy() { return dynamic_cast<CUIParam*>(ui->findObject(CString("ui.surface.group-main.ui-param-xy"))); }
    CUIParam* freeform() {
        return dynamic_cast<CUIParam*>(ui->findObject(CString("ui.surface.group-main.ui-param-freeform-drawing")));
    }
    std::vector<CPointXY> positions() {
        std::vector<CPointXY> out;
        for (int i = 0; i < xy()->getElementCount(-1); ++i) {
            CUIParamValue v;
            xy()->getNormalizedValue(v, i, -1);
            out.push_back({v[0], v[1]});
        }
        return out;
    }
    void setPositions(const std::vector<CPointXY>& points) {
        std::vector<CUIParamValue> values(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            values[i][0] = points[i].x;
            values[i][1] = points[i].y;
        }
        xy()->setNormalizedValues(0, static_cast<std::int32_t>(values.size()), values.data(), true, -1);
        connector->take();
    }
    CError* switchTo(bool on) { return CControlSurfaceFreeform::setFreeformDrawing(*surface, 0, on); }
};

TEST_F(CControlSurfaceFreeformTest, SwitchingOnResamplesThePointsIntoAnEvenRowAsOneStep) {
    surface->selection()->addPoint({0, 1}, true);
    ASSERT_EQ(test::takeMessage(switchTo(true)), "");
    EXPECT_TRUE(record().isFreeformOn);
    EXPECT_EQ(plain(freeform(), 0), 1.0);
    EXPECT_TRUE(surface->selection()->selected.empty());
    const std::vector<CPointXY> row = positions();
    ASSERT_EQ(row.size(), 60u);
    // The heights are the curve through (0, 0), (0.5, 1), (1, 0) sampled in 60 columns.
    CCurveResampler resampler;
    resampler.setup(60, false, 0.5);
    const double xs[3] = {0.0, 0.5, 1.0}, ys[3] = {0.0, 1.0, 0.0};
    std::vector<double> heights(60);
    resampler.resample(xs, ys, 3, heights.data(), 60, 0.0, 1);
    for (int i = 0; i < 60; ++i) {
        EXPECT_NEAR(row[static_cast<std::size_t>(i)].x, i / 59.0, 1e-12) << i;
        EXPECT_NEAR(row[static_cast<std::size_t>(i)].y, heights[static_cast<std::size_t>(i)], 1e-12) << i;
    }
    EXPECT_EQ(row.front().y, 0.0);
    EXPECT_EQ(row.back().y, 0.0);
    EXPECT_GT(row[29].y, 0.95);
    EXPECT_EQ(submittedSteps(), std::vector<std::string>({"Freeform drawing mode toggle"}));

    // Switching to the state the layer has changes nothing.
    ASSERT_EQ(test::takeMessage(switchTo(true)), "");
    EXPECT_TRUE(connector->take().empty());
}

TEST_F(CControlSurfaceFreeformTest, SwitchingOffKeepsOnlyThePointsThatCarryTheShape) {
    struct Case {
        const char* what;
        std::vector<CPointXY> row;
        std::vector<CPointXY> kept;
    };
    std::vector<CPointXY> line;
    for (int i = 0; i < 60; ++i)
        line.push_back({i / 59.0, 0.2 + 0.5 * i / 59.0});
    // Points 1 and 3 lie on the lines from their left neighbours to their right ones; point 2,
    // the corner, lies far from the line from point 0 to point 3.
    const std::vector<CPointXY> bent = {{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {0.75, 0.25}, {1, 0}};
    const Case cases[] = {
        {"a straight row", line, {line.front(), line.back()}},
        {"a corner", bent, {bent[0], bent[2], bent[4]}},
        {"two points", {{0.1, 0.1}, {0.2, 0.9}}, {{0.1, 0.1}, {0.2, 0.9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setPositions(c.row);
        record().isFreeformOn = true;
        ASSERT_EQ(test::takeMessage(switchTo(false)), "");
        EXPECT_FALSE(record().isFreeformOn);
        EXPECT_EQ(plain(freeform(), 0), 0.0);
        const std::vector<CPointXY> kept = positions();
        ASSERT_EQ(kept.size(), c.kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_NEAR(kept[i].x, c.kept[i].x, 1e-12) << i;
            EXPECT_NEAR(kept[i].y, c.kept[i].y, 1e-12) << i;
        }
        EXPECT_EQ(submittedSteps(), std::vector<std::string>({"Freeform drawing mode toggle"}));
    }
}

TEST_F(CControlSurfaceFreeformTest, ThinningTestsEachPointAgainstItsNeighboursStrictly) {
    struct Case {
        const char* what;
        std::vector<CPointXY> points;
        double threshold;
        std::size_t kept;
    };
    const Case cases[] = {
        {"on the line", {{0, 0}, {0.5, 0.5}, {1, 1}}, 0.05, 2},
        {"threshold 0 removes nothing", {{0, 0}, {0.5, 0.5}, {1, 1}}, 0.0, 3},
        {"0.06 from the chord stays", {{0, 0}, {0.5, 0.06}, {1, 0}}, 0.05, 3},
        {"0.04 from the chord goes", {{0, 0}, {0.5, 0.04}, {1, 0}}, 0.05, 2},
        {"ends that coincide keep the middle", {{0, 0}, {0.5, 0.01}, {0, 0}}, 0.05, 3},
        {"one point", {{0.3, 0.3}}, 0.05, 1},
        {"none", {}, 0.05, 0},
    };
    for (const Case& c : cases) {
        std::vector<CPointXY> points = c.points;
        CControlSurfaceFreeform::thinOut(points, c.threshold);
        EXPECT_EQ(points.size(), c.kept) << c.what;
        if (!c.points.empty()) {
            EXPECT_EQ(points.front().x, c.points.front().x) << c.what;
            EXPECT_EQ(points.back().y, c.points.back().y) << c.what;
        }
    }
}

TEST_F(CControlSurfaceFreeformTest, ASwitchThatCannotBeMadeChangesNothingAndSaysWhy) {
    struct Case {
        const char* what;
        int pointCount;
        bool simpleMode;
        const char* message;
    };
    const Case cases[] = {
        {"one point per row", 1, true, "Freeform point count 1 is below 2."},
        {"no point per row", 0, true, "Freeform point count 0 is below 2."},
        {"no count", 60, false, "UIParamCount not defined."},
        {"one point more than the layer holds", 1000, true, "Freeform point count 1000 is above the layer's maximum 999."},
        {"a count far out of reach", 2000000000, true,
         "Freeform point count 2000000000 is above the layer's maximum 999."},
    };
    surface->selection()->addPoint({0, 1}, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        record().freeformPointCount = c.pointCount;
        surface->mIsSimpleXyParamMode = c.simpleMode;
        const std::string message = test::takeMessage(switchTo(true));
        EXPECT_EQ(message.substr(0, message.find('\n')), c.message);
        EXPECT_FALSE(record().isFreeformOn);
        EXPECT_EQ(plain(freeform(), 0), 0.0);
        EXPECT_EQ(positions().size(), 3u);
        EXPECT_EQ(surface->selection()->selected.size(), 1u);
        EXPECT_TRUE(connector->take().empty());
    }
}

TEST_F(CControlSurfaceFreeformTest, ALayerWithoutBothParametersCannotBeSwitched) {
    makeXyLayer(false, "plain");   // layer 1: an xy parameter only
    for (const int layer : {1, 7}) {
        const std::string message = test::takeMessage(CControlSurfaceFreeform::setFreeformDrawing(*surface, layer, true));
        EXPECT_EQ(message.substr(0, message.find('\n')),
                  "Freeform drawing needs the layer's xy and freeform-drawing parameters.")
            << layer;
    }
    EXPECT_FALSE(surface->layer(1)->isFreeformOn);
    EXPECT_TRUE(connector->take().empty());
}

TEST_F(CControlSurfaceFreeformTest, TheToggleEventSwitchesTheCurrentLayerBackAndForth) {
    CAttrMap none;
    ASSERT_EQ(test::takeMessage(surface->onToggleFreeformDrawing(none)), "");
    EXPECT_TRUE(record().isFreeformOn);
    EXPECT_EQ(positions().size(), 60u);
    ASSERT_EQ(test::takeMessage(surface->onToggleFreeformDrawing(none)), "");
    EXPECT_FALSE(record().isFreeformOn);
    EXPECT_LT(positions().size(), 60u);
    EXPECT_EQ(submittedSteps(),
              std::vector<std::string>({"Freeform drawing mode toggle", "Freeform drawing mode toggle"}));
    // Switching off a layer that is off does nothing.
    ASSERT_EQ(test::takeMessage(surface->onDisableFreeformDrawing()), "");
    EXPECT_TRUE(connector->take().empty());
    record().isFreeformOn = true;
    ASSERT_EQ(test::takeMessage(surface->onDisableFreeformDrawing()), "");
    EXPECT_FALSE(record().isFreeformOn);
}

// The layer bound to an xy parameter and a freeform-drawing parameter of the audio side's registry
// through an interface client of its own ("ui.audio"), whose undo history takes the surface's
// steps: three points (0, 0), (0.5, 1), (1, 0.25) and freeform drawing off.
class CControlSurfaceFreeformAudioTest : public CControlSurfaceLayerTest {
protected:
    void SetUp() override {
        CControlSurfaceLayerTest::SetUp();
        xyAudio = addAudioParam("plugin.xy", "xy", 2, 0, 1, "0 0,0.5 1,1 0.25");
        freeformAudio = addAudioParam("plugin.ff", "ff", 1, 0, 1, "0");
        audio = openClient("audio");
        addBridge("xy-audio", "plugin.xy", "^audio");
        addBridge("ff-audio", "plugin.ff", "^audio");
        tick();   // the definitions and values arrive
        surface->mIsSimpleXyParamMode = true;
        surface->undoCollector().attach(audio);
        makeLayerWith("group-main", {{"freeform-drawing-point-count", "60"}},
                      {{"ui-param-xy", "ui.xy-audio"}, {"ui-param-freeform-drawing", "ui.ff-audio"}});
        // The values arrived before the layer: it reads them once, as the editor's set-up does.
        auto* xy = dynamic_cast<CUIParam*>(ui->findObject(CString("ui.surface.group-main.ui-param-xy")));
        ASSERT_NE(xy, nullptr);
        ASSERT_EQ(test::takeMessage(surface->onLayerParamChanged(0, xy, 0, 0)), "");
        ASSERT_EQ(record().pointCount, 3);
    }
    // The audio side's xy elements and freeform value.
    std::vector<CControlSurfaceFreeform::CPointXY> audioPoints() {
        CAudioParamLock lock(xyAudio);
        std::vector<CControlSurfaceFreeform::CPointXY> out;
        for (int i = 0; i < xyAudio->getCurrent().getElementCount(0); ++i)
            out.push_back({xyAudio->getCurrent().getValue(0, i, 0), xyAudio->getCurrent().getValue(0, i, 1)});
        return out;
    }
    double audioFreeform() {
        CAudioParamLock lock(freeformAudio);
        return freeformAudio->getCurrent().getValue(0, 0, 0);
    }
    // The layer's points as the surface holds them.
    std::vector<CControlSurfaceFreeform::CPointXY> shownPoints() {
        std::vector<CControlSurfaceFreeform::CPointXY> out;
        for (int i = 0; i < record().pointCount; ++i)
            out.push_back({record().points[std::size_t(i)]->x, record().points[std::size_t(i)]->y});
        return out;
    }
    void toggle() {
        CAttrMap none;
        ASSERT_EQ(test::takeMessage(surface->onToggleFreeformDrawing(none)), "");
        tick();
    }
    void step(int by) {
        audio->setUndoHistoryPos(audio->undoHistoryPosition() + by);
        tick();
    }
    // The state of both sides: the points and the mode, on the audio side and on the surface.
    struct State {
        std::vector<CControlSurfaceFreeform::CPointXY> points;
        double flag;
        bool isOn;
        std::vector<CControlSurfaceFreeform::CPointXY> shown;
    };
    State state() { return {audioPoints(), audioFreeform(), record().isFreeformOn, shownPoints()}; }
    static void expectSame(const State& a, const State& b) {
        ASSERT_EQ(a.points.size(), b.points.size());
        for (std::size_t i = 0; i < a.points.size(); ++i) {
            EXPECT_EQ(a.points[i].x, b.points[i].x) << i;
            EXPECT_EQ(a.points[i].y, b.points[i].y) << i;
        }
        EXPECT_EQ(a.flag, b.flag);
        EXPECT_EQ(a.isOn, b.isOn);
        ASSERT_EQ(a.shown.size(), b.shown.size());
        for (std::size_t i = 0; i < a.shown.size(); ++i) {
            EXPECT_EQ(a.shown[i].x, b.shown[i].x) << i;
            EXPECT_EQ(a.shown[i].y, b.shown[i].y) << i;
        }
    }
    std::vector<std::string> history() {
        std::vector<std::string> names;
        const CStringList& list = audio->undoHistoryNames();
        for (int i = 1; i < list.count(); ++i) {
            const std::string name = text(list[i]);
            names.push_back(name.substr(0, name.find(" (")));
        }
        return names;
    }

    CAudioParam* xyAudio = nullptr;
    CAudioParam* freeformAudio = nullptr;
    CAudioInterfaceClient* audio = nullptr;
};

// Each switch is one step of the audio side's history; undoing it gives back the exact points and
// mode on both sides (the surface rebuilds its points and its flag from the audio side's values),
// and redoing it the switched ones.
TEST_F(CControlSurfaceFreeformAudioTest, UndoingASwitchRestoresThePointsAndTheModeExactly) {
    const State off = state();
    ASSERT_EQ(off.points.size(), 3u);
    EXPECT_EQ(off.flag, 0.0);
    EXPECT_FALSE(off.isOn);

    toggle();
    const State on = state();
    EXPECT_EQ(on.points.size(), 60u);
    EXPECT_EQ(on.flag, 1.0);
    EXPECT_TRUE(on.isOn);
    EXPECT_EQ(on.shown.size(), 60u);
    EXPECT_EQ(history(), std::vector<std::string>({"Freeform drawing mode toggle"}));

    step(-1);
    expectSame(state(), off);
    step(+1);
    expectSame(state(), on);

    // Off again: the row thinned to the points that carry its shape, one more step; undone, the
    // whole row and the mode come back.
    toggle();
    const State thinned = state();
    EXPECT_FALSE(thinned.isOn);
    EXPECT_EQ(thinned.flag, 0.0);
    EXPECT_LT(thinned.points.size(), 60u);
    EXPECT_GE(thinned.points.size(), 3u);
    EXPECT_EQ(history(), std::vector<std::string>({"Freeform drawing mode toggle", "Freeform drawing mode toggle"}));
    step(-1);
    expectSame(state(), on);
    step(-1);
    expectSame(state(), off);
    step(+2);
    expectSame(state(), thinned);
}

} // namespace
} // namespace tal
