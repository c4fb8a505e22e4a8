// The multi-change display: showing switches the controller's multi-change flag, the items follow
// the active groups with each group's value text, surplus items go, and the display is placed over
// its owner inside the root view.
#include "UI/Controls/CMultiChangeDisplay.h"

#include "UI/CViewBasePlacement.h"
#include "support/ControllerTestTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tal {
namespace {

// The controller and the display share one `active-audio-groups` path. The display is built inside
// the knob, and its `items` view holds one child per listed group.
class CMultiChangeDisplayTest : public CControllerTestTree {
protected:
    void SetUp() override {
        CControllerTestTree::SetUp();
        c = controller({{"active-audio-groups", "ui.window.groups"}});
        ASSERT_NE(c, nullptr);
        CObject* object = nullptr;
        // A list whose items the tests set by hand through `setGroups`.
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, window, "ui:value-list-manual", "groups", {})), "");
        groups = dynamic_cast<CValueList*>(object);
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, knob, "ui:multichange-display", "multichange-display",
                                                    {{"owner-path", "^"},
                                                     {"ui-param-controller-path", "^ui-param-controller"},
                                                     {"active-audio-groups", "ui.window.groups"},
                                                     {"multichange-item-tag", "test:tick"},
                                                     {"has-view-states", "true"},
                                                     {"offset-y", "-50"}})),
                  "");
        display = dynamic_cast<CMultiChangeDisplay*>(object);
        ASSERT_NE(display, nullptr);
        // `shownItems` reads the children of this view, so it must exist before the display makes
        // any items.
        ASSERT_EQ(takeMessage(CParamTestTree::build(items, display, "ui:view", "items", {})), "");
        setValues(1, {0.5, 0.25, 0.5, 0.5});
    }
    // Replaces all entries at once. In the tests, `"name;number"` entries become items, while
    // entries without exactly two fields (`"bad"`, `"a;b;c"`) make none.
    void setGroups(std::vector<const char*> list) {
        CStringList texts;
        for (const char* t : list)
            texts.add(t);
        ASSERT_EQ(takeMessage(groups->setItems(texts)), "");
    }
    // "label=value" of every item that is not hidden.
    std::vector<std::string> shownItems() {
        std::vector<std::string> out;
        for (int i = 0; i < items->childCount(); ++i) {
            CObject* item = items->child(i);
            // Hidden children are skipped, so a surplus item counts as gone whether it was removed
            // or only hidden.
            if (item->getBoolAttr("is-hidden"))
                continue;
            out.push_back(test::utf8Of(item->getTextAttr("group-name")) + "=" +
                          test::utf8Of(item->getTextAttr("value")));
        }
        return out;
    }
    // Asks the bridge directly for a group's value text at one element, which gives the expected
    // text each item must match.
    std::string valueText(int group, int element) {
        CString text;
        bridge->getValueText(group, element, 0, text, 0);
        return test::utf8Of(text);
    }

    CUIParamController* c = nullptr;
    CValueList* groups = nullptr;
    CMultiChangeDisplay* display = nullptr;
    CObject* items = nullptr;
};

TEST_F(CMultiChangeDisplayTest, ShowingSwitchesTheControllersMultiChangeFlag) {
    EXPECT_FALSE(c->isMultiChange());
    // `has-view-states` is on, so showing also sets the `show` state on the display.
    ASSERT_EQ(takeMessage(display->setShown(true)), "");
    EXPECT_TRUE(display->isShown());
    EXPECT_TRUE(c->isMultiChange());
    EXPECT_TRUE(display->isStateSet(CString("show")));
    // A second show leaves the flag set, and a single hide still clears it.
    ASSERT_EQ(takeMessage(display->setShown(true)), "");   // twice: nothing more
    EXPECT_TRUE(c->isMultiChange());
    ASSERT_EQ(takeMessage(display->setShown(false)), "");
    EXPECT_FALSE(c->isMultiChange());
    EXPECT_FALSE(display->isStateSet(CString("show")));
}

