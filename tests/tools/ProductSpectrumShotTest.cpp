// The live spectrum in the product's main window, drawn by `delmaro-tool shot` on a real instance
// whose input is noise, silence or a wave file: the analyser's spectrum shows behind the curves with
// noise and not with silence, a sine of a file peaks at its frequency, the freeze button holds its
// picture while the input changes, the line is wide and stands out from the plot in every colour
// scheme, and reference images at 1x and 2x.
#include "Core/CError.h"
#include "Core/CString.h"
#include "Other/CLinearBitmap.h"
#include "Other/CWaveFile.h"
#include "support/Contrast.h"
#include "support/ReferenceImage.h"
#include "support/ShotPicture.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Shot = tal::test::ShotPicture;

// The main window's layout in points (the product description): a 1-point border, a 34-point top
// bar, an 80-point bottom bar and the strips of the axes (24 points on the left, 22 on the right,
// 13 below) round the display; the freeze button 5 points below the display's top, 30 points left
// of its right edge, 54 x 18 points.
constexpr double kWindowWidth = 790, kWindowHeight = 500;
constexpr double kDisplayLeft = 25, kDisplayRight = kWindowWidth - 23, kDisplayTop = 35,
                 kDisplayBottom = kWindowHeight - 94;
constexpr double kFreezeLeft = kDisplayRight - 30 - 54, kFreezeTop = kDisplayTop + 5, kFreezeRight = kDisplayRight - 30,
                 kFreezeBottom = kFreezeTop + 18;

// A rectangle of pixels at a scale.
struct Box {
    int x0, y0, x1, y1;
    Box(double left, double top, double right, double bottom, double scale)
        : x0(int(left * scale)), y0(int(top * scale)), x1(int(right * scale)), y1(int(bottom * scale)) {}
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Runs the tool on the product with the instance fed `signal` and the script `steps` (shots along
// the way name files of the folder); the final shot is `final`.
::testing::AssertionResult runOnSignal(tal::test::TempFolder& folder, const std::string& signal, double scale,
                                      const std::string& steps, const std::string& final) {
    return tal::test::runShot(folder, folder.file(final), steps,
                              "--signal " + signal + " --scale " + std::to_string(scale));
}

// The pixels of the display (without the freeze button) where two shots differ.
std::vector<std::pair<int, int>> differingInDisplay(const Shot& a, const Shot& b, double scale) {
    const Box display(kDisplayLeft, kDisplayTop, kDisplayRight, kDisplayBottom, scale);
    const Box freeze(kFreezeLeft, kFreezeTop, kFreezeRight, kFreezeBottom, scale);
    std::vector<std::pair<int, int>> out;
    for (int y = display.y0; y < display.y1; ++y)
        for (int x = display.x0; x < display.x1; ++x)
            if (!freeze.contains(x, y) && !a.sameAt(b, x, y))
                out.emplace_back(x, y);
    return out;
}

// The pointer waits on the title, away from the display, while the analyser runs.
constexpr const char* kRest = "move 40 17\n";

TEST(ProductSpectrumShot, NoiseShowsTheSpectrumBehindTheCurvesAndSilenceShowsNone) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        tal::test::TempFolder folder;
        Shot noise, silence;
        ASSERT_TRUE(runOnSignal(folder, "noise", scale, std::string(kRest) + "wait 1.5\n", "noise.png"));
        ASSERT_TRUE(runOnSignal(folder, "silence", scale, std::string(kRest) + "wait 1.5\n", "silence.png"));
        ASSERT_TRUE(noise.read(folder.file("noise.png")));
        ASSERT_TRUE(silence.read(folder.file("silence.png")));
        ASSERT_EQ(noise.width, int(kWindowWidth * scale));
        ASSERT_EQ(silence.width, noise.width);
        // Noise draws a curve across the display's width, and nothing outside the display.
        const auto spectrum = differingInDisplay(noise, silence, scale);
        const int from = int(kDisplayLeft * scale), to = int(kDisplayRight * scale);
        std::map<int, int> tops;   // per column, the curve's highest pixel row
        for (const auto& [x, y] : spectrum)
            if (auto [it, added] = tops.emplace(x, y); !added && y < it->second)
                it->second = y;
        EXPECT_GT(double(tops.size()), 0.9 * (to - from));
        for (int y = 0; y < noise.height; ++y) {
            if (y >= int(kDisplayTop * scale) && y < int(kDisplayBottom * scale))
                continue;
            for (int x = 0; x < noise.width; ++x)
                ASSERT_TRUE(noise.sameAt(silence, x, y)) << x << ", " << y;
        }
        // Pink noise at about -7 dBFS, as loud as a mix, lies in the middle of the display (with the
        // default tilt of 4.5 dB per octave it rises gently): the middle half of its columns lie in
        // the middle third of the display's height, none at the top or the bottom edge.
        std::vector<int> rows;
        for (const auto& [x, y] : tops)
            rows.push_back(y);
        std::sort(rows.begin(), rows.end());
        ASSERT_FALSE(rows.empty());
        const double top = kDisplayTop * scale, height = (kDisplayBottom - kDisplayTop) * scale;
        EXPECT_GT(rows[rows.size() / 4], top + height / 3.0);
        EXPECT_LT(rows[rows.size() * 3 / 4], top + height * 2.0 / 3.0);
        EXPECT_GT(rows.front(), top + height / 10.0);
        EXPECT_LT(rows.back(), top + height * 9.0 / 10.0);
        // The curve's colour (the commonest of its pixels) is nowhere in the display with silence.
        std::map<std::uint32_t, int> colours;
        for (const auto& [x, y] : spectrum) {
            const std::uint8_t* p = noise.at(x, y);
            ++colours[std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]];
        }
        std::uint32_t line = 0;
        int most = 0;
        for (const auto& [colour, count] : colours)
            if (count > most)
                most = count, line = colour;
        const Box display(kDisplayLeft, kDisplayTop, kDisplayRight, kDisplayBottom, scale);
        int inSilence = 0;
        for (int y = display.y0; y < display.y1; ++y)
            for (int x = display.x0; x < display.x1; ++x) {
                const std::uint8_t* p = silence.at(x, y);
                inSilence += (std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]) == line ? 1 : 0;
            }
        EXPECT_EQ(inSilence, 0);
        const std::uint8_t r = std::uint8_t(line >> 16), g = std::uint8_t(line >> 8), b = std::uint8_t(line);
        EXPECT_GT(b, r) << "the spectrum's blue";
        EXPECT_GT(b, g);
    }
}

