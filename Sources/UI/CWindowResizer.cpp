/*
 * Keeps a root view's window size in step with a stored UI parameter and with size requests.
 * setSize rounds a request to whole units of the window scale, then applies it at once or leaves
 * it pending until the "update-timer" event runs onUpdateTimer. applySize clamps the size to the
 * root view's min and max attributes and skips it if it matches the current area. Otherwise it
 * fixes the area size, updates the layout, sends "update-window-bounds" to the window object and
 * can store the unscaled size in the parameter. initChilds sizes from the tree root's attributes
 * and then from the stored parameter, while later parameter changes arrive deferred through
 * onRegisteredUIParamChanged.
 */
#include "UI/CWindowResizer.h"

#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CObjectScheme.h"
#include "Core/Numeric.h"
#include "UI/CIntervalTimer.h"
#include "UI/CUIParam.h"
#include "UI/CView.h"
#include "UI/SchemeThunks.h"

#include <algorithm>
#include <cmath>

namespace tal {

namespace {

// Clears a flag on every way out of a scope.
class CFlagGuard {
public:
    // The flag reads true for the guard's whole life; a copy would clear it early when destroyed,
    // so copying is deleted.
    explicit CFlagGuard(bool& flag) : mFlag(flag) { mFlag = true; }
    ~CFlagGuard() { mFlag = false; }
    CFlagGuard(const CFlagGuard&) = delete;
    CFlagGuard& operator=(const CFlagGuard&) = delete;

private:
    // A reference: the guarded flag must outlive the guard.
    bool& mFlag;
};

} // namespace

CObject* CWindowResizer::create() { return new CWindowResizer; }

void CWindowResizer::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    // init makes the timer's "tick" run this named event.
    addPlainEventOf<CWindowResizer, &CWindowResizer::onUpdateTimer>(scheme, "update-timer");
}

CWindowResizer::~CWindowResizer() {
    mRootView.reset();
    mUpdateTimer.reset();
}

// Without a root view or area the factor is 1.0, so requests pass through unscaled.
double CWindowResizer::scale() {
    CView* root = mRootView.resolve();
    return root != nullptr && root->area() != nullptr ? root->area()->windowScale() : 1.0;
}

CError* CWindowResizer::init() {
    if (CError* error = CObject::init())
        return traceError(error, getFullName());
    mPendingWidth = mPendingHeight = 0.0;
    // mSizeSlot is the handle later given to getActiveUIParam in initChilds and applySize.
    mSizeSlot = registerUIParam(CString(".ui-param-winsize"), true);
    mRootView.init(this, CString(), CString(), this, CString("root-view"));
    mUpdateTimer.init(this, CString(), CString(), this, CString("update-timer"));
    mUpdateTimer.isRequired = true;
    mUpdateTimer.listenEvent(CString("tick"), CString("update-timer"));
    return nullptr;
}

CError* CWindowResizer::initChilds() {
    if (CError* error = CObject::initChilds())
        return traceError(error, getFullName());
    // Without a root view nothing is sized; setSize returns early in that case too.
    if (mRootView.resolve() != nullptr) {
        CObject* treeRoot = root();
        const std::int32_t w = treeRoot != nullptr ? treeRoot->getIntAttr("AUWindowWidth") : 0;
        const std::int32_t h = treeRoot != nullptr ? treeRoot->getIntAttr("AUWindowHeight") : 0;
        // A side below 2 in either attribute counts as unset; a valid pair is applied and stored.
        if (w >= 2 && h >= 2)
            if (CError* error = setSize(true, true, w, h))
                return traceError(error, getFullName());
        // The stored parameter is applied after the attributes, so it wins when present; it holds
        // unscaled units, so it is multiplied by scale and not stored back.
        if (CUIParam* param = getActiveUIParam(mSizeSlot)) {
            CUIParamValue width, height;
            param->getPlainValue(width, 0, -1);
            param->getPlainValue(height, 1, -1);
            const double s = scale();
            if (CError* error = setSize(true, false, width[0] * s, height[0] * s))
                return traceError(error, getFullName());
        }
    }
    // Drops any request left pending during setup so the first timer tick does not reapply it.
    mIsPending = false;
    mIsStorePending = false;
    return nullptr;
}

