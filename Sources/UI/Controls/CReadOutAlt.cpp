/*
 * Makes a single-line editable readout that draws its text glyph by glyph from a bitmap font and
 * binds it to one parameter element through CReadOut::createParamChild. layoutText measures the
 * text into caret positions (mCaretX). hitTest, the caret and selection rectangles, horizontal
 * scrolling and prepareDraw all read those positions. Key, mouse, clipboard and on-screen key
 * input edit mText within one focus session, which keeps an undo history. The parameter is written
 * when the focus leaves or on "paste". Views that share a "tab-group" list their full names in one
 * value list under the root view, which Tab walks. prepareDraw rebuilds the glyph draw requests,
 * and paint draws the selection, then the glyphs, then the caret.
 */
#include "UI/Controls/CReadOutAlt.h"

#include "Core/AttrArgs.h"
#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CStringList.h"
#include "Core/CTextReader.h"
#include "Core/Log.h"
#include "Core/Numeric.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "Platform/ClipboardText.h"
#include "UI/CGlobalSettings.h"
#include "UI/CLayoutSolver.h"
#include "UI/CSector.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorTable.h"
#include "UI/CViewDrawHelpers.h"
#include "UI/CViewDrawItem.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CTextView.h"
#include "UI/Controls/VirtualKeyboardPopup.h"
#include "UI/Resources/CFontObject.h"
#include "UI/SchemeThunks.h"

#include <algorithm>
#include <cmath>

namespace tal {

namespace {

// Returns an empty text when getClipboardText leaves nothing.
CString clipboardText() {
    CString text;
    getClipboardText(text);
    return text;
}

// Codes 1..kMaxChar are typed characters. Every key code below lies above it, so onKeyPress tells
// the two apart with one comparison.
constexpr std::int32_t kMaxChar = 0xDFFF;
enum : std::int32_t {
    kEscape = 0xE001, kDelete = 0xE003, kBackspace = 0xE004, kTab = 0xE005, kReturn = 0xE006, kHome = 0xE007,
    kEnd = 0xE008, kPageUp = 0xE009, kPageDown = 0xE00A, kLeft = 0xE00B, kRight = 0xE00C, kUp = 0xE00D,
    kDown = 0xE00E, kSelectAll = 0xE014, kCut = 0xE015, kCopy = 0xE016, kPaste = 0xE017, kUndo = 0xE018,
    kRedo = 0xE019,
};

// Half-open range [from, to), and empty when to <= from. For example, sub("abcd", 1, 3) is "bc".
CString sub(const CString& s, int from, int to) {
    CString out;
    if (to > from)
        out.appendSub(s, from, to - from);
    return out;
}

const CImageLayer* layerOf(const CImage* image) {
    return image != nullptr && image->layerCount() > 0 ? image->layer(0) : nullptr;
}

// The glyph of a code: its own, else "?" when the font has one (fallback set), else null.
const CImageLayer* glyphOf(const CFont& font, std::uint32_t code, bool& fallback) {
    fallback = false;
    // A code past the image count, or an image without a layer, falls through to the fallback.
    if (std::int64_t(code) < font.imageCount())
        if (const CImageLayer* layer = layerOf(font.image(std::int32_t(code))))
            return layer;
    if (font.imageCount() >= 64) {
        fallback = true;
        return layerOf(font.image(63));
    }
    return nullptr;
}

} // namespace

CObject* CReadOutAlt::create() { return new CReadOutAlt(); }

void CReadOutAlt::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    addAttrOf<CReadOutAlt, &CReadOutAlt::attrElement>(scheme, "element");
    addAttrOf<CReadOutAlt, &CReadOutAlt::attrFontName>(scheme, "font-name");
    addAttrOf<CReadOutAlt, &CReadOutAlt::attrTextAlignment>(scheme, "text-alignment");
    addAttrOf<CReadOutAlt, &CReadOutAlt::attrTextAlignmentV>(scheme, "text-alignment-v");
    addAttrOf<CReadOutAlt, &CReadOutAlt::attrTextColor>(scheme, "text-color");
    addAttrOf<CReadOutAlt, &CReadOutAlt::attrTitle>(scheme, "title");
    addPlainEventOf<CReadOutAlt, &CReadOutAlt::onCursorTimer>(scheme, "cursor-timer");
    addPlainEventOf<CReadOutAlt, &CReadOutAlt::onCopy>(scheme, "copy");
    addPlainEventOf<CReadOutAlt, &CReadOutAlt::onPaste>(scheme, "paste");
    addArgsEventOf<CReadOutAlt, &CReadOutAlt::onVirtualKeyboardPress>(scheme, "virtual-keyboard-press");
}

CReadOutAlt::CReadOutAlt() = default;

// The global settings link is released before the view goes away.
CReadOutAlt::~CReadOutAlt() { mGlobalSettings.reset(); }

// --- life cycle ---

CError* CReadOutAlt::init() {
    if (CError* error = CView::init())
        return traceError(error, getFullName());
    mElement = -1;
    // Required link, read in onFocus and onBlur for the virtual keyboard setting.
    mGlobalSettings.init(this, CString("ui.global-settings"), CString(), this, CString());
    mGlobalSettings.isRequired = true;
    // The three draw items hold the caret, selection and text rectangles. paint and the rectangle
    // updates use these indices.
    mCaretItem = addDrawItem();
    mSelectionItem = addDrawItem();
    mTextItem = addDrawItem();
    mAcceptChars.clear();
    const CString accept = getTextAttr("accept-chars");
    // Only codes 1..kMaxChar count. The list is sorted so that isAcceptedChar can binary-search
    // it, and duplicates do no harm. An empty list accepts every character.
    for (int i = 0; i < accept.length(); ++i) {
        const std::int32_t code = std::int32_t(accept.charAt(i));
        if (code >= 1 && code <= kMaxChar)
            mAcceptChars.push_back(code);
    }
    std::sort(mAcceptChars.begin(), mAcceptChars.end());
    mSelectAllOnFocus = getBoolAttr("is-select-all-on-focus");
    mVirtualKeyboardAllowed = getBoolAttr("is-virtual-keyboard-allowed");
    // Zero or less means no length limit, because setText and onKeyPress check only for values
    // above zero.
    mMaxParagraphLength = getIntAttr("max-paragraph-length");
    mWordBreakChars = getTextAttr("word-break-chars");
    const CString bridge = getTextAttr("bridge");
    const CString shared = getTextAttr("shared-attribute");
    if (!bridge.isEmpty() || !shared.isEmpty()) {
        CObject* param = nullptr;
        if (CError* error = CReadOut::createParamChild(*this, param))
            return traceError(error, getFullName());
    }
    // Joining the group comes last, so a failed parameter child stops init before the view is
    // listed.
    return traceError(joinTabGroup(), getFullName());
}

