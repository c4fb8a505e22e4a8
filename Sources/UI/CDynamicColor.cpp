/*
 * Builds one named palette colour. init reads the colour's default attributes and edit flags,
 * takes a CDynamicColorData record from the palette unless the colour is an alias, and registers
 * the colour (or, for an alias, its parent) under its name and hover name. Once the palette has
 * marked the colour ready, attribute handlers call update, which hands the current attributes to
 * the data record and tells the palette when the ramps were rebuilt. Lookups follow alias chains
 * up to the colour that owns the data, then pick an entry by position.
 */
#include "UI/CDynamicColor.h"

#include "Core/CStringList.h"
#include "UI/CDynamicColorData.h"
#include "UI/CDynamicPalette.h"
#include "UI/HexColor.h"
#include "UI/SchemeThunks.h"

#include <cmath>

namespace tal {

CObject* CDynamicColor::create() { return new CDynamicColor(); }

void CDynamicColor::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    // All six ramp attributes share one handler. hover-brightness has its own handler, which
    // rebuilds only for hoverable colours.
    for (const char* name : {"brightness", "contrast", "opacity", "tone", "tone2", "tone3"})
        scheme->addAttrHandler(CString(name)) = &attrThunkOf<CDynamicColor, &CDynamicColor::onColorAttrChanged>;
    addAttrOf<CDynamicColor, &CDynamicColor::onHoverBrightnessChanged>(scheme, "hover-brightness");
}

CDynamicColor::~CDynamicColor() {
    // Children of the palette go before it; the data record stays with the palette.
    if (mPalette != nullptr && mIsRegistered)
        mPalette->unregisterColor(this);
}

CString CDynamicColor::makeHoverName(const CString& name) {
    CStringList pieces;
    name.split(pieces, '_', true, true);
    return pieces.count() == 1 ? name + CString("_Hover") : name + CString("Hover");
}

// Each letter takes the current sign, which holds until the next '+' or '-': "bc-o" makes
// brightness and contrast editable and opacity not. Any other character, a space included, fails
// the whole attribute. Letters that are not named keep the false that init set before this call.
CError* CDynamicColor::parseEditableFeatures(const CString& text) {
    bool sign = true;
    for (int i = 0; i < text.length(); ++i) {
        switch (text.charAt(i)) {
        case '+': sign = true; break;
        case '-': sign = false; break;
        case 'b': mEditBrightness = sign; break;
        case 'c': mEditContrast = sign; break;
        case 'e': mEditEnable = sign; break;
        case 'o': mEditOpacity = sign; break;
        case 't': mEditTone = sign; break;
        default:
            return newError("@talstr_CDynamicColor_init_BadEditableFeatures Invalid characters in "
                            "editable-features attribute.",
                            getFullName());
        }
    }
    return nullptr;
}

