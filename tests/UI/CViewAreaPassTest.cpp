/*
 * Tests for the layout pass of view areas. They place children along edges, full-size, inline in
 * rows or columns, on scroller strips and by matching another area, and they check compact sizes.
 * They also test the pass's pending lists of changed areas, rebuilds and content updates: their
 * order, and how they cope with hooks that mark more areas, destroy areas, fail or start a nested
 * pass. Each CLayoutTestOwner writes "report" and "content" entries to its window's journal and
 * keeps its last total and clip rectangles. The last part checks every clip rectangle against
 * intersectRef and expectedClip, an independent walk over every ancestor, on random trees.
 */
#include "UI/CViewArea.h"

#include "Core/Numeric.h"
#include "support/CLogCapture.h"
#include "support/LayoutTestOwner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace tal;

namespace {

using V = CViewArea;
using Journal = std::vector<std::string>;

// The root has no parent, and its fixed size is the window's size at scale 1.
CLayoutTestOwner& fixedRoot(CLayoutTestWindow& w, double width, double height) {
    CLayoutTestOwner& root = w.add("root", nullptr);
    root.area->setFixedWidth(width);
    root.area->setFixedHeight(height);
    return root;
}

// A negative width or height leaves that side unfixed, so the caller can make it full, balanced or
// a percentage.
CLayoutTestOwner& child(CLayoutTestWindow& w, const std::string& name, CLayoutTestOwner& parent, int placement,
                        double width, double height) {
    CLayoutTestOwner& c = w.add(name, &parent);
    c.area->setPlacement(placement);
    if (width >= 0)
        c.area->setFixedWidth(width);
    if (height >= 0)
        c.area->setFixedHeight(height);
    return c;
}

// Lays out the whole window from its root, then clears the journal so later checks see only the
// step under test.
void settle(CLayoutTestWindow& w) {
    ASSERT_EQ(w.root().updateLayout(), nullptr);
    w.journal.clear();
}

// The hidden area gets no placement or size. Per the comment in
// RebuildsRunLastQueuedFirstAndMarkEveryChild, hidden areas report on every recomputation, which
// makes them a way to trace pass order.
CLayoutTestOwner& hiddenChild(CLayoutTestWindow& w, const std::string& name, CLayoutTestOwner& parent) {
    CLayoutTestOwner& c = w.add(name, &parent);
    c.area->setVisible(false);
    return c;
}

} // namespace

// --- placement passes ---

TEST(CViewAreaPass, TopThenLeftChildren) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    // The top child takes the full width 200 and height 20 at y 0. Its placement rectangle is the
    // whole root.
    CLayoutTestOwner& top = child(w, "top", root, V::kPlaceTop, -1, 20);
    top.area->setWidthFull();
    // The left child is placed in the 200 by 80 left below the top child, starting at y 20. Its
    // height of 40 is centred there: 20 + (80 - 40) / 2 = 40.
    CLayoutTestOwner& left = child(w, "left", root, V::kPlaceLeft, 30, 40);
    settle(w);
    EXPECT_EQ(top.var(V::vY), 0.0);
    EXPECT_EQ(top.var(V::vWidth), 200.0);
    EXPECT_EQ(top.var(V::vPlaceWidth), 200.0);
    EXPECT_EQ(top.var(V::vPlaceHeight), 100.0);
    EXPECT_EQ(left.var(V::vPlaceX), 0.0);
    EXPECT_EQ(left.var(V::vPlaceY), 20.0);
    EXPECT_EQ(left.var(V::vPlaceWidth), 200.0);
    EXPECT_EQ(left.var(V::vPlaceHeight), 80.0);
    EXPECT_EQ(left.var(V::vX), 0.0);
    EXPECT_EQ(left.var(V::vY), 40.0);   // centred in the 80 left below the top child
    EXPECT_EQ(left.lastTotal.y, 40.0);
    EXPECT_EQ(left.lastTotal.width, 30.0);
}

TEST(CViewAreaPass, BottomAndRightChildrenSitAtTheFarEdges) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    // The bottom child sits at the bottom of its placement rectangle: 100 - 20 = 80 below its top.
    // The right child gets the 80 above it and sits at 200 - 30 = 170.
    CLayoutTestOwner& bottom = child(w, "bottom", root, V::kPlaceBottom, 200, 20);
    CLayoutTestOwner& right = child(w, "right", root, V::kPlaceRight, 30, 10);
    settle(w);
    EXPECT_EQ(bottom.var(V::vPlaceHeight), 100.0);
    EXPECT_EQ(bottom.var(V::vY), bottom.var(V::vPlaceY) + 80.0);
    EXPECT_EQ(right.var(V::vPlaceWidth), 200.0);
    EXPECT_EQ(right.var(V::vPlaceHeight), 80.0);
    EXPECT_EQ(right.var(V::vX), right.var(V::vPlaceX) + 170.0);
}

TEST(CViewAreaPass, FullChildIsCentredAndTakesNoSpace) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    // The full child is centred at (200 - 50) / 2 = 75 and (100 - 50) / 2 = 25. It takes no space,
    // so the top child gets the same placement rectangle.
    CLayoutTestOwner& full = child(w, "full", root, V::kPlaceFull, 50, 50);
    CLayoutTestOwner& top = child(w, "top", root, V::kPlaceTop, 200, 20);
    settle(w);
    EXPECT_EQ(full.var(V::vX), 75.0);
    EXPECT_EQ(full.var(V::vY), 25.0);
    for (int v : {V::vPlaceX, V::vPlaceY, V::vPlaceWidth, V::vPlaceHeight})
        EXPECT_EQ(top.var(v), full.var(v)) << v;
    EXPECT_EQ(top.var(V::vY), 0.0);
}

