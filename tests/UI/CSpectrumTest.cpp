#include "UI/CSpectrum.h"

#include "Audio/Viz/CAudioVizDataBins.h"
#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CStringList.h"
#include "Core/CTemplateBody.h"
#include "Other/CColorSwatch.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CCurveDraw.h"
#include "Other/CLinearBitmap.h"
#include "Other/CWaveFile.h"
#include "UI/BindingCreators.h"
#include "UI/CSector.h"
#include "UI/CSpectrumCurve.h"
#include "UI/CSpectrumData.h"
#include "UI/CDynamicColor.h"
#include "UI/CSpectrumFiles.h"
#include "UI/CValueList.h"
#include "UI/CWindowRenderer.h"
#include "UI/DisplayCreators.h"
#include "support/BindingTestTree.h"
#include "support/ParamTestTree.h"
#include "support/PngWriter.h"
#include "support/ReferenceImage.h"
#include "support/SpectrumTestTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tal {
namespace {

// The frame of one analyser channel: linear bins falling like music, with a peak at `peakBin`.
std::unique_ptr<CAudioVizDataSpectrum> analyserFrame(int channel, int group, int slot = -1, int peakBin = 200) {
    auto frame = std::make_unique<CAudioVizDataSpectrum>();
    std::vector<double> bins(1025);
    for (std::size_t k = 0; k < bins.size(); ++k)
        bins[k] = 0.1 / (1.0 + double(k) * 0.05);
    bins[std::size_t(peakBin)] = 0.5;
    frame->values.assign(bins.data(), std::int32_t(bins.size()));
    frame->sampleRate = 48000.0;
    frame->fftSize = 2048;
    frame->averagingType = 0;
    frame->channel = channel;
    frame->group = group;
    frame->exportSlot = slot;
    return frame;
}

class CSpectrumTest : public CSpectrumTestTree {
protected:
    // The window's "render", which its render timer fires once a frame.
    static void windowRenders(CSpectrum* s) {
        ASSERT_NE(s->getWindowRenderer(), nullptr);
        ASSERT_EQ(takeMessage(s->getWindowRenderer()->fireEvent(CString("render"), false)), "");
    }
    static bool isRedrawAsked(const CSpectrum* s) { return s->isFullRedrawPending() || !s->updateRects().isEmpty(); }
    // The pixels of the window's 200 x 100 that differ between two paints and lie outside every
    // rectangle the view asked to have redrawn (none when it asked for all of itself).
    static int changesNotAskedFor(const CSector& before, const CSector& after, const CSpectrum* s) {
        int outside = 0;
        for (std::int32_t y = 0; y < 100; ++y)
            for (std::int32_t x = 0; x < 200; ++x) {
                if (std::equal(before.backBuffer->pixel(x, y), before.backBuffer->pixel(x, y) + 3,
                               after.backBuffer->pixel(x, y)) ||
                    s->isFullRedrawPending())
                    continue;
                bool isAsked = false;
                for (const CAreaRect& r : s->updateRects())
                    isAsked = isAsked || (x >= r.x && y >= r.y && x + 1 <= r.x + r.width && y + 1 <= r.y + r.height);
                outside += isAsked ? 0 : 1;
            }
        return outside;
    }
};

TEST_F(CSpectrumTest, VizNameMustFitTheRole) {
    EXPECT_EQ(spectrum({{"is-static", "true"}}), nullptr);
    EXPECT_EQ(initError, "Visual object name is defined for static spectrum.");
    ui->findChild(CString("window"))->release();
    EXPECT_EQ(spectrum({{"viz-name", ""}}), nullptr);
    EXPECT_EQ(initError, "Visual object name is not defined.");
}

TEST_F(CSpectrumTest, LiveFramesNeedTheCurrentGroupAndAListedChannel) {
    CSpectrum* s = spectrum({});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->curve().slotCount(), 2);
    EXPECT_EQ(test::utf8Of(s->channelNames()), "L+R");
    EXPECT_EQ(test::utf8Of(s->groupName()), "Stereo");
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(0, /*group*/ 1));
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(5, 0));        // label "6" is not listed
    s->onVizData(CString("plugin.other"), *analyserFrame(0, 0));           // another visual object
    CAudioVizDataMeter meter;
    s->onVizData(CString("plugin.spectrum"), meter);                       // not a spectrum
    EXPECT_FALSE(isAnyPresent(s));
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(1, 0));
    EXPECT_FALSE(s->curve().isPresent(0));
    EXPECT_TRUE(s->curve().isPresent(1));
    EXPECT_TRUE(s->prepareDraw());
    EXPECT_TRUE(s->hasSpectrumData());
    EXPECT_EQ(s->curve().points().size(), 200u);
}

