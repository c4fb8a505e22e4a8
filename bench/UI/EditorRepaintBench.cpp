// The product's editor, its description loaded on a real instance as the plug-in and the shot tool
// load it, at 790 x 500 points: a full repaint at scale 1 (790 x 500 pixels) and 2 (1580 x 1000),
// every sector dirty with its cache dropped, rendered with 0, 1, 2 and 4 render jobs and presented
// to the headless backend; and one frame of the settled editor that nobody touches (the instance
// processing silence, which should paint nothing, or noise, which moves the live spectrum; the
// timers and bridges pumped). Counters: the views, the bytes of the sectors' back buffers, view
// caches and side (scratch) bitmaps.
// And one frame of a band drag at scales 1 and 2: the pointer, pressed on a band's handle, moves
// and the frame's window events (the move, the paint of the sectors that changed, the presents)
// are timed; the full repaint at the same scale is what a frame costs that repaints everything.
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/ProductEditorTree.h"
#include "support/FullRepaint.h"
#include "support/ProductDisplay.h"

#include <benchmark/benchmark.h>

#include <string>

namespace tal {
namespace {

// The product editor's test tree outside a test: set-up builds the instance and the editor and
// lets it settle, tear-down releases them.
class EditorTree : public CProductEditorTree {
public:
    explicit EditorTree(double scale, bool noise = false) {
        visualScale = scale;
        isNoise = noise;
        SetUp();
        run(40);   // a second of frames: the first paint, the first replies, the animations done
        renderer = find<CWindowRenderer>("window-renderer");
    }
    ~EditorTree() override { TearDown(); }
    void TestBody() override {}
    void frame() { run(1); }
    using CProductEditorTree::eventSeconds;
    using CProductEditorTree::mouse;
    using CProductEditorTree::run;
    using CProductEditorTree::setPeakAt200;
    using CProductEditorTree::takeDrawnSectors;
    const CHeadlessWindowBackend& backend() const { return screen; }
    static void startApplication() { SetUpTestSuite(); }
    static void finishApplication() { TearDownTestSuite(); }

    int viewCount() const { return renderer != nullptr ? countViews(renderer->rootView()) : 0; }

    CWindowRenderer* renderer = nullptr;

private:
    static int countViews(const CObject* object) {
        int n = dynamic_cast<const CView*>(object) != nullptr ? 1 : 0;
        for (int i = 0; i < object->childCount(); ++i)
            n += countViews(object->child(i));
        return n;
    }
};

// The application with the product's description, once for the whole run.
struct Application {
    Application() { EditorTree::startApplication(); }
    ~Application() { EditorTree::finishApplication(); }
};
Application& application() {
    static Application app;
    return app;
}

const char* labelOf(double scale) { return scale == 1 ? "790x500" : "1580x1000"; }

// Whether the editor has its window renderer; the benchmark is skipped when not.
bool hasRenderer(const EditorTree& tree, benchmark::State& state) {
    if (tree.renderer != nullptr && tree.renderer->sectorMap() != nullptr)
        return true;
    state.SkipWithError("the editor has no window renderer");
    return false;
}

void BM_EditorRepaint(benchmark::State& state) {
    application();
    const double scale = double(state.range(0));
    EditorTree tree(scale);
    if (!hasRenderer(tree, state))
        return;
    CWindowRenderer::setForcedRenderJobs(int(state.range(1)));
    for (auto _ : state)
        if (!bench::repaintWholeWindow(*tree.renderer, state))
            break;
    CWindowRenderer::setForcedRenderJobs(-1);
    state.counters["views"] = tree.viewCount();
    bench::countSectorBytes(*tree.renderer->sectorMap(), state);
    state.SetLabel(labelOf(scale));
}
BENCHMARK(BM_EditorRepaint)
    ->ArgsProduct({{1, 2}, {0, 1, 2, 4}})
    ->ArgNames({"scale", "jobs"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One frame of the editor while nobody touches it: a block of audio, the main loop's calls and
// timers (the render timer's tick included) and the bridges. With silence nothing changes on screen
// and nothing should be painted; with noise the live spectrum moves and its part of the display is
// painted and presented every frame. Counter: the presents (blits) per frame.
void BM_EditorIdleFrame(benchmark::State& state) {
    application();
    const double scale = double(state.range(0));
    EditorTree tree(scale, state.range(1) != 0);
    if (tree.renderer == nullptr) {
        state.SkipWithError("the editor has no window renderer");
        return;
    }
    const CHeadlessWindowBackend::Window* window = tree.backend().window(tree.renderer->windowId());
    const int presents = window != nullptr ? window->presentCount : 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        tree.frame();
        ++frames;
    }
    state.counters["presents_per_frame"] =
        window != nullptr && frames > 0 ? double(window->presentCount - presents) / double(frames) : -1.0;
    state.SetLabel(std::string(labelOf(scale)) + (state.range(1) != 0 ? ", noise" : ", silence"));
}
BENCHMARK(BM_EditorIdleFrame)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"scale", "noise"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// One frame of a drag of band 1 (a peak at 200 Hz, +6 dB): the pointer, pressed on its handle,
// moves 12 points right and 6 down, then back, one step per frame. The time is that of the frame's
// window events (the move through the curve editor, the preparation and paint of the dirty
// sectors, the presents), without the audio block and the timers. Counters per frame: the sectors
// drawn and their pixels.
void BM_EditorDragFrame(benchmark::State& state) {
    application();
    const double scale = double(state.range(0));
    EditorTree tree(scale);
    if (!hasRenderer(tree, state))
        return;
    tree.setPeakAt200();
    tree.run(40);
    double x = test::display::columnOf(200.0), y = test::display::rowOf(6.0);
    tree.mouse(CNativeEvent::Type::MouseMove, x, y);
    tree.run(8);
    tree.mouse(CNativeEvent::Type::MouseButton, x, y, true, CNativeEvent::kLeftButton);
    tree.run(1);
    CSectorMap& map = *tree.renderer->sectorMap();
    tree.takeDrawnSectors(map);
    double sectors = 0.0, pixels = 0.0, sign = 1.0;
    for (auto _ : state) {
        x += 12.0 * sign;
        y += 6.0 * sign;
        sign = -sign;
        tree.mouse(CNativeEvent::Type::MouseMove, x, y, false, CNativeEvent::kLeftButton);
        tree.eventSeconds = 0.0;
        tree.frame();
        state.SetIterationTime(tree.eventSeconds);
        for (const CDrawnSector& sector : tree.takeDrawnSectors(map)) {
            sectors += 1.0;
            pixels += double(sector.rect.width) * double(sector.rect.height);
        }
    }
    tree.mouse(CNativeEvent::Type::MouseButton, x, y, false, 0);
    tree.run(1);
    const double frames = double(state.iterations());
    state.counters["sectors_per_frame"] = frames > 0 ? sectors / frames : 0.0;
    state.counters["pixels_per_frame"] = frames > 0 ? pixels / frames : 0.0;
    state.SetLabel(labelOf(scale));
}
BENCHMARK(BM_EditorDragFrame)->Arg(1)->Arg(2)->ArgName("scale")->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
} // namespace tal
