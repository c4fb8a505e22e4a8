// The product's main window drawn by `delmaro-tool shot` from the built description on a real
// instance: its default, smallest and larger sizes at 1x and 2x, the response display's grid and
// sum curve where the layout puts them (below a 34-point top bar, above an 80-point bottom bar,
// inside a 1-point window border, within the strips of its axes), and reference images at 1x and 2x; the settings popup with the
// scale drop-down open, and the editor drawn anew at a scale chosen there; a switched-off band's handle
// shows as a ring.
#include "Other/CLinearBitmap.h"
#include "support/DifferingPixels.h"
#include "support/MainWindowReferences.h"
#include "support/ProductDisplay.h"
#include "support/ReferenceImage.h"
#include "support/ShotPicture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Shot = tal::test::ShotPicture;
using tal::test::takeShot;

constexpr const char* kRuler = "2a3038";   // the palette's default "Ruler" tone
// Three bands: a bell up at 200 Hz, a dip at 3 kHz and a low shelf down at 60 Hz.
constexpr const char* kSeveralBands =
    "--set Type1=Peaking --set Gain1=6 --set Freq1=200 --set Type2=Peaking --set Gain2=-6 --set Freq2=3000 "
    "--set Type3=Lo-shelf --set Gain3=-4.5 --set Freq3=60";

constexpr double kTopBar = 34.0, kBottomBar = 80.0, kBorder = 1.0;
// The strips of the display's axes: gain on the left, spectrum levels on the right, frequencies below.
constexpr double kGainAxis = 24.0, kSpectrumAxis = 22.0, kFrequencyAxis = 13.0;

TEST(ProductWindowShot, OpensAtItsSizesWithTheGridBetweenTheBars) {
    struct Row {
        const char* options;
        int width, height;   // points
        double scale;
    };
    for (const Row& r : {Row{"", 790, 500, 1.0}, Row{"--scale 2", 790, 500, 2.0}, Row{"--size 658x230", 658, 230, 1.0},
                         Row{"--size 1200x700 --scale 2", 1200, 700, 2.0}, Row{"--size 400x100", 658, 230, 1.0}}) {
        SCOPED_TRACE(r.options);
        Shot shot;
        ASSERT_TRUE(takeShot(r.options, {}, shot));
        ASSERT_EQ(shot.width, int(std::lround(r.width * r.scale)));
        ASSERT_EQ(shot.height, int(std::lround(r.height * r.scale)));
        // The display spans the window inside the border, between the bars and the axes' strips,
        // 20 Hz .. 20 kHz across.
        const double left = kBorder + kGainAxis, right = r.width - kBorder - kSpectrumAxis;
        const double top = kBorder + kTopBar, bottom = r.height - kBorder - kBottomBar - kFrequencyAxis;
        auto columnOf = [&](double hz) { return left + (right - left) * std::log(hz / 20.0) / std::log(1000.0); };
        auto hasRulerNear = [&](double x, double y, bool isVertical) {
            for (int d = -1; d <= 1; ++d) {
                const int px = int(std::floor(x * r.scale)) + (isVertical ? d : 0);
                const int py = int(std::floor(y * r.scale)) + (isVertical ? 0 : d);
                if (shot.colourAt(px, py) == kRuler)
                    return true;
            }
            return false;
        };
        const double middle = (top + bottom) / 2;
        for (double hz : {100.0, 1000.0, 10000.0})
            EXPECT_TRUE(hasRulerNear(columnOf(hz), top + (bottom - top) * 0.3, true)) << hz << " Hz";
        // 0 dB lies in the middle of the symmetric gain range, where the flat response of the new
        // instance's bands (all off) draws its bright sum curve over the zero line.
        auto isBrightNear = [&](double x, double y) {
            for (int d = -1; d <= 1; ++d) {
                const int px = int(std::floor(x * r.scale)), py = int(std::floor(y * r.scale)) + d;
                const std::uint8_t* p = &shot.rgb[std::size_t((py * shot.width + px) * 3)];
                if (p[0] > 0xc0 && p[1] > 0xc0 && p[2] > 0xc0)
                    return true;
            }
            return false;
        };
        for (double hz : {30.0, 1550.0, 15000.0})
            EXPECT_TRUE(isBrightNear(columnOf(hz), middle)) << hz << " Hz";
        EXPECT_FALSE(isBrightNear(columnOf(1550.0), top + (bottom - top) * 0.25));
        // No grid in the bars.
        for (double y : {kBorder + kTopBar / 2, r.height - kBorder - kBottomBar / 2})
            EXPECT_NE(shot.colourAt(int(columnOf(1000.0) * r.scale), int(y * r.scale)), kRuler) << y;
    }
}

