#include "UI/Controls/CProgressBar.h"

#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CObjectLookups.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/SchemeThunks.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

namespace tal {

namespace {

// Window events run per round of setProgress.
constexpr int kEventsPerRound = 10;
// While paused, the pause between two rounds: the window layer has no blocking wait for its next
// event, and a short sleep keeps the paused loop off the processor.
constexpr auto kPausedPoll = std::chrono::milliseconds(10);
// Fractions beyond this are drawn as this (a width text of at most 13 digits).
constexpr double kMaxFraction = 1.0e6;

} // namespace

CObject* CProgressBar::create() { return new CProgressBar(); }

void CProgressBar::initScheme(CObjectScheme* scheme) {
    CFrame::initScheme(scheme);
    addPlainEventOf<CProgressBar, &CProgressBar::onCancel>(scheme, "progress-cancel");
    addPlainEventOf<CProgressBar, &CProgressBar::onTogglePause>(scheme, "progress-toggle-pause");
}

CProgressBar::~CProgressBar() {
    mOverallFill.reset();
    mCurrentFill.reset();
}

CError* CProgressBar::init() {
    if (CError* error = CWinDrag::init()) return traceError(error, getFullName());
    mDestroyedFlag = nullptr;
    mIsCancelled = false;
    mIsPaused = false;
    return nullptr;
}

CError* CProgressBar::initChilds() {
    if (CError* error = CWinDrag::initChilds()) return traceError(error, getFullName());
    mCurrentFill.init(this, CString(), CString(), nullptr, CString("path-current-bar-fill"));
    mCurrentFill.isRequired = true;
    mOverallFill.init(this, CString(), CString(), nullptr, CString("path-overall-bar-fill"));
    mOverallFill.isRequired = true;
    return nullptr;
}

void CProgressBar::releaseLinks() {
    if (mDestroyedFlag != nullptr) *mDestroyedFlag = true;
    if (mPumpDestroyedFlag != nullptr) *mPumpDestroyedFlag = true;
    CWinDrag::releaseLinks();
}

CString CProgressBar::widthText(double fraction) {
    if (!std::isfinite(fraction)) fraction = 0.0;
    fraction = std::fmax(-kMaxFraction, std::fmin(kMaxFraction, fraction));
    CString text;
    formatFixedPoint(text, std::int64_t(std::llround(fraction * 100.0 * 10000.0)), 4);
    text.append("%");
    return text;
}

CError* CProgressBar::setFillWidth(CTarget<CView>& fill, double fraction) {
    CView* view = fill.get();
    if (view == nullptr) return nullptr;
    return traceError(view->setAttr(CString("width"), widthText(fraction), true), getFullName());
}

CError* CProgressBar::setProgress(double fraction) {
    if (CError* error = setFillWidth(mCurrentFill, fraction)) return traceError(error, getFullName());
    CWindowSharedData* shared = windowSharedData();
    if (shared == nullptr) return nullptr;
    // The events may close and destroy this window: after each round only the local flag is read
    // until it is known that this object still exists.
    bool destroyed = false;
    bool* const outerFlag = mPumpDestroyedFlag;
    mPumpDestroyedFlag = &destroyed;
    // A call from inside the event pump cannot run events (the pump does not re-enter), so it does
    // not wait for the pause to end either.
    const bool canPump = !shared->isInEventPump();
    while (mIsPaused && canPump) {
        std::this_thread::sleep_for(kPausedPoll);
        const bool anyWindowOpen = shared->processEvents(kEventsPerRound);
        if (destroyed) return nullptr;
        if (!anyWindowOpen) {
            mIsCancelled = true;
            mPumpDestroyedFlag = outerFlag;
            return nullptr;
        }
    }
    const bool anyWindowOpen = shared->processEvents(kEventsPerRound);
    if (destroyed) return nullptr;
    mPumpDestroyedFlag = outerFlag;
    if (!anyWindowOpen) mIsCancelled = true;
    return nullptr;
}

CError* CProgressBar::setOverallProgress(double fraction) {
    return traceError(setFillWidth(mOverallFill, fraction), getFullName());
}

CError* CProgressBar::setCurrentCaption(const CString& text) {
    return traceError(setAttr(CString("current-caption"), text, true), getFullName());
}

CError* CProgressBar::closeWindow() { return traceError(runEvent(CString("close-window")), getFullName()); }

CError* CProgressBar::onCancel() {
    mIsCancelled = true;
    return setPaused(false);
}

CError* CProgressBar::onTogglePause() { return setPaused(!mIsPaused); }

CError* CProgressBar::setPaused(bool paused) {
    mIsPaused = paused;
    // The window shows it (its pause button lights while paused).
    reportError(setIntAttr(CString("is-paused"), paused ? 1 : 0, true));
    return nullptr;
}

CError* openProgressWindow(CView* opener, CProgressBar*& out, const CString& title, bool showPauseButton,
                           bool showOverallProgress) {
    out = nullptr;
    if (opener == nullptr) return nullptr;
    CAttrMap attrs;
    attrs.findOrAdd("title")->value.setText(title);
    attrs.findOrAdd("opener")->value.setText(opener->getFullName());
    CView* root = opener->rootView() != nullptr ? opener->rootView() : opener;
    CWindowRenderer* window = nullptr;
    if (CError* error = root->findObjectByAttr<CWindowRenderer>(window, CString("window"), true))
        return traceError(error, opener->getFullName());
    // The opener's bottom-left corner on the screen, the point every popup's placement starts from,
    // so that the template's "window-alignment" places the window as it places any popup (the
    // window's own corner would put a centred window half a window too high).
    double x = 0.0, y = 0.0;
    if (opener->area() != nullptr) {
        const CAreaRect& r = opener->area()->totalRect();
        const double invPixelRatio = 1.0 / opener->area()->pixelRatio();
        x = r.x * invPixelRatio;
        y = (r.y + r.height) * invPixelRatio;
    }
    attrs.findOrAdd("window-x")->value.setReal(window->getDoubleAttr("actual-x") + x);
    attrs.findOrAdd("window-y")->value.setReal(window->getDoubleAttr("actual-y") + y);
    attrs.findOrAdd("do-show-overall-progress")->value.setInt(showOverallProgress ? 1 : 0);
    attrs.findOrAdd("do-show-pause-button")->value.setInt(showPauseButton ? 1 : 0);
    CProgressBar* made = nullptr;
    if (CError* error = opener->createChild<CProgressBar>(made, CString("ui:progress-bar"), CString("progress-bar"), true,
                                                          &attrs, nullptr))
        return traceError(error, opener->getFullName());
    out = made;
    return nullptr;
}

} // namespace tal
