/*
 * Implements a rotary knob view that shows one element of a UI parameter with frames from its
 * image set and edits it by dragging, the wheel or the "adjust-value" event. The parameter comes
 * in through onUIParamRegistered. onUIParamChanged caches its normalized value in mValue, which
 * prepareDraw turns into a list of draw requests for one of three layouts chosen in
 * handleViewAreaUpdate; paint only replays that list. Drags go through the bound controller by way
 * of the controller* wrappers. A drag can carry along the knobs named in "linked-knob", which move
 * by the difference between a snapshot of channel display values taken when the drag starts and
 * the current values. Hover drives a short glow fade, fed by window render events only while it
 * runs, and an optional knob-labels child.
 */
#include "UI/Controls/CKnob.h"

#include "Core/AttrArgs.h"
#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CObjectLookups.h"
#include "Core/CStringList.h"
#include "Core/NumberText.h"
#include "Core/Log.h"
#include "Core/Numeric.h"
#include "Other/CColorSwatch.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/CDynamicPalette.h"
#include "UI/CGlobalSettings.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CSector.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamController.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorTable.h"
#include "UI/CViewDrawHelpers.h"
#include "UI/CViewStateData.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/SchemeThunks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tal {

namespace {

// Length in seconds of a full glow fade in either direction; updateHoverGlow scales shorter fades
// from a partial level.
constexpr double kGlowSeconds = 0.15;

// Clamped to 0..1; NaN gives 0.
double clampUnitNanToZero(double x) noexcept { return std::min(1.0, std::max(0.0, x)); }


// The ranges each layout looks up, in frameRanges order.
const char* const kLayeredRanges[] = {"KnobPointer", "KnobLight", "KnobTeeth", "KnobStatic", "KnobStaticColor"};
// The composite layout's ranges, in the order the second enum below indexes them in mFrameRanges.
const char* const kCompositeRanges[] = {"Base", "Indicator", "LED", "Color", "ColorHover", "Hairlines", "HairlineZero"};
// The values of these enums must match the positions in the two name arrays above, since
// handleViewAreaUpdate fills mFrameRanges by array index and prepareDraw reads it by enum.
enum { kPointer = 0, kLight, kTeeth, kStatic, kStaticColor };
enum { kBase = 0, kIndicator, kLed, kColor, kColorHover, kHairlines, kHairlineZero };

} // namespace

CObject* CKnob::create() { return new CKnob(); }

void CKnob::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    addAttrOf<CKnob, &CKnob::attrElement>(scheme, "element");
    addArgsEventOf<CKnob, &CKnob::onAdjustValue>(scheme, "adjust-value");
    addPlainEventOf<CKnob, &CKnob::onKnobLabelValuesChange>(scheme, "knob-label-values-change");
    addPlainEventOf<CKnob, &CKnob::onReadoutEnter>(scheme, "readout-enter");
    addPlainEventOf<CKnob, &CKnob::onReadoutExit>(scheme, "readout-exit");
    addPlainEventOf<CKnob, &CKnob::onWindowRender>(scheme, "window-render");
}

// Render listening is undone only if it was set up. The linked-knob targets were allocated with
// new in resolveLinkedKnobs and are deleted here.
CKnob::~CKnob() {
    if (mIsRenderListening && !mRenderSender.isEmpty())
        unlistenObject(mRenderSender, CString("render"));
    mMultiChangeDisplay.reset();
    for (int i = mLinkedKnobs.count() - 1; i >= 0; --i)
        delete mLinkedKnobs[i];
    mLinkedKnobs.clear();
    mLabelValues.reset();
    mLabelMax.reset();
    mLabelMin.reset();
    mGlobalSettings.reset();
    mColorSwatch.reset();
}

// --- set-up ---

CError* CKnob::init() {
    // Binds the swatch and the global settings and reads the knob's geometry fractions. When the
    // knob has its own, unshared color table, it names slots 0 to 4; slot 2 gets the swatch color
    // only when the knob pointer color is not used.
    if (CError* error = CView::init())
        return traceError(error, getFullName());
    mColorSwatch.init(this, CString(), CString(), nullptr, CString("color-swatch"));
    mColorSwatch.isRequired = true;
    mGlobalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    mGlobalSettings.isRequired = true;
    mIsReadoutHovered = mLevelMeterMode = mIsLinkedDragActive = false;
    mIsLinkInversed = getBoolAttr("is-link-inversed");
    mIsKnobLabels = getBoolAttr("is-knob-labels");
    mCenterX = getDoubleAttr("center-x");
    mCenterY = getDoubleAttr("center-y");
    mZoneStart = getDoubleAttr("zone-start");
    mZoneEnd = getDoubleAttr("zone-end");
    mInnerRadius = getDoubleAttr("inner-radius");
    mOuterRadius = getDoubleAttr("outer-radius");
    mColorIndex = getIntAttr("color-index");
    mElement = getIntAttr("element");
    mLabelMin.init(this, CString(), CString(), nullptr, CString("knob-path-label-min"));
    mLabelMax.init(this, CString(), CString(), nullptr, CString("knob-path-label-max"));
    mLabelValues.init(this, CString(), CString(), nullptr, CString("knob-path-label-values"));
    mLabelValues.listenEvent(CString("values-changed"), CString("knob-label-values-change"));
    // The min and max label titles are filled once here; after that only "values-changed" from the
    // list updates them.
    if (CError* error = onKnobLabelValuesChange())
        return traceError(error, getFullName());
    mIsUseKnobPointerColor = getBoolAttr("is-use-knob-pointer-color");
    if (CViewColorTable* table = colorTable(); table != nullptr && !sharesColorTable()) {
        // A slot is written only when its name differs or the slot does not exist yet, which
        // avoids needless table changes.
        const auto setName = [table](int slot, const CString& name) {
            const CStringList& names = table->colorNames();
            if (slot >= names.count() || !(names[slot] == name))
                table->setColorName(slot, name);
        };
        setName(0, CString());
        setName(1, CString("Indicator"));
        if (mIsUseKnobPointerColor) {
            // The stamp is reset so that updatePointerColor rebuilds the ramp for slot 2 at the
            // next prepareDraw, unless the color's change count happens to be -1.
            mPointerColorStamp = -1;
        } else {
            CColorSwatch* swatch = mColorSwatch.resolve();
            setName(2, CString("/") + (swatch != nullptr ? swatch->colorName(mColorIndex) : CString()));
        }
        setName(3, CString("/RulerLabelText"));
        setName(4, CString("/KnobHoverGlow"));
    }
    return nullptr;
}

