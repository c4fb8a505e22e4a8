#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tal {
class CLinearBitmap;
}

// PNG files of bitmaps (libpng): specimen sheets of the asset tool and the reference images of the
// tests. Pixels are 8-bit RGB; a bitmap's X byte is dropped.
namespace delmaro_tool {

// The bitmap's pixels as RGB rows without padding (3 bytes per pixel).
std::vector<std::uint8_t> rgbOf(const tal::CLinearBitmap& bitmap);
// The bytes of a PNG file of RGB rows without padding; false with a reason in error (an empty
// picture is not encoded).
bool encodePng(int width, int height, const std::uint8_t* rgb, std::vector<std::uint8_t>& png, std::string& error);
// Writes the picture (RGB rows as for encodePng), or the bitmap, whole or not at all; false with a
// reason in error.
bool writePngFile(const std::string& path, int width, int height, const std::uint8_t* rgb, std::string& error);
bool writePngFile(const std::string& path, const tal::CLinearBitmap& bitmap, std::string& error);
// Reads a PNG of any colour type as RGB rows without padding (3 bytes per pixel).
bool readPngFile(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb, std::string& error);

} // namespace delmaro_tool
