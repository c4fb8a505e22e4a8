/*
 * Collects meter frames for one named visual object from the viz exchange and turns them into
 * per-channel and per-band levels for the level meter that owns it. Each frame's peak and level
 * are stored in a per-channel list indexed by band. combineChannel folds a channel's active bands,
 * and combineBand folds a band's active channels, using the owner's combination modes; the results
 * are reported to the owner under this listener's index. reset rebuilds the channel and band
 * counts from the channel list and the initial band count and clears all values, unless the
 * listener is frozen. A timer deactivates bands and channels that were not refreshed within the
 * inactive timeout, and a channel-group list limits which channels stay active.
 */
#include "UI/CLevelMeterListener.h"

#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CObjectLookups.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "Core/Numeric.h"
#include "Platform/CMainLoopTimers.h"
#include "UI/CLevelMeterListenerOwner.h"
#include "UI/CParamGroupSource.h"
#include "UI/CValueList.h"
#include "UI/CVizExchange.h"
#include "UI/SchemeThunks.h"

#include <algorithm>
#include <cmath>

namespace tal {

CObject* CLevelMeterListener::create() { return new CLevelMeterListener(); }

void CLevelMeterListener::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    addPlainEventOf<CLevelMeterListener, &CLevelMeterListener::onUpdateTimer>(scheme, "update-timer");
    addPlainEventOf<CLevelMeterListener, &CLevelMeterListener::onGroupPerChannelListUpdate>(
        scheme, "group-per-channel-list-update");
    addPlainEventOf<CLevelMeterListener, &CLevelMeterListener::onAudioChannelsListUpdate>(scheme,
                                                                                         "audio-channels-list-update");
}

CLevelMeterListener::CLevelMeterListener() = default;

CLevelMeterListener::~CLevelMeterListener() {
    mVizExchange.reset();
    mGroupSelector.reset();
    mGroupPerChannelList.reset();
}

// --- life cycle ---

CError* CLevelMeterListener::init() {
    if (CError* error = CObject::init())
        return traceError(error, getFullName());
    // A failed owner lookup aborts init with its error; onVizData and the combinations do nothing
    // without an owner.
    if (CError* error = findObjectChecked(mOwner, CString("^")))
        return traceError(error, getFullName());
    mGroupSelector.init(this, CString(), CString(), this, CString("group-selector"));
    mGroupSelector.isRequired = true;
    // The reset value starts at 0.0, so cleared raw peaks and levels are 0, and the per-channel
    // values are amplitudeToDb of 0.
    mResetValue = 0.0;
    mIsFixedBandCount = false;
    mIsIgnoreOtherGroups = getBoolAttr("is-ignore-all-channel-meters");
    mIsRawMode = getBoolAttr("is-raw-mode");
    mInitBandCount = getIntAttr("init-band-count");
    mVizName = getTextAttr("viz-name");
    // A viz name is required because incoming frames are matched against it and the exchange
    // registration uses it.
    if (mVizName.isEmpty())
        return newError("@talstr_CLevelMeterListener_init_NoVizName Visual object name is not defined.",
                        getFullName());
    mVizExchange.init(this, CString("ui.viz-exchange"), CString(), this, CString());
    mVizExchange.isRequired = true;
    // Registers for frames of mVizName; detachFromParent removes the same registration.
    if (CVizExchange* exchange = mVizExchange.resolve())
        exchange->addListener(this, mVizName, -1, -1, -1);
    // The same timeout gates onUpdateTimer: below 0.01 nothing ever expires.
    mInactiveTimeout = getDoubleAttr("inactive-timeout");
    if (CError* error = createInactiveTimer(*this, mInactiveTimeout, false, mUpdateTimer))
        return traceError(error, getFullName());
    return nullptr;
}

CError* CLevelMeterListener::initChilds() {
    if (CError* error = CObject::initChilds())
        return traceError(error, getFullName());
    // The group-per-channel list is a required child path; both its initial notice and its
    // values-changed event go to onGroupPerChannelListUpdate.
    mGroupPerChannelList.init(this, CString(".group-per-channel-values"), CString("group-per-channel-list-update"),
                              this, CString());
    mGroupPerChannelList.listenEvent(CString("values-changed"), CString("group-per-channel-list-update"));
    return nullptr;
}

void CLevelMeterListener::detachFromParent() {
    if (mVizExchange.owner != nullptr)
        if (CVizExchange* exchange = mVizExchange.resolve())
            exchange->removeListener(this, mVizName);
    CObject::detachFromParent();
}

