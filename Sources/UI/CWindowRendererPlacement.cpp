// The window renderer's placement: the pixel and window scale, the alignment relative to the
// opener, the flip above it, stored positions, keeping windows on their screen, actual positions.
#include "UI/CWindowRenderer.h"

#include "Core/AppDataText.h"
#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CObjectScheme.h"
#include "Core/CStringList.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "Core/Numeric.h"
#include "UI/CScaleRecord.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"
#include "UI/SchemeThunks.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tal {

namespace {

// Backing scales at or below this are treated as missing, and updateScale then uses a pixel ratio
// of 1.0.
constexpr double kMinimumBackingFactor = 0.01;
// When the main window has "is-retina-mode" set, this replaces the backing scale for every window.
constexpr double kRetinaPixelScale = 2.0;
// constrainWindow leaves alone any window wider or taller than 80% of its screen's visible area.
constexpr double kConstrainLimit = 0.8;
// A window may stick out past the right, bottom or left edge by up to two thirds of its own width
// or height before constrainWindow moves it.
constexpr double kConstrainOverhang = 2.0 / 3.0;
// Kept free at the top and bottom of the screen when deciding whether a popup fits below or above
// its opener.
constexpr double kScreenMargin = 50.0;
// A "cursor" window opens this many points right of and below the mouse position.
constexpr double kCursorOffsetX = 5.0, kCursorOffsetY = 3.0;

// The user's zoom when the editor's root object gives none: the local setting "ui-scale".
double uiScaleSetting() {
    // When parsing fails, the zoom falls back to 1.0. For example, a stored "abc" gives 1.0, not
    // 0.
    bool valid = false;
    const double scale =
        parseDouble(readAppDataString(&CAppData::localScope(), CString("ui-scale"), CString("1.0")), &valid);
    return valid ? scale : 1.0;
}

// Placement uses only the visible part of a screen, while screen hit tests use its full bounds.
CAreaRect visibleRectOf(const CWindowBackend::Screen& s) {
    return {s.visibleX, s.visibleY, s.visibleWidth, s.visibleHeight};
}

} // namespace

// Adds " // " and the object's full name only when the name is non-empty, so the log line can be
// traced to its window.
void CWindowRenderer::logNamed(const char* text) const {
    CString line(text);
    if (!getFullName().isEmpty()) {
        line.append(" // ");
        line.append(getFullName());
    }
    writeLog(line.narrowed().chars8(), true);
}

void CWindowRenderer::initPlacementScheme(CObjectScheme* scheme) {
    // "x" and "y" share one handler, which rereads both, so changing either one updates the whole
    // position.
    addAttrOf<CWindowRenderer, &CWindowRenderer::attrIsRetinaMode>(scheme, "is-retina-mode");
    addAttrOf<CWindowRenderer, &CWindowRenderer::attrPosition>(scheme, "x");
    addAttrOf<CWindowRenderer, &CWindowRenderer::attrPosition>(scheme, "y");
    addPlainEventOf<CWindowRenderer, &CWindowRenderer::onConstrainWindow>(scheme, "constrain-window");
    addPlainEventOf<CWindowRenderer, &CWindowRenderer::onUpdateActualPosTimer>(scheme, "update-actual-pos-timer");
    addPlainEventOf<CWindowRenderer, &CWindowRenderer::onUpdatePixelSize>(scheme, "update-pixel-size");
    addArgsEventOf<CWindowRenderer, &CWindowRenderer::onUpdateWindowBounds>(scheme, "update-window-bounds");
    addPlainEventOf<CWindowRenderer, &CWindowRenderer::onUpdateWindowOrigin>(scheme, "update-window-origin");
    addArgsEventOf<CWindowRenderer, &CWindowRenderer::onUpdateWindowScale>(scheme, "update-window-scale");
}

// --- scale ---

double CWindowRenderer::pixelScale() const noexcept {
    // Falls back to 1.0 when there is no root view or area, so callers that divide by it never
    // divide by zero.
    return mRootView != nullptr && mRootView->area() != nullptr ? mRootView->area()->pixelRatio() : 1.0;
}

