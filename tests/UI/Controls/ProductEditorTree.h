#pragma once
// The product's editor on a real plug-in instance in the same process, as the VST 3 editor view and
// the headless shot build it: the application started from the product's resource files, one
// instance made and set up as a host does (stereo, 48 kHz, processing), and the editor description
// loaded on a root that reaches the instance's base connector. run() plays frames: a block of audio
// (unless isAudioRunning is cleared; noise when isNoise is set),
// the main loop's posted calls and timers, and the event bridges, so requests reach the audio side
// and its answers come back. find() looks below the main window's root view.
// setHostParameter sets an instance parameter as a host does (setPeakAt200 band 1) and
// hostParameterText reads the text a host shows for one; mouse() queues a pointer event for
// the main window, which the next frame delivers. takeDrawnSectors tells which sectors the paints
// since its last call drew.
#include "Audio/Processes/ProcessCreators.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/EditorRoot.h"
#include "Core/CApplication.h"
#include "Core/CAttrValue.h"
#include "Core/CDeferredRelease.h"
#include "Core/CError.h"
#include "Core/CEventRegistry.h"
#include "Core/CObjectEventBridgeHandler.h"
#include "Core/CPumpedEventBridge.h"
#include "Core/CSystem.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CXMLLoader.h"
#include "Other/Interface/CParamInterfaceClientConnector.h"
#include "Platform/CNativeEvent.h"
#include "Platform/CHeadlessWindowBackend.h"
#include "Platform/CPumpedMainLoopTimers.h"
#include "ProductCreators.h"
#include "ProductResources.h"
#include "UI/CSector.h"
#include "UI/CUIParam.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CButton.h"
#include "support/AppDataFolder.h"
#include "support/CLogCapture.h"
#include "support/StreamTestHelpers.h"
#include "support/TempFolder.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tal {

// A sector a paint drew: the part it drew, in window pixels, and the views drawn there.
struct CDrawnSector {
    CPixelRect rect;
    std::string views;   // their short names, for failure messages
};

class CProductEditorTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(delmaro_tool::indexProductResources(), "");
        installProcessFactories();
        sPrefs = std::make_unique<test::TempFolder>();
        CSystem::setUserPreferencesFolderForTest(CString(sPrefs->path().c_str()));
        CApplicationSetup setup;
        setup.creatorTables = productCreatorTables();
        setup.sharedDataName = "SharedData.xml";
        CLogCapture log;
        ASSERT_EQ(test::takeMessage(CApplication::startApplication(setup)), "");
    }
    static void TearDownTestSuite() {
        CWorkerThreadPool::releaseIdleWorkers();
        CDeferredRelease::finish();
        CApplication::finishApplication();
        CSystem::setUserPreferencesFolderForTest(CString());
        sPrefs.reset();
    }

    void SetUp() override {
        using namespace Steinberg;
        using namespace Steinberg::Vst;
        // Each test starts from empty application data (banks, the default preset, remembered
        // selections, colour schemes), whatever the tests before it stored.
        usePreferences(prefs.path());
        CMainLoopTimers::setCurrent(&loop);
        CWindowBackend::setCurrent(&screen);
        effect = static_cast<CAudioWrapperVST3*>(static_cast<IAudioProcessor*>(CAudioWrapperVST3::createInstance(nullptr)));
        ASSERT_NE(effect, nullptr);
        ASSERT_EQ(effect->initialize(nullptr), kResultOk);
        audioRoot = effect->getRoot();
        SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
        ASSERT_EQ(effect->setBusArrangements(&in, 1, &out, 1), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
        ASSERT_EQ(effect->setupProcessing(setup), kResultOk);
        effect->setProcessing(true);
        openEditor(4);
    }
    // Builds the editor's tree from the product description over the instance and runs `frames`
    // frames; as a host opens the editor (again, after the previous tree was released).
    void openEditor(int frames) {
        auto* handler = new CObjectEventBridgeHandler;
        root = handler;
        root->initRoot(new CEventRegistry);
        bridge = std::make_unique<CPumpedEventBridge>(*handler);
        setUpEditorRoot(*root, &audioRoot, nullptr, visualScale);
        ASSERT_EQ(test::takeMessage(CXMLLoader::loadXMLData(*root, CString(TAL_DEFAULT_UI_DESCRIPTION), true)), "");
        ASSERT_EQ(test::takeMessage(applyDefaultPalette(*root)), "");
        // Every reply fetched runs in the pass that fetched it, however slow the build (a sanitizer,
        // a loaded machine): the tests count frames, not reply budgets.
        CParamInterfaceClientConnector::setReplyBudgetInTree(*root, std::numeric_limits<std::uint64_t>::max());
        run(frames);
    }
    void TearDown() override {
        bridge.reset();
        if (root != nullptr) root->release();
        root = nullptr;
        if (effect != nullptr) {
            effect->setProcessing(false);
            effect->terminate();
            effect->release();
        }
        CWindowBackend::setCurrent(nullptr);
        CMainLoopTimers::setCurrent(nullptr);
        usePreferences(sPrefs != nullptr ? sPrefs->path() : std::string());
    }
    static void usePreferences(const std::string& folder) {
        CSystem::setUserPreferencesFolderForTest(CString(folder.c_str()));
        test::AppDataFolder::resetScopes();
    }

    // Frames of 25 ms: one block of silence, then the loop and the bridges, twice. The time spent
    // delivering the window's events (input and paints) adds to eventSeconds.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            if (isAudioRunning)
                processBlock();
            for (int turn = 0; turn < 2; ++turn) {
                loop.runPostedCalls();
                bridge->pump();
                const auto start = std::chrono::steady_clock::now();
                screen.processEvents();
                eventSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                loop.advance(0.0125);
            }
        }
    }
    // Frames until the editor has settled: the first paints and replies take frames, and the views'
    // fades and animations run on the frame clock, which reads this loop's clock: 40 frames, a second
    // of it.
    void settle() { run(40); }

    // The id of the instance's host parameter with a title; false (and a failure) when there is none.
    bool findHostParameter(const char* title, Steinberg::Vst::ParamID& id) {
        using namespace Steinberg;
        for (int32 i = 0; i < effect->getParameterCount(); ++i) {
            Vst::ParameterInfo info{};
            EXPECT_EQ(effect->getParameterInfo(i, info), kResultOk);
            char narrow[128] = {};
            UString(info.title, 128).toAscii(narrow, 128);
            if (std::string(narrow) == title) {
                id = info.id;
                return true;
            }
        }
        ADD_FAILURE() << "no host parameter " << title;
        return false;
    }
    // A host parameter of the instance set from its text, as a host sets it.
    void setHostParameter(const char* title, const char* text) {
        using namespace Steinberg;
        Vst::ParamID id = 0;
        if (!findHostParameter(title, id))
            return;
        Vst::String128 wide{};
        UString(wide, 128).fromAscii(text);
        Vst::ParamValue value = 0.0;
        ASSERT_EQ(effect->getParamValueByString(id, wide, value), kResultOk) << title << "=" << text;
        ASSERT_EQ(effect->setParamNormalized(id, value), kResultOk);
    }
    // The text a host shows for a host parameter's current value ("<none>" without the parameter).
    std::string hostParameterText(const char* title) {
        using namespace Steinberg;
        Vst::ParamID id = 0;
        if (!findHostParameter(title, id))
            return "<none>";
        Vst::String128 wide{};
        EXPECT_EQ(effect->getParamStringByValue(id, effect->getParamNormalized(id), wide), kResultOk);
        char narrow[128] = {};
        UString(wide, 128).toAscii(narrow, 128);
        return narrow;
    }
    // Asks for a main window size in points as the window-size parameter does (the resizer keeps the
    // window within its limits; its throttling timer reads the frames' clock); the frames after the
    // call carry it out.
    void setWindowSize(double width, double height) {
        auto* size = dynamic_cast<CUIParam*>(
            root->findObject(CString("ui.main-window.window-renderer.window-resizer.ui-param-winsize")));
        ASSERT_NE(size, nullptr);
        CUIParamValue value;
        value[0] = width;
        size->setPlainValue(0, -1, value);
        value[0] = height;
        size->setPlainValue(1, -1, value);
    }
    // Band 1 a peak of +6 dB at 200 Hz, set as a host sets it.
    void setPeakAt200() {
        setHostParameter("Type1", "Peaking");
        setHostParameter("Gain1", "6");
        setHostParameter("Freq1", "200");
    }
    // A pointer event for the main window at (x, y) of the editor's layout at 1x: a move with the
    // buttons held, or a button going down or up. The window's points are those times the visual
    // scale (the editor drawn larger has a larger window).
    void mouse(CNativeEvent::Type type, double x, double y, bool down = false, std::uint32_t modifiers = 0) {
        auto* renderer = find<CWindowRenderer>("window-renderer");
        ASSERT_NE(renderer, nullptr);
        screen.injectEvent(renderer->windowId(), pointerEvent(type, x * visualScale, y * visualScale, down, modifiers));
    }
    // A pointer event at (x, y) points of whatever it is given to.
    static CNativeEvent pointerEvent(CNativeEvent::Type type, double x, double y, bool down, std::uint32_t modifiers) {
        CNativeEvent e;
        e.type = type;
        e.x = x;
        e.y = y;
        e.down = down;
        e.modifiers = modifiers;
        return e;
    }
    // Any native event (keys among them) for the main window.
    void inject(const CNativeEvent& event) {
        auto* renderer = find<CWindowRenderer>("window-renderer");
        ASSERT_NE(renderer, nullptr);
        screen.injectEvent(renderer->windowId(), event);
    }

    void processBlock() {
        using namespace Steinberg::Vst;
        constexpr int kFrames = 600;
        std::vector<std::vector<float>> in(2, std::vector<float>(kFrames, 0.0f));
        if (isNoise)
            for (std::vector<float>& channel : in)
                for (float& x : channel) {
                    noiseSeed = noiseSeed * 1664525u + 1013904223u;
                    x = float(double(std::int32_t(noiseSeed)) * (0.55 / 2147483648.0));
                }
        std::vector<std::vector<float>> out = in;
        float* inPtrs[2] = {in[0].data(), in[1].data()};
        float* outPtrs[2] = {out[0].data(), out[1].data()};
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = 2;
        inBus.channelBuffers32 = inPtrs;
        outBus.numChannels = 2;
        outBus.channelBuffers32 = outPtrs;
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = kFrames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        EXPECT_EQ(effect->process(data), Steinberg::kResultOk);
    }

    // The sectors drawn since the last call: a paint fills the draw list of each sector it draws,
    // and this empties them again.
    static std::vector<CDrawnSector> takeDrawnSectors(CSectorMap& map) {
        std::vector<CDrawnSector> out;
        for (int i = 0; i < map.sectorCount(); ++i) {
            CSector& sector = *map.sectorAt(i);
            if (sector.drawList.isEmpty())
                continue;
            CDrawnSector drawn{{sector.windowRect.x + sector.clipRect.x, sector.windowRect.y + sector.clipRect.y,
                                sector.clipRect.width, sector.clipRect.height},
                               ""};
            for (int k = 0; k < sector.drawList.count(); ++k)
                if (auto* view = dynamic_cast<CView*>(sector.drawList[k]))
                    drawn.views += std::string(view->getShortName().narrowed().chars8()) + " ";
            out.push_back(drawn);
            sector.drawList.clear();
        }
        return out;
    }

    template <class T>
    T* find(const std::string& path) {
        return dynamic_cast<T*>(root->findObject(CString(("ui.main-window." + path).c_str())));
    }
    // A left press and release on a button, as a click on it runs them.
    static void pressAndRelease(CObject* object) {
        auto* button = dynamic_cast<CButton*>(object);
        ASSERT_NE(button, nullptr);
        CAttrMap none;
        ASSERT_EQ(test::takeMessage(button->onMousePress(none)), "");
        ASSERT_EQ(test::takeMessage(button->onMouseRelease(none)), "");
    }
    static std::string textOf(const CObject* object, const char* name) {
        CAttrValue* value = object != nullptr ? object->attrs().findValue(name) : nullptr;
        return value != nullptr ? std::string(value->asText().narrowed().chars8()) : std::string("<none>");
    }

    static inline std::unique_ptr<test::TempFolder> sPrefs;   // the suite's, while no test runs
    test::TempFolder prefs;                                    // the test's own
    double visualScale = 1.0;   // set before SetUp to draw the editor larger
    bool isAudioRunning = true; // run() processes a block per frame (a host that stopped does not)
    bool isNoise = false;       // the blocks carry noise (about -10 dBFS RMS) instead of silence
    std::uint32_t noiseSeed = 1;
    double eventSeconds = 0.0;  // spent in the window's event deliveries by run()
    CPumpedMainLoopTimers loop;
    CHeadlessWindowBackend screen;
    CAudioWrapperVST3* effect = nullptr;
    CObject* audioRoot = nullptr;
    CObject* root = nullptr;
    std::unique_ptr<CPumpedEventBridge> bridge;
};

} // namespace tal
