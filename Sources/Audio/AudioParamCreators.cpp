/*
 * Publishes a fixed table that pairs each audio parameter type name with a function making a new
 * object of that class and the scheme initializer to use for it. A reader walks the entries until
 * the one with an empty name and null functions. Only the enum converter brings its own
 * initScheme; every other entry uses CObject's.
 */
#include "Audio/AudioParamCreators.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamFilterBypassGroupSoloDef.h"
#include "Audio/CAudioParamFilterBypassMSDef.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamSharedStorage.h"
#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"

namespace tal {

namespace {

// One instantiation per class gives each entry a plain function pointer; the object comes from
// new, and nothing here keeps it.
template <class T>
CObject* create() {
    return new T();
}

// The entries stand sorted by name. The final entry, with an empty name and null pointers, marks
// the end, so a reader stops there rather than counting entries.
const CCreatorTableEntry kAudioParamCreators[] = {
    {"audio:cvt-bw", &create<CAudioParamConverterBW>, &CObject::initScheme},
    {"audio:cvt-enum", &create<CAudioParamConverterEnum>, &CAudioParamConverterEnum::initScheme},
    {"audio:cvt-freq", &create<CAudioParamConverterFreq>, &CObject::initScheme},
    {"audio:cvt-gain", &create<CAudioParamConverterGain>, &CObject::initScheme},
    {"audio:cvt-percent", &create<CAudioParamConverterPercent>, &CObject::initScheme},
    {"audio:cvt-real", &create<CAudioParamConverterReal>, &CObject::initScheme},
    {"audio:cvt-text", &create<CAudioParamConverterText>, &CObject::initScheme},
    {"audio:cvt-time", &create<CAudioParamConverterTime>, &CObject::initScheme},
    {"audio:param", &create<CAudioParamDef>, &CObject::initScheme},
    {"audio:param-alloc", &create<CAudioParamAllocDef>, &CObject::initScheme},
    {"audio:param-collector", &create<CAudioParamCollector>, &CObject::initScheme},
    {"audio:param-filter-bypass-group-solo", &create<CAudioParamFilterBypassGroupSoloDef>, &CObject::initScheme},
    {"audio:param-filter-bypass-ms", &create<CAudioParamFilterBypassMSDef>, &CObject::initScheme},
    {"audio:param-remap", &create<CAudioParamRemapDef>, &CObject::initScheme},
    {"audio:param-shared-storage", &create<CAudioParamSharedStorage>, &CObject::initScheme},
    {"", nullptr, nullptr},
};

} // namespace

// Returns the static table itself, which lives for the whole program and carries its own
// terminator.
const CCreatorTableEntry* audioParamCreatorTable() {
    return kAudioParamCreators;
}

} // namespace tal
