/*
 * Connects to one X server and turns its events into CX11Event values for the editor's windows.
 * open installs a shared error handler while any display is open, checks whether shared memory is
 * usable and opens the locale's input method. addListener registers a window and gives it an input
 * context, and dispatch then drains Xlib's queue through route. route hands each event first to
 * the input method, then to the clipboard, then to the window's translator and listener; events of
 * windows that have no route go to the ancestor watches. close undoes open's steps and must run
 * before the object goes away, which the destructor ensures.
 */
#include "Platform/CX11Display.h"

#include "Platform/CNativeEvent.h"

#include "Platform/CX11Clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace tal {

namespace {

// Xlib keeps process-wide state (its error handler, thread locks, locale and resource databases)
// that other users in the host's process share, and the X libraries do not unload cleanly: once
// they came in with the plug-in they stay when a host unloads it, as they do in a process that
// opened a display. (A scanning host that loads and unloads the plug-in many times would otherwise
// load and drop them each time.)
const bool gX11LibrariesPinned = [] {
    // RTLD_NOLOAD returns a handle only for a library that is already loaded, and RTLD_NODELETE
    // keeps it loaded for the life of the process. The dlclose only drops the reference this
    // dlopen took. The result is true only when all five libraries were found.
    bool pinned = true;
    for (const char* name : {"libX11.so.6", "libXext.so.6", "libXrandr.so.2", "libXrender.so.1", "libxcb.so.1"}) {
        void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        pinned = pinned && handle != nullptr;
        if (handle)
            dlclose(handle);
    }
    return pinned;
}();

// The open connections and the error handler that was installed before ours (main thread).
std::vector<CX11Display*> gOpenDisplays;
// Only set while at least one display is registered; onXError forwards to it.
XErrorHandler gPreviousErrorHandler = nullptr;

// Returning 0 lets Xlib carry on after an error of one of our connections, instead of reaching a
// default handler that ends the process. With no earlier handler, errors of other connections are
// ignored.
int onXError(Display* display, XErrorEvent* error) {
    for (CX11Display* d : gOpenDisplays)
        if (d->xdisplay() == display) {
            d->recordError(error->error_code);
            return 0;
        }
    return gPreviousErrorHandler ? gPreviousErrorHandler(display, error) : 0;
}

// The handler is installed only for the first display. A second install would save onXError itself
// as the previous handler, and forwarding would then call itself.
void registerDisplay(CX11Display* display) {
    if (gOpenDisplays.empty())
        gPreviousErrorHandler = XSetErrorHandler(&onXError);
    gOpenDisplays.push_back(display);
}

void unregisterDisplay(CX11Display* display) {
    gOpenDisplays.erase(std::remove(gOpenDisplays.begin(), gOpenDisplays.end(), display), gOpenDisplays.end());
    if (gOpenDisplays.empty()) {
        // Someone may have installed a handler after ours: theirs stays.
        const XErrorHandler current = XSetErrorHandler(gPreviousErrorHandler);
        if (current != &onXError)
            XSetErrorHandler(current);
        gPreviousErrorHandler = nullptr;
    }
}

} // namespace

CX11Display::~CX11Display() { close(); }

bool CX11Display::open(const std::string& name, std::string& error) {
    // Reopening releases any earlier connection and its registration first.
    close();
    // getenv may return null, so both null and an empty string fail below.
    const char* wanted = name.empty() ? std::getenv("DISPLAY") : name.c_str();
    if (wanted == nullptr || *wanted == '\0') {
        error = "No X display: DISPLAY is not set.";
        return false;
    }
    mDisplay = XOpenDisplay(wanted);
    if (mDisplay == nullptr) {
        error = std::string("Cannot open the X display \"") + wanted + "\".";
        return false;
    }
    // Registered only after a successful connect, so the handler can match errors of this
    // connection by its Display pointer.
    registerDisplay(this);
    mErrorCount = 0;
    mLastErrorCode = 0;
    // Shared memory works only when client and server share the machine.
    const char* shown = DisplayString(mDisplay);
    // For example ":0" or "unix:0" counts as local, while "host:0" does not, so it never uses
    // shared memory.
    const bool local = shown != nullptr && (shown[0] == ':' || std::strncmp(shown, "unix:", 5) == 0);
    mHasShm = local && XShmQueryExtension(mDisplay) == True;
    // The input method named by XMODIFIERS (else Xlib's own compose tables) for the locale.
    if (XSupportsLocale() && XSetLocaleModifiers("") != nullptr)
        mInputMethod = XOpenIM(mDisplay, nullptr, nullptr, nullptr);
    return true;
}

