/*
 * Tests CSystem's path, file-system, preferences-folder, dialog and process helpers against
 * temporary folders and the live environment. Path results are compared as bytes through chars8 or
 * str. The dialog fixture swaps the program runner for scriptedRunner, which records each argument
 * vector in the global gDialogs and answers with its scripted status, and TearDown restores the
 * real runner. Tests that change environment variables or CSystem's static paths put them back or
 * recompute them, because later tests in the same process read the same state.
 */
#include "Core/CSystem.h"

#include "Core/CError.h"
#include "support/CLogCapture.h"
#include "support/ScratchSettings.h"
#include "support/TempFolder.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

namespace tal {
namespace {

TEST(CSystem, FileExtensionIsTheLowerCasedTextAfterTheLastDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"Preset.CPF", "cpf"}, {"archive.tar.gz", "gz"}, {"README", ""}, {"name.", ""}, {"dir.d/file", "d/file"}};
    for (const auto& [name, ext] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(str(CSystem::getFileExt(CString(name))), ext);
    }
}

TEST(CSystem, ClassIdentifierTextGivesBytesInTextOrder) {
    std::uint8_t bytes[16];
    // Each pair of hex digits becomes one byte, in the order written.
    ASSERT_TRUE(CSystem::parseUUID(CString("0123abcd-4567-89ef-0a1b-2c3d4e5f6071"), bytes));
    const std::uint8_t expect[16] = {0x01, 0x23, 0xAB, 0xCD, 0x45, 0x67, 0x89, 0xEF,
                                     0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 16), std::vector<std::uint8_t>(expect, expect + 16));
    // Characters other than dashes are accepted at the dash positions, so only the digit positions
    // are checked.
    ASSERT_TRUE(CSystem::parseUUID(CString("0123ABCDx4567y89EFz0A1B_2C3D4E5F6071"), bytes));
    EXPECT_EQ(bytes[15], 0x71);

    // One digit short fails and leaves all 16 output bytes zero.
    EXPECT_FALSE(CSystem::parseUUID(CString("0123abcd-4567-89ef-0a1b-2c3d4e5f607"), bytes));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 16), std::vector<std::uint8_t>(16, 0));
    // A non-hex digit also fails.
    EXPECT_FALSE(CSystem::parseUUID(CString("g123abcd-4567-89ef-0a1b-2c3d4e5f6071"), bytes));
}

TEST(CSystem, WildcardsMatchWholeNames) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"a.cpf", "*.cpf", true}, {".cpf", "*.cpf", true},  {"a.cpfx", "*.cpf", false}, {"abc", "a?c", true},
        {"ac", "a?c", false},     {"", "*", true},          {"ab", "ab*", true},        {"", "", true},
        {"a", "", false},         {"abc", "A*", false},     {"xaby", "*a?y", true},     {"band-1.gain", "band-*.?ain", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
        // Each pattern runs once as a char string and once as a char32_t string, which must agree.
        // Matching is case-sensitive, and '*' may match nothing.
        EXPECT_EQ(matchWildcard(CString(c.text), c.pattern), c.match);
        std::u32string wide(c.pattern, c.pattern + std::strlen(c.pattern));
        EXPECT_EQ(matchWildcard(CString(c.text), wide.c_str()), c.match);
    }
}

TEST(CSystem, CreateFoldersMakesEveryMissingLevel) {
    test::TempFolder tmp;
    // Doubled slashes and a backslash are both taken as separators, so this creates x/y/z.
    const std::string deep = tmp.path() + "//x\\y/z";
    EXPECT_TRUE(CSystem::createFolders(CString(deep.c_str())));
    EXPECT_TRUE(std::filesystem::is_directory(tmp.path() + "/x/y/z"));
    EXPECT_TRUE(CSystem::folderExists(CString((tmp.path() + "/x/y").c_str())));
    // An empty path counts as an existing folder and an existing file, yet createFolders refuses
    // it.
    EXPECT_TRUE(CSystem::folderExists(CString()));
    EXPECT_TRUE(CSystem::fileExists(CString()));
    EXPECT_FALSE(CSystem::createFolders(CString()));

    // A level that is a file cannot hold folders.
    test::writeWholeFile(tmp.file("x/file"), "");
    // Creation fails at the level that is a file, and folders made before it remain.
    EXPECT_FALSE(CSystem::createFolders(CString(tmp.file("x/file/a").c_str())));
    EXPECT_TRUE(std::filesystem::is_directory(tmp.file("x/y")));
}

