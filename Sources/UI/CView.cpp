/*
 * Implements the base view. `initScheme` registers attribute and event handlers from two tables of
 * thunks. `init` binds the window shared data and a colour table, which is either its own or
 * borrowed with a user count from the view named by "shared-color". It also binds the root and
 * parent views and keeps at least two draw items, while the root alone owns the sector map.
 * `handleViewAreaUpdate` turns area rectangles into pixel rectangles for the draw items and moves
 * the view in the root's sector map. `paintToSector` wraps `paint` with opacity and look-morph
 * blending, and the window services reach the renderer through the root's "window" attribute.
 */
#include "UI/CView.h"
#include "Core/AttrArgs.h"
#include "Core/Numeric.h"
#include "UI/CViewDrawHelpers.h"
#include "UI/CViewPopups.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CError.h"
#include "Core/CObjectLookups.h"
#include "Core/CObjectScheme.h"
#include "Core/CStringList.h"
#include "Core/Log.h"
#include "UI/CDynamicPalette.h"
#include "UI/CSector.h"
#include "UI/CSectorMap.h"
#include "UI/CViewColorTable.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Resources/CDeferredDataSet.h"
#include "UI/Resources/CImageSetObject.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace tal {

namespace {

using ViewAttrOp = CError* (CView::*)(CAttrValue&);
using ViewPlainOp = CError* (CView::*)();
using ViewArgsOp = CError* (CView::*)(CAttrMap&);

// The thunks adapt member handlers to the scheme's plain-function signatures. A null value or
// argument pointer is replaced by an empty local, so each handler always receives a reference.
template <ViewAttrOp Op>
CError* viewAttrThunk(CObject* object, CAttrValue* value) {
    CAttrValue none;
    if (CError* err = (static_cast<CView*>(object)->*Op)(value != nullptr ? *value : none)) return traceError(err);
    return nullptr;
}

template <ViewPlainOp Op>
CError* viewPlainThunk(CObject* object) {
    if (CError* err = (static_cast<CView*>(object)->*Op)()) return traceError(err);
    return nullptr;
}

template <ViewArgsOp Op>
CError* viewArgsThunk(CObject* object, CAttrMap* args) {
    CAttrMap none;
    if (CError* err = (static_cast<CView*>(object)->*Op)(args != nullptr ? *args : none)) return traceError(err);
    return nullptr;
}

struct CViewAttrEntry {
    const char* name;
    CAttrHandler handler;
};

struct CViewEventEntry {
    const char* name;
    CError* (*plain)(CObject*);
    CError* (*withArgs)(CObject*, CAttrMap*);
};

// Attribute names and their handlers, registered in `initScheme`.
const CViewAttrEntry kViewAttrs[] = {
    {"color", &viewAttrThunk<&CView::attrColor>},
    {"debug-area", &viewAttrThunk<&CView::attrDebugArea>},
    {"image-set", &viewAttrThunk<&CView::attrImageSet>},
    {"image-set-range", &viewAttrThunk<&CView::attrImageSetRange>},
    {"is-gradient-animated", &viewAttrThunk<&CView::attrIsGradientAnimated>},
};

// Each event has exactly one handler kind set; `initScheme` derives `hasArgs` from whether
// `withArgs` is set.
const CViewEventEntry kViewEvents[] = {
    {"close-window", &viewPlainThunk<&CView::onCloseWindow>, nullptr},
    {"drop-files", nullptr, &viewArgsThunk<&CView::onDropFiles>},
    {"dynamic-palette-updated", &viewPlainThunk<&CView::onDynamicPaletteUpdated>, nullptr},
    {"gradient-timer", &viewPlainThunk<&CView::onGradientTimer>, nullptr},
    {"minimize-window", &viewPlainThunk<&CView::onMinimizeWindow>, nullptr},
    {"pre-close-window", nullptr, &viewArgsThunk<&CView::onPreCloseWindow>},
    {"popup-closed", &viewPlainThunk<&CView::onPopupClosed>, nullptr},
    {"popup-created", nullptr, &viewArgsThunk<&CView::onPopupCreated>},
    {"popup-result", nullptr, &viewArgsThunk<&CView::onPopupResult>},
    {"popup-toggle", nullptr, &viewArgsThunk<&CView::onPopupToggle>},
    {"request-view-area-updates", &viewPlainThunk<&CView::onRequestViewAreaUpdates>, nullptr},
};

// Returns the stored text without conversion. The reference points into the object's attribute
// map, or at the shared empty string when the attribute is absent.
const CString& storedAttrText(const CObject& object, const char* name) {
    const CAttrValue* value = object.attrs().findValue(name);
    return value != nullptr ? value->storedText() : CString::emptyString;
}

} // namespace

