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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace delmaro_tool {

namespace {

// The temporary files removed when SIGINT, SIGTERM or SIGHUP ends the tool, with the lock that
// makes a file and its registration one step for the signal thread.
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

// The file a rewrite of path replaces (CFileWriter::targetOf: links followed, one to nothing too).
std::string targetOf(const std::string& path) {
    return reinterpret_cast<const char*>(tal::CFileWriter::targetOf(path.c_str()).data());
}

// The folder a file at path is made in (for a link, beside the file it points to).
std::string folderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(targetOf(path)).parent_path().string();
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
    // too) inherits the blocked mask. A signal the tool was started with ignored (SIGINT in a
    // script's background job, SIGHUP under nohup) stays ignored.
    sigset_t signals;
    sigemptyset(&signals);
    int taken = 0;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction inherited {};
        if (sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaddset(&signals, signalNumber);
        ++taken;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    if (taken == 0)
        return;
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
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
    // Not there yet: the folder it would be made in, and its name there (for a link to nothing,
    // the file it names).
    const std::filesystem::path p(targetOf(path));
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

// Whether the framework's files reach the file the path names: they take a '\' for a '/'.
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
    // A pipe's or a device's part is staged first: what failed is the staging copy, not the path.
    const std::string line =
        mIsStream ? writeError("the copy staged for it in '" + folderOf(writerPath()) + "' could not be written: " +
                               writeReasonOf(error))
                  : writeError(writeReasonOf(error));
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
        return writeError("the framework's files would take its '\\' for a '/'");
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

namespace {

// What a file held before a commit replaced it: a hard link to it under a name of its own beside
// it (or, on a file system without hard links, the file itself moved there).
struct CEarlierFile {
    std::string target;   // the file the commit replaces (links followed)
    std::string kept;     // the name that holds its earlier content; empty when there was none
    bool moved = false;   // kept is the file itself, target is gone until the rename
};

// Keeps target's content under a name of its own beside it: 0, or the system's error number.
int keepEarlier(CEarlierFile& earlier) {
    struct stat st {};
    if (lstat(earlier.target.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISREG(st.st_mode))
        return 0;   // no file's content: the rename over it fails, or it goes
    // The writer's pattern: one clean-up for both.
    std::string name = reinterpret_cast<const char*>(tal::CFileWriter::temporaryPattern(earlier.target.c_str()).data());
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    close(fd);
    unlink(name.c_str());   // the name is ours: a random one, beside a target whose folder we hold locked
    if (link(earlier.target.c_str(), name.c_str()) != 0) {
        if (errno != EPERM && errno != ENOTSUP && errno != EMLINK)
            return errno;
        if (std::rename(earlier.target.c_str(), name.c_str()) != 0)
            return errno;
        earlier.moved = true;
    }
    earlier.kept = std::move(name);
    return 0;
}

// Puts the earlier content back at its place (replaced says whether the commit had put a new
// file there): empty, or the system's reason it could not.
std::string putBack(const CEarlierFile& earlier, bool replaced) {
    if (earlier.kept.empty())
        return replaced && unlink(earlier.target.c_str()) != 0 ? systemText(errno) : std::string();
    if (!replaced && !earlier.moved)
        return unlink(earlier.kept.c_str()) == 0 ? std::string() : systemText(errno);
    return std::rename(earlier.kept.c_str(), earlier.target.c_str()) == 0 ? std::string() : systemText(errno);
}

// Where the folder locks are: the system's folder for lock files when every user may make files
// there (as /tmp), else /tmp. The same for every run on the machine, whoever runs it.
std::string lockFolder() {
    struct stat st {};
    return stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 01777) == 01777 ? "/run/lock" : "/tmp";
}

// The lock file of the folder whose device and inode are given.
std::string folderLockPath(dev_t device, ino_t inode) {
    char name[96];
    std::snprintf(name, sizeof name, "/delmaro-tool-commit-%llx-%llx.lock", static_cast<unsigned long long>(device),
                  static_cast<unsigned long long>(inode));
    return lockFolder() + name;
}

// Opens a lock file, made when missing, readable by every user (a lock needs no more); -1 with errno.
int openFolderLock(const std::string& path) {
    for (;;) {
        // Opened before it is made: a shared sticky folder refuses O_CREAT on another user's file.
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            fchmod(fd, 0644);   // whatever the umask
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
}

// Whether the descriptor is the file at path still: a holder that released the lock meanwhile
// removed that file, and a lock on it locks nothing any longer.
bool isFileAt(int fd, const std::string& path) {
    struct stat held {}, named {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

} // namespace

CFolderLocks::~CFolderLocks() { release(); }

std::string CFolderLocks::lockFileOf(const std::string& folder) {
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 ? folderLockPath(st.st_dev, st.st_ino) : std::string();
}

int CFolderLocks::take(std::span<const std::string> files, const std::function<void(const std::string& folder)>& waiting) {
    std::vector<std::pair<std::pair<dev_t, ino_t>, std::string>> folders;
    for (const std::string& file : files) {
        std::string folder = std::filesystem::path(file).parent_path().string();
        if (folder.empty())
            folder = ".";
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0)
            return errno;
        folders.push_back({{st.st_dev, st.st_ino}, folder});
    }
    std::sort(folders.begin(), folders.end());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i > 0 && folders[i].first == folders[i - 1].first)
            continue;
        const std::string path = folderLockPath(folders[i].first.first, folders[i].first.second);
        for (bool said = false;;) {
            const int fd = openFolderLock(path);
            if (fd < 0)
                return errno;
            int locked = flock(fd, LOCK_EX | LOCK_NB);
            if (locked != 0 && errno == EWOULDBLOCK) {
                if (!said)
                    waiting(folders[i].second);
                said = true;
                do
                    locked = flock(fd, LOCK_EX);   // a signal meanwhile ends the tool from the signal thread
                while (locked != 0 && errno == EINTR);
            }
            if (locked != 0) {
                const int code = errno;
                close(fd);
                return code;
            }
            if (isFileAt(fd, path)) {
                mHeld.push_back({fd, path});
                break;
            }
            close(fd);   // its holder removed it: the lock is the file there now
        }
    }
    return 0;
}

void CFolderLocks::release() {
    for (const CHeld& held : mHeld) {
        unlink(held.path.c_str());   // while it is held: a run that waits for it sees it gone and starts again
        close(held.fd);
    }
    mHeld.clear();
}

std::string COutputFile::commitTogether(std::span<COutputFile* const> outputs) {
    // A pipe or device takes its copy first (it may fail in ways no check foresees: its reader may
    // go); the files move last, together.
    std::vector<COutputFile*> files;
    for (COutputFile* output : outputs) {
        if (output == nullptr || output->mWriter == nullptr)
            continue;
        if (!output->mIsStream) {
            files.push_back(output);
        } else if (std::string err = output->commit(); !err.empty()) {
            return err;
        }
    }
    // Every file complete and in storage before any of them moves.
    std::vector<CEarlierFile> earlier(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (tal::CError* err = files[i]->mWriter->close())
            return files[i]->writeError(err);
        earlier[i].target = targetOf(files[i]->mPath);
    }
    // Runs that write the same files take turns: each moves all of its files while no other run
    // moves any of them, so that the files left are one run's.
    std::vector<std::string> targets;
    for (const CEarlierFile& e : earlier)
        targets.push_back(e.target);
    CFolderLocks locks;
    const int lockError = locks.take(targets, [](const std::string& folder) {
        std::fprintf(stderr, "delmaro-tool: waiting for another run of the tool to finish moving its files into '%s'\n",
                     escapedText(folder).c_str());
    });
    if (lockError != 0)
        return files.front()->writeError("its folder cannot be locked for the commit: " + systemText(lockError));
    // No signal between the moves: a signal meanwhile ends the tool after them.
    const auto hold = holdInterrupts();
    std::string line;
    std::size_t moved = 0;
    for (; moved < files.size(); ++moved) {
        if (const int code = keepEarlier(earlier[moved]); code != 0) {
            line = files[moved]->writeError("its earlier content cannot be kept until the commit ends: " +
                                             systemText(code));
            break;
        }
        line = files[moved]->commit();
        if (!line.empty()) {   // this file's earlier content is still at its place (or kept)
            if (const std::string reason = putBack(earlier[moved], false); !reason.empty())
                line += "; and its earlier content could not be put back: " + reason;
            break;
        }
    }
    if (!line.empty()) {
        for (std::size_t i = 0; i < moved; ++i)
            if (const std::string reason = putBack(earlier[i], true); !reason.empty())
                line += "; and the earlier content of '" + files[i]->mPath + "' could not be put back: " + reason;
    } else {
        for (const CEarlierFile& e : earlier)
            if (!e.kept.empty())
                unlink(e.kept.c_str());
    }
    locks.release();   // with the signals still held off: no lock file stays
    return line;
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

namespace {

// The file the tool's own code was mapped from, as the system names it: the tool's program whether
// the system started it or the dynamic loader did ("ld-linux-x86-64.so.2 ./delmaro-tool", where
// /proc/self/exe is the loader). Empty when it cannot be found or is gone.
std::string programFile() {
    const auto code = reinterpret_cast<std::uintptr_t>(&programFile);
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr)
        return {};
    std::string path;
    char* line = nullptr;   // whole lines, however long: a name's every newline takes four bytes
    std::size_t capacity = 0;
    while (path.empty() && getline(&line, &capacity, maps) >= 0) {
        unsigned long start = 0, end = 0;
        int at = 0;
        // "START-END PERMS OFFSET DEV INODE" and blanks before the path
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &start, &end, &at) < 2 || at == 0 || code < start ||
            code >= end)
            continue;
        std::string shown(line + at);
        if (!shown.empty() && shown.back() == '\n')
            shown.pop_back();
        static constexpr std::string_view kGone = " (deleted)";
        if (shown.empty() || shown[0] != '/' || shown.ends_with(kGone))
            break;
        // The system writes a newline of the name as \012.
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown.compare(i, 4, "\\012") == 0) {
                path += '\n';
                i += 3;
            } else {
                path += shown[i];
            }
        }
    }
    std::free(line);
    std::fclose(maps);
    return path;
}

} // namespace

