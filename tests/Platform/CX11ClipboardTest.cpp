#include "Platform/CX11Clipboard.h"

#include "Platform/CX11Display.h"
#include "support/X11TestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <poll.h>
#include <thread>

using namespace tal;

namespace {

// Waits up to 20 s for an event of the type on the window; false when none came.
bool waitForEvent(Display* d, Window w, int type, XEvent& out) {
    for (int waited = 0; waited < 400; ++waited) {
        if (XCheckTypedWindowEvent(d, w, type, &out))
            return true;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 50);
    }
    return false;
}

// Asks the selection owner for a target from a bare connection; the answer's bytes, or nothing.
std::optional<std::string> x11RequestTarget(Display* d, const char* target) {
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(d, "TEST_PROPERTY", False);
    XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, target, False), property, w, CurrentTime);
    XFlush(d);
    XEvent e;
    std::optional<std::string> out;
    if (waitForEvent(d, w, SelectionNotify, e) && e.xselection.property != None) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, property, 0, 65536, True, AnyPropertyType, &type, &format, &count, &after, &data) ==
            Success) {
            out = std::string(reinterpret_cast<const char*>(data), format == 8 ? count : count * sizeof(long));
            XFree(data);
        }
    }
    XDestroyWindow(d, w);
    return out;
}

} // namespace

// Text travels between two connections as UTF-8 bytes, unchanged and without a terminating zero;
// clients that only know STRING get Latin-1.
TEST(CX11Clipboard, TextTravelsBetweenConnections) {
    TAL_REQUIRE_XVFB(name);
    CX11ClipboardClient owner, reader;
    ASSERT_TRUE(owner.open(name));
    ASSERT_TRUE(reader.open(name));
    const std::string texts[] = {"\xC3\xB6", "AB", "Gain \xE2\x82\xAC 3 dB\nline 2", std::string(100000, 'x')};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        ASSERT_TRUE(owner.clipboard.setText(text));
        EXPECT_TRUE(owner.clipboard.ownsSelection());
        owner.startServing();
        std::string got;
        EXPECT_TRUE(reader.clipboard.getText(got, 20000));
        EXPECT_EQ(got, text);
        owner.stopServing();
    }
    // A bare client asks for STRING and for the list of targets.
    ASSERT_TRUE(owner.clipboard.setText("\xC3\xB6\xE2\x82\xAC"));
    owner.startServing();
    Display* bare = XOpenDisplay(name.c_str());
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(x11RequestTarget(bare, "STRING"), std::optional<std::string>("\xF6?"));
    EXPECT_EQ(x11RequestTarget(bare, "UTF8_STRING"), std::optional<std::string>("\xC3\xB6\xE2\x82\xAC"));
    EXPECT_FALSE(x11RequestTarget(bare, "image/png").has_value());
    const std::optional<std::string> targets = x11RequestTarget(bare, "TARGETS");
    ASSERT_TRUE(targets.has_value());
    EXPECT_EQ(targets->size(), 4 * sizeof(long));
    owner.stopServing();
    XCloseDisplay(bare);
}

// Another client taking the selection ends our ownership; we then read its text.
TEST(CX11Clipboard, AnotherOwnerReplacesOurText) {
    TAL_REQUIRE_XVFB(name);
    CX11ClipboardClient first, second;
    ASSERT_TRUE(first.open(name));
    ASSERT_TRUE(second.open(name));
    ASSERT_TRUE(first.clipboard.setText("first"));
    ASSERT_TRUE(second.clipboard.setText("second"));
    // The first client learns of it from its events.
    for (int i = 0; i < 400 && first.clipboard.ownsSelection(); ++i) {
        first.display.dispatch();
        pollfd p{first.display.fd(), POLLIN, 0};
        poll(&p, 1, 50);
    }
    EXPECT_FALSE(first.clipboard.ownsSelection());
    second.startServing();
    std::string got;
    EXPECT_TRUE(first.clipboard.getText(got, 20000));
    EXPECT_EQ(got, "second");
    second.stopServing();
}

