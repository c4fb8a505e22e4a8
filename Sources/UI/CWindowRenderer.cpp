#include "UI/CWindowRenderer.h"

#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CObjectScheme.h"
#include "Core/CStringList.h"
#include "Core/CWorkerThread.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/Log.h"
#include "Core/Numeric.h"
#include "Other/CLinearBitmapDC.h"
#include "Platform/CMainLoopTimers.h"
#include "Platform/CMonotonicClock.h"
#include "Platform/CNativeEvent.h"
#include "Platform/CProcessorCount.h"
#include "UI/CIntervalTimer.h"
#include "UI/CRenderHandOff.h"
#include "UI/CSector.h"
#include "UI/CSectorMap.h"
#include "UI/CUpdateTimer.h"
#include "UI/CView.h"
#include "UI/CViewDrawItem.h"
#include "UI/CVizExchange.h"
#include "UI/CWindowSharedData.h"
#include "UI/KeyFocusHolder.h"
#include "UI/SchemeThunks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace tal {

namespace {

constexpr double kMinimumOpacity = 0.005;
constexpr double kMinimumSize = 0.1;
constexpr double kOpaqueThreshold = 0.99;
constexpr double kCostPerViewDraw = 400.0;
constexpr double kCostPerJob = 600000.0;

std::atomic<int> gForcedRenderJobs{-1};
const std::uint64_t gRendererStartNanos = getMonotonicNanos();

// Real seconds since the renderers' start, for the log; the frame clock reads the editor's clock.
double secondsSinceStart() noexcept { return nanosToSeconds(getMonotonicNanos() - gRendererStartNanos); }

bool isEmptyPixelRect(const CPixelRect& r) noexcept { return r.width <= 0 || r.height <= 0; }

// The fewest pixels that make whole points at a pixel scale (3 at 1.5); 1 when no small count does.
std::int32_t pointCell(double scale) noexcept {
    for (std::int32_t k = 1; k <= 8; ++k) {
        const double points = double(k) / scale;
        if (std::abs(points - std::round(points)) < 1e-9)
            return k;
    }
    return 1;
}

// The bounding box of two integer rectangles; an empty one does not count.
CPixelRect unionOf(const CPixelRect& a, const CPixelRect& b) noexcept {
    if (isEmptyPixelRect(a))
        return b;
    if (isEmptyPixelRect(b))
        return a;
    const std::int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const std::int32_t x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Sets the rectangle (inside the bitmap) to black of that alpha.
void clearRect(CLinearBitmap& bitmap, const CPixelRect& r, std::uint8_t alpha) {
    if (bitmap.pixels() == nullptr)
        return;
    const std::int32_t x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const std::int32_t x1 = std::min(r.x + r.width, bitmap.width()), y1 = std::min(r.y + r.height, bitmap.height());
    for (std::int32_t y = y0; y < y1; ++y) {
        std::uint8_t* p = bitmap.pixel(x0, y);
        for (std::int32_t x = x0; x < x1; ++x, p += 4)
            p[0] = p[1] = p[2] = 0, p[3] = alpha;
    }
}

// What rendering a sector costs, as far as the paint knows it beforehand: the pixels cleared or
// copied from the cache, the pixels of every view draw and a weight per view draw.
std::int64_t paintCostOf(const CSector& s) {
    std::int64_t cost = std::int64_t(s.clipRect.width) * s.clipRect.height;
    for (int i = 0; i < s.drawList.count(); ++i)
        cost += std::int64_t(s.drawRects[i].width) * s.drawRects[i].height + std::int64_t(kCostPerViewDraw);
    return cost;
}

// Orders a render queue by ascending cost, so that the threads, which take sectors from its back,
// start on the dearest and end on the cheapest ones; equal costs keep their order. costs: scratch
// kept from paint to paint.
void sortByPaintCost(std::vector<CSector*>& queue, std::vector<std::pair<std::int64_t, CSector*>>& costs) {
    costs.clear();
    for (CSector* sector : queue)
        costs.emplace_back(paintCostOf(*sector), sector);
    std::stable_sort(costs.begin(), costs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < queue.size(); ++i)
        queue[i] = costs[i].second;
}

// Takes the last sector of the render queue and renders it; whether the queue held more than one.
// rendering (indexed by column + row x columns; may be null) gets the sector's flag cleared once its
// pixels are done, so that the UI thread can present it while other sectors still render.
bool renderNextOf(CWindowRenderer& renderer, std::atomic<bool>* rendering) {
    CSectorMap& map = *renderer.sectorMap();
    CSector* sector = nullptr;
    std::size_t before = 0;
    {
        CSpinLockGuard guard(map.renderQueueLock());
        std::vector<CSector*>& queue = map.renderQueue();
        before = queue.size();
        if (before == 0)
            return false;
        sector = queue.back();
        queue.pop_back();
    }
    renderer.renderSector(*sector);
    if (rendering != nullptr)
        rendering[sector->column + sector->row * map.columns()].store(false, std::memory_order_release);
    return before >= 2;
}

} // namespace

// A render job: wakes the next job of the chain, waits until the render queue is complete, then
// renders sectors of the queue until it took the last one or found none.
class CWindowRenderer::CRenderJob final : public CWorkerThread {
public:
    CRenderJob(CWindowRenderer& renderer, CRenderHandOff& handOff, std::atomic<bool>* rendering)
        : mRenderer(renderer), mHandOff(handOff), mRendering(rendering) {}
    CError* run() override {
        mHandOff.wakeNext();
        mHandOff.waitUntilOpen();
        while (renderNextOf(mRenderer, mRendering)) {
        }
        return nullptr;
    }

private:
    CWindowRenderer& mRenderer;       // not owned: waits for the job inside its paint
    CRenderHandOff& mHandOff;         // not owned: the renderer's
    std::atomic<bool>* mRendering;    // not owned: the renderer's flags, which outlive the job
};

// --- scheme ---

CObject* CWindowRenderer::create() { return new CWindowRenderer; }

void CWindowRenderer::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    // Events of the window layer that are handled elsewhere or not at all on this platform.
    static const char* const kAccepted[] = {"close-window", "minimize-window", "popup-close", "update-window-origin",
                                           "focus-lost", "move-mouse-cursor", "wrap-around-mouse-cursor"};
    for (const char* name : kAccepted) {
        CEventHandler& h = scheme->addEventHandler(CString(name));
        h.hasArgs = true;
        h.withArgs = [](CObject*, CAttrMap*) -> CError* { return nullptr; };
    }
    addPlainEventOf<CWindowRenderer, &CWindowRenderer::onContentReady>(scheme, "content-ready");
    addPlainEventOf<CWindowRenderer, &CWindowRenderer::onRenderTimer>(scheme, "render-timer");
    addArgsEventOf<CWindowRenderer, &CWindowRenderer::onPaint>(scheme, "paint");
    initPlacementScheme(scheme);
    initClosingScheme(scheme);
    initInputScheme(scheme);
}

