// The progress window on the product's editor: its bars take the fractions as percentage widths,
// the caption follows, pause blocks setProgress while the window's events keep running, cancel ends
// the pause, and a window destroyed while setProgress runs events is not touched again.
#include "UI/Controls/CProgressBar.h"

#include "Other/CLinearBitmap.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/ProductEditorTree.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace tal {
namespace {

// Fixture on the product editor tree that opens the progress window and drives rounds of posted
// calls on the main loop. The tests use these rounds to act while setProgress is running events.
class CProgressBarTest : public CProductEditorTree {
protected:
    // Uses the top bar's title view as the opener and runs four frames so the window is laid out.
    // It returns null if opening failed, and each caller checks for that with ASSERT.
    CProgressBar* open(bool showPause, bool showOverall) {
        opener = find<CView>("top-bar.title");
        EXPECT_NE(opener, nullptr);
        CProgressBar* bar = nullptr;
        // openProgressWindow fills bar through its reference argument; an empty message from
        // takeMessage means the call succeeded.
        EXPECT_EQ(test::takeMessage(openProgressWindow(opener, bar, CString("Analysing"), showPause, showOverall)), "");
        run(4);
        return bar;
    }
    // Reads the "width" text of a child found by a path relative to the bar, such as
    // ".current.fill".
    static std::string width(CProgressBar* bar, const char* fill) {
        return textOf(bar->findObject(CString(fill)), "width");
    }
    // Runs step once in each later round of the main loop's posted calls (that is, once per event
    // round of setProgress) until it returns false.
    void eachRound(std::function<bool()> step) {
        mStep = std::move(step);
        // Only one call is posted here; round posts each later one itself.
        loop.postCall(&CProgressBarTest::round, this, 0);
    }
    // round raises this before it calls the step, so the step sees 1 in its first round. A step
    // that returns false at once therefore leaves rounds at 1.
    int rounds = 0;
    CView* opener = nullptr;

private:
    // A static function, because postCall takes a plain function and a context pointer. It posts
    // itself again only while the step returns true.
    static void round(void* context, std::int64_t) {
        auto* self = static_cast<CProgressBarTest*>(context);
        ++self->rounds;
        if (self->mStep && self->mStep()) self->loop.postCall(&CProgressBarTest::round, self, 0);
    }
    std::function<bool()> mStep;
};

// widthText keeps four decimals and does not clamp: 1.5 gives "150.0000%" and -0.25 gives
// "-25.0000%". 0.0012345 is 0.12345 percent and shows as "0.1235%", while NaN and infinity both
// show as "0.0000%".
TEST_F(CProgressBarTest, FractionsBecomePercentageWidthsWithFourDecimals) {
    struct Case { double fraction; const char* text; };
    const Case cases[] = {{0.0, "0.0000%"},     {0.5, "50.0000%"},    {0.123456, "12.3456%"},
                          {1.0, "100.0000%"},   {1.5, "150.0000%"},   {0.0012345, "0.1235%"},
                          {-0.25, "-25.0000%"}, {std::numeric_limits<double>::quiet_NaN(), "0.0000%"},
                          {std::numeric_limits<double>::infinity(), "0.0000%"}};
    for (const Case& c : cases) {
        // Each failure is labelled with the fraction that caused it.
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(std::string(CProgressBar::widthText(c.fraction).narrowed().chars8()), c.text);
    }
}

TEST_F(CProgressBarTest, TheWindowShowsTheProgressOfTheTaskAndOfTheWhole) {
    CProgressBar* bar = open(false, true);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parent(), opener);
    EXPECT_EQ(textOf(bar, "title"), "Analysing");
    EXPECT_EQ(textOf(bar, "opener"), std::string(opener->getFullName().narrowed().chars8()));
    EXPECT_FALSE(bar->isCancelled());
    EXPECT_FALSE(bar->isPaused());
    ASSERT_EQ(test::takeMessage(bar->setProgress(0.5)), "");
    ASSERT_EQ(test::takeMessage(bar->setOverallProgress(0.25)), "");
    ASSERT_EQ(test::takeMessage(bar->setCurrentCaption(CString("Block 3 of 12"))), "");
    // Four frames let the new widths and caption reach the views before they are read.
    run(4);
    EXPECT_EQ(width(bar, ".current.fill"), "50.0000%");
    EXPECT_EQ(width(bar, ".overall.fill"), "25.0000%");
    EXPECT_EQ(textOf(bar->findObject(CString(".caption")), "title"), "Block 3 of 12");
    EXPECT_FALSE(bar->isCancelled());   // the main window is still open
    // The layout draws the fills at those fractions of their tracks.
    for (const auto& [track, fraction] : {std::pair{".current", 0.5}, std::pair{".overall", 0.25}}) {
        auto* trackView = dynamic_cast<CView*>(bar->findObject(CString(track)));
        auto* fillView = dynamic_cast<CView*>(bar->findObject(CString(track) + CString(".fill")));
        ASSERT_NE(trackView, nullptr);
        ASSERT_NE(fillView, nullptr);
        ASSERT_NE(fillView->area(), nullptr);
        const double trackWidth = trackView->area()->totalRect().width;
        EXPECT_GT(trackWidth, 100.0) << track;
        EXPECT_NEAR(fillView->area()->totalRect().width, trackWidth * fraction, 1.0) << track;
    }
    EXPECT_FALSE(bar->findObject(CString(".overall"))->getBoolAttr("is-hidden"));
    EXPECT_TRUE(bar->findObject(CString(".buttons.pause"))->getBoolAttr("is-hidden"));
    // The window as drawn, for a look (with TAL_PNG_DIR).
    if (const CHeadlessWindowBackend::Window* shown = screen.window(bar->getWindowRenderer()->windowId())) {
        CLinearBitmap bitmap;
        ASSERT_EQ(bitmap.setSize(shown->pixelWidth, shown->pixelHeight, true), nullptr);
        for (int y = 0; y < shown->pixelHeight; ++y)
            std::memcpy(bitmap.pixel(0, y), &shown->pixels[std::size_t(y) * std::size_t(shown->pixelWidth) * 4],
                        std::size_t(shown->pixelWidth) * 4);
        writePng("progress-window", bitmap);
    }
    EXPECT_FALSE(bar->findObject(CString(".buttons.cancel"))->getBoolAttr("is-hidden"));
}

