#pragma once
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

#include <cstdint>

namespace tal {

class CObjectScheme;

// "ui:control-surface-selband": the small view that holds the previous / next band buttons. With
// "is-use-params" on it steps the 1-based band-selection parameter ".ui-param-band-sel" itself on
// "sel-next" / "sel-prev", wrapping around the band count ".ui-param-band-count" (0 = no band, so
// from none "sel-next" gives band 1 and "sel-prev" the last band). Off, it is a plain container
// whose buttons talk to the curve editor directly and whose own events do nothing.
// Owned by the object tree; does not own the parameters (its children). Editor thread only.
class CControlSurfaceSelBand : public CView, public CUIParamUpdateHandler {
public:
    static CObject* create();
    static void initScheme(CObjectScheme* scheme);
    CControlSurfaceSelBand() = default;
    ~CControlSurfaceSelBand() override;

    // Registers both parameter slots (required) when "is-use-params" is on.
    [[nodiscard]] CError* init() override;

    [[nodiscard]] virtual CError* onSelNext();
    [[nodiscard]] virtual CError* onSelPrev();

    // The band selection after stepping sel by delta through 1..count: below 1 wraps to count,
    // above count to 1.
    static std::int32_t steppedSelection(std::int32_t sel, std::int32_t delta, std::int32_t count) noexcept;

private:
    // Writes the stepped selection; nothing unless both parameters are bound and active.
    void stepSelection(std::int32_t delta);

    std::int32_t mCountSlot = -1;
    std::int32_t mSelSlot = -1;
};

} // namespace tal
