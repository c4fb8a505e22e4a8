/*
 * A view that draws filter-response curves: the band curves, the sum and weighted curves of a main
 * CFilterResponse, and optional alternate current and summary curves from two more responses.
 * Attribute handlers and events only set mIsRangeDirty or mIsCurvesDirty and invalidate the view.
 * prepareDraw consumes these flags in order: first the visible frequency range goes to every
 * response's setRange, then rebuildCurves turns response data into pixel-space CGraphCurve
 * records. Those records then become a list of fill and line jobs whose colour and opacity follow
 * the band colours and the fade between the old and new current band. paint replays the jobs; the
 * curve editor queries the same records for the nearest point and the value at an x.
 */
#include "UI/CGraph.h"

#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CObjectLookups.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "Core/Numeric.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "UI/CControlSurfaceExtern.h"
#include "UI/CDynamicPalette.h"
#include "UI/CFilterResponse.h"
#include "UI/CMinMax.h"
#include "UI/CParamGroupSource.h"
#include "UI/CSector.h"
#include "UI/CSectorMap.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorTable.h"
#include "UI/Controls/CRuler.h"
#include "UI/SchemeThunks.h"

#include <algorithm>
#include <cmath>

namespace tal {

namespace {

bool listContains(const std::vector<std::int32_t>& list, std::int32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

CObject* CGraph::create() { return new CGraph(); }

void CGraph::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    // Each attribute handler compares against its stored copy and rebuilds only on a change.
    addAttrOf<CGraph, &CGraph::attrCurrentAltFilter>(scheme, "current-alt-filter");
    addAttrOf<CGraph, &CGraph::attrCurrentAltGroup>(scheme, "current-alt-group");
    addAttrOf<CGraph, &CGraph::attrCurrentGraph>(scheme, "current-graph");
    addAttrOf<CGraph, &CGraph::attrIsGluedMode>(scheme, "is-glued-mode");
    addAttrOf<CGraph, &CGraph::attrIsShowAllGraphs>(scheme, "is-show-all-graphs");
    addAttrOf<CGraph, &CGraph::attrIsSumIgnoresCurrentGraph>(scheme, "is-sum-ignores-current-graph");
    addAttrOf<CGraph, &CGraph::attrSummaryAltGroup>(scheme, "summary-alt-group");
    addAttrOf<CGraph, &CGraph::attrIsSweepMode>(scheme, "is-sweep-mode");
    addArgsEventOf<CGraph, &CGraph::onBandModeChanged>(scheme, "band-mode-changed");
    addPlainEventOf<CGraph, &CGraph::onColorizedBandsEnableChanged>(scheme, "colorized-bands-enable-changed");
    addPlainEventOf<CGraph, &CGraph::onFadeTimer>(scheme, "fade-timer");
    addPlainEventOf<CGraph, &CGraph::onFilterResponseChange>(scheme, "filter-response-change");
    addPlainEventOf<CGraph, &CGraph::onGroupChange>(scheme, "group-change");
    addPlainEventOf<CGraph, &CGraph::onMinMaxFreqUpdate>(scheme, "min-max-freq-update");
    addPlainEventOf<CGraph, &CGraph::onMinMaxGainUpdate>(scheme, "min-max-gain-update");
}

CGraph::CGraph() = default;

CGraph::~CGraph() {
    mControlSurface.reset();
    mFadeTimer.reset();
    mFrequencyRange.reset();
    mGainRange.reset();
    mGroupSelector.reset();
    mResponse.reset();
    mAltCurrentResponse.reset();
    mAltSummaryResponse.reset();
    mZeroLevelRuler.reset();
}

// --- life cycle ---

CError* CGraph::init() {
    if (CError* error = CView::init())
        return traceError(error, getFullName());
    // The control surface is optional; its band-mode and colorized-band events are forwarded to
    // the handlers of the same name.
    mControlSurface.init(this, CString(), CString(), this, CString("control-surface"));
    mControlSurface.listenEvent(CString("band-mode-changed"), CString("band-mode-changed"));
    mControlSurface.listenEvent(CString("colorized-bands-enable-changed"), CString("colorized-bands-enable-changed"));
    mBrushSizeCurrent = getDoubleAttr("brush-size-current");
    mBrushSizeSummary = getDoubleAttr("brush-size-summary");
    mBrushSizeWeighted = getDoubleAttr("brush-size-weighted");
    mColorizedOpacity = getDoubleAttr("colorized-bands-opacity");
    mColorizedDamping = getDoubleAttr("colorized-bands-opacity-damping");
    const CString modifier = getTextAttr("colorized-bands-color-modifier");
    const CView* root = rootView() != nullptr ? rootView() : this;
    // The modifier is looked up at position 0 in the root view's palette; it stays null without a
    // palette or without the attribute.
    CDynamicPalette* palette = root->colorTable() != nullptr ? root->colorTable()->palette() : nullptr;
    mColorModifier = palette != nullptr && !modifier.isEmpty() ? palette->getColor(modifier, 0.0) : nullptr;
    // Both times start at init; setCurrentGraph uses mGroupChangeTime to skip fades right after a
    // group change.
    mFadeStartTime = mGroupChangeTime = getTime();
    mFadeTime = getDoubleAttr("fade-time");
    mIsUseWeights = getBoolAttr("is-use-weights");
    CParamGroupSource* selector = nullptr;
    // Init fails with the traced error when the group-selector lookup reports one.
    if (CError* error = findObjectByAttr(selector, CString("group-selector"), true))
        return traceError(error, getFullName());
    mGroupSelector.init(this, CString(), CString(), this, CString("group-selector"));
    mGroupSelector.isRequired = true;
    mGroupSelector.listenEvent(CString("group-change"), CString("group-change"));
    mResponse.init(this, CString(), CString(), this, CString("filter-response"));
    mResponse.isRequired = true;
    mAltCurrentResponse.init(this, CString(), CString(), this, CString("filter-response-alt-current"));
    mAltSummaryResponse.init(this, CString(), CString(), this, CString("filter-response-alt-summary"));
    mZeroLevelRuler.init(this, CString(), CString(), this, CString("zero-level-ruler"));
    mIsEmptyResponseShown = getBoolAttr("is-empty-filter-response-shown");
    // The slot index is the colour-table slot that prepareDraw selects by curve.kind: 0 current, 1
    // current alternate, 2 summary, 3 summary alternate, 4 weighted, 5 line.
    const CString slots[] = {getTextAttr("current-color"), getTextAttr("current-alt-color"),
                             getTextAttr("summary-color"), getTextAttr("summary-alt-color"),
                             getTextAttr("weighted-color"), getTextAttr("line-color")};
    for (int i = 0; i < 6; ++i)
        colorTable()->setSlotName(i, slots[i]);
    return nullptr;
}

CError* CGraph::initChilds() {
    if (CError* error = CView::initChilds())
        return traceError(error, getFullName());
    mFadeTimer.init(this, CString(), CString(), this, CString("fade-timer"));
    mFadeTimer.isRequired = true;
    mFadeTimer.listenEvent(CString("tick"), CString("fade-timer"));
    mFrequencyRange.init(this, CString(), CString(), this, CString("min-max-freq"));
    mFrequencyRange.isRequired = true;
    mFrequencyRange.listenEvent(CString("min-max-update"), CString("min-max-freq-update"));
    mGainRange.init(this, CString(), CString(), this, CString("min-max-gain"));
    mGainRange.isRequired = true;
    mGainRange.listenEvent(CString("min-max-update"), CString("min-max-gain-update"));
    // The three responses all route "update" to one handler, which rebuilds the curves.
    for (CTarget<CFilterResponse>* response : {&mResponse, &mAltCurrentResponse, &mAltSummaryResponse})
        response->listenEvent(CString("update"), CString("filter-response-change"));
    return nullptr;
}

CError* CGraph::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) {
    if (CError* error = CView::handleViewAreaUpdate(total, clip))
        return traceError(error, getFullName());
    // Any area change recomputes the frequency range at the next draw.
    mIsRangeDirty = true;
    return nullptr;
}

CFilterResponse* CGraph::alternateCurrent() {
    // An alternate response is used only while its attribute names one; otherwise it is null.
    return getTextAttr("filter-response-alt-current").isEmpty() ? nullptr : mAltCurrentResponse.resolve();
}

CFilterResponse* CGraph::alternateSummary() {
    return getTextAttr("filter-response-alt-summary").isEmpty() ? nullptr : mAltSummaryResponse.resolve();
}

double CGraph::windowScale() const { return area() != nullptr ? area()->windowScale() : 1.0; }

// --- handlers ---

void CGraph::markCurvesDirty() {
    mIsCurvesDirty = true;
    invalidate();
}

CError* CGraph::attrCurrentAltFilter() {
    const std::int32_t v = getIntAttr("current-alt-filter");
    if (v != mCurrentAltFilter) {
        mCurrentAltFilter = v;
        markCurvesDirty();
    }
    return nullptr;
}

CError* CGraph::attrCurrentAltGroup() {
    const std::int32_t v = getIntAttr("current-alt-group");
    if (v != mCurrentAltGroup) {
        mCurrentAltGroup = v;
        markCurvesDirty();
    }
    return nullptr;
}

CError* CGraph::attrSummaryAltGroup() {
    const std::int32_t v = getIntAttr("summary-alt-group");
    if (v != mSummaryAltGroup) {
        mSummaryAltGroup = v;
        markCurvesDirty();
    }
    return nullptr;
}

CError* CGraph::attrIsGluedMode() {
    const bool v = getBoolAttr("is-glued-mode");
    if (v != mIsGluedMode) {
        mIsGluedMode = v;
        markCurvesDirty();
    }
    return nullptr;
}

CError* CGraph::attrIsShowAllGraphs() {
    const bool v = getBoolAttr("is-show-all-graphs");
    if (v != mIsShowAllGraphs) {
        mIsShowAllGraphs = v;
        markCurvesDirty();
    }
    return nullptr;
}

CError* CGraph::attrIsSumIgnoresCurrentGraph() {
    const bool v = getBoolAttr("is-sum-ignores-current-graph");
    if (v != mIsSumIgnoresCurrentGraph) {
        mIsSumIgnoresCurrentGraph = v;
        // The sum depends on this flag, so the cached sums must be dropped before the next
        // rebuild.
        mIsSummaryDirty = true;
        markCurvesDirty();
    }
    return nullptr;
}

CError* CGraph::attrIsSweepMode() {
    const bool v = getBoolAttr("is-sweep-mode");
    if (v != mIsSweepMode) {
        mIsSweepMode = v;
        // Sweep mode replaces the current band with the last slot, so the current band is picked
        // again.
        setCurrentGraph(currentGraphAttr());
        markCurvesDirty();
    }
    return nullptr;
}

CError* CGraph::attrCurrentGraph() {
    setCurrentGraph(currentGraphAttr());
    // With the flag set, the sum changes with the current graph, so it is rebuilt on each change.
    if (mIsSumIgnoresCurrentGraph) {
        mIsSummaryDirty = true;
        markCurvesDirty();
    }
    return nullptr;
}

CError* CGraph::onBandModeChanged(CAttrMap& args) {
    CAttrValue* value = args.findValue("index");
    // A missing index counts as 0; a negative one is ignored; otherwise that slot's level curve
    // expires now.
    const std::int32_t index = value != nullptr ? parseInt(value->asText(), 0) : 0;
    if (index < 0)
        return nullptr;
    if (CFilterResponse* response = mResponse.resolve())
        response->expireLevel(index, getTime());
    return nullptr;
}

CError* CGraph::onColorizedBandsEnableChanged() {
    setCurrentGraph(currentGraphAttr());
    return nullptr;
}

CError* CGraph::onFilterResponseChange() {
    markCurvesDirty();
    return nullptr;
}

CError* CGraph::onMinMaxGainUpdate() {
    markCurvesDirty();
    return nullptr;
}

CError* CGraph::onMinMaxFreqUpdate() {
    mIsRangeDirty = true;
    invalidate();
    return nullptr;
}

CError* CGraph::onGroupChange() {
    // Forgetting the current and previous bands makes the next setCurrentGraph a change; the new
    // group time then suppresses the fade.
    mCurrentGraph = -1;
    mActiveBands.clear();
    mPreviousCurrentGraph = -1;
    mPreviousActiveBands.clear();
    mGroupChangeTime = getTime();
    setCurrentGraph(currentGraphAttr());
    return nullptr;
}

CError* CGraph::onFadeTimer() {
    if (!mIsFading)
        return nullptr;
    const double elapsed = getTime() - mFadeStartTime;
    // Example: fade time 0.3 s and 0.15 s elapsed give progress 0.5; a fade time near zero jumps
    // to 1.
    mFadeProgress = nearlyZero(mFadeTime) ? 1.0 : std::clamp(elapsed / mFadeTime, 0.0, 1.0);
    invalidate();
    // Once the fade is over, the previous bands are dropped and their curves stop being built.
    if (mFadeTime < elapsed) {
        mFadeProgress = 1.0;
        mIsFading = false;
        mPreviousCurrentGraph = -1;
        mPreviousActiveBands.clear();
    }
    return nullptr;
}

std::int32_t CGraph::currentGraphAttr() {
    // −1 when the attribute is absent.
    return attrs().findValue("current-graph") != nullptr ? getIntAttr("current-graph") : -1;
}

void CGraph::setCurrentGraph(std::int32_t band) {
    // In sweep mode the last filter slot is always current, or −1 when there is none.
    if (mIsSweepMode)
        if (CFilterResponse* response = mResponse.resolve())
            band = response->getFilterCount() - 1;
    if (band != mCurrentGraph) {
        mPreviousCurrentGraph = mCurrentGraph;
        mCurrentGraph = band;
    }
    CControlSurfaceExtern* surface = mControlSurface.owner != nullptr ? mControlSurface.resolve() : nullptr;
    if (surface != nullptr && surface->isColorizedBandsEnabled()) {
        // With colorized bands the surface updates both lists and returns false when nothing
        // changed; otherwise the active list is just the current band.
        if (!surface->updateActiveBands(mCurrentGraph, mActiveBands, mPreviousActiveBands))
            return;
    } else {
        if (mActiveBands.size() == 1 && mActiveBands[0] == mCurrentGraph)
            return;
        mPreviousActiveBands = mActiveBands;
        mActiveBands.assign(1, mCurrentGraph);
    }
    markCurvesDirty();
    mFadeStartTime = getTime();
    // No fade before the first draw or within 0.1 s of a group change, so curves that appear then
    // show at once.
    if (!mHasDrawn || mFadeStartTime - mGroupChangeTime < 0.1) {
        mFadeProgress = 1.0;
        mIsFading = false;
    } else {
        mFadeProgress = 0.0;
        mIsFading = true;
    }
}

// --- curves ---

void CGraph::updateFrequencyRange() {
    if (area() == nullptr)
        return;
    const CAreaRect& total = area()->totalRect();
    const CAreaRect& clip = area()->clipRect();
    // A degenerate area leaves the range as it was.
    if (total.width < 1e-5 || total.height < 1e-5)
        return;
    mClipOrigin[0] = clip.x;
    mClipOrigin[1] = clip.y;
    CMinMax* range = mFrequencyRange.resolve();
    if (range == nullptr)
        return;
    // The visible fractions of the total width. Example: total x 0 and width 1000, clip x 250 and
    // width 500 give 0.25..0.75.
    const double left = (clip.x - total.x) / total.width;
    const double right = left + clip.width / total.width;
    auto valueAt = [range](double p) {
        // A log range with a non-positive bound maps both edges to min, so the check below fails
        // and the range is kept.
        if (range->isLog() && !(range->min() > 0.0 && range->max() > 0.0))
            return range->min();
        return range->fromNormalClamped(p);
    };
    const double fLo = valueAt(left), fHi = valueAt(right);
    if (!(fLo > 0.0 && fLo < fHi))
        return;
    // One curve point per clip pixel column, so curve point i lands at clip x + i.
    const std::int32_t n = std::int32_t(std::round(clip.width));
    for (CFilterResponse* response : {mResponse.resolve(), alternateCurrent(), alternateSummary()})
        if (response != nullptr)
            response->setRange(n, fLo, fHi);
    mIsCurvesDirty = true;
}

CGraph::CGraphCurve& CGraph::addCurve(std::int32_t key) {
    mCurves.push_back(std::make_unique<CGraphCurve>());
    mCurves.back()->key = key;
    return *mCurves.back();
}

void CGraph::buildCurve(CFilterResponse& response, std::int32_t band, bool isSummary, bool isWeighted,
                        std::int32_t key, bool isMain) {
    CMinMax* gains = mGainRange.resolve();
    if (gains == nullptr || area() == nullptr)
        return;
    const double gmin = gains->min(), gmax = gains->max(), span = gmax - gmin;
    // A gain span that is zero relative to the bounds' size would divide by nearly nothing, so no
    // curve is added.
    if (std::fabs(span) <= (std::fabs(gmin) + std::fabs(gmax)) * kRelativeEpsilon)
        return;
    const CAreaRect& total = area()->totalRect();
    const double cX = mClipOrigin[0], Y = total.y, H = total.height, W = total.width;
    const std::vector<double>* data = nullptr;
    const std::vector<double>* reference = nullptr;
    CGraphCurve* curve = nullptr;
    if (isSummary) {
        data = response.getSumCurve(mIsSumIgnoresCurrentGraph);
        curve = &addCurve(key);
        curve->brushSize = mBrushSizeSummary;
        curve->isSummary = true;
        // Summary kinds are 2 for the main response and 3 for the alternate, matching the colour
        // slots set in init.
        curve->kind = isMain ? 2 : 3;
        curve->isAlternate = !isMain;
    } else {
        // Without show-all, a main band curve is built only while it is active or was active
        // before the fade.
        if (isMain && !mIsShowAllGraphs && !listContains(mActiveBands, band) && !listContains(mPreviousActiveBands, band))
            return;
        // A weighted curve that is no longer active is kept only while the fade runs.
        if (isMain && isWeighted && !mIsShowAllGraphs && !listContains(mActiveBands, band) && !mIsFading)
            return;
        if (isWeighted) {
            data = response.getLevelCurve(band);
            curve = &addCurve(key);
            curve->kind = 4;
            curve->brushSize = mBrushSizeWeighted;
        } else {
            data = response.getFilterCurve(band);
            // In glued mode the band is drawn hanging from the sum: its height is sum minus band,
            // and the sum itself becomes the reference line.
            reference = mIsGluedMode ? response.getSumCurve(false) : nullptr;
            curve = &addCurve(key);
            curve->brushSize = mBrushSizeCurrent;
            curve->kind = isMain ? 0 : 1;
            curve->isCurrent = isMain && mCurrentGraph == band;
            curve->isAlternate = !isMain;
        }
        if (isMain) {
            const bool inPrevious = listContains(mPreviousActiveBands, band);
            const bool inActive = isWeighted ? mCurrentGraph == band : listContains(mActiveBands, band);
            // The weight fades from weightFrom to weightTo; with show-all, inactive plain bands
            // sit at 0.5. Example: a band leaving the active list fades from 1 to 0.5.
            const double base = !isWeighted && mIsShowAllGraphs ? 0.5 : 0.0;
            curve->weightFrom = inPrevious ? 1.0 : base;
            curve->weightTo = inActive ? 1.0 : base;
            // Only keyed band curves (key ≥ 0) are highlighted, and only highlighted ones get a
            // colorized fill.
            curve->isHighlighted = key >= 0 && (inActive || inPrevious);
        }
    }
    // Fewer than two values give either a two-point line across the middle, drawn as a plain
    // curve, or a flat curve with no points.
    if (data == nullptr || data->size() < 2) {
        if (mIsEmptyResponseShown) {
            curve->points = {cX, Y + H / 2.0, cX + W, Y + H / 2.0};
            curve->isPerColumn = false;
            curve->isFlat = false;
        } else {
            curve->isFlat = true;
        }
        return;
    }
    const std::size_t n = data->size();
    const std::size_t common = reference != nullptr ? std::min(n, reference->size()) : 0;
    curve->points.resize(2 * n);
    bool isFlat = true;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = (*data)[i];
        isFlat = isFlat && nearlyZero(v);
        const double u = i < common ? (*reference)[i] - v : v;
        curve->points[2 * i] = cX + double(i);
        // Gain is mapped linearly so that gmin sits at the bottom and gmax at the top. Example:
        // −24..24 dB, Y 0, H 200 and 6 dB give 200·(1 − 30/48) = 75.
        curve->points[2 * i + 1] = Y + H * (1.0 - (u - gmin) / span);
    }
    curve->referencePoints.resize(2 * common);
    for (std::size_t i = 0; i < common; ++i) {
        curve->referencePoints[2 * i] = cX + double(i);
        curve->referencePoints[2 * i + 1] = Y + H * (1.0 - ((*reference)[i] - gmin) / span);
    }
    // The summary is never flat, so it stays pickable and visible even with show-all.
    curve->isFlat = !isSummary && isFlat;
    curve->isPerColumn = true;
}

