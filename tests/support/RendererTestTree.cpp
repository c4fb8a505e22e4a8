/*
 * Provides the test views, a paint-recording window renderer and a fixture that opens a window on
 * the headless backend and drives it by hand. SetUp registers the creators once per process, makes
 * the manual main loop and the backend current, and adds timer templates to the tree root;
 * TearDown clears both after the base fixture has torn the tree down. A test calls beginRoot, then
 * addView for each view, then openWindow. After that, tick runs one render-timer period, and
 * window, windowBitmap and pixelAt read back the pixels. CPaintRecordingRenderer appends a line
 * for each paintView call under its mutex and then defers to the base renderer.
 */
#include "support/RendererTestTree.h"

#include "Core/CCreatorRegistry.h"
#include "Core/CTimerQueued.h"
#include "UI/CSector.h"
#include "UI/CViewDrawItem.h"
#include "UI/WindowCreators.h"
#include "support/StreamTestHelpers.h"
#include "support/WindowTestTree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tal {

CError* CRectTestView::init() {
    if (CError* error = CView::init())
        return error;
    // "fill" is parsed as hexadecimal, so "40c0ff" becomes 0x40c0ff: red 0x40, green 0xc0, blue
    // 0xff. Text strtoul cannot parse yields 0, which is black.
    const unsigned long rgb = std::strtoul(getTextAttr("fill").narrowed().chars8(), nullptr, 16);
    mRgb[0] = std::uint8_t(rgb >> 16), mRgb[1] = std::uint8_t(rgb >> 8), mRgb[2] = std::uint8_t(rgb);
    mOpaque = getBoolAttr("is-opaque-fill");
    // The attribute is read only when present, so the default of 255 stays otherwise; clamping
    // keeps an out-of-range value such as 300 at 255.
    if (attrs().findValue("fill-alpha") != nullptr)
        mAlpha = std::clamp(int(getIntAttr("fill-alpha")), 0, 255);
    return nullptr;
}

void CRectTestView::paint(CSector& sector) {
    CPixelRect r;
    // r receives the part of the sector this view covers; when the call fails nothing is painted.
    if (!drawItem(1)->intersectContext(sector, r))
        return;
    for (std::int32_t y = r.y; y < r.y + r.height; ++y) {
        // r's x and y address the target directly, and the pointer then steps 4 bytes per pixel
        // along the row.
        std::uint8_t* p = sector.target->pixel(r.x, y);
        for (std::int32_t x = 0; x < r.width; ++x, p += 4) {
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint8_t((mRgb[c] * mAlpha + p[c] * (255 - mAlpha) + 127) / 255);
            // The alpha byte is always written opaque, whatever lay below.
            p[3] = 255;
        }
    }
}

void CPaintRecordingRenderer::paintView(CView& view, CSector& sector) {
    if (recording) {
        // Lines longer than the buffer are cut short by snprintf.
        char line[160];
        std::snprintf(line, sizeof line, "%s %d,%d %d %d %d %d", view.getShortName().narrowed().chars8(), sector.column,
                      sector.row, sector.clipRect.x, sector.clipRect.y, sector.clipRect.width, sector.clipRect.height);
        // Formatting happens outside the lock; only the append is serialised between render
        // threads.
        std::lock_guard<std::mutex> lock(mMutex);
        mPaints.emplace_back(line);
    }
    // The line is recorded before the real paint, so a paint that fails is still logged.
    CWindowRenderer::paintView(view, sector);
}

std::vector<std::string> CPaintRecordingRenderer::takePaints() {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::string> out;
    // Swapping empties the log, so each call returns only the paints made since the previous call.
    out.swap(mPaints);
    return out;
}

namespace {

// Adds a "template" child under parent, gives it an attribute body of tag and attrs, and registers
// it as parent's template under name. When addChild fails, ASSERT_EQ returns before placeholder is
// used.
void addTemplate(CObject* parent, const char* name, const char* tag,
                 std::vector<std::pair<std::string, std::string>> attrs) {
    CObject* placeholder = nullptr;
    ASSERT_EQ(parent->addChild(placeholder, CString("template"), CString(name), false), nullptr);
    placeholder->setTemplateBody(new CAttrTemplateBody(tag, std::move(attrs)));
    parent->addTemplate(CString(name), placeholder);
}

} // namespace

