#include "Audio/VST/EditorRoot.h"

#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/Log.h"
#include "UI/CDynamicPalette.h"

namespace tal {

namespace {

void logAndFreeError(CError* error) {
    if (error) {
        logError(error);
        delete error;
    }
}

} // namespace

void setUpEditorRoot(CObject& root, CObject* const* audioRoot, void* parentWindow, double visualScale) {
    logAndFreeError(root.setIntAttr(CString("IsVST3"), 1, true));
    logAndFreeError(root.setPtrAttr(CString("BaseConnectorRootPtr"), const_cast<CObject**>(audioRoot), true));
    logAndFreeError(root.setPtrAttr(CString("ParentWindow"), parentWindow, true));
    logAndFreeError(root.setDoubleAttr(CString("VisualScale"), visualScale, true));
    logAndFreeError(root.setAttr(CString("plugin-tech"), CString("VST3 PlugIn Technology by Steinberg"), true));
}

CError* applyDefaultPalette(CObject& root) {
    auto* palette = dynamic_cast<CDynamicPalette*>(root.findObject(CString("ui.palette")));
    if (palette == nullptr)
        return nullptr;
    return traceError(palette->applyDefaults(), CString("applyDefaultPalette"));
}

} // namespace tal
