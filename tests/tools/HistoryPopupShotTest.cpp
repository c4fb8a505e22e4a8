// The undo history in the product, driven by `delmaro-tool shot` as a user does: after a change of
// the bandwidth knob a right click on Undo lists "Undo history start" and the change with the
// change marked, and a click on the first entry goes back to the start.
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

} // namespace
