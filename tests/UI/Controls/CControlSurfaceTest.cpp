#include "UI/Controls/CControlSurface.h"

#include "Core/CCreatorRegistry.h"
#include "Core/CTemplateBody.h"
#include "Other/CColor.h"
#include "Other/CImage.h"
#include "UI/CViewArea.h"
#include "UI/CViewDrawItem.h"
#include "UI/Controls/CControlSurfaceLayer.h"
#include "UI/Controls/CControlSurfaceReadouts.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/ControlCreators.h"
#include "UI/Controls/SurfaceCreators.h"
#include "UI/Controls/PanelTestTree.h"
#include "UI/Controls/SurfaceDrawTestTree.h"
#include "Core/CTimerQueued.h"
#include "UI/CUpdateTimer.h"
#include "UI/BindingCreators.h"
#include "UI/WindowCreators.h"
#include "support/ParamTestTree.h"
#include "support/ReferenceImage.h"
#include "support/WindowTestTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tal {
namespace {

TEST_F(CControlSurfaceDrawTest, PointsArePlacedOnThePlotWithTheirHitRectangles) {
    CDrawTestSurface* surface = makeSurface({}, {{0.0, 0.0}, {0.5, 0.25}, {1.0, 1.0}});
    ASSERT_NE(surface, nullptr);
    const CAreaRect& plot = surface->plotRect();
    EXPECT_EQ(plot.x, 0.0);
    EXPECT_EQ(plot.width, 400.0);
    EXPECT_EQ(plot.height, 200.0);
    const auto& records = surface->pointDisplay();
    ASSERT_EQ(records.size(), 3u);
    // x ends one pixel short of the right edge, y does not.
    const double xs[] = {0.0, 199.5, 399.0};
    const double ys[] = {200.0, 150.0, 0.0};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].point, static_cast<std::int32_t>(i));
        EXPECT_DOUBLE_EQ(records[i].x, xs[i]) << i;
        EXPECT_DOUBLE_EQ(records[i].y, ys[i]) << i;
        // The 20 x 20 marker at 85 %, centred.
        EXPECT_DOUBLE_EQ(records[i].hitWidth, 17.0);
        EXPECT_DOUBLE_EQ(records[i].hitLeft, xs[i] - 8.5);
        EXPECT_EQ(records[i].colourName, CString("CSPoint"));
        EXPECT_TRUE(records[i].isInRange);
    }
    // The hit test finds the middle point from a position inside its rectangle only.
    EXPECT_EQ(surface->findPointAt(true, false, false, 205.0, 145.0, 20.0), 1);
    EXPECT_EQ(surface->findPointAt(true, false, false, 215.0, 145.0, 20.0), -1);
}

TEST_F(CControlSurfaceDrawTest, WindowScaleScalesPositionsAndHitRectangles) {
    CDrawTestSurface* surface = makeSurface({}, {{0.5, 0.5}}, 2.0);
    ASSERT_NE(surface, nullptr);
    const auto& records = surface->pointDisplay();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_DOUBLE_EQ(records[0].x, 0.5 * 799.0);
    EXPECT_DOUBLE_EQ(records[0].y, 200.0);
    EXPECT_DOUBLE_EQ(records[0].hitWidth, 34.0);
}

TEST_F(CControlSurfaceDrawTest, DisplayListDrawsMarkersThenSelectionMarks) {
    CDrawTestSurface* surface = makeSurface({}, {{0.25, 0.5}, {0.75, 0.5}, {1.5, 0.5}});
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->selection(), nullptr);
    surface->selection()->addPoint({0, 0}, true);
    surface->selection()->addPoint({0, 1}, true);
    surface->mCurrentPoint = {0, 1};
    ASSERT_TRUE(surface->prepareDraw());
    const auto& r = surface->pointDisplay();
    // Markers of the three points (the third beyond the plot: at the edge, half opacity), then a half
    // opacity mark for the selected point and a full one for the current point.
    const std::vector<Image> expected = {
        {0, r[0].screenX - 10, r[0].screenY - 10, 1.0},  {0, r[1].screenX - 10, r[1].screenY - 10, 1.0},
        {0, r[2].screenX - 10, r[2].screenY - 10, 0.5},  {10, r[0].screenX - 12, r[0].screenY - 12, 0.5},
        {20, r[1].screenX - 12, r[1].screenY - 12, 1.0},
    };
    EXPECT_EQ(images(*surface), expected);
    EXPECT_EQ(r[2].screenX, 399);
    EXPECT_FALSE(r[2].isInRange);
    // The marks are tinted with the selection line colour, the markers with the point colour.
    EXPECT_EQ(surface->displayList()[0]->mainColour, CString("CSPoint"));
    EXPECT_EQ(surface->displayList()[3]->mainColour, CString("CSSelectLine"));
}

