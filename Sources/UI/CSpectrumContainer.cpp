/*
 * Keeps a set of CSpectrum children grouped in slots: one live slot, an underlay slot enabled by a
 * "group-selector-extra", import slots that each show an export slot of the visualisation
 * exchange, and static slots that show records stored in a UI parameter. init sizes the slots from
 * attributes and initChilds creates their children. After that, each registered UI parameter
 * change, the exchange's "export-slot-names-changed" notification and the two list views'
 * "view-ready" events pass through updateParamState or updateStaticSpectra. These rewrite slot
 * fields and then call updateSlotChildren, which creates, reconfigures or recreates children, and
 * rebuild the label lists that name the visible imported and static spectra. The container can
 * also write a live spectrum or a computed reference curve into a static slot's record.
 */
#include "UI/CSpectrumContainer.h"

#include "Audio/Viz/CAudioVizDataBins.h"
#include "Core/CAttrMap.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CObjectLookups.h"
#include "Core/NumberText.h"
#include "Core/Numeric.h"
#include "Other/CColorSwatch.h"
#include "UI/CSectorMap.h"
#include "UI/CSpectrum.h"
#include "UI/CSpectrumData.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CVizExchange.h"
#include "UI/SchemeThunks.h"

#include <algorithm>
#include <cmath>

namespace tal {

namespace {

// The level (dB) of reference curve m at frequency f.
double referenceLevel(std::int32_t m, double f) {
    // Cases 0 to 3 are straight lines in log frequency through -45 dB at 1 kHz, with the
    // per-octave slope from kPerOctave; for example m = 2 at f = 2000 gives -6 / ln 2 · ln 2 − 45
    // = -51 dB. Cases 4 to 6 are rational shapes in f with fixed dB offsets, and any other m adds
    // a -4.5 dB per octave slope to a band shape. f must be above 0, because the logs diverge at
    // 0.
    const double f2 = f * f;
    switch (m) {
    case 0:
    case 1:
    case 2:
    case 3: {
        static const double kPerOctave[] = {0.0, -3.0, -6.0, -4.5};
        return kPerOctave[m] / std::log(2.0) * std::log(f / 1000.0) - 45.0;
    }
    case 4:
        return 20.0 * std::log10(12200.0 * 12200.0 * f2 * f2 /
                                 ((f2 + 20.6 * 20.6) * (f2 + 12200.0 * 12200.0) *
                                  std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)))) -
               43.0;
    case 5:
        return 20.0 * std::log10(12200.0 * 12200.0 * f2 * f /
                                 ((f2 + 20.6 * 20.6) * (f2 + 12200.0 * 12200.0) * std::sqrt(f2 + 158.5 * 158.5))) -
               44.83;
    case 6:
        return 20.0 * std::log10(12200.0 * 12200.0 * f2 / ((f2 + 20.6 * 20.6) * (f2 + 12200.0 * 12200.0))) - 44.94;
    default:
        return -4.5 / std::log(2.0) * std::log(f / 1000.0) +
               20.0 * std::log10(11500.0 * 11500.0 * f2 / ((f2 + 11500.0 * 11500.0) * (f2 + 40.0 * 40.0))) - 44.94;
    }
}

} // namespace

CObject* CSpectrumContainer::create() { return new CSpectrumContainer(); }

void CSpectrumContainer::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    addArgsEventOf<CSpectrumContainer, &CSpectrumContainer::onFreeze>(scheme, "freeze");
    addPlainEventOf<CSpectrumContainer, &CSpectrumContainer::onSpecImportListReady>(scheme, "specimport-list-ready");
    addPlainEventOf<CSpectrumContainer, &CSpectrumContainer::onSpecStaticListReady>(scheme, "specstatic-list-ready");
    addPlainEventOf<CSpectrumContainer, &CSpectrumContainer::onUpdateSlotNames>(scheme, "update-slot-names");
}

CSpectrumContainer::CSpectrumContainer() = default;

CSpectrumContainer::~CSpectrumContainer() {
    mColorSwatch.reset();
    mImportListView.reset();
    mStaticListView.reset();
    mVizExchange.reset();
}

// A negative n is taken as 0. The loop only grows the vector, so resize only truncates, dropping
// the surplus slots from the end.
void CSpectrumContainer::setSlotCount(std::vector<std::unique_ptr<CSpectrumSlot>>& slots, std::int32_t n) {
    n = std::max(n, 0);
    while (std::int32_t(slots.size()) < n)
        slots.push_back(std::make_unique<CSpectrumSlot>());
    slots.resize(std::size_t(n));
}

