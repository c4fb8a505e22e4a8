#include "Audio/CAudioParamCollector.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamSharedParam.h"
#include "Audio/CAudioParamListener.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamWatch.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CObjectLookups.h"
#include "Core/Log.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace tal {

namespace {
constexpr int kWatchBlock = 256;
// The updates this thread has open (parameter locks, registry updates, an application of waiting
// values), of any collector: a thread inside one may hold locks that applying values would take
// out of order.
// Static TLS (initial-exec), as the pool's real-time flag: reached on any thread, never allocated lazily.
constinit thread_local int tUpdateDepth __attribute__((tls_model("initial-exec"))) = 0;
}

CAudioParamCollector::CAudioParamCollector() { reserveDeferred(kDeferredReserve); }

CAudioParamCollector::~CAudioParamCollector() {
    // Values the audio thread left are not applied any more: their parameters go below.
    mRealtimeWaiting.store(nullptr);
    mSharedParams.clear();
    delete[] mDeferred;
    mParams.clear();
    for (CAudioParamWatch* block : mWatchBlocks)
        poolFree(block);
    delete mPending;
}

CError* CAudioParamCollector::init() {
    if (CError* err = CObject::init()) return traceError(err, getFullName());
    CAudioEnv* env = nullptr;
    if (CError* err = findObjectByAttr(env, CString("env"), true)) return traceError(err, getFullName());
    setProcessingState(&env->processingLock, &env->processing);
    return nullptr;
}

void CAudioParamCollector::setProcessingState(CSpinLock* lock, const bool* processing) {
    mProcessingLock = lock != nullptr ? lock : &mOwnProcessingLock;
    mProcessing = processing != nullptr ? processing : &mOwnProcessing;
}

CAudioParam* CAudioParamCollector::acquireParam(const CString& name) {
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    std::unique_ptr<CAudioParam>& slot = mParams[name];
    if (slot)
        return slot.get();
    slot = std::make_unique<CAudioParam>(this, name);
    CAudioParam* param = slot.get();
    if (mBound)
        offerParam(name, param);
    return param;
}

void CAudioParamCollector::offerParam(const CString& name, CAudioParam* param) {
    for (CAudioParamRegistry* registry : mOfferOrder)
        if (registry->isEnumerated() && registry->claimParam(name, param))
            return;
    // Several registries may own one parameter (a registry of a sub-hierarchy and the master).
    for (CAudioParamRegistry* registry : mOfferOrder)
        if (!registry->isEnumerated())
            (void)registry->claimParam(name, param);
}

void CAudioParamCollector::rebuildOfferOrder() {
    mOfferOrder.clear();
    for (const auto& [length, registries] : mRegistries)
        mOfferOrder.insert(mOfferOrder.end(), registries.begin(), registries.end());
}

void CAudioParamCollector::addRegistry(CAudioParamRegistry* registry) {
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    mRegistries[registry->getHierarchy().length()].push_back(registry);
    rebuildOfferOrder();
}

void CAudioParamCollector::removeRegistry(CAudioParamRegistry* registry) {
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    for (auto& [length, registries] : mRegistries) {
        auto it = std::find(registries.begin(), registries.end(), registry);
        if (it != registries.end()) {
            registries.erase(it);
            break;
        }
    }
    rebuildOfferOrder();
}

CAudioParamRegistry* CAudioParamCollector::findRegistry(const CString& name) {
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    for (CAudioParamRegistry* registry : mOfferOrder)
        if (compareStrings(registry->getFullName(), name) == 0)
            return registry;
    return nullptr;
}

std::vector<CAudioParamRegistry*> CAudioParamCollector::getRegistries() {
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    return mOfferOrder;
}

