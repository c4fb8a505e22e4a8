// The VST 3 binding over the product's own description, seen from an editor in the same process:
// an audio interface client joined to the instance's base connector reads the channel counts and
// the sample rate of the host's set-up and follows their changes, sees processing start and stop,
// runs the analyser while it listens to it, and its edit gestures reach a test host as edits; states and presets loaded in mono, stereo and
// 5.1 arrangements leave the routing of the present channels; what the host does (state restores,
// program changes, automation) is no step of the undo history the editor shows; the user's colour
// scheme changes only with a colour preset (an undo step) or a colour edit (none).
#include "Audio/VST/CAudioWrapperVST3.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/Viz/CAnalysisPreparer.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/AppDataText.h"
#include "Core/CAppData.h"
#include "Core/CByteBuffer.h"
#include "Core/CEventRegistry.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringList.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/RecordTags.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CParamInterfaceClientConnectorUni.h"
#include "Other/Interface/CParamInterfaceParamListener.h"
#include "Other/Interface/CParamInterfaceRegistryListener.h"
#include "UI/PresetStore.h"
#include "support/AppDataFolder.h"
#include "support/CRecordingVizProcessor.h"
#include "support/EditorProtocolEnd.h"
#include "support/ProductInstance.h"
#include "support/TempFolder.h"
#include "support/WrapperTestApp.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern const tal::CResourceEntry productTestResources[];

namespace tal {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A host's component handler that records the edits, restart requests and program list notices it
// is told of, and the thread of each.
class CTestHostHandler : public IComponentHandler, public IUnitHandler {
public:
    tresult PLUGIN_API beginEdit(ParamID id) override { return record("begin " + std::to_string(id)); }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue) override { return record("perform " + std::to_string(id)); }
    tresult PLUGIN_API endEdit(ParamID id) override { return record("end " + std::to_string(id)); }
    tresult PLUGIN_API restartComponent(int32 flags) override {
        char text[32];
        std::snprintf(text, sizeof text, "restart 0x%x", unsigned(flags));   // never reads as a parameter id
        return record(text);
    }
    tresult PLUGIN_API notifyUnitSelection(UnitID unit) override { return record("unit " + std::to_string(unit)); }
    tresult PLUGIN_API notifyProgramListChange(ProgramListID list, int32 program) override {
        return record("programs " + std::to_string(list) + " " + std::to_string(program));
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, IComponentHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            *obj = static_cast<IComponentHandler*>(this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual(iid, IUnitHandler::iid)) {
            *obj = static_cast<IUnitHandler*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }    // lives on the test's stack
    uint32 PLUGIN_API release() override { return 1; }

    // The calls for one host parameter, in order.
    std::vector<std::string> callsOf(ParamID id) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.substr(c.find(' ') + 1) == std::to_string(id))
                out.push_back(c);
        return out;
    }

    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;

private:
    tresult record(std::string call) {
        calls.push_back(std::move(call));
        threads.push_back(std::this_thread::get_id());
        return kResultOk;
    }
};

class CNullParamListener : public CParamInterfaceParamListener {
public:
    CError* onParamInfo(CInputStream&) override { return nullptr; }
    void onParamUpdate(const CAudioParamChange&) override {}
};

class CNullRegistryListener : public CParamInterfaceRegistryListener {
public:
    void onRegistryListen() override {}
};

// The automation of one host parameter within one process call: a single point.
class COnePointChanges : public IParameterChanges, public IParamValueQueue {
public:
    COnePointChanges(ParamID id, int32 offset, ParamValue value) : mId(id), mOffset(offset), mValue(value) {}
    int32 PLUGIN_API getParameterCount() override { return 1; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override { return index == 0 ? this : nullptr; }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override { return nullptr; }
    ParamID PLUGIN_API getParameterId() override { return mId; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override {
        if (index != 0)
            return kResultFalse;
        offset = mOffset;
        value = mValue;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }   // lives on the test's stack
    uint32 PLUGIN_API release() override { return 1; }

private:
    ParamID mId;
    int32 mOffset;
    ParamValue mValue;
};

class CAudioWrapperVST3Editor : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::CWrapperTestApp::start(productTestResources); }
    static void TearDownTestSuite() { test::CWrapperTestApp::stop(); }

    void SetUp() override {
        mEffect = static_cast<CAudioWrapperVST3*>(static_cast<IAudioProcessor*>(CAudioWrapperVST3::createInstance(nullptr)));
        ASSERT_EQ(mEffect->initialize(nullptr), kResultOk);
        mEffect->setComponentHandler(&mHost);
        mAudioRoot = mEffect->getRoot();
        ASSERT_TRUE(hostSetUp(SpeakerArr::kStereo, 48000.0));
    }
    void TearDown() override {
        closeEditor();
        if (mEffect != nullptr) {
            mEffect->setProcessing(false);
            mEffect->terminate();
            mEffect->release();
        }
    }

    // The host's set-up: arrangement in and out, the rate, then one processing block.
    bool hostSetUp(SpeakerArrangement arrangement, double rate) {
        SpeakerArrangement in = arrangement, out = arrangement;
        if (mEffect->setBusArrangements(&in, 1, &out, 1) != kResultOk)
            return false;
        ProcessSetup setup{kRealtime, kSample32, 512, rate};
        if (mEffect->setupProcessing(setup) != kResultOk)
            return false;
        mEffect->setProcessing(true);
        processBlock(SpeakerArr::getChannelCount(arrangement), 64);
        return true;
    }

    // One host block on `channels` inputs and outputs (32-bit): silence, or the samples of
    // `source` when given (channel after channel); with the host's parameter changes when given;
    // the input and the output kept in `inOut` when given.
    void processBlock(int channels, int frames, IParameterChanges* changes = nullptr,
                      const std::function<float()>& source = {},
                      std::pair<std::vector<std::vector<float>>, std::vector<std::vector<float>>>* inOut = nullptr) {
        std::vector<std::vector<float>> in(std::size_t(channels), std::vector<float>(std::size_t(frames), 0.0f));
        for (auto& c : in)
            for (float& x : c)
                x = source ? source() : 0.0f;
        std::vector<std::vector<float>> out = in;
        std::vector<float*> inPtrs, outPtrs;
        for (auto& c : in)
            inPtrs.push_back(c.data());
        for (auto& c : out)
            outPtrs.push_back(c.data());
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = channels;
        inBus.channelBuffers32 = inPtrs.data();
        outBus.numChannels = channels;
        outBus.channelBuffers32 = outPtrs.data();
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = changes;
        ASSERT_EQ(mEffect->process(data), kResultOk);
        if (inOut != nullptr)
            *inOut = {in, out};
    }