// Sets the window scale f to v * e, where v is the visual scale and e the pixel ratio. For
// example, with no VisualScale, a ui-scale of 1.5 and a backing scale of 2, f is 3. The initial
// call only stores the scale. Later calls that change it restore the stored position, lay out,
// resize the window and repaint.
CError* CWindowRenderer::updateScale(bool initial) {
    if (mRootView == nullptr || mRootView->area() == nullptr)
        return nullptr;
    // A VisualScale of zero on the root object counts as unset, and the local ui-scale setting is
    // used instead.
    double v = root() != nullptr ? root()->getDoubleAttr("VisualScale") : 0.0;
    if (!differs(v, 0.0))
        v = uiScaleSetting();
    if (!(v > 0.0) || !std::isfinite(v))   // a damaged setting would draw nothing
        v = 1.0;
    double e = 1.0;
    // On the initial call, or before a native window exists, the backing scale is not asked for,
    // so e stays 1.0 unless retina mode overrides it.
    if (!initial && mBackend != nullptr && mWindowId != 0) {
        const double backing = mBackend->screenScale();
        e = backing > kMinimumBackingFactor ? backing : 1.0;
    }
    CWindowSharedData* data = sharedData();
    CWindowRenderer* main = data != nullptr ? data->getMainWindow() : nullptr;
    // The main window may not yet be registered in the shared data, so a main window uses its own
    // retina setting.
    if (main == nullptr && mIsMainWindow)
        main = this;
    if (main != nullptr && main->getBoolAttr("is-retina-mode"))
        e = kRetinaPixelScale;
    const double f = v * e;
    CViewArea* area = mRootView->area();
    // A later call where neither value changed does no layout or window work. The initial call
    // always writes.
    if (!initial && e == area->pixelRatio() && f == area->windowScale())
        return nullptr;
    // The scale record keeps each value with its reciprocal. Since v > 0 and e is either 1, 2 or
    // above 0.01, neither division is by zero.
    if (CScaleRecord* record = area->scaleRecord()) {
        record->pixelRatio = e;
        record->invPixelRatio = 1.0 / e;
        record->windowScale = f;
        record->invWindowScale = 1.0 / f;
    }
    area->setWindowScale(f, e);
    // On the initial call the position, layout and window frame are handled later, so nothing past
    // storing the scale runs.
    if (initial)
        return nullptr;
    // The order matters: the stored position first, then layout, then updateWindow, which reads
    // the new total rect to size the window.
    if (CError* error = restoreWindowPosition())
        return traceError(error, getFullName());
    if (CError* error = mRootView->updateLayout())
        return traceError(error, getFullName());
    if (CError* error = updateWindow())
        return traceError(error, getFullName());
    mRootView->invalidate();
    if (mEmbedder != nullptr)
        mEmbedder->onWindowScaleChanged(v);
    return nullptr;
}

// Only the main window pushes its retina flag to every other listed window. Other windows just
// rescale themselves. Before life stage 1 the flag is stored but no scale is computed.
CError* CWindowRenderer::attrIsRetinaMode() {
    CWindowSharedData* data = sharedData();
    if (data != nullptr && data->getMainWindow() == this) {
        const bool on = getBoolAttr("is-retina-mode");
        const CStringList windows(data->windowList());
        for (int i = 0; i < windows.count(); ++i) {
            auto* w = dynamic_cast<CWindowRenderer*>(findObject(windows[i]));
            if (w == nullptr || w == this)
                continue;
            if (CError* error = w->setIntAttr(CString("is-retina-mode"), on ? 1 : 0, true))
                return traceError(error, getFullName());
        }
    }
    if (lifeStage() < 1)
        return nullptr;
    return traceError(updateScale(false), getFullName());
}

CError* CWindowRenderer::onUpdatePixelSize() {
    // Flagged before rescaling, so the layer switch is pending even when updateScale returns
    // early.
    mIsLayerSwitchPending = true;
    return traceError(updateScale(false), getFullName());
}

