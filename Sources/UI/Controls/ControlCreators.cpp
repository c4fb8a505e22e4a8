/*
 * Lists every control tag this module can build, each with the function that creates its object
 * and the function that registers its scheme. Several entries pair a control's creator with a base
 * class's initScheme (CObject, CView or CFrame), so that tag's scheme gets only what the base
 * registers; "ui:window-drag" and "ui:window-size-grip" are two of them.
 */
#include "UI/Controls/ControlCreators.h"

#include "Other/CColorSwatch.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/CHistory.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Controls/CMouseMoveNotifier.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CQuickPresetSelector.h"
#include "UI/Controls/CProgressBar.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Controls/CWindowSizeGrip.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "UI/CPresetManager.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CReadOutAlt.h"
#include "UI/Controls/CSimpleSlider.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/CRulerArea.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CSelectorFPS.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/CStatusLineController.h"
#include "UI/Controls/CTextView.h"
#include "UI/Controls/CURLOpener.h"
#include "UI/CUIParamController.h"

namespace tal {

// Each entry holds the tag, the creator and the scheme initializer. "ui:win-error-message" uses
// its own initScheme, which runs CFrame's and adds "copy-to-clipboard", while "ui:window-drag"
// uses CFrame's alone. "ui:url-opener" adds "open-url" on top of CObject's. The table closes with
// an entry holding an empty name and null functions, which marks its end for code that walks it
// without knowing its size.
const CCreatorTableEntry kControlCreatorTable[] = {
    {"ui:button-ab", &CButtonAB::create, &CButtonAB::initScheme},
    {"ui:button-base", &CButton::create, &CButton::initScheme},
    {"ui:caption", &CCaption::create, &CCaption::initScheme},
    {"ui:color-swatch", &CColorSwatch::create, &CObject::initScheme},
    {"ui:multichange-display", &CMultiChangeDisplay::create, &CMultiChangeDisplay::initScheme},
    {"ui:readout", &CReadOut::create, &CReadOut::initScheme},
    {"ui:readout-alt", &CReadOutAlt::create, &CReadOutAlt::initScheme},
    {"ui:selector-fps", &CSelectorFPS::create, &CSelectorFPS::initScheme},
    {"ui:selector-scale", &CSelectorScale::create, &CSelectorScale::initScheme},
    {"ui:textview", &CTextView::create, &CTextView::initScheme},
    {"ui:knob", &CKnob::create, &CKnob::initScheme},
    {"ui:knob-labels", &CKnobLabels::create, &CKnobLabels::initScheme},
    {"ui:mouse-move-notifier", &CMouseMoveNotifier::create, &CView::initScheme},
    {"ui:simple-slider", &CSimpleSlider::create, &CSimpleSlider::initScheme},
    {"ui:ruler", &CRuler::create, &CRuler::initScheme},
    {"ui:ruler-area", &CRulerArea::create, &CRulerArea::initScheme},
    {"ui:scroller-bar", &CScrollerBar::create, &CScrollerBar::initScheme},
    {"ui:ui-param-controller", &CUIParamController::create, &CUIParamController::initScheme},
    {"ui:color-picker", &CColorPicker::create, &CColorPicker::initScheme},
    {"ui:history", &CHistory::create, &CHistory::initScheme},
    {"ui:quick-preset-selector", &CQuickPresetSelector::create, &CQuickPresetSelector::initScheme},
    {"ui:preset-manager", &CPresetManager::create, &CPresetManager::initScheme},
    {"ui:window-drag", &CWinDrag::create, &CFrame::initScheme},
    {"ui:window-size-grip", &CWindowSizeGrip::create, &CView::initScheme},
    {"ui:win-error-message", &CWinErrorMessage::create, &CWinErrorMessage::initScheme},
    {"ui:progress-bar", &CProgressBar::create, &CProgressBar::initScheme},
    {"ui:last-check-date", &CLastCheckDate::create, &CLastCheckDate::initScheme},
    {"ui:status-line-controller", &CStatusLineController::create, &CFrame::initScheme},
    {"ui:url-opener", &CURLOpener::create, &CURLOpener::initScheme},
    {"", nullptr, nullptr},
};

} // namespace tal
