// The curve editor following its gestures in a zoomed display, through a real window on the
// headless backend: the pointer's events come from the window system, and the scrolling runs on
// the window's frames. A rubber band held still at the edge keeps scrolling and growing until the
// release; a band dragged to the edge is scrolled into view and no further.
#include "Core/CCreatorRegistry.h"
#include "Other/CImageSet.h"
#include "Platform/CNativeEvent.h"
#include "UI/CViewArea.h"
#include "UI/Controls/SurfaceDrawTestTree.h"
#include "UI/Resources/ResourceCreators.h"
#include "support/RendererTestTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tal {
namespace {

using test::takeMessage;

// A window of 400 x 200 points whose scroll view "ui.window.scroll" shows the left half (offset 0,
// ratio 0.5) of an 800 x 200 curve editor, the view the editor's auto-scroll moves. The editor has
// three bands at the middle height, at x 0.2, 0.6 and 0.8 of its width (160, 480 and 640 points):
// only the first is in sight.
class CControlSurfaceScrollTest : public CRendererTestTree {
protected:
    void SetUp() override {
        CRendererTestTree::SetUp();
        CControlSurfaceDrawTest::registerSurfaceTags();
        if (CCreatorRegistry::instance().find(CString("imageset")) == nullptr) {
            ASSERT_EQ(CCreatorRegistry::instance().registerTable(kResourceCreatorTable), 0);
        }
        sharedData->useWindows = true;   // the pointer's view is found by the window's hit test
        CImageSet set;
        CControlSurfaceDrawTest::surfaceImages(set, 1.0);
        const std::string file = folder.file("csurface.is");
        ASSERT_EQ(set.save(CString(file.c_str())), nullptr);
        CObject* sets = nullptr;
        CObject* images = nullptr;
        ASSERT_EQ(takeMessage(shared->addChild(sets, CString("core:object"), CString("is"), false)), "");
        ASSERT_EQ(takeMessage(sets->addChild(images, CString("imageset"), CString("csurface"), false)), "");
        ASSERT_EQ(takeMessage(images->setAttr(CString("file"), CString(file.c_str()), true)), "");

        beginRoot(400, 200);
        scroll = begin(root, "scroll",
                       {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"is-scrollable", "true"},
                        {"ratio-x", "0.5"}});
        surface = CControlSurfaceDrawTest::beginSurface(
            scroll, {{"is-selection-area-enabled", "true"}, {"scroller-base-view-x", "ui.window.scroll"}},
            {{0.2, 0.5}, {0.6, 0.5}, {0.8, 0.5}}, true);
        finish(surface);
        finish(scroll);
        openWindow();
        ASSERT_EQ(takeError(), "");
        surface->setLifeStage(4);   // as the description loader leaves every object it built
        tick();
        ASSERT_EQ(surface->area()->totalRect().width, 800.0);
    }

    void inject(CNativeEvent::Type type, double x, double y, bool down, std::uint32_t modifiers) {
        CNativeEvent e;
        e.type = type;
        e.x = x;
        e.y = y;
        e.down = down;
        e.modifiers = modifiers;
        backend.injectEvent(paintRenderer->windowId(), e);
    }
    // Each gesture step is delivered in the frame that follows it.
    void press(double x, double y) {
        inject(CNativeEvent::Type::MouseMove, x, y, false, 0);
        inject(CNativeEvent::Type::MouseButton, x, y, true, CNativeEvent::kLeftButton);
        tick();
    }
    void dragTo(double x, double y) {
        inject(CNativeEvent::Type::MouseMove, x, y, false, CNativeEvent::kLeftButton);
        tick();
        last[0] = x, last[1] = y;
    }
    void release() {
        inject(CNativeEvent::Type::MouseButton, last[0], last[1], false, 0);
        tick();
    }
    // The scroll view's offset, a fraction of the editor's width.
    double offset() const { return scroll->area()->value(CViewArea::vOffsetX); }
    // The offsets after each of n frames.
    std::vector<double> frames(int n) {
        std::vector<double> out;
        for (int i = 0; i < n; ++i) {
            tick();
            out.push_back(offset());
        }
        return out;
    }
    bool isSelected(int band) const {
        const std::vector<CControlPointRef>& selected = surface->selection()->selected;
        return std::find(selected.begin(), selected.end(), CControlPointRef{0, band}) != selected.end();
    }

