// One plug-in instance driven through the bundle as a host drives it. These tests need an instance
// the plug-in can build; while it cannot, each says so and is skipped.
#include "CHostModule.h"
#include "CHostParameterChanges.h"
#include "CHostPlugin.h"
#include "support/VstText.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A namespace of its own keeps the using-directives below out of the files compiled with this one.
namespace vst3_instance_test {

using namespace delmaro_tool;
using namespace Steinberg;
using namespace Steinberg::Vst;

using tal::test::narrowVstText;

class VST3Instance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(module.open(TAL_PLUGIN_MODULE), "");
        const std::string err = plugin.create(module.factory());
        if (!err.empty())
            GTEST_SKIP() << "the plug-in builds no instance yet: " << err;
    }
    // Exported parameters (every one but the program parameter).
    std::vector<ParameterInfo> exported() const {
        std::vector<ParameterInfo> out;
        for (const ParameterInfo& p : plugin.parameters())
            if (!(p.flags & ParameterInfo::kIsProgramChange))
                out.push_back(p);
        return out;
    }

    CHostModule module;   // declared first: outlives the instance
    CHostPlugin plugin;
};

TEST_F(VST3Instance, BusesAndTheArrangementTable) {
    const std::vector<BusInfo> ins = plugin.buses(kAudio, kInput);
    const std::vector<BusInfo> outs = plugin.buses(kAudio, kOutput);
    const std::vector<BusInfo> events = plugin.buses(kEvent, kInput);
    ASSERT_EQ(ins.size(), 1u);   // the product has no side chain
    ASSERT_EQ(outs.size(), 1u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(narrowVstText(ins[0].name), "Audio In");
    EXPECT_EQ(narrowVstText(outs[0].name), "Audio Out");
    EXPECT_EQ(narrowVstText(events[0].name), "MIDI In");
    EXPECT_EQ(ins[0].channelCount, 2);
    EXPECT_EQ(events[0].channelCount, 1);
    EXPECT_EQ(ins[0].busType, kMain);
    EXPECT_TRUE(ins[0].flags & BusInfo::kDefaultActive);

    struct Row {
        SpeakerArrangement in, out, wantIn, wantOut;
        tresult result;
    };
    // Symmetric input and output, 8 internal channels.
    const Row rows[] = {
        {SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::kStereo, kResultOk},
        {SpeakerArr::k51, SpeakerArr::k51, SpeakerArr::k51, SpeakerArr::k51, kResultOk},
        {0x3FF, 0x3FF, SpeakerArr::k71Music, SpeakerArr::k71Music, kResultFalse},
        {SpeakerArr::kStereo, SpeakerArr::k51, SpeakerArr::k51, SpeakerArr::k51, kResultFalse},
        {SpeakerArr::kMono, SpeakerArr::kMono, SpeakerArr::kMono, SpeakerArr::kMono, kResultOk},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << r.in << " / " << r.out);
        SpeakerArrangement in = r.in, out = r.out;
        EXPECT_EQ(plugin.processor()->setBusArrangements(&in, 1, &out, 1), r.result);
        SpeakerArrangement takenIn = 0, takenOut = 0;
        plugin.processor()->getBusArrangement(kInput, 0, takenIn);
        plugin.processor()->getBusArrangement(kOutput, 0, takenOut);
        EXPECT_EQ(takenIn, r.wantIn);
        EXPECT_EQ(takenOut, r.wantOut);
    }
    EXPECT_EQ(plugin.processor()->canProcessSampleSize(kSample32), kResultOk);
    EXPECT_EQ(plugin.processor()->canProcessSampleSize(kSample64), kResultOk);
    EXPECT_EQ(plugin.processor()->canProcessSampleSize(2), kResultFalse);
}

TEST_F(VST3Instance, ParameterFlagsUnitAndProgramList) {
    const std::vector<ParameterInfo> params = plugin.parameters();
    const std::vector<ParameterInfo> ext = exported();
    ASSERT_EQ(ext.size(), 35u);
    for (size_t i = 0; i < ext.size(); ++i) {
        SCOPED_TRACE(narrowVstText(ext[i].title));
        EXPECT_EQ(ext[i].id, ParamID(i));
        const bool bypass = narrowVstText(ext[i].title) == "Bypass";
        EXPECT_EQ(ext[i].flags, bypass ? (ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass)
                                       : ParameterInfo::kCanAutomate);
        EXPECT_EQ(ext[i].stepCount, bypass ? 1 : 0);
        EXPECT_EQ(ext[i].unitId, 0);
    }
    ASSERT_EQ(params.size(), 36u);
    const ParameterInfo& program = params.back();
    EXPECT_EQ(program.id, 999u);
    EXPECT_EQ(narrowVstText(program.title), "Program");
    EXPECT_EQ(program.flags, ParameterInfo::kIsProgramChange | ParameterInfo::kIsList);

    FUnknownPtr<IUnitInfo> units(plugin.controller());
    ASSERT_TRUE(units);
    EXPECT_EQ(units->getUnitCount(), 1);
    UnitInfo unit {};
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.id, 0);
    EXPECT_EQ(unit.parentUnitId, -1);
    EXPECT_EQ(narrowVstText(unit.name), "Root");
    EXPECT_EQ(unit.programListId, 999);
    EXPECT_EQ(units->getUnitInfo(1, unit), kResultFalse);
    ProgramListInfo list {};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, 999);
    EXPECT_EQ(narrowVstText(list.name), "Programs");
    EXPECT_EQ(list.programCount, program.stepCount + 1);
    String128 name {};
    for (int32 k = 0; k < list.programCount; ++k) {
        ASSERT_EQ(units->getProgramName(999, k, name), kResultOk);
        EXPECT_EQ(narrowVstText(name).find(':'), std::string::npos) << "the registry id stays hidden";
    }
    EXPECT_EQ(units->getProgramName(998, 0, name), kResultFalse);
    ParamValue value = 0.0;
    String128 text {};
    UString(text, 128).fromAscii("1");
    EXPECT_NE(plugin.controller()->getParamValueByString(999, text, value), kResultOk);
}

