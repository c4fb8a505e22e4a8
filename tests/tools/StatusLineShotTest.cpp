// The product's status line, driven by `delmaro-tool shot` on a real instance: the hint of the view
// under the pointer shows in a strip along the window's bottom edge, nothing shows where there is
// no hint, and the strip moves to the top edge when the pointer enters it (and back on the next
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
        {"no hint", {"move 40 17", "wait 0.5"}, "", "bottom"},
        {"undo", {"move 597 17", "wait 0.5"}, undoHint, "bottom"},
        // From Undo straight down onto the strip at the bottom edge: it jumps to the top.
        {"enter the strip", {"move 597 17", "wait 0.5", "move 300 496", "wait 0.5"}, nullptr, "top"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        tal::test::ShotPicture shot;
        ASSERT_TRUE(tal::test::takeShot("--get " + kTitle + " --get " + kPlacement, r.steps, shot));
        if (r.title != nullptr)
            EXPECT_EQ(shot.values[kTitle], r.title);
        EXPECT_EQ(shot.values[kPlacement], r.placement);
    }
}

} // namespace
