/*
 * Tests for update timers. Each timer turns its "fps" or "interval" attribute into a period in
 * whole milliseconds. Timers with the same period join one shared group, and that group owns a
 * single system timer in the test loop. The fixture builds timers with makeTimer and attaches
 * recording listeners with listenTo. takeJournal empties the shared event journal, so each check
 * sees only the ticks of the step under test. Tests move time forward with runFor or call a
 * group's onSystemTimerTick directly. They check group counts and loop timer counts as timers
 * join, move, get suspended and are released.
 */
#include "UI/CUpdateTimer.h"

#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/CWindowSharedData.h"
#include "support/StreamTestHelpers.h"
#include "support/WindowTestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tal {
namespace {

using test::takeMessage;

// The base tree supplies the "ui" window, the shared window data that keeps the groups, the event
// loop that counts installed system timers, and runFor.
class CUpdateTimerTest : public CWindowTestTree {
protected:
    // An update timer under "ui" with the given attributes, through its whole life cycle.
    CUpdateTimer* makeTimer(const char* name, std::vector<std::pair<const char*, const char*>> attrs) {
        // The attributes reach createChild as its attribute set, so the period is worked out while
        // the timer is being created.
        CAttrMap set;
        for (const auto& [key, value] : attrs)
            set.findOrAdd(key)->value.setText(CString(value));
        CUpdateTimer* timer = nullptr;
        // An empty message means creation succeeded. On failure the pointer stays null, which
        // callers check with ASSERT_NE before using it.
        EXPECT_EQ(takeMessage(ui->createChild(timer, CString("ui:update-timer"), CString(name), false, &set, nullptr)),
                  "");
        return timer;
    }
    // A listener named after the timer's short name + "-l" that records the timer's ticks.
    CEventTestObject* listenTo(CUpdateTimer* timer) {
        // Journal entries then read "<short name>-l:tick", which the expected vectors below spell
        // out.
        const std::string name = text(timer->getShortName()) + "-l";
        CEventTestObject* listener = addListener(ui, name.c_str());
        listener->listenObject(timer->getFullName(), CString("tick"), CString("on"));
        return listener;
    }
    std::vector<std::string> takeJournal() {
        std::vector<std::string> lines;
        // Swapping returns every entry recorded so far and leaves the shared journal empty, so the
        // next call sees only newer entries.
        lines.swap(CEventTestObject::journal());
        return lines;
    }
};

// Rates round to the nearest millisecond with a floor of 1: fps 60 gives 1000/60 = 16.7, so 17;
// fps 600 gives 1.67, so 2; fps 700 and above give 1. A rate of zero, a negative rate or a
// non-number gives 1000000. An interval of 0.0015 s is 1.5 ms and rounds to 2, while 0.0004 s,
// negative intervals and non-numbers give 1.
TEST_F(CUpdateTimerTest, RatesAndIntervalsGiveWholeMillisecondPeriods) {
    struct Row {
        const char* attr;
        const char* value;
        std::int32_t period;
    };
    const Row rows[] = {
        {"fps", "60", 17},       {"fps", "30", 33},         {"fps", "25", 40},         {"fps", "600", 2},
        {"fps", "700", 1},       {"fps", "1000", 1},        {"fps", "5000", 1},        {"fps", "0", 1000000},
        {"fps", "-3", 1000000},  {"fps", "x", 1000000},     {"interval", "0.05", 50},  {"interval", "0.0004", 1},
        {"interval", "-2", 1},   {"interval", "0.0015", 2}, {"interval", "x", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.attr) + "=" + row.value);
        CUpdateTimer* timer = makeTimer("t", {{row.attr, row.value}});
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->period(), row.period);
        // Every period, including the 1000000 fallback, gets a group of its own.
        ASSERT_NE(sharedData->findUpdateTimerGroup(row.period), nullptr);
        // Releasing the only member removes its group, so each row starts again from zero groups.
        timer->release();
        EXPECT_EQ(sharedData->updateTimerGroupCount(), 0);
    }
}

