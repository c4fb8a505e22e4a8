#pragma once
#include "Core/CTarget.h"
#include "UI/CAreaRect.h"
#include "UI/CDragInfo.h"
#include "UI/CImageDrawList.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

#include <cstdint>

namespace tal {

class CUpdateTimer;

// "ui:scroller-bar": the track and thumb of one axis of a scrollable view. It mirrors the scrolled
// view's offset (where the visible window starts) and ratio (how long it is), both fractions of the
// content, writes them back when the user drags, pages, steps or turns the wheel, and can mirror
// them into the UI parameters ".ui-param-offset" and ".ui-param-ratio". The scrolled view is named
// by the parent's "scrolled-view"; the parent's view state "shown" shows the bar only while there is
// something to scroll. The thumb is never drawn shorter than 40 pixels at scale 1 (or than the
// track). Repeats of paging and stepping run on the ticks of the update timer named by
// "scroll-timer", paced by the editor's clock (CMainLoopTimers::clockSeconds). Image frames: 0 middle (tiled), 1 end cap, 2 start cap, 3 end handle, 4 start
// handle; without an image set the thumb is a plain fill in the view's colour.
// Owned by the object tree. UI thread, except paint, which reads only what prepareDraw prepared.
class CScrollerBar : public CView, public CUIParamUpdateHandler {
public:
    enum Part : int { PartNone = -1, PartThumb = 0, PartEndHandle = 1, PartStartHandle = 2 };
    // The edge that stays put when setRatio changes the ratio.
    enum RatioMode : int { KeepStart = -1, Centered = 0, KeepEnd = 1 };

    static CObject* create();
    static void initScheme(CObjectScheme* scheme);
    ~CScrollerBar() override;

    // --- life cycle and view operations ---
    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    [[nodiscard]] CError* onMouseExit() override;
    [[nodiscard]] CError* onMouseMove(CAttrMap& args) override;
    [[nodiscard]] CError* onMousePress(CAttrMap& args) override;
    [[nodiscard]] CError* onMousePressR(CAttrMap& args) override;
    [[nodiscard]] CError* onMouseRelease(CAttrMap& args) override;
    [[nodiscard]] CError* onMouseReleaseR(CAttrMap& args) override;
    [[nodiscard]] CError* onMouseWheel(CAttrMap& args) override;
    [[nodiscard]] CError* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
    void paint(CSector& sector) override;
    [[nodiscard]] bool prepareDraw() override;

    // --- attribute and event handlers ---
    [[nodiscard]] virtual CError* attrScrollStepSize();
    [[nodiscard]] virtual CError* onChangeRatioBy(CAttrMap& args);
    [[nodiscard]] virtual CError* onScrollStart(CAttrMap& args);
    [[nodiscard]] virtual CError* onScrollStop();
    [[nodiscard]] virtual CError* onScrollTimer();
    [[nodiscard]] virtual CError* onScrolledViewChanged();
    [[nodiscard]] virtual CError* onSwitchSnapshot();
    [[nodiscard]] virtual CError* onUpdateScroller();
    [[nodiscard]] CError* onRegisteredUIParamChanged(const CUIParamChangeInfo& info) override;

    // --- operations ---
    // Takes the scrolled view's offset and ratio over (0 and 1 when it does not scroll).
    [[nodiscard]] CError* updateFromScrolledView();
    // Moves the window to value (kept within 0 .. 1 - ratio); notify: tells the view and the offset
    // parameter; moveThumb: the drawn thumb follows. Nothing without a view or for a value that is
    // not finite or does not change.
    [[nodiscard]] CError* setOffset(double value, bool notify, bool moveThumb);
    // Resizes the window to value (at least the view's minimum ratio, at most 1) keeping the edge
    // mode names; shows or hides the container of a bar that is not resizeable.
    [[nodiscard]] CError* setRatio(RatioMode mode, double value, bool notify);
    // Swaps the shown window with the stored one (the first switch shows everything).
    [[nodiscard]] CError* switchSnapshot();
    // Draw items, hit rectangles and image positions from the thumb window.
    void updateGeometry();
    // Starts a drag of the part under (x, y), or paging toward it.
    [[nodiscard]] CError* pressAt(bool isRight, bool isPan, bool allowPaging, double x, double y);
    // Makes the first step at once and arms the repeat (target: a track fraction, -1 while stepping).
    [[nodiscard]] CError* startScrolling(bool isPage, double direction, double target);

