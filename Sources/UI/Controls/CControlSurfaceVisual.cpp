/*
 * Lays out and draws the curve surface's points. Layout fits a plot rectangle inside the surface
 * (padded by handle sizes in slider mode) and turns each visible layer's points into display
 * records, slider records and segments, then keeps child hairline views, their rulers and
 * point-number labels matched to them. prepareDraw runs deferred layout and selection updates,
 * then builds a display list of image, fill and line operations, and paint replays that list into
 * a sector. The display records built here are also what the selection reads for hit tests and
 * neighbour order, so they must be rebuilt whenever the points or plot move.
 */
#include "UI/Controls/CControlSurfaceVisual.h"

#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CStringList.h"
#include "Core/Log.h"
#include "Core/Numeric.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CColorSwatch.h"
#include "UI/CParamBridge.h"
#include "UI/CSector.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorTable.h"
#include "UI/CViewDrawHelpers.h"
#include "UI/Controls/CRuler.h"

#include <algorithm>
#include <cmath>

namespace tal {
namespace {

// To 1/128 pixel, by roundAddHalf.
double roundAddHalfTo128th(double v) noexcept { return roundAddHalfToInt(v * 128.0) / 128.0; }

} // namespace

CControlSurfaceVisual::~CControlSurfaceVisual() { mColorSwatch.reset(); }

namespace {

// The objects of the targets that resolve, in order.
template <class T>
std::vector<T*> resolved(const std::vector<std::unique_ptr<CTarget<T>>>& targets) {
    // Targets that do not resolve are skipped, so positions in the result need not match positions
    // in the target list.
    std::vector<T*> out;
    for (const auto& target : targets)
        if (T* object = target->resolve())
            out.push_back(object);
    return out;
}

// A target of the owner bound to the object of that full name.
template <class T>
std::unique_ptr<CTarget<T>> targetOf(CObject* owner, const CString& fullName) {
    // The owner both holds and resolves the target, which is bound by full path.
    auto target = std::make_unique<CTarget<T>>();
    target->init(owner, fullName, CString(), owner, CString());
    return target;
}

} // namespace

std::vector<CRuler*> CControlSurfaceVisual::rulers() { return resolved(mRulers); }
std::vector<CView*> CControlSurfaceVisual::pointLabels() { return resolved(mPointLabels); }
std::vector<CView*> CControlSurfaceVisual::hairlines() { return resolved(mHairlines); }

// Each space-separated path becomes one more ruler target; rulers already bound are kept.
void CControlSurfaceVisual::bindRulers(const CString& paths) {
    CStringList pieces;
    paths.split(pieces, ' ', true, true);
    for (int i = 0; i < pieces.count(); ++i)
        mRulers.push_back(targetOf<CRuler>(this, pieces[i]));
}

double CControlSurfaceVisual::windowScale() const noexcept {
    // Without a view area the scale is 1.
    return area() != nullptr ? area()->windowScale() : 1.0;
}

void CControlSurfaceVisual::frameSize(std::int32_t frame, double& width, double& height) {
    std::int32_t w = 0;
    std::int32_t h = 0;
    // The frame size comes in whole pixels and is handed back as doubles.
    getImageSetFrameSize(*this, frame, true, true, w, h);
    width = w;
    height = h;
}

CColorSwatch* CControlSurfaceVisual::swatchOf(CLayerRecord& record) {
    // A layer's own swatch wins when it is bound and resolves; otherwise the surface's shared
    // swatch is used, which may be null.
    if (record.colorSwatch.owner != nullptr)
        if (CColorSwatch* own = record.colorSwatch.resolve())
            return own;
    return mColorSwatch.owner != nullptr ? mColorSwatch.resolve() : nullptr;
}

void CControlSurfaceVisual::setMainColour(const CString& name) {
    CViewColorTable* table = colorTable();
    // The prefix is written only when it changes.
    if (table != nullptr && !(table->prefix() == name))
        table->setPrefix(name);
}

// --- layout ---

CError* CControlSurfaceVisual::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) {
    if (CError* error = CControlSurfaceEvents::handleViewAreaUpdate(total, clip))
        return traceError(error, getFullName());
    // The plot rectangle comes first because point positions are computed from it, and hairlines
    // last because they are placed from the new sliders.
    updatePlotRect();
    if (CError* error = updatePointDisplay())
        return traceError(error, getFullName());
    return traceError(updateHairlines(), getFullName());
}

