/*
 * Steps a band selection forwards or backwards by one, through two UI parameters, wrapping around
 * at both ends. init registers the count and selection parameters only when "is-use-params" is
 * set. The "sel-next" and "sel-prev" events call stepSelection, which reads both values rounded to
 * integers, computes the neighbouring index in 1..count and writes it to the selection parameter.
 */
#include "UI/Controls/CControlSurfaceSelBand.h"

#include "Core/CError.h"
#include "UI/CUIParam.h"
#include "UI/SchemeThunks.h"

#include <cmath>

namespace tal {

namespace {

// The nearest integer, halves away from zero, of element 0 of the current group.
std::int32_t nearestPlain(CUIParam& param) {
    CUIParamValue value;
    param.getPlainValue(value, 0, -1);
    return static_cast<std::int32_t>(std::round(value[0]));
}

} // namespace

CObject* CControlSurfaceSelBand::create() { return new CControlSurfaceSelBand; }

void CControlSurfaceSelBand::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    using S = CControlSurfaceSelBand;
    addPlainEventOf<S, &S::onSelNext>(scheme, "sel-next");
    addPlainEventOf<S, &S::onSelPrev>(scheme, "sel-prev");
}

CControlSurfaceSelBand::~CControlSurfaceSelBand() = default;

CError* CControlSurfaceSelBand::init() {
    if (CError* error = CView::init())
        return traceError(error, getFullName());
    if (getBoolAttr("is-use-params")) {
        mCountSlot = registerUIParam(CString(".ui-param-band-count"), true);
        mSelSlot = registerUIParam(CString(".ui-param-band-sel"), true);
    }
    return nullptr;
}

CError* CControlSurfaceSelBand::onSelNext() {
    stepSelection(1);
    return nullptr;
}

CError* CControlSurfaceSelBand::onSelPrev() {
    stepSelection(-1);
    return nullptr;
}

// Selection is 1-based and wraps. Example: count 5, sel 5, +1 gives 1; sel 1, -1 gives 5. The sum
// is taken in 64 bits, so extreme inputs cannot overflow. With count 0, a forward step gives 1 and
// a backward step gives 0.
std::int32_t CControlSurfaceSelBand::steppedSelection(std::int32_t sel, std::int32_t delta,
                                                      std::int32_t count) noexcept {
    const std::int64_t e = std::int64_t(sel) + delta;
    if (e < 1)
        return count;
    if (e > count)
        return 1;
    return static_cast<std::int32_t>(e);
}

void CControlSurfaceSelBand::stepSelection(std::int32_t delta) {
    // Without registered slots (when "is-use-params" was off) or active parameters, a step does
    // nothing.
    if (!hasNamedSlots() || !isUIParamActive())
        return;
    CUIParam* count = getActiveUIParam(mCountSlot);
    CUIParam* sel = getActiveUIParam(mSelSlot);
    if (count == nullptr || sel == nullptr)
        return;
    CUIParamValue value;
    value[0] = steppedSelection(nearestPlain(*sel), delta, nearestPlain(*count));
    sel->setPlainValue(0, -1, value);
}

} // namespace tal