CError* CKnob::initChilds() {
    if (CError* error = CView::initChilds())
        return traceError(error, getFullName());
    // The controller and the multi-change display must be bound before updateActivity, and before
    // any drag that uses the controller* wrappers.
    if (CError* error = bindControllerChildren(*this, mController, mMultiChangeDisplay))
        return traceError(error, getFullName());
    return traceError(updateActivity(), getFullName());
}

// A disabled ancestor disables the knob as well, even when the knob's own flag is clear.
bool CKnob::isEnabled() const noexcept {
    for (const CView* view = this; view != nullptr; view = view->parentView())
        if (view->isDisabled())
            return false;
    return true;
}

CError* CKnob::updateActivity() {
    // With no parameter registered, only the element decides: a negative element disables the
    // knob.
    const bool disabled = mElement < 0 || (mUIParam != nullptr && !mUIParam->updateActive());
    return traceError(setDisabled(disabled), getFullName());
}

CError* CKnob::onDisabledChanged() {
    if (CError* error = CView::onDisabledChanged())
        return traceError(error, getFullName());
    // A drag must not outlive the knob's ability to receive its release: end it now, so the
    // pointer comes back, the undo step is committed and the multi-change mode ends.
    if (!isEnabled() && mDragMode != KnobDragNone)
        return traceError(finishDrag(), getFullName());
    return nullptr;
}

// --- UI parameter news ---

void CKnob::onUIParamRegistered(CUIParam* param) {
    // Only a parameter whose short name is "ui-param" is kept; a later one with that name replaces
    // the earlier one.
    if (param != nullptr && param->getShortName().equals("ui-param"))
        mUIParam = param;
}

void CKnob::onUIParamActivated(CUIParam* param) {
    if (param != nullptr && param == mUIParam)
        if (CError* error = updateActivity()) {
            logError(error);
            delete error;
        }
}

// Deactivation goes the same way; updateActivity reads the parameter's state afresh.
void CKnob::onUIParamDeactivated(CUIParam* param) { onUIParamActivated(param); }

CError* CKnob::onUIParamChanged(CUIParam* param, std::int32_t elementOffset, std::int32_t elementCount) {
    if (mElement < 0 || param == nullptr || param != mUIParam)
        return nullptr;
    // A count of 0 means the whole parameter and skips the range test. Example: offset 4 with
    // count 2 covers elements 4 and 5, so a knob on element 6 ignores the change.
    if (elementCount > 0 && (mElement < elementOffset || mElement > elementOffset + elementCount - 1))
        return nullptr;
    CUIParamValue v;
    mUIParam->getNormalizedValue(v, mElement, -1);
    // The view is redrawn only when the cached value really changes.
    if (differs(v[0], mValue)) {
        mValue = v[0];
        invalidate();
    }
    return nullptr;
}

CError* CKnob::attrElement() {
    const std::int32_t element = getIntAttr("element");
    if (element == mElement)
        return nullptr;
    mElement = element;
    if (CError* error = updateActivity())
        return traceError(error, getFullName());
    // Passing a count of 0 skips the range test, so the value of the new element is always
    // fetched.
    return traceError(onUIParamChanged(mUIParam, 0, 0), getFullName());
}

CError* CKnob::onKnobLabelValuesChange() {
    CValueList* list = mLabelValues.resolve();
    CView* minView = mLabelMin.resolve();
    CView* maxView = mLabelMax.resolve();
    // The titles are set only when the list holds exactly two items: item 0 goes to the min label
    // and item 1 to the max label.
    if (list == nullptr || minView == nullptr || maxView == nullptr || list->itemCount() != 2)
        return nullptr;
    if (CError* error = minView->setAttr(CString("title"), list->itemText(0), true))
        return traceError(error, getFullName());
    return traceError(maxView->setAttr(CString("title"), list->itemText(1), true), getFullName());
}

// --- hover feedback ---

CError* CKnob::onReadoutEnter() {
    // Hovering the readout turns the glow off, through the target in updateHoverGlow, but keeps
    // the labels wanted.
    mIsReadoutHovered = true;
    updateHoverGlow();
    return traceError(updateKnobLabels(), getFullName());
}

CError* CKnob::onReadoutExit() {
    mIsReadoutHovered = false;
    updateHoverGlow();
    return traceError(updateKnobLabels(), getFullName());
}

CError* CKnob::onWindowRender() {
    // Render events arrive only while the glow is fading, because updateRenderListening drops them
    // once it ends.
    if (mIsGlowAnimating)
        updateHoverGlow();
    return nullptr;
}

void CKnob::updateHoverGlow() {
    const bool target = mIsHovered && !mIsReadoutHovered;
    const double a = target ? 1.0 : 0.0;
    const double now = getTime();
    // On a new target, the start is set back in time so that the fade goes on from the current
    // level. A negative mGlowStart also forces this. Example: at level 0.4 with target on, 1 - |1
    // - 0.4| = 0.4, so the start is 0.06 s back and the level stays 0.4, reaching 1 after another
    // 0.09 s.
    if (target != mGlowTarget || mGlowStart < 0.0) {
        mGlowTarget = target;
        mGlowStart = now - kGlowSeconds * (1.0 - std::fabs(a - mGlowLevel));
    }
    const double b = clampUnitNanToZero((now - mGlowStart) / kGlowSeconds);
    // This blends from the opposite end (1 - a) to a, so b = 0 gives the old full level and b = 1
    // the target.
    mGlowLevel = a * b + (1.0 - b) * (target ? 0.0 : 1.0);
    invalidate();
    // The fade counts as running until b reaches 1 within a relative tolerance. Each call also
    // redraws, so each render tick advances the glow.
    mIsGlowAnimating = std::fabs(b - 1.0) > (std::fabs(b) + 1.0) * kRelativeEpsilon;
    updateRenderListening();
}

void CKnob::updateRenderListening() {
    if (mIsGlowAnimating && !mIsRenderListening) {
        CWindowRenderer* renderer = getWindowRenderer();
        if (renderer == nullptr)
            return;
        // The sender's name is stored so that unlistening, here and in the destructor, reaches the
        // same renderer. With no renderer nothing is stored, and the next call tries again.
        mRenderSender = renderer->getFullName();
        listenObject(mRenderSender, CString("render"), CString("window-render"));
        mIsRenderListening = true;
    } else if (!mIsGlowAnimating && mIsRenderListening) {
        unlistenObject(mRenderSender, CString("render"));
        mIsRenderListening = false;
    }
}