void CControlSurfaceVisual::alignRulersToPlot() {
    for (CRuler* ruler : rulers()) {
        // Left and right rulers span the plot's vertical pixels, the rest its horizontal ones; the
        // last pixel is start + size - 1, so plot y 8 with height 100 gives 8 to 107.
        const int placement = ruler->placementCode();
        if (placement == CViewArea::kPlaceLeft || placement == CViewArea::kPlaceRight)
            ruler->setPixelRange(mPlotRect.y, mPlotRect.y + mPlotRect.height - 1.0);
        else
            ruler->setPixelRange(mPlotRect.x, mPlotRect.x + mPlotRect.width - 1.0);
    }
}

CError* CControlSurfaceVisual::updateHairlines() {
    // Outside slider mode there are no sliders, so hairlines left from it go; a surface without a
    // hairlines template has none.
    const bool hasTemplate = !getTextAttr("hairlines-tag").isEmpty();
    // The number of hairlines wanted is the slider count in slider mode with a template, and 0
    // otherwise.
    const std::size_t wanted = mIsSliderMode && hasTemplate ? mSliders.size() : 0;
    if (mHairlines.size() < wanted) {
        const double scale = windowScale();
        while (mHairlines.size() < wanted) {
            CAttrMap attrs;
            attrs.findOrAdd("min-max")->value.setText(getTextAttr("min-max"));
            attrs.findOrAdd("ruler-stepping")->value.setText(getTextAttr("ruler-stepping"));
            // The hairline's width is the slider bar's pixel width divided by the window scale;
            // index mHairlines.size() is valid because wanted never exceeds the slider count.
            attrs.findOrAdd("width")->value.setReal(mSliders[mHairlines.size()].bar[2] / scale);
            CObject* child = nullptr;
            if (CError* error = createChild(child, getTextAttr("hairlines-tag"), CString("hairlines"), true, &attrs,
                                            nullptr))
                return traceError(error, getFullName());
            const CString name = child->getFullName();
            mHairlines.push_back(targetOf<CView>(this, name));
            // Each hairline brings two ruler targets named after it, which the shrinking branch
            // removes again by path.
            mRulers.push_back(targetOf<CRuler>(this, name + CString(".ruler1")));
            mRulers.push_back(targetOf<CRuler>(this, name + CString(".ruler2")));
        }
        alignRulersToPlot();
    } else if (mHairlines.size() > wanted) {
        while (mHairlines.size() > wanted) {
            // Hairlines are removed from the back: first their rulers, then the child view itself.
            const CString name = mHairlines.back()->fixedPath;
            for (const char* suffix : {".ruler1", ".ruler2"}) {
                const CString path = name + CString(suffix);
                std::erase_if(mRulers, [&](const auto& ruler) { return ruler->fixedPath == path; });
            }
            if (CObject* child = mHairlines.back()->resolve())
                child->releaseBridged();
            mHairlines.pop_back();
        }
        alignRulersToPlot();
    }
    const CAreaRect total = surfaceRect();
    for (std::size_t i = 0; i < wanted; ++i)
        if (CView* view = mHairlines[i]->resolve(); view != nullptr && view->area() != nullptr)
            view->area()->setOuterBorderLeft(mSliders[i].handle[0] - total.x - mSliders[i].bar[2] / 2.0);
    return nullptr;
}

void CControlSurfaceVisual::updatePlotRect() {
    const CAreaRect total = surfaceRect();
    double padX = 0.0;
    double padY = 0.0;
    bool needX = false;
    bool needY = false;
    // Only slider mode pads the plot; elsewhere the points use the whole surface.
    if (mIsSliderMode) {
        for (const auto& record : mLayers) {
            // A layer with two or more points asks for padding across its sliding direction:
            // vertical layers pad x, the others y.
            if (record->pointCount >= 2) {
                if (record->isVertical)
                    needX = true;
                else
                    needY = true;
            }
            for (std::int32_t i = 0; i < record->pointCount; ++i) {
                double w = 0.0;
                double h = 0.0;
                // Every point uses its layer's handle frame; a handle larger than the padding so
                // far on its own axis also asks for that axis.
                frameSize(record->isVertical ? 100 : 200, w, h);
                if (record->isVertical && h / 2.0 > padY)
                    needY = true;
                if (!record->isVertical && w / 2.0 > padX)
                    needX = true;
                // The padding on each axis is half the largest handle frame seen on any layer, but
                // it is kept only on axes that asked for it.
                padX = std::max(padX, w / 2.0);
                padY = std::max(padY, h / 2.0);
            }
        }
    }
    if (!needX)
        padX = 0.0;
    if (!needY)
        padY = 0.0;
    // The plot rectangle is relative to the surface. Example: surface 300 by 200, handles 20 by
    // 30, both axes needed: plot {10, 15, 280, 170}. Width and height never drop below 0.001.
    CAreaRect plot{padX, padY, std::max(total.width - 2.0 * padX, 0.001), std::max(total.height - 2.0 * padY, 0.001)};
    // An unchanged plot returns early so the rulers are not realigned.
    if (nearlyEqual(plot.x, mPlotRect.x) && nearlyEqual(plot.y, mPlotRect.y) &&
        nearlyEqual(plot.width, mPlotRect.width) && nearlyEqual(plot.height, mPlotRect.height))
        return;
    mPlotRect = plot;
    alignRulersToPlot();
}

