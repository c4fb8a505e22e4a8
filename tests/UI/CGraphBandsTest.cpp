// The response graph over real band parameters, every band shown: three bands each in its colour, the
// highlighted one filled, and the summary over them, at 1x and 2x; the same
// picture painted in four sectors at once.
#include "UI/CGraph.h"

#include "Core/CCreatorRegistry.h"
#include "UI/CControlSurfaceExtern.h"
#include "UI/CSector.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/ControlCreators.h"
#include "support/GraphBandsTree.h"
#include "support/ReferenceImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace tal {
namespace {

// A curve editor with colorized bands (hue 0.3 apart) whose active band is band 1.
class CColorizedSurface : public CObject, public CControlSurfaceExtern {
public:
    bool isColorizedBandsEnabled() override { return true; }
    double getBandHue(std::int32_t band) override { return 0.05 + 0.3 * band; }
    bool updateActiveBands(std::int32_t, std::vector<std::int32_t>& active, std::vector<std::int32_t>& previous) override {
        if (active == std::vector<std::int32_t>{1})
            return false;
        previous = active;
        active = {1};
        return true;
    }
    CError* updateHover() override { return nullptr; }
};

class CGraphBandsTest : public CGraphBandsTree {
protected:
    void SetUp() override {
        CGraphBandsTree::SetUp();
        static const bool registered = [] {
            static const CCreatorTableEntry table[] = {
                {"test:colorized-surface", [] { return static_cast<CObject*>(new CColorizedSurface); }, &CObject::initScheme},
                {"", nullptr, nullptr},
            };
            return CCreatorRegistry::instance().registerTable(table) == 0;
        }();
        ASSERT_TRUE(registered);
        CObject* object = nullptr;
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, ui, "test:colorized-surface", "surface", {})), "");
        build({{80.0, 6.0, 1.0}, {700.0, -7.0, 0.7}, {5000.0, 4.0, 1.5}}, 300, 120,
              {{"control-surface", "ui.surface"}, {"colorized-bands-opacity", "0.25"},
               {"colorized-bands-opacity-damping", "0.5"}, {"current-graph", "1"}, {"is-show-all-graphs", "true"}});
    }
    void TearDown() override {
        CGraphBandsTree::TearDown();
        CWorkerThreadPool::releaseIdleWorkers();
    }
    // The graph painted into one sector of the window's pixels, or split in four painted at once.
    std::unique_ptr<CSector> paint(int parts) {
        const CAreaRect& total = window->area()->totalRect();
        const std::int32_t w = std::int32_t(total.width), h = std::int32_t(total.height);
        auto whole = std::make_unique<CSector>();
        whole->windowRect = CPixelRect{0, 0, w, h};
        whole->clipRect = CPixelRect{0, 0, w, h};
        whole->backBuffer = std::make_unique<CLinearBitmap>();
        EXPECT_EQ(whole->backBuffer->setSize(w, h, true), nullptr);
        whole->target = whole->backBuffer.get();
        if (parts == 1) {
            graph->paintToSector(*whole);
            return whole;
        }
        std::vector<std::unique_ptr<CSector>> sectors;
        std::vector<std::thread> workers;
        for (int i = 0; i < parts; ++i) {
            auto s = std::make_unique<CSector>();
            const std::int32_t x0 = w * i / parts, x1 = w * (i + 1) / parts;
            s->windowRect = CPixelRect{x0, 0, x1 - x0, h};
            s->clipRect = CPixelRect{0, 0, x1 - x0, h};
            s->backBuffer = std::make_unique<CLinearBitmap>();
            EXPECT_EQ(s->backBuffer->setSize(x1 - x0, h, true), nullptr);
            s->target = s->backBuffer.get();
            sectors.push_back(std::move(s));
        }
        for (auto& s : sectors)
            workers.emplace_back([this, sector = s.get()] { graph->paintToSector(*sector); });
        for (std::thread& t : workers)
            t.join();
        for (const auto& s : sectors)
            for (std::int32_t y = 0; y < h; ++y)
                for (std::int32_t x = 0; x < s->windowRect.width; ++x)
                    std::memcpy(whole->backBuffer->pixel(s->windowRect.x + x, y), s->backBuffer->pixel(x, y), 4);
        return whole;
    }
};

