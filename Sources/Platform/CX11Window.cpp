/*
 * Wraps one X window, made either inside a host's window or under the root, and presents pixels to
 * it through a CX11Surface. createChild and createTopLevel make the X window and hand the common
 * state to finishCreate; destroy undoes it, including cursors cached by setCursor. Presents go
 * through prepareSurface, which remakes the surface whenever the window's size has changed.
 * presentRgbx and stageRgbx also feed each pixel's alpha into mShown through noteShown, and
 * applyShape turns mShown into the bounding shape once a frame has been sent. Most calls do
 * nothing while no window exists, and flush their requests.
 */
#include "Platform/CX11Window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <vector>

namespace tal {

namespace {

// Selects everything the event translator reads: pointer, key, crossing, focus and exposure
// events, plus structure events such as map, unmap, configure and reparent.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                            StructureNotifyMask;

// Our own visual and colormap, whatever the parent's depth; no background, so nothing flashes
// before the first paint.
XSetWindowAttributes baseAttributes(Display* d) {
    // Only the fields named in each XCreateWindow value mask are read, so the zeroed rest does not
    // matter.
    XSetWindowAttributes attributes{};
    attributes.colormap = DefaultColormap(d, DefaultScreen(d));
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    attributes.event_mask = kEventMask;
    return attributes;
}

} // namespace

CX11Window::~CX11Window() { destroy(); }

bool CX11Window::createChild(CX11Display& display, std::uint64_t parent, int width, int height, std::string& error,
                             bool visible) {
    // Any previous window is destroyed first, so a CX11Window can be created again.
    destroy();
    Display* d = display.xdisplay();
    if (d == nullptr || width < 1 || height < 1) {
        error = "No X display or an empty window size.";
        return false;
    }
    // The parent belongs to the host, maybe on another connection: check that it exists.
    XWindowAttributes parentAttributes;
    // Errors of earlier requests (about windows that went with a host's window, say) arrive
    // before the count is taken: only this request's error may refuse the parent.
    display.sync();
    const int errorsBefore = display.errorCount();
    const Status found = XGetWindowAttributes(d, Window(parent), &parentAttributes);
    // The parent counts as missing when the call fails or any X error arrived during it.
    if (!found || display.errorCount() != errorsBefore) {
        error = "The parent window " + std::to_string(parent) + " does not exist.";
        return false;
    }
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attributes = baseAttributes(d);
    // Uses the screen's default depth and visual, not the parent's, with the default colormap from
    // baseAttributes to match.
    const Window window =
        XCreateWindow(d, Window(parent), 0, 0, unsigned(width), unsigned(height), 0, DefaultDepth(d, screen),
                      InputOutput, DefaultVisual(d, screen), CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask,
                      &attributes);
    finishCreate(display, window, Kind::Child, width, height);
    // The XEmbed flag is written whether or not the window is shown, so a child always carries the
    // property before any map.
    setXembedMapped(visible);
    if (visible)
        XMapWindow(d, window);
    display.flush();
    return true;
}

void CX11Window::setXembedMapped(bool mapped) {
    // XEmbed: protocol version 0, and the mapped flag.
    const long xembedInfo[2] = {0, mapped ? 1 : 0};
    const Atom xembedAtom = Atom(mDisplay->atom("_XEMBED_INFO"));
    XChangeProperty(mDisplay->xdisplay(), Window(mWindow), xembedAtom, xembedAtom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(xembedInfo), 2);
}

bool CX11Window::createTopLevel(CX11Display& display, Kind kind, int x, int y, int width, int height,
                                std::uint64_t transientFor, const std::string& title, std::string& error) {
    destroy();
    Display* d = display.xdisplay();
    if (d == nullptr || width < 1 || height < 1 || kind == Kind::Child) {
        error = "No X display, an empty window size or a child window kind.";
        return false;
    }
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attributes = baseAttributes(d);
    // Popups bypass the window manager through override-redirect and ask the server to save what
    // they cover; other kinds get both off.
    attributes.override_redirect = kind == Kind::Popup ? True : False;
    attributes.save_under = kind == Kind::Popup ? True : False;
    const Window window = XCreateWindow(
        d, RootWindow(d, screen), x, y, unsigned(width), unsigned(height), 0, DefaultDepth(d, screen), InputOutput,
        DefaultVisual(d, screen),
        CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask | CWOverrideRedirect | CWSaveUnder, &attributes);
    // The hint names the top-level window above transientFor, so any descendant of it may be
    // passed. 0, or a window whose ancestors cannot be read, sets no hint.
    const std::uint64_t owner = transientFor ? topLevelOf(display, transientFor) : 0;
    if (owner)
        XSetTransientForHint(d, window, Window(owner));
    if (kind == Kind::Tool) {
        Atom deleteAtom = Atom(display.atom("WM_DELETE_WINDOW"));
        XSetWMProtocols(d, window, &deleteAtom, 1);
        const Atom type = Atom(display.atom("_NET_WM_WINDOW_TYPE_DIALOG"));
        XChangeProperty(d, window, Atom(display.atom("_NET_WM_WINDOW_TYPE")), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
        // Placed where asked, not where the window manager likes.
        XSizeHints hints{};
        // USPosition marks the position as chosen by the user rather than by the program.
        hints.flags = PPosition | USPosition;
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints(d, window, &hints);
    }
    finishCreate(display, window, kind, width, height);
    if (kind == Kind::Tool)
        setTitle(title);
    return true;
}

void CX11Window::setTitle(const std::string& utf8Title) {
    if (!mDisplay)
        return;
    Display* d = mDisplay->xdisplay();
    // The title goes into WM_NAME via XStoreName and, as UTF-8, into _NET_WM_NAME.
    XStoreName(d, Window(mWindow), utf8Title.c_str());
    XChangeProperty(d, Window(mWindow), Atom(mDisplay->atom("_NET_WM_NAME")), Atom(mDisplay->atom("UTF8_STRING")), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8Title.data()), int(utf8Title.size()));
    mDisplay->flush();
}

// Shared end of both create calls. mCursor starts as Arrow, so a later setCursor(Arrow) defines
// nothing.
void CX11Window::finishCreate(CX11Display& display, std::uint64_t window, Kind kind, int width, int height) {
    mDisplay = &display;
    mWindow = window;
    mKind = kind;
    mWidth = width;
    mHeight = height;
    mGone = false;
    mCursor = Cursor::Arrow;
    display.flush();
}

// The surface goes first while the display is still known. Removing the listener stops events
// reaching this object. The X window is not destroyed when mGone is set.
void CX11Window::destroy() {
    if (mDisplay == nullptr)
        return;
    mSurface.destroy();
    Display* d = mDisplay->xdisplay();
    mDisplay->removeListener(mWindow);
    if (d) {
        if (!mGone)
            XDestroyWindow(d, Window(mWindow));
        // Cached cursors are freed along with the window.
        for (const auto& [shape, xcursor] : mCursors)
            XFreeCursor(d, ::Cursor(xcursor));
        XFlush(d);
    }
    mCursors.clear();
    mDisplay = nullptr;
    mWindow = 0;
    mWidth = mHeight = 0;
}

void CX11Window::setListener(CX11Display::Listener* listener) {
    if (!mDisplay)
        return;
    if (listener)
        mDisplay->addListener(mWindow, listener);
    else
        mDisplay->removeListener(mWindow);
}

// XMapRaised also lifts the window above its siblings; a child updates its XEmbed flag first.
void CX11Window::show() {
    if (!mDisplay)
        return;
    if (mKind == Kind::Child)
        setXembedMapped(true);
    XMapRaised(mDisplay->xdisplay(), Window(mWindow));
    mDisplay->flush();
}

void CX11Window::hide() {
    if (!mDisplay)
        return;
    if (mKind == Kind::Child)
        setXembedMapped(false);
    XUnmapWindow(mDisplay->xdisplay(), Window(mWindow));
    mDisplay->flush();
}

void CX11Window::move(int x, int y) {
    if (!mDisplay)
        return;
    XMoveWindow(mDisplay->xdisplay(), Window(mWindow), x, y);
    mDisplay->flush();
}

// Same-size calls return early. The surface is remade at the next present because prepareSurface
// sees the new size. A shaped window's mask resets to fully shown until presents write alpha into
// it again.
void CX11Window::resize(int width, int height) {
    if (!mDisplay || width < 1 || height < 1 || (width == mWidth && height == mHeight))
        return;
    mWidth = width;
    mHeight = height;
    XResizeWindow(mDisplay->xdisplay(), Window(mWindow), unsigned(width), unsigned(height));
    if (mIsShaped) {
        mShown.assign(std::size_t(width) * std::size_t(height), 1);
        mIsShapeStale = true;
        applyShape();
    }
    mDisplay->flush();
}

// Child windows are never shaped. Turning shaping on starts with everything shown and nothing
// stale, so the window stays rectangular until a present finds a pixel below kShownAlpha. Turning
// it off marks the shape stale, so applyShape clears the mask.
void CX11Window::setShaped(bool shaped) {
    if (shaped == mIsShaped || mKind == Kind::Child)
        return;
    mIsShaped = shaped;
    mShown.assign(shaped ? std::size_t(mWidth) * std::size_t(mHeight) : 0, 1);
    mIsShapeStale = !shaped;   // a window no longer shaped gets its rectangle back
    applyShape();
}

void CX11Window::noteShown(const std::uint8_t* rows, int strideBytes, int srcX, int srcY, int w, int h, int dstX,
                           int dstY) {
    // Unlike stage, a negative source origin is not clipped here: such a call leaves mShown
    // untouched.
    if (!mIsShaped || rows == nullptr)
        return;
    // Clipped to the window, the source moving with the destination.
    if (dstX < 0) { srcX -= dstX; w += dstX; dstX = 0; }
    if (dstY < 0) { srcY -= dstY; h += dstY; dstY = 0; }
    w = std::min(w, mWidth - dstX);
    h = std::min(h, mHeight - dstY);
    if (w <= 0 || h <= 0 || srcX < 0 || srcY < 0)
        return;
    for (int y = 0; y < h; ++y) {
        // The alpha is the fourth byte of each 4-byte pixel. A pixel counts as shown at
        // kShownAlpha or above, and any change from mShown marks the shape stale.
        const std::uint8_t* alpha = rows + std::int64_t(srcY + y) * strideBytes + std::int64_t(srcX) * 4 + 3;
        std::uint8_t* shown = &mShown[std::size_t(dstY + y) * std::size_t(mWidth) + std::size_t(dstX)];
        for (int x = 0; x < w; ++x, alpha += 4) {
            const std::uint8_t now = *alpha >= kShownAlpha ? 1 : 0;
            mIsShapeStale = mIsShapeStale || shown[x] != now;
            shown[x] = now;
        }
    }
}

// Does nothing unless something changed, so presents that keep the same shape send no shape
// request. Without the Shape extension the stale flag is still cleared.
void CX11Window::applyShape() {
    if (!mIsShapeStale || !mDisplay || mGone)
        return;
    mIsShapeStale = false;
    Display* d = mDisplay->xdisplay();
    int eventBase = 0, errorBase = 0;
    if (!XShapeQueryExtension(d, &eventBase, &errorBase))
        return;
    if (!mIsShaped) {
        // A None mask restores the plain rectangular bounding shape.
        XShapeCombineMask(d, Window(mWindow), ShapeBounding, 0, 0, None, ShapeSet);
        return;
    }
    // The runs of shown pixels of each row; rows with the same runs as the row above widen its
    // band, so a rounded rectangle takes a few rectangles per corner row and one for the rest.
    std::vector<XRectangle> rects;
    std::vector<std::pair<int, int>> runs, bandRuns;
    std::size_t bandStart = 0;
    // Runs are half-open [start, x). Example: rows 0 and 1 with runs (3,97) and (1,99), then rows
    // 2..97 each (0,100), give two one-row rectangles and one rectangle 100 wide and 96 tall. The
    // list stays ordered by y, then x, with each band's rectangles sharing y and height, as
    // YXBanded tells the server.
    for (int y = 0; y <= mHeight; ++y) {
        runs.clear();
        if (y < mHeight) {
            const std::uint8_t* shown = &mShown[std::size_t(y) * std::size_t(mWidth)];
            for (int x = 0; x < mWidth;) {
                if (!shown[x]) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < mWidth && shown[x])
                    ++x;
                runs.emplace_back(start, x);
            }
        }
        // A row joins the current band only when its runs equal the band's exactly. Row 0 always
        // opens a band, and the pass at y == mHeight reads no row and adds nothing.
        if (y > 0 && y < mHeight && runs == bandRuns) {
            for (std::size_t i = bandStart; i < rects.size(); ++i)
                ++rects[i].height;
            continue;
        }
        bandRuns = runs;
        bandStart = rects.size();
        for (const auto& [x0, x1] : runs)
            rects.push_back(XRectangle{short(x0), short(y), static_cast<unsigned short>(x1 - x0), 1});
    }
    XShapeCombineRectangles(d, Window(mWindow), ShapeBounding, 0, 0, rects.data(), int(rects.size()), ShapeSet,
                            YXBanded);
}

