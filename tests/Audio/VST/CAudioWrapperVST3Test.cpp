// The VST 3 binding over a small instance (tests/fixtures/descriptions/wrapper-instance.xml): the
// host parameters made from the exported parameters, their texts both ways, the program parameter
// of a single-program bank, the unit, and values that travel between the host and the instance.
#include "Audio/VST/CAudioWrapperVST3.h"

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "support/SharedAttrOverride.h"
#include "support/VstProcessData.h"
#include "support/WrapperTestApp.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tal {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::string narrow(const TChar* text) {
    std::string out;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        out.push_back(char(text[i]));
    return out;
}

class CAudioWrapperVST3Instance : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::CWrapperTestApp::start(); }
    static void TearDownTestSuite() { test::CWrapperTestApp::stop(); }
    void SetUp() override {
        FUnknown* made = CAudioWrapperVST3::createInstance(nullptr);
        ASSERT_NE(made, nullptr);
        mEffect = static_cast<CAudioWrapperVST3*>(static_cast<IAudioProcessor*>(made));
        ASSERT_EQ(mEffect->initialize(nullptr), kResultOk);
    }
    void TearDown() override {
        if (mEffect != nullptr) {
            mEffect->terminate();
            mEffect->release();
        }
    }
    std::string text(ParamID id, double normalized) {
        String128 s {};
        EXPECT_EQ(mEffect->getParamStringByValue(id, normalized, s), kResultOk);
        return narrow(s);
    }
    double value(ParamID id, const char* text) {
        String128 s {};
        UString(s, 128).fromAscii(text);
        double v = -1.0;
        EXPECT_EQ(mEffect->getParamValueByString(id, s, v), kResultOk);
        return v;
    }

    CLogCapture log;
    CAudioWrapperVST3* mEffect = nullptr;
};

TEST_F(CAudioWrapperVST3Instance, ExportedParametersBecomeHostParameters) {
    ASSERT_EQ(mEffect->getParameterCount(), 3);   // Bypass, Gain, Program
    ParameterInfo bypass {}, gain {}, program {};
    ASSERT_EQ(mEffect->getParameterInfo(0, bypass), kResultOk);
    ASSERT_EQ(mEffect->getParameterInfo(1, gain), kResultOk);
    ASSERT_EQ(mEffect->getParameterInfo(2, program), kResultOk);
    EXPECT_EQ(narrow(bypass.title), "Bypass");
    EXPECT_EQ(bypass.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass);
    EXPECT_EQ(bypass.stepCount, 1);
    EXPECT_EQ(narrow(gain.title), "Gain");
    EXPECT_EQ(gain.id, 1u);
    EXPECT_EQ(narrow(gain.units), "dB");
    EXPECT_EQ(gain.flags, ParameterInfo::kCanAutomate);
    EXPECT_EQ(gain.stepCount, 0);
    // 0 dB in a range of -12 to 12 dB.
    EXPECT_EQ(text(1, gain.defaultNormalizedValue), "0.0");
    EXPECT_EQ(program.id, 999u);
    EXPECT_EQ(program.stepCount, 0);   // one program: not stepped, never divided by zero
    EXPECT_EQ(program.flags, ParameterInfo::kIsProgramChange | ParameterInfo::kIsList);
}

// Hosts initialise the component and then the controller, which is the same object: the second
// call is refused and adds no bus and no parameter, with or without a host context; after
// terminate the instance initialises again with the same buses and parameters.
TEST_F(CAudioWrapperVST3Instance, ASecondInitializeWithoutTerminateIsRefused) {
    class CHostContext : public FUnknown {
    public:
        tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }   // not counted: a static object
        uint32 PLUGIN_API release() override { return 1; }
    };
    // Static: the instance keeps the context until its terminate in TearDown, after this body.
    static CHostContext host;
    const auto counts = [&] {
        return std::vector<int32>{mEffect->getBusCount(kAudio, kInput), mEffect->getBusCount(kAudio, kOutput),
                                  mEffect->getBusCount(kEvent, kInput), mEffect->getParameterCount()};
    };
    const std::vector<int32> initialised = counts();
    ASSERT_EQ(initialised, (std::vector<int32>{1, 1, 1, 3}));
    EXPECT_EQ(mEffect->initialize(nullptr), kResultFalse);
    EXPECT_EQ(counts(), initialised);
    ASSERT_EQ(mEffect->terminate(), kResultOk);
    EXPECT_EQ(counts(), (std::vector<int32>{0, 0, 0, 0}));
    ASSERT_EQ(mEffect->initialize(&host), kResultOk);
    EXPECT_EQ(counts(), initialised);
    for (FUnknown* context : {static_cast<FUnknown*>(&host), static_cast<FUnknown*>(nullptr)}) {
        EXPECT_EQ(mEffect->initialize(context), kResultFalse);
        EXPECT_EQ(counts(), initialised);
    }
}