// --- life cycle ---

CError* CSpectrumContainer::init() {
    if (CError* error = CView::init())
        return traceError(error, getFullName());
    // The colour swatch is looked up through the "color-swatch" attribute. colorNameOf falls back
    // to an empty name while it does not resolve.
    mColorSwatch.init(this, CString(), CString(), this, CString("color-swatch"));
    mColorSwatch.isRequired = true;
    mImportSlotCountAttr = getIntAttr("import-slot-count");
    // A negative "import-slot-count" leaves the import slots as they are, so the count comes only
    // from the import-slots parameter.
    if (mImportSlotCountAttr >= 0)
        setSlotCount(mImportSlots, mImportSlotCountAttr);
    mIsUseUnderlay = getBoolAttr("use-underlay");
    mVizExchange.init(this, CString("ui.viz-exchange"), CString(), this, CString());
    mVizExchange.isRequired = true;
    mVizExchange.listenEvent(CString("export-slot-names-changed"), CString("update-slot-names"));
    mLiveSlot.isEnabled = true;
    mLiveSlot.secondaryVizName = getTextAttr("viz-name-extra");
    const CString extraSelector = getTextAttr("group-selector-extra");
    // The underlay slot is enabled only when a second group selector is given, and it takes the
    // live slot's secondary visualisation name.
    if (!extraSelector.isEmpty()) {
        mUnderlaySlot.groupSelector = extraSelector;
        mUnderlaySlot.isEnabled = true;
        mUnderlaySlot.secondaryVizName = mLiveSlot.secondaryVizName;
    }
    setSlotCount(mStaticSlots, getIntAttr("static-spectrum-count-max"));
    for (auto& slot : mStaticSlots)
        slot->isStatic = true;
    // Both label lists are found through an attribute. When a path is given but its view cannot be
    // resolved yet, the matching handler is run on that view's "view-ready" event, so the list is
    // filled once it exists.
    const struct {
        CTarget<CObject>* target;
        const char* attr;
        CString path;
        const char* handler;
    } lists[] = {{&mImportListView, "export-specimport-list", getTextAttr("export-specimport-list"),
                  "specimport-list-ready"},
                 {&mStaticListView, "export-specstatic-list", getTextAttr("export-specstatic-list"),
                  "specstatic-list-ready"}};
    for (const auto& list : lists) {
        list.target->init(this, CString(), CString(), this, CString(list.attr));
        const CString& path = list.path;
        if (!path.isEmpty() && list.target->resolve() == nullptr)
            listenObject(resolvePath(path), CString("view-ready"), CString(list.handler));
    }
    return nullptr;
}

CError* CSpectrumContainer::initChilds() { return traceError(updateAllChildren(), getFullName()); }

// --- children ---

CError* CSpectrumContainer::updateAllChildren() {
    // The underlay slot comes first, then the live slot, then each import slot. The first error
    // stops the remaining slots.
    if (CError* error = updateSlotChildren(mUnderlaySlot))
        return traceError(error, getFullName());
    if (CError* error = updateSlotChildren(mLiveSlot))
        return traceError(error, getFullName());
    for (auto& slot : mImportSlots)
        if (CError* error = updateSlotChildren(*slot))
            return traceError(error, getFullName());
    return nullptr;
}

void CSpectrumContainer::releaseChildren(CSpectrumSlot& slot) {
    // Each child is released through releaseBridged, and the slot pointer is nulled so that
    // updateSlotChildren creates a fresh one.
    for (CSpectrum** child : {&slot.primary, &slot.secondary})
        if (*child != nullptr) {
            (*child)->releaseBridged();
            *child = nullptr;
        }
}

// Only the attributes that can change over a child's life are pushed here. "export-slot",
// "is-static", "is-secondary" and the visualisation name are set once, in createSpectrum, so a
// change to any of them needs a new child.
CError* CSpectrumContainer::applySlot(CSpectrum* child, const CSpectrumSlot& slot) {
    if (CError* error = child->setIntAttr(CString("is-hidden"), slot.isVisible ? 0 : 1, true))
        return traceError(error);
    if (CError* error = child->setIntAttr(CString("color-index"), slot.colorIndex, true))
        return traceError(error);
    if (CError* error = child->setIntAttr(CString("is-filled"), slot.isFilled ? 1 : 0, true))
        return traceError(error);
    if (CError* error = child->setIntAttr(CString("is-imported"), slot.isImported ? 1 : 0, true))
        return traceError(error);
    return traceError(child->setDoubleAttr(CString("gain-shift"), slot.gainShift, true));
}