// fps 60 and interval 0.017 both come to 17 ms, so a and b share a group. c at 50 ms gets a second
// group and a second system timer.
TEST_F(CUpdateTimerTest, TimersOfOnePeriodShareOneGroupAndOneSystemTimer) {
    CUpdateTimer* a = makeTimer("a", {{"fps", "60"}});
    CUpdateTimer* b = makeTimer("b", {{"interval", "0.017"}});
    CUpdateTimer* c = makeTimer("c", {{"interval", "0.05"}});
    EXPECT_EQ(sharedData->updateTimerGroupCount(), 2);
    EXPECT_EQ(loop.timerCount(), 2);
    CUpdateTimerGroup* fast = sharedData->findUpdateTimerGroup(17);
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->memberCount(), 2);
    // rfind at position 0 checks that the group's name starts with "group-timer".
    EXPECT_EQ(text(fast->getShortName()).rfind("group-timer", 0), 0u);
    ASSERT_NE(fast->systemTimer(), nullptr);
    EXPECT_EQ(text(fast->systemTimer()->getShortName()), "system-timer");
    // The system timer's "interval" attribute is in seconds: 17 ms becomes 0.017.
    EXPECT_NEAR(fast->systemTimer()->getDoubleAttr("interval"), 0.017, 1e-12);
    // The same period again through the other attribute changes nothing.
    ASSERT_EQ(takeMessage(a->setAttr(CString("interval"), CString("0.017"), true)), "");
    EXPECT_EQ(fast->member(1), a);
    // c was the only member at 50 ms, so its group and that group's system timer go with it.
    c->release();
    EXPECT_EQ(sharedData->findUpdateTimerGroup(50), nullptr);
    EXPECT_EQ(sharedData->updateTimerGroupCount(), 1);
    EXPECT_EQ(loop.timerCount(), 1);
    // A new period moves the timer; the group left empty goes with its system timer.
    ASSERT_EQ(takeMessage(b->setPeriod(40)), "");
    ASSERT_EQ(takeMessage(a->setPeriod(40)), "");
    EXPECT_EQ(sharedData->findUpdateTimerGroup(17), nullptr);
    EXPECT_EQ(loop.timerCount(), 1);
    EXPECT_EQ(sharedData->findUpdateTimerGroup(40)->memberCount(), 2);
}

// Members fire in ascending "order-asc". Ties fire in the order the timers joined. Here that gives
// t4 (-5), then t1 and t3 (both 0, t1 joined first), then t2 (1000). At 50 fps the period is 20
// ms, so 20 ms gives one pass and 40 ms more gives two.
TEST_F(CUpdateTimerTest, MembersFireByOrderThenByJoining) {
    CUpdateTimer* t1 = makeTimer("t1", {{"order-asc", "0"}, {"fps", "50"}});
    CUpdateTimer* t2 = makeTimer("t2", {{"order-asc", "1000"}, {"fps", "50"}});
    CUpdateTimer* t3 = makeTimer("t3", {{"order-asc", "0"}, {"fps", "50"}});
    CUpdateTimer* t4 = makeTimer("t4", {{"order-asc", "-5"}, {"fps", "50"}});
    for (CUpdateTimer* t : {t1, t2, t3, t4})
        listenTo(t);
    // Drops the entries left from setting up the listeners.
    takeJournal();
    runFor(0.020);
    const std::vector<std::string> once = {"t4-l:tick", "t1-l:tick", "t3-l:tick", "t2-l:tick"};
    EXPECT_EQ(takeJournal(), once);
    runFor(0.040);
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(takeJournal(), twice);
}

// While the editor is out of sight no group's system timer is installed, also that of a group made
// meanwhile, and no member ticks; seen again, every member ticks from one period later, in its
// order, its membership unchanged.
TEST_F(CUpdateTimerTest, SuspendedGroupsInstallNoSystemTimerAndTickAgainWhenResumed) {
    // 20 ms and 100 ms timers, which means two groups and two system timers.
    CUpdateTimer* fast = makeTimer("fast", {{"fps", "50"}});
    CUpdateTimer* slow = makeTimer("slow", {{"interval", "0.1"}});
    listenTo(fast);
    listenTo(slow);
    ASSERT_EQ(loop.timerCount(), 2);
    // Suspending removes every installed system timer from the loop.
    sharedData->setTimersSuspended(true);
    EXPECT_TRUE(sharedData->areTimersSuspended());
    EXPECT_EQ(loop.timerCount(), 0);
    CUpdateTimer* late = makeTimer("late", {{"fps", "25"}});   // a group of its own, made meanwhile
    listenTo(late);
    ASSERT_NE(sharedData->findUpdateTimerGroup(40), nullptr);
    EXPECT_TRUE(sharedData->findUpdateTimerGroup(40)->isSuspended());
    EXPECT_EQ(loop.timerCount(), 0);
    takeJournal();
    // A whole second with no system timer installed, so no member may tick.
    runFor(1.0);
    EXPECT_TRUE(takeJournal().empty());
    EXPECT_EQ(sharedData->findUpdateTimerGroup(20)->memberCount(), 1);
    sharedData->setTimersSuspended(false);
    // Resuming installs the system timers of all three groups, including the one made while
    // suspended.
    EXPECT_EQ(loop.timerCount(), 3);
    // The counting starts again at the moment of resuming: nothing at 19 ms, and the fast timer's
    // first tick at 20 ms.
    runFor(0.019);
    EXPECT_TRUE(takeJournal().empty()) << "a tick before one period";
    runFor(0.001);
    EXPECT_EQ(takeJournal(), std::vector<std::string>{"fast-l:tick"});
    // From 20 ms to 120 ms after resuming, fast ticks at 40, 60, 80, 100 and 120 ms, late at 40,
    // 80 and 120 ms, and slow once at 100 ms.
    runFor(0.1);
    const std::vector<std::string> ticks = takeJournal();
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), "fast-l:tick"), 5);   // up to 120 ms after resuming
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), "late-l:tick"), 3);   // at 40, 80 and 120 ms
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), "slow-l:tick"), 1);
}

