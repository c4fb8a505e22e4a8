/*
 * Edits one palette colour. The selected entry of a colour list names the colour, resolved as
 * "ui.palette.<name>", and loadEditedColor copies its tone, brightness, contrast, opacity and
 * enabled state into bound child controls. A saturation/value field and a hue strip, dragged with
 * the mouse, compose a six-digit hexadecimal tone in a readout. Control events and drags only
 * raise pending flags; each "update-timer" tick writes the pending values back to the colour. Text
 * typed into the readout is stored at once. initChilds binds the controls by attribute name and
 * wires their events, so it must run before any of those events arrive.
 */
#include "UI/Controls/CColorPicker.h"

#include "Core/CError.h"
#include "Core/CStringList.h"
#include "Core/Log.h"
#include "Core/CObjectScheme.h"
#include "Other/CColor.h"
#include "UI/CDynamicColor.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CTextView.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/HexColor.h"
#include "UI/SchemeThunks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace tal {

namespace {

// Units are multiplied by the window scale to get pixels; at scale 2 the field is 512 pixels wide.
constexpr double kFieldUnits = 256.0;   // the field's side and the strip's height in units
constexpr double kCursorHalf = 15.0;    // half the field cursor's 30 units

// Binds the target to the object named by owner's attribute attr and marks it required.
template <class T>
void bindRequired(CTarget<T>& target, CObject* owner, const char* attr) {
    target.init(owner, CString(), CString(), nullptr, CString(attr));
    target.isRequired = true;
}

} // namespace

CObject* CColorPicker::create() { return new CColorPicker(); }

void CColorPicker::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    addPlainEventOf<CColorPicker, &CColorPicker::onBrightnessUpdate>(scheme, "brightness-update");
    addPlainEventOf<CColorPicker, &CColorPicker::onColorIndexUpdate>(scheme, "color-index-update");
    addPlainEventOf<CColorPicker, &CColorPicker::onColorReadoutChanged>(scheme, "color-readout-changed");
    addPlainEventOf<CColorPicker, &CColorPicker::onContrastUpdate>(scheme, "contrast-update");
    addPlainEventOf<CColorPicker, &CColorPicker::onEnabledUpdate>(scheme, "enabled-update");
    addPlainEventOf<CColorPicker, &CColorPicker::onOpacityUpdate>(scheme, "opacity-update");
    addPlainEventOf<CColorPicker, &CColorPicker::onPaletteUpdatedFromParam>(scheme, "palette-updated-from-param");
    addPlainEventOf<CColorPicker, &CColorPicker::onUpdateTimer>(scheme, "update-timer");
}

CColorPicker::~CColorPicker() = default;

CError* CColorPicker::init() {
    if (CError* error = CView::init())
        return traceError(error, getFullName());
    mIsWritingTone = mIsDraggingField = mIsDraggingHue = false;
    // Loading the selected colour clears contrast, opacity and tone again: the first tick writes
    // only the brightness or the enabled state.
    mIsBrightnessPending = mIsContrastPending = mIsEnabledPending = mIsOpacityPending = mIsTonePending = true;
    return nullptr;
}

CError* CColorPicker::initChilds() {
    if (CError* error = CView::initChilds())
        return traceError(error, getFullName());
    bindRequired(mColorFill, this, "color-fill");
    bindRequired(mColorList, this, "color-list");
    bindRequired(mColorListObject, this, "color-list-object");
    bindRequired(mColorReadout, this, "color-readout");
    bindRequired(mGradPicture, this, "grad");
    bindRequired(mGradSelector, this, "grad-selector");
    bindRequired(mSpecPicture, this, "spec");
    bindRequired(mSpecSelector, this, "spec-selector");
    bindRequired(mUpdateTimer, this, "update-timer");
    bindRequired(mBrightnessParam, this, "brightness-param");
    bindRequired(mContrastParam, this, "contrast-param");
    bindRequired(mEnabledCheckbox, this, "enabled-checkbox");
    bindRequired(mOpacityParam, this, "opacity-param");
    bindRequired(mEditGroupBrightness, this, "edit-group-brightness");
    bindRequired(mEditGroupContrast, this, "edit-group-contrast");
    bindRequired(mEditGroupEnabled, this, "edit-group-enabled");
    bindRequired(mEditGroupOpacity, this, "edit-group-opacity");
    bindRequired(mEditGroupTone, this, "edit-group-tone");
    // Starting cursors: top left of the field gives saturation 0 and value 1; the strip's top
    // gives hue 1.
    setFieldCursor(0.0, 0.0);
    setHueFromPosition(0.0);
    // Each child event is routed to the plain event of the same job that initScheme registered.
    mColorListObject.listenEvent(CString("selected-paragraph-changed"), CString("color-index-update"));
    mBrightnessParam.listenEvent(CString("value-changed"), CString("brightness-update"));
    mContrastParam.listenEvent(CString("value-changed"), CString("contrast-update"));
    mOpacityParam.listenEvent(CString("value-changed"), CString("opacity-update"));
    mColorReadout.listenEvent(CString("text-changed"), CString("color-readout-changed"));
    mEnabledCheckbox.listenEvent(CString("state-changed"), CString("enabled-update"));
    mUpdateTimer.listenEvent(CString("tick"), CString("update-timer"));
    // Loads the selected colour once before palette changes are listened to.
    if (CError* error = onColorIndexUpdate())
        return traceError(error, getFullName());
    // A palette change reloads the edited colour, as a new selection does.
    listenObject(CString("ui.palette"), CString("palette-updated-from-param"), CString("palette-updated-from-param"));
    return nullptr;
}

