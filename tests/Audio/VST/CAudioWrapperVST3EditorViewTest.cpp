// The editor view as a Linux host embeds it: the view made by createView, the platform type it
// accepts, the run loop it takes from the frame, the X11 child window it puts into the host's
// window (on a private Xvfb), size and content-scale negotiation, and a clean removal.
#include "Audio/VST/CAudioWrapperVST3Editor.h"

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/AppDataText.h"
#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CDeferredRelease.h"
#include "Platform/CEditorPlatformServices.h"
#include "Platform/CMainLoopTimers.h"
#include "Platform/CNativeEvent.h"
#include "Platform/CX11WindowBackend.h"
#include "Other/Interface/CAudioInterfaceBase.h"
#include "UI/CSpectrum.h"
#include "UI/CView.h"
#include "UI/CVizExchange.h"
#include "UI/CWindowSharedData.h"
#include "UI/KeyFocusHolder.h"
#include "UI/CWindowRenderer.h"
#include "UI/Resources/CDeferredDataSet.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "support/CTestRunLoop.h"
#include "support/DifferingPixels.h"
#include "support/ThreadMarks.h"
#include "support/VstProcessData.h"
#include "support/WrapperTestApp.h"
#include "support/X11TestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib's event-type macros would replace the window events' names.
#undef KeyPress
#undef KeyRelease

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern const tal::CResourceEntry productTestResources[];
extern const tal::CResourceEntry editorViewTestResources[];

namespace tal {
namespace {

using namespace Steinberg;

// A host's frame: hands out its run loop and answers resize requests as hosts do, by calling the
// view's onSize with the size asked for.
class CTestPlugFrame final : public IPlugFrame {
public:
    explicit CTestPlugFrame(CTestRunLoop* loop) : mLoop(loop) {}
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override {
        requests.push_back(*newSize);
        if (refuses)
            return kResultFalse;
        if (!answers)
            return kResultTrue;   // a host that resizes later, or never
        ViewRect given = *newSize;
        given.right = given.left + std::max(given.getWidth(), smallest.getWidth());
        given.bottom = given.top + std::max(given.getHeight(), smallest.getHeight());
        if (givesAskedFirst && (given.getWidth() != newSize->getWidth() || given.getHeight() != newSize->getHeight()))
            view->onSize(newSize);
        return view->onSize(&given) == kResultOk ? kResultTrue : kResultFalse;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (mLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
            mLoop->addRef();
            *obj = static_cast<Linux::IRunLoop*>(mLoop);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }    // lives on the test's stack
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<ViewRect> requests;
    bool answers = true;   // resizeView calls the view's onSize
    bool refuses = false;  // resizeView refuses every size
    // The host never makes its window smaller than this (as Ardour keeps a plug-in window at least
    // at its opening size): onSize gets the larger of it and the size asked for; with
    // givesAskedFirst the size asked for comes first (as a toolkit that allocates afterwards).
    ViewRect smallest{0, 0, 0, 0};
    bool givesAskedFirst = false;

private:
    CTestRunLoop* mLoop;
};

class CAudioWrapperVST3EditorView : public ::testing::Test {
protected:
    // The product's description, which has no main window yet: the view shows an empty editor.
    static void SetUpTestSuite() { test::CWrapperTestApp::start(productTestResources); }
    static void TearDownTestSuite() { test::CWrapperTestApp::stop(); }
    void SetUp() override {
        FUnknown* made = CAudioWrapperVST3::createInstance(nullptr);
        ASSERT_NE(made, nullptr);
        mEffect = static_cast<CAudioWrapperVST3*>(static_cast<Vst::IAudioProcessor*>(made));
        ASSERT_EQ(mEffect->initialize(nullptr), kResultOk);
    }
    void TearDown() override {
        if (mEffect != nullptr) {
            mEffect->terminate();
            mEffect->release();
        }
    }
    IPlugView* makeView() { return mEffect->createView("editor"); }
    // The host's top-level window on its own connection, with DISPLAY pointing at the server.
    bool openHost(const std::string& display) {
        setenv("DISPLAY", display.c_str(), 1);
        mHost = XOpenDisplay(display.c_str());
        if (!mHost)
            return false;
        mHostWindow = XCreateSimpleWindow(mHost, DefaultRootWindow(mHost), 0, 0, 1600, 1200, 0, 0, 0);
        XMapWindow(mHost, mHostWindow);
        XSync(mHost, False);
        return true;
    }
    // The children of the host's window once the editor's connection has been handled (the server
    // orders the requests of one connection only).
    std::vector<Window> hostChildren() {
        if (CEditorPlatformServices* services = CEditorPlatformServices::current())
            services->backend().sync();
        XSync(mHost, False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> out;
        if (XQueryTree(mHost, mHostWindow, &root, &parent, &children, &count)) {
            out.assign(children, children + count);
            if (children)
                XFree(children);
        }
        return out;
    }
    // Runs the host's loop until the host's window holds a child (20 s at most).
    std::vector<Window> waitForChild(CTestRunLoop& loop) {
        std::vector<Window> children = hostChildren();
        for (int turn = 0; turn < 800 && children.empty(); ++turn) {
            loop.advance(25);
            loop.dispatchFds(25);
            children = hostChildren();
        }
        return children;
    }
    // Runs the host's loop until the editor has painted more than `painted` times (20 s at most)
    // and the exposures of the window's mapping have settled; false when it did not paint.
    static bool paintSettled(CTestRunLoop& loop, const CAudioWrapperVST3Editor& editor, int painted = 0) {
        for (int turn = 0; turn < 800 && editor.paintCount() <= painted; ++turn) {
            loop.advance(25);
            loop.dispatchFds(25);
        }
        if (editor.paintCount() <= painted)
            return false;
        for (int turn = 0; turn < 40; ++turn) {
            loop.advance(25);
            loop.dispatchFds(5);
        }
        return true;
    }
    // The pixels of an area of a window, row by row (RGB); empty when they cannot be read.
    std::vector<unsigned long> windowPixels(Window window, int left, int top, int width, int height) {
        std::vector<unsigned long> out;
        XImage* image = XGetImage(mHost, window, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.push_back(XGetPixel(image, x, y) & 0xffffff);
        XDestroyImage(image);
        return out;
    }
    // The pixels of the editor's child window once the editor's requests have been handled, row by
    // row (RGB); empty when it cannot be read.
    std::vector<unsigned long> childPicture(Window child) {
        hostChildren();
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(mHost, child, &attributes))
            return {};
        return windowPixels(child, 0, 0, attributes.width, attributes.height);
    }
    // Attaches the editor's view to the host's window, runs the host's loop until the editor's one
    // child window has painted and settled, and takes its picture (childPicture).
    void attachAndPicture(IPlugView* view, CTestRunLoop& loop, std::vector<unsigned long>& picture) {
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t(mHostWindow)), "X11EmbedWindowID"), kResultOk)
            << logText();
        const std::vector<Window> children = waitForChild(loop);
        ASSERT_EQ(children.size(), 1u);
        ASSERT_TRUE(paintSettled(loop, *static_cast<CAudioWrapperVST3Editor*>(view)));
        picture = childPicture(children[0]);
    }
    // A view with the frame set; null when none is made.
    IPlugView* framedView(IPlugFrame& frame) {
        IPlugView* view = makeView();
        if (view != nullptr)
            view->setFrame(&frame);
        return view;
    }
    // A view with the frame, attached to the host's window; null (and the view released) when the
    // attach fails.
    IPlugView* attachedView(IPlugFrame& frame) {
        IPlugView* view = framedView(frame);
        if (view == nullptr)
            return nullptr;
        if (view->attached(reinterpret_cast<void*>(std::uintptr_t(mHostWindow)), "X11EmbedWindowID") != kResultOk) {
            view->setFrame(nullptr);
            view->release();
            return nullptr;
        }
        return view;
    }
    ~CAudioWrapperVST3EditorView() override {
        if (mHost)
            XCloseDisplay(mHost);
    }

    std::string logText() const {
        std::string text;
        for (const std::string& line : log.lines())
            text += line + "\n";
        return text;
    }

