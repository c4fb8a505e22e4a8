/*
 * Drives a level meter view from one or more listener children. It reads its options from
 * attributes and routes parameter changes into the listeners' band or channel counts and into a
 * per-group threshold list. It freezes or unfreezes the listeners as the audio source starts and
 * stops. Listeners call refreshLevels after new data: it folds the first listener's channels into
 * one peak and one level, writes them formatted to the sum-peak and sum-value attributes, and
 * writes each channel's level to the out value list. Thresholds are rebuilt whenever the band
 * count, the threshold parameters, the group or the source changes.
 */
#include "UI/CLevelMeterBase.h"

#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CObjectLookups.h"
#include "Core/CStringList.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "Core/Numeric.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSource.h"
#include "UI/CSectorMap.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CValueList.h"
#include "UI/SchemeThunks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tal {

CObject* CLevelMeterBase::create() { return new CLevelMeterBase(); }

void CLevelMeterBase::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    addArgsEventOf<CLevelMeterBase, &CLevelMeterBase::onSourceState>(scheme, "source-state");
    addPlainEventOf<CLevelMeterBase, &CLevelMeterBase::onSourceRelease>(scheme, "source-release");
    addPlainEventOf<CLevelMeterBase, &CLevelMeterBase::onGroupChange>(scheme, "group-change");
}

CLevelMeterBase::~CLevelMeterBase() {
    mGroupSelector.reset();
    mSource.reset();
    mOutList.reset();
}

// --- life cycle ---

CError* CLevelMeterBase::init() {
    if (CError* error = CView::init())
        return traceError(error, getFullName());
    // The group selector reference is required and forwards its group-change event to
    // onGroupChange, which rebuilds the thresholds.
    mGroupSelector.init(this, CString(), CString(), this, CString("group-selector"));
    mGroupSelector.isRequired = true;
    mGroupSelector.listenEvent(CString("group-change"), CString("group-change"));
    mIsInverted = getBoolAttr("is-inverted");
    mIsMultiband = getBoolAttr("is-multiband-display");
    mIsThresholdInverse = getBoolAttr("is-threshold-inverse");
    // Thresholds exist only when a threshold bridge is named; otherwise updateThresholds returns
    // at once.
    mHasThreshold = !getTextAttr("threshold-bridge").isEmpty();
    mIsZeroBase = getBoolAttr("is-zerobase");
    mIsExportPeaks = getBoolAttr("is-export-peaks");
    mIsRawData = getBoolAttr("is-raw-data");
    mIsSurroundCombo = getBoolAttr("is-surround-combo");
    mIsAlwaysShowAllChannels = getBoolAttr("is-always-show-all-channels");
    mOutFormat = getTextAttr("out-format");
    mOutList.init(this, CString(), CString(), this, CString("out-value-list"));
    mSingleBand = getIntAttr("accept-single-band");
    // An empty attribute text gives -1, which the listeners treat as accepting every band; 0 or
    // more keeps only frames of that band position, stored as band 0.
    if (getTextAttr("accept-single-band").isEmpty())
        mSingleBand = -1;
    // Without the always-show option the flag starts off and then follows the show-all parameter.
    mShowAllChannels = mIsAlwaysShowAllChannels ? 1 : 0;
    return nullptr;
}

CError* CLevelMeterBase::initChilds() {
    if (CError* error = CView::initChilds())
        return traceError(error, getFullName());
    if (CError* error = CLevelMeterListenerOwner::init(this))
        return traceError(error, getFullName());
    if (getBoolAttr("use-channel-routing"))
        if (CError* error = findObjectByAttr(mChannelNames, CString("audio-channels-names"), false))
            return traceError(error, getFullName());
    // updateThresholds returns early here when there are no listeners, so the missing-listener
    // error below is still reached.
    updateThresholds();
    if (listenerCount() == 0)
        return newError("@talstr_CLevelMeterBase_init_NoListeners At least one listener object is required.",
                        getFullName());
    // Applies the band count parameter once at start, as if it had just changed, so every listener
    // has its count before the first frame.
    if (mBandCountParam != nullptr)
        return traceError(onUIParamChanged(mBandCountParam, 0, 0), getFullName());
    return nullptr;
}

void CLevelMeterBase::detachFromParent() {
    // A failure to deactivate the source is only logged and dropped, so the detach itself always
    // completes.
    if (mSource.owner != nullptr)
        if (CObject* source = mSource.resolve())
            if (CError* error = source->setIntAttr(CString("is-active"), 0, true)) {
                logError(error);
                delete error;
            }
    CView::detachFromParent();
}

