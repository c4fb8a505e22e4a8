#include "Audio/CAudioWrapper.h"

#include "Audio/AutomaticRouting.h"
#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoRecord.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessConnection.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessPort.h"
#include "Audio/CFloatModeGuard.h"
#include "Audio/ChannelGroupNames.h"
#include "Audio/Filters/CDCDAWContext.h"
#include "Audio/HostSampleConversion.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Viz/CFFTAnalyser.h"
#include "Audio/Viz/CFFTPlanCache.h"
#include "Audio/Viz/CSpectrumValueReserve.h"
#include "Core/AppDataText.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CObjectLookups.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "Core/Numeric.h"
#include "Core/RecordTags.h"
#include "Other/Interface/CAudioInterfaceBase.h"
#include "Platform/CMonotonicClock.h"
#include "Platform/ModulePages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tal {

namespace {

// The application-data items of the offline oversampling; their addresses key the listeners.
const CString& oversamplingLevelItem() {
    static const CString name("oversampling-level");
    return name;
}
const CString& forceAutoOversamplingItem() {
    static const CString name("force-auto-oversampling");
    return name;
}

// Start, stop and format changes may run on the audio thread: their editor messages are posted,
// and built on the editor's thread.
void post(CAudioInterfaceBase* base, CAudioInterfaceBase::CPosted message) noexcept {
    if (base != nullptr)
        base->postMessage(message);
}

} // namespace

// Runs one of the wrapper's operations after every change of a parameter: the window size in
// pixels follows the main-window-size parameter, the graph's channel groups the grouping.
template <auto Sync>
class CAudioWrapper::CParamSync : public CAudioParamListener {
public:
    explicit CParamSync(CAudioWrapper& owner) : mOwner(owner) {}
    ~CParamSync() override { detach(); }
    void onParamChange(const CAudioParamUpdateInfo&) override { (void)(mOwner.*Sync)(); }

private:
    CAudioWrapper& mOwner;
};

// A deferred call of the owner's collector (on the main thread, after the update that posts it),
// cancelled when its holder goes. A listener that derives from it detaches in its own destructor,
// before this one cancels.
class CAudioWrapper::CMainThreadCall : public CAudioParamDeferred {
public:
    explicit CMainThreadCall(CAudioWrapper& owner) : mOwner(owner) {}
    ~CMainThreadCall() override {
        if (mOwner.mCollector != nullptr)
            mOwner.mCollector->cancelDeferred(this);
    }

protected:
    // Posts the call; false without a collector.
    bool post() {
        if (mOwner.mCollector == nullptr)
            return false;
        mOwner.mCollector->deferNotify(this, 0, 0.0);
        return true;
    }

    CAudioWrapper& mOwner;
};

// Tells the host about program changes made inside the instance (not by the host itself). The
// host hears it on the main thread: the notice is a deferred call of the collector.
class CAudioWrapper::CProgramChangeListener : public CAudioParamRegistryListener, public CMainThreadCall {
public:
    explicit CProgramChangeListener(CAudioWrapper& owner) : CMainThreadCall(owner) {}
    ~CProgramChangeListener() override { detach(); }
    void onRegistryUpdate(CAudioParamRegistry*, const void* sender) override {
        if (sender != &mOwner && mOwner.isHostLinkActive() && post())
            mOwner.runDeferredCalls();   // runs now when this is the main thread outside an update
    }
    void onDeferred(int, double) override {
        if (mOwner.isHostLinkActive())
            mOwner.notifyProgramChange();
    }
};

// Prepares and publishes the channel groups after the grouping changed: on the main thread, after
// the update that changed it (making processes takes other parameters' locks).
class CAudioWrapper::CGroupingListener : public CAudioParamListener, public CMainThreadCall {
public:
    explicit CGroupingListener(CAudioWrapper& owner) : CMainThreadCall(owner) {}
    ~CGroupingListener() override { detach(); }
    void onParamChange(const CAudioParamUpdateInfo&) override { post(); }
    void onDeferred(int, double) override { mOwner.regroup(); }
};

CAudioExtParam* CAudioWrapper::findExportedParam(int index) {
    return mExtParams != nullptr ? mExtParams->getParam(index) : nullptr;
}

// --- product hooks ---

CError* initProductInstance(CAudioWrapper& /*wrapper*/) { return nullptr; }

void exitProductInstance(CAudioWrapper& /*wrapper*/) {}

namespace {

const CProductInstanceHooks kProductHooks{&initProductInstance, &exitProductInstance};
const CProductInstanceHooks* gProductHooks = &kProductHooks;

// The instances alive in the process: when the last one goes, the memory it left free goes back to
// the system.
std::atomic<int> gLiveInstances{0};

} // namespace

void CAudioWrapper::setProductHooksForTest(const CProductInstanceHooks* hooks) noexcept {
    gProductHooks = hooks != nullptr ? hooks : &kProductHooks;
}

CAudioWrapper::CAudioWrapper() {
    gLiveInstances.fetch_add(1, std::memory_order_relaxed);
    mNoise.seedFromCounter();
    // Construction never fails: the hook's error is only logged.
    if (CError* err = gProductHooks->init(*this)) {
        logError(err);
        delete err;
    }
}

CAudioWrapper::~CAudioWrapper() {
    // The binding's part is gone: nothing may reach its host hooks while the tree is released.
    mHostLinkActive.store(false);
    mOversamplingLevelListener.detach();
    mForceOversamplingListener.detach();
    if (mInterfaceBase != nullptr)
        mInterfaceBase->setDataProvider(nullptr);
    if (mRegistry != nullptr)
        mRegistry->setRoutingInfoProvider(nullptr);
    if (mProgramChangeListener != nullptr && mRegistry != nullptr)
        mRegistry->removeListener(mProgramChangeListener);
    if (mWinSizeListener != nullptr && mWindowSizeParam != nullptr)
        mWindowSizeParam->removeListener(mWinSizeListener);
    delete mWinSizeListener;
    if (mGroupingListener != nullptr && mIoParams[kGrouping] != nullptr)
        mIoParams[kGrouping]->removeListener(mGroupingListener);
    delete mGroupingListener;
    delete mProgramChangeListener;
    destroyProcesses();
    mPreparer.detach();
    if (mRoot != nullptr) {
        CObject* root = mRoot;
        mRoot = nullptr;
        root->release();
    }
    gProductHooks->exit(*this);
    // The pool outlives every block the graph held.
    delete mDaw;
    CWorkerThreadPool::releaseIdleWorkers();
    if (gLiveInstances.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // No analyser or spectrum display is left to use the plans and frame blocks kept for reuse.
        releaseFFTPlanCache();
        CSpectrumValueReserve::settle();
        poolReleaseFreeMemory();
    }
}

void CAudioWrapper::destroyProcesses() noexcept {
    for (CAudioProcessBase** holder : {&mMain, &mOutput}) {
        CAudioProcessBase* process = *holder;
        *holder = nullptr;
        if (process != nullptr) {
            process->disconnectAll();
            delete process;
        }
    }
    mOutputTerminal = nullptr;
    mMainInput = nullptr;
    mQuiet = false;
    mQuietProcesses.clear();
}

// --- set-up ---

