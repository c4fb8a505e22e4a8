#pragma once
// Pixel pictures of a window's area taken twice (as XGetImage gives them, one value a pixel),
// compared.
#include <cstddef>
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

} // namespace tal::test