TEST_F(CGraphBandsTest, BandsInTheirColoursWithTheHighlightedOneFilled) {
    for (const double s : {1.0, 2.0}) {
        SCOPED_TRACE(s);
        window->area()->setWindowScale(s, s);
        ASSERT_EQ(takeMessage(window->updateLayout()), "");
        graph->selectColorStates();
        ASSERT_TRUE(graph->prepareDraw());
        // Each band peaks or dips by its gain at its frequency (the column nearest it).
        const std::vector<double>* low = response->getFilterCurve(0);
        ASSERT_NE(low, nullptr);
        EXPECT_NEAR(*std::max_element(low->begin(), low->end()), 6.0, 0.05);
        const std::vector<double>* dip = response->getFilterCurve(1);
        ASSERT_NE(dip, nullptr);
        EXPECT_NEAR(*std::min_element(dip->begin(), dip->end()), -7.0, 0.05);
        // Three band curves and the summary, band 1 highlighted.
        int bands = 0, highlighted = 0;
        for (const auto& curve : graph->curves()) {
            bands += curve->key >= 0 ? 1 : 0;
            highlighted += curve->isHighlighted ? 1 : 0;
        }
        EXPECT_EQ(bands, 3);
        EXPECT_EQ(highlighted, 1);
        auto picture = paint(1);
        EXPECT_TRUE(matchesReference(*picture->backBuffer, s == 1.0 ? "graph-bands-1x" : "graph-bands-2x", 2, 10));
    }
}

// Four sectors painted at once from the prepared jobs give the one-sector picture (anti-aliased
// curve edges cut by a sector border may round a few levels apart).
TEST_F(CGraphBandsTest, ConcurrentSectorsPaintTheBandsLikeOneSector) {
    graph->selectColorStates();
    ASSERT_TRUE(graph->prepareDraw());
    auto one = paint(1);
    auto four = paint(4);
    const CLinearBitmap& a = *one->backBuffer;
    const CLinearBitmap& b = *four->backBuffer;
    int worst = 0;
    for (std::int32_t y = 0; y < a.height(); ++y)
        for (std::int32_t x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(a.pixel(x, y)[c]) - int(b.pixel(x, y)[c])));
    EXPECT_LE(worst, 3);
}

// The same bands over the gain range -30 .. 10 dB, with a gain ruler left of the window (its range
// laid over the window's height) named as the graph's zero-level ruler, or without one.
class CGraphZeroLevelTest : public CGraphBandsTree {
protected:
    void SetUp() override {}   // each build sets the tree up
    void build(bool withRuler) {
        CGraphBandsTree::SetUp();
        CCreatorRegistry& registry = CCreatorRegistry::instance();
        if (registry.find(CString("ui:ruler")) == nullptr)
            registry.registerTable(kControlCreatorTable);
        if (registry.find(CString("test:colorized-surface")) == nullptr) {
            static const CCreatorTableEntry table[] = {
                {"test:colorized-surface", [] { return static_cast<CObject*>(new CColorizedSurface); }, &CObject::initScheme},
                {"", nullptr, nullptr},
            };
            registry.registerTable(table);
        }
        CObject* object = nullptr;
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, ui, "test:colorized-surface", "surface", {})), "");
        CGraphBandsTree::build({{80.0, 6.0, 1.0}, {700.0, -7.0, 0.7}, {5000.0, 4.0, 1.5}}, 300, 120,
                               {{"control-surface", "ui.surface"}, {"colorized-bands-opacity", "0.25"},
                                {"colorized-bands-opacity-damping", "0.5"}, {"current-graph", "1"},
                                {"zero-level-ruler", withRuler ? "ui.window.ruler" : ""}});
        CObject* range = ui->findObject(CString(".gain-range"));
        ASSERT_NE(range, nullptr);
        ASSERT_EQ(takeMessage(range->setAttr(CString("min"), CString("-30"), true)), "");
        ASSERT_EQ(takeMessage(range->setAttr(CString("max"), CString("10"), true)), "");
        if (withRuler) {
            ASSERT_EQ(takeMessage(ParamTestTreeBuild(object, window, "ui:ruler", "ruler",
                                                     {{"placement", "left"}, {"ruled-view", "^"}, {"is-maxed", "true"},
                                                      {"hairline-lengths", "4 5 6 8"}, {"min-max", "ui.gain-range"},
                                                      {"ruler-stepping", "5/10/20"}})),
                      "");
            ruler = dynamic_cast<CRuler*>(object);
        }
        ASSERT_EQ(takeMessage(window->updateLayout()), "");
        graph->selectColorStates();
        ASSERT_TRUE(graph->prepareDraw());
    }
    void TearDown() override {
        CGraphBandsTree::TearDown();
        CWorkerThreadPool::releaseIdleWorkers();
    }
    // The brightest channel of the graph's pixel at (x, y), painted into one sector.
    std::uint8_t brightnessAt(std::int32_t x, std::int32_t y) {
        CSector sector;
        sector.windowRect = CPixelRect{0, 0, 300, 120};
        sector.clipRect = CPixelRect{0, 0, 300, 120};
        sector.backBuffer = std::make_unique<CLinearBitmap>();
        EXPECT_EQ(sector.backBuffer->setSize(300, 120, true), nullptr);
        sector.target = sector.backBuffer.get();
        graph->paintToSector(sector);
        const std::uint8_t* p = sector.backBuffer->pixel(x, y);
        return std::max({p[0], p[1], p[2]});
    }

    CRuler* ruler = nullptr;
};

