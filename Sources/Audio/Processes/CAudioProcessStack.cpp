#include "Audio/Processes/CAudioProcessStack.h"

#include "Audio/CAudioBlockPool.h"
#include "Audio/CAudioGraphContext.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessConnection.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessPort.h"
#include "Audio/Processes/CAudioModule.h"
#include "Core/Log.h"

#include <algorithm>
#include <cmath>

namespace tal {

struct CAudioProcessStack::CPortRecord : CPoolAllocated {
    std::int32_t number = 0;
    CAudioProcessPort* port = nullptr;
    bool seen = false;
    CArray<std::int32_t> channels;   // channel numbers of the group on that port, in order added
};

struct CAudioProcessStack::CSlotEntry : CPoolAllocated {
    CArray<CAudioProcessConnection*> connections;   // level 0: one per port record, null where unused
    CAudioProcessBase* copy = nullptr;              // owned
};

struct CAudioProcessStack::CLevel : CPoolAllocated {
    CArray<CSlotEntry*> slots;   // owned
};

struct CAudioProcessStack::CGroupRecord : CPoolAllocated {
    std::int32_t group = 0;
    CArray<CPortRecord*> ports;   // owned
    std::int32_t slotOfChannel[kMaxChannels] = {};
    std::int32_t channelUses = 0;
    std::int32_t usesPerChannel[kMaxChannels] = {};
    std::int32_t channelOfSlot[kMaxChannels] = {};
    std::int32_t slotCount = 0;
    CArray<CLevel*> levels;       // owned; level i holds copy i of every slot
    std::int32_t active = 0;      // levels in the wiring; the levels after them are kept aside
    bool present = true;          // the group is on the input; while it is not, its copies are kept aside
};

CAudioProcessStack::CAudioProcessStack() { setLeaf(false); }

CAudioProcessStack::~CAudioProcessStack() {
    for (int i = mGroups.count() - 1; i >= 0; --i)
        destroyGroup(mGroups[i]);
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
    mHasCount = !param.isEmpty();
    if (mHasCount)
        watchParam(CAudioProcessDefBaseInit::resolveParamName(param, namePrefix()), mCount, &mCountChanged, false,
                   false);
    mRunList.clear();
    mForwards.clear();
    return nullptr;
}

// --- copies ---------------------------------------------------------------------------------------

CAudioProcessBase* CAudioProcessStack::makeCopy(CGroupRecord& g, int level, CSlotEntry& entry) {
    CAudioProcessBase* copy = nullptr;
    if (definition() != nullptr && context() != nullptr) {
        if (CError* err = definition()->createProcess(&copy, namePrefix(), *context(), g.group, level, blockPool(),
                                                      true, false)) {
            reportError(&err);
            copy = nullptr;
        }
    }
    entry.copy = copy;
    return copy;
}

void CAudioProcessStack::connectLevel0(CGroupRecord& g, CSlotEntry& entry) {
    entry.connections.setCount(g.ports.count());
    for (int p = 0; p < g.ports.count(); ++p) {
        entry.connections[p] = nullptr;
        if (entry.copy != nullptr && !g.ports[p]->channels.isEmpty())
            entry.connections[p] = entry.copy->addInputConnection(g.ports[p]->number, 0);
    }
}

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
    for (int c = 0; c < kMaxChannels; ++c)
        if (g.usesPerChannel[c] > 0 && g.slotOfChannel[c] > slot)
            g.slotOfChannel[c]--;
    for (int s = slot; s + 1 < g.slotCount; ++s)
        g.channelOfSlot[s] = g.channelOfSlot[s + 1];
    g.slotCount--;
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
    const bool rehearsal = isRehearsal();
    if (!inputFormatChanged() && mCountChanged == 0 && rehearsal == mAtMost)
        return;
    if (rehearsal && !mAtMost) {
        // As many copies as the count parameter allows (bounded, should a description allow
        // thousands), each made and run once now.
        constexpr int kMostRehearsed = 256;
        mMostCopies = 1;
        CAudioParam* param = mHasCount && context() != nullptr && context()->collector != nullptr
                                 ? context()->collector->findParamRemapped(CAudioProcessDefBaseInit::resolveParamName(
                                       definition()->stackParam(), namePrefix()))
                                 : nullptr;
        if (param != nullptr) {
            CAudioParamLock lock(param);
            if (const CAudioParamInfo* info = param->getInfo()) {
                const double most = std::floor(info->getMaximum(0) + 0.5);
                mMostCopies = most >= kMostRehearsed ? kMostRehearsed : most > 1.0 ? int(most) : 1;
            }
        }
    }
    mAtMost = rehearsal;
    updateGroups();
    for (int i = 0; i < mGroups.count(); ++i) {
        CGroupRecord& g = *mGroups[i];
        updatePorts(g);
        const int wanted = !g.present ? 0 : mAtMost ? std::max(wantedCopies(g), mMostCopies) : wantedCopies(g);
        updateCopies(g, wanted);
    }
    rebuildRunList();
    rebuildForwards();
}

void CAudioProcessStack::updateGroups() {
    std::uint32_t present = 0;
    const CAudioProcessPort* port0 = getPort(0);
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
    if (!mHasCount || !CAudioModule::hasValues(mCount))
        return 1;
    const int group = mCount->isSingleGroup() ? 0 : g.group;
    const std::int64_t w = CAudioModule::toInteger(readParamValue(mCount, group, 0, 1.0));
    return w < 0 ? 0 : w > 4096 ? 4096 : int(w);
}

void CAudioProcessStack::linkLevel(CGroupRecord& g, int level) {
    CLevel* l = g.levels[level];
    for (int s = 0; s < g.slotCount; ++s) {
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
    if (have > 0)
        for (int s = 0; s < g.levels[have - 1]->slots.count(); ++s)
            if (CAudioProcessBase* c = g.levels[have - 1]->slots[s]->copy)
                removeOutputSource(c);
    if (wanted < have) {
        // The levels from `wanted` on leave the wiring and are kept aside.
        if (wanted > 0) {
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
        for (int l = have; l < wanted; ++l) {
            if (l < g.levels.count()) {
                linkLevel(g, l);
                continue;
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
        CAudioBlockPool::addUse(block);
        f.connection->storeBlock(f.key, block);
        f.connection->blockLength = n;
    }
    releaseInputs();
    for (int i = 0; i < mRunList.count(); ++i)
        mRunList[i]->process();
    if (mAtMost)
        requestUpdate();   // the next block goes back to the counts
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
    for (int i = 0; i < mGroups.count(); ++i)
        for (int l = 0; l < mGroups[i]->levels.count(); ++l)
            for (int s = 0; s < mGroups[i]->levels[l]->slots.count(); ++s)
                if (CAudioProcessBase* c = mGroups[i]->levels[l]->slots[s]->copy)
                    c->disconnectAll();
    CAudioProcessBase::disconnectAll();
}

bool CAudioProcessStack::appendQuiet(CArray<CAudioProcessBase*>& processes) noexcept {
    return appendQuietWith(processes, mRunList);
}

} // namespace tal
