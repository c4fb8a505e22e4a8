// The in-place readout: keys, words, undo, clipboard events, the caret cut to a shorter text, and
// one undoable edit per committed text.
#include "UI/Controls/CReadOutAlt.h"

#include "UI/Controls/CTextView.h"
#include "support/ClipboardTestText.h"
#include "support/ControllerTestTree.h"
#include "support/StreamTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tal {
namespace {

// The fixture builds readout fields under the tree's window and drives them through the same
// handlers the window would call. It reads each result back as a UTF-8 string so it can be
// compared with plain literals.
class CReadOutAltTest : public CControllerTestTree {
protected:
    // Every field gets the test parameter tag and a space as its only word-break character. The
    // caller's attributes are set after these defaults, and then init, createChilds and initChilds
    // run in that order.
    CReadOutAlt* field(AttrList attrs) {
        std::vector<std::pair<const char*, const char*>> all = {{"ui-param-tag", "test:ui-param"},
                                                                {"word-break-chars", " "}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        CObject* object = nullptr;
        EXPECT_EQ(takeMessage(window->addChild(object, CString("ui:readout-alt"), CString("field"), false)), "");
        for (const auto& [key, value] : all)
            EXPECT_EQ(takeMessage(object->setAttr(CString(key), CString(value), false)), "");
        EXPECT_EQ(takeMessage(object->init()), "");
        EXPECT_EQ(takeMessage(object->createChilds()), "");
        EXPECT_EQ(takeMessage(object->initChilds()), "");
        // The connector is taken after construction so that the "change-param" and
        // "submit-undo-data" counts in the tests start from what the test itself does.
        connector->take();
        // This is null if the created object is not a CReadOutAlt, which the first test asserts
        // against.
        return dynamic_cast<CReadOutAlt*>(object);
    }
    void focus(CReadOutAlt* f) {
        CAttrMap args;
        ASSERT_EQ(takeMessage(f->onFocus(args)), "");
    }
    // Both modifiers are written on every press, so a key defaults to having neither Ctrl nor
    // Shift. Printable characters are sent as their own byte value.
    void key(CReadOutAlt* f, std::int32_t code, bool ctrl = false, bool shift = false) {
        CAttrMap args;
        args.findOrAdd("keycode")->value.setInt(code);
        args.findOrAdd("is-ctrl")->value.setInt(ctrl ? 1 : 0);
        args.findOrAdd("is-shift")->value.setInt(shift ? 1 : 0);
        ASSERT_EQ(takeMessage(f->onKeyPress(args)), "");
    }
    // Fills a left-button event's arguments at x (view pixels).
    static void pointer(CAttrMap& args, double x, bool doubleClick) {
        args.findOrAdd("x")->value.setReal(x);
        args.findOrAdd("is-double-click")->value.setInt(doubleClick ? 1 : 0);
        args.findOrAdd("is-button-l")->value.setInt(1);
    }
    void typeText(CReadOutAlt* f, const char* text) {
        // There is one key press per byte, cast to unsigned so that bytes above 127 never become
        // negative key codes.
        for (const char* c = text; *c != 0; ++c)
            key(f, static_cast<unsigned char>(*c));
    }
    static std::string text(CReadOutAlt* f) { return test::utf8Of(f->text()); }
    // Returns the text the bridge shows for this element of parameter 0, which the field's text
    // must match.
    std::string valueText(int element) {
        CString t;
        bridge->getValueText(0, element, 0, t, 0);
        return test::utf8Of(t);
    }
};

// These are the special key codes the tests send. Ctrl changes Backspace to delete by word.
constexpr std::int32_t kBackspace = 0xE004, kLeft = 0xE00B, kRight = 0xE00C, kEnd = 0xE008, kUndo = 0xE018,
                       kRedo = 0xE019;

TEST_F(CReadOutAltTest, CtrlKeysMoveAndDeleteByWords) {
    CReadOutAlt* f = field({{"title", "abc def"}});
    ASSERT_NE(f, nullptr);
    focus(f);
    // In "abc def", the first Ctrl+Backspace from the end removes "def" and keeps the space. The
    // second one removes "abc ".
    key(f, kEnd);
    key(f, kBackspace, true);
    EXPECT_EQ(text(f), "abc ");
    key(f, kBackspace, true);
    EXPECT_EQ(text(f), "");
    // The text is refilled because the deletions above emptied it. Forward, a boundary is the next
    // word start or the text end (0→4, 4→7). Backward, it is the start of the current or previous
    // word (5→4, 4→0).
    ASSERT_EQ(takeMessage(f->setText(CString("abc def"))), "");
    struct Case { int from; int direction; int expected; };
    for (const Case& c : {Case{0, 1, 4}, Case{4, 1, 7}, Case{7, -1, 4}, Case{4, -1, 0}, Case{5, -1, 4}}) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.direction));
        EXPECT_EQ(f->findWordBoundary(c.from, c.direction), c.expected);
    }
    ASSERT_EQ(takeMessage(f->setText(CString(" abc"))), "");
    EXPECT_EQ(f->findWordBoundary(0, 1), 0);   // no word starts at or before 0: ctrl+Right stays
}