CError* CAudioWrapper::init() {
    const std::uint64_t startNs = getMonotonicNanos();
    if (CApplication::theApplication() == nullptr)
        return newError("@talstr_CAudioWrapper_init_NoApp No application object created.");
    if (mRoot == nullptr) {
        if (CError* err = CApplication::initRootObject(mRoot, CString::emptyString))
            return traceError(err);
    }
    CObject* audio = nullptr;
    if (CError* err = mRoot->findObjectChecked(audio, CString("shared::audio")))
        return traceError(err);
    if (mRoot->findObject(CString("plugin")) == nullptr) {
        CObject* created = nullptr;
        if (CError* err = mRoot->createChild(created, audio->getTextAttr("plugin-tag"), CString("plugin"), true,
                                             nullptr, nullptr))
            return traceError(err);
    }
    if (CError* err = mRoot->findObjectChecked(mPlugin, CString("plugin")))
        return traceError(err);
    if (CError* err = mRoot->findObjectChecked(mProject, CString("shared::project")))
        return traceError(err);
    if (CError* err = readIdentity())
        return err;
    if (CError* err = findParts())
        return err;
    // The thread that builds the instance is the host's main thread: deferred work runs there.
    mCollector->setMainThread(std::this_thread::get_id());
    acquireHostParams();
    if (CError* err = createProcesses())
        return err;

    // The window size.
    mWindowSizeParam = mCollector->acquireParam(CString("plugin.modMain.main-window-size"));
    mMinWindowWidth = mProject->getIntAttr("min-window-width");
    mMinWindowHeight = mProject->getIntAttr("min-window-height");
    mMaxWindowWidth = mProject->getIntAttr("max-window-width");
    mMaxWindowHeight = mProject->getIntAttr("max-window-height");
    prepareWindowSize();
    mUseWindowResizing = mProject->getBoolAttr("use-window-resizing");
    if (mUseWindowResizing) {
        syncWindowSize();
        if (mWinSizeListener == nullptr) {
            mWinSizeListener = new CParamSync<&CAudioWrapper::syncWindowSize>(*this);
            mWindowSizeParam->addListener(mWinSizeListener);
        }
    }

    // The master registry rebuilds the routing after presets and resets through this wrapper.
    mRegistry->setRoutingInfoProvider(this);
    bindExportedParams();
    {
        CSpinLockGuard lock(mFormatLock);
        mHostChannels.store(packChannels(1, 0, 1), std::memory_order_relaxed);
        mFormatChanged.store(true, std::memory_order_release);
    }
    mForce2ch = parseBool(readAppDataString(&CAppData::groupScope(), CString("force-2ch"), CString("false")), false);
    mOversamplingLevelListener.setNotifier(&CAppData::groupScope(), reinterpret_cast<std::intptr_t>(&oversamplingLevelItem()));
    mForceOversamplingListener.setNotifier(&CAppData::localScope(),
                                           reinterpret_cast<std::intptr_t>(&forceAutoOversamplingItem()));
    readOversamplingSettings();
    updateOversampling(false);
    mInitialised = true;

    const double seconds = double(getMonotonicNanos() - startNs) * 1e-9;
    const double sinceStart = double(getMonotonicNanos() - CApplication::startTimeNs()) * 1e-9;
    char line[1024];
    std::snprintf(line, sizeof(line), "CAudioWrapper init time: %.4f s @ %.4f s", seconds, sinceStart);
    writeLog(line, true);
    return nullptr;
}

CError* CAudioWrapper::findParts() {
    if (CError* err = mRoot->findObjectChecked(mEnv, CString("plugin.audio-env")))
        return traceError(err);
    if (CError* err = mRoot->findObjectChecked(mCollector, CString("plugin.param-collector")))
        return traceError(err);
    if (CError* err = mRoot->findObjectChecked(mViz, CString("plugin.viz-collector")))
        return traceError(err);
    if (CError* err = mRoot->findObjectChecked(mInterfaceBase, CString("plugin.interface-base")))
        return traceError(err);
    if (CError* err = mRoot->findObjectChecked(mExtParams, CString("plugin.ext-param-list")))
        return traceError(err);
    if (CError* err = mRoot->findObjectChecked(mCCTable, CString("plugin.cctable")))
        return traceError(err);
    if (CError* err = mRoot->findObjectChecked(mRegistry, CString("plugin.param-registry")))
        return traceError(err);
    if (mDaw == nullptr)
        mDaw = new CDCDAWContext();
    mPreparer.setCollector(mCollector);
    mContext = {mEnv, mDaw, mCollector, mViz, &mPreparer};
    // The graph's processes and the host input conversion take their blocks from the pool's row 0.
    mBlocks = mDaw->blockPool().getRow(0);
    return nullptr;
}

void CAudioWrapper::acquireHostParams() {
    CAudioParamCollector& c = *mCollector;
    mOversamplingParam = c.acquireParam(CString("plugin.modMain.host-oversampling-mode"));
    mOfflineParam = c.acquireParam(CString("plugin.modMain.host-offline"));
    mLatencyChangeParam = c.acquireParam(CString("plugin.modMain.host-latency-change"));
    mTrackNameParam = c.acquireParam(CString("plugin.modMain.host-track-name"));
    mBypassParam = c.acquireParam(CString("plugin.modMain.bypass-enable"));
    mAutoOversamplingRtMode = mProject->getIntAttr("auto-oversampling-rtmode");
    mUseHostBpm = mProject->getBoolAttr("use-host-bpm");
    if (mUseHostBpm) {
        mHostTempo = -1.0;
        mBpmParam = c.acquireParam(CString("plugin.modMain.host-bpm"));
    }
    mUseHostRecording = mProject->getBoolAttr("use-host-recording");
    if (mUseHostRecording) {
        mHostRecording = false;
        mRecParam = c.acquireParam(CString("plugin.modMain.host-rec"));
    }
    mUseRouting = mProject->getBoolAttr("use-routing");
    mUseMidSide = mUseRouting && mProject->getBoolAttr("use-mid-side");
    static const char* const kNames[kIoParamCount] = {
        "plugin.modMain.io-params.in-channel-names", "plugin.modMain.io-params.group-names",
        "plugin.modMain.io-params.in-routing",       "plugin.modMain.io-params.grouping",
        "plugin.modMain.io-params.out-routing",      "plugin.modMain.io-params.ms-pairs",
        "plugin.modMain.io-params.sidechain",        "plugin.modMain.io-params.sidechain-mute"};
    for (int i = 0; i < kIoParamCount; ++i) {
        const bool sidechain = i == kSidechain || i == kSidechainMute;
        const bool wanted = sidechain ? mUseSidechain : mUseRouting && (i != kMsPairs || mUseMidSide);
        mIoParams[i] = wanted ? c.acquireParam(CString(kNames[i])) : nullptr;
    }
    int slots = 0;
    for (CAudioParam* p : {mOversamplingParam, mOfflineParam, mLatencyChangeParam, mBpmParam, mRecParam})
        if (p != nullptr)
            mHostSlots[slots++] = c.addRealtimeSlot(p, 0, 0, true, this);
    // The host's parameters take their definitions now, so that the first change finds a format.
    const auto remaps = mRegistry->getRemaps();
    for (CAudioParam* p : {mOversamplingParam, mOfflineParam, mLatencyChangeParam, mTrackNameParam, mBypassParam,
                           mBpmParam, mRecParam})
        if (p != nullptr)
            p->bindDefinition(remaps, nullptr, CAudioParamContext{});
    for (CAudioParam* p : mIoParams)
        if (p != nullptr)
            p->bindDefinition(remaps, nullptr, CAudioParamContext{});
    if (CAudioParam* grouping = mIoParams[kGrouping]) {
        {
            CAudioParamLock lock(grouping);
            syncChannelGroups();
        }
        if (mGroupingListener == nullptr) {
            mGroupingListener = new CGroupingListener(*this);
            grouping->addListener(mGroupingListener);
        }
    }
}

CError* CAudioWrapper::createProcesses() {
    destroyProcesses();
    CAudioProcessDefBase* mainDef = nullptr;
    if (CError* err = mRoot->findObjectChecked(mainDef, CString("shared::audio.modMain")))
        return traceError(err);
    if (CError* err = mainDef->createProcess(&mMain, mMainName, mContext, 0, 0, mBlocks, false, false))
        return traceError(err);
    CAudioProcessDefBase* outputDef = nullptr;
    if (CError* err = mRoot->findObjectChecked(outputDef, CString("shared::audio.modOutput")))
        return traceError(err);
    if (CError* err = outputDef->createProcess(&mOutput, mOutputName, mContext, 0, 0, mBlocks, false, false))
        return traceError(err);
    mOutputTerminal = dynamic_cast<CModOutput*>(mOutput);
    if (mOutputTerminal == nullptr)
        return newError("@talstr_CAudioWrapper_init_InvalidOutProcessType Output process object "
                        "'shared::audio.modOutput' is not of required 'CModOutput' type.");
    mUseDenorm = mProject->getBoolAttr("use-denorm");
    mMainInput = mMain->addInputConnection(0, 0);
    mMain->addOutput(mOutput, 0, 0);
    // Room for every process of a graph with the most bands.
    mQuietProcesses.reserve(kQuietProcessCapacity);
    return nullptr;
}