void CAudioParamCollector::bindAllParams() {
    std::vector<CAudioParamRegistry*> registries;
    {
        std::lock_guard<CRecursiveMutex> guard(mMutex);
        if (mBound)
            return;
        mBound = true;
        for (const auto& [name, param] : mParams)
            offerParam(name, param.get());
        registries = mOfferOrder;
    }
    // Outside the collector lock: finishing takes registry and parameter locks, and a registry
    // applying a preset acquires parameters (the collector lock) under its own locks. The first
    // program sets shared parameters too; their items keep what is stored.
    for (const std::unique_ptr<CAudioParamSharedParam>& shared : mSharedParams)
        shared->beginSetUp();
    for (CAudioParamRegistry* registry : registries)
        registry->finishBinding();
    for (const std::unique_ptr<CAudioParamSharedParam>& shared : mSharedParams)
        shared->endSetUp();
}

bool CAudioParamCollector::isBound() {
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    return mBound;
}

CAudioParam* CAudioParamCollector::findParam(const CString& name) {
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    auto it = mParams.find(name);
    return it == mParams.end() ? nullptr : it->second.get();
}

CAudioParamSharedParam* CAudioParamCollector::addSharedParam(const CString& paramName, CAppData* scope,
                                                             const CString& dataName) {
    // One mirror per parameter: a second one would write the item twice per change and answer its
    // own writes, and two items could not both be followed.
    const CAudioParam* param = acquireParam(paramName);
    for (const std::unique_ptr<CAudioParamSharedParam>& shared : mSharedParams) {
        if (shared->getParam() != param) continue;
        if (shared->getScope() != scope || !(shared->getDataName() == dataName)) {
            CString line("Shared parameter ");
            line.append(paramName).append(" already mirrors ").append(shared->getDataName()).append("; ");
            line.append(dataName).append(" ignored");
            writeLog(line.narrowed().chars8(), true);
        }
        return shared.get();
    }
    mSharedParams.push_back(std::make_unique<CAudioParamSharedParam>(this));
    mSharedParams.back()->init(paramName, scope, dataName);
    return mSharedParams.back().get();
}

bool CAudioParamCollector::resolveRemap(const CString& name, CString& out) const {
    out = name;
    for (int hop = 0; hop <= kMaxRemapHops; ++hop) {
        auto it = mRemaps.find(out);
        if (it == mRemaps.end() || it->second.replacement == out)
            return true;
        out = it->second.replacement;
    }
    return false;
}

CAudioParam* CAudioParamCollector::acquireParamRemapped(const CString& name) {
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    CString target;
    if (!resolveRemap(name, target)) {
        CString line("Parameter remapping of '");
        line.append(name).append("' does not end; using '").append(target).append("'.");
        writeLog(line.narrowed().chars8(), true);
    }
    return acquireParam(target);
}

CAudioParam* CAudioParamCollector::findParamRemapped(const CString& name) {
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    CString target;
    resolveRemap(name, target);   // a chain that does not end was logged when it was entered
    return findParam(target);
}

bool CAudioParamCollector::isParamRemapped(const CString& name) {
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    auto it = mRemaps.find(name);
    return it != mRemaps.end() && it->second.replacement != name;
}

bool CAudioParamCollector::addRemap(const CString& orig, const CString& replacement) {
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    auto it = mRemaps.find(orig);
    if (it != mRemaps.end()) {
        ++it->second.uses;
        return true;
    }
    // A replacement whose own chain leads back to orig would close a cycle.
    CString end;
    if (orig != replacement && (!resolveRemap(replacement, end) || end == orig)) {
        CString line("Parameter remapping '");
        line.append(orig).append("' to '").append(replacement).append("' would close a cycle; ignored.");
        writeLog(line.narrowed().chars8(), true);
        return false;
    }
    mRemaps[orig] = CRemap{replacement, 1};
    return true;
}

void CAudioParamCollector::removeRemap(const CString& orig) {
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    auto it = mRemaps.find(orig);
    if (it != mRemaps.end() && --it->second.uses <= 0)
        mRemaps.erase(it);
}

