/*
 * Reads and writes the user preset-bank stores. A store's bytes are a 32-bit bank count followed
 * by that many bank records, read into an owning array of heap banks and serialised back in the
 * same order. The file also writes a buffer to a file as one compressed record, logs a line tagged
 * with an object's name, and strips a stored preset name to its display part.
 */
#include "UI/PresetStore.h"

#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/Log.h"

#include <string>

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
    // An item that reads as empty counts as absent: found stays false and the caller's banks stay
    // as they were.
    if (bytes.size() == 0) return nullptr;
    found = true;
    deletePresetBanks(banks);
    CMemoryReader in(bytes.data(), bytes.size());
    std::int32_t count = 0;
    if (CError* error = in.read32(count)) return traceError(error, name);
    // A count of zero or less reads no banks. Each bank is added only once it has fully loaded.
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

CError* serialisePresetStore(const CArray<CAudioPresetBank*>& banks, CByteBuffer& out) {
    CWriteSeqBuffer buffer;
    // The count is written unsigned and read back as a signed 32-bit value by readPresetStore.
    if (CError* error = buffer.write32(static_cast<std::uint32_t>(banks.count()))) return error;
    for (int i = 0; i < banks.count(); ++i)
        if (CError* error = banks[i]->save(buffer)) return error;
    // out is touched only after every bank has saved, so a failing save leaves it as it was.
    buffer.moveTo(out);
    return nullptr;
}

CError* writeRecordFile(const CString& path, const CByteBuffer& bytes, std::uint32_t tag) {
    return CFileWriter::rewrite(path, [&](CFileWriter& file) { return file.writeCompressedData(bytes, tag); });
}

void logObjectLine(const char* text, const CObject* object) {
    // Names are bounded by nothing; the line is cut instead of overflowing anything.
    constexpr std::size_t kMaxLine = 1279;
    std::string line = text;
    if (object != nullptr && !object->getFullName().isEmpty()) {
        line += " // ";
        line += object->getFullName().narrowed().chars8();
    }
    // Example: a 1300-character line is cut to its first 1279 characters.
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    writeLog(line.c_str(), true);
}

CString getPresetDisplayName(const CString& name) {
    const int colon = name.findChar(':');
    // Example: "user:Pad" gives "Pad", "a:b:c" gives "b:c", and "Pad" stays "Pad".
    return colon < 0 ? name : CString(name, colon + 1, -1);
}

} // namespace tal
