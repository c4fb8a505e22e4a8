// The curve editor in the product's main window, driven by `delmaro-tool shot` on a real instance:
// every band is a handle drawn at its frequency and gain in its own colour, dragging a handle
// changes the band's host parameters (one undo step), and the bottom bar's band controls follow
// the band the user picked.
#include "support/ReferenceImage.h"
#include "support/ProductDescriptionVariant.h"
#include "support/ProductDisplay.h"
#include "support/ShotPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Shot = tal::test::ShotPicture;
using tal::test::takeShot;

using namespace tal::test::display;

// A number from a value text such as "3.00k", "1.49 kHz", "501" or "-6.0".
double numberOf(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    while (end != nullptr && *end == ' ')
        ++end;
    return end != nullptr && *end == 'k' ? v * 1000.0 : v;
}

const std::string kTwoBands = " --set Type1=Peaking --set Gain1=6 --set Freq1=200 --set BW1=1"
                              " --set Type2=Peaking --set Gain2=-6 --set Freq2=3000 --set BW2=1";

// A handle is a filled disc: its centre is bright and, for a band that is on, coloured.
bool isSaturated(const std::uint8_t* p) { return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60; }
bool isBright(const std::uint8_t* p) { return std::max({p[0], p[1], p[2]}) > 110; }

TEST(CurveEditorShot, EachBandIsAHandleAtItsFrequencyAndGainInItsOwnColour) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        Shot shot;
        ASSERT_TRUE(takeShot("--scale " + std::to_string(scale) + kTwoBands, {"wait 0.1"}, shot));
        // Bands 1 and 2 are on: coloured discs, in different colours (their hues follow their
        // frequencies). Band 3 is off at its default 250 Hz and 0 dB: a grey ring, dark in the middle.
        const std::uint8_t* one = shot.at(columnOf(200.0), rowOf(6.0), scale);
        const std::uint8_t* two = shot.at(columnOf(3000.0), rowOf(-6.0), scale);
        const std::uint8_t* off = shot.at(columnOf(250.0), rowOf(0.0), scale);
        EXPECT_TRUE(isBright(one) && isSaturated(one));
        EXPECT_TRUE(isBright(two) && isSaturated(two));
        EXPECT_GT(std::abs(int(one[0]) - int(two[0])) + std::abs(int(one[1]) - int(two[1])) +
                      std::abs(int(one[2]) - int(two[2])),
                  120);
        // The ring: the brightest of four points four points out from the middle.
        const std::uint8_t* ring = off;
        for (const auto& [dx, dy] : {std::pair{4.0, 0.0}, std::pair{-4.0, 0.0}, std::pair{0.0, 4.0}, std::pair{0.0, -4.0}}) {
            const std::uint8_t* p = shot.at(columnOf(250.0) + dx, rowOf(0.0) + dy, scale);
            if (std::max({p[0], p[1], p[2]}) > std::max({ring[0], ring[1], ring[2]}))
                ring = p;
        }
        EXPECT_FALSE(isBright(off));
        EXPECT_TRUE(isBright(ring));
        EXPECT_FALSE(isSaturated(ring));
        // Nothing of a handle a little beside a band, above the curve.
        EXPECT_FALSE(isBright(shot.at(columnOf(200.0), rowOf(9.0), scale)));
    }
}

// The pointer on a band's handle draws that band's own curve with its area to the 0 dB line filled
// in the band's colour; nothing of it shows without the pointer, nor outside the band's dip.
TEST(CurveEditorShot, AHoveredBandIsDrawnWithItsOwnCurveAndFill) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        Shot hovered, away;
        ASSERT_TRUE(takeShot("--scale " + std::to_string(scale) + kTwoBands,
                             {"move " + point(columnOf(3000.0), rowOf(-6.0)), "wait 0.3"}, hovered));
        ASSERT_TRUE(takeShot("--scale " + std::to_string(scale) + kTwoBands, {"move 40 17", "wait 0.3"}, away));
        // Inside the dip of band 2 (-6 dB at 3 kHz), between its curve and the 0 dB line; three
        // points beside the pointer's column, where the crosshair runs.
        auto tinted = [](const std::uint8_t* p) { return p[0] > p[1] + 20 && p[2] > p[1] + 20; };
        for (const auto& [hz, dB] : {std::pair{3000.0, -3.0}, std::pair{2400.0, -2.0}, std::pair{3600.0, -2.0}}) {
            SCOPED_TRACE(hz);
            EXPECT_TRUE(tinted(hovered.at(columnOf(hz) + 3.0, rowOf(dB), scale)));
            EXPECT_FALSE(tinted(away.at(columnOf(hz) + 3.0, rowOf(dB), scale)));
        }
        // Outside the dip and above the 0 dB line both pictures agree.
        for (const auto& [hz, dB] : {std::pair{1000.0, -3.0}, std::pair{3000.0, 0.5}}) {
            const std::uint8_t* a = hovered.at(columnOf(hz) + 3.0, rowOf(dB), scale);
            const std::uint8_t* b = away.at(columnOf(hz) + 3.0, rowOf(dB), scale);
            EXPECT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << hz << " Hz";
        }
    }
}

