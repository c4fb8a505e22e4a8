// Every file `delmaro-tool` writes, run as a user runs it: each command's output paths are looked at
// before anything is written (a folder, a missing folder, a file the command reads, the tool itself
// however it was started, two outputs on one file), a pipe or a device takes the output and stays
// what it is, a write that fails half way keeps the earlier file, an interrupted run removes what it
// was writing, a name is written as typed whatever its bytes or length, and a listing that cannot
// be written fails. Every failure is one line with exit code 1.
#include "Core/CXMLLoader.h"
#include "support/FifoReader.h"
#include "support/NullDevice.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tool_outputs_test {

using tal::test::folderState;
using tal::test::TempFolder;
using tal::test::quoted;
using tal::test::ToolRun;

// The files the commands read, in a fresh folder with a "tmp" folder where a run stages what a pipe
// or a device takes.
class CToolFolder {
public:
    CToolFolder() {
        std::filesystem::create_directory(file("tmp"));
        std::filesystem::create_directory(file("folder"));
        std::filesystem::copy_file(std::string(TAL_SHOT_FIXTURES) + "/shot/window.xml", file("window.xml"));
        std::filesystem::create_hard_link(file("window.xml"), file("link.xml"));
        tal::test::writeWholeFile(file("dot.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                                                   "<rect width=\"4\" height=\"4\" fill=\"#fff\"/></svg>\n");
        tal::test::writeWholeFile(file("tiny.manifest"), "scale 1\nimage 0 4 4\nlayer 0 svg dot.svg grey\n");
        // The commands check these before they read them: their content is never reached.
        for (const char* name : {"face.ttf", "source.txt", "shared.xml", "item.adat", "description.xml"})
            tal::test::writeWholeFile(file(name), std::string("stands for a ") + name);
        tal::test::writeWholeFile(file("self.events"), "shot " + file("self.events") + "\n");
        tal::test::writeWholeFile(file("twice.events"), "shot " + file("out.png") + "\n");
    }

    std::string file(const std::string& name) const { return mFolder.file(name); }
    const std::string& path() const { return mFolder.path(); }

    // The tool with its temporary folder here, so that a test sees every file a run leaves. program:
    // the words that start the tool.
    ToolRun run(const std::string& arguments, const std::string& program = quoted(TAL_TOOL_PATH)) const {
        return tal::test::runTool("env", "TMPDIR=" + quoted(file("tmp")) + " " + program + " " + arguments);
    }

private:
    TempFolder mFolder;
};

// Every command refuses an output it cannot write, or whose writing would destroy a file it reads
// or another of its outputs, with exit code 1 and one line that names the path as typed and why,
// before anything is written: the folder holds afterwards exactly what it held (no temporary file,
// no output, every input as it was).
TEST(ToolOutputs, EveryCommandRefusesABadOutputWithOneLineAndChangesNothing) {
    const CToolFolder folder;
    const auto f = [&](const char* name) { return folder.file(name); };
    const auto q = [&](const char* name) { return quoted(folder.file(name)); };
    ASSERT_EQ(folder.run("pack imageset " + q("tiny.manifest") + " " + q("tiny.is")).status, 0);
    const std::string missing = f("none/out"), palette = " --item " + q("item.adat") + " --description " + q("description.xml");
    // A copy of the tool, run by its own name, through a link and through the dynamic loader (then
    // the process's program is the loader). Started so, a sanitized tool finds the loader's own
    // records of the program's libraries unreachable at exit: its leak check is off for that run.
    std::filesystem::copy_file(TAL_TOOL_PATH, f("tool"));
    std::filesystem::create_symlink(f("tool"), f("tool-link"));
    const std::string copy = q("tool"),
                      loader = "env ASAN_OPTIONS=detect_leaks=0 /lib64/ld-linux-x86-64.so.2 " + q("tool");
    // A copy in folders of newlines, which the system's list of a process's files writes four
    // bytes each: the line that names it is longer than 4,352 bytes.
    std::string newlines = f("newlines");
    for (int i = 0; i < 6; ++i)
        newlines += "/" + std::string(200, '\n');
    std::filesystem::create_directories(newlines);
    const std::string deepTool = newlines + "/tool";
    std::filesystem::copy_file(TAL_TOOL_PATH, deepTool);
    std::string deepToolShown;
    for (const char c : deepTool)
        deepToolShown += c == '\n' ? std::string("\\n") : std::string(1, c);
    // Descriptions nested deeper than the loader builds: by 20,000 and 100,000 elements, one a line.
    for (const int levels : {20000, 100000}) {
        std::string xml;
        for (int i = 0; i < levels; ++i)
            xml += "<o>\n";
        for (int i = 0; i < levels; ++i)
            xml += "</o>";
        tal::test::writeWholeFile(f(levels == 20000 ? "deep.xml" : "deeper.xml"), xml);
    }
    const int limit = tal::CXMLLoader::kMaxDepth;
    const std::string tooDeep = ": line " + std::to_string(limit + 1) + ": nested deeper than the " +
                                std::to_string(limit) + " levels the loader takes";
    const std::string host = "host process " + quoted(TAL_PLUGIN_MODULE) + " " + q("in.wav") + " " + q("out.wav") + " ";
    const std::string setShot = "shot " + q("out.png") + " --description " + q("window.xml") + " --set ";
    const std::string noSet =
        "': no such host parameter, instance parameter, nor attribute of the main window's root view";
    struct Row {
        std::string arguments, message;
        std::string program = quoted(TAL_TOOL_PATH);
    };
    const std::vector<Row> rows = {
        {"compile " + q("window.xml") + " " + q("folder"), "cannot write '" + f("folder") + "': Is a directory"},
        {"compile " + q("window.xml") + " " + quoted(missing), "cannot write '" + missing + "': No such file or directory"},
        {"compile " + q("window.xml") + " " + q("window.xml"), "cannot write '" + f("window.xml") + "': it is the input file"},
        {"compile " + q("window.xml") + " " + q("link.xml"), "cannot write '" + f("link.xml") + "': it is the input file"},
        {"compile " + q("folder") + " " + q("out.bin"), "cannot read '" + f("folder") + "': Is a directory"},
        {"pack table --output " + q("window.xml") + " --symbol s a=" + q("window.xml"),
         "pack table: cannot write '" + f("window.xml") + "': it is the file of resource 'a'"},
        {"pack table --output " + q("folder") + " --symbol s a=" + q("window.xml"),
         "pack table: cannot write '" + f("folder") + "': Is a directory"},
        {"pack font " + q("face.ttf") + " --face " + q("face.ttf") + " --size 12",
         "pack font: cannot write '" + f("face.ttf") + "': it is a face read with --face"},
        {"pack font " + quoted(missing) + " --face " + q("face.ttf") + " --size 12",
         "pack font: cannot write '" + missing + "': No such file or directory"},
        {"pack imageset " + q("tiny.manifest") + " " + q("tiny.manifest"),
         "pack imageset: cannot write '" + f("tiny.manifest") + "': it is the manifest"},
        {"pack imageset " + q("tiny.manifest") + " " + q("dot.svg"),
         "pack imageset: cannot write '" + f("dot.svg") + "': it is art the manifest names"},
        {"sheet " + q("tiny.is") + " " + q("tiny.is"), "sheet: cannot write '" + f("tiny.is") + "': it is the input file"},
        {"sheet " + q("tiny.is") + " " + q("folder"), "sheet: cannot write '" + f("folder") + "': Is a directory"},
        {"sheet --palette " + q("item.adat") + palette,
         "sheet: cannot write '" + f("item.adat") + "': it is the palette item read with --item"},
        {"sheet --palette " + quoted(missing) + palette, "sheet: cannot write '" + missing + "': No such file or directory"},
        {"sheet --description " + q("window.xml") + " " + q("window.xml"),
         "sheet: cannot write '" + f("window.xml") + "': it is the description read with --description"},
        {"bank " + q("source.txt") + " " + q("shared.xml") + " " + q("source.txt"),
         "cannot write '" + f("source.txt") + "': it is the preset source"},
        {"bank " + q("source.txt") + " " + q("shared.xml") + " " + q("shared.xml"),
         "cannot write '" + f("shared.xml") + "': it is the shared description"},
        {"palette-default " + q("folder"), "cannot write '" + f("folder") + "': Is a directory"},
        {"palette-default " + quoted(missing), "cannot write '" + missing + "': No such file or directory"},
        {"palette-schemes " + q("source.txt") + " " + q("source.txt") + palette,
         "cannot write '" + f("source.txt") + "': it is the source"},
        {"palette-schemes " + q("source.txt") + " " + q("description.xml") + palette,
         "cannot write '" + f("description.xml") + "': it is the description read with --description"},
        {"shot " + q("window.xml") + " --description " + q("window.xml"),
         "cannot write '" + f("window.xml") + "': it is the description"},
        {"shot " + q("out.png") + " --description " + q("window.xml") + " --events " + q("twice.events"),
         "cannot write the shot file '" + f("out.png") + "': it is also the output file"},
        {"shot " + q("out.png") + " --description " + q("window.xml") + " --events " + q("self.events"),
         "cannot write the shot file '" + f("self.events") + "': it is the event script"},
        {"shot " + q("out.png") + " --description " + q("window.xml") + " --log " + q("window.xml"),
         "cannot write the log file '" + f("window.xml") + "': it is the description"},
        {"shot " + quoted(missing) + " --description " + q("window.xml"),
         "cannot write '" + missing + "': No such file or directory"},
        {"host editor " + quoted(TAL_PLUGIN_MODULE) + " --png " + q("self.events") + " --events " + q("self.events"),
         "cannot write '" + f("self.events") + "': it is the event script"},
        // The tool never writes over itself, however it was started.
        {"palette-default " + copy, "cannot write '" + f("tool") + "': it is delmaro-tool itself", copy},
        {"palette-default " + q("tool-link"), "cannot write '" + f("tool-link") + "': it is delmaro-tool itself", copy},
        {"compile " + q("window.xml") + " " + copy, "cannot write '" + f("tool") + "': it is delmaro-tool itself",
         loader},
        {"palette-default " + q("tool-link"), "cannot write '" + f("tool-link") + "': it is delmaro-tool itself",
         loader},
        {"palette-default " + quoted(deepTool), "cannot write '" + deepToolShown + "': it is delmaro-tool itself",
         "env ASAN_OPTIONS=detect_leaks=0 /lib64/ld-linux-x86-64.so.2 " + quoted(deepTool)},
        // A nesting the loader would refuse is refused before anything is written, however deep.
        {"compile " + q("deep.xml") + " " + q("out.bin"), f("deep.xml") + tooDeep},
        {"compile " + q("deeper.xml") + " " + q("out.bin"), f("deeper.xml") + tooDeep},
        // A setting of the shot that nothing takes.
        {setShot + "NoSuchParam=1", "--set 'NoSuchParam" + noSet},
        {setShot + "freq1=1k", "--set 'freq1" + noSet},
        // An argument no option takes is named as what it is.
        {host + "--foo", "unknown option '--foo'"},
        {host + "extra.wav", "one file name too many: 'extra.wav'"},
        {host + "--bands --param", "option '--param' needs a value"},
        {"pack font " + q("out.fnt") + " --face " + q("face.ttf") + " --bogus", "pack font: unknown option '--bogus'"},
        {"sheet " + q("tiny.is") + " " + q("out.png") + " " + q("extra.png"),
         "sheet: one file name too many: '" + f("extra.png") + "'"},
        // Control characters of a path stay in the one line, escaped.
        {"compile " + q("window.xml") + " " + quoted(f("none/a\nb\x1b[31m")),
         "cannot write '" + f("none/a\\nb\\x1B[31m") + "': No such file or directory"},
    };
    const std::map<std::string, std::string> before = folderState(folder.path());
    // The runs go side by side (each is a process of its own); the folder is compared after all.
    std::vector<ToolRun> runs(rows.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < rows.size(); ++i)
        threads.emplace_back([&, i] { runs[i] = folder.run(rows[i].arguments, rows[i].program); });
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].program + " " + rows[i].arguments);
        EXPECT_EQ(runs[i].status, 1) << runs[i].output;
        EXPECT_EQ(runs[i].output, "delmaro-tool: " + rows[i].message + "\n");
    }
    EXPECT_EQ(folderState(folder.path()), before);
}