// A host's text entry: text a parameter takes gives its value (a number beyond the range is
// clamped to the end, as a host's entry field expects); text it does not take is refused and the
// value handed in stays as it was.
TEST_F(VST3Instance, TextEntryRefusesTextAParameterDoesNotTake) {
    struct Row {
        const char* title;
        const char* text;
        const char* shown;   // the value's text afterwards; null: refused
    };
    const Row rows[] = {
        {"Gain1", "6", "6.0"},          {"Gain1", "-2,5", "-2.5"},     {"Gain1", "999", "30.0"},
        {"Freq1", "1.5k", "1.50k"},     {"Type1", "Peaking", "Peaking"}, {"Type1", "hi-shelf", "Hi-shlf"},
        {"Type1", "2", "Lo-shlf"},      {"Bypass", "true", "On"},      {"EQRange", "12 dB", "12 dB"},
        {"Gain1", "abc", nullptr},      {"Gain1", "nan", nullptr},     {"Gain1", "", nullptr},
        {"Gain1", "6 dB", nullptr},     {"Gain1", "1.2.3", nullptr},   {"Freq1", "k", nullptr},
        {"Type1", "Banana", nullptr},   {"Type1", "", nullptr},        {"Bypass", "maybe", nullptr},
    };
    IEditController* c = plugin.controller();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.title) + "=" + row.text);
        const std::int64_t id = plugin.findParameter(row.title);
        ASSERT_GE(id, 0);
        String128 text {};
        UString(text, 128).fromAscii(row.text);
        ParamValue value = -7.0;
        const tresult result = c->getParamValueByString(ParamID(id), text, value);
        if (row.shown == nullptr) {
            EXPECT_EQ(result, kResultFalse);
            EXPECT_EQ(value, -7.0);
            continue;
        }
        ASSERT_EQ(result, kResultOk);
        EXPECT_EQ(plugin.valueText(ParamID(id), value), row.shown);
    }
}

// Every text the plug-in shows reads back through the host's text entry. A list (the program
// parameter, and every parameter whose texts over the range are a few runs of one text) is checked
// at every step: the step's text reads back as that very step. A continuous parameter is checked at
// 11 values: its text reads back (ok), and the value read shows the same text again; the text
// rounds, so the value read may differ from the value shown only by less than the text can tell,
// which is what showing the same text means for a text that grows with the value.
TEST_F(VST3Instance, EveryTextShownReadsBackAsItsValue) {
    IEditController* c = plugin.controller();
    const auto shown = [c](ParamID id, ParamValue value) {
        String128 text {};
        EXPECT_EQ(c->getParamStringByValue(id, value, text), kResultOk);
        return narrowVstText(text);
    };
    // The value of a text; false when the plug-in refuses it.
    const auto read = [c](ParamID id, const std::string& text, ParamValue& value) {
        String128 wide {};
        UString(wide, 128).fromAscii(text.c_str());
        return c->getParamValueByString(id, wide, value) == kResultOk;
    };
    // The steps of a list: the number of runs of one text less one, found in a scan fine enough for
    // the longest list (a parameter with more runs is taken as continuous).
    constexpr int kScan = 4800, kMaxSteps = 200;
    const auto stepsOf = [&](const ParameterInfo& p) {
        if (p.stepCount > 0)
            return int(p.stepCount);
        int runs = 1;
        std::string last = shown(p.id, 0.0);
        for (int i = 1; i <= kScan && runs <= kMaxSteps; ++i) {
            std::string text = shown(p.id, double(i) / kScan);
            runs += text != last;
            last = std::move(text);
        }
        return runs <= kMaxSteps ? runs - 1 : 0;
    };
    int lists = 0, continuous = 0;
    for (const ParameterInfo& p : plugin.parameters()) {
        const std::string title = narrowVstText(p.title);
        const int steps = stepsOf(p);
        ASSERT_TRUE(steps > 0 || !(p.flags & ParameterInfo::kIsList)) << title;
        const int values = steps > 0 ? steps : 10;
        (steps > 0 ? lists : continuous) += 1;
        for (int k = 0; k <= values; ++k) {
            const ParamValue value = double(k) / values;
            const std::string text = shown(p.id, value);
            SCOPED_TRACE(title + " at " + std::to_string(value) + ": '" + text + "'");
            ParamValue back = -7.0;
            ASSERT_TRUE(read(p.id, text, back));
            EXPECT_EQ(shown(p.id, back), text);
            if (steps > 0) {
                EXPECT_NEAR(back, value, 1e-12);   // the very step
            }
        }
    }
    // The product has lists (band types, switches, programs) and continuous parameters both.
    EXPECT_GE(lists, 10);
    EXPECT_GE(continuous, 10);
}

