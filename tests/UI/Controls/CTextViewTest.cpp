// The text view: its attributes, its text sources (value list, single value, dynamic list with
// disabled and selected items, its own paragraph children), refills that keep what did not change,
// the title, fonts, tab groups, the selection check, the compact size and the clipboard.
#include "UI/Controls/CTextView.h"

#include "Core/CAttrValue.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CStringList.h"
#include "Other/CFont.h"
#include "UI/BindingCreators.h"
#include "UI/CDynListObject.h"
#include "UI/CValueList.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/Controls/ControlCreators.h"
#include "support/ClipboardTestText.h"
#include "support/StreamTestHelpers.h"
#include "support/StubTextFont.h"
#include "support/ViewTestTree.h"
#include "support/WindowTestTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tal {
namespace {

// "test:dynlist": a dynamic list whose root list holds `items`; the items named in `disabled` are
// disabled, `selected` is the selected index and item `subListItem` opens list 7.
class CTestDynList : public CDynListObject {
public:
    // Factory that the creator table in SetUp binds to the tag "test:dynlist", so that addChild
    // with that tag yields a CTestDynList.
    static CObject* create() { return new CTestDynList; }
    // Only list 0 has items; any other list id returns with `out` left untouched. For each item
    // the text is added, and a cache entry at index i is stored with a flag saying whether i
    // appears in `disabled`. For example, four items with disabled {2} flag only entry 2.
    void getItems(std::int32_t listId, CStringList& out) override {
        if (listId != 0) return;
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            out.add(items[i].c_str());
            bool off = false;
            // Folds over the whole vector, so a repeated index in `disabled` still flags the item
            // only once, and an index beyond the items is ignored.
            for (int d : disabled) off = off || d == i;
            setCacheEntry(listId, i, i, off);
        }
    }
    // Reports the same `selected` for every list id. The tests read it back as the view's active
    // paragraph.
    std::int32_t getSelectedIndex(std::int32_t) override { return selected; }
    // A list id of -1 yields 0, the list that getItems fills. In any other list only the item at
    // `subListItem` yields 7, and every other item yields -1.
    std::int32_t getSubListId(std::int32_t listId, std::int32_t index) override {
        if (listId == -1) return 0;
        return index == subListItem ? 7 : -1;
    }
    // Tests set these four fields before the view is built, or before calling notifyListUpdated,
    // so that the next fill reads them.
    std::vector<std::string> items;
    std::vector<int> disabled;
    std::int32_t selected = -1;
    std::int32_t subListItem = -1;
};

// Each test gets a 200 by 300 window under the fixture's tree, plus a stub font whose metrics the
// expected widths and heights depend on.
class CTextViewTest : public CViewTestTree {
protected:
    void SetUp() override {
        CViewTestTree::SetUp();
        // The static initialiser runs the registration once per process. The binding and control
        // tables may already be registered, so their return values are ignored; only the test
        // table's result decides `registered`.
        static const bool registered = [] {
            static const CCreatorTableEntry table[] = {
                {"test:dynlist", &CTestDynList::create, &CObject::initScheme},
                {"", nullptr, nullptr},
            };
            // Registers the binding creators, whose return value is ignored.
            CCreatorRegistry::instance().registerTable(kBindingCreatorTable);   // may be registered already
            CCreatorRegistry::instance().registerTable(kControlCreatorTable);   // may be registered already
            // The table ends with an entry of empty name and null pointers; only this table's
            // result must be 0.
            return CCreatorRegistry::instance().registerTable(table) == 0;
        }();
        // `registered` is static, so if registration failed, every later test in the process stops
        // here too.
        ASSERT_TRUE(registered);
        // Per the tests' own comments, the stub font gives glyphs 7.5 wide with ascent 10 and
        // descent 3. Every width and height expected below is built from these numbers.
        fillStubFont(font);
        // Views are begun under this window. Names must stay unique within a test, because the
        // views collect under it.
        window = beginWindow("window", {{"width", "200"}, {"height", "300"}});
    }

