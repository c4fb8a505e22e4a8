/*
 * Hosts a process's modules and runs them block by block. In per-channel mode each channel present
 * on input port 0 gets its own module, and a terminal-whole definition gets a single module for
 * all of them; each module reads its inputs by reference from the port's channel table. Parameter
 * allocations become bindings, and update() turns their changed-group masks into per-module flags:
 * a plain change reruns the module's update, while a smooth one builds a replacement module and
 * crossfades the old one out. Modules and slots that drop out are pooled in mSpares and
 * mSpareSlots for reuse. The run list (current modules plus any fading out) and the output table
 * (the current modules' outputs in slot order) are rebuilt whenever update() marks them changed.
 * When no crossfade runs and the modules pass their inputs, process() hands the input blocks
 * straight on instead of running the modules.
 */
#include "Audio/Processes/CAudioProcessTerminalBase.h"

#include "Audio/CAudioBlockPool.h"
#include "Audio/CAudioGraphContext.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessConnection.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessPort.h"
#include "Audio/Filters/MorphLength.h"
#include "Audio/Processes/CAudioModule.h"
#include "Audio/Processes/CAudioModuleSlot.h"
#include "Audio/Processes/ParamAllocs.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace tal {

namespace {
// init applies this as a floor, so a zero or negative length still gives a crossfade that takes
// some time.
constexpr double kShortestCrossfade = 1e-4;   // seconds; also what a missing "xfade-length" gives
}

CAudioProcessTerminalBase::CAudioProcessTerminalBase() = default;

// Slots are deleted together with both of their modules; the spares hold modules that are no
// longer in any slot.
CAudioProcessTerminalBase::~CAudioProcessTerminalBase() {
    for (int i = mSpares.count() - 1; i >= 0; --i)
        delete mSpares[i];
    for (int i = mSpareSlots.count() - 1; i >= 0; --i)
        delete mSpareSlots[i];
    for (int i = mSlots.count() - 1; i >= 0; --i) {
        delete mSlots[i]->fadingOut;
        delete mSlots[i]->current;
        delete mSlots[i];
    }
}

// --- set-up -----------------------------------------------------------------------------------

CError* CAudioProcessTerminalBase::init() {
    // Bindings come first because makeModule sizes each module's flag slots from mLargestKey,
    // which this sets.
    bindAllocations();
    mRunList.clear();
    mRunListChanged = false;
    const double seconds = definition() != nullptr ? definition()->getDoubleAttr("xfade-length") : 0.0;
    // For example, an "xfade-length" of 0.02 stays 0.02, while 0 or 1e-5 becomes 1e-4.
    mCrossfadeSeconds = seconds > kShortestCrossfade ? seconds : kShortestCrossfade;
    return nullptr;
}

void CAudioProcessTerminalBase::bindAllocations() {
    CArray<CAudioParamAllocDef*> allocations;
    collectParamAllocs(definition(), allocations);
    // The entries are sized once: the parameter side keeps pointers into them.
    mBindings.setCount(allocations.count());
    // mLargestKey starts at -1, so with no allocations the key table is empty and modules get zero
    // flag slots.
    mLargestKey = -1;
    for (int i = 0; i < allocations.count(); ++i) {
        const CAudioParamAllocDef* a = allocations[i];
        CAudioTerminalBinding& b = mBindings[i];
        b = {};
        b.key = a->getIndex();
        b.smoothUpdate = a->isSmoothUpdate();
        b.useAllGroups = a->useAllGroups();
        b.paramName = &a->getParamName();
        mLargestKey = std::max(mLargestKey, b.key);
    }
    // Keys may leave gaps: the update finds an entry through this table, never by position.
    mBindingOfKey.setCount(mLargestKey + 1);
    // Every key starts unmapped. For example, bindings at positions 0 and 1 with keys 0 and 3 give
    // the table [0, -1, -1, 1].
    for (int k = 0; k <= mLargestKey; ++k)
        mBindingOfKey[k] = -1;
    for (int i = 0; i < mBindings.count(); ++i) {
        CAudioTerminalBinding& b = mBindings[i];
        mBindingOfKey[b.key] = i;
        // The parameter side receives the store and the address of changedGroups, which update()
        // reads as a bitmask of the groups whose values changed.
        bindParam(*b.paramName, b.useAllGroups, allocations[i]->useAllElements(), b.store, &b.changedGroups);
    }
}

