// Nothing a user does stalls the audio thread: while a host's audio thread plays at the pace of
// its stream, the main thread makes the changes a user makes (another analysis size, another
// sample rate, a program, fewer channels in the host's buffers) with the editor open and its run
// loop turning. The processing thread makes no heap call and takes no lock, waits for nothing (not
// for a spin lock either) and yields nothing from its first block on, and after a change it makes no page fault either: what a
// change needs is made and touched before the audio thread takes it. The longest process() call
// and the longest run-loop callback are reported in processor time (measured, not asserted: a
// loaded machine must not fail them).
#include "CHostModule.h"
#include "RealtimeHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace delmaro_test;

constexpr double kWaitTestRate = 48000.0;

// Figures of one change, printed and recorded with the test's results.
void reportChange(const std::string& what, const CPacedAudio::CTotals& totals, const CPollRunLoop& loop) {
    std::printf("[ figures  ] %-48s longest process() %7.1f us, longest run-loop callback %7.2f ms (cpu)\n",
                what.c_str(), double(totals.longestCpuNanos) * 1e-3, double(loop.longestCallbackCpuNanos()) * 1e-6);
    ::testing::Test::RecordProperty(what + ": longest-process-cpu-us", int(totals.longestCpuNanos / 1000u));
    ::testing::Test::RecordProperty(what + ": longest-callback-cpu-us", int(loop.longestCallbackCpuNanos() / 1000u));
}

// The blocks since the last take made no heap call and did not wait; with `faults`, they made no
// page fault either.
void expectClean(CPacedAudio& audio, CPollRunLoop& loop, const std::string& what, bool faults = true) {
    const CPacedAudio::CTotals totals = audio.take();
    EXPECT_GT(totals.blocks, 0) << what;
    EXPECT_EQ(totals.refused, 0) << what;
    EXPECT_EQ(totals.counts.heapCalls, 0) << "heap calls on the audio thread after " << what;
    EXPECT_EQ(totals.counts.lockCalls, 0) << "locks and waits on the audio thread after " << what;
    EXPECT_EQ(totals.counts.yieldCalls, 0) << "yields and sleeps on the audio thread after " << what;
    EXPECT_EQ(totals.counts.spinWaits, 0) << "spin-lock waits on the audio thread after " << what;
    if (faults) {
        EXPECT_EQ(totals.counts.pageFaults, 0)
            << "page faults inside process() after " << what << " (in " << totals.faultingBlocks << " blocks)";
    }
    reportChange(what, totals, loop);
    loop.resetCallbackTimes();
}

// Noise into both channels of a stereo block, from a seed the caller keeps.
void fillNoise(std::vector<double>& l, std::vector<double>& r, std::uint32_t& seed) {
    for (std::size_t i = 0; i < l.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        l[i] = r[i] = double(std::int32_t(seed)) * (0.5 / 2147483648.0);
    }
}

