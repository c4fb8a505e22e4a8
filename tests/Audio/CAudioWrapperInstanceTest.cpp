// The wrapper with a whole instance: built from a small shared description (a main process that
// applies one gain parameter, the output terminal, two exported parameters, the master registry),
// its block loop over host buffers, the state, routing, oversampling, window size and latency.
#include "Audio/CAudioBlockPool.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioWrapper.h"
#include "Core/AppDataText.h"
#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CApplication.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/Interface/CParamInterfaceBaseConnectorUni.h"
#include "support/CLogCapture.h"
#include "support/ParamTestTree.h"
#include "support/ProductInstance.h"
#include "support/SharedAttrOverride.h"
#include "support/WrapperTestApp.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern const tal::CResourceEntry productTestResources[];

namespace tal {
namespace {

// A binding that records what reaches the host.
class CTestWrapper : public CAudioWrapper {
public:
    std::vector<std::string> hostCalls;

    void setHostParamValue(CAudioExtParam& p) override {
        hostCalls.push_back("value " + std::to_string(p.getIndex()) + " " + std::to_string(p.getNormalized()));
    }
    void notifyProgramChange() override { hostCalls.push_back("program"); }
    void beginHostEdit(std::int32_t index) override { hostCalls.push_back("begin " + std::to_string(index)); }
    void endHostEdit(std::int32_t index) override { hostCalls.push_back("end " + std::to_string(index)); }
    void processParamEvent(const CAudioWrapperEvent& e) override {
        if (CAudioExtParam* p = getExtParamList()->getParam(e.index))
            p->setNormalized(e.value);
    }
    CAudioParam* param(const char* name) { return getCollector()->findParam(CString(name)); }
    CAudioExtParam* ext(int index) { return getExtParamList()->getParam(index); }
};

// One block of frames samples on `channels` host channels in and out, 32- or 64-bit.
template <class T>
std::vector<std::vector<T>> runBlock(CAudioWrapper& x, const std::vector<std::vector<T>>& in, int outChannels) {
    const int frames = int(in[0].size());
    std::vector<std::vector<T>> out(std::size_t(outChannels), std::vector<T>(std::size_t(frames), T(7)));
    std::vector<void*> ins, outs;
    for (const auto& c : in)
        ins.push_back(const_cast<T*>(c.data()));
    for (auto& c : out)
        outs.push_back(c.data());
    x.setHostSampleFormat(sizeof(T) == 8);
    x.setHostChannelCounts(int(in.size()), 0, outChannels);
    x.applyFormatChange();
    x.process(ins.data(), outs.data(), frames);
    return out;
}

// The same with the host's buffers shared between inputs and outputs (64-bit): crossed false, host
// output c writes into input c's buffer; crossed true, outputs 0 and 1 write into inputs 1 and 0.
// Further outputs get buffers of their own.
std::vector<std::vector<double>> runBlockInPlace(CAudioWrapper& x, const std::vector<std::vector<double>>& in,
                                                 int outChannels, bool crossed) {
    const int frames = int(in[0].size());
    std::vector<std::vector<double>> buffers = in;
    buffers.resize(std::size_t(std::max(outChannels, int(in.size()))), std::vector<double>(std::size_t(frames), 7.0));
    auto bufferOf = [crossed](int c) { return std::size_t(crossed && c < 2 ? 1 - c : c); };
    std::vector<void*> ins, outs;
    for (std::size_t c = 0; c < in.size(); ++c)
        ins.push_back(buffers[c].data());
    for (int c = 0; c < outChannels; ++c)
        outs.push_back(buffers[bufferOf(c)].data());
    x.setHostSampleFormat(true);
    x.setHostChannelCounts(int(in.size()), 0, outChannels);
    x.applyFormatChange();
    x.process(ins.data(), outs.data(), frames);
    std::vector<std::vector<double>> out;
    for (int c = 0; c < outChannels; ++c)
        out.push_back(buffers[bufferOf(c)]);
    return out;
}

class CAudioWrapperInstance : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::CWrapperTestApp::start(); }
    static void TearDownTestSuite() { test::CWrapperTestApp::stop(); }
    void SetUp() override {
        ASSERT_EQ(takeMessage(w.init()), "");
        w.activate();
    }

    // One block of frames samples on `channels` host channels in and out, 32- or 64-bit, through w
    // or another instance.
    template <class T>
    std::vector<std::vector<T>> run(const std::vector<std::vector<T>>& in, int outChannels,
                                    CTestWrapper* instance = nullptr) {
        return runBlock(instance != nullptr ? *instance : w, in, outChannels);
    }

    // Starts w at 48 kHz beside reference, an instance made for the test that always runs its graph
    // (no quiet sub-blocks).
    void startBesideReference(CTestWrapper& reference) {
        ASSERT_EQ(takeMessage(reference.init()), "");
        reference.activate();
        reference.allowQuietSubBlocksForTesting(false);
        for (CTestWrapper* x : {&w, &reference}) {
            x->setSampleRate(48000.0);
            x->startProcessing();
        }
    }

    CLogCapture log;
    CTestWrapper w;
};

