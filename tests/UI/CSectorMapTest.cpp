/*
 * Tests how CSectorMap splits a window into sectors and keeps per-sector state. Each test first
 * calls rebuild, which sizes the grid from the window's pixel size and scale, marks every sector
 * dirty and, when given a root view, registers each shown view by z in every sector it covers. The
 * other calls, such as getSectorRange, hitTest, moveView, removeView and invalidateViewRect, then
 * read or change that registration, the sectors' caches and the dirty set and rectangle. Fixture
 * tests build real view trees with CPlacementTestView and lay them out before the rebuild; the
 * grid-only tests pass a null root.
 */
#include "UI/CSectorMap.h"

#include "UI/CSector.h"
#include "support/PlacementTestView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tal {
namespace {

class CSectorMapTest : public CPlacementTest {
protected:
    // A root view of w x h pixels at scale 1.
    CPlacementTestView* window(int w, int h) {
        // The numbers are turned into strings inside the call, so the temporaries live until
        // rootView returns.
        return rootView({{"width", std::to_string(w).c_str()}, {"height", std::to_string(h).c_str()}});
    }
    // A view placed at (x, y) of its parent with a size, plus more attributes.
    CPlacementTestView* box(CObject* parent, const char* name, int x, int y, int w, int h, Attrs more = {}) {
        // The outer border's left and top values are what place the overlay box at (x, y) within
        // its parent.
        const std::string border = "L" + std::to_string(x) + " T" + std::to_string(y);
        const std::string ws = std::to_string(w), hs = std::to_string(h);
        // The pairs point into border, ws and hs, which are declared above and so outlive the
        // setAttr loop below.
        std::vector<std::pair<const char*, const char*>> attrs = {
            {"placement", "overlay"}, {"outer-border", border.c_str()}, {"width", ws.c_str()}, {"height", hs.c_str()}};
        attrs.insert(attrs.end(), more.begin(), more.end());
        // Built as the description builder does, with every attribute there before init.
        CObject* object = nullptr;
        EXPECT_EQ(parent->addChild(object, CString("test:placement-view"), CString(name), false), nullptr);
        auto* v = static_cast<CPlacementTestView*>(object);
        for (const auto& [key, text] : attrs)
            EXPECT_EQ(v->setAttr(CString(key), CString(text), false), nullptr);
        // Each of init, createChilds and initChilds runs only when the step before left lastError
        // null, so the check below reports the first step that failed.
        lastError = v->init();
        if (lastError == nullptr)
            lastError = v->createChilds();
        if (lastError == nullptr)
            lastError = v->initChilds();
        EXPECT_EQ(takeError(), "");
        return v;
    }
    // Keys hold the column in the low 16 bits and the row above them: column 4, row 2 is 4 | 2 <<
    // 16 = 131076. The copy keeps the dirty set's iteration order.
    static std::vector<int> dirtyKeys(CSectorMap& map) { return {map.dirtySet().begin(), map.dirtySet().end()}; }
};

TEST(CSectorMapGrid, SectorSizeAndGridFollowTheWindowAndTheScale) {
    struct Row {
        double w, h, scale;
        int alignment, sw, sh, columns, rows, lastWidth, lastHeight;
    };
    // At 1000 x 600 and scale 1: 240-pixel columns give 4 × 240 = 960 plus a 40-wide fifth, and
    // 144-pixel rows give 576 plus a 24-high fifth. At 1.25 the sectors are 250 square: 3 × 250 +
    // 250 across and 2 × 250 + 100 down. The portrait row swaps the sector's sides.
    const Row rows[] = {
        {1000, 600, 1.0, 1, 240, 144, 5, 5, 40, 24},   {600, 1000, 1.0, 1, 144, 240, 5, 5, 24, 40},
        {500, 500, 1.0, 1, 240, 144, 3, 4, 20, 68},     {1000, 600, 1.25, 125, 250, 250, 4, 3, 250, 100},
        {1000, 600, 1.5, 15, 240, 150, 5, 4, 40, 150}, {1000, 600, 2.0, 2, 240, 144, 5, 5, 40, 24},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " @" << r.scale);
        CSectorMap map;
        map.rebuild(nullptr, r.w, r.h, r.scale);
        EXPECT_EQ(map.alignment(), r.alignment);
        EXPECT_EQ(map.sectorWidth(), r.sw);
        EXPECT_EQ(map.sectorHeight(), r.sh);
        ASSERT_EQ(map.columns(), r.columns);
        ASSERT_EQ(map.rows(), r.rows);
        const CSector* corner = map.sector(r.columns - 1, r.rows - 1);
        EXPECT_EQ(corner->localRect.width, r.lastWidth);
        EXPECT_EQ(corner->localRect.height, r.lastHeight);
        EXPECT_EQ(corner->windowRect.x, (r.columns - 1) * r.sw);
        // The back buffer keeps the full sector width even where the edge sector's local rectangle
        // is narrower (240 against 40).
        EXPECT_EQ(corner->backBuffer->width(), r.sw);
        EXPECT_EQ(int(map.dirtySet().size()), r.columns * r.rows);   // all dirty after a rebuild
    }
}