// Mode 1 only stores the current position. Mode 2 recomputes the scale. A missing, unparsable or
// other mode, such as "3", gives an error.
CError* CWindowRenderer::onUpdateWindowScale(CAttrMap& args) {
    CAttrValue* mode = args.findValue("mode");
    bool valid = false;
    const int m = mode != nullptr ? parseInt(mode->asText(), 0, &valid) : 0;
    if (valid && m == 1) {
        storeWindowPosition();
        return nullptr;
    }
    if (valid && m == 2)
        return traceError(updateScale(false), getFullName());
    return newError("@talstr_CWindowRenderer_onUpdateWindowScale_InvalidMode Invalid mode.", getFullName());
}

// --- geometry ---

CWindowRenderer* CWindowRenderer::getOwnerWindow() const {
    // The owner is the renderer of the view that holds this root view. It is null when the root
    // view has no parent or the parent is not a CView.
    auto* view = mRootView != nullptr ? dynamic_cast<CView*>(mRootView->parent()) : nullptr;
    return view != nullptr ? view->getWindowRenderer() : nullptr;
}

// Climbs owner links to the top window. It stops at a null owner or a self-owner, and after 64
// steps, so a longer cycle still ends.
CWindowRenderer* CWindowRenderer::getOutermostWindow() {
    CWindowRenderer* w = this;
    for (int depth = 0; depth < 64; ++depth) {   // a chain of windows opened from windows
        CWindowRenderer* owner = w->getOwnerWindow();
        if (owner == nullptr || owner == w)
            break;
        w = owner;
    }
    return w;
}

// Divides the total rect, which is in pixels, by the pixel ratio to get points. For example,
// 800x600 at ratio 2 gives 400x300. An embedded window's origin is always 0,0.
CPixelRect CWindowRenderer::computeFrameRect() const {
    const double k = 1.0 / pixelScale();
    const CAreaRect& total = mRootView->area()->totalRect();
    return {mIsEmbedded ? 0 : roundHalfAwayToInt(mWindowX), mIsEmbedded ? 0 : roundHalfAwayToInt(mWindowY),
            roundHalfAwayToInt(total.width * k), roundHalfAwayToInt(total.height * k)};
}

CError* CWindowRenderer::attrPosition() {
    mWindowX = getIntAttr("x");
    mWindowY = getIntAttr("y");
    return traceError(updateWindow(), getFullName());
}

// Does nothing before life stage 3 or for an area under one pixel. A non-embedded window is placed
// in one of three ways: centered on its owner, by alignment, or by the popup flip only. The frame
// is then applied to an opened window.
CError* CWindowRenderer::updateWindow() {
    if (lifeStage() < 3 || mRootView == nullptr || mRootView->area() == nullptr)
        return nullptr;
    const CAreaRect& total = mRootView->area()->totalRect();
    if (total.width < 1.0 || total.height < 1.0)
        return nullptr;
    mSectorMap->rebuild(mRootView, total.width, total.height, windowScale());
    if (!mIsEmbedded) {
        CWindowRenderer* owner = getOwnerWindow();
        if (owner != nullptr && mRootView->getBoolAttr("is-window-centered-at-parent") && owner->rootView() != nullptr &&
            owner->rootView()->area() != nullptr) {
            // Refreshes the owner's origin first, so the centering uses where the owner really is.
            reportError(owner->updateActualPosition(true));
            const CAreaRect& o = owner->rootView()->area()->totalRect();
            const double k = 1.0 / pixelScale(), ok = 1.0 / owner->pixelScale();
            // Both sizes are converted to points. For example, an owner 1000 px wide at ratio 2
            // gives 500 pt, and this window 400 px at ratio 2 gives 200 pt, so x is the owner's x
            // plus 150.
            mWindowX = owner->actualX() + (o.width * ok - total.width * k) * 0.5;
            mWindowY = owner->actualY() + (o.height * ok - total.height * k) * 0.5;
            if (CError* error = setDoubleAttr(CString("x"), mWindowX, false))
                return traceError(error, getFullName());
            if (CError* error = setDoubleAttr(CString("y"), mWindowY, false))
                return traceError(error, getFullName());
        } else if (mRootView->getBoolAttr("is-window-alignment-auto")) {
            if (CError* error = createWindow())
                return traceError(error, getFullName());
        } else if (CError* error = placePopupAboveOpener()) {
            return traceError(error, getFullName());
        }
    }
    if (!mIsOpened)
        return nullptr;
    if (mBackend != nullptr && mWindowId != 0)
        mBackend->setScale(mWindowId, pixelScale());
    // Before the first paint there is no applied frame to compare against, so the size is applied
    // at once.
    if (mPaintCounter == 0) {
        applyWindowSize();
        return nullptr;
    }
    const CPixelRect frame = computeFrameRect();
    // When the rounded frame equals the one last applied, no native call is made.
    if (frame.x == mAppliedFrame.x && frame.y == mAppliedFrame.y && frame.width == mAppliedFrame.width &&
        frame.height == mAppliedFrame.height)
        return nullptr;
    if (frame.width == mAppliedFrame.width && frame.height == mAppliedFrame.height)
        applyWindowSize();   // a pure move now
    else
        mIsWindowSizePending = true;   // between two paints, at the next render tick
    return nullptr;
}

