// In-place editing of text views: the edit box opens at the next layout report, the edit field
// takes the key focus, and Return, Escape, an unchanged and an empty text end the edit with their
// events in order; keys of the on-screen keyboard; Tab along a tab group; clicks and their results.
// The window's key focus is played by a small window object that blurs the focused view and
// focuses the named one, as the window layer does.
#include "UI/Controls/CTextView.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CObjectScheme.h"
#include "Core/CStringList.h"
#include "Core/CTemplateBody.h"
#include "Other/CFont.h"
#include "UI/BindingCreators.h"
#include "UI/CDynListObject.h"
#include "UI/CValueList.h"
#include "UI/Controls/CReadOutAlt.h"
#include "UI/Controls/CTextWrapper.h"
#include "UI/Controls/ControlCreators.h"
#include "UI/Resources/ResourceCreators.h"
#include "support/StreamTestHelpers.h"
#include "support/StubTextFont.h"
#include "support/ViewTestTree.h"
#include "support/WindowTestTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tal {
namespace {

// A function-local static so that the static event handlers of CFocusWindow, which have no fixture
// at hand, can append to it; SetUp clears it and takeEvents drains it.
std::vector<std::string>& focusEvents() {
    static std::vector<std::string> list;
    return list;
}

// "test:focus-window": moves the key focus on "change-key-focus" (blur of the focused view, then
// focus with "is-tab" on the named one) and records it; records "focus-lost" (and drops the focus),
// "reset-auto-click" and "close-window".
class CFocusWindow : public CRecordingWindowRenderer {
public:
    // Factory named in the creator table; initScheme below adds this window's handlers on top of
    // the recording renderer's scheme.
    static CObject* create() { return new CFocusWindow; }
    static void initScheme(CObjectScheme* scheme) {
        CRecordingWindowRenderer::initTestScheme(scheme);
        // Each handler is a static function that receives the object and the event arguments; the
        // object is cast back to CFocusWindow where its state is needed.
        scheme->addEventHandler(CString("change-key-focus")) = CEventHandler{nullptr, &changeFocus, true};
        scheme->addEventHandler(CString("focus-lost")) = CEventHandler{nullptr, &focusLost, true};
        scheme->addEventHandler(CString("reset-auto-click")) = CEventHandler{nullptr, &record, true};
    }
    // Registered only for "reset-auto-click", so the fixed journal text always names that event.
    static CError* record(CObject*, CAttrMap*) {
        focusEvents().push_back("window:reset-auto-click");
        return nullptr;
    }
    // Records the loss and then moves the focus to an empty name: the focused view gets "blur" and
    // no view gets "focus".
    static CError* focusLost(CObject* object, CAttrMap*) {
        focusEvents().push_back("window:focus-lost");
        return static_cast<CFocusWindow*>(object)->moveFocus(CString(), false);
    }
    // Expects both "key-focus-view" and "is-tab" in the arguments. With a name, the line reads for
    // example "window:change-key-focus window.list.temp-editbox.readout tab"; an empty name leaves
    // a trailing space, as in "window:change-key-focus ".
    static CError* changeFocus(CObject* object, CAttrMap* args) {
        const CString name = args->findValue("key-focus-view")->asText();
        const bool isTab = args->findValue("is-tab")->asInt() != 0;
        focusEvents().push_back("window:change-key-focus " + text(name) + (isTab ? " tab" : ""));
        return static_cast<CFocusWindow*>(object)->moveFocus(name, isTab);
    }
    // The old name is cleared before its "blur" runs, so even when blur returns an error the
    // window no longer counts that view as focused.
    CError* moveFocus(const CString& name, bool isTab) {
        if (CObject* old = focused.isEmpty() ? nullptr : findObject(focused)) {
            focused = CString();
            if (CError* err = old->runEvent(CString("blur"))) return err;
        }
        // An empty or unknown name ends the move after the blur, leaving nothing focused and
        // sending no "focus".
        CObject* next = name.isEmpty() ? nullptr : findObject(name);
        if (next == nullptr) return nullptr;
        focused = name;
        CAttrMap args;
        // The tab flag goes to the view as 1 or 0; the edit field uses it to select its whole text
        // on focus.
        args.findOrAdd("is-tab")->value.setInt(isTab ? 1 : 0);
        return next->runEvent(CString("focus"), &args);
    }
    // Full name of the view holding the key focus, or empty when none does.
    CString focused;
};

// The edit box: a frame whose child "readout" is an editable text view that ends the edit with
// Return, showing the box's title, in the box's tab group and paragraph index.
class CEditBoxBody : public CTemplateBody {
public:
    const CString& bodyTag() const override { return mTag; }
    CError* buildAttrs(CObject&) override { return nullptr; }
    // Copies the four attributes the box carries, as text, into the child's attributes, then
    // forces the child editable and accepting Return. The child is created as "readout". Font slot
    // 3 is set only when an object came back, and any creation error is returned.
    CError* buildChildren(CObject& box) override {
        CAttrMap attrs;
        const char* const copied[] = {"title", "paragraph-index", "tab-group", "temp-editbox-owner"};
        for (const char* name : copied)
            if (CAttrValue* v = box.attrs().findValue(name)) attrs.findOrAdd(name)->value.setText(v->asText());
        attrs.findOrAdd("is-read-only")->value.setText(CString("false"));
        attrs.findOrAdd("is-accept-enter")->value.setText(CString("true"));
        attrs.findOrAdd("value-list-manual-tag")->value.setText(CString("ui:value-list-manual"));
        CTextView* field = nullptr;
        CError* err = box.createChild(field, CString("ui:textview"), CString("readout"), false, nullptr, &attrs);
        if (field != nullptr) field->textWrapper()->setFont(3, font);
        return err;
    }
    CFont* font = nullptr;   // not owned

private:
    CString mTag = CString("ui:view");
};

// "test:sublist-dynlist": a root list of three items; item 1 opens list 11.
class CSubListDynList : public CDynListObject {
public:
    static CObject* create() { return new CSubListDynList; }
    // Only the root list (id 0) has items; any other id leaves out untouched.
    void getItems(std::int32_t listId, CStringList& out) override {
        if (listId != 0) return;
        for (const char* item : {"Copy", "Paste", "Reset"}) out.add(item);
    }
    // Id -1 asks for the root, which is 0. Within the root, index 1 gives sub-list 11, and every
    // other pair gives -1. For example, (0, 1) gives 11 and (0, 2) gives -1.
    std::int32_t getSubListId(std::int32_t listId, std::int32_t index) override {
        if (listId == -1) return 0;
        return listId == 0 && index == 1 ? 11 : -1;
    }
};

class CTextViewEditTest : public CViewTestTree {
protected:
    // Order matters here: the creator tables come before any object of their types, and the
    // templates before the views that name them. The focus window comes before the "window"
    // attribute that points at it, and the value list is filled before a view reads it through
    // "ui.names".
    void SetUp() override {
        CViewTestTree::SetUp();
        // The lambda runs once per process, so later tests skip registration. The two library
        // tables may already be registered, so only the test table's result is checked.
        static const bool registered = [] {
            static const CCreatorTableEntry table[] = {
                {"test:focus-window", &CFocusWindow::create, &CFocusWindow::initScheme},
                {"test:sublist-dynlist", &CSubListDynList::create, &CObject::initScheme},
                {"", nullptr, nullptr},
            };
            CCreatorRegistry::instance().registerTable(kBindingCreatorTable);   // may be registered already
            CCreatorRegistry::instance().registerTable(kControlCreatorTable);   // may be registered already
            return CCreatorRegistry::instance().registerTable(table) == 0;
        }();
        ASSERT_TRUE(registered);
        // The journal is static and outlives each test, so it is emptied before any view is built.
        focusEvents().clear();
        fillStubFont(font);
        // The body is handed to the placeholder in addTemplate. Its font points at the fixture's
        // font, which has just been filled.
        auto* body = new CEditBoxBody;
        body->font = &font;
        addTemplate("ui:editbox-popup", body);
        addTemplate("ui:value-list-manual", new CAttrTemplateBody("ui:value-list-manual", {}));
        window = beginWindow("window", {{"width", "200"}, {"height", "200"}});
        CObject* object = nullptr;
        ASSERT_EQ(test::takeMessage(window->addChild(object, CString("test:focus-window"), CString("focus"), false)), "");
        focus = dynamic_cast<CFocusWindow*>(object);
        ASSERT_NE(focus, nullptr);
        // The window's "window" attribute names the focus window; the tests expect the focus moves
        // of this window's views to arrive there as "change-key-focus" and "focus-lost".
        ASSERT_EQ(test::takeMessage(window->setAttr(CString("window"), focus->getFullName(), false)), "");
        CObject* list = nullptr;
        // The shared list "ui.names" that the bank lists read. Its three items make paragraph 1
        // "Bank B".
        ASSERT_EQ(test::takeMessage(ui->addChild(list, CString("ui:value-list-manual"), CString("names"), false)), "");
        names = dynamic_cast<CValueList*>(list);
        ASSERT_EQ(test::takeMessage(names->init()), "");
        CStringList items;
        for (const char* item : {"Bank A", "Bank B", "Bank C"}) items.add(item);
        ASSERT_EQ(test::takeMessage(names->setItems(items)), "");
    }
    // A "template" placeholder under the root carries the body and is registered under the same
    // name, so a view's "...-tag" attribute can name it.
    void addTemplate(const char* name, CTemplateBody* body) {
        CObject* placeholder = nullptr;
        ASSERT_EQ(test::takeMessage(root->addChild(placeholder, CString("template"), CString(name), false)), "");
        placeholder->setTemplateBody(body);
        root->addTemplate(CString(name), placeholder);
    }
    // Begins the view, sets the font on slot 3 before finishing it, and returns null (with a
    // failed expectation) when the created object is not a text view.
    CTextView* textView(const char* name, Attrs attrs) {
        auto* view = dynamic_cast<CTextView*>(begin(window, name, attrs, "ui:textview"));
        EXPECT_NE(view, nullptr);
        if (view == nullptr) return nullptr;
        view->textWrapper()->setFont(3, &font);
        finish(view);
        return view;
    }
    // The bank list of a preset manager: edited in place, events recorded as "list:<event>".
    CTextView* bankList() {
        // Paragraph 1 starts selected, so beginEditParagraph(-1, ...) edits "Bank B".
        // "editbox-empty-value" turns an emptied edit into "Bank".
        CTextView* view = textView("list", {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"},
                                            {"text-source", "ui.names"}, {"allow-no-paragraphs", "true"},
                                            {"is-paragraph-selectable", "true"}, {"is-paragraph-hoverable", "true"},
                                            {"selected-paragraph", "1"}, {"editbox-popup-tag", "ui:editbox-popup"},
                                            {"editbox-placement", "overlay"}, {"is-editbox-full", "true"},
                                            {"editbox-empty-value", "Bank"}});
        finish(window);
        EXPECT_EQ(takeError(), "");
        // The listener labelled "list" journals each of the four events below as "list:<event>".
        CEventTestObject* listener = addListener(ui, "list");
        for (const char* event : {"editbox-shown", "editbox-hidden", "text-changed", "paragraph-text-changed"})
            listener->listenObject(view->getFullName(), CString(event), CString("on"));
        return view;
    }
    // Adds a listener named by label that journals one event of sender as "<label>:<event>".
    void recordEvent(CObject* sender, const char* label, const char* event) {
        CEventTestObject* listener = addListener(ui, label);
        listener->listenObject(sender->getFullName(), CString(event), CString("on"));
    }
    // Journal lines of the listeners and the focus window, in order.
    std::vector<std::string> takeEvents() {
        std::vector<std::string> out;
        for (const std::string& e : CEventTestObject::journal()) out.push_back(e);
        for (const std::string& e : focusEvents()) out.push_back(e);
        CEventTestObject::journal().clear();
        focusEvents().clear();
        return out;
    }
    // Sends one key press with the given code as "keycode", as the window layer would.
    CError* key(CObject* view, std::int32_t code) {
        CAttrMap args;
        args.findOrAdd("keycode")->value.setInt(code);
        return view->runEvent(CString("key-press"), &args);
    }
    // Sends each character's code as its own key press, stopping at the first error; "xy" sends
    // 'x' and then 'y'.
    CError* type(CObject* view, const char* text) {
        for (const char* p = text; *p != 0; ++p)
            if (CError* err = key(view, *p)) return err;
        return nullptr;
    }
    // The layout report that opens a requested edit box.
    CError* report(CTextView* view) { return view->handleViewAreaUpdate(view->lastTotalRect(), view->lastClipRect()); }
    // The texts of the view's paragraphs in order, as laid out by its text wrapper.
    static std::vector<std::string> shown(const CTextView& view) {
        std::vector<std::string> out;
        for (int i = 0; i < view.textWrapper()->paragraphCount(); ++i) out.push_back(text(view.textWrapper()->paragraph(i).text));
        return out;
    }

