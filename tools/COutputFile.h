#pragma once
#include "Core/CString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tal {
class CError;
class CFileWriter;
class CLinearBitmap;
}

namespace delmaro_tool {

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of every COutputFile still waiting
// before they end the tool (as the signal would have), leaving a signal ignored when the tool was
// started with it ignored, and makes a reader that goes away from a pipe and
// a file-size limit errors of the write (EPIPE, EFBIG) instead of ending the tool. The signals are
// taken by a thread of their own: call on the main thread before any other thread starts (the
// plug-in's included).
void installInterruptCleanup();
// Holds the clean-up off while a writer is opened and adopted (COutputFile::adopt), so that no
// temporary file is made without being known to it.
std::unique_lock<std::recursive_mutex> holdInterrupts();

// Where a path leads, looked at before anything is read or written: the identity of the file it
// names, or for a path that names nothing yet, of the folder it would be made in and its name.
// Two paths that lead to the same file compare equal (links and hard links included).
struct CPathIdentity {
    std::string key;        // empty when the path cannot be looked at
    bool isDevice = false;  // a character device (written into, so it may take two outputs)
    bool operator==(const CPathIdentity& other) const { return !key.empty() && key == other.key; }
};
CPathIdentity identityOf(const std::string& path);

// Checks a path the tool reads whole: an error line ("cannot read ROLE'PATH': REASON") for a path
// that does not lead to a readable regular file, empty when it does. role names the file as a
// COutputFile's does ("", "the state file ", "the manifest ").
std::string checkInput(const std::string& path, const std::string& role);

// Reads the whole of a file (a pipe too, until its writer closes it): an error line ("cannot read
// ROLE'PATH': REASON") when it cannot be read or holds more than maxBytes, empty when bytes holds
// it. role as for checkInput.
std::string readWholeFile(const std::string& path, const std::string& role, std::string& bytes,
                          std::size_t maxBytes = std::size_t(1) << 30);

// A path as typed (the system's bytes, UTF-8) as the framework's files take it.
tal::CString frameworkPath(const std::string& path);

// A file a command reads, for the check that no output replaces it: the path as typed and what it is
// to the command in messages ("the input file", "the description read with --description").
struct CInputFile {
    std::string path, what;
};

// One file the tool writes, all or nothing, under the path the user named. A regular file (or
// nothing) at the path is replaced at the commit by a file written beside it under a name of its
// own (the writer's temporary, committed to storage before the rename); a FIFO or a character
// device is written into at the commit and stays what it is, never replaced. A symbolic link at
// the path stays, and the file it points to is written (made, when it does not exist). Until the
// commit the path is left as it was; destroying the writer uncommitted, SIGINT, SIGTERM and SIGHUP
// remove what was written. Declare it before the writer, so that it outlives it. Main thread only.
class COutputFile {
public:
    // role names the file in messages: "" for the output, "the state file " for --state-out,
    // "the shot file " for a shot an event script takes.
    COutputFile(std::string path, std::string role);
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;
    ~COutputFile();

    // --- before anything is written ---
    // An error line when nothing can be written at the path: a folder, a missing or unusable
    // parent folder, a read-only file, a block device, a socket. Empty when it can.
    std::string check();
    // The path the writer is to be opened on (CFileWriter::open for rewriting): the path itself,
    // or for a FIFO or device a staging name in the temporary folder.
    std::string writerPath() const;
    // Takes the writer just opened on writerPath, under holdInterrupts (not owned; it must outlive
    // the commit): defers its commit and makes its temporary file known to the signals' clean-up.
    void adopt(tal::CFileWriter& writer);

    // --- the end ---
    // Closes the writer if still open, then for a file renames the written file over the path, and
    // for a FIFO or device opens it (a FIFO waits for its reader, saying so in a line on standard
    // error when it has none yet) and copies what was written into it. An error line on failure,
    // with the path left as it was (a FIFO's reader may have seen part), and the framework's lines
    // kept for --verbose (keepErrorDetail) when the error came from there.
    std::string commit();
    // Commits several outputs of one run as one: the pipes and devices first, each as commit does,
    // then the files, which take their places all or none. Each file's earlier content is kept
    // under a name of its own until all have moved; when one cannot move, those moved before are
    // put back. The move happens under the lock of each file's folder (CFolderLocks), which runs
    // of the tool that write the same files take in turn (a run that waits for one says so in a
    // line on standard error), and with SIGINT, SIGTERM and SIGHUP held off until it ends. An error
    // line (the first failure) with every file as it was before, or empty when every output took
    // what was written. Null entries are skipped.
    static std::string commitTogether(std::span<COutputFile* const> outputs);

