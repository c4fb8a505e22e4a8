/*
 * build wires the whole graph in dependency order: it registers the creator tables, configures the
 * peaking designer, builds the shared objects the graph looks up under ui, then the response and
 * its parameter bridges, and last the root view and graph, after which it lays the window out and
 * drains the connector. changeGain later pushes one band's new gain through the kept gain bridge,
 * as an update arriving from the audio side. check stops the process on any set-up error.
 * response, window and graph point into the tree built under ui.
 */
#pragma once
// A response graph over real band parameters: the binding test tree's recording editor with a
// peaking designer, the sample rate 48000, ranges 20 .. 20000 Hz and -12 .. 12 dB, a filter
// response "ui.response" whose bands come from bridges "ui.freq", "ui.gain", "ui.bw", "ui.count" and
// "ui.type" (count bands, all peaking), and a root view "ui.window" of width x height points holding
// a "ui:graph" over it. The benchmark builds it outside GoogleTest (the constructor runs SetUp).
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CWorkerThreadPool.h"
#include "Other/Interface/CParamInterfaceMessageWriter.h"
#include "UI/CFilterResponse.h"
#include "UI/CGraph.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/DisplayCreators.h"
#include "UI/PaletteCreators.h"
#include "UI/ViewCreators.h"
#include "support/BindingTestTree.h"
#include "support/ParamTestTree.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tal {

// A band: frequency in Hz, gain in dB (the designer takes it as an amplitude ratio), bandwidth.
struct CGraphBand {
    // gain is in dB here. build and changeGain turn it into 10^(gain/20), so 6 dB becomes about
    // 1.995 and 0 dB becomes 1.
    double freq, gain, bw;
};

