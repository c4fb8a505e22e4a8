// The asset subcommands of delmaro-tool:
//
//   pack font OUT.fnt --face FILE [--face FILE]... --size PX [--scale S] [--raise PX] [--tracking PX]
//             [--metrics ASCENT,DESCENT,THIRD,FOURTH]
//   pack imageset MANIFEST OUT.is          (the manifest format: tools/ImageSetPacker.h)
//   inspect FILE.is | FILE.fnt             (through "inspect")
//   sheet IN.is|IN.fnt OUT.png [--scale S] [--text TEXT]
//   sheet --description FILE.xml OUT.png [--scale S]   (tools/ViewSheet.h)
//
// Files are written whole or not at all (COutputFile), never over a file the command reads.
#include "COutputFile.h"
#include "DelmaroTool.h"

#include "FontPacker.h"
#include "ImageSetPacker.h"
#include "SpecimenSheet.h"
#include "ToolErrorText.h"
#include "ViewSheet.h"

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace delmaro_tool {

namespace {

using namespace tal;

// Packs fonts and image sets, lists them as text and renders them to a sheet for delmaro-tool.
// Each command reads all its arguments first, then checks its inputs and its output with
// checkInput and checkOutput before doing any work, builds the asset and saves it through
// COutputFile. Errors go through fail, prefixed with the command's name. The ".fnt" test here does
// two jobs: loadAsset uses it to choose between creating a CFont and a CImageSet, and later code
// uses it to decide whether to cast a loaded set back to CFont. A bare ".fnt" (size 4) is not a
// font path.
bool isFontPath(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".fnt") == 0; }

// Accepts the text only if strtod used all of it: "12px" and "" fail, while " 3" passes because
// strtod skips leading whitespace.
bool toNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

// Loads a set or a font file, chosen by the extension ".fnt".
std::unique_ptr<CImageSet> loadAsset(const std::string& path, std::string& error) {
    // The object is held as a CImageSet pointer even when it is a CFont; callers that cast it back
    // rely on running the same isFontPath test on the same path.
    std::unique_ptr<CImageSet> set(isFontPath(path) ? new CFont : new CImageSet);
    if (CError* err = set->load(frameworkPath(path))) {
        error = "cannot read '" + path + "': " + takeErrorText(err);
        return nullptr;
    }
    // Another record version reads as an empty set without error; an empty set is never shipped.
    if (set->imageCount() == 0 && set->ranges().isEmpty()) {
        error = "'" + path + "' holds no " + (isFontPath(path) ? "font" : "image set") +
                " (another record version, or empty)";
        return nullptr;
    }
    return set;
}

// The set's file, whole, at the output checked before the set was made.
int save(const CImageSet& set, COutputFile& output, const char* what) {
    // The set is first written into memory, so an error from saveToBuffer is returned before any
    // byte reaches the file.
    const std::string error = output.write([&set](CFileWriter& file) -> CError* {
        CByteBuffer bytes;
        if (CError* err = set.saveToBuffer(bytes))
            return err;
        return file.write(bytes.data(), bytes.size());
    });
    // Returns 0 on success; otherwise returns fail's result with the command's name in front.
    return error.empty() ? 0 : fail(std::string(what) + ": " + error);
}

} // namespace

int runPackFont(std::span<const char* const> args) {
    if (args.empty())
        return fail("pack font: expected OUT.fnt --face FILE --size PX [OPTIONS]");
    const std::string output = args[0];
    FontPackOptions options;
    const std::initializer_list<std::string_view> valued = {"--face", "--metrics", "--size", "--scale", "--raise",
                                                             "--tracking"};
    // args[0] is the output, so options start at index 1. Each option must be one of the valued
    // names and must have a value after it: "--size" as the last argument fails. A repeated option
    // keeps its last value, except --face, which adds another face each time.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string a = args[i];
        if (!isOneOf(a, valued) || i + 1 >= args.size())
            return fail("pack font: " + unusableArgument(a, valued));
        const std::string v = args[++i];
        double number = 0.0;
        if (a == "--face") {
            options.faces.push_back(v);
        } else if (a == "--metrics") {
            // All four numbers must convert; "1,2,3" gives three and fails. Any text after the
            // fourth number is ignored.
            if (std::sscanf(v.c_str(), "%lf,%lf,%lf,%lf", &options.metrics[0], &options.metrics[1], &options.metrics[2],
                            &options.metrics[3]) != 4)
                return fail("pack font: --metrics needs four numbers separated by commas, got '" + v + "'");
            options.haveMetrics = true;
        } else if (!toNumber(v, number)) {
            return fail("pack font: " + a + " needs a number, got '" + v + "'");
        } else if (a == "--size") {
            options.size = number;
        } else if (a == "--scale") {
            options.scale = number;
        } else if (a == "--raise") {
            options.raise = number;
        } else if (a == "--tracking") {
            options.tracking = number;
        }
    }
    // The faces are checked only after every argument has been read. They are then passed to
    // checkOutput, so that the output path can be compared with every file the command reads.
    COutputFile out(output, "");
    std::vector<CInputFile> faces;
    for (const std::string& face : options.faces) {
        if (std::string error = checkInput(face, "the face "); !error.empty())
            return fail("pack font: " + error);
        faces.push_back({face, "a face read with --face"});
    }
    if (std::string error = checkOutput(out, faces); !error.empty())
        return fail("pack font: " + error);
    CFont font;
    std::string error;
    if (!packFont(options, font, error))
        return fail("pack font: " + error);
    return save(font, out, "pack font");
}