// The response display of the default 790 x 500 window in points: 20 Hz .. 20 kHz across, +-12 dB.
constexpr double kResponseLeft = kBorder + kGainAxis, kResponseRight = 790 - kBorder - kSpectrumAxis;
constexpr double kResponseTop = kBorder + kTopBar, kResponseBottom = 500 - kBorder - kBottomBar - kFrequencyAxis;
double responseColumnOf(double hz) {
    return kResponseLeft + (kResponseRight - kResponseLeft) * std::log(hz / 20.0) / std::log(1000.0);
}
double responseRowOf(double dB) { return kResponseTop + (kResponseBottom - kResponseTop) * (12.0 - dB) / 24.0; }
// The brightest row of the display in column x (points): where the sum curve crosses it. Rows
// from..to (points) limit the search (the rulers' labels lie along the display's bottom).
double sumCurveRow(const Shot& shot, double scale, double x, double from = kResponseTop, double to = kResponseBottom) {
    const int px = int(std::floor(x * scale));
    int best = -1, bestSum = -1;
    for (int py = int(from * scale) + 2; py < int(to * scale) - 2; ++py) {
        const std::uint8_t* p = &shot.rgb[std::size_t((py * shot.width + px) * 3)];
        if (p[0] + p[1] + p[2] > bestSum)
            bestSum = p[0] + p[1] + p[2], best = py;
    }
    return best / scale;
}

// Bands set through the instance's host parameters reach the audio side, come back through the
// editor's bridges and shape the sum curve: a 6 dB peak at 200 Hz (band 1) tops out at +6 dB over
// 200 Hz, a -6 dB dip at 3 kHz (band 2) bottoms out at -6 dB, and 1 kHz stays near the zero line.
TEST(ProductWindowShot, AHostParameterBandShapesTheSumCurve) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        Shot shot;
        ASSERT_TRUE(takeShot("--scale " + std::to_string(scale) +
                                 " --set Type1=Peaking --set Gain1=6 --set Freq1=200 --set BW1=1"
                                 " --set Type2=Peaking --set Gain2=-6 --set Freq2=3000 --set BW2=1",
                             {}, shot));
        auto curveRow = [&](double x) { return sumCurveRow(shot, scale, x); };
        // The band handles sit on the curve at their frequencies (also those of the bands that are
        // off, at 50, 100, 250 Hz ...): the columns read lie beside them, 8 % (about 9 points)
        // off a handle, where a one-octave bell is within 0.45 dB (7 points) of its top, the
        // same on both sides (the bell is symmetric in log frequency).
        for (const auto& [hz, dB] : {std::pair{200.0, 6.0}, std::pair{3000.0, -6.0}}) {
            SCOPED_TRACE(hz);
            const double above = curveRow(responseColumnOf(hz * 1.08)), below = curveRow(responseColumnOf(hz / 1.08));
            EXPECT_NEAR(above, responseRowOf(dB), 7.0);
            EXPECT_NEAR(above, below, 1.5);
            EXPECT_GT(std::abs(above - responseRowOf(0.0)), std::abs(responseRowOf(dB) - responseRowOf(0.0)) - 7.0);
            // the top is at hz
            EXPECT_LT(std::abs(above - responseRowOf(0.0)), std::abs(responseRowOf(dB) - responseRowOf(0.0)));
        }
        EXPECT_NEAR(curveRow(responseColumnOf(20.5)), responseRowOf(0.0), 2.0);
        EXPECT_NEAR(curveRow(responseColumnOf(1000.0 * 1.1)), responseRowOf(0.0), 8.0);
        EXPECT_LT(curveRow(responseColumnOf(120.0)), responseRowOf(0.5));   // the bell's flank lies above zero
        EXPECT_GT(curveRow(responseColumnOf(120.0)), responseRowOf(5.5));
    }
}

