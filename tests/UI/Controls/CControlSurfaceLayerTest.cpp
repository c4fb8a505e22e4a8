/*
 * Tests how a control-surface layer is built from its band parameters and kept in step with them,
 * how edits are sent back, and how selection and the sweep behave. Values come from the audio side
 * through the fixture's `reply()` on a bridge and land in the layer record read by `record()`.
 * Edits leave as `change-param` lines that `connector->take()` collects, and as undo steps that
 * `submittedSteps()` names. The edit, selection and sweep fixtures build on one another: each
 * `SetUp` runs its base first, then binds more parameters or activates the selection.
 */
#include "UI/Controls/CControlSurfaceLayer.h"

#include "Core/CCreatorRegistry.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CValueList.h"
#include "Core/CStringList.h"
#include "Core/CAttrMap.h"
#include "UI/Controls/CControlSurfaceEvents.h"
#include "UI/Controls/ControlCreators.h"
#include "UI/Controls/SurfaceCreators.h"
#include "support/SurfaceTestTree.h"
#include "support/ParamTestTree.h"
#include "UI/Controls/SurfaceLayerTestTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tal {
namespace {

TEST_F(CControlSurfaceLayerTest, PointsAreBuiltFromTheBandParameters) {
    // The filter-mode value list is named with a leading dot; the expectation below shows it is
    // resolved against the layer's full name, `ui.surface.group-main`.
    makeLayer({{"min-max-x", "ui.freq"}, {"min-max-y", "ui.gain"}, {"is-editable", "true"}, {"is-vertical", "true"},
               {"filter-mode-value-list", ".filter-mode-values"}},
              true);
    ASSERT_EQ(surface->layerCount(), 1);
    EXPECT_EQ(record().name, CString("group-main"));
    EXPECT_EQ(record().filterModeValueList, CString("ui.surface.group-main.filter-mode-values"));
    EXPECT_TRUE(record().isEditable);
    EXPECT_TRUE(record().isVertical);
    ASSERT_EQ(record().pointCount, 3);
    // These are the three bands' starting frequencies, gains and types. `freqX` and `gainY` map
    // those values to the surface's 0..1 positions, so the check compares positions rather than
    // raw parameter values.
    const double freqs[] = {100, 1000, 5000};
    const double gains[] = {6, -9, 0};
    const int types[] = {7, 0, 1};
    for (int i = 0; i < 3; ++i) {
        const CControlPoint& p = *record().points[static_cast<std::size_t>(i)];
        EXPECT_NEAR(p.x, freqX(freqs[i]), 1e-9) << i;
        // Only `rawY` is compared, because `y` is clamped to the display. A gain beyond the
        // display still has its true position in `rawY`, as the gain-30 case further down shows.
        EXPECT_NEAR(p.rawY, gainY(gains[i]), 1e-9) << i;
        EXPECT_EQ(p.bandType, types[i]) << i;
    }
    // Gain 6 dB of a -30 .. 30 parameter on a display of -18 .. 18.
    EXPECT_NEAR(record().points[1]->bandwidth, 0.5, 1e-12);
}

TEST_F(CControlSurfaceLayerTest, CountAndValueChangesFromTheAudioSideReachThePoints) {
    makeLayer({{"min-max-x", "ui.freq"}, {"min-max-y", "ui.gain"}, {"is-editable", "true"}}, true);
    ASSERT_EQ(record().pointCount, 3);
    // Growing the count to 5 exposes elements 3 and 4, which already hold 200 Hz and 300 Hz, with
    // type 2 for band 4. The new points pick those values up without any per-element reply.
    reply(countBridge, 0, 5);
    ASSERT_EQ(record().pointCount, 5);
    EXPECT_NEAR(record().points[3]->x, freqX(200), 1e-9);
    EXPECT_NEAR(record().points[4]->x, freqX(300), 1e-9);
    EXPECT_EQ(record().points[4]->bandType, 2);
    reply(typeBridge, 4, 9);
    EXPECT_EQ(record().points[4]->bandType, 9);

    // A single element's reply moves only that point; the other bands keep their positions.
    reply(freqBridge, 1, 2000);
    EXPECT_NEAR(record().points[1]->x, freqX(2000), 1e-9);
    reply(gainBridge, 2, 30);  // beyond the display: raw above 1, shown at the top
    EXPECT_NEAR(record().points[2]->rawY, gainY(30), 1e-9);
    EXPECT_EQ(record().points[2]->y, 1.0);

    // Shrinking the count lowers `pointCount` but leaves the five point records allocated. Any
    // code that walks the points must stop at `pointCount`, not at `points.size()`.
    reply(countBridge, 0, 2);
    EXPECT_EQ(record().pointCount, 2);
    EXPECT_NEAR(record().points[1]->x, freqX(2000), 1e-9);  // kept
    EXPECT_EQ(record().points.size(), 5u);                   // the surplus records stay
}

// Covers layers without band parameters, whose points come from `point-count` alone. A balanced
// layer spreads n points evenly over 0..1 along x when vertical and along y otherwise. One
// balanced point sits at 0.5, one unbalanced point sits at 0, and a count of 0 gives no points.
TEST_F(CControlSurfaceLayerTest, BalancedLayersSpreadTheirCountedPoints) {
    struct Case {
        const char* count;
        const char* isBalanced;
        const char* isVertical;
        std::vector<double> x, y;
    };
    const Case cases[] = {
        {"3", "true", "true", {0, 0.5, 1}, {0, 0, 0}},
        {"3", "true", "false", {0, 0, 0}, {0, 0.5, 1}},
        {"1", "true", "true", {0.5}, {0}},
        {"1", "false", "true", {0}, {0}},
        {"0", "true", "true", {}, {}},
    };
    for (const Case& c : cases) {
        CControlSurfaceLayer* layer =
            makeLayer({{"point-count", c.count}, {"is-balanced", c.isBalanced}, {"is-vertical", c.isVertical},
                       {"base-point-num", "A"}, {"kind", "anchor"}},
                      false);
        CLayerRecord& r = *surface->layer(layer->layerIndex());
        ASSERT_EQ(r.pointCount, static_cast<std::int32_t>(c.x.size())) << c.count;
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            // The label base is taken from `base-point-num` ("A"), and the kind "anchor" is stored
            // as 3 on every point.
            EXPECT_EQ(r.points[i]->x, c.x[i]) << c.count << c.isBalanced << c.isVertical << i;
            EXPECT_EQ(r.points[i]->y, c.y[i]) << c.count << c.isBalanced << c.isVertical << i;
            EXPECT_EQ(r.points[i]->labelBase, 'A');
            EXPECT_EQ(r.points[i]->kind, 3);
        }
        // Each case builds a fresh layer, so it is released before the next case adds another.
        layer->release();
    }
}

