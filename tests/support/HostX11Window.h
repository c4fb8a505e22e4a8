#pragma once
// A host's top-level window on the test's X server, for an editor opened as a Linux host opens it:
// 1200 x 800, mapped. While it lives DISPLAY names that server (the editor opens its own connection
// from it); the old value comes back when it goes.
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace tal::test {

class CHostX11Window {
public:
    explicit CHostX11Window(const std::string& display) {
        if (const char* old = std::getenv("DISPLAY")) {
            mHadDisplay = true;
            mSavedDisplay = old;
        }
        setenv("DISPLAY", display.c_str(), 1);
        mDisplay = XOpenDisplay(display.c_str());
        if (mDisplay == nullptr)
            return;
        mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 1200, 800, 0, 0, 0);
        XMapWindow(mDisplay, mWindow);
        XSync(mDisplay, False);
    }
    ~CHostX11Window() {
        if (mDisplay != nullptr) {
            XDestroyWindow(mDisplay, mWindow);
            XCloseDisplay(mDisplay);
        }
        if (mHadDisplay)
            setenv("DISPLAY", mSavedDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    CHostX11Window(const CHostX11Window&) = delete;
    CHostX11Window& operator=(const CHostX11Window&) = delete;

    bool isOpen() const noexcept { return mDisplay != nullptr; }
    // The window as the editor view's attached() takes it.
    void* parent() const noexcept { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(mWindow)); }

private:
    Display* mDisplay = nullptr;
    Window mWindow = 0;
    bool mHadDisplay = false;
    std::string mSavedDisplay;
};

} // namespace tal::test
