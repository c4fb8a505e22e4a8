/*
 * Passes spectrum frames to the two collector items found once in attach: the primary under the
 * owner's name, the secondary under that name plus "-sec".
 */
#include "Audio/Viz/CFFTVizSink.h"

#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Viz/CAudioVizDataBins.h"

namespace tal {

void CFFTVizSink::attach(CAudioVizCollector* collector, const CString& ownerName) {
    mCollector = collector;
    mPrimary = collector != nullptr ? collector->getVizItem(ownerName) : nullptr;
    mSecondary = collector != nullptr ? collector->getVizItem(CString(ownerName, "-sec")) : nullptr;
}

void CFFTVizSink::postSpectrum(CAudioVizDataSpectrum* frame, bool secondary) {
    if (mCollector == nullptr) {
        // With no collector the frame has no receiver, so the sink deletes it.
        delete frame;
        return;
    }
    mCollector->postVizData(secondary ? mSecondary : mPrimary, frame);
}

bool CFFTVizSink::dropOldest(bool secondary, std::int32_t channel, std::int32_t group, std::int32_t keep) {
    CAudioVizItem* item = secondary ? mSecondary : mPrimary;
    // False without asking the collector when it or the chosen item is null.
    return mCollector != nullptr && item != nullptr && mCollector->dropOldestFrame(item, channel, group, keep);
}

} // namespace tal