TEST_F(CControlSurfaceLayerTest, ToggleBandSwitchesOffKeepingTheTypeAndBackOn) {
    makeLayer({{"min-max-x", "ui.freq"}, {"min-max-y", "ui.gain"}, {"is-editable", "true"}}, true);
    // Every range in this list maps to type 1. A band with no earlier type, such as the 200 Hz
    // band, therefore comes back as type 1 when it is switched on.
    CControlSurfaceBase::parseAddBandAutoTypes(CString("0,100,1, 100,7000,1,  7000,96000,1"),
                                               surface->mAddBandAutoTypes);
    CLayerRecord& r = record();
    surface->mHoverPoint = {0, 0};
    bool gluedOn = true;
    // Band 0 is on with type 7, so a call with the second flag set leaves it alone. The call still
    // clears `gluedOn`.
    ASSERT_EQ(test::takeMessage(surface->toggleBand({0, 0}, true, true, gluedOn)), "");  // on: only-on does nothing
    EXPECT_EQ(plain(r.paramFilterMode, 0), 7.0);
    EXPECT_FALSE(gluedOn);

    // Switching off stores the current type 7 in the previous-mode parameter and writes 0.
    // Switching again restores 7 from that stored value.
    ASSERT_EQ(test::takeMessage(surface->toggleBand({0, 0}, false, true, gluedOn)), "");
    EXPECT_EQ(plain(r.paramFilterMode, 0), 0.0);
    EXPECT_EQ(plain(r.paramPrevFilterMode, 0), 7.0);
    ASSERT_EQ(test::takeMessage(surface->toggleBand({0, 0}, false, true, gluedOn)), "");
    EXPECT_EQ(plain(r.paramFilterMode, 0), 7.0);
    EXPECT_EQ(surface->getIntAttr("current-graph-point"), 0);

    // Band 1 was switched off with type 4 before; band 3 (200 Hz) never had a type.
    ASSERT_EQ(test::takeMessage(surface->toggleBand({0, 1}, false, true, gluedOn)), "");
    EXPECT_EQ(plain(r.paramFilterMode, 1), 4.0);
    // The count grows to 5 so that band 3 exists. Its element has never been switched off, so its
    // type comes from the auto-type list instead.
    reply(countBridge, 0, 5);
    ASSERT_EQ(test::takeMessage(surface->toggleBand({0, 3}, false, true, gluedOn)), "");
    EXPECT_EQ(plain(r.paramFilterMode, 3), 1.0);
    // Without an auto-type list, switching off and on again restores the type kept in the
    // previous-mode parameter, here the 1 set just before.
    surface->mAddBandAutoTypes.clear();
    ASSERT_EQ(test::takeMessage(surface->toggleBand({0, 3}, false, true, gluedOn)), "");
    ASSERT_EQ(test::takeMessage(surface->toggleBand({0, 3}, false, true, gluedOn)), "");
    EXPECT_EQ(plain(r.paramFilterMode, 3), 1.0);  // the previous type now
}