// The gain knob of the bottom bar edits the shown band: three wheel steps up raise a 6 dB peak at
// 200 Hz, a drag down lowers it, at 1x and 2x (its hover labels lie over it without taking the
// pointer's events).
TEST(ProductWindowShot, TheGainKnobEditsTheBand) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        tal::test::TempFolder folder;
        const std::string wheel = folder.file("wheel.events"), drag = folder.file("drag.events");
        std::ofstream(wheel) << "move 245 456\nwait 0.3\nwheel 245 456 3\nwait 0.3\n";
        std::ofstream(drag) << "drag 245 456 245 476\nwait 0.3\n";
        const std::string band = " --scale " + std::to_string(scale) + " --set Type1=Peaking --set Gain1=6 --set Freq1=200";
        Shot before, raised, lowered;
        ASSERT_TRUE(takeShot(band, {}, before));
        ASSERT_TRUE(takeShot("--events '" + wheel + "'" + band, {}, raised));
        ASSERT_TRUE(takeShot("--events '" + drag + "'" + band, {}, lowered));
        // The bell's flank beside the band's handle (about 0.4 dB below its top), above the frequency
        // ruler's labels.
        auto bellRow = [&](const Shot& shot) {
            return sumCurveRow(shot, scale, responseColumnOf(200.0 * 1.08), kResponseTop, kResponseBottom - 16.0);
        };
        const double peak = bellRow(before);
        EXPECT_NEAR(peak, responseRowOf(6.0), 7.0);
        EXPECT_LT(bellRow(raised), peak - 2.0);    // higher on screen
        EXPECT_GT(bellRow(lowered), peak + 2.0);
    }
}

// Writes a script of input events into folder and returns its path.
std::string eventScript(const tal::test::TempFolder& folder, const std::string& text) {
    const std::string path = folder.file("events.txt");
    std::ofstream(path) << text;
    return path;
}

using tal::test::clickAt;
// Clicks on the settings button at the top bar's right end and on the scale drop-down in its popup.
const std::string kOpenScaleList = clickAt(767, 17) + clickAt(740, 65);
// The rows of the drop-down's list (80 % first, 18 points apart).
constexpr double kScaleListTop = 94.0, kScaleListRow = 18.0;

// The settings popup opens below its button, and its scale drop-down opens the list of scales with
// the current one (100 %) marked: reference images at 1x and 2x.
TEST(ProductWindowShot, TheSettingsOpenTheScaleListAt1xAnd2x) {
    for (const auto& [scale, name] : {std::pair{1.0, "settings-scale-list-1x"}, std::pair{2.0, "settings-scale-list-2x"}}) {
        SCOPED_TRACE(name);
        tal::test::TempFolder folder;
        const std::string script = eventScript(folder, kOpenScaleList);
        Shot shot;
        ASSERT_TRUE(takeShot((scale == 1.0 ? std::string() : "--scale 2") + " --events '" + script + "'", {}, shot));
        // The popups lie over the main window: the canvas keeps its size.
        ASSERT_EQ(shot.width, int(790 * scale));
        ASSERT_EQ(shot.height, int(500 * scale));
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(shot.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, name, 2, 0));
    }
}

// Choosing 150 % in the list draws the editor at that scale (the picture is 1.5 times as large in
// each direction) and closes the settings; choosing the marked 100 % changes nothing. An editor
// given its scale from outside (the shot's --scale, a host's) only stores the choice.
TEST(ProductWindowShot, AScaleChosenInTheSettingsRedrawsTheEditorAtIt) {
    struct Case {
        const char* options;
        int row;   // 0: 80 %
        int width, height;
    };
    for (const Case& c : {Case{"", 5, 1185, 750}, Case{"", 2, 790, 500}, Case{"", 0, 632, 400},
                          Case{"--scale 2", 5, 1580, 1000}}) {
        SCOPED_TRACE(std::string(c.options) + " row " + std::to_string(c.row));
        tal::test::TempFolder folder;
        const std::string script =
            eventScript(folder, kOpenScaleList + clickAt(734, int(kScaleListTop + kScaleListRow * c.row)));
        Shot shot;
        ASSERT_TRUE(takeShot(std::string(c.options) + " --events '" + script + "'", {}, shot));
        EXPECT_EQ(shot.width, c.width);
        EXPECT_EQ(shot.height, c.height);
    }
}

// The states of tests/support/MainWindowReferences.h, which the editor in a host's window must match
// too (tests/tools/HostEditorTest.cpp).
// A band that is off shows its handle as a ring, dark in the middle, beside the filled handle of a
// band that is on, at 1x, 1.5x and 2x: the middle of the off band's handle is far darker than its
// ring, the middle of the other's nearly as bright as its edge.
TEST(ProductWindowShot, ASwitchedOffBandShowsARingBesideTheFilledHandleOfABandThatIsOn) {
    namespace display = tal::test::display;
    const auto luma = [](const std::uint8_t* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; };
    for (double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        Shot shot;
        ASSERT_TRUE(takeShot("--scale " + std::to_string(scale) +
                                 " --set Type1=Peaking --set Freq1=1000 --set Gain1=6 --set Type2=Off --set Freq2=200"
                                 " --set Gain2=-6",
                             {"move 40 17", "wait 0.3"}, shot));
        for (const auto& [hz, dB, isOn] : {std::tuple{1000.0, 6.0, true}, std::tuple{200.0, -6.0, false}}) {
            SCOPED_TRACE(hz);
            const double cx = display::columnOf(hz) * scale, cy = display::rowOf(dB) * scale;
            // The darkest pixel within half a point of the middle, the brightest 3.5 to 4.5 points out.
            double middle = 1e9, ring = 0.0;
            for (int y = int(cy - 6 * scale); y <= int(cy + 6 * scale); ++y)
                for (int x = int(cx - 6 * scale); x <= int(cx + 6 * scale); ++x) {
                    const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / scale;
                    if (d <= 0.75)
                        middle = std::min(middle, luma(shot.at(x, y)));
                    else if (d >= 3.5 && d <= 4.5)
                        ring = std::max(ring, luma(shot.at(x, y)));
                }
            ASSERT_GT(ring, 60.0) << "a handle there";
            if (isOn)
                EXPECT_GT(middle, 0.8 * ring);
            else
                EXPECT_LT(middle, 0.6 * ring);
        }
    }
}

