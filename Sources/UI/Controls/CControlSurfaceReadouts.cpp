/*
 * Computes the curve editor's cursor readouts and writes them as attributes of the surface. A
 * request posts a named event to the surface while none is pending. The handler registered for
 * that event finds the surface and calls onPosted, which runs update. update picks the point that
 * holds attention (sweep, hover or dragged point) and derives normalised x and y from it, from a
 * curve hover position or from the pointer. It formats them through the layer's bridged parameters
 * or ranges, places the readout row and the crosshairs, and sends the band index to the layer's
 * hover parameter. updateSpectrumDelta compares two spectra at the pointer column on its own path.
 */
#include "UI/Controls/CControlSurfaceReadouts.h"

#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CObjectScheme.h"
#include "Core/NumberText.h"
#include "Other/CColor.h"
#include "UI/CInputState.h"
#include "UI/CMinMax.h"
#include "UI/CParamBridge.h"
#include "UI/CSpectrum.h"
#include "UI/CSpectrumContainer.h"
#include "UI/CSpectrumCurve.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CViewDrawHelpers.h"
#include "UI/Controls/CControlSurfaceVisual.h"
#include "UI/Controls/ReadoutFormat.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace tal {

namespace {

// initScheme registers a handler under this name and request posts under it, so both must use the
// same text or posted updates reach no handler.
const char kEventName[] = "update-exported-readouts";
// Distance (window pixels) from the visible top or bottom at which the readout row changes sides.
constexpr double kAlignmentMargin = 30.0;

// Only parameters that pass this test get their text from the bridge's formatter; the others fall
// back to a range or leave the text empty.
bool isBridged(const CUIParam* param) noexcept {
    return param != nullptr && param->bridge() != nullptr && !param->isSimple() && param->sharedAttribute() == nullptr;
}

// A null parameter counts as active, so a missing parameter never blocks the readouts.
bool isInactive(CUIParam* param) { return param != nullptr && !param->updateActive(); }

// Whether the range resolves and one of its bound ends is inactive (the value it shows is not known).
bool hasInactiveEnd(CTarget<CMinMax>& target) {
    // A target with no owner was never bound and is not resolved; it counts as having no inactive
    // end.
    CMinMax* range = target.owner != nullptr ? target.resolve() : nullptr;
    if (range == nullptr)
        return false;
    // The ends are found as children by name; a child that is not a CUIParam casts to null and
    // counts as active.
    for (const char* end : {"ui-param-min", "ui-param-max"})
        if (isInactive(dynamic_cast<CUIParam*>(range->findChild(CString(end)))))
            return true;
    return false;
}

// value × 10 to the nearest integer as text with one decimal.
CString oneDecimal(double value) {
    CString text;
    // Example: 2.46 becomes the integer 25, formatted with one decimal place; std::round takes
    // halves away from zero.
    formatFixedPoint(text, static_cast<std::int64_t>(std::round(value * 10.0)), 1);
    return text;
}

// Places a crosshair line (rect: x, y, width, height in view pixels, a zero width or height draws
// nothing; null clears it) and repaints where it was and where it goes: nothing else repaints the
// sectors of a line that moves while the rest of the surface stays.
void placeCrosshair(CControlSurfaceVisual& s, std::int32_t item, const double* rect) {
    // Only draw items from index 2 up to the last one are placed; any other index, or a surface
    // without an area, does nothing.
    if (item < 2 || item >= s.drawItemCount() || s.area() == nullptr)
        return;
    const CPixelRect before = s.drawItem(item)->fullRect;
    if (rect != nullptr)
        setDrawItemRect(s, item, rect[0], rect[1], rect[2], rect[3]);
    else
        clearDrawItemRect(s, item);
    const CPixelRect after = s.drawItem(item)->fullRect;
    // An unchanged rectangle returns here, so a pointer that does not move causes no repaint.
    if (after.x == before.x && after.y == before.y && after.width == before.width && after.height == before.height)
        return;
    const CAreaRect& total = s.area()->totalRect();
    for (const CPixelRect& line : {before, after})
        s.addUpdateRect(CAreaRect{line.x - total.x, line.y - total.y, double(line.width), double(line.height)});
}

// The no-argument handler for the posted event; an object that is not a CControlSurfaceVisual is
// ignored without an error.
CError* postedThunk(CObject* object) {
    auto* surface = dynamic_cast<CControlSurfaceVisual*>(object);
    if (surface == nullptr)
        return nullptr;
    return traceError(surface->readouts().onPosted(*surface), object->getFullName());
}

bool showsSpectrum(const CSpectrum* spectrum) { return spectrum != nullptr && spectrum->hasSpectrumData(); }

// The level (dB) a spectrum shows in pixel column col; -300 outside its points.
double levelAtColumn(const CSpectrum& spectrum, std::int64_t col) {
    // Column col indexes the curve's points directly. y is mapped linearly from bottom (levelLow)
    // to top (levelHigh). Example: top 0, bottom 100, levels -60 to 0, y 25 gives -60 + 60 × 75 /
    // 100 = -15.
    const CSpectrumCurve& curve = spectrum.shownCurve();
    const auto& points = curve.points();
    if (col < 0 || col >= static_cast<std::int64_t>(points.size()))
        return -300.0;
    const double span = curve.bottom - curve.top;
    // A curve with no height would divide by zero here, so it returns its low level instead.
    if (span == 0.0)
        return curve.levelLow;
    const double y = points[static_cast<std::size_t>(col)].y;
    return curve.levelLow + (curve.levelHigh - curve.levelLow) * (curve.bottom - y) / span;
}

} // namespace

