#include "Audio/Processes/CAudioStackPreparer.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/Processes/CAudioProcessStack.h"
#include "Core/CMemPool.h"

#include <algorithm>

namespace tal {

CAudioStackPreparer::~CAudioStackPreparer() { detach(); }

void CAudioStackPreparer::detach() {
    for (int i = mListeners.count() - 1; i >= 0; --i)
        delete mListeners[i];
    mListeners.clear();
    if (mCollector != nullptr)
        mCollector->cancelDeferred(this);
    mCollector = nullptr;
}

// --- the plan ---

void CAudioStackPreparer::setInput(std::uint64_t groups, int channels) noexcept {
    mChannels = std::clamp(channels, 0, 16);
    mGroups = groups;
}

int CAudioStackPreparer::channelsOf(int group) const noexcept {
    int n = 0;
    for (int i = 0; i < mChannels; ++i)
        if (int((mGroups >> (4 * i)) & 0xF) == group)
            ++n;
    return n;
}

bool CAudioStackPreparer::isGroupPlanned(int group) const noexcept { return channelsOf(group) > 0; }

int CAudioStackPreparer::prepare() {
    int made = 0;
    // A copy made here may bring stacks of its own: they join the list and are served in turn.
    for (int i = 0; i < mStacks.count(); ++i) {
        const CEntry entry = mStacks[i];
        for (int g = 0; g < kMaxGroups; ++g) {
            if ((entry.group >= 0 && entry.group != g) || !isGroupPlanned(g))
                continue;
            made += entry.stack->prepareCopies(g, channelsOf(g));
        }
    }
    if (made > 0) {
        // What the copies' first blocks take from the size-class allocator waits on its free lists
        // and spares, not in this thread's cache.
        poolFlushThreadCache();
        poolPrepareSpares(true);
    }
    return made;
}

// --- stacks ---

void CAudioStackPreparer::addStack(CAudioProcessStack* stack) {
    for (int i = 0; i < mStacks.count(); ++i)
        if (mStacks[i].stack == stack)
            return;
    mStacks.add(CEntry{stack, mScopeGroup});
    if (CAudioParam* count = stack->countParam())
        listenTo(count);
}

void CAudioStackPreparer::removeStack(CAudioProcessStack* stack) noexcept {
    for (int i = 0; i < mStacks.count(); ++i) {
        if (mStacks[i].stack == stack) {
            mStacks.removeAt(i);
            return;
        }
    }
}

CAudioStackPreparer::CGroupScope::CGroupScope(CAudioStackPreparer* preparer, std::int32_t group) noexcept
    : mPreparer(preparer), mOuter(preparer != nullptr ? preparer->mScopeGroup : -1) {
    if (mPreparer != nullptr)
        mPreparer->mScopeGroup = group;
}

CAudioStackPreparer::CGroupScope::~CGroupScope() {
    if (mPreparer != nullptr)
        mPreparer->mScopeGroup = mOuter;
}

// --- count parameters ---

void CAudioStackPreparer::listenTo(CAudioParam* param) {
    for (int i = 0; i < mListeners.count(); ++i)
        if (mListeners[i]->param() == param)
            return;
    mListeners.add(new CCountListener(*this, param));
}

CAudioStackPreparer::CCountListener::CCountListener(CAudioStackPreparer& owner, CAudioParam* param)
    : mOwner(owner), mParam(param) {
    param->addListener(this);
}

CAudioStackPreparer::CCountListener::~CCountListener() { detach(); }

void CAudioStackPreparer::CCountListener::onParamChange(const CAudioParamUpdateInfo&) {
    // Under the parameter's lock: making processes takes other parameters' locks, so it runs
    // after the update.
    if (mOwner.mCollector != nullptr)
        mOwner.mCollector->deferNotify(&mOwner, 0, 0.0);
}

void CAudioStackPreparer::onDeferred(int, double) { prepare(); }

} // namespace tal
