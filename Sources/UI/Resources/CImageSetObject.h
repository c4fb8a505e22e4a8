#pragma once

#include "Core/CObject.h"
#include "UI/Resources/CDeferredDataSet.h"

namespace tal {

class CImage;
class CImageSet;

// "imageset": an object of the shared description that holds one image set, named by its
// attribute "file" (an embedded resource or a file). Views find sets through these objects and
// captions resolve references such as "is.button#ArrowSm" through findImage. The set is decoded
// when a view first asks for it and freed when the last view of the process goes (CDeferredDataSet).
// Named on the thread that builds the tree; the set is asked for on any thread but the audio thread.
class CImageSetObject : public CObject {
public:
    static CObject* create();
    static void initScheme(CObjectScheme* scheme);

    // The handler of "file": names the set that the next request decodes, replacing the current
    // one, when the name opens; a name that does not open is an error naming the object, and the
    // current set stays. Ignored on a read-only object and for an empty name.
    [[nodiscard]] CError* attrFile(CAttrValue* value);

    // The set, decoded on the first request; null without a name, or when decoding failed (the
    // error was logged, naming the object). Not owned: valid while any view exists.
    CImageSet* imageSet() const;
    // Whether the set is decoded now, without decoding it.
    bool isDecoded() const noexcept { return mImageSet.isHeld(); }
    // The set itself, for decoding it ahead of the views (CDeferredDataPrefetch).
    const CDeferredDataSet& deferredSet() const noexcept { return mImageSet; }

    // The image of a range of the image-set object at a path from the shared object: the range's
    // first image when it is held; otherwise, with fallBack, image 0 of a non-empty set (which may
    // be null); else null. Null when the path names no loaded image-set object.
    static CImage* findImage(const CString& path, const CString& rangeName, bool fallBack);

private:
    static CDataSet* makeImageSet();

    CDeferredDataSet mImageSet{&makeImageSet, CDeferredDataSet::OnFailure::kDiscard};
};

} // namespace tal
