// One instance's spectrum shown in another instance's editor through an export slot, while both
// play at the pace of their streams: neither audio thread makes a heap call, takes a lock, waits
// for a spin lock or yields (RealtimeProbe.h counts them), whatever the importing editor does with
// the slot meanwhile. The product's description leaves export slots off, so the instances of this
// program are made in the process through the VST 3 binding from the product's description with an
// export slot parameter ("plugin.modMain.export-slot", one value per channel group, 0 for none and
// 1 to 48 for the slots) named by the visualisation collector. The editors are the instances'
// interface clients, fetching their "viz-data" replies on the main thread as an editor's timer
// does.
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/Viz/CAnalysisPreparer.h"
#include "Core/CEventRegistry.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CParamInterfaceClientConnectorUni.h"
#include "RealtimeHost.h"
#include "support/CRecordingVizProcessor.h"
#include "support/EditorProtocolEnd.h"
#include "support/ParamTestTree.h"
#include "support/VstProcessData.h"
#include "support/WrapperTestApp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern const tal::CResourceEntry exportSlotsTestResources[];

namespace {

using delmaro_test::CPacedAudio;
using delmaro_test::loadUnwinder;
using namespace tal;
using Steinberg::kResultOk;
using Steinberg::tresult;

constexpr double kExportRate = 48000.0;
constexpr int kExportFrames = 64;
const char* const kSpectrum = "plugin.modMain.modSpectrum";

// An instance made in this process as a host makes one (stereo, 64-bit, real-time), with an
// editor's interface client that records the frames it receives.
class CInProcessInstance {
public:
    CInProcessInstance() = default;
    CInProcessInstance(const CInProcessInstance&) = delete;
    CInProcessInstance& operator=(const CInProcessInstance&) = delete;
    ~CInProcessInstance() {
        closeEditor();
        if (mEffect == nullptr)
            return;
        mEffect->setProcessing(false);
        mEffect->setActive(false);
        mEffect->terminate();
        mEffect->release();
    }

    void start() {
        using namespace Steinberg::Vst;
        mEffect = static_cast<CAudioWrapperVST3*>(
            static_cast<IAudioProcessor*>(CAudioWrapperVST3::createInstance(nullptr)));
        ASSERT_EQ(mEffect->initialize(nullptr), kResultOk);
        mAudioRoot = mEffect->getRoot();
        SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
        ASSERT_EQ(mEffect->setBusArrangements(&in, 1, &out, 1), kResultOk);
        ProcessSetup setup{kRealtime, kSample64, kExportFrames, kExportRate};
        ASSERT_EQ(mEffect->setupProcessing(setup), kResultOk);
        ASSERT_EQ(mEffect->setActive(true), kResultOk);
        ASSERT_EQ(mEffect->setProcessing(true), kResultOk);
        mL.assign(kExportFrames, 0.0);
        mR = mOl = mOr = mL;
    }
    // One block of stereo noise (audio thread).
    tresult process() {
        using namespace Steinberg::Vst;
        for (int i = 0; i < kExportFrames; ++i) {
            mSeed = mSeed * 1664525u + 1013904223u;
            mL[std::size_t(i)] = mR[std::size_t(i)] = double(std::int32_t(mSeed)) * (0.5 / 2147483648.0);
        }
        double* ins[2] = {mL.data(), mR.data()};
        double* outs[2] = {mOl.data(), mOr.data()};
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers64 = ins;
        outBus.channelBuffers64 = outs;
        ProcessData data = test::oneBusProcessData(inBus, outBus, kSample64, kExportFrames);
        return mEffect->process(data);
    }

    // The editor's end of the parameter protocol, as the editor's description builds it.
    void openEditor() { mEditor.open(&mAudioRoot, &viz); }
    void closeEditor() { mEditor.close(); }
    // The editor's timer: asks for frames and runs the replies (nothing without an editor).
    void tick() {
        if (mEditor.client == nullptr)
            return;
        mEditor.client->requestVizData(30.0);
        ASSERT_EQ(takeMessage(mEditor.connector->pollBaseData()), "");
        ASSERT_EQ(takeMessage(mEditor.connector->onProcessBaseData()), "");
    }
    CAudioInterfaceClient& client() { return *mEditor.client; }
    // Group 0 of the export slot parameter (a user's choice in the editor): 0 none, n slot n - 1.
    void exportTo(double value) {
        CAudioParam* param = mEffect->getCollector()->findParam(CString("plugin.modMain.export-slot"));
        ASSERT_NE(param, nullptr);
        CAudioParamLock lock(param);
        param->setValue(0, nullptr, &lock, value);
    }

