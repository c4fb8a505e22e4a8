// The curve editor's preparation per frame with 32 bands over a window of 400 x 200 points at 2x
// (800 x 400 pixels), colourised, two bands selected and one current:
// - SurfaceBandMoveFrame: one band moves (as during a drag: its record changes and the geometry is
//   marked stale), then CControlSurfaceVisual::prepareDraw: the point display records of all 32
//   bands are rebuilt (screen positions, hit rectangles, colours and hues) and the display list of
//   markers, selection rings and band colours is built again.
// - SurfaceSteadyFrame: prepareDraw with nothing changed (the display list only).
// - Reference: the plain version of the band-move frame written here: 32 positions mapped to pixels,
//   a hue and an RGB colour per band, and one draw record (frame, x, y, colour) per marker and ring,
//   in vectors kept between frames.
// The response graph's own frame is GraphPrepareBench's; a drag frame costs both.
// The surface tree is the test support's (tests/UI/Controls).

#include "Other/CColor.h"
#include "UI/Controls/SurfaceDrawTestTree.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace tal {
namespace {

constexpr int kBands = 32;
constexpr double kScale = 2.0;

double bandX(int b) { return (b + 0.5) / kBands; }
double bandY(int b) { return 0.5 + 0.4 * std::sin(b * 0.7); }

class BenchTree : public CControlSurfaceDrawTest {
public:
    BenchTree() {
        SetUp();
        std::vector<std::pair<double, double>> points;
        for (int b = 0; b < kBands; ++b)
            points.push_back({bandX(b), bandY(b)});
        surface = makeSurface({{"colorized-bands-enable", "true"}}, points, kScale);
        surface->selection()->addPoint({0, 3}, true);
        surface->selection()->addPoint({0, 9}, true);
        surface->mCurrentPoint = {0, 3};
        surface->selectColorStates();
        benchmark::DoNotOptimize(surface->prepareDraw());
    }
    ~BenchTree() override { TearDown(); }
    void TestBody() override {}
    // Moves band b to height y the way a drag step does: the record changes, the geometry is stale.
    void moveBand(int b, double y) {
        surface->layer(0)->points[static_cast<std::size_t>(b)]->y = y;
        surface->markLayoutChanged();
    }

    CDrawTestSurface* surface = nullptr;
};

BenchTree& tree() {
    static BenchTree t;
    return t;
}

void BM_SurfaceBandMoveFrame(benchmark::State& state) {
    BenchTree& t = tree();
    int b = 0;
    double dy = 0.05;
    for (auto _ : state) {
        state.PauseTiming();
        t.moveBand(b, bandY(b) + dy);
        state.ResumeTiming();
        benchmark::DoNotOptimize(t.surface->prepareDraw());
        b = (b + 1) % kBands;
        dy = -dy;
    }
    state.counters["ops"] = double(t.surface->displayList().size());
}
BENCHMARK(BM_SurfaceBandMoveFrame);

void BM_SurfaceSteadyFrame(benchmark::State& state) {
    BenchTree& t = tree();
    for (auto _ : state)
        benchmark::DoNotOptimize(t.surface->prepareDraw());
}
BENCHMARK(BM_SurfaceSteadyFrame);

// The plain band-move frame: positions, hues and one record per marker and selection ring.
struct Reference {
    struct Op {
        std::int32_t frame, x, y;
        std::uint8_t rgb[3];
    };
    Reference() {
        for (int b = 0; b < kBands; ++b)
            ys[b] = bandY(b);
        ops.reserve(2 * kBands);
    }
    void frame(int moved, double y) {
        ys[moved] = y;
        ops.clear();
        const double width = 400.0 * kScale, height = 200.0 * kScale;
        for (int b = 0; b < kBands; ++b) {
            const double sx = bandX(b) * width, sy = (1.0 - ys[b]) * height;
            double rgb[3];
            CColor::hueToRGB(rgb, sx / width);
            Op op{0, std::int32_t(std::lround(sx - 10 * kScale)), std::int32_t(std::lround(sy - 10 * kScale)), {}};
            for (int c = 0; c < 3; ++c)
                op.rgb[c] = std::uint8_t(std::lround(std::clamp(rgb[c], 0.0, 1.0) * 255.0));
            ops.push_back(op);
        }
        for (int b : {3, 9})
            ops.push_back({10, ops[std::size_t(b)].x - std::int32_t(2 * kScale), ops[std::size_t(b)].y - std::int32_t(2 * kScale),
                           {255, 255, 255}});
    }
    double ys[kBands];
    std::vector<Op> ops;
};

void BM_ReferenceBandMoveFrame(benchmark::State& state) {
    static Reference r;
    int b = 0;
    double dy = 0.05;
    for (auto _ : state) {
        r.frame(b, bandY(b) + dy);
        benchmark::DoNotOptimize(r.ops.data());
        b = (b + 1) % kBands;
        dy = -dy;
    }
}
BENCHMARK(BM_ReferenceBandMoveFrame);

} // namespace
} // namespace tal
