// "delmaro-tool shot": the editor drawn headless into a PNG.
//
//   shot OUT.png [--description FILE] [--size WxH] [--scale S] [--program N] [--set "NAME=TEXT"]... [--events FILE]
//        [--popup VIEW] [--error VIEW=TEXT] [--progress TITLE=FRACTION] [--signal silence|noise] [--audio IN.wav]
//        [--jobs N] [--log FILE] [--get NAME]... [--clipboard]
//
// starts the application as the plug-in does (the product's shared description with its fonts, image
// sets, palette and application-data defaults, read from the build's files), makes one plug-in
// instance through the VST 3 factory as a host does and drives it (set up, processing blocks of
// silence, of noise with --signal noise, or of the wave file named by --audio, played in a loop at
// the file's sample rate, on every frame), builds the editor's tree on that
// instance as the VST 3 editor view does, loads the editor's description (the product's compiled
// UserInterface.xml unless --description names another, compiled or in its XML form), opens its
// main window on the headless window backend with a manually pumped main loop and event bridge,
// lets the editor run a few frames (with --audio, until the whole file has gone through the
// instance at least once) and writes the window's pixels. --size sets the main window's
// size in points, --scale the visual scale; without it the editor follows its stored scale setting
// (100 % in the scratch folder the shot keeps its application data in), as an editor root with
// "VisualScale" 0 does, so a scale chosen in the editor redraws it at that scale. --program N chooses
// the instance's program N (from 0, as `host info` lists them) through its program-change parameter
// as a host does, before the settings. --set NAME=TEXT sets the instance's host parameter of
// that title from its text as an editor does (and as a host does, with the next block), else the
// instance's parameter of that full name, "@G" and ":E" naming a channel group and an element
// ("plugin.modMain.io-params.grouping:1=1", "plugin.modMain.modOutGain.gain@1=-3"), else an
// attribute of the main window's root view (repeatable).
// --log writes the framework's log to FILE. --get NAME prints "NAME=TEXT" once the shot is
// written: the text of the instance's host parameter of that title as the plug-in shows it to a
// host, else of the instance's parameter of that full name ("plugin.modMain.modDelmaro.
// spectrum-params.fill", with "@G" and ":E" as for --set), or for "VIEW:ATTR" the attribute ATTR of
// that view below the main window's root view (repeatable; an unknown name is an error);
// "VIEW:@box" is the view's rectangle and "VIEW:@text" a caption's drawn text, in window pixels.
// --events replays a script
// of input events (tools/EventScripts.md): pointer moves, presses and releases, wheel steps, keys,
// text, waits on the pumped clock, changes of the input signal and screenshots along the way. A
// shot shows the main window and, when others (popups) are open, every window on one canvas as
// they lie on the screen. --popup
// toggles the popup of a view (its path below the main window's root view, such as "panel.knob")
// before the script runs; --error VIEW=TEXT then shows TEXT in that view's error window as a failed
// action of the view does (an empty VIEW is the root view). --progress TITLE=FRACTION opens the
// progress window of a long operation over the main window, titled TITLE, with the caption "Step 2 of
// 5", the current task at FRACTION and the whole at half of it, and Pause. --clipboard prints "clipboard=TEXT", the
// clipboard's text once the shot is written.
// Every error is a message and a non-zero exit.
#include "CHostParameterChanges.h"
#include "CHostPlugin.h"
#include "DelmaroTool.h"
#include "DescriptionCompiler.h"
#include "EventScript.h"
#include "ProductResources.h"
#include "ToolErrorText.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamContext.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Processes/ProcessCreators.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/EditorRoot.h"
#include "Audio/VST/VST3Entry.h"
#include "Audio/Viz/CAnalysisPreparer.h"
#include "Core/CApplication.h"
#include "Core/CAttrMap.h"
#include "Core/CByteBuffer.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CError.h"
#include "Core/CEventRegistry.h"
#include "Core/CObjectEventBridgeHandler.h"
#include "Core/CPumpedEventBridge.h"
#include "Core/CSystem.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CXMLLoader.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "Other/CWaveFile.h"
#include "Other/Interface/CParamInterfaceClientConnector.h"
#include "Platform/CHeadlessWindowBackend.h"
#include "Platform/ClipboardText.h"
#include "Platform/CPumpedMainLoopTimers.h"
#include "ProductCreators.h"
#include "UI/CDynamicPalette.h"
#include "UI/Controls/CProgressBar.h"
#include "UI/CView.h"
#include "UI/Controls/CCaption.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace delmaro_tool {

using namespace tal;