void CAudioParamCollector::postChange(CAudioParam* param, const CAudioParamChange& change, bool audioSide,
                                      const CAudioParamRealtimeSlot* origin, std::uint64_t stamp) {
    if (audioSide) {
        param->applyAudioSide(change);
        return;
    }
    // Allocate outside the spin locks: the audio thread may be waiting on the processing lock.
    CAudioParamChangeList::Node* node = CAudioParamChangeList::makeNode(param, change);
    node->origin = origin;
    node->stamp = stamp;
    bool merged = false;
    {
        CSpinLockGuard held(mHeldLock);
        if (mOpenEdits > 0) {
            mHeld.appendNode(node);
            return;
        }
        CSpinLockGuard guard(*mProcessingLock);
        if (mPending == nullptr)
            mPending = new CAudioParamChangeList;
        if (!*mProcessing)
            merged = mPending->mergeChange(param, node->change, stamp);
        if (!merged)
            mPending->appendNode(node);
    }
    if (merged)
        delete node;
}

void CAudioParamCollector::warmChangePath(int nodes) {
    int most = 0;
    {
        std::lock_guard<CRecursiveMutex> guard(mMutex);
        for (const auto& [name, param] : mParams) {
            CAudioParamLock lock(param.get());
            const CAudioParamStorage& current = param->getCurrent();
            int elements = current.getDefaultCount();
            for (int g = 0; g < current.getGroupCount(); ++g)
                elements = std::max(elements, current.getElementCount(g));
            most = std::max(most, elements * std::max(1, current.getElementSize()));
        }
    }
    delete new CAudioParamChangeList;
    std::vector<std::unique_ptr<CAudioParamChangeList::Node>> taken;
    taken.reserve(std::size_t(std::max(nodes, most)));
    for (int n = 0; n < std::max(nodes, most); ++n) {
        taken.push_back(std::make_unique<CAudioParamChangeList::Node>());
        if (n < most)
            taken.back()->values.setCount(n + 1);
    }
}

void CAudioParamCollector::queueChanges(CAudioParamChangeList& list) {
    CSpinLockGuard held(mHeldLock);
    if (mOpenEdits > 0)
        mHeld.append(list);
    else
        queuePendingLocked(list);
}

void CAudioParamCollector::queuePendingLocked(CAudioParamChangeList& list) {
    CSpinLockGuard guard(*mProcessingLock);
    if (mPending == nullptr) {
        mPending = new CAudioParamChangeList;
        mPending->append(list);
    } else if (*mProcessing) {
        mPending->append(list);
    } else {
        mPending->appendMerging(list);
    }
}

void CAudioParamCollector::takePending(CAudioParamChangeList& into) noexcept {
    CSpinLockGuard guard(*mProcessingLock);
    takePendingLocked(into);
}

void CAudioParamCollector::takePendingLocked(CAudioParamChangeList& into) noexcept {
    if (mPending != nullptr)
        into.append(*mPending);  // moves the nodes; the emptied list stays for the producers
}

void CAudioParamCollector::applyPendingChanges(const CAudioParamChangeList& list) noexcept {
    for (CAudioParamChangeList::Node* n = list.head(); n != nullptr; n = n->next) {
        if (const CAudioParamRealtimeSlot* slot = n->origin) {
            // The slot's value coming back from the model side: the audio side set it first, and
            // may hold a newer one of the slot by now, which this one must not overwrite.
            if (slot->setAt.load(std::memory_order_relaxed) > n->stamp || n->param->holdsOnAudioSide(n->change))
                continue;
        }
        n->param->applyAudioSide(n->change);
        // A value the audio thread set after the change was made is the later write of its element.
        if (n->stamp != 0)
            n->param->keepNewerAudioValues(n->change, n->stamp);
    }
}

CAudioParamRealtimeSlot* CAudioParamCollector::addRealtimeSlot(CAudioParam* param, int group, int element,
                                                               bool truncate, const void* sender) {
    auto slot = std::make_unique<CAudioParamRealtimeSlot>();
    slot->param = param;
    slot->group = group;
    slot->element = element;
    slot->truncate = truncate;
    slot->sender = sender;
    std::lock_guard<CRecursiveMutex> guard(mMutex);
    mRealtimeSlots.push_back(std::move(slot));
    param->addRealtimeSlot(mRealtimeSlots.back().get());
    return mRealtimeSlots.back().get();
}