// The handle follows the pointer: the band ends where the pointer was released, and the old place
// is empty. The drag is one undo step.
TEST(CurveEditorShot, DraggingAHandleMovesItsBandsHostParameters) {
    const double fromX = columnOf(200.0), fromY = rowOf(6.0);
    const double toX = columnOf(500.0), toY = rowOf(3.5);
    const std::vector<std::string> drag = {
        "move " + point(fromX, fromY), "wait 0.1", "press L " + point(fromX, fromY),
        "move " + point(fromX + 20, fromY + 10), "move " + point(toX - 20, toY - 5), "move " + point(toX, toY),
        "wait 0.1", "release L " + point(toX, toY), "wait 0.4"};
    struct Row {
        double scale;
        bool undo;
    };
    for (const Row& r : {Row{1.0, false}, Row{2.0, false}, Row{1.0, true}}) {
        SCOPED_TRACE(testing::Message() << r.scale << (r.undo ? " undone" : ""));
        std::vector<std::string> script = drag;
        if (r.undo)
            script.insert(script.end(), {"click L 597 17", "wait 0.3"});   // the top bar's Undo
        Shot shot;
        ASSERT_TRUE(takeShot("--scale " + std::to_string(r.scale) + kTwoBands +
                                 " --get Freq1 --get Gain1 --get Freq2 --get Gain2 --get Type1",
                             script, shot));
        const double hz = r.undo ? 200.0 : hzAt(std::lround(toX)), dB = r.undo ? 6.0 : dBAt(std::lround(toY));
        EXPECT_NEAR(numberOf(shot.values["Freq1"]), hz, hz * 0.01);
        EXPECT_NEAR(numberOf(shot.values["Gain1"]), dB, 0.1);
        EXPECT_EQ(shot.values["Type1"], "Peaking");
        EXPECT_EQ(shot.values["Freq2"], "3.00k");
        EXPECT_EQ(shot.values["Gain2"], "-6.0");
        const std::uint8_t* there = shot.at(columnOf(hz), rowOf(dB), r.scale);
        EXPECT_TRUE(isBright(there) && isSaturated(there));
        if (!r.undo) {
            EXPECT_FALSE(isBright(shot.at(fromX, fromY, r.scale)));
        }
    }
}

// A click on a band makes it current; the bottom bar's band controls edit it, their readouts with
// the parameters' units. A click on empty space leaves no band current, and the controls stay on
// the last one.
TEST(CurveEditorShot, TheBandControlsFollowTheBandClicked) {
    const std::string two = point(columnOf(3000.0), rowOf(-6.0));
    const std::string one = point(columnOf(200.0), rowOf(6.0));
    const std::string empty = point(columnOf(80.0), rowOf(-9.0));
    struct Row {
        std::vector<std::string> script;
        int current;     // the surface's current band, -1 for none
        int shown;       // the band the controls edit
        const char* freq, *gain;
    };
    const Row rows[] = {
        {{"wait 0.1"}, -1, 0, "200 Hz", "6.0 dB"},
        {{"click L " + two, "wait 0.3"}, 1, 1, "3.00 kHz", "-6.0 dB"},
        {{"click L " + two, "wait 0.3", "click L " + one, "wait 0.3"}, 0, 0, "200 Hz", "6.0 dB"},
        {{"click L " + two, "wait 0.3", "click L " + empty, "wait 0.3"}, -1, 1, "3.00 kHz", "-6.0 dB"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.script.back() + " after " + r.script.front());
        Shot shot;
        ASSERT_TRUE(takeShot(kTwoBands + " --get display.control-surface:curpos-band-sel"
                                         " --get bottom-bar.band-controls.freq.knob:element"
                                         " --get bottom-bar.band-controls.gain.knob:element"
                                         " --get bottom-bar.band-controls.type.value:element"
                                         " --get bottom-bar.band-controls.freq.text.value:title"
                                         " --get bottom-bar.band-controls.gain.text.value:title",
                             r.script, shot));
        EXPECT_EQ(shot.values["display.control-surface:curpos-band-sel"], std::to_string(r.current));
        EXPECT_EQ(shot.values["bottom-bar.band-controls.freq.knob:element"], std::to_string(r.shown));
        EXPECT_EQ(shot.values["bottom-bar.band-controls.gain.knob:element"], std::to_string(r.shown));
        EXPECT_EQ(shot.values["bottom-bar.band-controls.type.value:element"], std::to_string(r.shown));
        EXPECT_EQ(shot.values["bottom-bar.band-controls.freq.text.value:title"], r.freq);
        EXPECT_EQ(shot.values["bottom-bar.band-controls.gain.text.value:title"], r.gain);
    }
}

