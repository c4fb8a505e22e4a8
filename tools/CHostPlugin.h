#pragma once
#include "CHostComponentHandler.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Steinberg {
class IPluginFactory;
class IBStream;
namespace Vst {
class HostApplication;
}
} // namespace Steinberg

namespace delmaro_tool {

class CHostParameterChanges;

// One plug-in instance driven as a VST 3 host drives it: created from a factory's audio-effect
// class, initialised with a host context, given a component handler, negotiated, set up, switched
// on, fed blocks and switched off. The tool's "host" subcommand and the tests use it as their
// harness. The module that made the factory must outlive it. Main-thread calls, except
// `processBlock`, which the audio thread calls between `start` and `stop`.
class CHostPlugin {
public:
    CHostPlugin();
    CHostPlugin(const CHostPlugin&) = delete;
    CHostPlugin& operator=(const CHostPlugin&) = delete;
    ~CHostPlugin();

    // --- life cycle ---
    // Creates and initialises the factory's first audio-effect class. Empty text on success.
    std::string create(Steinberg::IPluginFactory* factory);
    void destroy();   // stops, terminates and releases everything

    // --- the plug-in's interfaces (null before `create`) ---
    Steinberg::Vst::IComponent* component() const noexcept { return mComponent; }
    Steinberg::Vst::IAudioProcessor* processor() const noexcept { return mProcessor; }
    Steinberg::Vst::IEditController* controller() const noexcept { return mController; }
    CHostComponentHandler& handler() noexcept { return mHandler; }

    // --- queries ---
    std::vector<Steinberg::Vst::BusInfo> buses(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) const;
    std::vector<Steinberg::Vst::ParameterInfo> parameters() const;
    // The id of the parameter with that exact title, or -1.
    std::int64_t findParameter(const std::string& title) const;
    // The parameter's value as the plug-in shows it.
    std::string valueText(Steinberg::Vst::ParamID id, double normalized) const;
    // What a parameter takes, for messages: "one of Off, On" when its texts over the whole range
    // are a few names, else "FROM to TO UNITS" from the texts of its two ends.
    std::string valuesTaken(Steinberg::Vst::ParamID id) const;
    // Sets the parameter titled `title` from its text as a host does: on the controller at once, and
    // as a point at offset 0 in `changes` for the processor's next block. An error text (nothing
    // set) when there is no such parameter, when the plug-in does not take the text or the number
    // lies beyond the parameter's range (which the plug-in would clamp to its end): "'TITLE' does
    // not take 'TEXT': it takes ..."; also when `changes` is full. The program-change parameter
    // takes a program's name or its number as `programChoice` does, and is set on the controller
    // only, as a host switches programs (no point in `changes`).
    std::string setParameterText(const std::string& title, const std::string& text, CHostParameterChanges& changes);
    // The error text setParameterText would give, or empty; nothing is set.
    std::string checkParameterText(const std::string& title, const std::string& text) const;
    // The normalised value a text gives the parameter id (titled `title`, for messages), as
    // setParameterText reads it; nothing is set. An error text, value untouched, when the plug-in does
    // not take the text, the number lies beyond the range, or the text is longer than the 127
    // characters a VST 3 text holds (kMaxTextLength), which would be cut. The program-change
    // parameter also takes a program's number, as `programChoice` does.
    std::string valueOfSetting(Steinberg::Vst::ParamID id, const std::string& title, const std::string& text,
                               double& value) const;
    static constexpr std::size_t kMaxTextLength = 127;
    // Whether id is the program-change parameter, which a setting switches (every other parameter
    // takes the program's values) rather than sets.
    bool isProgramParameter(Steinberg::Vst::ParamID id) const;
    // The first of settings given in order by their titles that a host makes: the last that
    // switches the program (titles the program-change parameter), whose program replaces every
    // setting before it, even when it is the program already chosen; 0 when none switches it. The
    // settings before it are checked and not made.
    std::size_t firstSettingMade(const std::vector<std::string>& titles) const;
    // The program-change parameter and the normalised value that chooses program N (from 0); an error
    // text, and id and value untouched, when the plug-in has no such parameter or no program N.
    std::string programChoice(int program, Steinberg::Vst::ParamID& id, double& normalized) const;

    // --- state ---
    Steinberg::tresult saveState(std::vector<std::uint8_t>& bytes) const;
    Steinberg::tresult loadState(const std::vector<std::uint8_t>& bytes);