void CRendererTestTree::SetUp() {
    CViewTestTree::SetUp();
    // The static initialiser runs once per process, so the registrations outlive each test.
    static const bool registered = [] {
        static const CCreatorTableEntry table[] = {
            {"core:timer", &CTimerQueued::create, &CTimerQueued::initScheme},
            {"test:rect-view", [] { return static_cast<CObject*>(new CRectTestView); }, &CView::initScheme},
            {"test:paint-renderer", [] { return static_cast<CObject*>(new CPaintRecordingRenderer); },
             &CWindowRenderer::initScheme},
            {"", nullptr, nullptr},
        };
        CCreatorRegistry::instance().registerTable(table);                 // core:timer may be there already
        CCreatorRegistry::instance().registerTable(kWindowCreatorTable);   // may be registered already
        // Success is judged by looking up the renderer's creator, not by what registerTable
        // returned.
        return CCreatorRegistry::instance().find(CString("test:paint-renderer")) != nullptr;
    }();
    ASSERT_TRUE(registered);
    // Both must be current before any timer or window is made; TearDown clears them only after the
    // base teardown, so the tree is destroyed while they are still set.
    CMainLoopTimers::setCurrent(&loop);
    CWindowBackend::setCurrent(&backend);
    CObject* treeRoot = ui->root();
    addTemplate(treeRoot, "core:timer", "core:timer", {});
    // The group template names the core:timer template added just before it.
    addTemplate(treeRoot, "ui:update-timer-group", "ui:update-timer-group", {{"timer-tag", "core:timer"}});
    // Default order for update timers; the render timer in beginRoot overrides it with 1000.
    addTemplate(treeRoot, "ui:update-timer", "ui:update-timer", {{"order-asc", "0"}});
}

void CRendererTestTree::TearDown() {
    CViewTestTree::TearDown();
    CWindowBackend::setCurrent(nullptr);
    CMainLoopTimers::setCurrent(nullptr);
}

CView* CRendererTestTree::beginRoot(int width, int height, double scale, Attrs attrs) {
    CObject* object = nullptr;
    EXPECT_EQ(test::takeMessage(ui->addChild(object, CString("ui:view"), CString("window"), false)), "");
    // dynamic_cast leaves root null if the created object is not a view.
    root = dynamic_cast<CView*>(object);
    const std::string w = std::to_string(width), h = std::to_string(height);
    // These defaults are set before the caller's attrs, so a caller's entry with the same key is
    // applied after them.
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"is-root-view", "true"}, {"width", w.c_str()}, {"height", h.c_str()}})
        EXPECT_EQ(test::takeMessage(root->setAttr(CString(key), CString(value), false)), "");
    for (const auto& [key, value] : attrs)
        EXPECT_EQ(test::takeMessage(root->setAttr(CString(key), CString(value), false)), "");
    // The editor's zoom: the renderer's window scale is it times the backend's pixel factor.
    EXPECT_EQ(test::takeMessage(ui->root()->setDoubleAttr(CString("VisualScale"), scale, false)), "");
    // The root gets init and createChilds but not initChilds; that waits for openWindow, so views
    // added by addView are in place first.
    EXPECT_EQ(test::takeMessage(root->init()), "");
    EXPECT_EQ(test::takeMessage(root->createChilds()), "");
    CObject* r = nullptr;
    EXPECT_EQ(test::takeMessage(root->addChild(r, CString("test:paint-renderer"), CString("window-renderer"), false)), "");
    // The cast relies on the "test:paint-renderer" creator registered in SetUp.
    paintRenderer = static_cast<CPaintRecordingRenderer*>(r);
    EXPECT_EQ(test::takeMessage(r->setAttr(CString("is-main-window"), CString("true"), false)), "");
    EXPECT_EQ(test::takeMessage(r->init()), "");
    EXPECT_EQ(test::takeMessage(r->createChilds()), "");
    CAttrMap renderAttrs, posAttrs;
    // 40 frames per second is a 25 ms period, the span tick covers with 25 steps of 0.001.
    renderAttrs.findOrAdd("fps")->value.setText(CString("40"));
    renderAttrs.findOrAdd("order-asc")->value.setText(CString("1000"));
    posAttrs.findOrAdd("interval")->value.setText(CString("0.3"));
    CObject* timer = nullptr;
    // Both timers reuse the same out pointer; neither is kept, and they stay children of the
    // renderer.
    EXPECT_EQ(test::takeMessage(r->createChild(timer, CString("ui:update-timer"), CString("render-timer"), false,
                                               &renderAttrs, nullptr)), "");
    EXPECT_EQ(test::takeMessage(r->createChild(timer, CString("ui:interval-timer"),
                                               CString("update-actual-pos-timer"), false, &posAttrs, nullptr)), "");
    // Initialises the two timers just created.
    EXPECT_EQ(test::takeMessage(r->initChilds()), "");
    return root;
}

