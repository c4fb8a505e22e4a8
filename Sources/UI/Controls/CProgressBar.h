#pragma once
#include "Core/CTarget.h"
#include "UI/Controls/CWinDrag.h"

namespace tal {

class CObjectScheme;
class CString;
class CView;

// "ui:progress-bar": the draggable window of a long operation that runs on the UI thread: the
// current task's bar (the view "path-current-bar-fill" names), an optional overall bar
// ("path-overall-bar-fill"), the caption "current-caption" and optional pause and cancel controls
// ("progress-toggle-pause", "progress-cancel"); "is-paused" tells the window's views the pause. The operation calls setProgress at its own pace,
// which also runs the window system's events so the editor stays alive, blocks while the user has
// paused, and reads isCancelled() between its steps. A bool the operation hands to setDestroyedFlag
// becomes true when the window is destroyed (it may be, while events run inside setProgress).
// Owned by the object tree; UI thread.
class CProgressBar : public CWinDrag {
public:
    static CObject* create();
    static void initScheme(CObjectScheme* scheme);
    ~CProgressBar() override;

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    void releaseLinks() override;

    // Shows fraction (0..1, more is drawn wider than the bar) of the current task as the current
    // fill's "width" ("50.0000%"), then runs up to a round of pending window events; while paused it
    // keeps running them until the user resumes or cancels. When no window is left open the
    // operation is cancelled. A missing fill view is logged and skipped; the events still run.
    [[nodiscard]] CError* setProgress(double fraction);
    // The same for the overall bar, without running events.
    [[nodiscard]] CError* setOverallProgress(double fraction);
    // Sets "current-caption".
    [[nodiscard]] CError* setCurrentCaption(const CString& text);
    // Closes the window ("close-window").
    [[nodiscard]] CError* closeWindow();

    // "progress-cancel": the operation should stop; a paused setProgress returns.
    [[nodiscard]] virtual CError* onCancel();
    // "progress-toggle-pause".
    [[nodiscard]] virtual CError* onTogglePause();

    bool isCancelled() const noexcept { return mIsCancelled; }
    bool isPaused() const noexcept { return mIsPaused; }
    // flag (owned by the caller, may be null) receives true when this window is destroyed.
    void setDestroyedFlag(bool* flag) noexcept { mDestroyedFlag = flag; }

    // The "width" text of a fraction: fraction x 100 rounded to 4 decimals, halves away from zero,
    // and "%" ("12.3456%"); a fraction that is not finite shows as 0.
    static CString widthText(double fraction);

private:
    [[nodiscard]] CError* setFillWidth(CTarget<CView>& fill, double fraction);
    // Sets isPaused and the window's "is-paused"; an error of the latter is logged.
    [[nodiscard]] CError* setPaused(bool paused);

    CTarget<CView> mCurrentFill;
    bool* mDestroyedFlag = nullptr;
    bool mIsCancelled = false;
    bool mIsPaused = false;
    CTarget<CView> mOverallFill;
    // setProgress's own flag while it runs events that may destroy this window.
    bool* mPumpDestroyedFlag = nullptr;
};

// Opens the progress window ("ui:progress-bar", named "progress-bar") as a child of opener, over
// the window opener lies in, with "title", "opener", "window-x" and "window-y" (the opener's
// bottom-left corner on the screen, where any popup of it starts), "do-show-pause-button" and
// "do-show-overall-progress". out is null unless it opened.
[[nodiscard]] CError* openProgressWindow(CView* opener, CProgressBar*& out, const CString& title, bool showPauseButton,
                                         bool showOverallProgress);

} // namespace tal
