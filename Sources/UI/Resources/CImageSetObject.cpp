/*
 * Resolves images for views through image-set objects of the shared object tree, and registers the
 * "file" attribute that names each object's set. The handler only renames the deferred set through
 * attrFile. Decoding waits until imageSet is first asked for the set, so a name can change before
 * any view reads it.
 */
#include "UI/Resources/CImageSetObject.h"

#include "Core/CAttrValue.h"
#include "Core/CError.h"
#include "Core/CObjectScheme.h"
#include "Other/CImageSet.h"

namespace tal {

CObject* CImageSetObject::create() { return new CImageSetObject; }

void CImageSetObject::initScheme(CObjectScheme* scheme) {
    CObject::initScheme(scheme);
    // An error from attrFile already carries the object's name and is traced once more with it
    // here before it goes back to the scheme.
    scheme->addAttrHandler(CString("file")) = [](CObject* object, CAttrValue* value) -> CError* {
        auto* self = static_cast<CImageSetObject*>(object);
        if (CError* err = self->attrFile(value))
            return traceError(err, self->getFullName());
        return nullptr;
    };
}

CDataSet* CImageSetObject::makeImageSet() { return new CImageSet; }

CError* CImageSetObject::attrFile(CAttrValue* value) {
    if (isReadOnly())
        return nullptr;
    // A null value is treated like an empty name, so it is ignored rather than reported.
    const CString name = value != nullptr ? value->asText() : CString();
    if (name.isEmpty())
        return nullptr;
    if (CError* err = CDataSet::checkName(name))
        return traceError(err, getFullName());
    mImageSet.setName(name);
    return nullptr;
}

CImageSet* CImageSetObject::imageSet() const { return static_cast<CImageSet*>(mImageSet.get(*this)); }

CImage* CImageSetObject::findImage(const CString& path, const CString& rangeName, bool fallBack) {
    const CObject* shared = CObject::sharedObject();
    if (shared == nullptr)
        return nullptr;
    const auto* object = dynamic_cast<const CImageSetObject*>(shared->findObject(path));
    const CImageSet* loaded = object != nullptr ? object->imageSet() : nullptr;
    if (loaded == nullptr)
        return nullptr;
    const CImageSet& set = *loaded;
    // Only a null image from the named range leads on to the fallback.
    if (CImage* image = set.image(set.getRangeIndex(rangeName)))
        return image;
    // imageCount is checked so that image 0 is never asked of an empty set.
    return fallBack && set.imageCount() > 0 ? set.image(0) : nullptr;
}

} // namespace tal
