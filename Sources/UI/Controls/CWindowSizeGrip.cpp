/*
 * Resizes a window by dragging a corner grip, and paints that grip. A press records the root
 * view's size and the pointer position. Each move and the release set the size to that start plus
 * the pointer's offset through the "resizer" target: moves are deferred, and the release applies
 * at once. prepareDraw picks the colour and paint draws with it.
 */
#include "UI/Controls/CWindowSizeGrip.h"

#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "UI/CInputState.h"
#include "UI/CSector.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorTable.h"
#include "UI/CViewDrawHelpers.h"
#include "UI/CWindowResizer.h"

#include <algorithm>
#include <cmath>

namespace tal {

CObject* CWindowSizeGrip::create() { return new CWindowSizeGrip(); }

CWindowSizeGrip::~CWindowSizeGrip() { mResizer.reset(); }

CError* CWindowSizeGrip::init() {
    if (CError* error = CView::init()) return traceError(error, getFullName());
    mResizer.init(this, CString(), CString(), nullptr, CString("resizer"));
    mResizer.isRequired = true;
    return nullptr;
}

CError* CWindowSizeGrip::onMousePress(CAttrMap& args) {
    if (CError* error = runCommand(CString("mouse-press"), &args)) return traceError(error, getFullName());
    auto* resizer = dynamic_cast<CWindowResizer*>(mResizer.resolve());
    CView* root = rootView();
    CInputState* input = getInputState();
    // Without a resizer, a root view with an area, or an input state, the press starts no drag.
    if (resizer == nullptr || root == nullptr || root->area() == nullptr || input == nullptr) return nullptr;
    mIsDragging = true;
    mStartWidth = root->area()->totalRect().width;
    mStartHeight = root->area()->totalRect().height;
    mPressPos[0] = input->mouseX;
    mPressPos[1] = input->mouseY;
    return nullptr;
}

CError* CWindowSizeGrip::resizeToPointer(bool applyNow) {
    auto* resizer = dynamic_cast<CWindowResizer*>(mResizer.resolve());
    CInputState* input = getInputState();
    if (resizer == nullptr || input == nullptr || area() == nullptr) return nullptr;
    // The pointer moves in screen points; the window's size is in its pixels. The visual scale
    // enlarges what the window shows, not the pointer's way, so only the display's factor applies.
    const double s = area()->pixelRatio();
    // Start width 400, press at x 100, pointer at 150, pixel ratio 2: the width is 400 + 50 * 2 =
    // 500. The floor of 1 keeps a size when the pointer is dragged far past the start.
    const double width = std::max(1.0, mStartWidth + (input->mouseX - mPressPos[0]) * s);
    const double height = std::max(1.0, mStartHeight + (input->mouseY - mPressPos[1]) * s);
    return traceError(resizer->setSize(applyNow, true, width, height), getFullName());
}

CError* CWindowSizeGrip::onMouseMove(CAttrMap& args) {
    if (!mIsDragging) return nullptr;
    if (CError* error = runCommand(CString("mouse-move"), &args)) return traceError(error, getFullName());
    return resizeToPointer(false);
}

CError* CWindowSizeGrip::onMouseRelease(CAttrMap& args) {
    if (CError* error = runCommand(CString("mouse-release"), &args)) return traceError(error, getFullName());
    // The command runs on every release, but only a drag in progress resizes.
    if (!mIsDragging) return nullptr;
    mIsDragging = false;
    return resizeToPointer(true);
}

bool CWindowSizeGrip::prepareDraw() {
    // Without a colour table or a first colour, prepareDraw returns false and paint draws nothing.
    mColor = colorTable() != nullptr ? colorTable()->getColor(0) : nullptr;
    return mColor != nullptr;
}

void CWindowSizeGrip::paint(CSector& sector) {
    if (mColor == nullptr || area() == nullptr) return;
    const CAreaRect& box = area()->totalRect();
    const double s = area()->windowScale();
    // One unit in from the corner, so the window's border stays clear.
    const std::int32_t margin = std::max<std::int32_t>(1, std::int32_t(std::lround(s)));
    const auto right = std::int32_t(std::floor(box.x + box.width)) - 1 - margin;
    const auto bottom = std::int32_t(std::floor(box.y + box.height)) - 1 - margin;
    const std::int32_t size = std::int32_t(std::floor(std::min(box.width, box.height))) - margin;
    const std::int32_t thickness = margin;
    // The step keeps strokes at least one pixel apart. A 12x12 box at scale 1 gives margin 1, size
    // 11 and step 3, so strokes of 3, 6 and 9 rows.
    const std::int32_t step = std::max<std::int32_t>(thickness + 1, size / 3);
    // Three strokes at 45 degrees, each drawn as its pixel rows, the longest along the diagonal.
    for (std::int32_t stroke = step; stroke <= size && stroke <= 3 * step; stroke += step)
        for (std::int32_t i = 0; i < stroke; ++i) {
            const std::int32_t y = bottom - i;
            const std::int32_t x = right - stroke + 1 + i;
            // Each row moves up one pixel from the bottom and right one pixel, ending on the right
            // edge at the stroke's top. Each segment is thickness pixels wide, cut at right.
            drawAxisLine(sector, x, y, std::min(right, x + thickness - 1), y, *mColor, 255, 1.0);
        }
}

} // namespace tal