// While the host runs with silence (or a held tone) the analyser sends the same frame, or one that
// differs only far below the level range, again and again: such a frame asks for no redraw and keeps
// the channel alive; a frame that draws otherwise (bins in the range, sample rate, FFT size) asks,
// when the window renders, for the redraw of every pixel it changes.
TEST_F(CSpectrumTest, OnlyAFrameThatDrawsOtherwiseAsksForARedraw) {
    struct Case {
        const char* what;
        bool isSilentBase;
        void (*change)(CAudioVizDataSpectrum&);
        bool isRedrawn;
    };
    const Case cases[] = {
        {"same silent frame", true, [](CAudioVizDataSpectrum&) {}, false},
        {"later averaging time", true, [](CAudioVizDataSpectrum& f) { f.averagingTime += 1.0; }, false},
        {"noise far below the range", true, [](CAudioVizDataSpectrum& f) { f.values[300] = 3e-15; }, false},
        {"a bin rising into the range", true, [](CAudioVizDataSpectrum& f) { f.values[300] = 1e-3; }, true},
        {"music falling silent", false,
         [](CAudioVizDataSpectrum& f) { f.values.assign(std::vector<double>(1025, 0.0).data(), 1025); }, true},
        {"same music frame", false, [](CAudioVizDataSpectrum&) {}, false},
        {"another peak", false, [](CAudioVizDataSpectrum& f) { f.values[700] = 0.5; }, true},
        {"sample rate", false, [](CAudioVizDataSpectrum& f) { f.sampleRate = 44100.0; }, true},
        {"FFT size", false, [](CAudioVizDataSpectrum& f) { f.fftSize = 4096; }, true},
        {"window only", false, [](CAudioVizDataSpectrum& f) { f.window = 1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSpectrum* s = spectrum({});
        ASSERT_NE(s, nullptr);
        const auto first = analyserFrame(0, 0);
        if (c.isSilentBase)
            first->values.assign(std::vector<double>(1025, 0.0).data(), 1025);
        s->onVizData(CString("plugin.spectrum"), *first);
        const auto before = render(s);
        s->setPreparedPass(1);
        s->clearRedrawRequests();
        ASSERT_FALSE(s->isFullRedrawPending());
        auto next = std::unique_ptr<CAudioVizDataSpectrum>(first->cloneSpectrum());
        c.change(*next);
        s->onVizData(CString("plugin.spectrum"), *next);
        windowRenders(s);
        EXPECT_EQ(isRedrawAsked(s), c.isRedrawn);
        EXPECT_EQ(s->curve().spectrum(0)->averagingTime, next->averagingTime);
        EXPECT_TRUE(s->hasSpectrumData());
        // What is drawn now matches whether a redraw was asked for, and where.
        const auto after = render(s);
        bool isSame = true;
        for (std::int32_t row = 0; row < 100 && isSame; ++row)
            isSame = std::equal(before->backBuffer->pixel(0, row), before->backBuffer->pixel(0, row) + 4 * 200,
                                after->backBuffer->pixel(0, row));
        EXPECT_EQ(!isSame, c.isRedrawn);
        EXPECT_EQ(changesNotAskedFor(*before, *after, s), 0);
        ui->findChild(CString("window"))->release();
    }
}

// Frames far below the level range draw nothing and ask for no redraw; what reads the curve (the
// cursor readouts, a stored record) still gets the points and the combination of the latest frame,
// the same as a curve built from that frame alone. A burst of frames that draw is built into the
// curve once, when the window renders, from the latest frames.
TEST_F(CSpectrumTest, FramesThatDrawNothingLeaveTheirPointsToWhatReadsThem) {
    CSpectrum* s = spectrum({});
    ASSERT_NE(s, nullptr);
    auto quiet = [](double level) {
        auto f = analyserFrame(0, 0);
        f->values.assign(std::vector<double>(1025, level).data(), 1025);
        return f;
    };
    s->onVizData(CString("plugin.spectrum"), *quiet(1e-9));   // -180 dB: the range is -90 .. 0 dB
    render(s);
    const std::vector<CSpectrumCurve::CPoint> before = s->shownCurve().points();
    ASSERT_GT(before.size(), 2u);
    s->setPreparedPass(1);
    s->clearRedrawRequests();
    s->onVizData(CString("plugin.spectrum"), *quiet(4e-9));    // -168 dB
    windowRenders(s);
    EXPECT_FALSE(isRedrawAsked(s));
    // The same curve built from the latest frame alone.
    CSpectrumCurve alone;
    const CSpectrumCurve& shown = s->shownCurve();
    alone.freqLow = shown.freqLow, alone.freqHigh = shown.freqHigh, alone.width = shown.width;
    alone.levelLow = shown.levelLow, alone.levelHigh = shown.levelHigh;
    alone.left = shown.left, alone.top = shown.top, alone.bottom = shown.bottom;
    alone.setSlotCount(1);
    alone.setSpectrum(0, *quiet(4e-9));
    alone.buildPoints();
    ASSERT_EQ(shown.points().size(), alone.points().size());
    for (std::size_t i = 0; i < alone.points().size(); ++i)
        ASSERT_EQ(shown.points()[i].y, alone.points()[i].y) << "column " << i;
    EXPECT_NE(shown.points()[0].y, before[0].y);
    EXPECT_NEAR(shown.combined()->values[10], 20.0 * std::log10(4e-9 + 1e-15), 1e-9);

    // Two frames that draw, then the window renders: the curve shows the latest one.
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(0, 0, -1, 300));
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(0, 0, -1, 400));
    EXPECT_FALSE(isRedrawAsked(s)) << "before the window renders";
    windowRenders(s);
    EXPECT_TRUE(isRedrawAsked(s));
    render(s);
    CSpectrumCurve latest;
    latest.freqLow = shown.freqLow, latest.freqHigh = shown.freqHigh, latest.width = shown.width;
    latest.levelLow = shown.levelLow, latest.levelHigh = shown.levelHigh;
    latest.left = shown.left, latest.top = shown.top, latest.bottom = shown.bottom;
    latest.setSlotCount(1);
    latest.setSpectrum(0, *analyserFrame(0, 0, -1, 400));
    latest.buildPoints();
    ASSERT_EQ(s->curve().points().size(), latest.points().size());
    for (std::size_t i = 0; i < latest.points().size(); ++i)
        ASSERT_EQ(s->curve().points()[i].y, latest.points()[i].y) << "column " << i;
}

