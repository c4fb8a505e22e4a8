#include "UI/CSpectrumCurve.h"

#include "Audio/Viz/CAudioVizDataBins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace tal {
namespace {

std::unique_ptr<CAudioVizDataSpectrum> curveFrame(const std::vector<double>& linear, double rate = 48000.0, int fft = 2048,
                                 int type = 2) {
    auto s = std::make_unique<CAudioVizDataSpectrum>();
    s->values.assign(linear.data(), std::int32_t(linear.size()));
    s->sampleRate = rate;
    s->fftSize = fft;
    s->averagingType = type;
    return s;
}

// A curve with one column per dB-to-pixel unit: y = -(level in dB) over 0 .. 100 px.
void setPlainGeometry(CSpectrumCurve& curve, double fLow, double fHigh, int width) {
    curve.freqLow = fLow;
    curve.freqHigh = fHigh;
    curve.width = width;
    curve.levelLow = -100.0;
    curve.levelHigh = 0.0;
    curve.top = 0.0;
    curve.bottom = 100.0;
}

TEST(CSpectrumCurve, CombinesMeanForAveragesAndMaximumForMaxTypes) {
    struct Case {
        int type;
        double expected;   // linear value of bin 1 from channels 1.0 and 0.5
    };
    for (const Case& c : {Case{2, 0.75}, Case{0, 0.75}, Case{4, 0.75}, Case{1, 1.0}, Case{3, 1.0}}) {
        SCOPED_TRACE(c.type);
        CSpectrumCurve curve;
        curve.setSlotCount(3);
        curve.setSpectrum(0, *curveFrame({0.25, 1.0, 0.5}, 48000.0, 2048, c.type));
        curve.setSpectrum(1, *curveFrame({0.25, 0.5, 0.5}, 48000.0, 2048, c.type));
        curve.setSpectrum(2, *curveFrame({9.0, 9.0, 9.0, 9.0}, 48000.0, 2048, c.type));   // other bin count
        curve.combineChannels();
        ASSERT_EQ(curve.binCount(), 3);
        EXPECT_EQ(curve.sampleRate(), 48000.0);
        EXPECT_DOUBLE_EQ(curve.linearValues()[1], c.expected);
        EXPECT_DOUBLE_EQ(curve.linearValues()[0], 0.25);
        EXPECT_NEAR(curve.combined()->values[1], 20.0 * std::log10(c.expected), 1e-9);
    }
}

TEST(CSpectrumCurve, IdenticalChannelsCombineToTheSingleChannelCurve) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> level(1e-5, 1.0);
    std::vector<double> bins(1025);
    for (double& b : bins)
        b = level(random);
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        CSpectrumCurve one, two;
        for (CSpectrumCurve* c : {&one, &two}) {
            setPlainGeometry(*c, 20.0, 20000.0, 400);
            c->smoothingIndex = 4;
        }
        one.setSlotCount(1);
        one.setSpectrum(0, *curveFrame(bins, 48000.0, 2048, type));
        two.setSlotCount(2);
        two.setSpectrum(0, *curveFrame(bins, 48000.0, 2048, type));
        two.setSpectrum(1, *curveFrame(bins, 48000.0, 2048, type));
        one.buildPoints();
        two.buildPoints();
        ASSERT_EQ(one.points().size(), 400u);
        ASSERT_EQ(two.points().size(), one.points().size());
        for (std::size_t i = 0; i < one.points().size(); ++i)
            EXPECT_NEAR(two.points()[i].y, one.points()[i].y, 1e-9) << i;
    }
}

TEST(CSpectrumCurve, AbsentOrSkippedSlotsGiveAnEmptyCurve) {
    CSpectrumCurve curve;
    setPlainGeometry(curve, 20.0, 20000.0, 100);
    curve.setSlotCount(2);
    curve.buildPoints();
    EXPECT_TRUE(curve.points().empty());
    curve.setSpectrum(1, *curveFrame(std::vector<double>(513, 1.0)));
    curve.setPresent(1, false);
    curve.buildPoints();
    EXPECT_TRUE(curve.points().empty());
    curve.setPresent(1, true);
    curve.buildPoints();
    EXPECT_EQ(curve.points().size(), 100u);
}