    CLogCapture log;
    CAudioWrapperVST3* mEffect = nullptr;
    Display* mHost = nullptr;
    Window mHostWindow = 0;
};

TEST_F(CAudioWrapperVST3EditorView, OnlyTheEditorNameMakesAView) {
    for (const char* name : {"Editor", "", "editor2", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name ? name : "null");
        EXPECT_EQ(mEffect->createView(name), nullptr);
    }
    IPlugView* view = makeView();
    ASSERT_NE(view, nullptr);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), mEffect->getWindowWidth());
    EXPECT_EQ(size.getHeight(), mEffect->getWindowHeight());
    void* scaleSupport = nullptr;
    EXPECT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, &scaleSupport), kResultOk);
    EXPECT_NE(scaleSupport, nullptr);
    static_cast<IPlugViewContentScaleSupport*>(scaleSupport)->release();
    view->release();
}

TEST_F(CAudioWrapperVST3EditorView, OnlyTheX11EmbedPlatformTypeIsSupported) {
    IPlugView* view = makeView();
    ASSERT_NE(view, nullptr);
    struct Row { const char* type; tresult result; };
    for (const Row& r : {Row{"X11EmbedWindowID", kResultTrue}, Row{"NSView", kResultFalse}, Row{"HWND", kResultFalse},
                         Row{"x11embedwindowid", kResultFalse}, Row{nullptr, kResultFalse}}) {
        SCOPED_TRACE(r.type ? r.type : "null");
        EXPECT_EQ(view->isPlatformTypeSupported(r.type), r.result);
    }
    // Refused types never attach, whatever the frame offers.
    CTestRunLoop loop;
    CTestPlugFrame frame(&loop);
    view->setFrame(&frame);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t(0x1234)), "NSView"), kResultFalse);
    EXPECT_EQ(loop.fdCount(), 0);
    view->setFrame(nullptr);
    view->release();
    EXPECT_EQ(loop.refs, 0);
}

TEST_F(CAudioWrapperVST3EditorView, FrameWithoutARunLoopIsRefusedWithALogLine) {
    IPlugView* view = makeView();
    ASSERT_NE(view, nullptr);
    CTestPlugFrame frame(nullptr);
    view->setFrame(&frame);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t(0x1234)), "X11EmbedWindowID"), kResultFalse);
    bool logged = false;
    for (const std::string& line : log.lines())
        logged |= line.find("run loop") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(CEditorPlatformServices::userCount(), 0);
    view->release();
}

// Attach puts a child of the view's size into the host's window and paints it from the host's run
// loop; removal takes the child and every registration away and leaves the host's window; a second
// attach starts anew.
TEST_F(CAudioWrapperVST3EditorView, AttachPaintsAChildAndRemovalLeavesNothingBehind) {
    TAL_REQUIRE_XVFB(name);
    ASSERT_TRUE(openHost(name));
    CTestRunLoop loop;
    CTestPlugFrame frame(&loop);
    IPlugView* view = makeView();
    ASSERT_NE(view, nullptr);
    auto* editor = static_cast<CAudioWrapperVST3Editor*>(view);
    ViewRect size;
    view->getSize(&size);
    view->setFrame(&frame);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t(mHostWindow)), "X11EmbedWindowID"), kResultOk);
        EXPECT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t(mHostWindow)), "X11EmbedWindowID"), kResultFalse);
        const std::vector<Window> children = hostChildren();
        ASSERT_EQ(children.size(), 1u);
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(mHost, children[0], &attributes));
        EXPECT_EQ(attributes.width, size.getWidth());
        EXPECT_EQ(attributes.height, size.getHeight());
        EXPECT_GT(loop.fdCount(), 0);
        const int paintsBefore = editor->paintCount();
        for (int turn = 0; turn < 400 && editor->paintCount() == paintsBefore; ++turn)
            loop.dispatchFds(50);
        EXPECT_GT(editor->paintCount(), paintsBefore);
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_TRUE(hostChildren().empty());
        EXPECT_TRUE(XGetWindowAttributes(mHost, mHostWindow, &attributes));
        EXPECT_EQ(loop.fdCount(), 0);
        EXPECT_EQ(loop.timerCount(), 0);
        EXPECT_EQ(CEditorPlatformServices::userCount(), 0);
        EXPECT_EQ(CMainLoopTimers::current(), nullptr);
    }
    view->setFrame(nullptr);
    view->release();
    EXPECT_EQ(loop.refs, 0);
}

// The image sets ("is.knob4") and font styles ("font.small/3") of the shared description decoded now.
std::vector<std::string> decodedSets() {
    std::vector<std::string> names;
    for (const char* group : {"is", "font"}) {
        const CObject* holder = CObject::sharedObject()->findObject(CString(group));
        for (int i = 0; holder != nullptr && i < holder->childCount(); ++i) {
            const CObject* child = holder->child(i);
            const std::string full = child->getFullName().narrowed().chars8();
            if (const auto* set = dynamic_cast<const CImageSetObject*>(child); set && set->isDecoded())
                names.push_back(full);
            if (const auto* family = dynamic_cast<const CFontObject*>(child))
                for (int style = 0; style < CFontObject::kStyleCount; ++style)
                    if (family->isDecoded(style))
                        names.push_back(full + "/" + std::to_string(style));
        }
    }
    return names;
}

// The editor's image sets and fonts are decoded only while an editor is open: the instance alone
// holds none of them; the open editor decodes what it draws (the knob frames, the small font) and
// paints; closing it frees them all; opened again, it decodes them anew and paints the same picture.
TEST_F(CAudioWrapperVST3EditorView, ImageSetsAndFontsAreDecodedOnlyWhileAnEditorIsOpen) {
    TAL_REQUIRE_XVFB(name);
    ASSERT_TRUE(openHost(name));
    EXPECT_EQ(decodedSets(), std::vector<std::string>{});
    CTestRunLoop loop;
    CTestPlugFrame frame(&loop);
    IPlugView* view = framedView(frame);
    ASSERT_NE(view, nullptr);
    std::vector<unsigned long> pictures[2];
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(attachAndPicture(view, loop, pictures[round]));
        const std::vector<std::string> names = decodedSets();
        std::string listed;
        for (const std::string& n : names)
            listed += " " + n;
        for (const char* drawn : {"is.knob4", "font.small/3"})
            EXPECT_NE(std::find(names.begin(), names.end(), drawn), names.end()) << drawn << " among" << listed;
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(decodedSets(), std::vector<std::string>{});
    }
    EXPECT_FALSE(pictures[0].empty());
    EXPECT_EQ(test::differingPixels(pictures[0], pictures[1]), 0);
    view->setFrame(nullptr);
    view->release();
    EXPECT_EQ(loop.refs, 0);
}

// Closing the last editor lets its image sets and fonts go at once and frees them on the release
// thread, off the host's main thread. An editor opened again before the release has run (held here
// until it is opened) decodes its own and paints the same picture as before the close; the release
// then leaves them alone (the editor draws the same picture after it), and when that editor
// closes they go too.
TEST_F(CAudioWrapperVST3EditorView, AnEditorOpenedWhileTheLastOnesSetsWaitToBeFreedPaintsTheSame) {
    TAL_REQUIRE_XVFB(name);
    ASSERT_TRUE(openHost(name));
    CTestRunLoop loop;
    CTestPlugFrame frame(&loop);
    IPlugView* view = framedView(frame);
    ASSERT_NE(view, nullptr);
    auto* editor = static_cast<CAudioWrapperVST3Editor*>(view);
    std::vector<unsigned long> before, reopened, afterRelease;
    ASSERT_NO_FATAL_FAILURE(attachAndPicture(view, loop, before));
    test::CGate gate;
    CDeferredRelease::post([&] { gate.wait(); });
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(decodedSets(), std::vector<std::string>{});
    EXPECT_TRUE(CDeferredRelease::isBusy());   // the sets wait to be freed
    ASSERT_NO_FATAL_FAILURE(attachAndPicture(view, loop, reopened));
    EXPECT_TRUE(CDeferredRelease::isBusy());
    gate.open();
    CDeferredRelease::finish();
    ASSERT_NE(editor->windowRenderer(), nullptr);
    const int painted = editor->paintCount();
    editor->windowRenderer()->rootView()->invalidate();
    ASSERT_TRUE(paintSettled(loop, *editor, painted));
    afterRelease = childPicture(hostChildren().at(0));
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(test::differingPixels(before, reopened), 0);
    EXPECT_EQ(test::differingPixels(before, afterRelease), 0);
    EXPECT_EQ(view->removed(), kResultOk);
    CDeferredRelease::finish();
    EXPECT_EQ(decodedSets(), std::vector<std::string>{});
    view->setFrame(nullptr);
    view->release();
    EXPECT_EQ(loop.refs, 0);
}