TEST_F(CControlSurfaceLayerTest, CurrentGraphPointFollowsTheHoveredBandWhileItIsOn) {
    makeLayer({{"min-max-x", "ui.freq"}, {"min-max-y", "ui.gain"}, {"is-editable", "true"}}, true);
    ASSERT_EQ(test::takeMessage(surface->activateSelection()), "");
    // Band 2 becomes the current band. `curpos-band-sel` reports its index, which is the fallback
    // used when nothing is hovered.
    ASSERT_EQ(test::takeMessage(surface->selection()->setCurrentPoint({0, 2}, true)), "");
    EXPECT_EQ(surface->getIntAttr("curpos-band-sel"), 2);
    struct Case {
        CControlPointRef hover;
        bool force;
        std::int32_t expected;
    };
    const Case cases[] = {
        {{0, 0}, false, 0},   // hovered, on
        {{-1, -1}, false, 2}, // the current band
        {{0, 1}, false, -1},  // hovered but off
        {{0, 1}, true, 1},
        {{0, 7}, true, -1},   // beyond the bands
    };
    for (const Case& c : cases) {
        surface->mHoverPoint = c.hover;
        ASSERT_EQ(test::takeMessage(surface->updateCurrentGraphPoint(c.force)), "");
        EXPECT_EQ(surface->getIntAttr("current-graph-point"), c.expected) << c.hover.point << c.force;
    }
}


TEST_F(CControlSurfaceEditTest, AddingABandWritesItsValuesThenTheCountAsOneStep) {
    // The layer is emptied first, so the new band takes slot 0 and the count goes from 0 to 1 in
    // the same step as the band's values.
    reply(countBridge, 0, 0);
    ASSERT_EQ(record().pointCount, 0);
    // The y argument runs from the top. 50 lands on 0 dB, the middle of the -18..18 display, and
    // 25 lands on 18 - 0.25 × 36 = 9 dB.
    ASSERT_EQ(test::takeMessage(surface->addPoint(0, false, -1, freqX(1000) * 1000, 50)), "");
    EXPECT_EQ(submittedSteps(), std::vector<std::string>({"Control point add"}));
    EXPECT_EQ(value("ui.surface.group-main.ui-param-count", 0), 1.0);
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-x", 0), 1000.0, 1e-6);
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-y", 0), 0.0, 1e-9);
    // An added band gets type 1 and a bandwidth of 2.5 when there is no other band to snap to.
    EXPECT_EQ(value("ui.surface.group-main.ui-param-filter-mode", 0), 1.0);
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-bw", 0), 2.5, 1e-12);
    EXPECT_EQ(surface->lastAddedPoint(), (CControlPointRef{0, 0}));
    ASSERT_EQ(record().pointCount, 1);
    expectShown(0);

    // The next band snaps its bandwidth to the first: 500 Hz is one octave below.
    ASSERT_EQ(test::takeMessage(surface->addPoint(0, false, -1, freqX(500) * 1000, 25)), "");
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-bw", 1), 1.0, 1e-9);
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-y", 1), 9.0, 1e-9);  // a quarter down from the top
    EXPECT_EQ(value("ui.surface.group-main.ui-param-count", 0), 2.0);
    ASSERT_EQ(record().pointCount, 2);
    expectShown(1);
}

TEST_F(CControlSurfaceEditTest, AFullLayerTakesNoBand) {
    // With the count at 32 the layer is full. `addPoint` returns no error but sends no
    // `change-param` line and records no added point.
    reply(countBridge, 0, 32);
    connector->take();
    const double before = value("ui.surface.group-main.ui-param-x", 31);
    ASSERT_EQ(test::takeMessage(surface->addPoint(0, false, -1, 500, 50)), "");
    EXPECT_TRUE(surface->lastAddedPoint().isNone());
    for (const std::string& line : connector->take())
        EXPECT_EQ(line.rfind("change-param", 0), std::string::npos) << line;
    EXPECT_EQ(value("ui.surface.group-main.ui-param-count", 0), 32.0);
    EXPECT_EQ(value("ui.surface.group-main.ui-param-x", 31), before);
}

TEST_F(CControlSurfaceEditTest, RemovingABandMovesTheLastIntoItsSlot) {
    reply(countBridge, 0, 4);
    // Bands: 100, 1000, 5000, 200 Hz of types 7, 0, 1, 0.
    ASSERT_EQ(test::takeMessage(surface->removePoint({0, 1}, false, -1, true, nullptr)), "");
    EXPECT_EQ(submittedSteps(), std::vector<std::string>({"Control point remove"}));
    EXPECT_EQ(value("ui.surface.group-main.ui-param-count", 0), 3.0);
    // Slot 1 now holds band 3's values: 200 Hz and a gain of 3 dB.
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-x", 1), 200.0, 1e-6);
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-y", 1), 3.0, 1e-9);
    ASSERT_EQ(record().pointCount, 3);
    for (int i = 0; i < 3; ++i)
        expectShown(i);

    // The last band, then several as one step: 2 and 0 with the commit on the last call.
    ASSERT_EQ(test::takeMessage(surface->removePoint({0, 2}, false, -1, false, nullptr)), "");
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-x", 1), 200.0, 1e-6);
    // Removing band 0 then moves the last band, the 200 Hz one in slot 1, into slot 0, leaving one
    // band. The earlier uncommitted removal and this committed one are submitted together as a
    // single step.
    ASSERT_EQ(test::takeMessage(surface->removePoint({0, 0}, false, -1, true, nullptr)), "");
    EXPECT_EQ(submittedSteps(), std::vector<std::string>({"Control point remove"}));
    EXPECT_EQ(value("ui.surface.group-main.ui-param-count", 0), 1.0);
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-x", 0), 200.0, 1e-6);
}