// Cursors are created on first use and cached in mCursors until destroy; asking for the current
// cursor again does nothing.
void CX11Window::setCursor(Cursor cursor) {
    if (!mDisplay || cursor == mCursor)
        return;
    Display* d = mDisplay->xdisplay();
    auto it = mCursors.find(cursor);
    if (it == mCursors.end()) {
        ::Cursor made = None;
        if (cursor == Cursor::Hidden) {
            // A cursor of one transparent pixel.
            static const char blank[1] = {0};
            const Pixmap pixmap = XCreateBitmapFromData(d, Window(mWindow), blank, 1, 1);
            XColor black{};
            made = XCreatePixmapCursor(d, pixmap, pixmap, &black, &black, 0, 0);
            XFreePixmap(d, pixmap);
        } else {
            // Arrow, and any kind not listed, gets the left pointer.
            unsigned int shape = XC_left_ptr;
            switch (cursor) {
            case Cursor::Hand: shape = XC_hand2; break;
            case Cursor::Text: shape = XC_xterm; break;
            case Cursor::Crosshair: shape = XC_crosshair; break;
            case Cursor::ResizeHorizontal: shape = XC_sb_h_double_arrow; break;
            case Cursor::ResizeVertical: shape = XC_sb_v_double_arrow; break;
            case Cursor::Move: shape = XC_fleur; break;
            default: break;
            }
            made = XCreateFontCursor(d, shape);
        }
        it = mCursors.emplace(cursor, made).first;
    }
    XDefineCursor(d, Window(mWindow), ::Cursor(it->second));
    mCursor = cursor;
    mDisplay->flush();
}