TEST(CSectorMapGrid, RangesClampToTheEdgeSectors) {
    CSectorMap map;
    map.rebuild(nullptr, 1000, 600, 1.0);
    struct Row {
        CAreaRect rect;
        int c0, c1, r0, r1;
    };
    // Rows show the edges: x from -100 to -50 clamps to column 0; x from 240 to 480 stays in
    // column 1, so a right edge on a boundary does not reach the next sector; x from 900 to 1400
    // clamps to column 4. A zero width yields c1 = -1, an empty range.
    const Row rows[] = {
        {{-100, 10, 50, 10}, 0, 0, 0, 0},        {{239.5, 143, 1, 2}, 0, 1, 0, 1},
        {{240, 144, 240, 144}, 1, 1, 1, 1},      {{900, 500, 500, 500}, 3, 4, 3, 4},
        {{10, 10, 0, 10}, 0, -1, 0, -1},         {{0, 0, 1000, 600}, 0, 4, 0, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.rect.x << "," << r.rect.y << " " << r.rect.width << "x" << r.rect.height);
        int c0, c1, r0, r1;
        map.getSectorRange(r.rect, c0, c1, r0, r1);
        EXPECT_EQ((std::vector<int>{c0, c1, r0, r1}), (std::vector<int>{r.c0, r.c1, r.r0, r.r1}));
    }
    CSectorMap empty;
    int c0, c1, r0, r1;
    // A map that was never rebuilt has no columns, so the range is empty.
    empty.getSectorRange({0, 0, 10, 10}, c0, c1, r0, r1);
    EXPECT_EQ(c1, -1);
}

TEST(CSectorMapGrid, AlignedDirtyRectCoversWholePointsInsideTheWindow) {
    CSectorMap map;
    map.rebuild(nullptr, 601, 301, 1.5);   // window area rounds up to 615 x 315
    struct Row {
        CAreaRect dirty;
        CPixelRect aligned;
    };
    // At scale 1.5, x = 700 is 466.67 points, rounded down to 466, which is 699 pixels; the same
    // rounding takes 10 to 9.
    const Row rows[] = {
        {{10, 10, 1, 1}, {9, 9, 3, 3}},             // 6.67 .. 7.33 points -> 6 .. 8 points
        {{600, 290, 50, 50}, {600, 290, 15, 25}},   // clipped to the window area
        {{700, 10, 5, 5}, {699, 9, 0, 0}},          // outside: empty, from the aligned origin
    };
    for (const Row& r : rows) {
        // dirtyRect() returns a writable reference, so each row sets the map's rectangle directly.
        map.dirtyRect() = r.dirty;
        const CPixelRect a = map.getAlignedDirtyRect();
        EXPECT_EQ((std::vector<int>{a.x, a.y, a.width, a.height}),
                  (std::vector<int>{r.aligned.x, r.aligned.y, r.aligned.width, r.aligned.height}));
    }
}