TEST_F(CControlSurfaceEditTest, RemovingABandTheGroupDoesNotHaveChangesNothing) {
    const double x0 = value("ui.surface.group-main.ui-param-x", 0);
    // With a count of 0 or 2 there is no band 2, so the removal is a quiet no-op rather than an
    // error.
    for (int count : {0, 2}) {
        reply(countBridge, 0, count);
        connector->take();
        ASSERT_EQ(test::takeMessage(surface->removePoint({0, 2}, false, -1, true, nullptr)), "");
        for (const std::string& line : connector->take())
            EXPECT_EQ(line.rfind("change-param", 0), std::string::npos) << count << ": " << line;
        EXPECT_EQ(value("ui.surface.group-main.ui-param-count", 0), count);
        EXPECT_EQ(value("ui.surface.group-main.ui-param-x", 0), x0);
    }
}

TEST_F(CControlSurfaceEditTest, QueuedMovesAndMarkedPointsAreSentClampedToTheRange) {
    // Moves are offsets in 0..1 surface units. An x offset of -5 pushes band 0 below the range,
    // and it is sent as the 20 Hz minimum.
    surface->queueMove({0, 0}, -5.0, 0.0, true, false);
    // Two moves queued for the same band add up: x rises by 0.25 + 0.25 = 0.5, and the y offset of
    // 3 clamps the gain to the 30 dB top.
    surface->queueMove({0, 2}, 0.25, 3.0, true, true);
    surface->queueMove({0, 2}, 0.25, 0.0, true, true);  // adds to the first move
    surface->queueMove({0, 9}, 0.25, 0.0, true, true);  // no such band
    const double x2 = freqX(5000);
    ASSERT_EQ(test::takeMessage(surface->flushPointChanges()), "");
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-x", 0), 20.0, 1e-9);
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-x", 2), 20000.0, 1e-6);  // 0.77 + 0.5 -> 1
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-y", 2), 30.0, 1e-9);
    EXPECT_GT(x2 + 0.5, 1.0);

    CControlPoint& p = *record().points[1];
    // A marked point is sent from its raw position, converted back into parameter values (3000 Hz,
    // -6 dB).
    p.rawX = freqX(3000);
    p.rawY = gainY(-6);
    surface->markPointChanged({0, 1});
    ASSERT_EQ(test::takeMessage(surface->flushPointChanges()), "");
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-x", 1), 3000.0, 1e-6);
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-y", 1), -6.0, 1e-9);
}

TEST_F(CControlSurfaceEditTest, QueuedMovesWaitForTheUpdateTimerTick) {
    const double before = value("ui.surface.group-main.ui-param-x", 1);
    // The second, zero move is merged into the pending one, so a single send carries the full 1000
    // Hz to 2000 Hz change.
    surface->queueMove({0, 1}, freqX(2000) - freqX(1000), 0.0, true, false);
    surface->queueMove({0, 1}, 0.0, 0.0, true, false);
    EXPECT_EQ(value("ui.surface.group-main.ui-param-x", 1), before);
    EXPECT_TRUE(connector->take().empty());
    // Queued moves are sent only when the update timer fires.
    ASSERT_EQ(test::takeMessage(surface->onUpdateTimer()), "");
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-x", 1), 2000.0, 1e-6);
    EXPECT_FALSE(connector->take().empty());
    // Nothing pending: a further tick sends nothing.
    ASSERT_EQ(test::takeMessage(surface->onUpdateTimer()), "");
    EXPECT_TRUE(connector->take().empty());
}

