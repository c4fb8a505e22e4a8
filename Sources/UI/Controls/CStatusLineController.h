#pragma once
#include "UI/Controls/CFrame.h"

namespace tal {

// "ui:status-line-controller": the framed status strip along one window edge. It moves out of the
// mouse's way: every entry of the mouse flips "placement" from "bottom" to "top", and from anything
// else to "bottom". Owned by the object tree; UI thread.
class CStatusLineController : public CFrame {
public:
    static CObject* create();
    ~CStatusLineController() override;

    [[nodiscard]] CError* onMouseEnter() override;
};

} // namespace tal
