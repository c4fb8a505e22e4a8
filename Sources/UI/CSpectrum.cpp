/*
 * Draws a spectrum curve as a view, fed either by live visual-data frames from an exchange or,
 * when static, by a data parameter. Incoming frames are stored in per-channel slots of the curve.
 * The points are then rebuilt either once per window render, with only the bands that moved
 * invalidated, or in prepareDraw after markDirty sets mIsDirty. The flags mIsDirty,
 * mIsAreaChanged, mIsFramePending and mIsCurveStale decide which of these paths runs. prepareDraw
 * turns the points into a fill job and a line job, and paint runs those jobs for each sector the
 * view's second draw item reaches. UI parameters, attributes and event handlers change the fill,
 * colors, curve settings, channel list and freeze state.
 */
#include "UI/CSpectrum.h"

#include "Audio/Viz/CAudioVizDataBins.h"
#include "Core/CAttrMap.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CObjectLookups.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "Core/Numeric.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CColorSwatch.h"
#include "UI/CDynamicPalette.h"
#include "UI/CMinMax.h"
#include "UI/CParamGroupSource.h"
#include "UI/CSector.h"
#include "UI/CSectorMap.h"
#include "UI/CSpectrumCurve.h"
#include "UI/CSpectrumData.h"
#include "UI/CSpectrumFiles.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorTable.h"
#include "UI/CVizExchange.h"
#include "UI/CWindowRenderer.h"
#include "UI/SchemeThunks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tal {

namespace {

// Whether two frames draw the same curve: the same bins, sample rate, FFT size and averaging type
// (the elapsed averaging time and the window are carried, but do not change the drawing).
bool isSameSpectrum(const CAudioVizDataSpectrum& a, const CAudioVizDataSpectrum& b) {
    // Cheap fields are compared first, and the element-wise walk of every bin value runs only when
    // they all match.
    return a.binCount() == b.binCount() && a.sampleRate == b.sampleRate && a.fftSize == b.fftSize &&
           a.averagingType == b.averagingType &&
           std::equal(a.values.data(), a.values.data() + a.values.count(), b.values.data());
}

// Palette entries whose opacity scales the fill and, for a secondary spectrum, both jobs.
const CString kFillOpacityName("SpectrumFillOpacity");
const CString kSecondaryOpacityName("SpectrumSecondaryOpacity");

} // namespace

CObject* CSpectrum::create() { return new CSpectrum(); }

// Binds each attribute and event name to its handler, so later changes of those attributes and the
// named events reach the methods below.
void CSpectrum::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    addAttrOf<CSpectrum, &CSpectrum::attrColorIndex>(scheme, "color-index");
    addAttrOf<CSpectrum, &CSpectrum::attrIsFilled>(scheme, "is-filled");
    addAttrOf<CSpectrum, &CSpectrum::attrIsImportSpectrumFilling>(scheme, "is-import-spectrum-filling");
    addAttrOf<CSpectrum, &CSpectrum::attrGainShift>(scheme, "gain-shift");
    addPlainEventOf<CSpectrum, &CSpectrum::onAudioChannelListUpdate>(scheme, "audio-channel-list-update");
    addPlainEventOf<CSpectrum, &CSpectrum::onAudioChannelNamesUpdate>(scheme, "audio-channel-names-update");
    addPlainEventOf<CSpectrum, &CSpectrum::onAudioGroupNameUpdate>(scheme, "audio-group-name-update");
    addArgsEventOf<CSpectrum, &CSpectrum::onFreeze>(scheme, "freeze");
    addPlainEventOf<CSpectrum, &CSpectrum::onGroupChange>(scheme, "group-change");
    addPlainEventOf<CSpectrum, &CSpectrum::onMinMaxUpdate>(scheme, "min-max-update");
    addPlainEventOf<CSpectrum, &CSpectrum::onMinMaxFreqUpdate>(scheme, "min-max-freq-update");
    addPlainEventOf<CSpectrum, &CSpectrum::onUpdateTimer>(scheme, "update-timer");
    addPlainEventOf<CSpectrum, &CSpectrum::onWindowRender>(scheme, "window-render");
}

CSpectrum::CSpectrum() {
    // Each of the draw-job slots starts with ramp index 255 before any draw is prepared.
    for (CCurveDraw& job : mJobs)
        job.rampIndex = 255;
}

CSpectrum::~CSpectrum() {
    mVizExchange.reset();
    mGroupSelector.reset();
    mLevelRange.reset();
    mFrequencyRange.reset();
    mColorSwatch.reset();
    mFreezeButton.reset();
    mChannelList.reset();
    mChannelNameList.reset();
    mGroupNameList.reset();
}

// --- life cycle ---