TEST_F(CControlSurfaceEditTest, ResetIsOneUndoStepNamedAfterItsTitle) {
    // Without an interface client nothing is reset.
    CAttrMap args;
    ASSERT_EQ(test::takeMessage(surface->onReset(args)), "");
    EXPECT_TRUE(connector->take().empty());
    // `init` gives the surface an interface client, which `onReset` needs before it does anything.
    surface->mInterfaceClient.init(surface, client->getFullName(), CString(), surface, CString());
    ASSERT_EQ(test::takeMessage(surface->onReset(args)), "");
    // One undo record made with the step's name, every band parameter reset into it, one submit.
    std::size_t creates = 0, resets = 0, submits = 0;
    for (const std::string& line : connector->take()) {
        if (line.rfind("create-undo-data ", 0) == 0) {
            ++creates;
            EXPECT_NE(line.find("'Control surface reset'"), std::string::npos) << line;
        }
        resets += line.rfind("reset-param ", 0) == 0;
        submits += line.rfind("submit-undo-data ", 0) == 0;
    }
    EXPECT_EQ(creates, 1u);
    EXPECT_GT(resets, 5u);
    EXPECT_EQ(submits, 1u);

    // With a title and a group, the step is named "title (group display name) reset". Only the
    // prefix and suffix are checked, because the group's display name comes from the base fixture.
    args.findOrAdd("title")->value.setText(CString("Low end"));
    args.findOrAdd("group")->value.setInt(0);
    ASSERT_EQ(test::takeMessage(surface->onReset(args)), "");
    // The title, the group's display name and " reset".
    std::vector<std::string> names;
    for (const std::string& line : connector->take())
        if (line.rfind("create-undo-data ", 0) == 0)
            names.push_back(line.substr(line.find('\'') + 1, line.rfind('\'') - line.find('\'') - 1));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("Low end (", 0), 0u) << names[0];
    EXPECT_EQ(names[0].substr(names[0].size() - 7), ") reset") << names[0];
}

// The selection of the editing fixture's three bands, with the selection parameter bound.
class CControlSurfaceSelectionTest : public CControlSurfaceEditTest {
protected:
    void SetUp() override {
        CControlSurfaceEditTest::SetUp();
        // The selection parameter runs from 0 to 32. As the checks below show, it holds the
        // selected band's index plus one, and 0 means nothing is selected.
        bridgeWith("sel-bridge", *makeInfo("sel", 1, 0, 32, "0"));
        CObject* object = nullptr;
        ASSERT_EQ(test::takeMessage(CParamTestTree::build(object, ui->findObject(CString("ui.surface.group-main")),
                                                          "ui:ui-param", "ui-param-sel", {{"bridge", "ui.sel-bridge"}})),
                  "");
        sel = dynamic_cast<CUIParam*>(object);
        // Building the parameter under the layer is enough to bind it as the record's selection
        // parameter.
        ASSERT_EQ(record().paramSel, sel);
        ASSERT_EQ(test::takeMessage(surface->activateSelection()), "");
        selection = surface->selection();
        // Drawn left to right: band 2, band 0 and band 1 at the same whole pixel, band 0 first.
        surface->mPointDisplay = {CPointDisplay::at(300.4, 50, 0, 0, 290, 40, 20, 20),
                                  CPointDisplay::at(300.9, 60, 0, 1, 290, 50, 20, 20),
                                  CPointDisplay::at(100, 50, 0, 2, 90, 40, 20, 20)};
    }
    double selValue() { return plain(sel, 0); }

    CUIParam* sel = nullptr;
    CControlSurfaceSelection* selection = nullptr;
};

TEST_F(CControlSurfaceSelectionTest, NeighboursFollowTheScreenOrderAndWrapAround) {
    selection->selectNeighbour(1);  // no current point: point 0 of the current layer
    EXPECT_EQ(selection->selected, std::vector<CControlPointRef>({{0, 0}}));
    EXPECT_EQ(selValue(), 1.0);
    struct Case {
        CControlPointRef current;
        std::int32_t step;
        double sel;
    };
    const Case cases[] = {
        {{0, 2}, 1, 1.0},   // 2 -> 0
        {{0, 0}, 1, 2.0},   // 0 -> 1 (same pixel, list order)
        {{0, 1}, 1, 3.0},   // wraps to the leftmost
        {{0, 2}, -1, 2.0},  // wraps to the rightmost
    };
    for (const Case& c : cases) {
        surface->mCurrentPoint = c.current;
        selection->selectNeighbour(c.step);
        EXPECT_EQ(selValue(), c.sel) << c.current.point << " " << c.step;
        EXPECT_EQ(selection->selected.size(), 1u);
    }
    // The selection parameter's echo makes the named point current at the next draw.
    reply(countBridge, 0, 3);
    // An echo of 3.0 from the audio side names band 2, which becomes the pending current point. It
    // is applied later rather than at once.
    sel->setPlainValue(0, -1, CUIParamValue{});
    connector->replyParamUpdate(sel->bridge()->listenHandle(), floatChange(0, 0, {3.0}));
    EXPECT_EQ(surface->mPendingCurrentPoint, (CControlPointRef{0, 2}));
    // The readouts (the current band's place, which shows its panel, and colour) follow the band
    // made current, also when nothing else moves.
    surface->mAreReadoutsDirty = false;
    // Applying the pending point makes it current, clears the pending reference and marks the
    // readouts dirty. The dirty flag was cleared first, so the check proves that this call set it.
    selection->applyPendingCurrent();
    EXPECT_EQ(surface->mCurrentPoint, (CControlPointRef{0, 2}));
    EXPECT_TRUE(surface->mPendingCurrentPoint.isNone());
    EXPECT_TRUE(surface->mAreReadoutsDirty);
}