// A click on the freeze button holds the spectrum while the input falls silent; a second click lets
// it run again, and the silent input then clears it. (The script's positions are points.)
TEST(ProductSpectrumShot, FreezeHoldsThePictureWhileTheSignalChanges) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        tal::test::TempFolder folder;
        char click[64];
        std::snprintf(click, sizeof click, "click L %d %d\n", int((kFreezeLeft + kFreezeRight) / 2),
                      int((kFreezeTop + kFreezeBottom) / 2));
        const std::string steps = std::string(kRest) + "wait 1.5\nshot " + folder.file("running.png") + "\n" + click +
                                  kRest + "wait 0.5\nshot " + folder.file("held.png") + "\nsignal silence\nwait 1.5\nshot " +
                                  folder.file("frozen.png") + "\n" + click + kRest + "wait 1.5\n";
        ASSERT_TRUE(runOnSignal(folder, "noise", scale, steps, "released.png"));
        Shot running, held, frozen, released;
        ASSERT_TRUE(running.read(folder.file("running.png")));
        ASSERT_TRUE(held.read(folder.file("held.png")));
        ASSERT_TRUE(frozen.read(folder.file("frozen.png")));
        ASSERT_TRUE(released.read(folder.file("released.png")));
        const double width = (kDisplayRight - kDisplayLeft) * scale;
        EXPECT_GT(double(differingInDisplay(held, running, scale).size()), 0.0) << "the noise went on until the click";
        EXPECT_EQ(differingInDisplay(held, frozen, scale).size(), 0u);
        // The button shows that it holds the picture, and no more once released.
        const Box freeze(kFreezeLeft, kFreezeTop, kFreezeRight, kFreezeBottom, scale);
        int changed = 0, back = 0;
        for (int y = freeze.y0; y < freeze.y1; ++y)
            for (int x = freeze.x0; x < freeze.x1; ++x) {
                changed += running.sameAt(frozen, x, y) ? 0 : 1;
                back += running.sameAt(released, x, y) ? 0 : 1;
            }
        EXPECT_GT(changed, int(100 * scale * scale));
        EXPECT_EQ(back, 0);
        // Released, the spectrum follows the silent input and is gone.
        EXPECT_GT(double(differingInDisplay(frozen, released, scale).size()), 0.4 * width);
    }
}

