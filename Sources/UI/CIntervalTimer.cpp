/*
 * Fires a "tick" event from inside the render notifications of the window renderer of its nearest
 * view ancestor. It fires only once at least the stored interval has passed since the last tick.
 * Timing starts at construction.
 */
#include "UI/CIntervalTimer.h"

#include "Core/CError.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "Platform/CMainLoopTimers.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/SchemeThunks.h"

namespace tal {

CObject* CIntervalTimer::create() { return new CIntervalTimer; }

void CIntervalTimer::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    addAttrOf<CIntervalTimer, &CIntervalTimer::attrInterval>(scheme, "interval");
    addPlainEventOf<CIntervalTimer, &CIntervalTimer::onUpdateTimer>(scheme, "update-timer");
}

CIntervalTimer::CIntervalTimer() : mLastFire(CMainLoopTimers::clockNanos()) {}

CError* CIntervalTimer::initChilds() {
    if (CError* error = CObject::initChilds())
        return traceError(error, getFullName());
    CView* view = nullptr;
    // Walks up the parents to the nearest CView. If there is none, the timer stays silent and logs
    // nothing.
    for (CObject* o = parent(); o != nullptr && view == nullptr; o = o->parent())
        view = dynamic_cast<CView*>(o);
    if (view == nullptr)
        return nullptr;
    if (CWindowRenderer* renderer = view->getWindowRenderer()) {
        listenObject(renderer->getFullName(), CString("render"), CString("update-timer"));
        return nullptr;
    }
    CString line("No parent CView for the interval timer!");
    if (!getFullName().isEmpty()) {
        line.append(" // ");
        line.append(getFullName());
    }
    writeLog(line.narrowed().chars8(), true);
    return nullptr;
}

CError* CIntervalTimer::attrInterval() {
    mInterval = parseDouble(getTextAttr("interval"));
    return nullptr;
}

CError* CIntervalTimer::onUpdateTimer() {
    const std::uint64_t t = CMainLoopTimers::clockNanos();
    // The unsigned difference is read as signed, so a clock that stepped back gives a negative
    // time and no tick. For example, with an interval of 0.5 and 0.7 s elapsed, it fires.
    const double elapsed = double(std::int64_t(t - mLastFire)) * 1e-9;
    // The negated >= also returns early when the interval is NaN.
    if (!(elapsed >= mInterval))
        return nullptr;
    mLastFire = t;
    return traceError(fireEvent(CString("tick"), false), getFullName());
}

} // namespace tal