TEST(CSystem, PreferencesFolderFollowsXdgAndTheTestOverride) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
    // XDG_CONFIG_HOME wins when set, and the folder comes back with a trailing slash.
    EXPECT_EQ(str(CSystem::getUserPreferencesFolder()), "/tmp/xdg-test/");
    unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (home != nullptr) {
        const std::string h = home;
        // Without it the folder is $HOME/.config/, with a slash added only when HOME lacks one.
        EXPECT_EQ(str(CSystem::getUserPreferencesFolder()), h + (h.ends_with("/") ? "" : "/") + ".config/");
    }
    // The test override beats both, and an empty CString removes it again.
    CSystem::setUserPreferencesFolderForTest(CString("/tmp/prefs"));
    EXPECT_EQ(str(CSystem::getUserPreferencesFolder()), "/tmp/prefs/");
    CSystem::setUserPreferencesFolderForTest(CString());
    // Restores the variable only if it held text before; otherwise it stays unset, as unsetenv
    // left it.
    if (!saved.empty())
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

// A test program keeps the product's settings out of the configuration folder it was started with:
// the preferences folder (without the test override) is a scratch folder of the program's own,
// which a process it starts (a tool, a host loading the plug-in) is given too.
TEST(CSystem, ATestProgramsSettingsGoToAScratchFolderItsChildrenShare) {
    const std::string scratch = test::scratchSettingsFolder();
    ASSERT_FALSE(scratch.empty());
    EXPECT_TRUE(std::filesystem::is_directory(scratch));
    // The scratch folder must be neither the starting settings folder nor anything under it.
    EXPECT_NE(scratch + "/", test::startSettingsFolder());
    EXPECT_FALSE(scratch.starts_with(test::startSettingsFolder()));
    EXPECT_EQ(str(CSystem::getUserPreferencesFolder()), scratch + "/");
    // A child that reads $HOME/.config instead finds the scratch folder too.
    FILE* child = popen("printf '%s|%s' \"$XDG_CONFIG_HOME\" \"$HOME\"", "r");
    ASSERT_NE(child, nullptr);
    char seen[4096] = {};
    // The n bytes actually read form the compared text; the spare byte keeps the buffer
    // zero-terminated.
    const std::size_t n = std::fread(seen, 1, sizeof seen - 1, child);
    pclose(child);
    EXPECT_EQ(std::string(seen, n), scratch + "|" + scratch);
}

TEST(CSystem, BundlePathIsTheBinaryOutsideABundle) {
    // Both statics are cleared first, so the checks see only what initBundlePaths sets.
    CSystem::bundlePath = CString();
    CSystem::bundleFolder = CString();
    CSystem::initBundlePaths();
    char self[4096] = {};
    // readlink writes no terminator; the zero-filled buffer and the size minus one leave room for
    // one.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(str(CSystem::bundlePath), self);
    const std::string folder = std::filesystem::path(self).parent_path().string() + "/";
    EXPECT_EQ(str(CSystem::bundleFolder), folder);
}

TEST(CSystem, AbsolutePathsResolveDotsAndBackslashes) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"/a/b/../c/./d", "/a/c/d"}, {"/../x", "/x"}, {"\\a\\b\\..\\c", "/a/c"},
                          {"/a/./././b", "/a/b"}, {"/a/b/c/../../d", "/a/d"}, {"/a/..", "/a/.."}, {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(std::string(CSystem::makeAbsolutePath(CString(c.in)).chars8()), c.out) << c.in;
    const std::string cwd = std::filesystem::current_path().string();
    // A relative path is joined to the current directory before dots are resolved.
    EXPECT_EQ(std::string(CSystem::makeAbsolutePath(CString("x/./y")).chars8()), cwd + "/x/y");
}