// --- module host --------------------------------------------------------------------------------

const CAudioTerminalBinding* CAudioProcessTerminalBase::moduleBindings(int& count) const noexcept {
    count = mBindings.count();
    // With no bindings this returns null and a count of zero.
    return mBindings.isEmpty() ? nullptr : &mBindings[0];
}

CObject* CAudioProcessTerminalBase::moduleDefinition() const noexcept { return definition(); }

CAudioEnv* CAudioProcessTerminalBase::moduleEnv() const noexcept {
    return context() != nullptr ? context()->env : nullptr;
}

CAudioChannelDesc* const* CAudioProcessTerminalBase::findModuleInput(int port, std::int32_t channel,
                                                                    std::int32_t group) noexcept {
    // Asks findInputChannels for one channel, by key and group, on the given port. The result is
    // that channel's slot in the port's channel table, or null unless findInputChannels fills it
    // in.
    CAudioChannelDesc requested;
    requested.key = channel;
    requested.group = group;
    const CAudioChannelDesc* list[1] = {&requested};
    CChannelSlot out[1] = {nullptr};
    findInputChannels(out, list, 1, port);
    return out[0];
}

const CAudioTerminalBinding* CAudioProcessTerminalBase::bindingOfKey(int key) const noexcept {
    // Returns null for keys outside the table and for gaps between keys.
    if (key < 0 || key >= mBindingOfKey.count() || mBindingOfKey[key] < 0)
        return nullptr;
    return &mBindings[mBindingOfKey[key]];
}

// --- modules ------------------------------------------------------------------------------------

CAudioModule* CAudioProcessTerminalBase::makeModule() {
    // A null module is passed on to the caller, which then drops the slot the module was meant
    // for.
    CAudioModule* m = createModule();
    if (m == nullptr)
        return nullptr;
    m->owner = this;
    m->context = dawContext();
    m->blockPool = blockPool();
    m->element = std::uint32_t(elementIndex());
    // Each module gets one flag slot per key, so update() can index flagSlots by a binding's key;
    // it checks the key against this count first.
    m->setFlagSlotCount(mLargestKey + 1);
    m->bindParams();
    return m;
}

void CAudioProcessTerminalBase::obtainModule(CAudioModuleSlot& slot) {
    CAudioModule* m = nullptr;
    if (!mSpares.isEmpty()) {
        m = mSpares.last();   // keeps its owner, pool, element and bindings
        mSpares.removeAt(mSpares.count() - 1);
    } else {
        m = makeModule();
    }
    // Whatever the slot still holds as current is deleted here. Callers that keep that module (as
    // startCrossfade keeps the fading-out one) move it out of current first.
    delete slot.current;
    slot.current = m;
}

CAudioModuleSlot* CAudioProcessTerminalBase::newSlot() {
    if (mSpareSlots.isEmpty())
        return new CAudioModuleSlot;
    CAudioModuleSlot* slot = mSpareSlots.last();
    mSpareSlots.removeAt(mSpareSlots.count() - 1);
    *slot = CAudioModuleSlot{};
    return slot;
}

// The slot is pooled, not freed; any modules it held must already have been retired or moved
// elsewhere.
void CAudioProcessTerminalBase::dropSlot(CAudioModuleSlot* slot) { mSpareSlots.add(slot); }

void CAudioProcessTerminalBase::retire(CAudioModule* module) {
    // Retired modules go back to the spares unchanged, so the next obtainModule hands out the most
    // recently retired one first.
    if (module != nullptr)
        mSpares.add(module);
}

void CAudioProcessTerminalBase::setChangedBytes(CAudioModule& module, std::uint8_t value) noexcept {
    // A value of 1 before an update makes the module treat every parameter as changed; 0
    // afterwards clears that for the next round.
    module.setAllChangedBytes(value);
}

void CAudioProcessTerminalBase::runModuleUpdate(CAudioModule& module) {
    module.update();
    // Both flags clear after the update, so the next update() pass marks only what changes from
    // then on.
    module.inputsChanged = false;
    module.updateNeeded = false;
}

