#include "Core/CFileWriter.h"

#include "Core/CError.h"
#include "Core/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tal {

namespace {

// 0644 less the process's umask, read without changing it (umask() itself would have to set it).
mode_t newFileMode() {
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[128];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = mode_t(value);
                break;
            }
        }
        std::fclose(status);
    }
    return mode_t(0644 & ~mask);
}

} // namespace

CFileWriter::~CFileWriter() {
    CError* err = close();
    reportError(&err);
    removeTemporary();   // a deferred rewrite never committed
}

CError* CFileWriter::open(const CString& path, bool append) {
    removeTemporary();
    if (CError* err = prepareOpen(path, true))
        return traceError(err);
    mDiscard = false;
    mDeferCommit = false;
    mPendingPath = CString::emptyString;
    if (mPath.equals("*") || mPath.equals("*e")) {
        const bool out = mPath.equals("*");
        mFd = out ? 1 : 2;
        mPath = out ? "stdout" : "stderr";
        return nullptr;
    }
    const CByteBuffer given = systemPath();
    if (append) {
        mFd = ::open(reinterpret_cast<const char*>(given.data()), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    } else {
        // A link is followed: the file it points to is replaced, the link stays.
        mTarget = targetOf(reinterpret_cast<const char*>(given.data()));
        // A name of its own beside the target, so that writers in other processes never share it.
        mTempPath = temporaryPattern(reinterpret_cast<const char*>(mTarget.data()));
        mFd = mkostemp(reinterpret_cast<char*>(mTempPath.data()), O_CLOEXEC);
        if (mFd >= 0) {
            // mkostemp creates 0600: a replaced file keeps its permissions, a new one gets 0644
            // less the umask.
            struct stat old {};
            const bool replaces = stat(reinterpret_cast<const char*>(mTarget.data()), &old) == 0 && S_ISREG(old.st_mode);
            fchmod(mFd, replaces ? mode_t(old.st_mode & 07777) : newFileMode());
        } else {
            mTempPath.alloc(0);
        }
    }
    if (mFd < 0)
        return newError("@talstr_CFileWriter_open_OpenError Unable to open file '%1' for %2 (error %3).",
                        CString::emptyString, mPath, CString(append ? "appending" : "rewriting"), CString(errno));
    return nullptr;
}

CError* CFileWriter::write(const void* source, std::int32_t count) {
    if (count <= 0)
        return nullptr;
    // A short write (a full disk, a file-size limit, a signal) goes on with the rest: the next
    // write then fails with the system's reason, or takes the rest.
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(mFd, static_cast<const char*>(source) + done, std::size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            mDiscard = true;
            return newError("@talstr_CFileWriter_write_WriteError Unable to write to file '%1' (error %2).",
                            CString::emptyString, mPath, CString(errno));
        }
        if (n == 0) {
            mDiscard = true;
            return newError("@talstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' (required %2 "
                            "bytes, written %3 bytes).",
                            CString::emptyString, mPath, CString(count), CString(done));
        }
        done += n;
    }
    return nullptr;
}

CError* CFileWriter::flush() {
    if (fsync(mFd) != 0)
        return newError("@talstr_CFileWriter_flush_FlushError Unable to flush data to file '%1' (error %2).",
                        CString::emptyString, mPath, CString(errno));
    return nullptr;
}

void CFileWriter::discard() noexcept {
    mDiscard = true;
    if (mFd < 0)
        removeTemporary();
}

void CFileWriter::removeTemporary() noexcept {
    if (mFd >= 0 || mTempPath.isEmpty())
        return;
    std::remove(reinterpret_cast<const char*>(mTempPath.data()));
    mTempPath.alloc(0);
    mPendingPath = CString::emptyString;
}

CByteBuffer CFileWriter::targetOf(const char* path) {
    if (char* resolved = realpath(path, nullptr)) {
        CByteBuffer target(resolved, std::int32_t(std::strlen(resolved) + 1));
        std::free(resolved);
        return target;
    }
    // Nothing there yet: links are followed by hand, so that a link to a file still to be made
    // leads to that file. As many links as the system follows, then the path reached.
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        std::string link(std::size_t(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
        const ssize_t n = readlink(current.c_str(), link.data(), link.size());
        if (n <= 0 || std::size_t(n) >= link.size())
            break;
        link.resize(std::size_t(n));
        const std::size_t slash = current.rfind('/');
        current = link.front() == '/' || slash == std::string::npos ? link : current.substr(0, slash + 1) + link;
    }
    return CByteBuffer(current.c_str(), std::int32_t(current.size() + 1));
}

CByteBuffer CFileWriter::temporaryPattern(const char* target) {
    static constexpr std::string_view kSuffix = ".tmp-XXXXXX";
    const std::string_view path(target);
    const std::size_t slash = path.rfind('/');
    const std::size_t nameAt = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string folder(path.substr(0, nameAt));
    const std::string_view name = path.substr(nameAt);
    long nameMax = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    // The name as long as both limits let it be: within the folder's longest name, and the whole
    // (with its terminator) within the longest path.
    std::size_t keep = std::min(name.size(), std::size_t(std::max<long>(nameMax - long(kSuffix.size()), 0)));
    const std::size_t room = PATH_MAX - 1 - kSuffix.size();
    keep = std::min(keep, room > nameAt ? room - nameAt : 0);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;   // never half a UTF-8 character
    const std::string pattern = folder + std::string(name.substr(0, keep)) + std::string(kSuffix);
    return CByteBuffer(pattern.c_str(), std::int32_t(pattern.size() + 1));
}

const char* CFileWriter::temporaryName() const noexcept {
    return mTempPath.isEmpty() ? "" : reinterpret_cast<const char*>(mTempPath.data());
}

CError* CFileWriter::close() {
    if (mTempPath.isEmpty() || mFd < 0)
        return CFileBase::close();
    const CString path = mPath;
    CError* failure = nullptr;
    if (!mDiscard && fsync(mFd) != 0) {
        failure = newError("@talstr_CFileWriter_flush_FlushError Unable to flush data to file '%1' (error %2).",
                           CString::emptyString, path, CString(errno));
    }
    if (CError* err = CFileBase::close()) {
        if (failure == nullptr)
            failure = traceError(err);
        else
            reportError(&err);
    }
    if (mDiscard || failure != nullptr) {
        removeTemporary();
        mDiscard = false;
        return failure;
    }
    if (mDeferCommit) {
        mPendingPath = path;
        return nullptr;
    }
    return renameOver(path);
}

CError* CFileWriter::finish(CError* error) {
    if (error != nullptr) discard();
    CError* closed = close();
    if (error == nullptr) return closed;
    delete closed;
    return error;
}

CError* CFileWriter::commit() {
    if (mFd >= 0)
        if (CError* err = close())
            return traceError(err);
    if (mTempPath.isEmpty())
        return nullptr;
    return renameOver(mPendingPath);
}

CError* CFileWriter::renameOver(const CString& path) {
    if (std::rename(reinterpret_cast<const char*>(mTempPath.data()), reinterpret_cast<const char*>(mTarget.data())) != 0) {
        const int code = errno;
        removeTemporary();
        return newError("@talstr_CFileWriter_close_RenameError Unable to replace file '%1' (error %2).",
                        CString::emptyString, path, CString(code));
    }
    mTempPath.alloc(0);
    mPendingPath = CString::emptyString;
    return nullptr;
}

} // namespace tal
