/*
 * Serves and reads the X11 CLIPBOARD selection as UTF-8 text through a hidden 1x1 window of its
 * own. setText stores the text and claims the selection; handleEvent then answers other clients'
 * requests, sending text too large for one property in INCR chunks kept in mTransfers and
 * continued as each requestor deletes the previous chunk. getText asks the current owner for
 * UTF8_STRING and then STRING, and pumps only this window's selection events until an answer
 * arrives or the deadline passes. Between getText and handleEvent, the flags mWaiting, mAnswered,
 * mIncoming and mAnswerOk carry one read's progress, and mAnswer collects its text.
 */
#include "Platform/CX11Clipboard.h"

#include "Platform/CMonotonicClock.h"
#include "Platform/CX11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>

namespace tal {

namespace {

// Bytes below 0x80 are copied; each higher byte becomes two UTF-8 bytes, e.g. 0xE9 gives 0xC3
// 0xA9.
std::string latin1ToUtf8(const unsigned char* bytes, std::size_t count) {
    std::string out;
    // Only a lower bound: each byte of 0x80 or more adds a second byte.
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] < 0x80) {
            out.push_back(char(bytes[i]));
        } else {
            out.push_back(char(0xc0 | (bytes[i] >> 6)));
            out.push_back(char(0x80 | (bytes[i] & 0x3f)));
        }
    }
    return out;
}

// Characters above 255 (and broken sequences) become '?'.
std::string utf8ToLatin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(char(c));
            ++i;
            continue;
        }
        // The lead byte gives the sequence length; a stray continuation byte or a lead of 0xF8 or
        // more gets length 1 and so counts as broken.
        int length = (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 1;
        unsigned int code = length == 2 ? c & 0x1fu : length == 3 ? c & 0x0fu : c & 0x07u;
        // A sequence cut off by the end of the string is broken.
        bool valid = length > 1 && i + std::size_t(length) <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char cc = static_cast<unsigned char>(utf8[i + std::size_t(k)]);
            valid = (cc & 0xc0) == 0x80;
            code = (code << 6) | (cc & 0x3fu);
        }
        // C3 A9 decodes to 0xE9 and is kept as that one byte; E2 82 AC decodes to 0x20AC, above
        // 255, and becomes '?'.
        out.push_back(valid && code <= 0xff ? char(code) : '?');
        // A broken sequence skips only its first byte, so its following bytes are read again; each
        // stray continuation byte among them becomes its own '?'.
        i += valid ? std::size_t(length) : 1;
    }
    return out;
}

} // namespace

// The predicate for XCheckIfEvent: it accepts only selection and property events addressed to this
// clipboard's window.
int CX11Clipboard::isSelectionEvent(Display*, XEvent* event, XPointer self) {
    const Window w = Window(reinterpret_cast<CX11Clipboard*>(self)->mWindow);
    switch (event->type) {
    case SelectionNotify: return event->xselection.requestor == w;
    case SelectionRequest: return event->xselectionrequest.owner == w;
    case SelectionClear: return event->xselectionclear.window == w;
    case PropertyNotify: return event->xproperty.window == w;
    default: return 0;
    }
}

CX11Clipboard::~CX11Clipboard() { destroy(); }

// Calling it again first tears down the previous window. The window selects property changes so
// that the chunks of incoming INCR answers are seen.
bool CX11Clipboard::create(CX11Display& display) {
    destroy();
    Display* d = display.xdisplay();
    if (d == nullptr)
        return false;
    mDisplay = &display;
    mWindow = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, Window(mWindow), PropertyChangeMask);   // chunks of INCR answers
    display.setClipboard(this);
    return true;
}

// Stops watching the requestors of unfinished outgoing transfers before the window goes.
void CX11Clipboard::destroy() {
    if (mDisplay == nullptr)
        return;
    mDisplay->setClipboard(nullptr);
    if (Display* d = mDisplay->xdisplay()) {
        for (const Transfer& transfer : mTransfers)
            XSelectInput(d, Window(transfer.requestor), NoEventMask);
        XDestroyWindow(d, Window(mWindow));
        XFlush(d);
    }
    mDisplay = nullptr;
    mWindow = 0;
    mOwned = false;
    mText.clear();
    mTransfers.clear();
    mIncoming = false;
}