    // --- one whole file ---
    // After check: a writer opened and adopted as above takes what put writes into it (put returns
    // its first error, null when all is written), then the commit. The path takes all of it or
    // stays as it was; an error line on failure (as commit), empty on success. May be called
    // again for the next whole content of the same path.
    std::string write(const std::function<tal::CError*(tal::CFileWriter&)>& put);
    std::string write(const void* bytes, std::size_t count);

    // The message for a failure while writing: "cannot write ROLE'PATH': REASON" (never the name of
    // the temporary file).
    std::string writeError(const std::string& reason) const;
    // The same for a framework error (writeReasonOf), its lines kept for --verbose; frees it.
    std::string writeError(tal::CError* error) const;
    // The file as another message names it: "the output file", "the state file".
    std::string what() const;

    const std::string& path() const noexcept { return mPath; }
    bool isStream() const noexcept { return mIsStream; }

private:
    // Copies the closed temporary file into the FIFO or device; the system's reason on failure.
    std::string copyIntoStream(const char* temporary) const;
    void release();

    std::string mPath, mRole;
    bool mIsStream = false;
    tal::CFileWriter* mWriter = nullptr;   // not owned; forgotten at the commit and the destructor
    std::string mTemporary;                // the writer's temporary file, known to the clean-up
};

// The exclusive locks (flock) of the folders files are committed into, by which runs of the tool
// that write the same files take turns. A folder's lock is a file of its own named by the folder's
// device and inode in the system's folder for lock files (/run/lock, else /tmp), never the folder
// itself: a folder its user may write into but not read is locked as well. Releasing a lock removes
// its file (a run killed while it holds one leaves it, and the next run takes it as it is; in a
// shared sticky folder another user's file stays). One thread at a time.
class CFolderLocks {
public:
    CFolderLocks() = default;
    CFolderLocks(const CFolderLocks&) = delete;
    CFolderLocks& operator=(const CFolderLocks&) = delete;
    ~CFolderLocks();

    // Takes the locks of the folders of the given files, in one order (by device and inode) so that
    // two runs never wait for each other's; waiting(folder) is called once before a wait for a lock
    // another process (or another CFolderLocks) holds. 0, or an error number with the locks taken
    // before it still held.
    int take(std::span<const std::string> files, const std::function<void(const std::string& folder)>& waiting);
    // Releases every lock held, each after removing its file.
    void release();

    // The lock file of a folder (which must exist); empty when it cannot be looked at.
    static std::string lockFileOf(const std::string& folder);

private:
    struct CHeld {
        int fd = -1;
        std::string path;
    };
    std::vector<CHeld> mHeld;
};

// Checks the files of one command before anything is read or written: each output can be written
// (COutputFile::check), and none of them is one of the inputs or another output (by device and
// inode: links and hard links too), which the write would destroy; a character device may take
// several outputs. The first error line ("cannot write 'OUT': it is the input file"), empty when all
// can be written.
std::string checkOutputs(std::span<COutputFile* const> outputs, std::span<const CInputFile> inputs);
// The same for a command that writes one file.
std::string checkOutput(COutputFile& output, std::span<const CInputFile> inputs);

// Copies what the descriptor `in` holds, from its position to its end, through put, which takes
// bytes as the system's write does (the count it took, or -1 with errno; EINTR is asked again):
// empty when all of it went, else the reason: the system's for a failed read or put, and "it took
// no more bytes after N" for a put that takes nothing without an error, which asking again would
// not change.
std::string copyToEnd(int in, const std::function<ssize_t(const char*, std::size_t)>& put);

// A picture as a PNG file (PngFile.h), whole, at the output: an error line, or empty. rgb: rows
// without padding, 3 bytes per pixel.
std::string writePng(COutputFile& output, int width, int height, const std::uint8_t* rgb);
std::string writePng(COutputFile& output, const tal::CLinearBitmap& bitmap);

} // namespace delmaro_tool
