// The response graph's preparation per frame with 32 bands of the peaking designer, every band
// curve drawn ("is-show-all-graphs"), over a graph 1000 pixels wide (one response point per column):
// - GraphBandChangeFrame: one band's gain changes (as during a drag; the change arrives through its
//   parameter outside the timing), then CGraph::prepareDraw: the response designs and evaluates that
//   band again, sums the 32 bands, and the graph builds its 33 column curves and drawing jobs.
// - GraphSteadyFrame: prepareDraw with nothing changed (the drawing jobs only).
// - Reference: the plain version of the band-change frame written here: the band's 2 biquad stages
//   evaluated per column over precomputed cos/sin tables, one logarithm per column, the sum of the
//   32 dB rows, and the 33 rows mapped to pixel points in buffers kept between frames.
// The editor trees are the test support's (tests/support).

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CWorkerThreadPool.h"
#include "Other/Interface/CParamInterfaceMessageWriter.h"
#include "UI/CFilterResponse.h"
#include "UI/CGraph.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"
#include "UI/DisplayCreators.h"
#include "UI/PaletteCreators.h"
#include "UI/ViewCreators.h"
#include "support/BindingTestTree.h"
#include "support/FilterTestSupport.h"
#include "support/ParamTestTree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tal {
namespace {

constexpr int kBands = 32;
constexpr int kWidth = 1000;
constexpr int kHeight = 400;
constexpr double kFs = 48000.0;

std::string listOf(double (*value)(int)) {
    std::string text;
    for (int b = 0; b < kBands; ++b)
        text += (b > 0 ? "," : "") + std::to_string(value(b));
    return text;
}
double bandFreq(int b) { return 25.0 * std::pow(1.22, b); }
double bandGain(int b) { return (b % 2 == 0 ? 1.0 : -1.0) * (2.0 + 0.25 * b); }
double bandWidth(int b) { return 0.5 + 0.05 * (b % 8); }

class BenchTree : public CRecordingBindingTree {
public:
    BenchTree() {
        SetUp();
        CCreatorRegistry& registry = CCreatorRegistry::instance();   // tables may be registered already
        registry.registerTable(kDisplayCreatorTable);
        registry.registerTable(kViewCreatorTable);
        registry.registerTable(kPaletteCreatorTable);
        static const CCreatorTableEntry table[] = {
            {"bench:fltgen-array", &createObject<CAudioFilterGenArray>, &CObject::initScheme},
            {"", nullptr, nullptr},
        };
        registry.registerTable(table);
        CAudioFilterRBJGen::Options options;
        gen.configure(CAudioFilterRBJGen::kPeaking, options);
        CObject* object = nullptr;
        check(CParamTestTree::build(object, ui, "ui:window-shared-data", "window-shared-data", {}));
        check(ui->addChild(object, CString("ui:dynamic-palette"), CString("palette"), false));
        check(object->init());
        check(CParamTestTree::build(object, ui, "bench:fltgen-array", "gens", {}));
        dynamic_cast<CAudioFilterGenArray*>(object)->setGen(0, &gen);
        check(CParamTestTree::build(object, ui, "ui:sample-rate-monitor", "srm", {{"interface-client", "^client"}}));
        CParamInterfaceMessageWriter writer("update-sample-rate");
        writer.i32(1);
        writer.f64(kFs);
        connector->reply(writer);
        check(CParamTestTree::build(object, ui, "ui:min-max", "freq-range",
                                    {{"is-log", "true"}, {"min", "20"}, {"max", "20000"}, {"scale-power", "1"}}));
        check(CParamTestTree::build(object, ui, "ui:min-max", "gain-range", {{"min", "-12"}, {"max", "12"}, {"scale-power", "1"}}));
        check(CParamTestTree::build(object, ui, "core:object", "fade-timer", {}));
        check(CParamTestTree::build(object, ui, "test:group-source", "groups", {{"group", "0"}}));
        check(CParamTestTree::build(object, ui, "ui:filter-response", "response",
                                    {{"gen-array", "^gens"}, {"sample-rate-monitor", "^srm"}, {"filter-count", "32"},
                                     {"inactive-timeout", "0.35"}, {"combo-mode", "sum"}, {"combo-mode-peak", "max"}}));
        response = dynamic_cast<CFilterResponse*>(object);
        const std::string count = std::to_string(kBands);
        std::string types;
        for (int b = 0; b < kBands; ++b)
            types += b > 0 ? ",0" : "0";
        const auto bridge = [&](const char* what, double lo, double hi, const std::string& defaults) {
            infos.push_back(makeInfo(what, 1, lo, hi, defaults.c_str()));
            return bridgeWith(what, *infos.back());
        };
        bridge("freq", 10, 24000, listOf(bandFreq));
        gainBridge = bridge("gain", -30, 30, listOf(bandGain));
        bridge("bw", 0.01, 10, listOf(bandWidth));
        bridge("count", 0, 32, count);
        bridge("type", 0, 20, types);
        addUIParam(response, "freq-param", {{"genname", "freq"}, {"bridge", "ui.freq"}});
        addUIParam(response, "gain-param", {{"genname", "gain"}, {"bridge", "ui.gain"}});
        addUIParam(response, "bw-param", {{"genname", "bw"}, {"bridge", "ui.bw"}});
        addUIParam(response, "filter-count-param", {{"bridge", "ui.count"}});
        addUIParam(response, "filter-type-param", {{"bridge", "ui.type"}});
        const std::string w = std::to_string(kWidth), h = std::to_string(kHeight);
        check(CParamTestTree::build(object, ui, "ui:view", "window",
                                    {{"is-root-view", "true"}, {"width", w.c_str()}, {"height", h.c_str()}}));
        window = dynamic_cast<CView*>(object);
        check(CParamTestTree::build(object, window, "ui:graph", "graph",
                                    {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"},
                                     {"filter-response", "ui.response"}, {"fade-timer", "ui.fade-timer"}, {"group-selector", "ui.groups"},
                                     {"min-max-freq", "ui.freq-range"}, {"min-max-gain", "ui.gain-range"}, {"fade-time", "0.25"},
                                     {"brush-size-current", "1.5"}, {"brush-size-summary", "2"},
                                     {"is-show-all-graphs", "true"}, {"summary-color", "/GraphSummaryLines"},
                                     {"line-color", "/GraphLines"}, {"current-color", "/GraphCurrentLines"}}));
        graph = dynamic_cast<CGraph*>(object);
        check(window->updateLayout());
        graph->selectColorStates();
        benchmark::DoNotOptimize(graph->prepareDraw());
        connector->take();
    }
    ~BenchTree() override {
        TearDown();
        CWorkerThreadPool::releaseIdleWorkers();
    }
    void TestBody() override {}
    static void check(CError* error) {
        if (error == nullptr)
            return;
        std::fprintf(stderr, "set-up failed: %s\n", error->message().narrowed().chars8());
        std::abort();
    }
    // A new gain for band b, as the audio side announces it.
    void changeGain(int b, double gain) {
        const std::vector<double> values = {gain};
        connector->replyParamUpdate(gainBridge->listenHandle(), floatChange(0, b, values));
        connector->take();
    }

