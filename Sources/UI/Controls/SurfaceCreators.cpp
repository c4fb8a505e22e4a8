/*
 * Pairs each curve-editor tag with its class's create and initScheme functions for the creator
 * registry. The table ends with an all-null entry that marks its end for whatever walks it.
 */
#include "UI/Controls/SurfaceCreators.h"

#include "UI/Controls/CControlSurface.h"
#include "UI/Controls/CControlSurfaceLayer.h"
#include "UI/Controls/CControlSurfaceSelBand.h"
#include "UI/Controls/CHoverblockFullController.h"

namespace tal {

const CCreatorTableEntry kSurfaceCreatorTable[] = {
    {"ui:control-surface", &CControlSurface::create, &CControlSurface::initScheme},
    {"ui:control-surface-layer", &CControlSurfaceLayer::create, &CControlSurfaceLayer::initScheme},
    {"ui:control-surface-selband", &CControlSurfaceSelBand::create, &CControlSurfaceSelBand::initScheme},
    {"ui:hoverblock-full-controller", &CHoverblockFullController::create, &CHoverblockFullController::initScheme},
    {nullptr, nullptr, nullptr},
};

} // namespace tal