CError* CControlSurfaceVisual::updatePointDisplay() {
    const CAreaRect total = surfaceRect();
    const double originX = total.x + mPlotRect.x;
    const double originY = total.y + mPlotRect.y;
    // The previous slider count is kept so a change can be reported at the end.
    const std::size_t previousSliders = mSliders.size();
    mSliders.clear();
    mPointDisplay.clear();
    mSegments.clear();
    const double scale = windowScale();
    // Layers are walked from the last one to the first, so their display records are listed in
    // that order.
    for (std::int32_t index = layerCount() - 1; index >= 0; --index) {
        CLayerRecord& record = *mLayers[static_cast<std::size_t>(index)];
        CColorSwatch* swatch = swatchOf(record);
        // Any layer without a swatch fails the whole update, even an invisible one, because the
        // check comes before the visibility test.
        if (swatch == nullptr)
            return makeError(nullptr, CString(__FILE__), __LINE__, getFullName(),
                             CString("@talstr_CControlSurfaceVisual_NoSwatch Unable to locate color swatch"));
        if (!record.isVisible || record.order.empty())
            continue;
        for (std::size_t k = 0; k < record.order.size(); ++k) {
            const std::int32_t p = record.order[k];
            // next is the following point in draw order, -1 at the end, and is used only for
            // segments.
            const std::int32_t next = k + 1 < record.order.size() ? record.order[k + 1] : -1;
            const CControlPoint& point = *record.pointRecord(p);
            const std::int32_t frame = mIsSliderMode ? (record.isVertical ? 100 : 200) : point.kind * 10;
            double w = 0.0;
            double h = 0.0;
            frameSize(frame, w, h);
            // The hit box shrinks to 0.85 of the frame outside slider mode; slider handles narrow
            // to 0.65 across their bar, and kind 3 points shrink a further 0.7. Example: a 20 by
            // 20 frame of a kind 3 point hits 11.9 by 11.9.
            if (!mIsSliderMode) {
                w *= 0.85;
                h *= 0.85;
            } else if (record.isVertical) {
                w *= 0.65;
            } else {
                h *= 0.65;
            }
            if (point.kind == 3) {
                w *= 0.7;
                h *= 0.7;
            }
            CPointDisplay display;
            double xv = point.x;
            double yv = mIsGluedStateValid ? point.gluedY : point.y;
            const double v = mIsGluedStateValid ? point.gluedY : point.rawY;
            // The range test uses the raw values with a 1e-5 tolerance; it only halves the drawing
            // opacity, while the position below is clamped into 0..1.
            display.isInRange = -1e-5 < point.rawX && point.rawX < 1.00001 && -1e-5 < v && v < 1.00001;
            // In simple XY mode the first and last points in order are emphasised and their hit
            // boxes grow by 1.3.
            if (mIsSimpleXyParamMode && (k == 0 || k + 1 == record.order.size())) {
                display.isEmphasised = true;
                w *= 1.3;
                h *= 1.3;
            }
            xv = std::clamp(xv, 0.0, 1.0);
            yv = std::clamp(yv, 0.0, 1.0);
            // x maps 0..1 onto plot x to x + width - 1, and y is inverted so 1 is at the plot top.
            // Example: plot {10, 15, 280, 170}, xv 0.5, yv 0.25 give x 149.5, y 142.5.
            const double x = xv * (mPlotRect.width - 1.0) + mPlotRect.x;
            double y = (1.0 - yv) * mPlotRect.height + mPlotRect.y;
            if (point.kind == 3) {
                display.isAnchor = true;
                if (point.isFixedY)
                    y = mPlotRect.y + mPlotRect.height - 15.0 * scale;
            }
            display.x = x;
            display.y = y;
            display.colourName = swatch->colorName(point.colour);
            if (record.paramFilterMode != nullptr) {
                CUIParamValue type;
                record.paramFilterMode->getPlainValue(type, p, -1);
                // A filter mode value of 0 marks the band as off, drawn in the swatch's colour 0
                // and left out of band colouring.
                if (type[0] == 0.0) {
                    display.colourName = swatch->colorName(0);
                    display.isBandOff = true;
                }
            }
            // Positions are rounded to 1/128 pixel first: 149.503 becomes round(19136.384) / 128 =
            // 149.5; the screen position then adds the surface origin and rounds to whole pixels.
            const double xr = roundAddHalfTo128th(x);
            const double yr = roundAddHalfTo128th(y);
            display.screenX = roundAddHalfToInt(total.x + xr);
            display.screenY = roundAddHalfToInt(total.y + yr);
            // Only editable layers get sliders; each bar runs the full plot length along the
            // sliding axis and is an even number of pixels thick.
            if (mIsSliderMode && record.isEditable) {
                // The tables grow with the points: no fixed room to overrun.
                CSlider slider;
                slider.ref = {index, p};
                slider.handle[0] = display.screenX;
                slider.handle[1] = display.screenY;
                double wa = 0.0, ha = 0.0, wb = 0.0, hb = 0.0;
                frameSize(frame + 4, wa, ha);
                frameSize(frame + 2, wb, hb);
                double clip[4];
                if (record.isVertical) {
                    slider.bar[0] = xr - wb / 2.0;
                    slider.bar[1] = mPlotRect.y;
                    slider.bar[2] = 2.0 * roundAddHalfToInt(wb / 2.0);
                    slider.bar[3] = mPlotRect.height;
                    // endA is the bottom end of a vertical bar or the right end of a horizontal
                    // one, endB the opposite end.
                    slider.endA[0] = display.screenX;
                    slider.endA[1] = roundAddHalfToInt(total.y + mPlotRect.y + mPlotRect.height);
                    slider.endB[0] = display.screenX;
                    slider.endB[1] = roundAddHalfToInt(total.y + mPlotRect.y);
                    // The clip rectangle cuts half of each end frame off the bar's length, so the
                    // middle image drawn through the draw item stays between the end pieces.
                    clip[0] = 0.0;
                    clip[1] = mPlotRect.y + hb / 2.0;
                    clip[2] = total.width;
                    clip[3] = mPlotRect.height - (hb + ha) / 2.0;
                } else {
                    slider.bar[0] = mPlotRect.x;
                    slider.bar[1] = yr - hb / 2.0;
                    slider.bar[2] = mPlotRect.width;
                    slider.bar[3] = 2.0 * roundAddHalfToInt(hb / 2.0);
                    slider.endA[0] = roundAddHalfToInt(total.x + mPlotRect.x + mPlotRect.width);
                    slider.endA[1] = display.screenY;
                    slider.endB[0] = roundAddHalfToInt(total.x + mPlotRect.x);
                    slider.endB[1] = display.screenY;
                    clip[0] = mPlotRect.x + wb / 2.0;
                    clip[1] = 0.0;
                    clip[2] = mPlotRect.width - (wb + wa) / 2.0;
                    clip[3] = total.height;
                }
                slider.frameBase = frame;
                // One draw item per slider position, made on first use and kept.
                while (mSliderDrawItems.size() <= mSliders.size())
                    mSliderDrawItems.push_back(addDrawItem());
                // Draw items are reused by slider position, so index mSliders.size() is the slot
                // for this slider.
                slider.drawItem = mSliderDrawItems[mSliders.size()];
                setDrawItemRect(*this, slider.drawItem, clip[0], clip[1], clip[2], clip[3]);
                mSliders.push_back(slider);
                mWasLastLayerVertical = record.isVertical;
            }
            display.frameBase = frame;
            display.layer = index;
            display.point = p;
            display.hitLeft = xr - w / 2.0;
            display.hitTop = yr - h / 2.0;
            display.hitWidth = w;
            display.hitHeight = h;
            mPointDisplay.push_back(display);
            // A segment links each point to the next one in draw order; its ends use the unclamped
            // x and y and include the surface origin.
            if (record.isDragSegments && next >= 0 && next < record.pointCount) {
                const CControlPoint& to = *record.pointRecord(next);
                CSegmentDisplay segment;
                segment.start = {index, p};
                segment.end = {index, next};
                segment.startX = point.x * (mPlotRect.width - 1.0) + originX;
                segment.startY = (1.0 - point.y) * mPlotRect.height + originY;
                segment.endX = to.x * (mPlotRect.width - 1.0) + originX;
                segment.endY = (1.0 - to.y) * mPlotRect.height + originY;
                segment.isEditable = record.isEditable;
                mSegments.push_back(segment);
            }
        }
    }
    if (CError* error = placePointLabels())
        return traceError(error, getFullName());
    // A change in slider count asks the layout solver for a new pass and fires
    // "slider-count-changed".
    if (mSliders.size() != previousSliders) {
        // The plot keeps room for handles and every slider has its hairline strip: the next layout
        // pass lays them out for the new sliders.
        if (area() != nullptr && area()->solver() != nullptr)
            area()->requestReport();
        if (CError* error = fireEvent(CString("slider-count-changed"), nullptr, false))
            return traceError(error, getFullName());
    }
    // The crosshair and the hover block lie where the pointer is on the new geometry.
    requestExportedReadoutsUpdate();
    return nullptr;
}