TEST_F(CReadOutAltTest, TypingIsOneUndoStepPerWordAndRedoReturns) {
    CReadOutAlt* f = field({{"title", ""}});
    focus(f);
    // Undo steps split at word breaks, and the space stays with the word before it. Undo therefore
    // gives "ab ", then "".
    typeText(f, "ab cd");
    EXPECT_EQ(text(f), "ab cd");
    key(f, kUndo);
    EXPECT_EQ(text(f), "ab ");
    key(f, kUndo);
    EXPECT_EQ(text(f), "");
    key(f, kRedo);
    EXPECT_EQ(text(f), "ab ");
    key(f, kRedo);
    EXPECT_EQ(text(f), "ab cd");
}

TEST_F(CReadOutAltTest, ShiftSelectionKeepsItsAnchorAndArrowsCollapseIt) {
    CReadOutAlt* f = field({{"title", "abcdef"}});
    focus(f);
    key(f, kEnd);
    // Two Shift+Left presses from the end keep the anchor at 6 and move the selection end to 4.
    key(f, kLeft, false, true);
    key(f, kLeft, false, true);
    EXPECT_EQ(f->selAnchor(), 6);
    EXPECT_EQ(f->selEnd(), 4);
    // A plain Left collapses the selection at its moving end (4) instead of stepping once more.
    // Shift+Right then selects 4..5, and Right collapses at 5.
    key(f, kLeft);
    EXPECT_EQ(f->cursorPos(), 4);
    EXPECT_FALSE(f->hasSelection());
    key(f, kRight, false, true);
    key(f, kRight);
    EXPECT_EQ(f->cursorPos(), 5);
}

TEST_F(CReadOutAltTest, AShorterTextCutsTheCaretAndSelection) {
    CReadOutAlt* f = field({{"title", "12345678"}});
    focus(f);
    key(f, kEnd);
    key(f, kLeft, false, true);
    ASSERT_EQ(f->cursorPos(), 7);
    // The caret was at 7 in an eight-character text. Setting the two-character title "12" clamps
    // the caret and both selection ends to 2.
    ASSERT_EQ(takeMessage(f->setAttr(CString("title"), CString("12"), true)), "");
    EXPECT_EQ(f->cursorPos(), 2);
    EXPECT_LE(f->selAnchor(), 2);
    EXPECT_LE(f->selEnd(), 2);
    typeText(f, "x");   // splices at the end, not past it
    EXPECT_EQ(text(f), "12x");
}

// The pointer jitters while a double click's button is still down: the whole text stays selected,
// so that what is typed next replaces it; a plain press and drag still selects.
TEST_F(CReadOutAltTest, ADoubleClickSelectsTheWholeTextUntilItsButtonIsReleased) {
    CReadOutAlt* f = field({{"title", "1.00 kHz"}});
    focus(f);
    // x -4 lies before the first character: a drag to it from the double click would select nothing.
    CAttrMap single, twice, right;
    pointer(single, -4.0, false);
    pointer(twice, -4.0, true);
    pointer(right, 1000.0, false);
    // The first press and release are a plain click. The next press carries the double-click flag.
    ASSERT_EQ(takeMessage(f->onMousePress(single)), "");
    ASSERT_EQ(takeMessage(f->onMouseRelease(single)), "");
    ASSERT_EQ(takeMessage(f->onMousePress(twice)), "");
    // This move comes while the double click's button is still down. Without the rule it would
    // drag the selection to 0..0 instead of keeping all 8 characters of "1.00 kHz".
    ASSERT_EQ(takeMessage(f->onMouseMove(single)), "");
    EXPECT_EQ(f->selAnchor(), 0);
    EXPECT_EQ(f->selEnd(), 8);
    typeText(f, "2k");
    EXPECT_EQ(text(f), "2k");
    ASSERT_EQ(takeMessage(f->onMouseRelease(single)), "");

    // After the release, a plain press at x -4 anchors at 0, and a drag past the end selects to
    // the end of "2k".
    ASSERT_EQ(takeMessage(f->onMousePress(single)), "");
    ASSERT_EQ(takeMessage(f->onMouseMove(right)), "");
    EXPECT_EQ(f->selAnchor(), 0);
    EXPECT_EQ(f->selEnd(), 2);
}

