#include "UI/Controls/CHoverblockFullController.h"

#include "Core/CCreatorRegistry.h"
#include "Platform/CPumpedMainLoopTimers.h"
#include "UI/CViewArea.h"
#include "UI/Controls/SurfaceCreators.h"
#include "support/StreamTestHelpers.h"
#include "support/ViewTestTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tal {
namespace {

// A window of 400 x 200 points: an editor stand-in "control-surface" 150 points high along the top,
// and the hover block (120 x 60 points, placed over the window) with the product's settings. The
// block reads the editor's clock: a manual loop that the tests step, at 1 s of the window's time
// (whole seconds after the loop's start) when the window is made.
class CHoverblockFullControllerTest : public CViewTestTree {
protected:
    void SetUp() override {
        CViewTestTree::SetUp();
        CMainLoopTimers::setCurrent(&loop);
        if (CCreatorRegistry::instance().find(CString("ui:hoverblock-full-controller")) == nullptr) {
            ASSERT_EQ(CCreatorRegistry::instance().registerTable(kSurfaceCreatorTable), 0);
        }
    }
    void TearDown() override {
        CMainLoopTimers::setCurrent(nullptr);
        CViewTestTree::TearDown();
    }
    void makeWindow(double scale) {
        origin = std::ceil(double(loop.nowNanos()) / 1e9);
        clockAt(1.0);
        window = beginWindow("window", {{"width", "400"}, {"height", "200"}});
        surface = build(window, "control-surface", {{"placement", "top"}, {"width", "100%"}, {"height", "150"}});
        block = dynamic_cast<CHoverblockFullController*>(begin(window, "layer-editable",
            {{"placement", "window-overlay"}, {"width", "120"}, {"height", "60"}, {"is-hidden", "true"},
             {"element", "0"}, {"pos-x", "1"}, {"is-hoverblock-up", "false"}, {"slide-up-duration", "0.3"},
             {"control-surface", "^control-surface"}, {"is-readout-position-fixed", "true"},
             {"hoverblock-top-offset", "-10"}, {"margin-bottom", "24"}, {"margin-left", "50"},
             {"margin-right", "80"}},
            "ui:hoverblock-full-controller"));
        ASSERT_NE(block, nullptr);
        finish(block);
        finish(window);
        ASSERT_EQ(takeError(), "");
        window->area()->setWindowScale(scale, scale);
        this->scale = scale;
        layout();
        // The editor's readouts start with no current band.
        set("element", "-1");
    }
    void layout() {
        // The block places itself from the layout pass, which then needs one more pass.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(test::takeMessage(window->updateLayout()), "");
    }
    void set(const char* name, const char* value) {
        ASSERT_EQ(test::takeMessage(block->setAttr(CString(name), CString(value), true)), "");
        layout();
    }
    void run(const char* event) {
        ASSERT_EQ(test::takeMessage(block->runEvent(CString(event), nullptr)), "");
        layout();
    }
    // Moves the clock to t seconds of the window's time (never back).
    void clockAt(double t) {
        const std::uint64_t at = std::uint64_t(std::llround((origin + t) * 1e9));
        ASSERT_GE(at, loop.nowNanos());
        loop.skip(double(at - loop.nowNanos()) / 1e9);
    }
    // A render tick at time t.
    void tick(double t) {
        clockAt(t);
        run("update-timer");
    }
    const CAreaRect& rect() const { return block->area()->totalRect(); }
    double surfaceBottom() const { return surface->area()->totalRect().y + surface->area()->totalRect().height; }
    bool isHidden() const { return block->getTextAttr("is-hidden").equals("true"); }
    int isUp() const { return block->getIntAttr("is-hoverblock-up"); }