    // A text view begun under the window with the stub font set before its text is filled.
    CTextView* textView(const char* name, Attrs attrs) {
        // If the created object is not a CTextView, the cast yields null; callers then stop on
        // ASSERT_NE.
        auto* view = dynamic_cast<CTextView*>(begin(window, name, attrs, "ui:textview"));
        EXPECT_NE(view, nullptr);
        if (view == nullptr) return nullptr;
        // The font goes into slot 3 before finish, so the text filled during finish is measured
        // with the stub font. FontNameErrors later checks that this same pointer is still in slot
        // 3.
        view->textWrapper()->setFont(3, &font);
        // finish completes the view's setup; the text source and title are filled from here on.
        finish(view);
        return view;
    }
    CValueList* valueList(const char* name, std::initializer_list<const char*> items) {
        CObject* object = nullptr;
        // Adds a manual value list under `ui`, with the tag passed first and the name second. An
        // empty message means success. init is called explicitly before any items are set.
        EXPECT_EQ(test::takeMessage(ui->addChild(object, CString("ui:value-list-manual"), CString(name), false)), "");
        auto* list = dynamic_cast<CValueList*>(object);
        EXPECT_NE(list, nullptr);
        EXPECT_EQ(test::takeMessage(list->init()), "");
        setItems(list, items);
        return list;
    }
    // Replaces all items of the list. Tests call it again after a view is built, to make the view
    // refill from its source.
    static void setItems(CValueList* list, std::initializer_list<const char*> items) {
        CStringList texts;
        for (const char* item : items) texts.add(item);
        EXPECT_EQ(test::takeMessage(list->setItems(texts)), "");
    }
    // Yields null if the created object is not a CTestDynList. Callers use the result without
    // checking.
    CTestDynList* dynList(const char* name) {
        CObject* object = nullptr;
        EXPECT_EQ(test::takeMessage(ui->addChild(object, CString("test:dynlist"), CString(name), false)), "");
        return dynamic_cast<CTestDynList*>(object);
    }
    // The shown texts of the paragraphs.
    static std::vector<std::string> shown(const CTextView& view) {
        // Collects each paragraph's shown `text`, not its `sourceText`. A disabled item's
        // sourceText carries "[N/A]", yet its shown text stays plain.
        std::vector<std::string> out;
        const CTextWrapper& w = *view.textWrapper();
        for (int i = 0; i < w.paragraphCount(); ++i) out.push_back(text(w.paragraph(i).text));
        return out;
    }
    // Records the view's events of the given names in the journal as "listener:<event>".
    void listenTo(CTextView* view, std::initializer_list<const char*> events) {
        // Adds a listener object named "listener" under `ui` and subscribes it to each event of
        // the view with the handler "on".
        CEventTestObject* listener = addListener(ui, "listener");
        for (const char* event : events) listener->listenObject(view->getFullName(), CString(event), CString("on"));
        // Clears the journal, so only events raised after this call are compared.
        CEventTestObject::journal().clear();
    }

    // Owned by the fixture. Wrappers keep its address through setFont, so it must outlive every
    // view of the test.
    CFont font;
    CView* window = nullptr;
};

// Each item is cut at its last separator: "a;b;c" shows "a;b". A single value of -1 shows every
// item, and 1 shows only "Green". Index 5 lies beyond the three items, so it gives one empty
// paragraph.
TEST_F(CTextViewTest, ValueListSourcesCutAtSeparatorOrShowOneValue) {
    valueList("colors", {"Red;1", "Green;2", "a;b;c"});
    struct Case {
        const char* single;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"-1", {"Red", "Green", "a;b"}},
        {"1", {"Green"}},
        {"5", {""}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case builds a fresh view under the same window, so each needs its own name.
        const std::string name = "list" + std::to_string(n++);
        CTextView* view = textView(name.c_str(), {{"text-source", "ui.colors"}, {"separator-char", ";"},
                                                  {"text-source-single-value", c.single}, {"allow-no-paragraphs", "true"}});
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(takeError(), "");
        EXPECT_EQ(shown(*view), c.expected) << "single value " << c.single;
        // The source keeps all three items however many are shown.
        EXPECT_EQ(view->sourceItems().count(), 3);
    }
}

