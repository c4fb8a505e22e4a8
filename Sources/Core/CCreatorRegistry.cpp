/*
 * Maps tags to create functions and schemes, and owns every scheme it makes. registerTable gives
 * each new entry a fresh scheme filled by the entry's init function, then enters it through
 * registerCreator, which refuses a tag already bound to a different function.
 */
#include "Core/CCreatorRegistry.h"

#include "Core/CError.h"
#include "Core/Log.h"
#include "Core/CObjectScheme.h"

namespace tal {

CCreatorRegistry::~CCreatorRegistry() {
    // Schemes are deleted newest first; the entries point into this list.
    for (int i = mSchemes.count() - 1; i >= 0; --i) delete mSchemes[i];
}

CCreatorRegistry& CCreatorRegistry::instance() {
    static CCreatorRegistry registry;
    return registry;
}

CError* CCreatorRegistry::registerCreator(const CString& tag, CObjectCreateFn create, CObjectScheme* scheme) {
    if (const auto* found = mEntries.find(tag)) {
        // The same function again is accepted and keeps the first registration's scheme.
        if (found->value.create == create)
            return nullptr;
        return newError("@talstr_CObject_registerCreator Creator for '%1' has already been registered.",
                        CString::emptyString, tag);
    }
    CCreatorEntry& entry = mEntries.findOrAdd(tag)->value;
    entry.create = create;
    entry.scheme = scheme;
    return nullptr;
}

int CCreatorRegistry::registerTable(const CCreatorTableEntry* table) {
    int failures = 0;
    // Stops at the first entry with a null create function; that entry's tag is never read.
    for (const CCreatorTableEntry* e = table; e->create != nullptr; ++e) {
        // Checked before newScheme, so registering a table again adds no schemes and schemeCount
        // stays the same.
        if (const CCreatorEntry* present = find(CString(e->tag)); present != nullptr && present->create == e->create)
            continue;
        CObjectScheme* scheme = newScheme();
        if (e->initScheme) e->initScheme(scheme);
        if (CError* err = registerCreator(CString(e->tag), e->create, scheme)) {
            // A duplicate leaves the first registration in place; the rest of the table still counts.
            reportError(traceError(err));
            // Counted per refused entry; the entries after it are still tried.
            ++failures;
        }
    }
    return failures;
}

CObjectScheme* CCreatorRegistry::newScheme() {
    CObjectScheme* scheme = new CObjectScheme;
    mSchemes.add(scheme);
    return scheme;
}

const CCreatorEntry* CCreatorRegistry::find(const CString& tag) const {
    auto* node = mEntries.find(tag);
    return node ? &node->value : nullptr;
}

int CCreatorRegistry::schemeCount() const noexcept { return mSchemes.count(); }

} // namespace tal
