/*
 * Moves 8-bit RGB pixels between tal bitmaps, memory and PNG files through libpng's simplified
 * API. rgbOf flattens a bitmap, encodePng compresses the rows into memory, and writePngFile
 * encodes the picture completely before it touches the file. readPngFile asks libpng to convert
 * any input to RGB.
 */
#include "PngFile.h"

#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CSystem.h"
#include "Core/Log.h"
#include "Other/CLinearBitmap.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace delmaro_tool {

std::vector<std::uint8_t> rgbOf(const tal::CLinearBitmap& bitmap) {
    // Negative sizes count as zero, which gives an empty vector. Only the first three bytes of
    // each pixel are copied.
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
    // One pass into room for the largest file the picture can make (libpng measures only by
    // compressing, so measuring first compressed every picture twice). The room is left
    // uninitialised: only the pages the compressed file fills are touched.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    const std::unique_ptr<std::uint8_t[]> room(new (std::nothrow) std::uint8_t[size]);
    if (room == nullptr) {
        error = "the picture is too large to encode";
        return false;
    }
    // Row stride 0 lets libpng derive rows of width*3 bytes. On success, size is changed to the
    // bytes actually written, and png is made to hold exactly that many.
    if (png_image_write_to_memory(&image, room.get(), &size, 0, rgb, 0, nullptr) != 0) {
        png.assign(room.get(), room.get() + size);
        return true;
    }
    // image.message is read before png_image_free releases the image.
    error = std::string("the picture cannot be encoded: ") + image.message;
    png_image_free(&image);
    return false;
}

bool writePngFile(const std::string& path, const tal::CLinearBitmap& bitmap, std::string& error) {
    return writePngFile(path, bitmap.width(), bitmap.height(), rgbOf(bitmap).data(), error);
}

bool writePngFile(const std::string& path, int width, int height, const std::uint8_t* rgb, std::string& error) {
    std::vector<std::uint8_t> png;
    // Encoding finishes before the file is opened, so a picture that cannot be encoded leaves any
    // existing file as it was.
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
    // Set after reading the header, so libpng converts any colour type or depth to 8-bit RGB, and
    // PNG_IMAGE_SIZE then gives width*height*3.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        error = "cannot decode '" + path + "': " + image.message;
        png_image_free(&image);
        return false;
    }
    // Width and height change only on success.
    width = int(image.width);
    height = int(image.height);
    return true;
}

} // namespace delmaro_tool