TEST_F(CControlSurfaceDrawTest, BandHidingDuringADragDrawsOnlyHighlightedPointsWithoutMarks) {
    CDrawTestSurface* surface = makeSurface({{"is-band-hiding-enabled", "true"}}, {{0.25, 0.5}, {0.75, 0.5}});
    ASSERT_NE(surface, nullptr);
    surface->selection()->addPoint({0, 1}, true);
    ASSERT_TRUE(surface->prepareDraw());
    // Without a drag: both drawn, the selected one with the band-hiding frames.
    std::vector<std::int32_t> frames;
    for (const Image& image : images(*surface))
        frames.push_back(image.frame);
    EXPECT_EQ(frames, (std::vector<std::int32_t>{0, 300, 310}));
    surface->mIsPointDragActive = true;
    ASSERT_TRUE(surface->prepareDraw());
    frames.clear();
    for (const Image& image : images(*surface))
        frames.push_back(image.frame);
    EXPECT_EQ(frames, (std::vector<std::int32_t>{300}));
}

TEST_F(CControlSurfaceDrawTest, ColorizedBandsTakeTheirHueFromTheScreenPosition) {
    CDrawTestSurface* surface = makeSurface({{"colorized-bands-enable", "true"}}, {{0.0, 0.5}, {0.5, 0.5}});
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(surface->prepareDraw());
    ASSERT_EQ(surface->bandColors().count(), 2);
    const auto& list = surface->displayList();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0]->bandColour, &surface->bandColors()[0].color());
    EXPECT_EQ(list[1]->bandColour, &surface->bandColors()[1].color());
    // Hue 0 (left edge) and hue about 0.5 give different colours.
    CBandColor left, middle;
    double rgb[3];
    CColor::hueToRGB(rgb, 0.0);
    left.update(rgb, nullptr, true);
    CColor::hueToRGB(rgb, 199.0 / 400.0);
    middle.update(rgb, nullptr, true);
    const std::uint8_t* a = left.color().tone(255);
    const std::uint8_t* b = middle.color().tone(255);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3));
}

// A layer's own colour swatch names its points' colours instead of the surface's; emptied, the
// surface's names them again. A path that names no swatch is an error and changes nothing.
TEST_F(CControlSurfaceDrawTest, ALayersOwnSwatchColoursItsPoints) {
    CDrawTestSurface* surface = makeSurface({}, {{0.25, 0.5}, {0.75, 0.5}});
    ASSERT_NE(surface, nullptr);
    CObject* swatch = nullptr;
    ASSERT_EQ(test::takeMessage(surface->addChild(swatch, CString("ui:color-swatch"), CString("layer-swatch"), false)), "");
    CObject* entry = nullptr;
    ASSERT_EQ(test::takeMessage(swatch->addChild(entry, CString("core:object"), CString("c"), false)), "");
    for (const auto& [key, value] : {std::pair{"is-color", "true"}, {"index", "1"}, {"color", "CSSelectLine"}})
        ASSERT_EQ(test::takeMessage(entry->setAttr(CString(key), CString(value), true)), "");
    ASSERT_EQ(test::takeMessage(swatch->initChilds()), "");
    CObject* layer = surface->findChild(CString("group-main"));
    ASSERT_NE(layer, nullptr);
    const auto colours = [&] {
        EXPECT_TRUE(surface->prepareDraw());
        std::vector<std::string> names;
        for (const CPointDisplay& record : surface->pointDisplay())
            names.push_back(textOf(record.colourName));
        return names;
    };
    EXPECT_EQ(colours(), (std::vector<std::string>{"CSPoint", "CSPoint"}));
    ASSERT_EQ(test::takeMessage(layer->setAttr(CString("color-swatch"), CString("^layer-swatch"), true)), "");
    EXPECT_EQ(colours(), (std::vector<std::string>{"CSSelectLine", "CSSelectLine"}));
    EXPECT_NE(test::takeMessage(layer->setAttr(CString("color-swatch"), CString("^no-such-swatch"), true)), "");
    EXPECT_EQ(colours(), (std::vector<std::string>{"CSSelectLine", "CSSelectLine"}));
    ASSERT_EQ(test::takeMessage(layer->setAttr(CString("color-swatch"), CString(""), true)), "");
    EXPECT_EQ(colours(), (std::vector<std::string>{"CSPoint", "CSPoint"}));
}