std::vector<double> ramp(int n, double scale) {
    std::vector<double> v(std::size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        v[std::size_t(i)] = scale * std::sin(0.01 * i + scale);
    return v;
}

TEST_F(CAudioWrapperInstance, IdentityComesFromTheProjectObject) {
    EXPECT_EQ(w.getPluginCode(), 0x61626364u);
    std::int32_t major = 0, minor = 0, patch = 0;
    w.getVersion(major, minor, patch);
    EXPECT_EQ(major * 10000 + minor * 100 + patch, 2 * 10000 + 0 + 13);
    EXPECT_TRUE(w.hasTail());
    EXPECT_EQ(w.getTailSeconds(), 0.4);   // "abc" is not a number
    EXPECT_EQ(w.getInternalChannelCount(), 8);
    EXPECT_EQ(w.getExtParamList()->getCount(), 2);
    EXPECT_EQ(w.findExtParamIndex(w.param("plugin.modMain.gain"), 0, 0), 1);
    EXPECT_EQ(w.findExtParamIndex(w.param("plugin.modMain.gain"), 1, 0), -1);
}

// The exported gain reaches the graph at the next block: output = input x 10^(dB / 20), both sample
// sizes; host channels no graph channel feeds are silent.
TEST_F(CAudioWrapperInstance, BlocksRunTheGraphWithTheHostsParameterValues) {
    w.setSampleRate(48000.0);
    w.startProcessing();
    const std::vector<double> left = ramp(1300, 0.5), right = ramp(1300, 0.25);
    for (double db : {0.0, 6.0, -12.0}) {
        SCOPED_TRACE(db);
        w.ext(1)->setNormalized(w.ext(1)->textToNormalized(CString(std::to_string(db).c_str())));
        const double factor = std::pow(10.0, db / 20.0);
        run<double>({left, right}, 3);   // a gain change may be crossfaded in over the first block
        const auto out64 = run<double>({left, right}, 3);
        std::vector<float> l32(left.begin(), left.end()), r32(right.begin(), right.end());
        const auto out32 = run<float>({l32, r32}, 3);
        for (std::size_t i = 0; i < left.size(); ++i) {
            // The anti-denormal noise stays below 2^-42.
            ASSERT_NEAR(out64[0][i], left[i] * factor, 1e-12) << i;
            ASSERT_NEAR(out64[1][i], right[i] * factor, 1e-12) << i;
            ASSERT_NEAR(out32[0][i], double(l32[i]) * factor, 1e-6) << i;
            ASSERT_EQ(out64[2][i], 0.0) << i;
            ASSERT_EQ(out32[2][i], 0.0f) << i;
        }
    }
}

TEST_F(CAudioWrapperInstance, MissingInputBufferReadsAsNoiseBelowTheDenormalGuard) {
    w.setSampleRate(44100.0);
    w.startProcessing();
    std::vector<double> out(256, 7.0);
    void* outs[1] = {out.data()};
    void* ins[1] = {nullptr};
    w.setHostSampleFormat(true);
    w.setHostChannelCounts(1, 0, 1);
    w.applyFormatChange();
    w.process(ins, outs, 256);
    int zeros = 0;
    for (double x : out) {
        EXPECT_LE(std::fabs(x), std::ldexp(1.0, -42));   // the noise lies in [-2^-42, 2^-42)
        zeros += x == 0.0;
    }
    EXPECT_LT(zeros, 8);
}

// While every process of the graph only hands its blocks on (here: the gain at 0 dB) and nothing
// reaches any of them, sub-blocks skip the graph and copy each host input, noise added as always,
// to the outputs the graph routes it to. Against an instance that always runs its graph, given the
// same noise: host blocks of 1 to 1300 frames (three sub-blocks), 64- and 32-bit samples, a third
// output the graph does not feed, the gain moved off unity and back, one input instead of two and
// back, a stop and a start, the host's buffers shared by inputs and outputs (in place, and
// crossed: an output written before the input of its buffer is read), and blocks without output
// buffers (which show no routing). Every output is the same bit for bit; quiet sub-blocks happen while
// the gain is at 0 dB and not while it is off.
TEST_F(CAudioWrapperInstance, QuietSubBlocksGiveTheGraphsOutputBitForBit) {
    CTestWrapper reference;
    ASSERT_NO_FATAL_FAILURE(startBesideReference(reference));
    reference.setNoiseForTesting(w.noise());
    struct Step {
        int frames;
        bool is64;
        int inputs;
        const char* gainDb;   // set before the block (null: unchanged)
        bool restart;         // stop and start before the block
        int shared = 0;       // 64-bit buffers shared by inputs and outputs: 1 in place, 2 crossed;
                              // 3: no output buffers at all
    };
    const Step steps[] = {
        {512, true, 2, nullptr, false},  {1, true, 2, nullptr, false},      {7, true, 2, nullptr, false},
        {1300, true, 2, nullptr, false}, {32, false, 2, nullptr, false},    {64, true, 2, "6", false},
        {700, true, 2, nullptr, false},  {32, true, 2, "0", false},         {1300, true, 2, nullptr, false},
        {64, false, 1, nullptr, false},  {512, true, 1, nullptr, false},    {300, true, 2, nullptr, false},
        {32, true, 2, nullptr, true},    {1300, false, 2, nullptr, false},  {64, true, 2, nullptr, false, 1},
        {600, true, 2, nullptr, false, 2}, {32, true, 2, nullptr, false, 1}, {32, true, 2, "6", false, 3},
        {32, true, 2, "0", false, 3},    {64, true, 2, nullptr, false},     {64, true, 2, nullptr, false}};
    const std::vector<double> left = ramp(1300, 0.5), right = ramp(1300, 0.25);
    std::vector<std::int64_t> quietAfter;
    for (std::size_t k = 0; k < std::size(steps); ++k) {
        const Step& s = steps[k];
        SCOPED_TRACE("block " + std::to_string(k));
        if (s.restart) {
            for (CTestWrapper* x : {&w, &reference}) {
                x->stopProcessing();
                x->startProcessing();
            }
        }
        if (s.gainDb != nullptr)
            for (CTestWrapper* x : {&w, &reference})
                x->ext(1)->setNormalized(x->ext(1)->textToNormalized(CString(s.gainDb)));
        std::vector<std::vector<double>> in = {std::vector<double>(left.begin(), left.begin() + s.frames),
                                               std::vector<double>(right.begin(), right.begin() + s.frames)};
        in.resize(std::size_t(s.inputs));
        if (s.shared == 3) {
            std::vector<void*> ins = {in[0].data(), in[1].data()};
            for (CTestWrapper* x : {&w, &reference}) {
                x->setHostSampleFormat(true);
                x->setHostChannelCounts(2, 0, 3);
                x->applyFormatChange();
                x->process(ins.data(), nullptr, s.frames);
            }
        } else if (s.shared != 0) {
            const auto ours = runBlockInPlace(w, in, 3, s.shared == 2);
            const auto theirs = runBlockInPlace(reference, in, 3, s.shared == 2);
            for (std::size_t c = 0; c < 3; ++c)
                ASSERT_EQ(std::memcmp(ours[c].data(), theirs[c].data(), ours[c].size() * sizeof(double)), 0) << c;
        } else if (s.is64) {
            const auto ours = run<double>(in, 3);
            const auto theirs = run<double>(in, 3, &reference);
            for (std::size_t c = 0; c < 3; ++c)
                ASSERT_EQ(std::memcmp(ours[c].data(), theirs[c].data(), ours[c].size() * sizeof(double)), 0) << c;
        } else {
            std::vector<std::vector<float>> in32;
            for (const auto& c : in)
                in32.emplace_back(c.begin(), c.end());
            const auto ours = run<float>(in32, 3);
            const auto theirs = run<float>(in32, 3, &reference);
            for (std::size_t c = 0; c < 3; ++c)
                ASSERT_EQ(std::memcmp(ours[c].data(), theirs[c].data(), ours[c].size() * sizeof(float)), 0) << c;
        }
        quietAfter.push_back(w.quietSubBlocks());
    }
    EXPECT_EQ(reference.quietSubBlocks(), 0);
    // Quiet from the second block (the first finds the graph quiet), through the first four
    // blocks' sub-blocks; none while the gain is at 6 dB; quiet again after its return to 0 dB and
    // after the restart.
    EXPECT_EQ(quietAfter[3], 1 + 1 + 3);
    EXPECT_EQ(quietAfter[6], quietAfter[4]);
    EXPECT_GT(quietAfter[8], quietAfter[7]);
    EXPECT_GT(quietAfter[13], quietAfter[12]);
    EXPECT_EQ(quietAfter[16], quietAfter[13] + 1 + 2 + 1);   // buffers shared in place and crossed
    EXPECT_GT(quietAfter[20], quietAfter[18]);                 // after blocks without output buffers
}

// A quiet sub-block on a host thread without flush-to-zero and denormals-are-zero runs without
// them and still gives what they give through the graph (the reference runs its graph under
// them): denormal inputs, those where the noise is exactly 0 among them, come out as the modes make
// them. 64- and 32-bit; the host's modes are as they were after every block, its exception flags
// as the arithmetic raised them.
TEST_F(CAudioWrapperInstance, QuietSubBlocksWithoutTheHostsFlushModesGiveWhatTheModesGive) {
    constexpr unsigned kModes = 0x8040;   // flush-to-zero and denormals-are-zero
    constexpr unsigned kExceptionFlags = 0x3F;
    constexpr int kFrames = 64;
    const unsigned original = _mm_getcsr();
    CTestWrapper reference;
    ASSERT_NO_FATAL_FAILURE(startBesideReference(reference));
    const std::vector<double> left = ramp(kFrames, 0.5), right = ramp(kFrames, 0.25);
    CDenormNoiseGen noise;
    noise.seed(790);   // a seed whose first words hold a noise value of exactly 0
    std::vector<double> values(2 * kFrames);   // the block's noise: channel 0, then channel 1
    CDenormNoiseGen twin = noise;
    twin.fill(values.data(), 2 * kFrames);
    const auto withDenormals = [&](auto tiny, auto negativeTiny) {
        using T = decltype(tiny);
        std::vector<std::vector<T>> in = {std::vector<T>(left.begin(), left.end()),
                                          std::vector<T>(right.begin(), right.end())};
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t k = 0; k < kFrames; ++k)
                if (values[c * kFrames + k] == 0.0 || k % 3 == 0)
                    in[c][k] = k % 2 == 0 ? tiny : negativeTiny;
        return in;
    };
    ASSERT_GT(std::count(values.begin(), values.end(), 0.0), 0);
    const auto same = [](const auto& a, const auto& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
    };
    _mm_setcsr(original & ~kModes);
    for (const bool is64 : {true, false}) {
        SCOPED_TRACE(is64 ? "64-bit" : "32-bit");
        run<double>({left, right}, 2);   // finds the graph quiet
        run<double>({left, right}, 2, &reference);
        w.setNoiseForTesting(noise);
        reference.setNoiseForTesting(noise);
        const std::int64_t quietBefore = w.quietSubBlocks();
        bool equal = false;
        if (is64) {
            const auto in = withDenormals(std::numeric_limits<double>::denorm_min(), -1e-310);
            const auto ours = run<double>(in, 2), theirs = run<double>(in, 2, &reference);
            equal = same(ours[0], theirs[0]) && same(ours[1], theirs[1]);
        } else {
            const auto in = withDenormals(std::numeric_limits<float>::denorm_min(), -1e-40f);
            const auto ours = run<float>(in, 2), theirs = run<float>(in, 2, &reference);
            equal = same(ours[0], theirs[0]) && same(ours[1], theirs[1]);
        }
        EXPECT_TRUE(equal);
        EXPECT_EQ(w.quietSubBlocks(), quietBefore + 1);
        // The modes as they were (the exception flags, which any arithmetic raises, aside).
        EXPECT_EQ(_mm_getcsr() & ~kExceptionFlags, original & ~kModes & ~kExceptionFlags);
    }
    _mm_setcsr(original);
}

