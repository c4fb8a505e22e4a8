#pragma once
#include "Core/CTarget.h"
#include "UI/CView.h"

#include <cstdint>

namespace tal {

class CObjectScheme;

// "ui:hoverblock-full-controller": the panel with the current band's controls at the bottom edge
// of the curve editor ("control-surface"). While a band is current ("element" >= 0) only its top
// strip peeks above the editor's bottom edge; the pointer entering it slides it up over
// "slide-up-duration" seconds; "close-button" sends it back down; no current band hides it. It sits
// at the right of the editor and jumps to the other side whenever the current band's x ("pos-x", a
// fraction of the editor's width) comes within 25 pixels of it.
// A block that comes to lie under a pointer at rest is entered at the next render tick, as if the
// pointer had moved onto it.
// Times come from the editor's clock (CMainLoopTimers::clockSeconds).
// Owned by the object tree; it does not own the editor. Editor thread only.
class CHoverblockFullController : public CView {
public:
    enum EState : std::int32_t { kHidden = 0, kPeeking = 1, kSlidingUp = 2, kUp = 3 };

    static CObject* create();
    static void initScheme(CObjectScheme* scheme);
    CHoverblockFullController();
    ~CHoverblockFullController() override;

    // Listens to the window's render ticks ("update-timer"), binds the editor and reads the margins,
    // offsets and the slide duration.
    [[nodiscard]] CError* initChilds() override;
    // Slides up from peeking.
    [[nodiscard]] CError* onMouseEnter() override;
    // Re-places the block after a layout change.
    [[nodiscard]] CError* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;

    [[nodiscard]] virtual CError* attrElement();
    [[nodiscard]] virtual CError* attrPosX();
    [[nodiscard]] virtual CError* onCloseButton();
    [[nodiscard]] virtual CError* onUpdateTimer();

    // --- queries ---
    std::int32_t state() const noexcept { return mState; }
    bool isOnRight() const noexcept { return mIsOnRight; }

private:
    [[nodiscard]] CError* setState(std::int32_t state);
    // The view under the pointer inside this block when the pointer rests in the window, no press
    // captures it and the hover path does not hold the block yet; null otherwise.
    CView* viewUnderStillPointer() const;
    void placeHorizontally();
    void placeVertically();

    CTarget<CView> mSurface;
    std::int32_t mElement = -1;
    double mTopOffset = 0.0;
    bool mIsOnRight = true;
    bool mIsReadoutPositionFixed = false;
    double mMarginBottom = 0.0;
    double mMarginLeft = 0.0;
    double mMarginRight = 0.0;
    double mPosX = 0.0;
    double mSlideUpDuration = 0.0;
    std::int32_t mState = kHidden;
    double mStateTime = 0.0;
};

} // namespace tal
