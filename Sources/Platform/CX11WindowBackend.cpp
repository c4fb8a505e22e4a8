/*
 * Puts the editor's windows on X: createWindow makes one CX11Window per Entry, keyed by a
 * WindowId, and the Entry is that window's listener, so X events come in through Entry::onX11Event
 * into handle. handle turns them into CNativeEvents in points, dividing by the window's scale, and
 * hands them to the window's sink. Paint events are not sent at once: they build up as damage in
 * the Entry. processEvents runs when the display's descriptor is readable or a posted drain
 * arrives; it dispatches, refreshes ancestry and viewability, delivers the damage as one Paint per
 * window, then flushes the staged presents. mDepth counts nested processEvents calls, and every
 * call that talks to the server ends in scheduleDrain.
 */
#include "Platform/CX11WindowBackend.h"

#include "Core/CError.h"
#include "Core/CString.h"
#include "Platform/CNativeWindowSink.h"
#include "Platform/CRunLoopMainLoopTimers.h"

#include <algorithm>
#include <cmath>

namespace tal {

namespace {

// Live backends by serial number, so that a posted drain that arrives after its backend went
// finds nothing (main thread).
std::map<std::int64_t, CX11WindowBackend*> gLiveBackends;
// Each posted drain gets its own serial, starting at 1, so a backend can have one entry per drain
// it posted.
std::int64_t gNextSerial = 1;

// Rounds points times scale and clamps the result to 1..32767; for example 100.4 points at scale
// 1.5 gives 150.6, which becomes 151, and 0 points gives 1, so a window is never empty.
int pixelsOf(double points, double scale) {
    const double v = std::round(points * scale);
    return v < 1.0 ? 1 : v > 32767.0 ? 32767 : int(v);
}

// Held mouse buttons go into the modifier bits along with Shift, Ctrl and Alt.
std::uint32_t modifiersOf(const CX11Event& e) {
    std::uint32_t m = 0;
    if (e.isShift) m |= CNativeEvent::kShift;
    if (e.isCtrl) m |= CNativeEvent::kCtrl;
    if (e.isAlt) m |= CNativeEvent::kAlt;
    if (e.buttonL) m |= CNativeEvent::kLeftButton;
    if (e.buttonR) m |= CNativeEvent::kRightButton;
    if (e.buttonM) m |= CNativeEvent::kMiddleButton;
    return m;
}

// Arrow and any value not listed map to the arrow; hiding the cursor is done apart from this, in
// applyCursor.
CX11Window::Cursor x11CursorOf(CWindowBackend::Cursor cursor) {
    switch (cursor) {
    case CWindowBackend::Cursor::Hand: return CX11Window::Cursor::Hand;
    case CWindowBackend::Cursor::Text: return CX11Window::Cursor::Text;
    case CWindowBackend::Cursor::Crosshair: return CX11Window::Cursor::Crosshair;
    case CWindowBackend::Cursor::Move: return CX11Window::Cursor::Move;
    case CWindowBackend::Cursor::ResizeHorizontal: return CX11Window::Cursor::ResizeHorizontal;
    case CWindowBackend::Cursor::ResizeVertical: return CX11Window::Cursor::ResizeVertical;
    default: return CX11Window::Cursor::Arrow;
    }
}

} // namespace

// The run loop is detached first so no fd callback reaches a half-destroyed backend, and the
// windows go before the display closes, since each window needs its display. Removing this
// backend's serials makes any drain still posted find nothing.
CX11WindowBackend::~CX11WindowBackend() {
    if (CWindowBackend::current() == this)
        CWindowBackend::setCurrent(nullptr);
    detachRunLoop();
    mWindows.clear();
    mDestroyed.clear();
    mClipboard.destroy();
    mDisplay.close();
    for (auto it = gLiveBackends.begin(); it != gLiveBackends.end();)
        it = it->second == this ? gLiveBackends.erase(it) : std::next(it);
}

// The clipboard is made only once the display is open.
bool CX11WindowBackend::open(const std::string& displayName, std::string& error) {
    if (!mDisplay.open(displayName, error))
        return false;
    mClipboard.create(mDisplay);
    return true;
}

// Detaching first keeps at most one descriptor watch. mLoop is set only on success, so
// detachRunLoop never unwatches a watch of 0.
bool CX11WindowBackend::attachRunLoop(CRunLoopMainLoopTimers& loop) {
    detachRunLoop();
    if (!mDisplay.isOpen())
        return false;
    mWatch = loop.watchFd(mDisplay.fd(), &CX11WindowBackend::onReadable, this);
    if (mWatch == 0)
        return false;
    mLoop = &loop;
    return true;
}

void CX11WindowBackend::detachRunLoop() {
    if (mLoop)
        mLoop->unwatchFd(mWatch);
    mLoop = nullptr;
    mWatch = 0;
}

void CX11WindowBackend::onReadable(int, void* self) { static_cast<CX11WindowBackend*>(self)->processEvents(); }

// The serial is removed before processing, and mDrainPosted is cleared, so the scheduleDrain at
// the end of processEvents can post a new drain.
void CX11WindowBackend::drainPosted(void*, std::int64_t serial) {
    const auto it = gLiveBackends.find(serial);
    if (it == gLiveBackends.end())
        return;
    CX11WindowBackend* self = it->second;
    gLiveBackends.erase(it);
    self->mDrainPosted = false;
    self->processEvents();
}

// Scales outside 0.5..8 are ignored and the previous one stays. mScreenScale converts screen
// positions (window origins, pointer, screens); each window's own params.scale converts its size
// and event coordinates.
void CX11WindowBackend::setScreenScale(double scale) noexcept {
    if (scale >= 0.5 && scale <= 8.0)
        mScreenScale = scale;
}

// The pointer stays owned by mWindows and is valid only until destroyWindow takes the entry out.
CX11WindowBackend::Entry* CX11WindowBackend::find(WindowId id) const {
    const auto it = mWindows.find(id);
    return it != mWindows.end() ? it->second.get() : nullptr;
}

bool CX11WindowBackend::hasKeyboardFocus(WindowId id) const {
    const Entry* e = find(id);
    return e != nullptr && e->focused;
}

std::uint64_t CX11WindowBackend::xWindowOf(WindowId id) const {
    const Entry* e = find(id);
    return e ? e->window.id() : 0;
}

const CX11Surface* CX11WindowBackend::surfaceOf(WindowId id) const {
    const Entry* e = find(id);
    return e ? &e->window.surface() : nullptr;
}

// A negative or NaN size or scale fails the check, because every comparison with NaN is false; a
// zero size passes and becomes 1 pixel through pixelsOf. On failure id stays 0.
CError* CX11WindowBackend::createWindow(const WindowParams& params, CNativeWindowSink* sink, WindowId& id) {
    id = 0;
    if (!mDisplay.isOpen())
        return newError("@talstr_CX11WindowBackend_NoDisplay No X display is open.");
    if (!(params.width >= 0.0 && params.height >= 0.0 && params.scale > 0.0))
        return newError("@talstr_CX11WindowBackend_BadSize Bad window size %1 x %2 at scale %3.", CString::emptyString,
                        CString(std::to_string(params.width).c_str()), CString(std::to_string(params.height).c_str()),
                        CString(std::to_string(params.scale).c_str()));
    // The Entry lives on the heap so its address, used as listener and as the key of ancestor
    // watches, stays fixed while the map changes.
    auto entry = std::make_unique<Entry>();
    entry->backend = this;
    entry->params = params;
    entry->sink = sink;
    entry->window.setSurfaceMode(mSurfaceMode);
    const int w = pixelsOf(params.width, params.scale), h = pixelsOf(params.height, params.scale);
    std::string error;
    bool made = false;
    if (params.hostParent != 0) {
        // A child starts unmapped; setVisible shows it later.
        made = entry->window.createChild(mDisplay, params.hostParent, w, h, error, false);
    } else {
        // A transientFor id that is not found gives 0, meaning no owner. The position is scaled by
        // the screen scale, the size by the window's scale.
        const std::uint64_t owner = params.transientFor ? xWindowOf(params.transientFor) : 0;
        made = entry->window.createTopLevel(mDisplay, params.popup ? CX11Window::Kind::Popup : CX11Window::Kind::Tool,
                                            int(std::lround(params.x * mScreenScale)),
                                            int(std::lround(params.y * mScreenScale)), w, h, owner, "", error);
        if (made)
            entry->window.setShaped(params.shaped);
    }
    if (!made)
        return newError("@talstr_CX11WindowBackend_Create The window cannot be made: %1", CString::emptyString,
                        CString(error.c_str()));
    // The id is taken only once the window exists, and ids are never reused.
    id = mNextId++;
    entry->id = id;
    entry->window.setListener(entry.get());
    watchAncestors(*entry);
    // Only the hidden state needs sending to a new window; otherwise it keeps the cursor it was
    // made with until setCursor.
    if (mCursorHidden)
        applyCursor(*entry);
    mWindows.emplace(id, std::move(entry));
    scheduleDrain();
    return nullptr;
}

// The entry leaves the map first, so a re-entrant find for this id fails. When handling is nested
// (mDepth > 0), the entry is parked in mDestroyed because handle may still be running on it; it is
// freed when the outermost processEvents ends. Otherwise the unique_ptr frees it on return.
void CX11WindowBackend::destroyWindow(WindowId id) {
    const auto it = mWindows.find(id);
    if (it == mWindows.end())
        return;
    std::unique_ptr<Entry> entry = std::move(it->second);
    mWindows.erase(it);
    // A window the server destroyed went with a window it lay in, which may be gone as well.
    for (std::uint64_t ancestor : entry->ancestors)
        mDisplay.unwatchAncestor(ancestor, entry.get(), entry->window.isGone());
    entry->window.destroy();
    entry->sink = nullptr;
    // An event of this window may be being handled right now.
    if (mDepth > 0)
        mDestroyed.push_back(std::move(entry));
    scheduleDrain();
}

// The whole window becomes damage in points and counts as exposed. For example 200 x 100 points at
// scale 2 becomes 400 x 200 pixels with damage (0, 0)-(200, 100).
void CX11WindowBackend::resizeToParams(Entry& e) {
    e.window.resize(pixelsOf(e.params.width, e.params.scale), pixelsOf(e.params.height, e.params.scale));
    e.damageX0 = 0.0;
    e.damageY0 = 0.0;
    e.damageX1 = e.params.width;
    e.damageY1 = e.params.height;
    e.isExposed = true;
}

// Stops watching the old ancestors that are no longer on the path, then calls watchAncestor for
// every current one, including those already watched.
void CX11WindowBackend::watchAncestors(Entry& e) {
    std::vector<std::uint64_t> now;
    mDisplay.ancestorsOf(e.window.id(), now);   // the windows known, also when the chain broke
    for (std::uint64_t old : e.ancestors)
        if (std::find(now.begin(), now.end(), old) == now.end())
            mDisplay.unwatchAncestor(old, &e);
    for (std::uint64_t ancestor : now)
        mDisplay.watchAncestor(ancestor, &e);
    e.ancestors = now;
}

// A Viewability event goes out only when the state differs from the last one told.
void CX11WindowBackend::refreshViewability(Entry& e) {
    e.isViewable = mDisplay.isViewable(e.window.id());
    if (e.isViewable == e.isViewableTold)
        return;
    e.isViewableTold = e.isViewable;
    CNativeEvent out;
    out.type = CNativeEvent::Type::Viewability;
    out.isViewable = e.isViewable;
    deliver(e.id, out);
}

// resized compares against the old size before negative sizes are clamped to 0. Child windows are
// not moved, because the host places them.
void CX11WindowBackend::setFrame(WindowId id, double x, double y, double width, double height) {
    Entry* e = find(id);
    if (!e)
        return;
    const bool resized = width != e->params.width || height != e->params.height;
    e->params.x = x;
    e->params.y = y;
    e->params.width = std::max(width, 0.0);
    e->params.height = std::max(height, 0.0);
    if (e->window.kind() != CX11Window::Kind::Child)
        e->window.move(int(std::lround(x * mScreenScale)), int(std::lround(y * mScreenScale)));
    if (resized)
        resizeToParams(*e);
    scheduleDrain();
}

// !(scale > 0.0) also rejects NaN, and an unchanged scale does nothing.
void CX11WindowBackend::setScale(WindowId id, double scale) {
    Entry* e = find(id);
    if (!e || !(scale > 0.0) || scale == e->params.scale)
        return;
    e->params.scale = scale;
    resizeToParams(*e);
    scheduleDrain();
}

void CX11WindowBackend::setVisible(WindowId id, bool visible) {
    Entry* e = find(id);
    if (!e || e->visible == visible)
        return;
    e->visible = visible;
    if (visible)
        e->window.show();        // the server's expose asks for the first paint
    else
        e->window.hide();
    scheduleDrain();
}

void CX11WindowBackend::setTitle(WindowId id, const char* utf8Title) {
    if (Entry* e = find(id))
        e->window.setTitle(utf8Title ? utf8Title : "");
    scheduleDrain();
}

// Grows the damage to the bounding box of the old and new rectangles, or takes the new one when
// there was none. For example (0, 0, 10, 10) plus (20, 5, 30, 8) gives (0, 0, 30, 10).
void CX11WindowBackend::Entry::addDamage(double x0, double y0, double x1, double y1) noexcept {
    if (!hasDamage()) {
        damageX0 = x0, damageY0 = y0, damageX1 = x1, damageY1 = y1;
        return;
    }
    damageX0 = std::min(damageX0, x0), damageY0 = std::min(damageY0, y0);
    damageX1 = std::max(damageX1, x1), damageY1 = std::max(damageY1, y1);
}

// Sizes under 1e-5 points are ignored.
void CX11WindowBackend::requestRedraw(WindowId id, double x, double y, double width, double height) {
    Entry* e = find(id);
    if (!e || width < 1e-5 || height < 1e-5)
        return;
    e->addDamage(x, y, x + width, y + height);
    scheduleDrain();
}

void CX11WindowBackend::present(WindowId id, const std::uint8_t* pixels, std::int32_t stride, std::int32_t srcX,
                                std::int32_t srcY, std::int32_t width, std::int32_t height, std::int32_t dstX,
                                std::int32_t dstY) {
    Entry* e = find(id);
    if (!e)
        return;
    // A paint's presents go out together when its delivery ends (processEvents); one outside of
    // event handling goes out at once.
    e->window.stageRgbx(pixels, stride, srcX, srcY, width, height, dstX, dstY);
    if (mDepth == 0)
        e->window.flushPresents();
    scheduleDrain();
}

void CX11WindowBackend::scheduleDrain() {
    // Talking to the server may have read events into Xlib's queue, where the descriptor no longer
    // shows them: a later turn of the loop handles them (inside processEvents it goes round again).
    // Every call that waits for a reply ends here; one that did not could leave the first Expose in
    // the queue, and the editor would wait for it with nothing painted.
    // A paint that waits (a redraw request) is delivered the same way.
    bool isPaintWaiting = false;
    for (const auto& [id, e] : mWindows)
        isPaintWaiting = isPaintWaiting || (e->visible && e->isViewable && e->sink != nullptr && e->hasDamage());
    // A drain is posted only from outside event handling, with a loop attached and none already
    // pending. The serial is registered before posting and removed if postCall fails, so
    // gLiveBackends holds only drains that are pending.
    if (mDepth == 0 && mLoop && !mDrainPosted && (isPaintWaiting || mDisplay.queuedEvents() > 0)) {
        const std::int64_t serial = gNextSerial++;
        gLiveBackends.emplace(serial, this);
        mDrainPosted = mLoop->postCall(&CX11WindowBackend::drainPosted, nullptr, serial);
        if (!mDrainPosted)
            gLiveBackends.erase(serial);
    }
}

void CX11WindowBackend::sync() {
    mDisplay.sync();
    scheduleDrain();
}

// getText may wait up to timeoutMs for a reply, reading events on the way, so a drain follows.
bool CX11WindowBackend::readClipboard(std::string& utf8, int timeoutMs) {
    const bool got = mClipboard.getText(utf8, timeoutMs);
    scheduleDrain();
    return got;
}

// The hidden state overrides the window's cursor, but e.cursor keeps the chosen one, so un-hiding
// brings it back.
void CX11WindowBackend::applyCursor(Entry& e) {
    e.window.setCursor(mCursorHidden ? CX11Window::Cursor::Hidden : x11CursorOf(e.cursor));
}

void CX11WindowBackend::setCursor(WindowId id, Cursor cursor) {
    if (Entry* e = find(id)) {
        e->cursor = cursor;
        applyCursor(*e);
    }
    scheduleDrain();
}

void CX11WindowBackend::setCursorHidden(bool hidden) {
    if (hidden == mCursorHidden)
        return;
    mCursorHidden = hidden;
    for (auto& [id, e] : mWindows)
        applyCursor(*e);
    scheduleDrain();
}

// Both values are 0 when the display gives no pointer position; otherwise the pixels are divided
// by the screen scale.
void CX11WindowBackend::pointerPosition(double& x, double& y) {
    x = y = 0.0;
    int px = 0, py = 0;
    if (mDisplay.pointerPosition(px, py)) {
        x = px / mScreenScale;
        y = py / mScreenScale;
    }
    scheduleDrain();
}

void CX11WindowBackend::warpPointer(double screenX, double screenY) {
    mDisplay.warpPointer(int(std::lround(screenX * mScreenScale)), int(std::lround(screenY * mScreenScale)));
    scheduleDrain();
}

std::uint32_t CX11WindowBackend::pointerState() {
    const std::uint32_t state = mDisplay.pointerState();
    scheduleDrain();
    return state;
}

void CX11WindowBackend::setKeyboardFocus(WindowId id) {
    // Popups leave the focus where it is, as a click on them does.
    if (Entry* e = find(id); e != nullptr && e->visible && e->window.kind() != CX11Window::Kind::Popup)
        e->window.takeFocus();
    scheduleDrain();
}

void CX11WindowBackend::iconify(WindowId id) {
    // Only the decorated windows of their own; the embedded one belongs to the host.
    if (Entry* e = find(id); e != nullptr && e->window.kind() == CX11Window::Kind::Tool)
        mDisplay.iconify(e->window.id());
}

// Picks the screen that holds the point in pixels, else the first screen, else an empty area. For
// example, at scale 2 the point (1000, 300) becomes (2000, 600); with screens at x 0 and x 1920,
// each 1920 wide, the second is chosen and x comes back as 960.
void CX11WindowBackend::screenRect(double pointX, double pointY, double& x, double& y, double& width, double& height) {
    const std::vector<CX11Display::ScreenArea> screens = mDisplay.screens();
    CX11Display::ScreenArea chosen = screens.empty() ? CX11Display::ScreenArea{} : screens.front();
    const double px = pointX * mScreenScale, py = pointY * mScreenScale;
    for (const CX11Display::ScreenArea& s : screens)
        if (px >= s.x && py >= s.y && px < s.x + s.width && py < s.y + s.height) {
            chosen = s;
            break;
        }
    x = chosen.x / mScreenScale;
    y = chosen.y / mScreenScale;
    width = chosen.width / mScreenScale;
    height = chosen.height / mScreenScale;
    scheduleDrain();
}

// The visible area is the overlap of the screen and the work area, or the whole screen when the
// work area is empty or does not overlap. For example, screen (0, 0, 1920, 1080) with work area
// (0, 32, 1920, 1048) at scale 1 gives a visible y of 32 and a height of 1048. With no screens,
// the base class answers.
std::vector<CWindowBackend::Screen> CX11WindowBackend::screens() {
    const CX11Display::ScreenArea work = mDisplay.workArea();
    std::vector<Screen> out;
    for (const CX11Display::ScreenArea& m : mDisplay.screens()) {
        Screen s;
        s.x = m.x / mScreenScale;
        s.y = m.y / mScreenScale;
        s.width = m.width / mScreenScale;
        s.height = m.height / mScreenScale;
        const double x0 = std::max<double>(m.x, work.x), y0 = std::max<double>(m.y, work.y);
        const double x1 = std::min<double>(m.x + m.width, work.x + work.width);
        const double y1 = std::min<double>(m.y + m.height, work.y + work.height);
        const bool visible = work.width > 0 && work.height > 0 && x1 > x0 && y1 > y0;
        s.visibleX = visible ? x0 / mScreenScale : s.x;
        s.visibleY = visible ? y0 / mScreenScale : s.y;
        s.visibleWidth = visible ? (x1 - x0) / mScreenScale : s.width;
        s.visibleHeight = visible ? (y1 - y0) / mScreenScale : s.height;
        out.push_back(s);
    }
    scheduleDrain();
    if (out.empty())
        return CWindowBackend::screens();
    return out;
}

void CX11WindowBackend::windowOrigin(WindowId id, double& x, double& y) {
    x = y = 0.0;
    int px = 0, py = 0;
    if (const Entry* e = find(id); e && e->window.screenPosition(px, py)) {
        x = px / mScreenScale;
        y = py / mScreenScale;
    }
    scheduleDrain();
}

void CX11WindowBackend::Entry::onX11Event(const CX11Event& event) { backend->handle(*this, event); }

// mDelivered counts every event that reaches a sink, for processEvents to return.
void CX11WindowBackend::deliver(WindowId id, const CNativeEvent& event) {
    const Entry* e = find(id);            // a sink may have destroyed the window meanwhile
    if (!e || !e->sink)
        return;
    ++mDelivered;
    e->sink->onNativeEvent(event);
}

void CX11WindowBackend::handle(Entry& entry, const CX11Event& event) {
    const double s = entry.params.scale;
    const WindowId id = entry.id;
    CNativeEvent out;
    out.x = event.x / s;
    out.y = event.y / s;
    out.modifiers = modifiersOf(event);
    switch (event.kind) {
    case CX11Event::Kind::MouseMove:
    case CX11Event::Kind::PointerEnter:
        out.type = CNativeEvent::Type::MouseMove;
        break;
    case CX11Event::Kind::MouseDown:
    case CX11Event::Kind::MouseUp:
        out.down = event.kind == CX11Event::Kind::MouseDown;
        if (event.xbutton != 0) {
            out.type = CNativeEvent::Type::MouseXButton;
            // Extra button 2 becomes 1 and any other extra button becomes 2.
            out.button = event.xbutton == 2 ? 1 : 2;              // 1 back, 2 forward
        } else {
            out.type = CNativeEvent::Type::MouseButton;
            // Left becomes 0, right 1, and every other button 2.
            out.button = event.button == CX11Event::kButtonLeft ? 0 : event.button == CX11Event::kButtonRight ? 1 : 2;
            out.doubleClick = event.isDoubleClick;
        }
        // A click gives the editor's windows the keyboard (popups leave it where it is).
        if (out.down && entry.window.kind() != CX11Window::Kind::Popup)
            entry.window.takeFocus();
        break;
    case CX11Event::Kind::Wheel:
        // Horizontal wheel events are dropped.
        if (event.horizontal)
            return;
        out.type = CNativeEvent::Type::MouseWheel;
        out.delta = event.delta;
        break;
    case CX11Event::Kind::PointerLeave:
        out.type = CNativeEvent::Type::MouseExit;
        break;
    case CX11Event::Kind::KeyDown:
    case CX11Event::Kind::KeyUp:
        out.type = event.kind == CX11Event::Kind::KeyDown ? CNativeEvent::Type::KeyPress : CNativeEvent::Type::KeyRelease;
        out.keycode = event.keyCode;
        break;
    // Gaining focus is only recorded, not delivered; losing it is both recorded and delivered.
    case CX11Event::Kind::FocusGained:
        entry.focused = true;
        return;
    case CX11Event::Kind::FocusLost:
        entry.focused = false;
        out.type = CNativeEvent::Type::FocusLost;
        break;
    case CX11Event::Kind::Paint:
        // Damage only builds up here; processEvents delivers it as a single Paint.
        entry.addDamage(event.x / s, event.y / s, (event.x + event.width) / s, (event.y + event.height) / s);
        entry.isExposed = true;
        entry.isViewabilityStale |= !entry.isViewable;   // an exposure comes only to a window that can be seen
        return;
    case CX11Event::Kind::Shown:
    // Viewability is queried later, once per round, in processEvents.
    case CX11Event::Kind::Hidden:
        entry.isViewabilityStale = true;
        return;
    case CX11Event::Kind::Reparented:
    case CX11Event::Kind::AncestorChanged:
        entry.isAncestryStale = entry.isViewabilityStale = true;
        return;
    case CX11Event::Kind::Destroyed:
    case CX11Event::Kind::CloseRequest: {
        // The window is gone (or its close box was pressed): the id ends here.
        if (event.kind == CX11Event::Kind::Destroyed)
            entry.window.markGone();
        // The sink is taken before destroyWindow clears it, and Closed is sent directly because
        // deliver can no longer find the id.
        CNativeWindowSink* sink = entry.sink;
        destroyWindow(id);
        out.type = CNativeEvent::Type::Closed;
        if (sink) {
            ++mDelivered;
            sink->onNativeEvent(out);
        }
        return;
    }
    default:
        return;
    }
    deliver(id, out);
}

// Returns the number of events delivered. The count resets only at the outermost call, so nested
// calls add to the same total.
int CX11WindowBackend::processEvents() {
    if (!mDisplay.isOpen())
        return 0;
    if (mDepth == 0)
        mDelivered = 0;
    ++mDepth;
    // Requests made by the sinks may read more events into Xlib's queue: go round while there are.
    for (int round = 0; round < 8; ++round) {
        mDisplay.dispatch();
        // The ids are copied because a sink may destroy windows during delivery, and iterating the
        // map itself would then be invalid.
        std::vector<WindowId> ids;
        for (const auto& [id, e] : mWindows)
            ids.push_back(id);
        for (WindowId id : ids) {
            Entry* e = find(id);   // a sink may have destroyed a window meanwhile
            if (e != nullptr && e->isAncestryStale) {
                e->isAncestryStale = false;
                watchAncestors(*e);
            }
            if ((e = find(id)) != nullptr && e->isViewabilityStale) {
                e->isViewabilityStale = false;
                refreshViewability(*e);
            }
        }
        for (WindowId id : ids) {
            Entry* e = find(id);
            if (!e || !e->visible || !e->isViewable || !e->sink || !e->hasDamage())
                continue;
            CNativeEvent paint;
            paint.type = CNativeEvent::Type::Paint;
            paint.x = e->damageX0, paint.y = e->damageY0;
            paint.width = e->damageX1 - e->damageX0, paint.height = e->damageY1 - e->damageY0;
            // A paint with no exposure behind it is marked as only requested.
            paint.isRequestedOnly = !e->isExposed;
            // The damage is cleared before delivery, so a redraw asked for during this paint adds
            // fresh damage for the next round.
            e->damageX0 = e->damageY0 = e->damageX1 = e->damageY1 = 0.0;
            e->isExposed = false;
            deliver(id, paint);
        }
        // Flushing after the paints sends all of a frame's staged presents together.
        for (const auto& [id, e] : mWindows)
            if (e->window.hasStagedPresents())
                e->window.flushPresents();
        if (mDisplay.queuedEvents() == 0)
            break;
    }
    --mDepth;
    // Only the outermost call frees the parked entries, since no handler can still be using them
    // by then.
    if (mDepth == 0) {
        mDestroyed.clear();
        scheduleDrain();   // redraws asked for while the events were handled
    }
    return mDelivered;
}

} // namespace tal