TEST(CViewAreaPass, SameDirectionRunsShareTheirReference) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 300, 100);
    std::vector<CLayoutTestOwner*> lefts;
    for (int i = 0; i < 3; ++i) {
        // The three balanced left children share the reference width 300, so each is 100 wide and
        // they stand at x 0, 100 and 200.
        lefts.push_back(&child(w, "l" + std::to_string(i), root, V::kPlaceLeft, -1, 10));
        lefts.back()->area->setWidthBalanced();
    }
    settle(w);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lefts[i]->var(V::vRefWidth), 300.0);
        EXPECT_EQ(lefts[i]->var(V::vWidth), 100.0);
        EXPECT_EQ(lefts[i]->var(V::vX), 100.0 * i);
    }
}

TEST(CViewAreaPass, ScrollerStripSitsTopRightAboveTheCorner) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 400, 300);
    CLayoutTestOwner& list = w.add("list", &root, true);
    list.area->setPlacement(V::kPlaceFull);
    list.area->setFixedWidth(200);
    list.area->setFixedHeight(200);
    // The 12 pixels kept for the horizontal scroller shorten a full-height vertical bar to 200 -
    // 12 = 188. The bar starts at the list's top, and its right edge lies on the list's right
    // edge.
    list.area->setScrollerHeight(12);
    CLayoutTestOwner& bar = child(w, "bar", list, V::kPlaceScrollerV, 10, -1);
    bar.area->setHeightPercent(1.0);
    settle(w);
    EXPECT_EQ(bar.var(V::vHeight), 188.0);
    EXPECT_EQ(bar.var(V::vY), list.var(V::vY));
    EXPECT_EQ(bar.var(V::vX) + bar.var(V::vWidth), list.var(V::vX) + 200.0);
}

TEST(CViewAreaPass, InlineRowIsCentredAndItsChildrenFollowEachOther) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    // The inline row is 50 + 70 = 120 wide and centred in 200, which puts a at 40 and b at 90. The
    // top child is placed first even though it is listed after a.
    CLayoutTestOwner& a = child(w, "a", root, V::kPlaceInline, 50, 10);
    CLayoutTestOwner& top = child(w, "top", root, V::kPlaceTop, 200, 20);
    CLayoutTestOwner& b = child(w, "b", root, V::kPlaceInline, 70, 30);
    settle(w);
    EXPECT_EQ(top.var(V::vY), 0.0);   // the inline child listed before it still goes below
    EXPECT_EQ(a.var(V::vX), 40.0);
    EXPECT_EQ(b.var(V::vX), 90.0);
    // The block of one row (thickness 30) is centred in the 80 below the top child: top at 45.
    EXPECT_EQ(b.var(V::vY), 45.0);
    EXPECT_EQ(a.var(V::vY), 55.0);   // centred in the row's thickness
    // Aligning the block to the bottom moves the row to 20 + 80 - 30 = 70.
    root.area->setInlineAlignmentV(1);
    settle(w);
    EXPECT_EQ(b.var(V::vY), 70.0);
}

// Rows and stacks far longer than the evaluation stack and the level limit lay out like plain sums,
// before and after a size change at the start.
TEST(CViewAreaPass, LongInlineRowMatchesAPlainReference) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 20000, 1000);
    // Alignment -1 puts the row at the left and the top, so x is a plain running sum.
    root.area->setInlineAlignmentH(-1);
    root.area->setInlineAlignmentV(-1);
    std::vector<CLayoutTestOwner*> kids;
    std::vector<double> widths, heights;
    for (int i = 0; i < 300; ++i) {
        widths.push_back(5 + (i * 7) % 23);
        heights.push_back(3 + (i * 5) % 17);
        kids.push_back(&child(w, "k" + std::to_string(i), root, V::kPlaceInline, widths[i], heights[i]));
        // Each child's outer borders add 1 + 2 = 3 to its step, and the child itself starts 1
        // pixel past the running sum.
        kids.back()->area->setOuterBorderLeft(1);
        kids.back()->area->setOuterBorderRight(2);
    }
    // Any log line, for example one saying the pass stopped early, fails the test.
    CLogCapture log;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        settle(w);
        double x = 0, thickness = 0;
        for (double h : heights)
            thickness = std::max(thickness, h);
        for (int i = 0; i < 300; ++i) {
            EXPECT_EQ(kids[i]->var(V::vX), x + 1) << "child " << i;
            // Each child is centred in the row's thickness, which is the tallest height, with
            // halves rounded away from zero.
            EXPECT_EQ(kids[i]->var(V::vY), roundHalfAway((thickness - heights[i]) * 0.5)) << "child " << i;
            EXPECT_EQ(kids[i]->lastTotal.x, x + 1) << "child " << i;
            x += widths[i] + 3;
        }
        EXPECT_EQ(root.var(V::vCompactWidth), x);
        EXPECT_EQ(root.var(V::vCompactHeight), thickness);
        // The second round grows the first child, so every later child moves by the same amount.
        widths[0] = 50;
        heights[0] = 40;
        kids[0]->area->setFixedWidth(50);
        kids[0]->area->setFixedHeight(40);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(CViewAreaPass, LongStackMatchesAPlainReference) {
    CLayoutTestWindow w;
    // Three hundred top-placed children stack from y 0. Each is centred across the 1000 wide root
    // with halves rounded away from zero.
    CLayoutTestOwner& root = fixedRoot(w, 1000, 30000);
    std::vector<CLayoutTestOwner*> kids;
    std::vector<double> widths, heights;
    for (int i = 0; i < 300; ++i) {
        widths.push_back(100 + (i * 37) % 301);
        heights.push_back(4 + (i * 3) % 11);
        kids.push_back(&child(w, "k" + std::to_string(i), root, V::kPlaceTop, widths[i], heights[i]));
    }
    CLogCapture log;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        settle(w);
        double y = 0, widest = 0;
        for (int i = 0; i < 300; ++i) {
            EXPECT_EQ(kids[i]->var(V::vY), y) << "child " << i;
            EXPECT_EQ(kids[i]->var(V::vX), roundHalfAway((1000 - widths[i]) * 0.5)) << "child " << i;
            y += heights[i];
            widest = std::max(widest, widths[i]);
        }
        EXPECT_EQ(root.var(V::vCompactHeight), y);
        EXPECT_EQ(root.var(V::vCompactWidth), widest);
        // The second round changes a height at the start and a width in the middle. The compact
        // width must then become 999.
        heights[0] = 25;
        widths[7] = 999;
        kids[0]->area->setFixedHeight(25);
        kids[7]->area->setFixedWidth(999);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(CViewAreaPass, CompactSizesOfSideBySideAndStackedChildren) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = w.add("root", nullptr);
    // The box has no fixed size, so its compact size comes from its children alone.
    CLayoutTestOwner& box = w.add("box", &root);
    box.area->setPlacement(V::kPlaceTop);
    child(w, "left", box, V::kPlaceLeft, 50, 10);
    child(w, "top", box, V::kPlaceTop, 100, 20);
    settle(w);
    EXPECT_EQ(box.var(V::vCompactWidth), 150.0);   // max(50 + 100, 100)
    EXPECT_EQ(box.var(V::vCompactHeight), 20.0);   // max(20, 10)
}