CError* CSpectrum::createParam(const CString& bridge, const CString& tag, const char* name) {
    // An empty bridge means the parameter is not wanted and is not an error. The child gets the
    // bridge and the group selector named by group-selector-base.
    if (bridge.isEmpty())
        return nullptr;
    CAttrMap attrs;
    attrs.findOrAdd("bridge")->value.setText(bridge);
    attrs.findOrAdd("group-selector")->value.setText(getTextAttr("group-selector-base"));
    CObject* param = nullptr;
    return traceError(createChild(param, tag, CString(name), true, &attrs, nullptr), getFullName());
}

CError* CSpectrum::init() {
    if (CError* error = CView::init())
        return traceError(error, getFullName());
    // Every state flag is reset here, so running init again starts from a clean state. The area
    // and curve start as changed, so the first prepareDraw builds everything.
    mIsResetPending = mIsFilled = mIsAntiAliased = mIsFrozen = false;
    mIsImported = getBoolAttr("is-imported");
    mIsImportFilling = true;
    mIsSecondary = getBoolAttr("is-secondary");
    mIsStatic = getBoolAttr("is-static");
    mIsStaticFilled = false;
    mIsAreaChanged = mIsDirty = true;
    mJobCount = 0;
    mCurves.clear();
    mCurves.push_back(std::make_unique<CSpectrumCurve>());
    mColorSwatch.init(this, CString(), CString(), this, CString("color-swatch"));
    mColorSwatch.isRequired = true;
    mGroupSelector.init(this, CString(), CString(), this, CString("group-selector"));
    mGroupSelector.isRequired = true;
    mGroupSelector.listenEvent(CString("group-change"), CString("group-change"));
    mVizName = getTextAttr("viz-name");
    // Static and live modes are exclusive: a static spectrum must not name a visual object, and a
    // live one must.
    if (mIsStatic && !mVizName.isEmpty())
        return newError("@talstr_CSpectrum_init_StaticVizName Visual object name is defined for static spectrum.",
                        getFullName());
    if (!mIsStatic && mVizName.isEmpty())
        return newError("@talstr_CSpectrum_init_NoVizName Visual object name is not defined.", getFullName());
    mExportSlot = getIntAttr("export-slot");
    mExportGroup = getIntAttr("export-group");
    // Only a live spectrum listens to the exchange and creates the inactivity timer that clears
    // silent channels.
    if (!mIsStatic) {
        mVizExchange.init(this, CString("ui.viz-exchange"), CString(), this, CString());
        mVizExchange.isRequired = true;
        if (CVizExchange* exchange = mVizExchange.resolve())
            exchange->addListener(this, mVizName, mExportSlot, mExportGroup, -1);
        mInactiveTimeout = getDoubleAttr("inactive-timeout");
        if (CError* error = createInactiveTimer(*this, mInactiveTimeout, true, mUpdateTimer))
            return traceError(error, getFullName());
    }
    const CString paramTag("ui:ui-param");
    // The first failing parameter stops the rest. Only the slope parameter takes its tag from an
    // attribute, while the others use the fixed tag.
    if (CError* error = createParam(getTextAttr("slope-bridge"), getTextAttr("ui-param-tag"), "ui-param-slope"))
        return error;
    if (CError* error = createParam(getTextAttr("smoothing-bridge"), paramTag, "ui-param-smoothing"))
        return error;
    if (CError* error = createParam(getTextAttr("offset-bridge"), paramTag, "ui-param-offset"))
        return error;
    if (CError* error = createParam(getTextAttr("align0db-bridge"), paramTag, "ui-param-align0db"))
        return error;
    return createParam(getTextAttr("antialias-bridge"), paramTag, "ui-param-antialias");
}

CDynamicPalette* CSpectrum::palette() const {
    // Without a root view, this view's own color table is used.
    const CView* root = rootView() != nullptr ? rootView() : this;
    return root->colorTable() != nullptr ? root->colorTable()->palette() : nullptr;
}

CColor* CSpectrum::paletteColor(const CString& name) const {
    CDynamicPalette* p = palette();
    return p != nullptr && !name.isEmpty() ? p->getColor(name, 0.0) : nullptr;
}

// A pointer is replaced only when its name is set and currently found in the palette. Otherwise
// the previous color is kept.
void CSpectrum::refreshColors() {
    CDynamicPalette* p = palette();
    if (p == nullptr)
        return;
    const struct {
        CColor** color;
        const CString& name;
    } colors[] = {{&mCurveColor, mCurveColorName},
                  {&mFillOpacityColor, kFillOpacityName},
                  {&mSecondaryOpacityColor, kSecondaryOpacityName}};
    for (const auto& c : colors)
        if (!c.name.isEmpty() && p->findColor(c.name) != nullptr)
            *c.color = p->getColor(c.name, 0.0);
}