CWindowRenderer::~CWindowRenderer() {
    // The timer children are gone by now (releaseLinks left them already); only the native side.
    mRenderTimer = nullptr;
    mAutoClickTimer = nullptr;
    mActualPosTimer = nullptr;
    mDeactivateTimer = nullptr;
    mPopupPositionTimer = nullptr;
    closeNativeWindow(false);
    releaseKeyFocusIfHeld();   // also a renderer destroyed without being detached
}

// --- life cycle ---

CError* CWindowRenderer::init() {
    if (CError* error = CObject::init())
        return traceError(error, getFullName());
    char line[64];
    std::snprintf(line, sizeof line, "Open window on: %.4f s", secondsSinceStart());
    logNamed(line);
    mIsMainWindow = getBoolAttr("is-main-window");
    mRootView = dynamic_cast<CView*>(parent());
    if (mRootView == nullptr)
        return newError("@talstr_CWindow_init_NoRootView Unable to find root view.", getFullName());
    if (CError* error = mRootView->setAttr(CString("window"), getFullName(), true))
        return traceError(error, getFullName());
    if (CError* error = updateScale(true))
        return traceError(error, getFullName());
    mSectorMap = mRootView->sectorMap();
    if (mSectorMap == nullptr)
        return newError("@talstr_CWindow_init_NoSectorMap Unable to find sector map.", getFullName());
    if (CWindowSharedData* data = sharedData(); data != nullptr && !mIsRegistered) {
        mIsRegistered = true;
        if (CError* error = data->registerWindow(this))
            return traceError(error, getFullName());
    }
    std::thread::id thread;
    CObjectEventBridge* bridge = nullptr;
    if (findEventBridge(thread, bridge) == nullptr || thread != std::this_thread::get_id())
        return newError("@talstr_CWindow_init_NoEventBridge Unable to locate a suitable event bridge.", getFullName());
    mBaseX = mRootView->getIntAttr("window-x");
    mBaseY = mRootView->getIntAttr("window-y");
    if (CError* error = setDoubleAttr(CString("x"), mBaseX, false))
        return traceError(error, getFullName());
    if (CError* error = setDoubleAttr(CString("y"), mBaseY, false))
        return traceError(error, getFullName());
    mIsHelperWindow = mRootView->getBoolAttr("is-helper-window");
    mIsPopupWindow = mRootView->getBoolAttr("is-popup-window");
    if (mIsPopupWindow)
        if (CWindowSharedData* data = sharedData())
            data->setPopup(findObject(mRootView->getTextAttr("opener")), this);
    mIsPositionStored = mRootView->getBoolAttr("is-window-position-stored");
    mIsStoredGlobally = mRootView->getBoolAttr("is-window-position-stored-globally");
    return nullptr;
}

CError* CWindowRenderer::createChilds() {
    if (CError* error = CObject::createChilds())
        return traceError(error, getFullName());
    if (mIsMainWindow)
        if (CWindowSharedData* data = sharedData())
            data->setMainWindow(this);
    return nullptr;
}