void CLevelMeterListener::setup(std::int32_t index, CValueList* channelList, CValueList* channelLabels) {
    mListenerIndex = index;
    // Both lists are stored; each one that is present sends values-changed to
    // onAudioChannelsListUpdate, which resets the listener.
    for (auto [list, member] : {std::pair{channelList, &mChannelList}, std::pair{channelLabels, &mChannelLabels}}) {
        *member = list;
        if (list != nullptr)
            listenObject(list->getFullName(), CString("values-changed"), CString("audio-channels-list-update"));
    }
    // Resets only when something can size the channels or bands; otherwise the counts stay as they
    // are.
    if (channelList != nullptr || channelLabels != nullptr || mInitBandCount > 0)
        reset();
}

void CLevelMeterListener::setFrozen(bool isFrozen) {
    // Freezing keeps every value as it is, since reset and onVizData do nothing while frozen;
    // unfreezing resets.
    if (isFrozen == mIsFrozen)
        return;
    mIsFrozen = isFrozen;
    if (!isFrozen)
        reset();
}

// --- queries ---

bool CLevelMeterListener::isBandActive(std::int32_t b) const noexcept {
    return b >= 0 && b < bandCount() && mBandActive[std::size_t(b)] != 0;
}

bool CLevelMeterListener::isChannelActive(std::int32_t ch) const noexcept {
    return ch >= 0 && ch < channelCount() && mChannelActive[std::size_t(ch)] != 0;
}

// --- combination ---

double CLevelMeterListener::combineValues(const std::vector<double>& values, std::int32_t mode,
                                          bool& hasValue) const {
    // An empty input returns the reset value with hasValue false. Max and min start at -1e15 and
    // 1e15, and unknown modes sum. Example: {3, 4} gives 4 as max, 3 as min, 3.5 as average and
    // sqrt(12.5) ≈ 3.536 as RMS.
    hasValue = !values.empty();
    if (!hasValue)
        return mResetValue;
    double result = 0.0;
    switch (mode) {
    case CLevelMeterListenerOwner::kComboMax:
        result = -1e15;
        for (double v : values)
            result = std::max(result, v);
        return result;
    case CLevelMeterListenerOwner::kComboMin:
        result = 1e15;
        for (double v : values)
            result = std::min(result, v);
        return result;
    case CLevelMeterListenerOwner::kComboAvg:
        for (double v : values)
            result += v;
        return result / double(values.size());
    case CLevelMeterListenerOwner::kComboRms:
        for (double v : values)
            result += v * v;
        return std::sqrt(result / double(values.size()));
    default:
        for (double v : values)
            result += v;
        return result;
    }
}

bool CLevelMeterListener::combineChannel(std::int32_t ch, double& peak, double& level) const {
    peak = level = mResetValue;
    if (!isChannelActive(ch) || mOwner == nullptr)
        return false;
    const std::vector<double>& peaks = mChannelPeakLists[std::size_t(ch)];
    const std::vector<double>& levels = mChannelLevelLists[std::size_t(ch)];
    std::vector<double> p, l;
    // Only bands set active in the band flags count. Entries that onVizData grew for lower bands
    // hold 0 until written, so they take part as 0 once that band is active.
    for (std::size_t b = 0; b < levels.size(); ++b)
        if (isBandActive(std::int32_t(b))) {
            p.push_back(peaks[b]);
            l.push_back(levels[b]);
        }
    bool hasPeak = false, hasLevel = false;
    peak = combineValues(p, mOwner->peakComboMode(), hasPeak);
    level = combineValues(l, mOwner->comboMode(), hasLevel);
    // Success follows the level list alone; the peak uses the owner's peak mode.
    return hasLevel;
}

bool CLevelMeterListener::combineBand(std::int32_t b, double& peak, double& level) const {
    peak = level = mResetValue;
    if (!isBandActive(b) || mOwner == nullptr)
        return false;
    std::vector<double> p, l;
    for (std::int32_t ch = 0; ch < channelCount(); ++ch) {
        const std::vector<double>& levels = mChannelLevelLists[std::size_t(ch)];
        // Channels whose list is too short for band b are skipped, as are inactive ones.
        if (isChannelActive(ch) && std::size_t(b) < levels.size()) {
            p.push_back(mChannelPeakLists[std::size_t(ch)][std::size_t(b)]);
            l.push_back(levels[std::size_t(b)]);
        }
    }
    bool hasPeak = false, hasLevel = false;
    peak = combineValues(p, mOwner->peakComboMode(), hasPeak);
    level = combineValues(l, mOwner->comboMode(), hasLevel);
    return hasLevel;
}

