/*
 * Hosts one VST3 audio effect for the tool. create takes the factory's first audio effect class,
 * initialises its component, and finds the audio processor and an edit controller, which is either
 * the component itself or a separate instance. It then hands that controller the recording
 * component handler. A parameter's text is resolved through the controller: the title is found
 * among the parameter infos and the text is turned into a normalized value. A value the plug-in
 * clamped to an end is refused before the setting reaches the controller and the event queue.
 * start negotiates buses, sets up processing and allocates buffers, and processBlock runs one
 * audio call through them; destroy undoes create.
 */
#include "CHostPlugin.h"

#include "CHostParameterChanges.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace delmaro_tool {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Stops at 128 characters, the size of a String128, and turns every non-ASCII character into '?',
// so titles are always compared in that narrowed form.
std::string narrow(const TChar* text) {
    std::string out;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        out.push_back(text[i] < 0x80 ? char(text[i]) : '?');
    return out;
}

// Room for output points of every parameter a plug-in may have (a full queue refuses the rest).
constexpr int kOutputQueues = 256;
constexpr int kOutputPointsPerQueue = 32;

} // namespace

// The output queue is owned here and handed to every process call; see runProcess.
CHostPlugin::CHostPlugin()
    : mHostApp(new HostApplication()),
      mOutputChanges(std::make_unique<CHostParameterChanges>(kOutputQueues, kOutputPointsPerQueue)) {}

// destroy releases the plug-in before the host application it was initialised with is deleted.
CHostPlugin::~CHostPlugin() {
    destroy();
    delete mHostApp;   // the SDK's host application object is not reference counted
}

// Counts 1 to 8 map to the SDK's named layouts. Larger counts set the lowest bits: 10 gives (1 <<
// 10) - 1 = 0x3FF. From 64 up every bit is set, because shifting a 64-bit value by 64 is
// undefined.
SpeakerArrangement CHostPlugin::arrangementFor(int count) {
    switch (count) {
    case 1: return SpeakerArr::kMono;
    case 2: return SpeakerArr::kStereo;
    case 3: return SpeakerArr::k30Music;
    case 4: return SpeakerArr::k31Music;
    case 5: return SpeakerArr::k41Music;
    case 6: return SpeakerArr::k51;
    case 7: return SpeakerArr::k61Music;
    case 8: return SpeakerArr::k71Music;
    default: break;
    }
    // More channels: the lowest count bits (hosts do offer such layouts).
    return count >= 64 ? ~SpeakerArrangement(0) : (SpeakerArrangement(1) << count) - 1;
}

// Any earlier plug-in is destroyed first. Only the first class whose category is the audio effect
// class is tried; a failure there returns at once, without looking at later classes.
std::string CHostPlugin::create(IPluginFactory* factory) {
    destroy();
    if (factory == nullptr)
        return "no factory";
    const int32 count = factory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        PClassInfo info {};
        if (factory->getClassInfo(i, &info) != kResultOk || std::strcmp(info.category, kVstAudioEffectClass) != 0)
            continue;
        void* obj = nullptr;
        if (factory->createInstance(info.cid, IComponent::iid, &obj) != kResultOk || obj == nullptr)
            return std::string("the factory could not create '") + info.name + "'";
        mComponent = static_cast<IComponent*>(obj);
        // On refusal the component is released directly rather than through destroy, which would
        // also call terminate on it.
        if (mComponent->initialize(mHostApp) != kResultOk) {
            mComponent->release();
            mComponent = nullptr;
            return std::string("'") + info.name + "' refused to initialise";
        }
        if (mComponent->queryInterface(IAudioProcessor::iid, &obj) != kResultOk) {
            destroy();
            return "the component has no audio processor";
        }
        mProcessor = static_cast<IAudioProcessor*>(obj);
        // A component that is also its own controller is used as is and is not terminated
        // separately. If neither path yields a controller, create still succeeds and every
        // parameter lookup finds nothing.
        if (mComponent->queryInterface(IEditController::iid, &obj) == kResultOk) {
            mController = static_cast<IEditController*>(obj);
        } else {
            TUID controllerId;
            if (mComponent->getControllerClassId(controllerId) == kResultOk &&
                factory->createInstance(controllerId, IEditController::iid, &obj) == kResultOk && obj != nullptr) {
                mController = static_cast<IEditController*>(obj);
                mSeparateController = true;
                if (mController->initialize(mHostApp) != kResultOk) {
                    destroy();
                    return "the edit controller refused to initialise";
                }
            }
        }
        if (mController != nullptr)
            mController->setComponentHandler(&mHandler);
        return {};
    }
    return "the factory offers no audio effect class";
}

