/*
 * Implements the unbuffered file input stream on a POSIX descriptor held in mFd. open resolves the
 * path through prepareOpen and systemPath, maps "*" to descriptor 0, and for read-only use keeps
 * the descriptor only after fstat shows a regular file. getRemainingSize and skip work on the
 * descriptor's position with fstat and lseek. read and readUpTo each issue one read call, retried
 * only when a signal interrupts it, and differ only in whether a short result is an error; every
 * failure returns a new CError, nullptr meaning success.
 */
#include "Core/CFileReader.h"

#include "Core/CError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tal {

CError* CFileReader::open(const CString& path, bool writable) {
    if (CError* err = prepareOpen(path, writable))
        return traceError(err);
    // "*" takes standard input as descriptor 0 and renames mPath to "stdin", so messages name it.
    if (mPath.equals("*")) {
        mFd = 0;
        mPath = "stdin";
        return nullptr;
    }
    if (writable) {
        // Writable opening creates a missing file as 0644 less the umask and skips the
        // regular-file checks below.
        mFd = ::open(reinterpret_cast<const char*>(systemPath().data()), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (mFd < 0)
            return newError("@talstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2).",
                            CString::emptyString, mPath, CString(errno));
        return nullptr;
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer, possibly for ever; only regular files
    // are read, so a FIFO or a device put where a file belongs is refused at once.
    const int fd = ::open(reinterpret_cast<const char*>(systemPath().data()), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return newError("@talstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2).",
                        CString::emptyString, mPath, CString(errno));
    struct stat st {};
    int code = 0;   // the system's error number, or -1: not a regular file
    // The first failing check sets code; O_NONBLOCK is cleared only for a file already known to be
    // regular, so later reads block as ordinary reads do.
    if (fstat(fd, &st) != 0)
        code = errno;
    else if (S_ISDIR(st.st_mode))
        code = EISDIR;
    else if (!S_ISREG(st.st_mode))
        code = -1;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        code = errno;
    // Any failure closes the descriptor before returning, so mFd stays unset and nothing leaks.
    if (code != 0) {
        ::close(fd);
        if (code < 0)
            return newError("@talstr_CFileReader_open_NotRegular Unable to open file '%1' for reading: it is not a "
                            "regular file.",
                            CString::emptyString, mPath);
        return newError("@talstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2).",
                        CString::emptyString, mPath, CString(code));
    }
    mFd = fd;
    return nullptr;
}

// Gives -1 (size unknown) when no file is open, fstat fails or the input is not a regular file,
// such as a pipe on stdin; a position past the end gives 0. Example: size 100 at position 30 gives
// 70, at position 120 gives 0.
std::int64_t CFileReader::getRemainingSize() {
    struct stat st {};
    if (mFd < 0 || fstat(mFd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const off_t at = lseek(mFd, 0, SEEK_CUR);
    return at < 0 ? -1 : (st.st_size > at ? std::int64_t(st.st_size - at) : 0);
}

CError* CFileReader::skip(std::int32_t count) {
    // A negative count moves backwards; lseek accepts a position past the end, so skipping beyond
    // the file only shows up as the next read's error.
    if (lseek(mFd, count, SEEK_CUR) < 0)
        return newError("@talstr_CFileReader_skip_PosError Unable to increment file's '%1' position by %2 (error %3).",
                        CString::emptyString, mPath, CString(count), CString(errno));
    return nullptr;
}

CError* CFileReader::read(void* destination, std::int32_t count) {
    if (count <= 0)
        return nullptr;
    ssize_t n;
    // A signal that arrives before any data is read makes read fail with EINTR; that is retried
    // rather than reported.
    do
        n = ::read(mFd, destination, std::size_t(count));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return newError("@talstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (error %3).",
                        CString::emptyString, mPath, CString(count), CString(errno));
    // On a regular file fewer bytes than asked means the end was reached.
    if (n < count)
        return newError("@talstr_CFileReader_read_ReadBeyondEnd Unable to read from file '%1' (required %2 bytes, "
                        "read %3 bytes).",
                        CString::emptyString, mPath, CString(count), CString(std::int64_t(n)));
    return nullptr;
}

CError* CFileReader::readUpTo(void* destination, std::int32_t& count) {
    if (count <= 0)
        return nullptr;
    ssize_t n;
    do
        n = ::read(mFd, destination, std::size_t(count));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return newError("@talstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (error %3).",
                        CString::emptyString, mPath, CString(count), CString(errno));
    // Unlike read, a short count is no error here; 0 means the end, while count <= 0 on entry
    // returns at once and leaves count as it was.
    count = std::int32_t(n);
    return nullptr;
}

} // namespace tal