TEST_F(CAudioWrapperVST3Instance, ValueTextsGoBothWays) {
    for (const char* t : {"-12.0", "-3.5", "0.0", "6.0", "12.0"}) {
        SCOPED_TRACE(t);
        const double v = value(1, t);
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
        EXPECT_EQ(text(1, v), t);
    }
    EXPECT_LT(value(1, "-6"), value(1, "3"));
    EXPECT_EQ(text(0, 1.0), "On");
    EXPECT_EQ(text(0, 0.0), "Off");
}

TEST_F(CAudioWrapperVST3Instance, HostValuesReachTheInstanceAndInstanceValuesTheHost) {
    CAudioExtParam* gain = mEffect->getExtParamList()->getParam(1);
    const double six = value(1, "6");
    ASSERT_EQ(mEffect->setParamNormalized(1, six), kResultTrue);
    EXPECT_NEAR(gain->getNormalized(), six, 1e-12);
    EXPECT_EQ(std::string(gain->getValueText().narrowed().chars8()), "6.0");
    // A change made inside the instance (the editor) is what the host reads back.
    mEffect->getCollector()->findParam(CString("plugin.modMain.gain"))->setValue(0, nullptr, nullptr, 1.0);
    EXPECT_EQ(text(1, mEffect->getParamNormalized(1)), "0.0");
}

TEST_F(CAudioWrapperVST3Instance, OneUnitWithTheProgramList) {
    UnitInfo unit {};
    ASSERT_EQ(mEffect->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(narrow(unit.name), "Root");
    EXPECT_EQ(unit.programListId, 999);
    ProgramListInfo list {};
    ASSERT_EQ(mEffect->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.programCount, 1);
    String128 name {};
    ASSERT_EQ(mEffect->getProgramName(999, 0, name), kResultOk);
    EXPECT_EQ(narrow(name), "Default");   // the registry id before ':' stays hidden
    EXPECT_EQ(mEffect->getProgramName(1, 0, name), kResultFalse);
}

// An instance set up and processing as a host runs it (stereo, 32-bit), fed blocks of silence with
// a process context; made while the project's attributes are what the test set.
class CProcessingInstance {
public:
    CProcessingInstance() {
        FUnknown* made = CAudioWrapperVST3::createInstance(nullptr);
        effect = static_cast<CAudioWrapperVST3*>(static_cast<IAudioProcessor*>(made));
        EXPECT_EQ(effect->initialize(nullptr), kResultOk);
        SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
        EXPECT_EQ(effect->setBusArrangements(&in, 1, &out, 1), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
        EXPECT_EQ(effect->setupProcessing(setup), kResultOk);
        EXPECT_EQ(effect->setProcessing(true), kResultOk);
    }
    ~CProcessingInstance() {
        effect->setProcessing(false);
        effect->terminate();
        effect->release();
    }
    void block(ProcessContext* context, int frames = 64) {
        std::vector<float> l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames));
        float* channels[2] = {l.data(), r.data()};
        AudioBusBuffers in{}, out{};
        in.numChannels = out.numChannels = 2;
        in.channelBuffers32 = out.channelBuffers32 = channels;
        ProcessData data = test::oneBusProcessData(in, out, kSample32, frames);
        data.processContext = context;
        EXPECT_EQ(effect->process(data), kResultOk);
    }
    // The value of a one-element host parameter of the instance, or NaN when the instance has none.
    double param(const char* name) {
        CAudioParam* p = effect->getCollector()->findParam(CString(name));
        if (p == nullptr)
            return std::nan("");
        CAudioParamLock lock(p);
        return p->getCurrent().isFormatSet() ? p->getCurrent().getValue(0, 0, 0) : std::nan("");
    }

    CAudioWrapperVST3* effect = nullptr;
};