// A FIFO as an output gets the bytes a file would get and stays a FIFO; the null device takes the
// output and stays the device it is; nothing is left in the temporary folder.
TEST(ToolOutputs, APipeOrADeviceTakesACommandsOutputAndStaysWhatItIs) {
    const CToolFolder folder;
    const auto q = [&](const char* name) { return quoted(folder.file(name)); };
    ASSERT_EQ(folder.run("pack imageset " + q("tiny.manifest") + " " + q("tiny.is")).status, 0);
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0644), 0);
    const std::vector<std::string> commands = {
        "compile " + q("window.xml") + " ",
        "palette-default ",
        "sheet " + q("tiny.is") + " ",
        "pack table --symbol s a=" + q("window.xml") + " --output ",
    };
    const std::string device = tal::test::nullDeviceIn(folder.path());
    struct stat nullBefore {};
    ASSERT_EQ(::stat(device.c_str(), &nullBefore), 0);
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const ToolRun toFile = folder.run(command + q("file.out"));
        ASSERT_EQ(toFile.status, 0) << toFile.output;
        tal::test::CFifoReader reader(folder.file("fifo"));
        const ToolRun toFifo = folder.run(command + q("fifo"));
        EXPECT_EQ(toFifo.status, 0) << toFifo.output;
        EXPECT_EQ(reader.take(), tal::test::readWholeFile(folder.file("file.out")));
        struct stat st {};
        ASSERT_EQ(::stat(folder.file("fifo").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));

        const ToolRun toNull = folder.run(command + quoted(device));
        EXPECT_EQ(toNull.status, 0) << toNull.output;
        struct stat nullAfter {};
        ASSERT_EQ(::stat(device.c_str(), &nullAfter), 0);
        EXPECT_TRUE(S_ISCHR(nullAfter.st_mode));
        EXPECT_EQ(nullAfter.st_rdev, nullBefore.st_rdev);
        EXPECT_TRUE(std::filesystem::is_empty(folder.file("tmp")));
    }
}

