#pragma once
#include "Core/CString.h"

#include <initializer_list>
#include <string_view>

namespace tal {

// A 32-bit copy of an ASCII text, for the wide paths of the string code.
inline CString widened(const char* ascii) {
    CString s(ascii);
    s.widen(s.length());
    return s;
}

// A 32-bit string holding the given code points (a zero among them stays a character).
inline CString wideOf(std::u32string_view points) {
    CString s;
    s.widen(0);
    s.setLength(int(points.size()), false);
    for (std::size_t i = 0; i < points.size(); ++i)
        s.chars32()[i] = points[i];
    return s;
}

inline CString wideOf(std::initializer_list<char32_t> points) {
    return wideOf(std::u32string_view(points.begin(), points.size()));
}

} // namespace tal