// The band type is a drop-down list of the type names below the bottom bar's TYPE: a choice sets
// the type of the band the controls edit.
TEST(CurveEditorShot, TheTypeListSetsTheTypeOfTheShownBand) {
    const std::string button = "40 467";                              // the TYPE drop-down
    auto entry = [](int k) { return "40 " + std::to_string(210 + 18 * k); };   // entry k of its list (above it)
    const std::string two = point(columnOf(3000.0), rowOf(-6.0));
    struct Row {
        std::vector<std::string> script;
        const char* type1, *type2;   // as the host shows them
    };
    const Row rows[] = {
        {{"click L " + button, "wait 0.2", "click L " + entry(3), "wait 0.3"}, "Hi-shlf", "Peaking"},
        {{"click L " + button, "wait 0.2", "click L " + entry(0), "wait 0.3"}, "Off", "Peaking"},
        {{"click L " + two, "wait 0.3", "click L " + button, "wait 0.2", "click L " + entry(12), "wait 0.3"},
         "Peaking", "Notch"},
        {{"click L " + two, "wait 0.3", "click L " + button, "wait 0.2", "click L " + entry(13), "wait 0.3"},
         "Peaking", "BPass"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.script[r.script.size() - 2]);
        Shot shot;
        ASSERT_TRUE(takeShot(kTwoBands + " --get Type1 --get Type2 --get bottom-bar.band-controls.type.value.object0:object-value",
                             r.script, shot));
        EXPECT_EQ(shot.values["Type1"], r.type1);
        EXPECT_EQ(shot.values["Type2"], r.type2);
    }
}

// The type list opens under its drop-down button, from its left edge, at least as wide (and as wide
// as its entries): the columns the open list changes above the bar start at the button's and reach
// at least as far, at 1x and 2x.
TEST(CurveEditorShot, TheTypeListIsAtLeastAsWideAsItsButton) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        Shot closed, open;
        const std::string options = "--scale " + std::to_string(scale) + kTwoBands;
        ASSERT_TRUE(takeShot(options, {"move 40 17", "wait 0.3"}, closed));
        ASSERT_TRUE(takeShot(options, {"click L 40 467", "wait 0.3"}, open));
        ASSERT_EQ(open.width, closed.width);
        const int s = int(scale);
        // The button: the columns of its middle row (467 points) left of the frequency knob that
        // differ from the bar's panel at its left edge.
        int buttonLeft = -1, buttonRight = -1;
        for (int x = 0; x < 92 * s; ++x)
            if (closed.colourAt(x, 467 * s) != closed.colourAt(1 * s, 467 * s)) {
                buttonLeft = buttonLeft < 0 ? x : buttonLeft;
                buttonRight = x;
            }
        // The list: the columns that change below the response curve's 0 dB line (points 250 to 400).
        int listLeft = -1, listRight = -1;
        for (int y = 250 * s; y < 400 * s; ++y)
            for (int x = 0; x < open.width; ++x)
                if (!open.sameAt(closed, x, y)) {
                    listLeft = listLeft < 0 ? x : std::min(listLeft, x);
                    listRight = std::max(listRight, x);
                }
        ASSERT_GE(buttonLeft, 0);
        ASSERT_GE(listLeft, 0);
        EXPECT_GT(buttonRight - buttonLeft, 60 * s);
        EXPECT_NEAR(listLeft, buttonLeft, s);
        EXPECT_GE(listRight, buttonRight - s);
    }
}

