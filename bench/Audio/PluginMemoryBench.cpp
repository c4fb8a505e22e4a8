// Memory per plug-in instance, as a host sees it: the resident set of the process (from
// /proc/self/statm) while this plug-in's instances live, loaded through its VST 3 bundle by the host
// code in tools/, against the LSP Parametric Equalizer x16 Stereo through LADSPA (Debian's
// lsp-plugins-ladspa, benchmark only). Each case runs in a child process of its own, so that no
// case reuses memory an earlier one freed: the module is loaded, then N instances are made
// (initialised: the counter "init MB/inst"), set up at 48 kHz with 512-frame blocks and fed a few
// blocks of noise ("MB/inst"), then all destroyed ("kept MB": what stays of them while the module is
// loaded) and the module unloaded ("unloaded MB": what stays of the whole). "module MB" is what
// loading the module costs before any instance. The time is not what is measured here.
// The editor's case: one instance running, its editor opened in a window on a private Xvfb (served
// by a host's poll run loop) and drawn for a second ("editor MB": what the open editor adds), then
// closed, opened and closed again ("closed MB": what stays of the editor once it has closed).

#include "CHostModule.h"
#include "CHostPlugin.h"
#include "CPollRunLoop.h"
#include "support/MeasureInChild.h"
#include "support/ResidentSet.h"
#include "support/ScratchSettings.h"
#include "support/ShowEditor.h"
#include "support/XvfbServer.h"

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <ladspa.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Steinberg::Vst;
using tal::bench::residentBytes;

constexpr double kRate = 48000.0;
constexpr int kFrames = 512;
constexpr int kBlocks = 16;
constexpr double kMB = 1024.0 * 1024.0;
const char* const kPeerLabel = "http://lsp-plug.in/plugins/ladspa/para_equalizer_x16_stereo";

// What one case measured, in bytes of resident memory; sent from the child to the parent.
struct Figures {
    double module = 0, initialised = 0, running = 0, kept = 0, unloaded = 0;
    double editorOpen = 0, editorClosed = 0;   // the editor's case
    char error[200] = {};
};

void fail(Figures& f, const std::string& text) { std::snprintf(f.error, sizeof f.error, "%s", text.c_str()); }

// Noise in, somewhere to write out: what every instance is fed.
struct Buffers {
    std::vector<float> l, r, outL, outR;
    Buffers() : l(kFrames), r(kFrames), outL(kFrames), outR(kFrames) {
        unsigned s = 12345;
        for (int i = 0; i < kFrames; ++i) {
            s = s * 1664525u + 1013904223u;
            l[std::size_t(i)] = float(s >> 8) / float(1u << 24) - 0.5f;
            r[std::size_t(i)] = -l[std::size_t(i)];
        }
    }
};

// Loads the plug-in's module and records what that cost over `base`; false (and an error in f)
// when it does not load.
bool openModule(delmaro_tool::CHostModule& module, double base, Figures& f) {
    if (std::string e = module.open(TAL_PLUGIN_MODULE); !e.empty()) {
        fail(f, e);
        return false;
    }
    f.module = residentBytes() - base;
    return true;
}

void measureOurs(int instances, Figures& f) {
    const double base = residentBytes();
    {
        delmaro_tool::CHostModule module;
        if (!openModule(module, base, f))
            return;
        const double loaded = base + f.module;
        {
            std::vector<std::unique_ptr<delmaro_tool::CHostPlugin>> plugins;
            for (int i = 0; i < instances; ++i) {
                plugins.push_back(std::make_unique<delmaro_tool::CHostPlugin>());
                if (std::string e = plugins.back()->create(module.factory()); !e.empty())
                    return fail(f, e);
            }
            f.initialised = residentBytes() - loaded;
            Buffers io;
            float* ins[2] = {io.l.data(), io.r.data()};
            float* outs[2] = {io.outL.data(), io.outR.data()};
            for (auto& p : plugins) {
                if (std::string e = p->start(kRate, kFrames, kSample32, 2, 2); !e.empty())
                    return fail(f, e);
                for (int b = 0; b < kBlocks; ++b)
                    p->processBuffers32(ins, 2, outs, 2, kFrames);
            }
            f.running = residentBytes() - loaded;
        }
        f.kept = residentBytes() - loaded;
    }
    f.unloaded = residentBytes() - base;
}

// --- the editor ---

// Opens the instance's editor in the host's window and lets the run loop serve it for `ms`; closes
// it again. False (and an error in f) when it does not open.
bool showEditor(delmaro_tool::CHostPlugin& plugin, void* parent, delmaro_tool::CPollRunLoop& loop, int ms,
                Figures& f, double* openBytes) {
    tal::bench::CEditorOpenTimes times;
    const std::string e = tal::bench::showEditor(plugin, parent, loop, ms, times, [&] {
        if (openBytes != nullptr)
            *openBytes = residentBytes();
    });
    if (!e.empty())
        fail(f, e);
    return e.empty();
}