// --- parameters ---

void CLevelMeterBase::onUIParamRegistered(CUIParam* param) {
    // Parameters are matched by short name; other names are ignored, and a later registration of
    // the same name replaces the earlier pointer.
    const CString name = param->getShortName();
    if (name.equals("ui-param-corr-freqs"))
        mBandCountParam = param;
    else if (name.equals("ui-param-show-all-channels"))
        mShowAllParam = param;
    else if (name.equals("ui-param-threshold"))
        mThresholdParam = param;
    else if (name.equals("ui-param-threshold-enabled"))
        mThresholdEnabledParam = param;
}

CError* CLevelMeterBase::onUIParamChanged(CUIParam* param, std::int32_t, std::int32_t) {
    if (param == nullptr)
        return nullptr;
    if (param == mBandCountParam) {
        // In multiband mode the element count is a band count and is pinned on every listener, so
        // frames of higher bands are dropped; otherwise it becomes the channel count.
        const std::int32_t n = param->getElementCount(-1);
        for (int i = 0; i < listenerCount(); ++i) {
            if (mIsMultiband)
                listener(i)->setBandCount(n, true);
            else
                listener(i)->setChannelCount(n);
        }
        updateThresholds();
    } else if (param == mShowAllParam) {
        // Ignored while all channels are always shown; otherwise a first component of 0.5 or more
        // turns showing all on.
        if (!mIsAlwaysShowAllChannels)
            mShowAllChannels = firstPlainComponent(param, 0, -1) >= 0.5 ? 1 : 0;
    } else if (param == mThresholdParam || param == mThresholdEnabledParam) {
        updateThresholds();
    }
    return nullptr;
}

void CLevelMeterBase::onAcceptSingleBand(std::int32_t value) {
    mSingleBand = value;
    updateThresholds();
}

void CLevelMeterBase::updateThresholds() {
    if (!mHasThreshold || listenerCount() == 0)
        return;
    // The old thresholds are dropped and the view invalidated before the enabled check, so a
    // disabled threshold leaves an empty list on screen.
    mThresholds.clear();
    invalidate();
    // With no single band (-1) the parameters' element 0 is read.
    const std::int32_t element = std::max(mSingleBand, 0);
    if (mThresholdEnabledParam != nullptr && firstPlainComponent(mThresholdEnabledParam, element, -1) < 0.5)
        return;
    mCurrentThreshold = 0;
    if (mThresholdParam == nullptr)
        return;
    CParamGroupSource* selector = mGroupSelector.resolve();
    const std::int32_t current = selector != nullptr ? selector->getCurrentGroup() : -1;
    // mCurrentThreshold points at the current group's threshold only when the bridge holds several
    // groups; otherwise it stays 0.
    const bool isGrouped = mThresholdParam->bridge() != nullptr && !mThresholdParam->bridge()->isSingleGroup();
    std::int32_t index = 0;
    // One threshold per channel group of the first listener, skipping -1 and indexed in order.
    // Example: groups {0, 1} with texts "-12" and "x" give -12 and 0, or 12 and 0 when inverse;
    // with current group 1 and a grouped bridge, mCurrentThreshold becomes 1.
    for (std::int32_t g : listener(0)->channelGroups()) {
        if (g == -1)
            continue;
        CString text;
        mThresholdParam->getValueText(element, text, 0, g, 0);
        bool isNumber = false;
        double value = parseDouble(text, &isNumber);
        if (!isNumber)
            value = 0.0;
        mThresholds.findOrAdd(index)->value = mIsThresholdInverse ? -value : value;
        if (g == current && isGrouped)
            mCurrentThreshold = index;
        ++index;
    }
}

// --- sources ---

CError* CLevelMeterBase::onSourceState(CAttrMap& args) {
    CAttrValue* source = args.findValue("source");
    mSource.init(this, source != nullptr ? source->asText() : CString(), CString(), this, CString());
    CAttrValue* state = args.findValue("state");
    bool isValid = false;
    // The listeners run only when the state text parses as true; a missing or unparsable state
    // freezes them, keeping their last values.
    const bool isRunning = state != nullptr && parseBool(state->asText(), false, &isValid) && isValid;
    for (int i = 0; i < listenerCount(); ++i)
        listener(i)->setFrozen(!isRunning);
    return nullptr;
}

