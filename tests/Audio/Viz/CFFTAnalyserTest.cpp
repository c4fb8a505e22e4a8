#include "Audio/Viz/CFFTAnalyser.h"

#include "Audio/Viz/CAudioVizDataBins.h"
#include "Audio/Viz/CFFTPlanCache.h"
#include "Audio/Viz/SpectrumWindow.h"
#include "Audio/Viz/CSpectrumValueReserve.h"
#include "Core/CMemPool.h"
#include "fft/FftDispatch.h"
#include "support/BadSampleRuns.h"
#include "support/SpectrumFrameSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace tal {
namespace {

using test::CapturingSink;

// The settings of an analysis with a secondary spectrum (enabled or not).
CFFTAnalyser::CSettings settingsOf(double blockSize, double overlap, int type, bool secondary, int secondaryType,
                                   double avgTime, double window = kWindowHann) {
    CFFTAnalyser::CSettings s;
    s.blockSize = blockSize;
    s.window = window;
    s.overlap = overlap;
    s.avgTime = avgTime;
    s.type = type;
    s.secType = secondaryType;
    s.secEnable = secondary ? 1.0 : 0.0;
    return s;
}

// One analyser with its sink, configured as a new module is: every setting changed.
struct AnalyserRig {
    explicit AnalyserRig(CFFTAnalyser::CSettings s, double rate = 48000.0, double fps = 30.0)
        : settings(s), rate(rate), fps(fps) {
        initFFTCPUDispatch();
        analyser.setup(&sink, 1, 2);
        analyser.update(settings, CFFTAnalyser::kChangedAll, true, rate, fps, 0.0);
    }
    void feed(const std::vector<double>& x, int blockLength = 512) {
        for (std::size_t i = 0; i < x.size(); i += std::size_t(blockLength)) {
            const int n = int(std::min<std::size_t>(std::size_t(blockLength), x.size() - i));
            analyser.process(x.data() + i, n, fps);
        }
    }
    CFFTAnalyser::CSettings settings;
    double rate;
    double fps;
    CapturingSink sink;
    CFFTAnalyser analyser;
};

std::vector<double> sine(double amplitude, double frequency, double rate, int n) {
    std::vector<double> x(std::size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        x[std::size_t(i)] = amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / rate);
    return x;
}

// The window formulas evaluated directly with the library's cosines.
double referenceWindow(int type, int k, int count) {
    const double n = count, x = 2.0 * std::numbers::pi * k / n;
    switch (type) {
    case kWindowBlackman: return 3.3671751485073687 / n * (0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x));
    case kWindowHiRes: {
        const double v = 0.355768 - 0.487396 * std::cos(x) + 0.144232 * std::cos(2 * x) - 0.012604 * std::cos(3 * x);
        return 5.527964235380254 / n * v * v;
    }
    case kWindowDome: return 1.854082169738002 / n * std::sqrt(std::fabs(std::sin(std::numbers::pi * (k + 1) / n)));
    default: return 2.82842712474619 / n * (0.5 - 0.5 * std::cos(x));
    }
}

TEST(SpectrumWindow, MatchesTheFormulasAndSumsToSqrt2) {
    for (const int type : {kWindowHann, kWindowBlackman, kWindowHiRes, kWindowDome}) {
        for (const int count : {64, 2048, 65536}) {
            SCOPED_TRACE(::testing::Message() << "type " << type << " count " << count);
            std::vector<double> w(static_cast<std::size_t>(count));
            buildSpectrumWindow(type, w.data(), count);
            // The recurrence drifts by a few ulps per step; the Dome window's square root magnifies
            // that where the sine nears 0, so it is compared squared.
            double sum = 0.0;
            double worst = 0.0;
            for (int k = 0; k < count; ++k) {
                const double v = w[std::size_t(k)], ref = referenceWindow(type, k, count);
                sum += v;
                const double diff = type == kWindowDome ? std::fabs(v * v - ref * ref) * count * count
                                                        : std::fabs(v - ref) * count;
                worst = std::max(worst, diff);
            }
            EXPECT_LT(worst, 1e-6);
            // The coherent gain: a bin-centred sine of amplitude A then reads A / sqrt(2). The scale
            // constants give it to within these tolerances; the Dome window's sum converges slowly.
            const double tolerance = type == kWindowDome ? (count == 64 ? 3e-3 : 2e-5) : type == kWindowHiRes ? 1e-6 : 1e-8;
            EXPECT_NEAR(sum, std::numbers::sqrt2, tolerance);
        }
    }
    std::vector<double> hann(8, -1.0);
    buildSpectrumWindow(kWindowHann, hann.data(), 8);
    EXPECT_EQ(hann[0], 0.0);
    double untouched = 5.0;
    buildSpectrumWindow(kWindowHann, &untouched, 0);
    EXPECT_EQ(untouched, 5.0);
}

// The read-only tables the analysers share are the windows buildSpectrumWindow computes, bit for
// bit, one table per order and type (an unknown type is Hann's); orders outside 6 to 16 have none.
TEST(SpectrumWindow, TablesAreTheComputedWindowsSharedPerOrderAndType) {
    for (std::int32_t order = 6; order <= 16; ++order) {
        const std::int32_t count = std::int32_t(1) << order;
        std::vector<double> computed(static_cast<std::size_t>(count));
        for (const int type : {kWindowHann, kWindowBlackman, kWindowHiRes, kWindowDome}) {
            SCOPED_TRACE(::testing::Message() << "order " << order << " type " << type);
            buildSpectrumWindow(type, computed.data(), count);
            const double* table = acquireSpectrumWindowTable(order, type);
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(acquireSpectrumWindowTable(order, type), table);
            for (std::int32_t k = 0; k < count; ++k)
                ASSERT_EQ(table[k], computed[std::size_t(k)]) << "coefficient " << k;
        }
        EXPECT_EQ(acquireSpectrumWindowTable(order, 7), acquireSpectrumWindowTable(order, kWindowHann));
    }
    EXPECT_EQ(acquireSpectrumWindowTable(5, kWindowHann), nullptr);
    EXPECT_EQ(acquireSpectrumWindowTable(17, kWindowHann), nullptr);
}