void CAudioWrapper::bindExportedParams() {
    mExtParamMap.clear();
    const auto remaps = mRegistry->getRemaps();
    for (int i = 0; i < mExtParams->getCount(); ++i) {
        CAudioExtParam* ext = mExtParams->getParam(i);
        ext->setHostBridge(this);
        ext->setIndex(i);
        if (CAudioParam* param = ext->getParam()) {
            param->bindDefinition(remaps, nullptr, CAudioParamContext{});
            mExtParamMap[param][(ext->getElement() << 8) | ext->getGroup()] = i;
        }
    }
}

std::int32_t CAudioWrapper::findExtParamIndex(const CAudioParam* param, std::int32_t group,
                                              std::int32_t element) const {
    const auto p = mExtParamMap.find(param);
    if (p == mExtParamMap.end())
        return -1;
    const auto e = p->second.find((element << 8) | group);
    return e == p->second.end() ? -1 : e->second;
}

CError* CAudioWrapper::readIdentity() {
    mAppName = mProject->getTextAttr("app-name");
    mAppVendor = mProject->getTextAttr("app-vendor");
    if (mAppName.isEmpty())
        return newError("@talstr_CAudioWrapper_init_PluginNameEmpty Plug-in name is empty.");
    if (mAppVendor.isEmpty())
        return newError("@talstr_CAudioWrapper_init_VendorNameEmpty Vendor name is empty.");
    const std::int32_t channels = mProject->getIntAttr("plugin-intchannel-count");
    if (channels < 1 || channels > 16)
        return newError("@talstr_CAudioWrapper_init_InvalidIntChannelCount Invalid 'plugin-intchannel-count' "
                        "attribute value.");
    const std::int32_t groups = mProject->getIntAttr("plugin-group-count");
    if (groups < 1 || groups > 8)
        return newError("@talstr_CAudioWrapper_init_InvalidGroupCount Invalid 'plugin-group-count' attribute value.");
    mIntChannelCount = channels;
    mGroupCount = groups;
    if (CError* err = acquirePluginCode())
        return traceError(err);
    if (CError* err = parseVersion())
        return traceError(err);
    const CString& tail = mProject->getTextAttr("plugin-tail");
    mHasTail = !tail.isEmpty();
    if (mHasTail) {
        bool valid = false;
        const double seconds = parseDouble(tail, &valid);
        mTailSeconds = valid ? seconds : 0.4;
    } else {
        mTailSeconds = 0.0;
    }
    mIsVizAlwaysActive = mProject->getBoolAttr("is-viz-always-active");
    mIsSymmetricIO = mProject->getBoolAttr("is-symmetric-io");
    mUseSidechain = mProject->getBoolAttr("use-sidechain");
    return nullptr;
}

CError* CAudioWrapper::acquirePluginCode() {
    const CString& text = mProject->getTextAttr("plugin-code");
    if (text.length() != 4)
        return newError("@talstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in code in string '%1'.",
                        CString::emptyString, text);
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) + text.charAt(i);
    mPluginCode = code;
    return nullptr;
}

CError* CAudioWrapper::parseVersion() {
    const CString& text = mProject->getTextAttr("app-version");
    CStringList pieces;
    text.split(pieces, '.', true, true);
    std::int32_t v[3] = {0, 0, 0};
    bool ok = pieces.count() == 2 || pieces.count() == 3;
    for (int i = 0; ok && i < pieces.count(); ++i) {
        v[i] = parseInt(pieces[i], -1);
        ok = v[i] >= 0;
    }
    if (!ok)
        return newError("@talstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version specification "
                        "in string '%1'.",
                        CString::emptyString, text);
    std::copy(v, v + 3, mVersion);
    return nullptr;
}

void CAudioWrapper::getVersion(std::int32_t& major, std::int32_t& minor, std::int32_t& patch) const noexcept {
    major = mVersion[0];
    minor = mVersion[1];
    patch = mVersion[2];
}

int CAudioWrapper::runDeferredCalls() {
    if (mCollector == nullptr || !mCollector->isMainThread())
        return 0;
    poolPrepareSpares();   // replaces the spare chunks the audio thread used
    CFFTAnalyser::prepareResources();   // the analysers' plans and frame blocks it asked for
    mCollector->applyRealtimeChanges();   // the values it set (host automation) reach the model
    return mCollector->runDeferredCalls();
}

void CAudioWrapper::activate() {
    if (mInterfaceBase != nullptr)
        mInterfaceBase->setDataProvider(this);
    if (mRegistry != nullptr) {
        // Every parameter goes to its registry; the master's program 0 becomes the live state and
        // the defaults.
        mCollector->bindAllParams();
        if (mProgramChangeListener == nullptr) {
            mProgramChangeListener = new CProgramChangeListener(*this);
            mRegistry->addListener(mProgramChangeListener);
        }
    }
    startProcessing();
    stopProcessing();
    mHostLinkActive.store(true);
}

// --- host format ---

std::int32_t CAudioWrapper::getInputChannelCount() const noexcept {
    return std::int32_t(mHostChannels.load(std::memory_order_acquire) & 0xFF);
}

std::int32_t CAudioWrapper::getOutputChannelCount() const noexcept {
    return std::int32_t(mHostChannels.load(std::memory_order_acquire) >> 16 & 0xFF);
}

std::int32_t CAudioWrapper::getSidechainChannelCount() const noexcept {
    return std::int32_t(mHostChannels.load(std::memory_order_acquire) >> 8 & 0xFF);
}

double CAudioWrapper::getSampleRate() const noexcept {
    CSpinLockGuard lock(mFormatLock);
    return mSampleRate;
}

bool CAudioWrapper::isProcessing() const noexcept {
    CSpinLockGuard lock(mFormatLock);
    return mProcessing;
}

bool CAudioWrapper::storeHostChannelCounts(std::int32_t inputs, std::int32_t sidechain,
                                           std::int32_t outputs) noexcept {
    // The loop's bookkeeping holds kMaxHostChannels: surplus host channels are ignored.
    inputs = std::clamp(inputs, 0, kMaxHostChannels);
    sidechain = std::clamp(sidechain, 0, inputs);
    outputs = std::clamp(outputs, 0, kMaxHostChannels);
    const std::uint32_t packed = packChannels(inputs, sidechain, outputs);
    if (mHostChannels.load(std::memory_order_acquire) == packed)
        return false;
    CSpinLockGuard lock(mFormatLock);
    if (mHostChannels.load(std::memory_order_relaxed) == packed)
        return false;
    mHostChannels.store(packed, std::memory_order_release);
    mFormatChanged.store(true, std::memory_order_release);
    return true;
}

void CAudioWrapper::applyFormatChange() noexcept { applyInputFormat(false); }

void CAudioWrapper::applyGroupChange() noexcept { applyInputFormat(true); }

