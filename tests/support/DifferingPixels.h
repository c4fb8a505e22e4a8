#pragma once
// Pixel pictures of a window's area taken twice (as XGetImage gives them, one value a pixel, or as
// bytes, one a channel), compared.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tal::test {

// How many pixels differ between two pictures of one area; -1 when their sizes differ.
inline int differingPixels(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

// How far two byte pictures of the same size lie apart: the largest difference of a byte, and how
// many bytes differ.
struct CByteDifference {
    int worst = 0;
    std::size_t differing = 0;
};
inline CByteDifference byteDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    CByteDifference out;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        out.worst = std::max(out.worst, d);
        out.differing += d > 0 ? 1 : 0;
    }
    return out;
}

} // namespace tal::test