void CAudioParamCollector::setRealtime(CAudioParamRealtimeSlot& slot, double value) noexcept {
    slot.param->applyAudioSideValue(slot.group, slot.element, value, slot.truncate);
    slot.value.store(value, std::memory_order_relaxed);
    slot.setAt.store(stampWrite(), std::memory_order_release);
    // The exchange publishes the value to the applying thread, whose own exchange of the flag
    // reads it; a slot that already waits is linked, and its newer value goes with it.
    if (slot.waiting.exchange(true, std::memory_order_acq_rel))
        return;
    CAudioParamRealtimeSlot* head = mRealtimeWaiting.load(std::memory_order_relaxed);
    do {
        slot.next = head;
    } while (!mRealtimeWaiting.compare_exchange_weak(head, &slot, std::memory_order_release,
                                                     std::memory_order_relaxed));
}

int CAudioParamCollector::applyRealtimeChanges() {
    if (poolRealtimeThread || !hasRealtimeChanges())
        return 0;
    std::unique_lock<CRecursiveMutex> applying(mRealtimeApplyLock, std::try_to_lock);
    if (!applying.owns_lock())
        return 0;
    {
        // Inside an update (a lock holder of any thread, a registry's batch) the values wait: the
        // update may hold locks that the change path of another parameter must not take now.
        // Counted as an update of its own, so that the changes below apply nothing again.
        CSpinLockGuard guard(mUpdateLock);
        if (mRegistryCount > 0 || mLockHolderCount > 0)
            return 0;
        ++mLockHolderCount;
    }
    const int applied = applyWaitingSlots();
    CSpinLockGuard guard(mUpdateLock);
    --mLockHolderCount;
    return applied;
}

void CAudioParamCollector::flushRealtimeChanges() {
    if (poolRealtimeThread || tUpdateDepth > 0)
        return;
    std::lock_guard<CRecursiveMutex> applying(mRealtimeApplyLock);
    if (!hasRealtimeChanges())
        return;
    {
        // This thread holds no parameter lock, and every edit of another thread that hands its
        // changes over at its end holds the apply lock, except one nested in that thread's update
        // (it could only try the lock): values applied now could reach the audio side before its
        // changes, so they wait for it. Other threads' parameter locks hand their changes over at
        // once, in the order the parameter's mutex gives, so applying the values beside them
        // keeps both sides in one order.
        CSpinLockGuard guard(mUpdateLock);
        if (mRegistryCount > 0)
            return;
        ++mLockHolderCount;
    }
    applyWaitingSlots();
    CSpinLockGuard guard(mUpdateLock);
    --mLockHolderCount;
}

bool CAudioParamCollector::beginEdit() {
    bool held = false;
    if (!poolRealtimeThread) {
        if (tUpdateDepth == 0) {
            mRealtimeApplyLock.lock();
            held = true;
            flushRealtimeChanges();
        } else {
            // Nested: this thread may hold parameter locks that an applying thread waits for.
            held = mRealtimeApplyLock.try_lock();
        }
    }
    {
        CSpinLockGuard guard(mHeldLock);
        ++mOpenEdits;
    }
    beginUpdate(kRegistryUpdate);
    return held;
}

void CAudioParamCollector::endEdit(bool held) {
    {
        // The last open edit hands over what every thread changed meanwhile, in the order of the
        // parameters' locks.
        CSpinLockGuard guard(mHeldLock);
        if (--mOpenEdits == 0 && !mHeld.isEmpty())
            queuePendingLocked(mHeld);
    }
    // The apply lock goes first: ending the update may run deferred calls, which may take locks
    // (a registry's preset lock) that a thread waiting in beginEdit holds. The open update keeps
    // the values waiting until it ends.
    if (held)
        mRealtimeApplyLock.unlock();
    endUpdate(kRegistryUpdate);
}

