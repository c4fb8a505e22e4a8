#pragma once
#include "UI/Controls/CControlPointRef.h"

#include <cstdint>
#include <vector>

namespace tal {

class CControlSurfaceBase;
class CError;

// Editing the points of a curve-editor layer in simple xy mode, where the points are the elements
// of the layer's xy parameter kept sorted by x and the first and last point are end points: adding
// a point between the ends, removing one (an end point only gets its default height back),
// resetting an end point and sorting the elements again after a change. Stateless; UI thread only.
class CControlSurfaceXYPoints {
public:
    // A new value (normalised x, y) entered by sortXYPoints.
    struct CNewPoint {
        double x, y;
    };

    // Sorts the layer's xy elements by x (equal x keep their order; a new point enters after its
    // equals), moves the point records and every reference to a moved point with them, and writes
    // the sorted elements as one replacing change when anything moved or a point was added. Only in
    // simple xy mode with an xy parameter and enable set. The point count's error is returned.
    [[nodiscard]] static CError* sortXYPoints(CControlSurfaceBase& surface, std::int32_t layer, bool enable,
                                              std::int32_t group, const CNewPoint* newPoint);
    // The end point's height back to its default, sent at once; the selection and hover are cleared.
    [[nodiscard]] static CError* resetEndPoint(CControlSurfaceBase& surface, const CControlPointRef& ref);
    // Adds a point at display position (x, y) between the end points (nothing within 0.001 of
    // either end); the caller commits the undo step. lastAddedPoint names the new point.
    [[nodiscard]] static CError* addPoint(CControlSurfaceBase& surface, std::int32_t layer, std::int32_t group,
                                          double x, double y);
    // Removes point ref.point of every group in groups (an end point is reset instead); commitUndo
    // ends the undo step "Control point remove".
    [[nodiscard]] static CError* removePoint(CControlSurfaceBase& surface, const CControlPointRef& ref,
                                             const std::vector<std::int32_t>& groups, bool commitUndo);
};

} // namespace tal