CError* CReadOutAlt::joinTabGroup() {
    // Maps the group name into an object name: each '.' or '#' becomes "--". For example, "a.b"
    // gives the list ".tab-group-value-list-a--b" under the root view.
    const CString group = getTextAttr("tab-group");
    // With no group or no root view, mTabGroup stays empty, so detaching and Tab do nothing.
    if (group.isEmpty() || rootView() == nullptr)
        return nullptr;
    CString name;
    for (int i = 0; i < group.length(); ++i) {
        const std::uint32_t c = group.charAt(i);
        if (c == '.' || c == '#')
            name.append("--");
        else
            CTextReader::appendCodePoint(name, c);
    }
    mTabGroup = CString(".tab-group-value-list-");
    mTabGroup.append(name);
    CObject* found = rootView()->findObject(mTabGroup);
    // The first view of a group creates the list from the "value-list-manual-tag" template. Later
    // views find it.
    if (found == nullptr) {
        CString childName("tab-group-value-list-");
        childName.append(name);
        if (CError* error = rootView()->createChild(found, getTextAttr("value-list-manual-tag"), childName, false,
                                                    nullptr, nullptr))
            return traceError(error, getFullName());
    }
    auto* list = dynamic_cast<CValueList*>(found);
    if (list == nullptr)
        return newError("@talstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list",
                        getFullName());
    // setItems replaces the whole list, so the old items are copied and this view's full name is
    // appended.
    CStringList items;
    for (int i = 0; i < list->itemCount(); ++i)
        items.add(list->itemText(i));
    items.add(getFullName());
    return traceError(list->setItems(items), getFullName());
}

CError* CReadOutAlt::initChilds() {
    if (CError* error = CView::initChilds())
        return traceError(error, getFullName());
    if (CError* error = setElement(getIntAttr("element")))
        return traceError(error, getFullName());
    // A width or height other than "compact" is copied into the compact size. For "compact",
    // updateContent measures the text instead.
    const CString width = getTextAttr("width");
    if (!width.equals("compact"))
        if (CError* error = setAttr(CString("compact-width"), width, true))
            return traceError(error, getFullName());
    const CString height = getTextAttr("height");
    if (!height.equals("compact"))
        if (CError* error = setAttr(CString("compact-height"), height, true))
            return traceError(error, getFullName());
    // Installs the colour slots once the children exist.
    return traceError(attrTextColor(), getFullName());
}

void CReadOutAlt::detachFromParent() {
    // Removes only the first entry equal to this view's full name, so duplicates and other views
    // stay listed.
    if (!mTabGroup.isEmpty() && rootView() != nullptr)
        if (auto* list = dynamic_cast<CValueList*>(rootView()->findObject(mTabGroup))) {
            CStringList items;
            bool removed = false;
            for (int i = 0; i < list->itemCount(); ++i) {
                if (!removed && list->itemText(i) == getFullName()) {
                    removed = true;
                    continue;
                }
                items.add(list->itemText(i));
            }
            reportError(list->setItems(items));
        }
    CView::detachFromParent();
}

// --- attributes ---

CError* CReadOutAlt::attrElement() { return setElement(getIntAttr("element")); }

CError* CReadOutAlt::attrFontName() {
    // An empty name or a missing font object is an error. The same font again changes nothing, and
    // a new one relayouts.
    const CString path = getTextAttr("font-name");
    if (path.isEmpty())
        return newError("@talstr_CReadOutAlt_attrFontName_FontNameEmpty Attribute 'font-name' is empty", getFullName());
    auto* font = dynamic_cast<CFontObject*>(findObject(path));
    if (font == nullptr)
        return newError("@talstr_CReadOutAlt_attrFontName_NoFont Font '%1' not found.", getFullName(), path);
    if (font == mFont)
        return nullptr;
    mFont = font;
    return traceError(updateContent(), getFullName());
}

CError* CReadOutAlt::attrTextAlignment() {
    const CString a = getTextAttr("text-alignment");
    // "right" gives 1, "center" gives 0, and any other text gives -1 (left). The vertical handler
    // uses 1 for "bottom", 0 for "center" and -1 for top.
    const std::int32_t align = a.equals("right") ? 1 : a.equals("center") ? 0 : -1;
    if (align != mTextAlign) {
        mTextAlign = align;
        layoutText();
        invalidate();
    }
    return nullptr;
}

CError* CReadOutAlt::attrTextAlignmentV() {
    const CString a = getTextAttr("text-alignment-v");
    const std::int32_t align = a.equals("bottom") ? 1 : a.equals("center") ? 0 : -1;
    if (align != mTextAlignV) {
        mTextAlignV = align;
        layoutText();
        invalidate();
    }
    return nullptr;
}

CError* CReadOutAlt::attrTextColor() {
    if (CViewColorTable* table = colorTable()) {
        // Slot 0 is the text colour and slot 1 the selection colour. prepareDraw reads both by
        // these indices.
        table->setSlotName(0, getTextAttr("text-color"));
        table->setSlotName(1, CString("/Selection"));
    }
    invalidate();
    return nullptr;
}

// setText stores mText before it writes "title". A handler run again for that write therefore
// finds the text unchanged and returns.
CError* CReadOutAlt::attrTitle() { return setText(getTextAttr("title")); }

// --- parameter ---

void CReadOutAlt::onUIParamRegistered(CUIParam* param) { mUIParam = param; }

void CReadOutAlt::onUIParamActivated(CUIParam* param) {
    if (param == mUIParam)
        reportError(updateParamActivity());
}

void CReadOutAlt::onUIParamDeactivated(CUIParam* param) {
    if (param == mUIParam)
        reportError(updateParamActivity());
}

CError* CReadOutAlt::updateParamActivity() {
    // Without a parameter the view counts as active. Unlike CReadOut, a negative element does not
    // disable it.
    const bool active = mUIParam == nullptr || mUIParam->updateActive();
    return traceError(setDisabled(!active), getFullName());
}

CError* CReadOutAlt::setElement(std::int32_t index) {
    // Nothing happens before a parameter has registered, or for the element already shown.
    if (mUIParam == nullptr || index == mElement)
        return nullptr;
    mElement = index;
    if (CError* error = updateParamActivity())
        return traceError(error, getFullName());
    return traceError(onUIParamChanged(mUIParam, 0, 0), getFullName());
}

