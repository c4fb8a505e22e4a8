/*
 * Runs CFileReader against real files in a temporary folder. It covers reads past the end, size
 * and position queries, slash conversion, refusal of files that are not regular, truncation,
 * passing a descriptor from one reader to another, and locks held by a second process. Each
 * operation returns a CError pointer that is null on success. Failures are checked by comparing
 * the full text that takeMessage gives for the returned error.
 */
#include "Core/CFileReader.h"

#include "Core/CFileWriter.h"
#include "support/StreamTestHelpers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <filesystem>
#include <unistd.h>

namespace tal {
namespace {

using test::takeMessage;

TEST(CFileReader, ReadBeyondTheEndReportsRequiredAndReadCounts) {
    test::TempFolder tmp;
    const std::string name = tmp.file("ten.bin");
    test::writeWholeFile(name, "0123456789");
    CFileReader r;
    ASSERT_EQ(r.open(CString(name.c_str())), nullptr);
    // The ten-byte file has four bytes after position 6, so a read of 10 must fail and report both
    // counts.
    ASSERT_EQ(r.setPosition(6), nullptr);
    char out[16] = {};
    EXPECT_EQ(takeMessage(r.read(out, 10)),
              "Unable to read from file '" + name + "' (required 10 bytes, read 4 bytes).");

    ASSERT_EQ(r.setPosition(6), nullptr);
    std::int32_t count = 10;
    // readUpTo does not fail on a short read. It lowers count to the number of bytes it got: 4
    // here, then 0 at the end of the file.
    ASSERT_EQ(r.readUpTo(out, count), nullptr);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(out, 4), "6789");
    count = 10;
    ASSERT_EQ(r.readUpTo(out, count), nullptr);
    EXPECT_EQ(count, 0);
    // A read of zero bytes succeeds even at the end of the file.
    EXPECT_EQ(r.read(out, 0), nullptr);
}

TEST(CFileReader, SizeKeepsThePositionAndSkipSeeks) {
    test::TempFolder tmp;
    const std::string name = tmp.file("f");
    test::writeWholeFile(name, std::string(1000, 'x'));
    CFileReader r;
    ASSERT_EQ(r.open(CString(name.c_str())), nullptr);
    ASSERT_EQ(r.skip(300), nullptr);
    std::uint64_t size = 0, position = 0;
    ASSERT_EQ(r.getSize(size), nullptr);
    ASSERT_EQ(r.getPosition(position), nullptr);
    EXPECT_EQ(size, 1000u);
    EXPECT_EQ(position, 300u);
    // Remaining size is the size minus the position: 1000 - 300 = 700. This holds only because
    // getSize did not move the position.
    EXPECT_EQ(r.getRemainingSize(), 700);
}

TEST(CFileReader, BackslashesBecomeSlashesAndMissingFilesFailWithTheirName) {
    test::TempFolder tmp;
    std::filesystem::create_directory(tmp.file("a"));
    test::writeWholeFile(tmp.file("a/b.txt"), "ok");
    CFileReader r;
    ASSERT_EQ(r.open(CString((tmp.path() + "\\a\\b.txt").c_str())), nullptr);
    EXPECT_TRUE(r.path().equals((tmp.path() + "/a/b.txt").c_str()));

    // "*e" means standard error to the writer, but to the reader it is just a missing file name.
    // The open fails with system error 2 and leaves the reader closed.
    EXPECT_EQ(takeMessage(r.open(CString("*e"))), "Unable to open file '*e' for reading (error 2).");
    EXPECT_FALSE(r.isOpen());
    EXPECT_EQ(r.close(), nullptr);
    // Closing a reader that is already closed is not an error, even twice.
    EXPECT_EQ(r.close(), nullptr);
}

// Only a regular file opens for reading: a FIFO without a writer fails at once instead of waiting
// for one, and so does a device; a folder fails with the system's EISDIR.
TEST(CFileReader, OnlyRegularFilesOpenAndNothingWaits) {
    test::TempFolder tmp;
    ASSERT_EQ(mkfifo(tmp.file("fifo").c_str(), 0644), 0);
    std::filesystem::create_directory(tmp.file("folder"));
    const struct {
        std::string path, message;
    } rows[] = {
        {tmp.file("fifo"), "Unable to open file '" + tmp.file("fifo") + "' for reading: it is not a regular file."},
        {"/dev/null", "Unable to open file '/dev/null' for reading: it is not a regular file."},
        {tmp.file("folder"), "Unable to open file '" + tmp.file("folder") + "' for reading (error 21)."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        CFileReader r;
        EXPECT_EQ(takeMessage(r.open(CString(row.path.c_str()))), row.message);
        EXPECT_FALSE(r.isOpen());
    }
    // A regular file reads as before: the descriptor blocks again once it is known to be one.
    test::writeWholeFile(tmp.file("plain"), "abc");
    CFileReader r;
    ASSERT_EQ(r.open(CString(tmp.file("plain").c_str())), nullptr);
    // The flag is read straight from the descriptor to show that the non-blocking mode used for
    // opening has been cleared.
    EXPECT_EQ(fcntl(r.descriptor(), F_GETFL) & O_NONBLOCK, 0);
    char out[3];
    ASSERT_EQ(r.read(out, 3), nullptr);
    EXPECT_EQ(std::string(out, 3), "abc");
}

TEST(CFileReader, TruncateNeedsAWritableFile) {
    test::TempFolder tmp;
    const std::string name = tmp.file("t");
    test::writeWholeFile(name, "abcdef");
    CFileReader ro;
    ASSERT_EQ(ro.open(CString(name.c_str()), false), nullptr);
    // A reader opened without the writable flag refuses to truncate before touching the file.
    EXPECT_EQ(takeMessage(ro.truncate()), "Unable to truncate file '" + name + "' - file is not writable.");

    CFileReader rw;
    ASSERT_EQ(rw.open(CString(name.c_str()), true), nullptr);
    ASSERT_EQ(rw.setPosition(2), nullptr);
    // Truncation cuts the file at the current position, so "abcdef" at position 2 becomes "ab".
    ASSERT_EQ(rw.truncate(), nullptr);
    ASSERT_EQ(rw.close(), nullptr);
    EXPECT_EQ(test::readWholeFile(name), "ab");
}

TEST(CFileReader, InheritLeavesTheSourceClosed) {
    test::TempFolder tmp;
    const std::string name = tmp.file("i");
    test::writeWholeFile(name, "abc");
    CFileReader source, heir;
    ASSERT_EQ(source.open(CString(name.c_str()), true), nullptr);
    ASSERT_EQ(source.setPosition(2), nullptr);
    // The heir takes the open file. The source ends closed with an empty path, and it can still be
    // closed again without error.
    ASSERT_EQ(heir.inherit(source), nullptr);
    EXPECT_FALSE(source.isOpen());
    EXPECT_TRUE(source.path().isEmpty());
    EXPECT_EQ(source.close(), nullptr);
    std::uint64_t position = 7;
    ASSERT_EQ(heir.getPosition(position), nullptr);
    // The heir starts at position 0 even though the source was at 2, which is why it reads "abc"
    // from the start.
    EXPECT_EQ(position, 0u);
    char out[3];
    ASSERT_EQ(heir.read(out, 3), nullptr);
    EXPECT_EQ(std::string(out, 3), "abc");

    CFileReader readOnly, other;
    ASSERT_EQ(readOnly.open(CString(name.c_str()), false), nullptr);
    EXPECT_EQ(takeMessage(other.inherit(readOnly)), "Unable to inherit file '" + name + "' - file is not writable.");
    CFileReader closed;
    EXPECT_EQ(takeMessage(other.inherit(closed)), "Unable to inherit file - file not open.");
}

TEST(CFileBase, LockHeldByAnotherProcessTimesOut) {
    test::TempFolder tmp;
    const std::string name = tmp.file("lock");
    test::writeWholeFile(name, "abcdef");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child locks the whole file, reports 'y' or 'n' through the pipe, then waits in pause()
    // so the lock stays held until the parent kills it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(name.c_str(), O_RDWR);
        const bool held = fd >= 0 && lockf(fd, F_LOCK, 0) == 0;
        const char c = held ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    CFileReader r;
    ASSERT_EQ(r.open(CString(name.c_str()), true), nullptr);
    ASSERT_EQ(r.setPosition(3), nullptr);
    bool locked = true;
    // With zero wait, lock tries once and returns no error but leaves locked false when the lock
    // is taken.
    EXPECT_EQ(r.lock(locked, 0, 0), nullptr);
    EXPECT_FALSE(locked);
    std::uint64_t position = 0;
    ASSERT_EQ(r.getPosition(position), nullptr);
    EXPECT_EQ(position, 3u);
    // A 300 wait is reported as 0.300 seconds and does return an error. locked stays false either
    // way.
    EXPECT_EQ(takeMessage(r.lock(locked, 300, 10)), "Lock wait timeout after 0.300 seconds.");
    EXPECT_FALSE(locked);

    // Killing and reaping the child releases its lock, so the next attempt can succeed.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);

    // Now free: taken at once, the position kept; closing unlocks.
    ASSERT_EQ(r.lock(locked, 1000, 10), nullptr);
    EXPECT_TRUE(locked);
    EXPECT_TRUE(r.isLocked());
    ASSERT_EQ(r.getPosition(position), nullptr);
    EXPECT_EQ(position, 3u);
    EXPECT_EQ(r.close(), nullptr);
}

} // namespace
} // namespace tal
