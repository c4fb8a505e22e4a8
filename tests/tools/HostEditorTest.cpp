// `delmaro-tool host editor` run as a user runs it: on the private Xvfb it opens the built plug-in's
// editor in a window of its own and writes what the editor painted; without a display it says so.
#include "CHostModule.h"
#include "CHostPlugin.h"
#include "PngFile.h"

#include "Other/CLinearBitmap.h"
#include "support/MainWindowReferences.h"
#include "support/ReferenceImage.h"
#include "support/ShotPicture.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "support/X11TestSupport.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <fstream>
#include <sstream>
#include <string>

// A namespace of its own keeps the using-directives below out of the files compiled with this one.
namespace host_editor_test {

using namespace Steinberg;

// Runs the tool with DISPLAY set to `display` (unset when empty), as a user's shell would, with a
// configuration folder of its own, so that runs in parallel do not share the plug-in's settings.
tal::test::ToolRun runEditorTool(const std::string& display, const std::string& arguments) {
    const tal::test::TempFolder config;
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    if (display.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", display.c_str(), 1);
    std::ostringstream text;
    text << "host editor '" << TAL_PLUGIN_MODULE << "' " << arguments;
    tal::test::ToolRun run = tal::test::runTool(TAL_TOOL_PATH, text.str());
    if (old)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    return run;
}

// The editor's own size, asked of the plug-in in this process (no window needed).
ViewRect editorSize() {
    delmaro_tool::CHostModule module;
    ViewRect size;
    if (!module.open(TAL_PLUGIN_MODULE).empty())
        return size;
    delmaro_tool::CHostPlugin plugin;
    if (!plugin.create(module.factory()).empty() || plugin.controller() == nullptr)
        return size;
    if (IPlugView* view = plugin.controller()->createView(Vst::ViewType::kEditor)) {
        view->getSize(&size);
        view->release();
    }
    plugin.destroy();
    return size;
}

// How two pictures of one size (R, G, B rows `width` pixels wide) differ in rows [fromRow, toRow):
// a pixel counts as drawn when a channel lies more than 8 levels from the picture's top-left pixel
// (its background); `apart` counts the pixels drawn in one picture only, `lit` those drawn in `b`.
struct DrawnComparison {
    std::size_t apart = 0, lit = 0, total = 0;
};
DrawnComparison compareDrawn(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width,
                             int fromRow, int toRow) {
    auto drawn = [](const std::vector<std::uint8_t>& rgb, std::size_t i) {
        int most = 0;
        for (int c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(rgb[i + c]) - int(rgb[c])));
        return most > 8;
    };
    DrawnComparison out;
    for (std::size_t i = std::size_t(fromRow) * std::size_t(width) * 3; i < std::size_t(toRow) * std::size_t(width) * 3;
         i += 3) {
        out.apart += drawn(a, i) != drawn(b, i);
        out.lit += drawn(b, i);
        ++out.total;
    }
    return out;
}

// The host editor's picture and the headless shot's, read for a comparison.
struct PicturePair {
    std::int32_t hostWidth = 0, hostHeight = 0, shotWidth = 0, shotHeight = 0;
    std::vector<std::uint8_t> host, shot;
};
void readPictures(const std::string& host, const std::string& shot, PicturePair& out) {
    std::string error;
    ASSERT_TRUE(delmaro_tool::readPngFile(host, out.hostWidth, out.hostHeight, out.host, error)) << error;
    ASSERT_TRUE(delmaro_tool::readPngFile(shot, out.shotWidth, out.shotHeight, out.shot, error)) << error;
}

TEST(HostEditorCommand, WritesWhatTheEditorPaintedAtItsSize) {
    TAL_REQUIRE_XVFB(display);
    const ViewRect own = editorSize();
    ASSERT_GT(own.getWidth(), 0);
    tal::test::TempFolder folder;
    struct Row { std::string sizeOption; int width, height; };
    for (const Row& r : {Row{"", own.getWidth(), own.getHeight()}, Row{"--size 1000x700", 1000, 700}}) {
        SCOPED_TRACE(r.sizeOption);
        const std::string png = folder.file("editor.png");
        const tal::test::ToolRun run = runEditorTool(display, "--png '" + png + "' " + r.sizeOption);
        ASSERT_EQ(run.status, 0) << run.output;
        std::int32_t width = 0, height = 0;
        std::vector<std::uint8_t> rgb;
        std::string error;
        ASSERT_TRUE(delmaro_tool::readPngFile(png, width, height, rgb, error)) << error;
        EXPECT_EQ(width, r.width);
        EXPECT_EQ(height, r.height);
        // Nothing of the host window's own colour (magenta) is left: the editor covered it all.
        int hostColoured = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
            hostColoured += rgb[i] == 0xff && rgb[i + 1] == 0 && rgb[i + 2] == 0xff;
        EXPECT_EQ(hostColoured, 0);
    }
}

TEST(HostEditorCommand, PlaysAnEventScriptIntoTheEditorAndShootsOnTheWay) {
    TAL_REQUIRE_XVFB(display);
    const ViewRect own = editorSize();
    ASSERT_GT(own.getWidth(), 0);
    tal::test::TempFolder folder;
    const std::string mid = folder.file("mid.png"), png = folder.file("editor.png");
    {
        std::ofstream script(folder.file("run.events"));
        script << "move 100 100\nwait 0.1\npress L 100 100\nmove 100 80\nshot " << mid
               << "\nrelease L 100 80\nwheel 200 200 -3\nclick R 150 150\nkey z ctrl\ntext ab\n";
    }
    std::ofstream(folder.file("bad.events")) << "press L 1\n";
    tal::test::ToolRun run = runEditorTool(display, "--png '" + png + "' --events '" + folder.file("run.events") + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const std::string& file : {mid, png}) {
        std::int32_t width = 0, height = 0;
        std::vector<std::uint8_t> rgb;
        std::string error;
        ASSERT_TRUE(delmaro_tool::readPngFile(file, width, height, rgb, error)) << file << ": " << error;
        EXPECT_EQ(width, own.getWidth());
        EXPECT_EQ(height, own.getHeight());
    }
    run = runEditorTool(display, "--png '" + folder.file("never.png") + "' --events '" + folder.file("bad.events") + "'");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("bad.events:1:"), std::string::npos) << run.output;
}