// Runs after the children exist, because the lists, ranges and swatch are resolved through them.
CError* CSpectrum::initChilds() {
    if (CError* error = CView::initChilds())
        return traceError(error, getFullName());
    CColorSwatch* swatch = mColorSwatch.resolve();
    mCurveColorName = swatch != nullptr ? swatch->colorName(getIntAttr("color-index")) : CString();
    mCurveColor = paletteColor(mCurveColorName);
    mFillOpacityColor = paletteColor(kFillOpacityName);
    mSecondaryOpacityColor = paletteColor(kSecondaryOpacityName);
    const struct {
        CTarget<CValueList>* target;
        const char* path;
        const char* handler;
    } lists[] = {{&mChannelList, ".audio-channel-list", "audio-channel-list-update"},
                 {&mChannelNameList, ".audio-channel-names", "audio-channel-names-update"},
                 {&mGroupNameList, ".audio-group-name", "audio-group-name-update"}};
    for (const auto& list : lists) {
        list.target->init(this, CString(list.path), CString(), this, CString());
        list.target->isRequired = true;
        list.target->listenEvent(CString("values-changed"), CString(list.handler));
    }
    mLevelRange.init(this, CString(), CString(), this, CString("min-max"));
    mLevelRange.isRequired = true;
    mLevelRange.listenEvent(CString("min-max-update"), CString("min-max-update"));
    mFrequencyRange.init(this, CString(), CString(), this, CString("min-max-freq"));
    mFrequencyRange.isRequired = true;
    mFrequencyRange.listenEvent(CString("min-max-update"), CString("min-max-freq-update"));
    // The three handlers are called once here to load the current channel list, channel names and
    // group name.
    if (CError* error = onAudioChannelListUpdate())
        return traceError(error, getFullName());
    if (CError* error = onAudioChannelNamesUpdate())
        return traceError(error, getFullName());
    if (CError* error = onAudioGroupNameUpdate())
        return traceError(error, getFullName());
    // onVizReset sizes the slots from the channel list before rebuildCurves sets the first
    // geometry.
    onVizReset();
    rebuildCurves();
    // In a window, frames are built into the curve once a frame, when the window renders, so that
    // only the bands the curve moves in are drawn again.
    if (CWindowRenderer* renderer = getWindowRenderer()) {
        listenObject(renderer->getFullName(), CString("render"), CString("window-render"));
        mIsOnWindowRender = true;
    }
    return nullptr;
}

CError* CSpectrum::releaseFreezeButton() {
    // The owner is only set once onFreeze has initialised the target, so there is nothing to
    // release before the first freeze.
    if (mFreezeButton.owner == nullptr)
        return nullptr;
    CObject* button = mFreezeButton.resolve();
    return button != nullptr ? button->setIntAttr(CString("is-active"), 0, true) : nullptr;
}

void CSpectrum::detachFromParent() {
    // detachFromParent cannot return an error, so a failure to release the button is logged and
    // deleted here.
    if (CError* error = releaseFreezeButton()) {
        logError(error);
        delete error;
    }
    if (mVizExchange.owner != nullptr)
        if (CVizExchange* exchange = mVizExchange.resolve())
            exchange->removeListener(this, mVizName);
    CView::detachFromParent();
}

CError* CSpectrum::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) {
    if (CError* error = CView::handleViewAreaUpdate(total, clip))
        return traceError(error, getFullName());
    // Consumed by prepareDraw. Until then it also stops the incremental paths in onVizData and
    // onWindowRender.
    mIsAreaChanged = true;
    return nullptr;
}

// --- state ---

void CSpectrum::markDirty() {
    // Requests a full rebuild of the points at the next prepareDraw, as well as a repaint.
    mIsDirty = true;
    invalidate();
}

// Negative counts become 0. When growing, for example from 2 to 4, slots 2 and 3 get an empty
// spectrum and are marked absent. Shrinking only drops slots and times.
void CSpectrum::setChannelCount(std::int32_t n) {
    n = std::max(n, 0);
    CSpectrumCurve& c = curve();
    if (c.slotCount() == n)
        return;
    const std::int32_t old = c.slotCount();
    c.setSlotCount(n);
    mChannelTimes.resize(std::size_t(n), 0.0);
    auto empty = std::make_unique<CAudioVizDataSpectrum>();
    for (std::int32_t i = old; i < n; ++i) {
        c.setSpectrum(i, *empty);
        c.setPresent(i, false);
    }
}

void CSpectrum::setFrozen(bool isFrozen) {
    mIsFrozen = isFrozen;
    // A reset that arrived while frozen is replayed on unfreezing.
    if (!isFrozen && mIsResetPending) {
        mIsResetPending = false;
        onVizReset();
    }
}

bool CSpectrum::hasSpectrumData() const {
    const CSpectrumCurve& c = curve();
    bool isAnyPresent = false;
    for (std::int32_t i = 0; i < c.slotCount(); ++i)
        isAnyPresent = isAnyPresent || c.isPresent(i);
    // Needs at least one present slot and a combined spectrum with a positive FFT size.
    return isAnyPresent && c.combined() != nullptr && c.combined()->fftSize > 0;
}