TEST_F(CAudioWrapperInstance, StateRoundTripRestoresAndDamagedStatesChangeNothing) {
    CAudioExtParam* gain = w.ext(1);
    gain->setNormalized(0.8);
    CWriteSeqBuffer out;
    ASSERT_EQ(takeMessage(w.getState(out)), "");
    CByteBuffer saved;
    out.moveTo(saved);
    ASSERT_GT(saved.size(), 12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data()), 4), "aprs");

    gain->setNormalized(0.3);
    std::vector<std::uint8_t> truncated(saved.data(), saved.data() + saved.size() / 2);
    std::vector<std::uint8_t> foreign(saved.data(), saved.data() + saved.size());
    foreign[0] = 'a', foreign[1] = 'b', foreign[2] = 'n', foreign[3] = 'k';
    std::vector<std::uint8_t> flipped(saved.data(), saved.data() + saved.size());
    flipped[flipped.size() - 3] ^= 0x5A;
    for (const auto* damaged : {&truncated, &foreign, &flipped}) {
        CMemoryReader in(damaged->data(), std::int32_t(damaged->size()));
        EXPECT_NE(takeMessage(w.setState(in)), "");
        EXPECT_NEAR(gain->getNormalized(), 0.3, 1e-12);
    }
    CMemoryReader in(saved.data(), saved.size());
    ASSERT_EQ(takeMessage(w.setState(in)), "");
    EXPECT_NEAR(gain->getNormalized(), 0.8, 1e-9);
}