    CFont font;
    CView* window = nullptr;
    CFocusWindow* focus = nullptr;
    CValueList* names = nullptr;
};

TEST_F(CTextViewEditTest, EditBoxOpensAtTheNextLayoutReportWithTheFieldFocused) {
    CTextView* list = bankList();
    ASSERT_NE(list, nullptr);
    takeEvents();
    // -1 edits the selected paragraph. The box is only requested here, with no path, until the
    // layout report creates it.
    ASSERT_EQ(test::takeMessage(list->beginEditParagraph(-1, false)), "");
    EXPECT_TRUE(list->editBoxPending());
    EXPECT_TRUE(list->editBoxPath().isEmpty());
    ASSERT_EQ(test::takeMessage(report(list)), "");
    EXPECT_FALSE(list->editBoxPending());
    EXPECT_EQ(list->editedParagraph(), 1);
    // The box is created as a child of the list named "temp-editbox"; its field is "readout"
    // inside it.
    const std::string box = text(list->getFullName()) + ".temp-editbox";
    EXPECT_EQ(text(list->editBoxPath()), box);
    auto* field = dynamic_cast<CTextView*>(list->findObject(list->editBoxPath() + CString(".readout")));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasKeyFocus());
    EXPECT_EQ(shown(*field), (std::vector<std::string>{"Bank B"}));
    // The focus came with "is-tab": the whole text is selected.
    EXPECT_EQ(text(field->textWrapper()->selectionClipboardText()), "Bank B");
    // Opening closes any box left open first.
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"list:editbox-hidden", "list:editbox-shown",
                                                      "window:change-key-focus " + box + ".readout tab"}));
}

