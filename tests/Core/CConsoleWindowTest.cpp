/*
 * Tests CConsoleWindow, a line buffer that keeps the newest 250 lines, can act as the log's
 * console sink and can run a named background thread. linesOf copies the kept lines out through
 * copyLines. threadNames reads each thread's comm entry under /proc/self/task, so the tests can
 * count the threads named "console". The thread tests call runThread before writing or signalling
 * and stopThread before reading the end state.
 */
#include "Core/CConsoleWindow.h"

#include "Core/CError.h"
#include "Core/Log.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace tal {
namespace {

std::vector<std::string> linesOf(CConsoleWindow& console) {
    CStringList lines;
    console.copyLines(lines);
    std::vector<std::string> out;
    for (int i = 0; i < lines.count(); ++i)
        out.emplace_back(lines[i].chars8());
    return out;
}

// The names of this process's threads, as the system shows them.
std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    DIR* dir = opendir("/proc/self/task");
    // Without /proc/self/task the list stays empty, and no console thread is counted.
    if (dir == nullptr)
        return names;
    while (dirent* e = readdir(dir)) {
        // Entries starting with a dot are "." and "..", which are not threads.
        if (e->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    closedir(dir);
    return names;
}

TEST(CConsoleWindow, KeepsTheLast250LinesAndClears) {
    CConsoleWindow console(7);
    // value() returns the number passed to the constructor.
    EXPECT_EQ(console.value(), 7);
    for (int i = 0; i < 260; ++i)
        console.write(("line " + std::to_string(i)).c_str());
    const std::vector<std::string> lines = linesOf(console);
    ASSERT_EQ(lines.size(), 250u);
    EXPECT_EQ(lines.front(), "line 10");
    EXPECT_EQ(lines.back(), "line 259");
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], "line " + std::to_string(i + 10));
    console.clear();
    EXPECT_EQ(console.lineCount(), 0);
    // A null write and an empty write each still add one empty line.
    console.write(nullptr);
    console.write("");
    EXPECT_EQ(linesOf(console), (std::vector<std::string>{"", ""}));
}

// Registered as the console sink, it receives every log line; clearLog empties it.
TEST(CConsoleWindow, AsTheConsoleSinkItGetsTheLog) {
    CConsoleWindow console;
    // setConsoleSink returns the sink it replaced, and that sink is put back before any assertion
    // can end the test early.
    CConsole* previous = setConsoleSink(&console);
    writeLog("first line", true);
    CError* error = makeError(nullptr, CString("Core/CConsoleWindowTest"), 12, CString::emptyString,
                              CString("@talstr_Test_Console_Failed It failed: %1."), CString("badly"));
    logError(error);
    delete error;
    const std::vector<std::string> lines = linesOf(console);
    clearLog();
    const int afterClear = console.lineCount();
    setConsoleSink(previous);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "first line");
    EXPECT_EQ(lines[1], "It failed: badly.");
    // logError writes the message with %1 filled in, then a trace line giving the source name and
    // the number in "( 12 )" form. The key in front of the message text is not shown.
    EXPECT_EQ(lines[2], "Core/CConsoleWindowTest( 12 )");
    EXPECT_EQ(afterClear, 0);
}

// Its thread carries the name "console" while it runs and ends on request.
TEST(CConsoleWindow, ConcurrentThreadIsNamedConsoleAndStops) {
    auto count = [] {
        int n = 0;
        for (const std::string& name : threadNames())
            n += name == "console";
        return n;
    };
    const int before = count();
    CConsoleWindow console;
    ASSERT_EQ(console.runThread(), nullptr);
    EXPECT_TRUE(console.isRunning());
    // A running console adds exactly one thread named "console". After signal and stopThread the
    // count is back to where it was, so the thread has ended.
    EXPECT_EQ(count(), before + 1);
    console.signal();
    console.stopThread();
    EXPECT_FALSE(console.isRunning());
    EXPECT_EQ(count(), before);
}

// Writers on several threads, with the console's thread running: every kept line is whole and each
// writer's lines stay in its order.
TEST(CConsoleWindow, ConcurrentWritersKeepWholeLinesInOrder) {
    CConsoleWindow console;
    ASSERT_EQ(console.runThread(), nullptr);
    constexpr int writers = 4, perWriter = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < writers; ++t)
        threads.emplace_back([&console, t] {
            for (int i = 0; i < perWriter; ++i)
                console.write(("w" + std::to_string(t) + "-" + std::to_string(i)).c_str());
        });
    for (std::thread& th : threads)
        th.join();
    console.stopThread();
    const std::vector<std::string> lines = linesOf(console);
    // 1200 lines were written, so exactly 250 remain. Each must parse as "w<t>-<i>" with both
    // parts in range, which a torn or mixed line would fail.
    ASSERT_EQ(lines.size(), 250u);
    std::vector<int> last(writers, -1);
    for (const std::string& line : lines) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "w%d-%d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < writers && i >= 0 && i < perWriter) << line;
        // Lines of different writers interleave, but within one writer the indexes must rise.
        ASSERT_GT(i, last[std::size_t(t)]) << line;
        last[std::size_t(t)] = i;
    }
    // The newest line of every writer is its last one, unless all of its lines were pushed out.
    for (int t = 0; t < writers; ++t)
        EXPECT_TRUE(last[std::size_t(t)] == perWriter - 1 || last[std::size_t(t)] == -1) << t;
}

} // namespace
} // namespace tal