namespace {

// The geometry names of --get VIEW:NAME, in window pixels: "@box" the view's rectangle ("left top
// right bottom"), "@text" the drawn text of a caption ("left right"). False for other names and
// for a view without that geometry.
bool geometryOf(CObject* object, const std::string& name, std::string& text) {
    auto* view = dynamic_cast<CView*>(object);
    if (view == nullptr || view->area() == nullptr)
        return false;
    char line[96];
    if (name == "@box") {
        const CAreaRect& r = view->area()->totalRect();
        std::snprintf(line, sizeof line, "%.3f %.3f %.3f %.3f", r.x, r.y, r.x + r.width, r.y + r.height);
    } else if (auto* caption = dynamic_cast<CCaption*>(view); caption != nullptr && name == "@text") {
        const CCaptionText& t = caption->captionText();
        std::snprintf(line, sizeof line, "%.3f %.3f", t.textLeft(), t.textLeft() + t.textWidth);
    } else {
        return false;
    }
    text = line;
    return true;
}

constexpr double kFramePeriod = 0.025;   // the editor's default 40 frames per second
constexpr int kSettleFrames = 4;

struct ShotOptions {
    std::string out;
    std::string description = TAL_DEFAULT_UI_DESCRIPTION;
    std::string events;
    std::string popup;
    int width = 0, height = 0;
    double scale = 0.0;   // 0: follow the stored scale setting
    int program = -1;     // the program chosen before the settings (-1: none)
    std::vector<std::pair<std::string, std::string>> sets;
    std::vector<std::string> gets;
    bool hasProgress = false;  // --progress given: its title and the current task's fraction
    std::string progressTitle;
    double progress = 0.0;
    bool hasError = false;     // --error given
    std::string errorView;     // its view and message
    std::string errorText;
    bool printClipboard = false;
    bool noise = false;   // the instance's input: silence, or noise
    std::string audio;    // or a wave file, looped
    std::string log;      // the framework's log file, if any
    int jobs = -1;        // render jobs per frame forced on the renderers (-1: as the renderer chooses)
};

bool parseSize(const std::string& text, int& w, int& h) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    bool okW = false, okH = false;
    w = parseInt(CString(text.substr(0, x).c_str()), 0, &okW);
    h = parseInt(CString(text.substr(x + 1).c_str()), 0, &okH);
    return okW && okH && w >= 1 && h >= 1 && w <= 8192 && h <= 8192;
}

std::string parseOptions(std::span<const char* const> args, ShotOptions& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--size" && hasValue) {
            if (!parseSize(args[++i], o.width, o.height))
                return "bad --size '" + std::string(args[i]) + "' (WxH, 1 to 8192 points each)";
        } else if (arg == "--scale" && hasValue) {
            bool ok = false;
            o.scale = parseDouble(args[++i], &ok);
            if (!ok || !(o.scale >= 0.5 && o.scale <= 4.0))
                return "bad --scale '" + std::string(args[i]) + "' (0.5 to 4)";
        } else if (arg == "--program" && hasValue) {
            bool ok = false;
            o.program = parseInt(CString(args[++i]), 0, &ok);
            if (!ok || o.program < 0)
                return "bad --program '" + std::string(args[i]) + "' (a program number from 0)";
        } else if (arg == "--set" && hasValue) {
            const std::string text = args[++i];
            const std::size_t eq = text.find('=');
            if (eq == std::string::npos || eq == 0)
                return "bad --set '" + text + "' (NAME=TEXT)";
            o.sets.emplace_back(text.substr(0, eq), text.substr(eq + 1));
        } else if (arg == "--get" && hasValue) {
            o.gets.emplace_back(args[++i]);
        } else if (arg == "--description" && hasValue) {
            o.description = args[++i];
        } else if (arg == "--error" && hasValue) {
            const std::string text = args[++i];
            const std::size_t eq = text.find('=');
            if (eq == std::string::npos)
                return "bad --error '" + text + "' (VIEW=TEXT)";
            o.hasError = true;
            o.errorView = text.substr(0, eq);
            o.errorText = text.substr(eq + 1);
        } else if (arg == "--progress" && hasValue) {
            const std::string text = args[++i];
            const std::size_t eq = text.rfind('=');
            bool ok = eq != std::string::npos;
            o.progress = ok ? parseDouble(CString(text.substr(eq + 1).c_str()), &ok) : 0.0;
            if (!ok || !(o.progress >= 0.0 && o.progress <= 1.0))
                return "bad --progress '" + text + "' (TITLE=FRACTION, 0 to 1)";
            o.hasProgress = true;
            o.progressTitle = text.substr(0, eq);
        } else if (arg == "--clipboard") {
            o.printClipboard = true;
        } else if (arg == "--popup" && hasValue) {
            o.popup = args[++i];
        } else if (arg == "--audio" && hasValue) {
            o.audio = args[++i];
        } else if (arg == "--jobs" && hasValue) {
            bool ok = false;
            o.jobs = parseInt(CString(args[++i]), 0, &ok);
            if (!ok || o.jobs < 0 || o.jobs > 16)
                return "bad --jobs '" + std::string(args[i]) + "' (0 to 16)";
        } else if (arg == "--log" && hasValue) {
            o.log = args[++i];
        } else if (arg == "--events" && hasValue) {
            o.events = args[++i];
        } else if (arg == "--signal" && hasValue) {
            const std::string signal = args[++i];
            if (signal != "silence" && signal != "noise")
                return "bad --signal '" + signal + "' (silence or noise)";
            o.noise = signal == "noise";
        } else if (!arg.empty() && arg[0] != '-' && o.out.empty()) {
            o.out = arg;
        } else {
            return unusableArgument(arg, {"--size", "--scale", "--program", "--set", "--get", "--description",
                                          "--error", "--progress", "--popup", "--audio", "--jobs", "--log", "--events",
                                          "--signal"});
        }
    }
    if (o.out.empty())
        return "no output file";
    return {};
}