CError* CReadOutAlt::onUIParamChanged(CUIParam*, std::int32_t, std::int32_t) {
    CString value;
    // A negative element leaves the value empty, so the title falls back to "default-value".
    if (mUIParam != nullptr && mElement >= 0)
        mUIParam->getValueText(mElement, value, 0, -1, 0);
    if (value.isEmpty())
        value = getTextAttr("default-value");
    return traceError(setAttr(CString("title"), value, true), getFullName());
}

void CReadOutAlt::applyText() {
    // The existing comment covers a missing element; without a parameter there is likewise nothing
    // to write.
    if (mUIParam == nullptr || mElement < 0)
        return;   // no element: nothing to write to
    CString current;
    mUIParam->getValueText(mElement, current, 0, -1, 0);
    // An empty field means "default-value". For example, clearing the field writes the default
    // text. Text equal to the parameter's current text sends no edit.
    const CString candidate = mText.isEmpty() ? CString(getTextAttr("default-value")) : mText;
    if (candidate == current)
        return;
    mUIParam->beginEdit(false, -1, nullptr, false);
    mUIParam->setValueText(mElement, candidate, 0);
    mUIParam->endEdit(false);
}

// --- text ---

bool CReadOutAlt::isAcceptedChar(std::int32_t code) const {
    // A code must lie in 1..kMaxChar and, when an accept list exists, appear in it.
    return code >= 1 && code <= kMaxChar &&
           (mAcceptChars.empty() || std::binary_search(mAcceptChars.begin(), mAcceptChars.end(), code));
}

// Drops rejected characters and keeps the order of the rest. For example, with "accept-chars"
// "0123456789.", the text "1a.5" becomes "1.5".
CString CReadOutAlt::filterText(const CString& text) const {
    CString out;
    for (int i = 0; i < text.length(); ++i)
        if (isAcceptedChar(std::int32_t(text.charAt(i))))
            CTextReader::appendCodePoint(out, text.charAt(i));
    return out;
}

void CReadOutAlt::clampCaretToText() {
    const std::int32_t n = mText.length();
    mCursorPos = std::min(mCursorPos, n);
    mSelAnchor = std::min(mSelAnchor, n);
    mSelEnd = std::min(mSelEnd, n);
}

CError* CReadOutAlt::setText(const CString& text) {
    CString filtered = filterText(text);
    // Filtering happens before truncation. For example, with "max-paragraph-length" 4, "12345"
    // becomes "1234".
    if (mMaxParagraphLength > 0 && filtered.length() > mMaxParagraphLength)
        filtered = sub(filtered, 0, mMaxParagraphLength);
    // Unchanged text returns here, so no title write, relayout or redraw follows.
    if (filtered == mText)
        return nullptr;
    mText = filtered;
    // A caret or selection beyond the new end would index past the caret positions.
    clampCaretToText();
    if (CError* error = setAttr(CString("title"), mText, false))
        return traceError(error, getFullName());
    // Relayouts and, for compact sizes, resizes the view to the new text.
    if (CError* error = updateContent())
        return traceError(error, getFullName());
    invalidate();
    return nullptr;
}

// --- layout ---

double CReadOutAlt::windowScale() const { return area() != nullptr ? area()->windowScale() : 1.0; }

// Null without a font object, and layoutText then treats the text as empty.
const CFont* CReadOutAlt::regularFont() const { return mFont != nullptr ? mFont->font(CFontObject::kRegular) : nullptr; }

double CReadOutAlt::caretAt(std::int32_t i) const {
    // Negative indices read position 0, and indices past the array read the text width. This
    // covers i + 1 at the end and the single entry kept without a font.
    if (i < 0)
        i = 0;
    return i < std::int32_t(mCaretX.size()) ? mCaretX[std::size_t(i)] : mTextWidth;
}

void CReadOutAlt::layoutText() {
    const CFont* font = regularFont();
    if (font == nullptr) {
        // Without a font, one caret position at 0 and zero metrics leave the caret and selection
        // rectangles empty.
        mCaretX.assign(1, 0.0);
        mTextTop = mTextX = mBaselineY = mTextWidth = mLineHeight = 0.0;
        if (mTextItem >= 0)
            clearDrawItemRect(*this, mTextItem);
        updateCaretRect(false);
        updateSelectionRect();
        return;
    }
    const double k = windowScale();
    mLineHeight = (font->ascent() + font->descent()) * k;
    const std::int32_t n = mText.length();
    mCaretX.assign(std::size_t(n) + 1, 0.0);
    double x = 0.0;
    // Each caret position is the sum of the advances before it. Advances are floored, except the
    // last glyph's, which is rounded half away from zero. A glyph without a layer adds no width.
    // For example, three advances of 5.6 at scale 1 give positions 0, 5 and 10, and a width of 16.
    for (std::int32_t i = 0; i < n; ++i) {
        mCaretX[std::size_t(i)] = x;
        bool fallback = false;
        const CImageLayer* layer = glyphOf(*font, mText.charAt(i), fallback);
        if (layer == nullptr)
            continue;
        const double advance = layer->advance() * layer->inverseScale() * k;
        x += i == n - 1 ? roundHalfAway(advance) : std::floor(advance);
    }
    mCaretX[std::size_t(n)] = mTextWidth = x;
    // The inner box is the total rectangle minus the area's insets. It stays all zero without an
    // area.
    double left = 0.0, top = 0.0, width = 0.0, height = 0.0;
    if (CViewArea* a = area()) {
        left = a->value(CViewArea::vInnerLeft);
        top = a->value(CViewArea::vInnerTop);
        width = a->totalRect().width - left - a->value(CViewArea::vInnerRight);
        height = a->totalRect().height - top - a->value(CViewArea::vInnerBottom);
    }
    std::int32_t align = mTextAlign;
    mClipLeft = 0.0;
    // Text wider than the box is forced to the right alignment, so its end shows. mClipLeft marks
    // where overflowing text is cut, and scrolling and drawing read it.
    if (mTextWidth > width) {
        align = 1;
        mClipLeft = left;
    }
    // Right alignment keeps 2k free at the end for the caret. For example, with left 4, width 100,
    // text width 40 and k 1, right alignment gives 62 and centring gives 34.
    mTextX = align == 1 ? left + width - mTextWidth - 2.0 * k : align == 0 ? left + (width - mTextWidth) * 0.5 : left;
    mTextTop = mTextAlignV == 1 ? top + height - mLineHeight
               : mTextAlignV == 0 ? top + (height - mLineHeight) * 0.5
                                  : top;
    mBaselineY = mTextTop + font->ascent() * k;
    if (mTextItem >= 0)
        setDrawItemRect(*this, mTextItem, left, top, width, height);
    updateCaretRect(false);
    updateSelectionRect();
}