std::vector<int> floats(CAudioParam* p, int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(int(p->getCurrent().getElementCount(0) > i ? p->getCurrent().getValue(0, i, 0)
                                                               : p->getCurrent().getDefault(i, 0)));
    return v;
}
std::vector<std::string> texts(CAudioParam* p, int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i)
        v.push_back(textOf(p->getString(0, i)));
    return v;
}
CStringList labels(std::initializer_list<const char*> names) {
    CStringList l;
    for (const char* n : names)
        l.add(n);
    return l;
}

TEST_F(CAudioWrapperInstance, RoutingFollowsTheHostWhileItIsAutomatic) {
    CAudioParam* in = w.param("plugin.modMain.io-params.in-routing");
    CAudioParam* out = w.param("plugin.modMain.io-params.out-routing");
    CAudioParam* grouping = w.param("plugin.modMain.io-params.grouping");
    CAudioParam* names = w.param("plugin.modMain.io-params.in-channel-names");
    CAudioParam* groups = w.param("plugin.modMain.io-params.group-names");
    // A refresh before the host described its channels does nothing.
    w.setChannelLabels(labels({"L", "R", "C"}), CStringList());
    w.refreshRouting(nullptr, nullptr);
    EXPECT_EQ(floats(in, 8), (std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0}));

    w.setChannelLabels(labels({"L", "R"}), CStringList());
    w.updateRouting(true, nullptr, nullptr);
    EXPECT_EQ(texts(names, 2), (std::vector<std::string>{"L", "R"}));
    EXPECT_EQ(texts(groups, 3), (std::vector<std::string>{"STEREO", "G-2", "G-3"}));
    EXPECT_EQ(floats(in, 8), (std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(floats(grouping, 8), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));

    w.setChannelLabels(labels({"L", "R", "C", "Lfe", "Ls", "Rs"}), CStringList());
    w.updateRouting(true, nullptr, nullptr);
    EXPECT_EQ(floats(in, 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 0, 0}));
    EXPECT_EQ(floats(out, 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 0, 0}));
    EXPECT_EQ(floats(grouping, 8), (std::vector<int>{0, 0, 0, 0, 0, 0, 3, 3}));
    EXPECT_EQ(texts(groups, 1), (std::vector<std::string>{"MULTI"}));
    EXPECT_EQ(texts(names, 6), (std::vector<std::string>{"L", "R", "C", "Lfe", "Ls", "Rs"}));

    // Edits by the user stop the automatic routing: an edited in-routing, a group name, a pair.
    // Each edit is one change under the parameter's lock, as the editor's are; the routing update
    // that follows takes the wrapper's lock and then the routing parameters', as the host's does.
    struct Edit {
        const char* param;
        int element;
        double value;
    };
    const auto setElement = [](CAudioParam* p, int element, double value) {
        CAudioParamLock lock(p);
        std::vector<double> values(std::size_t(p->getCurrent().getElementCount(0)));
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = p->getCurrent().getValue(0, int(i), 0);
        const double old = values[std::size_t(element)];
        values[std::size_t(element)] = value;
        CAudioParamChange c;
        c.count = int(values.size());
        c.singleGroup = true;
        c.values = values.data();
        p->applyChange(c, &lock, CAudioParamContext{});
        return old;
    };
    for (const Edit& e : {Edit{"plugin.modMain.io-params.in-routing", 0, 2.0},
                          Edit{"plugin.modMain.io-params.ms-pairs", 3, 1.0}}) {
        SCOPED_TRACE(e.param);
        CAudioParam* p = w.param(e.param);
        const double old = setElement(p, e.element, e.value);
        const std::vector<int> before = floats(in, 8);
        w.setChannelLabels(labels({"L", "R"}), CStringList());
        w.updateRouting(true, nullptr, nullptr);
        EXPECT_EQ(floats(in, 8), before);
        setElement(p, e.element, old);
    }
    groups->setString(0, 2, CString("Drums"), nullptr, nullptr, CAudioParamContext{});
    w.updateRouting(true, nullptr, nullptr);
    EXPECT_EQ(floats(in, 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 0, 0}));
}

// The registry's refresh and the label import run on one thread while another forces routing
// updates (a host that sets its arrangements from a thread of its own): both take the wrapper
// mutex and the routing parameters, always in that order, so neither waits for the other forever.
TEST_F(CAudioWrapperInstance, ConcurrentRoutingRefreshAndForcedUpdate) {
    w.setChannelLabels(labels({"L", "R"}), CStringList());
    w.updateRouting(true, nullptr, nullptr);
    constexpr int kRounds = 200;
    std::thread host([&] {
        for (int i = 0; i < kRounds; ++i)
            w.updateRouting(true, nullptr, nullptr);
    });
    for (int i = 0; i < kRounds; ++i) {
        w.setChannelLabels(i % 2 == 0 ? labels({"L", "R", "C", "Lfe", "Ls", "Rs"}) : labels({"L", "R"}), CStringList());
        w.refreshRouting(nullptr, nullptr);
        w.importChannelLabels();
    }
    host.join();
    // The last labels were stereo; the routing is rebuilt for them once both threads are done.
    w.updateRouting(true, nullptr, nullptr);
    EXPECT_EQ(floats(w.param("plugin.modMain.io-params.in-routing"), 8), (std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0}));
}

TEST_F(CAudioWrapperInstance, OfflineOversamplingDependsOnTheRateAndTheForceSetting) {
    CAudioParam* mode = w.param("plugin.modMain.host-oversampling-mode");
    struct Row {
        double rate;
        const char* force;
        int mode;
    };
    for (const Row& r : {Row{48000, "0", 2}, Row{96000, "0", 1}, Row{192000, "0", 0}, Row{48000, "true", -2},
                         Row{96000, "1", -1}}) {
        SCOPED_TRACE(r.rate);
        writeAppDataString(&CAppData::localScope(), CString("force-auto-oversampling"), CString(r.force), nullptr);
        w.setSampleRate(r.rate);
        w.setOffline(false);
        EXPECT_EQ(w.getOversamplingMode(), 0);   // real time: auto-oversampling-rtmode - 1
        w.setOffline(true);
        EXPECT_EQ(w.getOversamplingMode(), r.mode);
        EXPECT_EQ(mode->getCurrent().getValue(0, 0, 0), double(r.mode));
        EXPECT_EQ(w.param("plugin.modMain.host-offline")->getCurrent().getValue(0, 0, 0), 1.0);
    }
    writeAppDataString(&CAppData::localScope(), CString("force-auto-oversampling"), CString("0"), nullptr);
}

