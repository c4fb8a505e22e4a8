#include "COutputFile.h"

#include "ToolErrorText.h"

#include "Core/CError.h"
#include "Core/CFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace delmaro_tool {

namespace {

// The temporary files removed when SIGINT or SIGTERM ends the tool, with the lock that makes a
// file and its registration one step for the signal thread.
std::recursive_mutex& registryLock() {
    static std::recursive_mutex lock;
    return lock;
}
std::vector<std::string>& registry() {   // under registryLock
    static std::vector<std::string> names;
    return names;
}

std::string systemText(int code) { return std::strerror(code); }

// The folder a file at path is made in (for a link, beside the file it points to).
std::string folderOf(const std::string& path) {
    std::string target = path;
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    const std::string folder = std::filesystem::path(target).parent_path().string();
    return folder.empty() ? "." : folder;
}

} // namespace

std::unique_lock<std::recursive_mutex> holdInterrupts() { return std::unique_lock(registryLock()); }

void installInterruptCleanup() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The signals wait for one thread of ours: every thread started from here on (the plug-in's
    // too) inherits the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::thread([signals] {
        int signalNumber = 0;
        if (sigwait(&signals, &signalNumber) != 0)
            return;
        registryLock().lock();   // held for good: no file is made after this
        for (const std::string& name : registry())
            unlink(name.c_str());
        // The signal's own ending, so that the shell sees what ended the tool.
        std::signal(signalNumber, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        std::raise(signalNumber);
        std::_Exit(128 + signalNumber);
    }).detach();
}

CPathIdentity identityOf(const std::string& path) {
    CPathIdentity id;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        id.key = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
        id.isDevice = S_ISCHR(st.st_mode);
        return id;
    }
    // Not there yet: the folder it would be made in, and its name there.
    const std::filesystem::path p(path);
    std::string folder = p.parent_path().string();
    if (folder.empty())
        folder = ".";
    if (stat(folder.c_str(), &st) == 0 && !p.filename().empty())
        id.key = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" + p.filename().string();
    return id;
}

std::string checkInput(const std::string& path, const std::string& role) {
    const std::string head = "cannot read " + role + "'" + path + "': ";
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return head + systemText(errno);
    if (S_ISDIR(st.st_mode))
        return head + systemText(EISDIR);
    if (!S_ISREG(st.st_mode))
        return head + "it is not a regular file";
    if (access(path.c_str(), R_OK) != 0)
        return head + systemText(errno);
    return {};
}

COutputFile::COutputFile(std::string path, std::string role) : mPath(std::move(path)), mRole(std::move(role)) {}

COutputFile::~COutputFile() { release(); }

std::string COutputFile::writeError(const std::string& reason) const {
    return "cannot write " + mRole + "'" + mPath + "': " + reason;
}

std::string COutputFile::check() {
    mIsStream = false;
    if (mPath.empty())
        return writeError(systemText(ENOENT));
    if (mPath.back() == '/')
        return writeError(systemText(EISDIR));
    struct stat st {};
    if (stat(mPath.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return writeError(systemText(EISDIR));
        if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
            mIsStream = true;
            return access(mPath.c_str(), W_OK) == 0 ? std::string() : writeError(systemText(errno));
        }
        if (!S_ISREG(st.st_mode))
            return writeError("it is neither a file, nor a pipe, nor a character device");
        if (access(mPath.c_str(), W_OK) != 0)   // a read-only file is not replaced
            return writeError(systemText(errno));
    } else if (errno != ENOENT) {
        return writeError(systemText(errno));
    }
    // The file is made in its folder and renamed there.
    const std::string folder = folderOf(mPath);
    if (stat(folder.c_str(), &st) != 0)
        return writeError(systemText(errno));
    if (!S_ISDIR(st.st_mode))
        return writeError(systemText(ENOTDIR));
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return writeError(systemText(errno));
    return {};
}

std::string COutputFile::writerPath() const {
    if (!mIsStream)
        return mPath;
    std::error_code ignored;
    return (std::filesystem::temp_directory_path(ignored) / "delmaro-tool-staging").string();
}

void COutputFile::adopt(tal::CFileWriter& writer) {
    const std::lock_guard hold(registryLock());
    release();
    writer.deferCommit();
    mWriter = &writer;
    mTemporary = writer.temporaryName();
    if (!mTemporary.empty())
        registry().push_back(mTemporary);
}

void COutputFile::release() {
    const std::lock_guard hold(registryLock());
    std::vector<std::string>& names = registry();
    if (!mTemporary.empty())
        if (auto at = std::find(names.begin(), names.end(), mTemporary); at != names.end())
            names.erase(at);
    mTemporary.clear();
    mWriter = nullptr;
}

std::string COutputFile::commit(std::string& detail) {
    if (mWriter == nullptr)
        return {};
    tal::CFileWriter& writer = *mWriter;
    if (mIsStream) {
        std::string reason;
        if (tal::CError* err = writer.close()) {
            reason = writeReasonOf(err);
            detail = errorLinesOf(err);
            delete err;
        } else {
            reason = copyIntoStream(writer.temporaryName());
        }
        writer.discard();   // the staging file goes
        release();
        return reason.empty() ? std::string() : writeError(reason);
    }
    tal::CError* err = writer.commit();
    release();
    if (err == nullptr)
        return {};
    const std::string line = writeError(writeReasonOf(err));
    detail = errorLinesOf(err);
    delete err;
    return line;
}

std::string COutputFile::copyIntoStream(const char* temporary) const {
    const int in = open(temporary, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return systemText(errno);
    int out;
    do
        out = open(mPath.c_str(), O_WRONLY | O_CLOEXEC);   // a FIFO: waits for its reader
    while (out < 0 && errno == EINTR);
    if (out < 0) {
        const int code = errno;
        close(in);
        return systemText(code);
    }
    int code = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            code = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < got && code == 0;) {
            const ssize_t put = write(out, buffer + done, std::size_t(got - done));
            if (put < 0 && errno != EINTR)
                code = errno;
            else if (put > 0)
                done += put;
        }
        if (code != 0)
            break;
    }
    close(in);
    if (close(out) != 0 && code == 0)
        code = errno;
    return code == 0 ? std::string() : systemText(code);
}

} // namespace delmaro_tool