    // An editor as the editor's description builds it.
    void openEditor() { mEditor.open(&mAudioRoot, &mViz); }
    void closeEditor() { mEditor.close(); }
    // Opens the editor and listens to the band gains as a knob's bridge does; mGain1 is the host
    // parameter of band 1's gain.
    void listenToBandGains() {
        openEditor();
        drain();
        mGainHandle = mEditor.client->listenParam(CString("plugin.modMain.modDelmaro.eq-params.gain"), &mGainListener);
        drain();
        mGain = mEffect->getCollector()->findParam(CString("plugin.modMain.modDelmaro.eq-params.gain"));
        ASSERT_NE(mGain, nullptr);
        mGain1 = ParamID(mEffect->findExtParamIndex(mGain, 0, 0));
    }
    // A knob drag on band 1's gain: one undo record, the values (dB) in turn, then the record is
    // submitted and the replies are drained.
    void gainGesture(const char* name, const std::vector<double>& values) {
        const std::int32_t undo = mEditor.client->createUndoData(CString(name), false, 0);
        // The change's format as the editor knows it (no audio-side lock held while it sends).
        CAudioParamChange change;
        {
            CAudioParamLock lock(mGain);
            change = CAudioParamChange::make(0, 0, 1, false, nullptr, mGain->getCurrent(), nullptr, nullptr);
        }
        for (const double& dB : values) {
            change.values = &dB;
            mEditor.client->changeParam(mGainHandle, change, undo);
        }
        mEditor.client->submitUndoData(undo, CString());
        drain();
    }

    // The editor's timer tick: the replies waiting on the audio side are fetched and run on the
    // client (the editor's bridge would run them from the connector's event).
    void drain() {
        ASSERT_EQ(takeMessage(mEditor.connector->pollBaseData()), "");
        ASSERT_EQ(takeMessage(mEditor.connector->onProcessBaseData()), "");
    }

    // The undo history as the editor last received it: its entries, then "@" and the position.
    std::vector<std::string> history() {
        drain();
        std::vector<std::string> out;
        for (int i = 0; i < mEditor.client->undoHistoryNames().count(); ++i)
            out.push_back(mEditor.client->undoHistoryNames()[i].narrowed().chars8());
        out.push_back("@" + std::to_string(mEditor.client->undoHistoryPosition()));
        return out;
    }

    // Elements 0..n-1 of group 0 of a float parameter of the instance, rounded.
    std::vector<int> floats(const char* name, int n) {
        CAudioParam* p = mEffect->getCollector()->findParam(CString(name));
        std::vector<int> v;
        CAudioParamLock lock(p);
        const CAudioParamStorage& s = p->getCurrent();
        for (int i = 0; i < n; ++i)
            v.push_back(int(std::lround(i < s.getElementCount(0) ? s.getValue(0, i, 0) : s.getDefault(i, 0))));
        return v;
    }
    std::string groupName0() {
        CAudioParam* p = mEffect->getCollector()->findParam(CString("plugin.modMain.io-params.group-names"));
        CAudioParamLock lock(p);
        return std::string(p->getString(0, 0).narrowed().chars8());
    }

    CLogCapture log;
    CTestHostHandler mHost;
    CAudioWrapperVST3* mEffect = nullptr;
    CObject* mAudioRoot = nullptr;   // the location the editor's root points at
    CEditorProtocolEnd mEditor;
    CRecordingVizProcessor mViz;
    CNullParamListener mGainListener;
    std::int32_t mGainHandle = 0;
    CAudioParam* mGain = nullptr;
    ParamID mGain1 = 0;
};

// A host may keep the buses the plug-in offers and never set an arrangement: the instance names
// the channels and the group of its default stereo buses as a stereo arrangement would, and the
// editor sees their two channels, at once and through a processing set-up.
TEST_F(CAudioWrapperVST3Editor, AHostThatKeepsTheDefaultBusesSeesTheirNames) {
    TearDown();
    mEffect = static_cast<CAudioWrapperVST3*>(static_cast<IAudioProcessor*>(CAudioWrapperVST3::createInstance(nullptr)));
    ASSERT_EQ(mEffect->initialize(nullptr), kResultOk);
    mAudioRoot = mEffect->getRoot();
    auto names = [&] {
        CAudioParam* p = mEffect->getCollector()->findParam(CString("plugin.modMain.io-params.in-channel-names"));
        CAudioParamLock lock(p);
        return std::string(p->getString(0, 0).narrowed().chars8()) + "," + p->getString(0, 1).narrowed().chars8();
    };
    EXPECT_EQ(groupName0(), "STEREO");
    EXPECT_EQ(names(), "L,R");
    openEditor();
    drain();
    EXPECT_EQ(mEditor.client->inputChannelCount(), 2);
    EXPECT_EQ(mEditor.client->outputChannelCount(), 2);
    closeEditor();
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(mEffect->setupProcessing(setup), kResultOk);
    mEffect->setProcessing(true);
    processBlock(2, 64);
    EXPECT_EQ(groupName0(), "STEREO");
    EXPECT_EQ(floats("plugin.modMain.io-params.in-routing", 8), (std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0}));
    // A state that a host restores afterwards keeps its own routing and names.
    CAudioParam* groups = mEffect->getCollector()->findParam(CString("plugin.modMain.io-params.group-names"));
    groups->setString(0, 0, CString("Drums"), nullptr, nullptr, CAudioParamContext{});
    CWriteSeqBuffer out;
    ASSERT_EQ(takeMessage(mEffect->CAudioWrapper::getState(out)), "");
    CByteBuffer state;
    out.moveTo(state);
    TearDown();
    mEffect = static_cast<CAudioWrapperVST3*>(static_cast<IAudioProcessor*>(CAudioWrapperVST3::createInstance(nullptr)));
    ASSERT_EQ(mEffect->initialize(nullptr), kResultOk);
    mAudioRoot = mEffect->getRoot();
    CMemoryReader in(state.data(), state.size());
    ASSERT_EQ(takeMessage(mEffect->CAudioWrapper::setState(in)), "");
    EXPECT_EQ(groupName0(), "Drums");
}