// The steps run in this order: stop processing, detach the handler, terminate a separate
// controller, release the processor's reference, then terminate and release the component last.
// Every pointer is cleared, so a second call does nothing.
void CHostPlugin::destroy() {
    stop();
    if (mController != nullptr) {
        mController->setComponentHandler(nullptr);
        if (mSeparateController)
            mController->terminate();
        mController->release();
        mController = nullptr;
    }
    mSeparateController = false;
    if (mProcessor != nullptr) {
        mProcessor->release();
        mProcessor = nullptr;
    }
    if (mComponent != nullptr) {
        mComponent->terminate();
        mComponent->release();
        mComponent = nullptr;
    }
}

// A bus whose getBusInfo fails is skipped, so a position in the vector need not equal that bus's
// index.
std::vector<BusInfo> CHostPlugin::buses(MediaType type, BusDirection dir) const {
    std::vector<BusInfo> out;
    if (mComponent == nullptr)
        return out;
    const int32 n = mComponent->getBusCount(type, dir);
    for (int32 i = 0; i < n; ++i) {
        BusInfo info {};
        if (mComponent->getBusInfo(type, dir, i, info) == kResultOk)
            out.push_back(info);
    }
    return out;
}

// Asks the controller again on every call; the result is not cached, so callers such as
// findParameter pay for a full scan each time.
std::vector<ParameterInfo> CHostPlugin::parameters() const {
    std::vector<ParameterInfo> out;
    if (mController == nullptr)
        return out;
    const int32 n = mController->getParameterCount();
    for (int32 i = 0; i < n; ++i) {
        ParameterInfo info {};
        if (mController->getParameterInfo(i, info) == kResultOk)
            out.push_back(info);
    }
    return out;
}

// Returns the first parameter whose narrowed title matches, else -1. The 64-bit result holds any
// 32-bit ParamID and still leaves room for -1.
std::int64_t CHostPlugin::findParameter(const std::string& title) const {
    for (const ParameterInfo& info : parameters())
        if (narrow(info.title) == title)
            return info.id;
    return -1;
}

// Gives an empty text when there is no controller or the conversion fails.
std::string CHostPlugin::valueText(ParamID id, double normalized) const {
    String128 text {};
    if (mController == nullptr || mController->getParamStringByValue(id, normalized, text) != kResultOk)
        return {};
    return narrow(text);
}

// The text is widened as ASCII into a 128-character buffer and handed to the controller's own
// parser. On failure normalized is left untouched.
bool CHostPlugin::valueOfText(ParamID id, const std::string& text, double& normalized) const {
    String128 wide {};
    UString(wide, 128).fromAscii(text.c_str());
    ParamValue value = 0.0;
    if (mController->getParamValueByString(id, wide, value) != kResultOk)
        return false;
    normalized = value;
    return true;
}

// Samples 1001 evenly spaced values (0, 0.001, ..., 1) and keeps each distinct text in the order
// first seen. A continuous parameter shows more than 32 distinct texts and yields an empty list,
// which callers read as "not a list of names". A two-state switch yields its two texts.
std::vector<std::string> CHostPlugin::valueNames(ParamID id) const {
    // The texts over the whole range, in order: a few of them are the names the parameter takes.
    constexpr int kSamples = 1000;
    constexpr std::size_t kMaxNames = 32;   // a band's types with their numbered spare steps: 25
    std::vector<std::string> names;
    for (int i = 0; i <= kSamples; ++i) {
        std::string t = valueText(id, double(i) / kSamples);
        if (std::find(names.begin(), names.end(), t) != names.end())
            continue;
        if (names.size() == kMaxNames)
            return {};
        names.push_back(std::move(t));
    }
    return names;
}