void CX11Display::close() {
    if (mDisplay == nullptr)
        return;
    // Input contexts belong to the input method, so they are destroyed before XCloseIM.
    for (auto& [window, route] : mRoutes)
        releaseInputContext(route.translator);
    mRoutes.clear();
    mWatches.clear();
    mAtoms.clear();
    if (mInputMethod != nullptr)
        XCloseIM(mInputMethod);
    mInputMethod = nullptr;
    XCloseDisplay(mDisplay);
    // Unregistered only after XCloseDisplay, so an error reported while the connection closes
    // still finds this display.
    unregisterDisplay(this);
    mDisplay = nullptr;
    mHasShm = false;
}

int CX11Display::fd() const noexcept { return mDisplay ? ConnectionNumber(mDisplay) : -1; }

std::uint64_t CX11Display::rootWindow() const noexcept { return mDisplay ? DefaultRootWindow(mDisplay) : 0; }

// Cached by name. Interning with only_if_exists False creates the atom on the server if it is
// missing.
unsigned long CX11Display::atom(const char* name) {
    const auto it = mAtoms.find(name);
    if (it != mAtoms.end())
        return it->second;
    const Atom a = XInternAtom(mDisplay, name, False);
    mAtoms.emplace(name, a);
    return a;
}

std::vector<CX11Display::ScreenArea> CX11Display::screens() const {
    std::vector<ScreenArea> out;
    if (!mDisplay)
        return out;
    int eventBase = 0, errorBase = 0;
    if (XRRQueryExtension(mDisplay, &eventBase, &errorBase)) {
        int count = 0;
        // Only active monitors are listed. When XRandR is absent or reports none, the default
        // screen's full size is used instead.
        if (XRRMonitorInfo* monitors = XRRGetMonitors(mDisplay, DefaultRootWindow(mDisplay), True, &count)) {
            for (int i = 0; i < count; ++i)
                out.push_back(ScreenArea{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
            XRRFreeMonitors(monitors);
        }
    }
    if (out.empty()) {
        const int screen = DefaultScreen(mDisplay);
        out.push_back(ScreenArea{0, 0, DisplayWidth(mDisplay, screen), DisplayHeight(mDisplay, screen)});
    }
    return out;
}

namespace {

// Reads a CARDINAL array property of the root window; empty when missing.
std::vector<long> readCardinals(Display* display, Window window, Atom property) {
    std::vector<long> values;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for up to 1024 values of type CARDINAL. For any other type, Xlib returns the actual
    // type with no values, which the type check below rejects.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        if (type == XA_CARDINAL && format == 32) {
            const long* longs = reinterpret_cast<const long*>(data);   // format 32 arrives as longs
            values.assign(longs, longs + count);
        }
        XFree(data);
    }
    return values;
}

} // namespace

CX11Display::ScreenArea CX11Display::workArea() const {
    if (!mDisplay)
        return {};
    const int screen = DefaultScreen(mDisplay);
    const ScreenArea whole{0, 0, DisplayWidth(mDisplay, screen), DisplayHeight(mDisplay, screen)};
    const Window root = DefaultRootWindow(mDisplay);
    const std::vector<long> desktop =
        readCardinals(mDisplay, root, XInternAtom(mDisplay, "_NET_CURRENT_DESKTOP", True));
    const std::vector<long> areas = readCardinals(mDisplay, root, XInternAtom(mDisplay, "_NET_WORKAREA", True));
    // _NET_WORKAREA holds four values (x, y, width, height) per desktop. For example, desktop 1
    // needs at least 8 values and reads areas[4..7].
    const std::size_t index = desktop.empty() ? 0 : std::size_t(desktop[0]);
    if (areas.size() < (index + 1) * 4)
        return whole;
    const ScreenArea area{int(areas[index * 4]), int(areas[index * 4 + 1]), int(areas[index * 4 + 2]),
                          int(areas[index * 4 + 3])};
    // A zero or negative size falls back to the whole screen.
    return area.width > 0 && area.height > 0 ? area : whole;
}

double CX11Display::scaleHint() const {
    if (!mDisplay)
        return 1.0;
    const char* resources = XResourceManagerString(mDisplay);
    if (resources == nullptr)
        return 1.0;
    // Lines "Xft.dpi:\t192"
    for (const char* line = resources; line && *line; ) {
        const char* end = std::strchr(line, '\n');
        if (std::strncmp(line, "Xft.dpi:", 8) == 0) {
            const double dpi = std::strtod(line + 8, nullptr);
            if (dpi >= 48.0 && dpi <= 960.0)
                return dpi / 96.0;
        }
        line = end ? end + 1 : nullptr;
    }
    return 1.0;
}

