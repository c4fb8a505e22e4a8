// The curve editor's drag engine over band parameters on a recording editor: one and several
// points, the bounding-box limits at the plot's edges, axis locks, scale mode, neighbour distances,
// the first move switching bands back on, parameter traffic only at flushes, and the bandwidth drag.
#include "UI/Controls/CControlSurfaceDrag.h"

#include "Other/Interface/CAudioInterfaceClient.h"
#include "UI/CGlobalSettings.h"
#include "UI/CInputState.h"
#include "UI/Controls/SurfaceMouseTestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tal {
namespace {

// Five moves of (10, -4) px make 50 px right and 20 px up. On a 1000 by 100 px plot, the record
// moves by 0.05 in x and 0.2 in y.
TEST_F(CControlSurfaceDragTest, OneBandDraggedIsOneStepAndReachesTheParametersOnlyAtTheFlush) {
    pressOn({0});
    for (int i = 0; i < 5; ++i)
        moveBy(10, -4);
    // The records follow the pointer: 50 px of 1000 right, 20 px of 100 up.
    EXPECT_NEAR(point(0).x, freqX(100) + 0.05, 1e-12);
    EXPECT_NEAR(point(0).y, gainY(6) + 0.2, 1e-12);
    // rawY equals y, so no snapping changed the height.
    EXPECT_NEAR(point(0).rawY, point(0).y, 0.0);
    // Until the release the parameter still holds the pressed position of 100 Hz, and no change
    // line is sent.
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-x", 0), 100.0, 1e-9);
    EXPECT_TRUE(changeLines().empty());
    release("Control point position change");
    // x is a log position over a factor of 1000 in frequency, so 0.05 of it gives 100 × 1000^0.05
    // ≈ 141.25 Hz. y spans 36 dB, so 0.2 adds 7.2 dB to 6.
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-x", 0), 100.0 * std::pow(1000.0, 0.05), 1e-6);
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-y", 0), 6.0 + 0.2 * 36.0, 1e-9);
    EXPECT_EQ(submittedSteps(), std::vector<std::string>({"Control point position change"}));
}

// Scale mode is off, so the pair moves rigidly. A move of 600 px is 0.6 to the right: band 2
// reaches 1.0 first, and band 0 stops at the same spacing behind it.
TEST_F(CControlSurfaceDragTest, AGroupStopsWhenItsFirstBandReachesTheEdgeKeepingItsSpacing) {
    drag().isScaleMultiplePoints = false;
    pressOn({0, 2});
    const double x0 = point(0).x, x2 = point(2).x, y0 = point(0).y, y2 = point(2).y;
    moveBy(600, 0);
    EXPECT_NEAR(point(2).x, 1.0, 1e-12);
    EXPECT_NEAR(point(0).x, x0 + (1.0 - x2), 1e-12);
    // Then 1500 px to the left: band 0 now stops at 0.0, and band 2 sits at the spacing, x2 - x0.
    moveBy(-1500, 0);
    EXPECT_NEAR(point(0).x, 0.0, 1e-12);
    EXPECT_NEAR(point(2).x, x2 - x0, 1e-12);
    // Upwards the higher band (0) meets the top first.
    moveBy(0, -100);
    EXPECT_NEAR(point(0).y, 1.0, 1e-12);
    // A move of -100 px is +1.0 in y, far past the top. Band 0 stops at 1.0 and band 2 keeps its
    // height difference.
    EXPECT_NEAR(point(2).y, y2 + (1.0 - y0), 1e-12);
    release("Control points group position change");
    EXPECT_EQ(submittedSteps(), std::vector<std::string>({"Control points group position change"}));
    // Both bands are still shown after the release.
    expectShown(0);
    expectShown(2);
}

TEST_F(CControlSurfaceDragTest, LocksFreezeAnAxisWhereItWasWhenTheLockCameOn) {
    struct Case {
        bool lockX, lockY;
    };
    // Two cases, x locked and then y locked. The first move of 30 px right and 10 px up gives
    // +0.03 and +0.1 before the lock.
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        // Clears the previous case's selection so that only band 2 is pressed.
        surface->selection()->clear(false);
        pressOn({2});
        const double x = point(2).x, y = point(2).y;
        moveBy(30, -10);
        drag().setAxisLocks(c.lockX, c.lockY);
        moveBy(40, -20);
        // The locked axis keeps the value it had when the lock came on. The other axis adds the
        // locked-time move of 0.04 or 0.2, reaching 0.07 or 0.3.
        EXPECT_NEAR(point(2).x, x + (c.lockX ? 0.03 : 0.07), 1e-12) << c.lockX;
        EXPECT_NEAR(point(2).y, y + (c.lockY ? 0.1 : 0.3), 1e-12) << c.lockX;
        // Released, the axis follows the pointer's motion from then on.
        drag().setAxisLocks(false, false);
        moveBy(10, -5);
        // After the unlock the freed axis moves only by the new 10 px or 5 px (0.01 or 0.05), and
        // the motion made while locked is not caught up.
        EXPECT_NEAR(point(2).x, x + (c.lockX ? 0.04 : 0.08), 1e-12) << c.lockX;
        EXPECT_NEAR(point(2).y, y + (c.lockY ? 0.15 : 0.35), 1e-12) << c.lockX;
        release("Control point position change");
    }
}