// An instance made from the bundle, a host window for its editor and the editor's run loop; the
// test starts the instance and opens the editor.
class VST3RealtimeWait : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mHost.open())
            GTEST_SKIP() << mHost.problem;
        loadUnwinder();
        ASSERT_EQ(mModule.open(TAL_PLUGIN_MODULE), "");
        ASSERT_EQ(mPlugin.create(mModule.factory()), "");
    }
    // Starts the instance in stereo; with `blockSize` (the analyser's "block-size" index) set by
    // state before the editor opens.
    void start(int frames, int sampleSize, double blockSize = -1.0) {
        ASSERT_EQ(mPlugin.start(kWaitTestRate, frames, sampleSize, 2, 2), "");
        ASSERT_EQ(mPlugin.saveState(mState), kResultOk);
        if (blockSize >= 0.0) {
            ASSERT_EQ(mPlugin.loadState(withSpectrumBlockSize(mState, blockSize)), kResultOk);
        }
    }
    void openEditor() {
        mEditor.emplace(mPlugin, mHost.window, mLoop);
        ASSERT_TRUE(mEditor->isOpen());
        mLoop.runFor(300);   // the editor listens and draws once
    }
    // Plays stereo noise in 64-bit blocks of `frames` at the stream's pace.
    void playNoise(int frames) {
        mL.assign(std::size_t(frames), 0.0);
        mR = mOl = mOr = mL;
        mAudio.emplace(kWaitTestRate, frames, [this, frames](long) {
            fillNoise(mL, mR, mSeed);
            const double* ins[2] = {mL.data(), mR.data()};
            double* outs[2] = {mOl.data(), mOr.data()};
            return mPlugin.processBlock(ins, outs, frames, nullptr);
        });
        markAudioThread();
    }
    // Plays stereo noise in 64-bit blocks of `frames` at the stream's pace, every parameter a host
    // automates (every one but the program change) sweeping its whole range, types, switches and
    // bypass included, with `points` points in every block. Returns those parameters.
    std::vector<ParameterInfo> playAutomated(int frames, int points) {
        std::vector<ParameterInfo> params;
        for (const ParameterInfo& p : mPlugin.parameters())
            if ((p.flags & ParameterInfo::kIsProgramChange) == 0)
                params.push_back(p);
        mL.assign(std::size_t(frames), 0.0);
        mR = mOl = mOr = mL;
        mChanges.emplace(int(params.size()), points);
        mAudio.emplace(kWaitTestRate, frames, [this, params, frames, points](long block) {
            mChanges->clear();
            for (const ParameterInfo& p : params)
                for (int k = 0; k < points; ++k) {
                    const long step = (block * points + k) * (3 + long(p.id % 7));
                    mChanges->addPoint(p.id, k * frames / points, double(step % 1001) / 1000.0);
                }
            fillNoise(mL, mR, mSeed);
            const double* ins[2] = {mL.data(), mR.data()};
            double* outs[2] = {mOl.data(), mOr.data()};
            return mPlugin.processBlock(ins, outs, frames, &*mChanges);
        });
        markAudioThread();
        return params;
    }
    // Turns the editor's run loop while the audio thread plays `seconds` more of its stream. A
    // failure here does not end the test: the audio thread may still use the test's buffers.
    void play(double seconds) {
        EXPECT_TRUE(mAudio->turnWhilePlaying(mLoop, seconds)) << "the audio thread ran no block for a minute";
    }
    // The component handler counts the calls the plug-in makes from the audio thread.
    void markAudioThread() { mPlugin.handler().setAudioThread(mAudio->id()); }
    void TearDown() override {
        if (mAudio) {
            mAudio->pause();
            EXPECT_EQ(mPlugin.handler().callsFromAudioThread(), 0) << "calls to the host from the audio thread";
        }
        mPlugin.stop();
        mAudio.reset();
        mEditor.reset();
    }

    CHostWindow mHost;
    CHostModule mModule;
    CHostPlugin mPlugin;
    CPollRunLoop mLoop;
    std::vector<std::uint8_t> mState;   // as the instance started
    std::optional<COpenEditor> mEditor;
    std::vector<double> mL, mR, mOl, mOr;
    std::optional<CHostParameterChanges> mChanges;   // the automation of playAutomated
    std::uint32_t mSeed = 1;
    std::optional<CPacedAudio> mAudio;   // last: stops before the rest goes
};

// The analyser's size from the smallest to the largest and back, and its window and secondary
// spectrum at the largest, by state while the audio plays and the editor shows the spectrum.
TEST_F(VST3RealtimeWait, AnalyserSizesWithTheEditorOpen) {
    ASSERT_NO_FATAL_FAILURE(start(64, kSample64, 0.0));
    ASSERT_NO_FATAL_FAILURE(openEditor());
    playNoise(64);
    play(0.5);
    expectClean(*mAudio, mLoop, "the start (64 points)", false);
    const std::string spectrum = "audio.modMain.modDelmaro.spectrum-params.";
    struct CChange {
        const char* what;
        std::vector<std::uint8_t> state;
    };
    const std::vector<std::uint8_t> largest = withSpectrumBlockSize(mState, 10.0);
    const std::vector<CChange> changes{
        {"64 -> 65536 points", largest},
        {"65536 -> 64 points", withSpectrumBlockSize(mState, 0.0)},
        {"64 -> 16384 points", withSpectrumBlockSize(mState, 8.0)},
        {"16384 -> 65536 points", largest},
        {"another window at 65536 points", withStoredValues(largest, spectrum + "window", {3.0})},
        {"the secondary spectrum at 65536 points", withStoredValues(largest, spectrum + "sec-enable", {1.0})},
        {"65536 -> 128 points", withSpectrumBlockSize(mState, 1.0)},
    };
    for (const CChange& change : changes) {
        ASSERT_FALSE(change.state.empty()) << change.what;
        ASSERT_EQ(mPlugin.loadState(change.state), kResultOk);
        play(1.0);   // more than one analysis at the largest size (a hop of 32768 samples)
        expectClean(*mAudio, mLoop, change.what);
    }
}

