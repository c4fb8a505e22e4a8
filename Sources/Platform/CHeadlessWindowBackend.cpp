/*
 * Simulates a window system in memory: each window, keyed in a std::map by an id that only grows,
 * holds its parameters, an RGBA pixel buffer sized from points times scale, and a damage rectangle
 * in points. Showing, resizing or rescaling a window damages all of it, and requestRedraw grows
 * the damage to a bounding box. Injected events wait in mQueue; processEvents delivers them first,
 * mapping screen-point events to a window, then one paint for each visible, viewable window that
 * has damage.
 */
#include "Platform/CHeadlessWindowBackend.h"

#include "Core/CError.h"
#include "Platform/CNativeWindowSink.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace tal {

namespace {

// Rounds points times scale to whole pixels, clamped to 0..32768: 100.4 points at scale 1.5 give
// round(150.6) = 151, and anything that rounds below 1 gives 0.
std::int32_t pixelsOf(double points, double scale) noexcept {
    const double v = std::round(points * scale);
    return v < 1.0 ? 0 : v > 32768.0 ? 32768 : std::int32_t(v);
}

// A side under 1e-5 points counts as no area, so zeroed damage means there is nothing to paint.
bool isEmptyArea(double width, double height) noexcept { return width < 1e-5 || height < 1e-5; }

} // namespace

CHeadlessWindowBackend::~CHeadlessWindowBackend() = default;

CError* CHeadlessWindowBackend::createWindow(const WindowParams& params, CNativeWindowSink* sink, WindowId& id) {
    // id stays 0 on failure; real ids start at 1.
    id = 0;
    // Written as a negated conjunction so that NaN sizes and scales fail as well.
    if (!(params.width >= 0.0 && params.height >= 0.0 && params.scale > 0.0))
        return newError("@talstr_CHeadlessWindowBackend_BadSize Bad window size %1 x %2 at scale %3.",
                        CString::emptyString, CString(std::to_string(params.width).c_str()),
                        CString(std::to_string(params.height).c_str()), CString(std::to_string(params.scale).c_str()));
    Window w;
    w.params = params;
    w.sink = sink;
    resizePixels(w);
    // Ids are never reused, so the map's order is creation order.
    id = mNextId++;
    mWindows.emplace(id, std::move(w));
    return nullptr;
}

void CHeadlessWindowBackend::destroyWindow(WindowId id) {
    mWindows.erase(id);
    std::erase(mIconified, id);
    // Events on the screen find their window when they are delivered; only their fallback is gone.
    std::erase_if(mQueue, [id](const Queued& e) { return e.id == id && !e.isOnScreen; });
    // A destroyed grab window ends the grab, so later screen events go back to hit testing.
    if (mGrab == id)
        mGrab = 0;
}

void CHeadlessWindowBackend::setFrame(WindowId id, double x, double y, double width, double height) {
    auto it = mWindows.find(id);
    if (it == mWindows.end())
        return;
    Window& w = it->second;
    // Compared against the unclamped new size, so a negative size counts as a change even when the
    // clamped result is the same.
    const bool resized = width != w.params.width || height != w.params.height;
    w.params.x = x;
    w.params.y = y;
    w.params.width = std::max(width, 0.0);
    w.params.height = std::max(height, 0.0);
    if (resized) {
        resizePixels(w);
        damageAll(w);
    }
}

void CHeadlessWindowBackend::setScale(WindowId id, double scale) {
    auto it = mWindows.find(id);
    // Scales that are not positive (NaN included) and an unchanged scale are ignored.
    if (it == mWindows.end() || !(scale > 0.0) || scale == it->second.params.scale)
        return;
    it->second.params.scale = scale;
    resizePixels(it->second);
    damageAll(it->second);
}

void CHeadlessWindowBackend::setVisible(WindowId id, bool visible) {
    auto it = mWindows.find(id);
    if (it == mWindows.end() || it->second.visible == visible)
        return;
    it->second.visible = visible;
    // Hiding keeps any damage; only showing adds damage over the whole window.
    if (visible)
        damageAll(it->second);
}

void CHeadlessWindowBackend::setTitle(WindowId id, const char* utf8Title) {
    auto it = mWindows.find(id);
    if (it != mWindows.end())
        it->second.title = utf8Title != nullptr ? utf8Title : "";
}