TEST_F(VST3Instance, StateRoundTripAndDamagedStatesChangeNothing) {
    const std::vector<ParameterInfo> ext = exported();
    ASSERT_FALSE(ext.empty());
    IEditController* c = plugin.controller();
    for (const ParameterInfo& p : ext)
        if (!(p.flags & ParameterInfo::kIsBypass))
            c->setParamNormalized(p.id, 0.25);
    std::vector<std::uint8_t> saved;
    ASSERT_EQ(plugin.saveState(saved), kResultOk);
    ASSERT_GT(saved.size(), 12u);
    // A discrete parameter keeps the host's off-grid value until the state reports its own step, so
    // the round trip is compared as the value's text, which is what the host shows.
    const auto valueText = [c](ParamID id) {
        String128 text {};
        EXPECT_EQ(c->getParamStringByValue(id, c->getParamNormalized(id), text), kResultOk);
        return narrowVstText(text);
    };
    std::vector<std::string> before;
    for (const ParameterInfo& p : ext)
        before.push_back(valueText(p.id));

    for (const ParameterInfo& p : ext)
        if (!(p.flags & ParameterInfo::kIsBypass))
            c->setParamNormalized(p.id, 0.75);
    std::vector<double> changed;
    for (const ParameterInfo& p : ext)
        changed.push_back(c->getParamNormalized(p.id));

    std::vector<std::uint8_t> truncated(saved.begin(), saved.begin() + saved.size() / 2);
    std::vector<std::uint8_t> foreign = saved;
    foreign[0] = 'a';   // tag 'abnk' instead of 'aprs'
    foreign[1] = 'b';
    foreign[2] = 'n';
    foreign[3] = 'k';
    for (const std::vector<std::uint8_t>* damaged : {&truncated, &foreign}) {
        EXPECT_EQ(plugin.loadState(*damaged), kResultFalse);
        for (size_t i = 0; i < ext.size(); ++i)
            EXPECT_EQ(c->getParamNormalized(ext[i].id), changed[i]) << narrowVstText(ext[i].title);
    }
    ASSERT_EQ(plugin.loadState(saved), kResultOk);
    for (size_t i = 0; i < ext.size(); ++i)
        EXPECT_EQ(valueText(ext[i].id), before[i]) << narrowVstText(ext[i].title);
}

TEST_F(VST3Instance, AHundredPointQueueEndsOnItsLastPoint) {
    // Bypass, EQRange, then type, frequency, bandwidth and gain of band 1: id 5 is band 1's gain.
    const std::vector<ParameterInfo> ext = exported();
    ASSERT_GT(ext.size(), 5u);
    const ParamID gain = ext[5].id;
    ASSERT_EQ(plugin.start(48000.0, 512, kSample32, 2, 2), "");
    CHostParameterChanges changes(4, 128);
    for (int k = 0; k < 100; ++k)
        ASSERT_TRUE(changes.addPoint(ParamID(gain), k * 5, 0.3 + 0.004 * k));
    std::vector<double> in(512, 0.0), out(512, 0.0);
    const double* ins[2] = {in.data(), in.data()};
    double* outs[2] = {out.data(), out.data()};
    ASSERT_EQ(plugin.processBlock(ins, outs, 512, &changes), kResultOk);
    EXPECT_NEAR(plugin.controller()->getParamNormalized(ParamID(gain)), 0.3 + 0.004 * 99, 1e-9);
}

// The host's automation reaches the instance's state: a value a block set (on the audio side at
// once, on the parameter afterwards) is in the state saved after the block, and comes back with it.
TEST_F(VST3Instance, AutomatedValuesAreInTheStateSavedAfterTheBlock) {
    const std::vector<ParameterInfo> ext = exported();
    ASSERT_GT(ext.size(), 5u);
    const ParamID gain = ext[5].id;   // band 1's gain
    ASSERT_EQ(plugin.start(48000.0, 64, kSample64, 2, 2), "");
    CHostParameterChanges changes(4, 4);
    ASSERT_TRUE(changes.addPoint(gain, 10, 0.77));
    std::vector<double> in(64, 0.0), out(64, 0.0);
    const double* ins[2] = {in.data(), in.data()};
    double* outs[2] = {out.data(), out.data()};
    ASSERT_EQ(plugin.processBlock(ins, outs, 64, &changes), kResultOk);
    std::vector<std::uint8_t> state;
    ASSERT_EQ(plugin.saveState(state), kResultOk);
    ASSERT_EQ(plugin.controller()->setParamNormalized(gain, 0.1), kResultOk);
    EXPECT_NEAR(plugin.controller()->getParamNormalized(gain), 0.1, 1e-9);
    ASSERT_EQ(plugin.loadState(state), kResultOk);
    EXPECT_NEAR(plugin.controller()->getParamNormalized(gain), 0.77, 1e-9);
}

