// The settings popup of the product, used the way a user does (`delmaro-tool shot` with an event
// script on a real instance): each precision slider and each switch changes its own preference
// (a shared attribute of "ui.global-data") and no other; "What's
// new..." opens the release notes, whose "Check for updates" hands the update-check page of this
// version to the desktop's launcher and shows the date of the check. Reference images of the open
// settings and of the release notes at 1x and 2x.
#include "Other/CLinearBitmap.h"
#include "support/ReferenceImage.h"
#include "support/ShotPicture.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using tal::test::ShotPicture;

using tal::test::clickAt;

// The settings button at the top bar's right end; the popup lies below it, right-aligned with it.
const std::string kOpen = clickAt(767, 17);
// The rows of the popup (points of the main window at 1x): the three sliders run from x 577 to 769
// (their thumbs kThumb wide); the switches lie two to a row and are clicked on their captions.
constexpr int kSliderLeft = 577, kSliderRight = 769, kThumb = 12, kDragY = 209, kShiftY = 233, kWheelY = 257;
int thumbX(double value) { return kSliderLeft + kThumb / 2 + int(value * (kSliderRight - kSliderLeft - kThumb)); }
constexpr int kLeftX = 540, kRightX = 690;
struct Switch { int x, y; };
constexpr Switch kRadial{kLeftX, 285}, kLabels{kRightX, 285}, kTablet{kLeftX, 309}, kKeyboard{kRightX, 309},
                 kStatus{kLeftX, 333}, kAllShapes{kRightX, 333}, kShadows{kLeftX, 357}, kSpotlight{kRightX, 357},
                 kTextures{kLeftX, 381}, kPositions{kRightX, 381}, kNotes{kLeftX, 411};
std::string clickOn(Switch at) { return clickAt(at.x, at.y); }

// The preferences the popup sets: the shared attributes of "ui.global-data" that keep them for every
// instance ("ui.global-settings" follows them).
const std::vector<std::string> kSettings = {"drag-precision",  "shift-key-precision", "mouse-wheel-precision",
                                            "radial-knob-mode", "show-knob-labels",    "tablet-mode",
                                            "show-virtual-keyboard", "show-status-line", "show-all-filter-shapes",
                                            "ui-shadows", "ui-spotlight", "ui-textures", "winpos-store"};

// Runs the script at 1x and returns the settings' texts (each kept in the attribute of its name).
std::map<std::string, std::string> settingsAfter(const std::string& script) {
    std::string gets;
    for (const std::string& name : kSettings)
        gets += " --get '^global-data." + name + ":" + name + "'";
    ShotPicture shot;
    std::vector<std::string> steps = {script};
    EXPECT_TRUE(tal::test::takeShot(gets, steps, shot));
    std::map<std::string, std::string> values;
    for (const std::string& name : kSettings)
        values[name] = shot.values["^global-data." + name + ":" + name];
    return values;
}

// A truth value as the settings read it: "true" or a number of at least 0.5 ("1.0000" as a switch
// writes it); "" (false is not kept as text) and "0.0000" are off.
bool isOn(const std::string& text) {
    if (text == "true")
        return true;
    char* end = nullptr;
    const double x = std::strtod(text.c_str(), &end);
    return end != text.c_str() && x >= 0.5;
}

TEST(SettingsPopupShot, EachControlSetsItsOwnPreferenceOnly) {
    const std::map<std::string, std::string> defaults = settingsAfter(kOpen);
    ASSERT_EQ(defaults.size(), kSettings.size());
    // The shipped defaults: fine drags, middle fine-drag and wheel precisions, labels on.
    EXPECT_EQ(defaults.at("drag-precision"), "0.8");
    EXPECT_TRUE(isOn(defaults.at("show-knob-labels")));
    EXPECT_FALSE(isOn(defaults.at("tablet-mode")));
    struct Row {
        std::string what, script, setting;
        bool on;   // switches: the value after the click; sliders: moved up (else down)
    };
    // A drag must start on the thumb: at the default value's place along the bar.
    auto drag = [&](const std::string& setting, int y, int by) {
        const int x = thumbX(std::stod(defaults.at(setting)));
        return "drag " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + by) + " " +
               std::to_string(y) + "\nwait 0.3\n";
    };
    const Row rows[] = {
        {"drag precision up", drag("drag-precision", kDragY, 12), "drag-precision", true},
        {"drag precision down", drag("drag-precision", kDragY, -60), "drag-precision", false},
        {"fine drag down", drag("shift-key-precision", kShiftY, -60), "shift-key-precision", false},
        {"wheel up", drag("mouse-wheel-precision", kWheelY, 40), "mouse-wheel-precision", true},
        {"radial knobs", clickOn(kRadial), "radial-knob-mode", true},
        {"knob labels", clickOn(kLabels), "show-knob-labels", false},
        {"tablet mode", clickOn(kTablet), "tablet-mode", true},
        {"on-screen keyboard", clickOn(kKeyboard), "show-virtual-keyboard", true},
        {"status line", clickOn(kStatus), "show-status-line", true},
        {"all filter shapes", clickOn(kAllShapes), "show-all-filter-shapes", true},
        {"shadows", clickOn(kShadows), "ui-shadows", false},
        {"spotlight", clickOn(kSpotlight), "ui-spotlight", false},
        {"textures", clickOn(kTextures), "ui-textures", false},
        {"window positions", clickOn(kPositions), "winpos-store", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::map<std::string, std::string> after = settingsAfter(kOpen + r.script);
        for (const std::string& name : kSettings) {
            if (name != r.setting) {
                EXPECT_EQ(after.at(name), defaults.at(name)) << name;
                continue;
            }
            if (name.find("precision") != std::string::npos) {
                const double before = std::stod(defaults.at(name)), now = std::stod(after.at(name));
                EXPECT_TRUE(r.on ? now > before : now < before) << before << " -> " << now;
                EXPECT_TRUE(now >= 0.0 && now <= 1.0) << now;
            } else {
                EXPECT_EQ(isOn(after.at(name)), r.on) << after.at(name);
            }
        }
    }
    // A switch clicked twice is off again.
    EXPECT_FALSE(isOn(settingsAfter(kOpen + clickOn(kTablet) + clickOn(kTablet)).at("tablet-mode")));
}

