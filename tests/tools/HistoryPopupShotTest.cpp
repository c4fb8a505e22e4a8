// The undo history in the product, driven by `delmaro-tool shot` as a user does: after a change of
// the bandwidth knob a right click on Undo lists "Undo history start" and the change with the
// change marked, and a click on the first entry goes back to the start; knob drags that end off
// their knob are steps too. Reference images of the open list at 1x and 2x.
#include "Other/CLinearBitmap.h"
#include "support/ReferenceImage.h"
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

// A gain drag that ends above the knob (over the display) and a bandwidth drag are two steps; going
// back to the history's start through the list, or with Undo twice, restores both values.
TEST(HistoryPopupShot, GoingBackToTheStartRestoresADragThatEndedOffTheKnob) {
    const std::vector<std::string> drags = {"drag 245 456 245 400", "wait 0.3", "drag 365 456 365 430", "wait 0.3"};
    struct Row {
        const char* how;
        std::vector<std::string> steps;
        bool restored;
    };
    for (const Row& r : {Row{"none", {}, false},
                         Row{"list", {"click R 597 17", "wait 0.3", "click L 590 43", "wait 0.5"}, true},
                         Row{"undo twice", {"click L 597 17", "wait 0.3", "click L 597 17", "wait 0.5"}, true}}) {
        SCOPED_TRACE(r.how);
        std::vector<std::string> steps = drags;
        steps.insert(steps.end(), r.steps.begin(), r.steps.end());
        tal::test::ShotPicture shot;
        ASSERT_TRUE(tal::test::takeShot("--set Type1=Peaking --set Gain1=6 --set Freq1=200 --get Gain1 --get BW1",
                                        steps, shot));
        EXPECT_EQ(shot.values["Gain1"] == "6.0", r.restored) << shot.values["Gain1"];
        EXPECT_EQ(shot.values["BW1"] == "1.00", r.restored) << shot.values["BW1"];
    }
}

// Two steps (the bandwidth, then the gain), the list open below Undo with the last one marked.
TEST(HistoryPopupShot, MatchesItsReferenceImagesAt1xAnd2x) {
    for (const auto& [scale, name] : {std::pair{1, "history-list-1x"}, std::pair{2, "history-list-2x"}}) {
        SCOPED_TRACE(name);
        tal::test::ShotPicture shot;
        ASSERT_TRUE(tal::test::takeShot("--scale " + std::to_string(scale),
                                        {"drag 365 456 365 430", "wait 0.3", "drag 245 456 245 440", "wait 0.3",
                                         "click R 597 17", "wait 0.3", "move 560 120", "wait 0.3"},
                                        shot));
        ASSERT_EQ(shot.width, 790 * scale);
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(shot.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, name, 2, 0));
    }
}

} // namespace
