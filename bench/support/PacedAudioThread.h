#pragma once

#include "CHostPlugin.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>
#include <vector>

namespace tal::bench {

// A host's audio thread for benchmarks that load the plug-in through its bundle: blocks of 512
// frames at 48 kHz, noise (about -10 dBFS RMS) or silence on both channels, fed to each of the
// instances in turn at the pace of a real-time host (each round of blocks is due one block's
// duration after the one before). Its own CPU time is read at the marks the main thread sets. The
// instances, started for 512-frame blocks, must outlive it.
class CPacedAudioThread {
public:
    static constexpr int kBlock = 512;
    static constexpr double kRate = 48000.0;

    CPacedAudioThread(std::vector<delmaro_tool::CHostPlugin*> plugins, bool noise)
        : mPlugins(std::move(plugins)), mNoise(noise) {
        mThread = std::thread([this] { run(); });
    }
    ~CPacedAudioThread() {
        mQuit = true;
        mThread.join();
    }
    CPacedAudioThread(const CPacedAudioThread&) = delete;
    CPacedAudioThread& operator=(const CPacedAudioThread&) = delete;

    // Starts (true) or ends (false) the measured span of the thread's own CPU time.
    void mark(bool start) {
        mMark.store(start ? 1 : 2);
        while (mMark.load() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread's CPU time between the two marks, in seconds.
    double measuredCpu() const { return mEnd - mStart; }

private:
    static double threadCpuSeconds() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }

    void run() {
        std::vector<double> l(kBlock), r(kBlock), ol(kBlock), orr(kBlock);
        const double* ins[2] = {l.data(), r.data()};
        double* outs[2] = {ol.data(), orr.data()};
        std::uint32_t seed = 1;
        auto due = std::chrono::steady_clock::now();
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kBlock / kRate));
        while (!mQuit) {
            for (int i = 0; i < kBlock; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const double x = mNoise ? double(std::int32_t(seed)) * (0.55 / 2147483648.0) : 0.0;
                l[std::size_t(i)] = r[std::size_t(i)] = x;
            }
            for (delmaro_tool::CHostPlugin* plugin : mPlugins)
                plugin->processBlock(ins, outs, kBlock, nullptr);
            if (const int mark = mMark.load(); mark != 0) {
                (mark == 1 ? mStart : mEnd) = threadCpuSeconds();
                mMark.store(0);
            }
            due += period;
            std::this_thread::sleep_until(due);
        }
    }

    const std::vector<delmaro_tool::CHostPlugin*> mPlugins;
    const bool mNoise;
    std::atomic<bool> mQuit{false};
    std::atomic<int> mMark{0};
    double mStart = 0.0, mEnd = 0.0;
    std::thread mThread;
};

} // namespace tal::bench
