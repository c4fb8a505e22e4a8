#include "Core/CFileWriter.h"

#include "Core/CError.h"
#include "Core/CSystem.h"
#include "support/StreamTestHelpers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <algorithm>
#include <filesystem>
#include <sys/resource.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tal {
namespace {

using test::takeMessage;

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().string());
    return names;
}

TEST(CFileWriter, StandardErrorByName) {
    const int saved = dup(2);
    {
        CFileWriter w;
        ASSERT_EQ(w.open(CString("*e")), nullptr);
        EXPECT_EQ(w.descriptor(), 2);
        EXPECT_TRUE(w.path().equals("stderr"));
    }
    dup2(saved, 2);
    close(saved);
}

TEST(CFileWriter, RewriteReplacesTheFileOnlyWhenClosed) {
    test::TempFolder tmp;
    const std::string name = tmp.file("preset.cpf");
    test::writeWholeFile(name, "old content");
    CFileWriter w;
    ASSERT_EQ(w.open(CString(name.c_str())), nullptr);
    ASSERT_EQ(w.write("new", 3), nullptr);
    EXPECT_EQ(test::readWholeFile(name), "old content");   // still the old file while writing
    ASSERT_EQ(w.close(), nullptr);
    EXPECT_EQ(test::readWholeFile(name), "new");
    EXPECT_EQ(folderEntries(tmp.path()), std::vector<std::string>{name});   // no temporary file left

    // Destruction commits too.
    {
        CFileWriter w2;
        ASSERT_EQ(w2.open(CString(name.c_str())), nullptr);
        ASSERT_EQ(w2.write("newer", 5), nullptr);
    }
    EXPECT_EQ(test::readWholeFile(name), "newer");
}

// The unique temporary file is private while written; the file that replaces the old one is
// readable by others as a newly created file is (0644 less the umask).
TEST(CFileWriter, RewrittenFileHasTheUsualPermissions) {
    test::TempFolder tmp;
    const std::string name = tmp.file("shared.txt");
    const mode_t mask = umask(027);
    {
        CFileWriter w;
        ASSERT_EQ(w.open(CString(name.c_str())), nullptr);
        ASSERT_EQ(w.write("x", 1), nullptr);
        ASSERT_EQ(w.close(), nullptr);
    }
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode_t(0644 & ~027) | 0u);
}

TEST(CFileWriter, DiscardedOrFailedRewriteKeepsTheOldFile) {
    test::TempFolder tmp;
    const std::string name = tmp.file("bank.cbf");
    test::writeWholeFile(name, "precious");
    {
        CFileWriter w;
        ASSERT_EQ(w.open(CString(name.c_str())), nullptr);
        ASSERT_EQ(w.write("partial", 7), nullptr);
        w.discard();
    }
    EXPECT_EQ(test::readWholeFile(name), "precious");
    EXPECT_EQ(folderEntries(tmp.path()), std::vector<std::string>{name});   // no temporary file left

    // A write the system refuses (file size limit) cancels the rewrite, with the system's reason
    // (the first part fits: the write goes on with the rest to learn why it stopped).
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    {
        CFileWriter w;
        if (w.open(CString(name.c_str())) == nullptr)
            message = takeMessage(w.write("0123456789", 10));
    }
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(message.rfind("Unable to write to file '" + name + "'", 0), 0u) << message;
    EXPECT_NE(message.find("(error " + std::to_string(EFBIG) + ")"), std::string::npos) << message;
    EXPECT_EQ(test::readWholeFile(name), "precious");
    EXPECT_EQ(folderEntries(tmp.path()), std::vector<std::string>{name});   // no temporary file left
}

