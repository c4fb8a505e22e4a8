#pragma once
#include "Other/CLinearBitmap.h"
#include "PngFile.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tal::test {

// A picture `delmaro-tool shot` wrote, read back as rows of red, green and blue bytes, with the
// values the run printed for its --get options.
struct ShotPicture {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    std::map<std::string, std::string> values;   // "name=value" lines of the tool's output

    // Reads the PNG; false with the reason in error.
    bool read(const std::string& png, std::string& error) {
        return delmaro_tool::readPngFile(png, width, height, rgb, error);
    }
    // Reads the PNG as an assertion (the reason in its message).
    ::testing::AssertionResult read(const std::string& png) {
        std::string error;
        if (!read(png, error))
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }
    // The red, green and blue bytes of the pixel at (x, y).
    const std::uint8_t* at(int x, int y) const { return &rgb[std::size_t((y * width + x) * 3)]; }
    // The pixel under the window point (x, y) at a scale of pixels per point.
    const std::uint8_t* at(double x, double y, double scale) const {
        return at(int(std::floor(x * scale)), int(std::floor(y * scale)));
    }
    bool sameAt(const ShotPicture& other, int x, int y) const { return std::memcmp(at(x, y), other.at(x, y), 3) == 0; }
    // The pixel at (x, y) as six lower-case hexadecimal digits ("1b1f25").
    std::string colourAt(int x, int y) const {
        char text[8];
        const std::uint8_t* p = at(x, y);
        std::snprintf(text, sizeof text, "%02x%02x%02x", p[0], p[1], p[2]);
        return text;
    }
    // The picture as an opaque bitmap (for the reference-image check); false when it has no size.
    bool toBitmap(CLinearBitmap& bitmap) const {
        if (bitmap.setSize(width, height, true) != nullptr)
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = bitmap.pixel(x, y);
                std::memcpy(p, at(x, y), 3);
                p[3] = 255;
            }
        return true;
    }
    // Takes the "name=value" lines of a run's output into values.
    void takeValues(const std::string& output) {
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            if (const std::size_t eq = line.find('='); eq != std::string::npos)
                values[line.substr(0, eq)] = line.substr(eq + 1);
    }
};

// The numbers of a --get value, such as a geometry ("left top right bottom" or "left right").
inline std::vector<double> numbersOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> out;
    for (double v; in >> v;)
        out.push_back(v);
    return out;
}

// Reads the picture at png straight into an opaque bitmap; false with the reason in error.
inline bool readShotBitmap(const std::string& png, CLinearBitmap& bitmap, std::string& error) {
    ShotPicture shot;
    if (!shot.read(png, error))
        return false;
    if (!shot.toBitmap(bitmap)) {
        error = "no bitmap";
        return false;
    }
    return true;
}

// An event script's left click at (x, y) points of the main window, and a pause for the editor to
// answer it.
inline std::string clickAt(int x, int y) {
    return "click L " + std::to_string(x) + " " + std::to_string(y) + "\nwait 0.3\n";
}

// Runs `delmaro-tool shot 'png' [--events script] options`; the event script (steps one a line,
// none when empty) is written to folder's "events.txt". A failed run carries the tool's output.
inline ::testing::AssertionResult runShot(const TempFolder& folder, const std::string& png, const std::string& script,
                                          const std::string& options, std::string* output = nullptr) {
    std::string arguments = "shot '" + png + "'";
    if (!script.empty()) {
        const std::string events = folder.file("events.txt");
        std::ofstream(events) << script;
        arguments += " --events '" + events + "'";
    }
    const ToolRun run = runTool(TAL_TOOL_PATH, arguments + " " + options);
    if (output != nullptr)
        *output = run.output;
    if (run.status != 0)
        return ::testing::AssertionFailure() << run.output;
    return ::testing::AssertionSuccess();
}

// A window scale as a parameterised test's name: "1x", "1_5x", "1_25x", "0_8x" (to the hundredth).
inline std::string scaleName(double scale) {
    const long hundredths = std::lround(scale * 100.0);
    std::string name = std::to_string(hundredths / 100);
    if (const long fraction = hundredths % 100; fraction != 0) {
        std::string digits = (fraction < 10 ? "0" : "") + std::to_string(fraction);
        if (digits.back() == '0')
            digits.pop_back();
        name += "_" + digits;
    }
    return name + "x";
}

// The name of a test whose parameter is a window scale.
inline std::string scaleParamName(const ::testing::TestParamInfo<double>& info) { return scaleName(info.param); }

// Runs the shot with the event steps (none: no script) in a folder of its own and reads back its
// picture and its --get values.
inline ::testing::AssertionResult takeShot(const std::string& options, const std::vector<std::string>& steps,
                                           ShotPicture& shot) {
    TempFolder folder;
    const std::string png = folder.file("shot.png");
    std::string script, output;
    for (const std::string& step : steps)
        script += step + "\n";
    if (::testing::AssertionResult ran = runShot(folder, png, script, options, &output); !ran)
        return ran;
    shot.takeValues(output);
    return shot.read(png);
}

} // namespace tal::test