    // --- queries ---
    double offset() const noexcept { return mOffset; }
    double ratio() const noexcept { return mRatio; }
    double thumbOffset() const noexcept { return mThumbOffset; }
    double thumbLength() const noexcept { return mThumbLength; }
    int hoverPart() const noexcept { return mHoverPart; }
    int dragPart() const noexcept { return mDragPart; }
    bool isScrolling() const noexcept { return mIsScrolling; }
    bool isCursorParking() const noexcept { return mIsCursorParking; }
    bool isDragOver() const noexcept { return mIsDragOver; }
    bool isPressed() const noexcept { return mIsPressed; }
    bool isVertical() const noexcept { return mIsVertical; }
    bool isResizeable() const noexcept { return mIsResizeable; }
    double stepDelta() const noexcept { return mStepDelta; }
    double stepRate() const noexcept { return mStepRate; }
    double targetPosition() const noexcept { return mTargetPosition; }
    double scrollStepSize() const noexcept { return mScrollStepSize; }
    const CAreaRect& partRect(int part) const noexcept { return mPartRects[part]; }
    std::int32_t drawItemOf(int frame) const noexcept { return mDrawItems[frame]; }
    std::int32_t realRangeItem() const noexcept { return mRealRangeItem; }
    const CDragInfo& drag() const noexcept { return mDrag; }
    CView* scrolledView() { return mScrolledView.resolve(); }

private:
    // Along the axis / across it, in pixels.
    double trackLength() const noexcept;
    double trackWidth() const noexcept;
    // The view's offset and ratio along the bar's axis (0 and 1 when it does not scroll).
    void readViewWindow(CView& view, double& offset, double& ratio) const;
    const char* offsetAttr() const noexcept { return mIsVertical ? "offset-y" : "offset-x"; }
    const char* ratioAttr() const noexcept { return mIsVertical ? "ratio-y" : "ratio-x"; }
    // Writes value to the parameter bound to slot, when there is one.
    void writeParam(std::int32_t slot, double value);
    void invalidateBarAndView();
    // Ends a running drag and forgets its part.
    void endDrag();
    // Whether the bar draws from its image set (else a plain fill).
    bool hasImages();

    std::int32_t mDrawItems[5] = {};
    double mStepRate = 0.0;
    double mStepDelta = 0.0;
    double mTargetPosition = 0.0;
    double mNextStepTime = 0.0;
    std::int32_t mImageCoords[5][2] = {};
    int mSnapshotIndex = 0;
    CImageDrawList mFrameImages[5];
    int mPanMoveCount = 0;
    int mHoverPart = PartNone;
    CDragInfo mDrag;
    bool mIsScrolling = false;
    bool mIsCursorParking = false;
    bool mIsDragOver = false;
    bool mIsPressed = false;
    bool mIsResizeable = false;
    bool mIsShowRealRange = false;
    bool mIsSnapshotsEnabled = false;
    bool mIsVertical = false;
    bool mIsPlain = false;           // no image set: the thumb is filled
    bool mIsWritingParams = false;   // the bar's own parameter writes are not read back
    int mDragPart = PartNone;
    CAreaRect mPartRects[3];
    std::int32_t mRealRangeItem = 0;
    CTarget<CView> mScrolledView;
    double mScrollFastFps = 0.0;
    double mScrollFrameSize = 0.0;
    double mScrollHoldTime = 0.0;
    double mOffset = 0.0;
    double mRatio = 1.0;
    double mScrollScreensPerSecond = 0.0;
    double mScrollStepSize = 0.0;
    CTarget<CUpdateTimer> mScrollTimer;
    double mSnapshots[2][2] = {{0.0, 1.0}, {0.0, 1.0}};
    double mCreatedTime = 0.0;
    std::int32_t mOffsetSlot = 0;
    std::int32_t mRatioSlot = 0;
    double mThumbOffset = 0.0;
    double mThumbLength = 1.0;
};

} // namespace tal
