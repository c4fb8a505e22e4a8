#pragma once

#include "CHostModule.h"
#include "CHostPlugin.h"
#include "CPollRunLoop.h"
#include "support/HostX11Window.h"
#include "support/RunLoopPlugFrame.h"
#include "support/XvfbServer.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

namespace tal::bench {

// The host's top-level window on the private Xvfb that the benchmark's parent process started, for
// a measuring process; null window and the reason in `error` when there is none.
struct CBenchHostWindow {
    std::unique_ptr<tal::test::CHostX11Window> window;
    std::string error;

    CBenchHostWindow() {
        tal::XvfbServer& server = tal::XvfbServer::instance();
        if (!server.running()) {
            error = "no X server: " + server.failure();
            return;
        }
        window = std::make_unique<tal::test::CHostX11Window>(server.display());
        if (!window->isOpen()) {
            window.reset();
            error = "no connection to " + server.display();
        }
    }
};

// The host's window (CBenchHostWindow) and the plug-in's module loaded from `modulePath`, for a
// measuring process; `error` says why when either is missing, and is empty otherwise.
struct CBenchHost {
    CBenchHostWindow host;
    delmaro_tool::CHostModule module;
    std::string error;

    explicit CBenchHost(const char* modulePath) {
        error = host.window == nullptr ? host.error : module.open(modulePath);
    }
    // The window as the editor view's attached() takes it.
    void* parent() const noexcept { return host.window->parent(); }
};

// What opening an editor took on the calling thread (the host's main thread): its processor time
// (CLOCK_THREAD_CPUTIME_ID: work handed to other threads is not counted, nor time spent waiting)
// and the wall time of createView and attached together, in milliseconds.
struct CEditorOpenTimes {
    double cpuMs = 0.0, wallMs = 0.0;
};

inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Opens the instance's editor in the host's window `parent` as a host does (createView, its frame
// on the run loop, attached at once), lets the run loop serve it for `ms`, calls `whileOpen()`, and
// closes it (removed, release), serving the loop 100 ms more. The error text, empty when the editor
// opened; `times` receives what the open took.
template <class WhileOpen>
std::string showEditor(delmaro_tool::CHostPlugin& plugin, void* parent, delmaro_tool::CPollRunLoop& loop, int ms,
                       CEditorOpenTimes& times, WhileOpen&& whileOpen) {
    tal::test::CRunLoopPlugFrame frame(loop);
    const double cpu0 = threadCpuMs();
    const auto wall0 = std::chrono::steady_clock::now();
    Steinberg::IPlugView* view = plugin.controller()->createView(Steinberg::Vst::ViewType::kEditor);
    if (view == nullptr)
        return "the plug-in made no editor";
    view->setFrame(&frame);
    const bool open = view->attached(parent, "X11EmbedWindowID") == Steinberg::kResultOk;
    times.cpuMs = threadCpuMs() - cpu0;
    times.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
    if (open) {
        loop.runFor(ms);
        whileOpen();
        view->removed();
    }
    view->setFrame(nullptr);
    view->release();
    loop.runFor(100);
    return open ? std::string() : "the editor did not open";
}

} // namespace tal::bench