std::string checkOutputs(std::span<COutputFile* const> outputs, std::span<const CInputFile> inputs) {
    for (COutputFile* output : outputs)
        if (std::string err = output->check(); !err.empty())
            return err;
    // Each path is looked at once. The tool's own program is read by every run, and so is the
    // program the system started (the dynamic loader, when that started the tool).
    std::vector<CInputFile> read(inputs.begin(), inputs.end());
    if (const std::string program = programFile(); !program.empty())
        read.push_back({program, "delmaro-tool itself"});
    read.push_back({"/proc/self/exe", "the program that runs delmaro-tool"});
    std::vector<CPathIdentity> inputIds, outputIds;
    outputIds.reserve(outputs.size());
    for (const CInputFile& input : read)
        inputIds.push_back(identityOf(input.path));
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const CPathIdentity& id = outputIds.emplace_back(identityOf(outputs[i]->path()));
        for (std::size_t k = 0; k < read.size(); ++k)
            if (id == inputIds[k])
                return outputs[i]->writeError("it is " + read[k].what);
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

std::string copyToEnd(int in, const std::function<ssize_t(const char*, std::size_t)>& put) {
    std::uint64_t copied = 0;
    bool stalled = false;
    const int code = readAll(in, [&](const char* part, std::size_t count) {
        for (std::size_t done = 0; done < count;) {
            const ssize_t took = put(part + done, count - done);
            if (took < 0 && errno == EINTR)
                continue;
            if (took < 0)
                return errno;
            if (took == 0) {   // no error and no progress: asking again would never end
                stalled = true;
                return EIO;
            }
            done += std::size_t(took);
            copied += std::uint64_t(took);
        }
        return 0;
    });
    if (stalled)
        return "it took no more bytes after " + std::to_string(copied);
    return code == 0 ? std::string() : systemText(code);
}

std::string COutputFile::copyIntoStream(const char* temporary) const {
    const int in = open(temporary, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return systemText(errno);
    int out = open(mPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (out >= 0) {
        fcntl(out, F_SETFL, fcntl(out, F_GETFL) & ~O_NONBLOCK);
    } else if (errno == ENXIO && stat(mPath.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
        // A FIFO nobody reads yet: the run stays until someone does.
        std::fprintf(stderr, "delmaro-tool: waiting for a reader of %s'%s'\n", mRole.c_str(), escapedText(mPath).c_str());
        out = openWaiting(mPath.c_str(), O_WRONLY);
    }
    if (out < 0) {
        const int code = errno;
        close(in);
        return systemText(code);
    }
    std::string reason =
        copyToEnd(in, [out](const char* bytes, std::size_t count) { return ::write(out, bytes, count); });
    close(in);
    if (close(out) != 0 && reason.empty())
        reason = systemText(errno);
    return reason;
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
