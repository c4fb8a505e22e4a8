// The hover block and the cursor readouts in the product's main window, driven by `delmaro-tool
// shot` on a real instance: a click on a band makes its panel peek above the display's bottom edge,
// the pointer on the panel slides it up, its close button sends it down; it names the band and its
// values, keeps to the side away from the band, and while the pointer is on the band the readout
// row and the crosshair show the band's frequency, note and gain; its band colour is a one-point
// outline. Reference images at 1x and 2x.
// The closed TYPE drop-down's longest caption keeps clear of its arrow, the output knob's labels of
// the GROUP box, and the band controls of the GROUP column, at every scale.
#include "Other/CLinearBitmap.h"
#include "support/ReferenceImage.h"
#include "support/ProductDisplay.h"
#include "support/ShotPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Shot = tal::test::ShotPicture;
using tal::test::takeShot;

using namespace tal::test::display;

using tal::test::numbersOf;

const std::string kBlock = "display.hover-layer.layer-editable";
const std::string kBand = " --set Type1=Peaking --set Gain1=6 --set Freq1=1000 --set BW1=1";

// The options that read the block's state, its rectangle and the display's, and the readouts.
std::string gets() {
    std::string out;
    for (const std::string& name :
         {kBlock + ":is-hidden", kBlock + ":is-hoverblock-up", kBlock + ":@box", std::string("display.control-surface:@box"),
          std::string("ruler-freq.label-area:@box"), kBlock + ".controls.header.type:title",
          kBlock + ".controls.header.number:title",
          std::string("display.readouts.row:is-hidden"), std::string("display.readouts.row.x:title"),
          std::string("display.readouts.row.note:title"), std::string("display.readouts.row.detune:title"),
          std::string("display.readouts.row.y:title")})
        out += " --get '" + name + "'";
    return out;
}

// Tests of several runs of the tool at each scale run as one test a scale: at 1x and 2x, and at
// every scale the settings offer.
class HoverBlockAtScale : public ::testing::TestWithParam<double> {};
class HoverBlockAtEveryScale : public ::testing::TestWithParam<double> {};

// A click on the band makes it current: the block peeks, its top 10 points above the display's
// bottom edge, on the side away from the band, above the frequency ruler's labels below the display;
// up, it lies above them too. Nothing current: hidden.
TEST_P(HoverBlockAtScale, ACurrentBandMakesItPeekAndThePointerSlidesItUp) {
    const double scale = GetParam();
    const std::string options = kBand + " --scale " + std::to_string(scale) + gets();
    const std::string band = point(columnOf(1000.0), rowOf(6.0));
    Shot none, peeking, up, closed;
    ASSERT_TRUE(takeShot(kBand + " --scale " + std::to_string(scale) + " --get '" + kBlock + ":is-hidden'",
                         {"move " + band, "wait 0.3"}, none));
    EXPECT_EQ(none.values[kBlock + ":is-hidden"], "true");
    ASSERT_TRUE(takeShot(options, {"click L " + band, "move 400 300", "wait 0.3"}, peeking));
    EXPECT_EQ(peeking.values[kBlock + ":is-hidden"], "false");
    EXPECT_EQ(peeking.values[kBlock + ":is-hoverblock-up"], "0");
    const std::vector<double> surface = numbersOf(peeking.values["display.control-surface:@box"]);
    const std::vector<double> block = numbersOf(peeking.values[kBlock + ":@box"]);
    ASSERT_EQ(surface.size(), 4u);
    ASSERT_EQ(block.size(), 4u);
    EXPECT_DOUBLE_EQ(block[1], surface[3] - 10.0 * scale);
    // At its left or its right margin, whichever keeps it 25 pixels clear of the band.
    const double bandX = columnOf(1000.0) * scale;
    EXPECT_TRUE(block[0] == surface[0] + 50.0 * scale || block[2] == surface[2] - 80.0 * scale) << block[0];
    EXPECT_TRUE(bandX < block[0] - 25.0 || bandX > block[2] + 25.0) << bandX;
    // The frequency ruler's labels stand below the display, where the block (which shows only
    // over the display) never covers them.
    const std::vector<double> labels = numbersOf(peeking.values["ruler-freq.label-area:@box"]);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_GE(labels[1], surface[3]);
    EXPECT_GT(labels[2] - labels[0], 400.0 * scale);   // the labels across the display are there
    // It names the band and its type.
    EXPECT_EQ(peeking.values[kBlock + ".controls.header.number:title"], "1");
    EXPECT_EQ(peeking.values[kBlock + ".controls.header.type:title"], "Peaking");
    // The pointer on its strip slides it up: fully up its bottom lies 23 points above the edge.
    const double stripY = surface[3] / scale - 5.0;
    const std::string strip = point((block[0] + block[2]) / 2.0 / scale, stripY);
    ASSERT_TRUE(takeShot(options, {"click L " + band, "move 400 300", "wait 0.3", "move " + strip, "wait 1.0"}, up));
    EXPECT_EQ(up.values[kBlock + ":is-hoverblock-up"], "1");
    const std::vector<double> raised = numbersOf(up.values[kBlock + ":@box"]);
    ASSERT_EQ(raised.size(), 4u);
    EXPECT_DOUBLE_EQ(raised[3], surface[3] - 23.0 * scale);
    // ... and above them.
    EXPECT_LE(raised[3], labels[1]);
    // Its close button (top right, inside the panel's margins) sends it down to peeking again.
    const std::string close = point(raised[2] / scale - 10.0 - 8.0, raised[1] / scale + 5.0 + 9.0);
    ASSERT_TRUE(takeShot(options, {"click L " + band, "move 400 300", "wait 0.3", "move " + strip, "wait 1.0", "click L " + close, "wait 0.3"},
                         closed));
    EXPECT_EQ(closed.values[kBlock + ":is-hoverblock-up"], "0");
    EXPECT_EQ(numbersOf(closed.values[kBlock + ":@box"]), block);
}

