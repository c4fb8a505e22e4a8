/*
 * Implements the object tree's periodic timer. The "fps" and "interval" handlers both turn their
 * value into a period in seconds and pass it to changeInterval, which reinstalls the timer through
 * initTimer only when the period really changes. initTimer removes any earlier timer, installs a
 * repeating one on the current main-loop timer service, and records the service and id that
 * removeTimer later uses. Each tick dispatches the event "tick" through the object's event
 * registry. The destructor and releaseLinks remove the timer before the object goes.
 */
#include "Core/CTimerQueued.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CError.h"
#include "Core/CEventRegistry.h"
#include "Core/CObjectScheme.h"
#include "Core/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tal {

namespace {

// Scheme handlers receive a plain CObject, so each thunk casts it to the timer and forwards to the
// matching virtual handler.
CError* fpsThunk(CObject* object, CAttrValue* value) {
    return traceError(static_cast<CTimerQueued*>(object)->attrFps(value));
}
CError* intervalThunk(CObject* object, CAttrValue* value) {
    return traceError(static_cast<CTimerQueued*>(object)->attrInterval(value));
}
CError* highPrecisionThunk(CObject* object, CAttrValue* value) {
    return traceError(static_cast<CTimerQueued*>(object)->attrIsHighPrecision(value));
}

} // namespace

CObject* CTimerQueued::create() { return new CTimerQueued(); }

void CTimerQueued::initScheme(CObjectScheme* scheme) {
    // The base class's attributes are registered first, then the timer's three.
    CObject::initScheme(scheme);
    scheme->addAttrHandler(CString("fps")) = &fpsThunk;
    scheme->addAttrHandler(CString("interval")) = &intervalThunk;
    scheme->addAttrHandler(CString("is-high-precision")) = &highPrecisionThunk;
}

CTimerQueued::~CTimerQueued() { removeTimer(); }

void CTimerQueued::releaseLinks() {
    removeTimer();
    CObject::releaseLinks();
}

CError* CTimerQueued::attrFps(CAttrValue* value) {
    const double fps = value->asReal();
    // fps 60 gives about 0.0167 s and fps 5000 is capped to 1000, giving 0.001 s. A value of 0, a
    // negative value or NaN fails the test fps >= 0.001 (NaN compares false) and gives 1000 s.
    const double period = !(fps >= 0.001) ? 1000.0 : 1.0 / std::min(fps, 1000.0);
    if (CError* error = changeInterval(period))
        return traceError(error, getFullName());
    return nullptr;
}

CError* CTimerQueued::attrInterval(CAttrValue* value) {
    const double seconds = value->asReal();
    // NaN, 0 or a negative value gives 0.001 s, so after either attribute the period is above 0
    // and a timer is requested.
    if (CError* error = changeInterval(std::isnan(seconds) ? 0.001 : std::max(seconds, 0.001)))
        return traceError(error, getFullName());
    return nullptr;
}

CError* CTimerQueued::attrIsHighPrecision(CAttrValue*) { return nullptr; }

CError* CTimerQueued::changeInterval(double period) {
    const double old = mInterval;
    // A relative comparison: setting 0.5 over 0.5 keeps the installed timer and its phase, while 0
    // to 0.001 differs by far more than the epsilon and reinstalls.
    if (std::fabs(period - old) <= (std::fabs(old) + std::fabs(period)) * std::numeric_limits<double>::epsilon())
        return nullptr;
    mInterval = period;
    return initTimer();
}

CError* CTimerQueued::initTimer() {
    // Removing first means that a failed install leaves no timer behind.
    removeTimer();
    // A period of 0 or NaN installs nothing and is not an error.
    if (!(mInterval > 0.0))
        return nullptr;
    CMainLoopTimers* service = CMainLoopTimers::current();
    int status = CMainLoopTimers::kStatusNoService;
    CMainLoopTimers::TimerId id = 0;
    if (service != nullptr)
        status = service->installTimer(mInterval, mInterval, &CTimerQueued::onTimerTick, this, id);
    if (status != CMainLoopTimers::kStatusOk)
        return newError("@talstr_CTimerQueued_initTimer_createTimer Timer creation error %1.", getFullName(),
                        CString(status));
    // The fields are set only on success, so removeTimer calls only a service that accepted the
    // timer.
    mService = service;
    mTimerId = id;
    mInstalled = true;
    return nullptr;
}

void CTimerQueued::removeTimer() {
    if (!mInstalled)
        return;
    mService->removeTimer(mTimerId);
    mInstalled = false;
    mService = nullptr;
    mTimerId = 0;
}

void CTimerQueued::onTimerTick(CMainLoopTimers::TimerId, void* timer) {
    // Listeners on this thread run within the loop's call, not one more turn of the loop later
    // through the event bridge; listeners on other threads get the tick through their bridges.
    // A listener may release this timer (its update-timer group losing its last member): nothing
    // of it is read after the dispatch, which works on a copy of its name.
    auto* self = static_cast<CTimerQueued*>(timer);
    CEventRegistry* registry = self->eventRegistry();
    // With no event registry, the tick is dropped without notice.
    if (registry == nullptr)
        return;
    static const CString tick("tick");
    const CString name = self->getFullName();
    CAttrMap args;
    // The error is traced with the timer's name and reported here, because the service's callback
    // has nowhere to return it.
    if (CError* error = registry->dispatchEvent(name, tick, &args, false)) {
        error = traceError(error, name);
        reportError(&error);
    }
}

} // namespace tal