// A real-time thread never makes a table: it asks for it, and a thread that is not real-time makes
// what was asked for; the table then serves both.
TEST(SpectrumWindow, RealTimeThreadsTakeTablesMadeElsewhere) {
    releaseSpectrumWindowTables();   // no analyser of an earlier test holds one
    const int made = madeSpectrumWindowTableCount();
    {
        CPoolRealtimeScope realtime;
        EXPECT_EQ(acquireSpectrumWindowTable(12, kWindowDome), nullptr);
        EXPECT_EQ(acquireSpectrumWindowTable(9, kWindowBlackman), nullptr);
    }
    EXPECT_TRUE(isSpectrumWindowTableRequested());
    EXPECT_EQ(makeRequestedSpectrumWindowTables(), 2);
    EXPECT_FALSE(isSpectrumWindowTableRequested());
    EXPECT_EQ(makeRequestedSpectrumWindowTables(), 0);
    EXPECT_EQ(madeSpectrumWindowTableCount(), made + 2);
    const double* table = nullptr;
    {
        CPoolRealtimeScope realtime;
        table = acquireSpectrumWindowTable(12, kWindowDome);
    }
    EXPECT_EQ(table, acquireSpectrumWindowTable(12, kWindowDome));
    ASSERT_NE(table, nullptr);
    std::vector<double> computed(4096);
    buildSpectrumWindow(kWindowDome, computed.data(), 4096);
    EXPECT_TRUE(std::equal(computed.begin(), computed.end(), table));
}

struct CalibrationCase {
    int window;
    double amplitude;
    int bin;
    double tolerance;   // relative: the mirror image of the tone leaks through the window's sidelobes
    double far;         // relative level allowed 40 bins away
};

// Names the case in test listings (instead of its raw bytes).
void PrintTo(const CalibrationCase& c, std::ostream* os) {
    static const char* const kNames[] = {"Hann", "Blackman", "HiRes", "Dome"};
    *os << (c.window >= 0 && c.window < 4 ? kNames[c.window] : "window?") << " amplitude " << c.amplitude << " bin "
        << c.bin;
}

class SpectrumCalibration : public ::testing::TestWithParam<CalibrationCase> {};

// A sine centred on bin k reads amplitude / sqrt(2) in bin k, whatever the window.
TEST_P(SpectrumCalibration, BinCentredSineReadsItsRmsLevel) {
    const CalibrationCase c = GetParam();
    CFFTAnalyser::CSettings s;
    s.blockSize = 4;   // N = 1024
    s.window = c.window;
    s.avgTime = 0.0;   // every analysis replaces the average
    AnalyserRig rig(s);
    ASSERT_EQ(rig.analyser.fftSize(), 1024);
    rig.feed(sine(c.amplitude, c.bin * 48000.0 / 1024, 48000.0, 1024 * 4));
    ASSERT_FALSE(rig.sink.frames.empty());
    const CAudioVizDataSpectrum& f = *rig.sink.frames.back();
    ASSERT_EQ(f.binCount(), 513);
    EXPECT_NEAR(f.values[c.bin], c.amplitude / std::numbers::sqrt2, c.tolerance * c.amplitude);
    // Far from the tone the window leaves little.
    EXPECT_LT(f.values[c.bin + 40], c.far * c.amplitude);
}

INSTANTIATE_TEST_SUITE_P(Windows, SpectrumCalibration,
                         ::testing::Values(CalibrationCase{kWindowHann, 1.0, 37, 1e-9, 1e-9},
                                           CalibrationCase{kWindowBlackman, 0.5, 100, 1e-6, 1e-6},
                                           CalibrationCase{kWindowHiRes, 1.0, 200, 1e-6, 1e-9},
                                           CalibrationCase{kWindowDome, 2.0, 64, 3e-3, 1e-2},
                                           CalibrationCase{kWindowHann, 1.0, 1, 1e-9, 1e-9}));

TEST(CFFTAnalyser, DefaultsGiveTheDocumentedSizes) {
    AnalyserRig rig({});
    EXPECT_EQ(rig.analyser.fftSize(), 2048);
    EXPECT_EQ(rig.analyser.binCount(), 1025);
    EXPECT_EQ(rig.analyser.hop(), 1024);
    EXPECT_EQ(rig.analyser.framesPerOutput(), 1);   // 48000 / (1024 * 30) = 1.56
    EXPECT_EQ(rig.analyser.windowType(), kWindowHann);
    // alpha1 = 1 - 10^-h with h = hop / (0.3 s * rate)
    const double h = 1024.0 / (0.3 * 48000.0);
    EXPECT_NEAR(rig.analyser.alpha1(), 1.0 - std::pow(10.0, -h), 1e-12);
    EXPECT_NEAR(rig.analyser.alpha2(), 1.0 - std::pow(10.0, -2.0 * h), 1e-12);
}

struct SizeCase {
    double blockSize;
    double overlap;
    int size;
    int hop;
};

