// The audio thread stays off the system heap: this test program replaces malloc, free and their
// relatives, and operator new and delete, with counting versions (the plug-in, loaded into the
// process, resolves them here too) and counts the calls the processing thread makes from the
// first process call after activation on, while the host changes everything it can change.
// Built without sanitizers, which bring allocators of their own.
#include "CHostModule.h"
#include "CHostParameterChanges.h"
#include "CHostPlugin.h"
#include "CPollRunLoop.h"
#include "support/DifferingPixels.h"
#include "support/RunLoopPlugFrame.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <execinfo.h>
#include <unistd.h>
#include <zlib.h>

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

extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* __libc_memalign(std::size_t, std::size_t);
extern "C" void __libc_free(void*);

namespace {

thread_local bool tCounting = false;
thread_local bool tInHook = false;
thread_local long tCalls = 0;

// The call stacks of the first counted calls, kept in static storage (recording allocates nothing
// once backtrace has been called outside counting).
constexpr int kKeptStacks = 6;
constexpr int kStackDepth = 24;
void* gStacks[kKeptStacks][kStackDepth];
int gStackDepths[kKeptStacks];

inline void countCall() {
    if (!tCounting || tInHook)
        return;
    tInHook = true;
    if (tCalls < kKeptStacks)
        gStackDepths[tCalls] = backtrace(gStacks[tCalls], kStackDepth);
    ++tCalls;
    tInHook = false;
}

// Loads the unwinder that backtrace uses, outside counting (its first call allocates).
void loadUnwinder() {
    void* probe[4];
    backtrace(probe, 4);
}

// Writes the kept stacks to standard error (symbols without allocating).
void printKeptStacks(long calls) {
    for (long i = 0; i < calls && i < kKeptStacks; ++i) {
        const char line[] = "--- heap call on the processing thread:\n";
        if (write(2, line, sizeof(line) - 1) < 0)
            return;
        backtrace_symbols_fd(gStacks[i], gStackDepths[i], 2);
    }
}

} // namespace

extern "C" {
void* malloc(std::size_t n) {
    countCall();
    return __libc_malloc(n);
}
void free(void* p) {
    if (p != nullptr)
        countCall();
    __libc_free(p);
}
void* calloc(std::size_t count, std::size_t n) {
    countCall();
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
    countCall();
    return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    countCall();
    return __libc_memalign(alignment, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
    countCall();
    return __libc_memalign(alignment, n);
}
void* valloc(std::size_t n) {
    countCall();
    return __libc_memalign(4096, n);
}
void* pvalloc(std::size_t n) {
    countCall();
    return __libc_memalign(4096, (n + 4095) & ~std::size_t(4095));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    countCall();
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr)
        return 12;   // ENOMEM
    *out = p;
    return 0;
}
}