// Knob labels switched off: the value labels round the hovered gain knob do not show.
TEST(SettingsPopupShot, KnobLabelsOffHidesTheLabelsOfAHoveredKnob) {
    const std::string hover = "key escape\nwait 0.3\nmove 245 456\nwait 1.0\n";
    ShotPicture on, off;
    ASSERT_TRUE(tal::test::takeShot("", {kOpen + hover}, on));
    ASSERT_TRUE(tal::test::takeShot("", {kOpen + clickOn(kLabels) + hover}, off));
    ASSERT_EQ(on.width, off.width);
    // The knob's surroundings (its labels lie round it) differ; the rest of the bottom bar does not.
    int changed = 0;
    for (int y = 415; y < 498; ++y)
        for (int x = 200; x < 290; ++x)
            changed += on.sameAt(off, x, y) ? 0 : 1;
    EXPECT_GT(changed, 50);
}

// An executable "xdg-open" in folder that appends its arguments to folder's "opened" file.
std::string stubLauncher(const tal::test::TempFolder& folder) {
    const std::string path = folder.file("xdg-open");
    std::ofstream(path) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << folder.file("opened") << "'\n";
    chmod(path.c_str(), 0755);
    return path;
}

// Today's date as the editor shows it ("Mar 5, 2026").
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return std::string(kMonths[local.tm_mon]) + " " + std::to_string(local.tm_mday) + ", " +
           std::to_string(local.tm_year + 1900);
}

// The release notes replace the settings as the settings button's second popup; "Check for updates"
// starts the desktop's launcher (a stub here, first on the PATH) with the update-check page of this
// product and version, and the date of the check appears beside the button.
TEST(SettingsPopupShot, TheReleaseNotesCheckForUpdatesAndShowTheDate) {
    tal::test::TempFolder folder;
    stubLauncher(folder);
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (folder.path() + ":" + oldPath).c_str(), 1);
    const std::string title = "top-bar.settings.popup-2.update.last-check:title";
    // The button spans 296..318 in the window; the list above it ends at 288 while its scrolled
    // content runs on below: a click on the button's top must reach the button, not the list.
    struct Row { int clickY; std::string title; };
    const std::string checked = "(last checked on " + today() + ")";
    for (const Row& r : {Row{0, ""}, Row{307, checked}, Row{298, checked}}) {
        SCOPED_TRACE(r.clickY);
        std::string script = kOpen + clickOn(kNotes);
        if (r.clickY > 0)
            script += clickAt(540, r.clickY) + "wait 0.5\n";
        ShotPicture shot;
        ASSERT_TRUE(tal::test::takeShot("--get '" + title + "'", {script}, shot));
        EXPECT_EQ(shot.values[title], r.title);
    }
    setenv("PATH", oldPath.c_str(), 1);
    std::ifstream opened(folder.file("opened"));
    std::stringstream text;
    text << opened.rdbuf();
    const std::string page = "1|https://www.talmero.example/update-check?product=Delmaro&version=1.9\n";
    EXPECT_EQ(text.str(), page + page);
}

TEST(SettingsPopupShot, MatchesItsReferenceImagesAt1xAnd2x) {
    struct Case { int scale; const char* name; std::string script; };
    for (const Case& c : {Case{1, "settings-popup-1x", kOpen}, Case{2, "settings-popup-2x", kOpen},
                          Case{1, "release-notes-1x", kOpen + clickOn(kNotes)},
                          Case{2, "release-notes-2x", kOpen + clickOn(kNotes)}}) {
        SCOPED_TRACE(c.name);
        ShotPicture shot;
        ASSERT_TRUE(tal::test::takeShot("--scale " + std::to_string(c.scale), {c.script + "move 40 17\nwait 0.3\n"}, shot));
        ASSERT_EQ(shot.width, 790 * c.scale);
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(shot.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, c.name, 2, 0));
    }
}

} // namespace
