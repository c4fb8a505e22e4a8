#pragma once
// The palette parameter's item as the editor stores it: a version, per colour its name, brightness,
// contrast, opacity and three tones, and an empty name that ends the list.

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"

#include <cstdint>
#include <vector>

namespace tal::test {

struct CPaletteItemEntry {
    const char* name;
    double brightness, contrast, opacity;
    std::int32_t tone, tone2, tone3;
};

// An item of a version with its entries and the terminator; cut: drop that many bytes at the end.
inline CByteBuffer paletteItem(std::uint32_t version, const std::vector<CPaletteItemEntry>& entries, int cut = 0) {
    CWriteSeqBuffer out;
    delete out.write32(version);
    for (const CPaletteItemEntry& e : entries) {
        delete out.writeString(CString(e.name));
        for (double x : {e.brightness, e.contrast, e.opacity})
            delete out.writeDouble(x);
        for (std::int32_t t : {e.tone, e.tone2, e.tone3})
            delete out.write32(std::uint32_t(t));
    }
    delete out.writeString(CString());
    CByteBuffer bytes;
    out.moveTo(bytes);
    return CByteBuffer(bytes.data(), bytes.size() - cut);
}

} // namespace tal::test