// The script is played as real input through the server: its pointer ends where the script left
// it (in pixels of the editor's window, so times the host's content scale), and the click reached
// the editor, which took the keyboard focus.
TEST(HostEditorCommand, EventScriptIsRealServerInputAtTheHostsScale) {
    TAL_REQUIRE_XVFB(display);
    const ViewRect own = editorSize();
    ASSERT_GT(own.getWidth(), 0);
    tal::test::TempFolder folder;
    std::ofstream(folder.file("click.events")) << "move 300 200\nclick L 100 100\nmove 120 90\n";
    struct Row { std::string scaleOption; int scale; };
    for (const Row& r : {Row{"", 1}, Row{"--scale 2", 2}}) {
        SCOPED_TRACE(r.scaleOption);
        const std::string png = folder.file("editor.png");
        const tal::test::ToolRun run = runEditorTool(
            display, "--png '" + png + "' " + r.scaleOption + " --events '" + folder.file("click.events") + "'");
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string pointer = "pointer at " + std::to_string(120 * r.scale) + " " + std::to_string(90 * r.scale) +
                                    " in the editor's window; keyboard focus in the editor's window";
        EXPECT_NE(run.output.find(pointer), std::string::npos) << run.output;
        std::int32_t width = 0, height = 0;
        std::vector<std::uint8_t> rgb;
        std::string error;
        ASSERT_TRUE(delmaro_tool::readPngFile(png, width, height, rgb, error)) << error;
        EXPECT_EQ(width, own.getWidth() * r.scale);
        EXPECT_EQ(height, own.getHeight() * r.scale);
    }
    // Without a click the focus stays where it was.
    std::ofstream(folder.file("move.events")) << "move 50 60\n";
    const tal::test::ToolRun run = runEditorTool(
        display, "--png '" + folder.file("moved.png") + "' --events '" + folder.file("move.events") + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("pointer at 50 60 in the editor's window; keyboard focus elsewhere"), std::string::npos)
        << run.output;
    const tal::test::ToolRun refused = runEditorTool(display, "--png '" + folder.file("x.png") + "' --scale 5");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.output.find("--scale"), std::string::npos) << refused.output;
}

