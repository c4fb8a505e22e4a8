#include "Audio/Viz/CFFTVizSink.h"

#include "Audio/CAudioEnv.h"
#include "Audio/Viz/CSpectrumValueReserve.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Viz/CAudioVizDataBins.h"
#include "Audio/Viz/CFFTAnalyser.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CMemoryReader.h"
#include "fft/FftDispatch.h"
#include "support/StreamTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

namespace tal {
namespace {

// A collector with its environment and a sink attached to the item "modSpectrum".
struct SinkRig {
    SinkRig() {
        initFFTCPUDispatch();
        viz->setContext(env, nullptr, nullptr);
        sink.attach(viz, CString("modSpectrum"));
    }
    ~SinkRig() {
        viz->release();
        env->release();
    }
    CAudioEnv* env = new CAudioEnv;
    CAudioVizCollector* viz = new CAudioVizCollector;
    CFFTVizSink sink;
};

// A frame of a "viz-data" reply: its channel and time stamp.
struct CReplyFrame {
    std::int32_t channel;
    double time;
};

// The frames of the "viz-data" reply that the collector writes now, of its one item block, oldest
// first (read and deleted).
std::vector<CReplyFrame> replyFrames(CAudioVizCollector& viz) {
    std::vector<CReplyFrame> frames;
    const test::Bytes reply = test::written([&](COutputStream& out) { EXPECT_EQ(viz.writeVizData(out, 30.0), nullptr); });
    CMemoryReader in(reply.data(), std::int32_t(reply.size()));
    double t = 0.0;
    std::int32_t count = 0;
    CString name;
    EXPECT_EQ(in.readDouble(t), nullptr);
    EXPECT_EQ(in.read32(count), nullptr);
    if (count > 0) {
        EXPECT_EQ(in.readString(name), nullptr);
    }
    for (std::int32_t i = 0; i < count; ++i) {
        CAudioVizData* frame = nullptr;
        if (CError* err = CAudioVizData::readFromStream(in, frame)) {
            ADD_FAILURE() << "frame " << i << " of " << count << " unreadable";
            delete err;
            break;
        }
        frames.push_back({frame->channel, frame->time});
        delete frame;
    }
    return frames;
}

// An analyser wired to a collector as the spectrum module wires it: frames of the watched primary
// item reach the "viz-data" reply; the unwatched secondary item's frames are dropped.
TEST(CFFTVizSink, AnalyserFramesReachTheReplyOfTheWatchedItem) {
    SinkRig rig;
    CAudioVizCollector* viz = rig.viz;
    CFFTVizSink& sink = rig.sink;
    ASSERT_NE(sink.primaryItem(), sink.secondaryItem());
    EXPECT_EQ(viz->getVizItem(CString("modSpectrum-sec")), sink.secondaryItem());
    viz->addItemRequest(sink.primaryItem());
    viz->runHostBlockRequests();
    {
        CFFTAnalyser analyser;
        analyser.setup(&sink, -1, 0);
        CFFTAnalyser::CSettings s;
        s.blockSize = 0;   // N = 64, hop 32
        s.secEnable = 1.0;
        analyser.update(s, CFFTAnalyser::kChangedAll, true, 48000.0, 1500.0, 0.0);   // every analysis emits
        const std::vector<double> input(128, 0.5);
        analyser.process(input.data(), 128, 1500.0);
    }
    EXPECT_EQ(viz->queuedFrameCount(sink.primaryItem()), 4);
    EXPECT_EQ(viz->queuedFrameCount(sink.secondaryItem()), 0);
    const test::Bytes reply = test::written([&](COutputStream& out) { ASSERT_EQ(viz->writeVizData(out, 30.0), nullptr); });
    CMemoryReader in(reply.data(), std::int32_t(reply.size()));
    double t = 0.0;
    std::int32_t count = 0;
    CString name;
    ASSERT_EQ(in.readDouble(t), nullptr);
    ASSERT_EQ(in.read32(count), nullptr);
    EXPECT_EQ(count, 4);
    ASSERT_EQ(in.readString(name), nullptr);
    EXPECT_TRUE(name.equals("modSpectrum"));
    CAudioVizData* frame = nullptr;
    ASSERT_EQ(CAudioVizData::readFromStream(in, frame), nullptr);
    auto* spectrum = dynamic_cast<CAudioVizDataSpectrum*>(frame);
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(spectrum->fftSize, 64);
    EXPECT_EQ(spectrum->binCount(), 33);
    EXPECT_EQ(spectrum->channel, -1);
    delete frame;
}

// The editor stops fetching while a long spectrum keeps coming: the item's queue and the value
// reserve stay bounded, nothing new is allocated, and what waits are the newest frames (the
// oldest make room), all of which the next reply carries.
TEST(CFFTVizSink, AStalledReaderKeepsTheNewestFramesInBoundedMemory) {
    constexpr std::int32_t kOrder = 11;   // N = 2048, hop 1024: 1025 values, held in the reserve
    SinkRig rig;
    CAudioVizCollector* viz = rig.viz;
    CFFTVizSink& sink = rig.sink;
    viz->addItemRequest(sink.primaryItem());
    viz->runHostBlockRequests();
    std::vector<double> times;
    {
        CFFTAnalyser analyser;
        analyser.setup(&sink, -1, 0);
        CFFTAnalyser::CSettings s;
        analyser.update(s, CFFTAnalyser::kChangedAll, true, 48000.0, 1000.0, 0.0);   // every analysis emits
        const int reserved = analyser.reservedValueBlocks();
        ASSERT_GT(reserved, 0);
        const std::int64_t allocated = CSpectrumValueReserve::allocatedTotal(kOrder);
        const std::int32_t existing = CSpectrumValueReserve::existingCount(kOrder);
        const std::vector<double> hop(1024, 0.25);
        constexpr int kHops = 1500;   // more than the queue limit and far more than the reserve
        for (int i = 0; i < kHops; ++i) {
            analyser.process(hop.data(), 1024, 1000.0);
            ASSERT_LE(viz->queuedFrameCount(sink.primaryItem()), reserved);
        }
        EXPECT_EQ(CSpectrumValueReserve::allocatedTotal(kOrder), allocated);
        EXPECT_EQ(CSpectrumValueReserve::existingCount(kOrder), existing);
        const int waiting = viz->queuedFrameCount(sink.primaryItem());
        EXPECT_GE(waiting, reserved - 1);
        EXPECT_EQ(analyser.droppedFrames(), kHops - waiting);
        const std::vector<CReplyFrame> frames = replyFrames(*viz);
        ASSERT_EQ(int(frames.size()), waiting);
        for (const CReplyFrame& frame : frames)
            times.push_back(frame.time);
        // The newest: the last analysis's frame is there, and the frames follow each other hop by hop.
        const double hopSeconds = 1024.0 / 48000.0;
        const double lastAnalysis = kHops * hopSeconds - 0.5 * 2048.0 / 48000.0;
        ASSERT_FALSE(times.empty());
        EXPECT_NEAR(times.back(), lastAnalysis, 1e-9);
        for (std::size_t i = 1; i < times.size(); ++i)
            EXPECT_NEAR(times[i] - times[i - 1], hopSeconds, 1e-9);
        EXPECT_EQ(viz->queuedFrameCount(sink.primaryItem()), 0);
        EXPECT_EQ(CSpectrumValueReserve::freeCount(kOrder), CSpectrumValueReserve::existingCount(kOrder));
    }
}

// Two channels' analysers feed one item on a real-time thread while the editor fetches nothing: each
// channel keeps at most its analyser's share of frames unread, the newest replacing the oldest of
// its own channel, and no frame takes a block of the size-class allocator. Meanwhile the class a
// frame object would take has no free block and no spare chunk, so any such block would show as a
// chunk taken from the system heap.
TEST(CFFTVizSink, AStalledReaderKeepsEachChannelsNewestFramesOffTheAllocator) {
    SinkRig rig;
    CAudioVizCollector* viz = rig.viz;
    CFFTVizSink& sink = rig.sink;
    viz->addItemRequest(sink.primaryItem());
    viz->runHostBlockRequests();
    CFFTAnalyser analysers[2];
    CFFTAnalyser::CSettings s;
    s.blockSize = 0;   // N = 64, hop 32: 33 values, a frame small enough for the size classes
    for (int channel = 0; channel < 2; ++channel) {
        analysers[channel].setup(&sink, channel, 0);
        analysers[channel].update(s, CFFTAnalyser::kChangedAll, true, 48000.0, 1500.0, 0.0);   // a frame per analysis
    }
    const int share = analysers[0].reservedValueBlocks();
    ASSERT_GT(share, 0);
    ASSERT_EQ(analysers[1].reservedValueBlocks(), share);

    CMemPool& pool = memPools[poolClassOf(sizeof(CAudioVizDataSpectrum))];
    poolFlushThreadCache();
    std::vector<void*> held;
    while (void* block = pool.freeList.pop())
        held.push_back(block);
    void* spare = pool.spareChunk.exchange(nullptr);
    void* chunks = nullptr;
    {
        CSpinLockGuard guard(pool.lock);
        chunks = pool.chunks;
    }
    constexpr int kHops = 400;   // far more frames than the reserve holds
    std::thread audio([&] {
        CPoolRealtimeScope realtime;
        std::vector<double> hop(32);
        for (int i = 0; i < kHops; ++i) {
            for (int channel = 0; channel < 2; ++channel) {
                std::fill(hop.begin(), hop.end(), 0.1 * double(channel + 1));
                analysers[channel].process(hop.data(), 32, 1500.0);
            }
        }
    });
    audio.join();
    {
        CSpinLockGuard guard(pool.lock);
        EXPECT_EQ(pool.chunks, chunks) << "a chunk of the frame objects' size class came from the system heap";
    }
    for (void* block : held)
        pool.freeList.push(block);
    void* none = nullptr;
    if (spare != nullptr && !pool.spareChunk.compare_exchange_strong(none, spare))
        std::free(spare);

    // What waits: each channel's newest frames, no more of them than its analyser's share.
    EXPECT_LE(viz->queuedFrameCount(sink.primaryItem()), 2 * share);
    std::vector<double> times[2];
    for (const CReplyFrame& frame : replyFrames(*viz)) {
        ASSERT_TRUE(frame.channel == 0 || frame.channel == 1);
        times[frame.channel].push_back(frame.time);
    }
    const double lastAnalysis = kHops * 32.0 / 48000.0 - 0.5 * 64.0 / 48000.0;
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_GE(int(times[channel].size()), share - 1);
        EXPECT_LE(int(times[channel].size()), share);
        ASSERT_FALSE(times[channel].empty());
        EXPECT_NEAR(times[channel].back(), lastAnalysis, 1e-9);
        for (std::size_t i = 1; i < times[channel].size(); ++i)
            EXPECT_NEAR(times[channel][i] - times[channel][i - 1], 32.0 / 48000.0, 1e-9);
    }
}

} // namespace
} // namespace tal