// A host automation point waits on band 1's gain (+30 dB, on the audio side at once) when the host
// loads a state on a thread of its own (band 1 a peak at 1 kHz with 0 dB): the loaded value wins.
// The host reads it, the next block plays it at 1 kHz, and the next state holds it.
TEST_F(VST3Instance, AStateLoadedOnAnotherThreadWinsOverAnEarlierAutomationPoint) {
    const std::vector<ParameterInfo> ext = exported();
    ASSERT_GT(ext.size(), 5u);
    const ParamID gain = ext[5].id;   // band 1's gain
    ASSERT_EQ(plugin.start(48000.0, 480, kSample64, 2, 2), "");
    CHostParameterChanges setUp(8, 4);
    const std::pair<const char*, const char*> band1[] = {{"Type1", "Peaking"}, {"Freq1", "1k"}, {"BW1", "1"},
                                                         {"Gain1", "0"}};
    for (const auto& [title, text] : band1)
        ASSERT_EQ(plugin.setParameterText(title, text, setUp), "") << title;
    std::vector<double> in(480), out(480);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.25 * std::sin(2.0 * std::numbers::pi * double(i % 48) / 48.0);   // 1 kHz
    const double* ins[2] = {in.data(), in.data()};
    double* outs[2] = {out.data(), out.data()};
    ASSERT_EQ(plugin.processBlock(ins, outs, 480, &setUp), kResultOk);
    const double zeroDb = plugin.controller()->getParamNormalized(gain);
    std::vector<std::uint8_t> zeroState;
    ASSERT_EQ(plugin.saveState(zeroState), kResultOk);

    CHostParameterChanges automation(4, 4);
    ASSERT_TRUE(automation.addPoint(gain, 10, 1.0));   // +30 dB
    ASSERT_EQ(plugin.processBlock(ins, outs, 480, &automation), kResultOk);
    tresult loaded = kResultFalse;
    std::thread([&] { loaded = plugin.loadState(zeroState); }).join();
    ASSERT_EQ(loaded, kResultOk);

    EXPECT_DOUBLE_EQ(plugin.controller()->getParamNormalized(gain), zeroDb);
    for (int block = 0; block < 8; ++block)   // the filter reaches its design
        ASSERT_EQ(plugin.processBlock(ins, outs, 480, nullptr), kResultOk);
    double inEnergy = 0.0, outEnergy = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        inEnergy += in[i] * in[i];
        outEnergy += out[i] * out[i];
    }
    EXPECT_NEAR(10.0 * std::log10(outEnergy / inEnergy), 0.0, 0.5) << "the gain played at 1 kHz (dB)";
    std::vector<std::uint8_t> next;
    ASSERT_EQ(plugin.saveState(next), kResultOk);
    ASSERT_EQ(plugin.controller()->setParamNormalized(gain, 0.75), kResultOk);
    ASSERT_EQ(plugin.loadState(next), kResultOk);
    EXPECT_DOUBLE_EQ(plugin.controller()->getParamNormalized(gain), zeroDb);
}

// The main buses change between blocks, from stereo to mono and back, with processing switched
// off and on around the change as hosts do, or left running: every block takes exactly the
// channels of the buses in force. The host passes two channels every time; of a mono bus the
// second is surplus, and its output buffer keeps what it held. The product's bands start off, so
// every channel taken comes out as it went in.
TEST_F(VST3Instance, ChannelsFollowTheBusArrangementFromBlockToBlock) {
    ASSERT_EQ(plugin.start(48000.0, 512, kSample32, 2, 2), "");
    constexpr int kFrames = 64;
    constexpr float kUntouched = 7.0f;
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resize(kFrames);
        out[c].resize(kFrames);
        for (int i = 0; i < kFrames; ++i)
            in[c][std::size_t(i)] = float(0.5 * std::sin(0.05 * (c + 1) * (i + 1)));
    }
    auto block = [&] {
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        for (std::vector<float>& o : out)
            std::fill(o.begin(), o.end(), kUntouched);
        return plugin.processBuffers32(ins, 2, outs, 2, kFrames);
    };
    struct Step {
        int channels;
        bool restart;   // processing off, new buses, set-up, processing on; else new buses only
    };
    const Step steps[] = {{2, false}, {1, false}, {2, false}, {1, true}, {2, true}, {1, true}, {1, false}, {2, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.channels << (step.restart ? " channels, restarted" : " channels"));
        if (step.restart) {
            ASSERT_EQ(plugin.start(48000.0, 512, kSample32, step.channels, step.channels), "");
        } else {
            SpeakerArrangement ins = CHostPlugin::arrangementFor(step.channels);
            SpeakerArrangement outs = ins;
            ASSERT_EQ(plugin.processor()->setBusArrangements(&ins, 1, &outs, 1), kResultOk);
        }
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(block(), kResultOk);
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < kFrames; ++i) {
                const float expected = c < step.channels ? in[c][std::size_t(i)] : kUntouched;
                ASSERT_NEAR(out[c][std::size_t(i)], expected, 1e-6) << "channel " << c << " sample " << i;
            }
        }
    }
}

// Random block sizes, sample rates, sample sizes and automation: finite input stays finite.
TEST_F(VST3Instance, StressRandomBlocksRatesAndAutomation) {
    const std::vector<ParameterInfo> ext = exported();
    std::mt19937 rng(20261211);
    const double rates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0};
    for (int run = 0; run < 6; ++run) {
        const double rate = rates[run];
        const int sampleSize = run % 2 == 0 ? kSample32 : kSample64;
        SCOPED_TRACE(::testing::Message() << rate << " Hz, " << (sampleSize == kSample64 ? 64 : 32) << "-bit");
        ASSERT_EQ(plugin.start(rate, 8192, sampleSize, 2, 2), "");
        CHostParameterChanges changes(64, 8);
        std::vector<double> l(8192), r(8192), ol(8192), orr(8192);
        for (int block = 0; block < 40; ++block) {
            const int n = 1 + int(rng() % 8192);
            for (int i = 0; i < n; ++i) {
                l[i] = std::sin(0.01 * i + block) * 0.8;
                r[i] = double(int(rng() % 2001) - 1000) / 1000.0;
            }
            changes.clear();
            for (const ParameterInfo& p : ext)
                if (rng() % 3 == 0)
                    changes.addPoint(p.id, int32(rng() % unsigned(n)), double(rng() % 1001) / 1000.0);
            const double* ins[2] = {l.data(), r.data()};
            double* outs[2] = {ol.data(), orr.data()};
            ASSERT_EQ(plugin.processBlock(ins, outs, n, &changes), kResultOk);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(std::isfinite(ol[i]) && std::isfinite(orr[i])) << "block " << block << " sample " << i;
        }
        plugin.stop();
    }
}

