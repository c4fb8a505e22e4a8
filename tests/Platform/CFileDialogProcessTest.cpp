/*
 * Tests two ways of reaching outside programs: a file dialog panel and a system opener. For the
 * panel, the tests check the zenity and kdialog argument lists built from a request. They run fake
 * programs placed on PATH, whose printed lines become the chosen paths, and check the fallback to
 * kdialog, the errors when no program is found, cancelling, and a script hook that answers in
 * place of any program. Each panel is driven the same way: start, then poll fd() and call
 * onReadable until it returns true. The last test checks that openWithSystem passes its address as
 * a single argument.
 */
#include "Platform/CFileDialogProcess.h"

#include "Platform/SystemOpen.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <poll.h>
#include <sys/stat.h>

using namespace tal;

namespace {

// Puts a folder of fake programs first in PATH (or alone), restoring PATH at the end.
class FakeProgramPath {
public:
    // With alone set, PATH holds only the folder, so no real zenity or kdialog can be found;
    // otherwise the folder goes first so its fakes shadow real programs. An unset PATH is saved,
    // and later restored, as an empty string.
    FakeProgramPath(const std::string& folder, bool alone) {
        const char* old = std::getenv("PATH");
        mOld = old ? old : "";
        setenv("PATH", alone ? folder.c_str() : (folder + ":" + mOld).c_str(), 1);
    }
    ~FakeProgramPath() { setenv("PATH", mOld.c_str(), 1); }

private:
    std::string mOld;
};

void writeFakeProgram(const std::string& path, const std::string& script) {
    test::writeWholeFile(path, "#!/bin/sh\n" + script);
    // Mode 0755 makes the script executable, which it must be for a PATH lookup to run it.
    chmod(path.c_str(), 0755);
}

// Waits for the panel's descriptor and reads until the panel ends; 60 s at most.
bool runPanelToEnd(CFileDialogProcess& panel, std::vector<std::string>& paths) {
    // 600 turns of a 100 ms poll make the 60 s limit. The poll result is ignored: onReadable is
    // asked every turn, so a timeout just means another turn.
    for (int turns = 0; turns < 600; ++turns) {
        pollfd p{panel.fd(), POLLIN, 0};
        poll(&p, 1, 100);
        if (panel.onReadable(paths))
            return true;
    }
    return false;
}

struct ScriptedDialog {
    std::vector<std::string> answer;
    bool chosen = true;
    CFileDialogProcess::Request seen;
    // Matches the script hook's signature, with user being the ScriptedDialog. It records the
    // request it was given and answers with the prepared paths; returning false stands for a
    // cancel.
    static bool run(const CFileDialogProcess::Request& request, std::vector<std::string>& paths, void* user) {
        auto* self = static_cast<ScriptedDialog*>(user);
        self->seen = request;
        paths = self->answer;
        return self->chosen;
    }
};

} // namespace

TEST(CFileDialogProcess, ProgramArgumentsFollowTheRequest) {
    CFileDialogProcess::Request save;
    save.mode = CFileDialogProcess::kModeSave;
    save.title = "Save bank";
    save.startFolder = "/home/u/banks";
    save.suggestedName = "My bank";
    save.filters = {{"cbf", "Compressed bank files"}};
    const std::vector<std::string> zenity = CFileDialogProcess::zenityArguments(save);
    // In save mode the start folder and suggested name are joined with a slash, giving
    // "/home/u/banks/My bank". The extension cbf becomes both *.cbf and *.CBF.
    EXPECT_EQ(zenity, (std::vector<std::string>{"zenity", "--file-selection", "--title", "Save bank", "--save",
                                                "--confirm-overwrite", "--filename", "/home/u/banks/My bank",
                                                "--file-filter=Compressed bank files | *.cbf *.CBF"}));
    const std::vector<std::string> kdialog = CFileDialogProcess::kdialogArguments(save);
    EXPECT_EQ(kdialog, (std::vector<std::string>{"kdialog", "--title", "Save bank", "--getsavefilename",
                                                 "/home/u/banks/My bank", "*.cbf *.CBF|Compressed bank files"}));

    CFileDialogProcess::Request open;
    open.allowMultiple = true;
    open.filters = {{"csv", "Curves"}, {"txt", "Text"}};
    const std::vector<std::string> zenityOpen = CFileDialogProcess::zenityArguments(open);
    // A request with no start folder gives "./". Asking for several files makes newline the
    // separator, so each path comes back on its own line.
    EXPECT_EQ(zenityOpen, (std::vector<std::string>{"zenity", "--file-selection", "--multiple", "--separator", "\n",
                                                    "--filename", "./", "--file-filter=Curves | *.csv *.CSV",
                                                    "--file-filter=Text | *.txt *.TXT"}));
    const std::vector<std::string> kdialogOpen = CFileDialogProcess::kdialogArguments(open);
    EXPECT_EQ(kdialogOpen.back(), "*.csv *.CSV|Curves\n*.txt *.TXT|Text");

    CFileDialogProcess::Request folder;
    folder.mode = CFileDialogProcess::kModeFolder;
    folder.startFolder = "/tmp/";
    EXPECT_EQ(CFileDialogProcess::zenityArguments(folder),
              (std::vector<std::string>{"zenity", "--file-selection", "--directory", "--filename", "/tmp/"}));
    EXPECT_EQ(CFileDialogProcess::kdialogArguments(folder),
              (std::vector<std::string>{"kdialog", "--getexistingdirectory", "/tmp/"}));
}

