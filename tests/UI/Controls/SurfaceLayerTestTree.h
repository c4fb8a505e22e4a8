/*
 * A surface type that opens protected state, a fixture that builds that surface with parameter
 * bridges, and an edit fixture that adds a bound, editable layer. CControlSurfaceLayerTest::SetUp
 * creates the shared window data, the global settings, the surface "ui.surface" and six bridges
 * under "ui". Because the bridges exist before any test runs, makeLayer and makeLayerWith can bind
 * their "ui:ui-param" children to them by the paths "ui.<name>". Tests then drive the audio side
 * with reply and read results back with plain, submittedSteps and record, all through the
 * recording connector.
 */
#pragma once
// The curve editor's layer fixtures: a surface with the layer "group-main" bound to band parameters
// on a recording editor, under the shared window data and global settings that drags read.
#include "Core/CAttrMap.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CStringList.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CValueList.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CControlSurfaceEvents.h"
#include "UI/Controls/CControlSurfaceLayer.h"
#include "UI/Controls/ControlCreators.h"
#include "UI/Controls/SurfaceCreators.h"
#include "UI/SchemeThunks.h"
#include "UI/ViewCreators.h"
#include "support/ParamTestTree.h"
#include "support/SurfaceTestTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tal {

// Widens protected members of the event and base surface classes to public and adds no behaviour,
// so tests can preset gesture, plot and layer state directly and read it back.
class CLayerTestSurface : public CControlSurfaceEvents {
public:
    using CControlSurfaceEvents::mInterfaceClient;
    using CControlSurfaceBase::mAddBandAutoTypes;
    using CControlSurfaceBase::mAreReadoutsDirty;
    using CControlSurfaceBase::mHoverPoint;
    using CControlSurfaceBase::mIsPanning;
    using CControlSurfaceBase::mIsSimpleXyParamMode;
    using CControlSurfaceBase::mIsSliderMode;
    using CControlSurfaceBase::mIsDrawSegments;
    using CControlSurfaceBase::mHoverLabel;
    using CControlSurfaceBase::mIsSnapAddBand;
    using CControlSurfaceBase::mMaxPointNumberShown;
    using CControlSurfaceBase::mMaxPointNumberShownGroups;
    using CControlSurfaceBase::mCurrentLayer;
    using CControlSurfaceBase::mCurrentPoint;
    using CControlSurfaceBase::mPendingCurrentPoint;
    using CControlSurfaceBase::mPlotRect;
    using CControlSurfaceBase::mPointDisplay;
    using CControlSurfaceBase::mSegments;
    using CView::mWindowSharedData;
};

