// One paint of a framed panel in the product's frame art ("is.frame": corners, tiled edges and the
// centre fill), 240 x 144 points at window scale 1 and 2, into one sector covering it, against
// memcpy of the same pixel area (the bandwidth ceiling of touching every pixel once). Counters:
// Mpixel/s and "ratio" = our time / memcpy's time. The tree is the test support's (tests/support).
#include "UI/CSector.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/PanelTestTree.h"
#include "support/TimeRatio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tal {
namespace {

class BenchTree : public CPanelTestTree {
public:
    explicit BenchTree(double scale) {
        SetUp();
        CObject* set = nullptr;
        delete sets->addChild(set, CString("imageset"), CString("frame"), false);
        const std::string file = std::string(TAL_ASSET_DIR) + "/Gfx/Imagesets/frame.is";
        delete set->setAttr(CString("file"), CString(file.c_str()), true);
        addColor("Panel", "232830");
        frame = dynamic_cast<CFrame*>(panel("ui:frame-base", {{"image-set", "shared::is.frame"}, {"color", "Panel"},
                                                                 {"has-borders", "true"}, {"has-center", "true"}},
                                            "240", "144", scale));
        if (frame == nullptr || !frame->prepareDraw() || !frame->isLayoutValid()) {
            std::fprintf(stderr, "the frame laid out nothing\n");
            std::abort();
        }
        sharedData->prepareImages(0);
        width = std::int32_t(std::lround(240 * scale));
        height = std::int32_t(std::lround(144 * scale));
        sector = filledSector(0, 0, width, height, 0, 0, 0);
    }
    ~BenchTree() override { TearDown(); }
    void TestBody() override {}

    CFrame* frame = nullptr;
    std::unique_ptr<CSector> sector;
    std::int32_t width = 0, height = 0;
};

struct OurPaint {
    explicit OurPaint(BenchTree& t) : tree(t) {}
    void draw() {
        tree.frame->paint(*tree.sector);
        benchmark::DoNotOptimize(tree.sector->backBuffer->pixels());
        benchmark::ClobberMemory();
    }
    BenchTree& tree;
};

struct Memcpy {
    explicit Memcpy(BenchTree& t) : from(std::size_t(t.width) * std::size_t(t.height) * 4, 0x40), to(from.size()) {}
    void draw() {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    std::vector<std::uint8_t> from, to;
};

// Arg: the window scale.
void FramePaint(benchmark::State& state) {
    BenchTree tree(double(state.range(0)));
    OurPaint ours(tree);
    Memcpy theirs(tree);
    bench::runTimeRatio(state, ours, theirs, "ratio");
    // The share of the sector's pixels that the paint left other than the black it started from.
    const CLinearBitmap& pixels = *tree.sector->backBuffer;
    std::int64_t drawn = 0;
    for (std::int32_t y = 0; y < pixels.height(); ++y)
        for (std::int32_t x = 0; x < pixels.width(); ++x) {
            const std::uint8_t* p = pixels.pixel(x, y);
            drawn += (p[0] | p[1] | p[2]) != 0 ? 1 : 0;
        }
    state.counters["drawn_share"] = double(drawn) / (double(pixels.width()) * pixels.height());
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(tree.width) * tree.height * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(FramePaint)->Arg(1)->Arg(2);

} // namespace
} // namespace tal
