#pragma once
// The system clipboard's text as the UI tests read it back.

#include "Core/CString.h"
#include "Platform/ClipboardText.h"

namespace tal::test {

// The clipboard's text; the process keeps it while no editor is open, as in these tests.
inline CString clipboardText() {
    CString text;
    getClipboardText(text);
    return text;
}

} // namespace tal::test