CError* CKnob::updateKnobLabels() {
    // Labels are wanted while the knob or its readout is hovered, and only while the knob is
    // enabled.
    const bool wanted = (mIsHovered || mIsReadoutHovered) && isEnabled();
    if (!wanted) {
        // Hiding releases the labels and drops the pointer, so each later show creates a new
        // child. "knob-labels-hide" runs only if the labels were shown.
        if (mKnobLabels != nullptr) {
            mKnobLabels->releaseBridged();
            mKnobLabels = nullptr;
        }
        if (!mIsLabelsShown)
            return nullptr;
        mIsLabelsShown = false;
        CAttrMap none;
        return traceError(runCommand(CString("knob-labels-hide"), &none), getFullName());
    }
    CGlobalSettings* settings = mGlobalSettings.resolve();
    // Showing also needs "is-knob-labels" and the global label setting, and happens once per
    // hover: an already shown state returns here.
    if (!mIsKnobLabels || mIsLabelsShown || settings == nullptr || !settings->showKnobLabels)
        return nullptr;
    if (mKnobLabels == nullptr) {
        CAttrMap initAttrs;
        initAttrs.findOrAdd("bridge")->value.setText(getTextAttr("bridge"));
        initAttrs.findOrAdd("group-selector")->value.setText(getTextAttr("group-selector"));
        initAttrs.findOrAdd("knob-label-count")->value.setInt(getIntAttr("knob-label-count"));
        CKnobLabels* labels = nullptr;
        CError* error = createChild(labels, getTextAttr("knob-labels-tag"), CString("knob-labels"), true, &initAttrs, nullptr);
        mKnobLabels = labels;
        if (error != nullptr)
            return traceError(error, getFullName());
        // A create that gives neither an object nor an error skips the show without a message.
        if (mKnobLabels == nullptr)
            return nullptr;
        // The layout update gives the new child an area before it is centered below.
        if (CError* layoutError = updateLayout())
            return traceError(layoutError, getFullName());
    }
    if (area() != nullptr && mKnobLabels->area() != nullptr) {
        const CAreaRect& knob = area()->totalRect();
        const CAreaRect& labels = mKnobLabels->area()->totalRect();
        const auto q = [](double t) { return roundHalfAway(128.0 * t) / 128.0; };
        // The labels are centered on the knob and stored relative to it. Positions are first
        // snapped to 1/128, then rounded half away. Example: a knob at x 100 with width 40 and
        // labels 61 wide gives 89.5, which rounds to 90, so the left offset is -10.
        mKnobLabels->area()->setOuterBorderLeft(roundHalfAway(q(knob.x + knob.width / 2 - labels.width / 2)) - knob.x);
        mKnobLabels->area()->setOuterBorderTop(roundHalfAway(q(knob.y + knob.height / 2 - labels.height / 2)) - knob.y);
    }
    if (CError* error = mKnobLabels->setState(CString("show"), false))
        return traceError(error, getFullName());
    if (CError* error = mKnobLabels->onScaleValuesChange())
        return traceError(error, getFullName());
    mIsLabelsShown = true;
    CAttrMap none;
    return traceError(runCommand(CString("knob-labels-show"), &none), getFullName());
}

// --- geometry ---

CError* CKnob::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) {
    if (CError* error = CView::handleViewAreaUpdate(total, clip))
        return traceError(error, getFullName());
    // The center and both radii are fractions of the view size. Both radii scale with the width,
    // the center's y with the height.
    getAlignedImageCoords(0, true, 0, 0, 1, mImagePos);
    const double w = lastTotalRect().width, h = lastTotalRect().height;
    mCenterXPx = mCenterX * w;
    mCenterYPx = mCenterY * h;
    mInnerRadiusPx = mInnerRadius * w;
    mOuterRadiusPx = mOuterRadius * w;
    mZeroMarkPos[0] = mZeroMarkPos[1] = 0;
    if (mUIParam != nullptr) {
        const double lo = mUIParam->toDisplay(0, 0.0);
        const double hi = mUIParam->toDisplay(0, 1.0);
        // e is the point of the normalized range where the display value is 0. NaN or an infinite
        // value, as when both ends map alike, fails the tests below.
        const double e = -lo / (hi - lo);
        // No zero mark is drawn near either end (below 0.05 or above 0.95) or near the middle
        // (between 0.45 and 0.55); both coordinates then stay 0, which prepareDraw treats as
        // "none".
        if (!std::isnan(e) && !(e < 0.05) && !(e > 0.95) && !(e > 0.45 && e < 0.55)) {
            // The angle runs from 225 degrees at e = 0 down to -45 at e = 1; e = 0.25 gives 157.5.
            // The y coordinate is subtracted because screen y grows downward.
            const double alpha = (225.0 - 270.0 * e) * std::numbers::pi / 180.0;
            mZeroMarkPos[0] = mImagePos[0] + roundHalfAwayToInt(std::cos(alpha) * mOuterRadiusPx);
            mZeroMarkPos[1] = mImagePos[1] - roundHalfAwayToInt(std::sin(alpha) * mOuterRadiusPx);
        }
    }
    const CImageSet* set = imageSet();
    const auto hasRange = [set](const char* name) { return set != nullptr && set->ranges().find(CString(name)) != nullptr; };
    // A "KnobTeeth" range selects the layered layout, otherwise a "BG" range selects composite,
    // otherwise strip.
    mLayout = hasRange("KnobTeeth") ? KnobLayoutLayered : hasRange("BG") ? KnobLayoutComposite : KnobLayoutStrip;
    // All ranges are cleared first, so ranges from a former layout do not linger.
    for (CFrameRange& range : mFrameRanges)
        range = CFrameRange();
    if (mLayout == KnobLayoutLayered) {
        for (int i = 0; i < 5; ++i)
            getFrameRange(CString(kLayeredRanges[i]), mFrameRanges[i].first, mFrameRanges[i].last);
    } else if (mLayout == KnobLayoutComposite) {
        for (int i = 0; i < 7; ++i)
            getFrameRange(CString(kCompositeRanges[i]), mFrameRanges[i].first, mFrameRanges[i].last);
    } else {
        // The strip layout reads the range of the current look through an empty name.
        getFrameRange(CString(), mFrameRanges[0].first, mFrameRanges[0].last);
    }
    return nullptr;
}