CError* CWindowRenderer::onUpdateWindowBounds(CAttrMap& args) {
    if (CError* error = updateWindow())
        return traceError(error, getFullName());
    CAttrValue* winsize = args.findValue("is-winsize");
    // Only a call whose "is-winsize" is true also pulls the window back onto its screen after the
    // update.
    if (winsize != nullptr && winsize->asBool())
        return traceError(constrainWindow(), getFullName());
    return nullptr;
}

// With an empty argument map, "is-winsize" is absent, so this form never constrains.
CError* CWindowRenderer::onUpdateWindowBounds() {
    CAttrMap none;
    return onUpdateWindowBounds(none);
}

// Computes x and y from the alignment. It starts from the base position, adds an offset derived
// from the opener's rect in this window's pixels, then applies the popup flip. A stand-alone main
// window is finally centered on the main screen instead.
CError* CWindowRenderer::createWindow() {
    if (mRootView == nullptr || mRootView->area() == nullptr)
        return nullptr;
    const CAreaRect& self = mRootView->area()->totalRect();
    if (self.width < 1.0 || self.height < 1.0)
        return nullptr;
    const CString& alignment = mRootView->getTextAttr("window-alignment");
    static const char* const kAlignments[] = {"bottom", "bottom-center", "bottom-local-center", "center",
                                              "center-overlay", "left", "right", "cursor"};
    // A main window without an alignment is placed like a "bottom" one: it has no opener, and the
    // descriptions of embedded editors need not name one.
    const bool known = (mIsMainWindow && alignment.isEmpty()) ||
                       std::any_of(std::begin(kAlignments), std::end(kAlignments),
                                   [&](const char* a) { return alignment.equals(a); });
    // Any alignment not in the list gives an error, except an empty alignment on a main window.
    if (!known)
        return newError("@talstr_CWindow_createWindow_InvalidWinAlign Invalid window alignment '%1'", getFullName(),
                        alignment);
    mWindowX = mBaseX;
    mWindowY = mBaseY;
    // A "cursor" window skips the opener offset and the popup flip.
    if (alignment.equals("cursor")) {
        CWindowSharedData* data = sharedData();
        mWindowX = (data != nullptr ? data->inputState().mouseX : 0.0) + kCursorOffsetX;
        mWindowY = (data != nullptr ? data->inputState().mouseY : 0.0) + kCursorOffsetY;
        if (CError* error = setDoubleAttr(CString("x"), mWindowX, false))
            return traceError(error, getFullName());
        return traceError(setDoubleAttr(CString("y"), mWindowY, false), getFullName());
    }
    // "bottom" and empty alignments add no offset, so they stay at the base position.
    auto* opener = alignment.equals("bottom") || alignment.isEmpty() ? nullptr
                                              : dynamic_cast<CView*>(findObject(mRootView->getTextAttr("opener")));
    CWindowRenderer* openerWindow = opener != nullptr ? opener->getWindowRenderer() : nullptr;
    if (opener != nullptr && opener->area() != nullptr && openerWindow != nullptr &&
        openerWindow->rootView() != nullptr && openerWindow->rootView()->area() != nullptr) {
        const CAreaRect& o = opener->area()->totalRect();
        const CAreaRect& r = openerWindow->rootView()->area()->totalRect();
        // k converts the opener window's pixel units into this window's pixel units.
        const double k = windowScale() / openerWindow->windowScale();
        double dx = 0, ax = 0, dy = 0, ay = 0;
        if (alignment.equals("bottom-center")) {
            dx = r.width / 2 - o.x, ax = -self.width / 2;
        } else if (alignment.equals("bottom-local-center")) {
            dx = o.width / 2, ax = -self.width / 2;
        } else if (alignment.equals("center")) {
            dx = r.width / 2 - o.x, ax = -self.width / 2, dy = r.height / 2 - (o.y + o.height), ay = -self.height / 2;
        } else if (alignment.equals("center-overlay")) {
            dx = o.width / 2, ax = -self.width / 2, dy = o.height / 2, ay = -self.height / 2;
        } else if (alignment.equals("left")) {
            dx = -o.x, ax = -self.width, dy = -(o.y + o.height);
        } else if (alignment.equals("right")) {
            dx = r.width - o.x, dy = -(o.y + o.height);
        }
        // u and v are in this window's pixels and are divided by the pixel ratio below. For
        // example, for "bottom-local-center" with an opener 100 wide, this window 60 wide, k = 1
        // and ratio 2: u = 50 - 30 = 20, so x = base + 10.
        const double u = dx * k + ax, v = dy * k + ay;
        // A zero offset leaves that coordinate and its attribute untouched.
        if (differs(u, 0.0)) {
            mWindowX = mBaseX + u / pixelScale();
            if (CError* error = setDoubleAttr(CString("x"), mWindowX, false))
                return traceError(error, getFullName());
        }
        if (differs(v, 0.0)) {
            mWindowY = mBaseY + v / pixelScale();
            if (CError* error = setDoubleAttr(CString("y"), mWindowY, false))
                return traceError(error, getFullName());
        }
    }
    if (CError* error = placePopupAboveOpener())
        return traceError(error, getFullName());
    // This overrides everything computed above for a main window with its own native window.
    if (mIsMainWindow && !mIsEmbedded) {
        // A stand-alone main window opens in the middle of the main screen.
        const CAreaRect s = getMainScreenRect();
        const double k = 1.0 / pixelScale();
        // For example, a screen 1920 wide at x 0, with a window of 1600 px at ratio 2 (800 pt),
        // gives x = 560.
        mWindowX = (s.width - self.width * k) * 0.5 + s.x;
        mWindowY = (s.height - self.height * k) * 0.5 + s.y;
        if (CError* error = setDoubleAttr(CString("x"), mWindowX, false))
            return traceError(error, getFullName());
        return traceError(setDoubleAttr(CString("y"), mWindowY, false), getFullName());
    }
    return nullptr;
}