TEST(CSpectrumCurve, ImpossibleGeometryGivesNoPoints) {
    struct Case {
        const char* name;
        double fLow, fHigh;
        int width, bins;
    };
    const Case cases[] = {
        {"low above half the rate", 24001.0, 30000.0, 100, 1025},
        {"low not positive", 0.0, 20000.0, 100, 1025},
        {"high not above low", 1000.0, 1000.0, 100, 1025},
        {"one column", 20.0, 20000.0, 1, 1025},
        {"one bin", 20.0, 20000.0, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSpectrumCurve curve;
        setPlainGeometry(curve, c.fLow, c.fHigh, c.width);
        curve.setPointCount(5);
        curve.setSlotCount(1);
        curve.setSpectrum(0, *curveFrame(std::vector<double>(std::size_t(c.bins), 1.0)));
        curve.buildPoints();
        EXPECT_TRUE(curve.points().empty());
    }
}

TEST(CSpectrumCurve, TiltIsZeroAtOneKilohertzAndFollowsTheFftSize) {
    // Two columns at 1 and 2 kHz of a flat 0 dB spectrum; y is minus the level.
    struct Case {
        double slope;
        int fft;
        bool isAlign;
        double at1k, at2k;
    };
    const double fftCorrection = 10.0 * std::log10(4.0);   // 8192 against 2048: about 6.02 dB
    const Case cases[] = {
        {4.5, 2048, false, 0.0, 4.5},
        {-3.0, 2048, false, 0.0, -3.0},
        {0.0, 8192, false, fftCorrection, fftCorrection},
        {4.5, 8192, true, 3.01, 7.51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slope);
        SCOPED_TRACE(c.fft);
        CSpectrumCurve curve;
        setPlainGeometry(curve, 1000.0, 2000.0, 2);
        curve.slope = c.slope;
        curve.isAlign0db = c.isAlign;
        curve.setSlotCount(1);
        curve.setSpectrum(0, *curveFrame(std::vector<double>(std::size_t(c.fft / 2 + 1), 1.0), 48000.0, c.fft));
        curve.buildPoints();
        ASSERT_EQ(curve.points().size(), 2u);
        EXPECT_NEAR(-curve.points()[0].y, c.at1k, 1e-9);
        EXPECT_NEAR(-curve.points()[1].y, c.at2k, 1e-9);
        EXPECT_EQ(curve.points()[1].x, 1.0);
    }
}

TEST(CSpectrumCurve, CurveEndsAtHalfTheSampleRate) {
    for (int smoothing : {0, 4}) {
        SCOPED_TRACE(smoothing);
        CSpectrumCurve curve;
        setPlainGeometry(curve, 20.0, 40000.0, 1000);
        curve.smoothingIndex = smoothing;
        curve.setSlotCount(1);
        curve.setSpectrum(0, *curveFrame(std::vector<double>(1025, 1.0), 48000.0));
        curve.buildPoints();
        const std::size_t count = curve.points().size();
        ASSERT_GT(count, 500u);
        ASSERT_LT(count, 1000u);
        const double ratio = std::pow(40000.0 / 20.0, 1.0 / 999.0);
        EXPECT_LT(20.0 * std::pow(ratio, double(count - 1)), 24000.0 * (1.0 + 1e-12));
        EXPECT_GE(20.0 * std::pow(ratio, double(count)), 24000.0 * (1.0 - 1e-12));
    }
}

TEST(CSpectrumCurve, DenseColumnsKeepTheHighestBin) {
    // 32769 bins over 20 .. 20000 Hz in 200 columns: every column spans many bins, so a single
    // raised bin must show at its full level in the column around it.
    std::vector<double> bins(32769, 1e-4);   // -80 dB
    const int spike = 10000;                 // 7324 Hz
    bins[spike] = 0.5;
    CSpectrumCurve curve;
    setPlainGeometry(curve, 20.0, 20000.0, 200);
    curve.setSlotCount(1);
    curve.setSpectrum(0, *curveFrame(bins, 48000.0, 65536));
    curve.slope = 0.0;
    curve.isAlign0db = true;   // a fixed 3.01 dB
    curve.buildPoints();
    ASSERT_EQ(curve.points().size(), 200u);
    const double spikeDb = 20.0 * std::log10(0.5) + 3.01;
    int columns = 0;
    for (const CSpectrumCurve::CPoint& p : curve.points()) {
        if (std::fabs(-p.y - spikeDb) < 1e-9)
            ++columns;
        else
            EXPECT_NEAR(-p.y, -80.0 + 3.01, 1e-9) << p.x;
    }
    EXPECT_EQ(columns, 1);
}

TEST(CSpectrumCurve, InterpolationPassesThroughSamplesAndFollowsTheCubic) {
    const double v[] = {-60.0, -50.0, -48.0, -20.0, -19.5, -3.0, 0.0};
    const int n = 7;
    for (int k = 0; k < n; ++k)
        EXPECT_DOUBLE_EQ(CSpectrumCurve::interpolate(v, n, k), v[k]) << k;
    // A step 0, 0, 1, 1 between its middle samples: both tangents are 0.25, so the cubic is
    // 0.25 u + 2.25 u^2 - 1.5 u^3 (worked by hand).
    const double step[] = {0.0, 0.0, 1.0, 1.0};
    struct Case {
        double x, expected;
    };
    for (const Case& c : {Case{1.0, 0.0}, Case{1.25, 0.1796875}, Case{1.5, 0.5}, Case{1.75, 0.8203125}}) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(CSpectrumCurve::interpolate(step, 4, c.x), c.expected, 1e-12);
    }
    // Near the end the last sample repeats; a constant stays constant.
    const double flat[] = {-7.0, -7.0, -7.0};
    for (double x = 0.0; x <= 2.0; x += 0.1)
        EXPECT_DOUBLE_EQ(CSpectrumCurve::interpolate(flat, 3, x), -7.0) << x;
}

