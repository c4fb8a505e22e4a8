// The product's error window drawn by `delmaro-tool shot` on a real instance: a failed action of a
// top-bar view shows its message in "ui:win-error-message" over the middle of the editor, at 1x and
// 2x, as reference images; a click on Copy puts the message on the clipboard and a click on OK
// closes the window. The progress window of a long operation, drawn the same way as reference
// images: its bars show the fractions they are given.
#include "Other/CLinearBitmap.h"
#include "support/ReferenceImage.h"
#include "support/ShotPicture.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const std::string kMessage = "The bank file could not be read: it is not a bank of this plug-in, or it is damaged.";

using tal::test::readShotBitmap;

// The number of pixels in which two pictures of one size differ, outside the rows skipTop to
// skipBottom (excluded).
long differingPixels(const tal::CLinearBitmap& a, const tal::CLinearBitmap& b, int skipTop = 0, int skipBottom = 0) {
    long count = 0;
    for (int y = 0; y < a.height(); ++y)
        if (y < skipTop || y >= skipBottom)
            for (int x = 0; x < a.width(); ++x)
                count += std::memcmp(a.pixel(x, y), b.pixel(x, y), 3) != 0 ? 1 : 0;
    return count;
}

TEST(ErrorWindowShot, TheMessageIsDrawnCopiedAndClosedAt1xAnd2x) {
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        tal::test::TempFolder folder;
        // Script positions are window points at every scale: Copy and OK lie at the window's
        // bottom right, over the middle of the editor.
        const std::string events = folder.file("events.txt");
        std::ofstream(events) << "shot " << folder.file("open.png") << "\n"
                              << "click L 442 278\nwait 0.3\nclick L 518 278\nwait 0.3\nmove 40 17\nwait 0.5\n";
        const std::string scaleOption = " --scale " + std::to_string(scale);
        const tal::test::ToolRun run = tal::test::runTool(
            TAL_TOOL_PATH, "shot '" + folder.file("closed.png") + "' --error 'top-bar.title=" + kMessage + "' --events '" +
                               events + "' --clipboard" + scaleOption);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("clipboard=" + kMessage + "\n"), std::string::npos) << run.output;
        const tal::test::ToolRun plain = tal::test::runTool(TAL_TOOL_PATH, "shot '" + folder.file("plain.png") + "'" + scaleOption);
        ASSERT_EQ(plain.status, 0) << plain.output;

        tal::CLinearBitmap open, closed, editor;
        std::string error;
        ASSERT_TRUE(readShotBitmap(folder.file("open.png"), open, error)) << error;
        ASSERT_TRUE(readShotBitmap(folder.file("closed.png"), closed, error)) << error;
        ASSERT_TRUE(readShotBitmap(folder.file("plain.png"), editor, error)) << error;
        ASSERT_EQ(open.width(), 790 * scale);
        EXPECT_TRUE(tal::matchesReference(open, scale == 1 ? "error-message-1x" : "error-message-2x", 2, 0));
        // The window covers a good part of the editor while open, and nothing is left of it after OK.
        // (The response curve's line, rows 215 to 240, is drawn lighter once another window of the
        // editor has been the active one, so it is left out of the last comparison.)
        EXPECT_GT(differingPixels(open, editor), 300L * 90 * scale * scale / 2);
        EXPECT_EQ(differingPixels(closed, editor, 215 * scale, 240 * scale), 0);
    }
}

// The current task at 0.6 and the whole at 0.3: the bars' fills (the active button colour, brighter
// than the empty bar) end at those fractions of the bars' width.
TEST(ErrorWindowShot, TheProgressWindowShowsItsFractions) {
    for (const auto& [scale, name] : {std::pair{1, "progress-window-1x"}, std::pair{2, "progress-window-2x"}}) {
        SCOPED_TRACE(name);
        tal::test::ShotPicture shot;
        ASSERT_TRUE(tal::test::takeShot("--scale " + std::to_string(scale) + " --progress 'Analysing the file=0.6'",
                                        {"move 40 17", "wait 0.3"}, shot));
        ASSERT_EQ(shot.width, 790 * scale);
        // The window lies over the middle of the editor; its bars run from x 257 to 533 (points),
        // the current one above the overall one. Per bar, its widest row of fill pixels.
        const int barLeft = 257 * scale, barWidth = 276 * scale;
        int widest[2] = {0, 0}, bar = -1;
        bool inBar = false;
        for (int y = 230 * scale; y < 280 * scale; ++y) {
            int fill = 0;
            for (int x = barLeft - 4 * scale; x < barLeft + barWidth + 4 * scale; ++x) {
                const std::uint8_t* p = shot.at(x, y);
                fill += p[2] > p[0] + 100 ? 1 : 0;
            }
            if (fill > 0 && !inBar && bar < 1)
                ++bar;
            inBar = fill > 0;
            if (fill > 0)
                widest[bar] = std::max(widest[bar], fill);
        }
        EXPECT_NEAR(double(widest[0]) / barWidth, 0.6, 0.02) << widest[0];
        EXPECT_NEAR(double(widest[1]) / barWidth, 0.3, 0.02) << widest[1];
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(shot.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, name, 2, 0));
    }
}

} // namespace
