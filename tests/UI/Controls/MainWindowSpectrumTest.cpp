// The live spectrum in the product description's display: the container makes the live spectrum and
// its secondary behind the grid and the curves, every display setting of the spectrum reaches the
// audio parameter it stands for, and the sample-rate marker lies under the curves. (The freeze
// button's clicks are tried on a real instance in tests/tools/ProductSpectrumShotTest.cpp.)
#include "UI/CGraphSampleRate.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSource.h"
#include "UI/CSpectrum.h"
#include "UI/CSpectrumContainer.h"
#include "UI/CUIParam.h"
#include "UI/Controls/ProductDescriptionTree.h"

#include <gtest/gtest.h>

#include <string>

namespace tal {
namespace {

class MainWindowSpectrum : public CProductDescriptionTree {
protected:
    static std::string paramOf(const CObject* param) {
        const auto* p = dynamic_cast<const CUIParam*>(param);
        return p != nullptr && p->bridge() != nullptr ? textOf(p->bridge(), "param") : "<none>";
    }
};

TEST_F(MainWindowSpectrum, TheLiveSpectrumFollowsTheSpectrumSettings) {
    auto* container = find<CSpectrumContainer>("display.switched-view");
    ASSERT_NE(container, nullptr);
    CSpectrum* live = container->liveSlot().primary;
    CSpectrum* secondary = container->liveSlot().secondary;
    ASSERT_NE(live, nullptr);
    ASSERT_NE(secondary, nullptr);
    EXPECT_EQ(textOf(live, "viz-name"), "plugin.modMain.modSpectrum");
    EXPECT_EQ(textOf(secondary, "viz-name"), "plugin.modMain.modSpectrum-sec");
    const std::string settings = "plugin.modMain.modDelmaro.spectrum-params.";
    const std::pair<const char*, const char*> params[] = {
        {"ui-param-slope", "slope"},         {"ui-param-smoothing", "smoothing"}, {"ui-param-offset", "offset"},
        {"ui-param-align0db", "align0db"},   {"ui-param-antialias", "antialias"}, {"ui-param-filled-display", "fill"},
    };
    for (CSpectrum* s : {live, secondary})
        for (const auto& [name, param] : params) {
            SCOPED_TRACE(name);
            const CObject* child = s->findChild(CString(name));
            EXPECT_EQ(paramOf(child), settings + param);
            const auto* p = dynamic_cast<const CUIParam*>(child);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->groupSelector(), dynamic_cast<CParamGroupSource*>(root->findObject(CString("ui.groupsel"))));
        }
    // Behind the grid, the sample-rate marker and the curves, above the display itself.
    auto* display = find<CView>("display");
    ASSERT_NE(display, nullptr);
    for (const char* path : {"display.grid", "display.graph-sample-rate", "display.graph", "display.control-surface"}) {
        SCOPED_TRACE(path);
        auto* view = find<CView>(path);
        ASSERT_NE(view, nullptr);
        EXPECT_LT(live->z(), view->z());
        EXPECT_LT(secondary->z(), view->z());
    }
    EXPECT_GT(live->z(), display->z());
}

TEST_F(MainWindowSpectrum, TheSampleRateMarkerLiesUnderTheCurves) {
    auto* marker = find<CGraphSampleRate>("display.graph-sample-rate");
    auto* graph = find<CView>("display.graph");
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(graph, nullptr);
    EXPECT_LT(marker->z(), graph->z());
    EXPECT_EQ(textOf(marker, "sample-rate-monitor"), "ui.sample-rate-monitor");
    EXPECT_EQ(textOf(marker, "min-max-freq"), "ui.freq-range");
    EXPECT_NE(root->findObject(CString("ui.sample-rate-monitor")), nullptr);
}

} // namespace
} // namespace tal