CError* CGraph::rebuildCurves() {
    CControlSurfaceExtern* surface = mControlSurface.owner != nullptr ? mControlSurface.resolve() : nullptr;
    mCurves.clear();
    CFilterResponse* main = mResponse.resolve();
    CFilterResponse* altCurrent = alternateCurrent();
    CFilterResponse* altSummary = alternateSummary();
    // The sums are dropped before any buildCurve asks for them, so they are recomputed with the
    // current flag.
    if (mIsSummaryDirty) {
        mIsSummaryDirty = false;
        for (CFilterResponse* response : {main, altCurrent, altSummary})
            if (response != nullptr)
                response->invalidateSum();
    }
    // The curves are built in draw order: alternates, weighted curves, every main band, then the
    // main summary; jobs follow the same order within each pass.
    if (altCurrent != nullptr && mCurrentAltGroup >= 0 && mCurrentAltFilter >= 0)
        buildCurve(*altCurrent, mCurrentAltFilter, false, false, -1, false);
    if (altSummary != nullptr && mSummaryAltGroup >= 0)
        buildCurve(*altSummary, -1, true, false, -1, false);
    if (main == nullptr)
        return nullptr;
    if (mIsUseWeights) {
        buildCurve(*main, -1, true, false, -1, true);
        if (mCurrentGraph >= 0)
            buildCurve(*main, mCurrentGraph, false, true, -1, true);
        if (mPreviousCurrentGraph >= 0 && mPreviousCurrentGraph != mCurrentGraph)
            buildCurve(*main, mPreviousCurrentGraph, false, true, -1, true);
    }
    for (std::int32_t i = 0; i < main->getFilterCount(); ++i)
        buildCurve(*main, i, false, false, i, true);
    buildCurve(*main, -1, true, false, -1, true);
    if (surface != nullptr)
        if (CError* error = surface->updateHover())
            return traceError(error, getFullName());
    return nullptr;
}