TEST(CViewAreaPass, HiddenChildTakesNoSpaceAndKeepsItsLastPosition) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    child(w, "a", root, V::kPlaceTop, 200, 30);
    CLayoutTestOwner& b = child(w, "b", root, V::kPlaceTop, 200, 20);
    CLayoutTestOwner& c = child(w, "c", root, V::kPlaceTop, 200, 10);
    settle(w);
    EXPECT_EQ(b.var(V::vY), 30.0);
    EXPECT_EQ(c.var(V::vY), 50.0);
    // Hiding b lets c move up to 30. b keeps its last y of 30, but its y variable loses its
    // program and its reported rectangles become empty.
    b.area->setVisible(false);
    settle(w);
    EXPECT_EQ(c.var(V::vY), 30.0);
    EXPECT_EQ(b.var(V::vY), 30.0);
    EXPECT_TRUE(w.solver().node(b.area->varNode(V::vY)).program.isEmpty());
    EXPECT_EQ(b.lastTotal.width, 0.0);
    EXPECT_EQ(b.lastClip.height, 0.0);
}

// --- the pass and its pending lists ---

TEST(CViewAreaPass, RebuildsRunLastQueuedFirstAndMarkEveryChild) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    CLayoutTestOwner* parents[3];
    const char* names[3] = {"P", "Q", "R"};
    for (int i = 0; i < 3; ++i) {
        parents[i] = &child(w, names[i], root, V::kPlaceTop, 200, 20);
        // Each parent gets one hidden child, so a rebuild of the parent shows up as that child's
        // report.
        hiddenChild(w, std::string(names[i]) + "1", *parents[i]);   // hidden areas report on every recomputation
    }
    settle(w);
    // Rebuilds requested for P, Q and R run in the reverse order, R first.
    for (CLayoutTestOwner* p : parents)
        w.solver().requestRebuild(p->area.get());
    ASSERT_EQ(root.area->updateLayout(), nullptr);
    EXPECT_EQ(w.journal, (Journal{"report R1", "report Q1", "report P1"}));
}

TEST(CViewAreaPass, ChangesRunFirstQueuedFirstAndContentLastQueuedFirst) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    CLayoutTestOwner& p = hiddenChild(w, "P", root);
    CLayoutTestOwner& q = hiddenChild(w, "Q", root);
    CLayoutTestOwner& r = hiddenChild(w, "R", root);
    settle(w);
    // With nothing pending, a pass writes no journal entries.
    EXPECT_EQ(root.area->updateLayout(), nullptr);   // nothing pending: nothing happens
    EXPECT_TRUE(w.journal.empty());
    // Changed areas report in the order they were marked, and all reports come before any content
    // update. Content updates run in the reverse order of request, so Q runs before P.
    for (CLayoutTestOwner* o : {&p, &q, &r})
        w.solver().markChanged(o->area.get());
    w.solver().requestContentUpdate(p.area.get());
    w.solver().requestContentUpdate(q.area.get());
    ASSERT_EQ(root.area->updateLayout(), nullptr);
    EXPECT_EQ(w.journal, (Journal{"report P", "report Q", "report R", "content Q", "content P"}));
}

TEST(CViewAreaPass, AReportThatChangesAVariableRunsAnotherCycleBeforeContent) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    CLayoutTestOwner& x = hiddenChild(w, "X", root);
    CLayoutTestOwner& y = hiddenChild(w, "Y", root);
    CLayoutTestOwner& z = hiddenChild(w, "Z", root);
    settle(w);
    bool first = true;   // a hook must not replace itself while it runs
    // Only X's first report sets Y's spread. That marks Y changed, so another cycle reports Y
    // before the content update of Z runs.
    x.onReport = [&] {
        if (!std::exchange(first, false))
            return static_cast<CError*>(nullptr);
        y.area->setSpreadLeft(2);   // marks Y changed
        return static_cast<CError*>(nullptr);
    };
    w.solver().markChanged(x.area.get());
    w.solver().requestContentUpdate(z.area.get());
    ASSERT_EQ(root.area->updateLayout(), nullptr);
    EXPECT_EQ(w.journal, (Journal{"report X", "report Y", "content Z"}));
}

