// libFuzzer target for the font reader: whatever the bytes, reading a font must fail cleanly or
// give a font that writes back and reads again to the same record, and whose glyphs set a line of
// text (each glyph's first layer at the window scale, the pen moved by its advance, characters the
// font lacks drawn with its fallback glyph) inside the bitmap's memory. The seeds are the packed
// fonts the editor ships, read as they are; the input's size chooses the window scale and where
// the line starts.
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "FuzzSupport.h"
#include "Other/CColor.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageDraw.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace tal;

namespace {

// The layer that draws character code c: its glyph's first layer, else the fallback glyph's.
CImageLayer* glyphLayer(const CFont& font, std::int32_t c) {
    for (const std::int32_t code : {c, CFont::kFallbackGlyph}) {
        if (code < 0 || code >= font.imageCount())
            continue;
        const CImage* image = font.image(code);
        if (image != nullptr && image->layerCount() > 0)
            return image->layer(0);
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    const std::size_t seed = size;
    std::vector<std::uint8_t> bytes(data, data + size);   // exact size: reads beyond are caught
    CFont font;
    CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
    if (CError* err = font.read(in)) {
        delete err;
        return 0;
    }
    fuzz::checkRoundTrip(font, [] { return std::make_unique<CFont>(); });

    CColor tint;
    tint.buildLinearRamp(230, 230, 230);
    CLinearBitmap bitmap;
    delete bitmap.setSize(160, 40, true);
    const double scales[] = {1.0, 2.0, 1.5, 0.5};
    const double scale = scales[seed & 3];
    // Digits, letters, signs the editor writes, a character above the font's range and one below
    // the first printable code.
    const std::int32_t text[] = {'D', 'e', 'l', ' ', '-', '1', '2', '.', '5', 'k', 'H', 'z', 0xB5, 0x2212, 0x1F600, 7};
    double pen = double((seed >> 2) % 64) - 20.0;
    const std::int32_t baseline = 10 + std::int32_t(std::lround(font.ascent() > 0.0 && font.ascent() < 40.0 ? font.ascent() : 0.0));
    for (const std::int32_t c : text) {
        CImageLayer* layer = glyphLayer(font, c);
        if (layer == nullptr)
            continue;
        if (std::int64_t(layer->width()) * layer->height() > 256 * 256)
            continue;   // keeps each run short; large layers are no different
        CImageDraw record;
        CImageDraw::init(record, layer->getScaled(scale), &tint, false, 1.0);
        if (std::isfinite(pen) && std::fabs(pen) < 1e6)
            bitmap.drawImage(record, std::int32_t(pen), baseline, CPixelRect{0, 0, 160, 40});
        const double advance = layer->advance() * scale * layer->inverseScale();
        if (std::isfinite(advance))
            pen += advance;
    }
    return 0;
}
