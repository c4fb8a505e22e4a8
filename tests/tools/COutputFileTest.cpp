// The copy into a pipe or a device of what a command staged for it, through writers that stand for
// the system's write: every byte arrives in order whatever part each call takes, and a writer that
// fails, or takes nothing without failing, ends the copy with its reason instead of asking for ever.
// The folder locks of a commit: handed from run to run, they lock as before, and leave no file.
#include "COutputFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace delmaro_tool {
namespace {

TEST(COutputFile, ACopyIntoAStreamEndsWithAReasonWhenTheStreamTakesNothing) {
    tal::test::TempFolder folder;
    std::string staged;
    for (int i = 0; staged.size() < 200000; ++i)
        staged += std::to_string(i) + ",";
    tal::test::writeWholeFile(folder.file("staged"), staged);
    struct Row {
        const char* what;
        // The writer's answer to its n-th call (from 0) offered count bytes: what it takes, or -1
        // with errno set.
        ssize_t (*answer)(int n, std::size_t count);
        std::string reason;
        std::size_t taken;   // bytes that reached the stream
    };
    const Row rows[] = {
        {"parts of any size, and a signal", [](int n, std::size_t count) -> ssize_t {
             if (n == 3) {
                 errno = EINTR;
                 return -1;
             }
             return ssize_t(std::min<std::size_t>(count, std::size_t(1 + n * 997 % 5000)));
         }, "", staged.size()},
        {"nothing after a while", [](int n, std::size_t count) -> ssize_t {
             return n < 5 ? ssize_t(std::min<std::size_t>(count, 1000)) : 0;
         }, "it took no more bytes after 5000", 5000},
        {"nothing at once", [](int, std::size_t) -> ssize_t { return 0; }, "it took no more bytes after 0", 0},
        {"a full device", [](int n, std::size_t count) -> ssize_t {
             if (n < 2)
                 return ssize_t(std::min<std::size_t>(count, 700));
             errno = ENOSPC;
             return -1;
         }, std::strerror(ENOSPC), 1400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int in = ::open(folder.file("staged").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(in, 0);
        std::string arrived;
        int calls = 0;
        const std::string reason = copyToEnd(in, [&](const char* bytes, std::size_t count) {
            const ssize_t took = row.answer(calls++, count);
            if (took > 0)
                arrived.append(bytes, std::size_t(took));
            return took;
        });
        ::close(in);
        EXPECT_EQ(reason, row.reason);
        EXPECT_EQ(arrived, staged.substr(0, row.taken));
        EXPECT_LT(calls, 100000) << "asked again and again";
    }
}

// What the runs of a test report, in the order they happen, for the test to wait for.
class CEvents {
public:
    void add(const std::string& event) {
        const std::lock_guard hold(mLock);
        mEvents.push_back(event);
        mChanged.notify_all();
    }
    // The n-th event (from 0), once it has happened.
    std::string waitFor(std::size_t n) {
        std::unique_lock hold(mLock);
        mChanged.wait(hold, [&] { return mEvents.size() > n; });
        return mEvents[n];
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::string> mEvents;
};

// A lock released while another run waits for it goes with its file: the waiting run, woken on a
// file no longer there, ends holding the lock file there now, so that a third run waits for it as
// for the first (were it left on the removed file, the third would make a new one and take it at
// once). The last release leaves no file.
TEST(COutputFile, AFolderLockHandedOnLocksAsBeforeAndLeavesNoFile) {
    tal::test::TempFolder folder;
    const std::string files[] = {folder.file("out")};
    const std::string lockFile = CFolderLocks::lockFileOf(folder.path());
    ASSERT_FALSE(lockFile.empty());
    CEvents events;
    const auto take = [&](CFolderLocks& locks, const std::string& run) {
        const int code = locks.take(files, [&](const std::string& waitedFor) {
            EXPECT_EQ(waitedFor, folder.path());
            events.add(run + " waits");
        });
        events.add(run + (code == 0 ? " holds" : " failed: " + std::string(std::strerror(code))));
    };
    CFolderLocks first, second, third;
    take(first, "first");
    ASSERT_EQ(events.waitFor(0), "first holds");
    EXPECT_TRUE(std::filesystem::exists(lockFile));
    std::thread secondRun([&] { take(second, "second"); });
    EXPECT_EQ(events.waitFor(1), "second waits");
    first.release();
    EXPECT_EQ(events.waitFor(2), "second holds");
    std::thread thirdRun([&] { take(third, "third"); });
    const std::string thirdFirst = events.waitFor(3);
    EXPECT_EQ(thirdFirst, "third waits");
    second.release();
    if (thirdFirst == "third waits") {
        EXPECT_EQ(events.waitFor(4), "third holds");
    }
    secondRun.join();
    thirdRun.join();
    EXPECT_TRUE(std::filesystem::exists(lockFile));
    third.release();
    EXPECT_FALSE(std::filesystem::exists(lockFile));
}

} // namespace
} // namespace delmaro_tool