void measureEditor(int, Figures& f) {
    const tal::bench::CBenchHostWindow host;
    if (host.window == nullptr)
        return fail(f, host.error);
    const double base = residentBytes();
    {
        delmaro_tool::CHostModule module;
        if (!openModule(module, base, f))
            return;
        const double loaded = base + f.module;
        {
            delmaro_tool::CHostPlugin plugin;
            std::string e = plugin.create(module.factory());
            if (e.empty())
                e = plugin.start(kRate, kFrames, kSample32, 2, 2);
            if (!e.empty())
                return fail(f, e);
            Buffers io;
            float* ins[2] = {io.l.data(), io.r.data()};
            float* outs[2] = {io.outL.data(), io.outR.data()};
            for (int b = 0; b < kBlocks; ++b)
                plugin.processBuffers32(ins, 2, outs, 2, kFrames);
            const double running = residentBytes();
            f.running = running - loaded;
            delmaro_tool::CPollRunLoop loop;
            double open = 0.0;
            if (!showEditor(plugin, host.window->parent(), loop, 1000, f, &open) ||
                !showEditor(plugin, host.window->parent(), loop, 1000, f, nullptr))
                return;
            f.editorOpen = open - running;
            f.editorClosed = residentBytes() - running;
        }
    }
    f.unloaded = residentBytes() - base;
}

// --- the peer through LADSPA ---

void measurePeer(int instances, Figures& f) {
    const double base = residentBytes();
    void* library = nullptr;
    if (DIR* dir = opendir("/usr/lib/ladspa")) {
        while (dirent* e = readdir(dir))
            if (std::strncmp(e->d_name, "lsp-plugins", 11) == 0) {
                library = dlopen((std::string("/usr/lib/ladspa/") + e->d_name).c_str(), RTLD_NOW | RTLD_LOCAL);
                break;
            }
        closedir(dir);
    }
    if (library == nullptr)
        return fail(f, "lsp-plugins-ladspa is not installed (scripts/setup installs it)");
    const LADSPA_Descriptor* d = nullptr;
    auto get = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(library, "ladspa_descriptor"));
    for (unsigned long i = 0; get != nullptr && d == nullptr; ++i) {
        const LADSPA_Descriptor* c = get(i);
        if (c == nullptr)
            break;
        if (std::strcmp(c->Label, kPeerLabel) == 0)
            d = c;
    }
    if (d == nullptr)
        return fail(f, std::string("no plug-in labelled ") + kPeerLabel);
    const double loaded = residentBytes();
    f.module = loaded - base;
    {
        Buffers io;
        // Every control at its lower bound but within range: a valid setting for each instance.
        std::vector<std::vector<LADSPA_Data>> controls;
        std::vector<LADSPA_Handle> handles;
        for (int i = 0; i < instances; ++i) {
            LADSPA_Handle h = d->instantiate(d, static_cast<unsigned long>(kRate));
            if (h == nullptr)
                return fail(f, "the peer does not instantiate");
            handles.push_back(h);
            controls.emplace_back(d->PortCount);
            for (unsigned long p = 0; p < d->PortCount; ++p) {
                const std::string name = d->PortNames[p];
                float* buffer = name == "Input L" ? io.l.data() : name == "Input R" ? io.r.data()
                              : name == "Output L" ? io.outL.data() : name == "Output R" ? io.outR.data() : nullptr;
                if (buffer == nullptr) {
                    controls.back()[p] = d->PortRangeHints[p].LowerBound;
                    buffer = &controls.back()[p];
                }
                d->connect_port(h, p, buffer);
            }
        }
        f.initialised = residentBytes() - loaded;
        for (LADSPA_Handle h : handles) {
            if (d->activate != nullptr)
                d->activate(h);
            for (int b = 0; b < kBlocks; ++b)
                d->run(h, kFrames);
        }
        f.running = residentBytes() - loaded;
        for (LADSPA_Handle h : handles) {
            if (d->deactivate != nullptr)
                d->deactivate(h);
            d->cleanup(h);
        }
        f.kept = residentBytes() - loaded;
    }
    dlclose(library);
    f.unloaded = residentBytes() - base;
}

// Runs one measurement in a child process and hands its figures over; false (the benchmark
// skipped with the error) when it failed.
bool measureApart(benchmark::State& state, void (*measure)(int, Figures&), int instances, Figures& f) {
    for (auto _ : state) {
        if (!tal::bench::measureInChild([&](Figures& mine) { measure(instances, mine); }, f)) {
            state.SkipWithError("the measuring process gave no figures");
            return false;
        }
    }
    if (f.error[0] != 0) {
        state.SkipWithError(f.error);
        return false;
    }
    return true;
}

// Runs one measurement of instances in a child process and reports its figures as counters.
void report(benchmark::State& state, void (*measure)(int, Figures&)) {
    const int instances = int(state.range(0));
    Figures f;
    if (!measureApart(state, measure, instances, f))
        return;
    state.counters["module MB"] = f.module / kMB;
    state.counters["init MB/inst"] = f.initialised / kMB / instances;
    state.counters["MB/inst"] = f.running / kMB / instances;
    state.counters["kept MB"] = f.kept / kMB;
    state.counters["unloaded MB"] = f.unloaded / kMB;
}

void BM_DelmaroMemory(benchmark::State& state) { report(state, measureOurs); }
void BM_LspParaEqualizerMemory(benchmark::State& state) { report(state, measurePeer); }

void BM_DelmaroEditorMemory(benchmark::State& state) {
    static tal::bench::CScratchSettings settings("tal-memory-bench");
    (void)tal::XvfbServer::instance();   // the server outlives the measuring process
    Figures f;
    if (!measureApart(state, measureEditor, 1, f))
        return;
    state.counters["module MB"] = f.module / kMB;
    state.counters["MB/inst"] = f.running / kMB;
    state.counters["editor MB"] = f.editorOpen / kMB;
    state.counters["closed MB"] = f.editorClosed / kMB;
    state.counters["unloaded MB"] = f.unloaded / kMB;
}

} // namespace

BENCHMARK(BM_DelmaroMemory)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LspParaEqualizerMemory)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelmaroEditorMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