// No owner, or an owner that never answers: an empty text and false, without hanging.
TEST(CX11Clipboard, ReadWithoutAnAnswerGivesUpAtTheTimeout) {
    TAL_REQUIRE_XVFB(name);
    CX11ClipboardClient reader;
    ASSERT_TRUE(reader.open(name));
    Display* silent = XOpenDisplay(name.c_str());
    ASSERT_NE(silent, nullptr);
    const Atom clipboard = XInternAtom(silent, "CLIPBOARD", False);
    XSetSelectionOwner(silent, clipboard, None, CurrentTime);
    XSync(silent, False);
    std::string got = "old";
    EXPECT_FALSE(reader.clipboard.getText(got, 200));
    EXPECT_TRUE(got.empty());
    // An owner that never dispatches its events.
    const Window w = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(silent, clipboard, w, CurrentTime);
    XSync(silent, False);
    got = "old";
    EXPECT_FALSE(reader.clipboard.getText(got, 200));
    EXPECT_TRUE(got.empty());
    XCloseDisplay(silent);
}

namespace {

// A bare requestor that reads the clipboard the way ICCCM says, in chunks when the owner sends
// INCR: the text, or nothing; `chunks` counts the non-empty chunks.
std::optional<std::string> x11ReadIncremental(Display* d, int& chunks) {
    chunks = 0;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, w, PropertyChangeMask);
    const Atom property = XInternAtom(d, "TEST_PROPERTY", False);
    XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "UTF8_STRING", False), property, w,
                      CurrentTime);
    XFlush(d);
    std::optional<std::string> out;
    XEvent e;
    if (waitForEvent(d, w, SelectionNotify, e) && e.xselection.property != None) {
        auto take = [&](Atom& type, std::string& bytes) {
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, w, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count, &after,
                                   &data) != Success)
                return false;
            bytes.assign(reinterpret_cast<const char*>(data), format == 8 ? count : count * sizeof(long));
            XFree(data);
            return true;
        };
        // The owner wrote its answer before the notification: that change is no chunk.
        XEvent stale;
        while (XCheckTypedWindowEvent(d, w, PropertyNotify, &stale)) {
        }
        Atom type = None;
        std::string bytes;
        if (take(type, bytes) && type == XInternAtom(d, "INCR", False)) {
            std::string whole;
            for (;;) {
                XEvent change;
                do {
                    if (!waitForEvent(d, w, PropertyNotify, change))
                        return std::nullopt;
                } while (change.xproperty.state != PropertyNewValue);
                if (!take(type, bytes))
                    return std::nullopt;
                if (bytes.empty())
                    break;
                whole += bytes;
                ++chunks;
            }
            out = whole;
        } else {
            out = bytes;
        }
    }
    XDestroyWindow(d, w);
    return out;
}

// A bare owner on a thread of its own that answers every request with INCR and the text in chunks
// of `chunk` bytes of type STRING (Latin-1), or stops after the header when `stall` is set.
struct IncrementalOwner {
    Display* d = nullptr;
    Window w = 0;
    std::string latin1;
    std::size_t chunk = 0;
    bool stall = false;
    std::atomic<bool> serving{true};
    std::thread thread;

    bool start(const std::string& name) {
        d = XOpenDisplay(name.c_str());
        if (d == nullptr)
            return false;
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w, CurrentTime);
        XSync(d, False);
        thread = std::thread([this] { serve(); });
        return true;
    }
    void serve() {
        Window requestor = 0;
        Atom property = None;
        std::size_t offset = 0;
        bool sending = false;
        while (serving) {
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == SelectionRequest) {
                    const XSelectionRequestEvent& r = e.xselectionrequest;
                    requestor = r.requestor;
                    property = r.property;
                    offset = 0;
                    XSelectInput(d, requestor, PropertyChangeMask);
                    const long size = long(latin1.size());
                    XChangeProperty(d, requestor, property, XInternAtom(d, "INCR", False), 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(&size), 1);
                    XSelectionEvent reply{};
                    reply.type = SelectionNotify;
                    reply.requestor = requestor;
                    reply.selection = r.selection;
                    reply.target = r.target;
                    reply.property = property;
                    reply.time = r.time;
                    XSendEvent(d, requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                    XFlush(d);
                    sending = !stall;
                } else if (e.type == PropertyNotify && sending && e.xproperty.window == requestor &&
                           e.xproperty.atom == property && e.xproperty.state == PropertyDelete) {
                    const std::size_t n = std::min(chunk, latin1.size() - offset);
                    XChangeProperty(d, requestor, property, XA_STRING, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(latin1.data() + offset), int(n));
                    XFlush(d);
                    offset += n;
                    sending = n > 0;
                }
            }
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, 20);
        }
    }
    ~IncrementalOwner() {
        serving = false;
        if (thread.joinable())
            thread.join();
        if (d != nullptr)
            XCloseDisplay(d);
    }
};

} // namespace

