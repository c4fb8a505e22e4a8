/*
 * Converts each Xlib event into at most one CX11Event per call, and queues any extra key presses
 * for later. translate is the entry point. It resets the output and the queue, then sends key
 * presses to translateThroughInputContext when an input context is set. Otherwise it switches on
 * the event type, filling the pointer fields through setPointer and the modifier flags through
 * setModifiers. Key codes come from keyCodeOfKeysym and, for committed text, from keyCodesOfText,
 * and both yield UTF-16 units. Button presses update the last-press fields that decide double
 * clicks, so events must be passed in the order the server sent them.
 */
#include "Platform/CX11EventTranslator.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <string>

namespace tal {

namespace {

// Pairs a keysym with the framework code it maps to; kSpecialKeys is searched linearly and the
// first match wins.
struct KeysymCode {
    unsigned long keysym;
    int code;
};

// Keypad twins and ISO_Left_Tab share the code of their main key, so the keypad's navigation keys
// and Tab act the same as the main ones.
constexpr KeysymCode kSpecialKeys[] = {
    {XK_BackSpace, 0xE004}, {XK_Tab, 0xE005},       {XK_ISO_Left_Tab, 0xE005}, {XK_Return, 0xE006},
    {XK_KP_Enter, 0xE006},  {XK_Escape, 0xE001},    {XK_Delete, 0xE003},       {XK_KP_Delete, 0xE003},
    {XK_Insert, 0xE002},    {XK_KP_Insert, 0xE002}, {XK_Home, 0xE007},         {XK_KP_Home, 0xE007},
    {XK_End, 0xE008},       {XK_KP_End, 0xE008},    {XK_Prior, 0xE009},        {XK_KP_Prior, 0xE009},
    {XK_Next, 0xE00A},      {XK_KP_Next, 0xE00A},   {XK_Left, 0xE00B},         {XK_KP_Left, 0xE00B},
    {XK_Right, 0xE00C},     {XK_KP_Right, 0xE00C},  {XK_Up, 0xE00D},           {XK_KP_Up, 0xE00D},
    {XK_Down, 0xE00E},      {XK_KP_Down, 0xE00E},
};

// Mod1 is read as Alt. The button masks report which mouse buttons were held at the time of the
// event, not which one changed.
void setModifiers(unsigned int state, CX11Event& out) {
    out.isCtrl = (state & ControlMask) != 0;
    out.isAlt = (state & Mod1Mask) != 0;
    out.isShift = (state & ShiftMask) != 0;
    out.buttonL = (state & Button1Mask) != 0;
    out.buttonR = (state & Button3Mask) != 0;
    out.buttonM = (state & Button2Mask) != 0;
}

// The pointer position, time and modifiers of a button, motion or crossing event.
template <class PointerEvent>
void setPointer(const PointerEvent& e, CX11Event& out) {
    out.x = e.x;
    out.y = e.y;
    out.rootX = e.x_root;
    out.rootY = e.y_root;
    out.time = std::uint32_t(e.time);
    setModifiers(e.state, out);
}

} // namespace

// Three tiers are tried in order: the special-key table, then Latin-1 keysyms whose value is the
// character, then Unicode keysyms (0x01000000 plus the code point). Anything else, NoSymbol
// included, gives 0, which callers treat as no key.
int CX11EventTranslator::keyCodeOfKeysym(unsigned long keysym) noexcept {
    for (const KeysymCode& k : kSpecialKeys)
        if (k.keysym == keysym)
            return k.code;
    // The gap 0x7f..0x9f leaves out DEL and the C1 controls.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        return int(keysym);                               // Latin-1 keysyms are their characters
    // Example: keysym 0x0101f600 gives ucs 0x1f600, which is above 0xffff, so the result is the
    // high surrogate 0xd800 + (0xf600 >> 10) = 0xd83d and only that first unit is returned.
    if ((keysym & 0xff000000ul) == 0x01000000ul) {        // Unicode keysyms
        const unsigned long ucs = keysym & 0x00fffffful;
        // Control characters and values past the Unicode range give 0.
        if (ucs < 0x20 || ucs > 0x10ffff)
            return 0;
        return ucs > 0xffff ? int(0xd800 + ((ucs - 0x10000) >> 10)) : int(ucs);
    }
    return 0;
}

// Decodes UTF-8 by hand: the lead byte gives the sequence length, and each continuation byte must
// match 10xxxxxx and adds six bits. A bad lead byte, a truncated sequence or a bad continuation
// skips just one byte and resumes at the next, so the following valid character is still found.
std::vector<int> CX11EventTranslator::keyCodesOfText(const char* utf8, int length) {
    std::vector<int> codes;
    for (int i = 0; i < length;) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Lead byte classes: 0xxxxxxx is 1 byte, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is 4.
        // Any other byte, such as a stray continuation byte or 0xf8 and up, gives 0 and fails the
        // validity test below.
        const int size = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        bool valid = size > 0 && i + size <= length;
        // Example: "é" is c3 a9, so size is 2 and ucs starts as 0xc3 & 0x1f = 0x03, then becomes
        // (0x03 << 6) | 0x29 = 0xe9.
        unsigned long ucs = size == 1 ? c : size == 2 ? c & 0x1fu : size == 3 ? c & 0x0fu : c & 0x07u;
        for (int k = 1; valid && k < size; ++k) {
            const unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
            valid = (cc & 0xc0) == 0x80;
            ucs = (ucs << 6) | (cc & 0x3fu);
        }
        if (!valid) {
            ++i;
            continue;
        }
        i += size;
        // Drops C0 controls, DEL, surrogate code points and values past 0x10ffff, so only typeable
        // characters become key codes.
        if (ucs < 0x20 || ucs == 0x7f || ucs > 0x10ffff || (ucs >= 0xd800 && ucs <= 0xdfff))
            continue;
        // Example: U+1F600 splits into 0xd800 + (0xf600 >> 10) = 0xd83d and 0xdc00 + (0xf600 &
        // 0x3ff) = 0xde00, pushed in that order.
        if (ucs > 0xffff) {
            codes.push_back(int(0xd800 + ((ucs - 0x10000) >> 10)));
            codes.push_back(int(0xdc00 + ((ucs - 0x10000) & 0x3ff)));
        } else {
            codes.push_back(int(ucs));
        }
    }
    return codes;
}

