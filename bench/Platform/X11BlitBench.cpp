// Presenting to an X window on a private Xvfb, every case waiting until the server has the pixels.
// BM_X11BlitShm and BM_X11BlitPutImage: a full 1580x1000 frame (the product at 2x) already in the
// server's pixel layout, through shared memory (MIT-SHM) and through XPutImage, the plain way that
// copies the pixels through the connection: the reference, one copy into the image and one request.
// BM_X11PresentTiles: the framework's R, G, B, X rows as the window renderer presents a frame, tile
// by tile (240x144 tiles of its sector grid) staged into the window's image and sent in one flush:
// the whole 2x window, and the display area that a live spectrum redraws every frame at 1x and 2x.
// The counter "vs_reference" is the wall time per pixel over that of the reference's shared-memory frame.
#include "Platform/CX11Window.h"
#include "support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kW = 1580, kH = 1000;
constexpr int kTileW = 240, kTileH = 144;

// A window of the editor's size inside a host window, on its own connection.
struct CBlitWindow {
    tal::CX11Display display;
    tal::CX11Window window;
    unsigned long host = 0;
    std::string error;

    bool open(int width, int height, tal::CX11Surface::Mode mode) {
        tal::XvfbServer& server = tal::XvfbServer::instance();
        if (!server.running()) {
            error = "no X server: " + server.failure();
            return false;
        }
        if (!display.open(server.display(), error))
            return false;
        Display* d = display.xdisplay();
        host = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
        XMapWindow(d, host);
        if (!window.createChild(display, host, width, height, error))
            return false;
        window.setSurfaceMode(mode);
        return true;
    }
};

// Seconds per pixel of the reference: one full frame of words through shared memory.
double referenceSecondsPerPixel() {
    static double perPixel = [] {
        CBlitWindow w;
        if (!w.open(kW, kH, tal::CX11Surface::Mode::Auto))
            return 0.0;
        std::vector<std::uint32_t> pixels(std::size_t(kW) * kH, 0xff204060u);
        w.window.present(pixels.data(), kW, 0, 0, kW, kH);
        constexpr int kRounds = 200;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i) {
            pixels[0] ^= 1;
            w.window.present(pixels.data(), kW, 0, 0, kW, kH);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return seconds / (double(kRounds) * kW * kH);
    }();
    return perPixel;
}

void runBlit(benchmark::State& state, tal::CX11Surface::Mode mode) {
    CBlitWindow w;
    if (!w.open(kW, kH, mode)) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    std::vector<std::uint32_t> pixels(std::size_t(kW) * kH);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xff000000u | std::uint32_t(i * 2654435761u >> 8);
    w.window.present(pixels.data(), kW, 0, 0, kW, kH);
    if (mode == tal::CX11Surface::Mode::Auto && !w.window.usesShm()) {
        state.SkipWithError("the server offers no shared memory");
        return;
    }
    for (auto _ : state) {
        pixels[0] ^= 1;    // the content changes every frame
        benchmark::DoNotOptimize(w.window.present(pixels.data(), kW, 0, 0, kW, kH));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kW * kH * 4);
}

void BM_X11BlitShm(benchmark::State& state) { runBlit(state, tal::CX11Surface::Mode::Auto); }
void BM_X11BlitPutImage(benchmark::State& state) { runBlit(state, tal::CX11Surface::Mode::PutImage); }

// Args: the window's width and height, then the presented area's top and height (full width).
void BM_X11PresentTiles(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const int top = int(state.range(2)), rows = int(state.range(3));
    CBlitWindow w;
    if (!w.open(width, height, tal::CX11Surface::Mode::Auto)) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    std::vector<std::uint8_t> frame(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = std::uint8_t(i * 2654435761u >> 13);
    w.window.presentRgbx(frame.data(), width * 4, 0, 0, width, height, 0, 0);
    std::int64_t sent = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        frame[std::size_t(top) * std::size_t(width) * 4] ^= 1;
        for (int y = top; y < top + rows; y += kTileH)
            for (int x = 0; x < width; x += kTileW)
                w.window.stageRgbx(frame.data(), width * 4, x, y, std::min(kTileW, width - x),
                                   std::min(kTileH, top + rows - y), x, y);
        benchmark::DoNotOptimize(w.window.flushPresents());
        sent += std::int64_t(w.window.surface().lastSent().size());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double pixels = double(width) * rows, frames = double(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(pixels) * 4);
    state.counters["requests_per_frame"] = frames > 0 ? double(sent) / frames : 0.0;
    state.counters["layout"] = w.window.surface().storesRgbx() ? 1.0 : 0.0;   // 1: framework rows copied as they are
    if (const double reference = referenceSecondsPerPixel(); reference > 0.0 && frames > 0)
        state.counters["vs_reference"] = seconds / frames / (reference * pixels);
}

} // namespace

BENCHMARK(BM_X11BlitShm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_X11BlitPutImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_X11PresentTiles)
    ->Args({kW, kH, 0, kH})            // the whole window at 2x
    ->Args({790, 500, 40, 400})        // the live spectrum's display at 1x
    ->Args({kW, kH, 80, 800})          // and at 2x
    ->ArgNames({"w", "h", "top", "rows"})
    ->Unit(benchmark::kMicrosecond);