CError* CControlSurfaceVisual::placePointLabels() {
    // Labels exist only with a positive maximum and a template; the list grows to the number of
    // displayed points and never shrinks, and spare labels are hidden.
    if (mMaxPointNumberShown <= 0 || getTextAttr("point-num-tag").isEmpty())
        return nullptr;
    while (mPointLabels.size() < mPointDisplay.size()) {
        CObject* child = nullptr;
        if (CError* error = createChild(child, getTextAttr("point-num-tag"), CString("point-num"), true, nullptr, nullptr))
            return traceError(error, getFullName());
        mPointLabels.push_back(targetOf<CView>(this, child->getFullName()));
    }
    const CAreaRect total = surfaceRect();
    for (std::size_t i = 0; i < mPointLabels.size(); ++i) {
        CView* label = mPointLabels[i]->resolve();
        if (label == nullptr)
            continue;
        const CString text =
            i < mPointDisplay.size() ? getPointLabel({mPointDisplay[i].layer, mPointDisplay[i].point}) : CString();
        // An empty label text hides the label instead of showing a blank one.
        if (text.isEmpty()) {
            if (CError* error = label->setIntAttr(CString("is-hidden"), 1, true))
                return traceError(error, getFullName());
            continue;
        }
        if (CError* error = label->setAttr(CString("title"), text, true))
            return traceError(error, getFullName());
        if (CError* error = label->setIntAttr(CString("is-hidden"), 0, true))
            return traceError(error, getFullName());
        if (label->area() != nullptr) {
            // Labels are placed at the point's screen position relative to the surface.
            label->area()->setOuterBorderLeft(mPointDisplay[i].screenX - total.x);
            label->area()->setOuterBorderTop(mPointDisplay[i].screenY - total.y);
        }
    }
    return nullptr;
}