CDynamicColor* CColorPicker::editedColor() { return mEditedColor.resolve(); }

double CColorPicker::windowScale() const { return area() != nullptr ? area()->windowScale() : 1.0; }

// False when no colour resolves.
bool CColorPicker::toneEditable() {
    CDynamicColor* color = mEditedColor.resolve();
    return color != nullptr && color->isToneEditable();
}

// --- cursors ---

void CColorPicker::setFieldCursor(double x, double y) {
    const double s = windowScale();
    // Pixels become a 0..1 fraction, clamped so a drag past an edge stays on it. At scale 2, x =
    // 128 gives saturation 128 / 512 = 0.25 and a cursor left of (64 - 15) * 2 = 98, centring the
    // 30-unit cursor on the point.
    mFieldSaturation = std::clamp(x / (kFieldUnits * s), 0.0, 1.0);
    mFieldValue = std::clamp(1.0 - y / (kFieldUnits * s), 0.0, 1.0);
    if (CView* cursor = mGradSelector.resolve(); cursor != nullptr && cursor->area() != nullptr) {
        cursor->area()->setOuterBorderLeft((mFieldSaturation * kFieldUnits - kCursorHalf) * s);
        cursor->area()->setOuterBorderTop(((1.0 - mFieldValue) * kFieldUnits - kCursorHalf) * s);
    }
}

void CColorPicker::setHueFromPosition(double y) {
    const double s = windowScale();
    // The strip runs from hue 1 at its top to hue 0 at its bottom.
    const double hue = std::clamp(1.0 - y / (kFieldUnits * s), 0.0, 1.0);
    CColor::hueToRGB(mHueColor, hue);
    if (CColorFill* fill = mColorFill.resolve()) {
        // The fill shows a ramp built from the hue's bytes, rounded from 0..1 to 0..255.
        fill->fillColor().buildToneRamp(int(std::lround(mHueColor[0] * 255.0)), int(std::lround(mHueColor[1] * 255.0)),
                                        int(std::lround(mHueColor[2] * 255.0)), 0.5, 1.0, 0.0);
        fill->invalidate();
    }
    if (CView* cursor = mSpecSelector.resolve(); cursor != nullptr && cursor->area() != nullptr)
        cursor->area()->setOuterBorderTop(-kFieldUnits * hue * s);
}

void CColorPicker::syncCursorsFromTone() {
    CView* readout = mColorReadout.resolve();
    if (mIsWritingTone || readout == nullptr)
        return;
    // A negative result means the readout text is no colour; the cursors then stay where they are.
    const std::int32_t tone = parseHexColor(readout->getTextAttr("title"));
    if (tone < 0)
        return;
    // Splits 0xRRGGBB into three components from 0 to 1.
    const double rgb[3] = {((tone >> 16) & 0xff) / 255.0, ((tone >> 8) & 0xff) / 255.0, (tone & 0xff) / 255.0};
    double hsv[3] = {};
    rgbToHSV(rgb, hsv);
    const double s = windowScale();
    // Inverts the mappings of setHueFromPosition and setFieldCursor, so each cursor lands where
    // that hue, saturation and value came from.
    setHueFromPosition((1.0 - hsv[0]) * kFieldUnits * s);
    setFieldCursor(hsv[1] * kFieldUnits * s, (1.0 - hsv[2]) * kFieldUnits * s);
}