CObject* CView::create() { return new CView; }

void CView::initScheme(CObjectScheme* scheme) {
    CViewBaseCtlEvents::initScheme(scheme);
    for (const CViewAttrEntry& entry : kViewAttrs) scheme->addAttrHandler(CString(entry.name)) = entry.handler;
    for (const CViewEventEntry& entry : kViewEvents) {
        CEventHandler& h = scheme->addEventHandler(CString(entry.name));
        h.plain = entry.plain;
        h.withArgs = entry.withArgs;
        h.hasArgs = entry.withArgs != nullptr;
    }
}

// Each view counts as a user of the deferred data set, and the destructor drops that count again.
CView::CView() { CDeferredDataSet::addViewUser(); }

CView::~CView() {
    // The draw items are owned by the view and deleted with it.
    for (int i = 0; i < mDrawItems.count(); ++i) delete mDrawItems[i];
    releaseColorTable();
    CDeferredDataSet::removeViewUser();
}

void CView::releaseColorTable() {
    // The table is deleted only when `releaseUser` returns true. Pointer and flag are cleared in
    // every case, so a second call does nothing.
    if (mColorTable != nullptr && mColorTable->releaseUser()) delete mColorTable;
    mColorTable = nullptr;
    mSharesColorTable = false;
}

// --- life cycle ---

CError* CView::init() {
    if (CError* err = CViewBase::init()) return traceError(err, getFullName());
    // A view without a parent placement is a root, and only a root owns a sector map.
    const bool isRoot = parentPlacement() == nullptr;
    if (isRoot) mSectorMap = std::make_unique<CSectorMap>();
    if (CError* err = findObjectChecked(mWindowSharedData, CString("ui.window-shared-data")))
        return traceError(err, getFullName());
    mIsAutoRatioX = getBoolAttr("is-auto-ratio-x");
    mIsAutoRatioY = getBoolAttr("is-auto-ratio-y");
    mIsDebugArea = false;

    // Dropping any earlier table first keeps a repeated `init` from holding a user count it no
    // longer uses.
    releaseColorTable();
    const CString sharedPath = getTextAttr("shared-color");
    // A root always gets its own table, whatever "shared-color" says.
    if (!isRoot && !sharedPath.isEmpty()) {
        auto* owner = dynamic_cast<CView*>(findObject(sharedPath));
        // A view that has no table (its init failed or has not run) cannot lend one.
        if (owner == nullptr || owner->mColorTable == nullptr)
            return newError("@talstr_CView_init_NoSharedColor Unable to find shared color.", getFullName());
        mColorTable = owner->mColorTable;
        // The borrowed table gains a user here, which `releaseColorTable` gives back.
        mColorTable->addUser();
        mSharesColorTable = true;
    } else {
        mColorTable = new CViewColorTable(getFullName());
    }
    const CString disabledColor = getTextAttr("disabled-color");
    if (!disabledColor.isEmpty()) mColorTable->setDisabledNames(disabledColor);

    // For a root this is the view itself.
    mRootView = dynamic_cast<CView*>(rootPlacement());
    if (mRootView == nullptr) return newError("@talstr_CView_init_NoRootView Unable to find root view.", getFullName());

    if (isRoot) {
        // Only the root takes the palette, listens for its updates and reads
        // "is-window-draggable".
        CDynamicPalette* palette = nullptr;
        if (CError* err = findObjectChecked(palette, CString("ui.palette"))) return traceError(err, getFullName());
        mColorTable->setPalette(palette);
        listenObject(palette->getFullName(), CString("dynamic-palette-updated"), CString("dynamic-palette-updated"));
        mIsWindowDraggable = getBoolAttr("is-window-draggable");
        mParentView = nullptr;
    } else {
        mParentView = dynamic_cast<CView*>(parent());
        if (mParentView == nullptr)
            return newError("@talstr_CView_init_NoSectorMap Unable to find sector map.", getFullName());
    }

    while (mDrawItems.count() < 2) addDrawItem();

    // A view on a borrowed table leaves its setup to the lender. A root's own table is its own
    // root colours; other views use the root view's table.
    if (!mSharesColorTable) {
        mColorTable->setRootColors(isRoot ? mColorTable : mRootView->mColorTable);
        mColorTable->setPrefix(CString("Panel"));
        const CViewStateData* data = stateData();
        mColorTable->selectState(data != nullptr ? data->baseLook.colorState : CString());
        const CString slots = getTextAttr("color-slots");
        if (!slots.isEmpty()) {
            CStringList pieces;
            // The slots are "|"-separated, and a "." entry leaves that slot unnamed, so "a|.|b"
            // names slots 0 and 2.
            slots.split(pieces, '|', true, true);
            for (int i = 0; i < pieces.count(); ++i)
                mColorTable->setSlotName(i, pieces[i].equals(".") ? CString() : pieces[i]);
        }
    }
    return nullptr;
}

