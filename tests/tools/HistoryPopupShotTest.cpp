// The undo history in the product, driven by `delmaro-tool shot` as a user does: after a change of
// the bandwidth knob a right click on Undo lists "Undo history start" and the change with the
// change marked, and a click on the first entry goes back to the start.
#include "support/ShotPicture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HistoryPopupShot, ARightClickOnUndoListsTheChangesAndAStepGoesBackToIt) {
    const std::string position = "top-bar.history.button-select:selected-item";
    struct Row { bool choose; const char* position; };
    for (const Row& r : {Row{false, "1"}, Row{true, "0"}}) {
        SCOPED_TRACE(r.choose);
        std::vector<std::string> steps = {"drag 360 455 360 430", "wait 0.3", "click R 597 17", "wait 0.3"};
        if (r.choose)
            steps.insert(steps.end(), {"click L 590 43", "wait 0.5"});
        tal::test::ShotPicture shot;
        ASSERT_TRUE(tal::test::takeShot("--get " + position, steps, shot));
        ASSERT_EQ(shot.values.count(position), 1u);
        EXPECT_EQ(shot.values[position], r.position);
    }
}

} // namespace