TEST_F(CControlSurfaceDragTest, ThePointerMustLeaveTheOriginBeforeAnOffBandIsSwitchedOnAndMoved) {
    // Band 1 is off. A move of under one pixel leaves it in place and still off.
    pressOn({1});
    const double x = point(1).x;
    moveBy(0.5, 0.3);
    EXPECT_EQ(point(1).x, x);
    EXPECT_EQ(value("ui.surface.group-main.ui-param-filter-mode", 1), 0.0);
    // At 5 px from the press the band is switched on with type 4, the type it had before. x moves
    // by the whole 5 px (0.005), not just the last 4.5 px.
    moveBy(4.5, 0);
    EXPECT_EQ(value("ui.surface.group-main.ui-param-filter-mode", 1), 4.0);   // its previous type
    EXPECT_NEAR(point(1).x, x + 0.005, 1e-12);
}

TEST_F(CControlSurfaceDragTest, ScaleModeScalesTheDistancesFromTheMiddleLine) {
    // Band 1 (-9 dB, 0.25) is farthest from the middle; as the current band on its own side, a
    // pointer moved halfway towards the line halves every distance; from the other side it doubles.
    struct Case {
        int current;
        double factor;
    };
    for (const Case c : {Case{1, 0.5}, Case{0, 1.5}}) {
        surface->selection()->clear(false);
        // The current band, set before the press, decides the side the scale is measured from.
        surface->mCurrentPoint = {0, c.current};
        pressOn({0, 1});
        const double y0 = point(0).y, y1 = point(1).y;
        // With y1 = 0.25 the pointer moves (0.5 - 0.25) × 100 / 2 = 12.5 px up, which is 0.125,
        // halfway from band 1 to the middle line.
        moveBy(0, -(0.5 - y1) * 100 / 2);
        // With band 1 current, its distance of -0.25 becomes -0.125. Band 0's distance is scaled
        // by the same factor.
        EXPECT_NEAR(point(1).y - 0.5, (y1 - 0.5) * c.factor, 1e-12) << c.current;
        EXPECT_NEAR(point(0).y - 0.5, (y0 - 0.5) * c.factor, 1e-12) << c.current;
        release("Control points group position change");
    }
}

TEST_F(CControlSurfaceDragTest, NeighboursKeepTheLayersMinimumDistance) {
    // The minimum distance is 0.1 in layer units. A move of 500 px would carry band 0 past band 1,
    // so band 0 stops 0.1 short of band 1's x.
    record().minDistance = 0.1;
    pressOn({0});
    moveBy(500, 0);
    EXPECT_NEAR(point(0).x, point(1).x - 0.1, 1e-12);
    record().isVertical = true;   // on a vertical layer the distance applies to y instead
    // The 490 px back leave a total offset of 10 px from the press, and x lands at freqX(100) +
    // 0.01. The position comes from the pointer's whole offset, not from where the limit held it,
    // and y is kept 0.1 below band 1.
    moveBy(-490, 0);
    EXPECT_NEAR(point(0).x, freqX(100) + 0.01, 1e-12);
    EXPECT_NEAR(point(0).y, point(1).y - 0.1, 1e-12);
}

