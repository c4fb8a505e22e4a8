#pragma once
#include "UI/Controls/CWinDrag.h"

namespace tal {

class CObjectScheme;

// "ui:win-error-message": the root view of the error window a view opens for a failed action (the
// template its "win-error-message-tag" names). It holds the message in "title-message" and moves
// with the mouse as any window drag does; "copy-to-clipboard" (the window's Copy button) puts the
// message on the system clipboard. Owned by the object tree; UI thread.
class CWinErrorMessage : public CWinDrag {
public:
    static CObject* create();
    static void initScheme(CObjectScheme* scheme);
    ~CWinErrorMessage() override;

    // "copy-to-clipboard": replaces the clipboard with the text of "title-message" (an empty message
    // empties it). Always succeeds.
    [[nodiscard]] virtual CError* onCopyToClipboard();
};

} // namespace tal