CError* CWindowResizer::setSize(bool applyNow, bool store, double width, double height) {
    if (mRootView.resolve() == nullptr)
        return nullptr;
    const double s = scale();
    // Snaps to a whole count of unscaled units: scale 1.5, width 301 gives 301/1.5 = 200.67,
    // rounded 201, times 1.5 = 301.5, rounded 302.
    mPendingWidth = roundHalfAway(roundHalfAway(width / s) * s);
    mPendingHeight = roundHalfAway(roundHalfAway(height / s) * s);
    // A deferred request overwrites any earlier pending one; only the latest is applied on the
    // next tick.
    if (!applyNow) {
        mIsPending = true;
        mIsStorePending = store;
        return nullptr;
    }
    mIsPending = false;
    mIsStorePending = false;
    return traceError(applySize(store, mPendingWidth, mPendingHeight), getFullName());
}

CError* CWindowResizer::applySize(bool store, double width, double height) {
    // Re-entry during the layout update or the window event is ignored instead of recursing.
    if (mIsBusy)
        return nullptr;
    CView* root = mRootView.resolve();
    if (root == nullptr || root->area() == nullptr)
        return nullptr;
    // Cleared on every exit: an error of the layout or of the renderer must not stop later sizes.
    CFlagGuard busy(mIsBusy);
    const double s = scale();
    // If min exceeds max, min wins. Example: min 200, max 800, scale 2, width 2000 gives min(1600,
    // 2000) = 1600, then max(400, 1600) = 1600.
    const double w = std::max(root->getDoubleAttr("min-window-width") * s,
                              std::min(root->getDoubleAttr("max-window-width") * s, width));
    const double h = std::max(root->getDoubleAttr("min-window-height") * s,
                              std::min(root->getDoubleAttr("max-window-height") * s, height));
    const CAreaRect& total = root->area()->totalRect();
    // An unchanged rounded size causes no layout, no event and no store.
    if (roundHalfAway(w) == roundHalfAway(total.width) && roundHalfAway(h) == roundHalfAway(total.height))
        return nullptr;
    root->area()->setFixedWidth(w);
    root->area()->setFixedHeight(h);
    if (CError* error = root->updateLayout())
        return traceError(error, getFullName());
    CAttrMap args;
    args.findOrAdd("is-winsize")->value.setInt(1);
    if (CError* error = runWindowEvent(CString("update-window-bounds"), &args))
        return traceError(error, getFullName());
    // Dividing by scale keeps the parameter in the unscaled units that initChilds and
    // onRegisteredUIParamChanged multiply back.
    if (store)
        if (CUIParam* param = getActiveUIParam(mSizeSlot)) {
            CUIParamValue width0, height0;
            width0[0] = w / s;
            height0[0] = h / s;
            param->setPlainValue(0, -1, width0);
            param->setPlainValue(1, -1, height0);
        }
    return nullptr;
}

CError* CWindowResizer::runWindowEvent(const CString& name, CAttrMap* args) {
    CView* root = mRootView.resolve();
    if (root == nullptr)
        return nullptr;
    // The window object is found by the path in the root view's "window" attribute; an empty or
    // unresolved path sends nothing and is no error.
    const CString& path = root->getTextAttr("window");
    CObject* window = path.isEmpty() ? nullptr : root->findObject(path);
    if (window == nullptr)
        return nullptr;
    return traceError(window->runEvent(name, args), getFullName());
}

CError* CWindowResizer::onUpdateTimer() {
    if (!mIsPending)
        return nullptr;
    const bool store = mIsStorePending;
    // Flags are cleared before applying, so a request made during applySize stays pending for the
    // next tick.
    mIsPending = false;
    mIsStorePending = false;
    return traceError(applySize(store, mPendingWidth, mPendingHeight), getFullName());
}

CError* CWindowResizer::onRegisteredUIParamChanged(const CUIParamChangeInfo& info) {
    if (mRootView.resolve() == nullptr || info.param == nullptr)
        return nullptr;
    CUIParamValue width, height;
    info.param->getPlainValue(width, 0, -1);
    info.param->getPlainValue(height, 1, -1);
    const double s = scale();
    // Deferred and not stored, since the value came from the parameter itself.
    return traceError(setSize(false, false, width[0] * s, height[0] * s), getFullName());
}

} // namespace tal