// Moves a "bottom" or "bottom-local-center" popup above its opener when it would reach into the
// bottom margin and there is room above. It needs the opener window's screen, so it does nothing
// until that window exists.
CError* CWindowRenderer::placePopupAboveOpener() {
    if (!mIsPopupWindow || mRootView == nullptr || mRootView->area() == nullptr)
        return nullptr;
    const CString& alignment = mRootView->getTextAttr("window-alignment");
    if (!alignment.equals("bottom") && !alignment.equals("bottom-local-center"))
        return nullptr;
    const double k = 1.0 / pixelScale();
    const double w = mRootView->area()->totalRect().width * k, h = mRootView->area()->totalRect().height * k;
    if (w < 1.0 || h < 1.0)
        return nullptr;
    auto* opener = dynamic_cast<CView*>(findObject(mRootView->getTextAttr("opener")));
    CWindowRenderer* openerWindow = opener != nullptr ? opener->getWindowRenderer() : nullptr;
    CAreaRect screen, content;
    if (opener == nullptr || opener->area() == nullptr || openerWindow == nullptr ||
        openerWindow->rootView() == nullptr || openerWindow->rootView()->area() == nullptr ||
        !openerWindow->getScreenAndContentRects(screen, content))
        return nullptr;
    // For example, a screen at y 0 and 1000 high gives a limit of 950. A window 300 high at y 800
    // ends at 1100 and does not fit.
    const double bottomLimit = screen.y + screen.height - kScreenMargin;
    double t = 0.0;
    // With manual coordinates, the base y is both the test position and the anchor the window is
    // flipped above.
    if (mRootView->getBoolAttr("is-manual-coords")) {
        t = mBaseY;
        if (t + h <= bottomLimit)
            return nullptr;
    } else {
        // The opener view's top and height in this window's points.
        const double toPoints = visualScale() / openerWindow->windowScale();
        const CAreaRect& o = opener->area()->totalRect();
        t = o.y * toPoints;
        // Even when the window fits below, it is flipped if the opener's middle lies in the lower
        // half of the opener window.
        if (mWindowY + h <= bottomLimit) {
            const double openerMiddle = t + o.height * toPoints * 0.5;
            const double windowMiddle = openerWindow->rootView()->area()->totalRect().height /
                                        openerWindow->pixelScale() * 0.5;
            if (!(openerMiddle > windowMiddle))
                return nullptr;   // fits below, and the opener lies in the upper half
        }
        // Turns the opener's top, taken relative to the opener window's content, into a screen
        // coordinate.
        t += content.y;
    }
    if (t - h < screen.y + kScreenMargin)
        return nullptr;   // no room above either
    // For example, an opener top of 500 in screen terms and a height of 300 give y = 200, which is
    // at least the 50 margin.
    mWindowY = t - h;
    return traceError(setDoubleAttr(CString("y"), mWindowY, false), getFullName());
}