// A deferred rewrite is written and committed to storage by close, but the path keeps the old file
// until commit; discarding, or destroying the writer, before commit leaves the old file and no
// temporary. Its temporary file is named while it waits.
TEST(CFileWriter, DeferredRewriteReplacesThePathOnlyAtCommit) {
    test::TempFolder tmp;
    const std::string name = tmp.file("out.wav");
    for (const char* ending : {"commit", "discard", "destruction"}) {
        SCOPED_TRACE(ending);
        test::writeWholeFile(name, "old");
        {
            CFileWriter w;
            ASSERT_EQ(w.open(CString(name.c_str())), nullptr);
            w.deferCommit();
            ASSERT_EQ(w.write("new", 3), nullptr);
            ASSERT_EQ(w.close(), nullptr);
            const std::string temporary = w.temporaryName();
            EXPECT_EQ(temporary.rfind(name + ".tmp-", 0), 0u) << temporary;
            EXPECT_EQ(test::readWholeFile(temporary), "new");
            EXPECT_EQ(test::readWholeFile(name), "old");
            if (std::string(ending) == "commit") {
                ASSERT_EQ(w.commit(), nullptr);
                EXPECT_EQ(std::string(w.temporaryName()), "");
            } else if (std::string(ending) == "discard") {
                w.discard();
            }
        }
        EXPECT_EQ(test::readWholeFile(name), std::string(ending) == "commit" ? "new" : "old");
        EXPECT_EQ(folderEntries(tmp.path()), std::vector<std::string>{name});
    }
}

// A name as long as its folder takes and a path as long as the system takes are rewritten: the
// temporary file beside the path is named by the path's own name cut short to fit both limits
// (never within a UTF-8 character), and nothing is left beside the path.
TEST(CFileWriter, TheLongestNameAndPathAreRewritten) {
    test::TempFolder tmp;
    std::string deep = tmp.file("deep");
    while (PATH_MAX - 1 - deep.size() - 1 > 200)
        deep += "/" + std::string(std::min<std::size_t>(200, PATH_MAX - 1 - deep.size() - 1 - 200), 'd');
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    ASSERT_TRUE(std::filesystem::create_directory(tmp.file("names")));
    // "x" and two-byte letters: the cut falls within a letter, and moves before it.
    std::string accented = "x";
    while (accented.size() + 2 <= NAME_MAX)
        accented += "\xc3\xa9";
    const std::string paths[] = {tmp.file("names/" + std::string(NAME_MAX, 'n')), tmp.file("names/" + accented),
                                 deep + "/" + std::string(PATH_MAX - 1 - deep.size() - 1, 'p')};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path.size());
        const std::string folder = path.substr(0, path.rfind('/')), name = path.substr(folder.size() + 1);
        test::writeWholeFile(path, "old");
        CFileWriter w;
        ASSERT_EQ(w.open(CSystem::fromSystemPath(path.c_str())), nullptr);
        w.deferCommit();
        ASSERT_EQ(w.write("new", 3), nullptr);
        ASSERT_EQ(w.close(), nullptr);
        const std::string temporary = w.temporaryName(), suffix = ".tmp-";
        ASSERT_EQ(temporary.rfind(folder + "/", 0), 0u) << temporary;
        const std::string temporaryName = temporary.substr(folder.size() + 1);
        EXPECT_LE(temporaryName.size(), std::size_t(NAME_MAX));
        EXPECT_LT(temporary.size(), std::size_t(PATH_MAX));
        const std::size_t kept = temporaryName.rfind(suffix);
        ASSERT_NE(kept, std::string::npos) << temporaryName;
        EXPECT_EQ(temporaryName.size(), kept + suffix.size() + 6);
        EXPECT_EQ(name.compare(0, kept, temporaryName, 0, kept), 0) << temporaryName;
        EXPECT_NE(static_cast<unsigned char>(name[kept]) & 0xC0, 0x80) << "cut within a character";
        EXPECT_EQ(test::readWholeFile(temporary), "new");
        ASSERT_EQ(w.commit(), nullptr);
        EXPECT_EQ(test::readWholeFile(path), "new");
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{path});
        std::filesystem::remove(path);
    }
}

