// `delmaro-tool shot` run as a user runs it, on the small window of tests/fixtures/shot/window.xml:
// a panel (10, 10, 120 x 80 points) with a knob (30, 30, 30 x 30) and a meter (180, 10, 20 x 100),
// each drawn with its debug highlight (the knob's cancels the panel's).
#include "support/ShotPicture.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

tal::test::ToolRun runShotTool(const std::string& arguments) {
    return tal::test::runTool(TAL_TOOL_PATH, "shot " + arguments);
}

using ShotFolder = tal::test::TempFolder;
using tal::test::ShotPicture;

// TAL_SHOT_FIXTURES and TAL_TOOL_PATH are macros given at build time, so the fixture is found
// wherever the tests run from.
const std::string kWindow = std::string(TAL_SHOT_FIXTURES) + "/shot/window.xml";

TEST(ShotCommand, DrawsTheMainWindowAtItsScaleAndSize) {
    ShotFolder folder;
    struct Row {
        const char* options;
        int width, height;
        double pixelsPerPoint;
    };
    // Size is in points and scale multiplies it. With no options the window is 240 x 120 at 1x.
    // The last row gives 200 x 100 points at 1.5, which is 300 x 150 pixels.
    for (const Row& r : {Row{"", 240, 120, 1.0}, Row{"--scale 2", 480, 240, 2.0}, Row{"--size 300x150", 300, 150, 1.0},
                         Row{"--scale 1.5 --size 200x100", 300, 150, 1.5}}) {
        SCOPED_TRACE(r.options);
        // Every row writes the same path, so each run overwrites the previous picture.
        const std::string out = folder.file("shot.png");
        const tal::test::ToolRun run = runShotTool("'" + out + "' --description '" + kWindow + "' " + r.options);
        ASSERT_EQ(run.status, 0) << run.output;
        ShotPicture shot;
        ASSERT_TRUE(shot.read(out));
        EXPECT_EQ(shot.width, r.width);
        EXPECT_EQ(shot.height, r.height);
        // Points become pixels by truncating point times scale; with the last row, point (190, 50)
        // becomes pixel (285, 75).
        auto at = [&](double x, double y) { return shot.colourAt(int(x * r.pixelsPerPoint), int(y * r.pixelsPerPoint)); };
        EXPECT_EQ(at(5, 5), "000000");        // nothing drawn: black
        EXPECT_EQ(at(15, 15), "ffff40");      // the panel's highlight
        // The knob spans points 30..60, so (40, 40) lies inside both the knob and the panel.
        EXPECT_EQ(at(40, 40), "000000");      // the knob's highlight over the panel's
        EXPECT_EQ(at(190, 50), "ffff40");     // the meter
        // Point 170 lies past the panel's right edge at 130 and before the meter at 180.
        EXPECT_EQ(at(170, 50), "000000");     // between the panel and the meter
    }
}

