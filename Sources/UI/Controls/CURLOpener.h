#pragma once
#include "Core/CObject.h"

#include <cstdint>

namespace tal {

class CObjectScheme;

// "ui:url-opener": opens its "url" attribute in the desktop's web browser when "open-url" runs.
// The browser launcher is started directly with the address as its only argument (no shell, so
// nothing in the address is interpreted); blanks become "%20". The launcher runs on its own: its
// exit is collected later without blocking, at the next open or when the opener goes away, and no
// SIGCHLD handler is installed (the host owns the process's signals).
// Owned by the object tree; UI thread.
class CURLOpener : public CObject {
public:
    static CObject* create();
    static void initScheme(CObjectScheme* scheme);
    ~CURLOpener() override;

    void releaseLinks() override;

    // The handler of "open-url": starts the launcher on the current "url"; always succeeds (a
    // launcher that cannot be started is logged).
    [[nodiscard]] virtual CError* onOpenUrl();

    // The address as handed to the launcher: every blank replaced by "%20".
    static CString launcherArgument(const CString& url);

    // The program started for an address, looked up along PATH unless it holds a '/'
    // ("xdg-open"); tests put a stub there. Null restores the default.
    static void setLauncherForTest(const char* program);
    // Waits for every launcher started so far to exit. Tests only.
    static void waitForLaunchersForTest();
    // Launchers started and not yet collected.
    static std::int32_t pendingLauncherCount();
};

} // namespace tal