void CAudioProcessTerminalBase::arrangeModules() {
    CAudioProcessPort* port = getPort(0);
    CArray<CAudioModule*> added;
    // Per-channel mode matches existing slots to the channels now on port 0. Duplicates and slots
    // whose channel has left are retired, and missing channels get new slots. For example, with
    // port keys {0, 1} and slots for channels 1 and 3: channel 3's slot is retired, channel 1's is
    // kept, and a slot for channel 0 is added after it, so the slots (and the output table) run 1,
    // 0.
    if (definition() == nullptr || !definition()->isTerminalWhole()) {
        // Channel index -> position in port 0's channel table, -1 when absent.
        int position[CAudioProcessPort::kMaxChannels];
        bool served[CAudioProcessPort::kMaxChannels];
        for (int c = 0; c < CAudioProcessPort::kMaxChannels; ++c) {
            position[c] = -1;
            served[c] = false;
        }
        for (int i = 0; i < port->channelCount; ++i) {
            const int c = port->format[i].key;
            // Keys outside 0 to kMaxChannels-1 get no module.
            if (c >= 0 && c < CAudioProcessPort::kMaxChannels)
                position[c] = i;
        }
        for (int s = 0; s < mSlots.count();) {
            CAudioModuleSlot* slot = mSlots[s];
            // A slot without a module counts as absent and is dropped.
            const int c = slot->current != nullptr ? slot->current->channelSlot : -1;
            if (c < 0 || c >= CAudioProcessPort::kMaxChannels || position[c] < 0 || served[c]) {
                retire(slot->current);
                retire(slot->fadingOut);
                dropSlot(slot);
                mSlots.removeAt(s);
                mRunListChanged = true;
                continue;
            }
            // Kept modules take the group their channel has now; update() uses that group to pick
            // bits in the changed-group masks.
            slot->current->group = std::uint32_t(port->format[position[c]].group);
            served[c] = true;
            ++s;
        }
        for (int c = 0; c < CAudioProcessPort::kMaxChannels; ++c) {
            if (position[c] < 0 || served[c])
                continue;
            CAudioModuleSlot* slot = newSlot();
            obtainModule(*slot);
            // A channel left without a module stays unserved until the next change of input
            // format.
            if (slot->current == nullptr) {
                dropSlot(slot);
                continue;
            }
            slot->current->group = std::uint32_t(port->format[position[c]].group);
            slot->current->channelSlot = c;
            mSlots.add(slot);
            added.add(slot->current);
            mRunListChanged = true;
        }
        for (int s = 0; s < mSlots.count(); ++s) {
            CAudioModule* m = mSlots[s]->current;
            // Each module reads exactly its one channel. Here position is valid because every
            // remaining slot's channel was found on the port.
            m->inputTable = &port->channelTable[position[m->channelSlot]];
            m->inputCount = 1;
        }
    } else {
        // Whole mode uses a single slot, made once and then kept, which reads every channel of the
        // port.
        if (mSlots.isEmpty()) {
            CAudioModuleSlot* slot = newSlot();
            obtainModule(*slot);
            if (slot->current == nullptr) {
                dropSlot(slot);
            } else {
                slot->current->group = std::uint32_t(groupIndex());
                slot->current->channelSlot = -1;
                mSlots.add(slot);
                added.add(slot->current);
                mRunListChanged = true;
            }
        }
        if (!mSlots.isEmpty()) {
            mSlots[0]->current->inputTable = port->channelTable;
            mSlots[0]->current->inputCount = port->channelCount;
        }
    }
    // Outputs start as a mirror of the inputs: same count, keys and groups, with the input
    // latency. startCrossfade later compares these records after a module's update.
    for (int s = 0; s < mSlots.count(); ++s) {
        CAudioModule& m = *mSlots[s]->current;
        m.sampleRate = inputSampleRate();
        m.latency = inputLatency();
        m.outputCount = m.inputCount;
        for (int j = 0; j < m.inputCount; ++j) {
            m.outputs[j] = {};
            m.outputs[j].key = m.inputTable[j]->key;
            m.outputs[j].group = m.inputTable[j]->group;
            m.outputs[j].latency = inputLatency();
        }
    }
    // New modules are initialised only after their inputs, sample rate, latency and outputs are
    // set.
    for (int i = 0; i < added.count(); ++i)
        added[i]->init();
}

// --- update -------------------------------------------------------------------------------------

void CAudioProcessTerminalBase::endCrossfade(CAudioModuleSlot& slot) {
    // The fading-out module is retired and the run list marked for rebuilding, so it no longer
    // runs once update() rebuilds the list.
    slot.crossfading = false;
    slot.fadeCount = 0;
    retire(slot.fadingOut);
    slot.fadingOut = nullptr;
    mRunListChanged = true;
}