// A surface with the layer "group-main" bound to band parameters on a recording editor: frequency
// (logarithmic 20 .. 20000 Hz), gain (-30 .. 30 dB over a display of -18 .. 18), bandwidth, type,
// previous type and count, as the audio side announced them.
class CControlSurfaceLayerTest : public CSurfaceTestTree {
protected:
    void SetUp() override {
        CSurfaceTestTree::SetUp();
        // The function-local static runs the lambda only in the first test of the process. The
        // unconditional registration of kSurfaceCreatorTable at 270 therefore happens once, and
        // every later test reuses the stored result.
        static const bool registered = [] {
            static const CCreatorTableEntry table[] = {
                {"test:layer-surface", [] { return static_cast<CObject*>(new CLayerTestSurface); },
                 [](CObjectScheme* scheme) {
                     // The scheme starts from CObject's, then gains the event names below, so a
                     // timer or CSV load sent by name reaches the matching CControlSurfaceEvents
                     // handler.
                     CObject::initScheme(scheme);
                     // The timers reach the surface through these handlers.
                     addPlainEventOf<CControlSurfaceEvents, &CControlSurfaceEvents::onUnholdTimer>(scheme,
                                                                                                   "unhold-timer");
                     addPlainEventOf<CControlSurfaceEvents, &CControlSurfaceEvents::onUpdateTimer>(scheme,
                                                                                                   "update-timer");
                     addPlainEventOf<CControlSurfaceEvents, &CControlSurfaceEvents::onFreqNotifyTimer>(
                         scheme, "freq-notify-timer");
                     addArgsEventOf<CControlSurfaceEvents, &CControlSurfaceEvents::onPerformCsvLoad>(
                         scheme, "perform-csv-load");
                 }},
                {"", nullptr, nullptr},
            };
            CCreatorRegistry::instance().registerTable(kSurfaceCreatorTable);
            if (CCreatorRegistry::instance().find(CString("ui:window-shared-data")) == nullptr)
                CCreatorRegistry::instance().registerTable(kViewCreatorTable);   // shared data, settings
            if (CCreatorRegistry::instance().find(CString("ui:color-swatch")) == nullptr)
                CCreatorRegistry::instance().registerTable(kControlCreatorTable);   // the colour swatch
            // registered is true only when registering the test table returns 0.
            return CCreatorRegistry::instance().registerTable(table) == 0;
        }();
        // A failed ASSERT here returns from SetUp before any object is built.
        ASSERT_TRUE(registered);
        CObject* object = nullptr;
        // Drags read the pointer from the shared window data and the fine factor from the settings.
        ASSERT_EQ(test::takeMessage(CParamTestTree::build(object, ui, "ui:window-shared-data", "window-shared-data", {})),
                  "");
        shared = dynamic_cast<CWindowSharedData*>(object);
        ASSERT_EQ(test::takeMessage(CParamTestTree::build(object, ui, "ui:global-settings", "global-settings",
                                                          {{"shift-key-precision", "0.5"}, {"tablet-mode", "0"}})),
                  "");
        // The name "surface" under "ui" gives parameter paths of the form
        // "ui.surface.group-main.ui-param-x", which expectShown looks up.
        ASSERT_EQ(test::takeMessage(ui->addChild(object, CString("test:layer-surface"), CString("surface"), false)), "");
        surface = dynamic_cast<CLayerTestSurface*>(object);
        // The lists give bands 0 to 4 in element order. Band 1, for example, is 1000 Hz, -9,
        // bandwidth 2, type 0 with previous type 4, and count holds 3.
        freqBridge = bridgeWith("freq-bridge", *freqInfo("100,1000,5000,200,300"));
        gainBridge = bridgeWith("gain-bridge", *makeInfo("gain", 1, -30, 30, "6,-9,0,3,-3"));
        // The bandwidth and previous-type bridges are kept in no field and are reached only
        // through their paths in makeLayer.
        bridgeWith("bw-bridge", *makeInfo("bw", 1, 0, 4, "1,2,0.5,1,1"));
        typeBridge = bridgeWith("type-bridge", *makeInfo("type", 1, 0, 13, "7,0,1,0,2"));
        bridgeWith("prev-bridge", *makeInfo("prev", 1, 0, 13, "0,4,0,0,0"));
        countBridge = bridgeWith("count-bridge", *makeInfo("count", 1, 0, 32, "3"));
    }
    // The layer with the given attributes; with bound set, its band parameters as children.
    CControlSurfaceLayer* makeLayer(AttrList attrs, bool bound) {
        CObject* object = nullptr;
        EXPECT_EQ(test::takeMessage(surface->addChild(object, CString("ui:control-surface-layer"),
                                                      CString("group-main"), false)),
                  "");
        auto* layer = dynamic_cast<CControlSurfaceLayer*>(object);
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(test::takeMessage(layer->setAttr(CString(key), CString(value), false)), "");
        EXPECT_EQ(test::takeMessage(layer->init()), "");
        if (bound) {
            // Each entry becomes a "ui:ui-param" child named for its role and bridged by path.
            // "ui-param-unknown" shares the count bridge.
            const std::pair<const char*, const char*> params[] = {
                {"ui-param-x", "ui.freq-bridge"},         {"ui-param-y", "ui.gain-bridge"},
                {"ui-param-bw", "ui.bw-bridge"},          {"ui-param-filter-mode", "ui.type-bridge"},
                {"ui-param-prev-filter-mode", "ui.prev-bridge"}, {"ui-param-count", "ui.count-bridge"},
                {"ui-param-unknown", "ui.count-bridge"},
            };
            for (const auto& [name, bridge] : params) {
                CObject* param = nullptr;
                EXPECT_EQ(test::takeMessage(CParamTestTree::build(param, layer, "ui:ui-param", name, {{"bridge", bridge}})),
                          "");
            }
        }
        // The parameter children added above are created and initialised only here, after the
        // layer's own init at 304.
        EXPECT_EQ(test::takeMessage(layer->createChilds()), "");
        EXPECT_EQ(test::takeMessage(layer->initChilds()), "");
        return layer;
    }
    // A layer of that name with the attributes and its UI parameters (name, bridge path) as children.
    void makeLayerWith(const char* name, AttrList attrs, std::vector<std::pair<const char*, const char*>> params) {
        // The ASSERTs return from this helper only, so after a failure the calling test goes on
        // with a partly built layer.
        CObject* layer = nullptr;
        ASSERT_EQ(test::takeMessage(surface->addChild(layer, CString("ui:control-surface-layer"), CString(name), false)),
                  "");
        for (const auto& [key, value] : attrs)
            ASSERT_EQ(test::takeMessage(layer->setAttr(CString(key), CString(value), false)), "");
        ASSERT_EQ(test::takeMessage(layer->init()), "");
        for (const auto& [param, bridge] : params) {
            CObject* object = nullptr;
            ASSERT_EQ(test::takeMessage(CParamTestTree::build(object, layer, "ui:ui-param", param, {{"bridge", bridge}})),
                      "");
        }
        ASSERT_EQ(test::takeMessage(layer->createChilds()), "");
        ASSERT_EQ(test::takeMessage(layer->initChilds()), "");
    }
    // The names of the undo steps submitted since the last call, without the group names that the
    // collector appends.
    std::vector<std::string> submittedSteps() {
        std::vector<std::string> names;
        // take() drains every recorded line, so a call also discards pending change lines. The
        // name runs from after the first quote up to the first " ("; for "submit-undo-data 'Move
        // (Main)'" that gives "Move". Without " (", npos makes substr keep the rest of the line.
        for (const std::string& line : connector->take())
            if (line.rfind("submit-undo-data ", 0) == 0)
                names.push_back(line.substr(line.find('\'') + 1, line.find(" (") - line.find('\'') - 1));
        return names;
    }
    // Dereferences layer 0 without a check, so a layer must have been made first.
    CLayerRecord& record() { return *surface->layer(0); }
    // Answers as the audio side would: a float change carrying the single value x for that
    // element, delivered to the bridge's listen handle.
    void reply(CParamBridge* bridge, int element, double x) {
        const std::vector<double> values = {x};
        connector->replyParamUpdate(bridge->listenHandle(), floatChange(0, element, values));
    }
    // Reads only the first entry of the plain value of that element.
    double plain(CUIParam* param, int element) {
        CUIParamValue value;
        param->getPlainValue(value, element, -1);
        return value[0];
    }