void CKnob::getFrameRange(const CString& name, std::int32_t& first, std::int32_t& last) {
    // 0 to -1 marks an empty range, and every request helper skips a range whose last is below its
    // first.
    first = 0;
    last = -1;
    const CImageSet* set = imageSet();
    if (set == nullptr)
        return;
    CString key = name;
    // An empty name falls back to the shown look's range, then to the "image-set-range" attribute.
    if (key.isEmpty()) {
        const CViewStateData* data = stateData();
        key = data != nullptr && !data->shownLook.imageSetRange.isEmpty() ? data->shownLook.imageSetRange
                                                                          : getTextAttr("image-set-range");
    }
    if (const auto* node = set->ranges().find(key)) {
        first = node->value.first;
        last = node->value.last;
    }
}

double CKnob::pointToRadialValue(double x, double y) const noexcept {
    // p maps atan2's -pi..pi onto 0..1, with 0.5 pointing along +x. The active zone runs from zs
    // up through 1, wraps to 0 and ends at ze, so its span is ze + 1 - zs.
    const double p = std::atan2(y - mCenterYPx, x - mCenterXPx) / (2.0 * std::numbers::pi) + 0.5;
    const double zs = mZoneStart, ze = mZoneEnd;
    const double span = ze + 1.0 - zs;
    // Example: with zs 0.6 and ze 0.4 the span is 0.8. p 0.7 gives 0.125 and p 0.2 gives 0.75. A p
    // in the gap (0.4 to 0.6) gives 0 above its midpoint 0.5 and 1 at or below it, so 0.5 itself
    // gives 1.
    if (p < zs && p > ze)
        return p > (zs + ze) / 2.0 ? 0.0 : 1.0;
    if (p <= ze)
        return (p + (1.0 - zs)) / span;
    return (p - zs) / span;
}

// --- drawing ---

std::int32_t CKnob::currentRangeOffset() {
    // The result is the index of the current look's range, or 0 when there is none. The composite
    // and strip layouts add it to every frame as an offset.
    const CImageSet* set = imageSet();
    if (set == nullptr)
        return 0;
    const CViewStateData* data = stateData();
    const CString& name = data != nullptr && !data->shownLook.imageSetRange.isEmpty() ? data->shownLook.imageSetRange
                                                                                     : getTextAttr("image-set-range");
    return name.isEmpty() ? 0 : set->getRangeIndex(name);
}

void CKnob::requestLayer(std::int32_t index, int layer, std::int32_t x, std::int32_t y, double opacity) {
    const CImageSet* set = imageSet();
    const CImage* image = set != nullptr ? set->image(index) : nullptr;
    // Images and layers the set does not hold draw nothing.
    if (image == nullptr || layer < 0 || layer >= image->layerCount())
        return;
    CImageLayer* imageLayer = image->layer(layer);
    CViewColorTable* table = colorTable();
    const CColor* tint = nullptr;
    if (table != nullptr) {
        // The layer's own color slot chooses the tint; a slot outside the table's names draws
        // without a tint.
        const int slot = imageLayer->colorIndex();
        if (slot >= 0 && slot < table->colorNames().count())
            tint = table->getColor(slot);
    }
    if (CImageDraw* draw = requestImageDraw(*this, imageLayer, tint, false, false, opacity))
        mDrawRequests.add(CKnobDrawRequest{x, y, draw});
}

void CKnob::requestFirstOf(const CFrameRange& range, std::int32_t offset, std::int32_t x, std::int32_t y, double opacity) {
    if (range.last >= range.first)
        requestLayer(range.first + offset, 0, x, y, opacity);
}

// Example: frames 10 to 40 at t 0.5 give frame 25.
void CKnob::requestAt(const CFrameRange& range, double t, std::int32_t offset, std::int32_t x, std::int32_t y, double opacity) {
    if (range.last >= range.first)
        requestLayer(roundHalfAwayToInt(range.first + (range.last - range.first) * t) + offset, 0, x, y, opacity);
}

void CKnob::updatePointerColor() {
    CViewColorTable* table = colorTable();
    CDynamicPalette* palette = table != nullptr ? table->palette() : nullptr;
    // With no palette of its own, the table's root colors supply one; with neither, slot 2 keeps
    // what it has.
    if (palette == nullptr && table != nullptr && table->rootColors() != nullptr)
        palette = table->rootColors()->palette();
    if (palette == nullptr)
        return;
    CColorSwatch* swatch = mColorSwatch.resolve();
    const CString name = swatch != nullptr ? swatch->colorName(mColorIndex) : CString();
    const CColor* color = palette->getColor(name, 0.0);
    // The ramp is rebuilt only when the swatch color's change count differs from the stamp kept
    // from the last build.
    if (color == nullptr || color->changeCount() == mPointerColorStamp)
        return;
    double base[3] = {1.0, 1.0, 1.0};
    // The color's tone 255 gives the base, scaled to 0..1; without that tone the base stays white.
    if (const std::uint8_t* top = color->tone(255))
        for (int c = 0; c < 3; ++c)
            base[c] = top[c] / 255.0;
    buildKnobToneRamp(mPointerColor, base);
    mPointerColorStamp = color->changeCount();
    table->setRawColor(2, &mPointerColor);
}