// A mono wave file of a 1 kHz sine at `rate`, `seconds` long, amplitude 0.5.
void writeSine(const std::string& path, double rate, double seconds) {
    tal::CWaveFile out;
    out.sampleRate = rate;
    out.channelCount = 1;
    out.isFloat = true;
    out.physicalBits = 32;
    out.realBits = 32;
    out.blockAlign = 4;
    ASSERT_EQ(out.create(tal::CString(path.c_str())), nullptr);
    std::vector<double> samples(std::size_t(rate * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5 * std::sin(2.0 * 3.141592653589793 * 1000.0 * double(i) / rate);
    const double* channels[] = {samples.data()};
    ASSERT_EQ(out.writeSamples(channels, std::int32_t(samples.size())), nullptr);
    ASSERT_EQ(out.finishWriting(), nullptr);
}

// The file goes through the instance at its own sample rate before the shot: the spectrum's highest
// point lies over 1 kHz.
TEST(ProductSpectrumShot, AWaveFileShowsItsSpectrum) {
    for (const auto& [rate, scale] : {std::pair{44100.0, 1.0}, std::pair{96000.0, 2.0}}) {
        SCOPED_TRACE(scale);
        tal::test::TempFolder folder;
        const std::string wav = folder.file("sine.wav");
        writeSine(wav, rate, 0.7);
        const std::string script = folder.file("park.events");
        std::ofstream(script) << kRest;
        const std::string args = " --scale " + std::to_string(scale) + " --events '" + script + "'";
        const tal::test::ToolRun sine =
            tal::test::runTool(TAL_TOOL_PATH, "shot '" + folder.file("sine.png") + "' --audio '" + wav + "'" + args);
        ASSERT_EQ(sine.status, 0) << sine.output;
        const tal::test::ToolRun silence = tal::test::runTool(TAL_TOOL_PATH, "shot '" + folder.file("silence.png") + "'" + args);
        ASSERT_EQ(silence.status, 0) << silence.output;
        Shot a, b;
        ASSERT_TRUE(a.read(folder.file("sine.png")));
        ASSERT_TRUE(b.read(folder.file("silence.png")));
        const auto spectrum = differingInDisplay(a, b, scale);
        ASSERT_FALSE(spectrum.empty());
        std::pair<int, int> top = spectrum.front();
        for (const auto& p : spectrum)
            if (p.second < top.second)
                top = p;
        const double column = (kDisplayLeft + (kDisplayRight - kDisplayLeft) * std::log(1000.0 / 20.0) / std::log(1000.0)) * scale;
        EXPECT_NEAR(top.first, column, 3 * scale);
        // A sine at -6 dBFS peaks in the display's upper half, clear of its top edge.
        EXPECT_GT(top.second, (kDisplayTop + 0.05 * (kDisplayBottom - kDisplayTop)) * scale);
        EXPECT_LT(top.second, (kDisplayTop + kDisplayBottom) / 2 * scale);
    }
}

TEST(ProductSpectrumShot, AWaveFileThatCannotBePlayedIsAClearError) {
    tal::test::TempFolder folder;
    const std::string empty = folder.file("empty.wav");
    writeSine(empty, 48000.0, 0.0);
    const std::string cut = folder.file("cut.wav");
    writeSine(cut, 48000.0, 0.5);
    {
        // The header stays, most of the data goes.
        const std::string bytes = tal::test::readWholeFile(cut);
        std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, 200);
    }
    const std::pair<std::string, const char*> rows[] = {
        {folder.file("missing.wav"), "cannot read"},
        {empty, "cannot read"},   // no data chunk
        {cut, "damaged or cut short"},
    };
    for (const auto& [file, message] : rows) {
        SCOPED_TRACE(file);
        const tal::test::ToolRun run =
            tal::test::runTool(TAL_TOOL_PATH, "shot '" + folder.file("never.png") + "' --audio '" + file + "'");
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
    }
}

// With the right channel in a channel group of its own, the GROUP selector's second group shows the
// spectrum of that group's analyser: drawn (as noise draws it in the first group) and another
// picture than the first group's, which analyses the left channel. Without a signal both groups draw
// the same display, the response curve as thick in one as in the other. A reference image of the
// second group's spectrum at 1x and 2x.
TEST(ProductSpectrumShot, EachChannelGroupShowsItsOwnSpectrum) {
    const std::string split = " --set plugin.modMain.io-params.grouping:1=1";
    const std::string second = " --set plugin.modMain.groupsel=1";
    for (const auto& [scale, name] : {std::pair{1.0, "main-window-spectrum-group2-1x"},
                                      std::pair{2.0, "main-window-spectrum-group2-2x"}}) {
        SCOPED_TRACE(scale);
        tal::test::TempFolder folder;
        std::map<std::string, Shot> shots;
        for (const auto& [file, options] :
             {std::pair{"first.png", "--signal noise" + split}, std::pair{"second.png", "--signal noise" + split + second},
              std::pair{"first-silent.png", "--signal silence" + split},
              std::pair{"second-silent.png", "--signal silence" + split + second}}) {
            ASSERT_TRUE(tal::test::runShot(folder, folder.file(file), std::string(kRest) + "wait 1.5\n",
                                           options + " --scale " + std::to_string(scale)));
            ASSERT_TRUE(shots[file].read(folder.file(file)));
        }
        const double pixels = (kDisplayRight - kDisplayLeft) * scale;
        EXPECT_GT(double(differingInDisplay(shots["first.png"], shots["first-silent.png"], scale).size()), pixels / 2);
        EXPECT_GT(double(differingInDisplay(shots["second.png"], shots["second-silent.png"], scale).size()), pixels / 2);
        EXPECT_GT(double(differingInDisplay(shots["second.png"], shots["first.png"], scale).size()), pixels / 4);
        EXPECT_TRUE(differingInDisplay(shots["first-silent.png"], shots["second-silent.png"], scale).empty());
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(shots["second.png"].toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, name, 2, 0));
    }
}

