#include "UI/PresetStore.h"

#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"

namespace tal {

void deletePresetBanks(CArray<CAudioPresetBank*>& banks) noexcept {
    for (int i = banks.count() - 1; i >= 0; --i) delete banks[i];
    banks.clear();
}

CError* readPresetStore(CAppData& scope, const CString& name, bool reload, CArray<CAudioPresetBank*>& banks,
                        bool& found) {
    found = false;
    if (name.isEmpty()) return nullptr;
    CByteBuffer bytes;
    scope.read(name, bytes, kPresetStoreTag, reload);
    if (bytes.size() == 0) return nullptr;
    found = true;
    deletePresetBanks(banks);
    CMemoryReader in(bytes.data(), bytes.size());
    std::int32_t count = 0;
    if (CError* error = in.read32(count)) return traceError(error, name);
    for (std::int32_t i = 0; i < count; ++i) {
        auto* bank = new CAudioPresetBank;
        if (CError* error = bank->load(in)) {
            delete bank;
            return traceError(error, name);
        }
        banks.add(bank);
    }
    return nullptr;
}

CString getPresetDisplayName(const CString& name) {
    const int colon = name.findChar(':');
    return colon < 0 ? name : CString(name, colon + 1, -1);
}

} // namespace tal