int runPackImageSet(std::span<const char* const> args) {
    if (args.size() != 2)
        return fail("pack imageset: expected MANIFEST OUT.is");
    COutputFile out(args[1], "");
    // This first output check covers only the manifest. The art files it names are added after
    // packing, and the output is checked again at 670.
    std::vector<CInputFile> inputs = {{args[0], "the manifest"}};
    if (std::string error = checkInput(args[0], "the manifest "); !error.empty())
        return fail("pack imageset: " + error);
    if (std::string error = checkOutput(out, inputs); !error.empty())
        return fail("pack imageset: " + error);
    CImageSet set;
    std::string error;
    std::vector<std::string> art;
    if (!packImageSet(args[0], set, error, &art))
        return fail("pack imageset: " + error);
    // The art the manifest names is known once it is read.
    for (const std::string& file : art)
        inputs.push_back({file, "art the manifest names"});
    // This check runs after packImageSet, but only save writes the output, so a clash found here
    // still leaves the output file untouched.
    if (error = checkOutput(out, inputs); !error.empty())
        return fail("pack imageset: " + error);
    return save(set, out, "pack imageset");
}

bool inspectAssetFile(const std::string& path, std::string& out, std::string& error) {
    const std::unique_ptr<CImageSet> set = loadAsset(path, error);
    if (set == nullptr)
        return false;
    char line[256];
    if (isFontPath(path)) {
        const auto& font = static_cast<const CFont&>(*set);
        std::snprintf(line, sizeof line, "font: ascent %g, descent %g, third %g, fourth %g\n", font.metrics()[0],
                      font.metrics()[1], font.metrics()[2], font.metrics()[3]);
        out += line;
    }
    // imageCount is an upper bound on indices, not a count of images, since some slots may be
    // null. For example, a count of 5 with images at 0 and 3 prints "2 images (indices below 5)".
    std::int32_t held = 0;
    for (std::int32_t i = 0; i < set->imageCount(); ++i)
        held += set->image(i) != nullptr ? 1 : 0;
    out += "image set: " + std::to_string(set->ranges().count()) + " ranges, " + std::to_string(held) +
           " images (indices below " + std::to_string(set->imageCount()) + ")\n";
    // The range list is walked with first/next. Each entry prints its key together with its first
    // and last index.
    for (auto* node = set->ranges().first(); node != nullptr; node = set->ranges().next(node)) {
        // snprintf cuts a line that is too long for the 256-byte buffer, such as one with a long
        // range key, rather than overflowing it.
        std::snprintf(line, sizeof line, "  range \"%s\" %d..%d\n", node->key.narrowed().chars8(), node->value.first,
                      node->value.last);
        out += line;
    }
    for (std::int32_t i = 0; i < set->imageCount(); ++i) {
        const CImage* image = set->image(i);
        if (image == nullptr)
            continue;
        out += "  image " + std::to_string(i) + ": " + std::to_string(image->layerCount()) + " layers\n";
        for (int k = 0; k < image->layerCount(); ++k) {
            const CImageLayer* l = image->layer(k);
            std::snprintf(line, sizeof line,
                          "    slot %d, %dx%d at (%d, %d), scale %g, %d channels, tone %d, advance %g, %s %d bytes\n",
                          l->colorIndex(), l->width(), l->height(), l->offsetX(), l->offsetY(), l->scale(),
                          l->channels(), l->tone(), l->advance(), l->isPrepared() ? "runs" : "raw", l->blockSize());
            out += line;
        }
    }
    return true;
}

int runPaletteSheet(std::span<const char* const> args);

// The delegates are found by scanning the whole argument list, so the flags may appear anywhere.
// When both flags are present, --palette wins because it is checked first.
int runSheet(std::span<const char* const> args) {
    for (const char* arg : args)
        if (std::string_view(arg) == "--palette")
            return runPaletteSheet(args);
    for (const char* arg : args)
        if (std::string_view(arg) == "--description")
            return runViewSheet(args);
    if (args.size() < 2)
        return fail("usage: sheet IN.is|IN.fnt OUT.png [--scale S] [--text TEXT]");
    double scale = 1.0;
    std::string text;
    const std::initializer_list<std::string_view> valued = {"--scale", "--text"};
    // Options start at index 2, after IN and OUT.
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string a = args[i];
        if (!isOneOf(a, valued) || i + 1 >= args.size())
            return fail("sheet: " + unusableArgument(a, valued));
        const std::string v = args[++i];
        if (a == "--scale") {
            // The negated range test also rejects a NaN that strtod parsed from "nan", because
            // every comparison with NaN is false.
            if (!toNumber(v, scale) || !(scale >= 0.25 && scale <= 8.0))
                return fail("sheet: --scale needs a number from 0.25 to 8, got '" + v + "'");
        } else if (a == "--text") {
            text = v;
        }
    }
    // As in the other commands, the output is checked against the input before the input is loaded
    // or anything is rendered.
    COutputFile out(args[1], "");
    if (std::string error = checkInput(args[0], ""); !error.empty())
        return fail("sheet: " + error);
    const CInputFile inputs[] = {{args[0], "the input file"}};
    if (std::string error = checkOutput(out, inputs); !error.empty())
        return fail("sheet: " + error);
    std::string error;
    const std::unique_ptr<CImageSet> set = loadAsset(args[0], error);
    if (set == nullptr)
        return fail("sheet: " + error);
    CLinearBitmap sheet;
    // loadAsset made a CFont for exactly this extension, which is what the static_cast depends on.
    if (isFontPath(args[0]))
        renderFontSheet(static_cast<const CFont&>(*set), scale, text, sheet);
    else
        renderImageSetSheet(*set, scale, sheet);
    // The PNG also goes through COutputFile, so a failure while writing leaves any earlier file at
    // OUT as it was.
    if (error = writePng(out, sheet); !error.empty())
        return fail("sheet: " + error);
    return 0;
}

} // namespace delmaro_tool
