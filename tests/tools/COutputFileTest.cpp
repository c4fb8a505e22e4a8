// The copy into a pipe or a device of what a command staged for it, through writers that stand for
// the system's write: every byte arrives in order whatever part each call takes, and a writer that
// fails, or takes nothing without failing, ends the copy with its reason instead of asking for ever.
#include "COutputFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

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

} // namespace
} // namespace delmaro_tool
