#pragma once
#include "Core/CArray.h"

namespace tal {

class CAudioBlockPool;

// The ring of a block delay line: segments of segmentLength samples, each null or a block from the
// pool (not owned: the pool outlives every line), and their release. CDSPModDelay adds the taps
// and the processing. Threads: the line's.
class CDSPModDelayBase {
public:
    CDSPModDelayBase(CAudioBlockPool* pool, int segmentLength) : mPool(pool), mSegmentLength(segmentLength) {}
    CDSPModDelayBase(const CDSPModDelayBase&) = delete;
    CDSPModDelayBase& operator=(const CDSPModDelayBase&) = delete;
    virtual ~CDSPModDelayBase();   // releases the ring's segments to the pool

    int segmentCount() const noexcept { return mRing.count(); }

protected:
    // Gives every segment back to the pool; the entries become null.
    void releaseSegments() noexcept;

    CAudioBlockPool* mPool = nullptr;   // not owned
    int mSegmentLength = 1024;
    CArray<double*> mRing;              // null or a block of mSegmentLength samples each
};

} // namespace tal