// A double click on a band switches it off and a second one back on to the type it had; a double
// click on empty space adds a band there, which becomes the one the controls edit.
TEST(CurveEditorShot, ADoubleClickSwitchesABandOffAndOnAndAddsOneOnEmptySpace) {
    const std::string one = point(columnOf(200.0), rowOf(6.0));
    const std::string empty = point(columnOf(1500.0), rowOf(-4.0));
    const std::vector<std::string> doubleOne = {"click L " + one, "click L " + one + " double", "wait 0.4"};
    struct Row {
        std::vector<std::string> script;
        const char* type1;
        const char* current;     // the surface's current band
        const char* shownType;   // the type the bottom bar shows
    };
    std::vector<std::string> twice = doubleOne;
    twice.insert(twice.end(), doubleOne.begin(), doubleOne.end());
    const Row rows[] = {
        {doubleOne, "Off", "0", "Off"},
        {twice, "Hi-shlf", "0", "Hi-shelf"},
        {{"click L " + empty, "click L " + empty + " double", "wait 0.4"}, "Hi-shlf", "8", "Peaking"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.script.size());
        Shot shot;
        ASSERT_TRUE(takeShot(" --set Type1=Hi-shelf --set Gain1=6 --set Freq1=200 --get Type1"
                             " --get display.control-surface:curpos-band-sel"
                             " --get bottom-bar.band-controls.type.value.object0:object-value-title",
                             r.script, shot));
        EXPECT_EQ(shot.values["Type1"], r.type1);
        EXPECT_EQ(shot.values["display.control-surface:curpos-band-sel"], r.current);
        EXPECT_EQ(shot.values["bottom-bar.band-controls.type.value.object0:object-value-title"], r.shownType);
    }
}

// A double click on a readout of the bottom bar edits its text; the typed value, with or without
// its unit, sets the band's parameter.
TEST(CurveEditorShot, AValueTypedIntoAReadoutSetsTheBand) {
    struct Row {
        const char* readout;   // a point on it
        const char* typed;
        const char* param;
        const char* expected;   // as the host shows it
    };
    for (const Row& r : {Row{"180 467", "1.5 kHz", "Freq1", "1.50k"}, Row{"180 467", "800", "Freq1", "800"},
                         Row{"295 467", "-3 dB", "Gain1", "-3.0"}, Row{"410 467", "2 oct", "BW1", "2.00"}}) {
        SCOPED_TRACE(r.typed);
        const std::string at = r.readout;
        Shot shot;
        ASSERT_TRUE(takeShot(std::string(" --set Type1=Peaking --set Gain1=6 --set Freq1=200 --get ") + r.param,
                             {"click L " + at, "click L " + at + " double", "wait 0.1", "key a ctrl",
                              std::string("text ") + r.typed, "key return", "wait 0.3"},
                             shot));
        EXPECT_EQ(shot.values[r.param], r.expected);
    }
}