// A child waiting before its parent recomputes the parent first; when the parent's report moves the
// child (a variable, or the spread kept outside the solver), the child's one report already shows
// where it moved to.
TEST(CViewAreaPass, AParentsReportThatMovesTheChildIsSeenByTheChildsOwnReport) {
    struct Case {
        const char* what;
        void (*move)(CViewArea&);
        double clipX, clipWidth;
        Journal journal;
    };
    // P is placed left, 100 wide, at x 0, and C is centred in it. Width 60 gives x 20. A left
    // spread of 3 on the 40 wide C at 30 gives clip x 27 and width 43. Without a move, only P
    // reports, and C's clip stays 30 and 40.
    const Case cases[] = {
        {"width", [](CViewArea& c) { c.setFixedWidth(60); }, 20.0, 60.0, {"report P", "report C"}},
        {"spread", [](CViewArea& c) { c.setSpreadLeft(3); }, 27.0, 43.0, {"report P", "report C"}},
        {"nothing", [](CViewArea&) {}, 30.0, 40.0, {"report P"}},
    };
    for (const Case& k : cases) {
        CLayoutTestWindow w;
        CLayoutTestOwner& root = fixedRoot(w, 200, 100);
        CLayoutTestOwner& p = child(w, "P", root, V::kPlaceLeft, 100, 50);
        CLayoutTestOwner& c = child(w, "C", p, V::kPlaceTop, 40, 20);
        settle(w);
        p.onReport = [&] {
            k.move(*c.area);
            return static_cast<CError*>(nullptr);
        };
        // C waits in the changed list before P's report is requested.
        w.solver().markChanged(c.area.get());
        p.area->requestReport();
        ASSERT_EQ(root.area->updateLayout(), nullptr);
        EXPECT_EQ(w.journal, k.journal) << k.what;
        EXPECT_EQ(c.lastClip.x, k.clipX) << k.what;
        EXPECT_EQ(c.lastClip.width, k.clipWidth) << k.what;
    }
}

TEST(CViewAreaPass, AnAreaDestroyedInABatchIsNeverReached) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    CLayoutTestOwner& p = hiddenChild(w, "P", root);
    hiddenChild(w, "Q", root);
    hiddenChild(w, "S", root);
    settle(w);
    // The owners list holds root, P, Q and S at indexes 0 to 3, so index 2 is Q. Q is destroyed by
    // P's report while Q is queued for a report and a content update.
    p.onReport = [&] {
        w.owners[2].reset();   // Q, waiting behind P
        return static_cast<CError*>(nullptr);
    };
    w.solver().markChanged(p.area.get());
    w.solver().markChanged(w.owners[2]->area.get());
    w.solver().markChanged(w.owners[3]->area.get());
    w.solver().requestContentUpdate(w.owners[2]->area.get());
    ASSERT_EQ(root.area->updateLayout(), nullptr);
    EXPECT_EQ(w.journal, (Journal{"report P", "report S"}));
}

TEST(CViewAreaPass, OscillatingLayoutStopsAtTheCycleBoundWithOneLine) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    CLayoutTestOwner& x = hiddenChild(w, "X", root);
    settle(w);
    // Each report marks X again. The pass stops after kMaxPassCycles reports and logs one line.
    x.onReport = [&] {
        w.solver().markChanged(x.area.get());   // every report asks for another
        return static_cast<CError*>(nullptr);
    };
    w.solver().markChanged(x.area.get());
    const int before = x.reports;
    CLogCapture log;
    ASSERT_EQ(root.area->updateLayout(), nullptr);
    EXPECT_EQ(x.reports - before, V::kMaxPassCycles);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("Layout pass stopped"), std::string::npos);
    // The hook is cleared so it does not run on any later pass.
    x.onReport = nullptr;
}

TEST(CViewAreaPass, AFailingReportLeavesNoStaleBatchMarkers) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    CLayoutTestOwner& a = hiddenChild(w, "A", root);
    CLayoutTestOwner& b = hiddenChild(w, "B", root);
    CLayoutTestOwner& c = hiddenChild(w, "C", root);
    settle(w);
    // A's report fails. The pass hands the error back with at least two "UI/CViewArea( " trace
    // lines, one from the report and one from the pass.
    a.onReport = [] { return newError("Report failed"); };
    for (CLayoutTestOwner* o : {&a, &b, &c})
        w.solver().markChanged(o->area.get());
    CError* err = root.area->updateLayout();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(std::string(err->message().chars8()), "Report failed");
    int traces = 0;
    for (int i = 1; i < err->lineCount(); ++i)
        traces += std::string(err->line(i).chars8()).rfind("UI/CViewArea( ", 0) == 0 ? 1 : 0;
    EXPECT_GE(traces, 2);   // the report's and the pass's
    delete err;
    EXPECT_EQ(w.journal, (Journal{"report A"}));
    // B and C never reported. They are back in the changed list and no longer hold a batch marker.
    for (CLayoutTestOwner* o : {&b, &c}) {
        EXPECT_EQ(o->area->changedBatch(), nullptr);
        EXPECT_GE(w.solver().changedList()->indexOf(o->area.get()), 0);
    }
    a.onReport = nullptr;
    // C is destroyed while queued, so the next pass must reach B but never C.
    w.owners[3].reset();   // C goes while queued again: nothing may point at it
    ASSERT_EQ(root.area->updateLayout(), nullptr);
    // The search starts at index 1 because entry 0 is the failed "report A".
    EXPECT_NE(std::find(w.journal.begin() + 1, w.journal.end(), "report B"), w.journal.end());
    EXPECT_EQ(std::find(w.journal.begin(), w.journal.end(), "report C"), w.journal.end());
}

