/*
 * Implements the fixed-capacity stage list. append hands out zeroed slots until kCapacity is
 * reached, truncate and clear only lower the count, and the cascade magnitude is the product of
 * the stages' magnitudes.
 */
#include "Audio/Filters/CAudioFilterStageList.h"

namespace tal {

double CAudioFilterStageList::magnitudeAt(double freqHz, double sampleRate) const noexcept {
    double m = 1.0;
    // An empty list gives 1, a unity response.
    for (const CAudioFilterStage& s : *this)
        m *= s.magnitudeAt(freqHz, sampleRate);
    return m;
}

CAudioFilterStageList& CAudioFilterStageList::operator=(const CAudioFilterStageList& other) noexcept {
    if (this != &other) {
        mCount = other.mCount;
        for (int i = 0; i < mCount; ++i)
            mStages[i] = other.mStages[i];
    }
    return *this;
}

CAudioFilterStage* CAudioFilterStageList::append() noexcept {
    if (mCount == kCapacity)
        return nullptr;
    // Zeroing is needed because slots past the count keep old stages after a truncate.
    CAudioFilterStage* s = &mStages[mCount++];
    *s = CAudioFilterStage{};
    return s;
}

void CAudioFilterStageList::truncate(int from) noexcept {
    if (from >= 0 && from < mCount)
        mCount = from;
}

} // namespace tal
