/*
 * Prepares an editor's object-tree root by setting its host-environment attributes, then applies
 * the palette's default colours once the description is loaded.
 */
#include "Audio/VST/EditorRoot.h"

#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/Log.h"
#include "UI/CDynamicPalette.h"

namespace tal {

void setUpEditorRoot(CObject& root, CObject* const* audioRoot, void* parentWindow, double visualScale) {
    reportError(root.setIntAttr(CString("IsVST3"), 1, true));
    // The location is stored rather than the root it points to, so the tree follows whatever root
    // lies there later.
    reportError(root.setPtrAttr(CString("BaseConnectorRootPtr"), const_cast<CObject**>(audioRoot), true));
    reportError(root.setPtrAttr(CString("ParentWindow"), parentWindow, true));
    reportError(root.setDoubleAttr(CString("VisualScale"), visualScale, true));
    reportError(root.setAttr(CString("plugin-tech"), CString("VST3 PlugIn Technology by Steinberg"), true));
}

CError* applyDefaultPalette(CObject& root) {
    auto* palette = dynamic_cast<CDynamicPalette*>(root.findObject(CString("ui.palette")));
    // A tree without a CDynamicPalette named "ui.palette" is not an error.
    if (palette == nullptr)
        return nullptr;
    return traceError(palette->applyDefaults(), CString("applyDefaultPalette"));
}

} // namespace tal
