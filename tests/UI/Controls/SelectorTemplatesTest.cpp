// The product description's selector templates: the frame-rate row and the scale drop-down built
// from them show the stored settings; the scale drop-down's list popup chooses a scale; a longer
// list scrolls in its popup.
#include "Core/AppDataText.h"
#include "Core/CAppData.h"
#include "Core/CStringList.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CSelectorFPS.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/CTextView.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/Controls/DescriptionTemplateTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tal {
namespace {

std::string storedScale() {
    return std::string(readAppDataString(&CAppData::localScope(), CString("ui-scale"), CString("<none>")).narrowed().chars8());
}

using SelectorTemplates = CDescriptionTemplateTree;

TEST_F(SelectorTemplates, TheFrameRateRowShowsTheStoredRate) {
    auto* fps = make<CSelectorFPS>("ui:frame-rate-selector", "fps");
    ASSERT_NE(fps, nullptr);
    std::vector<std::string> titles;
    for (std::int32_t i = 0; i < fps->buttonCount(); ++i) titles.push_back(textOf(fps->button(i), "title"));
    EXPECT_EQ(titles, (std::vector<std::string>{"20", "30", "40", "50", "60", "72"}));
    EXPECT_EQ(fps->activeIndex(), 2);
}

TEST_F(SelectorTemplates, TheScaleDropDownShowsTheStoredScale) {
    auto* scale = make<CSelectorScale>("ui:scale-selector", "scale");
    ASSERT_NE(scale, nullptr);
    CObject* dropdown = scale->findObject(CString(".dropdown"));
    ASSERT_NE(dynamic_cast<CButton*>(dropdown), nullptr);
    EXPECT_EQ(textOf(dropdown, "title"), "100%");
    EXPECT_EQ(textOf(dropdown, "selected-item"), "2");
    EXPECT_EQ(textOf(dropdown, "is-item-list-empty"), "0");
}

// The drop-down opens the list popup below itself; a click on an entry there stores that scale,
// retitles the button and closes the popup. A click on the marked entry stores nothing.
TEST_F(SelectorTemplates, TheScaleListPopupChoosesAScale) {
    // The cases run in turn on one stored setting: each drop-down starts from the one stored before.
    // A null "stored" means the setting is left as it was.
    struct Case { int marked; int entry; const char* stored; const char* title; };
    CObject* setting = root->findObject(CString("ui.local-data.ui-scale"));
    ASSERT_NE(setting, nullptr);
    for (const Case& c : {Case{2, 2, nullptr, "100%"}, Case{2, 4, "1.2500", "125%"}, Case{4, 0, "0.8000", "80%"}}) {
        SCOPED_TRACE(c.entry);
        const std::string before = storedScale();
        auto* scale = make<CSelectorScale>("ui:scale-selector", ("scale" + std::to_string(c.entry)).c_str());
        ASSERT_NE(scale, nullptr);
        auto* dropdown = dynamic_cast<CButton*>(scale->findObject(CString(".dropdown")));
        ASSERT_NE(dropdown, nullptr);
        CAttrMap none;
        ASSERT_EQ(test::takeMessage(dropdown->onMousePress(none)), "");
        ASSERT_EQ(test::takeMessage(dropdown->onMouseRelease(none)), "");
        loop.advance(0.1);
        CView* popup = nullptr;
        for (int i = 0; i < dropdown->childCount(); ++i)
            if (auto* view = dynamic_cast<CView*>(dropdown->child(i)); view != nullptr && view->getBoolAttr("is-popup-window"))
                popup = view;
        ASSERT_NE(popup, nullptr);
        // The editor knows the open popup: the one it closes on a result.
        auto* windows = dynamic_cast<CWindowSharedData*>(root->findObject(CString("ui.window-shared-data")));
        ASSERT_NE(windows, nullptr);
        ASSERT_NE(windows->getPopup(), nullptr);
        EXPECT_EQ(static_cast<CObject*>(windows->getPopup()), popup->findObject(CString(".window-renderer")));
        auto* list = dynamic_cast<CTextView*>(popup->findObject(CString(".list")));
        ASSERT_NE(list, nullptr);
        CTextWrapper& w = *list->textWrapper();
        w.updateLayout();
        std::vector<std::string> shown;
        for (std::int32_t i = 0; i < w.paragraphCount(); ++i)
            shown.push_back(w.paragraph(i).text.narrowed().chars8());
        EXPECT_EQ(shown, (std::vector<std::string>{"80%", "90%", "100%", "110%", "125%", "150%", "175%"}));
        EXPECT_EQ(w.selectedParagraph, c.marked);
        CAttrMap at;
        at.findOrAdd("x")->value.setReal(list->area()->totalRect().x + 8.0);
        // The middle of the entry's row, in the popup window's units (scale 1 here): the list's place
        // in the window, its top margin and the paragraph's place in the text.
        const double rowMiddle = list->area()->totalRect().y + w.marginTop + w.paragraph(c.entry).top +
                                 w.paragraph(c.entry).height / 2;
        at.findOrAdd("y")->value.setReal(rowMiddle);
        for (const char* event : {"mouse-move", "mouse-press", "mouse-release"})
            ASSERT_EQ(test::takeMessage(list->runEvent(CString(event), &at)), "") << event;
        loop.advance(0.1);
        EXPECT_EQ(storedScale(), c.stored != nullptr ? std::string(c.stored) : before);
        // The store comes back to the setting as the bridged "update" (delivered here by hand).
        ASSERT_EQ(test::takeMessage(setting->runEvent(CString("update"))), "");
        EXPECT_EQ(textOf(dropdown, "title"), c.title);
        EXPECT_EQ(textOf(dropdown, "selected-item"), std::to_string(c.entry));
        // The popup was closed: the editor no longer holds it as its open popup.
        EXPECT_EQ(windows->getPopup(), nullptr);
    }
}

// The product tree with its events flowing, as in the editor: the list's "update-scroller" reaches
// its bar.
class ListPopupScroll : public CDescriptionTemplateTree {
protected:
    ListPopupScroll() { withEvents = true; }
};

// A list longer than the popup's item count: the popup is as tall as 16 entries, its scroll bar is
// shown with the visible share of the list, and the opener's current entry (the 21st) is marked
// active and scrolled into view.
TEST_F(ListPopupScroll, AListPopupShowsSixteenEntriesAndScrollsTheRest) {
    CValueList* items = nullptr;
    ASSERT_EQ(test::takeMessage(bar->createChild(items, CString("ui:value-list-manual"), CString("items"), false, nullptr,
                                                 nullptr)),
              "");
    ASSERT_NE(items, nullptr);
    CStringList texts;
    for (int i = 1; i <= 24; ++i)
        texts.add(CString(("Entry " + std::to_string(i) + ";" + std::to_string(i)).c_str()));
    ASSERT_EQ(test::takeMessage(items->setItems(texts)), "");
    CAttrMap attrs;
    attrs.findOrAdd("item-list")->value.setText(items->getFullName());
    attrs.findOrAdd("selected-item")->value.setInt(20);
    CObject* made = nullptr;
    ASSERT_EQ(test::takeMessage(bar->createChild(made, CString("ui:button"), CString("long"), true, &attrs, nullptr)), "");
    auto* button = dynamic_cast<CButton*>(made);
    ASSERT_NE(button, nullptr);
    run(0.2);
    CAttrMap open;
    open.findOrAdd("popup-tag")->value.setText(CString("ui:list-popup"));
    open.findOrAdd("popup-max-item-count")->value.setInt(16);
    ASSERT_EQ(test::takeMessage(button->runEvent(CString("popup-toggle"), &open)), "");
    run(0.2);
    CView* popup = nullptr;
    for (int i = 0; i < button->childCount(); ++i)
        if (auto* view = dynamic_cast<CView*>(button->child(i)); view != nullptr && view->getBoolAttr("is-popup-window"))
            popup = view;
    ASSERT_NE(popup, nullptr);
    auto* list = dynamic_cast<CTextView*>(popup->findObject(CString(".list")));
    ASSERT_NE(list, nullptr);
    CTextWrapper& w = *list->textWrapper();
    w.updateLayout();
    ASSERT_EQ(w.paragraphCount(), 24);
    EXPECT_EQ(w.activeParagraph, 20);
    EXPECT_EQ(w.selectedParagraph, 20);
    // 17 line heights and 16 spacings of 3 (the text view's rule for "max-item-count").
    const double line = (w.ascent + w.descent) / list->area()->windowScale();
    EXPECT_NEAR(list->getDoubleAttr("max-text-height"), 17 * line + 16 * 3.0, 1e-9);
    auto* scroller = dynamic_cast<CScrollerBar*>(list->findObject(CString(".scroller-v.bar")));
    ASSERT_NE(scroller, nullptr);
    auto* container = dynamic_cast<CView*>(list->findObject(CString(".scroller-v")));
    ASSERT_NE(container, nullptr);
    EXPECT_TRUE(container->isStateSet(CString("shown")));
    EXPECT_GT(scroller->ratio(), 0.5);
    EXPECT_LT(scroller->ratio(), 0.8);
    // The shown container gives the bar its track, and the thumb is as long as the visible share.
    run(0.2);
    EXPECT_GT(scroller->lastTotalRect().height, 100.0);
    EXPECT_NEAR(scroller->thumbLength(), scroller->ratio(), 1e-9);
    // The marked entry lies in the visible part: the list is scrolled past its start.
    EXPECT_GT(scroller->offset(), 0.0);
    EXPECT_LE(scroller->offset() + scroller->ratio(), 1.0 + 1e-9);
    EXPECT_GE(scroller->offset() + scroller->ratio(), 21.0 / 24.0);
}

} // namespace
} // namespace tal