// operator new and delete are counted themselves (and go to the system heap without a second count).
namespace {
void* countedNew(std::size_t n) {
    countCall();
    const bool was = tInHook;
    tInHook = true;
    void* p = __libc_malloc(n == 0 ? 1 : n);
    tInHook = was;
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void countedDelete(void* p) noexcept {
    if (p == nullptr)
        return;
    countCall();
    __libc_free(p);
}

} // namespace
void* operator new(std::size_t n) { return countedNew(n); }
void* operator new[](std::size_t n) { return countedNew(n); }
void operator delete(void* p) noexcept { countedDelete(p); }
void operator delete[](void* p) noexcept { countedDelete(p); }
void operator delete(void* p, std::size_t) noexcept { countedDelete(p); }
void operator delete[](void* p, std::size_t) noexcept { countedDelete(p); }

namespace {

using namespace delmaro_tool;
using namespace Steinberg;
using namespace Steinberg::Vst;

std::vector<int>* volatile gKeep = nullptr;
void* volatile gKeepRaw = nullptr;

TEST(VST3Realtime, CountingAllocatorSeesEveryKindOfHeapCall) {
    std::vector<int>* keep = nullptr;
    tCalls = 0;
    tCounting = true;
    gKeep = new std::vector<int>(100);   // kept in a volatile: the allocation cannot be elided
    keep = gKeep;
    delete keep;
    gKeepRaw = std::malloc(40);
    std::free(gKeepRaw);
    tCounting = false;
    EXPECT_EQ(tCalls, 6);   // two operator new, two operator delete, malloc, free
}

// A host's audio thread: runs one job at a time for the main thread and waits between jobs.
class CAudioThread {
public:
    CAudioThread() : mThread([this] { run(); }) {}
    ~CAudioThread() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQuit = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    void runAndWait(const std::function<void()>& job) {
        std::unique_lock<std::mutex> lock(mMutex);
        mJob = &job;
        mWake.notify_all();
        mDone.wait(lock, [this] { return mJob == nullptr; });
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            mWake.wait(lock, [this] { return mQuit || mJob != nullptr; });
            if (mJob == nullptr)
                return;
            (*mJob)();
            mJob = nullptr;
            mDone.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake, mDone;
    const std::function<void()>* mJob = nullptr;
    bool mQuit = false;
    std::thread mThread;
};

// One host block on the audio thread: the heap calls it made (their stacks printed when there are
// any), or -1 when the plug-in refused the block.
long processCounted(CAudioThread& audio, CHostPlugin& plugin, const double* const* ins, double* const* outs,
                    int frames, CHostParameterChanges* changes) {
    long calls = 0;
    tresult result = kResultFalse;
    audio.runAndWait([&] {
        tCalls = 0;
        tCounting = true;
        result = plugin.processBlock(ins, outs, frames, changes);
        tCounting = false;
        calls = tCalls;
    });
    if (result != kResultOk)
        return -1;
    if (calls != 0)
        printKeptStacks(calls);
    return calls;
}

struct CRun {
    double rate;
    int maxBlock;
    int sampleSize;
};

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

// A host's window on the test program's own X server, for editors opened as a host opens them.
// open() returns whether the window stands; without a server it fails the test when
// TAL_REQUIRE_X11=1 is set, and the caller skips the rest (`problem` says why).
struct CHostWindow {
    Display* display = nullptr;
    Window window = 0;
    std::string problem;

