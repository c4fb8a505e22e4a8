#pragma once
#include "Core/CCreatorRegistry.h"

namespace tal {

// The tags of the curve editor: "ui:control-surface-layer",
// "ui:control-surface-selband", "ui:hoverblock-full-controller". Ended by an entry with a null tag.
extern const CCreatorTableEntry kSurfaceCreatorTable[];

} // namespace tal
