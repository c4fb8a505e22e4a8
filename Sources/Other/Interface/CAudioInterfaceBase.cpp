/*
 * Serves editor requests for the audio side on top of the parameter interface. Visualisation
 * subscriptions are kept in a sorted map from the editor's handle to a CVizEntry. A subscription
 * either adds an item request, with its FFT analysers prepared, or adds an export-slot request to
 * the collector, and withdraw undoes exactly what was added. Layout queries read one client id and
 * answer through a sender, using provider values when a provider is set and fixed defaults when it
 * is not. Processing-state messages are only recorded by postMessage and are built later, on the
 * editor's thread, by sendPostedMessages.
 */
#include "Other/Interface/CAudioInterfaceBase.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/Viz/CFFTAnalyser.h"
#include "Core/CError.h"
#include "Other/Interface/CAudioInterfaceDataProvider.h"
#include "Other/Interface/CParamInterfaceMessageWriter.h"
#include "Other/Interface/ParamInterfaceScheme.h"

#include <algorithm>
#include <mutex>

namespace tal {

namespace {

// The export slots that "listen-viz" may name: -1 (this instance's own items) and the 48 slots.
bool isValidExportSlot(std::int32_t slot) { return slot >= -1 && slot < 48; }

} // namespace

CObject* CAudioInterfaceBase::create() { return new CAudioInterfaceBase(); }

void CAudioInterfaceBase::initScheme(CObjectScheme* scheme) {
    using B = CAudioInterfaceBase;
    CParamInterfaceBase::initScheme(scheme);
    // Each name binds an incoming protocol event to its handler, so the names must match the
    // events the editors send.
    addProtocolEvent<B, &B::onListenViz>(scheme, "listen-viz");
    addProtocolEvent<B, &B::onUnlistenViz>(scheme, "unlisten-viz");
    addProtocolEvent<B, &B::onRequestVizData>(scheme, "request-viz-data");
    addProtocolEvent<B, &B::onRequestExportSlotNames>(scheme, "request-export-slot-names");
    addProtocolEvent<B, &B::onRequestInternalChannelCount>(scheme, "request-internal-channel-count");
    addProtocolEvent<B, &B::onRequestGroupCount>(scheme, "request-group-count");
    addProtocolEvent<B, &B::onRequestIOChannelCounts>(scheme, "request-io-channel-counts");
    addProtocolEvent<B, &B::onRequestSampleRate>(scheme, "request-sample-rate");
    addProtocolEvent<B, &B::onImportChannelLabels>(scheme, "import-channel-labels");
}

CAudioInterfaceBase::~CAudioInterfaceBase() = default;

// --- life cycle ---

CError* CAudioInterfaceBase::init() {
    if (CError* error = CParamInterfaceBase::init())
        return traceError(error, getFullName());
    // If the collector is missing, init fails before registering as its names listener.
    // releaseLinks therefore unregisters and withdraws only when mVizCollector was set.
    if (CError* error = findObjectByAttr(mVizCollector, CString("viz-collector"), true))
        return traceError(error, getFullName());
    mVizCollector->setNamesListener(this);
    return nullptr;
}

void CAudioInterfaceBase::releaseLinks() {
    // Every remaining subscription is withdrawn before the map is cleared. Without this, the
    // collector would keep item and slot requests, and the analysers would keep their blocks, for
    // editors that are gone.
    if (mVizCollector != nullptr) {
        mVizCollector->setNamesListener(nullptr);
        for (auto* node = mVizListeners.first(); node != nullptr; node = mVizListeners.next(node))
            withdraw(node->value);
        mVizListeners.clear();
    }
    CParamInterfaceBase::releaseLinks();
}

void CAudioInterfaceBase::setDataProvider(CAudioInterfaceDataProvider* provider) noexcept {
    // The release store pairs with the acquire loads in the gesture, sender and import methods, so
    // another thread sees the provider fully built.
    mProvider.store(provider, std::memory_order_release);
}

// --- gestures ---

void CAudioInterfaceBase::beginParamGesture(CAudioParam* param, std::int32_t group, std::int32_t element) {
    if (CAudioInterfaceDataProvider* provider = mProvider.load(std::memory_order_acquire))
        provider->beginParamGesture(param, group, element);
}

void CAudioInterfaceBase::endParamGesture(CAudioParam* param, std::int32_t group, std::int32_t element) {
    if (CAudioInterfaceDataProvider* provider = mProvider.load(std::memory_order_acquire))
        provider->endParamGesture(param, group, element);
}

// --- visualisation ---

void CAudioInterfaceBase::withdraw(const CVizEntry& entry) {
    // A slot -1 entry owns an item request and the analysers prepared for it, so both are given
    // back. An export-slot entry is withdrawn by its slot and the name it asked for.
    if (entry.exportSlot == -1) {
        mVizCollector->removeItemRequest(entry.item);
        CFFTAnalyser::finishAnalysers(entry.analysisOrder, entry.analysers);
    } else {
        mVizCollector->removeSlotRequest(entry.exportSlot, entry.itemName);
    }
}

CError* CAudioInterfaceBase::onListenViz() {
    CMemoryReader& in = messageReader();
    std::int32_t slot = 0, handle = 0;
    CString name;
    CError* error = in.read32(slot);
    if (error == nullptr) error = in.readString(name);
    if (error == nullptr) error = in.read32(handle);
    if (error != nullptr)
        return traceError(error, getFullName());
    // An out-of-range slot creates no entry, so a later unlisten of the same handle finds nothing
    // to withdraw.
    if (!isValidExportSlot(slot))
        return nullptr;  // no such slot: nothing to count
    std::lock_guard<CRecursiveMutex> guard(getLock());
    bool added = false;
    // A repeated listen with the same handle is ignored and the first subscription stays. This
    // keeps exactly one collector request per handle, matching the single withdraw made on
    // unlisten.
    CVizEntry& entry = mVizListeners.findOrAdd(handle, &added)->value;
    if (!added)
        return nullptr;
    entry.exportSlot = slot;
    if (slot == -1) {
        entry.item = mVizCollector->getVizItem(name);
        mVizCollector->addItemRequest(entry.item);
        prepareAnalysers(entry, name);
    } else {
        entry.itemName = name;
        mVizCollector->addSlotRequest(slot, name);
    }
    return nullptr;
}

void CAudioInterfaceBase::prepareAnalysers(CVizEntry& entry, const CString& itemName) {
    // The audio thread makes no plan or window and allocates no frame block: an analyser that
    // found none would wait for them and miss the blocks until then. One analyser per channel at
    // most.
    CAudioParamCollector* params = paramCollector();
    // Reads the item's parameter named with the given key. It returns the first value, or the
    // default when the storage holds no elements, and -1 when there is no collector or no such
    // parameter. The parameter lock is held while it reads.
    const auto stored = [&](const char* key) {
        CAudioParam* param = params != nullptr ? params->findParamRemapped(CString(itemName, key)) : nullptr;
        if (param == nullptr)
            return -1.0;
        CAudioParamLock lock(param);
        const CAudioParamStorage& values = param->getCurrent();
        return values.getElementCount(0) > 0 ? values.getValue(0, 0, 0) : values.getDefault(0, 0);
    };
    const double blockSize = stored(".block-size");
    CAudioInterfaceDataProvider* provider = mProvider.load(std::memory_order_acquire);
    // Without a block-size parameter or a provider, only the shared resources are prepared.
    // analysisOrder and analysers then keep their defaults, -1 and 0, which withdraw passes to
    // finishAnalysers.
    if (blockSize >= 0.0 && provider != nullptr) {
        entry.analysers = provider->getInternalChannelCount();
        entry.analysisOrder =
            CFFTAnalyser::prepareAnalysers(blockSize, std::max(0.0, stored(".window")), entry.analysers);
    } else {
        CFFTAnalyser::prepareResources();
    }
}

CError* CAudioInterfaceBase::onUnlistenViz() {
    std::int32_t handle = 0;
    if (CError* error = messageReader().read32(handle))
        return traceError(error, getFullName());
    std::lock_guard<CRecursiveMutex> guard(getLock());
    // An unknown handle is ignored, so a repeated unlisten is harmless.
    if (auto* node = mVizListeners.find(handle)) {
        withdraw(node->value);
        mVizListeners.removeNode(node);
    }
    return nullptr;
}

CError* CAudioInterfaceBase::onRequestVizData() {
    CMemoryReader& in = messageReader();
    std::int32_t clientId = 0;
    double rate = 0.0;
    CError* error = in.read32(clientId);
    if (error == nullptr) error = in.readDouble(rate);
    if (error != nullptr)
        return traceError(error, getFullName());
    // The display's regular request: the analysis preparer makes, on its own thread, the plans,
    // windows and frame blocks that the analysers which started or changed since the last one
    // asked for and the audio thread never makes.
    CFFTAnalyser::prepareResources();
    CParamInterfaceMessageWriter writer("viz-data");
    // The display's rate from the request is passed to the collector, and the writer records the
    // collector's result.
    writer.check(mVizCollector->writeVizData(writer.stream(), rate));
    sendMessage(clientId, writer);
    return nullptr;
}

// The names are shared by all editors, so the change goes to every client (-1).
void CAudioInterfaceBase::exportSlotNamesChanged(CAudioVizCollector&) { sendExportSlotNames(-1); }

int CAudioInterfaceBase::vizListenerCount() {
    std::lock_guard<CRecursiveMutex> guard(getLock());
    return mVizListeners.count();
}

// --- requests for the layout ---

CError* CAudioInterfaceBase::answer(void (CAudioInterfaceBase::*sender)(std::int32_t)) {
    std::int32_t clientId = 0;
    if (CError* error = messageReader().read32(clientId))
        return traceError(error, getFullName());
    (this->*sender)(clientId);
    return nullptr;
}

CError* CAudioInterfaceBase::onRequestExportSlotNames() { return answer(&CAudioInterfaceBase::sendExportSlotNames); }
CError* CAudioInterfaceBase::onRequestInternalChannelCount() {
    return answer(&CAudioInterfaceBase::sendInternalChannelCount);
}
CError* CAudioInterfaceBase::onRequestGroupCount() { return answer(&CAudioInterfaceBase::sendGroupCount); }
CError* CAudioInterfaceBase::onRequestIOChannelCounts() { return answer(&CAudioInterfaceBase::sendIOChannelCounts); }
CError* CAudioInterfaceBase::onRequestSampleRate() { return answer(&CAudioInterfaceBase::sendSampleRate); }

CError* CAudioInterfaceBase::onImportChannelLabels() {
    if (CAudioInterfaceDataProvider* provider = mProvider.load(std::memory_order_acquire))
        provider->importChannelLabels();
    return nullptr;
}

// --- senders ---

void CAudioInterfaceBase::sendNameOnly(const char* eventName, std::int32_t clientId) {
    CParamInterfaceMessageWriter writer(eventName);
    sendMessage(clientId, writer);
}

void CAudioInterfaceBase::sendClearClient() { sendNameOnly("clear-client", -1); }
void CAudioInterfaceBase::sendStartViz(std::int32_t clientId) { sendNameOnly("start-viz", clientId); }
void CAudioInterfaceBase::sendStopViz(std::int32_t clientId) { sendNameOnly("stop-viz", clientId); }

void CAudioInterfaceBase::sendInternalChannelCount(std::int32_t clientId) {
    CAudioInterfaceDataProvider* provider = mProvider.load(std::memory_order_acquire);
    CParamInterfaceMessageWriter writer("update-internal-channel-count");
    // Without a provider, the counts fall back to 1, and the sidechain count below falls back to
    // 0.
    writer.i32(provider != nullptr ? provider->getInternalChannelCount() : 1);
    sendMessage(clientId, writer);
}

void CAudioInterfaceBase::sendGroupCount(std::int32_t clientId) {
    CAudioInterfaceDataProvider* provider = mProvider.load(std::memory_order_acquire);
    CParamInterfaceMessageWriter writer("update-group-count");
    writer.i32(provider != nullptr ? provider->getGroupCount() : 1);
    sendMessage(clientId, writer);
}

void CAudioInterfaceBase::sendIOChannelCounts(std::int32_t clientId) {
    CAudioInterfaceDataProvider* provider = mProvider.load(std::memory_order_acquire);
    CParamInterfaceMessageWriter writer("update-io-channel-counts");
    writer.i32(provider != nullptr ? provider->getInputChannelCount() : 1);
    writer.i32(provider != nullptr ? provider->getOutputChannelCount() : 1);
    writer.i32(provider != nullptr ? provider->getSidechainChannelCount() : 0);
    sendMessage(clientId, writer);
}

void CAudioInterfaceBase::sendSampleRate(std::int32_t clientId) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex());
    CAudioInterfaceDataProvider* provider = mProvider.load(std::memory_order_acquire);
    CParamInterfaceMessageWriter writer("update-sample-rate");
    // The counter is incremented under the object mutex, so each update carries a number one
    // higher than the previous one: the first send carries 1, the next 2.
    writer.i32(++mSampleRateCounter);
    writer.f64(provider != nullptr ? provider->getSampleRate() : 44100.0);
    sendMessage(clientId, writer);
}