// The host switches to offline processing inside its process call (audio thread) while the main
// thread is inside an application-data read or write (it holds the scopes' locks meanwhile): the
// switch waits for neither, and its mode follows the settings written before.
TEST_F(CAudioWrapperInstance, ConcurrentOfflineSwitchTakesNoApplicationDataLock) {
    writeAppDataString(&CAppData::groupScope(), CString("oversampling-level"), CString("2"), nullptr);
    writeAppDataString(&CAppData::localScope(), CString("force-auto-oversampling"), CString("1"), nullptr);
    w.setSampleRate(48000.0);
    w.setOffline(false);
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false, switchedWhileHeld = false;
    std::optional<std::thread> audio;
    CAppData::groupScope().holdLockForTest([&] {
        CAppData::localScope().holdLockForTest([&] {
            audio.emplace([&] {
                w.setOffline(true);
                std::lock_guard<std::mutex> lock(mutex);
                done = true;
                changed.notify_all();
            });
            std::unique_lock<std::mutex> lock(mutex);
            // The bound serves the failure only: a switch that waits for these locks ends after it.
            switchedWhileHeld = changed.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
        });
    });
    audio->join();
    EXPECT_TRUE(switchedWhileHeld) << "the offline switch waited for the application data";
    EXPECT_EQ(w.getOversamplingMode(), -3);   // level 2, one up below 72 kHz, forced
    writeAppDataString(&CAppData::groupScope(), CString("oversampling-level"), CString("1"), nullptr);
    writeAppDataString(&CAppData::localScope(), CString("force-auto-oversampling"), CString("0"), nullptr);
    w.setOffline(false);
}

TEST_F(CAudioWrapperInstance, WindowSizeFollowsTheParameterScaleAndMinimum) {
    EXPECT_EQ(w.getWindowWidth(), 790);
    EXPECT_EQ(w.getWindowHeight(), 500);
    std::int32_t mw = 0, mh = 0;
    ASSERT_TRUE(w.getMinWindowSize(mw, mh));
    EXPECT_EQ(mw, 658);
    EXPECT_EQ(mh, 230);
    w.onHostResize(600, 200);   // the parameter takes it; the window keeps the minimum
    CAudioParam* size = w.param("plugin.modMain.main-window-size");
    EXPECT_EQ(floats(size, 2), (std::vector<int>{600, 200}));
    EXPECT_EQ(w.getWindowWidth(), 658);
    EXPECT_EQ(w.getWindowHeight(), 230);
    w.onHostResize(1000, 700);
    EXPECT_EQ(w.getWindowWidth(), 1000);
    EXPECT_EQ(w.getWindowHeight(), 700);
    ASSERT_TRUE(w.getMaxWindowSize(mw, mh));
    EXPECT_EQ(mw, 3840);
    EXPECT_EQ(mh, 2160);
    w.onHostResize(5000, 100);   // the width above the maximum, the height below the minimum
    EXPECT_EQ(floats(size, 2), (std::vector<int>{5000, 100}));
    EXPECT_EQ(w.getWindowWidth(), 3840);
    EXPECT_EQ(w.getWindowHeight(), 230);
}

// The editor's size is part of the plug-in's state: a state saved after a resize and restored over
// another size brings the saved size back to the next editor.
TEST_F(CAudioWrapperInstance, WindowSizeIsKeptInTheState) {
    w.onHostResize(1020, 640);
    CWriteSeqBuffer out;
    ASSERT_EQ(takeMessage(w.getState(out)), "");
    CByteBuffer saved;
    out.moveTo(saved);
    w.onHostResize(700, 300);
    EXPECT_EQ(w.getWindowWidth(), 700);
    CMemoryReader in(saved.data(), saved.size());
    ASSERT_EQ(takeMessage(w.setState(in)), "");
    EXPECT_EQ(floats(w.param("plugin.modMain.main-window-size"), 2), (std::vector<int>{1020, 640}));
    w.prepareWindowSize();
    EXPECT_EQ(w.getWindowWidth(), 1020);
    EXPECT_EQ(w.getWindowHeight(), 640);
}

// A size in a state beyond the parameter's range (10 to 8192) comes back within it, and the window
// then keeps to the project's maximum and minimum.
TEST_F(CAudioWrapperInstance, WindowSizeFromAStateIsKeptWithinTheRange) {
    struct Row { std::int32_t savedWidth, savedHeight; std::vector<int> kept; std::int32_t width, height; };
    const Row rows[] = {{100000, 5, {8192, 10}, 3840, 230},
                        {-40, 9000, {10, 8192}, 658, 2160}};
    CAudioParam* size = w.param("plugin.modMain.main-window-size");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.savedWidth);
        w.onHostResize(r.savedWidth, r.savedHeight);
        CWriteSeqBuffer out;
        ASSERT_EQ(takeMessage(w.getState(out)), "");
        CByteBuffer saved;
        out.moveTo(saved);
        w.onHostResize(700, 300);
        CMemoryReader in(saved.data(), saved.size());
        ASSERT_EQ(takeMessage(w.setState(in)), "");
        EXPECT_EQ(floats(size, 2), r.kept);
        w.prepareWindowSize();
        EXPECT_EQ(w.getWindowWidth(), r.width);
        EXPECT_EQ(w.getWindowHeight(), r.height);
    }
}