void CX11Display::addListener(std::uint64_t window, Listener* listener) {
    // operator[] creates the route on first use. Adding a listener again only replaces the
    // listener and keeps the window's existing input context.
    Route& route = mRoutes[window];
    route.listener = listener;
    if (mInputMethod == nullptr || route.translator.inputContext() != nullptr)
        return;
    // Text typed without a pre-edit or status area of ours: the input method shows its own.
    XIMStyles* styles = nullptr;
    // XGetIMValues returns null on success; any other result leaves the window without a context.
    if (XGetIMValues(mInputMethod, XNQueryInputStyle, &styles, nullptr) != nullptr || styles == nullptr)
        return;
    XIMStyle chosen = 0;
    // Prefers PreeditNothing with StatusNothing, then None with None. Once one style is chosen,
    // the inner loop no longer runs, so the first preference found wins.
    for (const XIMStyle wanted : {XIMStyle(XIMPreeditNothing | XIMStatusNothing),
                                  XIMStyle(XIMPreeditNone | XIMStatusNone)}) {
        for (unsigned short i = 0; i < styles->count_styles && chosen == 0; ++i)
            if (styles->supported_styles[i] == wanted)
                chosen = wanted;
    }
    XFree(styles);
    if (chosen == 0)
        return;
    XIC context = XCreateIC(mInputMethod, XNInputStyle, chosen, XNClientWindow, Window(window), XNFocusWindow,
                            Window(window), nullptr);
    if (context == nullptr)
        return;
    // The input method may need events the window does not ask for yet.
    long filter = 0;
    XWindowAttributes attributes;
    // Adds the input method's events to this client's current mask on the window rather than
    // replacing it.
    if (XGetICValues(context, XNFilterEvents, &filter, nullptr) == nullptr && filter != 0 &&
        XGetWindowAttributes(mDisplay, Window(window), &attributes))
        XSelectInput(mDisplay, Window(window), attributes.your_event_mask | filter);
    route.translator.setInputContext(context);
}

void CX11Display::releaseInputContext(CX11EventTranslator& translator) {
    if (XIC context = translator.inputContext())
        XDestroyIC(context);
    translator.setInputContext(nullptr);
}

void CX11Display::removeListener(std::uint64_t window) {
    const auto it = mRoutes.find(window);
    if (it == mRoutes.end())
        return;
    releaseInputContext(it->second.translator);
    mRoutes.erase(it);
}

int CX11Display::dispatch() {
    if (!mDisplay)
        return 0;
    int count = 0;
    // mDisplay is checked on each round because a listener may close the display during route.
    while (mDisplay && XPending(mDisplay) > 0) {
        XEvent event;
        XNextEvent(mDisplay, &event);
        route(event);
        ++count;
    }
    return count;
}

void CX11Display::route(XEvent& event) {
    // The input method takes the events it needs (key presses of a sequence, its own messages).
    if (mInputMethod != nullptr && XFilterEvent(&event, None))
        return;
    // A new keyboard layout: Xlib's key lookups must see it.
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    }
    // The clipboard comes first so the selection events of its hidden window never reach window
    // routes or watches.
    if (mClipboard && mClipboard->handleEvent(event))
        return;
    const auto it = mRoutes.find(event.xany.window);
    if (it == mRoutes.end()) {
        routeWatched(event);
        return;
    }
    CX11Event out;
    if (event.type == ClientMessage) {
        // Client messages other than WM_DELETE_WINDOW under WM_PROTOCOLS are dropped.
        if (event.xclient.message_type != atom("WM_PROTOCOLS") || event.xclient.format != 32 ||
            Atom(event.xclient.data.l[0]) != atom("WM_DELETE_WINDOW"))
            return;
        out.kind = CX11Event::Kind::CloseRequest;
        out.window = event.xany.window;
    } else if (event.type == DestroyNotify) {
        // A DestroyNotify that reports a child through this window's SubstructureNotify is
        // skipped; only the window's own destruction counts.
        if (event.xdestroywindow.window != event.xdestroywindow.event)
            return;
        out.kind = CX11Event::Kind::Destroyed;
        out.window = event.xdestroywindow.window;
    } else if (!it->second.translator.translate(event, out)) {
        return;
    }
    // The listener may remove routes, its own included: the further characters of a commit go to
    // the window only while it is still listened to.
    const std::uint64_t window = event.xany.window;
    it->second.listener->onX11Event(out);
    for (auto again = mRoutes.find(window); again != mRoutes.end(); again = mRoutes.find(window)) {
        if (!again->second.translator.takePending(out))
            break;
        again->second.listener->onX11Event(out);
    }
}

void CX11Display::watchAncestor(std::uint64_t window, Listener* listener) {
    if (!mDisplay || window == 0 || listener == nullptr)
        return;
    std::vector<Listener*>& listeners = mWatches[window];
    // A listener that already watches the window is not added twice.
    if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
        return;
    // Our client's own selection on another client's window; a window gone meanwhile gives an
    // error that the handler records.
    if (listeners.empty())
        XSelectInput(mDisplay, Window(window), StructureNotifyMask);
    listeners.push_back(listener);
}

