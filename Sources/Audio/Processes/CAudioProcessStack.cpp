/*
 * Stacks copies of one process definition for each input group. Each group holds a grid of copies:
 * levels chained in series (level l feeds level l + 1), and within each level one slot per channel
 * for a channel stack, or a single slot otherwise. update reads the groups on port 0, brings the
 * port records and channel uses up to date and sets each group's active level count from the count
 * parameter. It then rebuilds the run list and the forwards that pass the stack's input blocks to
 * the level-0 connections. Copies made ahead on the main thread pass through a lock-free list into
 * mWaiting. No copy is created on the real-time thread, so a level that cannot be filled leaves
 * the stack short and asks for another update. Levels dropped and groups gone leave the wiring but
 * are kept for reuse.
 */
#include "Audio/Processes/CAudioProcessStack.h"

#include "Audio/CAudioBlockPool.h"
#include "Audio/CAudioGraphContext.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessConnection.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessPort.h"
#include "Audio/Processes/CAudioModule.h"
#include "Audio/Processes/CAudioStackPreparer.h"
#include "Core/CMemPool.h"
#include "Core/Log.h"

#include <algorithm>

namespace tal {

// One record per port key; seen marks, during updatePorts, the records whose port is still there.
struct CAudioProcessStack::CPortRecord : CPoolAllocated {
    std::int32_t number = 0;
    CAudioProcessPort* port = nullptr;
    bool seen = false;
    CArray<std::int32_t> channels;   // channel numbers of the group on that port, in order added
};

struct CAudioProcessStack::CSlotEntry : CPoolAllocated {
    // The connection at index p belongs to ports[p]; updatePorts keeps the two arrays the same
    // length and order.
    CArray<CAudioProcessConnection*> connections;   // level 0: one per port record, null where unused
    CAudioProcessBase* copy = nullptr;              // owned
};

struct CAudioProcessStack::CLevel : CPoolAllocated {
    CArray<CSlotEntry*> slots;   // owned
};

struct CAudioProcessStack::CGroupRecord : CPoolAllocated {
    std::int32_t group = 0;
    CArray<CPortRecord*> ports;   // owned
    // slotOfChannel and channelOfSlot map between channel numbers and slots. usesPerChannel counts
    // how many port records list a channel, so a channel on two ports keeps its slot until both
    // drop it.
    std::int32_t slotOfChannel[kMaxChannels] = {};
    std::int32_t channelUses = 0;
    std::int32_t usesPerChannel[kMaxChannels] = {};
    std::int32_t channelOfSlot[kMaxChannels] = {};
    std::int32_t slotCount = 0;
    CArray<CLevel*> levels;       // owned; level i holds copy i of every slot
    std::int32_t active = 0;      // levels in the wiring; the levels after them are kept aside
    bool present = true;          // the group is on the input; while it is not, its copies are kept aside
};

// A copy handed over by the main thread, waiting until its group's level is called for.
struct CAudioProcessStack::CWaiting : CPoolAllocated {
    CAudioProcessBase* copy = nullptr;   // owned
    std::int32_t group = 0;
    std::int32_t level = 0;
    CWaiting* next = nullptr;            // the hand-over list
};

CAudioProcessStack::CAudioProcessStack() { setLeaf(false); }

CAudioProcessStack::~CAudioProcessStack() {
    // The preparer forgets the stack before anything is freed, so it makes no more copies for it.
    if (context() != nullptr && context()->preparer != nullptr)
        context()->preparer->removeStack(this);
    for (int i = mGroups.count() - 1; i >= 0; --i)
        destroyGroup(mGroups[i]);
    // Copies handed over but never taken are moved into mWaiting here, so they are deleted with
    // the rest.
    takeHandedOver();
    for (int i = mWaiting.count() - 1; i >= 0; --i) {
        delete mWaiting[i]->copy;
        delete mWaiting[i];
    }
}

std::int32_t CAudioProcessStack::groupNumber(int index) const noexcept { return mGroups[index]->group; }
bool CAudioProcessStack::isGroupPresent(int index) const noexcept { return mGroups[index]->present; }
int CAudioProcessStack::levelCount(int group) const noexcept { return mGroups[group]->active; }
int CAudioProcessStack::madeLevelCount(int group) const noexcept { return mGroups[group]->levels.count(); }
int CAudioProcessStack::slotCount(int group) const noexcept { return mGroups[group]->slotCount; }
CAudioProcessBase* CAudioProcessStack::copy(int group, int level, int slot) const noexcept {
    return mGroups[group]->levels[level]->slots[slot]->copy;
}

CError* CAudioProcessStack::init() {
    const CString& param = definition() != nullptr ? definition()->stackParam() : CString::emptyString;
    // A count parameter exists only when the definition names one. Its parameter object is kept so
    // the main thread can read the value under the parameter's lock in plannedCopies.
    mHasCount = !param.isEmpty();
    if (mHasCount) {
        const CString name = CAudioProcessDefBaseInit::resolveParamName(param, namePrefix());
        watchParam(name, mCount, &mCountChanged, false, false);
        if (context() != nullptr && context()->collector != nullptr)
            mCountParam = context()->collector->findParamRemapped(name);
    }
    mRunList.clear();
    mForwards.clear();
    if (context() != nullptr && context()->preparer != nullptr)
        context()->preparer->addStack(this);
    return nullptr;
}

// --- copies ---------------------------------------------------------------------------------------

CAudioProcessBase* CAudioProcessStack::makeCopy(CGroupRecord& g, int level, CSlotEntry& entry) {
    // A handed-over copy is used first. A new copy is created only off the real-time thread;
    // otherwise the entry stays null until a later update.
    CAudioProcessBase* copy = takeWaiting(g.group, level);
    if (copy == nullptr && !poolRealtimeThread) {
        copy = createCopy(g.group, level);
        if (g.group >= 0 && g.group < kMaxGroups)
            mPlannedSlots[g.group] = std::max(mPlannedSlots[g.group], g.slotCount);
    }
    entry.copy = copy;
    return copy;
}

bool CAudioProcessStack::canMakeLevel(const CGroupRecord& g, int level) noexcept {
    // On the real-time thread a new level is made only when a waiting copy exists for every slot,
    // so a level is never half made.
    return !poolRealtimeThread || waitingCount(g.group, level) >= g.slotCount;
}

CAudioProcessBase* CAudioProcessStack::createCopy(std::int32_t group, int level) {
    if (definition() == nullptr || context() == nullptr)
        return nullptr;
    CAudioStackPreparer* preparer = context()->preparer;
    CAudioStackPreparer::CGroupScope scope(preparer, group);
    CAudioProcessBase* copy = nullptr;
    if (CError* err = definition()->createProcess(&copy, namePrefix(), *context(), group, level, blockPool(), true,
                                                  false)) {
        reportError(&err);
        return nullptr;
    }
    if (preparer != nullptr)
        copy->prepareAsCopy(preparer->inputChannels());
    // mPlannedLevels records how many levels have copies made, so prepareCopies does not make them
    // again.
    if (group >= 0 && group < kMaxGroups)
        mPlannedLevels[group] = std::max(mPlannedLevels[group], level + 1);
    return copy;
}

// --- copies made ahead ----------------------------------------------------------------------------

int CAudioProcessStack::plannedCopies(std::int32_t group) {
    // Without a count parameter every group runs one level. The value is rounded and clamped the
    // same way as in wantedCopies, so 2.5 plans 3 levels.
    if (!mHasCount)
        return 1;
    if (mCountParam == nullptr)
        return 0;   // nothing can be known ahead: the graph's thread makes what it calls for
    CAudioParamLock lock(mCountParam);
    const CAudioParamStorage& current = mCountParam->getCurrent();
    if (!CAudioModule::hasValues(&current))
        return 1;
    const std::int64_t w = CAudioModule::toInteger(readParamValue(&current, current.isSingleGroup() ? 0 : group, 0, 1.0));
    return w < 0 ? 0 : w > 4096 ? 4096 : int(w);
}

int CAudioProcessStack::prepareCopies(std::int32_t group, int channels) {
    if (group < 0 || group >= kMaxGroups)
        return 0;
    const bool channelStack = definition() != nullptr && definition()->isChannelStack();
    // Example: a channel stack with 1 planned slot and 2 made levels, now 2 channels and a count
    // of 3. Then slots = 2, levels = 3 and madeLevels = 2. Levels 0 and 1 get a copy for slot 1
    // only, level 2 gets copies for slots 0 and 1, and 4 copies are made in all.
    const int slots = std::max(mPlannedSlots[group], channelStack ? std::clamp(channels, 1, kMaxChannels) : 1);
    const int levels = std::max(mPlannedLevels[group], plannedCopies(group));
    const int madeLevels = mPlannedLevels[group];
    int made = 0;
    // New levels get a copy for every slot; the levels made before, for a channel stack's new
    // channels.
    for (int level = 0; level < levels; ++level) {
        for (int s = level < madeLevels ? mPlannedSlots[group] : 0; s < slots; ++s) {
            CAudioProcessBase* copy = createCopy(group, level);
            if (copy == nullptr)
                return made;   // logged; the group runs the levels it has
            handOver(copy, group, level);
            ++made;
        }
    }
    mPlannedSlots[group] = slots;
    return made;
}

// Pushes onto a lock-free stack. The release ordering makes the finished copy visible to the
// thread that takes the list with acquire, and a failed compare_exchange_weak reloads w->next
// before the next try.
void CAudioProcessStack::handOver(CAudioProcessBase* copy, std::int32_t group, int level) {
    CWaiting* w = new CWaiting;
    w->copy = copy;
    w->group = group;
    w->level = level;
    w->next = mHandedOver.load(std::memory_order_relaxed);
    while (!mHandedOver.compare_exchange_weak(w->next, w, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

void CAudioProcessStack::takeHandedOver() {
    // The relaxed test spares the exchange when nothing is waiting. The exchange then takes the
    // whole list at once, newest first.
    if (mHandedOver.load(std::memory_order_relaxed) == nullptr)
        return;
    for (CWaiting* w = mHandedOver.exchange(nullptr, std::memory_order_acquire); w != nullptr;) {
        CWaiting* next = w->next;
        mWaiting.add(w);
        w = next;
    }
}

// Only the list node is deleted here; ownership of the copy passes to the caller.
CAudioProcessBase* CAudioProcessStack::takeWaiting(std::int32_t group, int level) noexcept {
    takeHandedOver();
    for (int i = 0; i < mWaiting.count(); ++i) {
        CWaiting* w = mWaiting[i];
        if (w->group != group || w->level != level)
            continue;
        CAudioProcessBase* copy = w->copy;
        mWaiting.removeAt(i);
        delete w;
        return copy;
    }
    return nullptr;
}

int CAudioProcessStack::waitingCount(std::int32_t group, int level) noexcept {
    takeHandedOver();
    int n = 0;
    for (int i = 0; i < mWaiting.count(); ++i)
        if (mWaiting[i]->group == group && mWaiting[i]->level == level)
            ++n;
    return n;
}

// A port record with no channels of this group gets no connection, only a null placeholder.
void CAudioProcessStack::connectLevel0(CGroupRecord& g, CSlotEntry& entry) {
    entry.connections.setCount(g.ports.count());
    for (int p = 0; p < g.ports.count(); ++p) {
        entry.connections[p] = nullptr;
        if (entry.copy != nullptr && !g.ports[p]->channels.isEmpty())
            entry.connections[p] = entry.copy->addInputConnection(g.ports[p]->number, 0);
    }
}

// The last active level's copies are output sources and stop being so first. A kept copy loses
// only its outputs; otherwise it drops every link.
void CAudioProcessStack::detachEntry(CSlotEntry* entry, bool lastLevel, bool keep) {
    if (CAudioProcessBase* c = entry->copy) {
        if (lastLevel)
            removeOutputSource(c);
        if (keep)
            c->removeOutputs();   // what the copy wires inside stays for its return
        else
            c->disconnectAll();
    }
}

void CAudioProcessStack::freeEntry(CSlotEntry* entry) {
    delete entry->copy;
    delete entry;
}

void CAudioProcessStack::destroyGroup(CGroupRecord* g) {
    // Every copy leaves the wiring before any is deleted: links point from level to level.
    for (int l = g->levels.count() - 1; l >= 0; --l)
        for (int s = g->levels[l]->slots.count() - 1; s >= 0; --s)
            detachEntry(g->levels[l]->slots[s], l == g->active - 1, false);
    for (int l = g->levels.count() - 1; l >= 0; --l) {
        CLevel* level = g->levels[l];
        for (int s = level->slots.count() - 1; s >= 0; --s)
            freeEntry(level->slots[s]);
        delete level;
    }
    for (int p = g->ports.count() - 1; p >= 0; --p)
        delete g->ports[p];
    delete g;
}

void CAudioProcessStack::addSlot(CGroupRecord& g, int channel) {
    const int s = g.slotCount;
    if (s >= kMaxChannels)
        return;
    g.slotOfChannel[channel] = s;
    g.channelOfSlot[s] = channel;
    g.slotCount++;
    // A new slot gets an entry at every made level, kept ones included, so all levels stay the
    // same width. Only active levels are linked to the level below. Level-0 entries always get
    // their input connections.
    for (int l = 0; l < g.levels.count(); ++l) {
        CSlotEntry* entry = new CSlotEntry;
        g.levels[l]->slots.add(entry);
        CAudioProcessBase* c = makeCopy(g, l, *entry);
        if (l == 0) {
            connectLevel0(g, *entry);
        } else if (c != nullptr && l < g.active) {
            if (CAudioProcessBase* below = g.levels[l - 1]->slots[s]->copy)
                below->addOutput(c, 0, 0);
        }
        if (l == g.active - 1 && c != nullptr)
            addOutputSource(c);
    }
}

void CAudioProcessStack::removeSlot(CGroupRecord& g, int slot) {
    // Example: channels 0, 2 and 5 in slots 0, 1 and 2; removing slot 1 moves channel 5 to slot 1,
    // and channelOfSlot becomes [0, 5].
    for (int c = 0; c < kMaxChannels; ++c)
        if (g.usesPerChannel[c] > 0 && g.slotOfChannel[c] > slot)
            g.slotOfChannel[c]--;
    for (int s = slot; s + 1 < g.slotCount; ++s)
        g.channelOfSlot[s] = g.channelOfSlot[s + 1];
    g.slotCount--;
    // Every level detaches this slot before any entry is freed, since copies are linked across
    // levels.
    for (int l = g.levels.count() - 1; l >= 0; --l)
        if (slot < g.levels[l]->slots.count())
            detachEntry(g.levels[l]->slots[slot], l == g.active - 1, false);
    for (int l = g.levels.count() - 1; l >= 0; --l) {
        CLevel* level = g.levels[l];
        if (slot < level->slots.count()) {
            freeEntry(level->slots[slot]);
            level->slots.removeAt(slot);
        }
    }
}

void CAudioProcessStack::addChannel(CGroupRecord& g, int channel) {
    const bool newChannel = g.usesPerChannel[channel] == 0;
    g.channelUses++;
    g.usesPerChannel[channel]++;
    const bool channelStack = definition() != nullptr && definition()->isChannelStack();
    // A channel stack gives each new channel its own slot. Otherwise the first channel creates the
    // one slot and later channels map to slot 0.
    if (newChannel && (channelStack || g.slotCount == 0))
        addSlot(g, channel);
    else if (newChannel && !channelStack)
        g.slotOfChannel[channel] = 0;
}

void CAudioProcessStack::removeChannel(CGroupRecord& g, int channel) {
    g.channelUses--;
    g.usesPerChannel[channel]--;
    if (g.usesPerChannel[channel] > 0)
        return;
    if (definition() != nullptr && definition()->isChannelStack())
        removeSlot(g, g.slotOfChannel[channel]);
    // Otherwise the group's one slot stays while no channel uses it, its copies kept for a return.
}

// --- update ---------------------------------------------------------------------------------------

void CAudioProcessStack::update() {
    // Work is done only after an input format change, a count change, or while levels are still
    // missing.
    if (!inputFormatChanged() && mCountChanged == 0 && !mShort)
        return;
    mShort = false;
    updateGroups();
    for (int i = 0; i < mGroups.count(); ++i) {
        CGroupRecord& g = *mGroups[i];
        updatePorts(g);
        updateCopies(g, !g.present ? 0 : wantedCopies(g));
    }
    rebuildRunList();
    rebuildForwards();
}

void CAudioProcessStack::updateGroups() {
    std::uint32_t present = 0;
    const CAudioProcessPort* port0 = getPort(0);
    // Group numbers become bits taken modulo 32. Each bit that matches an existing record is
    // cleared, so the bits left over are new groups.
    for (int i = 0; i < port0->channelCount; ++i)
        present |= 1u << (std::uint32_t(port0->format[i].group) % 32u);
    // A group that leaves the input keeps its record and copies (out of the wiring) for its return.
    for (int i = 0; i < mGroups.count(); ++i) {
        const std::uint32_t bit = 1u << (std::uint32_t(mGroups[i]->group) % 32u);
        mGroups[i]->present = (present & bit) != 0;
        present &= ~bit;
    }
    for (int g = 0; g < 32; ++g) {
        if (!(present & (1u << g)))
            continue;
        CGroupRecord* record = new CGroupRecord;
        record->group = g;
        mGroups.add(record);
    }
}

void CAudioProcessStack::updatePorts(CGroupRecord& g) {
    for (int p = 0; p < g.ports.count(); ++p)
        g.ports[p]->seen = false;
    for (int i = 0; i < portCount(); ++i) {
        CAudioProcessPort* port = this->port(i);
        int index = 0;
        while (index < g.ports.count() && g.ports[index]->number != port->key)
            ++index;
        // A new port record appends a null connection to each level-0 entry, keeping the
        // connections in line with ports.
        if (index == g.ports.count()) {
            CPortRecord* record = new CPortRecord;
            record->number = port->key;
            g.ports.add(record);
            if (!g.levels.isEmpty())
                for (int s = 0; s < g.levels[0]->slots.count(); ++s)
                    g.levels[0]->slots[s]->connections.add(nullptr);
        }
        CPortRecord& record = *g.ports[index];
        record.seen = true;
        record.port = port;
        // wanted holds this group's channel numbers on the port. Channels already recorded keep
        // their place, dropped ones give up their use, and new ones are added in ascending channel
        // order.
        bool wanted[kMaxChannels] = {};
        for (int c = 0; c < port->channelCount; ++c) {
            const int n = port->format[c].key;
            if (port->format[c].group == g.group && n >= 0 && n < kMaxChannels)
                wanted[n] = true;
        }
        for (int k = 0; k < record.channels.count();) {
            const int n = record.channels[k];
            if (wanted[n]) {
                wanted[n] = false;   // stays; not added again
                ++k;
                continue;
            }
            record.channels.removeAt(k);
            removeChannel(g, n);
        }
        for (int n = 0; n < kMaxChannels; ++n) {
            if (!wanted[n])
                continue;
            record.channels.add(n);
            addChannel(g, n);
        }
        // A port that gains its first channel gets a connection on each level-0 copy, and one that
        // loses its last channel has its connection removed.
        if (!g.levels.isEmpty()) {
            for (int s = 0; s < g.levels[0]->slots.count(); ++s) {
                CSlotEntry& entry = *g.levels[0]->slots[s];
                CAudioProcessConnection*& conn = entry.connections[index];
                if (conn == nullptr && !record.channels.isEmpty() && entry.copy != nullptr) {
                    conn = entry.copy->addInputConnection(record.number, 0);
                } else if (conn != nullptr && record.channels.isEmpty()) {
                    entry.copy->removeInputConnection(record.number, conn);
                    conn = nullptr;
                }
            }
        }
    }
    for (int p = 0; p < g.ports.count();) {
        CPortRecord* record = g.ports[p];
        if (record->seen) {
            ++p;
            continue;
        }
        // A port that is gone releases its channels, and its connection column is removed at the
        // same index p, keeping the arrays aligned.
        for (int k = record->channels.count() - 1; k >= 0; --k)
            removeChannel(g, record->channels[k]);
        if (!g.levels.isEmpty()) {
            for (int s = 0; s < g.levels[0]->slots.count(); ++s) {
                CSlotEntry& entry = *g.levels[0]->slots[s];
                if (entry.connections[p] != nullptr)
                    entry.copy->removeInputConnection(record->number, entry.connections[p]);
                entry.connections.removeAt(p);
            }
        }
        delete record;
        g.ports.removeAt(p);
    }
}

int CAudioProcessStack::wantedCopies(const CGroupRecord& g) const noexcept {
    // Without values the group runs one level. Otherwise the value is rounded and clamped to 0 ..
    // 4096, so 3.4 gives 3 and -1 gives 0.
    if (!mHasCount || !CAudioModule::hasValues(mCount))
        return 1;
    const int group = mCount->isSingleGroup() ? 0 : g.group;
    const std::int64_t w = CAudioModule::toInteger(readParamValue(mCount, group, 0, 1.0));
    return w < 0 ? 0 : w > 4096 ? 4096 : int(w);
}

void CAudioProcessStack::linkLevel(CGroupRecord& g, int level) {
    CLevel* l = g.levels[level];
    for (int s = 0; s < g.slotCount; ++s) {
        // A missing entry is made, and it may stay null on the real-time thread. Each copy
        // restarts, and levels above 0 are linked again to the copy in the same slot below.
        if (s == l->slots.count()) {
            l->slots.add(new CSlotEntry);
            makeCopy(g, level, *l->slots[s]);
            if (level == 0)
                connectLevel0(g, *l->slots[s]);
        }
        CAudioProcessBase* c = l->slots[s]->copy;
        if (c == nullptr)
            continue;
        c->restart();   // a kept copy comes back as a new one would start
        if (level == 0)
            continue;   // the first level keeps its input connections while aside
        if (CAudioProcessBase* below = g.levels[level - 1]->slots[s]->copy)
            below->addOutput(c, 0, 0);
    }
}

void CAudioProcessStack::updateCopies(CGroupRecord& g, int wanted) {
    const int have = g.active;
    if (wanted == have)
        return;
    // The current top level's copies stop being output sources before any level changes; after the
    // change the new top level becomes the output.
    if (have > 0)
        for (int s = 0; s < g.levels[have - 1]->slots.count(); ++s)
            if (CAudioProcessBase* c = g.levels[have - 1]->slots[s]->copy)
                removeOutputSource(c);
    if (wanted < have) {
        // The levels from `wanted` on leave the wiring and are kept aside.
        if (wanted > 0) {
            // Only the link between level wanted - 1 and level wanted is cut; the links among the
            // levels kept aside stay.
            for (int s = 0; s < g.levels[wanted]->slots.count(); ++s) {
                CAudioProcessBase* below = g.levels[wanted - 1]->slots[s]->copy;
                CAudioProcessBase* above = g.levels[wanted]->slots[s]->copy;
                if (below != nullptr && above != nullptr)
                    below->removeOutput(above, 0, 0);
            }
        }
        for (int l = have - 1; l >= wanted; --l)
            for (int s = g.levels[l]->slots.count() - 1; s >= 0; --s)
                detachEntry(g.levels[l]->slots[s], false, true);
    } else {
        // Levels already made come back first; new levels are made only where canMakeLevel allows.
        for (int l = have; l < wanted; ++l) {
            if (l < g.levels.count()) {
                linkLevel(g, l);
                continue;
            }
            if (!canMakeLevel(g, l)) {
                // The copies are not made yet: the levels below run until they are handed over.
                mShort = true;
                wanted = l;
                break;
            }
            CLevel* level = new CLevel;
            g.levels.add(level);
            for (int s = 0; s < g.slotCount; ++s) {
                CSlotEntry* entry = new CSlotEntry;
                level->slots.add(entry);
                CAudioProcessBase* c = makeCopy(g, l, *entry);
                if (l == 0) {
                    connectLevel0(g, *entry);
                } else if (c != nullptr) {
                    if (CAudioProcessBase* below = g.levels[l - 1]->slots[s]->copy)
                        below->addOutput(c, 0, 0);
                }
            }
        }
    }
    g.active = wanted;
    if (wanted > 0)
        for (int s = 0; s < g.levels[wanted - 1]->slots.count(); ++s)
            if (CAudioProcessBase* c = g.levels[wanted - 1]->slots[s]->copy)
                addOutputSource(c);
}

void CAudioProcessStack::rebuildRunList() {
    // Copies are listed group by group and level by level, so each level runs after the level it
    // reads from.
    mRunList.clear();
    for (int i = 0; i < mGroups.count(); ++i)
        for (int l = 0; l < mGroups[i]->active; ++l)
            for (int s = 0; s < mGroups[i]->levels[l]->slots.count(); ++s)
                if (CAudioProcessBase* c = mGroups[i]->levels[l]->slots[s]->copy)
                    mRunList.add(c);
}

void CAudioProcessStack::rebuildForwards() {
    mForwards.clear();
    const bool channelStack = definition() != nullptr && definition()->isChannelStack();
    for (int i = 0; i < mGroups.count(); ++i) {
        CGroupRecord& g = *mGroups[i];
        if (g.active == 0)
            continue;
        for (int p = 0; p < g.ports.count(); ++p) {
            const CPortRecord& record = *g.ports[p];
            if (record.channels.isEmpty() || record.port == nullptr)
                continue;
            // The format entries follow the record's channel order. entries points into the port's
            // channel table, so process reads whatever block the channel holds at that time.
            CAudioChannelDesc format[kMaxChannels];
            CAudioChannelDesc** entries[kMaxChannels] = {};
            int count = 0;
            for (int k = 0; k < record.channels.count(); ++k) {
                const int n = record.channels[k];
                for (int j = 0; j < record.port->channelCount; ++j) {
                    if (record.port->format[j].key != n || record.port->format[j].group != g.group)
                        continue;
                    format[count] = {};
                    format[count].key = n;
                    format[count].group = g.group;
                    format[count].latency = inputLatency();
                    entries[count] = &record.port->channelTable[j];
                    ++count;
                    break;
                }
            }
            // Without a channel stack, all of the port's channels go through slot 0's one
            // connection. A channel stack sends each channel through the connection of its own
            // slot, with a one-channel format.
            if (!channelStack) {
                if (g.slotCount == 0)
                    continue;
                CAudioProcessConnection* conn = g.levels[0]->slots[0]->connections[p];
                if (conn == nullptr)
                    continue;
                setConnectionFormat(conn, format, count, inputSampleRate());
                for (int k = 0; k < count; ++k)
                    mForwards.add({conn, entries[k], format[k].key});
            } else {
                for (int k = 0; k < count; ++k) {
                    const int slot = g.slotOfChannel[format[k].key];
                    if (slot >= g.levels[0]->slots.count())
                        continue;
                    CAudioProcessConnection* conn = g.levels[0]->slots[slot]->connections[p];
                    if (conn == nullptr)
                        continue;
                    setConnectionFormat(conn, &format[k], 1, inputSampleRate());
                    mForwards.add({conn, entries[k], format[k].key});
                }
            }
        }
    }
}

// --- block ----------------------------------------------------------------------------------------

void CAudioProcessStack::process() {
    renderInputs();
    const int n = blockLength();
    for (int i = 0; i < mForwards.count(); ++i) {
        const CForward& f = mForwards[i];
        double* block = (*f.entry)->block;
        if (block == nullptr)
            continue;
        // Each connection gets its own use of the block; releaseInputs then drops the stack's
        // uses, and the blocks stay alive for the copies.
        CAudioBlockPool::addUse(block);
        f.connection->storeBlock(f.key, block);
        f.connection->blockLength = n;
    }
    releaseInputs();
    for (int i = 0; i < mRunList.count(); ++i)
        mRunList[i]->process();
    // While levels are missing, every block asks for an update, so handed-over copies are picked
    // up as soon as they arrive.
    if (mShort)
        requestUpdate();   // the next block looks for the copies again
}

void CAudioProcessStack::reset() {
    CAudioProcessBase::reset();
    for (int i = 0; i < mRunList.count(); ++i)
        mRunList[i]->reset();
}

void CAudioProcessStack::restart() {
    CAudioProcessBase::restart();
    for (int i = 0; i < mRunList.count(); ++i)
        mRunList[i]->restart();
}

void CAudioProcessStack::disconnectAll() {
    // Kept levels and absent groups are disconnected too, not only the copies in the run list.
    for (int i = 0; i < mGroups.count(); ++i)
        for (int l = 0; l < mGroups[i]->levels.count(); ++l)
            for (int s = 0; s < mGroups[i]->levels[l]->slots.count(); ++s)
                if (CAudioProcessBase* c = mGroups[i]->levels[l]->slots[s]->copy)
                    c->disconnectAll();
    CAudioProcessBase::disconnectAll();
}

bool CAudioProcessStack::appendQuiet(CArray<CAudioProcessBase*>& processes) noexcept {
    // Only the copies in the run list, the active ones, are passed on.
    return appendQuietWith(processes, mRunList);
}

} // namespace tal