CError* CSpectrumContainer::createSpectrum(CSpectrumSlot& slot, const CString& secondaryVizName, bool isStatic,
                                           CSpectrum*& out) {
    CAttrMap attrs;
    attrs.findOrAdd("is-hidden")->value.setInt(slot.isVisible ? 0 : 1);
    attrs.findOrAdd("color-index")->value.setInt(slot.colorIndex);
    attrs.findOrAdd("is-filled")->value.setInt(slot.isFilled ? 1 : 0);
    attrs.findOrAdd("is-imported")->value.setInt(slot.isImported ? 1 : 0);
    attrs.findOrAdd("export-slot")->value.setInt(slot.exportSlot);
    attrs.findOrAdd("export-group")->value.setInt(-1);
    attrs.findOrAdd("gain-shift")->value.setReal(slot.gainShift);
    // Slots without an export slot get "100 ^" and imported ones get "1 ^", which places live and
    // static spectra on a different layer from imported ones.
    attrs.findOrAdd("z-index")->value.setText(CString(slot.exportSlot < 0 ? "100 ^" : "1 ^"));
    if (!slot.groupSelector.isEmpty())
        attrs.findOrAdd("group-selector")->value.setText(slot.groupSelector);
    if (!secondaryVizName.isEmpty()) {
        attrs.findOrAdd("is-secondary")->value.setInt(1);
        attrs.findOrAdd("viz-name")->value.setText(secondaryVizName);
    }
    // A static child gets an empty visualisation name, so it never follows a live stream and shows
    // only what loadStaticData gives it.
    if (isStatic) {
        attrs.findOrAdd("is-static")->value.setInt(1);
        attrs.findOrAdd("viz-name")->value.setText(CString());
    }
    out = nullptr;
    return traceError(createChild(out, getTextAttr("spectrum-tag"), CString("spectrum"), true, &attrs, nullptr),
                      getFullName());
}

CError* CSpectrumContainer::updateSlotChildren(CSpectrumSlot& slot) {
    // madeFor records the export slot the children were built for. A disabled slot loses its
    // children and stops here. A slot whose export slot changed loses them too and falls through
    // to be rebuilt.
    if (!slot.isEnabled || slot.madeFor != slot.exportSlot) {
        releaseChildren(slot);
        if (!slot.isEnabled)
            return nullptr;
    }
    // Existing children are kept and only get the slot's current visibility, colour, fill, import
    // flag and gain shift.
    if (slot.primary != nullptr) {
        for (CSpectrum* child : {slot.primary, slot.secondary})
            if (child != nullptr)
                if (CError* error = applySlot(child, slot))
                    return traceError(error, getFullName());
        return nullptr;
    }
    CSpectrum* primary = nullptr;
    if (CError* error = createSpectrum(slot, CString(), slot.isStatic, primary))
        return error;
    slot.primary = primary;
    // Static slots never get a secondary child, even when a secondary visualisation name is set.
    if (!slot.secondaryVizName.isEmpty() && !slot.isStatic) {
        CSpectrum* secondary = nullptr;
        if (CError* error = createSpectrum(slot, slot.secondaryVizName, false, secondary))
            return error;
        slot.secondary = secondary;
    }
    // madeFor is set only after every child was created, so a failed creation is retried on the
    // next update.
    slot.madeFor = slot.exportSlot;
    return nullptr;
}

// --- parameters ---

void CSpectrumContainer::onUIParamRegistered(CUIParam* param) {
    // Parameters are matched by short name. An unknown name is ignored, and a later registration
    // under a known name replaces the pointer kept for it.
    const CString name = param->getShortName();
    const struct {
        const char* name;
        CUIParam** slot;
    } slots[] = {{"ui-param-import-color", &mImportColorParam},   {"ui-param-import-slots", &mImportSlotsParam},
                 {"ui-param-static-color", &mStaticColorParam},   {"ui-param-static-data", &mStaticDataParam},
                 {"ui-param-static-enable", &mStaticEnableParam}, {"ui-param-static-name", &mStaticNameParam},
                 {"ui-param-static-shift", &mStaticShiftParam},   {"ui-param-spec-underlay-group", &mUnderlayGroupParam}};
    for (const auto& s : slots)
        if (name == CString(s.name))
            *s.slot = param;
}

