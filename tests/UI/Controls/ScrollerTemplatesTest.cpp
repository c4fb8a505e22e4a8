// The product description's scroll-bar templates: a container made from "ui:scroller-v" holds a
// configured bar with its timer, and its step buttons start and stop the bar's stepping.
#include "Core/CAttrMap.h"
#include "UI/CUpdateTimer.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/DescriptionTemplateTree.h"

#include <gtest/gtest.h>

namespace tal {
namespace {

using ScrollerTemplates = CDescriptionTemplateTree;

TEST_F(ScrollerTemplates, StepButtonsStepTheBarWhileHeld) {
    CAttrMap attrs;
    attrs.findOrAdd("is-scrollable")->value.setText(CString("true"));
    attrs.findOrAdd("ratio-y")->value.setText(CString("0.25"));
    CObject* list = nullptr;
    CError* error = bar->createChild(list, CString("ui:view"), CString("list"), false, &attrs, nullptr);
    ASSERT_EQ(error, nullptr) << error->message().narrowed().chars8();
    CObject* made = nullptr;
    error = list->createChild(made, CString("ui:scroller-v"), CString("scroller-v"), true, nullptr, nullptr);
    ASSERT_EQ(error, nullptr) << error->message().narrowed().chars8();
    auto* scroller = dynamic_cast<CScrollerBar*>(list->findObject(CString(".scroller-v.bar")));
    ASSERT_NE(scroller, nullptr);
    EXPECT_TRUE(scroller->isVertical());
    EXPECT_EQ(scroller->scrolledView(), list);
    EXPECT_DOUBLE_EQ(scroller->scrollStepSize(), 0.1);
    // The timer runs at the stored frame rate (40 per second).
    auto* timer = dynamic_cast<CUpdateTimer*>(scroller->findObject(CString(".scroll-timer")));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->period(), 25);
    struct Case {
        const char* button;
        double sign;
    };
    for (const Case& c : {Case{".scroller-v.up", -1.0}, Case{".scroller-v.down", 1.0}}) {
        SCOPED_TRACE(c.button);
        auto* step = dynamic_cast<CView*>(list->findObject(CString(c.button)));
        ASSERT_NE(step, nullptr);
        CAttrMap args;
        ASSERT_EQ(step->runCommand(CString("mouse-press"), &args), nullptr);
        EXPECT_TRUE(scroller->isScrolling());
        // 25 ms x 4 screens per second: one step of 0.1 screens per tick, toward the button's end.
        EXPECT_NEAR(scroller->stepDelta(), c.sign * 0.1 * scroller->ratio(), 1e-12);
        ASSERT_EQ(step->runCommand(CString("mouse-release"), &args), nullptr);
        EXPECT_FALSE(scroller->isScrolling());
    }
}

} // namespace
} // namespace tal