// Sample-rate changes with the largest analysis and the editor open: the host stops, sets up the
// new rate and starts again; no block of the restarted stream faults.
TEST_F(VST3RealtimeWait, SampleRateChangesAtTheLargestAnalysis) {
    ASSERT_NO_FATAL_FAILURE(start(64, kSample64, 10.0));
    ASSERT_NO_FATAL_FAILURE(openEditor());
    playNoise(64);
    play(1.0);
    expectClean(*mAudio, mLoop, "the start (48 kHz, 65536 points)", false);
    for (const double rate : {44100.0, 96000.0, 48000.0, 192000.0, 44100.0}) {
        mAudio->pause();
        mPlugin.stop();
        ASSERT_EQ(mPlugin.start(rate, 64, kSample64, 2, 2), "");
        mAudio->setRate(rate, 64);
        mAudio->resume();
        play(1.0);
        expectClean(*mAudio, mLoop, "a restart at " + std::to_string(int(rate)) + " Hz");
    }
}

// Program changes from the host with the editor open, while the audio plays.
TEST_F(VST3RealtimeWait, ProgramChangesWithTheEditorOpen) {
    ASSERT_NO_FATAL_FAILURE(start(64, kSample64));
    ASSERT_NO_FATAL_FAILURE(openEditor());
    playNoise(64);
    play(0.5);
    expectClean(*mAudio, mLoop, "the start", false);
    for (const int program : {1, 2, 3, 0, 5, 1, 4}) {
        ParamID id = 0;
        double value = 0.0;
        ASSERT_EQ(mPlugin.programChoice(program, id, value), "");
        ASSERT_EQ(mPlugin.controller()->setParamNormalized(id, value), kResultOk);
        play(0.3);
        expectClean(*mAudio, mLoop, "program " + std::to_string(program));
    }
}

// A host that passes fewer channels in its buffers than it negotiated, and back: 2/2 -> 1/1 ->
// 2/1 -> 1/2 -> 2/2, each for a while, then another count every block; with the largest analysis
// and the editor open.
TEST_F(VST3RealtimeWait, ChannelCountsInTheHostsBuffers) {
    constexpr int kFrames = 32;
    ASSERT_NO_FATAL_FAILURE(start(kFrames, kSample32, 10.0));
    ASSERT_NO_FATAL_FAILURE(openEditor());
    struct CCounts {
        int in, out;
    };
    static constexpr CCounts kCounts[] = {{2, 2}, {1, 1}, {2, 1}, {1, 2}};
    std::atomic<int> chosen{0};   // index into kCounts; -1: another count every block
    std::vector<float> l(kFrames), r(kFrames), ol(kFrames), orr(kFrames);
    mAudio.emplace(kWaitTestRate, kFrames, [&](long block) {
        for (int i = 0; i < kFrames; ++i) {
            mSeed = mSeed * 1664525u + 1013904223u;
            l[std::size_t(i)] = r[std::size_t(i)] = float(std::int32_t(mSeed)) * (0.5f / 2147483648.0f);
        }
        const int which = chosen.load(std::memory_order_relaxed);
        const CCounts counts = kCounts[which >= 0 ? which : block % 4];
        float* ins[2] = {l.data(), r.data()};
        float* outs[2] = {ol.data(), orr.data()};
        return mPlugin.processBuffers32(ins, counts.in, outs, counts.out, kFrames);
    });
    markAudioThread();
    play(1.0);
    expectClean(*mAudio, mLoop, "the start (2/2)", false);
    for (const int which : {1, 2, 3, 0, -1, 0}) {
        chosen.store(which);
        play(0.7);
        const std::string what = which < 0 ? std::string("another channel count every block")
                                           : std::to_string(kCounts[which].in) + "/" +
                                                 std::to_string(kCounts[which].out) + " channels";
        expectClean(*mAudio, mLoop, what);
    }
    mAudio->pause();   // before the buffers go
}