TEST(CViewAreaPass, AFailingContentUpdateRequeuesTheRest) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    CLayoutTestOwner& p = hiddenChild(w, "P", root);
    CLayoutTestOwner& q = hiddenChild(w, "Q", root);
    settle(w);
    // Content updates run in the reverse order of request, so Q fails first. Q is not queued
    // again. P, which had not run, goes back to the front of the content list with no batch
    // marker. The next pass runs only P.
    q.onContent = [] { return newError("Content failed"); };
    w.solver().requestContentUpdate(p.area.get());
    w.solver().requestContentUpdate(q.area.get());
    CError* err = root.area->updateLayout();
    ASSERT_NE(err, nullptr);
    delete err;
    EXPECT_EQ(p.area->contentBatch(), nullptr);
    ASSERT_NE(w.solver().contentUpdateList(), nullptr);
    EXPECT_EQ(w.solver().contentUpdateList()->indexOf(p.area.get()), 0);
    q.onContent = nullptr;
    ASSERT_EQ(root.area->updateLayout(), nullptr);
    EXPECT_EQ(w.journal, (Journal{"content Q", "content P"}));
}

TEST(CViewAreaPass, APassStartedInsideAContentUpdateCompletes) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    CLayoutTestOwner& p = child(w, "P", root, V::kPlaceTop, 100, 20);
    CLayoutTestOwner& q = child(w, "Q", root, V::kPlaceTop, 100, 20);
    settle(w);
    // P's content update grows P and runs a nested pass. That moves Q down to 50, and the changed
    // list must be empty afterwards.
    p.onContent = [&] {
        p.area->setFixedHeight(50);   // moves Q too
        return p.area->updateLayout();
    };
    w.solver().requestContentUpdate(p.area.get());
    ASSERT_EQ(root.area->updateLayout(), nullptr);
    EXPECT_EQ(p.lastTotal.height, 50.0);
    EXPECT_EQ(q.lastTotal.y, 50.0);
    EXPECT_EQ(w.solver().changedList(), nullptr);
    EXPECT_EQ(w.journal.front(), "content P");
}

TEST(CViewAreaPass, DestroyingAMatchTargetLeavesTheFollowerInPlace) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    // T is placed left, 40 by 30, centred down the 100 high root at y 35. M takes that rectangle
    // through its match target.
    child(w, "T", root, V::kPlaceLeft, 40, 30);
    CLayoutTestOwner& m = w.add("M", &root);
    m.area->setMatchTarget(w.owners[1]->area.get());
    m.area->setPlacement(V::kPlaceMatch);
    settle(w);
    EXPECT_EQ(m.lastTotal.x, 0.0);
    EXPECT_EQ(m.lastTotal.y, 35.0);
    EXPECT_EQ(m.lastTotal.width, 40.0);
    EXPECT_EQ(m.lastTotal.height, 30.0);
    // Destroying T clears M's match target. M keeps the place it last had through two further
    // passes.
    w.owners[1].reset();
    EXPECT_EQ(m.area->matchTarget(), nullptr);
    ASSERT_EQ(root.area->updateLayout(), nullptr);
    ASSERT_EQ(root.area->updateLayout(), nullptr);
    EXPECT_EQ(m.var(V::vY), 35.0);
    EXPECT_EQ(m.var(V::vWidth), 40.0);
}

// --- rectangles ---

TEST(CViewAreaPass, ScrolledContentAndItsClipping) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 400, 300);
    CLayoutTestOwner& list = w.add("list", &root, true);
    list.area->setPlacement(V::kPlaceLeft);
    list.area->setFixedWidth(200);
    list.area->setFixedHeight(100);
    list.area->setScrollerWidth(12);
    // The scroller leaves a visible width of 200 - 12 = 188. Ratio 0.5 makes the content 188 / 0.5
    // = 376 wide. Offset 0.5 shifts it left by 0.5 * 376 = 188.
    list.area->setRatioX(0.5);
    list.area->setOffsetX(0.5);
    list.area->setInlineAlignmentH(-1);
    list.area->setInlineAlignmentV(-1);
    CLayoutTestOwner& first = child(w, "first", list, V::kPlaceInline, 100, 10);
    CLayoutTestOwner& far = child(w, "far", list, V::kPlaceInline, 100, 10);
    settle(w);
    EXPECT_EQ(list.lastClip.width, 188.0);
    EXPECT_EQ(list.lastTotal.width, 376.0);
    EXPECT_EQ(list.lastTotal.x, -188.0);
    EXPECT_EQ(first.lastTotal.x, -188.0);
    EXPECT_EQ(first.lastClip.width, 0.0);   // wholly left of the visible part
    EXPECT_EQ(first.lastClip.x, -188.0);
    EXPECT_EQ(far.lastTotal.x, -88.0);
    EXPECT_EQ(far.lastClip.x, 0.0);   // only its last 12 pixels show
    EXPECT_EQ(far.lastClip.width, 12.0);
    list.area->setOffsetX(0.25);   // content now starts at -94: far spans 6..106
    settle(w);
    EXPECT_EQ(far.lastClip.x, 6.0);
    EXPECT_EQ(far.lastClip.width, 100.0);
    EXPECT_EQ(first.lastClip.x, 0.0);
    EXPECT_EQ(first.lastClip.width, 6.0);
}

TEST(CViewAreaPass, UnclipLevelsChooseWhichAncestorsClip) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 400, 300);
    CLayoutTestOwner& outer = child(w, "outer", root, V::kPlaceFull, 100, 100);     // 150..250
    CLayoutTestOwner& inner = child(w, "inner", outer, V::kPlaceFull, 50, 50);      // 175..225
    CLayoutTestOwner& leaf = child(w, "leaf", inner, V::kPlaceFull, 300, 10);       // 50..350
    struct Row { int level; double x, width; };
    // leaf is 300 wide at 50 to 350, inside inner (175 to 225) inside outer (150 to 250). Level 0
    // clips to inner and level 1 to outer. Level 2 clips to the root, which is 400 wide and cuts
    // nothing. Level -1 clips only to scrollable ancestors, of which there are none. Level -2
    // clips to the window.
    for (const Row& r : {Row{0, 175, 50}, Row{1, 150, 100}, Row{2, 50, 300}, Row{-1, 50, 300}, Row{-2, 50, 300}}) {
        SCOPED_TRACE(r.level);
        leaf.area->setUnclipLevel(r.level);
        const int before = leaf.reports;
        settle(w);
        EXPECT_EQ(leaf.reports, before + 1);   // a level change always reports
        EXPECT_EQ(leaf.lastClip.x, r.x);
        EXPECT_EQ(leaf.lastClip.width, r.width);
    }
    (void)inner;
}

