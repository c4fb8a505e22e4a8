/*
 * Holds one font family as five deferred style slots, filled from the children flagged as font
 * styles. The font of a slot is decoded on its first request through CDeferredDataSet and, when
 * decoding fails, kept as far as it was read.
 */
#include "UI/Resources/CFontObject.h"

#include "Core/CDataSet.h"
#include "Core/CError.h"
#include "Core/CObjectScheme.h"
#include "Other/CFont.h"

#include <cstring>

namespace tal {

namespace {

// Ordered as the Style enum: entry i names slot i, so "italic" is kItalic, 2.
const char* const kStyleNames[CFontObject::kStyleCount] = {"bold", "bold-italic", "italic", "regular", "superscript"};

} // namespace

CObject* CFontObject::create() { return new CFontObject; }

void CFontObject::initScheme(CObjectScheme* scheme) { CObject::initScheme(scheme); }

CDataSet* CFontObject::makeFont() { return new CFont; }

CFont* CFontObject::font(int style) const {
    // A style outside 0 to kStyleCount - 1 gives null without touching a slot. Passing *this names
    // the family in decode errors.
    return style >= 0 && style < kStyleCount ? static_cast<CFont*>(mStyles[style].get(*this)) : nullptr;
}

int CFontObject::styleIndex(const CString& name) noexcept {
    for (int i = 0; i < kStyleCount; ++i)
        if (name == CString(kStyleNames[i]))
            return i;
    return -1;
}

CError* CFontObject::initChilds() {
    if (CError* err = CObject::initChilds())
        return traceError(err, getFullName());
    for (int c = 0; c < childCount(); ++c) {
        CObject* style = child(c);
        if (!style->getBoolAttr("is-font-style"))
            continue;
        const CString name = style->getShortName();
        const int slot = styleIndex(name);
        // A flagged child with an unknown name stops the pass, and the children after it stay
        // unnamed.
        if (slot < 0)
            return newError("@talstr_CFontObject_initChilds_UnknownFontStyle Unknown font style '%1'.", getFullName(),
                            name);
        const CString file = style->getTextAttr("file");
        if (CError* err = CDataSet::checkName(file)) {
            // An empty font, not null, is what later requests for this slot return.
            mStyles[slot].setEmpty();
            return traceError(err, getFullName());
        }
        // Naming drops any font already decoded for the slot; a later child with the same style
        // name replaces the earlier file.
        mStyles[slot].setName(file);
    }
    return nullptr;
}

} // namespace tal
