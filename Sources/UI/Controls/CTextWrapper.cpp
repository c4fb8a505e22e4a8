/*
 * Lays out paragraphs of tagged text as lines of positioned glyph and image items for a host view,
 * and edits them with a cursor, a text selection, an undo stack and the clipboard. Settings and
 * paragraph changes mark work (rewrapAll, rewrapList, positionsDirty); updateLayout later rewraps
 * through wrapParagraph, chains all lines, rebuilds the y-sorted line map and measures the text.
 * Hit tests lay out first and find a position's line by its y in that map, so a CTextPosition
 * stays meaningful only while its layout stands. Text places are a paragraph index plus a
 * character index, and normalizePosition counts each paragraph break as one character.
 */
#include "UI/Controls/CTextWrapper.h"

#include "Core/CError.h"
#include "Core/CStringList.h"
#include "Core/CTextReader.h"
#include "Core/NumberText.h"
#include "Core/Numeric.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/Controls/CTextWrapperHost.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

#include <algorithm>
#include <cmath>

namespace tal {

namespace {

// Line feed: splits a paragraph into lines; wrapParagraph also feeds one after the last character
// so that the final line is closed.
constexpr std::int32_t kLineFeed = 10;
// The limit insertText uses when maxParagraphLength is below 1.
constexpr std::int32_t kNoLimit = 999999999;

// Equal when line y and x do not differ by the differs test and the character index matches;
// wantedX is not compared.
bool samePosition(const CTextPosition& a, const CTextPosition& b) noexcept {
    return !differs(a.lineY, b.lineY) && !differs(a.x, b.x) && a.charIndex == b.charIndex;
}

// Matches only when tag has exactly length characters equal to s from start on; for s "[BR]",
// start 1 and length 2, tag "B" fails because the loop ends at i 1, not 2. Tag bytes are compared
// as unsigned values.
bool tagIs(const CString& s, int start, int length, const char* tag) noexcept {
    int i = 0;
    for (; tag[i] != 0; ++i)
        if (i >= length || s.charAt(start + i) != std::uint32_t(static_cast<unsigned char>(tag[i])))
            return false;
    return i == length;
}

// The default image finder set by the constructor; wrapParagraph calls it with the set and image
// name of an [IMG=set#name] tag.
CImage* findSharedImage(const CString& setPath, const CString& imageName) {
    return CImageSetObject::findImage(setPath, imageName, true);
}

// Text of s before index i, then insert, then s from index i + removed.
CString spliced(const CString& s, int i, int removed, const CString& insert) {
    // For s "abcd", i 1, removed 2 and insert "X" the result is "aXd"; insertText calls it with
    // removed 0 to insert without removing.
    CString out(s, 0, i);
    out.append(insert);
    out.appendSub(s, i + removed, -1);
    return out;
}

// Rounds to hundredths half away from zero before formatting, so 1.5 becomes 150 and is written
// with two decimals.
void appendHundredths(CString& line, double value) {
    CString number;
    formatFixedPoint(number, std::int64_t(std::llround(value * 100.0)), 2);
    line.append(number);
}

// Closes the bracket that name opens: "Paragraph[" and 3 give "Paragraph[3]".
void appendIndexed(CString& line, const char* name, int index) {
    line.append(name);
    line.append(CString(index));
    line.append("]");
}

} // namespace

// The host may be null; each call through view below checks it first.
CTextWrapper::CTextWrapper(CTextWrapperHost* host) : view(host), mImageFinder(&findSharedImage) {}

// The wrapper owns its paragraphs and undo states and deletes them here.
CTextWrapper::~CTextWrapper() {
    for (CTextParagraph* p : paragraphs)
        delete p;
    for (CTextUndoState* u : undoStack)
        delete u;
}

// Without a host the layout is in unscaled units.
double CTextWrapper::windowScale() const {
    return view ? view->textWindowScale() : 1.0;
}

// --- paragraphs ---

const CTextParagraph& CTextWrapper::paragraph(std::int32_t index) const noexcept {
    // Any index outside the list, including -1, yields defaultParagraph, so callers may pass an
    // unset selected, hover or active index.
    return index >= 0 && index < paragraphs.count() ? *paragraphs[index] : defaultParagraph;
}

// Keeps the given text in sourceText and lays out the rest: "[N/A]Save" yields a disabled
// paragraph showing "Save". The length limit applies after the prefix is cut. The index is queued
// for the next updateLayout, possibly more than once.
void CTextWrapper::setText(CTextParagraph& p, std::int32_t index, const CString& text) {
    p.disabled = false;
    p.text = text;
    p.sourceText = text;
    if (text.length() >= 5 && tagIs(text, 0, 5, "[N/A]")) {
        p.disabled = true;
        p.text = CString(text, 5, -1);
    }
    if (maxParagraphLength > 0 && p.text.length() > maxParagraphLength)
        p.text = CString(p.text, 0, maxParagraphLength);
    rewrapList.add(index);
}

std::int32_t CTextWrapper::addParagraph(const CString& text) {
    const std::int32_t index = paragraphs.count();
    paragraphs.add(new CTextParagraph);
    setText(*paragraphs[index], index, text);
    return index;
}

// Returns false for an index outside the list or for the same source text, so an unchanged refill
// costs no rewrap.
bool CTextWrapper::setParagraphText(std::int32_t index, const CString& text) {
    if (index < 0 || index >= paragraphs.count())
        return false;
    // Compared with the text as set, so a change of the "[N/A]" prefix alone still takes effect.
    if (paragraphs[index]->sourceText == text)
        return false;
    setText(*paragraphs[index], index, text);
    return true;
}

// Example: queued {2, 5}; inserting at 2 gives {3, 6}, since entries at from move; removing 2
// gives {4}, since the removed entry goes and only later ones move.
void CTextWrapper::shiftRewrapList(std::int32_t from, std::int32_t delta) {
    // Pending rewraps follow their paragraphs; those of a removed paragraph go.
    int out = 0;
    for (int k = 0; k < rewrapList.count(); ++k) {
        std::int32_t i = rewrapList[k];
        if (delta < 0 && i == from)
            continue;
        if (i >= from + (delta < 0 ? 1 : 0))
            i += delta;
        rewrapList[out++] = i;
    }
    rewrapList.setCount(out);
}

// Lines carry their paragraph index; after an insertion or removal the lines of each later
// paragraph are renumbered.
void CTextWrapper::renumberLines(std::int32_t from) {
    for (std::int32_t i = std::max(0, from); i < paragraphs.count(); ++i)
        for (CTextLine* line : paragraphs[i]->lines)
            line->paragraph = i;
}

// An index past the end appends. The queue is shifted before insertion so that queued rewraps keep
// their paragraphs, then setText queues the new one.
void CTextWrapper::insertParagraph(std::int32_t index, const CString& text) {
    index = std::clamp(index, 0, paragraphs.count());
    shiftRewrapList(index, 1);
    paragraphs.insertAt(index, new CTextParagraph);
    setText(*paragraphs[index], index, text);
    renumberLines(index + 1);
    positionsDirty = true;
}

// An index outside the list is ignored. positionsDirty makes the next updateLayout rebuild the
// cleared line map before a hit test uses it.
void CTextWrapper::removeParagraph(std::int32_t index) {
    if (index < 0 || index >= paragraphs.count())
        return;
    shiftRewrapList(index, -1);
    delete paragraphs[index];
    paragraphs.removeAt(index);
    renumberLines(index);
    lineMap.clear();   // it pointed into the removed lines
    positionsDirty = true;
}

// Empties the text completely; the next updateLayout adds one empty paragraph back unless
// allowNoParagraphs is set.
void CTextWrapper::clearParagraphs() {
    for (CTextParagraph* p : paragraphs)
        delete p;
    paragraphs.clear();
    rewrapList.clear();
    lineMap.clear();
    positionsDirty = true;
    rewrapAll = true;
}

// Both the old and the new active paragraph are queued because each changes its prefix; a queued
// -1 is ignored by wrapParagraph. The host hears of the change at once, before any relayout.
void CTextWrapper::setActiveParagraph(std::int32_t index) {
    if (index == activeParagraph)
        return;
    // With an inactive prefix every paragraph changes when a list gains or loses its active one.
    if (!inactiveParagraphPrefix.isEmpty() && (activeParagraph < 0) != (index < 0))
        rewrapAll = true;
    if (rewrapList.indexOf(activeParagraph) < 0)
        rewrapList.add(activeParagraph);
    activeParagraph = index;
    if (rewrapList.indexOf(index) < 0)
        rewrapList.add(index);
    if (view)
        view->textLayoutChanged();
}

// --- settings ---

CError* CTextWrapper::setFontObject(CFontObject* fontObject) {
    // Each style takes its own font or, where the object has none, the regular one. A null object
    // returns an error and changes nothing.
    if (!fontObject)
        return newError("@talstr_CTextWrapper_setFontObject_NoFontObject Font object is empty.", CString("UI/CTextWrapper"));
    for (int style = 0; style < CFontObject::kStyleCount; ++style) {
        CFont* font = fontObject->font(style);
        setFont(style, font ? font : fontObject->font(CFontObject::kRegular));
    }
    return nullptr;
}

// Out-of-range styles are ignored. The style's glyph cache is invalidated even when the same font
// comes again; only a different font forces a rewrap.
void CTextWrapper::setFont(int style, CFont* font) {
    if (style < 0 || style >= CFontObject::kStyleCount)
        return;
    mGlyphValid[style] = false;   // a font given again may have been reloaded in place
    if (fonts[style] == font)
        return;
    fonts[style] = font;
    rewrapAll = true;
}

// Wrapping, alignment and available width change where lines break, so these setters ask for a
// full rewrap; spacing and line height only move lines and set positionsDirty.
void CTextWrapper::setTextWrapped(bool wrapped) {
    if (wrapped != isTextWrapped) {
        isTextWrapped = wrapped;
        rewrapAll = true;
    }
}

void CTextWrapper::setLineHeightModifier(double modifier) {
    if (differs(modifier, lineHeightModifier)) {
        lineHeightModifier = modifier;
        positionsDirty = true;
    }
}

void CTextWrapper::setParagraphSpacing(double spacing) {
    if (differs(spacing, paragraphSpacing)) {
        paragraphSpacing = spacing;
        positionsDirty = true;
    }
}

void CTextWrapper::setTextAlignment(std::int32_t alignment) {
    if (alignment != textAlignment) {
        textAlignment = alignment;
        rewrapAll = true;
    }
}

void CTextWrapper::setVerticalAlignment(std::int32_t alignment) {
    if (alignment != verticalAlignment) {
        verticalAlignment = alignment;
        rewrapAll = true;
    }
}

void CTextWrapper::setAvailableWidth(double width) {
    if (differs(width, availableWidth)) {
        availableWidth = width;
        rewrapAll = true;
    }
}

// Only centred vertical alignment (0) depends on the available height.
void CTextWrapper::setAvailableHeight(double height) {
    if (differs(height, availableHeight)) {
        availableHeight = height;
        if (verticalAlignment == 0)
            rewrapAll = true;
    }
}

// --- layout ---

void CTextWrapper::updateLayout() {
    // Brings lines up to date in two stages: rewrapping (every paragraph, or only the queued ones)
    // and then, when anything moved, placing all lines. An empty list first gets one empty
    // paragraph unless allowNoParagraphs is set, so a cursor has a paragraph to stand in.
    if (!allowNoParagraphs)
        while (paragraphs.isEmpty())
            addParagraph(CString());
    const double s = windowScale();
    const bool scaleChanged = differs(s, layoutScale);
    const CFont* regular = fonts[CFontObject::kRegular];
    // A full rewrap needs the regular font for its metrics; without it only queued paragraphs are
    // wrapped and rewrapAll stays set for a later call.
    if ((rewrapAll || scaleChanged) && regular) {
        rewrapAll = false;
        ascent = regular->ascent() * s * 0.9998;
        descent = regular->descent() * s;
        fontHeight = regular->metrics()[3] * s;
        for (std::int32_t i = 0; i < paragraphs.count(); ++i)
            wrapParagraph(i);
    } else {
        for (int k = 0; k < rewrapList.count(); ++k)
            wrapParagraph(rewrapList[k]);
    }
    // The queue is emptied even when the full rewrap already covered it.
    rewrapList.clear();
    // Line positions are recomputed only when a rewrap, a removal, a setting or the scale moved
    // them.
    if (!positionsDirty && !scaleChanged)
        return;

    positionsDirty = false;
    layoutScale = s;
    // The map is rebuilt below keyed by each line's slot top; slot tops only grow, so the map
    // stays sorted for the binary search in findLineAtY.
    lineMap.clear();
    textWidth = 0.0;
    double y = 0.0;
    // Half the line-height modifier in device pixels, rounded, padded above and below each line.
    // Example at scale 1 with modifier 3: the half 1.5 rounds to 2; a natural height of 16.6 gives
    // 20.6, the slot is 21 pixels and the line's y sits 0.2 below the slot.
    const double m = roundHalfAway(lineHeightModifier * 0.5 * s);
    CTextLine* previous = nullptr;
    for (std::int32_t i = 0; i < paragraphs.count(); ++i) {
        CTextParagraph& p = *paragraphs[i];
        // The spacing lies between paragraphs, outside either: a paragraph's rectangle (its lit
        // row, its hit area) starts at its first line.
        if (i > 0)
            y += paragraphSpacing * s;
        p.top = y;
        p.height = 0.0;
        for (CTextLine* line : p.lines) {
            // prev and next chain the lines of all paragraphs into one list in text order, which
            // vertical cursor moves and undo rely on.
            line->prev = previous;
            const double h = line->naturalHeight + 2.0 * m;
            line->height = std::ceil(h);
            line->y = y + (std::ceil(h) - h) * 0.5;
            if (previous)
                previous->next = line;
            // Two slots at the same y (a zero-height line before): the later line keeps the key.
            if (!lineMap.isEmpty() && lineMap.last().y == y)
                lineMap.last().line = line;
            else
                lineMap.add(LineMapEntry{y, line});
            y += line->height;
            p.height += line->height;
            textWidth = std::max(textWidth, line->width);
            previous = line;
        }
    }
    if (previous)
        previous->next = nullptr;
    // With no lines at all the height falls back to one text line, ascent plus descent.
    textHeight = previous ? y : ascent + descent;
    // Centred alignment (0) moves every paragraph, line and map key by half the free height;
    // available 100 and text 40 give a shift of 30, and text taller than the space gives a
    // negative one.
    if (verticalAlignment == 0 && !paragraphs.isEmpty()) {
        const double d = (availableHeight - textHeight) * 0.5;
        for (CTextParagraph* p : paragraphs) {
            p->top += d;
            for (CTextLine* line : p->lines)
                line->y += d;
        }
        for (LineMapEntry& entry : lineMap)
            entry.y += d;
    }
}

// Lays out first, so the size reflects pending changes.
void CTextWrapper::getTextSize(double& width, double& height) {
    updateLayout();
    width = textWidth;
    height = textHeight;
}

// A separator is a paragraph whose whole text is the horizontal-rule image tag; hit tests skip it
// and it gets no inactive prefix.
bool CTextWrapper::isSeparator(const CTextParagraph& p) const noexcept {
    return p.text.equals("[IMG=is.button#HR:Action]");
}

// Places a finished line by textAlignment: 0 centres it in the available width, 2 puts its right
// end two scaled pixels plus marginRight from the right edge, 3 starts at the left margin and
// spreads the missing width over the spaces of wrapped lines, any other value starts at the left
// margin. Example for 3: w 200, width 180 and 4 spaces give 5 extra pixels per space.
void CTextWrapper::placeLineX(CTextLine& line, double width, double w, double s, bool wrapped, int spaceCount) const {
    switch (textAlignment) {
    case 0: line.x = (availableWidth - width) * 0.5; break;
    case 2: line.x = availableWidth - width - 2.0 * s - marginRight; break;
    case 3:
        line.x = marginLeft;
        if (wrapped && spaceCount > 0)
            line.justifyExtra = (w - width) / spaceCount;
        break;
    default: line.x = marginLeft; break;
    }
}

// Rebuilds one paragraph's lines and captions from its text: walks the shown text once, turning
// characters and image tags into items, tracking style tags, and closing a line at each line feed,
// [BR] tag or wrap point. An index outside the list is ignored.
void CTextWrapper::wrapParagraph(std::int32_t index) {
    if (index < 0 || index >= paragraphs.count())
        return;
    CTextParagraph& para = *paragraphs[index];
    para.captions.clear();
    para.clearLines();
    positionsDirty = true;
    const double s = windowScale();
    const double w = availableWidth - marginLeft - marginRight;
    // With wrapping on and less than one pixel of room the paragraph keeps no lines at all, so hit
    // tests and cursor placement miss it.
    if (isTextWrapped && w < 1.0)
        return;

    CString shown;
    // Password text shows one '*' per character, and tags are not parsed below, so brackets are
    // masked like any character.
    if (isPassword) {
        shown.setLength(para.text.length(), false);
        for (int k = 0; k < para.text.length(); ++k)
            shown.chars8()[k] = '*';
    } else {
        shown = para.text;
    }
    // A separator line is no entry: it takes no inactive prefix (which would give it an entry's height).
    if (index == activeParagraph ||
        (activeParagraph >= 0 && !inactiveParagraphPrefix.isEmpty() && !isSeparator(para))) {
        // The prefix becomes part of the shown text, so item character indexes count its
        // characters too.
        CString prefixed(index == activeParagraph ? activeParagraphPrefix : inactiveParagraphPrefix);
        prefixed.append(shown);
        shown = prefixed;
    }
    const int length = shown.length();
    const double m = roundHalfAway(lineHeightModifier * 0.5 * s);
    // Empty shown text still yields one line, a text line high and with no items, whose x is the
    // alignment's anchor: the centre, the right edge less two scaled pixels and marginRight, or
    // the left margin.
    if (length == 0) {
        CTextLine* line = new CTextLine;
        line->naturalHeight = ascent + descent;
        line->paragraph = index;
        if (textAlignment == 0)
            line->x = availableWidth * 0.5;
        else if (textAlignment == 2)
            line->x = availableWidth - 2.0 * s - marginRight;
        else
            line->x = marginLeft;
        para.lines.add(line);
        return;
    }

    // A separator line starts at height 0, so only its rule image sets the height.
    const bool separator = shown.equals("[IMG=is.button#HR:Action]");
    const double textLineHeight = ascent + descent;
    bool bold = false, italic = false, c1 = false, c2 = false, sup = false;
    double x = 0.0;
    double lineHeight = separator ? 0.0 : textLineHeight;
    double raise = 0.0;
    bool rule = false;
    // Reused between calls so wrapping allocates only the lines it keeps.
    CArray<CTextItem>& pending = mPending;
    pending.clear();
    // Baseline offset for glyph items within the line: with padding 2, ascent 12.4 and descent 3.2
    // it is 2 + 16 - 4 = 14.
    const double glyphOffset = m + std::ceil(ascent + descent) - std::ceil(descent);
    int spaceCount = 0;
    int lastSpace = -1;
    // State at the last space, restored when a wrap rewinds to it.
    double savedX = 0.0, savedL = lineHeight, savedR = 0.0;
    int lineStart = 0;
    bool previousMadeItem = false;

    // The loop runs one step past the end with a synthetic line feed that closes the last line; k
    // then jumps by resumeAt, past a tag's closing bracket or back to just after the last space
    // after a wrap.
    for (int k = 0; k <= length; ++k) {
        const std::uint32_t ch = k < length ? shown.charAt(k) : std::uint32_t(kLineFeed);
        bool lineFeed = ch == std::uint32_t(kLineFeed);
        bool wrapped = false;
        int resumeAt = k + 1;
        double x2 = x;

        // Each space records where the line would end if a later item overflows; the extra pixel
        // applies only when the character before it made an item.
        if (ch == ' ') {
            ++spaceCount;
            lastSpace = k;
            savedL = lineHeight;
            savedR = raise;
            savedX = x + (previousMadeItem ? 1.0 : 0.0);
        }

        CImage* image = nullptr;
        bool isImage = false;
        bool isRuleImage = false;
        int caption = -1;
        double imageHeight = 0.0;
        bool isTag = false;
        // A bracket starts a tag only when a closing bracket follows; an unknown tag, or an IMG
        // tag whose image is not found, falls back to plain text and is laid out character by
        // character, so "[X]" shows as three glyphs.
        if (ch == '[' && k < length && !isPassword) {
            const int close = shown.findChar(']', k + 1);
            if (close > k) {
                const int start = k + 1;
                const int n = close - start;
                isTag = true;
                if (tagIs(shown, start, n, "B")) bold = true;
                else if (tagIs(shown, start, n, "/B")) bold = false;
                else if (tagIs(shown, start, n, "I")) italic = true;
                else if (tagIs(shown, start, n, "/I")) italic = false;
                else if (tagIs(shown, start, n, "C1")) c1 = true;
                else if (tagIs(shown, start, n, "/C1")) c1 = false;
                else if (tagIs(shown, start, n, "C2")) c2 = true;
                else if (tagIs(shown, start, n, "/C2")) c2 = false;
                else if (tagIs(shown, start, n, "SUP")) sup = true;
                else if (tagIs(shown, start, n, "/SUP")) sup = false;
                else if (tagIs(shown, start, n, "BR")) lineFeed = true;
                else if (n >= 4 && tagIs(shown, start, 4, "IMG=")) {
                    // An image tag reads "set#name:caption": pieces split on ':' and the first
                    // piece on '#'; a non-empty caption is stored in the paragraph and the item
                    // keeps its index.
                    CStringList pieces;
                    CString(shown, start + 4, n - 4).split(pieces, ':', true, true);
                    CStringList names;
                    if (pieces.count() > 0)
                        pieces[0].split(names, '#', true, true);
                    if (names.count() >= 2 && mImageFinder)
                        image = mImageFinder(names[0], names[1]);
                    if (image) {
                        isImage = true;
                        if (pieces.count() > 1 && !pieces[1].isEmpty()) {
                            caption = para.captions.count();
                            para.captions.add(pieces[1]);
                        }
                        if (image->layerCount() > 0) {
                            const CImageLayer& f = *image->layer(0);
                            imageHeight = (f.height() + f.offsetY()) * s * f.inverseScale();
                        }
                        // A taller image raises the line height and the baseline raise; font
                        // height 16, image 24 and ascent 12 give a raise of 8 + 12 - 12 = 8.
                        if (imageHeight > lineHeight) {
                            raise = fontHeight * 0.5 + imageHeight * 0.5 - ascent;
                            lineHeight = imageHeight;
                        }
                        // The horizontal-rule image marks the line as a rule: no raise, zero item
                        // width, and the line is placed at x 0.
                        if (names[0].equals("is.button") && names[1].equals("HR")) {
                            isRuleImage = true;
                            rule = true;
                            raise = 0.0;
                        }
                    } else {
                        isTag = false;
                    }
                } else {
                    isTag = false;
                }
                // A recognised tag resumes after its closing bracket and, unless it is an image,
                // makes no item.
                if (isTag)
                    resumeAt = close + 1;
            }
        }

        bool madeItem = false;
        if (!lineFeed && (!isTag || isImage)) {
            double itemRaise = 0.0;
            double advance = -1.0;
            if (!isImage && ch >= 32) {
                // Style slot: superscript 4, bold italic 1, bold 0, italic 2, otherwise 3.
                const int style = sup ? 4 : bold && italic ? 1 : bold ? 0 : italic ? 2 : 3;
                const GlyphEntry& entry = glyph(style, ch, s);
                image = entry.image;
                advance = entry.advance;
                // Superscript glyphs sit half a font height higher.
                if (sup)
                    itemRaise = -0.5 * fontHeight;
            }
            if (image) {
                double q = 0.0;
                if (isImage ? image->layerCount() > 0 : advance >= 0.0) {
                    if (!isImage) {
                        // Glyph advances are floored, except for the last character before a line
                        // feed or the end, which is rounded: advance 7.6 gives 7 mid-line and 8 at
                        // the end.
                        const bool last = k + 1 >= length || shown.charAt(k + 1) == std::uint32_t(kLineFeed);
                        q = last ? roundHalfAway(advance) : std::floor(advance);
                    } else if (!isRuleImage) {
                        const CImageLayer& f = *image->layer(0);
                        // Image width truncates toward zero.
                        q = std::trunc((f.width() + f.offsetX()) * s * f.inverseScale());
                    }
                    x2 = x + q;
                    // On overflow the line breaks at a space: at the current one when the
                    // overflowing character is a space (it is dropped), else at the last space
                    // item at index 1 or later. A break point of 0 or -1 means no such space, and
                    // the item overflows the line. Example: "ab cd" overflowing at 'd' keeps "ab"
                    // and resumes at 'c'.
                    if (isTextWrapped && x2 > w) {
                        int b = -1;
                        if (ch == ' ') {
                            b = pending.count();
                        } else if (!pending.isEmpty()) {
                            b = 0;
                            for (int j = pending.count() - 1; j >= 1; --j)
                                if (pending[j].isSpace) {
                                    b = j;
                                    break;
                                }
                        }
                        if (b >= 1) {
                            pending.setCount(b);
                            resumeAt = lastSpace + 1;
                            // The space at the break leaves the line, so it no longer counts for
                            // justification.
                            --spaceCount;
                            x = savedX;
                            lineHeight = savedL;
                            raise = savedR;
                            wrapped = true;
                        }
                    }
                }
                if (!wrapped) {
                    double offset = glyphOffset + itemRaise;
                    if (isImage)
                        offset = isRuleImage ? m : m + (ascent + descent) * 0.5 - imageHeight * 0.5;
                    // Colour index: 2 for [C2] (even inside [C1]), 1 for [C1], else 0. Glyphs use
                    // the baseline offset plus any superscript raise, images are centred on the
                    // text line height and rule images sit at the padding.
                    pending.add(CTextItem{c2 ? 2 : c1 ? 1 : 0, image, caption, q, caption < 0, !isImage, rule,
                                          ch == ' ', k, offset});
                    x = x2;
                    madeItem = true;
                }
            }
        }
        previousMadeItem = madeItem;

        // Closing a line copies the pending items into it and resets the per-line state; lineStart
        // makes the next line's firstChar the index where scanning resumes.
        if (lineFeed || wrapped) {
            CTextLine* line = new CTextLine;
            line->items = pending;
            line->naturalHeight = lineHeight;
            line->firstChar = lineStart;
            line->paragraph = index;
            line->imageRaise = raise;
            // After a wrap x holds the saved x: the end of the last word + 1.
            line->width = x;
            // Rule lines ignore alignment and start at x 0.
            if (rule)
                line->x = 0.0;
            else
                placeLineX(*line, line->width, w, s, wrapped, spaceCount);
            para.lines.add(line);
            pending.clear();
            lineHeight = textLineHeight;
            raise = 0.0;
            rule = false;
            spaceCount = 0;
            x = 0.0;
            lineStart = resumeAt;
            previousMadeItem = false;
        }
        // Minus one because the loop increments k.
        k = resumeAt - 1;
    }
}

CTextWrapper::GlyphEntry CTextWrapper::lookupGlyph(const CFont* font, std::uint32_t ch, double scale) {
    // Control characters below 32 and a null font give no image and advance -1. A code point with
    // no image of its own falls back to glyph kFallbackGlyph when the font has it; the advance
    // comes from the first layer, scaled.
    GlyphEntry entry{nullptr, -1.0};
    if (!font || ch < 32)
        return entry;
    if (ch < std::uint32_t(font->imageCount()))
        entry.image = font->image(std::int32_t(ch));
    if (!entry.image && font->imageCount() > kFallbackGlyph)
        entry.image = font->image(kFallbackGlyph);
    if (entry.image && entry.image->layerCount() > 0) {
        const CImageLayer& f = *entry.image->layer(0);
        entry.advance = f.advance() * scale * f.inverseScale();
    }
    return entry;
}

const CTextWrapper::GlyphEntry& CTextWrapper::glyph(int style, std::uint32_t ch, double scale) {
    // Code points below 256 are served from a per-style table filled on first use and refilled
    // when the style's font changes, setFont invalidated it, or the scale changed (which
    // invalidates every style). Other code points are looked up each time into one shared slot, so
    // that reference holds only until the next wide lookup.
    if (ch >= 256) {
        mWideGlyph = lookupGlyph(fonts[style], ch, scale);
        return mWideGlyph;
    }
    if (!mGlyphValid[style] || mGlyphFonts[style] != fonts[style] || mGlyphScale != scale) {
        if (mGlyphScale != scale) {
            for (bool& valid : mGlyphValid)
                valid = false;
            mGlyphScale = scale;
        }
        mGlyphFonts[style] = fonts[style];
        mGlyphValid[style] = true;
        for (std::uint32_t c = 0; c < 256; ++c)
            mGlyphTable[style][c] = lookupGlyph(fonts[style], c, scale);
    }
    return mGlyphTable[style][ch];
}

void CTextWrapper::dumpLayout(CStringList& out) {
    // Appends diagnostic lines in hundredths: font metrics at the current scale, the padding and
    // modifier, then, after updateLayout, the text size, the centring offset, each paragraph's
    // top, each line's top and height and each item's vertical offset. Writes nothing without a
    // regular font.
    const CFont* regular = fonts[CFontObject::kRegular];
    if (!regular)
        return;
    const double s = windowScale();
    const double m = roundHalfAway(lineHeightModifier * 0.5 * s);
    auto add = [&out](const char* name, double value) {
        CString line(name);
        appendHundredths(line, value);
        out.add(line);
    };
    add("FontAscent ", regular->ascent() * s * 0.9998);
    add("FontDescent ", regular->descent() * s);
    add("FontHeight ", regular->metrics()[3] * s);
    CString modifier("LineHeightModifier ");
    appendHundredths(modifier, 2.0 * m);
    modifier.append(" (original ");
    appendHundredths(modifier, lineHeightModifier);
    modifier.append(", winscale ");
    appendHundredths(modifier, s);
    modifier.append(")");
    out.add(modifier);
    updateLayout();
    CString size("TextSize ");
    appendHundredths(size, textWidth);
    size.append(" x ");
    appendHundredths(size, textHeight);
    out.add(size);
    add("AvailableHeight ", availableHeight);
    add("AlignOffsetY ", (availableHeight - textHeight) * 0.5);
    for (std::int32_t i = 0; i < paragraphs.count(); ++i) {
        const CTextParagraph& p = *paragraphs[i];
        CString head;
        appendIndexed(head, "Paragraph[", i);
        CString top(head);
        top.append(".StartY ");
        appendHundredths(top, p.top);
        out.add(top);
        for (int j = 0; j < p.lines.count(); ++j) {
            const CTextLine& line = *p.lines[j];
            CString lineHead(head);
            appendIndexed(lineHead, ".Line[", j);
            CString start(lineHead);
            start.append(".StartY ");
            appendHundredths(start, line.y);
            out.add(start);
            CString height(lineHead);
            height.append(".Height ");
            appendHundredths(height, line.height);
            out.add(height);
            for (int k = 0; k < line.items.count(); ++k) {
                CString item(lineHead);
                appendIndexed(item, ".Char[", k);
                item.append(".ShiftY ");
                appendHundredths(item, line.items[k].offsetY);
                out.add(item);
            }
        }
    }
}

// --- hit testing, hover and paragraph selection ---

CTextLine* CTextWrapper::findLineAtY(bool includeSeparator, double y) {
    // Lays out first. A single-line text is hit by any y above its bottom, even a negative one.
    // Otherwise upper_bound finds the first key above y and the entry before it holds the
    // candidate, whose own top and bottom must enclose y, so a y in the sub-pixel gap above a line
    // misses. Example: keys 0, 20, 40 and y 25 pick the line keyed 20. Separators count as no line
    // unless includeSeparator.
    updateLayout();
    if (lineMap.isEmpty())
        return nullptr;
    CTextLine* result = nullptr;
    if (lineMap.count() == 1) {
        CTextLine* line = lineMap[0].line;
        if (y < line->y + line->height)
            result = line;
    } else {
        if (y < 0.0)
            return nullptr;
        // The entry with the greatest key <= y, or the first one.
        const LineMapEntry* it = std::upper_bound(lineMap.begin(), lineMap.end(), y,
                                                  [](double v, const LineMapEntry& e) { return v < e.y; });
        CTextLine* line = (it == lineMap.begin() ? it : it - 1)->line;
        if (line->y <= y && y < line->y + line->height)
            result = line;
    }
    if (result && !includeSeparator && isSeparator(paragraph(result->paragraph)))
        return nullptr;
    return result;
}

bool CTextWrapper::isParagraphDisabledAtY(double, double y) {
    // The x coordinate is unused; a y on no line counts as disabled.
    const CTextLine* line = findLineAtY(false, y);
    return !line || paragraph(line->paragraph).disabled;
}

void CTextWrapper::selectParagraphAtY(double, double y) {
    // A click on no line or on a disabled paragraph leaves the selection.
    const CTextLine* line = findLineAtY(false, y);
    if (!line || paragraph(line->paragraph).disabled)
        return;
    setSelectedParagraph(line->paragraph);
    // keepAllSelected lasts for one click: it is cleared before the whole text is selected again.
    if (keepAllSelected) {
        keepAllSelected = false;
        selectAll(true);
    }
}

bool CTextWrapper::setSelectedParagraph(std::int32_t index) {
    // A disabled target keeps the current selection when that is enabled, otherwise clears it;
    // index 4 disabled with 2 selected keeps 2.
    if (paragraph(index).disabled)
        index = selectedParagraph >= 0 && !paragraph(selectedParagraph).disabled ? selectedParagraph : -1;
    // Returns true only when paragraphs are selectable and the index changes; both the old and the
    // new row are repainted.
    if (!isParagraphSelectable || index == selectedParagraph)
        return false;
    invalidateParagraph(selectedParagraph);
    selectedParagraph = index;
    invalidateParagraph(selectedParagraph);
    return true;
}

void CTextWrapper::invalidateParagraph(std::int32_t index) {
    const CTextParagraph& p = paragraph(index);
    // The row is widened by 4 pixels on each side and 1 below its height.
    invalidate(CAreaRect{-4.0, p.top, availableWidth + 8.0, p.height + 1.0});
}

void CTextWrapper::invalidate(const CAreaRect& rect) {
    if (view)
        view->textUpdateRect(rect);
}

void CTextWrapper::mouseMove(bool dragging, double x, double y) {
    // Hover counts only while x lies within the available width and the paragraph is enabled; a
    // change repaints the old and the new row.
    CTextLine* line = findLineAtY(false, y);
    if (x < 0.0 || x > availableWidth)
        line = nullptr;
    if (isParagraphHoverable) {
        std::int32_t h = line ? line->paragraph : -1;
        if (h >= 0 && paragraph(h).disabled)
            h = -1;
        if (h != hoverParagraph) {
            invalidateParagraph(hoverParagraph);
            hoverParagraph = h;
            invalidateParagraph(hoverParagraph);
        }
    }
    // Dragging extends the text selection from the anchor unless a select-all is being kept or the
    // press selected everything.
    if (dragging && !keepAllSelected && !pressSelectedAll) {
        CTextPosition position;
        setPositionFromX(findLineAtY(false, y), position, false, false, x);
        if (position.lineY != CTextPosition::kNoLine)
            extendSelection(position);
    }
}

void CTextWrapper::mouseDown(bool selectWhole, double x, double y) {
    // A press on no line or a disabled paragraph only resets pressSelectedAll. Read-only text
    // keeps its cursor; otherwise the press selects all (selectWhole) or places the cursor at x
    // and collapses the selection there.
    CTextLine* line = findLineAtY(false, y);
    pressSelectedAll = false;
    if (!line || paragraph(line->paragraph).disabled)
        return;
    if (!isReadOnly) {
        pressSelectedAll = selectWhole;
        if (selectWhole) {
            selectAll(true);
        } else {
            CTextPosition position = cursor;
            setPositionFromX(line, position, false, true, x);
            setCursorAt(position);
            collapseSelection(true);
        }
    }
    if (keepAllSelected)
        selectAll(true);
}

void CTextWrapper::setCursorAt(const CTextPosition& position) {
    // Repaints the cursor at its old and new place; the wanted column follows the new x.
    invalidateCursor(cursor);
    cursor.lineY = position.lineY;
    cursor.charIndex = position.charIndex;
    cursor.x = position.x;
    cursor.wantedX = position.x;
    invalidateCursor(cursor);
}

// --- cursor and text selection ---

CTextLine* CTextWrapper::lineAtPosition(const CTextPosition& position) {
    // A position never placed, or placed on no line, lies on no line even where a single-line
    // text would be hit at that y.
    if (position.lineY == CTextPosition::kNone || position.lineY == CTextPosition::kNoLine)
        return nullptr;
    return findLineAtY(true, position.lineY);
}

void CTextWrapper::invalidateCursor(const CTextPosition& position) {
    // The cursor is repainted as a 2-pixel column over its line.
    if (const CTextLine* line = lineAtPosition(position))
        invalidate(CAreaRect{position.x, line->y, 2.0, line->height});
}

void CTextWrapper::showCursor(bool selectAllText, bool keepAll) {
    // skipBlink keeps the cursor lit through the next blink tick. With selectAllText on editable
    // text the whole text is selected, and keepAll sets keepAllSelected, which the mouse handlers
    // use to select all again on a press.
    cursorVisible = true;
    skipBlink = true;
    escapePressed = false;
    invalidateCursor(cursor);
    if (selectAllText && !isReadOnly) {
        keepAllSelected = keepAll;
        selectAll(true);
    }
}

void CTextWrapper::removeCursor() {
    // The cursor goes to kNone, which lies on no line, so editing calls do nothing until it is
    // placed again; the selection collapses onto it.
    cursorVisible = false;
    skipBlink = false;
    invalidateCursor(cursor);
    cursor = CTextPosition{CTextPosition::kNone, 0, 0.0, 0.0};
    collapseSelection(true);
}

void CTextWrapper::blinkCursor() {
    // The first tick after showCursor or a key press is skipped, so the cursor stays lit while
    // typing.
    if (skipBlink) {
        skipBlink = false;
        return;
    }
    cursorVisible = !cursorVisible;
    invalidateCursor(cursor);
}

void CTextWrapper::updateCursorPosition() {
    // Re-places the cursor by paragraph and character index after a relayout; it needs the
    // cursor's old y to still hit a line.
    const CTextLine* line = lineAtPosition(cursor);
    if (!line)
        return;
    invalidateCursor(cursor);
    setPositionFromIndex(line->paragraph, cursor.charIndex, cursor, true, true, false);
}

void CTextWrapper::selectAll(bool moveCursor) {
    // With moveCursor the cursor goes to the end of the first line and the selection collapses
    // there, only if that moves it. The selection then runs from the start of the first paragraph
    // to the end of the last.
    if (moveCursor) {
        // The end of the first line. Lines sit a fraction of a pixel below their slot, so a hit
        // test at y 0 would miss the first line of a text of several lines.
        updateLayout();
        CTextPosition position;
        setPositionFromX(lineMap.isEmpty() ? nullptr : lineMap[0].line, position, false, false, kLineEndX);
        if (differs(position.lineY, cursor.lineY) || position.charIndex != cursor.charIndex ||
            differs(position.x, cursor.x)) {
            setCursorAt(position);
            collapseSelection(true);
        }
    }
    invalidateSelection();
    updateLayout();
    setPositionFromIndex(0, 0, selectionAnchor, false, false, false);
    const std::int32_t last = std::max(0, paragraphs.count() - 1);
    setPositionFromIndex(last, paragraph(last).text.length(), selectionEnd, false, false, false);
    updateSelectionRects();
    invalidateSelection();
}

void CTextWrapper::collapseSelection(bool invalidateIt) {
    // Anchor and end both take the cursor; the old selection is repainted only when invalidateIt
    // is set, the new one in each case.
    if (invalidateIt)
        invalidateSelection();
    selectionAnchor = cursor;
    selectionEnd = cursor;
    updateSelectionRects();
    invalidateSelection();
}

// Finds the gap nearest x: stops before the first item whose midpoint lies right of x, or after
// the item x falls into past its midpoint. Example: line x 10, two items 8 wide for characters 0
// and 1; x 15 passes the first midpoint 14, giving character 1 at x 18, and x 40 gives character 2
// at x 26. An empty line gives its firstChar; a null line gives kNoLine.
void CTextWrapper::setPositionFromX(CTextLine* line, CTextPosition& position, bool invalidateIt, bool setWanted,
                                    double x) {
    if (invalidateIt)
        invalidateCursor(position);
    if (line) {
        position.lineY = line->y;
        double pos = line->x;
        const int count = line->items.count();
        int stop = 0;
        for (; stop < count; ++stop) {
            const CTextItem& item = line->items[stop];
            if (x < pos + item.width * 0.5)
                break;
            pos += item.width;
            if (x < pos) {
                ++stop;
                break;
            }
            if (item.isSpace)
                pos += line->justifyExtra;
        }
        if (count == 0)
            position.charIndex = line->firstChar;
        else
            position.charIndex = line->items[std::min(stop, count - 1)].charIndex + (stop == count ? 1 : 0);
        position.x = std::max(0.0, pos);
    } else {
        position.lineY = CTextPosition::kNoLine;
    }
    if (setWanted)
        position.wantedX = position.x;
    if (invalidateIt)
        invalidateCursor(position);
}

// Normalises (p, i), takes the last line of paragraph p starting at or before i and measures x up
// to the chosen item. By default that is the first item with a character index at or after i, and
// i snaps to it, so characters that made no item are skipped: in "[B]ab" index 1 snaps to 3.
// preferBefore picks the item before the first one past i, as leftward moves need.
void CTextWrapper::setPositionFromIndex(std::int32_t p, std::int32_t i, CTextPosition& position, bool invalidateIt,
                                        bool setWanted, bool preferBefore) {
    if (invalidateIt)
        invalidateCursor(position);
    updateLayout();
    normalizePosition(p, i);
    const CTextLine* result = nullptr;
    double pos = 0.0;
    bool chosen = false;
    for (const CTextLine* line : paragraph(p).lines) {
        if (line->firstChar > i)
            break;
        result = line;
        pos = line->x;
        const int count = line->items.count();
        for (int j = 0; j < count; ++j) {
            const CTextItem& item = line->items[j];
            chosen = preferBefore ? (j == count - 1 || line->items[j + 1].charIndex > i) : item.charIndex >= i;
            if (chosen) {
                i = item.charIndex;
                break;
            }
            pos += item.width;
            if (item.isSpace)
                pos += line->justifyExtra;
        }
        if (chosen)
            break;
    }
    position.lineY = result ? result->y : CTextPosition::kNoLine;
    position.charIndex = i;
    position.x = pos;
    if (setWanted)
        position.wantedX = pos;
    if (invalidateIt)
        invalidateCursor(position);
}

void CTextWrapper::normalizePosition(std::int32_t& p, std::int32_t& i) const {
    // A paragraph break counts as one character: with "abc" and "de", (0, 5) becomes (1, 1) and
    // (1, -1) becomes (0, 3). Places before the start clamp to (0, 0), past the end to the end of
    // the last paragraph.
    const std::int32_t last = paragraphs.count() - 1;
    p = std::clamp(p, 0, std::max(0, last));
    for (;;) {
        const std::int32_t length = paragraph(p).text.length();
        if (i < 0) {
            if (p <= 0) {
                p = 0;
                i = 0;
                return;
            }
            --p;
            i += paragraph(p).text.length() + 1;
        } else if (i > length) {
            if (p >= last) {
                i = length;
                return;
            }
            i -= length + 1;
            ++p;
        } else {
            return;
        }
    }
}

std::int32_t CTextWrapper::wordDistance(const CTextPosition& position, std::int32_t d) {
    // Counts characters to the nearest space in direction d (called with -1 or 1), stopping at the
    // text ends. Example: "ab cd" with the cursor at 5 and d -1 steps to 3, then to the space at
    // 2, and returns -2, leaving the cursor at 3 before "cd".
    const CTextLine* line = lineAtPosition(position);
    if (d == 0 || !line)
        return 0;
    std::int32_t p = line->paragraph;
    std::int32_t i = d < 0 ? position.charIndex - 1 : position.charIndex;
    std::int32_t n = 0;
    for (;;) {
        i += d;
        normalizePosition(p, i);
        n += d;
        if (d < 0 && i <= 0)
            return n - 1;
        if (d > 0 && i >= paragraph(p).text.length() - 1)
            return n + 1;
        if (paragraph(p).text.charAt(i) == ' ')
            return n;
    }
}

CTextLine* CTextWrapper::moveLines(CTextLine* line, std::int32_t n) const {
    // Steps up to n lines along the chain and stops at its first or last line; a null line stays
    // null.
    for (; line && n > 0 && line->next; --n)
        line = line->next;
    for (; line && n < 0 && line->prev; ++n)
        line = line->prev;
    return line;
}

void CTextWrapper::extendSelection(const CTextPosition& position) {
    // The anchor stays; only the end moves, and the old and new rectangles are repainted.
    invalidateSelection();
    selectionEnd = position;
    updateSelectionRects();
    invalidateSelection();
}

bool CTextWrapper::isSelectionEmpty() const noexcept {
    return samePosition(selectionAnchor, selectionEnd);
}

void CTextWrapper::updateSelectionRects() {
    // Up to three rectangles: on one line a single one from the earlier x to the later x plus 1;
    // across lines the first line from the start x to the right edge, the last from 0 to the end x
    // plus 1, and a full-width band for the lines between. Ends are ordered by paragraph and
    // character index. Read-only text and empty selections get none.
    for (CAreaRect& r : selectionRects)
        r = CAreaRect{};
    const CTextLine* la = lineAtPosition(selectionAnchor);
    const CTextLine* lb = lineAtPosition(selectionEnd);
    if (isReadOnly || !la || !lb || isSelectionEmpty())
        return;
    const CTextPosition* a = &selectionAnchor;
    const CTextPosition* b = &selectionEnd;
    if (lb->paragraph < la->paragraph || (lb->paragraph == la->paragraph && b->charIndex < a->charIndex)) {
        std::swap(a, b);
        std::swap(la, lb);
    }
    if (la == lb) {
        selectionRects[0] = CAreaRect{a->x, la->y, b->x - a->x + 1.0, la->height};
        return;
    }
    selectionRects[0] = CAreaRect{a->x, la->y, availableWidth - a->x, la->height};
    selectionRects[2] = CAreaRect{0.0, lb->y, b->x + 1.0, lb->height};
    const double gap = lb->y - (la->y + la->height);
    if (gap >= 0.0)
        selectionRects[1] = CAreaRect{0.0, la->y + la->height, availableWidth, gap};
}

void CTextWrapper::invalidateSelection() {
    // Repaints the current rectangles; callers run it before and after a change so that both the
    // old and the new highlight are redrawn.
    for (const CAreaRect& r : selectionRects)
        invalidate(r);
}

// --- editing ---

bool CTextWrapper::acceptsChar(std::uint32_t ch) const {
    // An empty set accepts every character.
    return acceptChars.isEmpty() || acceptChars.contains(std::int32_t(ch));
}

// Key codes up to 0xDFFF are characters, higher ones commands. Any key lights the cursor and
// resets the blink. Read-only text, a filtered character or a cursor on no line ends handling
// early.
void CTextWrapper::keyPress(std::int32_t key, bool ctrl, bool shift, bool& endEdit) {
    cursorVisible = true;
    skipBlink = true;
    endEdit = false;
    if (key < 1 || isReadOnly)
        return;
    if (key <= 0xDFFF && !acceptsChar(std::uint32_t(key)))
        return;
    CTextLine* line = lineAtPosition(cursor);
    if (!line)
        return;
    // undoPosition indexes the state the next undo restores. Example: states S0 and S1 at position
    // 1; undo first saves the current text as S2, restores S1 and leaves 0; redo then moves to 2,
    // restores S2 and leaves 1.
    if (key == kKeyUndo) {
        if (undoPosition >= 0) {
            // Undoing from the newest state keeps that state, so redo can come back to it.
            if (undoPosition == undoStack.count() - 1) {
                saveUndoState();
                --undoPosition;
            }
            restoreUndoState();
            --undoPosition;
        }
        return;
    }
    if (key == kKeyRedo) {
        // Redo needs a state two above the position.
        if (undoPosition + 2 <= undoStack.count() - 1) {
            undoPosition += 2;
            restoreUndoState();
            --undoPosition;
        }
        return;
    }
    // An empty selection is reset onto the cursor before the key acts.
    if (isSelectionEmpty())
        collapseSelection(true);
    if (key <= 0xDFFF) {
        // Typed characters save an undo state only at a space, so one undo step spans a word.
        if (key == ' ')
            saveUndoState();
        deleteSelection(false);
        insertChar(key, true);
        collapseSelection(true);
        return;
    }
    bool moved = false;
    switch (key) {
    case kKeyEscape:
        // Escape ends the edit and records escapePressed.
        escapePressed = true;
        endEdit = true;
        collapseSelection(true);
        break;
    case kKeyBackspace:
    case kKeyDelete:
        // Backspace and Delete save an undo state, then remove the selection or one character (a
        // word with ctrl) before or after the cursor.
        saveUndoState();
        if (isSelectionEmpty()) {
            std::int32_t n = key == kKeyBackspace ? -1 : 1;
            if (ctrl)
                n = wordDistance(cursor, n);
            deleteChars(cursor, n);
        } else {
            deleteSelection(false);
        }
        break;
    case kKeyTab:
        // Tab replaces the selection with four spaces.
        deleteSelection(true);
        insertText(CString("    "), true);
        collapseSelection(true);
        break;
    case kKeyReturn:
        // Ctrl+Return adds a line feed inside the paragraph when allowLineBreaks is set, Return
        // splits the paragraph when allowNewParagraphs is set; otherwise Return ends the edit.
        if (ctrl ? allowLineBreaks : allowNewParagraphs) {
            deleteSelection(true);
            if (ctrl)
                insertChar(kLineFeed, true);
            else
                splitParagraph();
            collapseSelection(true);
        } else {
            collapseSelection(true);
            endEdit = true;
        }
        break;
    case kKeyHome:
    case kKeyEnd: {
        CTextLine* target = line;
        // Ctrl+Home and Ctrl+End go to the first or last line of the whole text rather than of the
        // current line.
        if (ctrl && !lineMap.isEmpty())
            target = key == kKeyHome ? lineMap[0].line : lineMap.last().line;
        setPositionFromX(target, cursor, true, true, key == kKeyHome ? 0.0 : availableWidth);
        moved = true;
        break;
    }
    case kKeyUp:
    case kKeyDown:
    case kKeyPageUp:
    case kKeyPageDown: {
        // Arrows move one line, page keys ten. At the first or last line the cursor goes to that
        // line's start or end; otherwise it keeps wantedX, which setWanted false leaves untouched,
        // so the column survives passing shorter lines.
        const std::int32_t d = key == kKeyUp ? -1 : key == kKeyDown ? 1 : key == kKeyPageUp ? -10 : 10;
        if (d < 0 && !line->prev)
            setPositionFromX(line, cursor, true, true, 0.0);
        else if (d > 0 && !line->next)
            setPositionFromX(line, cursor, true, true, availableWidth);
        else
            setPositionFromX(moveLines(line, d), cursor, true, false, cursor.wantedX);
        moved = true;
        break;
    }
    case kKeyLeft:
    case kKeyRight: {
        std::int32_t n = key == kKeyLeft ? -1 : 1;
        if (ctrl)
            n = wordDistance(cursor, n);
        // Moving left prefers the item before the target index.
        setPositionFromIndex(line->paragraph, cursor.charIndex + n, cursor, true, true, n < 0);
        cursorVisible = true;
        moved = true;
        break;
    }
    case kKeySelectAll: selectAll(true); break;
    case kKeyCut:
        copyText();
        deleteSelection(true);
        break;
    case kKeyCopy: copyText(); break;
    case kKeyPaste:
        deleteSelection(true);
        pasteText();
        if (view)
            view->textRedraw();
        break;
    default: break;
    }
    // Shift extends the selection to the moved cursor; without it the selection collapses.
    if (moved) {
        if (shift)
            extendSelection(cursor);
        else
            collapseSelection(true);
    }
}

void CTextWrapper::insertChar(std::int32_t ch, bool moveCursor) {
    // Encodes the code point and refuses it when the cursor's paragraph is already at
    // maxParagraphLength.
    CString text;
    CTextReader::appendCodePoint(text, std::uint32_t(ch));
    const CTextLine* line = lineAtPosition(cursor);
    if (!line)
        return;
    const std::int32_t p = line->paragraph;
    if (maxParagraphLength >= 1 && paragraph(p).text.length() >= maxParagraphLength)
        return;
    insertText(text, moveCursor);
}

void CTextWrapper::insertText(const CString& text, bool moveCursor) {
    // Inserts at the cursor only as much as fits: with limit 10, 8 characters present and "abcd",
    // only "ab" goes in. The paragraph is repainted before and after relayout, since its lines may
    // change, and the cursor lands after the text when moveCursor is set.
    const CTextLine* line = lineAtPosition(cursor);
    if (!line)
        return;
    const std::int32_t p = line->paragraph;
    const std::int32_t limit = maxParagraphLength < 1 ? kNoLimit : maxParagraphLength;
    const CString& current = paragraph(p).text;
    if (current.length() >= limit)
        return;
    const std::int32_t i = std::clamp(cursor.charIndex, 0, current.length());
    const std::int32_t n = std::min(text.length(), limit - current.length());
    const CString updated = spliced(current, i, 0, CString(text, 0, n));
    invalidateParagraph(p);
    setParagraphText(p, updated);
    updateLayout();
    invalidateParagraph(p);
    setPositionFromIndex(p, moveCursor ? i + n : i, cursor, true, true, false);
}

void CTextWrapper::splitParagraph() {
    // The text before the cursor becomes a new paragraph at p and the rest stays in the old one,
    // now p + 1; "hello" split at 2 gives "he" and "llo", with the cursor at the start of "llo".
    const CTextLine* line = lineAtPosition(cursor);
    if (!line)
        return;
    const std::int32_t p = line->paragraph;
    const CString current = paragraph(p).text;
    const std::int32_t i = std::clamp(cursor.charIndex, 0, current.length());
    invalidateParagraph(p);
    insertParagraph(p, CString(current, 0, i));
    setParagraphText(p + 1, CString(current, i, -1));
    updateLayout();
    invalidateParagraph(p);
    invalidateParagraph(p + 1);
    setPositionFromIndex(p + 1, 0, cursor, true, true, false);
}

void CTextWrapper::deleteRange(std::int32_t p1, std::int32_t i1, std::int32_t p2, std::int32_t i2,
                               std::int32_t& outParagraph, std::int32_t& outIndex) {
    // Normalises and orders both ends, joins the head of the first paragraph with the tail of the
    // last, and removes the paragraphs in between from the highest index down so the indexes still
    // to remove stay valid. Example: "abc", "de" from (0, 1) to (1, 1) leaves "ae". Returns the
    // start of the deleted range.
    normalizePosition(p1, i1);
    normalizePosition(p2, i2);
    if (p2 < p1 || (p2 == p1 && i2 < i1)) {
        std::swap(p1, p2);
        std::swap(i1, i2);
    }
    CString joined(paragraph(p1).text, 0, i1);
    joined.appendSub(paragraph(p2).text, i2, -1);
    invalidateCursor(cursor);
    invalidateParagraph(p1);
    for (std::int32_t p = p2; p > p1; --p) {
        invalidateParagraph(p);
        removeParagraph(p);
    }
    setParagraphText(p1, joined);
    invalidateParagraph(p1);
    outParagraph = p1;
    outIndex = i1;
}

void CTextWrapper::deleteChars(CTextPosition& position, std::int32_t n) {
    // A negative n deletes before the position. Across a paragraph break normalisation joins
    // paragraphs: Backspace at (1, 0) with "abc", "de" deletes from (0, 3) and leaves "abcde".
    if (n == 0)
        return;
    const CTextLine* line = lineAtPosition(position);
    if (!line)
        return;
    const std::int32_t p = line->paragraph;
    const std::int32_t i = position.charIndex;
    std::int32_t startP = 0, startI = 0;
    deleteRange(p, i, p, i + n, startP, startI);
    setPositionFromIndex(startP, startI, cursor, true, true, false);
    collapseSelection(true);
}

void CTextWrapper::deleteSelection(bool saveUndo) {
    // Deletes only a non-empty selection on placed lines, but in each case ends with the selection
    // collapsed onto the cursor.
    if (saveUndo)
        saveUndoState();
    invalidateSelection();
    const CTextLine* la = lineAtPosition(selectionAnchor);
    const CTextLine* lb = lineAtPosition(selectionEnd);
    if (la && lb && !isSelectionEmpty()) {
        std::int32_t p = 0, i = 0;
        deleteRange(la->paragraph, selectionAnchor.charIndex, lb->paragraph, selectionEnd.charIndex, p, i);
        setPositionFromIndex(p, i, cursor, true, true, false);
    }
    selectionAnchor = cursor;
    selectionEnd = cursor;
    updateSelectionRects();
    invalidateSelection();
}

void CTextWrapper::setAcceptChars(const CString& chars) {
    // Keeps each distinct character from 1 to 0xDFFF; an empty string clears the filter, so every
    // character is accepted.
    acceptChars.clear();
    for (int k = 0; k < chars.length(); ++k) {
        const std::uint32_t c = chars.charAt(k);
        if (c >= 1 && c <= 0xDFFF)
            acceptChars.findOrAdd(std::int32_t(c));
    }
}

void CTextWrapper::clearUndoAbove(int count) {
    // Drops the states at index count and above, the redo history.
    while (undoStack.count() > count) {
        delete undoStack.last();
        undoStack.setCount(undoStack.count() - 1);
    }
}

void CTextWrapper::saveUndoState() {
    // Pushes a state above the current position, dropping any redo states. The cursor's line is
    // stored as its count of lines before it in the chain, since a restored layout may put it at
    // another y. Past kMaxUndoStates the oldest state goes and the position follows.
    ++undoPosition;
    clearUndoAbove(undoPosition);
    CTextUndoState* state = new CTextUndoState;
    undoStack.add(state);
    state->cursor = cursor;
    const CTextLine* at = lineAtPosition(cursor);
    state->linesBefore = -1;
    if (at) {
        state->linesBefore = 0;
        for (const CTextLine* line = lineMap.isEmpty() ? nullptr : lineMap[0].line; line && line != at;
             line = line->next)
            ++state->linesBefore;
    }
    // The texts as set, so a restored list item keeps its "[N/A]" state.
    for (const CTextParagraph* p : paragraphs)
        state->texts.add(p->sourceText);
    if (undoStack.count() > kMaxUndoStates) {
        delete undoStack[0];
        undoStack.removeAt(0);
        --undoPosition;
    }
}

void CTextWrapper::restoreUndoState() {
    // Rebuilds the paragraphs from the state's source texts, lays them out and puts the cursor on
    // the line reached by counting linesBefore from the first; the saved character index and x are
    // kept. The selection collapses onto the cursor.
    if (undoPosition < 0 || undoPosition >= undoStack.count())
        return;
    const CTextUndoState& state = *undoStack[undoPosition];
    clearParagraphs();
    for (int k = 0; k < state.texts.count(); ++k)
        addParagraph(state.texts[k]);
    updateLayout();
    cursor = state.cursor;
    const CTextLine* line = lineMap.isEmpty() || state.linesBefore < 0 ? nullptr : lineMap[0].line;
    for (int k = 0; line && k < state.linesBefore; ++k)
        line = line->next;
    cursor.lineY = line ? line->y : CTextPosition::kNoLine;
    selectionAnchor = cursor;
    selectionEnd = cursor;
    updateSelectionRects();
    invalidateSelection();
    if (view)
        view->textRedraw();
}

// --- clipboard ---

CString CTextWrapper::selectionClipboardText() {
    // Text between the ordered selection ends. Within one paragraph it is returned as stored;
    // across paragraphs line feeds become [BR] tags and paragraphs are joined by CR LF, which
    // pasteClipboardText reads back.
    const CTextLine* la = lineAtPosition(selectionAnchor);
    const CTextLine* lb = lineAtPosition(selectionEnd);
    if (!la || !lb || isSelectionEmpty())
        return CString();
    std::int32_t p1 = la->paragraph, i1 = selectionAnchor.charIndex;
    std::int32_t p2 = lb->paragraph, i2 = selectionEnd.charIndex;
    normalizePosition(p1, i1);
    normalizePosition(p2, i2);
    if (p2 < p1 || (p2 == p1 && i2 < i1)) {
        std::swap(p1, p2);
        std::swap(i1, i2);
    }
    if (p1 == p2)
        return CString(paragraph(p1).text, i1, i2 - i1);
    CString out;
    for (std::int32_t p = p1; p <= p2; ++p) {
        const CString& text = paragraph(p).text;
        const int start = p == p1 ? i1 : 0;
        const int end = p == p2 ? i2 : text.length();
        for (int k = start; k < end; ++k) {
            const std::uint32_t c = text.charAt(k);
            if (c == std::uint32_t(kLineFeed))
                out.append("[BR]");
            else
                CTextReader::appendCodePoint(out, c);
        }
        if (p < p2)
            out.append("\r\n");
    }
    return out;
}

void CTextWrapper::copyText() {
    // An empty selection leaves the clipboard unchanged.
    const CString text = selectionClipboardText();
    if (!text.isEmpty() && view)
        view->setClipboardText(text);
}

void CTextWrapper::pasteText() {
    // Pastes the host's clipboard text at the cursor.
    if (view)
        pasteClipboardText(view->getClipboardText());
}

void CTextWrapper::pasteClipboardText(const CString& text) {
    // Characters outside the accepted set go, and so do carriage returns, so that the empty lines
    // of CR LF text are skipped like those of LF text.
    CString kept;
    for (int k = 0; k < text.length(); ++k) {
        const std::uint32_t c = text.charAt(k);
        if (c == '\r')
            continue;
        if (!acceptChars.isEmpty() && (c < 1 || c > 0xDFFF || !acceptChars.contains(std::int32_t(c))))
            continue;
        CTextReader::appendCodePoint(kept, c);
    }
    // Each line-feed-separated piece is inserted at the cursor and followed by a paragraph split,
    // except the last; [BR] inside a piece becomes a line feed within the paragraph.
    CStringList pieces;
    kept.split(pieces, std::uint32_t(kLineFeed), true, true);
    const CString lineBreak("\n");
    for (int k = 0; k < pieces.count(); ++k) {
        CString piece = pieces[k];
        // The search resumes one past the replacement, which is a single character.
        for (int at = piece.find(CString("[BR]")); at >= 0; at = piece.find(CString("[BR]"), at + 1))
            piece.replace(at, 4, lineBreak);
        insertText(piece, true);
        if (k + 1 < pieces.count())
            splitParagraph();
    }
    collapseSelection(true);
}

void CTextWrapper::replaceWithClipboardText(const CString& text) {
    // Replaces the whole text: one empty paragraph, the cursor at its start, then the pasted text.
    clearParagraphs();
    addParagraph(CString());
    setPositionFromIndex(0, 0, cursor, false, true, false);
    collapseSelection(false);
    pasteClipboardText(text);
}

} // namespace tal