void CAudioProcessTerminalBase::endAllCrossfades() {
    for (int i = 0; i < mCrossfading.count(); ++i)
        endCrossfade(*mCrossfading[i]);
    mCrossfading.clear();
}

void CAudioProcessTerminalBase::prepareAhead() {
    prepareDeferredUpdates();   // a crossfade's end is a deferred update
    // On the rehearsal path this makes one spare per slot on this thread and adds their small
    // blocks to the pool directly.
    makeSpares(mSlots.count(), false);
    reserveModuleBlocks(false);
}

void CAudioProcessTerminalBase::prepareAsCopy(int channels) {
    CAudioProcessBase::prepareAsCopy(channels);
    const bool whole = definition() != nullptr && definition()->isTerminalWhole();
    // A whole terminal needs one slot; otherwise there is one per channel, clamped, so 0 channels
    // gives 1 and 20 gives kMaxChannels.
    const int slots = whole ? 1 : std::clamp(channels, 1, int(CAudioProcessPort::kMaxChannels));
    while (mSpareSlots.count() < slots)
        mSpareSlots.add(new CAudioModuleSlot);
    // Two modules per slot let each slot be filled and then start one crossfade from spares alone.
    makeSpares(2 * slots, true);
    reserveModuleBlocks(true);
}

void CAudioProcessTerminalBase::makeSpares(int count, bool detached) {
    // The loop stops early when makeModule fails, leaving fewer spares than asked for.
    while (mSpares.count() < count) {
        CAudioModule* m = makeModule();
        if (m == nullptr)
            break;
        if (detached)
            m->prepareDetached();
        else
            m->prepareAhead();
        mSpares.add(m);
    }
}

void CAudioProcessTerminalBase::reserveModuleBlocks(bool handOver) {
    int blocks = 0;
    // Counts the most that the current and spare modules may need; fading-out modules are not
    // counted. The reservation only ever grows: with 10 reserved, needing 14 adds 4, while needing
    // 8 adds nothing.
    for (int s = 0; s < mSlots.count(); ++s)
        blocks += mSlots[s]->current->mostSmallBlocks();
    for (int i = 0; i < mSpares.count(); ++i)
        blocks += mSpares[i]->mostSmallBlocks();
    if (blocks <= mReservedBlocks || blockPool() == nullptr)
        return;
    // handOver chooses offerFree instead of addFree for the missing blocks.
    if (handOver)
        blockPool()->offerFree(CAudioBlockPool::kGranuleBytes, blocks - mReservedBlocks);
    else
        blockPool()->addFree(CAudioBlockPool::kGranuleBytes, blocks - mReservedBlocks);
    mReservedBlocks = blocks;
}

