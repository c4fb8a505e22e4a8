// The preset windows of the product drawn by `delmaro-tool shot` on a real instance, opened the way
// a user opens them (an event script): the preset lists below the top bar's selector with the
// factory presets beside them, and the preset manager below its "Manage" button, at 1x and 2x, as
// reference images.
#include "Other/CLinearBitmap.h"
#include "support/ReferenceImage.h"
#include "support/ShotPicture.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The picture the script ends on, as a bitmap; false on failure (with the reason in error).
bool shotAfter(const std::string& script, const std::string& options, tal::CLinearBitmap& bitmap, std::string& error) {
    tal::test::TempFolder folder;
    const std::string png = folder.file("shot.png");
    if (const ::testing::AssertionResult ran = tal::test::runShot(folder, png, script, options); !ran) {
        error = ran.message();
        return false;
    }
    return tal::test::readShotBitmap(png, bitmap, error);
}

// Two clicks at window positions in points (the tool scales them to the shot's pixels).
std::string twoClicks(int x1, int y1, int x2, int y2) {
    const auto click = [&](int x, int y) { return "click L " + std::to_string(x) + " " + std::to_string(y) + "\nwait 0.3\n"; };
    return click(x1, y1) + click(x2, y2);
}

// A click on the preset name opens the lists; a click on "Factory ROM" opens its presets beside it.
const std::string kPresetLists = twoClicks(230, 17, 200, 55);
// A click on "Manage" opens the manager; the factory bank is chosen in it.
const std::string kPresetManager = twoClicks(413, 17, 300, 99);

// Pixels that differ between two pictures of one size inside the rectangle (x, y, width, height).
int differingIn(tal::CLinearBitmap& a, tal::CLinearBitmap& b, int x0, int y0, int width, int height) {
    int n = 0;
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x)
            n += std::memcmp(a.pixel(x, y), b.pixel(x, y), 3) != 0;
    return n;
}

TEST(PresetWindowsShot, MatchesItsReferenceImagesAt1xAnd2x) {
    struct Row { std::string script; const char* options; int scale; const char* name; };
    for (const Row& r : {Row{kPresetLists, "", 1, "preset-lists-1x"}, Row{kPresetLists, "--scale 2", 2, "preset-lists-2x"},
                         Row{kPresetManager, "", 1, "preset-manager-1x"},
                         Row{kPresetManager, "--scale 2", 2, "preset-manager-2x"}}) {
        SCOPED_TRACE(r.name);
        tal::CLinearBitmap bitmap, plain;
        std::string error;
        ASSERT_TRUE(shotAfter(r.script, r.options, bitmap, error)) << error;
        ASSERT_TRUE(shotAfter("wait 0.6\n", r.options, plain, error)) << error;
        // The windows opened at every scale: below the top bar, from the selector's left edge to
        // right of the preset name, most pixels changed.
        const int s = r.scale;
        EXPECT_GT(differingIn(bitmap, plain, 140 * s, 40 * s, 200 * s, 40 * s), 200 * 40 * s * s / 4);
        EXPECT_TRUE(tal::matchesReference(bitmap, r.name, 2, 0));
    }
}

// The preset lists open like a menu: the pointer resting on "Session Bank" and then on "Factory
// ROM" opens each one's presets beside it (the second closing the first), and a click on a factory
// preset after the pointer rested on it activates it, at 1x and 2x (the script's positions are
// window points).
TEST(PresetWindowsShot, AListOpensBesideTheEntryThePointerRestsOnAndAClickThereActivatesAPreset) {
    const std::vector<std::string> steps = {"click L 230 17", "wait 0.3", "move 200 42", "wait 0.6", "move 200 59",
                                            "wait 0.6", "move 420 126", "wait 0.6", "click L 420 126", "wait 0.3"};
    for (const char* options : {"", "--scale 2"}) {
        SCOPED_TRACE(options);
        tal::test::ShotPicture shot;
        ASSERT_TRUE(tal::test::takeShot(std::string(options) + " --get plugin.modMain.preset-name", steps, shot));
        EXPECT_EQ(shot.values["plugin.modMain.preset-name"], "Air");
    }
}

// The preset manager's lists in window points, as the script positions are: the rows of both
// lists start at y 76 and are 15 points apart (the preset list's rows 0 to 13 at y 84, 99, ...);
// both lists end at y 296. A column near each list's right edge crosses the row marks and no text.
constexpr int kManagerBankColumn = 401, kManagerPresetColumn = 755, kManagerListTop = 76, kManagerListBottom = 296;
int presetRowY(int row) { return 84 + 15 * row; }

// Pixels of the column x (points) between the lists' top and bottom that have the colour of the
// pixel at (markX, markY) (points), in a picture at scale s.
int pixelsLike(const tal::test::ShotPicture& shot, int s, int x, int markX, int markY) {
    const std::uint8_t* mark = shot.at(markX * s, markY * s);
    int n = 0;
    for (int y = kManagerListTop * s; y < kManagerListBottom * s; ++y)
        n += std::memcmp(shot.at(x * s, y), mark, 3) == 0;
    return n;
}

