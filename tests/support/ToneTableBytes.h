#pragma once
// A colour's tone table as bytes, so that colours compare by their ramps in the palette tests.

#include "Other/CColor.h"

#include <cstdint>
#include <vector>

namespace tal::test {

// The 256 entries of 4 bytes of the colour's tone table, or no bytes before its first build or read.
inline std::vector<std::uint8_t> toneTableBytes(const CColor& color) {
    const std::uint8_t* t = color.toneTable();
    return t != nullptr ? std::vector<std::uint8_t>(t, t + 1024) : std::vector<std::uint8_t>();
}

} // namespace tal::test
