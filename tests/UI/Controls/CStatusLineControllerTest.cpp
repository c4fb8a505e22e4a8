// The status line: each mouse entry moves it to the other edge; any placement but "bottom" goes to
// the bottom; the view's own mouse-enter commands still run.
#include "UI/Controls/CStatusLineController.h"

#include "Core/CCreatorRegistry.h"
#include "UI/Controls/ControlCreators.h"
#include "UI/Controls/PanelCreators.h"
#include "support/StreamTestHelpers.h"
#include "support/ViewTestTree.h"

#include <gtest/gtest.h>

#include <string>

namespace tal {
namespace {

// Fixture for the status-line tests: a 200 x 100 window that each test fills with one strip, so
// the strip's layout can be checked against a known window height.
class CStatusLineControllerTest : public CViewTestTree {
protected:
    void SetUp() override {
        CViewTestTree::SetUp();
        // The result is ignored because an earlier test in the same process may already have
        // registered this table.
        CCreatorRegistry::instance().registerTable(kControlCreatorTable);   // may be registered already
        window = beginWindow("window", {{"width", "200"}, {"height", "100"}});
    }
    // Builds a full-width, 20-pixel-high status line with the given placement; a build failure
    // shows up through takeError and as a null return.
    CStatusLineController* strip(const char* placement) {
        auto* view = dynamic_cast<CStatusLineController*>(
            build(window, "status", {{"placement", placement}, {"width", "100%"}, {"height", "20"}}, "ui:status-line-controller"));
        EXPECT_EQ(takeError(), "");
        return view;
    }
    // Runs the mouse-enter handler and returns the placement it leaves behind, so successive calls
    // trace where the strip moves.
    std::string enter(CView* view) {
        EXPECT_EQ(test::takeMessage(view->onMouseEnter()), "");
        return view->getTextAttr("placement").chars8();
    }
    CView* window = nullptr;
};

TEST_F(CStatusLineControllerTest, EachEntryMovesItToTheOtherEdge) {
    CStatusLineController* view = strip("bottom");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(enter(view), "top");
    EXPECT_EQ(enter(view), "bottom");
    EXPECT_EQ(enter(view), "top");
}

TEST_F(CStatusLineControllerTest, AnyOtherPlacementGoesToTheBottom) {
    for (const char* placement : {"top", "full", "left", "right"}) {
        CStatusLineController* view = strip(placement);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(enter(view), "bottom") << placement;
        // Each pass builds another strip named "status" in the same window, so the previous one is
        // released first.
        view->release();
    }
}

TEST_F(CStatusLineControllerTest, TheLayoutFollowsThePlacement) {
    CStatusLineController* view = strip("bottom");
    ASSERT_NE(view, nullptr);
    finish(window);
    ASSERT_EQ(test::takeMessage(window->updateLayout()), "");
    // In the 100-pixel window, a 20-pixel strip at the bottom starts at 100 - 20 = 80; after the
    // entry it moves to 0.
    const double bottomTop = view->area()->totalRect().y;
    EXPECT_EQ(enter(view), "top");
    ASSERT_EQ(test::takeMessage(window->updateLayout()), "");
    EXPECT_EQ(view->area()->totalRect().y, 0.0);
    EXPECT_EQ(bottomTop, 80.0);
}

} // namespace
} // namespace tal
