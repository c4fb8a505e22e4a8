// The curve editor's zoom, pan and frequency copy: zoom rectangles against the scroll views'
// minimum ratios and ends, the alt gestures through the mouse handlers, panning kept inside the
// content, and the copied frequency text with its notification.
#include "UI/Controls/CControlSurfaceZoom.h"

#include "Core/CTemplateBody.h"
#include "Platform/ClipboardText.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/PaletteCreators.h"
#include "UI/Controls/SurfaceMouseTestTree.h"

#include <gtest/gtest.h>

#include <string>

namespace tal {
namespace {

// The notification's template: a plain object with the one-shot timer child "timer".
class CNotifyTemplate : public CTemplateBody {
public:
    const CString& bodyTag() const override { return mTag; }
    CError* buildAttrs(CObject&) override { return nullptr; }
    CError* buildChildren(CObject& target) override {
        CObject* timer = nullptr;
        return target.addChild(timer, CString("core:object"), CString("timer"), false);
    }

private:
    CString mTag{"core:object"};
};

// The bands of the mouse fixture inside two scroll views ("ui.display.scroll-x" carries the
// horizontal scroll state, "ui.display.scroll-y" the vertical one), both with a minimum ratio of
// 0.1, and zooming enabled. The plot is 1000 x 100 pixels.
class CControlSurfaceZoomTest : public CControlSurfaceMouseTest {
protected:
    void SetUp() override {
        CControlSurfaceMouseTest::SetUp();
        if (CCreatorRegistry::instance().find(CString("ui:dynamic-palette")) == nullptr)
            CCreatorRegistry::instance().registerTable(kPaletteCreatorTable);
        CObject* palette = nullptr;   // views look up their colours there
        ASSERT_EQ(test::takeMessage(ui->addChild(palette, CString("ui:dynamic-palette"), CString("palette"), false)), "");
        ASSERT_EQ(test::takeMessage(palette->init()), "");
        CObject* display = nullptr;
        ASSERT_EQ(test::takeMessage(CParamTestTree::build(display, ui, "ui:view", "display",
                                                          {{"is-root-view", "true"}, {"width", "500"}, {"height", "200"}})),
                  "");
        CObject* object = nullptr;
        ASSERT_EQ(test::takeMessage(CParamTestTree::build(object, display, "ui:view", "scroll-x",
                                                          {{"is-scrollable", "true"}, {"min-ratio-x", "0.1"},
                                                           {"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}})),
                  "");
        scrollX = dynamic_cast<CView*>(object);
        ASSERT_EQ(test::takeMessage(CParamTestTree::build(object, display, "ui:view", "scroll-y",
                                                          {{"is-scrollable", "true"}, {"min-ratio-y", "0.1"},
                                                           {"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}})),
                  "");
        scrollY = dynamic_cast<CView*>(object);
        for (const auto& [key, value] : {std::pair{"scroller-base-view-x", "ui.display.scroll-x"},
                                         {"scroller-base-view-y-alt", "ui.display.scroll-y"},
                                         {"scroller-base-view-y", "ui.display.scroll-y"},
                                         {"is-zooming-enabled", "true"}})
            ASSERT_EQ(test::takeMessage(surface->setAttr(CString(key), CString(value), false)), "");
        zoom().bindScrollers();
        ASSERT_EQ(test::takeMessage(dynamic_cast<CView*>(display)->updateLayout()), "");
        connector->take();
    }
    CControlSurfaceZoom& zoom() { return surface->zoom(); }
    // Offset and ratio of a scroll view's axis.
    static double offset(CView* view, bool isX) {
        return view->area()->value(isX ? CViewArea::vOffsetX : CViewArea::vOffsetY);
    }
    static double ratio(CView* view, bool isX) {
        return view->area()->value(isX ? CViewArea::vRatioX : CViewArea::vRatioY);
    }
    void setScroll(CView* view, bool isX, double o, double r) {
        ASSERT_EQ(test::takeMessage(view->setDoubleAttr(CString(isX ? "ratio-x" : "ratio-y"), r, true)), "");
        ASSERT_EQ(test::takeMessage(view->setDoubleAttr(CString(isX ? "offset-x" : "offset-y"), o, true)), "");
    }
    void rightPress(double x, double y, Keys keys) {
        pointerAt(x, y);
        CAttrMap args;
        event(args, x, y, keys);
        ASSERT_EQ(test::takeMessage(surface->onMousePressR(args)), "");
    }
    void rightRelease() {
        CAttrMap args;
        event(args, input().dragMouseX, input().dragMouseY, {});
        ASSERT_EQ(test::takeMessage(surface->onMouseReleaseR(args)), "");
    }

    CView* scrollX = nullptr;
    CView* scrollY = nullptr;
};

TEST_F(CControlSurfaceZoomTest, ARectangleZoomsBothAxesWithinTheMinimumRatiosAndTheContent) {
    struct Case {
        const char* what;
        double x0, y0, x1, y1;
        double offsetX, ratioX, offsetY, ratioY;
    };
    const Case cases[] = {
        {"diagonal 9.85 px: ignored", 100, 50, 109, 54, 0.0, 1.0, 0.0, 1.0},
        // 10 px wide, no height: both axes grow about their centres to the minimum ratio.
        {"diagonal 10 px", 100, 50, 110, 50, 0.055, 0.1, 0.45, 0.1},
        {"plain", 200, 20, 600, 80, 0.2, 0.4, 0.2, 0.6},
        {"dragged backwards", 600, 80, 200, 20, 0.2, 0.4, 0.2, 0.6},
        // Grown to 0.1 about 0.99, it would reach past the right end: shifted left.
        {"at the right end", 980, 10, 1000, 30, 0.9, 0.1, 0.1, 0.2},
        {"ending beside the plot", 500, 50, 1500, 150, 0.5, 0.5, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(test::takeMessage(zoom().resetZoom()), "");
        zoom().setZoomStart(c.x0, c.y0);
        ASSERT_EQ(test::takeMessage(zoom().applyZoomRect(c.x1 / 1000.0, c.y1 / 100.0)), "");
        EXPECT_NEAR(offset(scrollX, true), c.offsetX, 1e-12);
        EXPECT_NEAR(ratio(scrollX, true), c.ratioX, 1e-12);
        EXPECT_NEAR(offset(scrollY, false), c.offsetY, 1e-12);
        EXPECT_NEAR(ratio(scrollY, false), c.ratioY, 1e-12);
    }
}

TEST_F(CControlSurfaceZoomTest, AnAxisWhoseViewIsMissingIsLeftAndTheOtherStillZooms) {
    ASSERT_EQ(test::takeMessage(surface->setAttr(CString("scroller-base-view-x"), CString("ui.nowhere"), false)), "");
    zoom().setZoomStart(200, 20);
    ASSERT_EQ(test::takeMessage(zoom().applyZoomRect(0.6, 0.8)), "");
    EXPECT_EQ(ratio(scrollX, true), 1.0);
    EXPECT_NEAR(ratio(scrollY, false), 0.6, 1e-12);
}

TEST_F(CControlSurfaceZoomTest, AnAltDragZoomsAndAnAltDoubleClickShowsEverythingAgain) {
    mousePress(200, 20, {.alt = true});
    mouseMoveBy(200, 30, {.alt = true});
    mouseMoveBy(200, 30, {.alt = true});
    mouseRelease({.alt = true});
    EXPECT_NEAR(offset(scrollX, true), 0.2, 1e-12);
    EXPECT_NEAR(ratio(scrollX, true), 0.4, 1e-12);
    EXPECT_NEAR(offset(scrollY, false), 0.2, 1e-12);
    EXPECT_NEAR(ratio(scrollY, false), 0.6, 1e-12);
    // A zoom selects nothing and edits nothing.
    EXPECT_TRUE(surface->selection()->selected.empty());
    EXPECT_TRUE(changeLines().empty());
    EXPECT_TRUE(submittedSteps().empty());

    zoom().isFollowingScroll = true;
    mousePress(300, 50, {.alt = true, .doubleClick = true});
    EXPECT_EQ(offset(scrollX, true), 0.0);
    EXPECT_EQ(ratio(scrollX, true), 1.0);
    EXPECT_EQ(offset(scrollY, false), 0.0);
    EXPECT_EQ(ratio(scrollY, false), 1.0);
    EXPECT_FALSE(zoom().isFollowingScroll);
}

TEST_F(CControlSurfaceZoomTest, TheZoomLabelShowsBesideARectangleLargeEnoughToZoom) {
    CObject* label = nullptr;
    ASSERT_EQ(test::takeMessage(CParamTestTree::build(label, ui->findObject(CString("ui.display")), "ui:view", "label",
                                                      {{"placement", "overlay"}})),
              "");
    ASSERT_EQ(test::takeMessage(surface->setAttr(CString("zoom-in-label"), CString("ui.display.label"), false)), "");
    zoom().bindZoomInLabel();
    mousePress(200, 20, {.alt = true});
    mouseMoveBy(5, 5, {.alt = true});   // a 6-pixel-wide rectangle: too small
    EXPECT_EQ(label->getIntAttr("is-hidden"), 1);
    mouseMoveBy(100, 30, {.alt = true});
    EXPECT_EQ(label->getIntAttr("is-hidden"), 0);
    mouseRelease({.alt = true});
    EXPECT_EQ(label->getIntAttr("is-hidden"), 1);
}

TEST_F(CControlSurfaceZoomTest, WithoutZoomingAnAltDragZoomsNothing) {
    ASSERT_EQ(test::takeMessage(surface->setAttr(CString("is-zooming-enabled"), CString("0"), false)), "");
    ASSERT_EQ(test::takeMessage(surface->setAttr(CString("is-selection-area-enabled"), CString("true"), false)), "");
    surface->mIsSnapAddBand = false;
    mousePress(200, 20, {.alt = true});
    mouseMoveBy(400, 60, {.alt = true});
    mouseRelease({.alt = true});
    EXPECT_EQ(ratio(scrollX, true), 1.0);
    EXPECT_EQ(ratio(scrollY, false), 1.0);
}

TEST_F(CControlSurfaceZoomTest, PanningStopsAtBothEndsOfTheContent) {
    setScroll(scrollX, true, 0.25, 0.5);
    setScroll(scrollY, false, 0.25, 0.5);
    struct Case {
        double d, expected;
    };
    for (const Case c : {Case{0.1, 0.35}, Case{0.5, 0.5}, Case{-0.2, 0.3}, Case{-2.0, 0.0}}) {
        ASSERT_EQ(test::takeMessage(zoom().panBy(c.d, -c.d)), "");
        EXPECT_NEAR(offset(scrollX, true), c.expected, 1e-12) << c.d;
        // The vertical axis moved the other way from where it was.
        EXPECT_GE(offset(scrollY, false), 0.0) << c.d;
        EXPECT_LE(offset(scrollY, false), 0.5 + 1e-12) << c.d;
    }
    EXPECT_NEAR(offset(scrollY, false), 0.5, 1e-12);
}

TEST_F(CControlSurfaceZoomTest, AnAltRightDragPansByThePointersMotionAndTheReleaseEndsIt) {
    setScroll(scrollX, true, 0.25, 0.5);
    setScroll(scrollY, false, 0.25, 0.5);
    rightPress(500, 50, {.alt = true});
    EXPECT_TRUE(surface->mIsPanning);
    EXPECT_FALSE(param("ui.surface.group-main.ui-param-x")->isHeld());   // no gesture on the bands
    mouseMoveBy(100, 10);
    EXPECT_NEAR(offset(scrollX, true), 0.35, 1e-12);
    EXPECT_NEAR(offset(scrollY, false), 0.35, 1e-12);
    mouseMoveBy(-50, 0);
    EXPECT_NEAR(offset(scrollX, true), 0.3, 1e-12);
    rightRelease();
    EXPECT_FALSE(surface->mIsPanning);
    EXPECT_FALSE(surface->drag().pointDrag.isActive());
    EXPECT_TRUE(surface->selection()->selected.empty());   // not the right click's select-all
    EXPECT_TRUE(submittedSteps().empty());
}

TEST_F(CControlSurfaceZoomTest, TheFrequencyUnderThePointerIsCopiedWithTwoDecimals) {
    range("lin", {{"min", "0"}, {"max", "100"}, {"scale-power", "2"}});
    struct Case {
        const char* range;
        double x;
        const char* text;
    };
    // The plot's last pixel column (999 of 1000) is the range's maximum.
    const Case cases[] = {
        {"ui.freq", 0, "20.00"},      {"ui.freq", 999, "20000.00"}, {"ui.freq", 499.5, "632.46"},
        {"ui.gain", 0, "-18.00"},     {"ui.gain", 249.75, "-9.00"}, {"ui.gain", 1998, "54.00"},   // not clamped
        {"ui.lin", 249.75, "50.00"},  // a power of 2: t = 0.25 gives its square root
        {"ui.none", 500, "1.00"},     // no range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.range) + " at " + std::to_string(c.x));
        surface->setLayerMinMaxX(0, CString(c.range));
        setClipboardText(CString("before"));
        // Without a notification parent the copy is made and the lookup's error returned.
        EXPECT_NE(test::takeMessage(zoom().copyFrequencyAt(c.x)), "");
        CString copied;
        getClipboardText(copied);
        EXPECT_EQ(text(copied), c.text);
    }
}

TEST_F(CControlSurfaceZoomTest, APointerBesideAPoweredRangeCopiesNothing) {
    range("lin", {{"min", "0"}, {"max", "100"}, {"scale-power", "2"}});
    surface->setLayerMinMaxX(0, CString("ui.lin"));
    setClipboardText(CString("before"));
    EXPECT_EQ(test::takeMessage(zoom().copyFrequencyAt(-10.0)), "");
    CString copied;
    getClipboardText(copied);
    EXPECT_EQ(text(copied), "before");
    EXPECT_EQ(zoom().freqNotify(), nullptr);
}

TEST_F(CControlSurfaceZoomTest, ARightPressCopiesAndShowsOneNotificationThatItsTimerRemoves) {
    CObject* placeholder = nullptr;
    ASSERT_EQ(test::takeMessage(ui->addChild(placeholder, CString("template"), CString("test:freq-notify"), false)), "");
    placeholder->setTemplateBody(new CNotifyTemplate);
    ui->addTemplate(CString("test:freq-notify"), placeholder);
    CObject* holder = addListener(ui, "holder");
    for (const auto& [key, value] : {std::pair{"copy-freq-to-clipboard", "true"}, {"freq-notify-tag", "test:freq-notify"},
                                     {"freq-notify-parent", "ui.holder"}})
        ASSERT_EQ(test::takeMessage(surface->setAttr(CString(key), CString(value), false)), "");

    setClipboardText(CString("before"));
    rightPress(500, 50, {});
    // The pointer is read from the window, which this surface has not: (-1, -1), one pixel left of
    // 20 Hz. Nothing else of the right press happens: no hold, no popup, no gesture.
    CString copied;
    getClipboardText(copied);
    EXPECT_EQ(text(copied), "19.86");
    EXPECT_FALSE(param("ui.surface.group-main.ui-param-x")->isHeld());
    CObject* first = zoom().freqNotify();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parent(), holder);
    EXPECT_EQ(text(first->getShortName()), "freq-notify");
    rightRelease();
    EXPECT_TRUE(surface->selection()->selected.empty());   // the release does nothing either

    // A second copy replaces the first.
    ASSERT_EQ(test::takeMessage(zoom().copyFrequencyAt(0)), "");
    CObject* second = zoom().freqNotify();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    bridge->pump();
    EXPECT_EQ(holder->childCount(), 1);
    EXPECT_EQ(holder->findChild(CString("freq-notify")), second);

    // Its timer's tick removes it.
    CObject* timer = second->findChild(CString("timer"));
    ASSERT_NE(timer, nullptr);
    ASSERT_EQ(test::takeMessage(timer->fireEvent(CString("tick"), false)), "");
    EXPECT_EQ(zoom().freqNotify(), nullptr);
    bridge->pump();
    EXPECT_EQ(holder->childCount(), 0);
}

TEST_F(CControlSurfaceZoomTest, FollowingMovesTheViewsFifteenPercentOfTheWayUntilTheyArrive) {
    // 500 pixels showing half the content from its start: x 0.6 lies at 300 pixels, 20 pixels
    // past the visible part's right edge with its margin.
    setScroll(scrollX, true, 0.0, 0.5);
    setScroll(scrollY, false, 0.0, 1.0);
    zoom().syncScrollTargets();
    zoom().scrollToShow(true, 0.6, 0.5);
    EXPECT_NEAR(zoom().scrollTarget(true), 0.14, 1e-12);
    EXPECT_EQ(zoom().scrollTarget(false), 0.0);   // the whole height shows
    ASSERT_EQ(test::takeMessage(zoom().applyScrollTargets()), "");
    EXPECT_NEAR(offset(scrollX, true), 0.021, 1e-12);
    for (int frame = 0; frame < 1000 && zoom().isFollowingScroll; ++frame)
        ASSERT_EQ(test::takeMessage(zoom().applyScrollTargets()), "");
    EXPECT_FALSE(zoom().isFollowingScroll);
    EXPECT_NEAR(offset(scrollX, true), 0.14, 1e-12);
    // Inside the visible part with its margins (from 90 to 300 pixels): the target stays; left
    // of it the target comes back to 20 pixels before the position.
    zoom().scrollToShow(true, 0.2, 0.5);
    EXPECT_NEAR(zoom().scrollTarget(true), 0.14, 1e-12);
    zoom().scrollToShow(true, 0.1, 0.5);
    EXPECT_NEAR(zoom().scrollTarget(true), (50.0 - 20.0) / 500.0, 1e-12);
}

} // namespace
} // namespace tal
