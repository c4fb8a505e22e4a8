#pragma once
#include "pluginterfaces/gui/iplugview.h"

#include <memory>
#include <string>
#include <vector>

namespace tal {

class CRunLoopMainLoopTimers;
class CX11WindowBackend;

// What the open editors of the process share on a Linux host: the main-loop timers on a host's run
// loop (the current CMainLoopTimers, which also carries the posted calls of the editors' event
// bridges) and the X11 window backend on its own connection, served from that run loop (the current
// CWindowBackend). The first attached editor makes them, the last one to go takes them down, which
// unregisters every handler and timer and closes the connection. Each editor brings the run loop of
// its own frame, which a host may tie to that editor: when the last editor of the loop in use goes
// while others stay, the services move to the loop of one that stays.
// Main thread only.
class CEditorPlatformServices {
public:
    CEditorPlatformServices(const CEditorPlatformServices&) = delete;
    CEditorPlatformServices& operator=(const CEditorPlatformServices&) = delete;
    ~CEditorPlatformServices();

    // One more user, with the run loop of its frame (not owned; referenced until the user's
    // release). The first call makes the services on that loop and $DISPLAY; later calls share them.
    // Null with a message in `error` when the run loop refuses the posted-call handler or no X
    // server answers.
    static CEditorPlatformServices* acquire(Steinberg::Linux::IRunLoop* runLoop, std::string& error);
    // One user less: give the loop it was acquired with. The last one destroys the services; when
    // the services run on that loop and no other user brought it, they move to another user's loop.
    static void release(Steinberg::Linux::IRunLoop* runLoop);
    // The services while any editor holds them, else null.
    static CEditorPlatformServices* current() noexcept;
    static int userCount() noexcept;

    CRunLoopMainLoopTimers& timers() noexcept { return *mTimers; }
    CX11WindowBackend& backend() noexcept { return *mBackend; }

private:
    CEditorPlatformServices() = default;

    std::unique_ptr<CRunLoopMainLoopTimers> mTimers;
    std::unique_ptr<CX11WindowBackend> mBackend;
    std::vector<Steinberg::Linux::IRunLoop*> mUserLoops;   // one per user, one reference each
};

} // namespace tal
