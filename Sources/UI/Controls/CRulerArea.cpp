/*
 * Holds the captions a ruler sizes and fills, and draws them with optional backdrops. init maps
 * "text-color" to colour slot 0 and, only when "label-back-color" is non-empty, that colour to
 * slot 1, which turns backdrops on. Each prepareDraw builds every caption's glyph list and, with a
 * backdrop colour, one rectangle per caption that has text and width. paint then fills those
 * rectangles, clipped to the sector's visible part, before drawing the captions over them. The
 * destructor frees the captions through resizeCaptions(0, ...).
 */
#include "UI/Controls/CRulerArea.h"

#include "Core/CError.h"
#include "UI/CSector.h"
#include "UI/CViewColorTable.h"

#include <algorithm>
#include <cmath>

namespace tal {

CObject* CRulerArea::create() { return new CRulerArea(); }

void CRulerArea::initScheme(CObjectScheme* scheme) { CView::initScheme(scheme); }

CRulerArea::CRulerArea() : mHost(*this) {}

// Resizing to zero deletes every owned caption; the font, alignments and scale only matter when
// captions are added.
CRulerArea::~CRulerArea() { resizeCaptions(0, nullptr, 0, 0, 1.0); }

CError* CRulerArea::init() {
    if (CError* err = CView::init()) return traceError(err, getFullName());
    colorTable()->setColorName(0, getTextAttr("text-color"));
    const CString back = getTextAttr("label-back-color");
    // An empty "label-back-color" leaves slot 1 unset, and prepareDraw then never reads it.
    mHasBackdrop = !back.isEmpty();
    if (mHasBackdrop)
        colorTable()->setColorName(1, back);
    return nullptr;
}

void CRulerArea::resizeCaptions(std::int32_t count, CFontObject* font, std::int32_t alignH, std::int32_t alignV,
                                double scale) {
    // Trimming from the end keeps the surviving captions at their indices with their text.
    // Captions that already exist keep the font and alignment they were made with; only new ones
    // take the arguments.
    while (mCaptions.count() > count) {
        delete mCaptions[mCaptions.count() - 1];
        mCaptions.removeAt(mCaptions.count() - 1);
    }
    while (mCaptions.count() < count) {
        auto* caption = new CCaptionText;
        caption->host = &mHost;
        caption->fontObject = font;
        caption->textColorIndex = 0;
        caption->alignH = alignH;
        caption->alignV = alignV;
        caption->rightSideGap = 2.0;
        caption->scale = scale;
        mCaptions.add(caption);
    }
}

bool CRulerArea::prepareDraw() {
    // Rebuilt on each pass, so a caption that was emptied or removed loses its box.
    mBackdrops.clear();
    mBackdropColor = mHasBackdrop ? colorTable()->getColor(1) : nullptr;
    for (std::int32_t i = 0; i < mCaptions.count(); ++i) {
        const CCaptionText& caption = *mCaptions[i];
        // A failure returns at once, which leaves mBackdrops holding only the boxes of the earlier
        // captions.
        if (!mCaptions[i]->buildGlyphList()) return false;
        if (mBackdropColor != nullptr && !caption.text.isEmpty() && caption.textWidth > 0.0)
            mBackdrops.push_back(backdropOf(caption));
    }
    return true;
}

// The text's own rectangle, placed as the caption places its glyphs, widened by 2 pixels (at scale
// 1) on either side: the lines and curves under the label stop short of its characters.
CPixelRect CRulerArea::backdropOf(const CCaptionText& caption) {
    double x = caption.boxLeft;
    // alignH 1 places the text at the right edge, less the scaled gap and the inset. alignH 0
    // centres it but never left of boxLeft. Any other value keeps boxLeft.
    if (caption.alignH == 1)
        x += caption.boxWidth - caption.textWidth - caption.rightSideGap * caption.scale - caption.rightInset;
    else if (caption.alignH == 0)
        x += std::max(0.0, (caption.boxWidth - caption.textWidth) / 2.0);
    double y = caption.boxTop;
    if (caption.alignV == 1)
        y += caption.boxHeight - caption.textHeight;
    else if (caption.alignV == 0)
        y += (caption.boxHeight - caption.textHeight) / 2.0;
    // Example at scale 1.5: pad = round(3) = 3. With x = 10.4 and textWidth 20, rect.x =
    // floor(7.4) = 7 and width = ceil(33.4) − 7 = 27.
    const double pad = std::round(2.0 * caption.scale);
    CPixelRect rect;
    rect.x = std::int32_t(std::floor(x - pad));
    rect.y = std::int32_t(std::floor(y));
    rect.width = std::int32_t(std::ceil(x + caption.textWidth + pad)) - rect.x;
    rect.height = std::int32_t(std::ceil(y + caption.textHeight)) - rect.y;
    return rect;
}

void CRulerArea::paint(CSector& sector) {
    CPixelRect visible;
    if (!drawItem(0)->intersectContext(sector, visible)) return;
    for (const CPixelRect& back : mBackdrops) {
        CPixelRect rect = back;
        // Backdrops are in window pixels, so they are shifted into the sector's frame before they
        // are clipped to visible.
        rect.x -= sector.windowRect.x;
        rect.y -= sector.windowRect.y;
        const std::int32_t x0 = std::max(rect.x, visible.x), y0 = std::max(rect.y, visible.y);
        const std::int32_t x1 = std::min(rect.x + rect.width, visible.x + visible.width);
        const std::int32_t y1 = std::min(rect.y + rect.height, visible.y + visible.height);
        if (x1 > x0 && y1 > y0)
            sector.target->fillRect(CPixelRect{x0, y0, x1 - x0, y1 - y0}, *mBackdropColor, 255, cumulativeDrawOpacity());
    }
    // The text is drawn after all the backdrops, so no box covers a neighbouring label's
    // characters.
    for (std::int32_t i = 0; i < mCaptions.count(); ++i)
        mCaptions[i]->draw(*sector.target, sector.windowRect.x, sector.windowRect.y, visible);
}

} // namespace tal