// A right press on a band opens its type list at the pointer: "Remove filter", a rule, then the
// types, the list matching its reference; a choice there sets the band's type or removes it.
TEST(CurveEditorShot, ARightPressOnABandOpensItsTypeListAtThePointer) {
    const double px = std::lround(columnOf(3000.0)), py = std::lround(rowOf(-6.0));
    const std::string at = point(px, py);
    const std::vector<std::string> open = {"move " + at, "wait 0.2", "press R " + at, "release R " + at, "wait 0.4"};
    {
        // At 1x the list reaches below the window: the canvas grows, and the list is the part of it
        // that is not black below the window, from the pointer's row down.
        Shot closed, opened;
        ASSERT_TRUE(takeShot(kTwoBands, {"move " + at, "wait 0.6"}, closed));
        ASSERT_TRUE(takeShot(kTwoBands, open, opened));
        ASSERT_GT(opened.height, closed.height);
        int left = opened.width, right = -1, bottom = -1;
        for (int y = closed.height; y < opened.height; ++y)
            for (int x = 0; x < opened.width; ++x) {
                const std::uint8_t* p = opened.at(x, y);
                if (std::max({p[0], p[1], p[2]}) == 0)
                    continue;
                left = std::min(left, x), right = std::max(right, x), bottom = std::max(bottom, y);
            }
        const int top = int(py);
        ASSERT_GE(right, left);
        EXPECT_NEAR(left, px, 2);   // its left edge at the pointer
        EXPECT_FALSE(opened.sameAt(closed, left + 20, top + 2));   // its top at the pointer's row
        EXPECT_TRUE(opened.sameAt(closed, left + 20, top - 3));
        EXPECT_GT(bottom - top, 15 * 17);   // Remove filter, the rule and 14 types
        tal::CLinearBitmap list;
        ASSERT_EQ(list.setSize(right - left + 1, bottom - top + 1, true), nullptr);
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                std::uint8_t* p = list.pixel(x - left, y - top);
                std::memcpy(p, opened.at(x, y), 3);
                p[3] = 255;
            }
        EXPECT_TRUE(tal::matchesReference(list, "surface/band-type-list-1x", 2, 0));
    }
    // A type chosen in the list becomes the band's type (one step, undone by the top bar's Undo);
    // "Remove filter" removes the band.
    auto entry = [&](int t) { return point(px + 40, t < 0 ? py + 7 : py + 28 + 17 * t); };
    struct Row {
        int entry;   // the type chosen, -1 to remove the band
        bool undo;
        const char* type2;
        const char* count;
    };
    for (const Row& r : {Row{12, false, "Notch", "8"}, Row{2, false, "Lo-shlf", "8"}, Row{12, true, "Peaking", "8"},
                         Row{-1, false, "", "7"}}) {
        SCOPED_TRACE(testing::Message() << r.entry << (r.undo ? " undone" : ""));
        std::vector<std::string> script = open;
        script.insert(script.end(), {"move " + entry(r.entry), "wait 0.2", "click L " + entry(r.entry), "wait 0.4"});
        if (r.undo)
            script.insert(script.end(), {"click L 597 17", "wait 0.3"});
        Shot shot;
        ASSERT_TRUE(
            takeShot(kTwoBands + " --get Type2 --get plugin.modMain.modDelmaro.eq-params.band-count", script, shot));
        EXPECT_EQ(shot.values["plugin.modMain.modDelmaro.eq-params.band-count"], r.count);
        if (r.entry >= 0) {
            EXPECT_EQ(shot.values["Type2"], r.type2);
        }
    }
}

// Over empty space the readouts describe the place under the pointer: the frequency of its column
// as the band frequency shows it, with the note (880 Hz: A5) and its detuning from it, the gain of its row
// and the spectrum level there (the spectrum's -72 .. 0 dB over the display's -12 .. 12); the
// pointer leaving the display hides the row and keeps the last texts. At 1x and 2x (the readouts work in pixels, the pointer
// moves in points).
TEST(CurveEditorShot, TheReadoutsFollowThePointerOverEmptySpace) {
    const double x = std::lround(columnOf(880.0)), y = std::lround(rowOf(-9.0));
    const std::string gets = " --get display.control-surface:curpos-x --get display.control-surface:curpos-note"
                             " --get display.control-surface:curpos-detune --get display.control-surface:curpos-y"
                             " --get display.control-surface:curpos-hide-labels"
                             " --get display.control-surface:curpos-y-alt"
                             " --signal noise";
    for (double scale : {1.0, 2.0}) {
        for (bool leave : {false, true}) {
            SCOPED_TRACE(testing::Message() << scale << (leave ? " left" : ""));
            std::vector<std::string> script = {"move " + point(x - 30, y), "wait 0.1", "move " + point(x, y),
                                               "wait 0.2"};
            if (leave)
                script.insert(script.end(), {"move 300 17", "wait 0.2"});   // onto the top bar
            Shot shot;
            ASSERT_TRUE(takeShot("--scale " + std::to_string(scale) + kTwoBands + gets, script, shot));
            EXPECT_NEAR(numberOf(shot.values["display.control-surface:curpos-x"]), hzAt(x), hzAt(x) * 0.005);
            EXPECT_EQ(shot.values["display.control-surface:curpos-note"], "A5");
            // The detuning of the frequency shown (whole hertz) from A5.
            const double shown = numberOf(shot.values["display.control-surface:curpos-x"]);
            EXPECT_NEAR(std::stoi(shot.values["display.control-surface:curpos-detune"]),
                        1200.0 * std::log2(shown / 880.0), 2.0);
            EXPECT_NEAR(numberOf(shot.values["display.control-surface:curpos-y"]), dBAt(y), 0.15);
            EXPECT_EQ(shot.values["display.control-surface:curpos-hide-labels"], leave ? "1" : "0");
            EXPECT_NEAR(numberOf(shot.values["display.control-surface:curpos-y-alt"]), -72.0 + (dBAt(y) + 12.0) * 3.0, 0.45);
        }
    }
}

} // namespace