    CView* window = nullptr;
    CView* surface = nullptr;
    CHoverblockFullController* block = nullptr;
    CPumpedMainLoopTimers loop;
    double origin = 0.0;   // the loop's time of the window's 0 s
    double scale = 1.0;
};

TEST_F(CHoverblockFullControllerTest, ACurrentBandMakesItPeekAndNoneHidesIt) {
    for (double s : {1.0, 2.0}) {
        SCOPED_TRACE(s);
        makeWindow(s);
        EXPECT_EQ(block->state(), CHoverblockFullController::kHidden);
        EXPECT_TRUE(isHidden());
        set("element", "2");
        EXPECT_EQ(block->state(), CHoverblockFullController::kHidden);   // the position shows it
        set("pos-x", "0.1");
        EXPECT_EQ(block->state(), CHoverblockFullController::kPeeking);
        EXPECT_FALSE(isHidden());
        EXPECT_EQ(isUp(), 0);
        // Its top 10 points above the editor's bottom edge, at the right with its right margin.
        EXPECT_DOUBLE_EQ(rect().y, surfaceBottom() - 10.0 * s);
        EXPECT_DOUBLE_EQ(rect().x, (400.0 - 120.0 - 80.0) * s);
        EXPECT_DOUBLE_EQ(rect().height, 60.0 * s);
        set("element", "-1");
        EXPECT_EQ(block->state(), CHoverblockFullController::kHidden);
        EXPECT_TRUE(isHidden());
        window->release();
        window = nullptr;
    }
}

TEST_F(CHoverblockFullControllerTest, TheSlideIsLinearInTimeAndEndsAfterTheDuration) {
    for (double s : {1.0, 2.0}) {
        SCOPED_TRACE(s);
        makeWindow(s);
        set("element", "0");
        set("pos-x", "0.1");
        const double bottom = surfaceBottom();
        clockAt(5.0);
        run("mouse-enter");
        EXPECT_EQ(block->state(), CHoverblockFullController::kSlidingUp);
        EXPECT_EQ(isUp(), 1);
        EXPECT_DOUBLE_EQ(rect().y, bottom);   // the slide starts with the top at the bottom edge
        // Fully up the block's bottom is 23 points above the edge; half of that lift at half time.
        const double fullLift = 23.0 * s + 60.0 * s;
        tick(5.15);
        EXPECT_DOUBLE_EQ(rect().y, bottom - std::round(fullLift * 0.5));
        tick(5.3);
        EXPECT_EQ(block->state(), CHoverblockFullController::kSlidingUp);
        EXPECT_DOUBLE_EQ(rect().y, bottom - fullLift);
        tick(5.3001);
        EXPECT_EQ(block->state(), CHoverblockFullController::kUp);
        EXPECT_DOUBLE_EQ(rect().y + rect().height, bottom - 23.0 * s);
        // Entering again while up restarts nothing; a later tick keeps it up.
        clockAt(9.0);
        run("mouse-enter");
        tick(9.1);
        EXPECT_EQ(block->state(), CHoverblockFullController::kUp);
        EXPECT_DOUBLE_EQ(rect().y + rect().height, bottom - 23.0 * s);
        window->release();
        window = nullptr;
    }
}

TEST_F(CHoverblockFullControllerTest, BandChangesKeepItUpAndTheCloseButtonSendsItDown) {
    makeWindow(1.0);
    set("element", "2");
    set("pos-x", "0.1");
    clockAt(1.0);
    run("mouse-enter");
    clockAt(1.1);
    run("mouse-enter");   // entering while sliding does not restart the slide
    tick(1.31);
    EXPECT_EQ(block->state(), CHoverblockFullController::kUp);
    set("element", "3");
    set("pos-x", "0.2");
    EXPECT_EQ(block->state(), CHoverblockFullController::kUp);
    run("close-button");
    EXPECT_EQ(block->state(), CHoverblockFullController::kPeeking);
    EXPECT_EQ(isUp(), 0);
    EXPECT_DOUBLE_EQ(rect().y, surfaceBottom() - 10.0);
    run("close-button");
    EXPECT_EQ(block->state(), CHoverblockFullController::kPeeking);
    // From sliding up, the close button too goes back to peeking.
    clockAt(2.0);
    run("mouse-enter");
    run("close-button");
    EXPECT_EQ(block->state(), CHoverblockFullController::kPeeking);
    set("element", "-1");
    EXPECT_EQ(block->state(), CHoverblockFullController::kHidden);
    EXPECT_TRUE(isHidden());
}

// A block that peeks up under a pointer at rest is hovered at the next render tick, as a move onto
// it would hover it (and the hover slides it up): only while peeking, with the pointer in the window,
// and no press capturing it.
TEST_F(CHoverblockFullControllerTest, APointerAtRestOnThePeekingBlockHoversItAtTheNextTick) {
    makeWindow(1.0);
    sharedData->viewUnderMouse = block;
    renderer->setMouseInside(true);
    tick(1.0);   // hidden
    EXPECT_TRUE(sharedData->hovered.empty());
    set("element", "0");
    set("pos-x", "0.1");
    ASSERT_EQ(block->state(), CHoverblockFullController::kPeeking);
    sharedData->hovered.clear();   // showing the block looked for the view under the pointer already
    renderer->setMouseInside(false);
    tick(1.1);
    sharedData->pressState().capturePath = CString("ui.window.control-surface");
    renderer->setMouseInside(true);
    tick(1.2);
    EXPECT_TRUE(sharedData->hovered.empty());
    sharedData->pressState().capturePath = CString();
    sharedData->viewUnderMouse = surface;
    tick(1.3);
    EXPECT_TRUE(sharedData->hovered.empty());
    sharedData->viewUnderMouse = block;
    tick(1.4);
    EXPECT_EQ(sharedData->hovered, std::vector<CView*>({block}));
}

TEST_F(CHoverblockFullControllerTest, ItChangesSidesWhenTheBandComesNearIt) {
    makeWindow(1.0);
    set("element", "0");
    set("pos-x", "0.1");
    ASSERT_TRUE(block->isOnRight());
    const double right = 400.0 - 120.0 - 80.0;   // 200..320
    ASSERT_DOUBLE_EQ(rect().x, right);
    // Within 25 points of either edge of the block (or under it) it jumps to the left margin
    // (50..170), unless the band would be as near the block there (up to 195): then it stays.
    const struct { double bandX; bool jumps; } cases[] = {
        {174.0, false}, {176.0, false}, {194.0, false}, {196.0, true}, {260.0, true}, {344.0, true}, {346.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bandX);
        set("pos-x", std::to_string(c.bandX / 400.0).c_str());
        EXPECT_EQ(block->isOnRight(), !c.jumps);
        EXPECT_DOUBLE_EQ(rect().x, c.jumps ? 50.0 : right);
        if (c.jumps) {
            // A band far from the block at the left keeps it there; one near it sends it back.
            set("pos-x", "0.9");
            EXPECT_FALSE(block->isOnRight());
            set("pos-x", "0.2");
            EXPECT_TRUE(block->isOnRight());
            EXPECT_DOUBLE_EQ(rect().x, right);
        }
    }
}

TEST_F(CHoverblockFullControllerTest, AnUnresolvedEditorLeavesTheBlockWhereItIs) {
    makeWindow(1.0);
    ASSERT_EQ(test::takeMessage(block->setAttr(CString("control-surface"), CString("^nothing"), false)), "");
    set("element", "0");
    const CAreaRect before = rect();
    set("pos-x", "0.5");
    EXPECT_EQ(block->state(), CHoverblockFullController::kPeeking);
    tick(3.0);
    EXPECT_EQ(rect().x, before.x);
}

} // namespace
} // namespace tal