void CHeadlessWindowBackend::requestRedraw(WindowId id, double x, double y, double width, double height) {
    auto it = mWindows.find(id);
    if (it == mWindows.end() || isEmptyArea(width, height))
        return;
    Window& w = it->second;
    // With no damage yet, the request becomes the damage as it is; otherwise the two rectangles
    // merge into their bounding box, e.g. (0,0,10,10) and (20,5,5,5) give (0,0,25,10).
    if (isEmptyArea(w.damageWidth, w.damageHeight)) {
        w.damageX = x, w.damageY = y, w.damageWidth = width, w.damageHeight = height;
        return;
    }
    const double x0 = std::min(w.damageX, x), y0 = std::min(w.damageY, y);
    const double x1 = std::max(w.damageX + w.damageWidth, x + width);
    const double y1 = std::max(w.damageY + w.damageHeight, y + height);
    w.damageX = x0, w.damageY = y0, w.damageWidth = x1 - x0, w.damageHeight = y1 - y0;
}

void CHeadlessWindowBackend::present(WindowId id, const std::uint8_t* pixels, std::int32_t stride, std::int32_t srcX,
                                     std::int32_t srcY, std::int32_t width, std::int32_t height, std::int32_t dstX,
                                     std::int32_t dstY) {
    auto it = mWindows.find(id);
    if (it == mWindows.end() || pixels == nullptr)
        return;
    Window& w = it->second;
    // Counted before clipping, so a present that copies nothing is still counted.
    ++w.presentCount;
    // Clip the destination to the window, moving the source with it.
    if (dstX < 0) { srcX -= dstX; width += dstX; dstX = 0; }
    if (dstY < 0) { srcY -= dstY; height += dstY; dstY = 0; }
    // The right and bottom edges are then cut to the pixel buffer; e.g. dstX -3 with width 10
    // becomes srcX + 3, width 7, dstX 0.
    width = std::min(width, w.pixelWidth - dstX);
    height = std::min(height, w.pixelHeight - dstY);
    // A source origin that is still negative after clipping skips the copy.
    if (width <= 0 || height <= 0 || srcX < 0 || srcY < 0)
        return;
    // Copies row by row at 4 bytes per pixel; the source stride is in bytes and may differ from
    // the window's row length.
    for (std::int32_t row = 0; row < height; ++row)
        std::memcpy(w.pixels.data() + (std::size_t(dstY + row) * std::size_t(w.pixelWidth) + std::size_t(dstX)) * 4,
                    pixels + std::int64_t(srcY + row) * stride + std::int64_t(srcX) * 4, std::size_t(width) * 4);
}

void CHeadlessWindowBackend::setCursor(WindowId id, Cursor cursor) {
    auto it = mWindows.find(id);
    if (it != mWindows.end())
        it->second.cursor = cursor;
}

void CHeadlessWindowBackend::pointerPosition(double& x, double& y) {
    x = mPointerX;
    y = mPointerY;
}

void CHeadlessWindowBackend::warpPointer(double screenX, double screenY) {
    mPointerX = screenX;
    mPointerY = screenY;
    mWarps.emplace_back(screenX, screenY);
}

void CHeadlessWindowBackend::iconify(WindowId id) {
    // Unknown ids are ignored, and an id is listed at most once.
    if (mWindows.count(id) != 0 && !isIconified(id))
        mIconified.push_back(id);
}

bool CHeadlessWindowBackend::isIconified(WindowId id) const {
    return std::find(mIconified.begin(), mIconified.end(), id) != mIconified.end();
}

void CHeadlessWindowBackend::setScreenSize(double width, double height) {
    mScreens = {Screen{0.0, 0.0, width, height, 0.0, 0.0, width, height}};
}

void CHeadlessWindowBackend::setScreens(std::vector<Screen> screens) {
    // An empty list is ignored, so mScreens always keeps at least one screen, which screenRect
    // depends on.
    if (!screens.empty())
        mScreens = std::move(screens);
}

