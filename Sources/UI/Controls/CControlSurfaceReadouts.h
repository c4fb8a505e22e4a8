#pragma once
#include "Core/CTarget.h"

#include <cstdint>

namespace tal {

class CControlSurfaceVisual;
class CObject;
class CError;
class CMinMax;
class CObjectScheme;
class CSpectrumContainer;

// The cursor readouts of the curve editor: what lies under the pointer or which band is edited,
// published as "curpos-*" attributes of the surface for the readout captions (frequency, note and
// cents, gain, alternative level, bandwidth, dyn, row placement and visibility, the current band's
// colour), the two crosshair rectangles and the layer's hover parameter. Updates are coalesced: a
// request posts "update-exported-readouts" to the surface by its name at most once until it has
// run, so a surface released in between receives nothing.
// Part of the surface, which owns it. Editor thread only.
class CControlSurfaceReadouts {
public:
    // Adds the surface's event "update-exported-readouts" to its scheme.
    static void initScheme(CObjectScheme* scheme);

    // Posts the update to the surface unless one is pending.
    void request(CObject& surface);
    bool isPending() const noexcept { return mIsPending; }
    // The posted update: clears the pending flag, then recomputes every readout.
    [[nodiscard]] CError* onPosted(CControlSurfaceVisual& surface);

    // Recomputes the readout attributes, the crosshair and the hover parameter from the surface's
    // state. A failed attribute write ends the run with its error.
    [[nodiscard]] static CError* update(CControlSurfaceVisual& surface);

    // Binds the spectrum container named by the surface's attribute "spectrum-container".
    void bindSpectrumContainer(CObject& surface);
    // The level difference of two spectra at the pointer: the live primary spectrum against the
    // underlay's (or, without one, the live secondary) as "curpos-db-delta", with
    // "curpos-db-delta-opacity" 1 while both show a spectrum and the pointer is on the surface.
    // Nothing without a container.
    [[nodiscard]] CError* updateSpectrumDelta(CControlSurfaceVisual& surface);

    ~CControlSurfaceReadouts() { mSpectrumContainer.reset(); }

private:
    bool mIsPending = false;
    CTarget<CSpectrumContainer> mSpectrumContainer;
};

} // namespace tal
