/*
 * Receives the audio side's visualisation frames and hands each to the listeners subscribed to its
 * visual object once the audio clock has reached its time stamp. init registers the object as the
 * interface client's processor, and attrFps builds the timer child whose ticks run onTimer. Each
 * tick counts listener idleness, smooths the measured tick interval into an adaptive rate and asks
 * the client for frames at that rate. onVizData reads each answer, delivers due frames through
 * deliver and queues early ones in a time-ordered map for releaseQueued. Listener additions and
 * removals bump a counter that delivery loops check, since listener callbacks can change the
 * listener maps mid-loop.
 */
#include "UI/CVizExchange.h"

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Viz/CAudioVizData.h"
#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/NumberText.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Platform/CMainLoopTimers.h"
#include "UI/CVizListener.h"
#include "UI/SchemeThunks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tal {

namespace {

// A frame rate setting: its real value, at least 1.
double rateOf(CObject& object) { return std::max(1.0, object.getDoubleAttr("fps")); }

} // namespace

CObject* CVizExchange::create() { return new CVizExchange(); }

// Changing "fps" runs attrFps; "on-timer" is the handler attrFps wires to the timer's "tick".
void CVizExchange::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    addAttrOf<CVizExchange, &CVizExchange::attrFps>(scheme, "fps");
    addPlainEventOf<CVizExchange, &CVizExchange::onTimer>(scheme, "on-timer");
}

// Seeds the clock so that an interval is measured even for a tick that comes before any timer was
// built.
CVizExchange::CVizExchange() : mLastTick(CMainLoopTimers::clockNanos()) {}

CVizExchange::~CVizExchange() { mInterfaceClient.reset(); }

// --- life cycle ---

CError* CVizExchange::init() {
    if (CError* error = CObject::init())
        return traceError(error, getFullName());
    // Seeds the rate and both interval averages from the setting, so the smoothing starts settled:
    // fps 30 gives both averages 1/30 s.
    mRate = rateOf(*this);
    mAdaptiveRate = mRate;
    mIntervalAverage = 1.0 / mRate;
    mIntervalAverage2 = 1.0 / mRate;
    mInterfaceClient.init(this, CString(), CString(), this, CString("interface-client"));
    mInterfaceClient.isRequired = true;
    mIsActive = true;
    // Asking for slot names here gets them back through onExportSlotNames.
    if (CAudioInterfaceClient* client = mInterfaceClient.resolve()) {
        client->setVizProcessor(this);
        client->requestExportSlotNames();
    }
    return nullptr;
}

void CVizExchange::releaseLinks() {
    // Runs only once init has set up the target. It detaches this processor and withdraws each
    // live subscription; the listener records themselves stay.
    if (mInterfaceClient.owner != nullptr)
        if (CAudioInterfaceClient* client = mInterfaceClient.resolve()) {
            client->setVizProcessor(nullptr);
            for (const auto& [name, entry] : mListeners)
                for (const auto& [listener, record] : entry)
                    if (record.handle != -1)
                        client->unlistenViz(record.handle);
        }
    CObject::releaseLinks();
}

// --- timer ---

CError* CVizExchange::attrFps() {
    mRate = rateOf(*this);
    double timeout = getDoubleAttr("inactive-timeout");
    // A timeout under 0.01 s becomes 0.5 s. The limit is in ticks, rounded up: 0.5 s at 25 fps
    // gives ceil(12.5) = 13.
    if (timeout < 0.01)
        timeout = 0.5;
    mInactivityLimit = std::int32_t(std::ceil(timeout * mRate));
    // An existing timer only takes the new rate; otherwise a child is made with "fps" and
    // "order-asc" -1000, and its "tick" is routed to "on-timer".
    if (mTimer != nullptr)
        return traceError(mTimer->setDoubleAttr(CString("fps"), mRate, true), getFullName());
    CAttrMap attrs;
    attrs.findOrAdd("fps")->value.setReal(mRate);
    attrs.findOrAdd("order-asc")->value.setInt(-1000);
    CObject* timer = nullptr;
    if (CError* error = createChild(timer, getTextAttr("timer-tag"), CString("timer"), false, nullptr, &attrs)) {
        // A child left half-made by a failed creation is released before the error is returned.
        if (timer != nullptr)
            timer->release();
        return traceError(error, getFullName());
    }
    mTimer = timer;
    // Restarts the clock so that the first measured interval begins when the timer exists.
    mLastTick = CMainLoopTimers::clockNanos();
    listenObject(mTimer->getFullName(), CString("tick"), CString("on-timer"));
    return nullptr;
}