// Every block size and overlap emits frames, also where the frame cadence would round to zero
// (large blocks at a high frame rate) and where the hop would round to zero.
TEST(CFFTAnalyser, EveryBlockSizeAndOverlapEmitsFrames) {
    const SizeCase cases[] = {{0, 0.5, 64, 32},        {0, 0.95, 64, 3},        {0, 1.0, 64, 1},
                              {4, 0.75, 1024, 256},    {6, 0.5, 4096, 2048},    {8, 0.5, 16384, 8192},
                              {10, 0.5, 65536, 32768}, {10, 0.95, 65536, 3276}, {-3, 0.5, 64, 32},
                              {14, 0.5, 65536, 32768}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "block-size " << c.blockSize << " overlap " << c.overlap);
        CFFTAnalyser::CSettings s;
        s.blockSize = c.blockSize;
        s.overlap = c.overlap;
        AnalyserRig rig(s, 44100.0, 60.0);
        EXPECT_EQ(rig.analyser.fftSize(), c.size);
        EXPECT_EQ(rig.analyser.hop(), c.hop);
        const int hops = std::max(1, int(44100.0 / (c.hop * 60.0)));   // analyses per frame
        rig.feed(std::vector<double>(std::size_t(c.hop) * std::size_t(hops) * 2, 0.25), 500);
        ASSERT_GE(rig.sink.frames.size(), 1u);
        EXPECT_EQ(rig.sink.frames[0]->fftSize, c.size);
        EXPECT_EQ(rig.sink.frames[0]->binCount(), c.size / 2 + 1);
    }
}

TEST(CFFTAnalyser, FirstAnalysisComesOneHopAfterTheReset) {
    CFFTAnalyser::CSettings s;
    s.blockSize = 0;   // N = 64, hop 32
    AnalyserRig rig(s, 48000.0, 2000.0);   // every analysis emits
    rig.feed(std::vector<double>(31, 1.0));
    EXPECT_TRUE(rig.sink.frames.empty());
    rig.feed(std::vector<double>(1, 1.0));
    ASSERT_EQ(rig.sink.frames.size(), 1u);
    const CAudioVizDataSpectrum& f = *rig.sink.frames[0];
    // Time stamp: the centre of the analysed block, which ends 32 samples after the reset.
    EXPECT_NEAR(f.time, 32.0 / 48000.0 - 32.0 / 48000.0, 1e-15);
    EXPECT_EQ(f.channel, 1);
    EXPECT_EQ(f.group, 2);
    EXPECT_EQ(f.sampleRate, 48000.0);
    // Half the ring holds zeros: DC is the sum of the newer half of the window times 1, scaled by
    // the averaging step alpha1.
    std::vector<double> w(64);
    buildSpectrumWindow(kWindowHann, w.data(), 64);
    double dc = 0.0;
    for (int m = 32; m < 64; ++m) dc += w[std::size_t(m)];
    EXPECT_NEAR(f.values[0], dc * rig.analyser.alpha1(), 1e-12);
}

TEST(CFFTAnalyser, AvgAndMaxCarryTheAverageAndPeakSinceTheReset) {
    const double rate = 48000.0;
    for (const int type : {CFFTAnalyser::kAvg, CFFTAnalyser::kMax}) {
        SCOPED_TRACE(type);
        CFFTAnalyser::CSettings s;
        s.blockSize = 0;    // N = 64
        s.overlap = 0.0;    // hop 64: every analysis sees only new samples
        s.type = type;
        AnalyserRig rig(s, rate, 1000.0);   // every analysis emits
        rig.feed(std::vector<double>(64, 1.0));
        rig.feed(std::vector<double>(64, 3.0));
        ASSERT_EQ(rig.sink.frames.size(), 2u);
        std::vector<double> w(64);
        buildSpectrumWindow(kWindowHann, w.data(), 64);
        double sum = 0.0;
        for (double v : w) sum += v;
        const double expected = type == CFFTAnalyser::kAvg ? 2.0 * sum : 3.0 * sum;
        const CAudioVizDataSpectrum& f = *rig.sink.frames[1];
        EXPECT_NEAR(f.values[0], expected, 1e-12);
        EXPECT_EQ(f.averagingType, type);
        EXPECT_NEAR(f.averagingTime, 128.0 / rate, 1e-15);   // elapsed since the reset
    }
}

TEST(CFFTAnalyser, AveragingTimeAloneKeepsTheSpectraButTypeRestarts) {
    CFFTAnalyser::CSettings s;
    s.blockSize = 0;
    s.overlap = 0.0;
    s.type = CFFTAnalyser::kMax;
    AnalyserRig rig(s, 48000.0, 1000.0);
    rig.feed(std::vector<double>(64, 3.0));
    s.avgTime = 1.0;
    rig.analyser.update(s, CFFTAnalyser::kChangedAvgTime, false, 48000.0, 1000.0, 64.0 / 48000.0);
    rig.feed(std::vector<double>(64, 1.0));
    ASSERT_EQ(rig.sink.frames.size(), 2u);
    EXPECT_EQ(rig.sink.frames[1]->values[0], rig.sink.frames[0]->values[0]);   // the peak stays
    rig.analyser.update(s, CFFTAnalyser::kChangedType, false, 48000.0, 1000.0, 128.0 / 48000.0);
    rig.feed(std::vector<double>(64, 1.0));
    ASSERT_EQ(rig.sink.frames.size(), 3u);
    EXPECT_NEAR(rig.sink.frames[2]->values[0], rig.sink.frames[0]->values[0] / 3.0, 1e-12);
}