void CAudioWrapper::applyInputFormat(bool groupsOnly) noexcept {
    std::int32_t inputs = 0;
    double rate = 0.0;
    if (!mFormatChanged.load(std::memory_order_acquire) && !mGroupsChanged.load(std::memory_order_acquire))
        return;
    {
        CSpinLockGuard lock(mFormatLock);
        const bool format = mFormatChanged.load(std::memory_order_relaxed);
        const bool groups = mGroupsChanged.load(std::memory_order_relaxed);
        if (groupsOnly ? !groups || format : !format && !groups)
            return;
        mFormatChanged.store(false, std::memory_order_relaxed);
        mGroupsChanged.store(false, std::memory_order_relaxed);
        inputs = std::int32_t(mHostChannels.load(std::memory_order_relaxed) & 0xFF);
        rate = mSampleRate;
    }
    needFloatModes();
    post(mInterfaceBase, CAudioInterfaceBase::CPosted::kIOChannelCounts);
    if (mMainInput == nullptr)
        return;
    // Host input channel i feeds channel i of the main process's input, in the channel group the
    // grouping parameter gives it; the graph's stacked processes run one copy per group.
    const std::uint64_t groups = mChannelGroups.load(std::memory_order_acquire);
    CAudioChannelDesc descriptors[kMaxHostChannels];
    for (std::int32_t i = 0; i < inputs; ++i) {
        descriptors[i] = CAudioChannelDesc{};
        descriptors[i].key = i;
        descriptors[i].group = i < 16 ? std::int32_t((groups >> (4 * i)) & 0xF) : 0;
    }
    CAudioProcessBase::setConnectionFormat(mMainInput, descriptors, inputs, rate);
}

bool CAudioWrapper::readChannelGroups(std::uint64_t& groups) const {
    const CAudioParam* grouping = mIoParams[kGrouping];
    if (grouping == nullptr || !grouping->getCurrent().isFormatSet())
        return false;
    groups = 0;
    for (int i = 0; i < 16; ++i) {
        const std::int32_t g = roundHalfAway(grouping->getCurrent().getValueOr(0, i, 0.0));
        groups |= std::uint64_t(std::clamp(g, 0, std::max(mGroupCount - 1, 0)) & 0xF) << (4 * i);
    }
    return true;
}

void CAudioWrapper::publishChannelGroups(std::uint64_t groups) {
    if (mChannelGroups.exchange(groups, std::memory_order_acq_rel) == groups)
        return;
    CSpinLockGuard lock(mFormatLock);
    mGroupsChanged.store(true, std::memory_order_release);
}

void CAudioWrapper::syncChannelGroups() {
    std::uint64_t groups = 0;
    if (readChannelGroups(groups))
        publishChannelGroups(groups);
}

void CAudioWrapper::regroup() {
    CAudioParam* grouping = mIoParams[kGrouping];
    if (grouping == nullptr)
        return;
    std::uint64_t groups = 0;
    {
        CAudioParamLock lock(grouping);
        if (!readChannelGroups(groups))
            return;
    }
    mPreparer.setInput(groups, std::max(mPreparedInputs, getInputChannelCount()));
    mPreparer.prepare();
    publishChannelGroups(groups);
}

// --- labels ---

void CAudioWrapper::setChannelLabels(const CStringList& main, const CStringList& sidechain) {
    std::lock_guard<CRecursiveMutex> lock(mMutex);
    mMainLabels = main;
    mSidechainLabels = sidechain;
    mLabelsKnown.store(true);
}

void CAudioWrapper::setChannelLabelsAndRoute(const CStringList& main, const CStringList& sidechain) {
    std::lock_guard<CRecursiveMutex> lock(mMutex);
    setChannelLabels(main, sidechain);
    updateRouting(true, nullptr, nullptr);
}

CStringList CAudioWrapper::getMainLabels() const {
    std::lock_guard<CRecursiveMutex> lock(mMutex);
    return mMainLabels;
}

// --- processing state ---

void CAudioWrapper::startProcessing() {
    CFloatModeGuard mode;
    {
        CSpinLockGuard lock(mFormatLock);
        if (mProcessing)
            return;
        mProcessing = true;
    }
    if (mEnv != nullptr) {
        CSpinLockGuard lock(mEnv->processingLock);
        mEnv->processing = true;
    }
    post(mInterfaceBase, CAudioInterfaceBase::CPosted::kStartViz);
    if (!mIsVizAlwaysActive)
        post(mInterfaceBase, CAudioInterfaceBase::CPosted::kClearClient);
    if (mBlocks != nullptr) {
        // Blocks of the longest sub-block, which serve every shorter one, and small ones for the
        // filters' states and coefficients: what the graph holds at once with every band on.
        CAudioBlockPool& pool = *mBlocks;
        pool.reserve(kMaxSubBlock * std::int32_t(sizeof(double)), kReservedAudioBlocks);
        pool.reserve(CAudioBlockPool::kGranuleBytes, kReservedSmallBlocks);
    }
    // The silent sample rehearses the graph for the state set now (this is not the audio thread):
    // what it calls for is made and run once; what a later state calls for is made when that state
    // is set (mPreparer), on the main thread too.
    mPreparedInputs = getInputChannelCount();
    mPreparer.setInput(mChannelGroups.load(std::memory_order_acquire), mPreparedInputs);
    if (mEnv != nullptr)
        mEnv->rehearsal = true;
    processSilentSample();
    if (mEnv != nullptr)
        mEnv->rehearsal = false;
    // What the audio thread may need from the size-class allocator waits for it from now on, the
    // change path's blocks for the host's automation too (up to 32 events per parameter and call,
    // as the VST 3 binding passes them, of two calls: one applied, one pending).
    if (mCollector != nullptr)
        mCollector->warmChangePath(2 * 32 * (mExtParams != nullptr ? mExtParams->getCount() : 0));
    CFFTAnalyser::prepareResources();
    poolPrepareSpares(true);
    // The code and tables a later program or band type runs for the first time are mapped now,
    // once per process, not faulted in by the audio thread when a user picks it.
    (void)touchModulePages();
}

void CAudioWrapper::stopProcessing() {
    CFloatModeGuard mode;
    {
        CSpinLockGuard lock(mFormatLock);
        if (!mProcessing)
            return;
        mProcessing = false;
    }
    if (mEnv != nullptr) {
        CSpinLockGuard lock(mEnv->processingLock);
        mEnv->processing = false;
    }
    processSilentSample();
    if (mMain != nullptr)
        mMain->reset();
    if (mOutput != nullptr)
        mOutput->reset();
    mQuiet = false;   // found again by the next full sub-block
    if (!mIsVizAlwaysActive)
        post(mInterfaceBase, CAudioInterfaceBase::CPosted::kStopViz);
    if (mViz != nullptr)
        mViz->releaseExportSlots();
    if (mIsVizAlwaysActive)
        post(mInterfaceBase, CAudioInterfaceBase::CPosted::kClearClient);
}

void CAudioWrapper::setSampleRate(double rate) {
    {
        CSpinLockGuard lock(mFormatLock);
        if (rate == mSampleRate)
            return;
        mSampleRate = rate;
        mFormatChanged.store(true, std::memory_order_release);
    }
    if (mEnv != nullptr) {
        CSpinLockGuard lock(mEnv->processingLock);
        mEnv->sampleRate = rate;
    }
    // The host changes the rate on its main thread, outside processing.
    if (mInterfaceBase != nullptr)
        mInterfaceBase->sendSampleRate(-1);
}

void CAudioWrapper::setHostParam(CAudioParam* param, double value) {
    if (param == nullptr)
        return;
    if (poolRealtimeThread) {
        for (CAudioParamRealtimeSlot* slot : mHostSlots)
            if (slot != nullptr && slot->param == param)
                mCollector->setRealtime(*slot, value);
        return;
    }
    param->setValue(0, this, nullptr, value);
}

void CAudioWrapper::changeOffline(bool offline) {
    mOffline = offline;
    setHostParam(mOfflineParam, offline ? 1.0 : 0.0);
    updateOversampling(offline);
}

void CAudioWrapper::readOversamplingSettings() {
    mOfflineOversamplingLevel.store(
        parseInt(readAppDataString(&CAppData::groupScope(), oversamplingLevelItem(), CString("1")), 1),
        std::memory_order_relaxed);
    mForceAutoOversampling.store(
        parseBool(readAppDataString(&CAppData::localScope(), forceAutoOversamplingItem(), CString("0")), false),
        std::memory_order_relaxed);
}