// A write that fails half way (here at the file-size limit, as a full disk would) leaves the earlier
// file as it was and nothing beside it: a failed build step never leaves half an asset. The message
// gives the system's reason, and for a FIFO, whose output is staged in the temporary folder first,
// names the staging copy's folder as what failed rather than the FIFO.
TEST(ToolOutputs, AWriteThatFailsHalfWayKeepsTheEarlierFile) {
    const CToolFolder folder;
    tal::test::writeWholeFile(folder.file("big.bin"), std::string(20000, 'x'));
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0644), 0);
    struct Row {
        std::string arguments, output, prefix, reason;
    };
    const std::string tooLarge = "File too large";
    const Row rows[] = {
        {"compile " + quoted(folder.file("window.xml")) + " ", folder.file("out.bin"), "", tooLarge},
        {"pack table --symbol s a=" + quoted(folder.file("big.bin")) + " --output ", folder.file("out.cpp"), "pack table: ",
         tooLarge},
        {"compile " + quoted(folder.file("window.xml")) + " ", folder.file("fifo"), "",
         "the copy staged for it in '" + folder.file("tmp") + "' could not be written: " + tooLarge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments + row.output);
        if (!std::filesystem::is_fifo(row.output))
            tal::test::writeWholeFile(row.output, "an earlier output");
        const std::map<std::string, std::string> before = folderState(folder.path());
        // One block of 512 bytes: the shell's limit for its child, the tool.
        const ToolRun run = tal::test::runTool("sh", "-c " + quoted("ulimit -f 1; exec env TMPDIR=" + folder.file("tmp") +
                                                                   " " + TAL_TOOL_PATH + " " + row.arguments +
                                                                   row.output));
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, "delmaro-tool: " + row.prefix + "cannot write '" + row.output + "': " + row.reason + "\n");
        EXPECT_EQ(folderState(folder.path()), before);
    }
}

