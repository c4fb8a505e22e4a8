/*
 * Spawns a launcher program on the "url" attribute without waiting for it, and keeps the spawned
 * pids in one process-wide, mutex-guarded state. Each open first reaps launchers that have already
 * exited, then spawns the program and records the new pid. releaseLinks reaps again, and any
 * launcher still running stays listed for whichever opener calls next.
 */
#include "UI/Controls/CURLOpener.h"

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CObjectScheme.h"
#include "Core/Log.h"
#include "UI/SchemeThunks.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace tal {

namespace {

constexpr const char* kDefaultLauncher = "xdg-open";

// The launchers started and not yet collected, and the program to start; shared by every opener of
// the process (several editors may be open).
struct CLauncherState {
    std::mutex lock;
    std::vector<pid_t> pending;
    std::string program = kDefaultLauncher;
};

// A function-local static, built on first call (thread-safe since C++11) and shared by every
// opener.
CLauncherState& launcherState() {
    static CLauncherState state;
    return state;
}

// Collects the launchers that have exited, without waiting for the others.
void reapFinishedLaunchers() {
    CLauncherState& state = launcherState();
    std::lock_guard<std::mutex> guard(state.lock);
    for (std::size_t i = 0; i < state.pending.size();) {
        // WNOHANG makes waitpid return 0 at once for a launcher that is still running, and that
        // launcher is kept.
        const pid_t result = waitpid(state.pending[i], nullptr, WNOHANG);
        // Exited, or no longer our child (someone else collected it): forget it either way.
        if (result == state.pending[i] || (result < 0 && errno == ECHILD)) {
            state.pending.erase(state.pending.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

} // namespace

CObject* CURLOpener::create() { return new CURLOpener(); }

void CURLOpener::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    addPlainEventOf<CURLOpener, &CURLOpener::onOpenUrl>(scheme, "open-url");
}

CURLOpener::~CURLOpener() = default;

void CURLOpener::releaseLinks() {
    reapFinishedLaunchers();
    CObject::releaseLinks();
}

CString CURLOpener::launcherArgument(const CString& url) {
    CString out = url;
    static const CString blank(" ");
    static const CString escaped("%20");
    // The search resumes after the inserted "%20", so "a b" becomes "a%20b". The loop ends when
    // find returns a negative index.
    for (int at = out.find(blank); at >= 0; at = out.find(blank, at + escaped.length()))
        out.replace(at, 1, escaped);
    return out;
}

CError* CURLOpener::onOpenUrl() {
    reapFinishedLaunchers();
    CByteBuffer address;
    // The byte buffer must outlive the spawn, because argv points into it.
    address.initUTF8(launcherArgument(getTextAttr("url")));
    CLauncherState& state = launcherState();
    // The lock is held through the spawn, so reading the program and recording the pid form one
    // step that setLauncherForTest cannot split.
    std::lock_guard<std::mutex> guard(state.lock);
    // A copy, because argv takes non-const char pointers.
    std::string program = state.program;
    char* argv[] = {program.data(), reinterpret_cast<char*>(address.data()), nullptr};
    pid_t pid = 0;
    // posix_spawnp reports failure by its return value rather than errno, which is why
    // strerror(result) is used below.
    const int result = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (result != 0) {
        char line[512];
        std::snprintf(line, sizeof line, "Unable to start '%s': %s", program.c_str(), std::strerror(result));
        writeLog(line, true);
        // A failed spawn is only logged, and the event still succeeds.
        return nullptr;
    }
    state.pending.push_back(pid);
    return nullptr;
}

void CURLOpener::setLauncherForTest(const char* program) {
    CLauncherState& state = launcherState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.program = program != nullptr ? program : kDefaultLauncher;
}

void CURLOpener::waitForLaunchersForTest() {
    CLauncherState& state = launcherState();
    std::lock_guard<std::mutex> guard(state.lock);
    // Blocks on each launcher in turn, then forgets them all.
    for (const pid_t pid : state.pending) waitpid(pid, nullptr, 0);
    state.pending.clear();
}

std::int32_t CURLOpener::pendingLauncherCount() {
    CLauncherState& state = launcherState();
    std::lock_guard<std::mutex> guard(state.lock);
    return static_cast<std::int32_t>(state.pending.size());
}

} // namespace tal
