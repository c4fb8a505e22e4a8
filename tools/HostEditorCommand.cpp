// delmaro-tool host editor: opens a bundle's editor as a Linux host does (a top-level X window of
// its own, an IPlugFrame with an IRunLoop over poll, the view attached as "X11EmbedWindowID"),
// runs the loop until the editor has painted and writes the window's pixels to a PNG file. The
// instance runs as on a host's stereo track that keeps the plug-in's own buses: set up at 48 kHz
// and fed silence by an audio thread of the tool's in real time, with the --param settings given
// to the controller and to the first block. The pointer starts outside the host's window. With
// --scale it first gives the view the host's content scale; with --events it then plays an event
// script (tools/EventScripts.md) as real input through XTEST, so each event takes the server's own
// path (pointer, grabs, focus) and the editor's from its X connection to the views; "shot FILE"
// steps grab the window.
#include "CHostModule.h"
#include "CHostParameterChanges.h"
#include "CHostPlugin.h"
#include "CPollRunLoop.h"
#include "DelmaroTool.h"
#include "EventScript.h"

#include "Core/CError.h"
#include "Other/CLinearBitmap.h"
#include "Platform/CMonotonicClock.h"
#include "Platform/CX11EventTranslator.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// Xlib's event type macros share their names with the framework's key events.
#undef KeyPress
#undef KeyRelease

#include <clocale>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace delmaro_tool {

using namespace Steinberg;

namespace {

// What the host window shows where nothing was painted: a colour the editor never uses.
constexpr unsigned long kUnpaintedColour = 0xff00ff;

// The host's side of the view: resize requests are granted at once, the run loop is the tool's.
class CToolPlugFrame final : public IPlugFrame {
public:
    CToolPlugFrame(CPollRunLoop& loop, Display* display, Window window) : mLoop(loop), mDisplay(display), mWindow(window) {}
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override {
        XResizeWindow(mDisplay, mWindow, unsigned(newSize->getWidth()), unsigned(newSize->getHeight()));
        XSync(mDisplay, False);
        return view->onSize(newSize) == kResultOk ? kResultTrue : kResultFalse;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
            return mLoop.queryInterface(iid, obj);
        if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    CPollRunLoop& mLoop;
    Display* mDisplay;
    Window mWindow;
};

bool parseSize(const std::string& text, int& width, int& height) {
    char* end = nullptr;
    const long w = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || (*end != 'x' && *end != 'X'))
        return false;
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    if (end == rest || *end != 0 || w < 16 || h < 16 || w > 8192 || h > 8192)
        return false;
    width = int(w);
    height = int(h);
    return true;
}

// The host window's present size: the editor may have asked the frame for another (resizeView).
void hostWindowSize(Display* d, Window w, int& width, int& height) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, w, &attributes) && attributes.width > 0 && attributes.height > 0) {
        width = attributes.width;
        height = attributes.height;
    }
}

// The window's pixels as they show on the screen, popups lying over it included, into an R, G, B,
// X bitmap; false when the server gave none. (An image of the window itself leaves what other
// top-level windows cover undefined.)
bool grabWindow(Display* d, Window w, int width, int height, tal::CLinearBitmap& out, int& unpainted) {
    const Window root = DefaultRootWindow(d);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XImage* image = nullptr;
    if (XTranslateCoordinates(d, w, root, 0, 0, &rootX, &rootY, &child) && rootX >= 0 && rootY >= 0 &&
        rootX + width <= DisplayWidth(d, DefaultScreen(d)) && rootY + height <= DisplayHeight(d, DefaultScreen(d)))
        image = XGetImage(d, root, rootX, rootY, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    else
        image = XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    if (tal::CError* err = out.setSize(width, height, false))
        delete err;
    unpainted = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y) & 0xffffff;
            unpainted += p == kUnpaintedColour;
            std::uint8_t* to = out.pixel(x, y);
            to[0] = std::uint8_t(p >> 16), to[1] = std::uint8_t(p >> 8), to[2] = std::uint8_t(p), to[3] = 0xff;
        }
    XDestroyImage(image);
    return true;
}