INSTANTIATE_TEST_SUITE_P(Scales, HoverBlockAtScale, ::testing::Values(1.0, 2.0), tal::test::scaleParamName);

// The block's band colour is a one-point outline: across its left edge (fully up) and down through
// its peeking strip (left of the double arrow) at most one and a half points of pixels are in a
// saturated colour, at 1x and 2x.
TEST(HoverBlockShot, ItsBandColourIsAOnePointOutline) {
    const auto saturated = [](const std::uint8_t* p) {
        return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60;
    };
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const std::string options = kBand + " --scale " + std::to_string(scale) + gets();
        const std::string band = point(columnOf(1000.0), rowOf(6.0));
        Shot peeking, up;
        ASSERT_TRUE(takeShot(options, {"click L " + band, "move 400 300", "wait 0.3"}, peeking));
        const std::vector<double> block = numbersOf(peeking.values[kBlock + ":@box"]);
        const std::vector<double> surface = numbersOf(peeking.values["display.control-surface:@box"]);
        ASSERT_EQ(block.size(), 4u);
        ASSERT_EQ(surface.size(), 4u);
        const int x = int(block[0] + 30 * scale);
        int down = 0;
        for (int y = int(block[1]) - 2; y < int(surface[3]); ++y)
            down += saturated(peeking.at(x, y)) ? 1 : 0;
        EXPECT_GE(down, 1);
        EXPECT_LE(down, int(1.5 * scale));
        const std::string strip = point((block[0] + block[2]) / 2.0 / scale, surface[3] / scale - 5.0);
        ASSERT_TRUE(takeShot(options, {"click L " + band, "move 400 300", "wait 0.3", "move " + strip, "wait 1.0"}, up));
        const std::vector<double> raised = numbersOf(up.values[kBlock + ":@box"]);
        ASSERT_EQ(raised.size(), 4u);
        const int y = int((raised[1] + raised[3]) / 2);
        int across = 0;
        for (int x = int(raised[0]) - 2; x < int(raised[0] + 8 * scale); ++x)
            across += saturated(up.at(x, y)) ? 1 : 0;
        EXPECT_GE(across, 1);
        EXPECT_LE(across, int(1.5 * scale));
    }
}

