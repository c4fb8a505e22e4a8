#pragma once
#include "Core/CAppDataListener.h"
#include "Core/CArray.h"
#include "Core/CAttrMap.h"
#include "Core/CString.h"
#include "Core/RecordTags.h"

#include <cstdint>

namespace tal {

class CAppData;
class CAudioPresetBank;
class CByteBuffer;
class CError;
class CObject;

// The user-bank stores of the preset views: an application-data item with the record tag 'alst'
// holding an i32 bank count and that many bank records (the tag of every application-data preset
// list, the embedded defaults and the tool's lists included).
constexpr std::uint32_t kPresetStoreTag = kTagAppList;

// The separator entry between the lists of two stores.
inline const char* const kPresetListSeparator = "[IMG=is.button#HR:Action]";

// Watches a store item for a preset view: whatever a write says, it posts the view's
// "shared-banks-update" through the view's event bridge (writers may be on any thread; the view
// rereads the store later on its own). A posting error is dropped.
template <class T>
class CSharedBanksListener : public CAppDataListener<T> {
public:
    using CAppDataListener<T>::CAppDataListener;
    void update(const CUpdateRecord*) override {
        T* view = this->owner;
        if (view == nullptr) return;
        CAttrMap args;
        view->postBridgedEvent(view->getFullName(), CString("shared-banks-update"), args);
    }
};

// Reads the store named name from scope into banks (deleting what banks held) and sets found. An
// empty name, or an item that is absent or empty, leaves banks untouched with found false. A
// damaged store keeps only the banks read whole before the damage (never a partly read one), so
// that a later rewrite cannot store a half bank; the error is returned.
[[nodiscard]] CError* readPresetStore(CAppData& scope, const CString& name, bool reload,
                                      CArray<CAudioPresetBank*>& banks, bool& found);
// Deletes every bank of an owning array, last first, and empties it.
void deletePresetBanks(CArray<CAudioPresetBank*>& banks) noexcept;
// The store's bytes: the bank count, then every bank's record.
[[nodiscard]] CError* serialisePresetStore(const CArray<CAudioPresetBank*>& banks, CByteBuffer& out);
// Writes bytes to path as one compressed record of tag, through a temporary file renamed over the
// path only when everything was written: a failed write leaves the old file as it was.
[[nodiscard]] CError* writeRecordFile(const CString& path, const CByteBuffer& bytes, std::uint32_t tag);
// Writes "<text> // <the object's full name>" (only the text without a name) to the log, cut to a
// line of bounded length.
void logObjectLine(const char* text, const CObject* object);
// The name part of a stored preset name: the text after the first ':', the whole name without one.
CString getPresetDisplayName(const CString& name);

} // namespace tal