TEST(CSpectrumCurve, SmoothingKeepsAFlatSpectrumFlat) {
    // Every smoothing width, on a long and on a very short spectrum (the window then reaches past
    // the last bins and takes values extrapolated from fewer than eight bins).
    for (int bins : {1025, 5}) {
        for (int index = 1; index < CSpectrumCurve::kSmoothingCount; ++index) {
            SCOPED_TRACE(bins);
            SCOPED_TRACE(index);
            CSpectrumCurve curve;
            setPlainGeometry(curve, bins > 8 ? 20.0 : 4000.0, bins > 8 ? 20000.0 : 15000.0, 300);
            curve.smoothingIndex = index;
            curve.setSlotCount(1);
            curve.setSpectrum(0, *curveFrame(std::vector<double>(std::size_t(bins), 0.1)));
            curve.buildPoints();
            ASSERT_FALSE(curve.points().empty());
            for (const CSpectrumCurve::CPoint& p : curve.points())
                ASSERT_NEAR(-p.y, -20.0, 1e-6) << p.x;
        }
    }
}

// The Hann-weighted mean of the linear bins around bin position g, straight from its definition.
double referenceSmoothed(const std::vector<double>& v, double g, double octaves, double factor) {
    const double m = g * std::pow(2.0, -1.5 * octaves);
    const double L = g + factor * (g - m);
    const double t = L - m;
    double sum = 0.0, weights = 0.0;
    for (int k = int(std::ceil(m)); k <= int(std::floor(L)); ++k) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (k - m) / t);
        sum += w * v[std::size_t(k)];
        weights += w;
    }
    return 20.0 * std::log10(sum / weights);
}

// The weights of the windows are kept from frame to frame; windows too large in all to keep (the
// last row: 32769 bins, the widest smoothing) are made for each point, with the same result.
TEST(CSpectrumCurve, SmoothingIsTheHannMeanOverTheOctaveWindow) {
    // One column per smoothing grid point (W = K), so that every point is one grid value.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> level(1e-4, 1.0);
    struct Case {
        int index;
        double octaves, factor;
        int bins;
    };
    for (const Case& c : {Case{8, 1.0, 1.13, 8193}, Case{4, 1.0 / 3.0, 1.01, 8193}, Case{11, 2.5, 1.27, 8193},
                          Case{11, 2.5, 1.27, 32769}}) {
        SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.bins));
        std::vector<double> bins(std::size_t(c.bins));
        for (double& b : bins)
            b = level(random);
        const double fLow = 100.0, fHigh = 12800.0;   // 7 octaves
        const int K = int(std::ceil(16.0 * 7.0 / std::sqrt(c.octaves) + 1.0));
        CSpectrumCurve curve;
        setPlainGeometry(curve, fLow, fHigh, K);
        curve.smoothingIndex = c.index;
        curve.setSlotCount(1);
        curve.isAlign0db = true;
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            if (frame > 0)
                std::reverse(bins.begin(), bins.end());
            curve.setSpectrum(0, *curveFrame(bins, 48000.0, 2 * (c.bins - 1)));
            curve.buildPoints();
            ASSERT_EQ(curve.points().size(), std::size_t(K));
            const double perOctave = (K - 1) / 7.0;
            int compared = 0;
            for (int j = 0; j < K; ++j) {
                const double g = fLow * std::pow(2.0, j / perOctave) * 2.0 * c.bins / 48000.0;
                const double m = g * std::pow(2.0, -1.5 * c.octaves);
                const double L = g + c.factor * (g - m);
                if (L - m < 10.0 || L >= c.bins - 1)
                    continue;
                EXPECT_NEAR(-curve.points()[std::size_t(j)].y - 3.01, referenceSmoothed(bins, g, c.octaves, c.factor),
                            1e-6)
                    << j;
                ++compared;
            }
            EXPECT_GT(compared, K / 3);
        }
    }
}