TEST_F(CSectorMapTest, RebuildRegistersShownViewsByZInEverySectorTheyCover) {
    CPlacementTestView* w = window(500, 300);
    CPlacementTestView* a = box(w, "a", 200, 100, 100, 100);
    CPlacementTestView* hidden = box(w, "hidden", 10, 10, 20, 20, {{"is-hidden", "true"}});
    ASSERT_EQ(w->updateLayout(), nullptr);
    CSectorMap map;
    map.rebuild(w, 500, 300, 1.0);
    for (int r = 0; r < map.rows(); ++r)
        for (int c = 0; c < map.columns(); ++c) {
            SCOPED_TRACE(testing::Message() << c << "," << r);
            const CSector* s = map.sector(c, r);
            // viewMap groups a sector's views by z, each key holding a list.
            const auto entry = s->viewMap.find(a->z());
            const bool holdsA = entry != s->viewMap.end() && entry->second.indexOf(a) >= 0;
            EXPECT_EQ(holdsA, c <= 1 && r <= 1);   // 200..300 x 100..200 spans columns 0-1, rows 0-1
            // The window view covers the whole area, so it sits in every sector.
            EXPECT_EQ(s->viewMap.count(w->z()), 1u);
            for (const auto& [z, list] : s->viewMap)
                EXPECT_LT(list.indexOf(hidden), 0);
        }
}

// A popup's root view hangs under the view that opened it, but its window draws it: a rebuild of
// the opener's window registers neither it nor its views (their removal is reported to their own
// window, so they would stay behind here when the popup goes).
TEST_F(CSectorMapTest, RebuildLeavesOutTheViewsOfWindowsHangingBelow) {
    CPlacementTestView* w = window(500, 300);
    CPlacementTestView* opener = box(w, "opener", 10, 10, 100, 100);
    CPlacementTestView* popup = box(opener, "popup", 0, 0, 80, 80, {{"is-root-view", "true"}});
    CPlacementTestView* inside = box(popup, "inside", 0, 0, 40, 40);
    ASSERT_EQ(w->updateLayout(), nullptr);
    ASSERT_EQ(popup->updateLayout(), nullptr);
    // The popup must be its own root placement for the rebuild of w to leave it out.
    ASSERT_EQ(popup->rootPlacement(), popup);
    CSectorMap map;
    map.rebuild(w, 500, 300, 1.0);
    int openerEntries = 0;
    for (int r = 0; r < map.rows(); ++r)
        for (int c = 0; c < map.columns(); ++c)
            for (const auto& [z, list] : map.sector(c, r)->viewMap) {
                openerEntries += list.indexOf(opener) >= 0 ? 1 : 0;
                EXPECT_LT(list.indexOf(popup), 0) << c << "," << r;
                EXPECT_LT(list.indexOf(inside), 0) << c << "," << r;
            }
    // The opener spans 10 to 110 in both directions, inside sector (0, 0) only, so one entry is
    // expected.
    EXPECT_EQ(openerEntries, 1);
}

TEST_F(CSectorMapTest, ASmallResizeDirtiesOnlyTheLastColumnAndRow) {
    CSectorMap map;
    map.rebuild(nullptr, 1000, 600, 1.0);
    for (int i = 0; i < map.sectorCount(); ++i)
        map.sectorAt(i)->cachedViews.add(nullptr);   // every cache valid
    map.dirtySet().clear();
    map.dirtyRect() = {};
    // At 1003 pixels the grid keeps 5 columns, and only the last one changes width, from 40 to 43,
    // so only its 5 sectors are dirtied.
    map.rebuild(nullptr, 1003, 600, 1.0);
    std::vector<int> expected;
    for (int r = 0; r < 5; ++r)
        expected.push_back(4 | r << 16);
    EXPECT_EQ(dirtyKeys(map), expected);
    EXPECT_EQ(map.sector(4, 2)->localRect.width, 43);
    EXPECT_TRUE(map.sector(4, 2)->cachedViews.isEmpty());
    EXPECT_FALSE(map.sector(3, 2)->cachedViews.isEmpty());
    // The dirty rectangle covers the changed column from 960 to 1003.
    EXPECT_EQ(map.dirtyRect().x, 960);
    EXPECT_EQ(map.dirtyRect().width, 43);
}