void CHeadlessWindowBackend::screenRect(double px, double py, double& x, double& y, double& width, double& height) {
    // Falls back to the first (main) screen when the point lies on none; where screens overlap,
    // the first one that contains the point wins.
    const Screen* chosen = &mScreens.front();
    for (const Screen& s : mScreens)
        if (s.x <= px && px < s.x + s.width && s.y <= py && py < s.y + s.height) {
            chosen = &s;
            break;
        }
    x = chosen->x;
    y = chosen->y;
    width = chosen->width;
    height = chosen->height;
}

CWindowBackend::WindowId CHeadlessWindowBackend::windowAt(double screenX, double screenY) const {
    // Walks ids from highest to lowest, so the window created last is hit first.
    for (auto it = mWindows.rbegin(); it != mWindows.rend(); ++it) {
        const WindowParams& p = it->second.params;
        if (!it->second.visible || screenX < p.x || screenX >= p.x + p.width || screenY < p.y ||
            screenY >= p.y + p.height)
            continue;
        // Point offsets become window pixels by flooring them times the scale: 10.7 points at
        // scale 2 is pixel 21.
        const auto pixel = [&](double offset) { return std::int32_t(std::floor(offset * p.scale)); };
        if (isShownAt(it->second, pixel(screenX - p.x), pixel(screenY - p.y)))
            return it->first;
    }
    return 0;
}

bool CHeadlessWindowBackend::isShownAt(const Window& w, std::int32_t x, std::int32_t y) noexcept {
    if (x < 0 || y < 0 || x >= w.pixelWidth || y >= w.pixelHeight)
        return false;
    const std::size_t alpha = (std::size_t(y) * std::size_t(w.pixelWidth) + std::size_t(x)) * 4 + 3;
    return !w.params.shaped || w.pixels[alpha] >= kShownAlpha;
}

void CHeadlessWindowBackend::windowOrigin(WindowId id, double& x, double& y) {
    auto it = mWindows.find(id);
    x = it != mWindows.end() ? it->second.params.x : 0.0;
    y = it != mWindows.end() ? it->second.params.y : 0.0;
    if (it != mWindows.end())
        ++it->second.originQueries;
}

void CHeadlessWindowBackend::injectEvent(WindowId id, const CNativeEvent& event) {
    auto it = mWindows.find(id);
    if (it == mWindows.end())
        return;
    // The window-relative position is turned into a screen point for the pointer state.
    takeInputState(event, it->second.params.x + event.x, it->second.params.y + event.y);
    mQueue.push_back({id, event, false});
}

void CHeadlessWindowBackend::setViewable(WindowId id, bool isViewable) {
    auto it = mWindows.find(id);
    if (it == mWindows.end() || it->second.isViewable == isViewable)
        return;
    it->second.isViewable = isViewable;
    // Becoming viewable damages the whole window; hiding keeps the damage, which processEvents
    // holds back while the window is not viewable.
    if (isViewable)
        damageAll(it->second);
    CNativeEvent event;
    event.type = CNativeEvent::Type::Viewability;
    event.isViewable = isViewable;
    mQueue.push_back({id, event, false});
}

void CHeadlessWindowBackend::injectPointerEvent(WindowId fallback, const CNativeEvent& event) {
    takeInputState(event, event.x, event.y);
    mQueue.push_back({fallback, event, true});
}

void CHeadlessWindowBackend::takeInputState(const CNativeEvent& event, double screenX, double screenY) {
    // Only moves move the pointer; button and key events keep its last position.
    if (event.type == CNativeEvent::Type::MouseMove) {
        mPointerX = screenX;
        mPointerY = screenY;
    }
    // Events that are not input leave the held keys and buttons alone.
    if (event.type != CNativeEvent::Type::Paint && event.type != CNativeEvent::Type::ScaleChanged &&
        event.type != CNativeEvent::Type::Closed && event.type != CNativeEvent::Type::Viewability)
        mPointerState = event.modifiers;
    if (event.type == CNativeEvent::Type::MouseButton) {
        // A button event's modifiers may hold the state before it, as X11's do: afterwards the
        // button is down after a press and up after a release.
        const std::uint32_t bit = event.button == 0   ? CNativeEvent::kLeftButton
                                  : event.button == 1 ? CNativeEvent::kRightButton
                                                      : CNativeEvent::kMiddleButton;
        mPointerState = event.down ? mPointerState | bit : mPointerState & ~bit;
    }
}