// Item 2 is disabled, and the list names item 3 as selected, which the view takes as its active
// paragraph.
TEST_F(CTextViewTest, DynamicListMarksDisabledItemsAndTheActiveOne) {
    CTestDynList* list = dynList("items");
    list->items = {"zero", "one", "two", "three"};
    list->disabled = {2};
    list->selected = 3;
    CTextView* view = textView("list", {{"text-source", "ui.items"}, {"allow-no-paragraphs", "true"},
                                        {"is-paragraph-selectable", "true"}});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(takeError(), "");
    CTextWrapper& w = *view->textWrapper();
    EXPECT_EQ(shown(*view), (std::vector<std::string>{"zero", "one", "two", "three"}));
    // Only the source text carries the disabled marker; shown() still gives "two".
    EXPECT_EQ(text(w.paragraph(2).sourceText), "[N/A]two");
    EXPECT_TRUE(w.paragraph(2).disabled);
    EXPECT_FALSE(w.paragraph(1).disabled);
    EXPECT_EQ(w.activeParagraph, 3);
    // A disabled paragraph cannot be selected.
    w.setSelectedParagraph(1);
    // Selecting the disabled paragraph 2 is refused, so paragraph 1 stays selected.
    w.setSelectedParagraph(2);
    EXPECT_EQ(w.selectedParagraph, 1);

    // The item becomes enabled again: the paragraph follows, although its shown text is the same.
    list->disabled = {};
    // The shown text of item 2 is unchanged, so this refill must also compare the disabled state
    // and source text. If it compared only the shown text, paragraph 2 would stay disabled.
    ASSERT_EQ(test::takeMessage(list->notifyListUpdated()), "");
    EXPECT_EQ(text(w.paragraph(2).sourceText), "two");
    EXPECT_FALSE(w.paragraph(2).disabled);
    w.setSelectedParagraph(2);
    EXPECT_EQ(w.selectedParagraph, 2);
}

// A value list names no active entry: "active-paragraph" marks one with the active prefix, and
// "inactive-paragraph-prefix" goes before every other entry while one is active, so that the texts
// line up. A dynamic list that names its own active entry keeps it.
TEST_F(CTextViewTest, ActiveParagraphAttributeMarksAnEntryAndThePrefixesLineUp) {
    // Each item is cut at ';' to two glyphs, 15.0 wide. A one-glyph prefix adds 7.5, giving 22.5.
    valueList("sizes", {"ab;1", "cd;2", "ef;3"});
    struct Case {
        const char* active;
        const char* inactivePrefix;
        std::int32_t expectedActive;
        // One entry per paragraph: true where a prefix of one glyph is expected.
        std::vector<bool> widened;   // by one glyph of the stub font (7.5)
    };
    // Case by case: only entry 1 gets "*"; then "." also widens entries 0 and 2; then no entry is
    // active, so none is prefixed; then 7 is kept as the active index, yet no paragraph matches
    // it.
    const Case cases[] = {
        {"1", "", 1, {false, true, false}},
        {"1", ".", 1, {true, true, true}},
        {"-1", ".", -1, {false, false, false}},
        {"7", "", 7, {false, false, false}},   // beyond the list: nothing is prefixed
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string name = "active" + std::to_string(n++);
        CTextView* view = textView(name.c_str(), {{"text-source", "ui.sizes"}, {"separator-char", ";"},
                                                  {"allow-no-paragraphs", "true"}, {"active-paragraph", c.active},
                                                  {"active-paragraph-prefix", "*"},
                                                  {"inactive-paragraph-prefix", c.inactivePrefix}});
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(takeError(), "");
        CTextWrapper& w = *view->textWrapper();
        // Lines exist only after layout, so widths are read after this call.
        w.updateLayout();
        EXPECT_EQ(w.activeParagraph, c.expectedActive);
        ASSERT_EQ(w.paragraphCount(), 3);
        for (int i = 0; i < 3; ++i) {
            ASSERT_GT(w.paragraph(i).lines.count(), 0);
            // The tolerance of 1.0 leaves room for rounding to whole pixels.
            EXPECT_NEAR(w.paragraph(i).lines[0]->width, c.widened[i] ? 22.5 : 15.0, 1.0) << i;
        }
    }
    // The dynamic list names item 3 as selected. That overrides the "active-paragraph" attribute
    // of 1 given below.
    CTestDynList* list = dynList("own");
    list->items = {"zero", "one", "two", "three"};
    list->selected = 3;
    CTextView* view = textView("own-active", {{"text-source", "ui.own"}, {"allow-no-paragraphs", "true"},
                                              {"active-paragraph", "1"}});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->textWrapper()->activeParagraph, 3);
}