TEST(CFFTAnalyser, SecondarySpectrumOnlyWhenEnabled) {
    CFFTAnalyser::CSettings s;
    s.blockSize = 0;
    s.secType = CFFTAnalyser::kMax;
    AnalyserRig rig(s, 48000.0, 1000.0);
    rig.feed(std::vector<double>(256, 0.5));
    EXPECT_FALSE(rig.sink.frames.empty());
    EXPECT_TRUE(rig.sink.secondaryFrames.empty());
    s.secEnable = 1.0;
    rig.analyser.update(s, CFFTAnalyser::kChangedSecEnable, false, 48000.0, 1000.0, 0.0);
    rig.sink.frames.clear();
    rig.feed(std::vector<double>(256, 0.5));
    EXPECT_EQ(rig.sink.secondaryFrames.size(), rig.sink.frames.size());
    ASSERT_FALSE(rig.sink.secondaryFrames.empty());
    EXPECT_EQ(rig.sink.secondaryFrames[0]->averagingType, CFFTAnalyser::kMax);
}

TEST(CFFTAnalyser, RtSigmaOfASteadySignalDecaysToZero) {
    CFFTAnalyser::CSettings s;
    s.blockSize = 0;
    s.overlap = 0.0;
    s.avgTime = 0.01;
    s.type = CFFTAnalyser::kRTSigma;
    AnalyserRig rig(s, 48000.0, 1000.0);
    double first = -1.0, last = -1.0;
    for (int i = 0; i < 20; ++i) {   // the editor fetches the frames after every 20 analyses
        rig.feed(std::vector<double>(64 * 20, 1.0));
        ASSERT_FALSE(rig.sink.frames.empty());
        if (first < 0.0)
            first = rig.sink.frames.front()->values[0];
        last = rig.sink.frames.back()->values[0];
        rig.sink.frames.clear();
    }
    EXPECT_LT(last, 1e-6);
    EXPECT_GT(first, 0.1);
}

// A NaN or an infinity in the analysed channel: no frame carries a non-finite value, the frames come
// back once the sample has left the analysed block, and the spectra then settle where those of a run
// without it are (Avg, which averages since its restart, within a percent: the clean run's first
// analyses saw a ring still filling). Every averaging type, analyses whole (64 points) and spread
// over blocks (8192 points).
TEST(CFFTAnalyser, ANaNOrAnInfinityInTheInputDoesNotStayInTheSpectra) {
    struct Type {
        int type;
        double tolerance;   // relative, of the last frame's DC bin
    };
    const Type types[] = {{CFFTAnalyser::kRTAvg, 1e-9},  {CFFTAnalyser::kMax, 1e-9}, {CFFTAnalyser::kAvg, 1e-2},
                          {CFFTAnalyser::kRTMax, 1e-9},  {CFFTAnalyser::kRTSigma, 1e-9}};
    const double rate = 48000.0;
    for (const double blockSize : {0.0, 7.0}) {
        for (const Type& t : types) {
            CFFTAnalyser::CSettings s;
            s.blockSize = blockSize;
            s.type = t.type;
            s.avgTime = 0.01;
            // Runs a constant over 40 analysed blocks (800 of 64 points, where the averaging step is
            // far from 1), the bad value (if any) 3.5 blocks in; returns the last frame's DC bin and
            // counts non-finite values and frames clear of the bad sample.
            const auto run = [&](const double* bad, int& nonFinite, int& clearFrames) {
                AnalyserRig rig(s, rate, 1000.0);   // every analysis emits
                const int size = rig.analyser.fftSize(), total = size * (size == 64 ? 800 : 40), badAt = size * 7 / 2;
                std::vector<double> x(std::size_t(total), 0.5);
                if (bad != nullptr)
                    x[std::size_t(badAt)] = *bad;
                double last = -1.0;
                nonFinite = 0;
                clearFrames = 0;
                for (int at = 0; at < total; at += size) {   // the editor fetches the frames as they come
                    rig.feed(std::vector<double>(x.begin() + at, x.begin() + at + size));
                    for (const auto& f : rig.sink.frames) {
                        for (int k = 0; k < f->binCount(); ++k)
                            nonFinite += !std::isfinite(f->values[k]);
                        clearFrames += f->time > (badAt + size) / rate;
                        last = f->values[0];
                    }
                    rig.sink.frames.clear();
                }
                return last;
            };
            int nonFinite = 0, clearFrames = 0;
            const double clean = run(nullptr, nonFinite, clearFrames);
            for (const test::CBadSample& bad : test::kBadSamples) {
                SCOPED_TRACE(::testing::Message() << "block-size " << blockSize << ", type " << t.type << ", "
                                                  << bad.name);
                const double last = run(&bad.value, nonFinite, clearFrames);
                EXPECT_EQ(nonFinite, 0);
                EXPECT_GE(clearFrames, 20);
                EXPECT_NEAR(last, clean, t.tolerance * std::fabs(clean) + 1e-12);
            }
        }
    }
}

// Spectra longer than a pool block (here 1025 bins) take their values from blocks reserved when the
// analyser was configured: emitting makes no block, and when the editor holds every reserved block
// a frame is left out instead of allocated.
TEST(CFFTAnalyser, LongSpectraUseReservedBlocksAndNeverAllocateWhileEmitting) {
    constexpr std::int32_t kOrder = 11;
    CFFTAnalyser::CSettings s;   // N = 2048, hop 1024
    AnalyserRig rig(s, 48000.0, 1000.0);   // a frame per analysis
    const std::int64_t allocated = CSpectrumValueReserve::allocatedTotal(kOrder);
    // 46.9 frames per second: half a second of them plus two.
    EXPECT_EQ(rig.analyser.reservedValueBlocks(), 26);
    EXPECT_GE(CSpectrumValueReserve::existingCount(kOrder), 26);
    const std::vector<double> hop = sine(1.0, 1000.0, 48000.0, 1024);
    int emitted = 0;
    for (int i = 0; i < 100; ++i) {   // the editor fetches after every analysis
        rig.feed(hop);
        for (const auto& f : rig.sink.frames) {
            EXPECT_TRUE(f->hasReservedValues());
            EXPECT_EQ(f->binCount(), 1025);
        }
        emitted += int(rig.sink.frames.size());
        rig.sink.frames.clear();
    }
    EXPECT_EQ(emitted, 100);
    EXPECT_EQ(rig.analyser.droppedFrames(), 0);
    EXPECT_EQ(CSpectrumValueReserve::allocatedTotal(kOrder), allocated);

    // The editor stops fetching: the reserve runs dry and later frames are left out.
    const int available = CSpectrumValueReserve::freeCount(kOrder);
    for (int i = 0; i < available + 5; ++i)
        rig.feed(hop);
    EXPECT_EQ(int(rig.sink.frames.size()), available);
    EXPECT_EQ(rig.analyser.droppedFrames(), 5);
    EXPECT_EQ(CSpectrumValueReserve::allocatedTotal(kOrder), allocated);
    // Once the frames are fetched their blocks serve again.
    rig.sink.frames.clear();
    rig.feed(hop);
    EXPECT_EQ(rig.sink.frames.size(), 1u);
    EXPECT_EQ(rig.analyser.droppedFrames(), 5);
}