CError* CView::createChilds() {
    if (CError* err = CViewBase::createChilds()) return traceError(err, getFullName());
    // Content is updated only once the children exist.
    if (CError* err = static_cast<CViewAreaUpdateHandler*>(this)->updateContent()) return traceError(err, getFullName());
    return nullptr;
}

CError* CView::initChilds() {
    if (CError* err = CViewBase::initChilds()) return traceError(err, getFullName());
    // Only a root with an area lays itself out and tells its renderer "content-ready"; every view
    // then fires "view-ready".
    if (parentPlacement() == nullptr && area() != nullptr) {
        if (CError* err = updateLayout()) return traceError(err, getFullName());
        if (CWindowRenderer* renderer = getWindowRenderer()) {
            if (CError* err = renderer->runEvent(CString("content-ready"))) return traceError(err, getFullName());
        }
    }
    if (CError* err = fireEvent(CString("view-ready"), false)) return traceError(err, getFullName());
    return nullptr;
}

void CView::detachFromParent() {
    releaseColorTable();
    // The view leaves the root's sector map under its current clip rectangle before it is
    // detached.
    if (area() != nullptr && mRootView != nullptr && mRootView->mSectorMap != nullptr)
        mRootView->mSectorMap->removeView(this, area()->clipRect());
    CViewBase::detachFromParent();
}

void CView::setSectorMap(std::unique_ptr<CSectorMap> map) { mSectorMap = std::move(map); }

// --- draw items and rectangles ---

std::int32_t CView::addDrawItem() {
    auto* item = new CViewDrawItem;
    // Every item added after the first gets item 0 as parent. `handleViewAreaUpdate` fills item 0
    // with the clip and item 1 with the total rectangle.
    if (mDrawItems.count() > 0) item->parent = mDrawItems[0];
    mDrawItems.add(item);
    return mDrawItems.count() - 1;
}

void CView::snapRectToPixels(const CAreaRect& rect, CPixelRect& out) noexcept {
    // Rounding first to 1/128 pixel absorbs tiny float errors before the whole-pixel rounding.
    // 10.4999999 becomes 1344/128 = 10.5 and then 11, instead of 10.
    auto snap = [](double e) { return roundHalfAway(roundHalfAway(e * 128.0) / 128.0); };
    const double x0 = snap(rect.x), y0 = snap(rect.y);
    const double x1 = snap(rect.x + rect.width), y1 = snap(rect.y + rect.height);
    // Width and height come from the snapped edges, so rectangles that touch still share an edge
    // after snapping.
    out = CPixelRect{std::int32_t(x0), std::int32_t(y0), std::int32_t(x1 - x0), std::int32_t(y1 - y0)};
}

