/*
 * Joins the VST 3 component, audio processor and edit controller in one object, answering bus
 * queries from four SDK bus lists chosen by media type and direction. Subclasses add buses through
 * the protected helpers; the first audio bus in each direction also stores its channel count in an
 * atomic that the audio thread reads. initialize and terminate bracket the object's life:
 * terminate empties the parameters and every bus list before the base class terminates. Processing
 * setup is kept as the host gives it, and only 32-bit samples are accepted.
 */
#include "Audio/VST/CSingleComponentEffect.h"

#include "pluginterfaces/vst/vstspeaker.h"

namespace tal {

using namespace Steinberg;
using namespace Steinberg::Vst;

CSingleComponentEffect::CSingleComponentEffect() {
    // Defaults until the host's setupProcessing replaces them: realtime, 44.1 kHz, 1024-sample
    // blocks, 32-bit samples.
    processSetup.maxSamplesPerBlock = 1024;
    processSetup.processMode = kRealtime;
    processSetup.sampleRate = 44100.0;
    processSetup.symbolicSampleSize = kSample32;
}

tresult PLUGIN_API CSingleComponentEffect::initialize(FUnknown* context) {
    // The SDK refuses a second initialisation only when the first one had a host context.
    if (mIsInitialised)
        return kResultFalse;
    const tresult result = EditControllerEx1::initialize(context);
    // Only a successful initialisation marks the object, so a failed first call can be retried.
    mIsInitialised = result == kResultOk;
    return result;
}

tresult PLUGIN_API CSingleComponentEffect::terminate() {
    mIsInitialised = false;
    // Parameters and buses go before the base class terminates, so a later initialize starts from
    // empty lists.
    parameters.removeAll();
    removeAllBusses();
    return EditControllerEx1::terminate();
}

tresult PLUGIN_API CSingleComponentEffect::getControllerClassId(TUID /*classId*/) { return kNotImplemented; }

tresult PLUGIN_API CSingleComponentEffect::setIoMode(IoMode /*mode*/) { return kNotImplemented; }

// Media types other than audio and event give null, which the callers below turn into a count of 0
// or kInvalidArgument.
BusList* CSingleComponentEffect::getBusList(MediaType type, BusDirection dir) {
    if (type == kAudio)
        return dir == kInput ? &audioInputs : &audioOutputs;
    if (type == kEvent)
        return dir == kInput ? &eventInputs : &eventOutputs;
    return nullptr;
}

int32 PLUGIN_API CSingleComponentEffect::getBusCount(MediaType type, BusDirection dir) {
    BusList* list = getBusList(type, dir);
    return list != nullptr ? int32(list->size()) : 0;
}

tresult PLUGIN_API CSingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) {
    BusList* list = getBusList(type, dir);
    if (list == nullptr || index < 0 || index >= int32(list->size()))
        return kInvalidArgument;
    // Type and direction are filled here; the bus's getInfo fills the rest of the record.
    info.mediaType = type;
    info.direction = dir;
    return list->at(index)->getInfo(info) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CSingleComponentEffect::getRoutingInfo(RoutingInfo& /*inInfo*/, RoutingInfo& /*outInfo*/) {
    return kNotImplemented;
}

tresult PLUGIN_API CSingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    BusList* list = getBusList(type, dir);
    if (list == nullptr || index < 0 || index >= int32(list->size()))
        return kInvalidArgument;
    list->at(index)->setActive(state);
    return kResultTrue;
}

tresult PLUGIN_API CSingleComponentEffect::setActive(TBool /*state*/) { return kResultOk; }

tresult PLUGIN_API CSingleComponentEffect::setState(IBStream* /*state*/) { return kNotImplemented; }

tresult PLUGIN_API CSingleComponentEffect::getState(IBStream* /*state*/) { return kNotImplemented; }

tresult PLUGIN_API CSingleComponentEffect::setBusArrangements(SpeakerArrangement* /*inputs*/, int32 /*numIns*/,
                                                             SpeakerArrangement* /*outputs*/, int32 /*numOuts*/) {
    // Every arrangement the host proposes is refused, so each bus keeps the arrangement it was
    // added with.
    return kResultFalse;
}

tresult PLUGIN_API CSingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    BusList* list = getBusList(kAudio, dir);
    if (list == nullptr || index < 0 || index >= int32(list->size()))
        return kInvalidArgument;
    // A list entry that is not an AudioBus answers kResultFalse instead of an arrangement.
    if (auto* bus = FCast<AudioBus>(list->at(index).get())) {
        arr = bus->getArrangement();
        return kResultTrue;
    }
    return kResultFalse;
}

tresult PLUGIN_API CSingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize) {
    // 64-bit processing is refused, so hosts keep to kSample32.
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API CSingleComponentEffect::getLatencySamples() { return 0; }

tresult PLUGIN_API CSingleComponentEffect::setupProcessing(ProcessSetup& setup) {
    // The setup is copied in whole, replacing the constructor's defaults.
    processSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API CSingleComponentEffect::setProcessing(TBool /*state*/) { return kNotImplemented; }

tresult PLUGIN_API CSingleComponentEffect::process(ProcessData& /*data*/) { return kNotImplemented; }

uint32 PLUGIN_API CSingleComponentEffect::getTailSamples() { return kNoTail; }

AudioBus* CSingleComponentEffect::addAudioInput(const tchar* name, SpeakerArrangement arr, BusType type, int32 flags) {
    auto* bus = new AudioBus(name, type, flags, arr);
    // The IPtr adopts the reference the new bus starts with (false: no extra one), so the list
    // owns the bus and clearing it releases the bus.
    audioInputs.push_back(IPtr<Vst::Bus>(bus, false));
    // Only the first input sets the main count, e.g. a stereo arrangement stores 2; later buses
    // leave it alone.
    if (audioInputs.size() == 1)
        mMainBusChannels[0].store(SpeakerArr::getChannelCount(arr), std::memory_order_release);
    return bus;
}

AudioBus* CSingleComponentEffect::addAudioOutput(const tchar* name, SpeakerArrangement arr, BusType type,
                                                 int32 flags) {
    auto* bus = new AudioBus(name, type, flags, arr);
    audioOutputs.push_back(IPtr<Vst::Bus>(bus, false));
    if (audioOutputs.size() == 1)
        mMainBusChannels[1].store(SpeakerArr::getChannelCount(arr), std::memory_order_release);
    return bus;
}

EventBus* CSingleComponentEffect::addEventInput(const tchar* name, int32 channels, BusType type, int32 flags) {
    auto* bus = new EventBus(name, type, flags, channels);
    eventInputs.push_back(IPtr<Vst::Bus>(bus, false));
    return bus;
}

void CSingleComponentEffect::removeAudioBusses() {
    audioInputs.clear();
    audioOutputs.clear();
    // Counts go back to 0 with the lists, so the audio thread never reads a channel count for a
    // bus that is gone.
    mMainBusChannels[0].store(0, std::memory_order_release);
    mMainBusChannels[1].store(0, std::memory_order_release);
}

void CSingleComponentEffect::removeAllBusses() {
    removeAudioBusses();
    eventInputs.clear();
    eventOutputs.clear();
}

} // namespace tal
