// The response graph's preparation per frame with 32 bands of the peaking designer, every band
// curve drawn ("is-show-all-graphs"), over a graph 1000 pixels wide (one response point per column):
// - GraphBandChangeFrame: one band's gain changes (as during a drag; the change arrives through its
//   parameter outside the timing), then CGraph::prepareDraw: the response designs and evaluates that
//   band again, sums the 32 bands, and the graph builds its 33 column curves and drawing jobs.
// - GraphSteadyFrame: prepareDraw with nothing changed (the drawing jobs only).
// - Reference: the plain version of the band-change frame written here: the band's biquad evaluated
//   per column over precomputed cos/sin tables, one logarithm per column, the sum of the
//   32 dB rows, and the 33 rows mapped to pixel points in buffers kept between frames.
// The editor trees are the test support's (tests/support).

#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Core/CWorkerThreadPool.h"
#include "UI/CGraph.h"
#include "support/FilterTestSupport.h"
#include "support/GraphBandsTree.h"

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

double bandFreq(int b) { return 25.0 * std::pow(1.22, b); }
double bandGain(int b) { return (b % 2 == 0 ? 1.0 : -1.0) * (2.0 + 0.25 * b); }
double bandWidth(int b) { return 0.5 + 0.05 * (b % 8); }

class BenchTree : public CGraphBandsTree {
public:
    BenchTree() {
        SetUp();
        std::vector<CGraphBand> bands;
        for (int b = 0; b < kBands; ++b)
            bands.push_back({bandFreq(b), bandGain(b), bandWidth(b)});
        build(bands, kWidth, kHeight,
              {{"is-show-all-graphs", "true"}, {"summary-color", "/GraphSummaryLines"}, {"line-color", "/GraphLines"},
               {"current-color", "/GraphCurrentLines"}});
        graph->selectColorStates();
        benchmark::DoNotOptimize(graph->prepareDraw());
    }
    ~BenchTree() override {
        TearDown();
        CWorkerThreadPool::releaseIdleWorkers();
    }
    void TestBody() override {}
    using CGraphBandsTree::changeGain;
    using CGraphBandsTree::graph;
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
            stages[b] = test::design(gen, bandFreq(b), std::pow(10.0, bandGain(b) / 20.0), bandWidth(b), kFs);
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