// The program gets its arguments as they are (no shell), and what it prints is the answer.
TEST(CFileDialogProcess, PanelProgramAnswersThroughItsOutput) {
    test::TempFolder bin;
    // A stand-in that prints its arguments, one a line, as if they were the chosen paths.
    writeFakeProgram(bin.file("zenity"), "for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
    FakeProgramPath path(bin.path(), false);
    CFileDialogProcess::Request request;
    request.mode = CFileDialogProcess::kModeSave;
    request.startFolder = "/a b";
    request.suggestedName = "x$(touch pwned);'\"*";
    std::string error;
    CFileDialogProcess panel;
    ASSERT_TRUE(panel.start(request, error)) << error;
    std::vector<std::string> paths;
    ASSERT_TRUE(runPanelToEnd(panel, paths));
    std::vector<std::string> expected = CFileDialogProcess::zenityArguments(request);
    // The fake prints "$@", which leaves out the program name, so the first expected argument is
    // dropped.
    expected.erase(expected.begin());
    EXPECT_EQ(paths, expected);
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(panel.isRunning());
}

TEST(CFileDialogProcess, CancelledOrMissingProgramsGiveNoPaths) {
    test::TempFolder bin;
    // zenity is missing: kdialog answers, and its cancel (status 1) gives no paths.
    writeFakeProgram(bin.file("kdialog"), "echo /would/be/ignored\nexit 1\n");
    {
        FakeProgramPath path(bin.path(), true);
        CFileDialogProcess panel;
        std::string error;
        ASSERT_TRUE(panel.start(CFileDialogProcess::Request{}, error)) << error;
        // Filled beforehand to show that a cancel empties the vector rather than leaving old
        // contents.
        std::vector<std::string> paths{"old"};
        ASSERT_TRUE(runPanelToEnd(panel, paths));
        EXPECT_TRUE(paths.empty());
    }
    test::TempFolder empty;
    FakeProgramPath path(empty.path(), true);
    CFileDialogProcess panel;
    std::string error;
    // With an empty folder alone on PATH, neither program exists, and the error names zenity.
    EXPECT_FALSE(panel.start(CFileDialogProcess::Request{}, error));
    EXPECT_NE(error.find("zenity"), std::string::npos) << error;
    EXPECT_FALSE(panel.isRunning());
    CFileDialogProcess::Request bad;
    // 7 is not one of the modes, and start rejects it with its own message.
    bad.mode = 7;
    EXPECT_FALSE(panel.start(bad, error));
    EXPECT_EQ(error, "Invalid file dialog mode.");
}

// A panel closed while shown ends its program; nothing is left running.
TEST(CFileDialogProcess, CancelEndsAShownPanel) {
    test::TempFolder bin;
    // exec makes the panel's process the sleep itself, so it stays alive until cancelled.
    writeFakeProgram(bin.file("zenity"), "exec sleep 600\n");
    FakeProgramPath path(bin.path(), false);
    CFileDialogProcess panel;
    std::string error;
    ASSERT_TRUE(panel.start(CFileDialogProcess::Request{}, error)) << error;
    std::vector<std::string> paths;
    EXPECT_FALSE(panel.onReadable(paths));        // still shown
    EXPECT_TRUE(panel.isRunning());
    panel.cancel();
    EXPECT_FALSE(panel.isRunning());
}

TEST(CFileDialogProcess, ScriptAnswersInPlaceOfThePrograms) {
    ScriptedDialog script;
    // The hook is global, so it is cleared at the end to keep later tests running real programs.
    CFileDialogProcess::setScript(&ScriptedDialog::run, &script);
    struct Row { std::vector<std::string> answer; bool chosen; std::vector<std::string> expected; };
    // A path of 100001 characters checks that a long answer comes back whole.
    const std::string longPath = "/" + std::string(100000, 'p');
    for (const Row& r : {Row{{"/home/u/bank.cbf"}, true, {"/home/u/bank.cbf"}},
                         Row{{"/a/1.csv", "/a/2.csv", "/a/3.csv"}, true, {"/a/1.csv", "/a/2.csv", "/a/3.csv"}},
                         Row{{"/x"}, false, {}},
                         Row{{longPath}, true, {longPath}}}) {
        SCOPED_TRACE(r.answer.size());
        script.answer = r.answer;
        script.chosen = r.chosen;
        CFileDialogProcess::Request request;
        request.suggestedName = "name";
        CFileDialogProcess panel;
        std::string error;
        ASSERT_TRUE(panel.start(request, error)) << error;
        EXPECT_EQ(script.seen.suggestedName, "name");
        std::vector<std::string> paths;
        // Even a scripted answer is read through fd and onReadable, like a program's output.
        ASSERT_TRUE(runPanelToEnd(panel, paths));
        EXPECT_EQ(paths, r.expected);
    }
    CFileDialogProcess::setScript(nullptr, nullptr);
}

// The address reaches the program as one argument, whatever characters it holds.
TEST(SystemOpen, AddressIsPassedAsOneArgument) {
    test::TempFolder folder;
    // The name holds shell metacharacters; touch creating a file of exactly this name shows it got
    // the whole name as one argument.
    const std::string target = folder.file("a file; rm -rf $HOME 'x' \"y\"");
    setSystemOpenProgramForTest("touch");
    ASSERT_TRUE(openWithSystem(target));
    bool made = false;
    // The file may appear only after openWithSystem returns, so the test waits up to 600 sleeps of
    // 100 ms.
    for (int i = 0; i < 600 && !made; ++i) {
        made = std::filesystem::exists(target);
        if (!made)
            poll(nullptr, 0, 100);
    }
    EXPECT_TRUE(made);
    EXPECT_FALSE(openWithSystem(""));
    setSystemOpenProgramForTest("no-such-program-here");
    EXPECT_FALSE(openWithSystem("https://example.org/"));
    setSystemOpenProgramForTest("");
}