CError* CView::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) {
    if (CError* err = CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip)) return traceError(err, getFullName());
    if (mDrawItems.count() >= 2) {
        CViewDrawItem& item0 = *mDrawItems[0];
        // Item 0 takes the clip rectangle unclipped; item 1 takes the total rectangle and is then
        // clipped to item 0.
        snapRectToPixels(clip, item0.fullRect);
        item0.clippedRect = item0.fullRect;
        CViewDrawItem& item1 = *mDrawItems[1];
        snapRectToPixels(total, item1.fullRect);
        item1.clipToParent();
        item1.isOpaqueValid = false;
        if (area() != nullptr && area()->isOpaque()) {
            CAreaRect r = total;
            area()->getOpaqueRect(r);
            const double x0 = std::fmax(r.x, clip.x), y0 = std::fmax(r.y, clip.y);
            const double x1 = std::fmin(r.x + r.width, clip.x + clip.width);
            const double y1 = std::fmin(r.y + r.height, clip.y + clip.height);
            // The opaque rectangle is intersected with the clip, and both it and the intersection
            // must be at least 1e-5 in each direction.
            if (r.width >= 1e-5 && r.height >= 1e-5 && x1 - x0 >= 1e-5 && y1 - y0 >= 1e-5) {
                // Only pixels the view covers whole count as opaque: the inner pixel rectangle.
                const double px0 = std::ceil(x0), py0 = std::ceil(y0);
                const double px1 = std::floor(x1), py1 = std::floor(y1);
                // An intersection from 10.3 to 20.7 covers whole pixels 11 to 20, giving a width
                // of 9; when no whole pixel is covered, the view keeps no opaque rectangle.
                if (px1 > px0 && py1 > py0) {
                    item1.isOpaqueValid = true;
                    item1.opaqueRect = CPixelRect{std::int32_t(px0), std::int32_t(py0), std::int32_t(px1 - px0),
                                                  std::int32_t(py1 - py0)};
                }
            }
        }
        // Deeper items re-clip to their parents after items 0 and 1 have their new rectangles.
        for (int i = 2; i < mDrawItems.count(); ++i) mDrawItems[i]->clipToParent();
    }
    // The sector map needs the previous clip, so this runs before `mLastClip` is overwritten, as
    // does the change test below.
    if (mRootView != nullptr && mRootView->mSectorMap != nullptr) mRootView->mSectorMap->moveView(this, mLastClip, clip);
    const bool changed = clip.differsFrom(mLastClip) || total.differsFrom(mLastTotal);
    mLastClip = clip;
    mLastTotal = total;
    if (parentPlacement() == nullptr) {
        if (CWindowRenderer* renderer = getWindowRenderer()) {
            if (CError* err = renderer->runEvent(CString("update-window-bounds"))) return traceError(err, getFullName());
        }
    }
    // "view-area-update" fires only once `onRequestViewAreaUpdates` has run, and only when a
    // rectangle actually changed.
    if (changed && mAreAreaUpdatesRequested) {
        if (CError* err = fireEvent(CString("view-area-update"), false)) return traceError(err, getFullName());
    }
    if (isScrollable()) {
        if (mIsAutoRatioX) {
            if (CError* err = writeAutoRatio(true)) return traceError(err, getFullName());
        }
        if (mIsAutoRatioY) {
            if (CError* err = writeAutoRatio(false)) return traceError(err, getFullName());
        }
        if (CError* err = fireUpdateScroller()) return traceError(err, getFullName());
    }
    return nullptr;
}

CError* CView::writeAutoRatio(bool isX) {
    if (area() == nullptr) return nullptr;
    const double compact = area()->value(isX ? CViewArea::vCompactWidth : CViewArea::vCompactHeight);
    const double visible = isX ? mLastClip.width : mLastClip.height;
    // The ratio is visible over compact size, clamped to 0..1, and 1 when the compact size is
    // below 1. With 300 visible of 400, the ratio is 0.75; an offset of 0.5 is then pulled back to
    // 0.25.
    double ratio = compact < 1.0 ? 1.0 : visible / compact;
    ratio = ratio < 0.0 ? 0.0 : (ratio > 1.0 ? 1.0 : ratio);
    const double offset = isX ? getDoubleAttr("offset-x") : getDoubleAttr("offset-y");
    // Ratios above 0.99 snap to 1, which also forces the offset to 0 when it is positive.
    if (ratio > 0.99) ratio = 1.0;
    if (CError* err = setDoubleAttr(CString(isX ? "ratio-x" : "ratio-y"), ratio, true)) return traceError(err, getFullName());
    if (offset > 1.0 - ratio) {
        if (CError* err = setDoubleAttr(CString(isX ? "offset-x" : "offset-y"), 1.0 - ratio, true))
            return traceError(err, getFullName());
    }
    return nullptr;
}

// --- painting ---

void CView::invalidateSectors(const CAreaRect&, CViewBasePlacement* view) {
    // Invalidation always covers the root's total rectangle in the root's sector map; the given
    // rectangle is not used. A placement that is not a view is passed as null.
    CView* root = mRootView != nullptr ? mRootView : this;
    if (root->mSectorMap == nullptr || root->area() == nullptr) return;
    root->mSectorMap->invalidateSectors(root->area()->totalRect(), dynamic_cast<CView*>(view));
}

CError* CView::updateHover() {
    if (CError* err = updateLayout()) return traceError(err, getFullName());
    if (mWindowSharedData == nullptr) return nullptr;
    // The hover path is updated only when this view is the one under the mouse.
    if (mWindowSharedData->getViewUnderMouse(getWindowRenderer(), 0) != this) return nullptr;
    if (CError* err = mWindowSharedData->updateHoverPath(this)) return traceError(err, getFullName());
    return nullptr;
}

void CView::selectColorStates() {
    if (mColorTable == nullptr) return;
    const CViewStateData* data = stateData();
    if (!mSharesColorTable) {
        // While morphing, the target state is added to the table, but the shown state stays the
        // one selected.
        if (data != nullptr && data->isMorphing) mColorTable->addState(data->targetLook.colorState);
        mColorTable->selectState(data != nullptr ? data->shownLook.colorState : CString());
    }
    mColorTable->refresh();
}