TEST_F(CTextViewEditTest, EndingAnEditGivesItsEventsInOrder) {
    struct Case {
        const char* name;
        const char* typed;       // replaces the selected text; null: typed nothing
        std::int32_t endKey;
        std::vector<std::string> paragraphs;
        std::vector<std::string> events;
    };
    // Each case types into paragraph 1 and ends the edit. Return with a change writes the text and
    // fires both change events; Escape discards it and gives the window "focus-lost" instead of a
    // focus change. Return without a change fires no change event, and an emptied text becomes the
    // empty value "Bank".
    const Case cases[] = {
        {"return", "Mixing", CTextWrapper::kKeyReturn, {"Bank A", "Mixing", "Bank C"},
         {"list:editbox-hidden", "list:text-changed", "list:paragraph-text-changed", "window:change-key-focus "}},
        {"escape", "Mixing", CTextWrapper::kKeyEscape, {"Bank A", "Bank B", "Bank C"},
         {"list:editbox-hidden", "window:focus-lost"}},
        {"unchanged", nullptr, CTextWrapper::kKeyReturn, {"Bank A", "Bank B", "Bank C"},
         {"list:editbox-hidden", "window:change-key-focus "}},
        {"empty", "", CTextWrapper::kKeyReturn, {"Bank A", "Bank", "Bank C"},
         {"list:editbox-hidden", "list:text-changed", "list:paragraph-text-changed", "window:change-key-focus "}},
    };
    CTextView* list = bankList();
    ASSERT_NE(list, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The title is set to an empty text before every case, and the items are reset because an
        // earlier case may have rewritten paragraph 1.
        ASSERT_EQ(test::takeMessage(list->setAttr(CString("title"), CString(""), true)), "");
        CStringList items;
        for (const char* item : {"Bank A", "Bank B", "Bank C"}) items.add(item);
        ASSERT_EQ(test::takeMessage(names->setItems(items)), "");
        ASSERT_EQ(test::takeMessage(list->beginEditParagraph(1, false)), "");
        ASSERT_EQ(test::takeMessage(report(list)), "");
        CObject* field = list->findObject(list->editBoxPath() + CString(".readout"));
        ASSERT_NE(field, nullptr);
        if (c.typed != nullptr) {
            // The focus with "is-tab" selected the whole text, so one Backspace clears it before
            // the new text is typed.
            ASSERT_EQ(test::takeMessage(key(field, CTextWrapper::kKeyBackspace)), "");   // the selected text
            ASSERT_EQ(test::takeMessage(type(field, c.typed)), "");
        }
        takeEvents();
        ASSERT_EQ(test::takeMessage(key(field, c.endKey)), "");
        // The edit box is already closed by the time the change events fire: "editbox-hidden"
        // comes first in every case.
        EXPECT_EQ(takeEvents(), c.events);
        EXPECT_EQ(shown(*list), c.paragraphs);
        EXPECT_TRUE(list->editBoxPath().isEmpty());
        EXPECT_EQ(list->editedParagraph(), -1);
    }
}

