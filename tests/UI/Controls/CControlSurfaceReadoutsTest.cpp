/*
 * Tests how CControlSurfaceReadouts fills a surface's cursor-position attributes (texts,
 * opacities, hide flags, alignment and active colour) and how it drives the hover parameter. The
 * fixture builds one editable layer whose x, y, bandwidth, mode, count and hover roles each read a
 * bridge answered through the test connector. Each test sets the surface's gesture fields
 * directly, may reply new values, then runs update synchronously and reads the attributes back.
 * The last test instead goes through request, which only posts work that the bridge's pump later
 * runs, looking the surface up by name.
 */
#include "UI/Controls/CControlSurfaceReadouts.h"

#include "Core/CCreatorRegistry.h"
#include "UI/CParamBridge.h"
#include "UI/CViewDrawItem.h"
#include "UI/Controls/CControlSurfaceLayer.h"
#include "UI/Controls/CControlSurfaceVisual.h"
#include "UI/Controls/ControlCreators.h"
#include "UI/Controls/SurfaceCreators.h"
#include "support/ParamTestTree.h"
#include "support/SurfaceTestTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tal {
namespace {

// A surface whose gesture state the tests set, with the readouts' event and its own crosshair items.
class CReadoutTestSurface : public CControlSurfaceVisual {
public:
    // Gives the test surface the base object scheme plus the readouts' scheme, which define the
    // attributes the tests read and write.
    static void initTestScheme(CObjectScheme* scheme) {
        CObject::initScheme(scheme);
        CControlSurfaceReadouts::initScheme(scheme);
    }
    using CControlSurfaceBase::mCurrentLayer;
    using CControlSurfaceBase::mCurrentPoint;
    using CControlSurfaceBase::mHoverPoint;
    using CControlSurfaceBase::mIsMouseOutside;
    using CControlSurfaceBase::mPointDisplay;
    using CControlSurfaceVisual::mCrosshairDrawItemH;
    using CControlSurfaceVisual::mCrosshairDrawItemV;
};

// The layer "group-main" of a surface bound to band parameters on a recording editor: frequency
// (20 .. 20000 Hz), gain (-30 .. 30 dB shown over -18 .. 18), bandwidth (0 .. 4 octaves), type,
// previous type and count (3 bands at 100, 1000 and 5000 Hz).
class CControlSurfaceReadoutsTest : public CSurfaceTestTree {
protected:
    void SetUp() override {
        CSurfaceTestTree::SetUp();
        // The static lambda runs once per test binary, so the creator tables are registered a
        // single time however many tests run.
        static const bool registered = [] {
            static const CCreatorTableEntry table[] = {
                {"test:readout-surface", [] { return static_cast<CObject*>(new CReadoutTestSurface); },
                 &CReadoutTestSurface::initTestScheme},
                {"", nullptr, nullptr},
            };
            // The shared surface and control tables may already be registered by other tests, so
            // each is added only when one of its known entries is missing.
            if (CCreatorRegistry::instance().find(CString("ui:control-surface")) == nullptr)
                CCreatorRegistry::instance().registerTable(kSurfaceCreatorTable);
            if (CCreatorRegistry::instance().find(CString("ui:color-swatch")) == nullptr)
                CCreatorRegistry::instance().registerTable(kControlCreatorTable);
            // Only the table local to this file must register cleanly, and registerTable returning
            // 0 is taken as success.
            return CCreatorRegistry::instance().registerTable(table) == 0;
        }();
        ASSERT_TRUE(registered);
        CObject* object = nullptr;
        // takeMessage yields the error text of a call, so an empty string means it succeeded; the
        // same check guards every setup step below.
        ASSERT_EQ(test::takeMessage(ui->addChild(object, CString("test:readout-surface"), CString("surface"), false)), "");
        // The cast gives null if the creator produced some other type, and every later step needs
        // the test surface's exposed members.
        surface = dynamic_cast<CReadoutTestSurface*>(object);
        // Band values are listed per element, so band 1 has 1000 Hz, gain -9 and bandwidth 2; the
        // tests name bands by these indices.
        freqBridge = bridgeWith("freq-bridge", *freqInfo("100,1000,5000"));
        gainBridge = bridgeWith("gain-bridge", *makeInfo("gain", 1, -30, 30, "6,-9,0"));
        bwBridge = bridgeWith("bw-bridge", *makeInfo("bw", 1, 0, 4, "1,2,0.5"));
        bridgeWith("type-bridge", *makeInfo("type", 1, 0, 13, "1,1,1"));
        bridgeWith("prev-bridge", *makeInfo("prev", 1, 0, 13, "0,0,0"));
        bridgeWith("count-bridge", *makeInfo("count", 1, 0, 32, "3"));
        // The hover value starts at 0, which TheHoverParameterNamesTheReadoutBandFromOne shows
        // means no band.
        hoverBridge = bridgeWith("hover-bridge", *makeInfo("hover", 1, 0, 32, "0"));
        CObject* layerObject = nullptr;
        ASSERT_EQ(test::takeMessage(surface->addChild(layerObject, CString("ui:control-surface-layer"),
                                                      CString("group-main"), false)),
                  "");
        // The layer's x and y ranges name the fixture's frequency and gain ranges, and the layer
        // is made editable.
        for (const auto& [key, value] : {std::pair{"min-max-x", "ui.freq"}, {"min-max-y", "ui.gain"},
                                         {"is-editable", "true"}})
            ASSERT_EQ(test::takeMessage(layerObject->setAttr(CString(key), CString(value), false)), "");
        // The layer is initialised before its parameter children are built under it.
        ASSERT_EQ(test::takeMessage(layerObject->init()), "");
        const std::pair<const char*, const char*> params[] = {
            {"ui-param-x", "ui.freq-bridge"},  {"ui-param-y", "ui.gain-bridge"},   {"ui-param-bw", "ui.bw-bridge"},
            {"ui-param-filter-mode", "ui.type-bridge"}, {"ui-param-prev-filter-mode", "ui.prev-bridge"},
            {"ui-param-count", "ui.count-bridge"}, {"ui-param-hover", "ui.hover-bridge"},
        };
        // Each ui-param child binds one layer role to one bridge through its path under "ui.".
        for (const auto& [name, bridge] : params) {
            CObject* param = nullptr;
            ASSERT_EQ(test::takeMessage(CParamTestTree::build(param, layerObject, "ui:ui-param", name, {{"bridge", bridge}})), "");
        }
        // Children are created first and initialised second; the layer count check then confirms
        // the surface sees exactly this layer.
        ASSERT_EQ(test::takeMessage(layerObject->createChilds()), "");
        ASSERT_EQ(test::takeMessage(layerObject->initChilds()), "");
        ASSERT_EQ(surface->layerCount(), 1);
        // The crosshair items are given here because the surface built by the test creator has
        // none of its own.
        surface->mCrosshairDrawItemH = surface->addDrawItem();
        surface->mCrosshairDrawItemV = surface->addDrawItem();
        // The pointer starts inside the surface so the readout row is visible unless a test moves
        // it out.
        surface->mIsMouseOutside = false;
        // Alignment starts at bottom so AFixedRowMovesToTheTopOnce can see a fixed row move to the
        // top.
        setAttrs({{"is-export-x", "true"}, {"is-export-y", "true"}, {"is-export-bw", "true"},
                  {"is-gain-shown", "true"}, {"is-readout-position-fixed", "true"}, {"curpos-alignment", "bottom"}});
    }
    // An ASSERT inside this void helper ends only the helper, but the failure is still recorded
    // against the test.
    void setAttrs(AttrList attrs) {
        for (const auto& [key, value] : attrs)
            ASSERT_EQ(test::takeMessage(surface->setAttr(CString(key), CString(value), true)), "");
    }
    // Simulates the audio side answering one float for one element, which changes what the bridge
    // reports for that band.
    void reply(CParamBridge* bridge, int element, double x) {
        const std::vector<double> values = {x};
        connector->replyParamUpdate(bridge->listenHandle(), floatChange(0, element, values));
    }
    // Calls update directly, so attributes are written at once without going through request and
    // the pump.
    void update() { ASSERT_EQ(test::takeMessage(CControlSurfaceReadouts::update(*surface)), ""); }
    template <std::size_t N>
    std::string attr(const char (&name)[N]) { return textOf(surface->getTextAttr(name)); }
    template <std::size_t N>
    double real(const char (&name)[N]) { return surface->getDoubleAttr(name); }
    // Expected texts are formatted by the same bridge, so the tests follow its number formatting
    // instead of hardcoding strings.
    static std::string plainText(CParamBridge* bridge, double plain) {
        CString text;
        bridge->formatValue(text, 0, 0, plain);
        return textOf(text);
    }