CError* CColorPicker::composeToneText() {
    // Without an editable tone the pending flag stays set, so each tick tries again.
    if (!toneEditable())
        return nullptr;   // stays pending
    int bytes[3] = {};
    for (int i = 0; i < 3; ++i) {
        // Mixes the hue toward white by 1 - saturation, then scales by value: hue (1, 0, 0),
        // saturation 0.5 and value 1 give (1, 0.5, 0.5), written as ff8080.
        const double x = std::clamp(mHueColor[i] + (1.0 - mHueColor[i]) * (1.0 - mFieldSaturation), 0.0, 1.0);
        bytes[i] = int(std::lround(x * mFieldValue * 255.0));
    }
    char text[8];
    // Each byte lies in 0..255, so the text is exactly six digits, which with the terminator fits
    // the 8 bytes.
    std::snprintf(text, sizeof text, "%02x%02x%02x", bytes[0], bytes[1], bytes[2]);
    // Cleared before the readout is written, since the readout's "text-changed" runs
    // onColorReadoutChanged.
    mIsTonePending = false;
    if (CView* readout = mColorReadout.resolve())
        if (CError* error = readout->setAttr(CString("title"), CString(text), true))
            return traceError(error, getFullName());
    return nullptr;
}

// --- mouse ---

bool CColorPicker::pointerIn(CView* picture, double point[2], bool& inside) const {
    // Returns false only without a picture; inside reports whether the pointer is over it.
    inside = false;
    if (picture == nullptr)
        return false;
    inside = picture->getMousePosition(point, false, true);
    return true;
}

CError* CColorPicker::onMousePress(CAttrMap& args) {
    double point[2] = {};
    bool inside = false;
    // A press in either picture is taken even when the tone is not editable, so the base view does
    // not receive it.
    if (pointerIn(mGradPicture.resolve(), point, inside) && inside) {
        if (toneEditable()) {
            mIsDraggingField = true;
            setFieldCursor(point[0], point[1]);
            mIsTonePending = true;
        }
        return nullptr;
    }
    if (pointerIn(mSpecPicture.resolve(), point, inside) && inside) {
        if (toneEditable()) {
            mIsDraggingHue = true;
            setHueFromPosition(point[1]);
            mIsTonePending = true;
        }
        return nullptr;
    }
    return traceError(CView::onMousePress(args), getFullName());
}

CError* CColorPicker::onMouseMove(CAttrMap& args) {
    double point[2] = {};
    bool inside = false;
    // A field drag follows the pointer outside the picture too; setFieldCursor clamps it to the
    // edge.
    if (mIsDraggingField) {
        if (pointerIn(mGradPicture.resolve(), point, inside)) {
            setFieldCursor(point[0], point[1]);
            mIsTonePending = true;
        }
        return nullptr;
    }
    if (!mIsDraggingHue)
        return traceError(CView::onMouseMove(args), getFullName());
    // Unlike the field drag, a hue drag checks on each move that the tone is still editable.
    if (toneEditable() && pointerIn(mSpecPicture.resolve(), point, inside)) {
        setHueFromPosition(point[1]);
        mIsTonePending = true;
    }
    return nullptr;
}

CError* CColorPicker::onMouseRelease(CAttrMap& args) {
    // Any release ends both drags before the base view handles it.
    mIsDraggingField = mIsDraggingHue = false;
    return traceError(CView::onMouseRelease(args), getFullName());
}

// --- events ---

CError* CColorPicker::onBrightnessUpdate() {
    // Parameter events only mark the value; the next timer tick writes it.
    mIsBrightnessPending = true;
    return nullptr;
}

CError* CColorPicker::onContrastUpdate() {
    mIsContrastPending = true;
    return nullptr;
}

CError* CColorPicker::onEnabledUpdate() {
    mIsEnabledPending = true;
    return nullptr;
}

CError* CColorPicker::onOpacityUpdate() {
    mIsOpacityPending = true;
    return nullptr;
}

CError* CColorPicker::onColorIndexUpdate() { return traceError(loadEditedColor(), getFullName()); }

CError* CColorPicker::onPaletteUpdatedFromParam() { return traceError(loadEditedColor(), getFullName()); }

