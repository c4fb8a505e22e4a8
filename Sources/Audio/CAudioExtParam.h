#pragma once

#include "Audio/CAudioParamListener.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <atomic>
#include <cstdint>

namespace tal {

class CAudioExtParamHostBridge;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamInfo;
struct CAudioParamRealtimeSlot;

// One host parameter ("audio:ext-param"): element `element-index` of group `group` of the
// parameter `param-name`, seen by the host as a normalised value in [0, 1] through the parameter's
// first converter. Changes from the host go through the parameter's change path with this object as
// sender; changes from anyone else are reported to the host through the host bridge, deferred to the
// end of the outermost collector update, and the host's own changes are never echoed back.
//
// Threads: setNormalized runs on whatever thread the host uses (main or audio); the queries on the
// host's main thread, under the parameter's lock. On the audio thread (inside the process call)
// setNormalized takes no lock: the element's audio-side value changes at once and its current
// value follows through the collector's slot of this element (CAudioParamCollector::setRealtime),
// applied by the next thread that changes or reads parameters. The host's value is the element's
// latest write: the last automation point while nothing changed the element after it, else the
// element's current value.
class CAudioExtParam : public CObject, public CAudioParamListener {
public:
    // The longest host name, in characters.
    static constexpr int kMaxNameLength = 7;

    CAudioExtParam() = default;
    ~CAudioExtParam() override;

    // --- life cycle ---
    [[nodiscard]] CError* init() override;
    void releaseLinks() override;
    // Set by the plug-in wrapper once it numbers the host parameters.
    void setIndex(int index) { mIndex = index; }
    void setHostBridge(CAudioExtParamHostBridge* bridge);

    // --- host side ---
    // Host to element: the value is clamped to [0, 1] and converted to a plain value (without a
    // bound definition only the clamped value is kept). A value the element holds already as its
    // latest write changes nothing. On the audio thread: see above.
    void setNormalized(double value);
    // The value the host should hold now (off the audio thread; values the audio thread set are
    // applied first when they can be): the last automation point when it is the element's latest
    // write, else the value computed from the element, or the last one the host set. pointStamp
    // (may be null) receives the stamp of the last automation point seen (see lastPointStamp).
    double getNormalized(std::uint64_t* pointStamp = nullptr);
    // Any thread: the stamp of the last automation point (0 before the first; a larger one is a later
    // point) and its normalised value (stored before its stamp).
    std::uint64_t lastPointStamp() const noexcept;
    double lastPoint() const noexcept { return mPoint.load(std::memory_order_relaxed); }
    // The element's default value, normalised; 0.5 without a definition.
    double getDefaultNormalized();
    // The converter's unit label ("dB", "Hz"); empty without a definition.
    CString getUnitLabel();
    // The display text of a normalised value; empty without a definition. Every text reads back
    // through textToNormalized as the value's step: a step of a list beyond its names shows its
    // number, not the "Reserve" such steps share.
    CString normalizedToText(double value);
    // The normalised value of a display text; the element's default when the text does not parse,
    // 0.5 without a definition. ok (may be null) tells whether the text was read: false for text the
    // converter does not take (garbage, "nan", empty) and without a definition. A number beyond
    // the range is read and clamped.
    double textToNormalized(const CString& text, bool* ok = nullptr);
    // The display text of the current value.
    CString getValueText();

    // --- queries ---
    const CString& getExtName() const { return mExtName; }
    int getGroup() const { return mGroup; }
    int getElement() const { return mElement; }
    int getIndex() const { return mIndex; }
    CAudioParam* getParam() const { return mParam; }

    // --- parameter changes: called under the parameter's lock ---
    void onParamChange(const CAudioParamUpdateInfo& info) override;

private:
    // The element's plain value: stored, else its default (the default row's element 0 beyond the row).
    double elementValue() const;
    // The host's value (getNormalized), under the parameter's lock.
    double hostValueLocked(std::uint64_t* pointStamp) const;
    double elementDefault() const;
    // Normalised value of a plain one through converter 0; needs a bound definition with a converter.
    double toNormalized(double plain) const;
    bool canConvert() const;

    int mGroup = 0;
    int mElement = 0;
    CString mExtName;
    CAudioParamCollector* mCollector = nullptr;
    CAudioParam* mParam = nullptr;   // owned by the collector
    int mIndex = -1;
    CAudioExtParamHostBridge* mHostBridge = nullptr;   // under the parameter's lock
    // The element's value, normalised: set off the audio thread by the host and by the parameter's
    // changes (under its lock).
    std::atomic<double> mNormalized{0.0};
    // The audio thread's part: the last automation point, the element's slot, and the definition
    // whose converter it uses (null while none with a converter is bound), published by the changes
    // that bind one.
    std::atomic<double> mPoint{0.0};
    CAudioParamRealtimeSlot* mSlot = nullptr;
    std::atomic<const CAudioParamInfo*> mAudioInfo{nullptr};
};

} // namespace tal