// --- frames ---

void CSpectrum::onVizReset() {
    if (mIsStatic)
        return;
    if (mIsFrozen) {
        mIsResetPending = true;
        return;
    }
    // In export-slot mode the slot count is kept, because frames grow it themselves. Otherwise the
    // count follows the channel list.
    std::int32_t n = curve().slotCount();
    if (mExportSlot == -1) {
        CValueList* list = mChannelList.resolve();
        n = list != nullptr ? list->itemCount() : 0;
    }
    setChannelCount(n);
    for (std::int32_t i = 0; i < curve().slotCount(); ++i)
        curve().setPresent(i, false);
    markDirty();
}

// Accepts only spectrum frames for this view's name while live and not frozen. The frame is then
// mapped to a slot, and the rest of the method decides how much of the curve to rebuild now.
void CSpectrum::onVizData(const CString& name, const CAudioVizData& frame) {
    if (mIsStatic || mIsFrozen || !(name == mVizName))
        return;
    const auto* spectrum = dynamic_cast<const CAudioVizDataSpectrum*>(&frame);
    if (spectrum == nullptr)
        return;
    std::int32_t slot = -1;
    if (mExportSlot == -1) {
        CParamGroupSource* selector = mGroupSelector.resolve();
        CValueList* list = mChannelList.resolve();
        if (selector == nullptr || list == nullptr || frame.group != selector->getCurrentGroup())
            return;
        setChannelCount(list->itemCount());
        // The channel as a one-character label counting from one, so channel 0 matches the item
        // "1" and channel 2 matches "3".
        const char label[2] = {char(49 + frame.channel), 0};
        for (std::int32_t i = 0; i < list->itemCount() && slot < 0; ++i)
            if (frame.channel >= 0 && frame.channel < 200 && list->itemText(i) == CString(label))
                slot = i;
    } else {
        // In export-slot mode the frame's channel is the slot, and the slot count grows up to
        // channel + 1.
        if (frame.exportSlot != mExportSlot || frame.channel < 0 || frame.channel >= kMaxImportedChannels)
            return;
        if (frame.channel >= curve().slotCount())
            setChannelCount(frame.channel + 1);
        slot = frame.channel;
    }
    if (slot < 0 || slot >= curve().slotCount())
        return;
    // The time is stamped even for repeated frames, so the inactivity timer keeps seeing the slot
    // as alive.
    mChannelTimes[std::size_t(slot)] = getTime();
    // Silence (or a signal that stopped changing) brings the same frame again and again while the
    // host runs: the curve stays as it is and nothing is drawn anew for it.
    CAudioVizDataSpectrum* held = curve().isPresent(slot) ? curve().spectrum(slot) : nullptr;
    if (held != nullptr && isSameSpectrum(*held, *spectrum)) {
        held->averagingTime = spectrum->averagingTime;
        held->window = spectrum->window;
        return;
    }
    curve().setSpectrum(slot, *spectrum);
    // A curve that drew nothing, below the level range (the noise floor of a silent input), draws
    // nothing again when no level of the new bins can reach the range: its points are left to be
    // built when something reads them (shownCurve).
    if (held != nullptr && !mIsDirty && !mIsAreaChanged && mDrawsNothing &&
        curve().levelCeiling() <= invisibleLevel()) {
        mIsCurveStale = true;
        return;
    }
    // Otherwise the curve is built once a frame, however many frames come first: when the window
    // renders (which redraws only what moved), or before the next paint.
    if (mIsOnWindowRender && !mIsDirty && !mIsAreaChanged) {
        // Several frames before one render only set this flag, so the curve is built once.
        mIsFramePending = true;
        return;
    }
    markDirty();
}

CError* CSpectrum::onWindowRender() {
    if (!mIsFramePending)
        return nullptr;
    mIsFramePending = false;
    if (mIsDirty || mIsAreaChanged || area() == nullptr)
        return nullptr;   // the next paint builds the curve and draws all of it
    // The points from before the rebuild are copied, so they can be compared with the new ones
    // below.
    const bool drewNothing = mDrawsNothing;
    mBuiltPoints = curve().points();
    rebuildCurves();
    // A curve that was invisible and stays invisible invalidates nothing.
    if (drewNothing && mDrawsNothing)
        return nullptr;
    const CAreaRect total = area()->totalRect();
    changedRects(mBuiltPoints, curve().points(), total, redrawReach(area()->windowScale()),
                 mIsStatic ? mIsStaticFilled : mIsFilled, mChangedRects);
    // The changed rectangles are in window pixels, so the view origin is subtracted for
    // addUpdateRect.
    for (const CAreaRect& r : mChangedRects)
        addUpdateRect(CAreaRect{r.x - total.x, r.y - total.y, r.width, r.height});
    return nullptr;
}