// --- drawing ---

bool CGraph::prepareDraw() {
    // The first frame starts the group clock, so setCurrentGraph calls within 0.1 s after it do
    // not fade.
    if (!mHasDrawn) {
        // The first frame: what the bindings bring right after it does not fade either.
        mHasDrawn = true;
        mGroupChangeTime = getTime();
    }
    // The range goes first, because setRange marks the responses stale before the curves read
    // them.
    if (mIsRangeDirty) {
        mIsRangeDirty = false;
        updateFrequencyRange();
    }
    if (mIsCurvesDirty) {
        mIsCurvesDirty = false;
        // A rebuild error is logged and dropped, and drawing goes on with the curves built so far.
        if (CError* error = rebuildCurves()) {
            logError(error);
            delete error;
        }
    }
    // The gain ruler places 0 dB, wherever the gain range puts it; a ruler not laid out yet (no
    // pixel range) leaves the line where it was.
    CRuler* ruler = mZeroLevelRuler.owner != nullptr ? mZeroLevelRuler.resolve() : nullptr;
    if (ruler != nullptr && ruler->scale().end != ruler->scale().start && area() != nullptr &&
        area()->totalRect().height > 0.0)
        mZeroLevel = ruler->scale().valueToPosition(false, false, 0.0) / area()->totalRect().height;
    mJobs.clear();
    bool isAnyDrawable = false;
    for (const auto& curve : mCurves)
        isAnyDrawable = isAnyDrawable || curve->pointCount() >= 2;
    if (!isAnyDrawable || area() == nullptr)
        return false;
    CControlSurfaceExtern* surface = mControlSurface.owner != nullptr ? mControlSurface.resolve() : nullptr;
    const bool isColorized = surface != nullptr && surface->isColorizedBandsEnabled();
    const std::size_t count = mCurves.size();
    mCurveBrushes.assign(count, nullptr);
    mCurveColors.assign(count, nullptr);
    mCurveFillOpacity.assign(count, 0.0);
    // The band colour cache only grows, so its entries persist between frames.
    if (isColorized && mBandColors.count() < int(count))
        mBandColors.resize(int(count));
    for (std::size_t j = 0; j < count; ++j) {
        const CGraphCurve& curve = *mCurves[j];
        if (isColorized && curve.key >= 0) {
            double rgb[3];
            // The band's hue from the surface, through the modifier colour, gives the curve
            // colour; other curves take their kind's slot colour.
            CColor::hueToRGB(rgb, surface->getBandHue(curve.key));
            mBandColors[int(j)].update(rgb, mColorModifier, true);
            mCurveColors[j] = &mBandColors[int(j)].color();
            mCurveFillOpacity[j] = curve.isHighlighted ? mColorizedOpacity : 0.0;
        } else {
            mCurveColors[j] = colorTable()->getSlotColor(curve.kind);
        }
        // The brush width follows the window scale.
        mCurveBrushes[j] = CBrushCache::getBrush(windowScale() * curve.brushSize);
    }
    const CAreaRect& total = area()->totalRect();
    std::vector<double> weights(count, 0.0);
    for (std::size_t j = 0; j < count; ++j) {
        const CGraphCurve& curve = *mCurves[j];
        // Example: from 0 to 1 at progress 0.25 gives weight 0.25.
        const double w = curve.weightFrom + (curve.weightTo - curve.weightFrom) * mFadeProgress;
        // With show-all, flat curves are skipped, so bands with nothing to show do not cover the
        // zero line.
        const bool takesPart = curve.pointCount() >= 2 && !nearlyZero(w) && !(mIsShowAllGraphs && curve.isFlat);
        weights[j] = takesPart ? w : 0.0;
    }
    // All fills are queued before all lines, so every line is painted over every fill.
    for (const bool isFill : {true, false})
        for (std::size_t j = 0; j < count; ++j) {
            const CGraphCurve& curve = *mCurves[j];
            if (weights[j] == 0.0 || mCurveColors[j] == nullptr || (isFill && mCurveFillOpacity[j] == 0.0))
                continue;
            CJob job;
            job.isFill = isFill;
            job.isPerColumn = curve.isPerColumn;
            job.draw.points = curve.points.data();
            job.draw.count = curve.pointCount();
            job.draw.color = mCurveColors[j];
            if (isFill) {
                job.draw.opacity = mCurveFillOpacity[j] * weights[j];
                job.draw.alphaTableMode = true;
                job.draw.areaTop = total.y;
                job.draw.areaHeight = total.height;
                job.draw.edgeFactor = 1.0;
                job.draw.peakFactor = mColorizedDamping;
                job.draw.peakPosition = mZeroLevel;
                // In glued mode the fill runs between the band and the sum instead of down to the
                // area.
                if (mIsGluedMode && !curve.referencePoints.empty()) {
                    job.draw.lowerPoints = curve.referencePoints.data();
                    job.draw.lowerCurve = true;
                }
            } else {
                job.draw.opacity = weights[j];
                job.draw.brush = mCurveBrushes[j];
            }
            mJobs.push_back(job);
        }
    return true;
}