// Noise in [-0.5, 0.5) that depends only on the sample's index, so that any stretch can be fed again.
double noiseAt(std::int64_t i) {
    std::uint64_t x = std::uint64_t(i) * 0x9E3779B97F4A7C15u;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 32;
    return double(std::int32_t(std::uint32_t(x))) * (0.5 / 2147483648.0);
}

// The analysis of a stretch of noise from sample `from` on, by an analyser that has its plan at
// once: its frames by the number of samples since the start that each one closes. Each frame's
// values are copied out and the frame given back at once, so that the value reserve never runs dry
// however long the stretch.
std::map<std::int64_t, std::vector<double>> referenceFrames(const CFFTAnalyser::CSettings& s, std::int64_t from,
                                                            std::int64_t samples, int block) {
    CapturingSink sink;
    CFFTAnalyser analyser;
    analyser.setup(&sink, 0, 0);
    analyser.update(s, CFFTAnalyser::kChangedAll, true, 48000.0, 1000.0, 0.0);
    std::vector<double> x(static_cast<std::size_t>(block));
    std::map<std::int64_t, std::vector<double>> out;
    for (std::int64_t at = 0; at < samples; at += block) {
        for (int i = 0; i < block; ++i)
            x[std::size_t(i)] = noiseAt(from + at + i);
        analyser.process(x.data(), block, 1000.0);
        for (const auto& f : sink.frames) {
            const std::int64_t closes = std::llround((f->time + 0.5 * f->fftSize / 48000.0) * 48000.0);
            out[closes].assign(f->values.data(), f->values.data() + f->binCount());
        }
        sink.frames.clear();
    }
    return out;
}

struct SpreadCase {
    double blockSize;
    double overlap;
    int type;
    bool secondary;
    int secondaryType;
    int block;   // samples per process call
};

void PrintTo(const SpreadCase& c, std::ostream* os) {
    *os << "block-size " << c.blockSize << " overlap " << c.overlap << " type " << c.type << " secondary "
        << (c.secondary ? c.secondaryType : -1) << " blocks of " << c.block;
}

class SpreadAnalyses : public ::testing::TestWithParam<SpreadCase> {};