CError* CWindowRenderer::initChilds() {
    if (CError* error = CObject::initChilds())
        return traceError(error, getFullName());
    if (mRootView != nullptr && mRootView->getDoubleAttr("auto-click-timeout") > 0.0)
        if (CError* error = findObjectChecked(mAutoClickTimer, CString(".auto-click-timer")))
            return traceError(error, getFullName());
    if (mIsPopupWindow)
        if (CError* error = findObjectChecked(mDeactivateTimer, CString(".deactivate-timer")))
            return traceError(error, getFullName());
    if (CError* error = findObjectChecked(mRenderTimer, CString(".render-timer")))
        return traceError(error, getFullName());
    if (CError* error = findObjectChecked(mActualPosTimer, CString(".update-actual-pos-timer")))
        return traceError(error, getFullName());
    return nullptr;
}

void CWindowRenderer::releaseLinks() {
    // The subscriptions go with the links; the timers are released with the children next.
    closeNativeWindow(true);
    mRenderTimer = nullptr;
    mAutoClickTimer = nullptr;
    mActualPosTimer = nullptr;
    mDeactivateTimer = nullptr;
    mPopupPositionTimer = nullptr;
    CObject::releaseLinks();
}

CWindowSharedData* CWindowRenderer::sharedData() const {
    return dynamic_cast<CWindowSharedData*>(findObject(CString("ui.window-shared-data")));
}

double CWindowRenderer::windowScale() const noexcept {
    return mRootView != nullptr && mRootView->area() != nullptr ? mRootView->area()->windowScale() : 1.0;
}

// --- what views call ---

double CWindowRenderer::getMouseScale() { return 1.0; }

// --- opening ---

CError* CWindowRenderer::onContentReady() {
    if (lifeStage() < 3 || mRootView == nullptr || mRootView->area() == nullptr)
        return nullptr;
    const CAreaRect& total = mRootView->area()->totalRect();
    if (total.width < 1.0 || total.height < 1.0)
        return nullptr;
    if (mIsOpened)
        return traceError(updateWindow(), getFullName());
    if (mIsClosed)
        return nullptr;   // a closed window never opens again
    CWindowSharedData* data = sharedData();
    if (mIsPopupWindow && data != nullptr)
        if (CError* error = data->setKeyFocusView(nullptr, false))
            return traceError(error, getFullName());
    // The embedded flag decides the placement: it is known before the native side exists.
    mIsEmbedded = mIsMainWindow && root() != nullptr && root()->getPtrAttr(CString("ParentWindow")) != nullptr;
    if (CError* error = createWindow())
        return traceError(error, getFullName());
    if (CError* error = restoreWindowPosition())
        return traceError(error, getFullName());
    mSectorMap->rebuild(mRootView, total.width, total.height, windowScale());
    mAppliedFrame = computeFrameRect();
    if (CError* error = createContentView())
        return traceError(error, getFullName());
    if (mAutoClickTimer != nullptr)
        listenObject(mAutoClickTimer->getFullName(), CString("tick"), CString("auto-click-timer"));
    if (mDeactivateTimer != nullptr)
        listenObject(mDeactivateTimer->getFullName(), CString("tick"), CString("deactivate-timer"));
    if (mRenderTimer != nullptr)
        listenObject(mRenderTimer->getFullName(), CString("tick"), CString("render-timer"));
    if (mActualPosTimer != nullptr)
        listenObject(mActualPosTimer->getFullName(), CString("tick"), CString("update-actual-pos-timer"));
    mIsOpened = true;
    if (CError* error = constrainWindow())
        return traceError(error, getFullName());
    // The view under a resting pointer gets its hover state at once: the window may open under it.
    return traceError(onUpdateHoverFromPointer(), getFullName());
}

