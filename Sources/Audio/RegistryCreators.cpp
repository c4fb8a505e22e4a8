/*
 * Supplies the registry creator table, which pairs each registry type name with its object factory
 * and scheme initialiser for the control-change table, the external parameters and the parameter
 * registry.
 */
#include "Audio/RegistryCreators.h"

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamRegistry.h"

namespace tal {

namespace {

const CCreatorTableEntry kRegistryCreators[] = {
    {"audio:cctable", &createObject<CAudioCCTable>, &CObject::initScheme},
    {"audio:ext-param", &createObject<CAudioExtParam>, &CObject::initScheme},
    {"audio:ext-param-list", &createObject<CAudioExtParamList>, &CObject::initScheme},
    {"audio:param-registry", &createObject<CAudioParamRegistry>, &CObject::initScheme},
    {"", nullptr, nullptr},
};

} // namespace

// The table has static storage, so the returned pointer stays valid for the whole program.
const CCreatorTableEntry* registryCreatorTable() {
    return kRegistryCreators;
}

} // namespace tal
