#pragma once
// A host for the real-time tests: its audio thread (run block by block for the main thread, or at
// the pace of a stream), its window on the test program's own X server, the editor opened in it,
// and the plug-in's state record edited as a host's user would change settings.
#include "CHostParameterChanges.h"
#include "CHostPlugin.h"
#include "CPollRunLoop.h"
#include "RealtimeProbe.h"
#include "support/RunLoopPlugFrame.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace delmaro_test {

using namespace delmaro_tool;
using namespace Steinberg;
using namespace Steinberg::Vst;

// Each test prints the stacks of its first three offending sections.
class CProbeStackBudget : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { resetProbeStackBudget(3); }
};
inline const bool kProbeStackBudgetListened = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CProbeStackBudget);
    return true;
}();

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
    std::thread::id id() const noexcept { return mThread.get_id(); }

private:
    void run() {
        prefaultStack();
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

// One host block on the audio thread and what it did: besides the probe's counts, the calls the
// plug-in made to the host's component handler from the audio thread (edits, restarts, program
// list notices: a host must hear those on the main thread).
struct CBlockProbe {
    bool accepted = false;
    CProbeCounts counts;
    int hostCalls = 0;
};
inline CBlockProbe processProbed(CAudioThread& audio, CHostPlugin& plugin, const double* const* ins,
                                 double* const* outs, int frames, CHostParameterChanges* changes) {
    CBlockProbe probe;
    plugin.handler().setAudioThread(audio.id());
    const int hostCallsBefore = plugin.handler().callsFromAudioThread();
    audio.runAndWait([&] {
        probeBegin();
        probe.accepted = plugin.processBlock(ins, outs, frames, changes) == kResultOk;
        probe.counts = probeEnd();
        if (probe.counts.heapCalls + probe.counts.waits() != 0)
            printProbeStacks();
    });
    probe.hostCalls = plugin.handler().callsFromAudioThread() - hostCallsBefore;
    return probe;
}

// One host block on the audio thread: the calls a real-time thread must not make that it made
// (heap calls, locks, waits and yields, their stacks printed when there are any; calls to the
// host's component handler), or -1 when the plug-in refused the block.
inline long processCounted(CAudioThread& audio, CHostPlugin& plugin, const double* const* ins, double* const* outs,
                           int frames, CHostParameterChanges* changes) {
    const CBlockProbe probe = processProbed(audio, plugin, ins, outs, frames, changes);
    return probe.accepted ? probe.counts.heapCalls + probe.counts.waits() + probe.hostCalls : -1;
}

// A host's audio thread at the pace of its stream: one block every period on its own thread,
// whatever the main thread does meanwhile (as a host's audio thread runs while its main thread
// loads states, changes programs and turns the editor's run loop), keeping what the blocks did.
// The block function runs on the audio thread and processes one block (its argument counts the
// blocks from 0). The stacks of the first block with a heap call or a wait are printed.
class CPacedAudio {
public:
    struct CTotals {
        long blocks = 0;
        long refused = 0;
        CProbeCounts counts;
        long faultingBlocks = 0;
        std::uint64_t longestCpuNanos = 0;
    };
    using CBlock = std::function<tresult(long block)>;

    CPacedAudio(double rate, int frames, CBlock block)
        : mPeriod(std::int64_t(1e9 * double(frames) / rate)), mBlock(std::move(block)), mThread([this] { run(); }) {}
    ~CPacedAudio() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQuit = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    CPacedAudio(const CPacedAudio&) = delete;
    std::thread::id id() const noexcept { return mThread.get_id(); }
    CPacedAudio& operator=(const CPacedAudio&) = delete;

    // --- main thread ---
    // Holds the audio thread between blocks (returns once it waits there), as a host does before it
    // deactivates the plug-in; resume lets it go on at the stream's pace from now.
    void pause() {
        std::unique_lock<std::mutex> lock(mMutex);
        mPaused = true;
        mWake.wait(lock, [this] { return mHeld; });
    }
    void resume() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mPaused = false;
        }
        mWake.notify_all();
    }
    // The stream's rate from the next block on (while paused: a host restarting at another rate).
    void setRate(double rate, int frames) {
        std::lock_guard<std::mutex> lock(mMutex);
        mPeriod = std::chrono::nanoseconds(std::int64_t(1e9 * double(frames) / rate));
    }
    // What the blocks did since the last take.
    CTotals take() {
        std::lock_guard<std::mutex> lock(mMutex);
        CTotals totals = mTotals;
        mTotals = CTotals{};
        return totals;
    }
    // Waits until at least `blocks` more blocks have run.
    void waitBlocks(long blocks) {
        std::unique_lock<std::mutex> lock(mMutex);
        const long until = mRun + blocks;
        mWake.wait(lock, [&] { return mRun >= until || mQuit; });
    }
    // Turns the run loop (the editor's, on this thread) until the audio thread has played `seconds`
    // more of its stream at its present rate: the blocks a check needs, however seldom a busy
    // machine lets that thread run. False when no block ran for a whole minute.
    bool turnWhilePlaying(CPollRunLoop& loop, double seconds) {
        long done = 0, until = 0;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            done = mRun;
            until = mRun + std::max(1L, std::lround(seconds * 1e9 / double(mPeriod.count())));
        }
        auto progressed = std::chrono::steady_clock::now();
        while (done < until) {
            loop.runFor(10);
            long run = 0;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                run = mRun;
            }
            const auto now = std::chrono::steady_clock::now();
            if (run != done)
                progressed = now;
            else if (now - progressed > std::chrono::minutes(1))
                return false;
            done = run;
        }
        return true;
    }

