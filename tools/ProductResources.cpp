/*
 * Loads the product's resource files named in a build-time list and registers them with
 * tal::CResourceMap as an embedded table. Each file becomes a blob with a length prefix. The
 * statics keep the blobs, names and table alive, because the index points into them.
 */
#include "ProductResources.h"

#include "Core/CResourceMap.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

namespace delmaro_tool {

namespace {
std::string& madeHere() {
    static std::string name;
    return name;
}
} // namespace

void setProductResourceMadeHere(const std::string& name) { madeHere() = name; }

std::string indexProductResources() {
    // Each blob is the payload's u32 little-endian length, then the payload, as in an embedded table.
    static std::vector<std::vector<std::uint8_t>> blobs;
    static std::vector<std::string> names;
    static std::vector<tal::CResourceEntry> table;
    // A filled table means an earlier call succeeded.
    if (!table.empty())
        return {};
    std::vector<std::string> fields;
    // The list alternates name and path, separated by "|"; a trailing odd field is ignored.
    std::stringstream list(TAL_PRODUCT_RESOURCE_FILES);
    for (std::string field; std::getline(list, field, '|');)
        fields.push_back(field);
    std::vector<std::vector<std::uint8_t>> readBlobs;
    std::vector<std::string> readNames;
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        std::ifstream in(fields[i + 1], std::ios::binary);
        // Only the resource named by setProductResourceMadeHere may be missing.
        if (!in && fields[i] == madeHere())
            continue;
        if (!in)
            return "cannot read the product resource '" + fields[i + 1] + "' (build the plug-in first)";
        std::vector<std::uint8_t> blob(4);
        char piece[1 << 16];
        while (in.read(piece, sizeof piece), in.gcount() > 0)
            blob.insert(blob.end(), piece, piece + in.gcount());
        const auto size = std::uint32_t(blob.size() - 4);
        // Little-endian: a 300-byte payload gives the prefix 2C 01 00 00.
        for (int b = 0; b < 4; ++b)
            blob[b] = std::uint8_t(size >> (8 * b));
        readBlobs.push_back(std::move(blob));
        readNames.push_back(fields[i]);
    }
    // The statics change only after every file has been read, so a failed call leaves the table
    // empty and a later call tries again.
    blobs = std::move(readBlobs);
    names = std::move(readNames);
    for (std::size_t i = 0; i < blobs.size(); ++i)
        table.push_back({blobs[i].data(), names[i].c_str()});
    // A null entry ends the table.
    table.push_back({nullptr, nullptr});
    tal::CResourceMap::indexTable(table.data());
    return {};
}

} // namespace delmaro_tool