// Builds the "it takes ..." part of an error. For the program parameter it gives the highest
// program number, then the names or "a program's name". Otherwise it gives the list of names, or,
// for a continuous parameter, the texts at 0 and 1 joined by "to" with the parameter's units.
std::string CHostPlugin::valuesTaken(ParamID id) const {
    const std::vector<std::string> names = valueNames(id);
    std::string list = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : ", ") + names[i];
    if (const std::optional<ParameterInfo> program = programParameter(); program && program->id == id)
        return "a program number from 0 to " + std::to_string(program->stepCount) + " or " +
               (names.empty() ? std::string("a program's name") : list);
    if (!names.empty())
        return list;
    std::string units;
    for (const ParameterInfo& info : parameters())
        if (info.id == id)
            units = narrow(info.units);
    return valueText(id, 0.0) + " to " + valueText(id, 1.0) + (units.empty() ? "" : " " + units);
}

namespace {

// A number as the plug-in's texts show one: "." or "," as the decimal point, an optional "k"
// (thousands) and a unit after it; false when the text does not start with a number. unit is
// half the last digit the text shows ("24.0" gives 0.05, "20.0k" 50).
bool shownNumber(std::string text, double& value, double& unit) {
    // Commas become points, so "2,5" and "2.5" both read as 2.5.
    std::replace(text.begin(), text.end(), ',', '.');
    const char* start = text.c_str();
    char* end = nullptr;
    value = std::strtod(start, &end);
    if (end == start || std::isnan(value))
        return false;
    const char* point = std::find(start, static_cast<const char*>(end), '.');
    // "24.0": one digit after the point, so unit = 0.5 × 10^-1 = 0.05. With no point the unit is
    // 0.5. "2.5k" gives 2500 and a unit of 0.05 × 1000 = 50.
    unit = 0.5 * std::pow(10.0, -double(point < end ? end - point - 1 : 0));
    // Spaces are skipped, so "20.0 k" scales as well.
    while (*end == ' ')
        ++end;
    if (*end == 'k' || *end == 'K') {
        value *= 1000.0;
        unit *= 1000.0;
    }
    return true;
}

// Digits with an optional sign and nothing else.
bool isIntegerText(const std::string& text, long long& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    // errno is cleared first, so ERANGE can only come from this call. Any trailing character, a
    // space included, makes the text no integer.
    errno = 0;
    value = std::strtoll(start, &end, 10);
    return end != start && *end == 0 && errno != ERANGE;
}

} // namespace

// The controller's parser clamps, so a typed value beyond the range comes back as exactly 0 or 1.
// This check tells such a value apart from a typed end value.
bool CHostPlugin::isBeyondRange(ParamID id, const std::string& text, double normalized) const {
    // The plug-in clamps a number beyond the range to the end; only a value at an end may be one.
    if (normalized > 0.0 && normalized < 1.0)
        return false;
    if (!valueNames(id).empty()) {
        // A list of names also takes an index: one beyond the end has both neighbours on that end.
        long long index = 0;
        // The extreme values are refused, so index - 1 and index + 1 cannot overflow.
        if (!isIntegerText(text, index) || index == LLONG_MIN || index == LLONG_MAX)
            return false;   // a name
        double below = -1.0, above = -1.0;
        // Example with names at indices 0 to 3. Typing 7: both 6 and 8 clamp to 1.0, so it is
        // beyond. Typing 3: 2 gives a value below 1.0, so it is not.
        return valueOfText(id, std::to_string(index - 1), below) && below == normalized &&
               valueOfText(id, std::to_string(index + 1), above) && above == normalized;
    }
    // Example: the end's text is "20.0k", so end = 20000 and unit = 50. Typing "30k" differs by
    // 10000, which is more than 50, so it is refused. Typing "20000" differs by 0, so it is
    // accepted.
    double typed = 0.0, end = 0.0, unit = 0.0, ignored = 0.0;
    if (!shownNumber(text, typed, ignored))
        return false;   // a name the range has, such as a switch value's
    // strtod accepts "inf", and no range holds an infinite value.
    if (!std::isfinite(typed))
        return true;
    // Farther from the end's own text than that text's last digit can tell.
    return shownNumber(valueText(id, normalized), end, unit) && std::abs(typed - end) > unit;
}

