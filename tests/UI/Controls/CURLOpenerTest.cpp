// The url opener: the launcher gets the address as its one argument, blanks as "%20", with no shell
// in between; launchers are collected without waiting; a launcher that cannot start is logged.
#include "UI/Controls/CURLOpener.h"

#include "Core/CCreatorRegistry.h"
#include "UI/Controls/ControlCreators.h"
#include "support/CLogCapture.h"
#include "support/ParamTestTree.h"
#include "support/StreamTestHelpers.h"
#include "support/TempFolder.h"
#include "support/ViewTestTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

namespace tal {
namespace {

class CURLOpenerTest : public CViewTestTree {
protected:
    void SetUp() override {
        CViewTestTree::SetUp();
        CCreatorRegistry::instance().registerTable(kControlCreatorTable);   // may be registered already
        // The stub launcher appends "<argument count>|<first argument>" and a line end to its log.
        stub = folder.file("launcher");
        test::writeWholeFile(stub, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + folder.file("calls") + "'\n");
        ASSERT_EQ(chmod(stub.c_str(), 0755), 0);
        CURLOpener::setLauncherForTest(stub.c_str());
    }
    void TearDown() override {
        CURLOpener::waitForLaunchersForTest();
        CURLOpener::setLauncherForTest(nullptr);
        CViewTestTree::TearDown();
    }

    // Opens url through a fresh opener and returns what the stub received.
    std::string open(const char* url) {
        std::filesystem::remove(folder.file("calls"));
        const std::string name = "opener" + std::to_string(++count);
        CObject* opener = make(name.c_str(), url);
        if (opener == nullptr) return "no opener";
        EXPECT_EQ(test::takeMessage(opener->runEvent(CString("open-url"))), "");
        CURLOpener::waitForLaunchersForTest();
        return test::readWholeFile(folder.file("calls"));
    }

    CObject* make(const char* name, const char* url) {
        CObject* opener = nullptr;
        EXPECT_EQ(test::takeMessage(CParamTestTree::build(opener, root, "ui:url-opener", name, {{"url", url}})), "");
        return opener;
    }

    test::TempFolder folder;
    std::string stub;
    int count = 0;
};

TEST_F(CURLOpenerTest, LauncherReceivesTheAddressAsItsOnlyArgument) {
    struct Case {
        const char* url;
        const char* received;
    };
    const Case cases[] = {
        {"a b&c", "1|a%20b&c\n"},
        {"https://example.com/check?v=1.2&lang=en", "1|https://example.com/check?v=1.2&lang=en\n"},
        {"two  blanks ", "1|two%20%20blanks%20\n"},
        {"", "1|\n"},
        // Shell syntax reaches the launcher as plain text.
        {"x;touch injected`id`$(id)", "1|x;touch%20injected`id`$(id)\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(open(c.url), c.received) << c.url;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "injected"));
}

TEST_F(CURLOpenerTest, FinishedLaunchersAreCollectedAtTheNextOpen) {
    CObject* opener = make("opener", "a");
    ASSERT_NE(opener, nullptr);
    ASSERT_EQ(test::takeMessage(opener->runEvent(CString("open-url"))), "");
    EXPECT_EQ(CURLOpener::pendingLauncherCount(), 1);
    siginfo_t info{};
    // WNOWAIT: wait until the first launcher has exited but leave it to the opener to collect.
    ASSERT_EQ(waitid(P_ALL, 0, &info, WEXITED | WNOWAIT), 0);
    ASSERT_EQ(test::takeMessage(opener->runEvent(CString("open-url"))), "");
    // The first was collected by the second open; only the second is pending.
    EXPECT_EQ(CURLOpener::pendingLauncherCount(), 1);
}

TEST_F(CURLOpenerTest, ALauncherThatCannotStartIsLogged) {
    CURLOpener::setLauncherForTest(folder.file("missing").c_str());
    CLogCapture log;
    CObject* opener = make("opener", "a");
    ASSERT_NE(opener, nullptr);
    EXPECT_EQ(test::takeMessage(opener->runEvent(CString("open-url"))), "");
    EXPECT_EQ(CURLOpener::pendingLauncherCount(), 0);
    std::string text;
    for (const std::string& line : log.lines()) text += line;
    EXPECT_NE(text.find("Unable to start"), std::string::npos) << text;
}

} // namespace
} // namespace tal