TEST_F(CControlSurfaceSelectionTest, NeighboursOfNothingSelectNothing) {
    // With nothing displayed there is no screen order, so stepping from a current point selects
    // nothing.
    surface->mPointDisplay.clear();
    surface->mCurrentPoint = {0, 1};
    selection->selectNeighbour(1);
    EXPECT_TRUE(selection->selected.empty());
    reply(countBridge, 0, 0);
    surface->mCurrentPoint = {};
    connector->take();
    selection->selectNeighbour(-1);
    EXPECT_TRUE(selection->selected.empty());
    // With no current point and no bands, nothing is written to the selection parameter.
    EXPECT_TRUE(connector->take().empty());  // no band 1 named for a layer without bands
}

TEST_F(CControlSurfaceSelectionTest, ClicksSelectAndToggleTheCurrentPointOff) {
    // The click at (100, 50) hits band 2's drawn position. It is recorded both as selected and as
    // explicitly chosen, and the parameter reads 3.
    ASSERT_EQ(test::takeMessage(selection->clickSelect(true, true, false, 100, 50)), "");
    EXPECT_EQ(selection->selected, std::vector<CControlPointRef>({{0, 2}}));
    EXPECT_EQ(selection->explicitPoints, std::vector<CControlPointRef>({{0, 2}}));
    EXPECT_EQ(selValue(), 3.0);
    surface->mCurrentPoint = {0, 2};
    // Clicking the current point again deselects it, and the parameter falls back to 0.
    ASSERT_EQ(test::takeMessage(selection->clickSelect(true, true, false, 100, 50)), "");
    EXPECT_TRUE(selection->selected.empty());
    EXPECT_EQ(selValue(), 0.0);
    // A click far from every point selects nothing.
    ASSERT_EQ(test::takeMessage(selection->clickSelect(false, true, false, 500, 500)), "");
    EXPECT_TRUE(selection->selected.empty());
}

TEST_F(CControlSurfaceSelectionTest, PointsOfLayersOutOfPlayNeverEnterTheSelection) {
    // With no selection, every band counts as selected, so edits apply to all bands.
    EXPECT_TRUE(selection->isPointSelected(record().paramY, 1));  // nothing selected: every band active
    // Each of these flags on its own keeps the layer's points out of the selection.
    for (bool CLayerRecord::*flag : {&CLayerRecord::isInactive, &CLayerRecord::isFreeformOn,
                                     &CLayerRecord::arePointsHidden}) {
        record().*flag = true;
        selection->addPoint({0, 1}, true);
        EXPECT_TRUE(selection->selected.empty());
        record().*flag = false;
    }
    selection->addPoint({0, 7}, true);  // beyond the bands
    EXPECT_TRUE(selection->selected.empty());
    selection->addPoint({0, 1}, true);
    EXPECT_TRUE(selection->isPointSelected(record().paramY, 1));
    EXPECT_FALSE(selection->isPointSelected(record().paramY, 0));
    // The query is made per parameter: the selected band read through its bandwidth parameter does
    // not count as selected.
    EXPECT_FALSE(selection->isPointSelected(record().paramBw, 1));
    EXPECT_TRUE(surface->isPointSelected(record().paramY, 1));
}

