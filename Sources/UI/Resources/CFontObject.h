#pragma once

#include "Core/CObject.h"
#include "UI/Resources/CDeferredDataSet.h"

namespace tal {

class CFont;

// "font": one font family of the shared description. Its children whose "is-font-style" is true
// name a style by their own name ("bold", "bold-italic", "italic", "regular", "superscript") and
// the font resource in their "file"; initChilds names them in five style slots (null where the
// family has no such style). Captions and text views draw with the regular style. Each font is
// decoded when a view first asks for it and freed when the last view of the process goes
// (CDeferredDataSet).
// Named on the thread that builds the tree; fonts are asked for on any thread but the audio thread.
class CFontObject : public CObject {
public:
    enum Style : int { kBold = 0, kBoldItalic = 1, kItalic = 2, kRegular = 3, kSuperscript = 4, kStyleCount = 5 };

    static CObject* create();
    static void initScheme(CObjectScheme* scheme);

    // Names the style children's fonts in child order. An unknown style name, or a font file that
    // does not open, ends with an error naming the family; the slots named so far stay, and the
    // slot of a file that does not open holds an empty font.
    [[nodiscard]] CError* initChilds() override;

    // The font of a style slot, decoded on the first request; null for a slot no child named. A
    // font that fails to decode is logged, naming the family, and stays as far as it was read.
    // Not owned: valid while any view exists.
    CFont* font(int style) const;
    // Whether the style's font is held now, without decoding it.
    bool isDecoded(int style) const noexcept { return style >= 0 && style < kStyleCount && mStyles[style].isHeld(); }
    // The font of a style slot (0 to kStyleCount - 1) itself, for decoding it ahead of the views
    // (CDeferredDataPrefetch).
    const CDeferredDataSet& deferredFont(int style) const noexcept { return mStyles[style]; }
    // The slot of a style name (exact match), or -1.
    static int styleIndex(const CString& name) noexcept;

private:
    static CDataSet* makeFont();

    static constexpr CDeferredDataSet::OnFailure kKeep = CDeferredDataSet::OnFailure::kKeepPartial;
    CDeferredDataSet mStyles[kStyleCount] = {{&makeFont, kKeep}, {&makeFont, kKeep}, {&makeFont, kKeep},
                                             {&makeFont, kKeep}, {&makeFont, kKeep}};
};

} // namespace tal