CError* CDynamicColor::init() {
    if (CError* error = CObject::init())
        return traceError(error, getFullName());
    if (CError* error = findObjectByAttr(mPalette, CString("palette"), true))
        return traceError(error, getFullName());
    mCopyDefaultFrom = getTextAttr("copy-default-from");
    // The colour is not ready during init, so attribute handlers that fire meanwhile do not
    // rebuild. The palette readies the colour when it applies its stored values.
    mIsReady = false;
    mIsAlias = getBoolAttr("is-copy-parent-color");
    CDynamicColor* owner = this;
    if (mIsAlias) {
        // An alias registers its parent under the alias's own names, so palette lookups by the
        // alias's name reach the parent.
        owner = dynamic_cast<CDynamicColor*>(parent());
        if (owner == nullptr)
            return newError("@talstr_CDynamicColor_init_NoParentColor Parent dynamic color not found.",
                            getFullName());
    }
    mDefBrightness = getDoubleAttr("brightness");
    mDefContrast = getDoubleAttr("contrast");
    mDefOpacity = getDoubleAttr("opacity");
    mDefTone = parseHexColor(getTextAttr("tone"));
    mDefTone2 = parseHexColor(getTextAttr("tone2"));
    mDefTone3 = parseHexColor(getTextAttr("tone3"));
    mEditBrightness = mEditContrast = mEditEnable = mEditOpacity = mEditTone = false;
    mIsEnabled = false;
    if (CError* error = parseEditableFeatures(getTextAttr("editable-features")))
        return error;
    // The colour editor's brightness range: a bound the description leaves out keeps its default.
    mBrightnessMin = attrs().findValue("editable-brightness-min") != nullptr ? getDoubleAttr("editable-brightness-min")
                                                                             : kDefaultBrightnessMin;
    mBrightnessMax = attrs().findValue("editable-brightness-max") != nullptr ? getDoubleAttr("editable-brightness-max")
                                                                             : kDefaultBrightnessMax;
    mName = getShortName();
    mHoverName = makeHoverName(mName);
    if (!mIsAlias) {
        const std::int32_t size = getIntAttr("gradient-size");
        // On this error nothing is registered and mIsRegistered stays false, so the destructor
        // does not unregister.
        if (size < 1)
            return newError("@talstr_CDynamicColor_init_BadGradientSize Gradient size not defined.", getFullName());
        // A record already kept under this name, for example one from the cache, is reused only
        // when its size and hover setting match.
        mData = mPalette->getColorData(mName, size, getBoolAttr("is-hoverable"));
    }
    mPalette->registerColor(owner, mName, mHoverName);
    mIsRegistered = true;
    return nullptr;
}

CError* CDynamicColor::onColorAttrChanged() {
    if (!mIsReady)
        return nullptr;
    return traceError(update(), getFullName());
}

CError* CDynamicColor::onHoverBrightnessChanged() {
    if (!mIsReady || !getBoolAttr("is-hoverable"))
        return nullptr;
    return traceError(update(), getFullName());
}

CError* CDynamicColor::update() {
    // Enabled follows the brightness even for aliases, which build nothing: a brightness of 0 or
    // less turns the colour off.
    mIsEnabled = getDoubleAttr("brightness") > 0.0;
    if (mIsAlias || mData == nullptr)
        return nullptr;
    const bool built = mData->setParams(parseHexColor(getTextAttr("tone")), parseHexColor(getTextAttr("tone2")),
                                        parseHexColor(getTextAttr("tone3")), getDoubleAttr("brightness"),
                                        getDoubleAttr("contrast"), getDoubleAttr("opacity"),
                                        getDoubleAttr("hover-brightness"));
    // setParams answers false when nothing changed. An unchanged attribute set therefore neither
    // marks the palette's cache dirty nor fires its update.
    if (!built || mPalette == nullptr)
        return nullptr;
    return traceError(mPalette->onColorChanged(), getFullName());
}

const CDynamicColor* CDynamicColor::dataOwner() const {
    const CDynamicColor* color = this;
    // Returns nullptr when an alias's parent is not a dynamic colour.
    while (color->mIsAlias) {
        const auto* up = dynamic_cast<const CDynamicColor*>(color->parent());
        if (up == nullptr)
            return nullptr;
        color = up;
    }
    return color;
}

CColor* CDynamicColor::getGradientColor(double position) const {
    const CDynamicColor* owner = dataOwner();
    const CDynamicColorData* data = owner != nullptr ? owner->mData : nullptr;
    if (data == nullptr || data->entryCount() == 0)
        return nullptr;
    // Rounds half away from zero. With 5 entries, position 0.4 gives x 1.6 and entry 2. Position
    // 1.2 gives x 4.8 and k 5, which is out of range, so entry 0 is used.
    const double x = double(data->entryCount() - 1) * position;
    const double k = x < 0.0 ? -std::floor(0.5 - x) : std::floor(x + 0.5);
    return data->entry(k >= 0.0 && k < double(data->entryCount()) ? std::int32_t(k) : 0);
}

CColor* CDynamicColor::getHoverColor(double position) const {
    const CDynamicColor* owner = dataOwner();
    // The position is ignored when the owner has a hover colour.
    if (owner != nullptr && owner->mData != nullptr && owner->mData->hasHover())
        return owner->mData->hoverColor();
    return getGradientColor(position);
}

} // namespace tal
