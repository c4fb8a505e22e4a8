// The scroll bar: its window setters and the minimum thumb, the binding to the scrolled view and to
// UI parameters, the container's "shown" state, snapshots, thumb and handle drags, paging and
// stepping on a test clock, the wheel, and its drawing (images and the plain fill).
// After an intended change of painting, look at the new pictures and regenerate the references with
//   TAL_UPDATE_REFERENCES=1 build/release/tal_ui_tests --gtest_filter='CScrollerBar*'
#include "UI/Controls/CScrollerBar.h"

#include "Core/CAttrMap.h"
#include "Core/CCreatorRegistry.h"
#include "Other/CImageSet.h"
#include "UI/CInputState.h"
#include "UI/CSector.h"
#include "UI/CUIParam.h"
#include "UI/CUpdateTimer.h"
#include "UI/CViewColorTable.h"
#include "UI/CViewDrawItem.h"
#include "UI/WindowCreators.h"
#include "UI/Controls/KnobTestTree.h"
#include "support/ReferenceImage.h"
#include "support/WindowTestTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tal {
namespace {

class CScrollerBarTest : public CKnobTestTree {
protected:
    void SetUp() override {
        CKnobTestTree::SetUp();
        if (CCreatorRegistry::instance().find(CString("ui:update-timer")) == nullptr)
            CCreatorRegistry::instance().registerTable(kWindowCreatorTable);
        addColor("ScrollerBar", "8090a0");
        addColor("ScrollerBar_Hilite", "b0c0d0");
        addColor("ScrollerBarEdge", "405060");
        addColor("ScrollerBarEdge_Hover", "6080a0");
        addColor("ListPanel", "1b1f25");
        // The update timers join groups of the shared window data, each on a timer of this loop; the
        // bar's repeats read its clock, the editor's, which starts here at 100 s.
        CMainLoopTimers::setCurrent(&loop);
        clockAt(100.0);
        for (const auto& [name, attrs] : std::vector<std::pair<const char*, std::vector<std::pair<std::string, std::string>>>>{
                 {"core:timer", {}}, {"ui:update-timer-group", {{"timer-tag", "core:timer"}}}}) {
            CObject* placeholder = nullptr;
            ASSERT_EQ(root->addChild(placeholder, CString("template"), CString(name), false), nullptr);
            placeholder->setTemplateBody(new CAttrTemplateBody(name, attrs));
            root->addTemplate(CString(name), placeholder);
        }
    }
    void TearDown() override {
        CKnobTestTree::TearDown();
        CMainLoopTimers::setCurrent(nullptr);
    }
    // Moves the loop's clock to `seconds` without calling its timers (never back).
    void clockAt(double seconds) {
        const std::uint64_t at = std::uint64_t(std::llround(seconds * 1e9));
        ASSERT_GE(at, loop.nowNanos());
        loop.skip(double(at - loop.nowNanos()) / 1e9);
    }

