/*
 * Tests the band selector's stepping, first as a static function of selection, step and band
 * count, then through the control's "sel-next" and "sel-prev" events. The fixture registers the
 * creator tables, builds the window data and palette the views look up, and makes two bridges that
 * share one parameter description. A test builds the selector, binds its count and selection
 * parameters to those bridges, and sets their values with replies from the audio side. Each
 * event's effect is then read from the connector's messages and from the selection bridge's plain
 * value.
 */
#include "UI/Controls/CControlSurfaceSelBand.h"

#include "Core/CCreatorRegistry.h"
#include "UI/Controls/SurfaceCreators.h"
#include "UI/PaletteCreators.h"
#include "UI/ViewCreators.h"
#include "support/BindingTestTree.h"
#include "support/ParamChangeHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace tal {
namespace {

// The shared window data and palette, and a band selector "ui.sel" (a view of its own window) whose count and selection parameters are bridged to the recording
// client: "ui.count" and "ui.bandsel" (both 0..32, one element).
class CControlSurfaceSelBandTest : public CRecordingBindingTree {
protected:
    void SetUp() override {
        CRecordingBindingTree::SetUp();
        // Each table is registered only when its tag is not yet in the shared registry.
        if (CCreatorRegistry::instance().find(CString("ui:control-surface-selband")) == nullptr)
            CCreatorRegistry::instance().registerTable(kSurfaceCreatorTable);
        if (CCreatorRegistry::instance().find(CString("ui:window-shared-data")) == nullptr)
            CCreatorRegistry::instance().registerTable(kViewCreatorTable);
        if (CCreatorRegistry::instance().find(CString("ui:dynamic-palette")) == nullptr)
            CCreatorRegistry::instance().registerTable(kPaletteCreatorTable);
        CObject* object = nullptr;   // views find the window data and the palette at their set-up
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, ui, "ui:window-shared-data", "window-shared-data", {})), "");
        ASSERT_EQ(takeMessage(ui->addChild(object, CString("ui:dynamic-palette"), CString("palette"), false)), "");
        ASSERT_EQ(takeMessage(object->init()), "");
        // One description, a single element from 0 to 32 with default "0", serves both bridges.
        info = makeInfo("Count", 1, 0, 32, "0");
        countBridge = bridgeWith("count", *info);
        selBridge = bridgeWith("bandsel", *info);
    }
    // The control is fully initialised, children included, before its two parameters are bound; a
    // failed step is reported by EXPECT and the build continues.
    CControlSurfaceSelBand* selector(const char* useParams) {
        CObject* object = nullptr;
        EXPECT_EQ(takeMessage(ui->addChild(object, CString("ui:control-surface-selband"), CString("sel"), false)), "");
        EXPECT_EQ(takeMessage(object->setAttr(CString("is-use-params"), CString(useParams), false)), "");
        EXPECT_EQ(takeMessage(object->setAttr(CString("is-root-view"), CString("true"), false)), "");
        EXPECT_EQ(takeMessage(object->init()), "");
        EXPECT_EQ(takeMessage(object->createChilds()), "");
        EXPECT_EQ(takeMessage(object->initChilds()), "");
        auto* sel = dynamic_cast<CControlSurfaceSelBand*>(object);
        addUIParam(sel, "ui-param-band-count", {{"bridge", "ui.count"}});
        addUIParam(sel, "ui-param-band-sel", {{"bridge", "ui.bandsel"}});
        return sel;
    }
    // Acts as the audio side answering the bridge's listen handle with one float for element 0;
    // after this, plain() reads that value.
    void reply(CParamBridge* bridge, double x) {
        const std::vector<double> values = {x};
        connector->replyParamUpdate(bridge->listenHandle(), floatChange(0, 0, values));
    }
    double plain(CParamBridge* bridge) {
        CUIParamValue v;
        bridge->getPlainValues(0, 0, v);
        return v[0];
    }
    // Runs an event of the selector by name, as its buttons' commands do.
    void run(CObject* sel, const char* event) {
        ASSERT_EQ(takeMessage(sel->runEvent(CString(event), nullptr)), "");
    }

    std::unique_ptr<CAudioParamInfo> info;
    CParamBridge* countBridge = nullptr;
    CParamBridge* selBridge = nullptr;
};