// One curve taken through changes of frame, bin count, smoothing and range gives at every step the
// points of a curve made for that step alone, to the bit.
TEST(CSpectrumCurve, ARebuiltCurveEqualsAFreshOne) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> level(1e-5, 1.0);
    struct Step {
        int bins, smoothing;
        double fLow;
    };
    CSpectrumCurve kept;
    kept.setSlotCount(1);
    for (const Step& step : {Step{2049, 1, 20.0}, Step{2049, 1, 20.0}, Step{2049, 6, 20.0}, Step{4097, 6, 20.0},
                             Step{4097, 6, 35.0}, Step{4097, 0, 35.0}, Step{4097, 1, 20.0}, Step{2049, 1, 20.0}}) {
        SCOPED_TRACE(std::to_string(step.bins) + " " + std::to_string(step.smoothing) + " " + std::to_string(step.fLow));
        std::vector<double> bins(std::size_t(step.bins));
        for (double& b : bins)
            b = level(random);
        const auto frame = curveFrame(bins, 48000.0, 2 * (step.bins - 1));
        CSpectrumCurve fresh;
        for (CSpectrumCurve* curve : {&kept, &fresh}) {
            setPlainGeometry(*curve, step.fLow, 22000.0, 700);
            curve->smoothingIndex = step.smoothing;
            curve->setSlotCount(1);
            curve->setSpectrum(0, *frame);
            curve->buildPoints();
        }
        ASSERT_EQ(kept.points().size(), fresh.points().size());
        ASSERT_FALSE(fresh.points().empty());
        for (std::size_t i = 0; i < fresh.points().size(); ++i)
            ASSERT_EQ(kept.points()[i].y, fresh.points()[i].y) << i;
    }
}

// The storage of the kept window weights is mapped a bounded share per frame (first touching memory
// is what a frame would wait for); meanwhile the points are weighed as they are made, and they are
// those of the kept weights to the bit. The storage is never given back: a geometry whose windows
// are too many to keep weighs them as it goes, and one that fits later finds the storage mapped.
TEST(CSpectrumCurve, KeptWindowWeightsGrowBoundedPerFrameAndGiveTheSamePoints) {
    std::mt19937 random(17);
    std::uniform_real_distribution<double> level(1e-5, 1.0);
    struct Step {
        int bins;
        int frames;
        bool kept;   // whether the windows end up kept
    };
    CSpectrumCurve curve;
    curve.setSlotCount(1);
    std::size_t mapped = 0;
    for (const Step& step : {Step{16385, 9, true}, Step{32769, 2, false}, Step{16385, 1, true}}) {
        SCOPED_TRACE(step.bins);
        std::vector<double> bins(std::size_t(step.bins));
        for (double& b : bins)
            b = level(random);
        const auto frame = curveFrame(bins, 48000.0, 2 * (step.bins - 1));
        CSpectrumCurve fresh;   // its first frame weighs every window as it goes
        std::vector<CSpectrumCurve::CPoint> expected;
        for (int i = 0; i < step.frames; ++i) {
            SCOPED_TRACE(i);
            for (CSpectrumCurve* c : {&curve, &fresh}) {
                setPlainGeometry(*c, 20.0, 20000.0, 1000);
                c->smoothingIndex = 1;
                c->setSlotCount(1);
                c->setSpectrum(0, *frame);
                c->buildPoints();
            }
            if (i == 0) {
                expected = fresh.points();
                ASSERT_FALSE(expected.empty());
                EXPECT_EQ(fresh.keptWindowWeights(), 0u);
            }
            ASSERT_EQ(curve.points().size(), expected.size());
            for (std::size_t p = 0; p < expected.size(); ++p)
                ASSERT_EQ(curve.points()[p].y, expected[p].y) << p;
            EXPECT_LE(curve.mappedWindowWeights(), mapped + 32768);
            EXPECT_GE(curve.mappedWindowWeights(), mapped);
            mapped = curve.mappedWindowWeights();
        }
        EXPECT_EQ(curve.keptWindowWeights() > 32768, step.kept);
    }
}