    // Set in SetUp and null until then.
    CWindowSharedData* shared = nullptr;
    CLayerTestSurface* surface = nullptr;
    CParamBridge* freqBridge = nullptr;
    CParamBridge* gainBridge = nullptr;
    CParamBridge* typeBridge = nullptr;
    CParamBridge* countBridge = nullptr;
};

// The band parameters after edits: the lines the editor sent and the undo steps it submitted.
class CControlSurfaceEditTest : public CControlSurfaceLayerTest {
protected:
    void SetUp() override {
        CControlSurfaceLayerTest::SetUp();
        makeLayer({{"min-max-x", "ui.freq"}, {"min-max-y", "ui.gain"}, {"is-editable", "true"}}, true);
        // Fills the surface's list of auto band types. With snapping set at 374, adding a band
        // picks its type from this list.
        CControlSurfaceBase::parseAddBandAutoTypes(CString("0,100,1, 100,7000,1,  7000,96000,1"),
                                                   surface->mAddBandAutoTypes);
        surface->mIsSnapAddBand = true;
        // Point coordinates, which run from 0 to 1, map to pixels by a factor of 1000 across and
        // 100 down; the drag fixtures use the same factors.
        surface->mPlotRect = {0, 0, 1000, 100};
        // Attaching the collector to the client sends commits out as "submit-undo-data" lines,
        // which submittedSteps reads.
        surface->undoCollector().attach(client);
        // Drops the lines that building the layer sent, so a test's first read sees only its own
        // edits.
        connector->take();
    }
    // The sweep's unit labels "ui.label-x" and "ui.label-y", the routed group list "ui.groups" (group
    // 1 and an item without a number) and temporary bands of type 13.
    void setUpSweep() {
        // The labels are plain objects whose title is their own name; the surface refers to them
        // as "ui.label-x" and "ui.label-y".
        for (const char* name : {"label-x", "label-y"}) {
            CObject* label = nullptr;
            ASSERT_EQ(test::takeMessage(ui->addChild(label, CString("core:object"), CString(name), false)), "");
            ASSERT_EQ(test::takeMessage(label->setAttr(CString("title"), CString(name), true)), "");
        }
        CObject* list = nullptr;
        ASSERT_EQ(test::takeMessage(ui->addChild(list, CString("ui:value-list-manual"), CString("groups"), false)), "");
        ASSERT_EQ(test::takeMessage(list->init()), "");
        CStringList items;
        items.add(CString("Main L/R;1"));
        items.add(CString("no group number"));
        // One item carries a number after ';' and one carries none, so the sweep meets both forms.
        ASSERT_EQ(test::takeMessage(dynamic_cast<CValueList*>(list)->setItems(items)), "");
        for (const auto& [key, value] : {std::pair{"label-units-x", "ui.label-x"}, {"label-units-y", "ui.label-y"},
                                         {"temp-point-filter-mode", "13"}, {"temp-point-audio-groups", "ui.groups"}})
            ASSERT_EQ(test::takeMessage(surface->setAttr(CString(key), CString(value), false)), "");
        // The sweep is initialised last, after every surface attribute it refers to has been set.
        ASSERT_EQ(test::takeMessage(surface->sweep().init(surface)), "");
    }
    // Null when the name is missing or is not a CUIParam; value would then dereference null, so
    // the name must exist.
    CUIParam* param(const char* name) { return dynamic_cast<CUIParam*>(ui->findObject(CString(name))); }
    double value(const char* name, int element) { return plain(param(name), element); }
    // The parameters and the point record of band i agree.
    void expectShown(int i) {
        // Compares the point record of band i with its parameters: x against the converted
        // frequency, rawY against the converted gain, and the band type against the filter mode
        // rounded to a whole number. The band index goes into each failure message.
        const CControlPoint& p = *record().points[static_cast<std::size_t>(i)];
        EXPECT_NEAR(p.x, freqX(value("ui.surface.group-main.ui-param-x", i)), 1e-9) << i;
        EXPECT_NEAR(p.rawY, gainY(value("ui.surface.group-main.ui-param-y", i)), 1e-9) << i;
        EXPECT_EQ(p.bandType, std::lround(value("ui.surface.group-main.ui-param-filter-mode", i))) << i;
    }
};

} // namespace tal