CError* CSpectrumContainer::onUIParamChanged(CUIParam* param, std::int32_t, std::int32_t) {
    return traceError(updateParamState(param), getFullName());
}

CError* CSpectrumContainer::updateParamState(CUIParam* param) {
    if (param == nullptr)
        return nullptr;
    // Element 0 of the import colour parameter colours the live slot. Element 1 colours the
    // underlay, or, with "use-underlay", the underlay's colour is read with the underlay group's
    // value minus one. A group below 1 gives colour index 0.
    if (param == mImportColorParam) {
        const std::int32_t n = param->getElementCount(-1);
        if (n > 0)
            mLiveSlot.colorIndex = roundHalfAwayToInt(firstPlainComponent(param, 0));
        if (n > 1) {
            if (!mIsUseUnderlay) {
                mUnderlaySlot.colorIndex = roundHalfAwayToInt(firstPlainComponent(param, 1));
            } else {
                if (mUnderlayGroupParam == nullptr)
                    return newError("@talstr_CSpectrumContainer_NoUnderlayGroup Unable to find underlay group UI "
                                    "parameter.",
                                    getFullName());
                const std::int32_t g = roundHalfAwayToInt(firstPlainComponent(mUnderlayGroupParam, 0));
                mUnderlaySlot.colorIndex = g < 1 ? 0 : roundHalfAwayToInt(firstPlainComponent(param, 0, g - 1));
            }
        }
        // The label list is rebuilt before the children, and this branch also finishes each
        // import-slot and underlay-group change, as both end here.
        if (CError* error = updateImportList())
            return traceError(error, getFullName());
        return traceError(updateAllChildren(), getFullName());
    }
    if (param == mImportSlotsParam) {
        // n covers the existing slots as well as the parameter's elements, so slots beyond the
        // parameter's elements are visited too. The loop before it disables every slot first, so
        // only the values read below enable them again.
        const std::int32_t n = std::max(importSlotCount(), param->getElementCount(-1));
        for (auto& slot : mImportSlots) {
            slot->isEnabled = false;
            slot->secondaryVizName = mLiveSlot.secondaryVizName;
        }
        CVizExchange* exchange = mVizExchange.resolve();
        for (std::int32_t i = 0; i < n; ++i) {
            // A value v of 0 or less disables the slot, and v > 0 selects export slot v − 1; for
            // example v = 3 shows export slot 2. Slots are appended one at a time as i passes the
            // current count.
            const std::int32_t v = roundHalfAwayToInt(firstPlainComponent(param, i));
            if (i >= importSlotCount()) {
                setSlotCount(mImportSlots, i + 1);
                mImportSlots.back()->secondaryVizName = mLiveSlot.secondaryVizName;
            }
            CSpectrumSlot& slot = *mImportSlots[std::size_t(i)];
            slot.exportSlot = v - 1;
            slot.isEnabled = v > 0;
            slot.isImported = true;
            if (exchange != nullptr) {
                CString name;
                std::int32_t option1 = -1, option2 = -1;
                exchange->getExportSlotName(v - 1, name, &option1, &option2);
                // The exchange's options override the slot's colour and fill only when they are 0
                // or more, and -1 means not given.
                if (option1 >= 0)
                    slot.colorIndex = option1;
                if (option2 >= 0)
                    slot.isFilled = option2 != 0;
            }
        }
        return traceError(updateParamState(mImportColorParam), getFullName());
    }
    if (param == mUnderlayGroupParam)
        return traceError(updateParamState(mImportColorParam), getFullName());
    if (param == mStaticColorParam || param == mStaticDataParam || param == mStaticEnableParam ||
        param == mStaticNameParam || param == mStaticShiftParam)
        return traceError(updateStaticSpectra(), getFullName());
    return nullptr;
}

CString CSpectrumContainer::colorNameOf(std::int32_t index) {
    CColorSwatch* swatch = mColorSwatch.resolve();
    return swatch != nullptr ? swatch->colorName(index) : CString();
}