bool CX11Clipboard::setText(const std::string& utf8) {
    if (mDisplay == nullptr)
        return false;
    Display* d = mDisplay->xdisplay();
    const Atom clipboard = Atom(mDisplay->atom("CLIPBOARD"));
    mText = utf8;
    XSetSelectionOwner(d, clipboard, Window(mWindow), CurrentTime);
    // Ownership counts only when the server confirms it.
    mOwned = XGetSelectionOwner(d, clipboard) == Window(mWindow);
    XFlush(d);
    return mOwned;
}

bool CX11Clipboard::getText(std::string& utf8, int timeoutMs) {
    utf8.clear();
    if (mDisplay == nullptr)
        return false;
    Display* d = mDisplay->xdisplay();
    const Atom clipboard = Atom(mDisplay->atom("CLIPBOARD"));
    // The server knows the owner; our note of it may lag behind a SelectionClear not yet read.
    const Window owner = XGetSelectionOwner(d, clipboard);
    // Keeps the local text only while the server still names this window as the owner.
    mOwned = mOwned && owner == Window(mWindow);
    if (mOwned) {
        utf8 = mText;
        return true;
    }
    if (owner == None)
        return false;
    // Negative timeouts become 0; milliseconds become nanoseconds, e.g. 250 gives 250,000,000.
    const std::uint64_t timeout = std::uint64_t(timeoutMs > 0 ? timeoutMs : 0) * 1000000u;
    std::uint64_t deadline = getMonotonicNanos() + timeout;
    // STRING is asked for only when the owner answered UTF8_STRING without usable text; both tries
    // share one deadline.
    for (const char* target : {"UTF8_STRING", "STRING"}) {
        XConvertSelection(d, clipboard, Atom(mDisplay->atom(target)), Atom(mDisplay->atom("TAL_CLIPBOARD")),
                          Window(mWindow), CurrentTime);
        XFlush(d);
        mWaiting = true;
        mAnswered = false;
        mIncoming = false;
        mLastChunkAt = 0;
        while (!mAnswered) {
            // Only the selection's events are taken; the windows' events stay queued for their
            // dispatch (their sinks may be inside the call that reads the clipboard).
            XEvent event;
            while (!mAnswered && XCheckIfEvent(d, &event, &isSelectionEvent, reinterpret_cast<XPointer>(this)))
                handleEvent(event);
            const std::uint64_t now = getMonotonicNanos();
            if (mAnswered)
                break;
            // Each chunk that arrives pushes the deadline to at least its arrival plus the
            // timeout, so a slow but live transfer is not cut off.
            if (mLastChunkAt != 0)          // a transfer in chunks waits from its last chunk
                deadline = std::max(deadline, mLastChunkAt + timeout);
            if (now >= deadline)
                break;
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            // Rounds the wait up to whole milliseconds, e.g. 1.5 ms left gives 2, so a remainder
            // under 1 ms never becomes a 0 ms poll that returns at once.
            poll(&p, 1, int((deadline - now + 999999u) / 1000000u));
        }
        mWaiting = false;
        if (!mAnswered) {                   // the owner did not answer (or finish) in time
            // An abandoned INCR read removes its partly written property.
            if (mIncoming)
                XDeleteProperty(d, Window(mWindow), Atom(mDisplay->atom("TAL_CLIPBOARD")));
            mIncoming = false;
            mAnswer.clear();
            return false;
        }
        if (mAnswerOk) {
            utf8.swap(mAnswer);
            return true;
        }
    }
    return false;
}