// A separator line of a list is no entry: the inactive prefix the entries take while one is active
// leaves it as it is.
TEST_F(CTextViewTest, ASeparatorTakesNoInactivePrefix) {
    // The middle item is the separator line; the two outer items are entries of two glyphs each.
    valueList("with-rule", {"ab", "[IMG=is.button#HR:Action]", "cd"});
    std::vector<double> widths;
    for (const char* prefix : {"", "."}) {
        SCOPED_TRACE(prefix);
        // Produces the names "rule" and "rule.", one per prefix.
        CTextView* view = textView((std::string("rule") + prefix).c_str(),
                                   {{"text-source", "ui.with-rule"}, {"allow-no-paragraphs", "true"},
                                    {"active-paragraph", "0"}, {"active-paragraph-prefix", "*"},
                                    {"inactive-paragraph-prefix", prefix}});
        ASSERT_NE(view, nullptr);
        CTextWrapper& w = *view->textWrapper();
        w.updateLayout();
        ASSERT_EQ(w.paragraphCount(), 3);
        ASSERT_GT(w.paragraph(1).lines.count(), 0);
        ASSERT_GT(w.paragraph(2).lines.count(), 0);
        widths.push_back(w.paragraph(1).lines[0]->width);
        // Entry 2 goes from 15.0 to 22.5 when the inactive prefix is ".".
        EXPECT_NEAR(w.paragraph(2).lines[0]->width, prefix[0] != 0 ? 22.5 : 15.0, 1.0);   // an entry takes it
    }
    // An exact comparison is used, because the separator's layout must be identical with or
    // without an inactive prefix.
    EXPECT_EQ(widths[1], widths[0]);
}

// Five items with paragraph 1 selected. After the refill only the changed item is rewrapped, the
// dropped items go, and the selection stays.
TEST_F(CTextViewTest, RefillRewritesOnlyChangedParagraphsAndKeepsTheSelection) {
    CValueList* list = valueList("names", {"alpha", "beta", "gamma", "delta", "epsilon"});
    CTextView* view = textView("list", {{"text-source", "ui.names"}, {"allow-no-paragraphs", "true"},
                                        {"is-paragraph-selectable", "true"}, {"selected-paragraph", "1"}});
    ASSERT_NE(view, nullptr);
    CTextWrapper& w = *view->textWrapper();
    w.setAvailableWidth(200.0);
    w.updateLayout();
    ASSERT_EQ(w.selectedParagraph, 1);
    // Marks on the laid-out lines: a paragraph wrapped again gets new lines without them.
    for (int i = 0; i < 3; ++i) w.paragraphs[i]->lines[0]->firstChar = 777;
    listenTo(view, {"text-source-updated"});

    // "alpha" and "beta" are unchanged, "gamma" becomes "GAMMA", and "delta" and "epsilon" are
    // dropped.
    setItems(list, {"alpha", "beta", "GAMMA"});
    w.updateLayout();
    EXPECT_EQ(w.paragraph(0).lines[0]->firstChar, 777);
    EXPECT_EQ(w.paragraph(1).lines[0]->firstChar, 777);
    // Only paragraph 2 was rewritten, so only its mark is gone.
    EXPECT_EQ(w.paragraph(2).lines[0]->firstChar, 0);
    EXPECT_EQ(shown(*view), (std::vector<std::string>{"alpha", "beta", "GAMMA"}));
    EXPECT_EQ(w.selectedParagraph, 1);
    // One refill raises exactly one text-source-updated event.
    EXPECT_EQ(CEventTestObject::journal(), (std::vector<std::string>{"listener:text-source-updated"}));
}

// An empty source shows the no-items title as the only paragraph and turns on is-disabled. The
// next non-empty fill undoes both.
TEST_F(CTextViewTest, EmptySourceDisablesTheViewAndShowsTheNoItemsTitle) {
    CValueList* list = valueList("names", {"one", "two"});
    CTextView* view = textView("list", {{"text-source", "ui.names"}, {"allow-no-paragraphs", "true"},
                                        {"no-items-title", "<no items>"}});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getIntAttr("is-disabled"), 0);

    setItems(list, {});
    EXPECT_TRUE(view->showsNoItems());
    EXPECT_EQ(view->getIntAttr("is-disabled"), 1);
    EXPECT_EQ(shown(*view), (std::vector<std::string>{"<no items>"}));

    setItems(list, {"back"});
    EXPECT_FALSE(view->showsNoItems());
    EXPECT_EQ(view->getIntAttr("is-disabled"), 0);
    EXPECT_EQ(shown(*view), (std::vector<std::string>{"back"}));
}

