/*
 * Returns every pooled segment of the ring and nulls each entry, both on destruction and when a
 * line clears.
 */
#include "Audio/CDSPModDelayBase.h"

#include "Audio/CAudioBlockPool.h"

namespace tal {

CDSPModDelayBase::~CDSPModDelayBase() { releaseSegments(); }

void CDSPModDelayBase::releaseSegments() noexcept {
    for (int i = 0; i < mRing.count(); ++i) {
        if (mRing[i] != nullptr)
            CAudioBlockPool::releaseBlock(mRing[i]);
        mRing[i] = nullptr;
    }
}

} // namespace tal