// Called before paint. It rebuilds the whole request list from mValue each time, so paint has no
// state of its own.
bool CKnob::prepareDraw() {
    if (mIsUseKnobPointerColor)
        updatePointerColor();
    mDrawRequests.clear();
    if (CViewColorTable* table = colorTable())
        table->refresh();
    const double v = clampUnitNanToZero(mValue);
    const std::int32_t x = mImagePos[0], y = mImagePos[1];
    const CImageSet* set = imageSet();
    if (mLayout == KnobLayoutLayered) {
        const CFrameRange& pointer = mFrameRanges[kPointer];
        const CFrameRange& teeth = mFrameRanges[kTeeth];
        requestFirstOf(mFrameRanges[kStatic], 0, x, y, 1.0);
        // Layered order: static, teeth, pointer, static color, light.
        const std::int32_t cycle = teeth.last - teeth.first + 1;
        // A degenerate teeth range has no cycle and draws nothing.
        if (cycle > 0 && pointer.last >= pointer.first) {
            // Example: pointer frames 0 to 63 at v 0.5 give step 32; with 8 teeth frames, 32 % 8 =
            // 0 picks the first tooth.
            const std::int32_t step = roundHalfAwayToInt((pointer.last - pointer.first) * v) % cycle;
            requestLayer(teeth.first + step, 0, x, y, 1.0);
        }
        requestAt(pointer, v, 0, x, y, 1.0);
        requestFirstOf(mFrameRanges[kStaticColor], 0, x, y, 1.0);
        requestAt(mFrameRanges[kLight], v, 0, x, y, 1.0);
    } else if (mLayout == KnobLayoutComposite) {
        const std::int32_t o = currentRangeOffset();
        requestFirstOf(mFrameRanges[kHairlines], o, x, y, 1.0);
        if (mZeroMarkPos[0] != 0 || mZeroMarkPos[1] != 0)
            requestFirstOf(mFrameRanges[kHairlineZero], o, mZeroMarkPos[0], mZeroMarkPos[1], 1.0);
        requestLayer(o, 0, x, y, 1.0);
        if (mGlowLevel != 0.0) {
            CViewColorTable* table = colorTable();
            const CColor* glow = table != nullptr && table->colorNames().count() > 4 ? table->getColor(4) : nullptr;
            // The hover overlay's opacity is the glow level times the opacity of color slot 4, or
            // the level alone when that slot is missing.
            requestFirstOf(mFrameRanges[kColorHover], o, x, y, mGlowLevel * (glow != nullptr ? glow->opacity() : 1.0));
        }
        // d is the value in whole steps of 1/270. Example: mValue 0.5 gives d 135, then (135 + 45)
        // mod 10 = 0 and t = 0 for the base frame; d 137 gives t = 2/9.
        const std::int32_t d = roundHalfAwayToInt(mValue * 270.0);
        const double t = clampUnitNanToZero(double(std::fmod(double(d + 45), 10.0)) / 9.0);
        requestAt(mFrameRanges[kBase], t, o, x, y, 1.0);
        // The LED and indicator take the rounded position d / 270, clamped to 0..1.
        const double q = clampUnitNanToZero(d / 270.0);
        requestAt(mFrameRanges[kLed], q, o, x, y, 1.0);
        requestFirstOf(mFrameRanges[kColor], o, x, y, 1.0);
        requestAt(mFrameRanges[kIndicator], q, o, x, y, 1.0);
    } else if (mLayout == KnobLayoutStrip) {
        const std::int32_t o = currentRangeOffset();
        // Image 200 is drawn only when the set holds more than 200 images.
        if (set != nullptr && set->imageCount() > 200)
            requestLayer(200, 0, x, y, 1.0);
        const CFrameRange& range = mFrameRanges[0];
        if (range.last >= range.first) {
            // Frame i draws its layers 0 and 1, then layer 2 of the range-offset frame comes on
            // top.
            const std::int32_t i = roundHalfAwayToInt(range.first + (range.last - range.first) * v) + o;
            requestLayer(i, 0, x, y, 1.0);
            requestLayer(i, 1, x, y, 1.0);
        }
        requestLayer(o, 2, x, y, 1.0);
    }
    return true;
}

void CKnob::paint(CSector& sector) {
    if (sector.target == nullptr)
        return;
    const CPixelRect& window = sector.windowRect;
    for (int i = 0; i < mDrawRequests.count(); ++i) {
        const CKnobDrawRequest& request = mDrawRequests[i];
        // Request positions are in window coordinates; subtracting the sector's origin makes them
        // sector-relative.
        sector.target->drawImage(*request.draw, request.x - window.x, request.y - window.y, sector.clipRect);
    }
}

// --- pointer ---

CError* CKnob::onMouseEnter() {
    // While enabled, hover itself is decided in onMouseMove; entering only resolves the linked
    // knobs. A disabled knob that was still marked hovered drops the glow and the labels.
    if (isEnabled()) {
        resolveLinkedKnobs();
        return nullptr;
    }
    if (mIsHovered) {
        mIsHovered = false;
        updateHoverGlow();
        return traceError(updateKnobLabels(), getFullName());
    }
    return nullptr;
}

CError* CKnob::onMouseExit() {
    if (mIsHovered) {
        mIsHovered = false;
        updateHoverGlow();
    }
    if (CError* error = updateKnobLabels())
        return traceError(error, getFullName());
    if (isEnabled())
        resolveLinkedKnobs();
    return nullptr;
}

CError* CKnob::onMouseMove(CAttrMap& args) {
    if (!isEnabled())
        return nullptr;
    const double x = argReal(args, "x"), y = argReal(args, "y");
    const bool fromLevelMeter = argBool(args, "is-from-level-meter");
    const double dx = x - mCenterXPx, dy = y - mCenterYPx;
    // The knob counts as hovered during a drag, for level-meter input, or strictly inside the
    // outer radius.
    const bool hovered = mDragMode != KnobDragNone || fromLevelMeter || mOuterRadiusPx * mOuterRadiusPx > dx * dx + dy * dy;
    if (hovered != mIsHovered) {
        mIsHovered = hovered;
        invalidate();
        updateHoverGlow();
        if (CError* error = updateKnobLabels())
            return traceError(error, getFullName());
    }
    if (mDragMode == KnobDragNone)
        return nullptr;
    const std::int32_t button = argInt(args, "button");
    // Buttons come as character codes, 'L' and 'R'. The right button always links, and so does
    // Ctrl.
    const bool rightButton = button == 'R';
    const bool linkKey = rightButton || argBool(args, "is-ctrl");
    const bool multi = controllerIsMultiChange();
    // Linked knobs move the opposite way only on right-button drags where "is-link-inversed"
    // differs from Ctrl at press. Example: with inversion set and no Ctrl they are inverted; Ctrl
    // turns that back.
    const bool invertLinked = rightButton && mIsLinkInversed != mIsCtrlAtPress;
    bool levelMeterMode = false;
    if (fromLevelMeter)
        levelMeterMode = argBool(args, "is-level-meter-vertical") ? argBool(args, "is-level-meter-inverse")
                                                                   : !argBool(args, "is-level-meter-inverse");
    // When the level-meter mode changes, the linked drags end and restart, taking a new snapshot,
    // so the new mode starts from zero difference. The call after this one then ends them again if
    // no link key is held.
    if (levelMeterMode != mLevelMeterMode) {
        if (mIsLinkedDragActive) {
            for (int i = 0; i < mLinkedKnobs.count(); ++i)
                if (CKnob* linked = linkedKnob(i))
                    linked->endDrag();
            mIsLinkedDragActive = false;
        }
        setLinkedDrag(true, false, multi, x, y);
        mLevelMeterMode = levelMeterMode;
    }
    setLinkedDrag(linkKey, false, multi, x, y);
    if (mMultiChangeDisplay.resolve() != nullptr) {
        const bool shown = multiChangeDisplayShown();
        for (int i = 0; i < mLinkedKnobs.count(); ++i)
            if (CKnob* linked = linkedKnob(i))
                if (CError* error = linked->showMultiChangeDisplay(shown && mIsLinkedDragActive))
                    return traceError(error, getFullName());
    }
    if (mDragMode == KnobDragLinear) {
        // A fine move comes with Shift, or with the other button held as well as the pressed one.
        const bool fine = argBool(args, "is-shift") || (button == 'L' && argBool(args, "is-button-r")) ||
                          (rightButton && argBool(args, "is-button-l"));
        // The value is limited to the range only while no linked knobs follow.
        controllerMove(fine, mLevelMeterMode, !mIsLinkedDragActive);
    } else if (mDragMode == KnobDragRadial) {
        controllerSetDragged(pointToRadialValue(x, y));
    }
    // In multi-change mode, every snapshot channel of this knob gets the delta. Each linked knob's
    // parameter joins this controller's undo step before the (possibly negated) delta is applied
    // to it.
    double delta = getDragDelta();
    if (multi)
        applyDragDelta(delta);
    if (mIsLinkedDragActive && mLinkedKnobs.count() > 0) {
        if (invertLinked)
            delta = -delta;
        for (int i = 0; i < mLinkedKnobs.count(); ++i)
            if (CKnob* linked = linkedKnob(i)) {
                controllerAddUndoParam(linked->mUIParam);
                linked->applyDragDelta(delta);
            }
    }
    if (CError* error = refreshMultiChangeDisplay())
        return traceError(error, getFullName());
    for (int i = 0; i < mLinkedKnobs.count(); ++i)
        if (CKnob* linked = linkedKnob(i))
            if (CError* error = linked->refreshMultiChangeDisplay())
                return traceError(error, getFullName());
    return nullptr;
}