// Compares the old and new points in bands of 16 and pushes one rectangle per band whose y values
// changed, widened by reach on every side. A different point count or any changed x gives the
// whole area instead.
void CSpectrum::changedRects(const std::vector<CSpectrumCurve::CPoint>& before,
                             const std::vector<CSpectrumCurve::CPoint>& after, const CAreaRect& area, double reach,
                             bool isFilled, std::vector<CAreaRect>& out) {
    out.clear();
    const CAreaRect whole{area.x - reach, area.y - reach, area.width + 2.0 * reach, area.height + 2.0 * reach};
    const std::size_t n = after.size();
    if (before.size() != n) {
        out.push_back(whole);
        return;
    }
    constexpr std::size_t kBand = 16;   // columns
    const double top = area.y, bottom = area.y + area.height;
    for (std::size_t a = 0; a < n; a += kBand) {
        // With 40 points the bands are 0..15, 16..31 and 32..39, and the middle band checks points
        // 15 through 32.
        const std::size_t b = std::min(n, a + kBand);
        // A point moving also moves the line and fill beside it: the band's neighbours count.
        const std::size_t from = a > 0 ? a - 1 : 0, to = std::min(n - 1, b);
        bool isMoved = false;
        double high = bottom, low = top;   // the extent found: empty until a point widens it
        for (std::size_t i = from; i <= to; ++i) {
            if (before[i].x != after[i].x) {
                // assign throws away any band rectangles already pushed.
                out.assign(1, whole);
                return;
            }
            for (const double y : {before[i].y, after[i].y}) {
                // A NaN y counts as spanning the whole height, from top to bottom.
                const double shown = std::isnan(y) ? top : std::clamp(y, top, bottom);
                high = std::min(high, std::isnan(y) ? top : shown);
                low = std::max(low, std::isnan(y) ? bottom : shown);
            }
            isMoved = isMoved || !(before[i].y == after[i].y);
        }
        if (!isMoved)
            continue;
        // A fill reaches down to the bottom, so a filled band repaints down to it.
        if (isFilled)
            low = bottom;
        // The right edge is the last point's column plus one pixel.
        const double x0 = after[a].x - reach, x1 = after[b - 1].x + 1.0 + reach;
        out.push_back(CAreaRect{x0, high - reach, x1 - x0, std::max(low - high, 0.0) + 2.0 * reach});
    }
}

double CSpectrum::invisibleMargin() const noexcept {
    // Beyond the brush's reach (1.5 window pixels wide) and one pixel more.
    return 2.0 + 1.5 * (area() != nullptr ? area()->windowScale() : 1.0);
}

double CSpectrum::invisibleLevel() const noexcept {
    const CSpectrumCurve& c = curve();
    // A zero level span counts as 1, and a zero or negative height below gives minus infinity.
    const double span = c.levelHigh - c.levelLow != 0.0 ? c.levelHigh - c.levelLow : 1.0;
    const double pixels = c.bottom - c.top;
    if (!(pixels > 0.0) || !(span > 0.0))
        return -std::numeric_limits<double>::infinity();
    // y = bottom - (level - levelLow) / span x pixels lies a margin below the bottom row.
    return c.levelLow - invisibleMargin() * span / pixels;
}

const CSpectrumCurve& CSpectrum::shownCurve() const {
    // Builds the points left stale by onVizData, for every curve, on first read. The method is
    // const to callers.
    if (mIsCurveStale) {
        mIsCurveStale = false;
        for (const auto& c : mCurves)
            c->buildPoints();
    }
    return *mCurves[0];
}

CError* CSpectrum::onUpdateTimer() {
    CVizExchange* exchange = mVizExchange.owner != nullptr ? mVizExchange.resolve() : nullptr;
    // A timeout below 0.01 seconds turns the clearing off. It also waits while the exchange is
    // inactive.
    if (mIsStatic || mIsFrozen || mInactiveTimeout < 0.01 || exchange == nullptr || !exchange->isActive())
        return nullptr;
    const double now = getTime();
    bool isCleared = false, isAnyLeft = false;
    for (std::int32_t i = 0; i < curve().slotCount(); ++i) {
        if (!curve().isPresent(i))
            continue;
        // With a timeout of 2 and now at 10, a slot last fed at 7.5 is cleared.
        if (mChannelTimes[std::size_t(i)] < now - mInactiveTimeout) {
            curve().setPresent(i, false);
            isCleared = true;
        } else {
            isAnyLeft = true;
        }
    }
    // When every slot went silent, a full reset runs, which also resizes the slots. Otherwise only
    // a rebuild is requested.
    if (isCleared) {
        if (isAnyLeft)
            markDirty();
        else
            onVizReset();
    }
    return nullptr;
}