std::string CHostPlugin::parameterOfText(const std::string& title, const std::string& text, ParamID& id,
                                         double& value) const {
    const std::int64_t found = findParameter(title);
    if (found < 0)
        return "the plug-in has no parameter '" + title + "'";
    id = ParamID(found);
    return valueOfSetting(id, title, text, value);
}

// Runs the same lookup and checks as setParameterText, but touches neither the controller nor any
// change queue.
std::string CHostPlugin::checkParameterText(const std::string& title, const std::string& text) const {
    ParamID id = 0;
    double value = 0.0;
    return parameterOfText(title, text, id, value);
}

std::string CHostPlugin::setParameterText(const std::string& title, const std::string& text,
                                          CHostParameterChanges& changes) {
    ParamID id = 0;
    double value = 0.0;
    if (std::string error = parameterOfText(title, text, id, value); !error.empty())
        return error;
    // The controller is updated first, so its view holds the value even for the program parameter,
    // which skips the queue. The queue point sits at sample offset 0.
    mController->setParamNormalized(id, value);
    if (isProgramParameter(id))
        return {};   // a program switch is no event of the audio call
    // addPoint fails when the queues are full, and the setting is then reported as an error.
    if (!changes.addPoint(id, 0, value))
        return "too many settings";
    return {};
}

// A text over kMaxTextLength is refused before any parsing.
std::string CHostPlugin::valueOfSetting(ParamID id, const std::string& title, const std::string& text,
                                        double& value) const {
    if (text.size() > kMaxTextLength)
        return "'" + title + "' does not take a text of " + std::to_string(text.size()) +
               " characters: a parameter's text holds at most " + std::to_string(kMaxTextLength);
    double normalized = 0.0;
    long long number = 0;
    if (isProgramParameter(id) && isIntegerText(text, number)) {
        // A program's number, as --program takes it.
        ParamID programId = 0;
        // Clamping keeps a huge or negative number inside int while programChoice still refuses
        // it. For example, -5 becomes -1 and gives "program -1 does not exist".
        const int index = int(std::clamp<long long>(number, -1, std::numeric_limits<int>::max()));
        if (std::string error = programChoice(index, programId, normalized); !error.empty())
            return "'" + title + "' does not take '" + text + "': " + error;
    } else if (!valueOfText(id, text, normalized) || isBeyondRange(id, text, normalized)) {
        return "'" + title + "' does not take '" + text + "': it takes " + valuesTaken(id);
    }
    value = normalized;
    return {};
}

bool CHostPlugin::isProgramParameter(ParamID id) const {
    const std::optional<ParameterInfo> program = programParameter();
    return program && program->id == id;
}

// Returns the index of the last title that names the program parameter, else 0. For titles [Gain1,
// Program, Freq1, Program] it returns 3, assuming "Program" carries the flag.
std::size_t CHostPlugin::firstSettingMade(const std::vector<std::string>& titles) const {
    std::size_t first = 0;
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (const std::int64_t id = findParameter(titles[i]); id >= 0 && isProgramParameter(ParamID(id)))
            first = i;
    return first;
}

// If several parameters carry the program-change flag, the last one wins. The infos are read again
// on every call.
std::optional<ParameterInfo> CHostPlugin::programParameter() const {
    std::optional<ParameterInfo> program;
    for (const ParameterInfo& p : parameters())
        if (p.flags & ParameterInfo::kIsProgramChange)
            program = p;
    return program;
}