CError* CReadOutAlt::updateContent() {
    layoutText();
    const double k = windowScale();
    // Compact sizes are stored unscaled: the measured width and the rounded-up line height, each
    // divided by the window scale.
    if (getTextAttr("width").equals("compact"))
        if (CError* error = setDoubleAttr(CString("compact-width"), mTextWidth / k, true))
            return traceError(error, getFullName());
    if (getTextAttr("height").equals("compact"))
        if (CError* error = setDoubleAttr(CString("compact-height"), std::ceil(mLineHeight) / k, true))
            return traceError(error, getFullName());
    return nullptr;
}

void CReadOutAlt::redrawRect(const CAreaRect& rect) {
    // Empty rectangles never request a redraw.
    if (rect.width > 0.0 && rect.height > 0.0)
        addUpdateRect(rect);
}

void CReadOutAlt::updateCaretRect(bool forceRedraw) {
    const double k = windowScale();
    double s = 0.0;
    CAreaRect rect;
    if (mCursorPos >= 0) {
        auto p = [&](std::int32_t i) { return mTextX + caretAt(i); };
        const std::int32_t cur = mCursorPos;
        // When text overflows, the offset keeps its last value so the view does not jump. The
        // steps below move it just enough to bring the caret into view to the right of the clip
        // edge.
        s = mClipLeft != 0.0 ? mScrollX : 0.0;
        if (p(cur) + s < mClipLeft)
            s = mClipLeft - p(cur);
        // The offset may never push the text start past the clip edge, so no gap opens to its
        // left.
        if (mClipLeft != 0.0 && mTextX + s > mClipLeft)
            s = mClipLeft - mTextX;
        // Limits the rightward offset by the text end, less the width of the glyph after the
        // caret, plus 2k.
        const double m = p(mText.length()) + p(cur) - p(cur + 1) + 2.0 * k;
        if (m < p(cur) + s)
            s = m - p(cur);
        // The caret is 2k wide and starts 1 left of its position. It is emptied when it would lie
        // more than 2k left of the clip edge.
        rect = {p(cur) + s - 1.0, mTextTop, 2.0 * k, mLineHeight};
        if (mClipLeft - 2.0 * k > rect.x)
            rect = {};
    }
    // A new offset moves every glyph, so the whole view is redrawn, not just the caret.
    if (differs(s, mScrollX)) {
        mScrollX = s;
        invalidate();
    }
    // Both the old and the new rectangle are redrawn so the old caret is erased. forceRedraw, used
    // by the blink, repaints even an unchanged rectangle.
    if (rect.differsFrom(mCaretRect)) {
        redrawRect(mCaretRect);
        mCaretRect = rect;
        if (mCaretItem >= 0)
            setDrawItemRect(*this, mCaretItem, rect.x, rect.y, rect.width, rect.height);
        redrawRect(rect);
    } else if (forceRedraw) {
        redrawRect(rect);
    }
}

void CReadOutAlt::updateSelectionRect() {
    CAreaRect rect;
    if (hasSelection()) {
        // The selection runs from the lower to the higher end, whichever way it was dragged. Its
        // left edge never lies left of the clip edge.
        const std::int32_t a = std::min(mSelAnchor, mSelEnd), b = std::max(mSelAnchor, mSelEnd);
        const double x1 = std::max(mClipLeft, mTextX + mScrollX + caretAt(a));
        const double x2 = mTextX + mScrollX + caretAt(b);
        rect = {x1, mTextTop, x2 - x1, mLineHeight};
        // Clips the rectangle to the rounded inner box. Nothing visible left gives an empty
        // rectangle.
        if (rect.width >= 0.00001 && mLineHeight >= 0.00001 && area() != nullptr) {
            CViewArea* ar = area();
            const double right = roundHalfAway(ar->totalRect().width - ar->value(CViewArea::vInnerRight));
            const double topBorder = roundHalfAway(ar->value(CViewArea::vInnerTop));
            const double bottom = roundHalfAway(ar->totalRect().height - ar->value(CViewArea::vInnerBottom));
            const double r = std::min(x1 + rect.width, right);
            const double t = std::max(mTextTop, topBorder);
            const double bt = std::min(mTextTop + mLineHeight, bottom);
            rect = {x1, t, std::max(0.0, r - x1), std::max(0.0, bt - t)};
            if (rect.width <= 0.0 || rect.height <= 0.0)
                rect.width = rect.height = 0.0;
        }
    }
    if (rect.differsFrom(mSelectionRect)) {
        redrawRect(mSelectionRect);
        mSelectionRect = rect;
        if (mSelectionItem >= 0)
            setDrawItemRect(*this, mSelectionItem, rect.x, rect.y, rect.width, rect.height);
        redrawRect(rect);
    }
}

void CReadOutAlt::restartBlink() {
    mCaretShown = true;
    // The next timer tick is skipped, so after a move the caret stays visible for at least one
    // full tick.
    mSkipBlink = true;
}

void CReadOutAlt::setSelectionPoints(std::int32_t position, std::int32_t anchor, std::int32_t end) {
    const std::int32_t n = mText.length();
    const std::int32_t old = mCursorPos;
    // Every point is clamped to -1..text length, and -1 means none. For example, with 3
    // characters, a position of 7 becomes 3.
    mCursorPos = std::clamp(position, -1, n);
    mSelAnchor = std::clamp(anchor, -1, n);
    mSelEnd = std::clamp(end, -1, n);
    if (mCursorPos != old)
        restartBlink();
}

void CReadOutAlt::setCursor(std::int32_t position, std::int32_t anchor, std::int32_t end, bool keepScreenPosition) {
    const std::int32_t old = mCursorPos;
    setSelectionPoints(position, anchor, end);
    // When the text is scrolled, the offset follows the caret's move, so the caret keeps its
    // screen position while typing. updateCaretRect may still correct it.
    if (keepScreenPosition && mScrollX != 0.0 && mCursorPos >= 0 && old >= 0) {
        mScrollX += caretAt(mCursorPos) - caretAt(old);
        invalidate();
    }
    updateCaretRect(false);
    updateSelectionRect();
}