TEST_F(CTextViewEditTest, OnScreenKeyboardKeys) {
    CTextView* field = textView("field", {{"title", ""}, {"is-read-only", "false"}});
    finish(window);
    ASSERT_NE(field, nullptr);
    // The caps button is a listener whose "is-active" attribute the field toggles. It starts off,
    // so letters arrive lower-case.
    CEventTestObject* caps = addListener(ui, "caps");
    ASSERT_EQ(test::takeMessage(caps->setAttr(CString("is-active"), CString("false"), false)), "");
    // Focused as the window focuses a field through Tab: the cursor goes to the end of the text.
    CAttrMap tab;
    tab.findOrAdd("is-tab")->value.setInt(1);
    ASSERT_EQ(test::takeMessage(field->runEvent(CString("focus"), &tab)), "");
    // Sends one on-screen key by its label, with the caps button's full name so that the field can
    // read and toggle it.
    const auto press = [&](const char* label) {
        CAttrMap args;
        args.findOrAdd("key")->value.setText(CString(label));
        args.findOrAdd("caps-button")->value.setText(caps->getFullName());
        return test::takeMessage(field->runEvent(CString("virtual-keyboard-press"), &args));
    };
    struct Step {
        const char* key;
        const char* text;   // the field's text after the key
    };
    // "CAPS" changes no text but switches case: after the first one "Q" types an upper-case Q, and
    // after the second "W" is lower-case again. "Bkspace" removes the last character, from "q7Q."
    // back to "q7Q".
    const Step steps[] = {{"Q", "q"}, {"7", "q7"}, {"CAPS", "q7"}, {"Q", "q7Q"}, {".", "q7Q."},
                          {"Bkspace", "q7Q"}, {"CAPS", "q7Q"}, {"W", "q7Qw"}, {" ", "q7Qw "}};
    for (const Step& s : steps) {
        ASSERT_EQ(press(s.key), "") << s.key;
        EXPECT_EQ(shown(*field), (std::vector<std::string>{s.text})) << s.key;
    }
    // Two CAPS presses leave the button inactive again.
    EXPECT_FALSE(caps->getBoolAttr("is-active"));
    takeEvents();
    // "Cancel" ends the edit like Escape: the window loses the focus and the wrapper marks
    // escapePressed.
    ASSERT_EQ(press("Cancel"), "");
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"window:focus-lost"}));
    EXPECT_TRUE(field->textWrapper()->escapePressed);
}

TEST_F(CTextViewEditTest, TabMovesAlongTheGroupSkippingHiddenAndDisabledMembers) {
    std::vector<CTextView*> views;
    for (const char* name : {"a", "b", "c", "d"})
        views.push_back(textView(name, {{"title", name}, {"tab-group", "knobs"}, {"is-read-only", "false"},
                                        {"value-list-manual-tag", "ui:value-list-manual"}}));
    finish(window);
    ASSERT_EQ(takeError(), "");
    // With "c" disabled, the group order a, b, d is traversed. Forward from b skips to d, forward
    // from d wraps to a, and Shift from a wraps back to d, then from d goes back past c to b.
    ASSERT_EQ(test::takeMessage(views[2]->setIntAttr(CString("is-disabled"), 1, true)), "");
    struct Step {
        int from;
        bool shift;
        int to;
    };
    const Step steps[] = {{0, false, 1}, {1, false, 3}, {3, false, 0}, {0, true, 3}, {3, true, 1}};
    for (const Step& s : steps) {
        takeEvents();
        CAttrMap args;
        args.findOrAdd("keycode")->value.setInt(CTextWrapper::kKeyTab);
        args.findOrAdd("is-shift")->value.setBool(s.shift);
        ASSERT_EQ(test::takeMessage(views[std::size_t(s.from)]->runEvent(CString("key-press"), &args)), "");
        EXPECT_EQ(takeEvents(), (std::vector<std::string>{"window:change-key-focus " +
                                                          text(views[std::size_t(s.to)]->getFullName()) + " tab"}))
            << s.from << (s.shift ? " back" : "");
    }
}

// A scrolled list: the events give the pointer relative to the visible part, the rows lie in the
// whole list, which scrolling moves up. A click selects (and a move hovers) the row under the
// pointer, at every scroll position.
TEST_F(CTextViewEditTest, AClickInAScrolledListSelectsTheRowUnderThePointer) {
    // Forty items, so the list overflows its 200-pixel view and can scroll.
    CStringList items;
    for (int i = 0; i < 40; ++i) items.add(CString(("Colour " + std::to_string(i)).c_str()));
    ASSERT_EQ(test::takeMessage(names->setItems(items)), "");
    CTextView* list = textView("list", {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"},
                                        {"text-source", "ui.names"}, {"is-read-only", "true"},
                                        {"is-scrollable", "true"}, {"text-alignment-v", "top"},
                                        {"is-paragraph-selectable", "true"}, {"is-paragraph-hoverable", "true"}});
    finish(window);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(test::takeMessage(window->updateLayout()), "");
    CTextWrapper& w = *list->textWrapper();
    for (double offset : {0.0, 0.25, 0.5}) {
        SCOPED_TRACE(offset);
        // The offset is a fraction of the scroll range; after layout, the clip rectangle's top
        // lies below the total rectangle's top by the scrolled amount.
        ASSERT_EQ(test::takeMessage(list->setDoubleAttr(CString("offset-y"), offset, true)), "");
        ASSERT_EQ(test::takeMessage(window->updateLayout()), "");
        const double scrolled = list->lastClipRect().y - list->lastTotalRect().y;
        if (offset > 0.0) {
            ASSERT_GT(scrolled, 0.0);
        }
        // Row 3 of the visible part, wherever the list stands.
        const double y = 3 * (w.paragraph(1).top - w.paragraph(0).top) + 3.0;
        int expected = -1;
        for (int k = 0; k < w.paragraphCount(); ++k)
            if (w.paragraph(k).top <= y + scrolled)
                expected = k;
        CAttrMap at;
        at.findOrAdd("x")->value.setReal(5.0);
        at.findOrAdd("y")->value.setReal(y);
        ASSERT_EQ(test::takeMessage(list->runEvent(CString("mouse-move"), &at)), "");
        EXPECT_EQ(w.hoverParagraph, expected);
        ASSERT_EQ(test::takeMessage(list->runEvent(CString("mouse-press"), &at)), "");
        ASSERT_EQ(test::takeMessage(list->runEvent(CString("mouse-release"), &at)), "");
        EXPECT_EQ(w.selectedParagraph, expected);
    }
}

