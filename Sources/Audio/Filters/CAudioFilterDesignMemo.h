#pragma once

#include "Audio/Filters/CAudioFilterStageList.h"
#include "Audio/Filters/CAudioFilterValues.h"

namespace tal {

class CAudioFilterGen;
class CDCDAWContext;

// One design kept for the other channels of an equaliser band. A designer turns the same values
// at the same sample rate in the same context into the same stages, so when the channels of a
// band redesign one after the other, the first designs and the rest copy its stages: the same
// result as designing each, for the cost of one design. The memo belongs to one band, whose
// modules all read the values under the same names; the band clears it around each of its updates,
// so a design never serves values of another block. Audio thread; allocates nothing.
class CAudioFilterDesignMemo {
public:
    static constexpr int kMaxValues = CAudioFilterValueMap::kCapacity;

    // The kept design when it was made by this designer from these values (equal bit for bit), at
    // this rate and in this context; null otherwise.
    const CAudioFilterStageList* find(const CAudioFilterGen* designer, const double* values, int count,
                                      double sampleRate, const CDCDAWContext* context) const noexcept;
    // Keeps what a design is about to be made from and returns the empty list to design into: the
    // caller designs there at once (the memo serves it from then on). Null for more than
    // kMaxValues values (nothing is kept).
    CAudioFilterStageList* beginDesign(const CAudioFilterGen* designer, const double* values, int count,
                                       double sampleRate, const CDCDAWContext* context) noexcept;
    void clear() noexcept { mValid = false; }

private:
    bool mValid = false;
    const CAudioFilterGen* mDesigner = nullptr;
    const CDCDAWContext* mContext = nullptr;
    double mSampleRate = 0.0;
    int mCount = 0;
    double mValues[kMaxValues] = {};
    CAudioFilterStageList mStages;
};

} // namespace tal