    // A window of width x height points: a scrollable list filling it, showing ratio of its content
    // from offset, with the container "scroller-v" (10 points wide, state "shown") holding the bar
    // and its 60 fps timer. Optional UI parameters ".ui-param-offset" and ".ui-param-ratio".
    CScrollerBar* makeBar(Attrs extra, double ratio, double offset, const char* height = "300",
                          bool withParams = false, const char* width = "110", double scale = 1.0) {
        const std::string name = "window" + std::to_string(++windowCount);
        window = beginWindow(name.c_str(), {{"width", width}, {"height", height}});
        const std::string r = std::to_string(ratio), o = std::to_string(offset);
        list = begin(window, "list", {{"placement", "left"}, {"width", "100%"}, {"height", "100%"},
                                      {"is-scrollable", "true"}, {"ratio-y", r.c_str()}, {"offset-y", o.c_str()},
                                      {"color", "ListPanel"}});
        container = begin(list, "scroller-v", {{"placement", "scroller-v"}, {"width", "10"}, {"height", "100%"},
                                               {"scrolled-view", "^"}});
        addObject(container, "ui:view-state", "shown", {{"state-name", "shown"}, {"state-attrs", "opacity"}, {"opacity", "1"}});
        CObject* object = nullptr;
        EXPECT_EQ(test::takeMessage(container->addChild(object, CString("ui:scroller-bar"), CString("bar"), false)), "");
        auto* bar = dynamic_cast<CScrollerBar*>(object);
        EXPECT_NE(bar, nullptr);
        if (bar == nullptr) return nullptr;
        std::vector<std::pair<const char*, const char*>> attrs = {
            {"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"is-vertical", "true"},
            {"scroll-fast-fps", "8"}, {"scroll-frame-size", "0.9"}, {"scroll-hold-time", "0.2"},
            {"scroll-screens-per-second", "4"}, {"scroll-step-size", "0.1"}, {"scroll-timer", ".scroll-timer"},
            {"color", "ScrollerBar"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        for (const auto& [key, value] : attrs) EXPECT_EQ(test::takeMessage(bar->setAttr(CString(key), CString(value), false)), "");
        EXPECT_EQ(test::takeMessage(bar->init()), "");
        EXPECT_EQ(test::takeMessage(bar->createChilds()), "");
        timer = dynamic_cast<CUpdateTimer*>(addObject(bar, "ui:update-timer", "scroll-timer", {{"fps", "60"}}));
        if (withParams) {
            offsetParam = dynamic_cast<CUIParam*>(addObject(bar, "ui:ui-param", "ui-param-offset", {{"is-simple-attr", "true"}}));
            ratioParam = dynamic_cast<CUIParam*>(addObject(bar, "ui:ui-param", "ui-param-ratio", {{"is-simple-attr", "true"}}));
        }
        finish(bar);
        finish(container);
        finish(list);
        finish(window);
        EXPECT_EQ(takeError(), "");
        window->area()->setWindowScale(scale, scale);
        EXPECT_EQ(test::takeMessage(window->updateLayout()), "");
        // The list tells its bar its ranges once the bar has a length.
        EXPECT_EQ(test::takeMessage(list->fireUpdateScroller()), "");
        return bar;
    }
    // A five-frame set "shared::is.scroller" for a vertical bar 8 wide: 0 the middle (4 long,
    // striped), 1 and 2 the end and start caps (6 long), 3 and 4 the handles (8 long, slot 1).
    void addScrollerImages() {
        CImageSet set;
        const auto full = [](int, int) { return std::uint8_t(255); };
        const auto stripes = [](int, int y) { return std::uint8_t(y % 2 == 0 ? 255 : 160); };
        const auto capEnd = [](int x, int y) { return std::uint8_t(x >= 5 - y && x <= 2 + y ? 255 : 0); };
        const auto capStart = [](int x, int y) { return std::uint8_t(x >= y && x <= 7 - y ? 255 : 0); };
        auto* middle = new CImage;
        middle->addLayer(coverageLayer(0, 8, 4, 1.0, 255, stripes));
        set.setImage(0, middle);
        auto* end = new CImage;
        end->addLayer(coverageLayer(0, 8, 6, 1.0, 255, capEnd));
        set.setImage(1, end);
        auto* start = new CImage;
        start->addLayer(coverageLayer(0, 8, 6, 1.0, 255, capStart));
        set.setImage(2, start);
        for (int i = 3; i < 5; ++i) {
            auto* handle = new CImage;
            handle->addLayer(coverageLayer(1, 8, 8, 1.0, 255, full));
            set.setImage(i, handle);
        }
        addImageSet("scroller", set);
    }

    static CAttrMap& at(CAttrMap& args, double x, double y) {
        args.findOrAdd("x")->value.setReal(x);
        args.findOrAdd("y")->value.setReal(y);
        return args;
    }
    static void put(CAttrMap& args, const char* key, double value) { args.findOrAdd(key)->value.setReal(value); }
    CInputState& input() { return sharedData->inputState(); }
    // Moves the mouse to window point (x, y) and reports the move to the bar in its coordinates.
    CError* moveTo(CScrollerBar* bar, double x, double y, double button = 76) {   // button 0: none
        input().mouseX = input().dragMouseX = x;
        input().mouseY = input().dragMouseY = y;
        CAttrMap args;
        at(args, x - bar->lastTotalRect().x, y - bar->lastTotalRect().y);
        put(args, "button", button);
        return bar->onMouseMove(args);
    }
    CError* pressAt(CScrollerBar* bar, double x, double y, bool right = false) {
        input().mouseX = input().dragMouseX = x;
        input().mouseY = input().dragMouseY = y;
        CAttrMap args;
        at(args, x - bar->lastTotalRect().x, y - bar->lastTotalRect().y);
        return right ? bar->onMousePressR(args) : bar->onMousePress(args);
    }
    double viewOffset() { return list->getDoubleAttr("offset-y"); }
    double viewRatio() { return list->getDoubleAttr("ratio-y"); }

    CView* list = nullptr;
    CView* container = nullptr;
    CUpdateTimer* timer = nullptr;
    CUIParam* offsetParam = nullptr;
    CUIParam* ratioParam = nullptr;
    CPumpedMainLoopTimers loop;
};

TEST_F(CScrollerBarTest, FollowsTheScrolledViewAndKeepsTheThumbAtLeastFortyPixels) {
    struct Case {
        double ratio, offset;
        double thumbOffset, thumbLength;   // on a 300-pixel track
    };
    const Case cases[] = {
        {0.25, 0.5, 0.5, 0.25},
        {1.0, 0.0, 0.0, 1.0},
        // 0.05 of 300 is 15 pixels: drawn 40 pixels long (40 / 300), kept inside the track.
        {0.05, 0.0, 0.0, 40.0 / 300.0},
        {0.05, 0.95, 1.0 - 40.0 / 300.0, 40.0 / 300.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ratio) + " at " + std::to_string(c.offset));
        CScrollerBar* bar = makeBar({}, c.ratio, c.offset);
        ASSERT_NE(bar, nullptr);
        ASSERT_DOUBLE_EQ(bar->lastTotalRect().height, 300.0);
        EXPECT_NEAR(bar->ratio(), c.ratio, 1e-9);
        EXPECT_NEAR(bar->offset(), c.offset, 1e-9);
        EXPECT_NEAR(bar->thumbOffset(), c.thumbOffset, 1e-9);
        EXPECT_NEAR(bar->thumbLength(), c.thumbLength, 1e-9);
        // The hit zone of the thumb is the drawn thumb.
        const CAreaRect& thumb = bar->partRect(CScrollerBar::PartThumb);
        EXPECT_NEAR(thumb.y, c.thumbOffset * 300.0, 1e-9);
        EXPECT_NEAR(thumb.height, c.thumbLength * 300.0, 1e-9);
        EXPECT_DOUBLE_EQ(thumb.width, 10.0);
        // Only a list that does not show everything shows its scroller.
        EXPECT_EQ(container->isStateSet(CString("shown")), c.ratio < 1.0);
    }
}

// A short window: the 40-pixel thumb always covers the true window and moves at half its speed.
TEST_F(CScrollerBarTest, AShortThumbCoversTheTrueWindow) {
    CScrollerBar* bar = makeBar({{"is-show-real-range", "true"}}, 0.05, 0.5);
    ASSERT_NE(bar, nullptr);
    for (double offset : {0.5, 0.2, 0.9, 0.95, 0.0, 0.6}) {
        SCOPED_TRACE(offset);
        const double before = bar->thumbOffset(), moved = offset - bar->offset();
        ASSERT_EQ(test::takeMessage(bar->setOffset(offset, true, true)), "");
        EXPECT_NEAR(bar->thumbLength(), 40.0 / 300.0, 1e-9);
        EXPECT_LE(bar->thumbOffset(), bar->offset() + 1e-9);
        EXPECT_GE(bar->thumbOffset() + bar->thumbLength(), bar->offset() + bar->ratio() - 1e-9);
        EXPECT_LE(std::fabs(bar->thumbOffset() - before), std::fabs(moved) + 1e-9);
        // The strip of the true window.
        const CPixelRect& strip = bar->drawItem(bar->realRangeItem())->fullRect;
        EXPECT_EQ(strip.height, 15);
        EXPECT_EQ(strip.y - std::int32_t(bar->lastTotalRect().y), std::int32_t(std::lround(bar->offset() * 300.0)));
    }
}

TEST_F(CScrollerBarTest, SettersClampAndTellTheView) {
    CScrollerBar* bar = makeBar({}, 0.5, 0.25);
    ASSERT_NE(bar, nullptr);
    struct Case {
        double value, offset;
    };
    for (const Case& c : {Case{-0.3, 0.0}, Case{0.99, 0.5}, Case{0.2, 0.2}, Case{NAN, 0.2}, Case{INFINITY, 0.2}}) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(test::takeMessage(bar->setOffset(c.value, true, true)), "");
        EXPECT_DOUBLE_EQ(bar->offset(), c.offset);
        EXPECT_DOUBLE_EQ(viewOffset(), c.offset);
        EXPECT_TRUE(std::isfinite(bar->thumbOffset()));
    }
    // The same value again writes nothing: a value the view holds meanwhile stays.
    ASSERT_EQ(test::takeMessage(list->setDoubleAttr(CString("offset-y"), 0.3, true)), "");
    ASSERT_EQ(test::takeMessage(bar->setOffset(0.2, true, true)), "");
    EXPECT_DOUBLE_EQ(viewOffset(), 0.3);
    ASSERT_EQ(test::takeMessage(list->setDoubleAttr(CString("offset-y"), 0.2, true)), "");
    // Ratios above 1 are 1, below the view's minimum the minimum.
    ASSERT_EQ(test::takeMessage(list->setAttr(CString("min-ratio-y"), CString("0.1"), true)), "");
    ASSERT_EQ(test::takeMessage(bar->setRatio(CScrollerBar::Centered, 1.7, true)), "");
    EXPECT_DOUBLE_EQ(bar->ratio(), 1.0);
    EXPECT_DOUBLE_EQ(viewRatio(), 1.0);
    EXPECT_DOUBLE_EQ(bar->offset(), 0.0);
    EXPECT_FALSE(container->isStateSet(CString("shown")));
    ASSERT_EQ(test::takeMessage(bar->setRatio(CScrollerBar::Centered, 0.01, true)), "");
    EXPECT_DOUBLE_EQ(bar->ratio(), 0.1);
    EXPECT_TRUE(container->isStateSet(CString("shown")));
}

TEST_F(CScrollerBarTest, RatioModesKeepTheirEdge) {
    struct Case {
        const char* name;
        CScrollerBar::RatioMode mode;
        double ratio, offset, value;
        double newRatio, newOffset;
    };
    const Case cases[] = {
        {"keep start", CScrollerBar::KeepStart, 0.4, 0.2, 0.5, 0.5, 0.2},
        {"keep start at the end", CScrollerBar::KeepStart, 0.4, 0.6, 0.6, 0.4, 0.6},
        {"keep end", CScrollerBar::KeepEnd, 0.4, 0.3, 0.5, 0.5, 0.2},
        // The start would pass 0: the ratio grows only by the old offset.
        {"keep end at the start", CScrollerBar::KeepEnd, 0.4, 0.05, 0.6, 0.45, 0.0},
        {"centred", CScrollerBar::Centered, 0.4, 0.3, 0.2, 0.2, 0.4},
        // At the very end the window stays pinned to the end.
        {"centred at the end", CScrollerBar::Centered, 0.2, 0.8, 0.4, 0.4, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScrollerBar* bar = makeBar({}, c.ratio, c.offset);
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(test::takeMessage(bar->setRatio(c.mode, c.value, true)), "");
        EXPECT_NEAR(bar->ratio(), c.newRatio, 1e-9);
        EXPECT_NEAR(bar->offset(), c.newOffset, 1e-9);
        EXPECT_NEAR(viewRatio(), c.newRatio, 1e-9);
        EXPECT_NEAR(viewOffset(), c.newOffset, 1e-9);
    }
}

TEST_F(CScrollerBarTest, SnapshotsShowEverythingThenRestore) {
    CScrollerBar* bar = makeBar({{"is-snapshots-enabled", "true"}}, 0.25, 0.5);
    ASSERT_NE(bar, nullptr);
    CAttrMap twice;
    at(twice, 5.0, 200.0);
    put(twice, "is-double-click", 1.0);
    struct Step {
        double offset, ratio;
    };
    for (const Step& step : {Step{0.0, 1.0}, Step{0.5, 0.25}, Step{0.0, 1.0}}) {
        ASSERT_EQ(test::takeMessage(bar->onMousePress(twice)), "");
        EXPECT_EQ(bar->dragPart(), CScrollerBar::PartNone);   // no drag starts
        EXPECT_NEAR(viewOffset(), step.offset, 1e-9);
        EXPECT_NEAR(viewRatio(), step.ratio, 1e-9);
        EXPECT_NEAR(bar->offset(), step.offset, 1e-9);
        EXPECT_NEAR(bar->ratio(), step.ratio, 1e-9);
        CAttrMap none;
        ASSERT_EQ(test::takeMessage(bar->onMouseRelease(none)), "");
    }
    // Snapshots off: a double click is an ordinary press (on the thumb: a drag).
    bar = makeBar({}, 0.25, 0.5);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(test::takeMessage(bar->onMousePress(twice)), "");
    EXPECT_EQ(bar->dragPart(), CScrollerBar::PartThumb);
    EXPECT_NEAR(bar->offset(), 0.5, 1e-9);
}

TEST_F(CScrollerBarTest, ParametersFollowTheBarAndMoveTheView) {
    CScrollerBar* bar = makeBar({}, 0.25, 0.0, "300", true);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(offsetParam, nullptr);
    ASSERT_NE(ratioParam, nullptr);
    ASSERT_EQ(test::takeMessage(bar->setOffset(0.5, true, true)), "");
    CUIParamValue v;
    offsetParam->getNormalizedValue(v, 0, -1);
    EXPECT_NEAR(v[0], 0.5, 1e-4);
    // A change from outside (element count 0) moves the view and the bar.
    CUIParamValue o, r;
    o[0] = 0.125;
    r[0] = 0.5;
    ratioParam->setNormalizedValue(0, -1, r);
    offsetParam->setNormalizedValue(0, -1, o);
    bridge->pump();
    EXPECT_NEAR(viewRatio(), 0.5, 1e-4);
    EXPECT_NEAR(viewOffset(), 0.125, 1e-4);
    EXPECT_NEAR(bar->ratio(), 0.5, 1e-4);
    EXPECT_NEAR(bar->offset(), 0.125, 1e-4);
    // A change of some elements only is not the bar's.
    CUIParamChangeInfo some;
    some.elementCount = 1;
    ASSERT_EQ(test::takeMessage(list->setDoubleAttr(CString("offset-y"), 0.0, true)), "");
    ASSERT_EQ(test::takeMessage(bar->onRegisteredUIParamChanged(some)), "");
    EXPECT_DOUBLE_EQ(viewOffset(), 0.0);
}

TEST_F(CScrollerBarTest, ThumbDragScrollsAndStopsAtTheEnds) {
    CScrollerBar* bar = makeBar({}, 0.25, 0.0);
    ASSERT_NE(bar, nullptr);
    const double x = bar->lastTotalRect().x + 5.0;
    ASSERT_EQ(test::takeMessage(pressAt(bar, x, 30.0)), "");
    EXPECT_EQ(bar->dragPart(), CScrollerBar::PartThumb);
    EXPECT_FALSE(bar->isCursorParking());   // thumb longer than 40 pixels: pointer and thumb move together
    EXPECT_FALSE(bar->isScrolling());
    ASSERT_EQ(test::takeMessage(moveTo(bar, x, 60.0)), "");
    EXPECT_NEAR(bar->offset(), 0.1, 1e-9);   // 30 of 300 pixels
    EXPECT_NEAR(viewOffset(), 0.1, 1e-9);
    ASSERT_EQ(test::takeMessage(moveTo(bar, x, 400.0)), "");
    EXPECT_NEAR(bar->offset(), 0.75, 1e-9);
    // The pointer overshot by 115 pixels: moving back 50 does not move the thumb yet.
    ASSERT_EQ(test::takeMessage(moveTo(bar, x, 350.0)), "");
    EXPECT_NEAR(bar->offset(), 0.75, 1e-9);
    ASSERT_EQ(test::takeMessage(moveTo(bar, x, 200.0)), "");
    EXPECT_LT(bar->offset(), 0.75);
    CAttrMap none;
    ASSERT_EQ(test::takeMessage(bar->onMouseRelease(none)), "");
    EXPECT_EQ(bar->dragPart(), CScrollerBar::PartNone);
    EXPECT_FALSE(bar->drag().isActive());
}

TEST_F(CScrollerBarTest, HandleDragsResizeTheWindow) {
    addScrollerImages();
    struct Case {
        int part;
        double dy, ratio, offset;
    };
    // Start handle down 30 pixels (0.1): the end stays; end handle down 30: only the ratio grows.
    // A right drag on the thumb down 30 narrows the window about its centre.
    for (const Case& c : {Case{CScrollerBar::PartStartHandle, 30.0, 0.4, 0.35},
                          Case{CScrollerBar::PartEndHandle, 30.0, 0.6, 0.25},
                          Case{CScrollerBar::PartThumb, 30.0, 0.4, 0.3}}) {
        SCOPED_TRACE(c.part);
        CScrollerBar* bar = makeBar({{"is-resizeable", "true"}, {"image-set", "shared::is.scroller"}}, 0.5, 0.25);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(container->isStateSet(CString("shown")));
        // Grab zones: 60 % of the 8-pixel handles, 5 pixels at either end of the thumb.
        const CAreaRect& zone = bar->partRect(c.part);
        ASSERT_DOUBLE_EQ(bar->partRect(CScrollerBar::PartStartHandle).height, 5.0);
        ASSERT_DOUBLE_EQ(bar->partRect(CScrollerBar::PartEndHandle).height, 5.0);
        const double x = bar->lastTotalRect().x + 5.0, y = zone.y + zone.height / 2.0;
        const bool right = c.part == CScrollerBar::PartThumb;
        ASSERT_EQ(test::takeMessage(pressAt(bar, x, y, right)), "");
        EXPECT_EQ(bar->dragPart(), c.part);
        EXPECT_TRUE(bar->isCursorParking());
        ASSERT_EQ(test::takeMessage(moveTo(bar, x, y + c.dy, right ? 82 : 76)), "");
        EXPECT_NEAR(bar->ratio(), c.ratio, 1e-9);
        EXPECT_NEAR(bar->offset(), c.offset, 1e-9);
        EXPECT_NEAR(viewRatio(), c.ratio, 1e-9);
        EXPECT_NEAR(viewOffset(), c.offset, 1e-9);
        CAttrMap none;
        ASSERT_EQ(test::takeMessage(right ? bar->onMouseReleaseR(none) : bar->onMouseRelease(none)), "");
        EXPECT_FALSE(bar->drag().isActive());
    }
    // The wheel over a resizeable bar widens the window by a tenth per unit.
    CScrollerBar* bar = makeBar({{"is-resizeable", "true"}, {"image-set", "shared::is.scroller"}}, 0.5, 0.25);
    ASSERT_NE(bar, nullptr);
    CAttrMap wheel;
    at(wheel, 5.0, 290.0);
    put(wheel, "delta", 1.0);
    ASSERT_EQ(test::takeMessage(bar->onMouseWheel(wheel)), "");
    EXPECT_NEAR(bar->ratio(), 0.6, 1e-9);
    EXPECT_NEAR(bar->offset(), 0.2, 1e-9);
}

TEST_F(CScrollerBarTest, PagingMovesAtOnceHoldsThenRepeatsUntilThePointIsShown) {
    CScrollerBar* bar = makeBar({}, 0.25, 0.5);
    ASSERT_NE(bar, nullptr);
    const double x = bar->lastTotalRect().x + 5.0;
    ASSERT_EQ(test::takeMessage(pressAt(bar, x, 30.0)), "");   // before the thumb (150 .. 225)
    EXPECT_TRUE(bar->isScrolling());
    EXPECT_EQ(bar->dragPart(), CScrollerBar::PartNone);
    EXPECT_NEAR(bar->offset(), 0.5 - 0.9 * 0.25, 1e-9);
    EXPECT_NEAR(viewOffset(), 0.5 - 0.9 * 0.25, 1e-9);
    struct Tick {
        double at;       // seconds after the press
        double offset;   // after the tick
    };
    // Held for 0.2 s; then one page per 1/8 s, until the window [offset, offset + 0.25] holds 0.1.
    const Tick ticks[] = {{0.1, 0.275}, {0.19, 0.275}, {0.21, 0.05}, {0.3, 0.05}, {0.5, 0.05}};
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.at);
        clockAt(100.0 + t.at);
        ASSERT_EQ(test::takeMessage(timer->fire()), "");
        EXPECT_NEAR(bar->offset(), t.offset, 1e-9);
    }
    // Moving the pointer below the window turns the paging around.
    ASSERT_EQ(test::takeMessage(moveTo(bar, x, 240.0)), "");
    EXPECT_NEAR(bar->targetPosition(), 0.8, 1e-9);
    EXPECT_GT(bar->stepDelta(), 0.0);
    clockAt(100.7);
    ASSERT_EQ(test::takeMessage(timer->fire()), "");
    EXPECT_NEAR(bar->offset(), 0.275, 1e-9);
    clockAt(100.75);   // within 1/8 s of the last step
    ASSERT_EQ(test::takeMessage(timer->fire()), "");
    EXPECT_NEAR(bar->offset(), 0.275, 1e-9);
    CAttrMap none;
    ASSERT_EQ(test::takeMessage(bar->onMouseRelease(none)), "");
    EXPECT_FALSE(bar->isScrolling());
    clockAt(101.0);
    ASSERT_EQ(test::takeMessage(timer->fire()), "");
    EXPECT_NEAR(bar->offset(), 0.275, 1e-9);
}

TEST_F(CScrollerBarTest, StepButtonsStepOnEveryTickAfterTheHold) {
    CScrollerBar* bar = makeBar({}, 0.25, 0.5);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(timer->period(), 17);   // 60 per second
    struct Case {
        const char* delta;   // null: no argument
        double sign;
    };
    double start = 200.0;   // of each case on the clock, which never goes back
    for (const Case& c : {Case{"1", 1.0}, Case{"-1", -1.0}, Case{nullptr, -1.0}}) {
        SCOPED_TRACE(c.delta != nullptr ? c.delta : "none");
        ASSERT_EQ(test::takeMessage(bar->setOffset(0.5, true, true)), "");
        clockAt(start);
        CAttrMap args;
        if (c.delta != nullptr) args.findOrAdd("delta")->value.setText(CString(c.delta));
        ASSERT_EQ(test::takeMessage(bar->runEvent(CString("scroll-start"), &args)), "");
        EXPECT_NEAR(bar->offset(), 0.5 + c.sign * 0.1 * 0.25, 1e-9);
        clockAt(start + 0.1);
        ASSERT_EQ(test::takeMessage(timer->fire()), "");
        EXPECT_NEAR(bar->offset(), 0.5 + c.sign * 0.1 * 0.25, 1e-9);
        // 17 ms x 4 screens per second = 0.068 screens, one step of 0.1 per tick.
        for (int tick = 1; tick <= 3; ++tick) {
            clockAt(start + 0.21 + 0.017 * tick);
            ASSERT_EQ(test::takeMessage(timer->fire()), "");
            EXPECT_NEAR(bar->offset(), 0.5 + c.sign * 0.1 * 0.25 * (1 + tick), 1e-9);
        }
        ASSERT_EQ(test::takeMessage(bar->runEvent(CString("scroll-stop"))), "");
        const double stopped = bar->offset();
        clockAt(start + 1.0);
        ASSERT_EQ(test::takeMessage(timer->fire()), "");
        EXPECT_DOUBLE_EQ(bar->offset(), stopped);
        start += 10.0;
    }
}

TEST_F(CScrollerBarTest, AStepSizeOfZeroStepsUnquantised) {
    CScrollerBar* bar = makeBar({}, 0.25, 0.5);
    ASSERT_NE(bar, nullptr);
    // A value that is not a number stores 0.
    ASSERT_EQ(test::takeMessage(bar->setAttr(CString("scroll-step-size"), CString("abc"), true)), "");
    EXPECT_DOUBLE_EQ(bar->scrollStepSize(), 0.0);
    const double x = bar->lastTotalRect().x + 5.0;
    ASSERT_EQ(test::takeMessage(pressAt(bar, x, 30.0)), "");
    EXPECT_NEAR(bar->offset(), 0.5 - 0.9 * 0.25, 1e-9);
    EXPECT_NEAR(bar->stepDelta(), -0.9 * 0.25, 1e-9);
    CAttrMap none;
    ASSERT_EQ(test::takeMessage(bar->onMouseRelease(none)), "");
    CAttrMap up;
    put(up, "delta", 1.0);
    ASSERT_EQ(test::takeMessage(bar->runEvent(CString("scroll-start"), &up)), "");
    EXPECT_TRUE(std::isfinite(bar->offset()));
    EXPECT_NEAR(bar->stepDelta(), 0.017 * 4 * 0.25, 1e-9);
}

TEST_F(CScrollerBarTest, TheWheelScrollsHalfAScreenPerUnit) {
    // 300 of 1200 pixels shown: one unit up moves by -0.125.
    CScrollerBar* bar = makeBar({}, 0.25, 0.5);
    ASSERT_NE(bar, nullptr);
    ASSERT_NEAR(list->area()->totalRect().height, 1200.0, 1e-6);
    CAttrMap args;
    at(args, 5.0, 280.0);
    put(args, "delta", 1.0);
    ASSERT_EQ(test::takeMessage(bar->onMouseWheel(args)), "");
    EXPECT_NEAR(bar->offset(), 0.375, 1e-9);
    EXPECT_NEAR(viewOffset(), 0.375, 1e-9);
    // The list passes its own wheel to its bar.
    put(args, "delta", -2.0);
    ASSERT_EQ(test::takeMessage(list->forwardMouseWheel(args)), "");
    EXPECT_NEAR(bar->offset(), 0.625, 1e-9);
    // During a drag the wheel does nothing.
    const double x = bar->lastTotalRect().x + 5.0;
    ASSERT_EQ(test::takeMessage(pressAt(bar, x, 200.0)), "");
    ASSERT_EQ(bar->dragPart(), CScrollerBar::PartThumb);
    ASSERT_EQ(test::takeMessage(bar->onMouseWheel(args)), "");
    EXPECT_NEAR(bar->offset(), 0.625, 1e-9);
}

// A view passes its wheel steps on to the bar at ".scroller-v.bar" only while it is scrollable; a
// view without such a bar passes them nowhere. The bar moves by the step the wheel gives it
// directly: half a screen per unit.
TEST_F(CScrollerBarTest, OnlyAScrollableViewPassesItsWheelToItsVerticalBar) {
    CScrollerBar* bar = makeBar({}, 0.25, 0.5);
    ASSERT_NE(bar, nullptr);
    CAttrMap args;
    at(args, 5.0, 100.0);
    put(args, "delta", -1.0);
    ASSERT_EQ(test::takeMessage(bar->onMouseWheel(args)), "");
    const double step = bar->offset() - 0.5;
    ASSERT_GT(step, 0.0);
    ASSERT_EQ(test::takeMessage(list->forwardMouseWheel(args)), "");
    EXPECT_NEAR(bar->offset(), 0.5 + 2.0 * step, 1e-9);
    EXPECT_NEAR(viewOffset(), bar->offset(), 1e-9);
    // The container holds the bar but is not scrollable, and the bar has no bar of its own. (Steps
    // up from here: the bar is at the end of its range.)
    const double before = bar->offset();
    put(args, "delta", 1.0);
    ASSERT_EQ(test::takeMessage(container->forwardMouseWheel(args)), "");
    ASSERT_EQ(test::takeMessage(bar->forwardMouseWheel(args)), "");
    EXPECT_EQ(bar->offset(), before);
    // Once the list stops being scrollable, its wheel reaches the bar no more.
    ASSERT_EQ(test::takeMessage(list->setAttr(CString("is-scrollable"), CString("false"), false)), "");
    ASSERT_FALSE(list->getBoolAttr("is-scrollable"));
    ASSERT_EQ(test::takeMessage(list->forwardMouseWheel(args)), "");
    EXPECT_EQ(bar->offset(), before);
}

TEST_F(CScrollerBarTest, APressAfterALostReleaseEndsTheOldDrag) {
    CScrollerBar* bar = makeBar({}, 0.25, 0.5);
    ASSERT_NE(bar, nullptr);
    const double x = bar->lastTotalRect().x + 5.0;
    ASSERT_EQ(test::takeMessage(pressAt(bar, x, 180.0)), "");   // on the thumb
    ASSERT_EQ(bar->dragPart(), CScrollerBar::PartThumb);
    // The release went elsewhere; the next press lands in the track and pages.
    ASSERT_EQ(test::takeMessage(pressAt(bar, x, 30.0)), "");
    EXPECT_EQ(bar->dragPart(), CScrollerBar::PartNone);
    EXPECT_FALSE(bar->drag().isActive());
    EXPECT_TRUE(bar->isScrolling());
    EXPECT_NEAR(bar->offset(), 0.5 - 0.9 * 0.25, 1e-9);
}

TEST_F(CScrollerBarTest, ADragOfAShortThumbHidesTheCursorUntilTheBarGoes) {
    CScrollerBar* bar = makeBar({}, 0.05, 0.5);
    ASSERT_NE(bar, nullptr);
    const CAreaRect& thumb = bar->partRect(CScrollerBar::PartThumb);
    const double x = bar->lastTotalRect().x + 5.0;
    sharedData->cursorCalls.clear();
    ASSERT_EQ(test::takeMessage(pressAt(bar, x, thumb.y + thumb.height / 2.0)), "");
    EXPECT_TRUE(bar->isCursorParking());
    // Leaving the bar along its axis parks the hidden cursor.
    ASSERT_EQ(test::takeMessage(moveTo(bar, x, 320.0)), "");
    ASSERT_FALSE(sharedData->cursorCalls.empty());
    EXPECT_FALSE(sharedData->cursorCalls.back());   // hidden
    // Destroying the bar mid-drag shows the cursor again.
    window->release();
    window = nullptr;
    ASSERT_FALSE(sharedData->cursorCalls.empty());
    EXPECT_TRUE(sharedData->cursorCalls.back());
}

TEST_F(CScrollerBarTest, AButtonHeldIntoAPopupsBarDragsUntilItLeaves) {
    struct Case {
        bool popup;
        bool dragged;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.popup);
        CScrollerBar* bar = makeBar({}, 0.25, 0.0);
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(test::takeMessage(window->setAttr(CString("is-popup-window"), CString(c.popup ? "true" : "false"), true)), "");
        const double x = bar->lastTotalRect().x + 5.0;
        ASSERT_EQ(test::takeMessage(moveTo(bar, x, 30.0)), "");   // on the thumb, the left button down
        EXPECT_EQ(bar->isDragOver(), c.dragged);
        EXPECT_EQ(bar->dragPart(), c.dragged ? CScrollerBar::PartThumb : CScrollerBar::PartNone);
        EXPECT_EQ(bar->hoverPart(), c.dragged ? CScrollerBar::PartNone : CScrollerBar::PartThumb);
        EXPECT_FALSE(bar->isCursorParking());
        EXPECT_FALSE(bar->isScrolling());   // no paging
        ASSERT_EQ(test::takeMessage(moveTo(bar, x, 60.0)), "");
        EXPECT_NEAR(bar->offset(), c.dragged ? 0.1 : 0.0, 1e-9);
        ASSERT_EQ(test::takeMessage(bar->onMouseExit()), "");
        EXPECT_FALSE(bar->isDragOver());
        EXPECT_EQ(bar->dragPart(), CScrollerBar::PartNone);
        EXPECT_EQ(bar->hoverPart(), CScrollerBar::PartNone);
        EXPECT_FALSE(bar->drag().isActive());
    }
}