CError* CLevelMeterBase::onSourceRelease() {
    // Unlike detachFromParent, a failure here is returned, and the listeners stay frozen.
    if (mSource.owner != nullptr)
        if (CObject* source = mSource.resolve())
            if (CError* error = source->setIntAttr(CString("is-active"), 0, true))
                return traceError(error, getFullName());
    for (int i = 0; i < listenerCount(); ++i)
        listener(i)->setFrozen(false);
    updateThresholds();
    return nullptr;
}

CError* CLevelMeterBase::onGroupChange() {
    updateThresholds();
    return nullptr;
}

// --- levels ---

CString CLevelMeterBase::formatLevel(double x) const {
    // Anything below -222.1 shows as -inf.
    if (x < -222.1)
        return CString("-inf");
    char text[33];
    // mOutFormat is a printf format taking one double, and the output is cut to 32 characters.
    // Example: -0.04 with "%.1f" prints "-0.0" and returns "0.0", while "-0.1" keeps its sign.
    std::snprintf(text, sizeof text, mOutFormat.chars8(), x);
    // "-0.0" and the like lose their sign.
    if (text[0] == '-' && text[1] != 0 && std::all_of(text + 1, text + std::char_traits<char>::length(text),
                                                       [](char c) { return c == '0' || c == '.'; }))
        return CString(text + 1);
    return CString(text);
}

CError* CLevelMeterBase::updateOutValueList() {
    CValueList* list = mOutList.owner != nullptr ? mOutList.resolve() : nullptr;
    if (list == nullptr || listenerCount() == 0)
        return nullptr;
    const CLevelMeterListener* first = listener(0);
    const std::vector<std::int32_t>& groups = first->channelGroups();
    CStringList items;
    for (std::int32_t i = 0; i < first->channelCount(); ++i) {
        double value = 0.0;
        bool isActive = first->getChannelValue(i, mIsExportPeaks, value);
        // A channel without recent data borrows the value of the first active channel in the same
        // group; when there is none, its item is an empty text.
        if (!isActive && std::size_t(i) < groups.size()) {
            for (std::int32_t j = 0; j < first->channelCount() && !isActive; ++j)
                if (j != i && std::size_t(j) < groups.size() && groups[std::size_t(j)] == groups[std::size_t(i)])
                    isActive = first->getChannelValue(j, mIsExportPeaks, value);
        }
        items.add(isActive ? formatLevel(value) : CString());
    }
    // The list gets one item per channel of the first listener, in channel order.
    return traceError(list->setItems(items), getFullName());
}

CError* CLevelMeterBase::refreshLevels() {
    if (CError* error = updateOutValueList())
        return traceError(error, getFullName());
    if (listenerCount() == 0)
        return nullptr;
    const CLevelMeterListener* first = listener(0);
    double peak = 0.0, sum = 0.0;
    int count = 0;
    const bool isRms = comboMode() == kComboRms;
    for (std::int32_t j = 0; j < first->channelCount(); ++j) {
        double weight = 1.0;
        // With surround combination and channel names, the lfe channel is left out, and ls and rs
        // get weight 1.41. The weight only counts in RMS mode, and the divisor stays the plain
        // channel count.
        if (mIsSurroundCombo && mChannelNames != nullptr) {
            const CString name = j < mChannelNames->itemCount() ? mChannelNames->itemText(j) : CString();
            if (name.equals("lfe"))
                continue;
            if (name.equals("ls") || name.equals("rs"))
                weight = 1.41;
        }
        double channelPeak = 0.0, level = 0.0;
        if (!first->combineChannel(j, channelPeak, level))
            continue;
        // The first counted channel seeds the peak, so the min mode is not held at the starting 0.
        if (count == 0)
            peak = channelPeak;
        else
            peak = peakComboMode() == kComboMin ? std::min(peak, channelPeak) : std::max(peak, channelPeak);
        sum += isRms ? weight * level * level : level;
        ++count;
    }
    double value = 0.0;
    if (count > 0)
        value = isRms ? std::sqrt(sum / count) : sum / count;
    else
        peak = 0.0;
    // Converted to dB unless raw data is wanted; when no channel counted, both peak and value are
    // 0 before conversion.
    mSumPeak = mIsRawData ? peak : amplitudeToDb(peak);
    mSumValue = mIsRawData ? value : amplitudeToDb(value);
    // sum-peak is written first; when that fails, sum-value is not written.
    if (CError* error = setAttr(CString("sum-peak"), formatLevel(mSumPeak), true))
        return traceError(error, getFullName());
    return traceError(setAttr(CString("sum-value"), formatLevel(mSumValue), true), getFullName());
}

} // namespace tal