CError* CSpectrum::loadStaticData(CUIParam* param, std::int32_t index) {
    // A static spectrum uses one slot. An absent or empty item shows nothing.
    setChannelCount(1);
    const CByteBuffer* item = param != nullptr ? param->getDataItem(index, 0) : nullptr;
    if (item == nullptr || item->isEmpty()) {
        curve().setPresent(0, false);
    } else {
        CSpectrumData data;
        if (CError* error = data.loadFromBuffer(*item))
            return traceError(error, getFullName());
        auto spectrum = std::make_unique<CAudioVizDataSpectrum>();
        data.getSpectrum(*spectrum, mGroupName, mChannelNames);
        curve().setSpectrum(0, *spectrum);
        mChannelTimes[0] = getTime();
    }
    markDirty();
    return nullptr;
}

CError* CSpectrum::storeToDataParam(CUIParam* param, std::int32_t element) {
    CByteBuffer record;
    // shownCurve builds stale points first. When no record can be made, the parameter is left as
    // it is and no error is returned.
    if (param != nullptr && CSpectrumFiles::recordFromCurve(shownCurve(), mGroupName, mChannelNames, record))
        param->setDataItem(element, 0, record);
    return nullptr;
}

CError* CSpectrum::writeDataFile(const CString& path) {
    // Only slot 0 is written.
    const CAudioVizDataSpectrum* spectrum = curve().spectrum(0);
    // A slot that never received a frame holds no bins: a file of it would hold nothing.
    if (spectrum == nullptr || spectrum->binCount() == 0)
        return newError("@talstr_CSpectrum_writeDataFile_NoSpectrum No spectrum to write.", getFullName());
    return traceError(CSpectrumFiles::writeDataFile(path, *spectrum, mGroupName, mChannelNames), getFullName());
}

// --- handlers ---

CError* CSpectrum::onAudioChannelListUpdate() {
    onVizReset();
    return nullptr;
}

CError* CSpectrum::onAudioChannelNamesUpdate() {
    if (mIsStatic)
        return nullptr;
    mChannelNames = CString();
    if (CValueList* list = mChannelNameList.resolve())
        for (int i = 0; i < list->itemCount(); ++i) {
            // Names are joined with "+", for example "L" and "R" give "L+R".
            if (i > 0)
                mChannelNames.append("+");
            mChannelNames.append(list->itemText(i));
        }
    return nullptr;
}

CError* CSpectrum::onAudioGroupNameUpdate() {
    if (mIsStatic)
        return nullptr;
    CValueList* list = mGroupNameList.resolve();
    // An empty list keeps the previous group name.
    if (list != nullptr && list->itemCount() > 0)
        mGroupName = list->itemText(0);
    return nullptr;
}

CError* CSpectrum::onFreeze(CAttrMap& args) {
    CAttrValue* source = args.findValue("source");
    const CString path = source != nullptr ? source->asText() : CString();
    CObject* button = nullptr;
    if (CError* error = findObjectChecked(button, path))
        return traceError(error, getFullName());
    // The button is kept by path: it may be released while the spectrum lives on.
    mFreezeButton.init(this, button->getFullName(), CString(), this, CString());
    CAttrValue* state = args.findValue("state");
    bool isValid = false;
    // Only a valid true state means running. A missing or unparsable state freezes the spectrum.
    const bool isRunning = state != nullptr && parseBool(state->asText(), false, &isValid) && isValid;
    setFrozen(!isRunning);
    return nullptr;
}

CError* CSpectrum::onGroupChange() {
    if (CError* error = releaseFreezeButton())
        return traceError(error, getFullName());
    // Unlike setFrozen, this unfreezes directly and resets at once.
    mIsFrozen = false;
    onVizReset();
    return nullptr;
}

CError* CSpectrum::onMinMaxUpdate() {
    markDirty();
    return nullptr;
}

CError* CSpectrum::onMinMaxFreqUpdate() {
    markDirty();
    return nullptr;
}

CError* CSpectrum::attrColorIndex() {
    // The owner is set only once initChilds has run, so an attribute set earlier is picked up
    // there.
    CColorSwatch* swatch = mColorSwatch.owner != nullptr ? mColorSwatch.resolve() : nullptr;
    if (swatch != nullptr) {
        mCurveColorName = swatch->colorName(getIntAttr("color-index"));
        mCurveColor = paletteColor(mCurveColorName);
    }
    invalidate();
    return nullptr;
}

CError* CSpectrum::attrIsFilled() {
    // The attribute decides the fill only for an imported spectrum that follows import filling.
    // Otherwise the filled parameter decides.
    if (mIsImported && mIsImportFilling) {
        mIsFilled = getBoolAttr("is-filled");
        invalidate();
    }
    return nullptr;
}

