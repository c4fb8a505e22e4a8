/*
 * Remembers one filter design keyed by designer, context, sample rate and value array, so other
 * channels of a band can reuse its stages. beginDesign records the key and hands out the emptied
 * list; find returns that list only on an exact match.
 */
#include "Audio/Filters/CAudioFilterDesignMemo.h"

#include <cstring>

namespace tal {

const CAudioFilterStageList* CAudioFilterDesignMemo::find(const CAudioFilterGen* designer, const double* values,
                                                          int count, double sampleRate,
                                                          const CDCDAWContext* context) const noexcept {
    // The rate and the values are compared bit for bit, so 0.0 and -0.0 differ. A memo made
    // invalid by clear or by an oversized beginDesign never matches.
    if (!mValid || designer != mDesigner || context != mContext || count != mCount ||
        std::memcmp(&sampleRate, &mSampleRate, sizeof sampleRate) != 0 ||
        (count > 0 && std::memcmp(values, mValues, sizeof(double) * std::size_t(count)) != 0))
        return nullptr;
    return &mStages;
}

CAudioFilterStageList* CAudioFilterDesignMemo::beginDesign(const CAudioFilterGen* designer, const double* values,
                                                           int count, double sampleRate,
                                                           const CDCDAWContext* context) noexcept {
    // A count outside 0..kMaxValues leaves the memo invalid until the next beginDesign that
    // succeeds.
    mValid = count >= 0 && count <= kMaxValues;
    if (!mValid)
        return nullptr;
    mDesigner = designer;
    mContext = context;
    mSampleRate = sampleRate;
    mCount = count;
    if (count > 0)
        std::memcpy(mValues, values, sizeof(double) * std::size_t(count));
    mStages.clear();
    return &mStages;
}

} // namespace tal
