// The update-check date: nothing before the first check; a check opens the page through the child
// opener after the current event, stores today's date in English ("Mar 5, 2026") and shows it in
// the title template; a later view reads the stored date.
#include "UI/Controls/CLastCheckDate.h"

#include "Core/AppDataText.h"
#include "Core/CAppData.h"
#include "Core/CCreatorRegistry.h"
#include "UI/BindingCreators.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/Controls/CURLOpener.h"
#include "UI/Controls/ControlCreators.h"
#include "support/ParamTestTree.h"
#include "support/StreamTestHelpers.h"
#include "support/StubTextFont.h"
#include "support/TempFolder.h"
#include "support/ViewTestTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <string>

namespace tal {
namespace {

// The time `fixedClock` hands to `CLastCheckDate`. Each test that runs a check assigns it first,
// so the stored and shown date is one the test chose rather than the real day.
std::time_t gCheckDateNow = 0;
// Installed in `SetUp` through `setClockForTest`, so the view reads `gCheckDateNow` instead of the
// system clock until `TearDown` removes the hook.
std::time_t fixedClock() { return gCheckDateNow; }

// Noon of a local calendar day.
std::time_t localNoon(int year, int month, int day) {
    // Zeroed so that minutes, seconds and every field `mktime` reads but the code does not set
    // start from 0.
    std::tm t{};
    // `std::tm` counts years from 1900 and months from 0, so a March date goes in as `tm_mon` 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // Noon keeps the result well inside the calendar day, so a one-hour daylight-saving shift
    // cannot carry it into a neighbouring day.
    t.tm_hour = 12;
    // A value of -1 lets `mktime` decide whether daylight saving applies on that day, instead of
    // being told.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Each test gets a window, a temporary folder, a launcher script that logs every URL it is asked
// to open, and the fixed clock.
class CLastCheckDateTest : public CViewTestTree {
protected:
    void SetUp() override {
        CViewTestTree::SetUp();
        CCreatorRegistry::instance().registerTable(kBindingCreatorTable);   // may be registered already
        CCreatorRegistry::instance().registerTable(kControlCreatorTable);   // may be registered already
        fillStubFont(font);
        stub = folder.file("launcher");
        // The script appends its first argument and a newline to the `calls` file, so `calls()`
        // lists each opened URL on its own line.
        test::writeWholeFile(stub, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + folder.file("calls") + "'\n");
        // Without execute permission the opener could not run the script, and no call would ever
        // be logged.
        ASSERT_EQ(chmod(stub.c_str(), 0755), 0);
        CURLOpener::setLauncherForTest(stub.c_str());
        CLastCheckDate::setClockForTest(&fixedClock);
        window = beginWindow("window", {{"width", "300"}, {"height", "100"}});
    }
    void TearDown() override {
        // Waits for launched scripts to finish before the launcher hook is cleared, so no launch
        // is left running past the test.
        CURLOpener::waitForLaunchersForTest();
        CURLOpener::setLauncherForTest(nullptr);
        CLastCheckDate::setClockForTest(nullptr);
        CViewTestTree::TearDown();
    }

    // Builds a `ui:last-check-date` view with the given title template and, unless told otherwise,
    // a `url-opener` child whose URL contains a space. It returns `nullptr` (after recording a
    // failure) when the tag does not yield a `CLastCheckDate`.
    CLastCheckDate* dateView(const char* name, const char* title, bool withOpener = true) {
        auto* view = dynamic_cast<CLastCheckDate*>(begin(window, name, {{"title", title}}, "ui:last-check-date"));
        EXPECT_NE(view, nullptr);
        if (view == nullptr) return nullptr;
        view->textWrapper()->setFont(3, &font);
        CObject* opener = nullptr;
        if (withOpener) {
            EXPECT_EQ(test::takeMessage(CParamTestTree::build(opener, view, "ui:url-opener", "url-opener",
                                                              {{"url", "https://example.com/check now"}})),
                      "");
        }
        // The opener child is built before `finish`, so the view is finished with its opener
        // already in place.
        finish(view);
        EXPECT_EQ(takeError(), "");
        return view;
    }
    std::string check(CLastCheckDate* view) {
        EXPECT_EQ(test::takeMessage(view->runEvent(CString("check"))), "");
        return title(view);
    }
    static std::string title(CLastCheckDate* view) { return view->getTextAttr("title").narrowed().chars8(); }
    // Launches happen outside the test, so it waits for them before reading; otherwise the file
    // could be read before the script writes to it.
    std::string calls() {
        CURLOpener::waitForLaunchersForTest();
        return test::readWholeFile(folder.file("calls"));
    }

    CFont font;
    test::TempFolder folder;
    std::string stub;
    CView* window = nullptr;
};

TEST_F(CLastCheckDateTest, FormatsEnglishMonthsAndDaysWithoutPadding) {
    struct Case {
        int year, month, day;
        const char* shown;
    };
    const Case cases[] = {
        {2026, 3, 5, "Mar 5, 2026"},   {2025, 10, 22, "Oct 22, 2025"}, {2026, 12, 1, "Dec 1, 2026"},
        {2027, 1, 31, "Jan 31, 2027"}, {2024, 2, 29, "Feb 29, 2024"},  {2031, 9, 9, "Sep 9, 2031"},
    };
    for (const Case& c : cases) {
        const std::time_t t = localNoon(c.year, c.month, c.day);
        std::tm day{};
        ASSERT_NE(localtime_r(&t, &day), nullptr);
        // `formatDate` takes a broken-down local time, hence the `localtime_r` step. The cases
        // check three-letter English months and days with no leading zero.
        EXPECT_EQ(std::string(CLastCheckDate::formatDate(day).chars8()), c.shown);
    }
}

TEST_F(CLastCheckDateTest, ACheckOpensThePageAfterTheEventAndShowsTheDate) {
    CLastCheckDate* view = dateView("date", "(last checked on %date%)");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(title(view), "");   // nothing before the first check, whatever the template says
    gCheckDateNow = localNoon(2026, 3, 5);
    EXPECT_EQ(check(view), "(last checked on Mar 5, 2026)");
    EXPECT_EQ(calls(), "");   // the page opens once the bridge runs the posted event
    bridge->pump();
    // The space in the opener's URL reaches the launcher encoded as `%20`.
    EXPECT_EQ(calls(), "https://example.com/check%20now\n");
    EXPECT_EQ(std::string(readAppDataString(&CAppData::localScope(), CString("last-check-date"), CString()).chars8()),
              "Mar 5, 2026");
    // A later check overwrites the date.
    gCheckDateNow = localNoon(2026, 12, 1);
    EXPECT_EQ(check(view), "(last checked on Dec 1, 2026)");
}

TEST_F(CLastCheckDateTest, TheStoredDateFillsEveryMarkerOfANewView) {
    // The date is stored before any view exists, so each new view must pick it up while being
    // built, without a check.
    writeAppDataString(&CAppData::localScope(), CString("last-check-date"), CString("Oct 22, 2025"), nullptr);
    struct Case {
        const char* name;
        const char* templateText;
        const char* shown;
    };
    const Case cases[] = {
        {"one", "(last checked on %date%)", "(last checked on Oct 22, 2025)"},
        {"two", "%date% and %date%", "Oct 22, 2025 and Oct 22, 2025"},
        {"none", "checked before", "checked before"},
    };
    // Every `%date%` marker is replaced, and a template with no marker is shown unchanged.
    for (const Case& c : cases) {
        CLastCheckDate* view = dateView(c.name, c.templateText);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(title(view), c.shown) << c.name;
    }
}

TEST_F(CLastCheckDateTest, WithoutAnOpenerNothingIsRecorded) {
    CLastCheckDate* view = dateView("date", "(last checked on %date%)", false);
    ASSERT_NE(view, nullptr);
    gCheckDateNow = localNoon(2026, 3, 5);
    EXPECT_EQ(check(view), "");
    // The `"absent"` default comes back, which shows that nothing was written under
    // `last-check-date`.
    EXPECT_EQ(std::string(readAppDataString(&CAppData::localScope(), CString("last-check-date"), CString("absent")).chars8()),
              "absent");
}

} // namespace
} // namespace tal
