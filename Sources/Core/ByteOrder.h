#pragma once
// Reads of numbers stored low byte first, as the framework's file and record formats store them.
#include <cstdint>

namespace tal {

// The 32-bit number whose four bytes start at p, low byte first.
[[nodiscard]] inline std::uint32_t loadLE32(const std::uint8_t* p) noexcept {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

} // namespace tal
