// The audio thread stays off the system heap and never waits: this test program counts the heap
// calls, locks, waits and yields the processing thread makes (RealtimeProbe.h) from the first
// process call after activation on, while the host changes everything it can change.
#include "CHostModule.h"
#include "RealtimeHost.h"
#include "support/DifferingPixels.h"
#include "Platform/CSpinLock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace delmaro_test;

std::vector<int>* volatile gKeep = nullptr;
void* volatile gKeepRaw = nullptr;

TEST(VST3Realtime, ProbeSeesEveryKindOfHeapCall) {
    probeBegin();
    gKeep = new std::vector<int>(100);   // kept in a volatile: the allocation cannot be elided
    std::vector<int>* keep = gKeep;
    delete keep;
    gKeepRaw = std::malloc(40);
    std::free(gKeepRaw);
    const CProbeCounts counts = probeEnd();
    EXPECT_EQ(counts.heapCalls, 6);   // two operator new, two operator delete, malloc, free
    EXPECT_EQ(counts.waits(), 0);
}

// Every kind of wait counts where it is made, and a fresh page touched counts as a fault; a
// try-lock does not wait and does not count.
TEST(VST3Realtime, ProbeSeesLocksYieldsAndPageFaults) {
    std::mutex mutex;
    std::recursive_mutex recursive;
    std::condition_variable ready;
    const std::size_t pageBytes = std::size_t(sysconf(_SC_PAGESIZE));
    void* fresh = mmap(nullptr, 4 * pageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(fresh, MAP_FAILED);
    probeBegin();
    {
        std::unique_lock<std::mutex> lock(mutex);                          // 1 lock
        ready.wait_for(lock, std::chrono::microseconds(1), [] { return false; });   // 1 or more waits
    }
    {
        std::lock_guard<std::recursive_mutex> lock(recursive);             // 1 lock
    }
    if (mutex.try_lock())
        mutex.unlock();
    std::this_thread::yield();                                             // 1 yield
    std::this_thread::sleep_for(std::chrono::microseconds(1));             // 1 sleep
    for (std::size_t page = 0; page < 4; ++page)
        static_cast<volatile char*>(fresh)[page * pageBytes] = 1;          // 4 faults
    const CProbeCounts counts = probeEnd();
    munmap(fresh, 4 * pageBytes);
    EXPECT_GE(counts.lockCalls, 3);
    EXPECT_EQ(counts.yieldCalls, 2);
    EXPECT_GE(counts.pageFaults, 4);
    EXPECT_EQ(counts.heapCalls, 0);
}

// A spin lock's lock() that finds the lock held counts as a wait, through the lock's hook (the
// plug-in's spin locks resolve it here too); a tryLock that fails does not. The other thread lets
// the lock go once the wait was reported.
TEST(VST3Realtime, ProbeSeesSpinLockWaits) {
    tal::CSpinLock lock;
    lock.lock();
    const long before = spinWaitsSeen();
    std::thread holder([&] {
        while (spinWaitsSeen() == before)
            std::this_thread::yield();
        lock.unlock();
    });
    probeBegin();
    const bool tried = lock.tryLock();
    lock.lock();
    const CProbeCounts counts = probeEnd();
    holder.join();
    lock.unlock();
    EXPECT_FALSE(tried);
    EXPECT_EQ(counts.spinWaits, 1);
    EXPECT_EQ(counts.heapCalls, 0);
}

// The plug-in's own locks resolve to the counting versions too: saving its state (a main-thread
// call that takes its parameter locks) counts some.
TEST(VST3Realtime, ProbeSeesThePluginsLocks) {
    CHostModule module;
    ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
    CHostPlugin plugin;
    ASSERT_EQ(plugin.create(module.factory()), "");
    std::vector<std::uint8_t> state;
    probeBegin();
    const tresult saved = plugin.saveState(state);
    const CProbeCounts counts = probeEnd();
    ASSERT_EQ(saved, kResultOk);
    EXPECT_GT(counts.lockCalls, 0);
}

// From the first block after activation (nothing warmed up by the test) the processing thread
// makes no heap call, while every parameter is automated at sample offsets (bands go on and off,
// types change, bypass toggles), block lengths vary and the main thread switches programs.
TEST(VST3Realtime, ColdProcessingUnderEveryChangeMakesNoHeapCall) {
    loadUnwinder();
    CHostModule module;
    ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
    CAudioThread audio;
    for (const CRun run : {CRun{48000.0, 512, kSample64}, CRun{44100.0, 1024, kSample32}}) {
        SCOPED_TRACE(run.sampleSize == kSample64 ? "64-bit" : "32-bit");
        CHostPlugin plugin;   // a fresh instance each time: nothing left warm by the previous run
        const std::string err = plugin.create(module.factory());
        if (!err.empty())
            GTEST_SKIP() << "the plug-in builds no instance yet: " << err;
        ASSERT_EQ(plugin.start(run.rate, run.maxBlock, run.sampleSize, 2, 2), "");
        std::vector<ParameterInfo> params;
        const ParameterInfo* program = nullptr;
        const std::vector<ParameterInfo> all = plugin.parameters();
        for (const ParameterInfo& p : all) {
            if (p.flags & ParameterInfo::kIsProgramChange)
                program = &p;
            else
                params.push_back(p);
        }
        ASSERT_GT(params.size(), 30u);
        CHostParameterChanges changes(int(params.size()), 32);
        const int maxBlock = run.maxBlock;
        std::vector<double> l(maxBlock), r(maxBlock), ol(maxBlock), orr(maxBlock);
        const double* ins[2] = {l.data(), r.data()};
        double* outs[2] = {ol.data(), orr.data()};
        for (int block = 0; block < 240; ++block) {
            // Lengths: full, odd, and a sliver; every few blocks no automation at all.
            const int frames = block % 5 == 3 ? 37 : block % 7 == 2 ? 1 : maxBlock - (block % 3) * 129;
            changes.clear();
            if (block % 4 != 1) {
                for (const ParameterInfo& p : params) {
                    const int points = 1 + (block + int(p.id)) % 8;
                    for (int k = 0; k < points; ++k) {
                        const int offset = frames * k / points;
                        // Steps through the whole range, crossing every switch and type value.
                        const double v = double((block * 13 + k * 29 + int(p.id) * 7) % 101) / 100.0;
                        changes.addPoint(p.id, offset, v);
                    }
                }
            }
            for (int i = 0; i < frames; ++i)
                l[i] = r[i] = ((i * 37 + block) % 200 - 100) / 150.0;
            ASSERT_EQ(processCounted(audio, plugin, ins, outs, frames, &changes), 0)
                << "heap calls in block " << block << " (" << frames << " frames)";
            // The main thread's share: program changes and the controller's calls.
            if (program != nullptr && block % 9 == 4) {
                const double v = double(block / 9 % (program->stepCount + 1)) / double(program->stepCount);
                plugin.controller()->setParamNormalized(program->id, v);
            }
            plugin.controller()->getParamNormalized(params[block % params.size()].id);
        }
        plugin.stop();
    }
}

// The host's transport changes mid-stream from a cold start: the tempo steps and ramps, recording
// and playback toggle and the tempo is at times not marked valid, while parameters are automated;
// the processing thread makes no heap call throughout.
TEST(VST3Realtime, TransportChangesMidStreamMakeNoHeapCall) {
    loadUnwinder();
    CHostModule module;
    ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
    CAudioThread audio;
    CHostPlugin plugin;
    const std::string err = plugin.create(module.factory());
    if (!err.empty())
        GTEST_SKIP() << "the plug-in builds no instance yet: " << err;
    ASSERT_EQ(plugin.start(48000.0, 512, kSample32, 2, 2), "");
    std::vector<ParameterInfo> params;
    for (const ParameterInfo& p : plugin.parameters())
        if (!(p.flags & ParameterInfo::kIsProgramChange))
            params.push_back(p);
    ASSERT_GT(params.size(), 30u);
    CHostParameterChanges changes(int(params.size()), 32);
    std::vector<double> l(512), r(512), ol(512), orr(512);
    const double* ins[2] = {l.data(), r.data()};
    double* outs[2] = {ol.data(), orr.data()};
    ProcessContext& transport = plugin.transport();
    for (int block = 0; block < 200; ++block) {
        const int frames = block % 6 == 5 ? 61 : 512;
        // Recording toggles every 7 blocks, playback every 11; the tempo steps every 5 blocks and
        // ramps within some; every 13th block the host does not mark its tempo valid.
        const bool recording = block / 7 % 2 == 1, playing = recording || block / 11 % 2 == 0;
        transport.tempo = block % 20 < 10 ? 60.0 + 7.0 * (block / 5) : 133.0 + 0.25 * block;
        transport.state = (playing ? ProcessContext::kPlaying : 0) | (recording ? ProcessContext::kRecording : 0) |
                          (block % 13 == 0 ? 0 : ProcessContext::kTempoValid) | ProcessContext::kTimeSigValid;
        changes.clear();
        for (const ParameterInfo& p : params)
            if ((block + int(p.id)) % 3 == 0)
                for (int k = 0; k < 4; ++k)
                    changes.addPoint(p.id, frames * k / 4, double((block * 17 + k * 31 + int(p.id)) % 101) / 100.0);
        for (int i = 0; i < frames; ++i)
            l[std::size_t(i)] = r[std::size_t(i)] = ((i * 29 + block) % 160 - 80) / 120.0;
        ASSERT_EQ(processCounted(audio, plugin, ins, outs, frames, &changes), 0)
            << "heap calls in block " << block << " (" << frames << " frames)";
    }
    plugin.stop();
}

// Band counts from none to the most the description allows and back, by state, every band switched
// on with types of every kind, while the audio thread runs: no heap call from the first block on.
TEST(VST3Realtime, BandCountsByStateMakeNoHeapCall) {
    loadUnwinder();
    CHostModule module;
    ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
    CAudioThread audio;
    for (const CRun run : {CRun{48000.0, 64, kSample64}, CRun{44100.0, 512, kSample32}}) {
        SCOPED_TRACE(::testing::Message() << run.maxBlock << "-frame blocks");
        CHostPlugin plugin;
        ASSERT_EQ(plugin.create(module.factory()), "");
        ASSERT_EQ(plugin.start(run.rate, run.maxBlock, run.sampleSize, 2, 2), "");
        std::vector<std::uint8_t> state;
        ASSERT_EQ(plugin.saveState(state), kResultOk);
        CNoiseBlocks blocks(run.maxBlock);
        ASSERT_TRUE(blocks.run(audio, {&plugin}, 8, "the start"));
        for (const int bands : {16, 32, 8, 32, 0, 16, 32, 8}) {
            const std::vector<std::uint8_t> next = withBands(state, bands);
            ASSERT_FALSE(next.empty());
            ASSERT_EQ(plugin.loadState(next), kResultOk);
            const std::string what = "loading " + std::to_string(bands) + " bands";
            ASSERT_TRUE(blocks.run(audio, {&plugin}, 12, what.c_str()));
        }
        plugin.stop();
    }
}

// Two instances in one process, on one audio thread, each going from 8 to 16 and 32 bands and back
// by state, the second following the first: neither makes a heap call (what each holds in reserve
// for its bands is its own).
TEST(VST3Realtime, TwoInstancesChangingBandCountsMakeNoHeapCall) {
    loadUnwinder();
    CHostModule module;
    ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
    CAudioThread audio;
    CHostPlugin first, second;
    for (CHostPlugin* plugin : {&first, &second}) {
        ASSERT_EQ(plugin->create(module.factory()), "");
        ASSERT_EQ(plugin->start(48000.0, 64, kSample64, 2, 2), "");
    }
    std::vector<std::uint8_t> state;
    ASSERT_EQ(first.saveState(state), kResultOk);
    CNoiseBlocks blocks(64);
    ASSERT_TRUE(blocks.run(audio, {&first, &second}, 8, "the start"));
    for (const int bands : {16, 32, 8, 32, 8}) {
        const std::vector<std::uint8_t> next = withBands(state, bands);
        ASSERT_FALSE(next.empty());
        ASSERT_EQ(first.loadState(next), kResultOk);
        const std::string what = "the first instance loaded " + std::to_string(bands) + " bands";
        ASSERT_TRUE(blocks.run(audio, {&first, &second}, 6, what.c_str()));
        ASSERT_EQ(second.loadState(next), kResultOk);
        const std::string then = "the second instance loaded " + std::to_string(bands) + " bands";
        ASSERT_TRUE(blocks.run(audio, {&first, &second}, 6, then.c_str()));
    }
    first.stop();
    second.stop();
}

// The input's channel groups and routing by state, with 32 bands switched on, while the audio
// thread runs: the channels move to groups never used before (each group runs a chain of its
// own), share one, and come back; the routings and mid/side pairs change. No heap call from the
// first block on.
TEST(VST3Realtime, ChannelGroupsAndRoutingByStateMakeNoHeapCall) {
    loadUnwinder();
    CHostModule module;
    ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
    CAudioThread audio;
    CHostPlugin plugin;
    ASSERT_EQ(plugin.create(module.factory()), "");
    ASSERT_EQ(plugin.start(48000.0, 64, kSample64, 2, 2), "");
    std::vector<std::uint8_t> state;
    ASSERT_EQ(plugin.saveState(state), kResultOk);
    state = withBands(state, 32);
    CNoiseBlocks blocks(64);
    ASSERT_TRUE(blocks.run(audio, {&plugin}, 8, "the start"));
    struct CChange {
        const char* name;
        std::vector<double> values;
    };
    const std::vector<double> noPairs(16, 0.0);
    std::vector<double> pairs = noPairs;
    pairs[0] = pairs[1] = 1.0;
    for (const CChange& change : std::vector<CChange>{{"grouping", {0, 1, 1, 1, 2, 2, 3, 3}},
                                                      {"grouping", {3, 5, 1, 1, 2, 2, 3, 3}},
                                                      {"in-routing", {2, 1, 0, 0, 0, 0, 0, 0}},
                                                      {"grouping", {7, 7, 1, 1, 2, 2, 3, 3}},
                                                      {"out-routing", {2, 0, 0, 0, 0, 0, 0, 0}},
                                                      {"ms-pairs", pairs},
                                                      {"grouping", {6, 2, 1, 1, 2, 2, 3, 3}},
                                                      {"ms-pairs", noPairs},
                                                      {"in-routing", {1, 2, 0, 0, 0, 0, 0, 0}},
                                                      {"grouping", {0, 0, 1, 1, 2, 2, 3, 3}}}) {
        state = withStoredValues(state, std::string("audio.modMain.io-params.") + change.name, change.values);
        ASSERT_FALSE(state.empty()) << change.name;
        ASSERT_EQ(plugin.loadState(state), kResultOk);
        const std::string what = std::string("loading ") + change.name;
        ASSERT_TRUE(blocks.run(audio, {&plugin}, 12, what.c_str()));
    }
    plugin.stop();
}

// The live spectrum from its first block on: while the audio thread runs, an editor opens and its
// display starts listening to the analyser, the host loads states with other analysis sizes, stops
// and starts again at another rate, and the editor closes and opens again. The analyser's plans,
// buffers and frames come and go with these; the processing thread makes no heap call throughout.
TEST(VST3Realtime, LiveSpectrumUnderEveryChangeMakesNoHeapCall) {
    CHostWindow host;
    if (!host.open())
        GTEST_SKIP() << host.problem;
    loadUnwinder();
    const Window window = host.window;
    {
        CHostModule module;
        ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
        CAudioThread audio;
        CHostPlugin plugin;
        ASSERT_EQ(plugin.create(module.factory()), "");
        ASSERT_EQ(plugin.start(48000.0, 512, kSample64, 2, 2), "");
        std::vector<std::uint8_t> state;
        ASSERT_EQ(plugin.saveState(state), kResultOk);
        const std::vector<std::uint8_t> largest = withSpectrumBlockSize(state, 10.0);   // 65536 points
        const std::vector<std::uint8_t> small = withSpectrumBlockSize(state, 2.0);      // 256 points
        ASSERT_FALSE(largest.empty());
        ASSERT_FALSE(small.empty());
        CPollRunLoop loop;
        std::vector<double> l(1024), r(1024), ol(1024), orr(1024);
        const double* ins[2] = {l.data(), r.data()};
        double* outs[2] = {ol.data(), orr.data()};
        std::uint32_t seed = 1;
        int block = 0;
        // Blocks of noise, each followed by a turn of the editor's run loop (its display asks for
        // frames from its timer).
        const auto run = [&](int count, int frames) {
            for (int end = block + count; block < end; ++block) {
                for (int i = 0; i < frames; ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    l[std::size_t(i)] = r[std::size_t(i)] = double(std::int32_t(seed)) * (0.5 / 2147483648.0);
                }
                ASSERT_EQ(processCounted(audio, plugin, ins, outs, frames, nullptr), 0)
                    << "heap calls in block " << block << " (" << frames << " frames)";
                loop.runFor(15);
            }
        };
        std::optional<COpenEditor> editor;
        const auto openEditor = [&] {
            editor.emplace(plugin, window, loop);
            ASSERT_TRUE(editor->isOpen());
        };
        const auto closeEditor = [&] { editor.reset(); };
        ASSERT_NO_FATAL_FAILURE(run(8, 512));
        ASSERT_NO_FATAL_FAILURE(openEditor());
        ASSERT_NO_FATAL_FAILURE(run(40, 512));
        ASSERT_EQ(plugin.loadState(largest), kResultOk);
        ASSERT_NO_FATAL_FAILURE(run(40, 480));
        ASSERT_EQ(plugin.loadState(small), kResultOk);
        ASSERT_NO_FATAL_FAILURE(run(40, 512));
        plugin.stop();
        ASSERT_EQ(plugin.start(44100.0, 1024, kSample64, 2, 2), "");
        ASSERT_NO_FATAL_FAILURE(run(40, 1024));
        closeEditor();
        ASSERT_NO_FATAL_FAILURE(run(20, 1024));
        ASSERT_EQ(plugin.loadState(state), kResultOk);
        ASSERT_NO_FATAL_FAILURE(openEditor());
        ASSERT_NO_FATAL_FAILURE(run(40, 1024));
        closeEditor();
        plugin.stop();
    }
}

// The live spectrum's plot in the editor's window at its default size and scale, in pixels.
constexpr int kPlotLeft = 25, kPlotTop = 35, kPlotWidth = 742, kPlotHeight = 371;

// The pixels of the live spectrum's plot in the editor embedded in the host's window (empty when
// the window holds no editor).
std::vector<unsigned long> plotPixels(const CHostWindow& host) {
    std::vector<unsigned long> out;
    XSync(host.display, False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(host.display, host.window, &root, &parent, &children, &count) == 0)
        return out;
    XWindowAttributes editor{};
    if (count == 1 && XGetWindowAttributes(host.display, children[0], &editor) != 0 &&
        editor.width >= kPlotLeft + kPlotWidth && editor.height >= kPlotTop + kPlotHeight) {
        if (XImage* image = XGetImage(host.display, children[0], kPlotLeft, kPlotTop, kPlotWidth, kPlotHeight,
                                      AllPlanes, ZPixmap)) {
            for (int y = 0; y < kPlotHeight; ++y)
                for (int x = 0; x < kPlotWidth; ++x)
                    out.push_back(XGetPixel(image, x, y) & 0xffffff);
            XDestroyImage(image);
        }
    }
    if (children != nullptr)
        XFree(children);
    return out;
}

struct CStallRun {
    int frames;          // the host's block length
    double blockSize;    // the analyser's "block-size" index (0: 64 points, 10: 65536)
    int instances;
    const char* what;
};

// A host whose main thread is busy for seconds at a time while the live spectrum is on: the
// editor's run loop does not turn, so no frame is fetched, while the audio thread goes on block
// after block. From a cold start and the editor open, two and a half seconds of silence and then
// noise pass without a turn of the loop; when the loop turns again, the display shows the noise
// (the newest frames), though no block is processed any more. Stalls follow every change a host
// makes meanwhile: the secondary spectrum switched on, the editor closed and opened again (at once
// stalled), another spectrum size, its window hidden and shown, the spectrum switched off and on.
// With two instances in one process and with one, the audio thread makes no heap call from the
// first block on.
TEST(VST3Realtime, StalledEditorUnderTheLiveSpectrumMakesNoHeapCall) {
    CHostWindow hosts[2];
    for (int i = 0; i < 2; ++i)
        if (!hosts[i].open(1000 * i))
            GTEST_SKIP() << hosts[i].problem;
    loadUnwinder();
    CHostModule module;
    ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
    CAudioThread audio;
    constexpr double kRate = 48000.0;
    const std::string disable = "audio.modMain.modDelmaro.spectrum-params.disable";
    for (const CStallRun run : {CStallRun{64, 0.0, 2, "two instances, 64-frame blocks, 64 points"},
                                CStallRun{32, 10.0, 2, "two instances, 32-frame blocks, 65536 points"},
                                CStallRun{32, 0.0, 1, "32-frame blocks, 64 points"},
                                CStallRun{64, 10.0, 1, "64-frame blocks, 65536 points"}}) {
        SCOPED_TRACE(run.what);
        CHostPlugin plugins[2];
        std::vector<CHostPlugin*> playing;
        for (int i = 0; i < run.instances; ++i) {
            ASSERT_EQ(plugins[i].create(module.factory()), "");
            ASSERT_EQ(plugins[i].start(kRate, run.frames, kSample64, 2, 2), "");
            playing.push_back(&plugins[i]);
        }
        std::vector<std::uint8_t> state;
        ASSERT_EQ(plugins[0].saveState(state), kResultOk);
        // The analyser's size, then with the secondary spectrum too, another size, switched off.
        const std::vector<std::uint8_t> sized = withSpectrumBlockSize(state, run.blockSize);
        const std::vector<std::uint8_t> secondary =
            withStoredValues(sized, "audio.modMain.modDelmaro.spectrum-params.sec-enable", {1.0});
        const std::vector<std::uint8_t> resized = withSpectrumBlockSize(secondary, run.blockSize < 5.0 ? 10.0 : 0.0);
        const std::vector<std::uint8_t> switchedOff = withStoredValues(secondary, disable, {1.0});
        for (const std::vector<std::uint8_t>* made : {&sized, &secondary, &resized, &switchedOff})
            ASSERT_FALSE(made->empty());
        const auto load = [&](const std::vector<std::uint8_t>& next) {
            for (CHostPlugin* plugin : playing)
                ASSERT_EQ(plugin->loadState(next), kResultOk);
        };
        ASSERT_NO_FATAL_FAILURE(load(sized));
        CPollRunLoop loop;
        CNoiseBlocks blocks(run.frames);
        // Seconds of audio, the run loop turning after every 10 ms of it or (stalled) not at all.
        const auto play = [&](double seconds, bool turning, const std::string& what) {
            const int perTurn = std::max(1, int(0.01 * kRate) / run.frames);
            const int total = int(seconds * kRate) / run.frames;
            for (int b = 0; b < total; b += perTurn) {
                if (!blocks.run(audio, playing, std::min(perTurn, total - b), what.c_str()))
                    return false;
                if (turning)
                    loop.runFor(10);
            }
            return true;
        };
        std::optional<COpenEditor> editors[2];
        const auto openEditors = [&] {
            for (int i = 0; i < run.instances; ++i) {
                editors[i].emplace(plugins[i], hosts[i].window, loop);
                ASSERT_TRUE(editors[i]->isOpen());
            }
        };
        const auto closeEditors = [&] {
            for (std::optional<COpenEditor>& editor : editors)
                editor.reset();
        };
        blocks.setLevel(0.0);
        ASSERT_TRUE(play(0.1, false, "the start"));
        ASSERT_NO_FATAL_FAILURE(openEditors());
        ASSERT_TRUE(play(1.0, true, "the editor opened"));
        // Turns the loop until the editors' pictures pass `done`: waits for their paint, as long as a
        // busy machine keeps the X server and the render workers from a processor (a minute at most).
        const auto turnUntil = [&](const std::function<bool()>& done) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            do
                loop.runFor(10);
            while (!done() && std::chrono::steady_clock::now() < deadline);
        };
        // The picture without a signal, once the editor has painted its plot.
        std::vector<unsigned long> silent[2];
        for (int i = 0; i < run.instances; ++i) {
            const auto painted = [&] {
                silent[i] = plotPixels(hosts[i]);
                return std::any_of(silent[i].begin(), silent[i].end(),
                                   [&](unsigned long pixel) { return pixel != silent[i][0]; });
            };
            turnUntil(painted);
            ASSERT_FALSE(silent[i].empty()) << "no editor's plot in host window " << i;
            ASSERT_TRUE(painted()) << "the editor in host window " << i << " painted no plot";
        }
        // A stall: a second of silence, then the noise, which the display shows once the loop turns
        // again (no block is processed meanwhile).
        const auto stall = [&](const std::string& after) {
            blocks.setLevel(0.0);
            if (!play(1.0, false, "silence in a stall after " + after))
                return false;
            blocks.setLevel(0.5);
            return play(1.5, false, "noise in a stall after " + after);
        };
        const auto expectShown = [&](const std::string& after) {
            int changed[2] = {0, 0};
            turnUntil([&] {
                bool shown = true;
                for (int i = 0; i < run.instances; ++i) {
                    changed[i] = tal::test::differingPixels(silent[i], plotPixels(hosts[i]));
                    shown = shown && changed[i] > 200;
                }
                return shown;
            });
            for (int i = 0; i < run.instances; ++i)
                ASSERT_GT(changed[i], 200) << "pixels of instance " << i << "'s plot that differ from the silent "
                                           << "picture when the loop turned again after a stall after " << after;
        };
        ASSERT_TRUE(stall("the editor opened"));
        ASSERT_NO_FATAL_FAILURE(expectShown("the editor opened"));
        struct CChange {
            const char* what;
            std::function<void()> make;
        };
        const auto hide = [&](bool hidden) {
            for (int i = 0; i < run.instances; ++i) {
                if (hidden)
                    XUnmapWindow(hosts[i].display, hosts[i].window);
                else
                    XMapWindow(hosts[i].display, hosts[i].window);
                XSync(hosts[i].display, False);
            }
            loop.runFor(50);
        };
        for (const CChange& change : std::vector<CChange>{
                 {"the secondary spectrum switched on", [&] { load(secondary); }},
                 {"the editor closed", closeEditors},
                 {"the editor opened again", openEditors},
                 {"another spectrum size", [&] { load(resized); }},
                 {"the window hidden", [&] { hide(true); }},
                 {"the window shown", [&] { hide(false); }},
                 {"the spectrum switched off", [&] { load(switchedOff); }},
                 {"the spectrum switched on", [&] { load(secondary); }}}) {
            ASSERT_NO_FATAL_FAILURE(change.make());
            ASSERT_TRUE(stall(change.what));
            blocks.setLevel(0.0);
            ASSERT_TRUE(play(0.3, true, std::string("the loop turning after ") + change.what));
        }
        ASSERT_TRUE(stall("every change"));
        ASSERT_NO_FATAL_FAILURE(expectShown("every change"));
        closeEditors();
        for (CHostPlugin* plugin : playing)
            plugin->stop();
    }
}