TEST(CViewAreaPass, SpreadFollowsTheScaleInWholePixels) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 400, 300);
    CLayoutTestOwner& a = child(w, "a", root, V::kPlaceFull, 100, 100);
    // A spread of 1 extends the total rectangle one pixel left, to 149 with width 101. Level -2
    // keeps parent clipping from cutting the spread.
    a.area->setSpreadLeft(1);
    a.area->setUnclipLevel(-2);
    settle(w);
    EXPECT_EQ(a.lastTotal.x, 149.0);
    EXPECT_EQ(a.lastTotal.width, 101.0);
    root.area->setWindowScale(1.5, 1.0);   // 1.5 rounds to 2; the fixed sizes follow the scale
    settle(w);
    EXPECT_EQ(a.var(V::vWidth), 150.0);
    EXPECT_EQ(a.lastTotal.x, a.var(V::vX) - 2.0);
    EXPECT_EQ(a.lastTotal.width, 152.0);
}

TEST(CViewAreaPass, InlineChildrenGroupIntoRowsAtNewRowFlags) {
    struct Row { const char* name; std::vector<int> placements; std::vector<bool> newRow, visible;
                 std::vector<std::pair<int, int>> rows; };
    // Each row lists placement codes, new-row flags, visibility and the expected (first, last)
    // child index of each inline row. A hidden child's flag carries over to the next visible
    // child. Children of other placements do not break a row. With no inline children there are no
    // rows.
    const Row table[] = {
        {"flagStartsRow", {1, 1, 1}, {false, false, true}, {true, true, true}, {{0, 1}, {2, 2}}},
        {"hiddenFlagPassesOn", {1, 1, 1}, {false, true, false}, {true, false, true}, {{0, 0}, {2, 2}}},
        {"otherPlacementsDoNotBreak", {1, 3, 1}, {false, false, false}, {true, true, true}, {{0, 2}}},
        {"noInlineChildren", {3, 7}, {false, false}, {true, true}, {}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        CLayoutTestWindow w;
        CLayoutTestOwner& root = fixedRoot(w, 200, 100);
        for (std::size_t i = 0; i < r.placements.size(); ++i) {
            CLayoutTestOwner& c = child(w, "c" + std::to_string(i), root, r.placements[i], 10, 10);
            c.area->setNewInlineRow(r.newRow[i]);
            c.area->setVisible(r.visible[i]);
        }
        settle(w);
        std::vector<std::pair<int, int>> rows;
        for (const CInlineRow& row : root.area->inlineRows())
            rows.emplace_back(row.firstChild, row.lastChild);
        EXPECT_EQ(rows, r.rows);
    }
}

TEST(CViewAreaPass, InlineColumnsRunDownAndStandSideBySide) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    // In vertical mode each inline "row" is a column. a and b run down from y 0 and are centred
    // across their column's thickness of 50. c starts a second column at x 50. The compact width
    // adds the columns (50 + 40), and the compact height takes the tallest one (20 + 25).
    root.area->setInlineVertical(true);
    root.area->setInlineAlignmentH(-1);
    root.area->setInlineAlignmentV(-1);
    CLayoutTestOwner& a = child(w, "a", root, V::kPlaceInline, 30, 20);
    CLayoutTestOwner& b = child(w, "b", root, V::kPlaceInline, 50, 25);
    CLayoutTestOwner& c = child(w, "c", root, V::kPlaceInline, 40, 10);
    c.area->setNewInlineRow(true);
    settle(w);
    EXPECT_EQ(a.var(V::vY), 0.0);
    EXPECT_EQ(b.var(V::vY), 20.0);
    EXPECT_EQ(a.var(V::vX), 10.0);   // centred across in its column of thickness 50
    EXPECT_EQ(b.var(V::vX), 0.0);
    EXPECT_EQ(c.var(V::vX), 50.0);   // the second column starts past the first
    EXPECT_EQ(c.var(V::vY), 0.0);
    EXPECT_EQ(root.var(V::vCompactWidth), 90.0);    // columns side by side
    EXPECT_EQ(root.var(V::vCompactHeight), 45.0);   // the tallest column
}

TEST(CViewAreaPass, APassStartedInsideAReportTakesOverWaitingEntries) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    CLayoutTestOwner& x = hiddenChild(w, "X", root);
    CLayoutTestOwner& y = hiddenChild(w, "Y", root);
    CLayoutTestOwner& z = hiddenChild(w, "Z", root);
    settle(w);
    bool first = true;
    // X's first report marks Y, which is already waiting in the outer batch, and runs a nested
    // pass. Each area still reports exactly once, in order, and no batch markers remain.
    x.onReport = [&] {
        if (!std::exchange(first, false))
            return static_cast<CError*>(nullptr);
        w.solver().markChanged(y.area.get());   // Y also waits in the outer batch
        return root.area->updateLayout();
    };
    for (CLayoutTestOwner* o : {&x, &y, &z})
        w.solver().markChanged(o->area.get());
    ASSERT_EQ(root.area->updateLayout(), nullptr);
    EXPECT_EQ(w.journal, (Journal{"report X", "report Y", "report Z"}));
    for (CLayoutTestOwner* o : {&x, &y, &z})
        EXPECT_EQ(o->area->changedBatch(), nullptr);
}

