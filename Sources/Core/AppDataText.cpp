/*
 * Stores one text item of an application-data scope as a stream-encoded string record tagged
 * kTagAppString, read through the scope's cache and sources and written through its write, which
 * also notifies the scope's listeners with the sender.
 */
#include "Core/AppDataText.h"

#include "Core/CAppData.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/Log.h"
#include "Core/RecordTags.h"

namespace tal {

namespace {
// The longest string that a stream string read accepts; a longer one could never be read back.
constexpr std::int32_t kMaxAppTextBytes = 61440;
} // namespace

CString readAppDataString(CAppData* scope, const CString& name, const CString& defaultText) {
    if (scope == nullptr) return defaultText;
    CByteBuffer bytes;
    scope->read(name, bytes, kTagAppString, false);
    // A missing item, or one whose cached record carries another tag, leaves bytes empty and gives
    // the default.
    if (bytes.isEmpty()) return defaultText;
    CMemoryReader reader(bytes.data(), bytes.size());
    CString text;
    // A record that is present but does not decode as a string gives an empty text, not the
    // default.
    if (CError* err = reader.readString(text)) {
        delete err;
        return CString();
    }
    return text;
}

void writeAppDataString(CAppData* scope, const CString& name, const CString& text, const void* sender) {
    if (scope == nullptr) return;
    CWriteSeqBuffer stream;
    if (CError* err = stream.writeString(text)) {
        delete err;
        return;
    }
    // A text over the limit is refused before it is stored, because readString would reject it
    // later; four bytes of the stream are left out of the comparison.
    if (stream.getSize() - 4 > kMaxAppTextBytes) {
        writeLog("Application data: a text longer than 61440 bytes is not stored.", true);
        return;
    }
    CByteBuffer bytes;
    stream.moveTo(bytes);
    scope->write(name, bytes, sender, kTagAppString);
}

} // namespace tal
