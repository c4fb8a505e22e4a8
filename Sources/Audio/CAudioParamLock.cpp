#include "Audio/CAudioParamLock.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"

namespace tal {

CAudioParamLock::CAudioParamLock(CAudioParam* param, CAudioParamLock* outer) : mParam(param) {
    if (outer != nullptr) {
        mOuter = outer->mOuter != nullptr ? outer->mOuter : outer;
        return;
    }
    CAudioParamCollector& collector = *mParam->getCollector();
    // Values the audio thread set come first (off the audio thread, outside every update): a
    // change made under this lock then follows them, as it did in time.
    if (collector.hasRealtimeChanges())
        collector.applyRealtimeChanges();
    collector.beginUpdate(CAudioParamCollector::kLockHolderUpdate);
    mParam->getMutex().lock();
}

CAudioParamLock::~CAudioParamLock() {
    if (mOuter != nullptr)
        return;
    mParam->getMutex().unlock();
    mParam->getCollector()->endUpdate(CAudioParamCollector::kLockHolderUpdate);
}

} // namespace tal