TEST(CSpectrumCurve, OffsetModesPlaceTheCurve) {
    std::vector<double> bins(1025);
    for (std::size_t i = 0; i < bins.size(); ++i)
        bins[i] = 0.01 + 0.5 * std::fabs(std::sin(double(i) * 0.01));
    struct Case {
        int mode;
        double gainShift;
    };
    for (const Case& c : {Case{0, 0.0}, Case{0, 6.0}, Case{1, 0.0}, Case{1, -10.0}, Case{2, 0.0}}) {
        SCOPED_TRACE(c.mode);
        SCOPED_TRACE(c.gainShift);
        CSpectrumCurve plain, shifted;
        for (CSpectrumCurve* curve : {&plain, &shifted}) {
            setPlainGeometry(*curve, 20.0, 20000.0, 300);
            curve->top = 10.0;
            curve->bottom = 210.0;   // 2 px per dB
            curve->setSlotCount(1);
            curve->setSpectrum(0, *curveFrame(bins));
        }
        shifted.offsetMode = c.mode;
        shifted.gainShift = c.gainShift;
        plain.buildPoints();
        shifted.buildPoints();
        ASSERT_EQ(shifted.points().size(), plain.points().size());
        const auto& p = shifted.points();
        double highest = p[0].y, sum = 0.0;
        for (const CSpectrumCurve::CPoint& q : p) {
            highest = std::min(highest, q.y);
            sum += q.y;
        }
        // The curve moves as a whole.
        const double move = p[0].y - plain.points()[0].y;
        for (std::size_t i = 0; i < p.size(); ++i)
            EXPECT_NEAR(p[i].y - plain.points()[i].y, move, 1e-9);
        if (c.mode == 1)
            EXPECT_NEAR(highest, 10.0 - 2.0 * c.gainShift, 1e-9);
        else if (c.mode == 2)
            EXPECT_NEAR(sum / double(p.size()), 110.0, 1e-9);
        else
            EXPECT_NEAR(move, -2.0 * c.gainShift, 1e-9);
    }
}

TEST(CSpectrumCurve, EqualLevelLimitsCountAsARangeOfOne) {
    CSpectrumCurve curve;
    setPlainGeometry(curve, 1000.0, 2000.0, 2);
    curve.levelLow = curve.levelHigh = -20.0;
    curve.bottom = 50.0;
    curve.top = 0.0;
    curve.setSlotCount(1);
    curve.setSpectrum(0, *curveFrame(std::vector<double>(1025, 1.0)));
    curve.buildPoints();
    ASSERT_EQ(curve.points().size(), 2u);
    // 0 dB is 20 dB above the bottom level: 20 x 50 px above the bottom.
    EXPECT_NEAR(curve.points()[0].y, 50.0 - 20.0 * 50.0, 1e-9);
}