bool CLevelMeterListener::getChannelValue(std::int32_t ch, bool peaks, double& value) const {
    // An in-range channel returns its stored dB or raw value even when inactive; the result tells
    // whether it is active, which the owner uses to borrow from a sibling.
    if (ch < 0 || ch >= channelCount()) {
        value = amplitudeToDb(mResetValue);
        return false;
    }
    value = peaks ? mChannelPeak[std::size_t(ch)] : mChannelLevel[std::size_t(ch)];
    return mChannelActive[std::size_t(ch)] != 0;
}

double CLevelMeterListener::combineChannelsDB(bool peaks, std::int32_t mode) const {
    // Mode 0 averages, a positive mode takes the maximum starting from -300 and a negative one the
    // minimum starting from 300, over active channels only. A maximum therefore never reports
    // below -300. With no active channel the result is -300 in every mode.
    double result = mode == 0 ? 0.0 : mode > 0 ? -300.0 : 300.0;
    int count = 0;
    for (std::int32_t ch = 0; ch < channelCount(); ++ch) {
        if (mChannelActive[std::size_t(ch)] == 0)
            continue;
        const double v = peaks ? mChannelPeak[std::size_t(ch)] : mChannelLevel[std::size_t(ch)];
        result = mode == 0 ? result + v : mode > 0 ? std::max(result, v) : std::min(result, v);
        ++count;
    }
    if (count == 0)
        return -300.0;
    return mode == 0 ? result / count : result;
}

bool CLevelMeterListener::setChannelCount(std::int32_t n) {
    // Negative counts become 0; an unchanged count returns false without notifying the owner.
    n = std::max(n, 0);
    if (n == channelCount())
        return false;
    const double resetDb = amplitudeToDb(mResetValue);
    // New channels start inactive with time 0, dB values of the reset value and empty band lists;
    // shrinking drops the last channels.
    mChannelActive.resize(std::size_t(n), 0);
    mChannelTime.resize(std::size_t(n), 0.0);
    mChannelPeak.resize(std::size_t(n), resetDb);
    mChannelLevel.resize(std::size_t(n), resetDb);
    mChannelPeakLists.resize(std::size_t(n));
    mChannelLevelLists.resize(std::size_t(n));
    if (hasOwnerIndex())
        mOwner->onLevelMeterChannelsChanged(mListenerIndex);
    return true;
}

void CLevelMeterListener::setBandCount(std::int32_t n, bool isFixed) {
    n = std::max(n, 0);
    // New bands start inactive, marked changed and at the reset value; shrinking drops the last
    // bands.
    mBandActive.resize(std::size_t(n), 0);
    mBandTime.resize(std::size_t(n), 0.0);
    mBandLevel.resize(std::size_t(n), mResetValue);
    mBandPeak.resize(std::size_t(n), mResetValue);
    mBandChanged.resize(std::size_t(n), 1);
    // A fixed count also becomes the count reset restores, and it stops onVizData from growing the
    // band count until the next reset.
    if (isFixed) {
        mInitBandCount = n;
        mIsFixedBandCount = true;
    }
}

void CLevelMeterListener::clearValues() {
    std::fill(mBandLevel.begin(), mBandLevel.end(), mResetValue);
    std::fill(mBandPeak.begin(), mBandPeak.end(), mResetValue);
    // Change marks are cleared here, unlike new bands from setBandCount; the per-channel dB values
    // and times are left as they are.
    std::fill(mBandChanged.begin(), mBandChanged.end(), std::uint8_t(0));
    std::fill(mBandActive.begin(), mBandActive.end(), std::uint8_t(0));
    std::fill(mChannelActive.begin(), mChannelActive.end(), std::uint8_t(0));
    for (auto& list : mChannelPeakLists)
        list.clear();
    for (auto& list : mChannelLevelLists)
        list.clear();
}

// --- frames ---

void CLevelMeterListener::onVizReset() { reset(); }

void CLevelMeterListener::reset() {
    if (mIsFrozen)
        return;
    // After a reset, bands can grow again; the count restored is mInitBandCount, which a fixed
    // count may have replaced.
    mIsFixedBandCount = false;
    std::fill(mBandActive.begin(), mBandActive.end(), std::uint8_t(0));
    std::fill(mChannelActive.begin(), mChannelActive.end(), std::uint8_t(0));
    if (mChannelList != nullptr)
        setChannelCount(mChannelList->itemCount());
    setBandCount(mInitBandCount, false);
    clearValues();
    if (!hasOwnerIndex())
        return;
    // In raw mode the owner only gets a raw reset for slot -1, with no refresh.
    if (mIsRawMode) {
        mOwner->onLevelMeterRawValue(mListenerIndex, -1, 0.0, 0.0, 0.0);
        return;
    }
    // Slot -1 and band -1 tell the owner that all channels and bands were cleared; the owner's
    // sums are then recomputed.
    mOwner->onLevelMeterChannelValue(mListenerIndex, -1, 0.0);
    mOwner->onLevelMeterValue(mListenerIndex, -1, -1.0);
    refreshOwner();
}