// Returns true when the event concerned this clipboard, whether or not anything was done with it.
bool CX11Clipboard::handleEvent(XEvent& event) {
    if (mDisplay == nullptr)
        return false;
    Display* d = mDisplay->xdisplay();
    switch (event.type) {
    case SelectionClear:
        if (event.xselectionclear.window != Window(mWindow))
            return false;
        mOwned = false;
        mText.clear();
        return true;
    case SelectionRequest: {
        const XSelectionRequestEvent& request = event.xselectionrequest;
        if (request.owner != Window(mWindow))
            return false;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = d;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        // Obsolete clients name no property: the target's name is used.
        const Atom property = request.property != None ? request.property : request.target;
        // A reply whose property stays None tells the requestor the request was refused: not
        // owned, another selection, or an unknown target.
        reply.property = None;
        const Atom utf8Atom = Atom(mDisplay->atom("UTF8_STRING"));
        if (mOwned && request.selection == Atom(mDisplay->atom("CLIPBOARD"))) {
            // Idle outgoing transfers are dropped before a new request may start another.
            dropIdleTransfers(getMonotonicNanos());
            if (request.target == Atom(mDisplay->atom("TARGETS"))) {
                const Atom targets[] = {Atom(mDisplay->atom("TARGETS")), utf8Atom, XA_STRING,
                                        Atom(mDisplay->atom("TEXT"))};
                XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(targets), 4);
                reply.property = property;
            } else if (request.target == utf8Atom || request.target == Atom(mDisplay->atom("TEXT"))) {
                answerWith(request.requestor, property, utf8Atom, mText);
                reply.property = property;
            } else if (request.target == XA_STRING) {
                answerWith(request.requestor, property, XA_STRING, utf8ToLatin1(mText));
                reply.property = property;
            }
        }
        XSendEvent(d, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(d);
        return true;
    }
    case SelectionNotify: {
        const XSelectionEvent& notify = event.xselection;
        if (notify.requestor != Window(mWindow))
            return false;
        // While an INCR read is under way, its data comes through PropertyNotify, so a further
        // SelectionNotify is ignored.
        if (!mWaiting || mIncoming)
            return true;                    // a late answer to a read that gave up
        mAnswered = true;
        mAnswerOk = false;
        mAnswer.clear();
        if (notify.property == None)
            return true;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, Window(mWindow), notify.property, 0, 0x1000000, True, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success) {
            // mAnswered stays false so getText keeps waiting, from now on for chunks.
            if (type == Atom(mDisplay->atom("INCR"))) {
                // Deleting the header (done by the read) asks for the first chunk.
                mAnswered = false;
                mIncoming = true;
                mIncomingLatin1 = false;
                mLastChunkAt = getMonotonicNanos();
            } else if (format == 8 && type == Atom(mDisplay->atom("UTF8_STRING"))) {
                mAnswer.assign(reinterpret_cast<const char*>(data), count);
                mAnswerOk = true;
            } else if (format == 8 && type == XA_STRING) {
                mAnswer = latin1ToUtf8(data, count);
                mAnswerOk = true;
            }
            if (data)
                XFree(data);
        }
        return true;
    }
    case PropertyNotify: {
        const XPropertyEvent& change = event.xproperty;
        if (change.window == Window(mWindow)) {
            if (change.state == PropertyNewValue && mWaiting && mIncoming &&
                change.atom == Atom(mDisplay->atom("TAL_CLIPBOARD")))
                readIncomingChunk(change.atom);
            return true;
        }
        // On a requestor's window, deleting the property means the last chunk was read and the
        // next one is due.
        return change.state == PropertyDelete && continueTransfer(change.window, change.atom);
    }
    default:
        return false;
    }
}

// A positive mChunkSize overrides the server limit. Otherwise the server's largest request,
// counted in 4-byte units, is turned into bytes less 256 for the request header: 65535 units gives
// 261,884 bytes.
std::size_t CX11Clipboard::chunkSize() const {
    if (mChunkSize > 0)
        return mChunkSize;
    Display* d = mDisplay->xdisplay();
    const long maxRequest = XExtendedMaxRequestSize(d) > 0 ? XExtendedMaxRequestSize(d) : XMaxRequestSize(d);
    return std::size_t(maxRequest) * 4 - 256;
}