TEST_F(CControlSurfaceDrawTest, SimpleXyModeEmphasisesTheEndsAndRefusesColorizedBands) {
    CDrawTestSurface* surface = makeSurface({{"is-simple-xy-param-mode", "true"}, {"colorized-bands-enable", "true"}},
                                            {{0.1, 0.5}, {0.5, 0.5}, {0.9, 0.5}});
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->isColorizedBandsEnabled());
    EXPECT_TRUE(surface->isFreehandModeAllowed());
    const auto& r = surface->pointDisplay();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(r[0].isEmphasised);
    EXPECT_FALSE(r[1].isEmphasised);
    EXPECT_TRUE(r[2].isEmphasised);
    EXPECT_NEAR(r[0].hitWidth, 17.0 * 1.3, 1e-12);
    ASSERT_TRUE(surface->prepareDraw());
    std::vector<std::int32_t> frames;
    for (const Image& image : images(*surface))
        frames.push_back(image.frame);
    EXPECT_EQ(frames, (std::vector<std::int32_t>{400, 0, 400}));
}

TEST_F(CControlSurfaceDrawTest, SliderModeKeepsASliderForEveryEditablePoint) {
    // More sliders than a fixed table of 30 would hold.
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 40; ++i)
        points.push_back({i / 40.0, 0.5});
    CDrawTestSurface* surface = makeSurface({{"is-slider-mode", "true"}}, points);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->sliders().size(), 40u);
    // A horizontal layer keeps half a 16-pixel handle free above and below.
    EXPECT_DOUBLE_EQ(surface->plotRect().y, 8.0);
    EXPECT_DOUBLE_EQ(surface->plotRect().height, 184.0);
    ASSERT_TRUE(surface->prepareDraw());
    std::size_t bars = 0;
    for (const Image& image : images(*surface))
        bars += image.frame >= 202 && image.frame <= 204;
    EXPECT_EQ(bars, 120u);
}

// A slider's hairline strip as the product's template makes it: a view of the given "width" holding
// the rulers "ruler1" (left) and "ruler2" (right), both laying "min-max" out on the strip.
class CHairlinesTemplate : public CTemplateBody {
public:
    const CString& bodyTag() const override { return mTag; }
    CError* buildAttrs(CObject& target) override {
        for (const auto& [key, value] : {std::pair{"placement", "overlay"}, {"height", "100%"}})
            if (CError* error = target.setAttr(CString(key), CString(value), false))
                return error;
        return nullptr;
    }
    CError* buildChildren(CObject& target) override {
        for (const auto& [name, placement] : {std::pair{"ruler1", "left"}, {"ruler2", "right"}}) {
            CObject* ruler = nullptr;
            if (CError* error = CParamTestTree::build(ruler, &target, "ui:ruler", name,
                                                      {{"placement", placement}, {"ruled-view", "^"},
                                                       {"is-maxed", "true"}, {"is-show-hairlines", "true"},
                                                       {"hairline-lengths", "2 3 4 5"}, {"min-max", "{/^ min-max}"},
                                                       {"ruler-stepping", "{/^ ruler-stepping}"}}))
                return error;
        }
        return nullptr;
    }

private:
    CString mTag{"ui:view"};
};