// Removes from the front, so characters come out in the order they were committed. translate
// clears the queue, so the caller must drain it before translating the next event.
bool CX11EventTranslator::takePending(CX11Event& out) {
    if (mPending.empty())
        return false;
    out = mPending.front();
    mPending.erase(mPending.begin());
    return true;
}

// Works on a copy, so Control can be cleared for the lookup while the modifiers still come from
// the original state.
bool CX11EventTranslator::translateThroughInputContext(const XEvent& event, CX11Event& out) {
    XKeyEvent e = event.xkey;
    // Control would turn letters into control characters: the key's own character is wanted.
    e.state &= ~unsigned(ControlMask);
    // 32 bytes covers most commits. On XBufferOverflow the returned length is the size needed, so
    // the lookup runs once more with room for it plus one byte.
    std::string text(32, '\0');
    KeySym keysym = NoSymbol;
    Status status = 0;
    int length = Xutf8LookupString(mInputContext, &e, text.data(), int(text.size()), &keysym, &status);
    if (status == XBufferOverflow) {
        text.resize(std::size_t(length) + 1);
        length = Xutf8LookupString(mInputContext, &e, text.data(), int(text.size()), &keysym, &status);
    }
    out.kind = CX11Event::Kind::KeyDown;
    out.time = std::uint32_t(e.time);
    setModifiers(event.xkey.state, out);
    // A key of its own (special keys, plain characters) keeps its code; a commit without one (a
    // composed character, an input method's text) becomes one press per character.
    if (status == XLookupKeySym || status == XLookupBoth) {
        if (const int code = keyCodeOfKeysym(keysym)) {
            out.keyCode = code;
            return true;
        }
    }
    // Only XLookupChars and XLookupBoth carry text. XLookupNone, and XLookupKeySym with a keysym
    // that has no code, end here with nothing.
    if (status != XLookupChars && status != XLookupBoth)
        return false;
    const std::vector<int> codes = keyCodesOfText(text.data(), length);
    if (codes.empty())
        return false;
    // The first character rides on out. Each further character is a copy with its own code and the
    // same time and modifiers, queued for takePending.
    out.keyCode = codes[0];
    for (std::size_t i = 1; i < codes.size(); ++i) {
        CX11Event next = out;
        next.keyCode = codes[i];
        mPending.push_back(next);
    }
    return true;
}

