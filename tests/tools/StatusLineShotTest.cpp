// The product's status line, switched on in the settings and driven by `delmaro-tool shot` on a real
// instance: the hint of the view
// under the pointer shows in a strip along the window's bottom edge, nothing shows over a view
// without a hint, and the strip moves to the top edge when the pointer enters it (and back on the next
// entry), so that it never hides what the user points at; while it is on, the window keeps a room
// for it, so that it hides none of the bars and the display at the bottom edge.
#include "support/ShotPicture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kTitle = "window-status:title";
const std::string kPlacement = "window-status.status-line:placement";

TEST(StatusLineShot, TheHintUnderThePointerShowsAndTheStripGetsOutOfTheWay) {
    struct Row {
        const char* what;
        std::vector<std::string> steps;
        const char* title;
        const char* placement;
    };
    const char* undoHint = "Undo the last change. [B]Right-click[/B] for the list of changes.";
    const Row rows[] = {
        {"undo", {"move 597 17", "wait 0.5"}, undoHint, "bottom"},
        {"then the title, which has no hint", {"move 597 17", "wait 0.5", "move 40 17", "wait 0.5"}, "", "bottom"},
        // From Undo straight down onto the strip at the bottom edge: it jumps to the top.
        {"enter the strip", {"move 597 17", "wait 0.5", "move 300 496", "wait 0.5"}, "", "top"},
        // Back up to Undo, under the strip at the top now: entering it again sends it back down.
        {"enter it again", {"move 597 17", "wait 0.5", "move 300 496", "wait 0.5", "move 300 480", "wait 0.3",
                            "move 597 17", "wait 0.5"}, undoHint, "bottom"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The settings switch the status line on; a second click on their button closes them.
        std::vector<std::string> steps = {"click L 767 17", "wait 0.3", "click L 540 333", "wait 0.3", "click L 767 17",
                                          "wait 0.3"};
        steps.insert(steps.end(), r.steps.begin(), r.steps.end());
        tal::test::ShotPicture shot;
        ASSERT_TRUE(tal::test::takeShot("--get " + kTitle + " --get " + kPlacement, steps, shot));
        EXPECT_EQ(shot.values[kTitle], r.title);
        EXPECT_EQ(shot.values[kPlacement], r.placement);
    }
}

// Off (as shipped) the editor shows no strip: the bottom rows are the same whether the pointer rests
// on a view with a hint or on one without.
TEST(StatusLineShot, OffAsShippedNothingShows) {
    tal::test::ShotPicture hint, none;
    ASSERT_TRUE(tal::test::takeShot("--get " + kTitle, {"move 597 17", "wait 0.5"}, hint));
    EXPECT_EQ(hint.values[kTitle], "Undo the last change. [B]Right-click[/B] for the list of changes.");
    ASSERT_TRUE(tal::test::takeShot("", {"move 40 17", "wait 0.5"}, none));
    ASSERT_EQ(hint.width, none.width);
    int differing = 0;
    for (int y = 478; y < 500; ++y)
        for (int x = 0; x < hint.width; ++x)
            differing += hint.sameAt(none, x, y) ? 0 : 1;
    EXPECT_EQ(differing, 0);
}

// Switched on, the strip at the bottom edge lies below the bottom bar and the display, and the
// RANGE value and the knobs lie wholly above it, at the default and the smallest window, at 1x and
// 2x.
TEST(StatusLineShot, OnItHidesNoneOfTheBarsAndTheDisplay) {
    struct Row {
        int width, height;   // points
        double scale;
    };
    for (const Row& r : {Row{790, 500, 1.0}, Row{790, 500, 2.0}, Row{658, 230, 1.0}}) {
        SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.scale));
        const std::string settings = "click L " + std::to_string(r.width - 23) + " 17";
        const std::vector<std::string> steps = {settings, "wait 0.3", "click L " + std::to_string(r.width - 250) + " 333",
                                                "wait 0.3", settings, "wait 0.3", "move 40 17", "wait 0.5"};
        std::string options = "--size " + std::to_string(r.width) + "x" + std::to_string(r.height) + " --scale " +
                              std::to_string(r.scale);
        const std::vector<std::string> views = {"window-status.status-line", "bottom-bar", "display",
                                                "bottom-bar.master-controls.range.value",
                                                "bottom-bar.band-controls.freq.knob", "bottom-bar.master-controls.output.knob"};
        for (const std::string& view : views)
            options += " --get " + view + ":@box";
        tal::test::ShotPicture shot;
        ASSERT_TRUE(tal::test::takeShot(options, steps, shot));
        const std::vector<double> strip = tal::test::numbersOf(shot.values["window-status.status-line:@box"]);
        ASSERT_EQ(strip.size(), 4u);
        EXPECT_GT(strip[3] - strip[1], 10.0 * r.scale) << "the strip shows";
        for (std::size_t i = 1; i < views.size(); ++i) {
            SCOPED_TRACE(views[i]);
            const std::vector<double> box = tal::test::numbersOf(shot.values[views[i] + ":@box"]);
            ASSERT_EQ(box.size(), 4u);
            EXPECT_LE(box[3], strip[1] + 0.5);
        }
    }
}

} // namespace