// The audio thread processes while the main thread edits parameters and saves and restores state.
TEST_F(VST3Instance, ConcurrentProcessingWithEditsAndState) {
    const std::vector<ParameterInfo> ext = exported();
    ASSERT_EQ(plugin.start(48000.0, 256, kSample64, 2, 2), "");
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        CHostParameterChanges changes(64, 4);
        std::vector<double> in(256, 0.1), out(256, 0.0);
        const double* ins[2] = {in.data(), in.data()};
        double* outs[2] = {out.data(), out.data()};
        int block = 0;
        while (!stop.load()) {
            changes.clear();
            changes.addPoint(ext[1 + block % (int(ext.size()) - 1)].id, block % 256, (block % 100) / 100.0);
            plugin.processBlock(ins, outs, 256, &changes);
            ++block;
        }
    });
    std::vector<std::uint8_t> state;
    for (int i = 0; i < 200; ++i) {
        plugin.controller()->setParamNormalized(ext[2 + i % (int(ext.size()) - 2)].id, (i % 10) / 10.0);
        if (i % 20 == 0) {
            EXPECT_EQ(plugin.saveState(state), kResultOk);
            EXPECT_EQ(plugin.loadState(state), kResultOk);
        }
    }
    stop.store(true);
    audio.join();
    plugin.stop();
}

} // namespace vst3_instance_test

namespace vst3_instance_test {

// Every call into the host's component handler comes from the main thread, while the audio thread
// automates every parameter and the main thread switches programs and restores states. The threads
// overlap for the whole of the main thread's fixed work; no step waits for the other.
TEST_F(VST3Instance, ConcurrentHostNoticesComeFromTheMainThreadOnly) {
    const std::vector<ParameterInfo> ext = exported();
    const std::int64_t program = 999;
    ASSERT_EQ(plugin.start(48000.0, 256, kSample64, 2, 2), "");
    // Two states to restore: the defaults and a changed program.
    std::vector<std::uint8_t> stateA, stateB;
    ASSERT_EQ(plugin.saveState(stateA), kResultOk);
    plugin.controller()->setParamNormalized(ParamID(program), 3.0 / 13.0);
    ASSERT_EQ(plugin.saveState(stateB), kResultOk);
    plugin.handler().clearCalls();

    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> mainDone{false};
    std::thread audio([&] {
        plugin.handler().setAudioThread(std::this_thread::get_id());
        CHostParameterChanges changes(int(ext.size()), 8);
        std::vector<double> in(256, 0.1), out(256, 0.0);
        const double* ins[2] = {in.data(), in.data()};
        double* outs[2] = {out.data(), out.data()};
        for (int block = 0; block < 50 || !mainDone.load(); ++block) {
            changes.clear();
            for (const ParameterInfo& p : ext)
                for (int k = 0; k < 4; ++k)
                    changes.addPoint(p.id, k * 64, double((block * 11 + k * 17 + int(p.id)) % 101) / 100.0);
            plugin.processBlock(ins, outs, 256, &changes);
        }
    });
    for (int i = 0; i < 200; ++i) {
        plugin.controller()->setParamNormalized(ParamID(program), double(i % 14) / 13.0);
        if (i % 7 == 3) {
            EXPECT_EQ(plugin.loadState(i % 2 ? stateA : stateB), kResultOk);
        }
        plugin.controller()->getParamNormalized(ext[i % ext.size()].id);
    }
    mainDone.store(true);
    audio.join();
    // A last main-thread call hears what the audio thread posted at the end.
    plugin.controller()->getParamNormalized(ext[0].id);
    plugin.stop();

    const std::vector<CHostComponentHandler::CCall> calls = plugin.handler().calls();
    int edits = 0;
    for (const CHostComponentHandler::CCall& call : calls)
        edits += call.kind == CHostComponentHandler::Kind::Perform ? 1 : 0;
    EXPECT_GT(edits, 0) << "restoring states reports the changed values to the host";
    EXPECT_EQ(plugin.handler().callsNotFrom(mainThread), 0) << "of " << calls.size() << " calls";
    EXPECT_EQ(plugin.handler().callsFromAudioThread(), 0);
}

} // namespace vst3_instance_test

