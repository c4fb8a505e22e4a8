/*
 * Places one caption per value of the ".scale" value list on an arc around the parent knob's
 * centre. initChilds hooks the list's "values-changed" so that onScaleValuesChange marks a
 * rebuild. That call and every area update run updateLabels, which creates or releases captions
 * and sets their titles only when a rebuild is pending, then always repositions them. With
 * "use-small-circles" only every third value gets a caption and the picture's own drawing is
 * skipped. buildKnobToneRamp fills a colour's 256-entry tone table from a base colour.
 */
#include "UI/Controls/CKnobLabels.h"

#include "Core/CObjectLookups.h"
#include "Core/Numeric.h"
#include "Other/CColor.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CCaption.h"
#include "UI/SchemeThunks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tal {

CObject* CKnobLabels::create() { return new CKnobLabels(); }

void CKnobLabels::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    addPlainEventOf<CKnobLabels, &CKnobLabels::onScaleValuesChange>(scheme, "scale-values-change");
}

CKnobLabels::~CKnobLabels() { mScaleList.reset(); }

CError* CKnobLabels::init() {
    if (CError* error = CPicture::init())
        return traceError(error, getFullName());
    // The knob's centre comes as fractions of the parent's rect; without a parent both fractions
    // keep their initial values.
    if (CView* parent = parentView()) {
        mCenterX = parent->getDoubleAttr("center-x");
        mCenterY = parent->getDoubleAttr("center-y");
    }
    mLabelRadius = getDoubleAttr("label-radius");
    mUseSmallCircles = getBoolAttr("use-small-circles");
    return nullptr;
}

CError* CKnobLabels::initChilds() {
    if (CError* error = CView::initChilds())
        return traceError(error, getFullName());
    mScaleList.init(this, CString(".scale"), CString(), nullptr, CString());
    mScaleList.isRequired = true;
    mScaleList.listenEvent(CString("values-changed"), CString("scale-values-change"));
    if (CError* error = onScaleValuesChange())
        return traceError(error, getFullName());
    return nullptr;
}

CError* CKnobLabels::onScaleValuesChange() {
    // Only this flag makes updateLabels recreate captions and rewrite titles; area updates alone
    // just reposition them.
    mIsRebuildPending = true;
    return traceError(updateLabels(), getFullName());
}

CError* CKnobLabels::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) {
    if (CError* error = CPicture::handleViewAreaUpdate(total, clip))
        return traceError(error, getFullName());
    return traceError(updateLabels(), getFullName());
}

void CKnobLabels::paint(CSector& sector) {
    if (!mUseSmallCircles)
        CPicture::paint(sector);
}

CError* CKnobLabels::updateLabels() {
    CValueList* list = mScaleList.resolve();
    CView* parent = parentView();
    if (list == nullptr || parent == nullptr)
        return nullptr;
    const int n = list->itemCount();
    if (mIsRebuildPending) {
        mIsRebuildPending = false;
        // Surplus captions are released before the array shrinks, so slots beyond n are dropped
        // from the end.
        if (n < mLabels.count()) {
            for (int i = n; i < mLabels.count(); ++i)
                if (mLabels[i] != nullptr)
                    mLabels[i]->releaseBridged();
            mLabels.setCount(n);
        }
        for (int i = mLabels.count(); i < n; ++i) {
            // Example: with small circles and 7 values, only slots 0, 3 and 6 get captions; the
            // others hold null so that indices still match list items.
            if (mUseSmallCircles && i % 3 != 0) {
                mLabels.add(nullptr);
                continue;
            }
            CCaption* caption = nullptr;
            CError* error = createChild(caption, getTextAttr("label-tag"), CString("label"), true, nullptr, nullptr);
            if (error != nullptr)
                return traceError(error, getFullName());
            mLabels.add(caption);
        }
        // Titles are rewritten for every kept caption, since the values may change even when their
        // count does not.
        for (int i = 0; i < mLabels.count(); ++i)
            if (mLabels[i] != nullptr)
                if (CError* error = mLabels[i]->setAttr(CString("title"), list->itemText(i), true))
                    return traceError(error, getFullName());
    }
    const int count = mLabels.count();
    if (count == 0 || area() == nullptr || parent->area() == nullptr)
        return nullptr;
    const double s = area()->windowScale();
    const CAreaRect& knob = parent->area()->totalRect();
    const CAreaRect& own = area()->totalRect();
    // The centre in this view's coordinates is the knob's origin plus the fraction of its size,
    // minus this view's origin, snapped to a pixel.
    const double cx = snapToPixel(knob.width * mCenterX + knob.x - own.x);
    const double cy = snapToPixel(knob.height * mCenterY + knob.y - own.y);
    const double radius = mLabelRadius * s;
    for (int i = 0; i < count; ++i) {
        CCaption* caption = mLabels[i];
        if (caption == nullptr || caption->area() == nullptr)
            continue;
        // f spreads the labels evenly from 0 to 1; a single item sits at 0.5.
        const double f = list->itemCount() == 1 ? 0.5 : double(i) / double(count - 1);
        // The arc covers 0.7 of a turn. f = 0.5 gives pi/2, and because left = cx - dx the caption
        // centre lands at (cx, cy - radius); f = 0 gives -0.2 pi and f = 1 gives 1.2 pi, mirrored
        // about it.
        const double angle = (f * 0.7 + 0.15) * 2.0 * std::numbers::pi - std::numbers::pi / 2.0;
        double w = 0.0, h = 0.0;
        caption->getTextSize(w, h, true);
        // Adding half the text size puts the caption's centre, not its corner, on the arc.
        const double dx = snapToPixel(radius * std::cos(angle) + w / 2.0);
        const double dy = snapToPixel(radius * std::sin(angle) + h / 2.0);
        caption->area()->setOuterBorderLeft(cx - dx);
        caption->area()->setOuterBorderTop(cy - dy);
    }
    return nullptr;
}

void buildKnobToneRamp(CColor& color, const double base[3]) {
    std::uint8_t entries[1024];
    for (int i = 0; i < 256; ++i) {
        const double col[3] = {base[0] * (i / 255.0), base[1] * (i / 255.0), base[2] * (i / 255.0)};
        double hsv[3];
        rgbToHSV(col, hsv);
        // k is 0 up to i = 193 and climbs to about 1 at i = 242. Darker entries get saturation
        // x1.65, fading to x1 at the top, while value rises to x1.35.
        const double k = std::clamp((i - 193) * 0.0204081632653, 0.0, 1.0);
        hsv[1] *= 1.0 + 0.65 * (1.0 - k);
        hsv[2] *= 1.0 + 0.35 * k;
        double rgb[3];
        hsvToRGB(hsv, rgb);
        for (int c = 0; c < 3; ++c)
            entries[4 * i + c] = std::uint8_t(roundHalfAway(255.0 * std::clamp(rgb[c], 0.0, 1.0)));
        entries[4 * i + 3] = 255;
    }
    color.setToneTable(entries);
}

} // namespace tal