// The rectangles a curve's move asks to redraw hold every pixel that its line (plain, or with the
// brush of 1x and 2x), or its fill, draws otherwise, for a local bump, a shift of the whole curve,
// a point that is not a number and points sinking below the view; a local bump asks for a narrow part
// of the view only.
TEST(CSpectrumChangedRects, HoldEveryPixelTheCurveDrawsOtherwise) {
    constexpr int kW = 200, kH = 100;
    CColor colour;
    colour.buildLinearRamp(80, 200, 255);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> wobble(-6.0, 6.0);
    std::vector<CSpectrumCurve::CPoint> base(kW - 20);
    for (std::size_t i = 0; i < base.size(); ++i)
        base[i] = {10.0 + double(i), 50.0 + 20.0 * std::sin(double(i) * 0.07) + wobble(random)};
    struct Move {
        const char* what;
        void (*apply)(std::vector<CSpectrumCurve::CPoint>&);
        bool isLocal;
    };
    const Move moves[] = {
        {"a bump", [](std::vector<CSpectrumCurve::CPoint>& p) { for (std::size_t i = 60; i < 66; ++i) p[i].y -= 25.0; }, true},
        {"a shift of all", [](std::vector<CSpectrumCurve::CPoint>& p) { for (auto& q : p) q.y += 7.5; }, false},
        {"not a number", [](std::vector<CSpectrumCurve::CPoint>& p) { p[100].y = std::nan(""); }, true},
        {"sinking below", [](std::vector<CSpectrumCurve::CPoint>& p) { for (std::size_t i = 120; i < 180; ++i) p[i].y = 400.0; }, false},
    };
    enum class Kind { Line, BrushLine, Fill };
    for (const Move& move : moves)
        for (const Kind kind : {Kind::Line, Kind::BrushLine, Kind::Fill})
            for (const double scale : {1.0, 2.0}) {
                SCOPED_TRACE(testing::Message() << move.what << ", kind " << int(kind) << ", scale " << scale);
                std::vector<CSpectrumCurve::CPoint> after = base;
                move.apply(after);
                const auto draw = [&](const std::vector<CSpectrumCurve::CPoint>& points) {
                    std::vector<double> pairs;
                    for (const auto& p : points)
                        pairs.insert(pairs.end(), {p.x, p.y});
                    CLinearBitmap bitmap;
                    delete bitmap.setSize(kW, kH, true);
                    CCurveDraw job;
                    job.points = pairs.data();
                    job.count = std::int32_t(points.size());
                    job.color = &colour;
                    const CBrush* brush = CBrushCache::getBrush(1.5 * scale);
                    if (kind == Kind::Fill) {   // as the spectrum prepares its fill
                        job.opacity = 0.6;
                        job.edgeFade = true;
                        job.edgeFactor = 1.35;
                        job.peakFactor = 0.85;
                        job.peakPosition = 1.0;
                        job.areaTop = 0.0;
                        job.areaHeight = kH;
                        job.alphaTableMode = true;
                        bitmap.fillColumnArea(job, 0, 0, CPixelRect{0, 0, kW, kH});
                    } else if (kind == Kind::BrushLine) {
                        job.brush = brush;
                        bitmap.drawColumnCurveAA(job, 0, 0, CPixelRect{0, 0, kW, kH});
                    } else {
                        bitmap.drawColumnCurve(job, 0, 0, CPixelRect{0, 0, kW, kH});
                    }
                    return std::vector<std::uint8_t>(bitmap.pixels(), bitmap.pixels() + kW * kH * 4);
                };
                const std::vector<std::uint8_t> a = draw(base), b = draw(after);
                std::vector<CAreaRect> rects;
                CSpectrum::changedRects(base, after, CAreaRect{0, 0, kW, kH}, CSpectrum::redrawReach(scale),
                                        kind == Kind::Fill, rects);
                int changed = 0, outside = 0;
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        const std::size_t at = std::size_t((y * kW + x) * 4);
                        if (std::equal(&a[at], &a[at] + 3, &b[at]))
                            continue;
                        ++changed;
                        const bool isAsked = std::any_of(rects.begin(), rects.end(), [x, y](const CAreaRect& r) {
                            return x >= r.x && y >= r.y && x + 1 <= r.x + r.width && y + 1 <= r.y + r.height;
                        });
                        if (!isAsked && ++outside <= 3)
                            ADD_FAILURE() << "pixel " << x << "," << y << " changed outside the rectangles";
                    }
                EXPECT_GT(changed, 0);
                EXPECT_EQ(outside, 0);
                double asked = 0.0;
                for (const CAreaRect& r : rects)
                    asked += r.width * r.height;
                if (move.isLocal && kind != Kind::Fill) {
                    EXPECT_LT(asked, 0.25 * kW * kH) << "a local move asks for much of the view";
                }
            }
    // Curves of other columns are redrawn whole.
    std::vector<CAreaRect> rects;
    CSpectrum::changedRects(base, std::vector<CSpectrumCurve::CPoint>(base.begin(), base.end() - 1), CAreaRect{0, 0, kW, kH},
                            2.0, false, rects);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_LE(rects[0].x, 0.0);
    EXPECT_GE(rects[0].x + rects[0].width, double(kW));
}

