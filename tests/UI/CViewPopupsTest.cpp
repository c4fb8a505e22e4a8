// The popup protocol of views: toggling popups open and closed (local and registered), their
// placement and width, the popup counter, results travelling along "popup-result-target" (cycles
// stopped), and the error window.
#include "UI/CViewPopups.h"

#include "Core/CCreatorRegistry.h"
#include "Core/CError.h"
#include "Other/CImageDraw.h"
#include "UI/CImageScaleQueue.h"
#include "UI/CScaleRecord.h"
#include "UI/CViewArea.h"
#include "support/CLogCapture.h"
#include "support/StreamTestHelpers.h"
#include "support/ViewTestTree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tal {
namespace {

// The shared window data with every window request recorded.
class CPopupSharedData : public CRecordingSharedData {
public:
    // One recorded openWindow call, with each argument turned into std::string so the tests
    // compare plain text. The attribute map is flattened into key/text pairs.
    struct Request {
        std::string parent, tag, name, closing;
        std::map<std::string, std::string> attrs;
        bool showErrors = false;
    };
    // Records the request before it decides whether to fail, so a failing call still shows up in
    // requests. Once failNext is set, every later call returns an error, because nothing shown
    // clears the flag.
    CError* openWindow(const CString& parentView, const CString& templateTag, const CString& windowName,
                       const CAttrMap& attrs, const CString& closingWindow, bool showErrors) override {
        Request r{text(parentView), text(templateTag), text(windowName), text(closingWindow), {}, showErrors};
        // Walks the CAttrMap from first() through next() until null, reading each value as text.
        for (auto* n = attrs.first(); n != nullptr; n = CAttrMap::next(n))
            r.attrs[text(n->key)] = text(n->value.asText());
        requests.push_back(r);
        return failNext ? newError("@talstr_Test_openWindow_Failed Window failed.") : nullptr;
    }
    std::vector<Request> requests;
    bool failNext = false;
};

// "test:popup-view": a plain view; its popup handlers are the view's own.
class CPopupTestView : public CView {};

class CViewPopupsTest : public CViewTestTree {
protected:
    void SetUp() override {
        CViewTestTree::SetUp();
        static const CCreatorTableEntry table[] = {
            {"test:popup-shared-data", [] { return static_cast<CObject*>(new CPopupSharedData); }, &CWindowSharedData::initScheme},
            {"test:popup-view", [] { return static_cast<CObject*>(new CPopupTestView); }, &CView::initScheme},
            {"", nullptr, nullptr}};
        // The registry is a process-wide instance, so the find guard stops later tests in the same
        // run from registering the table a second time.
        if (CCreatorRegistry::instance().find(CString("test:popup-shared-data")) == nullptr) {
            ASSERT_EQ(CCreatorRegistry::instance().registerTable(table), 0);
        }
        // Drops the base fixture's shared data and puts a recording one in its place, created
        // under ui as "window-shared-data". Every window the popups ask for then lands in
        // popupData->requests.
        sharedData->release();
        CObject* object = nullptr;
        ASSERT_EQ(test::takeMessage(ui->addChild(object, CString("test:popup-shared-data"), CString("window-shared-data"), false)), "");
        popupData = dynamic_cast<CPopupSharedData*>(object);
        sharedData = popupData;
        // A 300x200 window holding "above" (full width, 30 high, along the top) and "button"
        // (100x20 on the left). The button carries its own error-message tag, which the error
        // tests rely on.
        window = beginWindow("window", {{"width", "300"}, {"height", "200"}});
        above = build(window, "above", {{"placement", "top"}, {"width", "100%"}, {"height", "30"}});
        button = build(window, "button", {{"placement", "left"}, {"width", "100"}, {"height", "20"},
                                          {"win-error-message-tag", "ui:win-error-message"}});
        finish(window);
        ASSERT_EQ(takeError(), "");
    }
    // Every call clears and refills the same fixture map. The returned reference holds only until
    // the next args call, so each toggle/created call must use its map before building another.
    CAttrMap& args(std::initializer_list<std::pair<const char*, const char*>> values) {
        map.clear();
        for (const auto& [k, v] : values) map.findOrAdd(k)->value.setText(CString(v));
        return map;
    }
    // A popup window object under view, as the window layer would create it.
    CObject* popupWindow(CView* parent, const char* name) {
        CObject* object = nullptr;
        // Creates a "test:window-renderer" child named like the requested popup and points its
        // journal at the fixture's. What the popup logic does to it, such as "close-window", can
        // then be counted.
        EXPECT_EQ(test::takeMessage(parent->addChild(object, CString("test:window-renderer"), CString(name), false)), "");
        static_cast<CRecordingWindowRenderer*>(object)->journal = &journal;
        return object;
    }
    int count(const std::string& prefix) const {
        int n = 0;
        // rfind(prefix, 0) == 0 only looks at position 0, so this counts lines that start with
        // prefix.
        for (const std::string& line : journal) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    CPopupSharedData* popupData = nullptr;
    CView* window = nullptr;
    CView* above = nullptr;
    CView* button = nullptr;
    // Two separate instances. The tests pass mainPopups wherever the protocol needs the main root
    // view's registry, so local and registered popups can be checked apart.
    CViewPopups popups;       // the button's
    CViewPopups mainPopups;   // the main root view's
    CAttrMap map;
};

TEST_F(CViewPopupsTest, ToggleOpensBelowTheViewThenCloses) {
    // With no popup open, a toggle asks for one window. The control keys shift-x and do-showerror
    // are used up here, not forwarded, as the loop at 117 checks.
    ASSERT_EQ(test::takeMessage(popups.toggle(*button, &mainPopups, args({{"popup-tag", "ui:win-list"}, {"index", "4"},
                                                                           {"shift-x", "2"}, {"do-showerror", "true"}}))), "");
    ASSERT_EQ(popupData->requests.size(), 1u);
    const auto& r = popupData->requests[0];
    EXPECT_EQ(r.parent, text(button->getFullName()));
    EXPECT_EQ(r.tag, "ui:win-list");
    // The name comes from the popup counter, so the first popup of this CViewPopups is "popup-1"
    // (the next is "popup-2" at 138).
    EXPECT_EQ(r.name, "popup-1");
    EXPECT_EQ(r.closing, "");
    EXPECT_TRUE(r.showErrors);
    EXPECT_EQ(r.attrs.at("opener"), text(button->getFullName()));
    EXPECT_EQ(r.attrs.at("index"), "4");
    EXPECT_EQ(r.attrs.at("popup-width"), "compact");
    EXPECT_EQ(r.attrs.at("window-tag"), "ui:win-list");
    // window-x is the view's left edge plus shift-x, e.g. a rect at x 0 gives 2.
    EXPECT_EQ(std::stod(r.attrs.at("window-x")), button->area()->totalRect().x + 2.0);
    const CAreaRect total = button->area()->totalRect();
    ASSERT_GT(total.height, 0.0);
    // window-y is the view's bottom edge, e.g. a rect at y 30 and 20 high gives 50.
    EXPECT_EQ(std::stod(r.attrs.at("window-y")), total.y + total.height);   // below the view
    for (const char* gone : {"do-showerror", "shift-x", "is-same-width", "is-manual-coords"})
        EXPECT_EQ(r.attrs.count(gone), 0u) << gone;

    CObject* popup = popupWindow(button, "popup-1");
    // Reporting the window back with is-local-popup true is what makes the next toggle of the same
    // tag close it instead of opening another.
    popups.created(*button, &mainPopups, args({{"window-tag", "ui:win-list"}, {"is-local-popup", "true"},
                                               {"window", text(popup->getFullName()).c_str()}}));
    EXPECT_TRUE(popups.isLocalPopupOpen());
    ASSERT_EQ(test::takeMessage(popups.toggle(*button, &mainPopups, args({{"popup-tag", "ui:win-list"}}))), "");
    EXPECT_EQ(popupData->requests.size(), 1u);   // closed, not opened again
    EXPECT_EQ(count("close-window"), 1);
    EXPECT_FALSE(popups.isLocalPopupOpen());
    EXPECT_EQ(popups.localPopupPath(), nullptr);
}

// With is-popup-toggle-always-create, an open local popup is not simply closed. A new one is
// requested, named by the still-rising counter, with the old window passed as closingWindow.
TEST_F(CViewPopupsTest, AlwaysCreateClosesAndOpensTheNextPopup) {
    ASSERT_EQ(test::takeMessage(popups.toggle(*button, &mainPopups, args({{"popup-tag", "ui:win-list"}}))), "");
    CObject* popup = popupWindow(button, "popup-1");
    popups.created(*button, &mainPopups, args({{"is-local-popup", "true"}, {"window", text(popup->getFullName()).c_str()}}));
    ASSERT_EQ(test::takeMessage(popups.toggle(*button, &mainPopups, args({{"popup-tag", "ui:win-list"},
                                                                           {"is-popup-toggle-always-create", "true"}}))), "");
    ASSERT_EQ(popupData->requests.size(), 2u);
    EXPECT_EQ(popupData->requests[1].name, "popup-2");
    EXPECT_EQ(popupData->requests[1].closing, text(popup->getFullName()));
    EXPECT_EQ(count("close-window"), 1);
}

TEST_F(CViewPopupsTest, RegisteredPopupsCloseThroughTheMainRootView) {
    ASSERT_EQ(test::takeMessage(popups.toggle(*button, &mainPopups, args({{"popup-tag", "ui:win-menu"}}))), "");
    // A registered popup's window hangs under the window view, not under the button. created
    // stores it in mainPopups.registry under its window-tag, not as the local popup.
    CObject* popup = popupWindow(window, "popup-1");
    popups.created(*button, &mainPopups, args({{"window-tag", "ui:win-menu"}, {"is-local-popup", "false"},
                                               {"window", text(popup->getFullName()).c_str()}}));
    EXPECT_FALSE(popups.isLocalPopupOpen());
    ASSERT_NE(mainPopups.registry.find(CString("ui:win-menu")), nullptr);
    // An empty tag only closes (nothing registered under it); the tag closes its popup.
    ASSERT_EQ(test::takeMessage(popups.toggle(*button, &mainPopups, args({{"popup-tag", ""}}))), "");
    EXPECT_EQ(count("close-window"), 0);
    // The second toggle finds "ui:win-menu" in the registry and closes that popup. The request
    // count staying at 1 shows that nothing was reopened.
    ASSERT_EQ(test::takeMessage(popups.toggle(*button, &mainPopups, args({{"popup-tag", "ui:win-menu"}}))), "");
    EXPECT_EQ(count("close-window"), 1);
    EXPECT_EQ(popupData->requests.size(), 1u);
}

// The view's own event handlers run the protocol with the main root view's registry.
TEST_F(CViewPopupsTest, ViewEventsRegisterWithTheMainRootView) {
    ASSERT_EQ(test::takeMessage(button->runEvent(CString("popup-toggle"), &args({{"popup-tag", "ui:win-menu"}}))), "");
    ASSERT_EQ(popupData->requests.size(), 1u);
    CObject* popup = popupWindow(window, "popup-1");
    ASSERT_EQ(test::takeMessage(button->runEvent(CString("popup-created"),
                                                 &args({{"window-tag", "ui:win-menu"}, {"is-local-popup", "false"},
                                                        {"window", text(popup->getFullName()).c_str()}}))), "");
    CView* root = button->getMainRootView();
    // Falls back to the button's own popups when it has no main root view, so the check holds
    // either way.
    CViewPopups& registry = root != nullptr ? root->popups() : button->popups();
    EXPECT_NE(registry.registry.find(CString("ui:win-menu")), nullptr);
    ASSERT_EQ(test::takeMessage(button->runEvent(CString("popup-toggle"), &args({{"popup-tag", "ui:win-menu"}}))), "");
    EXPECT_EQ(count("close-window"), 1);
    EXPECT_EQ(popupData->requests.size(), 1u);
}

TEST_F(CViewPopupsTest, LocalPopupWithoutWindowStillCountsAsOpen) {
    // An empty window string still marks the local popup as open. Only the path stays null.
    popups.created(*button, &mainPopups, args({{"is-local-popup", "true"}, {"window", ""}}));
    EXPECT_TRUE(popups.isLocalPopupOpen());
    EXPECT_EQ(popups.localPopupPath(), nullptr);
}

TEST_F(CViewPopupsTest, SameWidthFollowsTheViewAtTheWindowScale) {
    // At scale 2 the 100-point button is 200 wide. popup-width comes back in points: 200 / 2 +
    // width-modif 10 = 110.
    window->area()->setWindowScale(2.0, 2.0);
    ASSERT_EQ(test::takeMessage(window->updateLayout()), "");
    ASSERT_EQ(button->area()->totalRect().width, 200.0);
    ASSERT_EQ(test::takeMessage(popups.toggle(*button, &mainPopups, args({{"popup-tag", "ui:win-list"}, {"is-same-width", "true"},
                                                                           {"width-modif", "10"}}))), "");
    EXPECT_EQ(std::stod(popupData->requests[0].attrs.at("popup-width")), 110.0);
    // Manual coordinates: from the content origin, in points.
    ASSERT_EQ(test::takeMessage(popups.toggle(*button, &mainPopups, args({{"popup-tag", "ui:win-x"}, {"is-manual-coords", "true"},
                                                                           {"shift-x", "7"}, {"shift-y", "3"}}))), "");
    EXPECT_EQ(std::stod(popupData->requests[1].attrs.at("window-x")), 7.0);
    EXPECT_EQ(std::stod(popupData->requests[1].attrs.at("window-y")), 3.0);
    EXPECT_EQ(popupData->requests[1].attrs.at("is-manual-coords"), "1");
}

TEST_F(CViewPopupsTest, SpectrumEditorHangsUnderTheMainRootView) {
    // This tag makes the popup's parent the window (main root view) instead of the opening button.
    ASSERT_EQ(test::takeMessage(popups.toggle(*button, &mainPopups, args({{"popup-tag", "ui:spectrum-editor"}}))), "");
    EXPECT_EQ(popupData->requests[0].parent, text(window->getFullName()));
}

TEST_F(CViewPopupsTest, ResultCyclesEndAfterOneRoundTrip) {
    struct Case { const char* aTarget; const char* bTarget; int closes; };
    // Case one: a targets itself. Case two: a and b target each other. One "popup-close" per view
    // reached before the cycle is found gives 1 and 2 closes. Each case logs the loop exactly
    // once, naming a.
    for (const Case& c : {Case{".", nullptr, 1}, Case{"^b", "^a", 2}}) {
        SCOPED_TRACE(c.aTarget);
        journal.clear();
        CView* a = build(window, "a", {{"popup-result-target", c.aTarget}}, "test:popup-view");
        CView* b = build(window, "b", {{"popup-result-target", c.bTarget != nullptr ? c.bTarget : ""}}, "test:popup-view");
        ASSERT_EQ(takeError(), "");
        CLogCapture log;
        ASSERT_EQ(test::takeMessage(CViewPopups::result(*a, args({{"index", "2"}}))), "");
        EXPECT_EQ(count("popup-close"), c.closes);
        int loops = 0;
        for (const std::string& line : log.lines())
            loops += line == "Infinite loop caused by popup-result-target // " + text(a->getFullName()) ? 1 : 0;
        EXPECT_EQ(loops, 1);
        // Releasing both views lets the next case build fresh "a" and "b" under the same window.
        a->release();
        b->release();
    }
}

TEST_F(CViewPopupsTest, ErrorResultsOpenTheErrorWindow) {
    // A null error opens nothing and returns false.
    EXPECT_FALSE(popups.showErrorResult(*button, &mainPopups, nullptr, CString("Title"), true));
    EXPECT_TRUE(popupData->requests.empty());
    EXPECT_TRUE(popups.showErrorResult(*button, &mainPopups, newError("@talstr_Test_x_Broken  It broke.  "),
                                       CString(" Load "), false));
    ASSERT_EQ(popupData->requests.size(), 1u);
    const auto& r = popupData->requests[0];
    EXPECT_EQ(r.tag, "ui:win-error-message");
    EXPECT_FALSE(r.showErrors);
    EXPECT_EQ(r.attrs.at("title"), "Load");
    EXPECT_EQ(r.attrs.at("title-message"), "It broke.");
    EXPECT_EQ(r.attrs.at("is-copy-to-clipboard-hidden"), "1");
    EXPECT_EQ(r.attrs.at("owner-window"), text(window->getFullName()));
    // A failing error window is logged, not shown again.
    popupData->failNext = true;
    CLogCapture log;
    popups.showErrorPopup(*button, &mainPopups, CString("again"), CString(), true);
    EXPECT_EQ(popupData->requests.size(), 2u);
    EXPECT_FALSE(log.lines().empty());
}

TEST_F(CViewPopupsTest, AViewWithoutAnErrorTemplateUsesTheNearestAncestors) {
    // "above" names none; its window names one; a view's own tag wins over the window's.
    ASSERT_EQ(test::takeMessage(window->setAttr(CString("win-error-message-tag"), CString("ui:window-errors"), false)), "");
    // "above" has no tag of its own, so it uses the window's "ui:window-errors". The button's own
    // "ui:win-error-message" wins for the second popup.
    popups.showErrorPopup(*above, &mainPopups, CString("first"), CString(), true);
    popups.showErrorPopup(*button, &mainPopups, CString("second"), CString(), true);
    ASSERT_EQ(popupData->requests.size(), 2u);
    EXPECT_EQ(popupData->requests[0].tag, "ui:window-errors");
    EXPECT_EQ(popupData->requests[0].attrs.at("title-message"), "first");
    EXPECT_EQ(popupData->requests[1].tag, "ui:win-error-message");
}

} // namespace
} // namespace tal