// The pointer comes to rest where the block is about to peek (the move lands in the frame after the
// click, before the block shows): without a further move the block takes the pointer as on it and
// slides up all the way by itself, on the editor's render ticks.
TEST(HoverBlockShot, ABlockThatPeeksUpUnderAPointerAtRestSlidesUpByItself) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const std::string options = kBand + " --scale " + std::to_string(scale) + gets();
        const std::string band = point(columnOf(1000.0), rowOf(6.0));
        Shot peeking, rested;
        ASSERT_TRUE(takeShot(options, {"click L " + band, "move 400 300", "wait 0.3"}, peeking));
        const std::vector<double> surface = numbersOf(peeking.values["display.control-surface:@box"]);
        const std::vector<double> block = numbersOf(peeking.values[kBlock + ":@box"]);
        ASSERT_EQ(surface.size(), 4u);
        ASSERT_EQ(block.size(), 4u);
        ASSERT_EQ(peeking.values[kBlock + ":is-hoverblock-up"], "0");
        const std::string strip = point((block[0] + block[2]) / 2.0 / scale, surface[3] / scale - 5.0);
        ASSERT_TRUE(takeShot(options, {"click L " + band, "move " + strip, "wait 1.0"}, rested));
        EXPECT_EQ(rested.values[kBlock + ":is-hoverblock-up"], "1");
        const std::vector<double> raised = numbersOf(rested.values[kBlock + ":@box"]);
        ASSERT_EQ(raised.size(), 4u);
        EXPECT_DOUBLE_EQ(raised[0], block[0]);
        EXPECT_DOUBLE_EQ(raised[3], surface[3] - 23.0 * scale);
    }
}

// With the block up, the pointer back on the band: the readout row names the band's frequency,
// note (1 kHz is B5, 21 cents sharp) and gain, the crosshair crosses at the band, the block stays
// up. Reference images at 1x and 2x.
TEST(HoverBlockShot, TheReadoutsAndTheBlockUpOverAHoveredBandMatchTheirReferences) {
    for (const auto& [scale, name] : {std::pair{1.0, "hover-block-1x"}, std::pair{2.0, "hover-block-2x"}}) {
        SCOPED_TRACE(name);
        const std::string options = kBand + " --scale " + std::to_string(scale) + gets();
        const std::string band = point(columnOf(1000.0), rowOf(6.0));
        Shot peeking;
        ASSERT_TRUE(takeShot(options, {"click L " + band, "move 400 300", "wait 0.3"}, peeking));
        const std::vector<double> block = numbersOf(peeking.values[kBlock + ":@box"]);
        ASSERT_EQ(block.size(), 4u);
        const std::string strip = point((block[0] + block[2]) / 2.0 / scale, block[1] / scale + 5.0);
        Shot shot;
        ASSERT_TRUE(takeShot(options,
                             {"click L " + band, "move 400 300", "wait 0.3", "move " + strip, "wait 1.0", "move " + band,
                              "wait 0.2",
                              "move " + point(columnOf(1000.0), rowOf(6.0) + 1.0), "wait 0.5"},
                             shot));
        EXPECT_EQ(shot.values[kBlock + ":is-hoverblock-up"], "1");
        EXPECT_EQ(shot.values["display.readouts.row:is-hidden"], "0");
        EXPECT_EQ(shot.values["display.readouts.row.x:title"], "1.00k");
        EXPECT_EQ(shot.values["display.readouts.row.note:title"], "B5");
        EXPECT_EQ(shot.values["display.readouts.row.detune:title"], "21");
        EXPECT_EQ(shot.values["display.readouts.row.y:title"], "6.0");
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(shot.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, name, 2, 0));
    }
}