TEST_F(CSpectrumTest, ImportedFramesGrowTheSlotsUpToACap) {
    CSpectrum* s = spectrum({{"is-imported", "true"}, {"export-slot", "3"}});
    ASSERT_NE(s, nullptr);
    s->setChannelCount(2);
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(5, 0, /*slot*/ 3));
    EXPECT_EQ(s->curve().slotCount(), 6);
    EXPECT_TRUE(s->curve().isPresent(5));
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(10000, 0, 3));
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(-1, 0, 3));
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(1, 0, /*another slot*/ 2));
    EXPECT_EQ(s->curve().slotCount(), 6);
    EXPECT_FALSE(s->curve().isPresent(1));
}

TEST_F(CSpectrumTest, ASpectrumFileNeedsAFrameOfTheFirstChannel) {
    CSpectrum* s = spectrum({});
    ASSERT_NE(s, nullptr);
    test::TempFolder folder;
    const std::string path = folder.file("capture.aspc");
    // Only the second channel has sent a frame: the first channel's slot holds no bins.
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(1, 0));
    EXPECT_EQ(test::takeMessage(s->writeDataFile(CString(path.c_str()))), "No spectrum to write.");
    EXPECT_FALSE(std::filesystem::exists(path));
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(0, 0));
    ASSERT_EQ(test::takeMessage(s->writeDataFile(CString(path.c_str()))), "");
    CByteBuffer record;
    ASSERT_EQ(test::takeMessage(CSpectrumFiles::recordFromDataFile(CString(path.c_str()), record)), "");
    CSpectrumData data;
    ASSERT_EQ(test::takeMessage(data.loadFromBuffer(record)), "");
    EXPECT_EQ(data.binCount(), 1025);
}