// The host's tempo reaches the instance through the process call's context: with the project's
// use-host-bpm set, a tempo the host marks valid becomes host-bpm, from the first block on and as
// it changes; a tempo not marked valid (here 0, as hosts without a tempo leave it) is not taken,
// so the instance keeps the last valid one, or -1 (none known) before the first. The context's
// recording flag is not passed on: host-rec keeps its value whatever the transport does, also
// with use-host-recording set, while the wrapper's own operation still sets it. Without the
// project switches, as the product ships, neither parameter moves.
TEST_F(CAudioWrapperVST3Instance, ProcessContextGivesTheValidTempoAndNotTheRecordingState) {
    struct Row {
        const char* uses;   // the value of both project switches
        bool follows;
    };
    for (const Row& row : {Row{"true", true}, Row{"false", false}}) {
        SCOPED_TRACE(row.uses);
        test::CSharedAttrOverride bpm("project", "use-host-bpm", row.uses);
        test::CSharedAttrOverride rec("project", "use-host-recording", row.uses);
        CProcessingInstance host;
        const double bpmBefore = host.param("plugin.modMain.host-bpm");
        const double recBefore = host.param("plugin.modMain.host-rec");
        const auto unchanged = [](double now, double before) {
            return (std::isnan(now) && std::isnan(before)) || now == before;
        };
        struct Step {
            double tempo;
            bool tempoValid, recording;
            double bpm;   // the tempo afterwards, for an instance that follows
        };
        const Step steps[] = {{0.0, false, true, -1.0},  {133.0, true, false, 133.0}, {133.0, true, true, 133.0},
                              {92.5, true, true, 92.5},  {0.0, false, true, 92.5},    {60.0, false, false, 92.5},
                              {140.0, true, true, 140.0}};
        ProcessContext context{};
        context.sampleRate = 48000.0;
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << step.tempo << (step.tempoValid ? "" : " (not valid)")
                                            << (step.recording ? " recording" : ""));
            context.tempo = step.tempo;
            context.state = ProcessContext::kPlaying | (step.tempoValid ? ProcessContext::kTempoValid : 0) |
                            (step.recording ? ProcessContext::kRecording : 0);
            host.block(&context);
            EXPECT_EQ(host.effect->getHostTempo(), row.follows ? step.bpm : -1.0);
            if (row.follows && step.bpm >= 0.0)
                EXPECT_EQ(host.param("plugin.modMain.host-bpm"), step.bpm);
            else
                EXPECT_TRUE(unchanged(host.param("plugin.modMain.host-bpm"), bpmBefore));
            EXPECT_TRUE(unchanged(host.param("plugin.modMain.host-rec"), recBefore));
            EXPECT_FALSE(host.effect->isHostRecording());
        }
        host.block(nullptr);   // a host without a context changes nothing
        EXPECT_EQ(host.effect->getHostTempo(), row.follows ? 140.0 : -1.0);
        host.effect->setHostRecording(true);
        if (row.follows)
            EXPECT_EQ(host.param("plugin.modMain.host-rec"), 1.0);
        else
            EXPECT_TRUE(unchanged(host.param("plugin.modMain.host-rec"), recBefore));
    }
}

