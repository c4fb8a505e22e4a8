#include "PngFile.h"

#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CSystem.h"
#include "Core/Log.h"
#include "Other/CLinearBitmap.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace delmaro_tool {

std::vector<std::uint8_t> rgbOf(const tal::CLinearBitmap& bitmap) {
    std::vector<std::uint8_t> rgb(std::size_t(std::max(bitmap.width(), 0)) * std::size_t(std::max(bitmap.height(), 0)) * 3);
    for (std::int32_t y = 0; y < bitmap.height(); ++y)
        for (std::int32_t x = 0; x < bitmap.width(); ++x)
            std::memcpy(&rgb[(std::size_t(y) * std::size_t(bitmap.width()) + std::size_t(x)) * 3], bitmap.pixel(x, y), 3);
    return rgb;
}

bool encodePng(int width, int height, const std::uint8_t* rgb, std::vector<std::uint8_t>& png, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "an empty picture is not written";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // The first call measures, the second writes.
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb, 0, nullptr) != 0) {
        png.resize(size);
        if (png_image_write_to_memory(&image, png.data(), &size, 0, rgb, 0, nullptr) != 0) {
            png.resize(size);
            return true;
        }
    }
    error = std::string("the picture cannot be encoded: ") + image.message;
    png_image_free(&image);
    return false;
}

bool writePngFile(const std::string& path, const tal::CLinearBitmap& bitmap, std::string& error) {
    return writePngFile(path, bitmap.width(), bitmap.height(), rgbOf(bitmap).data(), error);
}

bool writePngFile(const std::string& path, int width, int height, const std::uint8_t* rgb, std::string& error) {
    std::vector<std::uint8_t> png;
    if (!encodePng(width, height, rgb, png, error))
        return false;
    const tal::CString name = tal::CSystem::fromSystemPath(path.c_str());
    tal::CError* err = tal::CFileWriter::rewrite(name, [&png](tal::CFileWriter& file) {
        return file.write(png.data(), std::int32_t(png.size()));
    });
    if (err == nullptr)
        return true;
    error = "cannot write '" + path + "': " + tal::joinErrorLines(err).narrowed().chars8();
    delete err;
    return false;
}

bool readPngFile(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        error = "cannot read '" + path + "': " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        error = "cannot decode '" + path + "': " + image.message;
        png_image_free(&image);
        return false;
    }
    width = int(image.width);
    height = int(image.height);
    return true;
}

} // namespace delmaro_tool