int CAudioParamCollector::applyWaitingSlots() {
    ++tUpdateDepth;
    // The list comes newest first: reversed, the slots apply in the order they first waited.
    CAudioParamRealtimeSlot* taken = mRealtimeWaiting.exchange(nullptr, std::memory_order_acquire);
    CAudioParamRealtimeSlot* ordered = nullptr;
    while (taken != nullptr) {
        CAudioParamRealtimeSlot* next = taken->next;
        taken->next = ordered;
        ordered = taken;
        taken = next;
    }
    int applied = 0;
    while (ordered != nullptr) {
        CAudioParamRealtimeSlot& slot = *ordered;
        ordered = slot.next;   // read before the slot may be linked again
        slot.waiting.exchange(false, std::memory_order_acq_rel);
        CAudioParamLock lock(slot.param);
        // The stamp first: the value read after it is that write's or a newer one (which waits again).
        const std::uint64_t at = slot.setAt.load(std::memory_order_acquire);
        const double value = slot.value.load(std::memory_order_relaxed);
        // A later write of the element (an edit, a state, a preset) supersedes the waiting value.
        if (slot.modelAt.load(std::memory_order_relaxed) > at)
            continue;
        slot.modelAt.store(at, std::memory_order_relaxed);
        // The change's copy for the audio side is queued under the parameter's lock, so that it
        // keeps its place among the parameter's other changes there.
        slot.param->setElementValue(slot.group, slot.element, value, slot.truncate, slot.sender, &lock,
                                    CAudioParamContext{nullptr, nullptr, false, &slot});
        ++applied;
    }
    --tUpdateDepth;
    return applied;
}

int CAudioParamCollector::pendingCount() {
    CSpinLockGuard guard(*mProcessingLock);
    return mPending != nullptr ? mPending->count() : 0;
}

void CAudioParamCollector::beginUpdate(int kind) {
    ++tUpdateDepth;
    CSpinLockGuard guard(mUpdateLock);
    if (kind == kRegistryUpdate)
        ++mRegistryCount;
    else
        ++mLockHolderCount;
}

void CAudioParamCollector::endUpdate(int kind) {
    bool due = false;
    --tUpdateDepth;
    {
        CSpinLockGuard guard(mUpdateLock);
        mRegistryCount -= kind;
        mLockHolderCount -= 1 - kind;
        due = mRegistryCount <= 0 && mLockHolderCount <= 0 && mDeferredCount > 0;
    }
    if (due && isMainThread())
        runDeferredCalls();
}

bool CAudioParamCollector::isMainThread() const noexcept {
    const std::thread::id main = mMainThread.load();
    return main == std::thread::id() || main == std::this_thread::get_id();
}

int CAudioParamCollector::runDeferredCalls() {
    if (!isMainThread())
        return 0;
    if (const int dropped = mDeferredDropped.exchange(0)) {
        const std::string text = "Parameter notifications: " + std::to_string(dropped) +
                                 " deferred calls were dropped (the list was full).";
        writeLog(text.c_str(), true);
    }
    int ran = 0;
    for (;;) {
        // A batch from the front of the list, taken under the lock and run without it.
        constexpr int kBatch = 64;
        CAudioParamDeferredCall batch[kBatch];
        int n = 0;
        {
            CSpinLockGuard guard(mUpdateLock);
            if (mRegistryCount > 0 || mLockHolderCount > 0 || mDeferredCount == 0 || mIsDraining)
                return ran;
            mIsDraining = true;
            n = std::min(mDeferredCount, kBatch);
            std::copy(mDeferred, mDeferred + n, batch);
            std::copy(mDeferred + n, mDeferred + mDeferredCount, mDeferred);
            mDeferredCount -= n;
        }
        for (int i = 0; i < n; ++i)
            batch[i].target->onDeferred(batch[i].key, batch[i].value);
        ran += n;
        CSpinLockGuard guard(mUpdateLock);
        mIsDraining = false;
    }
}