CError* CColorPicker::onColorReadoutChanged() {
    CView* readout = mColorReadout.resolve();
    CDynamicColor* color = mEditedColor.resolve();
    if (readout == nullptr || color == nullptr || !color->isToneEditable())
        return nullptr;
    // Typed text becomes the stored tone only as six hexadecimal digits; anything else puts the
    // colour's tone back into the readout.
    const CString typed = readout->getTextAttr("title");
    // Text must be exactly six characters and parse: "12345" or "gggggg" is replaced by the stored
    // tone.
    if (typed.length() != 6 || parseHexColor(typed) < 0)
        return traceError(readout->setAttr(CString("title"), color->getTextAttr("tone"), true), getFullName());
    if (CError* error = color->setAttr(CString("tone"), typed, true))
        return traceError(error, getFullName());
    // The cursors follow the newly stored tone.
    syncCursorsFromTone();
    return nullptr;
}

CError* CColorPicker::loadEditedColor() {
    CValueList* list = mColorList.resolve();
    CTextView* listView = mColorListObject.resolve();
    if (list == nullptr || listView == nullptr)
        return nullptr;
    // An index outside the list gives an empty item, which fails the two-piece check below and
    // keeps the previous colour.
    const std::int32_t index = listView->textWrapper()->selectedParagraph;
    const CString item = index >= 0 && index < list->itemCount() ? list->itemText(index) : CString();
    CStringList pieces;
    // An entry must split on ';' into exactly two pieces, the second naming the colour:
    // "Red;accent" edits "ui.palette.accent".
    item.split(pieces, ';', false, true);
    if (pieces.count() != 2)
        return nullptr;
    mEditedColor.init(this, CString("ui.palette.") + pieces[1], CString(), nullptr, CString());
    mEditedColor.isRequired = true;
    CDynamicColor* color = mEditedColor.resolve();
    if (color == nullptr)
        return nullptr;
    const bool tone = color->isToneEditable(), enabled = color->isEnabled();
    const double min = color->editableBrightnessMin(), max = color->editableBrightnessMax();
    // Brightness is shown as its place in the editable range: range 0 to 200 with brightness 50
    // gives 0.25. An empty or inverted range shows 0.
    const double brightness = max > min ? std::clamp((color->getDoubleAttr("brightness") - min) / (max - min), 0.0, 1.0) : 0.0;
    auto set = [](CObject* object, const char* attr, const CString& value) -> CError* {
        return object != nullptr ? object->setAttr(CString(attr), value, true) : nullptr;
    };
    auto number = [](double v) {
        char text[32];
        // %.17g keeps every digit of the double.
        std::snprintf(text, sizeof text, "%.17g", v);
        return CString(text);
    };
    CView* checkbox = mEnabledCheckbox.resolve();
    CObject* checkboxRow = checkbox != nullptr ? checkbox->parent() : nullptr;
    const bool enableMode = color->isEnableSwitch();
    // Applied in order; a target that does not resolve is skipped. Contrast is shown as 1 -
    // contrast. The enabled group's opacity follows brightness editability, and an enable-switch
    // colour hides the brightness group and shows the enabled group instead.
    const struct {
        CObject* object;
        const char* attr;
        CString value;
    } steps[] = {
        {mColorReadout.resolve(), "title", color->getTextAttr("tone")},
        {mBrightnessParam.resolve(), "shared-attribute-value", number(brightness)},
        {checkbox, "is-active", CString(enabled ? "1" : "0")},
        {checkboxRow, "checked", CString(enabled ? "1" : "0")},
        {mContrastParam.resolve(), "shared-attribute-value", number(1.0 - color->getDoubleAttr("contrast"))},
        {mOpacityParam.resolve(), "shared-attribute-value", number(color->getDoubleAttr("opacity"))},
        {mGradPicture.resolve(), "opacity", CString(tone ? "1" : "0")},
        {mSpecPicture.resolve(), "opacity", CString(tone ? "1" : "0")},
        {mGradSelector.resolve(), "is-hidden", CString(tone ? "0" : "1")},
        {mSpecSelector.resolve(), "is-hidden", CString(tone ? "0" : "1")},
        {mEditGroupBrightness.resolve(), "opacity", CString(color->isBrightnessEditable() ? "1" : "0")},
        {mEditGroupContrast.resolve(), "opacity", CString(color->isContrastEditable() ? "1" : "0")},
        {mEditGroupEnabled.resolve(), "opacity", CString(color->isBrightnessEditable() ? "1" : "0")},
        {mEditGroupOpacity.resolve(), "opacity", CString(color->isOpacityEditable() ? "1" : "0")},
        {mEditGroupTone.resolve(), "opacity", CString(tone ? "1" : "0")},
        {mEditGroupBrightness.resolve(), "is-hidden", CString(enableMode ? "1" : "0")},
        {mEditGroupEnabled.resolve(), "is-hidden", CString(enableMode ? "0" : "1")},
    };
    for (const auto& step : steps)
        if (CError* error = set(step.object, step.attr, step.value))
            return traceError(error, getFullName());
    syncCursorsFromTone();
    // Contrast, opacity and tone are not written back by the next tick; brightness and enabled
    // keep their flags.
    mIsContrastPending = mIsOpacityPending = mIsTonePending = false;
    return nullptr;
}

