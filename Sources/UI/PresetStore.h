#pragma once
#include "Core/CArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace tal {

class CAppData;
class CAudioPresetBank;
class CError;

// The user-bank stores of the preset views: an application-data item with the record tag 'alst'
// holding an i32 bank count and that many bank records.
constexpr std::uint32_t kPresetStoreTag = ('a' << 24) | ('l' << 16) | ('s' << 8) | 't';

// Reads the store named name from scope into banks (deleting what banks held) and sets found. An
// empty name, or an item that is absent or empty, leaves banks untouched with found false. A
// damaged store keeps only the banks read whole before the damage (never a partly read one), so
// that a later rewrite cannot store a half bank; the error is returned.
[[nodiscard]] CError* readPresetStore(CAppData& scope, const CString& name, bool reload,
                                      CArray<CAudioPresetBank*>& banks, bool& found);
// Deletes every bank of an owning array, last first, and empties it.
void deletePresetBanks(CArray<CAudioPresetBank*>& banks) noexcept;
// The name part of a stored preset name: the text after the first ':', the whole name without one.
CString getPresetDisplayName(const CString& name);

} // namespace tal