// A drag on the editor's corner grip reaches the host: the view asks the host's frame for the new
// size, so the host's window (the picture) takes it, at the host's scales 1 and 2 (one test each); a
// drag far inwards stops at the minimum.
class HostEditorGrip : public ::testing::TestWithParam<double> {};

TEST_P(HostEditorGrip, TheCornerGripResizesTheHostsWindow) {
    TAL_REQUIRE_XVFB(display);
    const ViewRect own = editorSize();
    ASSERT_EQ(own.getWidth(), 790);
    ASSERT_EQ(own.getHeight(), 500);
    tal::test::TempFolder folder;
    struct Row { std::string script; int width, height; };
    const Row rows[] = {
        // (at 2x the larger window still fits the test server's 1920 x 1080 screen)
        {"press L 784 494\nmove 800 500\nwait 0.1\nmove 824 514\nwait 0.1\nrelease L 824 514\nwait 0.3\n", 830, 520},
        {"press L 784 494\nmove 300 200\nwait 0.1\nmove 20 20\nwait 0.1\nrelease L 20 20\nwait 0.3\n", 658, 230},
    };
    const int scale = int(GetParam());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.script);
        std::ofstream(folder.file("grip.events")) << r.script;
        const std::string png = folder.file("editor.png");
        const tal::test::ToolRun run =
            runEditorTool(display, "--png '" + png + "' --scale " + std::to_string(scale) + " --events '" +
                                       folder.file("grip.events") + "'");
        ASSERT_EQ(run.status, 0) << run.output;
        std::int32_t width = 0, height = 0;
        std::vector<std::uint8_t> rgb;
        std::string error;
        ASSERT_TRUE(delmaro_tool::readPngFile(png, width, height, rgb, error)) << error;
        EXPECT_EQ(width, r.width * scale);
        EXPECT_EQ(height, r.height * scale);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, HostEditorGrip, ::testing::Values(1.0, 2.0), tal::test::scaleParamName);

// What the editor shows in a host's window lies where the headless shot draws it in the same state,
// at the host's scales 1 and 2, before and after a drag over the display.
TEST(HostEditorCommand, MatchesTheHeadlessShotOfTheSameState) {
    TAL_REQUIRE_XVFB(display);
    tal::test::TempFolder folder;
    const std::string before = folder.file("before.png"), shotBefore = folder.file("shot-before.png");
    {
        std::ofstream script(folder.file("drag.events"));
        script << "move 300 200\nshot " << before << "\ndrag 300 200 400 120\nwait 0.2\n";
        std::ofstream shotScript(folder.file("shot-drag.events"));
        shotScript << "move 300 200\nshot " << shotBefore << "\ndrag 300 200 400 120\nwait 0.2\n";
    }
    auto read = [](const std::string& file, std::int32_t& width, std::int32_t& height, std::vector<std::uint8_t>& rgb) {
        std::string error;
        return delmaro_tool::readPngFile(file, width, height, rgb, error);
    };
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const std::string host = folder.file("host.png"), shot = folder.file("shot.png");
        const tal::test::ToolRun hostRun = runEditorTool(display, "--png '" + host + "' --scale " + std::to_string(scale) +
                                                                      " --events '" + folder.file("drag.events") + "'");
        ASSERT_EQ(hostRun.status, 0) << hostRun.output;
        const tal::test::ToolRun shotRun = tal::test::runTool(
            TAL_TOOL_PATH, "shot '" + shot + "' --scale " + std::to_string(scale) + " --events '" +
                               folder.file("shot-drag.events") + "'");
        ASSERT_EQ(shotRun.status, 0) << shotRun.output;
        for (const auto& [hostFile, shotFile] : {std::pair{before, shotBefore}, std::pair{host, shot}}) {
            SCOPED_TRACE(hostFile);
            std::int32_t hw = 0, hh = 0, sw = 0, sh = 0;
            std::vector<std::uint8_t> hostRgb, shotRgb;
            ASSERT_TRUE(read(hostFile, hw, hh, hostRgb));
            ASSERT_TRUE(read(shotFile, sw, sh, shotRgb));
            ASSERT_EQ(hw, sw);
            ASSERT_EQ(hh, sh);
            // The same pixels are drawn on the background (the top-left pixel's colour) in all but
            // 0.1 % of the pixels. The colours are not compared yet: the shot runs without the audio
            // side, whose palette parameter the host's editor follows.
            const DrawnComparison c = compareDrawn(hostRgb, shotRgb, hw, 0, hh);
            EXPECT_LE(c.apart, c.total / 1000) << c.apart << " pixels differ";
            EXPECT_GT(c.lit, std::size_t(1000 * scale));   // the shot draws something (the display's grid)
        }
    }
}