TEST_F(CProgressBarTest, TheOptionalControlsFollowTheOpenersChoice) {
    // Pause shown and overall bar hidden: the opposite of the previous test's choice.
    CProgressBar* bar = open(true, false);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->findObject(CString(".overall"))->getBoolAttr("is-hidden"));
    EXPECT_FALSE(bar->findObject(CString(".buttons.pause"))->getBoolAttr("is-hidden"));
}

TEST_F(CProgressBarTest, APausedTaskWaitsUntilCancelEndsThePause) {
    CProgressBar* bar = open(true, false);
    ASSERT_NE(bar, nullptr);
    // The pause must be set before setProgress, since setProgress is what blocks while paused.
    pressAndRelease(bar->findObject(CString(".buttons.pause")));
    EXPECT_TRUE(bar->isPaused());
    // The window's events keep running while paused; in the third round the user cancels.
    eachRound([&] {
        if (rounds < 3) return true;
        pressAndRelease(bar->findObject(CString(".buttons.cancel")));
        return false;
    });
    // Blocks until the third round presses cancel. After it returns, cancel has cleared the pause
    // and the pause button's light, yet the 30% width was still applied.
    ASSERT_EQ(test::takeMessage(bar->setProgress(0.3)), "");
    EXPECT_EQ(rounds, 3);
    EXPECT_TRUE(bar->isCancelled());
    EXPECT_FALSE(bar->isPaused());
    EXPECT_FALSE(bar->findObject(CString(".buttons.pause"))->getBoolAttr("is-active"));
    EXPECT_EQ(width(bar, ".current.fill"), "30.0000%");
}