// A host that passes fewer channels in a block's buffers than it negotiated, and more again, from
// block to block: the instance keeps the negotiated format (no format change; the channel counts
// it reports stay the buses'), each output the host passes carries the input of its own number,
// an output whose input the host left out carries silence (the anti-denormal noise at most), and a
// buffer the host did not pass is not touched. Negotiated stereo and 5.1, 32- and 64-bit blocks.
TEST_F(CAudioWrapperVST3Instance, FewerChannelsInTheBuffersKeepTheNegotiatedFormat) {
    constexpr int kFrames = 96;
    constexpr double kUntouched = 7.0;
    struct Layout {
        SpeakerArrangement arrangement;
        int channels;
    };
    struct Counts {
        int in, out;
    };
    for (const Layout layout : {Layout{SpeakerArr::kStereo, 2}, Layout{SpeakerArr::k51, 6}}) {
        const std::size_t n = std::size_t(layout.channels);
        SCOPED_TRACE(::testing::Message() << n << " negotiated channels");
        SpeakerArrangement in = layout.arrangement, out = layout.arrangement;
        ASSERT_EQ(mEffect->setBusArrangements(&in, 1, &out, 1), kResultOk);
        ProcessSetup setup{kRealtime, kSample64, 512, 48000.0};
        ASSERT_EQ(mEffect->setupProcessing(setup), kResultOk);
        ASSERT_EQ(mEffect->setProcessing(true), kResultOk);
        // Input channel i: a sine of its own amplitude and frequency, in both sample sizes.
        std::vector<std::vector<double>> in64(n, std::vector<double>(kFrames));
        std::vector<std::vector<float>> in32(n, std::vector<float>(kFrames));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < kFrames; ++k) {
                in64[i][k] = 0.1 * double(i + 1) * std::sin(0.05 * double((i + 1) * (k + 1)));
                in32[i][k] = float(in64[i][k]);
            }
        const int all = layout.channels;
        const Counts counts[] = {{all, all}, {1, 1}, {all, 1}, {1, all}, {all, all}, {0, all}, {2, 1}, {1, 2}, {all, all}};
        for (const bool is64 : {false, true}) {
            for (const Counts c : counts) {
                SCOPED_TRACE(::testing::Message() << c.in << "/" << c.out << (is64 ? " 64-bit" : " 32-bit"));
                std::vector<std::vector<double>> out64(n, std::vector<double>(kFrames, kUntouched));
                std::vector<std::vector<float>> out32(n, std::vector<float>(kFrames, float(kUntouched)));
                std::vector<void*> inputs, outputs;
                for (std::size_t i = 0; i < n; ++i) {
                    inputs.push_back(is64 ? static_cast<void*>(in64[i].data()) : in32[i].data());
                    outputs.push_back(is64 ? static_cast<void*>(out64[i].data()) : out32[i].data());
                }
                AudioBusBuffers inBus{}, outBus{};
                inBus.numChannels = c.in;
                outBus.numChannels = c.out;
                if (is64) {
                    inBus.channelBuffers64 = reinterpret_cast<Sample64**>(inputs.data());
                    outBus.channelBuffers64 = reinterpret_cast<Sample64**>(outputs.data());
                } else {
                    inBus.channelBuffers32 = reinterpret_cast<Sample32**>(inputs.data());
                    outBus.channelBuffers32 = reinterpret_cast<Sample32**>(outputs.data());
                }
                ProcessData data = test::oneBusProcessData(inBus, outBus, is64 ? kSample64 : kSample32, kFrames);
                ASSERT_EQ(mEffect->process(data), kResultOk);
                EXPECT_FALSE(mEffect->isFormatChanged());
                EXPECT_EQ(mEffect->getInputChannelCount(), all);
                EXPECT_EQ(mEffect->getOutputChannelCount(), all);
                for (std::size_t h = 0; h < n; ++h)
                    for (std::size_t k = 0; k < kFrames; ++k) {
                        const double got = is64 ? out64[h][k] : double(out32[h][k]);
                        if (int(h) >= c.out)
                            ASSERT_EQ(got, kUntouched) << "output " << h << " sample " << k;
                        else if (int(h) >= c.in)
                            ASSERT_LE(std::fabs(got), std::ldexp(1.0, -42)) << "output " << h << " sample " << k;
                        else if (is64)
                            ASSERT_NEAR(got, in64[h][k], 1e-12) << "output " << h << " sample " << k;
                        else
                            ASSERT_NEAR(got, double(in32[h][k]), 1e-6) << "output " << h << " sample " << k;
                    }
            }
        }
        ASSERT_EQ(mEffect->setProcessing(false), kResultOk);
    }
}

} // namespace
} // namespace tal