CError* CWindowRenderer::createContentView() {
    mBackend = CWindowBackend::current();
    if (mBackend == nullptr)
        return newError("@talstr_CWindowRenderer_createContentView_NoBackend No window system to open the window on.",
                        getFullName());
    CWindowBackend::WindowParams params;
    params.width = mAppliedFrame.width;
    params.height = mAppliedFrame.height;
    params.scale = pixelScale();
    params.mainWindow = mIsMainWindow;
    // A local popup that is not the window's popup (a list opened beside a list entry) is as
    // borderless as its opener: a window manager would otherwise frame it as a dialog.
    params.popup = mIsPopupWindow || mIsHelperWindow || mRootView->getBoolAttr("is-local-popup");
    params.modal = mRootView->getBoolAttr("is-modal-window");
    params.shaped = mIsShaped = params.popup;
    void* hostParent = mIsMainWindow && root() != nullptr ? root()->getPtrAttr(CString("ParentWindow")) : nullptr;
    params.hostParent = std::uint64_t(reinterpret_cast<std::uintptr_t>(hostParent));
    mIsEmbedded = hostParent != nullptr;
    if (!mIsMainWindow)
        if (CWindowRenderer* owner = getOwnerWindow())
            params.transientFor = owner->windowId();
    params.x = mIsEmbedded ? 0.0 : mAppliedFrame.x;
    params.y = mIsEmbedded ? 0.0 : mAppliedFrame.y;
    mIsOriginRead = false;
    if (CError* error = mBackend->createWindow(params, this, mWindowId)) {
        mBackend = nullptr;
        return traceError(error, getFullName());
    }
    mNativeWindow = reinterpret_cast<void*>(std::uintptr_t(mWindowId));
    const CString& title = getTextAttr("title");
    if (!title.isEmpty())
        mBackend->setTitle(mWindowId, title.narrowed().chars8());
    mBackend->setVisible(mWindowId, true);
    if (!mIsPopupWindow && !mIsHelperWindow)
        return nullptr;
    // Popups and helper windows close as soon as their owner window moves.
    CAttrMap attrs;
    attrs.findOrAdd("fps")->value.setText(CString("{*/^ fps}"));
    if (CError* error = createChild(mPopupPositionTimer, getTextAttr("timer-tag"), CString("popup-position-timer"),
                                    true, &attrs, nullptr))
        return traceError(error, getFullName());
    listenObject(mPopupPositionTimer->getFullName(), CString("tick"), CString("popup-position-timer"));
    return traceError(onPopupPositionTimer(), getFullName());
}

// --- native events ---

void CWindowRenderer::runNativeEvent(const char* name, CAttrMap& args) {
    reportError(runEvent(CString(name), &args));
}

void CWindowRenderer::onNativeEvent(const CNativeEvent& event) {
    mIsOriginRead = false;
    if (routeNativeInput(event))
        return;
    CAttrMap args;
    auto setReal = [&args](const char* key, double v) { args.findOrAdd(key)->value.setReal(v); };
    switch (event.type) {
    case CNativeEvent::Type::Paint:
        setReal("x", event.x);
        setReal("y", event.y);
        setReal("width", event.width);
        setReal("height", event.height);
        if (event.isRequestedOnly)
            args.findOrAdd("is-requested-only")->value.setBool(true);
        runNativeEvent("paint", args);
        break;
    case CNativeEvent::Type::ScaleChanged:
        reportError(onUpdatePixelSize());
        break;
    case CNativeEvent::Type::Viewability:
        setOutOfSight(!event.isViewable);
        break;
    case CNativeEvent::Type::Closed:
        mWindowId = 0;
        mBackend = nullptr;
        mIsOpened = false;
        break;
    default:
        break;
    }
}

void CWindowRenderer::setOutOfSight(bool isOutOfSight) {
    if (!mIsMainWindow || isOutOfSight == mIsOutOfSight)
        return;
    mIsOutOfSight = isOutOfSight;
    // Nothing of the editor can be seen: its frame-rate timers (this one's render timer among them)
    // and the visualisation stream rest until it can be seen again.
    if (CWindowSharedData* data = sharedData())
        data->setTimersSuspended(isOutOfSight);
    if (auto* exchange = dynamic_cast<CVizExchange*>(findObject(CString("ui.viz-exchange"))))
        exchange->setSuspended(isOutOfSight);
}

// --- painting ---

int CWindowRenderer::extraThreads(int processors) noexcept {
    return std::min(int(std::ceil(processors * 0.37)), 9) - 1;
}

int CWindowRenderer::renderJobs(int extra, std::int32_t viewDraws, std::int64_t drawnArea) noexcept {
    const double cost = double(viewDraws) * kCostPerViewDraw + double(drawnArea);
    const double wanted = std::floor(cost / kCostPerJob + 0.5);
    return wanted < double(extra) ? int(wanted) : extra;
}

void CWindowRenderer::setForcedRenderJobs(int jobs) noexcept { gForcedRenderJobs.store(jobs); }

bool CWindowRenderer::prepareView(CView& view) { return view.prepareDraw(); }

void CWindowRenderer::paintView(CView& view, CSector& sector) { view.paintToSector(sector); }

CError* CWindowRenderer::onRenderTimer() {
    if (CWindowSharedData* data = sharedData())
        data->setFrameClock(CMainLoopTimers::clockSeconds());
    if (mPaintCounter == 0)
        return nullptr;
    if (CError* error = fireEvent(CString("render"), false))
        return traceError(error, getFullName());
    if (CError* error = flushLayout())
        return traceError(error, getFullName());
    if (mIsWindowSizePending) {
        applyWindowSize();
    } else if (!mSectorMap->dirtySet().empty()) {
        // Sectors marked without a dirty rectangle (a view hidden, a cache dropped) are asked for
        // too, so that they are painted now and not when something else changes.
        CPixelRect request = mSectorMap->getAlignedDirtyRect();
        for (std::int32_t key : mSectorMap->dirtySet())
            if (const CSector* sector = mSectorMap->sector(key & 0xFFFF, key >> 16); sector != nullptr &&
                sector->dirtyRect.isEmpty())
                request = unionOf(request, {sector->windowRect.x, sector->windowRect.y, sector->localRect.width,
                                            sector->localRect.height});
        requestRedraw(request);
    }
    return nullptr;
}

