// The colour editor of the product drawn by `delmaro-tool shot` on a real instance, opened the way a
// user opens it (an event script): "Colours..." in the settings popup opens it below the settings
// button; a colour chosen in its list (also after scrolling it) and a drag in its saturation/value
// field or on its opacity slider change that colour in the main window at once; Undo leaves a colour
// edit, and a factory preset or a program change leaves the chosen scheme. Reference images of the
// open editor at 1x and 2x.
#include "Other/CLinearBitmap.h"
#include "support/ReferenceImage.h"
#include "support/ShotPicture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>

namespace {

using tal::test::ShotPicture;

// Runs the script at the scale; the shots it names (NAME.png in folder) and the final picture
// ("final.png") are read back by the caller.
::testing::AssertionResult runEditorScript(const tal::test::TempFolder& folder, const std::string& script, int scale) {
    return tal::test::runShot(folder, folder.file("final.png"), script,
                              scale == 1 ? std::string() : "--scale " + std::to_string(scale));
}

// Points of the main window at 1x (the script scales them with the shot).
using tal::test::clickAt;
// The settings button at the top bar's right end, then "Colours..." in its popup.
const std::string kOpenEditor = clickAt(767, 17) + clickAt(670, 157);
// The field's top-left corner and the list's rows (row 0: the group title "Base colors").
constexpr int kFieldX = 479, kFieldY = 88, kListX = 330, kListTop = 89, kListRow = 18;
std::string chooseRow(int row) { return clickAt(kListX, kListTop + kListRow * row + kListRow / 2); }

TEST(ColorEditorShot, MatchesItsReferenceImagesAt1xAnd2x) {
    for (const auto& [scale, name] : {std::pair{1, "color-editor-1x"}, std::pair{2, "color-editor-2x"}}) {
        SCOPED_TRACE(name);
        tal::test::TempFolder folder;
        ASSERT_TRUE(runEditorScript(folder, kOpenEditor, scale));
        ShotPicture shot;
        std::string error;
        ASSERT_TRUE(shot.read(folder.file("final.png"), error)) << error;
        // The editor lies over the main window: the canvas keeps its size.
        ASSERT_EQ(shot.width, 790 * scale);
        ASSERT_EQ(shot.height, 500 * scale);
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(shot.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, name, 2, 0));
    }
}

// Choosing "Panel" (tone 1b1f25: hue 216 degrees) and dragging the field cursor to a corner, or past
// it (the cursor stays on the field), gives the panel that corner's colour at once: white at the top
// left, black along the bottom, the hue's pure colour at the top right. The main window's panels
// outside the editor show it on the next frames.
TEST(ColorEditorShot, ADragInTheFieldChangesTheChosenColourLive) {
    struct Case {
        int scale, x, y;   // where the drag ends, in points of the main window
        const char* panel;
    };
    for (const Case& c : {Case{1, kFieldX - 9, kFieldY - 20, "ffffff"}, Case{1, kFieldX + 120, kFieldY + 280, "000000"},
                          Case{1, kFieldX + 262, kFieldY - 6, "0066ff"}, Case{2, kFieldX + 262, kFieldY - 6, "0066ff"}}) {
        SCOPED_TRACE(std::to_string(c.scale) + "x to " + std::to_string(c.x) + " " + std::to_string(c.y));
        tal::test::TempFolder folder;
        const std::string script = kOpenEditor + chooseRow(2) + "shot " + folder.file("before.png") + "\n" + "drag " +
                                   std::to_string(kFieldX + 128) + " " + std::to_string(kFieldY + 128) + " " +
                                   std::to_string(c.x) + " " + std::to_string(c.y) + "\nwait 0.5\n";
        ASSERT_TRUE(runEditorScript(folder, script, c.scale));
        ShotPicture before, after;
        std::string error;
        ASSERT_TRUE(before.read(folder.file("before.png"), error)) << error;
        ASSERT_TRUE(after.read(folder.file("final.png"), error)) << error;
        ASSERT_EQ(before.width, after.width);
        // A point of the bottom bar's panel, left of the editor: the default tone before the drag.
        const int px = 300 * c.scale, py = 488 * c.scale;
        EXPECT_EQ(before.colourAt(px, py), "1b1f25");
        EXPECT_EQ(after.colourAt(px, py), c.panel);
    }
}

