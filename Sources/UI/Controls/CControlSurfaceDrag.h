#pragma once
#include "UI/CDragInfo.h"
#include "UI/Controls/CControlPointRef.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tal {

class CControlSurfaceBase;
class CError;
struct CLayerRecord;
class CUIParam;

// The curve editor's drag engine: turns pointer motion into new point values while the user drags.
// A point drag records where every selected point started and keeps the selection's bounding box
// inside the plot; each move recomputes every selected point from its start position (axis locks,
// fine mode, group scaling about the middle line, glued mode, neighbour distances, the parameter
// range) and marks it for sending, so the parameters follow the update timer, not the mouse.
// Horizontal drags change bandwidth or dyn values; the freehand step draws values over the points.
// Embedded in the surface, which it points at without owning. UI thread only.
class CControlSurfaceDrag {
public:
    void setOwner(CControlSurfaceBase* owner) noexcept { mOwner = owner; }

    // Starts the point drag with its origin at the press position (pressX, pressY surface pixels)
    // while the pointer is at (x, y), and decides what is grabbed: the sweep's band, ref, the point
    // under the press, else the segment there.
    [[nodiscard]] CError* startPointDrag(const CControlPointRef* ref, double x, double y, double pressX, double pressY);
    // Records the start of every selected point and its drag slot, the pointer's offset from the
    // focus point (withOffset) and the limits that keep the selection's bounding box in the plot.
    void setupDragLimits(bool withOffset);
    // One move of the point drag; mirror moves the linked layer's point the opposite way.
    [[nodiscard]] CError* applyPointDrag(bool mirror, bool fine);
    [[nodiscard]] CError* startBandwidthDrag();
    [[nodiscard]] CError* startDynDrag();
    // One move of the horizontal bandwidth or dyn drag; the value follows at once when the pointer
    // turns back after running past an end.
    [[nodiscard]] CError* dragBandwidth(bool fine);
    [[nodiscard]] CError* dragDyn(bool fine);
    void stopBandwidthDrag();
    void stopDynDrag();
    // Sets the point drag's axis locks; an axis whose lock changes keeps its present position
    // (zero: its offset 0).
    void setAxisLocks(bool lockX, bool lockY, bool zeroX = false, bool zeroY = false);
    // Starts freehand drawing at (x, y): no path yet.
    void startFreehand(double x, double y) noexcept;
    // One step of freehand drawing to (x, y); ctrl draws the default heights.
    [[nodiscard]] CError* drawFreehand(bool ctrl, double x, double y);
    // The pixel position of the point in focus (the grabbed point, or the place along the grabbed
    // segment); false when there is none.
    bool getFocusPointPosition(double out[2]);

    // --- state ---
    CDragInfo pointDrag;
    CDragInfo bandwidthDrag;
    CDragInfo dynDrag;
    std::int32_t dragSegment = -1;
    double dragSegmentFraction = 0.0;
    double pressPos[2] = {0.0, 0.0};
    double pressOffset[2] = {0.0, 0.0};
    std::vector<std::pair<double, double>> dragStarts;
    CControlPointRef scaleAnchor;
    double scaleDirection = 1.0;
    bool isDragMoving = false;
    bool isSegmentPairChanged = false;
    bool isBandwidthDragActive = false;
    bool isDynDragActive = false;
    bool isScaleMultiplePoints = true;
    std::vector<CUIParam*> gestureParams;   // not owned: the layer's bindings of the gesture
    std::vector<double> bandwidthDragStarts;
    std::vector<double> dynDragStarts;
    double freehandLastPos[2] = {0.0, 0.0};
    double freehandPathLength = 0.0;
    double freehandRightButtonDelta = 3.0;

private:
    // The bandwidth and the dyn drag: the same algorithm on their own field, drag and start values.
    enum class Field { kBandwidth, kDyn };
    [[nodiscard]] CError* startFieldDrag(Field field);
    [[nodiscard]] CError* dragField(Field field, bool fine);
    // The first move: switches selected bands that are off back on and collects the gesture's bindings.
    [[nodiscard]] CError* beginMove(bool& isLayerValid);
    // x' or y' kept minDistance from the point's neighbours on the layer's own axis.
    static double keepNeighbourDistance(double v, const CLayerRecord& layer, std::int32_t p, bool isY);

    CControlSurfaceBase* mOwner = nullptr;   // not owned: the surface embeds this record
};

} // namespace tal