// The band-type popup's list: an empty item and one manual item ("Remove") before the band types,
// so item 2 + t picks type t, item 0 removes and item 1 (the separator's place) does nothing.
TEST_F(CControlSurfaceSelectionTest, PopupResultsSetTypesOrRemoveTheFirstSelectedBand) {
    CObject* list = nullptr;
    ASSERT_EQ(test::takeMessage(ui->addChild(list, CString("ui:value-list-manual"), CString("filter-mode-values"), false)),
              "");
    for (const auto& [key, value] : {std::pair{"add-empty-value", "true"}, {"is-add-manual-items", "true"}})
        ASSERT_EQ(test::takeMessage(list->setAttr(CString(key), CString(value), false)), "");
    ASSERT_EQ(test::takeMessage(list->init()), "");
    ASSERT_EQ(test::takeMessage(list->createChilds()), "");
    CObject* paragraph = nullptr;
    ASSERT_EQ(test::takeMessage(list->addChild(paragraph, CString("ui:textview-p"), CString("p0"), false)), "");
    ASSERT_EQ(test::takeMessage(paragraph->setAttr(CString("content"), CString("Remove"), true)), "");
    ASSERT_EQ(test::takeMessage(list->initChilds()), "");
    // The empty item plus the "Remove" paragraph give two fixed items before the band types.
    ASSERT_EQ(dynamic_cast<CValueList*>(list)->fixedItemCount(), 2);
    record().filterModeValueList = list->getFullName();
    selection->addPoint({0, 0}, true);
    selection->addPoint({0, 2}, true);
    connector->take();

    CAttrMap args;
    // Item 6 is type 4. Each selected band (0 and 2) gets it in its own undo step, and the
    // unselected band 1 keeps type 0.
    args.findOrAdd("index")->value.setInt(2 + 4);
    ASSERT_EQ(test::takeMessage(surface->onPopupResult(args)), "");
    EXPECT_EQ(value("ui.surface.group-main.ui-param-filter-mode", 0), 4.0);
    EXPECT_EQ(value("ui.surface.group-main.ui-param-filter-mode", 1), 0.0);   // not selected
    EXPECT_EQ(value("ui.surface.group-main.ui-param-filter-mode", 2), 4.0);
    EXPECT_EQ(submittedSteps().size(), 2u);   // one step per band

    args.findOrAdd("index")->value.setInt(1);   // the separator's place: nothing
    ASSERT_EQ(test::takeMessage(surface->onPopupResult(args)), "");
    EXPECT_TRUE(submittedSteps().empty());

    selection->addPoint({0, 0}, true);
    selection->addPoint({0, 2}, true);
    // Removal acts only on the first selected band, and it is a single step that drops the count
    // from 3 to 2.
    args.findOrAdd("index")->value.setInt(0);   // remove: the first selected band only
    ASSERT_EQ(test::takeMessage(surface->onPopupResult(args)), "");
    EXPECT_EQ(submittedSteps(), (std::vector<std::string>{"Control point remove"}));
    EXPECT_EQ(value("ui.surface.group-main.ui-param-count", 0), 2.0);
}

// A sweep over the editing fixture: bandpass (13) temporary bands in the groups of "ui.groups",
// unit labels "ui.label-x" and "ui.label-y".
class CControlSurfaceSweepTest : public CControlSurfaceEditTest {
protected:
    void SetUp() override {
        CControlSurfaceEditTest::SetUp();
        setUpSweep();
        ASSERT_EQ(test::takeMessage(surface->activateSelection()), "");
    }
    std::string title(const char* name) {
        return ui->findObject(CString(name))->getTextAttr("title").narrowed().chars8();
    }
};

TEST_F(CControlSurfaceSweepTest, ATemporaryBandpassFollowsAndLeavesNoTrace) {
    CControlSurfaceSweep& sweep = surface->sweep();
    // Starting a sweep adds a temporary band at the next free slot (3) of each routed group. It is
    // bandpass type 13 with bandwidth 0.5 and is selected. The unit labels' titles switch to Hz
    // and dB.
    ASSERT_EQ(test::takeMessage(sweep.start(250, 50)), "");
    EXPECT_EQ(sweep.groups(), (std::vector<std::int32_t>{0}));
    ASSERT_EQ(sweep.addedPoints().size(), 1u);
    const CControlPointRef band{0, 3};
    EXPECT_EQ(sweep.sweepPoint(), band);
    EXPECT_EQ(value("ui.surface.group-main.ui-param-count", 0), 4.0);
    EXPECT_EQ(value("ui.surface.group-main.ui-param-filter-mode", 3), 13.0);
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-bw", 3), 0.5, 1e-9);
    EXPECT_TRUE(surface->selection()->isPointSelected(band));
    EXPECT_EQ(title("ui.label-x"), "Hz");
    EXPECT_EQ(title("ui.label-y"), "dB");
    // The user widens the sweep band, then releases.
    CUIParamValue bw;
    bw[0] = 1.5;
    param("ui.surface.group-main.ui-param-bw")->setPlainValue(3, -1, bw);
    // Stopping removes the temporary band, puts the titles back and records no undo step. It keeps
    // the bandwidth the band had at release, 1.5 here.
    ASSERT_EQ(test::takeMessage(sweep.stop()), "");
    EXPECT_EQ(value("ui.surface.group-main.ui-param-count", 0), 3.0);
    EXPECT_EQ(title("ui.label-x"), "label-x");
    EXPECT_EQ(title("ui.label-y"), "label-y");
    EXPECT_TRUE(submittedSteps().empty());
    EXPECT_DOUBLE_EQ(sweep.lastBandwidth(), 1.5);
    // The next sweep starts with that width.
    ASSERT_EQ(test::takeMessage(sweep.start(700, 50)), "");
    EXPECT_NEAR(value("ui.surface.group-main.ui-param-bw", 3), 1.5, 1e-9);
    ASSERT_EQ(test::takeMessage(sweep.stop()), "");
    EXPECT_TRUE(submittedSteps().empty());
}