// An analysis of kFFTSplitFromOrder or more is spread over the blocks after it; its frames are those
// of the same analysis done whole in its block: the same count, time stamps and averaging times, and
// the same values within rounding, for every averaging type, with and without the secondary one.
TEST_P(SpreadAnalyses, GiveTheFramesOfWholeAnalyses) {
    const SpreadCase c = GetParam();
    const CFFTAnalyser::CSettings s = settingsOf(c.blockSize, c.overlap, c.type, c.secondary, c.secondaryType, 0.05);
    AnalyserRig spread(s, 48000.0, 1000.0), whole(s, 48000.0, 1000.0);   // every analysis emits
    whole.analyser.setSpreading(false);
    // Each frame is copied out and given back at once: the value reserve never runs dry.
    struct CCopy {
        double time, averagingTime;
        std::int32_t averagingType;
        std::vector<double> values;
    };
    std::vector<CCopy> frames[2][2];   // [spread, whole][primary, secondary]
    const auto collect = [&](AnalyserRig& rig, int which) {
        for (int secondary = 0; secondary < 2; ++secondary) {
            auto& sunk = secondary ? rig.sink.secondaryFrames : rig.sink.frames;
            for (const auto& f : sunk)
                frames[which][secondary].push_back(
                    {f->time, f->averagingTime, f->averagingType,
                     std::vector<double>(f->values.data(), f->values.data() + f->binCount())});
            sunk.clear();
        }
    };
    const std::int64_t total = std::int64_t(spread.analyser.hop()) * 6 + spread.analyser.fftSize();
    std::vector<double> x(static_cast<std::size_t>(c.block));
    for (std::int64_t at = 0; at < total; at += c.block) {
        for (int i = 0; i < c.block; ++i)
            x[std::size_t(i)] = noiseAt(at + i) + ((at + i) % 3 == 0 ? 0.25 : 0.0);
        spread.analyser.process(x.data(), c.block, 1000.0);
        whole.analyser.process(x.data(), c.block, 1000.0);
        collect(spread, 0);
        collect(whole, 1);
    }
    spread.analyser.setSpreading(false);   // finishes the analysis still under way
    collect(spread, 0);
    for (int secondary = 0; secondary < 2; ++secondary) {
        const std::vector<CCopy>& a = frames[0][secondary];
        const std::vector<CCopy>& b = frames[1][secondary];
        ASSERT_EQ(a.size(), b.size());
        ASSERT_EQ(b.empty(), secondary == 1 && !c.secondary);
        for (std::size_t f = 0; f < a.size(); ++f) {
            SCOPED_TRACE(::testing::Message() << (secondary ? "secondary" : "primary") << " frame " << f);
            EXPECT_EQ(a[f].time, b[f].time);
            EXPECT_EQ(a[f].averagingTime, b[f].averagingTime);
            EXPECT_EQ(a[f].averagingType, b[f].averagingType);
            ASSERT_EQ(a[f].values.size(), b[f].values.size());
            // Rounding is relative to the magnitudes: the largest value of the frames of this
            // analysis ("RT Sigma" values can be far smaller, deviations of nearly equal values).
            double largest = 0.0;
            for (int kind = 0; kind < 2; ++kind)
                if (f < frames[1][kind].size())
                    for (const double v : frames[1][kind][f].values)
                        largest = std::max(largest, std::fabs(v));
            for (std::size_t k = 0; k < b[f].values.size(); ++k)
                ASSERT_NEAR(a[f].values[k], b[f].values[k], 1e-12 * largest) << "bin " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, SpreadAnalyses,
                         ::testing::Values(SpreadCase{10, 0.75, CFFTAnalyser::kRTAvg, true, CFFTAnalyser::kMax, 64},
                                           SpreadCase{10, 0.95, CFFTAnalyser::kRTSigma, true, CFFTAnalyser::kAvg, 32},
                                           SpreadCase{7, 0.5, CFFTAnalyser::kAvg, true, CFFTAnalyser::kRTMax, 500},
                                           SpreadCase{8, 0.9, CFFTAnalyser::kMax, false, 0, 1024},
                                           SpreadCase{9, 0.6, CFFTAnalyser::kRTMax, true, CFFTAnalyser::kRTSigma, 1}));

// With the blocks of a small host buffer (32 and 64 samples) a 65536-point analysis never runs in
// the block where it falls: that block only applies the window, the blocks after it take the
// transform in parts and the averages in slices, at most two steps each, and the frame is out
// within min(hop, N/16) samples of the analysis.
TEST(CFFTAnalyser, LargeAnalysesAreSpreadOverTheBlocksAfterThem) {
    for (const int block : {32, 64}) {
        for (const double overlap : {0.75, 0.95}) {
            SCOPED_TRACE(::testing::Message() << "blocks of " << block << " overlap " << overlap);
            CFFTAnalyser::CSettings s;
            s.blockSize = 10;
            s.overlap = overlap;
            AnalyserRig rig(s, 48000.0, 1000.0);
            const std::int64_t size = rig.analyser.fftSize();
            const std::int64_t deadline = std::min<std::int64_t>(rig.analyser.hop(), size / 16);
            std::vector<double> x(static_cast<std::size_t>(block));
            std::int64_t at = 0;
            int frames = 0;
            while (frames < 3) {
                for (int i = 0; i < block; ++i)
                    x[std::size_t(i)] = noiseAt(at + i);
                rig.analyser.process(x.data(), block, 1000.0);
                at += block;
                for (const auto& f : rig.sink.frames) {
                    // The sample after the analysed block: where the analysis fell.
                    const std::int64_t fell = std::llround((f->time + 0.5 * double(size) / 48000.0) * 48000.0);
                    EXPECT_LT(fell, at - block) << "the frame left in the block where its analysis fell";
                    EXPECT_LE(at - fell, deadline + block) << "the frame came late";
                    ++frames;
                }
                rig.sink.frames.clear();
            }
            EXPECT_GE(rig.analyser.mostProcessSteps(), 1);
            EXPECT_LE(rig.analyser.mostProcessSteps(), 2);
        }
    }
}

// The audio thread never makes a plan: an analyser on a real-time thread that starts or changes its
// size analyses nothing until the analysis preparer, woken by the main thread, has made the plan it
// asked for (or one waits in the cache), and from then on its spectra are exactly those of an
// analyser that had the plan at once, fed the same samples. The threads wait for each other only
// through the cache, and the main thread wakes the preparer only after the audio thread has waited
// once, so the first plan is always one the audio thread had to wait for. Frames dropped while the main thread had not yet refilled the value
// reserve (a loaded machine) shift nothing: each frame kept is compared with the reference frame
// closing at the same sample.
TEST(CFFTAnalyser, ConcurrentPlansComeFromThePreparerAndAnalyseAlike) {
    initFFTCPUDispatch();
    releaseFFTPlanCache();   // no plan of an earlier test: the first size has to wait for its plan
    constexpr int kBlock = 96;
    constexpr std::size_t kFrames = 5;
    const std::vector<double> blockSizes = {3.0, 0.0, 4.0, 3.0};   // 512, 64, 1024, then 512 again
    struct CRun {
        std::int64_t updated = 0;   // the first sample after the size changed
        std::int64_t start = -1;    // the first sample analysed (-1: the plan never came)
        int waitedBlocks = 0;
        std::vector<std::unique_ptr<CAudioVizDataSpectrum>> frames;
    };
    std::vector<CRun> runs(blockSizes.size());
    std::atomic<bool> done{false};
    std::atomic<bool> waited{false};
    std::thread audio([&] {
        CPoolRealtimeScope realtime;
        CapturingSink sink;
        CFFTAnalyser analyser;
        analyser.setup(&sink, 0, 0);
        CFFTAnalyser::CSettings s;
        std::vector<double> x(kBlock);
        std::int64_t at = 0;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            CRun& run = runs[r];
            s.blockSize = blockSizes[r];
            analyser.update(s, r == 0 ? CFFTAnalyser::kChangedAll : CFFTAnalyser::kChangedBlockSize, r == 0, 48000.0,
                            1000.0, 0.0);
            run.updated = at;
            sink.frames.clear();
            while (sink.frames.size() < kFrames) {
                for (int i = 0; i < kBlock; ++i)
                    x[std::size_t(i)] = noiseAt(at + i);
                analyser.process(x.data(), kBlock, 1000.0);
                if (analyser.isWaitingForResources()) {
                    ++run.waitedBlocks;
                    waited.store(true);
                }
                else if (run.start < 0)
                    run.start = at;
                at += kBlock;
                std::this_thread::yield();
            }
            run.frames = std::move(sink.frames);
        }
        done.store(true);
    });
    while (!done.load()) {
        if (waited.load())
            CFFTAnalyser::prepareResources();
        std::this_thread::yield();
    }
    audio.join();

    EXPECT_GT(runs[0].waitedBlocks, 0);   // the cache was empty: the first plan came from this thread
    for (std::size_t r = 0; r < runs.size(); ++r) {
        SCOPED_TRACE(r);
        const CRun& run = runs[r];
        ASSERT_GE(run.start, run.updated);
        CFFTAnalyser::CSettings s;
        s.blockSize = blockSizes[r];
        const std::int64_t size = std::int64_t(64) << int(blockSizes[r]);
        // Samples since the size changed that a frame closes, less those before the plan came.
        const auto closesAt = [&](const CAudioVizDataSpectrum& f) {
            return std::llround((f.time + 0.5 * double(size) / 48000.0) * 48000.0) - (run.start - run.updated);
        };
        std::int64_t last = 0;
        for (const auto& f : run.frames)
            last = std::max<std::int64_t>(last, closesAt(*f));
        const auto expected = referenceFrames(s, run.start, last + size, kBlock);
        int compared = 0;
        for (const auto& f : run.frames) {
            ASSERT_EQ(f->fftSize, size);
            const std::int64_t closes = closesAt(*f);
            const auto it = expected.find(closes);
            ASSERT_NE(it, expected.end()) << "a frame closing " << closes << " samples after the plan came";
            ASSERT_EQ(it->second.size(), std::size_t(f->binCount()));
            for (int k = 0; k < f->binCount(); ++k)
                ASSERT_EQ(f->values[k], it->second[std::size_t(k)]) << "bin " << k;
            ++compared;
        }
        EXPECT_GE(compared, 1);
    }
}

// The analysis as the averaging rules state it, its ring and averages held in zeroed vectors from
// the start: the frames (primary and secondary values) of every analysis of samples fed from a
// (re)start on, each analysis emitting. The transform is a display plan's whole one.
class CZeroedReference {
public:
    CZeroedReference(std::int32_t order, std::int32_t window, std::int32_t hop, const int types[2], bool secondary,
                     double alpha1, double alpha2)
        : mSize(std::int32_t(1) << order), mBins(mSize / 2 + 1), mHop(hop), mSecondary(secondary), mAlpha1(alpha1),
          mAlpha2(alpha2), mWindow(std::size_t(mSize)), mRing(std::size_t(mSize), 0.0), mPlan(acquireFFTPlan(order)) {
        buildSpectrumWindow(window, mWindow.data(), mSize);
        for (int a = 0; a < 2; ++a) {
            mTypes[a] = types[a];
            mAccumulator[a].assign(std::size_t(mBins), 0.0);
            mMean[a].assign(std::size_t(mBins), 0.0);
        }
    }
    ~CZeroedReference() { releaseFFTPlan(mPlan); }

    void feed(const std::vector<double>& x, std::vector<std::vector<double>> frames[2]) {
        for (const double v : x) {
            mRing[std::size_t(mPosition)] = v;
            mPosition = (mPosition + 1) % mSize;
            if (++mSinceAnalysis == mHop) {
                mSinceAnalysis = 0;
                analyse(frames);
            }
        }
    }

private:
    void analyse(std::vector<std::vector<double>> frames[2]) {
        std::vector<double> x(static_cast<std::size_t>(mSize));
        for (std::int32_t m = 0; m < mSize; ++m)
            x[std::size_t(m)] = mWindow[std::size_t(m)] * mRing[std::size_t((mPosition + m) % mSize)];
        ASSERT_EQ(realFFTForward(x.data(), x.data(), mPlan->spec, mPlan->workMemory), 0);
        std::vector<double> mag(static_cast<std::size_t>(mBins));
        mag[0] = std::fabs(x[0]);
        mag[std::size_t(mBins - 1)] = std::fabs(x[1]);
        for (std::int32_t k = 1; k < mBins - 1; ++k)
            mag[std::size_t(k)] = std::sqrt(x[std::size_t(2 * k)] * x[std::size_t(2 * k)] +
                                            x[std::size_t(2 * k + 1)] * x[std::size_t(2 * k + 1)]);
        for (int a = 0; a < (mSecondary ? 2 : 1); ++a) {
            std::vector<double>& acc = mAccumulator[a];
            std::vector<double>& q = mMean[a];
            for (std::size_t k = 0; k < mag.size(); ++k) {
                const double m = mag[k];
                switch (mTypes[a]) {
                case CFFTAnalyser::kMax: acc[k] = m > acc[k] ? m : acc[k]; break;
                case CFFTAnalyser::kAvg: acc[k] = acc[k] + m; break;
                case CFFTAnalyser::kRTMax: acc[k] = acc[k] < m ? m : acc[k] + (m - acc[k]) * mAlpha1; break;
                case CFFTAnalyser::kRTSigma: {
                    q[k] = q[k] + (m - q[k]) * mAlpha2;
                    const double d = m - q[k];
                    acc[k] = std::sqrt(std::fabs((d * d - acc[k] * acc[k]) * mAlpha2 + acc[k] * acc[k]));
                    break;
                }
                default: acc[k] = acc[k] + (m - acc[k]) * mAlpha1; break;
                }
            }
            if (mTypes[a] == CFFTAnalyser::kAvg)
                ++mCounter[a];
            std::vector<double> values = acc;
            if (mCounter[a] >= 1)
                for (double& v : values)
                    v *= 1.0 / double(mCounter[a]);
            frames[a].push_back(std::move(values));
        }
    }

    std::int32_t mSize, mBins, mHop;
    bool mSecondary;
    double mAlpha1, mAlpha2;
    int mTypes[2] = {0, 0};
    std::vector<double> mWindow, mRing, mAccumulator[2], mMean[2];
    int mCounter[2] = {0, 0};
    std::int32_t mPosition = 0;
    std::int32_t mSinceAnalysis = 0;
    CFFTPlan* mPlan;
};

struct FreshCase {
    double blockSize;
    double window;
    int type;
    int secondaryType;
};

void PrintTo(const FreshCase& c, std::ostream* os) {
    *os << "block-size " << c.blockSize << " window " << c.window << " types " << c.type << "/" << c.secondaryType;
}

class FreshAnalyses : public ::testing::TestWithParam<FreshCase> {};

// Nothing is cleared when an analysis (re)starts, and nothing the arrays held is read: the analyser
// starts on a plan whose arrays hold NaN, and later restarts on the arrays it filled itself; the
// frames of both starts are those of the rules applied to a zeroed ring and zeroed averages, to the
// bit (whole transforms; within rounding where the analysis is spread over blocks), also in the
// first analyses, whose frames reach back to ring slots not written yet.
TEST_P(FreshAnalyses, AreThoseOfZeroedArraysWhateverTheArraysHeld) {
    const FreshCase c = GetParam();
    const CFFTAnalyser::CSettings s = settingsOf(c.blockSize, 0.75, c.type, true, c.secondaryType, 0.02, c.window);
    const std::int32_t order = std::int32_t(c.blockSize) + CFFTAnalyser::kMinOrder;
    initFFTCPUDispatch();
    releaseFFTPlanCache();
    CFFTPlan* poisoned = acquireFFTAnalysisPlan(order);   // the plan the analyser will take
    ASSERT_NE(poisoned, nullptr);
    for (int k = 0; k < kFFTAnalysisArrays; ++k)
        std::fill_n(fftAnalysisArray(poisoned, k), k < 2 ? poisoned->size : poisoned->size / 2 + 1,
                    std::numeric_limits<double>::quiet_NaN());
    releaseFFTPlan(poisoned);
    AnalyserRig rig(s, 48000.0, 4000.0);   // every analysis emits
    ASSERT_TRUE(rig.analyser.hasPlan());
    const bool whole = order < kFFTSplitFromOrder;
    const int types[2] = {c.type, c.secondaryType};
    double time = 0.0;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start, on a poisoned plan" : "restart");
        if (start == 1) {
            rig.analyser.update(s, CFFTAnalyser::kChangedReset, false, 48000.0, 4000.0, time);
            rig.sink.frames.clear();
            rig.sink.secondaryFrames.clear();
        }
        CZeroedReference reference(order, std::int32_t(c.window), rig.analyser.hop(), types, true,
                                   rig.analyser.alpha1(), rig.analyser.alpha2());
        std::vector<std::vector<double>> expected[2];
        // Five analyses, the first ones reaching back before the (re)start.
        std::vector<double> x(static_cast<std::size_t>(rig.analyser.hop()) * 5);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = noiseAt(std::int64_t(i) + 7919 * start) + (i % 5 == 0 ? 0.3 : 0.0);
        rig.feed(x, 64);
        rig.analyser.setSpreading(false);   // finishes an analysis still under way
        rig.analyser.setSpreading(true);
        time += double(x.size()) / 48000.0;
        reference.feed(x, expected);
        for (int a = 0; a < 2; ++a) {
            const auto& got = a == 0 ? rig.sink.frames : rig.sink.secondaryFrames;
            ASSERT_EQ(got.size(), expected[a].size()) << (a == 0 ? "primary" : "secondary");
            for (std::size_t f = 0; f < got.size(); ++f) {
                SCOPED_TRACE(::testing::Message() << (a == 0 ? "primary" : "secondary") << " frame " << f);
                ASSERT_EQ(got[f]->binCount(), std::int32_t(expected[a][f].size()));
                // Rounding is relative to the magnitudes: "RT Sigma" values are deviations, far smaller.
                double largest = 0.0;
                for (int kind = 0; kind < 2; ++kind)
                    for (const double v : expected[kind][f])
                        largest = std::max(largest, std::fabs(v));
                for (std::size_t k = 0; k < expected[a][f].size(); ++k) {
                    if (whole)
                        ASSERT_EQ(got[f]->values[std::int32_t(k)], expected[a][f][k]) << "bin " << k;
                    else
                        ASSERT_NEAR(got[f]->values[std::int32_t(k)], expected[a][f][k], 1e-12 * largest) << "bin " << k;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, FreshAnalyses,
                         ::testing::Values(FreshCase{0, kWindowHann, CFFTAnalyser::kRTAvg, CFFTAnalyser::kMax},
                                           FreshCase{4, kWindowBlackman, CFFTAnalyser::kAvg, CFFTAnalyser::kRTSigma},
                                           FreshCase{5, kWindowHiRes, CFFTAnalyser::kRTMax, CFFTAnalyser::kAvg},
                                           FreshCase{3, kWindowDome, CFFTAnalyser::kRTSigma, CFFTAnalyser::kRTAvg},
                                           FreshCase{7, kWindowHann, CFFTAnalyser::kMax, CFFTAnalyser::kRTSigma}));

} // namespace
} // namespace tal
