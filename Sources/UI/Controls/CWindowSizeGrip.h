#pragma once
#include "Core/CTarget.h"
#include "UI/CView.h"

namespace tal {

class CColor;

// "ui:window-size-grip": the small corner grip of a resizable window. A drag from a press on it
// resizes the window by the pointer's offset on the screen through the "ui:window-resizer" named by
// "resizer" (which clamps, applies and stores the size in its window-size parameter): moves apply
// at the resizer's next tick, the release applies at once. Paints three diagonal strokes in the
// colour of its colour table's first slot towards the bottom-right corner.
// Owned by the object tree; UI thread, paint on any worker.
class CWindowSizeGrip : public CView {
public:
    static CObject* create();
    ~CWindowSizeGrip() override;

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* onMousePress(CAttrMap& args) override;
    [[nodiscard]] CError* onMouseMove(CAttrMap& args) override;
    [[nodiscard]] CError* onMouseRelease(CAttrMap& args) override;
    [[nodiscard]] bool prepareDraw() override;
    void paint(CSector& sector) override;

    bool isDragging() const noexcept { return mIsDragging; }

private:
    // Sizes the window to the drag's start plus the pointer's offset; now or at the next tick.
    [[nodiscard]] CError* resizeToPointer(bool applyNow);

    CTarget<CObject> mResizer;
    const CColor* mColor = nullptr;
    bool mIsDragging = false;
    double mPressPos[2] = {0.0, 0.0};
    double mStartWidth = 0.0;
    double mStartHeight = 0.0;
};

} // namespace tal