CError* CSpectrumContainer::updateImportList() {
    CObject* list = mImportListView.resolve();
    if (list == nullptr || mImportSlotsParam == nullptr || mImportColorParam == nullptr)
        return nullptr;
    // Every existing label is hidden and released before new ones are made. Labels are never
    // reused, so each run builds one label per enabled, visible import slot.
    for (int i = 0; i < list->childCount(); ++i) {
        CObject* label = list->child(i);
        if (CError* error = label->setIntAttr(CString("is-hidden"), 1, true))
            return traceError(error, getFullName());
        label->releaseBridged();
    }
    CVizExchange* exchange = mVizExchange.resolve();
    for (auto& slot : mImportSlots) {
        if (!slot->isEnabled || !slot->isVisible)
            continue;
        CString name;
        std::int32_t option1 = -1, option2 = -1;
        if (exchange != nullptr)
            exchange->getExportSlotName(slot->exportSlot, name, &option1, &option2);
        CAttrMap attrs;
        attrs.findOrAdd("title")->value.setText(name);
        attrs.findOrAdd("color")->value.setText(colorNameOf(option1));
        // The label is marked filled only for an option other than 0 and the -1 default.
        attrs.findOrAdd("is-filled")->value.setInt(option2 != 0 && option2 != -1 ? 1 : 0);
        CObject* label = nullptr;
        if (CError* error =
                list->createChild(label, getTextAttr("export-label-tag"), CString("label"), true, nullptr, &attrs))
            return traceError(error, getFullName());
    }
    return nullptr;
}

CError* CSpectrumContainer::updateStaticSpectra() {
    // All five static parameters must be registered. Until then nothing happens, and
    // onSpecStaticListReady or a later parameter change runs this again.
    if (mStaticColorParam == nullptr || mStaticDataParam == nullptr || mStaticEnableParam == nullptr ||
        mStaticNameParam == nullptr || mStaticShiftParam == nullptr)
        return nullptr;
    CObject* list = mStaticListView.resolve();
    std::vector<CString> names, colors;
    for (std::int32_t i = 0; i < staticSlotCount(); ++i) {
        CSpectrumSlot& slot = *mStaticSlots[std::size_t(i)];
        slot.isEnabled = true;
        // An enable value of 0.5 or more shows the slot. The shift is parsed from the parameter's
        // text, and text that is not a number gives a 0 dB shift.
        slot.isVisible = firstPlainComponent(mStaticEnableParam, i) >= 0.5;
        slot.colorIndex = roundHalfAwayToInt(firstPlainComponent(mStaticColorParam, i));
        CString shift;
        mStaticShiftParam->getValueText(i, shift, 0, -1, 0);
        bool isNumber = false;
        const double db = parseDouble(shift, &isNumber);
        slot.gainShift = isNumber ? db : 0.0;
        if (CError* error = updateSlotChildren(slot))
            return traceError(error, getFullName());
        if (slot.primary == nullptr)
            continue;
        // A damaged record stops the whole update with its error, and the remaining slots and the
        // label list keep their previous state.
        if (CError* error = slot.primary->loadStaticData(mStaticDataParam, i))
            return traceError(error, getFullName());
        // Only visible slots whose child has a spectrum get a label, so label positions do not
        // match static slot indices. The colour name comes from the child's own "color-index".
        if (list != nullptr && slot.isVisible && slot.primary->hasSpectrumData()) {
            CString name;
            mStaticNameParam->getValueText(i, name, 0, -1, 0);
            names.push_back(name);
            colors.push_back(colorNameOf(slot.primary->getIntAttr("color-index")));
        }
    }
    if (list == nullptr)
        return nullptr;
    // Surplus labels are released from the front, missing ones are appended, and every label then
    // gets its title and colour by position, so existing labels are reused.
    while (list->childCount() > int(names.size()))
        list->child(0)->release();
    while (list->childCount() < int(names.size())) {
        CObject* label = nullptr;
        if (CError* error =
                list->createChild(label, getTextAttr("export-label-tag"), CString("label"), true, nullptr, nullptr))
            return traceError(error, getFullName());
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        CObject* label = list->child(int(i));
        if (CError* error = label->setAttr(CString("title"), names[i], true))
            return traceError(error, getFullName());
        if (CError* error = label->setAttr(CString("color"), colors[i], true))
            return traceError(error, getFullName());
    }
    return nullptr;
}

// --- events ---