void CAudioProcessTerminalBase::update() {
    // A new input layout rebuilds everything: crossfades end at once, the modules are rearranged,
    // and every module is updated with all its parameters marked changed. No crossfade is made for
    // this change.
    if (inputFormatChanged()) {
        endAllCrossfades();
        arrangeModules();
        if (isRehearsal())
            prepareAhead();
        mOutputFormatChanged = true;
        // Pending deferred updates are cancelled because the crossfades they would end have
        // already ended.
        cancelDeferredUpdates();
        // The crossfade length in samples is recomputed for the new input sample rate.
        mCrossfadeSamples = morphLengthSamples(mCrossfadeSeconds, inputSampleRate());
        for (int s = 0; s < mSlots.count(); ++s) {
            CAudioModule& m = *mSlots[s]->current;
            setChangedBytes(m, 1);
            m.inputsChanged = true;
            m.updateNeeded = true;
        }
        for (int s = 0; s < mSlots.count(); ++s)
            runModuleUpdate(*mSlots[s]->current);
        for (int s = 0; s < mSlots.count(); ++s)
            setChangedBytes(*mSlots[s]->current, 0);
    } else {
        bool smooth = definition() != nullptr && definition()->isSmoothUpdate();
        bool any = false;
        // Each changed binding flags the modules it reaches. With useAllGroups it reaches all of
        // them. Otherwise it reaches each module whose bit (group % 32) is set in the mask when
        // the store holds per-group values, or bit 0 for every module when it does not. For
        // example, mask 0b100 with per-group values hits the modules of groups 2 and 34.
        for (int i = 0; i < mBindings.count(); ++i) {
            const CAudioTerminalBinding& b = mBindings[i];
            const std::uint32_t w = b.changedGroups;
            if (w == 0)
                continue;
            any = true;
            // A single smooth binding among the changed ones makes the whole pass smooth.
            smooth = smooth || b.smoothUpdate;
            for (int s = 0; s < mSlots.count(); ++s) {
                CAudioModule& m = *mSlots[s]->current;
                bool hit = b.useAllGroups;
                if (!hit) {
                    const bool perGroup = CAudioModule::hasValues(b.store) && !b.store->isSingleGroup();
                    const std::uint32_t bit = perGroup ? m.group % 32u : 0u;
                    hit = (w >> bit) & 1u;
                }
                // A key outside the module's flag slots neither flags the module nor marks it; a
                // null flag slot still marks it as needing an update.
                if (hit && b.key < m.flagSlotCount) {
                    if (m.flagSlots[b.key] != nullptr)
                        *m.flagSlots[b.key] = 1;
                    m.updateNeeded = true;
                }
            }
        }
        if (any) {
            if (smooth) {
                for (int s = 0; s < mSlots.count(); ++s) {
                    CAudioModuleSlot& slot = *mSlots[s];
                    if (!slot.current->updateNeeded)
                        continue;
                    // A slot that is already crossfading does not start another crossfade now. The
                    // change is kept in changePending and picked up when the current crossfade
                    // finishes, by a new crossfade whose module reads every parameter.
                    if (!slot.crossfading) {
                        if (startCrossfade(slot))
                            mCrossfading.add(&slot);
                    } else {
                        slot.changePending = true;
                        slot.current->updateNeeded = false;
                    }
                }
            } else {
                for (int s = 0; s < mSlots.count(); ++s)
                    if (mSlots[s]->current->updateNeeded)
                        runModuleUpdate(*mSlots[s]->current);
            }
            // The changed bytes are cleared in every module after the pass, whether the module was
            // flagged or not.
            for (int s = 0; s < mSlots.count(); ++s)
                setChangedBytes(*mSlots[s]->current, 0);
        }
    }
    // Finished crossfades (crossfadeFinished is set by the deferred update) either end, or, with a
    // change pending, go straight into a new crossfade from the current module. A slot whose new
    // crossfade cannot start leaves the list.
    for (int i = 0; i < mCrossfading.count();) {
        CAudioModuleSlot& slot = *mCrossfading[i];
        bool stays = true;
        if (slot.crossfadeFinished) {
            if (!slot.changePending) {
                endCrossfade(slot);
                stays = false;
            } else {
                stays = startCrossfade(slot);
            }
        }
        if (stays)
            ++i;
        else
            mCrossfading.removeAt(i);
    }
    // A format change also covers the table, since updateOutputFormat rebuilds it. The table alone
    // changes when a crossfade swaps in a module with the same outputs, because the table points
    // into the current modules' output records.
    if (mOutputFormatChanged) {
        mOutputFormatChanged = false;
        mOutputTableChanged = false;
        updateOutputFormat();
    } else if (mOutputTableChanged) {
        mOutputTableChanged = false;
        rebuildOutputTable();
    }
    if (mRunListChanged) {
        mRunListChanged = false;
        rebuildRunList();
    }
    // This runs after the run list and output table are settled, because it compares their counts.
    refreshPassesOn();
}

void CAudioProcessTerminalBase::refreshPassesOn() noexcept {
    // Without a crossfade the run list holds the slots' modules in the order of the output table.
    int outputs = 0;
    for (int i = 0; i < mRunList.count(); ++i)
        outputs += mRunList[i]->outputCount;
    // Passing on needs no crossfade, at least one module, module outputs that match the output
    // table, and modules that pass their inputs.
    mPassesOn = mCrossfading.isEmpty() && !mRunList.isEmpty() && outputs == mOutputTableCount && modulesPassInputs();
    mPassesPlainly = false;
    // The plain case also needs one connection, no delay, source port 0, and each output reading
    // an input record inside that connection's channel array, with sourcePortOrCount 0 and the
    // same key.
    if (!mPassesOn || connections().count() != 1 || !delayList().isEmpty())
        return;
    const CAudioProcessConnection& c = *connections()[0];
    if (c.sourcePort != 0 || outputs != c.channelCount)
        return;
    for (int i = 0; i < mRunList.count(); ++i) {
        const CAudioModule& m = *mRunList[i];
        for (int j = 0; j < m.outputCount; ++j) {
            const CAudioChannelDesc* record = m.inputTable[j];
            if (record < c.channels || record >= c.channels + c.channelCount || record->sourcePortOrCount != 0 ||
                m.outputs[j].key != record->key)
                return;
        }
    }
    mPassesPlainly = true;
}

