#pragma once
#include "Core/CCheckedObject.h"
#include "Core/CFileBase.h"
#include "Core/CPosOutputStream.h"

#include <cstdint>

namespace tal {

// The file output stream: one write call per operation, no buffering. "*" opens standard output,
// "*e" standard error.
// Rewriting never damages the file it replaces: the bytes go to a temporary file of a unique name
// beside it ("<path>.tmp-" and six characters, the path's name cut short where the whole would be
// too long), and close (or destruction) commits that to storage and renames it over the path,
// unless a write failed or discard was called, in which case the temporary file is removed and the
// old file stays as it was. Writers in several processes rewriting one path at once each rename a
// whole file of their own: the last rename wins and a reader never sees a torn mixture. A path that
// is a symbolic link has the file it points to rewritten (the link stays; a link to nothing yet has
// the file it names made), and a rewritten file keeps the permissions of the one it replaces.
// Appending writes to the file itself. One thread at a time.
class CFileWriter : public CCheckedObject, public CPosOutputStream, public CFileBase {
public:
    CFileWriter() = default;
    ~CFileWriter() override;   // closes (committing a rewrite unless deferred); a failure goes to the log

    // Closes any open file, then opens path for appending (created when missing) or for rewriting.
    [[nodiscard]] CError* open(const CString& path, bool append = false);
    // Exactly count bytes (a short write goes on with the rest, so that a failure gives the
    // system's reason); a failure also cancels a rewrite.
    [[nodiscard]] CError* write(const void* source, std::int32_t count) override;
    // Commits the file's data to storage.
    [[nodiscard]] CError* flush();
    // Cancels a rewrite: close removes the temporary file and leaves the old file untouched. After
    // the close of a deferred rewrite, removes the waiting temporary file at once.
    void discard() noexcept;
    // Closes; a rewrite is committed to storage and renamed over the path (or, deferred, left
    // waiting for `commit`), or dropped.
    [[nodiscard]] CError* close() override;

    // --- deferred rewriting: several files made ready before any of them replaces its path ---
    // Call after `open` for rewriting: close then commits the data to storage and closes the
    // temporary file, but leaves the path untouched until `commit`. `discard` or destruction
    // before `commit` removes the temporary file.
    void deferCommit() noexcept { mDeferCommit = true; }
    // Closes if still open, then renames the waiting temporary file over the path; nothing when no
    // rewrite waits. A failed rename removes the temporary file.
    [[nodiscard]] CError* commit();
    // The temporary file's name (NUL-terminated, as the system takes it) while a rewrite is open or
    // waits for its commit, else "". For a signal handler that removes it (unlink only).
    const char* temporaryName() const noexcept;

    // The file a rewrite of path (the system's bytes, NUL-terminated) replaces: path with every
    // symbolic link on the way followed, a link to a file that does not exist yet too; the path
    // itself when it is no link. NUL-terminated.
    static CByteBuffer targetOf(const char* path);
    // The pattern (for mkostemp: six 'X' at its end) of a temporary name beside target (the
    // system's bytes, NUL-terminated): "<target>.tmp-XXXXXX", the target's own name cut short
    // (to nothing at most, never within a UTF-8 character) so that the name fits its folder's
    // longest name and the whole path the system's longest. NUL-terminated.
    static CByteBuffer temporaryPattern(const char* target);

    // --- one whole file ---
    // Rewrites path with what write(CFileWriter&) puts into it: all of it, committed to storage and
    // renamed over the path, or on any error (of opening, of write, of closing) nothing, the old file
    // kept. Returns the first error.
    template <class Write>
    [[nodiscard]] static CError* rewrite(const CString& path, Write&& write) {
        CFileWriter file;
        if (CError* err = file.open(path)) return err;
        return file.finish(write(file));
    }

private:
    // Ends `rewrite`: discards the file when error is set, else closes it; the first error.
    [[nodiscard]] CError* finish(CError* error);
    // Renames the temporary file over mTarget and forgets it; a failure removes it.
    [[nodiscard]] CError* renameOver(const CString& path);
    // Removes the temporary file, if any, and forgets it.
    void removeTemporary() noexcept;

    CByteBuffer mTempPath;   // NUL-terminated name of the temporary file while rewriting; empty otherwise
    CByteBuffer mTarget;     // NUL-terminated name of the file a rewrite replaces (links resolved)
    CString mPendingPath;    // the path as opened, while a deferred rewrite waits for its commit
    bool mDiscard = false;
    bool mDeferCommit = false;
};

} // namespace tal