CError* CSpectrum::attrIsImportSpectrumFilling() {
    const bool before = mIsFilled, beforeFilling = mIsImportFilling;
    mIsImportFilling = getBoolAttr("is-import-spectrum-filling");
    // Switching the source takes the fill from the attribute or the filled parameter. The repaint
    // happens only when something changed.
    if (mIsImported) {
        if (mIsImportFilling)
            mIsFilled = getBoolAttr("is-filled");
        else if (mFilledParam != nullptr)
            mIsFilled = firstPlainComponent(mFilledParam, 0) >= 0.5;
    }
    if (before != mIsFilled || beforeFilling != mIsImportFilling)
        invalidate();
    return nullptr;
}

CError* CSpectrum::attrGainShift() {
    // The gain shift changes the points, so a full rebuild is requested.
    curve().gainShift = getDoubleAttr("gain-shift");
    markDirty();
    return nullptr;
}

// --- UI parameters ---

void CSpectrum::onUIParamRegistered(CUIParam* param) {
    // Keeps each known parameter by its short name, for onUIParamChanged to compare pointers.
    // Unknown names are ignored.
    const CString name = param->getShortName();
    const struct {
        const char* name;
        CUIParam** slot;
    } slots[] = {{"ui-param-filled-display", &mFilledParam},  {"ui-param-static-filled-display", &mStaticFilledParam},
                 {"ui-param-slope", &mSlopeParam},             {"ui-param-smoothing", &mSmoothingParam},
                 {"ui-param-offset", &mOffsetParam},           {"ui-param-align0db", &mAlign0dbParam},
                 {"ui-param-antialias", &mAntialiasParam}};
    for (const auto& s : slots)
        if (name == CString(s.name))
            *s.slot = param;
}

CError* CSpectrum::onUIParamChanged(CUIParam* param, std::int32_t, std::int32_t) {
    const double v = firstPlainComponent(param, 0);
    // The first plain component is read as a switch at 0.5 and as an index or mode rounded half
    // away from zero.
    const bool isOn = v >= 0.5;
    CSpectrumCurve& c = curve();
    bool isChanged = false, isRecomputed = false;
    if (param == mFilledParam) {
        // The filled parameter is ignored while the attribute controls the fill, and the static
        // filled parameter counts only for a static spectrum.
        if (!(mIsImported && mIsImportFilling) && mIsFilled != isOn) {
            mIsFilled = isOn;
            isChanged = true;
        }
    } else if (param == mStaticFilledParam) {
        if (mIsStatic && mIsStaticFilled != isOn) {
            mIsStaticFilled = isOn;
            isChanged = true;
        }
    } else if (param == mSlopeParam) {
        if (!nearlyEqual(c.slope, v)) {
            c.slope = v;
            isChanged = isRecomputed = true;
        }
    } else if (param == mSmoothingParam) {
        if (roundHalfAwayToInt(v) != c.smoothingIndex) {
            c.smoothingIndex = roundHalfAwayToInt(v);
            isChanged = isRecomputed = true;
        }
    } else if (param == mOffsetParam) {
        if (roundHalfAwayToInt(v) != c.offsetMode) {
            c.offsetMode = roundHalfAwayToInt(v);
            isChanged = isRecomputed = true;
        }
    } else if (param == mAlign0dbParam) {
        if (c.isAlign0db != isOn) {
            c.isAlign0db = isOn;
            isChanged = isRecomputed = true;
        }
    } else if (param == mAntialiasParam) {
        if (mIsAntiAliased != isOn) {
            mIsAntiAliased = isOn;
            isChanged = true;
        }
    }
    // Settings that change the points request a rebuild. Fill and anti-aliasing only need a
    // repaint.
    if (isRecomputed)
        mIsDirty = true;
    if (isChanged)
        invalidate();
    return nullptr;
}

// --- drawing ---

void CSpectrum::updateCurveGeometry(CSpectrumCurve& c) {
    const CAreaRect total = area() != nullptr ? area()->totalRect() : CAreaRect();
    const CAreaRect clip = area() != nullptr ? area()->clipRect() : CAreaRect();
    CMinMax* frequencies = mFrequencyRange.resolve();
    if (total.width < 1.0 || frequencies == nullptr) {
        c.freqLow = c.freqHigh = 0.0;
        c.width = 0;
    } else {
        // Maps the clip's span onto the total width as fractions: total x 0 width 1000 with clip x
        // 250 width 500 gives 0.25 to 0.75, so only the visible frequencies are built.
        const double x0 = (clip.x - total.x) / total.width;
        const double x1 = x0 + clip.width / total.width;
        auto valueAt = [frequencies](double p) {
            // A log range with a bound that is zero or below cannot be mapped, so both edges take
            // the minimum.
            if (frequencies->isLog() && !(frequencies->min() > 0.0 && frequencies->max() > 0.0))
                return frequencies->min();
            return frequencies->fromNormalClamped(p);
        };
        c.freqLow = valueAt(x0);
        c.freqHigh = valueAt(x1);
        c.width = roundHalfAwayToInt(clip.width);
    }
    if (CMinMax* levels = mLevelRange.resolve()) {
        c.levelLow = levels->min();
        c.levelHigh = levels->max();
    }
    c.left = clip.x;
    c.top = total.y;
    // bottom is the last pixel row, not the row past it.
    c.bottom = total.y - 1.0 + total.height;
}