// The grouping parameter puts the channels into the graph's channel groups: with the right channel
// moved to group 2, group 2's output gain acts on that channel alone, the equaliser still passes
// both, and the analyser runs once per group, so the editor receives group 2's spectrum of it.
// Back in group 1, the right channel takes group 1's gain again.
TEST_F(CAudioWrapperVST3Editor, TheGroupingParameterSplitsTheGraphsChannelGroups) {
    openEditor();
    drain();
    const std::int32_t handle = mEditor.client->listenViz(-1, CString("plugin.modMain.modSpectrum"));
    // Group 2's output gain at -6 dB (a factor of 0.501), as its converter reads the text.
    CAudioParam* gain = mEffect->getCollector()->findParam(CString("plugin.modMain.modOutGain.gain"));
    ASSERT_NE(gain, nullptr);
    {
        CAudioParamLock lock(gain);
        const CAudioParamInfo& info = *gain->getInfo();
        bool ok = false;
        const double value = info.getConverter(0)->parseText(info, 0, CString("-6"), &ok);
        ASSERT_TRUE(ok);
        CAudioParamChange change = CAudioParamChange::make(1, 0, 1, false, nullptr, gain->getCurrent(), &value, nullptr);
        gain->applyChange(change, &lock, CAudioParamContext{});
    }
    auto setGrouping = [&](double right) {
        CAudioParam* grouping = mEffect->getCollector()->findParam(CString("plugin.modMain.io-params.grouping"));
        CAudioParamLock lock(grouping);
        std::vector<double> values(8);
        for (int i = 0; i < 8; ++i)
            values[std::size_t(i)] = grouping->getCurrent().getValueOr(0, i, 0.0);
        values[1] = right;
        grouping->applyChange(CAudioParamChange::make(0, 0, 8, true, nullptr, grouping->getCurrent(), values.data(), nullptr),
                              &lock, CAudioParamContext{});
    };
    // The output over the input of each channel, in the steady part of a run of noise blocks.
    std::uint32_t seed = 7;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(double(seed >> 8) / double(1u << 24) - 0.5);
    };
    auto ratios = [&] {
        std::pair<std::vector<std::vector<float>>, std::vector<std::vector<float>>> io;
        double in[2] = {0.0, 0.0}, out[2] = {0.0, 0.0};
        for (int block = 0; block < 40; ++block) {
            processBlock(2, 512, nullptr, noise, &io);
            if (block % 4 == 0) {
                mEditor.client->requestVizData(30.0);
                drain();
                // The plans the new group's analysers stand in line for are made now, on this
                // thread, rather than whenever the preparer's thread gets a processor.
                CAnalysisPreparer::prepareNow();
            }
            if (block == 19)
                mViz.frameChannels.clear();   // what the analysers sent before the change settled
            if (block < 20)
                continue;   // past the gain's crossfade and the analyser's first frames
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i) {
                    in[c] += std::fabs(double(io.first[std::size_t(c)][std::size_t(i)]));
                    out[c] += std::fabs(double(io.second[std::size_t(c)][std::size_t(i)]));
                }
        }
        return std::pair{out[0] / in[0], out[1] / in[1]};
    };
    setGrouping(1.0);
    const auto [left, right] = ratios();
    EXPECT_NEAR(left, 1.0, 1e-3);
    EXPECT_NEAR(right, std::pow(10.0, -6.0 / 20.0), 1e-3);
    const std::set<std::pair<int, int>>& analysed = mViz.frameChannels["plugin.modMain.modSpectrum"];
    EXPECT_TRUE(analysed.count({0, 0}) == 1 && analysed.count({1, 1}) == 1 && analysed.count({0, 1}) == 0)
        << testing::PrintToString(analysed);

    setGrouping(0.0);
    const auto [left2, right2] = ratios();
    EXPECT_NEAR(left2, 1.0, 1e-3);
    EXPECT_NEAR(right2, 1.0, 1e-3);
    EXPECT_EQ(mViz.frameChannels["plugin.modMain.modSpectrum"], (std::set<std::pair<int, int>>{{0, 0}, {0, 1}}));
    mEditor.client->unlistenViz(handle);
}

