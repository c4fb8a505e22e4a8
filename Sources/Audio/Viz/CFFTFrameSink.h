#pragma once
#include <cstdint>

namespace tal {

class CAudioVizDataSpectrum;

// Where a spectrum analyser hands its finished frames: the module forwards them to the instance's
// visualisation collector, the editor's display and tests keep them. Audio thread.
class CFFTFrameSink {
public:
    virtual ~CFFTFrameSink() = default;
    // Takes ownership of the frame. secondary: the frame of the secondary averaging.
    virtual void postSpectrum(CAudioVizDataSpectrum* frame, bool secondary) = 0;
    // Deletes the oldest frame of the channel (of the group) that this sink still keeps waiting,
    // when it keeps at least `keep` of them, so that its block returns to the reserve. False when
    // it deleted none.
    virtual bool dropOldest(bool /*secondary*/, std::int32_t /*channel*/, std::int32_t /*group*/,
                            std::int32_t /*keep*/) {
        return false;
    }
};

} // namespace tal
