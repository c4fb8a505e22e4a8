// The bottom bar's knobs drawn by `delmaro-tool shot`. On a real stereo instance whose right channel
// is routed into group 2 the output gain has one value per group: an Alt drag on its knob floats the
// multi-change display above it, naming both groups with their gains in decibels, and the display
// fades out at the release; a plain drag shows none. The product never disables a bottom-bar knob,
// so the disabled look comes from the description with the bandwidth column disabled. Reference
// images at 1x and 2x: the bar at rest (with the disabled knob) and the output knob's Alt drag.
#include "Other/CLinearBitmap.h"
#include "support/ProductDescriptionVariant.h"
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

constexpr const char* kOutGain = "plugin.modMain.modOutGain.gain";

// The right channel in group 2, the output gain at -3 dB in group 1 and +2 dB in group 2.
std::string twoGroups() {
    return std::string("--set plugin.modMain.io-params.grouping:1=1 --set ") + kOutGain + "@0=-3 --set " + kOutGain +
           "@1=2 --get " + kOutGain + "@0 --get " + kOutGain + "@1";
}

// The product's description with the bandwidth column disabled.
std::string disabledBandwidth(const tal::test::TempFolder& folder) {
    const std::string bw = "<ui:view _name=\"bw\" placement=\"left\" width=\"118\"";
    return tal::test::productDescriptionVariant(folder, {{bw, bw + " is-disabled=\"true\""}});
}

std::string scaleOption(double scale) { return scale == 1.0 ? std::string() : std::string(" --scale 2"); }

// Pixels of the points box [left, right) x [top, bottom) that differ between two shots.
int changedIn(const Shot& a, const Shot& b, double scale, int left, int top, int right, int bottom) {
    int changed = 0;
    for (int y = int(top * scale); y < int(bottom * scale); ++y)
        for (int x = int(left * scale); x < int(right * scale); ++x)
            changed += !a.sameAt(b, x, y);
    return changed;
}

TEST(KnobMultiChangeShot, TheBarAtRestWithADisabledKnobMatchesItsReferenceImages) {
    tal::test::TempFolder folder;
    const std::string description = " --description '" + disabledBandwidth(folder) + "'";
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        Shot atRest;
        ASSERT_TRUE(takeShot(scaleOption(scale) + description, {"move 600 470", "wait 0.3"}, atRest));
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(atRest.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, std::string("knobs/bar-rest") + (scale == 1.0 ? "-1x" : "-2x"), 2, 0));
    }
}

// The output knob's centre is at (697, 455) points; the display floats above its labels, inside
// the box 640 .. 760 across and 350 .. 400 down. During an Alt drag the box differs from a plain
// drag's; after the release it is the plain drag's again, while both groups kept their 5 dB apart.
TEST(KnobMultiChangeShot, AnAltDragOfTheOutputShowsEveryGroupUntilTheRelease) {
    const auto drag = [](const std::string& during, const char* mods) {
        return std::vector<std::string>{"move 697 455", "wait 0.3", std::string("press L 697 455 ") + mods,
                                        "move 697 445", "wait 0.1", "move 697 435", "wait 0.5",
                                        "shot " + during, "release L 697 435", "wait 0.5"};
    };
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        tal::test::TempFolder folder;
        const std::string plainPath = folder.file("plain.png"), altPath = folder.file("alt.png");
        Shot plainAfter, altAfter, plainDuring, altDuring;
        ASSERT_TRUE(takeShot(twoGroups() + scaleOption(scale), drag(plainPath, ""), plainAfter));
        ASSERT_TRUE(takeShot(twoGroups() + scaleOption(scale), drag(altPath, "alt"), altAfter));
        ASSERT_TRUE(plainDuring.read(plainPath));
        ASSERT_TRUE(altDuring.read(altPath));
        EXPECT_GT(changedIn(plainDuring, altDuring, scale, 640, 350, 760, 400), 300 * scale * scale);
        EXPECT_EQ(changedIn(plainAfter, altAfter, scale, 640, 350, 760, 400), 0);
        const double g0 = std::atof(altAfter.values[std::string(kOutGain) + "@0"].c_str());
        const double g1 = std::atof(altAfter.values[std::string(kOutGain) + "@1"].c_str());
        EXPECT_GT(g0, -3.0 + 0.5);
        EXPECT_NEAR(g1 - g0, 5.0, 0.06);
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(altDuring.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, std::string("knobs/output-multichange") + (scale == 1.0 ? "-1x" : "-2x"),
                                          2, 0));
    }
}

} // namespace