// The product's hooks run around every instance: the one at construction may fail without failing
// the construction (its message goes to the log, the instance builds and runs), the one at
// destruction runs once, after the instance's object tree is released.
TEST_F(CAudioWrapperInstance, ProductHooksRunAroundEveryInstance) {
    struct CSeen {
        int inits = 0, exits = 0;
        bool treeGoneAtExit = false;
    };
    static CSeen seen;
    seen = {};
    static const CProductInstanceHooks hooks{
        [](CAudioWrapper&) -> CError* {
            ++seen.inits;
            return newError("@talstr_Test_initProductInstance_Refused The product refuses the instance.");
        },
        [](CAudioWrapper& wrapper) {
            ++seen.exits;
            seen.treeGoneAtExit = wrapper.getRoot() == nullptr;
        }};
    CAudioWrapper::setProductHooksForTest(&hooks);
    log.clear();
    {
        CTestWrapper other;
        EXPECT_EQ(seen.inits, 1);
        EXPECT_EQ(seen.exits, 0);
        bool logged = false;
        for (const std::string& line : log.lines())
            logged = logged || line.find("The product refuses the instance.") != std::string::npos;
        EXPECT_TRUE(logged);
        ASSERT_EQ(takeMessage(other.init()), "");
        other.activate();
        other.setSampleRate(48000.0);
        other.startProcessing();
        std::vector<double> in(64, 0.5), out(64, 0.0);
        void* ins[1] = {in.data()};
        void* outs[1] = {out.data()};
        other.setHostSampleFormat(true);
        other.setHostChannelCounts(1, 0, 1);
        other.applyFormatChange();
        other.process(ins, outs, 64);
        EXPECT_NEAR(out[63], 0.5, 1e-9);
    }
    CAudioWrapper::setProductHooksForTest(nullptr);
    EXPECT_EQ(seen.inits, 1);
    EXPECT_EQ(seen.exits, 1);
    EXPECT_TRUE(seen.treeGoneAtExit);
}

// The graph takes its blocks from row 0 of the instance's block pool, the one table init makes,
// as the host input conversion does.
TEST_F(CAudioWrapperInstance, GraphAndHostInputsTakeBlocksFromThePoolsFirstRow) {
    CAudioBlockPool* blocks = w.getBlockPool();
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(blocks->rowCount(), 1);
    EXPECT_EQ(blocks->getRow(0), blocks);
    w.setSampleRate(48000.0);
    w.startProcessing();
    const std::int64_t before = blocks->madeBlocks();
    EXPECT_GT(before, 0);   // the reserve made when processing started
    run<double>({ramp(512, 0.5), ramp(512, 0.25)}, 2);
    EXPECT_EQ(blocks->madeBlocks(), before);   // served from the reserve
    EXPECT_EQ(blocks->rowCount(), 1);
}

TEST_F(CAudioWrapperInstance, LatencyChangeIsReportedOnceUntilTheHostAsks) {
    CAudioParam* flag = w.param("plugin.modMain.host-latency-change");
    w.acknowledgeLatency();
    EXPECT_EQ(flag->getCurrent().getValue(0, 0, 0), 0.0);
    w.onLatencyChanged();
    EXPECT_EQ(flag->getCurrent().getValue(0, 0, 0), 1.0);
    w.acknowledgeLatency();
    EXPECT_EQ(flag->getCurrent().getValue(0, 0, 0), 0.0);
}

using test::CSharedAttrOverride;

// The message of a second instance's set-up, built with one attribute changed.
std::string initMessage(const char* path, const char* attr, const char* value) {
    CSharedAttrOverride change(path, attr, value);
    CTestWrapper other;
    return takeMessage(other.init());
}

// The event names of the messages waiting for a client of an instance's base connector.
std::vector<std::string> waitingNames(CParamInterfaceBaseConnectorUni& connector, std::int32_t clientId) {
    std::vector<std::string> names;
    CByteBuffer message;
    while (connector.takeBaseData(clientId, message)) {
        CMemoryReader reader(message.data(), message.size());
        CString name;
        EXPECT_EQ(takeMessage(reader.readString(name)), "");
        names.push_back(textOf(name));
    }
    return names;
}

// With a side chain the rebuild appends the side-chain channels to the routed inputs, marks them
// muted (no output) and maps the main channels onto them; a routing it wrote stays automatic for
// the next arrangement, and a broken run of muted channels stops it.
TEST_F(CAudioWrapperInstance, SidechainChannelsFollowTheMainOnesWhileTheRoutingIsAutomatic) {
    CSharedAttrOverride change("project", "use-sidechain", "true");
    CTestWrapper sc;
    ASSERT_EQ(takeMessage(sc.init()), "");
    sc.activate();
    const auto values = [&](const char* name) { return floats(sc.param(name), 8); };
    const char* kIn = "plugin.modMain.io-params.in-routing";
    const char* kOut = "plugin.modMain.io-params.out-routing";
    const char* kGrouping = "plugin.modMain.io-params.grouping";
    const char* kMap = "plugin.modMain.io-params.sidechain";
    const char* kMute = "plugin.modMain.io-params.sidechain-mute";
    struct Step {
        std::vector<const char*> main, side;
        std::vector<int> in, out, grouping, map, mute;
    };
    const Step steps[] = {
        // Stereo with a stereo side chain: inputs 3 and 4 are the side chain, main 0/1 map onto 2/3.
        {{"L", "R"}, {"SL", "SR"}, {1, 2, 3, 4, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 2, 3, 3},
         {2, 3, 2, 3, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 0, 0}},
        // A one-channel side chain: both main channels map onto it.
        {{"L", "R"}, {"S"}, {1, 2, 3, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 2, 2, 3, 3},
         {2, 2, 2, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0}},
        // 5.1 with a stereo side chain fills all eight channels.
        {{"L", "R", "C", "Lfe", "Ls", "Rs"}, {"SL", "SR"}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0}, {6, 7, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 1, 1}},
        // Without side-chain labels: identity mapping, nothing muted.
        {{"L", "R"}, {}, {1, 2, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3},
         {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.main.size()) + " + " + std::to_string(step.side.size()));
        CStringList main, side;
        for (const char* l : step.main)
            main.add(l);
        for (const char* l : step.side)
            side.add(l);
        sc.setChannelLabels(main, side);
        sc.updateRouting(true, nullptr, nullptr);
        EXPECT_EQ(values(kIn), step.in);
        EXPECT_EQ(values(kOut), step.out);
        EXPECT_EQ(values(kGrouping), step.grouping);
        EXPECT_EQ(values(kMap), step.map);
        EXPECT_EQ(values(kMute), step.mute);
    }

    // A muted run with a gap is the user's: a new arrangement changes nothing.
    sc.setChannelLabels(labels({"L", "R"}), labels({"SL", "SR"}));
    sc.updateRouting(true, nullptr, nullptr);
    CAudioParam* mute = sc.param(kMute);
    {
        CAudioParamLock lock(mute);
        double v[8] = {0, 0, 1, 0, 1, 0, 0, 0};
        CAudioParamChange c;
        c.count = 8;
        c.singleGroup = true;
        c.values = v;
        mute->applyChange(c, &lock, CAudioParamContext{});
    }
    const std::vector<int> before = values(kIn);
    sc.setChannelLabels(labels({"L", "R", "C", "Lfe", "Ls", "Rs"}), CStringList());
    sc.updateRouting(true, nullptr, nullptr);
    EXPECT_EQ(values(kIn), before);
    EXPECT_EQ(values(kMute), (std::vector<int>{0, 0, 1, 0, 1, 0, 0, 0}));
}

