/*
 * Holds state shared by all windows of a tree: update-timer groups keyed by period, image-scaling
 * work, registered windows, the main window, popup, key focus, hint, hover path and cursor hiding.
 * Most objects are kept as full-name paths and resolved on each use, so a removed object reads as
 * null. For drawing, takeImageDraw hands out pooled records, requestImage fills a record at once
 * or queues its layer per target scale, and prepareImages scales the queued layers, possibly with
 * worker threads, then fills the waiting records. prepareImages also returns every handed-out
 * record to the pool. Registering or removing a window recomputes which windows a modal window
 * blocks.
 */
#include "UI/CWindowSharedData.h"

#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CWorkerThread.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/Log.h"
#include "Other/CImageDraw.h"
#include "Other/CImageLayer.h"
#include "UI/CImageScaleQueue.h"
#include "Platform/CPumpedMainLoopTimers.h"
#include "Platform/CWindowBackend.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/KeyFocusHolder.h"

#include <algorithm>
#include <cmath>

namespace tal {

CObject* CWindowSharedData::create() { return new CWindowSharedData; }

void CWindowSharedData::initScheme(CObjectScheme* scheme) { CObject::initScheme(scheme); }

CWindowSharedData::~CWindowSharedData() = default;

// Timer groups are also children, so the map entry is dropped before the child is removed, leaving
// no pointer to the removed group.
void CWindowSharedData::removeChild(CObject* child) {
    for (auto* entry = mTimerGroups.first(); entry != nullptr; entry = mTimerGroups.next(entry))
        if (entry->value == child) {
            mTimerGroups.removeNode(entry);
            break;
        }
    CObject::removeChild(child);
}

// --- update-timer groups ---

CError* CWindowSharedData::addUpdateTimer(CUpdateTimer* timer) {
    // Timers with equal periods share one group, made on the first timer of a period with
    // "interval" set to that period.
    const std::int32_t period = timer->period();
    CUpdateTimerGroup* group = findUpdateTimerGroup(period);
    if (group == nullptr) {
        CAttrMap attrs;
        attrs.findOrAdd("interval")->value.setInt(period);
        if (CError* error = createChild(group, CString("ui:update-timer-group"), CString("group-timer"), true, &attrs,
                                        nullptr)) {
            if (group != nullptr)
                group->release();   // half made: it would own a system timer without members
            return traceError(error, getFullName());
        }
        mTimerGroups.findOrAdd(period)->value = group;
        // A new group takes the current suspension, so it never runs while the others are
        // suspended.
        group->setSuspended(mAreTimersSuspended);
    }
    group->addTimer(timer);
    return nullptr;
}

void CWindowSharedData::setTimersSuspended(bool isSuspended) {
    // Remembered so groups made later start in the same state.
    mAreTimersSuspended = isSuspended;
    for (auto* entry = mTimerGroups.first(); entry != nullptr; entry = mTimerGroups.next(entry))
        entry->value->setSuspended(isSuspended);
}

void CWindowSharedData::removeUpdateTimer(CUpdateTimer* timer) {
    // A timer whose period has no group is ignored.
    auto* entry = mTimerGroups.find(timer->period());
    if (entry == nullptr)
        return;
    CUpdateTimerGroup* group = entry->value;
    group->removeTimer(timer);
    // The last timer of a period releases its group; the next addUpdateTimer for that period makes
    // a new one.
    if (group->memberCount() == 0) {
        mTimerGroups.removeNode(entry);
        group->release();
    }
}

CUpdateTimerGroup* CWindowSharedData::findUpdateTimerGroup(std::int32_t periodMs) const {
    auto* entry = mTimerGroups.find(periodMs);
    return entry != nullptr ? entry->value : nullptr;
}

// --- image preparation ---

// A preparation job: scales layers of one queue until none is left.
class CWindowSharedData::CPrepareThread final : public CWorkerThread {
public:
    CPrepareThread(CWindowSharedData& data, CImageScaleQueue& queue) : mData(data), mQueue(queue) {}
    CError* run() override {
        // Each call takes one layer; the loop ends once a call finds no other layer left.
        while (mData.prepareNextImage(&mQueue)) {
        }
        return nullptr;
    }

private:
    CWindowSharedData& mData;   // not owned: outlives the job (prepareImages waits for it)
    CImageScaleQueue& mQueue;
};

CImageDraw* CWindowSharedData::takeImageDraw() {
    // Records come in chunks of kDrawChunk linked through next; chunks stay in mDrawChunks, so
    // records keep fixed addresses and are never freed one by one.
    if (mFreeDraws == nullptr) {
        auto chunk = std::make_unique<CImageDraw[]>(kDrawChunk);
        for (int i = 0; i < kDrawChunk - 1; ++i)
            chunk[i].next = &chunk[i + 1];
        chunk[kDrawChunk - 1].next = nullptr;
        mFreeDraws = chunk.get();
        mDrawChunks.push_back(std::move(chunk));
    }
    CImageDraw* record = mFreeDraws;
    mFreeDraws = record->next;
    // Each taken record is pushed at the head of the requested list; the tail is set only by the
    // first, so prepareImages can splice the whole list back in one step.
    record->next = mRequestedHead;
    mRequestedHead = record;
    if (mRequestedTail == nullptr)
        mRequestedTail = record;
    return record;
}

void CWindowSharedData::requestImage(CImageDraw* record, CImageLayer* layer, const CColor* tint, bool keepColorOpacity,
                                     double opacity, double scale) {
    // A layer already in run-length form at the window's scale is drawn as it is; one at another
    // scale is resampled like any other.
    if (layer->isPrepared() && layer->scale() == scale) {
        CImageDraw::init(*record, layer, tint, keepColorOpacity, opacity);
        return;
    }
    CImageScaleQueue* queue = nullptr;
    // One queue per target scale, matched by exact equality.
    for (const auto& q : mScaleQueues)
        if (q->scale == scale) {
            queue = q.get();
            break;
        }
    if (queue == nullptr) {
        mScaleQueues.push_back(std::make_unique<CImageScaleQueue>());
        queue = mScaleQueues.back().get();
        queue->scale = scale;
    }
    // A layer already scaled for this queue reuses the cached result.
    auto ready = queue->ready.find(layer);
    if (ready != queue->ready.end()) {
        CImageDraw::init(*record, ready->second, tint, keepColorOpacity, opacity);
        return;
    }
    // The record keeps its draw settings so prepareNextImage can initialize it after scaling;
    // several records may wait on one layer.
    record->requestedOpacity = opacity;
    record->tintColor = tint;
    record->keepColorOpacity = keepColorOpacity;
    queue->pending[layer].add(record);
    // The work estimate: destination pixels, and source pixels times channels when resampling.
    const std::int32_t w = layer->width(), h = layer->height();
    if (scale == layer->scale()) {
        // Unsigned multiplication avoids signed overflow; the product wraps instead.
        queue->scaledPixels += std::int32_t(std::uint32_t(w) * std::uint32_t(h));
        return;
    }
    // r is the target-to-source scale ratio. Example with r 0.5, side 100, offset 3: floor(1.5) =
    // 1, divided by r = 2, so 100 + 3 - 2 = 101, times r = 50.5, trunc at 1/128 keeps 50.5, ceil
    // gives 51.
    const double r = scale * layer->inverseScale();
    auto scaledSide = [r](std::int32_t side, std::int32_t offset) {
        return std::int32_t(std::ceil(std::trunc(128.0 * r * (side + offset - std::floor(r * offset) / r)) / 128.0));
    };
    const std::int32_t sw = scaledSide(w, layer->offsetX()), sh = scaledSide(h, layer->offsetY());
    const std::int32_t destination = std::int32_t(std::uint32_t(sw) * std::uint32_t(sh));
    const std::int32_t source = std::int32_t(std::uint32_t(w) * std::uint32_t(h));
    queue->scaledPixels += destination;
    // Source weight uses the larger of the source and destination pixel counts, times the layer's
    // channels.
    queue->weightedSourcePixels +=
        std::int32_t(std::uint32_t(std::max(source, destination)) * std::uint32_t(layer->channels()));
}

int CWindowSharedData::preparationJobs(std::int64_t scaledPixels, std::int64_t weightedSourcePixels, int pendingLayers,
                                       int jobLimit) noexcept {
    // Example: scaledPixels 40000 and weightedSourcePixels 100000 give (1,400,000 + 1,400,000) ×
    // 1.25e-6 = 3.5, rounded to 4; with jobLimit 8 and 3 pending layers the result is min(4, 8, 2)
    // = 2. The calling thread also prepares, hence pendingLayers - 1.
    const double estimate = double(scaledPixels * 35 + weightedSourcePixels * 14) * 1.25e-6;
    const double rounded = std::round(estimate);   // halves away from zero
    // Clamped before conversion so a huge estimate cannot overflow int.
    const int wanted = rounded > 1e9 ? 1000000000 : int(rounded);
    return std::min({wanted, jobLimit, pendingLayers - 1});
}

void CWindowSharedData::prepareImages(int jobLimit) {
    // Totals the helper threads started in this call over all queues.
    mLastPreparationJobs = 0;
    for (const auto& owned : mScaleQueues) {
        CImageScaleQueue* queue = owned.get();
        const int pendingLayers = int(queue->pending.size());
        if (pendingLayers == 0)
            continue;
        const int jobs = preparationJobs(queue->scaledPixels, queue->weightedSourcePixels, pendingLayers, jobLimit);
        // The estimates are reset here; requestImage accumulates them until the next call.
        queue->scaledPixels = 0;
        queue->weightedSourcePixels = 0;
        // Small work, one layer or a zero jobLimit: everything runs on the calling thread.
        if (jobs < 1) {
            while (prepareNextImage(queue)) {
            }
            continue;
        }
        CWorkerThreadPool pool;
        for (int i = 0; i < jobs; ++i) {
            auto* job = new CPrepareThread(*this, *queue);
            // A job that cannot be added is deleted and its error reported; the rest proceeds,
            // since the calling thread drains the queue too.
            if (CError* error = pool.addThread(job)) {
                delete job;
                reportError(error);
            }
        }
        mLastPreparationJobs += pool.getThreadCount();
        pool.wakeAll();
        // The caller takes layers alongside the helpers; waitAll keeps this object and the queue
        // alive for the references CPrepareThread holds.
        while (prepareNextImage(queue)) {
        }
        if (CError* error = pool.waitAll(true)) {
            reportError(error);
        }
    }
    // All records handed out since the last call return to the free list, so takeImageDraw may
    // reuse a record after the next prepareImages.
    if (mRequestedHead != nullptr) {
        mRequestedTail->next = mFreeDraws;
        mFreeDraws = mRequestedHead;
        mRequestedHead = mRequestedTail = nullptr;
    }
}

bool CWindowSharedData::prepareNextImage(CImageScaleQueue* queue) {
    CImageLayer* layer = nullptr;
    CArray<CImageDraw*> waiting;
    std::size_t pendingBefore = 0;
    {
        // Only map access is locked; scaling runs unlocked so threads scale different layers in
        // parallel.
        CSpinLockGuard guard(mPrepareLock);
        if (queue->pending.empty())
            return false;
        auto first = queue->pending.begin();
        layer = first->first;
        // The waiting list is copied before its entry is erased.
        waiting = first->second;
        pendingBefore = queue->pending.size();
        queue->pending.erase(first);
    }
    CImageLayer* scaled = layer->getScaled(queue->scale);
    {
        CSpinLockGuard guard(mPrepareLock);
        queue->ready[layer] = scaled;
    }
    // Each layer leaves pending through one thread only, so its waiting records are filled by that
    // thread alone.
    for (CImageDraw* record : waiting)
        CImageDraw::init(*record, scaled, record->tintColor, record->keepColorOpacity, record->requestedOpacity);
    // True when other layers remained at the time of taking, so a further call may find work.
    return pendingBefore > 1;
}

// --- windows ---

namespace {

CWindowRenderer* rendererAt(const CObject& from, const CString& path) {
    // An empty path gives null without searching; an object of another type gives null through
    // dynamic_cast.
    return path.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(from.findObject(path));
}

} // namespace

CError* CWindowSharedData::registerWindow(CWindowRenderer* renderer) {
    mWindowList.add(renderer->getFullName());
    return traceError(updateModalBlocking(), getFullName());
}

CError* CWindowSharedData::unregisterWindow(CWindowRenderer* renderer) {
    const int index = mWindowList.indexOf(renderer->getFullName());
    if (index >= 0)
        mWindowList.remove(index);
    if (CError* error = updateModalBlocking())
        return traceError(error, getFullName());
    // The main window path is cleared only when this renderer was the main window.
    if (getMainWindow() == renderer)
        mMainWindowPath = CString();
    return nullptr;
}

CError* CWindowSharedData::updateModalBlocking() {
    // All paths are resolved first; an unresolved path returns an error before any attribute
    // changes.
    std::vector<CWindowRenderer*> windows;
    for (int i = 0; i < mWindowList.count(); ++i) {
        CWindowRenderer* w = nullptr;
        if (CError* error = findObjectChecked(w, mWindowList[i]))
            return traceError(error, getFullName());
        windows.push_back(w);
    }
    CView* modal = nullptr;
    // With several modal windows, the last in the list is used.
    for (CWindowRenderer* w : windows)
        if (w->rootView() != nullptr && w->rootView()->getBoolAttr("is-modal-window"))
            modal = w->rootView();
    for (CWindowRenderer* w : windows) {
        CView* root = w->rootView();
        if (root == nullptr)
            continue;
        // A window is blocked when a modal exists and it is neither the modal nor below it, so
        // windows under the modal stay usable.
        const bool blocked = modal != nullptr && root != modal && !root->isBelow(modal->getFullName());
        if (CError* error = root->setIntAttr(CString("is-blocked"), blocked ? 1 : 0, true))
            return traceError(error, getFullName());
    }
    // With a modal present, hint and hover are cleared so no view of a blocked window keeps them.
    if (modal == nullptr)
        return nullptr;
    if (CError* error = setHintSource(nullptr, nullptr))
        return traceError(error, getFullName());
    return traceError(updateHoverPath(nullptr), getFullName());
}

void CWindowSharedData::setMainWindow(CWindowRenderer* renderer) {
    mMainWindowPath = renderer != nullptr ? renderer->getFullName() : CString();
}

CWindowRenderer* CWindowSharedData::getMainWindow() const { return rendererAt(*this, mMainWindowPath); }

void CWindowSharedData::setPopup(CObject* opener, CWindowRenderer* popup) {
    mPopupOpenerPath = opener != nullptr ? opener->getFullName() : CString();
    mPopupPath = popup != nullptr ? popup->getFullName() : CString();
}

CWindowRenderer* CWindowSharedData::getPopup() const { return rendererAt(*this, mPopupPath); }

CError* CWindowSharedData::closeWindow(CWindowRenderer* renderer) {
    CWindowCloser* closer = nullptr;
    if (CError* error = findObjectChecked(closer, CString(".window-closer")))
        return traceError(error, getFullName());
    CView* root = renderer->rootView();
    if (root == nullptr)
        return nullptr;
    // The list is walked newest first, collecting this window and every window whose root lies
    // below its root.
    const std::int32_t queue = closer->createQueue(renderer->getFullName());
    std::vector<CView*> roots;
    for (int i = mWindowList.count() - 1; i >= 0; --i) {
        CWindowRenderer* w = nullptr;
        if (CError* error = findObjectChecked(w, mWindowList[i]))
            return traceError(error, getFullName());
        if (w->rootView() != nullptr && (w->rootView() == root || w->rootView()->isBelow(root->getFullName())))
            roots.push_back(w->rootView());
    }
    // Modal windows are queued before non-modal ones, each group newest first, and the closer then
    // asks them in that order.
    for (const bool modal : {true, false})
        for (CView* v : roots)
            if (v->getBoolAttr("is-modal-window") == modal)
                closer->addQueueWindow(queue, v->getFullName());
    return traceError(closer->askWindows(queue), getFullName());
}

void CWindowSharedData::showCursorForced() {
    // Nothing happens when the cursor isn't hidden; otherwise the forced show is logged and the
    // count reset, so later hide and show calls pair afresh.
    if (mCursorHideCount <= 0)
        return;
    CString line("Cursor is hidden in showCursorForced()");
    if (!getFullName().isEmpty()) {
        line.append(" // ");
        line.append(getFullName());
    }
    writeLog(line.narrowed().chars8(), true);
    mCursorHideCount = 0;
    mIsCursorHidden = false;
    if (CWindowBackend* backend = CWindowBackend::current())
        backend->setCursorHidden(false);
}

CWindowRenderer* CWindowSharedData::findWindowByUniqueName(const CString& name) const {
    for (int i = 0; i < mWindowList.count(); ++i) {
        CWindowRenderer* w = rendererAt(*this, mWindowList[i]);
        if (w != nullptr && w->rootView() != nullptr && w->rootView()->getTextAttr("unique-name") == name)
            return w;
    }
    return nullptr;
}

bool CWindowSharedData::processEvents(int n) {
    // A nested call returns true without pumping again; n of zero or less only reports whether
    // some registered window is not closing.
    if (mIsInEventPump)
        return true;
    if (n > 0) {
        mIsInEventPump = true;
        if (CWindowBackend* backend = CWindowBackend::current())
            backend->processEvents();
        // Posted calls run only when the main loop is a pumped one.
        if (auto* loop = dynamic_cast<CPumpedMainLoopTimers*>(CMainLoopTimers::current()))
            loop->runPostedCalls();
        mIsInEventPump = false;
    }
    for (int i = 0; i < mWindowList.count(); ++i)
        if (CWindowRenderer* w = rendererAt(*this, mWindowList[i]); w != nullptr && !w->isClosing())
            return true;
    return false;
}

CView* CWindowSharedData::getKeyFocusView() const { return viewAtPath(*this, mKeyFocusViewPath); }

CError* CWindowSharedData::setKeyFocusView(CView* view, bool isTab) {
    CView* old = getKeyFocusView();
    if (old == view)
        return nullptr;
    CWindowRenderer* oldWindow = old != nullptr ? old->getWindowRenderer() : nullptr;
    CWindowRenderer* newWindow = view != nullptr ? view->getWindowRenderer() : nullptr;
    bool blur = false;
    // The old view loses focus only if the recorded focus window is still registered; a disabled
    // old view gets no blur event.
    if (!mKeyFocusWindowPath.isEmpty() && mWindowList.indexOf(mKeyFocusWindowPath) >= 0 && old != nullptr) {
        blur = !CWindowRenderer::isViewDisabled(old);
        releaseKeyFocusWindow(oldWindow);
    }
    bool changed = false;
    // Only a focusable, enabled view takes focus; otherwise focus is cleared, yet the window path
    // still follows the requested view's window.
    if (view != nullptr && view->getBoolAttr("is-focusable") && !CWindowRenderer::isViewDisabled(view)) {
        mKeyFocusViewPath = view->getFullName();
        if (newWindow != nullptr)
            setKeyFocusWindow(newWindow);
        changed = true;
    } else {
        mKeyFocusViewPath = CString();
    }
    mKeyFocusWindowPath = newWindow != nullptr ? newWindow->getFullName() : CString();
    // Blur runs after the state is updated and before focus; a blur error skips the focus event.
    if (blur)
        if (CError* error = old->runEvent(CString("blur")))
            return traceError(error, getFullName());
    if (changed) {
        CAttrMap args;
        args.findOrAdd("is-tab")->value.setInt(isTab ? 1 : 0);
        if (CError* error = view->runEvent(CString("focus"), &args))
            return traceError(error, getFullName());
    }
    return nullptr;
}

CWindowRenderer* CWindowSharedData::getKeyFocusWindowRenderer() const { return rendererAt(*this, mKeyFocusWindowPath); }

CObject* CWindowSharedData::getPopupOpener() const {
    // The opener is resolved only while the popup still exists.
    if (getPopup() == nullptr || mPopupOpenerPath.isEmpty())
        return nullptr;
    return findObject(mPopupOpenerPath);
}

CView* CWindowSharedData::getPopupRootView() const {
    CWindowRenderer* popup = getPopup();
    return popup != nullptr ? popup->rootView() : nullptr;
}

CError* CWindowSharedData::setHintSource(CView* view, CWindowRenderer* window) {
    CView* current = viewAtPath(*this, mHintViewPath);
    if ((current == nullptr && view == nullptr) || current == view)
        return nullptr;
    mHintViewPath = view != nullptr ? view->getFullName() : CString();
    // The window comes from the argument, else the view's window, else the last hint window, so
    // clearing the hint still updates that window's status.
    if (view != nullptr && window == nullptr)
        window = view->getWindowRenderer();
    if (window == nullptr)
        window = rendererAt(*this, mHintWindowPath);
    if (window == nullptr)
        return nullptr;
    mHintWindowPath = window->getFullName();
    return traceError(setHintView(), getFullName());
}

CError* CWindowSharedData::setHintView() {
    CWindowRenderer* window = rendererAt(*this, mHintWindowPath);
    if (window == nullptr || window->rootView() == nullptr)
        return nullptr;
    CView* root = window->rootView();
    CString statusPath(".");
    statusPath.append(root->getTextAttr("window-status-path"));
    CObject* status = root->findObject(statusPath);
    if (status == nullptr)
        return newError("@talstr_CWindowSharedData_setHintView_NoWinStatus Unable to find window status object.",
                        getFullName());
    CString hint;
    // Walks up parent placements from the hint view to the first nonempty "hint"; none found sets
    // an empty title.
    for (CViewBasePlacement* v = viewAtPath(*this, mHintViewPath); v != nullptr && hint.isEmpty(); v = v->parentPlacement())
        hint = v->getTextAttr("hint");
    return traceError(status->setAttr(CString("title"), hint, true), getFullName());
}

// --- the mouse ---

CView* CWindowSharedData::getViewUnderMouse(CWindowRenderer* renderer, int options) {
    // The popup wins when the mouse is over it, even above a blocked window; otherwise only the
    // given renderer counts, and only if not blocked.
    const double mx = mInputState.mouseX, my = mInputState.mouseY;
    double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
    // Half-open: the right and bottom edges lie outside.
    auto contains = [&] { return x <= mx && mx < x + w && y <= my && my < y + h; };
    CWindowRenderer* window = getPopup();
    if (window != nullptr) {
        window->getWindowRect(x, y, w, h);
        if (!contains())
            window = nullptr;
    }
    if (window == nullptr) {
        if (renderer == nullptr || renderer->getBoolAttr("is-blocked"))
            return nullptr;
        window = renderer;
        window->getWindowRect(x, y, w, h);
        if (!contains())
            return nullptr;
    }
    CView* root = window->rootView();
    if (root == nullptr || root->area() == nullptr || window->sectorMap() == nullptr)
        return nullptr;
    const double s0 = root->area()->pixelRatio();   // screen points to window pixels
    return dynamic_cast<CView*>(
        window->sectorMap()->hitTest((options & 1) != 0, (options & 2) != 0, (mx - x) * s0, (my - y) * s0));
}

CError* CWindowSharedData::updateHoverPath(CView* view) {
    // A call made from inside an event handler is only recorded; the latest one is replayed after
    // the current update finishes.
    if (mIsUpdatingHover) {
        mIsHoverPending = true;
        mPendingHoverPath = view != nullptr ? view->getFullName() : CString();
        return nullptr;
    }
    if (view == nullptr && mHoverPath.isEmpty())
        return nullptr;
    // mHoverPath[0] is the innermost hovered view; hovering it again changes nothing.
    if (!mHoverPath.isEmpty() && viewAtPath(*this, mHoverPath[0]) == view)
        return nullptr;
    mIsUpdatingHover = true;
    CView* previous = mHoverPath.isEmpty() ? nullptr : viewAtPath(*this, mHoverPath[0]);
    CStringList old(mHoverPath), path;
    std::vector<CView*> entered, exited;
    // Builds the new path innermost first; ancestors already hovered are removed from old, so old
    // ends up holding only the views left.
    for (CView* v = view; v != nullptr; v = v->parentView()) {
        path.add(v->getFullName());
        const int at = old.indexOf(v->getFullName());
        if (at >= 0)
            old.remove(at);
        else if (!CWindowRenderer::isViewDisabled(v))
            entered.push_back(v);
    }
    for (int i = 0; i < old.count(); ++i) {
        CView* v = viewAtPath(*this, old[i]);
        if (v == nullptr)
            continue;
        // A view both left and entered is dropped from both lists.
        if (auto it = std::find(entered.begin(), entered.end(), v); it != entered.end())
            entered.erase(it);
        else
            exited.push_back(v);
    }
    mHoverPath = path;
    // Exits run before enters; the first error skips later events, but mHoverPath is already
    // updated.
    CError* error = nullptr;
    for (CView* v : exited)
        if (error == nullptr)
            error = v->runEvent(CString("mouse-exit"));
    for (CView* v : entered)
        if (error == nullptr)
            error = v->runEvent(CString("mouse-enter"));
    // Index 0 is the new innermost view, so each of its ancestors gets "mouse-top-exit".
    for (int i = 1; i < path.count() && error == nullptr; ++i)
        if (CView* v = viewAtPath(*this, path[i]))
            error = v->runEvent(CString("mouse-top-exit"));
    // The top events run only when the innermost view changed.
    if (error == nullptr && previous != view) {
        if (previous != nullptr)
            error = previous->runEvent(CString("mouse-exit-top"));
        if (error == nullptr && view != nullptr)
            error = view->runEvent(CString("mouse-enter-top"));
    }
    mIsUpdatingHover = false;
    if (error != nullptr)
        return traceError(error, getFullName());
    if (mIsHoverPending) {
        mIsHoverPending = false;
        return traceError(updateHoverPath(viewAtPath(*this, mPendingHoverPath)), getFullName());
    }
    return nullptr;
}

// Hides nest: two hides and one show leave the cursor hidden; the backend is called only on a
// change of state.
void CWindowSharedData::showCursor(bool show) {
    if (show) {
        // A show without a matching hide is a caller's mistake: it is logged and ignored, so the
        // next hide still hides the cursor.
        if (mCursorHideCount <= 0) {
            CString line("ERROR: Number of cursor hide/show calls mismatch");
            if (!getFullName().isEmpty()) {
                line.append(" // ");
                line.append(getFullName());
            }
            writeLog(line.narrowed().chars8(), true);
            return;
        }
        --mCursorHideCount;
    } else {
        ++mCursorHideCount;
    }
    CWindowBackend* backend = CWindowBackend::current();
    if (mCursorHideCount == 0 && mIsCursorHidden) {
        mIsCursorHidden = false;
        if (backend != nullptr)
            backend->setCursorHidden(false);
    } else if (mCursorHideCount > 0 && !mIsCursorHidden) {
        mIsCursorHidden = true;
        if (backend != nullptr)
            backend->setCursorHidden(true);
    }
}

CError* CWindowSharedData::openWindow(const CString& parentView, const CString& templateTag, const CString& windowName,
                                      const CAttrMap& attrs, const CString& closingWindow, bool showErrors) {
    CWindowOpener* opener = nullptr;
    // Opening is delegated to the ".window-opener" object; without it an error is returned.
    if (CError* error = findObjectChecked(opener, CString(".window-opener")))
        return traceError(error, getFullName());
    return traceError(opener->requestOpen(parentView, templateTag, windowName, attrs, closingWindow, showErrors),
                      getFullName());
}

void CWindowSharedData::requestImage(CImageDraw& record, CImageLayer* layer, const CColor* tint,
                                     bool ignoreTintOpacity, double opacity, double targetScale) {
    // The reference form forwards to the pointer form.
    requestImage(&record, layer, tint, ignoreTintOpacity, opacity, targetScale);
}

} // namespace tal
