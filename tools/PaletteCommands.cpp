// "delmaro-tool palette-default OUT": writes the palette item the product starts from.
// "delmaro-tool sheet --palette OUT.png [--scale S] [--description FILE]": draws every colour of the
// product palette (gradient entries and hover colours) as swatches on the panel colour.
// "delmaro-tool palette-schemes SOURCE.txt OUT.txt [--description FILE] [--item FILE]": turns the
// shipped colour schemes into a preset source for "delmaro-tool bank --registry
// param-registry-uicolor": each scheme starts from the description's colours, changes the ones its
// source names, and becomes a preset whose "palette" is the resulting palette item (in hexadecimal).
#include "COutputFile.h"
#include "DelmaroTool.h"
#include "PaletteSheet.h"
#include "ProductResources.h"
#include "ToolErrorText.h"

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CObject.h"
#include "Core/CSystem.h"
#include "Core/NumberText.h"
#include "UI/CDynamicPalette.h"

#include "UI/CDynamicColor.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace delmaro_tool {

using namespace tal;

namespace {

// One line of a scheme: "NAME = TONE [CONTRAST [OPACITY]]".
struct CSchemeColour {
    int line = 0;
    std::string name, tone;
    std::vector<double> values;   // contrast, then opacity
};

struct CScheme {
    std::string name;
    std::vector<CSchemeColour> colours;
};

// The source: "scheme NAME" starts a scheme, "#" lines and blank lines are skipped.
bool parseSchemes(const std::string& path, std::vector<CScheme>& schemes, std::string& error) {
    std::string source;
    if (error = readWholeFile(path, "", source); !error.empty())
        return false;
    std::istringstream in(source);
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        std::istringstream words(text);
        std::string first;
        if (!(words >> first) || first[0] == '#')
            continue;
        const std::string where = path + ":" + std::to_string(line) + ": ";
        if (first == "scheme") {
            std::string name;
            std::getline(words >> std::ws, name);
            if (name.empty()) {
                error = where + "a scheme needs a name";
                return false;
            }
            schemes.push_back({name, {}});
            continue;
        }
        std::string equals;
        CSchemeColour colour{line, first, {}, {}};
        double value = 0.0;
        if (schemes.empty() || !(words >> equals >> colour.tone) || equals != "=") {
            error = where + "expected 'scheme NAME' or 'COLOUR = TONE [CONTRAST [OPACITY]]'";
            return false;
        }
        while (words >> value) colour.values.push_back(value);
        if (!words.eof() || colour.values.size() > 2) {
            error = where + "expected at most a contrast and an opacity after the tone";
            return false;
        }
        schemes.back().colours.push_back(colour);
    }
    return true;
}

// Applies a scheme line to its colour: only what the colour lets the user edit.
std::string applySchemeColour(CDynamicPalette& palette, const CSchemeColour& colour) {
    CDynamicColor* target = palette.findColor(CString(colour.name.c_str()));
    if (target == nullptr)
        return "no colour '" + colour.name + "'";
    const bool hexTone = colour.tone.size() == 6 && colour.tone.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!target->isToneEditable() || !hexTone)
        return "'" + colour.name + "' takes no tone '" + colour.tone + "'";
    if (!colour.values.empty() && !target->isContrastEditable())
        return "'" + colour.name + "' takes no contrast";
    if (colour.values.size() > 1 && !target->isOpacityEditable())
        return "'" + colour.name + "' takes no opacity";
    CError* error = target->setAttr(CString("tone"), CString(colour.tone.c_str()), true);
    if (error == nullptr && !colour.values.empty())
        error = target->setDoubleAttr(CString("contrast"), colour.values[0], true);
    if (error == nullptr && colour.values.size() > 1)
        error = target->setDoubleAttr(CString("opacity"), colour.values[1], true);
    return error == nullptr ? std::string() : "'" + colour.name + "': " + takeErrorText(error);
}

// The palette item to start from, and the application data sent to a scratch folder, so that the
// palette's cache of this machine is neither read nor written (the caller removes the folder). Empty,
// or what went wrong.
std::string prepareScratchPalette(const std::string& item, CByteBuffer& bytes, std::string& folder) {
    if (CError* error = readDefaultPaletteItem(frameworkPath(item), bytes))
        return "cannot read '" + item + "': " + takeErrorText(error);
    char scratch[] = "/tmp/delmaro-palette-XXXXXX";
    if (mkdtemp(scratch) == nullptr)
        return "cannot make a scratch folder";
    folder = scratch;
    CSystem::setUserPreferencesFolderForTest(CString(scratch));
    return {};
}

// Checks the files the palette is made from, and the output against every file the command reads
// (source: "" for none), before anything is written: an error line, or empty.
std::string checkPaletteFiles(COutputFile& output, const std::string& source, const std::string& description,
                              const std::string& item) {
    for (const auto& [path, role] : {std::pair(description, "the description "), std::pair(item, "the palette item ")})
        if (std::string error = checkInput(path, role); !error.empty())
            return error;
    std::vector<CInputFile> inputs = {{description, "the description read with --description"},
                                      {item, "the palette item read with --item"}};
    if (!source.empty())
        inputs.push_back({source, "the source"});
    return checkOutput(output, inputs);
}

} // namespace