// Start and stop (activation runs one of each) and format changes post their editor messages,
// which an editor's fetch builds; a new sample rate is sent at once.
TEST_F(CAudioWrapperInstance, ProcessingStateReachesTheEditorsAsTheProjectSays) {
    struct Case {
        const char* alwaysActive;
        std::vector<std::string> activation;
    };
    const std::vector<Case> cases = {
        {"true", {"start-viz", "update-io-channel-counts", "clear-client"}},
        {"false", {"start-viz", "clear-client", "update-io-channel-counts", "stop-viz"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alwaysActive);
        CSharedAttrOverride change("project", "is-viz-always-active", c.alwaysActive);
        CTestWrapper other;
        ASSERT_EQ(takeMessage(other.init()), "");
        auto* connector = dynamic_cast<CParamInterfaceBaseConnectorUni*>(
            other.getRoot()->findObject(CString("plugin.interface-base-connector")));
        ASSERT_NE(connector, nullptr);
        const std::int32_t client = connector->registerClient(nullptr);
        other.activate();
        EXPECT_TRUE(waitingNames(*connector, client).empty());   // posted, not yet built
        connector->sendPostedMessages();
        EXPECT_EQ(waitingNames(*connector, client), c.activation);

        other.setSampleRate(96000.0);
        other.setSampleRate(96000.0);   // the same rate: nothing
        EXPECT_EQ(waitingNames(*connector, client), (std::vector<std::string>{"update-sample-rate"}));
        other.applyFormatChange();      // the rate marked the format changed
        other.applyFormatChange();      // already applied: nothing more
        connector->sendPostedMessages();
        EXPECT_EQ(waitingNames(*connector, client), (std::vector<std::string>{"update-io-channel-counts"}));
        connector->unregisterClient(client);
    }
}

TEST_F(CAudioWrapperInstance, SetUpRequiresEveryPartWithItsClass) {
    struct Case {
        const char* path;
        const char* attr;
        const char* value;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"audio", "plugin-tag", "plugin-no-interface",
         "Unable to find object 'plugin.interface-base' ('plugin.interface-base') at ."},
        {"audio", "plugin-tag", "plugin-wrong-interface",
         "Incompatible type of object 'plugin.interface-base' ('plugin.interface-base') at ."},
        {"audio", "plugin-tag", "plugin-no-cctable",
         "Unable to find object 'plugin.cctable' ('plugin.cctable') at ."},
        {"project", "app-version", "1", "Invalid version specification in string '1'."},
        {"project", "app-version", "1.-2", "Invalid version specification in string '1.-2'."},
        {"project", "app-version", "1.2.3.4", "Invalid version specification in string '1.2.3.4'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(initMessage(c.path, c.attr, c.value), c.message);
    }
    // The instance of the fixture, built from the whole template, is not disturbed.
    EXPECT_TRUE(w.isInitialised());
}

// The uncalled state variants: a program or the program bank, with or without the 16-byte header.
TEST_F(CAudioWrapperInstance, StateRecordsRoundTripWithAndWithoutHeader) {
    CAudioExtParam* gain = w.ext(1);
    for (const bool bank : {false, true}) {
        for (const bool header : {false, true}) {
            SCOPED_TRACE(std::string(bank ? "bank" : "preset") + (header ? " with header" : ""));
            gain->setNormalized(0.8);
            CByteBuffer record;
            ASSERT_EQ(takeMessage(w.saveStateRecord(record, bank, header)), "");
            const int skip = header ? 16 : 0;
            ASSERT_GT(record.size(), skip + 12);
            for (int i = 0; i < skip; ++i)
                EXPECT_EQ(record.data()[i], 0) << i;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()) + skip, 4), bank ? "abnk" : "aprs");

            gain->setNormalized(0.3);
            // The other kind of record is refused and changes nothing.
            EXPECT_NE(takeMessage(w.loadStateRecord(record.data(), record.size(), !bank, header)), "");
            EXPECT_NEAR(gain->getNormalized(), 0.3, 1e-12);
            ASSERT_EQ(takeMessage(w.loadStateRecord(record.data(), record.size(), bank, header)), "");
            EXPECT_NEAR(gain->getNormalized(), 0.8, 1e-9);
        }
    }
    // With the header, data that holds no more than the header is ignored.
    gain->setNormalized(0.3);
    const std::uint8_t zeros[16] = {};
    EXPECT_EQ(takeMessage(w.loadStateRecord(zeros, 16, false, true)), "");
    EXPECT_NEAR(gain->getNormalized(), 0.3, 1e-12);
}

TEST_F(CAudioWrapperInstance, GesturesReachTheHostOnlyForExportedElements) {
    w.hostCalls.clear();
    w.beginParamGesture(w.param("plugin.modMain.gain"), 0, 0);
    w.endParamGesture(w.param("plugin.modMain.gain"), 0, 0);
    w.beginParamGesture(w.param("plugin.modMain.io-params.in-routing"), 0, 0);
    EXPECT_EQ(w.hostCalls, (std::vector<std::string>{"begin 1", "end 1"}));
}

TEST_F(CAudioWrapperInstance, ParameterChangesFromInsideReachTheHostButTheHostsOwnDoNot) {
    w.hostCalls.clear();
    w.ext(1)->setNormalized(0.25);   // the host's own change: not echoed
    EXPECT_TRUE(w.hostCalls.empty());
    w.param("plugin.modMain.gain")->setValue(0, nullptr, nullptr, 1.0);   // unity gain from the editor
    ASSERT_EQ(w.hostCalls.size(), 1u);
    EXPECT_EQ(w.hostCalls[0].rfind("value 1 ", 0), 0u);
}