TEST_F(CTextViewTest, ParagraphChildrenFillAViewWithoutSource) {
    // No text source is set. The view's text comes from its "ui:textview-p" children, whose
    // content attributes are set before finish.
    CTextView* view = dynamic_cast<CTextView*>(begin(window, "list", {}, "ui:textview"));
    ASSERT_NE(view, nullptr);
    for (const char* content : {"first", "second"}) {
        CObject* p = nullptr;
        // Each child is named after its content, so the two names differ.
        ASSERT_EQ(test::takeMessage(view->addChild(p, CString("ui:textview-p"), CString(content), false)), "");
        ASSERT_EQ(test::takeMessage(p->setAttr(CString("content"), CString(content), false)), "");
    }
    finish(view);
    EXPECT_EQ(takeError(), "");
    EXPECT_EQ(shown(*view), (std::vector<std::string>{"first", "second"}));
}

// Setting the title to its current value raises no event. A new value replaces the text and raises
// title-changed once.
TEST_F(CTextViewTest, TitleReplacesTheTextOnlyWhenItChanges) {
    CTextView* view = textView("label", {{"title", "Hello"}});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(shown(*view), (std::vector<std::string>{"Hello"}));
    listenTo(view, {"title-changed"});
    ASSERT_EQ(test::takeMessage(view->setAttr(CString("title"), CString("Hello"), true)), "");
    EXPECT_TRUE(CEventTestObject::journal().empty());
    ASSERT_EQ(test::takeMessage(view->setAttr(CString("title"), CString("World"), true)), "");
    EXPECT_EQ(shown(*view), (std::vector<std::string>{"World"}));
    EXPECT_EQ(CEventTestObject::journal(), (std::vector<std::string>{"listener:title-changed"}));
}

// Horizontal: left 1, right 2, justify 3, and both center and middle 0. Vertical: top 1, while
// bottom, middle and center all read 0.
TEST_F(CTextViewTest, AlignmentsAndEditFlagsReadAsDocumented) {
    struct Case {
        const char* h;
        const char* v;
        std::int32_t alignment, vertical;
    };
    const Case cases[] = {
        {"left", "top", 1, 1},    {"right", "bottom", 2, 0}, {"justify", "middle", 3, 0},
        {"center", "center", 0, 0}, {"middle", "top", 0, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "label" + std::to_string(n++);
        CTextView* view = textView(name.c_str(), {{"title", "x"}, {"text-alignment", c.h}, {"text-alignment-v", c.v}});
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->textWrapper()->textAlignment, c.alignment) << c.h;
        EXPECT_EQ(view->textWrapper()->verticalAlignment, c.vertical) << c.v;
    }
    // All three edit flags are set together. Only editOnDblClick reads true, so double-click takes
    // precedence over the other two.
    CTextView* dbl = textView("dbl", {{"title", "x"}, {"is-editbox-on-dblclick", "true"},
                                      {"is-editbox-on-click", "true"}, {"is-editbox-on-singleclick", "true"}});
    ASSERT_NE(dbl, nullptr);
    EXPECT_TRUE(dbl->editOnDblClick());
    EXPECT_FALSE(dbl->editOnClick());
    EXPECT_FALSE(dbl->editOnSingleClick());
}

// An empty font name and an unknown font each return an error message. Neither replaces the font
// already in slot 3.
TEST_F(CTextViewTest, FontNameErrors) {
    CTextView* view = textView("label", {{"title", "x"}});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(test::takeMessage(view->setAttr(CString("font-name"), CString(""), true)),
              "Attribute 'font-name' is empty");
    EXPECT_EQ(test::takeMessage(view->setAttr(CString("font-name"), CString("ui.nofont"), true)),
              "Font 'ui.nofont' not found.");
    // The wrapper keeps the font it had.
    EXPECT_EQ(view->textWrapper()->fonts[3], &font);
}