// --- drawing ---

bool CControlSurfaceVisual::isHighlighted(const CPointDisplay& record) {
    const CControlPointRef ref{record.layer, record.point};
    bool selected = mSelection != nullptr && mSelection->isPointSelected(ref);
    // During an area drag (not a zoom) a point inside the rectangle is shown as selected only on
    // an active layer with visible points that is editable or where the point is already selected;
    // the current point always stays highlighted.
    if (mIsAreaDragActive && !mIsZoomDragActive && isInAreaRect(record.x, record.y)) {
        const CLayerRecord* owner = layer(record.layer);
        selected = owner != nullptr && !owner->isInactive && !owner->arePointsHidden && (owner->isEditable || selected);
    }
    return selected || ref == mCurrentPoint;
}

void CControlSurfaceVisual::addImage(std::int32_t frame, std::int32_t x, std::int32_t y, std::int32_t drawItem,
                                     bool tileX, bool tileY, const CColor* bandColour, double opacity, bool topLeft) {
    auto op = std::make_unique<CDrawOp>();
    op->kind = CDrawOp::kImage;
    op->frame = frame;
    op->drawItem = drawItem;
    op->tileX = tileX;
    op->tileY = tileY;
    op->bandColour = bandColour;
    op->imageOpacity = opacity;
    // Each image captures the colour table's current prefix, so setMainColour must be called
    // before adding an image.
    op->mainColour = colorTable() != nullptr ? colorTable()->prefix() : CString();
    drawImageSetFrame(*this, op->image, frame, true, false, bandColour, opacity);
    // Point frames are centred on their position; edge frames start at it.
    op->x = topLeft ? x : x - op->image.width / 2;
    op->y = topLeft ? y : y - op->image.height / 2;
    mDisplayList.push_back(std::move(op));
}

// Fills are skipped when the colour slot is missing or the draw item is negative, and are always
// fully opaque.
void CControlSurfaceVisual::addFill(std::int32_t drawItem, std::int32_t colourSlot) {
    const CColor* colour = colorTable() != nullptr ? colorTable()->getColor(colourSlot) : nullptr;
    if (colour == nullptr || drawItem < 0)
        return;
    auto op = std::make_unique<CDrawOp>();
    op->kind = CDrawOp::kFill;
    op->drawItem = drawItem;
    op->colour = colour;
    op->opacity = 255;
    mDisplayList.push_back(std::move(op));
}

