/*
 * Lays out one line of bitmap-font text, which may hold inline image references, into glyph draws
 * and blits them. getGlyph reads the text one position at a time and is shared by getSize and
 * addGlyphPass, so measuring and placing see the same glyphs and advances. The owner must store
 * getSize's result in textWidth/textHeight before buildGlyphList, because the alignment in
 * textLeft and addGlyphPass reads them. buildGlyphList appends the shadow passes and then the text
 * pass, each asking the host for a prepared image draw. draw then replays the list in that order.
 */
#include "UI/CCaptionText.h"

#include "Core/Log.h"
#include "Core/Numeric.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageDraw.h"
#include "Other/CImageLayer.h"
#include "UI/CCaptionTextHost.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

#include <cmath>
#include <string>

namespace tal {

namespace {

// The character's code: the unsigned byte of an 8-bit text, the signed value of a 32-bit one.
std::int32_t codeAt(const CString& text, std::int32_t p) {
    // Narrow text is masked to its byte, so 0xE9 gives 233 rather than a negative code. A wide
    // value that comes out negative is sent to the fallback glyph by getGlyph's code >= 0 test.
    const std::uint32_t c = text.charAt(p);
    return text.isWide() ? std::int32_t(c) : std::int32_t(c & 0xffu);
}

const CImageLayer* firstLayer(const CImage* image) {
    return image != nullptr && image->layerCount() > 0 ? image->layer(0) : nullptr;
}

CString substring(const CString& text, std::int32_t from, std::int32_t to) {
    CString part;
    if (to > from)
        part.appendSub(text, from, to - from);
    return part;
}

// p is the "[". This is false when the text ends before the four characters after it, or when they
// do not spell "IMG=".
bool startsImageReference(const CString& text, std::int32_t p) {
    const char* const tag = "IMG=";
    if (p + 4 >= text.length())
        return false;
    for (int i = 0; i < 4; ++i)
        if (text.charAt(p + 1 + i) != std::uint32_t(static_cast<unsigned char>(tag[i])))
            return false;
    return true;
}

} // namespace

const CFont* CCaptionText::regularFont() const {
    return fontObject != nullptr ? fontObject->font(CFontObject::kRegular) : nullptr;
}

const CImageLayer* CCaptionText::getGlyph(const CFont& font, std::int32_t& p, CString& colorName) const {
    colorName = CString();
    // A plain character whose code has no image in the font gets the fallback glyph, or null when
    // the font holds too few images for that slot.
    if (text.charAt(p) != '[') {
        const std::int32_t code = codeAt(text, p);
        if (const CImageLayer* layer = code >= 0 ? firstLayer(font.image(code)) : nullptr)
            return layer;
        return font.imageCount() > CFont::kFallbackGlyph ? firstLayer(font.image(CFont::kFallbackGlyph)) : nullptr;
    }
    if (startsImageReference(text, p)) {
        const std::int32_t hash = text.findChar('#', p + 5);
        // The reference ends at the first "]" after "#"; a ":" counts only before it, so that a
        // colon later in the text does not swallow the reference.
        const std::int32_t end = hash < 0 ? -1 : text.findChar(']', hash + 1);
        // For "[IMG=icons#3:Accent]", path is "icons", range is "3" and colorName is "Accent".
        // Setting p to the "]" lets the caller's ++p resume after the reference.
        if (end >= 0) {
            const std::int32_t colon = text.findChar(':', hash + 1);
            const bool hasColor = colon >= 0 && colon < end;
            const CString path = substring(text, p + 5, hash);
            const CString range = substring(text, hash + 1, hasColor ? colon : end);
            colorName = hasColor ? substring(text, colon + 1, end) : CString("Text");
            p = end;
            return firstLayer(CImageSetObject::findImage(path, range, true));
        }
    }
    // Bad markup logs the whole text and skips to the next "]". Without one, p becomes the last
    // index, so the caller's loop ends and the rest of the text is dropped.
    const std::string line = std::string("Errors in caption: ") + text.narrowed().chars8();
    writeLog(line.c_str(), true);
    const std::int32_t close = text.findChar(']', p);
    p = close >= 0 ? close : text.length() - 1;
    return nullptr;
}

void CCaptionText::getSize(double& width, double& height, bool precise) const {
    width = 0.0;
    height = 0.0;
    const CFont* font = regularFont();
    if (font == nullptr || text.isEmpty())
        return;
    // Worked numbers at scale 1.5 with advance 7: a middle character adds floor(10.5) = 10. A last
    // character adds 10.5 when precise and 11 otherwise. Inline images are rounded the same way in
    // both modes, as addGlyphPass does.
    const double q = precise ? 1000.0 : 1.0;
    height = font->ascent() * scale + font->descent() * scale;
    CString colorName;
    for (std::int32_t p = 0; p < text.length(); ++p) {
        const CImageLayer* layer = getGlyph(*font, p, colorName);
        if (layer == nullptr)
            continue;
        const double inverse = layer->inverseScale();
        if (!colorName.isEmpty()) {
            width += std::round((layer->width() + layer->extraWidth()) * scale * inverse);
            height = std::max(height, (layer->height() + layer->extraHeight()) * scale * inverse);
        } else if (p == text.length() - 1) {
            width += std::round(q * scale * layer->advance() * inverse) / q;
        } else {
            width += std::floor(scale * layer->advance() * inverse);
        }
    }
}

bool CCaptionText::buildGlyphList() {
    const CFont* font = regularFont();
    // With no font the old list stays, so earlier glyph draws remain in use.
    if (font == nullptr)
        return false;
    glyphs.clear();
    if (text.isEmpty())
        return true;
    const CColor* shadow = shadowColorIndex >= 0 && host != nullptr ? host->captionColor(shadowColorIndex) : nullptr;
    if (shadow != nullptr) {   // without a colour for it the shadow is not drawn
        static const double kOutline[4][2] = {{-1.0, 0.0}, {0.0, -1.0}, {1.0, 0.0}, {0.0, 1.0}};
        for (const auto& offset : kOutline)
            addGlyphPass(*font, shadow, offset[0], offset[1]);
        // The drop shadow takes round(scale) passes stepping out to 0.75 * scale. At scale 2 they
        // sit at offsets 0.75 and 1.5. Below scale 0.5 there are none, and only the four one-pixel
        // outline passes remain.
        const int n = int(std::round(scale));
        for (int k = 1; k <= n; ++k) {
            const double d = scale * 0.75 * k / n;
            addGlyphPass(*font, shadow, d, d);
        }
    }
    // The text pass comes last so draw, which runs through the list in order, puts the text over
    // its shadow.
    addGlyphPass(*font, nullptr, 0.0, 0.0);
    return true;
}

double CCaptionText::textLeft() const noexcept {
    // Right alignment is not clamped, so wide text can start left of the box. Centring clamps at
    // boxLeft: for box 10..110 and text width 40, the text starts at 40.
    if (alignH == 1)
        return boxLeft + (boxWidth - textWidth) - rightSideGap * scale - rightInset;
    if (alignH == 0)
        return boxLeft + std::max(0.0, (boxWidth - textWidth) / 2.0);
    return boxLeft;
}

void CCaptionText::addGlyphPass(const CFont& font, const CColor* color, double dx, double dy) {
    const double x0 = textLeft();
    double y0 = boxTop;
    if (alignV == 1)
        y0 += boxHeight - textHeight;
    else if (alignV == 0)
        y0 += (boxHeight - textHeight) / 2.0;
    if (text.isEmpty())
        return;
    const double ascent = font.ascent() * scale;
    const double descent = font.descent() * scale;
    // Centres the font's line box within textHeight, which can be taller because of an image. With
    // ascent 10, descent 3 and textHeight 20, the baseline lands at y0 + 13.5 before snapping.
    const std::int32_t baseline = snapToPixelInt(y0 + dy + ascent + (textHeight - ascent - descent) / 2.0);
    double pen = x0 + dx;
    CString colorName;
    for (std::int32_t p = 0; p < text.length(); ++p) {
        const CImageLayer* layer = getGlyph(font, p, colorName);
        if (layer == nullptr)
            continue;
        const double inverse = layer->inverseScale();
        const bool isImage = !colorName.isEmpty();
        const CColor* glyphColor = color;
        if (glyphColor == nullptr && host != nullptr)
            glyphColor = isImage && !colorName.equals("Text") ? host->captionPaletteColor(colorName)
                                                              : host->captionColor(textColorIndex);
        CGlyphDraw glyph;
        glyph.x = snapToPixelInt(pen);
        double advance = 0.0;
        if (isImage) {
            // Images are centred on the box, ignoring alignV and dy, so shadow passes shift them
            // only sideways.
            glyph.y = snapToPixelInt(boxTop + boxHeight / 2.0 - (layer->height() + layer->extraHeight()) * scale * inverse / 2.0);
            advance = std::round((layer->width() + layer->extraWidth()) * scale * inverse);
        } else {
            glyph.y = baseline;
            advance = p == text.length() - 1 ? std::round(scale * layer->advance() * inverse)
                                             : std::floor(scale * layer->advance() * inverse);
        }
        // A glyph with no colour or no prepared draw is skipped, but the pen still advances so the
        // glyphs after it keep their places.
        if (glyphColor != nullptr && host != nullptr) {
            glyph.draw = host->requestCaptionImageDraw(layer, glyphColor, 1.0);
            if (glyph.draw != nullptr)
                glyphs.add(glyph);
        }
        pen += advance;
    }
}

void CCaptionText::draw(CLinearBitmap& bitmap, std::int32_t originX, std::int32_t originY,
                        const CPixelRect& clip) const {
    for (int i = 0; i < glyphs.count(); ++i) {
        const CGlyphDraw& glyph = glyphs[i];
        // Glyph positions are in window pixels; subtracting the origin gives the sector bitmap's
        // coordinates.
        bitmap.drawImage(*glyph.draw, glyph.x - originX, glyph.y - originY, clip);
    }
}

} // namespace tal