// The sets are decoded on workers from the moment the host asks for the editor; an editor the host
// asks for and releases without attaching it leaves nothing decoded behind, whether its workers
// had finished or were still decoding.
TEST_F(CAudioWrapperVST3EditorView, AnEditorReleasedUnattachedLeavesNothingDecoded) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        IPlugView* view = makeView();
        ASSERT_NE(view, nullptr);
        if (round == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));   // the workers may well be done
        view->release();
        EXPECT_EQ(decodedSets(), std::vector<std::string>{});
        EXPECT_EQ(CDeferredDataSet::viewUsers(), 0);
    }
}

// The content scale multiplies the pixel size: the view asks its host for it, and the child follows.
TEST_F(CAudioWrapperVST3EditorView, ContentScaleAsksTheHostForThePixelSize) {
    TAL_REQUIRE_XVFB(name);
    ASSERT_TRUE(openHost(name));
    CTestRunLoop loop;
    CTestPlugFrame frame(&loop);
    IPlugView* view = makeView();
    ASSERT_NE(view, nullptr);
    IPlugViewContentScaleSupport* scaling = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)), kResultOk);
    ViewRect base;
    view->getSize(&base);
    view->setFrame(&frame);
    for (const float refused : {0.5f, 0.99f, 4.5f})
        EXPECT_EQ(scaling->setContentScaleFactor(refused), kResultFalse) << refused;
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t(mHostWindow)), "X11EmbedWindowID"), kResultOk);
    struct Row { float factor; bool asksHost; };
    for (const Row& r : {Row{2.0f, true}, Row{2.0f, false}, Row{1.5f, true}, Row{1.0f, true}}) {
        SCOPED_TRACE(r.factor);
        const std::size_t requestsBefore = frame.requests.size();
        EXPECT_EQ(scaling->setContentScaleFactor(r.factor), kResultTrue);
        ViewRect now;
        view->getSize(&now);
        EXPECT_EQ(now.getWidth(), std::lround(base.getWidth() * r.factor));
        EXPECT_EQ(now.getHeight(), std::lround(base.getHeight() * r.factor));
        const std::vector<Window> children = hostChildren();
        ASSERT_EQ(children.size(), 1u);
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(mHost, children[0], &attributes));
        EXPECT_EQ(attributes.width, now.getWidth());
        EXPECT_EQ(attributes.height, now.getHeight());
        EXPECT_EQ(frame.requests.size(), requestsBefore + (r.asksHost ? 1 : 0));
    }
    // A host's resize to the size the view has changes nothing and asks nothing back.
    ViewRect same;
    view->getSize(&same);
    const std::size_t requests = frame.requests.size();
    EXPECT_EQ(view->onSize(&same), kResultOk);
    EXPECT_EQ(frame.requests.size(), requests);
    view->removed();
    scaling->release();
    view->setFrame(nullptr);
    view->release();
    EXPECT_EQ(loop.refs, 0);
}

// Without a minimum size the rectangle is left alone; the host's wheel and keys do nothing yet.
TEST_F(CAudioWrapperVST3EditorView, SizeConstraintAndHostInputBeforeAttach) {
    IPlugView* view = makeView();
    ASSERT_NE(view, nullptr);
    std::int32_t minWidth = 0, minHeight = 0;
    const bool hasMinimum = mEffect->getMinWindowSize(minWidth, minHeight);
    ViewRect small(10, 20, 11, 21);
    EXPECT_EQ(view->checkSizeConstraint(&small), hasMinimum ? kResultTrue : kResultFalse);
    EXPECT_EQ(small.left, 10);
    EXPECT_EQ(small.top, 20);
    EXPECT_EQ(small.getWidth(), hasMinimum ? std::max(1, minWidth) : 1);
    EXPECT_EQ(view->onWheel(1.0f), kResultOk);
    EXPECT_EQ(view->canResize(), mEffect->usesWindowResizing() ? kResultTrue : kResultFalse);
    view->release();
}

// Keys the host hands over become the window's key events.
TEST(CAudioWrapperVST3EditorKeys, HostKeysBecomeFrameworkKeyCodes) {
    struct Row { char16 key; int16 keyCode; int16 modifiers; bool made; int code; std::uint32_t nativeModifiers; };
    const Row rows[] = {
        {0, 1, 0, true, 0xE004, 0},                                   // back space
        {0, 2, 0, true, 0xE005, 0},                                   // tab
        {0, 4, 0, true, 0xE006, 0},  {0, 19, 0, true, 0xE006, 0},     // return and keypad enter
        {0, 6, 0, true, 0xE001, 0},                                   // escape
        {0, 22, 0, true, 0xE003, 0}, {0, 21, 0, true, 0xE002, 0},     // delete, insert
        {0, 10, 0, true, 0xE007, 0}, {0, 9, 0, true, 0xE008, 0},      // home, end
        {0, 15, 0, true, 0xE009, 0}, {0, 16, 0, true, 0xE00A, 0},     // page up, page down
        {0, 11, 0, true, 0xE00B, 0}, {0, 13, 0, true, 0xE00C, 0},     // left, right
        {0, 12, 0, true, 0xE00D, 0}, {0, 14, 0, true, 0xE00E, 0},     // up, down
        {'a', 0, 1 << 2, true, 'a', CNativeEvent::kCtrl},             // Command (Control on Linux)
        {'A', 0, 1 << 0, true, 'A', CNativeEvent::kShift},
        {0xf6, 0, 1 << 1, true, 0xf6, CNativeEvent::kAlt},
        {0, 0, 0, false, 0, 0},                                       // neither code nor character
        {0x1b, 0, 0, false, 0, 0},                                    // a control character
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "key " << int(r.key) << " code " << r.keyCode);
        for (const bool down : {true, false}) {
            CNativeEvent event;
            EXPECT_EQ(CAudioWrapperVST3Editor::hostKeyToNative(r.key, r.keyCode, r.modifiers, down, event), r.made);
            if (!r.made)
                continue;
            EXPECT_EQ(event.type, down ? CNativeEvent::Type::KeyPress : CNativeEvent::Type::KeyRelease);
            EXPECT_EQ(event.keycode, r.code);
            EXPECT_EQ(event.modifiers, r.nativeModifiers);
        }
    }
}

// The same instance with a description that has a main window: its renderer makes the child.
class CAudioWrapperVST3EditorViewWindow : public CAudioWrapperVST3EditorView {
protected:
    static void SetUpTestSuite() { test::CWrapperTestApp::start(editorViewTestResources); }

    // Runs the host's loop until the child has the wanted size and shows what is painted at the
    // pixel (x, y) in the panel's colour (x, y given in pixels of the child). A resized child can
    // show its old picture for a while, so the wait goes on until `shown` holds (10 s at most); the
    // caller's checks then tell a picture that never came. Returns the panel's colour (0: none seen).
    using Shown = bool (*)(unsigned long pixel, unsigned long panel);
    unsigned long pixelAt(CTestRunLoop& loop, int width, int height, int x, int y, unsigned long& pixel, Shown shown) {
        unsigned long lastPanel = 0;
        for (int turn = 0; turn < 400; ++turn) {
            loop.advance(25);
            loop.dispatchFds(25);
            if (turn % 8 != 7)
                continue;
            const std::vector<Window> children = hostChildren();
            if (children.size() != 1)
                continue;
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(mHost, children[0], &attributes) || attributes.width != width ||
                attributes.height != height)
                continue;
            XImage* image = XGetImage(mHost, children[0], 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
            if (image == nullptr)
                continue;
            pixel = XGetPixel(image, x, y) & 0xffffff;
            const unsigned long inPanel = XGetPixel(image, 100, 100) & 0xffffff;   // inside the panel at any scale
            XDestroyImage(image);
            lastPanel = inPanel;
            if (inPanel != 0 && shown(pixel, inPanel))
                return inPanel;
        }
        return lastPanel;
    }
    // Gives the X keyboard focus to the child (wanted) or to the host's window and waits until the
    // editor's backend sees it. The focus is asked for again on every turn: the child may not be
    // viewable yet when the first request reaches the server, and such a request is refused.
    bool xFocusOnChild(CTestRunLoop& loop, Window child, const CWindowRenderer& renderer, bool wanted) {
        auto& backend = CEditorPlatformServices::current()->backend();
        for (int turn = 0; turn < 400; ++turn) {
            XSetInputFocus(mHost, wanted ? child : mHostWindow, RevertToParent, CurrentTime);
            hostChildren();
            loop.dispatchFds(25);
            if (backend.hasKeyboardFocus(renderer.windowId()) == wanted)
                return true;
        }
        return false;
    }
    static CWindowSharedData* sharedDataOf(CAudioWrapperVST3Editor& editor) {
        return dynamic_cast<CWindowSharedData*>(editor.uiRoot()->findObject(CString("ui.window-shared-data")));
    }
    static bool panelThere(unsigned long pixel, unsigned long panel) { return pixel == panel; }
    static bool panelNotThere(unsigned long pixel, unsigned long panel) { return pixel != panel; }
};