void CAudioWrapper::updateOversampling(bool offline) {
    std::int32_t mode = 0;
    if (offline) {
        // Called from the process call when the host switches modes there: the settings come from
        // the atomics, not from the application data (a lock, and maybe a file).
        std::int32_t level = mOfflineOversamplingLevel.load(std::memory_order_relaxed);
        const double rate = getSampleRate();
        if (rate < 72000.0)
            ++level;
        else if (rate >= 144000.0)
            --level;
        level = std::clamp(level, 0, 3);
        const bool force = mForceAutoOversampling.load(std::memory_order_relaxed);
        mode = force ? -level : level;
    } else {
        mode = mAutoOversamplingRtMode - 1;
    }
    if (mode == mOversamplingMode)
        return;
    mOversamplingMode = mode;
    setHostParam(mOversamplingParam, double(mode));
}

void CAudioWrapper::setHostTempo(double bpm) noexcept {
    if (!mUseHostBpm)
        return;
    if (bpm != mHostTempo || std::isnan(bpm) || std::isnan(mHostTempo)) {
        mHostTempo = bpm;
        setHostParam(mBpmParam, bpm);
    }
}

void CAudioWrapper::setHostRecording(bool recording) noexcept {
    if (!mUseHostRecording || recording == mHostRecording)
        return;
    mHostRecording = recording;
    setHostParam(mRecParam, recording ? 1.0 : 0.0);
}

void CAudioWrapper::onLatencyChanged() {
    mLatencyChanged.store(true);
    mLatencyReported.store(false);
    setHostParam(mLatencyChangeParam, 1.0);
}

void CAudioWrapper::acknowledgeLatency() noexcept {
    if (mLatencyReported.load())
        return;
    mLatencyReported.store(true);
    mLatencyChanged.store(false);
    setHostParam(mLatencyChangeParam, 0.0);
}

namespace {

std::int32_t latencyOf(const CAudioEnv* env) noexcept { return env != nullptr ? env->latency : 0; }

} // namespace

std::int32_t CAudioWrapper::getGraphLatency() const noexcept { return latencyOf(mEnv); }

// --- state ---

CError* CAudioWrapper::getState(COutputStream& out) {
    if (mRegistry == nullptr)
        return newError("@talstr_CAudioWrapper_getState_NoRegistry The instance has no parameter registry.");
    CWriteSeqBuffer buffer;
    if (CError* err = mRegistry->acquirePreset(false, -1, -1, buffer))
        return traceError(err);
    CByteBuffer bytes;
    buffer.moveTo(bytes);
    if (CError* err = out.writeCompressedData(bytes, kTagPreset))
        return traceError(err);
    return nullptr;
}

CError* CAudioWrapper::setState(CInputStream& in) {
    if (mRegistry == nullptr)
        return newError("@talstr_CAudioWrapper_setState_NoRegistry The instance has no parameter registry.");
    CByteBuffer bytes;
    if (CError* err = in.readCompressedData(bytes, kTagPreset))
        return traceError(err);
    CMemoryReader reader(bytes.data(), bytes.size());
    if (CError* err = mRegistry->restorePreset(reader, true))
        return traceError(err);
    return nullptr;
}

CError* CAudioWrapper::saveStateRecord(CByteBuffer& out, bool bank, bool header) {
    if (mRegistry == nullptr)
        return newError("@talstr_CAudioWrapper_getState_NoRegistry The instance has no parameter registry.");
    CWriteSeqBuffer buffer;
    if (CError* err = bank ? mRegistry->acquireBank(false, buffer) : mRegistry->acquirePreset(false, -1, -1, buffer))
        return traceError(err);
    CByteBuffer content;
    buffer.moveTo(content);
    CWriteSeqBuffer record;
    for (int i = 0; header && i < 4; ++i)
        if (CError* err = record.write32(0))
            return traceError(err);
    if (CError* err = record.writeCompressedData(content, bank ? kTagBank : kTagPreset))
        return traceError(err);
    record.moveTo(out);
    return nullptr;
}

CError* CAudioWrapper::loadStateRecord(const void* data, std::int32_t size, bool bank, bool header) {
    if (mRegistry == nullptr)
        return newError("@talstr_CAudioWrapper_setState_NoRegistry The instance has no parameter registry.");
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (header) {
        if (size <= 16)
            return nullptr;
        bytes += 16;
        size -= 16;
    }
    CMemoryReader reader(bytes, size);
    CByteBuffer content;
    if (CError* err = reader.readCompressedData(content, bank ? kTagBank : kTagPreset))
        return traceError(err);
    CMemoryReader contentReader(content.data(), content.size());
    if (CError* err = bank ? mRegistry->activateBank(contentReader, true) : mRegistry->restorePreset(contentReader, true))
        return traceError(err);
    return nullptr;
}

void CAudioWrapper::setHostTrackName(const CString& name) {
    if (mTrackNameParam == nullptr)
        return;
    CAudioParamLock lock(mTrackNameParam);
    if (mTrackNameParam->getInfo() == nullptr)
        return;
    if (mTrackNameParam->getString(0, 0) != name)
        mTrackNameParam->setString(0, 0, name, this, &lock, CAudioParamContext{});
}

CString CAudioWrapper::getHostTrackName() const {
    if (mTrackNameParam == nullptr)
        return CString();
    CAudioParamLock lock(mTrackNameParam);
    return mTrackNameParam->getString(0, 0);
}

// --- window size ---

double CAudioWrapper::getUIScaleSetting() {
    bool valid = false;
    const double scale = parseDouble(readAppDataString(&CAppData::localScope(), CString("ui-scale"), CString("1.0")),
                                     &valid);
    return valid && scale > 0.0 && std::isfinite(scale) ? scale : 1.0;
}

bool CAudioWrapper::computeWindowSize(std::int32_t& width, std::int32_t& height, bool fallback) {
    const CAudioParamStorage& current = mWindowSizeParam->getCurrent();
    double w = 400.0, h = 300.0;
    if (current.isFormatSet()) {
        const int n = current.getElementCount(0);
        w = n > 0 ? current.getValue(0, 0, 0) : current.getDefault(0, 0);
        h = n > 1 ? current.getValue(0, 1, 0) : current.getDefault(1, 0);
    } else if (!fallback) {
        return false;
    }
    width = roundHalfAwayToInt(w * mUIScale);
    height = roundHalfAwayToInt(h * mUIScale);
    // The minimum wins over the maximum.
    if (std::int32_t maxWidth = 0, maxHeight = 0; getMaxWindowSize(maxWidth, maxHeight)) {
        width = std::min(width, maxWidth);
        height = std::min(height, maxHeight);
    }
    if (mMinWindowWidth > 0 && mMinWindowHeight > 0) {
        width = std::max(width, roundHalfAwayToInt(mMinWindowWidth * mUIScale));
        height = std::max(height, roundHalfAwayToInt(mMinWindowHeight * mUIScale));
    }
    return true;
}

void CAudioWrapper::prepareWindowSize() { setUIScale(getUIScaleSetting()); }

void CAudioWrapper::setUIScale(double scale) {
    mUIScale = scale;
    if (mWindowSizeParam == nullptr)
        return;
    CAudioParamLock lock(mWindowSizeParam);
    computeWindowSize(mWindowWidth, mWindowHeight, true);
}

bool CAudioWrapper::syncWindowSize() {
    if (!mUseWindowResizing || mWindowSizeParam == nullptr)
        return false;
    std::int32_t width = 0, height = 0;
    {
        CAudioParamLock lock(mWindowSizeParam);
        if (!computeWindowSize(width, height, false))
            return false;
    }
    if (width == mWindowWidth && height == mWindowHeight)
        return true;
    mWindowWidth = width;
    mWindowHeight = height;
    return isHostLinkActive() ? resizeHostWindow() : true;
}