void CX11Clipboard::answerWith(std::uint64_t requestor, std::uint64_t property, std::uint64_t type, std::string data) {
    Display* d = mDisplay->xdisplay();
    // Text that fits goes into the property in one piece.
    if (data.size() <= chunkSize()) {
        XChangeProperty(d, Window(requestor), Atom(property), Atom(type), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
        return;
    }
    // A new request for the same property ends the transfer that used it.
    std::erase_if(mTransfers, [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
    // Watching the requestor's property deletions drives continueTransfer.
    XSelectInput(d, Window(requestor), PropertyChangeMask);
    const long size = long(data.size());   // a lower bound of the whole, as INCR's header says
    XChangeProperty(d, Window(requestor), Atom(property), Atom(mDisplay->atom("INCR")), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    // Offset 0: the first chunk is sent once the requestor deletes the INCR header.
    mTransfers.push_back(Transfer{requestor, property, type, std::move(data), 0, getMonotonicNanos()});
}

bool CX11Clipboard::continueTransfer(std::uint64_t window, std::uint64_t property) {
    const auto it = std::find_if(mTransfers.begin(), mTransfers.end(), [&](const Transfer& t) {
        return t.requestor == window && t.property == property;
    });
    if (it == mTransfers.end())
        return false;
    Display* d = mDisplay->xdisplay();
    // With 261,884-byte chunks, 600,000 bytes go out as 261,884, 261,884 and 76,232, and then one
    // empty chunk once the offset reaches the end.
    const std::size_t count = std::min(chunkSize(), it->data.size() - it->offset);
    XChangeProperty(d, Window(window), Atom(property), Atom(it->type), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->data.data() + it->offset), int(count));
    it->offset += count;
    it->lastActivity = getMonotonicNanos();
    if (count == 0) {                   // the empty chunk ends the transfer
        XSelectInput(d, Window(window), NoEventMask);
        mTransfers.erase(it);
    }
    XFlush(d);
    return true;
}

void CX11Clipboard::dropIdleTransfers(std::uint64_t now) {
    // Ten seconds in nanoseconds, measured from a transfer's last chunk.
    constexpr std::uint64_t kIdleLimit = 10'000'000'000u;   // a requestor that stopped reading
    Display* d = mDisplay->xdisplay();
    std::erase_if(mTransfers, [&](const Transfer& t) {
        if (now - t.lastActivity < kIdleLimit)
            return false;
        XSelectInput(d, Window(t.requestor), NoEventMask);
        return true;
    });
}

bool CX11Clipboard::readIncomingChunk(std::uint64_t property) {
    Display* d = mDisplay->xdisplay();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Every chunk, even one that is refused, counts as activity and so extends getText's deadline.
    mLastChunkAt = getMonotonicNanos();
    const bool read = XGetWindowProperty(d, Window(mWindow), Atom(property), 0, 0x1000000, True, AnyPropertyType,
                                         &type, &format, &count, &after, &data) == Success;
    const bool text = read && format == 8 &&
                      (type == Atom(mDisplay->atom("UTF8_STRING")) || type == XA_STRING);
    // A zero-length property marks the end of the transfer, whatever its type.
    if (read && count == 0) {           // the empty chunk: the whole text has arrived
        mIncoming = false;
        mAnswered = true;
        mAnswerOk = true;
        if (mIncomingLatin1)
            mAnswer = latin1ToUtf8(reinterpret_cast<const unsigned char*>(mAnswer.data()), mAnswer.size());
    } else if (text && mAnswer.size() + count <= kMaxIncomingBytes) {
        mIncomingLatin1 = type == XA_STRING;
        mAnswer.append(reinterpret_cast<const char*>(data), count);
    } else {                            // not text, or too large: give up (the owner drops it later)
        // A failed property read also lands here.
        mIncoming = false;
        mAnswered = true;
        mAnswerOk = false;
        mAnswer.clear();
    }
    if (data)
        XFree(data);
    return true;
}

} // namespace tal