void CX11Window::warpPointer(int x, int y) {
    if (!mDisplay)
        return;
    // Moves the pointer to (x, y) relative to this window's origin, from wherever it is.
    XWarpPointer(mDisplay->xdisplay(), None, Window(mWindow), 0, 0, 0, 0, x, y);
    mDisplay->flush();
}

void CX11Window::takeFocus() {
    if (!mDisplay)
        return;
    // RevertToParent: if this window becomes unviewable, focus passes to its parent.
    XSetInputFocus(mDisplay->xdisplay(), Window(mWindow), RevertToParent, CurrentTime);
    mDisplay->flush();
}

// Only drops the surface; the next prepareSurface makes one in the new mode.
void CX11Window::setSurfaceMode(CX11Surface::Mode mode) noexcept {
    if (mode != mSurfaceMode) {
        mSurfaceMode = mode;
        mSurface.destroy();
    }
}

// The surface is remade whenever the window's size no longer matches it. create's error message is
// discarded, and the present simply fails.
bool CX11Window::prepareSurface() {
    if (!mDisplay || mGone)
        return false;
    if (mSurface.isCreated() && mSurface.width() == mWidth && mSurface.height() == mHeight)
        return true;
    std::string error;
    return mSurface.create(*mDisplay, mWindow, mWidth, mHeight, mSurfaceMode, error);
}