CError* CVizExchange::onTimer() {
    if (mIsSuspended)
        return nullptr;   // nothing is asked for, nothing expires, no tick is measured
    if (mIsActive) {
        std::vector<std::pair<CString, CVizListener*>> resets;
        for (auto& [name, entry] : mListeners)
            for (auto& [listener, record] : entry) {
                // Each record counts idle ticks up to the limit and is then reset once; deliver
                // clears both fields. New records start with isResetDone set, so a listener that
                // never got data is not reset.
                if (record.idleTicks != mInactivityLimit) {
                    ++record.idleTicks;
                } else if (!record.isResetDone) {
                    record.isResetDone = true;
                    resets.emplace_back(name, listener);
                }
            }
        // Resets are applied after the loop, and each listener is checked again first.
        for (const auto& [name, listener] : resets) {
            auto entry = mListeners.find(name);
            if (entry != mListeners.end() && entry->second.count(listener) != 0)
                listener->onVizReset();  // a listener may have gone during an earlier reset
        }
    }
    const std::uint64_t t = CMainLoopTimers::clockNanos();
    // The unsigned difference is read as signed, so a clock that went backwards gives a negative
    // interval, not a huge one.
    const double dt = double(std::int64_t(t - mLastTick)) * 1e-9;
    mLastTick = t;
    // The gain k falls from 0.35 at low rates toward 0.05 as the rate grows: at rate 60, tanh(1)²
    // ≈ 0.58 gives k ≈ 0.176.
    const double tanh = std::tanh(mAdaptiveRate / 60.0);
    const double k = 0.35 - 0.3 * tanh * tanh;
    mIntervalAverage += (dt - mIntervalAverage) * k;
    mIntervalAverage2 += (mIntervalAverage - mIntervalAverage2) * k;
    // Two smoothing stages, then the target rate is the reciprocal of the second average, clamped
    // to 1..144; the tiny addend keeps a zero average from dividing by zero.
    const double target = std::min(144.0, std::max(1.0, 1.0 / (mIntervalAverage2 + 1e-15)));
    const double d = target - mAdaptiveRate;
    // The step shrinks for small gaps: at rate 60 with target 68, d = 8 and the factor 0.02 +
    // 0.98·tanh(1) ≈ 0.766, so the rate rises by about 1.08.
    mAdaptiveRate += k * d * (0.02 + 0.98 * std::tanh(std::fabs(d) * 0.125));
    std::int64_t n = CAudioParamConverter::roundToInt(mAdaptiveRate);
    // Rounded rates below 2 are sent as 1.
    if (n < 2)
        n = 1;
    if (CAudioInterfaceClient* client = mInterfaceClient.resolve()) {
        client->requestVizData(double(n));
        ++mRequestCount;
    }
    return nullptr;
}

// --- the processor ---

void CVizExchange::onStartViz() { mIsActive = true; }

void CVizExchange::onStopViz() { mIsActive = false; }

void CVizExchange::onClearClient() { resetAll(); }

// Clearing the message time keeps the next message from being compared with a clock that no longer
// applies. Every record is marked reset, and each listener is reset once after checking that it is
// still present.
void CVizExchange::resetAll() {
    mQueue.clear();
    mQueuedPerName.clear();
    mHasMessageTime = false;
    std::vector<std::pair<CString, CVizListener*>> all;
    for (auto& [name, entry] : mListeners)
        for (auto& [listener, record] : entry) {
            record.isResetDone = true;
            all.emplace_back(name, listener);
        }
    for (const auto& [name, listener] : all) {
        auto entry = mListeners.find(name);
        if (entry != mListeners.end() && entry->second.count(listener) != 0)
            listener->onVizReset();
    }
}

void CVizExchange::setSuspended(bool isSuspended) {
    if (isSuspended == mIsSuspended)
        return;
    mIsSuspended = isSuspended;
    // Suspending clears every handle even without a client. Resuming subscribes again only when
    // the client resolves; otherwise records stay at -1 and get no frames.
    CAudioInterfaceClient* client = mInterfaceClient.owner != nullptr ? mInterfaceClient.resolve() : nullptr;
    for (auto& [name, entry] : mListeners)
        for (auto& [listener, record] : entry) {
            if (isSuspended) {
                if (client != nullptr && record.handle != -1)
                    client->unlistenViz(record.handle);
                record.handle = -1;
            } else if (client != nullptr) {
                record.handle = client->listenViz(record.slot, name);
                record.idleTicks = 0;
            }
        }
    if (isSuspended)
        resetAll();
    else
        mLastTick = CMainLoopTimers::clockNanos();   // the time out of sight is no tick interval
}

int CVizExchange::queuedFrameCount() const noexcept {
    int n = 0;
    for (const auto& [time, frames] : mQueue)
        n += int(frames.size());
    return n;
}

