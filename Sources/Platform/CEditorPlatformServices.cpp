/*
 * Keeps one process-wide CEditorPlatformServices in gServices, with gUsers counting acquire calls
 * not yet balanced by release. The first acquire builds the timers on the caller's run loop, opens
 * the X11 backend and attaches it to them, and only then makes both current; later acquires just
 * add a reference to their run loop. Release drops that reference, tears everything down for the
 * last user, and otherwise moves the timers off a loop that no remaining user brought.
 */
#include "Platform/CEditorPlatformServices.h"

#include "Platform/CRunLoopMainLoopTimers.h"
#include "Platform/CX11WindowBackend.h"

#include <algorithm>

namespace tal {

namespace {

CEditorPlatformServices* gServices = nullptr;   // main thread
int gUsers = 0;

} // namespace

// Both current pointers are cleared before their objects are destroyed, so nothing reaches a
// backend or timer set that is gone.
CEditorPlatformServices::~CEditorPlatformServices() {
    // The backend leaves the run loop before the loop's registrations go.
    if (CWindowBackend::current() == mBackend.get())
        CWindowBackend::setCurrent(nullptr);
    mBackend.reset();
    if (CMainLoopTimers::current() == mTimers.get())
        CMainLoopTimers::setCurrent(nullptr);
    mTimers.reset();
    for (Steinberg::Linux::IRunLoop* loop : mUserLoops)
        loop->release();
}

CEditorPlatformServices* CEditorPlatformServices::acquire(Steinberg::Linux::IRunLoop* runLoop, std::string& error) {
    if (runLoop == nullptr) {
        error = "The host offers no run loop.";
        return nullptr;
    }
    if (gServices) {
        ++gUsers;
        runLoop->addRef();
        gServices->mUserLoops.push_back(runLoop);
        return gServices;
    }
    // On any failure below, the unique_ptr deletes the half-built services, and nothing has yet
    // been made current or taken a run loop reference.
    std::unique_ptr<CEditorPlatformServices> services(new CEditorPlatformServices);
    services->mTimers = std::make_unique<CRunLoopMainLoopTimers>(runLoop);
    if (!services->mTimers->isValid()) {
        error = "The host's run loop refused the editor's event handler.";
        return nullptr;
    }
    services->mBackend = std::make_unique<CX11WindowBackend>();
    if (!services->mBackend->open("", error))
        return nullptr;
    if (!services->mBackend->attachRunLoop(*services->mTimers)) {
        error = "The host's run loop refused the X connection.";
        return nullptr;
    }
    CMainLoopTimers::setCurrent(services->mTimers.get());
    CWindowBackend::setCurrent(services->mBackend.get());
    runLoop->addRef();
    services->mUserLoops.push_back(runLoop);
    gServices = services.release();
    gUsers = 1;
    return gServices;
}

void CEditorPlatformServices::release(Steinberg::Linux::IRunLoop* runLoop) {
    if (gUsers == 0)
        return;
    std::vector<Steinberg::Linux::IRunLoop*>& loops = gServices->mUserLoops;
    const auto it = std::find(loops.begin(), loops.end(), runLoop);
    const bool known = it != loops.end();
    if (known)
        loops.erase(it);
    if (--gUsers == 0) {
        delete gServices;
        gServices = nullptr;
    } else if (known && gServices->timers().runLoop() == runLoop &&
               std::find(loops.begin(), loops.end(), runLoop) == loops.end()) {
        // Tries each remaining user's loop in order and stops at the first one that moveToRunLoop
        // accepts.
        for (Steinberg::Linux::IRunLoop* other : loops)
            if (gServices->timers().moveToRunLoop(other))
                break;
    }
    if (known)
        runLoop->release();   // once the services no longer use it
}

CEditorPlatformServices* CEditorPlatformServices::current() noexcept { return gServices; }

int CEditorPlatformServices::userCount() noexcept { return gUsers; }

} // namespace tal
