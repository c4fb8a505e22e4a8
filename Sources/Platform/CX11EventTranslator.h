#pragma once
#include "Platform/CX11Event.h"

#include <cstdint>
#include <vector>

union _XEvent;   // Xlib's XEvent; Xlib's macros stay out of this header
struct _XIC;     // Xlib's input context

namespace tal {

// Turns Xlib events of one window into CX11Event values: buttons 1/2/3 as left/middle/right,
// 4/5 as wheel steps up/down, 6/7 as horizontal ones, 8/9 as the back/forward extra buttons;
// double clicks from the time and distance between presses; Control as "ctrl", Alt (Mod1) as
// "alt"; special keys as the framework's codes from 0xE001, other keys as the first UTF-16 unit
// of their text. With an input context (the display's input method), key presses are looked up
// through it: dead keys, compose sequences and input methods commit text, each character of
// which becomes a key press of its own (characters beyond the first wait in `takePending`).
// Owned by its window; main thread.
class CX11EventTranslator {
public:
    static constexpr std::uint32_t kDoubleClickMs = 400;
    static constexpr int kDoubleClickDistance = 4;     // pixels in each direction

    // --- operations ---
    // Translates one event; returns false for events that give nothing (a key without text, the
    // release of a wheel step, kinds the windows do not use); `out` is then unspecified.
    bool translate(const _XEvent& event, CX11Event& out);
    // The next key press of a committed text that held more than one character; false when none.
    bool takePending(CX11Event& out);
    // Looks key presses up through this input context (not owned; null: plain key lookup).
    void setInputContext(_XIC* context) noexcept { mInputContext = context; }
    _XIC* inputContext() const noexcept { return mInputContext; }

    // --- helpers ---
    // The framework's code of a keysym: 0xE001.. for the special keys, the character (its first
    // UTF-16 unit) for Latin-1 and Unicode keysyms, else 0.
    static int keyCodeOfKeysym(unsigned long keysym) noexcept;
    // The UTF-16 units of UTF-8 text (invalid bytes skipped, control characters dropped).
    static std::vector<int> keyCodesOfText(const char* utf8, int length);

private:
    // A key press through the input context: false when it committed nothing.
    bool translateThroughInputContext(const _XEvent& event, CX11Event& out);

    _XIC* mInputContext = nullptr;
    std::vector<CX11Event> mPending;   // further characters of the last commit, in order

    // The last press, for double clicks.
    unsigned int mLastButton = 0;
    std::uint32_t mLastPressTime = 0;
    int mLastPressX = 0, mLastPressY = 0;
    int mClickCount = 0;
};

} // namespace tal
