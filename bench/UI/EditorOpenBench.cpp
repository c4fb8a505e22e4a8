// How long opening the editor holds the host's main thread: the processor time of the thread that
// calls createView("editor") and then attached() with the host's window (CLOCK_THREAD_CPUTIME_ID of
// that thread: work the plug-in hands to other threads is not counted, time the thread waits
// for it is not either), on the first open in a process (nothing decoded yet) and on a reopen
// (the same instance, after the first editor has closed and freed what it decoded). The host calls
// attached() at once after createView, as hosts do, so the plug-in has no head start. The plug-in
// is loaded through its VST 3 bundle by the host code in tools/, one instance set up and fed a
// few blocks, the editor put into a window on a private Xvfb whose run loop serves it for a while
// after each open. Every run is a process of its own (the first open is a process's first); the
// counters are the median and the largest figure over the runs (TAL_EDITOR_OPEN_RUNS, 9 by
// default), in milliseconds: "open ms", "reopen ms" of processor time, and the wall time of the
// same calls ("open wall ms", "reopen wall ms"). The reference, BM_DelmaroEditorOpenSetsDecoded: the
// same open with nothing to decode (a second instance's editor opened while the first one's is
// open, every set it asks for already decoded). The plug-in keeps its settings in a scratch folder.
#include "CHostModule.h"
#include "CHostPlugin.h"
#include "CPollRunLoop.h"
#include "support/MeasureInChild.h"
#include "support/RunFigures.h"
#include "support/ScratchSettings.h"
#include "support/ShowEditor.h"
#include "support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace Steinberg::Vst;

constexpr double kRate = 48000.0;
constexpr int kFrames = 512;

// What one process measured: the open and the reopen.
struct Figures {
    tal::bench::CEditorOpenTimes open, reopen;
    char error[200] = {};
};

void fail(Figures& f, const std::string& text) { std::snprintf(f.error, sizeof f.error, "%s", text.c_str()); }

// Makes and starts an instance of the loaded module and feeds it a few blocks; the error text, empty
// when it runs.
std::string startInstance(delmaro_tool::CHostModule& module, delmaro_tool::CHostPlugin& plugin) {
    std::string e = plugin.create(module.factory());
    if (e.empty())
        e = plugin.start(kRate, kFrames, kSample32, 2, 2);
    std::vector<float> l(kFrames, 0.25f), r(kFrames, -0.25f), outL(kFrames), outR(kFrames);
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {outL.data(), outR.data()};
    for (int b = 0; e.empty() && b < 8; ++b)
        plugin.processBuffers32(ins, 2, outs, 2, kFrames);
    return e;
}

// The product's case: the first open of the process and a reopen of the same instance. The
// reference (`decoded`): an editor of a second instance opened while the first instance's editor is
// open, so that every set it asks for is decoded already: the open without any decoding.
void measure(Figures& f, bool decoded) {
    tal::bench::CBenchHost host(TAL_PLUGIN_MODULE);
    if (!host.error.empty())
        return fail(f, host.error);
    delmaro_tool::CHostModule& module = host.module;
    delmaro_tool::CHostPlugin plugin, second;
    std::string e = startInstance(module, plugin);
    if (e.empty() && decoded)
        e = startInstance(module, second);
    if (!e.empty())
        return fail(f, e);
    delmaro_tool::CPollRunLoop loop;
    tal::bench::CEditorOpenTimes first;
    if (decoded) {
        std::string inner;
        e = tal::bench::showEditor(plugin, host.parent(), loop, 600, first, [&] {
            inner = tal::bench::showEditor(second, host.parent(), loop, 600, f.open, [] {});
        });
        if (e.empty())
            e = inner;
    } else {
        e = tal::bench::showEditor(plugin, host.parent(), loop, 600, f.open, [] {});
        if (e.empty())
            e = tal::bench::showEditor(plugin, host.parent(), loop, 600, f.reopen, [] {});
    }
    if (!e.empty())
        fail(f, e);
}

int runs() { return tal::bench::runsFromEnvironment("TAL_EDITOR_OPEN_RUNS", 9); }

using tal::bench::addMedianAndMax;

// Runs the measurement in a process of its own per run and reports the medians and the largest
// figures; `decoded` measures the reference (the open only).
void report(benchmark::State& state, bool decoded) {
    static tal::bench::CScratchSettings settings("tal-editor-open-bench");
    (void)tal::XvfbServer::instance();   // the server outlives the measuring processes
    std::vector<double> openCpu, openWall, reopenCpu, reopenWall;
    for (auto _ : state) {
        for (int run = 0; run < runs(); ++run) {
            Figures f;
            if (!tal::bench::measureInChild([&](Figures& mine) { measure(mine, decoded); }, f))
                return state.SkipWithError("the measuring process gave no figures");
            if (f.error[0] != 0)
                return state.SkipWithError(f.error);
            openCpu.push_back(f.open.cpuMs);
            openWall.push_back(f.open.wallMs);
            reopenCpu.push_back(f.reopen.cpuMs);
            reopenWall.push_back(f.reopen.wallMs);
        }
    }
    addMedianAndMax(state, "open ms", openCpu);
    addMedianAndMax(state, "open wall ms", openWall);
    if (!decoded) {
        addMedianAndMax(state, "reopen ms", reopenCpu);
        addMedianAndMax(state, "reopen wall ms", reopenWall);
    }
}

void BM_DelmaroEditorOpen(benchmark::State& state) { report(state, false); }
void BM_DelmaroEditorOpenSetsDecoded(benchmark::State& state) { report(state, true); }

} // namespace

BENCHMARK(BM_DelmaroEditorOpen)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelmaroEditorOpenSetsDecoded)->Iterations(1)->Unit(benchmark::kMillisecond);
