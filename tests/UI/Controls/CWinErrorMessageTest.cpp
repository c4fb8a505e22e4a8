// The error window in the product: a view's failed action opens "ui:win-error-message" (the main
// window names it for every view) with the message; Copy, hidden when copying is not allowed, puts
// the message on the clipboard, and OK closes the window.
#include "UI/Controls/CWinErrorMessage.h"

#include "Platform/ClipboardText.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/ProductEditorTree.h"

#include <gtest/gtest.h>

#include <string>

namespace tal {
namespace {

class CWinErrorMessageTest : public CProductEditorTree {
protected:
    // The error window opener opened (a child of it), or null.
    static CWinErrorMessage* errorWindowOf(CObject* opener) {
        for (int i = 0; i < opener->childCount(); ++i)
            if (auto* window = dynamic_cast<CWinErrorMessage*>(opener->child(i))) return window;
        return nullptr;
    }
    void dragTheErrorWindow();
    static std::string clipboard() {
        CString text;
        getClipboardText(text);
        return text.narrowed().chars8();
    }
};

TEST_F(CWinErrorMessageTest, AFailedActionShowsItsMessageAndCopiesItWhenAllowed) {
    auto* opener = find<CView>("top-bar.title");
    ASSERT_NE(opener, nullptr);
    EXPECT_TRUE(textOf(opener, "win-error-message-tag") == "<none>");   // the main window's serves it
    for (const bool allowCopy : {true, false}) {
        SCOPED_TRACE(allowCopy);
        setClipboardText(CString("before"));
        EXPECT_TRUE(opener->showErrorResult(newError("@talstr_Test_x_Broken  The file could not be read.  "),
                                            CString(" Load "), allowCopy));
        run(4);
        CWinErrorMessage* window = errorWindowOf(opener);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->getBoolAttr("is-window-draggable"));
        EXPECT_EQ(textOf(window->findObject(CString(".title")), "title"), "Load");
        EXPECT_EQ(textOf(window->findObject(CString(".message")), "title"), "The file could not be read.");
        auto* copy = dynamic_cast<CView*>(window->findObject(CString(".buttons.copy")));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getBoolAttr("is-hidden"), !allowCopy);
        if (allowCopy) {
            pressAndRelease(copy);
            run(2);
            EXPECT_EQ(clipboard(), "The file could not be read.");
        }
        pressAndRelease(window->findObject(CString(".buttons.ok")));
        run(4);
        EXPECT_EQ(errorWindowOf(opener), nullptr);
        if (!allowCopy) {
            EXPECT_EQ(clipboard(), "before");
        }
    }
}

TEST_F(CWinErrorMessageTest, AnUntitledErrorIsTitledError) {
    auto* opener = find<CView>("top-bar.title");
    ASSERT_NE(opener, nullptr);
    EXPECT_TRUE(opener->showErrorResult(newError("@talstr_Test_x_Broken  Out of memory."), CString(), true));
    run(4);
    CWinErrorMessage* window = errorWindowOf(opener);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(textOf(window->findObject(CString(".title")), "title"), "Error");
}

TEST_F(CWinErrorMessageTest, CopyReplacesTheClipboardWithTheMessage) {
    auto* opener = find<CView>("top-bar.title");
    ASSERT_NE(opener, nullptr);
    EXPECT_TRUE(opener->showErrorResult(newError("@talstr_Test_x_Broken  x"), CString(), true));
    run(4);
    CWinErrorMessage* window = errorWindowOf(opener);
    ASSERT_NE(window, nullptr);
    // Several lines, characters beyond ASCII, and an empty message, which empties the clipboard.
    for (const char* message : {"Line one\nline two", "Gain \xC2\xB1" "3 dB, Gr\xC3\xBC\xC3\x9F" "e", ""}) {
        SCOPED_TRACE(message);
        setClipboardText(CString("before"));
        CString text;
        text.setUTF8(message, int(std::string(message).size()));
        ASSERT_EQ(test::takeMessage(window->setAttr(CString("title-message"), text, true)), "");
        ASSERT_EQ(test::takeMessage(window->runEvent(CString("copy-to-clipboard"))), "");
        CString copied;
        getClipboardText(copied);
        EXPECT_TRUE(copied == text);
        EXPECT_EQ(copied.length(), text.length());
    }
}

// The error window drawn at twice the size: the drag still moves it by the pointer's offset in
// screen points.
class CWinErrorMessageTest2x : public CWinErrorMessageTest {
protected:
    CWinErrorMessageTest2x() { visualScale = 2.0; }
};

TEST_F(CWinErrorMessageTest, TheWindowFollowsTheMouseDraggedOnIt) { dragTheErrorWindow(); }
TEST_F(CWinErrorMessageTest2x, TheWindowFollowsTheMouseDraggedOnIt) { dragTheErrorWindow(); }

void CWinErrorMessageTest::dragTheErrorWindow() {
    auto* opener = find<CView>("top-bar.title");
    ASSERT_NE(opener, nullptr);
    EXPECT_TRUE(opener->showErrorResult(newError("@talstr_Test_x_Broken  Drag me."), CString(), true));
    run(4);
    CWinErrorMessage* window = errorWindowOf(opener);
    ASSERT_NE(window, nullptr);
    CWindowRenderer* renderer = window->getWindowRenderer();
    ASSERT_NE(renderer, nullptr);
    double x0 = 0, y0 = 0;
    screen.windowOrigin(renderer->windowId(), x0, y0);
    // Pointer positions on the screen relative to the window's first place: a press on the frame's
    // edge, moves with the button held, a release. The window follows by the offset from the press.
    double x = x0, y = y0;
    const auto event = [&](CNativeEvent::Type type, double sx, double sy, bool down) {
        screen.windowOrigin(renderer->windowId(), x, y);
        CNativeEvent e;
        e.type = type;
        e.x = x0 + sx - x;
        e.y = y0 + sy - y;
        e.down = down;
        e.modifiers = down || type == CNativeEvent::Type::MouseMove ? CNativeEvent::kLeftButton : 0;
        screen.injectEvent(renderer->windowId(), e);
        run(1);
        screen.windowOrigin(renderer->windowId(), x, y);
    };
    event(CNativeEvent::Type::MouseMove, 5, 4, false);
    event(CNativeEvent::Type::MouseButton, 5, 4, true);
    EXPECT_TRUE(window->isDragging());
    struct Step { double sx, sy; };
    for (const Step& m : {Step{12, 8}, Step{20, 12}, Step{-40, -30}, Step{25, 16}}) {
        event(CNativeEvent::Type::MouseMove, m.sx, m.sy, true);
        EXPECT_DOUBLE_EQ(x - x0, m.sx - 5) << m.sx;
        EXPECT_DOUBLE_EQ(y - y0, m.sy - 4) << m.sy;
    }
    event(CNativeEvent::Type::MouseButton, 25, 16, false);
    EXPECT_FALSE(window->isDragging());
    double x1 = 0, y1 = 0;
    screen.windowOrigin(renderer->windowId(), x1, y1);
    EXPECT_DOUBLE_EQ(x1 - x0, 20.0);
    EXPECT_DOUBLE_EQ(y1 - y0, 12.0);
}

} // namespace
} // namespace tal
