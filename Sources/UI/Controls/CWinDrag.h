#pragma once
#include "Core/CTarget.h"
#include "UI/Controls/CFrame.h"

namespace tal {

// "ui:window-drag": a framed view, normally the root view of a popup window, that moves its window
// while the mouse is dragged from a press on it, by the pointer's offset on the screen (points, so
// the window follows the pointer at every scale). Only with the root view's "is-window-draggable";
// the window is the renderer the root view's "window" names. A release keeps the window on screen
// ("constrain-window"). The view's own mouse commands run as for any view.
// Owned by the object tree; UI thread.
class CWinDrag : public CFrame {
public:
    static CObject* create();
    ~CWinDrag() override;

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* onMouseMove(CAttrMap& args) override;
    [[nodiscard]] CError* onMousePress(CAttrMap& args) override;
    [[nodiscard]] CError* onMouseRelease(CAttrMap& args) override;

    bool isDragging() const noexcept { return mIsDragging; }

private:
    double mPressPos[2] = {0.0, 0.0};
    bool mIsWindowDraggable = false;
    bool mIsDragging = false;
    CTarget<CObject> mWindowTarget;
    double mStartX = 0.0;
    double mStartY = 0.0;
};

} // namespace tal