// Attach builds the tree whose main window renderer puts a child of the description's size into
// the host's window and paints it from the host's run loop; removal takes the tree, the child and
// every registration away; a second attach builds a new tree.
TEST_F(CAudioWrapperVST3EditorViewWindow, TreesMainWindowLivesInTheHostsWindow) {
    TAL_REQUIRE_XVFB(name);
    ASSERT_TRUE(openHost(name));
    CTestRunLoop loop;
    CTestPlugFrame frame(&loop);
    IPlugView* view = framedView(frame);
    ASSERT_NE(view, nullptr);
    auto* editor = static_cast<CAudioWrapperVST3Editor*>(view);
    std::int32_t previousRegistry = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t(mHostWindow)), "X11EmbedWindowID"), kResultOk)
            << logText();
        ASSERT_NE(editor->windowRenderer(), nullptr);
        EXPECT_EQ(editor->uiRoot()->getPtrAttr(CString("ParentWindow")), reinterpret_cast<void*>(std::uintptr_t(mHostWindow)));
        EXPECT_NE(editor->uiRoot()->getEventRegistryId(), previousRegistry);
        previousRegistry = editor->uiRoot()->getEventRegistryId();
        std::vector<Window> children = waitForChild(loop);
        EXPECT_TRUE(editor->windowRenderer()->isOpened());
        ASSERT_EQ(children.size(), 1u);
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(mHost, children[0], &attributes));
        EXPECT_EQ(attributes.width, 790);
        EXPECT_EQ(attributes.height, 500);
        // The first frames arrive through the run loop: the panel's highlight differs from the
        // window's first pixels, which are black.
        bool painted = false;
        for (int turn = 0; turn < 400 && !painted; ++turn) {
            loop.advance(25);
            loop.dispatchFds(25);
            if (turn % 8 == 7) {
                hostChildren();
                XImage* image = XGetImage(mHost, children[0], 0, 0, 790, 500, AllPlanes, ZPixmap);
                if (image) {
                    painted = (XGetPixel(image, 100, 100) & 0xffffff) != 0;
                    XDestroyImage(image);
                }
            }
        }
        EXPECT_TRUE(painted);
        // The first paint of each new tree writes its time, once, named after the renderer.
        const std::regex firstRender("First render time: [0-9]+\\.[0-9]{4} s @ [0-9]+\\.[0-9]{4} s // " +
                                     std::string(editor->windowRenderer()->getFullName().narrowed().chars8()));
        int firstRenderLines = 0;
        for (const std::string& line : log.lines())
            if (line.find("First render time") != std::string::npos) {
                ++firstRenderLines;
                EXPECT_TRUE(std::regex_search(line, firstRender)) << line;
            }
        EXPECT_EQ(firstRenderLines, round + 1) << logText();
        // Without the X focus the host's keys go to the window; the host keeps its own use of them.
        EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse);
        EXPECT_EQ(view->onKeyUp(u'a', 0, 0), kResultFalse);
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(editor->uiRoot(), nullptr);
        EXPECT_TRUE(hostChildren().empty());
        EXPECT_EQ(loop.fdCount(), 0);
        EXPECT_EQ(loop.timerCount(), 0);
        EXPECT_EQ(CEditorPlatformServices::userCount(), 0);
    }
    view->setFrame(nullptr);
    view->release();
    EXPECT_EQ(loop.refs, 0);
}

// An idle editor paints nothing: after its first frames, ten seconds of the host's timers (400 ticks
// of the 40 fps render timer) and its descriptors bring no further frame; an invalidated view does.
TEST_F(CAudioWrapperVST3EditorViewWindow, AnIdleEditorPaintsNothingAfterItsFirstFrames) {
    TAL_REQUIRE_XVFB(name);
    ASSERT_TRUE(openHost(name));
    CTestRunLoop loop;
    CTestPlugFrame frame(&loop);
    IPlugView* view = attachedView(frame);
    ASSERT_NE(view, nullptr) << logText();
    auto* editor = static_cast<CAudioWrapperVST3Editor*>(view);
    ASSERT_EQ(waitForChild(loop).size(), 1u);
    ASSERT_TRUE(paintSettled(loop, *editor));
    const int painted = editor->paintCount();
    int timerCalls = 0;
    for (int turn = 0; turn < 400; ++turn) {
        timerCalls += loop.advance(25);
        loop.dispatchFds(0);
    }
    EXPECT_GE(timerCalls, 400);
    EXPECT_EQ(editor->paintCount(), painted);
    // Something to draw brings a frame on the same road.
    // (The frame may take several turns on a loaded machine: the wait ends when it has come.)
    editor->windowRenderer()->rootView()->invalidate();
    for (int turn = 0; turn < 800 && editor->paintCount() == painted; ++turn) {
        loop.advance(25);
        loop.dispatchFds(25);
    }
    EXPECT_GT(editor->paintCount(), painted);
    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    view->release();
    EXPECT_EQ(loop.refs, 0);
}

// A host may tie the run loop it gives an editor's frame to that editor, so that the loop stops or
// goes with it. Two instances' editors, each on the loop of its own frame: when the first closes,
// its loop is left with nothing of the editors' and the second goes on drawing from its own loop.
TEST_F(CAudioWrapperVST3EditorViewWindow, EachEditorGoesOnFromTheRunLoopOfItsOwnFrame) {
    TAL_REQUIRE_XVFB(name);
    ASSERT_TRUE(openHost(name));
    FUnknown* made = CAudioWrapperVST3::createInstance(nullptr);
    ASSERT_NE(made, nullptr);
    auto* secondEffect = static_cast<CAudioWrapperVST3*>(static_cast<Vst::IAudioProcessor*>(made));
    ASSERT_EQ(secondEffect->initialize(nullptr), kResultOk);
    CTestRunLoop firstLoop, secondLoop;
    CTestPlugFrame firstFrame(&firstLoop), secondFrame(&secondLoop);
    IPlugView* first = attachedView(firstFrame);
    ASSERT_NE(first, nullptr) << logText();
    auto* firstEditor = static_cast<CAudioWrapperVST3Editor*>(first);
    for (int turn = 0; turn < 800 && firstEditor->paintCount() == 0; ++turn) {
        firstLoop.advance(25);
        firstLoop.dispatchFds(25);
    }
    ASSERT_GT(firstEditor->paintCount(), 0);
    // The second instance's editor in a host window of its own beside the first.
    const Window secondHostWindow = XCreateSimpleWindow(mHost, DefaultRootWindow(mHost), 900, 0, 900, 600, 0, 0, 0);
    XMapWindow(mHost, secondHostWindow);
    XSync(mHost, False);
    IPlugView* second = secondEffect->createView("editor");
    ASSERT_NE(second, nullptr);
    second->setFrame(&secondFrame);
    ASSERT_EQ(second->attached(reinterpret_cast<void*>(std::uintptr_t(secondHostWindow)), "X11EmbedWindowID"), kResultOk)
        << logText();
    auto* secondEditor = static_cast<CAudioWrapperVST3Editor*>(second);
    for (int turn = 0; turn < 800 && secondEditor->paintCount() == 0; ++turn)
        for (CTestRunLoop* loop : {&firstLoop, &secondLoop}) {
            loop->advance(25);
            loop->dispatchFds(10);
        }
    ASSERT_GT(secondEditor->paintCount(), 0);

    EXPECT_EQ(first->removed(), kResultOk);
    first->setFrame(nullptr);
    first->release();
    EXPECT_EQ(firstLoop.fdCount(), 0);
    EXPECT_EQ(firstLoop.timerCount(), 0);
    EXPECT_EQ(firstLoop.refs, 0);
    EXPECT_GT(secondLoop.fdCount(), 0);
    // Something to draw in the second editor comes on the second loop alone.
    const int painted = secondEditor->paintCount();
    secondEditor->windowRenderer()->rootView()->invalidate();
    for (int turn = 0; turn < 800 && secondEditor->paintCount() == painted; ++turn) {
        secondLoop.advance(25);
        secondLoop.dispatchFds(25);
    }
    EXPECT_GT(secondEditor->paintCount(), painted);

    EXPECT_EQ(second->removed(), kResultOk);
    second->setFrame(nullptr);
    second->release();
    EXPECT_EQ(secondLoop.fdCount(), 0);
    EXPECT_EQ(secondLoop.timerCount(), 0);
    EXPECT_EQ(secondLoop.refs, 0);
    EXPECT_EQ(CEditorPlatformServices::userCount(), 0);
    secondEffect->terminate();
    secondEffect->release();
    XDestroyWindow(mHost, secondHostWindow);
}