// A colour edit is no undo step (the colours are the user's, shared by every instance, not part of
// this instance's programs): after a gain drag and then a colour edit, Undo in the top bar takes
// back the gain drag and leaves the edited colour, and Redo brings the drag back.
TEST(ColorEditorShot, TheTopBarsUndoAndRedoLeaveAColourEdit) {
    struct Case {
        const char* steps;
        bool gainRestored;
    };
    const std::string undo = clickAt(597, 17), redo = clickAt(649, 17);
    for (const Case& c : {Case{"", false}, Case{"u", true}, Case{"ur", false}}) {
        SCOPED_TRACE(c.steps);
        tal::test::TempFolder folder;
        std::string script = "drag 245 456 245 400\nwait 0.3\n" + kOpenEditor + chooseRow(2) + "drag " +
                             std::to_string(kFieldX + 128) + " " + std::to_string(kFieldY + 128) + " " +
                             std::to_string(kFieldX - 9) + " " + std::to_string(kFieldY - 20) +
                             "\nwait 0.5\nkey escape\nwait 0.3\n" + clickAt(100, 300);
        for (const char* s = c.steps; *s != 0; ++s)
            script += *s == 'u' ? undo : redo;
        script += "wait 0.5\n";
        std::string output;
        ASSERT_TRUE(tal::test::runShot(folder, folder.file("final.png"), script,
                                       "--set Type1=Peaking --set Gain1=6 --set Freq1=200 --get Gain1", &output));
        ShotPicture after;
        after.takeValues(output);
        std::string error;
        ASSERT_TRUE(after.read(folder.file("final.png"), error)) << error;
        EXPECT_EQ(after.colourAt(300, 488), "ffffff");
        EXPECT_EQ(after.values["Gain1"] == "6.0", c.gainRestored) << after.values["Gain1"];
    }
}

// A scheme chosen in the scheme row stays when the user then picks a factory preset from the preset
// menu or steps to the next program: the panel keeps the scheme's colour while the band's type
// follows the preset.
TEST(ColorEditorShot, AChosenSchemeOutlastsAFactoryPresetAndAProgramChange) {
    struct Case {
        const char* what;
        std::string steps;
    };
    const Case cases[] = {{"Bass Boost from the factory presets", clickAt(250, 17) + clickAt(190, 59) + clickAt(420, 160)},
                          {"the next program", clickAt(372, 17)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tal::test::TempFolder folder;
        // The scheme row's list opens at the press; its second row is "Midnight".
        const std::string script = kOpenEditor + clickAt(530, 70) + clickAt(510, 111) + "shot " +
                                   folder.file("chosen.png") + "\nkey escape\nwait 0.3\n" + clickAt(100, 300) +
                                   c.steps + "wait 0.5\n";
        std::string output;
        ASSERT_TRUE(tal::test::runShot(folder, folder.file("final.png"), script, "--get Type1", &output));
        ShotPicture chosen, after;
        after.takeValues(output);
        std::string error;
        ASSERT_TRUE(chosen.read(folder.file("chosen.png"), error)) << error;
        ASSERT_TRUE(after.read(folder.file("final.png"), error)) << error;
        EXPECT_NE(chosen.colourAt(300, 488), "1b1f25");   // the scheme is not the default one
        EXPECT_EQ(after.colourAt(300, 488), chosen.colourAt(300, 488));
        EXPECT_NE(after.values["Type1"], "Off");   // the preset or program did arrive
    }
}

// The opacity slider below the field, dragged to the left, makes the chosen "Panel" partly
// transparent: the main window's panels, drawn over the window's black, turn darker in every channel.
TEST(ColorEditorShot, TheOpacitySliderChangesTheChosenColourLive) {
    tal::test::TempFolder folder;
    const std::string script = kOpenEditor + chooseRow(2) + "drag 761 417 620 417\nwait 0.5\n";
    ASSERT_TRUE(runEditorScript(folder, script, 1));
    ShotPicture after;
    std::string error;
    ASSERT_TRUE(after.read(folder.file("final.png"), error)) << error;
    const std::uint8_t* p = &after.rgb[std::size_t((488 * after.width + 300) * 3)];
    EXPECT_LT(int(p[0]), 0x1b) << after.colourAt(300, 488);
    EXPECT_LT(int(p[1]), 0x1f) << after.colourAt(300, 488);
    EXPECT_LT(int(p[2]), 0x25) << after.colourAt(300, 488);
}

// The list scrolls with the wheel; a click then chooses the row under the pointer. "Flat panels",
// the list's second last row, is a switch without a tone: the field and the hue strip vanish (the
// field's middle shows the editor's panel, as the empty space below it does) and "Enable" shows.
TEST(ColorEditorShot, ARowChosenAfterScrollingIsTheOneUnderThePointer) {
    tal::test::TempFolder folder;
    std::string script = kOpenEditor + "shot " + folder.file("before.png") + "\n";
    for (int i = 0; i < 40; ++i)
        script += "wheel " + std::to_string(kListX) + " 276 -1\n";
    script += "wait 0.3\n" + clickAt(kListX, 427);
    ASSERT_TRUE(runEditorScript(folder, script, 1));
    ShotPicture before, after;
    std::string error;
    ASSERT_TRUE(before.read(folder.file("before.png"), error)) << error;
    ASSERT_TRUE(after.read(folder.file("final.png"), error)) << error;
    const int x = kFieldX + 128, y = kFieldY + 128, below = kFieldY + 290;
    EXPECT_NE(before.colourAt(x, y), before.colourAt(x, below));
    EXPECT_EQ(after.colourAt(x, y), after.colourAt(x, below));
    // The switch is on (its brightness is above 0): the checkbox in the active button's colour,
    // brighter than the panel in its blue.
    const std::uint8_t* p = &after.rgb[std::size_t(((kFieldY + 355) * after.width + kFieldX + 8) * 3)];
    EXPECT_GT(int(p[2]), 150) << after.colourAt(kFieldX + 8, kFieldY + 355);
}

} // namespace
