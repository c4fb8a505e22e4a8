// The bottom bar's knobs drawn by `delmaro-tool shot` from the product's description with two
// changes that the shipped parameters cannot show yet: the gain knob edits a per-group stand-in
// parameter whose active groups are "Left" and "Right" (every shipped parameter has one value for
// all groups, so Alt shows nothing on them), and the bandwidth column is disabled. An Alt drag on the
// gain knob floats its multi-change display over it, listing both groups with the dragged value; a
// plain drag shows none. Reference images at 1x and 2x: the bar at rest (with the disabled knob)
// and during the Alt drag.
#include "Other/CLinearBitmap.h"
#include "support/ReferenceImage.h"
#include "support/ShotPicture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Shot = tal::test::ShotPicture;
using tal::test::takeShot;

// Replaces the first occurrence of from after the text at in s; false when either is missing.
bool replaceAfter(std::string& s, const std::string& at, const std::string& from, const std::string& to) {
    const std::size_t start = s.find(at);
    const std::size_t found = start == std::string::npos ? start : s.find(from, start);
    if (found == std::string::npos)
        return false;
    s.replace(found, from.size(), to);
    return true;
}

std::string variant(const tal::test::TempFolder& folder) {
    std::ifstream in(std::string(TAL_SHOT_FIXTURES) + "/../../Gfx/UserInterface.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const std::string gain = "<ui:view _name=\"gain\" placement=\"left\" width=\"118\"";
    const std::string bw = "<ui:view _name=\"bw\" placement=\"left\" width=\"118\"";
    EXPECT_TRUE(replaceAfter(s, gain,
                             "<ui:ui-param _name=\"ui-param\" bridge=\"ui.eq-gain-bridge\" element=\"{*/^ element}\" "
                             "group-selector=\"ui.groupsel\"/>",
                             "<ui:ui-param _name=\"ui-param\" is-simple-attr=\"true\" shared-attribute-value=\"0.5\"/>"));
    // The knob's own list of active groups (the channel groups with channels) becomes a fixed
    // two-group list, so the stereo shot has two groups to edit.
    const std::size_t gainAt = s.find(gain);
    const std::size_t listAt = gainAt == std::string::npos ? gainAt : s.find("<ui:value-list _name=\"active-audio-groups\"", gainAt);
    const std::size_t listEnd = listAt == std::string::npos ? listAt : s.find("/>", listAt);
    if (listEnd == std::string::npos) {
        ADD_FAILURE() << "the gain knob's active-groups list is missing";
        return {};
    }
    s.replace(listAt, listEnd + 2 - listAt, "<ui:value-list-manual _name=\"active-audio-groups\"/>");
    EXPECT_TRUE(replaceAfter(s, gain, "<ui:value-list-manual _name=\"active-audio-groups\"/>",
                             "<ui:value-list-manual _name=\"active-audio-groups\" is-add-manual-items=\"true\">"
                             "<ui:textview-p content=\"Left;1\"/><ui:textview-p content=\"Right;2\"/></ui:value-list-manual>"));
    EXPECT_TRUE(replaceAfter(s, bw, bw, bw + " is-disabled=\"true\""));
    const std::string path = folder.file("variant.xml");
    std::ofstream(path) << s;
    return path;
}

TEST(KnobMultiChangeShot, AnAltDragShowsTheGroupsOverTheKnob) {
    tal::test::TempFolder folder;
    const std::string description = " --description '" + variant(folder) + "'";
    // The gain knob's centre is at (268, 455) points; the display floats above it.
    const std::vector<std::string> rest = {"move 600 470", "wait 0.3"};
    const auto drag = [](const char* mods) {
        return std::vector<std::string>{"move 268 455", "wait 0.3", std::string("press L 268 455 ") + mods,
                                        "move 268 445", "wait 0.1", "move 268 435", "wait 0.5"};
    };
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const std::string options = (scale == 1.0 ? std::string() : std::string("--scale 2")) + description;
        Shot atRest, plain, alt;
        ASSERT_TRUE(takeShot(options, rest, atRest));
        ASSERT_TRUE(takeShot(options, drag(""), plain));
        ASSERT_TRUE(takeShot(options, drag("alt"), alt));
        // Above the knob (points 200 .. 340 across, 380 .. 418 down) the Alt drag draws the display.
        int altChanged = 0;
        for (int y = int(380 * scale); y < int(418 * scale); ++y)
            for (int x = int(200 * scale); x < int(340 * scale); ++x)
                altChanged += !plain.sameAt(alt, x, y);
        EXPECT_GT(altChanged, 300 * scale * scale);
        const std::string suffix = scale == 1.0 ? "-1x" : "-2x";
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(atRest.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, "knobs/bar-rest" + suffix, 2, 0));
        ASSERT_TRUE(alt.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, "knobs/bar-multichange" + suffix, 2, 0));
    }
}

} // namespace