// A template body is registered on root under the name "ui:value-list-manual". The views name it
// through value-list-manual-tag to create their tab group's list.
TEST_F(CTextViewTest, TabGroupListsItsMembersInInitOrder) {
    CObject* placeholder = nullptr;
    // Here the tag is "template" and the name is "ui:value-list-manual"; addTemplate below uses
    // that name.
    ASSERT_EQ(test::takeMessage(root->addChild(placeholder, CString("template"), CString("ui:value-list-manual"), false)), "");
    placeholder->setTemplateBody(new CAttrTemplateBody("ui:value-list-manual", {}));
    root->addTemplate(CString("ui:value-list-manual"), placeholder);
    CTextView* x = textView("x", {{"title", "x"}, {"tab-group", "a.b#c"}, {"value-list-manual-tag", "ui:value-list-manual"}});
    CTextView* y = textView("y", {{"title", "y"}, {"tab-group", "a.b#c"}, {"value-list-manual-tag", "ui:value-list-manual"}});
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(takeError(), "");
    // The group name "a.b#c" becomes part of the list's name, with both '.' and '#' turned into
    // "--".
    EXPECT_EQ(text(x->tabGroup()), ".tab-group-value-list-a--b--c");
    // The group's list is found from the window by the name the view reports.
    auto* list = dynamic_cast<CValueList*>(window->findObject(x->tabGroup()));
    ASSERT_NE(list, nullptr);
    const std::string yName = text(y->getFullName());
    ASSERT_EQ(list->itemCount(), 2);
    EXPECT_EQ(text(list->itemText(0)), text(x->getFullName()));
    EXPECT_EQ(text(list->itemText(1)), yName);
    // Releasing x removes its entry, and y moves up to index 0.
    x->release();
    ASSERT_EQ(list->itemCount(), 1);
    EXPECT_EQ(text(list->itemText(0)), yName);
}

// Per the test's comment, a max item count of 5 gives six rows. Each row is 13 (ascent 10 plus
// descent 3) and is separated by a spacing of 2: 6 × 13 + 5 × 2 = 88.
TEST_F(CTextViewTest, MaxItemCountSetsTheMaxTextHeight) {
    CTextView* view = textView("list", {{"title", "x"}, {"max-item-count", "5"}, {"paragraph-spacing", "2"}});
    ASSERT_NE(view, nullptr);
    // Ascent 10 and descent 3 at scale 1: six rows of 13 and five spacings of 2.
    EXPECT_NEAR(view->maxTextHeight(), 6 * 13.0 + 5 * 2.0, 0.05);
}

// A selection of 7 among four paragraphs is clamped to the last, 3, and one
// selected-paragraph-changed event is raised.
TEST_F(CTextViewTest, ClampSelectionNotifiesAndSelectsTheLastParagraph) {
    valueList("names", {"a", "b", "c", "d"});
    CTextView* view = textView("list", {{"text-source", "ui.names"}, {"allow-no-paragraphs", "true"},
                                        {"is-paragraph-selectable", "true"}});
    ASSERT_NE(view, nullptr);
    CTextWrapper& w = *view->textWrapper();
    w.selectedParagraph = 7;
    listenTo(view, {"selected-paragraph-changed"});
    EXPECT_EQ(test::takeMessage(view->clampSelection(true)), "");
    EXPECT_EQ(w.selectedParagraph, 3);
    EXPECT_EQ(CEventTestObject::journal(), (std::vector<std::string>{"listener:selected-paragraph-changed"}));

    // With no paragraphs and no selection, clamping changes nothing and raises no event.
    w.clearParagraphs();
    w.selectedParagraph = -1;
    CEventTestObject::journal().clear();
    EXPECT_EQ(test::takeMessage(view->clampSelection(true)), "");
    EXPECT_TRUE(CEventTestObject::journal().empty());
    EXPECT_EQ(w.selectedParagraph, -1);
}

// The read-only view's compact width follows the text alone. The editable view's is 2.0 wider,
// which `extra` removes before the check.
TEST_F(CTextViewTest, CompactSizeFollowsTheText) {
    struct Case {
        const char* readOnly;
        double extra;
    };
    for (const Case& c : {Case{"true", 0.0}, Case{"false", 2.0}}) {
        const std::string name = std::string("field-") + c.readOnly;
        CTextView* view = textView(name.c_str(), {{"title", "ab cd"}, {"is-read-only", c.readOnly}});
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(test::takeMessage(view->updateCompactSize()), "");
        // Five glyphs of 7.5 on whole pixels; one line of ascent 10 + descent 3.
        const double width = view->getDoubleAttr("compact-width") - c.extra;
        // Five glyphs of 7.5 make 37.5. Rounding to whole pixels may give 37 or 38, so the range
        // is 36 to 38.
        EXPECT_GE(width, 36.0);
        EXPECT_LE(width, 38.0);
        EXPECT_DOUBLE_EQ(view->getDoubleAttr("compact-height"), 13.0);
    }
}

