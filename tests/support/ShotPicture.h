#pragma once
#include "Other/CLinearBitmap.h"
#include "PngFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tal::test {

// A picture `delmaro-tool shot` wrote, read back as rows of red, green and blue bytes.
struct ShotPicture {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;

    // Reads the PNG; false with the reason in error.
    bool read(const std::string& png, std::string& error) {
        return delmaro_tool::readPngFile(png, width, height, rgb, error);
    }
    // The pixel at (x, y) as six lower-case hexadecimal digits ("1b1f25").
    std::string colourAt(int x, int y) const {
        char text[8];
        const std::uint8_t* p = &rgb[std::size_t((y * width + x) * 3)];
        std::snprintf(text, sizeof text, "%02x%02x%02x", p[0], p[1], p[2]);
        return text;
    }
    // The picture as an opaque bitmap (for the reference-image check); false when it has no size.
    bool toBitmap(CLinearBitmap& bitmap) const {
        if (bitmap.setSize(width, height, true) != nullptr)
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = bitmap.pixel(x, y);
                std::memcpy(p, &rgb[std::size_t((y * width + x) * 3)], 3);
                p[3] = 255;
            }
        return true;
    }
};

} // namespace tal::test