TEST_F(CControlSurfaceSelBandTest, StepsWrapAroundTheBandCount) {
    // A selection of 0 means no band; bands are counted from 1. For example, count 5 and selection
    // 5 stepped by +1 wrap to 1.
    const struct { int count; int sel; int delta; int expected; } cases[] = {
        {5, 5, 1, 1}, {5, 1, -1, 5}, {5, 2, 1, 3}, {5, 3, -1, 2},
        {5, 0, 1, 1}, {5, 0, -1, 5},   // no band selected: next is the first, previous the last
        {0, 0, -1, 0}, {0, 0, 1, 1},   // no bands at all
        {3, 7, 1, 1}, {3, 7, -1, 1},   // a stale selection beyond the count
    };
    for (const auto& c : cases)
        EXPECT_EQ(CControlSurfaceSelBand::steppedSelection(c.sel, c.delta, c.count), c.expected)
            << c.count << " " << c.sel << " " << c.delta;
}

TEST_F(CControlSurfaceSelBandTest, EventsWriteTheSteppedSelectionParameter) {
    CControlSurfaceSelBand* sel = selector("true");
    ASSERT_TRUE(sel->isUIParamActive());
    reply(countBridge, 4);
    reply(selBridge, 4);
    // Drains the replies' messages so the count below holds only what the event sent.
    connector->take();
    run(sel, "sel-next");
    // One step sends exactly one message.
    EXPECT_EQ(connector->take().size(), 1u);
    EXPECT_EQ(plain(selBridge), 1.0);
    run(sel, "sel-prev");
    EXPECT_EQ(plain(selBridge), 4.0);
    run(sel, "sel-prev");
    EXPECT_EQ(plain(selBridge), 3.0);
    // Plain values round to the nearest band, halves away from zero.
    reply(countBridge, 2.5);
    // 2.5 rounds to 3 for both count and selection.
    reply(selBridge, 2.5);
    run(sel, "sel-next");
    EXPECT_EQ(plain(selBridge), 1.0);   // 3 + 1 wraps past a count of 3

    // With a count of 0, the steps match the static cases: previous stays at 0, next gives 1.
    reply(countBridge, 0);
    reply(selBridge, 0);
    run(sel, "sel-prev");
    EXPECT_EQ(plain(selBridge), 0.0);
    run(sel, "sel-next");
    EXPECT_EQ(plain(selBridge), 1.0);
}

TEST_F(CControlSurfaceSelBandTest, WithoutParamsTheEventsChangeNothing) {
    CControlSurfaceSelBand* sel = selector("false");
    reply(countBridge, 4);
    reply(selBridge, 2);
    // Clears the messages left by the replies, so any message seen afterwards must come from the
    // events.
    connector->take();
    run(sel, "sel-next");
    run(sel, "sel-prev");
    // With "is-use-params" false the events send nothing, and the bridge keeps its 2.
    EXPECT_TRUE(connector->take().empty());
    EXPECT_EQ(plain(selBridge), 2.0);
}

TEST_F(CControlSurfaceSelBandTest, AMissingParameterBlocksTheSteps) {
    CObject* object = nullptr;
    ASSERT_EQ(takeMessage(ui->addChild(object, CString("ui:control-surface-selband"), CString("sel"), false)), "");
    ASSERT_EQ(takeMessage(object->setAttr(CString("is-use-params"), CString("true"), false)), "");
    ASSERT_EQ(takeMessage(object->setAttr(CString("is-root-view"), CString("true"), false)), "");
    ASSERT_EQ(takeMessage(object->init()), "");
    auto* sel = dynamic_cast<CControlSurfaceSelBand*>(object);
    // Only the selection parameter is bound, and createChilds and initChilds are not run.
    addUIParam(sel, "ui-param-band-sel", {{"bridge", "ui.bandsel"}});   // no count parameter
    reply(selBridge, 2);
    connector->take();
    // Without its count parameter, the control reports its parameters as inactive, and the step
    // below sends nothing.
    EXPECT_FALSE(sel->isUIParamActive());
    run(sel, "sel-next");
    EXPECT_TRUE(connector->take().empty());
    EXPECT_EQ(plain(selBridge), 2.0);
}

} // namespace
} // namespace tal