// Runs the loop until the window's picture holds still for three grabs 100 ms apart (20 s at most):
// the editor runs the parameter replies its opening and the settings caused for a bounded time per
// pass, so a slow build (a sanitizer, a loaded machine) draws the settled state only after several
// frames. A picture that never holds still (a moving spectrum) ends the wait at 20 s.
template <class Loop>
void settlePicture(Display* d, Window host, int width, int height, Loop& loop) {
    tal::CLinearBitmap first, second;
    tal::CLinearBitmap* previous = &first;
    tal::CLinearBitmap* current = &second;
    int unpainted = 0;
    if (!grabWindow(d, host, width, height, *previous, unpainted))
        return;
    const std::size_t bytes = std::size_t(previous->stride()) * std::size_t(height);
    const std::uint64_t start = tal::getMonotonicNanos();
    for (int still = 0; still < 3 && tal::getMonotonicNanos() - start < 20000000000u;) {
        loop.runFor(100);
        XSync(d, False);
        if (!grabWindow(d, host, width, height, *current, unpainted))
            return;
        still = std::memcmp(previous->pixels(), current->pixels(), bytes) == 0 ? still + 1 : 0;
        std::swap(previous, current);
    }
}

struct CEditorOptions {
    std::string bundle, png, events;
    int width = 0, height = 0;   // 0: the editor's own size
    double scale = 1.0;          // the host's content scale factor
    int idleSeconds = 0;         // after the capture: run the loop idle this long and report the CPU time
    std::vector<std::pair<std::string, std::string>> params;   // --param TITLE=TEXT, in order
};

// The host's audio: the instance set up as on a stereo track at 48 kHz (keeping the plug-in's own
// buses), the settings in the first block, then blocks of silence from a thread of its own at the
// pace of real time until stopped.
class CHostAudio {
public:
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kBlock = 512;

    explicit CHostAudio(CHostPlugin& plugin) : mPlugin(plugin) {}
    CHostAudio(const CHostAudio&) = delete;
    CHostAudio& operator=(const CHostAudio&) = delete;
    ~CHostAudio() { stop(); }

    std::string start(const std::vector<std::pair<std::string, std::string>>& params) {
        CHostParameterChanges changes(1024, 4);
        std::vector<std::string> titles;
        for (const auto& setting : params)
            titles.push_back(setting.first);
        // A program switch replaces what the settings before it set: those are only checked.
        const std::size_t firstMade = mPlugin.firstSettingMade(titles);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const auto& [title, text] = params[i];
            if (std::string error = i < firstMade ? mPlugin.checkParameterText(title, text)
                                                  : mPlugin.setParameterText(title, text, changes);
                !error.empty())
                return error;
        }
        if (std::string error = mPlugin.start(kSampleRate, kBlock, Vst::kSample32, 2, 2, Vst::kRealtime, false);
            !error.empty())
            return error;
        mIn.assign(std::size_t(mPlugin.inputChannels()), std::vector<double>(kBlock, 0.0));
        mOut.assign(std::size_t(mPlugin.outputChannels()), std::vector<double>(kBlock, 0.0));
        for (auto& channel : mIn)
            mInPtrs.push_back(channel.data());
        for (auto& channel : mOut)
            mOutPtrs.push_back(channel.data());
        block(&changes);
        mRunning = true;
        mThread = std::thread([this] {
            const auto period = std::chrono::duration<double>(kBlock / kSampleRate);
            auto due = std::chrono::steady_clock::now();
            while (mRunning.load()) {
                block(nullptr);
                due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
                std::this_thread::sleep_until(due);
            }
        });
        return {};
    }
    void stop() {
        mRunning = false;
        if (mThread.joinable())
            mThread.join();
        mPlugin.stop();
    }

private:
    void block(CHostParameterChanges* changes) {
        mPlugin.processBlock(mInPtrs.data(), mOutPtrs.data(), kBlock, changes);
    }

    CHostPlugin& mPlugin;
    std::vector<std::vector<double>> mIn, mOut;
    std::vector<const double*> mInPtrs;
    std::vector<double*> mOutPtrs;
    std::atomic<bool> mRunning{false};
    std::thread mThread;
};

double processCpuSeconds() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The editor's own X window: the first child of the host's window.
Window editorWindowOf(Display* d, Window host) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(d, host, &root, &parent, &children, &count) != 0 && count > 0)
        found = children[0];
    if (children != nullptr)
        XFree(children);
    return found;
}