namespace vst3_instance_test {

using Call = CHostComponentHandler::CCall;
using Kind = CHostComponentHandler::Kind;

// The calls as a failure message names them: "perform 3 0.25, end 999, ...".
std::string describe(const std::vector<Call>& calls) {
    static const char* const kNames[] = {"begin", "perform", "end", "restart", "program-list", "unit-selection",
                                         "dirty", "open-editor", "group-start", "group-finish"};
    std::string text;
    for (const Call& call : calls) {
        text += text.empty() ? "" : ", ";
        text += std::string(kNames[int(call.kind)]) + " " + std::to_string(call.id);
        if (call.kind == Kind::Perform)
            text += " " + std::to_string(call.value);
    }
    return text.empty() ? "nothing" : text;
}

// A session opens as a host opens it and then stands idle: the instance gets its own saved state
// back (nothing in it changes), is set up, and runs ten seconds of silence at 48 kHz in blocks of
// 512 samples on a playing transport with no automation, while the host's main thread reads every
// parameter ten times a second as its controls do. The host hears nothing: no edit, gesture,
// restart, dirty mark or program notice, and no output parameter point, whether per second of
// audio or at the load.
TEST_F(VST3Instance, AnIdleSessionTellsTheHostNothing) {
    std::vector<std::uint8_t> session;
    ASSERT_EQ(plugin.saveState(session), kResultOk);
    plugin.handler().clearCalls();
    ASSERT_EQ(plugin.loadState(session), kResultOk);
    ASSERT_EQ(plugin.start(48000.0, 512, kSample32, 2, 2), "");
    const std::vector<Call> atLoad = plugin.handler().calls();
    plugin.handler().clearCalls();

    constexpr int kRate = 48000, kBlock = 512, kSeconds = 10;
    const std::vector<ParameterInfo> params = plugin.parameters();
    plugin.transport().state |= ProcessContext::kPlaying;
    CHostParameterChanges none(1, 1);
    std::vector<double> in(kBlock, 0.0), out(kBlock, 0.0);
    const double* ins[2] = {in.data(), in.data()};
    double* outs[2] = {out.data(), out.data()};
    long frames = 0, nextRead = 0;
    while (frames < long(kSeconds) * kRate) {
        ASSERT_EQ(plugin.processBlock(ins, outs, kBlock, &none), kResultOk);
        frames += kBlock;
        if (frames >= nextRead) {
            for (const ParameterInfo& p : params)
                plugin.controller()->getParamNormalized(p.id);
            nextRead += kRate / 10;
        }
    }
    const double seconds = double(frames) / kRate;
    const std::vector<Call> idle = plugin.handler().calls();
    EXPECT_EQ(atLoad.size(), 0u) << "at the session's load: " << describe(atLoad);
    EXPECT_EQ(double(idle.size()) / seconds, 0.0) << "calls per second; in " << seconds << " s: " << describe(idle);
    EXPECT_EQ(double(plugin.outputPointCount()) / seconds, 0.0) << "output parameter points per second";
}

// The host hears every value that a program switch or a restored state moves, and only those: an
// edit for each exported parameter that took another value, none for one that kept its value, the
// program parameter only when the program differs from the value the host chose (between two
// programs), and a program-list notice only with a program's name changed or a program edit. What
// the host knows (the values it read at the start, its own settings and the edits it heard) ends
// equal to what the instance shows.
TEST_F(VST3Instance, TheHostHearsOnlyTheValuesThatMoved) {
    IEditController* c = plugin.controller();
    FUnknownPtr<IUnitInfo> units(c);
    ASSERT_TRUE(units);
    const std::vector<ParameterInfo> params = plugin.parameters();
    ASSERT_EQ(params.back().id, 999u);
    const int32 programs = params.back().stepCount + 1;
    ASSERT_GE(programs, 4);
    const auto programNames = [&] {
        std::vector<std::string> names;
        String128 name {};
        for (int32 k = 0; k < programs; ++k) {
            EXPECT_EQ(units->getProgramName(999, k, name), kResultOk);
            names.push_back(narrowVstText(name));
        }
        return names;
    };
    // A state whose values and name are program 3's, to be restored while program 0 is current.
    std::vector<std::uint8_t> current, program3;
    ASSERT_EQ(plugin.saveState(current), kResultOk);
    c->setParamNormalized(999, 3.0 / (programs - 1));
    ASSERT_EQ(plugin.saveState(program3), kResultOk);
    c->setParamNormalized(999, 0.0);

    struct Row {
        const char* what;
        double program;                             // the program the host chooses, or -1
        const std::vector<std::uint8_t>* state;     // or the state it restores
    };
    const Row rows[] = {
        {"the state it has is restored", -1.0, &current},
        {"the host chooses program 2", 2.0, nullptr},
        {"the host chooses program 2 again", 2.0, nullptr},
        {"the host chooses program 0", 0.0, nullptr},
        {"the host chooses a value nearer program 1 than 2", 1.4, nullptr},
        {"program 3's state is restored into program 1", -1.0, &program3},
        {"the same state again", -1.0, &program3},
    };
    int moved = 0, programsMoved = 0, renames = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<double> known;
        for (const ParameterInfo& p : params)
            known.push_back(c->getParamNormalized(p.id));
        const std::vector<std::string> namesBefore = programNames();
        plugin.handler().clearCalls();
        if (row.state != nullptr) {
            EXPECT_EQ(plugin.loadState(*row.state), kResultOk);
        } else {
            known.back() = row.program / (programs - 1);
            c->setParamNormalized(999, known.back());
        }
        const std::vector<Call> calls = plugin.handler().calls();
        int listNotices = 0, programEdits = 0;
        for (const Call& call : calls) {
            if (call.kind == Kind::ProgramListChange) {
                ++listNotices;
                continue;
            }
            ASSERT_TRUE(call.kind == Kind::Perform || call.id == 999) << describe(calls);
            if (call.kind != Kind::Perform)
                continue;
            const auto at = std::find_if(params.begin(), params.end(),
                                         [&](const ParameterInfo& p) { return p.id == ParamID(call.id); });
            ASSERT_NE(at, params.end()) << call.id;
            double& value = known[std::size_t(at - params.begin())];
            EXPECT_NE(call.value, value) << "an edit that moves nothing: " << call.id;
            value = call.value;
            ++moved;
            programEdits += call.id == 999 ? 1 : 0;
        }
        programsMoved += programEdits;
        for (std::size_t i = 0; i < params.size(); ++i)
            EXPECT_EQ(known[i], c->getParamNormalized(params[i].id)) << narrowVstText(params[i].title);
        const bool renamed = programNames() != namesBefore;
        EXPECT_EQ(listNotices, renamed || programEdits > 0 ? 1 : 0) << describe(calls);
        renames += renamed ? 1 : 0;
    }
    EXPECT_GT(moved, 0) << "the programs differ: a switch moves values";
    EXPECT_EQ(programsMoved, 1) << "a value between two programs is answered with the program's own";
    EXPECT_GT(renames, 0) << "a restored state names the current program after its own";
}

} // namespace vst3_instance_test