// A point's number is its layer's label base ('1') plus its index, for the points below
// max-point-number-shown while the layer's group is below max-point-number-shown-groups; the sweep's
// temporary band and references outside the points have none.
TEST_F(CControlSurfaceSweepTest, PointNumbersLeaveOutTheTemporaryBand) {
    struct Row {
        std::int32_t shown, groups;
        std::vector<std::string> labels;   // points 0 to 3 while the sweep band is point 3
    };
    CControlSurfaceSweep& sweep = surface->sweep();
    ASSERT_EQ(test::takeMessage(sweep.start(250, 50)), "");
    ASSERT_EQ(sweep.sweepPoint(), (CControlPointRef{0, 3}));
    // Each row gives the maximum numbered point, the number of groups that get numbers, and the
    // expected labels. With 2 shown, only points 0 and 1 get numbers. With 0 groups or 0 shown, no
    // point does.
    for (const Row& r : {Row{8, 1, {"1", "2", "3", ""}}, Row{2, 1, {"1", "2", "", ""}}, Row{8, 0, {"", "", "", ""}},
                         Row{0, 1, {"", "", "", ""}}}) {
        SCOPED_TRACE(std::to_string(r.shown) + " shown in " + std::to_string(r.groups) + " groups");
        surface->mMaxPointNumberShown = r.shown;
        surface->mMaxPointNumberShownGroups = r.groups;
        std::vector<std::string> labels;
        for (std::int32_t p = 0; p < 4; ++p)
            labels.push_back(textOf(surface->getPointLabel({0, p})));
        EXPECT_EQ(labels, r.labels);
        EXPECT_EQ(textOf(surface->getPointLabel({0, 4})), "");
        EXPECT_EQ(textOf(surface->getPointLabel({1, 0})), "");
    }
    ASSERT_EQ(test::takeMessage(sweep.stop()), "");
}

TEST_F(CControlSurfaceSweepTest, AFullGroupLosesNoBand) {
    reply(countBridge, 0, 32);
    const double before = value("ui.surface.group-main.ui-param-x", 31);
    CControlSurfaceSweep& sweep = surface->sweep();
    // With the group full, no temporary band is added, but the unit titles still switch and are
    // restored on stop.
    ASSERT_EQ(test::takeMessage(sweep.start(250, 50)), "");
    EXPECT_TRUE(sweep.addedPoints().empty());
    EXPECT_EQ(title("ui.label-x"), "Hz");
    ASSERT_EQ(test::takeMessage(sweep.stop()), "");
    EXPECT_EQ(value("ui.surface.group-main.ui-param-count", 0), 32.0);
    EXPECT_EQ(value("ui.surface.group-main.ui-param-x", 31), before);
    EXPECT_EQ(title("ui.label-x"), "label-x");
}

// An editor without unit labels sweeps all the same; a label that is named but missing stops the
// start with its error, and the release still takes the temporary band away.
TEST_F(CControlSurfaceSweepTest, UnitLabelsAreOptionalButANamedOneMustExist) {
    CControlSurfaceSweep& sweep = surface->sweep();
    for (const char* labels : {"", "ui.missing"}) {
        SCOPED_TRACE(labels);
        for (const char* name : {"label-units-x", "label-units-y"})
            ASSERT_EQ(test::takeMessage(surface->setAttr(CString(name), CString(labels), false)), "");
        const std::string error = test::takeMessage(sweep.start(250, 50));
        // Only an empty label name starts cleanly. A named label that does not exist makes both
        // start and stop return its error, while the band is still added and then removed.
        EXPECT_EQ(error.empty(), *labels == 0) << error;
        EXPECT_EQ(sweep.addedPoints().size(), 1u);
        EXPECT_EQ(value("ui.surface.group-main.ui-param-count", 0), 4.0);
        EXPECT_EQ(value("ui.surface.group-main.ui-param-filter-mode", 3), 13.0);
        EXPECT_EQ(test::takeMessage(sweep.stop()).empty(), *labels == 0);
        EXPECT_EQ(value("ui.surface.group-main.ui-param-count", 0), 3.0);
        EXPECT_TRUE(submittedSteps().empty());
    }
}

TEST_F(CControlSurfaceSweepTest, WithoutRoutedGroupsTheTitlesStillComeBack) {
    // The groups source names no existing object, so the sweep has no groups and adds no band. The
    // unit titles are still switched and restored.
    ASSERT_EQ(test::takeMessage(surface->setAttr(CString("temp-point-audio-groups"), CString("ui.nothing"), false)), "");
    CControlSurfaceSweep& sweep = surface->sweep();
    ASSERT_EQ(test::takeMessage(sweep.start(250, 50)), "");
    EXPECT_TRUE(sweep.groups().empty());
    EXPECT_TRUE(sweep.addedPoints().empty());
    EXPECT_EQ(title("ui.label-y"), "dB");
    ASSERT_EQ(test::takeMessage(sweep.stop()), "");
    EXPECT_EQ(title("ui.label-x"), "label-x");
    EXPECT_EQ(title("ui.label-y"), "label-y");
    EXPECT_EQ(value("ui.surface.group-main.ui-param-count", 0), 3.0);
}

} // namespace
} // namespace tal
