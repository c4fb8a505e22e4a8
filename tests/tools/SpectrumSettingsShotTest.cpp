// The spectrum settings popup of the product, opened and used the way a user does (`delmaro-tool
// shot` with an event script on a real instance fed noise): the button left of Freeze opens it, its
// preset list, drop-down lists and switches change the instance's spectrum parameters, the fill
// shows under the spectrum at once, "..." opens the manager of the user's spectrum presets, and
// reference images of the open popup at 1x and 2x.
#include "Other/CLinearBitmap.h"
#include "support/ReferenceImage.h"
#include "support/ShotPicture.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using tal::test::ShotPicture;

const std::string kParams = "plugin.modMain.modDelmaro.spectrum-params.";

// Runs the script (points of the main window at 1x; the tool scales them) on noise at the scale and
// gets the named spectrum parameters' texts; the final picture is "final.png" in folder.
::testing::AssertionResult runPopupScript(const tal::test::TempFolder& folder, const std::string& script, int scale,
                                          const std::vector<std::string>& params, std::map<std::string, std::string>& values) {
    const std::string events = folder.file("events.txt");
    std::ofstream(events) << script;
    std::string gets;
    for (const std::string& name : params)
        gets += " --get " + kParams + name;
    const tal::test::ToolRun run =
        tal::test::runTool(TAL_TOOL_PATH, "shot '" + folder.file("final.png") + "' --signal noise --scale " +
                                              std::to_string(scale) + " --events '" + events + "'" + gets);
    if (run.status != 0)
        return ::testing::AssertionFailure() << run.output;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(kParams, 0) == 0)
            if (const std::size_t eq = line.find('='); eq != std::string::npos)
                values[line.substr(kParams.size(), eq - kParams.size())] = line.substr(eq + 1);
    return ::testing::AssertionSuccess();
}

using tal::test::clickAt;

// The pointer rests on the title while the analyser runs; the settings button lies left of Freeze in
// the display's top right corner, the popup below it, right-aligned with it.
const std::string kPark = "move 40 17\nwait 1.0\n";
const std::string kOpenPopup = clickAt(665, 49);
// The popup's drop-downs and switch rows; entry k of the smoothing's list lies 23 + 18 k points below
// the drop-down's middle.
constexpr int kDropDownX = 620, kPresetY = 98, kSmoothingY = 151, kOffsetY = 177, kSwitchX = 520, kAlignY = 202,
              kFillY = 226, kAntialiasY = 250;
std::string choose(int dropDownY, int entry) {
    return clickAt(kDropDownX, dropDownY) + clickAt(kDropDownX, dropDownY + 23 + 18 * entry);
}
// The offset's three entries open above its drop-down, the last one 24 points above its middle.
std::string chooseOffset(int entry) {
    return clickAt(kDropDownX, kOffsetY) + clickAt(kDropDownX, kOffsetY - 24 - 18 * (2 - entry));
}

// A script of the popup's controls and the texts of the spectrum parameters it leaves.
struct PopupRow {
    const char* name;
    std::string script;
    std::map<std::string, std::string> expected;
};

std::vector<PopupRow> popupRows() {
    return {
        {"OpensWithTheDefaults",
         kOpenPopup,
         {{"slope", "4.5"}, {"smoothing", "1/6 oct"}, {"offset", "Off"}, {"fill", "Off"}, {"align0db", "Off"},
          {"antialias", "On"}}},
        {"SmoothingAndFill",
         kOpenPopup + choose(kSmoothingY, 4) + clickAt(kSwitchX, kFillY),
         {{"smoothing", "1/3 oct"}, {"offset", "Off"}, {"fill", "On"}, {"align0db", "Off"}, {"antialias", "On"}}},
        {"FinestSmoothingAndCenter",
         kOpenPopup + choose(kSmoothingY, 15) + chooseOffset(2),
         {{"smoothing", "1/48 oct"}, {"offset", "Center"}, {"fill", "Off"}}},
        {"NoSmoothingAndNormalize",
         kOpenPopup + choose(kSmoothingY, 0) + chooseOffset(1),
         {{"smoothing", "Off"}, {"offset", "Normalize"}}},
        // A second click switches back; the other rows switch their own parameters only.
        {"EachSwitchItsOwnParameter",
         kOpenPopup + clickAt(kSwitchX, kFillY) + clickAt(kSwitchX, kFillY) + clickAt(kSwitchX, kAlignY) +
             clickAt(kSwitchX, kAntialiasY),
         {{"fill", "Off"}, {"align0db", "On"}, {"antialias", "Off"}, {"smoothing", "1/6 oct"}}},
        // The slope's value is typed after a double click on it.
        {"TypedSlope",
         kOpenPopup + "click L 650 125\nclick L 650 125 double\nwait 0.3\nkey a ctrl\ntext -3\nkey return\nwait 0.3\n",
         {{"slope", "-3.0"}, {"smoothing", "1/6 oct"}}},
        // The preset list: a shipped preset sets the analyser's parameters it names and its name;
        // the display settings it leaves alone stay.
        {"PresetFastResponse",
         kOpenPopup + clickAt(600, kPresetY) + clickAt(580, kPresetY + 36),
         {{"mode-name", "Fast Response"}, {"block-size", "2048"}, {"overlap", "50.0"}, {"avg-time", "0.50"},
          {"smoothing", "1/6 oct"}}},
        {"PresetHighResolution",
         kOpenPopup + clickAt(600, kPresetY) + clickAt(580, kPresetY + 53),
         {{"mode-name", "High Resolution"}, {"block-size", "16384"}, {"window", "Hi-Res"}, {"avg-time", "3.00"}}},
        // The popup closes with a second click on its button; its controls are out of reach then.
        {"ClosedPopupIsOutOfReach", kOpenPopup + clickAt(665, 49) + clickAt(kSwitchX, kFillY), {{"fill", "Off"}}},
    };
}