namespace vst3_instance_test {

// One instance whose band 1 is a peak at 1 kHz, processed by an audio thread of the test's own: the
// test (the host's main thread) hands it one job at a time and waits until it has run.
class COrderRig {
public:
    static constexpr int kBlock = 480;

    explicit COrderRig(IPluginFactory* factory) {
        mError = plugin.create(factory);
        if (!mError.empty())
            return;
        mError = plugin.start(48000.0, kBlock, kSample64, 2, 2);
        const std::int64_t id = plugin.findParameter("Gain1");
        if (mError.empty() && id < 0)
            mError = "no parameter Gain1";
        if (!mError.empty())
            return;
        gain = ParamID(id);
        for (std::size_t i = 0; i < mSine.size(); ++i)
            mSine[i] = 0.25 * std::sin(2.0 * std::numbers::pi * double(i % 48) / 48.0);   // 1 kHz
        mAudio = std::thread([this] { serve(); });
        CHostParameterChanges setUp(8, 4);
        const std::pair<const char*, const char*> band1[] = {{"Type1", "Peaking"}, {"Freq1", "1k"}, {"BW1", "1"},
                                                             {"Gain1", "0"}};
        for (const auto& [title, text] : band1)
            if (mError.empty())
                mError = plugin.setParameterText(title, text, setUp);
        block(&setUp);
    }
    ~COrderRig() {
        if (mAudio.joinable()) {
            run(nullptr);
            mAudio.join();
        }
        plugin.stop();
    }
    const std::string& error() const { return mError; }

    // Runs a job on the audio thread and returns once it has run; a null job ends the thread.
    void run(std::function<void()> job) {
        std::unique_lock<std::mutex> lock(mMutex);
        mJob = job ? std::move(job) : std::function<void()>([this] { mQuit = true; });
        mHasJob = true;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return !mHasJob; });
    }
    // One block of the 1 kHz sine on the audio thread.
    void block(CHostParameterChanges* changes) {
        run([&] {
            const double* ins[2] = {mSine.data(), mSine.data()};
            double* outs[2] = {mOut.data(), mOut.data()};
            EXPECT_EQ(plugin.processBlock(ins, outs, kBlock, changes), kResultOk);
        });
    }
    // One automation point of band 1's gain, in a block of its own.
    void point(double normalized) {
        CHostParameterChanges changes(2, 2);
        changes.addPoint(gain, 10, normalized);
        block(&changes);
        mCallsAtPoint = plugin.handler().calls().size();
        mLastPoint = normalized;
    }
    // The gain the instance plays at 1 kHz once its filter has reached its design (dB).
    double playedDb() {
        for (int k = 0; k < 10; ++k)
            block(nullptr);
        double inEnergy = 0.0, outEnergy = 0.0;
        for (int i = 0; i < kBlock; ++i) {
            inEnergy += mSine[i] * mSine[i];
            outEnergy += mOut[i] * mOut[i];
        }
        return 10.0 * std::log10(outEnergy / inEnergy);
    }
    // The host's edits of band 1's gain since the last automation point.
    std::vector<double> editsSinceThePoint() {
        std::vector<double> edits;
        const std::vector<CHostComponentHandler::CCall> calls = plugin.handler().calls();
        for (std::size_t i = mCallsAtPoint; i < calls.size(); ++i)
            if (calls[i].kind == CHostComponentHandler::Kind::Perform && calls[i].id == std::int32_t(gain))
                edits.push_back(calls[i].value);
        return edits;
    }
    bool hadPoint() const { return mLastPoint >= 0.0; }

    CHostPlugin plugin;
    ParamID gain = 0;

private:
    void serve() {
        std::unique_lock<std::mutex> lock(mMutex);
        while (!mQuit) {
            mChanged.wait(lock, [this] { return mHasJob; });
            mJob();
            mHasJob = false;
            mChanged.notify_all();
        }
    }

    std::string mError;
    std::array<double, kBlock> mSine {};
    std::array<double, kBlock> mOut {};
    std::size_t mCallsAtPoint = 0;
    double mLastPoint = -1.0;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::function<void()> mJob;
    bool mHasJob = false;
    bool mQuit = false;
    std::thread mAudio;   // last: starts after the fields it uses
};

// The decibels a normalised value of band 1's gain stands for, as the instance shows them.
double gainDb(const CHostPlugin& plugin, ParamID gain, double normalized) {
    return std::strtod(plugin.valueText(gain, normalized).c_str(), nullptr);
}