TEST_F(CProgressBarTest, PauseTwiceResumes) {
    CProgressBar* bar = open(true, false);
    ASSERT_NE(bar, nullptr);
    CObject* pause = bar->findObject(CString(".buttons.pause"));
    ASSERT_NE(pause, nullptr);
    EXPECT_FALSE(pause->getBoolAttr("is-active"));
    pressAndRelease(pause);
    EXPECT_TRUE(pause->getBoolAttr("is-active"));   // lit while paused
    // A second press of pause in round 2 resumes: setProgress returns after two rounds, with no
    // cancel.
    eachRound([&] {
        if (rounds < 2) return true;
        pressAndRelease(bar->findObject(CString(".buttons.pause")));
        return false;
    });
    ASSERT_EQ(test::takeMessage(bar->setProgress(0.6)), "");
    EXPECT_EQ(rounds, 2);
    EXPECT_FALSE(bar->isPaused());
    EXPECT_FALSE(bar->isCancelled());
    EXPECT_FALSE(pause->getBoolAttr("is-active"));
}

TEST_F(CProgressBarTest, ACallFromInsideTheEventsNeitherWaitsNorRunsEvents) {
    CProgressBar* bar = open(true, false);
    ASSERT_NE(bar, nullptr);
    // Paused, a call made by a handler inside the event round returns at once.
    pressAndRelease(bar->findObject(CString(".buttons.pause")));
    bool nestedReturned = false;
    // Runs in the first event round of the outer setProgress. The nested setProgress(0.9) must
    // return without waiting, even though the task is paused.
    eachRound([&] {
        EXPECT_EQ(test::takeMessage(bar->setProgress(0.9)), "");
        nestedReturned = true;
        pressAndRelease(bar->findObject(CString(".buttons.cancel")));
        return false;
    });
    ASSERT_EQ(test::takeMessage(bar->setProgress(0.1)), "");
    EXPECT_TRUE(nestedReturned);
    EXPECT_EQ(rounds, 1);
    EXPECT_TRUE(bar->isCancelled());
    // The nested 0.9 is the width that remains, not the outer call's 0.1.
    EXPECT_EQ(width(bar, ".current.fill"), "90.0000%");
}

TEST_F(CProgressBarTest, AWindowDestroyedDuringTheEventsIsNotTouchedAgain) {
    // Runs the same check both running and paused, so both ways through setProgress's event rounds
    // are covered.
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        CProgressBar* bar = open(true, false);
        ASSERT_NE(bar, nullptr);
        bool destroyed = false;
        // The bar sets this flag when it is destroyed; it is how the test sees that release
        // destroyed the window.
        bar->setDestroyedFlag(&destroyed);
        if (paused) pressAndRelease(bar->findObject(CString(".buttons.pause")));
        eachRound([&] {
            // Releases the window from inside its own event round, while the outer setProgress
            // still holds the pointer.
            bar->release();
            return false;
        });
        ASSERT_EQ(test::takeMessage(bar->setProgress(0.4)), "");   // under AddressSanitizer: no use after free
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(opener->findObject(CString(".progress-bar")), nullptr);
        // Reset so that the next pass starts counting rounds from zero.
        rounds = 0;
    }
}

TEST_F(CProgressBarTest, AMissingFillIsSkippedAndTheEventsStillRun) {
    CProgressBar* bar = open(false, false);
    ASSERT_NE(bar, nullptr);
    // Points the current fill's path at a child that does not exist, so setProgress finds no fill
    // to update.
    ASSERT_EQ(test::takeMessage(bar->setAttr(CString("path-current-bar-fill"), CString(".nothing"), true)), "");
    // A step that returns false at once makes exactly one round, which shows the events still run
    // without a fill.
    eachRound([] { return false; });
    // The capture is created before setProgress so that the line logged for the missing fill is
    // collected.
    CLogCapture log;
    ASSERT_EQ(test::takeMessage(bar->setProgress(0.5)), "");
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(width(bar, ".current.fill"), "0%");   // as the template has it
    bool logged = false;
    for (const std::string& line : log.lines()) logged = logged || line.find("NULL pointer usage detected!") != std::string::npos;
    EXPECT_TRUE(logged);
}

} // namespace
} // namespace tal