// Bands added and taken away in the editor while the audio thread runs: double clicks on the curve
// add bands one by one from 8 to 32 (each a band of its own type where it was added), and the
// editor's undo button takes them away again. The audio thread makes no heap call.
TEST(VST3Realtime, BandCountsByTheEditorMakeNoHeapCall) {
    CHostWindow host;
    if (!host.open())
        GTEST_SKIP() << host.problem;
    CUserInput input(host);
    ASSERT_TRUE(input.available()) << "the X server has no XTEST";
    loadUnwinder();
    CHostModule module;
    ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
    CAudioThread audio;
    CHostPlugin plugin;
    ASSERT_EQ(plugin.create(module.factory()), "");
    ASSERT_EQ(plugin.start(48000.0, 64, kSample64, 2, 2), "");
    const std::string bandCount = "audio.modMain.modDelmaro.eq-params.band-count";
    const auto storedBands = [&] {
        std::vector<std::uint8_t> state;
        EXPECT_EQ(plugin.saveState(state), kResultOk);
        const std::vector<double> count = storedValues(state, bandCount);
        return count.size() == 1 ? int(count[0]) : -1;
    };
    ASSERT_EQ(storedBands(), 8);
    CPollRunLoop loop;
    COpenEditor editor(plugin, host.window, loop);
    ASSERT_TRUE(editor.isOpen());
    CNoiseBlocks blocks(64);
    // Blocks of audio, each with a turn of the editor's run loop.
    const auto run = [&](int count, const std::string& what) {
        for (int b = 0; b < count; ++b) {
            if (!blocks.run(audio, {&plugin}, 1, what.c_str()))
                return false;
            loop.runFor(8);
        }
        return true;
    };
    ASSERT_TRUE(run(40, "the editor opened"));
    // Above the 0 dB line (where the bands that are off sit), one point every 30 points of width:
    // none lands on another.
    // Each click waits longer than a double click takes, so that clicks do not pair.
    for (int k = 0; k < 24; ++k) {
        input.click(40 + 30 * k, 150, 2);
        ASSERT_TRUE(run(50, "adding band " + std::to_string(9 + k)));
    }
    ASSERT_EQ(storedBands(), 32);
    for (int k = 0; k < 24; ++k) {
        input.click(597, 17);   // the undo button of the top bar
        ASSERT_TRUE(run(20, "undoing band " + std::to_string(32 - k)));
    }
    ASSERT_TRUE(run(20, "the last undo"));
    EXPECT_EQ(storedBands(), 8);
    plugin.stop();
}

} // namespace