TEST_F(CTextViewEditTest, ClickSelectsAndWritesTheResultIndex) {
    CObject* target = nullptr;
    // The listener "opener" is the result target; the click writes the chosen index to its
    // "chosen" attribute.
    ASSERT_EQ(test::takeMessage(ui->addChild(target, CString("test:listener"), CString("opener"), false)), "");
    CTextView* list = textView("list", {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"},
                                        {"text-source", "ui.names"}, {"allow-no-paragraphs", "true"},
                                        {"is-read-only", "true"}, {"is-paragraph-selectable", "true"},
                                        {"is-paragraph-hoverable", "true"}, {"result-target", "ui.opener"},
                                        {"result-target-index-attr", "chosen"}});
    finish(window);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(test::takeMessage(window->updateLayout()), "");
    recordEvent(list, "list", "selected-paragraph-changed");
    takeEvents();
    CTextWrapper& w = *list->textWrapper();
    // A full click is a move, a press and a release at the same point, stopping at the first
    // error.
    const auto click = [&](double y) {
        CAttrMap at;
        at.findOrAdd("x")->value.setReal(5.0);
        at.findOrAdd("y")->value.setReal(y);
        std::string error = test::takeMessage(list->runEvent(CString("mouse-move"), &at));
        if (error.empty()) error = test::takeMessage(list->runEvent(CString("mouse-press"), &at));
        if (error.empty()) error = test::takeMessage(list->runEvent(CString("mouse-release"), &at));
        return error;
    };
    // Three pixels into paragraph 2: it becomes selected, "chosen" gets 2, and the window is asked
    // to reset its auto-click.
    ASSERT_EQ(click(w.paragraph(2).top + 3.0), "");
    EXPECT_EQ(w.selectedParagraph, 2);
    EXPECT_EQ(target->getIntAttr("chosen"), 2);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"list:selected-paragraph-changed", "window:reset-auto-click"}));
    // The same paragraph again sends nothing.
    ASSERT_EQ(test::takeMessage(target->setIntAttr(CString("chosen"), -1, false)), "");
    ASSERT_EQ(click(w.paragraph(2).top + 3.0), "");
    EXPECT_EQ(target->getIntAttr("chosen"), -1);
    EXPECT_TRUE(takeEvents().empty());
    // Below the last paragraph nothing is selected.
    ASSERT_EQ(click(w.paragraph(2).top + 100.0), "");
    EXPECT_EQ(w.selectedParagraph, 2);
}

// A field whose popups cannot be closed (the on-screen keyboard's window fails).
class CStuckKeyboardField : public CTextView {
public:
    static CObject* create() { return new CStuckKeyboardField; }
    // Every popup toggle fails with this error, so each attempt to close the on-screen keyboard
    // fails.
    CError* onPopupToggle(CAttrMap&) override { return newError("keyboard window failed"); }
};

TEST_F(CTextViewEditTest, BlurEndsTheEditEvenWhenTheKeyboardFailsToClose) {
    // Registered once per process; later runs of this test reuse the entry.
    static const bool registered = CCreatorRegistry::instance().registerTable([] {
        static const CCreatorTableEntry table[] = {
            {"test:stuck-keyboard-field", &CStuckKeyboardField::create, &CTextView::initScheme},
            {"", nullptr, nullptr},
        };
        return table;
    }()) == 0;
    ASSERT_TRUE(registered);
    CObject* settings = nullptr;
    ASSERT_EQ(test::takeMessage(ui->addChild(settings, CString("ui:global-settings"), CString("global-settings"), false)), "");
    auto* field = dynamic_cast<CTextView*>(begin(window, "field", {{"title", "abc"}, {"is-read-only", "false"},
                                                                   {"is-virtual-keyboard-allowed", "true"},
                                                                   {"paragraph-index", "2"}},
                                                 "test:stuck-keyboard-field"));
    ASSERT_NE(field, nullptr);
    field->textWrapper()->setFont(3, &font);
    finish(field);
    finish(window);
    ASSERT_EQ(takeError(), "");
    recordEvent(field, "field", "editbox-text-changed");
    CAttrMap tab;
    tab.findOrAdd("is-tab")->value.setInt(1);
    // The focus with "is-tab" on an editable field that allows the keyboard only asks for the
    // keyboard; it is not opened yet.
    ASSERT_EQ(test::takeMessage(field->runEvent(CString("focus"), &tab)), "");
    EXPECT_TRUE(field->virtualKeyboardPending());
    ASSERT_EQ(test::takeMessage(type(field, "xy")), "");
    takeEvents();
    // The blur returns the keyboard's error but still ends the edit: the focus and the cursor are
    // gone, the typed text stays, and "editbox-text-changed" has fired.
    EXPECT_EQ(test::takeMessage(field->runEvent(CString("blur"))), "keyboard window failed");
    EXPECT_FALSE(field->hasKeyFocus());
    EXPECT_FALSE(field->textWrapper()->cursorVisible);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"field:editbox-text-changed"}));
    EXPECT_EQ(shown(*field), (std::vector<std::string>{"xy"}));
}