    CAudioFilterRBJGen gen;
    std::vector<std::unique_ptr<CAudioParamInfo>> infos;
    CParamBridge* gainBridge = nullptr;
    CFilterResponse* response = nullptr;
    CView* window = nullptr;
    CGraph* graph = nullptr;
};

BenchTree& tree() {
    static BenchTree t;
    return t;
}

void BM_GraphBandChangeFrame(benchmark::State& state) {
    BenchTree& t = tree();
    int b = 0;
    double gain = 3.0;
    std::size_t curves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t.changeGain(b, gain);
        state.ResumeTiming();
        benchmark::DoNotOptimize(t.graph->prepareDraw());
        curves = t.graph->curves().size();
        b = (b + 1) % kBands;
        gain = -gain;
    }
    state.counters["curves"] = double(curves);
    state.counters["points"] = double(t.graph->curves().empty() ? 0 : t.graph->curves()[0]->pointCount());
}
BENCHMARK(BM_GraphBandChangeFrame);

void BM_GraphSteadyFrame(benchmark::State& state) {
    BenchTree& t = tree();
    for (auto _ : state)
        benchmark::DoNotOptimize(t.graph->prepareDraw());
}
BENCHMARK(BM_GraphSteadyFrame);

// The plain band-change frame over the same designs and grid.
struct Reference {
    Reference() {
        CAudioFilterRBJGen gen;
        CAudioFilterRBJGen::Options options;
        gen.configure(CAudioFilterRBJGen::kPeaking, options);
        for (int b = 0; b < kBands; ++b)
            stages[b] = test::design(gen, bandFreq(b), bandGain(b), bandWidth(b), kFs);
        const double w0 = 2.0 * 3.141592653589793 * 20.0 / kFs, logStep = std::log(1000.0) / (kWidth - 1);
        for (int k = 0; k < kWidth; ++k) {
            const double w = w0 * std::exp(logStep * k);
            c1[k] = std::cos(w), s1[k] = std::sin(w), c2[k] = std::cos(2 * w), s2[k] = std::sin(2 * w);
        }
        for (int b = 0; b < kBands; ++b) {
            dB[b].assign(kWidth, 0.0);
            band(b);
        }
        sum.assign(kWidth, 0.0);
        for (auto& p : points)
            p.assign(2 * kWidth, 0.0);
    }
    void band(int b) {
        double* d = dB[b].data();
        for (int k = 0; k < kWidth; ++k) {
            double product = 1.0;
            for (const CAudioFilterStage& s : stages[b]) {
                const double* n = s.numerator;
                const double* a = s.denominator;
                const double nr = n[0] + n[1] * c1[k] + n[2] * c2[k], ni = n[1] * s1[k] + n[2] * s2[k];
                const double dr = 1.0 + a[0] * c1[k] + a[1] * c2[k], di = a[0] * s1[k] + a[1] * s2[k];
                product *= std::max((nr * nr + ni * ni) / (dr * dr + di * di), 1e-200);
            }
            d[k] = std::log(product) * 4.3429448190325175;
        }
    }
    void map(const std::vector<double>& row, std::vector<double>& out) {
        for (int k = 0; k < kWidth; ++k) {
            out[std::size_t(2 * k)] = double(k);
            out[std::size_t(2 * k + 1)] = kHeight * (1.0 - (row[std::size_t(k)] + 12.0) / 24.0);
        }
    }
    void frame(int b) {
        band(b);
        std::copy(dB[0].begin(), dB[0].end(), sum.begin());
        for (int j = 1; j < kBands; ++j)
            for (int k = 0; k < kWidth; ++k)
                sum[std::size_t(k)] += dB[j][std::size_t(k)];
        for (int j = 0; j < kBands; ++j)
            map(dB[j], points[j]);
        map(sum, points[kBands]);
    }

    CAudioFilterStageList stages[kBands];
    double c1[kWidth], s1[kWidth], c2[kWidth], s2[kWidth];
    std::vector<double> dB[kBands], sum;
    std::vector<double> points[kBands + 1];
};

void BM_ReferenceBandChangeFrame(benchmark::State& state) {
    static Reference r;
    int b = 0;
    for (auto _ : state) {
        r.frame(b);
        benchmark::DoNotOptimize(r.points[kBands].data());
        b = (b + 1) % kBands;
    }
}
BENCHMARK(BM_ReferenceBandChangeFrame);

} // namespace
} // namespace tal