CError* CKnob::onMousePress(CAttrMap& args) { return traceError(pressAt(args, false), getFullName()); }

CError* CKnob::onMousePressR(CAttrMap& args) { return traceError(pressAt(args, true), getFullName()); }

CError* CKnob::pressAt(CAttrMap& args, bool rightButton) {
    if (!isEnabled())
        return nullptr;
    // A press while a drag still runs (its release was lost) ends that drag first, so that no
    // second drag starts on top of it.
    if (mDragMode != KnobDragNone)
        if (CError* error = finishDrag())
            return error;
    const double x = argReal(args, "x"), y = argReal(args, "y");
    const bool isDoubleClick = argBool(args, "is-double-click");
    const bool fromLevelMeter = argBool(args, "is-from-level-meter");
    const bool vertical = argBool(args, "is-level-meter-vertical");
    mIsCtrlAtPress = argBool(args, "is-ctrl");
    // Alt asks for all channels, but not when the parameter's bridge is active and has a single
    // group.
    bool allChannels = argBool(args, "is-alt");
    if (allChannels && mUIParam != nullptr && mUIParam->bridge() != nullptr && mUIParam->updateActive() &&
        mUIParam->bridge()->isSingleGroup())
        allChannels = false;
    const double dx = x - mCenterXPx, dy = y - mCenterYPx;
    const double d2 = dx * dx + dy * dy;
    // A press within the inner radius, or from a level meter, forces a linear drag. A press on the
    // ring between the radii drags radially when the global radial mode is on. A press outside
    // both starts no drag but still updates the multi-change display.
    const bool onDisc = fromLevelMeter || mInnerRadiusPx * mInnerRadiusPx > d2;
    const bool onRing = !onDisc && mOuterRadiusPx * mOuterRadiusPx > d2;
    if (onDisc || onRing) {
        startDrag(*this, onDisc, isDoubleClick, allChannels, nullptr, onDisc && fromLevelMeter, x, y, vertical);
        setLinkedDrag(rightButton || mIsCtrlAtPress, isDoubleClick, allChannels, x, y);
    }
    // Errors here are returned without a trace; the press handlers add it.
    if (CError* error = showMultiChangeDisplay(allChannels))
        return error;
    return refreshMultiChangeDisplay();
}

// Used both for this knob and for linked knobs, which pass this knob as master. A master skips the
// enabled check, and with a master the controller's press also gets the master's controller.
void CKnob::startDrag(CKnob& knob, bool forceLinear, bool isDoubleClick, bool allChannels, CKnob* master,
                      bool fromLevelMeter, double x, double y, bool vertical) {
    if (master == nullptr && !knob.isEnabled())
        return;
    if (knob.mElement < 0)
        return;
    // A double click resets the element and leaves no drag mode set, so later moves only update
    // hover.
    if (isDoubleClick) {
        knob.controllerReset();
        return;
    }
    // The snapshot is taken before the controller's press, so getDragDelta measures everything the
    // drag changes.
    knob.collectChannelValues(knob.mChannelSnapshot, !allChannels);
    CGlobalSettings* settings = knob.mGlobalSettings.resolve();
    const bool radialMode = settings != nullptr && settings->radialKnobMode;
    if (forceLinear || !radialMode) {
        knob.mDragMode = KnobDragLinear;
        const CAreaRect& total = knob.area() != nullptr ? knob.area()->totalRect() : CAreaRect();
        // The area's origin is kept so that endDrag can shift the controller's drag origin by
        // however far the knob moved during the drag.
        knob.mDragStartOrigin[0] = total.x;
        knob.mDragStartOrigin[1] = total.y;
        knob.controllerPress(KnobDragLinear, master, fromLevelMeter, vertical);
    } else {
        knob.mDragMode = KnobDragRadial;
        knob.controllerPress(KnobDragRadial, nullptr, fromLevelMeter, vertical);
        // A radial drag jumps to the pressed point at once instead of waiting for the first move.
        knob.controllerSetDragged(knob.pointToRadialValue(x, y));
    }
    // This also clears a linked knob's own link state, so ending a drag reaches only one level
    // down.
    knob.mIsLinkedDragActive = false;
    knob.mLevelMeterMode = false;
    knob.resolveLinkedKnobs();
}