// A text view whose popups are recorded instead of opened: each "popup-toggle" adds a line of its
// parameters, and one with a "popup-tag" records `popupPath` as the popup it opened.
CString recordedPopupPath;

// Records a "popup-toggle" of view and, for one with a "popup-tag", answers as the window layer does:
// the popup at recordedPopupPath is the view's local one.
CError* recordPopupToggle(CView& view, CAttrMap& args) {
    // Builds one line from the arguments in map order, as "key=value" pairs after "popup-toggle";
    // a toggle without arguments is journalled as plain "popup-toggle".
    std::string line = "popup-toggle";
    for (auto* n = args.first(); n != nullptr; n = CAttrMap::next(n))
        line += " " + text(n->key) + "=" + text(n->value.asText());
    focusEvents().push_back(line);
    // A toggle with "popup-tag" is answered as an opened local popup whose window is
    // recordedPopupPath, so the view's popup list then holds that window.
    if (args.findValue("popup-tag") != nullptr) {
        CAttrMap created;
        created.findOrAdd("is-local-popup")->value.setBool(true);
        created.findOrAdd("window")->value.setText(recordedPopupPath);
        view.popups().created(view, &view.popups(), created);
    }
    return nullptr;
}

class CPopupRecordingView : public CTextView {
public:
    static CObject* create() { return new CPopupRecordingView; }
    CError* onPopupToggle(CAttrMap& args) override { return recordPopupToggle(*this, args); }
};

// The in-place readout with its popups recorded the same way.
class CPopupRecordingReadout : public CReadOutAlt {
public:
    static CObject* create() { return new CPopupRecordingReadout; }
    CError* onPopupToggle(CAttrMap& args) override { return recordPopupToggle(*this, args); }
};

class CTextViewPopupTest : public CTextViewEditTest {
protected:
    // Adds the recording view and readout types once per process, on top of the base fixture's
    // setup.
    void SetUp() override {
        CTextViewEditTest::SetUp();
        static const bool registered = CCreatorRegistry::instance().registerTable([] {
            static const CCreatorTableEntry table[] = {
                {"test:popup-recording-textview", &CPopupRecordingView::create, &CTextView::initScheme},
                {"test:popup-recording-readout", &CPopupRecordingReadout::create, &CReadOutAlt::initScheme},
                {"", nullptr, nullptr},
            };
            return table;
        }()) == 0;
        ASSERT_TRUE(registered);
    }
    // Moves the key focus to the field, then reports its area as the next layout pass would.
    std::string focusAndReport(CView* field) {
        // The focus window's move sends "blur" to the old field and "focus" with "is-tab" to this
        // one; the area report that follows is what opens a requested keyboard.
        std::string error = test::takeMessage(focus->moveFocus(field->getFullName(), true));
        if (error.empty()) error = test::takeMessage(field->handleViewAreaUpdate(field->lastTotalRect(), field->lastClipRect()));
        return error;
    }
    // Like textView, but builds the popup-recording type so that its toggles land in the journal.
    CTextView* recordingView(const char* name, Attrs attrs) {
        auto* view = dynamic_cast<CTextView*>(begin(window, name, attrs, "test:popup-recording-textview"));
        EXPECT_NE(view, nullptr);
        if (view == nullptr) return nullptr;
        view->textWrapper()->setFont(3, &font);
        finish(view);
        return view;
    }
};

TEST_F(CTextViewPopupTest, AutoClickOpensTheSubListOfTheItemUnderThePointer) {
    CObject* object = nullptr;
    ASSERT_EQ(test::takeMessage(ui->addChild(object, CString("test:sublist-dynlist"), CString("menu"), false)), "");
    CTextView* list = recordingView("list", {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"},
                                             {"text-source", "ui.menu"}, {"allow-no-paragraphs", "true"},
                                             {"is-read-only", "true"}, {"is-paragraph-selectable", "true"}});
    finish(window);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(test::takeMessage(window->updateLayout()), "");
    CTextWrapper& w = *list->textWrapper();
    // Sends "auto-click" 3 pixels into paragraph p, at x = 5.
    const auto autoClick = [&](std::int32_t p) {
        CAttrMap at;
        at.findOrAdd("x")->value.setReal(5.0);
        at.findOrAdd("y")->value.setReal(w.paragraph(p).top + 3.0);
        return test::takeMessage(list->runEvent(CString("auto-click"), &at));
    };
    takeEvents();
    // Item 1 opens list 11: the view's popup closes, then the sub-list opens to the right.
    ASSERT_EQ(autoClick(1), "");
    CAttrValue top;   // the item's top in layout units, as a real parameter reads
    top.setReal(w.paragraph(1).top);
    // The first toggle has no arguments and closes the view's open popup. The second opens the
    // sub-list for parent list 0, item 1, aligned to the right of the list and shifted down to the
    // item's top.
    EXPECT_EQ(takeEvents(),
              (std::vector<std::string>{
                  "popup-toggle",
                  "popup-toggle is-local-popup=1 is-popup-window=0 is-same-width=0 original-opener={original-opener} "
                  "popup-dynamic-list-parent-id=0 popup-dynamic-list-parent-item=1 popup-inner-border=LR6 "
                  "popup-result-target-redirect-attr=original-opener popup-tag=ui:window-app-popup-list "
                  "popup-text-alignment=left shift-x=-5 shift-y=" + text(top.asText()) + " window-alignment=right"}));
    // The same item again opens nothing; an item without a sub-list only closes the open popup and
    // is not selected, so that a click on it chooses it rather than cancelling the list.
    ASSERT_EQ(autoClick(1), "");
    // Item 1 again: its sub-list is already open, so no toggle is sent, and item 1 stays selected.
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(w.selectedParagraph, 1);
    ASSERT_EQ(autoClick(2), "");
    // Item 2 has no sub-list: only the closing toggle is sent, and the selection stays on item 1.
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"popup-toggle"}));
    EXPECT_EQ(w.selectedParagraph, 1);
}