void CAudioWrapper::onHostResize(std::int32_t width, std::int32_t height) {
    if (!mUseWindowResizing || mWindowSizeParam == nullptr)
        return;
    CAudioParamLock lock(mWindowSizeParam);
    const CAudioParamStorage& current = mWindowSizeParam->getCurrent();
    if (!current.isFormatSet() || current.getDataType() != CAudioParamStorage::kTypeFloat)
        return;
    const double values[2] = {double(roundHalfAwayToInt(width / mUIScale)), double(roundHalfAwayToInt(height / mUIScale))};
    mWindowSizeParam->applyChange(CAudioParamChange::make(0, 0, 2, true, this, current, values, nullptr), &lock,
                                  CAudioParamContext{});
}

bool CAudioWrapper::getMinWindowSize(std::int32_t& width, std::int32_t& height) const {
    if (mMinWindowWidth <= 0 || mMinWindowHeight <= 0)
        return false;
    width = roundHalfAwayToInt(mMinWindowWidth * mUIScale);
    height = roundHalfAwayToInt(mMinWindowHeight * mUIScale);
    return true;
}

bool CAudioWrapper::getMaxWindowSize(std::int32_t& width, std::int32_t& height) const {
    if (mMaxWindowWidth <= 0 || mMaxWindowHeight <= 0)
        return false;
    width = roundHalfAwayToInt(mMaxWindowWidth * mUIScale);
    height = roundHalfAwayToInt(mMaxWindowHeight * mUIScale);
    return true;
}

// --- gestures ---

void CAudioWrapper::beginParamGesture(const CAudioParam* param, std::int32_t group, std::int32_t element) {
    const std::int32_t index = findExtParamIndex(param, group, element);
    if (index >= 0 && isHostLinkActive())
        beginHostEdit(index);
}

void CAudioWrapper::endParamGesture(const CAudioParam* param, std::int32_t group, std::int32_t element) {
    const std::int32_t index = findExtParamIndex(param, group, element);
    if (index >= 0 && isHostLinkActive())
        endHostEdit(index);
}

// --- the block loop ---

void CAudioWrapper::processEvent(const CAudioWrapperEvent& /*event*/) {}

void CAudioWrapper::process(void* const* inputs, void* const* outputs, std::int32_t frames) {
    // FTZ and DAZ are set by the first work that needs them; the caller's modes come back on every
    // exit. A long block sets them at once: setting and restoring them costs less there than a
    // quiet pass that makes their results itself.
    CFloatModeGuard mode(CFloatModeGuard::kOnDemand);
    if (frames > kShortBlock)
        mode.engage();
    mFloatMode = &mode;
    CPoolRealtimeScope realtime;
    const std::int32_t latency = latencyOf(mEnv);
    if (mGroupsChanged.load(std::memory_order_relaxed))
        applyGroupChange();
    sortEvents();
    bool first = true;
    while (mPosition < frames) {
        std::int32_t length = std::min(frames - mPosition, kMaxSubBlock);
        const std::int32_t events = findEventsAtPosition(length);
        // What other threads collected goes first: the events at this position are newer, and the
        // host's automation among them sets its elements on the audio side at once.
        if (events > mNextEvent || first || mHandOverWaiting)
            applyCollectedChanges(first, length);
        dispatchEventsUntil(events);
        first = false;
        if (!passQuietSubBlock(inputs, outputs, mPosition, length)) {
            mode.engage();
            renderSubBlock(inputs, outputs, mPosition, length);
        }
        mPosition += length;
    }
    if (latencyOf(mEnv) != latency) {
        mode.engage();
        onLatencyChanged();
    }
    mEvents.clear();   // events beyond the block are dropped with it
    mFloatMode = nullptr;
}

void CAudioWrapper::applyCollectedChanges(bool first, std::int32_t length) {
    if (mEnv == nullptr || mCollector == nullptr)
        return;
    // Watches the audio thread could not raise at the last changes (their lock was held) first.
    mCollector->raiseOwedWatches();
    // Everything other threads left for the audio side is taken in one hold of the environment's
    // processing lock (the parameter collector's own, when it has one, apart), and applied after.
    // Another thread holds the lock for a few instructions, but may lose its processor meanwhile:
    // the audio thread does not wait for it and takes the changes at the next sub-block.
    first = first || (mHandOverWaiting && mHandOverWaitingFirst);
    if (!mEnv->processingLock.tryLock()) {
        mHandOverWaitingFirst = first;
        mHandOverWaiting = true;
        return;
    }
    mHandOverWaiting = false;
    const bool collectorShares = &mCollector->processingLock() == &mEnv->processingLock;
    CAudioVizCollector::CHostBlockRequests requests;
    {
        std::lock_guard<CSpinLock> lock(mEnv->processingLock, std::adopt_lock);
        if (first) {
            mEnv->vizTime = mEnv->runningTime + length / mEnv->sampleRate;
            mEnv->activeVizFrameRate = mEnv->requestedVizFrameRate;
            if (mViz != nullptr)
                requests = mViz->takeHostBlockRequestsLocked();
        }
        if (collectorShares)
            mCollector->takePendingLocked(mTakenChanges);
    }
    if (!collectorShares)
        mCollector->takePending(mTakenChanges);
    // What other threads handed over is worked on with FTZ and DAZ.
    if (!mTakenChanges.isEmpty() || requests.list != nullptr || requests.exportParamsChanged)
        needFloatModes();
    if (!mTakenChanges.isEmpty()) {
        CAudioParamCollector::applyPendingChanges(mTakenChanges);
        mTakenChanges.clear();
    }
    // After the hand-off: the visualisation switches write their audio-side state directly, and no
    // change handed over with this block may overwrite it.
    if (first && mViz != nullptr)
        mViz->applyHostBlockRequests(requests);
}

void CAudioWrapper::renderSubBlock(void* const* inputs, void* const* outputs, std::int32_t hostOffset,
                                   std::int32_t length) {
    if (mMain == nullptr) {
        // No graph (a binding test): the host's outputs get silence, never unprocessed input.
        const std::int32_t channels = getOutputChannelCount();
        for (std::int32_t c = 0; outputs != nullptr && c < channels; ++c)
            clearHostChannel(outputs[c], mHostIs64, hostOffset, hostOffset + length);
        return;
    }
    const std::uint32_t channels = mHostChannels.load(std::memory_order_acquire);
    std::int32_t inputsTotal = std::int32_t(channels & 0xFF), sidechain = std::int32_t(channels >> 8 & 0xFF);
    inputsTotal = std::min(inputsTotal, kMaxHostChannels);
    sidechain = std::min(sidechain, inputsTotal);
    // A quiet sub-block reads the inputs as a full one does (the noise included) but keeps them
    // from the graph (one whose inputs go straight to their outputs was passed before, see
    // passQuietSubBlock).
    const bool quiet = mQuiet && mQuietAllowed && quietHolds(inputsTotal, sidechain);
    readHostInputs(inputs, length, hostOffset, mHostIs64, 0, inputsTotal - sidechain, !quiet);
    if (sidechain > 0)
        readHostInputs(mSidechainBuffers, length, hostOffset, mHostIs64, inputsTotal - sidechain, sidechain, !quiet);
    if (quiet) {
        writeQuietOutputs(outputs, length, hostOffset);
        ++mQuietSubBlocks;
    } else {
        mMainInput->blockLength = length;
        mMain->process();
        const double* sources[kMaxHostChannels] = {};
        std::int32_t written[kMaxHostChannels] = {};
        writeHostOutputs(outputs, length, hostOffset, sources, written);
        // A block without output buffers shows no routing.
        mQuiet = outputs != nullptr && findQuietRouting(inputsTotal, sidechain, length, sources, written);
    }
    for (std::int32_t i = 0; i < inputsTotal; ++i)
        CAudioBlockPool::releaseBlock(mInputBlocks[i]);
    mEnv->runningTime += length / mEnv->sampleRate;
}