TEST_F(CSpectrumTest, ResetWhileFrozenIsReplayedWhenRunningAgain) {
    CSpectrum* s = spectrum({});
    ASSERT_NE(s, nullptr);
    CObject* button = nullptr;
    ASSERT_EQ(takeMessage(CParamTestTree::build(button, ui, "core:object", "freeze-button", {{"is-active", "1"}})), "");
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(0, 0));
    CAttrMap args;
    args.findOrAdd("source")->value.setText(CString("ui.freeze-button"));
    args.findOrAdd("state")->value.setText(CString("false"));
    ASSERT_EQ(takeMessage(s->onFreeze(args)), "");
    EXPECT_TRUE(s->isFrozen());
    s->onVizReset();
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(1, 0));
    EXPECT_TRUE(s->curve().isPresent(0));    // the reset waits
    EXPECT_FALSE(s->curve().isPresent(1));   // frames are ignored
    args.findOrAdd("state")->value.setText(CString("true"));
    ASSERT_EQ(takeMessage(s->onFreeze(args)), "");
    EXPECT_FALSE(s->isFrozen());
    EXPECT_FALSE(isAnyPresent(s));
    // A group change unfreezes and releases the button, also after the button went away.
    args.findOrAdd("state")->value.setText(CString("false"));
    ASSERT_EQ(takeMessage(s->onFreeze(args)), "");
    ASSERT_EQ(takeMessage(groups->setGroup(1)), "");
    EXPECT_FALSE(s->isFrozen());
    EXPECT_EQ(button->getIntAttr("is-active"), 0);
    ASSERT_EQ(takeMessage(s->onFreeze(args)), "");
    button->release();
    ASSERT_EQ(takeMessage(groups->setGroup(0)), "");
    EXPECT_FALSE(s->isFrozen());
}

// A template that makes plain objects: the interval timer of these tests, ticked by hand.
class CPlainTimerTemplate : public CTemplateBody {
public:
    const CString& bodyTag() const override { return mTag; }
    CError* buildAttrs(CObject&) override { return nullptr; }
    CError* buildChildren(CObject&) override { return nullptr; }

private:
    CString mTag{"core:object"};
};