// The editor a host shows is the picture the headless shot draws: in each state of the main
// window's reference images, the VST 3 view in an X11 window on the test server matches the same
// reference, pixel for pixel within the shot test's tolerance. One test a reference.
class HostEditorReference : public ::testing::TestWithParam<tal::test::MainWindowReference> {};

TEST_P(HostEditorReference, MatchesTheMainWindowReferenceImage) {
    TAL_REQUIRE_XVFB(display);
    tal::test::TempFolder folder;
    const tal::test::MainWindowReference& reference = GetParam();
    const std::string png = folder.file("host.png");
    const tal::test::ToolRun run =
        runEditorTool(display, "--png '" + png + "' " + tal::test::mainWindowOptions(reference, "--param"));
    ASSERT_EQ(run.status, 0) << run.output;
    tal::CLinearBitmap bitmap;
    std::string error;
    ASSERT_TRUE(tal::test::readShotBitmap(png, bitmap, error)) << error;
    EXPECT_TRUE(tal::matchesReference(bitmap, reference.name, 2, 0));
}

INSTANTIATE_TEST_SUITE_P(References, HostEditorReference, ::testing::ValuesIn(tal::test::mainWindowReferences()),
                         tal::test::mainWindowReferenceName);

TEST(HostEditorCommand, AParameterItDoesNotKnowIsAnError) {
    TAL_REQUIRE_XVFB(display);
    tal::test::TempFolder folder;
    const tal::test::ToolRun bad = runEditorTool(display, "--png '" + folder.file("x.png") + "' --param Nothing=1");
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.output.find("no parameter 'Nothing'"), std::string::npos) << bad.output;
}

TEST(HostEditorCommand, WithoutADisplayItSaysSo) {
    tal::test::TempFolder folder;
    const tal::test::ToolRun run = runEditorTool("", "--png '" + folder.file("x.png") + "'");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("no X display"), std::string::npos) << run.output;
    const tal::test::ToolRun bad = runEditorTool(":1", "--png '" + folder.file("x.png") + "' --size 10xten");
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.output.find("--size"), std::string::npos) << bad.output;
}