void CControlSurfaceVisual::addLine(const double a[2], const double b[2], const CColor* colour, double brushDiameter) {
    if (colour == nullptr)
        return;
    auto op = std::make_unique<CDrawOp>();
    op->kind = CDrawOp::kLine;
    op->linePoints[0] = a[0];
    op->linePoints[1] = a[1];
    op->linePoints[2] = b[0];
    op->linePoints[3] = b[1];
    op->colour = colour;
    CCurveDraw& curve = op->line.curve;
    // The curve points into the op's own linePoints; the op is heap-allocated, so that pointer
    // stays valid after the move into the list.
    curve.points = op->linePoints;
    curve.count = 2;
    curve.color = colour;
    curve.opacity = 1.0;
    curve.rampIndex = 255;
    curve.brush = CBrushCache::getBrush(brushDiameter);
    selectBrushRenderer(*this, op->line, false, false, false, 0, 0.0, 0.0, 0.0);
    mDisplayList.push_back(std::move(op));
}

bool CControlSurfaceVisual::prepareDraw() {
    // Deferred layout runs first, so everything below reads fresh display records.
    if (mIsPointLayoutDirty) {
        mIsPointLayoutDirty = false;
        reportError(updatePointDisplay());
    }
    // Right after the band popup opened, pending readout updates are dropped once instead of
    // applied.
    if (mIsBandPopupOpened) {
        mIsBandPopupOpened = false;
        mAreReadoutsDirty = false;
    }
    if (mAreReadoutsDirty) {
        mAreReadoutsDirty = false;
        reportError(updateCurrentGraphPoint(false));
    }
    // The selection is activated and the pending current point applied before the list is built,
    // so the highlights drawn below match them.
    reportError(activateSelection());
    if (mSelection != nullptr)
        mSelection->applyPendingCurrent();
    reportError(mReadouts.updateSpectrumDelta(*this));
    mDisplayList.clear();
    const bool isEmpty = !mIsSliderMode && !mIsAreaDragActive && mSegments.empty() && !mIsSimpleXyParamMode &&
                         mPointDisplay.empty() && !mIsCrosshairShown;
    // Nothing is drawn when there is nothing to show, during a sweep in simple XY mode, or without
    // a view area or colour table; the display list is already empty then.
    if (isEmpty || (mIsSimpleXyParamMode && mIsSweepRunning) || area() == nullptr || colorTable() == nullptr)
        return false;
    // The prefix is saved here and put back at the end, since the drawing below keeps switching
    // it.
    const CString savedMain = colorTable()->prefix();
    const CAreaRect total = surfaceRect();
    const double scale = windowScale();
    // While points are dragged with band hiding on, only highlighted points are drawn and the
    // selection overlay is skipped.
    const bool hideUnselected = mIsBandHidingEnabled && mIsPointDragActive && !mIsAreaDragActive;
    if (mIsSliderMode) {
        setMainColour(CString("CSSliderBarPit"));
        for (const CSlider& slider : mSliders) {
            // Each slider draws its end piece at endB, the bar body clipped by its own draw item,
            // and the other end piece at endA.
            addImage(slider.frameBase + 2, slider.endB[0], slider.endB[1], 1, false, false, nullptr, 1.0, false);
            addImage(slider.frameBase + 3, slider.endB[0], slider.endB[1], slider.drawItem, false, false, nullptr, 1.0,
                     false);
            addImage(slider.frameBase + 4, slider.endA[0], slider.endA[1], 1, false, false, nullptr, 1.0, false);
        }
    } else {
        // The crosshair is left out while the right button is held.
        if (mIsCrosshairShown && !mIsRightButtonHeld) {
            addFill(mCrosshairDrawItemH, kCrosshair);
            addFill(mCrosshairDrawItemV, kCrosshair);
        }
        if (mIsDrawSegments) {
            for (std::size_t i = 0; i < mSegments.size(); ++i) {
                const CSegmentDisplay& segment = mSegments[i];
                // The hovered segment is drawn with the thicker brush unless points are being
                // resorted during a drag.
                const bool isHovered = static_cast<std::int32_t>(i) == mHoverSegment && !mIsResortDuringDrag;
                const double a[2] = {segment.startX, segment.startY};
                const double b[2] = {segment.endX, segment.endY};
                addLine(a, b, colorTable()->getColor(segment.isEditable ? kSegment : kSegmentUnderlay),
                        (isHovered ? mBrushSizeHoveredSegment : mBrushSizeSegment) * scale);
            }
        }
        // In simple XY mode with no segments, a horizontal line across the plot's middle stands in
        // for the curve when the current layer's XY parameter is bridged.
        if (mIsSimpleXyParamMode && mSegments.empty() && layerCount() > 0) {
            const CLayerRecord* current = currentLayerRecord();
            if (current != nullptr && current->paramXy != nullptr && current->paramXy->bridge() != nullptr) {
                const double y = total.y + mPlotRect.y + mPlotRect.height / 2.0;
                const double a[2] = {total.x + mPlotRect.x, y};
                const double b[2] = {total.x + mPlotRect.x + mPlotRect.width, y};
                addLine(a, b, colorTable()->getColor(kSegment), mBrushSizeHorizonSegment * scale);
            }
        }
    }
    auto isSkipped = [&](const CPointDisplay& record) {
        const CLayerRecord* owner = layer(record.layer);
        // The sweep's own point is skipped while a sweep runs, as are points of missing or
        // freeform layers.
        return (mIsSweepRunning && CControlPointRef{record.layer, record.point} == mSweepPoint) || owner == nullptr ||
               owner->isFreeformOn;
    };
    for (std::size_t i = 0; i < mPointDisplay.size(); ++i) {
        const CPointDisplay& record = mPointDisplay[i];
        const CLayerRecord* owner = layer(record.layer);
        // isSkipped is tested first, so owner is non-null when the later tests read it.
        if (isSkipped(record) || owner->arePointsHidden || (hideUnselected && !isHighlighted(record)))
            continue;
        // Each anchor gets a one-pixel-wide, full-height line; the draw items are kept per display
        // index and grow as needed.
        if (record.isAnchor) {
            while (mCurrentLineDrawItems.size() <= i)
                mCurrentLineDrawItems.push_back(addDrawItem());
            setDrawItemRect(*this, mCurrentLineDrawItems[i], record.x, 0.0, 1.0, total.height);
            addFill(mCurrentLineDrawItems[i], kCurrentLine);
        }
        const CControlPointRef ref{record.layer, record.point};
        // The "_Hover" colour variant applies to dragged points, and to every point of
        // hit-testable layers while a mouse button is held.
        const bool isHovered = (mIsMouseButtonHeld && owner->isHitTestable()) ||
                               std::find(mDraggedPoints.begin(), mDraggedPoints.end(), ref) != mDraggedPoints.end();
        const CString mainName = isHovered ? record.colourName + CString("_Hover") : record.colourName;
        setMainColour(mainName);
        std::int32_t frame = record.frameBase;
        if (mIsSliderMode) {
            // In slider mode a selected handle uses the next frame; an unselected one gets a
            // shadow five frames on, drawn in "Shadow" before its own colour is set back.
            if (mSelection != nullptr && mSelection->isPointSelected(ref)) {
                frame += 1;
            } else if (!mIsShadowHidden) {
                setMainColour(CString("Shadow"));
                addImage(frame + 5, record.screenX, record.screenY, 1, false, false, nullptr, 1.0, false);
                setMainColour(mainName);
            }
        } else if (record.frameBase < 10) {
            // Point frames below 10 are offset by 300 when highlighted with band hiding on, or by
            // 400 when emphasised with it off.
            if (mIsBandHidingEnabled) {
                if (isHighlighted(record))
                    frame += 300;
            } else if (record.isEmphasised) {
                frame += 400;
            }
        }
        // Inactive layers draw at 0.25, and out-of-range points outside slider mode are halved
        // again, so an inactive out-of-range point draws at 0.125.
        double opacity = owner->isInactive ? 0.25 : 1.0;
        if (!record.isInRange && !mIsSliderMode)
            opacity *= 0.5;
        const CColor* bandColour = nullptr;
        if (mIsColorizedBandsEnabled && total.width > 0.0 && !record.isBandOff) {
            // The colour cache is resized to the display count, and each point's hue is its
            // horizontal position across the surface, from 0 at the left edge to 1 at the right.
            if (mBandColors.count() != static_cast<int>(mPointDisplay.size()))
                mBandColors.resize(static_cast<int>(mPointDisplay.size()));
            double rgb[3];
            CColor::hueToRGB(rgb, (record.screenX - total.x) / total.width);
            mBandColors[static_cast<int>(i)].update(rgb, colorTable()->getColor(kPointModifier), true);
            bandColour = &mBandColors[static_cast<int>(i)].color();
        }
        addImage(frame, record.screenX, record.screenY, 1, false, false, bandColour, opacity, false);
    }
    // The snap-add ghost shows at the curve hover point, unless that point is 0,0 or a press is in
    // progress without a pending add-on-drag; it is drawn at half opacity.
    if (mIsSnapAddBand && (mCurveHoverPoint[0] != 0.0 || mCurveHoverPoint[1] != 0.0) &&
        (!mIsPressGestureActive || mIsAddOnDragPending)) {
        setMainColour(CString("CSPoint"));
        const std::int32_t x = roundAddHalfToInt(total.x + mPlotRect.x + mCurveHoverPoint[0] * (mPlotRect.width - 1.0));
        const std::int32_t y = roundAddHalfToInt(total.y + mPlotRect.y + (1.0 - mCurveHoverPoint[1]) * mPlotRect.height);
        const CColor* bandColour = nullptr;
        if (mIsColorizedBandsEnabled && total.width > 0.0) {
            double rgb[3];
            CColor::hueToRGB(rgb, mCurveHoverPoint[0]);
            mSnapColour.update(rgb, colorTable()->getColor(kPointModifier), true);
            bandColour = &mSnapColour.color();
        }
        addImage(0, x, y, 1, false, false, bandColour, 0.5, false);
    }
    if (!mIsSliderMode) {
        setMainColour(CString("CSSelectLine"));
        // The selection overlay draws only highlighted points, and none while unselected points
        // are hidden.
        if (!hideUnselected) {
            for (const CPointDisplay& record : mPointDisplay) {
                if (isSkipped(record) || !isHighlighted(record))
                    continue;
                std::int32_t frame = 0;
                double opacity = 0.5;
                // The current point takes base + 20 for bases below 10, otherwise base + 10, and
                // results 40..49 move up by 30; it draws opaque, the others at half opacity with
                // base + 10. Example: base 30 gives 40, then 70.
                if (CControlPointRef{record.layer, record.point} == mCurrentPoint) {
                    frame = record.frameBase < 10 ? record.frameBase + 20 : record.frameBase + 10;
                    if (frame >= 40 && frame <= 49)
                        frame += 30;
                    opacity = 1.0;
                } else {
                    frame = record.frameBase + 10;
                }
                // Overlay frames 10..29 take the same 300 or 400 offset as the points. Example:
                // current point with base 0 and band hiding gives 20, then 320.
                if (frame >= 10 && frame <= 29) {
                    if (mIsBandHidingEnabled)
                        frame += 300;
                    else if (record.isEmphasised)
                        frame += 400;
                }
                addImage(frame, record.screenX, record.screenY, 1, false, false, nullptr, opacity, false);
            }
        }
        // The area rectangle is filled, then edged by frame 50 tiled across at its top-left and
        // bottom-right corners and frame 60 tiled down at the same corners.
        if (mIsAreaDragActive && mAreaDrawItem >= 0) {
            addFill(mAreaDrawItem, kSelectBg);
            addImage(50, mAreaEdgeTopLeft[0], mAreaEdgeTopLeft[1], mAreaDrawItem, true, false, nullptr, 1.0, true);
            addImage(50, mAreaEdgeBottomRight[0], mAreaEdgeBottomRight[1], mAreaDrawItem, true, false, nullptr, 1.0,
                     true);
            addImage(60, mAreaEdgeTopLeft[0], mAreaEdgeTopLeft[1], mAreaDrawItem, false, true, nullptr, 1.0, true);
            addImage(60, mAreaEdgeBottomRight[0], mAreaEdgeBottomRight[1], mAreaDrawItem, false, true, nullptr, 1.0,
                     true);
        }
    }
    setMainColour(savedMain);
    return true;
}