CError* CWindowRenderer::flushLayout() {
    if (CError* error = mRootView->updateLayout())
        return traceError(error, getFullName());
    CViewArea* area = mRootView->area();
    if (area == nullptr || area->solver() == nullptr)
        return nullptr;
    CLayoutAreaList* list = area->solver()->takeRedrawList();
    if (list == nullptr)
        return nullptr;
    for (CViewArea* a : *list) {
        auto* view = dynamic_cast<CViewBasePlacement*>(a->owner());
        if (view == nullptr)
            continue;
        if (view->isFullRedrawPending() || view->updateRects().isEmpty())
            invalidateShown(a->totalRect(), view);
        else
            for (const CAreaRect& r : view->updateRects())
                invalidateShown(r, view);
        view->clearRedrawRequests();
    }
    delete list;
    return nullptr;
}

void CWindowRenderer::invalidateShown(const CAreaRect& rect, CViewBasePlacement* view) {
    // A view draws only inside its clip rectangle (its draw item 0, clipped by its parents'): what
    // it asks to have drawn again beyond it, where an ancestor hides it, dirties no sector.
    const auto* drawn = dynamic_cast<const CView*>(view);
    if (drawn == nullptr || drawn->drawItemCount() < 1) {
        mSectorMap->invalidateViewRect(rect, view);
        return;
    }
    const CPixelRect& clip = drawn->drawItem(0)->clippedRect;
    const double left = std::max(rect.x, double(clip.x)), top = std::max(rect.y, double(clip.y));
    const double right = std::min(rect.x + rect.width, double(clip.x) + clip.width);
    const double bottom = std::min(rect.y + rect.height, double(clip.y) + clip.height);
    if (right > left && bottom > top)
        mSectorMap->invalidateViewRect({left, top, right - left, bottom - top}, view);
}

void CWindowRenderer::requestRedraw(const CPixelRect& rect) {
    const double k = 1.0 / pixelScale();
    const std::int32_t x = roundHalfAwayToInt(rect.x * k), y = roundHalfAwayToInt(rect.y * k);
    const std::int32_t w = roundHalfAwayToInt(rect.width * k), h = roundHalfAwayToInt(rect.height * k);
    if (w < 1 || h < 1 || mBackend == nullptr || mWindowId == 0)
        return;
    mBackend->requestRedraw(mWindowId, x, y, w, h);
}

void CWindowRenderer::applyWindowSize() {
    mIsWindowSizePending = false;
    const double k = 1.0 / pixelScale();
    const CAreaRect& total = mRootView->area()->totalRect();
    const CPixelRect frame{mIsEmbedded ? 0 : roundHalfAwayToInt(mWindowX), mIsEmbedded ? 0 : roundHalfAwayToInt(mWindowY),
                           roundHalfAwayToInt(total.width * k), roundHalfAwayToInt(total.height * k)};
    if (frame.x == mAppliedFrame.x && frame.y == mAppliedFrame.y && frame.width == mAppliedFrame.width &&
        frame.height == mAppliedFrame.height)
        return;
    mAppliedFrame = frame;
    mIsOriginRead = false;
    if (mBackend != nullptr && mWindowId != 0)
        mBackend->setFrame(mWindowId, frame.x, frame.y, frame.width, frame.height);
}