TEST_F(CTextViewPopupTest, ASecondFieldClosesTheFirstKeyboard) {
    CObject* settings = nullptr;
    ASSERT_EQ(test::takeMessage(ui->addChild(settings, CString("ui:global-settings"), CString("global-settings"), false)), "");
    CObject* keyboard = nullptr;
    // A recording window renderer plays the keyboard window; as recordedPopupPath it becomes the
    // popup that each keyboard toggle reports as opened.
    ASSERT_EQ(test::takeMessage(ui->addChild(keyboard, CString("test:window-renderer"), CString("keyboard"), false)), "");
    recordedPopupPath = keyboard->getFullName();
    std::vector<CTextView*> fields;
    for (const char* name : {"first", "second"})
        fields.push_back(recordingView(name, {{"title", "1"}, {"is-read-only", "false"}, {"is-virtual-keyboard-allowed", "true"},
                                              {"virtual-keyboard-tag", "ui:digit-pad"}}));
    finish(window);
    ASSERT_EQ(takeError(), "");
    takeEvents();
    ASSERT_EQ(focusAndReport(fields[0]), "");
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"popup-toggle is-popup-toggle-always-create=true popup-tag=ui:digit-pad "
                                                      "window-alignment=bottom-local-center"}));
    // The focus window remembers the opened keyboard's path as "last-virtual-keyboard"; the
    // keyboard itself has received nothing yet.
    EXPECT_EQ(text(focus->getTextAttr("last-virtual-keyboard")), text(keyboard->getFullName()));
    auto* recorded = static_cast<CRecordingWindowRenderer*>(keyboard);
    EXPECT_TRUE(recorded->events.empty());
    // The second field's focus blurs the first (which closes its popup) and closes the recorded
    // keyboard before its own opens.
    ASSERT_EQ(focusAndReport(fields[1]), "");
    // Opening the second field's keyboard first closes the remembered one, which the renderer
    // journals as "close-window".
    EXPECT_EQ(recorded->events, (std::vector<std::string>{"close-window"}));
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"popup-toggle",
                                                      "popup-toggle is-popup-toggle-always-create=true popup-tag=ui:digit-pad "
                                                      "window-alignment=bottom-local-center"}));
}

// The in-place readout opens its on-screen keyboard the same way: the focus asks for it, the next
// layout report opens it below the field, and a second readout's focus closes the first keyboard.
// Without the setting no keyboard opens.
TEST_F(CTextViewPopupTest, AReadoutOpensItsKeyboardAtTheNextLayoutReport) {
    CObject* settings = nullptr;
    ASSERT_EQ(test::takeMessage(ui->addChild(settings, CString("ui:global-settings"), CString("global-settings"), false)), "");
    CObject* keyboard = nullptr;
    ASSERT_EQ(test::takeMessage(ui->addChild(keyboard, CString("test:window-renderer"), CString("keyboard"), false)), "");
    recordedPopupPath = keyboard->getFullName();
    std::vector<CView*> fields;
    for (const char* name : {"first", "second"})
        fields.push_back(build(window, name, {{"title", "1.0"}, {"is-virtual-keyboard-allowed", "true"},
                                              {"virtual-keyboard-tag", "ui:digit-pad"}},
                               "test:popup-recording-readout"));
    finish(window);
    ASSERT_EQ(takeError(), "");
    const auto toggles = [&] {
        std::vector<std::string> out;
        for (const std::string& e : takeEvents())
            if (e.rfind("popup-toggle", 0) == 0) out.push_back(e);
        return out;
    };
    // With "show-virtual-keyboard" off, neither the focus nor the area report sends a toggle.
    ASSERT_EQ(test::takeMessage(settings->setAttr(CString("show-virtual-keyboard"), CString("false"), true)), "");
    takeEvents();
    ASSERT_EQ(focusAndReport(fields[0]), "");
    EXPECT_TRUE(toggles().empty());   // the setting is off
    ASSERT_EQ(test::takeMessage(settings->setAttr(CString("show-virtual-keyboard"), CString("true"), true)), "");
    // Moving the focus to nothing blurs the first readout, so the next move is a fresh focus after
    // the setting changed.
    ASSERT_EQ(test::takeMessage(focus->moveFocus(CString(), true)), "");
    takeEvents();
    ASSERT_EQ(test::takeMessage(focus->moveFocus(fields[0]->getFullName(), true)), "");
    EXPECT_TRUE(toggles().empty());   // asked for, not yet opened
    ASSERT_EQ(test::takeMessage(fields[0]->handleViewAreaUpdate(fields[0]->lastTotalRect(), fields[0]->lastClipRect())), "");
    EXPECT_EQ(toggles(), (std::vector<std::string>{"popup-toggle is-popup-toggle-always-create=true popup-tag=ui:digit-pad "
                                                      "window-alignment=bottom-local-center"}));
    EXPECT_EQ(text(focus->getTextAttr("last-virtual-keyboard")), text(keyboard->getFullName()));
    // A later report opens nothing more.
    ASSERT_EQ(test::takeMessage(fields[0]->handleViewAreaUpdate(fields[0]->lastTotalRect(), fields[0]->lastClipRect())), "");
    EXPECT_TRUE(toggles().empty());
    auto* recorded = static_cast<CRecordingWindowRenderer*>(keyboard);
    recorded->events.clear();
    ASSERT_EQ(focusAndReport(fields[1]), "");
    EXPECT_EQ(recorded->events, (std::vector<std::string>{"close-window"}));
    EXPECT_EQ(toggles(), (std::vector<std::string>{"popup-toggle",
                                                      "popup-toggle is-popup-toggle-always-create=true popup-tag=ui:digit-pad "
                                                      "window-alignment=bottom-local-center"}));
}

