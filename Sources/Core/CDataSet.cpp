/*
 * Moves a data set through its subclass's read and write to and from storage: a resource or file
 * by name, a byte buffer, and a file that is rewritten as a whole.
 */
#include "Core/CDataSet.h"

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputBufStream.h"
#include "Core/CResourceReader.h"
#include "Core/CWriteSeqBuffer.h"

namespace tal {

CError* CDataSet::load(const CString& name) {
    CResourceReader reader;
    if (CError* err = reader.open(name))
        return traceError(err);
    if (CError* err = read(reader))
        return traceError(err);
    return nullptr;
}

CError* CDataSet::checkName(const CString& name) {
    CResourceReader reader;
    return traceError(reader.open(name));
}

CError* CDataSet::loadFromBuffer(const CByteBuffer& buffer) {
    CMemoryReader reader(buffer.data(), buffer.size());
    if (CError* err = read(reader))
        return traceError(err);
    return nullptr;
}

CError* CDataSet::saveToBuffer(CByteBuffer& out) const {
    // Bytes gather here first so that out changes only after the whole item was written.
    CWriteSeqBuffer bytes;
    if (CError* err = write(bytes))
        return traceError(err);
    bytes.moveTo(out);
    return nullptr;
}

CError* CDataSet::save(const CString& path) const {
    return traceError(CFileWriter::rewrite(path, [this](CFileWriter& file) -> CError* {
        COutputBufStream buffered;
        // Each step runs only when the one before it succeeded. On any failure abandon drops the
        // buffered bytes, and the error returned to rewrite keeps the previous file as it was.
        CError* failure = buffered.open(file);
        if (failure == nullptr)
            failure = write(buffered);
        if (failure == nullptr)
            failure = buffered.flush();
        if (failure != nullptr)
            buffered.abandon();
        return failure;
    }));
}

} // namespace tal