CError* CWindowRenderer::onPaint(CAttrMap& args) {
    const std::uint64_t paintStart = getMonotonicNanos();
    CWindowSharedData* data = sharedData();
    if (data != nullptr)
        data->setFrameClock(CMainLoopTimers::clockSeconds());
    ++mPaintCounter;
    const bool first = mPaintCounter == 1;
    if (first)   // the backend's pixel factor is known now
        if (CError* error = updateScale(false))
            return traceError(error, getFullName());
    if (first)
        if (CError* error = fireEvent(CString("render"), false))
            return traceError(error, getFullName());
    if (CError* error = flushLayout())
        return traceError(error, getFullName());
    if (first)
        applyWindowSize();

    CSectorMap& map = *mSectorMap;
    map.renderQueue().clear();
    map.drawnArea = 0;
    map.viewDraws = 0;
    if (mRenderingCount < map.sectorCount()) {   // value-initialised: false
        mRendering.reset(new std::atomic<bool>[std::size_t(map.sectorCount())]());
        mRenderingCount = map.sectorCount();
    }
    // The render jobs are added and woken as soon as the cost prepared so far asks for them; they
    // wait until the queue is complete. The hand-off opens before the pool waits for its jobs,
    // also on an early return.
    const int extra = extraThreads(processorCount());
    const int forced = gForcedRenderJobs.load();
    CWorkerThreadPool pool;
    CRenderHandOff& handOff = mHandOff;
    handOff.begin(forced >= 0 ? forced : extra);
    struct CReleaseJobs {
        CRenderHandOff& handOff;
        ~CReleaseJobs() {
            handOff.closeChain();
            handOff.open();
        }
    } releaseJobs{handOff};
    // The first job added is woken at once (a new thread takes long to create); the woken jobs
    // wake the others, and the UI thread once more in case the chain ended before they came.
    auto addJobs = [&](int wanted) -> CError* {
        if (wanted <= handOff.addedWorkers())
            return nullptr;
        for (bool first = true; pool.getThreadCount() < wanted; first = false) {
            auto* job = new CRenderJob(*this, handOff, mRendering.get());
            if (CError* error = pool.addThread(job)) {
                delete job;
                return error;
            }
            handOff.addWorker(job->getWorker());
            if (first)
                handOff.wakeNext();
        }
        handOff.wakeNext();
        return nullptr;
    };
    // What each sector shows anew: the part of it drawn now, and the part of the paint rectangle
    // that the window system lost (none when the paint only answers redraw requests). Everything
    // drawn reaches the screen, also outside the paint rectangle (a dirty rectangle that grew after
    // the request, or an empty paint rectangle). Rendering changes none of its inputs, so the
    // sectors to present are known before it.
    std::vector<CSectorPresent>& toPresent = mToPresent;
    toPresent.clear();
    for (auto key = map.dirtySet().rbegin(); key != map.dirtySet().rend(); ++key) {
        CSector* sector = map.sector(*key & 0xFFFF, *key >> 16);
        if (sector == nullptr)
            continue;
        prepareSector(*sector);
        if (!sector->drawList.isEmpty()) {
            map.renderQueue().push_back(sector);
            map.viewDraws += sector->drawList.count();
            toPresent.push_back({sector, {sector->windowRect.x + sector->clipRect.x, sector->windowRect.y + sector->clipRect.y,
                                          sector->clipRect.width, sector->clipRect.height}});
            const int wanted = forced >= 0 ? forced : renderJobs(extra, map.viewDraws, map.drawnArea);
            if (CError* error = addJobs(wanted)) {
                // The jobs woken so far find the queue empty: nothing is drawn before the images
                // are prepared. The pool waits for them.
                map.renderQueue().clear();
                return traceError(error, getFullName());
            }
        }
    }
    map.dirtySet().clear();

    const double s = pixelScale();
    const bool isRequestedOnly = args.findValue("is-requested-only") != nullptr &&
                                 args.findValue("is-requested-only")->asBool();
    const CAreaRect p{args.findValue("x") ? args.findValue("x")->asReal() * s : 0.0,
                      args.findValue("y") ? args.findValue("y")->asReal() * s : 0.0,
                      args.findValue("width") ? args.findValue("width")->asReal() * s : 0.0,
                      args.findValue("height") ? args.findValue("height")->asReal() * s : 0.0};
    const CPixelRect pi{roundHalfAwayToInt(p.x), roundHalfAwayToInt(p.y), roundHalfAwayToInt(p.width), roundHalfAwayToInt(p.height)};
    if (mBackend == nullptr || mWindowId == 0) {
        toPresent.clear();
    } else if (!isRequestedOnly && !isEmptyPixelRect(pi)) {
        // The sectors under the paint rectangle show their part of it, the drawn ones besides.
        const std::size_t drawn = toPresent.size();
        int c0, c1, r0, r1;
        map.getSectorRange({double(pi.x), double(pi.y), double(pi.width), double(pi.height)}, c0, c1, r0, r1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                CSector* sector = map.sector(c, r);
                CPixelRect lost;
                if (sector == nullptr ||
                    !intersectPixelRects(pi, {sector->windowRect.x, sector->windowRect.y, sector->localRect.width,
                                              sector->localRect.height}, lost))
                    continue;
                auto same = std::find_if(toPresent.begin(), toPresent.begin() + std::ptrdiff_t(drawn),
                                         [sector](const CSectorPresent& e) { return e.sector == sector; });
                if (same != toPresent.begin() + std::ptrdiff_t(drawn))
                    same->rect = unionOf(same->rect, lost);
                else
                    toPresent.push_back({sector, lost});
            }
    }
    CPixelRect presented;
    for (const CSectorPresent& e : toPresent)
        presented = unionOf(presented, e.rect);
    // Presents the sectors of toPresent that no thread renders any more (rendering: null when none
    // does) and keeps the others.
    auto presentFinished = [&](const std::atomic<bool>* rendering) {
        std::size_t waiting = 0;
        for (const CSectorPresent& e : toPresent) {
            CSector* sector = e.sector;
            if (rendering != nullptr &&
                rendering[sector->column + sector->row * map.columns()].load(std::memory_order_acquire)) {
                toPresent[waiting++] = e;
                continue;
            }
            auto* dc = dynamic_cast<CLinearBitmapDC*>(sector->backBuffer.get());
            if (dc == nullptr)
                continue;
            // The tile shows the part of its rectangle inside the window; blits cover whole points.
            dc->setArea({sector->windowRect.x, sector->windowRect.y, sector->localRect.width,
                         sector->localRect.height});
            dc->setScale(s);
            dc->setCell(pointCell(s));
            dc->drawToView(*mBackend, mWindowId, e.rect);
        }
        toPresent.resize(waiting);
    };

    mLastRenderJobs = 0;
    if (!map.renderQueue().empty()) {
        if (data != nullptr)
            data->prepareImages(extra);
        map.drawnArea += std::int64_t(map.viewDraws) * std::int64_t(kCostPerViewDraw);
        const int jobs = pool.getThreadCount();
        if (jobs < 1) {
            while (!map.renderQueue().empty()) {
                CSector* sector = map.renderQueue().back();
                map.renderQueue().pop_back();
                renderSector(*sector);
            }
        } else {
            sortByPaintCost(map.renderQueue(), mPaintCosts);
            // Set for the queued sectors before the hand-off opens and publishes them; every flag is
            // false again once the paint's sectors are rendered.
            std::atomic<bool>* rendering = mRendering.get();
            for (const CSector* sector : map.renderQueue())
                rendering[sector->column + sector->row * map.columns()].store(true, std::memory_order_relaxed);
            mLastRenderJobs = jobs;
            handOff.open();
            // Between two sectors of its own share, the UI thread presents the sectors finished so far.
            for (bool more = true; more;) {
                more = renderNextOf(*this, rendering);
                presentFinished(rendering);
            }
            // The queue is empty: jobs that nobody has woken yet would find nothing to do.
            handOff.closeChain();
            // The jobs finish their last sectors within about one sector's time: the UI thread
            // presents each as soon as it is done instead of sleeping until every job has ended.
            for (int spins = 1; !toPresent.empty(); ++spins) {
                presentFinished(rendering);
                CRenderHandOff::pause(spins);
            }
            if (CError* error = pool.waitAll(true))
                return traceError(error, getFullName());
        }
    }
    presentFinished(nullptr);
    mLastBlitRect = presented;
    map.dirtyRect() = {};
    if (first) {
        char line[96];
        std::snprintf(line, sizeof line, "First render time: %.4f s @ %.4f s",
                      nanosToSeconds(getMonotonicNanos() - paintStart), secondsSinceStart());
        logNamed(line);
    }
    return nullptr;
}