// --- screens ---

bool CWindowRenderer::getScreenRectAt(double px, double py, CAreaRect& out) const {
    // Falls back to the current backend, so this works before this window has one. The test is
    // half-open, so a point on a shared edge belongs to the right or lower screen.
    CWindowBackend* backend = mBackend != nullptr ? mBackend : CWindowBackend::current();
    if (backend == nullptr)
        return false;
    for (const CWindowBackend::Screen& s : backend->screens())
        if (s.x <= px && px < s.x + s.width && s.y <= py && py < s.y + s.height) {
            out = visibleRectOf(s);
            return true;
        }
    return false;
}

// Returns false only when there is no native window. The content rect uses the native origin with
// the size last applied.
bool CWindowRenderer::getScreenAndContentRects(CAreaRect& screen, CAreaRect& content) {
    if (mBackend == nullptr || mWindowId == 0)
        return false;
    double x = 0.0, y = 0.0;
    mBackend->windowOrigin(mWindowId, x, y);
    content = {x, y, double(mAppliedFrame.width), double(mAppliedFrame.height)};
    // The window's screen: the one that holds most of it; none (zeros) when it is on no screen.
    screen = {};
    double best = 0.0;
    for (const CWindowBackend::Screen& s : mBackend->screens()) {
        const double w = std::min(s.x + s.width, content.x + content.width) - std::max(s.x, content.x);
        const double h = std::min(s.y + s.height, content.y + content.height) - std::max(s.y, content.y);
        // A strict comparison keeps the first screen when two overlap equally. A window on no
        // screen leaves screen all zeros but still returns true.
        if (w > 0.0 && h > 0.0 && w * h > best) {
            best = w * h;
            screen = visibleRectOf(s);
        }
    }
    return true;
}

CAreaRect CWindowRenderer::getMainScreenRect() const {
    CWindowBackend* backend = mBackend != nullptr ? mBackend : CWindowBackend::current();
    if (backend == nullptr)
        return {};
    const std::vector<CWindowBackend::Screen> screens = backend->screens();
    // The main screen is taken to be the first one the backend lists. With no backends or screens,
    // an empty rect is returned.
    return screens.empty() ? CAreaRect{} : visibleRectOf(screens.front());
}

// --- stored positions ---

namespace {

// "winpos-", the owner's id and "-" when there is an owner, then the own id.
CString positionKey(const CString& ownerId, bool hasOwner, const CString& ownId) {
    // For example, owner "main" and own "find" give "winpos-main-find". Without an owner the key
    // is "winpos-find".
    CString key("winpos-");
    if (hasOwner) {
        key.append(ownerId);
        key.append("-");
    }
    key.append(ownId);
    return key;
}

} // namespace