// The editor tree on one plug-in instance, its main loop, event bridge and window backend for one
// shot. The application runs while the session lives.
class ShotSession {
public:
    ShotSession() {
        CMainLoopTimers::setCurrent(&mLoop);
        CWindowBackend::setCurrent(&mBackend);
    }
    ~ShotSession() {
        mBridge.reset();   // before its carrier, the root
        if (mRoot != nullptr) {
            mRoot->release();
            mRoot = nullptr;
        }
        mPlugin.destroy();
        mAudioRoot = nullptr;
        mInstance = nullptr;
        if (mFactory != nullptr)
            mFactory->release();
        CWindowBackend::setCurrent(nullptr);
        CMainLoopTimers::setCurrent(nullptr);
        if (mStarted) {
            CWorkerThreadPool::releaseIdleWorkers();
            releasePluginFactoryVST3();
            CApplication::finishApplication();
        }
    }

    // The application with the product's shared description, and one instance of the plug-in.
    std::string startAudio(const ShotOptions& o) {
        double rate = kSampleRate;
        if (!o.audio.empty()) {
            if (std::string error = loadAudio(o.audio); !error.empty())
                return error;
            rate = mFileRate;
        }
        if (std::string error = indexProductResources(); !error.empty())
            return error;
        installProcessFactories();
        CApplicationSetup setup;
        setup.creatorTables = productCreatorTables();
        setup.sharedDataName = "SharedData.xml";
        if (CError* error = CApplication::startApplication(setup))
            return "cannot start the application: " + takeErrorText(error);
        mStarted = true;
        const CObject* shared = CApplication::sharedObject();
        if (shared == nullptr || shared->lifeStage() < 4)
            return "the shared description did not load (see the log)";
        mFactory = getPluginFactoryVST3();   // with a reference for this host
        if (mFactory == nullptr)
            return "the shared description offers no plug-in class (see --log)";
        if (std::string error = mPlugin.create(mFactory); !error.empty())
            return error;
        auto* instance = dynamic_cast<CAudioWrapperVST3*>(mPlugin.controller());
        if (instance == nullptr)
            return "the plug-in's controller is not the product's instance";
        mAudioRoot = instance->getRoot();
        mInstance = instance;
        // Two blocks a frame.
        mBlock = std::max(1, int(std::lround(rate * kFramePeriod / 2.0)));
        if (std::string error = mPlugin.start(rate, mBlock, Steinberg::Vst::kSample32, 2, 2); !error.empty())
            return error;
        mSource = !mFile.empty() ? Source::File : o.noise ? Source::Noise : Source::Silence;
        mIn.assign(std::size_t(mPlugin.inputChannels()), std::vector<double>(std::size_t(mBlock), 0.0));
        mOut.assign(std::size_t(mPlugin.outputChannels()), std::vector<double>(std::size_t(mBlock), 0.0));
        return {};
    }

    // Frames until the wave file has gone through the instance once (nothing without a file).
    void playFileOnce() {
        if (mFile.empty())
            return;
        const std::int64_t left = std::int64_t(mFile[0].size()) - mFilePlayed;
        if (left > 0)
            runFrames(double(left) / (2.0 * mBlock) * kFramePeriod + kFramePeriod);
    }

    // A host parameter of the instance set from its text, as an editor and a host set it; false
    // (and no error) when the instance has no parameter of that title.
    bool setHostParameter(const std::string& title, const std::string& text, std::string& error) {
        if (mPlugin.findParameter(title) < 0)
            return false;
        error = mPlugin.setParameterText(title, text, mChanges);
        return true;
    }

    // The instance's program N chosen as a host chooses it, through the program-change parameter.
    std::string chooseProgram(int program) {
        Steinberg::Vst::ParamID id = 0;
        double value = 0.0;
        if (std::string error = mPlugin.programChoice(program, id, value); !error.empty())
            return error;
        mPlugin.controller()->setParamNormalized(id, value);
        return {};
    }

    // The editor's size in points (at the editor's scale setting) as a host's resize gives it.
    void resizeAsHost(int width, int height) {
        if (mInstance != nullptr)
            mInstance->onHostResize(width, height);
    }

    // The text of a host parameter of the instance as the plug-in shows it to a host; false when
    // the instance has no parameter of that title.
    bool getHostParameter(const std::string& title, std::string& text) {
        const std::int64_t id = mPlugin.findParameter(title);
        if (id < 0)
            return false;
        const auto paramId = Steinberg::Vst::ParamID(id);
        text = mPlugin.valueText(paramId, mPlugin.controller()->getParamNormalized(paramId));
        return true;
    }