void CX11Display::unwatchAncestor(std::uint64_t window, Listener* listener, bool isGone) {
    const auto it = mWatches.find(window);
    if (it == mWatches.end())
        return;
    std::vector<Listener*>& listeners = it->second;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    if (!listeners.empty())
        return;
    mWatches.erase(it);
    // The mask is cleared only when the last watcher leaves, and not for a window that may already
    // be gone.
    if (mDisplay && !isGone)
        XSelectInput(mDisplay, Window(window), NoEventMask);
}

void CX11Display::routeWatched(XEvent& event) {
    std::uint64_t window = 0;
    switch (event.type) {
    // Each case keeps only events about the watched window itself; a notification about one of its
    // children leaves window at 0 and is ignored.
    case MapNotify: window = event.xmap.window == event.xmap.event ? event.xmap.window : 0; break;
    case UnmapNotify: window = event.xunmap.window == event.xunmap.event ? event.xunmap.window : 0; break;
    case ReparentNotify: window = event.xreparent.window == event.xreparent.event ? event.xreparent.window : 0; break;
    case DestroyNotify:
        window = event.xdestroywindow.window == event.xdestroywindow.event ? event.xdestroywindow.window : 0;
        break;
    default: return;
    }
    const auto it = mWatches.find(window);
    if (window == 0 || it == mWatches.end())
        return;
    // The watchers may unwatch while they hear it.
    const std::vector<Listener*> listeners = it->second;
    if (event.type == DestroyNotify)
        mWatches.erase(it);
    CX11Event out;
    out.kind = CX11Event::Kind::AncestorChanged;
    out.window = window;
    for (Listener* listener : listeners)
        listener->onX11Event(out);
}

bool CX11Display::ancestorsOf(std::uint64_t window, std::vector<std::uint64_t>& out) const {
    out.clear();
    if (!mDisplay || window == 0)
        return false;
    Window current = Window(window);
    // A chain deeper than 64 windows is cut off and returns false.
    for (int depth = 0; depth < 64; ++depth) {
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(mDisplay, current, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        // A parent of None means the window is the root itself. The root is never pushed.
        if (parent == None || parent == root)
            return true;
        out.push_back(parent);
        current = parent;
    }
    return false;
}

bool CX11Display::isViewable(std::uint64_t window) const {
    if (!mDisplay || window == 0)
        return false;
    XWindowAttributes attributes;
    return XGetWindowAttributes(mDisplay, Window(window), &attributes) && attributes.map_state == IsViewable;
}

bool CX11Display::pointerPosition(int& x, int& y) const {
    x = y = 0;
    if (!mDisplay)
        return false;
    Window root = 0, child = 0;
    int winX = 0, winY = 0;
    unsigned int mask = 0;
    // XQueryPointer returns False when the pointer is on another screen than the root's.
    return XQueryPointer(mDisplay, DefaultRootWindow(mDisplay), &root, &child, &x, &y, &winX, &winY, &mask) == True;
}

// QueuedAfterReading counts what is already queued and, when that is nothing, reads what the
// socket holds without flushing.
int CX11Display::queuedEvents() const noexcept { return mDisplay ? XEventsQueued(mDisplay, QueuedAfterReading) : 0; }

std::uint32_t CX11Display::pointerState() const {
    if (!mDisplay)
        return 0;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (XQueryPointer(mDisplay, DefaultRootWindow(mDisplay), &root, &child, &rx, &ry, &wx, &wy, &mask) != True)
        return 0;
    std::uint32_t state = 0;
    if (mask & ShiftMask) state |= CNativeEvent::kShift;
    if (mask & ControlMask) state |= CNativeEvent::kCtrl;
    if (mask & Mod1Mask) state |= CNativeEvent::kAlt;
    if (mask & Button1Mask) state |= CNativeEvent::kLeftButton;
    // X numbers the middle button 2 and the right button 3.
    if (mask & Button3Mask) state |= CNativeEvent::kRightButton;
    if (mask & Button2Mask) state |= CNativeEvent::kMiddleButton;
    return state;
}

void CX11Display::iconify(std::uint64_t window) {
    if (!mDisplay || window == 0)
        return;
    XIconifyWindow(mDisplay, Window(window), DefaultScreen(mDisplay));
    // Flushed so the request goes out now rather than with the next read of events.
    XFlush(mDisplay);
}

void CX11Display::warpPointer(int x, int y) {
    if (!mDisplay)
        return;
    XWarpPointer(mDisplay, None, DefaultRootWindow(mDisplay), 0, 0, 0, 0, x, y);
    XFlush(mDisplay);
}

void CX11Display::flush() {
    if (mDisplay)
        XFlush(mDisplay);
}

void CX11Display::sync() {
    // False keeps the queued events for the next dispatch instead of discarding them.
    if (mDisplay)
        XSync(mDisplay, False);
}

} // namespace tal