bool CAudioProcessTerminalBase::startCrossfade(CAudioModuleSlot& slot) {
    // A previous fading-out module is retired so the slot holds at most two modules: the current
    // one becomes the fading-out one, and a replacement is obtained.
    retire(slot.fadingOut);
    slot.fadingOut = slot.current;
    slot.current = nullptr;
    obtainModule(slot);
    mOutputTableChanged = true;
    mRunListChanged = true;
    CAudioModule* old = slot.fadingOut;
    CAudioModule* m = slot.current;
    if (m == nullptr) {   // no memory for a new module: the old one carries on
        slot.current = old;
        slot.fadingOut = nullptr;
        slot.crossfading = false;
        return false;
    }
    // The replacement takes the old module's placement and inputs, is initialised, and is updated
    // with every parameter marked changed, so it reads all current values, pending changes
    // included.
    m->group = old->group;
    m->channelSlot = old->channelSlot;
    m->sampleRate = old->sampleRate;
    m->latency = old->latency;
    m->inputTable = old->inputTable;
    m->inputCount = old->inputCount;
    m->outputCount = m->inputCount;
    for (int j = 0; j < m->inputCount; ++j) {
        m->outputs[j] = {};
        m->outputs[j].key = m->inputTable[j]->key;
        m->outputs[j].group = m->inputTable[j]->group;
        m->outputs[j].latency = old->latency;
    }
    m->init();
    setChangedBytes(*m, 1);
    m->inputsChanged = true;
    runModuleUpdate(*m);
    setChangedBytes(*m, 0);

    // A crossfade needs the outputs to keep their count, keys and groups; a latency that differs
    // only marks the output format as changed.
    bool sameLayout = m->outputCount == old->outputCount;
    for (int j = 0; sameLayout && j < m->outputCount; ++j) {
        if (m->outputs[j].key != old->outputs[j].key || m->outputs[j].group != old->outputs[j].group)
            sameLayout = false;
        else if (m->outputs[j].latency != old->outputs[j].latency)
            mOutputFormatChanged = true;
    }
    // With a different layout the switch happens at once: the old module is retired and the output
    // format is rebuilt from the new module.
    if (!sameLayout) {
        retire(slot.fadingOut);
        slot.fadingOut = nullptr;
        slot.crossfading = false;
        mOutputFormatChanged = true;
        return false;
    }
    const int n = mCrossfadeSamples;
    // With step = π/n and n = 4, the old module's weight over the four mixed samples is 1, 0.85,
    // 0.5 and 0.15.
    const double step = std::numbers::pi / n;
    slot.crossfading = true;
    slot.crossfadeFinished = false;
    slot.changePending = false;
    slot.fadeCount = m->outputCount;
    for (int j = 0; j < m->outputCount; ++j)
        slot.fades[j] = {0.5, 0.5 * std::sin(std::numbers::pi / 2.0 - step), 2.0 * std::cos(step)};
    int largest = 0;
    for (int j = 0; j < m->outputCount; ++j)
        largest = std::max(largest, int(m->outputs[j].latency));
    // The old module's output is copied unmixed until the new module's added latency has passed;
    // for example, an input latency of 0 and a new output latency of 64 hold 64 samples.
    slot.holdSamples = std::max(0, largest - int(inputLatency()));
    slot.crossfadeLeft = n;
    // After hold plus n samples, for example (64 + 441) / 44100 seconds, the deferred update sets
    // crossfadeFinished, which update() reads.
    addDeferredUpdate(double(slot.holdSamples + n) / inputSampleRate(), &slot.crossfadeFinished);
    return true;
}

// --- block --------------------------------------------------------------------------------------

void CAudioProcessTerminalBase::runModules() noexcept {
    for (int i = 0; i < mRunList.count(); ++i)
        mRunList[i]->process();
}

bool CAudioProcessTerminalBase::pendingUpdateMayCrossfade() const noexcept {
    if (definition() != nullptr && definition()->isSmoothUpdate())
        return true;
    for (int i = 0; i < mBindings.count(); ++i)
        if (mBindings[i].changedGroups != 0 && mBindings[i].smoothUpdate)
            return true;
    return false;
}