// The keysym of a framework key code (special keys from 0xE001, else the character).
KeySym keysymOf(int code) {
    static const std::pair<int, KeySym> kSpecial[] = {
        {0xE001, XK_Escape}, {0xE002, XK_Insert}, {0xE003, XK_Delete}, {0xE004, XK_BackSpace}, {0xE005, XK_Tab},
        {0xE006, XK_Return}, {0xE007, XK_Home},   {0xE008, XK_End},    {0xE009, XK_Prior},     {0xE00A, XK_Next},
        {0xE00B, XK_Left},   {0xE00C, XK_Right},  {0xE00D, XK_Up},     {0xE00E, XK_Down}};
    for (const auto& [framework, keysym] : kSpecial)
        if (framework == code)
            return keysym;
    return code < 0x100 ? KeySym(code) : KeySym(0x01000000 | code);
}

// Plays the script's events as real input through the XTEST extension: the server moves its
// pointer, presses its buttons and keys and delivers the events to whichever window they reach, as
// a user's hands would (pointer grabs, focus and the editor's own X connection included). Positions
// in window points are pixels of the editor's window times the host's content scale.
class CEventSender {
public:
    CEventSender(Display* d, Window window, CPollRunLoop& loop, double scale)
        : mDisplay(d), mWindow(window), mLoop(loop), mScale(scale) {}
    ~CEventSender() { releaseModifiers(0); }

    static bool available(Display* d) {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        return XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor) != 0;
    }

    void send(const tal::CNativeEvent& e) {
        using Type = tal::CNativeEvent::Type;
        const std::uint32_t keys = e.modifiers & (tal::CNativeEvent::kShift | tal::CNativeEvent::kCtrl |
                                                  tal::CNativeEvent::kAlt);
        switch (e.type) {
        case Type::MouseMove:
            holdModifiers(keys);
            moveTo(e);
            break;
        case Type::MouseButton:
        case Type::MouseXButton: {
            holdModifiers(keys);
            moveTo(e);
            unsigned int button = e.button == 0 ? 1 : e.button == 1 ? 3 : 2;
            if (e.type == Type::MouseXButton)
                button = e.button == 2 ? 9 : 8;   // forward, back
            if (e.down)
                awaitPress(e.doubleClick);
            XTestFakeButtonEvent(mDisplay, button, e.down ? True : False, CurrentTime);
            break;
        }
        case Type::MouseWheel: {
            holdModifiers(keys);
            moveTo(e);
            const int steps = std::max(1, int(std::lround(std::fabs(e.delta))));
            for (int i = 0; i < steps; ++i)
                for (const Bool down : {True, False})
                    XTestFakeButtonEvent(mDisplay, e.delta > 0 ? 4 : 5, down, CurrentTime);
            break;
        }
        case Type::KeyPress:
        case Type::KeyRelease: {
            const KeySym keysym = keysymOf(e.keycode);
            const KeyCode code = XKeysymToKeycode(mDisplay, keysym);
            if (code == 0)
                break;   // the server's keyboard has no such key
            // A character on a key's second level (capitals, most punctuation) needs Shift held.
            const bool shifted = XkbKeycodeToKeysym(mDisplay, code, 0, 0) != keysym &&
                                 XkbKeycodeToKeysym(mDisplay, code, 0, 1) == keysym;
            holdModifiers(keys | (shifted ? tal::CNativeEvent::kShift : 0));
            XTestFakeKeyEvent(mDisplay, code, e.type == Type::KeyPress ? True : False, CurrentTime);
            break;
        }
        default:
            break;
        }
        XFlush(mDisplay);
    }

    // Lets go of every modifier key the script still holds.
    void releaseModifiers(std::uint32_t keep) { holdModifiers(mHeld & keep); XFlush(mDisplay); }