namespace {

const std::string kEq = "plugin.modMain.modDelmaro.eq-params.";

// The instance's band parameter NAME of band index BAND in channel group GROUP, as --get names it.
std::string bandParam(const char* name, int group, int band) {
    return kEq + name + "@" + std::to_string(group) + ":" + std::to_string(band);
}

// A Ctrl-press on empty space away from the curves, with no band selected, sweeps a temporary
// band-pass band (bandwidth 0.5 octave) under the pointer in every channel group with channels routed
// to it: while the button is held the band follows the pointer on the audio side and the display
// draws its curve there; the release takes it away again without an undo step (the top bar's Undo
// afterwards undoes the drag made before the sweep). With one group and with two, one test each.
class CurveEditorSweep : public ::testing::TestWithParam<int> {};

TEST_P(CurveEditorSweep, ACtrlDragOnEmptySpaceSweepsABandpassThroughEveryRoutedGroup) {
    const std::string band1 = point(columnOf(200.0), rowOf(6.0));
    const std::string moved = point(columnOf(400.0), rowOf(6.0));
    const double fromX = std::lround(columnOf(150.0)), toX = std::lround(columnOf(1800.0)), y = std::lround(rowOf(9.0));
    // Band 1 dragged (one undo step), a click on empty space to leave nothing selected, the sweep.
    const std::vector<std::string> before = {"move " + band1, "wait 0.1", "press L " + band1, "move " + moved,
                                             "wait 0.1", "release L " + moved, "wait 0.4",
                                             "click L " + point(columnOf(6000.0), rowOf(-9.0)), "wait 0.4"};
    std::vector<std::string> sweep = before;
    sweep.insert(sweep.end(), {"move " + point(fromX, y), "wait 0.1", "press L " + point(fromX, y) + " ctrl"});
    for (int i = 1; i <= 8; ++i)
        sweep.push_back("move " + point(fromX + (toX - fromX) * i / 8, y));
    sweep.push_back("wait 0.3");
    std::vector<std::string> released = sweep;
    released.insert(released.end(), {"release L " + point(toX, y), "wait 0.4"});
    std::vector<std::string> undone = released;
    undone.insert(undone.end(), {"click L 597 17", "wait 0.3"});

    const int groups = GetParam();
    const std::string routing = groups == 2 ? " --set plugin.modMain.io-params.grouping:1=1" : "";
    std::string gets = " --get Freq1";
    for (int g = 0; g < groups; ++g) {
        gets += " --get " + kEq + "band-count@" + std::to_string(g);
        for (const char* name : {"mode", "freq", "bw"})
            gets += " --get " + bandParam(name, g, 8);
    }
    Shot idle, during, after, afterUndo;
    ASSERT_TRUE(takeShot(kTwoBands + routing + gets, before, idle));
    // The graph's flag exists once a sweep has set it.
    const std::string flag = " --get display.graph:is-sum-ignores-current-graph";
    ASSERT_TRUE(takeShot(kTwoBands + routing + gets + flag, sweep, during));
    ASSERT_TRUE(takeShot(kTwoBands + routing + gets + flag, released, after));
    ASSERT_TRUE(takeShot(kTwoBands + routing + gets, undone, afterUndo));
    for (int g = 0; g < groups; ++g) {
        SCOPED_TRACE(g);
        const std::string count = kEq + "band-count@" + std::to_string(g);
        EXPECT_EQ(idle.values[count], "8");
        // A ninth band in each group, at the pointer's frequency.
        EXPECT_EQ(during.values[count], "9");
        EXPECT_EQ(during.values[bandParam("mode", g, 8)], "Bandpass");
        EXPECT_NEAR(numberOf(during.values[bandParam("freq", g, 8)]), hzAt(toX), hzAt(toX) * 0.01);
        EXPECT_NEAR(numberOf(during.values[bandParam("bw", g, 8)]), 0.5, 1e-9);
        EXPECT_EQ(after.values[count], "8");
        EXPECT_EQ(afterUndo.values[count], "8");
    }
    // The band's curve (in the current band's blue) peaks under the pointer: it crosses the
    // pointer's column near its row, where nothing was drawn before the sweep.
    auto lineNear = [&](const Shot& shot) {
        for (int row = int(y) - 4; row <= int(y) + 4; ++row)
            for (int column = int(toX) - 1; column <= int(toX) + 1; ++column) {
                const std::uint8_t* p = shot.at(column, row);
                if (p[2] > 150 && p[2] > p[0] + 60)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(lineNear(during));
    EXPECT_FALSE(lineNear(idle));
    EXPECT_FALSE(lineNear(after));
    if (groups == 1) {
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(during.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, "surface/sweep-1x", 2, 0));
    }
    EXPECT_EQ(during.values["display.graph:is-sum-ignores-current-graph"], "1");
    EXPECT_EQ(after.values["display.graph:is-sum-ignores-current-graph"], "0");
    EXPECT_NEAR(numberOf(after.values["Freq1"]), hzAt(std::lround(columnOf(400.0))), 4.0);
    EXPECT_EQ(afterUndo.values["Freq1"], "200");
}

INSTANTIATE_TEST_SUITE_P(Groups, CurveEditorSweep, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + (info.param == 1 ? "Group" : "Groups");
                         });

} // namespace