TEST_F(CReadOutAltTest, AcceptedCharactersAndLengthLimitFilterEveryText) {
    CReadOutAlt* f = field({{"accept-chars", "0123456789."}, {"max-paragraph-length", "4"}});
    // "1a2.b345" loses the characters that are not accepted, giving "12.345". The length limit of
    // 4 then cuts that to "12.3".
    ASSERT_EQ(takeMessage(f->setAttr(CString("title"), CString("1a2.b345"), true)), "");
    EXPECT_EQ(text(f), "12.3");
    focus(f);
    key(f, kEnd);
    typeText(f, "9");
    EXPECT_EQ(text(f), "12.3");   // full
}

TEST_F(CReadOutAltTest, ACommittedTextIsOneEditAndAnUnchangedOneNone) {
    // All four elements of parameter 0 start at 0.3.
    setValues(0, {0.3, 0.3, 0.3, 0.3});
    CReadOutAlt* f = field({{"bridge", "ui.p"}, {"element", "1"}});
    ASSERT_NE(f->uiParam(), nullptr);
    EXPECT_EQ(text(f), valueText(1));
    focus(f);
    // A blur with the text unchanged sends no "change-param".
    ASSERT_EQ(takeMessage(f->onBlur()), "");
    EXPECT_TRUE(lines("change-param").empty());
    focus(f);
    key(f, 0xE014);   // select all
    typeText(f, "0.75");
    // Committing the typed "0.75" sends exactly one change and one undo submission. It also drops
    // key focus, and a cursor position of -1 means there is no caret left.
    ASSERT_EQ(takeMessage(f->onBlur()), "");
    EXPECT_EQ(lines("change-param").size(), 1u);
    EXPECT_EQ(lines("submit-undo-data").size(), 1u);
    EXPECT_NEAR(valueOf(0, 1), 0.75, 1e-9);
    EXPECT_FALSE(f->hasKeyFocus());
    EXPECT_EQ(f->cursorPos(), -1);
}

TEST_F(CReadOutAltTest, ABlurFinishesAndCommitsWhenTheKeyboardDoesNotClose) {
    setValues(0, {0.3, 0.3, 0.3, 0.3});
    ASSERT_EQ(takeMessage(settings->setAttr(CString("show-virtual-keyboard"), CString("true"), true)), "");
    CReadOutAlt* f = field({{"bridge", "ui.p"}, {"element", "2"}, {"is-virtual-keyboard-allowed", "true"}});
    focus(f);
    key(f, 0xE014);
    typeText(f, "0.6");
    // The field has no keyboard popup to close here; whatever that reports, the blur completes.
    CError* error = f->onBlur();
    // The caller owns the returned error and deletes it unread.
    delete error;
    EXPECT_FALSE(f->hasKeyFocus());
    EXPECT_EQ(f->cursorPos(), -1);
    EXPECT_NEAR(valueOf(0, 2), 0.6, 1e-9);
    EXPECT_EQ(lines("submit-undo-data").size(), 1u);
}

TEST_F(CReadOutAltTest, CopyTakesTheWholeTextAndPasteReplacesAndApplies) {
    setValues(0, {0.3, 0.3, 0.3, 0.3});
    CReadOutAlt* f = field({{"bridge", "ui.p"}, {"element", "0"}});
    // Copy takes the whole text even without focus or a selection.
    ASSERT_EQ(takeMessage(f->runEvent(CString("copy"))), "");
    EXPECT_EQ(test::utf8Of(test::clipboardText()), valueText(0));
    setClipboardText(CString("0.5"));
    // The connector is taken here so that only the paste is counted.
    connector->take();
    // Paste replaces the text and applies it at once as one change, leaving the field without a
    // caret.
    ASSERT_EQ(takeMessage(f->runEvent(CString("paste"))), "");
    EXPECT_EQ(lines("change-param").size(), 1u);
    EXPECT_NEAR(valueOf(0, 0), 0.5, 1e-9);
    EXPECT_EQ(f->cursorPos(), -1);
}

} // namespace
} // namespace tal