class CControlSurfaceRulerTest : public CControlSurfaceDrawTest {
protected:
    void SetUp() override {
        CControlSurfaceDrawTest::SetUp();
        if (CCreatorRegistry::instance().find(CString("ui:min-max")) == nullptr)
            CCreatorRegistry::instance().registerTable(kBindingCreatorTable);
        CObject* range = nullptr;
        ASSERT_EQ(test::takeMessage(CParamTestTree::build(range, ui, "ui:min-max", "range",
                                                          {{"min", "-12"}, {"max", "12"}, {"scale-power", "1"}})),
                  "");
        CObject* placeholder = nullptr;
        ASSERT_EQ(test::takeMessage(ui->addChild(placeholder, CString("template"), CString("test:hairlines"), false)), "");
        placeholder->setTemplateBody(new CHairlinesTemplate);
        ui->addTemplate(CString("test:hairlines"), placeholder);
    }
    // The surface over a 400 x 200 window with 40 points across, and a gain ruler left of it and a
    // frequency ruler below it, both ruling the surface and named by its "ruler".
    CDrawTestSurface* surfaceWithRulers(const SurfaceAttrs& attrs) {
        std::vector<std::pair<double, double>> points;
        for (int i = 0; i < 40; ++i)
            points.push_back({i / 40.0, 0.5});
        addSurfaceImages(1.0);
        window = beginWindow("window", {{"width", "400"}, {"height", "200"}});
        SurfaceAttrs all = {{"ruler", "^ruler-y  ^ruler-x"}, {"min-max", "ui.range"}, {"ruler-stepping", "3/6/12"}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        CDrawTestSurface* surface = beginSurface(window, all, points, true);
        finish(surface);
        for (const auto& [name, placement] : {std::pair{"ruler-y", "left"}, {"ruler-x", "bottom"}})
            build(window, name,
                  {{"placement", placement}, {"ruled-view", "^control-surface"}, {"is-maxed", "true"},
                   {"hairline-lengths", "4 5 6 8"}, {"min-max", "ui.range"}, {"ruler-stepping", "3/6/12"}},
                  "ui:ruler");
        finish(window);
        layOut();
        return surface;
    }
    // The layout passes until the rulers have taken the plot's range.
    void layOut() {
        for (int pass = 0; pass < 3; ++pass)
            EXPECT_EQ(test::takeMessage(window->updateLayout()), "");
    }
    CRuler* ruler(const char* name) { return dynamic_cast<CRuler*>(window->findChild(CString(name))); }
};

// The rulers named by "ruler" lay their range out over the plot: the whole surface normally, and
// in slider mode (a horizontal layer keeps half a 16-pixel handle free above and below) the gain
// rulers' ranges end half a handle inside the surface, so their hairlines line up with the sliders'
// travel. The frequency ruler spans the plot's width, its maximum at the right.
TEST_F(CControlSurfaceRulerTest, RulersLayTheirRangeOverThePlot) {
    struct Row {
        const char* what;
        const char* sliderMode;
        double top, bottom;   // the gain ruler's pixel range
        double left, right;   // the frequency ruler's
    };
    for (const Row& r : {Row{"curves", "false", 0.0, 199.0, 0.0, 399.0}, Row{"sliders", "true", 8.0, 191.0, 8.0, 391.0}}) {
        SCOPED_TRACE(r.what);
        if (window != nullptr) {
            window->release();
            window = nullptr;
        }
        CDrawTestSurface* surface = surfaceWithRulers({{"is-slider-mode", r.sliderMode}});
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->rulers().size(), 2u);
        EXPECT_DOUBLE_EQ(surface->plotRect().y, r.top);
        CRuler* gain = ruler("ruler-y");
        CRuler* freq = ruler("ruler-x");
        ASSERT_NE(gain, nullptr);
        ASSERT_NE(freq, nullptr);
        EXPECT_DOUBLE_EQ(gain->scale().start, r.top);
        EXPECT_DOUBLE_EQ(gain->scale().end, r.bottom);
        // +12 dB at the plot's top, 0 dB in its middle.
        EXPECT_DOUBLE_EQ(gain->scale().valueToPosition(false, true, 12.0), r.top);
        EXPECT_DOUBLE_EQ(gain->scale().valueToPosition(false, true, 0.0), (r.top + r.bottom) / 2.0);
        EXPECT_DOUBLE_EQ(freq->scale().start, r.right);
        EXPECT_DOUBLE_EQ(freq->scale().end, r.left);
    }
}