void CSpectrum::rebuildCurves() {
    for (auto& c : mCurves) {
        updateCurveGeometry(*c);
        c->buildPoints();
    }
    mIsCurveStale = false;
    const CSpectrumCurve& c = curve();
    const double limit = c.bottom + invisibleMargin();
    // The curve draws nothing with fewer than two points or when every point is at least the
    // margin below the bottom row.
    mDrawsNothing = c.points().size() < 2 ||
                    std::all_of(c.points().begin(), c.points().end(), [limit](const auto& p) { return p.y >= limit; });
}

bool CSpectrum::prepareDraw() {
    if (mIsAreaChanged) {
        mIsAreaChanged = false;
        const CAreaRect total = area() != nullptr ? area()->totalRect() : CAreaRect();
        // A degenerate area is not rebuilt.
        if (total.width >= 1e-5 && total.height >= 1e-5)
            markDirty();
    }
    if (mIsDirty) {
        mIsDirty = false;
        rebuildCurves();
    }
    const auto& points = curve().points();
    const std::int32_t n = std::int32_t(points.size());
    refreshColors();
    // Without at least two points or a curve color, no job is run and paint draws nothing.
    if (n < 2 || mCurveColor == nullptr) {
        mJobCount = 0;
        return false;
    }
    // Flattens the points into x, y pairs for the draw jobs, which point into this buffer until
    // the next prepareDraw.
    mPointPairs.resize(std::size_t(2 * n));
    for (std::int32_t i = 0; i < n; ++i) {
        mPointPairs[std::size_t(2 * i)] = points[std::size_t(i)].x;
        mPointPairs[std::size_t(2 * i + 1)] = points[std::size_t(i)].y;
    }
    const double scale = area() != nullptr ? area()->windowScale() : 1.0;
    const CBrush* brush = mIsAntiAliased ? CBrushCache::getBrush(1.5 * scale) : nullptr;
    const double k = mIsSecondary && mSecondaryOpacityColor != nullptr ? mSecondaryOpacityColor->opacity() : 1.0;
    const bool isFilled = mIsStatic ? mIsStaticFilled : mIsFilled;
    const CAreaRect total = area() != nullptr ? area()->totalRect() : CAreaRect();
    std::int32_t job = 0;
    // The fill job comes first, so the line is drawn over it.
    if (isFilled) {
        CCurveDraw& fill = mJobs[job];
        fill = CCurveDraw();
        fill.points = mPointPairs.data();
        fill.count = n;
        fill.color = mCurveColor;
        // The fill opacity is multiplied by the secondary factor: 0.4 and 0.5 give 0.2.
        fill.opacity = (mFillOpacityColor != nullptr ? mFillOpacityColor->opacity() : 1.0) * k;
        fill.edgeFade = brush != nullptr;
        fill.edgeFactor = 1.35;
        fill.peakFactor = 0.85;
        fill.peakPosition = 1.0;
        fill.areaTop = total.y;
        fill.areaHeight = total.height;
        fill.alphaTableMode = true;
        mIsJobLine[job] = false;
        mIsJobAntiAliased[job] = false;
        ++job;
    }
    CCurveDraw& line = mJobs[job];
    line = CCurveDraw();
    line.points = mPointPairs.data();
    line.count = n;
    line.color = mCurveColor;
    line.opacity = k;
    line.brush = brush;
    mIsJobLine[job] = true;
    mIsJobAntiAliased[job] = brush != nullptr;
    mJobCount = job + 1;
    return true;
}

void CSpectrum::paint(CSector& sector) {
    CPixelRect clip;
    // Draws only where the second draw item meets this sector, and clip receives that region.
    if (drawItemCount() < 2 || !drawItem(1)->intersectContext(sector, clip))
        return;
    // The negative sector origin shifts window coordinates into the sector's target.
    const std::int32_t originX = -sector.windowRect.x, originY = -sector.windowRect.y;
    for (std::int32_t j = 0; j < mJobCount; ++j) {
        if (!mIsJobLine[j])
            sector.target->fillColumnArea(mJobs[j], originX, originY, clip);
        else if (mIsJobAntiAliased[j])
            sector.target->drawColumnCurveAA(mJobs[j], originX, originY, clip);
        else
            sector.target->drawColumnCurve(mJobs[j], originX, originY, clip);
    }
}

} // namespace tal