int CHeadlessWindowBackend::pendingEventCount() const noexcept {
    // Adds to the queued events the paints that processEvents would make now, using the same
    // visible, viewable and damage test.
    int count = int(mQueue.size());
    for (const auto& [id, w] : mWindows)
        if (w.visible && w.isViewable && !isEmptyArea(w.damageWidth, w.damageHeight))
            ++count;
    return count;
}

int CHeadlessWindowBackend::processEvents() {
    int delivered = 0;
    // Input first, in injection order; events a sink injects now wait for the next call.
    std::vector<Queued> queue;
    // Swapping the queue out lets sinks inject events while the old ones are delivered, without
    // upsetting this loop.
    queue.swap(mQueue);
    for (const Queued& queued : queue) {
        WindowId id = queued.id;
        CNativeEvent event = queued.event;
        if (queued.isOnScreen) {
            // Where the point lies now: an earlier event may have moved or opened a window.
            const WindowId under = mGrab != 0 && mWindows.count(mGrab) != 0 ? mGrab : windowAt(event.x, event.y);
            if (under != 0)
                id = under;
            if (event.type == CNativeEvent::Type::MouseButton || event.type == CNativeEvent::Type::MouseXButton)
                mGrab = event.down ? id : 0;
            double x = 0.0, y = 0.0;
            // Goes through the public windowOrigin, so each screen event adds to that window's
            // originQueries; an unknown id gives origin (0, 0).
            windowOrigin(id, x, y);
            event.x -= x;
            event.y -= y;
        }
        auto it = mWindows.find(id);   // a sink may have destroyed a window meanwhile
        if (it == mWindows.end() || it->second.sink == nullptr)
            continue;
        it->second.sink->onNativeEvent(event);
        ++delivered;
    }
    // Then one paint per visible window with damage.
    for (WindowId id : windowIds()) {
        // Goes over a copy of the ids and looks each one up again, since a sink may create or
        // destroy windows while it handles a paint.
        auto it = mWindows.find(id);
        if (it == mWindows.end())
            continue;
        Window& w = it->second;
        if (!w.visible || !w.isViewable || w.sink == nullptr || isEmptyArea(w.damageWidth, w.damageHeight))
            continue;
        CNativeEvent paint;
        paint.type = CNativeEvent::Type::Paint;
        paint.x = w.damageX, paint.y = w.damageY, paint.width = w.damageWidth, paint.height = w.damageHeight;
        // True when only requestRedraw has added damage since the last paint.
        paint.isRequestedOnly = !w.isExposed;
        // Damage and exposure are cleared before the sink runs, so redraw requests it makes during
        // the paint wait for the next call.
        w.damageX = w.damageY = w.damageWidth = w.damageHeight = 0.0;
        w.isExposed = false;
        w.sink->onNativeEvent(paint);
        ++delivered;
    }
    return delivered;
}

const CHeadlessWindowBackend::Window* CHeadlessWindowBackend::window(WindowId id) const {
    auto it = mWindows.find(id);
    return it != mWindows.end() ? &it->second : nullptr;
}

std::vector<CWindowBackend::WindowId> CHeadlessWindowBackend::windowIds() const {
    std::vector<WindowId> ids;
    ids.reserve(mWindows.size());
    for (const auto& entry : mWindows)
        ids.push_back(entry.first);
    return ids;
}

void CHeadlessWindowBackend::damageAll(Window& w) {
    // Full damage covers the whole window in points, starting at its own (0, 0).
    w.isExposed = true;
    w.damageX = 0.0;
    w.damageY = 0.0;
    w.damageWidth = w.params.width;
    w.damageHeight = w.params.height;
}

void CHeadlessWindowBackend::resizePixels(Window& w) {
    w.pixelWidth = pixelsOf(w.params.width, w.params.scale);
    w.pixelHeight = pixelsOf(w.params.height, w.params.scale);
    // The buffer is reallocated and zeroed, so whatever present had drawn is lost.
    w.pixels.assign(std::size_t(w.pixelWidth) * std::size_t(w.pixelHeight) * 4, 0);
    // A shaped window is a whole rectangle until its pixels say otherwise.
    if (w.params.shaped)
        for (std::size_t i = 3; i < w.pixels.size(); i += 4)
            w.pixels[i] = 255;
}

} // namespace tal
