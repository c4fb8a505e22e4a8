// How long closing an editor holds the host's main thread when several instances have one open:
// eight instances of the plug-in, loaded through its VST 3 bundle by the host code in tools/, run
// on an audio thread paced in real time (noise, so that their spectra move); their eight editors
// are opened in a host window on a private Xvfb, served by the host's poll run loop for two seconds,
// and then closed one after the other as a host closes them (removed, the frame taken away,
// release), the loop serving the others for a fifth of a second between closes. The argument is the
// host's content scale (1, or 2 as on a high-density screen). Each close is
// timed on the calling thread: its processor time (CLOCK_THREAD_CPUTIME_ID: work handed to other
// threads is not counted, time the thread waits for it is not either) and its wall time. The last
// close frees what the editors of the process shared; the others free only their own editor. A
// second after the last close one editor is opened again ("reopen ms", the processor time of
// createView and attached) and closed again ("reclose ms"). Every run is a process of its own; the
// counters are the median and the largest figure over the runs (TAL_EDITOR_CLOSE_RUNS, 5 by
// default), in milliseconds: "last close ms" and "last close wall ms", "other close ms" and "other
// close wall ms" (the largest of the seven other closes of a run), "reopen ms", "reclose ms"; and
// "closed MB", the process's resident set a second after the last close (the eight instances
// running, no editor open). The plug-in keeps its settings in a scratch folder.
#include "CHostModule.h"
#include "CHostPlugin.h"
#include "CPollRunLoop.h"
#include "support/MeasureInChild.h"
#include "support/PacedAudioThread.h"
#include "support/ResidentSet.h"
#include "support/RunFigures.h"
#include "support/ScratchSettings.h"
#include "support/ShowEditor.h"
#include "support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kRate = tal::bench::CPacedAudioThread::kRate;
constexpr int kBlock = tal::bench::CPacedAudioThread::kBlock;
constexpr int kEditors = 8;

// What one process measured: times in milliseconds, the resident set in megabytes.
struct Figures {
    double lastCpu = 0, lastWall = 0, otherCpu = 0, otherWall = 0, reopenCpu = 0, recloseCpu = 0, closedMB = 0;
    char error[200] = {};
};

void fail(Figures& f, const std::string& text) { std::snprintf(f.error, sizeof f.error, "%s", text.c_str()); }

// An editor of the instance opened as a host opens it, on the loop's frame; null when it did not open.
IPlugView* openEditor(delmaro_tool::CHostPlugin& plugin, IPlugFrame& frame, void* parent, float scale) {
    IPlugView* view = nullptr;
    (void)tal::bench::openEditorView(plugin, frame, parent, scale, view);
    return view;
}

// What a close took on the calling thread, in milliseconds: its processor time and its wall time.
struct CloseTimes {
    double cpuMs = 0.0, wallMs = 0.0;
};

// Closes the editor as a host does; what it took of the calling thread.
CloseTimes closeEditor(IPlugView* view) {
    CloseTimes t;
    const double cpu0 = tal::bench::threadCpuMs();
    const auto wall0 = std::chrono::steady_clock::now();
    tal::bench::closeEditorView(view);
    t.cpuMs = tal::bench::threadCpuMs() - cpu0;
    t.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
    return t;
}

void measure(Figures& f, float scale) {
    tal::bench::CBenchHost host(TAL_PLUGIN_MODULE);
    if (!host.error.empty())
        return fail(f, host.error);
    std::vector<std::unique_ptr<delmaro_tool::CHostPlugin>> plugins;
    for (int i = 0; i < kEditors; ++i) {
        auto plugin = std::make_unique<delmaro_tool::CHostPlugin>();
        std::string e = plugin->create(host.module.factory());
        if (e.empty())
            e = plugin->start(kRate, kBlock, kSample32, 2, 2);
        if (!e.empty())
            return fail(f, e);
        plugins.push_back(std::move(plugin));
    }
    delmaro_tool::CPollRunLoop loop;
    tal::test::CRunLoopPlugFrame frame(loop);
    {
        std::vector<delmaro_tool::CHostPlugin*> fed;
        for (auto& plugin : plugins)
            fed.push_back(plugin.get());
        tal::bench::CPacedAudioThread audio(fed, true);
        std::vector<IPlugView*> views;
        for (auto& plugin : plugins)
            if (IPlugView* view = openEditor(*plugin, frame, host.parent(), scale))
                views.push_back(view);
        if (views.size() == std::size_t(kEditors)) {
            loop.runFor(2000);
            for (std::size_t i = 0; i < views.size(); ++i) {
                const CloseTimes t = closeEditor(views[i]);
                if (i + 1 == views.size()) {
                    f.lastCpu = t.cpuMs;
                    f.lastWall = t.wallMs;
                } else {
                    f.otherCpu = std::max(f.otherCpu, t.cpuMs);
                    f.otherWall = std::max(f.otherWall, t.wallMs);
                }
                loop.runFor(200);
            }
            loop.runFor(1000);
            f.closedMB = tal::bench::residentBytes() / (1024.0 * 1024.0);
            const double cpu0 = tal::bench::threadCpuMs();
            IPlugView* again = openEditor(*plugins[0], frame, host.parent(), scale);
            f.reopenCpu = tal::bench::threadCpuMs() - cpu0;
            if (again != nullptr) {
                loop.runFor(500);
                f.recloseCpu = closeEditor(again).cpuMs;
                loop.runFor(200);
            } else {
                fail(f, "the editor did not open again after the last close");
            }
        } else {
            fail(f, "an editor did not open");
            for (IPlugView* view : views)
                closeEditor(view);
        }
    }
    for (auto& plugin : plugins)
        plugin->destroy();
}

void BM_DelmaroEditorCloseOfEight(benchmark::State& state) {
    static tal::bench::CScratchSettings settings("tal-editor-close-bench");
    (void)tal::XvfbServer::instance();   // the server outlives the measuring processes
    std::vector<double> lastCpu, lastWall, otherCpu, otherWall, reopenCpu, recloseCpu, closedMB;
    for (auto _ : state) {
        for (int run = 0; run < tal::bench::runsFromEnvironment("TAL_EDITOR_CLOSE_RUNS", 5); ++run) {
            Figures f;
            if (!tal::bench::measureInChild([&](Figures& mine) { measure(mine, float(state.range(0))); }, f))
                return state.SkipWithError("the measuring process gave no figures");
            if (f.error[0] != 0)
                return state.SkipWithError(f.error);
            lastCpu.push_back(f.lastCpu);
            lastWall.push_back(f.lastWall);
            otherCpu.push_back(f.otherCpu);
            otherWall.push_back(f.otherWall);
            reopenCpu.push_back(f.reopenCpu);
            recloseCpu.push_back(f.recloseCpu);
            closedMB.push_back(f.closedMB);
        }
    }
    tal::bench::addMedianAndMax(state, "last close ms", lastCpu);
    tal::bench::addMedianAndMax(state, "last close wall ms", lastWall);
    tal::bench::addMedianAndMax(state, "other close ms", otherCpu);
    tal::bench::addMedianAndMax(state, "other close wall ms", otherWall);
    tal::bench::addMedianAndMax(state, "reopen ms", reopenCpu);
    tal::bench::addMedianAndMax(state, "reclose ms", recloseCpu);
    tal::bench::addMedianAndMax(state, "closed MB", closedMB);
}

} // namespace

BENCHMARK(BM_DelmaroEditorCloseOfEight)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