// Dense sample-accurate automation of every automatable parameter (32 points each in every 64-frame
// block) for ten seconds at the stream's pace, the editor open and its run loop turning: no heap
// call and no wait on the audio thread from its first block on (page faults are not counted here:
// a band's first design of a type may reach code not run before), and no callback of the run loop
// (the editor's fetch of parameter replies among them) works for 20 ms or more, however many points
// arrive meanwhile. The bound is on the loop thread's own processor time per callback: wall time
// also counts the waits for a processor on a loaded machine and for the editor's render workers
// (its paint). A virtual machine's hypervisor may still charge the time it takes the processor away
// to the thread that runs (a fixed 2 ms of work has been charged 100 ms), so one isolated callback
// in forty over the bound is let pass, none over 250 ms: every kind of change repeats throughout
// the run, so work that a change really costs shows in many callbacks.
TEST_F(VST3RealtimeWait, DenseAutomationWithTheEditorOpen) {
    ASSERT_NO_FATAL_FAILURE(start(64, kSample64));
    ASSERT_NO_FATAL_FAILURE(openEditor());
    constexpr double kBoundMs = 20.0;
    mLoop.setCpuBoundNanos(std::uint64_t(kBoundMs * 1e6));
    mLoop.resetCallbackTimes();
    ASSERT_GT(playAutomated(64, 32).size(), 30u);
    play(10.0);
    mAudio->pause();   // before the changes and buffers go
    mLoop.runFor(100);   // the last replies
    EXPECT_GT(mLoop.callbackCount(), 200u);
    EXPECT_LE(mLoop.callbacksOverCpuBound(), mLoop.callbackCount() / 40u)
        << "run-loop callbacks over " << kBoundMs << " ms of processor time, of " << mLoop.callbackCount()
        << " (longest " << double(mLoop.longestCallbackCpuNanos()) * 1e-6 << " ms)";
    EXPECT_LT(double(mLoop.longestCallbackCpuNanos()) * 1e-6, 250.0)
        << "the most processor time of one run-loop callback, in ms (longest wall time "
        << double(mLoop.longestCallbackNanos()) * 1e-6 << " ms)";
    RecordProperty("callbacks-over-bound", int(mLoop.callbacksOverCpuBound()));
    expectClean(*mAudio, mLoop, "ten seconds of dense automation", false);
}

} // namespace

namespace {

// Writes of the same parameters from three threads at once: the audio thread automates every
// parameter densely at the stream's pace; a second host thread loads states (8 to 32 bands, every
// band's type, frequency, gain and width stored) and saves them without a pause; the main thread
// edits band parameters and switches programs with the editor open. Changes from the other threads
// reach the audio thread in the edits' order and leave a newer automation value of an element in
// place there: that work makes no heap call, takes no lock, waits for nothing and yields nothing on
// the audio thread, and nothing calls the host from it.
TEST_F(VST3RealtimeWait, AutomationBesideStatesSavesAndEditsOnTwoHostThreads) {
    ASSERT_NO_FATAL_FAILURE(start(64, kSample64));
    std::vector<std::vector<std::uint8_t>> states;
    for (const int bands : {8, 16, 32, 24})
        states.push_back(withBands(mState, bands));
    for (const std::vector<std::uint8_t>& state : states)
        ASSERT_FALSE(state.empty());
    ASSERT_NO_FATAL_FAILURE(openEditor());
    const std::vector<ParameterInfo> params = playAutomated(64, 8);
    ASSERT_GT(params.size(), 30u);
    play(0.5);
    expectClean(*mAudio, mLoop, "dense automation alone", false);

    std::atomic<bool> stop{false};
    std::atomic<long> loads{0};
    std::thread host([&] {
        std::vector<std::uint8_t> saved;
        for (std::size_t i = 0; !stop.load(); ++i) {
            EXPECT_EQ(mPlugin.loadState(states[i % states.size()]), kResultOk);
            EXPECT_EQ(mPlugin.saveState(saved), kResultOk);
            loads.fetch_add(1);
        }
    });
    ParamID program = 0;
    double programValue = 0.0;
    for (int round = 0; round < 60; ++round) {
        const ParameterInfo& p = params[std::size_t(2 + round % (int(params.size()) - 2))];
        ASSERT_EQ(mPlugin.controller()->setParamNormalized(p.id, double(round % 10) / 9.0), kResultOk);
        if (round % 12 == 5) {
            ASSERT_EQ(mPlugin.programChoice(round / 12 % 4, program, programValue), "");
            ASSERT_EQ(mPlugin.controller()->setParamNormalized(program, programValue), kResultOk);
        }
        play(0.03);
    }
    // The other host thread has loaded states all along (not only at the start).
    const long loadsBefore = loads.load();
    while (loads.load() < loadsBefore + 2)
        play(0.01);
    stop.store(true);
    host.join();
    expectClean(*mAudio, mLoop, "automation beside states, saves, edits and programs", false);
    mAudio->pause();   // before the changes and buffers go
}

} // namespace