    // One of the instance's own parameters by its address: the full name (such as
    // "plugin.modMain.modDelmaro.spectrum-params.fill"), then optionally "@G" for channel group G
    // and ":E" for element E (both 0 when left out; a single-group parameter reads group 0). Null
    // when the instance has no such parameter with a definition and a converter, or the address is
    // malformed.
    CAudioParam* instanceParameter(const std::string& address, int& group, int& element) {
        std::string name = address;
        group = element = 0;
        bool ok = true;
        if (const std::size_t colon = name.rfind(':'); colon != std::string::npos) {
            element = parseInt(CString(name.substr(colon + 1).c_str()), -1, &ok);
            name.erase(colon);
        }
        if (const std::size_t at = name.rfind('@'); ok && at != std::string::npos) {
            group = parseInt(CString(name.substr(at + 1).c_str()), -1, &ok);
            name.erase(at);
        }
        if (!ok || group < 0 || group > 31 || element < 0)
            return nullptr;
        auto* collector = mAudioRoot != nullptr
                              ? dynamic_cast<CAudioParamCollector*>(mAudioRoot->findObject(CString("plugin.param-collector")))
                              : nullptr;
        CAudioParam* param = collector != nullptr ? collector->findParam(CString(name.c_str())) : nullptr;
        const CAudioParamInfo* info = param != nullptr ? param->getInfo() : nullptr;
        if (info == nullptr || info->getConverter(0) == nullptr)
            return nullptr;
        if (info->isSingleGroup())
            group = 0;
        return param;
    }

    // The text of one of the instance's own parameters by its address (above), as its converter
    // writes it in full (precise); false when there is no such parameter.
    bool getInstanceParameter(const std::string& address, std::string& text) {
        int group = 0, element = 0;
        CAudioParam* param = instanceParameter(address, group, element);
        if (param == nullptr)
            return false;
        const CAudioParamInfo* info = param->getInfo();
        CAudioParamLock lock(param);
        const CAudioParamStorage& current = param->getCurrent();
        const double value = current.getValue(group, element, 0, current.getDefault(element, 0));
        text = info->getConverter(0)->formatValue(*info, 0, &current.getData(), kPrecisionPrecise, value).narrowed().chars8();
        return true;
    }

    // Sets one element (component 0) of one of the instance's own float parameters of element size
    // 1, by its address (above), from its text, as one change that rewrites the group up to that
    // element (the elements before it keep their values or defaults); the editor hears of it as of
    // any change. False (and no error) when there is no such parameter.
    bool setInstanceParameter(const std::string& address, const std::string& text, std::string& error) {
        int group = 0, element = 0;
        CAudioParam* param = instanceParameter(address, group, element);
        if (param == nullptr)
            return false;
        const CAudioParamInfo& info = *param->getInfo();
        bool ok = false;
        const double value = info.getConverter(0)->parseText(info, 0, CString(text.c_str()), &ok);
        if (!ok || info.getElementSize() != 1 || info.getDataType() != CAudioParamStorage::kTypeFloat) {
            error = "'" + address + "' does not take the text '" + text + "'";
            return true;
        }
        CAudioParamLock lock(param);
        const CAudioParamStorage& current = param->getCurrent();
        std::vector<double> values(std::size_t(element) + 1);
        for (int e = 0; e < element; ++e)
            values[std::size_t(e)] = current.getValue(group, e, 0, current.getDefault(e, 0));
        values.back() = value;
        CAudioParamChange change;
        change.group = group;
        change.count = element + 1;
        change.sender = this;
        change.elementSize = 1;
        change.dataType = CAudioParamStorage::kTypeFloat;
        change.singleGroup = info.isSingleGroup();
        change.singleElement = info.isSingleElement();
        change.values = values.data();
        change.table = &current.getData();
        param->applyChange(change, &lock, CAudioParamContext{});
        return true;
    }