// The luma of a pixel's encoded values, 0 to 255.
double encodedLumaOf(const std::uint8_t* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }

// The configuration folder of the tools this program runs, for the lifetime of the object: a
// scheme chosen in a shot is stored there and must not reach the other tests.
class ScopedConfigFolder {
public:
    explicit ScopedConfigFolder(const std::string& folder) {
        if (const char* was = std::getenv("XDG_CONFIG_HOME")) {
            mHadOne = true;
            mSaved = was;
        }
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~ScopedConfigFolder() {
        if (mHadOne)
            setenv("XDG_CONFIG_HOME", mSaved.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    ScopedConfigFolder(const ScopedConfigFolder&) = delete;
    ScopedConfigFolder& operator=(const ScopedConfigFolder&) = delete;

private:
    bool mHadOne = false;
    std::string mSaved;
};

// A shipped colour scheme (its row in the colour editor's scheme list) at a window scale.
struct SchemeAtScale {
    const char* name;
    int row;
    double scale;
};

// The row's name in test names and listings: "HighContrast_1_5x".
std::string schemeRowName(const SchemeAtScale& row) {
    std::string name;
    for (const char* c = row.name; *c != 0; ++c)
        if (*c != ' ')
            name += c > row.name && c[-1] == ' ' ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
    return name + "_" + tal::test::scaleName(row.scale);
}
void PrintTo(const SchemeAtScale& row, std::ostream* out) { *out << schemeRowName(row); }

// One test a scheme and scale: each takes two runs of the tool.
class ProductSpectrumLine : public ::testing::TestWithParam<SchemeAtScale> {};

// In every shipped colour scheme (chosen in the colour editor, which then closes) and at 1x, 1.5x and
// 2x the spectrum's line is at least 1.5 points wide and stands out at least 4.5:1 from the plot,
// measured on the drawn pixels. In each column of the plot (below its tools) the pixels that noise
// changes against silence are the line's, each covered as far as its value lies from the plot's
// towards the column's brightest line pixel: the pixels covered at least an eighth span the line's
// height in that column, which a line w wide spans at least w of, and their coverage adds up to
// its ink, at least 90 % of w (the round brush's stamps along the line meet by their maximum, which
// leaves its edge pixels a little short of the swept area; a line one point wide stays well below).
// The column's brightest line pixel against the plot under it gives the contrast. The medians over
// the columns count, so that the curve and handles crossing the line do not.
TEST_P(ProductSpectrumLine, IsWideAndStandsOutFromThePlot) {
    const SchemeAtScale& scheme = GetParam();
    const double scale = scheme.scale;
    tal::test::TempFolder config;
    ScopedConfigFolder useConfig(config.path());
    // The settings, "Colours...", the scheme drop-down, the scheme's row, the settings again.
    const std::string choose = "click L 767 17\nwait 0.3\nclick L 670 157\nwait 0.3\nclick L 600 70\nwait 0.3\n"
                               "click L 400 " + std::to_string(94 + 17 * scheme.row) +
                               "\nwait 0.3\nclick L 767 17\nwait 0.3\n";
    Shot noise, silence;
    for (auto [signal, shot] : {std::pair{"noise", &noise}, std::pair{"silence", &silence}}) {
        tal::test::TempFolder folder;
        std::string output;
        ASSERT_TRUE(tal::test::runShot(folder, folder.file("shot.png"), choose + kRest + "wait 1.5\n",
                                       std::string("--signal ") + signal + " --scale " + std::to_string(scale) +
                                           " --get display:@box",
                                       &output));
        shot->takeValues(output);
        ASSERT_TRUE(shot->read(folder.file("shot.png")));
    }
    double left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(noise.values["display:@box"].c_str(), "%lf %lf %lf %lf", &left, &top, &right, &bottom), 4);
    std::vector<double> spans, inks, contrasts;
    for (int x = int(left) + 2; x < int(right) - 2; ++x) {
        double peak = -1.0, peakContrast = 0.0;
        // The pixels' values with noise and with silence, weighted as the blend is: in the
        // encoded values, where a pixel half covered lies half way.
        std::vector<std::pair<double, double>> changed;
        for (int y = int(top + 30 * scale); y < int(bottom) - 2; ++y) {
            if (noise.sameAt(silence, x, y))
                continue;
            const double on = encodedLumaOf(noise.at(x, y)), off = encodedLumaOf(silence.at(x, y));
            changed.emplace_back(on, off);
            if (on - off > peak) {
                peak = on - off;
                peakContrast = tal::test::contrastRatio(tal::test::relativeLuminance(noise.at(x, y)),
                                                        tal::test::relativeLuminance(silence.at(x, y)));
            }
        }
        if (changed.empty() || peak <= 0.0)
            continue;
        double ink = 0.0;
        int span = 0;
        for (const auto& [on, off] : changed) {
            const double coverage = std::clamp((on - off) / peak, 0.0, 1.0);
            ink += coverage;
            span += coverage >= 0.125 ? 1 : 0;
        }
        spans.push_back(span);
        inks.push_back(ink);
        contrasts.push_back(peakContrast);
    }
    ASSERT_GT(double(spans.size()), 0.8 * (right - left));
    std::sort(spans.begin(), spans.end());
    std::sort(inks.begin(), inks.end());
    std::sort(contrasts.begin(), contrasts.end());
    EXPECT_GE(spans[spans.size() / 2], 1.5 * scale) << "pixels";
    EXPECT_GE(inks[inks.size() / 2], 0.9 * 1.5 * scale) << "pixels";
    EXPECT_GE(contrasts[contrasts.size() / 2], 4.5);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, ProductSpectrumLine,
    ::testing::Values(SchemeAtScale{"Dark", 0, 1.0}, SchemeAtScale{"Dark", 0, 1.5}, SchemeAtScale{"Dark", 0, 2.0},
                      SchemeAtScale{"Midnight", 1, 1.0}, SchemeAtScale{"Midnight", 1, 1.5},
                      SchemeAtScale{"Midnight", 1, 2.0}, SchemeAtScale{"High contrast", 2, 1.0},
                      SchemeAtScale{"High contrast", 2, 1.5}, SchemeAtScale{"High contrast", 2, 2.0}),
    [](const ::testing::TestParamInfo<SchemeAtScale>& info) { return schemeRowName(info.param); });

TEST(ProductSpectrumShot, MatchesItsReferenceImagesAt1xAnd2x) {
    for (const auto& [scale, name] : {std::pair{1.0, "main-window-spectrum-1x"}, std::pair{2.0, "main-window-spectrum-2x"}}) {
        SCOPED_TRACE(name);
        tal::test::TempFolder folder;
        ASSERT_TRUE(runOnSignal(folder, "noise", scale, std::string(kRest) + "wait 1.5\n", "main.png"));
        Shot shot;
        ASSERT_TRUE(shot.read(folder.file("main.png")));
        tal::CLinearBitmap bitmap;
        ASSERT_TRUE(shot.toBitmap(bitmap));
        EXPECT_TRUE(tal::matchesReference(bitmap, name, 2, 0));
    }
}

} // namespace
