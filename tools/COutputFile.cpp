#include "COutputFile.h"

#include "PngFile.h"
#include "ToolErrorText.h"

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CSystem.h"
#include "Other/CLinearBitmap.h"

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

// Opens path, again when a signal interrupts the wait (for a FIFO's other end); -1 with errno.
int openWaiting(const char* path, int flags) {
    int fd;
    do
        fd = open(path, flags | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads fd to its end, handing each part read to take(part, count), which returns 0 to go on or
// an error number to stop with; 0 at the end, else the error number of the read or of take.
template <class Take>
int readAll(int fd, Take&& take) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : 0;
        if (const int code = take(static_cast<const char*>(buffer), std::size_t(got)); code != 0)
            return code;
    }
}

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
    std::signal(SIGXFSZ, SIG_IGN);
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

std::string readWholeFile(const std::string& path, const std::string& role, std::string& bytes, std::size_t maxBytes) {
    const std::string head = "cannot read " + role + "'" + path + "': ";
    const int fd = openWaiting(path.c_str(), O_RDONLY);   // a FIFO: waits for its writer
    if (fd < 0)
        return head + systemText(errno);
    bytes.clear();
    bool tooLarge = false;
    const int code = readAll(fd, [&](const char* part, std::size_t count) {   // a folder: EISDIR
        tooLarge = bytes.size() + count > maxBytes;
        if (!tooLarge)
            bytes.append(part, count);
        return tooLarge ? EFBIG : 0;
    });
    close(fd);
    if (tooLarge)
        return head + "it holds more than " + std::to_string(maxBytes) + " bytes";
    return code == 0 ? std::string() : head + systemText(code);
}

tal::CString frameworkPath(const std::string& path) { return tal::CSystem::fromSystemPath(path.c_str()); }

namespace {

// Whether the framework's files reach the file the path names: bytes that are not UTF-8 text
// would name another file.
bool reachesFramework(const std::string& path) {
    const tal::CByteBuffer back = tal::CSystem::toSystemPath(frameworkPath(path));
    return back.size() == std::int32_t(path.size() + 1) && std::memcmp(back.data(), path.c_str(), path.size()) == 0;
}

} // namespace

COutputFile::COutputFile(std::string path, std::string role) : mPath(std::move(path)), mRole(std::move(role)) {}

COutputFile::~COutputFile() { release(); }

std::string COutputFile::writeError(const std::string& reason) const {
    return "cannot write " + mRole + "'" + mPath + "': " + reason;
}

std::string COutputFile::writeError(tal::CError* error) const {
    keepErrorDetail(errorLinesOf(error));
    const std::string line = writeError(writeReasonOf(error));
    delete error;
    return line;
}

std::string COutputFile::what() const {
    return mRole.empty() ? "the output file" : mRole.substr(0, mRole.find_last_not_of(' ') + 1);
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
    if (!reachesFramework(mPath))
        return writeError("the name is not UTF-8 text");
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
        return mPath == "*" || mPath == "*e" ? "./" + mPath : mPath;   // not the writer's names of the standard streams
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

std::string COutputFile::commit() {
    if (mWriter == nullptr)
        return {};
    tal::CFileWriter& writer = *mWriter;
    if (mIsStream) {
        std::string line;
        if (tal::CError* err = writer.close())
            line = writeError(err);
        else if (const std::string reason = copyIntoStream(writer.temporaryName()); !reason.empty())
            line = writeError(reason);
        writer.discard();   // the staging file goes
        release();
        return line;
    }
    tal::CError* err = writer.commit();
    release();
    return err == nullptr ? std::string() : writeError(err);
}

std::string COutputFile::write(const std::function<tal::CError*(tal::CFileWriter&)>& put) {
    tal::CFileWriter writer;
    {
        const auto hold = holdInterrupts();
        if (tal::CError* err = writer.open(frameworkPath(writerPath())))
            return writeError(err);
        adopt(writer);
    }
    if (tal::CError* err = put(writer)) {
        writer.discard();
        delete writer.close();   // removes what was written
        release();
        return writeError(err);
    }
    return commit();
}

std::string COutputFile::write(const void* bytes, std::size_t count) {
    return write([bytes, count](tal::CFileWriter& file) -> tal::CError* {
        // One call takes at most 2 GiB less a little: larger contents go in parts.
        constexpr std::size_t kPart = std::size_t(1) << 30;
        for (std::size_t done = 0; done < count; done += kPart)
            if (tal::CError* err = file.write(static_cast<const char*>(bytes) + done,
                                              std::int32_t(std::min(kPart, count - done))))
                return err;
        return nullptr;
    });
}

std::string checkOutputs(std::span<COutputFile* const> outputs, std::span<const CInputFile> inputs) {
    for (COutputFile* output : outputs)
        if (std::string err = output->check(); !err.empty())
            return err;
    // Each path is looked at once.
    std::vector<CPathIdentity> inputIds, outputIds;
    outputIds.reserve(outputs.size());
    for (const CInputFile& input : inputs)
        inputIds.push_back(identityOf(input.path));
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const CPathIdentity& id = outputIds.emplace_back(identityOf(outputs[i]->path()));
        for (std::size_t k = 0; k < inputs.size(); ++k)
            if (id == inputIds[k])
                return outputs[i]->writeError("it is " + inputs[k].what);
        for (std::size_t k = 0; k < i; ++k)
            if (id == outputIds[k] && !(id.isDevice && outputIds[k].isDevice))
                return outputs[i]->writeError("it is also " + outputs[k]->what());
    }
    return {};
}

std::string checkOutput(COutputFile& output, std::span<const CInputFile> inputs) {
    COutputFile* const outputs[] = {&output};
    return checkOutputs(outputs, inputs);
}

std::string COutputFile::copyIntoStream(const char* temporary) const {
    const int in = open(temporary, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return systemText(errno);
    const int out = openWaiting(mPath.c_str(), O_WRONLY);   // a FIFO: waits for its reader
    if (out < 0) {
        const int code = errno;
        close(in);
        return systemText(code);
    }
    int code = readAll(in, [out](const char* part, std::size_t count) {
        for (std::size_t done = 0; done < count;) {
            const ssize_t put = ::write(out, part + done, count - done);
            if (put < 0 && errno != EINTR)
                return errno;
            done += put > 0 ? std::size_t(put) : 0;
        }
        return 0;
    });
    close(in);
    if (close(out) != 0 && code == 0)
        code = errno;
    return code == 0 ? std::string() : systemText(code);
}

std::string writePng(COutputFile& output, int width, int height, const std::uint8_t* rgb) {
    std::vector<std::uint8_t> png;
    std::string error;
    if (!encodePng(width, height, rgb, png, error))
        return output.writeError(error);
    return output.write(png.data(), png.size());
}

std::string writePng(COutputFile& output, const tal::CLinearBitmap& bitmap) {
    return writePng(output, bitmap.width(), bitmap.height(), rgbOf(bitmap).data());
}

} // namespace delmaro_tool