CError* CSpectrumContainer::onFreeze(CAttrMap& args) {
    // Static slots are left out, so freezing affects only live, underlay and imported spectra.
    std::vector<CSpectrumSlot*> slots = {&mLiveSlot, &mUnderlaySlot};
    for (auto& slot : mImportSlots)
        slots.push_back(slot.get());
    for (CSpectrumSlot* slot : slots)
        for (CSpectrum* child : {slot->primary, slot->secondary})
            if (child != nullptr)
                if (CError* error = child->runEvent(CString("freeze"), &args))
                    return traceError(error, getFullName());
    return nullptr;
}

CError* CSpectrumContainer::onSpecImportListReady() { return traceError(updateImportList(), getFullName()); }

CError* CSpectrumContainer::onSpecStaticListReady() { return traceError(updateStaticSpectra(), getFullName()); }

CError* CSpectrumContainer::onUpdateSlotNames() { return traceError(updateParamState(mImportSlotsParam), getFullName()); }

// --- operations nothing in the description calls ---

void CSpectrumContainer::clearLiveSpectra() {
    // Only enabled live and underlay slots are reset. Import and static children keep their
    // frames.
    for (CSpectrumSlot* slot : {&mLiveSlot, &mUnderlaySlot})
        if (slot->isEnabled)
            for (CSpectrum* child : {slot->primary, slot->secondary})
                if (child != nullptr)
                    child->onVizReset();
}

CSpectrum* CSpectrumContainer::getStaticSpectrum(std::int32_t i) const {
    return i >= 0 && i < std::int32_t(mStaticSlots.size()) ? mStaticSlots[std::size_t(i)]->primary : nullptr;
}

bool CSpectrumContainer::hasLiveSpectrumData(std::int32_t k) const {
    // k selects the live slot's primary (0) or secondary (1) child. Any other k finds no child,
    // and the call then does nothing.
    const CSpectrum* child = k == 0 ? mLiveSlot.primary : k == 1 ? mLiveSlot.secondary : nullptr;
    return child != nullptr && child->hasSpectrumData();
}

CError* CSpectrumContainer::captureLiveSpectrum(std::int32_t s, std::int32_t k) {
    CSpectrum* child = k == 0 ? mLiveSlot.primary : k == 1 ? mLiveSlot.secondary : nullptr;
    if (child == nullptr || mStaticDataParam == nullptr)
        return nullptr;
    if (CError* error = child->storeToDataParam(mStaticDataParam, s))
        return traceError(error, getFullName());
    // After the record is stored, static slot s is enabled by setting element s of the enable
    // parameter to 1.
    if (mStaticEnableParam != nullptr) {
        CUIParamValue on;
        on[0] = 1.0;
        mStaticEnableParam->setPlainValue(s, -1, on);
    }
    return nullptr;
}

CError* CSpectrumContainer::generateReferenceSpectrum(std::int32_t s, std::int32_t m) {
    // An m outside 0 to kReferenceCurveCount − 1 is ignored.
    if (mStaticDataParam == nullptr || m < 0 || m >= kReferenceCurveCount)
        return nullptr;
    auto spectrum = std::make_unique<CAudioVizDataSpectrum>();
    spectrum->sampleRate = 44100.0;
    spectrum->fftSize = 4096;
    spectrum->averagingType = 2;
    spectrum->averagingTime = 60.0;
    spectrum->window = 0;
    // A 4096-point FFT at 44.1 kHz has 2049 bins, and bin k lies at k · 44100 / 4096 Hz; for
    // example k = 1 is about 10.77 Hz and k = 2048 is 22050 Hz.
    spectrum->values.resize(2049);
    for (std::int32_t k = 1; k <= 2048; ++k)
        spectrum->values[k] = referenceLevel(m, k * 44100.0 / 4096.0);
    // Bin 0 is at 0 Hz, where referenceLevel takes the log of zero, so it copies bin 1.
    spectrum->values[0] = spectrum->values[1];
    CSpectrumData data;
    data.setFromSpectrum(*spectrum, CString("1"), CString("C"), false);
    CByteBuffer record;
    if (CError* error = data.saveToBuffer(record))
        return traceError(error, getFullName());
    // The record replaces data item 0 of element s, the item loadStaticData reads for static slot
    // s. The slot is then enabled as in captureLiveSpectrum.
    mStaticDataParam->setDataItem(s, 0, record);
    if (mStaticEnableParam != nullptr) {
        CUIParamValue on;
        on[0] = 1.0;
        mStaticEnableParam->setPlainValue(s, -1, on);
    }
    return nullptr;
}

} // namespace tal