TEST_F(CSectorMapTest, HitTestHonoursShownOpacityDecorationClickThroughAndHints) {
    CPlacementTestView* w = window(400, 200);
    CPlacementTestView* panel = box(w, "panel", 0, 0, 300, 150);
    EXPECT_EQ(set(panel, "hint", "panel hint"), "");
    CPlacementTestView* knob = box(panel, "knob", 20, 20, 50, 50);
    CPlacementTestView* label = box(panel, "label", 100, 20, 50, 50, {{"is-decorative", "true"}});
    CPlacementTestView* tip = box(panel, "tip", 200, 20, 50, 50, {{"is-decorative", "true"}, {"hint", "tip"}});
    CPlacementTestView* glass = box(panel, "glass", 20, 90, 50, 50, {{"is-click-through", "true"}});
    CPlacementTestView* ghost = box(panel, "ghost", 100, 90, 50, 50, {{"opacity", "0"}});
    ASSERT_EQ(w->updateLayout(), nullptr);
    CSectorMap map;
    map.rebuild(w, 400, 200, 1.0);
    struct Row {
        double x, y;
        bool hint, clickThrough;
        CViewBasePlacement* expected;
    };
    // The panel spans 0 to 300 by 0 to 150, so (350, 30) falls on the window alone; (-1, 30) and
    // (30, 250) lie outside the 400 × 200 window and hit nothing.
    const Row rows[] = {
        {30, 30, false, false, knob},   {30, 30, true, false, panel},    // hint: the nearest ancestor with one
        {110, 30, false, false, panel}, {210, 30, false, false, panel},  // decorative views are skipped
        {210, 30, true, false, tip},                                     // unless they carry a hint in hint mode
        {30, 100, false, false, glass}, {30, 100, false, true, panel},  // click-through only when honoured
        {110, 100, false, false, panel},                                 // opacity 0 is never hit
        {350, 30, false, false, w},     {-1, 30, false, false, nullptr}, {30, 250, false, false, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " hint " << r.hint << " ct " << r.clickThrough);
        EXPECT_EQ(map.hitTest(r.hint, r.clickThrough, r.x, r.y), r.expected);
    }
    (void)label;
    (void)ghost;
}

TEST_F(CSectorMapTest, AViewIsHitOnlyInsideItsClipRectangle) {
    // A list frame whose content runs 100 pixels below it, over a button under the frame; a label
    // that may overhang its parent (unclip level 1) reaches past the frame's right edge.
    CPlacementTestView* w = window(400, 200);
    CPlacementTestView* button = box(w, "button", 0, 60, 200, 30);
    CPlacementTestView* frame = box(w, "frame", 0, 0, 200, 50);
    CPlacementTestView* content = box(frame, "content", 0, 0, 200, 150);
    CPlacementTestView* label = box(frame, "label", 150, 10, 120, 20, {{"unclip-level", "1"}});
    ASSERT_EQ(w->updateLayout(), nullptr);
    ASSERT_EQ(content->area()->totalRect().height, 150);
    // The content is 150 high, but its clip rectangle is cut to the frame's 50.
    ASSERT_EQ(content->area()->clipRect().height, 50);
    CSectorMap map;
    map.rebuild(w, 400, 200, 1.0);
    struct Row {
        double x, y;
        CViewBasePlacement* expected;
    };
    // Edges are exclusive at the bottom: y = 49 is inside the clip rectangle, and y = 50 is not.
    // The label spans 150 to 270 by 10 to 30, so (250, 35) is below it.
    const Row rows[] = {
        {50, 49, content}, {50, 50, w},       // the content's clipped part below the frame is not hit
        {50, 70, button},  {50, 120, w},      // the button under the overflow takes the click
        {160, 15, label},  {250, 15, label},  // the overhanging label is hit outside the frame too
        {250, 35, w},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
        EXPECT_EQ(map.hitTest(false, false, r.x, r.y), r.expected);
    }
}

TEST_F(CSectorMapTest, OfTwoViewsWithOneKeyTheLaterIsHitFirst) {
    CPlacementTestView* w = window(400, 200);
    CPlacementTestView* first = box(w, "first", 10, 10, 50, 50, {{"z-index", "topmost 5"}});
    CPlacementTestView* second = box(w, "second", 10, 10, 50, 50, {{"z-index", "topmost 5"}});
    ASSERT_EQ(w->updateLayout(), nullptr);
    ASSERT_EQ(first->z(), second->z());
    CSectorMap map;
    map.rebuild(w, 400, 200, 1.0);
    // Both share one z key; the list keeps them in the order they were added, and hitTest returns
    // the later one.
    EXPECT_EQ(map.hitTest(false, false, 20, 20), second);
    const CArray<CViewBasePlacement*>& list = map.sector(0, 0)->viewMap.at(first->z());
    EXPECT_LT(list.indexOf(first), list.indexOf(second));
}

