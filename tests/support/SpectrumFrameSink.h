#pragma once
#include "Audio/Viz/CAudioVizDataBins.h"
#include "Audio/Viz/CFFTFrameSink.h"

#include <memory>
#include <vector>

namespace tal::test {

// A spectrum analyser's frame sink that keeps every frame it is given, primary and secondary apart.
struct CapturingSink : CFFTFrameSink {
    void postSpectrum(CAudioVizDataSpectrum* frame, bool secondary) override {
        (secondary ? secondaryFrames : frames).emplace_back(frame);
    }
    std::vector<std::unique_ptr<CAudioVizDataSpectrum>> frames;
    std::vector<std::unique_ptr<CAudioVizDataSpectrum>> secondaryFrames;
};

} // namespace tal::test