// The host's input labels change on the main thread (four channels where there were two): the
// wrapper rebuilds its automatic routing under its own lock, and the grouping it writes reaches the
// graph's channel groups from the next block on. That block runs on the audio thread and takes no
// lock the main thread holds meanwhile: here the main thread stays inside the rebuild (in a
// listener of the grouping) until the block is done.
TEST_F(CAudioWrapperVST3Editor, ConcurrentGroupingChangeKeepsTheAudioThreadOffTheWrappersLock) {
    CAudioParam* grouping = mEffect->getCollector()->findParam(CString("plugin.modMain.io-params.grouping"));
    ASSERT_NE(grouping, nullptr);
    struct CParking final : CAudioParamListener {
        ~CParking() override { detach(); }
        void onParamChange(const CAudioParamUpdateInfo&) override {
            std::unique_lock<std::mutex> lock(mutex);
            heard = parked = true;
            changed.notify_all();
            // The bound serves the failure only: a block that waits for this thread's locks ends
            // after it.
            blockDone = changed.wait_for(lock, std::chrono::seconds(20), [this] { return done; });
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool heard = false, parked = false, done = false, blockDone = false;
    } parking;
    grouping->addListener(&parking);
    std::thread audio([&] {
        {
            std::unique_lock<std::mutex> lock(parking.mutex);
            parking.changed.wait(lock, [&] { return parking.parked; });
        }
        processBlock(2, 64);
        std::lock_guard<std::mutex> lock(parking.mutex);
        parking.done = true;
        parking.changed.notify_all();
    });
    CStringList labels;
    for (const char* label : {"L", "R", "C", "LFE"})
        labels.add(CString(label));
    mEffect->setChannelLabelsAndRoute(labels, CStringList());
    {
        std::lock_guard<std::mutex> lock(parking.mutex);
        parking.parked = true;   // lets the block run should the grouping not have changed
        parking.changed.notify_all();
    }
    audio.join();
    grouping->removeListener(&parking);
    ASSERT_TRUE(parking.heard) << "the rebuild wrote no grouping";
    EXPECT_TRUE(parking.blockDone) << "the audio thread's block waited for the main thread's routing rebuild";
    CAudioParamLock lock(grouping);
    EXPECT_EQ(grouping->getCurrent().getValueOr(0, 3, -1.0), 0.0);   // channel 4 routed: group 1
}

// The product has no side chain and offers no second input bus. A host that passes one anyway, its
// silence flags changing from block to block, changes neither the channel counts nor the output.
TEST_F(CAudioWrapperVST3Editor, InputsPassedBesideTheMainBusAreNotASidechain) {
    ASSERT_FALSE(mEffect->usesSidechain());
    EXPECT_EQ(mEffect->getBusCount(kAudio, kInput), 1);
    constexpr int kFrames = 64;
    std::vector<std::vector<float>> in(2, std::vector<float>(kFrames, 0.25f)), side(2, std::vector<float>(kFrames, 0.5f));
    std::vector<std::vector<float>> out(2, std::vector<float>(kFrames, 0.0f));
    float* inPtrs[2] = {in[0].data(), in[1].data()};
    float* sidePtrs[2] = {side[0].data(), side[1].data()};
    float* outPtrs[2] = {out[0].data(), out[1].data()};
    AudioBusBuffers inputs[2]{}, output{};
    inputs[0].numChannels = 2;
    inputs[0].channelBuffers32 = inPtrs;
    inputs[1].numChannels = 2;
    inputs[1].channelBuffers32 = sidePtrs;
    output.numChannels = 2;
    output.channelBuffers32 = outPtrs;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = kFrames;
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = inputs;
    data.outputs = &output;
    for (int block = 0; block < 8; ++block) {
        inputs[1].silenceFlags = block % 2 == 0 ? 0 : 3;
        ASSERT_EQ(mEffect->process(data), kResultOk);
        EXPECT_EQ(mEffect->getSidechainChannelCount(), 0) << block;
        // The flat default curve passes the main input through.
        EXPECT_NEAR(out[0][kFrames - 1], 0.25f, 1e-4f) << block;
    }
}

TEST_F(CAudioWrapperVST3Editor, EditorSeesTheHostsChannelsAndRateAndFollowsTheirChanges) {
    openEditor();
    drain();
    EXPECT_EQ(mEditor.client->internalChannelCount(), 8);
    EXPECT_EQ(mEditor.client->groupCount(), 8);
    EXPECT_EQ(mEditor.client->inputChannelCount(), 2);
    EXPECT_EQ(mEditor.client->outputChannelCount(), 2);
    EXPECT_EQ(mEditor.client->sidechainChannelCount(), 0);
    EXPECT_EQ(mEditor.client->sampleRate(), 48000.0);

    // The host moves to 5.1 at 96 kHz while the editor is open: both are pushed to it.
    ASSERT_TRUE(hostSetUp(SpeakerArr::k51, 96000.0));
    drain();
    EXPECT_EQ(mEditor.client->inputChannelCount(), 6);
    EXPECT_EQ(mEditor.client->outputChannelCount(), 6);
    EXPECT_EQ(mEditor.client->sampleRate(), 96000.0);

    // Back to mono; the rate alone changes next.
    ASSERT_TRUE(hostSetUp(SpeakerArr::kMono, 96000.0));
    drain();
    EXPECT_EQ(mEditor.client->inputChannelCount(), 1);
    EXPECT_EQ(mEditor.client->outputChannelCount(), 1);
    ProcessSetup setup{kRealtime, kSample32, 512, 44100.0};
    mEffect->setProcessing(false);
    ASSERT_EQ(mEffect->setupProcessing(setup), kResultOk);
    drain();
    EXPECT_EQ(mEditor.client->sampleRate(), 44100.0);
}

TEST_F(CAudioWrapperVST3Editor, VisualisationStartsAndClearsWithProcessing) {
    openEditor();
    drain();
    mViz.events.clear();
    // The product keeps its visualisation active: a stop clears the editors' displays instead of
    // stopping them, and a start needs no clearing.
    mEffect->setProcessing(false);
    drain();
    EXPECT_EQ(mViz.events, (std::vector<std::string>{"clear"}));
    mEffect->setProcessing(true);
    drain();
    EXPECT_EQ(mViz.events, (std::vector<std::string>{"clear", "start"}));
    // Repeating the state the processing is in sends nothing.
    mEffect->setProcessing(true);
    drain();
    EXPECT_EQ(mViz.events, (std::vector<std::string>{"clear", "start"}));
}

// The analyser runs while an editor display listens to it: the request reaches the audio side
// with the next host block, and so does its withdrawal.
TEST_F(CAudioWrapperVST3Editor, AnalyserRunsWhileTheEditorListensToIt) {
    openEditor();
    drain();
    auto enabled = [&] {
        CAudioParam* p = mEffect->getCollector()->findParam(CString("plugin.modMain.modSpectrum-enable"));
        if (p == nullptr)
            return -1.0;
        CAudioParamLock lock(p);
        return p->getCurrent().getElementCount(0) > 0 ? p->getCurrent().getValue(0, 0, 0) : -1.0;
    };
    const std::int32_t handle = mEditor.client->listenViz(-1, CString("plugin.modMain.modSpectrum"));
    processBlock(2, 64);
    EXPECT_EQ(enabled(), 1.0);
    mEditor.client->unlistenViz(handle);
    processBlock(2, 64);
    EXPECT_EQ(enabled(), 0.0);
}

// Spectrum frames the analyser computes in the host's process calls (noise in 32-bit blocks)
// reach the editor that listens to the spectrum, each stamped no later than the audio clock of the
// reply that carries it, so that a display shows it at once; whatever order of set-up calls the
// host makes, whether the blocks vary in length or start with silence, and whether the process
// calls come from another thread than the editor's.
TEST_F(CAudioWrapperVST3Editor, SpectrumFramesOfHostBlocksReachTheListeningEditor) {
    struct CCase {
        const char* what;
        std::function<void(CAudioWrapperVST3*)> setUp;   // after the fixture's set-up
        std::vector<int> blockLengths;                   // cycled
        int silentBlocks;
        bool otherThread;
        int channels = 2;
    };
    const auto rate = [](double r) {
        return [r](CAudioWrapperVST3* e) {
            e->setProcessing(false);
            ProcessSetup setup{kRealtime, kSample32, 512, r};
            e->setupProcessing(setup);
            e->setProcessing(true);
        };
    };
    const std::vector<CCase> cases = {
        {"plain", {}, {512}, 0, false},
        {"setProcessing never called again", [](CAudioWrapperVST3* e) {
             e->setProcessing(false);
             ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
             e->setupProcessing(setup);
             e->setActive(true);
         }, {512}, 0, false},
        {"setProcessing before setActive", [](CAudioWrapperVST3* e) {
             e->setActive(false);
             e->setProcessing(true);
             e->setActive(true);
         }, {512}, 0, false},
        {"44.1 kHz then 48 kHz after activation", [&](CAudioWrapperVST3* e) {
             rate(44100.0)(e);
             e->setActive(true);
             rate(48000.0)(e);
         }, {512}, 0, false},
        {"varying block lengths", {}, {512, 17, 300, 1024, 1, 480}, 0, false},
        {"silence first", {}, {512}, 200, false},
        {"process on another thread", {}, {512}, 0, true},
        {"a mono track", [&](CAudioWrapperVST3*) { ASSERT_TRUE(hostSetUp(SpeakerArr::kMono, 48000.0)); },
         {512}, 0, false, 1},
    };
    const char* const name = "plugin.modMain.modSpectrum";
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh instance and editor for each case.
        TearDown();
        mViz.events.clear();
        mViz.messageTimes.clear();
        mViz.frameTimes.clear();
        SetUp();
        if (c.setUp)
            c.setUp(mEffect);
        openEditor();
        drain();
        mEditor.client->listenViz(-1, CString(name));
        std::uint32_t seed = 1;
        const std::function<float()> noise = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(std::int32_t(seed)) * (0.3f / 2147483648.0f);
        };
        std::size_t next = 0;
        const auto blocks = [&](int n, bool silent) {
            for (int b = 0; b < n; ++b) {
                processBlock(c.channels, c.blockLengths[next], nullptr, silent ? std::function<float()>() : noise);
                next = (next + 1) % c.blockLengths.size();
            }
        };
        // The analysers start once the preparer has made what they stand in line for: made on this
        // thread after every reply, rather than whenever the preparer's thread gets a processor.
        const auto fetch = [&] {
            mEditor.client->requestVizData(30.0);
            drain();
            CAnalysisPreparer::prepareNow();
        };
        for (int done = 0; done < c.silentBlocks; done += 4) {
            blocks(4, true);
            fetch();
        }
        // About a second and a half of audio; the editor's timer asks for frames every 4 blocks.
        for (int tick = 0; tick < 36; ++tick) {
            if (c.otherThread) {
                std::thread audio([&] { blocks(4, false); });
                audio.join();
            } else {
                blocks(4, false);
            }
            fetch();
        }
        ASSERT_FALSE(mViz.messageTimes.empty());
        const std::vector<double>& times = mViz.frameTimes[name];
        ASSERT_GE(times.size(), 10u) << "spectrum frames seen by the editor";
        EXPECT_LE(times.back(), mViz.messageTimes.back());
    }
}