void CLevelMeterListener::refreshOwner() {
    // Refresh errors are logged and dropped, so frame handling never fails.
    if (CError* error = mOwner != nullptr ? mOwner->refreshLevels() : nullptr) {
        logError(error);
        delete error;
    }
}

void CLevelMeterListener::onVizData(const CString& name, const CAudioVizData& frame) {
    // Frames are taken only while unfrozen, for this viz name, of meter type and with an owner.
    if (mIsFrozen || !(name == mVizName) || frame.type != CAudioVizData::kTypeMeter || mOwner == nullptr)
        return;
    const auto& meter = static_cast<const CAudioVizDataMeter&>(frame);
    CParamGroupSource* selector = mGroupSelector.resolve();
    const std::int32_t current = selector != nullptr ? selector->getCurrentGroup() : -1;
    // Frames of another group are dropped when other groups are ignored or the owner does not show
    // all channels.
    if (meter.group != current && (mIsIgnoreOtherGroups || !mOwner->isShowAllChannels()))
        return;
    std::int32_t band = meter.position;
    const std::int32_t single = mOwner->singleBand();
    // With a single band accepted, every other band position is dropped and the kept one is stored
    // as band 0.
    if (single >= 0) {
        if (band != single)
            return;
        band = 0;
    }
    // Frames of the whole channel set (channel -1) or without a band have no slot here.
    if (meter.channel < 0 || band < 0)
        return;
    std::int32_t slot = -1;
    if (mChannelList != nullptr) {
        // The channel count follows the list's item count, and the slot is the first item whose
        // text equals a one-character key built from the frame's channel. A frame whose key
        // matches no item is dropped below.
        setChannelCount(mChannelList->itemCount());
        const CString key(std::string(1, char(49 + meter.channel)).c_str());
        for (std::int32_t i = 0; i < mChannelList->itemCount() && slot < 0; ++i)
            if (mChannelList->itemText(i) == key)
                slot = i;
    } else {
        // Without a channel list the slot is the channel itself, and the count grows to hold it.
        setChannelCount(std::max(meter.channel + 1, channelCount()));
        slot = meter.channel;
    }
    if (slot < 0 || slot >= channelCount())
        return;
    // Raw mode bypasses the band lists and forwards the frame's time, level and peak.
    if (mIsRawMode) {
        mOwner->onLevelMeterRawValue(mListenerIndex, slot, meter.time, meter.level, meter.peak);
        return;
    }
    std::vector<double>& peaks = mChannelPeakLists[std::size_t(slot)];
    std::vector<double>& levels = mChannelLevelLists[std::size_t(slot)];
    // The channel's lists grow to hold the band, and lower entries that were never written are 0.
    if (std::size_t(band) >= levels.size()) {
        peaks.resize(std::size_t(band) + 1, 0.0);
        levels.resize(std::size_t(band) + 1, 0.0);
    }
    if (band >= bandCount()) {
        // With a fixed band count, frames of bands beyond it are dropped.
        if (mIsFixedBandCount)
            return;
        setBandCount(band + 1, false);
    }
    peaks[std::size_t(band)] = meter.peak;
    levels[std::size_t(band)] = meter.level;
    // These timestamps are what onUpdateTimer compares against the inactive timeout.
    const double t = CMainLoopTimers::clockSeconds();
    mBandChanged[std::size_t(band)] = 1;
    mBandActive[std::size_t(band)] = 1;
    mBandTime[std::size_t(band)] = t;
    mChannelActive[std::size_t(slot)] = 1;
    mChannelTime[std::size_t(slot)] = t;
    double peak = 0.0, level = 0.0;
    // The channel's combined values are stored in dB unless the owner wants raw data, and the
    // owner hears about this slot.
    if (combineChannel(slot, peak, level)) {
        const bool isRaw = mOwner->isRawData();
        mChannelPeak[std::size_t(slot)] = isRaw ? peak : amplitudeToDb(peak);
        mChannelLevel[std::size_t(slot)] = isRaw ? level : amplitudeToDb(level);
        if (mListenerIndex >= 0)
            mOwner->onLevelMeterChannelValue(mListenerIndex, slot, meter.time);
    }
    // Bands are recombined with the frame's time after the channel, and the owner's sums refresh
    // last.
    flushBands(meter.time);
    if (mListenerIndex >= 0)
        refreshOwner();
}