// 0 dB lies a quarter of the way down the gain range -30 .. 10: with the gain ruler the highlighted
// band's fill (a dip of -7 dB at 700 Hz, about row 51) reaches up to that row, 30 pixels from the
// top; without a ruler the 0 dB line is taken at mid-height and the fill hangs from the dip down to
// row 60 instead.
TEST_F(CGraphZeroLevelTest, HighlightedFillsReachTheZeroLineOfTheGainRuler) {
    // The column of 700 Hz on the logarithmic 20 .. 20000 Hz axis, 300 pixels wide.
    const std::int32_t column = std::int32_t(std::lround(299.0 * std::log(700.0 / 20.0) / std::log(1000.0)));
    for (const bool withRuler : {true, false}) {
        SCOPED_TRACE(withRuler ? "with the gain ruler" : "without a ruler");
        if (!withRuler)
            TearDown();
        build(withRuler);
        const double zero = withRuler ? 0.25 * 119.0 / 120.0 : 0.5;
        EXPECT_NEAR(graph->zeroLevel(), zero, 1e-12);
        const bool above = brightnessAt(column, 40) > 8, below = brightnessAt(column, 57) > 8;
        EXPECT_EQ(above, withRuler);
        EXPECT_EQ(below, !withRuler);
    }
}


// A graph twice as wide as its window shows its left half: the curves hold one point per visible
// column, and a height is read at the column that a horizontal position of the whole graph falls on.
class CGraphZoomTest : public CGraphBandsTree {};

TEST_F(CGraphZoomTest, HeightsOfAWiderGraphAreReadAtTheColumnsDrawn) {
    build({{60.0, 9.0, 1.0}, {300.0, -9.0, 1.0}}, 200, 100, {{"width", "400"}});
    ASSERT_TRUE(graph->prepareDraw());
    const CAreaRect& total = graph->area()->totalRect();
    const CAreaRect& clip = graph->area()->clipRect();
    ASSERT_NEAR(total.width, 2.0 * clip.width, 1e-9);
    const CGraph::CGraphCurve* summary = nullptr;
    for (const auto& curve : graph->curves())
        if (curve->isSummary && summary == nullptr)
            summary = curve.get();
    ASSERT_NE(summary, nullptr);
    const std::int32_t n = summary->pointCount();
    ASSERT_EQ(n, std::int32_t(std::lround(clip.width)));
    const auto height = [&](std::int32_t k) { return summary->points[std::size_t(2 * std::clamp(k, 0, n - 1) + 1)]; };
    for (const std::int32_t k : {1, n / 4, n / 2, 3 * n / 4, n - 2}) {
        SCOPED_TRACE(k);
        // Point k lies at column clip.x + k of the window.
        ASSERT_NEAR(summary->points[std::size_t(2 * k)], clip.x + k, 1e-9);
        const double x = (clip.x + k - total.x) / total.width;
        bool found = false;
        const double value = graph->getCurveValueAt(-1, &found, x, -7.0);
        EXPECT_TRUE(found);
        // The curve between the samples around column k: no further from the drawn height there
        // than the curve moves from one column to the next.
        double change = 0.0;
        for (std::int32_t j = k - 2; j <= k + 1; ++j)
            change = std::max(change, std::fabs(height(j + 1) - height(j)));
        EXPECT_NEAR(value, (total.y - height(k)) / total.height + 1.0, change / total.height + 1e-9);
    }
    // The curve varies where the test reads it: a reading from the wrong column would show.
    EXPECT_GT(std::fabs(height(n / 4) - height(n / 2)), 5.0);
    // Right of the visible half there is no curve.
    bool found = true;
    EXPECT_EQ(graph->getCurveValueAt(-1, &found, (clip.x + clip.width + 2.0 - total.x) / total.width, -7.0), -7.0);
    EXPECT_FALSE(found);
}

} // namespace
} // namespace tal
