/*
 * Builds the product's palette items, loads an editor description's palette without a real screen
 * or plug-in, and draws that palette as a picture. loadPalette is the path most callers take: it
 * registers the product's creator tables, installs timers and a headless window backend only when
 * the process has none, loads the product's shared object when missing, then builds a root that
 * the description loads onto. renderPaletteSheet walks the loaded palette's tree into rows, sizes
 * the picture from them and paints swatches with the internal Canvas and drawSwatch helpers. The
 * PNG helpers at the end return only success or failure.
 */
#include "PaletteSheet.h"
#include "PngFile.h"
#include "ProductResources.h"

#include "Audio/Processes/ProcessCreators.h"
#include "Core/CApplication.h"

#include "Core/CByteBuffer.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CError.h"
#include "Core/CFileReader.h"
#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "Core/CObjectEventBridgeHandler.h"
#include "Core/COutputStream.h"
#include "Core/CPumpedEventBridge.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CXMLLoader.h"
#include "Core/RecordTags.h"
#include "Other/CColor.h"
#include "Platform/CHeadlessWindowBackend.h"
#include "Platform/CPumpedMainLoopTimers.h"
#include "ProductCreators.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicColorData.h"
#include "UI/CDynamicPalette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace delmaro_tool {

using namespace tal;

CError* writeDefaultPaletteItem(COutputStream& out) {
    CWriteSeqBuffer body;
    delete body.write32(1);
    delete body.writeString(CString());
    CByteBuffer bytes;
    // The body, a 32-bit 1 and then an empty string, is moved into a plain buffer, because
    // writeCompressedData takes a byte buffer and frames it under kTagAppData;
    // readDefaultPaletteItem reads that same tag back.
    body.moveTo(bytes);
    return out.writeCompressedData(bytes, kTagAppData);
}

CError* readDefaultPaletteItem(const CString& path, CByteBuffer& item) {
    CFileReader file;
    if (CError* error = file.open(path))
        return error;
    return file.readCompressedData(item, kTagAppData);
}

CError* loadProductSharedObject(CObject*& shared) {
    // Cleared first, so the caller sees null after any failure.
    shared = nullptr;
    // Indexing comes first, so that SharedData.xml is among the indexed resources before
    // initSharedObject is given that name.
    if (std::string error = indexProductResources(); !error.empty())
        return newError(CString(error.c_str()));
    installProcessFactories();
    if (CError* error = CApplication::initSharedObject(CString("SharedData.xml")))
        return error;
    shared = CObject::sharedObject();
    return nullptr;
}

CError* setStandInInstance(CObject& root) {
    // Built once per process. Errors from addChild are deleted, so a partial tree is still
    // returned as the root.
    static CObject* const instanceRoot = []() -> CObject* {
        auto* object = new CObject;
        object->initRoot(nullptr);
        CObject* plugin = nullptr;
        CObject* connector = nullptr;
        CError* error = object->addChild(plugin, CString("core:object"), CString("plugin"), true);
        if (error == nullptr)
            error = plugin->addChild(connector, CString("other:param-interface-base-connector-uni"),
                                     CString("interface-base-connector"), true);
        delete error;
        return object;
    }();
    // Static, because the root receives the address of this pointer, not the pointer itself, and
    // that address must stay valid for as long as the root can read it.
    static CObject* instanceLocation = instanceRoot;
    return root.setPtrAttr(CString("BaseConnectorRootPtr"), &instanceLocation, false);
}

CError* loadPalette(const CString& description, const CByteBuffer& item, CObject*& root, CDynamicPalette*& palette) {
    for (const CCreatorTableEntry* const* table = productCreatorTables(); *table != nullptr; ++table)
        CCreatorRegistry::instance().registerTable(*table);
    // The description's windows want an event bridge, a shared object (their trees change at run
    // time), main-loop timers and a window system while they load; they open on a headless screen
    // and are never drawn here, so the bridge goes once the tree is built. The shared object, the
    // timers (never advanced) and the screen, when the process has none, last as long as it.
    if (CMainLoopTimers::current() == nullptr) {
        // Static, so it outlives every root. An existing current instance is kept, not replaced.
        static CPumpedMainLoopTimers timers;
        CMainLoopTimers::setCurrent(&timers);
    }
    if (CWindowBackend::current() == nullptr) {
        static CHeadlessWindowBackend screen;
        CWindowBackend::setCurrent(&screen);
    }
    if (CObject::sharedObject() == nullptr) {
        // Stays for the process.
        CObject* shared = nullptr;
        if (CError* error = loadProductSharedObject(shared))
            return error;
    }
    // root is set before any step that can fail, so the caller releases it even when an error is
    // returned; palette stays null until the lookup below succeeds.
    auto* handler = new CObjectEventBridgeHandler;
    root = handler;
    root->initRoot(new CEventRegistry);
    palette = nullptr;
    // A local object: it exists only while this function runs, which covers the description's load
    // and the item's application.
    CPumpedEventBridge bridge(*handler);
    if (CError* error = setStandInInstance(*root))
        return error;
    if (CError* error = CXMLLoader::loadXMLData(*root, description, true))
        return error;
    // Null when the object is missing or is not a palette; both cases give the error below.
    palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
    if (palette == nullptr)
        return newError("The description has no palette 'ui.palette'.");
    // Whatever applying the item returns becomes the result, and root and palette stay set either
    // way.
    return palette->applyPaletteItem(item);
}