std::int32_t CView::colorStateOf(const CString& colorState) const noexcept {
    if (mColorTable == nullptr) return 0;
    // A view on a borrowed table gets the table's current state whatever the name is; unknown
    // names map to state 0.
    if (mSharesColorTable) return mColorTable->currentState();
    const int index = mColorTable->findState(colorState);
    return index < 0 ? 0 : index;
}

void CView::paintToSector(CSector& sector) {
    CLinearBitmap* entryTarget = sector.target;
    if (entryTarget == nullptr) return;
    const CPixelRect clip = sector.clipRect;
    const double opacity = cumulativeOpacity();
    // Below 0.99 opacity the view paints into a side bitmap copied from the target, which is
    // blended back at the end with that opacity.
    const bool isTranslucent = opacity < 0.99;
    if (isTranslucent) {
        CLinearBitmap& side = sector.sideBitmaps[CSector::kOpacitySide];
        side.copyRect(*entryTarget, clip);
        sector.target = &side;
    }
    CLinearBitmap* base = sector.target;
    const CViewStateData* data = stateData();
    // A morph paints the shown look and the target look into separate copies and blends them onto
    // the base with weights 1 - f and f. A weight of 0.01 or less skips that look; with f = 0.25
    // the shown look goes in at 0.75 and the target look at 0.25.
    if (data != nullptr && data->isMorphing) {
        const double f = data->morphFraction;
        CLinearBitmap& lookA = sector.sideBitmaps[CSector::kLookA];
        lookA.copyRect(*base, clip);
        sector.target = &lookA;
        sector.lookText = data->shownLook.imageSetRange;
        if (1.0 - f > 0.01) {
            sector.colorState = colorStateOf(data->shownLook.colorState);
            paint(sector);
            base->blendRect(lookA, clip, 1.0 - f);
        }
        CLinearBitmap& lookB = sector.sideBitmaps[CSector::kLookB];
        // The second copy is taken after the first blend, so the target look is painted over the
        // already mixed base.
        lookB.copyRect(*base, clip);
        sector.target = &lookB;
        sector.lookText = data->targetLook.imageSetRange;
        if (f > 0.01) {
            sector.colorState = colorStateOf(data->targetLook.colorState);
            paint(sector);
            base->blendRect(lookB, clip, f);
        }
    } else {
        sector.target = base;
        sector.lookText = data != nullptr ? data->shownLook.imageSetRange : CString();
        sector.colorState = colorStateOf(data != nullptr ? data->shownLook.colorState : CString());
        paint(sector);
    }
    // The entry target is restored before the debug highlight and the opacity blend, so both land
    // on the caller's bitmap.
    sector.target = entryTarget;
    if (mIsDebugArea) drawDebugHighlight(sector, 1);
    if (isTranslucent) entryTarget->blendRect(sector.sideBitmaps[CSector::kOpacitySide], clip, opacity);
}

void CView::paint(CSector&) {}

bool CView::prepareDraw() { return true; }

double CView::getOpaqueFraction(CSector&, const CPixelRect&) { return 0.0; }

void CView::drawDebugHighlight(CSector& sector, std::int32_t index) const {
    // Draw item 1 (the full view, clipped) is what `paintToSector` highlights; the highlight XORs
    // its visible part with translucent white.
    if (index < 0 || index >= mDrawItems.count() || sector.target == nullptr) return;
    CPixelRect visible;
    if (mDrawItems[index]->intersectContext(sector, visible)) sector.target->xorRect(visible, 255, 255, 255, 64);
}

// --- attribute and event handlers ---

CError* CView::attrColor(CAttrValue& value) {
    // A view on a borrowed table cannot change the colour prefix.
    if (mColorTable == nullptr || mSharesColorTable) return nullptr;
    mColorTable->setPrefix(value.asText());
    invalidate();
    return nullptr;
}

CError* CView::attrDebugArea(CAttrValue& value) {
    const bool flag = convertedBool(value);
    if (flag != mIsDebugArea) {
        mIsDebugArea = flag;
        invalidate();
    }
    return nullptr;
}

CError* CView::attrImageSet(CAttrValue&) {
    CImageSetObject* object = nullptr;
    if (CError* err = findObjectByAttr(object, CString("image-set"), false)) return traceError(err, getFullName());
    // A missing image-set object clears the image set rather than failing.
    mImageSet = object != nullptr ? object->imageSet() : nullptr;
    invalidate();
    return nullptr;
}

CError* CView::attrImageSetRange(CAttrValue&) {
    if (CError* err = static_cast<CViewAreaUpdateHandler*>(this)->updateContent()) return traceError(err, getFullName());
    invalidate();
    return nullptr;
}

