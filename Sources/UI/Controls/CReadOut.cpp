/*
 * Builds a readout text view bound to one element of a parameter, with all its bindings made as
 * children at init. If "bridge" or "shared-attribute" is set, init creates the "ui-param" child,
 * and optionally a controller child that drives it. If "bridge-def" is set, it also creates a
 * "ui-param-def" child. The registration callbacks keep the two parameter children apart by their
 * short names. Each parameter change rewrites "title" through a fallback chain. A finished edit
 * writes the typed text back as one begin/set/end edit. Mouse events go to the controller first
 * and then to the text view.
 */
#include "UI/Controls/CReadOut.h"

#include "Core/AttrArgs.h"
#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/Log.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamController.h"
#include "UI/Controls/CTextParagraph.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/SchemeThunks.h"

namespace tal {

CObject* CReadOut::create() { return new CReadOut(); }

void CReadOut::initScheme(CObjectScheme* scheme) {
    CTextView::initScheme(scheme);
    // Writing "element" runs attrElement, and so setElement, which ignores the write until a
    // "ui-param" child has registered.
    addAttrOf<CReadOut, &CReadOut::attrElement>(scheme, "element");
}

CReadOut::~CReadOut() = default;

CError* CReadOut::init() {
    if (CError* error = CTextView::init())
        return traceError(error, getFullName());
    // setElement returns early when the index equals mElement, so an "element" of -1 causes no
    // refresh at all, and any other value refreshes once.
    mElement = -1;
    const CString bridge = getTextAttr("bridge");
    const CString bridgeDef = getTextAttr("bridge-def");
    const CString groupSelector = getTextAttr("group-selector");
    const CString sharedAttribute = getTextAttr("shared-attribute");
    mIsDragDisabled = getBoolAttr("is-ui-param-controller-drag-disabled");
    // Kept for notifyTextChanged: without a parameter, a readout with a shared attribute does not
    // copy typed text into "title".
    mHasSharedAttribute = !sharedAttribute.isEmpty();
    const CString paramTag = getTextAttr("ui-param-tag");
    if (!bridge.isEmpty() || !sharedAttribute.isEmpty()) {
        CObject* param = nullptr;
        if (CError* error = createParamChild(*this, param))
            return traceError(error, getFullName());
        // The controller needs a parameter to steer, so it is made only after the "ui-param" child
        // exists. Its "ui-param" attribute is that child's full name.
        if (getBoolAttr("needs-ui-param-controller") && param != nullptr) {
            CAttrMap controllerAttrs;
            controllerAttrs.findOrAdd("is-vertical")->value.setInt(getBoolAttr("is-vertical-controller") ? 1 : 0);
            controllerAttrs.findOrAdd("ui-param")->value.setText(param->getFullName());
            controllerAttrs.findOrAdd("update-fps")->value.setReal(getDoubleAttr("update-fps"));
            CObject* controller = nullptr;
            if (CError* error = createChild(controller, getTextAttr("ui-param-controller-tag"),
                                            CString("ui-param-controller"), true, &controllerAttrs, nullptr))
                return traceError(error, getFullName());
            // This is null when the template makes some other type. The mouse handlers then skip
            // the controller and only pass events on.
            mController = dynamic_cast<CUIParamController*>(controller);
        }
    }
    // This child is independent of the "ui-param" child. Only its registration, under the short
    // name "ui-param-def", links it to mUIParamDef as the fallback text source.
    if (!bridgeDef.isEmpty()) {
        CAttrMap attrs;
        attrs.findOrAdd("bridge")->value.setText(bridgeDef);
        attrs.findOrAdd("group-selector")->value.setText(groupSelector);
        CObject* param = nullptr;
        if (CError* error = createChild(param, paramTag, CString("ui-param-def"), true, &attrs, nullptr))
            return traceError(error, getFullName());
    }
    return nullptr;
}

CError* CReadOut::createParamChild(CObject& owner, CObject*& out) {
    out = nullptr;
    const CString sharedAttribute = owner.getTextAttr("shared-attribute");
    CAttrMap attrs;
    attrs.findOrAdd("bridge")->value.setText(owner.getTextAttr("bridge"));
    attrs.findOrAdd("group-selector")->value.setText(owner.getTextAttr("group-selector"));
    attrs.findOrAdd("shared-attribute")->value.setText(sharedAttribute);
    const CString sharedName = owner.getTextAttr("shared-attribute-name");
    if (!sharedName.isEmpty()) {
        CString binding("{*/");
        binding.append(sharedAttribute).append(" ").append(sharedName).append("}");
        attrs.findOrAdd("shared-attribute-value")->value.setText(binding);
    }
    return traceError(owner.createChild(out, owner.getTextAttr("ui-param-tag"), CString("ui-param"), true, &attrs,
                                        nullptr),
                      owner.getFullName());
}

CError* CReadOut::initChilds() {
    if (CError* error = CTextView::initChilds())
        return traceError(error, getFullName());
    // setElement needs the registered parameter, so the element is applied here, after the base
    // initChilds, and not in init.
    return traceError(setElement(getIntAttr("element")), getFullName());
}

CError* CReadOut::attrElement() { return setElement(getIntAttr("element")); }

CError* CReadOut::setElement(std::int32_t index) {
    if (mUIParam == nullptr || index == mElement)
        return nullptr;
    mElement = index;
    if (CError* error = updateDisabled())
        return traceError(error, getFullName());
    // onUIParamChanged ignores its arguments, so 0, 0 only asks for a full refresh.
    return traceError(onUIParamChanged(mUIParam, 0, 0), getFullName());
}

CError* CReadOut::updateDisabled() {
    // Without a parameter, only a negative element disables the view.
    const bool disabled = (mUIParam != nullptr && !mUIParam->updateActive()) || mElement < 0;
    return traceError(setDisabled(disabled), getFullName());
}

void CReadOut::onUIParamRegistered(CUIParam* param) {
    // Any other short name is ignored, so a third parameter child links to nothing.
    const CString name = param->getShortName();
    if (name.equals("ui-param"))
        mUIParam = param;
    else if (name.equals("ui-param-def"))
        mUIParamDef = param;
}

void CReadOut::onUIParamActivated(CUIParam* param) {
    if (param == mUIParam)
        reportError(updateDisabled());
}

void CReadOut::onUIParamDeactivated(CUIParam* param) {
    if (param == mUIParam)
        reportError(updateDisabled());
}

CString CReadOut::currentText() {
    CString text;
    if (mUIParam != nullptr && mElement != -1)
        mUIParam->getValueText(mElement, text, 0, -1, 0);
    return text;
}

CError* CReadOut::onUIParamChanged(CUIParam*, std::int32_t, std::int32_t) {
    // The fallback chain is the parameter's text, then "default-value", then the def parameter's
    // text. For example, with an empty value and an empty "default-value", the def parameter
    // supplies the title.
    mValueText = currentText();
    if (mValueText.isEmpty()) {
        mValueText = getTextAttr("default-value");
        if (mValueText.isEmpty() && mElement != -1 && mUIParamDef != nullptr)
            mUIParamDef->getValueText(mElement, mValueText, 0, -1, 0);
    }
    return traceError(setAttr(CString("title"), mValueText, true), getFullName());
}

CError* CReadOut::notifyTextChanged() {
    CString typed;
    if (textWrapper() != nullptr && textWrapper()->paragraphCount() > 0)
        typed = textWrapper()->paragraph(0).text;
    // Without a parameter there is no edit. The typed text becomes the title unless a shared
    // attribute feeds it.
    if (mUIParam == nullptr) {
        if (!mHasSharedAttribute)
            if (CError* error = setAttr(CString("title"), typed, true))
                return traceError(error, getFullName());
        return traceError(CTextView::notifyTextChanged(), getFullName());
    }
    const CString current = currentText();
    // An empty entry means "default-value", so clearing the field writes the default text to the
    // parameter.
    if (typed.isEmpty())
        typed = getTextAttr("default-value");
    CString shown = current;
    if (mUIParamDef != nullptr && current.isEmpty() && mElement != -1)
        mUIParamDef->getValueText(mElement, shown, 0, -1, 0);
    // The title shows the parameter's text as it was before the write, not the typed text.
    if (CError* error = setAttr(CString("title"), shown, true))
        return traceError(error, getFullName());
    // Without an element there is nothing to write to: the shown text is only put back. (A focused
    // readout nothing was typed into follows its value, so leaving it writes nothing back.)
    if (mElement >= 0 && typed != current) {
        mUIParam->beginEdit(false, -1, nullptr, false);
        mUIParam->setValueText(mElement, typed, 0);
        mUIParam->endEdit(false);
    }
    return traceError(CTextView::notifyTextChanged(), getFullName());
}

CError* CReadOut::onMousePress(CAttrMap& args) {
    // A drag happens only with a controller and no "is-ui-param-controller-drag-disabled". The
    // wheel below ignores that flag.
    if (mController != nullptr && !mIsDragDisabled)
        mController->handleMousePress(CUIParamController::DragShift, mElement, 1, nullptr, false, false);
    return traceError(CTextView::onMousePress(args), getFullName());
}

CError* CReadOut::onMouseMove(CAttrMap& args) {
    if (mController != nullptr && !mIsDragDisabled)
        mController->handleMouseMove(argBool(args, "is-shift"), false, true);
    return traceError(CTextView::onMouseMove(args), getFullName());
}

CError* CReadOut::onMouseRelease(CAttrMap& args) {
    if (mController != nullptr && !mIsDragDisabled)
        mController->handleMouseRelease();
    return traceError(CTextView::onMouseRelease(args), getFullName());
}

CError* CReadOut::onMouseWheel(CAttrMap& args) {
    if (mController != nullptr) {
        // A missing "delta" turns the wheel event into a zero step, which is still passed on.
        CAttrValue* delta = args.findValue("delta");
        mController->handleMouseWheel(mElement, 1, argBool(args, "is-shift"), delta != nullptr ? delta->asReal() : 0.0);
    }
    return traceError(CTextView::onMouseWheel(args), getFullName());
}

} // namespace tal