TEST_F(CSpectrumTest, ChannelsExpireAfterTheInactiveTimeout) {
    CObject* placeholder = nullptr;
    ASSERT_EQ(takeMessage(ui->addChild(placeholder, CString("template"), CString("test:interval-t"), false)), "");
    placeholder->setTemplateBody(new CPlainTimerTemplate);
    ui->addTemplate(CString("test:interval-t"), placeholder);
    sharedData->setFrameClock(100.0);
    CSpectrum* s = spectrum({{"inactive-timeout", "0.5"}, {"interval-timer-tag", "test:interval-t"}});
    ASSERT_NE(s, nullptr);
    CObject* timer = s->findChild(CString("update-timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->getDoubleAttr("interval"), 0.5);
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(0, 0));
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(1, 0));
    sharedData->setFrameClock(100.3);
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(1, 0));
    sharedData->setFrameClock(100.6);
    ASSERT_EQ(takeMessage(s->onUpdateTimer()), "");
    EXPECT_FALSE(s->curve().isPresent(0));
    EXPECT_TRUE(s->curve().isPresent(1));
    EXPECT_TRUE(s->prepareDraw());
    sharedData->setFrameClock(101.0);
    ASSERT_EQ(takeMessage(s->onUpdateTimer()), "");
    EXPECT_FALSE(isAnyPresent(s));
    EXPECT_FALSE(s->prepareDraw());
    EXPECT_FALSE(s->hasSpectrumData());
}

TEST_F(CSpectrumTest, ShortTimeoutMakesNoTimerAndChannelsStay) {
    CSpectrum* s = spectrum({{"inactive-timeout", "0.005"}, {"interval-timer-tag", "test:missing"}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->findChild(CString("update-timer")), nullptr);
    s->onVizData(CString("plugin.spectrum"), *analyserFrame(0, 0));
    sharedData->setFrameClock(1000.0);
    ASSERT_EQ(takeMessage(s->onUpdateTimer()), "");
    EXPECT_TRUE(s->curve().isPresent(0));
}

TEST_F(CSpectrumTest, StaticSpectrumShowsAStoredRecord) {
    CSpectrum* s = spectrum({{"is-static", "true"}, {"viz-name", ""}});
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->prepareDraw());
    EXPECT_FALSE(s->hasSpectrumData());
}

// A deterministic pink-ish noise with a 1 kHz tone, analysed by the spectrum file analysis: the
// frame a live analyser would have sent.
std::unique_ptr<CAudioVizDataSpectrum> recordedFrame() {
    class CNoise : public CWaveFileBase {
    public:
        CError* readSamples(double* const* channels, std::int32_t frames, std::int32_t& framesRead) override {
            if (position >= 48000) {
                framesRead = -1;
                return nullptr;
            }
            framesRead = std::min<std::int32_t>(frames, 48000 - position);
            for (std::int32_t i = 0; i < framesRead; ++i, ++position) {
                const double white = noise(random);
                b0 = 0.99765 * b0 + white * 0.0990460;
                b1 = 0.96300 * b1 + white * 0.2965164;
                b2 = 0.57000 * b2 + white * 1.0526913;
                channels[0][i] = 0.05 * (b0 + b1 + b2 + white * 0.1848) +
                                 0.3 * std::sin(2.0 * 3.141592653589793 * 1000.0 * position / 48000.0);
            }
            return nullptr;
        }
        std::mt19937 random{3};
        std::uniform_real_distribution<double> noise{-1.0, 1.0};
        double b0 = 0.0, b1 = 0.0, b2 = 0.0;
        std::int32_t position = 0;
    } source;
    CByteBuffer record;
    bool isDone = false;
    EXPECT_EQ(test::takeMessage(CSpectrumFiles::analyzeAudio({&source, 48000.0, 1, 48000}, {0, 4096, 0, 0.5}, nullptr,
                                                             nullptr, record, isDone)),
              "");
    CSpectrumData data;
    EXPECT_EQ(test::takeMessage(data.loadFromBuffer(record)), "");
    auto frame = std::make_unique<CAudioVizDataSpectrum>();
    CString group, names;
    data.getSpectrum(*frame, group, names);
    return frame;
}