// Logs "target null", followed by the view's name when it has one, whenever the colour does not
// resolve.
CDynamicColor* CColorPicker::colorOrLog() {
    CDynamicColor* color = mEditedColor.resolve();
    if (color == nullptr) {
        const CString& name = getFullName();
        const std::string line = name.isEmpty() ? std::string("target null")
                                                : "target null // " + std::string(name.narrowed().chars8());
        writeLog(line.c_str(), true);
    }
    return color;
}

CError* CColorPicker::onUpdateTimer() {
    // The tone goes first: the cursors compose the readout text, which is then written to the
    // colour.
    if (mIsTonePending) {
        if (CError* error = composeToneText())
            return traceError(error, getFullName());
        CDynamicColor* color = colorOrLog();
        if (color == nullptr)
            return nullptr;
        if (color->isToneEditable()) {
            CView* readout = mColorReadout.resolve();
            // While set, syncCursorsFromTone leaves the cursors alone during the picker's own tone
            // write.
            mIsWritingTone = true;
            CError* error = readout != nullptr ? color->setAttr(CString("tone"), readout->getTextAttr("title"), true)
                                               : nullptr;
            // Reset before the error is checked, so a failed write does not leave it set.
            mIsWritingTone = false;
            if (error != nullptr)
                return traceError(error, getFullName());
        }
    }
    auto paramValue = [](CTarget<CObject>& param) {
        CObject* p = param.resolve();
        return p != nullptr ? p->getDoubleAttr("shared-attribute-value") : 0.0;
    };
    // Each pending edit is cleared and written; a colour that does not resolve ends the tick.
    bool ended = false;
    // A flag is cleared before its colour is resolved, so the edit whose colour does not resolve
    // is dropped; the later edits keep their flags for the next tick.
    auto write = [&](bool& pending, auto&& apply) -> CError* {
        if (ended || !pending)
            return nullptr;
        pending = false;
        CDynamicColor* color = colorOrLog();
        ended = color == nullptr;
        return color != nullptr ? traceError(apply(*color), getFullName()) : nullptr;
    };
    if (CError* error = write(mIsBrightnessPending, [&](CDynamicColor& color) -> CError* {
            if (!color.isBrightnessEditable() || color.isEnableSwitch())
                return nullptr;
            const double min = color.editableBrightnessMin(), max = color.editableBrightnessMax();
            const double v = paramValue(mBrightnessParam);
            // Maps the 0..1 parameter back onto the editable range and rounds: range 0 to 200 with
            // 0.25 gives brightness 50.
            return color.setIntAttr(CString("brightness"), std::int32_t(std::lround(v * (max - min) + min)), true);
        }))
        return error;
    if (CError* error = write(mIsContrastPending, [&](CDynamicColor& color) -> CError* {
            return color.isContrastEditable()
                       ? color.setDoubleAttr(CString("contrast"), 1.0 - paramValue(mContrastParam), true)
                       : nullptr;
        }))
        return error;
    // An enable-switch colour takes the maximum brightness when the checkbox is active, the
    // minimum otherwise.
    if (CError* error = write(mIsEnabledPending, [&](CDynamicColor& color) -> CError* {
            if (!color.isBrightnessEditable() || !color.isEnableSwitch())
                return nullptr;
            CView* checkbox = mEnabledCheckbox.resolve();
            const bool on = checkbox != nullptr && checkbox->getBoolAttr("is-active");
            return color.setDoubleAttr(CString("brightness"),
                                       on ? color.editableBrightnessMax() : color.editableBrightnessMin(), true);
        }))
        return error;
    // Opacity is written last, and its result is the tick's result.
    return write(mIsOpacityPending, [&](CDynamicColor& color) -> CError* {
        return color.isOpacityEditable() ? color.setDoubleAttr(CString("opacity"), paramValue(mOpacityParam), true)
                                         : nullptr;
    });
}

} // namespace tal