// At 100 fps the period is 10 ms, so runFor(0.010) runs one pass. t1's listener releases t2 while
// t2 is still waiting in that pass. t2 must not fire, and the group keeps two members.
TEST_F(CUpdateTimerTest, AMemberDestroyedDuringAPassDoesNotFire) {
    CUpdateTimer* t1 = makeTimer("t1", {{"fps", "100"}});
    CUpdateTimer* t2 = makeTimer("t2", {{"fps", "100"}});
    CUpdateTimer* t3 = makeTimer("t3", {{"fps", "100"}});
    listenTo(t1)->action = [t2](CEventTestObject&, CAttrMap&) -> CError* {
        t2->release();
        return nullptr;
    };
    listenTo(t2);
    listenTo(t3);
    takeJournal();
    runFor(0.010);
    EXPECT_EQ(takeJournal(), (std::vector<std::string>{"t1-l:tick", "t3-l:tick"}));
    EXPECT_EQ(sharedData->findUpdateTimerGroup(10)->memberCount(), 2);
}

// The group's only member releases itself during its own tick. The group and its system timer go
// away, so the following 20 ms bring no further ticks.
TEST_F(CUpdateTimerTest, ATimerThatDestroysItselfAndItsGroupEndsThePassSafely) {
    CUpdateTimer* only = makeTimer("only", {{"fps", "100"}});
    listenTo(only)->action = [only](CEventTestObject&, CAttrMap&) -> CError* {
        only->release();   // the group loses its last member during its own tick
        return nullptr;
    };
    takeJournal();
    runFor(0.030);
    EXPECT_EQ(takeJournal(), std::vector<std::string>{"only-l:tick"});
    EXPECT_EQ(sharedData->updateTimerGroupCount(), 0);
    EXPECT_EQ(loop.timerCount(), 0);
}

// failures starts at 1, so only t1's first tick returns an error. The pass then stops before t2
// and hands the error back from onSystemTimerTick. The next tick runs t1 and t2 again from the
// start.
TEST_F(CUpdateTimerTest, AListenerErrorStopsThePassAndTheNextTickStartsAgain) {
    CUpdateTimer* t1 = makeTimer("t1", {{"fps", "100"}});
    CUpdateTimer* t2 = makeTimer("t2", {{"fps", "100"}});
    int failures = 1;
    listenTo(t1)->action = [&failures](CEventTestObject&, CAttrMap&) -> CError* {
        return failures-- > 0 ? newError("@talstr_Test_tick_Failed Tick failed.") : nullptr;
    };
    listenTo(t2);
    takeJournal();
    CUpdateTimerGroup* group = sharedData->findUpdateTimerGroup(10);
    EXPECT_EQ(takeMessage(group->onSystemTimerTick()), "Tick failed.");
    EXPECT_EQ(takeJournal(), std::vector<std::string>{"t1-l:tick"});
    EXPECT_EQ(takeMessage(group->onSystemTimerTick()), "");
    EXPECT_EQ(takeJournal(), (std::vector<std::string>{"t1-l:tick", "t2-l:tick"}));
}

// The group template "ui:update-timer-group" is removed from the root, so no group can be made.
// setPeriod reports an error yet stores the period 25. Calling it again with the same period does
// nothing and returns no error.
TEST_F(CUpdateTimerTest, AMissingGroupTemplateFailsAndKeepsThePeriod) {
    CUpdateTimer* timer = makeTimer("t", {});
    root->findChild(CString("ui:update-timer-group"))->release();
    EXPECT_NE(takeMessage(timer->setPeriod(25)), "");
    EXPECT_EQ(timer->period(), 25);
    EXPECT_EQ(sharedData->updateTimerGroupCount(), 0);
    EXPECT_EQ(takeMessage(timer->setPeriod(25)), "");   // the same period does not retry
}

} // namespace
} // namespace tal