CError* CView::attrIsGradientAnimated(CAttrValue& value) {
    const bool flag = convertedBool(value);
    if (flag == mIsGradientAnimated) return nullptr;
    mIsGradientAnimated = flag;
    // Enabling records the start time and listens to the window's "render" to drive
    // `onGradientTimer`. The flag is pushed to every child view either way; disabling stops the
    // listening on the next timer call.
    if (flag) {
        mGradientStartTime = getTime();
        const CString window = windowPath();
        if (!window.isEmpty()) listenObject(window, CString("render"), CString("gradient-timer"));
    }
    for (int i = 0; i < childCount(); ++i) {
        if (dynamic_cast<CView*>(child(i)) == nullptr) continue;
        if (CError* err = child(i)->setIntAttr(CString("is-gradient-animated"), flag ? 1 : 0, true))
            return traceError(err, getFullName());
    }
    return nullptr;
}

CError* CView::onGradientTimer() {
    if (mColorTable != nullptr) {
        if (mIsGradientAnimated) {
            // Since sin(-π/2) is -1, the position starts at 0 and swings between 0 and 1. The
            // table is marked dirty only when the value really changes.
            const double g = 0.5 + 0.5 * std::sin((getTime() - mGradientStartTime) * 6.366197723675814 - 1.5707963267948966);
            if (differs(g, mColorTable->gradientPosition())) {
                mColorTable->setGradientPosition(g);
                mColorTable->markDirty();
            }
        } else {
            if (mColorTable->gradientPosition() != 0.0) {
                mColorTable->setGradientPosition(0.0);
                mColorTable->markDirty();
            }
        }
    }
    // Once the animation is off, this last call has reset the position to 0, and the render
    // listening ends here.
    if (!mIsGradientAnimated) {
        const CString window = windowPath();
        if (!window.isEmpty()) unlistenObject(window, CString("render"));
    }
    invalidate();
    return nullptr;
}

CError* CView::onDynamicPaletteUpdated() {
    if (mColorTable != nullptr) mColorTable->markDirty();
    invalidate();
    return nullptr;
}

CError* CView::onCloseWindow() {
    if (CWindowRenderer* renderer = getWindowRenderer()) {
        if (CError* err = renderer->runEvent(CString("close-window"))) return traceError(err, getFullName());
    }
    return nullptr;
}

CError* CView::onMinimizeWindow() {
    if (CWindowRenderer* renderer = getWindowRenderer()) {
        if (CError* err = renderer->runEvent(CString("minimize-window"))) return traceError(err, getFullName());
    }
    return nullptr;
}

CError* CView::onDropFiles(CAttrMap&) { return nullptr; }

CError* CView::onPreCloseWindow(CAttrMap& args) {
    if (CError* err = confirmCloseWindow(this, args, true, false)) return traceError(err, getFullName());
    return nullptr;
}

CError* CView::onPopupClosed() { return nullptr; }

// The popup registry lives on the main root view; without a window the view's own record serves.
static CViewPopups* mainPopupsOf(CView* view, CViewPopups& own) {
    CView* root = view->getMainRootView();
    return root != nullptr ? &root->popups() : &own;
}

CError* CView::onPopupCreated(CAttrMap& args) {
    mPopups.created(*this, mainPopupsOf(this, mPopups), args);
    return nullptr;
}

CError* CView::onPopupToggle(CAttrMap& args) { return mPopups.toggle(*this, mainPopupsOf(this, mPopups), args); }

CError* CView::onPopupResult(CAttrMap& args) { return CViewPopups::result(*this, args); }

bool CView::showErrorResult(CError* result, const CString& title, bool allowCopy) {
    return mPopups.showErrorResult(*this, mainPopupsOf(this, mPopups), result, title, allowCopy);
}

CError* CView::forwardMouseWheel(CAttrMap& args) { return CViewPopups::forwardMouseWheel(*this, args); }

void CView::getAlignedImageCoords(std::int32_t index, bool shift, std::int32_t horizontal, std::int32_t vertical,
                                  std::int32_t item, std::int32_t out[2]) {
    tal::getAlignedImageCoords(*this, index, shift, horizontal, vertical, item, out);
}

CError* CView::onRequestViewAreaUpdates() {
    mAreAreaUpdatesRequested = true;
    return nullptr;
}