// A key reaches the editor once: from the host's onKeyDown/onKeyUp while the child lacks the X
// focus, from X alone while it holds it. The shared input state's Control flag shows a delivered
// key. The host learns whether the editor used a key it passed: one that a focused view of the
// editor received answers kResultTrue (the host must not also run its own shortcut for it), any
// other kResultFalse, and so does every key while the child holds the X focus.
TEST_F(CAudioWrapperVST3EditorViewWindow, HostKeysArriveOnceAndAnswerWhetherAFocusedViewTookThem) {
    TAL_REQUIRE_XVFB(name);
    ASSERT_TRUE(openHost(name));
    CTestRunLoop loop;
    CTestPlugFrame frame(&loop);
    IPlugView* view = attachedView(frame);
    ASSERT_NE(view, nullptr) << logText();
    auto* editor = static_cast<CAudioWrapperVST3Editor*>(view);
    CWindowRenderer* renderer = editor->windowRenderer();
    ASSERT_NE(renderer, nullptr);
    CWindowSharedData* shared = sharedDataOf(*editor);
    ASSERT_NE(shared, nullptr);
    CView* root = renderer->rootView();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(test::takeMessage(root->setIntAttr(CString("is-focusable"), 1, true)), "");
    const std::vector<Window> children = waitForChild(loop);
    ASSERT_EQ(children.size(), 1u);
    constexpr int16 kKeyBack = 1;   // the SDK's KEY_BACK
    struct Row {
        const char* what;
        bool viewFocused, childFocused;
        bool delivered;
        tresult answer;
    };
    const Row rows[] = {{"no view has the key focus", false, false, true, kResultFalse},
                        {"the child holds the X focus", false, true, false, kResultFalse},
                        {"the root view has the key focus", true, false, true, kResultTrue},
                        {"the root view, and the child holds the X focus", true, true, false, kResultFalse},
                        {"no view has the key focus again", false, false, true, kResultFalse},
                        {"the root view again", true, false, true, kResultTrue}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(test::takeMessage(shared->setKeyFocusView(r.viewFocused ? root : nullptr, false)), "");
        ASSERT_EQ(shared->getKeyFocusView(), r.viewFocused ? root : nullptr);
        setKeyFocusWindow(renderer);   // the editor's window takes the key focus (with or without a view)
        ASSERT_TRUE(xFocusOnChild(loop, children[0], *renderer, r.childFocused));
        shared->inputState().ctrl = false;
        EXPECT_EQ(view->onKeyDown(u'a', 0, 1 << 2), r.answer);   // Command (Control on Linux) + a
        EXPECT_EQ(shared->inputState().ctrl, r.delivered);
        EXPECT_EQ(view->onKeyUp(u'a', 0, 0), r.answer);
        EXPECT_FALSE(shared->inputState().ctrl);
        EXPECT_EQ(view->onKeyDown(0, kKeyBack, 0), r.answer);
        EXPECT_EQ(view->onKeyUp(0, kKeyBack, 0), r.answer);
        // A key with neither code nor character reaches no view.
        EXPECT_EQ(view->onKeyDown(0, 0, 0), kResultFalse);
    }
    ASSERT_EQ(test::takeMessage(shared->setKeyFocusView(nullptr, false)), "");
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(loop.fdCount(), 0);
    EXPECT_EQ(loop.timerCount(), 0);
    view->setFrame(nullptr);
    view->release();
    EXPECT_EQ(loop.refs, 0);
}

// Size negotiation at the content scales 1 and 2: the minimum (658 x 230 points), the maximum
// (3840 x 2160 points) and the host's
// sizes are pixels at the content scale; the wrapper keeps the size in points.
TEST_F(CAudioWrapperVST3EditorViewWindow, SizeContractAtContentScalesOneAndTwo) {
    IPlugView* view = makeView();
    ASSERT_NE(view, nullptr);
    IPlugViewContentScaleSupport* scaling = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)), kResultOk);
    struct Row { ViewRect asked; int width, height; };   // the size checkSizeConstraint leaves, at scale 1
    const Row rows[] = {{ViewRect(10, 20, 110, 120), 658, 230},   // both below: right and bottom grow
                        {ViewRect(0, 0, 1400, 900), 1400, 900},   // large enough at scale 1
                        {ViewRect(5, 5, 705, 105), 700, 230},     // only the height below
                        {ViewRect(0, 0, 5000, 3000), 3840, 2160}, // both above the maximum: shrink
                        {ViewRect(7, 9, 107, 9009), 658, 2160}};  // width below, height above
    for (const int factor : {1, 2}) {
        SCOPED_TRACE(factor);
        ASSERT_EQ(scaling->setContentScaleFactor(float(factor)), kResultTrue);
        for (const Row& r : rows) {
            ViewRect rect = r.asked;
            EXPECT_EQ(view->checkSizeConstraint(&rect), kResultTrue);
            EXPECT_EQ(rect.left, r.asked.left);
            EXPECT_EQ(rect.top, r.asked.top);
            EXPECT_EQ(rect.getWidth(), std::clamp(r.asked.getWidth(), 658 * factor, 3840 * factor));
            EXPECT_EQ(rect.getHeight(), std::clamp(r.asked.getHeight(), 230 * factor, 2160 * factor));
            if (factor == 1) {
                EXPECT_EQ(rect.getWidth(), r.width);
                EXPECT_EQ(rect.getHeight(), r.height);
            }
        }
        // The host's size in pixels reaches the wrapper in points.
        ViewRect hostSize(0, 0, 1000 * factor, 600 * factor);
        EXPECT_EQ(view->onSize(&hostSize), kResultOk);
        mEffect->prepareWindowSize();
        EXPECT_EQ(mEffect->getWindowWidth(), 1000);
        EXPECT_EQ(mEffect->getWindowHeight(), 600);
        ViewRect now;
        view->getSize(&now);
        EXPECT_EQ(now.getWidth(), 1000 * factor);
        EXPECT_EQ(now.getHeight(), 600 * factor);
    }
    scaling->release();
    view->release();
}

