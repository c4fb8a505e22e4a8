#pragma once

#include "CHostModule.h"
#include "CHostPlugin.h"
#include "CPollRunLoop.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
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

// Opens the instance's editor in the host's window `parent` as a host does: createView, its frame,
// the content scale when it is not 1, attached at once. The error text, empty when the editor opened
// and `view` holds it; otherwise `view` is null (a view that did not attach is released).
inline std::string openEditorView(delmaro_tool::CHostPlugin& plugin, Steinberg::IPlugFrame& frame, void* parent,
                                  float scale, Steinberg::IPlugView*& view) {
    view = plugin.controller()->createView(Steinberg::Vst::ViewType::kEditor);
    if (view == nullptr)
        return "the plug-in made no editor";
    view->setFrame(&frame);
    if (scale != 1.0f) {
        Steinberg::IPlugViewContentScaleSupport* scaling = nullptr;
        if (view->queryInterface(Steinberg::IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)) ==
                Steinberg::kResultOk &&
            scaling != nullptr) {
            scaling->setContentScaleFactor(scale);
            scaling->release();
        }
    }
    if (view->attached(parent, "X11EmbedWindowID") == Steinberg::kResultOk)
        return std::string();
    view->setFrame(nullptr);
    view->release();
    view = nullptr;
    return "the editor did not open";
}

// Closes an open editor as a host does: removed, the frame taken away, released.
inline void closeEditorView(Steinberg::IPlugView* view) {
    view->removed();
    view->setFrame(nullptr);
    view->release();
}

// Opens the instance's editor in the host's window `parent` as a host does (openEditorView, its
// frame on the run loop), lets the run loop serve it for `ms`, calls `whileOpen()`, and closes it
// (closeEditorView), serving the loop 100 ms more. The error text, empty when the editor opened;
// `times` receives what the open took.
template <class WhileOpen>
std::string showEditor(delmaro_tool::CHostPlugin& plugin, void* parent, delmaro_tool::CPollRunLoop& loop, int ms,
                       CEditorOpenTimes& times, WhileOpen&& whileOpen) {
    tal::test::CRunLoopPlugFrame frame(loop);
    const double cpu0 = threadCpuMs();
    const auto wall0 = std::chrono::steady_clock::now();
    Steinberg::IPlugView* view = nullptr;
    const std::string error = openEditorView(plugin, frame, parent, 1.0f, view);
    times.cpuMs = threadCpuMs() - cpu0;
    times.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
    if (view != nullptr) {
        loop.runFor(ms);
        whileOpen();
        closeEditorView(view);
    }
    loop.runFor(100);
    return error;
}

} // namespace tal::bench