// In slider mode every slider gets a hairline strip from "hairlines-tag" on its bar, whose two rulers
// join the surface's rulers and take the plot's range; leaving slider mode releases the strips and
// their rulers.
TEST_F(CControlSurfaceRulerTest, EverySliderGetsAHairlineStripOnItsBar) {
    CDrawTestSurface* surface =
        surfaceWithRulers({{"is-slider-mode", "true"}, {"hairlines-tag", "test:hairlines"}});
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->sliders().size(), 40u);
    const std::vector<CView*> strips = surface->hairlines();
    ASSERT_EQ(strips.size(), 40u);
    const std::vector<CRuler*> rulers = surface->rulers();
    ASSERT_EQ(rulers.size(), 2u + 80u);
    for (std::size_t i = 0; i < strips.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& slider = surface->sliders()[i];
        // The strip's width is its bar's (a horizontal layer's bar spans the plot), its left edge
        // the handle's x less half that width.
        EXPECT_DOUBLE_EQ(strips[i]->getDoubleAttr("width"), slider.bar[2]);
        EXPECT_DOUBLE_EQ(strips[i]->area()->totalRect().x, slider.handle[0] - slider.bar[2] / 2.0);
        EXPECT_EQ(strips[i]->getTextAttr("min-max"), CString("ui.range"));
        for (CRuler* r : {rulers[2 + 2 * i], rulers[3 + 2 * i]}) {
            EXPECT_TRUE(r->isBelow(strips[i]->getFullName()));
            EXPECT_DOUBLE_EQ(r->scale().start, 8.0);
            EXPECT_DOUBLE_EQ(r->scale().end, 191.0);
        }
    }
    ASSERT_EQ(test::takeMessage(surface->setAttr(CString("is-slider-mode"), CString("false"), true)), "");
    layOut();
    EXPECT_TRUE(surface->prepareDraw());
    EXPECT_TRUE(surface->sliders().empty());
    EXPECT_TRUE(surface->hairlines().empty());
    EXPECT_EQ(surface->rulers().size(), 2u);
}

TEST_F(CControlSurfaceDrawTest, AnEmptySurfaceDrawsNothing) {
    CDrawTestSurface* surface = makeSurface({}, {});
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->prepareDraw());
    EXPECT_TRUE(surface->displayList().empty());
}

TEST_F(CControlSurfaceDrawTest, WithoutAColourSwatchThePointsCannotBeLaidOut) {
    CDrawTestSurface* surface = makeSurface({}, {{0.5, 0.5}}, 1.0, false);
    ASSERT_NE(surface, nullptr);
    EXPECT_NE(layoutError.find("Unable to locate color swatch"), std::string::npos) << layoutError;
    const std::string message = test::takeMessage(surface->updatePointDisplay());
    EXPECT_NE(message.find("Unable to locate color swatch"), std::string::npos) << message;
    EXPECT_TRUE(surface->pointDisplay().empty());
}