// The host's content scale with the description's main window: the renderer draws at that pixel
// scale into a child of the new pixel size, which the view reports through getSize and asks of the
// host's frame; back at 1 the child and the drawing return to the points' size.
TEST_F(CAudioWrapperVST3EditorViewWindow, ContentScaleDrawsTheTreeAtThatPixelScale) {
    TAL_REQUIRE_XVFB(name);
    ASSERT_TRUE(openHost(name));
    CTestRunLoop loop;
    CTestPlugFrame frame(&loop);
    IPlugView* view = attachedView(frame);
    ASSERT_NE(view, nullptr) << logText();
    auto* editor = static_cast<CAudioWrapperVST3Editor*>(view);
    IPlugViewContentScaleSupport* scaling = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)), kResultOk);
    CWindowRenderer* renderer = editor->windowRenderer();
    ASSERT_NE(renderer, nullptr);
    const Shown painted = [](unsigned long pixel, unsigned long) { return pixel != 0; };
    const Shown unpainted = [](unsigned long pixel, unsigned long) { return pixel == 0; };
    // The panel covers points 10..310 x 10..210: the pixel (500, 300) lies in it at scale 2 only;
    // the pixel (1450, 300) exists at scale 2 only and lies in the meter (points 700..740) there.
    // The last two rows' host never answers a resize: the editor keeps its size in points anyway.
    struct Row { float factor; int width, height; bool panelAt500, meterAt1450, hostAnswers; };
    const Row rows[] = {{1.0f, 790, 500, false, false, true},  {2.0f, 1580, 1000, true, true, true},
                        {1.0f, 790, 500, false, false, true},  {2.0f, 1580, 1000, true, true, false},
                        {1.0f, 790, 500, false, false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.factor << (r.hostAnswers ? "" : " (host does not answer)"));
        frame.answers = r.hostAnswers;
        const std::size_t requestsBefore = frame.requests.size();
        EXPECT_EQ(scaling->setContentScaleFactor(r.factor), kResultTrue);
        if (r.factor != 1.0f || requestsBefore != 0) {
            ASSERT_EQ(frame.requests.size(), requestsBefore + 1);
            EXPECT_EQ(frame.requests.back().getWidth(), r.width);
            EXPECT_EQ(frame.requests.back().getHeight(), r.height);
        }
        ViewRect now;
        view->getSize(&now);
        EXPECT_EQ(now.getWidth(), r.width);
        EXPECT_EQ(now.getHeight(), r.height);
        EXPECT_DOUBLE_EQ(renderer->pixelScale(), r.factor);
        EXPECT_DOUBLE_EQ(renderer->windowScale(), r.factor);   // the visual scale is 1
        EXPECT_EQ(renderer->rootView()->getIntAttr("width"), 790);
        EXPECT_EQ(renderer->rootView()->getIntAttr("height"), 500);
        unsigned long at500 = 0, at1450 = 0;
        const unsigned long panel = pixelAt(loop, r.width, r.height, std::min(500, r.width - 1), 300, at500,
                                            r.panelAt500 ? panelThere : panelNotThere);
        ASSERT_NE(panel, 0ul) << "the child never showed the panel at " << r.width << "x" << r.height;
        EXPECT_EQ(at500 == panel, r.panelAt500);
        if (r.width > 1450) {
            pixelAt(loop, r.width, r.height, 1450, 300, at1450, r.meterAt1450 ? painted : unpainted);
            EXPECT_EQ(at1450 != 0, r.meterAt1450);
        }
    }
    EXPECT_EQ(view->removed(), kResultOk);
    // A factor given while detached (as many hosts do before attaching) is the new tree's pixel scale.
    frame.answers = true;
    const std::size_t requestsDetached = frame.requests.size();
    EXPECT_EQ(scaling->setContentScaleFactor(2.0f), kResultTrue);
    EXPECT_EQ(frame.requests.size(), requestsDetached);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t(mHostWindow)), "X11EmbedWindowID"), kResultOk);
    ASSERT_NE(editor->windowRenderer(), nullptr);
    EXPECT_DOUBLE_EQ(editor->windowRenderer()->pixelScale(), 2.0);
    unsigned long at500 = 0;
    EXPECT_NE(pixelAt(loop, 1580, 1000, 500, 300, at500, painted), 0ul);
    EXPECT_NE(at500, 0ul);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(loop.fdCount(), 0);
    EXPECT_EQ(loop.timerCount(), 0);
    scaling->release();
    view->setFrame(nullptr);
    view->release();
    EXPECT_EQ(loop.refs, 0);
}

// A window scale chosen in the editor (its scale selector, as the list of the settings popup runs
// it) applies at once: the editor lays out at the new scale, asks the host's frame once for the
// pixels of its size in points at that scale, and its child window follows. A host that refuses the
// size leaves the editor at the scale that fills its window, with the choice stored for the next
// opening; a host that takes the size but gives it later sees the new scale at once, and the size it
// gives then keeps the editor's size in points.
TEST_F(CAudioWrapperVST3EditorViewWindow, AChosenWindowScaleAppliesAtOnceAndAsksTheHostForItsSize) {
    TAL_REQUIRE_XVFB(name);
    ASSERT_TRUE(openHost(name));
    // The panel covers points 10..310 x 10..210: the pixel (400, 200) lies in it at the scale 1.5 only.
    struct Row { const char* host; bool answers, refuses; double scale; int width, height; };
    const Row rows[] = {{"answers", true, false, 1.5, 1185, 750},
                        {"answers later", false, false, 1.5, 1185, 750},
                        {"refuses", true, true, 1.0, 790, 500}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.host);
        CTestRunLoop loop;
        CTestPlugFrame frame(&loop);
        frame.answers = r.answers;
        frame.refuses = r.refuses;
        IPlugView* view = attachedView(frame);
        ASSERT_NE(view, nullptr) << logText();
        auto* editor = static_cast<CAudioWrapperVST3Editor*>(view);
        CWindowRenderer* renderer = editor->windowRenderer();
        ASSERT_NE(renderer, nullptr);
        unsigned long pixel = 0;
        ASSERT_NE(pixelAt(loop, 790, 500, 400, 200, pixel, panelNotThere), 0ul) << "the editor never painted";
        CObject* selector = editor->uiRoot()->findObject(CString("ui.main-window.scale"));
        ASSERT_NE(selector, nullptr);
        CAttrMap choice;
        choice.findOrAdd("text")->value.setText(CString("150%;1.5"));
        ASSERT_EQ(test::takeMessage(selector->runEvent(CString("select-scale"), &choice)), "");
        ASSERT_EQ(frame.requests.size(), 1u);
        EXPECT_EQ(frame.requests[0].getWidth(), 1185);
        EXPECT_EQ(frame.requests[0].getHeight(), 750);
        EXPECT_DOUBLE_EQ(renderer->windowScale(), r.scale);
        EXPECT_EQ(std::string(readAppDataString(&CAppData::localScope(), CString("ui-scale"), CString()).narrowed().chars8()),
                  "1.5000");
        ViewRect now;
        view->getSize(&now);
        EXPECT_EQ(now.getWidth(), r.answers && !r.refuses ? 1185 : 790);
        const unsigned long panel =
            pixelAt(loop, r.width, r.height, 400, 200, pixel, r.scale > 1.0 ? panelThere : panelNotThere);
        ASSERT_NE(panel, 0ul) << "the child never showed the panel at " << r.width << "x" << r.height;
        EXPECT_EQ(pixel == panel, r.scale > 1.0);
        EXPECT_EQ(logText().find("the host refused the size of the new window scale") != std::string::npos, r.refuses);
        if (!r.answers) {   // the host gives the size now
            ViewRect given(0, 0, 1185, 750);
            EXPECT_EQ(view->onSize(&given), kResultOk);
            EXPECT_EQ(mEffect->getWindowWidth(), 1185);
            EXPECT_EQ(mEffect->getWindowHeight(), 750);
            EXPECT_EQ(renderer->rootView()->getIntAttr("width"), 790);
            EXPECT_EQ(frame.requests.size(), 1u);
        }
        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        view->release();
        writeAppDataString(&CAppData::localScope(), CString("ui-scale"), CString("1.0"), nullptr);
        EXPECT_EQ(loop.refs, 0);
    }
}

// The size the editor asks for comes from its own size in points and the chosen scale, never from
// a size the host gave for its own reasons: a host that never shrinks its window below the opening
// size keeps 790 x 500 when 80 % asks for 632 x 400, and the editor lays out at 80 % over the whole
// window; back at 100 % it asks for (or already has) 790 x 500 again, and reopened it opens there.
TEST_F(CAudioWrapperVST3EditorViewWindow, ScaleRequestsStayWithTheEditorsSizeWhenTheHostKeepsItsWindow) {
    TAL_REQUIRE_XVFB(name);
    ASSERT_TRUE(openHost(name));
    for (const bool askedFirst : {false, true}) {
        SCOPED_TRACE(askedFirst ? "the host gives the size asked for, then its own" : "the host gives its own size");
        CTestRunLoop loop;
        CTestPlugFrame frame(&loop);
        frame.smallest = ViewRect(0, 0, 790, 500);
        frame.givesAskedFirst = askedFirst;
        IPlugView* view = attachedView(frame);
        ASSERT_NE(view, nullptr) << logText();
        auto* editor = static_cast<CAudioWrapperVST3Editor*>(view);
        CWindowRenderer* renderer = editor->windowRenderer();
        ASSERT_NE(renderer, nullptr);
        CObject* selector = editor->uiRoot()->findObject(CString("ui.main-window.scale"));
        ASSERT_NE(selector, nullptr);
        const auto choose = [&](const char* text) {
            CAttrMap choice;
            choice.findOrAdd("text")->value.setText(CString(text));
            ASSERT_EQ(test::takeMessage(selector->runEvent(CString("select-scale"), &choice)), "");
        };
        const auto viewSize = [&] {
            ViewRect now;
            view->getSize(&now);
            return std::vector<int>{now.getWidth(), now.getHeight()};
        };
        const auto rootSize = [&] {
            return std::vector<int>{renderer->rootView()->getIntAttr("width"), renderer->rootView()->getIntAttr("height")};
        };
        ASSERT_EQ(viewSize(), (std::vector<int>{790, 500}));

        choose("80%;0.8");
        ASSERT_EQ(frame.requests.size(), 1u);
        EXPECT_EQ(frame.requests[0].getWidth(), 632);
        EXPECT_EQ(frame.requests[0].getHeight(), 400);
        EXPECT_DOUBLE_EQ(renderer->windowScale(), 0.8);
        EXPECT_EQ(viewSize(), (std::vector<int>{790, 500}));
        EXPECT_EQ(rootSize(), (std::vector<int>{988, 625}));   // the whole window at 80 %

        choose("100%;1.0");
        for (std::size_t i = 1; i < frame.requests.size(); ++i) {
            EXPECT_EQ(frame.requests[i].getWidth(), 790) << "request " << i;
            EXPECT_EQ(frame.requests[i].getHeight(), 500) << "request " << i;
        }
        EXPECT_DOUBLE_EQ(renderer->windowScale(), 1.0);
        EXPECT_EQ(viewSize(), (std::vector<int>{790, 500}));
        EXPECT_EQ(rootSize(), (std::vector<int>{790, 500}));
        EXPECT_EQ(mEffect->getWindowWidth(), 790);
        EXPECT_EQ(mEffect->getWindowHeight(), 500);
        unsigned long pixel = 0;
        EXPECT_NE(pixelAt(loop, 790, 500, 400, 200, pixel, panelNotThere), 0ul) << "the editor never painted";

        // The user's own resize still counts: 900 x 560 at 100 % is the editor's new size.
        ViewRect dragged(0, 0, 900, 560);
        EXPECT_EQ(view->onSize(&dragged), kResultOk);
        EXPECT_EQ(mEffect->getWindowWidth(), 900);
        EXPECT_EQ(mEffect->getWindowHeight(), 560);
        EXPECT_EQ(rootSize(), (std::vector<int>{900, 560}));

        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        view->release();
        // An editor opened again takes that size.
        mEffect->prepareWindowSize();
        EXPECT_EQ(mEffect->getWindowWidth(), 900);
        EXPECT_EQ(mEffect->getWindowHeight(), 560);
        mEffect->onHostResize(790, 500);   // the next row starts from the opening size again
        writeAppDataString(&CAppData::localScope(), CString("ui-scale"), CString("1.0"), nullptr);
        EXPECT_EQ(loop.refs, 0);
    }
}