private:
    void run() {
        prefaultStack();
        bool printed = false;
        long block = 0;
        auto due = std::chrono::steady_clock::now();
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mMutex);
                if (mPaused) {
                    mHeld = true;
                    mWake.notify_all();
                    mWake.wait(lock, [this] { return !mPaused || mQuit; });
                    mHeld = false;
                    due = std::chrono::steady_clock::now();
                }
                if (mQuit)
                    return;
            }
            probeBegin();
            const tresult result = mBlock(block);
            const CProbeCounts counts = probeEnd();
            if (!printed && counts.heapCalls + counts.waits() != 0) {
                printProbeStacks();
                printed = true;
            }
            {
                std::lock_guard<std::mutex> lock(mMutex);
                ++mTotals.blocks;
                mTotals.refused += result == kResultOk ? 0 : 1;
                mTotals.counts += counts;
                mTotals.faultingBlocks += counts.pageFaults != 0 ? 1 : 0;
                mTotals.longestCpuNanos = std::max(mTotals.longestCpuNanos, counts.cpuNanos);
                ++mRun;
            }
            mWake.notify_all();
            ++block;
            // A block late by more than a period (a loaded machine) does not make the next ones
            // come in a burst.
            std::chrono::nanoseconds period;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                period = mPeriod;
            }
            due += period;
            const auto now = std::chrono::steady_clock::now();
            if (due < now - period)
                due = now;
            std::this_thread::sleep_until(due);
        }
    }

    std::chrono::nanoseconds mPeriod;   // guarded by mMutex
    CBlock mBlock;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mPaused = false, mHeld = false, mQuit = false;
    long mRun = 0;
    CTotals mTotals;
    std::thread mThread;
};

struct CRun {
    double rate;
    int maxBlock;
    int sampleSize;
};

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

inline std::vector<std::uint8_t> statePayload(const std::vector<std::uint8_t>& state) {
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

inline std::uint32_t read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Where the values record of a parameter (its definition name; one group of single numbers)
// starts in a payload; 0 when there is none.
inline std::size_t findValuesRecord(const std::vector<std::uint8_t>& payload, const std::string& name) {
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
inline std::vector<double> storedValues(const std::vector<std::uint8_t>& state, const std::string& name) {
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
inline std::vector<std::uint8_t> withStoredValues(const std::vector<std::uint8_t>& state, const std::string& name,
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
inline std::vector<std::uint8_t> withSpectrumBlockSize(const std::vector<std::uint8_t>& state, double index) {
    return withStoredValues(state, "audio.modMain.modDelmaro.spectrum-params.block-size", {index});
}

// The equaliser with `bands` bands, all switched on: types cycling through every filter type (the
// steepest ones make the most stages), frequencies spread over the audio range, gains and widths
// varied.
inline std::vector<std::uint8_t> withBands(const std::vector<std::uint8_t>& state, int bands) {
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

// Blocks of noise for one or more instances on the host's audio thread, counting heap calls and waits.
class CNoiseBlocks {
public:
    explicit CNoiseBlocks(int frames) : mFrames(frames), mL(std::size_t(frames)), mR(mL), mOl(mL), mOr(mL) {}
    // The noise's peak level from the next block on (0: silence).
    void setLevel(double level) noexcept { mLevel = level; }
    // count blocks for each plugin in turn; false (with a failure) at the first block with a heap call or a wait.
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
                    ADD_FAILURE() << calls << " heap calls or waits (or a refused block: -1) in block " << b
                                  << " of instance " << instance << " after " << what << " (" << mFrames
                                  << " frames)";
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

} // namespace delmaro_test
