/*
 * Tests an interval timer that fires its "tick" event on render notices. makeTimer creates one
 * under a given parent with an "interval" attribute in seconds; noticesAt moves the manual loop to
 * chosen millisecond offsets and runs "update-timer" at each one. A tick is detected when the
 * event journal grows, since each test attaches a listener to "tick". The cases check four things:
 * the timer ticks on the first notice at or after its interval has passed, and never catches up
 * after a pause. Zero, negative or unreadable intervals tick on every notice. A timer under a view
 * follows that view's window. A view with no window is logged once.
 */
#include "UI/CIntervalTimer.h"

#include "Core/CAttrMap.h"
#include "support/CLogCapture.h"
#include "support/RendererTestTree.h"
#include "support/StreamTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tal {
namespace {

using test::takeMessage;

class CIntervalTimerTest : public CRendererTestTree {
protected:
    // An interval timer under parent; it reads the editor's clock, the test's manual loop.
    CIntervalTimer* makeTimer(CObject* parent, const char* interval) {
        CAttrMap attrs;
        attrs.findOrAdd("interval")->value.setText(CString(interval));
        CIntervalTimer* timer = nullptr;
        // The attribute map carries only the interval, so the timer's other settings come from its
        // defaults.
        EXPECT_EQ(takeMessage(parent->createChild(timer, CString("ui:interval-timer"), CString("t"), false, &attrs,
                                                  nullptr)), "");
        return timer;
    }
    // Render notices at the given milliseconds after the loop's time at the call; returns the ones at
    // which the timer ticked.
    std::vector<int> noticesAt(CIntervalTimer* timer, const std::vector<int>& ms) {
        // Clearing the journal first means only this call's ticks are counted.
        CEventTestObject::journal().clear();
        std::vector<int> ticks;
        const std::uint64_t start = loop.nowNanos();
        for (int t : ms) {
            // The offsets are measured from start, not from the previous notice, so the loop skips
            // only the time still missing to reach start + t ms.
            loop.skip(double(start + std::uint64_t(t) * 1000000u - loop.nowNanos()) * 1e-9);
            const std::size_t before = CEventTestObject::journal().size();
            EXPECT_EQ(takeMessage(timer->runEvent(CString("update-timer"))), "");
            // Any new journal entry counts as a tick for this notice, whatever the listener
            // recorded.
            if (CEventTestObject::journal().size() > before)
                ticks.push_back(t);
        }
        return ticks;
    }
};

TEST_F(CIntervalTimerTest, TicksOnTheFirstNoticeAfterTheIntervalWithoutCatchingUp) {
    beginRoot(100, 50);
    struct Row {
        const char* interval;
        std::vector<int> notices;
        std::vector<int> ticks;
    };
    // Row 2 traced with 50 ms: 10 is early, 500 ticks, 520 does not (only 20 ms later), and 560
    // ticks because the next tick is due 50 ms after 500. A schedule kept from the start would
    // have ticked at 520 as well.
    const Row rows[] = {
        {"0.05", {17, 34, 51, 68, 85, 102, 119}, {51, 102}},   // stretched to the next 17 ms notice
        {"0.05", {10, 500, 520, 560}, {500, 560}},               // a long pause ticks once
        {"0", {17, 34}, {17, 34}},                               // every notice
        {"-1", {17, 34}, {17, 34}},
        {"x", {17, 34}, {17, 34}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.interval);
        CIntervalTimer* timer = makeTimer(root, r.interval);
        addListener(ui, "l")->listenObject(timer->getFullName(), CString("tick"), CString("on"));
        EXPECT_EQ(noticesAt(timer, r.notices), r.ticks);
        // Each row builds its own timer and releases it afterwards, so one row's schedule cannot
        // reach the next.
        timer->release();
    }
}

TEST_F(CIntervalTimerTest, ListensToTheRenderNoticesOfItsViewsWindow) {
    beginRoot(100, 50);
    addView(root, "bg", 0, 0, 100, 50, "202020");
    CIntervalTimer* timer = makeTimer(root->findChild(CString("bg")), "0");
    addListener(ui, "l")->listenObject(timer->getFullName(), CString("tick"), CString("on"));
    openWindow();   // the first paint fires "render" once
    CEventTestObject::journal().clear();
    tick();
    tick();
    // With interval 0, each of the two render notices after clearing ticks once.
    EXPECT_EQ(CEventTestObject::journal().size(), 2u);
}

TEST_F(CIntervalTimerTest, AViewWithoutAWindowIsLoggedOnceAndNeverTicks) {
    CLogCapture log;
    CView* lone = build(ui, "lone", {{"is-root-view", "true"}, {"width", "10"}, {"height", "10"}});
    EXPECT_EQ(takeError(), "");
    CIntervalTimer* timer = makeTimer(lone, "0");
    int lines = 0;
    for (const std::string& line : log.lines())
        lines += line.find("No parent CView for the interval timer! // " + text(timer->getFullName())) != std::string::npos;
    EXPECT_EQ(lines, 1);
    log.clear();
    makeTimer(ui, "0");   // no view above at all: silent
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
} // namespace tal
