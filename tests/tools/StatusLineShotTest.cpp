// The product's status line, switched on in the settings and driven by `delmaro-tool shot` on a real
// instance: the hint of the view
// under the pointer shows in a strip along the window's bottom edge, nothing shows over a view
// without a hint, and the strip moves to the top edge when the pointer enters it (and back on the next
// entry), so that it never hides what the user points at.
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

} // namespace