// Program k maps to k / stepCount. With stepCount 9, program 3 gives 0.333..., and 10 is refused
// ("the plug-in has 10"). A stepCount of 0 allows only program 0, at 0.0.
std::string CHostPlugin::programChoice(int program, ParamID& id, double& normalized) const {
    const std::optional<ParameterInfo> programParam = programParameter();
    if (!programParam)
        return "the plug-in has no program parameter";
    if (program < 0 || program > programParam->stepCount)
        return "program " + std::to_string(program) + " does not exist (the plug-in has " +
               std::to_string(programParam->stepCount + 1) + ")";
    id = programParam->id;
    normalized = programParam->stepCount > 0 ? double(program) / programParam->stepCount : 0.0;
    return {};
}

// bytes is cleared first and filled only on success. The stream is created here and released here.
tresult CHostPlugin::saveState(std::vector<std::uint8_t>& bytes) const {
    bytes.clear();
    if (mComponent == nullptr)
        return kResultFalse;
    MemoryStream* stream = new MemoryStream();
    const tresult result = mComponent->getState(stream);
    if (result == kResultOk)
        bytes.assign(stream->getData(), stream->getData() + stream->getSize());
    stream->release();
    return result;
}

// The same bytes are rewound and passed to a separate controller only when the component accepted
// them. The controller's own result is not checked.
tresult CHostPlugin::loadState(const std::vector<std::uint8_t>& bytes) {
    if (mComponent == nullptr)
        return kResultFalse;
    MemoryStream* stream = new MemoryStream();
    int32 written = 0;
    stream->write(const_cast<std::uint8_t*>(bytes.data()), int32(bytes.size()), &written);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    tresult result = mComponent->setState(stream);
    if (result == kResultOk && mSeparateController) {
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        mController->setComponentState(stream);
    }
    stream->release();
    return result;
}