// ARGB presents do not update mShown, so a shaped window's mask stays as it was.
bool CX11Window::present(const std::uint32_t* pixels, int stride, int x, int y, int w, int h) {
    return prepareSurface() && mSurface.blit(pixels, stride, x, y, w, h);
}

bool CX11Window::presentRgbx(const std::uint8_t* rows, int strideBytes, int srcX, int srcY, int w, int h, int dstX,
                             int dstY) {
    if (!prepareSurface())
        return false;
    // The alpha is noted before sending and the shape is applied after, so the new shape follows
    // pixels the server already has.
    noteShown(rows, strideBytes, srcX, srcY, w, h, dstX, dstY);
    const bool sent = mSurface.blitRgbx(rows, strideBytes, srcX, srcY, w, h, dstX, dstY);
    applyShape();
    return sent;
}

bool CX11Window::stageRgbx(const std::uint8_t* rows, int strideBytes, int srcX, int srcY, int w, int h, int dstX,
                           int dstY) {
    if (!prepareSurface())
        return false;
    noteShown(rows, strideBytes, srcX, srcY, w, h, dstX, dstY);
    // Shape changes noted here wait for flushPresents.
    return mSurface.stage(rows, CX11Surface::Source::Rgbx, strideBytes, srcX, srcY, w, h, dstX, dstY);
}

bool CX11Window::flushPresents() {
    if (mDisplay == nullptr || mGone)
        return false;
    const bool sent = mSurface.flush();
    applyShape();
    return sent;
}

bool CX11Window::screenPosition(int& x, int& y) const {
    x = y = 0;
    if (!mDisplay || mGone)
        return false;
    Window child = None;
    // Converts the window's origin to root coordinates; returns false when the server finds the
    // two windows on different screens.
    return XTranslateCoordinates(mDisplay->xdisplay(), Window(mWindow), Window(mDisplay->rootWindow()), 0, 0, &x,
                                 &y, &child) == True;
}

// Returns the last of the ancestors reported by ancestorsOf, the window itself when it has none,
// or 0 when ancestorsOf fails.
std::uint64_t CX11Window::topLevelOf(CX11Display& display, std::uint64_t window) {
    std::vector<std::uint64_t> ancestors;
    if (!display.ancestorsOf(window, ancestors))
        return 0;
    return ancestors.empty() ? window : ancestors.back();
}

} // namespace tal