CError* CView::confirmCloseWindow(CObject* object, CAttrMap& args, bool confirm, bool post) {
    CAttrValue* idValue = args.findValue("queue-id");
    // A missing or non-integer "queue-id" becomes 0. The answer echoes it together with this
    // object's full name as "window".
    const std::int32_t queueId = idValue != nullptr && idValue->convert(CAttrValue::kInt) ? idValue->asInt() : 0;
    CAttrValue* closerValue = args.findValue("window-closer");
    const CString closerPath = closerValue != nullptr ? closerValue->asText() : CString();
    CObject* closer = nullptr;
    // The closer named by "window-closer" must exist; otherwise the call fails before any answer
    // is sent.
    if (CError* err = object->findObjectChecked(closer, closerPath)) return traceError(err, object->getFullName());
    CAttrMap answer;
    answer.findOrAdd("queue-id")->value.setInt(queueId);
    answer.findOrAdd("window")->value.setText(object->getFullName());
    const CString event(confirm ? "confirm-close-window" : "deny-close-window");
    // Posting sends the answer as a bridged event; otherwise the closer runs it immediately and
    // its error is returned.
    if (post) {
        closer->postBridgedEvent(object->getFullName(), event, answer);
        return nullptr;
    }
    if (CError* err = closer->runEvent(event, &answer)) return traceError(err, object->getFullName());
    return nullptr;
}

// --- window services ---

CString CView::windowPath() const {
    // The window path is the root view's stored "window" attribute, and empty while no root is
    // bound.
    return mRootView != nullptr ? storedAttrText(*mRootView, "window") : CString();
}

CWindowRenderer* CView::getWindowRenderer() const {
    const CString path = windowPath();
    if (path.isEmpty()) return nullptr;
    return dynamic_cast<CWindowRenderer*>(findObject(path));
}

CInputState* CView::getInputState() const {
    return mWindowSharedData != nullptr ? &mWindowSharedData->inputState() : nullptr;
}

bool CView::getMousePosition(double out[2], bool relativeToClip, bool relative) const {
    CWindowRenderer* renderer = getWindowRenderer();
    if (renderer == nullptr || mWindowSharedData == nullptr) {
        out[0] = out[1] = -1.0;
        return false;
    }
    const CInputState& input = mWindowSharedData->inputState();
    // The renderer's actual position is refreshed first; a failure there is only logged.
    reportError(renderer->updateActualPosition(true));
    const double scale = area() != nullptr ? area()->pixelRatio() : 1.0;
    // Window-relative position in view pixels: the mouse minus the window origin, times the pixel
    // ratio.
    out[0] = (input.mouseX - renderer->getDoubleAttr("actual-x")) * scale;
    out[1] = (input.mouseY - renderer->getDoubleAttr("actual-y")) * scale;
    // Without `relative`, the result is the renderer's own inside test, and the coordinates stay
    // window-relative.
    if (!relative) return renderer->isMouseInside();
    const CAreaRect& r = area() == nullptr ? CAreaRect{} : (relativeToClip ? area()->clipRect() : area()->totalRect());
    out[0] -= r.x;
    out[1] -= r.y;
    // The inside test allows 0.01 past each edge of the chosen rectangle.
    return out[0] > -0.01 && out[0] < r.width + 0.01 && out[1] > -0.01 && out[1] < r.height + 0.01;
}

void CView::getWindowOrigin(double out[2]) const {
    out[0] = out[1] = 0.0;
    CWindowRenderer* renderer = getWindowRenderer();
    if (renderer == nullptr) return;
    reportError(renderer->updateActualPosition(true));
    out[0] = renderer->getDoubleAttr("actual-x");
    out[1] = renderer->getDoubleAttr("actual-y");
}

double CView::getMouseScale() const {
    CWindowRenderer* renderer = getWindowRenderer();
    return renderer != nullptr ? renderer->getMouseScale() : 1.0;
}

CView* CView::getMainRootView() const {
    CWindowRenderer* renderer = getWindowRenderer();
    if (renderer == nullptr) return nullptr;
    CWindowRenderer* outermost = renderer->getOutermostWindow();
    // The main root view is the parent of the outermost window's renderer.
    return outermost != nullptr ? dynamic_cast<CView*>(outermost->parent()) : nullptr;
}

double CView::getTime() { return mWindowSharedData != nullptr ? mWindowSharedData->frameClock() : 0.0; }

void CView::guardFocusWhileTheKeyboardOpens(bool on) {
    constexpr double kGuardSeconds = 0.2;
    // Focus loss is guarded until 0.2 seconds past the current frame clock; switching off sets the
    // guard to 0.
    if (CWindowRenderer* renderer = getWindowRenderer())
        renderer->setFocusLossGuard(on ? getTime() + kGuardSeconds : 0.0);
}

void CView::moveMouseCursor(double x, double y) {
    const double ox = area() != nullptr ? area()->totalRect().x : 0.0;
    const double oy = area() != nullptr ? area()->totalRect().y : 0.0;
    moveMouseCursorInWindow(x + ox, y + oy);
}