inline bool CAudioWrapper::quietHolds(std::int32_t inputs, std::int32_t sidechain) noexcept {
    if (inputs != mQuietInputs || sidechain != mQuietSidechain || getOutputChannelCount() != mQuietOutputs)
        return false;
    // Outside the graph's own blocks, work waits for a process only after a parameter change
    // reached the audio side (a watch raised) or the host format changed (the main process's
    // input, or the output process's): without either, the list needs no look.
    const std::uint64_t changes = mCollector != nullptr ? mCollector->audioSideChanges() : 0;
    if (mMain->hasWaitingWork() || mOutput->hasWaitingWork())
        return false;
    if (changes == mQuietChanges)
        return true;
    for (int i = 0; i < mQuietProcesses.count(); ++i)
        if (mQuietProcesses[i]->hasWaitingWork())
            return false;
    mQuietChanges = changes;   // changes that reached no process of the graph
    return true;
}

bool CAudioWrapper::findQuietRouting(std::int32_t inputs, std::int32_t sidechain, std::int32_t length,
                                     const double* const* sources, const std::int32_t* written) noexcept {
    mQuietProcesses.clear();
    if (!mMain->appendQuiet(mQuietProcesses) || !mOutput->appendQuiet(mQuietProcesses))
        return false;
    const std::int32_t n = std::min(getOutputChannelCount(), kMaxHostChannels);
    for (std::int32_t h = 0; h < n; ++h) {
        mQuietSource[h] = -1;
        if (written[h] == 0)
            continue;   // silence
        if (written[h] != length || sources[h] == nullptr)
            return false;   // filled in part, or from several blocks
        for (std::int32_t i = 0; i < inputs && mQuietSource[h] < 0; ++i)
            if (mInputBlocks[i] == sources[h])
                mQuietSource[h] = i;
        if (mQuietSource[h] < 0)
            return false;   // a block the graph made
    }
    mQuietDirect = sidechain == 0;
    for (std::int32_t h = 0; h < n; ++h)
        mQuietDirect = mQuietDirect && mQuietSource[h] == (h < inputs ? h : -1);
    mQuietInputs = inputs;
    mQuietSidechain = sidechain;
    mQuietOutputs = getOutputChannelCount();
    mQuietChanges = mCollector != nullptr ? mCollector->audioSideChanges() : 0;
    return true;
}

bool CAudioWrapper::passQuietSubBlock(void* const* inputs, void* const* outputs, std::int32_t hostOffset,
                                      std::int32_t length) noexcept {
    if (mMain == nullptr || !mQuiet || !mQuietDirect || !mQuietAllowed)
        return false;
    const std::uint32_t channels = mHostChannels.load(std::memory_order_acquire);
    const std::int32_t inputsTotal = std::min(std::int32_t(channels & 0xFF), kMaxHostChannels);
    const std::int32_t sidechain = std::min(std::int32_t(channels >> 8 & 0xFF), inputsTotal);
    if (!quietHolds(inputsTotal, sidechain) ||
        outputsOverlapLaterInputs(inputs, outputs, inputsTotal, hostOffset + length))
        return false;
    // Without DAZ a denormal input sample is read as it is: plus the noise it gives what DAZ would
    // have given, but for a noise value of exactly 0, where the denormal would remain (and FTZ
    // flush it): the pass flushes such outputs itself. Without the noise, the modes are set.
    if (!mUseDenorm)
        needFloatModes();
    const bool flushTiny = mFloatMode == nullptr || !mFloatMode->isEngaged();
    passQuietChannels(inputs, outputs, inputsTotal, length, hostOffset, flushTiny);
    ++mQuietSubBlocks;
    mEnv->runningTime += length / mEnv->sampleRate;
    return true;
}

inline void CAudioWrapper::passQuietChannels(void* const* inputs, void* const* outputs, std::int32_t count,
                                      std::int32_t length, std::int32_t hostOffset, bool flushTiny) noexcept {
    const std::int32_t n = std::min(mQuietOutputs, kMaxHostChannels);
    for (std::int32_t i = 0; i < count; ++i)
        passHostChannel(inputs != nullptr ? inputs[i] : nullptr, i < n && outputs != nullptr ? outputs[i] : nullptr,
                        mHostIs64, hostOffset, length, mUseDenorm ? &mNoise : nullptr, flushTiny);
    for (std::int32_t h = count; outputs != nullptr && h < n; ++h)
        clearHostChannel(outputs[h], mHostIs64, hostOffset, hostOffset + length);
}

inline bool CAudioWrapper::outputsOverlapLaterInputs(void* const* inputs, void* const* outputs, std::int32_t count,
                                              std::int32_t end) const noexcept {
    if (inputs == nullptr || outputs == nullptr)
        return false;
    const std::size_t bytes = std::size_t(end) * (mHostIs64 ? sizeof(double) : sizeof(float));
    const std::int32_t n = std::min({mQuietOutputs, kMaxHostChannels, count});
    for (std::int32_t i = 0; i < n; ++i) {
        const auto* out = static_cast<const char*>(outputs[i]);
        for (std::int32_t j = i + 1; j < count && out != nullptr; ++j) {
            const auto* in = static_cast<const char*>(inputs[j]);
            if (in != nullptr && out < in + bytes && in < out + bytes)
                return true;
        }
    }
    return false;
}

void CAudioWrapper::writeQuietOutputs(void* const* outputs, std::int32_t length, std::int32_t hostOffset) noexcept {
    const std::int32_t n = std::min(mQuietOutputs, kMaxHostChannels);
    for (std::int32_t h = 0; outputs != nullptr && h < n; ++h) {
        if (mQuietSource[h] >= 0)
            writeHostChannel(mInputBlocks[mQuietSource[h]], outputs[h], mHostIs64, hostOffset, length);
        else
            clearHostChannel(outputs[h], mHostIs64, hostOffset, hostOffset + length);
    }
}

void CAudioWrapper::readHostInputs(void* const* buffers, std::int32_t length, std::int32_t hostOffset, bool is64,
                                   std::int32_t firstChannel, std::int32_t count, bool intoGraph) noexcept {
    CAudioBlockPool& pool = *mBlocks;
    for (std::int32_t i = 0; i < count; ++i) {
        double* block = pool.allocBlock(8 * length);
        const void* source = buffers != nullptr ? buffers[i] : nullptr;
        readHostChannel(source, is64, hostOffset, length, mUseDenorm ? &mNoise : nullptr, block);
        // The sub-block keeps a use of its own until its end (renderSubBlock), so that no block the
        // graph releases can come back from the pool as another during it: a host output whose
        // block is an input block then carries that input's samples.
        mInputBlocks[firstChannel + i] = block;
        if (intoGraph) {
            CAudioBlockPool::addUse(block);
            mMainInput->storeBlock(firstChannel + i, block);
        }
    }
}

void CAudioWrapper::writeHostOutputs(void* const* outputs, std::int32_t length, std::int32_t hostOffset,
                                     const double** sources, std::int32_t* filled) noexcept {
    const std::int32_t n = std::min(getOutputChannelCount(), kMaxHostChannels);
    std::int32_t own[kMaxHostChannels] = {};
    std::int32_t* written = filled != nullptr ? filled : own;
    mOutput->renderInputs();
    const CAudioProcessPort* port = mOutput->port(0);
    const std::int32_t rendered = mOutput->blockLength();
    for (int i = 0; port != nullptr && i < port->channelCount; ++i) {
        const std::int32_t h = port->format[i].key;
        if (h < 0 || h >= n)
            continue;
        const CAudioChannelDesc* channel = port->channelTable[i];
        const double* block = channel != nullptr ? channel->block : nullptr;
        const std::int32_t count = std::min(length - written[h], rendered);
        if (block == nullptr || count <= 0 || outputs == nullptr)
            continue;
        writeHostChannel(block, outputs[h], mHostIs64, hostOffset + written[h], count);
        if (sources != nullptr && written[h] == 0)
            sources[h] = block;
        written[h] += count;
    }
    mOutput->releaseInputs();
    for (std::int32_t h = 0; outputs != nullptr && h < n; ++h)
        clearHostChannel(outputs[h], mHostIs64, hostOffset + written[h], hostOffset + length);
}