void CWindowRenderer::prepareSector(CSector& s) {
    collectSectorViews(s);
    // The cache holds the static views that were drawn below the first dynamic one, painted
    // together. It serves only while those of them that this paint draws open the draw list: a
    // dynamic view that started to draw below some of them (the spectrum's first frame) would
    // otherwise have them painted again over their own cached picture. The sector is then drawn
    // whole.
    if (!s.cachedViews.isEmpty() && !isCacheValid(s)) {
        s.cachedViews.clear();
        collectSectorViews(s);
    }
}

bool CWindowRenderer::isCacheValid(const CSector& s) {
    int listed = 0;
    for (int i = 0; i < s.drawList.count(); ++i) {
        if (!s.isCached(s.drawList[i]))
            continue;
        if (i != listed)   // a view that is not cached lies below this cached one
            return false;
        ++listed;
    }
    if (listed == s.cachedViews.count())
        return true;
    // A cached view left out of the draw list must be one that the redraw rectangle misses; one
    // left out for any other reason (hidden, transparent, drawing nothing now) still shows in the
    // cached picture.
    for (CViewBasePlacement* placement : s.cachedViews) {
        if (s.drawList.indexOf(placement) >= 0)
            continue;
        const auto* view = dynamic_cast<const CView*>(placement);
        CPixelRect inClip;
        if (view == nullptr || view->drawItemCount() < 1 || view->drawItem(0)->intersectContext(s, inClip))
            return false;
    }
    return true;
}
void CWindowRenderer::collectSectorViews(CSector& s) {
    CPixelRect redraw = s.localRect;
    if (!s.cachedViews.isEmpty()) {
        const CAreaRect& d = s.dirtyRect;
        CPixelRect wide;
        if (!d.isEmpty()) {
            const std::int32_t x0 = std::int32_t(std::floor(d.x)) - s.windowRect.x;
            const std::int32_t y0 = std::int32_t(std::floor(d.y)) - s.windowRect.y;
            const std::int32_t x1 = std::int32_t(std::ceil(d.x + d.width)) - s.windowRect.x;
            const std::int32_t y1 = std::int32_t(std::ceil(d.y + d.height)) - s.windowRect.y;
            wide = {x0, y0, x1 - x0, y1 - y0};
        }
        if (!intersectPixelRects(wide, s.localRect, redraw))
            redraw = {redraw.x, redraw.y, 0, 0};
    }
    s.clipRect = redraw;
    s.drawList.clear();
    s.drawRects.setCount(1);
    s.opaqueRects.setCount(1);
    if (isEmptyPixelRect(redraw))
        return;
    for (auto& [z, list] : s.viewMap) {
        for (CViewBasePlacement* placement : list) {
            auto* view = dynamic_cast<CView*>(placement);
            if (view == nullptr || view->area() == nullptr || !view->area()->isShown())
                continue;
            const CAreaRect& total = view->area()->totalRect();
            if (view->cumulativeOpacity() < kMinimumOpacity || total.width <= kMinimumSize ||
                total.height <= kMinimumSize || view->drawItemCount() < 1)
                continue;
            CPixelRect& drawRect = s.drawRects[s.drawRects.count() - 1];
            if (!view->drawItem(0)->intersectContext(s, drawRect))
                continue;
            if (view->preparedPass() < mPaintCounter && view->preparedPass() >= 0) {
                view->setPreparedPass(-1);
                view->setEffectivelyDisabled(isViewDisabled(view));
                view->selectColorStates();
                const bool draws = prepareView(*view);
                view->setDrawsThisFrame(draws);
                view->setPreparedPass(mPaintCounter);
            }
            if (!view->drawsThisFrame())
                continue;
            CPixelRect& opaque = s.opaqueRects[s.opaqueRects.count() - 1];
            opaque = {};
            CPixelRect inSector;
            if (view->cumulativeOpacity() >= kOpaqueThreshold && view->cumulativeDrawOpacity() >= kOpaqueThreshold &&
                view->drawItemCount() > 1 && view->drawItem(1)->getRectInSector(s, inSector) &&
                view->getOpaqueFraction(s, inSector) >= kOpaqueThreshold)
                opaque = inSector;
            mSectorMap->drawnArea += std::int64_t(drawRect.width) * drawRect.height;
            s.drawList.add(placement);
            s.drawRects.addNew();
            s.opaqueRects.addNew();
        }
    }
}