private:
    void moveTo(const tal::CNativeEvent& e) {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(mDisplay, mWindow, DefaultRootWindow(mDisplay), int(std::lround(e.x * mScale)),
                              int(std::lround(e.y * mScale)), &rootX, &rootY, &child);
        XTestFakeMotionEvent(mDisplay, DefaultScreen(mDisplay), rootX, rootY, CurrentTime);
    }

    // Presses the modifier keys of `wanted` that are up and releases those held but not wanted.
    void holdModifiers(std::uint32_t wanted) {
        static const std::pair<std::uint32_t, KeySym> kKeys[] = {
            {tal::CNativeEvent::kShift, XK_Shift_L}, {tal::CNativeEvent::kCtrl, XK_Control_L},
            {tal::CNativeEvent::kAlt, XK_Alt_L}};
        for (const auto& [flag, keysym] : kKeys) {
            const bool want = (wanted & flag) != 0, held = (mHeld & flag) != 0;
            if (want == held)
                continue;
            if (const KeyCode code = XKeysymToKeycode(mDisplay, keysym))
                XTestFakeKeyEvent(mDisplay, code, want ? True : False, CurrentTime);
            mHeld = want ? mHeld | flag : mHeld & ~flag;
        }
    }

    // The server stamps its events with its own clock: a press the script does not mark as the
    // second of a double click waits until the previous press is too old to pair with it.
    void awaitPress(bool doubleClick) {
        const std::uint64_t now = tal::getMonotonicNanos();
        const std::uint64_t apart = std::uint64_t(tal::CX11EventTranslator::kDoubleClickMs + 100) * 1000000u;
        if (!doubleClick && mLastPress != 0 && now - mLastPress < apart) {
            XFlush(mDisplay);
            mLoop.runFor(int((apart - (now - mLastPress)) / 1000000u) + 1);
        }
        mLastPress = tal::getMonotonicNanos();
    }

    Display* mDisplay;
    Window mWindow;
    CPollRunLoop& mLoop;
    double mScale;
    std::uint32_t mHeld = 0;          // the modifier flags whose keys are down
    std::uint64_t mLastPress = 0;     // monotonic nanoseconds of the last button press
};

// Where the script left the server's pointer (pixels of the editor's window) and whether the
// editor's window holds the keyboard focus (a click gives it the focus).
void reportInput(Display* d, Window editor) {
    Window root = 0, child = 0, focus = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0, revert = 0;
    unsigned int mask = 0;
    XQueryPointer(d, editor, &root, &child, &rootX, &rootY, &x, &y, &mask);
    XGetInputFocus(d, &focus, &revert);
    std::printf("input: pointer at %d %d in the editor's window; keyboard focus %s\n", x, y,
                focus == editor ? "in the editor's window" : "elsewhere");
}