// A link is followed: the file it points to is replaced and the link stays a link. A replaced file
// keeps its permissions.
TEST(CFileWriter, RewriteThroughALinkKeepsTheLinkAndThePermissions) {
    test::TempFolder tmp;
    std::filesystem::create_directory(tmp.file("real"));
    const std::string target = tmp.file("real/palette"), link = tmp.file("palette");
    test::writeWholeFile(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    std::filesystem::create_symlink(target, link);
    {
        CFileWriter w;
        ASSERT_EQ(w.open(CString(link.c_str())), nullptr);
        ASSERT_EQ(w.write("new", 3), nullptr);
        ASSERT_EQ(w.close(), nullptr);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::readWholeFile(target), "new");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode_t(0600));
    EXPECT_EQ(folderEntries(tmp.file("real")), std::vector<std::string>{target});
}

// A link to a file that does not exist yet (relative to the link's folder, through a second link)
// stays a link, and the file it names is made; nothing else appears.
TEST(CFileWriter, RewriteThroughALinkToNothingYetMakesTheFile) {
    test::TempFolder tmp;
    std::filesystem::create_directory(tmp.file("real"));
    std::filesystem::create_symlink("real/hop", tmp.file("palette"));
    std::filesystem::create_symlink("palette", tmp.file("real/hop"));   // relative to real/
    {
        CFileWriter w;
        ASSERT_EQ(w.open(CString(tmp.file("palette").c_str())), nullptr);
        ASSERT_EQ(w.write("new", 3), nullptr);
        ASSERT_EQ(w.close(), nullptr);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(tmp.file("palette")));
    EXPECT_TRUE(std::filesystem::is_symlink(tmp.file("real/hop")));
    EXPECT_EQ(test::readWholeFile(tmp.file("real/palette")), "new");
    std::vector<std::string> entries = folderEntries(tmp.file("real"));
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{tmp.file("real/hop"), tmp.file("real/palette")}));
}

// A whole file in one call: what the content writer puts is the file, or, when it fails after
// writing part, nothing changes and its error comes back.
TEST(CFileWriter, RewriteIsAllOrNothing) {
    test::TempFolder tmp;
    const std::string name = tmp.file("curve.csv");
    test::writeWholeFile(name, "old");
    CError* refused = CFileWriter::rewrite(CString(name.c_str()), [](CFileWriter& file) -> CError* {
        if (CError* err = file.write("half", 4)) return err;
        return newError("Refused.");
    });
    EXPECT_EQ(takeMessage(refused), "Refused.");
    EXPECT_EQ(test::readWholeFile(name), "old");
    EXPECT_EQ(folderEntries(tmp.path()), std::vector<std::string>{name});
    ASSERT_EQ(CFileWriter::rewrite(CString(name.c_str()), [](CFileWriter& file) { return file.write("whole", 5); }),
              nullptr);
    EXPECT_EQ(test::readWholeFile(name), "whole");
    EXPECT_EQ(takeMessage(CFileWriter::rewrite(CString(tmp.file("none/x").c_str()), [](CFileWriter&) -> CError* {
                  ADD_FAILURE() << "no content is asked for a file that cannot be opened";
                  return nullptr;
              })),
              "Unable to open file '" + tmp.file("none/x") + "' for rewriting (error 2).");
}

TEST(CFileWriter, AppendCreatesAndExtends) {
    test::TempFolder tmp;
    const std::string name = tmp.file("log.txt");
    for (const char* piece : {"ab", "cd"}) {
        CFileWriter w;
        ASSERT_EQ(w.open(CString(name.c_str()), true), nullptr);
        ASSERT_EQ(w.write(piece, 2), nullptr);
        ASSERT_EQ(w.write(piece, 0), nullptr);
    }
    EXPECT_EQ(test::readWholeFile(name), "abcd");
    CFileWriter w;
    EXPECT_EQ(takeMessage(w.open(CString((tmp.path() + "/missing/x").c_str()))),
              "Unable to open file '" + tmp.path() + "/missing/x' for rewriting (error 2).");
}

} // namespace
} // namespace tal