// The ceiling found from the bins' extremes is never below a built point's level (tilt and gain
// shift included), over smoothing widths, tilts, ranges where the curve interpolates few bins and
// ranges where it keeps the highest of many, and spectra whose cubic overshoots; and it lies within a
// decibel of the silence floor (plus tilt and shift) for a silent input, so that the display can tell
// that such frames draw nothing.
TEST(CSpectrumCurve, LevelCeilingIsAboveEveryPointItCanMake) {
    struct Data {
        const char* what;
        double (*bin)(int k, std::mt19937& random);
    };
    const Data data[] = {
        {"music", [](int k, std::mt19937& r) { return std::uniform_real_distribution<double>(1e-5, 1.0)(r) / (1.0 + k * 0.01); }},
        {"spikes over deep notches", [](int k, std::mt19937&) { return k % 2 == 0 ? 1.0 : 1e-12; }},
        {"a lone peak", [](int k, std::mt19937&) { return k == 9 ? 0.8 : 0.0; }},
        {"the noise floor", [](int, std::mt19937& r) { return std::uniform_real_distribution<double>(0.0, 1e-19)(r); }},
        {"the last bins above the ones before", [](int k, std::mt19937&) { return k >= 1021 ? 1.0 : 0.5; }},
    };
    struct Range {
        double low, high;
        int width;
    };
    const Range ranges[] = {{20.0, 20000.0, 700}, {20.0, 200.0, 500}, {1000.0, 1100.0, 50}, {20.0, 30000.0, 300}};
    int checked = 0;
    for (const Data& d : data)
        for (const Range& range : ranges)
            for (const int smoothing : {0, 1, 4, 8, 11, 15})
                for (const double slope : {0.0, 4.5, -9.0})
                    for (const bool align : {false, true}) {
                        SCOPED_TRACE(testing::Message() << d.what << ", " << range.low << " .. " << range.high
                                                        << " Hz, smoothing " << smoothing << ", slope " << slope
                                                        << (align ? ", aligned" : ""));
                        std::mt19937 random(11);
                        std::vector<double> left(1025), right(1025);
                        for (int k = 0; k < 1025; ++k) {
                            left[std::size_t(k)] = d.bin(k, random);
                            right[std::size_t(k)] = d.bin(k + 1, random);
                        }
                        CSpectrumCurve curve;
                        setPlainGeometry(curve, range.low, range.high, range.width);
                        curve.smoothingIndex = smoothing;
                        curve.slope = slope;
                        curve.isAlign0db = align;
                        curve.gainShift = 3.0;
                        curve.setSlotCount(2);
                        curve.setSpectrum(0, *curveFrame(left, 48000.0, 4096, smoothing % 2 == 0 ? 2 : 1));
                        curve.setSpectrum(1, *curveFrame(right, 48000.0, 4096, smoothing % 2 == 0 ? 2 : 1));
                        const double ceiling = curve.levelCeiling();
                        curve.buildPoints();
                        ASSERT_FALSE(curve.points().empty());
                        double highest = -1e300;
                        for (const CSpectrumCurve::CPoint& p : curve.points())   // 1 px per dB, bottom at -100 dB
                            highest = std::max(highest, -100.0 + (100.0 - p.y));
                        EXPECT_LE(highest, ceiling);
                        if (std::string(d.what) == "the noise floor") {
                            // The floor of -300 dB, the highest tilt (FFT 4096: 3.01 dB either way) and
                            // the shift, within a decibel.
                            const double tilt = std::max(slope * std::log2(range.low / 1000.0),
                                                         slope * std::log2(range.high / 1000.0)) + 3.01;
                            EXPECT_LT(ceiling, -300.0 + tilt + 3.0 + 1.0);
                        }
                        ++checked;
                    }
    EXPECT_EQ(checked, 5 * 4 * 6 * 3 * 2);
}

// Offset modes move the whole curve to the display's edges or middle, and a bin that is not a number
// makes points that are not numbers: no level bounds these.
TEST(CSpectrumCurve, LevelCeilingIsUnboundedWhereTheOffsetMovesTheCurveOrNothingCombines) {
    CSpectrumCurve curve;
    setPlainGeometry(curve, 20.0, 20000.0, 100);
    EXPECT_EQ(curve.levelCeiling(), std::numeric_limits<double>::infinity());   // no slot
    curve.setSlotCount(1);
    for (const int at : {0, 511, 1024}) {
        std::vector<double> bins(1025, 1e-20);
        bins[std::size_t(at)] = std::numeric_limits<double>::quiet_NaN();
        curve.setSpectrum(0, *curveFrame(bins));
        EXPECT_EQ(curve.levelCeiling(), std::numeric_limits<double>::infinity()) << "not a number at " << at;
    }
    curve.setSpectrum(0, *curveFrame(std::vector<double>(1025, 1e-20)));
    EXPECT_LT(curve.levelCeiling(), -290.0);
    for (const int mode : {1, 2}) {
        curve.offsetMode = mode;
        EXPECT_EQ(curve.levelCeiling(), std::numeric_limits<double>::infinity()) << mode;
    }
}

} // namespace
} // namespace tal