// A name is bytes: whatever the system takes (UTF-8, Latin-1, both in one name, a byte that begins
// a sequence and ends it short, a surrogate's and an overlong form's bytes) goes through a string
// and back to the same bytes, and reaches the same file; UTF-8 text is decoded as text.
TEST(CSystem, EveryNameTheSystemTakesComesBackAsItsBytes) {
    test::TempFolder folder;
    const char* const names[] = {"plain.txt", "caf\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x98\x80", "caf\xe9.wav",
                                 "cut\xe2\x82", "\xed\xa0\x80-surrogate", "\xc0\xaf-overlong", "\xff\xfe\x80",
                                 "\xc3\xa9-\xe9-\xf0\x9f\x98\x80"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Each name is decoded to a CString and encoded back, which must give the original bytes;
        // a file written under those bytes must then be found through the CString.
        const std::string path = folder.file(name);
        const CString text = CSystem::fromSystemPath(path.c_str());
        const CByteBuffer back = CSystem::toSystemPath(text);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data())), path);
        test::writeWholeFile(path, name);
        EXPECT_TRUE(CSystem::fileExists(text));
    }
    const CString decoded = CSystem::fromSystemPath("caf\xc3\xa9");
    // A two-byte UTF-8 sequence becomes the single character 0xE9, which fits in 8 bits, so the
    // string stays 8-bit with length 4.
    EXPECT_FALSE(decoded.isWide());
    EXPECT_EQ(decoded.length(), 4);
    EXPECT_EQ(decoded.charAt(3), 0xE9u);
    // Beside a byte that is no UTF-8, the text around it is decoded all the same.
    const CString mixed = CSystem::fromSystemPath("\xc3\xa9\xe9\xf0\x9f\x98\x80");
    // Three characters: 0xE9 from valid UTF-8, one for the stray byte, and 0x1F600 from the
    // four-byte sequence.
    ASSERT_EQ(mixed.length(), 3);
    EXPECT_EQ(mixed.charAt(0), 0xE9u);
    EXPECT_EQ(mixed.charAt(2), 0x1F600u);
}

TEST(CSystem, NormalisedPathsHaveCleanSeparators) {
    struct Case {
        const char* in;
        bool trailing;
        const char* out;
    };
    // Backslashes become slashes, separator runs collapse, a space after a drive colon is dropped,
    // a leading slash is added when there is no drive, and trailing=true asks for one ending
    // slash.
    const Case cases[] = {{"c: \\a\\\\b", false, "c:/a/b"}, {"a/b", false, "/a/b"}, {"", false, "/"},
                          {"/a/ b", false, "/a/ b"}, {"c:", false, "c:/"}, {"a//b", true, "/a/b/"}, {"/a/", true, "/a/"}};
    for (const Case& c : cases) {
        CString path(c.in);
        CSystem::normalizePath(path, c.trailing);
        EXPECT_EQ(std::string(path.chars8()), c.out) << c.in;
    }
}