CVizExchange::CEntry* CVizExchange::findEntry(const CString& name) {
    auto entry = mListeners.find(name);
    return entry != mListeners.end() ? &entry->second : nullptr;
}

void CVizExchange::deliver(const CString& name, const CAudioVizData& frame) { deliver(name, findEntry(name), frame); }

// The slot must match exactly. The group filter is ignored whenever the frame's export slot is 0
// or more, and a channel of -1 on either side matches any channel. Matching records have their
// idle state cleared.
void CVizExchange::deliver(const CString& name, CEntry* entry, const CAudioVizData& frame) {
    if (entry == nullptr)
        return;
    // The receivers are collected first: a listener may add or remove listeners while it receives.
    std::vector<CVizListener*> receivers;
    // Borrows the kept vector's capacity; a nested delivery finds mReceivers empty and simply
    // grows its own.
    receivers.swap(mReceivers);
    receivers.clear();
    for (auto& [listener, record] : *entry) {
        const bool slotMatches = frame.exportSlot == record.slot;
        const bool groupMatches = record.group == -1 || record.group == frame.group || frame.exportSlot >= 0;
        const bool channelMatches = record.channel == -1 || record.channel == frame.channel || frame.channel == -1;
        if (slotMatches && groupMatches && channelMatches) {
            record.idleTicks = 0;
            record.isResetDone = false;
            receivers.push_back(listener);
        }
    }
    const std::uint64_t changes = mListenerChanges;
    for (CVizListener* listener : receivers) {
        // After any listener change during the callbacks, the entry pointer may refer to an erased
        // map node, so the entry is looked up again and removed listeners are skipped.
        if (mListenerChanges != changes) {
            entry = findEntry(name);
            if (entry == nullptr || entry->count(listener) == 0)
                continue;
        }
        listener->onVizData(name, frame);
    }
    receivers.swap(mReceivers);
}

void CVizExchange::releaseQueued(double upTo) {
    // Delivers whole time buckets in ascending order, up to and including upTo. Each bucket is
    // moved out and erased first, so deliveries that queue new frames do not disturb the loop.
    while (!mQueue.empty() && mQueue.begin()->first <= upTo) {
        std::vector<CQueued> frames = std::move(mQueue.begin()->second);
        mQueue.erase(mQueue.begin());
        for (CQueued& queued : frames) {
            if (--mQueuedPerName[queued.name] <= 0)
                mQueuedPerName.erase(queued.name);
            deliver(queued.name, *queued.frame);
        }
    }
}

void CVizExchange::enqueue(const CString& name, std::unique_ptr<CAudioVizData> frame) {
    int& count = mQueuedPerName[name];
    // At the cap, the frame of this name with the earliest time is dropped, scanning buckets in
    // ascending time; the count then ends at the cap again.
    if (count >= kMaxQueuedPerName) {
        // Drop the oldest frame of this visual object.
        for (auto it = mQueue.begin(); it != mQueue.end(); ++it) {
            auto& frames = it->second;
            auto victim = std::find_if(frames.begin(), frames.end(), [&name](const CQueued& q) { return q.name == name; });
            if (victim == frames.end())
                continue;
            frames.erase(victim);
            if (frames.empty())
                mQueue.erase(it);
            --count;
            break;
        }
    }
    ++count;
    const double time = frame->time;
    // Frames with equal time stamps share a bucket in arrival order.
    mQueue[time].push_back(CQueued{name, std::move(frame)});
}

// The message is a double time, then groups of an int32 frame count, a visual-object name and that
// many frames; a count of 0 ends it. A read error mid-message returns at once, and frames already
// delivered or queued stay so.
CError* CVizExchange::onVizData(CInputStream& reader) {
    if (mIsSuspended)
        return nullptr;   // an answer that was on its way: its frames are stale by the time anyone sees them
    double messageTime = 0.0;
    if (CError* error = reader.readDouble(messageTime))
        return traceError(error, getFullName());
    if (mHasMessageTime && messageTime < mLastMessageTime) {
        // The audio clock restarted: what waits for the old clock is due now.
        releaseQueued(std::numeric_limits<double>::infinity());
    }
    mLastMessageTime = messageTime;
    mHasMessageTime = true;
    // Frames that have come due are released before this message's own frames are handled.
    releaseQueued(messageTime);
    for (;;) {
        std::int32_t count = 0;
        if (CError* error = reader.read32(count))
            return traceError(error, getFullName());
        if (count == 0)
            return nullptr;
        CString name;
        if (CError* error = reader.readString(name))
            return traceError(error, getFullName());
        CEntry* entry = findEntry(name);
        std::uint64_t changes = mListenerChanges;
        for (std::int32_t i = 0; i < count; ++i) {
            CAudioVizData* holder = nullptr;
            if (CError* error = CAudioVizData::readFromStream(reader, holder)) {
                delete holder;
                return traceError(error, getFullName());
            }
            std::unique_ptr<CAudioVizData> frame(holder);
            // A reader that yields no frame without an error skips that frame.
            if (frame == nullptr)
                continue;
            if (frame->time <= messageTime) {
                // A listener callback may have added or removed records, so the entry for this
                // name is looked up again before the next delivery.
                if (changes != mListenerChanges) {
                    entry = findEntry(name);
                    changes = mListenerChanges;
                }
                deliver(name, entry, *frame);
            } else {
                enqueue(name, std::move(frame));
            }
        }
    }
}

