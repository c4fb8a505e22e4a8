/*
 * Decodes and measures UTF-8 within the limits encodeUtf8 keeps, so an accepted sequence writes
 * back byte for byte.
 */
#include "Core/Utf8.h"

namespace tal {

int utf8SequenceLength(const unsigned char* bytes, std::size_t available, std::uint32_t* codePoint) noexcept {
    if (available == 0)
        return 0;
    const unsigned char lead = bytes[0];
    if (lead < 0x80) {
        if (codePoint != nullptr)
            *codePoint = lead;
        return 1;
    }
    // Leads 0x80 to 0xC1 (continuations and overlong two-byte leads) and 0xF5 upward (beyond
    // U+10FFFF) start no sequence.
    const std::size_t n = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (n == 0 || n > available)
        return 0;
    // Example: E2 82 AC keeps 0x2 from the lead and builds 0x82 and then 0x20AC, so the result is
    // 3.
    std::uint32_t c = lead & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((bytes[k] & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (bytes[k] & 0x3F);
    }
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || !isEncodableCodePoint(c))
        return 0;
    if (codePoint != nullptr)
        *codePoint = c;
    return int(n);
}

std::int64_t utf8Length(const char* text) noexcept {
    std::int64_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        n += *p < 0x80 ? 1 : 2;
    return n;
}

std::int64_t utf8Length(const char32_t* text) noexcept {
    std::int64_t n = 0;
    std::uint8_t scratch[4];
    for (const char32_t* p = text; *p != 0; ++p)
        n += encodeUtf8(std::uint32_t(*p), scratch);
    return n;
}

} // namespace tal