void CAudioProcessTerminalBase::process() {
    // The inputs' evaluation or an update may change whether and how the modules pass their inputs on.
    const bool evaluates = formatChangeCounter() > 0;
    renderInputs();
    if (evaluates)
        refreshPassesOn();
    // passInputsOn releases the inputs itself.
    if (mPassesOn) {
        passInputsOn();
        return;
    }
    if (!mRunList.isEmpty()) {
        // Every module in the run list, fading-out ones included, gets this block's length before
        // it runs. Crossfades are mixed only after all modules have run, because they need the
        // outputs of both modules.
        for (int i = 0; i < mRunList.count(); ++i)
            mRunList[i]->blockLength = blockLength();
        runModules();
        for (int i = 0; i < mCrossfading.count(); ++i)
            mixCrossfade(*mCrossfading[i]);
        distributeModuleOutputs();
    }
    releaseInputs();
}

bool CAudioProcessTerminalBase::appendQuiet(CArray<CAudioProcessBase*>& processes) noexcept {
    // The process is quiet only while it passes its inputs on, and then only as far as
    // appendSettled says.
    return mPassesOn && appendSettled(processes);
}

void CAudioProcessTerminalBase::passInputsOn() noexcept {
    skippedModules();
    // Each module would pass its input on with one more use and distributeOutputs would hand it to
    // every link (one more use per further link): one use per link in all, none without links.
    const int links = outputCount();
    // With one link, blocks go to the connection that passOnTarget names, as in
    // distributeModuleOutputs.
    CAudioProcessConnection* only = links == 1 ? passOnTarget(outputLink(0)) : nullptr;
    for (int m = 0; m < mRunList.count(); ++m) {
        CAudioModule& module = *mRunList[m];
        module.blockLength = blockLength();
        for (int j = 0; j < module.outputCount && links > 0; ++j) {
            // Outputs without an input block are skipped; with three links, each block gets three
            // more uses, one stored in each connection.
            double* block = module.inputBlock(j);
            if (block == nullptr)
                continue;
            if (only != nullptr) {
                CAudioBlockPool::addUse(block);
                only->storeBlock(module.outputs[j].key, block);
                continue;
            }
            for (int k = 0; k < links; ++k) {
                CAudioBlockPool::addUse(block);
                outputLink(k).connection->storeBlock(module.outputs[j].key, block);
            }
        }
    }
    if (only != nullptr)
        only->blockLength = blockLength();
    else
        for (int k = 0; k < links; ++k)
            outputLink(k).connection->blockLength = blockLength();
    releaseInputs();
}

void CAudioProcessTerminalBase::mixCrossfade(CAudioModuleSlot& slot) noexcept {
    CAudioModule& fresh = *slot.current;
    CAudioModule& old = *slot.fadingOut;
    const int length = blockLength();
    // Only outputs present in both modules are mixed.
    const int channels = std::min(fresh.outputCount, slot.fadeCount);
    // Within each block, held samples come first, then mixed ones, then the new module alone. For
    // example, with a block of 256, a hold of 64 and crossfadeLeft 441: 64 samples are held and
    // 192 mixed; in the next block 249 are mixed and 7 come from the new module.
    const int hold = std::min(length, std::max(0, int(slot.holdSamples)));
    const int mix = std::min(length - hold, std::max(0, int(slot.crossfadeLeft)));
    for (int c = 0; c < channels; ++c) {
        const double* __restrict a = old.outputs[c].block;
        const double* __restrict b = fresh.outputs[c].block;
        // A fresh pool block holds the mix, sized for at least one sample even when the block is
        // empty.
        double* __restrict out = blockPool()->allocBlock(int(sizeof(double)) * (length > 0 ? length : 1));
        int k = 0;
        for (; k < hold; ++k)
            out[k] = a[k];
        CAudioModuleSlot::CFade f = slot.fades[c];
        for (const int end = hold + mix; k < end; ++k) {
            out[k] = (f.h + 0.5) * a[k] + (0.5 - f.h) * b[k];
            const double next = f.coefficient * f.h - f.previous;
            f.previous = f.h;
            f.h = next;
        }
        slot.fades[c] = f;
        for (; k < length; ++k)
            out[k] = b[k];
        // Both source blocks are released and the mix takes the new module's place, so the output
        // table hands the mix on.
        CAudioBlockPool::releaseBlock(fresh.outputs[c].block);
        CAudioBlockPool::releaseBlock(old.outputs[c].block);
        fresh.outputs[c].block = out;
    }
    // The fading-out module's further outputs (none when the layouts match) are dropped.
    for (int c = channels; c < old.outputCount; ++c)
        CAudioBlockPool::releaseBlock(old.outputs[c].block);
    // What is left of the hold and the mix carries over to the next block, and the fades keep
    // their oscillator state in slot.fades.
    slot.holdSamples -= hold;
    slot.crossfadeLeft -= mix;
}

