#pragma once
#include <cstdint>
#include <vector>

namespace tal {

class CControlSurfaceBase;
class CError;

// Switching a curve-editor layer in and out of freeform drawing. On, the layer's points become a
// dense row of evenly spaced points resampled from the curve through the old ones, so the curve can
// be drawn by hand; off, the row is thinned out to the points that carry its shape. Both rewrite
// the layer's xy parameter in one replacing change and record one undo step "Freeform drawing mode
// toggle"; the points themselves follow when the parameter reports the change. Stateless; UI
// thread only.
class CControlSurfaceFreeform {
public:
    struct CPointXY {
        double x, y;
    };

    // Switches the layer's freeform drawing on or off. Nothing when it already is in that state.
    // The layer must exist and bind both "ui-param-xy" and "ui-param-freeform-drawing", switching on
    // needs a freeform point count of at least 2, and the layer's point count must be readable;
    // otherwise an error is returned and nothing has changed.
    [[nodiscard]] static CError* setFreeformDrawing(CControlSurfaceBase& surface, std::int32_t layer, bool on);

    // Removes, from the second point to the last but one, every point nearer than threshold to
    // the line through its neighbours (the next point then is tested against the same left
    // neighbour). The first and the last point stay; so does a point between two that coincide.
    static void thinOut(std::vector<CPointXY>& points, double threshold);
};

} // namespace tal