// A list whose paragraphs carry a remove glyph (the image set's "ArrowSm" range stands in for it).
class CTextViewRemoveTest : public CTextViewEditTest {
protected:
    void SetUp() override {
        CTextViewEditTest::SetUp();
        // The image-set type is registered only when no earlier test has done so; a failed
        // registration stops SetUp.
        if (CCreatorRegistry::instance().find(CString("imageset")) == nullptr) {
            ASSERT_EQ(CCreatorRegistry::instance().registerTable(kResourceCreatorTable), 0);
        }
        CObject* set = nullptr;
        ASSERT_EQ(test::takeMessage(ui->addChild(set, CString("imageset"), CString("buttons"), false)), "");
        // The image set is loaded from the asset directory; the lists below take their remove
        // glyph from it through "ui.buttons".
        const std::string file = std::string(TAL_ASSET_DIR) + "/Gfx/Imagesets/button.is";
        ASSERT_EQ(test::takeMessage(set->setAttr(CString("file"), CString(file.c_str()), true)), "");
    }
    CTextView* removableList() {
        CStringList items;
        for (const char* item : {"one", "two", "three", "four"}) items.add(item);
        EXPECT_EQ(test::takeMessage(names->setItems(items)), "");
        // Four items, each paragraph carrying a remove glyph; the list is laid out before it is
        // returned, so paragraph tops and glyph rectangles are known.
        CTextView* view = textView("list", {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"},
                                            {"text-source", "ui.names"}, {"allow-no-paragraphs", "true"},
                                            {"is-read-only", "true"}, {"is-paragraph-selectable", "true"},
                                            {"is-paragraph-hoverable", "true"}, {"is-paragraph-removable", "true"},
                                            {"remove-paragraph-image-set", "ui.buttons"},
                                            {"remove-paragraph-glyph", "ArrowSm"}});
        finish(window);
        EXPECT_EQ(takeError(), "");
        EXPECT_EQ(test::takeMessage(window->updateLayout()), "");
        return view;
    }
    static CAttrMap& at(CAttrMap& args, double x, double y) {
        args.findOrAdd("x")->value.setReal(x);
        args.findOrAdd("y")->value.setReal(y);
        return args;
    }
    // Moves onto paragraph p and presses on its remove glyph; the glyph's point in view pixels.
    void pressGlyph(CTextView* view, std::int32_t p, double& x, double& y) {
        CTextWrapper& w = *view->textWrapper();
        y = w.paragraph(p).top + 3.0;
        CAttrMap move;
        ASSERT_EQ(test::takeMessage(view->runEvent(CString("mouse-move"), &at(move, 5.0, y))), "");
        const CPixelRect& g = view->removeGlyphRect();
        ASSERT_GT(g.width, 0);
        x = g.x - view->lastTotalRect().x + 1.0;
        y = g.y + g.height / 2 - view->lastTotalRect().y;
        CAttrMap press;
        ASSERT_EQ(test::takeMessage(view->runEvent(CString("mouse-move"), &at(press, x, y))), "");
        ASSERT_TRUE(view->overRemoveGlyph());
        ASSERT_EQ(test::takeMessage(view->runEvent(CString("mouse-press"), &press)), "");
    }
    // The value list's items, which the remove glyph changes directly.
    std::vector<std::string> items() const {
        std::vector<std::string> out;
        for (int i = 0; i < names->itemCount(); ++i) out.push_back(text(names->itemText(i)));
        return out;
    }
};

TEST_F(CTextViewRemoveTest, RemoveGlyphTakesTheItemOutAndTheSelectionFollows) {
    struct Case {
        std::int32_t removed, selectedBefore, selectedAfter;
        std::vector<std::string> left;
    };
    // Removing the selected item clears the selection. Removing an item above it shifts it up,
    // from 2 to 1. Removing an item below it leaves it at 1.
    const Case cases[] = {
        {1, 1, -1, {"one", "three", "four"}},
        {0, 2, 1, {"two", "three", "four"}},
        {3, 1, 1, {"one", "two", "three"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        CTextView* view = removableList();
        ASSERT_NE(view, nullptr);
        CTextWrapper& w = *view->textWrapper();
        w.setSelectedParagraph(c.selectedBefore);
        double x = 0.0, y = 0.0;
        pressGlyph(view, c.removed, x, y);
        CAttrMap release;
        ASSERT_EQ(test::takeMessage(view->runEvent(CString("mouse-release"), &at(release, x, y))), "");
        EXPECT_EQ(items(), c.left);
        EXPECT_EQ(shown(*view), c.left);
        EXPECT_EQ(w.selectedParagraph, c.selectedAfter);
        // Each case builds a new list named "list", so the previous one is released.
        view->release();
    }
}

TEST_F(CTextViewRemoveTest, StaleHoverRemovesNothing) {
    CTextView* view = removableList();
    ASSERT_NE(view, nullptr);
    double x = 0.0, y = 0.0;
    pressGlyph(view, 3, x, y);
    // The list shrinks before the release, and the hovered index now lies past its end.
    CStringList two;
    two.add("one");
    two.add("two");
    ASSERT_EQ(test::takeMessage(names->setItems(two)), "");
    // The hover is set by hand to index 3, past the end of the two-item list.
    view->textWrapper()->hoverParagraph = 3;
    CAttrMap release;
    ASSERT_EQ(test::takeMessage(view->runEvent(CString("mouse-release"),
                                               &at(release, x, view->textWrapper()->paragraph(1).top + 3.0))), "");
    EXPECT_EQ(items(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(shown(*view), (std::vector<std::string>{"one", "two"}));
}

} // namespace
} // namespace tal
