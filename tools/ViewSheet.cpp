/*
 * Builds a PNG of a view description for the sheet command. The XML is compiled to a binary image
 * and loaded onto a fresh object tree whose creator registry maps "ui:view" to the sheet view, and
 * its palette is filled from the description's own colours. The first root view found is handed to
 * renderViewSheet. runViewSheet checks arguments and output, points the preferences folder at a
 * temporary folder for the run, renders, writes the PNG, and removes that folder on every path
 * after creating it.
 */
#include "ViewSheet.h"

#include "COutputFile.h"
#include "DelmaroTool.h"
#include "DescriptionCompiler.h"
#include "ToolErrorText.h"

#include "Core/CByteBuffer.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CError.h"
#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CXMLLoader.h"
#include "Core/Log.h"
#include "Core/CSystem.h"
#include "Core/NumberText.h"
#include "Other/CLinearBitmap.h"
#include "ProductCreators.h"
#include "UI/CDynamicPalette.h"
#include "UI/CView.h"
#include "UI/CViewColorTable.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

namespace delmaro_tool {

using namespace tal;

namespace {

CView* findRootView(CObject* object) {
    // The search is depth-first and tests an object before its children, so the first parentless
    // view in tree order wins.
    if (auto* view = dynamic_cast<CView*>(object); view != nullptr && view->parentPlacement() == nullptr) return view;
    for (int i = 0; i < object->childCount(); ++i)
        if (CView* found = findRootView(object->child(i))) return found;
    return nullptr;
}

} // namespace

bool renderDescriptionSheet(const std::string& path, double scale, CLinearBitmap& out, std::string& error) {
    std::string text;
    if (error = readWholeFile(path, "the description ", text); !error.empty()) return false;
    std::vector<std::uint8_t> image;
    if (!compileDescription(text, image, error)) {
        error = path + ": " + error;
        return false;
    }
    static const CCreatorTableEntry kSheetTable[] = {
        {"ui:view", &createSheetView, &CView::initScheme},
        {"", nullptr, nullptr},
    };
    // The sheet's "ui:view" is registered first and stays; the product's entry is skipped.
    CCreatorRegistry::instance().registerTable(kSheetTable);
    // The list of product tables ends at a null pointer.
    for (const CCreatorTableEntry* const* table = productCreatorTables(); *table != nullptr; ++table)
        CCreatorRegistry::instance().registerTable(*table);
    auto* tree = new CObject;
    tree->initRoot(new CEventRegistry);
    CError* failure = CXMLLoader::loadImage(*tree, image.data(), std::int32_t(image.size()), false, true);
    if (failure == nullptr) {
        if (auto* palette = dynamic_cast<CDynamicPalette*>(tree->findObject(CString("ui.palette")))) {
            // An item without entries: every colour takes its description's values.
            CWriteSeqBuffer body;
            // The error object returned by each write is deleted here.
            delete body.write32(1);
            delete body.writeString(CString());
            CByteBuffer item;
            body.moveTo(item);
            failure = palette->applyPaletteItem(item);
        }
    }
    // Each step runs only when every earlier one succeeded, so failure holds the first error.
    CView* root = failure == nullptr ? findRootView(tree) : nullptr;
    if (failure == nullptr && root == nullptr) failure = newError("The description has no root view.");
    if (failure == nullptr) failure = renderViewSheet(*root, scale, out);
    const bool ok = failure == nullptr;
    // takeErrorText frees the failure, and the tree is released on both paths.
    if (!ok) error = "cannot draw '" + path + "': " + takeErrorText(failure);
    tree->release();
    return ok;
}

} // namespace delmaro_tool

namespace delmaro_tool {

int runViewSheet(std::span<const char* const> args) {
    std::string description, out;
    double scale = 1.0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        // A flag given as the last argument has no value, so it falls to the usage branch, as a
        // second positional argument does.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--description" && hasValue)
            description = args[++i];
        else if (arg == "--scale" && hasValue)
            scale = parseDouble(CString(args[++i]));
        else if (out.empty() && arg.rfind("--", 0) != 0)
            out = arg;
        else
            return fail("usage: sheet --description FILE.xml OUT.png [--scale S]");
    }
    // The check is written as a negated range so that a NaN scale is rejected too.
    if (description.empty() || out.empty() || !(scale >= 0.25 && scale <= 8.0))
        return fail("usage: sheet --description FILE.xml OUT.png [--scale S] (S from 0.25 to 8)");
    COutputFile output(out, "");
    const CInputFile inputs[] = {{description, "the description read with --description"}};
    if (std::string error = checkOutput(output, inputs); !error.empty())
        return fail("sheet: " + error);
    // mkdtemp rewrites the XXXXXX in place, so scratch then names the created folder.
    char scratch[] = "/tmp/delmaro-sheet-XXXXXX";
    if (mkdtemp(scratch) == nullptr) return fail("cannot make a scratch folder");
    CSystem::setUserPreferencesFolderForTest(CString(scratch));
    CLinearBitmap sheet;
    std::string error;
    int result = 0;
    if (!renderDescriptionSheet(description, scale, sheet, error))
        result = fail("sheet: " + error);
    else if (error = writePng(output, sheet); !error.empty())
        result = fail("sheet: " + error);
    // This line is reached on success and failure alike; the early returns above happen before the
    // folder exists.
    std::filesystem::remove_all(scratch);
    return result;
}

} // namespace delmaro_tool