// Texts larger than one request travel in chunks: between two of our clients, and to a bare
// requestor that reads INCR as ICCCM describes; the owner keeps no transfer afterwards.
TEST(CX11Clipboard, LargeTextsTravelInChunks) {
    TAL_REQUIRE_XVFB(name);
    CX11ClipboardClient owner, reader;
    ASSERT_TRUE(owner.open(name));
    ASSERT_TRUE(reader.open(name));
    owner.clipboard.setChunkSize(1000);
    std::string text;
    for (int i = 0; text.size() < 10500; ++i)
        text += "Band " + std::to_string(i) + " \xE2\x82\xAC\n";   // multi-byte characters across chunk ends
    ASSERT_TRUE(owner.clipboard.setText(text));
    owner.startServing();
    std::string got;
    EXPECT_TRUE(reader.clipboard.getText(got, 20000));
    EXPECT_EQ(got, text);
    owner.stopServing();
    EXPECT_EQ(owner.clipboard.pendingTransfers(), 0u);
    owner.startServing();
    Display* bare = XOpenDisplay(name.c_str());
    ASSERT_NE(bare, nullptr);
    int chunks = 0;
    EXPECT_EQ(x11ReadIncremental(bare, chunks), std::optional<std::string>(text));
    EXPECT_EQ(chunks, int((text.size() + 999) / 1000));
    // A text within one chunk still comes whole.
    owner.stopServing();
    ASSERT_TRUE(owner.clipboard.setText("short"));
    owner.startServing();
    EXPECT_EQ(x11ReadIncremental(bare, chunks), std::optional<std::string>("short"));
    EXPECT_EQ(chunks, 0);
    owner.stopServing();
    EXPECT_EQ(owner.clipboard.pendingTransfers(), 0u);
    XCloseDisplay(bare);
}

// A bare owner answering in Latin-1 chunks: the read collects them and converts the whole; an owner
// that stops after the INCR header makes the read give up at the timeout with an empty text.
TEST(CX11Clipboard, ReadsAnOwnersChunksAndGivesUpWhenTheyStop) {
    TAL_REQUIRE_XVFB(name);
    CX11ClipboardClient reader;
    ASSERT_TRUE(reader.open(name));
    std::string latin1, expected;
    for (int i = 0; i < 3000; ++i) {
        const unsigned char c = static_cast<unsigned char>(i % 3 == 0 ? 0xE9 : 'a' + i % 26);   // é
        latin1.push_back(char(c));
        expected += c == 0xE9 ? std::string("\xC3\xA9") : std::string(1, char(c));
    }
    {
        IncrementalOwner owner;
        owner.latin1 = latin1;
        owner.chunk = 700;
        ASSERT_TRUE(owner.start(name));
        std::string got;
        EXPECT_TRUE(reader.clipboard.getText(got, 20000));
        EXPECT_EQ(got, expected);
    }
    {
        IncrementalOwner owner;
        owner.latin1 = latin1;
        owner.chunk = 700;
        owner.stall = true;
        ASSERT_TRUE(owner.start(name));
        std::string got = "old";
        EXPECT_FALSE(reader.clipboard.getText(got, 300));
        EXPECT_TRUE(got.empty());
    }
}