// A symbolic link to a file that does not exist yet, as a command's output, stays a link, and the
// file it names is made with what the command writes.
TEST(ToolOutputs, ALinkToNothingYetStaysAndItsFileIsMade) {
    const CToolFolder folder;
    const auto q = [&](const char* name) { return quoted(folder.file(name)); };
    ASSERT_EQ(folder.run("pack imageset " + q("tiny.manifest") + " " + q("tiny.is")).status, 0);
    std::filesystem::create_directory(folder.file("made"));
    const std::vector<std::string> commands = {
        "compile " + q("window.xml") + " ",
        "palette-default ",
        "sheet " + q("tiny.is") + " ",
        "pack table --symbol s a=" + q("window.xml") + " --output ",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const ToolRun toFile = folder.run(command + q("file.out"));
        ASSERT_EQ(toFile.status, 0) << toFile.output;
        std::filesystem::remove(folder.file("made/target"));
        std::filesystem::remove(folder.file("link"));
        std::filesystem::create_symlink("made/target", folder.file("link"));
        const ToolRun toLink = folder.run(command + q("link"));
        EXPECT_EQ(toLink.status, 0) << toLink.output;
        EXPECT_TRUE(std::filesystem::is_symlink(folder.file("link")));
        EXPECT_EQ(std::filesystem::read_symlink(folder.file("link")), "made/target");
        EXPECT_EQ(tal::test::readWholeFile(folder.file("made/target")), tal::test::readWholeFile(folder.file("file.out")));
    }
}