// Reads the stored position. An owned window's position is relative to its owner's origin in owner
// visual-scale units, and other windows' positions are in screen points. The window is then
// clamped fully onto the screen.
CError* CWindowRenderer::restoreWindowPosition() {
    if (!mIsPositionStored || mRootView == nullptr || !mRootView->getBoolAttr("is-window-position-storing-enabled"))
        return nullptr;
    CWindowRenderer* owner = getOwnerWindow();
    CString ownerId;
    if (owner != nullptr) {
        ownerId = owner->rootView() != nullptr ? owner->rootView()->getTextAttr("window-position-id") : CString();
        // An owned window with an unnamed owner cannot build its key, so it only logs and keeps
        // its position. An empty own ID, by contrast, is an error.
        if (ownerId.isEmpty()) {
            logNamed("Parent window position ID is empty.");
            return nullptr;
        }
    }
    const CString& ownId = mRootView->getTextAttr("window-position-id");
    if (ownId.isEmpty())
        return newError("@talstr_CWindowRenderer_restoreWindowPosition_NoWinPosId Window position ID is empty.",
                        getFullName());
    CAppData& scope = mIsStoredGlobally ? CAppData::globalScope() : CAppData::localScope();
    const CString text = readAppDataString(&scope, positionKey(ownerId, owner != nullptr, ownId), CString());
    if (text.isEmpty())
        return nullptr;
    CAreaRect screen;
    if (owner != nullptr) {
        reportError(owner->updateActualPosition(true));
        // An owned window is kept on the screen under its owner's origin. When the owner is on no
        // screen, nothing is restored.
        if (!getScreenRectAt(owner->actualX(), owner->actualY(), screen))
            return nullptr;
    }
    CStringList parts;
    text.split(parts, ' ', true, true);
    // Anything other than exactly two fields is ignored, and the window keeps its current
    // position.
    if (parts.count() != 2)
        return nullptr;
    double px = parseInt(parts[0], 0), py = parseInt(parts[1], 0);
    if (owner != nullptr) {
        // For example, a stored "100 30" with the owner at 100,100 and a visual scale of 2 gives
        // 300,160.
        px = px * owner->visualScale() + owner->actualX();
        py = py * owner->visualScale() + owner->actualY();
    } else if (!getScreenRectAt(px, py, screen)) {
        return nullptr;
    }
    const double k = 1.0 / pixelScale();
    const double w = mRootView->area()->totalRect().width * k, h = mRootView->area()->totalRect().height * k;
    // For example, a screen at x 0 and 1440 wide, with a window 400 wide stored at 1300, gives
    // 1040. A window wider than the screen is pinned to its left edge.
    const double x = std::max(screen.x, std::min(px, screen.x + screen.width - w));
    const double y = std::max(screen.y, std::min(py, screen.y + screen.height - h));
    if (CError* error = setDoubleAttr(CString("x"), x, false))
        return traceError(error, getFullName());
    return traceError(setDoubleAttr(CString("y"), y, true), getFullName());
}

void CWindowRenderer::storeWindowPosition() {
    // Nothing is written until the user has interacted with the window, so automatic placement
    // never overwrites a stored position.
    if (!mIsPositionStored || !mHasUserInteraction || mRootView == nullptr)
        return;
    CWindowRenderer* owner = getOwnerWindow();
    const CString ownerId =
        owner != nullptr && owner->rootView() != nullptr ? owner->rootView()->getTextAttr("window-position-id") : CString();
    const CString key = positionKey(ownerId, owner != nullptr, mRootView->getTextAttr("window-position-id"));
    reportError(updateActualPosition(true));
    // Inverse of restoreWindowPosition. A window at 300,160 under an owner at 100,100 with a
    // visual scale of 2 stores "100 30".
    double px = mActualX, py = mActualY;
    if (owner != nullptr) {
        reportError(owner->updateActualPosition(true));
        px = (px - owner->actualX()) / owner->visualScale();
        py = (py - owner->actualY()) / owner->visualScale();
    }
    const std::string value = std::to_string(roundHalfAwayToInt(px)) + " " + std::to_string(roundHalfAwayToInt(py));
    CAppData& scope = mIsStoredGlobally ? CAppData::globalScope() : CAppData::localScope();
    writeAppDataString(&scope, key, CString(value.c_str()), this);
}

// --- the screen ---