// Builds on the recording binding tree, using the ui object, connector and bridge helpers that it
// provides.
class CGraphBandsTree : public CRecordingBindingTree {
protected:
    // The tree with the given bands; extra attributes of the graph come last.
    void build(const std::vector<CGraphBand>& bands, int width, int height, AttrList graphAttrs = {}) {
        CCreatorRegistry& registry = CCreatorRegistry::instance();   // tables may be registered already
        registry.registerTable(kDisplayCreatorTable);
        registry.registerTable(kViewCreatorTable);
        registry.registerTable(kPaletteCreatorTable);
        // The array creator gets a test tag, and the entry with an empty tag ends the table.
        static const CCreatorTableEntry table[] = {
            {"test:graph-fltgen-array", &createObject<CAudioFilterGenArray>, &CObject::initScheme},
            {"", nullptr, nullptr},
        };
        registry.registerTable(table);
        CAudioFilterRBJGen::Options options;
        // The designer is configured before slot 0 of the array is pointed at it.
        gen.configure(CAudioFilterRBJGen::kPeaking, options);
        CObject* object = nullptr;
        check(CParamTestTree::build(object, ui, "ui:window-shared-data", "window-shared-data", {}));
        check(ui->addChild(object, CString("ui:dynamic-palette"), CString("palette"), false));
        check(object->init());
        check(CParamTestTree::build(object, ui, "test:graph-fltgen-array", "gens", {}));
        // The response reaches this member designer through "^gens", as slot 0 of the array.
        dynamic_cast<CAudioFilterGenArray*>(object)->setGen(0, &gen);
        check(CParamTestTree::build(object, ui, "ui:sample-rate-monitor", "srm", {{"interface-client", "^client"}}));
        // The monitor's client is answered as the audio side would answer it, so the response sees
        // a sample rate of 48000.
        CParamInterfaceMessageWriter writer("update-sample-rate");
        writer.i32(1);
        writer.f64(48000.0);
        connector->reply(writer);
        check(CParamTestTree::build(object, ui, "ui:min-max", "freq-range",
                                    {{"is-log", "true"}, {"min", "20"}, {"max", "20000"}, {"scale-power", "1"}}));
        check(CParamTestTree::build(object, ui, "ui:min-max", "gain-range", {{"min", "-12"}, {"max", "12"}, {"scale-power", "1"}}));
        check(CParamTestTree::build(object, ui, "core:object", "fade-timer", {}));
        check(CParamTestTree::build(object, ui, "test:group-source", "groups", {{"group", "0"}}));
        // The filter count of 32 matches the upper end of the "count" bridge's range.
        check(CParamTestTree::build(object, ui, "ui:filter-response", "response",
                                    {{"gen-array", "^gens"}, {"sample-rate-monitor", "^srm"}, {"filter-count", "32"},
                                     {"inactive-timeout", "0.35"}, {"combo-mode", "sum"}, {"combo-mode-peak", "max"}}));
        response = dynamic_cast<CFilterResponse*>(object);
        // Each list is built in one pass, separated by commas. For bands {1000, 6, 1} and {5000,
        // -3, 2}: freqs "1000.000000,5000.000000", gains "1.995262,0.707946", types "0,0".
        std::string freqs, gains, bws, types;
        for (const CGraphBand& b : bands) {
            // freqs stays empty until the first band, so no comma comes first.
            const char* sep = freqs.empty() ? "" : ",";
            freqs += sep + std::to_string(b.freq);
            gains += sep + std::to_string(std::pow(10.0, b.gain / 20.0));
            bws += sep + std::to_string(b.bw);
            // sep is wrapped in std::string because adding two const char* does not compile, while
            // the other lines already add sep to a std::string.
            types += std::string(sep) + "0";
        }
        // Each info is kept in infos, so the bridge's info lives as long as the tree. Its heap
        // address does not move as the vector grows.
        const auto bridge = [&](const char* what, double lo, double hi, const std::string& defaults) {
            infos.push_back(makeInfo(what, 1, lo, hi, defaults.c_str()));
            return bridgeWith(what, *infos.back());
        };
        bridge("freq", 10, 24000, freqs);
        // Only the gain bridge is kept, because changeGain replies on its listen handle.
        gainBridge = bridge("gain", 0.001, 100, gains);
        bridge("bw", 0.01, 10, bws);
        // The count defaults to the number of bands given.
        bridge("count", 0, 32, std::to_string(bands.size()));
        bridge("type", 0, 20, types);
        // The response's parameters are tied to the bridges by their "ui.<name>" paths.
        addUIParam(response, "freq-param", {{"genname", "freq"}, {"bridge", "ui.freq"}});
        addUIParam(response, "gain-param", {{"genname", "gain"}, {"bridge", "ui.gain"}});
        addUIParam(response, "bw-param", {{"genname", "bw"}, {"bridge", "ui.bw"}});
        addUIParam(response, "filter-count-param", {{"bridge", "ui.count"}});
        addUIParam(response, "filter-type-param", {{"bridge", "ui.type"}});
        const std::string w = std::to_string(width), h = std::to_string(height);
        check(CParamTestTree::build(object, ui, "ui:view", "window",
                                    {{"is-root-view", "true"}, {"width", w.c_str()}, {"height", h.c_str()}}));
        window = dynamic_cast<CView*>(object);
        // Each path names an object built above under ui.
        std::vector<std::pair<const char*, const char*>> attrs = {
            {"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"filter-response", "ui.response"},
            {"fade-timer", "ui.fade-timer"}, {"group-selector", "ui.groups"}, {"min-max-freq", "ui.freq-range"},
            {"min-max-gain", "ui.gain-range"}, {"fade-time", "0.25"}, {"brush-size-current", "1.5"},
            {"brush-size-summary", "2"}};
        attrs.insert(attrs.end(), graphAttrs.begin(), graphAttrs.end());
        // The local builder is used because these attributes are a vector built at run time.
        check(ParamTestTreeBuild(object, window, "ui:graph", "graph", attrs));
        graph = dynamic_cast<CGraph*>(object);
        // The layout gives the graph its size inside the window: 100% of width x height.
        check(window->updateLayout());
        connector->take();
    }
    // A new gain in dB for band b, as the audio side announces it.
    void changeGain(int b, double gain) {
        // One value, converted from dB to the ratio the gain bridge carries.
        const std::vector<double> values = {std::pow(10.0, gain / 20.0)};
        // Group 0, starting at element b, with a count of 1. Only band b changes.
        connector->replyParamUpdate(gainBridge->listenHandle(), floatChange(0, b, values));
        connector->take();
    }
    // Aborts with the error's message instead of asserting, so the benchmark can also use it
    // outside GoogleTest. A null error passes.
    static void check(CError* error) {
        if (error == nullptr)
            return;
        std::fprintf(stderr, "graph tree set-up failed: %s\n", error->message().narrowed().chars8());
        std::abort();
    }
    // CParamTestTree::build with attributes listed at run time.
    static CError* ParamTestTreeBuild(CObject*& out, CObject* parent, const char* tag, const char* name,
                                      const std::vector<std::pair<const char*, const char*>>& attrs) {
        if (CError* err = parent->addChild(out, CString(tag), CString(name), false)) return err;
        for (const auto& [key, value] : attrs)
            if (CError* err = out->setAttr(CString(key), CString(value), false)) return err;
        if (CError* err = out->init()) return err;
        if (CError* err = out->createChilds()) return err;
        return out->initChilds();
    }

    CAudioFilterRBJGen gen;
    std::vector<std::unique_ptr<CAudioParamInfo>> infos;
    CParamBridge* gainBridge = nullptr;
    CFilterResponse* response = nullptr;
    CView* window = nullptr;
    CGraph* graph = nullptr;
};

} // namespace tal