CError* CReadOutAlt::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) {
    if (CError* error = CView::handleViewAreaUpdate(total, clip))
        return traceError(error, getFullName());
    const double k = windowScale();
    if (!(k == mLastWindowScale))
        mLastWindowScale = k;
    // A new size or scale changes every caret position, so the layout is redone first.
    layoutText();
    const std::int32_t cursor = mCursorPos, anchor = mSelAnchor, end = mSelEnd;
    // Empties the caret and selection, which redraws and clears their old rectangles. setCursor
    // then rebuilds them from the new layout at offset 0.
    mCursorPos = mSelAnchor = mSelEnd = -1;
    updateCaretRect(false);
    updateSelectionRect();
    mScrollX = 0.0;
    setCursor(cursor, anchor, end, false);
    // The keyboard that onFocus requested opens here, once the layout pass has run. The flag is
    // cleared first, so the keyboard is not opened twice, and without a root window it is not
    // opened at all.
    if (mVirtualKeyboardPending) {
        mVirtualKeyboardPending = false;
        CObject* window = rootWindowObject(*this);
        if (window == nullptr)
            return nullptr;
        if (CError* error = openVirtualKeyboard(*this, window))
            return traceError(error, getFullName());
    }
    return nullptr;
}

// --- focus and keys ---

CError* CReadOutAlt::onFocus(CAttrMap& args) {
    // mFocusText is the text when the focus arrived. onBlur compares against it to decide whether
    // to write the parameter.
    mFocusText = mText;
    mHasKeyFocus = true;
    const bool isTab = argBool(args, "is-tab");
    // Tab focus and "is-select-all-on-focus" select everything, with the caret at the end and the
    // anchor at 0. For a mouse focus, the pressing click then keeps that selection until release.
    if (mSelectAllOnFocus || isTab) {
        setCursor(mText.length(), 0, mText.length(), false);
        if (mSelectAllOnFocus && !isTab)
            mSelectAllPressPending = true;
    }
    // Each focus starts an empty undo history. The first key pushes the starting state.
    mUndoHistory = UndoHistory();
    mFirstKeyPending = true;
    invalidate();
    if (rootView() != nullptr)
        listenObject(rootView()->resolvePath(CString(".window-renderer.cursor-timer")), CString("tick"),
                     CString("cursor-timer"));
    CGlobalSettings* settings = mGlobalSettings.resolve();
    if (mVirtualKeyboardAllowed && settings != nullptr && settings->showVirtualKeyboard) {
        // The next layout pass reports this view even unchanged and opens the keyboard there.
        mVirtualKeyboardPending = true;
        guardFocusWhileTheKeyboardOpens(true);
        if (area() != nullptr && area()->solver() != nullptr)
            area()->solver()->markChanged(area());
    }
    // Runs the "focus" command once the focus state is set up.
    return traceError(runCommand(CString("focus"), nullptr), getFullName());
}

CError* CReadOutAlt::onBlur() {
    // A failing step is remembered and returned at the end: the blur always finishes, so the field
    // never keeps the focus state, its cursor timer or the typed value after the focus left.
    CError* first = nullptr;
    CGlobalSettings* settings = mGlobalSettings.resolve();
    // Runs "popup-toggle" only when the focus could have opened the on-screen keyboard.
    if (mVirtualKeyboardAllowed && settings != nullptr && settings->showVirtualKeyboard) {
        CAttrMap args;
        first = runEvent(CString("popup-toggle"), &args);
    }
    mHasKeyFocus = false;
    invalidate();
    if (rootView() != nullptr)
        unlistenObject(rootView()->resolvePath(CString(".window-renderer.cursor-timer")), CString("tick"));
    if (CError* error = runCommand(CString("blur"), nullptr)) {
        if (first == nullptr)
            first = error;
        else
            delete error;
    }
    // Removes the caret and selection, so no focus marks stay drawn.
    setCursor(-1, -1, -1, false);
    if (CError* error = setAttr(CString("title"), mText, false)) {
        if (first == nullptr)
            first = error;
        else
            delete error;
    }
    // Only a text that changed since the focus writes the parameter and fires
    // "editbox-text-changed". mFocusText is updated first, so a second blur fires nothing.
    if (!(mText == mFocusText)) {
        mFocusText = mText;
        applyText();
        CAttrMap args;
        args.findOrAdd("text")->value.setText(mText);
        args.findOrAdd("paragraph-index")->value.setInt(0);
        args.findOrAdd("is-cancelled")->value.setInt(0);
        if (CError* error = fireEvent(CString("editbox-text-changed"), &args, false)) {
            if (first == nullptr)
                first = error;
            else
                delete error;
        }
    }
    return traceError(first, getFullName());
}

CError* CReadOutAlt::leaveEditing() {
    guardFocusWhileTheKeyboardOpens(false);
    return traceError(dropWindowFocus(), getFullName());
}

void CReadOutAlt::pushUndoState() {
    // Drops any states past the current index, so redo is lost, then appends the caret and text.
    // The index ends on the new last state. For example, with 3 states and index 0, the result is
    // 2 states and index 1.
    mUndoHistory.index += 1;
    mUndoHistory.states.resize(std::size_t(mUndoHistory.index));
    mUndoHistory.states.push_back({mCursorPos, mText});
}

void CReadOutAlt::stepUndo(std::int32_t direction) {
    const std::int32_t count = std::int32_t(mUndoHistory.states.size());
    // Undoing from the newest state first saves the current text, so redo can return to it.
    if (direction < 0 && mUndoHistory.index == count - 1 && count > 0)
        pushUndoState();
    std::int32_t i = mUndoHistory.index;
    const std::int32_t n = std::int32_t(mUndoHistory.states.size());
    // Skips states whose text equals the current text, so each step changes the visible text. An
    // index out of range does nothing.
    do {
        i += direction;
    } while (i >= 0 && i < n && mUndoHistory.states[std::size_t(i)].text == mText);
    if (i < 0 || i >= n)
        return;
    // Copied before setText, which can change the history's contents.
    const UndoState state = mUndoHistory.states[std::size_t(i)];
    reportError(setText(state.text));
    setCursor(state.cursor, -1, -1, false);
    mUndoHistory.index = i;
}