TEST(CViewAreaPass, WindowOverlayAndScrollerStripsEscapeTheScrolledContent) {
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 400, 300);
    CLayoutTestOwner& list = w.add("list", &root, true);
    list.area->setPlacement(V::kPlaceLeft);
    list.area->setFixedWidth(200);
    list.area->setFixedHeight(100);
    list.area->setScrollerWidth(12);
    // The list keeps a 12 pixel strip at the right for its vertical scroller, leaving 188 visible.
    list.area->setRatioY(0.5);
    CLayoutTestOwner& bar = child(w, "bar", list, V::kPlaceScrollerV, 12, -1);
    bar.area->setHeightPercent(1.0);
    // The window overlay fills its parent, but its clip comes only from the window.
    CLayoutTestOwner& popup = child(w, "popup", list, V::kPlaceWindowOverlay, -1, -1);
    popup.area->setWidthPercent(1.0);
    popup.area->setHeightPercent(1.0);
    settle(w);
    EXPECT_EQ(list.lastClip.width, 188.0);
    // The bar lies on the strip the list keeps free; its clip reaches over it.
    EXPECT_EQ(bar.lastTotal.x, 188.0);
    EXPECT_EQ(bar.lastClip.x, 188.0);
    EXPECT_EQ(bar.lastClip.width, 12.0);
    EXPECT_EQ(bar.lastClip.height, 100.0);
    // The overlay covers the window and is clipped by the window only.
    EXPECT_EQ(popup.lastClip.x, 0.0);
    EXPECT_EQ(popup.lastClip.width, 400.0);
    EXPECT_EQ(popup.lastClip.height, 300.0);
}

namespace {

// The clip rectangle as the walk over every ancestor defines it, from the variables and the
// rectangles the ancestors hold now: an oracle for any quicker way of computing it.
void intersectRef(CAreaRect& r, const CAreaRect& b) {
    // Rectangles that only touch, giving width or height zero, count as disjoint. An empty result
    // keeps its old position with both sizes set to zero.
    const double nx = std::max(r.x, b.x);
    const double nw = std::min(b.x + b.width, r.x + r.width) - nx;
    if (nw <= 0.0) {
        r.width = r.height = 0.0;
        return;
    }
    const double ny = std::max(r.y, b.y);
    const double nh = std::min(b.y + b.height, r.y + r.height) - ny;
    if (nh <= 0.0) {
        r.width = r.height = 0.0;
        return;
    }
    r = CAreaRect{nx, ny, nw, nh};
}

CAreaRect expectedClip(const CViewArea& a) {
    // The walk starts from the area's own rectangle, minus its scroller strips when it scrolls.
    // Spread is added after rounding each side half away from zero, and only when the rectangle is
    // not empty.
    CAreaRect k{a.value(V::vX), a.value(V::vY), a.value(V::vWidth), a.value(V::vHeight)};
    if (a.isScrollable()) {
        k.width -= a.value(V::vScrollerWidth);
        k.height -= a.value(V::vScrollerHeight);
    }
    if (!k.isEmpty()) {
        const double left = roundHalfAway(a.getSpreadLeft()), top = roundHalfAway(a.getSpreadTop());
        k.x -= left;
        k.y -= top;
        k.width += left + roundHalfAway(a.getSpreadRight());
        k.height += top + roundHalfAway(a.getSpreadBottom());
    }
    const int level = a.unclipLevel();
    // Level -2 clips to the window alone.
    if (level == -2) {
        if (!k.isEmpty())
            intersectRef(k, a.root()->clipRect());
        return k;
    }
    // n counts the ancestors still to skip. With level 1 the parent is skipped and every ancestor
    // from the grandparent upward clips. Level -1 skips no ancestor but lets only scrollable
    // parents clip. Any other level at or below zero, such as -3 from the random trees, clips at
    // every ancestor.
    int n = level == -1 ? 0 : level;
    for (const CViewArea* x = &a; x->parent() != nullptr; x = x->parent(), --n) {
        // A window overlay on the way up ends the walk with the window's clip.
        if (x->placement() == V::kPlaceWindowOverlay) {
            if (!k.isEmpty())
                intersectRef(k, x->root()->clipRect());
            return k;
        }
        const CViewArea* p = x->parent();
        // A hidden ancestor ends the walk. The result is empty once that ancestor would clip, and
        // the rectangle so far otherwise.
        if (!p->isShown())
            return level != -1 && n <= 0 ? CAreaRect{} : k;
        if (level == -1 ? !p->isScrollable() : n > 0)
            continue;
        CAreaRect e = p->clipRect();
        // A child on its parent's scroller strip is clipped by the parent's clip widened by the
        // strip, not by the parent's total rectangle.
        if (x->isInScrollerStrip() && p->isScrollable()) {
            e.width += p->value(V::vScrollerWidth);
            e.height += p->value(V::vScrollerHeight);
            if (!k.isEmpty())
                intersectRef(k, e);
            continue;
        }
        CAreaRect d = p->totalRect();
        // Overlay children ignore the parent's inner borders. Every other child is held inside
        // them before the parent's own clip applies.
        if (x->placement() != V::kPlaceOverlay) {
            d.x += p->value(V::vInnerLeft);
            d.y += p->value(V::vInnerTop);
            d.width -= p->value(V::vInnerLeft) + p->value(V::vInnerRight);
            d.height -= p->value(V::vInnerTop) + p->value(V::vInnerBottom);
        }
        if (!k.isEmpty())
            intersectRef(k, d);
        if (!k.isEmpty())
            intersectRef(k, e);
    }
    return k;
}

// A random tree five levels deep: edge, inline, overlay and window-overlay children, scrolled
// areas with fractional offsets and ratios, scroller strips, inner borders, spread, hidden areas
// and every kind of unclip level.
void growRandomTree(CLayoutTestWindow& w, CLayoutTestOwner& parent, int depth, std::mt19937& rng) {
    // pick(n) gives 0 to n - 1 from the seeded generator, so every seed builds the same tree on
    // every run.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    // The root gets six children and every deeper area 1 to 4. Depth 5 gets none, which stops the
    // recursion.
    const int count = depth == 0 ? 6 : 1 + pick(4);
    for (int i = 0; i < count && depth < 5; ++i) {
        const bool scrollable = pick(4) == 0;
        CLayoutTestOwner& c = w.add("c" + std::to_string(w.owners.size()), &parent, scrollable);
        // Inline is listed twice, so it is drawn twice as often as the other placements.
        static constexpr int kPlaces[] = {V::kPlaceTop, V::kPlaceLeft, V::kPlaceBottom, V::kPlaceRight, V::kPlaceFull,
                                          V::kPlaceInline, V::kPlaceInline, V::kPlaceOverlay, V::kPlaceWindowOverlay,
                                          V::kPlaceScrollerV, V::kPlaceScrollerH};
        c.area->setPlacement(kPlaces[pick(int(std::size(kPlaces)))]);
        // A third of the widths get an extra half pixel, to exercise rounding.
        c.area->setFixedWidth(5 + pick(300) + (pick(3) == 0 ? 0.5 : 0.0));
        if (pick(5) == 0)
            c.area->setHeightPercent(0.3 + 0.1 * pick(8));
        else
            c.area->setFixedHeight(5 + pick(200));
        static constexpr int kLevels[] = {0, 0, 0, 1, 2, -1, -2, -3};
        c.area->setUnclipLevel(kLevels[pick(int(std::size(kLevels)))]);
        if (pick(3) == 0) {
            c.area->setInnerBorderLeft(pick(5));
            c.area->setInnerBorderTop(pick(5));
            c.area->setInnerBorderRight(pick(5));
            c.area->setInnerBorderBottom(pick(5));
        }
        if (pick(4) == 0) {
            c.area->setSpreadLeft(pick(4));
            c.area->setSpreadTop(pick(3));
            c.area->setSpreadRight(pick(4));
            c.area->setSpreadBottom(pick(3));
        }
        if (scrollable) {
            c.area->setScrollerWidth(pick(2) * 10);
            c.area->setScrollerHeight(pick(2) * 8);
            c.area->setRatioX(0.2 + 0.15 * pick(6));
            c.area->setRatioY(0.1 + 0.3 * pick(3));
            c.area->setOffsetX(0.1 * pick(7));
            c.area->setOffsetY(0.13 * pick(5));
        }
        if (pick(12) == 0)
            c.area->setVisible(false);
        growRandomTree(w, c, depth + 1, rng);
    }
}

void expectClipsFollowTheWalk(CLayoutTestWindow& w, const std::string& when) {
    settle(w);
    for (const auto& o : w.owners) {
        if (!o->area->isShown())
            continue;
        // Hidden areas are skipped, and the match must be exact in all four values. The area's
        // index in the owners list names it in the message.
        const CAreaRect e = expectedClip(*o->area), k = o->area->clipRect();
        EXPECT_TRUE(e.x == k.x && e.y == k.y && e.width == k.width && e.height == k.height)
            << when << ": area " << (&o - &w.owners.front()) << " clip (" << k.x << ", " << k.y << ", " << k.width
            << ", " << k.height << "), the walk gives (" << e.x << ", " << e.y << ", " << e.width << ", " << e.height
            << ")";
    }
}

} // namespace