TEST(CSystem, CollectFilesFiltersByLowerCasedNameAndRecurses) {
    test::TempFolder tmp;
    ASSERT_TRUE(CSystem::createFolders(CString(tmp.file("sub/deeper").c_str())));
    // The names cover a case difference, another extension, a hidden file, two depths and a name
    // the exclude list rejects.
    for (const char* name : {"A.CPF", "b.cpf", "c.txt", ".hidden.cpf", "sub/d.cpf", "sub/deeper/e.cpf", "sub/skip.cpf"})
        test::writeWholeFile(tmp.file(name), "x");
    CStringList include, exclude;
    include.add(CString("*.cpf"));
    exclude.add(CString("skip*"));
    CSortedMap<CString, CSystemFileEntry> flat, deep;
    // collectFiles returns null on success; the flat listing holds the two top-level matches,
    // A.CPF included, while the hidden file and those in sub are left out.
    ASSERT_EQ(CSystem::collectFiles(CString(tmp.path().c_str()), false, false, flat, include, exclude), nullptr);
    std::vector<std::string> names;
    for (auto* n = flat.first(); n != nullptr; n = flat.next(n))
        names.push_back(std::string(n->value.name.chars8()));
    // The map iterates in key order, and 'A' sorts before 'b'.
    EXPECT_EQ(names, (std::vector<std::string>{"A.CPF", "b.cpf"}));
    ASSERT_EQ(CSystem::collectFiles(CString(tmp.path().c_str()), true, true, deep, include, exclude), nullptr);
    EXPECT_EQ(deep.count(), 6);   // A.CPF, b.cpf, sub, sub/d.cpf, sub/deeper, sub/deeper/e.cpf
    // Keys are full paths without a trailing slash, and each folder is an entry of its own.
    const auto* sub = deep.find(CString((tmp.path() + "/sub").c_str()));
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->value.isFolder);
    EXPECT_NE(deep.find(CString(tmp.file("sub/deeper/e.cpf").c_str())), nullptr);

    CSortedMap<CString, CSystemFileEntry> none;
    // A missing folder yields an error whose text names the path with a trailing slash and ends
    // with a newline.
    CError* err = CSystem::collectFiles(CString(tmp.file("missing").c_str()), false, false, none, include, exclude);
    ASSERT_NE(err, nullptr);
    const std::string text = CSystem::getErrorText(err).chars8();
    EXPECT_NE(text.find("Folder '" + tmp.file("missing") + "/' cannot be opened"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST(CSystem, FileTimesCompare) {
    test::TempFolder tmp;
    test::writeWholeFile(tmp.file("old"), "a");
    test::writeWholeFile(tmp.file("new"), "b");
    // The old file is dated an hour before the new one, so the result does not depend on how fast
    // the two writes ran.
    std::filesystem::last_write_time(tmp.file("old"), std::filesystem::last_write_time(tmp.file("new")) - std::chrono::hours(1));
    std::int64_t seconds = 0;
    EXPECT_TRUE(CSystem::getFileTime(CString(tmp.file("new").c_str()), seconds));
    EXPECT_GT(seconds, 1600000000);
    EXPECT_TRUE(CSystem::isOlder(CString(tmp.file("old").c_str()), CString(tmp.file("new").c_str())));
    EXPECT_FALSE(CSystem::isOlder(CString(tmp.file("new").c_str()), CString(tmp.file("old").c_str())));
    // A missing file counts as older than an existing one.
    EXPECT_TRUE(CSystem::isOlder(CString(tmp.file("gone").c_str()), CString(tmp.file("old").c_str())));
    ASSERT_TRUE(CSystem::createFolders(CString(tmp.file("empty").c_str())));
    EXPECT_TRUE(CSystem::removeFolder(CString(tmp.file("empty").c_str())));
    EXPECT_FALSE(CSystem::folderExists(CString(tmp.file("empty").c_str())));
}

// The dialog programs as a test describes them: which are installed, what the user answers, and
// every command line that ran.
struct ScriptedDialogTools {
    // Both programs start out installed, answering 0, the default button.
    bool zenity = true, kdialog = true;
    int answer = 0;
    std::vector<std::vector<std::string>> calls;
};
ScriptedDialogTools gDialogs;

// Records every argument vector, returns -1 as for a program that cannot run when that tool is
// marked missing, and otherwise the scripted answer.
int scriptedRunner(const std::vector<std::string>& argv) {
    gDialogs.calls.push_back(argv);
    if ((argv[0] == "zenity" && !gDialogs.zenity) || (argv[0] == "kdialog" && !gDialogs.kdialog)) return -1;
    return gDialogs.answer;
}

class CSystemDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // gDialogs is global and written by the runner, so each test starts from a fresh value.
        gDialogs = ScriptedDialogTools();
        CSystem::setProgramRunnerForTest(&scriptedRunner);
    }
    // Null restores the real runner for tests outside this fixture.
    void TearDown() override { CSystem::setProgramRunnerForTest(nullptr); }
};

std::vector<std::string> argvOf(std::initializer_list<const char*> args) { return {args.begin(), args.end()}; }

// zenity first; every text is one argument as written (no shell sees it), in UTF-8.
TEST_F(CSystemDialogs, ZenityShowsTheTextsAsSingleArguments) {
    // The title holds an 8-bit 0xE9, which must reach the program as its two-byte UTF-8 form.
    CString title("R\xE9glages");
    const char* hostile = "$(rm -rf ~) \"quoted\" <b>bold</b>; `x`";
    // The last argument picks the dialog kind: 0 error, 1 warning, 2 info.
    CSystem::showNotice(title, CString(hostile), 0);
    CSystem::showNotice(CString("t"), CString("m"), 1);
    CSystem::showNotice(CString("t"), CString("m"), 2);
    ASSERT_EQ(gDialogs.calls.size(), 3u);
    EXPECT_EQ(gDialogs.calls[0], argvOf({"zenity", "--error", "--no-markup", "--title", "R\xC3\xA9glages", "--text", hostile}));
    EXPECT_EQ(gDialogs.calls[1][1], "--warning");
    EXPECT_EQ(gDialogs.calls[2][1], "--info");
}