TEST_F(CScrollerBarTest, HoverAndPanShowInTheColourState) {
    CScrollerBar* bar = makeBar({}, 0.25, 0.0);
    ASSERT_NE(bar, nullptr);
    const auto state = [bar] {
        EXPECT_TRUE(bar->prepareDraw());
        const CViewColorTable* table = bar->colorTable();
        return text(table->stateNames()[table->currentState()]);
    };
    const double x = bar->lastTotalRect().x + 5.0;
    ASSERT_EQ(test::takeMessage(moveTo(bar, x, 30.0, 0)), "");
    EXPECT_EQ(bar->hoverPart(), CScrollerBar::PartThumb);
    EXPECT_EQ(state(), "Hilite");
    ASSERT_EQ(test::takeMessage(moveTo(bar, x, 200.0, 0)), "");
    EXPECT_EQ(bar->hoverPart(), CScrollerBar::PartNone);
    EXPECT_EQ(state(), "");
    // A pan takes the thumb wherever it starts and highlights it until its release.
    CAttrMap pan;
    at(pan, 5.0, 280.0);
    put(pan, "is-pan", 1.0);
    ASSERT_EQ(test::takeMessage(bar->onMousePress(pan)), "");
    EXPECT_EQ(bar->dragPart(), CScrollerBar::PartThumb);
    EXPECT_TRUE(bar->isCursorParking());
    EXPECT_FALSE(bar->isScrolling());
    EXPECT_EQ(state(), "Hilite");
    ASSERT_EQ(test::takeMessage(bar->onMouseRelease(pan)), "");
    EXPECT_EQ(bar->hoverPart(), CScrollerBar::PartNone);
    EXPECT_EQ(state(), "");
}