void CKnob::setLinkedDrag(bool start, bool isDoubleClick, bool allChannels, double x, double y) {
    if (!start) {
        if (mIsLinkedDragActive) {
            for (int i = 0; i < mLinkedKnobs.count(); ++i)
                if (CKnob* linked = linkedKnob(i))
                    linked->endDrag();
            mIsLinkedDragActive = false;
        }
        return;
    }
    // Starting is idempotent: while linked knobs already follow, their snapshots are not taken
    // again.
    if (mIsLinkedDragActive)
        return;
    mIsLinkedDragActive = true;
    // The linked knobs move by the difference made from this moment on.
    collectChannelValues(mChannelSnapshot, !allChannels);
    for (int i = 0; i < mLinkedKnobs.count(); ++i)
        if (CKnob* linked = linkedKnob(i))
            startDrag(*linked, mDragMode == KnobDragLinear, isDoubleClick, allChannels, this, false, x, y, false);
}

void CKnob::endDrag() {
    const bool wasDragging = mDragMode != KnobDragNone;
    mDragMode = KnobDragNone;
    // Example: a knob that moved down 10 px during the drag shifts the drag origin by 10 px in y.
    if (wasDragging && area() != nullptr)
        controllerShiftCursorReturn(area()->totalRect().x - mDragStartOrigin[0], area()->totalRect().y - mDragStartOrigin[1]);
    // The release and the value refresh run even without a running drag, so a stale controller
    // state is cleared too.
    controllerRelease();
    if (CError* error = onUIParamChanged(mUIParam, 0, 0)) {
        logError(error);
        delete error;
    }
    if (mIsLinkedDragActive) {
        for (int i = 0; i < mLinkedKnobs.count(); ++i)
            if (CKnob* linked = linkedKnob(i))
                linked->endDrag();
        mIsLinkedDragActive = false;
        mLevelMeterMode = false;
    }
}

CError* CKnob::finishDrag() {
    endDrag();
    if (CError* error = showMultiChangeDisplay(false))
        return traceError(error, getFullName());
    for (int i = 0; i < mLinkedKnobs.count(); ++i)
        if (CKnob* linked = linkedKnob(i))
            if (CError* error = linked->showMultiChangeDisplay(false))
                return traceError(error, getFullName());
    return nullptr;
}

CError* CKnob::onMouseRelease(CAttrMap&) {
    // A release ends a running drag whatever the enabled state: a drag left open would keep the
    // pointer hidden, the undo step open and the multi-change mode on.
    if (!isEnabled() && mDragMode == KnobDragNone)
        return nullptr;
    return traceError(finishDrag(), getFullName());
}

CError* CKnob::onMouseReleaseR(CAttrMap& args) { return traceError(onMouseRelease(args), getFullName()); }

// A release over another view arrives as a cancel: it ends a running drag as a release does (its
// undo step is submitted), then the view's own commands run.
CError* CKnob::onMouseCancel() {
    if (mDragMode != KnobDragNone)
        if (CError* error = finishDrag())
            return traceError(error, getFullName());
    return traceError(CView::onMouseCancel(), getFullName());
}

CError* CKnob::onMouseCancelR() {
    if (mDragMode != KnobDragNone)
        if (CError* error = finishDrag())
            return traceError(error, getFullName());
    return traceError(CView::onMouseCancelR(), getFullName());
}

CError* CKnob::onMouseWheel(CAttrMap& args) {
    if (!isEnabled() || mElement < 0)
        return nullptr;
    const bool fine = argBool(args, "is-shift");
    const double delta = argReal(args, "delta");
    // Shift gives fine steps. Ctrl also steps every linked knob, after the link list has been
    // resolved.
    controllerWheel(mElement, fine, delta);
    resolveLinkedKnobs();
    // Each linked knob steps its own element: linked knobs show other elements (bands) of the
    // parameter, and stepping this knob's element through them would move this knob again instead.
    if (argBool(args, "is-ctrl"))
        for (int i = 0; i < mLinkedKnobs.count(); ++i)
            if (CKnob* linked = linkedKnob(i); linked != nullptr && linked->mElement >= 0)
                linked->controllerWheel(linked->mElement, fine, delta);
    return nullptr;
}

// --- linked knobs ---

void CKnob::resolveLinkedKnobs() {
    // Resolution happens once: when targets exist, nothing is read again. When every name resolves
    // to this knob itself, the list stays empty and is built again at each call.
    if (mLinkedKnobs.count() > 0)
        return;
    const CString& text = getTextAttr("linked-knob");
    if (text.isEmpty())
        return;
    const CString& ownName = getFullName();
    CObject* from = parent() != nullptr ? parent() : this;
    int start = 0;
    const int length = text.length();
    for (int i = 0; i <= length; ++i) {
        // Pieces are split at single spaces, and empty pieces from doubled spaces are skipped.
        // Example: "a b" gives "a.knob-base" and "b.knob-base", resolved relative to the parent.
        if (i < length && text.charAt(i) != ' ')
            continue;
        if (i > start) {
            const CString piece = CString(text, start, i - start) + ".knob-base";
            const CString fullName = from->resolvePath(piece);
            if (!(fullName == ownName)) {
                auto* target = new CTarget<CKnob>();
                target->init(this, fullName, CString(), nullptr, CString());
                target->isRequired = true;
                mLinkedKnobs.add(target);
            }
        }
        start = i + 1;
    }
}

// The target may resolve to null; every caller checks it.
CKnob* CKnob::linkedKnob(int i) { return mLinkedKnobs[i]->resolve(); }

// --- channel values ---

void CKnob::collectChannelValues(CKnobChannelValues& out, bool onlyCurrent) {
    // Values are display values, so deltas are measured in the parameter's display units. With no
    // active parameter or no group selector, the result stays empty.
    out.clear();
    if (mUIParam == nullptr || mElement < 0 || !mUIParam->isActive())
        return;
    auto* selector = dynamic_cast<CParamGroupSelector*>(mUIParam->groupSelector());
    if (selector == nullptr)
        return;
    const auto displayOf = [this](std::int32_t group) {
        CUIParamValue v;
        mUIParam->getNormalizedValue(v, mElement, group);
        return mUIParam->toDisplay(0, v[0]);
    };
    if (!onlyCurrent) {
        CParamBridge* bridge = nullptr;
        // A failed lookup of "show-all-channels-bridge" is logged and handled like a missing
        // bridge.
        if (CError* error = findObjectByAttr(bridge, CString("show-all-channels-bridge"), false)) {
            logError(error);
            delete error;
            bridge = nullptr;
        }
        CUIParamValue plain;
        if (bridge != nullptr)
            bridge->getPlainValues(0, 0, plain);
        // A bridge value of 0.5 or more lists every active group, each once in groups; otherwise
        // there is only the current group, read with group -1.
        if (bridge != nullptr && plain[0] >= 0.5) {
            CArray<std::int32_t> groups;
            selector->getActiveGroups(groups);
            for (int i = 0; i < groups.count(); ++i) {
                const std::int32_t g = groups[i];
                if (out.groups.indexOf(g) < 0)
                    out.groups.add(g);
                out.entryGroups.add(g);
                out.entryValues.add(displayOf(g));
            }
            return;
        }
    }
    out.entryGroups.add(selector->getCurrentGroup());
    out.entryValues.add(displayOf(-1));
}

