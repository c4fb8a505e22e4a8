// The product's editor, its description loaded on a real instance as the plug-in and the shot tool
// load it, at 790 x 500 points: a full repaint at scale 1 (790 x 500 pixels) and 2 (1580 x 1000),
// every sector dirty with its cache dropped, rendered with 0, 1, 2 and 4 render jobs and presented
// to the headless backend; and one frame of the settled, idle editor (the instance processing
// silence, the timers and bridges pumped), which should paint nothing. Counters: the views, the
// bytes of the sectors' back buffers, view caches and side (scratch) bitmaps.
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/ProductEditorTree.h"
#include "support/FullRepaint.h"

#include <benchmark/benchmark.h>

namespace tal {
namespace {

// The product editor's test tree outside a test: set-up builds the instance and the editor and
// lets it settle, tear-down releases them.
class EditorTree : public CProductEditorTree {
public:
    explicit EditorTree(double scale) {
        visualScale = scale;
        SetUp();
        run(40);   // a second of frames: the first paint, the first replies, the animations done
        renderer = find<CWindowRenderer>("window-renderer");
    }
    ~EditorTree() override { TearDown(); }
    void TestBody() override {}
    void frame() { run(1); }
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

void BM_EditorRepaint(benchmark::State& state) {
    application();
    const double scale = double(state.range(0));
    EditorTree tree(scale);
    if (tree.renderer == nullptr || tree.renderer->sectorMap() == nullptr) {
        state.SkipWithError("the editor has no window renderer");
        return;
    }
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

// One frame of the idle editor: a block of silence, the main loop's calls and timers (the render
// timer's tick included) and the bridges. Counter: the presents (blits) per frame.
void BM_EditorIdleFrame(benchmark::State& state) {
    application();
    const double scale = double(state.range(0));
    EditorTree tree(scale);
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
    state.SetLabel(labelOf(scale));
}
BENCHMARK(BM_EditorIdleFrame)->Arg(1)->Arg(2)->ArgName("scale")->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace tal