    std::string load(const ShotOptions& o) {
        auto* root = new CObjectEventBridgeHandler;
        mRoot = root;
        root->initRoot(new CEventRegistry);
        mBridge = std::make_unique<CPumpedEventBridge>(*root);
        setUpEditorRoot(*root, &mAudioRoot, nullptr, o.scale);
        CError* error = nullptr;
        std::string text;
        if (std::string problem = readWholeFile(o.description, "the description ", text); !problem.empty())
            return problem;
        // XML text is compiled here; anything else is taken for a compiled description.
        const std::string head = text.substr(0, 64);
        const std::size_t first = head.find_first_not_of(" \t\r\n");
        if (first != std::string::npos && head[first] == '<') {
            std::string compileError;
            if (!compileDescription(text, mImage, compileError))
                return "cannot compile '" + o.description + "': " + compileError;
            error = CXMLLoader::loadImage(*root, mImage.data(), std::int32_t(mImage.size()), true, true);
        } else {
            error = CXMLLoader::loadXMLData(*root, frameworkPath(o.description), true);
        }
        if (error != nullptr)
            return "cannot load '" + o.description + "': " + takeErrorText(error);
        if (CError* applied = tal::applyDefaultPalette(*root))
            return "cannot apply the default palette: " + takeErrorText(applied);
        // A shot pictures the editor once every parameter reply has run: its connectors run all the
        // replies fetched in each pass instead of stopping after the reply budget, which a slow build
        // (a sanitizer, a loaded machine) would spend before the settling frames end.
        CParamInterfaceClientConnector::setReplyBudgetInTree(*mRoot, std::numeric_limits<std::uint64_t>::max());
        // The editor runs at the rate the shot paces its frames, whatever rate the user's settings
        // keep (the setting is not written: only a choice made by the script stores one).
        if (CObject* rate = root->findObject(CString("ui.global-data.frames-per-second"))) {
            char text[16];
            std::snprintf(text, sizeof text, "%g", 1.0 / kFramePeriod);
            if (CError* pinned = rate->setAttr(rate->getTextAttr("attribute"), CString(text), true))
                return "cannot set the frame rate: " + takeErrorText(pinned);
        }
        return {};
    }

    // The main window's renderer: the renderer marked as the main window, else the first one.
    CWindowRenderer* findMainWindow() {
        CWindowRenderer* first = nullptr;
        findRenderers(mRoot, first);
        return mMain != nullptr ? mMain : first;
    }

    void runFrames(double seconds) {
        const int frames = std::max(1, int(seconds / kFramePeriod + 0.5));
        // The loop is the current one: its pumped clock is the editor's, so the frame clock, the
        // fades, the interval timers (the curve editor's notification hold, for one) and the
        // visualisation exchange's tick rate move by one frame period a frame, however long the
        // frame took to make.
        for (int i = 0; i < frames; ++i) {
            // What the analysers asked the analysis preparer for (plans, windows, frame blocks) is
            // made here, before the frame's audio, rather than whenever the preparer's thread gets
            // a processor: the analysis starts at the same block on a loaded machine as on an idle one.
            CAnalysisPreparer::prepareNow();
            // The editor's own bridge ("ui:ui-event-bridge") delivers through the loop's posted calls.
            processFrame();
            mLoop.runPostedCalls();
            mBridge->pump();
            mBackend.processEvents();
            mLoop.advance(kFramePeriod);
            mLoop.runPostedCalls();
            mBridge->pump();
            mBackend.processEvents();
        }
    }

    CHeadlessWindowBackend& backend() { return mBackend; }
    // The instance's input from the next block on: noise, or silence.
    void setNoise(bool noise) {
        mSource = noise ? Source::Noise : Source::Silence;
        for (auto& channel : mIn)
            std::fill(channel.begin(), channel.end(), 0.0);
    }

private:
    static constexpr double kSampleRate = 48000.0;
    // The longest wave file taken, in seconds: a shot plays it through once.
    static constexpr double kMaxFileSeconds = 120.0;
    enum class Source { Silence, Noise, File };

    // The whole file, its first two channels (a mono file feeds both inputs).
    std::string loadAudio(const std::string& path) {
        CWaveFile in;
        if (CError* error = in.open(frameworkPath(path)))
            return "cannot read '" + path + "': " + takeErrorText(error);
        if (in.channelCount < 1 || !(in.sampleRate >= 8000.0 && in.sampleRate <= 384000.0) || in.frameCount < 1)
            return "'" + path + "' has no audio at a sample rate of 8 to 384 kHz";
        if (double(in.frameCount) > kMaxFileSeconds * in.sampleRate)
            return "'" + path + "' is longer than " + std::to_string(int(kMaxFileSeconds)) + " s";
        std::error_code sizeError;
        const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
        if (sizeError || std::uint64_t(in.dataOffset) + std::uint64_t(in.dataLength) > size)
            return "'" + path + "' is damaged or cut short";
        const std::size_t frames = std::size_t(in.frameCount);
        std::vector<std::vector<double>> channels(std::size_t(in.channelCount), std::vector<double>(frames, 0.0));
        std::vector<double*> at(channels.size());
        std::size_t got = 0;
        while (got < frames) {
            for (std::size_t c = 0; c < channels.size(); ++c)
                at[c] = channels[c].data() + got;
            std::int32_t read = 0;
            if (CError* error = in.readSamples(at.data(), std::int32_t(frames - got), read))
                return "cannot read '" + path + "': " + takeErrorText(error);
            if (read <= 0)
                return "'" + path + "' ended after " + std::to_string(got) + " of its " + std::to_string(frames) + " frames";
            got += std::size_t(read);
        }
        mFile.assign(2, {});
        mFile[0] = channels[0];
        mFile[1] = channels.size() > 1 ? channels[1] : channels[0];
        mFileRate = in.sampleRate;
        return {};
    }