bool CWindowRenderer::renderNextSector() { return renderNextOf(*this, nullptr); }

void CWindowRenderer::renderSector(CSector& s) {
    s.target = s.backBuffer.get();
    bool cacheTaken = !s.cachedViews.isEmpty();
    bool inCachedPrefix = cacheTaken;
    if (cacheTaken)
        s.backBuffer->copyRect(s.cacheBitmap, s.clipRect);
    else
        // A whole redraw starts from black, never from an old frame; in a shaped window (a popup)
        // from transparent black, so that what its views leave uncovered (the corners round its
        // frame) is not shown.
        clearRect(*s.backBuffer, s.clipRect, mIsShaped ? 0 : 255);
    for (int i = 0; i < s.drawList.count(); ++i) {
        CViewBasePlacement* placement = s.drawList[i];
        CView& view = static_cast<CView&>(*placement);   // prepareSector lists views only
        if (placement->isDynamic()) {
            if (!cacheTaken) {
                s.cacheBitmap.copyFrom(*s.backBuffer);
                cacheTaken = true;
            }
            s.clipRect = s.drawRects[i];
            paintView(view, s);
            inCachedPrefix = false;
            continue;
        }
        if (inCachedPrefix && s.isCached(placement))
            continue;
        if (!cacheTaken)
            s.cachedViews.add(placement);
        // Occlusion: the parts that later static opaque views cover are not painted.
        CArray<CPixelRect>* pieces = &s.scratchA;
        CArray<CPixelRect>* next = &s.scratchB;
        pieces->clear();
        pieces->add(s.drawRects[i]);
        for (int j = i + 1; j < s.drawList.count() && !s.drawList[j]->isDynamic(); ++j) {
            const CPixelRect& opaque = s.opaqueRects[j];
            if (isEmptyPixelRect(opaque))
                continue;
            next->clear();
            for (const CPixelRect& piece : *pieces)
                subtractRect(piece, opaque, *next);
            std::swap(pieces, next);
            if (pieces->isEmpty())
                break;
        }
        for (const CPixelRect& piece : *pieces) {
            s.clipRect = piece;
            paintView(view, s);
        }
    }
    if (!cacheTaken && !s.cachedViews.isEmpty())
        s.cacheBitmap.copyFrom(*s.backBuffer);
    s.dirtyRect = {};
}

void CWindowRenderer::subtractRect(const CPixelRect& a, const CPixelRect& b, CArray<CPixelRect>& out) {
    if (!(b.x < a.x + a.width && b.y < a.y + a.height && a.x < b.x + b.width && a.y < b.y + b.height)) {
        out.add(a);
        return;
    }
    const std::int32_t left = std::max(a.x, b.x), right = std::min(a.x + a.width, b.x + b.width);
    auto addIf = [&out](const CPixelRect& r) {
        if (r.width > 0 && r.height > 0)
            out.add(r);
    };
    if (a.x < b.x)
        addIf({a.x, a.y, b.x - a.x, a.height});
    if (b.x + b.width < a.x + a.width)
        addIf({b.x + b.width, a.y, a.x + a.width - (b.x + b.width), a.height});
    if (a.y < b.y)
        addIf({left, a.y, right - left, b.y - a.y});
    if (b.y + b.height < a.y + a.height)
        addIf({left, b.y + b.height, right - left, a.y + a.height - (b.y + b.height)});
}

} // namespace tal