// SIGTERM ends a command waiting to give its output to a FIFO nobody reads: what it staged is
// removed and the signal ends the tool as it ends any program.
TEST(ToolOutputs, AnInterruptedCommandRemovesWhatItWasWriting) {
    const CToolFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0644), 0);
    const std::string tmpdir = "TMPDIR=" + folder.file("tmp"), input = folder.file("window.xml"),
                      fifo = folder.file("fifo");
    const char* argv[] = {"env", tmpdir.c_str(), TAL_TOOL_PATH, "compile", input.c_str(), fifo.c_str(), nullptr};
    pid_t pid = 0;
    const tal::test::CSpawnWithDefaultSignals signals;
    ASSERT_EQ(posix_spawnp(&pid, "env", nullptr, signals.get(), const_cast<char* const*>(argv), environ), 0);
    // The run stages its output and waits for a reader; it cannot end by itself.
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::filesystem::is_empty(folder.file("tmp")) && std::chrono::steady_clock::now() < deadline &&
           (ended = ::waitpid(pid, &status, WNOHANG)) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(ended, 0) << "the run ended by itself: " << status;
    EXPECT_FALSE(std::filesystem::is_empty(folder.file("tmp")));
    ::kill(pid, SIGTERM);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(std::filesystem::is_empty(folder.file("tmp")));
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A name is written as typed, whatever bytes it holds: UTF-8 letters, and bytes that are no UTF-8
// (a Latin-1 name) too, as the system takes every name; a message names such a byte as \xHH.
TEST(ToolOutputs, ANameIsWrittenAsTyped) {
    const CToolFolder folder;
    const std::string accented = folder.file("d\xc3\xa9" "faut-\xe2\x82\xac.adat");
    const std::string latin1 = folder.file("d\xe9" "faut.adat");
    for (const std::string& name : {accented, latin1}) {
        SCOPED_TRACE(name);
        const std::size_t held = folderState(folder.path()).size();
        const ToolRun written = folder.run("palette-default " + quoted(name));
        EXPECT_EQ(written.status, 0) << written.output;
        EXPECT_EQ(tal::test::readWholeFile(name), tal::test::readWholeFile(accented));
        EXPECT_EQ(folderState(folder.path()).size(), held + 1);   // that file and no other
    }
    const std::string missing = folder.file("\xe9t\xe9/out.adat");
    const ToolRun refused = folder.run("palette-default " + quoted(missing));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "delmaro-tool: cannot write '" + folder.file("\\xE9t\\xE9/out.adat") +
                                  "': No such file or directory\n");
}