    // x: where the window's left edge lies on the screen (windows side by side do not cover each
    // other's editors).
    bool open(int x = 0) {
        tal::XvfbServer& server = tal::XvfbServer::instance();
        if (!server.running()) {
            const char* require = std::getenv("TAL_REQUIRE_X11");
            problem = "No X server for the editor: " + server.failure();
            if (require != nullptr && std::strcmp(require, "1") == 0)
                ADD_FAILURE() << problem;
            return false;
        }
        setenv("DISPLAY", server.display().c_str(), 1);
        display = XOpenDisplay(server.display().c_str());
        if (display == nullptr) {
            problem = "The X server " + server.display() + " refused a connection";
            ADD_FAILURE() << problem;
            return false;
        }
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, 0, 1200, 800, 0, 0, 0);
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

// The editor of an instance opened in a host window, its timers on a run loop, as a host opens it;
// closed again by the destructor.
class COpenEditor {
public:
    COpenEditor(CHostPlugin& plugin, Window window, CPollRunLoop& loop) : mFrame(loop) {
        mView = plugin.controller()->createView(ViewType::kEditor);
        if (mView == nullptr)
            return;
        mView->setFrame(&mFrame);
        if (mView->attached(reinterpret_cast<void*>(std::uintptr_t(window)), "X11EmbedWindowID") != kResultOk) {
            mView->setFrame(nullptr);
            mView->release();
            mView = nullptr;
        }
    }
    ~COpenEditor() {
        if (mView == nullptr)
            return;
        EXPECT_EQ(mView->removed(), kResultOk);
        mView->setFrame(nullptr);
        mView->release();
    }
    COpenEditor(const COpenEditor&) = delete;
    COpenEditor& operator=(const COpenEditor&) = delete;
    bool isOpen() const noexcept { return mView != nullptr; }

private:
    tal::test::CRunLoopPlugFrame mFrame;
    IPlugView* mView = nullptr;
};

// The state record is a tag, the payload's length, a check word over that length, then the payload
// deflated. In the payload each parameter is an entry: its key, then a byte block (u32 length)
// holding the definition name (u32 length, text) and the values (version, element size, data type,
// group count, then per group the element count and the values).
constexpr std::size_t kStateHeader = 12;

std::vector<std::uint8_t> statePayload(const std::vector<std::uint8_t>& state) {
    if (state.size() <= kStateHeader)
        return {};
    std::uint32_t length = 0;
    std::memcpy(&length, state.data() + 4, 4);
    std::vector<std::uint8_t> payload(length);
    uLongf got = length;
    if (uncompress(payload.data(), &got, state.data() + kStateHeader, uLong(state.size() - kStateHeader)) != Z_OK ||
        got != length)
        return {};
    return payload;
}

std::uint32_t read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Where the values record of a parameter (its definition name; one group of single numbers)
// starts in a payload; 0 when there is none.
std::size_t findValuesRecord(const std::vector<std::uint8_t>& payload, const std::string& name) {
    // The definition name, preceded by its length (another name may contain it).
    for (std::size_t at = 0;; ++at) {
        const auto found = std::search(payload.begin() + std::ptrdiff_t(at), payload.end(), name.begin(), name.end());
        if (found == payload.end())
            return 0;
        at = std::size_t(found - payload.begin());
        if (at < 8 || read32(payload, at - 4) != name.size())
            continue;
        const std::size_t record = at + name.size();
        if (record + 20 > payload.size() || read32(payload, record + 4) != 1 || read32(payload, record + 8) != 0 ||
            read32(payload, record + 12) != 1)
            return 0;   // not one group of single numbers
        return record;
    }
}

// The stored elements of a parameter in a state (empty when it has none there).
std::vector<double> storedValues(const std::vector<std::uint8_t>& state, const std::string& name) {
    const std::vector<std::uint8_t> payload = statePayload(state);
    const std::size_t record = findValuesRecord(payload, name);
    if (record == 0)
        return {};
    const std::size_t count = read32(payload, record + 16);
    if (record + 20 + count * 8 > payload.size())
        return {};
    std::vector<double> values(count);
    std::memcpy(values.data(), payload.data() + record + 20, count * 8);
    return values;
}

// The state with the stored elements of a parameter replaced by `values` (empty on failure).
std::vector<std::uint8_t> withStoredValues(const std::vector<std::uint8_t>& state, const std::string& name,
                                           const std::vector<double>& values) {
    std::vector<std::uint8_t> payload = statePayload(state);
    const std::size_t record = findValuesRecord(payload, name);
    if (record == 0)
        return {};
    const std::size_t block = record - name.size() - 8;
    const std::size_t oldEnd = record + 20 + std::size_t(read32(payload, record + 16)) * 8;
    if (oldEnd > payload.size())
        return {};
    std::vector<std::uint8_t> group(4 + values.size() * 8);
    const std::uint32_t count = std::uint32_t(values.size());
    std::memcpy(group.data(), &count, 4);
    std::memcpy(group.data() + 4, values.data(), values.size() * 8);
    const std::uint32_t blockLength =
        read32(payload, block) - std::uint32_t(oldEnd - record - 16) + std::uint32_t(group.size());
    payload.erase(payload.begin() + std::ptrdiff_t(record + 16), payload.begin() + std::ptrdiff_t(oldEnd));
    payload.insert(payload.begin() + std::ptrdiff_t(record + 16), group.begin(), group.end());
    std::memcpy(payload.data() + block, &blockLength, 4);

    std::uint8_t header[kStateHeader];
    std::memcpy(header, state.data(), 4);
    const std::uint32_t newLength = std::uint32_t(payload.size());
    std::memcpy(header + 4, &newLength, 4);
    const std::uint32_t check = std::uint32_t(adler32(1, header + 4, 4));
    std::memcpy(header + 8, &check, 4);
    std::vector<std::uint8_t> out(kStateHeader + compressBound(uLong(payload.size())));
    std::memcpy(out.data(), header, kStateHeader);
    uLongf packed = uLongf(out.size() - kStateHeader);
    if (compress2(out.data() + kStateHeader, &packed, payload.data(), uLong(payload.size()), 5) != Z_OK)
        return {};
    out.resize(kStateHeader + packed);
    return out;
}

// The analyser's block size ("block-size": the index of 64, 128, ... 65536) set to `index`.
std::vector<std::uint8_t> withSpectrumBlockSize(const std::vector<std::uint8_t>& state, double index) {
    return withStoredValues(state, "audio.modMain.modDelmaro.spectrum-params.block-size", {index});
}

// The equaliser with `bands` bands, all switched on: types cycling through every filter type (the
// steepest ones make the most stages), frequencies spread over the audio range, gains and widths
// varied.
std::vector<std::uint8_t> withBands(const std::vector<std::uint8_t>& state, int bands) {
    std::vector<double> mode, freq, gain, bw;
    for (int b = 0; b < bands; ++b) {
        mode.push_back(double(1 + b % 13));
        freq.push_back(40.0 * std::pow(400.0, double(b) / double(std::max(1, bands - 1))));
        gain.push_back(double(b % 7) * 2.0 - 6.0);
        bw.push_back(0.5 + double(b % 4) * 0.5);
    }
    const std::string prefix = "audio.modMain.modDelmaro.eq-params.";
    std::vector<std::uint8_t> out = withStoredValues(state, prefix + "band-count", {double(bands)});
    for (const auto& [name, values] : {std::pair{"mode", &mode}, {"freq", &freq}, {"gain", &gain}, {"bw", &bw}})
        out = withStoredValues(out, prefix + name, *values);
    return out;
}

// Blocks of noise for one or more instances on the host's audio thread, counting heap calls.
class CNoiseBlocks {
public:
    explicit CNoiseBlocks(int frames) : mFrames(frames), mL(std::size_t(frames)), mR(mL), mOl(mL), mOr(mL) {}
    // The noise's peak level from the next block on (0: silence).
    void setLevel(double level) noexcept { mLevel = level; }
    // count blocks for each plugin in turn; false (with a failure) at the first block with a heap call.
    bool run(CAudioThread& audio, const std::vector<CHostPlugin*>& plugins, int count, const char* what) {
        for (int b = 0; b < count; ++b) {
            for (int i = 0; i < mFrames; ++i) {
                mSeed = mSeed * 1664525u + 1013904223u;
                mL[std::size_t(i)] = mR[std::size_t(i)] = double(std::int32_t(mSeed)) * (mLevel / 2147483648.0);
            }
            const double* ins[2] = {mL.data(), mR.data()};
            double* outs[2] = {mOl.data(), mOr.data()};
            int instance = 0;
            for (CHostPlugin* plugin : plugins) {
                const long calls = processCounted(audio, *plugin, ins, outs, mFrames, nullptr);
                if (calls != 0) {
                    ADD_FAILURE() << calls << " heap calls (or a refused block: -1) in block " << b << " of instance "
                                  << instance << " after " << what << " (" << mFrames << " frames)";
                    return false;
                }
                ++instance;
            }
        }
        return true;
    }

private:
    int mFrames;
    std::vector<double> mL, mR, mOl, mOr;
    std::uint32_t mSeed = 1;
    double mLevel = 0.5;
};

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
        // The picture without a signal, once the editor has painted its plot (5 s at most).
        std::vector<unsigned long> silent[2];
        for (int i = 0; i < run.instances; ++i) {
            const auto painted = [&] {
                silent[i] = plotPixels(hosts[i]);
                return std::any_of(silent[i].begin(), silent[i].end(),
                                   [&](unsigned long pixel) { return pixel != silent[i][0]; });
            };
            for (int turn = 0; turn < 100 && !painted(); ++turn)
                loop.runFor(50);
            ASSERT_FALSE(silent[i].empty()) << "no editor's plot in host window " << i;
            ASSERT_TRUE(painted()) << "the editor in host window " << i << " painted no plot";
        }
        // A stall: a second of silence, then the noise, which the display shows once the loop turns
        // again (within five seconds, and no block is processed meanwhile).
        const auto stall = [&](const std::string& after) {
            blocks.setLevel(0.0);
            if (!play(1.0, false, "silence in a stall after " + after))
                return false;
            blocks.setLevel(0.5);
            return play(1.5, false, "noise in a stall after " + after);
        };
        const auto expectShown = [&](const std::string& after) {
            int changed[2] = {0, 0};
            bool shown = false;
            for (int turn = 0; turn < 500 && !shown; ++turn) {
                loop.runFor(10);
                shown = true;
                for (int i = 0; i < run.instances; ++i) {
                    changed[i] = tal::test::differingPixels(silent[i], plotPixels(hosts[i]));
                    shown = shown && changed[i] > 200;
                }
            }
            for (int i = 0; i < run.instances; ++i)
                EXPECT_GT(changed[i], 200) << "pixels of instance " << i << "'s plot that differ from the silent "
                                           << "picture when the loop turned again after a stall after " << after;
        };
        ASSERT_TRUE(stall("the editor opened"));
        expectShown("the editor opened");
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
        expectShown("every change");
        closeEditors();
        for (CHostPlugin* plugin : playing)
            plugin->stop();
    }
}

// Real input into an editor in the host's window through the X server's XTEST extension, as a
// user's hands would give it (positions in points of the host's window).
class CUserInput {
public:
    explicit CUserInput(CHostWindow& host) : mHost(host) {}
    bool available() const {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        return XTestQueryExtension(mHost.display, &eventBase, &errorBase, &major, &minor) != 0;
    }
    // Left clicks at (x, y): one, or two in quick succession (a double click).
    void click(int x, int y, int times = 1) {
        moveTo(x, y);
        for (int i = 0; i < times; ++i) {
            XTestFakeButtonEvent(mHost.display, 1, True, CurrentTime);
            XTestFakeButtonEvent(mHost.display, 1, False, CurrentTime);
        }
        XFlush(mHost.display);
    }

private:
    void moveTo(int x, int y) {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(mHost.display, mHost.window, DefaultRootWindow(mHost.display), x, y, &rootX, &rootY,
                              &child);
        XTestFakeMotionEvent(mHost.display, DefaultScreen(mHost.display), rootX, rootY, CurrentTime);
    }
    CHostWindow& mHost;
};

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

// A host plays dense sample-accurate automation (32 points per parameter in every 64-frame block,
// every automatable parameter, at the pace of a 48 kHz stream) while the editor is open and its run
// loop turns: the audio thread makes no heap call from its first block on, and no callback of the
// run loop (the editor's fetch of parameter replies among them) works for 20 ms or more, however
// many points arrive meanwhile. The bound is on the loop thread's own processor time per callback:
// wall time also counts the waits for a processor on a loaded machine and for the editor's render
// workers (its paint). A virtual machine's hypervisor may still charge the time it takes the
// processor away to the thread that runs (a fixed 2 ms of work has been charged 100 ms), so two
// isolated callbacks over the bound are let pass, none over 250 ms: every kind of change repeats
// throughout the run, so work that a change really costs shows in many callbacks.
TEST(VST3Realtime, EditorUnderDenseAutomationStaysOffTheHeapAndItsLoopResponsive) {
    CHostWindow host;
    if (!host.open())
        GTEST_SKIP() << host.problem;
    loadUnwinder();
    CHostModule module;
    ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
    CHostPlugin plugin;
    ASSERT_EQ(plugin.create(module.factory()), "");
    constexpr int kFrames = 64;
    constexpr int kPoints = 32;
    constexpr double kRate = 48000.0;
    ASSERT_EQ(plugin.start(kRate, kFrames, kSample64, 2, 2), "");
    std::vector<ParameterInfo> params;
    for (const ParameterInfo& p : plugin.parameters())
        if ((p.flags & ParameterInfo::kIsProgramChange) == 0)
            params.push_back(p);
    ASSERT_GT(params.size(), 30u);
    CPollRunLoop loop;
    COpenEditor editor(plugin, host.window, loop);
    ASSERT_TRUE(editor.isOpen());
    loop.runFor(300);   // the editor listens to its parameters and draws once
    constexpr double kBoundMs = 20.0;
    loop.setCpuBoundNanos(std::uint64_t(kBoundMs * 1e6));
    loop.resetCallbackTimes();

    constexpr int kBlocks = 1200;   // 1.6 s of audio
    std::atomic<bool> done{false};
    long heapCalls = 0;
    int refused = 0;
    std::thread audio([&] {
        CHostParameterChanges changes(int(params.size()), kPoints);
        std::vector<double> l(kFrames), r(kFrames), ol(kFrames), orr(kFrames);
        const double* ins[2] = {l.data(), r.data()};
        double* outs[2] = {ol.data(), orr.data()};
        const auto period = std::chrono::nanoseconds(std::int64_t(1e9 * kFrames / kRate));
        auto due = std::chrono::steady_clock::now();
        for (int block = 0; block < kBlocks; ++block) {
            changes.clear();
            for (const ParameterInfo& p : params)
                for (int k = 0; k < kPoints; ++k) {
                    // Every parameter sweeps its whole range, types, switches and bypass included.
                    const int step = (block * kPoints + k) * (3 + int(p.id % 7));
                    changes.addPoint(p.id, k * kFrames / kPoints, double(step % 1001) / 1000.0);
                }
            for (int i = 0; i < kFrames; ++i)
                l[std::size_t(i)] = r[std::size_t(i)] = double((i * 37 + block) % 200 - 100) / 150.0;
            tCalls = 0;
            tCounting = true;
            const tresult result = plugin.processBlock(ins, outs, kFrames, &changes);
            tCounting = false;
            if (tCalls != 0 && heapCalls == 0)
                printKeptStacks(tCalls);
            heapCalls += tCalls;
            refused += result == kResultOk ? 0 : 1;
            due += period;
            std::this_thread::sleep_until(due);
        }
        done.store(true);
    });
    while (!done.load())
        loop.runFor(20);
    audio.join();
    loop.runFor(100);   // the last replies
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(heapCalls, 0) << "heap calls on the audio thread";
    EXPECT_GT(loop.callbackCount(), 20u);
    EXPECT_LE(loop.callbacksOverCpuBound(), 2u)
        << "run-loop callbacks over " << kBoundMs << " ms of processor time, of " << loop.callbackCount()
        << " (longest " << double(loop.longestCallbackCpuNanos()) * 1e-6 << " ms)";
    EXPECT_LT(double(loop.longestCallbackCpuNanos()) * 1e-6, 250.0)
        << "the most processor time of one run-loop callback, in ms (longest wall time "
        << double(loop.longestCallbackNanos()) * 1e-6 << " ms)";
    RecordProperty("callbacks-over-bound", int(loop.callbacksOverCpuBound()));
    RecordProperty("longest-callback-cpu-us", int(loop.longestCallbackCpuNanos() / 1000u));
    RecordProperty("longest-callback-wall-us", int(loop.longestCallbackNanos() / 1000u));
    plugin.stop();
}

} // namespace