TEST_F(CControlSurfaceDragTest, FixedAxesStayAndPointsWithoutARecordAreSkipped) {
    point(2).isFixedY = true;
    point(0).isFixedX = true;
    // Reference {0, 7} has no record, so the drag passes over it without an error.
    surface->selection()->addPoint({0, 7}, true);   // no such band
    pressOn({0, 2});
    const double x0 = point(0).x, y2 = point(2).y;
    // Scale mode is turned off after the press but before the first move, and the move is still
    // rigid.
    drag().isScaleMultiplePoints = false;
    moveBy(20, -10);
    EXPECT_EQ(point(0).x, x0);
    EXPECT_EQ(point(2).y, y2);
    // The free axes follow the pointer: band 0's y rises by 0.1 and band 2's x by 0.02.
    EXPECT_NEAR(point(0).y, gainY(6) + 0.1, 1e-12);
    EXPECT_NEAR(point(2).x, freqX(5000) + 0.02, 1e-12);
}

TEST_F(CControlSurfaceDragTest, ABandwidthDragTurnsBackAtOnceAfterRunningPastTheEnd) {
    surface->selection()->addPoint({0, 0}, true);
    // The pointer is placed before startBandwidthDrag, so the drag starts from (500, 50).
    pointerAt(500, 50);
    point(0).bandwidth = 0.9;
    ASSERT_EQ(test::takeMessage(drag().startBandwidthDrag()), "");
    // Four moves carry the pointer 130 px right. The bandwidth runs past the top and stays clamped
    // at 1.0.
    for (const double dx : {100.0, 10.0, 10.0, 10.0}) {
        pointerAt(input().dragMouseX + dx, 50);
        ASSERT_EQ(test::takeMessage(drag().dragBandwidth(false)), "");
    }
    EXPECT_EQ(point(0).bandwidth, 1.0);
    // Moving 20 px back lowers it at once to 0.99, measured from the clamped 1.0 and not from the
    // overshoot.
    pointerAt(input().dragMouseX - 20, 50);
    ASSERT_EQ(test::takeMessage(drag().dragBandwidth(false)), "");
    EXPECT_NEAR(point(0).bandwidth, 0.99, 1e-12);
    drag().stopBandwidthDrag();
    // The flush writes the parameter, which holds four times the bandwidth: 0.99 × 4 = 3.96.
    ASSERT_EQ(test::takeMessage(surface->flushPointChanges()), "");
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-bw", 0), 0.99 * 4.0, 1e-9);
}

TEST_F(CControlSurfaceDragTest, AFreehandStrokeSetsEachCrossedBandToTheHeightWhereItCrossed) {
    // On a vertical layer the bands stand in columns along x and the stroke draws their heights.
    record().isVertical = true;
    // The stroke does nothing until the pointer has gone 3 px from its start.
    drag().freehandRightButtonDelta = 3.0;
    // The band columns in pixels (x times 1000), used for the expected heights.
    const double xs[3] = {point(0).x * 1000, point(1).x * 1000, point(2).x * 1000};
    drag().startFreehand(100, 20);
    ASSERT_EQ(test::takeMessage(drag().drawFreehand(false, 101, 20)), "");   // under 3 px: nothing yet
    EXPECT_NEAR(point(0).y, gainY(6), 1e-12);
    // As an example, a column at 500 px would lie at a height of 20 + 399 / 799 × 60 ≈ 49.96 px on
    // this line, giving y ≈ 0.5004.
    ASSERT_EQ(test::takeMessage(drag().drawFreehand(false, 900, 80)), "");
    // Bands 0 and 1 were crossed: the height of the line from (101, 20) to (900, 80) over their
    // columns. The pointer ends in band 2's column: the pointer's height.
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(point(i).y, 1.0 - (20.0 + (xs[i] - 101.0) / 799.0 * 60.0) / 100.0, 1e-12) << i;
    // The stroke ends at (900, 80), which is 80 px down, so y = 1 - 0.8 = 0.2.
    EXPECT_NEAR(point(2).y, 0.2, 1e-12);
    // The band that was off is on again, as its own step (named after its one changed parameter).
    EXPECT_EQ(value("ui.surface.group-main.ui-param-filter-mode", 1), 4.0);
    // Only the switching on of band 1 is submitted during the stroke. The heights wait for the
    // flush below.
    EXPECT_EQ(submittedSteps(), std::vector<std::string>({"type change"}));
    ASSERT_EQ(test::takeMessage(surface->flushPointChanges()), "");
    expectShown(0);
}

} // namespace
} // namespace tal