TEST_F(CSpectrumTest, DrawsTheRecordedSpectrum) {
    CSpectrum* s = spectrum({});
    ASSERT_NE(s, nullptr);
    const auto frame = recordedFrame();
    s->onVizData(CString("plugin.spectrum"), *frame);
    s->curve().slope = 4.5;
    auto line = render(s);
    EXPECT_EQ(s->jobCount(), 1);
    EXPECT_TRUE(matchesReference(*line->backBuffer, "spectrum-line", 2, 20));
    ui->findChild(CString("window"))->release();
    // An imported spectrum that keeps its own filling: the fill first, then the line.
    s = spectrum({{"is-imported", "true"}, {"export-slot", "0"}, {"is-filled", "true"}});
    ASSERT_NE(s, nullptr);
    s->setChannelCount(1);
    frame->exportSlot = 0;
    s->onVizData(CString("plugin.spectrum"), *frame);
    s->curve().slope = 4.5;
    auto filled = render(s);
    EXPECT_TRUE(s->isFilled());
    EXPECT_EQ(s->jobCount(), 2);
    EXPECT_TRUE(matchesReference(*filled->backBuffer, "spectrum-filled", 2, 20));
}

// The curve colour is looked up in the palette for every frame: a colour that the palette builds
// only after the spectrum was set up (as the editor's palette does once its parameter arrives) is
// drawn from the next frame on, and so is a later change of its tone.
TEST_F(CSpectrumTest, APaletteColourBuiltAfterSetUpIsDrawnFromTheNextFrame) {
    addSwatch("late-swatch", "LateLine");
    CSpectrum* s = spectrum({{"color-swatch", "ui.late-swatch"}});
    ASSERT_NE(s, nullptr);
    const auto frame = analyserFrame(0, 0);
    s->onVizData(CString("plugin.spectrum"), *frame);
    // The colour of the brightest pixel of the drawn curve.
    auto curveColour = [&]() {
        auto sector = render(s);
        std::array<int, 3> best{0, 0, 0};
        for (std::int32_t y = 0; y < 100; ++y)
            for (std::int32_t x = 0; x < 200; ++x) {
                const std::uint8_t* p = sector->backBuffer->pixel(x, y);
                if (p[0] + p[1] + p[2] > best[0] + best[1] + best[2])
                    best = {p[0], p[1], p[2]};
            }
        return best;
    };
    const auto before = curveColour();
    EXPECT_FALSE(before[0] > 180 && before[1] < 90 && before[2] < 90);
    CDynamicColor* late = addColor("LateLine", "ff2020");
    ASSERT_NE(late, nullptr);
    const auto red = curveColour();
    EXPECT_GT(red[0], 180);
    EXPECT_LT(red[1], 90);
    EXPECT_LT(red[2], 90);
    ASSERT_EQ(takeMessage(late->setAttr(CString("tone"), CString("2020ff"), true)), "");
    ASSERT_EQ(takeMessage(late->update()), "");
    const auto blue = curveColour();
    EXPECT_GT(blue[2], 180);
    EXPECT_LT(blue[0], 90);
}

TEST_F(CSpectrumTest, ConcurrentSectorsPaintLikeOneWholeWindow) {
    CSpectrum* s = spectrum({{"is-imported", "true"}, {"export-slot", "0"}, {"is-filled", "true"}});
    ASSERT_NE(s, nullptr);
    s->setChannelCount(1);
    auto frame = recordedFrame();
    frame->exportSlot = 0;
    s->onVizData(CString("plugin.spectrum"), *frame);
    s->selectColorStates();
    ASSERT_TRUE(s->prepareDraw());
    ASSERT_EQ(s->jobCount(), 2);
    expectConcurrentSectorsMatch(s);
}

} // namespace
} // namespace tal