// Stops any earlier processing. The order below is: sample-size check, bus arrangements,
// setupProcessing, bus activation, setActive, then setProcessing.
std::string CHostPlugin::start(double sampleRate, int maxBlock, int sampleSize, int channelsIn, int channelsOut,
                               int32 processMode, bool negotiate) {
    stop();
    if (mProcessor == nullptr)
        return "no plug-in";
    if (mProcessor->canProcessSampleSize(sampleSize) != kResultOk)
        return "the plug-in cannot process " + std::string(sampleSize == kSample64 ? "64" : "32") + "-bit samples";

    // Main buses with the wanted counts; every further input bus (a side chain) keeps its own.
    const std::vector<BusInfo> inBuses = buses(kAudio, kInput);
    // The vector has at least one entry even with no input bus, so a main input arrangement is
    // always offered. Side-chain entries hold the plug-in's current arrangements.
    std::vector<SpeakerArrangement> ins(std::max<size_t>(inBuses.size(), 1));
    ins[0] = arrangementFor(channelsIn);
    for (size_t i = 1; i < ins.size(); ++i)
        mProcessor->getBusArrangement(kInput, int32(i), ins[i]);
    SpeakerArrangement out = arrangementFor(channelsOut);
    // Without negotiation the plug-in keeps its arrangement, and the input check below refuses any
    // mismatch.
    if (negotiate)
        mProcessor->setBusArrangements(ins.data(), int32(ins.size()), &out, 1);
    SpeakerArrangement takenIn = 0, takenOut = 0;
    mProcessor->getBusArrangement(kInput, 0, takenIn);
    mProcessor->getBusArrangement(kOutput, 0, takenOut);
    // Counts come from what the plug-in holds after negotiation, not from what was asked for;
    // output may differ from the request.
    mInChannels = SpeakerArr::getChannelCount(takenIn);
    mOutChannels = SpeakerArr::getChannelCount(takenOut);
    if (mInChannels != channelsIn)
        return "the plug-in does not take " + std::to_string(channelsIn) + " input channels (it offers " +
               std::to_string(mInChannels) + ")";
    if (mOutChannels == 0)
        return "the plug-in has no output channels";

    ProcessSetup setup {processMode, sampleSize, maxBlock, sampleRate};
    if (mProcessor->setupProcessing(setup) != kResultOk)
        return "the plug-in refused the processing set-up";
    // Every input bus, side chains included, is activated, but only the first output bus.
    for (int32 i = 0; i < int32(inBuses.size()); ++i)
        mComponent->activateBus(kAudio, kInput, i, true);
    mComponent->activateBus(kAudio, kOutput, 0, true);
    mComponent->setActive(true);
    mActive = true;
    mProcessor->setProcessing(true);
    mProcessing = true;

    mSampleSize = sampleSize;
    mMaxBlock = maxBlock;
    mAuxInputBuses = int(inBuses.size()) > 1 ? int(inBuses.size()) - 1 : 0;
    mProcessMode = processMode;
    int auxChannels = 0;
    mAuxCounts.assign(mAuxInputBuses, 0);
    for (int i = 1; i <= mAuxInputBuses; ++i) {
        SpeakerArrangement a = 0;
        mProcessor->getBusArrangement(kInput, i, a);
        mAuxCounts[i - 1] = SpeakerArr::getChannelCount(a);
        auxChannels += mAuxCounts[i - 1];
    }
    // Both 32- and 64-bit buffers of maxBlock samples are made for each channel. Only the pointers
    // for the chosen sample size are kept.
    auto makeBuffers = [&](auto& b32, auto& b64, std::vector<void*>& ptrs, int n) {
        b32.assign(n, std::vector<float>(maxBlock, 0.0f));
        b64.assign(n, std::vector<double>(maxBlock, 0.0));
        ptrs.assign(n, nullptr);
        for (int c = 0; c < n; ++c)
            ptrs[c] = sampleSize == kSample64 ? static_cast<void*>(b64[c].data()) : static_cast<void*>(b32[c].data());
    };
    makeBuffers(mIn32, mIn64, mInPtrs, mInChannels);
    makeBuffers(mOut32, mOut64, mOutPtrs, mOutChannels);
    makeBuffers(mAux32, mAux64, mAuxPtrs, auxChannels);
    mMissingIn.assign(mInChannels, false);
    mInBuses.assign(1 + mAuxInputBuses, AudioBusBuffers {});
    // A fixed 120 bpm 4/4 transport starting at sample 0; processBlock advances it.
    mContext = ProcessContext {};
    mContext.sampleRate = sampleRate;
    mContext.tempo = 120.0;
    mContext.timeSigNumerator = 4;
    mContext.timeSigDenominator = 4;
    mContext.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
    mOutputPoints = 0;
    return {};
}

// Each flag makes sure its call is made at most once. The buffers are kept for the next start.
void CHostPlugin::stop() {
    if (mProcessing && mProcessor != nullptr)
        mProcessor->setProcessing(false);
    mProcessing = false;
    if (mActive && mComponent != nullptr)
        mComponent->setActive(false);
    mActive = false;
}

// A channel outside the main input is ignored.
void CHostPlugin::setInputBufferMissing(int channel, bool missing) {
    if (channel >= 0 && channel < int(mMissingIn.size()))
        mMissingIn[channel] = missing;
}