int runPaletteSchemes(std::span<const char* const> args) {
    std::string description = TAL_DEFAULT_UI_DESCRIPTION, item = TAL_DEFAULT_PALETTE_ITEM;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        if (arg == "--description" && i + 1 < args.size())
            description = args[++i];
        else if (arg == "--item" && i + 1 < args.size())
            item = args[++i];
        else if (arg.rfind("--", 0) != 0)
            paths.push_back(arg);
        else
            return fail("usage: palette-schemes SOURCE.txt OUT.txt [--description FILE] [--item FILE]");
    }
    if (paths.size() != 2)
        return fail("usage: palette-schemes SOURCE.txt OUT.txt [--description FILE] [--item FILE]");
    COutputFile output(paths[1], "");
    if (std::string error = checkPaletteFiles(output, paths[0], description, item); !error.empty())
        return fail(error);
    std::vector<CScheme> schemes;
    std::string problem;
    if (!parseSchemes(paths[0], schemes, problem))
        return fail(problem);
    CByteBuffer bytes;
    std::string scratch;
    if (const std::string problem = prepareScratchPalette(item, bytes, scratch); !problem.empty())
        return fail(problem);
    setProductResourceMadeHere("AppDataGlobal_uicolor-presets");
    CObject* root = nullptr;
    CDynamicPalette* palette = nullptr;
    std::string out = "# Written by delmaro-tool palette-schemes from " + paths[0] + "\n";
    if (CError* error = loadPalette(frameworkPath(description), bytes, root, palette))
        problem = "cannot load the palette of '" + description + "': " + takeErrorText(error);
    for (const CScheme& scheme : schemes) {
        if (!problem.empty())
            break;
        if (CError* error = palette->applyDefaults()) {
            problem = takeErrorText(error);
            break;
        }
        for (const CSchemeColour& colour : scheme.colours) {
            const std::string failure = applySchemeColour(*palette, colour);
            if (!failure.empty()) {
                problem = paths[0] + ":" + std::to_string(colour.line) + ": " + failure;
                break;
            }
        }
        CByteBuffer schemeItem;
        if (problem.empty())
            if (CError* error = palette->writePaletteItem(schemeItem))
                problem = takeErrorText(error);
        static const char digits[] = "0123456789abcdef";
        out += "\npreset " + scheme.name + "\npalette = hex:";
        for (std::int32_t i = 0; i < schemeItem.size(); ++i) {
            const std::uint8_t byte = schemeItem.data()[i];
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
        out += "\n";
    }
    if (root != nullptr)
        root->release();
    std::filesystem::remove_all(scratch);
    if (!problem.empty())
        return fail(problem);
    if (std::string error = output.write(out.data(), out.size()); !error.empty())
        return fail(error);
    return 0;
}

int runPaletteDefault(std::span<const char* const> args) {
    if (args.size() != 1)
        return fail("usage: palette-default OUT");
    COutputFile output(args[0], "");
    if (std::string error = checkOutput(output, {}); !error.empty())
        return fail(error);
    if (std::string error = output.write([](CFileWriter& file) { return writeDefaultPaletteItem(file); }); !error.empty())
        return fail(error);
    return 0;
}

int runPaletteSheet(std::span<const char* const> args) {
    std::string out, description = TAL_DEFAULT_UI_DESCRIPTION, item = TAL_DEFAULT_PALETTE_ITEM;
    double scale = 1.0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--palette" && hasValue)
            out = args[++i];
        else if (arg == "--scale" && hasValue)
            scale = parseDouble(args[++i]);
        else if (arg == "--description" && hasValue)
            description = args[++i];
        else if (arg == "--item" && hasValue)
            item = args[++i];
        else
            return fail("usage: sheet --palette OUT.png [--scale S] [--description FILE] [--item FILE]");
    }
    if (out.empty() || !(scale >= 0.5 && scale <= 8.0))
        return fail("usage: sheet --palette OUT.png [--scale S] (S from 0.5 to 8)");
    COutputFile output(out, "");
    if (std::string error = checkPaletteFiles(output, "", description, item); !error.empty())
        return fail("sheet: " + error);
    // The sheet shows the description's colours.
    CByteBuffer bytes;
    std::string scratch;
    if (const std::string problem = prepareScratchPalette(item, bytes, scratch); !problem.empty())
        return fail(problem);
    CObject* root = nullptr;
    CDynamicPalette* palette = nullptr;
    CError* error = loadPalette(frameworkPath(description), bytes, root, palette);
    int result = 0;
    if (error != nullptr) {
        result = fail("cannot load the palette of '" + description + "': " + takeErrorText(error));
    } else {
        const RgbImage sheet = renderPaletteSheet(*palette, scale);
        if (std::string problem = writePng(output, sheet.width, sheet.height, sheet.pixels.data()); !problem.empty())
            result = fail("sheet: " + problem);
    }
    if (root != nullptr)
        root->release();
    std::filesystem::remove_all(scratch);
    return result;
}

} // namespace delmaro_tool
