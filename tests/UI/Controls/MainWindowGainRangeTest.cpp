// The EQ range of the product's main window on a real instance: each state of the instance's
// "EQRange" sets the gain axis of the response display alike for the curves, the band handles, the
// gain ruler and the grid it draws, to plus and minus the dB its name gives; the RANGE readout
// changes it with the wheel and a drag.
#include "UI/CGraph.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceVisual.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/ProductEditorTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace tal {
namespace {

class MainWindowGainRange : public CProductEditorTree {
protected:
    std::string rangeText() {
        auto* readout = find<CReadOut>("bottom-bar.master-controls.range.value");
        return readout != nullptr ? textOf(readout, "title") : "<no readout>";
    }
    // The middle of the RANGE readout, in points.
    static constexpr double kReadoutX = 603.0, kReadoutY = 485.0;
};

// The eight states as the host names them; the gain axis runs from minus to plus the number each
// name begins with.
const char* const kStates[] = {"3 dB", "6 dB", "9 dB", "12 dB", "15 dB", "18 dB", "24 dB", "30 dB"};

TEST_F(MainWindowGainRange, EachStateSetsTheCurvesHandlesRulerAndGridAlike) {
    for (const char* state : kStates) {
        SCOPED_TRACE(state);
        const double range = std::strtod(state, nullptr);
        // A bell at 1 kHz two thirds of the way up the axis.
        const double gain = std::round(range * 2.0 / 3.0);
        setHostParameter("EQRange", state);
        setHostParameter("Type1", "Peaking");
        setHostParameter("Freq1", "1000");
        setHostParameter("Gain1", std::to_string(int(gain)).c_str());
        run(8);
        EXPECT_EQ(rangeText(), state);

        auto* graph = find<CGraph>("display.graph");
        ASSERT_NE(graph, nullptr);
        ASSERT_NE(graph->area(), nullptr);
        const CAreaRect& box = graph->area()->totalRect();
        auto rowOf = [&](double dB) { return box.y + box.height * (range - dB) / (2.0 * range); };

        // The sum curve tops out at the band's gain, exactly at the band's own column.
        double top = 1e9;
        for (const auto& curve : graph->curves())
            if (curve->isSummary && !curve->isAlternate)
                for (int i = 0; i < curve->pointCount(); ++i)
                    top = std::min(top, curve->points[std::size_t(2 * i + 1)]);
        EXPECT_NEAR(top, rowOf(gain), 1e-6 * box.height);

        // The band's handle sits there too, the handles of the bands that are off on 0 dB.
        auto* surface = find<CControlSurfaceVisual>("display.control-surface");
        ASSERT_NE(surface, nullptr);
        ASSERT_FALSE(surface->pointDisplay().empty());
        for (const CPointDisplay& point : surface->pointDisplay()) {
            SCOPED_TRACE(point.point);
            const double windowY = surface->area()->totalRect().y + point.y;
            EXPECT_NEAR(windowY, rowOf(point.point == 0 ? gain : 0.0), 1.0);
        }

        // The gain ruler spans the same range: each of its labels inside it has its hairline (which
        // the grid draws) at the label value's row, 0 dB among them, and the labels reach at least
        // half way up the range.
        auto* ruler = find<CRuler>("ruler-gain");
        ASSERT_NE(ruler, nullptr);
        EXPECT_EQ(ruler->scale().min, -range);
        EXPECT_EQ(ruler->scale().max, range);
        std::vector<double> hairlines;
        ASSERT_GT(ruler->getHairlines(hairlines), 0);
        auto hasHairlineAt = [&](double y) {
            return std::any_of(hairlines.begin(), hairlines.end(), [&](double h) { return std::fabs(h - y) < 1.0; });
        };
        EXPECT_TRUE(hasHairlineAt(rowOf(0.0)));
        double highest = -1e9;
        for (double v : ruler->scale().labelValues) {
            EXPECT_LE(std::fabs(v), range);
            if (std::fabs(v) == range)
                continue;   // the end labels: the range's edges hold no grid line
            highest = std::max(highest, v);
            EXPECT_TRUE(hasHairlineAt(rowOf(v))) << v << " dB";
        }
        EXPECT_GE(highest, range / 2.0);
    }
}

// The wheel over the RANGE readout steps one state each way; a drag upwards raises it, a long
// one to the top state.
TEST_F(MainWindowGainRange, TheRangeReadoutTakesTheWheelAndADrag) {
    ASSERT_EQ(rangeText(), "12 dB");
    auto wheel = [&](double steps) {
        CNativeEvent e;
        e.type = CNativeEvent::Type::MouseWheel;
        e.x = kReadoutX;
        e.y = kReadoutY;
        e.delta = steps;
        inject(e);
        run(4);
    };
    mouse(CNativeEvent::Type::MouseMove, kReadoutX, kReadoutY);
    run(2);
    wheel(1);
    EXPECT_EQ(rangeText(), "15 dB");
    wheel(-1);
    wheel(-1);
    EXPECT_EQ(rangeText(), "9 dB");
    mouse(CNativeEvent::Type::MouseButton, kReadoutX, kReadoutY, true, CNativeEvent::kLeftButton);
    run(1);
    for (double y = kReadoutY - 40.0; y >= 40.0; y -= 40.0) {
        mouse(CNativeEvent::Type::MouseMove, kReadoutX, y, false, CNativeEvent::kLeftButton);
        run(1);
    }
    mouse(CNativeEvent::Type::MouseButton, kReadoutX, 40.0, false, 0);
    run(6);
    EXPECT_EQ(rangeText(), "30 dB");
}

} // namespace
} // namespace tal