TEST_F(CControlSurfaceDrawTest, SetUpWritesTheReadoutAttributesAndReadsTheSettings) {
    CDrawTestSurface* surface = makeSurface({{"curpos-band-sel", "3"},
                                             {"curpos-alignment", "top"},
                                             {"add-band-auto-types", "0,100,1, 100,7000,2,  7000,96000,3, 5"}},
                                            {});
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->getIntAttr("curpos-band-sel"), -1);
    EXPECT_EQ(surface->getTextAttr("curpos-alignment"), CString("bottom"));
    EXPECT_EQ(surface->getIntAttr("curpos-hide-values"), 1);
    ASSERT_EQ(surface->addBandAutoTypes().size(), 3u);
    EXPECT_EQ(surface->autoTypeForFrequency(50.0), 1);
    EXPECT_EQ(surface->autoTypeForFrequency(1000.0), 2);
    EXPECT_EQ(surface->autoTypeForFrequency(20000.0), 3);
}

TEST_F(CControlSurfaceDrawTest, UpdateFpsMakesRetunesAndReleasesTheUpdateTimer) {
    // Real update timers: they join a timer group of the shared window data on the main loop.
    static const CCreatorTableEntry timers[] = {
        {"core:timer", &CTimerQueued::create, &CTimerQueued::initScheme},
        {"", nullptr, nullptr},
    };
    CCreatorRegistry::instance().registerTable(timers);               // may be registered already
    CCreatorRegistry::instance().registerTable(kWindowCreatorTable);  // may be registered already
    static CPumpedMainLoopTimers loop;   // outlives the tree, whose timer group keeps its timer installed
    CMainLoopTimers::setCurrent(&loop);
    struct Reset {
        ~Reset() { CMainLoopTimers::setCurrent(nullptr); }
    } reset;
    CWindowTestTree::addAttrTemplate(root, "core:timer", "core:timer", {});
    CWindowTestTree::addAttrTemplate(root, "ui:update-timer-group", "ui:update-timer-group",
                                     {{"timer-tag", "core:timer"}});
    CWindowTestTree::addAttrTemplate(root, "ui:update-timer", "ui:update-timer", {{"order-asc", "0"}});

    CDrawTestSurface* surface = makeSurface({{"timer-tag", "ui:update-timer"}}, {});
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->updateTimer(), nullptr);
    ASSERT_EQ(test::takeMessage(surface->setAttr(CString("update-fps"), CString("30"), true)), "");
    CObject* timer = surface->findObject(CString(".update-timer"));
    ASSERT_NE(dynamic_cast<CUpdateTimer*>(timer), nullptr);
    EXPECT_EQ(surface->updateTimer(), timer);
    EXPECT_EQ(timer->getIntAttr("fps"), 30);
    ASSERT_EQ(test::takeMessage(surface->setAttr(CString("update-fps"), CString("60"), true)), "");
    EXPECT_EQ(surface->findObject(CString(".update-timer")), timer);
    EXPECT_EQ(timer->getIntAttr("fps"), 60);
    ASSERT_EQ(test::takeMessage(surface->setAttr(CString("update-fps"), CString("0"), true)), "");
    EXPECT_EQ(surface->updateTimer(), nullptr);
    EXPECT_EQ(surface->findObject(CString(".update-timer")), nullptr);
}

TEST_F(CControlSurfaceDrawTest, PaintReplaysTheMarkersIntoTheSector) {
    CDrawTestSurface* surface = makeSurface({}, {{0.25, 0.5}, {0.75, 0.5}});
    ASSERT_NE(surface, nullptr);
    surface->selectColorStates();
    ASSERT_TRUE(surface->prepareDraw());
    sharedData->prepareImages(0);
    auto sector = filledSector(0, 0, 400, 200, 0, 0, 0);
    surface->paint(*sector);
    for (const CPointDisplay& record : surface->pointDisplay()) {
        const std::uint8_t* centre = pixelAt(*sector, record.screenX, record.screenY);
        EXPECT_GT(centre[0] + centre[1] + centre[2], 0) << record.screenX;
    }
    const std::uint8_t* far = pixelAt(*sector, 200, 20);
    EXPECT_EQ(far[0] + far[1] + far[2], 0);
    // A second sector on the right half: the right marker at its own offset, nothing of the left one.
    auto right = filledSector(200, 0, 200, 200, 0, 0, 0);
    surface->paint(*right);
    const CPointDisplay& second = surface->pointDisplay()[1];
    const std::uint8_t* centre = pixelAt(*right, second.screenX - 200, second.screenY);
    EXPECT_GT(centre[0] + centre[1] + centre[2], 0);
}