// Replaces all slot names with the message's int32 count of slot-and-name pairs; a repeated slot
// keeps its last name. A read error leaves only the pairs read so far, and the change event fires
// only after a full read.
CError* CVizExchange::onExportSlotNames(CInputStream& reader) {
    std::int32_t count = 0;
    if (CError* error = reader.read32(count))
        return traceError(error, getFullName());
    mSlotNames.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t slot = 0;
        CString name;
        CError* error = reader.read32(slot);
        if (error == nullptr)
            error = reader.readString(name);
        if (error != nullptr)
            return traceError(error, getFullName());
        mSlotNames[slot] = name;
    }
    return traceError(fireEvent(CString("export-slot-names-changed"), false), getFullName());
}

// --- listeners ---

void CVizExchange::addListener(CVizListener* listener, const CString& name, std::int32_t slot, std::int32_t group,
                               std::int32_t channel) {
    // A repeated listener for the same name is ignored and keeps its first filters. While
    // suspended or without a client the record is stored with handle -1 and subscribes on resume.
    CEntry& entry = mListeners[name];
    if (entry.count(listener) != 0)
        return;
    ++mListenerChanges;
    CRecord record;
    if (!mIsSuspended)
        if (CAudioInterfaceClient* client = mInterfaceClient.resolve())
            record.handle = client->listenViz(slot, name);
    record.slot = slot;
    record.group = group;
    record.channel = channel;
    entry.emplace(listener, record);
}

void CVizExchange::removeListener(CVizListener* listener, const CString& name) {
    auto entry = mListeners.find(name);
    if (entry == mListeners.end())
        return;
    auto record = entry->second.find(listener);
    if (record == entry->second.end())
        return;
    if (record->second.handle != -1)
        if (CAudioInterfaceClient* client = mInterfaceClient.resolve())
            client->unlistenViz(record->second.handle);
    ++mListenerChanges;
    entry->second.erase(record);
    // An empty entry is dropped, so findEntry returns null for that name afterwards.
    if (entry->second.empty())
        mListeners.erase(entry);
}

// --- export slots ---

void CVizExchange::getExportSlotName(std::int32_t slot, CString& name, std::int32_t* opt1, std::int32_t* opt2) const {
    // An unknown slot gives an empty name. "Scope`opt1=3`opt2=7" gives the name "Scope" and the
    // options 3 and 7; a name without a backtick is returned whole with both options -1.
    auto stored = mSlotNames.find(slot);
    name = stored != mSlotNames.end() ? stored->second : CString();
    if (opt1 != nullptr)
        *opt1 = -1;
    if (opt2 != nullptr)
        *opt2 = -1;
    CStringList pieces;
    name.split(pieces, '`', true, true);
    if (pieces.count() < 2)
        return;
    name = pieces[0];
    for (int i = 1; i < pieces.count(); ++i) {
        const CString& piece = pieces[i];
        if (opt1 != nullptr && piece.find(CString("opt1=")) == 0)
            *opt1 = parseInt(CString(piece, 5, -1), -1);
        else if (opt2 != nullptr && piece.find(CString("opt2=")) == 0)
            *opt2 = parseInt(CString(piece, 5, -1), -1);
    }
}

CError* createInactiveTimer(CObject& owner, double timeout, bool needTemplate, CObject*& timer) {
    timer = nullptr;
    // Written as a negated comparison so that a NaN timeout also yields no timer and no error.
    if (!(timeout > 0.01))
        return nullptr;
    CAttrMap attrs;
    attrs.findOrAdd("interval")->value.setReal(timeout);
    if (CError* error = owner.createChild(timer, owner.getTextAttr("interval-timer-tag"), CString("update-timer"),
                                          needTemplate, &attrs, nullptr))
        return error;
    owner.listenObject(timer->getFullName(), CString("tick"), CString("update-timer"));
    return nullptr;
}

} // namespace tal