    CReadoutTestSurface* surface = nullptr;
    CParamBridge* freqBridge = nullptr;
    CParamBridge* gainBridge = nullptr;
    CParamBridge* bwBridge = nullptr;
    CParamBridge* hoverBridge = nullptr;
};

TEST_F(CControlSurfaceReadoutsTest, AHoveredBandShowsItsFrequencyNoteGainAndBandwidth) {
    // Band 1's gain goes from -9 to 3 before the readout is built, so curpos-y must show the
    // replied value.
    reply(gainBridge, 1, 3.0);
    surface->mHoverPoint = CControlPointRef{0, 1};
    update();
    EXPECT_EQ(attr("curpos-x"), plainText(freqBridge, 1000.0));
    EXPECT_FALSE(attr("curpos-x").empty());
    EXPECT_EQ(attr("curpos-note"), "B5");
    EXPECT_EQ(attr("curpos-detune"), "21");
    EXPECT_EQ(attr("curpos-y"), plainText(gainBridge, 3.0));
    EXPECT_EQ(real("curpos-y-opacity"), 1.0);
    EXPECT_EQ(attr("curpos-bw"), plainText(bwBridge, 2.0));
    EXPECT_EQ(real("curpos-bw-opacity"), 1.0);
    EXPECT_EQ(surface->getIntAttr("curpos-hide-labels"), 0);
    EXPECT_EQ(surface->getIntAttr("curpos-hide-spectrum"), 0);

    // The pointer leaving hides the row and keeps the last texts.
    surface->mIsMouseOutside = true;
    // The hover moves to band 2 while the pointer is outside, yet the texts still show band 1:
    // leaving only sets the hide flags.
    surface->mHoverPoint = CControlPointRef{0, 2};
    update();
    EXPECT_EQ(surface->getIntAttr("curpos-hide-labels"), 1);
    EXPECT_EQ(surface->getIntAttr("curpos-hide-spectrum"), 1);
    EXPECT_EQ(attr("curpos-x"), plainText(freqBridge, 1000.0));
    EXPECT_EQ(attr("curpos-note"), "B5");
}

TEST_F(CControlSurfaceReadoutsTest, TheHoverParameterNamesTheReadoutBandFromOne) {
    // The hover parameter holds band index plus one: band 2 gives 3, band 0 gives 1, no band gives
    // 0, and band 7, past the count of 3, also gives 0.
    const struct { CControlPointRef hover; double expected; } cases[] = {
        {{0, 2}, 3.0}, {{0, 0}, 1.0}, {{}, 0.0}, {{0, 7}, 0.0},   // a band without a record is none
    };
    for (const auto& c : cases) {
        surface->mHoverPoint = c.hover;
        update();
        CUIParamValue v;
        hoverBridge->getPlainValues(0, 0, v);
        EXPECT_EQ(v[0], c.expected) << c.hover.point;
    }
}

// The readouts are recomputed after every reply of the parameters they show: the hover parameter
// goes to the audio side only when the band it names changes.
TEST_F(CControlSurfaceReadoutsTest, TheHoverParameterIsSentOnlyWhenItsBandChanges) {
    // Counts the connector's queued requests that carry the hover bridge's handle, then clears the
    // queue so each step starts from zero.
    const auto hoverRequests = [&] {
        int count = 0;
        for (std::int32_t handle : connector->handles)
            count += handle == hoverBridge->listenHandle() ? 1 : 0;
        connector->take();
        return count;
    };
    // Drains the requests left by setup.
    hoverRequests();
    // Traced: first hover on band 1 sends once; three more updates on band 1 send nothing; band 2
    // sends once; clearing the hover sends once; clearing again sends nothing.
    const struct { CControlPointRef hover; int updates; int sent; } steps[] = {
        {{0, 1}, 1, 1}, {{0, 1}, 3, 0}, {{0, 2}, 2, 1}, {{}, 2, 1}, {{}, 1, 0},
    };
    for (const auto& step : steps) {
        surface->mHoverPoint = step.hover;
        for (int i = 0; i < step.updates; ++i)
            update();
        EXPECT_EQ(hoverRequests(), step.sent) << "band " << step.hover.point;
    }
}

TEST_F(CControlSurfaceReadoutsTest, GainIsShownOnlyWhenAskedFor) {
    // With gain hidden, hovering band 0 leaves the y text empty and its opacity at 0.
    setAttrs({{"is-gain-shown", "false"}});
    surface->mHoverPoint = CControlPointRef{0, 0};
    update();
    EXPECT_EQ(attr("curpos-y"), "");
    EXPECT_EQ(real("curpos-y-opacity"), 0.0);
    // Without a band there is no bandwidth.
    surface->mHoverPoint = CControlPointRef{};
    update();
    EXPECT_EQ(attr("curpos-bw"), "");
    EXPECT_EQ(real("curpos-bw-opacity"), 0.0);
}

TEST_F(CControlSurfaceReadoutsTest, WithoutExportsNoReadoutIsWritten) {
    surface->mHoverPoint = CControlPointRef{0, 1};
    update();
    const std::string before = attr("curpos-x");
    // With all three exports off, update writes nothing: the x text keeps band 1's value and the
    // labels stay shown even though the pointer is outside.
    setAttrs({{"is-export-x", "false"}, {"is-export-y", "false"}, {"is-export-bw", "false"}});
    surface->mHoverPoint = CControlPointRef{0, 2};
    surface->mIsMouseOutside = true;
    update();
    EXPECT_EQ(attr("curpos-x"), before);
    EXPECT_EQ(surface->getIntAttr("curpos-hide-labels"), 0);
}

TEST_F(CControlSurfaceReadoutsTest, AFixedRowMovesToTheTopOnce) {
    // The first update moves the fixed row from bottom to top; once the test sets centre, a later
    // update leaves it alone.
    update();
    EXPECT_EQ(attr("curpos-alignment"), "top");
    setAttrs({{"curpos-alignment", "centre"}});
    update();
    EXPECT_EQ(attr("curpos-alignment"), "centre");
}

TEST_F(CControlSurfaceReadoutsTest, TheCurrentBandDecidesWhichValuesShowAndTheColour) {
    // A display record for layer 0, band 1 supplies the colour name the active-colour attribute
    // takes when that band is current.
    CPointDisplay record;
    record.layer = 0;
    record.point = 1;
    record.colourName = CString("CSPoint");
    surface->mPointDisplay.push_back(record);
    // Band 1 shows its values with the colour; band 3 equals the count of 3 and so is no band,
    // like the empty ref, and both hide values and keep Default. Time-domain values stay hidden in
    // every case.
    const struct { CControlPointRef current; int hideValues; int hideTd; const char* colour; } cases[] = {
        {{0, 1}, 0, 1, "CSPoint"},
        {{0, 3}, 1, 1, "Default"},   // past the band count: no current band
        {{}, 1, 1, "Default"},
    };
    for (const auto& c : cases) {
        // The colour is reset before each case so a colour written by an earlier case cannot pass
        // for a later one.
        ASSERT_EQ(test::takeMessage(surface->setAttr(CString("curpos-active-color"), CString("Default"), true)), "");
        surface->mCurrentPoint = c.current;
        update();
        EXPECT_EQ(surface->getIntAttr("curpos-hide-values"), c.hideValues) << c.current.point;
        EXPECT_EQ(surface->getIntAttr("curpos-hide-td-values"), c.hideTd) << c.current.point;
        EXPECT_EQ(attr("curpos-active-color"), c.colour) << c.current.point;
    }
    // The current band's x for the hover block.
    surface->mCurrentPoint = CControlPointRef{0, 2};
    update();
    // curpos-x-norm takes the current band's x, here band 2 at 5000 Hz, mapped by the fixture's
    // freqX.
    EXPECT_NEAR(real("curpos-x-norm"), freqX(5000.0), 1e-9);
}

// A range whose bound end has no usable parameter shows a value nobody knows: the readouts of its
// axis are blocked (row, spectrum and values hidden, no crosshair) until the end is usable again.
TEST_F(CControlSurfaceReadoutsTest, ARangeWithAnInactiveBoundEndBlocksTheReadouts) {
    // Both bridges share one info, so the range ends start usable; "off" is never answered and so
    // never becomes usable.
    const auto level = makeInfo("level", 1, -60, 0, "-30", true);
    bridgeWith("low", *level);
    bridgeWith("high", *level);
    addBridge("off", "plugin.q", "^client");   // never answered: not usable
    surface->mHoverPoint = CControlPointRef{0, 1};
    struct Case {
        const char* range;      // the layer's range the end belongs to
        const char* fixture;    // the range it names in the fixture
        const char* exportOff;  // an export flag cleared for the case, or ""
        bool blocked;
    };
    const Case cases[] = {
        {"min-max-y", "ui.gain", "", true},
        {"min-max-x", "ui.freq", "", true},
        {"min-max-x", "ui.freq", "is-export-x", false},   // an axis not exported is not asked
        {"min-max-y-alt", "", "", true},                  // the alternative range blocks the y readouts too
    };
    // Each case builds a range with a new name, so ends from one case never collide with the next.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.range) + " " + c.exportOff);
        const std::string name = "ends" + std::to_string(n++);
        range(name.c_str(), {{"min", "-10"}, {"max", "10"}, {"scale-power", "1"}});
        CObject* ends = ui->findObject(CString(("ui." + name).c_str()));
        ASSERT_NE(ends, nullptr);
        CUIParam* low = addUIParam(ends, "ui-param-min", {{"bridge", "ui.low"}});
        addUIParam(ends, "ui-param-max", {{"bridge", "ui.high"}});
        CObject* layer = surface->findChild(CString("group-main"));
        // Points the case's layer range at the new range, whose ends read the usable low and high
        // bridges, so the first update must show the readouts.
        ASSERT_EQ(test::takeMessage(layer->setAttr(CString(c.range), CString(("ui." + name).c_str()), true)), "");
        if (*c.exportOff != 0)
            setAttrs({{c.exportOff, "false"}});
        surface->mCurrentPoint = CControlPointRef{0, 1};
        update();
        EXPECT_EQ(surface->getIntAttr("curpos-hide-labels"), 0);
        EXPECT_EQ(surface->getIntAttr("curpos-hide-values"), 0);

        // Rebinding the low end to the unanswered bridge makes that end unusable, which blocks the
        // axis unless its export is off.
        ASSERT_EQ(test::takeMessage(low->setAttr(CString("bridge"), CString("ui.off"), true)), "");
        update();
        EXPECT_EQ(surface->getIntAttr("curpos-hide-labels"), c.blocked ? 1 : 0);
        EXPECT_EQ(surface->getIntAttr("curpos-hide-spectrum"), c.blocked ? 1 : 0);
        EXPECT_EQ(surface->getIntAttr("curpos-hide-values"), c.blocked ? 1 : 0);
        EXPECT_EQ(surface->getIntAttr("curpos-hide-td-values"), 1);

        // The fixture's range and flags for the next case (the last one keeps its range).
        if (*c.fixture != 0) {
            ASSERT_EQ(test::takeMessage(layer->setAttr(CString(c.range), CString(c.fixture), true)), "");
        }
        // Export x is re-enabled so a case that cleared it does not carry that into the next.
        setAttrs({{"is-export-x", "true"}});
    }
}

TEST_F(CControlSurfaceReadoutsTest, RequestsPostOneUpdateThatFindsTheSurfaceByName) {
    surface->mHoverPoint = CControlPointRef{0, 1};
    // Drains work queued during setup so the pending count below counts only this test's requests.
    bridge->pump();
    CControlSurfaceReadouts& readouts = surface->readouts();
    // Two requests before a pump collapse into one posted update, and the readouts report pending
    // until the pump runs it.
    readouts.request(*surface);
    readouts.request(*surface);
    EXPECT_TRUE(readouts.isPending());
    EXPECT_EQ(bridge->pendingCount(), 1);
    EXPECT_EQ(bridge->pump(), 1);
    EXPECT_FALSE(readouts.isPending());
    EXPECT_EQ(attr("curpos-note"), "B5");

    // A surface released before its update runs receives nothing, and nothing fails.
    readouts.request(*surface);
    ASSERT_EQ(bridge->pendingCount(), 1);
    surface->release();
    surface = nullptr;
    bridge->pump();
    EXPECT_EQ(bridge->pendingCount(), 0);
}

} // namespace
} // namespace tal
