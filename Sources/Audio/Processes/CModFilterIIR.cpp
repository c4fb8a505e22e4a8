#include "Audio/Processes/CModFilterIIR.h"

#include "Audio/CAudioChannelDesc.h"
#include "Audio/CAudioEnv.h"

namespace tal {

CAudioModule* CModFilterIIR::createModule() {
    auto* module = new CModFilterIIRModule;
    module->setDesignMemo(&mDesignMemo);
    return module;
}

void CModFilterIIR::update() {
    // A design kept from an earlier update may come from values the channels no longer share.
    mDesignMemo.clear();
    CAudioProcessTerminal<CModFilterIIRModule>::update();
    mDesignMemo.clear();
}

void CModFilterIIR::process() {
    mWasHandedPast = mHandedPastAt >= 0.0 && mHandedPastAt == blockTime();
    if (mWasHandedPast) {
        mHandedPastAt = -1.0;
        return;
    }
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
    // Nothing would happen at its turn but the hand-on: no format change, no update, no chain mark,
    // one input (the connection the blocks reach) and one output link. A band already passed in
    // this sub-block ends the walk.
    return passesInputsOnPlainly() && formatChangeCounter() == 0 && !isUpdatePending() && !mPreAppliedSet &&
           mHandedPastAt != time && connections().count() == 1 && connections()[0] == input && outputCount() == 1 &&
           outputLink(0).connection != nullptr;
}

CAudioProcessConnection* CModFilterIIR::passOnTarget(const COutputLink& link) noexcept {
    CAudioProcessConnection* target = link.connection;
    if (target == nullptr)
        return target;
    const double time = blockTime();
    CModFilterIIR* band = nextBand();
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

bool CModFilterIIR::canFollow(const CModFilterIIRModule& a, const CModFilterIIRModule& b) noexcept {
    // Nothing may change this band between the first band's turn and its own: no format change,
    // no timed update, no delay line, its only input the previous band. A parameter update that
    // only redesigns (a morph, no crossfade with its timed end) runs now instead of at its turn:
    // the block loop applied this sub-block's values before the graph ran, and the band's own
    // turn then finds nothing pending.
    if (formatChangeCounter() > 0 || !delayList().isEmpty() || connections().count() != 1 || hasDeferredUpdates())
        return false;
    if (isUpdatePending()) {
        if (pendingUpdateMayCrossfade())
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

bool CModFilterIIR::runChain() noexcept {
    CModFilterIIRModule* a[kMaxChain];
    CModFilterIIRModule* b[kMaxChain];
    CModFilterIIR* bands[kMaxChain];
    // A band without stages (switched off) passes its input on and heads no chain: the next band
    // that filters does, and an equaliser with every band off searches nothing.
    if (!stereoPair(a[0], b[0]) || a[0]->stateCount() == 0 || !a[0]->runsBiquads() || !b[0]->runsBiquads())
        return false;
    bands[0] = this;
    int count = 1;
    while (count < kMaxChain) {
        CModFilterIIR* next = bands[count - 1]->nextBand();   // one output link, to a band
        if (next == nullptr || !next->canFollow(*a[count - 1], *b[count - 1]))
            break;
        bool seen = false;   // a band met twice would filter twice
        for (int i = 0; i < count; ++i)
            seen = seen || bands[i] == next;
        if (seen)
            break;
        next->stereoPair(a[count], b[count]);
        bands[count++] = next;
    }
    if (!CModFilterIIRModule::runChainPair(a, b, count)) {
        // Fewer than two stages among these bands: no later band of them can do better.
        for (int i = 1; i < count; ++i)
            bands[i]->mSkipChain = true;
        return false;
    }
    const double time = blockTime();
    for (int i = 1; i < count; ++i) {
        bands[i]->mPreAppliedSet = true;
        bands[i]->mPreAppliedTime = time;
        bands[i]->mPreApplied[0] = a[0]->outputs[0].block;
        bands[i]->mPreApplied[1] = b[0]->outputs[0].block;
    }
    return true;
}

bool CModFilterIIR::reachedPreApplied() noexcept {
    mRanInChain = false;
    if (!mPreAppliedSet)
        return false;
    // The blocks of this very sub-block (a mark left over from an earlier one is stale).
    const bool mine = mPreAppliedTime == blockTime();
    mPreAppliedSet = false;
    const CArray<CAudioModule*>& list = runList();
    mRanInChain = mine && list.count() == 2 && list[0]->inputBlock(0) == mPreApplied[0] &&
                  list[1]->inputBlock(0) == mPreApplied[1];
    return mRanInChain;
}

bool CModFilterIIR::takePreApplied() noexcept {
    if (!reachedPreApplied())
        return false;
    const CArray<CAudioModule*>& list = runList();
    list[0]->passInput(0);
    list[1]->passInput(0);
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
    // What runModules leaves behind on a band that passes its inputs on (a chain may have run
    // through it: the blocks it hands on are then the chain's).
    mSkipChain = false;
    reachedPreApplied();
}

void CModFilterIIR::runModules() noexcept {
    const bool skipChain = mSkipChain;
    mSkipChain = false;
    if (takePreApplied())
        return;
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