// The readouts' crosshair: a vertical line the view's height through the band's x, a horizontal line
// the view's width through its y, 15 scaled pixels above the plot's bottom for an anchor band; none
// once the pointer has left.
TEST_F(CControlSurfaceDrawTest, ReadoutsCrossTheHoveredBand) {
    {
        const double scale = 2.0;
        CDrawTestSurface* surface = makeSurface({{"colorized-bands-enable", "true"}, {"is-export-x", "true"},
                                                 {"is-export-y", "true"}},
                                                {{0.25, 0.75}, {0.5, 0.5}}, scale);
        ASSERT_NE(surface, nullptr);
        ASSERT_TRUE(surface->prepareDraw());
        const CAreaRect area = surface->area()->totalRect();
        const CAreaRect plot = surface->plotRect();
        ASSERT_GT(area.width, 0.0);
        surface->mIsMouseOutside = false;
        surface->mHoverPoint = {0, 0};
        ASSERT_EQ(test::takeMessage(CControlSurfaceReadouts::update(*surface)), "");
        const CViewDrawItem* v = surface->drawItem(surface->mCrosshairDrawItemV);
        const CViewDrawItem* h = surface->drawItem(surface->mCrosshairDrawItemH);
        EXPECT_EQ(v->fullRect.x, std::lround(area.x + plot.x + 0.25 * (plot.width - 1.0)));
        EXPECT_EQ(v->fullRect.y, std::lround(area.y));
        EXPECT_EQ(v->fullRect.width, 1);
        EXPECT_EQ(v->fullRect.height, std::lround(area.height));
        EXPECT_EQ(h->fullRect.x, std::lround(area.x));
        EXPECT_EQ(h->fullRect.y, std::lround(area.y + plot.y + 0.25 * (plot.height - 1.0)));
        EXPECT_EQ(h->fullRect.width, std::lround(area.width));
        EXPECT_EQ(h->fullRect.height, 1);

        // An anchor band's line sits above the plot's bottom, whatever its height.
        surface->layer(0)->points[0]->kind = 3;
        ASSERT_EQ(test::takeMessage(CControlSurfaceReadouts::update(*surface)), "");
        EXPECT_EQ(h->fullRect.y, std::lround(area.y + plot.y + plot.height - 1.0 - 15.0 * scale));
        surface->layer(0)->points[0]->kind = 0;

        // The pointer leaving takes both lines away.
        surface->mIsMouseOutside = true;
        ASSERT_EQ(test::takeMessage(CControlSurfaceReadouts::update(*surface)), "");
        EXPECT_TRUE(v->fullRect.width == 0 || v->fullRect.height == 0);
        EXPECT_TRUE(h->fullRect.width == 0 || h->fullRect.height == 0);
    }
}

// While a segment is grabbed the readouts show the place held on it, not the pointer: without a
// grabbed pair of ends that is the grabbed point, and the horizontal line runs through its height.
TEST_F(CControlSurfaceDrawTest, AGrabbedSegmentShowsTheHeldPlace) {
    CDrawTestSurface* surface = makeSurface({{"is-export-x", "true"}, {"is-export-y", "true"}},
                                            {{0.25, 0.8}, {0.75, 0.3}});
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(surface->prepareDraw());
    const CAreaRect area = surface->area()->totalRect();
    const CAreaRect plot = surface->plotRect();
    surface->mIsMouseOutside = false;
    const CViewDrawItem* v = surface->drawItem(surface->mCrosshairDrawItemV);
    const CViewDrawItem* h = surface->drawItem(surface->mCrosshairDrawItemH);
    for (int grabbed : {0, 1}) {
        surface->drag().dragSegment = 0;
        surface->mDragPoint = {0, grabbed};
        const double x = grabbed == 0 ? 0.25 : 0.75, y = grabbed == 0 ? 0.8 : 0.3;
        ASSERT_EQ(test::takeMessage(CControlSurfaceReadouts::update(*surface)), "");
        EXPECT_NEAR(v->fullRect.x, area.x + plot.x + x * plot.width, 1.0) << grabbed;
        EXPECT_EQ(h->fullRect.y, std::lround(area.y + plot.y + (1.0 - y) * plot.height)) << grabbed;
    }
    surface->drag().dragSegment = -1;
}