CError* CWindowRenderer::constrainWindow() {
    CAreaRect s, c;
    if (mIsEmbedded || !getScreenAndContentRects(s, c))
        return nullptr;
    if (c.width > kConstrainLimit * s.width || c.height > kConstrainLimit * s.height || c.width < 1.0 ||
        c.height < 1.0)
        return nullptr;
    // For example, a window 300 wide at x -250 on a screen at 0 sticks out 250, which is more than
    // 200, so it is moved to x 0.
    if (c.y >= s.y && (c.x + c.width) - (s.x + s.width) <= kConstrainOverhang * c.width &&
        (c.y + c.height) - (s.y + s.height) <= kConstrainOverhang * c.height &&
        c.x - s.x >= -kConstrainOverhang * c.width)
        return nullptr;
    const double x = std::max(s.x, std::min(s.x + s.width - c.width, c.x));
    const double y = std::max(s.y, std::min(s.y + s.height - c.height, c.y));
    // When clamping changes nothing, no attribute is written.
    if (!differs(x, c.x) && !differs(y, c.y))
        return nullptr;
    if (CError* error = setDoubleAttr(CString("x"), x, false))
        return traceError(error, getFullName());
    return traceError(setDoubleAttr(CString("y"), y, true), getFullName());
}

CError* CWindowRenderer::onConstrainWindow() { return traceError(constrainWindow(), getFullName()); }

CError* CWindowRenderer::updateActualPosition(bool quiet) {
    // Reading the origin is a round trip to the window system, and views read the pointer position
    // several times a frame (every ruler's hover check on the same render notice): quiet readers
    // share one reading until the frame clock moves, a native event arrives or the window moves.
    const CWindowSharedData* data = sharedData();
    const double clock = data != nullptr ? data->frameClock() : -1.0;
    // Without shared data the clock is -1 and this test fails, so every call reads the origin
    // anew.
    if (quiet && mIsOriginRead && data != nullptr && clock == mOriginClock)
        return nullptr;
    // Cleared first, so with no native window the cache stays invalid and the next quiet call
    // tries again.
    mIsOriginRead = false;
    if (mBackend != nullptr && mWindowId != 0) {
        mBackend->windowOrigin(mWindowId, mActualX, mActualY);
        mIsOriginRead = true;
        mOriginClock = clock;
        // A non-quiet read adopts the window system's position as the requested one, so a later
        // updateWindow does not move the window back.
        if (!quiet) {
            mWindowX = mActualX;
            mWindowY = mActualY;
        }
    }
    // "actual-x" and "actual-y" follow every refresh: views read them right after a quiet one.
    for (const auto& [name, value] : {std::pair{"actual-x", mActualX}, std::pair{"actual-y", mActualY},
                                      std::pair{"x", mWindowX}, std::pair{"y", mWindowY}}) {
        // Relies on the list order: quiet calls write only the two "actual-" entries, which come
        // first. Non-quiet calls write all four.
        if (quiet && name[0] != 'a')
            break;
        if (CError* error = setDoubleAttr(CString(name), value, false))
            return traceError(error, getFullName());
    }
    return nullptr;
}

// The size is the total rect in points, or zero when there is no area. The origin comes from the
// possibly shared quiet reading.
void CWindowRenderer::getWindowRect(double& x, double& y, double& width, double& height) {
    reportError(updateActualPosition(true));
    x = mActualX;
    y = mActualY;
    const double k = 1.0 / pixelScale();
    width = mRootView != nullptr && mRootView->area() != nullptr ? mRootView->area()->totalRect().width * k : 0.0;
    height = mRootView != nullptr && mRootView->area() != nullptr ? mRootView->area()->totalRect().height * k : 0.0;
}

void CWindowRenderer::getWindowOrigin(double& x, double& y) {
    reportError(updateActualPosition(true));
    x = mActualX;
    y = mActualY;
}

// The timer refreshes quietly and so reuses a reading from the same frame.
CError* CWindowRenderer::onUpdateActualPosTimer() { return traceError(updateActualPosition(true), getFullName()); }

// Used when the native window has moved: this read is never cached, and it copies the origin into
// "x" and "y".
CError* CWindowRenderer::onUpdateWindowOrigin() { return traceError(updateActualPosition(false), getFullName()); }

} // namespace tal