// A file is read under the name typed, whatever bytes it holds.
TEST(ToolOutputs, ANameIsReadAsTyped) {
    const CToolFolder folder;
    for (const char* name : {"\xc3\xa9tat-\xe2\x82\xac.vststate", "caf\xe9.vststate"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(name);
        std::filesystem::copy_file(std::string(TAL_SHOT_FIXTURES) + "/states/outgain-single-group.vststate", path);
        const ToolRun inspected = folder.run("inspect " + quoted(path));
        EXPECT_EQ(inspected.status, 0) << inspected.output;
        EXPECT_NE(inspected.output.find("preset \"TLDM:Default\""), std::string::npos) << inspected.output;
    }
}

// A name as long as the folder takes (here 250 bytes, then the longest, 255) and a path as long as
// the system takes (4,095 bytes with its end, here 4,091) are written, new and over an earlier
// file, and nothing stays beside them: the temporary file's name is cut to fit.
TEST(ToolOutputs, TheLongestNameAndPathTheSystemTakesAreWritten) {
    const CToolFolder folder;
    const auto q = [&](const char* name) { return quoted(folder.file(name)); };
    ASSERT_EQ(folder.run("compile " + q("window.xml") + " " + q("short.bin")).status, 0);
    const std::string compiled = tal::test::readWholeFile(folder.file("short.bin"));
    std::string deep = folder.file("long");
    while (4091 - deep.size() - 1 > 250)
        deep += "/" + std::string(std::min<std::size_t>(200, 4091 - deep.size() - 1 - 250), 'd');
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    const std::string longPath = deep + "/" + std::string(4091 - deep.size() - 1, 'p');
    ASSERT_EQ(longPath.size(), 4091u);
    for (const std::string& path : {folder.file(std::string(250, 'n')), folder.file(std::string(255, 'm')), longPath}) {
        SCOPED_TRACE(path.size());
        const std::map<std::string, std::string> before = folderState(folder.path());
        for (int time = 0; time < 2; ++time) {
            const ToolRun run = folder.run("compile " + q("window.xml") + " " + quoted(path));
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(tal::test::readWholeFile(path), compiled);
        }
        std::map<std::string, std::string> after = folderState(folder.path());
        after.erase(std::filesystem::relative(path, folder.path()).string());
        EXPECT_EQ(after, before);
    }
}

// A listing that cannot be written all (standard output on a full device, or closed) fails the
// run: exit code 1 and one line with the system's reason.
TEST(ToolOutputs, AListingThatCannotBeWrittenFailsTheRun) {
    const CToolFolder folder;
    const ToolRun compiled =
        folder.run("compile " + quoted(folder.file("window.xml")) + " " + quoted(folder.file("window.bin")));
    ASSERT_EQ(compiled.status, 0) << compiled.output;
    // In double quotes: each listing runs in a script in single quotes. (The paths, a temporary
    // folder's and the build's, hold no quote.)
    const auto dq = [](const std::string& path) { return "\"" + path + "\""; };
    const std::string listings[] = {
        "version",
        "help",
        "selfcheck",
        "inspect " + dq(std::string(TAL_SHOT_FIXTURES) + "/states/outgain-single-group.vststate"),
        "dump " + dq(folder.file("window.bin")),
        "host info " + dq(TAL_PLUGIN_MODULE),
    };
    const struct {
        const char* redirection;
        const char* reason;
    } outputs[] = {{">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}};
    for (const std::string& listing : listings) {
        const ToolRun whole = folder.run(listing);
        ASSERT_EQ(whole.status, 0) << listing << ": " << whole.output;
        ASSERT_FALSE(whole.output.empty()) << listing;
        for (const auto& output : outputs) {
            SCOPED_TRACE(listing + " " + output.redirection);
            // Standard error to the test, standard output to the device or closed.
            const ToolRun run = tal::test::runTool(
                "sh", "-c " + quoted("exec " + dq(TAL_TOOL_PATH) + " " + listing + " 2>&1 " + output.redirection));
            EXPECT_EQ(run.status, 1) << run.output;
            const std::string what = listing == "help" ? "the usage" : "the listing";
            EXPECT_EQ(run.output,
                      "delmaro-tool: cannot write " + what + " to standard output: " + output.reason + "\n");
        }
    }
}

} // namespace tool_outputs_test
