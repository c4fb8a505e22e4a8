#pragma once
#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioGraphContext.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamListener.h"
#include "Audio/CAudioParamRegistryListener.h"
#include "Audio/CAudioRoutingInfoProvider.h"
#include "Audio/CAudioWrapperEventQueue.h"
#include "Audio/CDenormNoiseGen.h"
#include "Audio/CFloatModeGuard.h"
#include "Audio/Processes/CAudioStackPreparer.h"
#include "Core/CAppDataListener.h"
#include "Core/CRecursiveMutex.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Other/Interface/CAudioInterfaceDataProvider.h"
#include "Platform/CSpinLock.h"

#include <atomic>
#include <cstdint>
#include <map>

namespace tal {

class CAudioBlockPool;
class CAudioCCTable;
class CAudioEnv;
class CAudioExtParam;
class CAudioExtParamList;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamRegistry;
class CAudioParamUndoRecord;
struct CAudioParamRealtimeSlot;
class CAudioProcessBase;
class CAudioProcessConnection;
class CAudioInterfaceBase;
class CAudioVizCollector;
class CByteBuffer;
class CDCDAWContext;
class CError;
class CInputStream;
class CModOutput;
class CObject;
class COutputStream;

class CAudioWrapper;

// The product's hooks around every plug-in instance: initProductInstance runs at the end of each
// construction of a wrapper (its error is logged and freed: construction never fails),
// exitProductInstance in the destructor once the instance's object tree is released. This
// product's hooks do nothing. Main thread.
[[nodiscard]] CError* initProductInstance(CAudioWrapper& wrapper);
void exitProductInstance(CAudioWrapper& wrapper);

// The pair of hooks the wrapper calls (the product's, unless a test installed others).
struct CProductInstanceHooks {
    CError* (*init)(CAudioWrapper& wrapper);
    void (*exit)(CAudioWrapper& wrapper);
};

// The format-independent core of one plug-in instance: it builds the instance from the shared
// description (the "plugin" template and the main and output processes), runs the host block loop
// with its timed events, keeps the host's channel format and labels, and saves and restores the
// state. A format binding derives from it and implements the host hooks (the pure operations).
// It is the data provider of the editors' interface base (channel counts, sample rate, gestures)
// and the master registry's routing hook.
//
// Lifetime: made and destroyed with its binding, on the host's main thread; owns the instance's
// object tree, its processes and their block pool. Threads: `init`, `activate`, the state, labels
// and processing-state operations run on the host's main thread; `process` and the event queue on
// the audio thread. A spin lock guards what both read (processing flag, sample rate, channel
// counts, the format-changed flag); the environment's processing lock guards the hand-over of
// collected changes; the wrapper mutex guards the channel labels and the routing rebuild.
class CAudioWrapper : public CAudioExtParamHostBridge,
                      public CAudioInterfaceDataProvider,
                      public CAudioRoutingInfoProvider {
public:
    // Sub-blocks never exceed this many samples.
    static constexpr std::int32_t kMaxSubBlock = 512;
    // Host blocks of at most this many samples set FTZ and DAZ only when they compute (see process).
    static constexpr std::int32_t kShortBlock = 256;
    // Audio blocks reserved when processing starts: of the longest sub-block, and of one granule.
    static constexpr std::int32_t kReservedAudioBlocks = 48;
    static constexpr std::int32_t kReservedSmallBlocks = 192;
    // Host buffers the loop reads and writes, main and side chain together.
    static constexpr std::int32_t kMaxHostChannels = 16;
    // Processes of the graph looked at for quiet sub-blocks that the list holds without growing
    // (more bands than the product allows would grow it from the pool allocator).
    static constexpr int kQuietProcessCapacity = 256;

    CAudioWrapper();
    CAudioWrapper(const CAudioWrapper&) = delete;
    CAudioWrapper& operator=(const CAudioWrapper&) = delete;
    ~CAudioWrapper() override;

    // Replaces the product's instance hooks for the wrappers made and destroyed from now on (not
    // owned; it must outlive them); null restores the product's. Tests only.
    static void setProductHooksForTest(const CProductInstanceHooks* hooks) noexcept;

    // --- set-up: main thread ---
    // Builds the instance from the shared description. On an error the objects made so far stay
    // with the wrapper (freed by its destructor) and a later call may try again.
    [[nodiscard]] virtual CError* init();
    // Links the initialised instance to the host: gestures, program changes and resizes reach it
    // from now on.
    void activate();
    bool isInitialised() const noexcept { return mInitialised; }
    // Runs the deferred work the instance's threads posted (the values the audio thread set, host
    // notices, registry and editor updates): on the main thread only (the thread that ran init),
    // from the binding's main-thread calls and the editor's timer; elsewhere nothing. Returns how
    // many deferred calls ran.
    int runDeferredCalls();

    // --- identity, read from the project object by init ---
    std::int32_t getInternalChannelCount() const noexcept override { return mIntChannelCount; }
    std::int32_t getGroupCount() const noexcept override { return mGroupCount; }
    std::uint32_t getPluginCode() const noexcept { return mPluginCode; }
    void getVersion(std::int32_t& major, std::int32_t& minor, std::int32_t& patch) const noexcept;
    bool hasTail() const noexcept { return mHasTail; }
    double getTailSeconds() const noexcept { return mTailSeconds; }
    bool usesSidechain() const noexcept { return mUseSidechain; }
    bool isSymmetricIO() const noexcept { return mIsSymmetricIO; }
    bool usesDenormNoise() const noexcept { return mUseDenorm; }
    bool usesRouting() const noexcept { return mUseRouting; }
    bool usesWindowResizing() const noexcept { return mUseWindowResizing; }
    const CString& getAppName() const noexcept { return mAppName; }
    const CString& getAppVendor() const noexcept { return mAppVendor; }

    // --- the instance's parts (null before init) ---
    CObject* getRoot() const noexcept { return mRoot; }
    CAudioParamCollector* getCollector() const noexcept { return mCollector; }
    CAudioParamRegistry* getRegistry() const noexcept { return mRegistry; }
    CAudioExtParamList* getExtParamList() const noexcept { return mExtParams; }
    CAudioEnv* getEnv() const noexcept { return mEnv; }
    CAudioInterfaceBase* getInterfaceBase() const noexcept { return mInterfaceBase; }
    // The instance's block pool (its row 0), which the graph and the host input conversion take
    // their blocks from; owned by the instance.
    CAudioBlockPool* getBlockPool() const noexcept { return mBlocks; }
    // The exported parameter that shows an element of a parameter, or -1.
    std::int32_t findExtParamIndex(const CAudioParam* param, std::int32_t group, std::int32_t element) const;

    // --- host format: any thread; changes are made under the format spin lock ---
    // The channel counts read without the lock (each as the last change left it); the sample rate
    // under it.
    std::int32_t getInputChannelCount() const noexcept override;
    std::int32_t getOutputChannelCount() const noexcept override;
    std::int32_t getSidechainChannelCount() const noexcept override;
    double getSampleRate() const noexcept override;
    // The binding's channel counts; a change sets the format-changed flag. Returns whether it did.
    // Counts equal to the present ones take no lock (the binding passes them every block).
    bool setHostChannelCounts(std::int32_t inputs, std::int32_t sidechain, std::int32_t outputs) noexcept {
        if (inputs >= 0 && inputs <= kMaxHostChannels && sidechain >= 0 && sidechain <= inputs && outputs >= 0 &&
            outputs <= kMaxHostChannels &&
            mHostChannels.load(std::memory_order_acquire) == packChannels(inputs, sidechain, outputs))
            return false;   // the counts of every steady block
        return storeHostChannelCounts(inputs, sidechain, outputs);
    }
    // Whether the host format (channel counts, sample rate) changed since it was last applied; a
    // change of the channel groups alone does not count (process applies it).
    bool isFormatChanged() const noexcept { return mFormatChanged.load(std::memory_order_acquire); }

    // --- host labels: main thread, under the wrapper mutex ---
    // Replaces the main and side-chain channel labels (the names of the host's speakers).
    void setChannelLabels(const CStringList& main, const CStringList& sidechain);
    // The host's new speakers: the labels are replaced and the routing rebuilt for them (forced),
    // as one step under the wrapper mutex.
    void setChannelLabelsAndRoute(const CStringList& main, const CStringList& sidechain);
    CStringList getMainLabels() const;
    bool areLabelsKnown() const noexcept { return mLabelsKnown.load(); }

    // --- automatic channel routing: main thread ---
    // Rewrites the io parameters for the present labels while they still hold an automatic routing.
    // force: the host described its channels (the first forced update makes the routing ready).
    // The routing follows the labels alone: the channel counts of a block's buffers do not change it.
    void updateRouting(bool force, CAudioParamUndoRecord* undo, CAudioParamChangeList* changes);
    // The registry's refresh after a preset or a master reset (under the wrapper mutex).
    void refreshRouting(CAudioParamUndoRecord* undo, CAudioParamChangeList* changes) override;
    // The editor's request: the host's channel labels become the channel names, as one undo step
    // "Channel label import" of the editor's undo history; nothing happens when they already are.
    void importChannelLabels() override;

    // --- host hooks: implemented by the binding ---
    void setHostParamValue(CAudioExtParam& param) override = 0;
    // The exported parameter numbered index (the exported-parameter list's); null when none.
    CAudioExtParam* findExportedParam(int index) final;
    virtual void notifyProgramChange() = 0;
    virtual void beginHostEdit(std::int32_t index) = 0;
    virtual void endHostEdit(std::int32_t index) = 0;
    virtual bool resizeHostWindow() { return false; }
    virtual void onLatencyChanged();
    // Plain events: nothing in this product.
    virtual void processEvent(const CAudioWrapperEvent& event);
    virtual void processParamEvent(const CAudioWrapperEvent& event) = 0;

    // --- edit gestures of the editor: main thread ---
    // An element that an exported parameter shows becomes a host edit of that parameter once the
    // host link is active; other elements make no gesture.
    void beginParamGesture(const CAudioParam* param, std::int32_t group, std::int32_t element) override;
    void endParamGesture(const CAudioParam* param, std::int32_t group, std::int32_t element) override;

    // --- processing state: main thread (the host's processing set-up) ---
    // Each transition runs one silent sample through the graph.
    void startProcessing();
    void stopProcessing();
    bool isProcessing() const noexcept;
    void setSampleRate(double rate);
    // Offline (rendering) or real time; a change sets host-offline and the oversampling mode.
    void setOffline(bool offline) {
        if (offline != mOffline)
            changeOffline(offline);
    }
    bool isOffline() const noexcept { return mOffline; }
    // The oversampling mode of offline or real-time processing, written to host-oversampling-mode.
    // Reads no application data: the settings it follows are read where they are written.
    void updateOversampling(bool offline);
    // Reads the application data that offline oversampling follows (the level, and whether it is
    // forced) for updateOversampling; init and every write of either item call it.
    void readOversamplingSettings();
    std::int32_t getOversamplingMode() const noexcept { return mOversamplingMode; }
    // The host's tempo in beats per minute, written to host-bpm when it changed; only when the
    // project sets use-host-bpm. The format binding calls it at the start of every block in which
    // the host gives a valid tempo.
    void setHostTempo(double bpm) noexcept;
    double getHostTempo() const noexcept { return mHostTempo; }
    bool usesHostTempo() const noexcept { return mUseHostBpm; }
    // Whether the host's transport records, written to host-rec (1 or 0) when it changed; only
    // when the project sets use-host-recording. The VST 3 binding does not call it.
    void setHostRecording(bool recording) noexcept;
    bool isHostRecording() const noexcept { return mHostRecording; }
    bool usesHostRecording() const noexcept { return mUseHostRecording; }
    // The host asked for the latency: the next change will be reported again.
    void acknowledgeLatency() noexcept;
    std::int32_t getGraphLatency() const noexcept;
    // Whether the host link is active (set by activate): only then do edits reach the host.
    bool isHostLinkActive() const noexcept { return mHostLinkActive.load(); }

    // --- state: main thread ---
    // The master registry's current program as one 'aprs' record.
    [[nodiscard]] CError* getState(COutputStream& out);
    // Reads one 'aprs' record and makes it the live state (the host's restore: no undo step, and
    // the undo history of the state it replaces is emptied); a damaged or foreign record changes
    // nothing.
    [[nodiscard]] CError* setState(CInputStream& in);
    // The current program (an 'aprs' record) or the program bank (an 'abnk' record) into out,
    // behind 16 zero bytes when header is set.
    [[nodiscard]] CError* saveStateRecord(CByteBuffer& out, bool bank, bool header);
    // Activates such a record (persistent parameters included) as setState does: no undo step. With
    // header the first 16 bytes are skipped, and data of 16 bytes or less is ignored.
    [[nodiscard]] CError* loadStateRecord(const void* data, std::int32_t size, bool bank, bool header);
    void setHostTrackName(const CString& name);
    CString getHostTrackName() const;

    // --- window size: main thread ---
    // The editor's scale from the local setting "ui-scale" (1.0 when absent, not a number or not
    // above 0).
    static double getUIScaleSetting();
    // Brings the window size in pixels up to date with main-window-size and the scale.
    void prepareWindowSize();
    // The open editor changed its scale (scale > 0): the window size in pixels, the minimum and the
    // maximum, and the sizes the host reports from now on follow it.
    void setUIScale(double scale);
    // Takes main-window-size as the window size; asks the host to resize when it changed.
    bool syncWindowSize();
    // The host resized the editor to width x height pixels.
    void onHostResize(std::int32_t width, std::int32_t height);
    bool getMinWindowSize(std::int32_t& width, std::int32_t& height) const;
    // The largest editor size in pixels from the project's "max-window-width/height" (unscaled);
    // false when the project sets none.
    bool getMaxWindowSize(std::int32_t& width, std::int32_t& height) const;
    std::int32_t getWindowWidth() const noexcept { return mWindowWidth; }
    std::int32_t getWindowHeight() const noexcept { return mWindowHeight; }
    double getUIScale() const noexcept { return mUIScale; }

    // --- audio thread ---
    CAudioWrapperEventQueue& events() noexcept { return mEvents; }
    // One host block. inputs and outputs hold one buffer per channel (null: missing), 32-bit float
    // or 64-bit as the host format says. Events are dispatched at their offsets; sub-blocks of at
    // most 512 samples end at event offsets. FTZ and DAZ hold for all the call computes (events,
    // the changes handed over, the graph) and the caller's modes are restored after; a short block
    // that only passes its inputs through a quiet graph (see mQuiet) leaves them as they are and
    // gives the outputs the modes would have given.
    void process(void* const* inputs, void* const* outputs, std::int32_t frames);
    void setHostSampleFormat(bool is64) noexcept { mHostIs64 = is64; }
    bool isHostSample64() const noexcept { return mHostIs64; }
    // The side chain's channel buffers for the next block (null: none).
    void setSidechainBuffers(void* const* buffers) noexcept { mSidechainBuffers = buffers; }
    // Applies a pending format change (channel counts, sample rate, channel groups) to the graph's
    // input.
    void applyFormatChange() noexcept;
    // The anti-denormal noise generator of this instance's host input conversion.
    const CDenormNoiseGen& noise() const noexcept { return mNoise; }
    // Sub-blocks so far that skipped a quiet graph (see mQuiet).
    std::int64_t quietSubBlocks() const noexcept { return mQuietSubBlocks; }
    // For tests: another noise state (two instances given one state add the same noise), and
    // whether sub-blocks may skip a quiet graph (they may unless a test says otherwise).
    void setNoiseForTesting(const CDenormNoiseGen& state) noexcept { mNoise = state; }
    void allowQuietSubBlocksForTesting(bool allowed) noexcept { mQuietAllowed = allowed; }

protected:
    // Runs the graph over one sub-block: host input conversion, the main process, host output
    // conversion. The sub-block starts at hostOffset of the host buffers. FTZ and DAZ hold.
    virtual void renderSubBlock(void* const* inputs, void* const* outputs, std::int32_t hostOffset,
                                std::int32_t length);
    // Hands the changes other threads collected to the audio side (first: the block's first
    // sub-block). The processing lock is only tried: when another thread holds it, the hand-over
    // waits for the next sub-block (mHandOverWaiting) and the audio thread does not wait.
    virtual void applyCollectedChanges(bool first, std::int32_t length);
    // Orders the queued events by offset (events at one offset keep their arrival order) and
    // starts the block: the next event is the first, the position 0.
    void sortEvents() noexcept {
        if (mEvents.count() > 1)
            mEvents.sort();
        mNextEvent = 0;
        mPosition = 0;
    }
    // Dispatches the queued events at the current position (an offset below it counts as at it)
    // and shortens length so that the sub-block ends at the next event's offset. Returns whether
    // any event ran. Runs once per sub-block: defined below, inlined into the loop.
    bool dispatchEventsAtPosition(std::int32_t& length);
    // Its two halves: the end (index) of the events at the current position, length shortened to
    // the next event's offset; and the dispatch of the events before that end.
    std::int32_t findEventsAtPosition(std::int32_t& length) const noexcept;
    void dispatchEventsUntil(std::int32_t end);

    // The instance's root and the parts init found (null until then; the tree owns them).
    CObject* mRoot = nullptr;
    CObject* mProject = nullptr;
    CObject* mPlugin = nullptr;
    CAudioEnv* mEnv = nullptr;
    CAudioParamCollector* mCollector = nullptr;

private:
    template <auto Sync> class CParamSync;
    class CMainThreadCall;
    class CProgramChangeListener;
    // Hears writes of one oversampling setting (on the writing thread) and reads the settings again.
    class COversamplingSettingListener final : public CAppDataListener<CAudioWrapper> {
    public:
        using CAppDataListener<CAudioWrapper>::CAppDataListener;
        ~COversamplingSettingListener() override { detach(); }
        void update(const CUpdateRecord*) override {
            if (owner != nullptr)
                owner->readOversamplingSettings();
        }
    };

    // setOffline for a mode other than the present one.
    void changeOffline(bool offline);
    // setHostChannelCounts for counts that may differ from the present ones.
    bool storeHostChannelCounts(std::int32_t inputs, std::int32_t sidechain, std::int32_t outputs) noexcept;
    class CGroupingListener;
    // The channel groups of the grouping parameter's current value (under its lock); false when it
    // has no format yet.
    bool readChannelGroups(std::uint64_t& groups) const;
    // Hands channel groups to the graph: a change marks the groups changed, so that the graph's
    // input carries them from the next block on. It is no host format change: the binding rebuilds
    // no routing for it (on the audio thread, which must not wait for the wrapper mutex or build
    // strings).
    void publishChannelGroups(std::uint64_t groups);
    // Takes the channel groups from the grouping parameter (under its lock) and publishes them.
    void syncChannelGroups();
    // Main thread, after a change of the grouping: the stacked copies of groups new to the graph
    // are made (mPreparer), then the groups published.
    void regroup();
    // Applies the groups to the graph's input when they alone changed (a host format change waits
    // for applyFormatChange, which applies both). Audio thread, at the start of a block.
    void applyGroupChange() noexcept;
    // applyFormatChange and applyGroupChange.
    void applyInputFormat(bool groupsOnly) noexcept;

    [[nodiscard]] CError* readIdentity();
    [[nodiscard]] CError* acquirePluginCode();
    [[nodiscard]] CError* parseVersion();
    [[nodiscard]] CError* findParts();
    [[nodiscard]] CError* createProcesses();
    void acquireHostParams();
    void bindExportedParams();
    void destroyProcesses() noexcept;
    // A parameter event to processParamEvent, a plain one to processEvent, others nowhere.
    void dispatchEvent(const CAudioWrapperEvent& event);
    void processSilentSample();
    // Reads host channels into new blocks (mInputBlocks, one use each for the sub-block), with
    // intoGraph also into the main input connection (another use).
    void readHostInputs(void* const* buffers, std::int32_t length, std::int32_t hostOffset, bool is64,
                        std::int32_t firstChannel, std::int32_t count, bool intoGraph) noexcept;
    // sources and filled (optional, both or neither): for each host output, the block of its first
    // write and the samples written.
    void writeHostOutputs(void* const* outputs, std::int32_t length, std::int32_t hostOffset,
                          const double** sources = nullptr, std::int32_t* filled = nullptr) noexcept;
    // Whether the routing found by the last full sub-block still holds for a quiet one (see mQuiet).
    bool quietHolds(std::int32_t inputs, std::int32_t sidechain) noexcept;
    // After a full sub-block: whether the graph was quiet and each host output got all its samples
    // from one host input's block (or none); records the routing.
    bool findQuietRouting(std::int32_t inputs, std::int32_t sidechain, std::int32_t length,
                          const double* const* sources, const std::int32_t* written) noexcept;
    void writeQuietOutputs(void* const* outputs, std::int32_t length, std::int32_t hostOffset) noexcept;
    // A quiet sub-block whose host inputs go straight to the outputs of their numbers (see
    // mQuietDirect), run without the graph: false, with nothing done, when the graph's routing or
    // the host's buffers do not allow it. Needs no FTZ or DAZ: with the noise, the outputs are
    // made as those modes would have made them.
    bool passQuietSubBlock(void* const* inputs, void* const* outputs, std::int32_t hostOffset,
                           std::int32_t length) noexcept;
    // Each host input straight to the host output of its number, the outputs beyond the inputs
    // silent; with flushTiny, as FTZ and DAZ would make them whatever the thread's modes.
    void passQuietChannels(void* const* inputs, void* const* outputs, std::int32_t count, std::int32_t length,
                           std::int32_t hostOffset, bool flushTiny) noexcept;
    // Sets FTZ and DAZ for the rest of the running process call (none: nothing).
    void needFloatModes() noexcept {
        if (mFloatMode != nullptr)
            mFloatMode->engage();
    }
    // Whether host output i's samples [0, end) overlap those of a host input j > i (read after it).
    bool outputsOverlapLaterInputs(void* const* inputs, void* const* outputs, std::int32_t count,
                                   std::int32_t end) const noexcept;
    // Sets a host parameter (element 0, truncating): in the process call through its slot, without
    // a lock.
    void setHostParam(CAudioParam* param, double value);
    // The host's channel labels, copied under the wrapper mutex.
    void copyLabels(CStringList& main, CStringList& sidechain) const;
    // Whether the io parameters (locked by the caller) still hold an automatic routing: no
    // mid/side pair, group names the routing writes or the description gives, and the channel
    // tables of some host configuration.
    bool isRoutingAutomatic() const;
    bool computeWindowSize(std::int32_t& width, std::int32_t& height, bool fallback);

    // --- identity ---
    std::uint32_t mPluginCode = 0;
    std::int32_t mIntChannelCount = 0;
    std::int32_t mGroupCount = 0;
    std::int32_t mVersion[3] = {0, 0, 0};
    bool mHasTail = false;
    double mTailSeconds = 0.0;
    bool mUseSidechain = false;
    bool mIsVizAlwaysActive = false;
    bool mIsSymmetricIO = false;
    bool mUseDenorm = false;
    bool mUseRouting = false;
    bool mUseMidSide = false;
    bool mUseHostBpm = false;
    bool mUseHostRecording = false;
    bool mUseWindowResizing = false;
    bool mForce2ch = false;
    std::int32_t mAutoOversamplingRtMode = 0;
    std::int32_t mMinWindowWidth = 0;
    std::int32_t mMinWindowHeight = 0;
    std::int32_t mMaxWindowWidth = 0;
    std::int32_t mMaxWindowHeight = 0;
    CString mAppName, mAppVendor;
    bool mInitialised = false;

    // --- the instance's parts ---
    CAudioVizCollector* mViz = nullptr;
    CAudioExtParamList* mExtParams = nullptr;
    CAudioParamRegistry* mRegistry = nullptr;
    CAudioInterfaceBase* mInterfaceBase = nullptr;
    CAudioCCTable* mCCTable = nullptr;             // found, not used afterwards
    CDCDAWContext* mDaw = nullptr;                 // owned: the block pool of the graph
    CAudioBlockPool* mBlocks = nullptr;            // the pool's row 0, which the graph allocates from
    CAudioGraphContext mContext;
    CString mMainName{"plugin.modMain"};
    CString mOutputName{"plugin.modOutput"};
    CAudioProcessBase* mMain = nullptr;            // owned
    CAudioProcessBase* mOutput = nullptr;          // owned
    CModOutput* mOutputTerminal = nullptr;         // mOutput seen as the output terminal
    CAudioProcessConnection* mMainInput = nullptr; // owned by the main process's port 0
    // parameter -> (element << 8 | group) -> exported index; built by init, read-only afterwards.
    std::map<const CAudioParam*, std::map<std::int32_t, std::int32_t>> mExtParamMap;

    // --- host parameters (owned by the collector) ---
    CAudioParam* mOversamplingParam = nullptr;
    CAudioParam* mOfflineParam = nullptr;
    CAudioParam* mLatencyChangeParam = nullptr;
    CAudioParam* mTrackNameParam = nullptr;
    CAudioParam* mBypassParam = nullptr;
    CAudioParam* mBpmParam = nullptr;
    CAudioParam* mRecParam = nullptr;
    // The slots of the host parameters that the process call sets (CAudioParamCollector::setRealtime).
    CAudioParamRealtimeSlot* mHostSlots[5] = {};
    CAudioParam* mWindowSizeParam = nullptr;
    // The io parameters of the routing, in lock order.
    enum { kInChannelNames, kGroupNames, kInRouting, kGrouping, kOutRouting, kMsPairs, kSidechain, kSidechainMute,
           kIoParamCount };
    CAudioParam* mIoParams[kIoParamCount] = {};

    // --- host format (mFormatLock) ---
    // The channel counts and the format-changed flag are written under the lock and read without
    // it: the counts packed in one word (inputs in bits 0 to 7, side chain 8 to 15, outputs 16 to
    // 23), so that one load reads all three as one writer left them.
    static constexpr std::uint32_t packChannels(std::int32_t inputs, std::int32_t sidechain,
                                                std::int32_t outputs) noexcept {
        return std::uint32_t(inputs) | std::uint32_t(sidechain) << 8 | std::uint32_t(outputs) << 16;
    }
    mutable CSpinLock mFormatLock;
    std::atomic<std::uint32_t> mHostChannels{packChannels(1, 0, 1)};
    std::atomic<bool> mFormatChanged{true};
    std::atomic<bool> mGroupsChanged{false};   // the channel groups changed since they were last applied
    bool mProcessing = false;
    double mSampleRate = 44100.0;
    // The channel group of host input channel i (the grouping parameter's element i) in bits 4i to
    // 4i + 3, for the graph's input format; written on the thread that changes the parameter, read
    // by the format change.
    std::atomic<std::uint64_t> mChannelGroups{0};

    // --- audio thread ---
    bool mHostIs64 = false;
    void* const* mSidechainBuffers = nullptr;
    CAudioWrapperEventQueue mEvents;
    std::int32_t mNextEvent = 0;   // the next event to dispatch in the present block
    std::int32_t mPosition = 0;    // samples of the present block already processed
    CDenormNoiseGen mNoise;
    CFloatModeGuard* mFloatMode = nullptr;   // the running process call's, set on first need
    CAudioParamChangeList mTakenChanges;   // emptied after every hand-over
    // A hand-over that found the processing lock taken waits for the next sub-block (and, when it
    // was a block's first, does the first sub-block's part then).
    bool mHandOverWaiting = false;
    bool mHandOverWaitingFirst = false;
    double* mInputBlocks[kMaxHostChannels] = {};   // the blocks of the current sub-block's host inputs
    // Quiet sub-blocks: while every process of the graph only hands blocks on and nothing waits
    // for any of them (found after a full sub-block, checked before each), a sub-block reads the
    // host inputs as always and writes each host output from the input the graph routed to it:
    // host output h from input mQuietSource[h], silence for -1. The outputs equal the full
    // sub-block's bit for bit; the graph is not run.
    bool mQuiet = false;
    bool mQuietAllowed = true;
    std::int64_t mQuietSubBlocks = 0;
    CArray<CAudioProcessBase*> mQuietProcesses;   // capacity reserved with the graph
    std::int32_t mQuietSource[kMaxHostChannels] = {};
    bool mQuietDirect = false;   // host output h from host input h, silence beyond the inputs, no side chain
    std::int32_t mQuietInputs = 0, mQuietSidechain = 0, mQuietOutputs = 0;   // the host format it was found for
    std::uint64_t mQuietChanges = 0;   // the collector's count of audio-side changes the list was checked for

    // --- main thread ---
    mutable CRecursiveMutex mMutex;   // the labels, the routing rebuild, the track name
    CStringList mMainLabels, mSidechainLabels;
    std::atomic<bool> mLabelsKnown{false};
    std::atomic<bool> mHostLinkActive{false};
    std::atomic<bool> mRoutingReady{false};
    bool mOffline = false;
    std::int32_t mOversamplingMode = 0;
    std::atomic<std::int32_t> mOfflineOversamplingLevel{1};   // "oversampling-level" (group scope)
    std::atomic<bool> mForceAutoOversampling{false};           // "force-auto-oversampling" (local scope)
    COversamplingSettingListener mOversamplingLevelListener{this};
    COversamplingSettingListener mForceOversamplingListener{this};
    double mHostTempo = -1.0;
    bool mHostRecording = false;
    std::atomic<bool> mLatencyChanged{true};
    std::atomic<bool> mLatencyReported{false};
    double mUIScale = 1.0;
    std::int32_t mWindowWidth = 0;
    std::int32_t mWindowHeight = 0;
    CParamSync<&CAudioWrapper::syncWindowSize>* mWinSizeListener = nullptr;       // owned
    CGroupingListener* mGroupingListener = nullptr;   // owned
    // The stacked copies the state calls for, made on the main thread; the input channels they were
    // last prepared for at a start of processing.
    CAudioStackPreparer mPreparer;
    std::int32_t mPreparedInputs = 0;
    CProgramChangeListener* mProgramChangeListener = nullptr; // owned
};

inline void CAudioWrapper::dispatchEvent(const CAudioWrapperEvent& event) {
    if (event.type == CAudioWrapperEvent::kParameter)
        processParamEvent(event);
    else if (event.type == CAudioWrapperEvent::kPlain)
        processEvent(event);
}

inline std::int32_t CAudioWrapper::findEventsAtPosition(std::int32_t& length) const noexcept {
    const std::int32_t count = mEvents.count();
    std::int32_t next = mNextEvent;
    const std::int32_t position = mPosition;
    // Offsets below the position cannot come from the binding (it clamps them into the block);
    // were one to arrive, it runs now instead of making a negative sub-block.
    while (next < count && mEvents[next].offset <= position)
        ++next;
    if (next < count)
        length = length < mEvents[next].offset - position ? length : mEvents[next].offset - position;
    return next;
}

inline void CAudioWrapper::dispatchEventsUntil(std::int32_t end) {
    if (mNextEvent < end)
        needFloatModes();
    for (; mNextEvent < end; ++mNextEvent)
        dispatchEvent(mEvents[mNextEvent]);
}

inline bool CAudioWrapper::dispatchEventsAtPosition(std::int32_t& length) {
    const std::int32_t end = findEventsAtPosition(length);
    const bool any = end > mNextEvent;
    dispatchEventsUntil(end);
    return any;
}

} // namespace tal