void CAudioProcessTerminalBase::distributeModuleOutputs() noexcept {
    if (outputCount() == 1) {
        // One link: each block goes, with the use the module left on it, to the connection that
        // passOnTarget names (the link's own, or a later one that the following processes let it
        // reach).
        CAudioProcessConnection* target = passOnTarget(outputLink(0));
        for (int i = 0; i < mOutputTableCount; ++i) {
            // Each block is either stored in the target, keeping the module's use, or released
            // when there is no target; the record is cleared either way.
            double*& block = mOutputTable[i]->block;
            if (block == nullptr)
                continue;
            if (target != nullptr)
                target->storeBlock(mOutputTable[i]->key, block);
            else
                CAudioBlockPool::releaseBlock(block);
            block = nullptr;
        }
        if (target != nullptr)
            target->blockLength = blockLength();
        return;
    }
    // Only the table's records are copied (default-constructing the whole array every block
    // cost more than handing the blocks on).
    union Records {
        Records() {}
        CAudioChannelDesc at[kMaxOutputs];
    } outputs;
    for (int i = 0; i < mOutputTableCount; ++i)
        std::construct_at(&outputs.at[i], *mOutputTable[i]);
    distributeOutputs(outputs.at, mOutputTableCount, blockLength());
    // The module records' blocks are cleared after distributeOutputs, as in the single-link
    // branch, so the next block starts with none.
    for (int i = 0; i < mOutputTableCount; ++i)
        mOutputTable[i]->block = nullptr;
    // A module's outputs beyond the output table (none in a consistent layout) would leak.
}

void CAudioProcessTerminalBase::rebuildOutputTable() {
    // The table lists outputs in slot order, each module's in turn, up to kMaxOutputs in all;
    // outputs beyond that are not listed.
    mOutputTableCount = 0;
    for (int s = 0; s < mSlots.count(); ++s) {
        CAudioModule& m = *mSlots[s]->current;
        for (int j = 0; j < m.outputCount && mOutputTableCount < kMaxOutputs; ++j)
            mOutputTable[mOutputTableCount++] = &m.outputs[j];
    }
}

void CAudioProcessTerminalBase::updateOutputFormat() {
    rebuildOutputTable();
    // The format carries each output's key, group and latency, and uses the input sample rate.
    CAudioChannelDesc format[kMaxOutputs];
    for (int i = 0; i < mOutputTableCount; ++i) {
        format[i] = {};
        format[i].key = mOutputTable[i]->key;
        format[i].group = mOutputTable[i]->group;
        format[i].latency = mOutputTable[i]->latency;
    }
    setOutputFormat(format, mOutputTableCount, inputSampleRate());
}

void CAudioProcessTerminalBase::rebuildRunList() {
    mRunList.clear();
    for (int s = 0; s < mSlots.count(); ++s) {
        // A fading-out module runs right after its slot's current one; a slot that is not
        // crossfading contributes only its current module.
        mRunList.add(mSlots[s]->current);
        if (mSlots[s]->crossfading && mSlots[s]->fadingOut != nullptr)
            mRunList.add(mSlots[s]->fadingOut);
    }
}

void CAudioProcessTerminalBase::reset() {
    CAudioProcessBase::reset();
    // Pending crossfade ends are cancelled because endAllCrossfades below ends every crossfade
    // now.
    cancelDeferredUpdates();
    // Only current modules are reset; the fading-out ones are retired by endAllCrossfades.
    for (int s = 0; s < mSlots.count(); ++s)
        mSlots[s]->current->reset();
    endAllCrossfades();
    if (mRunListChanged) {
        mRunListChanged = false;
        rebuildRunList();
    }
    refreshPassesOn();
}

} // namespace tal