namespace {

// 32 bands of mixed types (a high-pass at the bottom, a low-pass at the top, shelves, notches,
// peaks and bands switched off) spread over the frequency range, as instance parameters.
std::string thirtyTwoBands() {
    static const char* const cycle[] = {"Peaking", "Lo-shelf", "Peaking", "Hi-shelf", "Peaking", "Off"};
    std::ostringstream args;
    args << " --set " << kEq << "band-count=32";
    for (int i = 0; i < 32; ++i) {
        const std::string type = i == 0 ? "HP12" : i == 31 ? "LP12" : (i == 10 || i == 21) ? "Notch" : cycle[i % 6];
        const double gain = type == "Lo-shelf" || type == "Hi-shelf" ? (i % 2 != 0 ? 1.0 : -1.0) : (i * 5 % 9 - 4);
        args << " --set " << kEq << "mode:" << i << '=' << type << " --set " << kEq << "freq:" << i << '='
             << std::lround(25.0 * std::pow(10.0, 3.0 * i / 31.5)) << " --set " << kEq << "gain:" << i << '=' << gain
             << " --set " << kEq << "bw:" << i << '=' << 0.5 + (i % 3) * 0.5;
    }
    return args.str();
}

// With point numbers asked for ("max-point-number-shown" 32 in the first channel group), every
// band's handle has its number (1 for band 1, 2 for band 2) below and right of it, where the
// shipped editor (no numbers) shows nothing. At 1x and 2x.
TEST(CurveEditorShot, PointNumbersShowBesideTheHandlesWhenTheDescriptionAsksForThem) {
    tal::test::TempFolder folder;
    const std::string description = tal::test::productDescriptionVariant(
        folder, {{"max-point-number-shown=\"0\" max-point-number-shown-groups=\"0\"",
                  "max-point-number-shown=\"32\" max-point-number-shown-groups=\"1\""}});
    ASSERT_FALSE(description.empty());
    const std::string labels = " --get display.control-surface.point-num:title --get "
                               "display.control-surface.point-num:is-hidden --get 'display.control-surface.point-num#1:title'";
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        Shot numbered, plain;
        const std::string options = "--scale " + std::to_string(scale) + kTwoBands;
        ASSERT_TRUE(takeShot(options + " --description '" + description + "'" + labels, {"move 40 17", "wait 0.3"},
                             numbered));
        ASSERT_TRUE(takeShot(options, {"move 40 17", "wait 0.3"}, plain));
        EXPECT_EQ(numbered.values["display.control-surface.point-num:title"], "1");
        EXPECT_EQ(numbered.values["display.control-surface.point-num:is-hidden"], "0");
        EXPECT_EQ(numbered.values["display.control-surface.point-num#1:title"], "2");
        // Below and right of each handle the number's pixels; elsewhere the pictures agree.
        for (const auto& [hz, dB] : {std::pair{200.0, 6.0}, std::pair{3000.0, -6.0}}) {
            SCOPED_TRACE(hz);
            int changed = 0;
            for (double dy = 4.0; dy < 18.0; dy += 1.0 / scale)
                for (double dx = 6.0; dx < 16.0; dx += 1.0 / scale)
                    changed += numbered.sameAt(plain, int((columnOf(hz) + dx) * scale), int((rowOf(dB) + dy) * scale)) ? 0 : 1;
            EXPECT_GT(changed, 4);
        }
        EXPECT_TRUE(numbered.sameAt(plain, int(40 * scale), int(60 * scale)));
    }
}