int runEditor(const CEditorOptions& o) {
    // Hosts run with the user's character set, which the editor's input method follows.
    std::setlocale(LC_CTYPE, "");
    std::vector<EventScriptStep> steps;
    if (!o.events.empty())
        if (std::string error = readEventScript(o.events, steps); !error.empty())
            return fail(error);
    CScriptOutputs outputs(o.png, steps);
    std::vector<CInputFile> inputs = {{o.bundle, "the bundle"},
                                      {CHostModule::libraryPathOf(o.bundle), "the plug-in's module"}};
    if (!o.events.empty())
        inputs.push_back({o.events, "the event script"});
    if (std::string error = outputs.check({}, inputs); !error.empty())
        return fail(error);
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return fail("no X display (DISPLAY is not set or the server does not answer); run it under Xvfb, "
                    "for example: xvfb-run -a -s \"-screen 0 1920x1080x24\" delmaro-tool host editor ...");
    CHostModule module;
    if (std::string err = module.open(o.bundle); !err.empty()) {
        XCloseDisplay(d);
        return fail(err);
    }
    int status = 0;
    {
        CHostPlugin plugin;
        if (std::string err = plugin.create(module.factory()); !err.empty()) {
            XCloseDisplay(d);
            return fail(err);
        }
        CHostAudio audio(plugin);
        if (std::string err = audio.start(o.params); !err.empty()) {
            plugin.destroy();
            XCloseDisplay(d);
            return fail(err);
        }
        IPlugView* view = plugin.controller() ? plugin.controller()->createView(Vst::ViewType::kEditor) : nullptr;
        if (view == nullptr) {
            XCloseDisplay(d);
            return fail("the plug-in has no editor view");
        }
        CPollRunLoop loop;
        ViewRect size;
        view->getSize(&size);
        if (o.scale != 1.0) {
            IPlugViewContentScaleSupport* scaling = nullptr;
            if (view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)) != kResultOk ||
                scaling == nullptr) {
                view->release();
                XCloseDisplay(d);
                return fail("the editor takes no content scale factor");
            }
            const tresult taken = scaling->setContentScaleFactor(float(o.scale));
            scaling->release();
            if (taken != kResultTrue) {
                view->release();
                XCloseDisplay(d);
                return fail("the editor refuses the content scale factor " + std::to_string(o.scale));
            }
        }
        if (o.width > 0) {
            ViewRect wanted(0, 0, o.width, o.height);
            view->checkSizeConstraint(&wanted);
            view->onSize(&wanted);
            view->getSize(&size);
        }
        view->getSize(&size);   // at the content scale
        int width = size.getWidth(), height = size.getHeight();
        const Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, unsigned(width), unsigned(height), 0, 0,
                                                kUnpaintedColour);
        XStoreName(d, host, "delmaro-tool host editor");
        XMapWindow(d, host);
        // The pointer starts outside the host's window (at the screen's far corner), as when a user
        // opened the editor from the host's own controls.
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, DisplayWidth(d, DefaultScreen(d)) - 1,
                     DisplayHeight(d, DefaultScreen(d)) - 1);
        XSync(d, False);
        CToolPlugFrame frame(loop, d, host);
        view->setFrame(&frame);
        if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) {
            status = fail("the editor refuses the platform type X11EmbedWindowID");
        } else if (view->attached(reinterpret_cast<void*>(std::uintptr_t(host)), kPlatformTypeX11EmbedWindowID) !=
                   kResultOk) {
            status = fail("the editor did not attach (see the plug-in's log)");
        } else {
            // Until nothing shows the host's colour, for 20 s at most (a loaded machine); then a little longer for the rest.
            tal::CLinearBitmap pixels;
            int unpainted = width * height;
            const std::uint64_t start = tal::getMonotonicNanos();
            while (unpainted > 0 && tal::getMonotonicNanos() - start < 20000000000u) {
                loop.runFor(50);
                XSync(d, False);
                if (!grabWindow(d, host, width, height, pixels, unpainted))
                    break;
            }
            if (unpainted == width * height) {
                status = fail("the editor painted nothing within 20 s");
            } else {
                loop.runFor(200);
                settlePicture(d, host, width, height, loop);
                const Window editor = editorWindowOf(d, host);
                CEventSender sender(d, editor, loop, o.scale);
                if (!steps.empty() && !CEventSender::available(d))
                    status = fail("the X server has no XTEST extension, which --events needs");
                for (const EventScriptStep& step : steps) {
                    if (status != 0)
                        break;
                    switch (step.kind) {
                    case EventScriptStep::Kind::Events:
                        for (const tal::CNativeEvent& e : step.events)
                            sender.send(e);
                        loop.runFor(50);
                        break;
                    case EventScriptStep::Kind::Wait:
                        loop.runFor(int(step.seconds * 1000.0));
                        break;
                    case EventScriptStep::Kind::Signal:
                        status = fail("'signal' steps need the instance's input, which only `shot` drives");
                        break;
                    case EventScriptStep::Kind::WaitSize: {
                        // Until the host's window has the size and the editor has drawn all of it,
                        // for 20 s at most (a loaded machine).
                        const int wantWidth = int(std::lround(step.width * o.scale));
                        const int wantHeight = int(std::lround(step.height * o.scale));
                        const std::uint64_t start = tal::getMonotonicNanos();
                        bool reached = false;
                        while (!reached && tal::getMonotonicNanos() - start < 20000000000u) {
                            loop.runFor(50);
                            XSync(d, False);
                            hostWindowSize(d, host, width, height);
                            reached = width == wantWidth && height == wantHeight &&
                                      grabWindow(d, host, width, height, pixels, unpainted) && unpainted == 0;
                        }
                        if (!reached)
                            status = fail("the host's window did not become " + std::to_string(wantWidth) + " x " +
                                          std::to_string(wantHeight) + " drawn within 20 s (it is " +
                                          std::to_string(width) + " x " + std::to_string(height) + ")");
                        break;
                    }
                    case EventScriptStep::Kind::WaitPopup: {
                        // Until a window other than the host's (a popup of the editor) lies at the
                        // point, for 20 s at most.
                        const int x = int(std::lround(step.x * o.scale)), y = int(std::lround(step.y * o.scale));
                        const std::uint64_t start = tal::getMonotonicNanos();
                        bool reached = false;
                        while (!reached && tal::getMonotonicNanos() - start < 20000000000u) {
                            loop.runFor(50);
                            XSync(d, False);
                            int rootX = 0, rootY = 0;
                            Window top = 0;
                            reached = XTranslateCoordinates(d, host, DefaultRootWindow(d), x, y, &rootX, &rootY, &top) &&
                                      top != 0 && top != host;
                        }
                        if (!reached)
                            status = fail("no popup showed at " + std::to_string(x) + " " + std::to_string(y) +
                                          " within 20 s");
                        break;
                    }
                    case EventScriptStep::Kind::Shot: {
                        loop.runFor(50);
                        XSync(d, False);
                        hostWindowSize(d, host, width, height);
                        tal::CLinearBitmap shot;
                        COutputFile& file = outputs.shot(step.file);
                        if (!grabWindow(d, host, width, height, shot, unpainted))
                            status = fail(file.writeError("the window could not be grabbed"));
                        else if (std::string error = writePng(file, shot); !error.empty())
                            status = fail(error);
                        else
                            std::printf("%s: %d x %d\n", step.file.c_str(), width, height);
                        break;
                    }
                    }
                }
                sender.releaseModifiers(0);
                if (!steps.empty() && status == 0)
                    reportInput(d, editor);
                XSync(d, False);
                hostWindowSize(d, host, width, height);
                settlePicture(d, host, width, height, loop);
                grabWindow(d, host, width, height, pixels, unpainted);
                if (status == 0) {
                    if (std::string error = writePng(outputs.picture(), pixels); !error.empty())
                        status = fail(error);
                    else
                        std::printf("%s: %d x %d\n", o.png.c_str(), width, height);
                }
                if (status == 0 && o.idleSeconds > 0) {
                    const double cpuBefore = processCpuSeconds();
                    loop.runFor(o.idleSeconds * 1000);
                    const double cpu = processCpuSeconds() - cpuBefore;
                    std::printf("idle %d s: %.3f s of CPU (%.2f %% of a core)\n", o.idleSeconds, cpu,
                                100.0 * cpu / o.idleSeconds);
                }
            }
            view->removed();
        }
        view->setFrame(nullptr);
        view->release();
        if (loop.registrationCount() != 0 && status == 0)
            status = fail("the editor left " + std::to_string(loop.registrationCount()) + " run-loop registrations");
        XDestroyWindow(d, host);
        audio.stop();
        plugin.destroy();
    }
    XCloseDisplay(d);
    return status;
}

} // namespace