TEST(ProductWindowShot, MatchesItsReferenceImagesAt1xAnd2x) {
    for (const tal::test::MainWindowReference& reference : tal::test::mainWindowReferences()) {
        SCOPED_TRACE(reference.name);
        Shot shot;
        ASSERT_TRUE(takeShot(tal::test::mainWindowOptions(reference, "--set"), {}, shot));
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(shot.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, reference.name, 2, 0));
    }
}

// A hovered knob shows its value labels on a dark ring round it, over the neighbouring controls and
// the display's edge, not cut at the knob's own rectangle (the frequency knob's view begins at x 93
// and y 422 points): left of it and above it the hover changes pixels. Reference images at 1x and
// 2x, and at the smallest window the top labels still show.
TEST(ProductWindowShot, AHoveredKnobShowsItsLabelsBeyondItsRectangle) {
    struct Row {
        const char* options;
        double scale;
        int knobTop;   // points
        const char* reference;
    };
    for (const Row& r : {Row{"", 1.0, 422, "knob-hover-1x"}, Row{"--scale 2", 2.0, 422, "knob-hover-2x"},
                         Row{"--size 658x230", 1.0, 152, ""}}) {
        SCOPED_TRACE(r.options);
        tal::test::TempFolder folder;
        const int knobY = r.knobTop + 33;
        const std::string script =
            eventScript(folder, "move 127 " + std::to_string(knobY) + "\nwait 0.5\n");
        Shot rest, hover;
        ASSERT_TRUE(takeShot(std::string(r.options), {}, rest));
        ASSERT_TRUE(takeShot(std::string(r.options) + " --events '" + script + "'", {}, hover));
        ASSERT_EQ(rest.width, hover.width);
        const auto changedIn = [&](double x0, double y0, double x1, double y1) {
            int changed = 0;
            for (int y = int(y0 * r.scale); y < int(y1 * r.scale); ++y)
                for (int x = int(x0 * r.scale); x < int(x1 * r.scale); ++x)
                    changed += rest.colourAt(x, y) != hover.colourAt(x, y);
            return changed;
        };
        EXPECT_GT(changedIn(75.0, r.knobTop + 20.0, 93.0, r.knobTop + 60.0), 20 * r.scale * r.scale);   // left
        EXPECT_GT(changedIn(100.0, r.knobTop - 12.0, 155.0, r.knobTop), 20 * r.scale * r.scale);       // above
        if (*r.reference != 0) {
            tal::CLinearBitmap bitmap;
            ASSERT_TRUE(hover.toBitmap(bitmap));
            EXPECT_TRUE(tal::matchesReference(bitmap, r.reference, 2, 0));
        }
    }
}

// The same state painted by the tool with four render jobs per frame and on the UI thread alone
// gives the same picture (EditorWindowTest has the same check in the test's own process, where
// ThreadSanitizer runs it). Anti-aliased curve edges cut by a sector border may round a few levels
// apart.
TEST(ProductWindowShot, RenderJobsPaintWhatOneThreadPaints) {
    for (const char* scale : {"", "--scale 2 "}) {
        SCOPED_TRACE(scale);
        Shot alone, four;
        ASSERT_TRUE(takeShot(std::string(scale) + "--jobs 0 " + kSeveralBands, {}, alone));
        ASSERT_TRUE(takeShot(std::string(scale) + "--jobs 4 " + kSeveralBands, {}, four));
        ASSERT_EQ(alone.width, four.width);
        ASSERT_EQ(alone.height, four.height);
        const tal::test::CByteDifference difference = tal::test::byteDifference(alone.rgb, four.rgb);
        EXPECT_LE(difference.worst, 3);
        EXPECT_LT(difference.differing, alone.rgb.size() / 1000);
    }
}

} // namespace