// The full band array draws every band as its handle over the summed curve; at 1x against a
// reference (2x looked at by hand).
TEST(CurveEditorShot, ThirtyTwoBandsOfMixedTypesMatchTheirReference) {
    Shot shot;
    ASSERT_TRUE(takeShot(thirtyTwoBands() + " --get " + kEq + "band-count", {"wait 0.1"}, shot));
    EXPECT_EQ(shot.values[kEq + "band-count"], "32");
    tal::CLinearBitmap bitmap;
    ASSERT_TRUE(shot.toBitmap(bitmap));
    EXPECT_TRUE(tal::matchesReference(bitmap, "surface/bands-32-1x", 2, 0));
}

// A band added by a double click on empty space holds on the audio side what the display shows:
// its handle sits where the instance's frequency and gain put it, and the bottom bar's readouts
// (which read the editor's copy) give the instance's values.
TEST(CurveEditorShot, ABandAddedByDoubleClickHoldsWhatTheDisplayShows) {
    const double x = std::lround(columnOf(1500.0)), y = std::lround(rowOf(-4.0));
    const std::string at = point(x, y);
    Shot shot;
    ASSERT_TRUE(takeShot(kTwoBands + " --get " + kEq + "band-count --get " + kEq + "freq:8 --get " + kEq +
                             "gain:8 --get " + kEq + "mode:8 --get " + kEq + "bw:8"
                             " --get bottom-bar.band-controls.freq.text.value:title"
                             " --get bottom-bar.band-controls.gain.text.value:title"
                             " --get bottom-bar.band-controls.type.value.object0:object-value-title",
                         {"click L " + at, "click L " + at + " double", "wait 0.4", "move 300 17", "wait 0.3"}, shot));
    EXPECT_EQ(shot.values[kEq + "band-count"], "9");
    const double hz = numberOf(shot.values[kEq + "freq:8"]), dB = numberOf(shot.values[kEq + "gain:8"]);
    EXPECT_NEAR(hz, hzAt(x), hzAt(x) * 0.01);
    EXPECT_NEAR(dB, dBAt(y), 0.1);
    EXPECT_EQ(shot.values[kEq + "mode:8"], shot.values["bottom-bar.band-controls.type.value.object0:object-value-title"]);
    EXPECT_NEAR(numberOf(shot.values["bottom-bar.band-controls.freq.text.value:title"]), hz, hz * 0.005);
    EXPECT_NEAR(numberOf(shot.values["bottom-bar.band-controls.gain.text.value:title"]), dB, 0.05);
    // The handle is drawn at the instance's values.
    const std::uint8_t* handle = shot.at(columnOf(hz), rowOf(dB), 1.0);
    EXPECT_TRUE(isBright(handle) && isSaturated(handle));
}

} // namespace

namespace {

// With the product's colorized bands the readouts give the current band's colour as the hue of its
// place across the display: pure red at the left edge (20 Hz), another hue further right.
TEST(CurveEditorShot, TheActiveColourIsTheHueOfTheCurrentBandsPlace) {
    struct Row {
        double hz;
        bool red;
    };
    for (const Row& r : {Row{20.0, true}, Row{1000.0, false}}) {
        SCOPED_TRACE(r.hz);
        const std::string at = point(columnOf(r.hz), rowOf(6.0));
        Shot shot;
        ASSERT_TRUE(takeShot(" --set Type1=Peaking --set Gain1=6 --set Freq1=" + std::to_string(int(r.hz)) +
                                 " --get display.control-surface:curpos-active-color"
                                 " --get display.control-surface:curpos-band-sel",
                             {"move " + at, "wait 0.2", "press L " + at, "release L " + at, "wait 0.4"}, shot));
        EXPECT_EQ(shot.values["display.control-surface:curpos-band-sel"], "0");
        const std::string colour = shot.values["display.control-surface:curpos-active-color"];
        ASSERT_EQ(colour.size(), 7u) << colour;
        EXPECT_EQ(colour[0], '#');
        EXPECT_EQ(colour == "#ff0000", r.red) << colour;
    }
}

} // namespace
