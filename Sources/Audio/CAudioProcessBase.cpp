/*
 * Holds the machinery that every audio process shares: ports that collect input connections, links
 * that pass blocks to child processes or output targets, parameter bindings and watches, deferred
 * updates and latency alignment. Each block, renderInputs re-evaluates the input formats when a
 * format counter is pending, and runs the update hook after a format change, a restart or a
 * flagged watch. It then delays channels to one common latency, mixes channels that several
 * connections share, and forwards port blocks into child links. Blocks are shared through
 * CAudioBlockPool use counts: each store adds a use, and releaseInputs drops them.
 */
#include "Audio/CAudioProcessBase.h"

#include "Audio/CAudioBlockPool.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioGraphContext.h"
#include "Audio/CAudioLatencyDelay.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamFilter.h"
#include "Audio/CAudioParamFilterDef.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamWatch.h"
#include "Audio/CAudioProcessConnection.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessPort.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"

#include <algorithm>
#include <cmath>

namespace tal {

namespace {

// The value store of bindings whose parameter is not found: no values.
const CAudioParamStorage& emptyValueStore() {
    // One static empty store serves every unbound binding, so bindings without a parameter never
    // need their own storage.
    static const CAudioParamStorage store{};
    return store;
}

// All bits set: every group counts as changed.
constexpr std::uint32_t kAllGroups = 0xFFFFFFFFu;

} // namespace

CAudioProcessBase::CAudioProcessBase() {
    getPort(0)->formatCounter++;   // the first evaluation forwards port 0's format to child links
}

CAudioProcessBase::~CAudioProcessBase() {
    // next is read before the watch is removed from its parameter, so the walk never touches w
    // after that.
    for (CAudioParamWatch* w = mWatches; w != nullptr;) {
        CAudioParamWatch* next = w->ownerNext;
        w->param->removeChangeWatch(w);
        w = next;
    }
    // The remaps this process registered are undone only while a collector is reachable through
    // the context.
    if (mContext != nullptr && mContext->collector != nullptr)
        for (int i = 0; i < mRemappedNames.count(); ++i)
            mContext->collector->removeRemap(mRemappedNames[i]);
    for (int i = mFilters.count() - 1; i >= 0; --i)
        delete mFilters[i];
    // Walks the chain of chunks that prepareDeferredUpdates allocated and returns each one to the
    // pool.
    while (mDeferredChunks != nullptr) {
        CDeferredChunk* next = mDeferredChunks->next;
        poolFree(mDeferredChunks);
        mDeferredChunks = next;
    }
    for (int i = 0; i < mPorts.count(); ++i)
        delete mPorts[i];
    // Spare slots are raw pool memory with no object built in them, so they are only freed; null
    // slots are in use or were never filled.
    for (void* spare : mSpareConnections)
        if (spare != nullptr)
            poolFree(spare);
}

bool CAudioProcessBase::isRehearsal() const noexcept {
    return mContext != nullptr && mContext->env != nullptr && mContext->env->rehearsal;
}

// --- life cycle -------------------------------------------------------------------------------

CError* CAudioProcessBase::init() {
    return nullptr;
}

void CAudioProcessBase::reset() {
    // Only the delay lines are cleared; the delays themselves stay, so the latency alignment keeps
    // working without rebuilding.
    for (int i = 0; i < mConnections.count(); ++i) {
        CAudioProcessConnection& c = *mConnections[i];
        for (int k = 0; k < c.delays.count(); ++k)
            c.delays[k]->line.clear();
    }
}

void CAudioProcessBase::restart() {
    reset();
    // mRestarted makes the next renderInputs treat the block as a format change and rerun update
    // with every binding flagged as changed.
    mRestarted = true;
}

void CAudioProcessBase::update() {}

void CAudioProcessBase::process() {}

void CAudioProcessBase::bindParams() {}

void CAudioProcessBase::setIdentity(const CString* namePrefix, CAudioProcessDefBase* definition,
                                    const CAudioGraphContext* context, std::int32_t groupIndex,
                                    std::int32_t elementIndex, CAudioBlockPool* pool) noexcept {
    mNamePrefix = namePrefix;
    mDefinition = definition;
    mContext = context;
    mGroupIndex = groupIndex;
    mElementIndex = elementIndex;
    // The host context is copied out of the graph context, and stays null without one.
    mDawContext = context != nullptr ? context->dawContext : nullptr;
    mPool = pool;
}

const CString& CAudioProcessBase::namePrefix() const noexcept {
    // Without a prefix the empty string is returned, so callers never receive a null reference.
    return mNamePrefix != nullptr ? *mNamePrefix : CString::emptyString;
}

// --- wiring -----------------------------------------------------------------------------------

CAudioProcessPort* CAudioProcessBase::findPort(std::int32_t key) const noexcept {
    for (int i = 0; i < mPorts.count(); ++i)
        if (mPorts[i]->key == key)
            return mPorts[i];
    return nullptr;
}

void CAudioProcessBase::prepareAsCopy(int) {
    // Fills every empty spare connection slot and makes sure a free deferred node exists, so later
    // links and deferred updates can take memory from these first.
    for (void*& spare : mSpareConnections)
        if (spare == nullptr)
            spare = poolAlloc(sizeof(CAudioProcessConnection));
    prepareDeferredUpdates();
}

CAudioProcessPort* CAudioProcessBase::getPort(std::int32_t key) {
    if (CAudioProcessPort* p = findPort(key))
        return p;
    // Ports are created on first use by key, so getPort never returns null.
    CAudioProcessPort* p = new CAudioProcessPort(key);
    mPorts.add(p);
    return p;
}

CAudioProcessConnection* CAudioProcessBase::addInputConnection(std::int32_t portKey, std::int32_t sourcePort) {
    CAudioProcessConnection* c = nullptr;
    // Only the first filled spare is taken and built in place; any others stay for later
    // connections.
    for (void*& spare : mSpareConnections) {
        if (spare != nullptr && c == nullptr) {
            c = new (spare) CAudioProcessConnection(sourcePort, &mFormatChangeCounter);
            spare = nullptr;
        }
    }
    if (c == nullptr)
        c = new CAudioProcessConnection(sourcePort, &mFormatChangeCounter);
    getPort(portKey)->connections.add(c);
    // mConnections is rebuilt from all ports, so it always lists connections grouped in port
    // order.
    rebuildConnectionList();
    return c;
}

void CAudioProcessBase::addOutput(CAudioProcessBase* target, std::int32_t targetPort, std::int32_t sourcePort) {
    COutputLink link{target, targetPort, sourcePort, nullptr};
    // A leaf opens a connection on the target and gives it the current output format at once.
    if (mLeaf) {
        link.connection = target->addInputConnection(targetPort, sourcePort);
        setConnectionFormat(link.connection, mOutputFormat, mOutputChannelCount, mOutputSampleRate);
    } else if (!mOutputSources.isEmpty()) {
        for (int i = 0; i < mOutputSources.count(); ++i)
            mOutputSources[i]->addOutput(target, targetPort, sourcePort);
    } else {
        addInputLink(0, target, targetPort);   // no output source: port 0 passes straight through
    }
    // The link is recorded in every branch, so that addOutputSource and removeOutputSource can
    // later replay it onto a source.
    mOutputLinks.add(link);
    ++mOutputLinksVersion;
}

void CAudioProcessBase::removeOutput(CAudioProcessBase* target, std::int32_t targetPort, std::int32_t sourcePort) {
    int index = -1;
    // Only the first link matching target, target port and source port is removed.
    for (int i = 0; i < mOutputLinks.count() && index < 0; ++i) {
        const COutputLink& l = mOutputLinks[i];
        if (l.target == target && l.targetPort == targetPort && l.sourcePort == sourcePort)
            index = i;
    }
    if (index < 0)
        return;
    const COutputLink link = mOutputLinks[index];
    mOutputLinks.removeAt(index);
    ++mOutputLinksVersion;
    // Mirrors the routing of addOutput, so each branch undoes what the same branch made.
    if (mLeaf) {
        dropChildConnection(target, targetPort, link.connection);
    } else if (!mOutputSources.isEmpty()) {
        for (int i = 0; i < mOutputSources.count(); ++i)
            mOutputSources[i]->removeOutput(target, targetPort, sourcePort);
    } else {
        removeInputLink(0, target, targetPort);
    }
}

void CAudioProcessBase::dropChildConnection(CAudioProcessBase* child, std::int32_t childPort,
                                            CAudioProcessConnection* connection) {
    // Looks for a free spare slot in the child, so that the connection's memory can be parked
    // there instead of freed.
    CAudioProcessPort* port = child->getPort(childPort);
    void** room = nullptr;
    for (void*& spare : child->mSpareConnections)
        if (spare == nullptr && room == nullptr)
            room = &spare;
    if (room == nullptr) {
        port->deleteConnection(connection);
    } else if (port->connections.remove(connection)) {
        connection->~CAudioProcessConnection();
        *room = connection;
    }
    // Bumping the child's counter makes the child re-evaluate its ports on its next block.
    child->mFormatChangeCounter++;
    child->rebuildConnectionList();
}

void CAudioProcessBase::removeInputConnection(std::int32_t portKey, CAudioProcessConnection* connection) {
    dropChildConnection(this, portKey, connection);
}

void CAudioProcessBase::addInputLink(std::int32_t portKey, CAudioProcessBase* child, std::int32_t childPort) {
    CAudioProcessPort* p = getPort(portKey);
    // The child's connection always reads from source port 0, and it gets the port's current
    // format and this process's input rate.
    CAudioProcessConnection* c = child->addInputConnection(childPort, 0);
    p->childLinks.add(CAudioProcessPort::CChildLink{child, childPort, c});
    setConnectionFormat(c, p->format, p->channelCount, mInputSampleRate);
    rebuildForwardList();
}

void CAudioProcessBase::removeInputLink(std::int32_t portKey, CAudioProcessBase* child, std::int32_t childPort) {
    CAudioProcessPort* p = findPort(portKey);
    if (p == nullptr)
        return;
    for (int i = 0; i < p->childLinks.count(); ++i) {
        // The link is copied before it is removed, because dropChildConnection needs its
        // connection pointer.
        const CAudioProcessPort::CChildLink link = p->childLinks[i];
        if (link.child != child || link.childPort != childPort)
            continue;
        dropChildConnection(child, childPort, link.connection);
        p->childLinks.removeAt(i);
        // Port 0 is never deleted, so only other ports left without sources ask for evaluation.
        if (p->key != 0 && !p->hasSources())
            mFormatChangeCounter++;   // the next evaluation deletes the port
        rebuildForwardList();
        return;
    }
}

void CAudioProcessBase::addOutputSource(CAudioProcessBase* child) {
    mOutputSources.add(child);
    // Only the first source ends the pass-through: with one output link, port 0's link to the
    // target is removed, and then the child gains that output link.
    const bool first = mOutputSources.count() == 1;
    for (int i = 0; i < mOutputLinks.count(); ++i) {
        const COutputLink& l = mOutputLinks[i];
        if (first)
            removeInputLink(0, l.target, l.targetPort);   // ends the pass-through
        child->addOutput(l.target, l.targetPort, l.sourcePort);
    }
}

void CAudioProcessBase::removeOutputSource(CAudioProcessBase* child) {
    if (mOutputSources.indexOf(child) < 0)
        return;
    // Each recorded output link is removed from the child, which was serving them as a source.
    for (int i = 0; i < mOutputLinks.count(); ++i)
        child->removeOutput(mOutputLinks[i].target, mOutputLinks[i].targetPort, mOutputLinks[i].sourcePort);
    mOutputSources.remove(child);
    // When the last source goes, every output link is fed straight from port 0 again.
    if (mOutputSources.isEmpty())
        for (int i = 0; i < mOutputLinks.count(); ++i)
            addInputLink(0, mOutputLinks[i].target, mOutputLinks[i].targetPort);   // pass-through again
}

void CAudioProcessBase::removeOutputs() {
    // Index 0 is taken on every pass because removeOutput shrinks the list.
    while (!mOutputLinks.isEmpty()) {
        const COutputLink l = mOutputLinks[0];
        removeOutput(l.target, l.targetPort, l.sourcePort);
    }
}

void CAudioProcessBase::disconnectAll() {
    removeOutputs();
    // For a non-leaf, removeOutputs has already taken the links off each source, so clearing the
    // list afterwards leaves no source wired.
    mOutputSources.clear();
    for (int i = 0; i < mPorts.count(); ++i) {
        CAudioProcessPort& p = *mPorts[i];
        for (int k = 0; k < p.childLinks.count(); ++k)
            dropChildConnection(p.childLinks[k].child, p.childLinks[k].childPort, p.childLinks[k].connection);
        p.childLinks.clear();
    }
    mForwards.clear();   // never forward into connections that are gone
}

void CAudioProcessBase::setConnectionFormat(CAudioProcessConnection* connection, const CAudioChannelDesc* descriptors,
                                            int n, double sampleRate) noexcept {
    CAudioChannelDesc valid[CAudioProcessConnection::kMaxChannels];
    int count = 0;
    // Descriptors whose key falls outside 0 .. kMaxChannels - 1 are skipped, and at most
    // kMaxChannels are kept.
    for (int i = 0; i < n && count < CAudioProcessConnection::kMaxChannels; ++i)
        if (descriptors[i].key >= 0 && descriptors[i].key < CAudioProcessConnection::kMaxChannels)
            valid[count++] = descriptors[i];

    bool same = sampleRate == connection->sampleRate && count == connection->channelCount;
    for (int i = 0; i < count && same; ++i) {
        const CAudioChannelDesc& r = connection->channels[i];
        // A descriptor key packs the channel as key % 16 and the source port as key / 16; for
        // example 19 means channel 3 of source port 1. The stored record keeps the two parts
        // apart.
        same = valid[i].key % 16 == r.key && valid[i].key / 16 == r.sourcePortOrCount && valid[i].group == r.group &&
               valid[i].latency == r.latency;
    }
    if (same)
        return;
    // The counter belongs to the process that owns the connection, so that process re-evaluates
    // its inputs on its next block.
    ++*connection->formatCounter;
    connection->sampleRate = sampleRate;
    connection->channelCount = count;
    for (int i = 0; i < count; ++i) {
        CAudioChannelDesc& r = connection->channels[i];
        r.key = valid[i].key % 16;
        r.group = valid[i].group;
        r.latency = valid[i].latency;
        r.sourcePortOrCount = valid[i].key / 16;
        // keyIndex is looked up by the full packed key, not by the channel part.
        connection->keyIndex[valid[i].key] = &r;
    }
}

void CAudioProcessBase::findInputChannels(CChannelSlot* out, const CAudioChannelDesc* const* requested,
                                          int n, std::int32_t portKey) {
    CAudioProcessPort* p = findPort(portKey);
    for (int i = 0; i < n; ++i)
        out[i] = nullptr;
    if (p == nullptr || n < 1)
        return;
    // For a single request, an exact key in the same group wins; failing that, the last channel of
    // the same group is used. Keys 0 and 1 in group 2 answer a request for key 5 in group 2 with
    // key 1.
    if (n == 1) {
        const CAudioChannelDesc& r = *requested[0];
        int sameGroup = -1;
        for (int e = 0; e < p->channelCount; ++e) {
            if (p->format[e].group != r.group)
                continue;
            if (p->format[e].key == r.key) {
                out[0] = &p->channelTable[e];
                return;
            }
            sameGroup = e;
        }
        if (sameGroup >= 0)
            out[0] = &p->channelTable[sameGroup];
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = findPortChannel(portKey, requested[i]->key, requested[i]->group);
}

CAudioProcessBase::CChannelSlot CAudioProcessBase::findPortChannel(std::int32_t portKey, std::int32_t channelIndex,
                                                       std::int32_t group) {
    CAudioProcessPort* p = findPort(portKey);
    if (p == nullptr)
        return nullptr;
    for (int e = 0; e < p->channelCount; ++e)
        if (p->format[e].key == channelIndex && p->format[e].group == group)
            return &p->channelTable[e];
    return nullptr;
}

void CAudioProcessBase::rebuildConnectionList() {
    // Flattens every port's connections into one list, which the reset, release and latency loops
    // walk.
    mConnections.clear();
    for (int i = 0; i < mPorts.count(); ++i)
        for (int k = 0; k < mPorts[i]->connections.count(); ++k)
            mConnections.add(mPorts[i]->connections[k]);
}

void CAudioProcessBase::rebuildForwardList() {
    // Pairs each child-link connection with its port, so forwardBlocks copies that port's channels
    // into it.
    mForwards.clear();
    for (int i = 0; i < mPorts.count(); ++i)
        for (int k = 0; k < mPorts[i]->childLinks.count(); ++k)
            mForwards.add(CForward{mPorts[i]->childLinks[k].connection, mPorts[i]});
}

// --- parameters -------------------------------------------------------------------------------

void CAudioProcessBase::bindParam(const CString& paramName, bool useAllGroups, bool useAllElements,
                                  const CAudioParamStorage*& values, std::uint32_t* changed) {
    // The full name is the prefix and the parameter name joined by a dot.
    const CString name = CString(namePrefix()).append(".").append(paramName);
    CAudioParamDef* def = mDefinition != nullptr ? dynamic_cast<CAudioParamDef*>(mDefinition->findChild(paramName))
                                                 : nullptr;
    const bool collector = mContext != nullptr && mContext->collector != nullptr;
    // A binding is watched only when a collector exists and the name is remapped or the definition
    // marks it global. Otherwise it reads the definition's defaults, or the empty store, and is
    // recorded as unbound.
    if (collector && (mContext->collector->isParamRemapped(name) || (def != nullptr && def->getInfo().isGlobal()))) {
        watchParam(name, values, changed, useAllGroups, useAllElements);
        return;
    }
    // The change masks of unbound bindings are set to all groups whenever an update is forced, and
    // cleared afterwards.
    mUnboundBindings.add(changed);
    values = def != nullptr ? &def->getInfo().getDefaultValues() : &emptyValueStore();
}

void CAudioProcessBase::bindParam(const CAudioParamAllocDef& allocation, const CAudioParamStorage*& values,
                                  std::uint32_t* changed) {
    bindParam(allocation.getParamName(), allocation.useAllGroups(), allocation.useAllElements(), values, changed);
}

bool CAudioProcessBase::bindDefParam(std::int32_t index, const CAudioParamStorage*& values, std::uint32_t* changed) {
    // Returns false when no definition or no allocation has that index, leaving values and changed
    // untouched.
    const CAudioParamAllocDef* allocation = mDefinition != nullptr ? mDefinition->findAllocation(index) : nullptr;
    if (allocation == nullptr)
        return false;
    bindParam(*allocation, values, changed);
    return true;
}

void CAudioProcessBase::watchParam(const CString& fullName, const CAudioParamStorage*& values, std::uint32_t* changed,
                                   bool useAllGroups, bool useAllElements) {
    // Without a collector no parameter exists to watch, so the binding reads the empty store and
    // is treated as unbound.
    if (mContext == nullptr || mContext->collector == nullptr) {
        mUnboundBindings.add(changed);
        values = &emptyValueStore();
        return;
    }
    CAudioParam* param = mContext->collector->acquireParamRemapped(fullName);
    // A group or element of -1 means all of them; the watch also holds a pointer to
    // mUpdatePending, so a change can ask for an update.
    CAudioParamWatch* w = param->addChangeWatch(values, &mUpdatePending, changed, useAllGroups ? -1 : mGroupIndex,
                                                useAllElements ? -1 : mElementIndex);
    // Each watch is pushed on the front of this process's list, which the destructor and runUpdate
    // walk.
    w->ownerNext = mWatches;
    mWatches = w;
}

CError* CAudioProcessBase::addParamFilter(const CAudioParamFilterDef& definition, const CString& groupPrefix) {
    CAudioParamFilter* filter = definition.createFilter();
    // Source and destination names are resolved against the prefix joined with groupPrefix.
    const CString base = CString(namePrefix()).append(groupPrefix);
    CStringList sources;
    CStringList destinations;
    for (int i = 0; i < definition.getSourceNames().count(); ++i)
        sources.add(CAudioProcessDefBaseInit::resolveParamName(definition.getSourceNames()[i], base));
    for (int i = 0; i < definition.getDestinationNames().count(); ++i)
        destinations.add(CAudioProcessDefBaseInit::resolveParamName(definition.getDestinationNames()[i], base));
    CAudioParamCollector* collector = mContext != nullptr ? mContext->collector : nullptr;
    // A filter that fails init is deleted here and never activated or kept.
    if (CError* err = filter->init(&definition, collector, sources, destinations)) {
        delete filter;
        return traceError(err, namePrefix());
    }
    filter->activate();
    mFilters.add(filter);
    return nullptr;
}

double CAudioProcessBase::readParamValue(const CAudioParamStorage* values, int group, int element,
                                         double noValue) noexcept {
    if (values == nullptr || !values->isFormatSet())
        return noValue;
    // A single-group or single-element store is always read at index 0.
    const int g = values->isSingleGroup() ? 0 : group;
    const int e = values->isSingleElement() ? 0 : element;
    // Out of range falls back to the default of element e when defaults exist, else to noValue;
    // asking group 3 of a two-group store reads the default.
    if (g >= 0 && g < values->getGroupCount() && e >= 0 && e < values->getElementCount(g))
        return values->getValue(g, e, 0);
    if (values->getDefaultCount() == 0)
        return noValue;
    return values->getDefault(e, 0);
}

// --- block loop -------------------------------------------------------------------------------

void CAudioProcessBase::renderInputs() noexcept {
    // A process without input connections runs an empty block with no channels.
    mBlockLength = mConnections.isEmpty() ? 0 : mConnections[0]->blockLength;
    // The && skips evaluation when no format counter is pending.
    bool changed = mFormatChangeCounter > 0 && evaluateInputs();
    // A restart counts as a format change for exactly one block.
    if (mRestarted) {
        mRestarted = false;
        changed = true;
    }
    // A format change flags every binding as changed before the update runs; otherwise update runs
    // only when a watch or deferred update asked for it.
    if (changed) {
        mInputFormatChanged = true;
        mForceAllChanged = true;
        runUpdate();
    } else if (mUpdatePending) {
        runUpdate();
    }
    // The delays run before combining and forwarding, so the mixed and forwarded channels are
    // already aligned.
    for (int i = 0; i < mDelayList.count(); ++i)
        runLatencyDelay(*mDelayList[i]);
    combineGroups();
    forwardBlocks();
}

void CAudioProcessBase::combineGroups() noexcept {
    int first = 0;
    for (int g = 0; g < mCombineGroups.count(); ++g) {
        CAudioChannelDesc& entry = *mCombineGroups[g];
        // In a combine entry, sourcePortOrCount holds its number of sources, and mCombineSources
        // lists the sources of every group one after another, so first advances by n each time.
        const int n = entry.sourcePortOrCount;
        bool complete = true;
        for (int i = 0; i < n; ++i) {
            mCombineScratch[i] = mCombineSources[first + i]->block;
            complete = complete && mCombineScratch[i] != nullptr;
        }
        first += n;
        // A source that delivered nothing this block (it did not run) leaves the channel empty.
        entry.block = complete ? combineInputBlocks(*mPool, mCombineScratch.data(), n, mBlockLength, mCombineMode)
                               : nullptr;
    }
}

void CAudioProcessBase::forwardBlocks() noexcept {
    for (int f = 0; f < mForwards.count(); ++f) {
        CAudioProcessConnection& c = *mForwards[f].connection;
        const CAudioProcessPort& p = *mForwards[f].port;
        for (int j = 0; j < p.channelCount; ++j) {
            // Empty channels are skipped; every stored block gets one added use, which the child
            // releases.
            double* block = p.channelTable[j]->block;
            if (block == nullptr)
                continue;
            CAudioBlockPool::addUse(block);
            c.storeBlock(p.format[j].key, block);
        }
        // The block length travels with the connection, and the child's renderInputs reads it from
        // its first connection.
        c.blockLength = mBlockLength;
    }
}

void CAudioProcessBase::releaseInputs() noexcept {
    // Combined blocks are released first and set to null, then every channel of every input
    // connection.
    for (int g = 0; g < mCombineGroups.count(); ++g) {
        double*& block = mCombineGroups[g]->block;
        if (block != nullptr)
            CAudioBlockPool::releaseBlock(block);
        block = nullptr;
    }
    for (int i = 0; i < mConnections.count(); ++i) {
        CAudioProcessConnection& c = *mConnections[i];
        for (int k = 0; k < c.channelCount; ++k) {
            if (c.channels[k].block != nullptr)
                CAudioBlockPool::releaseBlock(c.channels[k].block);
            c.channels[k].block = nullptr;
        }
    }
}

void CAudioProcessBase::cancelDeferredUpdates() noexcept {
    // Returns all pending nodes to the free list without setting their flags.
    while (mDeferredHead != nullptr) {
        CDeferredUpdate* node = mDeferredHead;
        mDeferredHead = node->next;
        node->next = mDeferredFree;
        mDeferredFree = node;
    }
    mDeferredTail = nullptr;
}

void CAudioProcessBase::prepareDeferredUpdates() {
    // A new chunk is allocated only when the free list is empty; its kDeferredChunk nodes are
    // chained into a fresh free list.
    if (mDeferredFree != nullptr)
        return;
    auto* chunk = static_cast<CDeferredChunk*>(poolAlloc(sizeof(CDeferredChunk)));
    chunk->next = mDeferredChunks;
    mDeferredChunks = chunk;
    for (int i = 0; i < kDeferredChunk; ++i)
        chunk->nodes[i].next = i + 1 < kDeferredChunk ? &chunk->nodes[i + 1] : nullptr;
    mDeferredFree = chunk->nodes;
}

void CAudioProcessBase::addDeferredUpdate(double seconds, bool* flag) {
    prepareDeferredUpdates();
    CDeferredUpdate* node = mDeferredFree;
    mDeferredFree = node->next;
    *node = CDeferredUpdate{seconds, flag, nullptr};
    if (mDeferredTail != nullptr)
        mDeferredTail->next = node;
    else
        mDeferredHead = node;
    mDeferredTail = node;
    mUpdatePending = true;
}

void CAudioProcessBase::evaluatePort(CAudioProcessPort& port, bool& rateTaken, bool& portsChanged) {
    // The records of the port by channel index.
    CArray<CAudioChannelDesc*> byIndex[CAudioProcessPort::kMaxChannels];
    for (int c = 0; c < port.connections.count(); ++c) {
        CAudioProcessConnection& conn = *port.connections[c];
        for (int k = 0; k < conn.channelCount; ++k) {
            CAudioChannelDesc& r = conn.channels[k];
            if (r.sourcePortOrCount != conn.sourcePort)
                continue;   // another source port's channel: carried along, never read
            // rateTaken is shared across ports, so the first readable channel of any port sets the
            // input rate for all of them.
            if (!rateTaken) {
                mInputSampleRate = conn.sampleRate;
                rateTaken = true;
            }
            // The input latency becomes the largest latency of any readable channel.
            mInputLatency = std::max(mInputLatency, r.latency);
            byIndex[r.key].add(&r);
        }
    }
    // Format entries hold only the used channel indexes, in ascending order: channels 0 and 2 fill
    // format[0] with key 0 and format[1] with key 2.
    int e = 0;
    for (int index = 0; index < CAudioProcessPort::kMaxChannels; ++index) {
        const CArray<CAudioChannelDesc*>& list = byIndex[index];
        if (list.isEmpty())
            continue;
        CAudioChannelDesc& entry = port.format[e];
        // Only a change of key or group bumps the port's counter; a change in the number of
        // sources does not.
        if (entry.key != index || entry.group != list[0]->group) {
            port.formatCounter++;
            portsChanged = true;
        }
        entry.key = index;
        entry.group = list[0]->group;
        entry.sourcePortOrCount = list.count();
        entry.next = nullptr;
        // One source points the table straight at the connection's record; several point it at the
        // port's own entry, which combineGroups fills each block.
        if (list.count() == 1) {
            port.channelTable[e] = list[0];
        } else {
            mCombineGroups.add(&entry);
            for (int i = 0; i < list.count(); ++i)
                mCombineSources.add(list[i]);
            port.channelTable[e] = &entry;
        }
        ++e;
    }
    // When the port lost channels, the stale entries get key -1 and the port counts as changed.
    if (e != port.channelCount) {
        for (int j = e; j < port.channelCount; ++j)
            port.format[j].key = -1;
        port.formatCounter++;
        portsChanged = true;
    }
    for (int j = e; j < CAudioProcessPort::kMaxChannels; ++j)
        port.channelTable[j] = nullptr;
    port.channelCount = e;
}

bool CAudioProcessBase::evaluateInputs() {
    // The counter is reset first, and the latency and combine lists are rebuilt from scratch by
    // the port loop below.
    mFormatChangeCounter = 0;
    const double oldRate = mInputSampleRate;
    const std::int32_t oldLatency = mInputLatency;
    mInputLatency = 0;
    mCombineGroups.clear();
    mCombineSources.clear();
    bool rateTaken = false;
    bool portsChanged = false;
    for (int i = 0; i < mPorts.count();) {
        CAudioProcessPort& p = *mPorts[i];
        // Port 0 is never deleted, even without connections.
        if (p.key != 0 && p.connections.isEmpty() && p.childLinks.isEmpty()) {
            delete &p;   // a port that lost its last connection and child link
            mPorts.removeAt(i);
            portsChanged = true;
            continue;
        }
        evaluatePort(p, rateTaken, portsChanged);
        ++i;
    }
    int largestGroup = 0;
    for (int g = 0; g < mCombineGroups.count(); ++g)
        largestGroup = std::max(largestGroup, int(mCombineGroups[g]->sourcePortOrCount));
    // The scratch array is sized for the largest combine group, so combineGroups can fill it
    // without growing it.
    mCombineScratch.setCount(largestGroup);

    const bool rateChanged = mInputSampleRate != oldRate;
    const bool latencyChanged = mInputLatency != oldLatency;
    bool forwarded = false;
    for (int i = 0; i < mPorts.count(); ++i) {
        CAudioProcessPort& p = *mPorts[i];
        for (int j = 0; j < p.channelCount; ++j)
            p.format[j].latency = mInputLatency;   // every channel has it after alignment
        // Unchanged ports are skipped unless the rate or the latency moved, since those reach
        // every child link.
        if (!rateChanged && !latencyChanged && p.formatCounter <= 0)
            continue;
        p.formatCounter = 0;
        for (int k = 0; k < p.childLinks.count(); ++k)
            setConnectionFormat(p.childLinks[k].connection, p.format, p.channelCount, mInputSampleRate);
        forwarded = true;
    }
    if (forwarded)
        rebuildForwardList();
    // A rate change rebuilds every delay, because the crossfade length depends on the rate, and
    // always reports a change.
    if (rateChanged) {
        alignLatency(true);
        return true;
    }
    alignLatency(false);
    return portsChanged || latencyChanged;
}

void CAudioProcessBase::runUpdate() {
    // A forced update marks every watch and every unbound binding as changed in all groups before
    // update reads them.
    if (mForceAllChanged) {
        for (CAudioParamWatch* w = mWatches; w != nullptr; w = w->ownerNext)
            if (w->groupMask != nullptr)
                *w->groupMask = kAllGroups;
        for (int i = 0; i < mUnboundBindings.count(); ++i)
            *mUnboundBindings[i] = kAllGroups;
    }
    // elapsed is the block's length in seconds: 512 samples at 48000 Hz is about 0.0107 s. It
    // stays 0 without a rate.
    const double elapsed = mInputSampleRate > 0.0 ? double(mBlockLength) / mInputSampleRate : 0.0;
    CDeferredUpdate* previous = nullptr;
    for (CDeferredUpdate* node = mDeferredHead; node != nullptr;) {
        CDeferredUpdate* next = node->next;
        // A node fires on the first runUpdate after its time has run out; it is counted down only
        // in runs where it does not fire.
        if (node->remaining <= 0.0) {
            *node->flag = true;
            if (previous != nullptr)
                previous->next = next;
            else
                mDeferredHead = next;
            // When the last node fires, the tail moves back to the node before it, or to null.
            if (mDeferredTail == node)
                mDeferredTail = previous;
            node->next = mDeferredFree;
            mDeferredFree = node;
        } else {
            node->remaining -= elapsed;
            previous = node;
        }
        node = next;
    }
    update();
    // Unbound masks are cleared only after a forced update, while watch masks are cleared after
    // every update.
    if (mForceAllChanged) {
        mForceAllChanged = false;
        for (int i = 0; i < mUnboundBindings.count(); ++i)
            *mUnboundBindings[i] = 0;
    }
    for (CAudioParamWatch* w = mWatches; w != nullptr; w = w->ownerNext)
        if (w->groupMask != nullptr)
            *w->groupMask = 0;
    mInputFormatChanged = false;
    // The process stays pending while any deferred node remains, so runUpdate runs every block
    // until they have all fired.
    mUpdatePending = mDeferredHead != nullptr;
}

void CAudioProcessBase::alignLatency(bool recreate) {
    mDelayList.clear();
    // The crossfade is 15 ms of input: 720 samples at 48000 Hz.
    const int crossfade = int(std::lround(0.015 * mInputSampleRate));
    for (int i = 0; i < mConnections.count(); ++i) {
        CAudioProcessConnection& c = *mConnections[i];
        int k = 0;
        for (int r = 0; r < c.channelCount; ++r) {
            CAudioChannelDesc& record = c.channels[r];
            if (record.sourcePortOrCount != c.sourcePort)
                continue;
            const int needed = mInputLatency - record.latency;
            if (needed == 0)
                continue;
            // Each readable channel that needs delay takes the connection's next delay, reusing
            // the existing ones in order.
            if (k == c.delays.count())
                c.delays.add(nullptr);
            CAudioLatencyDelay* d = c.delays[k];
            // A recreate or a missing delay makes a new one; a reused delay that now serves
            // another channel has its line cleared.
            if (d == nullptr || recreate) {
                CAudioLatencyDelay* fresh = new CAudioLatencyDelay(mPool, crossfade, mCompInput);
                delete d;
                d = fresh;
                c.delays[k] = d;
                d->line.fitToTaps();
            } else if (d->channelIndex != record.key || d->group != record.group) {
                d->line.clear();   // the line now serves another channel
            }
            d->channelIndex = record.key;
            d->group = record.group;
            d->record = &record;
            d->line.setDelay(needed);
            mDelayList.add(d);
            ++k;
        }
        // Delays beyond the channels that still need them are deleted.
        for (int j = k; j < c.delays.count(); ++j)
            delete c.delays[j];
        c.delays.setCount(k);
    }
}

void CAudioProcessBase::runLatencyDelay(CAudioLatencyDelay& delay) noexcept {
    double* block = delay.record->block;
    if (block == nullptr)
        return;
    const int n = mBlockLength;
    delay.line.primeWith(block, n);
    // A block whose only user is this process is delayed in place; a shared block is copied into a
    // new block so the other users keep the undelayed samples.
    if (CAudioBlockPool::useCount(block) == 1) {
        delay.line.process(block, block, n);
        return;
    }
    double* own = mPool->allocBlock(8 * n);
    delay.line.process(block, own, n);
    CAudioBlockPool::releaseBlock(block);
    delay.record->block = own;
}

// --- output (leaves) --------------------------------------------------------------------------

void CAudioProcessBase::setOutputFormat(const CAudioChannelDesc* descriptors, int n, double sampleRate) noexcept {
    // The channel count is clamped to 0 .. kMaxOutputChannels before the descriptors are copied.
    mOutputChannelCount = std::clamp(n, 0, kMaxOutputChannels);
    std::copy(descriptors, descriptors + mOutputChannelCount, mOutputFormat);
    mOutputSampleRate = sampleRate;
    // Only links that have a connection, which leaves open, take the new format.
    for (int i = 0; i < mOutputLinks.count(); ++i)
        if (mOutputLinks[i].connection != nullptr)
            setConnectionFormat(mOutputLinks[i].connection, mOutputFormat, mOutputChannelCount, mOutputSampleRate);
}

bool CAudioProcessBase::appendQuiet(CArray<CAudioProcessBase*>& /*processes*/) noexcept { return false; }

bool CAudioProcessBase::appendSettled(CArray<CAudioProcessBase*>& processes) noexcept {
    // A process that is not settled adds nothing and is not quiet.
    if (!isSettled())
        return false;
    processes.add(this);
    return true;
}

bool CAudioProcessBase::appendQuietWith(CArray<CAudioProcessBase*>& processes,
                                        const CArray<CAudioProcessBase*>& children) noexcept {
    // Quiet only if this process is settled and every child is quiet; processes keeps any entries
    // added before a child failed.
    if (!appendSettled(processes))
        return false;
    for (int i = 0; i < children.count(); ++i)
        if (!children[i]->appendQuiet(processes))
            return false;
    return true;
}

void CAudioProcessBase::distributeOutputs(const CAudioChannelDesc* outputs, int n, int length) noexcept {
    const int links = mOutputLinks.count();
    for (int i = 0; i < n; ++i) {
        double* block = outputs[i].block;
        if (block == nullptr)
            continue;
        // With no output link the block is released, since nothing will take it.
        if (links == 0) {
            CAudioBlockPool::releaseBlock(block);
            continue;
        }
        // Each block arrives holding one use, so links - 1 more are added: with 3 links, 2 uses
        // are added, and each connection releases one.
        for (int k = 1; k < links; ++k)
            CAudioBlockPool::addUse(block);
        for (int k = 0; k < links; ++k)
            mOutputLinks[k].connection->storeBlock(outputs[i].key, block);
    }
    // Each link's connection gets the block length, which its receiver reads in renderInputs.
    for (int k = 0; k < links; ++k)
        mOutputLinks[k].connection->blockLength = length;
}

} // namespace tal