    test::TempFolder folder;
    CView* scroll = nullptr;
    CDrawTestSurface* surface = nullptr;
    double last[2] = {0.0, 0.0};
};

// Held 2 points inside the window's right edge, the band's corner lies 18 points short of the 20
// the view keeps in sight: every frame moves the view 15 % of that, 2.7 points, and the pointer's
// place in the editor with it, so the view keeps going at that speed while the pointer stands still.
TEST_F(CControlSurfaceScrollTest, ARubberBandHeldAtTheEdgeScrollsEveryFrameUntilTheRelease) {
    press(100, 60);
    dragTo(250, 140);
    dragTo(398, 140);
    const double start = offset();
    const std::vector<double> held = frames(40);
    // The editor lies on whole pixels, so the pointer's place in it moves by whole pixels: each
    // step is 15 % of 18 points give or take 15 % of a pixel.
    double before = start;
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_NEAR((held[i] - before) * 800.0, 0.15 * 18.0, 0.15) << "frame " << i;
        before = held[i];
    }
    EXPECT_NEAR((held.back() - start) * 800.0 / 40.0, 0.15 * 18.0, 0.15 / 40.0 * 2.0);
    // The rectangle grew with the scroll: it reaches past the second band (480 points into the
    // editor), not the third (640).
    release();
    EXPECT_TRUE(isSelected(0));
    EXPECT_TRUE(isSelected(1));
    EXPECT_FALSE(isSelected(2));
    // After the release the view only finishes the step it was taking, and then stands.
    const double atRelease = offset();
    const std::vector<double> after = frames(200);
    EXPECT_LE((after.back() - atRelease) * 800.0, 18.0 + 1e-9);
    EXPECT_NEAR(after[after.size() - 1], after[after.size() - 20], 1e-12);
    EXPECT_FALSE(surface->zoom().isFollowingScroll);
}

// A band dragged to the window's edge: the view scrolls until the band lies 20 points inside its
// visible part, while the pointer stands still, then stops, during the drag and after it.
TEST_F(CControlSurfaceScrollTest, ABandDraggedToTheEdgeIsScrolledIntoViewAndNoFurther) {
    press(160, 100);
    ASSERT_TRUE(isSelected(0));
    dragTo(300, 100);
    dragTo(398, 100);
    const CControlPoint* band = surface->getPoint({0, 0});
    ASSERT_NE(band, nullptr);
    EXPECT_NEAR(band->x * 800.0, 398.0, 1e-6);
    // The view's target: the band at 398 + 20 points at the visible part's right edge.
    const double target = (398.0 + 20.0) / 800.0 - 0.5;
    const std::vector<double> held = frames(30);
    EXPECT_GT(held.front(), 0.0);
    for (std::size_t i = 1; i < held.size(); ++i) {
        EXPECT_GT(held[i], held[i - 1]) << "frame " << i;
        EXPECT_LT(held[i], target) << "frame " << i;
    }
    EXPECT_NEAR(held.back(), target, target * 0.01);
    EXPECT_NEAR(band->x * 800.0, 398.0, 1e-6);   // the pointer stood still: so did the band
    release();
    const std::vector<double> after = frames(400);
    EXPECT_LE(after.back(), target);
    EXPECT_NEAR(after.back(), target, 1e-12);
    EXPECT_NEAR(after[after.size() - 1], after[after.size() - 20], 1e-12);
}

} // namespace
} // namespace tal
