#pragma once

namespace tal {

class CObject;

// Tells the root of an editor's object tree, before its description is loaded, where it runs: in
// VST 3, on the instance whose root lies at the location audioRoot (which must outlive the tree;
// the editor's client connector reaches the instance's base connector through it), in the host's
// parent window (null: a top-level window) at the visual scale. The VST 3 editor view and the
// headless shot both set their roots up with it. Every setter's error is logged and the next one
// still runs.
void setUpEditorRoot(CObject& root, CObject* const* audioRoot, void* parentWindow, double visualScale);

} // namespace tal