void CLevelMeterListener::flushBands(double time) {
    // Only bands marked changed are recombined; a band whose combination finds no active channel
    // keeps its mark and is retried at the next flush.
    for (std::int32_t b = 0; b < bandCount(); ++b) {
        if (mBandChanged[std::size_t(b)] == 0)
            continue;
        double peak = 0.0, level = 0.0;
        if (!combineBand(b, peak, level))
            continue;
        mBandPeak[std::size_t(b)] = peak;
        mBandLevel[std::size_t(b)] = level;
        mBandChanged[std::size_t(b)] = 0;
        if (mListenerIndex >= 0)
            mOwner->onLevelMeterValue(mListenerIndex, b, time);
    }
}

// --- handlers ---

CError* CLevelMeterListener::onAudioChannelsListUpdate() {
    reset();
    return nullptr;
}

CError* CLevelMeterListener::onGroupPerChannelListUpdate() {
    CValueList* list = mGroupPerChannelList.resolve();
    if (list == nullptr || mOwner == nullptr)
        return nullptr;
    // Entries that do not parse to a non-negative number are left out, so later groups move up one
    // place.
    mChannelGroups.clear();
    for (int i = 0; i < list->itemCount(); ++i) {
        const int group = parseInt(list->itemText(i), -1);
        if (group >= 0)
            mChannelGroups.push_back(group);
    }
    mOwner->onLevelMeterGroupsChanged();
    // When all channels are shown and other groups are not ignored, no channel is deactivated.
    if (!mIsIgnoreOtherGroups && mOwner->isShowAllChannels())
        return nullptr;
    CParamGroupSource* selector = mGroupSelector.resolve();
    const std::int32_t current = selector != nullptr ? selector->getCurrentGroup() : -1;
    bool isAnyDropped = false;
    // Channels without an entry in the list keep their state.
    const std::int32_t known = std::min(channelCount(), std::int32_t(mChannelGroups.size()));
    for (std::int32_t ch = 0; ch < known; ++ch)
        if (mChannelGroups[std::size_t(ch)] != current && mChannelActive[std::size_t(ch)] != 0) {
            mChannelActive[std::size_t(ch)] = 0;
            isAnyDropped = true;
        }
    // Band -1 at time 0 tells the owner that channels were dropped.
    if (isAnyDropped && mListenerIndex >= 0)
        mOwner->onLevelMeterValue(mListenerIndex, -1, 0.0);
    return nullptr;
}

CError* CLevelMeterListener::onUpdateTimer() {
    CVizExchange* exchange = mVizExchange.resolve();
    // Nothing expires while the exchange is inactive, so paused data keeps showing.
    if (mInactiveTimeout < 0.01 || exchange == nullptr || !exchange->isActive())
        return nullptr;
    const double t = CMainLoopTimers::clockSeconds();
    bool isExpired = false, isAnyActive = false;
    for (std::int32_t b = 0; b < bandCount(); ++b) {
        if (mBandActive[std::size_t(b)] == 0)
            continue;
        // Example: with a 2 s timeout, a band last written at t = 10.0 expires at the first tick
        // at 12.0 or later.
        if (t - mBandTime[std::size_t(b)] >= mInactiveTimeout) {
            mBandActive[std::size_t(b)] = 0;
            isExpired = true;
        } else {
            isAnyActive = true;
        }
    }
    // The owner hears about it only when this tick expired a band and left none active.
    if (isExpired && !isAnyActive && hasOwnerIndex()) {
        mOwner->onLevelMeterValue(mListenerIndex, -1, -1.0);
        if (CError* error = mOwner->refreshLevels())
            return traceError(error, getFullName());
    }
    isExpired = isAnyActive = false;
    for (std::int32_t ch = 0; ch < channelCount(); ++ch) {
        if (mChannelActive[std::size_t(ch)] == 0)
            continue;
        if (t - mChannelTime[std::size_t(ch)] >= mInactiveTimeout) {
            mChannelActive[std::size_t(ch)] = 0;
            isExpired = true;
        } else {
            isAnyActive = true;
        }
    }
    // When the last active channels expire in the same tick, the listener resets, clearing its
    // values and notifying the owner.
    if (isExpired && !isAnyActive)
        reset();
    return nullptr;
}

} // namespace tal