TEST(ShotCommand, ReportsWhatItCannotDo) {
    ShotFolder folder;
    // No row may create this file; each row checks it still does not exist.
    const std::string out = folder.file("never.png");
    {
        std::ofstream script(folder.file("bad.events"));
        script << "move 10 10\nwait 0.1\nfly 1 2\n";
    }
    std::ofstream(folder.file("badbutton.events")) << "# comment\npress Q 1 2\n";
    std::ofstream(folder.file("badmod.events")) << "key a hyper\n";
    // "noise" passes, so the script fails on its second line.
    std::ofstream(folder.file("badsignal.events")) << "signal noise\nsignal loud\n";
    // A fractional width is rejected even though it is a number.
    std::ofstream(folder.file("badsize.events")) << "wait-size 790.5 500\n";
    // Both lines parse. The run fails only when the steps are carried out.
    std::ofstream(folder.file("waitsize.events")) << "wait-popup 10 10\nwait-size 790 500\n";
    // An escape sequence, UTF-8 and a byte that is not, and a CRLF end.
    std::ofstream(folder.file("control.events")) << "fly\x1b[31m \xc3\xa9\xff 1\r\n";
    struct Row {
        std::string arguments, message;
    };
    // The control row expects escape bytes, the invalid byte and the CR shown as \x1B, \xFF and
    // \r. The valid UTF-8 é is kept as it is. The message ends with a newline after the closing
    // quote.
    const Row rows[] = {
        {"", "no output file"},
        {"'" + out + "' --size 0x100 --description '" + kWindow + "'", "bad --size"},
        {"'" + out + "' --size 9000x100", "bad --size"},
        {"'" + out + "' --scale x", "bad --scale"},
        {"'" + out + "' --set =1", "bad --set"},
        {"'" + out + "' --signal loud", "bad --signal"},
        {"'" + out + "' --description '" + folder.file("missing.xml") + "'",
         "cannot read the description '" + folder.file("missing.xml") + "': No such file or directory"},
        {"'" + out + "' --description '" + kWindow + "' --events '" + folder.file("bad.events") + "'", "bad.events:3"},
        {"'" + out + "' --description '" + kWindow + "' --events '" + folder.file("badbutton.events") + "'",
         "badbutton.events:2: unknown button"},
        {"'" + out + "' --description '" + kWindow + "' --events '" + folder.file("badmod.events") + "'",
         "badmod.events:1: unknown modifier"},
        {"'" + out + "' --description '" + kWindow + "' --events '" + folder.file("badsignal.events") + "'",
         "badsignal.events:2: 'signal silence|noise' wanted"},
        {"'" + out + "' --description '" + kWindow + "' --events '" + folder.file("badsize.events") + "'",
         "badsize.events:1: 'wait-size WIDTH HEIGHT' wanted"},
        {"'" + out + "' --description '" + kWindow + "' --events '" + folder.file("control.events") + "'",
         "control.events:1: unknown step in \"fly\\x1B[31m \xc3\xa9\\xFF 1\\r\"\n"},
        // A headless window has no host to wait for.
        {"'" + out + "' --description '" + kWindow + "' --events '" + folder.file("waitsize.events") + "'",
         "only `host editor`"},
        {"'" + out + "' --program x", "bad --program"},
        {"'" + out + "' --program -1", "bad --program"},
        {"'" + out + "' --program 9999", "program 9999 does not exist"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.arguments);
        // A row passes if its message appears anywhere in the output, not only if the whole output
        // matches.
        const tal::test::ToolRun run = runShotTool(r.arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find(r.message), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// The product's program N, as a host lists and chooses it through the program parameter, is what the
// editor shows: its name in the top bar and its bands in the display.
TEST(ShotCommand, AProgramIsChosenAsAHostChoosesIt) {
    ShotFolder folder;
    // The program's name is read from the host's listing, `program 3: "NAME"`, taking the text up
    // to the next quote. If no closing quote exists, find returns npos and substr takes the rest
    // of the output.
    const tal::test::ToolRun info = tal::test::runTool(TAL_TOOL_PATH, "host info '" + std::string(TAL_PLUGIN_MODULE) + "'");
    ASSERT_EQ(info.status, 0) << info.output;
    const std::string key = "program 3: \"";
    const std::size_t at = info.output.find(key);
    ASSERT_NE(at, std::string::npos) << info.output;
    const std::size_t from = at + key.size();
    const std::string name = info.output.substr(from, info.output.find('"', from) - from);
    ASSERT_FALSE(name.empty());

    // Both runs omit --description and differ only in --program 3. Each run prints `--get Program`
    // values, which takeValues collects.
    const tal::test::ToolRun plain = runShotTool("'" + folder.file("plain.png") + "' --get Program");
    const tal::test::ToolRun chosen = runShotTool("'" + folder.file("chosen.png") + "' --program 3 --get Program");
    ASSERT_EQ(plain.status, 0) << plain.output;
    ASSERT_EQ(chosen.status, 0) << chosen.output;
    ShotPicture before, after;
    ASSERT_TRUE(before.read(folder.file("plain.png")));
    ASSERT_TRUE(after.read(folder.file("chosen.png")));
    before.takeValues(plain.output);
    after.takeValues(chosen.output);
    EXPECT_EQ(after.values["Program"], name);
    EXPECT_NE(before.values["Program"], name);
    // The sizes must match before comparing the whole pixel buffers; only then does a difference
    // in rgb mean different content.
    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);
    EXPECT_NE(before.rgb, after.rgb);
}

TEST(ShotCommand, ADescriptionWithoutAWindowIsAClearError) {
    ShotFolder folder;
    {
        std::ofstream xml(folder.file("empty.xml"));
        // The description's only object is a core:object named "ui". With no window in it, the run
        // must exit with status 1 exactly, not just non-zero.
        xml << "<description><core:object _name=\"ui\"/></description>\n";
    }
    const tal::test::ToolRun run = runShotTool("'" + folder.file("out.png") + "' --description '" + folder.file("empty.xml") + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("has no window to show"), std::string::npos) << run.output;
}

TEST(ShotCommand, AnEventScriptRunsAndTheShotIsStillWritten) {
    ShotFolder folder;
    {
        std::ofstream script(folder.file("hover.events"));
        // The script uses the short step forms down, up and a numeric key. The test checks only
        // that the run succeeds and the picture exists.
        script << "# hover, press and drag over the knob\nmove 40 40\nwait 0.2\ndown 40 40\nup 40 40\n"
                  "drag 40 40 80 60\nwheel 40 40 2\nkey 65\n";
    }
    const std::string out = folder.file("events.png");
    const tal::test::ToolRun run = runShotTool("'" + out + "' --description '" + kWindow + "' --events '" +
                                    folder.file("hover.events") + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(out));
}

TEST(ShotCommand, TheScriptLanguageTakesEveryStepAndWritesShotsOnTheWay) {
    ShotFolder folder;
    const std::string hover = folder.file("hover.png"), press = folder.file("press.png");
    {
        std::ofstream script(folder.file("all.events"));
        // The `shot PATH` steps write pictures partway through the script. The press picture is
        // taken while L is still held.
        script << "move 40 40\nwait 0.1\nshot " << hover << "\n"
               << "press L 40 40 ctrl+shift\nmove 45 45\nshot " << press << "\nrelease L 45 45\n"
               << "click R 40 40 alt\nclick M 40 40\nclick X1 40 40\nclick X2 40 40\nclick L 40 40 double\n"
               << "drag 40 40 80 60 shift\nwheel 40 40 -3\nkey return\nkey 0xE018\nkey z ctrl\ntext hello world\n";
    }
    // The same script runs at both scales. Script points stay at 1x, so only the pictures' pixel
    // sizes change.
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(scale);
        const std::string out = folder.file("final.png");
        const tal::test::ToolRun run = runShotTool("'" + out + "' --scale " + scale + " --description '" + kWindow +
                                                   "' --events '" + folder.file("all.events") + "'");
        ASSERT_EQ(run.status, 0) << run.output;
        // The two mid-script shots and the final one are each checked for window size and the
        // meter's highlight.
        for (const std::string& file : {hover, press, out}) {
            ShotPicture shot;
            ASSERT_TRUE(shot.read(file)) << file;
            EXPECT_EQ(shot.width, 240 * std::stoi(scale));
            EXPECT_EQ(shot.height, 120 * std::stoi(scale));
            // The shots show the window: the meter's highlight is there.
            EXPECT_EQ(shot.colourAt(190 * std::stoi(scale), 50 * std::stoi(scale)), "ffff40");
        }
        // Removing the mid-script pictures makes the next scale's run write them again, instead of
        // passing on files left from the previous run.
        std::filesystem::remove(hover);
        std::filesystem::remove(press);
    }
}

} // namespace