TEST_F(CAudioWrapperVST3Editor, EditorGestureOnABandGainReachesTheHostAsOneEdit) {
    listenToBandGains();
    const ParamID gain1 = mGain1;
    ASSERT_EQ(gain1, 5u);   // Bypass, EQRange, Type 1, Freq 1, BW 1, Gain 1
    mHost.calls.clear();
    mHost.threads.clear();

    gainGesture("Gain 1", {1.5, 3.0, 4.5});
    EXPECT_EQ(mHost.callsOf(gain1),
              (std::vector<std::string>{"begin 5", "perform 5", "perform 5", "perform 5", "end 5"}));
    EXPECT_EQ(mHost.callsOf(gain1).size(), mHost.calls.size());   // no other parameter was touched
    for (const std::thread::id& id : mHost.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(floats("plugin.modMain.modDelmaro.eq-params.gain", 1), (std::vector<int>{5}));   // 4.5 dB
}

// A state saved in one arrangement and loaded in another, and a factory preset: the registry asks
// the wrapper to rebuild the automatic routing for the channels the host has now.
TEST_F(CAudioWrapperVST3Editor, RoutingFollowsLoadedStatesAndPresetsInEveryArrangement) {
    struct Case {
        const char* name;
        SpeakerArrangement saved, loaded;
        std::vector<int> routing;
        std::string group0;
    };
    const std::vector<Case> cases = {
        {"5.1 state in mono", SpeakerArr::k51, SpeakerArr::kMono, {1, 0, 0, 0, 0, 0, 0, 0}, "MONO"},
        {"5.1 state in stereo", SpeakerArr::k51, SpeakerArr::kStereo, {1, 2, 0, 0, 0, 0, 0, 0}, "STEREO"},
        {"stereo state in 5.1", SpeakerArr::kStereo, SpeakerArr::k51, {1, 2, 3, 4, 5, 6, 0, 0}, "MULTI"},
        {"mono state in 5.1", SpeakerArr::kMono, SpeakerArr::k51, {1, 2, 3, 4, 5, 6, 0, 0}, "MULTI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(hostSetUp(c.saved, 48000.0));
        CWriteSeqBuffer out;
        ASSERT_EQ(takeMessage(mEffect->CAudioWrapper::getState(out)), "");
        CByteBuffer state;
        out.moveTo(state);
        ASSERT_TRUE(hostSetUp(c.loaded, 48000.0));
        // The state carries the routing of the other arrangement; loading it must not keep that.
        CMemoryReader in(state.data(), state.size());
        ASSERT_EQ(takeMessage(mEffect->CAudioWrapper::setState(in)), "");
        EXPECT_EQ(floats("plugin.modMain.io-params.in-routing", 8), c.routing);
        EXPECT_EQ(floats("plugin.modMain.io-params.out-routing", 8), c.routing);
        EXPECT_EQ(groupName0(), c.group0);

        // The same through the state record of a preset, and through a factory preset.
        ASSERT_TRUE(hostSetUp(c.saved, 48000.0));
        CByteBuffer record;
        ASSERT_EQ(takeMessage(mEffect->saveStateRecord(record, false, false)), "");
        ASSERT_TRUE(hostSetUp(c.loaded, 48000.0));
        ASSERT_EQ(takeMessage(mEffect->loadStateRecord(record.data(), record.size(), false, false)), "");
        EXPECT_EQ(floats("plugin.modMain.io-params.in-routing", 8), c.routing);
        mEffect->getRegistry()->activateFactoryPreset(1);
        EXPECT_EQ(floats("plugin.modMain.io-params.in-routing", 8), c.routing);
        EXPECT_EQ(groupName0(), c.group0);
    }
}

// What the host does is no user edit: restoring a state through the component and then through
// the controller (as Ardour restores a session), automation from the controller and within the
// process call, and program changes add no step to the undo history the editor shows. A restore
// replaces the whole state the steps were made on, so it leaves an empty history (as a bank load
// does); a program change shows the other program's own history. A user edit afterwards is
// exactly one step.
TEST_F(CAudioWrapperVST3Editor, HostRestoresProgramChangesAndAutomationAddNoUndoSteps) {
    listenToBandGains();
    const ParamID gain1 = mGain1;
    ProgramListInfo programs{};
    ASSERT_EQ(mEffect->getProgramListInfo(0, programs), kResultOk);
    ASSERT_GE(programs.programCount, 2);
    const double program1 = 1.0 / (programs.programCount - 1);

    auto userEdit = [&](const char* name, double dB) { gainGesture(name, {dB}); };
    auto hostValue = [&](const char* text) {
        String128 s{};
        UString(s, 128).fromAscii(text);
        ParamValue v = -1.0;
        EXPECT_EQ(mEffect->getParamValueByString(gain1, s, v), kResultOk);
        return v;
    };

    userEdit("Edit A", 3.0);
    ASSERT_EQ(history(), (std::vector<std::string>{"Undo history start", "Edit A", "@1"}));
    IPtr<MemoryStream> saved = owned(new MemoryStream());
    ASSERT_EQ(static_cast<IComponent*>(mEffect)->getState(saved), kResultOk);
    const ParamValue savedGain = mEffect->getParamNormalized(gain1);
    auto restore = [&](bool throughController) {
        saved->seek(0, IBStream::kIBSeekSet, nullptr);
        const tresult result = throughController ? static_cast<IEditController*>(mEffect)->setState(saved)
                                                 : static_cast<IComponent*>(mEffect)->setState(saved);
        ASSERT_EQ(result, kResultOk);
        EXPECT_DOUBLE_EQ(mEffect->getParamNormalized(gain1), savedGain);
    };

    struct Step {
        const char* what;
        std::function<void()> action;
        std::vector<std::string> history;
    };
    const std::vector<Step> steps = {
        {"automation from the controller", [&] { ASSERT_EQ(mEffect->setParamNormalized(gain1, hostValue("6")), kResultTrue); },
         {"Undo history start", "Edit A", "@1"}},
        {"automation within a process call",
         [&] {
             COnePointChanges changes(gain1, 10, hostValue("-3"));
             processBlock(2, 64, &changes);
             EXPECT_NEAR(mEffect->getParamNormalized(gain1), hostValue("-3"), 1e-9);
         },
         {"Undo history start", "Edit A", "@1"}},
        {"program change to program 1", [&] { mEffect->setParamNormalized(CAudioWrapperVST3::kProgramListId, program1); },
         {"Undo history start", "@0"}},
        {"program change back to program 0", [&] { mEffect->setParamNormalized(CAudioWrapperVST3::kProgramListId, 0.0); },
         {"Undo history start", "Edit A", "@1"}},
        {"restore through the component and the controller",
         [&] {
             restore(false);
             restore(true);
         },
         {"Undo history start", "@0"}},
        {"user edit after the restore", [&] { userEdit("Edit B", -2.0); }, {"Undo history start", "Edit B", "@1"}},
        {"restore through the component alone", [&] { restore(false); }, {"Undo history start", "@0"}},
        {"user edit after the second restore", [&] { userEdit("Edit C", 1.0); },
         {"Undo history start", "Edit C", "@1"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.action();
        EXPECT_EQ(history(), step.history);
    }
}

// An edit made after a host automation point wins over it. Band 1 is a peak at 1 kHz with 0 dB; a
// block automates its gain to +30 dB (on the audio side at once, waiting for the model side), and
// before any other call a step brings 0 dB back: a state loaded on a thread of the host's own or
// on the main one, a preset, the A/B switch or an undo from the editor. Then the host reads 0 dB,
// the next blocks play 0 dB at 1 kHz, and the next state holds 0 dB.
TEST_F(CAudioWrapperVST3Editor, AnEditAfterAnAutomationPointWinsOnEverySide) {
    listenToBandGains();
    std::int32_t master = 0;
    CNullRegistryListener registryListener;
    mEditor.client->listenRegistry(CString("plugin.param-registry"), &registryListener, master);
    drain();
    const char* eq = "plugin.modMain.modDelmaro.eq-params.";
    const std::pair<const char*, const char*> band1[] = {{"mode", "Peaking"}, {"freq", "1k"}, {"bw", "1"}, {"gain", "0"}};
    for (const auto& [name, text] : band1)
        ASSERT_TRUE(test::CProductInstance::setText(*mEffect->getCollector(), (std::string(eq) + name).c_str(), 0, text))
            << name;
    processBlock(2, 64);
    const ParamValue zeroDb = mEffect->getParamNormalized(mGain1);
    IPtr<MemoryStream> zeroState = owned(new MemoryStream());
    ASSERT_EQ(static_cast<IComponent*>(mEffect)->getState(zeroState), kResultOk);
    CAudioPreset zeroPreset;
    mEffect->getRegistry()->storePreset(zeroPreset, -1);
    const auto loadZeroState = [&] {
        zeroState->seek(0, IBStream::kIBSeekSet, nullptr);
        ASSERT_EQ(static_cast<IComponent*>(mEffect)->setState(zeroState), kResultOk);
    };
    // The gain (dB) at 1 kHz of the last of a few blocks of a 1 kHz sine, so that the filter has
    // reached its design.
    const auto playedDb = [&] {
        int n = 0;
        const auto sine = [&n] {
            return float(0.25 * std::sin(2.0 * std::numbers::pi * double(n++ % 48) / 48.0));   // 1 kHz at 48 kHz
        };
        std::pair<std::vector<std::vector<float>>, std::vector<std::vector<float>>> inOut;
        for (int block = 0; block < 8; ++block)
            processBlock(2, 480, nullptr, sine, &inOut);
        double in = 0.0, out = 0.0;
        for (std::size_t i = 0; i < 480; ++i) {
            in += double(inOut.first[0][i]) * inOut.first[0][i];
            out += double(inOut.second[0][i]) * inOut.second[0][i];
        }
        return 10.0 * std::log10(out / in);
    };
    ASSERT_NEAR(playedDb(), 0.0, 0.5);

    struct Step {
        const char* what;
        std::function<void()> prepare, action;
    };
    const std::vector<Step> steps = {
        {"a state loaded on another thread", {}, [&] { std::thread(loadZeroState).join(); }},
        {"a state loaded on the main thread", {}, loadZeroState},
        {"a preset from the editor", {}, [&] { EXPECT_TRUE(mEditor.client->activatePreset(master, zeroPreset, -1)); }},
        {"the A/B switch from the editor", [&] { mEditor.client->updateShadowPreset(master); },
         [&] { mEditor.client->exchangeShadowPreset(master); }},
        {"an undo from the editor", [&] { gainGesture("Edit", {6.0}); }, [&] { mEditor.client->setUndoHistoryPos(0); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        loadZeroState();
        if (step.prepare)
            step.prepare();
        COnePointChanges automation(mGain1, 10, 1.0);   // +30 dB
        processBlock(2, 64, &automation);
        step.action();
        drain();
        EXPECT_DOUBLE_EQ(mEffect->getParamNormalized(mGain1), zeroDb);
        EXPECT_NEAR(playedDb(), 0.0, 0.5);
        IPtr<MemoryStream> next = owned(new MemoryStream());
        ASSERT_EQ(static_cast<IComponent*>(mEffect)->getState(next), kResultOk);
        ASSERT_EQ(mEffect->setParamNormalized(mGain1, 0.75), kResultTrue);
        next->seek(0, IBStream::kIBSeekSet, nullptr);
        ASSERT_EQ(static_cast<IComponent*>(mEffect)->setState(next), kResultOk);
        EXPECT_DOUBLE_EQ(mEffect->getParamNormalized(mGain1), zeroDb);
    }
}

// The editor's program actions keep the host's program list truthful: a factory preset chosen in
// the editor ("Factory ROM", or the quick selector's arrows) loads into the current program and
// gives it the preset's name, a program renamed in the editor takes its new name, and a program
// chosen in the editor becomes the program parameter's value. After each the host is told that the
// list changed (IUnitHandler), and the names it reads again through IUnitInfo and the program
// parameter's texts are the programs' names as the instance keeps them.
TEST_F(CAudioWrapperVST3Editor, EditorProgramActionsKeepTheHostsProgramListTruthful) {
    openEditor();
    drain();
    CNullRegistryListener listener;
    std::int32_t registry = 0;
    mEditor.client->listenRegistry(CString("plugin.param-registry"), &listener, registry);
    drain();
    const auto visible = [](const CString& stored) {
        const std::string text = stored.narrowed().chars8();
        return text.substr(text.find(':') + 1);
    };
    CStringList factory;
    int current = -1;
    mEffect->getRegistry()->getPresetNames(true, factory, current);
    int telephone = -1;
    for (int i = 0; i < factory.count(); ++i)
        if (visible(factory[i]) == "Telephone")
            telephone = i;
    ASSERT_GE(telephone, 0);
    ProgramListInfo list{};
    ASSERT_EQ(mEffect->getProgramListInfo(0, list), kResultOk);
    ASSERT_GE(list.programCount, 4);
    const auto narrow = [](const TChar* text) {
        std::string out;
        for (int i = 0; i < 128 && text[i] != 0; ++i)
            out.push_back(char(text[i]));
        return out;
    };
    // What the host reads: each program's name through IUnitInfo and as the program parameter's text.
    const auto hostNames = [&] {
        std::vector<std::string> names;
        for (int32 i = 0; i < list.programCount; ++i) {
            String128 name{}, text{};
            EXPECT_EQ(mEffect->getProgramName(CAudioWrapperVST3::kProgramListId, i, name), kResultOk);
            EXPECT_EQ(mEffect->getParamStringByValue(CAudioWrapperVST3::kProgramListId, double(i) / (list.programCount - 1),
                                                     text),
                      kResultOk);
            EXPECT_EQ(narrow(text), narrow(name)) << "program " << i;
            names.push_back(narrow(name));
        }
        return names;
    };
    const std::vector<std::string> before = hostNames();
    ASSERT_EQ(before[0], "Default");

    struct Step {
        const char* what;
        std::function<void()> action;
        int program;                    // the current program afterwards
        int renamed;                    // the program whose name changed
        std::string name;               // its new name
    };
    const std::vector<Step> steps = {
        {"factory preset Telephone", [&] { mEditor.client->activateFactoryPreset(registry, telephone); }, 0, 0, "Telephone"},
        {"rename of another program", [&] { mEditor.client->renamePreset(registry, 2, CString("My Mix")); }, 0, 2, "My Mix"},
        {"program 3 chosen", [&] { mEditor.client->setCurrentProgram(registry, 3); }, 3, -1, ""},
        {"rename of the current program", [&] { mEditor.client->renamePreset(registry, 3, CString("Live")); }, 3, 3, "Live"},
    };
    std::vector<std::string> expected = before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        mHost.calls.clear();
        step.action();
        drain();
        if (step.renamed >= 0)
            expected[std::size_t(step.renamed)] = step.name;
        EXPECT_EQ(hostNames(), expected);
        // The instance's own names, which the host's must be.
        CStringList programs;
        mEffect->getRegistry()->getPresetNames(false, programs, current);
        ASSERT_EQ(programs.count(), list.programCount);
        for (int i = 0; i < programs.count(); ++i)
            EXPECT_EQ(visible(programs[i]), expected[std::size_t(i)]) << "program " << i;
        EXPECT_EQ(current, step.program);
        ASSERT_FALSE(mHost.calls.empty());
        EXPECT_EQ(mHost.calls.back(), "programs 999 -1");
        EXPECT_DOUBLE_EQ(mEffect->getParamNormalized(CAudioWrapperVST3::kProgramListId),
                         double(step.program) / (list.programCount - 1));
        for (const std::thread::id& thread : mHost.threads)
            EXPECT_EQ(thread, std::this_thread::get_id());
        mHost.threads.clear();
    }
}

// The colour scheme: its name and palette item, as the instance's two colour parameters hold them
// or as the local application data stores them for every instance.
struct CColourScheme {
    std::string name;
    std::vector<std::uint8_t> palette;
    bool operator==(const CColourScheme&) const = default;
};

void PrintTo(const CColourScheme& scheme, std::ostream* os) {
    *os << "\"" << scheme.name << "\" with a palette item of " << scheme.palette.size() << " bytes";
}

// The colour scheme tests keep the application data of each test in a folder of their own: what
// one test stores is the scheme the next one's instance would start from.
class CAudioWrapperVST3ColourScheme : public CAudioWrapperVST3Editor {
protected:
    void SetUp() override {
        mSuiteSettings = CSystem::getUserPreferencesFolder();
        CSystem::setUserPreferencesFolderForTest(CString(mSettings.path().c_str()));
        test::AppDataFolder::resetScopes();
        CAudioWrapperVST3Editor::SetUp();
    }
    void TearDown() override {
        CAudioWrapperVST3Editor::TearDown();
        CSystem::setUserPreferencesFolderForTest(mSuiteSettings);
        test::AppDataFolder::resetScopes();
    }

    CColourScheme liveScheme() {
        CAudioParam* name = mEffect->getCollector()->findParam(CString("plugin.modMain.uicolor-params.mode-name"));
        CAudioParam* palette = mEffect->getCollector()->findParam(CString("plugin.modMain.uicolor-params.palette"));
        EXPECT_NE(name, nullptr);
        EXPECT_NE(palette, nullptr);
        if (name == nullptr || palette == nullptr)
            return {};
        CColourScheme scheme;
        {
            CAudioParamLock lock(name);
            scheme.name = name->getString(0, 0).narrowed().chars8();
        }
        CAudioParamLock lock(palette);
        const CAudioParamStorage& s = palette->getCurrent();
        if (s.getElementCount(0) > 0) {
            const CByteBuffer& item = s.getData().getRaw(int(s.getValue(0, 0, 0)));
            scheme.palette.assign(item.data(), item.data() + item.size());
        }
        return scheme;
    }
    static CColourScheme storedScheme() {
        CColourScheme scheme;
        scheme.name = readAppDataString(&CAppData::localScope(), CString("uicolor-name"), CString()).narrowed().chars8();
        CByteBuffer item;
        CAppData::localScope().read(CString("uicolor-palette"), item, kTagAppData, true);
        scheme.palette.assign(item.data(), item.data() + item.size());
        return scheme;
    }

    // The shipped colour schemes (the colour registry's presets, named "TLUS:<scheme>").
    void loadShippedSchemes() {
        CArray<CAudioPresetBank*> banks;
        bool found = false;
        ASSERT_EQ(takeMessage(readPresetStore(CAppData::globalScope(), CString("uicolor-presets"), true, banks, found)),
                  "");
        ASSERT_TRUE(found);
        ASSERT_GE(banks.count(), 1);
        mSchemes.copyPresets(*banks[0]);
        deletePresetBanks(banks);
    }
    const CAudioPreset& shippedScheme(const char* name) {
        const std::string wanted = std::string("TLUS:") + name;
        for (int i = 0; i < mSchemes.getCount(); ++i)
            if (wanted == mSchemes.getPreset(i)->getName().narrowed().chars8())
                return *mSchemes.getPreset(i);
        ADD_FAILURE() << "no shipped scheme " << name;
        return mNoScheme;
    }

    // Listens to a registry as the editor's preset views do; the handle names it in requests.
    std::int32_t listenRegistry(const char* name) {
        std::int32_t handle = -1;
        mEditor.client->listenRegistry(CString(name), &mRegistryListener, handle);
        drain();
        return handle;
    }

    // The host's state, with the entries of a colour preset added under the master registry's
    // names: a state as the plug-in saved it while its programs still carried the colour scheme.
    void stateCarrying(const CAudioPreset& colours, CAudioPreset& state) {
        CWriteSeqBuffer out;
        EXPECT_EQ(takeMessage(mEffect->CAudioWrapper::getState(out)), "");
        CByteBuffer record;
        out.moveTo(record);
        CMemoryReader reader(record.data(), record.size());
        EXPECT_EQ(takeMessage(state.loadCompressed(reader)), "");
        for (const char* entry : {"mode-name", "palette"}) {
            const CByteBuffer* bytes = colours.findEntry(CString(entry));
            EXPECT_NE(bytes, nullptr) << entry;
            if (bytes != nullptr)
                state.setEntry(CString("uicolor-params.") + CString(entry), *bytes);
        }
    }

    test::TempFolder mSettings;
    CString mSuiteSettings;
    CAudioPresetBank mSchemes;
    CAudioPreset mNoScheme;
    CNullRegistryListener mRegistryListener;
};

// A colour preset chosen in the editor sets the scheme and stores it for every instance; nothing
// that the host or the programs do replaces it afterwards: a program change, a factory preset, a
// master preset or a host state that still carries another scheme, the A/B switch and the master
// reset leave the scheme and what is stored as they were.
TEST_F(CAudioWrapperVST3ColourScheme, OnlyAColourPresetChangesTheScheme) {
    openEditor();
    drain();
    loadShippedSchemes();
    const std::int32_t colours = listenRegistry("plugin.param-registry-uicolor");
    const std::int32_t master = listenRegistry("plugin.param-registry");
    auto choose = [&](const char* scheme) {
        EXPECT_TRUE(mEditor.client->activatePreset(colours, shippedScheme(scheme), -1));
        drain();
        const CColourScheme chosen = liveScheme();
        EXPECT_EQ(chosen.name, scheme);
        EXPECT_GT(chosen.palette.size(), 8u) << scheme;
        EXPECT_EQ(storedScheme(), chosen) << scheme;
        return chosen;
    };
    const CColourScheme midnight = choose("Midnight"), highContrast = choose("High contrast");
    EXPECT_NE(midnight.palette, highContrast.palette);

    ProgramListInfo programs{};
    ASSERT_EQ(mEffect->getProgramListInfo(0, programs), kResultOk);
    ASSERT_GE(programs.programCount, 4);
    CAudioPreset carrying;
    stateCarrying(shippedScheme("High contrast"), carrying);
    CWriteSeqBuffer hostState;
    ASSERT_EQ(takeMessage(carrying.saveCompressed(hostState)), "");
    CByteBuffer hostStateBytes;
    hostState.moveTo(hostStateBytes);

    // Each step starts from Midnight chosen, then the step's own preparation; the scheme after that
    // must outlast the action.
    struct Step {
        const char* what;
        std::function<void()> prepare, action;
    };
    const std::vector<Step> steps = {
        {"a program change from the host", {},
         [&] { mEffect->setParamNormalized(CAudioWrapperVST3::kProgramListId, 3.0 / (programs.programCount - 1)); }},
        {"a factory preset from the editor", {}, [&] { mEditor.client->activateFactoryPreset(master, 2); }},
        {"a master preset carrying another scheme", {},
         [&] { EXPECT_TRUE(mEditor.client->activatePreset(master, carrying, -1)); }},
        {"a host state carrying another scheme", {},
         [&] {
             IPtr<MemoryStream> stream = owned(new MemoryStream());
             stream->write(hostStateBytes.data(), hostStateBytes.size(), nullptr);
             stream->seek(0, IBStream::kIBSeekSet, nullptr);
             EXPECT_EQ(static_cast<IComponent*>(mEffect)->setState(stream), kResultOk);
         }},
        {"the A/B switch after another scheme was chosen",
         [&] {
             mEditor.client->updateShadowPreset(master);
             choose("High contrast");
         },
         [&] { mEditor.client->exchangeShadowPreset(master); }},
        {"the master reset", {}, [&] { mEditor.client->activateDefaultPreset(master); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        choose("Midnight");
        if (step.prepare)
            step.prepare();
        const CColourScheme before = liveScheme();
        step.action();
        drain();
        EXPECT_EQ(liveScheme(), before);
        EXPECT_EQ(storedScheme(), before);
    }
}

// Undo and the colour scheme: choosing a scheme (a colour preset) is an undo step like any preset,
// while an edit of the colours is none (the colour parameters are global, and only the preset's
// whole-state load records them). Undoing and redoing other steps leaves the colours; undoing the
// scheme's step brings the earlier scheme back, and redo the chosen one.
TEST_F(CAudioWrapperVST3ColourScheme, ASchemeIsAnUndoStepAndAColourEditIsNone) {
    listenToBandGains();
    loadShippedSchemes();
    const std::int32_t colours = listenRegistry("plugin.param-registry-uicolor");
    CNullParamListener paletteListener;
    const std::int32_t paletteHandle =
        mEditor.client->listenParam(CString("plugin.modMain.uicolor-params.palette"), &paletteListener);
    drain();
    const CColourScheme initial = liveScheme();   // nothing stored yet: the parameters' own start

    gainGesture("Edit A", {3.0});
    ASSERT_TRUE(mEditor.client->activatePreset(colours, shippedScheme("Midnight"), -1));
    drain();
    const CColourScheme midnight = liveScheme();
    ASSERT_EQ(midnight.name, "Midnight");
    ASSERT_NE(midnight, initial);
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Edit A", "UI color preset activate", "@2"}));

    // A colour edit as the palette sends it: the whole item (here the colours of another scheme),
    // in an undo record of its own. It marks the scheme's name as the user's own.
    const CByteBuffer* entry = shippedScheme("High contrast").findEntry(CString("palette"));
    ASSERT_NE(entry, nullptr);
    CString definition;
    CAudioParamStorage item;
    ASSERT_EQ(takeMessage(CAudioPreset::decodeEntry(*entry, definition, item)), "");
    ASSERT_EQ(item.getElementCount(0), 1);
    CByteBuffer itemBytes(item.getData().getRaw(int(item.getValue(0, 0, 0))));
    const std::vector<std::uint8_t> editedItem(itemBytes.data(), itemBytes.data() + itemBytes.size());
    ASSERT_NE(editedItem, midnight.palette);
    CAudioParamData table;
    const double id = table.addRaw(itemBytes);
    CAudioParam* palette = mEffect->getCollector()->findParam(CString("plugin.modMain.uicolor-params.palette"));
    CAudioParamChange change;
    {
        CAudioParamLock lock(palette);
        change = CAudioParamChange::make(0, 0, 1, false, nullptr, palette->getCurrent(), &id, &table);
    }
    const std::int32_t undo = mEditor.client->createUndoData(CString("Palette change"), false, -1);
    mEditor.client->changeParam(paletteHandle, change, undo);
    mEditor.client->submitUndoData(undo, CString());
    drain();
    const CColourScheme edited = liveScheme();
    EXPECT_EQ(edited, (CColourScheme{"User", editedItem}));
    EXPECT_EQ(storedScheme(), edited);
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Edit A", "UI color preset activate", "@2"}));

    gainGesture("Edit B", {-2.0});
    ASSERT_EQ(history(),
              (std::vector<std::string>{"Undo history start", "Edit A", "UI color preset activate", "Edit B", "@3"}));
    struct Move {
        int position, gain;
        const CColourScheme& scheme;
    };
    for (const Move& m : {Move{2, 3, edited}, Move{1, 3, initial}, Move{3, -2, midnight}}) {
        SCOPED_TRACE(m.position);
        mEditor.client->setUndoHistoryPos(m.position);
        drain();
        EXPECT_EQ(floats("plugin.modMain.modDelmaro.eq-params.gain", 1), (std::vector<int>{m.gain}));
        EXPECT_EQ(liveScheme(), m.scheme);
        EXPECT_EQ(storedScheme(), m.scheme);
    }
}

} // namespace
} // namespace tal