using namespace Steinberg::Vst;

// The product's whole editor in a host's window while the host plays noise through the instance:
// the live spectrum view takes the analyser's frames on the host's run loop and draws them over the
// picture it showed while the host played silence. The host's calls follow Ardour's: a second
// initialize through the controller interface, the event bus, the processing set-up, the audio
// buses, the arrangements, activation and processing; a new arrangement later without a new set-up.
// What hosts do differently: the sample size, a mono track (mono in and stereo out asked, the
// instance's stereo in taken, the second input silent), the block length and rate, the editor opened
// before processing starts, the engine restarted while the editor is open, and process calls on
// another thread than the editor's.
class CAudioWrapperVST3EditorSpectrum : public CAudioWrapperVST3EditorView {
protected:
    struct CHost {
        const char* what;
        SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;   // asked for
        int32 sampleSize = kSample32;
        int blockLength = 1024;
        double rate = 48000.0;
        bool attachFirst = false;      // the editor is open before processing starts
        bool restartWhileOpen = false; // processing stops and starts again after the silent picture
        bool otherThread = false;      // process calls come from a thread of their own
        bool playsFirst = false;       // the host plays noise through every band off before the editor opens
    };

    void startHost(const CHost& h) {
        mEffect->activateBus(kEvent, kInput, 0, true);
        ProcessSetup setup{kRealtime, h.sampleSize, h.blockLength, h.rate};
        ASSERT_EQ(mEffect->setupProcessing(setup), kResultOk);
        arrangeAndStart(h);
    }
    void arrangeAndStart(const CHost& h) {
        mEffect->activateBus(kAudio, kInput, 0, true);
        mEffect->activateBus(kAudio, kOutput, 0, true);
        SpeakerArrangement in = h.in, out = h.out;
        mEffect->setBusArrangements(&in, 1, &out, 1);
        // The host plays as many channels as the instance's buses took.
        ASSERT_EQ(mEffect->getBusArrangement(kInput, 0, in), kResultOk);
        mInputs = SpeakerArr::getChannelCount(in);
        mEffect->setActive(true);
        mEffect->setProcessing(true);
    }
    void stopHost() {
        mEffect->setProcessing(false);
        mEffect->setActive(false);
    }
    // Closes the editor as a host does and stops processing; the editor leaves nothing on the host's
    // run loop.
    void closeEditorAndStop(IPlugView* view, const CTestRunLoop& loop) {
        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        view->release();
        stopHost();
        EXPECT_EQ(loop.refs, 0);
    }
    // One block in the host's sample size: noise (about -10 dBFS RMS) on the channels the track
    // has, or silence.
    void processBlock(const CHost& h, bool noise) {
        const int channels = mInputs;
        const int fed = std::min(channels, SpeakerArr::getChannelCount(h.in));
        const std::size_t n = std::size_t(h.blockLength);
        const std::size_t count = std::size_t(channels);
        std::vector<std::vector<float>> in32(count, std::vector<float>(n)), out32 = in32;
        std::vector<std::vector<double>> in64(count, std::vector<double>(n)), out64 = in64;
        for (int c = 0; c < channels; ++c)
            for (std::size_t i = 0; i < n; ++i) {
                mSeed = mSeed * 1664525u + 1013904223u;
                const double x = noise && c < fed ? double(std::int32_t(mSeed)) * (0.55 / 2147483648.0) : 0.0;
                in32[std::size_t(c)][i] = float(x);
                in64[std::size_t(c)][i] = x;
            }
        std::vector<float*> in32Ptrs, out32Ptrs;
        std::vector<double*> in64Ptrs, out64Ptrs;
        for (int c = 0; c < channels; ++c) {
            in32Ptrs.push_back(in32[std::size_t(c)].data());
            out32Ptrs.push_back(out32[std::size_t(c)].data());
            in64Ptrs.push_back(in64[std::size_t(c)].data());
            out64Ptrs.push_back(out64[std::size_t(c)].data());
        }
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = channels;
        if (h.sampleSize == kSample64) {
            inBus.channelBuffers64 = in64Ptrs.data();
            outBus.channelBuffers64 = out64Ptrs.data();
        } else {
            inBus.channelBuffers32 = in32Ptrs.data();
            outBus.channelBuffers32 = out32Ptrs.data();
        }
        ProcessData data = test::oneBusProcessData(inBus, outBus, h.sampleSize, h.blockLength);
        ASSERT_EQ(mEffect->process(data), kResultOk);
    }
    // One turn of the host: the audio of 25 ms in blocks, then 25 ms of its run loop.
    void hostTurn(const CHost& h, CTestRunLoop& loop, bool noise) {
        mSamplesDue += h.rate * 0.025;
        int blocks = 0;
        for (; mSamplesDue >= h.blockLength; mSamplesDue -= h.blockLength)
            ++blocks;
        const auto play = [&] {
            for (int b = 0; b < blocks; ++b)
                processBlock(h, noise);
        };
        if (h.otherThread) {
            std::thread audio(play);
            audio.join();
        } else {
            play();
        }
        loop.advance(25);
        loop.dispatchFds(2);
    }
    // The first spectrum view of the tree that is not a secondary one: the live spectrum.
    static CSpectrum* findLiveSpectrum(CObject* object) {
        for (int i = 0; i < object->childCount(); ++i) {
            if (auto* spectrum = dynamic_cast<CSpectrum*>(object->child(i)); spectrum && !spectrum->getBoolAttr("is-secondary"))
                return spectrum;
            if (CSpectrum* found = findLiveSpectrum(object->child(i)))
                return found;
        }
        return nullptr;
    }
    // The pixels of a rectangle of the host's child window.
    std::vector<unsigned long> pixels(const CPixelRect& r) {
        const std::vector<Window> children = hostChildren();
        if (children.size() != 1)
            return {};
        return windowPixels(children[0], r.x, r.y, r.width, r.height);
    }
    static int differing(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
        return test::differingPixels(a, b);
    }

    std::uint32_t mSeed = 1;
    double mSamplesDue = 0.0;
    int mInputs = 2;   // the input channels the host plays
};