// Paste replaces the whole text in both views, including the read-only one. The editable view
// keeps nothing of "ab", although its cursor sits inside the text.
TEST_F(CTextViewTest, PasteReplacesTheWholeTextReadOnlyOrNot) {
    CTextView* readout = textView("readout", {{"title", "1.00 kHz"}, {"is-read-only", "true"}});
    CTextView* field = textView("field", {{"title", "ab"}, {"is-read-only", "false"}});
    ASSERT_NE(readout, nullptr);
    ASSERT_NE(field, nullptr);
    setClipboardText(CString("2.5"));
    listenTo(readout, {"text-changed"});
    // The read-only view's "1.00 kHz" becomes "2.5", and text-changed is raised once.
    ASSERT_EQ(test::takeMessage(readout->onPaste()), "");
    EXPECT_EQ(shown(*readout), (std::vector<std::string>{"2.5"}));
    EXPECT_EQ(CEventTestObject::journal(), (std::vector<std::string>{"listener:text-changed"}));

    CTextWrapper& w = *field->textWrapper();
    w.setAvailableWidth(200.0);
    w.showCursor(false, false);
    w.setPositionFromIndex(0, 1, w.cursor, false, true, false);
    setClipboardText(CString("x[BR]y\r\nz"));
    ASSERT_EQ(test::takeMessage(field->onPaste()), "");
    // "[BR]" becomes a newline within a paragraph, while "\r\n" starts a new paragraph.
    EXPECT_EQ(shown(*field), (std::vector<std::string>{"x\ny", "z"}));
    EXPECT_FALSE(w.cursorVisible);

    // Copy puts the whole text on the clipboard, whatever was selected, and leaves no selection.
    setClipboardText(CString());
    w.showCursor(false, false);
    w.setPositionFromIndex(0, 0, w.cursor, false, true, false);
    ASSERT_EQ(test::takeMessage(field->onCopy()), "");
    // Copy writes the text back in its source form: the newline as "[BR]" and the paragraph break
    // as "\r\n".
    EXPECT_EQ(text(test::clipboardText()), "x[BR]y\r\nz");
    EXPECT_TRUE(w.isSelectionEmpty());
}

// Without a template for the group's list, init reports an error. Title, draw preparation and
// paste must still work afterwards.
TEST_F(CTextViewTest, FailingTabGroupLeavesAWorkingView) {
    // No template for the group's list: init fails, yet the view keeps a wrapper and draw items.
    auto* view = dynamic_cast<CTextView*>(begin(window, "field", {{"tab-group", "knobs"}}, "ui:textview"));
    ASSERT_NE(view, nullptr);
    // The error comes from the tab group setup; the view itself is still created.
    EXPECT_NE(takeError(), "");
    ASSERT_NE(view->textWrapper(), nullptr);
    view->textWrapper()->setFont(3, &font);
    ASSERT_EQ(test::takeMessage(view->setAttr(CString("title"), CString("still here"), true)), "");
    EXPECT_EQ(shown(*view), (std::vector<std::string>{"still here"}));
    EXPECT_TRUE(view->prepareDraw());
    ASSERT_EQ(test::takeMessage(view->onPaste()), "");
}

// No font is set, so the text height is zero. Revealing and scrolling must leave offset-y at
// exactly 0.25, and a finite value is checked first.
TEST_F(CTextViewTest, ScrollingWithoutTextHeightKeepsTheOffset) {
    // No font: the text has no height, and centring a paragraph must not divide by it.
    auto* view = dynamic_cast<CTextView*>(begin(window, "list", {{"placement", "overlay"}, {"width", "100%"},
                                                                 {"height", "100%"}, {"title", "a"}}, "ui:textview"));
    ASSERT_NE(view, nullptr);
    finish(view);
    finish(window);
    ASSERT_EQ(test::takeMessage(window->updateLayout()), "");
    ASSERT_EQ(test::takeMessage(view->setDoubleAttr(CString("offset-y"), 0.25, true)), "");
    // This call runs before any selection is set here; the next one runs with paragraph 0
    // selected.
    view->revealSelectedParagraph();
    view->textWrapper()->selectedParagraph = 0;
    view->revealSelectedParagraph();
    ASSERT_EQ(test::takeMessage(view->scrollParagraphIntoView(0.0)), "");
    const double offset = view->getDoubleAttr("offset-y");
    EXPECT_TRUE(std::isfinite(offset));
    EXPECT_DOUBLE_EQ(offset, 0.25);
}