// Resets out and drops queued characters first, so no stale field or pending press leaks into this
// event. Key releases never go through the input context; they take the plain lookup below.
bool CX11EventTranslator::translate(const XEvent& event, CX11Event& out) {
    out = CX11Event{};
    out.window = event.xany.window;
    mPending.clear();
    if (event.type == KeyPress && mInputContext != nullptr)
        return translateThroughInputContext(event, out);
    switch (event.type) {
    case ButtonPress:
    case ButtonRelease: {
        const XButtonEvent& e = event.xbutton;
        const bool down = event.type == ButtonPress;
        setPointer(e, out);
        // Button 4 gives +1 and button 5 gives -1; buttons 6 and 7 do the same on the horizontal
        // axis. Each notch is a press and a release, and only the press is reported.
        if (e.button >= 4 && e.button <= 7) {             // wheel steps come as press and release
            if (!down)
                return false;
            out.kind = CX11Event::Kind::Wheel;
            out.delta = (e.button == 4 || e.button == 6) ? 1 : -1;
            out.horizontal = e.button >= 6;
            return true;
        }
        out.kind = down ? CX11Event::Kind::MouseDown : CX11Event::Kind::MouseUp;
        switch (e.button) {
        case 1: out.button = CX11Event::kButtonLeft; break;
        case 2: out.button = CX11Event::kButtonMiddle; break;
        case 3: out.button = CX11Event::kButtonRight; break;
        // Back and forward also set xbutton to 2 and 1 respectively. Buttons above 9 are dropped.
        case 8: out.button = CX11Event::kButtonBack; out.xbutton = 2; break;
        case 9: out.button = CX11Event::kButtonForward; out.xbutton = 1; break;
        default: return false;
        }
        // A press continues a series when it repeats the last button within kDoubleClickMs and
        // kDoubleClickDistance of the previous press. The unsigned time difference stays correct
        // across the server's 32-bit time wrapping. isDoubleClick is set on every even count, so
        // presses 2 and 4 of a quick series are double clicks and 1 and 3 are not.
        if (down) {
            const bool series = mClickCount > 0 && e.button == mLastButton &&
                                std::uint32_t(e.time) - mLastPressTime <= kDoubleClickMs &&
                                std::abs(e.x - mLastPressX) <= kDoubleClickDistance &&
                                std::abs(e.y - mLastPressY) <= kDoubleClickDistance;
            mClickCount = series ? mClickCount + 1 : 1;
            mLastButton = e.button;
            mLastPressTime = std::uint32_t(e.time);
            mLastPressX = e.x;
            mLastPressY = e.y;
            out.isDoubleClick = mClickCount % 2 == 0;
        }
        return true;
    }
    case MotionNotify: {
        const XMotionEvent& e = event.xmotion;
        out.kind = CX11Event::Kind::MouseMove;
        setPointer(e, out);
        return true;
    }
    case KeyPress:
    case KeyRelease: {
        XKeyEvent e = event.xkey;
        // Control would turn letters into control characters: the key's own character is wanted.
        e.state &= ~unsigned(ControlMask);
        char text[16] = {};
        KeySym keysym = NoSymbol;
        // Called without compose status; its text is used only when the keysym has no code of its
        // own.
        const int length = XLookupString(&e, text, sizeof text, &keysym, nullptr);
        int code = keyCodeOfKeysym(keysym);
        // Example: with Num Lock on, KP_1 has no code in keyCodeOfKeysym, but its text is "1", so
        // code becomes 0x31.
        if (code == 0 && length > 0 && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f)
            code = static_cast<unsigned char>(text[0]);   // keypad digits and the like: Latin-1 text
        if (code == 0)
            return false;
        out.kind = event.type == KeyPress ? CX11Event::Kind::KeyDown : CX11Event::Kind::KeyUp;
        out.keyCode = code;
        out.time = std::uint32_t(e.time);
        setModifiers(event.xkey.state, out);
        return true;
    }
    case EnterNotify:
    case LeaveNotify: {
        const XCrossingEvent& e = event.xcrossing;
        // Ignores crossings caused by grabs, and those where the pointer moves between this window
        // and one of its children, so enter and leave come once per real crossing.
        if (e.mode != NotifyNormal || e.detail == NotifyInferior)
            return false;
        out.kind = event.type == EnterNotify ? CX11Event::Kind::PointerEnter : CX11Event::Kind::PointerLeave;
        setPointer(e, out);
        return true;
    }
    case FocusIn:
    case FocusOut: {
        const XFocusChangeEvent& e = event.xfocus;
        // Ignores focus changes from keyboard grabs, and NotifyPointer ones that only follow the
        // pointer.
        if (e.mode == NotifyGrab || e.mode == NotifyUngrab || e.detail == NotifyPointer)
            return false;
        out.kind = event.type == FocusIn ? CX11Event::Kind::FocusGained : CX11Event::Kind::FocusLost;
        if (mInputContext != nullptr) {   // the input method composes for the focused window only
            if (event.type == FocusIn)
                XSetICFocus(mInputContext);
            else
                XUnsetICFocus(mInputContext);
        }
        return true;
    }
    case Expose: {
        const XExposeEvent& e = event.xexpose;
        out.kind = CX11Event::Kind::Paint;
        out.x = e.x;
        out.y = e.y;
        out.width = e.width;
        out.height = e.height;
        return true;
    }
    case ConfigureNotify: {
        const XConfigureEvent& e = event.xconfigure;
        if (e.window != e.event)                           // a substructure note of another window
            return false;
        out.kind = CX11Event::Kind::Geometry;
        out.x = e.x;
        out.y = e.y;
        out.width = e.width;
        out.height = e.height;
        return true;
    }
    case UnmapNotify:
        out.kind = CX11Event::Kind::Hidden;
        return true;
    case MapNotify:
        out.kind = CX11Event::Kind::Shown;
        return true;
    case ReparentNotify:
        if (event.xreparent.window != event.xreparent.event)   // a substructure note of another window
            return false;
        out.kind = CX11Event::Kind::Reparented;
        return true;
    default:
        return false;
    }
}

} // namespace tal