void CView::moveMouseCursorInWindow(double x, double y) {
    CWindowRenderer* renderer = getWindowRenderer();
    if (renderer == nullptr) return;
    reportError(renderer->runEvent(CString("update-window-origin")));
    const double scale = area() != nullptr ? area()->pixelRatio() : 1.0;
    CAttrMap args;
    // This reverses `getMousePosition`: dividing by the pixel ratio and adding the window origin
    // gives screen coordinates.
    args.findOrAdd("x")->value.setReal(x / scale + renderer->getDoubleAttr("actual-x"));
    args.findOrAdd("y")->value.setReal(y / scale + renderer->getDoubleAttr("actual-y"));
    reportError(renderer->runEvent(CString("move-mouse-cursor"), &args));
}

void CView::moveMouseCursorToScreen(double x, double y) {
    CWindowRenderer* renderer = getWindowRenderer();
    if (renderer == nullptr) return;
    CAttrMap args;
    args.findOrAdd("x")->value.setReal(x);
    args.findOrAdd("y")->value.setReal(y);
    reportError(renderer->runEvent(CString("move-mouse-cursor"), &args));
}

bool CView::isMouseInWindow() const {
    CWindowRenderer* renderer = getWindowRenderer();
    return renderer != nullptr && renderer->isMouseInside();
}

void CView::showCursor(bool show) {
    if (mWindowSharedData != nullptr) mWindowSharedData->showCursor(show);
}

void CView::listenRenderEvent(const CString& handler) {
    CWindowRenderer* renderer = getWindowRenderer();
    if (renderer != nullptr) listenObject(renderer->getFullName(), CString("render"), handler);
}

CError* CView::fireUpdateScroller() {
    if (CError* err = fireEvent(CString("update-scroller"), false)) return traceError(err, getFullName());
    return nullptr;
}

void* CView::getNativeWindow() const {
    CWindowRenderer* renderer = getWindowRenderer();
    return renderer != nullptr ? renderer->getNativeWindow() : nullptr;
}

void** CView::getNativeWindowRef() const {
    CWindowRenderer* renderer = getWindowRenderer();
    return renderer != nullptr ? renderer->getNativeWindowRef() : nullptr;
}

// --- tree dump ---

void CView::dumpLine(const char* text) const {
    char line[1024];
    // Text longer than the buffer is cut to 1023 characters.
    std::snprintf(line, sizeof line, "%s", text);
    writeLog(line, true);
}

CError* CView::dumpTree(CObject* object, std::int32_t level, const CStringList* extraLines) {
    CObject* dumped = object != nullptr ? object : this;
    const std::string tag = dumped->tag().narrowed().chars8();
    // Only level 0 opens and closes a tag with the full name. Lines below are indented by 4 spaces
    // per level plus one.
    if (level == 0) dumpLine(("<" + tag + "> // " + dumped->getFullName().narrowed().chars8()).c_str());
    const std::string indent(std::size_t(level + 1) * 4, ' ');
    if (extraLines != nullptr) {
        for (int i = 0; i < extraLines->count(); ++i) dumpLine((indent + (*extraLines)[i].narrowed().chars8()).c_str());
    }
    if (auto* view = dynamic_cast<CView*>(dumped); view != nullptr && view->area() != nullptr)
        view->area()->dumpDebugInfo(CString(indent.c_str()));
    for (auto* n = dumped->attrs().first(); n != nullptr; n = CAttrMap::next(n)) {
        const std::string line = indent + n->key.narrowed().chars8() + "=\"" + n->value.asText().narrowed().chars8() + "\"";
        dumpLine(line.c_str());
    }
    for (int i = 0; i < dumped->childCount(); ++i) {
        CObject* c = dumped->child(i);
        const std::string childTag = c->tag().narrowed().chars8();
        dumpLine((indent + "<" + childTag + ">    ").c_str());
        // Child views dump themselves, so their areas are dumped too; other children are dumped
        // through this view at the next level.
        if (auto* childView = dynamic_cast<CView*>(c)) {
            if (CError* err = childView->dumpTree(nullptr, level + 1, nullptr)) return traceError(err, getFullName());
        } else {
            if (CError* err = dumpTree(c, level + 1, nullptr)) return traceError(err, getFullName());
        }
        dumpLine((indent + "</" + childTag + ">    ").c_str());
    }
    if (level == 0) dumpLine(("</" + tag + ">").c_str());
    return nullptr;
}

CView* viewAtPath(const CObject& from, const CString& path) {
    // An empty path gives null without a lookup, and an object that is not a view also gives null.
    return path.isEmpty() ? nullptr : dynamic_cast<CView*>(from.findObject(path));
}

} // namespace tal