// --- posted messages ---

void CAudioInterfaceBase::postMessage(CPosted message) noexcept {
    CSpinLockGuard guard(mPostLock);
    // Only an immediate repeat is dropped: start, start posts one message, while start, stop,
    // start posts three.
    if (mPostedCount > 0 && mPosted[mPostedCount - 1] == message)
        return;
    if (mPostedCount == kMaxPosted) {
        // When 16 messages are waiting, the oldest is shifted out so the newest can still be
        // appended.
        std::copy(mPosted + 1, mPosted + kMaxPosted, mPosted);
        --mPostedCount;
    }
    mPosted[mPostedCount++] = message;
}

void CAudioInterfaceBase::sendPostedMessages() {
    CParamInterfaceBase::sendPostedMessages();
    CPosted posted[kMaxPosted];
    std::int32_t count = 0;
    {
        CSpinLockGuard guard(mPostLock);
        count = mPostedCount;
        std::copy(mPosted, mPosted + count, posted);
        mPostedCount = 0;
    }
    // Posted messages go to every editor (-1) in posting order and read the provider's state only
    // now, when they are built.
    for (std::int32_t i = 0; i < count; ++i) {
        switch (posted[i]) {
        case CPosted::kClearClient: sendClearClient(); break;
        case CPosted::kStartViz: sendStartViz(-1); break;
        case CPosted::kStopViz: sendStopViz(-1); break;
        case CPosted::kIOChannelCounts: sendIOChannelCounts(-1); break;
        }
    }
}

void CAudioInterfaceBase::sendExportSlotNames(std::int32_t clientId) {
    CParamInterfaceMessageWriter writer("export-slot-names");
    // The writer records the collector's result, as for the viz data reply.
    writer.check(mVizCollector->writeExportSlotNames(writer.stream()));
    sendMessage(clientId, writer);
}

} // namespace tal