    // --- processing ---
    // Negotiates channelsIn in and out (the plug-in may answer with other counts: the taken ones are
    // in inputChannels()/outputChannels()), sets up, activates and switches processing on. Without
    // `negotiate` the plug-in's own main buses are kept as a host keeps them when they suit it (an
    // error unless they have channelsIn inputs).
    std::string start(double sampleRate, int maxBlock, int sampleSize, int channelsIn, int channelsOut,
                      Steinberg::int32 processMode = Steinberg::Vst::kRealtime, bool negotiate = true);
    void stop();
    int inputChannels() const noexcept { return mInChannels; }
    int outputChannels() const noexcept { return mOutChannels; }
    // One block: in[c] and out[c] hold frames samples of the negotiated channels. Allocates nothing.
    Steinberg::tresult processBlock(const double* const* in, double* const* out, int frames,
                                    CHostParameterChanges* changes);
    // One block of 32-bit samples straight into IAudioProcessor::process on the caller's buffers:
    // inChannels and outChannels of them as the main buses whatever was negotiated (a host may pass
    // more or fewer), no side chain and no process context. Allocates nothing.
    Steinberg::tresult processBuffers32(float* const* in, int inChannels, float* const* out, int outChannels,
                                        int frames, Steinberg::Vst::IParameterChanges* changes = nullptr);
    // Points the plug-in wrote into the output parameter changes that every process call carries,
    // counted since `start`.
    long outputPointCount() const noexcept { return mOutputPoints; }
    // Host buffers for one channel may be withheld (null) to test missing buffers.
    void setInputBufferMissing(int channel, bool missing);
    // The transport every block carries (tempo 120, 4/4, stopped after `start`; the position
    // advances by each block): a test may change tempo and state between blocks.
    Steinberg::Vst::ProcessContext& transport() noexcept { return mContext; }

    // The speaker arrangement of count channels that a host offers.
    static Steinberg::Vst::SpeakerArrangement arrangementFor(int count);

private:
    // The texts a parameter shows over its whole range when they are a few names (a list), in
    // order; empty when they are more (a range of numbers).
    std::vector<std::string> valueNames(Steinberg::Vst::ParamID id) const;
    // Whether a text the plug-in took as `normalized` is a number beyond the range, clamped to the end.
    bool isBeyondRange(Steinberg::Vst::ParamID id, const std::string& text, double normalized) const;
    // The program-change parameter's info, or null when the plug-in has none.
    std::optional<Steinberg::Vst::ParameterInfo> programParameter() const;
    // The parameter titled `title` and the value its text gives, as setParameterText reads them: an
    // error text (id and value untouched) when there is no such parameter or it does not take the text.
    std::string parameterOfText(const std::string& title, const std::string& text, Steinberg::Vst::ParamID& id,
                                double& value) const;
    // The plug-in's value of a text; false when it does not take the text.
    bool valueOfText(Steinberg::Vst::ParamID id, const std::string& text, double& normalized) const;

    // The process call on the given buses in the set-up's process mode.
    Steinberg::tresult runProcess(Steinberg::Vst::AudioBusBuffers* inputs, int inputCount,
                                  Steinberg::Vst::AudioBusBuffers& output, int sampleSize, int frames,
                                  Steinberg::Vst::IParameterChanges* changes, Steinberg::Vst::ProcessContext* context);

    Steinberg::Vst::HostApplication* mHostApp = nullptr;
    CHostComponentHandler mHandler;
    Steinberg::Vst::IComponent* mComponent = nullptr;
    Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;
    Steinberg::Vst::IEditController* mController = nullptr;
    bool mSeparateController = false;
    bool mActive = false;
    bool mProcessing = false;

    int mSampleSize = Steinberg::Vst::kSample32;
    int mInChannels = 0, mOutChannels = 0, mMaxBlock = 0;
    int mAuxInputBuses = 0;
    std::vector<int> mAuxCounts;   // channels of each side-chain bus
    Steinberg::int32 mProcessMode = Steinberg::Vst::kRealtime;
    std::vector<std::vector<float>> mIn32, mOut32, mAux32;
    std::vector<std::vector<double>> mIn64, mOut64, mAux64;
    std::vector<void*> mInPtrs, mOutPtrs, mAuxPtrs;
    std::vector<bool> mMissingIn;
    std::vector<Steinberg::Vst::AudioBusBuffers> mInBuses;
    Steinberg::Vst::AudioBusBuffers mOutBus {};
    Steinberg::Vst::ProcessContext mContext {};
    std::unique_ptr<CHostParameterChanges> mOutputChanges;   // emptied after every process call
    long mOutputPoints = 0;
};

} // namespace delmaro_tool