void CControlSurfaceReadouts::bindSpectrumContainer(CObject& surface) {
    mSpectrumContainer.init(&surface, CString(), CString(), &surface, CString("spectrum-container"));
}

CError* CControlSurfaceReadouts::updateSpectrumDelta(CControlSurfaceVisual& s) {
    // Without a bound or resolvable container, neither delta attribute is written.
    CSpectrumContainer* container = mSpectrumContainer.owner != nullptr ? mSpectrumContainer.resolve() : nullptr;
    if (container == nullptr)
        return nullptr;
    double opacity = 0.0;
    const CSpectrum* live = container->liveSlot().primary;
    // While the pointer is outside, the view pans or the live primary has no data, opacity stays 0
    // and "curpos-db-delta" keeps its last text, hidden.
    if (!s.mIsMouseOutside && !s.mIsPanning && showsSpectrum(live)) {
        const CSpectrum* underlay = container->underlaySlot().primary;
        // The underlay's primary takes precedence; the live secondary is the fallback.
        const CSpectrum* second = showsSpectrum(underlay) ? underlay : container->liveSlot().secondary;
        if (showsSpectrum(second)) {
            double pointer[2] = {0.0, 0.0};
            s.getMousePosition(pointer, true, true);
            // The pointer's x is rounded to the nearest pixel column before both spectra are
            // sampled.
            const auto col = static_cast<std::int64_t>(std::round(pointer[0]));
            // Example: second -12 dB, live -18 dB gives 6, written as "6.0".
            const double delta = levelAtColumn(*second, col) - levelAtColumn(*live, col);
            if (CError* error = s.setAttr(CString("curpos-db-delta"), oneDecimal(delta), true))
                return traceError(error, s.getFullName());
            opacity = 1.0;
        }
    }
    // The opacity is written last, so a failed delta write returns before the opacity changes.
    return traceError(s.setDoubleAttr(CString("curpos-db-delta-opacity"), opacity, true), s.getFullName());
}

void CControlSurfaceReadouts::initScheme(CObjectScheme* scheme) {
    CEventHandler& handler = scheme->addEventHandler(CString(kEventName));
    // A plain handler without arguments, matching the empty CAttrMap that request posts.
    handler.plain = &postedThunk;
    handler.hasArgs = false;
}

void CControlSurfaceReadouts::request(CObject& surface) {
    std::thread::id thread;
    CObjectEventBridge* bridge = nullptr;
    // When the surface has no event bridge, nothing is posted and the flag stays clear, so a later
    // request can try again.
    if (mIsPending || surface.findEventBridge(thread, bridge) == nullptr)
        return;
    // The flag is set before posting, and only onPosted clears it; further requests return early
    // until then.
    mIsPending = true;
    CAttrMap args;
    surface.postBridgedEvent(surface.getFullName(), CString(kEventName), args);
}

