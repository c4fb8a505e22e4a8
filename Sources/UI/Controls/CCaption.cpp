/*
 * A one-line text view: a table of attribute handlers feeds the font, the two alignments, the text
 * colour and the title into the text layout mText, which measures the text, builds its glyphs in
 * prepareDraw and draws them in paint. updateContent measures the text and, for a "width" or
 * "height" of "compact", writes the measured size, divided by the window scale, to "compact-width"
 * or "compact-height". handleViewAreaUpdate copies the laid-out box into mText and asks the layout
 * solver for another content update when the window scale changes. init must run before the
 * handlers, since it links mText to its host.
 */
#include "UI/Controls/CCaption.h"

#include "Core/CAttrValue.h"
#include "Core/CError.h"
#include "Core/CObjectScheme.h"
#include "UI/CLayoutSolver.h"
#include "UI/CSector.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorTable.h"
#include "UI/Resources/CFontObject.h"

#include <cmath>

namespace tal {

namespace {

using CaptionAttrOp = CError* (CCaption::*)(CAttrValue&);

// Adapts a member handler to the scheme's handler signature; a null value is passed as an empty
// CAttrValue, so each handler always receives a reference.
template <CaptionAttrOp Op>
CError* captionAttrThunk(CObject* object, CAttrValue* value) {
    CAttrValue none;
    if (CError* err = (static_cast<CCaption*>(object)->*Op)(value != nullptr ? *value : none)) return traceError(err);
    return nullptr;
}

struct CCaptionAttrEntry {
    const char* name;
    CAttrHandler handler;
};

// initScheme registers these names in this order, each routed through the thunk to its member
// handler.
const CCaptionAttrEntry kCaptionAttrs[] = {
    {"font-name", &captionAttrThunk<&CCaption::attrFontName>},
    {"text-alignment", &captionAttrThunk<&CCaption::attrTextAlignment>},
    {"text-alignment-v", &captionAttrThunk<&CCaption::attrTextAlignmentV>},
    {"text-color", &captionAttrThunk<&CCaption::attrTextColor>},
    {"title", &captionAttrThunk<&CCaption::attrTitle>},
};

} // namespace

CObject* CCaption::create() { return new CCaption; }

void CCaption::initScheme(CObjectScheme* scheme) {
    CView::initScheme(scheme);
    for (const CCaptionAttrEntry& entry : kCaptionAttrs) scheme->addAttrHandler(CString(entry.name)) = entry.handler;
}

CCaption::CCaption() : mHost(*this) {}

CCaption::~CCaption() = default;

CError* CCaption::init() {
    if (CError* err = CView::init()) return traceError(err, getFullName());
    mText.host = &mHost;
    // Read once here; later changes to "right-side-gap" are not picked up by this code.
    mText.rightSideGap = getDoubleAttr("right-side-gap");
    return nullptr;
}

// Writes only into a colour table this view owns, and only when the name differs. An index at or
// past the end of the names is always written: with one name, index 1 goes straight to
// setColorName.
void CCaption::setColorName(std::int32_t index, const CString& name) {
    CViewColorTable* table = colorTable();
    if (table == nullptr || sharesColorTable()) return;
    const CStringList& names = table->colorNames();
    if (index >= names.count() || !(names[index] == name)) table->setColorName(index, name);
}

CError* CCaption::initChilds() {
    if (CError* err = CView::initChilds()) return traceError(err, getFullName());
    const CString width = getTextAttr("width");
    const CString height = getTextAttr("height");
    // A fixed width or height is copied to its compact attribute; "compact" is left to
    // updateContent, which writes the measured size.
    if (!(width == CString("compact")))
        if (CError* err = setAttr(CString("compact-width"), width, true)) return traceError(err, getFullName());
    if (!(height == CString("compact")))
        if (CError* err = setAttr(CString("compact-height"), height, true)) return traceError(err, getFullName());
    // The text colour is always entry 0; entry 1 and shadowColorIndex are set only for a non-empty
    // "shadow-color".
    setColorName(0, getTextAttr("text-color"));
    mText.textColorIndex = 0;
    const CString shadow = getTextAttr("shadow-color");
    if (!shadow.isEmpty()) {
        setColorName(1, shadow);
        mText.shadowColorIndex = 1;
    }
    return nullptr;
}

CError* CCaption::attrFontName(CAttrValue& value) {
    const CString path = value.asText();
    if (path.isEmpty())
        return newError("@talstr_CCaption_attrFontName_FontNameEmpty Attribute 'font-name' is empty", getFullName());
    // An object at the path that is not a CFontObject is reported like a missing one.
    auto* font = dynamic_cast<CFontObject*>(findObject(path));
    if (font == nullptr) return newError("@talstr_CCaption_attrFontName_NoFont Font '%1' not found.", getFullName(), path);
    // The same font needs no new measurement or repaint.
    if (font == mText.fontObject) return nullptr;
    mText.fontObject = font;
    if (CError* err = updateContent()) return traceError(err, getFullName());
    invalidate();
    return nullptr;
}

CError* CCaption::attrTextAlignment(CAttrValue& value) {
    const CString& text = value.asText();
    // Any text other than "right" or "center", the empty text included, gives -1.
    const std::int32_t alignment = text.equals("right") ? 1 : text.equals("center") ? 0 : -1;
    if (alignment != mText.alignH) {
        mText.alignH = alignment;
        invalidate();
    }
    return nullptr;
}

CError* CCaption::attrTextAlignmentV(CAttrValue& value) {
    const CString& text = value.asText();
    // Any text other than "bottom" or "center", the empty text included, gives -1.
    const std::int32_t alignment = text.equals("bottom") ? 1 : text.equals("center") ? 0 : -1;
    if (alignment != mText.alignV) {
        mText.alignV = alignment;
        invalidate();
    }
    return nullptr;
}

CError* CCaption::attrTextColor(CAttrValue& value) {
    setColorName(0, value.asText());
    invalidate();
    return nullptr;
}

CError* CCaption::attrTitle(CAttrValue& value) {
    const CString text = value.asText();
    // An unchanged title measures nothing and fires no "title-changed".
    if (text == mText.text) return nullptr;
    mText.text = text;
    if (CError* err = updateContent()) return traceError(err, getFullName());
    invalidate();
    if (CError* err = fireEvent(CString("title-changed"), false)) return traceError(err, getFullName());
    return nullptr;
}

CError* CCaption::updateContent() {
    mText.getSize(mText.textWidth, mText.textHeight, false);
    // Without an area, or with a scale of 0 or less, the scale is 1. At scale 1.5 a text 150 wide
    // and 19.2 high gives compact-width 100 and compact-height ceil(19.2) / 1.5 = 20 / 1.5, about
    // 13.33.
    const double scale = area() != nullptr && area()->windowScale() > 0.0 ? area()->windowScale() : 1.0;
    if (getTextAttr("width") == CString("compact"))
        if (CError* err = setDoubleAttr(CString("compact-width"), mText.textWidth / scale, true))
            return traceError(err, getFullName());
    if (getTextAttr("height") == CString("compact"))
        if (CError* err = setDoubleAttr(CString("compact-height"), std::ceil(mText.textHeight) / scale, true))
            return traceError(err, getFullName());
    return nullptr;
}

CError* CCaption::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) {
    if (CError* err = CView::handleViewAreaUpdate(total, clip)) return traceError(err, getFullName());
    mText.boxLeft = total.x;
    mText.boxTop = total.y;
    mText.boxWidth = total.width;
    mText.boxHeight = total.height;
    CViewArea* a = area();
    if (a == nullptr) return nullptr;
    mText.rightInset = a->value(CViewArea::vInnerRight);
    const double scale = a->windowScale();
    // A new scale changes the measured text size, so the solver must re-run content updates for
    // this area.
    if (scale != mText.scale || std::isnan(mText.scale)) {
        mText.scale = scale;
        // The solver ignores a second request while the area is queued.
        if (a->solver() != nullptr) a->solver()->requestContentUpdate(a);
    }
    return nullptr;
}

// Reports whether buildGlyphList succeeded.
bool CCaption::prepareDraw() { return mText.buildGlyphList(); }

void CCaption::paint(CSector& sector) {
    CPixelRect visible;
    // Draws only inside the part of the sector that draw item 1 covers; nothing when they do not
    // meet.
    if (!drawItem(1)->intersectContext(sector, visible)) return;
    mText.draw(*sector.target, sector.windowRect.x, sector.windowRect.y, visible);
}

void CCaption::getTextSize(double& width, double& height, bool precise) const { mText.getSize(width, height, precise); }

} // namespace tal