// Three lines of 13 give 39. A limit of 32 lies 7 below the text, which still shows whole at 39 +
// 0.3 = 39.3. A limit of 30 lies 9 below, so the view is cut to 30.
TEST_F(CTextViewTest, MaxTextHeightLetsASlightlyTallerTextShowWhole) {
    struct Case {
        const char* limit;
        double height;   // of the view after the next layout report
    };
    // Three lines of 13: a text 7 units above the limit shows whole (+ 0.3), 9 above is cut.
    const Case cases[] = {{"32", 39.3}, {"30", 30.0}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "message" + std::to_string(n++);
        CTextView* view = textView(name.c_str(), {{"title", "one[BR]two[BR]three"}, {"max-text-height", c.limit}});
        ASSERT_NE(view, nullptr);
        double w = 0.0, h = 0.0;
        view->textWrapper()->getTextSize(w, h);
        ASSERT_DOUBLE_EQ(h, 39.0);
        // Replays the last area report, so the view recomputes its height from the text and the
        // limit.
        ASSERT_EQ(test::takeMessage(view->handleViewAreaUpdate(view->lastTotalRect(), view->lastClipRect())), "");
        EXPECT_NEAR(view->getDoubleAttr("height"), c.height, 1e-9) << c.limit;
    }
}

// A scrollable view with a vertical scroller and bar. For a text taller than the clip, ratio-y is
// the clip divided by the rounded text height, and offset-y is clamped to at most 1 − ratio. The
// bar's step is one line of 13 over the clip.
TEST_F(CTextViewTest, ScrollableViewPublishesRatiosAndALineStep) {
    auto* view = dynamic_cast<CTextView*>(begin(window, "notes", {{"placement", "overlay"}, {"width", "100%"},
                                                                  {"height", "100"}, {"is-scrollable", "true"},
                                                                  {"text-alignment-v", "top"}},
                                                "ui:textview"));
    ASSERT_NE(view, nullptr);
    view->textWrapper()->setFont(3, &font);
    CView* scroller = begin(view, "scroller-v", {{"placement", "overlay"}, {"width", "4"}, {"height", "100%"}});
    CView* bar = build(scroller, "bar", {{"placement", "overlay"}, {"width", "100%"}, {"height", "10"}});
    finish(scroller);
    finish(view);
    finish(window);
    ASSERT_EQ(takeError(), "");
    std::string title;
    // Twenty lines of 13 and more make the text far taller than the 100-high view.
    for (int i = 0; i < 20; ++i) title += "line[BR]";
    ASSERT_EQ(test::takeMessage(view->setAttr(CString("title"), CString(title.c_str()), true)), "");
    ASSERT_EQ(test::takeMessage(window->updateLayout()), "");
    ASSERT_EQ(view->getScrollerBar(), bar);
    // 0.99 lies beyond the largest offset; updateCompactSize below pulls it back.
    ASSERT_EQ(test::takeMessage(view->setDoubleAttr(CString("offset-y"), 0.99, true)), "");
    ASSERT_EQ(test::takeMessage(view->updateCompactSize()), "");
    double w = 0.0, h = 0.0;
    view->textWrapper()->getTextSize(w, h);
    const double clip = view->area()->clipRect().height;
    ASSERT_GT(h, clip);
    // For example, a clip of 100 over a rounded text height of 260 gives a ratio of about 0.385,
    // and the largest offset is then about 0.615.
    const double ratio = clip / std::round(h);
    EXPECT_NEAR(view->getDoubleAttr("ratio-y"), ratio, 1e-9);
    EXPECT_NEAR(view->getDoubleAttr("offset-y"), 1.0 - ratio, 1e-9);
    EXPECT_NEAR(bar->getDoubleAttr("scroll-step-size"), 13.0 / clip, 1e-9);
    // A short text fits: ratio 1, offset back to 0.
    ASSERT_EQ(test::takeMessage(view->setAttr(CString("title"), CString("short"), true)), "");
    // A text that fits gives a ratio of 1, and the offset returns to 0.
    EXPECT_DOUBLE_EQ(view->getDoubleAttr("ratio-y"), 1.0);
    EXPECT_DOUBLE_EQ(view->getDoubleAttr("offset-y"), 0.0);
}

} // namespace
} // namespace tal
