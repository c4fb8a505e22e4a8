#pragma once

namespace tal {

class CError;
class CObject;
class CView;

// The on-screen keyboard of the text fields (text views and readouts), one per window.
// UI thread.

// The window renderer the view's root view names in "window", or null.
CObject* rootWindowObject(CView& view);
// Opens the keyboard popup of the view's "virtual-keyboard-tag" below the view, centred on it:
// closes the window's last keyboard first ("last-virtual-keyboard", when it names an object; its
// error stops the opening), runs the view's "popup-toggle" creating a new popup, and stores the new
// popup's path as the window's "last-virtual-keyboard". window may be null: then nothing is closed
// or stored. Errors come back with trace lines.
[[nodiscard]] CError* openVirtualKeyboard(CView& view, CObject* window);

} // namespace tal