void CGraph::paint(CSector& sector) {
    CPixelRect clip;
    // Painting needs the view's second draw item to meet the sector; the clip comes from it.
    if (drawItemCount() < 2 || !drawItem(1)->intersectContext(sector, clip))
        return;
    // Curve points are in window coordinates, shifted here into the sector's target.
    const std::int32_t originX = -sector.windowRect.x, originY = -sector.windowRect.y;
    for (const CJob& job : mJobs) {
        if (job.isFill)
            sector.target->fillColumnArea(job.draw, originX, originY, clip);
        else if (job.isPerColumn)
            sector.target->drawColumnCurveAA(job.draw, originX, originY, clip);
        else
            sector.target->drawCurveAA(job.draw, originX, originY, clip);
    }
}

// --- queries of the curve editor ---

double CGraph::findNearestCurvePoint(const double q[2], double nearest[2], bool isCurrentOnly, double maxDistance) {
    nearest[0] = nearest[1] = 0.0;
    if (area() == nullptr || area()->clipRect().width < 1e-5 || area()->clipRect().height < 1e-5 || mCurves.empty())
        return maxDistance;
    // The search radius is scaled to window pixels; the returned distance is in the same units.
    double best = maxDistance * windowScale();
    const CAreaRect& total = area()->totalRect();
    for (const auto& curve : mCurves) {
        // Alternates, flat curves and curves of fewer than two points are never picked; the query
        // picks either the current band or the summary.
        if (curve->isAlternate || curve->isFlat || curve->pointCount() < 2)
            continue;
        if (isCurrentOnly ? !curve->isCurrent : !curve->isSummary)
            continue;
        const double* p = curve->points.data();
        for (std::int32_t j = 0; j + 1 < curve->pointCount(); ++j) {
            const double ax = p[2 * j] - total.x, ay = p[2 * j + 1] - total.y;
            const double bx = p[2 * j + 2] - total.x, by = p[2 * j + 3] - total.y;
            const double dx = bx - ax, dy = by - ay;
            // t is the unnormalized projection compared against length². Example: a (0,0), b
            // (10,0), q (4,3) give t 40, length² 100, nearest (4,0) and distance 3.
            const double t = (q[0] - ax) * dx + (q[1] - ay) * dy;
            const double length2 = dx * dx + dy * dy;
            double cx = ax, cy = ay;
            // A non-positive or near-zero t snaps to a; past length² it snaps to b.
            if (t > 0.0 && !nearlyZero(t)) {
                if (t < length2) {
                    cx = ax + t / length2 * dx;
                    cy = ay + t / length2 * dy;
                } else {
                    cx = bx;
                    cy = by;
                }
            }
            const double dist = std::hypot(q[0] - cx, q[1] - cy);
            if (dist < best) {
                best = dist;
                nearest[0] = cx;
                nearest[1] = cy;
            }
        }
    }
    return best;
}

