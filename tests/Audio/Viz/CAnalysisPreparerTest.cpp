#include "Audio/Viz/CAnalysisPreparer.h"

#include "Audio/Viz/CAudioVizDataBins.h"
#include "Audio/Viz/CFFTAnalyser.h"
#include "Audio/Viz/CFFTPlanCache.h"
#include "Audio/Viz/CSpectrumValueReserve.h"
#include "Audio/Viz/SpectrumWindow.h"
#include "Core/CMemPool.h"
#include "fft/FftDispatch.h"
#include "support/SpectrumFrameSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace tal {
namespace {

// Yields until `done` holds. The bound only turns a hang into a failure: it is far beyond what a
// loaded machine needs.
bool waitUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class CAnalysisPreparerTest : public ::testing::Test {
protected:
    void SetUp() override {
        initFFTCPUDispatch();
        releaseFFTPlanCache();            // stops the preparer; no plan of an earlier test waits
        releaseSpectrumWindowTables();    // no analyser of an earlier test holds one
    }
    void TearDown() override { releaseFFTPlanCache(); }
};

// An analyser on a real-time thread that finds neither plan nor window of its size asks for them and
// waits; the main thread only wakes the preparer, whose thread makes the plan, the window table and
// the frame blocks; the analyser takes them at a later block and analyses. After the preparer was
// stopped, the next wake starts it again.
TEST_F(CAnalysisPreparerTest, WhatTheAudioThreadAsksForComesFromItsThread) {
    CFFTAnalyser::CSettings s;
    s.blockSize = 7;   // 8192 points: an analysis plan with the parts of a spread transform
    s.window = kWindowHiRes;
    const std::int32_t order = 13;
    test::CapturingSink sink;
    CFFTAnalyser analyser;
    analyser.setup(&sink, 0, 0);
    std::atomic<int> stage{0};   // 1: waits for its resources; 2: may go on; 3: analysed
    std::thread audio([&] {
        CPoolRealtimeScope realtime;
        std::vector<double> x(256);
        for (int phase = 0; phase < 2; ++phase) {
            if (phase == 1)
                s.window = kWindowBlackman;   // a table not made yet
            analyser.update(s, phase == 0 ? CFFTAnalyser::kChangedAll : CFFTAnalyser::kChangedWindow, phase == 0,
                            48000.0, 1000.0, 0.0);
            const bool waits = analyser.isWaitingForResources();
            stage.store(waits ? 1 : -1);
            if (!waits)
                return;
            waitUntil([&] { return stage.load() == 2; });
            sink.frames.clear();
            std::int64_t at = 0;
            const bool analysed = waitUntil([&] {
                for (std::size_t i = 0; i < x.size(); ++i)
                    x[i] = std::sin(0.01 * double(at + std::int64_t(i)));
                at += std::int64_t(x.size());
                analyser.process(x.data(), std::int32_t(x.size()), 1000.0);
                return !sink.frames.empty();
            });
            stage.store(analysed ? 3 : -1);
            waitUntil([&] { return stage.load() != 3; });
        }
    });
    for (int phase = 0; phase < 2; ++phase) {
        SCOPED_TRACE(phase);
        ASSERT_TRUE(waitUntil([&] { return stage.load() != 0 && stage.load() != 3; }));
        ASSERT_EQ(stage.load(), 1) << "the analyser did not wait";
        EXPECT_FALSE(analyser.hasPlan() && analyser.window() != nullptr);
        const std::int64_t rounds = CAnalysisPreparer::finishedRounds();
        const int tables = madeSpectrumWindowTableCount();
        CFFTAnalyser::prepareResources();   // returns at once: the preparer's thread does the work
        stage.store(2);
        ASSERT_TRUE(waitUntil([&] { return stage.load() == 3 || stage.load() < 0; }));
        ASSERT_EQ(stage.load(), 3) << "the analyser never analysed";
        ASSERT_TRUE(waitUntil([&] { return CAnalysisPreparer::finishedRounds() > rounds; }));
        EXPECT_EQ(madeSpectrumWindowTableCount(), tables + 1);
        EXPECT_EQ(analyser.window(), acquireSpectrumWindowTable(order, std::int32_t(s.window)));
        EXPECT_TRUE(analyser.hasPlan());
        EXPECT_EQ(sink.frames.front()->binCount(), 4097);
        EXPECT_GE(CSpectrumValueReserve::existingCount(order), analyser.reservedValueBlocks());
        if (phase == 0)
            CAnalysisPreparer::stop();
        stage.store(0);
    }
    audio.join();
}

// Two audio threads whose analysers go through sizes, windows and the secondary spectrum, each
// change asking for what is missing, while the main thread wakes the preparer (and now and then
// stops it): every analyser gets the plan and window of each setting and analyses with them.
TEST_F(CAnalysisPreparerTest, ConcurrentAnalysersTakeWhatItMakes) {
    struct CSetting {
        double blockSize, window, secEnable;
    };
    const std::vector<CSetting> settings = {{0, 0, 0}, {3, 1, 1}, {1, 3, 0}, {4, 2, 1}, {2, 1, 0}, {0, 3, 1}, {3, 0, 0}};
    constexpr int kThreads = 2;
    std::atomic<int> finished{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> audio;
    for (int t = 0; t < kThreads; ++t) {
        audio.emplace_back([&, t] {
            CPoolRealtimeScope realtime;
            test::CapturingSink sink;
            CFFTAnalyser analyser;
            analyser.setup(&sink, t, 0);
            std::vector<double> x(100);
            std::int64_t at = 0;
            for (std::size_t i = 0; i < settings.size(); ++i) {
                const CSetting& setting = settings[(i + std::size_t(t) * 3) % settings.size()];
                CFFTAnalyser::CSettings s;
                s.blockSize = setting.blockSize;
                s.window = setting.window;
                s.secEnable = setting.secEnable;
                analyser.update(s, CFFTAnalyser::kChangedAll, i == 0, 48000.0, 1000.0, 0.0);
                sink.frames.clear();
                sink.secondaryFrames.clear();
                const bool analysed = waitUntil([&] {
                    for (std::size_t k = 0; k < x.size(); ++k)
                        x[k] = std::sin(0.003 * double(at + std::int64_t(k))) * 0.5;
                    at += std::int64_t(x.size());
                    analyser.process(x.data(), std::int32_t(x.size()), 1000.0);
                    return !sink.frames.empty();
                });
                const std::int32_t order = std::int32_t(setting.blockSize) + CFFTAnalyser::kMinOrder;
                const std::int32_t bins = (std::int32_t(1) << (order - 1)) + 1;
                if (!analysed || sink.frames.front()->binCount() != bins ||
                    analyser.window() != acquireSpectrumWindowTable(order, std::int32_t(setting.window)) ||
                    !std::isfinite(sink.frames.front()->values[bins / 2]))
                    failures.fetch_add(1);
            }
            finished.fetch_add(1);
        });
    }
    for (int i = 0; finished.load() < kThreads; ++i) {
        CFFTAnalyser::prepareResources();
        if (i % 64 == 63)
            CAnalysisPreparer::stop();
        std::this_thread::yield();
    }
    for (std::thread& thread : audio)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace tal