namespace tal {
namespace {

TEST_F(CControlSurfaceMouseTest, ADragOfOneBandIsOneStepSentAtTheReleaseAndNotifiedAfterTheHold) {
    // Pressing a band holds its x parameter at once, before any move.
    pressBand(0);
    EXPECT_TRUE(param("ui.surface.group-main.ui-param-x")->isHeld());
    for (int i = 0; i < 5; ++i)
        mouseMoveBy(10, 0);
    EXPECT_TRUE(changeLines().empty());   // moves only mark the points
    mouseRelease();
    // Five 10 px moves give 50 px, so the released x is 100 × 1000^0.05, sent in one step.
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-x", 0), 100.0 * std::pow(1000.0, 0.05), 1e-6);
    EXPECT_EQ(submittedSteps(), std::vector<std::string>({"Control point position change"}));
    // The notifications stay held until the unhold timer's tick, unhold-time (0.2 s) later.
    ASSERT_NE(surface->findChild(CString("unhold-timer")), nullptr);
    // The unhold timer's interval equals unhold-time, 0.2 s.
    EXPECT_EQ(surface->findChild(CString("unhold-timer"))->getDoubleAttr("interval"), 0.2);
    EXPECT_TRUE(param("ui.surface.group-main.ui-param-x")->isHeld());
    // Calling the tick handler directly releases the hold.
    ASSERT_EQ(test::takeMessage(surface->onUnholdTimer()), "");
    EXPECT_FALSE(param("ui.surface.group-main.ui-param-x")->isHeld());
}

TEST_F(CControlSurfaceMouseTest, ADragOfTwoSelectedBandsIsOneGroupStep) {
    surface->selection()->addPoint({0, 0}, true);
    surface->selection()->addPoint({0, 2}, true);
    // Pressing band 2 keeps both selected bands selected instead of selecting only band 2.
    pressBand(2);
    ASSERT_EQ(surface->selection()->selected.size(), 2u);
    mouseMoveBy(20, 0);
    mouseMoveBy(30, 0);
    mouseRelease();
    EXPECT_EQ(submittedSteps(), std::vector<std::string>({"Control points group position change"}));
    // Moves of 20 + 30 px are 0.05 in x for both bands, so each frequency grows by 1000^0.05.
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-x", 0), 100.0 * std::pow(1000.0, 0.05), 1e-6);
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-x", 2), 5000.0 * std::pow(1000.0, 0.05), 1e-6);
}

TEST_F(CControlSurfaceMouseTest, CtrlFreezesXAndCtrlWithAltFreezesY) {
    struct Case {
        int band;
        Keys keys;
        double dx, dy;   // the motion that reaches the band while the keys are held
    };
    // In each case the first 30 px right and 10 px up move freely (+0.03, +0.1). The second move
    // is made with the keys held: Ctrl keeps x still so band 2 gains 0.2 in y, and Ctrl with Alt
    // keeps y still so band 0 gains 0.04 in x.
    for (const Case c : {Case{2, {.ctrl = true}, 0.0, 0.2}, Case{0, {.ctrl = true, .alt = true}, 0.04, 0.0}}) {
        surface->selection()->clear(false);
        const double x = point(c.band).x, y = point(c.band).y;
        pressBand(c.band);
        mouseMoveBy(30, -10);
        mouseMoveBy(40, -20, c.keys);
        EXPECT_NEAR(point(c.band).x, x + 0.03 + c.dx, 1e-12) << c.keys.alt;
        EXPECT_NEAR(point(c.band).y, y + 0.1 + c.dy, 1e-12) << c.keys.alt;
        mouseRelease();
    }
}

TEST_F(CControlSurfaceMouseTest, TheWheelStepsTheHoveredBandsBandwidthAsOneStep) {
    const double wheel = settings()->mouseWheelPrecisionFactor, fine = settings()->shiftKeyPrecisionFactor;
    surface->mHoverPoint = {0, 2};
    const double before = point(2).bandwidth;
    CAttrMap args;
    // With Shift held, one wheel notch of delta 1 adds the wheel factor times the Shift precision
    // factor, clamped to 0 .. 1. The parameter gets four times the new bandwidth, in one step.
    event(args, 0, 0, {.shift = true});
    args.findOrAdd("delta")->value.setReal(1.0);
    ASSERT_EQ(test::takeMessage(surface->onMouseWheel(args)), "");
    EXPECT_NEAR(point(2).bandwidth, std::clamp(before + wheel * fine, 0.0, 1.0), 1e-12);
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-bw", 2), point(2).bandwidth * 4.0, 1e-9);
    EXPECT_EQ(submittedSteps().size(), 1u);
}

TEST_F(CControlSurfaceMouseTest, ADoubleClickSwitchesTheSelectedBandsInTheClickedBandsStateAtTheRelease) {
    // Bands 0 and 2 are on, band 1 is off: a double click on band 0 switches off 0 and 2 only.
    for (int band : {0, 1, 2})
        surface->selection()->addPoint({0, band}, true);
    pressBand(0, {.doubleClick = true});
    mouseRelease();
    EXPECT_EQ(value("ui.surface.group-main.ui-param-filter-mode", 0), 0.0);
    EXPECT_EQ(value("ui.surface.group-main.ui-param-filter-mode", 1), 0.0);
    EXPECT_EQ(value("ui.surface.group-main.ui-param-filter-mode", 2), 0.0);
    // Switching off stores each band's type in prev-filter-mode: 7 for band 0 and 1 for band 2.
    EXPECT_EQ(value("ui.surface.group-main.ui-param-prev-filter-mode", 0), 7.0);
    EXPECT_EQ(value("ui.surface.group-main.ui-param-prev-filter-mode", 2), 1.0);
    // All three bands change in one undo step.
    EXPECT_EQ(submittedSteps().size(), 1u);
}

TEST_F(CControlSurfaceMouseTest, ACtrlPressOnEmptySpaceSweepsATemporaryBandThatTheReleaseRemovesWithoutAStep) {
    setUpSweep();
    // is-sweeping-enabled turns the Ctrl press on empty space into a sweep.
    ASSERT_EQ(test::takeMessage(surface->setAttr(CString("is-sweeping-enabled"), CString("true"), false)), "");
    surface->mIsSnapAddBand = false;
    mousePress(500, 50, {.ctrl = true});
    const CControlPointRef band{0, 3};
    // The temporary band takes index 3, after the three existing bands.
    ASSERT_EQ(surface->sweep().sweepPoint(), band);
    const double x = point(3).x;
    mouseMoveBy(100, 0, {.ctrl = true});
    EXPECT_NEAR(point(3).x, x + 0.1, 1e-12);   // the sweep band follows the pointer
    mouseRelease({.ctrl = true});
    // After the release the count is back to 3, the x label shows its own title again, and no undo
    // step was made.
    EXPECT_EQ(value("ui.surface.group-main.ui-param-count", 0), 3.0);
    EXPECT_EQ(ui->findObject(CString("ui.label-x"))->getTextAttr("title"), CString("label-x"));
    EXPECT_TRUE(submittedSteps().empty());
    // The three real bands are still shown.
    for (int i = 0; i < 3; ++i)
        expectShown(i);
}

TEST_F(CControlSurfaceMouseTest, ExtraButtonsStepTheHoveredBandsTypeAndWrapAtTheListsEnds) {
    CObject* list = nullptr;
    ASSERT_EQ(test::takeMessage(ui->addChild(list, CString("ui:value-list-manual"), CString("types"), false)), "");
    ASSERT_EQ(test::takeMessage(list->init()), "");
    CStringList items;
    // The list holds the types 0 .. 13 in order, and the record steps types through it.
    for (int t = 0; t <= 13; ++t)
        items.add(CString(std::to_string(t).c_str()));
    ASSERT_EQ(test::takeMessage(dynamic_cast<CValueList*>(list)->setItems(items)), "");
    record().filterModeValueList = CString("ui.types");
    surface->mHoverPoint = {0, 2};
    struct Case {
        double type;
        int button;
        double expected;
    };
    // Button 1 steps up and button 2 steps down: 1 goes to 2 and 5 to 4, and at the ends 13 wraps
    // to 0 and 0 to 13.
    for (const Case c : {Case{1, 1, 2}, Case{5, 2, 4}, Case{13, 1, 0}, Case{0, 2, 13}}) {
        CUIParamValue type;
        type[0] = c.type;
        param("ui.surface.group-main.ui-param-filter-mode")->setPlainValue(2, -1, type);
        // Drains the traffic of the direct setting so that the one counted step is the button's.
        connector->take();
        CAttrMap args;
        args.findOrAdd("xbutton")->value.setInt(c.button);
        ASSERT_EQ(test::takeMessage(surface->onMouseXbuttonRelease(args)), "");
        EXPECT_EQ(value("ui.surface.group-main.ui-param-filter-mode", 2), c.expected) << c.type << " " << c.button;
        EXPECT_EQ(submittedSteps().size(), 1u) << c.type;
    }
}

TEST_F(CControlSurfaceMouseTest, ARubberBandSelectsTheBandsItCovers) {
    ASSERT_EQ(test::takeMessage(surface->setAttr(CString("is-selection-area-enabled"), CString("true"), false)), "");
    surface->mIsSnapAddBand = false;
    // From (200, 20) the pointer goes to (400, 50) and then (600, 90). The area covers bands 0 and
    // 1 only.
    mousePress(200, 20);
    mouseMoveBy(200, 30);
    mouseMoveBy(200, 40);
    mouseRelease();
    EXPECT_EQ(surface->selection()->selected, (std::vector<CControlPointRef>{{0, 0}, {0, 1}}));
    EXPECT_TRUE(changeLines().empty());
    EXPECT_TRUE(submittedSteps().empty());
}

TEST_F(CControlSurfaceMouseTest, CopyingAGroupCopiesEveryBandParameterAsOneStep) {
    // Group 2 must exist, so the client has to be an audio client with at least two groups.
    surface->mInterfaceClient.init(surface, client->getFullName(), CString(), surface, CString());
    auto* audio = dynamic_cast<CAudioInterfaceClient*>(client);
    ASSERT_NE(audio, nullptr);
    ASSERT_GE(audio->groupCount(), 2);
    // Zero, text that is not a number, empty text and a group beyond the count all send nothing.
    for (const char* text : {"0", "abc", "", "99"}) {   // no group: nothing
        CAttrMap args;
        args.findOrAdd("text")->value.setText(CString(text));
        ASSERT_EQ(test::takeMessage(surface->onCopyGroup(args)), "");
        EXPECT_TRUE(connector->take().empty()) << text;
    }
    CAttrMap args;
    args.findOrAdd("text")->value.setText(CString("2"));
    ASSERT_EQ(test::takeMessage(surface->onCopyGroup(args)), "");
    std::vector<std::string> lines = connector->take();
    std::size_t changes = 0, submits = 0;
    for (const std::string& line : lines) {
        // A line counts as a change when it starts with change-param and names g1, the group the
        // text 2 selects.
        changes += line.rfind("change-param", 0) == 0 && line.find(" g1 ") != std::string::npos;
        submits += line.rfind("submit-undo-data", 0) == 0;
    }
    // Count, frequency, gain, bandwidth, type and previous type, each sent to group 2 in one step.
    EXPECT_EQ(changes, 6u);
    EXPECT_EQ(submits, 1u);
}

TEST_F(CControlSurfaceMouseTest, AStillClickOnEmptySpaceWithNothingSelectedWritesZeroToTheResetBinding) {
    // A reset parameter with default 1 is added under the layer, and the record picks it up as
    // paramReset.
    bridgeWith("reset-bridge", *makeInfo("reset", 1, 0, 1, "1"));
    CObject* object = nullptr;
    ASSERT_EQ(test::takeMessage(CParamTestTree::build(object, ui->findObject(CString("ui.surface.group-main")),
                                                      "ui:ui-param", "ui-param-reset", {{"bridge", "ui.reset-bridge"}})),
              "");
    ASSERT_NE(record().paramReset, nullptr);
    ASSERT_EQ(test::takeMessage(surface->setAttr(CString("is-selection-area-enabled"), CString("true"), false)), "");
    surface->mIsSnapAddBand = false;
    struct Case {
        Keys keys;
        double dx, dy;
        double expected;
    };
    // Alt, or a rubber band drawn out in both directions, keeps the binding as it is.
    for (const Case c : {Case{{.alt = true}, 0, 0, 1.0}, Case{{}, 5, 5, 1.0}, Case{{}, 0, 0, 0.0}}) {
        // Each press is on empty space at (950, 95). In the rubber-band case the pointer moves 5
        // px up and left before the release. Only the plain still click writes 0.
        mousePress(950, 95, c.keys);
        if (c.dx != 0)
            mouseMoveBy(-c.dx, -c.dy, c.keys);
        mouseRelease(c.keys);
        EXPECT_EQ(plain(record().paramReset, 0), c.expected) << c.keys.alt << " " << c.dx;
        // None of the clicks selects anything.
        EXPECT_TRUE(surface->selection()->selected.empty());
    }
}

TEST_F(CControlSurfaceMouseTest, DuringADragParametersChangeOnlyAtUpdateTicksAndTheRelease) {
    // A timer-tag and 20 updates per second make attrUpdateFps create the update timer.
    for (const auto& [key, v] : {std::pair{"timer-tag", "core:object"}, {"update-fps", "20"}})
        ASSERT_EQ(test::takeMessage(surface->setAttr(CString(key), CString(v), false)), "");
    ASSERT_EQ(test::takeMessage(surface->attrUpdateFps()), "");
    CObject* timer = surface->updateTimer();
    ASSERT_NE(timer, nullptr);
    pressBand(0);
    // Two 10 px moves only mark the records.
    mouseMoveBy(10, 0);
    mouseMoveBy(10, 0);
    EXPECT_TRUE(changeLines().empty());
    // The tick sends both moves at once: 20 px, giving 100 × 1000^0.02 Hz.
    ASSERT_EQ(test::takeMessage(timer->fireEvent(CString("tick"), false)), "");
    EXPECT_FALSE(changeLines().empty());   // the tick sends the two moves at once
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-x", 0), 100.0 * std::pow(1000.0, 0.02), 1e-6);
    ASSERT_EQ(test::takeMessage(timer->fireEvent(CString("tick"), false)), "");
    EXPECT_TRUE(changeLines().empty());    // nothing new
    // A later 30 px move waits again, and the release sends the full 50 px.
    mouseMoveBy(30, 0);
    EXPECT_TRUE(changeLines().empty());
    mouseRelease();
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-x", 0), 100.0 * std::pow(1000.0, 0.05), 1e-6);
    EXPECT_EQ(submittedSteps(), std::vector<std::string>({"Control point position change"}));
    // Unbound at the release: a later tick sends nothing.
    ASSERT_EQ(test::takeMessage(timer->fireEvent(CString("tick"), false)), "");
    EXPECT_TRUE(connector->take().empty());
    // The unhold timer's tick delivers the held notifications once and goes.
    EXPECT_TRUE(param("ui.surface.group-main.ui-param-x")->isHeld());
    CObject* unhold = surface->findChild(CString("unhold-timer"));
    ASSERT_NE(unhold, nullptr);
    ASSERT_EQ(test::takeMessage(unhold->fireEvent(CString("tick"), false)), "");
    EXPECT_FALSE(param("ui.surface.group-main.ui-param-x")->isHeld());
}

} // namespace
} // namespace tal