TEST_F(CSectorMapTest, MovingANonDynamicViewIntoACachedSectorDropsThatCache) {
    CPlacementTestView* w = window(500, 300);
    CPlacementTestView* v = box(w, "v", 10, 10, 20, 20);
    ASSERT_EQ(w->updateLayout(), nullptr);
    CSectorMap map;
    map.rebuild(w, 500, 300, 1.0);
    CSector* target = map.sector(1, 0);
    target->cachedViews.add(w);   // the sector's cache holds the background
    map.dirtySet().clear();
    map.dirtyRect() = {};
    // The new rectangle, from 250 to 270, lies in sector (1, 0), which spans 240 to 480; the old
    // one lies in sector (0, 0).
    const CAreaRect oldRect{10, 10, 20, 20}, newRect{250, 10, 20, 20};
    map.moveView(v, oldRect, newRect);
    EXPECT_TRUE(target->cachedViews.isEmpty());
    EXPECT_GE(target->viewMap.at(v->z()).indexOf(v), 0);
    EXPECT_LT(map.sector(0, 0)->viewMap.at(v->z()).indexOf(v), 0);
    // Keys 0 and 1 are sectors (0, 0) and (1, 0); the dirty rectangle joins both rectangles, from
    // 10 to 270, which is 260 wide.
    EXPECT_EQ(dirtyKeys(map), (std::vector<int>{0, 1}));
    EXPECT_EQ(map.dirtyRect().x, 10);
    EXPECT_EQ(map.dirtyRect().width, 260);
}

TEST_F(CSectorMapTest, RemovingACachedNonDynamicViewEmptiesTheCacheAndAnyOtherAddsItsRect) {
    CPlacementTestView* w = window(500, 300);
    CPlacementTestView* still = box(w, "still", 10, 10, 20, 20);
    CPlacementTestView* moving = box(w, "moving", 40, 10, 20, 20, {{"is-dynamic", "true"}});
    ASSERT_EQ(w->updateLayout(), nullptr);
    ASSERT_TRUE(moving->isDynamic());
    CSectorMap map;
    map.rebuild(w, 500, 300, 1.0);
    CSector* s = map.sector(0, 0);
    s->cachedViews.add(w);
    s->cachedViews.add(still);
    map.removeView(moving, {40, 10, 20, 20});
    // Removing the dynamic view leaves both cached entries and adds its rectangle, starting at 40,
    // to the sector's dirty rectangle.
    EXPECT_EQ(s->cachedViews.count(), 2);   // a dynamic view is never cached
    EXPECT_EQ(s->dirtyRect.x, 40);
    map.removeView(still, {10, 10, 20, 20});
    EXPECT_TRUE(s->cachedViews.isEmpty());
    EXPECT_LT(s->viewMap.at(still->z()).indexOf(still), 0);
    // Had the still view's rectangle been added, x would have dropped to 10.
    EXPECT_EQ(s->dirtyRect.x, 40);   // the whole sector is redrawn; the rectangle is not added
}

TEST_F(CSectorMapTest, InvalidationKeepsADynamicViewsCacheAndDropsAStaticOnes) {
    CPlacementTestView* w = window(500, 300);
    CPlacementTestView* still = box(w, "still", 10, 10, 20, 20);
    CPlacementTestView* moving = box(w, "moving", 40, 10, 20, 20, {{"is-dynamic", "true"}});
    ASSERT_EQ(w->updateLayout(), nullptr);
    CSectorMap map;
    map.rebuild(w, 500, 300, 1.0);
    CSector* s = map.sector(0, 0);
    s->cachedViews.add(still);
    map.dirtySet().clear();
    // A dynamic view's invalidation marks sector (0, 0) dirty but keeps its cache.
    map.invalidateViewRect({40, 10, 20, 20}, moving);
    EXPECT_EQ(s->cachedViews.count(), 1);
    EXPECT_EQ(dirtyKeys(map), std::vector<int>{0});
    map.invalidateViewRect({10, 10, 20, 20}, still);
    EXPECT_TRUE(s->cachedViews.isEmpty());
    EXPECT_EQ(s->dirtyRect.x, 10);
    // The still view's rectangle, from 10 to 30, joins the earlier 40 to 60, giving 10 to 60,
    // which is 50 wide.
    EXPECT_EQ(s->dirtyRect.width, 50);
    map.invalidateViewRect({10, 10, 0, 20}, still);   // empty: nothing
    EXPECT_EQ(s->dirtyRect.width, 50);
}

} // namespace
} // namespace tal