// The closed TYPE drop-down shows the band's type between a margin at its left edge and its arrow:
// the text of the longest type names starts inside the button, lies within its caption (nothing
// clipped) and ends left of the arrow glyph, at every window scale the settings offer.
TEST_P(HoverBlockAtEveryScale, TheTypeCaptionLiesBetweenTheButtonsEdgeAndItsArrow) {
    const std::string button = "bottom-bar.band-controls.type.value.object0.button";
    const double scale = GetParam();
    for (const char* type : {"Lo-pass 48", "Hi-pass 48", "Lo-shelf", "Bandpass"}) {
        SCOPED_TRACE(type);
        Shot shot;
        ASSERT_TRUE(takeShot(std::string(" --set 'Type1=") + type + "' --scale " + std::to_string(scale) +
                                 " --get '" + button + ".caption:@text' --get '" + button +
                                 ".caption:@box' --get '" + button + ".arrow:@text' --get '" + button +
                                 ":@box' --get '" + button + ".caption:title'",
                             {}, shot));
        EXPECT_EQ(shot.values[button + ".caption:title"], type);
        const std::vector<double> text = numbersOf(shot.values[button + ".caption:@text"]);
        const std::vector<double> caption = numbersOf(shot.values[button + ".caption:@box"]);
        const std::vector<double> arrow = numbersOf(shot.values[button + ".arrow:@text"]);
        const std::vector<double> box = numbersOf(shot.values[button + ":@box"]);
        ASSERT_EQ(text.size(), 2u);
        ASSERT_EQ(caption.size(), 4u);
        ASSERT_EQ(arrow.size(), 2u);
        ASSERT_EQ(box.size(), 4u);
        EXPECT_GE(text[0], box[0] + 3.0 * scale) << "button from " << box[0] << ", text from " << text[0];
        EXPECT_LE(text[1], caption[2]) << "caption to " << caption[2] << ", text to " << text[1];
        EXPECT_LT(text[1] + 2.0 * scale, arrow[0]) << "text " << text[0] << ".." << text[1] << ", arrow " << arrow[0];
    }
}

// The output knob's labels, shown while the pointer is on the knob, keep clear of the GROUP box
// left of them, and at the smallest window the band controls keep clear of the GROUP and RANGE
// column, at every window scale the settings offer.
TEST_P(HoverBlockAtEveryScale, TheOutputKnobsLabelsAndTheBandControlsKeepClearOfTheGroupColumn) {
    const std::string group = "bottom-bar.master-controls.range.group.object0.button";
    const std::string labels = "bottom-bar.master-controls.output.knob.knob-labels.label";
    const std::string bw = "bottom-bar.band-controls.bw.text.value";
    const std::string range = "bottom-bar.master-controls.range.name";
    const double scale = GetParam();
    for (const char* size : {"790x500", "658x230"}) {
        SCOPED_TRACE(size);
        // The knob's centre: 34 points left of the output's text, 37 below the bottom bar's top.
        const int width = std::stoi(size), height = std::stoi(std::string(size).substr(4));
        std::string options = std::string(" --size ") + size + " --scale " + std::to_string(scale) + " --get '" +
                              group + ":@box' --get '" + bw + ":@box' --get '" + range + ":@text'";
        for (int i = 0; i < 7; ++i)
            options += " --get '" + labels + (i == 0 ? std::string() : "#" + std::to_string(i)) + ":@text'";
        Shot shot;
        ASSERT_TRUE(takeShot(options, {"move " + std::to_string(width - 8 - 118 + 34) + " " + std::to_string(height - 43),
                                       "wait 0.6"},
                             shot));
        const std::vector<double> box = numbersOf(shot.values[group + ":@box"]);
        ASSERT_EQ(box.size(), 4u);
        double left = 1e9;
        for (int i = 0; i < 7; ++i) {
            const std::vector<double> label =
                numbersOf(shot.values[labels + (i == 0 ? std::string() : "#" + std::to_string(i)) + ":@text"]);
            ASSERT_EQ(label.size(), 2u) << "label " << i;
            left = std::min(left, label[0]);
        }
        EXPECT_GE(left, box[2] + 3.0 * scale) << "GROUP box to " << box[2] << ", labels from " << left;
        const std::vector<double> readout = numbersOf(shot.values[bw + ":@box"]);
        const std::vector<double> caption = numbersOf(shot.values[range + ":@text"]);
        ASSERT_EQ(readout.size(), 4u);
        ASSERT_EQ(caption.size(), 2u);
        EXPECT_LE(readout[2] + 2.0 * scale, std::min(caption[0], box[0]))
            << "BW readout to " << readout[2] << ", RANGE from " << caption[0] << ", GROUP box from " << box[0];
    }
}

// Every window scale the settings offer.
INSTANTIATE_TEST_SUITE_P(Scales, HoverBlockAtEveryScale, ::testing::Values(0.8, 1.0, 1.25, 1.5, 1.75, 2.0),
                         tal::test::scaleParamName);

} // namespace