// Refused when not started or when frames exceeds maxBlock. Input is copied, narrowed to float for
// 32-bit, even for a missing channel, whose pointer is then passed as null.
tresult CHostPlugin::processBlock(const double* const* in, double* const* out, int frames,
                                  CHostParameterChanges* changes) {
    if (!mProcessing || frames > mMaxBlock)
        return kResultFalse;
    const bool is64 = mSampleSize == kSample64;
    void* inPtrs[64];
    for (int c = 0; c < mInChannels && c < 64; ++c) {
        if (is64)
            std::copy(in[c], in[c] + frames, mIn64[c].begin());
        else
            for (int i = 0; i < frames; ++i)
                mIn32[c][i] = float(in[c][i]);
        inPtrs[c] = mMissingIn[c] ? nullptr : mInPtrs[c];
    }
    mInBuses[0] = AudioBusBuffers {};
    mInBuses[0].numChannels = mInChannels;
    if (is64)
        mInBuses[0].channelBuffers64 = reinterpret_cast<Sample64**>(inPtrs);
    else
        mInBuses[0].channelBuffers32 = reinterpret_cast<Sample32**>(inPtrs);
    // Side-chain buses take consecutive slices of mAuxPtrs. With counts 2 and 1, bus 1 uses
    // entries 0 and 1 and bus 2 uses entry 2. All their channels are flagged silent over their
    // zeroed buffers.
    int auxFirst = 0;
    for (int b = 1; b <= mAuxInputBuses; ++b) {
        const int n = mAuxCounts[b - 1];
        AudioBusBuffers& bus = mInBuses[b];
        bus = AudioBusBuffers {};
        bus.numChannels = n;
        bus.silenceFlags = n >= 64 ? ~uint64(0) : (uint64(1) << n) - 1;   // a silent side chain
        if (is64)
            bus.channelBuffers64 = reinterpret_cast<Sample64**>(mAuxPtrs.data() + auxFirst);
        else
            bus.channelBuffers32 = reinterpret_cast<Sample32**>(mAuxPtrs.data() + auxFirst);
        auxFirst += n;
    }
    mOutBus = AudioBusBuffers {};
    mOutBus.numChannels = mOutChannels;
    if (is64)
        mOutBus.channelBuffers64 = reinterpret_cast<Sample64**>(mOutPtrs.data());
    else
        mOutBus.channelBuffers32 = reinterpret_cast<Sample32**>(mOutPtrs.data());

    const tresult result = runProcess(mInBuses.data(), int(mInBuses.size()), mOutBus, mSampleSize, frames, changes,
                                      &mContext);
    // Project time advances by frames after every call, whether or not process succeeded.
    mContext.projectTimeSamples += frames;
    // Every output channel is copied back; 32-bit samples are widened to double.
    for (int c = 0; c < mOutChannels; ++c) {
        if (is64)
            std::copy(mOut64[c].begin(), mOut64[c].begin() + frames, out[c]);
        else
            for (int i = 0; i < frames; ++i)
                out[c][i] = mOut32[c][i];
    }
    return result;
}

// Bypasses start's buffers and state. The caller's float pointers go straight into one input and
// one output bus, with no transport context and no check of the processing state or block size.
tresult CHostPlugin::processBuffers32(float* const* in, int inChannels, float* const* out, int outChannels,
                                      int frames, IParameterChanges* changes) {
    if (mProcessor == nullptr)
        return kResultFalse;
    AudioBusBuffers inBus {}, outBus {};
    inBus.numChannels = inChannels;
    inBus.channelBuffers32 = const_cast<Sample32**>(in);
    outBus.numChannels = outChannels;
    outBus.channelBuffers32 = const_cast<Sample32**>(out);
    return runProcess(&inBus, 1, outBus, kSample32, frames, changes, nullptr);
}

// There is always exactly one output bus. Points the plug-in writes to the output changes are only
// counted into mOutputPoints, and the queue is cleared after each call, so every call starts
// empty.
tresult CHostPlugin::runProcess(AudioBusBuffers* inputs, int inputCount, AudioBusBuffers& output, int sampleSize,
                                int frames, IParameterChanges* changes, ProcessContext* context) {
    ProcessData data;
    data.processMode = mProcessMode;
    data.symbolicSampleSize = sampleSize;
    data.numSamples = frames;
    data.numInputs = int32(inputCount);
    data.numOutputs = 1;
    data.inputs = inputs;
    data.outputs = &output;
    data.inputParameterChanges = changes;
    data.outputParameterChanges = mOutputChanges.get();
    data.processContext = context;
    const tresult result = mProcessor->process(data);
    for (int32 i = 0; i < mOutputChanges->getParameterCount(); ++i)
        mOutputPoints += mOutputChanges->getParameterData(i)->getPointCount();
    mOutputChanges->clear();
    return result;
}

} // namespace delmaro_tool
