// A/B compare in the product, driven by `delmaro-tool shot` as a user does: a click on either
// letter of the A/B button switches sides, an edit made on B stays on B, and switching back shows
// A's values again.
#include "support/ShotPicture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The letters "A" and "B" sit on the two halves of the button; both halves are the button.
constexpr const char* kClickOnA = "click L 466 17";
constexpr const char* kClickOnB = "click L 494 17";

TEST(ABCompareShot, AClickOnEitherLetterSwitchesSidesAndAnEditOnBStaysOnB) {
    struct Row {
        const char* where;
        std::vector<std::string> after;  // steps after B got its edit
        const char* side;                // colour of the "B" letter: "Selection" while B is shown
        bool showsA;                     // A's gain of 6 dB is back
    };
    for (const char* first : {kClickOnA, kClickOnB}) {
        for (const Row& r : {Row{"on B", {}, "Selection", false},
                             Row{"back on A", {kClickOnA, "wait 0.5"}, "ButtonAB", true},
                             Row{"on B again", {kClickOnB, "wait 0.5", kClickOnB, "wait 0.5"}, "Selection", false}}) {
            SCOPED_TRACE(std::string(first) + ", " + r.where);
            // Switch to B, then lower band 1's gain with its knob.
            std::vector<std::string> steps = {first, "wait 0.5", "drag 245 456 245 500", "wait 0.5"};
            steps.insert(steps.end(), r.after.begin(), r.after.end());
            tal::test::ShotPicture shot;
            ASSERT_TRUE(tal::test::takeShot(
                "--set Type1=Peaking --set Gain1=6 --get Gain1 --get top-bar.ab.labels.b:color", steps, shot));
            EXPECT_EQ(shot.values["top-bar.ab.labels.b:color"], r.side);
            EXPECT_EQ(shot.values["Gain1"] == "6.0", r.showsA) << shot.values["Gain1"];
        }
    }
}

} // namespace
