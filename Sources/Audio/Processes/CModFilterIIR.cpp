#include "Audio/Processes/CModFilterIIR.h"

#include "Audio/CAudioChannelDesc.h"
#include "Audio/CAudioEnv.h"

#include <atomic>

namespace tal {

CModFilterIIR::CModFilterIIR() : mStamp(newStamp()) {}

std::uint64_t CModFilterIIR::newStamp() noexcept {
    // Shared by every band of every instance, so that a band made where another was destroyed
    // never shows that band's stamp.
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

CAudioModule* CModFilterIIR::createModule() {
    auto* module = new CModFilterIIRModule;
    module->setDesignMemo(&mDesignMemo);
    return module;
}

void CModFilterIIR::update() {
    mStamp = newStamp();
    // A design kept from an earlier update may come from values the channels no longer share.
    mDesignMemo.clear();
    CAudioProcessTerminal<CModFilterIIRModule>::update();
    mDesignMemo.clear();
}

void CModFilterIIR::reset() {
    mStamp = newStamp();
    CAudioProcessTerminal<CModFilterIIRModule>::reset();
}

void CModFilterIIR::process() {
    mWasHandedPast = mHandedPastAt >= 0.0 && mHandedPastAt == blockTime();
    if (mWasHandedPast) {
        mHandedPastAt = -1.0;
        return;
    }
    mRanInChain = false;
    CAudioProcessTerminal<CModFilterIIRModule>::process();
}

CModFilterIIR* CModFilterIIR::nextBand() noexcept {
    if (outputLinksVersion() != mNextBandVersion) {
        mNextBandVersion = outputLinksVersion();
        CAudioProcessBase* target = outputCount() == 1 ? outputLink(0).target : nullptr;
        mNextBand = dynamic_cast<CModFilterIIR*>(target);
    }
    return mNextBand;
}

bool CModFilterIIR::mayBePassed(const CAudioProcessConnection* input, double time) const noexcept {
    // Nothing would happen at its turn but the hand-on: no format change, no update, one input (the
    // connection the blocks reach) and one output link. A band already passed in this sub-block
    // ends the walk.
    return passesInputsOnPlainly() && formatChangeCounter() == 0 && !isUpdatePending() && mHandedPastAt != time &&
           connections().count() == 1 && connections()[0] == input && outputCount() == 1 &&
           outputLink(0).connection != nullptr;
}

CAudioProcessConnection* CModFilterIIR::passOnTarget(const COutputLink& link) noexcept {
    const double time = blockTime();
    CAudioProcessConnection* target = link.connection;
    CModFilterIIR* band = nextBand();
    if (mChainRan) {
        // The chain's bands have nothing to do at their turns: canFollow held for each this block.
        mChainRan = false;
        for (int i = 1; i < mChain.bands; ++i) {
            CModFilterIIR* b = mChain.band[i];
            b->mHandedPastAt = time;
            b->mRanInChain = true;
            b->mSkipChain = false;
        }
        const CModFilterIIR* last = mChain.band[mChain.bands - 1];
        target = last->outputLink(0).connection;
        band = mChain.after;
    }
    if (target == nullptr)
        return target;
    for (int hops = 0; band != nullptr && hops < kMaxChain && band->mayBePassed(target, time); ++hops) {
        // What the band's own turn would leave behind besides the blocks it hands on.
        band->mHandedPastAt = time;
        band->mSkipChain = false;
        band->mRanInChain = false;
        target = band->outputLink(0).connection;
        band = band->nextBand();
    }
    return target;
}

double CModFilterIIR::blockTime() const noexcept {
    const CAudioEnv* env = moduleEnv();
    return env != nullptr ? env->runningTime : 0.0;
}

bool CModFilterIIR::stereoPair(CModFilterIIRModule*& a, CModFilterIIRModule*& b) const noexcept {
    const CArray<CAudioModule*>& list = runList();
    if (list.count() != 2 || crossfadingCount() != 0)
        return false;
    a = static_cast<CModFilterIIRModule*>(list[0]);
    b = static_cast<CModFilterIIRModule*>(list[1]);
    if (a->outputCount != 1 || b->outputCount != 1)
        return false;
    return a->stateCount() == 0 && b->stateCount() == 0 ? true : a->canPairWith(*b);
}

bool CModFilterIIR::canFollow(const CModFilterIIRModule& a, const CModFilterIIRModule& b, bool runUpdates) noexcept {
    // Nothing may change this band between the first band's turn and its own: no format change,
    // no timed update, no delay line, its only input the previous band. A parameter update that
    // only redesigns (a morph, no crossfade with its timed end) runs now instead of at its turn:
    // the block loop applied this sub-block's values before the graph ran, and the band's own
    // turn then finds nothing pending.
    if (formatChangeCounter() > 0 || !delayList().isEmpty() || connections().count() != 1 || hasDeferredUpdates())
        return false;
    if (isUpdatePending()) {
        if (!runUpdates || pendingUpdateMayCrossfade())
            return false;
        runUpdate();
        if (isUpdatePending())
            return false;
    }
    CModFilterIIRModule* na = nullptr;
    CModFilterIIRModule* nb = nullptr;
    if (!stereoPair(na, nb))
        return false;
    // Channel for channel: each module takes the previous band's module output of its channel.
    const CAudioChannelDesc* ia = na->inputTable[0];
    const CAudioChannelDesc* ib = nb->inputTable[0];
    return ia->key == a.outputs[0].key && ia->group == a.outputs[0].group && ib->key == b.outputs[0].key &&
           ib->group == b.outputs[0].group && na->context == a.context && na->runsBiquads() && nb->runsBiquads();
}

bool CModFilterIIR::chainHolds() noexcept {
    if (!mChain.found || mChain.stamp[0] != mStamp)
        return false;
    if (mChain.bands == 0)
        return true;   // this band heads none, and nothing about it changed
    // Each following band: still fed by the one before, not updated or reset since, nothing
    // waiting (an update would run at the chain, which may change it), no format change.
    for (int i = 1; i < mChain.bands; ++i) {
        CModFilterIIR* band = mChain.band[i];
        if (mChain.band[i - 1]->nextBand() != band)
            return false;
        if (band->mStamp != mChain.stamp[i] || band->formatChangeCounter() > 0 || band->isUpdatePending() ||
            band->hasDeferredUpdates() || !band->delayList().isEmpty() || band->connections().count() != 1)
            return false;
    }
    CModFilterIIR* after = mChain.band[mChain.bands - 1]->nextBand();
    if (after != mChain.after)
        return false;
    if (after == nullptr || mChain.end != CChain::End::kCannotFollow)
        return true;
    // The band that could not follow still cannot (asked without running its waiting update: a
    // waiting update is a change, and finding the chain again runs it).
    if (after->mStamp != mChain.afterStamp || after->isUpdatePending())
        return false;
    const int last = mChain.bands - 1;
    return !after->canFollow(*mChain.a[last], *mChain.b[last], false);
}

void CModFilterIIR::findChain() noexcept {
    CChain& c = mChain;
    c.found = true;
    c.bands = 0;
    c.stages = 0;
    c.after = nullptr;
    c.end = CChain::End::kNoBand;
    // A band without stages (switched off) passes its input on and heads no chain: the next band
    // that filters does, and an equaliser with every band off searches nothing.
    if (!stereoPair(c.a[0], c.b[0]) || c.a[0]->stateCount() == 0 || !c.a[0]->runsBiquads() ||
        !c.b[0]->runsBiquads()) {
        c.stamp[0] = mStamp;
        return;
    }
    c.band[0] = this;
    c.bands = 1;
    while (true) {
        CModFilterIIR* next = c.band[c.bands - 1]->nextBand();   // one output link, to a band
        c.after = next;
        if (next == nullptr) {
            c.end = CChain::End::kNoBand;
            break;
        }
        bool seen = false;   // a band met twice would filter twice
        for (int i = 0; i < c.bands; ++i)
            seen = seen || c.band[i] == next;
        if (seen || c.bands == kMaxChain) {
            c.end = CChain::End::kLimit;
            break;
        }
        if (!next->canFollow(*c.a[c.bands - 1], *c.b[c.bands - 1], true)) {
            c.end = CChain::End::kCannotFollow;
            c.afterStamp = next->mStamp;
            break;
        }
        next->stereoPair(c.a[c.bands], c.b[c.bands]);
        c.band[c.bands++] = next;
    }
    // Stamps after the search: it may have run updates of the bands it reached.
    c.stamp[0] = mStamp;
    for (int i = 1; i < c.bands; ++i)
        c.stamp[i] = c.band[i]->mStamp;
    c.stages = CModFilterIIRModule::chainStates(c.a, c.b, c.bands, c.states0, c.states1, c.shapes);
}

bool CModFilterIIR::runChain() noexcept {
    if (!chainHolds())
        findChain();
    if (mChain.bands == 0)
        return false;
    if (mChain.stages < 2) {
        // Fewer than two stages among these bands: no later band of them can do better.
        for (int i = 1; i < mChain.bands; ++i)
            mChain.band[i]->mSkipChain = true;
        return false;
    }
    CModFilterIIRModule::runCascade(*mChain.a[0], *mChain.b[0], mChain.states0, mChain.states1, mChain.shapes,
                                    mChain.stages);
    // The following bands are handed past when the outputs are handed on (passOnTarget).
    mChainRan = mChain.bands > 1;
    return true;
}

bool CModFilterIIR::modulesPassInputs() const noexcept {
    const CArray<CAudioModule*>& list = runList();
    for (int i = 0; i < list.count(); ++i)
        if (static_cast<const CModFilterIIRModule*>(list[i])->stateCount() != 0)
            return false;
    return true;
}

void CModFilterIIR::skippedModules() noexcept {
    // What runModules leaves behind on a band that passes its inputs on.
    mSkipChain = false;
}

void CModFilterIIR::runModules() noexcept {
    const bool skipChain = mSkipChain;
    mSkipChain = false;
    mChainRan = false;
    const CArray<CAudioModule*>& list = runList();
    if (crossfadingCount() == 0) {
        // A band switched off (no module has a stage) passes its inputs on, as each module would.
        bool off = true;
        for (int i = 0; i < list.count() && off; ++i)
            off = static_cast<const CModFilterIIRModule*>(list[i])->stateCount() == 0;
        if (off) {
            for (int i = 0; i < list.count(); ++i)
                for (int c = 0; c < list[i]->outputCount; ++c)
                    list[i]->passInput(c);
            return;
        }
    }
    if (!skipChain && runChain())
        return;
    int i = 0;
    while (i < list.count()) {
        auto* a = static_cast<CModFilterIIRModule*>(list[i]);
        if (i + 1 < list.count()) {
            auto* b = static_cast<CModFilterIIRModule*>(list[i + 1]);
            if (a->canPairWith(*b)) {
                CModFilterIIRModule::processPair(*a, *b);
                i += 2;
                continue;
            }
        }
        a->process();
        ++i;
    }
}

} // namespace tal
