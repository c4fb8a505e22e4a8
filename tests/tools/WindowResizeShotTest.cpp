// The main window's corner grip driven by `delmaro-tool shot` on a real instance: a drag on it
// resizes the window by the pointer's offset (kept between 658 x 230 and the window's maximum), at
// 1x and 2x, and the grip's strokes are drawn in the new bottom-right corner.
#include "support/ShotPicture.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using tal::test::ShotPicture;

// Runs the script (points of the window at 1x; the shot scales them) and reads the final picture.
::testing::AssertionResult shotAfterScript(const std::string& script, int scale, ShotPicture& shot) {
    tal::test::TempFolder folder;
    const std::string events = folder.file("events.txt");
    std::ofstream(events) << script;
    const tal::test::ToolRun run =
        tal::test::runTool(TAL_TOOL_PATH, "shot '" + folder.file("final.png") + "' --events '" + events + "'" +
                                              (scale == 1 ? std::string() : " --scale " + std::to_string(scale)));
    if (run.status != 0)
        return ::testing::AssertionFailure() << run.output;
    std::string error;
    if (!shot.read(folder.file("final.png"), error))
        return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

// A drag from inside the grip (the 12-point corner of the 790 x 500 window, inside its border) to
// (x, y), moving on the way, then a short wait so the window settles.
std::string dragGripTo(int x, int y) {
    return "press L 784 494\nmove " + std::to_string((784 + x) / 2) + " " + std::to_string((494 + y) / 2) +
           "\nwait 0.1\nmove " + std::to_string(x) + " " + std::to_string(y) + "\nwait 0.1\nrelease L " +
           std::to_string(x) + " " + std::to_string(y) + "\nwait 0.2\n";
}

TEST(WindowResizeShot, ADragOnTheGripResizesTheWindowWithinItsLimits) {
    struct Row {
        const char* what;
        std::string script;
        int width, height;   // the window afterwards, in points
    };
    const Row rows[] = {
        {"no drag", "wait 0.2\n", 790, 500},
        {"larger", dragGripTo(784 + 110, 494 + 70), 790 + 110, 500 + 70},
        {"narrower, taller", dragGripTo(784 - 90, 494 + 25), 790 - 90, 500 + 25},
        {"below the minimum", dragGripTo(100, 60), 658, 230},
        {"a press beside the grip drags nothing", "press L 700 494\nmove 900 560\nrelease L 900 560\nwait 0.2\n",
         790, 500},
    };
    for (int scale : {1, 2})
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(scale) + "x");
            ShotPicture shot;
            ASSERT_TRUE(shotAfterScript(r.script, scale, shot));
            EXPECT_EQ(shot.width, r.width * scale);
            EXPECT_EQ(shot.height, r.height * scale);
        }
}

TEST(WindowResizeShot, TheGripIsDrawnInTheNewCorner) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(std::to_string(scale) + "x");
        ShotPicture shot;
        ASSERT_TRUE(shotAfterScript(dragGripTo(784 + 50, 494 + 40), scale, shot));
        ASSERT_EQ(shot.width, 840 * scale);
        ASSERT_EQ(shot.height, 540 * scale);
        // Along the corner's diagonal the strokes differ from the panel beside them; the panel
        // inside the grip's square but away from the diagonals is the panel's own colour.
        const int right = (840 - 1) * scale - 1, bottom = (540 - 1) * scale - 1;
        const std::string panel = shot.colourAt(right - 10 * scale, bottom - 10 * scale);
        int strokePixels = 0;
        for (int i = 0; i < 12 * scale; ++i)
            for (int d = 0; d < 12 * scale; ++d)
                if (shot.colourAt(right - d, bottom - i) != panel)
                    ++strokePixels;
        EXPECT_GT(strokePixels, 12 * scale);
        EXPECT_EQ(shot.colourAt(right - 11 * scale, bottom - 11 * scale), panel);
    }
}

} // namespace
