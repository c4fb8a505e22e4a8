#pragma once
// The ProcessData of one block as a real-time host passes it to IAudioProcessor::process.
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace tal::test {

// One block of `frames` samples of `sampleSize` (kSample32 or kSample64) in real-time mode, with
// one main input and one main output bus (borrowed: they must outlive the process call);
// parameter changes and the process context are left empty for the caller to set.
inline Steinberg::Vst::ProcessData oneBusProcessData(Steinberg::Vst::AudioBusBuffers& in,
                                                     Steinberg::Vst::AudioBusBuffers& out,
                                                     Steinberg::int32 sampleSize, Steinberg::int32 frames) {
    Steinberg::Vst::ProcessData data{};
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = sampleSize;
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    return data;
}

} // namespace tal::test