std::int32_t CReadOutAlt::findWordBoundary(std::int32_t position, std::int32_t direction) const {
    // A word starts at each non-break character that begins the text or follows a break character.
    // For example, with break character ' ' and text "ab cd", the starts are 0 and 3.
    auto isBreak = [&](std::int32_t i) { return mWordBreakChars.findChar(mText.charAt(i)) >= 0; };
    std::vector<std::int32_t> starts;
    for (std::int32_t i = 0; i < mText.length(); ++i)
        if (!isBreak(i) && (i == 0 || isBreak(i - 1)))
            starts.push_back(i);
    std::int32_t w = -1;
    for (std::size_t j = 0; j < starts.size(); ++j)
        if (starts[j] <= position)
            w = std::int32_t(j);
    // Returns 0 when no word starts at or before position, whatever the direction.
    if (w < 0)
        return 0;
    // Backward, from inside a word the result is that word's start, and from a start it is the
    // previous start. For example, in "ab cd", 4 gives 3 and 3 gives 0. Forward, it is the next
    // start or the text end, so 0 gives 3 and 4 gives 5.
    if (direction < 0) {
        if (position != starts[std::size_t(w)])
            return starts[std::size_t(w)];
        return w > 0 ? starts[std::size_t(w - 1)] : 0;
    }
    return std::size_t(w) + 1 < starts.size() ? starts[std::size_t(w) + 1] : mText.length();
}

CError* CReadOutAlt::deleteRange(std::int32_t from, std::int32_t to) {
    // The range is clamped into the text with to >= from. The caret then lands at from, and the
    // selection is cleared.
    from = std::clamp(from, 0, mText.length());
    to = std::clamp(to, from, mText.length());
    CString next = sub(mText, 0, from);
    next.append(sub(mText, to, mText.length()));
    if (CError* error = setText(next))
        return traceError(error, getFullName());
    setCursor(from, -1, -1, false);
    return nullptr;
}

CError* CReadOutAlt::insertString(const CString& s, bool newStep) {
    // A pending step, set by separators, clicks, cuts, pastes and deletions, saves the state
    // before this insert.
    if (newStep && mNewUndoStepPending) {
        mNewUndoStepPending = false;
        pushUndoState();
    }
    if (mCursorPos < 0)
        mCursorPos = mText.length();   // a key without a caret types at the end
    // A selection is replaced, and the caret lands after the inserted text. setSelectionPoints
    // clamps it when setText shortened the text.
    if (hasSelection()) {
        const std::int32_t a = std::min(mSelAnchor, mSelEnd), b = std::max(mSelAnchor, mSelEnd);
        CString next = sub(mText, 0, a);
        next.append(s).append(sub(mText, b, mText.length()));
        if (CError* error = setText(next))
            return traceError(error, getFullName());
        setCursor(a + s.length(), -1, -1, false);
        return nullptr;
    }
    const std::int32_t at = mCursorPos;
    CString next = sub(mText, 0, at);
    next.append(s).append(sub(mText, at, mText.length()));
    if (CError* error = setText(next))
        return traceError(error, getFullName());
    // Plain typing keeps the caret's screen position while the text is scrolled.
    setCursor(at + s.length(), -1, -1, true);
    return nullptr;
}

CError* CReadOutAlt::onKeyPress(CAttrMap& args) {
    CAttrValue* codeValue = args.findValue("keycode");
    const std::int32_t code = codeValue != nullptr ? codeValue->asInt() : 0;
    // A missing keycode or a value below 1 is ignored.
    if (code < 1)
        return nullptr;
    const bool ctrl = argBool(args, "is-ctrl"), shift = argBool(args, "is-shift");
    // The first key of a focus session saves the starting state and a copy of the history, which
    // Escape returns to.
    if (mFirstKeyPending) {
        mFirstKeyPending = false;
        pushUndoState();
        mSavedHistory = mUndoHistory;
    }
    if (mCursorPos < 0)
        mCursorPos = mText.length();
    if (code <= kMaxChar) {
        // A full field or a rejected character ignores the key without an error.
        if (mMaxParagraphLength > 0 && mText.length() >= mMaxParagraphLength)
            return nullptr;
        if (!isAcceptedChar(code))
            return nullptr;
        const bool separator = mWordBreakChars.findChar(std::uint32_t(code)) >= 0;
        // A word-break character only marks a new step. The push happens at the next other
        // character, so "ab cd" undoes in the steps "ab " and "ab cd".
        if (separator)
            mNewUndoStepPending = true;
        CString s;
        CTextReader::appendCodePoint(s, std::uint32_t(code));
        return traceError(insertString(s, !separator), getFullName());
    }
    const std::int32_t selMin = std::min(mSelAnchor, mSelEnd), selMax = std::max(mSelAnchor, mSelEnd);
    std::int32_t target = -2;
    switch (code) {
    case kEscape:
        // Restores the history from the first key and undoes one step. This puts back the text
        // from before the first key, then leaves editing.
        mUndoHistory = mSavedHistory;
        stepUndo(-1);
        return traceError(leaveEditing(), getFullName());
    case kDelete:
    case kBackspace:
        // A selection is deleted as one undo step, whether by Delete or Backspace.
        if (hasSelection()) {
            pushUndoState();
            mNewUndoStepPending = true;
            return traceError(deleteRange(selMin, selMax), getFullName());
        }
        if (code == kDelete) {
            // Delete removes the character after the caret, or with Ctrl up to the next word
            // start. At the text end deleteRange clamps this to nothing, and the caret stays put.
            std::int32_t end = mCursorPos + 1;
            if (ctrl) {
                pushUndoState();
                mNewUndoStepPending = true;
                end = findWordBoundary(mCursorPos + 1, 1);
            }
            const std::int32_t keep = mCursorPos;
            if (CError* error = deleteRange(mCursorPos, end))
                return traceError(error, getFullName());
            setCursor(keep, -1, -1, false);
            return nullptr;
        }
        // Backspace at the start does nothing. With Ctrl it deletes back to a word start.
        if (mCursorPos == 0)
            return nullptr;
        {
            std::int32_t start = mCursorPos - 1;
            if (ctrl) {
                pushUndoState();
                mNewUndoStepPending = true;
                start = findWordBoundary(mCursorPos - 1, -1);
            }
            return traceError(deleteRange(start, mCursorPos), getFullName());
        }
    case kTab:
        return traceError(focusNextInTabGroup(shift), getFullName());
    case kReturn:
        return traceError(leaveEditing(), getFullName());
    // The field has one line, so Home, Page Up and Up all go to the start, and End, Page Down and
    // Down to the end.
    case kHome:
    case kPageUp:
    case kUp:
        target = 0;
        break;
    case kEnd:
    case kPageDown:
    case kDown:
        target = mText.length();
        break;
    case kLeft:
    case kRight:
        // Without Shift, an existing selection collapses to its edge in the key's direction.
        // Otherwise Ctrl jumps to a word start and a plain arrow moves one character.
        if (hasSelection() && !shift)
            target = code == kLeft ? selMin : selMax;
        else if (ctrl)
            target = findWordBoundary(mCursorPos, code == kLeft ? -1 : 1);
        else
            target = mCursorPos + (code == kLeft ? -1 : 1);
        target = std::clamp(target, 0, mText.length());
        break;
    case kSelectAll:
        setCursor(mText.length(), 0, mText.length(), false);
        return nullptr;
    case kCut:
        if (!hasSelection())
            return nullptr;
        // Cut copies the selection, then replaces it with nothing as its own undo step.
        setClipboardText(sub(mText, selMin, selMax));
        mNewUndoStepPending = true;
        return traceError(insertString(CString(), true), getFullName());
    case kCopy:
        if (hasSelection())
            setClipboardText(sub(mText, selMin, selMax));
        return nullptr;
    case kPaste: {
        // Pasted text is filtered by the accept list. Nothing usable leaves the text untouched,
        // and setText still truncates to the length limit.
        const CString pasted = filterText(clipboardText());
        if (pasted.isEmpty())
            return nullptr;
        mNewUndoStepPending = true;
        return traceError(insertString(pasted, true), getFullName());
    }
    case kUndo:
        stepUndo(-1);
        return nullptr;
    case kRedo:
        stepUndo(1);
        return nullptr;
    default:
        return nullptr;
    }
    // Shift extends from the existing anchor, or from the caret when nothing is selected. For
    // example, with the caret at 2, Shift+Right selects 2..3. Without Shift the selection is
    // cleared.
    if (shift) {
        const std::int32_t anchor = hasSelection() ? mSelAnchor : mCursorPos;
        setCursor(target, anchor, target, false);
    } else {
        setCursor(target, -1, -1, false);
    }
    return nullptr;
}

