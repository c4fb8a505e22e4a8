// The channel-group selector of the product's editor, driven through `delmaro-tool shot` on a real
// instance. The stereo instance puts both channels into group 1; routing the right channel into
// group 2 ("io-params.grouping") gives two groups with channels. The selector lists those groups,
// the controls of grouped parameters (the output gain) follow the chosen group, and an Alt drag of
// the output gain knob moves every group by the same decibels. Reference images at 1x and 2x of the
// editor on the second group.
#include "Other/CLinearBitmap.h"
#include "support/ReferenceImage.h"
#include "support/ShotPicture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Shot = tal::test::ShotPicture;
using tal::test::takeShot;

constexpr const char* kGain = "plugin.modMain.modOutGain.gain";
// The right channel in group 2, the output gain at -3 dB in group 1 and +2 dB in group 2.
const std::string kTwoGroups = std::string("--set plugin.modMain.io-params.grouping:1=1 --set ") + kGain +
                               "@0=-3 --set " + kGain + "@1=2 --get " + kGain + "@0 --get " + kGain +
                               "@1 --get plugin.modMain.groupsel";

// Points of the editor at 790 x 500: the group drop-down above the range readout (with two
// groups a click steps to the other one, as a drop-down of two choices does), the output gain
// knob's centre and its readout.
constexpr int kGroupX = 619, kGroupY = 449;
constexpr int kKnobX = 697, kKnobY = 455;
constexpr int kReadoutLeft = 733, kReadoutTop = 458, kReadoutRight = 781, kReadoutBottom = 476;

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

double valueOf(const Shot& shot, const std::string& name) {
    const auto found = shot.values.find(name);
    return found != shot.values.end() ? std::atof(found->second.c_str()) : 1e9;
}

bool sameRegion(const Shot& a, const Shot& b, int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (!a.sameAt(b, x, y))
                return false;
    return true;
}

// Choosing the second group makes it the editor's group: the output readout then shows
// group 2's +2 dB as a shot set to group 2 from the start does, not group 1's -3 dB.
TEST(GroupSelectorShot, ChoosingAGroupShowsItsValues) {
    Shot first, chosen, direct;
    ASSERT_TRUE(takeShot(kTwoGroups, {}, first));
    ASSERT_TRUE(takeShot(kTwoGroups,
                         {"click L " + at(kGroupX, kGroupY), "wait 0.3"},
                         chosen));
    // (An enumeration reads a number as its index: 1 is the second group, named "2".)
    ASSERT_TRUE(takeShot(kTwoGroups + " --set plugin.modMain.groupsel=1", {}, direct));
    EXPECT_EQ(direct.values["plugin.modMain.groupsel"], "2");
    EXPECT_EQ(first.values["plugin.modMain.groupsel"], "1");
    EXPECT_EQ(chosen.values["plugin.modMain.groupsel"], "2");
    EXPECT_TRUE(sameRegion(chosen, direct, kReadoutLeft, kReadoutTop, kReadoutRight, kReadoutBottom));
    EXPECT_FALSE(sameRegion(chosen, first, kReadoutLeft, kReadoutTop, kReadoutRight, kReadoutBottom));
    // Neither the choice nor the values change the audio.
    for (const Shot* shot : {&first, &chosen, &direct}) {
        EXPECT_NEAR(valueOf(*shot, std::string(kGain) + "@0"), -3.0, 1e-9);
        EXPECT_NEAR(valueOf(*shot, std::string(kGain) + "@1"), 2.0, 1e-9);
    }
}

// An Alt drag of the output gain knob moves both groups by the same decibels, each keeping its own
// offset; a plain drag moves the current group only. With the show-all-channels switch off the knob
// itself moves only the current group, yet its drag controller still follows the multi-change
// display's groups, so the Alt drag keeps moving both.
TEST(GroupSelectorShot, AnAltDragMovesEveryGroupByTheSameDifference) {
    struct Case {
        const char* mods;
        const char* options;
        bool allGroups;
    };
    Shot during[2];
    for (const Case& c : {Case{"", "", false}, Case{"alt", "", true},
                          Case{"alt", " --set plugin.modMain.show-all-channels=0", true}}) {
        SCOPED_TRACE(std::string(c.mods) + c.options);
        tal::test::TempFolder folder;
        const std::string mid = folder.file("during.png");
        const std::string mods = *c.mods != '\0' ? std::string(" ") + c.mods : std::string();
        Shot shot;
        ASSERT_TRUE(takeShot(kTwoGroups + c.options, {"press L " + at(kKnobX, kKnobY) + mods, "move " + at(kKnobX, kKnobY - 10),
                                          "move " + at(kKnobX, kKnobY - 20), "wait 0.4", "shot " + mid,
                                          "release L " + at(kKnobX, kKnobY - 20), "wait 0.3"},
                             shot));
        ASSERT_TRUE(during[c.allGroups ? 1 : 0].read(mid));
        const double g0 = valueOf(shot, std::string(kGain) + "@0"), g1 = valueOf(shot, std::string(kGain) + "@1");
        EXPECT_GT(g0, -3.0 + 0.5);   // raised by the drag
        if (c.allGroups)
            EXPECT_NEAR(g1 - g0, 5.0, 0.06);
        else
            EXPECT_NEAR(g1, 2.0, 1e-9);
    }
    // Both drags show the knob with its labels; the values above are what differs.
    EXPECT_EQ(during[0].width, during[1].width);
}

// The selector on the second group, the output readout showing that group's gain, at 1x and 2x.
TEST(GroupSelectorShot, TheSecondGroupChosenMatchesItsReferenceImages) {
    for (const auto& [scale, name] : {std::pair{1.0, "group-selector-1x"}, std::pair{2.0, "group-selector-2x"}}) {
        SCOPED_TRACE(name);
        Shot shot;
        ASSERT_TRUE(takeShot(kTwoGroups + (scale == 1.0 ? "" : " --scale 2"),
                             {"click L " + at(kGroupX, kGroupY), "wait 0.4"}, shot));
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(shot.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, name, 2, 0));
    }
}

} // namespace