    // One frame's audio through the instance: the settings made since the last block go with the
    // first block, as a host sends them.
    void processFrame() {
        if (mAudioRoot == nullptr)
            return;
        std::vector<const double*> in;
        std::vector<double*> out;
        for (auto& channel : mIn)
            in.push_back(channel.data());
        for (auto& channel : mOut)
            out.push_back(channel.data());
        for (int block = 0; block < 2; ++block) {
            if (mSource == Source::File) {
                const std::size_t length = mFile[0].size();
                for (int i = 0; i < mBlock; ++i) {
                    const std::size_t at = std::size_t(mFilePlayed % std::int64_t(length));
                    for (std::size_t c = 0; c < mIn.size(); ++c)
                        mIn[c][std::size_t(i)] = mFile[c % 2][at];
                    ++mFilePlayed;
                }
            } else if (mSource == Source::Noise)
                for (auto& channel : mIn)
                    for (double& sample : channel) {
                        // pink noise (-3 dB per octave) about -7 dBFS RMS: white noise through
                        // three one-pole low-passes summed
                        mSeed = mSeed * 1664525u + 1013904223u;
                        const double white = double(mSeed >> 8) / double(1u << 24) - 0.5;
                        mPink[0] = 0.99765 * mPink[0] + 0.0990460 * white;
                        mPink[1] = 0.96300 * mPink[1] + 0.2965164 * white;
                        mPink[2] = 0.57000 * mPink[2] + 1.0526913 * white;
                        sample = 0.58 * (mPink[0] + mPink[1] + mPink[2] + 0.1848 * white);
                    }
            mPlugin.processBlock(in.data(), out.data(), mBlock, &mChanges);
            mChanges.clear();
        }
    }

    void findRenderers(CObject* object, CWindowRenderer*& first) {
        for (int i = 0; i < object->childCount(); ++i) {
            CObject* child = object->child(i);
            if (auto* renderer = dynamic_cast<CWindowRenderer*>(child); renderer != nullptr && renderer->isOpened()) {
                if (first == nullptr)
                    first = renderer;
                if (renderer->isMainWindow() && mMain == nullptr)
                    mMain = renderer;
            }
            findRenderers(child, first);
        }
    }

    bool mStarted = false;
    Steinberg::IPluginFactory* mFactory = nullptr;   // one reference held
    CHostPlugin mPlugin;
    CHostParameterChanges mChanges{1024, 4};
    CObject* mAudioRoot = nullptr;   // the instance's root; its location is the editor's "BaseConnectorRootPtr"
    CAudioWrapperVST3* mInstance = nullptr;   // the plug-in instance (the controller), not owned
    Source mSource = Source::Silence;
    int mBlock = 1;
    std::vector<std::vector<double>> mFile;   // --audio: two channels
    double mFileRate = kSampleRate;
    std::int64_t mFilePlayed = 0;             // frames of the file fed so far
    std::uint32_t mSeed = 1;
    double mPink[3] = {0.0, 0.0, 0.0};
    std::vector<std::vector<double>> mIn, mOut;
    CPumpedMainLoopTimers mLoop;
    CHeadlessWindowBackend mBackend;
    std::unique_ptr<CPumpedEventBridge> mBridge;
    std::vector<std::uint8_t> mImage;   // a compiled XML description; outlives the tree
    CObject* mRoot = nullptr;
    CWindowRenderer* mMain = nullptr;
};

// The main window's pixels, or with other windows open all of them on one canvas of the main
// window's scale (later windows on top), written as a PNG.
std::string writeShot(const CHeadlessWindowBackend& backend, CWindowBackend::WindowId mainId, COutputFile& file) {
    const CHeadlessWindowBackend::Window* main = backend.window(mainId);
    if (main == nullptr || main->pixelWidth < 1 || main->pixelHeight < 1)
        return "the main window has no pixels";
    const double scale = main->params.scale;
    struct Placed {
        const CHeadlessWindowBackend::Window* window;
        int x, y;
    };
    std::vector<Placed> placed;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (CWindowBackend::WindowId id : backend.windowIds()) {
        const CHeadlessWindowBackend::Window* w = backend.window(id);
        if (w == nullptr || (id != mainId && !w->visible) || w->pixelWidth < 1 || w->pixelHeight < 1)
            continue;
        const Placed p{w, int(std::lround(w->params.x * scale)), int(std::lround(w->params.y * scale))};
        if (placed.empty()) {
            x0 = p.x, y0 = p.y, x1 = p.x + w->pixelWidth, y1 = p.y + w->pixelHeight;
        } else {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x + w->pixelWidth), y1 = std::max(y1, p.y + w->pixelHeight);
        }
        placed.push_back(p);
    }
    CLinearBitmap bitmap;
    if (CError* error = bitmap.setSize(x1 - x0, y1 - y0, false))
        return takeErrorText(error);
    for (int y = 0; y < bitmap.height(); ++y)
        std::memset(bitmap.pixel(0, y), 0, std::size_t(bitmap.width()) * 4);
    // Each window over the ones before as a screen shows it: a shaped one (a popup) only where it
    // shows its pixels, so that its rounded corners show what lies beneath.
    for (const Placed& p : placed)
        for (int y = 0; y < p.window->pixelHeight; ++y) {
            const std::uint8_t* row = p.window->pixels.data() + std::size_t(y) * std::size_t(p.window->pixelWidth) * 4;
            std::uint8_t* out = bitmap.pixel(p.x - x0, p.y - y0 + y);
            if (!p.window->params.shaped) {
                std::memcpy(out, row, std::size_t(p.window->pixelWidth) * 4);
                continue;
            }
            for (int x = 0; x < p.window->pixelWidth; ++x)
                if (CHeadlessWindowBackend::isShownAt(*p.window, x, y))
                    std::memcpy(out + x * 4, row + x * 4, 4);
        }
    if (std::string error = writePng(file, bitmap); !error.empty())
        return error;
    std::printf("%s: %d x %d pixels\n", file.path().c_str(), bitmap.width(), bitmap.height());
    return {};
}

