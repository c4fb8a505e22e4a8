/*
 * Indexes tables of named blobs into one process-wide sorted map from name to payload. Each blob
 * starts with a 4-byte little-endian length followed by that many bytes. find looks a name up, and
 * clear empties the map.
 */
#include "Core/CResourceMap.h"

#include "Core/ByteOrder.h"

namespace tal {

namespace {

CSortedMap<CString, CResourceMap::CPayload>& resourceMap() {
    static CSortedMap<CString, CResourceMap::CPayload> map;
    return map;
}

} // namespace

void CResourceMap::indexTable(const CResourceEntry* table) {
    // A table ends at a null entry or at the first entry with a null blob. A repeated name
    // replaces the earlier payload, which points into the blob itself.
    for (const CResourceEntry* e = table; e != nullptr && e->blob != nullptr; ++e) {
        const std::uint8_t* b = e->blob;
        const std::uint32_t length = loadLE32(b);
        resourceMap().findOrAdd(CString(e->name))->value = CPayload{b + 4, std::int32_t(length)};
    }
}

const CResourceMap::CPayload* CResourceMap::find(const CString& name) noexcept {
    const auto* node = resourceMap().find(name);
    return node ? &node->value : nullptr;
}

void CResourceMap::clear() noexcept { resourceMap().clear(); }

} // namespace tal