// The preset list marks exactly one row, the one at y (points): the pixels of its column in the
// selection colour (that of the bank list's selected first row, "Session Bank") are as many as in
// the bank list's column, where one row is marked, and they include y.
::testing::AssertionResult marksOnlyTheRowAt(const tal::test::ShotPicture& shot, int s, int y) {
    const int rowPixels = pixelsLike(shot, s, kManagerBankColumn, kManagerBankColumn, presetRowY(0));
    const int marked = pixelsLike(shot, s, kManagerPresetColumn, kManagerBankColumn, presetRowY(0));
    if (rowPixels < 10 * s || marked != rowPixels)
        return ::testing::AssertionFailure() << marked << " pixels of the preset list marked, one row is " << rowPixels;
    if (std::memcmp(shot.at(kManagerPresetColumn * s, y * s), shot.at(kManagerBankColumn * s, presetRowY(0) * s), 3) != 0)
        return ::testing::AssertionFailure() << "the row at y " << y << " is not the marked one";
    return ::testing::AssertionSuccess();
}

// A preset is renamed in place as in a file list: a click selects its row, a second click on it
// opens the row's edit box half a second later; the typed name, taken with Return, replaces the
// row's text and reaches the host's program list (the renamed row is then activated with a double
// click, which makes the host's current program show the name). Only the renamed row is marked
// all the while, at 1x and 2x.
TEST(PresetWindowsShot, APresetRenamedInPlaceIsTheOnlyMarkedRow) {
    const int y = presetRowY(3);
    const std::string row = "470 " + std::to_string(y);
    const std::vector<std::string> rename = {"click L 414 17", "wait 0.5", "click L " + row, "wait 0.3",
                                             "click L " + row, "wait 0.7", "key a ctrl", "text MyTone",
                                             "key return", "wait 0.5"};
    for (const int s : {1, 2}) {
        SCOPED_TRACE(s);
        const std::string options = "--scale " + std::to_string(s) + " --get Program";
        tal::test::ShotPicture renamed, activated;
        ASSERT_TRUE(tal::test::takeShot(options, rename, renamed));
        EXPECT_TRUE(marksOnlyTheRowAt(renamed, s, y));
        EXPECT_EQ(renamed.values["Program"], "Default");
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(renamed.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, s == 1 ? "preset-manager-rename-1x" : "preset-manager-rename-2x", 2, 0));

        std::vector<std::string> steps = rename;
        steps.insert(steps.end(), {"click L " + row, "press L " + row + " double", "release L " + row, "wait 0.5"});
        ASSERT_TRUE(tal::test::takeShot(options, steps, activated));
        EXPECT_TRUE(marksOnlyTheRowAt(activated, s, y));
        EXPECT_EQ(activated.values["Program"], "MyTone");
    }
}

// A double click on a preset row activates that preset and marks only its row; keys typed after
// it edit nothing (the lists are not text fields). The first row is the current program and is
// selected when the manager opens, so the double click's first click would start renaming it: the
// second click cancels that. The fifth row is another program.
TEST(PresetWindowsShot, ADoubleClickOnAPresetRowActivatesItAndMarksOnlyThatRow) {
    struct Row { int row; const char* program; };
    for (const Row& r : {Row{0, "Default"}, Row{4, "Air"}}) {
        const std::string at = "470 " + std::to_string(presetRowY(r.row));
        for (const int s : {1, 2}) {
            SCOPED_TRACE(std::string(r.program) + " at " + std::to_string(s) + "x");
            tal::test::ShotPicture shot;
            ASSERT_TRUE(tal::test::takeShot("--scale " + std::to_string(s) + " --get Program",
                                            {"click L 414 17", "wait 0.5", "click L " + at, "press L " + at + " double",
                                             "release L " + at, "key a ctrl", "text MyTone", "key return", "wait 0.5"},
                                            shot));
            EXPECT_TRUE(marksOnlyTheRowAt(shot, s, presetRowY(r.row)));
            EXPECT_EQ(shot.values["Program"], r.program);
        }
    }
}

// The manager's window follows the pointer dragged on its title by the pointer's offset on the
// screen, at both scales (script positions are window points; the screen's are pixels of scale 1).
TEST(PresetWindowsShot, TheManagerMovesWithThePointerDraggedOnItsTitle) {
    const std::string window = "top-bar.preset-selector.manager.popup-1.window-renderer";
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        double position[2][2] = {};
        for (const bool drag : {false, true}) {
            tal::test::TempFolder folder;
            const std::string events = folder.file("events.txt");
            std::ofstream(events) << "click L 388 17\nwait 0.3\n" << (drag ? "drag 400 46 460 106\n" : "") << "wait 0.3\n";
            const tal::test::ToolRun run = tal::test::runTool(
                TAL_TOOL_PATH, "shot '" + folder.file("shot.png") + "' --events '" + events + "' --scale " +
                                   std::to_string(scale) + " --get " + window + ":actual-x --get " + window + ":actual-y");
            ASSERT_EQ(run.status, 0) << run.output;
            for (int axis = 0; axis < 2; ++axis) {
                const std::string key = window + (axis == 0 ? ":actual-x=" : ":actual-y=");
                const std::size_t at = run.output.find(key);
                ASSERT_NE(at, std::string::npos) << run.output;
                position[drag][axis] = std::stod(run.output.substr(at + key.size()));
            }
        }
        EXPECT_DOUBLE_EQ(position[1][0] - position[0][0], 60.0 * scale);
        EXPECT_DOUBLE_EQ(position[1][1] - position[0][1], 60.0 * scale);
    }
}

} // namespace