std::string takeShot(const ShotOptions& o, const std::vector<EventScriptStep>& steps, CScriptOutputs& outputs) {
    ShotSession session;
    if (std::string error = session.startAudio(o); !error.empty())
        return error;
    if (std::string error = session.load(o); !error.empty())
        return error;
    CWindowRenderer* main = session.findMainWindow();
    if (main == nullptr)
        return "the description '" + o.description + "' has no window to show (no root view with a window renderer)";
    CView* root = main->rootView();
    if (o.program >= 0)
        if (std::string error = session.chooseProgram(o.program); !error.empty())
            return error;
    for (const auto& [name, text] : o.sets) {
        std::string setError;
        if (session.setHostParameter(name, text, setError) || session.setInstanceParameter(name, text, setError)) {
            if (!setError.empty())
                return setError;
        } else if (root->attrs().findValue(CString(name.c_str())) == nullptr) {
            // The root view would take any name and draw as if nothing were set.
            return "--set '" + name + "': no such host parameter, instance parameter, nor attribute of the main "
                   "window's root view";
        } else if (CError* error = root->setAttr(CString(name.c_str()), CString(text.c_str()), true)) {
            return "cannot set '" + name + "': " + takeErrorText(error);
        }
    }
    if (o.width > 0) {
        if (CError* error = root->setAttr(CString("width"), CString(std::to_string(o.width).c_str()), true))
            return "cannot set the width: " + takeErrorText(error);
        if (CError* error = root->setAttr(CString("height"), CString(std::to_string(o.height).c_str()), true))
            return "cannot set the height: " + takeErrorText(error);
        // A window with a resizer keeps the instance's window size: set that as a host's resize does.
        session.resizeAsHost(o.width, o.height);
    }
    session.runFrames(kSettleFrames * kFramePeriod);
    if (!o.popup.empty()) {
        auto* view = dynamic_cast<CView*>(root->findObject(CString(("." + o.popup).c_str())));
        if (view == nullptr)
            return "no view '" + o.popup + "' in the main window";
        CAttrMap args;
        args.findOrAdd("popup-tag")->value.setText(view->getTextAttr("popup-tag"));
        if (CError* error = view->runEvent(CString("popup-toggle"), &args))
            return "cannot open the popup of '" + o.popup + "': " + takeErrorText(error);
        session.runFrames(kSettleFrames * kFramePeriod);
    }
    if (o.hasError) {
        auto* view = o.errorView.empty() ? root : dynamic_cast<CView*>(root->findObject(CString(("." + o.errorView).c_str())));
        if (view == nullptr)
            return "no view '" + o.errorView + "' in the main window";
        CString message;
        message.setUTF8(o.errorText.c_str());
        view->showErrorResult(newError("@talstr_Shot_error_Message %1", CString(), message), CString(), true);
        session.runFrames(kSettleFrames * kFramePeriod);
    }
    if (o.hasProgress) {
        CProgressBar* bar = nullptr;
        CString title;
        title.setUTF8(o.progressTitle.c_str());
        if (CError* error = openProgressWindow(root, bar, title, true, true))
            return "cannot open the progress window: " + takeErrorText(error);
        session.runFrames(kSettleFrames * kFramePeriod);
        CError* error = bar->setCurrentCaption(CString("Step 2 of 5"));
        if (error == nullptr)
            error = bar->setOverallProgress(o.progress / 2.0);
        if (error == nullptr)
            error = bar->setProgress(o.progress);
        if (error != nullptr)
            return "cannot show the progress: " + takeErrorText(error);
        session.runFrames(kSettleFrames * kFramePeriod);
    }
    const CWindowBackend::WindowId mainId = main->windowId();
    // Script positions are points of the main window's content; the window system's units are
    // its pixels over its pixel scale, which the visual scale need not be.
    const double unitsPerPoint =
        root->area() != nullptr && main->pixelScale() > 0.0 ? root->area()->windowScale() / main->pixelScale() : 1.0;
    for (const EventScriptStep& step : steps) {
        switch (step.kind) {
        case EventScriptStep::Kind::Events:
            for (CNativeEvent e : step.events) {
                if (e.type == CNativeEvent::Type::KeyPress || e.type == CNativeEvent::Type::KeyRelease) {
                    session.backend().injectEvent(mainId, e);
                    continue;
                }
                // Pointer events go where a window system sends them: to the window under the
                // pointer (a popup, a list beside a list), or while a button is held to the window
                // it went down in.
                double mainX = 0.0, mainY = 0.0;
                session.backend().windowOrigin(mainId, mainX, mainY);
                e.x = mainX + e.x * unitsPerPoint;
                e.y = mainY + e.y * unitsPerPoint;
                session.backend().injectPointerEvent(mainId, e);
            }
            session.runFrames(kFramePeriod);
            break;
        case EventScriptStep::Kind::Wait:
            if (step.seconds > 0.0)
                session.runFrames(step.seconds);
            break;
        case EventScriptStep::Kind::Signal:
            session.setNoise(step.isNoise);
            break;
        case EventScriptStep::Kind::WaitSize:
        case EventScriptStep::Kind::WaitPopup:
            // Headless windows open and resize within the frame that asks for it: nothing to wait for.
            return "'wait-size' and 'wait-popup' steps wait for the window system, which only `host editor` has";
        case EventScriptStep::Kind::Shot:
            session.runFrames(kFramePeriod);
            if (std::string error = writeShot(session.backend(), mainId, outputs.shot(step.file)); !error.empty())
                return error;
            break;
        }
    }
    session.playFileOnce();
    session.runFrames(kSettleFrames * kFramePeriod);
    if (std::string error = writeShot(session.backend(), mainId, outputs.picture()); !error.empty())
        return error;
    for (const std::string& name : o.gets) {
        std::string text;
        if (!session.getHostParameter(name, text) && !session.getInstanceParameter(name, text)) {
            const std::size_t colon = name.rfind(':');
            CObject* view = colon != std::string::npos && colon > 0
                                ? root->findObject(CString(("." + name.substr(0, colon)).c_str()))
                                : nullptr;
            const std::string attr = colon != std::string::npos ? name.substr(colon + 1) : std::string();
            CAttrValue* value = view != nullptr ? view->attrs().findValue(CString(attr.c_str())) : nullptr;
            if (value != nullptr)
                text = value->asText().narrowed().chars8();
            else if (!geometryOf(view, attr, text))
                return "--get '" + name + "': no such host parameter, instance parameter, nor view attribute (VIEW:ATTR)";
        }
        std::printf("%s=%s\n", name.c_str(), text.c_str());
    }
    if (o.printClipboard) {
        CString text;
        getClipboardText(text);
        CByteBuffer bytes;
        bytes.initUTF8(text);
        std::printf("clipboard=%s\n", reinterpret_cast<const char*>(bytes.data()));
    }
    return {};
}

} // namespace