namespace {

struct Canvas {
    RgbImage& image;
    void fill(int x, int y, int w, int h, const std::uint8_t rgb[3]) {
        // Clips the rectangle to the picture, so swatches that reach past an edge are cut off.
        // Byte index example: width 100, pixel (2, 1), channel 0 gives (1*100+2)*3 = 306.
        for (int j = std::max(0, y); j < std::min(image.height, y + h); ++j)
            for (int i = std::max(0, x); i < std::min(image.width, x + w); ++i)
                for (int c = 0; c < 3; ++c)
                    image.pixels[std::size_t((j * image.width + i) * 3 + c)] = rgb[c];
    }
};

// A swatch: the ramp's dark half as a strip on the left, the colour itself over the rest.
void drawSwatch(Canvas& canvas, int x, int y, int size, const CColor& color, const std::uint8_t panel[3]) {
    const std::uint8_t* table = color.toneTable();
    // A colour without a tone table draws nothing, so the panel colour shows through.
    if (table == nullptr)
        return;
    const double alpha = std::clamp(color.opacity(), 0.0, 1.0);
    const int strip = size / 4;
    for (int i = 0; i < size; ++i) {
        // The table has 4 bytes per tone and the first three are read as RGB. Example: size 20
        // gives strip 5, so columns 0 to 4 use tones 64, 102, 140, 178 and 216, and columns 5 to
        // 19 use tone 255.
        const int tone = i < strip ? 64 + (191 * i) / std::max(1, strip) : 255;
        std::uint8_t rgb[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = std::uint8_t(std::lround(panel[c] + (table[4 * tone + c] - panel[c]) * alpha));
        canvas.fill(x + i, y, 1, size, rgb);
    }
}

} // namespace

RgbImage renderPaletteSheet(CDynamicPalette& palette, double scale) {
    const auto px = [scale](int n) { return int(std::lround(n * scale)); };
    // At scale 1 these are 20, 4, 12 and 10 pixels; at 1.5 they are 30, 6, 18 and 15.
    const int cell = px(20), gap = px(4), margin = px(12), groupGap = px(10);
    // Rows: each colour with data of its own, in child order (nested colours follow their parent).
    std::vector<const CDynamicColor*> rows;
    std::vector<bool> groupStart;
    bool pendingGroup = false;
    // The lambda takes itself as a parameter so that it can recurse. A colour without data adds no
    // row but still has its children searched. A titled non-colour only marks the next row as
    // starting a group, and its own children are not searched.
    const auto collect = [&](auto&& self, CObject* parent) -> void {
        for (int i = 0; i < parent->childCount(); ++i) {
            CObject* child = parent->child(i);
            if (auto* color = dynamic_cast<CDynamicColor*>(child)) {
                if (color->colorData() != nullptr) {
                    rows.push_back(color);
                    groupStart.push_back(pendingGroup);
                    pendingGroup = false;
                }
                self(self, child);
            } else if (!child->getTextAttr("title").isEmpty()) {
                pendingGroup = true;
            }
        }
    };
    collect(collect, &palette);
    // Starts at 1, so a palette without rows still gets a picture wide enough for one entry and
    // the hover column.
    int maxEntries = 1;
    for (const CDynamicColor* color : rows)
        maxEntries = std::max(maxEntries, int(color->colorData()->entryCount()));
    RgbImage image;
    // Entries sit at margin + e*(cell+gap), and the hover swatch sits one extra gap further right.
    // Example with maxEntries 3 at scale 1: width = 24 + 4*24 + 4 = 124, and the hover swatch runs
    // from x 88 to 108.
    image.width = 2 * margin + (maxEntries + 1) * (cell + gap) + gap;
    int height = 2 * margin;
    for (std::size_t r = 0; r < rows.size(); ++r)
        height += cell + gap + (groupStart[r] && r > 0 ? groupGap : 0);
    image.height = height;
    image.pixels.assign(std::size_t(image.width * image.height * 3), 0);
    Canvas canvas{image};
    const CColor* panelColor = palette.getColor(CString("Panel"), 0.0);
    std::uint8_t panel[3] = {0, 0, 0};
    // The panel colour is tone 255 of the "Panel" colour's table, and black when that colour has
    // no table.
    if (const std::uint8_t* t = panelColor->toneTable())
        for (int c = 0; c < 3; ++c)
            panel[c] = t[4 * 255 + c];
    canvas.fill(0, 0, image.width, image.height, panel);
    int y = margin;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (groupStart[r] && r > 0)
            y += groupGap;
        const CDynamicColorData* data = rows[r]->colorData();
        for (int e = 0; e < data->entryCount(); ++e)
            drawSwatch(canvas, margin + e * (cell + gap), y, cell, *data->entry(e), panel);
        // The hover swatch goes in the column after the widest row, so hover colours line up
        // whatever their own row's entry count.
        if (data->hasHover())
            drawSwatch(canvas, margin + maxEntries * (cell + gap) + gap, y, cell, *data->hoverColor(), panel);
        y += cell + gap;
    }
    return image;
}

bool writePngRgb(const std::string& path, const RgbImage& image) {
    std::string error;
    // The reason for any failure is dropped; only the result is returned.
    return writePngFile(path, image.width, image.height, image.pixels.data(), error);
}

bool readPngRgb(const std::string& path, RgbImage& image) {
    std::string error;
    return readPngFile(path, image.width, image.height, image.pixels, error);
}

} // namespace delmaro_tool