void CAudioWrapper::processSilentSample() {
    if (mMain == nullptr)
        return;
    mQuiet = false;   // the start and stop change the graph's state (a reset follows the stop)
    applyFormatChange();
    sortEvents();
    std::int32_t length = 1;
    dispatchEventsAtPosition(length);   // the events at offset 0
    applyCollectedChanges(true, 1);
    const std::int32_t inputs = getInputChannelCount();
    for (std::int32_t i = 0; i < inputs; ++i) {
        double* block = mBlocks->allocBlock(8);
        block[0] = 0.0;
        mMainInput->storeBlock(i, block);
    }
    mMainInput->blockLength = 1;
    const std::int32_t latency = getGraphLatency();
    mMain->process();
    mOutput->renderInputs();
    mOutput->releaseInputs();
    mEnv->runningTime += 1.0 / mEnv->sampleRate;
    if (getGraphLatency() != latency)
        onLatencyChanged();
    mEvents.clear();
}

// --- automatic channel routing ---

namespace {

// A value of an io parameter's group 0, rounded: the stored element, else its default, else
// fallback when the parameter has no format.
std::int32_t routingValue(const CAudioParam* param, int element, double fallback) {
    return roundHalfAwayToInt(param->getCurrent().getValueOr(0, element, fallback));
}

// Writes count elements of group 0 of a parameter (truncating), floats or texts.
void applyRoutingChange(CAudioParam* param, CAudioParamLock& lock, const double* values, int count,
                        const CAudioParamData* table, const void* sender, const CAudioParamContext& context) {
    param->applyChange(CAudioParamChange::make(0, 0, count, true, sender, param->getCurrent(), values, table), &lock,
                       context);
}

} // namespace

void CAudioWrapper::copyLabels(CStringList& main, CStringList& sidechain) const {
    std::lock_guard<CRecursiveMutex> lock(mMutex);
    main = mMainLabels;
    sidechain = mSidechainLabels;
}

bool CAudioWrapper::isRoutingAutomatic() const {
    const int n = mIntChannelCount;
    CAudioParam* const* io = mIoParams;
    if (mUseMidSide)
        for (int i = 0; i < n; ++i)
            if (routingValue(io[kMsPairs], i, -1.0) != 0)
                return false;
    for (int v = 1; v <= 8; ++v)
        if (!isAutomaticGroupName(io[kGroupNames]->getString(0, v - 1), v))
            return false;
    CRoutingTables current;
    for (int i = 0; i < n && i < CRoutingTables::kMaxChannels; ++i) {
        current.inRouting[i] = routingValue(io[kInRouting], i, 0.0);
        current.outRouting[i] = routingValue(io[kOutRouting], i, 0.0);
        current.grouping[i] = routingValue(io[kGrouping], i, -1.0);
        if (mUseSidechain) {
            current.sidechain[i] = routingValue(io[kSidechain], i, -1.0);
            current.sidechainMute[i] = routingValue(io[kSidechainMute], i, 0.0);
        }
    }
    return isAutomaticRouting(current, n, mUseSidechain, mLabelsKnown.load());
}

void CAudioWrapper::updateRouting(bool force, CAudioParamUndoRecord* undo, CAudioParamChangeList* changes) {
    if (force)
        mRoutingReady.store(true);
    else if (!mRoutingReady.load())
        return;
    if (!mUseRouting)
        return;
    // The labels are copied before any parameter is locked: the wrapper mutex is always taken
    // before parameter locks (refreshRouting holds it around the whole update).
    CStringList main, side;
    copyLabels(main, side);
    // Locked in the fixed order of the table; the locks are released in reverse order on return.
    static constexpr int kTypes[kIoParamCount] = {CAudioParamStorage::kTypeString, CAudioParamStorage::kTypeString,
                                                  CAudioParamStorage::kTypeFloat,  CAudioParamStorage::kTypeFloat,
                                                  CAudioParamStorage::kTypeFloat,  CAudioParamStorage::kTypeFloat,
                                                  CAudioParamStorage::kTypeFloat,  CAudioParamStorage::kTypeFloat};
    std::optional<CAudioParamLock> locks[kIoParamCount];
    for (int i = 0; i < kIoParamCount; ++i) {
        if ((i == kMsPairs && !mUseMidSide) || ((i == kSidechain || i == kSidechainMute) && !mUseSidechain))
            continue;
        CAudioParam* p = mIoParams[i];
        if (p == nullptr)
            return;
        locks[i].emplace(p);
        if (!p->getCurrent().isFormatSet() || p->getCurrent().getDataType() != kTypes[i])
            return;
    }
    if (main.count() == 0 || !isRoutingAutomatic())
        return;

    // Rebuild for the present labels.
    const int n = mIntChannelCount;
    const int m = main.count();
    const int t = std::min(m + side.count(), kMaxHostChannels);
    const CRoutingTables routing = automaticRouting(n, m, t - m, mUseSidechain && mLabelsKnown.load());
    const CAudioParamContext context{undo, changes, false};
    double values[kMaxHostChannels] = {};
    const auto write = [&](int param, const std::int32_t* elements) {
        std::copy_n(elements, n, values);
        applyRoutingChange(mIoParams[param], *locks[param], values, n, nullptr, this, context);
    };
    CAudioParamData names;
    for (int j = 0; j < t; ++j)
        values[j] = names.addString(j < m ? main[j] : side[j - m]);
    applyRoutingChange(mIoParams[kInChannelNames], *locks[kInChannelNames], values, t, &names, this, context);
    CAudioParamData groups;
    for (int v = 1; v <= 8; ++v)
        values[v - 1] = groups.addString(automaticGroupName(v, m));
    applyRoutingChange(mIoParams[kGroupNames], *locks[kGroupNames], values, 8, &groups, this, context);
    write(kInRouting, routing.inRouting);
    if (mUseSidechain) {
        write(kSidechain, routing.sidechain);
        write(kSidechainMute, routing.sidechainMute);
    }
    write(kOutRouting, routing.outRouting);
    write(kGrouping, routing.grouping);
}

void CAudioWrapper::refreshRouting(CAudioParamUndoRecord* undo, CAudioParamChangeList* changes) {
    std::lock_guard<CRecursiveMutex> lock(mMutex);
    updateRouting(false, undo, changes);
}

} // namespace tal

namespace tal {

void CAudioWrapper::importChannelLabels() {
    if (mCollector == nullptr)
        return;
    CAudioParam* names = mCollector->acquireParam(CString("plugin.modMain.io-params.in-channel-names"));
    // The labels are copied first: the wrapper mutex is never taken under a parameter lock.
    CStringList main, side;
    copyLabels(main, side);
    std::optional<CAudioParamLock> lock(std::in_place, names);
    const CAudioParamStorage& current = names->getCurrent();
    if (!current.isFormatSet() || current.getDataType() != CAudioParamStorage::kTypeString)
        return;
    CAudioParamData table;
    double values[kMaxHostChannels] = {};
    const int m = main.count();
    const int count = std::min(m + side.count(), int(kMaxHostChannels));
    bool differ = false;
    for (int j = 0; j < count; ++j) {
        const CString& label = j < m ? main[j] : side[j - m];
        differ = differ || names->getString(0, j) != label;
        values[j] = table.addString(label);
    }
    if (!differ)
        return;
    CAudioParamUndo* history = dynamic_cast<CAudioParamUndo*>(mInterfaceBase);
    CAudioParamUndoRecord* undo = history != nullptr ? new CAudioParamUndoRecord(CString("Channel label import"))
                                                     : nullptr;
    applyRoutingChange(names, *lock, values, count, &table, this, CAudioParamContext{undo, nullptr, false});
    lock.reset();   // the history's lock is never taken under a parameter's lock
    if (undo != nullptr)
        history->addRecord(undo);
}

} // namespace tal