CView* CRendererTestTree::addView(CObject* parent, const char* name, int x, int y, int w, int h, const char* rgb,
                                  Attrs more) {
    const std::string border = "L" + std::to_string(x) + " T" + std::to_string(y);
    const std::string ws = std::to_string(w), hs = std::to_string(h);
    std::vector<std::pair<const char*, const char*>> attrs = {{"placement", "overlay"}, {"outer-border", border.c_str()},
                                                              {"width", ws.c_str()}, {"height", hs.c_str()},
                                                              {"fill", rgb}};
    attrs.insert(attrs.end(), more.begin(), more.end());
    CObject* object = nullptr;
    EXPECT_EQ(test::takeMessage(parent->addChild(object, CString("test:rect-view"), CString(name), false)), "");
    for (const auto& [key, value] : attrs)
        EXPECT_EQ(test::takeMessage(object->setAttr(CString(key), CString(value), false)), "") << key;
    EXPECT_EQ(test::takeMessage(object->init()), "");
    EXPECT_EQ(test::takeMessage(object->createChilds()), "");
    EXPECT_EQ(test::takeMessage(object->initChilds()), "");
    return static_cast<CView*>(object);
}

void CRendererTestTree::openWindow() {
    // Completing the root's children runs layout and opens the window; if the renderer is not
    // open, the assertion stops the test before the event count is checked.
    EXPECT_EQ(test::takeMessage(root->initChilds()), "");
    ASSERT_TRUE(paintRenderer->isOpened());
    EXPECT_EQ(backend.processEvents(), 1);   // the first paint
}

void CRendererTestTree::tick() {
    // 25 ms: the render timer's period; its tick comes through the event bridge.
    for (int i = 0; i < 25; ++i) {
        // Advancing in 1 ms steps and pumping the bridge after each lets timer callbacks arrive as
        // they fire; processEvents then runs the paint they requested.
        loop.advance(0.001);
        bridge->pump();
    }
    backend.processEvents();
}

const CHeadlessWindowBackend::Window& CRendererTestTree::window() const {
    // The renderer's window must exist on the backend, which is so only after openWindow.
    return *backend.window(paintRenderer->windowId());
}

void CRendererTestTree::windowBitmap(CLinearBitmap& out) const {
    const CHeadlessWindowBackend::Window& w = window();
    // Rows are copied through pixel(0, y), so the bitmap's own row layout is used; the window's
    // pixels are packed at pixelWidth * 4 bytes a row.
    EXPECT_EQ(out.setSize(w.pixelWidth, w.pixelHeight, false), nullptr);
    for (int y = 0; y < w.pixelHeight; ++y)
        std::memcpy(out.pixel(0, y), w.pixels.data() + std::size_t(y) * std::size_t(w.pixelWidth) * 4,
                    std::size_t(w.pixelWidth) * 4);
}

std::string CRendererTestTree::pixelAt(int x, int y) const {
    const CHeadlessWindowBackend::Window& w = window();
    // Byte offset of (x, y): with pixelWidth 200, (3, 2) gives (2 * 200 + 3) * 4 = 1612.
    const std::uint8_t* p = w.pixels.data() + (std::size_t(y) * std::size_t(w.pixelWidth) + std::size_t(x)) * 4;
    char text[8];
    // Only the first three bytes (red, green, blue) are shown; alpha is ignored, and six digits
    // plus the terminator fit in 8 bytes.
    std::snprintf(text, sizeof text, "%02x%02x%02x", p[0], p[1], p[2]);
    return text;
}

} // namespace tal
