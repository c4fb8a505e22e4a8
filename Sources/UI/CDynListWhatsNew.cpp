/*
 * Builds the lines of a dynamic list from the shared object's release notes. Each child whose
 * short name matches "whatsnew*" gives a bold heading from its "version" and "date" attributes,
 * followed by one marked line per grandchild, taken from that grandchild's "value" attribute.
 */
#include "UI/CDynListWhatsNew.h"

#include "Core/CSystem.h"
#include "UI/CValueList.h"

namespace tal {

CObject* CDynListWhatsNew::create() { return new CDynListWhatsNew(); }

void CDynListWhatsNew::initScheme(CObjectScheme* scheme) { CObject::initScheme(scheme); }

// The list id is not used. The list is cleared and rebuilt on every call, and it stays empty when
// there is no shared object.
void CDynListWhatsNew::getItems(std::int32_t, CStringList& out) {
    out.clear();
    CObject* shared = CObject::sharedObject();
    if (shared == nullptr)
        return;
    for (int i = 0; i < shared->childCount(); ++i) {
        CObject* notes = shared->child(i);
        if (!matchWildcard(notes->getShortName(), "whatsnew*"))
            continue;
        // Between versions only: the notes need not be the shared object's first children.
        if (!out.isEmpty())
            out.add(CValueList::separatorItem());
        CString heading("[B]Version ");
        out.add(heading.append(notes->getTextAttr("version")).append(", ").append(notes->getTextAttr("date")).append("[/B]"));
        for (int p = 0; p < notes->childCount(); ++p) {
            CObject* paragraph = notes->child(p);
            for (int c = 0; c < paragraph->childCount(); ++c) {
                CString item("[IMG=is.button#DynListCircle:ListItemMarker] ");
                out.add(item.append(paragraph->child(c)->getTextAttr("value")));
            }
        }
    }
}

} // namespace tal