TEST_F(CSystemDialogs, KdialogServesWhenZenityIsMissing) {
    gDialogs.zenity = false;
    CSystem::showNotice(CString("t"), CString("m"), 1);
    // The first call tried zenity and got -1; the second went to kdialog, with kind 1 shown as
    // --sorry.
    ASSERT_EQ(gDialogs.calls.size(), 2u);
    EXPECT_EQ(gDialogs.calls[1], argvOf({"kdialog", "--title", "t", "--sorry", "m"}));
    gDialogs.calls.clear();
    EXPECT_TRUE(CSystem::askYesNo(CString("t"), CString("Replace?"), CString("Replace"), CString("Keep")));
    ASSERT_EQ(gDialogs.calls.size(), 2u);
    EXPECT_EQ(gDialogs.calls[1], argvOf({"kdialog", "--title", "t", "--yes-label", "Replace", "--no-label", "Keep",
                                         "--yesno", "Replace?"}));
}

// Exit status 0 is the default button; any other answer (the other button, the window closed)
// is not.
TEST_F(CSystemDialogs, OnlyTheDefaultButtonAnswersYes) {
    const std::pair<int, bool> answers[] = {{0, true}, {1, false}, {5, false}, {143, false}};
    for (const auto& [status, yes] : answers) {
        gDialogs.answer = status;
        EXPECT_EQ(CSystem::askYesNo(CString("t"), CString("m"), CString("Yes"), CString("No")), yes) << status;
    }
    // zenity receives the button labels as --ok-label and --cancel-label after the text.
    EXPECT_EQ(gDialogs.calls[0], argvOf({"zenity", "--question", "--no-markup", "--title", "t", "--text", "m",
                                         "--ok-label", "Yes", "--cancel-label", "No"}));
}

TEST_F(CSystemDialogs, WithoutADialogProgramTheLogSaysSo) {
    gDialogs.zenity = gDialogs.kdialog = false;
    CLogCapture log;
    CSystem::showNotice(CString("Disk"), CString("Preset not saved"), 0);
    // With neither program available, askYesNo answers no, and each message is logged with its
    // title in quotes.
    EXPECT_FALSE(CSystem::askYesNo(CString("Reset"), CString("Reset all bands?"), CString("Reset"), CString("Cancel")));
    std::string all;
    for (const std::string& line : log.lines()) all += line;
    EXPECT_NE(all.find("zenity or kdialog"), std::string::npos) << all;
    EXPECT_NE(all.find("\"Disk\": Preset not saved"), std::string::npos) << all;
    EXPECT_NE(all.find("\"Reset\": Reset all bands?"), std::string::npos) << all;
}

TEST(CSystem, PrintErrorWritesEveryLineAsUTF8) {
    CError* error = makeError(nullptr, CString("Core/X"), 12, CString("a.b"), CString("Caf\xE9 %1"), CString("1"));
    testing::internal::CaptureStdout();
    CSystem::printError(error);
    // %1 is replaced by the argument, and the file, line and last argument follow on a line of
    // their own.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nCaf\xC3\xA9 1\nCore/X( 12 ) // a.b\n");
}

// The real runner: the exit status of a program found on PATH, -1 for one that does not exist;
// arguments reach the program unchanged.
TEST(CSystem, RunProgramReportsTheExitStatus) {
    EXPECT_EQ(CSystem::runProgram({"true"}), 0);
    EXPECT_EQ(CSystem::runProgram({"false"}), 1);
    EXPECT_EQ(CSystem::runProgram({"sh", "-c", "exit 7"}), 7);
    // Arguments holding $( ) and spaces reach the program unchanged, so no shell expands them.
    EXPECT_EQ(CSystem::runProgram({"test", "$(x) y", "=", "$(x) y"}), 0);
    EXPECT_EQ(CSystem::runProgram({"delmaro-no-such-program-here"}), -1);
    // An empty argument list returns -1, like a program that does not exist.
    EXPECT_EQ(CSystem::runProgram({}), -1);
}

} // namespace
} // namespace tal
