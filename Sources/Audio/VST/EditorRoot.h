#pragma once

namespace tal {

class CError;
class CObject;

// Tells the root of an editor's object tree, before its description is loaded, where it runs: in
// VST 3, on the instance whose root lies at the location audioRoot (which must outlive the tree;
// the editor's client connector reaches the instance's base connector through it), in the host's
// parent window (null: a top-level window) at the visual scale. The VST 3 editor view and the
// headless shot both set their roots up with it. Every setter's error is logged and the next one
// still runs.
void setUpEditorRoot(CObject& root, CObject* const* audioRoot, void* parentWindow, double visualScale);

// Once the description is loaded: gives every colour of the tree's palette ("ui.palette") its
// default, as a new instance has it, until the palette parameter brings the instance's item. The
// parameter's first value arrives later through the event bridge, after the first paint, and
// views that looked their colours up while none was built keep the palette's fallback grey.
[[nodiscard]] CError* applyDefaultPalette(CObject& root);

} // namespace tal
