#pragma once
#include <mutex>
#include <string>

namespace tal {
class CFileWriter;
}

namespace delmaro_tool {

// Makes SIGINT and SIGTERM remove the temporary files of every COutputFile still waiting before
// they end the tool (as the signal would have), and makes a reader that goes away from a pipe an
// error of the write (EPIPE) instead of ending the tool. The signals are taken by a thread of
// their own: call on the main thread before any other thread starts (the plug-in's included).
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
// that does not lead to a readable regular file, empty when it does. role: "" or "the state file ".
std::string checkInput(const std::string& path, const std::string& role);

// One file the tool writes, all or nothing, under the path the user named. A regular file (or
// nothing) at the path is replaced at the commit by a file written beside it under a name of its
// own (the writer's temporary, committed to storage before the rename); a FIFO or a character
// device is written into at the commit and stays what it is, never replaced. Until the commit the
// path is left as it was; destroying the writer uncommitted, SIGINT and SIGTERM remove what was
// written. Declare it before the writer, so that it outlives it. Main thread only.
class COutputFile {
public:
    // role names the file in messages: "" for the output, "the state file " for --state-out.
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
    // the commit): defers its commit and makes its temporary file known for SIGINT and SIGTERM.
    void adopt(tal::CFileWriter& writer);

    // --- the end ---
    // Closes the writer if still open, then for a file renames the written file over the path, and
    // for a FIFO or device opens it (a FIFO waits for its reader) and copies what was written into
    // it. An error line on failure, with the path left as it was (a FIFO's reader may have seen
    // part), and the framework's lines in detail when the error came from there.
    std::string commit(std::string& detail);
    // The message for a framework error while writing: "cannot write ROLE'PATH': REASON" (never the
    // name of the temporary file).
    std::string writeError(const std::string& reason) const;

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

} // namespace delmaro_tool