CError* CReadOutAlt::focusNextInTabGroup(bool backwards) {
    if (mTabGroup.isEmpty() || rootView() == nullptr)
        return nullptr;
    auto* list = dynamic_cast<CValueList*>(rootView()->findObject(mTabGroup));
    if (list == nullptr || list->itemCount() == 0)
        return nullptr;
    std::int32_t at = -1;
    // Without its own entry, Tab does nothing.
    for (int i = 0; i < list->itemCount() && at < 0; ++i)
        if (list->itemText(i) == getFullName())
            at = i;
    if (at < 0)
        return nullptr;
    const std::int32_t n = list->itemCount();
    for (std::int32_t step = 0; step < 2 * n; ++step) {
        // Adding n - 1 steps one back modulo n. For example, with n 3, going back from 0 reaches
        // 2.
        at = (at + (backwards ? n - 1 : 1)) % n;
        auto* view = dynamic_cast<CView*>(findObject(list->itemText(at)));
        if (view == nullptr || view == this)
            continue;
        bool usable = true;
        // A view is skipped when it or any ancestor is hidden or disabled. The 2n steps bound the
        // search when no entry qualifies.
        for (CView* v = view; v != nullptr && usable; v = v->parentView())
            usable = !v->getBoolAttr("is-hidden") && !v->getBoolAttr("is-disabled");
        if (!usable)
            continue;
        CObject* window = findObject(rootView()->getTextAttr("window"));
        if (window == nullptr)
            return nullptr;
        CAttrMap args;
        args.findOrAdd("key-focus-view")->value.setText(view->getFullName());
        args.findOrAdd("is-tab")->value.setInt(1);
        // The root view's "window" object moves the focus, with "is-tab", so the next view selects
        // all.
        return traceError(window->runEvent(CString("change-key-focus"), &args), getFullName());
    }
    return nullptr;
}

// --- mouse ---

std::int32_t CReadOutAlt::hitTest(double x) const {
    const double start = mTextX + mScrollX;
    // A click left of the text gives 0, and one past every glyph gives the text length.
    if (x < start)
        return 0;
    for (std::int32_t i = 0; i < mText.length(); ++i)
        if (x < start + caretAt(i) + 0.6 * (caretAt(i + 1) - caretAt(i)))
            return i;
    return mText.length();
}

CError* CReadOutAlt::onMousePress(CAttrMap& args) {
    mButtonHeld = true;
    mPressSelectedAll = false;
    // The click that gave a select-all focus keeps that selection. A double click selects all, and
    // any other click collapses the caret to the hit position.
    if (!mSelectAllPressPending) {
        mPressSelectedAll = argBool(args, "is-double-click");
        if (mPressSelectedAll) {
            setCursor(mText.length(), 0, mText.length(), false);
        } else {
            CAttrValue* x = args.findValue("x");
            const std::int32_t p = hitTest(x != nullptr ? x->asReal() : 0.0);
            setCursor(p, p, p, false);
        }
    }
    // Typing after a click starts a new undo step.
    mNewUndoStepPending = true;
    return nullptr;
}

CError* CReadOutAlt::onMouseMove(CAttrMap& args) {
    // A drag moves only the end from the press anchor. It is ignored without focus, after a
    // double-click select-all, and while a focus select-all is kept.
    if (!mHasKeyFocus || !mButtonHeld || mSelectAllPressPending || mPressSelectedAll)
        return nullptr;
    CAttrValue* x = args.findValue("x");
    const std::int32_t p = hitTest(x != nullptr ? x->asReal() : 0.0);
    setCursor(p, mSelAnchor, p, false);
    return nullptr;
}

CError* CReadOutAlt::onMouseRelease(CAttrMap&) {
    mButtonHeld = false;
    mSelectAllPressPending = false;
    return nullptr;
}

CError* CReadOutAlt::onMouseEnter() {
    mHovered = true;
    invalidate();
    return nullptr;
}

CError* CReadOutAlt::onMouseExit() {
    mHovered = false;
    invalidate();
    return nullptr;
}

// --- timer, clipboard, on-screen keys ---

CError* CReadOutAlt::onCursorTimer() {
    // The tick after a caret move is skipped. Each other tick toggles the caret and repaints it
    // even when its rectangle is unchanged.
    if (mSkipBlink) {
        mSkipBlink = false;
        return nullptr;
    }
    mCaretShown = !mCaretShown;
    updateCaretRect(true);
    return nullptr;
}