CError* CControlSurfaceVisual::updateAreaRect(double x, double y) {
    // The base class updates mAreaRect first; the draw item and both corner positions are then
    // recomputed from it.
    if (CError* error = CControlSurfaceEvents::updateAreaRect(x, y))
        return traceError(error, getFullName());
    if (mAreaDrawItem < 0)
        return nullptr;
    setDrawItemRect(*this, mAreaDrawItem, mAreaRect.x, mAreaRect.y, mAreaRect.width, mAreaRect.height);
    getAlignedImageCoords(50, false, -1, -1, mAreaDrawItem, mAreaEdgeTopLeft);
    getAlignedImageCoords(50, false, 1, 1, mAreaDrawItem, mAreaEdgeBottomRight);
    return nullptr;
}

void CControlSurfaceVisual::paint(CSector& sector) {
    // Each op is replayed in the order prepareDraw added it, so later images paint over earlier
    // ones; unknown kinds are skipped.
    for (const auto& op : mDisplayList) {
        switch (op->kind) {
        case CDrawOp::kImage:
            drawImageSetItem(*this, sector, op->image, op->x, op->y, op->drawItem, op->tileX, op->tileY);
            break;
        case CDrawOp::kLine:
            runBrushRenderer(sector, op->line);
            break;
        case CDrawOp::kFill:
            fillDrawItem(*this, sector, op->drawItem, *op->colour, op->opacity);
            break;
        default:
            break;
        }
    }
}

} // namespace tal
