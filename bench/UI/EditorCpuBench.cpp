// What the open editor costs a host, as a host sees it: the plug-in's bundle loaded through the host
// code (tools/), an instance processing 48 kHz stereo in blocks of 512 frames on an audio thread
// paced in real time, and the editor attached to a window on a private Xvfb, its timers and its X
// connection served by the host's poll run loop on the main thread. After two seconds of settling,
// the process's CPU time (getrusage: user and system, every thread) is taken over a measured span
// of wall time (30 s; TAL_EDITOR_CPU_SECONDS sets another) and reported as "cpu_percent" of one
// core, with the audio thread's and the main thread's own shares ("audio_percent", "ui_percent").
// The cases: noise (the live spectrum moves every frame), silence (nothing on screen changes), noise
// with the host's window unmapped (a closed plug-in window that the host keeps, the editor's window
// unviewable), and the reference: the same instance and audio without an editor. The plug-in keeps
// its settings in a scratch folder of the run.
#include "CHostModule.h"
#include "CHostPlugin.h"
#include "CPollRunLoop.h"
#include "support/PacedAudioThread.h"
#include "support/RunLoopPlugFrame.h"
#include "support/ScratchSettings.h"
#include "support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kRate = tal::bench::CPacedAudioThread::kRate;
constexpr int kBlock = tal::bench::CPacedAudioThread::kBlock;

enum class Editor { Absent, Shown, Hidden };

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double measuredSeconds() {
    const char* text = std::getenv("TAL_EDITOR_CPU_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 30.0;
    return seconds >= 1.0 ? seconds : 30.0;
}

// The host's top-level window on a connection of its own (none without an editor).
struct CHostWindow {
    Display* display = nullptr;
    Window window = 0;
    bool open(const std::string& name) {
        display = XOpenDisplay(name.c_str());
        if (display == nullptr)
            return false;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1200, 800, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        return true;
    }
    ~CHostWindow() {
        if (display == nullptr)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};

void measure(benchmark::State& state, delmaro_tool::CPollRunLoop& loop, tal::bench::CPacedAudioThread& audio) {
    const double seconds = measuredSeconds();
    for (auto _ : state) {
        const double process0 = processCpuSeconds(), ui0 = threadCpuSeconds();
        audio.mark(true);
        const auto wall0 = std::chrono::steady_clock::now();
        loop.runFor(int(seconds * 1000.0));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        audio.mark(false);
        const double process = processCpuSeconds() - process0, ui = threadCpuSeconds() - ui0;
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * process / wall;
        state.counters["ui_percent"] = 100.0 * ui / wall;
        state.counters["audio_percent"] = 100.0 * audio.measuredCpu() / wall;
    }
}

void runHost(benchmark::State& state, Editor editor, bool noise) {
    static tal::bench::CScratchSettings settings("tal-editor-cpu");
    if (settings.folder.empty()) {
        state.SkipWithError("no scratch folder for the plug-in's settings");
        return;
    }
    tal::XvfbServer& server = tal::XvfbServer::instance();
    CHostWindow host;
    if (editor != Editor::Absent) {
        if (!server.running() || !host.open(server.display())) {
            state.SkipWithError(("no X server: " + server.failure()).c_str());
            return;
        }
        setenv("DISPLAY", server.display().c_str(), 1);
    }
    delmaro_tool::CHostModule module;
    if (const std::string error = module.open(TAL_PLUGIN_MODULE); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    delmaro_tool::CHostPlugin plugin;
    std::string error = plugin.create(module.factory());
    if (error.empty())
        error = plugin.start(kRate, kBlock, kSample32, 2, 2);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    delmaro_tool::CPollRunLoop loop;
    tal::test::CRunLoopPlugFrame frame(loop);
    IPlugView* view = nullptr;
    if (editor != Editor::Absent) {
        view = plugin.controller()->createView(ViewType::kEditor);
        if (view != nullptr)
            view->setFrame(&frame);
        if (view == nullptr ||
            view->attached(reinterpret_cast<void*>(std::uintptr_t(host.window)), "X11EmbedWindowID") != kResultOk) {
            state.SkipWithError("the editor did not open");
            if (view != nullptr) {
                view->setFrame(nullptr);
                view->release();
            }
            return;
        }
    }
    {
        tal::bench::CPacedAudioThread audio({&plugin}, noise);
        loop.runFor(2000);   // the first paints, the first frames of the analyser
        if (editor == Editor::Hidden) {
            XUnmapWindow(host.display, host.window);
            XSync(host.display, False);
            loop.runFor(500);
        }
        measure(state, loop, audio);
    }
    if (view != nullptr) {
        view->removed();
        view->setFrame(nullptr);
        view->release();
    }
}

void BM_EditorCpuNoise(benchmark::State& state) { runHost(state, Editor::Shown, true); }
void BM_EditorCpuSilence(benchmark::State& state) { runHost(state, Editor::Shown, false); }
void BM_EditorCpuNoiseHidden(benchmark::State& state) { runHost(state, Editor::Hidden, true); }
void BM_NoEditorNoise(benchmark::State& state) { runHost(state, Editor::Absent, true); }

} // namespace

BENCHMARK(BM_EditorCpuNoise)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_EditorCpuSilence)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_EditorCpuNoiseHidden)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_NoEditorNoise)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