TEST_F(CMultiChangeDisplayTest, ItemsListEachActiveGroupsValueText) {
    setGroups({"L;1", "R;2", "bad", "a;b;c"});
    // While the display is hidden a refresh creates no items at all.
    ASSERT_EQ(takeMessage(display->refreshItems()), "");   // hidden: nothing
    EXPECT_EQ(items->childCount(), 0);
    ASSERT_EQ(takeMessage(display->setShown(true)), "");
    ASSERT_EQ(takeMessage(display->setAttr(CString("element"), CString("1"), true)), "");
    ASSERT_EQ(takeMessage(display->refreshItems()), "");
    // Item `"L;1"` carries group 0's text and `"R;2"` carries group 1's, both at the display's
    // element 1.
    const std::vector<std::string> expected = {"L=" + valueText(0, 1), "R=" + valueText(1, 1)};
    EXPECT_EQ(shownItems(), expected);
    EXPECT_NE(valueText(0, 1), valueText(1, 1));   // the two groups really differ

    setGroups({"L;1"});
    ASSERT_EQ(takeMessage(display->refreshItems()), "");
    EXPECT_EQ(shownItems(), std::vector<std::string>{"L=" + valueText(0, 1)});
}

TEST_F(CMultiChangeDisplayTest, IsPlacedOverItsOwnerInsideTheRootView) {
    struct Case { const char* ownerLeft; double expectedLeft; };
    // Root 200 wide, owner 20 wide, display 60 wide: centred (-20), unless that starts left of the
    // root (owner at 0: moved right to 0) or ends right of it (owner at 180: -40).
    const Case cases[] = {{"0", 0.0}, {"100", -20.0}, {"180", -40.0}};
    auto* root = dynamic_cast<CView*>(window);
    auto* owner = dynamic_cast<CView*>(knob);
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"width", "200"}, {"height", "100"}})
        ASSERT_EQ(takeMessage(root->setAttr(CString(key), CString(value), true)), "");
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"placement", "overlay"}, {"width", "20"}, {"height", "20"}})
        ASSERT_EQ(takeMessage(owner->setAttr(CString(key), CString(value), true)), "");
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"placement", "overlay"}, {"width", "60"}, {"height", "30"}})
        ASSERT_EQ(takeMessage(display->setAttr(CString(key), CString(value), true)), "");
    setGroups({"L;1"});
    ASSERT_EQ(takeMessage(display->setShown(true)), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ownerLeft);
        // The `L` value of `outer-border` sets the owner's left offset inside the root.
        ASSERT_EQ(takeMessage(owner->setAttr(CString("outer-border"), CString((std::string("L") + c.ownerLeft).c_str()), true)), "");
        // Layout is redone before the refresh so that placement reads the owner's new position.
        ASSERT_EQ(takeMessage(root->updateLayout()), "");
        ASSERT_EQ(takeMessage(display->refreshItems()), "");
        EXPECT_DOUBLE_EQ(display->area()->value(CViewArea::vOuterLeft), c.expectedLeft);
        EXPECT_DOUBLE_EQ(display->area()->value(CViewArea::vOuterTop), -50.0);
    }
    // The offset is in description units: times the layout scale, and it follows "offset-y".
    root->area()->setWindowScale(2.0, 2.0);
    ASSERT_EQ(takeMessage(root->updateLayout()), "");
    ASSERT_EQ(takeMessage(display->refreshItems()), "");
    // The offset of -50 times the scale of 2 gives -100.
    EXPECT_DOUBLE_EQ(display->area()->value(CViewArea::vOuterTop), -100.0);
    ASSERT_EQ(takeMessage(display->setAttr(CString("offset-y"), CString("-30"), true)), "");
    ASSERT_EQ(takeMessage(display->refreshItems()), "");
    // The new offset of -30 times 2 gives -60, and a refresh alone is enough to pick it up.
    EXPECT_DOUBLE_EQ(display->area()->value(CViewArea::vOuterTop), -60.0);
}

} // namespace
} // namespace tal