void CAudioParamCollector::deferNotify(CAudioParamDeferred* target, int key, double value) {
    for (;;) {
        int capacity = 0;
        {
            CSpinLockGuard guard(mUpdateLock);
            for (int i = 0; i < mDeferredCount; ++i) {
                if (mDeferred[i].target == target && mDeferred[i].key == key) {
                    mDeferred[i].value = value;
                    return;
                }
            }
            if (mDeferredCount < mDeferredCapacity) {
                mDeferred[mDeferredCount++] = CAudioParamDeferredCall{target, key, value};
                return;
            }
            capacity = mDeferredCapacity;
        }
        // Only the main thread grows the list (or any thread while none is set: tools and tests
        // that run everything on one thread of their choice).
        if (!isMainThread()) {
            mDeferredDropped.fetch_add(1);
            return;
        }
        reserveDeferred(capacity * 2);
    }
}

void CAudioParamCollector::reserveDeferred(int count) {
    {
        CSpinLockGuard guard(mUpdateLock);
        if (count <= mDeferredCapacity)
            return;
    }
    CAudioParamDeferredCall* grown = new CAudioParamDeferredCall[count];
    {
        CSpinLockGuard guard(mUpdateLock);
        if (count > mDeferredCapacity) {
            std::copy(mDeferred, mDeferred + mDeferredCount, grown);
            std::swap(grown, mDeferred);
            mDeferredCapacity = count;
        }
    }
    delete[] grown;   // the old list, or the new one when another call grew it first
}

int CAudioParamCollector::deferredCount() {
    CSpinLockGuard guard(mUpdateLock);
    return mDeferredCount;
}

int CAudioParamCollector::deferredCapacity() {
    CSpinLockGuard guard(mUpdateLock);
    return mDeferredCapacity;
}

void CAudioParamCollector::cancelDeferred(CAudioParamDeferred* target) {
    CSpinLockGuard guard(mUpdateLock);
    CAudioParamDeferredCall* end = std::remove_if(mDeferred, mDeferred + mDeferredCount,
                                    [target](const CAudioParamDeferredCall& d) { return d.target == target; });
    mDeferredCount = int(end - mDeferred);
}

CAudioParamWatch* CAudioParamCollector::allocWatch() {
    // Under the watch lock (the caller holds it).
    if (mFreeWatches == nullptr) {
        auto* block = static_cast<CAudioParamWatch*>(poolAlloc(sizeof(CAudioParamWatch) * kWatchBlock));
        for (int i = 0; i < kWatchBlock; ++i) {
            CAudioParamWatch* w = new (block + i) CAudioParamWatch;
            w->next = mFreeWatches;
            mFreeWatches = w;
        }
        mWatchBlocks.add(block);
    }
    CAudioParamWatch* w = mFreeWatches;
    mFreeWatches = w->next;
    *w = CAudioParamWatch{};
    return w;
}

void CAudioParamCollector::oweWatchRaise(CAudioParam& param) noexcept {
    if (param.mRaiseOwed)
        return;
    param.mRaiseOwed = true;
    param.mOwedNext = mOwedWatches;
    mOwedWatches = &param;
}

int CAudioParamCollector::raiseOwedWatches() noexcept {
    if (mOwedWatches == nullptr || !mWatchLock.tryLock())
        return 0;
    int paid = 0;
    {
        std::lock_guard<CSpinLock> guard(mWatchLock, std::adopt_lock);
        for (CAudioParam* p = mOwedWatches; p != nullptr; p = p->mOwedNext, ++paid)
            p->raiseAllWatchesLocked();
        mOwedWatches = nullptr;
    }
    // A reader of the count (the quiet pass) learns that watches were raised.
    countAudioSideChange();
    return paid;
}

void CAudioParamCollector::freeWatch(CAudioParamWatch* watch) noexcept {
    watch->next = mFreeWatches;
    mFreeWatches = watch;
}

} // namespace tal