TEST(CViewAreaPass, WindowClippedAreasFollowARescaledWindow) {
    // After a scale change the root waits last in the changed batch; an area clipped by the window
    // alone must not be cut to the old window. (Window overlays take the same way: the random trees
    // below cover them.)
    CLayoutTestWindow w;
    CLayoutTestOwner& root = fixedRoot(w, 200, 100);
    CLayoutTestOwner& side = child(w, "side", root, V::kPlaceRight, 50, 20);
    side.area->setUnclipLevel(-2);
    settle(w);
    EXPECT_EQ(side.lastClip.x, 150.0);
    // At scale 2 the root is 400 wide, and the side area's 50 by 20 becomes 100 by 40 at x 300.
    root.area->setWindowScale(2.0, 1.0);
    settle(w);
    EXPECT_EQ(root.lastClip.width, 400.0);
    EXPECT_EQ(side.lastClip.x, 300.0);
    EXPECT_EQ(side.lastClip.width, 100.0);
    EXPECT_EQ(side.lastClip.height, 40.0);
}

TEST(CViewAreaPass, ClipsOfRandomTreesEqualTheWalkOverEveryAncestor) {
    // Twelve seeds, each checked after the first pass, after rescaling to 1.5, after scrolling
    // every scrollable area, and after rescaling to 0.75.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        CLayoutTestWindow w;
        std::mt19937 rng(seed);
        CLayoutTestOwner& root = fixedRoot(w, 640, 480);
        growRandomTree(w, root, 0, rng);
        const std::string tree = "seed " + std::to_string(seed);
        expectClipsFollowTheWalk(w, tree + ", first pass");
        w.root().setWindowScale(1.5, 1.0);
        expectClipsFollowTheWalk(w, tree + ", scale 1.5");
        for (const auto& o : w.owners)
            if (o->area->isScrollable())
                o->area->setOffsetY(0.37);
        expectClipsFollowTheWalk(w, tree + ", scrolled");
        w.root().setWindowScale(0.75, 1.0);
        expectClipsFollowTheWalk(w, tree + ", scale 0.75");
    }
}