// Eight bands across the plot: two selected (one current, one beyond the top), colourised, painted
// on a dark background; the picture is compared with its reference at 1x and at 2x.
class CControlSurfacePictureTest : public CControlSurfaceDrawTest, public ::testing::WithParamInterface<double> {
protected:
    std::unique_ptr<CSector> render(double scale) {
        CDrawTestSurface* surface = makeSurface(
            {{"colorized-bands-enable", "true"}},
            {{0.05, 0.5}, {0.18, 0.8}, {0.3, 0.2}, {0.42, 0.55}, {0.55, 1.2}, {0.68, 0.35}, {0.8, 0.7}, {0.93, 0.45}},
            scale);
        if (surface == nullptr)
            return nullptr;
        surface->selection()->addPoint({0, 2}, true);
        surface->selection()->addPoint({0, 4}, true);
        surface->mCurrentPoint = {0, 2};
        surface->selectColorStates();
        if (!surface->prepareDraw())
            return nullptr;
        sharedData->prepareImages(0);
        const std::int32_t w = static_cast<std::int32_t>(400 * scale);
        const std::int32_t h = static_cast<std::int32_t>(200 * scale);
        auto sector = filledSector(0, 0, w, h, 18, 21, 25);
        surface->paint(*sector);
        return sector;
    }
};

TEST_P(CControlSurfacePictureTest, EightBandsMatchTheirReference) {
    const double scale = GetParam();
    auto sector = render(scale);
    ASSERT_NE(sector, nullptr);
    EXPECT_TRUE(matchesReference(*sector->backBuffer, scale > 1.5 ? "surface/bands-8-2x" : "surface/bands-8-1x", 2, 0));
}

INSTANTIATE_TEST_SUITE_P(Scales, CControlSurfacePictureTest, ::testing::Values(1.0, 2.0));

// The render workers paint one display list into their own sectors at the same time: four threads,
// each painting a quarter of the window at 2x, give exactly the picture of one thread painting it whole.
TEST_F(CControlSurfaceDrawTest, ConcurrentSectorPaintsGiveTheSinglePaintPicture) {
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 32; ++i)
        points.push_back({(i + 0.5) / 32.0, 0.5 + 0.4 * std::sin(i * 0.7)});
    CDrawTestSurface* surface = makeSurface({{"colorized-bands-enable", "true"}}, points, 2.0);
    ASSERT_NE(surface, nullptr);
    surface->selection()->addPoint({0, 3}, true);
    surface->mCurrentPoint = {0, 3};
    surface->selectColorStates();
    ASSERT_TRUE(surface->prepareDraw());
    sharedData->prepareImages(4);   // image preparation with up to four pool jobs
    auto whole = filledSector(0, 0, 800, 400, 0, 0, 0);
    surface->paint(*whole);
    std::vector<std::unique_ptr<CSector>> quarters;
    for (int q = 0; q < 4; ++q)
        quarters.push_back(filledSector(200 * q, 0, 200, 400, 0, 0, 0));
    std::vector<std::thread> workers;
    for (int q = 0; q < 4; ++q)
        workers.emplace_back([&, q] { surface->paint(*quarters[static_cast<std::size_t>(q)]); });
    for (std::thread& worker : workers)
        worker.join();
    std::int64_t differing = 0;
    for (int q = 0; q < 4; ++q)
        for (std::int32_t y = 0; y < 400; ++y)
            for (std::int32_t x = 0; x < 200; ++x) {
                const std::uint8_t* a = pixelAt(*quarters[static_cast<std::size_t>(q)], x, y);
                const std::uint8_t* b = pixelAt(*whole, 200 * q + x, y);
                differing += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
            }
    EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace tal