// The bar drawn over a panel at 1x and 2x: from a five-frame image set, and plain without one.
TEST_F(CScrollerBarTest, Picture) {
    addScrollerImages();
    struct Case {
        const char* name;
        bool images;
        double scale;
    };
    for (const Case& c : {Case{"scroller/images-1x", true, 1.0}, Case{"scroller/images-2x", true, 2.0},
                          Case{"scroller/plain-1x", false, 1.0}}) {
        SCOPED_TRACE(c.name);
        CScrollerBar* bar = makeBar({}, 0.3, 0.4, "120", false, "40", c.scale);
        ASSERT_NE(bar, nullptr);
        if (c.images) {
            ASSERT_EQ(test::takeMessage(bar->setAttr(CString("image-set"), CString("shared::is.scroller"), true)), "");
            bar->updateGeometry();
        }
        const CAreaRect& total = window->area()->totalRect();
        const auto w = std::int32_t(std::ceil(total.width)), h = std::int32_t(std::ceil(total.height));
        CLinearBitmap picture;
        ASSERT_EQ(test::takeMessage(picture.setSize(w, h, true)), "");
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                std::uint8_t* p = picture.pixel(x, y);
                p[0] = 0x1b, p[1] = 0x1f, p[2] = 0x25, p[3] = 255;
            }
        bar->selectColorStates();
        ASSERT_TRUE(bar->prepareDraw());
        sharedData->prepareImages(0);
        CSector sector;
        sector.windowRect = CPixelRect{0, 0, w, h};
        sector.clipRect = CPixelRect{0, 0, w, h};
        CPixelRect visible;
        ASSERT_TRUE(bar->drawItem(1)->intersectContext(sector, visible));
        sector.clipRect = visible;
        sector.target = &picture;
        bar->paintToSector(sector);
        // The thumb's middle is drawn in the bar's colour; the track above the thumb is not.
        const double s = c.scale;
        const auto cx = std::int32_t(bar->lastTotalRect().x + 4 * s);
        const CAreaRect& thumb = bar->partRect(CScrollerBar::PartThumb);
        const double thumbTop = bar->lastTotalRect().y + thumb.y;
        const std::uint8_t* inThumb = picture.pixel(cx, std::int32_t(thumbTop + 0.5 * thumb.height));
        const std::uint8_t* inTrack = picture.pixel(cx, std::int32_t(0.5 * thumbTop));
        EXPECT_GT(int(inThumb[0]), 0x60);
        EXPECT_EQ(int(inTrack[0]), 0x1b);
        EXPECT_TRUE(matchesReference(picture, c.name, 2, 4));
    }
}

} // namespace
} // namespace tal