int runHostEditor(std::span<const char* const> args) {
    static const char kUsage[] =
        "usage: delmaro-tool host editor BUNDLE --png OUT.png [--size WxH] [--scale F] [--param \"TITLE=TEXT\"]... "
        "[--idle SECONDS] [--events FILE]";
    if (args.empty())
        return fail(kUsage);
    CEditorOptions o;
    o.bundle = args[0];
    const std::initializer_list<std::string_view> valued = {"--png",  "--param", "--events",
                                                             "--idle", "--scale", "--size"};
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string opt = args[i];
        if (!isOneOf(opt, valued) || i + 1 >= args.size())
            return fail(unusableArgument(opt, valued), kUsage);
        const std::string value = args[++i];
        if (opt == "--png")
            o.png = value;
        else if (opt == "--param") {
            const std::size_t eq = value.find('=');
            if (eq == std::string::npos || eq == 0)
                return fail("--param wants \"TITLE=TEXT\", not '" + value + "'");
            o.params.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        }
        else if (opt == "--events")
            o.events = value;
        else if (opt == "--idle") {
            char* end = nullptr;
            const long seconds = std::strtol(value.c_str(), &end, 10);
            if (end == value.c_str() || *end != 0 || seconds < 1 || seconds > 3600)
                return fail("--idle wants whole seconds (1 to 3600), not '" + value + "'");
            o.idleSeconds = int(seconds);
        } else if (opt == "--scale") {
            char* end = nullptr;
            const double scale = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != 0 || !(scale >= 1.0 && scale <= 4.0))
                return fail("--scale wants a factor from 1 to 4, not '" + value + "'");
            o.scale = scale;
        } else if (opt == "--size") {
            if (!parseSize(value, o.width, o.height))
                return fail("--size wants WIDTHxHEIGHT (16 to 8192), not '" + value + "'");
        }
    }
    if (o.png.empty())
        return fail(kUsage);
    return runEditor(o);
}

} // namespace delmaro_tool