double CGraph::getCurveValueAt(std::int32_t key, bool* found, double x, double defaultValue) {
    if (found != nullptr)
        *found = false;
    if (area() == nullptr || area()->clipRect().width < 1e-5 || area()->clipRect().height < 1e-5 || mCurves.empty())
        return defaultValue;
    const CGraphCurve* curve = nullptr;
    for (const auto& c : mCurves)
        if (curve == nullptr && (key == -1 ? c->isSummary : c->key == key))
            curve = c.get();
    if (curve == nullptr || curve->pointCount() == 0)
        return defaultValue;
    const std::int32_t n = curve->pointCount();
    const CAreaRect& total = area()->totalRect();
    const CAreaRect& clip = area()->clipRect();
    // Points lie one per column from the clip's left edge.
    double u = (x * total.width + total.x - clip.x) / n;
    // Beyond the last point, allowing a relative tolerance, the default is returned; a negative u
    // clamps to the first point.
    if (u > 1.0 && std::fabs(u - 1.0) > kRelativeEpsilon * (std::fabs(u) + 1.0))
        return defaultValue;
    u = std::max(u, 0.0);
    const double s = (n - 1) * u;
    const std::int32_t i = std::min(std::int32_t(std::floor(s)), n - 1);
    const double t = s - i;
    // Indices are clamped, so the end points repeat for the outer neighbours.
    auto yAt = [curve, n](std::int32_t k) { return curve->points[std::size_t(2 * std::clamp(k, 0, n - 1) + 1)]; };
    const double y0 = yAt(i - 1), y1 = yAt(i), y2 = yAt(i + 1), y3 = yAt(i + 2);
    // Catmull-Rom interpolation between y1 and y2: t 0 gives y1 and t 1 gives y2.
    const double y = y1 + t * ((y2 - y0) / 2.0 +
                               t * ((y0 - 2.5 * y1 + 2.0 * y2 - 0.5 * y3) + t * (1.5 * (y1 - y2) + 0.5 * (y3 - y0))));
    if (found != nullptr)
        *found = true;
    // Converts pixel y back to a fraction of the height counted from the bottom: the bottom edge
    // gives 0 and the top edge gives 1.
    return (total.y - y) / total.height + 1.0;
}

} // namespace tal