// Each host a test of its own, so that they run side by side.
class CAudioWrapperVST3EditorSpectrumHosts : public CAudioWrapperVST3EditorSpectrum,
                                             public ::testing::WithParamInterface<int> {
public:
    static const std::vector<CHost>& hosts() {
        static const std::vector<CHost> all = {
            {"stereo, 32-bit samples, blocks of 1024"},
            {"64-bit samples", SpeakerArr::kStereo, SpeakerArr::kStereo, kSample64},
            {"a mono track", SpeakerArr::kMono, SpeakerArr::kStereo},
            {"a mono track with mono out, in one speaker bit", kSpeakerL, kSpeakerL},
            {"44.1 kHz in blocks of 256, the editor open before processing starts", SpeakerArr::kStereo,
             SpeakerArr::kStereo, kSample32, 256, 44100.0, true},
            {"the engine restarted while the editor is open", SpeakerArr::kStereo, SpeakerArr::kStereo, kSample32, 512,
             48000.0, false, true},
            {"process calls on another thread", SpeakerArr::kStereo, SpeakerArr::kStereo, kSample32, 1024, 48000.0, false,
             false, true},
            {"two seconds played through the switched-off bands before the editor opens", SpeakerArr::kStereo,
             SpeakerArr::kStereo, kSample32, 1024, 48000.0, false, false, false, true},
        };
        return all;
    }
};

TEST_P(CAudioWrapperVST3EditorSpectrumHosts, NoiseThroughTheHostShowsTheLiveSpectrum) {
    TAL_REQUIRE_XVFB(name);
    ASSERT_TRUE(openHost(name));
    const CHost& h = hosts()[std::size_t(GetParam())];
    SCOPED_TRACE(h.what);
    mSamplesDue = 0.0;
    CTestRunLoop loop;
    CTestPlugFrame frame(&loop);
    // The editor as a host reaches it: through the instance's controller interface.
    FUnknownPtr<IEditController> controller(static_cast<IComponent*>(mEffect));
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->initialize(nullptr), kResultFalse);   // the instance is initialised already
    IPlugView* view = controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    auto* editor = static_cast<CAudioWrapperVST3Editor*>(view);
    if (!h.attachFirst)
        startHost(h);
    if (h.playsFirst) {
        // With nothing to do the graph is passed by (quiet sub-blocks); the listener that the
        // editor brings must still reach the analyser.
        for (int b = 0; b < int(2.0 * h.rate) / h.blockLength; ++b)
            processBlock(h, true);
        ASSERT_GT(mEffect->quietSubBlocks(), 0);
    }
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t(mHostWindow)), "X11EmbedWindowID"), kResultOk)
        << logText();
    if (h.attachFirst)
        startHost(h);
    CSpectrum* spectrum = findLiveSpectrum(editor->uiRoot());
    ASSERT_NE(spectrum, nullptr);
    // Silence for a second and a half: the editor paints and settles; that is the picture
    // without a signal.
    for (int turn = 0; turn < 60; ++turn)
        hostTurn(h, loop, false);
    ASSERT_GT(editor->paintCount(), 0);
    ASSERT_GE(spectrum->drawItemCount(), 1);
    const CPixelRect area = spectrum->drawItem(0)->clippedRect;
    ASSERT_GT(area.width, 100);
    ASSERT_GT(area.height, 100);
    const std::vector<unsigned long> silent = pixels(area);
    ASSERT_FALSE(silent.empty());
    if (h.restartWhileOpen) {   // the engine stops, and starts with the same set-up
        stopHost();
        for (int turn = 0; turn < 4; ++turn)
            loop.advance(25);
        arrangeAndStart(h);
    }
    // Noise, until the spectrum shows (10 s of audio at most).
    int changed = 0;
    bool shown = false;
    for (int turn = 0; turn < 400 && !shown; ++turn) {
        hostTurn(h, loop, true);
        if (turn % 8 == 7) {
            changed = differing(silent, pixels(area));
            shown = spectrum->hasSpectrumData() && changed > 200;
        }
    }
    EXPECT_TRUE(spectrum->hasSpectrumData());
    EXPECT_GT(changed, 200) << "pixels of the spectrum's area that differ from the silent picture";
    // Silence again: the spectrum sinks out of the display, and the silent picture returns.
    for (int turn = 0; turn < 600 && changed != 0; ++turn) {
        hostTurn(h, loop, false);
        if (turn % 8 == 7)
            changed = differing(silent, pixels(area));
    }
    EXPECT_EQ(changed, 0);
    closeEditorAndStop(view, loop);
}

INSTANTIATE_TEST_SUITE_P(Hosts, CAudioWrapperVST3EditorSpectrumHosts,
                         ::testing::Range(0, int(CAudioWrapperVST3EditorSpectrumHosts::hosts().size())));

// A host that hides the editor's window and keeps the view (Ardour closing a plug-in window) makes
// it unviewable: while the noise plays on, the editor ticks no render timer, paints nothing, asks for
// no frames and leaves no subscription on the audio side, whose analysers stop; shown again, the
// live spectrum is back on the screen within a few frames.
TEST_F(CAudioWrapperVST3EditorSpectrum, AHiddenHostWindowRestsTheEditorUntilShownAgain) {
    TAL_REQUIRE_XVFB(name);
    ASSERT_TRUE(openHost(name));
    const CHost h{"stereo, 32-bit samples, blocks of 1024"};
    CTestRunLoop loop;
    CTestPlugFrame frame(&loop);
    IPlugView* view = makeView();
    ASSERT_NE(view, nullptr);
    auto* editor = static_cast<CAudioWrapperVST3Editor*>(view);
    startHost(h);
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t(mHostWindow)), "X11EmbedWindowID"), kResultOk)
        << logText();
    CSpectrum* spectrum = findLiveSpectrum(editor->uiRoot());
    ASSERT_NE(spectrum, nullptr);
    auto* exchange = dynamic_cast<CVizExchange*>(editor->uiRoot()->findObject(CString("ui.viz-exchange")));
    auto* data = dynamic_cast<CWindowSharedData*>(editor->uiRoot()->findObject(CString("ui.window-shared-data")));
    auto* base = dynamic_cast<CAudioInterfaceBase*>(mEffect->getRoot()->findObject(CString("plugin.interface-base")));
    ASSERT_NE(exchange, nullptr);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(base, nullptr);
    CWindowRenderer* renderer = editor->windowRenderer();
    ASSERT_NE(renderer, nullptr);
    // The picture without a signal, then noise until the spectrum shows.
    for (int turn = 0; turn < 60; ++turn)
        hostTurn(h, loop, false);
    ASSERT_GE(spectrum->drawItemCount(), 1);
    const CPixelRect area = spectrum->drawItem(0)->clippedRect;
    const std::vector<unsigned long> silent = pixels(area);
    ASSERT_FALSE(silent.empty());
    auto shown = [&] { return spectrum->hasSpectrumData() && differing(silent, pixels(area)) > 200; };
    bool isShown = false;
    for (int turn = 0; turn < 400 && !isShown; ++turn) {
        hostTurn(h, loop, true);
        isShown = turn % 8 == 7 && shown();
    }
    ASSERT_TRUE(isShown);
    EXPECT_GT(base->vizListenerCount(), 0);

    // Hidden: the host's window unmapped (the server reports it when it does, so the wait is long).
    XUnmapWindow(mHost, mHostWindow);
    XSync(mHost, False);
    for (int turn = 0; turn < 800 && !renderer->isOutOfSight(); ++turn) {
        hostTurn(h, loop, true);
        loop.dispatchFds(25);
    }
    ASSERT_TRUE(renderer->isOutOfSight());
    const double clock = data->frameClock();
    const int paints = editor->paintCount();
    const std::uint64_t requests = exchange->requestCount();
    for (int turn = 0; turn < 40; ++turn)
        hostTurn(h, loop, true);
    EXPECT_EQ(data->frameClock(), clock) << "a render-timer tick while hidden";
    EXPECT_EQ(editor->paintCount(), paints);
    EXPECT_EQ(exchange->requestCount(), requests);
    EXPECT_EQ(base->vizListenerCount(), 0);

    // Shown again: once the editor hears it, the spectrum is back within a few frames.
    XMapWindow(mHost, mHostWindow);
    XSync(mHost, False);
    for (int turn = 0; turn < 800 && renderer->isOutOfSight(); ++turn) {
        hostTurn(h, loop, true);
        loop.dispatchFds(25);
    }
    ASSERT_FALSE(renderer->isOutOfSight());
    int turns = 0;
    for (isShown = false; turns < 200 && !isShown; ++turns) {
        hostTurn(h, loop, true);
        isShown = shown();
    }
    EXPECT_TRUE(isShown);
    EXPECT_GT(exchange->requestCount(), requests);
    EXPECT_GT(editor->paintCount(), paints);
    // 4096 samples of analysis are 4 turns of 25 ms; a few frames more pass on the way.
    EXPECT_LE(turns, 10);
    closeEditorAndStop(view, loop);
}

} // namespace
} // namespace tal
