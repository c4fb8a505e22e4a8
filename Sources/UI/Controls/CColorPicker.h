#pragma once
#include "Core/CTarget.h"
#include "UI/CView.h"

namespace tal {

class CColorFill;
class CDynamicColor;
class CObjectScheme;
class CTextView;
class CValueList;

// "ui:color-picker": edits the palette's colours through ordinary views of its subtree, found by
// path attributes: the list of editable colours and the text view showing it, a saturation/value
// field ("grad", 256 x 256 units, a colour fill behind it and a cursor on top), a hue strip
// ("spec", 256 units tall, with its cursor), brightness, contrast and opacity sliders bound to
// attribute parameters, an "Enable" checkbox and a readout of the tone as six hexadecimal digits.
// Selecting a colour loads its settings into those views and shows only the rows of the features
// the colour allows; edits are written back into the colour's attributes ("tone", "brightness",
// "contrast", "opacity") on the ticks of the timer named by "update-timer" (any object raising
// "tick"), and the palette rebuilds the colour from them. Draws nothing itself.
// Of the views it needs only what any view has: the readout's "title" and "text-changed", the
// checkbox's "is-active" and "state-changed", the sliders' parameters' "shared-attribute-value"
// (0..1) and "value-changed", the pictures' rectangles; the list view must be a text view and the
// field's background a colour fill.
// A colour that cannot be resolved counts as one without editable features. Typed text other than
// six hexadecimal digits is not stored: the readout shows the colour's tone again. UI thread only.
class CColorPicker : public CView {
public:
    static CObject* create();
    static void initScheme(CObjectScheme* scheme);
    ~CColorPicker() override;

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    [[nodiscard]] CError* onMousePress(CAttrMap& args) override;
    [[nodiscard]] CError* onMouseMove(CAttrMap& args) override;
    [[nodiscard]] CError* onMouseRelease(CAttrMap& args) override;

    // --- events ---
    [[nodiscard]] virtual CError* onBrightnessUpdate();
    [[nodiscard]] virtual CError* onColorReadoutChanged();
    [[nodiscard]] virtual CError* onColorIndexUpdate();
    [[nodiscard]] virtual CError* onContrastUpdate();
    [[nodiscard]] virtual CError* onEnabledUpdate();
    [[nodiscard]] virtual CError* onOpacityUpdate();
    [[nodiscard]] virtual CError* onPaletteUpdatedFromParam();
    // Writes the pending edits into the colour: tone, brightness, contrast, enabled, opacity.
    [[nodiscard]] virtual CError* onUpdateTimer();

    // --- operations ---
    // The field cursor at a point of the field in window pixels: saturation from x, value from y
    // (1 at the top), each clamped to 0..1; a 30 x 30 cursor centred on it.
    void setFieldCursor(double x, double y);
    // The hue from a height in the strip in window pixels (1 at the top, 0 at the bottom): the fill
    // shows its pure colour, the cursor's middle row (of 512 units) lies at it.
    void setHueFromPosition(double y);

    // --- queries ---
    double fieldSaturation() const noexcept { return mFieldSaturation; }
    double fieldValue() const noexcept { return mFieldValue; }
    const double* hueColor() const noexcept { return mHueColor; }
    CDynamicColor* editedColor();

private:
    // Binds the colour of the list view's selected item and loads its settings into the views.
    [[nodiscard]] CError* loadEditedColor();
    // The cursors from the readout's tone, unless the timer is writing it or it is no colour.
    void syncCursorsFromTone();
    // The readout's title from the hue and the field cursor ("%02x%02x%02x").
    [[nodiscard]] CError* composeToneText();
    bool toneEditable();
    double windowScale() const;
    // A point of the pointer relative to the picture's rectangle; false without the picture.
    bool pointerIn(CView* picture, double point[2], bool& inside) const;
    // Logs "target null" (and the picker's name) when no colour resolves; the colour otherwise.
    CDynamicColor* colorOrLog();

    CTarget<CObject> mBrightnessParam;
    CTarget<CColorFill> mColorFill;
    CTarget<CValueList> mColorList;
    CTarget<CTextView> mColorListObject;
    CTarget<CView> mColorReadout;
    CTarget<CObject> mContrastParam;
    CTarget<CView> mEditGroupBrightness;
    CTarget<CView> mEditGroupContrast;
    CTarget<CView> mEditGroupEnabled;
    CTarget<CView> mEditGroupOpacity;
    CTarget<CView> mEditGroupTone;
    CTarget<CView> mEnabledCheckbox;
    CTarget<CView> mGradPicture;
    CTarget<CView> mGradSelector;
    double mFieldSaturation = 0.0;
    double mFieldValue = 1.0;
    bool mIsWritingTone = false;
    bool mIsDraggingField = false;
    bool mIsDraggingHue = false;
    CTarget<CObject> mOpacityParam;
    bool mIsBrightnessPending = false;
    bool mIsContrastPending = false;
    bool mIsEnabledPending = false;
    bool mIsOpacityPending = false;
    bool mIsTonePending = false;
    CTarget<CView> mSpecPicture;
    double mHueColor[3] = {1.0, 0.0, 0.0};
    CTarget<CView> mSpecSelector;
    CTarget<CDynamicColor> mEditedColor;
    CTarget<CObject> mUpdateTimer;
};

} // namespace tal