int runShot(std::span<const char* const> args) {
    ShotOptions options;
    if (std::string error = parseOptions(args, options); !error.empty())
        return fail(error, "usage: shot OUT.png [--description FILE] [--size WxH] [--scale S] [--program N] "
                           "[--set NAME=TEXT]... [--events FILE] [--popup VIEW] [--error VIEW=TEXT] "
                           "[--progress TITLE=FRACTION] [--signal silence|noise] [--audio IN.wav] [--jobs N] "
                           "[--log FILE] [--get NAME]... [--clipboard]");
    std::vector<EventScriptStep> steps;
    if (!options.events.empty())
        if (std::string error = readEventScript(options.events, steps); !error.empty())
            return fail(error);
    // Every file the shot writes is looked at before anything is: none replaces what it reads. The
    // log is written as the shot runs, into the file itself.
    CScriptOutputs outputs(options.out, steps);
    COutputFile log(options.log, "the log file ");
    std::vector<COutputFile*> more;
    if (!options.log.empty())
        more.push_back(&log);
    std::vector<CInputFile> inputs = {{options.description, "the description"}};
    if (!options.events.empty())
        inputs.push_back({options.events, "the event script"});
    if (!options.audio.empty()) {
        if (std::string error = checkInput(options.audio, ""); !error.empty())
            return fail(error);
        inputs.push_back({options.audio, "the audio read with --audio"});
    }
    if (std::string error = outputs.check(more, inputs); !error.empty())
        return fail(error);
    // The editor's application data goes to a scratch folder: a shot neither reads nor changes the
    // user's settings.
    char scratch[] = "/tmp/delmaro-shot-XXXXXX";
    if (mkdtemp(scratch) == nullptr)
        return fail("cannot make a scratch folder");
    CSystem::setUserPreferencesFolderForTest(CString(scratch));
    if (!options.log.empty())
        setLogFilePath(options.log.c_str());
    // --jobs N paints every frame with N render jobs (0: on the UI thread alone), whatever the frame's cost.
    CWindowRenderer::setForcedRenderJobs(options.jobs);
    const std::string error = takeShot(options, steps, outputs);
    CWindowRenderer::setForcedRenderJobs(-1);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return error.empty() ? 0 : fail(error);
}

} // namespace delmaro_tool