TEST_F(CAudioWrapperInstance, TrackNameIsSetOnlyWhenItDiffers) {
    struct CCounter : CAudioParamListener {
        ~CCounter() override { detach(); }
        int changes = 0;
        void onParamChange(const CAudioParamUpdateInfo&) override { ++changes; }
    } counter;
    CAudioParam* name = w.param("plugin.modMain.host-track-name");
    name->addListener(&counter);
    w.setHostTrackName(CString("Vocals"));
    EXPECT_EQ(textOf(w.getHostTrackName()), "Vocals");
    EXPECT_EQ(counter.changes, 1);
    w.setHostTrackName(CString("Vocals"));
    EXPECT_EQ(counter.changes, 1);
    w.setHostTrackName(CString("Drums"));
    EXPECT_EQ(counter.changes, 2);
    name->removeListener(&counter);
}

} // namespace
} // namespace tal

namespace tal {
namespace {

TEST_F(CAudioWrapperInstance, LabelImportWritesTheNamesOnlyWhenTheyDiffer) {
    struct CCounter : CAudioParamListener {
        ~CCounter() override { detach(); }
        int changes = 0;
        void onParamChange(const CAudioParamUpdateInfo&) override { ++changes; }
    } counter;
    CAudioParam* names = w.param("plugin.modMain.io-params.in-channel-names");
    names->addListener(&counter);
    w.setChannelLabels(labels({"Mid", "Side", "C"}), labels({"SL"}));
    w.importChannelLabels();
    EXPECT_EQ(texts(names, 4), (std::vector<std::string>{"Mid", "Side", "C", "SL"}));
    EXPECT_EQ(counter.changes, 1);
    w.importChannelLabels();
    EXPECT_EQ(counter.changes, 1);
    names->removeListener(&counter);
}

// The product's instance: every band off, the graph (nodes, stacked bands, output gain, bypass)
// only hands blocks on, and sub-blocks skip it. Against an instance that always runs its graph,
// given the same noise, through a band switched on (a crossfade), its gain moved (a morph) and off
// again, the output gain moved and back, the bypass on and off, an editor-only parameter (the
// selected band) and a stop and start, in host blocks of 1 to 1300 frames of 64-bit samples: every
// output is the same bit for bit; quiet sub-blocks happen while nothing but the editor's parameter
// changes, and not while a band filters or the gain or the bypass acts.
class CAudioWrapperProduct : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::CWrapperTestApp::start(productTestResources); }
    static void TearDownTestSuite() { test::CWrapperTestApp::stop(); }

    CLogCapture log;
};

TEST_F(CAudioWrapperProduct, QuietSubBlocksGiveTheGraphsOutputBitForBit) {
    CTestWrapper ours, reference;
    for (CTestWrapper* x : {&ours, &reference}) {
        ASSERT_EQ(takeMessage(x->init()), "");
        x->activate();
        x->setSampleRate(48000.0);
        x->startProcessing();
    }
    reference.allowQuietSubBlocksForTesting(false);
    reference.setNoiseForTesting(ours.noise());
    const char* eq = "plugin.modMain.modDelmaro.eq-params.";
    struct Change {
        int block;
        std::string name;
        int element;
        const char* text;
    };
    const std::vector<Change> changes = {
        {10, std::string(eq) + "mode", 2, "Peaking"},    {10, std::string(eq) + "gain", 2, "6"},
        {25, std::string(eq) + "gain", 2, "-4"},         {40, std::string(eq) + "mode", 2, "Off"},
        {60, "plugin.modMain.modOutGain.gain", 0, "3"},  {75, "plugin.modMain.modOutGain.gain", 0, "0"},
        {90, "plugin.modMain.bypass-enable", 0, "On"},   {100, "plugin.modMain.bypass-enable", 0, "Off"},
        {110, std::string(eq) + "band-sel", 0, "3"}};
    const int lengths[] = {32, 512, 7, 1300, 64, 1};
    std::vector<std::int64_t> quietAfter;
    std::uint64_t seed = 99;
    for (int k = 0; k < 130; ++k) {
        SCOPED_TRACE("block " + std::to_string(k));
        for (const Change& c : changes) {
            if (c.block != k)
                continue;
            for (CTestWrapper* x : {&ours, &reference}) {
                ASSERT_TRUE(test::CProductInstance::setText(*x->getCollector(), c.name.c_str(), c.element, c.text))
                    << c.name;
            }
        }
        if (k == 120) {
            for (CTestWrapper* x : {&ours, &reference}) {
                x->stopProcessing();
                x->startProcessing();
            }
        }
        const int n = lengths[k % std::size(lengths)];
        std::vector<std::vector<double>> in(2, std::vector<double>(std::size_t(n)));
        for (auto& channel : in)
            for (double& v : channel) {
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                v = double(seed >> 11) * (1.0 / 9007199254740992.0) - 0.5;
            }
        const auto a = runBlock(ours, in, 2);
        const auto b = runBlock(reference, in, 2);
        for (std::size_t c = 0; c < 2; ++c)
            ASSERT_EQ(std::memcmp(a[c].data(), b[c].data(), a[c].size() * sizeof(double)), 0) << c;
        quietAfter.push_back(ours.quietSubBlocks());
    }
    EXPECT_EQ(reference.quietSubBlocks(), 0);
    EXPECT_GT(quietAfter[9], quietAfter[1]);     // every band off
    EXPECT_EQ(quietAfter[39], quietAfter[9]);    // band 3 on
    EXPECT_GT(quietAfter[59], quietAfter[50]);   // off again, after its crossfade
    EXPECT_EQ(quietAfter[74], quietAfter[59]);   // the output gain at 3 dB
    EXPECT_GT(quietAfter[89], quietAfter[80]);
    EXPECT_EQ(quietAfter[99], quietAfter[89]);   // bypassed
    EXPECT_GT(quietAfter[119], quietAfter[110]); // the selected band changes nothing of the graph
    EXPECT_GT(quietAfter[129], quietAfter[121]); // after the restart
}

} // namespace
} // namespace tal