    CRecordingVizProcessor viz;

private:
    CAudioWrapperVST3* mEffect = nullptr;
    CObject* mAudioRoot = nullptr;   // the location the editor's root points at
    CEditorProtocolEnd mEditor;
    std::vector<double> mL, mR, mOl, mOr;
    std::uint32_t mSeed = 1;
};

class VST3RealtimeExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::CWrapperTestApp::start(exportSlotsTestResources); }
    static void TearDownTestSuite() { test::CWrapperTestApp::stop(); }
};

// The blocks each audio thread ran since the last take made no heap call and did not wait.
void expectCleanBlocks(CPacedAudio& audio, const std::string& who, const std::string& what) {
    const CPacedAudio::CTotals totals = audio.take();
    EXPECT_GT(totals.blocks, 0) << who << ", " << what;
    EXPECT_EQ(totals.refused, 0) << who << ", " << what;
    EXPECT_EQ(totals.counts.heapCalls, 0) << "heap calls on " << who << "'s audio thread: " << what;
    EXPECT_EQ(totals.counts.lockCalls, 0) << "locks on " << who << "'s audio thread: " << what;
    EXPECT_EQ(totals.counts.spinWaits, 0) << "spin-lock waits on " << who << "'s audio thread: " << what;
    EXPECT_EQ(totals.counts.yieldCalls, 0) << "yields on " << who << "'s audio thread: " << what;
    std::printf("[ figures  ] %-8s %-52s %6ld blocks, %ld heap calls, %ld locks, %ld spin waits\n", who.c_str(),
                what.c_str(), totals.blocks, totals.counts.heapCalls, totals.counts.lockCalls,
                totals.counts.spinWaits);
}

// Two instances play noise at the pace of their streams, each on an audio thread of its own. The
// exporter's group 0 exports to slot 0 and the importer's editor imports its spectrum; then the
// exporter's own editor shows its spectrum too (a copy of each frame goes to the slot), the export
// moves to another slot and back, and the importer stops importing. Each step waits for the
// frames the editors receive (or, where none come, for blocks), and the audio threads are clean.
TEST_F(VST3RealtimeExport, AnImportedSpectrumTakesNoLockOnEitherAudioThread) {
    loadUnwinder();
    CInProcessInstance exporter, importer;
    ASSERT_NO_FATAL_FAILURE(exporter.start());
    ASSERT_NO_FATAL_FAILURE(importer.start());
    ASSERT_NO_FATAL_FAILURE(importer.openEditor());
    CPacedAudio exporting(kExportRate, kExportFrames, [&](long) { return exporter.process(); });
    CPacedAudio importing(kExportRate, kExportFrames, [&](long) { return importer.process(); });
    // A turn of the editors' timers after every few blocks of the exporter.
    const auto turn = [&] {
        exporting.waitBlocks(8);
        importer.tick();
        exporter.tick();
        CAnalysisPreparer::prepareNow();
    };
    const auto imported = [&] { return importer.viz.framesOfSlot[0]; };
    // Turns until `more` frames came through the slot (or thirty seconds of audio passed).
    const auto waitImported = [&](int more) {
        const int until = imported() + more;
        for (int t = 0; t < 3000 && imported() < until; ++t)
            turn();
        return imported() >= until;
    };
    const auto expectClean = [&](const std::string& what) {
        expectCleanBlocks(exporting, "exporter", what);
        expectCleanBlocks(importing, "importer", what);
    };
    for (int t = 0; t < 20; ++t)
        turn();
    expectClean("the start");

    ASSERT_NO_FATAL_FAILURE(exporter.exportTo(1.0));
    const std::int32_t handle = importer.client().listenViz(0, CString(kSpectrum));
    ASSERT_TRUE(waitImported(40)) << "frames of slot 0 in the importing editor: " << imported();
    expectClean("the importer's editor imports slot 0");

    ASSERT_NO_FATAL_FAILURE(exporter.openEditor());
    exporter.client().listenViz(-1, CString(kSpectrum));
    const auto own = [&] { return exporter.viz.framesOfSlot[-1]; };
    for (int t = 0; t < 3000 && own() < 40; ++t)
        turn();
    EXPECT_GE(own(), 40) << "the exporter's editor's own frames";
    ASSERT_TRUE(waitImported(40));
    expectClean("the exporter's editor shows its spectrum too");

    ASSERT_NO_FATAL_FAILURE(exporter.exportTo(3.0));
    for (int t = 0; t < 40; ++t)
        turn();
    ASSERT_NO_FATAL_FAILURE(exporter.exportTo(1.0));
    ASSERT_TRUE(waitImported(40));
    expectClean("the export moved to slot 2 and back");

    importer.client().unlistenViz(handle);
    for (int t = 0; t < 40; ++t)
        turn();
    expectClean("the importer stops importing");

    exporting.pause();
    importing.pause();
}

} // namespace