// A popup over the editor (the settings, a window of its own) shows in the host's picture as it
// does in the headless shot: the picture is what the screen shows, not the editor's window alone.
TEST(HostEditorCommand, APopupOverTheEditorShowsInThePicture) {
    TAL_REQUIRE_XVFB(display);
    tal::test::TempFolder folder;
    std::ofstream(folder.file("settings.events")) << "click L 767 17\nwait 0.5\n";
    const std::string host = folder.file("host.png"), shot = folder.file("shot.png");
    const tal::test::ToolRun hostRun =
        runEditorTool(display, "--png '" + host + "' --events '" + folder.file("settings.events") + "'");
    ASSERT_EQ(hostRun.status, 0) << hostRun.output;
    const tal::test::ToolRun shotRun =
        tal::test::runTool(TAL_TOOL_PATH, "shot '" + shot + "' --events '" + folder.file("settings.events") + "'");
    ASSERT_EQ(shotRun.status, 0) << shotRun.output;
    PicturePair pictures;
    ASSERT_NO_FATAL_FAILURE(readPictures(host, shot, pictures));
    const std::int32_t hw = pictures.hostWidth, hh = pictures.hostHeight, sw = pictures.shotWidth,
                       sh = pictures.shotHeight;
    const std::vector<std::uint8_t>&hostRgb = pictures.host, &shotRgb = pictures.shot;
    ASSERT_EQ(hw, sw);
    ASSERT_EQ(hh, sh);
    // The popup lies below the settings button at the top bar's right end: in that area the two
    // pictures agree, pixel by pixel within a few levels, on nearly every pixel.
    std::size_t apart = 0, black = 0, total = 0;
    for (int y = 40; y < 140; ++y)
        for (int x = 570; x < 770; ++x) {
            const std::size_t i = std::size_t(y * hw + x) * 3;
            int most = 0;
            for (int c = 0; c < 3; ++c)
                most = std::max(most, std::abs(int(hostRgb[i + c]) - int(shotRgb[i + c])));
            apart += most > 24;
            black += hostRgb[i] == 0 && hostRgb[i + 1] == 0 && hostRgb[i + 2] == 0;
            ++total;
        }
    EXPECT_EQ(black, 0u);
    EXPECT_LT(apart, total / 50) << apart << " of " << total << " pixels differ";
}

// A scale chosen in the settings takes effect at once in a host: choosing 150 % makes the editor ask
// the host for its size at that scale, the host's window (the picture) becomes 1185 x 750 and the
// editor draws all of it, its bottom bar where the headless shot at 1.5 draws it. Each step waits
// for what it needs (the popups, the new size) rather than for a time.
TEST(HostEditorCommand, AScaleChosenInTheSettingsResizesTheHostsWindow) {
    TAL_REQUIRE_XVFB(display);
    tal::test::TempFolder folder;
    // The settings button, then the scale list in the popup below it, then its "150%" row.
    std::ofstream(folder.file("rescale.events")) << "click L 767 17\nwait-popup 732 71\nclick L 732 71\n"
                                                    "wait-popup 732 187\nclick L 732 187\nwait-size 1185 750\n";
    const std::string host = folder.file("host.png"), shot = folder.file("shot.png");
    const tal::test::ToolRun hostRun =
        runEditorTool(display, "--png '" + host + "' --events '" + folder.file("rescale.events") + "'");
    ASSERT_EQ(hostRun.status, 0) << hostRun.output;
    EXPECT_NE(hostRun.output.find(host + ": 1185 x 750"), std::string::npos) << hostRun.output;
    const tal::test::ToolRun shotRun = tal::test::runTool(TAL_TOOL_PATH, "shot '" + shot + "' --scale 1.5");
    ASSERT_EQ(shotRun.status, 0) << shotRun.output;
    PicturePair pictures;
    ASSERT_NO_FATAL_FAILURE(readPictures(host, shot, pictures));
    const std::int32_t hw = pictures.hostWidth, hh = pictures.hostHeight, sw = pictures.shotWidth,
                       sh = pictures.shotHeight;
    const std::vector<std::uint8_t>&hostRgb = pictures.host, &shotRgb = pictures.shot;
    ASSERT_EQ(hw, 1185);
    ASSERT_EQ(hh, 750);
    ASSERT_EQ(sw, hw);
    ASSERT_EQ(sh, hh);
    // The bottom bar (its lower 120 pixels, the knobs and their readouts): the same pixels are drawn
    // on the background in nearly all of them. The colours are not compared: the shot runs without
    // the audio side, whose palette parameter the host's editor follows.
    const DrawnComparison c = compareDrawn(hostRgb, shotRgb, hw, hh - 120, hh);
    EXPECT_GT(c.lit, c.total / 20);   // the bar holds the knobs and their texts
    EXPECT_LE(c.apart, c.total / 200) << c.apart << " of " << c.total << " pixels differ";
}

} // namespace host_editor_test
