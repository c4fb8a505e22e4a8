/*
 * Runs the update timers of one period off a single system timer. `init` creates that timer as a
 * child, turning the integer "interval" from milliseconds into seconds, and routes its "tick" to
 * `onSystemTimerTick`. `addTimer` keeps the members sorted from the highest order down, so a pass
 * that pops from the end fires the lowest orders first. `removeTimer` also strips a leaving member
 * from the pass in progress, which `mFiring` exposes. `setSuspended` removes or reinstalls the
 * queued system timer without touching the members.
 */
#include "UI/CUpdateTimerGroup.h"

#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CTimerQueued.h"
#include "Core/Log.h"
#include "UI/CUpdateTimer.h"
#include "UI/SchemeThunks.h"

#include <memory>

namespace tal {

CObject* CUpdateTimerGroup::create() { return new CUpdateTimerGroup; }

void CUpdateTimerGroup::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    addPlainEventOf<CUpdateTimerGroup, &CUpdateTimerGroup::onSystemTimerTick>(scheme, "system-timer-tick");
}

CUpdateTimerGroup::~CUpdateTimerGroup() = default;

CError* CUpdateTimerGroup::init() {
    if (CError* error = CObject::init())
        return traceError(error, getFullName());
    const std::int32_t intervalMs = getIntAttr("interval");
    CAttrMap attrs;
    // Milliseconds to seconds: an "interval" of 20 becomes 0.02.
    attrs.findOrAdd("interval")->value.setReal(intervalMs * 0.001);
    CObject* timer = nullptr;
    if (CError* error = createChild(timer, getTextAttr("timer-tag"), CString("system-timer"), true, &attrs, nullptr))
        return traceError(error, getFullName());
    mSystemTimer = timer;
    listenObject(timer->getFullName(), CString("tick"), CString("system-timer-tick"));
    return nullptr;
}

void CUpdateTimerGroup::addTimer(CUpdateTimer* timer) {
    int at = 0;
    // Only strictly higher orders are skipped, so a newcomer lands in front of equal orders.
    // Orders [5,3] plus a new 3 give [5,3new,3old]; since passes pop from the end, the older 3
    // fires first.
    while (at < mMembers.count() && mMembers[at]->order() > timer->order())
        ++at;
    mMembers.insertAt(at, timer);
}

void CUpdateTimerGroup::removeTimer(CUpdateTimer* timer) {
    mMembers.remove(timer);
    if (mFiring != nullptr) {
        mFiring->remove(timer);
        if (mFiring->isEmpty())
            mFiring = nullptr;
    }
}

void CUpdateTimerGroup::setSuspended(bool isSuspended) {
    if (isSuspended == mIsSuspended)
        return;
    mIsSuspended = isSuspended;
    // Only a `CTimerQueued` system timer can be stopped or restarted; with any other the call just
    // records the flag.
    auto* timer = dynamic_cast<CTimerQueued*>(mSystemTimer);
    if (timer == nullptr)
        return;
    if (isSuspended)
        timer->removeTimer();
    else
        reportError(traceError(timer->initTimer(), getFullName()));
}

CError* CUpdateTimerGroup::onSystemTimerTick() {
    if (mMembers.isEmpty())
        return nullptr;
    // A member's tick may release this group (its last member leaving it). That empties the pass
    // first, so after a member has fired only the local pass is read until it is known non-empty.
    auto pass = std::make_unique<CArray<CUpdateTimer*>>(mMembers);
    // Publishing the pass lets `removeTimer`, called from inside a member's tick, drop leavers
    // from it so they do not fire later in this pass.
    mFiring = pass.get();
    while (!pass->isEmpty()) {
        CUpdateTimer* next = pass->last();
        pass->removeAt(pass->count() - 1);
        // Before the last member fires, `mFiring` is cleared. From then on `removeTimer` no longer
        // touches the pass, and nothing of the group is read after `fire`, because that tick may
        // release the group.
        if (pass->isEmpty())
            mFiring = nullptr;
        if (CError* error = next->fire()) {
            // An empty pass means the last member fired, so no member of this object may be read
            // any more.
            if (pass->isEmpty())
                return traceError(error);   // the group may be gone
            mFiring = nullptr;
            // The member's name is added to the trace only while it is still a member.
            if (mMembers.indexOf(next) >= 0)
                error = traceError(error, next->getFullName());
            return traceError(error, getFullName());
        }
    }
    return nullptr;
}

} // namespace tal