void CKnob::applyChannelValues(const CKnobChannelValues& values, bool asOneEdit) {
    if (mUIParam == nullptr || mElement < 0 || !mUIParam->isActive())
        return;
    // As one edit, the writes are wrapped in a single begin and end, with the group list passed
    // only when it is non-empty.
    if (asOneEdit)
        mUIParam->beginEdit(false, -1, values.groups.count() > 0 ? &values.groups : nullptr, false);
    for (int i = 0; i < values.entryGroups.count(); ++i) {
        CUIParamValue v;
        v[0] = mUIParam->fromDisplay(0, values.entryValues[i]);
        mUIParam->setNormalizedValue(mElement, values.entryGroups[i], v);
    }
    if (asOneEdit)
        mUIParam->endEdit(false);
}

// Returns the current group's display value now minus its value in the snapshot, or 0 when the
// group is in neither list. Example: snapshot 2.0, now 5.0 gives 3.0.
double CKnob::getDragDelta() {
    if (mUIParam == nullptr || !mUIParam->isActive())
        return 0.0;
    auto* selector = dynamic_cast<CParamGroupSelector*>(mUIParam->groupSelector());
    if (selector == nullptr)
        return 0.0;
    CKnobChannelValues fresh;
    collectChannelValues(fresh, false);
    const std::int32_t g = selector->getCurrentGroup();
    const auto find = [g](const CKnobChannelValues& values) {
        for (int i = 0; i < values.entryGroups.count(); ++i)
            if (values.entryGroups[i] == g)
                return i;
        return -1;
    };
    const int a = find(mChannelSnapshot), b = find(fresh);
    if (a < 0 || b < 0)
        return 0.0;
    return fresh.entryValues[b] - mChannelSnapshot.entryValues[a];
}

void CKnob::applyDragDelta(double delta) {
    CKnobChannelValues moved;
    for (int i = 0; i < mChannelSnapshot.entryGroups.count(); ++i) {
        moved.entryGroups.add(mChannelSnapshot.entryGroups[i]);
        // The delta goes onto the snapshot values, not the current ones, so repeated calls during
        // one drag do not add up.
        moved.entryValues.add(mChannelSnapshot.entryValues[i] + delta);
    }
    applyChannelValues(moved, false);
}

CError* CKnob::onAdjustValue(CAttrMap& args) {
    if (!isEnabled() || mUIParam == nullptr || !mUIParam->isActive())
        return nullptr;
    CAttrValue* text = args.findValue("delta");
    bool valid = false;
    const double delta = text != nullptr ? parseDouble(text->asText(), &valid) : 0.0;
    // The test rejects only an unparsable text, zero, NaN and infinity.
    if (!valid || !(std::fabs(delta) > std::fabs(delta) * kRelativeEpsilon))
        return nullptr;
    CKnobChannelValues values;
    collectChannelValues(values, false);
    // The delta is subtracted from every collected channel. Example: "1.5" turns 4.0 into 2.5.
    for (int i = 0; i < values.entryValues.count(); ++i)
        values.entryValues[i] -= delta;
    applyChannelValues(values, true);
    return nullptr;
}

} // namespace tal

namespace tal {

// --- the drag controller and the multi-change display ---

bool CKnob::controllerIsMultiChange() { return mController != nullptr && mController->isMultiChange(); }

void CKnob::controllerPress(KnobDragMode mode, CKnob* master, bool fromLevelMeter, bool vertical) {
    if (mController == nullptr)
        return;
    // A radial drag maps to DragAbsolute and a linear one to DragShift, always for one element
    // starting at this knob's element.
    mController->handleMousePress(mode == KnobDragRadial ? CUIParamController::DragAbsolute : CUIParamController::DragShift,
                                  mElement, 1, master != nullptr ? master->mController : nullptr, fromLevelMeter, vertical);
}

void CKnob::controllerMove(bool fine, bool invert, bool limitToRange) {
    if (mController != nullptr)
        mController->handleMouseMove(fine, invert, limitToRange);
}

void CKnob::controllerSetDragged(double value) {
    if (mController != nullptr)
        mController->setDraggedValue(value);
}

void CKnob::controllerRelease() {
    if (mController != nullptr)
        mController->handleMouseRelease();
}

void CKnob::controllerWheel(std::int32_t element, bool fine, double delta) {
    if (mController != nullptr)
        mController->handleMouseWheel(element, 1, fine, delta);
}

void CKnob::controllerReset() {
    if (mController != nullptr)
        mController->resetElements(mElement, 1);
}

void CKnob::controllerAddUndoParam(CUIParam* param) {
    if (mController != nullptr && param != nullptr)
        mController->addUndoParam(param);
}

void CKnob::controllerShiftCursorReturn(double dx, double dy) {
    if (mController != nullptr)
        mController->drag.shiftOrigin(dx, dy);
}

bool CKnob::multiChangeDisplayShown() {
    CMultiChangeDisplay* display = mMultiChangeDisplay.resolve();
    return display != nullptr && display->isShown();
}

CError* CKnob::showMultiChangeDisplay(bool show) {
    CMultiChangeDisplay* display = mMultiChangeDisplay.resolve();
    if (display == nullptr)
        return nullptr;
    if (show) {
        CGlobalSettings* settings = mGlobalSettings.resolve();
        // The display sits at offset -62 when the global label setting is on, -50 otherwise; the
        // offset is set only when showing.
        const std::int32_t offset = settings != nullptr && settings->showKnobLabels ? -62 : -50;
        if (CError* error = display->setIntAttr(CString("offset-y"), offset, true))
            return traceError(error, getFullName());
    }
    return traceError(display->setShown(show), getFullName());
}

CError* CKnob::refreshMultiChangeDisplay() {
    CMultiChangeDisplay* display = mMultiChangeDisplay.resolve();
    return display != nullptr ? traceError(display->refreshItems(), getFullName()) : nullptr;
}

} // namespace tal
