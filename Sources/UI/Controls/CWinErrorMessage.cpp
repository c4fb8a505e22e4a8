/*
 * Adds a "copy-to-clipboard" event to the window-drag error view, on top of the frame's scheme.
 */
#include "UI/Controls/CWinErrorMessage.h"

#include "Platform/ClipboardText.h"
#include "UI/SchemeThunks.h"

namespace tal {

CObject* CWinErrorMessage::create() { return new CWinErrorMessage(); }

void CWinErrorMessage::initScheme(CObjectScheme* scheme) {
    CFrame::initScheme(scheme);
    addPlainEventOf<CWinErrorMessage, &CWinErrorMessage::onCopyToClipboard>(scheme, "copy-to-clipboard");
}

CWinErrorMessage::~CWinErrorMessage() = default;

CError* CWinErrorMessage::onCopyToClipboard() {
    // Returns no error whatever the clipboard does.
    setClipboardText(getTextAttr("title-message"));
    return nullptr;
}

} // namespace tal
