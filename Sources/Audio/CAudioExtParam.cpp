#include "Audio/CAudioExtParam.h"

#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRealtimeSlot.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"

#include <cmath>

namespace tal {

namespace {

// A host value limited to [0, 1]; a NaN from the host counts as 0.
double clampNormalized(double value) {
    if (!(value > 0.0)) return 0.0;
    return value < 1.0 ? value : 1.0;
}

} // namespace

CAudioExtParam::~CAudioExtParam() {
    detach();   // leaves the parameter when that one is still alive
}

CError* CAudioExtParam::init() {
    if (CError* err = CObject::init()) return traceError(err, getFullName());
    mHostBridge = nullptr;
    mNormalized = 0.0;
    if (CError* err = findObjectByAttr(mCollector, CString("param-collector"), true))
        return traceError(err, getFullName());
    mExtName = getTextAttr("ext-name");
    if (mExtName.isEmpty() || mExtName.length() > kMaxNameLength)
        return newError("@talstr_CAudioExtParam_attrExtName_LongName Externalized parameter name '%1' is too long",
                        getFullName(), mExtName);
    mElement = getIntAttr("element-index");
    mGroup = getIntAttr("group");
    mParam = mCollector->acquireParam(getTextAttr("param-name"));
    if (mGroup >= 0 && mElement >= 0)
        mSlot = mCollector->addRealtimeSlot(mParam, mGroup, mElement, false, this);
    mParam->addListener(this);
    CAudioParamLock lock(mParam);
    if (canConvert()) {
        mNormalized = toNormalized(elementValue());
        mAudioInfo.store(mParam->getInfo(), std::memory_order_release);
    }
    return nullptr;
}

void CAudioExtParam::releaseLinks() {
    if (mParam != nullptr) {
        mParam->removeListener(this);
        mParam = nullptr;
    }
    CObject::releaseLinks();
}

void CAudioExtParam::setHostBridge(CAudioExtParamHostBridge* bridge) {
    if (mParam == nullptr) {
        mHostBridge = bridge;
        return;
    }
    CAudioParamLock lock(mParam);
    mHostBridge = bridge;
}

bool CAudioExtParam::canConvert() const {
    const CAudioParamInfo* info = mParam->getInfo();
    return info != nullptr && info->getConverter(0) != nullptr;
}

double CAudioExtParam::toNormalized(double plain) const {
    const CAudioParamInfo& info = *mParam->getInfo();
    return info.getConverter(0)->toNormalized(info, 0, plain);
}

double CAudioExtParam::elementDefault() const {
    return mParam->getCurrent().getDefault(mElement, 0);
}

double CAudioExtParam::elementValue() const {
    const CAudioParamStorage& current = mParam->getCurrent();
    if (mGroup >= 0 && mElement >= 0 && mElement < current.getElementCount(mGroup))
        return current.getValue(mGroup, mElement, 0);
    return elementDefault();
}

void CAudioExtParam::setNormalized(double value) {
    if (mParam == nullptr) return;
    const double normalized = clampNormalized(value);
    if (poolRealtimeThread && mSlot != nullptr) {
        // The host's automation inside the process call: no lock, no message, no allocation.
        const CAudioParamInfo* info = mAudioInfo.load(std::memory_order_acquire);
        if (info == nullptr)
            return;
        // A host sends every automated parameter in every block, moving or not: the last point
        // again, with nothing written to the element after it, costs a few loads.
        const std::uint64_t last = mSlot->setAt.load(std::memory_order_relaxed);
        if (last != 0 && mPoint.load(std::memory_order_relaxed) == normalized &&
            mSlot->modelAt.load(std::memory_order_relaxed) <= last)
            return;
        mPoint.store(normalized, std::memory_order_relaxed);
        mCollector->setRealtime(*mSlot, info->getConverter(0)->toPlain(*info, 0, normalized));
        return;
    }
    CAudioParamLock lock(mParam);
    if (!canConvert()) {
        mNormalized = normalized;
        return;
    }
    if (normalized == hostValueLocked(nullptr))
        return;
    mNormalized = normalized;
    // Component 0 takes the host's value; further components of the element keep theirs. An
    // element beyond the group's end comes after the elements before it at their defaults.
    const CAudioParamInfo& info = *mParam->getInfo();
    mParam->setElementValue(mGroup, mElement, info.getConverter(0)->toPlain(info, 0, normalized), false, this, &lock,
                            CAudioParamContext{});
}

double CAudioExtParam::hostValueLocked(std::uint64_t* pointStamp) const {
    if (mSlot != nullptr) {
        const std::uint64_t last = mSlot->setAt.load(std::memory_order_acquire);
        if (pointStamp != nullptr)
            *pointStamp = last;
        // modelAt equals the point's stamp once the point itself is applied.
        if (last != 0 && last >= mSlot->modelAt.load(std::memory_order_relaxed))
            return mPoint.load(std::memory_order_relaxed);
    }
    return mNormalized;
}

double CAudioExtParam::getNormalized(std::uint64_t* pointStamp) {
    if (pointStamp != nullptr) *pointStamp = 0;
    if (mParam == nullptr) return mNormalized;
    CAudioParamLock lock(mParam);
    return hostValueLocked(pointStamp);
}

std::uint64_t CAudioExtParam::lastPointStamp() const noexcept {
    return mSlot != nullptr ? mSlot->setAt.load(std::memory_order_acquire) : 0;
}

double CAudioExtParam::getDefaultNormalized() {
    if (mParam == nullptr) return 0.5;
    CAudioParamLock lock(mParam);
    return canConvert() ? toNormalized(elementDefault()) : 0.5;
}

CString CAudioExtParam::getUnitLabel() {
    if (mParam == nullptr) return CString();
    CAudioParamLock lock(mParam);
    return canConvert() ? mParam->getInfo()->getConverter(0)->getLabel() : CString();
}

CString CAudioExtParam::normalizedToText(double value) {
    if (mParam == nullptr) return CString();
    CAudioParamLock lock(mParam);
    if (!canConvert()) return CString();
    const CAudioParamInfo& info = *mParam->getInfo();
    const CAudioParamConverter& converter = *info.getConverter(0);
    const double plain = converter.toPlain(info, 0, clampNormalized(value));
    // A host reads its texts back: a step beyond the names, which would show the "Reserve" every
    // such step shares, shows its number, which reads back as that step.
    const auto* enumeration = dynamic_cast<const CAudioParamConverterEnum*>(&converter);
    if (enumeration != nullptr && !enumeration->hasOwnText(info, 0, plain))
        return CAudioParamConverter::integerText(plain);
    return converter.formatValue(info, 0, &mParam->getCurrent().getData(), kPrecisionNormal, plain);
}

CString CAudioExtParam::getValueText() {
    return normalizedToText(getNormalized());
}

double CAudioExtParam::textToNormalized(const CString& text, bool* ok) {
    if (ok != nullptr) *ok = false;
    if (mParam == nullptr) return 0.5;
    CAudioParamLock lock(mParam);
    if (!canConvert()) return 0.5;
    const CAudioParamInfo& info = *mParam->getInfo();
    // A converter leaves the flag unwritten for a switch name, which is a value it takes.
    bool parsed = true;
    double plain = info.getConverter(0)->parseText(info, 0, text, &parsed);
    if (!parsed) plain = elementDefault();
    if (ok != nullptr) *ok = parsed;
    return toNormalized(plain);
}

void CAudioExtParam::onParamChange(const CAudioParamUpdateInfo& info) {
    const CAudioParamChange& change = *info.change;
    if (change.group != CAudioParamChange::kFormatGroup) {
        if (change.sender == this || change.group != mGroup || mElement < change.firstElement ||
            mElement >= change.firstElement + change.count)
            return;
    }
    const bool converts = canConvert();
    mAudioInfo.store(converts ? mParam->getInfo() : nullptr, std::memory_order_release);
    if (!converts) return;
    mNormalized = toNormalized(elementValue());
    // The host hears the value the element holds when the call runs.
    if (mHostBridge != nullptr) mCollector->deferNotify(mHostBridge, mIndex, 0.0);
}

} // namespace tal