CError* CControlSurfaceReadouts::onPosted(CControlSurfaceVisual& surface) {
    // The flag is cleared before update, so it is free again even when update returns an error.
    mIsPending = false;
    return update(surface);
}

CError* CControlSurfaceReadouts::update(CControlSurfaceVisual& s) {
    auto setText = [&s](const char* name, const CString& value) { return s.setAttr(CString(name), value, true); };
    auto setInt = [&s](const char* name, std::int32_t value) { return s.setIntAttr(CString(name), value, true); };
    auto setReal = [&s](const char* name, double value) { return s.setDoubleAttr(CString(name), value, true); };
    auto trace = [&s](CError* error) { return traceError(error, s.getFullName()); };
    auto clearCrosshair = [&s] {
        placeCrosshair(s, s.mCrosshairDrawItemH, nullptr);
        placeCrosshair(s, s.mCrosshairDrawItemV, nullptr);
    };

    const bool exportX = s.getBoolAttr("is-export-x");
    const bool exportY = s.getBoolAttr("is-export-y");
    const bool exportBw = s.getBoolAttr("is-export-bw");
    const bool exportDyn = s.getBoolAttr("is-export-dyn");
    // With no readout exported or no layer, only the crosshairs are cleared; every "curpos-*"
    // attribute keeps its value.
    if ((!exportX && !exportY && !exportBw && !exportDyn) || s.mLayers.empty()) {
        clearCrosshair();
        return nullptr;
    }

    const CAreaRect& plot = s.mPlotRect;
    // Width and height are floored at 1.1, so the divisors w - 1 and h stay positive; a zero-width
    // plot gives w - 1 = 0.1. h is the height less one pixel.
    const double w = std::max(1.1, plot.width);
    double h = std::max(1.1, plot.height) - 1.0;
    const CAreaRect area = s.area() != nullptr ? s.area()->totalRect() : CAreaRect{};
    const CAreaRect clip = s.area() != nullptr ? s.area()->clipRect() : CAreaRect{};
    double pos[2] = {0.0, 0.0};
    s.getMousePosition(pos, false, true);
    // When hidden, the x, y, bandwidth and dyn texts are not recomputed, and the labels and
    // spectrum are hidden further down.
    const bool hidden = s.mIsMouseOutside || s.mIsPanning;

    // A grabbed segment shows the place held along it; a hovered one its point nearest to the pointer.
    double focus[2] = {0.0, 0.0};
    // A focus point of a dragged segment replaces the pointer, and h gets back the pixel taken off
    // above.
    if (s.drag().dragSegment >= 0 && s.drag().getFocusPointPosition(focus)) {
        pos[0] = focus[0], pos[1] = focus[1];
        h += 1.0;
    } else if (s.mHoverSegment >= 0 && s.mHoverSegment < static_cast<std::int32_t>(s.mSegments.size())) {
        const CSegmentDisplay& seg = s.mSegments[static_cast<std::size_t>(s.mHoverSegment)];
        // The segment's ends are shifted by the area's origin before the pointer is projected onto
        // them.
        const double a[2] = {seg.startX - area.x, seg.startY - area.y};
        const double b[2] = {seg.endX - area.x, seg.endY - area.y};
        const double d[2] = {b[0] - a[0], b[1] - a[1]};
        // v / length2 is the pointer's place along the segment. Example: a (0,0), b (10,0),
        // pointer (4,3) gives v 40 and length2 100, so the pointer lands on (4,0). A v of zero or
        // below, or NaN, snaps to the start; this also covers a zero-length segment, so length2 is
        // never a divisor at zero.
        const double v = (pos[0] - a[0]) * d[0] + (pos[1] - a[1]) * d[1];
        const double length2 = d[0] * d[0] + d[1] * d[1];
        if (!(v > 0.0)) {
            pos[0] = a[0], pos[1] = a[1];
        } else if (v >= length2) {
            pos[0] = b[0], pos[1] = b[1];
        } else {
            pos[0] = a[0] + v / length2 * d[0];
            pos[1] = a[1] + v / length2 * d[1];
        }
    }

    // The band the readouts describe: the sweep's, the hovered, or the one being dragged.
    CControlPointRef band;
    // Order of precedence: a running sweep's point, then the hovered point, then the current
    // point, and the last only during a point drag that is not an area drag.
    if (s.mIsSweepRunning && !s.mSweepPoint.isNone())
        band = s.mSweepPoint;
    else if (!s.mHoverPoint.isNone())
        band = s.mHoverPoint;
    else if (!s.mCurrentPoint.isNone() && s.mIsPointDragActive && !s.mIsAreaDragActive)
        band = s.mCurrentPoint;
    // Without a band, the current layer supplies the ranges and parameters, so x and y still
    // follow the pointer.
    const std::int32_t layerIndex = band.isNone() ? s.mCurrentLayer : band.layer;
    CLayerRecord* r = s.layer(layerIndex);
    if (r == nullptr) {
        clearCrosshair();
        return nullptr;
    }
    const CControlPoint* point = nullptr;
    // An index past the layer's points leaves point null and bandIndex -1.
    if (!band.isNone() && band.point < static_cast<std::int32_t>(r->points.size()))
        point = r->points[static_cast<std::size_t>(band.point)].get();
    const std::int32_t bandIndex = point != nullptr ? band.point : -1;

    if (!hidden) {
        // A shown value comes from a bridged parameter or range end that is not update-active, so
        // it is unknown. All four readout groups and both crosshairs are hidden instead. This
        // check is skipped while hidden.
        const bool blocked =
            (exportX && ((isBridged(r->paramXy) && isInactive(r->paramXy)) ||
                         (isBridged(r->paramX) && isInactive(r->paramX)) || hasInactiveEnd(r->minMaxX))) ||
            (exportY && ((isBridged(r->paramXy) && isInactive(r->paramXy)) ||
                         (r->paramY != nullptr && !isBridged(r->paramY) && isInactive(r->paramY)) ||
                         hasInactiveEnd(r->minMaxY) || hasInactiveEnd(r->minMaxYAlt))) ||
            (exportBw && point != nullptr && isInactive(r->paramBw));
        if (blocked) {
            for (const char* name : {"curpos-hide-labels", "curpos-hide-spectrum", "curpos-hide-values",
                                     "curpos-hide-td-values"})
                if (CError* error = setInt(name, 1))
                    return trace(error);
            clearCrosshair();
            return nullptr;
        }
    }

    // A rectangle with zero width or height draws nothing, so an axis that is not exported leaves
    // its line hidden.
    double rectH[4] = {0.0, -1.0, 0.0, 1.0};
    double rectV[4] = {-1.0, 0.0, 1.0, 0.0};
    std::vector<double> readoutYs;
    // A curve hover position of exactly (0,0) counts as none.
    const bool hasCurveHover = s.mCurveHoverPoint[0] != 0.0 || s.mCurveHoverPoint[1] != 0.0;

    if (!hidden && exportX) {
        double tx = 0.0;
        if (point != nullptr)
            tx = point->x;
        else if (hasCurveHover)
            tx = s.mCurveHoverPoint[0];
        else
            tx = std::clamp((pos[0] - plot.x) / (w - 1.0), 0.0, 1.0);
        rectV[0] = plot.x + tx * (w - 1.0);
        rectV[3] = area.height;
        double f = 1.0;
        CString text;
        // Without a resolvable x range, the text stays empty and f stays 1, which still feeds the
        // note name.
        if (CMinMax* range = r->minMaxX.resolve()) {
            f = range->fromNormal(tx);
            if (isBridged(r->paramXy))
                r->paramXy->bridge()->formatValue(text, 0, 0, f);
            else if (isBridged(r->paramX))
                r->paramX->bridge()->formatValue(text, 0, 0, f);
            else
                text = CAudioParamConverterFreq::formatFrequency(0, f);
        }
        CString note;
        std::int32_t cents = 0;
        // The cents come back as an integer and are written as its plain decimal text.
        noteNameOfFrequency(note, cents, f);
        const CString centsText(std::to_string(cents).c_str());
        if (CError* error = setText("curpos-x", text))
            return trace(error);
        if (CError* error = setText("curpos-note", note))
            return trace(error);
        if (CError* error = setText("curpos-detune", centsText))
            return trace(error);
    }

    // Written whenever the current point lies within this layer's points, even when hidden or when
    // x is not exported.
    if (!s.mCurrentPoint.isNone() && s.mCurrentPoint.point < static_cast<std::int32_t>(r->points.size()))
        if (CError* error = setReal("curpos-x-norm", r->points[static_cast<std::size_t>(s.mCurrentPoint.point)]->x))
            return trace(error);

    if (!hidden && exportY) {
        double ty = 0.0;
        if (point != nullptr)
            ty = s.mIsGluedStateValid ? point->gluedY : point->y;
        else if (hasCurveHover)
            ty = s.mCurveHoverPoint[1];
        else
            ty = std::clamp(1.0 - (pos[1] - plot.y) / h, 0.0, 1.0);
        // A point of kind 3 puts the line at a fixed 15 pixels, times the window scale, above the
        // plot's bottom instead of at its value.
        rectH[1] = point != nullptr && point->kind == 3 ? plot.y + h - 15.0 * s.windowScale() : plot.y + (1.0 - ty) * h;
        rectH[2] = area.width;
        // Only the y readout feeds the row placement below; without it the alignment only changes
        // when the position is fixed.
        readoutYs.push_back(ty);
        CString text;
        // Bridges format the layer's value u, derived from ty; the range fallback maps ty itself.
        const double u = s.displayToValue(true, layerIndex, ty);
        if (isBridged(r->paramXy))
            r->paramXy->bridge()->formatNormalizedValue(text, 1, 0, u);
        else if (isBridged(r->paramY))
            r->paramY->bridge()->formatNormalizedValue(text, 0, 0, u);
        else if (CMinMax* range = r->minMaxY.resolve())
            text = oneDecimal(range->fromNormal(ty));
        const CInputState* input = s.getInputState();
        const bool showGain = s.getBoolAttr("is-gain-shown") || (input != nullptr && input->ctrl);
        // The gain text is blanked unless "is-gain-shown" is set or Ctrl is held; the empty text
        // then sets its opacity to 0.
        if (!showGain)
            text = CString();
        if (CError* error = setText("curpos-y", text))
            return trace(error);
        if (CError* error = setReal("curpos-y-opacity", text.isEmpty() ? 0.0 : 1.0))
            return trace(error);
        // The level of the alternative range (the spectrum's) at the readout height, measured in the
        // view that scrolls that range.
        CString altText;
        CMinMax* altRange = r->minMaxYAlt.owner != nullptr ? r->minMaxYAlt.resolve() : nullptr;
        // The alternative level needs both a resolved alternative range and the zoom's alternative
        // scroller with an area; otherwise an empty text is written.
        CView* altView = altRange != nullptr ? s.zoom().scrollerYAlt() : nullptr;
        if (altView != nullptr && altView->area() != nullptr) {
            const CAreaRect altArea = altView->area()->totalRect();
            double yv = 0.0;
            if (point == nullptr) {
                double pointer[2] = {0.0, 0.0};
                altView->getMousePosition(pointer, false, true);
                yv = pointer[1];
            } else {
                // The point's y in this plot is moved from this area's origin into the alternative
                // view's.
                yv = plot.y + (1.0 - point->y) * h + area.y - altArea.y;
            }
            const double h2 = altArea.height;
            // A height of 1 gives t = 0 and avoids dividing by zero. Example: height 201, yv 50
            // gives 1 - 50 / 200 = 0.75.
            const double t = CMinMax::isSameReal(h2, 1.0) ? 0.0 : std::clamp(1.0 - yv / (h2 - 1.0), 0.0, 1.0);
            altText = oneDecimal(altRange->fromNormal(t));
        }
        if (CError* error = setText("curpos-y-alt", altText))
            return trace(error);
    }

    // Empty without a band point or a bridged parameter, so the matching opacity below becomes 0.
    const auto bandText = [&](CUIParam* param, double value) {
        CString text;
        if (point != nullptr && isBridged(param))
            param->bridge()->formatNormalizedValue(text, 0, 0, value);
        return text;
    };
    if (!hidden && exportBw) {
        const CString text = bandText(r->paramBw, point != nullptr ? point->bandwidth : 0.0);
        if (CError* error = setText("curpos-bw", text))
            return trace(error);
        if (CError* error = setReal("curpos-bw-opacity", text.isEmpty() ? 0.0 : 1.0))
            return trace(error);
    }
    if (!hidden && exportDyn) {
        const CString text = bandText(r->paramDyn, point != nullptr ? point->dyn : 0.0);
        if (CError* error = setText("curpos-dyn", text))
            return trace(error);
        if (CError* error = setReal("curpos-dyn-opacity", text.isEmpty() ? 0.0 : 1.0))
            return trace(error);
    }

    // Where the readout row sits: fixed at the top, or away from the readout position.
    const CString alignment = s.getTextAttr("curpos-alignment");
    // With a fixed position, only "bottom" is rewritten to "top"; any other value stays.
    if (s.getBoolAttr("is-readout-position-fixed")) {
        if (alignment.equals("bottom"))
            if (CError* error = setText("curpos-alignment", CString("top")))
                return trace(error);
    } else {
        const bool wasBottom = alignment.equals("bottom");
        bool isBottom = wasBottom;
        bool changed = false;
        // Each readout height is mapped to window pixels over the area's height. Near the clip's
        // bottom the row flips to the top, and near its top it flips to the bottom. Example: clip
        // 0 to 400, yp 380 > 370 moves it to the top.
        for (double y : readoutYs) {
            const double yp = area.y + (1.0 - y) * area.height;
            if (isBottom && yp > clip.y + clip.height - kAlignmentMargin)
                isBottom = false, changed = true;
            if (!isBottom && yp < clip.y + kAlignmentMargin)
                isBottom = true, changed = true;
        }
        // Only a change of side is written.
        if (changed)
            if (CError* error = setText("curpos-alignment", CString(isBottom ? "bottom" : "top")))
                return trace(error);
    }

    if (CError* error = setInt("curpos-hide-labels", hidden ? 1 : 0))
        return trace(error);
    if (CError* error = setInt("curpos-hide-spectrum", hidden ? 1 : 0))
        return trace(error);

    // The current band, when it still exists.
    const CControlPointRef current = s.mCurrentPoint;
    bool isValid = false;
    // The current band counts as valid when its layer exists and its index is below that layer's
    // count from getPointCount.
    if (!current.isNone() && s.layer(current.layer) != nullptr) {
        std::int32_t count = 0;
        std::int32_t maximum = 0;
        if (CError* error = s.getPointCount(current.layer, count, maximum, -1))
            return trace(error);
        isValid = current.point < count;
    }
    // Values show for a valid band on the current layer; the "td" values show for a valid band on
    // another layer.
    if (CError* error = setInt("curpos-hide-values", isValid && current.layer == s.mCurrentLayer ? 0 : 1))
        return trace(error);
    if (CError* error = setInt("curpos-hide-td-values", isValid && current.layer != s.mCurrentLayer ? 0 : 1))
        return trace(error);
    if (isValid) {
        for (const CPointDisplay& record : s.mPointDisplay) {
            if (record.layer != current.layer || record.point != current.point)
                continue;
            CString colour = record.colourName;
            // The colour comes from the band's horizontal place across the area as a hue; a band
            // at the middle gets hue 0.5. Bands marked off keep their named colour.
            if (s.mIsColorizedBandsEnabled && area.width > 0.0 && !record.isBandOff) {
                double rgb[3];
                CColor::hueToRGB(rgb, (record.screenX - area.x) / area.width);
                colour = rgbToHexText(rgb);
            }
            if (CError* error = setText("curpos-active-color", colour))
                return trace(error);
            break;
        }
    }

    if (r->paramHover != nullptr) {
        // Sent only when the band changes: the readouts follow every reply of the parameters they
        // show, and each send is a request to the audio side that fetches the replies waiting.
        CUIParamValue shown;
        r->paramHover->getPlainValue(shown, 0, -1);
        CUIParamValue value;
        // The band index plus one, so 0 means no band.
        value[0] = bandIndex + 1;
        if (shown[0] != value[0])
            r->paramHover->setPlainValue(0, -1, value);
    }
    // The crosshairs are placed last; an earlier error return leaves them where they were.
    placeCrosshair(s, s.mCrosshairDrawItemH, rectH);
    placeCrosshair(s, s.mCrosshairDrawItemV, rectV);
    return nullptr;
}

} // namespace tal
