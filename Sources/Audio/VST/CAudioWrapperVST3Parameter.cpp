#include "Audio/VST/CAudioWrapperVST3Parameter.h"

#include "Audio/CAudioExtParam.h"
#include "Audio/VST/VSTText.h"
#include "Core/CMemPool.h"

#include <algorithm>
#include <cstdint>

namespace tal {

using namespace Steinberg;
using namespace Steinberg::Vst;

CAudioWrapperVST3Parameter::CAudioWrapperVST3Parameter(CAudioExtParam& extParam, ParamID id) : mExtParam(extParam) {
    info.id = id;
    textToString128(extParam.getExtName(), info.title);
    info.shortTitle[0] = 0;
    textToString128(extParam.getUnitLabel(), info.units);
    const bool bypass = extParam.getExtName() == CString("Bypass");
    info.stepCount = bypass ? 1 : 0;
    info.defaultNormalizedValue = extParam.getDefaultNormalized();
    info.unitId = kRootUnitId;
    info.flags = bypass ? (ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass) : ParameterInfo::kCanAutomate;
    mValue.store(extParam.getNormalized());
}

bool CAudioWrapperVST3Parameter::setNormalized(ParamValue normalized) {
    // NaN counts as 0, like every value outside [0, 1] is clamped.
    normalized = normalized > 0.0 ? std::min(normalized, 1.0) : 0.0;
    // Straight to the exported parameter, which skips a value it holds already: the object's change
    // broadcast (the SDK's update handler, which takes a lock and counts references) must not run on
    // the audio thread, which sets values through the process call's parameter events.
    if (poolRealtimeThread) {
        // The point is stamped before the host's copy is stored (see takeInstanceValue).
        mExtParam.setNormalized(normalized);
        return mValue.exchange(normalized, std::memory_order_acq_rel) != normalized;
    }
    // The host's copy first: the exported parameter's change may run deferred notices, and a later
    // value that another thread wrote meanwhile must stay the host's.
    const bool moved = mValue.exchange(normalized, std::memory_order_acq_rel) != normalized;
    mExtParam.setNormalized(normalized);
    return moved;
}

bool CAudioWrapperVST3Parameter::takeInstanceValue(ParamValue& reported) noexcept {
    std::uint64_t seen = 0;
    const double value = mExtParam.getNormalized(&seen);
    const bool moved = mValue.exchange(value) != value;
    // A point the audio thread set meanwhile may have been stored before the value above: the
    // host's value becomes the newest point, and the host, which set it, hears nothing.
    bool overtaken = false;
    for (std::uint64_t now = mExtParam.lastPointStamp(); now != seen; now = mExtParam.lastPointStamp()) {
        seen = now;
        mValue.store(mExtParam.lastPoint());
        overtaken = true;
    }
    reported = value;
    return moved && !overtaken;
}

void CAudioWrapperVST3Parameter::changed(int32 message) {
    mExtParam.setNormalized(mValue.load());
    Parameter::changed(message);
}

void CAudioWrapperVST3Parameter::toString(ParamValue normalized, String128 text) const {
    textToString128(mExtParam.normalizedToText(normalized), text);
}

bool CAudioWrapperVST3Parameter::fromString(const TChar* text, ParamValue& normalized) const {
    bool ok = false;
    const double value = mExtParam.textToNormalized(textFromUTF16(text), &ok);
    if (!ok) return false;
    normalized = value;
    return true;
}

} // namespace tal