// Band 1's gain is written by host automation (on the audio thread), states loaded on a host thread
// of their own, and edits on the main thread, in every order a host may make them. One oracle:
// after the last of them, what the host reads, what plays at 1 kHz and what the next saved state
// holds are one value, the later write's where the order is clear, and the host is never told a
// value older than its last automation point.
TEST_F(VST3Instance, ConcurrentWritesOfOneValueEndEqualOnEverySide) {
    double stateValue = 0.0, pointValue = 0.0, editValue = 0.0, zeroValue = 0.0;
    std::vector<std::uint8_t> state;   // band 1 a peak at 1 kHz with +10.8 dB
    {
        COrderRig maker(module.factory());
        ASSERT_EQ(maker.error(), "");
        ASSERT_EQ(maker.plugin.valueOfSetting(maker.gain, "Gain1", "10.8", stateValue), "");
        ASSERT_EQ(maker.plugin.valueOfSetting(maker.gain, "Gain1", "-18", pointValue), "");
        ASSERT_EQ(maker.plugin.valueOfSetting(maker.gain, "Gain1", "6", editValue), "");
        ASSERT_EQ(maker.plugin.valueOfSetting(maker.gain, "Gain1", "0", zeroValue), "");
        maker.plugin.controller()->setParamNormalized(maker.gain, stateValue);
        maker.block(nullptr);
        ASSERT_EQ(maker.plugin.saveState(state), kResultOk);
    }
    COrderRig probe(module.factory());   // reads the saved states
    ASSERT_EQ(probe.error(), "");

    const auto loadOnAThread = [&](COrderRig& rig) {
        std::thread([&] { EXPECT_EQ(rig.plugin.loadState(state), kResultOk); }).join();
    };
    // Checks the three sides agree, on `expected` when given; false (with failures) when they do not.
    const auto agree = [&](COrderRig& rig, std::optional<double> expected, const std::string& trial) {
        SCOPED_TRACE(trial);
        IEditController* c = rig.plugin.controller();
        const double host = c->getParamNormalized(rig.gain);   // a main-thread call
        const double played = rig.playedDb();
        std::vector<std::uint8_t> saved;
        EXPECT_EQ(rig.plugin.saveState(saved), kResultOk);
        EXPECT_EQ(probe.plugin.loadState(saved), kResultOk);
        const double stored = probe.plugin.controller()->getParamNormalized(probe.gain);
        const double hostAfter = c->getParamNormalized(rig.gain);
        const double hostDb = gainDb(rig.plugin, rig.gain, host);
        bool ok = true;
        const auto check = [&](bool good, const std::string& what) {
            EXPECT_TRUE(good) << what << " (host " << hostDb << " dB, played " << played << " dB, saved "
                              << gainDb(rig.plugin, rig.gain, stored) << " dB, host afterwards "
                              << gainDb(rig.plugin, rig.gain, hostAfter) << " dB)";
            ok = ok && good;
        };
        check(!expected || std::fabs(host - *expected) < 1e-6,
              "the host reads the later write, " + std::to_string(gainDb(rig.plugin, rig.gain, *expected)) + " dB");
        check(std::fabs(played - hostDb) < 0.5, "what plays is what the host reads");
        check(std::fabs(stored - host) < 1e-6, "the next state holds what the host reads");
        check(hostAfter == host, "the host reads the same value afterwards");
        if (rig.hadPoint())
            for (double edit : rig.editsSinceThePoint())
                check(std::fabs(edit - host) < 1e-6,
                      "an edit after the last automation point: " + std::to_string(gainDb(rig.plugin, rig.gain, edit)) +
                          " dB");
        return ok;
    };

    // Ordered rows: each operation returns before the next starts.
    struct Row {
        const char* what;
        std::function<void(COrderRig&)> operations;
        double* expected;
    };
    const Row rows[] = {
        {"(a) a state on a host thread, then an automation point, then a main-thread call",
         [&](COrderRig& rig) {
             loadOnAThread(rig);
             rig.point(pointValue);
         },
         &pointValue},
        {"(b) an automation point, then a state on a host thread",
         [&](COrderRig& rig) {
             rig.point(pointValue);
             loadOnAThread(rig);
         },
         &stateValue},
        {"(c) an edit on the main thread, then a state on a host thread after it returned",
         [&](COrderRig& rig) {
             rig.plugin.controller()->setParamNormalized(rig.gain, editValue);
             loadOnAThread(rig);
         },
         &stateValue},
    };
    for (const Row& row : rows) {
        COrderRig rig(module.factory());
        ASSERT_EQ(rig.error(), "");
        row.operations(rig);
        agree(rig, *row.expected, row.what);
    }

    // (d) A state on a host thread overlapping an edit on the main thread, both released by one
    // barrier: either may land last, but every side holds the same one.
    {
        COrderRig rig(module.factory());
        ASSERT_EQ(rig.error(), "");
        constexpr int kTrials = 200;
        int disagreeing = 0;
        for (int trial = 0; trial < kTrials && disagreeing < 3; ++trial) {
            rig.plugin.controller()->setParamNormalized(rig.gain, zeroValue);
            rig.block(nullptr);
            std::atomic<int> waiting{2};
            const auto barrier = [&] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
            };
            std::thread host([&] {
                barrier();
                EXPECT_EQ(rig.plugin.loadState(state), kResultOk);
            });
            barrier();
            rig.plugin.controller()->setParamNormalized(rig.gain, editValue);
            host.join();
            const double host1 = rig.plugin.controller()->getParamNormalized(rig.gain);
            EXPECT_TRUE(std::fabs(host1 - stateValue) < 1e-6 || std::fabs(host1 - editValue) < 1e-6) << host1;
            if (!agree(rig, std::nullopt, "(d) overlapping, trial " + std::to_string(trial)))
                ++disagreeing;
        }
    }

    // (e) An automation point, then an edit on the main thread, while another host thread saves
    // states without a pause (it holds parameter locks at every moment of the edit's).
    {
        COrderRig rig(module.factory());
        ASSERT_EQ(rig.error(), "");
        std::atomic<bool> stop{false};
        std::atomic<long> saves{0};
        std::thread saver([&] {
            std::vector<std::uint8_t> bytes;
            while (!stop.load()) {
                rig.plugin.saveState(bytes);
                saves.fetch_add(1);
            }
        });
        constexpr int kTrials = 200;
        int disagreeing = 0;
        for (int trial = 0; trial < kTrials && disagreeing < 3; ++trial) {
            const long before = saves.load();
            while (saves.load() == before)   // the saver is at work
                std::this_thread::yield();
            rig.point(pointValue);
            rig.plugin.controller()->setParamNormalized(rig.gain, editValue);
            if (!agree(rig, editValue, "(e) beside a saving thread, trial " + std::to_string(trial)))
                ++disagreeing;
        }
        stop.store(true);
        saver.join();
    }
}

} // namespace vst3_instance_test
