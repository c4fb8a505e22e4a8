#pragma once
#include "Platform/CNativeEvent.h"
#include "Platform/CWindowBackend.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tal {

// A window backend without a window system: every window is a pixel buffer in memory on a virtual
// screen (1920 x 1080 points at scale 1 unless set otherwise). Tests and tools inject input events,
// which wait, like the paints that redraw requests cause, until processEvents delivers them.
// Showing a window and changing its size or scale asks for a paint of the whole window, as an
// expose would; a paint made of redraw requests alone says so (CNativeEvent::isRequestedOnly). Owned by the test or tool that makes it; main thread only.
class CHeadlessWindowBackend final : public CWindowBackend {
public:
    struct Window {
        WindowParams params;
        CNativeWindowSink* sink = nullptr;   // not owned
        bool visible = false;
        std::string title;
        Cursor cursor = Cursor::Arrow;
        std::int32_t pixelWidth = 0, pixelHeight = 0;
        std::vector<std::uint8_t> pixels;    // R, G, B, A rows of pixelWidth x 4 bytes
        double damageX = 0.0, damageY = 0.0, damageWidth = 0.0, damageHeight = 0.0;   // points
        bool isExposed = false;              // the damage holds more than redraw requests (shown, resized)
        bool isViewable = true;              // false while setViewable hides it: no paints
        int presentCount = 0;                // present calls since creation
        int originQueries = 0;               // windowOrigin calls since creation
    };

    CHeadlessWindowBackend() = default;
    ~CHeadlessWindowBackend() override;

    // --- CWindowBackend ---
    [[nodiscard]] CError* createWindow(const WindowParams& params, CNativeWindowSink* sink, WindowId& id) override;
    void destroyWindow(WindowId id) override;
    void setFrame(WindowId id, double x, double y, double width, double height) override;
    void setScale(WindowId id, double scale) override;
    void setVisible(WindowId id, bool visible) override;
    void setTitle(WindowId id, const char* utf8Title) override;
    void requestRedraw(WindowId id, double x, double y, double width, double height) override;
    void present(WindowId id, const std::uint8_t* pixels, std::int32_t stride, std::int32_t srcX, std::int32_t srcY,
                 std::int32_t width, std::int32_t height, std::int32_t dstX, std::int32_t dstY) override;
    void setCursor(WindowId id, Cursor cursor) override;
    void setCursorHidden(bool hidden) override { mCursorHidden = hidden; }
    void pointerPosition(double& x, double& y) override;
    void warpPointer(double screenX, double screenY) override;
    std::uint32_t pointerState() override { return mPointerState; }
    void setKeyboardFocus(WindowId id) override { mFocusWindow = id; }
    void iconify(WindowId id) override;
    void screenRect(double pointX, double pointY, double& x, double& y, double& width, double& height) override;
    double screenScale() override { return mScreenScale; }
    std::vector<Screen> screens() override { return mScreens; }
    void windowOrigin(WindowId id, double& x, double& y) override;
    int processEvents() override;

    // --- the virtual screen and input (tests, tools) ---
    // One screen of that size at (0, 0), all of it visible.
    void setScreenSize(double width, double height);
    // Several screens, the main one first (at least one).
    void setScreens(std::vector<Screen> screens);
    void setScreenScale(double scale) noexcept override {
        if (scale >= 0.5 && scale <= 8.0)
            mScreenScale = scale;
    }
    // Queues an event for the window; a MouseMove also moves the pointer to the event's position,
    // and every input event sets the held keys and buttons (pointerState) to its modifiers, a
    // button event then with its button down or up as it leaves it.
    // Unknown ids are ignored.
    void injectEvent(WindowId id, const CNativeEvent& event);
    // Queues a pointer event at a screen point (event.x, event.y in screen points) as a window
    // system delivers it: when processEvents delivers it, to the window the last press went down
    // in until its release (the grab), else to the topmost visible window under the point
    // (windowAt), else to `fallback`, with its position made relative to that window. The pointer
    // and the held buttons change as with injectEvent.
    void injectPointerEvent(WindowId fallback, const CNativeEvent& event);
    // As a window system reports a window that can no longer be seen (a host hiding the window it
    // holds the editor in) or can again: the sink hears Viewability at the next processEvents, no
    // paint comes meanwhile, and seen again the window is painted whole, as an expose would.
    void setViewable(WindowId id, bool isViewable);
    // The number of events (input and paints) waiting for processEvents.
    int pendingEventCount() const noexcept;

    // --- queries ---
    const Window* window(WindowId id) const;
    // The ids of the live windows in creation order.
    std::vector<WindowId> windowIds() const;
    // The window a window system would give a pointer event at the screen point: the visible
    // window created last (the topmost) that shows its pixel there (isShownAt); 0 over none.
    WindowId windowAt(double screenX, double screenY) const;
    // Whether the window shows its pixel (x, y) (window pixels inside it): always, unless it is
    // shaped and the pixel's alpha is below kShownAlpha. False outside the window.
    static bool isShownAt(const Window& w, std::int32_t x, std::int32_t y) noexcept;
    bool cursorHidden() const noexcept { return mCursorHidden; }
    // Every warpPointer call so far (screen points), oldest first.
    const std::vector<std::pair<double, double>>& warps() const noexcept { return mWarps; }
    // The window that was last given the keyboard focus (0: none yet).
    WindowId focusWindow() const noexcept { return mFocusWindow; }
    // Whether iconify was called for the window.
    bool isIconified(WindowId id) const;
    void setPointerState(std::uint32_t state) noexcept { mPointerState = state; }

private:
    struct Queued {
        WindowId id;          // the window; for an event on the screen, the fallback
        CNativeEvent event;
        bool isOnScreen;      // injectPointerEvent: the position is a screen point
    };
    void damageAll(Window& w);
    void resizePixels(Window& w);
    // The pointer position (a move's screen point) and the held keys and buttons after the event.
    void takeInputState(const CNativeEvent& event, double screenX, double screenY);

    std::map<WindowId, Window> mWindows;   // by id, which is creation order
    std::vector<Queued> mQueue;            // injected input, oldest first
    WindowId mGrab = 0;                    // the window a held button went down in; 0: none
    WindowId mNextId = 1;
    std::vector<Screen> mScreens{Screen{0, 0, 1920, 1080, 0, 0, 1920, 1080}};
    double mScreenScale = 1.0;
    double mPointerX = 0.0, mPointerY = 0.0;
    bool mCursorHidden = false;
    std::uint32_t mPointerState = 0;
    std::vector<std::pair<double, double>> mWarps;
    WindowId mFocusWindow = 0;
    std::vector<WindowId> mIconified;
};

} // namespace tal
