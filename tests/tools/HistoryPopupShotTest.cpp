// The undo history in the product, driven by `delmaro-tool shot` as a user does: after a change of
// the bandwidth knob a right click on Undo lists "Undo history start" and the change with the
// change marked, and a click on the first entry goes back to the start; knob drags that end off
// their knob are steps too.
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// The text the tool printed for --get name, or "<none>".
std::string got(const std::string& output, const std::string& name) {
    const std::size_t at = output.find(name + "=");
    if (at == std::string::npos)
        return "<none>";
    const std::size_t end = output.find('\n', at);
    return output.substr(at + name.size() + 1, end - at - name.size() - 1);
}

TEST(HistoryPopupShot, ARightClickOnUndoListsTheChangesAndAStepGoesBackToIt) {
    const std::string position = "top-bar.history.button-select:selected-item";
    struct Row { bool choose; const char* position; };
    for (const Row& r : {Row{false, "1"}, Row{true, "0"}}) {
        SCOPED_TRACE(r.choose);
        tal::test::TempFolder folder;
        const std::string events = folder.file("events.txt");
        std::ofstream(events) << "drag 360 455 360 430\nwait 0.3\nclick R 597 17\nwait 0.3\n"
                              << (r.choose ? "click L 590 43\nwait 0.5\n" : "");
        const tal::test::ToolRun run = tal::test::runTool(
            TAL_TOOL_PATH, "shot '" + folder.file("shot.png") + "' --events '" + events + "' --get " + position);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(got(run.output, position), r.position) << run.output;
    }
}

// A gain drag that ends above the knob (over the display) and a bandwidth drag are two steps; going
// back to the history's start through the list, or with Undo twice, restores both values.
TEST(HistoryPopupShot, GoingBackToTheStartRestoresADragThatEndedOffTheKnob) {
    const std::string drags = "drag 245 456 245 400\nwait 0.3\ndrag 365 456 365 430\nwait 0.3\n";
    struct Row { const char* how; std::string steps; bool restored; };
    for (const Row& r : {Row{"none", "", false}, Row{"list", "click R 597 17\nwait 0.3\nclick L 590 43\nwait 0.5\n", true},
                         Row{"undo twice", "click L 597 17\nwait 0.3\nclick L 597 17\nwait 0.5\n", true}}) {
        SCOPED_TRACE(r.how);
        tal::test::TempFolder folder;
        const std::string events = folder.file("events.txt");
        std::ofstream(events) << drags << r.steps;
        const tal::test::ToolRun run = tal::test::runTool(
            TAL_TOOL_PATH, "shot '" + folder.file("shot.png") + "' --events '" + events +
                               "' --set Type1=Peaking --set Gain1=6 --set Freq1=200 --get Gain1 --get BW1");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(got(run.output, "Gain1") == "6.0", r.restored) << run.output;
        EXPECT_EQ(got(run.output, "BW1") == "1.00", r.restored) << run.output;
    }
}

} // namespace