// The row's name stands for it in test listings.
void PrintTo(const PopupRow& row, std::ostream* out) { *out << row.name; }

// One test a script, at 1x and 2x.
class SpectrumSettingsPopup : public ::testing::TestWithParam<PopupRow> {};

TEST_P(SpectrumSettingsPopup, ControlsSetTheInstancesSpectrumParameters) {
    const PopupRow& r = GetParam();
    for (int scale : {1, 2}) {
        SCOPED_TRACE(std::to_string(scale) + "x: " + r.script);
        tal::test::TempFolder folder;
        std::vector<std::string> names;
        for (const auto& [name, text] : r.expected)
            names.push_back(name);
        std::map<std::string, std::string> values;
        ASSERT_TRUE(runPopupScript(folder, kPark + r.script, scale, names, values));
        for (const auto& [name, text] : r.expected)
            EXPECT_EQ(values[name], text) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, SpectrumSettingsPopup, ::testing::ValuesIn(popupRows()),
                         [](const ::testing::TestParamInfo<PopupRow>& info) { return std::string(info.param.name); });

// "..." beside the preset list opens the preset manager on the spectrum registry and the user's
// spectrum store (global, so every instance shares it), following the channel-group selection.
TEST(SpectrumSettingsShot, ManageOpensTheUsersSpectrumPresets) {
    const std::string manager = "display.spectrum-tools.row.settings.popup-1.preset.selector.popup-2.manager";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {manager + ":param-registry", "plugin.param-registry-spectrum"},
        {manager + ":store-name", "spectrum-presets-user"},
        {manager + ":is-global-data", "true"},
        {manager + ":group-selector", "ui.groupsel"},
        {manager + ".title:title", "Spectrum presets"},
    };
    std::string gets;
    for (const auto& [name, text] : expected)
        gets += " --get '" + name + "'";
    ShotPicture shot;
    ASSERT_TRUE(tal::test::takeShot(gets, {kPark + kOpenPopup + clickAt(651, kPresetY) + "wait 0.5"}, shot));
    for (const auto& [name, text] : expected)
        EXPECT_EQ(shot.values[name], text) << name;
}

// Pixels of the strip just above the frequency ruler's labels (the labels stand 10 to 23 points
// above the display's bottom), right of 500 Hz, where pink noise's curve lies higher: shaded blue
// under a filled spectrum, the display's dark field without the fill.
int shadedInStrip(const ShotPicture& shot, int scale) {
    int shaded = 0;
    for (int y = 390 * scale; y < 395 * scale; ++y)
        for (int x = 470 * scale; x < 760 * scale; ++x) {
            const std::uint8_t* p = &shot.rgb[std::size_t((y * shot.width + x) * 3)];
            shaded += p[2] > p[0] + 30 ? 1 : 0;
        }
    return shaded;
}

TEST(SpectrumSettingsShot, FillShadesTheAreaUnderTheSpectrum) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        std::map<std::string, std::string> values;
        tal::test::TempFolder plain, filled;
        // The popup is closed again before the picture: nothing lies over the display.
        ASSERT_TRUE(runPopupScript(plain, kPark + kOpenPopup + clickAt(665, 49) + kPark, scale, {}, values));
        ASSERT_TRUE(runPopupScript(filled, kPark + kOpenPopup + clickAt(kSwitchX, kFillY) + clickAt(665, 49) + kPark,
                                   scale, {"fill"}, values));
        EXPECT_EQ(values["fill"], "On");
        ShotPicture a, b;
        std::string error;
        ASSERT_TRUE(a.read(plain.file("final.png"), error)) << error;
        ASSERT_TRUE(b.read(filled.file("final.png"), error)) << error;
        const int area = 5 * 290 * scale * scale;
        EXPECT_LT(shadedInStrip(a, scale), area / 10);
        EXPECT_GT(shadedInStrip(b, scale), area * 8 / 10);
    }
}

// --get reads the instance's parameters by full name only: a name that is no parameter (a
// process, a misspelt setting) is an error naming what was asked for.
TEST(SpectrumSettingsShot, GettingAnUnknownInstanceParameterIsAClearError) {
    for (const std::string& name : {std::string("plugin.modMain.modDelmaro"), kParams + "smoothin", kParams + "fill.x"}) {
        SCOPED_TRACE(name);
        tal::test::TempFolder folder;
        const tal::test::ToolRun run =
            tal::test::runTool(TAL_TOOL_PATH, "shot '" + folder.file("final.png") + "' --get " + name);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find("--get '" + name + "': no such host parameter, instance parameter"), std::string::npos)
            << run.output;
    }
}

TEST(SpectrumSettingsShot, MatchesItsReferenceImagesAt1xAnd2x) {
    for (const auto& [scale, name] : {std::pair{1, "spectrum-settings-1x"}, std::pair{2, "spectrum-settings-2x"}}) {
        SCOPED_TRACE(name);
        tal::test::TempFolder folder;
        std::map<std::string, std::string> values;
        ASSERT_TRUE(runPopupScript(folder, kPark + kOpenPopup + clickAt(kSwitchX, kFillY) + "move 600 125\nwait 0.3\n",
                                   scale, {}, values));
        ShotPicture shot;
        std::string error;
        ASSERT_TRUE(shot.read(folder.file("final.png"), error)) << error;
        ASSERT_EQ(shot.width, 790 * scale);
        ASSERT_EQ(shot.height, 500 * scale);
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(shot.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, name, 2, 0));
    }
}

} // namespace