CError* CReadOutAlt::onCopy() {
    // Copies the whole text, unlike the Copy key, which copies only the selection.
    setClipboardText(mText);
    return nullptr;
}

CError* CReadOutAlt::onPaste() {
    // Replaces the whole text with the filtered clipboard, removes the caret and writes the
    // parameter at once, without waiting for a blur.
    if (CError* error = setText(clipboardText()))
        return traceError(error, getFullName());
    setCursor(-1, -1, -1, false);
    applyText();
    return nullptr;
}

CError* CReadOutAlt::onVirtualKeyboardPress(CAttrMap& args) {
    CAttrValue* keyValue = args.findValue("key");
    const CString key = keyValue != nullptr ? keyValue->asText() : CString();
    if (key.isEmpty())
        return nullptr;
    CAttrValue* capsValue = args.findValue("caps-button");
    CObject* caps = capsValue != nullptr ? findObject(capsValue->asText()) : nullptr;
    std::int32_t code = std::int32_t(key.charAt(0));
    // Named keys become key codes, and any other key uses its first character.
    if (key.equals("OK"))
        code = kReturn;
    else if (key.equals("Cancel"))
        code = kEscape;
    else if (key.equals("Bkspace"))
        code = kBackspace;
    else if (key.equals("Tab"))
        code = kTab;
    else if (key.equals("CAPS")) {
        // CAPS only toggles the caps button's "is-active". Without a button, code -1 makes
        // onKeyPress ignore the key.
        if (caps != nullptr)
            return traceError(caps->setIntAttr(CString("is-active"), caps->getBoolAttr("is-active") ? 0 : 1, true),
                              getFullName());
        code = -1;
    } else if (code >= 'A' && code <= 'Z' && !(caps != nullptr && caps->getBoolAttr("is-active"))) {
        code += 'a' - 'A';
    }
    // Sent as a plain "key-press" without Ctrl or Shift, so it takes the same path as a real key.
    CAttrMap keyArgs;
    keyArgs.findOrAdd("keycode")->value.setInt(code);
    keyArgs.findOrAdd("is-ctrl")->value.setInt(0);
    keyArgs.findOrAdd("is-shift")->value.setInt(0);
    return traceError(runEvent(CString("key-press"), &keyArgs), getFullName());
}

// --- drawing ---

bool CReadOutAlt::prepareDraw() {
    CViewColorTable* table = colorTable();
    if (table != nullptr) {
        // The "Hover" colour state is used while the view has the key focus or the pointer.
        table->selectState(CString(mHasKeyFocus || mHovered ? "Hover" : ""));
        table->refresh();
    }
    mGlyphItems.clear();
    mTextColor = table != nullptr ? table->getSlotColor(0) : nullptr;
    mSelectionColor = table != nullptr ? table->getSlotColor(1) : nullptr;
    const CFont* font = regularFont();
    if (font == nullptr || area() == nullptr)
        return true;
    const CColor* color = mTextColor;
    const double k = windowScale();
    double limit = mClipLeft;
    double dot = 0.0;
    bool dots = false;
    bool dotFallback = false;
    // Without focus, overflowing text shows three dots before its first visible glyph. Only a real
    // '.' glyph is used for them, never the fallback.
    const CImageLayer* dotLayer = !mHasKeyFocus && mClipLeft != 0.0 ? glyphOf(*font, '.', dotFallback) : nullptr;
    if (dotLayer != nullptr && !dotFallback) {
        dots = true;
        dot = std::floor(k * dotLayer->advance() * dotLayer->inverseScale());
        // Glyphs left of the clip edge plus the width of three dots are skipped, which leaves room
        // for the dots.
        limit = mClipLeft + 3.0 * dot;
    }
    const double ox = area()->totalRect().x, oy = area()->totalRect().y;
    double firstX = 0.0;
    bool haveFirst = false;
    for (std::int32_t j = 0; j < mText.length(); ++j) {
        const double x = mTextX + mScrollX + caretAt(j);
        if (!mHasKeyFocus && x < limit)
            continue;
        bool fallback = false;
        const CImageLayer* layer = glyphOf(*font, mText.charAt(j), fallback);
        if (layer == nullptr)
            continue;
        GlyphItem item;
        // Positions are in window coordinates, with the area origin added and snapped to whole
        // pixels.
        item.x = snapToPixelInt(ox + x);
        item.y = snapToPixelInt(oy + mBaselineY);
        item.draw = requestImageDraw(*this, const_cast<CImageLayer*>(layer), color, true, false, fallback ? 0.5 : 1.0);
        if (item.draw != nullptr)
            mGlyphItems.add(item);
        // The dots go left of the first drawn non-space glyph. Without one, no dots are drawn.
        if (!haveFirst && mText.charAt(j) != ' ') {
            haveFirst = true;
            firstX = x;
        }
    }
    if (dots && haveFirst)
        for (int i = 1; i <= 3; ++i) {
            GlyphItem item;
            item.x = snapToPixelInt(ox + firstX - i * dot);
            item.y = snapToPixelInt(oy + mBaselineY);
            item.draw = requestImageDraw(*this, const_cast<CImageLayer*>(dotLayer), color, true, false, 1.0);
            if (item.draw != nullptr)
                mGlyphItems.add(item);
        }
    return true;
}

void CReadOutAlt::paint(CSector& sector) {
    // The selected text lies on the selection colour; the caret goes over the text in its colour.
    if (mHasKeyFocus && hasSelection() && mSelectionColor != nullptr)
        fillDrawItem(*this, sector, mSelectionItem, *mSelectionColor, 255);
    CPixelRect clip;
    // Glyphs are drawn only where the text item meets the sector, clipped to it. Window positions
    // are shifted into the sector's target.
    if (mTextItem >= 0 && drawItem(mTextItem)->intersectContext(sector, clip) && sector.target != nullptr)
        for (int i = 0; i < mGlyphItems.count(); ++i) {
            const GlyphItem& g = mGlyphItems[i];
            sector.target->drawImage(*g.draw, g.x - sector.windowRect.x, g.y - sector.windowRect.y, clip);
        }
    // The caret shows only with the key focus, no selection, a caret position and the blink in its
    // visible half.
    if (mHasKeyFocus && !hasSelection() && mCursorPos >= 0 && mCaretShown && mTextColor != nullptr)
        fillDrawItem(*this, sector, mCaretItem, *mTextColor, 255);
}

} // namespace tal
