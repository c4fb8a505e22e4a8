/*
 * Switches a curve-editor layer into or out of freeform drawing by rewriting the layer's xy
 * parameter. Everything that can fail is checked before anything changes. Switching on resamples
 * the current points into n evenly spaced x positions. Switching off thins the points with
 * thinOut. Both write the result in one call and commit one undo step; the layer record's
 * isFreeformOn flag is set before the parameters are written.
 */
#include "UI/Controls/CControlSurfaceFreeform.h"

#include "Core/CError.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/Controls/CControlSurfaceBase.h"
#include "UI/Controls/CCurveResampler.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tal {

namespace {

// Curve evaluations per unit of segment length, relative to the number of columns.
constexpr double kResampleDensity = 0.5;

// The positions of the layer's first count points, as the xy parameter holds them.
std::vector<CControlSurfaceFreeform::CPointXY> readPositions(CUIParam& xy, std::int32_t count) {
    // A negative count gives an empty vector and the loop does not run.
    std::vector<CControlSurfaceFreeform::CPointXY> points(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t i = 0; i < count; ++i) {
        CUIParamValue value;
        xy.getNormalizedValue(value, i, -1);
        points[static_cast<std::size_t>(i)] = {value[0], value[1]};
    }
    return points;
}

} // namespace

CError* CControlSurfaceFreeform::setFreeformDrawing(CControlSurfaceBase& surface, std::int32_t layer, bool on) {
    CLayerRecord* record = surface.layer(layer);
    if (record != nullptr && record->isFreeformOn == on)
        return nullptr;
    // Everything that can fail is checked before anything changes.
    if (record == nullptr || record->paramXy == nullptr || record->paramFreeformDrawing == nullptr)
        return newError("@talstr_CControlSurfaceBase_setFreeformDrawing_NoBinding Freeform drawing needs the layer's "
                        "xy and freeform-drawing parameters.",
                        surface.getFullName());
    const std::int32_t n = record->freeformPointCount;
    if (on && n < 2)
        return newError("@talstr_CControlSurfaceBase_setFreeformDrawing_PointCount Freeform point count %1 is below 2.",
                        surface.getFullName(), CString(std::to_string(n).c_str()));
    std::int32_t count = 0, maximum = 0;
    if (CError* error = surface.getPointCount(layer, count, maximum, -1))
        return traceError(error, surface.getFullName());
    // The count comes from the description: no more points than the layer may hold.
    if (on && n > maximum)
        return newError("@talstr_CControlSurfaceBase_setFreeformDrawing_PointCountAboveMaximum Freeform point count %1 "
                        "is above the layer's maximum %2.",
                        surface.getFullName(), CString(std::to_string(n).c_str()),
                        CString(std::to_string(maximum).c_str()));

    // The selection is cleared because the layer's points are about to be replaced, so selected
    // indices would no longer match.
    record->isFreeformOn = on;
    surface.invalidate();
    if (CControlSurfaceSelection* selection = surface.selection())
        selection->clear(true);
    // Both parameters are added to the undo collector before either is written, so the single
    // commit below captures their old values.
    CUIParamUndoCollector& undo = surface.undoCollector();
    undo.addParam(record->paramXy);
    undo.addParam(record->paramFreeformDrawing);
    CUIParamValue flag;
    flag[0] = on ? 1.0 : 0.0;
    record->paramFreeformDrawing->setPlainValue(0, -1, flag);

    // Positions are read straight from the parameter, so the resampler and thinOut see the values
    // as stored, not the drawn points.
    std::vector<CPointXY> points = readPositions(*record->paramXy, count);
    std::vector<CUIParamValue> values;
    if (on) {
        std::vector<double> xs(points.size()), ys(points.size()), resampled(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < points.size(); ++i) {
            xs[i] = points[i].x;
            ys[i] = points[i].y;
        }
        CCurveResampler resampler;
        resampler.setup(n, false, kResampleDensity);
        resampler.resample(xs.data(), ys.data(), count, resampled.data(), n, 0.0, 1);
        values.resize(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) {
            // Each x is evenly spaced over [0, 1], for example n = 5 gives 0, 0.25, 0.5, 0.75, 1.
            // The earlier check n >= 2 keeps n - 1 from being zero.
            values[static_cast<std::size_t>(i)][0] = static_cast<double>(i) / (n - 1);
            values[static_cast<std::size_t>(i)][1] = resampled[static_cast<std::size_t>(i)];
        }
    } else {
        thinOut(points, record->freeformDistanceThreshold);
        values.resize(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            values[i][0] = points[i].x;
            values[i][1] = points[i].y;
        }
    }
    // The value count differs by direction: n when switching on, the thinned count when switching
    // off.
    record->paramXy->setNormalizedValues(0, static_cast<std::int32_t>(values.size()), values.data(), true, -1);
    undo.commit(CString("Freeform drawing mode toggle"));
    return nullptr;
}

void CControlSurfaceFreeform::thinOut(std::vector<CPointXY>& points, double threshold) {
    std::size_t i = 0;
    // The loop needs a point after b, so the first and last points are never removed.
    while (i + 2 < points.size()) {
        const CPointXY& a = points[i];
        const CPointXY& b = points[i + 1];
        const CPointXY& e = points[i + 2];
        const double dx = e.x - a.x, dy = e.y - a.y, area = dx * dx + dy * dy;
        // b's distance from the line through a and e; not a number when a and e coincide.
        const double d = std::sqrt(area) * std::abs(((a.y - b.y) * dx - (a.x - b.x) * dy) / area);
        // With a not-a-number distance the comparison is false, so b is kept. After an erase, i is
        // unchanged, so the next point is tested against the same a.
        if (threshold > d)
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        else
            ++i;
    }
}

} // namespace tal
